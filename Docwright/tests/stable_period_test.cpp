// Crossing times, stable periods by criteria, leave times and the automatic window search, on
// readings every minute served by the scripted history plug-in.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>

#include <gtest/gtest.h>

#include "Docwright/SurveyTime.h"
#include "platform/scoped_env.h"
#include "survey_fixture.h"
#include "tolerance.h"

namespace {

using docwright_test::At;
using VeskReportDef = ReportTessel::VeskReportDef;

// Readings every minute from 10:00 to 11:59: `before` until the minute `enter`, then `after`.
std::vector<double> Step(int enter, double before, double after)
{
    std::vector<double> values(120, after);
    for (int i = 0; i < enter; ++i) values[static_cast<std::size_t>(i)] = before;
    return values;
}

// Setpoint 0 at 100 with tolerance -5 .. +5 and monitoring band 50 .. 150; three survey
// thermocouples reach the monitoring band at 10:02, 10:05, 10:07 and the tolerance band at
// 10:10, 10:12, 10:15.
class CrossingTest : public docwright_test::SurveyTest {
protected:
    void Record()
    {
        const int monitoring[] = {2, 5, 7};
        const int tolerance[] = {10, 12, 15};
        for (int i = 0; i < 3; ++i) {
            tags.push_back(AddTc(i));
            std::vector<double> values = Step(tolerance[i], 60.0, 100.0);
            for (int m = 0; m < monitoring[i]; ++m) values[static_cast<std::size_t>(m)] = 20.0;
            Series(tags.back(), At(10, 0), 60, values);
        }
    }

    std::vector<std::string> tags;
};

TEST_F(CrossingTest, FirstCrossingIsTheEarliestAndToleranceEntryTheLatest)
{
    Record();
    AddSetpoint(0, 100.0, -5.0, 5.0, 1);
    ASSERT_EQ(Prepare(), Docwright::CALC_OK);
    const Docwright::SetpointResult* result = context.FindSetpointResult(0);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->PeriodInfo.FirstCrossTag, tags[0]);
    EXPECT_EQ(result->PeriodInfo.FirstCrossTime, docwright_test::Ms(At(10, 2)));

    std::string tag;
    std::int64_t time = 0;
    const std::int64_t from = docwright_test::Ms(At(10, 2));
    ASSERT_EQ(context.GetCrossTime(&tag, &time, from, context.ReportEndMs(), tags, 95.0, 105.0, 0, false), Docwright::CALC_OK);
    EXPECT_EQ(tag, tags[2]);
    EXPECT_EQ(time, docwright_test::Ms(At(10, 15)));
    ASSERT_EQ(context.GetCrossTime(&tag, &time, from, context.ReportEndMs(), tags, 95.0, 105.0, 0, true), Docwright::CALC_OK);
    EXPECT_EQ(time, docwright_test::Ms(At(10, 10)));
    // A reading exactly on a limit is inside: 60 lies on the lower limit of 60 .. 140.
    ASSERT_EQ(context.GetCrossTime(&tag, &time, from, context.ReportEndMs(), tags, 60.0, 140.0, 0, false), Docwright::CALC_OK);
    EXPECT_EQ(time, docwright_test::Ms(At(10, 7)));
    EXPECT_EQ(context.GetCrossTime(&tag, &time, from, context.ReportEndMs(), {}, 60.0, 140.0, 0, false), Docwright::CALC_BAD_ARGUMENT);
}

TEST_F(CrossingTest, DelayedStartBeginsAfterTheToleranceEntryForWholeMinutes)
{
    Record();
    def.StablePeriod = 30.7;  // whole minutes only
    SYSTEMTIME delay{};
    delay.wMinute = 10;
    AddSetpoint(0, 100.0, -5.0, 5.0, 1, delay);
    ASSERT_EQ(Prepare(), Docwright::CALC_OK);
    const Docwright::SetpointResult* result = context.FindSetpointResult(0);
    EXPECT_EQ(result->StableStart, docwright_test::Ms(At(10, 25)));
    EXPECT_EQ(result->StableEnd, docwright_test::Ms(At(10, 55)));
    // Extremes over the stable period: everything reads 100 there, the first tag gives both.
    EXPECT_EQ(result->Extremes[0].Tag, tags[0]);
    EXPECT_CLOSE(result->Extremes[0].MinValue, 100.0);
    EXPECT_EQ(result->Extremes[0].MinTime, docwright_test::Ms(At(10, 25)));
    EXPECT_EQ(result->Extremes[0].MaxValue, 0.0);
    EXPECT_CLOSE(result->Extremes[1].MaxDeviation, 0.0);
    EXPECT_EQ(result->Extremes[1].MinTime, 0);
}

