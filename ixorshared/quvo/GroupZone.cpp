// Local and history times of a group through the archive time base's zones.
#include "GroupZone.h"

#include "platform/systemtime.h"
#include "platform/text.h"

#include <algorithm>

namespace QuvoDirect {

void GroupZone::Load(std::int32_t offsetMs, std::u16string_view startRule, std::u16string_view endRule, bool useDst)
{
    zone_ = brauvik::DstZone{};
    zone_.offset = static_cast<double>(offsetMs);
    zone_.startRuleText = platform::Utf16ToUtf8(startRule);
    zone_.endRuleText = platform::Utf16ToUtf8(endRule);
    zone_.useDst = useDst;
    zone_.Prepare();
}

SYSTEMTIME GroupZone::ToLocalTime(const SYSTEMTIME& history) const
{
    SYSTEMTIME local = history;
    if (zone_.ToLocalTime(&history, &local)) {
        local.wMilliseconds = history.wMilliseconds;
    }
    return local;
}

SYSTEMTIME GroupZone::ToHistoryTime(const SYSTEMTIME& local) const
{
    SYSTEMTIME history = local;
    if (zone_.ToHistoryTime(&local, &history)) {
        history.wMilliseconds = local.wMilliseconds;
    }
    return history;
}

namespace {

// Times of the years in which the zone's conversion neither fails nor leaves the calendar.
const std::int64_t kFirst = platform::ToMillis1601(SYSTEMTIME{1602, 1, 0, 1, 0, 0, 0, 0});
const std::int64_t kLast = platform::ToMillis1601(SYSTEMTIME{9998, 12, 0, 31, 0, 0, 0, 0});

}  // namespace

std::int64_t GroupZone::ToLocalMillis(std::int64_t historyMillis) const
{
    // Without daylight saving and with an offset of whole seconds the zone only shifts the time:
    // a group read converts one time per item, so this case skips the calendar round trip.
    if (!zone_.useDst && static_cast<std::int64_t>(zone_.offset) % 1000 == 0 && historyMillis > kFirst &&
        historyMillis < kLast) {
        return historyMillis + static_cast<std::int64_t>(zone_.offset);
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
    // of the times lie in one year on the same side of both transitions, every time between is
    // shifted as they are, which with an offset of whole seconds is a whole number of seconds.
    const auto each = [&] {
        for (std::size_t i = 0; i < n; ++i) {
            times[i] = ToLocalMillis(times[i]);
        }
    };
    if (n < 3 || !zone_.useDst || static_cast<std::int64_t>(zone_.offset) % 1000 != 0) {
        each();
        return;
    }
    const auto [lo, hi] = std::minmax_element(times, times + n);
    const std::int64_t first = *lo;
    const std::int64_t last = *hi;
    if (first <= kFirst || last >= kLast) {
        each();
        return;
    }
    const auto phase = [&](std::int64_t historyMillis, brauvik::DstZone::Phase& p) {
        const auto history = platform::FromMillis1601(historyMillis);
        return history && zone_.PhaseOf(brauvik::DateFromFields(*history) + zone_.offset / 1000.0 / 86400.0, p);
    };
    brauvik::DstZone::Phase firstPhase;
    brauvik::DstZone::Phase lastPhase;
    const std::int64_t shift = ToLocalMillis(first) - first;
    if (!phase(first, firstPhase) || !phase(last, lastPhase) || firstPhase != lastPhase ||
        ToLocalMillis(last) - last != shift || shift % 1000 != 0) {
        each();
        return;
    }
    for (std::size_t i = 0; i < n; ++i) {
        times[i] += shift;
    }
}

}  // namespace QuvoDirect
