// Archive time base: year starts, ticks <-> UTC dates, daylight-saving rules and area zones.
#include "brauvik/ArchiveTime.h"

#include "platform/systemtime.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <cmath>

namespace brauvik {
namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's days_from_civil).
constexpr std::int64_t DaysFromCivil(std::int64_t y, std::int64_t m, std::int64_t d)
{
    // Counts years from March, so the leap day falls at the end of a year and month lengths follow
    // one formula. For 2000-03-01 the era is 5 and both yoe and doy are 0, giving 5 * 146097 -
    // 719468 = 11017.
    y -= m <= 2 ? 1 : 0;
    // Division truncates toward zero, so negative years are first moved down by 399: year -1 then
    // lands in era -1 and yoe stays within 0 to 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

constexpr std::int64_t kOleEpochDays = DaysFromCivil(1899, 12, 30);

// Day number counted from 1899-12-30, the zero of OLE dates; 1970-01-01 gives 25569.
constexpr double OleDay(std::int64_t y, std::int64_t m, std::int64_t d)
{
    return static_cast<double>(DaysFromCivil(y, m, d) - kOleEpochDays);
}

constexpr std::array<double, kYearTableLast - kYearTableFirst + 1> MakeYearStartTable()
{
    std::array<double, kYearTableLast - kYearTableFirst + 1> table{};
    for (int i = 0; i < static_cast<int>(table.size()); ++i) table[static_cast<std::size_t>(i)] = OleDay(kYearTableFirst + i, 1, 1);
    return table;
}

constexpr auto kYearStartTable = MakeYearStartTable();
static_assert(kYearStartTable[0] == 25569.0);

// Reads one "%d" the way the C library does (leading blanks, optional sign, at least one digit),
// refusing values that do not fit an int.
bool ReadInt(const char*& p, int& out)
{
    while (*p != '\0' && std::isspace(static_cast<unsigned char>(*p)) != 0) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (std::isdigit(static_cast<unsigned char>(*p)) == 0) return false;
    long long value = 0;
    while (std::isdigit(static_cast<unsigned char>(*p)) != 0) {
        value = value * 10 + (*p++ - '0');
        // Stops before the sum can overflow, yet lets INT_MAX + 1 through because its negative,
        // INT_MIN, is valid. The test after the sign is applied refuses the positive one.
        if (value > static_cast<long long>(INT_MAX) + 1) return false;
    }
    if (negative) value = -value;
    if (value > INT_MAX || value < INT_MIN) return false;
    out = static_cast<int>(value);
    return true;
}

}  // namespace

// The table holds results of OleDay computed at compile time, so both branches follow the same
// rule.
double YearStart(int year)
{
    if (year >= kYearTableFirst && year <= kYearTableLast) return kYearStartTable[static_cast<std::size_t>(year - kYearTableFirst)];
    return OleDay(year, 1, 1);
}

// Gives 0 for a month outside 1 to 12, which TransitionIn uses to detect an unusable rule.
int DaysInMonth(int year, int month)
{
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    if (month == 2 && year % 4 == 0 && (year % 100 != 0 || year % 400 == 0)) return 29;
    return kDays[month - 1];
}

// Milliseconds are dropped, so dates made here lie on whole seconds.
double DateFromFields(const SYSTEMTIME& fields)
{
    SYSTEMTIME whole = fields;
    whole.wMilliseconds = 0;
    return platform::ToOleDate(whole);
}

std::optional<SYSTEMTIME> FieldsFromDate(double date)
{
    // The limits are the day numbers of 1601-01-01 and 10000-01-01. The upper one itself passes
    // here and is refused by the year test below, which also catches times rounded up into year
    // 10000.
    if (!std::isfinite(date) || date < -109205.0 || date > 2958466.0) return std::nullopt;
    // Before the epoch the day counts down while the fraction still counts the time of day.
    const double whole = std::trunc(date);
    // For -1.25 the whole part is -1 and the result -0.75, that is 1899-12-29 at 06:00.
    const double linear = date < 0.0 ? whole + (whole - date) : date;
    // Rounding to the nearest second removes the small errors of a day fraction held in a double.
    const auto seconds = static_cast<std::int64_t>(std::llround(linear * 86400.0));
    auto fields = platform::FromUnixSeconds(seconds - static_cast<std::int64_t>(kYearStartTable[0]) * 86400);
    if (!fields || fields->wYear > 9999) return std::nullopt;
    return fields;
}

// With 10 ticks per second a day has 864000 ticks, so tick 432000 is noon on 1 January of the base
// year.
std::optional<double> TicksToDate(std::uint16_t baseYear, std::uint16_t ticksPerSecond, std::uint32_t ticks)
{
    if (ticksPerSecond == 0) return std::nullopt;
    return static_cast<double>(ticks) / (ticksPerSecond * 3600.0 * 24.0) + YearStart(baseYear);
}

std::optional<std::int32_t> DateToTicks(std::uint16_t baseYear, std::uint16_t ticksPerSecond, double utcDate)
{
    if (ticksPerSecond == 0) return std::nullopt;
    const double ticks = (utcDate - YearStart(baseYear)) * (ticksPerSecond * 3600.0 * 24.0);
    // Keeps the cast to 64 bits within range; a value outside it would be undefined behaviour.
    if (!std::isfinite(ticks) || std::fabs(ticks) >= 9.2e18) return std::nullopt;
    const auto whole = static_cast<std::int64_t>(ticks);
    // Keeps the low 32 bits, so ticks past the range wrap instead of failing: 3000000000 comes
    // back as -1294967296. This is the plain tick count, not the stored form, for which
    // TicksToArchive is needed.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(whole)));
}

// Flipping the top bit maps the lowest signed value to tick 0 and stored 0 to tick 2147483648.
// Stored values therefore sort in time order as signed numbers.
std::uint32_t ArchiveToTicks(std::int32_t stored)
{
    return static_cast<std::uint32_t>(stored) ^ 0x80000000u;
}

// The same flip undoes itself, so the two functions are exact inverses.
std::int32_t TicksToArchive(std::uint32_t ticks)
{
    return static_cast<std::int32_t>(ticks ^ 0x80000000u);
}

// Reads month, week, weekday and milliseconds of the day, separated by commas. "2,-1,1,7200000"
// gives month 3, week -1, weekday 0 and 2/24 of a day plus shift. Text after the fourth number is
// ignored, and on failure the rule's fields stay as they were.
bool DstRule::Parse(const char* text, double shift)
{
    if (text == nullptr) return false;
    int values[4] = {};
    const char* p = text;
    for (int i = 0; i < 4; ++i) {
        if (i > 0 && *p++ != ',') return false;
        if (!ReadInt(p, values[i])) return false;
    }
    const int m = values[0], w = values[1], d = values[2], ms = values[3];
    if (m < 0 || m > 11 || w == 0 || w < -5 || w > 5 || d < 1 || d > 7 || ms < 0 || ms >= 86400000) return false;
    month = static_cast<std::uint16_t>(m + 1);
    week = w;
    weekday = static_cast<std::uint16_t>(d - 1);
    time = ms / 86400000.0 + shift;
    return true;
}

std::optional<DstRule::Transition> DstRule::TransitionIn(int year) const
{
    const int last = DaysInMonth(year, month);
    if (last == 0) return std::nullopt;
    int day = 0;
    if (week >= 1) {
        // If the 1st has weekday number 5 and the rule wants 0, first is 1 + 2 = 3, and week 2
        // gives day 10.
        const int first = 1 + (weekday - platform::DayOfWeek(year, month, 1) + 7) % 7;
        day = first + (week - 1) * 7;
    } else {
        // Negative weeks count from the end: if day 31 has weekday number 2 and the rule wants 0,
        // the last occurrence is 29, and week -2 gives 22.
        const int lastOccurrence = last - (platform::DayOfWeek(year, month, last) - weekday + 7) % 7;
        day = lastOccurrence + (week + 1) * 7;
    }
    // An occurrence that the month does not hold: the whole month lies before the transition (a
    // fifth weekday that does not exist) or after it.
    if (day > last) return Transition{month == 12 ? OleDay(year + 1, 1, 1) : OleDay(year, month + 1, 1), false};
    if (day < 1) return Transition{OleDay(year, month, 1), false};
    // After the shift, time can be negative; the sum then simply falls on the day before.
    return Transition{OleDay(year, month, day) + time, true};
}

// Returns -1 before the transition, 0 exactly on it and 1 after it; -1 also stands for a date or
// rule that gives no transition. Passing fields saves converting date again for its year.
int DstRule::Compare(double date, const SYSTEMTIME* fields) const
{
    int year = 0;
    if (fields != nullptr) {
        year = fields->wYear;
    } else {
        const auto own = FieldsFromDate(date);
        if (!own) return -1;
        year = own->wYear;
    }
    const std::optional<Transition> transition = TransitionIn(year);
    if (!transition) return -1;
    if (date < transition->date) return -1;
    // A month boundary standing in for a missing occurrence is never "on" the transition, so
    // equality counts as after.
    return date > transition->date || !transition->occurs ? 1 : 0;
}

// Must run after the rule texts and bias are set and before any conversion. The end rule is
// shifted back by bias so that both transitions are in standard time. A rule that does not parse,
// or two rules in the same month, switches daylight saving off.
void DstZone::Prepare()
{
    if (!useDst) return;
    if (!startRule.Parse(startRuleText.c_str(), 0.0) || !endRule.Parse(endRuleText.c_str(), -bias)) {
        useDst = false;
        return;
    }
    northern = startRule.month < endRule.month ? 1 : 0;
    if (startRule.month == endRule.month) useDst = false;
}

bool DstZone::PhaseOf(double standardDate, Phase& phase) const
{
    const auto fields = FieldsFromDate(standardDate);
    if (!fields) return false;
    phase.year = fields->wYear;
    // The transition itself still counts as before it, here and for the end rule.
    phase.beforeStart = startRule.Compare(standardDate, &*fields) <= 0;
    phase.beforeEnd = endRule.Compare(standardDate, &*fields) <= 0;
    return true;
}

bool DstZone::IsDaylight(double standardDate) const
{
    Phase p;
    if (!PhaseOf(standardDate, p)) return false;
    // In the north daylight time lies between the transitions, in the south outside them: with a
    // start in October and an end in March, January and December are daylight, July is not.
    return northern != 0 ? (!p.beforeStart && p.beforeEnd) : (!p.beforeStart || p.beforeEnd);
}

double DstZone::LocalFromStandard(double standardDate) const
{
    return useDst && IsDaylight(standardDate) ? standardDate + bias : standardDate;
}

double DstZone::StandardFromLocal(double localDate) const
{
    if (!useDst) return localDate;
    // Tries the time as daylight time first. An hour that occurs twice at the end of daylight time
    // is thus read as its first, daylight pass; a local time skipped at the start is taken as
    // standard time.
    const double c = localDate - bias;
    return IsDaylight(c) ? c : localDate;
}

double DstZone::UtcToLocal(double utcDate) const
{
    return LocalFromStandard(utcDate + offset);
}

double DstZone::LocalToUtc(double localDate) const
{
    return StandardFromLocal(localDate) - offset;
}

platform::RecordingClock DstZone::Clock(std::int64_t standardOffsetMs, std::int64_t fromMs, std::int64_t toMs) const
{
    const std::int64_t daylightOffsetMs = standardOffsetMs + std::llround(bias * 86400000.0);
    platform::RecordingClock clock;
    // Offsets always holds one entry more than Changes: the offset before the first change, then
    // one for each change.
    clock.Offsets = {standardOffsetMs};
    if (!useDst || toMs < fromMs) return clock;
    // Whole years of standard time, one either side of the span, so that the offset at its start
    // is known however the year begins; the clock is then told over the span alone.
    static const std::int64_t kOleEpochMs = platform::ToMillis1601(SYSTEMTIME{1899, 12, 0, 30, 0, 0, 0, 0});
    const auto instantOf = [&](double standardDate) {
        // Rounds to whole seconds before scaling to milliseconds, then takes off the standard
        // offset because the transitions are in standard time.
        return kOleEpochMs + std::llround(standardDate * 86400.0) * 1000 - standardOffsetMs;
    };
    const std::optional<SYSTEMTIME> first = platform::FromMillis1601(fromMs + standardOffsetMs);
    const std::optional<SYSTEMTIME> last = platform::FromMillis1601(toMs + standardOffsetMs);
    const int firstYear = first ? std::max(1602, first->wYear - 1) : 1602;
    const int lastYear = last ? std::min(9998, last->wYear + 1) : 9998;
    // Daylight time holds from the start transition to the end one, or (south of the equator)
    // from the end one of the year to its start one: a southern year begins in daylight time.
    clock.Offsets = {northern != 0 ? standardOffsetMs : daylightOffsetMs};
    for (int year = firstYear; year <= lastYear; ++year) {
        const std::optional<DstRule::Transition> start = startRule.TransitionIn(year);
        const std::optional<DstRule::Transition> end = endRule.TransitionIn(year);
        if (!start || !end) continue;
        std::array<std::pair<std::int64_t, std::int64_t>, 2> changes{
            std::pair{instantOf(start->date), daylightOffsetMs}, std::pair{instantOf(end->date), standardOffsetMs}};
        // In a southern year the end transition comes first, and changes must be appended in time
        // order.
        if (changes[1].first < changes[0].first) std::swap(changes[0], changes[1]);
        for (const auto& [at, then] : changes) {
            // Skips a change that would not alter the offset or does not lie after the last one,
            // which keeps Changes strictly ascending.
            if (then == clock.Offsets.back() || (!clock.Changes.empty() && at <= clock.Changes.back())) continue;
            clock.Changes.push_back(at);
            clock.Offsets.push_back(then);
        }
    }
    return clock.Over(fromMs, toMs);
}

// Returns false, leaving history untouched, for a null pointer or a result outside the range of
// FieldsFromDate. The output is written last, so both pointers may name the same structure.
bool DstZone::ToHistoryTime(const SYSTEMTIME* local, SYSTEMTIME* history) const
{
    if (local == nullptr || history == nullptr) return false;
    const auto fields = FieldsFromDate(StandardFromLocal(DateFromFields(*local)) - offset / 1000.0 / 86400.0);
    if (!fields) return false;
    *history = *fields;
    return true;
}

bool DstZone::ToLocalTime(const SYSTEMTIME* history, SYSTEMTIME* local) const
{
    if (history == nullptr || local == nullptr) return false;
    const auto fields = FieldsFromDate(LocalFromStandard(DateFromFields(*history) + offset / 1000.0 / 86400.0));
    if (!fields) return false;
    *local = *fields;
    return true;
}

}  // namespace brauvik
