// Time arithmetic of the survey computations: instants in milliseconds and calendar steps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

#include "platform/recording_clock.h"
#include "platform/wintypes.h"

namespace Docwright {

// The clock a recording was kept by (its offsets and the instants they change).
using RecordingClock = platform::RecordingClock;

// The recording's clock of every conversion below on this thread while the scope lives (the one
// before it again after); without one they follow the PC's zone rules (TZ). The clock must
// outlive the scope.
class RecordingClockScope {
public:
    explicit RecordingClockScope(const RecordingClock* clock);
    ~RecordingClockScope();
    RecordingClockScope(const RecordingClockScope&) = delete;
    RecordingClockScope& operator=(const RecordingClockScope&) = delete;

private:
    const RecordingClock* previous_;
};
// The clock of the scope that lives on this thread; null when none.
const RecordingClock* CurrentRecordingClock();

// The night a clock goes back it shows an hour of times twice. A local time of the first pass
// through them, as the survey computations keep it, carries this bit in wDayOfWeek beside the day
// (FromInstantMs sets it), so that it turns back into its own instant and not into the second
// pass's, whose fields it shares. It goes no further than the computations: the report
// document's chart times are instants, and a printed time says its pass by its offset.
inline constexpr std::uint16_t kFirstPassMark = 0x100;

// The instant of a local time (a SYSTEMTIME as the readings carry it), in milliseconds since
// 1601-01-01 UTC by the recording's clock (else the time zone rules): the difference of two
// instants is the time that passed between them, also over a night the clocks change. A local
// time the clocks skip takes the offset before the change; one they repeat, its second pass
// unless it carries kFirstPassMark. A time that is no valid calendar time counts as 0, so it
// sorts before every real reading.
std::int64_t InstantMs(const SYSTEMTIME& t);
// The instant shifted by ms milliseconds, as local time; a result outside the calendar gives the
// zero SYSTEMTIME.
SYSTEMTIME ShiftMs(const SYSTEMTIME& t, std::int64_t ms);
// The local time of an instant, marked as the first pass (kFirstPassMark) where the clock shows
// its fields again later; outside the calendar the zero SYSTEMTIME.
SYSTEMTIME FromInstantMs(std::int64_t ms);
// Milliseconds that pass from one local time to another: InstantMs(to) - InstantMs(from).
std::int64_t ElapsedMs(const SYSTEMTIME& from, const SYSTEMTIME& to);

// The data engine lends times as the milliseconds of their local fields (0 for fields of no
// valid time). Whether those of first..last are their instants already (a zone at UTC with no
// change between): then a lent array is read in place.
bool LocalMsAreInstants(std::int64_t firstLocalMs, std::int64_t lastLocalMs);
// The instants of n such times, into out (which may be localMs itself); 0 stays 0.
void InstantsOfLocalMs(const std::int64_t* localMs, std::size_t n, std::int64_t* out);
// The reverse: the milliseconds of the local fields of n instants, into out; 0 stays 0.
void LocalMsOfInstants(const std::int64_t* instants, std::size_t n, std::int64_t* out);

// The clock times the end of daylight saving shows twice (From up to Until, local), where any of
// them lies within from..to: readings there carry times of two moments an hour apart.
struct RepeatedHour {
    SYSTEMTIME From{};
    SYSTEMTIME Until{};
};
std::optional<RepeatedHour> RepeatedHourIn(const SYSTEMTIME& from, const SYSTEMTIME& to);

// A time used as calendar time has a field out of range or lies outside what the calendar
// represents. The computation ends; the report entry points answer 1.
class CalendarError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Seconds since 1970-01-01 UTC of a local time, the daylight-saving state decided by the time
// zone rules; milliseconds are dropped. A year before 1900 is the zero point (0). Fields out of
// range throw CalendarError instead of being normalised.
std::int64_t CalendarSeconds(const SYSTEMTIME& local);
// The local time of such a count, milliseconds 0; CalendarError when it cannot be represented.
SYSTEMTIME LocalFromCalendarSeconds(std::int64_t seconds);

}  // namespace Docwright
