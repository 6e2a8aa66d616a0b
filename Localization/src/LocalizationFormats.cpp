// Pattern conversion, number rounding, temperature units and time output, free of I/O and locale.
#include "LocalizationFormats.h"

#include "platform/c_locale.h"
#include "platform/systemtime.h"
#include "platform/text.h"

#include <locale.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

namespace localization {
namespace {

struct TokenCode {
    std::string_view token;
    std::string_view code;
};

// The order decides which token wins: the longer forms of a letter come before the shorter.
constexpr std::array<TokenCode, 20> kTokens{{
    {"yyyy", "%Y"}, {"MMMM", "%B"}, {"dddd", "%A"}, {"MMM", "%b"}, {"ddd", "%a"},
    {"yy", "%y"},   {"MM", "%m"},   {"dd", "%d"},   {"hh", "%I"},  {"HH", "%H"},
    {"mm", "%M"},   {"tt", "%p"},   {"ss", "%S"},   {"y", "%y"},   {"M", "%m"},
    {"d", "%d"},    {"h", "%I"},    {"H", "%H"},    {"m", "%M"},   {"t", "%p"},
}};

constexpr std::size_t kMaxTokenBytes = 127;

// The "C" locale's classes, so that the process locale never changes how a pattern splits.
bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool IsPunct(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return u > 0x20 && u < 0x7F && !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
}
bool EndsToken(char c)
{
    return IsSpace(c) || IsPunct(c);
}

// Every non-overlapping occurrence from the left; replaced text is not searched again.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to)
{
    std::string out;
    std::size_t pos = 0;
    while (!from.empty()) {
        const std::size_t hit = text.find(from, pos);
        if (hit == std::string_view::npos) break;
        out.append(text, pos, hit - pos);
        out.append(to);
        pos = hit + from.size();
    }
    out.append(text, pos, std::string_view::npos);
    return out;
}

// The pattern with each name code replaced by its name for `tm`, a '%' inside a name doubled so
// that strftime copies it; every other code (and "%%") is left to strftime.
std::string WithNames(const std::string& pattern, const std::tm& tm, const DateNames& names)
{
    const auto at = [](const auto& list, int index) -> const std::string& {
        return list[static_cast<std::size_t>(std::clamp(index, 0, static_cast<int>(list.size()) - 1))];
    };
    std::string out;
    out.reserve(pattern.size() + 32);
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%' || i + 1 == pattern.size()) {
            out += pattern[i];
            continue;
        }
        const char code = pattern[++i];
        const std::string* name = nullptr;
        switch (code) {
        case 'A': name = &at(names.days, tm.tm_wday); break;
        case 'a': name = &at(names.shortDays, tm.tm_wday); break;
        case 'B': name = &at(names.months, tm.tm_mon); break;
        case 'b': name = &at(names.shortMonths, tm.tm_mon); break;
        case 'p': name = &at(names.halves, tm.tm_hour < 12 ? 0 : 1); break;
        default: break;
        }
        if (name == nullptr) {
            out += '%';
            out += code;
            continue;
        }
        for (const char c : *name) {
            if (c == '%') out += '%';
            out += c;
        }
    }
    return out;
}

}  // namespace

