// Axis label texts: numbers, local dates and times by picture or strftime code, elapsed times.
#include "Generator/AxisLabels.h"

#include "Generator/Calendar.h"
#include "Generator/Units.h"
#include "platform/c_locale.h"
#include "platform/recording_clock.h"
#include "platform/systemtime.h"
#include "platform/text.h"

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <locale.h>
#include <optional>
#include <string_view>

namespace Generator {

namespace {

// strftime_l returns 0 when the text and its terminator do not fit, so a longer result leaves
// Strftime as an empty string rather than cut short.
constexpr std::size_t kBufferSize = 128;

// The third SYSTEMTIME field is the day of the week, so the 4 is Thursday and the 1 after it the
// day of the month. Added to Unix milliseconds, this gives the instants the recording clock is
// asked with.
const std::int64_t kUnixEpochMs = platform::ToMillis1601(SYSTEMTIME{1970, 1, 4, 1, 0, 0, 0, 0});

// strftime in the "C" locale, or in the user's LC_TIME for names, whatever the process uses.
std::string Strftime(const char* format, const std::tm& tm, bool userLocale = false)
{
    locale_t locale = platform::CLocale();
    locale_t user{};
    if (userLocale) {
        user = newlocale(LC_TIME_MASK, "", locale_t{});
        // When newlocale fails it returns a null handle, and the names then come out in the "C"
        // locale.
        if (user != locale_t{}) locale = user;
    }
    char buffer[kBufferSize];
    const std::size_t n = strftime_l(buffer, sizeof buffer, format, &tm, locale);
    // Freed just when this call created it; the handle from CLocale() is not owned here.
    if (user != locale_t{}) freelocale(user);
    return std::string(buffer, n);
}

std::string TwoDigits(int v)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02d", v);
    return buffer;
}

// Length of the run of `c` starting at i.
std::size_t RunLength(const std::string& s, std::size_t i)
{
    std::size_t n = 1;
    while (i + n < s.size() && s[i + n] == s[i]) ++n;
    return n;
}

// A quoted literal starting at i (the opening quote): appended without quotes, '' gives one
// quote; returns the index after the closing quote.
std::size_t AppendQuoted(const std::string& picture, std::size_t i, std::string& out)
{
    ++i;
    // Two quotes in a row inside the literal stand for one, so 'o''clock' gives o'clock. A literal
    // that is not closed runs to the end of the picture; the returned index then equals its size,
    // which ends ApplyPicture's loop.
    while (i < picture.size()) {
        if (picture[i] == '\'') {
            if (i + 1 < picture.size() && picture[i + 1] == '\'') {
                out += '\'';
                i += 2;
                continue;
            }
            return i + 1;
        }
        out += picture[i++];
    }
    return i;
}

// The first UTF-8 character of `text` (empty for an empty text): the shortest prefix that
// ends on a character boundary.
std::string_view FirstCharacter(std::string_view text)
{
    std::string_view first;
    for (std::size_t bytes = 1; first.empty() && bytes <= text.size(); ++bytes) first = platform::Utf8Prefix(text, bytes);
    return first;
}

// `text` as a quoted literal of a picture, its own quotes doubled.
std::string QuotedLiteral(std::string_view text)
{
    // A designator passes through TimePicture with the rest of the picture, so it has to be
    // quoted: the m of a bare pm would be replaced by the minutes.
    std::string out = "'";
    for (const char c : text) {
        out += c;
        if (c == '\'') out += '\'';
    }
    out += '\'';
    return out;
}

}  // namespace

int NumericLabelDecimals(double value)
{
    // The value is rounded before its exponent is taken, so one that rounding lifts to the next
    // power of ten gets that power's decimals. gfScalePlate::LabelResolution uses the same count
    // to find the smallest difference a label can show.
    const int e = DecimalExponent(RoundTo(value, 6));
    return e <= 0 ? 3 : e == 1 ? 2 : e == 2 ? 1 : 0;
}

std::string FormatNumericLabel(double value)
{
    if (!std::isfinite(value)) return {};
    const double v = RoundTo(value, 6);
    const int decimals = NumericLabelDecimals(v);
    // The largest finite double has 309 digits before the point, so 400 characters hold it with
    // its sign. std::to_chars writes a point as decimal sign whatever locale the process uses.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, decimals);
    if (result.ec != std::errc()) return {};
    return std::string(buffer, result.ptr);
}

