// Alarms (lists of properties) and the alarm filters that select them, with their wrappers.
#pragma once

#include "Keelson/Property.h"

#include <memory>
#include <string>
#include <vector>

namespace Vemra {

// Result codes: 0 success, 3 out of memory, 5 invalid argument (a null pointer). Lists come back
// as new arrays of copies given back to the matching Destroy call.

class Alarm {
public:
    Alarm();
    Alarm(const Alarm& other);
    ~Alarm();
    Alarm& operator=(const Alarm& other);

    // A new array of copies, also for an empty alarm (an empty array that must be released).
    int GetPropertyList(Property** list, int* count) const;
    int DestroyPropertyList(Property* list, int count) const;
    // Copies of the first `count` elements; a count of 0 empties the alarm.
    int SetPropertyList(const Property* list, int count);

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

class AlarmFilter {
public:
    static constexpr int FT_CUSTOM = 0;
    static constexpr int FT_EXTERNAL = 1;
    static constexpr int FT_DYNAMIC = 2;

    virtual ~AlarmFilter();
    // A new filter of the same class and contents, or null when it cannot be allocated; released
    // with DestroyClone.
    virtual AlarmFilter* Clone() const = 0;
    static void DestroyClone(AlarmFilter* filter);

    int GetType() const;
    void SetType(int type);

protected:
    AlarmFilter();
    AlarmFilter(const AlarmFilter& other);
    AlarmFilter& operator=(const AlarmFilter& other);

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

// A filter referred to by name (type FT_EXTERNAL).
class AlarmFilterStatic : public AlarmFilter {
public:
    AlarmFilterStatic();
    AlarmFilterStatic(const AlarmFilterStatic& other);
    ~AlarmFilterStatic() override;
    AlarmFilterStatic& operator=(const AlarmFilterStatic& other);
    AlarmFilter* Clone() const override;

    int GetName(char** name) const;
    void SetName(const char* name);
    int DestroyString(char* text) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

// A range over one property: first and second bound.
class AlarmFilterComponent {
public:
    AlarmFilterComponent();
    AlarmFilterComponent(const AlarmFilterComponent& other);
    ~AlarmFilterComponent();
    AlarmFilterComponent& operator=(const AlarmFilterComponent& other);

    void GetRange(Property* first, Property* second) const;  // null outputs are skipped
    int SetRange(const Property* first, const Property* second);  // 5 when either is null

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

// A filter built from components joined by OR or AND (type FT_DYNAMIC).
class AlarmFilterDynamic : public AlarmFilter {
public:
    static constexpr int FILTER_OP_OR = 0;
    static constexpr int FILTER_OP_AND = 1;

    AlarmFilterDynamic();
    AlarmFilterDynamic(const AlarmFilterDynamic& other);
    ~AlarmFilterDynamic() override;
    AlarmFilterDynamic& operator=(const AlarmFilterDynamic& other);
    AlarmFilter* Clone() const override;

    // 5 when either pointer is null; no components gives a null array and count 0.
    int GetFilterComponentList(AlarmFilterComponent** list, int* count) const;
    // 5 and no change for a null array or a count below 1.
    int SetFilterComponentList(const AlarmFilterComponent* list, int count);
    int DestroyFilterComponentList(AlarmFilterComponent* list, int count) const;
    int GetFilterOperation() const;
    void SetFilterOperation(int operation);  // any integer is stored

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

// Non-owning wrappers with std::vector and std::string forms.
class AlarmHelper {
public:
    explicit AlarmHelper(Alarm* alarm) : alarm_(alarm), const_alarm_(alarm) {}
    explicit AlarmHelper(const Alarm* alarm) : alarm_(nullptr), const_alarm_(alarm) {}
    int GetPropertyList(std::vector<Property>* list) const;  // appends copies
    int SetPropertyList(const std::vector<Property>& list);  // an empty vector changes nothing

private:
    Alarm* alarm_;
    const Alarm* const_alarm_;
};

class AlarmFilterStaticHelper {
public:
    explicit AlarmFilterStaticHelper(AlarmFilterStatic* filter) : filter_(filter), const_filter_(filter) {}
    explicit AlarmFilterStaticHelper(const AlarmFilterStatic* filter) : filter_(nullptr), const_filter_(filter) {}
    std::string GetName() const;  // empty when the name cannot be copied
    void SetName(const std::string& name);

private:
    AlarmFilterStatic* filter_;
    const AlarmFilterStatic* const_filter_;
};

class AlarmFilterDynamicHelper {
public:
    explicit AlarmFilterDynamicHelper(AlarmFilterDynamic* filter) : filter_(filter), const_filter_(filter) {}
    explicit AlarmFilterDynamicHelper(const AlarmFilterDynamic* filter) : filter_(nullptr), const_filter_(filter) {}
    int GetFilterComponentList(std::vector<AlarmFilterComponent>* list) const;  // appends copies
    int SetFilterComponentList(const std::vector<AlarmFilterComponent>& list);  // empty: no change, 0

private:
    AlarmFilterDynamic* filter_;
    const AlarmFilterDynamic* const_filter_;
};

}  // namespace Vemra
