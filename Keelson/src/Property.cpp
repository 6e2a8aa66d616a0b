// Properties, their descriptions, typed wrappers and the ready-made property set.
#include "Keelson/Property.h"

#include "CStyle.h"
#include "NoCase.h"

namespace Vemra {
namespace {

// Turns the result of a getter that hands out a char array into a std::string. The array is copied
// before it is freed, and freed whatever `rc` says, so callers need no clean-up. A failure code or
// a null pointer gives an empty string, so a failed call and an empty text look the same.
std::string TakeString(int rc, char* text)
{
    std::string out = rc == 0 && text != nullptr ? std::string(text) : std::string();
    delete[] text;
    return out;
}

}  // namespace

// ---- Property

struct Property::Impl {
    unsigned long id = 0;
    std::string name;
    unsigned long valueType = PROP_VALUE_TYPE_EMPTY;
    // Only a stored flag here: the setters of Property don't look at it. It takes effect in
    // PropertySetAdapter::SetProperty, which refuses to overwrite a read-only entry.
    bool readOnly = false;
    std::string text;
    VARIANT var;

    // Drops the value but keeps id, name and the read-only flag. Both setters call it before
    // storing, so at most one of `text` and `var` holds data and `valueType` says which.
    void ClearValue()
    {
        text.clear();
        var.Clear();
        valueType = PROP_VALUE_TYPE_EMPTY;
    }
};

Property::Property() : d_(std::make_unique<Impl>()) {}
// Copies the whole Impl, so the two objects share no state and a later change to one doesn't show
// in the other.
Property::Property(const Property& other) : d_(std::make_unique<Impl>(*other.d_)) {}
Property::~Property() = default;

Property& Property::operator=(const Property& other)
{
    if (this != &other) *d_ = *other.d_;
    return *this;
}

unsigned long Property::GetId() const { return d_->id; }
void Property::SetId(unsigned long id) { d_->id = id; }
int Property::GetName(char** name) const { return detail::CopyString(d_->name, name); }
void Property::SetName(const char* name) { d_->name = detail::TextOrEmpty(name); }

// `varType` is written only for a variant value. For an empty or string property it keeps what the
// caller put there, so initialise it before the call.
unsigned long Property::GetValueType(unsigned short* varType) const
{
    if (d_->valueType == PROP_VALUE_TYPE_VAR && varType != nullptr) *varType = d_->var.vt();
    return d_->valueType;
}

// Returns 5 for a null output and 4 when the value isn't a string, leaving `*value` untouched in
// both cases. On success the caller owns the array and gives it back through DestroyString.
int Property::GetStrValue(char** value) const
{
    if (value == nullptr) return 5;
    if (d_->valueType != PROP_VALUE_TYPE_STR) return 4;
    return detail::CopyString(d_->text, value);
}

// Leaves `*value` as it was unless the property holds a variant; the typed getters of
// PropertyHelper rely on this and pass in a fresh VARIANT.
void Property::GetVarValue(VARIANT* value) const
{
    if (value != nullptr && d_->valueType == PROP_VALUE_TYPE_VAR) *value = d_->var;
}

void Property::SetStrValue(const char* value)
{
    d_->ClearValue();
    d_->text = detail::TextOrEmpty(value);
    d_->valueType = PROP_VALUE_TYPE_STR;
}

void Property::SetVarValue(const VARIANT* value)
{
    VARIANT copy = value != nullptr ? *value : VARIANT();  // `value` may be our own
    d_->ClearValue();
    d_->var = std::move(copy);
    d_->valueType = PROP_VALUE_TYPE_VAR;
}

// The flag is compared as a whole value, not tested as a bit, so a combination of flags reads as
// false here and is ignored by SetFlag.
bool Property::GetFlag(unsigned long flag) const { return flag == PROP_FLAG_ACCESS_READ_ONLY && d_->readOnly; }

void Property::SetFlag(unsigned long flag, bool on)
{
    if (flag == PROP_FLAG_ACCESS_READ_ONLY) d_->readOnly = on;
}

// Frees the arrays from GetName and GetStrValue with array delete. It uses no state of the object,
// so it works even after the property has changed.
int Property::DestroyString(char* text) const
{
    delete[] text;
    return 0;
}

// ---- PropertyInfo

struct PropertyInfo::Impl {
    unsigned long id = 0;
    std::string name;
    unsigned long valueType = Property::PROP_VALUE_TYPE_EMPTY;
    unsigned short varType = VT_EMPTY;
    bool readOnly = false;
};

PropertyInfo::PropertyInfo() : d_(std::make_unique<Impl>()) {}
PropertyInfo::PropertyInfo(const PropertyInfo& other) : d_(std::make_unique<Impl>(*other.d_)) {}
PropertyInfo::~PropertyInfo() = default;

PropertyInfo& PropertyInfo::operator=(const PropertyInfo& other)
{
    if (this != &other) *d_ = *other.d_;
    return *this;
}

unsigned long PropertyInfo::GetId() const { return d_->id; }
void PropertyInfo::SetId(unsigned long id) { d_->id = id; }
int PropertyInfo::GetName(char** name) const { return detail::CopyString(d_->name, name); }
void PropertyInfo::SetName(const char* name) { d_->name = detail::TextOrEmpty(name); }

unsigned long PropertyInfo::GetValueType(unsigned short* varType) const
{
    if (d_->valueType == Property::PROP_VALUE_TYPE_VAR && varType != nullptr) *varType = d_->varType;
    return d_->valueType;
}

// `varType` is taken only along with a variant type. Switching to another type leaves the old one
// stored, but GetValueType doesn't report it then.
void PropertyInfo::SetValueType(unsigned long valueType, unsigned short varType)
{
    d_->valueType = valueType;
    if (valueType == Property::PROP_VALUE_TYPE_VAR) d_->varType = varType;
}

bool PropertyInfo::GetFlag(unsigned long flag) const
{
    return flag == Property::PROP_FLAG_ACCESS_READ_ONLY && d_->readOnly;
}

void PropertyInfo::SetFlag(unsigned long flag, bool on)
{
    if (flag == Property::PROP_FLAG_ACCESS_READ_ONLY) d_->readOnly = on;
}

int PropertyInfo::DestroyString(char* text) const
{
    delete[] text;
    return 0;
}

// ---- PropertyHelper, PropertyInfoHelper

std::string PropertyHelper::GetName() const
{
    char* text = nullptr;
    const int rc = p_->GetName(&text);
    return TakeString(rc, text);
}

std::string PropertyHelper::GetStrValue() const
{
    char* text = nullptr;
    const int rc = p_->GetStrValue(&text);
    return TakeString(rc, text);
}

void PropertyHelper::SetDoubleValue(double value)
{
    const VARIANT v = VARIANT::R8(value);
    p_->SetVarValue(&v);
}

void PropertyHelper::SetIntValue(int value)
{
    const VARIANT v = VARIANT::I4(value);
    p_->SetVarValue(&v);
}

void PropertyHelper::SetBooleanValue(bool value)
{
    const VARIANT v = VARIANT::Bool(value);
    p_->SetVarValue(&v);
}

// Reads through a local variant, which stays default-constructed when the property holds no
// variant. If dblVal() yields nothing, the result is 0.0, so a missing number can't be told from a
// stored zero.
void PropertyHelper::GetDoubleValue(double* value) const
{
    if (value == nullptr) return;
    VARIANT v;
    p_->GetVarValue(&v);
    *value = v.dblVal().value_or(0.0);
}

void PropertyHelper::GetIntValue(int* value) const
{
    if (value == nullptr) return;
    VARIANT v;
    p_->GetVarValue(&v);
    *value = v.lVal().value_or(0);
}

// True only for exactly VARIANT_TRUE, which is -1; a variant boolean holding 1 reads as false.
void PropertyHelper::GetBooleanValue(bool* value) const
{
    if (value == nullptr) return;
    VARIANT v;
    p_->GetVarValue(&v);
    *value = v.boolVal().value_or(VARIANT_FALSE) == VARIANT_TRUE;
}

std::string PropertyInfoHelper::GetName() const
{
    char* text = nullptr;
    const int rc = p_->GetName(&text);
    return TakeString(rc, text);
}

// ---- PropertySetManager and its interface object

namespace {

using PropertyMap = std::map<unsigned long, Property>;

std::string NameOf(const Property& p)
{
    char* text = nullptr;
    const int rc = p.GetName(&text);
    return TakeString(rc, text);
}

// Serves the IPropertySet interface straight from the manager's map, without a copy of its own.
// What it hands out are copies, so callers change an entry only through SetProperty.
class PropertySetAdapter final : public IPropertySet {
public:
    explicit PropertySetAdapter(PropertyMap& map) : map_(map) {}

