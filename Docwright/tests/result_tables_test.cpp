// Summary, correction, declaration and picture elements; temperature, deviation, maximum
// difference, threshold, overshoot, ramp-up and lag tables over scripted recordings.
#include <gtest/gtest.h>

#include "Docwright/Builders.h"
#include "Tessel/PageElements.h"
#include "Tessel/TableElements.h"
#include "platform/scoped_env.h"
#include "report_fixture.h"

namespace {

using docwright_test::At;
using docwright_test::CellAt;
using docwright_test::ColumnOf;
using docwright_test::RowLabels;
using ReportTessel::VeskReportDef;
using Strings = std::vector<std::string>;

constexpr int kControl = VeskReportDef::Thermocouple::TYPE_CONTROL;

// Readings every minute from 10:00 to 12:00: the given start, then the last value held.
std::vector<double> Minutes(std::vector<double> start)
{
    const double last = start.back();
    start.resize(121, last);
    return start;
}

class ResultTablesTest : public docwright_test::ReportTest {
protected:
    // A furnace heating to 850 (band 845 to 855, fixed stable start 10:20, stable end 10:30).
    void HeatUp()
    {
        AddSetpoint(0, 850.0, -5.0, 5.0, 0, At(10, 20));
        Series(AddTc(0), At(10, 0), 60, Minutes({790, 800, 820, 840, 848, 848.96}));
        Series(AddTc(1), At(10, 0), 60, Minutes({790, 810, 830, 846, 853, 856, 852, 850}));
        Series(AddTc(2), At(10, 0), 60, Minutes({840}));  // never within the band
        std::vector<double> late(25, 800.0);              // enters the band after the stable start
        late.push_back(850.0);
        Series(AddTc(3), At(10, 0), 60, Minutes(late));
        Series(AddTc(4, kControl), At(10, 0), 60, std::vector<double>(11, 851.0));  // ends at 10:10
    }
};

TEST_F(ResultTablesTest, TemperaturesAndDeviationsOfEveryThermocoupleInTheStablePeriod)
{
    HeatUp();
    ASSERT_EQ(Prepare(), Docwright::CALC_OK);

    ASSERT_EQ(Docwright::CreateTcTemperature(&document, &def), Docwright::CALC_OK);
    const auto* temperatures = Stored<ReportTessel::TcTemperature>();
    ASSERT_NE(temperatures, nullptr);
    EXPECT_EQ(RowLabels(temperatures->Config.Block), (Strings{"", "", "TC1", "TC2", "TC3", "TC4"}));
    EXPECT_EQ(temperatures->Config.Block.RowCount, 6);
    ASSERT_EQ(temperatures->Data.Blocks.size(), 1u);
    const auto& block = temperatures->Data.Blocks[0];
    EXPECT_EQ(ColumnOf(block, 1, 6), (Strings{"850.0", "<none>", "849.0", "850.0", "840.0", "800.0"}));
    EXPECT_EQ(ColumnOf(block, 2, 6), (Strings{"", "<none>", "849.0", "850.0", "840.0", "850.0"}));
    EXPECT_EQ(block.Cells[0].UseTextParam, 1);
    EXPECT_EQ(block.Cells[0].TextParam, temperatures->Config.TextParam);

    ASSERT_EQ(Docwright::CreateTcDeviation(&document, &def), Docwright::CALC_OK);
    const auto& deviations = Stored<ReportTessel::TcDeviation>()->Data.Blocks.at(0);
    EXPECT_EQ(ColumnOf(deviations, 1, 6), (Strings{"850.0", "<none>", "-1.0", "0.0", "-10.0", "-50.0"}));
    EXPECT_EQ(ColumnOf(deviations, 2, 6), (Strings{"", "<none>", "-1.0", "0.0", "-10.0", "0.0"}));

    // The control thermocouple's readings end before the stable period: empty cells, not 0.0.
    ASSERT_EQ(Docwright::CreateCTcTemperature(&document, &def), Docwright::CALC_OK);
    const auto* control = Stored<ReportTessel::CTcTemperature>();
    EXPECT_EQ(RowLabels(control->Config.Block), (Strings{"", "", "CTC5"}));
    EXPECT_EQ(ColumnOf(control->Data.Blocks.at(0), 1, 3), (Strings{"850.0", "<none>", ""}));
    EXPECT_EQ(ColumnOf(control->Data.Blocks.at(0), 2, 3), (Strings{"", "<none>", ""}));
    ASSERT_EQ(Docwright::CreateCTcDeviation(&document, &def), Docwright::CALC_OK);
    EXPECT_EQ(ColumnOf(Stored<ReportTessel::CTcDeviation>()->Data.Blocks.at(0), 1, 3), (Strings{"850.0", "<none>", ""}));

    // The summary: overall lowest and highest survey reading with deviation and thermocouple.
    ASSERT_EQ(Docwright::CreateSummaryReading(&document, &def), Docwright::CALC_OK);
    const auto* summary = Stored<ReportTessel::SummaryReading>();
    EXPECT_EQ(RowLabels(summary->Config.Block), (Strings{"", "", "PV", "DEV", "TC"}));
    EXPECT_EQ(ColumnOf(summary->Data.Blocks.at(0), 1, 5), (Strings{"850.0", "<none>", "800.0", "-50.0", "TC4"}));
    EXPECT_EQ(ColumnOf(summary->Data.Blocks.at(0), 2, 5), (Strings{"", "<none>", "850.0", "0.0", "TC2"}));

    ASSERT_EQ(Docwright::CreateTcMaxDiff(&document, &def), Docwright::CALC_OK);
    EXPECT_EQ(ColumnOf(Stored<ReportTessel::TcMaxDiff>()->Data.Blocks.at(0), 0, 2), (Strings{"850.0", "50.0"}));
}

TEST_F(ResultTablesTest, ASurveyThermocoupleOnAControlChannelLeavesItsOwnRowEmpty)
{
    // CTC1 and TC2 read channel T1, CTC1 listed first, so the calculation counts T1 as a control
    // channel and TC2 gets no figures: TC3's stay in TC3's row.
    AddSetpoint(0, 850.0, -5.0, 5.0, 0, At(10, 20));
    const std::string shared = AddTc(0, kControl);
    VeskReportDef::Thermocouple tc = def.TcList.back();
    tc.Type = VeskReportDef::Thermocouple::TYPE_NORMAL;
    tc.SequenceNumber = 1;
    def.TcList.push_back(tc);
    Series(shared, At(10, 0), 60, Minutes({851}));
    Series(AddTc(2), At(10, 0), 60, Minutes({853}));
    ASSERT_EQ(Prepare(), Docwright::CALC_OK);
    ASSERT_EQ(Docwright::CreateTcTemperature(&document, &def), Docwright::CALC_OK);
    const auto* temperatures = Stored<ReportTessel::TcTemperature>();
    EXPECT_EQ(RowLabels(temperatures->Config.Block), (Strings{"", "", "TC2", "TC3"}));
    EXPECT_EQ(ColumnOf(temperatures->Data.Blocks.at(0), 1, 4), (Strings{"850.0", "<none>", "", "853.0"}));
    ASSERT_EQ(Docwright::CreateTcDeviation(&document, &def), Docwright::CALC_OK);
    EXPECT_EQ(ColumnOf(Stored<ReportTessel::TcDeviation>()->Data.Blocks.at(0), 2, 4),
              (Strings{"", "<none>", "", "3.0"}));
}

TEST_F(ResultTablesTest, OvershootFromTheBandEntryToTheStableStart)
{
    HeatUp();
    ASSERT_EQ(Prepare(), Docwright::CALC_OK);
    Result(0)->SetRising(false);
    ASSERT_EQ(Docwright::CreateMaxOverShoot(&document, &def), Docwright::CALC_OK);
    EXPECT_TRUE(Result(0)->IsRising());
    const auto* overshoot = Stored<ReportTessel::MaxOverShoot>();
    EXPECT_EQ(RowLabels(overshoot->Config.Block), (Strings{"", "TC1", "TC2", "TC3", "TC4"}));
    EXPECT_EQ(overshoot->Config.Block.RowCount, 5);
    // TC2 peaks at 856; TC3 never enters the band; TC4 enters it only after the stable start, so
    // no reading lies between: both cells stay out rather than showing minus the setpoint.
    EXPECT_EQ(ColumnOf(overshoot->Data.Blocks.at(0), 1, 5), (Strings{"850.0", "-1.0", "6.0", "<none>", "<none>"}));
}

TEST_F(ResultTablesTest, CoolingShowsTheUndershootAndTheFirstListedThermocoupleDecides)
{
    AddSetpoint(0, 850.0, -5.0, 5.0, 0, At(10, 20));
    const std::string control = AddTc(7, kControl);
    approach = 950.0;  // TC2 cools down from above the band, TC1 heats up from below
    // Listed first but named after the other: list order, not name order, decides.
    Series(AddTc(1), At(10, 0), 60, Minutes({900, 880, 860, 852, 846, 844, 848, 850}));
    const std::string heating = AddTc(0);
    Approach(heating, 780.0);
    Series(heating, At(10, 0), 60, Minutes({800, 820, 848, 850}));
    Series(control, At(10, 0), 60, Minutes({850}));
    ASSERT_EQ(Prepare(), Docwright::CALC_OK);
    ASSERT_EQ(Docwright::CreateMaxOverShoot(&document, &def), Docwright::CALC_OK);
    EXPECT_FALSE(Result(0)->IsRising());
    EXPECT_EQ(RowLabels(Stored<ReportTessel::MaxOverShoot>()->Config.Block), (Strings{"", "TC2", "TC1"}));
    EXPECT_EQ(ColumnOf(Stored<ReportTessel::MaxOverShoot>()->Data.Blocks.at(0), 1, 3),
              (Strings{"850.0", "-6.0", "-2.0"}));
}

TEST_F(ResultTablesTest, MaximumDifferenceIsTheSpreadOverTheWholeStablePeriod)
{
    AddSetpoint(0, 850.0, -5.0, 5.0, 0, At(10, 20));
    std::vector<double> a(121, 850.0);
    a[21] = 848.0;  // 10:21 on TC1
    std::vector<double> b(121, 850.0);
    b[25] = 853.0;  // 10:25 on TC2
    Series(AddTc(0), At(10, 0), 60, a);
    Series(AddTc(1), At(10, 0), 60, b);
    ASSERT_EQ(Prepare(), Docwright::CALC_OK);
    ASSERT_EQ(Docwright::CreateTcMaxDiff(&document, &def), Docwright::CALC_OK);
    const auto* table = Stored<ReportTessel::TcMaxDiff>();
    EXPECT_EQ(table->Config.Block.RowCount, 2);
    EXPECT_TRUE(table->Config.Block.RowCells.empty());
    EXPECT_EQ(ColumnOf(table->Data.Blocks.at(0), 0, 2), (Strings{"850.0", "5.0"}));

    def.MonitoringThreshold = 2.5;
    ASSERT_EQ(Docwright::CreateThreshold(&document, &def), Docwright::CALC_OK);
    const auto* threshold = Stored<ReportTessel::Threshold>();
    EXPECT_EQ(threshold->Data.RowCount, 1);
    ASSERT_EQ(threshold->Data.Cells.size(), 1u);
    EXPECT_EQ(threshold->Data.Cells[0].Text, "2.5");

    // A setpoint the computation never saw ends every result table with 1, storing nothing.
    // (A copy: the computed results keep pointing into the definition they were made from.)
    VeskReportDef more = def;
    more.SetpointList.push_back(VeskReportDef::Setpoint{5, "", 900.0, 5.0, -5.0});
    ReportTessel::ReportDocument other;
    for (auto build : {Docwright::CreateTcMaxDiff, Docwright::CreateTcTemperature, Docwright::CreateMaxOverShoot,
                       Docwright::CreateSummaryReading, Docwright::CreateRampUpTimeTable, Docwright::CreateLagTimeTable})
        EXPECT_EQ(build(&other, &more), 1);
    EXPECT_EQ(other.GetElementCount(), 0u);
}

TEST(Durations, HoursMinutesAndTruncatedSeconds)
{
    struct Case {
        std::int64_t ms;
        const char* text;
    } const cases[] = {{0, "0:00:00"}, {(27 * 3600 + 5 * 60 + 9) * 1000LL + 800, "27:05:09"}, {870000, "0:14:30"},
                       {999, "0:00:00"}, {(100 * 3600 + 59 * 60 + 59) * 1000LL, "100:59:59"}};
    for (const Case& c : cases) {
        std::string text = "old";
        Docwright::FormatDuration(text, c.ms);
        EXPECT_EQ(text, c.text) << c.ms;
    }
}

TEST_F(ResultTablesTest, RampUpFromTheReportStartThenFromTheReadingThatLeftTheBand)
{
    def.ReportStart = At(8, 0);
    def.ReportEnd = At(13, 0);
    AddSetpoint(0, 850.0, -5.0, 5.0, 0, At(10, 40));
    AddSetpoint(1, 950.0, -5.0, 5.0, 0, At(11, 40));
    // Every 20 s: 700 until 10:35:20, 850 until 11:00:00, 870 (out of the first band, short of
    // the second) until 11:30:00, then 950.
    std::vector<double> values;
    for (int s = 0; s <= 5 * 3600; s += 20) {
        const int clock = 8 * 3600 + s;
        values.push_back(clock < 10 * 3600 + 35 * 60 + 20 ? 700.0
                         : clock < 11 * 3600              ? 850.0
                         : clock < 11 * 3600 + 30 * 60    ? 870.0
                                                          : 950.0);
    }
    Series(AddTc(0), At(8, 0), 20, values);
    ASSERT_EQ(Prepare(), Docwright::CALC_OK);

    ASSERT_EQ(Docwright::CreateRampUpTimeTable(&document, &def), Docwright::CALC_OK);
    const auto* ramp = Stored<ReportTessel::RampUpTimeTable>();
    EXPECT_EQ(ramp->Config.Block.RowCount, 2);
    ASSERT_EQ(ramp->Data.Blocks.size(), 2u);
    EXPECT_EQ(ColumnOf(ramp->Data.Blocks[0], 0, 2), (Strings{"850.0", "2:35:20"}));
    // The second ramp runs from the 11:00:00 reading that left the first band to the 11:30:00
    // crossing: whole minutes, although the crossing is looked for from just after that reading.
    EXPECT_EQ(ColumnOf(ramp->Data.Blocks[1], 0, 2), (Strings{"950.0", "0:30:00"}));

    // Fixed starts leave the automatic search's times unset: no lag.
    ASSERT_EQ(Docwright::CreateLagTimeTable(&document, &def), Docwright::CALC_OK);
    EXPECT_EQ(ColumnOf(Stored<ReportTessel::LagTimeTable>()->Data.Blocks.at(0), 0, 2), (Strings{"850.0", "0:00:00"}));

    // Automatic: the lag runs from the first to the last thermocouple that became stable, and
    // the ramp-up ends when the last one did.
    def.StabilityStartDefList[0].CriteriaType = 2;
    Result(0)->PeriodInfo.FirstStableTime = docwright_test::Ms(At(12, 0));
    Result(0)->PeriodInfo.LastStableTime = docwright_test::Ms(At(12, 14, 30));
    ASSERT_EQ(Docwright::CreateLagTimeTable(&document, &def), Docwright::CALC_OK);
    EXPECT_EQ(ColumnOf(Stored<ReportTessel::LagTimeTable>()->Data.Blocks.at(0), 0, 2), (Strings{"850.0", "0:14:30"}));
    ASSERT_EQ(Docwright::CreateRampUpTimeTable(&document, &def), Docwright::CALC_OK);
    EXPECT_EQ(CellAt(Stored<ReportTessel::RampUpTimeTable>()->Data.Blocks.at(0), 0, 1), "4:14:30");

    // A search that found no window leaves its times unset, and the stable period starts where it
    // fell back to (here 10:40): the ramp-up ends there, not at an unset time printed as none.
    Result(0)->PeriodInfo = Fetchwell::StablePeriodInfo{};
    ASSERT_EQ(Docwright::CreateRampUpTimeTable(&document, &def), Docwright::CALC_OK);
    EXPECT_EQ(CellAt(Stored<ReportTessel::RampUpTimeTable>()->Data.Blocks.at(0), 0, 1), "2:40:00");
    ASSERT_EQ(Docwright::CreateLagTimeTable(&document, &def), Docwright::CALC_OK);
    EXPECT_EQ(CellAt(Stored<ReportTessel::LagTimeTable>()->Data.Blocks.at(0), 0, 1), "0:00:00");

    // A crossing before the report start is no negative ramp.
    def.StabilityStartDefList[0].CriteriaType = 0;
    def.ReportStart = At(11, 0);
    ASSERT_EQ(Docwright::CreateRampUpTimeTable(&document, &def), Docwright::CALC_OK);
    EXPECT_EQ(CellAt(Stored<ReportTessel::RampUpTimeTable>()->Data.Blocks.at(0), 0, 1), "0:00:00");
}

// Over the night the clocks change, ramp-up and lag are the time that passed, not the
// difference of the clock readings: an hour less in spring, an hour more in autumn.
TEST_F(ResultTablesTest, RampUpAndLagAcrossAClockChangeAreTheTimeThatPassed)
{
    const platform::ScopedEnv zone("TZ", "Europe/Berlin");
    const auto on = [](int month, int day, int hour, int minute) {
        return SYSTEMTIME{2026, static_cast<std::uint16_t>(month), 0, static_cast<std::uint16_t>(day),
                          static_cast<std::uint16_t>(hour), static_cast<std::uint16_t>(minute), 0, 0};
    };
    const struct Case {
        const char* night;
        int month, day;
        const char* rampUp;
        const char* lag;
        const char* automaticRampUp;
    } cases[] = {
        {"spring, 02:00 on to 03:00", 3, 29, "1:30:00", "0:20:00", "1:10:00"},
        {"autumn, 03:00 back to 02:00", 10, 25, "3:30:00", "2:20:00", "3:10:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.night);
        def.SetpointList.clear();
        def.StabilityStartDefList.clear();
        def.TcList.clear();
        script_.clear();
        def.ReportStart = on(c.month, c.day, 1, 0);
        def.ReportEnd = on(c.month, c.day, 5, 0);
        AddSetpoint(0, 850.0, -5.0, 5.0, 0, on(c.month, c.day, 4, 0));
        // 700 from 01:00, and from 03:00 on the clock; 850 from 03:30 on the clock.
        const std::string tag = AddTc(0);
        Series(tag, on(c.month, c.day, 1, 0), 60, std::vector<double>(60, 700.0));
        std::vector<double> after(120, 850.0);
        std::fill(after.begin(), after.begin() + 30, 700.0);
        Series(tag, on(c.month, c.day, 3, 0), 60, after);
        ASSERT_EQ(Prepare(), Docwright::CALC_OK);
        ASSERT_EQ(Docwright::CreateRampUpTimeTable(&document, &def), Docwright::CALC_OK);
        EXPECT_EQ(CellAt(Stored<ReportTessel::RampUpTimeTable>()->Data.Blocks.at(0), 0, 1), c.rampUp);

        // Automatic: the first thermocouple stable at 01:50, the last at 03:10 on the clock.
        def.StabilityStartDefList[0].CriteriaType = 2;
        Result(0)->PeriodInfo.FirstStableTime = docwright_test::Ms(on(c.month, c.day, 1, 50));
        Result(0)->PeriodInfo.LastStableTime = docwright_test::Ms(on(c.month, c.day, 3, 10));
        ASSERT_EQ(Docwright::CreateLagTimeTable(&document, &def), Docwright::CALC_OK);
        EXPECT_EQ(CellAt(Stored<ReportTessel::LagTimeTable>()->Data.Blocks.at(0), 0, 1), c.lag);
        ASSERT_EQ(Docwright::CreateRampUpTimeTable(&document, &def), Docwright::CALC_OK);
        EXPECT_EQ(CellAt(Stored<ReportTessel::RampUpTimeTable>()->Data.Blocks.at(0), 0, 1), c.automaticRampUp);
    }
}

TEST_F(ResultTablesTest, CorrectionTablesListSurveyThermocouplesWhateverTheSwitchesSay)
{
    AddTc(0);
    AddTc(1, kControl);
    AddTc(4);
    AddTc(5);
    AddSetpoint(0, 850.0, -5.0, 5.0, 0);
    AddSetpoint(1, 900.0, -5.0, 5.0, 0);
    def.UseTcCorrection = 0;
    def.UseInstrumentCorrection = 1;
    def.TcCorrectionList = {{0, 4, 1.5}, {0, 4, 9.9}, {1, 0, -0.5}, {0, 1, 7.0}};
    def.InstrumentCorrectionList = {{0, 5, 0.5}};

    ASSERT_EQ(Docwright::CreateTcCorrection(&document, &def), Docwright::CALC_OK);
    const auto* tc = Stored<ReportTessel::TcCorrection>();
    EXPECT_EQ(RowLabels(tc->Config.Block), (Strings{"", "TC1", "TC5", "TC6"}));
    EXPECT_EQ(tc->Config.Block.RowCount, 4);
    ASSERT_EQ(tc->Data.Blocks.size(), 2u);
    EXPECT_EQ(ColumnOf(tc->Data.Blocks[0], 1, 4), (Strings{"850.0", "0.0", "1.5", "0.0"}));
    EXPECT_EQ(ColumnOf(tc->Data.Blocks[1], 1, 4), (Strings{"900.0", "-0.5", "0.0", "0.0"}));

    ASSERT_EQ(Docwright::CreateInstrumentCorrection(&document, &def), Docwright::CALC_OK);
    const auto* instrument = Stored<ReportTessel::InstrumentCorrection>();
    EXPECT_EQ(RowLabels(instrument->Config.Block), (Strings{"", "TC1", "TC5", "TC6"}));
    EXPECT_EQ(ColumnOf(instrument->Data.Blocks.at(0), 1, 4), (Strings{"850.0", "0.0", "0.0", "0.5"}));
    EXPECT_EQ(ColumnOf(instrument->Data.Blocks.at(1), 1, 4), (Strings{"900.0", "0.0", "0.0", "0.0"}));
}

TEST_F(ResultTablesTest, DeclarationAndAppliancePicture)
{
    def.Result = VeskReportDef::RESULT_TO_BE_DETERMINED;
    def.Engineer = "J. Doe";
    def.LogoList = {{0, 1, "front.png"}, {2, 0, "signature.png"}, {2, 1, "second.png"}};
    ASSERT_EQ(Docwright::CreateDeclaration(&document, &def), Docwright::CALC_OK);
    const auto* declaration = Stored<ReportTessel::Declaration>();
    EXPECT_EQ(declaration->Title.Text, "Declaration");
    EXPECT_EQ(declaration->Title.Height, 9.0);
    EXPECT_EQ(declaration->ResultName, "Result");
    EXPECT_EQ(declaration->ResultValue, "Not determined");
    EXPECT_EQ(declaration->ResultValueTextParam.FgColor, 0x008000);
    EXPECT_EQ(declaration->EngineerName, "Engineer");
    EXPECT_EQ(declaration->EngineerValue, "J. Doe");
    EXPECT_EQ(declaration->PrintedValue, "");
    EXPECT_EQ(declaration->Height, 40.0);
    EXPECT_EQ(declaration->PictureHeight, 15.0);
    EXPECT_EQ(declaration->SignaturePath, "");  // the first signature entry is disabled
    ASSERT_EQ(declaration->Lines.size(), 2u);
    EXPECT_EQ(declaration->Lines[0].Text, "The survey was made as specified.");
    EXPECT_EQ(declaration->Lines[1].Text, "$Declaration.Line2");
    EXPECT_EQ(declaration->Lines[1].TextParam.FgColor, 0x800000);

    struct Case {
        int result;
        const char* text;
    } const cases[] = {{VeskReportDef::RESULT_PASS, "Passed"}, {VeskReportDef::RESULT_FAIL, "Failed"},
                       {VeskReportDef::RESULT_AUTO, "Not determined"}};
    def.LogoList = {{2, 1, "signature.png"}};
    for (const Case& c : cases) {
        def.Result = c.result;
        ASSERT_EQ(Docwright::CreateDeclaration(&document, &def), Docwright::CALC_OK);
        EXPECT_EQ(Stored<ReportTessel::Declaration>()->ResultValue, c.text);
        EXPECT_EQ(Stored<ReportTessel::Declaration>()->SignaturePath, "signature.png");
    }

    def.AppliancePicture = "/pictures/oven.png";
    def.AppliancePictureEnabled = 0;
    def.PictureNote = "Front door open";
    ASSERT_EQ(Docwright::CreateAppliancePicture(&document, &def), Docwright::CALC_OK);
    const auto* picture = Stored<ReportTessel::AppliancePicture>();
    EXPECT_EQ(picture->Title.Text, "Appliance");
    EXPECT_EQ(picture->PictureHeight, 80.0);
    EXPECT_EQ(picture->NoteHeight, 10.0);
    EXPECT_EQ(picture->NoteName, "Note");
    EXPECT_EQ(picture->NoteText, "Front door open");
    EXPECT_EQ(picture->PicturePath, "/pictures/oven.png");
    EXPECT_EQ(picture->PictureEnabled, 0);
}

}  // namespace
