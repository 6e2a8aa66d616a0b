// Calendar arithmetic on local calendar times and the time step intervals built on it.
#include "ClockNights.h"
#include "Generator/Calendar.h"
#include "Generator/TimeStep.h"
#include "platform/scoped_env.h"

#include <gtest/gtest.h>

#include <climits>
#include <ctime>
#include <string>
#include <vector>

using namespace Generator;

namespace {

// Checks calendar arithmetic first, then the cutting of a time range into steps that rests on it.
// The tests build calendar times with At, turn them into epoch seconds with Local, and hand those
// to Steps, which runs a new step definition and returns its intervals. Conversions follow the
// process's TZ variable: the fixture sets UTC, and a test that needs another zone sets it before
// it converts or steps anything. The later tests sit on the nights when clocks change, where local
// time skips or repeats an hour and calendar order no longer matches elapsed seconds.
CalendarTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) { return CalendarTime::Make(y, mo, d, h, mi, s); }

// Seconds of a local calendar time (the test's TZ).
double Local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) { return At(y, mo, d, h, mi, s).ToTime(); }

// Equal only answers yes or no, so the fields of the actual value are streamed to make a failure
// readable.
void ExpectSame(const CalendarTime& a, const CalendarTime& b)
{
    EXPECT_TRUE(a.Equal(b)) << a.year << "-" << a.month << "-" << a.day << " " << a.hour << ":" << a.minute << ":"
                            << a.second;
}

class CalendarTest : public ::testing::Test {
protected:
    // As a member this is set before each test body runs, and TimeStepTest inherits it. A
    // ScopedEnv declared inside a test is destroyed before this one.
    platform::ScopedEnv tz{"TZ", "UTC"};
};

TEST_F(CalendarTest, CalendarRules)
{
    // A century year is a leap year only when 400 divides it, so 2000 is one and 1900 is not.
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_TRUE(IsLeapYear(2024));
    EXPECT_FALSE(IsLeapYear(1900));
    EXPECT_FALSE(IsLeapYear(2026));
    EXPECT_EQ(MonthLength(2024, 2), 29);
    EXPECT_EQ(MonthLength(2026, 2), 28);
    // Months outside 1 to 12 give -1 and not a length, so a caller has to check before adding the
    // result to anything.
    EXPECT_EQ(MonthLength(2026, 0), -1);
    EXPECT_EQ(MonthLength(2026, 13), -1);
    // 31 days of January and 28 of February put 1 March on day 60; the leap day moves it to 61.
    EXPECT_EQ(DayOfYear(2026, 3, 1), 60);
    EXPECT_EQ(DayOfYear(2024, 3, 1), 61);
    EXPECT_EQ(DayOfYear(2026, 13, 1), -1);
    int month = 0;
    int day = 0;
    // The inverse of DayOfYear: day 60 of 2024 less January's 31 leaves 29, which still fits in
    // that February.
    ASSERT_TRUE(FromDayOfYear(2024, 60, month, day));
    EXPECT_EQ(month, 2);
    EXPECT_EQ(day, 29);
    ASSERT_TRUE(FromDayOfYear(2026, 365, month, day));
    EXPECT_EQ(month, 12);
    EXPECT_EQ(day, 31);
    // Day numbers start at 1 and end at the length of the year, so 366 is refused in a common year
    // and 0 in any year.
    EXPECT_FALSE(FromDayOfYear(2026, 366, month, day));
    EXPECT_FALSE(FromDayOfYear(2026, 0, month, day));
}

