// The OLE Automation VARIANT as a small tagged value, with the subset of its conversions we use.
#pragma once

#include "platform/wintypes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

using VARTYPE = std::uint16_t;

// The type numbers of the original, so that stored or transmitted type codes keep their meaning.
constexpr VARTYPE VT_EMPTY = 0;
constexpr VARTYPE VT_NULL = 1;
constexpr VARTYPE VT_I4 = 3;
constexpr VARTYPE VT_R8 = 5;
constexpr VARTYPE VT_DATE = 7;
constexpr VARTYPE VT_BSTR = 8;
constexpr VARTYPE VT_BOOL = 11;
constexpr VARTYPE VT_UI1 = 17;
constexpr VARTYPE VT_UI4 = 19;
constexpr VARTYPE VT_I8 = 20;
constexpr VARTYPE VT_UI8 = 21;

using VARIANT_BOOL = std::int16_t;
constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

// Results of VarCmp.
constexpr int VARCMP_LT = 0;
constexpr int VARCMP_EQ = 1;
constexpr int VARCMP_GT = 2;
constexpr int VARCMP_NULL = 3;

// One value of one of the types above; a new VARIANT is VT_EMPTY. Copies are deep (VariantCopy
// is assignment, VariantClear is Clear). A VT_BSTR holds UTF-8 text.
class VARIANT {
public:
    VARIANT() = default;

    static VARIANT Null();
    static VARIANT I4(std::int32_t v);
    static VARIANT UI4(std::uint32_t v);
    static VARIANT I8(std::int64_t v);
    static VARIANT UI8(std::uint64_t v);
    static VARIANT UI1(std::uint8_t v);
    static VARIANT R8(double v);
    static VARIANT Date(DATE v);
    static VARIANT Bool(bool v);
    static VARIANT Bstr(std::string v);

    VARTYPE vt() const;
    void Clear() { value_ = std::monostate{}; }

    // The member of the held type; nullopt when the VARIANT holds another type.
    std::optional<std::int32_t> lVal() const { return Get<std::int32_t>(); }
    std::optional<std::uint32_t> ulVal() const { return Get<std::uint32_t>(); }
    std::optional<std::int64_t> llVal() const { return Get<std::int64_t>(); }
    std::optional<std::uint64_t> ullVal() const { return Get<std::uint64_t>(); }
    std::optional<std::uint8_t> bVal() const { return Get<std::uint8_t>(); }
    std::optional<double> dblVal() const { return Get<double>(); }
    std::optional<DATE> date() const;
    std::optional<VARIANT_BOOL> boolVal() const;
    const std::string* bstrVal() const { return std::get_if<std::string>(&value_); }

    friend bool operator==(const VARIANT&, const VARIANT&) = default;

private:
    struct NullValue {
        friend bool operator==(NullValue, NullValue) { return true; }
    };
    struct DateValue {
        DATE value;
        friend bool operator==(DateValue, DateValue) = default;
    };
    struct BoolValue {
        VARIANT_BOOL value;
        friend bool operator==(BoolValue, BoolValue) = default;
    };

    template <class T>
    static VARIANT Of(T value)
    {
        VARIANT v;
        v.value_ = std::move(value);
        return v;
    }

    template <class T>
    std::optional<T> Get() const
    {
        if (const T* p = std::get_if<T>(&value_)) return *p;
        return std::nullopt;
    }

    std::variant<std::monostate, NullValue, std::int32_t, std::uint32_t, std::int64_t, std::uint64_t, std::uint8_t,
                 double, DateValue, BoolValue, std::string>
        value_;
};

namespace platform {

// VariantChangeType for the types above. Rules (never dependent on the process locale):
// - A change to the type the value already has is a plain copy (a NaN double stays a NaN).
// - VT_EMPTY converts to 0, false, the date 0.0 and the empty text; VT_NULL converts to nothing
//   but VT_NULL and VT_EMPTY.
// - Numbers convert among themselves with a range check (out of range fails); a double or a date
//   becomes an integer rounded half to even. true is -1 (VARIANT_TRUE), so it fails to convert to
//   an unsigned type; any non-zero number is true.
// - A date is a number of days; a number becomes a date only within the OLE date range.
// - Text: numbers are written in the C locale (doubles with 15 significant digits), true and
//   false as "-1" and "0", dates as "YYYY-MM-DD HH:MM:SS". Text is read back the same way: an
//   optionally signed decimal number with surrounding white space allowed ("1e3" and "2.5" too,
//   rounded for integer types), "true"/"false" in any case for VT_BOOL, and for VT_DATE
//   "YYYY-MM-DD" optionally followed by " " or "T" and "HH:MM", ":SS" and ".fff".
// False leaves `dest` untouched; `dest` may be `src`.
bool VariantChangeType(VARIANT& dest, const VARIANT& src, VARTYPE vt);

// VarCmp: VARCMP_NULL when either side is VT_NULL; texts compare byte by byte; any number
// (including bool and date) is less than any text; VT_EMPTY counts as 0 against a number and
// as the empty text against a text; numbers compare by value, integers exactly.
int VarCmp(const VARIANT& left, const VARIANT& right);

// Number <-> text in the C locale whatever the process locale is (the rules above).
std::string FormatDouble(double value);
std::optional<double> ParseDouble(std::string_view text);

}  // namespace platform
