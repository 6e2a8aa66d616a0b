// Local and history times of a group through the archive time base's zones.
#include "GroupZone.h"

#include "platform/systemtime.h"
#include "platform/text.h"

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

std::int64_t GroupZone::ToLocalMillis(std::int64_t historyMillis) const
{
    // Without daylight saving and with an offset of whole seconds the zone only shifts the time:
    // a group read converts one time per item, so this case skips the calendar round trip.
    static const std::int64_t kFirst = platform::ToMillis1601(SYSTEMTIME{1602, 1, 0, 1, 0, 0, 0, 0});
    static const std::int64_t kLast = platform::ToMillis1601(SYSTEMTIME{9998, 12, 0, 31, 0, 0, 0, 0});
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

}  // namespace QuvoDirect
