// A group's zone: offset in milliseconds and daylight-saving rules, milliseconds carried over.
#include "GroupZone.h"
#include "quvo_folder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <random>
#include <vector>

using QuvoDirect::GroupZone;
using quvotest::At;

namespace {

SYSTEMTIME Ms(SYSTEMTIME t, int ms)
{
    t.wMilliseconds = static_cast<std::uint16_t>(ms);
    return t;
}

// Zones with daylight saving in the northern and southern way, rules whose transitions lie close
// together or fall on a weekday the month does not hold, offsets of whole and of broken seconds.
struct Zone {
    const char* name;
    std::int32_t offsetMs;
    const char16_t* start;
    const char16_t* end;
    bool dst;
};
const Zone kZones[] = {
    {"central Europe", 3600000, u"2,-1,1,7200000", u"9,-1,1,10800000", true},
    {"south", 36000000, u"9,1,1,7200000", u"3,1,1,10800000", true},
    {"west, negative", -18000000, u"2,2,1,7200000", u"10,1,1,7200000", true},
    {"close transitions", 0, u"2,-1,1,82800000", u"3,1,1,0", true},
    {"missing fifth weekday", 7200000, u"1,5,3,3600000", u"2,5,6,3600000", true},
    {"broken seconds", 3600500, u"2,-1,1,7200000", u"9,-1,1,10800000", true},
    {"broken seconds, west", -18000250, u"2,2,1,7200000", u"10,1,1,7200000", true},
    // Local mean time, as Berlin kept it until 1893: 53 minutes 28 seconds ahead.
    {"local mean time", 3208000, u"", u"", false},
    {"local mean time with daylight saving", 3208000, u"2,-1,1,7200000", u"9,-1,1,10800000", true},
    {"no daylight saving", 3600000, u"", u"", false},
};

GroupZone CentralEurope()
{
    GroupZone zone;
    zone.Load(3600000, u"2,-1,1,7200000", u"9,-1,1,10800000", true);
    return zone;
}

}  // namespace

TEST(DirectZone, HistoryTimesBecomeLocalAcrossBothChanges)
{
    const GroupZone zone = CentralEurope();
    struct Case {
        SYSTEMTIME history, local;
    };
    const Case cases[] = {
        {Ms(At(2024, 3, 31, 0, 59, 59), 250), Ms(At(2024, 3, 31, 1, 59, 59), 250)},
        {At(2024, 3, 31, 1, 0, 0), At(2024, 3, 31, 2, 0, 0)},  // the start instant is still standard time
        {Ms(At(2024, 3, 31, 1, 0, 1), 500), Ms(At(2024, 3, 31, 3, 0, 1), 500)},
        {At(2024, 7, 1, 12), At(2024, 7, 1, 14)},
        {At(2024, 10, 27, 1, 0, 0), At(2024, 10, 27, 3, 0, 0)},  // the end instant is still daylight time
        {At(2024, 10, 27, 1, 0, 1), At(2024, 10, 27, 2, 0, 1)},
        {At(2024, 12, 1, 0), At(2024, 12, 1, 1)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(zone.ToLocalTime(c.history), c.local) << c.history.wMonth << "/" << c.history.wDay << " "
                                                       << c.history.wHour << ":" << c.history.wSecond;
        EXPECT_EQ(zone.ToLocalMillis(platform::ToMillis1601(c.history)), platform::ToMillis1601(c.local));
    }
}

TEST(DirectZone, LocalTimesBecomeHistoryTimesWithTheRepeatedHourAsDaylight)
{
    const GroupZone zone = CentralEurope();
    EXPECT_EQ(zone.ToHistoryTime(Ms(At(2024, 3, 31, 3, 0, 1), 7)), Ms(At(2024, 3, 31, 1, 0, 1), 7));
    EXPECT_EQ(zone.ToHistoryTime(At(2024, 3, 31, 2, 30)), At(2024, 3, 31, 1, 30));   // skipped: standard
    EXPECT_EQ(zone.ToHistoryTime(At(2024, 10, 27, 2, 30)), At(2024, 10, 27, 0, 30));  // repeated: daylight
    EXPECT_EQ(zone.ToHistoryTime(At(2024, 1, 10, 9)), At(2024, 1, 10, 8));
}

TEST(DirectZone, WithoutUsableRulesOnlyTheOffsetApplies)
{
    GroupZone plain;
    EXPECT_EQ(plain.ToLocalTime(Ms(At(2024, 7, 1, 12), 3)), Ms(At(2024, 7, 1, 12), 3));
    GroupZone sameMonth;
    sameMonth.Load(-18000000, u"3,1,1,7200000", u"3,-1,1,7200000", true);
    EXPECT_EQ(sameMonth.ToLocalTime(At(2024, 4, 20, 12)), At(2024, 4, 20, 7));
    EXPECT_EQ(sameMonth.ToLocalMillis(platform::ToMillis1601(Ms(At(2024, 4, 20, 12), 250))),
              platform::ToMillis1601(Ms(At(2024, 4, 20, 7), 250)));
    GroupZone unreadable;
    unreadable.Load(0, u"spring", u"autumn", true);
    EXPECT_EQ(unreadable.ToLocalTime(At(2024, 7, 1, 12)), At(2024, 7, 1, 12));
}

// Runs of times converted together against each converted alone, in every zone; runs over a
// transition, over a whole summer, over the new year, stepping back now and then.
TEST(DirectZone, RunsOfTimesBecomeLocalAsEachAlone)
{
    const std::int64_t steps[] = {1000, 1000, 60000, 3600000, 86400000, 9 * 86400000LL};
    std::mt19937_64 random(58);
    for (const Zone& z : kZones) {
        GroupZone zone;
        zone.Load(z.offsetMs, z.start, z.end, z.dst);
        const std::int64_t from = platform::ToMillis1601(At(2023, 1, 1, 0));
        const std::int64_t span = platform::ToMillis1601(At(2026, 1, 1, 0)) - from;
        for (int run = 0; run < 1000; ++run) {
            const std::size_t n = 1 + random() % 300;
            const std::int64_t step = steps[random() % std::size(steps)];
            std::int64_t t = from + static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(span));
            t -= t % 1000 - static_cast<std::int64_t>(random() % 4 == 0 ? random() % 1000 : 0);
            std::vector<std::int64_t> times;
            for (std::size_t i = 0; i < n; ++i) {
                times.push_back(t);
                t += random() % 50 == 0 ? -2 * step : step;
            }
            std::vector<std::int64_t> expected;
            for (const std::int64_t h : times) {
                expected.push_back(zone.ToLocalMillis(h));
            }
            zone.ToLocalMillis(times.data(), times.size());
            ASSERT_EQ(times, expected) << z.name << " run " << run;
        }
    }
}

