// Properties (numbered, named text or VARIANT values with a read-only flag) and property sets.
#pragma once

#include "platform/variant.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Vemra {

// Result codes: 0 success, 1 refused because the property is read-only, 3 out of memory, 4 the
// value is not of the requested kind, 5 null pointer, 6 not found. Strings handed out are new
// copies given back to DestroyString.

class Property {
public:
    static constexpr unsigned long PROP_VALUE_TYPE_EMPTY = 0;
    static constexpr unsigned long PROP_VALUE_TYPE_STR = 1;
    static constexpr unsigned long PROP_VALUE_TYPE_VAR = 2;
    // Flags are addressed by number; number 0, the read-only flag, is the only one.
    static constexpr unsigned long PROP_FLAG_ACCESS_READ_ONLY = 0;

    Property();
    Property(const Property& other);
    ~Property();
    Property& operator=(const Property& other);

    unsigned long GetId() const;
    void SetId(unsigned long id);
    int GetName(char** name) const;
    void SetName(const char* name);
    // The value type; for PROP_VALUE_TYPE_VAR also the VARIANT's type into `varType` (when not
    // null), which is otherwise left alone.
    unsigned long GetValueType(unsigned short* varType) const;
    int GetStrValue(char** value) const;  // 4 when the value is not a text
    void GetVarValue(VARIANT* value) const;  // only for a VARIANT value; otherwise nothing
    void SetStrValue(const char* value);
    void SetVarValue(const VARIANT* value);  // null stores VT_EMPTY
    bool GetFlag(unsigned long flag) const;
    void SetFlag(unsigned long flag, bool on);
    int DestroyString(char* text) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

// A property's description without its value.
class PropertyInfo {
public:
    PropertyInfo();
    PropertyInfo(const PropertyInfo& other);
    ~PropertyInfo();
    PropertyInfo& operator=(const PropertyInfo& other);

    unsigned long GetId() const;
    void SetId(unsigned long id);
    int GetName(char** name) const;
    void SetName(const char* name);
    unsigned long GetValueType(unsigned short* varType) const;
    // The VARIANT type is stored only together with PROP_VALUE_TYPE_VAR.
    void SetValueType(unsigned long valueType, unsigned short varType);
    bool GetFlag(unsigned long flag) const;
    void SetFlag(unsigned long flag, bool on);
    int DestroyString(char* text) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

// Non-owning wrapper with std::string and typed forms; the caller keeps the property alive.
class PropertyHelper {
public:
    explicit PropertyHelper(Property* property) : p_(property) {}

    unsigned long GetId() const { return p_->GetId(); }
    void SetId(unsigned long id) { p_->SetId(id); }
    std::string GetName() const;  // empty on failure
    void SetName(const std::string& name) { p_->SetName(name.c_str()); }
    unsigned long GetValueType(unsigned short* varType) const { return p_->GetValueType(varType); }
    std::string GetStrValue() const;  // empty when the value is not a text
    void SetStrValue(const std::string& value) { p_->SetStrValue(value.c_str()); }
    void GetVarValue(VARIANT* value) const { p_->GetVarValue(value); }
    void SetVarValue(const VARIANT* value) { p_->SetVarValue(value); }
    bool GetFlag(unsigned long flag) const { return p_->GetFlag(flag); }
    void SetFlag(unsigned long flag, bool on) { p_->SetFlag(flag, on); }

    void SetDoubleValue(double value);  // VT_R8
    void SetIntValue(int value);        // VT_I4
    void SetBooleanValue(bool value);   // VT_BOOL
    // Meant for values stored by the matching setter: 0, 0.0 or false when the property holds
    // no VARIANT of that type. Null outputs are ignored.
    void GetDoubleValue(double* value) const;
    void GetIntValue(int* value) const;
    void GetBooleanValue(bool* value) const;

private:
    Property* p_;
};

class PropertyInfoHelper {
public:
    explicit PropertyInfoHelper(PropertyInfo* info) : p_(info) {}

    unsigned long GetId() const { return p_->GetId(); }
    void SetId(unsigned long id) { p_->SetId(id); }
    std::string GetName() const;
    void SetName(const std::string& name) { p_->SetName(name.c_str()); }
    unsigned long GetValueType(unsigned short* varType) const { return p_->GetValueType(varType); }
    void SetValueType(unsigned long valueType, unsigned short varType) { p_->SetValueType(valueType, varType); }
    bool GetFlag(unsigned long flag) const { return p_->GetFlag(flag); }
    void SetFlag(unsigned long flag, bool on) { p_->SetFlag(flag, on); }

private:
    PropertyInfo* p_;
};

// How an object offers its properties. Lists are new arrays (ascending ids) given back to the
// matching Destroy call; with no properties the array is null and the count 0.
class IPropertySet {
public:
    virtual ~IPropertySet() = default;
    virtual void GetPropertyInfoList(PropertyInfo** list, int* count) = 0;
    virtual void DestroyPropertyInfoList(PropertyInfo* list, int count) = 0;
    virtual void GetPropertyList(Property** list, int* count) = 0;
    virtual void DestroyPropertyList(Property* list, int count) = 0;
    // Every property whose name equals `name` ignoring case is copied out in ascending id order,
    // so the highest id wins; 0 also when none matches (output untouched). 5 for null pointers.
    virtual int GetPropertyByName(const char* name, Property* property) = 0;
    virtual int GetPropertyById(unsigned long id, Property* property) = 0;  // 5, 6 or 0
    // 1 (nothing changed) when the stored property with that id is read-only; 0 otherwise: a
    // writable one is replaced whole, an unknown id adds nothing.
    virtual int SetProperty(const Property& property) = 0;

protected:
    IPropertySet() = default;
    IPropertySet(const IPropertySet&) = default;
    IPropertySet& operator=(const IPropertySet&) = default;
};

// A ready-made property store that offers IPropertySet under the interface id 3000.
class PropertySetManager {
public:
    static constexpr int PROPERTY_SET_INTERFACE_ID = 3000;

    PropertySetManager();
    PropertySetManager(const PropertySetManager&) = delete;
    ~PropertySetManager();
    // Copies the other manager's properties; the interface object stays this manager's own.
    PropertySetManager& operator=(const PropertySetManager& other);

    // The manager's own interface object for 3000; null for any other id.
    IPropertySet* GetInterface(int interfaceId);
    // Stores a copy under its id, replacing one with the same id even when that is read-only.
    int AddProperty(const Property& property);
    int RemoveProperty(unsigned long id);
    int RemoveProperty(const std::string& name);  // every property with the name, ignoring case

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

// Non-owning wrapper over an IPropertySet; results of the interface are dropped.
class PropertySetHelper {
public:
    explicit PropertySetHelper(IPropertySet* set) : set_(set) {}

    void GetPropertyInfoList(std::vector<PropertyInfo>* list) const;  // appends copies
    void GetPropertyList(std::vector<Property>* list) const;          // appends copies
    void GetProperty(unsigned long id, Property* property) const;
    void GetProperty(const std::string& name, Property* property) const;
    void SetProperty(const Property& property);

private:
    IPropertySet* set_;
};

}  // namespace Vemra