TEST_F(CrossingTest, StablePeriodCountsElapsedMinutesAcrossTheSpringChange)
{
    const platform::ScopedEnv zone("TZ", "Europe/Berlin");
    const SYSTEMTIME night{2024, 3, 0, 31, 1, 0, 0, 0};  // clocks go from 02:00 to 03:00
    SYSTEMTIME afterChange = night;
    afterChange.wHour = 3;
    def.ReportStart = night;
    def.ReportEnd = SYSTEMTIME{2024, 3, 0, 31, 5, 0, 0, 0};
    def.StablePeriod = 30.0;
    const std::string tag = AddTc(0);
    std::vector<double> before(60, 100.0);
    for (int i = 0; i < 50; ++i) before[static_cast<std::size_t>(i)] = 60.0;
    before[0] = 20.0;                                                // the approach, off the band
    Series(tag, night, 60, before);                                  // 01:00 .. 01:59, in band from 01:50
    Series(tag, afterChange, 60, std::vector<double>(60, 100.0));  // 03:00 .. 03:59
    AddSetpoint(0, 100.0, -5.0, 5.0, 1);
    ASSERT_EQ(Prepare(), Docwright::CALC_OK);
    const Docwright::SetpointResult* result = context.FindSetpointResult(0);
    EXPECT_EQ(docwright_test::Fields(result->StableStart).wHour, 1);
    EXPECT_EQ(docwright_test::Fields(result->StableStart).wMinute, 50);
    EXPECT_EQ(docwright_test::Fields(result->StableEnd).wHour, 3);  // 30 elapsed minutes later, in summer time
    EXPECT_EQ(docwright_test::Fields(result->StableEnd).wMinute, 20);
}

TEST_F(CrossingTest, FixedStartMayEndExactlyAtTheReportEnd)
{
    Record();
    struct Case {
        SYSTEMTIME start;
        int code;
    } const cases[] = {{At(11, 50, 0), Docwright::CALC_OK}, {At(11, 50, 1), Docwright::CALC_BAD_ARGUMENT}};
    for (const Case& c : cases) {
        SCOPED_TRACE(docwright_test::Text(c.start));
        def.SetpointList.clear();
        def.StabilityStartDefList.clear();
        AddSetpoint(0, 100.0, -5.0, 5.0, 0, c.start);
        context.SetErrorText("");
        EXPECT_EQ(Prepare(), c.code);
        if (c.code == Docwright::CALC_OK) {
            EXPECT_EQ(context.FindSetpointResult(0)->StableStart, docwright_test::Ms(c.start));
            EXPECT_EQ(context.FindSetpointResult(0)->StableEnd, docwright_test::Ms(At(12, 0)));
        } else {
            EXPECT_EQ(context.ErrorText(), "Insufficient data");
            // The failure names the setpoint, so the program can say what to change.
            EXPECT_EQ(context.Failure().What, Docwright::CalcFailure::STABLE_AFTER_END);
            EXPECT_EQ(context.Failure().Setpoint, 0);
        }
    }
}

TEST_F(CrossingTest, FixedStartStillNeedsEveryThermocoupleToCross)
{
    Record();
    const std::string cold = AddTc(3);
    Series(cold, At(10, 0), 60, std::vector<double>(120, 20.0));
    AddSetpoint(0, 100.0, -5.0, 5.0, 0, At(10, 30));
    EXPECT_EQ(Prepare(), Docwright::CALC_FAILED);
    EXPECT_EQ(context.ErrorText(), "Cannot get cross time for tag " + cold);
    // The thermocouple, the setpoint and the band it never entered (the monitoring band first).
    const Docwright::CalcFailure failure = context.Failure();
    EXPECT_EQ(failure.What, Docwright::CalcFailure::NO_CROSSING);
    EXPECT_EQ(failure.Tag, cold);
    EXPECT_EQ(failure.Setpoint, 0);
    EXPECT_DOUBLE_EQ(failure.Low, 100.0 - def.MonitoringThreshold);
    EXPECT_DOUBLE_EQ(failure.High, 100.0 + def.MonitoringThreshold);
    EXPECT_TRUE(failure.Monitoring);
    // A later text that says nothing more leaves no stale failure behind.
    context.SetErrorText("something else");
    EXPECT_EQ(context.Failure().What, Docwright::CalcFailure::NONE);
}

