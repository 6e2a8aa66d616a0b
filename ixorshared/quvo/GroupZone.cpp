// Local and history times of a group through the archive time base's zones.
#include "GroupZone.h"

#include "platform/systemtime.h"
#include "platform/text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace QuvoDirect {

void GroupZone::Load(std::int32_t offsetMs, std::u16string_view startRule, std::u16string_view endRule, bool useDst)
{
    zone_ = brauvik::DstZone{};
    // The zone's date arithmetic keeps whole seconds; an offset's part of a second (a recorder may
    // keep any number of milliseconds) is added on the history's time before it, so that no
    // conversion rounds it away.
    fraction_ = offsetMs % 1000;
    zone_.offset = static_cast<double>(offsetMs - fraction_);
    zone_.startRuleText = platform::Utf16ToUtf8(startRule);
    zone_.endRuleText = platform::Utf16ToUtf8(endRule);
    zone_.useDst = useDst;
    zone_.Prepare();
}

SYSTEMTIME GroupZone::ToLocalTime(const SYSTEMTIME& history) const
{
    const std::optional<SYSTEMTIME> shifted =
        fraction_ == 0 ? std::optional<SYSTEMTIME>(history) : platform::FromMillis1601(platform::ToMillis1601(history) + fraction_);
    if (!shifted) {
        return history;
    }
    SYSTEMTIME local = history;
    if (zone_.ToLocalTime(&*shifted, &local)) {
        local.wMilliseconds = shifted->wMilliseconds;
    }
    return local;
}

SYSTEMTIME GroupZone::ToHistoryTime(const SYSTEMTIME& local) const
{
    SYSTEMTIME history = local;
    if (!zone_.ToHistoryTime(&local, &history)) {
        return history;
    }
    history.wMilliseconds = local.wMilliseconds;
    if (fraction_ == 0) {
        return history;
    }
    return platform::FromMillis1601(platform::ToMillis1601(history) - fraction_).value_or(local);
}

namespace {

// Times of the years in which the zone's conversion neither fails nor leaves the calendar.
const std::int64_t kFirst = platform::ToMillis1601(SYSTEMTIME{1602, 1, 0, 1, 0, 0, 0, 0});
const std::int64_t kLast = platform::ToMillis1601(SYSTEMTIME{9998, 12, 0, 31, 0, 0, 0, 0});

}  // namespace

std::int64_t GroupZone::ToLocalMillis(std::int64_t historyMillis) const
{
    // Without daylight saving the zone only shifts the time: a group read converts one time per
    // item, so this case skips the calendar round trip.
    if (!zone_.useDst && historyMillis > kFirst && historyMillis < kLast) {
        return historyMillis + static_cast<std::int64_t>(zone_.offset) + fraction_;
    }
    const auto history = platform::FromMillis1601(historyMillis);
    if (!history) {
        return historyMillis;
    }
    return platform::ToMillis1601(ToLocalTime(*history));
}

