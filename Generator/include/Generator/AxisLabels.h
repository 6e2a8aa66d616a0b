// Tick label texts of chart axes: numbers, dates, times, weekdays, weeks, months, years, hours,
// minutes and elapsed times. Time values are seconds since 1970-01-01 UTC shown in local time
// (of the recording's clock where the formats carry one).
#pragma once

#include "platform/recording_clock.h"

#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace Generator {

// Label types of a scale.
constexpr int LABEL_DATE_TIME = 0;
constexpr int LABEL_DATE = 1;
constexpr int LABEL_TIME = 2;
constexpr int LABEL_WEEKDAY_NAME = 3;
constexpr int LABEL_WEEKDAY_NUMBER = 4;
constexpr int LABEL_WEEK = 5;
constexpr int LABEL_MONTH_NAME = 6;
constexpr int LABEL_MONTH = 7;
constexpr int LABEL_YEAR = 8;
constexpr int LABEL_HOUR = 9;
constexpr int LABEL_MINUTE = 10;
constexpr int LABEL_NUMERIC = 100;

// Windows date and time pictures ("dd/MM/yy", "hh:mm:ss tt") and the AM and PM designators.
// Empty pictures select the built-in "%d/%m/%y" and "%H:%M:%S".
struct LabelFormats {
    std::string dateFormat;
    std::string timeFormat;
    std::string amText;
    std::string pmText;
    // The clock the times are shown by: the recording's, or none for the PC's zone (TZ).
    std::shared_ptr<const platform::RecordingClock> clock = nullptr;
    // A time the clock shows twice (the hour it goes back) is written by this pattern, "$Time" the
    // time and "$Offset" the clock's offset then ("+02:00"), so that it says which pass it is;
    // empty: the time alone.
    std::string repeatedTimeText{};
};

// A number with 3 decimals up to 9.999, 2 up to 99.99, 1 up to 999.9, none above
// (0.5 -> "0.500", 1200 -> "1200"); never the process locale's decimal sign. Empty when the
// value is not finite.
std::string FormatNumericLabel(double value);

// How many decimals FormatNumericLabel shows for the value.
int NumericLabelDecimals(double value);

// The date (part 1), the time (part 2) or both joined by one blank (part 0) of the local time of t (whole
// seconds) by the formats' clock. Empty when t cannot be converted.
std::string FormatTime(int part, long long t, const LabelFormats& formats);

// The label of a tick value by label type; time values get 0.01 s added and are truncated to
// whole seconds (negative ones become 0). Weekday and month names are those of the user's
// locale (LC_TIME from the environment), the process locale is never touched.
std::string FormatLabel(int labelType, double value, const LabelFormats& formats);

// The local calendar fields of t (seconds since 1970 UTC) on the clock, or the PC's zone where
// it is null (tm_isdst is 0 with a clock). Nothing when t cannot be converted.
std::optional<std::tm> LocalFields(long long t, const platform::RecordingClock* clock);

// The whole second a time label shows: value + 0.01 truncated, negative values as 0; nothing
// for a value that is not finite or beyond any calendar.
std::optional<long long> LabelSecond(double value);

// The two lines of a date-and-time label: the date above the time.
std::pair<std::string, std::string> FormatDateTimeLines(double value, const LabelFormats& formats);

// Elapsed time "DD HH:MM:SS" (whole days, then hours, minutes and seconds), truncated to
// whole seconds; negative or non-finite spans count as 0.
std::string FormatElapsed(double seconds);

// A Windows date or time picture applied to a local calendar time, as GetDateFormat and
// GetTimeFormat read it (quoted text is literal); exposed for tests.
std::string FormatDatePicture(const std::string& picture, long long t);
std::string FormatTimePicture(const std::string& picture, long long t);

}  // namespace Generator
