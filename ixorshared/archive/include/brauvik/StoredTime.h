// Archive time values in queries and results: stored values <-> instants, time texts.
#pragma once

#include "brauvik/ArchiveRecords.h"
#include "brauvik/ArchiveTime.h"

#include <cstdint>
#include <optional>
#include <string>

namespace brauvik {

// The zone of an area from a table's time data, prepared.
DstZone MakeZone(const ArchiveTimeData& time);

// Which end of a query bound a time text stands for.
enum class Bound { Start, End };

// The time text ("%d" of the stored value) of an instant given as whole seconds since 1970 UTC.
// The PC's local calendar time of the instant is read as the area's local time (so PC and area
// see the same wall-clock hour). A start bound is the first tick of that second, an end bound its
// last tick, so a sample anywhere in the final second of a range is included. Bounds before the
// base year clamp to tick 0, bounds past the last tick to the last tick. nullopt when the instant
// has no local time or the time data has no tick length (rate 0, base year out of range).
std::optional<std::string> FormatArchiveTime(const ArchiveTimeData& time, std::int64_t seconds, Bound bound);
// The stored value itself, for binding as a query parameter.
std::optional<std::int32_t> ArchiveTimeOf(const ArchiveTimeData& time, std::int64_t seconds, Bound bound);

// The time texts of a request's bounds (the milliseconds of the bounds play no part); false when
// either cannot be made, so no query is sent with a missing bound.
bool FormatTimeRange(const TagReadRequest& request, std::string& fromText, std::string& toText);
// The same as stored values.
bool TimeRangeOf(const TagReadRequest& request, std::int32_t& from, std::int32_t& to);

// A stored value as milliseconds since 1970 UTC: the area's local calendar time of the instant,
// to the whole second, taken as the PC's local time, plus the tick's millisecond part. nullopt
// when the time data has no tick length or the local time cannot be expressed (before 1970 in the
// PC's zone or past the C library's range); a year before 1900 gives 0.
std::optional<std::int64_t> ArchiveTimeToMs(const ArchiveTimeData& time, std::int32_t stored);
// The instant of a stored time, ms since 1970 UTC (the stored ticks count from the base year's
// start in UTC); nullopt when the time data has no tick length.
std::optional<std::int64_t> ArchiveTimeToUtcMs(const ArchiveTimeData& time, std::int32_t stored);

// "%d/%m/%Y %H:%M:%S" of the PC's local time of an instant in milliseconds since 1970, followed
// by "." and three digits when the instant is not on a whole second.
std::string TimeValueText(std::int64_t ms);

// The PC's local calendar time of milliseconds since 1970 (milliseconds kept); nullopt when the C
// library cannot express it.
std::optional<SYSTEMTIME> LocalTimeOfMs(std::int64_t ms);

// Local calendar fields -> seconds since 1970 through the C library's local-time rules with the
// daylight-saving state left to it; a year before 1900 gives 0; nullopt when it cannot convert.
std::optional<std::int64_t> LocalFieldsToSeconds(const SYSTEMTIME& local);

// LocalTimeOfMs and LocalFieldsToSeconds for long runs of times in order: each remembers the
// minute it converted last, so the C library is asked once a minute instead of once a time. A
// daylight-saving change always falls on a whole minute, so within one minute the answer only
// moves by the seconds.
class LocalTimeCache {
public:
    std::optional<SYSTEMTIME> LocalOf(std::int64_t ms);
    std::optional<std::int64_t> SecondsOf(const SYSTEMTIME& local);

private:
    bool utcKnown_ = false;
    std::int64_t utcMinute_ = 0;  // ms since 1970 of the minute's start
    SYSTEMTIME localMinute_{};
    bool localKnown_ = false;
    SYSTEMTIME fieldsMinute_{};
    std::int64_t secondsMinute_ = 0;
};

}  // namespace brauvik
