// Item addresses: components, the plain text form and its parser, browse items, wrappers.
#include "Keelson/ItemAddress.h"

#include "CStyle.h"
#include "NoCase.h"

namespace Vemra {
// ---- AddressComponent

struct AddressComponent::Impl {
    std::string name;
    std::string value;
};

AddressComponent::AddressComponent() : d_(std::make_unique<Impl>()) {}
AddressComponent::AddressComponent(const AddressComponent& other) : d_(std::make_unique<Impl>(*other.d_)) {}
AddressComponent::~AddressComponent() = default;

AddressComponent& AddressComponent::operator=(const AddressComponent& other)
{
    if (this != &other) *d_ = *other.d_;
    return *this;
}

// The caller releases the text with DestroyString, which uses delete[].
int AddressComponent::GetName(char** name) const { return detail::CopyString(d_->name, name); }
int AddressComponent::GetValue(char** value) const { return detail::CopyString(d_->value, value); }
void AddressComponent::SetName(const char* name) { d_->name = detail::TextOrEmpty(name); }
void AddressComponent::SetValue(const char* value) { d_->value = detail::TextOrEmpty(value); }

int AddressComponent::DestroyString(char* text) const
{
    delete[] text;
    return 0;
}

// ---- ItemAddress

namespace {

// The component texts; kept beside the objects so that comparisons need no copies.
struct Component {
    std::string name;
    std::string value;
};

// Goes through the public getters and releases each text after copying it. A getter that fails
// leaves its field empty.
Component Read(const AddressComponent& c)
{
    Component out;
    char* text = nullptr;
    if (c.GetName(&text) == 0) out.name = text;
    c.DestroyString(text);
    // Without this reset, a failing GetValue could leave the freed name pointer in place, and it
    // would be deleted a second time below.
    text = nullptr;
    if (c.GetValue(&text) == 0) out.value = text;
    c.DestroyString(text);
    return out;
}

// The reverse of Read, used whenever a stored component is handed out as an object.
AddressComponent Make(const Component& c)
{
    AddressComponent out;
    out.SetName(c.name.c_str());
    out.SetValue(c.value.c_str());
    return out;
}

}  // namespace

struct ItemAddress::Impl {
    // Order matters: comparison, lookup by index and the plain text all follow it.
    std::vector<Component> components;
    // SetAddress can give this any value; parsing a plain text, adding a component or clearing
    // sets it back to 0.
    int attribute = 0;
};

ItemAddress::ItemAddress() : d_(std::make_unique<Impl>()) {}
ItemAddress::ItemAddress(const ItemAddress& other) : d_(std::make_unique<Impl>(*other.d_)) {}
ItemAddress::~ItemAddress() = default;

ItemAddress& ItemAddress::operator=(const ItemAddress& other)
{
    if (this != &other) *d_ = *other.d_;
    return *this;
}

int ItemAddress::GetAddress(AddressComponent** components, int* count, int* attribute) const
{
    if (components == nullptr || count == nullptr) return 5;
    *components = nullptr;
    *count = 0;
    // An empty address is a success with a null array and a count of 0, and attribute is not
    // written. Callers must therefore test the array as well as the return code.
    if (d_->components.empty()) return 0;
    std::vector<AddressComponent> copies;
    // Building the components may throw; running out of memory is turned into code 3, as this
    // interface reports errors by return value.
    try {
        for (const Component& c : d_->components) copies.push_back(Make(c));
    } catch (const std::bad_alloc&) {
        return 3;
    }
    AddressComponent* array = detail::CopyArray<AddressComponent>(copies);
    if (array == nullptr) return 3;
    *components = array;
    *count = static_cast<int>(copies.size());
    if (attribute != nullptr) *attribute = d_->attribute;
    return 0;
}

int ItemAddress::DestroyAddress(AddressComponent* components, int /*count*/) const
{
    delete[] components;
    return 0;
}

void ItemAddress::SetAddress(const AddressComponent* components, int count, int attribute)
{
    // Read everything before replacing, so an array made from this address stays valid input.
    std::vector<Component> parts;
    // Each component is reduced to its two texts, so the caller's array is not needed after the
    // call.
    for (const AddressComponent& c : detail::CopyElements(components, count)) parts.push_back(Read(c));
    d_->components = std::move(parts);
    d_->attribute = attribute;
}

void ItemAddress::SetPlainAddress(const char* text)
{
    std::vector<Component> parts;
    std::string current;
    // Closes the current segment. Empty ones are dropped, so "/a/b/" gives just "a" and "b".
    // Parsed components have no name.
    auto end = [&] {
        if (!current.empty()) parts.push_back(Component{std::string(), current});
        current.clear();
    };
    const std::string plain = detail::TextOrEmpty(text);
    for (std::size_t i = 0; i < plain.size(); ++i) {
        if (plain[i] != SEPARATOR) {
            current += plain[i];
        } else if (i + 1 < plain.size() && plain[i + 1] == SEPARATOR) {
            current += SEPARATOR;  // "//" is a "/" inside a value
            // Steps over the second half of the pair, which would otherwise be read as a separator
            // and end the value.
            ++i;
        } else {
            end();
        }
    }
    // The last segment has no separator behind it, so it is closed here; in "a/b" this is what
    // stores "b".
    end();
    d_->components = std::move(parts);
    d_->attribute = 0;
}

int ItemAddress::GetPlainAddress(char** text) const
{
    std::string plain;
    for (const Component& c : d_->components) {
        // Separators go between components, and those inside a value are doubled: the values "a"
        // and "b/c" give "a/b//c". Names and the attribute do not appear in the text.
        if (!plain.empty()) plain += SEPARATOR;
        for (char ch : c.value) {
            plain += ch;
            if (ch == SEPARATOR) plain += SEPARATOR;
        }
    }
    return detail::CopyString(plain, text);
}

bool ItemAddress::IsEqual(const ItemAddress& other) const
{
    const auto& a = d_->components;
    const auto& b = other.d_->components;
    // Besides settling addresses of different length, this keeps b[i] in range in the loop below.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].value != b[i].value) return false;
    return true;
}

bool ItemAddress::IsEqualNoCase(const ItemAddress& other) const
{
    const auto& a = d_->components;
    const auto& b = other.d_->components;
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!detail::EqualNoCase(a[i].name, b[i].name) || !detail::EqualNoCase(a[i].value, b[i].value)) return false;
    return true;
}

