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
    // A zone of local mean time is offset by minutes and seconds (Berlin's +00:53:28 until 1893),
    // and a recorder may keep any number of milliseconds: each is printed, not cut off.
    const std::int64_t magnitude = offsetMs < 0 ? -offsetMs : offsetMs;
    const auto hours = static_cast<long long>(magnitude / 3600000);
    const auto minutes = static_cast<long long>(magnitude / 60000 % 60);
    const auto seconds = static_cast<long long>(magnitude / 1000 % 60);
    const auto millis = static_cast<long long>(magnitude % 1000);
    const char sign = offsetMs < 0 ? '-' : '+';
    char text[48];
    if (millis != 0) {
        std::snprintf(text, sizeof text, "%c%02lld:%02lld:%02lld.%03lld", sign, hours, minutes, seconds, millis);
    } else if (seconds != 0) {
        std::snprintf(text, sizeof text, "%c%02lld:%02lld:%02lld", sign, hours, minutes, seconds);
    } else {
        std::snprintf(text, sizeof text, "%c%02lld:%02lld", sign, hours, minutes);
    }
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
