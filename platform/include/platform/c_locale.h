// The "C" locale as an object, for conversions (strtod_l, strftime_l, ...) that must read and
// write numbers and times the same whatever locale the process or a thread has chosen.
#pragma once

#include <locale.h>

namespace platform {

// Made once; null only when the C library cannot make it.
locale_t CLocale();

}  // namespace platform
