// Time arithmetic of the survey computations: instants in milliseconds and calendar steps.
#pragma once

#include <cstdint>
#include <stdexcept>

#include "platform/wintypes.h"

namespace Docwright {

// Milliseconds since 1601-01-01 of a SYSTEMTIME taken as it stands (local time); a time that is
// no valid calendar time counts as 0, so it sorts before every real reading.
std::int64_t InstantMs(const SYSTEMTIME& t);
// The instant shifted by ms milliseconds; a result outside the calendar gives the zero SYSTEMTIME.
SYSTEMTIME ShiftMs(const SYSTEMTIME& t, std::int64_t ms);
// The time of an instant; outside the calendar the zero SYSTEMTIME.
SYSTEMTIME FromInstantMs(std::int64_t ms);
// Milliseconds that pass from one local time to another, by the time zone rules: a night the
// clocks change is an hour shorter or longer than its clock readings say. A time that is no valid
// calendar time counts as the earliest instant, as InstantMs counts it.
std::int64_t ElapsedMs(const SYSTEMTIME& from, const SYSTEMTIME& to);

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