TEST_F(CalendarTest, AddCarries)
{
    // An increment uses the same type as a date, but its fields are amounts: At(0, 1, 0) means one
    // month, and zero is valid there although it is no valid month or day of a date. The 23 month
    // case carries 1 + 23 = 24 into December of the next year, and the 50 hour case makes 22 + 50
    // = 72 hours, exactly three days.
    struct Case {
        CalendarTime start;
        CalendarTime increment;
        CalendarTime expected;
    } cases[] = {
        {At(2026, 1, 31), At(0, 1, 0), At(2026, 2, 31)},  // kept until ToTime rolls it on
        {At(2026, 2, 31), At(0, 1, 0), At(2026, 3, 31)},
        {At(2026, 12, 5), At(0, 1, 0), At(2027, 1, 5)},
        {At(2026, 12, 5), At(0, 12, 0), At(2027, 12, 5)},
        {At(2026, 1, 5), At(0, 23, 0), At(2027, 12, 5)},
        {At(2026, 6, 30, 23, 59, 59), At(0, 0, 0, 0, 0, 1), At(2026, 7, 1)},
        {At(2026, 12, 31, 23, 59, 59), At(0, 0, 0, 0, 0, 1), At(2027, 1, 1)},
        {At(2000, 2, 28), At(0, 0, 1), At(2000, 2, 29)},
        {At(1900, 2, 28), At(0, 0, 1), At(1900, 3, 1)},
        {At(2026, 12, 25), At(0, 0, 14), At(2027, 1, 8)},
        {At(2026, 1, 1, 22), At(0, 0, 0, 50), At(2026, 1, 4)},
        {At(2026, 1, 1, 10, 17), At(0, 0, 0, 0, 43), At(2026, 1, 1, 11)},
        {At(2026, 1, 1), At(2000, 1, 1), At(4026, 2, 2)},
    };
    for (const Case& c : cases) {
        // Add changes the object it is called on, so each case works on a copy of its start.
        CalendarTime t = c.start;
        ASSERT_TRUE(t.Add(c.increment));
        ExpectSame(t, c.expected);
    }
}

TEST_F(CalendarTest, AddRefusesFieldsOutOfRange)
{
    // One start for each way a field can leave its range: month and day at both ends, hour, minute
    // and second at the upper end.
    const CalendarTime bad[] = {At(2026, 0, 1), At(2026, 13, 1), At(2026, 1, 0), At(2026, 1, 32),
                                At(2026, 1, 1, 24),  At(2026, 1, 1, 0, 60), At(2026, 1, 1, 0, 0, 60)};
    for (CalendarTime t : bad) {
        const CalendarTime before = t;
        EXPECT_FALSE(t.Add(At(0, 0, 1)));
        // A refused Add must leave the time as it was, so a caller can go on using it after a
        // false return.
        ExpectSame(t, before);
    }
    CalendarTime t = At(2026, 1, 1);
    // Negative amounts are refused too; Add only moves forward.
    EXPECT_FALSE(t.Add(At(0, 0, -1)));
    EXPECT_FALSE(t.Add(At(0, 0, 0, 0, 0, -5)));
    // Amounts that would run past the year 9999 are refused at once, not looped through.
    EXPECT_FALSE(t.Add(At(0, 0, INT_MAX)));
    EXPECT_FALSE(t.Add(At(0, INT_MAX, 0)));
    // 2026 + 8000 is 10026, past the last year allowed.
    EXPECT_FALSE(t.Add(At(8000, 0, 0)));
    ExpectSame(t, At(2026, 1, 1));
    // The largest seconds amount carries through minutes, hours and days in one go.
    ASSERT_TRUE(t.Add(At(0, 0, 0, 0, 0, INT_MAX)));
    // 2147483647 seconds are 24855 days and 3:14:07, which from 1 January 2026 reach 19 January
    // 2094.
    ExpectSame(t, At(2094, 1, 19, 3, 14, 7));
}

