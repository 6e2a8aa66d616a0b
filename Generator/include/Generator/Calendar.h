// Broken-down local calendar times and the calendar arithmetic that steps a time axis by
// seconds, minutes, hours, days, months and years.
#pragma once

#include <optional>

namespace platform {
struct RecordingClock;
}

namespace Generator {

bool IsLeapYear(int year);
// Days of the month; -1 for a month outside 1 to 12.
int MonthLength(int year, int month);
// The day plus the lengths of the earlier months; -1 for a month outside 1 to 12.
int DayOfYear(int year, int month, int day);
// Month and day of the n-th day of the year (1-based). False, and nothing set, when n is
// outside 1 to the length of the year.
bool FromDayOfYear(int year, int n, int& month, int& day);

// A local calendar time, or an amount of calendar units to add. The seventh field is carried
// and never read.
struct CalendarTime {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int reserved = 0;

    static CalendarTime Make(int year, int month, int day, int hour, int minute, int second);
    // The local calendar time of seconds since 1970-01-01 UTC (truncated to whole seconds) on the
    // recording's clock, or the PC's zone where it is null; nothing when it cannot be converted.
    static std::optional<CalendarTime> FromTime(double seconds, const platform::RecordingClock* clock = nullptr);

    // Adds the increment's years, then months (carrying into the year), days (carrying through
    // the year lengths), hours, minutes and seconds (each carrying upwards). A unit whose amount
    // is 0 leaves the record alone, so 31 January plus one month stays 31 February until ToTime
    // turns it into early March. Refused (false, record unchanged) when this record's fields are
    // out of range (month 1-12, day 1-31, hour 0-23, minute and second 0-59), an amount is
    // negative, or the year would pass 9999.
    bool Add(const CalendarTime& increment);

    bool Equal(const CalendarTime& other) const;
    bool Less(const CalendarTime& other) const;
    bool LessOrEqual(const CalendarTime& other) const;

    // Seconds since 1970-01-01 UTC of this record taken as local time (of the recording's clock,
    // else daylight saving as the system decides; a time the clock repeats is its second pass;
    // days beyond the month's end roll into the next month), or -1 when the day is not 1-31, the
    // month not 1-12, the year before 1900 or after 9999, a time field is out of range, or the
    // system cannot convert it.
    double ToTime(const platform::RecordingClock* clock = nullptr) const;
    // ToTime, but of a time the recording's clock shows twice the first pass later than `after`
    // (seconds since 1970 UTC), the second where the first is not; without a clock ToTime().
    double ToTimeAfter(double after, const platform::RecordingClock* clock) const;
};

}  // namespace Generator