const DateNames& EnglishDateNames()
{
    static const DateNames names{
        {"January", "February", "March", "April", "May", "June", "July", "August", "September", "October",
         "November", "December"},
        {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"},
        {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"},
        {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"},
        {"AM", "PM"},
    };
    return names;
}

std::string ConvertToken(std::string_view token)
{
    // The first table entry found in the token, every occurrence of it: "HHmm" becomes "%Hmm".
    for (const auto& entry : kTokens)
        if (token.find(entry.token) != std::string_view::npos) return ReplaceAll(token, entry.token, entry.code);
    return std::string(token);
}

std::string ConvertPattern(std::string_view pattern)
{
    std::string_view work = pattern;
    if (platform::EqualsNoCase(work, "24h"))
        work = "HH:mm:ss";
    else if (platform::EqualsNoCase(work, "12h AM/PM"))
        work = "h:mm:ss tt";

    // One pass from the left: each token is converted where it stands and its conversion is
    // never looked at again. A token starts with whatever character stands there (a blank or a
    // punctuation character included) and grows up to the next blank or punctuation character,
    // which belongs to no token and is copied; a token longer than the limit is cut and the rest
    // starts the next token. Output that would pass the cap ends the conversion at a whole piece.
    std::string out;
    out.reserve(std::min(work.size() * 2, kMaxNativePatternBytes));
    const auto emit = [&out](std::string_view piece) {
        if (out.size() + piece.size() > kMaxNativePatternBytes) return false;
        out.append(piece);
        return true;
    };
    std::size_t i = 0;
    while (i < work.size()) {
        const std::size_t start = i++;
        while (i < work.size() && !EndsToken(work[i]) && i - start < kMaxTokenBytes) ++i;
        if (!emit(ConvertToken(work.substr(start, i - start)))) break;
        if (i < work.size() && EndsToken(work[i])) {
            if (!emit(work.substr(i, 1))) break;
            ++i;
        }
    }
    return out;
}

std::string FormatNumber(double value, int decimals, int maxDecimals)
{
    const int p = decimals < 0 ? 0 : (decimals > maxDecimals ? maxDecimals : decimals);
    const bool negative = value < 0;
    const double magnitude = std::fabs(value);
    // The powers a report's few decimals take, as std::pow gives them: exactly.
    static constexpr std::array<double, 16> kPowers{1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                    1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const bool fewDecimals = static_cast<std::size_t>(p) < kPowers.size();
    const double scale = fewDecimals ? kPowers[static_cast<std::size_t>(p)] : std::pow(10.0, p);
    const double s = magnitude * scale;

    // Beyond 2^52 a double has no fraction left to round.
    const bool roundable = std::isfinite(s) && s < 4503599627370496.0;
    double r = 0;
    if (roundable) {
        const double w = std::floor(s);
        if (std::fabs(s - (w + 0.5)) < 1e-7)
            r = std::fmod(w, 2.0) == 0.0 ? w : w + 1;  // a half goes to the even neighbour
        else
            r = std::round(s);  // half away from zero
    }

    if (roundable && fewDecimals) {
        // The whole number r below 2^52 with the point p digits from its right: the double
        // nearest r / 10^p lies closer to it than half a unit of the last decimal, so that is
        // what printing the double gives too, without the general printer's cost (a report
        // prints tens of thousands of readings).
        std::array<char, 24> digits;
        char* const end = digits.data() + digits.size();
        char* first = end;
        auto whole = static_cast<std::uint64_t>(r);
        int written = 0;
        do {
            *--first = static_cast<char>('0' + whole % 10);
            whole /= 10;
            if (++written == p) *--first = '.';
        } while (whole != 0 || written <= p);
        // A negative value keeps its sign when it rounds to zero ("-0.0"): it lay below zero.
        if (negative) *--first = '-';
        return std::string(first, end);
    }
    const double rounded = roundable ? r / scale : magnitude;
    const double shown = negative ? -rounded : rounded;

    // Room for the 309 digits of the largest double, a sign, a point and the decimals: on the
    // stack for the usual precisions.
    std::array<char, 512> stack;
    std::vector<char> heap;
    std::span<char> buffer(stack);
    if (static_cast<std::size_t>(p) + 330 > stack.size()) {
        heap.resize(static_cast<std::size_t>(p) + 330);
        buffer = heap;
    }
    const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), shown, std::chars_format::fixed, p);
    if (ec != std::errc()) return {};
    return std::string(buffer.data(), end);
}

double ConvertTemperature(double value, bool dataIsFahrenheit, bool displayIsFahrenheit)
{
    if (dataIsFahrenheit && !displayIsFahrenheit) return (value - 32) * 0.5555555555555556;
    if (!dataIsFahrenheit && displayIsFahrenheit) return value * 1.8 + 32;
    return value;
}

std::string NormalizeTemperatureUnit(std::string_view unit)
{
    // Older profiles and report files stored units in the ANSI code page (the degree sign is the
    // one byte 0xB0). Such a text is never valid UTF-8, so a valid text is kept as it is and any
    // other is read as Latin-1.
    if (platform::Utf16ToUtf8(platform::Utf8ToUtf16(unit)) == unit) return std::string(unit);
    std::string out;
    out.reserve(unit.size() * 2);
    for (const char c : unit) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x80) {
            out += c;
        } else {
            out += static_cast<char>(0xC0 | (u >> 6));
            out += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return out;
}

std::optional<std::string> FormatLocalTime(const SYSTEMTIME& time, const std::string& pattern, const DateNames& names)
{
    if (platform::IsTimeNotSet(time)) return std::nullopt;
    if (!platform::IsValidSystemTime(time)) return std::nullopt;

    tzset();
    std::tm tm = platform::ToTm(time);
    tm.tm_isdst = -1;
    const std::time_t seconds = std::mktime(&tm);
    if (seconds == static_cast<std::time_t>(-1)) return std::nullopt;
    std::tm local{};
    if (localtime_r(&seconds, &local) == nullptr) return std::nullopt;
    // The zone's offset and name are the PC's, but the fields are a clock reading as they stand
    // (a recorder's, whose zone may not be the PC's): read in the PC's zone, a time its clocks
    // skip would print an hour on. The days of the week and year follow the calendar alone.
    std::tm fields = platform::ToTm(time);
    fields.tm_isdst = 0;
    if (timegm(&fields) == static_cast<std::time_t>(-1)) return std::nullopt;
    local.tm_year = fields.tm_year;
    local.tm_mon = fields.tm_mon;
    local.tm_mday = fields.tm_mday;
    local.tm_hour = fields.tm_hour;
    local.tm_min = fields.tm_min;
    local.tm_sec = fields.tm_sec;
    local.tm_wday = fields.tm_wday;
    local.tm_yday = fields.tm_yday;
    if (pattern.empty()) return std::string();

    const locale_t c = platform::CLocale();
    if (c == static_cast<locale_t>(nullptr)) return std::nullopt;
    const std::string named = WithNames(pattern, local, names);
    // strftime gives 0 both for "did not fit" and for an empty result; grow a few times, then
    // take the result as empty. Long names make a long pattern, so the last size grows with it.
    const std::size_t largest = std::max<std::size_t>(65536, named.size() * 16);
    for (std::size_t size = 256;; size = std::min(size * 4, largest)) {
        std::vector<char> buffer(size);
        const std::size_t n = strftime_l(buffer.data(), buffer.size(), named.c_str(), &local, c);
        if (n > 0) return std::string(buffer.data(), n);
        if (size == largest) break;
    }
    return std::string();
}

}  // namespace localization
