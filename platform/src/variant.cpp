// The VARIANT value type and its conversions: checked ranges, C-locale text, ISO dates.
#include "platform/variant.h"

#include "platform/oledate.h"
#include "platform/text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

// Builds VARIANT values and converts or compares them across types. A conversion starts at
// VariantChangeType and goes through Convert, which first settles same-type, empty and null cases,
// text results and a few text sources. The rest passes through Number: ToNumber reads the source
// into it, and ToSigned or ToUnsigned checks it against an integer target's range. VarCmp uses the
// same ToNumber, so both read values alike. Failure travels as an empty optional, and a number
// that does not fit is refused, not clamped.
VARIANT VARIANT::Null() { return Of(NullValue{}); }
VARIANT VARIANT::I4(std::int32_t x) { return Of(x); }
VARIANT VARIANT::UI4(std::uint32_t x) { return Of(x); }
VARIANT VARIANT::I8(std::int64_t x) { return Of(x); }
VARIANT VARIANT::UI8(std::uint64_t x) { return Of(x); }
VARIANT VARIANT::UI1(std::uint8_t x) { return Of(x); }
VARIANT VARIANT::R8(double x) { return Of(x); }
// The DateValue wrapper keeps a date apart from a plain double, so vt() can tell VT_DATE from
// VT_R8 by the alternative held.
VARIANT VARIANT::Date(DATE x) { return Of(DateValue{x}); }
VARIANT VARIANT::Bool(bool x) { return Of(BoolValue{x ? VARIANT_TRUE : VARIANT_FALSE}); }
VARIANT VARIANT::Bstr(std::string x) { return Of(std::move(x)); }

VARTYPE VARIANT::vt() const
{
    // Indexed by the alternative value_ holds, so the entries must stand in the order of the
    // variant's alternatives. The assert below catches a difference in their number, not in their
    // order.
    static constexpr VARTYPE kTypes[] = {VT_EMPTY, VT_NULL, VT_I4, VT_UI4, VT_I8, VT_UI8,
                                         VT_UI1,   VT_R8,   VT_DATE, VT_BOOL, VT_BSTR};
    static_assert(std::size(kTypes) == std::variant_size_v<decltype(value_)>);
    return kTypes[value_.index()];
}

// Answers a date that is stored as one; other types give nullopt, since converting is Convert's
// work.
std::optional<DATE> VARIANT::date() const
{
    if (const auto* p = std::get_if<DateValue>(&value_)) return p->value;
    return std::nullopt;
}

std::optional<VARIANT_BOOL> VARIANT::boolVal() const
{
    if (const auto* p = std::get_if<BoolValue>(&value_)) return p->value;
    return std::nullopt;
}

namespace platform {
namespace {

// A number on its way between two VARIANT types: exact when it came from an integer.
struct Number {
    // Tells which one of s, u and d holds the value; the functions below leave the other two at
    // zero.
    enum class Kind { Signed, Unsigned, Real } kind = Kind::Signed;
    std::int64_t s = 0;
    std::uint64_t u = 0;
    double d = 0.0;

