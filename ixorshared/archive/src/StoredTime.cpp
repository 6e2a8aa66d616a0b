// Archive time values in queries and results: stored values <-> instants, time texts.
#include "brauvik/StoredTime.h"

#include "platform/systemtime.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace brauvik {
namespace {

// Converts between Unix milliseconds, local calendar fields and stored archive values, which count
// ticks from the start of a base year. Query bounds go from an instant to the machine's local
// fields, which are then read as the area's local time and turned into ticks; ArchiveTimeToMs runs
// the same path backwards, so wall-clock readings match on both sides. ArchiveTimeToUtcMs bypasses
// both zones. A time that cannot be converted comes back as an empty optional, which callers pass
// on. LocalTimeCache spares repeated zone conversions within one minute.
bool HasTickLength(const ArchiveTimeData& time)
{
    // The rate is used as a divisor and the year is narrowed to 16 bits, so both are checked
    // before use.
    return time.TicksPerSecond != 0 && time.BaseYear >= 1 && time.BaseYear <= 65535;
}

// Rounds towards minus infinity, where plain division rounds towards zero: -1 by 1000 gives -1,
// not 0. The divisor must not be zero.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b)
{
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

DstZone MakeZone(const ArchiveTimeData& time)
{
    DstZone zone;
    zone.offset = time.TimezoneOffset;
    zone.startRuleText = time.DSTStartRule;
    zone.endRuleText = time.DSTEndRule;
    zone.useDst = time.UseDST != 0;
    // Prepare runs last, once the offset and the rule texts are in place.
    zone.Prepare();
    return zone;
}

std::optional<std::string> FormatArchiveTime(const ArchiveTimeData& time, std::int64_t seconds, Bound bound)
{
    const auto stored = ArchiveTimeOf(time, seconds, bound);
    if (!stored) return std::nullopt;
    return std::to_string(*stored);
}

// Negative seconds are refused, but an instant before the base year becomes tick 0 and one past
// the counter's range becomes the last tick, so a wide query range still gets usable bounds.
std::optional<std::int32_t> ArchiveTimeOf(const ArchiveTimeData& time, std::int64_t seconds, Bound bound)
{
    if (!HasTickLength(time) || seconds < 0) return std::nullopt;
    const auto local = LocalTimeOfMs(seconds * 1000);
    if (!local) return std::nullopt;
    const double utc = MakeZone(time).LocalToUtc(DateFromFields(*local));
    // Date values count days, hence the factor 86400.
    const double sinceBase = (utc - YearStart(time.BaseYear)) * 86400.0;
    if (!std::isfinite(sinceBase)) return std::nullopt;
    // The instant lies on a whole second of the area's time, so rounding (not truncating) gives
    // that second even when the floating-point product comes out just below it.
    const std::int64_t wholeSeconds = std::llround(sinceBase);
    constexpr std::int64_t kLastTick = std::numeric_limits<std::uint32_t>::max();
    std::int64_t ticks = 0;
    if (wholeSeconds >= 0) {
        // Both factors are below 2^32 and 2^16, so the product fits 64 bits.
        ticks = std::min(wholeSeconds, kLastTick) * time.TicksPerSecond;
        // An end bound takes the last tick of its second, so samples within that second still fall
        // in the range: at 10 ticks a second, second 5 starts at tick 50 and ends at 59.
        if (bound == Bound::End) ticks += time.TicksPerSecond - 1;
        ticks = std::min(ticks, kLastTick);
    }
    return TicksToArchive(static_cast<std::uint32_t>(ticks));
}

bool FormatTimeRange(const TagReadRequest& request, std::string& fromText, std::string& toText)
{
    std::int32_t from = 0, to = 0;
    if (!TimeRangeOf(request, from, to)) return false;
    fromText = std::to_string(from);
    toText = std::to_string(to);
    return true;
}

// Both bounds are cut to whole seconds, then widened by their Bound: 1500 ms as the end covers
// second 1 to its last tick. The outputs are written only when both conversions succeed.
bool TimeRangeOf(const TagReadRequest& request, std::int32_t& from, std::int32_t& to)
{
    const auto first = ArchiveTimeOf(request.time, request.fromMs / 1000, Bound::Start);
    const auto last = ArchiveTimeOf(request.time, request.toMs / 1000, Bound::End);
    if (!first || !last) return false;
    from = *first;
    to = *last;
    return true;
}

std::optional<std::int64_t> ArchiveTimeToUtcMs(const ArchiveTimeData& time, std::int32_t stored)
{
    if (!HasTickLength(time)) return std::nullopt;
    SYSTEMTIME base{};
    base.wYear = static_cast<std::uint16_t>(time.BaseYear);
    base.wMonth = 1;
    base.wDay = 1;
    // Held in 64 bits because ticks * 1000 would overflow 32; 25 ticks at 10 a second give 2500
    // ms.
    const std::int64_t ticks = ArchiveToTicks(stored);
    return platform::ToUnixSeconds(base) * 1000 + ticks * 1000 / time.TicksPerSecond;
}

// At 10 ticks a second, tick 27 splits into 700 ms and second 2; the second goes through the zones
// and the 700 ms is added back at the end.
std::optional<std::int64_t> ArchiveTimeToMs(const ArchiveTimeData& time, std::int32_t stored)
{
    if (!HasTickLength(time)) return std::nullopt;
    const std::uint32_t ticks = ArchiveToTicks(stored);
    const auto utc = TicksToDate(static_cast<std::uint16_t>(time.BaseYear), time.TicksPerSecond, ticks);
    if (!utc) return std::nullopt;
    // The millisecond part of ticks / rate, truncated, in integers (0.7 s must not become 699 ms).
    const std::int64_t ms = static_cast<std::int64_t>(ticks % time.TicksPerSecond) * 1000 / time.TicksPerSecond;
    // Calendar fields are rounded to the nearest second; taking the millisecond part off first
    // makes that the second the tick lies in.
    const auto local = FieldsFromDate(MakeZone(time).UtcToLocal(*utc) - static_cast<double>(ms) / 86400000.0);
    if (!local) return std::nullopt;
    const auto seconds = LocalFieldsToSeconds(*local);
    if (!seconds) return std::nullopt;
    return *seconds * 1000 + ms;
}

std::optional<SYSTEMTIME> LocalTimeOfMs(std::int64_t ms)
{
    // Floor division keeps the millisecond part within 0 to 999 for times before 1970: -1 ms
    // becomes second -1 and 999 ms.
    const auto utc = platform::FromUnixSeconds(FloorDiv(ms, 1000), static_cast<int>(ms - FloorDiv(ms, 1000) * 1000));
    if (!utc) return std::nullopt;
    return platform::UtcToLocal(*utc);
}

std::optional<std::int64_t> LocalFieldsToSeconds(const SYSTEMTIME& local)
{
    // Years before 1900 give 0 as a valid result, not a failure; SecondsOf repeats this rule so
    // that both agree.
    if (local.wYear < 1900) return 0;
    SYSTEMTIME whole = local;
    whole.wMilliseconds = 0;
    const auto utc = platform::LocalToUtc(whole);
    if (!utc) return std::nullopt;
    return platform::ToUnixSeconds(*utc);
}

std::optional<SYSTEMTIME> LocalTimeCache::LocalOf(std::int64_t ms)
{
    const std::int64_t minute = FloorDiv(ms, 60000) * 60000;
    if (!utcKnown_ || minute != utcMinute_) {
        // Cleared before converting, so a failure leaves the cache empty and the next call
        // converts afresh.
        utcKnown_ = false;
        const auto local = LocalTimeOfMs(minute);
        if (!local) return std::nullopt;
        localMinute_ = *local;
        utcMinute_ = minute;
        utcKnown_ = true;
    }
    // At most 59999, so it fits 16 bits. For 125250 ms the minute starts at 120000 and the
    // remaining 5250 becomes 5 s and 250 ms.
    const auto within = static_cast<std::uint16_t>(ms - minute);
    SYSTEMTIME out = localMinute_;
    out.wSecond = static_cast<std::uint16_t>(localMinute_.wSecond + within / 1000);
    out.wMilliseconds = static_cast<std::uint16_t>(within % 1000);
    if (out.wSecond >= 60) return LocalTimeOfMs(ms);  // a zone whose offset has odd seconds
    return out;
}

std::optional<std::int64_t> LocalTimeCache::SecondsOf(const SYSTEMTIME& local)
{
    if (local.wYear < 1900) return 0;
    SYSTEMTIME minute = local;
    minute.wSecond = 0;
    minute.wMilliseconds = 0;
    // The weekday is cleared so that it plays no part in the comparison with the cached minute.
    minute.wDayOfWeek = 0;
    if (!localKnown_ || !(minute == fieldsMinute_)) {
        localKnown_ = false;
        const auto seconds = LocalFieldsToSeconds(minute);
        if (!seconds) return std::nullopt;
        fieldsMinute_ = minute;
        secondsMinute_ = *seconds;
        localKnown_ = true;
    }
    // Milliseconds are dropped, as in LocalFieldsToSeconds.
    return secondsMinute_ + local.wSecond;
}

std::string TimeValueText(std::int64_t ms)
{
    const auto local = LocalTimeOfMs(ms);
    if (!local) return {};
    // Seven 16-bit fields of up to five digits, six separators and the terminator need 42
    // characters at most.
    char text[48];
    if (local->wMilliseconds > 0)
        std::snprintf(text, sizeof text, "%02u/%02u/%04u %02u:%02u:%02u.%03u", local->wDay, local->wMonth, local->wYear,
                      local->wHour, local->wMinute, local->wSecond, local->wMilliseconds);
    else
        std::snprintf(text, sizeof text, "%02u/%02u/%04u %02u:%02u:%02u", local->wDay, local->wMonth, local->wYear,
                      local->wHour, local->wMinute, local->wSecond);
    return text;
}

}  // namespace brauvik
