// Historical-data-access results: function results of each kind and the command result.
#include "Keelson/HdaResult.h"

#include "CStyle.h"
#include "OwnedList.h"
#include "Keelson/TimeUtils.h"

#include <algorithm>

namespace Vemra {
namespace {

// The copy/assign/destroy boilerplate of a class whose state is all in `Impl`.
#define VEMRA_RESULT_VALUE_SEMANTICS(Class, Base)                                                    \
    Class::Class() : d_(std::make_unique<Impl>()) {}                                                 \
    Class::Class(const Class& other) : Base(other), d_(std::make_unique<Impl>(*other.d_)) {}        \
    Class::~Class() = default;                                                                       \
    Class& Class::operator=(const Class& other)                                                      \
    {                                                                                                \
        if (this != &other) {                                                                        \
            Base::operator=(other);                                                                  \
            *d_ = *other.d_;                                                                         \
        }                                                                                            \
        return *this;                                                                                \
    }

// Backs the description, alarm and batch id getters. The caller gets an array of its own and gives
// it back through the matching Destroy method, which frees it with delete[]. Returns 5 for a null
// output pointer, 3 when no array could be made and 0 on success.
template <class T>
int CopiesOut(const std::vector<T>& items, T** out, int* count)
{
    if (out == nullptr || count == nullptr) return 5;
    *out = nullptr;
    *count = 0;
    // Both outputs are already null and zero at this point, so a failed copy leaves the caller
    // with an empty list instead of stale values.
    T* array = detail::CopyArray<T>(items);
    if (array == nullptr) return 3;
    *out = array;
    *count = static_cast<int>(items.size());
    return 0;
}

}  // namespace

HdaFunctionResult::~HdaFunctionResult() = default;

// ---- Object

struct HdaFunctionResultObject::Impl {
    // Held as a bare pointer: destroying the result does not delete the object, and copying the
    // result makes both point to the same one.
    void* object = nullptr;
    void* context = nullptr;
    int rc = 0;
};
// Must come after the definition of Impl, because creating and copying an Impl need the complete
// type.
VEMRA_RESULT_VALUE_SEMANTICS(HdaFunctionResultObject, HdaFunctionResult)
void* HdaFunctionResultObject::GetObjectPtr() const { return d_->object; }
void HdaFunctionResultObject::SetObjectPtr(void* object) { d_->object = object; }
int HdaFunctionResultObject::GetRc() const { return d_->rc; }
void HdaFunctionResultObject::SetRc(int rc) { d_->rc = rc; }
void* HdaFunctionResultObject::GetContext() const { return d_->context; }
void HdaFunctionResultObject::SetContext(void* context) { d_->context = context; }

// ---- Value list

struct HdaFunctionResultValueList::Impl {
    // Owns its samples, so whatever SetTvqList receives must come from new and must not be deleted
    // by the caller afterwards.
    detail::OwnedList<Tvq> samples;
    std::vector<TvqListElementDescription> descriptions;
    // Stored and returned as it is, never dereferenced or deleted here; a copied result carries
    // the same pointer.
    void* context = nullptr;
};
VEMRA_RESULT_VALUE_SEMANTICS(HdaFunctionResultValueList, HdaFunctionResult)

int HdaFunctionResultValueList::SetTvqList(Tvq** samples, int count)
{
    // Samples are added behind those already held. A null array or a count of zero or less adds
    // nothing and still returns 0.
    for (int i = 0; samples != nullptr && i < count; ++i) {
        Tvq* t = samples[i];
        // Null entries are skipped: for {p, null, p} the list gains two samples, p itself and a
        // copy of it.
        if (t == nullptr) continue;
        // Owning one sample twice would delete it twice: a repeat becomes a copy.
        if (d_->samples.Contains(t)) t = new Tvq(*t);
        // A failure ends the loop at once; samples appended by earlier rounds stay in the list.
        if (d_->samples.Append(t) != 0) return 3;
    }
    return 0;
}

int HdaFunctionResultValueList::GetTvqList(Tvq*** samples, int* count) const
{
    return d_->samples.HandOut(samples, count, false);
}

int HdaFunctionResultValueList::DestroyTvqList(Tvq** samples) const
{
    if (samples == nullptr) return 5;
    // Frees the array of pointers alone; the samples it points to are not deleted.
    delete[] samples;
    return 0;
}

int HdaFunctionResultValueList::SetTvqDescList(const TvqListElementDescription* descriptions, int count)
{
    // Replaces the whole description list, whereas SetTvqList adds to the samples.
    d_->descriptions = detail::CopyElements(descriptions, count);
    return 0;
}

int HdaFunctionResultValueList::GetTvqDescList(TvqListElementDescription** descriptions, int* count) const
{
    return CopiesOut(d_->descriptions, descriptions, count);
}

int HdaFunctionResultValueList::DestroyTvqDescList(TvqListElementDescription* descriptions) const
{
    // delete[] accepts null, so a null array returns 0 here, while DestroyTvqList answers 5.
    delete[] descriptions;
    return 0;
}

void* HdaFunctionResultValueList::GetContext() const { return d_->context; }
void HdaFunctionResultValueList::SetContext(void* context) { d_->context = context; }

// ---- Value list with conditions

struct HdaFunctionResultVLC::Impl {
    // vector<bool> packs its values and has no bool array inside, which is why the getter below
    // builds one itself instead of using CopiesOut.
    std::vector<bool> conditions;
};
// The base is the value list, so copying or assigning also carries over the samples, descriptions
// and context kept in that class's own Impl.
VEMRA_RESULT_VALUE_SEMANTICS(HdaFunctionResultVLC, HdaFunctionResultValueList)

void HdaFunctionResultVLC::SetConditionValueList(const bool* values, int count)
{
    // Filled completely before it replaces the old list, so an exception while it grows leaves the
    // stored conditions as they were. A null array or a count of zero or less gives an empty list.
    std::vector<bool> next;
    for (int i = 0; values != nullptr && i < count; ++i) next.push_back(values[i]);
    d_->conditions = std::move(next);
}

int HdaFunctionResultVLC::GetConditionValueList(bool** values, int* count) const
{
    if (values == nullptr || count == nullptr) return 5;
    *values = nullptr;
    *count = 0;
    // With no conditions this asks for a zero-length array, which is still a non-null pointer. An
    // empty list therefore returns 0 and is not mistaken for the out-of-memory case.
    bool* array = new (std::nothrow) bool[d_->conditions.size()];
    if (array == nullptr) return 3;
    // Unpacks the stored bits into one real bool each.
    std::copy(d_->conditions.begin(), d_->conditions.end(), array);
    *values = array;
    *count = static_cast<int>(d_->conditions.size());
    return 0;
}

void HdaFunctionResultVLC::DestroyConditionValueList(bool* values, int /*count*/) const { delete[] values; }

// ---- Alarm list

struct HdaFunctionResultAlarmList::Impl {
    std::vector<Alarm> alarms;
    void* context = nullptr;
};
VEMRA_RESULT_VALUE_SEMANTICS(HdaFunctionResultAlarmList, HdaFunctionResult)

int HdaFunctionResultAlarmList::SetAlarmList(const Alarm* alarms, int count)
{
    std::vector<Alarm> next = detail::CopyElements(alarms, count);
    // The new alarms are fully copied before the old ones are dropped.
    d_->alarms = std::move(next);
    // The code is chosen after the list has been replaced, so a 5 for a null array does not mean
    // that the old alarms were kept.
    return alarms == nullptr ? 5 : 0;
}

int HdaFunctionResultAlarmList::AddAlarm(const Alarm& alarm)
{
    d_->alarms.push_back(alarm);
    // Returns the new number of alarms, not a status code: the first alarm gives 1, and a 5 means
    // five alarms, not the error 5 of the other methods.
    return static_cast<int>(d_->alarms.size());
}

int HdaFunctionResultAlarmList::GetAlarmList(Alarm** alarms, int* count) const
{
    return CopiesOut(d_->alarms, alarms, count);
}

int HdaFunctionResultAlarmList::GetAlarmCount() const { return static_cast<int>(d_->alarms.size()); }

int HdaFunctionResultAlarmList::DestroyAlarmList(Alarm* alarms) const
{
    if (alarms == nullptr) return 5;
    delete[] alarms;
    return 0;
}

void* HdaFunctionResultAlarmList::GetContext() const { return d_->context; }
void HdaFunctionResultAlarmList::SetContext(void* context) { d_->context = context; }

// ---- Batch ids

struct HdaBatchIdInfo::Impl {
    // SYSTEMTIME is a plain struct without a constructor, so both times would hold indeterminate
    // values until set. Copies of an Impl take over the times of the source and do not run this.
    Impl()
    {
        TimeUtils::InitSystemTime(&start);
        TimeUtils::InitSystemTime(&end);
    }
    std::string id;
    SYSTEMTIME start;
    SYSTEMTIME end;
};

// Written out by hand because the macro above passes the copy on to a base class, and there is
// none to name here.
HdaBatchIdInfo::HdaBatchIdInfo() : d_(std::make_unique<Impl>()) {}
HdaBatchIdInfo::HdaBatchIdInfo(const HdaBatchIdInfo& other) : d_(std::make_unique<Impl>(*other.d_)) {}
HdaBatchIdInfo::~HdaBatchIdInfo() = default;

HdaBatchIdInfo& HdaBatchIdInfo::operator=(const HdaBatchIdInfo& other)
{
    if (this != &other) *d_ = *other.d_;
    return *this;
}

int HdaBatchIdInfo::GetId(char** id) const { return detail::CopyString(d_->id, id); }

int HdaBatchIdInfo::SetId(const char* id)
{
    // A std::string must not be built from a null pointer; the old id stays in place. An empty
    // text is accepted.
    if (id == nullptr) return 5;
    d_->id = id;
    return 0;
}

int HdaBatchIdInfo::DestroyString(char* text) const
{
    delete[] text;
    return 0;
}

SYSTEMTIME HdaBatchIdInfo::GetStartTime() const { return d_->start; }
SYSTEMTIME HdaBatchIdInfo::GetEndTime() const { return d_->end; }
void HdaBatchIdInfo::SetStartTime(const SYSTEMTIME& time) { d_->start = time; }
void HdaBatchIdInfo::SetEndTime(const SYSTEMTIME& time) { d_->end = time; }

struct HdaFunctionResultBatchIdList::Impl {
    // Held by value: each element has its own Impl, so copying the vector copies the ids and times
    // too.
    std::vector<HdaBatchIdInfo> ids;
    void* context = nullptr;
};
VEMRA_RESULT_VALUE_SEMANTICS(HdaFunctionResultBatchIdList, HdaFunctionResult)

int HdaFunctionResultBatchIdList::SetBatchIdList(const HdaBatchIdInfo* ids, int count)
{
    std::vector<HdaBatchIdInfo> next = detail::CopyElements(ids, count);
    d_->ids = std::move(next);
    // As in SetAlarmList, the list has already been replaced when this code is returned.
    return ids == nullptr ? 5 : 0;
}

int HdaFunctionResultBatchIdList::GetBatchIdList(HdaBatchIdInfo** ids, int* count) const
{
    return CopiesOut(d_->ids, ids, count);
}

int HdaFunctionResultBatchIdList::DestroyBatchIdList(HdaBatchIdInfo* ids) const
{
    if (ids == nullptr) return 5;
    delete[] ids;
    return 0;
}

void* HdaFunctionResultBatchIdList::GetContext() const { return d_->context; }
void HdaFunctionResultBatchIdList::SetContext(void* context) { d_->context = context; }

// ---- SQL query

struct HdaFunctionResultSqlQuery::Impl {
    // Not owned: the table is never deleted here, and copies of the result share it. Whoever sets
    // it must keep it alive for as long as any of these results is read.
    HdaSqlTableData* data = nullptr;
    void* context = nullptr;
};
VEMRA_RESULT_VALUE_SEMANTICS(HdaFunctionResultSqlQuery, HdaFunctionResult)

int HdaFunctionResultSqlQuery::SetData(HdaSqlTableData* data)
{
    d_->data = data;
    return 0;
}

int HdaFunctionResultSqlQuery::GetData(HdaSqlTableData** data) const
{
    // Checks the output pointer alone. If no table was set, the call returns 0 and hands out null.
    if (data == nullptr) return 5;
    *data = d_->data;
    return 0;
}

void* HdaFunctionResultSqlQuery::GetContext() const { return d_->context; }
void HdaFunctionResultSqlQuery::SetContext(void* context) { d_->context = context; }

#undef VEMRA_RESULT_VALUE_SEMANTICS

// ---- Command result

struct HdaCommandResult::Impl {
    detail::OwnedList<HdaFunctionResult> results;  // never copied: results cannot be cloned
    void* context = nullptr;
};

// Neither copy constructor nor assignment is defined beside these two, in line with the results
// that cannot be cloned.
HdaCommandResult::HdaCommandResult() : d_(std::make_unique<Impl>()) {}
HdaCommandResult::~HdaCommandResult() = default;

// Once this returns 0 the command result owns the pointer and the caller must not delete it. A
// repeat is refused, not copied as in SetTvqList, since a result cannot be cloned; it stays owned
// through its first entry.
int HdaCommandResult::AddFunctionResult(HdaFunctionResult* result)
{
    if (result == nullptr) return 5;
    // Owning one result twice would delete it twice.
    if (d_->results.Contains(result)) return 5;
    return d_->results.Append(result);
}

int HdaCommandResult::GetHdaFunctionResultList(HdaFunctionResult*** results, int* count) const
{
    return d_->results.HandOut(results, count, false);
}

int HdaCommandResult::DestroyHdaFunctionResultList(HdaFunctionResult** results, int /*count*/) const
{
    if (results == nullptr) return 5;
    // Frees the pointer array only; the results remain owned by the command result and go with it.
    delete[] results;
    return 0;
}

void* HdaCommandResult::GetContext() const { return d_->context; }
void HdaCommandResult::SetContext(void* context) { d_->context = context; }

// ---- Wrappers

int HdaCommandResultHelper::GetHdaFunctionResultList(std::vector<HdaFunctionResult*>* results) const
{
    // AppendList gets one callable that fetches the raw array and one that gives it back. The
    // pointers put into the vector are borrowed, so they are valid only while the command result
    // lives.
    return detail::AppendList<HdaFunctionResult*>(
        results, [&](HdaFunctionResult*** a, int* n) { return r_->GetHdaFunctionResultList(a, n); },
        [&](HdaFunctionResult** a, int n) {
            if (a != nullptr) r_->DestroyHdaFunctionResultList(a, n);
        });
}

void HdaFRVLHelper::GetTvqList(std::vector<Tvq*>* samples) const
{
    detail::AppendList<Tvq*>(
        samples, [&](Tvq*** a, int* n) { return l_->GetTvqList(a, n); },
        [&](Tvq** a, int) {
            if (a != nullptr) l_->DestroyTvqList(a);
        });
}

void HdaFRVLHelper::SetTvqList(const std::vector<Tvq*>& samples)
{
    // The setter takes a non-const Tvq**, which a const vector cannot supply. Only the pointers
    // are copied, so the samples themselves pass to the list.
    std::vector<Tvq*> copy = samples;
    l_->SetTvqList(copy.data(), static_cast<int>(copy.size()));
}

void HdaFRVLHelper::SetTvqList(const std::vector<Tvq>& samples)
{
    std::vector<Tvq*> copies;
    // The list deletes what it owns, so it is given heap copies and never addresses inside the
    // caller's vector. A sample whose allocation returns null is left out.
    for (const Tvq& t : samples)
        if (Tvq* c = new (std::nothrow) Tvq(t)) copies.push_back(c);
    l_->SetTvqList(copies.data(), static_cast<int>(copies.size()));
}

void HdaFRVLHelper::GetTvqDescList(std::vector<TvqListElementDescription>* descriptions) const
{
    // No null check is needed in the release step, as DestroyTvqDescList accepts null.
    detail::AppendList<TvqListElementDescription>(
        descriptions, [&](TvqListElementDescription** a, int* n) { return l_->GetTvqDescList(a, n); },
        [&](TvqListElementDescription* a, int) { l_->DestroyTvqDescList(a); });
}

void HdaFRVLHelper::SetTvqDescList(const std::vector<TvqListElementDescription>& descriptions)
{
    l_->SetTvqDescList(descriptions.data(), static_cast<int>(descriptions.size()));
}

void HdaFRVLCHelper::GetConditionValueList(std::vector<bool>* values) const
{
    detail::AppendList<bool>(
        values, [&](bool** a, int* n) { return c_->GetConditionValueList(a, n); },
        [&](bool* a, int n) { c_->DestroyConditionValueList(a, n); });
}

void HdaFRVLCHelper::SetConditionValueList(const std::vector<bool>& values)
{
    std::vector<char> plain(values.begin(), values.end());
    // The setter reads a plain bool array, which vector<bool> cannot provide, so one is built
    // here. It is freed on return, after the setter has copied the values.
    std::unique_ptr<bool[]> array(new bool[plain.size()]);
    for (std::size_t i = 0; i < plain.size(); ++i) array[i] = plain[i] != 0;
    c_->SetConditionValueList(array.get(), static_cast<int>(plain.size()));
}

}  // namespace Vemra
