// A general value (one VARIANT and a type code) and its typed access layer.
#pragma once

#include "platform/variant.h"
#include "platform/wintypes.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Vemra::Data {

// Type code derived from the VARIANT type whenever a value is set: 0 for VT_EMPTY, 2 for
// VT_BSTR, 6 for VT_DATE, 1 for every other type. Copies are deep.
class Value {
public:
    Value();
    Value(const Value& other);
    ~Value();
    Value& operator=(const Value& other);

    int GetValueType() const;
    // Copies the held value into `out`; returns 0 (5 for a null pointer).
    int GetValue(VARIANT* out) const;
    const VARIANT& GetValue() const;
    void SetValue(const VARIANT* value);  // a null pointer stores VT_EMPTY
    void SetValue(const VARIANT& value);

    // True only when VarCmp says less; equal, greater and null comparisons give false.
    bool operator<(const Value& other) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

}  // namespace Vemra::Data

namespace Vemra::Core {

// Typed access to a Value. Strict getters (GetValue, GetDateValue) succeed only when the value
// already has the wanted type; converting getters (GetConverted) go through
// platform::VariantChangeType. Both return 0, or 5 leaving the output untouched.
class ValueHelper {
public:
    ValueHelper();                            // works on a new value of its own
    explicit ValueHelper(Data::Value* value);  // works on the caller's value, never deletes it
    ~ValueHelper();
    ValueHelper(const ValueHelper&) = delete;
    ValueHelper& operator=(const ValueHelper&) = delete;

    void AttachValue(Data::Value* value);
    const Data::Value& GetValue() const;

    int GetValue(std::string& out) const;    // VT_BSTR
    int GetValue(double& out) const;         // VT_R8
    int GetValue(int& out) const;            // VT_I4
    int GetValue(std::uint64_t& out) const;  // VT_UI8
    int GetValue(std::int64_t& out) const;   // VT_I8
    int GetValue(unsigned char& out) const;  // VT_UI1
    int GetDateValue(double& out) const;     // VT_DATE: the OLE date
    // VT_DATE as a date-msec, milliseconds kept (TimeUtils::ConvertDateMsecToSystemTime).
    int GetValue(SYSTEMTIME& out) const;

    int GetConverted(std::string& out) const;
    int GetConverted(double& out) const;
    int GetConverted(int& out) const;
    // The strict SYSTEMTIME getter first; otherwise a conversion to VT_DATE in whole seconds.
    int GetConverted(SYSTEMTIME& out) const;

    static int GetConverted(const VARIANT& source, double& out);
    static int GetConverted(const VARIANT& source, std::uint64_t& out);
    static int GetConverted(const VARIANT& source, std::string& out);
    static int GetConverted(const VARIANT& source, int& out);

    void SetValue(const std::string& value);  // VT_BSTR
    void SetValue(const char* value);         // VT_BSTR; null stores the empty text
    void SetValue(int value);                 // VT_I4
    void SetValue(std::uint32_t value);       // VT_UI4 (the original's unsigned long)
    void SetValue(std::uint64_t value);       // VT_UI8
    void SetValue(double value);              // VT_R8
    void SetValue(std::int64_t value);        // VT_I8
    void SetValue(unsigned char value);       // VT_UI1
    void SetDateValue(double oleDate);        // VT_DATE
    // VT_DATE holding the date-msec with the milliseconds exactly; 0.0 for an invalid time.
    void SetValue(const SYSTEMTIME& value);
    void SetValue(const VARIANT& value);

private:
    bool owns_;
    Data::Value* value_;
};

}  // namespace Vemra::Core
