// Historical-data-access commands, the time-period parameter and the command wrapper.
#include "Keelson/HdaCommand.h"

#include "CStyle.h"
#include "Keelson/TimeUtils.h"

namespace Vemra {

HdaCommandParam::~HdaCommandParam() = default;

void HdaCommandParam::DestroyClone(HdaCommandParam* param) { delete param; }

// ---- Time period

struct HdaCommandParamTimePeriod::Impl {
    Impl()
    {
        TimeUtils::InitSystemTime(&start);
        TimeUtils::InitSystemTime(&end);
        TimeUtils::InitSystemTime(&third);
    }
    SYSTEMTIME start;
    SYSTEMTIME end;
    SYSTEMTIME third;
    std::string batchDefName;
};

HdaCommandParamTimePeriod::HdaCommandParamTimePeriod() : d_(std::make_unique<Impl>()) {}
HdaCommandParamTimePeriod::HdaCommandParamTimePeriod(const HdaCommandParamTimePeriod& other)
    : HdaCommandParam(other), d_(std::make_unique<Impl>(*other.d_))
{
}
HdaCommandParamTimePeriod::~HdaCommandParamTimePeriod() = default;

HdaCommandParamTimePeriod& HdaCommandParamTimePeriod::operator=(const HdaCommandParamTimePeriod& other)
{
    if (this != &other) *d_ = *other.d_;
    return *this;
}

int HdaCommandParamTimePeriod::GetType() const { return TYPE_TIME_PERIOD; }

HdaCommandParam* HdaCommandParamTimePeriod::Clone() const
{
    try {
        return new HdaCommandParamTimePeriod(*this);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

int HdaCommandParamTimePeriod::SetTimePeriod(const SYSTEMTIME& start, const SYSTEMTIME& end, const SYSTEMTIME& third)
{
    d_->start = start;
    d_->end = end;
    d_->third = third;
    return 0;
}

int HdaCommandParamTimePeriod::GetTimePeriod(SYSTEMTIME* start, SYSTEMTIME* end, SYSTEMTIME* third) const
{
    if (start == nullptr || end == nullptr || third == nullptr) return 5;
    *start = d_->start;
    *end = d_->end;
    *third = d_->third;
    return 0;
}

void HdaCommandParamTimePeriod::SetBatchDefName(const char* name) { d_->batchDefName = detail::TextOrEmpty(name); }
int HdaCommandParamTimePeriod::GetBatchDefName(char** name) const { return detail::CopyString(d_->batchDefName, name); }

int HdaCommandParamTimePeriod::DestroyString(char* text) const
{
    delete[] text;
    return 0;
}

// ---- HdaCommand

// Owns its parameters and functions; copies are made before anything old is freed, so a
// command may be assigned to itself.
struct HdaCommand::Impl {
    Impl() = default;
    Impl(const Impl& other) : context(other.context)
    {
        Impl copy;
        copy.CopyFrom(other);
        params.swap(copy.params);
        functions.swap(copy.functions);
    }
    Impl& operator=(const Impl& other)
    {
        if (this != &other) {
            Impl copy;
            copy.CopyFrom(other);
            params.swap(copy.params);
            functions.swap(copy.functions);
            context = other.context;
        }  // `copy` now frees what this command held
        return *this;
    }
    ~Impl()
    {
        for (HdaCommandParam* p : params) HdaCommandParam::DestroyClone(p);
        for (HdaFunction* f : functions) delete f;
    }

    void CopyFrom(const Impl& other)
    {
        for (const HdaCommandParam* p : other.params)
            if (HdaCommandParam* clone = p->Clone()) params.push_back(clone);
        for (const HdaFunction* f : other.functions) functions.push_back(new HdaFunction(*f));
    }

    std::vector<HdaCommandParam*> params;
    std::vector<HdaFunction*> functions;
    void* context = nullptr;
};

HdaCommand::HdaCommand() : d_(std::make_unique<Impl>()) {}
HdaCommand::HdaCommand(const HdaCommand& other) : d_(std::make_unique<Impl>(*other.d_)) {}
HdaCommand::~HdaCommand() = default;

HdaCommand& HdaCommand::operator=(const HdaCommand& other)
{
    *d_ = *other.d_;
    return *this;
}

void HdaCommand::SetContext(void* context) { d_->context = context; }
void* HdaCommand::GetContext() const { return d_->context; }

int HdaCommand::AddParam(const HdaCommandParam& param)
{
    HdaCommandParam* clone = param.Clone();
    if (clone == nullptr) return 3;
    try {
        d_->params.push_back(clone);
    } catch (const std::bad_alloc&) {
        HdaCommandParam::DestroyClone(clone);
        return 3;
    }
    return 0;
}

int HdaCommand::GetParamList(HdaCommandParam*** params, int* count) const
{
    if (params == nullptr || count == nullptr) return 5;
    *params = nullptr;
    *count = 0;
    if (d_->params.empty()) return 0;
    auto** array = new (std::nothrow) HdaCommandParam*[d_->params.size()];
    if (array == nullptr) return 3;
    std::copy(d_->params.begin(), d_->params.end(), array);
    *params = array;
    *count = static_cast<int>(d_->params.size());
    return 0;
}

int HdaCommand::DestroyParamList(HdaCommandParam** params, int /*count*/) const
{
    delete[] params;
    return 0;
}

int HdaCommand::AddFunction(const HdaFunction& function)
{
    try {
        auto copy = std::make_unique<HdaFunction>(function);
        d_->functions.push_back(copy.get());
        copy.release();
    } catch (const std::bad_alloc&) {
        return 3;
    }
    return 0;
}

int HdaCommand::GetFunctionList(HdaFunction*** functions, int* count) const
{
    if (functions == nullptr || count == nullptr) return 5;
    *count = 0;
    auto** array = new (std::nothrow) HdaFunction*[d_->functions.size()];
    if (array == nullptr) return 3;
    std::copy(d_->functions.begin(), d_->functions.end(), array);
    *functions = array;
    *count = static_cast<int>(d_->functions.size());
    return 0;
}

int HdaCommand::DestroyFunctionList(HdaFunction** functions, int /*count*/) const
{
    delete[] functions;
    return 0;
}

// ---- HdaCommandHelper

int HdaCommandHelper::GetParamList(std::vector<HdaCommandParam*>* params) const
{
    HdaCommandParam** array = nullptr;
    int count = 0;
    const int rc = c_->GetParamList(&array, &count);
    if (rc == 0 && params != nullptr) params->insert(params->end(), array, array + count);
    c_->DestroyParamList(array, count);
    return rc;
}

int HdaCommandHelper::GetFunctionList(std::vector<HdaFunction*>* functions) const
{
    HdaFunction** array = nullptr;
    int count = 0;
    const int rc = c_->GetFunctionList(&array, &count);
    if (rc == 0 && functions != nullptr) functions->insert(functions->end(), array, array + count);
    c_->DestroyFunctionList(array, count);
    return rc;
}

const HdaCommandParamTimePeriod* HdaCommandHelper::FirstTimePeriod() const
{
    for (const HdaCommandParam* p : c_->d_->params)
        if (p->GetType() == HdaCommandParam::TYPE_TIME_PERIOD)
            if (const auto* period = dynamic_cast<const HdaCommandParamTimePeriod*>(p)) return period;
    return nullptr;
}

int HdaCommandHelper::GetTimePeriod(SYSTEMTIME* start, SYSTEMTIME* end, SYSTEMTIME* third) const
{
    const HdaCommandParamTimePeriod* period = FirstTimePeriod();
    if (period == nullptr) return 6;
    return period->GetTimePeriod(start, end, third);
}

int HdaCommandHelper::GetTimePeriodBatchDef(std::string* name) const
{
    const HdaCommandParamTimePeriod* period = FirstTimePeriod();
    if (period == nullptr) return 6;
    if (name == nullptr) return 5;
    char* text = nullptr;
    *name = period->GetBatchDefName(&text) == 0 ? std::string(text) : std::string();
    period->DestroyString(text);
    return 0;
}

}  // namespace Vemra
