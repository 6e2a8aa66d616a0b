// The data check and the pass/fail evaluation, and the verdict entry point built on them.
#include <gtest/gtest.h>

#include "Docwright/Docwright.h"
#include "survey_fixture.h"

namespace {

using docwright_test::At;
using VeskReportDef = ReportTessel::VeskReportDef;

// One setpoint at 100 (band 95 .. 105, monitoring 50 .. 150) with a fixed stable period
// 10:30 .. 10:40; readings every minute from 10:00.
class EvaluationTest : public docwright_test::SurveyTest {
protected:
    void SetUp() override
    {
        SurveyTest::SetUp();
        AddSetpoint(0, 100.0, -5.0, 5.0, 0, At(10, 30));
    }

    // Heating: 60 until 10:05, then 100, with `value` written at minute `at`.
    std::vector<double> Heating(int at = -1, double value = 0.0)
    {
        std::vector<double> values(60, 100.0);
        for (int i = 0; i < 5; ++i) values[static_cast<std::size_t>(i)] = 60.0 + i;
        if (at >= 0) values[static_cast<std::size_t>(at)] = value;
        return values;
    }

    int Evaluate()
    {
        if (const int rc = Prepare(); rc != Docwright::CALC_OK) return 100 + rc;
        return context.EvaluateResult();
    }
};

TEST_F(EvaluationTest, BandLimitsAreInside)
{
    struct Case {
        double reading;
        int code;
    } const cases[] = {{95.0, Docwright::CALC_OK},
                       {105.0, Docwright::CALC_OK},
                       {94.99, Docwright::CALC_FAILED},
                       {105.01, Docwright::CALC_FAILED}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reading);
        script_.clear();
        def.TcList.clear();
        Series(AddTc(0), At(10, 0), 60, Heating(35, c.reading));
        EXPECT_EQ(Evaluate(), c.code);
    }
}

TEST_F(EvaluationTest, DirectionDecidesWhichSideOfTheBandFailsBeforeTheStablePeriod)
{
    struct Case {
        const char* what;
        std::vector<double> values;
        int code;
        double approach = 20.0;  // the reading at the report start
    };
    std::vector<double> cooling(60, 100.0);
    for (int i = 0; i < 5; ++i) cooling[static_cast<std::size_t>(i)] = 140.0 - i;
    // No change at all from where the recording begins: the furnace was at the setpoint already,
    // its first reading is the crossing, and a reading out of the band after it fails the survey.
    std::vector<double> flat(60, 100.0);
    std::vector<double> coolingUnder = cooling;
    coolingUnder[20] = 93.0;
    std::vector<double> coolingOver = cooling;
    coolingOver[20] = 106.0;
    std::vector<double> flatUnder = flat;
    flatUnder[20] = 93.0;
    flatUnder[59] = 100.0;
    const Case cases[] = {
        {"heating, 106 after the first crossing", Heating(20, 106.0), Docwright::CALC_FAILED},
        {"heating, 93 after the first crossing", Heating(20, 93.0), Docwright::CALC_OK},
        {"cooling, 93 after the first crossing", coolingUnder, Docwright::CALC_FAILED, 200.0},
        {"cooling, 106 after the first crossing", coolingOver, Docwright::CALC_OK, 200.0},
        {"no change, 93 after the first crossing", flatUnder, Docwright::CALC_FAILED, 100.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        script_.clear();
        def.TcList.clear();
        approach = c.approach;
        Series(AddTc(0), At(10, 0), 60, c.values);
        EXPECT_EQ(Evaluate(), c.code);
    }
}

TEST_F(EvaluationTest, CorrectionMovesBothRules)
{
    def.UseTcCorrection = 1;
    def.TcCorrectionList.push_back({0, 0, 2.0});
    Series(AddTc(0), At(10, 0), 60, Heating(35, 103.5));  // 105.5 once corrected
    EXPECT_EQ(Evaluate(), Docwright::CALC_FAILED);
    script_.clear();
    def.TcList.clear();
    def.TcCorrectionList = {{0, 0, 2.0}};
    Series(AddTc(0), At(10, 0), 60, Heating(20, 93.5));  // heating overshoot rule does not look below
    EXPECT_EQ(Evaluate(), Docwright::CALC_OK);
}

// A corrected reading that lands exactly on a limit is inside, even when the sums of reading and
// correction, and of setpoint and tolerance, round the two apart in binary.
TEST_F(EvaluationTest, ACorrectedReadingOnALimitIsInside)
{
    struct Case {
        double reading;
        double correction;
        int code;
    } const cases[] = {{95.1, 0.1, Docwright::CALC_OK},        // 95.2, the lower limit
                       {95.6, -0.4, Docwright::CALC_OK},       // 95.2
                       {100.2, -0.1, Docwright::CALC_OK},      // 100.1, the upper limit
                       {100.4, -0.3, Docwright::CALC_OK},      // 100.1
                       {95.09, 0.1, Docwright::CALC_FAILED},   // 95.19
                       {100.21, -0.1, Docwright::CALC_FAILED}};  // 100.11
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.reading << " corrected by " << c.correction);
        script_.clear();
        def.TcList.clear();
        def.SetpointList.front().ToleranceLow = -4.8;
        def.SetpointList.front().ToleranceHigh = 0.1;
        def.UseTcCorrection = 1;
        def.TcCorrectionList = {{0, 0, c.correction}};
        Series(AddTc(0), At(10, 0), 60, Heating(35, c.reading));
        EXPECT_EQ(Evaluate(), c.code);
    }
}