void GroupZone::ToLocalMillis(std::int64_t* times, std::size_t n) const
{
    // With daylight saving each conversion is a calendar round trip (about 170 ns: 44 ms for the
    // items of three days at one a second). Within one year of standard time, whether a time lies
    // before each rule's transition changes once at the most; so when the earliest and the latest
    // of a run of times lie in one year on the same side of both transitions, every time between
    // is shifted as they are.
    // A run across a transition is halved until its halves lie on one side each (or are short):
    // a recording over a change converts only the few times around it one by one.
    if (!zone_.useDst) {
        for (std::size_t i = 0; i < n; ++i) {
            times[i] = ToLocalMillis(times[i]);
        }
        return;
    }
    const auto phase = [&](std::int64_t historyMillis, brauvik::DstZone::Phase& p) {
        const auto history = platform::FromMillis1601(historyMillis + fraction_);
        return history && zone_.PhaseOf(brauvik::DateFromFields(*history) + zone_.offset / 1000.0 / 86400.0, p);
    };
    constexpr std::size_t kShortRun = 16;
    const auto run = [&](const auto& self, std::int64_t* t, std::size_t m) -> void {
        const auto each = [&] {
            for (std::size_t i = 0; i < m; ++i) {
                t[i] = ToLocalMillis(t[i]);
            }
        };
        if (m < kShortRun) {
            each();
            return;
        }
        const auto [lo, hi] = std::minmax_element(t, t + m);
        const std::int64_t first = *lo;
        const std::int64_t last = *hi;
        if (first <= kFirst || last >= kLast) {
            each();
            return;
        }
        brauvik::DstZone::Phase firstPhase;
        brauvik::DstZone::Phase lastPhase;
        const std::int64_t shift = ToLocalMillis(first) - first;
        if (!phase(first, firstPhase) || !phase(last, lastPhase) || firstPhase != lastPhase ||
            ToLocalMillis(last) - last != shift || (shift - fraction_) % 1000 != 0) {
            self(self, t, m / 2);
            self(self, t + m / 2, m - m / 2);
            return;
        }
        for (std::size_t i = 0; i < m; ++i) {
            t[i] += shift;
        }
    };
    run(run, times, n);
}

platform::RecordingClock GroupZone::Clock(std::int64_t fromMs, std::int64_t toMs) const
{
    return zone_.Clock(std::llround(zone_.offset) + fraction_, fromMs, toMs);
}

bool GroupZone::KeepsHistoryTime() const
{
    return !zone_.useDst && zone_.offset == 0.0 && fraction_ == 0;
}

std::int64_t GroupZone::FirstHistoryMillis(std::int64_t local) const
{
    return EdgeHistoryMillis(local, true);
}

std::int64_t GroupZone::LastHistoryMillis(std::int64_t local) const
{
    return EdgeHistoryMillis(local, false);
}

std::int64_t GroupZone::EdgeHistoryMillis(std::int64_t local, bool first) const
{
    // The clock runs at the standard offset or, in daylight time, an hour ahead of it: a local
    // time is read at one of the two, or at neither where the clock skipped it.
    const auto standard = static_cast<std::int64_t>(std::llround(zone_.offset)) + fraction_;
    const std::int64_t daylight = zone_.useDst ? standard + std::llround(zone_.bias * 86400000.0) : standard;
    const std::int64_t lo = local - std::max(standard, daylight);
    const std::int64_t hi = local - std::min(standard, daylight);
    for (const std::int64_t candidate : first ? std::array{lo, hi} : std::array{hi, lo}) {
        if (ToLocalMillis(candidate) == local) {
            return candidate;
        }
    }
    if (lo < hi && ToLocalMillis(lo) < local && ToLocalMillis(hi) > local) {
        // Between the two candidates the clock went on once, past `local`: where is found by halving.
        std::int64_t before = lo;  // local time before `local`
        std::int64_t after = hi;   // local time at or after it
        while (after - before > 1) {
            const std::int64_t middle = before + (after - before) / 2;
            (ToLocalMillis(middle) < local ? before : after) = middle;
        }
        return first || ToLocalMillis(after) == local ? after : before;
    }
    const auto fields = platform::FromMillis1601(local);
    return fields ? platform::ToMillis1601(ToHistoryTime(*fields)) : local;
}

SYSTEMTIME GroupZone::FirstHistoryTime(const SYSTEMTIME& local) const
{
    const auto history = platform::FromMillis1601(FirstHistoryMillis(platform::ToMillis1601(local)));
    return history ? *history : ToHistoryTime(local);
}

SYSTEMTIME GroupZone::LastHistoryTime(const SYSTEMTIME& local) const
{
    const auto history = platform::FromMillis1601(LastHistoryMillis(platform::ToMillis1601(local)));
    return history ? *history : ToHistoryTime(local);
}

}  // namespace QuvoDirect
