// Local and history times of a group through the archive time base's zones.
#include "GroupZone.h"

#include "platform/systemtime.h"
#include "platform/text.h"

namespace QuvoDirect {

void GroupZone::Load(std::int32_t offsetMs, std::u16string_view startRule, std::u16string_view endRule, bool useDst)
{
    // Starts from a fresh zone, because one object is loaded again for group after group and must
    // keep nothing of the last one.
    zone_ = brauvik::DstZone{};
    zone_.offset = static_cast<double>(offsetMs);
    zone_.startRuleText = platform::Utf16ToUtf8(startRule);
    zone_.endRuleText = platform::Utf16ToUtf8(endRule);
    zone_.useDst = useDst;
    // Comes last, once the offset, both rule texts and the flag are set.
    zone_.Prepare();
}

SYSTEMTIME GroupZone::ToLocalTime(const SYSTEMTIME& history) const
{
    // Preset to the input, so a failed conversion returns the history time unchanged.
    SYSTEMTIME local = history;
    if (zone_.ToLocalTime(&history, &local)) {
        // Whatever the conversion leaves in the milliseconds, the input's own are kept.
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
    const auto history = platform::FromMillis1601(historyMillis);
    // A count with no calendar form comes back unconverted.
    if (!history) {
        return historyMillis;
    }
    return platform::ToMillis1601(ToLocalTime(*history));
}

}  // namespace QuvoDirect