namespace {

// Walks a Windows picture: quoted text is literal, every run of one letter goes to `field`
// (which appends its text and returns true, or false to have the run copied as it stands).
template <typename Field>
std::string ApplyPicture(const std::string& picture, const std::tm& tm, Field field)
{
    std::string out;
    for (std::size_t i = 0; i < picture.size();) {
        const char c = picture[i];
        if (c == '\'') {
            i = AppendQuoted(picture, i, out);
            continue;
        }
        // The length of a run decides its meaning, so it is passed on whole: dd is one field of
        // length 2, not two of length 1.
        const std::size_t n = RunLength(picture, i);
        if (!field(c, n, tm, out)) out.append(n, c);
        i += n;
    }
    return out;
}

std::string DatePicture(const std::string& picture, const std::tm& time)
{
    // For days and months one letter gives the bare number, two a leading zero, three the short
    // name and more the full name. With English names, "ddd d.MM" on Tuesday 5 March gives Tue
    // 5.03.
    return ApplyPicture(picture, time, [](char c, std::size_t n, const std::tm& tm, std::string& out) {
        switch (c) {
        case 'd':
            if (n == 1) out += std::to_string(tm.tm_mday);
            else if (n == 2) out += TwoDigits(tm.tm_mday);
            else out += Strftime(n == 3 ? "%a" : "%A", tm, true);
            return true;
        case 'M':
            if (n == 1) out += std::to_string(tm.tm_mon + 1);
            else if (n == 2) out += TwoDigits(tm.tm_mon + 1);
            else out += Strftime(n == 3 ? "%b" : "%B", tm, true);
            return true;
        case 'y':
            // Years have no names: 2005 gives 5 for y, 05 for yy and 2005 for three letters or
            // more.
            if (n == 1) out += std::to_string((tm.tm_year + 1900) % 100);
            else if (n == 2) out += TwoDigits((tm.tm_year + 1900) % 100);
            else out += std::to_string(tm.tm_year + 1900);
            return true;
        case 'g': return true;  // era: none in the Gregorian calendar
        default: return false;
        }
    });
}

std::string TimePicture(const std::string& picture, const std::tm& time)
{
    return ApplyPicture(picture, time, [](char c, std::size_t n, const std::tm& tm, std::string& out) {
        int v = -1;
        switch (c) {
        // On the twelve-hour clock hours 0 and 12 both show as 12, and 13 shows as 1.
        case 'h': v = tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12; break;
        case 'H': v = tm.tm_hour; break;
        case 'm': v = tm.tm_min; break;
        case 's': v = tm.tm_sec; break;
        case 't': out += tm.tm_hour < 12 ? (n == 1 ? "A" : "AM") : (n == 1 ? "P" : "PM"); return true;
        default: return false;
        }
        out += n == 1 ? std::to_string(v) : TwoDigits(v);
        return true;
    });
}

// The label parts of FormatTime of the local fields tm.
std::string FormatFields(int part, const std::tm& fields, const LabelFormats& formats)
{
    const std::tm* tm = &fields;
    std::string date;
    std::string time;
    if (part == 0 || part == 1) {
        if (!formats.dateFormat.empty()) date = DatePicture(formats.dateFormat, *tm);
        // A picture can yield nothing, for example gg, whose era field writes no text; this
        // default then keeps the label from being blank.
        if (date.empty()) date = Strftime("%d/%m/%y", *tm);
    }
    if (part == 0 || part == 2) {
        if (formats.timeFormat.empty()) {
            time = Strftime("%H:%M:%S", *tm);
        } else {
            const std::string& designator = tm->tm_hour < 12 ? formats.amText : formats.pmText;
            const std::string shortDesignator(FirstCharacter(designator));
            std::string picture;
            for (std::size_t i = 0; i < formats.timeFormat.size(); ++i) {
                // The pair is tested before the single letter, and the extra ++i steps over its
                // second t; otherwise tt would give the short designator twice.
                if (formats.timeFormat.compare(i, 2, "tt") == 0) {
                    picture += QuotedLiteral(designator);
                    ++i;
                } else if (formats.timeFormat[i] == 't') {
                    picture += QuotedLiteral(shortDesignator);
                } else {
                    picture += formats.timeFormat[i];
                }
            }
            time = TimePicture(picture, *tm);
            if (time.empty()) time = Strftime("%H:%M:%S", *tm);
        }
    }
    if (part == 1) return date;
    if (part == 2) return time;
    return date + " " + time;
}

void Replace(std::string& text, std::string_view from, const std::string& to)
{
    const std::size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
}

// A time part of a label of t with the pass the clock is in where it shows that time twice.
std::string WithPass(std::string time, long long t, const LabelFormats& formats)
{
    const platform::RecordingClock* clock = formats.clock.get();
    if (clock == nullptr || formats.repeatedTimeText.empty() || time.empty()) return time;
    // Keeps t * 1000 within 64 bits: 10^15 seconds become 10^18 milliseconds, below the limit of
    // about 9.2 * 10^18.
    if (t > 1'000'000'000'000'000LL || t < -1'000'000'000'000'000LL) return time;
    const std::int64_t instantMs = t * 1000 + kUnixEpochMs;
    if (!clock->ShowsTwice(instantMs)) return time;
    std::string text = formats.repeatedTimeText;
    // The offset is filled in while the time is not yet in the text, so nothing in the time can be
    // taken for $Offset.
    Replace(text, "$Offset", platform::OffsetText(clock->OffsetAt(instantMs)));
    Replace(text, "$Time", time);
    return text;
}

}  // namespace

