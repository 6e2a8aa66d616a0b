// Time arithmetic of the survey computations over the platform's calendar conversions.
#include "Docwright/SurveyTime.h"

#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "platform/systemtime.h"

namespace Docwright {

namespace {

const std::int64_t kUnixEpochMs = platform::ToMillis1601(SYSTEMTIME{1970, 1, 4, 1, 0, 0, 0, 0});
// Clocks change at most a few times a year: within half a day of any time they change once at
// the most, so the offset there is found by looking at both ends and halving towards a change.
constexpr std::int64_t kHalfDayMs = 12LL * 3600 * 1000;

thread_local const RecordingClock* tClock = nullptr;

// Local clock milliseconds minus the instant's, of a local time given as the milliseconds of its
// fields (a skipped time takes the offset before the change, a repeated one its second pass);
// nullopt where the calendar cannot tell.
std::optional<std::int64_t> OffsetOfLocal(std::int64_t localMs)
{
    const std::optional<SYSTEMTIME> fields = platform::FromMillis1601(localMs);
    if (!fields) return std::nullopt;
    if (tClock != nullptr) return localMs - tClock->InstantsOfLocal(localMs).later;
    const std::optional<std::int64_t> unixMs = platform::LocalFieldsToUnixMillis(*fields);
    if (!unixMs) return std::nullopt;
    return localMs - (*unixMs + kUnixEpochMs);
}

// The same offset at an instant (milliseconds since 1601 UTC).
std::optional<std::int64_t> OffsetOfInstant(std::int64_t instantMs)
{
    if (tClock != nullptr) {
        if (!platform::FromMillis1601(instantMs)) return std::nullopt;
        return tClock->OffsetAt(instantMs);
    }
    const std::int64_t unixMs = instantMs - kUnixEpochMs;
    const std::time_t seconds = static_cast<std::time_t>(unixMs >= 0 ? unixMs / 1000 : -((999 - unixMs) / 1000));
    std::tm fields{};
    if (localtime_r(&seconds, &fields) == nullptr) return std::nullopt;
    return static_cast<std::int64_t>(fields.tm_gmtoff) * 1000;
}

// Times Lo <= t < Hi (on one side of the conversion) that share one offset.
struct OffsetRun {
    std::int64_t Lo = 0;
    std::int64_t Hi = 0;
    std::int64_t Offset = 0;

