// Time utilities against values worked out by hand, with the time zone set by each test.
#include "Keelson/TimeUtils.h"
#include "Keelson/Tvq.h"

#include "platform/scoped_env.h"

#include <gtest/gtest.h>

namespace {

namespace TU = Vemra::TimeUtils;

SYSTEMTIME T(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0, int dow = 0)
{
    return SYSTEMTIME{static_cast<std::uint16_t>(y),  static_cast<std::uint16_t>(mo), static_cast<std::uint16_t>(dow),
                      static_cast<std::uint16_t>(d),  static_cast<std::uint16_t>(h),  static_cast<std::uint16_t>(mi),
                      static_cast<std::uint16_t>(s), static_cast<std::uint16_t>(ms)};
}

// Fields without the day of week, which the conversions fill and the cases do not care about.
void ExpectTime(SYSTEMTIME actual, const SYSTEMTIME& expected)
{
    actual.wDayOfWeek = expected.wDayOfWeek;
    EXPECT_EQ(TU::CreateIsoTimeStringFromSysTime(actual, true), TU::CreateIsoTimeStringFromSysTime(expected, true));
}

TEST(TimeUtils, MillisecondResolution)
{
    struct Case {
        int resolution;
        int expectedMs;
    } cases[] = {{100, 900}, {1000, 0}, {1, 987}, {0, 987}, {1001, 987}, {-5, 987}};
    const SYSTEMTIME t = T(2020, 6, 15, 10, 20, 30, 987);
    for (const Case& c : cases) {
        double date = 0.0;
        ASSERT_EQ(TU::ConvertSystemTimeToDateMsec(t, &date, c.resolution), 0);
        SYSTEMTIME back;
        ASSERT_EQ(TU::ConvertDateMsecToSystemTime(date, &back), 0);
        ExpectTime(back, T(2020, 6, 15, 10, 20, 30, c.expectedMs));
    }
}

TEST(TimeUtils, DateMsecRoundTripsAndKnownDates)
{
    double date = 0.0;
    ASSERT_EQ(TU::ConvertSystemTimeToDateMsec(T(2020, 6, 15, 10, 20, 30, 456), &date, 0), 0);
    SYSTEMTIME back;
    ASSERT_EQ(TU::ConvertDateMsecToSystemTime(date, &back), 0);
    ExpectTime(back, T(2020, 6, 15, 10, 20, 30, 456));
    EXPECT_EQ(back.wDayOfWeek, 1);  // a Monday

    ASSERT_EQ(TU::ConvertDateMsecToSystemTime(0.5, &back), 0);
    ExpectTime(back, T(1899, 12, 30, 12));

    // 999.95 ms after a whole second is the next whole second.
    ASSERT_EQ(TU::ConvertSystemTimeToDateMsec(T(2020, 1, 1, 0, 0, 5), &date, 0), 0);
    ASSERT_EQ(TU::ConvertDateMsecToSystemTime(date + 999.95 * TU::kOneMillisecond, &back), 0);
    ExpectTime(back, T(2020, 1, 1, 0, 0, 6, 0));

    // Before 1899-12-30 the fraction is negative: never any milliseconds.
    ASSERT_EQ(TU::ConvertSystemTimeToDateMsec(T(1850, 3, 1, 8, 0, 0, 400), &date, 0), 0);
    ASSERT_EQ(TU::ConvertDateMsecToSystemTime(date, &back), 0);
    EXPECT_EQ(back.wMilliseconds, 0);
}

// Before 1899-12-30 the fraction counts the time of day forward from a day that counts down, so
// the first day of the range lies between its own midnight and the next lower whole number.
TEST(TimeUtils, FirstDayOfTheRangeConvertsBothWays)
{
    const SYSTEMTIME times[] = {T(100, 1, 1), T(100, 1, 1, 0, 0, 1), T(100, 1, 1, 12), T(100, 1, 1, 23, 59, 59)};
    for (const SYSTEMTIME& t : times) {
        double date = 0.0;
        ASSERT_EQ(TU::ConvertSystemTimeToDateMsec(t, &date, 0), 0);
        EXPECT_GT(date, -657435.0);
        SYSTEMTIME back = T(2000, 1, 1);
        EXPECT_EQ(TU::ConvertDateMsecToSystemTime(date, &back), 0) << date;
        ExpectTime(back, t);
    }
    SYSTEMTIME back = T(2000, 1, 1);
    ASSERT_EQ(TU::ConvertDateMsecToSystemTime(-657434.5, &back), 0);
    ExpectTime(back, T(100, 1, 1, 12));
    // 0.3 s before the end of the first day: the nearest whole second is the next midnight.
    ASSERT_EQ(TU::ConvertDateMsecToSystemTime(-657434.0 - 86399.7 / 86400.0, &back), 0);
    ExpectTime(back, T(100, 1, 2));

    // The day before stays outside.
    double date = 1.0;
    EXPECT_EQ(TU::ConvertSystemTimeToDateMsec(T(99, 12, 31, 23, 59, 59), &date, 0), 10);
    EXPECT_EQ(date, 1.0);
    back = T(2000, 1, 1);
    EXPECT_EQ(TU::ConvertDateMsecToSystemTime(-657435.0, &back), 5);
    EXPECT_EQ(TU::ConvertDateMsecToSystemTime(-657435.5, &back), 5);
    ExpectTime(back, T(2000, 1, 1));
}

TEST(TimeUtils, InvalidInputs)
{
    double date = 1.0;
    EXPECT_EQ(TU::ConvertSystemTimeToDateMsec(T(2021, 2, 29), &date, 0), 10);
    EXPECT_EQ(TU::ConvertSystemTimeToDateMsec(T(2021, 13, 1), &date, 0), 10);
    EXPECT_EQ(date, 1.0);
    SYSTEMTIME t = T(2000, 1, 1);
    EXPECT_EQ(TU::ConvertDateMsecToSystemTime(1e9, &t), 5);
    ExpectTime(t, T(2000, 1, 1));
    EXPECT_EQ(TU::SystemTimeAdd(T(2021, 2, 30), &t, 1), 5);
    EXPECT_EQ(TU::SysTimeLocalToUtc(T(2021, 1, 1, 25), &t), 5);
}

TEST(TimeUtils, AddMilliseconds)
{
    SYSTEMTIME t = T(2020, 1, 1, 0, 0, 0, 500);
    ASSERT_EQ(TU::SystemTimeAdd(t, &t, -1000), 0);  // in and out the same record
    ExpectTime(t, T(2019, 12, 31, 23, 59, 59, 500));
    EXPECT_EQ(t.wDayOfWeek, 2);
    ASSERT_EQ(TU::SystemTimeAdd(T(2020, 2, 28, 23), &t, 3'600'000), 0);
    ExpectTime(t, T(2020, 2, 29));
}

TEST(TimeUtils, CompareValidatesFirst)
{
    EXPECT_EQ(TU::SysTimeCompare(T(2020, 1, 1), T(2020, 1, 1, 0, 0, 0, 1)), -1);
    EXPECT_EQ(TU::SysTimeCompare(T(2020, 1, 2), T(2020, 1, 1, 23)), 1);
    EXPECT_EQ(TU::SysTimeCompare(T(2020, 1, 2, 0, 0, 0, 0, 3), T(2020, 1, 2, 0, 0, 0, 0, 5)), 0);  // day of week ignored
    // An invalid time (never set, or garbage) orders before every valid one; two compare equal.
    const SYSTEMTIME zero{};
    const SYSTEMTIME bad = T(2020, 2, 30);
    EXPECT_EQ(TU::SysTimeCompare(zero, T(1601, 1, 1)), -1);
    EXPECT_EQ(TU::SysTimeCompare(T(1601, 1, 1), bad), 1);
    EXPECT_EQ(TU::SysTimeCompare(zero, bad), 0);
}

TEST(TimeUtils, MillisecondCountsInUtc)
{
    SYSTEMTIME t;
    ASSERT_EQ(TU::Ulong64ToSysTimeUtc(0, &t), 0);
    ExpectTime(t, T(1970, 1, 1));
    EXPECT_EQ(t.wDayOfWeek, 4);  // a Thursday

    std::uint64_t ms = 1;
    ASSERT_EQ(TU::SysTimeUtcToUlong64(T(2021, 1, 1, 0, 0, 0, 250), &ms), 0);
    EXPECT_EQ(ms, 1'609'459'200'250ULL);
    ASSERT_EQ(TU::Ulong64ToSysTimeUtc(ms, &t), 0);
    ExpectTime(t, T(2021, 1, 1, 0, 0, 0, 250));

    // The last second the calendar handles, and one past it.
    ASSERT_EQ(TU::Ulong64ToSysTimeUtc(32'535'215'999'999ULL, &t), 0);
    ExpectTime(t, T(3000, 12, 31, 23, 59, 59, 999));
    EXPECT_EQ(TU::Ulong64ToSysTimeUtc(32'535'216'000'000ULL, &t), 5);
    ExpectTime(t, T(1970, 2, 1));
    EXPECT_EQ(TU::Ulong64ToSysTimeLocal(32'535'216'000'000ULL, &t), 5);
    EXPECT_EQ(TU::SysTimeUtcToUlong64(T(3001, 1, 1), &ms), 5);
    EXPECT_EQ(ms, 0U);
    EXPECT_EQ(TU::SysTimeUtcToUlong64(T(2021, 1, 1), nullptr), 5);
    EXPECT_EQ(TU::Ulong64ToSysTimeUtc(0, nullptr), 5);
}

TEST(TimeUtils, LocalTimeFollowsTheZone)
{
    platform::ScopedEnv tz("TZ", "Europe/Berlin");
    std::uint64_t ms = 1;
    ASSERT_EQ(TU::SysTimeLocalToUlong64(T(2021, 7, 1, 12, 0, 0, 7), &ms), 0);  // summer: UTC+2
    EXPECT_EQ(ms, 1'625'133'600'007ULL);
    EXPECT_EQ(TU::SysTimeLocalToUlong64(T(1970, 1, 1, 0, 30), &ms), 5);  // 1969-12-31 23:30 UTC
    EXPECT_EQ(ms, 0U);
    SYSTEMTIME t;
    ASSERT_EQ(TU::Ulong64ToSysTimeLocal(0, &t), 0);
    ExpectTime(t, T(1970, 1, 1, 1));

    ASSERT_EQ(TU::SysTimeLocalToUtc(T(2021, 1, 15, 12, 0, 0, 5), &t), 0);
    ExpectTime(t, T(2021, 1, 15, 11, 0, 0, 5));
    ASSERT_EQ(TU::SysTimeUtcToLocal(T(2021, 7, 15, 12), &t), 0);
    ExpectTime(t, T(2021, 7, 15, 14));
}

// Berlin repeats 02:00-03:00 on 2021-10-31 and skips it on 2021-03-28. The C library settles such
// a time by the offset of its previous conversion; the answer must not depend on that, and the
// millisecond count must name the same instant as the UTC time.
TEST(TimeUtils, LocalTimesAroundADaylightSavingChangeDoNotDependOnHistory)
{
    platform::ScopedEnv tz("TZ", "Europe/Berlin");
    struct Case {
        SYSTEMTIME local;
        std::uint64_t ms;
    } cases[] = {
        {T(2021, 10, 31, 2, 30, 0, 5), 1'635'643'800'005ULL},  // repeated: the second pass, 01:30 UTC
        {T(2021, 10, 30, 26, 30), 1'635'643'800'000ULL},       // the same clock time carried over
        {T(2021, 3, 28, 2, 30), 1'616'895'000'000ULL},         // skipped: the offset before, 01:30 UTC
    };
    const SYSTEMTIME before[] = {T(2021, 7, 1, 12), T(2021, 12, 1, 12), T(2021, 10, 31, 1), T(2021, 10, 31, 4)};
    for (const Case& c : cases) {
        for (const SYSTEMTIME& b : before) {
            SCOPED_TRACE(TU::CreateIsoTimeStringFromSysTime(c.local, true) + " after " +
                         TU::CreateIsoTimeStringFromSysTime(b, false));
            std::uint64_t ms = 0;
            ASSERT_EQ(TU::SysTimeLocalToUlong64(b, &ms), 0);
            ASSERT_EQ(TU::SysTimeLocalToUlong64(c.local, &ms), 0);
            EXPECT_EQ(ms, c.ms);

            ASSERT_EQ(TU::SysTimeLocalToUlong64(b, &ms), 0);
            Vemra::Tvq sample;
            sample.SetTimestamp(&c.local);
            EXPECT_EQ(sample.GetTimestamp(), c.ms);

            if (c.local.wHour > 23) continue;  // no valid SYSTEMTIME for the UTC conversion
            ASSERT_EQ(TU::SysTimeLocalToUlong64(b, &ms), 0);
            SYSTEMTIME utc;
            ASSERT_EQ(TU::SysTimeLocalToUtc(c.local, &utc), 0);
            ASSERT_EQ(TU::SysTimeUtcToUlong64(utc, &ms), 0);
            EXPECT_EQ(ms, c.ms);
        }
    }
    // Fields out of range still carry over in local time: month 0 is December of the year before.
    std::uint64_t ms = 0;
    ASSERT_EQ(TU::SysTimeLocalToUlong64(T(2021, 0, 1), &ms), 0);
    EXPECT_EQ(ms, 1'606'777'200'000ULL);  // 2020-12-01 00:00 in Berlin
}

TEST(TimeUtils, IsoText)
{
    EXPECT_EQ(TU::CreateIsoTimeStringFromSysTime(T(2021, 3, 4, 5, 6, 7, 8), true), "2021-03-04 05:06:07.008");
    EXPECT_EQ(TU::CreateIsoTimeStringFromSysTime(T(2021, 3, 4, 5, 6, 7, 8), false), "2021-03-04 05:06:07");
    EXPECT_EQ(TU::CreateIsoTimeStringFromSysTime(T(999, 1, 2), false), "999-01-02 00:00:00");
    SYSTEMTIME init;
    TU::InitSystemTime(&init);
    EXPECT_EQ(init, T(1970, 2, 1));
}

}  // namespace