std::optional<std::tm> LocalFields(long long t, const platform::RecordingClock* clock)
{
    // Without a recording clock the process's own time zone decides. localtime_r returns null when
    // the year does not fit its field.
    if (clock == nullptr) {
        const std::time_t tt = static_cast<std::time_t>(t);
        std::tm tm{};
        if (localtime_r(&tt, &tm) == nullptr) return std::nullopt;
        return tm;
    }
    if (t > 1'000'000'000'000'000LL || t < -1'000'000'000'000'000LL) return std::nullopt;
    const std::int64_t instantMs = t * 1000 + kUnixEpochMs;
    const std::optional<SYSTEMTIME> fields = platform::FromMillis1601(clock->LocalMs(instantMs));
    if (!fields) return std::nullopt;
    std::tm tm = platform::ToTm(*fields);
    // The week number counts from the day of the year.
    tm.tm_yday = DayOfYear(fields->wYear, fields->wMonth, fields->wDay) - 1;
    tm.tm_isdst = 0;
    return tm;
}

std::string FormatDatePicture(const std::string& picture, long long t)
{
    const std::optional<std::tm> tm = LocalFields(t, nullptr);
    return tm ? DatePicture(picture, *tm) : std::string();
}

std::string FormatTimePicture(const std::string& picture, long long t)
{
    const std::optional<std::tm> tm = LocalFields(t, nullptr);
    return tm ? TimePicture(picture, *tm) : std::string();
}

std::string FormatTime(int part, long long t, const LabelFormats& formats)
{
    const std::optional<std::tm> tm = LocalFields(t, formats.clock.get());
    if (!tm) return {};
    // A date on its own is not marked as repeated; the parts that hold a time go through WithPass.
    return part == 1 ? FormatFields(part, *tm, formats) : WithPass(FormatFields(part, *tm, formats), t, formats);
}

std::optional<long long> LabelSecond(double value)
{
    if (!std::isfinite(value) || value > 1e15) return std::nullopt;
    // Adding 0.01 before the fraction is cut off lets a value a hair below a whole second count as
    // that second: 59.995 gives 60, while 59.98 gives 59. Negative values become 0.
    const long long t = static_cast<long long>(std::trunc(std::max(value + 0.01, 0.0)));
    return t;
}

std::pair<std::string, std::string> FormatDateTimeLines(double value, const LabelFormats& formats)
{
    const std::optional<long long> t = LabelSecond(value);
    if (!t) return {};
    return {FormatTime(1, *t, formats), FormatTime(2, *t, formats)};
}

std::string FormatLabel(int labelType, double value, const LabelFormats& formats)
{
    if (labelType == LABEL_NUMERIC) return FormatNumericLabel(value);
    const std::optional<long long> second = LabelSecond(value);
    if (!second) return {};
    const std::optional<std::tm> tm = LocalFields(*second, formats.clock.get());
    if (!tm) return {};
    switch (labelType) {
    case LABEL_DATE_TIME: return WithPass(FormatFields(0, *tm, formats), *second, formats);
    case LABEL_DATE: return FormatFields(1, *tm, formats);
    case LABEL_TIME: return WithPass(FormatFields(2, *tm, formats), *second, formats);
    case LABEL_WEEKDAY_NAME: return Strftime("%A", *tm, true);
    case LABEL_WEEKDAY_NUMBER: return std::to_string(tm->tm_wday == 0 ? 7 : tm->tm_wday);
    // %W starts weeks on Monday and puts the days before the first Monday in week 0; adding 1
    // makes them week 1. This is not the ISO week number.
    case LABEL_WEEK: return std::to_string(std::atoi(Strftime("%W", *tm).c_str()) + 1);
    case LABEL_MONTH_NAME: return Strftime("%B", *tm, true);
    case LABEL_MONTH: return Strftime("%m", *tm);
    case LABEL_YEAR: return Strftime("%Y", *tm);
    case LABEL_HOUR: return Strftime("%H", *tm);
    case LABEL_MINUTE: return Strftime("%M", *tm);
    default: return {};
    }
}

std::string FormatElapsed(double seconds)
{
    // Negative, zero and non-finite spans count as 0. The cap, a thousand million days, keeps the
    // conversion to long long in range.
    long long d = std::isfinite(seconds) && seconds > 0 ? static_cast<long long>(std::min(seconds, 8.64e13)) : 0;
    const long long days = d / 86400;
    d %= 86400;
    char buffer[64];
    // 93784 seconds give 01 02:03:04: one day, then 7384 seconds as 2 hours, 3 minutes and 4
    // seconds. gfScalePlate::DrawLabels splits the text at the blank after the days to draw it on
    // two lines.
    std::snprintf(buffer, sizeof buffer, "%02lld %02lld:%02lld:%02lld", days, d / 3600, d / 60 % 60, d % 60);
    return buffer;
}

}  // namespace Generator