TEST_F(CrossingTest, SetpointRulesThatEndTheComputation)
{
    Record();
    struct Case {
        const char* what;
        int criteria;
        bool secondStart;
        bool duplicate;
        int code;
    } const cases[] = {
        {"unknown criteria", 7, false, false, Docwright::CALC_FAILED},
        {"no stability start for the setpoint", 1, true, false, Docwright::CALC_FAILED},
        {"duplicate setpoint number", 1, false, true, Docwright::CALC_FAILED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        def.SetpointList.clear();
        def.StabilityStartDefList.clear();
        AddSetpoint(0, 100.0, -5.0, 5.0, c.criteria);
        if (c.secondStart) def.StabilityStartDefList.front().SpNumber = 5;
        if (c.duplicate) AddSetpoint(0, 100.0, -5.0, 5.0, 1);
        EXPECT_EQ(Prepare(), c.code);
    }
    // Only control thermocouples: no survey tag to measure.
    for (VeskReportDef::Thermocouple& tc : def.TcList) tc.Type = VeskReportDef::Thermocouple::TYPE_CONTROL;
    def.SetpointList.clear();
    def.StabilityStartDefList.clear();
    AddSetpoint(0, 100.0, -5.0, 5.0, 1);
    EXPECT_EQ(Prepare(), Docwright::CALC_FAILED);
}

TEST_F(CrossingTest, ATagReadFirstForAControlThermocoupleCountsAsControl)
{
    Record();
    // A control thermocouple on T2's channel, listed before the survey entries: T2 is pre-read
    // for it and so counts as control, uncorrected and left out of the crossing times.
    VeskReportDef::Thermocouple control = def.TcList[1];
    control.Type = VeskReportDef::Thermocouple::TYPE_CONTROL;
    control.SequenceNumber = 9;
    def.TcList.insert(def.TcList.begin(), control);
    def.UseTcCorrection = 1;
    def.TcCorrectionList.push_back({0, 1, 50.0});
    AddSetpoint(0, 100.0, -5.0, 5.0, 1);
    ASSERT_EQ(Prepare(), Docwright::CALC_OK);
    EXPECT_TRUE(context.IsControlTc(tags[1]));
    EXPECT_EQ(context.GetCorrection(tags[1], 0), 0.0);
    std::string tag;
    std::int64_t time = 0;
    const std::int64_t from = docwright_test::Ms(At(10, 0));
    ASSERT_EQ(context.GetCrossTime(&tag, &time, from, context.ReportEndMs(), tags, 95.0, 105.0, 0, true), Docwright::CALC_OK);
    EXPECT_EQ(time, docwright_test::Ms(At(10, 10)));
    ASSERT_EQ(context.GetCrossTime(&tag, &time, from, context.ReportEndMs(), tags, 95.0, 105.0, 0, false), Docwright::CALC_OK);
    EXPECT_EQ(tag, tags[2]);
    EXPECT_EQ(time, docwright_test::Ms(At(10, 15)));
}

TEST_F(CrossingTest, NoReadingsInTheStablePeriodIsMissingData)
{
    const std::string tag = AddTc(0);
    std::vector<double> values = Step(10, 60.0, 100.0);
    values.resize(20);  // readings end at 10:19
    Series(tag, At(10, 0), 60, values);
    AddSetpoint(0, 100.0, -5.0, 5.0, 0, At(10, 30));
    EXPECT_EQ(Prepare(), Docwright::CALC_NO_DATA);
    EXPECT_EQ(context.ErrorText().rfind("No data values were found for tag \"Oven:Zone A.T1\" on the time interval from ", 0),
              0u);
}

TEST_F(CrossingTest, ARepeatedSetpointIsMeasuredFromWhereThePreviousLeftTheBand)
{
    // In band 10:10 .. 10:39, out 10:40 .. 10:59, back in band from 11:00. The leave time 10:40
    // plus 1 ms is the limit. Out at 200 the furnace is beyond the monitoring threshold (50) and
    // comes within it again at 11:00; out at 120 it stays within it, and the first crossing moves
    // 1 ms past the limit.
    const struct {
        double out;
        SYSTEMTIME crossing;
    } cases[] = {{200.0, At(11, 0)}, {120.0, At(10, 40, 0, 2)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out);
        def.TcList.clear();
        def.SetpointList.clear();
        def.StabilityStartDefList.clear();
        script_.clear();
        const std::string tag = AddTc(0);
        std::vector<double> values = Step(10, 60.0, 100.0);
        for (int i = 40; i < 60; ++i) values[static_cast<std::size_t>(i)] = c.out;
        Series(tag, At(10, 0), 60, values);
        AddSetpoint(0, 100.0, -5.0, 5.0, 1);
        AddSetpoint(1, 100.0, -5.0, 5.0, 1);
        ASSERT_EQ(Prepare(), Docwright::CALC_OK);

        const Docwright::SetpointResult* first = context.FindSetpointResult(0);
        EXPECT_EQ(first->StableStart, docwright_test::Ms(At(10, 10)));
        EXPECT_EQ(first->StableEnd, docwright_test::Ms(At(10, 20)));
        const Docwright::SetpointResult* second = context.FindSetpointResult(1);
        EXPECT_EQ(second->PeriodInfo.FirstCrossTime, docwright_test::Ms(c.crossing));
        EXPECT_EQ(second->StableStart, docwright_test::Ms(At(11, 0)));
        EXPECT_EQ(second->StableEnd, docwright_test::Ms(At(11, 10)));

        std::int64_t limit = first->StableEnd;
        EXPECT_EQ(context.FindLeaveTime(0, context.ReportEndMs(), &limit), Docwright::CALC_OK);
        EXPECT_EQ(limit, docwright_test::Ms(At(10, 40, 0, 1)));
    }
}

TEST_F(CrossingTest, NoLeaveTimeKeepsTheLimit)
{
    const std::string tag = AddTc(0);
    Series(tag, At(10, 0), 60, Step(10, 60.0, 100.0));
    AddSetpoint(0, 100.0, -5.0, 5.0, 1);
    ASSERT_EQ(Prepare(), Docwright::CALC_OK);
    std::int64_t limit = docwright_test::Ms(At(10, 20));
    EXPECT_EQ(context.FindLeaveTime(0, context.ReportEndMs(), &limit), Docwright::CALC_FAILED);
    EXPECT_EQ(limit, docwright_test::Ms(At(10, 20)));
}

// Five hours of readings a second apart wandering in and out of 95 .. 105: band searches over
// them read in growing pieces (one hour, two, four), whose edges hand back readings twice.
class LongScanTest : public docwright_test::SurveyTest {
protected:
    void Record()
    {
        def.ReportEnd = At(15, 0);
        tag = AddTc(0);
        std::uint32_t state = 62;
        double x = 100.0;
        values.resize(5 * 3600);
        for (double& value : values) {
            state = state * 1664525u + 1013904223u;
            x += static_cast<double>(static_cast<int>(state >> 28) - 8) / 10.0;
            x = std::clamp(x, 85.0, 115.0);
            value = std::round(x * 10.0) / 10.0;
        }
        Series(tag, At(10, 0), 1, values);
    }

    // The first second from `from` to `to` whose reading meets the band rule, straight from the
    // readings; -1 when none does.
    int Expected(int from, int to, bool enter, double low, double high) const
    {
        for (int i = from; i <= to; ++i) {
            const double x = values[static_cast<std::size_t>(i)];
            if (enter ? (low <= x && x <= high) : (x < low || x > high)) return i;
        }
        return -1;
    }

    std::string tag;
    std::vector<double> values;
};

TEST_F(LongScanTest, BandSearchesReadInPiecesFindTheFirstReadingOfTheWholePeriod)
{
    Record();
    ASSERT_EQ(Prepare(), Docwright::CALC_OK);
    std::mt19937 random(5);
    const auto second = [](int i) { return At(10 + i / 3600, i / 60 % 60, i % 60); };
    int found = 0;
    int late = 0;
    for (int round = 0; round < 200; ++round) {
        const int from = static_cast<int>(random() % (5 * 3600));
        const int to = from + static_cast<int>(random() % static_cast<unsigned>(5 * 3600 - from));
        const bool enter = round % 2 == 0;
        // Narrow bands put the first match hours away, past several piece edges.
        const double half = enter ? 0.5 + static_cast<double>(random() % 40) / 10.0 : 8.0 + static_cast<double>(random() % 70) / 10.0;
        const double low = 100.0 - half;
        const double high = 100.0 + half;
        SCOPED_TRACE(::testing::Message() << "round " << round << ": " << from << " .. " << to << ", band " << low
                                          << " .. " << high << (enter ? ", entry" : ", leave"));
        const std::int64_t start = docwright_test::Ms(second(from));
        const std::int64_t end = docwright_test::Ms(second(to));
        std::int64_t time = docwright_test::Ms(At(9, 0));
        const int rc = context.FindBandEntry(&time, tag, 0, enter, start, end, low, high);
        const int expected = Expected(from, to, enter, low, high);
        if (expected < 0) {
            EXPECT_EQ(rc, Docwright::CALC_NO_DATA);
            continue;
        }
        ASSERT_EQ(rc, Docwright::CALC_OK);
        EXPECT_EQ(docwright_test::Text(time), docwright_test::Text(second(expected)));
        ++found;
        late += expected - from > 3600 ? 1 : 0;
    }
    EXPECT_GT(found, 100);
    EXPECT_GT(late, 10);  // beyond the first piece
}

// Automatic criteria: each thermocouple touches the tolerance band at 10:10, then lies inside
// it for exactly one 10-minute window, starting at its own time.
class AutomaticTest : public docwright_test::SurveyTest {
protected:
    std::string AddWindowTc(int number, int windowStart, double windowValue = 100.0)
    {
        const std::string tag = AddTc(number);
        std::vector<double> values = Step(10, 60.0, 120.0);
        values[10] = 100.0;
        for (int i = windowStart; i < windowStart + 10; ++i) values[static_cast<std::size_t>(i)] = windowValue;
        Series(tag, At(10, 0), 60, values);
        return tag;
    }
};

TEST_F(AutomaticTest, LatestWindowStartIsTheStableStart)
{
    const std::string t1 = AddWindowTc(0, 20);
    AddWindowTc(1, 25);
    const std::string t3 = AddWindowTc(2, 40);
    AddSetpoint(0, 100.0, -5.0, 5.0, 2);
    ASSERT_EQ(Prepare(), Docwright::CALC_OK);
    const Docwright::SetpointResult* result = context.FindSetpointResult(0);
    EXPECT_EQ(result->PeriodInfo.FirstStableTag, t1);
    EXPECT_EQ(result->PeriodInfo.FirstStableTime, docwright_test::Ms(At(10, 20)));
    EXPECT_EQ(result->PeriodInfo.LastStableTag, t3);
    EXPECT_EQ(result->PeriodInfo.LastStableTime, docwright_test::Ms(At(10, 40)));
    EXPECT_EQ(result->StableStart, docwright_test::Ms(At(10, 40)));
    EXPECT_EQ(result->StableEnd, docwright_test::Ms(At(10, 50)));
    EXPECT_TRUE(result->PeriodInfo.Tag3.empty());
    EXPECT_EQ(result->PeriodInfo.Time3, 0);
}

TEST_F(AutomaticTest, FailedSearchStartsAtTheToleranceEntry)
{
    AddWindowTc(0, 20);
    // Its in-band stretch is one reading short of a window.
    const std::string shortTag = AddTc(1);
    std::vector<double> values = Step(10, 60.0, 120.0);
    for (int i = 10; i < 19; ++i) values[static_cast<std::size_t>(i)] = 100.0;
    Series(shortTag, At(10, 0), 60, values);
    AddSetpoint(0, 100.0, -5.0, 5.0, 2);
    ASSERT_EQ(Prepare(), Docwright::CALC_OK);
    const Docwright::SetpointResult* result = context.FindSetpointResult(0);
    EXPECT_EQ(result->StableStart, docwright_test::Ms(At(10, 10)));
    EXPECT_EQ(result->StableEnd, docwright_test::Ms(At(10, 20)));
    EXPECT_TRUE(result->PeriodInfo.LastStableTag.empty());
}

TEST_F(AutomaticTest, StablePeriodOfOneSampleFindsNoWindow)
{
    AddWindowTc(0, 20);
    def.StablePeriod = 1.0;  // one reading a minute: a window of one sample
    AddSetpoint(0, 100.0, -5.0, 5.0, 2);
    ASSERT_EQ(Prepare(), Docwright::CALC_OK);
    EXPECT_EQ(context.FindSetpointResult(0)->StableStart, docwright_test::Ms(At(10, 10)));
    EXPECT_EQ(context.FindSetpointResult(0)->StableEnd, docwright_test::Ms(At(10, 11)));
}

TEST_F(AutomaticTest, SearchEndsWhereTheNextSetpointsRiseBegins)
{
    // 100 held on a curve 10:10 .. 10:39, 200 from 10:40, and 100 again from 11:00, dead flat:
    // the flattest windows of the whole report lie in the second hold at 100, which is the third
    // setpoint's, not the first's.
    const std::string tag = AddTc(0);
    std::vector<double> values = Step(10, 60.0, 100.0);
    for (int i = 10; i < 40; ++i) values[static_cast<std::size_t>(i)] = 97.0 + 0.005 * (i - 10) * (i - 10);
    for (int i = 40; i < 60; ++i) values[static_cast<std::size_t>(i)] = 200.0;
    Series(tag, At(10, 0), 60, values);
    AddSetpoint(0, 100.0, -5.0, 5.0, 2);
    AddSetpoint(1, 200.0, -5.0, 5.0, 1);
    AddSetpoint(2, 100.0, -5.0, 5.0, 1);
    ASSERT_EQ(Prepare(), Docwright::CALC_OK);
    const Docwright::SetpointResult* first = context.FindSetpointResult(0);
    EXPECT_FALSE(first->PeriodInfo.LastStableTag.empty());  // a window was found, before 10:40
    EXPECT_GE(first->StableStart, docwright_test::Ms(At(10, 10)));
    EXPECT_LE(first->StableEnd, docwright_test::Ms(At(10, 40)));
    std::int64_t riseStart = 0;
    EXPECT_EQ(context.FindRiseStart(0, {tag}, first->PeriodInfo.FirstCrossTime, &riseStart), Docwright::CALC_OK);
    EXPECT_EQ(riseStart, docwright_test::Ms(At(10, 40)));
    // The last setpoint's search runs to the report end.
    EXPECT_EQ(context.FindRiseStart(2, {tag}, first->PeriodInfo.FirstCrossTime, &riseStart), Docwright::CALC_OK);
    EXPECT_EQ(riseStart, docwright_test::Ms(At(12, 0)));
}

class SearchEndTest : public AutomaticTest {
protected:
    void Restart()
    {
        def.TcList.clear();
        def.SetpointList.clear();
        def.StabilityStartDefList.clear();
        script_.clear();
    }

    // The stable start the search over the whole report gives for setpoint 0 (band low .. high):
    // from the tolerance entry Prepare used, to the report end.
    std::string WholeReportStart(const std::vector<std::string>& tags, double low = 95.0, double high = 105.0)
    {
        const Docwright::SetpointResult* result = context.FindSetpointResult(0);
        std::string tag;
        std::int64_t entry = 0;
        EXPECT_EQ(context.GetCrossTime(&tag, &entry, result->PeriodInfo.FirstCrossTime, context.ReportEndMs(), tags,
                                       low, high, 0, false),
                  Docwright::CALC_OK);
        Fetchwell::StablePeriodInfo info;
        const bool found =
            context.FindAutoWindow(&info, entry, context.ReportEndMs(), tags, low, high, 0) == Docwright::CALC_OK;
        return docwright_test::Text(found ? info.LastStableTime : entry);
    }

    // A reading of the hold at 100: noise of +-0.5, or of +-4 one time in four.
    static double HoldAt100(std::mt19937& random)
    {
        const double noise = static_cast<double>(random() % 1000) / 1000.0;
        return 100.0 + (noise - 0.5) * (random() % 4 == 0 ? 8.0 : 1.0);
    }
    // A reading of the next hold, 150 +-1.5.
    static double HoldAt150(std::mt19937& random) { return 150.0 + static_cast<double>(random() % 300) / 100.0 - 1.5; }

    // Ends a random round: setpoint 0 (100, automatic) and 1 (150) prepared, setpoint 0's stable
    // start checked against the whole report's search; gives where that search ended.
    std::int64_t PrepareAndCompare(const std::vector<std::string>& tags)
    {
        AddSetpoint(0, 100.0, -5.0, 5.0, 2);
        AddSetpoint(1, 150.0, -5.0, 5.0, 1);
        std::int64_t riseStart = 0;
        EXPECT_EQ(Prepare(), Docwright::CALC_OK) << context.ErrorText();
        const Docwright::SetpointResult* result = context.FindSetpointResult(0);
        if (result == nullptr) return riseStart;
        EXPECT_EQ(docwright_test::Text(result->StableStart), WholeReportStart(tags));
        EXPECT_EQ(context.FindRiseStart(0, tags, result->PeriodInfo.FirstCrossTime, &riseStart), Docwright::CALC_OK);
        return riseStart;
    }
};

TEST_F(SearchEndTest, AnExcursionInsideTheHoldLeavesTheSearchAsTheWholeReportsOne)
{
    // A hold at 100 from 10:10 with one reading of `excursion` at 10:15 (out of the band, inside
    // the next setpoint's monitoring band of 50), flat 100 after it: the flat window from 10:16
    // is the stable start, as the search over the whole report finds it.
    struct Case {
        const char* what;
        double next;
        double excursion;
    } const cases[] = {{"the setpoint repeated", 100.0, 107.0}, {"the next setpoint higher", 150.0, 106.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        const std::string tag = AddTc(0);
        std::vector<double> values(120, 100.0);
        for (std::size_t i = 0; i < 10; ++i) values[i] = 60.0;
        values[15] = c.excursion;
        for (std::size_t i = 60; i < 120; ++i) values[i] = c.next;
        Series(tag, At(10, 0), 60, values);
        AddSetpoint(0, 100.0, -5.0, 5.0, 2);
        AddSetpoint(1, c.next, -5.0, 5.0, 1);
        ASSERT_EQ(Prepare(), Docwright::CALC_OK) << context.ErrorText();
        const Docwright::SetpointResult* result = context.FindSetpointResult(0);
        EXPECT_EQ(docwright_test::Text(result->StableStart), docwright_test::Text(At(10, 16)));
        EXPECT_EQ(docwright_test::Text(result->StableStart), WholeReportStart({tag}));
    }
}

TEST_F(SearchEndTest, AShortStayInTheNextBandIsPartOfTheHold)
{
    // A hold at 100 reached at 10:15 (95), with `stay` minutes of `excursion` from 10:25 (out of
    // this band, inside the next setpoint's), 100 again until 11:09 and the next level from 11:10.
    // A stay shorter than the stable period is an excursion of this hold, not the next hold:
    // the search must still give the whole report's stable start, the flat 100 after it.
    struct Case {
        const char* what;
        double next;
        double excursion;
        int stay;
        const char* start;
    } const cases[] = {
        {"a next level inside this band, one reading", 103.0, 106.0, 1, "10:26"},
        {"a next level apart, one reading", 108.0, 106.0, 1, "10:26"},
        {"a next level apart, nine readings", 108.0, 106.0, 9, "10:34"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        const std::string tag = AddTc(0);
        std::vector<double> values(120, 100.0);
        for (std::size_t i = 0; i < 16; ++i) values[i] = 20.0 + 5.0 * static_cast<double>(i);
        for (std::size_t i = 25; i < 25 + static_cast<std::size_t>(c.stay); ++i) values[i] = c.excursion;
        for (std::size_t i = 70; i < 120; ++i) values[i] = c.next;
        Series(tag, At(10, 0), 60, values);
        AddSetpoint(0, 100.0, -5.0, 5.0, 2);
        SYSTEMTIME delay{1971, 1, 0, 1, 0, 1, 0, 0};
        AddSetpoint(1, c.next, -5.0, 5.0, 1, delay);
        ASSERT_EQ(Prepare(), Docwright::CALC_OK) << context.ErrorText();
        const Docwright::SetpointResult* result = context.FindSetpointResult(0);
        EXPECT_EQ(docwright_test::Text(result->StableStart).substr(11, 5), c.start);
        EXPECT_EQ(docwright_test::Text(result->StableStart), WholeReportStart({tag}));
        // The stable period holds no reading of the excursion.
        EXPECT_EQ(result->Extremes[0].MinValue, 100.0);
        EXPECT_EQ(result->Extremes[1].MaxValue, 100.0);
    }
}

TEST_F(SearchEndTest, LevelsInEachOthersBandsNeverEndTheSearchEarly)
{
    // Two setpoints at 100, this one's band 101 .. 105 and the next one's 95 .. 103: the furnace
    // holds 100 for both, entering this band at 10:20 for five minutes, reading 100 (the next
    // band only) for fifteen and 102 (both bands) from 10:40 to 10:59. The window lies in the
    // 102 stretch of the same hold, as the whole report's search finds it.
    const std::string tag = AddTc(0);
    std::vector<double> values(120, 100.0);
    for (std::size_t i = 0; i < 20; ++i) values[i] = 60.0 + 2.0 * static_cast<double>(i);
    for (std::size_t i = 20; i < 25; ++i) values[i] = 101.5;
    for (std::size_t i = 40; i < 60; ++i) values[i] = 102.0;
    Series(tag, At(10, 0), 60, values);
    AddSetpoint(0, 100.0, 1.0, 5.0, 2);
    AddSetpoint(1, 100.0, -5.0, 3.0, 2);
    ASSERT_EQ(Prepare(), Docwright::CALC_OK) << context.ErrorText();
    const Docwright::SetpointResult* result = context.FindSetpointResult(0);
    EXPECT_FALSE(result->PeriodInfo.LastStableTag.empty());  // a window was found
    EXPECT_GE(result->StableStart, docwright_test::Ms(At(10, 40)));
    EXPECT_EQ(docwright_test::Text(result->StableStart), WholeReportStart({tag}, 101.0, 105.0));
}

TEST_F(SearchEndTest, WindowsCountToTheReportEndWhenTheFirstStepIsLonger)
{
    // The 10:11 reading is missing, so the search's step (from its first two readings) is two
    // minutes while the hold is read every minute: counted in such steps up to the rise at 10:50
    // the windows would stop near 10:30 and miss the flat stretch 10:30 .. 10:49.
    const std::string tag = AddTc(0);
    std::uint32_t state = 7;
    for (int m = 0; m < 120; ++m) {
        if (m == 11) continue;
        double v = 60.0;
        if (m >= 10 && m < 30) {
            state = state * 1664525u + 1013904223u;
            v = 96.0 + static_cast<double>(state >> 24) / 32.0;  // 96 .. 104
        } else if (m >= 30 && m < 50) {
            v = 100.0;
        } else if (m >= 50) {
            v = 150.0;
        }
        Sample(tag, At(10 + m / 60, m % 60), v);
    }
    AddSetpoint(0, 100.0, -5.0, 5.0, 2);
    AddSetpoint(1, 150.0, -5.0, 5.0, 1);
    ASSERT_EQ(Prepare(), Docwright::CALC_OK) << context.ErrorText();
    std::int64_t riseStart = 0;
    const std::int64_t entry = docwright_test::Ms(At(10, 10));
    ASSERT_EQ(context.FindRiseStart(0, {tag}, entry, &riseStart), Docwright::CALC_OK);
    EXPECT_EQ(riseStart, docwright_test::Ms(At(10, 50)));  // the search does end early here
    EXPECT_EQ(docwright_test::Text(context.FindSetpointResult(0)->StableStart), docwright_test::Text(At(10, 30)));
    EXPECT_EQ(docwright_test::Text(context.FindSetpointResult(0)->StableStart), WholeReportStart({tag}));
}

TEST_F(SearchEndTest, RandomHoldsWithExcursionsGiveTheWholeReportsStart)
{
    // Holds at 100 with noise and excursions out of the band (106 .. 140, all inside the next
    // setpoint's monitoring band), then each thermocouple rises to 150 at a time of its own and
    // stays there: ending the search at the rise must give what the whole report's search gives.
    std::mt19937 random(58);
    int ended = 0;
    constexpr int kRounds = 40;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(::testing::Message() << "round " << round);
        Restart();
        std::vector<std::string> tags;
        const int count = 1 + static_cast<int>(random() % 3);
        for (int t = 0; t < count; ++t) {
            const std::string tag = AddTc(t);
            tags.push_back(tag);
            const int rise = 45 + static_cast<int>(random() % 40);
            std::vector<double> values(120);
            for (int m = 0; m < 120; ++m) {
                double v = 60.0;
                if (m >= 10 && m < rise) {
                    v = HoldAt100(random);
                    if (m > 10 && random() % 12 == 0) v = 106.0 + static_cast<double>(random() % 35);
                } else if (m >= rise) {
                    v = HoldAt150(random);
                }
                values[static_cast<std::size_t>(m)] = v;
            }
            Series(tag, At(10, 0), 60, values);
        }
        ended += PrepareAndCompare(tags) != context.ReportEndMs() ? 1 : 0;
    }
    EXPECT_EQ(ended, kRounds);  // every search did end at the rise
}

TEST_F(SearchEndTest, RandomShortStaysInTheNextBandGiveTheWholeReportsStart)
{
    // Holds at 100 with noise and stays of one to nine minutes (shorter than the stable period)
    // inside the next setpoint's band 145 .. 155, then each thermocouple rises to 150 at a time
    // of its own and stays there: the search ends at that rise and gives the whole report's start.
    std::mt19937 random(59);
    constexpr int kRounds = 30;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(::testing::Message() << "round " << round);
        Restart();
        std::vector<std::string> tags;
        std::vector<int> rises;
        const int count = 1 + static_cast<int>(random() % 3);
        for (int t = 0; t < count; ++t) {
            const std::string tag = AddTc(t);
            tags.push_back(tag);
            const int rise = 60 + static_cast<int>(random() % 30);
            rises.push_back(rise);
            std::vector<double> values(120);
            int stayLeft = 0;
            for (int m = 0; m < 120; ++m) {
                double v = 60.0;
                if (m >= 10 && m < rise) {
                    v = HoldAt100(random);
                    const bool afterHold = values[static_cast<std::size_t>(m - 1)] < 140.0;
                    if (stayLeft == 0 && afterHold && m > 10 && m + 10 < rise && random() % 15 == 0)
                        stayLeft = 1 + static_cast<int>(random() % 9);
                    if (stayLeft > 0) {
                        v = 146.0 + static_cast<double>(random() % 800) / 100.0;
                        --stayLeft;
                    }
                } else if (m >= rise) {
                    v = HoldAt150(random);
                }
                values[static_cast<std::size_t>(m)] = v;
            }
            Series(tag, At(10, 0), 60, values);
        }
        const std::int64_t riseStart = PrepareAndCompare(tags);
        const int last = *std::max_element(rises.begin(), rises.end());
        EXPECT_EQ(riseStart, docwright_test::Ms(At(10 + last / 60, last % 60)));  // the search ends where the last one rose
    }
}

TEST_F(AutomaticTest, AKeptWindowStartAnswersOnlyTheSameSearch)
{
    // Readings wandering inside 95 .. 105 from 10:10 on: each search below picks another window,
    // so a start kept from one search and handed to another would show.
    const std::string tag = AddTc(0);
    std::vector<double> values = Step(10, 60.0, 100.0);
    std::uint32_t state = 58;
    for (std::size_t i = 10; i < values.size(); ++i) {
        state = state * 1664525u + 1013904223u;
        values[i] = 100.0 + static_cast<double>(state >> 24) / 64.0 - 2.0 + 2.5 * std::sin(static_cast<double>(i) / 7.0);
    }
    Series(tag, At(10, 0), 60, values);
    AddSetpoint(0, 100.0, -5.0, 5.0, 2);
    def.UseTcCorrection = 1;
    def.TcCorrectionList.push_back({1, 0, 1.5});  // the same readings, 1.5 higher for setpoint number 1
    const std::int64_t from = docwright_test::Ms(At(10, 10));
    const std::int64_t to = docwright_test::Ms(At(11, 59));
    struct Case {
        const char* what;
        std::int64_t from;
        std::int64_t to;
        double low;
        double high;
        int setpoint;
        double stablePeriod;
    };
    const Case first{"first search", from, to, 95.0, 105.0, 0, 10.0};
    const Case cases[] = {
        {"later start", docwright_test::Ms(At(11, 45)), to, 95.0, 105.0, 0, 10.0},
        {"earlier end", from, docwright_test::Ms(At(10, 50)), 95.0, 105.0, 0, 10.0},
        {"lower band top", from, to, 95.0, 102.0, 0, 10.0},
        {"higher band bottom", from, to, 99.5, 105.0, 0, 10.0},
        {"another correction", from, to, 95.0, 103.0, 1, 10.0},
        {"longer window", from, to, 95.0, 105.0, 0, 25.0},
    };
    const auto search = [&](const Case& c, std::int64_t* start) {
        def.StablePeriod = c.stablePeriod;
        Fetchwell::StablePeriodInfo info;
        const int rc = context.FindAutoWindow(&info, c.from, c.to, {tag}, c.low, c.high, c.setpoint);
        *start = info.LastStableTime;
        return rc;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // After the first search, and in a calculation that never ran it.
        ASSERT_EQ(Prepare(), Docwright::CALC_OK);
        std::int64_t firstStart = 0;
        std::int64_t after = 0;
        ASSERT_EQ(search(first, &firstStart), Docwright::CALC_OK);
        ASSERT_EQ(search(c, &after), Docwright::CALC_OK);
        def.StablePeriod = 10.0;
        ASSERT_EQ(Prepare(), Docwright::CALC_OK);
        std::int64_t alone = 0;
        ASSERT_EQ(search(c, &alone), Docwright::CALC_OK);
        EXPECT_EQ(docwright_test::Text(after), docwright_test::Text(alone));
        EXPECT_NE(docwright_test::Text(alone), docwright_test::Text(firstStart));  // the case tells searches apart
        // Asked again, the same search keeps its answer.
        std::int64_t again = 0;
        ASSERT_EQ(search(c, &again), Docwright::CALC_OK);
        EXPECT_EQ(docwright_test::Text(again), docwright_test::Text(alone));
        def.StablePeriod = 10.0;
    }
}

TEST_F(AutomaticTest, CorrectionMovesTheWindowIntoTheBand)
{
    // Readings of 94 lie outside 95 .. 105 until the +2 correction lifts them to 96.
    AddWindowTc(0, 30, 94.0);
    AddSetpoint(0, 100.0, -5.0, 5.0, 2);
    def.UseTcCorrection = 1;
    def.TcCorrectionList.push_back({0, 0, 2.0});
    ASSERT_EQ(Prepare(), Docwright::CALC_OK);
    EXPECT_EQ(context.FindSetpointResult(0)->StableStart, docwright_test::Ms(At(10, 30)));
}

}  // namespace

