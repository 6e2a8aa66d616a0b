// Tests of the archive time base: year starts, tick conversions, daylight-saving rules and zones.
#include "ArchiveFixture.h"
#include "platform/test_time.h"
#include "brauvik/ArchiveTime.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using brauvik::DstRule;
using brauvik::DstZone;

double Date(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return brauvik::DateFromFields(platform::TestTime(y, mo, d, h, mi, s));
}

constexpr double kSecond = 1.0 / 86400.0;

TEST(ArchiveTicks, TickCountsBecomeUtcDates)
{
    EXPECT_EQ(brauvik::TicksToDate(2000, 1, 0), 36526.0);
    EXPECT_EQ(brauvik::TicksToDate(2000, 10, 864000), 36527.0);
    EXPECT_EQ(brauvik::YearStart(1970), 25569.0);
    // A rate above 255 keeps its value: 300 ticks a second for a day is one day.
    EXPECT_EQ(brauvik::TicksToDate(2000, 300, 300u * 86400u), 36527.0);
    // The largest tick count lies past the base year's start, not before it.
    EXPECT_GT(*brauvik::TicksToDate(2000, 1, 0xFFFFFFFFu), 36526.0 + 49000.0);
}

TEST(ArchiveTicks, BaseYearsOutsideTheTableAreComputed)
{
    EXPECT_EQ(brauvik::YearStart(1969), 25569.0 - 365.0);
    EXPECT_EQ(brauvik::YearStart(2030), Date(2030, 1, 1));
    EXPECT_EQ(brauvik::YearStart(2100), Date(2100, 1, 1));
    EXPECT_EQ(brauvik::TicksToDate(2035, 1, 86400), Date(2035, 1, 2));
    EXPECT_EQ(brauvik::DateToTicks(1960, 1, Date(1960, 1, 1, 0, 0, 5) + 0.5 * kSecond), 5);
}

TEST(ArchiveTicks, ATickRateOfZeroIsRefused)
{
    EXPECT_FALSE(brauvik::TicksToDate(2000, 0, 10).has_value());
    EXPECT_FALSE(brauvik::DateToTicks(2000, 0, 36600.0).has_value());
}

TEST(ArchiveTicks, DatesBecomeTruncatedTickCounts)
{
    // 0.35 ticks after tick 7 (10 ticks a second) is tick 7.
    EXPECT_EQ(brauvik::DateToTicks(2000, 10, 36526.0 + 0.735 * kSecond), 7);
    // Before the base year: a negative count, the low 32 bits of it.
    EXPECT_EQ(brauvik::DateToTicks(2000, 1, 36526.0 - 1.0), -86400);
    EXPECT_EQ(brauvik::DateToTicks(2000, 1, 36526.0 + 1.0), 86400);
    EXPECT_FALSE(brauvik::DateToTicks(2000, 1, NAN).has_value());
}

TEST(ArchiveTicks, StoredValuesInvertTheTopBit)
{
    struct Case { std::int32_t stored; std::uint32_t ticks; };
    for (const Case c : {Case{-2147483647 - 1, 0u}, Case{0, 2147483648u}, Case{2147483647, 4294967295u}, Case{-1, 2147483647u}}) {
        EXPECT_EQ(brauvik::ArchiveToTicks(c.stored), c.ticks) << c.stored;
        EXPECT_EQ(brauvik::TicksToArchive(c.ticks), c.stored) << c.ticks;
    }
}

TEST(ArchiveCalendar, DaysInMonthAndFieldRounding)
{
    EXPECT_EQ(brauvik::DaysInMonth(1900, 2), 28);
    EXPECT_EQ(brauvik::DaysInMonth(2000, 2), 29);
    EXPECT_EQ(brauvik::DaysInMonth(2012, 2), 29);
    EXPECT_EQ(brauvik::DaysInMonth(2011, 4), 30);
    EXPECT_EQ(brauvik::DaysInMonth(2011, 13), 0);

    // To calendar fields the date is rounded to the nearest second; from them milliseconds drop.
    const auto up = brauvik::FieldsFromDate(Date(2012, 3, 5, 10, 0, 0) + 0.7 * kSecond);
    ASSERT_TRUE(up);
    EXPECT_EQ(up->wSecond, 1);
    EXPECT_EQ(up->wMilliseconds, 0);
    const auto down = brauvik::FieldsFromDate(Date(2012, 3, 5, 10, 0, 0) + 0.3 * kSecond);
    ASSERT_TRUE(down);
    EXPECT_EQ(down->wSecond, 0);
    EXPECT_EQ(down->wDayOfWeek, 1);  // a Monday
    SYSTEMTIME withMs = *down;
    withMs.wMilliseconds = 999;
    EXPECT_EQ(brauvik::DateFromFields(withMs), Date(2012, 3, 5, 10, 0, 0));
    EXPECT_FALSE(brauvik::FieldsFromDate(NAN).has_value());
    EXPECT_FALSE(brauvik::FieldsFromDate(3.0e6).has_value());
}