int ItemAddress::DestroyString(char* text) const
{
    delete[] text;
    return 0;
}

// ---- BrowseItem

struct BrowseItem::Impl {
    int hierarchyType = TYPE_ITEM;
    // Held by value, so copying a browse item also copies its address components.
    ItemAddress address;
    std::string description;
    int valueType = 1;
};

BrowseItem::BrowseItem() : d_(std::make_unique<Impl>()) {}
BrowseItem::BrowseItem(const BrowseItem& other) : d_(std::make_unique<Impl>(*other.d_)) {}
BrowseItem::~BrowseItem() = default;

BrowseItem& BrowseItem::operator=(const BrowseItem& other)
{
    if (this != &other) *d_ = *other.d_;
    return *this;
}

int BrowseItem::GetHierarchyType() const { return d_->hierarchyType; }
void BrowseItem::SetHierarchyType(int type) { d_->hierarchyType = type; }
int BrowseItem::GetValueType() const { return d_->valueType; }
void BrowseItem::SetValueType(int type) { d_->valueType = type; }

int BrowseItem::GetAddress(ItemAddress* address) const
{
    if (address == nullptr) return 5;
    *address = d_->address;
    return 0;
}

void BrowseItem::SetAddress(const ItemAddress* address)
{
    // Null leaves the stored address as it is; it does not clear it.
    if (address != nullptr) d_->address = *address;
}

int BrowseItem::GetDescription(char** description) const { return detail::CopyString(d_->description, description); }
void BrowseItem::SetDescription(const char* description) { d_->description = detail::TextOrEmpty(description); }

int BrowseItem::DestroyString(char* text) const
{
    delete[] text;
    return 0;
}

