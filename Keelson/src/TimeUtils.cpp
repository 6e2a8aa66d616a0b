// Time conversions of the core library over the platform's calendar and the C library's zones.
#include "Keelson/TimeUtils.h"

#include "platform/oledate.h"
#include "platform/systemtime.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace Vemra::TimeUtils {
namespace {

// The last second the calendar functions of the original run time handled:
// 3000-12-31 23:59:59 UTC.
constexpr std::int64_t kMaxSeconds = 32'535'215'999;

int ToUlong64(const SYSTEMTIME& t, std::uint64_t* out, bool local)
{
    if (out == nullptr) return 5;
    *out = 0;
    std::tm tm = platform::ToTm(t);  // the day of week it fills is ignored by the conversion
    // A local time goes through the platform's one rule for skipped and repeated clock times, so
    // the answer matches SysTimeLocalToUtc and never depends on what was converted before.
    std::int64_t seconds = -1;
    if (!local)
        seconds = static_cast<std::int64_t>(timegm(&tm));
    else if (const auto secs = platform::LocalFieldsToUnixSeconds(tm))
        seconds = *secs;
    if (seconds < 0 || seconds > kMaxSeconds) return 5;
    *out = static_cast<std::uint64_t>(seconds) * 1000U + t.wMilliseconds;
    return 0;
}

int FromUlong64(std::uint64_t milliseconds, SYSTEMTIME* out, bool local)
{
    if (out == nullptr) return 5;
    InitSystemTime(out);
    const std::uint64_t seconds = milliseconds / 1000U;
    if (seconds > static_cast<std::uint64_t>(kMaxSeconds)) return 5;
    const auto secs = static_cast<std::time_t>(seconds);
    std::tm tm{};
    if ((local ? localtime_r(&secs, &tm) : gmtime_r(&secs, &tm)) == nullptr) return 5;
    *out = platform::FromTm(tm, static_cast<int>(milliseconds % 1000U));
    return 0;
}

}  // namespace

void InitSystemTime(SYSTEMTIME* time)
{
    if (time != nullptr) *time = SYSTEMTIME{1970, 2, 0, 1, 0, 0, 0, 0};
}

int ConvertSystemTimeToDateMsec(const SYSTEMTIME& time, double* dateMsec, int resolution)
{
    SYSTEMTIME whole = time;
    whole.wMilliseconds = 0;
    DATE date = 0.0;
    if (dateMsec == nullptr) return 5;
    if (!platform::SystemTimeToVariantTime(whole, &date)) return 10;
    int ms = time.wMilliseconds;
    if (resolution >= 1 && resolution <= 1000) ms = ms / resolution * resolution;
    *dateMsec = date + ms * kOneMillisecond;
    return 0;
}

int ConvertDateMsecToSystemTime(double dateMsec, SYSTEMTIME* time)
{
    if (time == nullptr) return 5;
    double part = dateMsec - std::trunc(dateMsec);
    part *= 24.0;
    part -= std::trunc(part);
    part *= 60.0;
    part -= std::trunc(part);
    part *= 60.0;
    part -= std::trunc(part);
    const double ms = part * 1000.0 + 0.5;
    // No milliseconds worth keeping (or a date before 1899-12-30, whose fraction is negative):
    // the nearest whole second. Otherwise the whole-second conversion, which rounds, is shifted
    // by half a second so it gives the second the instant lies in. The shifted date is only
    // converted where it is used: in the last half second of the first day it lies below the
    // range although the instant does not.
    const bool wholeSecond = ms < 1.0 || ms > 999.9;
    SYSTEMTIME out;
    if (!platform::VariantTimeToSystemTime(wholeSecond ? dateMsec : dateMsec - kHalfSecond, &out)) return 5;
    if (!wholeSecond) out.wMilliseconds = static_cast<std::uint16_t>(ms);
    *time = out;
    return 0;
}

int SystemTimeAdd(const SYSTEMTIME& in, SYSTEMTIME* out, std::int64_t milliseconds)
{
    if (out == nullptr || !platform::IsValidSystemTime(in)) return 5;
    const std::int64_t base = platform::ToMillis1601(in);
    std::int64_t sum = 0;
    if (__builtin_add_overflow(base, milliseconds, &sum) || sum < 0) return 5;
    const auto result = platform::FromMillis1601(sum);
    if (!result) return 5;
    *out = *result;
    return 0;
}

int SysTimeLocalToUtc(const SYSTEMTIME& local, SYSTEMTIME* utc)
{
    if (utc == nullptr) return 5;
    tzset();
    const auto result = platform::LocalToUtc(local);
    if (!result) return 5;
    *utc = *result;
    return 0;
}

int SysTimeUtcToLocal(const SYSTEMTIME& utc, SYSTEMTIME* local)
{
    if (local == nullptr) return 5;
    tzset();
    const auto result = platform::UtcToLocal(utc);
    if (!result) return 5;
    *local = *result;
    return 0;
}

int SysTimeCompare(const SYSTEMTIME& a, const SYSTEMTIME& b)
{
    const bool validA = platform::IsValidSystemTime(a);
    const bool validB = platform::IsValidSystemTime(b);
    if (!validA || !validB) return validA == validB ? 0 : (validA ? 1 : -1);
    const std::int64_t x = platform::ToMillis1601(a);
    const std::int64_t y = platform::ToMillis1601(b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

int SysTimeLocalToUlong64(const SYSTEMTIME& local, std::uint64_t* milliseconds)
{
    return ToUlong64(local, milliseconds, true);
}

int SysTimeUtcToUlong64(const SYSTEMTIME& utc, std::uint64_t* milliseconds)
{
    return ToUlong64(utc, milliseconds, false);
}

int Ulong64ToSysTimeUtc(std::uint64_t milliseconds, SYSTEMTIME* utc) { return FromUlong64(milliseconds, utc, false); }

int Ulong64ToSysTimeLocal(std::uint64_t milliseconds, SYSTEMTIME* local)
{
    return FromUlong64(milliseconds, local, true);
}

std::string CreateIsoTimeStringFromSysTime(const SYSTEMTIME& time, bool withMilliseconds)
{
    char buf[64];
    if (withMilliseconds)
        std::snprintf(buf, sizeof buf, "%d-%02d-%02d %02d:%02d:%02d.%03d", time.wYear, time.wMonth, time.wDay,
                      time.wHour, time.wMinute, time.wSecond, time.wMilliseconds);
    else
        std::snprintf(buf, sizeof buf, "%d-%02d-%02d %02d:%02d:%02d", time.wYear, time.wMonth, time.wDay, time.wHour,
                      time.wMinute, time.wSecond);
    return buf;
}

}  // namespace Vemra::TimeUtils
