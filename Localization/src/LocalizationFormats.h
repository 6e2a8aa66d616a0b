// Pure formatting rules of the localization object: patterns, numbers, temperatures and times.
#pragma once

#include "platform/wintypes.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace localization {

// The longest strftime pattern ConvertPattern gives; a user pattern that converts to more is cut
// before the first token or separator that would pass it.
inline constexpr std::size_t kMaxNativePatternBytes = 1024;

// User date/time pattern -> strftime pattern, token by token (see the implementation).
std::string ConvertPattern(std::string_view pattern);

// One token of a user pattern -> its strftime form: the first table entry the token holds is
// replaced wherever it stands in the token; a token without one stays as it is.
std::string ConvertToken(std::string_view token);

// The value with `decimals` decimals (clamped to 0..maxDecimals), "." as decimal separator.
std::string FormatNumber(double value, int decimals, int maxDecimals);

// Celsius <-> Fahrenheit as the flags say; equal units give the value unchanged.
double ConvertTemperature(double value, bool dataIsFahrenheit, bool displayIsFahrenheit);

// See Localization::NormalizeTemperatureUnit.
std::string NormalizeTemperatureUnit(std::string_view unit);

// The names a date pattern prints: months from January, week days from Sunday, each whole and
// short, and the two halves of the day (before and after noon).
struct DateNames {
    std::array<std::string, 12> months;
    std::array<std::string, 12> shortMonths;
    std::array<std::string, 7> days;
    std::array<std::string, 7> shortDays;
    std::array<std::string, 2> halves;
};

// The "C" locale's names, which the report printed before it had names of its own.
const DateNames& EnglishDateNames();

// The SYSTEMTIME's fields as they stand (a local clock reading, in whatever zone it was read;
// the offset and zone name those of the PC's zone there) formatted with a strftime pattern in the "C" locale, the names of %A, %a, %B, %b and %p taken
// from `names`. Nullopt for a year of 1971 or earlier, for fields out of range, and for a time
// the C library cannot represent.
std::optional<std::string> FormatLocalTime(const SYSTEMTIME& time, const std::string& pattern,
                                           const DateNames& names = EnglishDateNames());

}  // namespace localization
