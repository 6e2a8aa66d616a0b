// The creation entry points: the steps in order, the content bits, and how a failing step ends
// the creation.
#include <gtest/gtest.h>

#include <latch>
#include <thread>

#include "Tessel/PageElements.h"
#include "Tessel/TableElements.h"
#include "report_fixture.h"

namespace {

using docwright_test::At;
using ReportTessel::VeskReportDef;

class CreationTest : public docwright_test::ReportTest {
protected:
    void SetUp() override
    {
        ReportTest::SetUp();
        def.ProfileName = "Standard";
        def.PdfFilePath = "/srv/Reports";
        def.ReportTargets = 1;
        def.ReportContent = 0x4;
        AddSetpoint(0, 850.0, -5.0, 5.0, 0, At(10, 20));
        Series(AddTc(0), At(10, 0), 60, std::vector<double>(121, 850.0));
        Series(AddTc(1), At(10, 0), 60, std::vector<double>(121, 851.0));
        Series(AddTc(2, VeskReportDef::Thermocouple::TYPE_CONTROL), At(10, 0), 60, std::vector<double>(121, 849.0));
        WriteScript();
    }

    // Creates into created, released when the test ends.
    int Create()
    {
        created.reset();
        ReportTessel::ReportDocument* out = &document;  // anything but null, to see it cleared
        const int rc = Docwright::CreateReportDocument(&def, &out, &error);
        created.reset(out);
        if (rc != Docwright::CALC_OK) {
            EXPECT_EQ(out, nullptr);
        }
        return rc;
    }

    bool Has(int typeId) const { return created && created->GetElement(typeId, nullptr) != nullptr; }

    struct Release {
        void operator()(ReportTessel::ReportDocument* d) const { Docwright::ReleaseReportDocument(d); }
    };
    std::unique_ptr<ReportTessel::ReportDocument, Release> created;
    std::string error = "untouched";
};

TEST_F(CreationTest, NullArgumentsTouchNothing)
{
    ReportTessel::ReportDocument* out = &document;
    EXPECT_EQ(Docwright::CreateReportDocument(nullptr, &out, &error), Docwright::CALC_BAD_ARGUMENT);
    EXPECT_EQ(Docwright::CreateReportDocument(&def, nullptr, &error), Docwright::CALC_BAD_ARGUMENT);
    EXPECT_EQ(out, &document);
    EXPECT_EQ(error, "untouched");
    Docwright::ReleaseReportDocument(nullptr);
}

TEST_F(CreationTest, EveryElementInOrderAndTheVerdictWritten)
{
    ASSERT_EQ(Create(), Docwright::CALC_OK);
    EXPECT_EQ(def.Result, VeskReportDef::RESULT_PASS);
    EXPECT_EQ(error, "untouched");
    for (int id : {10, 20, 30, 40, 50, 60, 70, 90, 100, 110, 120, 130, 140, 150, 160, 170, 180, 190, 200, 210, 220,
                   230, 240, 250, 260, 270, 280, 290, 300, 310, 320, 360, 380, 390, 400, 410})
        EXPECT_TRUE(Has(id)) << id;
    // Without a front-page logo entry, and without the content bits of the charts and images.
    for (int id : {0, 80, 330, 340, 350}) EXPECT_FALSE(Has(id)) << id;
    ReportTessel::OutputDef output;
    ASSERT_EQ(created->GetOutputDef(&output), 0);
    EXPECT_EQ(output.PdfPath, def.OutputFileName);
    // The data tables ran after the overshoot builder and moved the fixed-start crossing: the
    // first sample is on the stable start's grid.
    const auto* data = created->GetElementAs<ReportTessel::DataTableList>();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->Tables.at(0).Data.Blocks.size(), 15u);  // 10:02 (after the 10:00 crossing) to 10:30
    // The context is gone: nothing computed survives the creation.
    EXPECT_EQ(Docwright::GetCalcContext()->FindSetpointResult(0), nullptr);

    def.Result = VeskReportDef::RESULT_TO_BE_DETERMINED;
    ASSERT_EQ(Create(), Docwright::CALC_OK);
    EXPECT_EQ(def.Result, VeskReportDef::RESULT_TO_BE_DETERMINED);
    EXPECT_EQ(created->GetElementAs<ReportTessel::Declaration>()->ResultValue, "Not determined");
}

