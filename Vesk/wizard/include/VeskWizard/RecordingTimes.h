// Times of a recording as the window shows and takes them: the readings of the recording's own
// clock, turned into instants by that clock alone, never by the PC's zone.
#pragma once

#include <cstdint>
#include <optional>

#include "VeskWizard/Notice.h"
#include "platform/recording_clock.h"
#include "platform/wintypes.h"

namespace VeskWizard {

// What a reading of the recording's clock (its calendar fields, as typed or stored) stands for.
struct ClockTime {
    enum class Kind {
        Once,     // one moment: instantMs
        Skipped,  // the clock went forward past it: no moment shows it
        Twice,    // the clock went back over it: two moments an hour (or so) apart show it
        NoClock,  // the recording's clock is not known yet; instantMs reads the fields as they stand
        NoTime,   // not a calendar time
    };
    Kind kind = Kind::NoTime;
    std::int64_t instantMs = 0;  // milliseconds since 1601-01-01 UTC
    // Skipped, Twice: the clock readings the change skips or shows twice, from `from` up to (not
    // including) `until`.
    SYSTEMTIME from{};
    SYSTEMTIME until{};
};
ClockTime ReadClockTime(const platform::RecordingClock* clock, const SYSTEMTIME& fields);

// The reading the recording's clock shows at an instant (milliseconds since 1601 UTC).
SYSTEMTIME ClockReadingAt(const platform::RecordingClock& clock, std::int64_t instantMs);

// The time that passes from one reading of the clock to another, in milliseconds: nullopt when
// either names no single moment. Without a clock the readings are measured as they stand.
std::optional<std::int64_t> ElapsedOnClock(const platform::RecordingClock* clock, const SYSTEMTIME& from,
                                           const SYSTEMTIME& to);

// A reading of the clock <-> the seconds since 1970 of its fields taken as they stand (the
// stability page's cells hold these): no zone turns them.
long long ClockSeconds(const SYSTEMTIME& fields);
SYSTEMTIME FromClockSeconds(long long seconds);

// What refuses a time typed at a reading the clock skips or shows twice, naming the change; an
// empty text for any other. `what` picks the repeated-hour text of the report's own refusal
// ("Error.RepeatedClockReportStart", "...ReportEnd", "...StableStart"); `setpoint` fills the
// last one.
enum class TypedWhat { ReportStart, ReportEnd, StableStart };
Text RefusalOf(const ClockTime& time, const SYSTEMTIME& typed, TypedWhat what, double setpoint = 0.0);

// The bound RefusalOf advises for a report bound the clock shows twice that keeps every moment of
// the hour in the period: a start the second before the hour (`from`), an end at its close
// (`until`). nullopt for a time that is not shown twice.
std::optional<SYSTEMTIME> AdvisedBound(const ClockTime& time, TypedWhat what);

// Said where a time of the recording is typed before the data source is connected.
Phrase ClockNotKnown();

}  // namespace VeskWizard
