// OLE date <-> SYSTEMTIME in whole seconds over the proleptic Gregorian calendar of <chrono>.
#include "platform/oledate.h"

#include <chrono>
#include <cmath>

namespace platform {
namespace {

// Converts between SYSTEMTIME and an OLE date, a double whose whole part counts days from
// 1899-12-30 and whose fraction is the time of day. Both directions check the input first and
// write through the pointer just on success, so a false return leaves the caller's value
// untouched. They work in whole seconds: milliseconds are ignored on the way in and set to zero on
// the way out.
constexpr long long kSecondsPerDay = 86'400;
constexpr std::chrono::sys_days kOleEpoch = std::chrono::sys_days{std::chrono::year{1899} / 12 / 30};

}  // namespace

bool SystemTimeToVariantTime(const SYSTEMTIME& time, DATE* date)
{
    using namespace std::chrono;
    if (date == nullptr || time.wYear < 100 || time.wYear > 9999) return false;
    // ok() refuses a day the month does not have, such as 30 February, before sys_days counts with
    // it.
    const year_month_day ymd{year{time.wYear}, month{time.wMonth}, day{time.wDay}};
    if (!ymd.ok() || time.wHour > 23 || time.wMinute > 59 || time.wSecond > 59) return false;
    const long long days = (sys_days{ymd} - kOleEpoch).count();
    // 06:00 gives 21600 / 86400 = 0.25, so 1899-12-29 06:00, day -1, is stored as -1.25 and not as
    // -0.75.
    const double fraction =
        static_cast<double>((time.wHour * 60LL + time.wMinute) * 60LL + time.wSecond) / static_cast<double>(kSecondsPerDay);
    // Before the epoch the day counts down while the fraction still counts the time of day.
    *date = days >= 0 ? static_cast<double>(days) + fraction : static_cast<double>(days) - fraction;
    return true;
}

bool VariantTimeToSystemTime(DATE date, SYSTEMTIME* time)
{
    using namespace std::chrono;
    // The finite and range tests must come before the cast to an integer below, which is undefined
    // for a double that does not fit.
    if (time == nullptr || !std::isfinite(date) || date <= kOleDateBeforeMin || date >= kOleDateMax + 0.5 / kSecondsPerDay)
        return false;
    const double whole = std::trunc(date);
    long long days = static_cast<long long>(whole);
    // The distance from the whole part is the time of day on both sides of the epoch: -1.25 gives
    // 0.25, which is 21600 seconds.
    long long seconds = std::llround(std::fabs(date - whole) * static_cast<double>(kSecondsPerDay));
    if (seconds >= kSecondsPerDay) {  // rounding reached the midnight that ends this calendar day
        seconds -= kSecondsPerDay;
        ++days;
    }
    const sys_days calendarDay = kOleEpoch + std::chrono::days{days};
    const year_month_day ymd{calendarDay};
    // Tested after the carry, because rounding can move the date on by a day.
    if (static_cast<int>(ymd.year()) > 9999) return false;
    SYSTEMTIME out;
    out.wYear = static_cast<std::uint16_t>(static_cast<int>(ymd.year()));
    out.wMonth = static_cast<std::uint16_t>(static_cast<unsigned>(ymd.month()));
    out.wDay = static_cast<std::uint16_t>(static_cast<unsigned>(ymd.day()));
    out.wDayOfWeek = static_cast<std::uint16_t>(weekday{calendarDay}.c_encoding());
    out.wHour = static_cast<std::uint16_t>(seconds / 3600);
    out.wMinute = static_cast<std::uint16_t>(seconds / 60 % 60);
    out.wSecond = static_cast<std::uint16_t>(seconds % 60);
    out.wMilliseconds = 0;
    *time = out;
    return true;
}

}  // namespace platform