    void GetPropertyInfoList(PropertyInfo** list, int* count) override
    {
        if (list == nullptr || count == nullptr) return;
        *list = nullptr;
        if (map_.empty()) {
            *count = 0;
            return;
        }
        // The list is built in a vector first and copied to a raw array at the end, so `*list` is
        // still null if memory runs out on the way.
        std::vector<PropertyInfo> infos;
        try {
            for (const auto& [id, p] : map_) {
                PropertyInfo info;
                info.SetId(id);
                info.SetName(NameOf(p).c_str());
                // Preset because GetValueType writes it only for variant values.
                unsigned short varType = VT_EMPTY;
                const unsigned long valueType = p.GetValueType(&varType);
                info.SetValueType(valueType, varType);
                info.SetFlag(Property::PROP_FLAG_ACCESS_READ_ONLY, p.GetFlag(Property::PROP_FLAG_ACCESS_READ_ONLY));
                infos.push_back(info);
            }
        } catch (const std::bad_alloc&) {
            return;
        }
        if (PropertyInfo* array = detail::CopyArray<PropertyInfo>(infos)) {
            *list = array;
            *count = static_cast<int>(infos.size());
        }
    }

    void DestroyPropertyInfoList(PropertyInfo* list, int /*count*/) override { delete[] list; }

