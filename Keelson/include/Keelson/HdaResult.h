// Historical-data-access results: the command result and its family of function results.
#pragma once

#include "Keelson/Alarm.h"
#include "Keelson/HdaSqlTable.h"
#include "Keelson/Tvq.h"
#include "platform/wintypes.h"

#include <memory>
#include <string>
#include <vector>

namespace Vemra {

// Result codes: 0 success, 3 out of memory, 5 a null pointer argument. Contexts are a caller's
// pointers, never dereferenced or freed, null until set.

class HdaFunctionResult {
public:
    virtual ~HdaFunctionResult();
    virtual void* GetContext() const = 0;
    virtual void SetContext(void* context) = 0;

protected:
    HdaFunctionResult() = default;
    HdaFunctionResult(const HdaFunctionResult&) = default;
    HdaFunctionResult& operator=(const HdaFunctionResult&) = default;
};

// An opaque object of the caller's (not owned) with a result code (0 until set).
class HdaFunctionResultObject : public HdaFunctionResult {
public:
    HdaFunctionResultObject();
    HdaFunctionResultObject(const HdaFunctionResultObject& other);
    ~HdaFunctionResultObject() override;
    HdaFunctionResultObject& operator=(const HdaFunctionResultObject& other);

    void* GetObjectPtr() const;
    void SetObjectPtr(void* object);
    int GetRc() const;
    void SetRc(int rc);
    void* GetContext() const override;
    void SetContext(void* context) override;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

// Describes one element of a value list; the library only stores and copies it.
struct TvqListElementDescription {
    int first = 0;
    int second = 0;
};

// Samples the list owns (deleted with it) and element descriptions. Copies are deep.
class HdaFunctionResultValueList : public HdaFunctionResult {
public:
    HdaFunctionResultValueList();
    HdaFunctionResultValueList(const HdaFunctionResultValueList& other);
    ~HdaFunctionResultValueList() override;
    HdaFunctionResultValueList& operator=(const HdaFunctionResultValueList& other);

    // Appends the given samples and takes ownership of them; a sample the list already owns (or
    // one given twice) is appended as a copy instead. Null pointers are skipped.
    int SetTvqList(Tvq** samples, int count);
    // A new array of the list's own sample pointers (also when empty); release only the array.
    int GetTvqList(Tvq*** samples, int* count) const;
    int DestroyTvqList(Tvq** samples) const;
    int SetTvqDescList(const TvqListElementDescription* descriptions, int count);
    // 3 with a null array and count 0 when the array cannot be allocated.
    int GetTvqDescList(TvqListElementDescription** descriptions, int* count) const;
    int DestroyTvqDescList(TvqListElementDescription* descriptions) const;
    void* GetContext() const override;
    void SetContext(void* context) override;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

// A value list with one boolean condition per value.
class HdaFunctionResultVLC : public HdaFunctionResultValueList {
public:
    HdaFunctionResultVLC();
    HdaFunctionResultVLC(const HdaFunctionResultVLC& other);
    ~HdaFunctionResultVLC() override;
    HdaFunctionResultVLC& operator=(const HdaFunctionResultVLC& other);

    void SetConditionValueList(const bool* values, int count);
    // 3 with a null array and count 0 when the array cannot be allocated; 5 for null outputs.
    int GetConditionValueList(bool** values, int* count) const;
    void DestroyConditionValueList(bool* values, int count) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

class HdaFunctionResultAlarmList : public HdaFunctionResult {
public:
    HdaFunctionResultAlarmList();
    HdaFunctionResultAlarmList(const HdaFunctionResultAlarmList& other);
    ~HdaFunctionResultAlarmList() override;
    HdaFunctionResultAlarmList& operator=(const HdaFunctionResultAlarmList& other);

    int SetAlarmList(const Alarm* alarms, int count);  // empties; 5 for a null array
    int AddAlarm(const Alarm& alarm);                   // the new number of alarms
    int GetAlarmList(Alarm** alarms, int* count) const; // new array of copies, also when empty
    int GetAlarmCount() const;
    int DestroyAlarmList(Alarm* alarms) const;
    void* GetContext() const override;
    void SetContext(void* context) override;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

// A batch identifier with its start and end time (both the initial time until set).
class HdaBatchIdInfo {
public:
    HdaBatchIdInfo();
    HdaBatchIdInfo(const HdaBatchIdInfo& other);
    ~HdaBatchIdInfo();
    HdaBatchIdInfo& operator=(const HdaBatchIdInfo& other);

