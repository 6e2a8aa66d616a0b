// Alarms, static and dynamic alarm filters, filter components and their wrappers.
#include "Keelson/Alarm.h"

#include "CStyle.h"

namespace Vemra {

// ---- Alarm

struct Alarm::Impl {
    // The list is held by value, so copying an Impl copies the whole list and two alarms never
    // share one.
    std::vector<Property> properties;
};

Alarm::Alarm() : d_(std::make_unique<Impl>()) {}
Alarm::Alarm(const Alarm& other) : d_(std::make_unique<Impl>(*other.d_)) {}
Alarm::~Alarm() = default;

Alarm& Alarm::operator=(const Alarm& other)
{
    if (this != &other) *d_ = *other.d_;
    return *this;
}

// Hands out an independent array that must go back to DestroyPropertyList. With 5 the outputs are
// untouched; with 3 they are null and 0. An alarm without properties gives 0 with a count of 0 and
// still a non-null array, which has to be released too.
int Alarm::GetPropertyList(Property** list, int* count) const
{
    if (list == nullptr || count == nullptr) return 5;
    *list = nullptr;
    *count = 0;
    Property* array = detail::CopyArray<Property>(d_->properties);
    if (array == nullptr) return 3;
    *list = array;
    *count = static_cast<int>(d_->properties.size());
    return 0;
}

int Alarm::DestroyPropertyList(Property* list, int /*count*/) const
{
    delete[] list;
    return 0;
}

// A null list or a count below 1 empties the stored list and returns 0. This is the way to clear
// an alarm, because AlarmHelper::SetPropertyList ignores an empty vector.
int Alarm::SetPropertyList(const Property* list, int count)
{
    d_->properties = detail::CopyElements(list, count);  // copied before the old list goes
    return 0;
}

// ---- AlarmFilter

struct AlarmFilter::Impl {
    int type = FT_EXTERNAL;
};

AlarmFilter::AlarmFilter() : d_(std::make_unique<Impl>()) {}
AlarmFilter::AlarmFilter(const AlarmFilter& other) : d_(std::make_unique<Impl>(*other.d_)) {}
AlarmFilter::~AlarmFilter() = default;

AlarmFilter& AlarmFilter::operator=(const AlarmFilter& other)
{
    if (this != &other) *d_ = *other.d_;
    return *this;
}

// Deletes through the base pointer, so it takes only filters made with new, as Clone makes them;
// null does nothing.
void AlarmFilter::DestroyClone(AlarmFilter* filter) { delete filter; }

int AlarmFilter::GetType() const { return d_->type; }
void AlarmFilter::SetType(int type) { d_->type = type; }

// ---- AlarmFilterStatic

struct AlarmFilterStatic::Impl {
    std::string name;
};

// The type code lives in the base class's private part, so it is set through SetType rather than
// in this class's Impl.
AlarmFilterStatic::AlarmFilterStatic() : d_(std::make_unique<Impl>()) { SetType(FT_EXTERNAL); }
AlarmFilterStatic::AlarmFilterStatic(const AlarmFilterStatic& other)
    : AlarmFilter(other), d_(std::make_unique<Impl>(*other.d_))
{
}
AlarmFilterStatic::~AlarmFilterStatic() = default;

AlarmFilterStatic& AlarmFilterStatic::operator=(const AlarmFilterStatic& other)
{
    if (this != &other) {
        // The base holds the type code in its own Impl. Without this call an assignment would copy
        // the name and leave the old type.
        AlarmFilter::operator=(other);
        *d_ = *other.d_;
    }
    return *this;
}

// Copies the full derived object, so code that holds only an AlarmFilter pointer can duplicate it
// without losing the name. Null means out of memory; a result goes back to DestroyClone.
AlarmFilter* AlarmFilterStatic::Clone() const
{
    try {
        return new AlarmFilterStatic(*this);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

int AlarmFilterStatic::GetName(char** name) const { return detail::CopyString(d_->name, name); }
// A null name is stored as the empty text.
void AlarmFilterStatic::SetName(const char* name) { d_->name = detail::TextOrEmpty(name); }

int AlarmFilterStatic::DestroyString(char* text) const
{
    delete[] text;
    return 0;
}

// ---- AlarmFilterComponent

struct AlarmFilterComponent::Impl {
    Property first;
    Property second;
};

AlarmFilterComponent::AlarmFilterComponent() : d_(std::make_unique<Impl>()) {}
AlarmFilterComponent::AlarmFilterComponent(const AlarmFilterComponent& other) : d_(std::make_unique<Impl>(*other.d_)) {}
AlarmFilterComponent::~AlarmFilterComponent() = default;

AlarmFilterComponent& AlarmFilterComponent::operator=(const AlarmFilterComponent& other)
{
    if (this != &other) *d_ = *other.d_;
    return *this;
}

// Either output may be null and is then skipped, so a caller can ask for one end alone.
void AlarmFilterComponent::GetRange(Property* first, Property* second) const
{
    if (first != nullptr) *first = d_->first;
    if (second != nullptr) *second = d_->second;
}

// Both ends are required: a single null gives 5 and keeps the old range. The order of the two is
// not checked.
int AlarmFilterComponent::SetRange(const Property* first, const Property* second)
{
    if (first == nullptr || second == nullptr) return 5;
    // Both properties are copied before the held pair is touched, so an exception while copying
    // leaves the old range whole.
    Impl copy{*first, *second};
    *d_ = std::move(copy);
    return 0;
}

// ---- AlarmFilterDynamic

struct AlarmFilterDynamic::Impl {
    std::vector<AlarmFilterComponent> components;
    // A new filter combines with FILTER_OP_OR until SetFilterOperation stores another code, which
    // is taken unchecked.
    int operation = FILTER_OP_OR;
};

// The base starts as FT_EXTERNAL, so this call is what makes the filter report itself as dynamic.
AlarmFilterDynamic::AlarmFilterDynamic() : d_(std::make_unique<Impl>()) { SetType(FT_DYNAMIC); }
AlarmFilterDynamic::AlarmFilterDynamic(const AlarmFilterDynamic& other)
    : AlarmFilter(other), d_(std::make_unique<Impl>(*other.d_))
{
}
AlarmFilterDynamic::~AlarmFilterDynamic() = default;

AlarmFilterDynamic& AlarmFilterDynamic::operator=(const AlarmFilterDynamic& other)
{
    if (this != &other) {
        AlarmFilter::operator=(other);
        *d_ = *other.d_;
    }
    return *this;
}

AlarmFilter* AlarmFilterDynamic::Clone() const
{
    try {
        return new AlarmFilterDynamic(*this);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Unlike Alarm::GetPropertyList, an empty list gives 0 with a null array. Callers must therefore
// look at the count or the pointer before reading, not just at the result.
int AlarmFilterDynamic::GetFilterComponentList(AlarmFilterComponent** list, int* count) const
{
    if (list == nullptr || count == nullptr) return 5;
    *list = nullptr;
    *count = 0;
    if (d_->components.empty()) return 0;
    AlarmFilterComponent* array = detail::CopyArray<AlarmFilterComponent>(d_->components);
    if (array == nullptr) return 3;
    *list = array;
    *count = static_cast<int>(d_->components.size());
    return 0;
}

// An empty list is refused with 5 and the old components stay, so this call cannot clear a filter.
int AlarmFilterDynamic::SetFilterComponentList(const AlarmFilterComponent* list, int count)
{
    if (list == nullptr || count <= 0) return 5;
    d_->components = detail::CopyElements(list, count);
    return 0;
}

int AlarmFilterDynamic::DestroyFilterComponentList(AlarmFilterComponent* list, int /*count*/) const
{
    delete[] list;
    return 0;
}

int AlarmFilterDynamic::GetFilterOperation() const { return d_->operation; }
void AlarmFilterDynamic::SetFilterOperation(int operation) { d_->operation = operation; }

// ---- Wrappers

int AlarmHelper::GetPropertyList(std::vector<Property>* list) const
{
    // AppendList releases the array even when the getter fails, which works because
    // DestroyPropertyList accepts null. Properties are added after those already in the vector.
    return detail::AppendList<Property>(
        list, [&](Property** a, int* n) { return const_alarm_->GetPropertyList(a, n); },
        [&](Property* a, int n) { const_alarm_->DestroyPropertyList(a, n); });
}

int AlarmHelper::SetPropertyList(const std::vector<Property>& list)
{
    // An empty vector or a helper without a changeable alarm returns 0 and changes nothing, so 0
    // does not prove that a list was stored.
    if (alarm_ == nullptr || list.empty()) return 0;
    return alarm_->SetPropertyList(list.data(), static_cast<int>(list.size()));
}

std::string AlarmFilterStaticHelper::GetName() const
{
    char* text = nullptr;
    std::string out;
    // If the copy fails, text stays null and the result is empty; the release below then deletes
    // null, which is harmless.
    if (const_filter_->GetName(&text) == 0) out = text;
    const_filter_->DestroyString(text);
    return out;
}

void AlarmFilterStaticHelper::SetName(const std::string& name)
{
    if (filter_ != nullptr) filter_->SetName(name.c_str());
}

int AlarmFilterDynamicHelper::GetFilterComponentList(std::vector<AlarmFilterComponent>* list) const
{
    return detail::AppendList<AlarmFilterComponent>(
        list, [&](AlarmFilterComponent** a, int* n) { return const_filter_->GetFilterComponentList(a, n); },
        [&](AlarmFilterComponent* a, int n) { const_filter_->DestroyFilterComponentList(a, n); });
}

int AlarmFilterDynamicHelper::SetFilterComponentList(const std::vector<AlarmFilterComponent>& list)
{
    // Returning here for an empty vector keeps the 5 of AlarmFilterDynamic::SetFilterComponentList
    // from reaching the caller; the old components stay.
    if (filter_ == nullptr || list.empty()) return 0;
    return filter_->SetFilterComponentList(list.data(), static_cast<int>(list.size()));
}

}  // namespace Vemra