    bool Holds(std::int64_t t) const { return Lo <= t && t < Hi; }
};

template <class OffsetAt>
std::optional<OffsetRun> RunAround(std::int64_t t, OffsetAt offsetAt)
{
    const std::optional<std::int64_t> offset = offsetAt(t);
    if (!offset) return std::nullopt;
    const auto same = [&](std::int64_t u) {
        const std::optional<std::int64_t> o = offsetAt(u);
        return o && *o == *offset;
    };
    OffsetRun run{t - kHalfDayMs, t + kHalfDayMs + 1, *offset};
    if (!same(run.Lo)) {
        std::int64_t in = t;
        while (in - run.Lo > 1) {
            const std::int64_t mid = run.Lo + (in - run.Lo) / 2;
            (same(mid) ? in : run.Lo) = mid;
        }
        run.Lo = in;
    }
    if (!same(run.Hi - 1)) {
        std::int64_t in = t;
        run.Hi -= 1;
        while (run.Hi - in > 1) {
            const std::int64_t mid = in + (run.Hi - in) / 2;
            (same(mid) ? in : run.Hi) = mid;
        }
    }
    return run;
}

// The runs found last on this thread, for the zone they were found in: a survey's readings lie
// in one or two of them, so most conversions are one subtraction.
struct ZoneRuns {
    std::string Zone;
    bool Known = false;
    std::optional<OffsetRun> Local;
    std::optional<OffsetRun> Instant;
};

ZoneRuns& KeptRuns()
{
    thread_local ZoneRuns runs;
    return runs;
}

ZoneRuns& Runs()
{
    ZoneRuns& runs = KeptRuns();
    // The recording's clock is the zone while a scope lives (a scope forgets the runs kept).
    if (tClock != nullptr) {
        if (!runs.Known) runs = ZoneRuns{std::string(), true, std::nullopt, std::nullopt};
        return runs;
    }
    const char* tz = std::getenv("TZ");
    // An unset TZ cannot equal any text TZ holds.
    const std::string_view zone = tz != nullptr ? std::string_view(tz) : std::string_view("\0", 1);
    if (!runs.Known || runs.Zone != zone) {
        // localtime_r alone does not look at TZ again.
        tzset();
        runs = ZoneRuns{std::string(zone), true, std::nullopt, std::nullopt};
    }
    return runs;
}

// The offset at t from the run that holds it, found first where the run kept is another.
template <class OffsetAt>
std::optional<std::int64_t> OffsetIn(std::optional<OffsetRun>& run, std::int64_t t, OffsetAt offsetAt)
{
    if (!run || !run->Holds(t)) {
        run = RunAround(t, offsetAt);
        if (!run) return std::nullopt;
    }
    return run->Offset;
}

std::optional<std::int64_t> LocalOffset(std::int64_t localMs) { return OffsetIn(Runs().Local, localMs, OffsetOfLocal); }

std::optional<std::int64_t> InstantOffset(std::int64_t instantMs)
{
    return OffsetIn(Runs().Instant, instantMs, OffsetOfInstant);
}

// Fields of no valid calendar time are 0 on the engine's scale and stay 0 on this one.
std::int64_t InstantOfLocal(std::int64_t localMs)
{
    if (localMs == 0) return 0;
    const std::optional<std::int64_t> offset = LocalOffset(localMs);
    return offset ? localMs - *offset : localMs;
}

std::int64_t LocalOfInstant(std::int64_t instantMs)
{
    if (instantMs == 0) return 0;
    const std::optional<std::int64_t> offset = InstantOffset(instantMs);
    return offset ? instantMs + *offset : instantMs;
}

// The instant of a local time's first pass where the clock shows it twice, given its second
// pass `later`; `later` itself where it shows it once.
std::int64_t FirstPassOf(std::int64_t localMs, std::int64_t later)
{
    if (tClock != nullptr) return std::min(later, tClock->InstantsOfLocal(localMs).earlier);
    // The clocks go back by two hours at the most: before that, the offset is the one before.
    constexpr std::int64_t kLongestShiftMs = 2LL * 3600 * 1000;
    const std::optional<std::int64_t> before = OffsetOfInstant(later - kLongestShiftMs);
    if (!before) return later;
    const std::int64_t earlier = localMs - *before;
    const std::optional<std::int64_t> there = OffsetOfInstant(earlier);
    return earlier < later && there == before ? earlier : later;
}

// The instant of a calendar time's fields, honouring the first-pass mark.
std::int64_t InstantOfFields(const SYSTEMTIME& t)
{
    const std::int64_t local = platform::ToMillis1601(t);
    const std::int64_t instant = InstantOfLocal(local);
    return (t.wDayOfWeek & kFirstPassMark) != 0 ? FirstPassOf(local, instant) : instant;
}

}  // namespace

RecordingClockScope::RecordingClockScope(const RecordingClock* clock) : previous_(tClock)
{
    if (clock != tClock) KeptRuns().Known = false;
    tClock = clock;
}

RecordingClockScope::~RecordingClockScope()
{
    if (previous_ != tClock) KeptRuns().Known = false;
    tClock = previous_;
}

const RecordingClock* CurrentRecordingClock() { return tClock; }

std::int64_t InstantMs(const SYSTEMTIME& t)
{
    return platform::IsValidSystemTime(t) ? InstantOfFields(t) : 0;
}

SYSTEMTIME ShiftMs(const SYSTEMTIME& t, std::int64_t ms) { return FromInstantMs(InstantMs(t) + ms); }

SYSTEMTIME FromInstantMs(std::int64_t ms)
{
    const std::int64_t local = LocalOfInstant(ms);
    std::optional<SYSTEMTIME> t = platform::FromMillis1601(local);
    if (!t) return SYSTEMTIME{};
    // Fields that stand for a later instant too are this one's only with the mark.
    if (local != 0 && InstantOfLocal(local) > ms) t->wDayOfWeek |= kFirstPassMark;
    return *t;
}

std::int64_t ElapsedMs(const SYSTEMTIME& from, const SYSTEMTIME& to) { return InstantMs(to) - InstantMs(from); }

bool LocalMsAreInstants(std::int64_t firstLocalMs, std::int64_t lastLocalMs)
{
    // A recording's clock at UTC without a change over the times: they are their instants, however
    // long the stretch (a run of offsets is looked for over a day only).
    if (tClock != nullptr) {
        const auto change = std::upper_bound(tClock->Changes.begin(), tClock->Changes.end(), firstLocalMs);
        return tClock->OffsetAt(firstLocalMs) == 0 && (change == tClock->Changes.end() || *change > lastLocalMs);
    }
    const std::optional<std::int64_t> first = LocalOffset(firstLocalMs);
    if (!first || *first != 0) return false;
    // The run is looked at after the first time's offset is known: it holds that time.
    const ZoneRuns& runs = Runs();
    return runs.Local && runs.Local->Holds(lastLocalMs);
}

void InstantsOfLocalMs(const std::int64_t* localMs, std::size_t n, std::int64_t* out)
{
    // The zone is looked at once a run: a day of one-second readings is a subtraction each.
    const ZoneRuns& runs = Runs();
    for (std::size_t i = 0; i < n; ++i) {
        const std::int64_t t = localMs[i];
        out[i] = runs.Local && runs.Local->Holds(t) && t != 0 ? t - runs.Local->Offset : InstantOfLocal(t);
    }
}

void LocalMsOfInstants(const std::int64_t* instants, std::size_t n, std::int64_t* out)
{
    const ZoneRuns& runs = Runs();
    for (std::size_t i = 0; i < n; ++i) {
        const std::int64_t t = instants[i];
        out[i] = runs.Instant && runs.Instant->Holds(t) && t != 0 ? t + runs.Instant->Offset : LocalOfInstant(t);
    }
}

std::optional<RepeatedHour> RepeatedHourIn(const SYSTEMTIME& from, const SYSTEMTIME& to)
{
    if (!platform::IsValidSystemTime(from) || !platform::IsValidSystemTime(to)) return std::nullopt;
    const std::int64_t first = platform::ToMillis1601(from);
    const std::int64_t last = platform::ToMillis1601(to);
    // The clock times before a change back take the earlier offset; from the change on, the
    // repeated ones take the later one: each run that ends on a lower offset ends where the
    // repeated times begin. A period that begins inside them is looked at from before them.
    Runs();
    constexpr std::int64_t kLongestShiftMs = 2LL * 3600 * 1000;
    std::int64_t t = first - kLongestShiftMs;
    while (t <= last) {
        const std::optional<OffsetRun> run = RunAround(t, OffsetOfLocal);
        if (!run || run->Hi > last) return std::nullopt;
        const std::optional<std::int64_t> next = OffsetOfLocal(run->Hi);
        if (!next) return std::nullopt;
        if (*next < run->Offset && run->Hi <= last && first < run->Hi + (run->Offset - *next)) {
            RepeatedHour hour;
            hour.From = *platform::FromMillis1601(run->Hi);
            hour.Until = *platform::FromMillis1601(run->Hi + (run->Offset - *next));
            return hour;
        }
        t = run->Hi;
    }
    return std::nullopt;
}

std::int64_t CalendarSeconds(const SYSTEMTIME& local)
{
    if (local.wYear < 1900) return 0;
    SYSTEMTIME whole = local;
    whole.wMilliseconds = 0;
    if (!platform::IsValidSystemTime(whole)) throw CalendarError("calendar time with a field out of range");
    if (tClock != nullptr || (whole.wDayOfWeek & kFirstPassMark) != 0) {
        const std::int64_t unixMs = InstantOfFields(whole) - kUnixEpochMs;
        return unixMs >= 0 ? unixMs / 1000 : -((999 - unixMs) / 1000);
    }
    const auto utc = platform::LocalToUtc(whole);
    if (!utc) throw CalendarError("local time the calendar cannot represent");
    return platform::ToUnixSeconds(*utc);
}

SYSTEMTIME LocalFromCalendarSeconds(std::int64_t seconds)
{
    // By the same conversion as every instant, so that a step into the first pass of an hour the
    // clocks repeat carries its mark.
    const SYSTEMTIME local = seconds > -kUnixEpochMs / 1000 && seconds < std::int64_t{1} << 40
                                 ? FromInstantMs(seconds * 1000 + kUnixEpochMs)
                                 : SYSTEMTIME{};
    if (local.wYear == 0) throw CalendarError("calendar time out of range");
    return local;
}

}  // namespace Docwright
