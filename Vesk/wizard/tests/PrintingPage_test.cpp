// The printing page: its rules, the report run on the sample survey (PDF and a CUPS queue), the
// told outcomes of a run, and the report upload to a central database on SQLite.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "CentralFixture.h"
#include "PrivateCups.h"
#include "VeskCore/SurveyData.h"
#include "VeskPrompt/ScriptedPrompt.h"
#include "VeskWizard/PrintingPage.h"
#include "VeskWizard/PrintingRules.h"
#include "WizardFixture.h"
#include "platform/scoped_env.h"
#include "platform/test_time.h"
#include "sample_survey.h"

namespace {

namespace fs = std::filesystem;
using ReportTessel::VeskReportDef;

using platform::TestTime;

// A definition that passes every check before a run.
VeskReportDef Passing()
{
    VeskReportDef def;
    def.ReportStart = TestTime(2024, 5, 14, 6, 0, 0);
    def.ReportEnd = TestTime(2024, 5, 14, 11, 0, 0);
    def.StablePeriod = 30.0;
    def.SetpointList = {{0, "", 400.0, 5.0, -5.0}};
    SYSTEMTIME delay = platform::kTimeNotSet;
    delay.wMinute = 10;
    def.StabilityStartDefList = {{0, 1, delay}};
    return def;
}

using WizardTest::Tc;

// A thermocouple on `channel` of data source `source` (0 the first, 1 the second).
VeskReportDef::Thermocouple TcOn(int type, int seq, const std::string& channel, int source = 0)
{
    VeskReportDef::Thermocouple t = Tc(type, seq, channel);
    t.DataSourceType = source;
    return t;
}

TEST(PrintingRulesTest, PageFormatsKeepTheirCodesAndUnknownIsA4)
{
    EXPECT_STREQ(VeskWizard::PageFormatByName("letter").display, "Letter (216mm x 279mm)");
    EXPECT_EQ(VeskWizard::PageFormatByName("B6").id, 88);
    EXPECT_STREQ(VeskWizard::PageFormatByName("Foolscap").display, "A4 (210mm x 297mm)");
    EXPECT_STREQ(VeskWizard::PageFormatByName("").display, "A4 (210mm x 297mm)");
    EXPECT_EQ(VeskWizard::PageFormatName(4), "Ledger");
    EXPECT_EQ(VeskWizard::PageFormatName(77), "A4");
}

TEST(PrintingRulesTest, FoldersAndLargestSampleStep)
{
    const std::string fallback = VeskWizard::DefaultReportFolder();
    EXPECT_EQ(fallback.substr(fallback.size() - 9), "/reports/");
    EXPECT_EQ(VeskWizard::StoredPdfFolder(""), fallback);
    EXPECT_EQ(VeskWizard::StoredPdfFolder("/tmp/out"), "/tmp/out/");
    EXPECT_EQ(VeskWizard::StoredPdfFolder("/tmp/out/"), "/tmp/out/");
    EXPECT_EQ(VeskWizard::MaxSampleStep(""), 60);
    EXPECT_EQ(VeskWizard::MaxSampleStep("0"), 60);
    EXPECT_EQ(VeskWizard::MaxSampleStep("many"), 60);
    EXPECT_EQ(VeskWizard::MaxSampleStep("15"), 15);
}

TEST(PrintingRulesTest, ReportPeriodUpToTheLongestSurvey)
{
    struct Case {
        SYSTEMTIME end;
        const char* maxDays;
        bool passes;
    };
    const SYSTEMTIME start = TestTime(2024, 3, 1, 8, 0, 0);
    const Case cases[] = {
        {TestTime(2024, 3, 4, 8, 0, 0), "", true},        // exactly 3 days, the default
        {TestTime(2024, 3, 4, 8, 0, 1), "", false},       // one second more
        {TestTime(2024, 3, 4, 8, 0, 1), "4", true},
        {start, "", false},                           // no span
        {TestTime(2024, 3, 1, 7, 0, 0), "", false},       // end before start
        {TestTime(2024, 3, 1, 8, 0, 1), "0", false},      // 0 days rejects every period
        {TestTime(2024, 3, 1, 8, 0, 1), "none", false},
    };
    for (const Case& c : cases) {
        VeskReportDef def = Passing();
        def.ReportStart = start;
        def.ReportEnd = c.end;
        EXPECT_EQ(VeskWizard::CheckReportPeriod(def, c.maxDays).empty(), c.passes)
            << c.end.wDay << " " << c.end.wHour << ":" << c.end.wSecond << " max " << c.maxDays;
    }
}

// The limit is on the time that passes between the recorder's clock readings: the night its
// clocks go back lasts an hour longer, the one they go forward an hour shorter; a start the clock
// skips names no moment. The PC's zone (New York, changing on other nights) plays no part.
TEST(PrintingRulesTest, ReportPeriodOverAChangeOfTheClocksIsTheTimeThatPasses)
{
    platform::ScopedEnv zone("TZ", "America/New_York");
    const platform::RecordingClock berlin{{platform::ToMillis1601(TestTime(2026, 3, 29, 1, 0, 0)),
                                           platform::ToMillis1601(TestTime(2026, 10, 25, 1, 0, 0))},
                                          {3'600'000, 7'200'000, 3'600'000}};
    struct Case {
        SYSTEMTIME start;
        SYSTEMTIME end;
        bool passes;
    };
    const Case cases[] = {
        {TestTime(2026, 10, 25, 0, 0, 0), TestTime(2026, 10, 28, 0, 0, 0), false},    // 73 hours
        {TestTime(2026, 10, 25, 0, 0, 0), TestTime(2026, 10, 27, 23, 0, 0), true},    // 72 hours
        {TestTime(2026, 3, 28, 12, 0, 0), TestTime(2026, 3, 31, 12, 59, 59), true},   // 71:59:59
        {TestTime(2026, 3, 28, 12, 0, 0), TestTime(2026, 3, 31, 13, 0, 0), true},     // 72 hours
        {TestTime(2026, 3, 28, 12, 0, 0), TestTime(2026, 3, 31, 13, 0, 1), false},
        {TestTime(2026, 3, 29, 2, 30, 0), TestTime(2026, 3, 29, 3, 30, 0), false},    // 02:30 is skipped
        {TestTime(2026, 3, 29, 2, 30, 0), TestTime(2026, 3, 29, 3, 10, 0), false},
    };
    for (const Case& c : cases) {
        VeskReportDef def = Passing();
        def.ReportStart = c.start;
        def.ReportEnd = c.end;
        EXPECT_EQ(VeskWizard::CheckReportPeriod(def, "", &berlin).empty(), c.passes)
            << c.start.wMonth << "-" << c.start.wDay << " " << c.start.wHour << " .. " << c.end.wDay << " "
            << c.end.wHour << ":" << c.end.wMinute << ":" << c.end.wSecond;
    }
}

TEST(PrintingRulesTest, EnergyTrendNeedsVoltageAndThreePoints)
{
    struct Case {
        int content;
        double voltage;
        std::vector<std::string> points;
        bool passes;
    };
    const Case cases[] = {
        {0x10, 400, {"DS1.Power.L1", "DS1.Power.L2", "DS1.Power.L3"}, true},
        {0x10, 0, {"DS1.Power.L1", "DS1.Power.L2", "DS1.Power.L3"}, false},
        {0x10, 400, {"DS1.Power.L1", "DS1.Power.L2"}, false},
        {0x10, 400, {"DS1.Power.L1", "", "DS1.Power.L3"}, false},
        {0x02, 0, {}, true},  // not asked for: not looked at
    };
    for (const Case& c : cases) {
        VeskReportDef def = Passing();
        def.ReportContent = c.content;
        def.Voltage = c.voltage;
        def.EnergyTrendList = c.points;
        EXPECT_EQ(VeskWizard::CheckEnergyTrend(def).empty(), c.passes) << c.voltage << " " << c.points.size();
    }
    VeskReportDef def = Passing();
    def.ReportContent = 0x10;
    EXPECT_EQ(VeskWizard::CheckReportSettings(def, ""), "ENERGY_TREND_BAD_SETTINGS");
}

TEST(PrintingRulesTest, StabilityDefinitions)
{
    VeskReportDef def = Passing();
    EXPECT_EQ(VeskWizard::CheckStability(def), "");
    def.StabilityStartDefList = {{0, 0, def.ReportStart}};  // fixed start at the report start
    EXPECT_EQ(VeskWizard::CheckStability(def), "STABILITY_CRITERIA_BAD_SETTINGS");
    def.StabilityStartDefList[0].Start.wMinute = 1;          // one minute later
    EXPECT_EQ(VeskWizard::CheckStability(def), "");
    def.StabilityStartDefList = {{0, 1, platform::kTimeNotSet}};  // delay 0
    EXPECT_EQ(VeskWizard::CheckStability(def), "STABILITY_CRITERIA_BAD_SETTINGS");
    def.StabilityStartDefList = {{0, 2, platform::kTimeNotSet}};  // automatic: not checked
    EXPECT_EQ(VeskWizard::CheckStability(def), "");
    // A fixed start before the report start: the crossings are looked for from the report start
    // on, and the period would be judged on readings the report does not cover.
    def.StabilityStartDefList = {{0, 0, TestTime(2024, 5, 14, 5, 59, 59)}};
    EXPECT_EQ(VeskWizard::CheckStability(def), "STABILITY_CRITERIA_BAD_SETTINGS");
    def.StabilityStartDefList = {{0, 0, TestTime(2024, 5, 14, 6, 0, 1)}};
    EXPECT_EQ(VeskWizard::CheckStability(def), "");
    def.StabilityStartDefList.clear();
    EXPECT_EQ(VeskWizard::CheckReportSettings(def, ""), "STABILITY_CRITERIA_BAD_SETTINGS");
    // Two unset times are equal: a fixed start never set fails against an unset report start.
    def.ReportStart = platform::kTimeNotSet;
    def.StabilityStartDefList = {{0, 0, platform::kTimeNotSet}};
    EXPECT_EQ(VeskWizard::CheckStability(def), "STABILITY_CRITERIA_BAD_SETTINGS");
}

// The computation counts the stable period in whole minutes: under one, every setpoint would be
// judged on the readings of a single instant and a furnace that never settled would pass.
TEST(PrintingRulesTest, AStablePeriodUnderAMinuteIsRefused)
{
    const VeskWizard::StabilityTexts texts{"none", "SP %s:", "fixed at start", "no delay", "no start", "period %s",
                                           "fixed before start", "not set"};
    struct Case {
        double minutes;
        const char* faults;
    };
    const Case cases[] = {
        {30.0, ""}, {1.0, ""}, {1.9, ""}, {0.9, "period 0"}, {0.0, "period 0"}, {-0.5, "period 0"},
        {-10.0, "period -10"}, {std::nan(""), "period 0"},
    };
    for (const Case& c : cases) {
        VeskReportDef def = Passing();
        def.StablePeriod = c.minutes;
        EXPECT_EQ(VeskWizard::StabilityFaults(def, texts), c.faults) << c.minutes;
        EXPECT_EQ(VeskWizard::CheckReportSettings(def, ""), *c.faults == 0 ? "" : "STABILITY_CRITERIA_BAD_SETTINGS")
            << c.minutes;
    }
    // Said before the faults of the setpoints' starts.
    VeskReportDef def = Passing();
    def.StablePeriod = 0.0;
    def.StabilityStartDefList[0].Start.wMinute = 0;
    EXPECT_EQ(VeskWizard::StabilityFaults(def, texts), "period 0\nSP 400: no delay");
    def.StabilityStartDefList.clear();
    EXPECT_EQ(VeskWizard::StabilityFaults(def, texts), "period 0\nnone");
}

// Each start named with what is wrong with it, the one before the report start too.
TEST(PrintingRulesTest, AFixedStartBeforeTheReportStartIsNamed)
{
    const VeskWizard::StabilityTexts texts{"none", "SP %s:", "fixed at start", "no delay", "no start", "period %s",
                                           "fixed before start", "not set"};
    VeskReportDef def = Passing();
    def.SetpointList = {{0, "", 400.0, 5.0, -5.0}, {1, "", 600.0, 5.0, -5.0}};
    def.StabilityStartDefList = {{0, 0, TestTime(2024, 5, 13, 23, 0, 0)}, {1, 0, def.ReportStart}};
    EXPECT_EQ(VeskWizard::StabilityFaults(def, texts), "SP 400: fixed before start\nSP 600: fixed at start");
    // A start never set (all zero, the zero time, the not-set marker) is named as not set, with
    // the report start set or not: it is no time before the report start the engineer chose.
    for (const SYSTEMTIME& reportStart : {def.ReportStart, platform::kTimeNotSet})
        for (const SYSTEMTIME& start : {SYSTEMTIME{}, SYSTEMTIME{1970, 1, 4, 1, 0, 0, 0, 0}, platform::kTimeNotSet}) {
            def.ReportStart = reportStart;
            def.StabilityStartDefList = {{0, 0, start}, {1, 0, TestTime(2024, 5, 14, 9, 0, 0)}};
            EXPECT_EQ(VeskWizard::StabilityFaults(def, texts), "SP 400: not set") << start.wYear;
        }
}

// Two thermocouples, of one kind or of both, on one channel of one data source would show the same
// readings under two positions: each repeated channel is named once with its thermocouples as the channel
// pages number them. That is a question for the engineer, not one of the refusals.
TEST(PrintingRulesTest, RepeatedChannels)
{
    using Tc = VeskReportDef::Thermocouple;
    struct Case {
        const char* what;
        std::vector<Tc> tcs;
        std::string found;  // "channel: names; ..." for each repeated channel
    };
    const Case cases[] = {
        {"every channel its own", {TcOn(0, 0, "A"), TcOn(0, 1, "B"), TcOn(1, 0, "C")}, ""},
        {"two survey thermocouples", {TcOn(0, 0, "A"), TcOn(0, 1, "B"), TcOn(0, 2, "B")}, "B: TC2 TC3;"},
        {"numbered by sequence, not list order", {TcOn(0, 4, "A"), TcOn(0, 0, "B"), TcOn(0, 2, "A")}, "A: TC3 TC5;"},
        {"three on one, two on another",
         {TcOn(0, 0, "A"), TcOn(0, 1, "B"), TcOn(0, 2, "A"), TcOn(0, 3, "B"), TcOn(0, 4, "A")},
         "A: TC1 TC3 TC5;B: TC2 TC4;"},
        {"two control thermocouples", {TcOn(1, 0, "C"), TcOn(1, 1, "C")}, "C: CTC1 CTC2;"},
        {"a survey and a control thermocouple", {TcOn(1, 0, "A"), TcOn(0, 0, "A")}, "A: TC1 CTC1;"},
        {"across kinds and within one, in channel page order",
         {TcOn(1, 1, "C"), TcOn(0, 3, "B"), TcOn(1, 0, "A"), TcOn(0, 2, "A"), TcOn(1, 2, "B"), TcOn(0, 1, "A")},
         "A: TC2 TC3 CTC1;B: TC4 CTC3;"},
        {"a control thermocouple on the other data source", {TcOn(0, 0, "A", 0), TcOn(1, 0, "A", 1)}, ""},
        {"the same name in the other data source", {TcOn(0, 0, "A", 0), TcOn(0, 1, "A", 1)}, ""},
        {"channels not chosen yet", {TcOn(0, 0, ""), TcOn(0, 1, ""), TcOn(0, 2, "A")}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VeskReportDef def = Passing();
        def.TcList = c.tcs;
        std::string found;
        for (const VeskWizard::RepeatedChannel& r : VeskWizard::RepeatedChannels(def, "TC", "CTC")) {
            found += r.channel + ":";
            for (const std::string& name : r.thermocouples) found += " " + name;
            found += ";";
        }
        EXPECT_EQ(found, c.found);
        EXPECT_EQ(VeskWizard::CheckReportSettings(def, ""), "");
    }
}

// A shared channel is read once, with its first thermocouple's correction: only factors in use that
// differ at a setpoint of the survey make the thermocouples on it a refusal.
TEST(PrintingRulesTest, SharedChannelsWithDifferentCorrections)
{
    using Tc = VeskReportDef::Thermocouple;
    using C = VeskReportDef::Correction;
    struct Case {
        const char* what;
        std::vector<Tc> tcs;
        int useTc, useInstrument;
        std::vector<C> tcCorrections, instrumentCorrections;
        std::string found;
    };
    const std::vector<Tc> shared{TcOn(0, 0, "A"), TcOn(0, 1, "B"), TcOn(0, 2, "A")};
    const Case cases[] = {
        {"equal factors", shared, 1, 1, {{0, 0, 1.5}, {0, 2, 1.5}}, {{0, 0, -1}, {0, 2, -1}}, ""},
        {"thermocouple factors differ", shared, 1, 0, {{0, 2, 1.5}}, {}, "A: TC1 TC3;"},
        {"differing factors not in use", shared, 0, 1, {{0, 2, 1.5}}, {}, ""},
        {"instrument factors differ", shared, 0, 1, {}, {{0, 0, 0.5}}, "A: TC1 TC3;"},
        {"the sums are equal", shared, 1, 1, {{0, 0, 1.0}}, {{0, 2, 1.0}}, ""},
        {"a factor of a setpoint the survey no longer has", shared, 1, 1, {{3, 2, 1.5}}, {}, ""},
        {"the same name in the other data source", {TcOn(0, 0, "A", 0), TcOn(0, 1, "A", 1)}, 1, 1, {{0, 1, 1.5}}, {}, ""},
        {"control thermocouples on one channel", {TcOn(0, 0, "A"), TcOn(1, 0, "C"), TcOn(1, 1, "C")}, 1, 1,
         {{0, 0, 1.5}}, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VeskReportDef def = Passing();
        def.TcList = c.tcs;
        def.UseTcCorrection = c.useTc;
        def.UseInstrumentCorrection = c.useInstrument;
        def.TcCorrectionList = c.tcCorrections;
        def.InstrumentCorrectionList = c.instrumentCorrections;
        std::string found;
        for (const VeskWizard::RepeatedChannel& r : VeskWizard::CorrectionConflicts(def, "TC", "CTC")) {
            found += r.channel + ":";
            for (const std::string& name : r.thermocouples) found += " " + name;
            found += ";";
        }
        EXPECT_EQ(found, c.found);
        EXPECT_EQ(VeskWizard::CheckReportSettings(def, ""), c.found.empty() ? "" : "TC_CHANNEL_CORRECTIONS_DIFFER");
    }
}

// A survey without setpoints has nothing to pass or fail: refused, even with stability starts left
// from setpoints since removed, and before the stability check asks for starts it cannot have.
TEST(PrintingRulesTest, ASurveyNeedsSetpoints)
{
    VeskReportDef def = Passing();
    EXPECT_EQ(VeskWizard::CheckSetpoints(def), "");
    def.SetpointList.clear();
    EXPECT_EQ(VeskWizard::CheckSetpoints(def), "SURVEY_NO_SETPOINTS");
    EXPECT_EQ(VeskWizard::CheckReportSettings(def, ""), "SURVEY_NO_SETPOINTS");
    def.StabilityStartDefList.clear();
    EXPECT_EQ(VeskWizard::CheckReportSettings(def, ""), "SURVEY_NO_SETPOINTS");
}

// The refusal names each setpoint whose start is wrong and what is wrong with it; a profile's
// stability starts (none: a fixed start at the report start for every setpoint) say it of each.
// A setpoint without a start of its own (added since the stability page was last stored) is named
// after the faulty starts.
TEST(PrintingRulesTest, StabilityFaultsNameTheSetpointAndTheFault)
{
    const VeskWizard::StabilityTexts texts{"none", "SP %s:", "fixed at start", "no delay", "no start", "period %s",
                                           "fixed before start", "not set"};
    VeskReportDef def = Passing();
    def.SetpointList = {{0, "", 400.0, 5.0, -5.0}, {1, "", 602.5, 5.0, -5.0}, {2, "", 800.0, 5.0, -5.0}};
    EXPECT_EQ(VeskWizard::StabilityFaults(def, texts), "SP 602.5: no start\nSP 800: no start");
    EXPECT_EQ(VeskWizard::CheckReportSettings(def, ""), "STABILITY_CRITERIA_BAD_SETTINGS");
    def.StabilityStartDefList = {def.StabilityStartDefList[0], {1, 2, platform::kTimeNotSet},
                                 {2, 0, TestTime(2024, 5, 14, 9, 0, 0)}};
    EXPECT_EQ(VeskWizard::StabilityFaults(def, texts), "");
    EXPECT_EQ(VeskWizard::CheckReportSettings(def, ""), "");
    def.StabilityStartDefList.erase(def.StabilityStartDefList.begin());
    def.StabilityStartDefList[0].CriteriaType = 1;  // a delay of 0
    EXPECT_EQ(VeskWizard::StabilityFaults(def, texts), "SP 602.5: no delay\nSP 400: no start");
    SYSTEMTIME noDelay = platform::kTimeNotSet;
    def.StabilityStartDefList = {{0, 0, def.ReportStart}, {1, 1, noDelay}, {2, 0, TestTime(2024, 5, 14, 9, 0, 0)}};
    EXPECT_EQ(VeskWizard::StabilityFaults(def, texts), "SP 400: fixed at start\nSP 602.5: no delay");
    def.StabilityStartDefList.clear();
    EXPECT_EQ(VeskWizard::StabilityFaults(def, texts), "none");
}

TEST(PrintingRulesTest, SurveyThermocouplesGoFirst)
{
    VeskReportDef def;
    def.TcList = {Tc(1, 1), Tc(0, 1), Tc(1, 2), Tc(0, 2), Tc(5, 9)};
    VeskWizard::OrderThermocouples(def);
    const std::vector<VeskReportDef::Thermocouple> expected = {Tc(0, 1), Tc(0, 2), Tc(1, 1), Tc(1, 2)};
    EXPECT_EQ(def.TcList, expected);
}

TEST(PrintingRulesTest, ArchiveStemPhaseTagsAndImages)
{
    EXPECT_EQ(VeskWizard::ArchiveStem(TestTime(2024, 3, 5, 10, 0, 0, 123)), "2024030510000000123");
    EXPECT_EQ(VeskWizard::ArchiveStem(TestTime(987, 12, 31, 23, 59, 59, 999)), "0987123123595900999");
    EXPECT_EQ(VeskWizard::PhaseTag("DS1.Power.L1"), "L1");
    EXPECT_EQ(VeskWizard::PhaseTag("Power"), "Power");
    EXPECT_EQ(VeskWizard::PhaseTag(".L1"), ".L1");
    EXPECT_EQ(VeskWizard::PhaseTag("DS1."), "");
    VeskReportDef def;
    def.ThermalImageList = {{0, 1, "a", "/img/one.png"}, {1, 1, "b", "/img/one.png"}, {2, 1, "c", "/img/ONE.png"},
                            {3, 0, "d", "/img/off.png"}, {4, 1, "e", ""}};
    EXPECT_EQ(VeskWizard::ThermalImagePaths(def), (std::vector<std::string>{"/img/one.png", "/img/ONE.png"}));
}

// ---------------------------------------------------------------------------------------------
// The upload against a fresh central database on SQLite, with the program's local database.

class UploadTest : public vaultry_test::CentralTest {
protected:
    void SetUp() override
    {
        WizardTest::Survey();  // opens the local configuration database
        CentralTest::SetUp();
        SeedLists();
        def.ReportNumber = "V-100";
        def.CustomerName = "Acme";
        def.ReportGenerated = true;
        def.GenerationTime = TestTime(2024, 3, 5, 10, 0, 0, 123);
        def.PdfFilePath = folder_ + "/";
        def.OutputFileName = WriteFile("report.pdf", "%PDF-1.4 test");
        def.ReportStart = TestTime(2024, 3, 5, 6, 0, 0);
        def.ReportEnd = TestTime(2024, 3, 5, 9, 0, 0);
        def.Voltage = 400;
        def.EnergyTrendList = {"DS1.Power.L1", "DS1.Power.L2", "DS1.Power.L3"};
        login = {Param().Server, Param().User, Param().Password, Param().Database};
    }
    static int LocalRecords(const std::string& number) { return WizardTest::GeneratedReportRecords(number); }
    platform::ScopedEnv driver{"VESK_CENTRAL_DRIVER", "SQLite3"};
    VeskReportDef def;
    VeskWizard::CentralLogin login;
};

TEST_P(UploadTest, ArchivesRecordAndCentralRowsThenNotTwice)
{
    const std::string history = WriteFile("T_1.quvo", "history");
    const std::string image = WriteFile("image.png", "png");
    def.ThermalImageList = {{0, 1, "a", image}, {1, 1, "b", image}};
    EXPECT_EQ(VeskWizard::UploadReport(def, login, {history, ""}), "UPLOAD_COMPLETE");
    EXPECT_TRUE(fs::is_regular_file(folder_ + "/2024030510000000123D.zip"));
    EXPECT_TRUE(fs::is_regular_file(folder_ + "/2024030510000000123I.zip"));
    EXPECT_FALSE(def.ReportGenerated);
    EXPECT_EQ(LocalRecords("V-100"), 0);  // accepted: the local record is gone
    EXPECT_EQ(Count("tabVeskData"), 1);
    EXPECT_EQ(Column("SELECT Phase1Tag FROM tabVeskEnergyData")[0], "L1");
    EXPECT_EQ(Column("SELECT Phase3Tag FROM tabVeskEnergyData")[0], "L3");
    EXPECT_EQ(VeskWizard::UploadReport(def, login, {}), "GENERATE_REPORT_BEFORE_UPLOAD");
}

TEST_P(UploadTest, NoArchivesAndTwoPointsGiveEmptyTags)
{
    def.EnergyTrendList = {"DS1.Power.L1", "DS1.Power.L2"};
    EXPECT_EQ(VeskWizard::UploadReport(def, login, {}), "UPLOAD_COMPLETE");
    EXPECT_FALSE(fs::exists(folder_ + "/2024030510000000123D.zip"));
    EXPECT_FALSE(fs::exists(folder_ + "/2024030510000000123I.zip"));
    EXPECT_EQ(Column("SELECT Phase1Tag FROM tabVeskEnergyData")[0].value_or(""), "");
    EXPECT_EQ(Count("tabVeskData"), 1);
}

TEST_P(UploadTest, OnlyExistingRegularFilesAreArchived)
{
    const std::string vanished = folder_ + "/T_gone.quvo";
    for (const std::string& picked : {vanished, folder_}) {
        SCOPED_TRACE(picked);
        EXPECT_EQ(VeskWizard::UploadReport(def, login, {picked}), "UPLOAD_FAILED");
        EXPECT_EQ(LocalRecords("V-100"), 0);
        EXPECT_TRUE(def.ReportGenerated);
        EXPECT_EQ(Count("tabVeskData"), 0);
    }
}

TEST_P(UploadTest, RefusedByTheCentralDatabaseKeepsTheLocalRecord)
{
    def.ReportNumber = "NOT-KNOWN";
    EXPECT_EQ(VeskWizard::UploadReport(def, login, {}), "UPLOAD_FAILED");
    EXPECT_EQ(LocalRecords("NOT-KNOWN"), 1);
    EXPECT_TRUE(def.ReportGenerated);
    def.ReportNumber.clear();
    EXPECT_EQ(VeskWizard::UploadReport(def, login, {}), "REPORT_NUMBER_FOR_UPLOAD");
}

INSTANTIATE_TEST_SUITE_P(Sqlite, UploadTest, testing::Values(vaultry_test::Backend::Sqlite), vaultry_test::BackendName);

}  // namespace