TEST_F(CalendarTest, CompareAndToTime)
{
    // The earlier time has the larger seconds field, so this holds only if minutes are weighed
    // before seconds.
    EXPECT_TRUE(At(2026, 1, 1, 0, 0, 1).Less(At(2026, 1, 1, 0, 1, 0)));
    EXPECT_TRUE(At(2025, 12, 31).Less(At(2026, 1, 1)));
    EXPECT_FALSE(At(2026, 1, 1).Less(At(2026, 1, 1)));
    EXPECT_TRUE(At(2026, 1, 1).LessOrEqual(At(2026, 1, 1)));
    EXPECT_FALSE(At(2026, 1, 2).LessOrEqual(At(2026, 1, 1)));

    // 1970-01-02 is one day after the epoch, which fixes both the unit and the origin of ToTime.
    EXPECT_EQ(At(1970, 1, 2).ToTime(), 86400);
    // 31 February 2026 is 3 March; in the leap year 2024 it is 2 March.
    EXPECT_EQ(At(2026, 2, 31).ToTime(), At(2026, 3, 3).ToTime());
    EXPECT_EQ(At(2024, 2, 31).ToTime(), At(2024, 3, 2).ToTime());
    // ToTime reports an unusable time as -1. A day of 31 in a short month rolls over, but day 32,
    // month 0, hour 25 and the year 1899 are refused.
    EXPECT_EQ(At(2026, 0, 1).ToTime(), -1);
    EXPECT_EQ(At(1899, 12, 31).ToTime(), -1);
    EXPECT_EQ(At(2026, 1, 32).ToTime(), -1);
    EXPECT_EQ(At(2026, 1, 1, 25).ToTime(), -1);

    // The fraction is dropped, not rounded: 5.9 seconds still reads as second 5.
    const auto back = CalendarTime::FromTime(Local(2026, 5, 17, 13, 4, 5) + 0.9);
    ASSERT_TRUE(back.has_value());
    ExpectSame(*back, At(2026, 5, 17, 13, 4, 5));
    // A value too large for a calendar time comes back empty, so the optional has to be tested
    // before use.
    EXPECT_FALSE(CalendarTime::FromTime(1e300).has_value());
}

TEST_F(CalendarTest, LocalTimeFollowsTheZone)
{
    // From here to the end of the body Berlin replaces the fixture's UTC; midnight there is one
    // hour before midnight UTC in winter and two hours in summer.
    platform::ScopedEnv berlin("TZ", "Europe/Berlin");
    EXPECT_EQ(At(2026, 1, 1).ToTime(), 1767222000);   // 2025-12-31 23:00 UTC
    EXPECT_EQ(At(2026, 7, 1).ToTime(), 1782856800);   // 2026-06-30 22:00 UTC, summer time
}

class TimeStepTest : public CalendarTest {
protected:
    // Runs GetSteps with the zone in force at the moment of the call, so a test has to set TZ
    // first.
    std::vector<TimeInterval> Steps(int unit, int count, double t0, double t1) const
    {
        CStepDefinition d;
        d.unit = unit;
        d.count = count;
        // The list starts with a stale interval, so the tests also prove that GetSteps replaces
        // old contents, even where the result is empty.
        std::vector<TimeInterval> list{{1, 2}};
        d.GetSteps(t0, t1, list);
        return list;
    }
};

TEST_F(TimeStepTest, StepsCountFromTheStart)
{
    // Steps keep the start's 17 minutes and are not aligned to full hours. The last one is cut at
    // 13:00 and lasts 43 minutes.
    const auto hours = Steps(CStepDefinition::kHours, 1, Local(2026, 3, 2, 10, 17), Local(2026, 3, 2, 13));
    const std::vector<TimeInterval> expected{{Local(2026, 3, 2, 10, 17), Local(2026, 3, 2, 11, 17)},
                                             {Local(2026, 3, 2, 11, 17), Local(2026, 3, 2, 12, 17)},
                                             {Local(2026, 3, 2, 12, 17), Local(2026, 3, 2, 13)}};
    EXPECT_EQ(hours, expected);

    const double t0 = Local(2026, 3, 2, 8);
    // A range shorter than one step is returned as one interval.
    EXPECT_EQ(Steps(CStepDefinition::kDays, 1, t0, t0 + 5000), (std::vector<TimeInterval>{{t0, t0 + 5000}}));
    // Two weeks are 14 days, so 40 days give cuts at 14 and 28 and a last interval of 12 days.
    const auto weeks = Steps(CStepDefinition::kWeeks, 2, t0, t0 + 40 * 86400);
    ASSERT_EQ(weeks.size(), 3u);
    EXPECT_EQ(weeks[1].first, t0 + 14 * 86400);
    EXPECT_EQ(weeks[2], (TimeInterval{t0 + 28 * 86400, t0 + 40 * 86400}));
    const auto minutes = Steps(CStepDefinition::kMinutes, 15, t0, t0 + 3600);
    // One hour is exactly four quarters of an hour; a fifth, empty interval at the end would be
    // wrong.
    EXPECT_EQ(minutes.size(), 4u);
    // 25 seconds split into 10, 10 and 5.
    EXPECT_EQ(Steps(CStepDefinition::kSeconds, 10, t0, t0 + 25).size(), 3u);
    EXPECT_EQ(Steps(CStepDefinition::kYears, 1, t0, Local(2029, 1, 1)).size(), 3u);
}

