// Time arithmetic of the survey computations over the platform's calendar conversions.
#include "Docwright/SurveyTime.h"

#include "platform/systemtime.h"

namespace Docwright {

std::int64_t InstantMs(const SYSTEMTIME& t)
{
    return platform::IsValidSystemTime(t) ? platform::ToMillis1601(t) : 0;
}

SYSTEMTIME ShiftMs(const SYSTEMTIME& t, std::int64_t ms) { return FromInstantMs(InstantMs(t) + ms); }

SYSTEMTIME FromInstantMs(std::int64_t ms) { return platform::FromMillis1601(ms).value_or(SYSTEMTIME{}); }

std::int64_t ElapsedMs(const SYSTEMTIME& from, const SYSTEMTIME& to)
{
    // Invalid times keep their place before every real reading: the 1601 epoch on this scale.
    static const std::int64_t kEarliest = -platform::ToMillis1601(SYSTEMTIME{1970, 1, 4, 1, 0, 0, 0, 0});
    const auto instant = [](const SYSTEMTIME& t) {
        if (!platform::IsValidSystemTime(t)) return kEarliest;
        return platform::LocalFieldsToUnixMillis(t).value_or(kEarliest);
    };
    return instant(to) - instant(from);
}

std::int64_t CalendarSeconds(const SYSTEMTIME& local)
{
    if (local.wYear < 1900) return 0;
    SYSTEMTIME whole = local;
    whole.wMilliseconds = 0;
    if (!platform::IsValidSystemTime(whole)) throw CalendarError("calendar time with a field out of range");
    const auto utc = platform::LocalToUtc(whole);
    if (!utc) throw CalendarError("local time the calendar cannot represent");
    return platform::ToUnixSeconds(*utc);
}

SYSTEMTIME LocalFromCalendarSeconds(std::int64_t seconds)
{
    const auto utc = platform::FromUnixSeconds(seconds);
    const auto local = utc ? platform::UtcToLocal(*utc) : std::nullopt;
    if (!local) throw CalendarError("calendar time out of range");
    return *local;
}

}  // namespace Docwright
