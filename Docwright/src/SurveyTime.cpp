// Time arithmetic of the survey computations over the platform's calendar conversions.
#include "Docwright/SurveyTime.h"

#include <time.h>

#include <algorithm>
#include <cmath>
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

using OffsetRun = SurveyClock::OffsetRun;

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

}  // namespace

SurveyClock SurveyClock::Of(RecordingClock clock)
{
    SurveyClock made;
    made.recording_ = std::make_shared<const RecordingClock>(std::move(clock));
    return made;
}

// Local clock milliseconds minus the instant's, of a local time given as the milliseconds of its
// fields (a skipped time takes the offset before the change, a repeated one its second pass);
// nullopt where the calendar cannot tell.
std::optional<std::int64_t> SurveyClock::OffsetOfLocal(std::int64_t localMs) const
{
    const std::optional<SYSTEMTIME> fields = platform::FromMillis1601(localMs);
    if (!fields) return std::nullopt;
    if (recording_) return localMs - recording_->InstantsOfLocal(localMs).later;
    const std::optional<std::int64_t> unixMs = platform::LocalFieldsToUnixMillis(*fields);
    if (!unixMs) return std::nullopt;
    return localMs - (*unixMs + kUnixEpochMs);
}

// The same offset at an instant (milliseconds since 1601 UTC).
std::optional<std::int64_t> SurveyClock::OffsetOfInstant(std::int64_t instantMs) const
{
    if (recording_) {
        if (!platform::FromMillis1601(instantMs)) return std::nullopt;
        return recording_->OffsetAt(instantMs);
    }
    const std::int64_t unixMs = instantMs - kUnixEpochMs;
    const std::time_t seconds = static_cast<std::time_t>(unixMs >= 0 ? unixMs / 1000 : -((999 - unixMs) / 1000));
    std::tm fields{};
    if (localtime_r(&seconds, &fields) == nullptr) return std::nullopt;
    return static_cast<std::int64_t>(fields.tm_gmtoff) * 1000;
}

SurveyClock::ZoneRuns& SurveyClock::Runs() const
{
    if (recording_) {
        if (!runs_.Known) runs_ = ZoneRuns{std::string(), true, std::nullopt, std::nullopt};
        return runs_;
    }
    const char* tz = std::getenv("TZ");
    // An unset TZ cannot equal any text TZ holds.
    const std::string_view zone = tz != nullptr ? std::string_view(tz) : std::string_view("\0", 1);
    if (!runs_.Known || runs_.Zone != zone) {
        // localtime_r alone does not look at TZ again.
        tzset();
        runs_ = ZoneRuns{std::string(zone), true, std::nullopt, std::nullopt};
    }
    return runs_;
}

// Fields of no valid calendar time are 0 on the engine's scale and stay 0 on this one.
std::int64_t SurveyClock::InstantOfLocal(std::int64_t localMs) const
{
    if (localMs == 0) return 0;
    const std::optional<std::int64_t> offset =
        OffsetIn(Runs().Local, localMs, [this](std::int64_t t) { return OffsetOfLocal(t); });
    return offset ? localMs - *offset : localMs;
}

std::int64_t SurveyClock::LocalOfInstant(std::int64_t instantMs) const
{
    if (instantMs == 0) return 0;
    const std::optional<std::int64_t> offset =
        OffsetIn(Runs().Instant, instantMs, [this](std::int64_t t) { return OffsetOfInstant(t); });
    return offset ? instantMs + *offset : instantMs;
}

std::int64_t SurveyClock::InstantMs(const SYSTEMTIME& t) const
{
    return platform::IsValidSystemTime(t) ? InstantOfLocal(platform::ToMillis1601(t)) : 0;
}

SYSTEMTIME SurveyClock::Fields(std::int64_t ms) const
{
    if (ms == 0) return SYSTEMTIME{};
    return platform::FromMillis1601(LocalOfInstant(ms)).value_or(SYSTEMTIME{});
}