    // An integer beyond 2^53 may round to a neighbouring double here, which is why integer range
    // checks stay on s and u.
    double AsDouble() const
    {
        switch (kind) {
        case Kind::Signed: return static_cast<double>(s);
        case Kind::Unsigned: return static_cast<double>(u);
        case Kind::Real: break;
        }
        return d;
    }
    bool IsZero() const { return kind == Kind::Real ? d == 0.0 : (kind == Kind::Signed ? s == 0 : u == 0); }
};

Number Signed(std::int64_t v) { return Number{Number::Kind::Signed, v, 0, 0.0}; }
Number Unsigned(std::uint64_t v) { return Number{Number::Kind::Unsigned, 0, v, 0.0}; }
Number Real(double v) { return Number{Number::Kind::Real, 0, 0, v}; }

// The set of spaces is fixed, so the locale has no say in it. The answer is a view into the
// caller's text and lives no longer than that text.
std::string_view Trim(std::string_view text)
{
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return text;
}

template <class T>
bool ParseWhole(std::string_view text, T& out)
{
    // from_chars stops at the first character it cannot use and still reports success, so the end
    // is compared too: "12a" is refused.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc{} && end == text.data() + text.size();
}

std::optional<Number> ParseNumber(std::string_view text)
{
    text = Trim(text);
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        // Without this check "+-5" would pass as -5, because from_chars takes a minus sign itself.
        if (!text.empty() && (text.front() == '+' || text.front() == '-')) return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    // Signed is tried first, which leaves Unsigned the values above INT64_MAX, the same split
    // ToNumber makes for VT_UI8; VarCmp relies on it. "1.5", "1e3" and whole numbers too large for
    // 64 bits end as reals.
    std::int64_t s = 0;
    if (ParseWhole(text, s)) return Signed(s);
    std::uint64_t u = 0;
    if (ParseWhole(text, u)) return Unsigned(u);
    if (auto d = ParseDouble(text)) return Real(*d);
    return std::nullopt;
}

std::optional<Number> ToNumber(const VARIANT& v)
{
    switch (v.vt()) {
    case VT_EMPTY: return Signed(0);
    case VT_I4: return Signed(*v.lVal());
    case VT_UI4: return Signed(*v.ulVal());
    case VT_I8: return Signed(*v.llVal());
    case VT_UI8: {
        const std::uint64_t u = *v.ullVal();
        return u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                   ? Signed(static_cast<std::int64_t>(u))
                   : Unsigned(u);
    }
    case VT_UI1: return Signed(*v.bVal());
    // NaN counts as no number: conversions that go through Number refuse it, and VarCmp answers
    // VARCMP_NULL when it meets no text.
    case VT_R8: return std::isnan(*v.dblVal()) ? std::nullopt : std::optional<Number>(Real(*v.dblVal()));
    case VT_DATE: return Real(*v.date());
    case VT_BOOL: return Signed(*v.boolVal());
    case VT_BSTR: return ParseNumber(*v.bstrVal());
    default: return std::nullopt;
    }
}

double RoundHalfEven(double x)
{
    const double r = std::round(x);
    // std::round takes halves away from zero, so exact halves are redone at half size: 2.5 gives 2
    // * round(1.25) = 2, and 3.5 gives 2 * round(1.75) = 4.
    if (std::fabs(x - std::trunc(x)) == 0.5) return 2.0 * std::round(x / 2.0);
    return r;
}

// The number as an integer within [lo, hi]; reals round half to even.
std::optional<std::int64_t> ToSigned(const Number& n, std::int64_t lo, std::int64_t hi)
{
    switch (n.kind) {
    case Number::Kind::Signed: return n.s >= lo && n.s <= hi ? std::optional(n.s) : std::nullopt;
    case Number::Kind::Unsigned:
        // hi is at most INT64_MAX, so a number that passes this test also fits the cast.
        return n.u <= static_cast<std::uint64_t>(hi) ? std::optional(static_cast<std::int64_t>(n.u)) : std::nullopt;
    case Number::Kind::Real: break;
    }
    if (!std::isfinite(n.d)) return std::nullopt;
    // Rounding comes before the range checks: for a 32-bit target 2147483647.4 becomes 2147483647
    // and fits, while 2147483647.5 becomes 2147483648 and is refused.
    const double r = RoundHalfEven(n.d);
    // 2^63 is exact as a double; anything at or above it does not fit.
    if (r < -9223372036854775808.0 || r >= 9223372036854775808.0) return std::nullopt;
    const auto i = static_cast<std::int64_t>(r);
    return i >= lo && i <= hi ? std::optional(i) : std::nullopt;
}

std::optional<std::uint64_t> ToUnsigned(const Number& n, std::uint64_t hi)
{
    switch (n.kind) {
    case Number::Kind::Signed:
        return n.s >= 0 && static_cast<std::uint64_t>(n.s) <= hi ? std::optional(static_cast<std::uint64_t>(n.s))
                                                                 : std::nullopt;
    case Number::Kind::Unsigned: return n.u <= hi ? std::optional(n.u) : std::nullopt;
    case Number::Kind::Real: break;
    }
    if (!std::isfinite(n.d)) return std::nullopt;
    const double r = RoundHalfEven(n.d);
    // -0.5 rounds to negative zero, which is not below 0.0, and so gives 0; -1.0 is refused. The
    // upper bound is 2^64, and it must be tested before the cast, since casting a double out of
    // range is undefined.
    if (r < 0.0 || r >= 18446744073709551616.0) return std::nullopt;
    const auto u = static_cast<std::uint64_t>(r);
    return u <= hi ? std::optional(u) : std::nullopt;
}

std::string FormatInteger(auto value)
{
    // The longest 64-bit values, signed or unsigned, take 20 characters, so the buffer has room
    // for them.
    char buf[32];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, ec == std::errc{} ? end : buf);
}

std::optional<std::string> FormatDate(DATE date)
{
    SYSTEMTIME t;
    if (!VariantTimeToSystemTime(date, &t)) return std::nullopt;
    char buf[64];
    // The time is written even at midnight, in a shape that ParseDate accepts.
    std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u", unsigned{t.wYear}, unsigned{t.wMonth},
                  unsigned{t.wDay}, unsigned{t.wHour}, unsigned{t.wMinute}, unsigned{t.wSecond});
    return std::string(buf);
}

