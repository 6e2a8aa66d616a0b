// Conversions between SYSTEMTIME, OLE dates with milliseconds and milliseconds since 1970 UTC.
#pragma once

#include "platform/wintypes.h"

#include <cstdint>
#include <string>

namespace Vemra::TimeUtils {

// One second as the OLE date fraction the stored dates were made with: this rounded value, not
// 1/86400, so that dates written earlier convert back to the same milliseconds.
constexpr double kOneSecond = 1.1574074074e-05;
constexpr double kOneMillisecond = kOneSecond / 1000.0;
constexpr double kHalfSecond = kOneSecond / 2.0;

// 1970-02-01 00:00:00.000, day of week 0: the "initial time" that marks an unset timestamp.
void InitSystemTime(SYSTEMTIME* time);

// A date-msec is an OLE date (days since 1899-12-30) with the milliseconds added as a fraction
// of a day. `resolution` 1 to 1000 rounds the milliseconds down to a multiple of it; any other
// value keeps them. 0, or 10 for a time that is not a valid date (output untouched); 5 for a
// null output.
int ConvertSystemTimeToDateMsec(const SYSTEMTIME& time, double* dateMsec, int resolution);
// 0, or 5 (output untouched) for a date outside the OLE range. Dates before 1899-12-30 come
// back without milliseconds.
int ConvertDateMsecToSystemTime(double dateMsec, SYSTEMTIME* time);

// Adds signed milliseconds; `in` and `out` may be the same record. 5 for an invalid time or a
// sum outside 1601 to 30827.
int SystemTimeAdd(const SYSTEMTIME& in, SYSTEMTIME* out, std::int64_t milliseconds);

// Under the process's time zone (TZ), read anew on every call. 5 for an invalid time.
int SysTimeLocalToUtc(const SYSTEMTIME& local, SYSTEMTIME* utc);
int SysTimeUtcToLocal(const SYSTEMTIME& utc, SYSTEMTIME* local);

// -1, 0 or 1. Valid times compare by instant; an invalid time (a field out of range) orders
// before every valid one, and two invalid times compare equal.
int SysTimeCompare(const SYSTEMTIME& a, const SYSTEMTIME& b);

// Milliseconds since 1970-01-01 00:00:00 UTC. Out-of-range fields are normalised as mktime
// does; the day of week is ignored. 5 (output 0) for a null output, a time before 1970-01-01
// UTC or after 3000-12-31 23:59:59 UTC.
int SysTimeLocalToUlong64(const SYSTEMTIME& local, std::uint64_t* milliseconds);
int SysTimeUtcToUlong64(const SYSTEMTIME& utc, std::uint64_t* milliseconds);
// The inverse; 5 for a null output or a count after 3000-12-31 23:59:59 UTC, leaving the
// initial time in the output.
int Ulong64ToSysTimeUtc(std::uint64_t milliseconds, SYSTEMTIME* utc);
int Ulong64ToSysTimeLocal(std::uint64_t milliseconds, SYSTEMTIME* local);

// "2021-03-04 05:06:07.008" or "2021-03-04 05:06:07"; fields written as they stand.
std::string CreateIsoTimeStringFromSysTime(const SYSTEMTIME& time, bool withMilliseconds);

}  // namespace Vemra::TimeUtils
