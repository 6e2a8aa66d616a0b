// The recording's clock against the zone rules of the same clock, and its edge cases by hand.
#include "platform/recording_clock.h"
#include "platform/scoped_env.h"
#include "platform/systemtime.h"
#include "platform/test_time.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace {

using platform::TestTime;

constexpr std::int64_t kHourMs = 3'600'000;

std::int64_t Ms(int month, int day, int hour, int minute = 0)
{
    return platform::ToMillis1601(TestTime(2024, month, day, hour, minute));
}

// The central European clock of 2024: changes at 01:00 UTC on the last Sundays of March and October.
const platform::RecordingClock kBerlin{{Ms(3, 31, 1), Ms(10, 27, 1)}, {kHourMs, 2 * kHourMs, kHourMs}};
const std::int64_t kEpochMs = platform::ToMillis1601(TestTime(1970, 1, 1));

// Every quarter hour over both nights the clock changes gives what the PC's own rules for the
// same clock give: both passes of the repeated hour, the skipped hour, and the fields back.
TEST(RecordingClock, AgreesWithTheZoneRulesOfTheSameClock)
{
    const platform::ScopedEnv zone("TZ", "Europe/Berlin");
    for (const int month : {3, 10}) {
        const int day = month == 3 ? 31 : 27;
        for (std::int64_t local = Ms(month, day - 1, 22); local <= Ms(month, day, 5); local += kHourMs / 4) {
            SCOPED_TRACE(local);
            const std::optional<platform::LocalReadings> pc =
                platform::LocalFieldsReadings(platform::ToTm(*platform::FromMillis1601(local)));
            ASSERT_TRUE(pc.has_value());
            const platform::RecordingClock::Instants instants = kBerlin.InstantsOfLocal(local);
            EXPECT_EQ(instants.later, pc->later * 1000 + kEpochMs);
            EXPECT_EQ(instants.earlier, pc->earlier * 1000 + kEpochMs);
            // Both passes show the fields they were found from; a skipped time shows an hour on.
            const bool skipped = month == 3 && local >= Ms(3, 31, 2) && local < Ms(3, 31, 3);
            EXPECT_EQ(kBerlin.LocalMs(instants.later), skipped ? local + kHourMs : local);
            EXPECT_EQ(kBerlin.LocalMs(instants.earlier), skipped ? local + kHourMs : local);
        }
    }
}

TEST(RecordingClock, ReadsTheOffsetOfEachStretch)
{
    struct Case {
        std::int64_t instant;
        std::int64_t offset;
    };
    const Case cases[] = {
        {Ms(1, 1, 0), kHourMs},
        {Ms(3, 31, 1) - 1, kHourMs},
        {Ms(3, 31, 1), 2 * kHourMs},
        {Ms(10, 27, 1) - 1, 2 * kHourMs},
        {Ms(10, 27, 1), kHourMs},
        {Ms(12, 31, 23), kHourMs},
    };
    for (const Case& c : cases) EXPECT_EQ(kBerlin.OffsetAt(c.instant), c.offset) << c.instant;
    // A clock an hour ahead all year has one stretch: every time stands for one instant.
    const platform::RecordingClock plusOne{{}, {kHourMs}};
    for (const std::int64_t local : {Ms(3, 31, 2, 30), Ms(10, 27, 2, 30)}) {
        const platform::RecordingClock::Instants instants = plusOne.InstantsOfLocal(local);
        EXPECT_EQ(instants.later, local - kHourMs);
        EXPECT_EQ(instants.earlier, local - kHourMs);
    }
}