// Reads exactly `digits` decimal digits at `pos`.
bool ReadDigits(std::string_view text, std::size_t& pos, int digits, unsigned& out)
{
    // On failure pos may already have moved and out may hold part of the number, so a caller must
    // give up and not try another form from there.
    out = 0;
    for (int i = 0; i < digits; ++i, ++pos) {
        if (pos >= text.size() || text[pos] < '0' || text[pos] > '9') return false;
        out = out * 10 + static_cast<unsigned>(text[pos] - '0');
    }
    return true;
}

// Unlike ReadDigits, leaves pos where it was when the character does not match.
bool Expect(std::string_view text, std::size_t& pos, char c)
{
    if (pos >= text.size() || text[pos] != c) return false;
    ++pos;
    return true;
}

// Takes "2024-01-31", and after a space or T also "08:30", "08:30:15" or "08:30:15.250"; other
// digit counts and trailing text are refused. Digits are merely counted here: whether the values
// make a date is for SystemTimeToVariantTime to answer.
std::optional<DATE> ParseDate(std::string_view text)
{
    text = Trim(text);
    std::size_t pos = 0;
    unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millis = 0;
    if (!ReadDigits(text, pos, 4, year) || !Expect(text, pos, '-') || !ReadDigits(text, pos, 2, month) ||
        !Expect(text, pos, '-') || !ReadDigits(text, pos, 2, day))
        return std::nullopt;
    if (pos < text.size()) {
        if (text[pos] != ' ' && text[pos] != 'T') return std::nullopt;
        ++pos;
        if (!ReadDigits(text, pos, 2, hour) || !Expect(text, pos, ':') || !ReadDigits(text, pos, 2, minute))
            return std::nullopt;
        if (pos < text.size()) {
            if (!Expect(text, pos, ':') || !ReadDigits(text, pos, 2, second)) return std::nullopt;
            if (pos < text.size() && (!Expect(text, pos, '.') || !ReadDigits(text, pos, 3, millis)))
                return std::nullopt;
        }
    }
    if (pos != text.size()) return std::nullopt;
    SYSTEMTIME t;
    t.wYear = static_cast<std::uint16_t>(year);
    t.wMonth = static_cast<std::uint16_t>(month);
    t.wDay = static_cast<std::uint16_t>(day);
    t.wHour = static_cast<std::uint16_t>(hour);
    t.wMinute = static_cast<std::uint16_t>(minute);
    t.wSecond = static_cast<std::uint16_t>(second);
    DATE date = 0.0;
    if (!SystemTimeToVariantTime(t, &date)) return std::nullopt;
    const double msFraction = static_cast<double>(millis) / 86'400'000.0;
    // In a date below zero the whole part counts days backwards, but the size of the fraction
    // still runs forward through the day: -1.25 is 06:00 on 1899-12-29. A later time therefore
    // lies further from zero, and the milliseconds are subtracted.
    return date >= 0.0 ? date + msFraction : date - msFraction;
}

