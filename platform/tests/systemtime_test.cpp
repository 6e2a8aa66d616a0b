// Time conversions of SYSTEMTIME against values worked out by hand.
#include "platform/scoped_env.h"
#include "platform/test_time.h"
#include "platform/systemtime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace {

using platform::TestTime;

struct OleCase {
    double ole;
    SYSTEMTIME time;
};

class OleDateTable : public ::testing::TestWithParam<OleCase> {};

TEST_P(OleDateTable, ConvertsBothWays)
{
    const OleCase& c = GetParam();
    const auto t = platform::FromOleDate(c.ole);
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(*t, c.time);
    EXPECT_NEAR(platform::ToOleDate(c.time), c.ole, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Dates, OleDateTable,
    ::testing::Values(OleCase{0.0, TestTime(1899, 12, 30)},
                      OleCase{1.0, TestTime(1899, 12, 31)},
                      OleCase{-1.25, TestTime(1899, 12, 29, 6)},
                      OleCase{25934.0, TestTime(1971, 1, 1)},
                      OleCase{45351.75, TestTime(2024, 2, 29, 18)},            // a leap day
                      OleCase{45351.0 + 45296789.0 / 86400000.0, TestTime(2024, 2, 29, 12, 34, 56, 789)},
                      OleCase{2.5, TestTime(1900, 1, 1, 12)}),
    [](const ::testing::TestParamInfo<OleCase>& param) { return "case" + std::to_string(param.index); });

TEST(SystemTime, NegativeHalfDayIsTheSameInstantAsPositive)
{
    // Day part 0 has no sign, so -0.5 and 0.5 both mean 1899-12-30 12:00; 0.5 is written back.
    EXPECT_EQ(platform::FromOleDate(-0.5), TestTime(1899, 12, 30, 12));
    EXPECT_EQ(platform::ToOleDate(TestTime(1899, 12, 30, 12)), 0.5);
}

TEST(SystemTime, NotSetIsTheEarliestValidTimeWithDayOfWeekZero)
{
    EXPECT_EQ(platform::kTimeNotSet.wYear, 1971);
    EXPECT_EQ(platform::kTimeNotSet.wMonth, 1);
    EXPECT_EQ(platform::kTimeNotSet.wDay, 1);
    EXPECT_EQ(platform::kTimeNotSet.wDayOfWeek, 0);
    EXPECT_TRUE(platform::IsTimeNotSet(platform::kTimeNotSet));
    // Every time of the marker's year or before stands for "not set", as the report prints it.
    EXPECT_TRUE(platform::IsTimeNotSet(TestTime(1971, 1, 1, 0, 0, 0, 1)));
    EXPECT_TRUE(platform::IsTimeNotSet(TestTime(1971, 12, 31, 23, 59, 59)));
    EXPECT_TRUE(platform::IsTimeNotSet(TestTime(1970, 2, 1)));
    EXPECT_TRUE(platform::IsTimeNotSet(SYSTEMTIME{}));
    EXPECT_FALSE(platform::IsTimeNotSet(TestTime(1972, 1, 1)));
}

TEST(SystemTime, MillisSince1601RoundTripKeepsMilliseconds)
{
    EXPECT_EQ(platform::ToMillis1601(TestTime(1601, 1, 1)), 0);
    EXPECT_EQ(platform::ToMillis1601(TestTime(1601, 1, 2, 0, 0, 0, 5)), 86'400'005);
    // 1970-01-01 is 11644473600 seconds after 1601-01-01.
    EXPECT_EQ(platform::ToMillis1601(TestTime(1970, 1, 1)), 11'644'473'600'000LL);
    const SYSTEMTIME t = TestTime(2024, 2, 29, 23, 59, 59, 999);
    EXPECT_EQ(platform::FromMillis1601(platform::ToMillis1601(t)), t);
    EXPECT_FALSE(platform::FromMillis1601(-1).has_value());
    const FILETIME ft = platform::ToFileTime(t);
    EXPECT_EQ(platform::FromFileTime(ft), t);
}

TEST(SystemTime, DayOfWeekAndValidity)
{
    EXPECT_EQ(platform::DayOfWeek(1971, 1, 1), 5);   // a Friday
    EXPECT_EQ(platform::DayOfWeek(2024, 2, 29), 4);  // a Thursday
    EXPECT_TRUE(platform::IsValidSystemTime(TestTime(2024, 2, 29)));
    EXPECT_FALSE(platform::IsValidSystemTime(TestTime(2023, 2, 29)));
    EXPECT_FALSE(platform::IsValidSystemTime(TestTime(2023, 13, 1)));
    EXPECT_FALSE(platform::IsValidSystemTime(TestTime(2023, 1, 1, 24)));
    EXPECT_FALSE(platform::IsValidSystemTime(SYSTEMTIME{}));
}

TEST(SystemTime, BadOleDatesAreRefused)
{
    EXPECT_FALSE(platform::FromOleDate(1e300).has_value());
    EXPECT_FALSE(platform::FromOleDate(-1e9).has_value());
    EXPECT_FALSE(platform::FromOleDate(0.0 / 0.0 + 1.0 / 0.0).has_value());
}

struct LocalCase {
    SYSTEMTIME local;
    SYSTEMTIME utc;
};

TEST(SystemTime, LocalAndUtcAcrossDaylightSavingChange)
{
    platform::ScopedEnv tz("TZ", "Europe/Berlin");
    // Summer time began 2024-03-31 at 02:00 local (01:00 UTC).
    const LocalCase cases[] = {
        {TestTime(2024, 3, 31, 1, 30, 0, 250), TestTime(2024, 3, 31, 0, 30, 0, 250)},
        {TestTime(2024, 3, 31, 3, 30), TestTime(2024, 3, 31, 1, 30)},
        {TestTime(2024, 10, 27, 4, 0), TestTime(2024, 10, 27, 3, 0)},
        {TestTime(2024, 7, 1, 12, 0, 0, 7), TestTime(2024, 7, 1, 10, 0, 0, 7)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::LocalToUtc(c.local), c.utc);
        EXPECT_EQ(platform::UtcToLocal(c.utc), c.local);
    }
    EXPECT_FALSE(platform::LocalToUtc(TestTime(2024, 2, 30)).has_value());
}

// Local clock times a daylight-saving change skips or repeats. A skipped time is read with the
// offset in force before the change (so it is the instant the clock shows an hour later); a
// repeated one as the second pass, in standard time. Either way the answer is one real instant.
struct AmbiguousCase {
    const char* zone;
    SYSTEMTIME local;
    SYSTEMTIME utc;
    SYSTEMTIME backToLocal;
};

TEST(SystemTime, LocalTimesInTheGapAndTheOverlapOfADaylightSavingChange)
{
    const AmbiguousCase cases[] = {
        // Berlin: 02:00 -> 03:00 on 2024-03-31, 03:00 -> 02:00 on 2024-10-27.
        {"Europe/Berlin", TestTime(2024, 3, 31, 2, 0), TestTime(2024, 3, 31, 1, 0), TestTime(2024, 3, 31, 3, 0)},
        {"Europe/Berlin", TestTime(2024, 3, 31, 2, 30, 15, 500), TestTime(2024, 3, 31, 1, 30, 15, 500), TestTime(2024, 3, 31, 3, 30, 15, 500)},
        {"Europe/Berlin", TestTime(2024, 3, 31, 2, 59, 59), TestTime(2024, 3, 31, 1, 59, 59), TestTime(2024, 3, 31, 3, 59, 59)},
        {"Europe/Berlin", TestTime(2024, 10, 27, 2, 0), TestTime(2024, 10, 27, 1, 0), TestTime(2024, 10, 27, 2, 0)},
        {"Europe/Berlin", TestTime(2024, 10, 27, 2, 30, 0, 999), TestTime(2024, 10, 27, 1, 30, 0, 999), TestTime(2024, 10, 27, 2, 30, 0, 999)},
        {"Europe/Berlin", TestTime(2024, 10, 27, 1, 59), TestTime(2024, 10, 26, 23, 59), TestTime(2024, 10, 27, 1, 59)},
        // New York: 02:00 -> 03:00 on 2024-03-10, 02:00 -> 01:00 on 2024-11-03.
        {"America/New_York", TestTime(2024, 3, 10, 2, 30), TestTime(2024, 3, 10, 7, 30), TestTime(2024, 3, 10, 3, 30)},
        {"America/New_York", TestTime(2024, 11, 3, 1, 30), TestTime(2024, 11, 3, 6, 30), TestTime(2024, 11, 3, 1, 30)},
    };
    for (const auto& c : cases) {
        platform::ScopedEnv tz("TZ", c.zone);
        SCOPED_TRACE(c.zone);
        const auto utc = platform::LocalToUtc(c.local);
        ASSERT_TRUE(utc.has_value());
        EXPECT_EQ(*utc, c.utc);
        EXPECT_EQ(platform::UtcToLocal(*utc), c.backToLocal);
    }
}

// The C library settles a repeated clock time by the offset of its previous conversion; the
// answer must not depend on that.
TEST(SystemTime, ARepeatedClockTimeIsItsSecondPassWhateverCameBefore)
{
    platform::ScopedEnv tz("TZ", "Europe/Berlin");
    const SYSTEMTIME repeated = TestTime(2010, 10, 31, 2, 30);
    const SYSTEMTIME secondPass = TestTime(2010, 10, 31, 1, 30);
    for (const SYSTEMTIME before : {TestTime(2010, 7, 1, 12, 0), TestTime(2010, 12, 1, 12, 0), TestTime(2010, 10, 31, 1, 0),
                                    TestTime(2010, 10, 31, 4, 0)}) {
        SCOPED_TRACE(before.wMonth * 100 + before.wHour);
        ASSERT_TRUE(platform::LocalToUtc(before).has_value());
        EXPECT_EQ(platform::LocalToUtc(repeated), secondPass);
        ASSERT_TRUE(platform::LocalToUtc(before).has_value());
        EXPECT_EQ(platform::LocalToUtc(TestTime(2010, 3, 28, 2, 30)), TestTime(2010, 3, 28, 1, 30));
    }
}

// Both instants a clock reading can stand for: two only in the hour the clocks repeat, an hour
// apart; one for a time the clocks skip (read as standard time) and for every other time.
TEST(SystemTime, TheTwoReadingsOfAClockTime)
{
    const struct {
        const char* zone;
        SYSTEMTIME local, earlierUtc, laterUtc;
    } cases[] = {
        {"Europe/Berlin", TestTime(2026, 10, 25, 2, 30), TestTime(2026, 10, 25, 0, 30), TestTime(2026, 10, 25, 1, 30)},
        {"Europe/Berlin", TestTime(2026, 10, 25, 2, 0), TestTime(2026, 10, 25, 0, 0), TestTime(2026, 10, 25, 1, 0)},
        {"Europe/Berlin", TestTime(2026, 10, 25, 3, 0), TestTime(2026, 10, 25, 2, 0), TestTime(2026, 10, 25, 2, 0)},
        {"Europe/Berlin", TestTime(2026, 10, 25, 1, 59), TestTime(2026, 10, 24, 23, 59), TestTime(2026, 10, 24, 23, 59)},
        {"Europe/Berlin", TestTime(2026, 3, 29, 2, 30), TestTime(2026, 3, 29, 1, 30), TestTime(2026, 3, 29, 1, 30)},
        {"America/New_York", TestTime(2026, 11, 1, 1, 30), TestTime(2026, 11, 1, 5, 30), TestTime(2026, 11, 1, 6, 30)},
        {"UTC", TestTime(2026, 10, 25, 2, 30), TestTime(2026, 10, 25, 2, 30), TestTime(2026, 10, 25, 2, 30)},
    };
    for (const auto& c : cases) {
        platform::ScopedEnv tz("TZ", c.zone);
        SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.local.wMonth) + "/" + std::to_string(c.local.wHour) +
                     ":" + std::to_string(c.local.wMinute));
        const auto readings = platform::LocalFieldsReadings(platform::ToTm(c.local));
        ASSERT_TRUE(readings.has_value());
        EXPECT_EQ(readings->earlier, platform::ToUnixSeconds(c.earlierUtc));
        EXPECT_EQ(readings->later, platform::ToUnixSeconds(c.laterUtc));
        EXPECT_EQ(platform::LocalFieldsToUnixSeconds(platform::ToTm(c.local)), readings->later);
    }
}

TEST(SystemTime, UnixSeconds)
{
    EXPECT_EQ(platform::ToUnixSeconds(TestTime(1970, 1, 1)), 0);
    EXPECT_EQ(platform::ToUnixSeconds(TestTime(1969, 12, 31, 23, 59, 59)), -1);
    EXPECT_EQ(platform::FromUnixSeconds(86400, 3), TestTime(1970, 1, 2, 0, 0, 0, 3));
}

}  // namespace