TEST_F(TimeStepTest, MonthsFromTheThirtyFirst)
{
    // The running date keeps its day 31. January plus one month is 31 February, which converts to
    // 3 March; the next month is then 31 March and not 3 April. The step after that would end on 1
    // May and is cut at 15 April.
    const auto months = Steps(CStepDefinition::kMonths, 1, Local(2026, 1, 31), Local(2026, 4, 15));
    const std::vector<TimeInterval> expected{{Local(2026, 1, 31), Local(2026, 3, 3)},
                                             {Local(2026, 3, 3), Local(2026, 3, 31)},
                                             {Local(2026, 3, 31), Local(2026, 4, 15)}};
    EXPECT_EQ(months, expected);
}

TEST_F(TimeStepTest, Quarters)
{
    // Quarters, unlike the other units, are cut at calendar boundaries: the first step runs from
    // 15 February only to 1 April.
    const auto q = Steps(CStepDefinition::kQuarters, 1, Local(2026, 2, 15), Local(2026, 8, 20));
    const std::vector<TimeInterval> expected{{Local(2026, 2, 15), Local(2026, 4, 1)},
                                             {Local(2026, 4, 1), Local(2026, 7, 1)},
                                             {Local(2026, 7, 1), Local(2026, 8, 20)}};
    EXPECT_EQ(q, expected);
    // The range ends before 1 April, so no boundary falls inside it and it stays whole.
    EXPECT_EQ(Steps(CStepDefinition::kQuarters, 1, Local(2026, 2, 15), Local(2026, 3, 31)),
              (std::vector<TimeInterval>{{Local(2026, 2, 15), Local(2026, 3, 31)}}));
    // The one cut is 1 January 2027, so the quarter has to carry into the next year.
    EXPECT_EQ(Steps(CStepDefinition::kQuarters, 1, Local(2026, 11, 15), Local(2027, 2, 1)).size(), 2u);
}

TEST_F(TimeStepTest, EdgeRanges)
{
    const double t = Local(2026, 3, 2, 8);
    // A range without length still gives one interval, so a caller finds an entry to work with.
    EXPECT_EQ(Steps(CStepDefinition::kHours, 1, t, t), (std::vector<TimeInterval>{{t, t}}));
    // A negative time or one beyond the calendar gives no intervals at all, at either end of the
    // range where tested as negative.
    EXPECT_TRUE(Steps(CStepDefinition::kHours, 1, -1, t).empty());
    EXPECT_TRUE(Steps(CStepDefinition::kHours, 1, t, -5).empty());
    EXPECT_TRUE(Steps(CStepDefinition::kHours, 1, t, 1e300).empty());
    // An unknown unit does not fail; the whole range comes back as one step.
    for (const int unit : {0, 9, -3}) EXPECT_EQ(Steps(unit, 1, t, t + 1e6), (std::vector<TimeInterval>{{t, t + 1e6}}));
}

TEST_F(TimeStepTest, CountsBelowOneStepByOneUnit)
{
    const double t = Local(2026, 3, 2, 8);
    // A count of 0 or -4 acts as 1. Without that the calendar would not advance and the loop could
    // not reach the end.
    for (const int count : {0, -4}) EXPECT_EQ(Steps(CStepDefinition::kHours, count, t, t + 3 * 3600).size(), 3u);
}

TEST_F(TimeStepTest, IntervalsAreCapped)
{
    const double t = Local(2026, 1, 1);
    // A year holds 31536000 seconds, far more steps than the list may take.
    const auto list = Steps(CStepDefinition::kSeconds, 1, t, t + 365 * 86400.0);
    ASSERT_EQ(list.size(), static_cast<std::size_t>(CStepDefinition::kMaxIntervals));
    // The last interval is stretched to the end of the range, so the cap loses resolution but no
    // time.
    EXPECT_EQ(list.back().second, t + 365 * 86400.0);
}

