// The "C" locale object, made once per library that links the platform.
#include "platform/c_locale.h"

namespace platform {

locale_t CLocale()
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t{});
    return c;
}

}  // namespace platform
