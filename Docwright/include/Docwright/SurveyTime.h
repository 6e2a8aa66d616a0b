// Time arithmetic of the survey computations: instants in milliseconds and the clock that turns
// them into the clock fields a person reads or types.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/recording_clock.h"
#include "platform/wintypes.h"

namespace Docwright {

// The clock a recording was kept by (its offsets and the instants they change).
using RecordingClock = platform::RecordingClock;

// The clock times the end of daylight saving shows twice (From up to Until, local), where any of
// them lies within from..to: readings there carry times of two moments an hour apart.
struct RepeatedHour {
    SYSTEMTIME From{};
    SYSTEMTIME Until{};
};

// The clock the times of one survey are read, typed and printed by: the recording's, or where
// the source cannot tell it, the PC's zone rules (TZ), chosen as such. Every result of the
// computations is an instant (milliseconds since 1601-01-01 UTC; 0: none); clock fields are made
// of it only where a time is printed, and typed fields become instants once, both through this.
// A value: each thread that converts holds its own (it keeps the offsets it found last).
class SurveyClock {
public:
    // The PC's zone rules.
    static SurveyClock PcZone() { return SurveyClock(); }
    // The recording's clock.
    static SurveyClock Of(RecordingClock clock);

    // The recording's clock; null for the PC's zone.
    const RecordingClock* Recording() const { return recording_.get(); }
    const std::shared_ptr<const RecordingClock>& SharedRecording() const { return recording_; }

    // The instant of clock fields (a SYSTEMTIME as typed or as an engine's records carry it): the
    // difference of two instants is the time that passed between them, also over a night the
    // clocks change. Fields the clock skips take the offset before the change; fields it shows
    // twice, the second pass (a typed time there is refused before it is measured). Fields of no
    // valid calendar time count as 0, so they sort before every real reading.
    std::int64_t InstantMs(const SYSTEMTIME& t) const;
    // The clock fields of an instant; the zero SYSTEMTIME for 0 and outside the calendar.
    SYSTEMTIME Fields(std::int64_t ms) const;

    // The data engine lends times as the milliseconds of their clock fields (0 for fields of no
    // valid time). Whether those of first..last are their instants already (a clock at UTC with
    // no change between): then a lent array is read in place.
    bool LocalMsAreInstants(std::int64_t firstLocalMs, std::int64_t lastLocalMs) const;
    // The instants of n such times, into out (which may be localMs itself); 0 stays 0.
    void InstantsOfLocalMs(const std::int64_t* localMs, std::size_t n, std::int64_t* out) const;
    // The reverse: the milliseconds of the clock fields of n instants, into out; 0 stays 0.
    void LocalMsOfInstants(const std::int64_t* instants, std::size_t n, std::int64_t* out) const;

    std::optional<RepeatedHour> RepeatedHourIn(const SYSTEMTIME& from, const SYSTEMTIME& to) const;

    // Times Lo <= t < Hi (on one side of the conversion) that share one offset.
    struct OffsetRun {
        std::int64_t Lo = 0;
        std::int64_t Hi = 0;
        std::int64_t Offset = 0;

        bool Holds(std::int64_t t) const { return Lo <= t && t < Hi; }
    };

private:
    SurveyClock() = default;
    // The PC's zone: the runs found last, for the zone (TZ) they were found in. A survey's
    // readings lie in one or two of them, so most conversions are one subtraction.
    struct ZoneRuns {
        std::string Zone;
        bool Known = false;
        std::optional<OffsetRun> Local;
        std::optional<OffsetRun> Instant;
    };
    ZoneRuns& Runs() const;
    std::optional<std::int64_t> OffsetOfLocal(std::int64_t localMs) const;
    std::optional<std::int64_t> OffsetOfInstant(std::int64_t instantMs) const;
    std::int64_t InstantOfLocal(std::int64_t localMs) const;
    std::int64_t LocalOfInstant(std::int64_t instantMs) const;

    std::shared_ptr<const RecordingClock> recording_;
    mutable ZoneRuns runs_;
};

// A time used as calendar time has a field out of range or lies outside what the calendar
// represents. The computation ends; the report entry points answer 1.
class CalendarError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The instant of a time typed as clock fields, for the computations: milliseconds kept. A year
// before 1900 is no time (0); fields out of range throw CalendarError instead of being
// normalised.
std::int64_t TypedInstantMs(const SurveyClock& clock, const SYSTEMTIME& local);
// A stable period of `minutes` in the whole minutes the computation measures it by (truncated
// towards zero), for every text that works out a time from it too; none for a period no calendar
// holds (not a number, or a million million minutes and more either way).
std::optional<std::int64_t> StablePeriodMinutes(double minutes);
// An instant on whole seconds (milliseconds dropped, towards the past).
std::int64_t WholeSecondMs(std::int64_t ms);
// The instant of a calendar day's start in UTC, milliseconds since 1601: the computations'
// bounds of what counts as a time at all.
std::int64_t UtcDayMs(int year, int month, int day);

}  // namespace Docwright