TEST_F(TimeStepTest, ClockChangeStepsAreNeverEmpty)
{
    platform::ScopedEnv berlin("TZ", "Europe/Berlin");
    // 29 March 2026: 02:00 local does not exist.
    const auto list = Steps(CStepDefinition::kHours, 1, Local(2026, 3, 29, 0), Local(2026, 3, 29, 6));
    ASSERT_FALSE(list.empty());
    for (std::size_t i = 0; i < list.size(); ++i) {
        // The calendar hours 02:00 and 03:00 convert to the same instant on this night, which
        // would leave an empty step between them.
        EXPECT_GT(list[i].second, list[i].first) << i;
        if (i > 0) {
            EXPECT_EQ(list[i].first, list[i - 1].second);
        }
    }
    // Six hours on the clock are five real ones, because one is skipped.
    EXPECT_EQ(list.back().second - list.front().first, 5 * 3600);
}

TEST_F(TimeStepTest, StepsNeverPassTheEnd)
{
    // Local times inside the skipped hour convert one hour later, and 31 February converts to
    // March: past an end that the calendar comparison still sees ahead.
    struct Case {
        const char* zone;
        int unit, count;
        double t0, t1;
        std::size_t intervals;
    };
    // Ends are epoch seconds, so they mean the same in each zone. In the first case 01:45 plus 30
    // minutes is 02:15, which converts to 03:15 summer time, past the end at 03:10; the step has
    // to stop at the end.
    const Case cases[] = {
        {"Europe/Berlin", CStepDefinition::kMinutes, 30, 1774745100 /* 29 Mar 2026 01:45 CET */,
         1774746600 /* 03:10 CEST */, 1},
        {"America/New_York", CStepDefinition::kMinutes, 15, 1772952300 /* 8 Mar 2026 01:45 EST */,
         1772953200 /* 03:00 EDT */, 1},
        // 01:59:20, 01:59:40, then 02:00:00 is 03:00:00 CEST: six steps of 20 real seconds.
        {"Europe/Berlin", CStepDefinition::kSeconds, 20, 1774745940 /* 01:59:00 CET */,
         1774746060 /* 03:01:00 CEST */, 6},
        {"Europe/Berlin", CStepDefinition::kMinutes, 20, 1774744800 /* 01:40 CET */,
         1774749000 /* 03:50 CEST */, 4},
        {"UTC", CStepDefinition::kMonths, 1, 1769817600 /* 31 Jan 2026 */, 1772409600 /* 2 Mar 2026 */, 1},
    };
    for (const Case& c : cases) {
        // Set inside the loop, so each case steps in its own zone.
        platform::ScopedEnv zone("TZ", c.zone);
        const auto list = Steps(c.unit, c.count, c.t0, c.t1);
        ASSERT_FALSE(list.empty());
        EXPECT_EQ(list.size(), c.intervals) << c.zone << " unit " << c.unit;
        EXPECT_EQ(list.front().first, c.t0) << c.zone;
        EXPECT_EQ(list.back().second, c.t1) << c.zone;
        for (std::size_t i = 0; i < list.size(); ++i) {
            EXPECT_LT(list[i].first, list[i].second) << c.zone << " interval " << i;
            if (i > 0) {
                EXPECT_EQ(list[i].first, list[i - 1].second) << c.zone << " interval " << i;
            }
        }
    }
}

TEST_F(TimeStepTest, FallBackGivesOneLongerStep)
{
    platform::ScopedEnv berlin("TZ", "Europe/Berlin");
    // 25 October 2026: 02:00 to 03:00 local happens twice.
    const double t0 = 1792882800;  // 01:00 CEST
    const auto list = Steps(CStepDefinition::kHours, 1, t0, t0 + 4 * 3600);
    // After 02:00 summer time the next calendar hour is 03:00 winter time, two real hours later,
    // so the middle step covers both passes.
    const std::vector<TimeInterval> expected{{t0, t0 + 3600}, {t0 + 3600, t0 + 3 * 3600}, {t0 + 3 * 3600, t0 + 4 * 3600}};
    EXPECT_EQ(list, expected);
}

