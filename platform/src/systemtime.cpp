// Calendar arithmetic for SYSTEMTIME; local time goes through the C library so TZ rules apply.
#include "platform/systemtime.h"

#include <cmath>
#include <limits>

namespace platform {
namespace {

// Converts SYSTEMTIME to and from FILETIME, OLE dates, Unix seconds and the C library's tm. Most
// paths meet in a signed count of milliseconds since 1601-01-01, made by ToMillis1601 and split
// again by FromMillis1601, so the calendar arithmetic sits in one place. Local time takes another
// path: the fields go into a tm, mktime proposes instants and localtime_r confirms them.
// Conversions that can fail return nullopt, whereas those returning a plain value do not check
// their input, so IsValidSystemTime belongs before them when the fields are in doubt.
constexpr std::int64_t kMsPerDay = 86'400'000;
// Days from 1601-01-01 to 1970-01-01 and to 1899-12-30.
constexpr std::int64_t kDays1601To1970 = 134'774;
constexpr std::int64_t kDays1601To1899 = 109'205;

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month must be 1 to 12, because it indexes the table directly.
int DaysInMonth(int y, int m)
{
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    // Years are counted from March, which puts the leap day at the end of the year; January and
    // February belong to the year before.
    y -= m <= 2;
    // Rounds down for negative years too, so that the year within the 400-year era stays 0 to 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // Day of the year from 1 March: 1 January has month index 10 and gives (153 * 10 + 2) / 5 =
    // 306.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era has 146097 days. For 1970-01-01 the era is 4 and the day within it 135080, so 584388
    // + 135080 - 719468 = 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The inverse of DaysFromCivil, again with years starting in March. Day 0 becomes day 135080 of
// era 4, then year 369 of that era and day 306 of that year, which is 1 January 1970.
void CivilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days passed so far, so that a plain division by 365 gives the year.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    // Gives January and February back to the civil year they open.
    y += m <= 2;
}

// Division that rounds down, where C++ rounds towards zero: -1 by 1000 gives -1, not 0. This keeps
// the remainder from going negative for times before an epoch.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b)
{
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

}  // namespace

bool IsValidSystemTime(const SYSTEMTIME& t)
{
    if (t.wYear < 1601 || t.wYear > 30827 || t.wMonth < 1 || t.wMonth > 12) return false;
    // Runs after the month test, which DaysInMonth relies on. The day of the week is not checked.
    if (t.wDay < 1 || t.wDay > DaysInMonth(t.wYear, t.wMonth)) return false;
    return t.wHour < 24 && t.wMinute < 60 && t.wSecond < 60 && t.wMilliseconds < 1000;
}

// Sunday is 0. The added 7 keeps the sum positive before 1970: day -1 gives -1 + 7 + 4 = 10, and
// 10 % 7 = 3, a Wednesday.
int DayOfWeek(int year, int month, int day)
{
    const std::int64_t days = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    // 1970-01-01 was a Thursday (4).
    return static_cast<int>(((days % 7) + 7 + 4) % 7);
}

std::int64_t ToMillis1601(const SYSTEMTIME& t)
{
    const std::int64_t days = DaysFromCivil(t.wYear, t.wMonth, t.wDay) + kDays1601To1970;
    return days * kMsPerDay + ((t.wHour * 60LL + t.wMinute) * 60LL + t.wSecond) * 1000LL + t.wMilliseconds;
}

std::optional<SYSTEMTIME> FromMillis1601(std::int64_t ms)
{
    // With -1 ms the day is -1 and the rest 86399999, which lands in the year 1600 and is refused
    // below.
    const std::int64_t days1601 = FloorDiv(ms, kMsPerDay);
    std::int64_t rest = ms - days1601 * kMsPerDay;
    std::int64_t y = 0;
    unsigned m = 0;
    unsigned d = 0;
    CivilFromDays(days1601 - kDays1601To1970, y, m, d);
    if (y < 1601 || y > 30827) return std::nullopt;
    SYSTEMTIME t;
    t.wYear = static_cast<std::uint16_t>(y);
    t.wMonth = static_cast<std::uint16_t>(m);
    t.wDay = static_cast<std::uint16_t>(d);
    // Computed from the date, so the result does not depend on a weekday the caller once supplied.
    t.wDayOfWeek = static_cast<std::uint16_t>(DayOfWeek(static_cast<int>(y), static_cast<int>(m), static_cast<int>(d)));
    t.wMilliseconds = static_cast<std::uint16_t>(rest % 1000);
    rest /= 1000;
    t.wSecond = static_cast<std::uint16_t>(rest % 60);
    rest /= 60;
    t.wMinute = static_cast<std::uint16_t>(rest % 60);
    t.wHour = static_cast<std::uint16_t>(rest / 60);
    return t;
}

FILETIME ToFileTime(const SYSTEMTIME& t)
{
    // A FILETIME tick is 100 ns, so a millisecond has 10,000 of them. The count is cast to
    // unsigned, so the date must not lie before 1601.
    const auto ticks = static_cast<std::uint64_t>(ToMillis1601(t)) * 10'000ULL;
    return FILETIME{static_cast<std::uint32_t>(ticks & 0xFFFFFFFFULL), static_cast<std::uint32_t>(ticks >> 32)};
}

std::optional<SYSTEMTIME> FromFileTime(const FILETIME& ft)
{
    const std::uint64_t ticks = (static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    // Ticks with the top bit set are refused.
    if (ticks > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return FromMillis1601(static_cast<std::int64_t>(ticks / 10'000ULL));
}

DATE ToOleDate(const SYSTEMTIME& t)
{
    const std::int64_t ms = ToMillis1601(t) - kDays1601To1899 * kMsPerDay;
    // 1899-12-28 18:00 is 30 hours before the epoch: the day rounds down to -2, the rest is 18
    // hours or 0.75, and the result is -2.75.
    const std::int64_t days = FloorDiv(ms, kMsPerDay);
    const double fraction = static_cast<double>(ms - days * kMsPerDay) / static_cast<double>(kMsPerDay);
    // Before the epoch the day counts down while the fraction still counts the time of day.
    return days >= 0 ? static_cast<double>(days) + fraction : static_cast<double>(days) - fraction;
}

std::optional<SYSTEMTIME> FromOleDate(DATE d)
{
    // Infinity and NaN must be turned away before the casts to integers below.
    if (!std::isfinite(d) || d < -657435.0 || d > 2958466.0) return std::nullopt;
    const double whole = std::trunc(d);
    const double fraction = std::fabs(d - whole);
    auto msOfDay = static_cast<std::int64_t>(std::llround(fraction * static_cast<double>(kMsPerDay)));
    auto days = static_cast<std::int64_t>(whole);
    if (msOfDay >= kMsPerDay) {  // rounding reached midnight of the next calendar day
        msOfDay -= kMsPerDay;
        days += d >= 0 ? 1 : -1;
    }
    // Dates before 1601 pass the range test above but end as nullopt here, because FromMillis1601
    // refuses them.
    return FromMillis1601((days + kDays1601To1899) * kMsPerDay + msOfDay);
}

std::int64_t ToUnixSeconds(const SYSTEMTIME& t)
{
    // Rounds down, so half a second before 1970 gives -1; with its 500 ms, FromUnixSeconds(-1,
    // 500) leads back to the same instant.
    return FloorDiv(ToMillis1601(t) - kDays1601To1970 * kMsPerDay, 1000);
}

std::optional<SYSTEMTIME> FromUnixSeconds(std::int64_t seconds, int milliseconds)
{
    if (milliseconds < 0 || milliseconds > 999) return std::nullopt;
    if (seconds > std::numeric_limits<std::int64_t>::max() / 1000 - kDays1601To1970 * 86400) return std::nullopt;
    // The earliest second accepted is -11644473600, the start of 1601.
    if (seconds < -kDays1601To1970 * 86400) return std::nullopt;
    return FromMillis1601((seconds + kDays1601To1970 * 86400) * 1000 + milliseconds);
}

SYSTEMTIME FromTm(const std::tm& tm, int milliseconds)
{
    SYSTEMTIME t;
    t.wYear = static_cast<std::uint16_t>(tm.tm_year + 1900);
    t.wMonth = static_cast<std::uint16_t>(tm.tm_mon + 1);
    t.wDay = static_cast<std::uint16_t>(tm.tm_mday);
    t.wDayOfWeek = static_cast<std::uint16_t>(tm.tm_wday);
    t.wHour = static_cast<std::uint16_t>(tm.tm_hour);
    t.wMinute = static_cast<std::uint16_t>(tm.tm_min);
    // A tm may hold a leap second, 60, which IsValidSystemTime would refuse, so it is held at 59.
    t.wSecond = static_cast<std::uint16_t>(tm.tm_sec > 59 ? 59 : tm.tm_sec);
    t.wMilliseconds = static_cast<std::uint16_t>(milliseconds);
    return t;
}

std::tm ToTm(const SYSTEMTIME& t)
{
    std::tm tm{};
    tm.tm_year = t.wYear - 1900;
    tm.tm_mon = t.wMonth - 1;
    tm.tm_mday = t.wDay;
    tm.tm_hour = t.wHour;
    tm.tm_min = t.wMinute;
    tm.tm_sec = t.wSecond;
    tm.tm_wday = DayOfWeek(t.wYear, t.wMonth, t.wDay);
    // LocalFieldsReadings does not use this flag; it tries both settings itself.
    tm.tm_isdst = -1;
    return tm;
}

namespace {

// mktime of the fields with the daylight-saving flag given; nullopt when it fails.
std::optional<std::time_t> MakeTime(const std::tm& fields, int isDst)
{
    // mktime rewrites the struct it is given, so it works on a copy and the caller's fields stay
    // fit for comparison.
    std::tm tm = fields;
    tm.tm_isdst = isDst;
    const std::time_t secs = std::mktime(&tm);
    if (secs == static_cast<std::time_t>(-1) &&
        !(fields.tm_year == 69 && fields.tm_mon == 11 && fields.tm_mday == 31))
        return std::nullopt;
    return secs;
}

// mktime accepts a daylight-saving flag that does not apply and shifts the clock to suit it.
// Converting back and comparing the fields exposes such a reading.
bool ShowsFields(std::time_t secs, const std::tm& fields)
{
    std::tm back{};
    if (localtime_r(&secs, &back) == nullptr) return false;
    return back.tm_year == fields.tm_year && back.tm_mon == fields.tm_mon && back.tm_mday == fields.tm_mday &&
           back.tm_hour == fields.tm_hour && back.tm_min == fields.tm_min && back.tm_sec == fields.tm_sec;
}

}  // namespace

std::optional<LocalReadings> LocalFieldsReadings(const std::tm& local)
{
    // Fields out of range carry over first, as plain calendar arithmetic, so that the readings
    // below can be checked against the clock fields they stand for.
    std::tm fields = local;
    fields.tm_isdst = 0;
    // Called for its effect on the struct, not its result: 25:00 on the 3rd becomes 01:00 on the
    // 4th.
    timegm(&fields);
    // With the flag left to mktime (-1), glibc settles a repeated clock time by the offset of its
    // previous call, so one time gave either instant depending on what was converted before.
    // Both readings are tried instead and those the clock really shows are kept; a skipped time
    // takes standard time, the offset before the change.
    std::optional<std::time_t> earlier, later;
    for (const int isDst : {0, 1}) {
        const std::optional<std::time_t> secs = MakeTime(fields, isDst);
        if (!secs || !ShowsFields(*secs, fields)) continue;
        // When Berlin's clocks go back, 02:30 is shown at 00:30 UTC with the flag 1 and at 01:30
        // UTC with 0. Both pass the check, so earlier and later end an hour apart; for a time
        // shown once they are equal.
        if (!later || *secs > *later) later = secs;
        if (!earlier || *secs < *earlier) earlier = secs;
    }
    // Neither reading was shown, as with Berlin's 02:30 when the clocks go forward. Standard time
    // makes it 01:30 UTC, which the clock shows as 03:30.
    if (!later) later = MakeTime(fields, 0);
    if (!later) later = MakeTime(fields, -1);
    if (!later) return std::nullopt;
    if (!earlier) earlier = later;
    return LocalReadings{static_cast<std::int64_t>(*earlier), static_cast<std::int64_t>(*later)};
}

std::optional<std::int64_t> LocalFieldsToUnixSeconds(const std::tm& local)
{
    const std::optional<LocalReadings> readings = LocalFieldsReadings(local);
    if (!readings) return std::nullopt;
    // A repeated clock time is taken as its second pass. LocalToUtc inherits this, so an instant
    // from the first pass does not survive UtcToLocal and back.
    return readings->later;
}

std::optional<std::int64_t> LocalFieldsToUnixMillis(const SYSTEMTIME& local)
{
    const std::optional<std::int64_t> secs = LocalFieldsToUnixSeconds(ToTm(local));
    if (!secs) return std::nullopt;
    // The fields are not validated here, unlike in LocalToUtc: out-of-range ones carry over in
    // LocalFieldsReadings.
    return *secs * 1000 + local.wMilliseconds;
}

std::optional<SYSTEMTIME> LocalToUtc(const SYSTEMTIME& local)
{
    if (!IsValidSystemTime(local)) return std::nullopt;
    const std::optional<std::int64_t> secs = LocalFieldsToUnixSeconds(ToTm(local));
    if (!secs) return std::nullopt;
    return FromUnixSeconds(*secs, local.wMilliseconds);
}

std::optional<SYSTEMTIME> UtcToLocal(const SYSTEMTIME& utc)
{
    if (!IsValidSystemTime(utc)) return std::nullopt;
    // The milliseconds are left out here and put back by FromTm; since the seconds round down,
    // this also holds before 1970.
    const auto secs = static_cast<std::time_t>(ToUnixSeconds(utc));
    std::tm tm{};
    if (localtime_r(&secs, &tm) == nullptr) return std::nullopt;
    return FromTm(tm, utc.wMilliseconds);
}

SYSTEMTIME NowUtc()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return FromUnixSeconds(ts.tv_sec, static_cast<int>(ts.tv_nsec / 1'000'000)).value_or(kTimeNotSet);
}

SYSTEMTIME NowLocal()
{
    const SYSTEMTIME utc = NowUtc();
    // If the local conversion fails, the UTC time is returned in its place.
    return UtcToLocal(utc).value_or(utc);
}

}  // namespace platform