// The edges of a local period on the history's time: a local time of the repeated hour starts a
// period at its first pass and ends one at its last; one of the skipped hour where the clock went
// on. The change instants are the clock's own: the start instant still standard time (02:00),
// the end instant still daylight time (03:00).
TEST(DirectZone, ALocalTimeStartsAPeriodAtItsFirstPassAndEndsOneAtItsLast)
{
    const GroupZone zone = CentralEurope();
    struct Case {
        const char* name;
        SYSTEMTIME local, first, last;
    };
    const Case cases[] = {
        {"winter", At(2024, 1, 10, 9), At(2024, 1, 10, 8), At(2024, 1, 10, 8)},
        {"summer", Ms(At(2024, 7, 1, 14), 250), Ms(At(2024, 7, 1, 12), 250), Ms(At(2024, 7, 1, 12), 250)},
        {"repeated", At(2024, 10, 27, 2, 30), At(2024, 10, 27, 0, 30), At(2024, 10, 27, 1, 30)},
        // Its 02:00:00 comes once: the end instant reads 03:00:00, the standard clock 02:00:01 after it.
        {"repeated, its first second", At(2024, 10, 27, 2, 0), At(2024, 10, 27, 0, 0), At(2024, 10, 27, 0, 0)},
        {"repeated, its second second", At(2024, 10, 27, 2, 0, 1), At(2024, 10, 27, 0, 0, 1), At(2024, 10, 27, 1, 0, 1)},
        {"the end instant", At(2024, 10, 27, 3, 0), At(2024, 10, 27, 1, 0), At(2024, 10, 27, 2, 0)},
        {"after the end", At(2024, 10, 27, 3, 0, 1), At(2024, 10, 27, 2, 0, 1), At(2024, 10, 27, 2, 0, 1)},
        {"the start instant", At(2024, 3, 31, 2, 0), At(2024, 3, 31, 1, 0), At(2024, 3, 31, 1, 0)},
        {"skipped", At(2024, 3, 31, 2, 30), At(2024, 3, 31, 1, 0, 1), Ms(At(2024, 3, 31, 1, 0, 0), 999)},
        {"skipped, its last second", At(2024, 3, 31, 3, 0), At(2024, 3, 31, 1, 0, 1), Ms(At(2024, 3, 31, 1, 0, 0), 999)},
        {"after the start", At(2024, 3, 31, 3, 0, 1), At(2024, 3, 31, 1, 0, 1), At(2024, 3, 31, 1, 0, 1)},
    };
    for (const Case& c : cases) {
        const std::int64_t local = platform::ToMillis1601(c.local);
        EXPECT_EQ(zone.FirstHistoryMillis(local), platform::ToMillis1601(c.first)) << c.name;
        EXPECT_EQ(zone.LastHistoryMillis(local), platform::ToMillis1601(c.last)) << c.name;
        EXPECT_EQ(zone.FirstHistoryTime(c.local), c.first) << c.name;
        EXPECT_EQ(zone.LastHistoryTime(c.local), c.last) << c.name;
    }
    // A zone at UTC keeps the history's time; one with only an offset shifts it.
    GroupZone utc;
    EXPECT_TRUE(utc.KeepsHistoryTime());
    EXPECT_FALSE(CentralEurope().KeepsHistoryTime());
    GroupZone ahead;
    ahead.Load(3600000, u"", u"", false);
    EXPECT_FALSE(ahead.KeepsHistoryTime());
    const std::int64_t noon = platform::ToMillis1601(Ms(At(2024, 10, 27, 2, 30), 7));
    EXPECT_EQ(utc.FirstHistoryMillis(noon), noon);
    EXPECT_EQ(utc.LastHistoryMillis(noon), noon);
    EXPECT_EQ(ahead.FirstHistoryMillis(noon), noon - 3600000);
    EXPECT_EQ(ahead.LastHistoryMillis(noon), noon - 3600000);
}