    int GetId(char** id) const;
    int SetId(const char* id);  // 5 (id kept) for null
    int DestroyString(char* text) const;
    SYSTEMTIME GetStartTime() const;
    SYSTEMTIME GetEndTime() const;
    void SetStartTime(const SYSTEMTIME& time);
    void SetEndTime(const SYSTEMTIME& time);

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

class HdaFunctionResultBatchIdList : public HdaFunctionResult {
public:
    HdaFunctionResultBatchIdList();
    HdaFunctionResultBatchIdList(const HdaFunctionResultBatchIdList& other);
    ~HdaFunctionResultBatchIdList() override;
    HdaFunctionResultBatchIdList& operator=(const HdaFunctionResultBatchIdList& other);

    int SetBatchIdList(const HdaBatchIdInfo* ids, int count);  // empties; 5 for a null array
    int GetBatchIdList(HdaBatchIdInfo** ids, int* count) const;
    int DestroyBatchIdList(HdaBatchIdInfo* ids) const;
    void* GetContext() const override;
    void SetContext(void* context) override;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

// Points at a table the caller owns; a copy points at the same table.
class HdaFunctionResultSqlQuery : public HdaFunctionResult {
public:
    HdaFunctionResultSqlQuery();
    HdaFunctionResultSqlQuery(const HdaFunctionResultSqlQuery& other);
    ~HdaFunctionResultSqlQuery() override;
    HdaFunctionResultSqlQuery& operator=(const HdaFunctionResultSqlQuery& other);

    int SetData(HdaSqlTableData* data);
    int GetData(HdaSqlTableData** data) const;  // 5 for a null output
    void* GetContext() const override;
    void SetContext(void* context) override;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

// Owns its function results, each deleted once with it. Function results cannot be cloned
// through their interface, so a command result is not copyable.
class HdaCommandResult {
public:
    HdaCommandResult();
    HdaCommandResult(const HdaCommandResult&) = delete;
    HdaCommandResult& operator=(const HdaCommandResult&) = delete;
    ~HdaCommandResult();

    int AddFunctionResult(HdaFunctionResult* result);  // takes ownership; 5 for null
    int GetHdaFunctionResultList(HdaFunctionResult*** results, int* count) const;
    int DestroyHdaFunctionResultList(HdaFunctionResult** results, int count) const;
    void* GetContext() const;
    void SetContext(void* context);

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

class HdaCommandResultHelper {
public:
    explicit HdaCommandResultHelper(HdaCommandResult* result) : r_(result) {}
    int GetHdaFunctionResultList(std::vector<HdaFunctionResult*>* results) const;
    int AddFunctionResult(HdaFunctionResult* result) { return r_->AddFunctionResult(result); }

private:
    HdaCommandResult* r_;
};

class HdaFRVLHelper {
public:
    explicit HdaFRVLHelper(HdaFunctionResultValueList* list) : l_(list) {}
    void GetTvqList(std::vector<Tvq*>* samples) const;        // appends the list's own pointers
    void SetTvqList(const std::vector<Tvq*>& samples);        // the list takes ownership
    void SetTvqList(const std::vector<Tvq>& samples);         // the list stores copies
    void GetTvqDescList(std::vector<TvqListElementDescription>* descriptions) const;
    void SetTvqDescList(const std::vector<TvqListElementDescription>& descriptions);

private:
    HdaFunctionResultValueList* l_;
};

class HdaFRVLCHelper : public HdaFRVLHelper {
public:
    explicit HdaFRVLCHelper(HdaFunctionResultVLC* list) : HdaFRVLHelper(list), c_(list) {}
    void GetConditionValueList(std::vector<bool>* values) const;  // appends
    void SetConditionValueList(const std::vector<bool>& values);

private:
    HdaFunctionResultVLC* c_;
};

}  // namespace Vemra
