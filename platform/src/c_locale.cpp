// The "C" locale object, made once per library that links the platform.
#include "platform/c_locale.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace platform {

locale_t CLocale()
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t{});
    return c;
}

std::optional<double> LeadingDecimal(std::string_view text)
{
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p != end && std::isspace(static_cast<unsigned char>(*p))) ++p;
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    const auto digit = [end](const char* at) { return at != end && std::isdigit(static_cast<unsigned char>(*at)); };
    if (!digit(p) && !(p != end && *p == '.' && digit(p + 1))) return std::nullopt;
    double value = 0.0;
    const auto result = std::from_chars(p, end, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        // from_chars says the same of a number too small for a double as of one too large;
        // strtod tells them apart (0 or the nearest tiny number against HUGE_VAL). The text is
        // decimal here, so it reads it as from_chars would.
        const locale_t c = CLocale();
        value = c != locale_t{} ? strtod_l(std::string(p, result.ptr).c_str(), nullptr, c) : HUGE_VAL;
    } else if (result.ec != std::errc{}) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

}  // namespace platform
