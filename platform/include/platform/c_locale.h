// The "C" locale as an object, for conversions (strtod_l, strftime_l, ...) that must read and
// write numbers and times the same whatever locale the process or a thread has chosen.
#pragma once

#include <locale.h>

#include <optional>
#include <string_view>

namespace platform {

// Made once; null only when the C library cannot make it.
locale_t CLocale();

// The decimal number `text` begins with, "." its separator whatever the locale: blanks before it
// are skipped, an optional sign, then a digit (or "." and a digit); what follows is ignored.
// "nan", "inf" and hexadecimal are no number. A number too small for a double reads as the
// nearest one (0 or a tiny number), one too large as an infinity of its sign.
std::optional<double> LeadingDecimal(std::string_view text);

}  // namespace platform