// The day in `month` of `year` on which the rule's transition falls, found by comparing.
int TransitionDay(const DstRule& rule, int year, int month)
{
    for (int day = 1; day <= brauvik::DaysInMonth(year, month); ++day)
        if (rule.Compare(Date(year, month, day) + 1.0 - kSecond) > 0) return day;
    return 0;
}

TEST(ArchiveDstRule, TransitionDays)
{
    DstRule start;
    ASSERT_TRUE(start.Parse("2,2,1,7200000", 0.0));
    EXPECT_EQ(start.month, 3);
    EXPECT_EQ(start.weekday, 0);
    EXPECT_EQ(start.week, 2);
    EXPECT_DOUBLE_EQ(start.time, 2.0 / 24.0);
    EXPECT_EQ(TransitionDay(start, 2010, 3), 14);
    EXPECT_EQ(TransitionDay(start, 2015, 3), 8);
    EXPECT_EQ(TransitionDay(start, 2016, 3), 13);

    DstRule end;
    ASSERT_TRUE(end.Parse("9,-1,1,10800000", -DstZone::kBias));
    EXPECT_EQ(TransitionDay(end, 2010, 10), 31);
    EXPECT_EQ(TransitionDay(end, 2011, 10), 30);
    // The transition instant itself compares as 0; a second either side as before and after.
    EXPECT_EQ(end.Compare(Date(2010, 10, 31, 2, 0, 0)), 0);
    EXPECT_LT(end.Compare(Date(2010, 10, 31, 1, 59, 59)), 0);
    EXPECT_GT(end.Compare(Date(2010, 10, 31, 2, 0, 1)), 0);
    // Other months of the year lie wholly before or after.
    EXPECT_LT(end.Compare(Date(2010, 9, 30, 23, 0, 0)), 0);
    EXPECT_GT(end.Compare(Date(2010, 11, 1)), 0);
}

TEST(ArchiveDstRule, AMissingFifthOccurrencePutsTheWholeMonthBefore)
{
    // February 2010 has four Sundays: the fifth never comes, so every day of it is before.
    DstRule rule;
    ASSERT_TRUE(rule.Parse("1,5,1,7200000", 0.0));
    EXPECT_LT(rule.Compare(Date(2010, 2, 28, 23, 0, 0)), 0);
    EXPECT_GT(rule.Compare(Date(2010, 3, 1, 0, 0, 1)), 0);
    // May 2010 has five Sundays; the fifth is the 30th.
    ASSERT_TRUE(rule.Parse("4,5,1,7200000", 0.0));
    EXPECT_EQ(TransitionDay(rule, 2010, 5), 30);
}

TEST(ArchiveDstRule, AnEndRuleBeforeOneOClockIsRightForTheWholeHour)
{
    // 00:30 daylight time is 23:30 standard time of the day before the transition day.
    DstRule end;
    ASSERT_TRUE(end.Parse("9,-1,1,1800000", -DstZone::kBias));
    EXPECT_LT(end.Compare(Date(2010, 10, 30, 23, 15, 0)), 0);
    EXPECT_EQ(end.Compare(Date(2010, 10, 30, 23, 30, 0)), 0);
    EXPECT_GT(end.Compare(Date(2010, 10, 30, 23, 45, 0)), 0);
    EXPECT_GT(end.Compare(Date(2010, 10, 31, 0, 15, 0)), 0);
}

TEST(ArchiveDstRule, TextsThatDoNotHoldFourIntegersInRangeAreRefused)
{
    const char* const bad[] = {"", "2,2,1", "2;2;1;7200000", "a,2,1,7200000", "12,2,1,7200000", "-1,2,1,7200000",
                               "2,0,1,7200000", "2,6,1,7200000", "2,-6,1,7200000", "2,2,0,7200000", "2,2,8,7200000",
                               "2,2,1,-1", "2,2,1,86400000", "2,2,1,99999999999", "2 ,2,1,7200000"};
    for (const char* text : bad) {
        DstRule rule;
        EXPECT_FALSE(rule.Parse(text, 0.0)) << text;
        EXPECT_EQ(rule.month, 0) << text;
    }
    DstRule rule;
    EXPECT_FALSE(rule.Parse(nullptr, 0.0));
    // Blanks before a number and text after the fourth are accepted, as "%d,%d,%d,%d" reads them.
    EXPECT_TRUE(rule.Parse(" 2, 2, 1, 7200000 trailing", 0.0));
}

DstZone Zone(double offsetHours, const char* start, const char* end, bool useDst = true)
{
    DstZone zone;
    zone.offset = offsetHours / 24.0;
    zone.startRuleText = start;
    zone.endRuleText = end;
    zone.useDst = useDst;
    zone.Prepare();
    return zone;
}