TEST_F(CreationTest, ContentBitsChooseTheChartsAndImages)
{
    struct Case {
        int content;
        bool trends;
        bool images;
    } const cases[] = {{0x4 | 0x80 | 0x100 | 0x200 | 0x400, false, false}, {0x40, true, false}, {0x8, true, false},
                       {0x20, false, true}};
    for (const Case& c : cases) {
        def.ReportContent = c.content;
        ASSERT_EQ(Create(), Docwright::CALC_OK) << c.content;
        EXPECT_EQ(Has(330), c.trends) << c.content;
        EXPECT_FALSE(Has(340)) << c.content;
        EXPECT_EQ(Has(350), c.images) << c.content;
    }
    // The energy trend without its three data points fails the creation, and says why.
    def.ReportContent = 0x10;
    EXPECT_EQ(Create(), Docwright::CALC_FAILED);
    EXPECT_FALSE(error.empty());
}

TEST_F(CreationTest, FailingStepEndsWithItsCodeAndNoDocument)
{
    // Step 20, the appliance instrumentation, binds a style that cannot be read; the steps
    // before it read other layouts.
    const std::string data = (Folder() / "vesk.data").string();
    docwright_test::RunSql(data, "ALTER TABLE VeTextParam RENAME TO VeTextParamRows;"
                                 "CREATE VIEW VeTextParam AS SELECT PK_Id, Description, REF_FontId,"
                                 " CASE WHEN PK_Id = 99 THEN abs(-9223372036854775807 - 1) ELSE UseBgColor END"
                                 " AS UseBgColor, BgColor, FgColor, Align, UseWordBreak FROM VeTextParamRows;");
    const int rc = Create();
    docwright_test::RunSql(data, "DROP VIEW VeTextParam; ALTER TABLE VeTextParamRows RENAME TO VeTextParam;");
    EXPECT_EQ(rc, 8);
    EXPECT_EQ(error, "");  // no computation had anything to say
    EXPECT_EQ(Docwright::GetCalcContext()->FindSetpointResult(0), nullptr);

    // A computation's failure hands its text on.
    def.StabilityStartDefList[0].Start = At(11, 55);
    EXPECT_EQ(Create(), Docwright::CALC_BAD_ARGUMENT);
    EXPECT_EQ(error, "Insufficient data");
}

TEST_F(CreationTest, ACancelStopsAtTheSafePointItIsToldAtAndLeavesNothing)
{
    int asked = 0;
    Docwright::CalcFailure failure;
    const auto create = [&](const platform::CancelCheck& cancel) {
        created.reset();
        Docwright::Creation run = Docwright::CreateReport(&def, cancel);
        created.reset(run.Document.release());
        error = run.Error;
        failure = run.Failure;
        return run.Code;
    };
    // A run nobody stops passes every safe point: the tags read, the setpoints, the elements.
    ASSERT_EQ(create([&] { return ++asked < 0; }), Docwright::CALC_OK);
    const int safePoints = asked;
    ASSERT_GT(safePoints, 3);

    for (int stopAt = 1; stopAt <= safePoints; ++stopAt) {
        asked = 0;
        def.Result = VeskReportDef::RESULT_AUTO;
        EXPECT_EQ(create([&] { return ++asked == stopAt; }), Docwright::CALC_CANCELLED) << stopAt;
        EXPECT_EQ(asked, stopAt) << "asked again after the yes";
        EXPECT_EQ(created, nullptr) << stopAt;
        // No failure to tell the user about, and no computed state left for the next run.
        EXPECT_EQ(error, "") << stopAt;
        EXPECT_EQ(failure.What, Docwright::CalcFailure::NONE) << stopAt;
        EXPECT_EQ(Docwright::GetCalcContext()->FindSetpointResult(0), nullptr) << stopAt;
    }

    // The verdict alone stops the same way, and answers no fail it never reached.
    int result = 0;
    asked = 0;
    EXPECT_EQ(Docwright::CheckReportResult(&def, &result, [&] { return ++asked == 1; }), Docwright::CALC_CANCELLED);
    EXPECT_EQ(asked, 1);

    // Then a run goes through as if none had been stopped.
    def.Result = VeskReportDef::RESULT_AUTO;
    ASSERT_EQ(Create(), Docwright::CALC_OK);
    EXPECT_EQ(def.Result, VeskReportDef::RESULT_PASS);
    EXPECT_NE(created, nullptr);
}

