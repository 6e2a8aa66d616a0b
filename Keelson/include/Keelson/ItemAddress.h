// Item addresses of a browse tree (components joined by "/"), browse items and their wrappers.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace Vemra {

// Strings handed out by the getters below are new zero-terminated copies that the caller gives
// back to DestroyString of the same class. Result codes: 0 success, 3 out of memory, 5 a null
// output pointer, 6 not found.

class AddressComponent {
public:
    AddressComponent();
    AddressComponent(const AddressComponent& other);
    ~AddressComponent();
    AddressComponent& operator=(const AddressComponent& other);

    int GetName(char** name) const;
    int GetValue(char** value) const;
    void SetName(const char* name);    // null stores the empty text
    void SetValue(const char* value);  // null stores the empty text
    int DestroyString(char* text) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

// The components of an address and an integer attribute carried with it (0 in a new address;
// the library gives it no meaning). Plain text form: the component values in order, joined by
// "/", each "/" inside a value written as "//"; names do not appear.
class ItemAddress {
public:
    static constexpr char SEPARATOR = '/';

    ItemAddress();
    ItemAddress(const ItemAddress& other);
    ~ItemAddress();
    ItemAddress& operator=(const ItemAddress& other);

    // 5 when either pointer is null; otherwise the array is set to null and the count to 0, and
    // an empty address returns 0 there (the attribute not written); else a new array of copies
    // (3 when it cannot be allocated), the count and the attribute (when not null).
    int GetAddress(AddressComponent** components, int* count, int* attribute) const;
    int DestroyAddress(AddressComponent* components, int count) const;
    // Copies of the first `count` elements and the attribute (a null array stores none).
    void SetAddress(const AddressComponent* components, int count, int attribute);
    // Components parsed from the plain text (empty ones dropped), names empty, attribute 0.
    void SetPlainAddress(const char* text);
    int GetPlainAddress(char** text) const;
    // Same number of components and equal values, byte for byte; names are not compared.
    bool IsEqual(const ItemAddress& other) const;
    // Same number of components with names and values equal ignoring ASCII letter case.
    bool IsEqualNoCase(const ItemAddress& other) const;
    int DestroyString(char* text) const;

private:
    friend class AddressHelper;
    struct Impl;
    std::unique_ptr<Impl> d_;
};

class BrowseItem {
public:
    static constexpr int TYPE_ITEM = 1;
    static constexpr int TYPE_BRANCH = 2;
    static constexpr int TYPE_BRANCH_ITEM = 3;

    BrowseItem();  // hierarchy type 1, value type 1, empty address and description
    BrowseItem(const BrowseItem& other);
    ~BrowseItem();
    BrowseItem& operator=(const BrowseItem& other);

    int GetHierarchyType() const;
    void SetHierarchyType(int type);
    int GetValueType() const;
    void SetValueType(int type);
    int GetAddress(ItemAddress* address) const;  // 0, or 5 for a null output
    void SetAddress(const ItemAddress* address);  // null leaves the address alone
    int GetDescription(char** description) const;
    void SetDescription(const char* description);
    int DestroyString(char* text) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

// Non-owning wrapper with std::string forms; the caller keeps the component alive.
class AddressComponentHelper {
public:
    explicit AddressComponentHelper(AddressComponent* component) : component_(component) {}
    void AttachComponent(AddressComponent* component) { component_ = component; }
    std::string GetName() const;   // empty when the copy fails
    std::string GetValue() const;  // empty when the copy fails
    void SetName(const std::string* name);
    void SetValue(const std::string* value);

private:
    AddressComponent* component_;
};

// Non-owning wrapper with std::string and std::vector forms; the caller keeps the address alive.
// The const constructor allows only the const operations.
class AddressHelper {
public:
    explicit AddressHelper(ItemAddress* address) : address_(address), const_address_(address) {}
    explicit AddressHelper(const ItemAddress* address) : address_(nullptr), const_address_(address) {}

    // Appends copies to `components` and writes the attribute (when not null); the code of
    // ItemAddress::GetAddress (an empty address writes nothing and returns 0).
    int GetAddress(std::vector<AddressComponent>* components, int* attribute) const;
    // An empty or null vector leaves the address unchanged.
    void SetAddress(const std::vector<AddressComponent>* components, int attribute);
    void SetPlainAddress(const std::string* text);
    std::string GetPlainAddress() const;
    AddressHelper& AddAddressComponent(const AddressComponent& component);  // attribute becomes 0
    AddressHelper& AddAddressComponent(const std::string& value, const std::string& name);
    void ClearAddress();
    // First component with exactly this name; 0, or 6 when there is none (5 for a null output).
    int FindAddressComponent(const std::string& name, AddressComponent* component) const;
    // The component at a zero-based index; 6 when the index is outside the address.
    int FindAddressComponent(int index, AddressComponent* component) const;

private:
    ItemAddress* Mutable() const;
    ItemAddress* address_;
    const ItemAddress* const_address_;
};

}  // namespace Vemra