// A failed survey names the first reading that fails it, with its time, corrected value and the
// limit it passes; a pass names none, even after a failure.
TEST_F(EvaluationTest, AFailureNamesTheReadingAndTheLimitItPasses)
{
    using Reason = Docwright::VerdictReason;
    std::vector<double> coolingUnder(60, 100.0);
    for (int i = 0; i < 5; ++i) coolingUnder[static_cast<std::size_t>(i)] = 140.0 - i;
    coolingUnder[20] = 93.0;
    struct Case {
        const char* what;
        std::vector<double> values;
        double correction;
        Reason::Kind kind;
        int minute;  // of the reading named
        double reading;
        double limit;
    };
    const Case cases[] = {
        {"above the band in the stable period", Heating(35, 105.5), 0.0, Reason::ABOVE_BAND, 35, 105.5, 105.0},
        {"below the band in the stable period", Heating(38, 94.0), 0.0, Reason::BELOW_BAND, 38, 94.0, 95.0},
        {"over the band while heating up", Heating(20, 106.0), 0.0, Reason::OVERSHOOT, 20, 106.0, 105.0},
        {"under the band while cooling down", coolingUnder, 0.0, Reason::UNDERSHOOT, 20, 93.0, 95.0},
        {"out of the band once corrected", Heating(35, 104.0), 1.5, Reason::ABOVE_BAND, 35, 105.5, 105.0},
        {"a pass", Heating(), 0.0, Reason::NONE, 0, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        script_.clear();
        def.TcList.clear();
        def.UseTcCorrection = 1;
        def.TcCorrectionList = {{0, 0, c.correction}};
        const std::string tag = AddTc(0);
        Series(tag, At(10, 0), 60, c.values);
        approach = c.kind == Reason::UNDERSHOOT ? 200.0 : 20.0;  // cooling down comes from above
        EXPECT_EQ(Evaluate(), c.kind == Reason::NONE ? Docwright::CALC_OK : Docwright::CALC_FAILED);
        const Reason& reason = context.Verdict();
        EXPECT_EQ(reason.What, c.kind);
        if (c.kind == Reason::NONE) continue;
        EXPECT_EQ(reason.Tag, tag);
        EXPECT_EQ(reason.Setpoint, 0);
        EXPECT_DOUBLE_EQ(reason.Reading, c.reading);
        EXPECT_EQ(docwright_test::Text(reason.Time), docwright_test::Text(At(10, c.minute)));
        EXPECT_DOUBLE_EQ(reason.Limit, c.limit);
    }
}

TEST_F(EvaluationTest, ControlThermocouplesTakeNoPart)
{
    Series(AddTc(0), At(10, 0), 60, Heating());
    Series(AddTc(1, VeskReportDef::Thermocouple::TYPE_CONTROL), At(10, 0), 60, std::vector<double>(60, 300.0));
    EXPECT_EQ(Evaluate(), Docwright::CALC_OK);
}

TEST_F(EvaluationTest, CheckDataMeasuresFromTheReportStart)
{
    // Report 07:59 .. 09:00, stable period of 30 minutes fixed at 08:00, the crossing.
    def.ReportStart = At(7, 59);
    def.ReportEnd = At(9, 0);
    def.StablePeriod = 30.0;
    def.StabilityStartDefList.front().Start = At(8, 0);
    // The readings must last 30 minutes from 07:59, the report start, not from the stable start.
    struct Case {
        SYSTEMTIME last;
        int code;
    } const cases[] = {{At(8, 28, 59), Docwright::CALC_NO_DATA}, {At(8, 29, 0), Docwright::CALC_OK}};
    for (const Case& c : cases) {
        SCOPED_TRACE(docwright_test::Text(c.last));
        script_.clear();
        def.TcList.clear();
        const std::string tag = AddTc(0);
        Sample(tag, At(7, 59), 20.0);  // off the band at the report start
        Series(tag, At(8, 0), 60, std::vector<double>(29, 100.0));  // 08:00 .. 08:28
        Sample(tag, c.last, 100.0);
        context.SetErrorText("");
        ASSERT_EQ(Prepare(), Docwright::CALC_OK);
        EXPECT_EQ(context.CheckData(), c.code);
        EXPECT_EQ(context.ErrorText(), c.code == Docwright::CALC_OK ? "" : "Insufficient data");
    }
}

TEST_F(EvaluationTest, CheckDataTellsATimeReadTwiceOnlyWhereTheReadingsLastLongEnough)
{
    // Report 07:59 .. 09:00, stable period of 30 minutes fixed at 08:00, the crossing; 08:10 is
    // read twice.
    def.ReportStart = At(7, 59);
    def.ReportEnd = At(9, 0);
    def.StablePeriod = 30.0;
    def.StabilityStartDefList.front().Start = At(8, 0);
    struct Case {
        const char* what;
        SYSTEMTIME last;
        double again;  // the second value at 08:10
        int code;
        Docwright::CalcFailure::Kind failure;
    } const cases[] = {
        {"another value", At(8, 30, 0), 101.0, Docwright::CALC_NO_DATA, Docwright::CalcFailure::READINGS_TWICE},
        {"the same value", At(8, 30, 0), 100.0, Docwright::CALC_OK, Docwright::CalcFailure::NONE},
        {"readings stop early", At(8, 28, 59), 101.0, Docwright::CALC_NO_DATA,
         Docwright::CalcFailure::READINGS_MISSING},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        script_.clear();
        def.TcList.clear();
        const std::string tag = AddTc(0);
        Sample(tag, At(7, 59), 20.0);                                 // off the band at the report start
        Series(tag, At(8, 0), 60, std::vector<double>(11, 100.0));   // 08:00 .. 08:10
        Sample(tag, At(8, 10), c.again);
        Series(tag, At(8, 11), 60, std::vector<double>(18, 100.0));  // 08:11 .. 08:28
        Sample(tag, c.last, 100.0);
        ASSERT_EQ(Prepare(), Docwright::CALC_OK);
        EXPECT_EQ(context.CheckData(), c.code);
        if (c.code == Docwright::CALC_OK) continue;
        const Docwright::CalcFailure failure = context.Failure();
        EXPECT_EQ(failure.What, c.failure);
        EXPECT_EQ(failure.Tag, tag);
        if (c.failure == Docwright::CalcFailure::READINGS_TWICE) {
            EXPECT_EQ(docwright_test::Text(failure.After), docwright_test::Text(At(8, 10)));
        }
    }
}

TEST_F(EvaluationTest, CheckDataStopsAtTheFirstFailingSetpoint)
{
    def.StablePeriod = 10.0;
    AddSetpoint(1, 100.0, -5.0, 5.0, 0, At(10, 45));
    const std::string tag = AddTc(0);
    Series(tag, At(10, 0), 60, Heating());
    ASSERT_EQ(Prepare(), Docwright::CALC_OK);
    EXPECT_EQ(context.CheckData(), Docwright::CALC_OK);
    // A setpoint whose stable period holds no reading fails although the other has data.
    context.FindSetpointResult(0)->StableStart = docwright_test::Ms(At(11, 30));
    context.FindSetpointResult(0)->StableEnd = docwright_test::Ms(At(11, 40));
    EXPECT_EQ(context.CheckData(), Docwright::CALC_NO_DATA);
}

// A stretch of a stable period without readings is measured against the interval its own
// recorder keeps: a second recorder's readings five minutes apart are no hole beside one
// recording every minute, while a quarter of an hour without them is.
TEST_F(EvaluationTest, CheckDataMeasuresHolesByEachSourcesInterval)
{
    def.StablePeriod = 20.0;  // 10:30 .. 10:50
    def.DataSource2 = def.DataSource1;
    struct Case {
        const char* what;
        std::vector<int> minutes;  // of the second recorder's readings
        int code;
    } const cases[] = {
        {"every five minutes", {0, 5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 55}, Docwright::CALC_OK},
        {"none from 10:30 to 10:45", {0, 5, 10, 15, 20, 25, 30, 45, 50, 55}, Docwright::CALC_NO_DATA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        script_.clear();
        def.TcList.clear();
        Series(AddTc(0), At(10, 0), 60, Heating());
        const std::string second = AddTc(1, VeskReportDef::Thermocouple::TYPE_NORMAL, 1);
        for (const int m : c.minutes) Sample(second, At(10, m), 100.0);
        ASSERT_EQ(Prepare(), Docwright::CALC_OK);
        EXPECT_EQ(context.CheckData(), c.code);
        const Docwright::CalcFailure failure = context.Failure();
        if (c.code == Docwright::CALC_OK) continue;
        EXPECT_EQ(failure.What, Docwright::CalcFailure::READINGS_MISSING);
        EXPECT_EQ(failure.Tag, second);
        EXPECT_EQ(docwright_test::Text(failure.After), docwright_test::Text(At(10, 30)));
        EXPECT_EQ(docwright_test::Text(failure.Until), docwright_test::Text(At(10, 45)));
    }
}

TEST_F(EvaluationTest, CheckReportResultGivesTheVerdictAlone)
{
    Series(AddTc(0), At(10, 0), 60, Heating());
    WriteScript();
    def.Result = VeskReportDef::RESULT_TO_BE_DETERMINED;
    int result = 0;
    EXPECT_EQ(Docwright::CheckReportResult(&def, &result), Docwright::CALC_OK);
    EXPECT_EQ(result, VeskReportDef::RESULT_PASS);
    EXPECT_EQ(def.Result, VeskReportDef::RESULT_TO_BE_DETERMINED);

    script_.clear();
    Series(def.TcList.empty() ? "" : Docwright::TcTagName(def, def.TcList.front()), At(10, 0), 60, Heating(35, 120.0));
    WriteScript();
    EXPECT_EQ(Docwright::CheckReportResult(&def, &result), Docwright::CALC_FAILED);
    EXPECT_EQ(result, VeskReportDef::RESULT_FAIL);

    // Data that cannot be prepared: the preparation's code, and FAIL.
    def.TcList.front().DataSourceType = 2;
    result = 0;
    EXPECT_EQ(Docwright::CheckReportResult(&def, &result), Docwright::CALC_FAILED);
    EXPECT_EQ(result, VeskReportDef::RESULT_FAIL);
    EXPECT_EQ(Docwright::CheckReportResult(nullptr, &result), Docwright::CALC_BAD_ARGUMENT);
    EXPECT_EQ(Docwright::CheckReportResult(&def, nullptr), Docwright::CALC_BAD_ARGUMENT);
    Docwright::ReleaseReportDocument(nullptr);
}

}  // namespace
