// Historical-data-access functions and their typed, cloneable parameters.
#pragma once

#include "Keelson/Alarm.h"
#include "Keelson/ItemAddress.h"
#include "platform/variant.h"
#include "platform/wintypes.h"

#include <memory>
#include <string>
#include <vector>

namespace Vemra {

namespace Core::Hda {

// A batch period for the batch-information parameter. Texts start empty, integers at 0.
class BatchPeriodDef {
public:
    static constexpr int TYPE_RELATIVE = 0;
    static constexpr int TYPE_ABSOLUTE = 1;
    static constexpr int TYPE_GOLDEN = 2;
    static constexpr int MODE_CURRENT = 0;
    static constexpr int MODE_LAST = 1;

    BatchPeriodDef();
    BatchPeriodDef(const BatchPeriodDef& other);
    ~BatchPeriodDef();
    BatchPeriodDef& operator=(const BatchPeriodDef& other);

    int GetType() const;
    void SetType(int type);
    int GetRelativeMode() const;
    void SetRelativeMode(int mode);
    int GetCount() const;
    void SetCount(int count);
    int GetDuration() const;
    void SetDuration(int duration);
    int GetBatchIdStart(char** id) const;  // new copy: 0, 3, or 5 for a null output
    int GetBatchIdEnd(char** id) const;
    void SetBatchIdStart(const char* id);
    void SetBatchIdEnd(const char* id);
    int DestroyString(char* text) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

}  // namespace Core::Hda

// Result codes: 0 success, 3 out of memory, 5 a null pointer argument.

// Abstract base: a fixed type number and a clone that the owner releases with DestroyClone.
class HdaFunctionParam {
public:
    static constexpr int TYPE_ITEM_ADDRESS = 0;
    static constexpr int TYPE_SPEC_POINT = 1;
    static constexpr int TYPE_ALARM_FILTER_LIST = 2;
    static constexpr int TYPE_VALUE_RANGE = 3;
    static constexpr int TYPE_SQL = 4;
    static constexpr int TYPE_DYNAMIC_SQL = 5;
    static constexpr int TYPE_LIMIT = 6;
    static constexpr int TYPE_BATCH_ID_LIST = 7;
    static constexpr int TYPE_BATCH_INFO = 8;
    static constexpr int TYPE_SQL_QUERY = 9;
    static constexpr int TYPE_OBJECT = 10;

