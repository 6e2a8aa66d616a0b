// Nights a recorder's clock and the PC's zone disagree about, and the set-point trend of such a
// night's readings, for the tests of charts drawn by the recorder's clock.
#pragma once

#include "Tessel/Tessel.h"
#include "platform/recording_clock.h"
#include "platform/systemtime.h"

#include <cstdint>
#include <string>
#include <vector>

namespace GeneratorTest {

// The central European clock of 2026 changes at these instants (seconds since 1970 UTC).
constexpr double kSpring2026 = 1774746000;  // 29 March, 01:00 UTC
constexpr double kAutumn2026 = 1792890000;  // 25 October, 01:00 UTC

// A recorder's clock by the central European rules of 2026.
inline platform::RecordingClock Berlin2026()
{
    constexpr std::int64_t kHourMs = 3'600'000;
    const std::int64_t epochMs = platform::ToMillis1601(SYSTEMTIME{1970, 1, 4, 1, 0, 0, 0, 0});
    const auto ms = [&](double seconds) { return static_cast<std::int64_t>(seconds) * 1000 + epochMs; };
    return {{ms(kSpring2026), ms(kAutumn2026)}, {kHourMs, 2 * kHourMs, kHourMs}};
}

// A recorder's clock an hour ahead of UTC all year.
inline platform::RecordingClock PlusOne() { return {{}, {3'600'000}}; }

// A reading a minute by the recorder's clock; the zone of a PC kept by that same clock.
struct ClockNight {
    const char* name;
    const char* recordingZone;
    const char* pcZone;
    platform::RecordingClock clock;
    std::vector<SYSTEMTIME> times;
    int minutes;  // that pass from the first reading to the last
};

// A recorder at UTC+1 all year on a Berlin PC, and one kept by the central European rules on a
// PC at UTC, across the spring and the autumn nights of 2026.
inline std::vector<ClockNight> ClockNights()
{
    const auto at = [](int month, int day, int hour, int minute) {
        return SYSTEMTIME{2026, static_cast<std::uint16_t>(month), 0, static_cast<std::uint16_t>(day),
                          static_cast<std::uint16_t>(hour), static_cast<std::uint16_t>(minute), 0, 0};
    };
    const auto run = [&](std::vector<SYSTEMTIME>& times, int month, int day, int fromHour, int count) {
        const std::int64_t first = platform::ToMillis1601(at(month, day, fromHour, 0));
        for (int m = 0; m < count; ++m) times.push_back(*platform::FromMillis1601(first + m * 60'000LL));
    };
    const platform::RecordingClock berlin = Berlin2026();
    const platform::RecordingClock plusOne = PlusOne();
    std::vector<ClockNight> nights;
    ClockNight night{"UTC+1 in spring", "Etc/GMT-1", "Europe/Berlin", plusOne, {}, 300};
    run(night.times, 3, 29, 0, 301);
    nights.push_back(night);
    night = {"UTC+1 in autumn", "Etc/GMT-1", "Europe/Berlin", plusOne, {}, 300};
    run(night.times, 10, 25, 0, 301);
    nights.push_back(night);
    // 00:00 to 01:59, then 03:00 to 05:00.
    night = {"Berlin in spring", "Europe/Berlin", "UTC", berlin, {}, 240};
    run(night.times, 3, 29, 0, 120);
    run(night.times, 3, 29, 3, 121);
    nights.push_back(night);
    // 01:00 to 02:59 summer time, 02:00 to 02:59 winter time, 03:00 to 04:00.
    night = {"Berlin in autumn", "Europe/Berlin", "UTC", berlin, {}, 240};
    run(night.times, 10, 25, 1, 120);
    run(night.times, 10, 25, 2, 60);
    run(night.times, 10, 25, 3, 61);
    nights.push_back(night);
    return nights;
}

// The instants of a night's readings, in the order they were taken: a clock time the clock shows
// twice is its first pass until the times step back, its second after.
inline std::vector<std::int64_t> Instants(const ClockNight& night)
{
    std::vector<std::int64_t> instants;
    for (const SYSTEMTIME& t : night.times) {
        const platform::RecordingClock::Instants passes = night.clock.InstantsOfLocal(platform::ToMillis1601(t));
        instants.push_back(instants.empty() || passes.earlier > instants.back() ? passes.earlier : passes.later);
    }
    return instants;
}

// A set-point trend of 800 +/- 10 with one line "TC1" of a reading at each instant, a zigzag
// between 795 and 805 (no three readings in a line, so each is a corner the chart draws); its
// chart spans the first instant to the last, its marks lie within.
inline ReportTessel::Trend NightTrend(const std::string& name, const std::vector<std::int64_t>& instants)
{
    ReportTessel::Trend trend;
    trend.Name = name;
    trend.SetpointValue = 800;
    trend.ToleranceLow = -10;
    trend.ToleranceHigh = 10;
    ReportTessel::TrendLine line;
    line.Name = "TC1";
    for (std::size_t m = 0; m < instants.size(); ++m) line.Values.PushBack(m % 2 == 0 ? 795.0 : 805.0, instants[m]);
    trend.Lines.push_back(std::move(line));
    trend.MarkTime1 = instants.front();
    trend.MarkTime2 = instants.back();
    trend.StartTime = instants[instants.size() / 8];
    trend.MiddleTime = instants[instants.size() / 2];
    trend.EndTime = instants[instants.size() * 7 / 8];
    return trend;
}

}  // namespace GeneratorTest
