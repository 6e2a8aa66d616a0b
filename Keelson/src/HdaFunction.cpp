// Historical-data-access functions, their parameter family and the batch period definition.
#include "Keelson/HdaFunction.h"

#include "CStyle.h"
#include "Keelson/TimeUtils.h"
#include "OwnedList.h"

namespace Vemra {
namespace {

// Keeps a function as a type code, a caller's context pointer and a list of parameters, each a
// class with its own private data behind a common base. One macro writes the copying members and
// Clone of these classes, with CloneOf making the copy of the concrete type. AddParameter stores
// such a clone, and FindParamByType later finds it by the code its GetType reports. Texts and
// arrays handed out by getters are new allocations that go back to the Destroy or Delete call of
// the same object.
template <class T>
HdaFunctionParam* CloneOf(const T& param)
{
    try {
        return new T(param);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Returns the initial time by value so that it can stand as a default member initialiser, which a
// call filling a pointer cannot.
SYSTEMTIME InitialTime()
{
    SYSTEMTIME t;
    TimeUtils::InitSystemTime(&t);
    return t;
}

}  // namespace

// Copy construction, assignment, destruction and Clone of a parameter with a private part.
#define VEMRA_HDA_PARAM_DEFINE(Class, ...)                                                      \
    Class::Class() : d_(std::make_unique<Impl>()) {}                                            \
    Class::Class(const Class& other) : HdaFunctionParam(other), d_(std::make_unique<Impl>(*other.d_)) {} \
    Class::~Class() = default;                                                                  \
    Class& Class::operator=(const Class& other)                                                 \
    {                                                                                           \
        if (this != &other) *d_ = *other.d_;                                                    \
        return *this;                                                                           \
    }                                                                                           \
    HdaFunctionParam* Class::Clone() const { return CloneOf(*this); }

namespace Core::Hda {

struct BatchPeriodDef::Impl {
    // A new definition is relative to the current batch, with zero count and duration and empty
    // ids.
    int type = TYPE_RELATIVE;
    int relativeMode = MODE_CURRENT;
    int count = 0;
    int duration = 0;
    std::string batchIdStart;
    std::string batchIdEnd;
};

BatchPeriodDef::BatchPeriodDef() : d_(std::make_unique<Impl>()) {}
BatchPeriodDef::BatchPeriodDef(const BatchPeriodDef& other) : d_(std::make_unique<Impl>(*other.d_)) {}
BatchPeriodDef::~BatchPeriodDef() = default;

BatchPeriodDef& BatchPeriodDef::operator=(const BatchPeriodDef& other)
{
    if (this != &other) *d_ = *other.d_;
    return *this;
}

int BatchPeriodDef::GetType() const { return d_->type; }
// Stores the code alone. Mode, count, duration and ids keep their values when the type changes,
// and none of the setters checks its number.
void BatchPeriodDef::SetType(int type) { d_->type = type; }
int BatchPeriodDef::GetRelativeMode() const { return d_->relativeMode; }
void BatchPeriodDef::SetRelativeMode(int mode) { d_->relativeMode = mode; }
int BatchPeriodDef::GetCount() const { return d_->count; }
void BatchPeriodDef::SetCount(int count) { d_->count = count; }
int BatchPeriodDef::GetDuration() const { return d_->duration; }
void BatchPeriodDef::SetDuration(int duration) { d_->duration = duration; }
// Returns 0, 3 when memory runs out or 5 for a null output. The text is a copy, so it stays valid
// after the id is changed and must go to DestroyString.
int BatchPeriodDef::GetBatchIdStart(char** id) const { return detail::CopyString(d_->batchIdStart, id); }
int BatchPeriodDef::GetBatchIdEnd(char** id) const { return detail::CopyString(d_->batchIdEnd, id); }
// Null clears the id to the empty text.
void BatchPeriodDef::SetBatchIdStart(const char* id) { d_->batchIdStart = detail::TextOrEmpty(id); }
void BatchPeriodDef::SetBatchIdEnd(const char* id) { d_->batchIdEnd = detail::TextOrEmpty(id); }

int BatchPeriodDef::DestroyString(char* text) const
{
    delete[] text;
    return 0;
}

}  // namespace Core::Hda

// ---- HdaFunctionParam

HdaFunctionParam::~HdaFunctionParam() = default;

// For parameters made by Clone or otherwise with new; null does nothing.
void HdaFunctionParam::DestroyClone(HdaFunctionParam* param) { delete param; }

// ---- Item address

struct HdaFunctionParamItemAddress::Impl {
    ItemAddress address;
};
// The macro has to follow the Impl of its class, because make_unique and the defaulted destructor
// need the complete type.
VEMRA_HDA_PARAM_DEFINE(HdaFunctionParamItemAddress)
int HdaFunctionParamItemAddress::GetType() const { return TYPE_ITEM_ADDRESS; }

// A null address gives 5 and keeps the one held before.
int HdaFunctionParamItemAddress::SetItemAddress(const ItemAddress* address)
{
    if (address == nullptr) return 5;
    d_->address = *address;
    return 0;
}

int HdaFunctionParamItemAddress::GetItemAddress(ItemAddress* address) const
{
    if (address == nullptr) return 5;
    *address = d_->address;
    return 0;
}

// ---- HdaFunctionParamSpecPoint

struct HdaFunctionParamSpecPoint::Impl {
    // Points to the previous value unless SetSpecPointFlag stores another code.
    int flag = POINT_TYPE_PREV;
};
VEMRA_HDA_PARAM_DEFINE(HdaFunctionParamSpecPoint)
int HdaFunctionParamSpecPoint::GetType() const { return TYPE_SPEC_POINT; }
int HdaFunctionParamSpecPoint::GetSpecPointFlag() const { return d_->flag; }
void HdaFunctionParamSpecPoint::SetSpecPointFlag(int flag) { d_->flag = flag; }

// ---- Alarm filter list

struct HdaFunctionParamAlarmFilterList::Impl {
    // The elements are static or dynamic filters seen through their base. They have to be copied
    // with Clone, since the base copy constructor would keep the type code and lose the name or
    // the components.
    detail::OwnedList<AlarmFilter, detail::ClonePolicy<AlarmFilter>> filters;
};
VEMRA_HDA_PARAM_DEFINE(HdaFunctionParamAlarmFilterList)
int HdaFunctionParamAlarmFilterList::GetType() const { return TYPE_ALARM_FILTER_LIST; }

void HdaFunctionParamAlarmFilterList::SetFilterList(AlarmFilter** filters, int count)
{
    // The clones are made before Replace runs, so the caller keeps its own array and filters.
    d_->filters.Replace(decltype(d_->filters)::CloneAll(filters, count));
}

void HdaFunctionParamAlarmFilterList::GetFilterList(AlarmFilter*** filters, int* count)
{
    d_->filters.HandOut(filters, count, false);
}

// Frees the array from GetFilterList and leaves the filters in it alone.
void HdaFunctionParamAlarmFilterList::DeleteFilterList(AlarmFilter** filters, int /*count*/) { delete[] filters; }

// ---- Value range

struct HdaFunctionParamValueRange::Impl {
    VARIANT first;
    VARIANT second;
};
VEMRA_HDA_PARAM_DEFINE(HdaFunctionParamValueRange)
int HdaFunctionParamValueRange::GetType() const { return TYPE_VALUE_RANGE; }

// Both bounds are required, and 5 keeps the old range. Whether first lies below second is not
// checked.
int HdaFunctionParamValueRange::SetValueRange(const VARIANT* first, const VARIANT* second)
{
    if (first == nullptr || second == nullptr) return 5;
    // The pair is complete before the held one is replaced, so an exception while copying a
    // VARIANT cannot leave a new lower bound beside an old upper one.
    Impl copy{*first, *second};
    *d_ = std::move(copy);
    return 0;
}

int HdaFunctionParamValueRange::GetValueRange(VARIANT* first, VARIANT* second) const
{
    if (first == nullptr || second == nullptr) return 5;
    *first = d_->first;
    *second = d_->second;
    return 0;
}

// ---- SQL

struct HdaFunctionParamSql::Impl {
    // Also decides the type code: after SetText with dynamic 1, GetType gives TYPE_DYNAMIC_SQL and
    // a search for TYPE_SQL passes this parameter over. Any value other than 0 counts as dynamic.
    int dynamic = 0;
    std::string text;
};
VEMRA_HDA_PARAM_DEFINE(HdaFunctionParamSql)
int HdaFunctionParamSql::GetType() const { return d_->dynamic != 0 ? TYPE_DYNAMIC_SQL : TYPE_SQL; }

// Null is refused with 5 and changes neither field, while an empty text is accepted.
int HdaFunctionParamSql::SetText(const char* text, int dynamic)
{
    if (text == nullptr) return 5;
    d_->text = text;
    d_->dynamic = dynamic;
    return 0;
}

int HdaFunctionParamSql::GetText(char** text) const { return detail::CopyString(d_->text, text); }

int HdaFunctionParamSql::DestroyString(char* text) const
{
    // Null gives 5 here, whereas DestroyString of the SQL query parameter and of BatchPeriodDef
    // accepts it with 0.
    if (text == nullptr) return 5;
    delete[] text;
    return 0;
}

// ---- Limit

struct HdaFunctionParamLimit::Impl {
    LimitParam limit;
};
VEMRA_HDA_PARAM_DEFINE(HdaFunctionParamLimit)
int HdaFunctionParamLimit::GetType() const { return TYPE_LIMIT; }

// The whole record is copied without checking its contents; null gives 5 and keeps the old limit.
int HdaFunctionParamLimit::SetLimit(const LimitParam* limit)
{
    if (limit == nullptr) return 5;
    d_->limit = *limit;
    return 0;
}

int HdaFunctionParamLimit::GetLimit(LimitParam* limit) const
{
    if (limit == nullptr) return 5;
    *limit = d_->limit;
    return 0;
}

// ---- Batch id list

struct HdaFunctionParamBatchIdList::Impl {
    // Both ends start at the initial time, so a range that was never set can be told from a real
    // one.
    SYSTEMTIME start = InitialTime();
    SYSTEMTIME end = InitialTime();
};
VEMRA_HDA_PARAM_DEFINE(HdaFunctionParamBatchIdList)
int HdaFunctionParamBatchIdList::GetType() const { return TYPE_BATCH_ID_LIST; }

int HdaFunctionParamBatchIdList::SetTimeRange(const SYSTEMTIME& start, const SYSTEMTIME& end)
{
    d_->start = start;
    d_->end = end;
    return 0;
}

// A null output is skipped and the result is always 0, unlike GetValueRange, which refuses a null.
int HdaFunctionParamBatchIdList::GetTimeRange(SYSTEMTIME* start, SYSTEMTIME* end) const
{
    if (start != nullptr) *start = d_->start;
    if (end != nullptr) *end = d_->end;
    return 0;
}

// ---- Batch info

struct HdaFunctionParamBatchInfo::Impl {
    // Held by value: setting and getting copy the whole definition with both ids, so later changes
    // to the caller's object have no effect here.
    Core::Hda::BatchPeriodDef def;
};
VEMRA_HDA_PARAM_DEFINE(HdaFunctionParamBatchInfo)
int HdaFunctionParamBatchInfo::GetType() const { return TYPE_BATCH_INFO; }
void HdaFunctionParamBatchInfo::SetBatchPeriodDef(const Core::Hda::BatchPeriodDef& def) { d_->def = def; }

void HdaFunctionParamBatchInfo::GetBatchPeriodDef(Core::Hda::BatchPeriodDef* def) const
{
    if (def != nullptr) *def = d_->def;
}

// ---- SQL query

struct HdaFunctionParamSqlQuery::Impl {
    std::string first;
    std::string second;
};
VEMRA_HDA_PARAM_DEFINE(HdaFunctionParamSqlQuery)
int HdaFunctionParamSqlQuery::GetType() const { return TYPE_SQL_QUERY; }

// Null for either text stores the empty text; the other one is still replaced.
void HdaFunctionParamSqlQuery::SetParams(const char* first, const char* second)
{
    d_->first = detail::TextOrEmpty(first);
    d_->second = detail::TextOrEmpty(second);
}

// Hands out both texts or neither, so after a failure the caller has nothing to release.
int HdaFunctionParamSqlQuery::GetParams(char** first, char** second) const
{
    if (first == nullptr || second == nullptr) return 5;
    const int a = detail::CopyString(d_->first, first);
    const int b = detail::CopyString(d_->second, second);
    // CopyString nulls its output before allocating, so both pointers can be deleted whichever
    // copy failed. With a = 0 and b = 3, the first text is freed, the second delete sees null, and
    // the caller gets 3 with two nulls.
    if (a != 0 || b != 0) {
        delete[] *first;
        delete[] *second;
        *first = nullptr;
        *second = nullptr;
        return 3;
    }
    return 0;
}

int HdaFunctionParamSqlQuery::DestroyString(char* text) const
{
    delete[] text;
    return 0;
}

// ---- Object

struct HdaFunctionParamObject::Impl {
    // Not owned: it is never deleted here, and clones carry the same pointer. The object must
    // outlive each parameter through which it is used.
    void* object = nullptr;
};
VEMRA_HDA_PARAM_DEFINE(HdaFunctionParamObject)
int HdaFunctionParamObject::GetType() const { return TYPE_OBJECT; }
void* HdaFunctionParamObject::GetObjectPtr() const { return d_->object; }
void HdaFunctionParamObject::SetObjectPtr(void* object) { d_->object = object; }

#undef VEMRA_HDA_PARAM_DEFINE

// ---- HdaFunction

struct HdaFunction::Impl {
    int type = 0;
    // Passed through untouched; a copied function shares the pointer with its source.
    void* context = nullptr;
    detail::OwnedList<HdaFunctionParam, detail::ClonePolicy<HdaFunctionParam>> params;
};

HdaFunction::HdaFunction() : d_(std::make_unique<Impl>()) {}
HdaFunction::HdaFunction(const HdaFunction& other) : d_(std::make_unique<Impl>(*other.d_)) {}
HdaFunction::~HdaFunction() = default;

HdaFunction& HdaFunction::operator=(const HdaFunction& other)
{
    *d_ = *other.d_;
    return *this;
}

int HdaFunction::GetType() const { return d_->type; }
void HdaFunction::SetType(int type) { d_->type = type; }
void* HdaFunction::GetContext() const { return d_->context; }
void HdaFunction::SetContext(void* context) { d_->context = context; }

// The clone keeps its concrete class, so type codes and data survive although param is a base
// reference. 3 means that the clone could not be made.
int HdaFunction::AddParameter(const HdaFunctionParam& param)
{
    HdaFunctionParam* clone = param.Clone();
    return clone != nullptr ? d_->params.Append(clone) : 3;
}

int HdaFunction::GetParameterList(HdaFunctionParam*** params, int* count) const
{
    return d_->params.HandOut(params, count, true);
}

// Frees the array only; the parameters in it must not be treated as released.
int HdaFunction::DestroyParameterList(HdaFunctionParam** params, int /*count*/) const
{
    delete[] params;
    return 0;
}

int HdaFunctionHelper::GetParameterList(std::vector<HdaFunctionParam*>* params) const
{
    // Appends the pointers and then gives the array back, which leaves the parameters themselves
    // alive. The caller must not delete them.
    return detail::AppendList<HdaFunctionParam*>(
        params, [&](HdaFunctionParam*** a, int* n) { return f_->GetParameterList(a, n); },
        [&](HdaFunctionParam** a, int n) { f_->DestroyParameterList(a, n); });
}

// Returns the first match when several parameters share a type, or null for none. The pointer is
// the function's own parameter, so changes made through it change the function.
HdaFunctionParam* HdaFunctionHelper::FindParamByType(int type) const
{
    for (HdaFunctionParam* p : f_->d_->params.Items())
        if (p->GetType() == type) return p;
    return nullptr;
}

void HdaFunctionParamSqlQueryHelper::SetParams(const std::string& first, const std::string& second)
{
    // Passed as zero-terminated texts, so a string is cut at an embedded zero character: five
    // characters with a zero in third place are stored as two.
    p_->SetParams(first.c_str(), second.c_str());
}

void HdaFunctionParamSqlQueryHelper::GetParams(std::string* first, std::string* second) const
{
    // Both start as null so that the two releases at the end are harmless when GetParams fails.
    // Each requested output is then set to the empty text, and either output may be null.
    char* a = nullptr;
    char* b = nullptr;
    const bool ok = p_->GetParams(&a, &b) == 0;
    if (first != nullptr) *first = ok ? a : "";
    if (second != nullptr) *second = ok ? b : "";
    p_->DestroyString(a);
    p_->DestroyString(b);
}

}  // namespace Vemra