// ---- AddressComponentHelper

std::string AddressComponentHelper::GetName() const { return Read(*component_).name; }
// Reads both texts and keeps one. If the getter fails, the result is an empty string.
std::string AddressComponentHelper::GetValue() const { return Read(*component_).value; }

void AddressComponentHelper::SetName(const std::string* name)
{
    // A null pointer means no change, while an empty string does clear the name.
    if (name != nullptr) component_->SetName(name->c_str());
}

void AddressComponentHelper::SetValue(const std::string* value)
{
    if (value != nullptr) component_->SetValue(value->c_str());
}

// ---- AddressHelper

ItemAddress* AddressHelper::Mutable() const { return address_; }

int AddressHelper::GetAddress(std::vector<AddressComponent>* components, int* attribute) const
{
    if (components == nullptr) return 5;
    AddressComponent* array = nullptr;
    int count = 0;
    int attr = 0;
    const int rc = const_address_->GetAddress(&array, &count, &attr);
    // Code 0 with a null array is an empty address: nothing is appended and attribute stays
    // unwritten.
    if (rc != 0 || array == nullptr) return rc;
    // Appends, so components already in the caller's vector are kept.
    for (int i = 0; i < count; ++i) components->push_back(array[i]);
    const_address_->DestroyAddress(array, count);
    if (attribute != nullptr) *attribute = attr;
    return 0;
}

void AddressHelper::SetAddress(const std::vector<AddressComponent>* components, int attribute)
{
    // Does nothing without a writable address, and also for a null or empty list; ClearAddress is
    // the call that empties an address.
    if (Mutable() == nullptr || components == nullptr || components->empty()) return;
    Mutable()->SetAddress(components->data(), static_cast<int>(components->size()), attribute);
}

void AddressHelper::SetPlainAddress(const std::string* text)
{
    if (Mutable() != nullptr && text != nullptr) Mutable()->SetPlainAddress(text->c_str());
}

std::string AddressHelper::GetPlainAddress() const
{
    char* text = nullptr;
    std::string out;
    // The text is copied into out before it is released; the release runs on failure too, where
    // text may still be null.
    if (const_address_->GetPlainAddress(&text) == 0) out = text;
    const_address_->DestroyString(text);
    return out;
}

AddressHelper& AddressHelper::AddAddressComponent(const AddressComponent& component)
{
    if (ItemAddress* a = Mutable()) {
        a->d_->components.push_back(Read(component));
        // Adding a component drops the attribute: after SetAddress with attribute 4, one call here
        // leaves 0.
        a->d_->attribute = 0;
    }
    return *this;
}

// The value comes first and the name second, the reverse of their order in Component.
AddressHelper& AddressHelper::AddAddressComponent(const std::string& value, const std::string& name)
{
    if (ItemAddress* a = Mutable()) {
        a->d_->components.push_back(Component{name, value});
        a->d_->attribute = 0;
    }
    return *this;
}

void AddressHelper::ClearAddress()
{
    if (ItemAddress* a = Mutable()) {
        a->d_->components.clear();
        a->d_->attribute = 0;
    }
}

int AddressHelper::FindAddressComponent(const std::string& name, AddressComponent* component) const
{
    if (component == nullptr) return 5;
    // The first component with exactly this name wins, upper and lower case being distinct.
    // Without a match the result is 6 and the output is left unchanged.
    for (const Component& c : const_address_->d_->components)
        if (c.name == name) {
            *component = Make(c);
            return 0;
        }
    return 6;
}

int AddressHelper::FindAddressComponent(int index, AddressComponent* component) const
{
    if (component == nullptr) return 5;
    const auto& parts = const_address_->d_->components;
    // Indexes start at 0, so with three components 0 to 2 are valid. Negative values are ruled out
    // before the cast to an unsigned type.
    if (index < 0 || static_cast<std::size_t>(index) >= parts.size()) return 6;
    *component = Make(parts[static_cast<std::size_t>(index)]);
    return 0;
}

}  // namespace Vemra
