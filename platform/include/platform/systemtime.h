// Conversions of SYSTEMTIME to and from the other time scales the system uses.
#pragma once

#include "platform/wintypes.h"

#include <cstdint>
#include <ctime>
#include <optional>

namespace platform {

// 1971-01-01 00:00:00.000 with day of week 0: the earliest valid time, and the marker for
// "not set" in every record that holds a time.
constexpr SYSTEMTIME kTimeNotSet{1971, 1, 0, 1, 0, 0, 0, 0};

// The one test of "not set": the marker and every time of its year or earlier (an older page's
// zero time, a blank picker stored as 1970). No survey is recorded then, and the report prints
// such a time as nothing.
constexpr bool IsTimeNotSet(const SYSTEMTIME& t) { return t.wYear <= kTimeNotSet.wYear; }

// Field ranges only (month 1-12, day within the month, hour < 24 ...); day of week is ignored.
bool IsValidSystemTime(const SYSTEMTIME& t);

// Day of week (0 = Sunday) of a proleptic Gregorian date.
int DayOfWeek(int year, int month, int day);

// Milliseconds since 1601-01-01 00:00:00.000 (the FILETIME epoch). The day of week is not read.
std::int64_t ToMillis1601(const SYSTEMTIME& t);
// Inverse of ToMillis1601; fills the day of week. Years outside 1601..30827 give nullopt.
std::optional<SYSTEMTIME> FromMillis1601(std::int64_t ms);

FILETIME ToFileTime(const SYSTEMTIME& t);
std::optional<SYSTEMTIME> FromFileTime(const FILETIME& ft);

// OLE Automation dates, kept to the millisecond.
DATE ToOleDate(const SYSTEMTIME& t);
std::optional<SYSTEMTIME> FromOleDate(DATE d);

// Seconds since 1970-01-01 UTC of a SYSTEMTIME read as UTC.
std::int64_t ToUnixSeconds(const SYSTEMTIME& t);
std::optional<SYSTEMTIME> FromUnixSeconds(std::int64_t seconds, int milliseconds = 0);

// Local time <-> UTC through the C library and the TZ database of the process. A local time that
// does not exist (skipped by a daylight-saving change) takes the offset before the change (02:30
// becomes the instant shown as 03:30); a repeated one is always its second pass, in standard
// time, whatever was converted before.
std::optional<SYSTEMTIME> LocalToUtc(const SYSTEMTIME& local);
// Seconds since 1970-01-01 UTC of local clock fields (tm_isdst is not read), with the rule of
// LocalToUtc for skipped and repeated times. Fields out of their range carry over as mktime
// carries them (month 0 is December of the year before, 2100-02-29 is 2100-03-01). nullopt when
// the C library cannot represent the time.
std::optional<std::int64_t> LocalFieldsToUnixSeconds(const std::tm& local);
// Both instants local clock fields can stand for: in the hour the clocks repeat, its first pass
// (earlier) and its second (later, the one LocalFieldsToUnixSeconds gives); elsewhere the two are
// equal. nullopt as LocalFieldsToUnixSeconds.
struct LocalReadings {
    std::int64_t earlier = 0;
    std::int64_t later = 0;
};
std::optional<LocalReadings> LocalFieldsReadings(const std::tm& local);
// The same in milliseconds for a local SYSTEMTIME's fields, its milliseconds included: the
// instants two local times stand for, to order them or measure the time between them.
std::optional<std::int64_t> LocalFieldsToUnixMillis(const SYSTEMTIME& local);
std::optional<SYSTEMTIME> UtcToLocal(const SYSTEMTIME& utc);

// The current time, in UTC and in local time.
SYSTEMTIME NowUtc();
SYSTEMTIME NowLocal();

// struct tm (local or UTC meaning left to the caller) <-> SYSTEMTIME (milliseconds 0).
SYSTEMTIME FromTm(const std::tm& tm, int milliseconds = 0);
std::tm ToTm(const SYSTEMTIME& t);

}  // namespace platform
