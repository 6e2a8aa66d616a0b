// The clock a recording was kept by: the local times its readings carry, against their instants.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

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

    // Whether the local fields the clock shows at an instant are shown again at another instant
    // (the hour a clock goes back): a printed time then needs its offset to say which it is.
    bool ShowsTwice(std::int64_t instantMs) const;

    // The same clock told over fromMs..toMs only: the offset at fromMs and the changes after it
    // up to toMs.
    RecordingClock Over(std::int64_t fromMs, std::int64_t toMs) const;

    bool operator==(const RecordingClock&) const = default;
};

// An offset as a printed time carries it: "+02:00", "-03:30", "+00:00"; with its seconds where it
// has any ("+00:53:28"), and its milliseconds after them ("+00:53:28.500").
std::string OffsetText(std::int64_t offsetMs);

}  // namespace platform
