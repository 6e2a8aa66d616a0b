// Tests of stored archive times: encoding, query time texts, row times and time value texts.
#include "brauvik/StoredTime.h"

#include "platform/scoped_env.h"

#include <gtest/gtest.h>

namespace {

using brauvik::ArchiveTimeData;
using brauvik::Bound;

ArchiveTimeData Base2000(std::uint16_t ticksPerSecond = 1)
{
    ArchiveTimeData time;
    time.BaseYear = 2000;
    time.TicksPerSecond = ticksPerSecond;
    return time;
}

constexpr std::int64_t kY2000 = 946684800;  // 2000-01-01 00:00:00 UTC in seconds since 1970

TEST(StoredTime, QueryTimeTexts)
{
    platform::ScopedEnv tz("TZ", "UTC");
    const ArchiveTimeData time = Base2000();
    EXPECT_EQ(brauvik::FormatArchiveTime(time, kY2000, Bound::Start), "-2147483648");
    EXPECT_EQ(brauvik::FormatArchiveTime(time, kY2000 + 1, Bound::Start), "-2147483647");
    // A whole second whose floating-point product lies just below it still gives its own tick.
    EXPECT_EQ(brauvik::FormatArchiveTime(time, kY2000 + 2, Bound::Start), "-2147483646");
    // An end bound at 10 ticks a second is the last tick of its second.
    EXPECT_EQ(brauvik::FormatArchiveTime(Base2000(10), kY2000 + 2, Bound::End), "-2147483619");
    EXPECT_EQ(brauvik::FormatArchiveTime(Base2000(300), kY2000 + 1, Bound::Start), "-2147483348");
    // Before the base year: tick 0; after the last tick: the last tick.
    ArchiveTimeData late = time;
    late.BaseYear = 2010;
    EXPECT_EQ(brauvik::FormatArchiveTime(late, kY2000, Bound::Start), "-2147483648");
    ArchiveTimeData early = time;
    early.BaseYear = 1970;
    EXPECT_EQ(brauvik::FormatArchiveTime(early, 5000000000LL, Bound::End), "2147483647");
    // No tick length, or an instant without a local time: no text.
    EXPECT_FALSE(brauvik::FormatArchiveTime(Base2000(0), kY2000, Bound::Start));
    EXPECT_FALSE(brauvik::FormatArchiveTime(time, -5, Bound::Start));
}

TEST(StoredTime, TheMillisecondsOfTheBoundsPlayNoPart)
{
    platform::ScopedEnv tz("TZ", "UTC");
    brauvik::TagReadRequest request;
    request.time = Base2000();
    request.fromMs = kY2000 * 1000 + 999;
    request.toMs = kY2000 * 1000 + 1999;
    std::string from = "old", to = "old";
    ASSERT_TRUE(brauvik::FormatTimeRange(request, from, to));
    EXPECT_EQ(from, "-2147483648");
    EXPECT_EQ(to, "-2147483647");
    request.time.TicksPerSecond = 0;
    from = to = "old";
    EXPECT_FALSE(brauvik::FormatTimeRange(request, from, to));
    EXPECT_EQ(from, "old");
}

TEST(StoredTime, ThePcsWallClockIsReadAsTheAreasWallClock)
{
    platform::ScopedEnv tz("TZ", "America/New_York");
    ArchiveTimeData time = Base2000();
    time.TimezoneOffset = -5.0 / 24.0;
    // 2000-01-01 00:00 in New York is 05:00 UTC, the area's 00:00 too: tick 18000.
    const auto text = brauvik::FormatArchiveTime(time, kY2000 + 5 * 3600, Bound::Start);
    EXPECT_EQ(text, std::to_string(18000 - 2147483648LL));
    EXPECT_EQ(brauvik::ArchiveTimeToMs(time, static_cast<std::int32_t>(18000 - 2147483648LL)), (kY2000 + 5 * 3600) * 1000);
    // An area in daylight time: summer ticks move one hour.
    time.UseDST = 1;
    time.DSTStartRule = "2,2,1,7200000";
    time.DSTEndRule = "10,1,1,7200000";
    const std::int64_t julyLocalNoon = 962467200 + 12 * 3600 + 4 * 3600;  // 2000-07-01 12:00 EDT
    const auto july = brauvik::FormatArchiveTime(time, julyLocalNoon, Bound::Start);
    ASSERT_TRUE(july);
    EXPECT_EQ(brauvik::ArchiveTimeToMs(time, std::stoi(*july)), julyLocalNoon * 1000);
}

TEST(StoredTime, RowTimesCarryTheTicksMilliseconds)
{
    platform::ScopedEnv tz("TZ", "UTC");
    const ArchiveTimeData time = Base2000(100);
    EXPECT_EQ(brauvik::ArchiveTimeToMs(time, brauvik::TicksToArchive(12345)), kY2000 * 1000 + 123450);
    // 36000.7 s after the base: 10:00:00 plus 700 ms, not 10:00:01 plus 700 ms.
    EXPECT_EQ(brauvik::ArchiveTimeToMs(Base2000(10), brauvik::TicksToArchive(360007)), (kY2000 + 36000) * 1000 + 700);
    EXPECT_EQ(brauvik::ArchiveTimeToMs(Base2000(300), brauvik::TicksToArchive(300 * 86400)), (kY2000 + 86400) * 1000);
    EXPECT_FALSE(brauvik::ArchiveTimeToMs(Base2000(0), 0));
    ArchiveTimeData old = Base2000();
    old.BaseYear = 1850;
    EXPECT_EQ(brauvik::ArchiveTimeToMs(old, brauvik::TicksToArchive(0)), 0);
}

TEST(StoredTime, TimeValueTexts)
{
    platform::ScopedEnv tz("TZ", "UTC");
    const std::int64_t at = 1330956429LL * 1000;  // 2012-03-05 14:07:09
    EXPECT_EQ(brauvik::TimeValueText(at), "05/03/2012 14:07:09");
    EXPECT_EQ(brauvik::TimeValueText(at + 250), "05/03/2012 14:07:09.250");
    EXPECT_EQ(brauvik::TimeValueText(at + 5), "05/03/2012 14:07:09.005");
    platform::ScopedEnv berlin("TZ", "Europe/Berlin");
    EXPECT_EQ(brauvik::TimeValueText(at), "05/03/2012 15:07:09");
}

}  // namespace