// Over random local times of three years, in every zone: the first history time
// is the earliest whose local time reaches the local time (the one before it falls short), the
// last the latest that does not pass it (the one after passes it).
TEST(DirectZone, TheEdgesOfALocalTimeAreTheEarliestAndLatestHistoryTimesAroundIt)
{
    std::mt19937_64 random(58);
    for (const Zone& z : kZones) {
        GroupZone zone;
        zone.Load(z.offsetMs, z.start, z.end, z.dst);
        const std::int64_t from = platform::ToMillis1601(At(2023, 1, 1, 0));
        const std::int64_t span = platform::ToMillis1601(At(2026, 1, 1, 0)) - from;
        // Where the clock changes: the local times of the hours it does not run by an hour.
        constexpr std::int64_t kHour = 3600000;
        std::vector<std::int64_t> changes;
        for (std::int64_t h = from; h < from + span; h += kHour) {
            if (zone.ToLocalMillis(h + kHour) - zone.ToLocalMillis(h) != kHour) {
                changes.push_back(zone.ToLocalMillis(h));
            }
        }
        ASSERT_EQ(changes.empty(), !z.dst) << z.name;
        for (int i = 0; i < 4000; ++i) {
            // Half of them within two hours of a change, some on whole seconds.
            std::int64_t local = from + static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(span));
            if (i % 2 == 0 && !changes.empty()) {
                local = changes[random() % changes.size()] - 2 * kHour +
                        static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(5 * kHour));
            }
            if (i % 3 == 0) {
                local -= local % 1000;
            }
            const std::int64_t first = zone.FirstHistoryMillis(local);
            const std::int64_t last = zone.LastHistoryMillis(local);
            ASSERT_GE(zone.ToLocalMillis(first), local) << z.name << " " << local;
            ASSERT_LT(zone.ToLocalMillis(first - 1), local) << z.name << " " << local;
            ASSERT_LE(zone.ToLocalMillis(last), local) << z.name << " " << local;
            ASSERT_GT(zone.ToLocalMillis(last + 1), local) << z.name << " " << local;
        }
    }
}

// The clock a zone hands over whole tells at every instant the offset its conversion gives: each
// change on the second its rules hold it, northern and southern rules, transitions close together
// or on a weekday the month lacks, none without daylight saving, and an offset of minutes and
// seconds (local mean time) or with a part of a second kept whole.
TEST(DirectZone, TheClockHandedOverAgreesWithTheZoneAtEveryInstant)
{
    const std::int64_t from = platform::ToMillis1601(At(2023, 6, 1, 0, 0, 0));
    const std::int64_t to = platform::ToMillis1601(At(2026, 6, 1, 0, 0, 0));
    for (const Zone& z : kZones) {
        SCOPED_TRACE(z.name);
        GroupZone zone;
        zone.Load(z.offsetMs, z.start, z.end, z.dst);
        const platform::RecordingClock clock = zone.Clock(from, to);
        ASSERT_EQ(clock.Offsets.size(), clock.Changes.size() + 1);
        EXPECT_EQ(clock.Changes.empty(), !z.dst);
        EXPECT_EQ(clock.Changes.size() >= 6u, z.dst) << clock.Changes.size();  // two a year over three years
        // Every 20 minutes, half a minute and some milliseconds off the whole minutes the rules
        // change on: the clock's offset is the zone's to the millisecond, and the instant comes
        // back from the local time the zone gives it.
        for (std::int64_t t = from + 30'007; t < to; t += 20 * 60'000) {
            ASSERT_EQ(clock.OffsetAt(t), zone.ToLocalMillis(t) - t) << t;
            const platform::RecordingClock::Instants passes = clock.InstantsOfLocal(zone.ToLocalMillis(t));
            ASSERT_TRUE(passes.earlier == t || passes.later == t) << t;
        }
        if (!z.dst) {
            EXPECT_EQ(clock.OffsetAt(from), z.offsetMs);
        }
        // A second either side of each change.
        for (const std::int64_t change : clock.Changes) {
            EXPECT_EQ(clock.OffsetAt(change - 1000), zone.ToLocalMillis(change - 1000) - (change - 1000)) << change;
            EXPECT_EQ(clock.OffsetAt(change + 1000), zone.ToLocalMillis(change + 1000) - (change + 1000)) << change;
        }
    }
}