TEST(ArchiveDstZone, NorthernZone)
{
    const DstZone zone = Zone(-5, "2,2,1,7200000", "10,1,1,7200000");
    EXPECT_TRUE(zone.useDst);
    EXPECT_EQ(zone.northern, 1);
    EXPECT_NEAR(zone.UtcToLocal(Date(2010, 1, 15, 12)), Date(2010, 1, 15, 7), 1e-9);
    EXPECT_NEAR(zone.UtcToLocal(Date(2010, 7, 15, 12)), Date(2010, 7, 15, 8), 1e-9);
    // The start instant is still standard time; a second later is daylight time.
    EXPECT_FALSE(zone.IsDaylight(Date(2010, 3, 14, 2, 0, 0)));
    EXPECT_TRUE(zone.IsDaylight(Date(2010, 3, 14, 2, 0, 1)));
    // A local time in the skipped hour is taken as standard time.
    EXPECT_NEAR(zone.LocalToUtc(Date(2010, 3, 14, 2, 30)), Date(2010, 3, 14, 7, 30), 1e-9);
    // A local time in the repeated hour is taken as daylight time.
    EXPECT_NEAR(zone.LocalToUtc(Date(2010, 11, 7, 1, 30)), Date(2010, 11, 7, 5, 30), 1e-9);
}

TEST(ArchiveDstZone, SouthernZoneIsInDaylightTimeInJanuary)
{
    const DstZone zone = Zone(10, "9,1,1,7200000", "3,1,1,10800000");
    EXPECT_TRUE(zone.useDst);
    EXPECT_EQ(zone.northern, 0);
    EXPECT_NEAR(zone.UtcToLocal(Date(2010, 1, 15, 0)), Date(2010, 1, 15, 11), 1e-9);
    EXPECT_NEAR(zone.UtcToLocal(Date(2010, 6, 15, 0)), Date(2010, 6, 15, 10), 1e-9);
}

// An area's clock handed over whole: at every instant the offset UtcToLocal gives, the southern
// zone starting its years in daylight time.
TEST(ArchiveDstZone, TheClockHandedOverAgreesWithUtcToLocal)
{
    const std::int64_t epoch = platform::ToMillis1601(platform::TestTime(1899, 12, 30));
    for (const DstZone& zone : {Zone(-5, "2,2,1,7200000", "10,1,1,7200000"), Zone(10, "9,1,1,7200000", "3,1,1,10800000"),
                                Zone(5.5, "", "", false)}) {
        const std::int64_t standardMs = std::llround(zone.offset * 86400.0) * 1000;
        const double first = Date(2009, 1, 1);
        const double last = Date(2012, 1, 1);
        const platform::RecordingClock clock =
            zone.Clock(standardMs, epoch + std::llround(first * 86400.0) * 1000, epoch + std::llround(last * 86400.0) * 1000);
        EXPECT_EQ(clock.Changes.size() >= 6u, zone.useDst) << clock.Changes.size();  // two a year
        for (double date = first + 30 * kSecond; date < last; date += 1.0 / 72) {
            const std::int64_t instant = epoch + std::llround(date * 86400.0 * 1000.0);
            ASSERT_EQ(clock.OffsetAt(instant), std::llround((zone.UtcToLocal(date) - date) * 86400.0) * 1000) << date;
        }
    }
}

TEST(ArchiveDstZone, LocalToUtcUndoesUtcToLocalOutsideTheRepeatedHour)
{
    const DstZone zone = Zone(1, "2,-1,1,7200000", "9,-1,1,10800000");
    for (int hour = 0; hour < 365 * 24; hour += 7) {
        const double utc = Date(2011, 1, 1) + hour / 24.0;
        const double local = zone.UtcToLocal(utc);
        // 2011-10-30 02:00..03:00 local happens twice.
        if (local >= Date(2011, 10, 30, 2) && local < Date(2011, 10, 30, 3)) continue;
        EXPECT_NEAR(zone.LocalToUtc(local), utc, 1e-9) << hour;
    }
}

TEST(ArchiveDstZone, ZonesWithoutUsableRulesKeepStandardTime)
{
    const double july = Date(2010, 7, 1, 12);
    // Same month for start and end; unparsable text; a field out of range; flag off.
    for (const DstZone& zone : {Zone(0, "3,2,1,7200000", "3,-1,1,7200000"), Zone(0, "junk", "9,-1,1,10800000"),
                                Zone(0, "2,2,9,7200000", "9,-1,1,10800000"), Zone(0, "2,2,1,7200000", "9,-1,1,10800000", false)}) {
        EXPECT_FALSE(zone.useDst);
        EXPECT_EQ(zone.UtcToLocal(july), july);
        EXPECT_EQ(zone.LocalToUtc(july), july);
    }
}

TEST(ArchiveDstZone, HistoryZonesKeepTheirOffsetInMilliseconds)
{
    DstZone zone;
    zone.offset = 3600000.0;  // one hour
    zone.startRuleText = "2,-1,1,7200000";
    zone.endRuleText = "9,-1,1,10800000";
    zone.useDst = true;
    zone.Prepare();
    const SYSTEMTIME history{2011, 7, 0, 1, 10, 0, 0, 0};
    SYSTEMTIME local{};
    ASSERT_TRUE(zone.ToLocalTime(&history, &local));
    EXPECT_EQ(local.wHour, 12);
    SYSTEMTIME back{};
    ASSERT_TRUE(zone.ToHistoryTime(&local, &back));
    EXPECT_EQ(back, (SYSTEMTIME{2011, 7, 5, 1, 10, 0, 0, 0}));
    EXPECT_FALSE(zone.ToLocalTime(nullptr, &local));
}

}  // namespace