std::optional<std::string> ToText(const VARIANT& v)
{
    switch (v.vt()) {
    case VT_EMPTY: return std::string();
    case VT_I4: return FormatInteger(*v.lVal());
    case VT_UI4: return FormatInteger(*v.ulVal());
    case VT_I8: return FormatInteger(*v.llVal());
    case VT_UI8: return FormatInteger(*v.ullVal());
    case VT_UI1: return FormatInteger(unsigned{*v.bVal()});
    case VT_R8: return FormatDouble(*v.dblVal());
    case VT_DATE: return FormatDate(*v.date());
    // True is written as -1, the automation value of VARIANT_TRUE, and not as a word; Convert
    // reads that text back as true because it is not zero.
    case VT_BOOL: return std::string(*v.boolVal() != 0 ? "-1" : "0");
    case VT_BSTR: return *v.bstrVal();
    default: return std::nullopt;
    }
}

std::optional<VARIANT> Convert(const VARIANT& src, VARTYPE vt)
{
    const VARTYPE from = src.vt();
    // A change to the type a value already has is a copy: nothing is read as a number, so a NaN
    // stays a NaN and a date outside the range stays what it is.
    if (vt == from) return src;
    // Changing to empty drops the value and succeeds for null too, so this must stand before the
    // refusal of null below.
    if (vt == VT_EMPTY) return VARIANT();
    // Of the types that get this far, empty alone may become null; a value with content is
    // refused, not dropped.
    if (vt == VT_NULL) return from == VT_NULL || from == VT_EMPTY ? std::optional(VARIANT::Null()) : std::nullopt;
    if (from == VT_NULL) return std::nullopt;
    if (vt == VT_BSTR) {
        auto text = ToText(src);
        return text ? std::optional(VARIANT::Bstr(std::move(*text))) : std::nullopt;
    }
    if (vt == VT_DATE && from == VT_BSTR) {
        // Text becomes a date in ISO form alone. It never reaches ToNumber, so "45000" is refused
        // and not taken as a day number.
        auto date = ParseDate(*src.bstrVal());
        return date ? std::optional(VARIANT::Date(*date)) : std::nullopt;
    }
    if (vt == VT_BOOL && from == VT_BSTR) {
        const std::string_view text = Trim(*src.bstrVal());
        // Text that is neither word goes on to the number path: "2" gives true, "0" false, and
        // "yes" is refused there.
        if (EqualsNoCase(text, "true")) return VARIANT::Bool(true);
        if (EqualsNoCase(text, "false")) return VARIANT::Bool(false);
    }
    const auto number = ToNumber(src);
    if (!number) return std::nullopt;
    switch (vt) {
    case VT_I4:
        if (auto i = ToSigned(*number, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()))
            return VARIANT::I4(static_cast<std::int32_t>(*i));
        return std::nullopt;
    case VT_I8:
        if (auto i = ToSigned(*number, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()))
            return VARIANT::I8(*i);
        return std::nullopt;
    case VT_UI1:
        if (auto u = ToUnsigned(*number, 0xFF)) return VARIANT::UI1(static_cast<std::uint8_t>(*u));
        return std::nullopt;
    case VT_UI4:
        if (auto u = ToUnsigned(*number, 0xFFFFFFFFULL)) return VARIANT::UI4(static_cast<std::uint32_t>(*u));
        return std::nullopt;
    case VT_UI8:
        if (auto u = ToUnsigned(*number, std::numeric_limits<std::uint64_t>::max())) return VARIANT::UI8(*u);
        return std::nullopt;
    case VT_R8: return VARIANT::R8(number->AsDouble());
    case VT_DATE: {
        const double d = number->AsDouble();
        // Written as a negated test so that NaN, which fails both comparisons, is refused as well.
        // The lower bound itself is outside the range, the upper one inside.
        if (!(d > kOleDateBeforeMin && d <= kOleDateMax)) return std::nullopt;
        return VARIANT::Date(d);
    }
    case VT_BOOL: return VARIANT::Bool(!number->IsZero());
    default: return std::nullopt;
    }
}