    virtual ~HdaFunctionParam() = 0;
    virtual int GetType() const = 0;
    virtual HdaFunctionParam* Clone() const = 0;  // null when it cannot be allocated
    static void DestroyClone(HdaFunctionParam* param);

protected:
    HdaFunctionParam() = default;
    HdaFunctionParam(const HdaFunctionParam&) = default;
    HdaFunctionParam& operator=(const HdaFunctionParam&) = default;
};

// Declares the members every parameter class shares.
#define VEMRA_HDA_PARAM_COMMON(Class)            \
public:                                          \
    Class();                                     \
    Class(const Class& other);                   \
    ~Class() override;                           \
    Class& operator=(const Class& other);        \
    int GetType() const override;                \
    HdaFunctionParam* Clone() const override;    \
                                                 \
private:                                         \
    struct Impl;                                 \
    std::unique_ptr<Impl> d_;                    \
                                                 \
public:

class HdaFunctionParamItemAddress : public HdaFunctionParam {
    VEMRA_HDA_PARAM_COMMON(HdaFunctionParamItemAddress)
    int SetItemAddress(const ItemAddress* address);
    int GetItemAddress(ItemAddress* address) const;
};

class HdaFunctionParamSpecPoint : public HdaFunctionParam {
    VEMRA_HDA_PARAM_COMMON(HdaFunctionParamSpecPoint)
    static constexpr int POINT_TYPE_PREV = 0;
    static constexpr int POINT_TYPE_POST = 1;
    static constexpr int POINT_TYPE_BOTH = 2;
    int GetSpecPointFlag() const;  // POINT_TYPE_PREV until set
    void SetSpecPointFlag(int flag);
};

// Owns clones of the filters given to it; the caller keeps its own filters.
class HdaFunctionParamAlarmFilterList : public HdaFunctionParam {
    VEMRA_HDA_PARAM_COMMON(HdaFunctionParamAlarmFilterList)
    // Replaces the held filters by clones of the `count` given ones (null clones skipped); a
    // null array empties the list. The array may hold this parameter's own filters.
    void SetFilterList(AlarmFilter** filters, int count);
    // A new array of the parameter's own filter pointers (also when empty), released with
    // DeleteFilterList; the filters stay the parameter's. Nothing for null outputs.
    void GetFilterList(AlarmFilter*** filters, int* count);
    void DeleteFilterList(AlarmFilter** filters, int count);
};

class HdaFunctionParamValueRange : public HdaFunctionParam {
    VEMRA_HDA_PARAM_COMMON(HdaFunctionParamValueRange)
    int SetValueRange(const VARIANT* first, const VARIANT* second);
    int GetValueRange(VARIANT* first, VARIANT* second) const;
};

// An SQL text; GetType gives TYPE_DYNAMIC_SQL when the dynamic flag is non-zero.
class HdaFunctionParamSql : public HdaFunctionParam {
    VEMRA_HDA_PARAM_COMMON(HdaFunctionParamSql)
    int SetText(const char* text, int dynamic);
    int GetText(char** text) const;
    int DestroyString(char* text) const;
};

class HdaFunctionParamLimit : public HdaFunctionParam {
    VEMRA_HDA_PARAM_COMMON(HdaFunctionParamLimit)
    // Three integers copied as a unit; the library gives them no meaning.
    struct LimitParam {
        int first = 0;
        int second = 0;
        int third = 0;
    };
    int SetLimit(const LimitParam* limit);
    int GetLimit(LimitParam* limit) const;
};

class HdaFunctionParamBatchIdList : public HdaFunctionParam {
    VEMRA_HDA_PARAM_COMMON(HdaFunctionParamBatchIdList)
    // Both times start as the initial time 1970-02-01 00:00:00.
    int SetTimeRange(const SYSTEMTIME& start, const SYSTEMTIME& end);
    int GetTimeRange(SYSTEMTIME* start, SYSTEMTIME* end) const;  // null outputs skipped
};

class HdaFunctionParamBatchInfo : public HdaFunctionParam {
    VEMRA_HDA_PARAM_COMMON(HdaFunctionParamBatchInfo)
    void SetBatchPeriodDef(const Core::Hda::BatchPeriodDef& def);
    void GetBatchPeriodDef(Core::Hda::BatchPeriodDef* def) const;
};

class HdaFunctionParamSqlQuery : public HdaFunctionParam {
    VEMRA_HDA_PARAM_COMMON(HdaFunctionParamSqlQuery)
    void SetParams(const char* first, const char* second);
    // New copies of both texts; 3 (neither output valid) when either cannot be allocated.
    int GetParams(char** first, char** second) const;
    int DestroyString(char* text) const;
};

// A caller's pointer, never owned or dereferenced; copies copy the pointer. Null until set.
class HdaFunctionParamObject : public HdaFunctionParam {
    VEMRA_HDA_PARAM_COMMON(HdaFunctionParamObject)
    void* GetObjectPtr() const;
    void SetObjectPtr(void* object);
};

#undef VEMRA_HDA_PARAM_COMMON

// One thing a data source is asked to evaluate: a type, a caller context (never dereferenced)
// and clones of the parameters added, in order.
class HdaFunction {
public:
    HdaFunction();
    HdaFunction(const HdaFunction& other);
    ~HdaFunction();
    HdaFunction& operator=(const HdaFunction& other);

    int GetType() const;
    void SetType(int type);
    void* GetContext() const;
    void SetContext(void* context);
    int AddParameter(const HdaFunctionParam& param);  // 3 when the clone fails
    // 5 for null outputs; no parameters gives a null array and 0; otherwise a new array of the
    // function's own parameter pointers (release only the array with DestroyParameterList).
    int GetParameterList(HdaFunctionParam*** params, int* count) const;
    int DestroyParameterList(HdaFunctionParam** params, int count) const;

private:
    friend class HdaFunctionHelper;
    struct Impl;
    std::unique_ptr<Impl> d_;
};

class HdaFunctionHelper {
public:
    explicit HdaFunctionHelper(HdaFunction* function) : f_(function) {}

    int GetType() const { return f_->GetType(); }
    void SetType(int type) { f_->SetType(type); }
    void* GetContext() const { return f_->GetContext(); }
    void SetContext(void* context) { f_->SetContext(context); }
    int AddParameter(const HdaFunctionParam& param) { return f_->AddParameter(param); }
    int GetParameterList(std::vector<HdaFunctionParam*>* params) const;  // appends own pointers
    HdaFunctionParam* FindParamByType(int type) const;  // first match, or null

private:
    HdaFunction* f_;
};

class HdaFunctionParamSqlQueryHelper {
public:
    explicit HdaFunctionParamSqlQueryHelper(HdaFunctionParamSqlQuery* param) : p_(param) {}
    void SetParams(const std::string& first, const std::string& second);
    void GetParams(std::string* first, std::string* second) const;  // empty when the copies fail

private:
    HdaFunctionParamSqlQuery* p_;
};

}  // namespace Vemra