bool SurveyClock::LocalMsAreInstants(std::int64_t firstLocalMs, std::int64_t lastLocalMs) const
{
    // A recording's clock at UTC without a change over the times: they are their instants, however
    // long the stretch (a run of offsets is looked for over a day only).
    if (recording_) {
        const auto change = std::upper_bound(recording_->Changes.begin(), recording_->Changes.end(), firstLocalMs);
        return recording_->OffsetAt(firstLocalMs) == 0 && (change == recording_->Changes.end() || *change > lastLocalMs);
    }
    const std::optional<std::int64_t> first =
        OffsetIn(Runs().Local, firstLocalMs, [this](std::int64_t t) { return OffsetOfLocal(t); });
    if (!first || *first != 0) return false;
    // The run is looked at after the first time's offset is known: it holds that time.
    const ZoneRuns& runs = Runs();
    return runs.Local && runs.Local->Holds(lastLocalMs);
}

void SurveyClock::InstantsOfLocalMs(const std::int64_t* localMs, std::size_t n, std::int64_t* out) const
{
    // The zone is looked at once a run: a day of one-second readings is a subtraction each.
    const ZoneRuns& runs = Runs();
    for (std::size_t i = 0; i < n; ++i) {
        const std::int64_t t = localMs[i];
        out[i] = runs.Local && runs.Local->Holds(t) && t != 0 ? t - runs.Local->Offset : InstantOfLocal(t);
    }
}

void SurveyClock::LocalMsOfInstants(const std::int64_t* instants, std::size_t n, std::int64_t* out) const
{
    const ZoneRuns& runs = Runs();
    for (std::size_t i = 0; i < n; ++i) {
        const std::int64_t t = instants[i];
        out[i] = runs.Instant && runs.Instant->Holds(t) && t != 0 ? t + runs.Instant->Offset : LocalOfInstant(t);
    }
}

std::optional<RepeatedHour> SurveyClock::RepeatedHourIn(const SYSTEMTIME& from, const SYSTEMTIME& to) const
{
    if (!platform::IsValidSystemTime(from) || !platform::IsValidSystemTime(to)) return std::nullopt;
    const std::int64_t first = platform::ToMillis1601(from);
    const std::int64_t last = platform::ToMillis1601(to);
    // The clock times before a change back take the earlier offset; from the change on, the
    // repeated ones take the later one: each run that ends on a lower offset ends where the
    // repeated times begin. A period that begins inside them is looked at from before them.
    Runs();
    const auto offsetOfLocal = [this](std::int64_t t) { return OffsetOfLocal(t); };
    constexpr std::int64_t kLongestShiftMs = 2LL * 3600 * 1000;
    std::int64_t t = first - kLongestShiftMs;
    while (t <= last) {
        const std::optional<OffsetRun> run = RunAround(t, offsetOfLocal);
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

std::int64_t TypedInstantMs(const SurveyClock& clock, const SYSTEMTIME& local)
{
    if (local.wYear < 1900) return 0;
    if (!platform::IsValidSystemTime(local)) throw CalendarError("calendar time with a field out of range");
    return clock.InstantMs(local);
}

std::optional<std::int64_t> StablePeriodMinutes(double minutes)
{
    const double whole = std::trunc(minutes);
    if (!(std::fabs(whole) < 1e12)) return std::nullopt;
    return static_cast<std::int64_t>(whole);
}

std::int64_t WholeSecondMs(std::int64_t ms) { return ms >= 0 ? ms - ms % 1000 : -((999 - ms) / 1000) * 1000; }

std::int64_t UtcDayMs(int year, int month, int day)
{
    SYSTEMTIME t{};
    t.wYear = static_cast<std::uint16_t>(year);
    t.wMonth = static_cast<std::uint16_t>(month);
    t.wDay = static_cast<std::uint16_t>(day);
    return platform::ToMillis1601(t);
}

}  // namespace Docwright
