// Calendar arithmetic on local calendar times.
#include "Generator/Calendar.h"

#include "platform/recording_clock.h"
#include "platform/systemtime.h"

#include <cmath>
#include <cstdint>
#include <ctime>

namespace Generator {

namespace {

// Converts between local calendar fields and seconds since 1970, and adds amounts of time to those
// fields. The conversions go through the given recording clock, or through the C library's local
// time when there is none. Sums work on the day of the year: DayOfYear turns a date into a number,
// AddDays carries it across year ends, and FromDayOfYear turns it back into month and day. A day
// up to 31 is accepted in every month, so a date such as February 31 can exist until a later step
// rolls it over. ToTime and ToTimeAfter report failure as -1, Add as false and FromTime as an
// empty result.
constexpr int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr int kLastYear = 9999;
// The third field is the day of the week: 1 January 1970 was a Thursday, hence 4. Subtracting this
// constant moves a count of milliseconds since 1601 to one since 1970.
const std::int64_t kUnixEpochMs = platform::ToMillis1601(SYSTEMTIME{1970, 1, 4, 1, 0, 0, 0, 0});

int YearLength(int year) { return IsLeapYear(year) ? 366 : 365; }

// The day is checked against 31 and not against the length of the month, and the year has an upper
// limit here but no lower one; ToTime and ToTimeAfter add their own limit of 1900.
bool FieldsInRange(const CalendarTime& t)
{
    return t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= 31 && t.hour >= 0 && t.hour <= 23 &&
           t.minute >= 0 && t.minute <= 59 && t.second >= 0 && t.second <= 59 && t.year <= kLastYear;
}

// Adds whole days through the year lengths; false when the year would pass the last one.
bool AddDays(CalendarTime& t, long long days)
{
    // A day past the month's end is folded in here: February 31, 2023 is day 31 + 31 = 62, which
    // comes back as March 3.
    long long n = DayOfYear(t.year, t.month, t.day) + days;
    int year = t.year;
    // December 31, 2023 plus one day gives 366, more than the 365 days of 2023, so n becomes 1 and
    // the year 2024.
    while (n > YearLength(year)) {
        n -= YearLength(year);
        if (++year > kLastYear) return false;
    }
    int month = 0;
    int day = 0;
    // t is written after the last check, so a failed call leaves it as it was.
    if (!FromDayOfYear(year, static_cast<int>(n), month, day)) return false;
    t.year = year;
    t.month = month;
    t.day = day;
    return true;
}

struct PassSeconds {
    double later = 0;
    double earlier = 0;
};

// The seconds since 1970 UTC of both passes of local fields (the same where the clock shows
// them once); fields in range, a day past the month's end rolling over.
PassSeconds ClockSeconds(const SYSTEMTIME& fields, const platform::RecordingClock& clock)
{
    // Local fields can name two instants when the clock is set back, and both are kept so that the
    // caller can choose.
    const platform::RecordingClock::Instants instants = clock.InstantsOfLocal(platform::ToMillis1601(fields));
    return {static_cast<double>((instants.later - kUnixEpochMs) / 1000),
            static_cast<double>((instants.earlier - kUnixEpochMs) / 1000)};
}

}  // namespace

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int MonthLength(int year, int month)
{
    if (month < 1 || month > 12) return -1;
    return month == 2 && IsLeapYear(year) ? 29 : kMonthDays[month - 1];
}

// The day is added without a check, which lets AddDays pass a day past the month's end. A month
// outside 1 to 12 gives -1.
int DayOfYear(int year, int month, int day)
{
    if (month < 1 || month > 12) return -1;
    int n = day;
    for (int m = 1; m < month; ++m) n += MonthLength(year, m);
    return n;
}

// The inverse of DayOfYear: takes off whole months until n falls inside one. In 2024 day 60 is
// February 29 (31 + 29 >= 60); in 2023 it is March 1 (60 - 59). When n is outside the year, month
// and day stay unchanged.
bool FromDayOfYear(int year, int n, int& month, int& day)
{
    if (n < 1 || n > YearLength(year)) return false;
    int before = 0;
    for (int m = 1; m <= 12; ++m) {
        const int length = MonthLength(year, m);
        if (before + length >= n) {
            month = m;
            day = n - before;
            return true;
        }
        before += length;
    }
    return false;
}

CalendarTime CalendarTime::Make(int year, int month, int day, int hour, int minute, int second)
{
    CalendarTime t;
    t.year = year;
    t.month = month;
    t.day = day;
    t.hour = hour;
    t.minute = minute;
    t.second = second;
    return t;
}

std::optional<CalendarTime> CalendarTime::FromTime(double seconds, const platform::RecordingClock* clock)
{
    // The limit keeps the cast and the multiplication by 1000 below within 64 bits: 1e15 seconds
    // are 1e18 milliseconds.
    if (!std::isfinite(seconds) || std::fabs(seconds) > 1e15) return std::nullopt;
    if (clock != nullptr) {
        const std::int64_t instantMs = static_cast<std::int64_t>(std::trunc(seconds)) * 1000 + kUnixEpochMs;
        const std::optional<SYSTEMTIME> f = platform::FromMillis1601(clock->LocalMs(instantMs));
        if (!f) return std::nullopt;
        return Make(f->wYear, f->wMonth, f->wDay, f->wHour, f->wMinute, f->wSecond);
    }
    const std::time_t t = static_cast<std::time_t>(std::trunc(seconds));
    std::tm tm{};
    if (localtime_r(&t, &tm) == nullptr) return std::nullopt;
    return Make(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

double CalendarTime::ToTimeAfter(double after, const platform::RecordingClock* clock) const
{
    if (clock == nullptr) return ToTime();
    if (year < 1900 || !FieldsInRange(*this)) return -1;
    const auto field = [](int value) { return static_cast<std::uint16_t>(value); };
    const PassSeconds passes =
        ClockSeconds(SYSTEMTIME{field(year), field(month), 0, field(day), field(hour), field(minute), field(second), 0}, *clock);
    // With passes at 1000 and 4600, after = 500 gives 1000 and after = 2000 gives 4600. The later
    // pass is also the answer when neither lies after the given time.
    return passes.earlier > after ? passes.earlier : passes.later;
}

// Works on a copy, so that a false result leaves this time unchanged. Years and months go first
// because the number of days in a year depends on the year reached.
bool CalendarTime::Add(const CalendarTime& inc)
{
    if (!FieldsInRange(*this)) return false;
    if (inc.year < 0 || inc.month < 0 || inc.day < 0 || inc.hour < 0 || inc.minute < 0 || inc.second < 0)
        return false;
    CalendarTime t = *this;
    if (inc.year != 0) {
        if (inc.year > kLastYear - t.year) return false;
        t.year += inc.year;
    }
    if (inc.month != 0) {
        // Months count from 0 here: November plus 3 gives 13, so one year is carried and 13 % 12 +
        // 1 is February. The day is not shortened to fit the new month.
        const long long months = static_cast<long long>(t.month) - 1 + inc.month;
        if (months / 12 > kLastYear - t.year) return false;
        t.year += static_cast<int>(months / 12);
        t.month = static_cast<int>(months % 12) + 1;
    }
    if (inc.day != 0 && !AddDays(t, inc.day)) return false;
    // Seconds, minutes and hours carry upwards; each carry is added like an amount of its own.
    const long long seconds = static_cast<long long>(t.second) + inc.second;
    // 23:59:30 plus 45 seconds: 75 seconds carry one minute, 60 minutes carry one hour, 24 hours
    // carry one day, and 00:00:15 remains.
    const long long minutes = t.minute + inc.minute + (inc.second != 0 ? seconds / 60 : 0);
    const long long hours = t.hour + inc.hour + (inc.minute != 0 || inc.second != 0 ? minutes / 60 : 0);
    if (inc.hour != 0 || inc.minute != 0 || inc.second != 0) {
        if (hours / 24 != 0 && !AddDays(t, hours / 24)) return false;
        t.hour = static_cast<int>(hours % 24);
        t.minute = static_cast<int>(minutes % 60);
        t.second = static_cast<int>(seconds % 60);
    }
    *this = t;
    return true;
}

// Compares the fields as they stand, so February 31 and March 3 differ although both can name the
// same day.
bool CalendarTime::Equal(const CalendarTime& o) const
{
    return year == o.year && month == o.month && day == o.day && hour == o.hour && minute == o.minute &&
           second == o.second;
}

bool CalendarTime::Less(const CalendarTime& o) const
{
    const int a[6] = {year, month, day, hour, minute, second};
    const int b[6] = {o.year, o.month, o.day, o.hour, o.minute, o.second};
    for (int i = 0; i < 6; ++i) {
        if (a[i] != b[i]) return a[i] < b[i];
    }
    return false;
}

bool CalendarTime::LessOrEqual(const CalendarTime& o) const { return Less(o) || Equal(o); }

double CalendarTime::ToTime(const platform::RecordingClock* clock) const
{
    if (year < 1900 || !FieldsInRange(*this)) return -1;
    // In range every field fits a SYSTEMTIME; a day past the month's end stays as it is, for
    // mktime (or the day count since 1601) to roll into the next month.
    const auto field = [](int value) { return static_cast<std::uint16_t>(value); };
    const SYSTEMTIME fields{field(year), field(month), 0, field(day), field(hour), field(minute), field(second), 0};
    // Where the clock shows these fields twice, the later pass counts; ToTimeAfter can return the
    // earlier one.
    if (clock != nullptr) return ClockSeconds(fields, *clock).later;
    std::tm tm = platform::ToTm(fields);
    const std::time_t t = std::mktime(&tm);
    if (t == static_cast<std::time_t>(-1)) return -1;
    return static_cast<double>(t);
}

}  // namespace Generator