// Needs nothing but operator<, so it serves integers, doubles and strings alike. Strings compare
// by byte: "Z" comes before "a".
int Order(auto a, auto b) { return a < b ? VARCMP_LT : (b < a ? VARCMP_GT : VARCMP_EQ); }

}  // namespace

std::string FormatDouble(double value)
{
    char buf[64];
    // Fifteen significant digits hide the noise of binary fractions: 0.1 + 0.2 is written "0.3".
    // The price is that reading the text back may give a slightly different double.
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
    return std::string(buf, ec == std::errc{} ? end : buf);
}

std::optional<double> ParseDouble(std::string_view text)
{
    text = Trim(text);
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && (text.front() == '+' || text.front() == '-')) return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    double d = 0.0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), d, std::chars_format::general);
    // from_chars accepts "inf" and "nan", so the result must be tested for being finite; "1e400"
    // is refused through ec and "1.5x" through end.
    if (ec != std::errc{} || end != text.data() + text.size() || !std::isfinite(d)) return std::nullopt;
    return d;
}

bool VariantChangeType(VARIANT& dest, const VARIANT& src, VARTYPE vt)
{
    // The result is built apart from dest, so dest keeps its old value on failure, and dest and
    // src may be the same object.
    auto converted = Convert(src, vt);
    if (!converted) return false;
    dest = std::move(*converted);
    return true;
}

int VarCmp(const VARIANT& left, const VARIANT& right)
{
    // Null compares with nothing, not even another null, so this test comes before the ones on
    // text and numbers.
    if (left.vt() == VT_NULL || right.vt() == VT_NULL) return VARCMP_NULL;
    const bool leftText = left.vt() == VT_BSTR;
    const bool rightText = right.vt() == VT_BSTR;
    if (leftText || rightText) {
        if (leftText && rightText) return Order(*left.bstrVal(), *right.bstrVal());
        // Empty stands for "" beside text and, through ToNumber, for 0 beside a number: it equals
        // both.
        if (left.vt() == VT_EMPTY) return Order(std::string(), *right.bstrVal());
        if (right.vt() == VT_EMPTY) return Order(*left.bstrVal(), std::string());
        // Text beside a number is not parsed; it ranks above whatever the number is, so "5" is
        // greater than 10.
        return leftText ? VARCMP_GT : VARCMP_LT;
    }
    const auto a = ToNumber(left);
    const auto b = ToNumber(right);
    if (!a || !b) return VARCMP_NULL;
    using K = Number::Kind;
    // Integer pairs are compared without going through double, where 9007199254740993 and
    // 9007199254740992 would come out equal.
    if (a->kind == K::Signed && b->kind == K::Signed) return Order(a->s, b->s);
    if (a->kind == K::Unsigned && b->kind == K::Unsigned) return Order(a->u, b->u);
    if (a->kind != K::Real && b->kind != K::Real) {  // one signed, one unsigned above INT64_MAX
        return a->kind == K::Unsigned ? VARCMP_GT : VARCMP_LT;
    }
    return Order(a->AsDouble(), b->AsDouble());
}

}  // namespace platform