    void GetPropertyList(Property** list, int* count) override
    {
        if (list == nullptr || count == nullptr) return;
        *list = nullptr;
        if (map_.empty()) {
            *count = 0;
            return;
        }
        std::vector<Property> props;
        for (const auto& entry : map_) props.push_back(entry.second);
        if (Property* array = detail::CopyArray<Property>(props)) {
            *list = array;
            *count = static_cast<int>(props.size());
        }
    }

    void DestroyPropertyList(Property* list, int /*count*/) override { delete[] list; }

    int GetPropertyByName(const char* name, Property* property) override
    {
        if (name == nullptr || property == nullptr) return 5;
        // The loop doesn't stop at a match, so among equal names the highest id wins: with "Speed"
        // under 3 and "SPEED" under 7, asking for "speed" gives property 7. With no match
        // `*property` is unchanged and the result is still 0.
        for (const auto& entry : map_)
            if (detail::EqualNoCase(NameOf(entry.second), name)) *property = entry.second;
        return 0;
    }

    int GetPropertyById(unsigned long id, Property* property) override
    {
        if (property == nullptr) return 5;
        const auto it = map_.find(id);
        if (it == map_.end()) return 6;
        *property = it->second;
        return 0;
    }

    // Updates existing entries only: an unknown id is ignored with 0, and a read-only entry is
    // kept with 1.
    int SetProperty(const Property& property) override
    {
        const auto it = map_.find(property.GetId());
        if (it == map_.end()) return 0;
        if (it->second.GetFlag(Property::PROP_FLAG_ACCESS_READ_ONLY)) return 1;
        // Replaces the entire entry, name and flag included, so an incoming property marked
        // read-only locks the entry against the next call. The ids are equal, so the map key still
        // matches.
        it->second = property;
        return 0;
    }

private:
    PropertyMap& map_;
};

}  // namespace

struct PropertySetManager::Impl {
    PropertyMap map;
    // Holds a reference to `map` above, so a memberwise copy of Impl would leave the new adapter
    // working on the old map.
    PropertySetAdapter adapter{map};
};

PropertySetManager::PropertySetManager() : d_(std::make_unique<Impl>()) {}
PropertySetManager::~PropertySetManager() = default;

PropertySetManager& PropertySetManager::operator=(const PropertySetManager& other)
{
    // Only the contents are assigned. The adapter and its map stay in place, so pointers from
    // GetInterface remain valid and show the new properties.
    if (this != &other) d_->map = other.d_->map;
    return *this;
}

// The manager keeps ownership: the pointer lives as long as the manager and must not be deleted.
// Other ids give null.
IPropertySet* PropertySetManager::GetInterface(int interfaceId)
{
    return interfaceId == PROPERTY_SET_INTERFACE_ID ? &d_->adapter : nullptr;
}

// Overwrites an entry with the same id even if it is read-only; that flag binds only SetProperty
// of the interface.
int PropertySetManager::AddProperty(const Property& property)
{
    d_->map.insert_or_assign(property.GetId(), property);
    return 0;
}

int PropertySetManager::RemoveProperty(unsigned long id)
{
    d_->map.erase(id);
    return 0;
}

// Removes every property whose name matches without regard to case, unlike the look-up by name,
// which yields a single one.
int PropertySetManager::RemoveProperty(const std::string& name)
{
    std::erase_if(d_->map, [&](const auto& entry) { return detail::EqualNoCase(NameOf(entry.second), name); });
    return 0;
}

// ---- PropertySetHelper

void PropertySetHelper::GetPropertyInfoList(std::vector<PropertyInfo>* list) const
{
    // The interface call returns void, so the lambda supplies 0 as its status. The array goes back
    // to the same set for release.
    detail::AppendList<PropertyInfo>(
        list,
        [&](PropertyInfo** a, int* n) {
            set_->GetPropertyInfoList(a, n);
            return 0;
        },
        [&](PropertyInfo* a, int n) { set_->DestroyPropertyInfoList(a, n); });
}

void PropertySetHelper::GetPropertyList(std::vector<Property>* list) const
{
    detail::AppendList<Property>(
        list,
        [&](Property** a, int* n) {
            set_->GetPropertyList(a, n);
            return 0;
        },
        [&](Property* a, int n) { set_->DestroyPropertyList(a, n); });
}

// The result code is dropped: for an unknown id `*property` keeps its earlier contents, so preset
// it to recognise that case.
void PropertySetHelper::GetProperty(unsigned long id, Property* property) const { set_->GetPropertyById(id, property); }

void PropertySetHelper::GetProperty(const std::string& name, Property* property) const
{
    set_->GetPropertyByName(name.c_str(), property);
}

void PropertySetHelper::SetProperty(const Property& property) { set_->SetProperty(property); }

}  // namespace Vemra
