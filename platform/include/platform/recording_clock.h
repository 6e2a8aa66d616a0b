// The clock a recording was kept by: the local times its readings carry, against their instants.
#pragma once

#include <cstdint>
#include <vector>

namespace platform {

// The night a clock goes back it shows an hour of times twice. A local time of the first pass
// through them carries this bit in wDayOfWeek beside the day, so that it turns back into its own
// instant and not into the second pass's, whose fields it shares. The calendar's fields and every
// text of a time leave it aside.
inline constexpr std::uint16_t kFirstPassMark = 0x100;

// The clock's offsets: local time minus instant, in milliseconds, from each instant of Changes on
// (ascending, milliseconds since 1601-01-01 UTC). Offsets has one entry more than Changes:
// Offsets[0] holds before the first change, Offsets[i + 1] from Changes[i] on.
struct RecordingClock {
    std::vector<std::int64_t> Changes;
    std::vector<std::int64_t> Offsets{0};

    std::int64_t OffsetAt(std::int64_t instantMs) const;

    // The milliseconds since 1601 of the local fields the clock shows at an instant.
    std::int64_t LocalMs(std::int64_t instantMs) const { return instantMs + OffsetAt(instantMs); }

    // The instants local fields (as milliseconds since 1601) stand for: where the clock shows them
    // twice, its first pass (earlier) and its second (later); a time the clock skips takes the
    // offset before the change; elsewhere the two are equal.
    struct Instants {
        std::int64_t later = 0;
        std::int64_t earlier = 0;
    };
    Instants InstantsOfLocal(std::int64_t localMs) const;

    // The same clock told over fromMs..toMs only: the offset at fromMs and the changes after it
    // up to toMs.
    RecordingClock Over(std::int64_t fromMs, std::int64_t toMs) const;

    bool operator==(const RecordingClock&) const = default;
};

}  // namespace platform