// The instants whose printed time needs its offset are those of the hour the clock shows twice:
// both its passes (00:00 to 00:59 UTC and 01:00 to 01:59 UTC the night of 27 October), none of
// the hour it skips in spring, nothing of a clock without a change.
TEST(RecordingClock, ShowsTwiceTheTimesOfTheHourItGoesBack)
{
    struct Case {
        std::int64_t instant;
        bool twice;
        const char* offset;
    };
    const Case cases[] = {
        {Ms(10, 27, 0) - 1, false, "+02:00"},    {Ms(10, 27, 0), true, "+02:00"},
        {Ms(10, 27, 0, 33), true, "+02:00"},     {Ms(10, 27, 1, 33), true, "+01:00"},
        {Ms(10, 27, 2) - 1, true, "+01:00"},     {Ms(10, 27, 2), false, "+01:00"},
        {Ms(3, 31, 0, 59), false, "+01:00"},     {Ms(3, 31, 1), false, "+02:00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kBerlin.ShowsTwice(c.instant), c.twice) << c.instant;
        EXPECT_EQ(platform::OffsetText(kBerlin.OffsetAt(c.instant)), c.offset) << c.instant;
    }
    const platform::RecordingClock plusOne{{}, {kHourMs}};
    EXPECT_FALSE(plusOne.ShowsTwice(Ms(10, 27, 0, 33)));
    EXPECT_EQ(platform::OffsetText(-(3 * kHourMs + kHourMs / 2)), "-03:30");
    EXPECT_EQ(platform::OffsetText(0), "+00:00");
    EXPECT_EQ(platform::OffsetText(10 * kHourMs + kHourMs / 2), "+10:30");
}

// Berlin kept local mean time, 53 minutes 28 seconds ahead of UTC, until the clocks went on to
// central European time at midnight of 1 April 1893: the clock of such a recording agrees with the
// PC's rules for the same clock to the second, and prints its offset whole.
TEST(RecordingClock, AnOffsetOfMinutesAndSecondsIsKeptWhole)
{
    const platform::ScopedEnv zone("TZ", "Europe/Berlin");
    constexpr std::int64_t kMeanTimeMs = (53 * 60 + 28) * 1000;
    const std::int64_t change = platform::ToMillis1601(TestTime(1893, 4, 1)) - kMeanTimeMs;
    const platform::RecordingClock meanTime{{change}, {kMeanTimeMs, kHourMs}};
    const std::int64_t midnight = platform::ToMillis1601(TestTime(1893, 4, 1));
    for (std::int64_t local = midnight - kHourMs; local <= midnight + kHourMs; local += 60'500) {
        SCOPED_TRACE(local);
        const std::optional<platform::LocalReadings> pc =
            platform::LocalFieldsReadings(platform::ToTm(*platform::FromMillis1601(local - local % 1000)));
        ASSERT_TRUE(pc.has_value());
        const platform::RecordingClock::Instants instants = meanTime.InstantsOfLocal(local);
        EXPECT_EQ(instants.later, pc->later * 1000 + kEpochMs + local % 1000);
        EXPECT_EQ(instants.earlier, instants.later);
        // 00:00:00 to 00:06:32 were skipped; every other reading comes back as it was.
        const bool skipped = local >= midnight && local < midnight + kHourMs - kMeanTimeMs;
        EXPECT_EQ(meanTime.LocalMs(instants.later), skipped ? local + kHourMs - kMeanTimeMs : local);
    }
    // An instant comes back from its clock reading to the millisecond, whatever the offset's part
    // of a second.
    for (const std::int64_t offset : {kMeanTimeMs, kMeanTimeMs + 500, -kMeanTimeMs - 1, std::int64_t{999}}) {
        const platform::RecordingClock odd{{}, {offset}};
        for (const std::int64_t instant : {midnight, midnight + 1, midnight + 999, midnight - 1001})
            EXPECT_EQ(odd.InstantsOfLocal(odd.LocalMs(instant)).later, instant) << offset << " " << instant;
    }
    struct Printed {
        std::int64_t offset;
        const char* text;
    };
    for (const Printed p : {Printed{kMeanTimeMs, "+00:53:28"}, Printed{-kMeanTimeMs, "-00:53:28"},
                            Printed{kMeanTimeMs + 500, "+00:53:28.500"}, Printed{-5 * kHourMs - 59'999, "-05:00:59.999"},
                            Printed{kHourMs + 1, "+01:00:00.001"}, Printed{kHourMs, "+01:00"}})
        EXPECT_EQ(platform::OffsetText(p.offset), p.text) << p.offset;
}

}  // namespace

TEST(RecordingClock, ToldOverASpanItKeepsTheOffsetAtItsStartAndTheChangesInIt)
{
    const platform::RecordingClock overSummer = kBerlin.Over(Ms(6, 1, 0), Ms(12, 1, 0));
    EXPECT_EQ(overSummer, (platform::RecordingClock{{Ms(10, 27, 1)}, {2 * kHourMs, kHourMs}}));
    EXPECT_EQ(kBerlin.Over(Ms(4, 1, 0), Ms(5, 1, 0)), (platform::RecordingClock{{}, {2 * kHourMs}}));
    EXPECT_EQ(kBerlin.Over(Ms(1, 1, 0), Ms(12, 31, 0)), kBerlin);
}