// With the recording's clock the steps are those a PC kept by that clock cuts, whatever the PC's
// own zone: over the nights the clocks change, by hours, half hours and days, and over months.
TEST_F(TimeStepTest, TheRecordingsClockStepsAsAPcInItsZone)
{
    constexpr double kSpring = GeneratorTest::kSpring2026;
    constexpr double kAutumn = GeneratorTest::kAutumn2026;
    const platform::RecordingClock berlin = GeneratorTest::Berlin2026();
    const platform::RecordingClock plusOne = GeneratorTest::PlusOne();
    // Each row pairs a clock with the zone name that describes it and a different zone for the PC.
    // Etc/GMT-1 means one hour ahead of UTC, as these names carry the reverse sign, and it has no
    // summer time.
    const struct {
        const platform::RecordingClock* clock;
        const char* recording;
        const char* pc;
    } clocks[] = {{&berlin, "Europe/Berlin", "UTC"}, {&berlin, "Europe/Berlin", "America/New_York"},
                  {&plusOne, "Etc/GMT-1", "Europe/Berlin"}};
    const struct {
        int unit;
        int count;
        double from, to;
    } ranges[] = {
        {CStepDefinition::kHours, 1, kSpring - 3 * 3600, kSpring + 3 * 3600},
        {CStepDefinition::kHours, 1, kAutumn - 3 * 3600, kAutumn + 3 * 3600},
        {CStepDefinition::kMinutes, 30, kAutumn - 2 * 3600 + 600, kAutumn + 2 * 3600},
        {CStepDefinition::kMinutes, 20, kAutumn + 1800, kAutumn + 3 * 3600},  // from the repeated hour's second pass
        {CStepDefinition::kDays, 1, kSpring - 3 * 86400 + 1234, kSpring + 3 * 86400},
        {CStepDefinition::kMonths, 1, kSpring - 80 * 86400, kAutumn + 60 * 86400},
    };
    for (const auto& c : clocks) {
        for (const auto& r : ranges) {
            SCOPED_TRACE(std::string(c.recording) + " on " + c.pc + ", unit " + std::to_string(r.unit) + " from " +
                         std::to_string(r.from));
            std::vector<TimeInterval> expected;
            {
                // The reference run passes no clock and takes its calendar from TZ. The inner
                // block ends its setting before the PC's zone is set.
                platform::ScopedEnv zone("TZ", c.recording);
                expected = Steps(r.unit, r.count, r.from, r.to);
            }
            platform::ScopedEnv zone("TZ", c.pc);
            CStepDefinition d;
            d.unit = r.unit;
            d.count = r.count;
            std::vector<TimeInterval> list;
            // Here TZ holds a zone that would cut elsewhere, so equal lists show that the clock
            // passed in decides.
            d.GetSteps(r.from, r.to, list, c.clock);
            EXPECT_EQ(list, expected);
        }
    }
    // From the first pass of the repeated hour the steps start where the range does and go on
    // through it to the first time after it (the PC's own calendar starts them an hour late).
    platform::ScopedEnv zone("TZ", "UTC");
    CStepDefinition d;
    d.unit = CStepDefinition::kMinutes;
    d.count = 20;
    std::vector<TimeInterval> list;
    d.GetSteps(kAutumn - 1800, kAutumn + 7200, list, &berlin);
    const auto minutes = [&](double m) { return kAutumn + m * 60; };
    // kAutumn is the moment of the change. Ten minutes before it is 02:50 in the first pass; 20
    // minutes on is 03:10, which comes only 70 minutes after the change, so that step lasts 80
    // real minutes.
    const std::vector<TimeInterval> expected{{minutes(-30), minutes(-10)}, {minutes(-10), minutes(70)},
                                             {minutes(70), minutes(90)},   {minutes(90), minutes(110)},
                                             {minutes(110), minutes(120)}};
    EXPECT_EQ(list, expected);
}

}  // namespace
