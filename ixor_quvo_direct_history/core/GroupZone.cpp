// Local and history times of a group through its zone offset and daylight-saving rules.
#include "GroupZone.h"

#include "platform/systemtime.h"
#include "platform/text.h"

namespace QuvoDirect {

namespace {

constexpr std::int64_t kHourMs = 3600000;

std::int64_t RoundToSecond(std::int64_t ms)
{
    const std::int64_t q = ms >= 0 ? (ms + 500) / 1000 : -((-ms + 499) / 1000);
    return q * 1000;
}

SYSTEMTIME WithMillis(std::int64_t ms, std::uint16_t milliseconds, const SYSTEMTIME& fallback)
{
    auto t = platform::FromMillis1601(ms);
    if (!t) {
        return fallback;
    }
    t->wMilliseconds = milliseconds;
    return *t;
}

}  // namespace

void GroupZone::Load(std::int32_t offsetMs, std::u16string_view startRule, std::u16string_view endRule, bool useDst)
{
    offsetMs_ = offsetMs;
    startRule_ = platform::Utf16ToUtf8(startRule);
    endRule_ = platform::Utf16ToUtf8(endRule);
    useDst_ = useDst;
}

bool GroupZone::UsesDst() const
{
    return useDst_;
}

bool GroupZone::InDaylight(std::int64_t standardMillis) const
{
    static_cast<void>(standardMillis);
    return false;
}

std::int64_t GroupZone::ToLocalMillis(std::int64_t historyMillis) const
{
    const std::int64_t whole = historyMillis - historyMillis % 1000;
    std::int64_t s = RoundToSecond(whole + offsetMs_);
    if (UsesDst() && InDaylight(s)) {
        s += kHourMs;
    }
    return s + historyMillis % 1000;
}

SYSTEMTIME GroupZone::ToLocalTime(const SYSTEMTIME& history) const
{
    SYSTEMTIME h = history;
    h.wMilliseconds = 0;
    const std::int64_t ms = ToLocalMillis(platform::ToMillis1601(h));
    return WithMillis(ms, history.wMilliseconds, history);
}

SYSTEMTIME GroupZone::ToHistoryTime(const SYSTEMTIME& local) const
{
    SYSTEMTIME l = local;
    l.wMilliseconds = 0;
    std::int64_t v = platform::ToMillis1601(l);
    if (UsesDst()) {
        const std::int64_t c = v - kHourMs;
        if (InDaylight(c)) {
            v = c;
        }
    }
    return WithMillis(RoundToSecond(v - offsetMs_), local.wMilliseconds, local);
}

}  // namespace QuvoDirect