// What a run found, in a form two runs can be compared by.
struct Found {
    int code = -1;
    std::string error;
    int failure = -1;
    int verdict = -1;
    std::string verdictTag;
    int verdictSetpoint = -2;
    int result = -1;
    bool document = false;
    friend bool operator==(const Found&, const Found&) = default;
};

Found FoundIn(const Docwright::Creation& run, const VeskReportDef& def)
{
    return {run.Code,         run.Error,            run.Failure.What, run.Verdict.What,
            run.Verdict.Tag,  run.Verdict.Setpoint, def.Result,       run.Document != nullptr};
}

// A survey that passes and one whose second thermocouple reads above its band: each run's results
// are its own, whether read after another run or made at the same time as one.
TEST_F(CreationTest, TwoRunsKeepTheirOwnResults)
{
    VeskReportDef above = def;
    above.SetpointList[0].ToleranceHigh = 0.5;
    VeskReportDef passing = def;

    Docwright::Creation failed = Docwright::CreateReport(&above);
    const Found failedAlone = FoundIn(failed, above);
    ASSERT_EQ(failedAlone.code, Docwright::CALC_OK) << failed.Error;
    ASSERT_EQ(failedAlone.result, VeskReportDef::RESULT_FAIL);
    ASSERT_EQ(failedAlone.verdict, Docwright::VerdictReason::ABOVE_BAND);
    // A run after it leaves its results as they were, and has none of them.
    Docwright::Creation passed = Docwright::CreateReport(&passing);
    const Found passedAlone = FoundIn(passed, passing);
    ASSERT_EQ(passedAlone.result, VeskReportDef::RESULT_PASS);
    EXPECT_EQ(passedAlone.verdict, Docwright::VerdictReason::NONE);
    EXPECT_EQ(FoundIn(failed, above), failedAlone);

    // At the same time on two threads, each waiting at its first safe point (the tags read) for
    // the other: both runs' computations are alive at once, and each finds what it found alone.
    above.Result = VeskReportDef::RESULT_AUTO;
    passing.Result = VeskReportDef::RESULT_AUTO;
    std::latch bothRead(2);
    const auto runOn = [&bothRead](VeskReportDef* definition, Found* found) {
        bool arrived = false;
        const Docwright::Creation run = Docwright::CreateReport(definition, [&] {
            if (!arrived) bothRead.arrive_and_wait();
            arrived = true;
            return false;
        });
        if (!arrived) bothRead.count_down();
        *found = FoundIn(run, *definition);
    };
    Found failedTogether;
    Found passedTogether;
    std::thread first(runOn, &above, &failedTogether);
    std::thread second(runOn, &passing, &passedTogether);
    first.join();
    second.join();
    EXPECT_EQ(failedTogether, failedAlone);
    EXPECT_EQ(passedTogether, passedAlone);
}

// The data check before a verdict gives back what it found, as a creation does.
TEST_F(CreationTest, TheDataCheckGivesBackWhatItFound)
{
    const Docwright::DataCheck read = Docwright::CheckReportData(&def);
    EXPECT_EQ(read.Code, Docwright::CALC_OK) << read.Error;
    EXPECT_EQ(read.Failure.What, Docwright::CalcFailure::NONE);
    // Past the readings: the stable period cannot be made of them.
    def.StabilityStartDefList[0].Start = At(11, 55);
    const Docwright::DataCheck refused = Docwright::CheckReportData(&def);
    EXPECT_NE(refused.Code, Docwright::CALC_OK);
    EXPECT_EQ(refused.Error, "Insufficient data");
    EXPECT_TRUE(refused.WindowFallbacks.empty());
    EXPECT_EQ(Docwright::CheckReportData(nullptr).Code, Docwright::CALC_BAD_ARGUMENT);
}

TEST_F(CreationTest, CheckReportResultLeavesTheDefinitionAlone)
{
    int result = 0;
    EXPECT_EQ(Docwright::CheckReportResult(&def, &result), Docwright::CALC_OK);
    EXPECT_EQ(result, VeskReportDef::RESULT_PASS);
    EXPECT_EQ(def.Result, VeskReportDef::RESULT_AUTO);
}

}  // namespace