namespace {

// A thermocouple that fails stops the walk over the thermocouples at once with its own code;
// one that merely finds no window answers 1 only when every thermocouple was searched.
TEST_F(AutomaticTest, TheFirstFailingThermocoupleDecidesTheCodeBeforeAMissingWindow)
{
    enum Readings { Window, NoWindow, EndsEarly, OneReading };
    struct Case {
        const char* what;
        Readings first;
        Readings second;
        int code;
    } const cases[] = {
        {"no window, then one reading", NoWindow, OneReading, Docwright::CALC_TOO_FEW_SAMPLES},
        {"one reading, then no window", OneReading, NoWindow, Docwright::CALC_TOO_FEW_SAMPLES},
        {"ending early, then one reading", EndsEarly, OneReading, Docwright::CALC_FAILED},
        {"window, then no window", Window, NoWindow, Docwright::CALC_FAILED},
        {"two windows", Window, Window, Docwright::CALC_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        def.TcList.clear();
        def.SetpointList.clear();
        def.StabilityStartDefList.clear();
        script_.clear();
        std::vector<std::string> tags;
        for (Readings r : {c.first, c.second}) {
            tags.push_back(AddTc(static_cast<int>(tags.size())));
            // Every minute from 10:00; a window needs ten minutes in 845 .. 855 by 10:30.
            const std::vector<double> values = r == Window      ? std::vector<double>(31, 850.0)
                                               : r == NoWindow  ? std::vector<double>(31, 900.0)
                                               : r == EndsEarly ? std::vector<double>(6, 850.0)
                                                                : std::vector<double>{850.0};
            Series(tags.back(), At(10, 0), 60, values);
        }
        // A fixed start at the first reading, which every thermocouple above has within the
        // monitoring band: the computation itself succeeds.
        AddSetpoint(0, 900.0, -5.0, 5.0, 0, At(10, 0));
        ASSERT_EQ(Prepare(), Docwright::CALC_OK) << context.ErrorText();
        Fetchwell::StablePeriodInfo info;
        info.FirstStableTag = "untouched";
        const std::int64_t from = docwright_test::Ms(At(10, 0));
        const std::int64_t to = docwright_test::Ms(At(10, 30));
        EXPECT_EQ(context.FindAutoWindow(&info, from, to, tags, 845.0, 855.0, 0), c.code);
        EXPECT_EQ(info.FirstStableTag == "untouched", c.code != Docwright::CALC_OK);
    }
}

}  // namespace
