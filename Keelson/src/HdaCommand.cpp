// Historical-data-access commands, the time-period parameter and the command wrapper.
#include "Keelson/HdaCommand.h"

#include "CStyle.h"
#include "Keelson/TimeUtils.h"
#include "OwnedList.h"

namespace Vemra {

// Holds a command as a list of parameters, a list of functions and a caller's context pointer.
// AddParam and AddFunction store copies, so the caller's objects stay the caller's own. The list
// getters hand out arrays of pointers, and the matching Destroy calls free the array but not the
// objects in it. The helper turns these arrays into vectors and looks up the first time period
// among the parameters, from which it reads the times and the batch definition name.
HdaCommandParam::~HdaCommandParam() = default;

void HdaCommandParam::DestroyClone(HdaCommandParam* param) { delete param; }

// ---- Time period

struct HdaCommandParamTimePeriod::Impl {
    // A SYSTEMTIME has no initial value of its own, so all three are set here to the initial time
    // that marks an unset timestamp.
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

// Makes a copy of the concrete class, which is what lets HdaCommand::AddParam store a parameter it
// knows only by its base. Null means out of memory.
HdaCommandParam* HdaCommandParamTimePeriod::Clone() const
{
    try {
        return new HdaCommandParamTimePeriod(*this);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// The times are stored as given: neither their fields nor the order of start and end is checked.
int HdaCommandParamTimePeriod::SetTimePeriod(const SYSTEMTIME& start, const SYSTEMTIME& end, const SYSTEMTIME& third)
{
    d_->start = start;
    d_->end = end;
    d_->third = third;
    return 0;
}

// All three outputs are required. One null gives 5 and nothing is written, not even to the others.
int HdaCommandParamTimePeriod::GetTimePeriod(SYSTEMTIME* start, SYSTEMTIME* end, SYSTEMTIME* third) const
{
    if (start == nullptr || end == nullptr || third == nullptr) return 5;
    *start = d_->start;
    *end = d_->end;
    *third = d_->third;
    return 0;
}

void HdaCommandParamTimePeriod::SetBatchDefName(const char* name) { d_->batchDefName = detail::TextOrEmpty(name); }
// The new text goes back to DestroyString; an unset name comes out as an empty text, not as null.
int HdaCommandParamTimePeriod::GetBatchDefName(char** name) const { return detail::CopyString(d_->batchDefName, name); }

int HdaCommandParamTimePeriod::DestroyString(char* text) const
{
    delete[] text;
    return 0;
}

// ---- HdaCommand

struct HdaCommand::Impl {
    detail::OwnedList<HdaCommandParam, detail::ClonePolicy<HdaCommandParam>> params;
    detail::OwnedList<HdaFunction> functions;
    // Kept as a bare pointer and never freed here. A copied command points at the same object as
    // its source.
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

// Stores a clone, so later changes to the caller's parameter do not reach the command. 3 means
// that the clone could not be made.
int HdaCommand::AddParam(const HdaCommandParam& param)
{
    HdaCommandParam* clone = param.Clone();
    return clone != nullptr ? d_->params.Append(clone) : 3;
}

int HdaCommand::GetParamList(HdaCommandParam*** params, int* count) const
{
    return d_->params.HandOut(params, count, true);
}

// Frees the array of pointers alone. Deleting the elements as well would break
// HdaCommandHelper::GetParamList, whose vector still holds those pointers after this call.
int HdaCommand::DestroyParamList(HdaCommandParam** params, int /*count*/) const
{
    delete[] params;
    return 0;
}

int HdaCommand::AddFunction(const HdaFunction& function)
{
    HdaFunction* copy = nullptr;
    // Copying a function also copies its parameter list, so memory can run out deep inside the
    // constructor; that is turned into 3 here.
    try {
        copy = new HdaFunction(function);
    } catch (const std::bad_alloc&) {
        return 3;
    }
    return d_->functions.Append(copy);
}

int HdaCommand::GetFunctionList(HdaFunction*** functions, int* count) const
{
    return d_->functions.HandOut(functions, count, false);
}

int HdaCommand::DestroyFunctionList(HdaFunction** functions, int /*count*/) const
{
    delete[] functions;
    return 0;
}

// ---- HdaCommandHelper

int HdaCommandHelper::GetParamList(std::vector<HdaCommandParam*>* params) const
{
    // The pointers are appended before the array is released and are not deleted by it. The caller
    // must not delete them either. A null vector still fetches and releases the array and returns
    // the getter's code.
    return detail::AppendList<HdaCommandParam*>(
        params, [&](HdaCommandParam*** a, int* n) { return c_->GetParamList(a, n); },
        [&](HdaCommandParam** a, int n) { c_->DestroyParamList(a, n); });
}

int HdaCommandHelper::GetFunctionList(std::vector<HdaFunction*>* functions) const
{
    return detail::AppendList<HdaFunction*>(
        functions, [&](HdaFunction*** a, int* n) { return c_->GetFunctionList(a, n); },
        [&](HdaFunction** a, int n) { c_->DestroyFunctionList(a, n); });
}

// Reads the command's list directly, so no array has to be allocated. Both the type code and the
// class must match; a parameter that reports the code but is of another class is passed over. The
// result belongs to the command.
const HdaCommandParamTimePeriod* HdaCommandHelper::FirstTimePeriod() const
{
    for (const HdaCommandParam* p : c_->d_->params.Items())
        if (p->GetType() == HdaCommandParam::TYPE_TIME_PERIOD)
            if (const auto* period = dynamic_cast<const HdaCommandParamTimePeriod*>(p)) return period;
    return nullptr;
}

// 6 means that the command has no time period, and this is tested first: with null outputs and no
// period the answer is 6, not 5.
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
    // Stays null when the copy fails. The name is then empty and the result still 0, so an empty
    // name can also mean that memory ran out.
    char* text = nullptr;
    *name = period->GetBatchDefName(&text) == 0 ? std::string(text) : std::string();
    period->DestroyString(text);
    return 0;
}

}  // namespace Vemra
