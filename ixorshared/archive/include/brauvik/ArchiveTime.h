// Archive time base: year starts, ticks <-> UTC dates, daylight-saving rules and area zones.
#pragma once

#include "platform/recording_clock.h"
#include "platform/wintypes.h"

#include <cstdint>
#include <optional>
#include <string>

namespace brauvik {

// All dates here are OLE Automation dates (days since 1899-12-30; the fraction is the time of
// day). Archive times are ticks since 1 January 00:00:00 UTC of a dataset's base year.

inline constexpr int kYearTableFirst = 1970;
inline constexpr int kYearTableLast = 2029;

// OLE date of year-01-01 00:00:00 (proleptic Gregorian). Years 1970..2029 come from the
// process-wide year-start table (constant, so it needs no filling); any other year is computed the
// same way instead of being read outside the table.
double YearStart(int year);

// Days of a month (1..12) of a proleptic Gregorian year; 0 for a month out of range.
int DaysInMonth(int year, int month);

// Calendar fields -> OLE date; milliseconds are ignored (as the variant-time conversion does).
double DateFromFields(const SYSTEMTIME& fields);
// OLE date -> calendar fields rounded to the nearest whole second, with the day of week filled;
// nullopt for a date outside 1601-01-01 .. 9999-12-31.
std::optional<SYSTEMTIME> FieldsFromDate(double date);

// The UTC date of a tick count. A tick rate of 0 has no tick length: nullopt.
std::optional<double> TicksToDate(std::uint16_t baseYear, std::uint16_t ticksPerSecond, std::uint32_t ticks);
// The tick count of a UTC date, truncated to the earlier tick; the low 32 bits of the count, so a
// date before the base year gives a negative count. nullopt for a tick rate of 0 or a date so far
// off that the count does not fit 64 bits.
std::optional<std::int32_t> DateToTicks(std::uint16_t baseYear, std::uint16_t ticksPerSecond, double utcDate);

// Stored time values: the tick count with its top bit inverted, so stored values sort in tick
// order (-2147483648 is tick 0, 0 is tick 2^31, 2147483647 is tick 2^32 - 1).
std::uint32_t ArchiveToTicks(std::int32_t stored);
std::int32_t TicksToArchive(std::uint32_t ticks);

// One daylight-saving transition rule, parsed from the text "month,week,weekday,milliseconds":
// month 0 = January .. 11, week n-th occurrence (1..5) or from the end (-1 = last .. -5),
// weekday 1 = Sunday .. 7, milliseconds since midnight (0..86400000).
struct DstRule {
    std::uint16_t month = 0;    // 1..12
    std::uint16_t weekday = 0;  // 0 = Sunday .. 6
    std::int32_t week = 0;
    double time = 0.0;          // time of day of the transition in days, local standard time

    // Fills the rule from its text; `shift` (days) is added to the time. False, leaving the rule
    // as it was, when the text does not hold four integers in range.
    bool Parse(const char* text, double shift);

    // Sign of (date - the rule's transition instant in the date's year): negative before, 0 at,
    // positive after. Compared as instants, so a transition time that the shift moved before
    // midnight (an end rule before 01:00) or past it is still right. `fields` are the calendar
    // fields of `date` when the caller has them (only year, month, day are read).
    int Compare(double date, const SYSTEMTIME* fields = nullptr) const;

    // Where the rule's transition of a year lies, as a date in local standard time; occurs is
    // false when the month lacks the occurrence (a fifth weekday), and the transition then lies on
    // the edge of the month (its end for a fifth, its start for a fifth from the end). nullopt for
    // a month the rule does not hold.
    struct Transition {
        double date = 0.0;
        bool occurs = true;
    };
    std::optional<Transition> TransitionIn(int year) const;
};

// The time zone of an archive area (offset in days) or of a history-file group (offset in
// milliseconds, for ToHistoryTime/ToLocalTime only). Copy the offset, the two rule texts and the
// flag in, then call Prepare.
class DstZone {
public:
    static constexpr double kBias = 1.0 / 24.0;  // the daylight-saving shift: one hour, in days

    double offset = 0.0;
    std::string startRuleText;
    std::string endRuleText;
    bool useDst = false;
    DstRule startRule;
    DstRule endRule;
    double bias = kBias;
    int northern = 0;  // 1 when daylight saving lies inside one calendar year

    // Parses the rules. Daylight saving is switched off when a rule text does not parse, holds a
    // field out of range, or both rules name the same month.
    void Prepare();

    // Where a date in local standard time lies against the year's two transitions: its year and
    // whether it is at or before each transition instant. Dates of one year with equal sides lie
    // on one stretch between transitions; false when the date has no calendar fields.
    struct Phase {
        int year = 0;
        bool beforeStart = false;
        bool beforeEnd = false;
        bool operator==(const Phase&) const = default;
    };
    bool PhaseOf(double standardDate, Phase& phase) const;

    // Whether a date in local standard time lies in daylight time. The start transition instant
    // itself is still standard time, the end transition instant still daylight time.
    bool IsDaylight(double standardDate) const;

    // The shared halves of the conversions, without the offset: standard time -> local time, and
    // local time -> standard time.
    double LocalFromStandard(double standardDate) const;
    double StandardFromLocal(double localDate) const;

    // Archive zones (offset in days).
    double UtcToLocal(double utcDate) const;
    // A local time in the repeated hour is taken as daylight time, one in the skipped hour as
    // standard time.
    double LocalToUtc(double localDate) const;

    // The clock the zone keeps, with its offset from UTC in standard time (milliseconds), over
    // the instants fromMs..toMs (milliseconds since 1601-01-01 UTC): its offset at fromMs and the
    // changes after it, the rules' transitions, each taken on its whole second.
    platform::RecordingClock Clock(std::int64_t standardOffsetMs, std::int64_t fromMs, std::int64_t toMs) const;

    // History-file zones (offset in milliseconds; local = history time + offset). False when a
    // time cannot be expressed as calendar fields; the output is then untouched.
    bool ToHistoryTime(const SYSTEMTIME* local, SYSTEMTIME* history) const;
    bool ToLocalTime(const SYSTEMTIME* history, SYSTEMTIME* local) const;
};

}  // namespace brauvik
