// The recording's clock: offsets looked up by instant and by the local time they show.
#include "platform/recording_clock.h"

#include <algorithm>
#include <cstdio>
#include <optional>

namespace platform {

std::int64_t RecordingClock::OffsetAt(std::int64_t instantMs) const
{
    const auto after = std::upper_bound(Changes.begin(), Changes.end(), instantMs);
    return Offsets[static_cast<std::size_t>(after - Changes.begin())];
}

RecordingClock::Instants RecordingClock::InstantsOfLocal(std::int64_t localMs) const
{
    // Each stretch between two changes whose instants the local time stands for; a time between
    // the end of one stretch and the start of the next was skipped.
    std::optional<std::int64_t> first;
    std::optional<std::int64_t> last;
    for (std::size_t i = 0; i < Offsets.size(); ++i) {
        const std::int64_t instant = localMs - Offsets[i];
        const bool afterStart = i == 0 || instant >= Changes[i - 1];
        const bool beforeEnd = i == Changes.size() || instant < Changes[i];
        if (afterStart && beforeEnd) {
            if (!first) first = instant;
            last = instant;
        }
        if (!last && afterStart && !beforeEnd && localMs - Offsets[i + 1] < Changes[i]) return {instant, instant};
    }
    if (!last) return {localMs - Offsets.front(), localMs - Offsets.front()};
    return {*last, *first};
}

bool RecordingClock::ShowsTwice(std::int64_t instantMs) const
{
    const Instants passes = InstantsOfLocal(LocalMs(instantMs));
    return passes.earlier != passes.later;
}

std::string OffsetText(std::int64_t offsetMs)
{
    const std::int64_t minutes = (offsetMs < 0 ? -offsetMs : offsetMs) / 60000;
    char text[32];
    std::snprintf(text, sizeof text, "%c%02lld:%02lld", offsetMs < 0 ? '-' : '+', static_cast<long long>(minutes / 60),
                  static_cast<long long>(minutes % 60));
    return text;
}

RecordingClock RecordingClock::Over(std::int64_t fromMs, std::int64_t toMs) const
{
    RecordingClock over;
    over.Offsets = {OffsetAt(fromMs)};
    for (std::size_t i = 0; i < Changes.size(); ++i) {
        if (Changes[i] <= fromMs || Changes[i] > toMs) continue;
        over.Changes.push_back(Changes[i]);
        over.Offsets.push_back(Offsets[i + 1]);
    }
    return over;
}

}  // namespace platform
