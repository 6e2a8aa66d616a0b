// The channel, setpoint and stability rules on the survey definition.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <vector>

#include "VeskWizard/PrintingRules.h"
#include "VeskWizard/RecordingTimes.h"
#include "VeskWizard/SurveyTables.h"
#include "WizardFixture.h"
#include "platform/systemtime.h"

using namespace VeskWizard;

namespace {

using WizardTest::Tc;

std::vector<ChannelRow> RowsOf(const std::vector<Thermocouple>& entries)
{
    std::vector<ChannelRow> rows;
    for (const Thermocouple& tc : entries) rows.push_back({tc.DataSourceType, tc.Channel, tc.Serial});
    return rows;
}

}  // namespace

TEST(ChannelTables, ACountOfThreeWithFiveTagsTakesTheFirstThree)
{
    const std::vector<std::string> tags{"tag1", "tag2", "tag3", "tag4", "tag5"};
    std::vector<ChannelRow> rows;
    SetChannelCount(rows, 3, true, true, tags, 0);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].channel, "tag1");
    EXPECT_EQ(rows[2].channel, "tag3");
    // Down to one keeps the first; up to seven again takes tags 2 to 5, then empty rows.
    SetChannelCount(rows, 1, true, true, tags, 0);
    SetChannelCount(rows, 7, true, true, tags, 0);
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows[1].channel, "tag2");
    EXPECT_EQ(rows[4].channel, "tag5");
    EXPECT_EQ(rows[5].channel, "");
    // Without instrument and group names, or on the control tab, new channels stay empty.
    std::vector<ChannelRow> unnamed;
    SetChannelCount(unnamed, 2, true, false, tags, 0);
    EXPECT_EQ(unnamed[0].channel, "");
    std::vector<ChannelRow> control;
    SetChannelCount(control, 2, false, true, tags, 1);
    EXPECT_EQ(control[1].channel, "");
    EXPECT_EQ(control[1].slot, 1);
}

TEST(ChannelTables, StoringRenumbersAndLeavesTheOtherTypeFirst)
{
    std::vector<Thermocouple> tcList{Tc(0, 5, "c"), Tc(1, 0, "ctc", "control"), Tc(0, 0, "a", "front"), Tc(0, 2, "b", "back")};
    std::vector<Thermocouple> working = TabEntries(tcList, 0);
    ASSERT_EQ(working.size(), 3u);
    EXPECT_EQ(working[0].Channel, "a");
    EXPECT_EQ(working[1].Channel, "b");
    EXPECT_EQ(working[2].Channel, "c");
    StoreTabRows(tcList, working, 0, RowsOf(working));
    ASSERT_EQ(tcList.size(), 4u);
    EXPECT_EQ(tcList[0].Type, 1);
    EXPECT_EQ(tcList[0].PositionComment, "control");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(tcList[static_cast<std::size_t>(i + 1)].SequenceNumber, i);
    EXPECT_EQ(tcList[1].Channel, "a");
    EXPECT_EQ(tcList[1].PositionComment, "front");
    EXPECT_EQ(tcList[3].Channel, "c");

    // Fewer rows drop the trailing entries with their comments; more rows come back empty.
    std::vector<ChannelRow> rows = RowsOf(working);
    rows.resize(1);
    StoreTabRows(tcList, working, 0, rows);
    EXPECT_EQ(tcList.size(), 2u);
    rows.resize(2);
    StoreTabRows(tcList, working, 0, rows);
    ASSERT_EQ(tcList.size(), 3u);
    EXPECT_EQ(tcList[2].PositionComment, "");
    // A count of 0 removes every entry of the tab's type.
    StoreTabRows(tcList, working, 0, {});
    ASSERT_EQ(tcList.size(), 1u);
    EXPECT_EQ(tcList[0].Type, 1);
}

// Control thermocouples numbered 8 and 9 (as a profile from elsewhere may number them) come back
// from the control tab as 0 and 1: the BAC5621 pairs and trend lines that named them follow, the
// survey side of each stays, and what named a thermocouple that lost its row goes with it.
TEST(ChannelTables, PairsAndTrendLinesFollowTheirThermocoupleToItsNewNumber)
{
    using Def = ReportTessel::VeskReportDef;
    struct Case {
        const char* name;
        std::size_t rowsKept;
        std::vector<Def::BAC5621Compare> pairs;
        std::vector<int> controlLines;  // numbers of the control trend lines, setpoint 0
    } cases[] = {
        {"both rows kept", 2, {{0, 0}, {7, 1}}, {0, 1}},
        {"the second row removed", 1, {{0, 0}}, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Def def;
        def.TcList = {Tc(0, 0, "TC 1(1)"), Tc(0, 7, "TC 8(8)"), Tc(1, 8, "TC 9(9)"), Tc(1, 9, "TC 10(10)")};
        def.BAC5621Analysis.Enabled = 1;
        def.BAC5621Analysis.CompareList = {{0, 8}, {7, 9}};
        def.TrendLineList = {{1, 0, 0, 0}, {1, 0, 7, 0}, {1, 0, 8, 1}, {1, 0, 9, 1}};
        std::vector<Thermocouple> working = TabEntries(def.TcList, Thermocouple::TYPE_CONTROL);
        std::vector<ChannelRow> rows = RowsOf(working);
        rows.resize(c.rowsKept);
        FollowRenumbering(def, Thermocouple::TYPE_CONTROL, StoreTabRows(def.TcList, working, Thermocouple::TYPE_CONTROL, rows));
        EXPECT_EQ(def.BAC5621Analysis.CompareList, c.pairs);
        std::vector<int> controlLines;
        for (const Def::TrendLine& line : def.TrendLineList)
            if (line.TcType == Thermocouple::TYPE_CONTROL) controlLines.push_back(line.TcSequenceNumber);
        EXPECT_EQ(controlLines, c.controlLines);
        EXPECT_EQ(def.TrendLineList.size(), 2 + c.rowsKept);  // the survey lines stay
    }

    // Two thermocouples that swap numbers keep their own pairs.
    Def def;
    def.BAC5621Analysis.CompareList = {{0, 1}, {3, 0}};
    FollowRenumbering(def, Thermocouple::TYPE_CONTROL, {{0, 1}, {1, 0}});
    EXPECT_EQ(def.BAC5621Analysis.CompareList, (std::vector<Def::BAC5621Compare>{{0, 0}, {3, 1}}));
    // The survey tab renumbers the survey side and leaves the control side alone.
    FollowRenumbering(def, Thermocouple::TYPE_NORMAL, {{0, 0}, {3, 1}});
    EXPECT_EQ(def.BAC5621Analysis.CompareList, (std::vector<Def::BAC5621Compare>{{0, 0}, {1, 1}}));
}

TEST(ChannelTables, TheTagsOfAHistoryFolderAreTheChannelNames)
{
    WizardTest::App();
    DataSourceEntry source;
    source.SourceType = 1;
    source.CustomArchive = WizardTest::SampleHistoryFolder();
    source.InstrumentName = "Furnace 2(3)";
    source.GroupName = "Zone A(1)";
    const std::vector<std::string> names = FetchChannelNames(source);
    EXPECT_EQ(names.size(), 3u);
    source.GroupName = "No such group";
    EXPECT_TRUE(FetchChannelNames(source).empty());
}

TEST(SetpointTables, DefaultTolerancesAndTypedNumbers)
{
    const std::vector<TemperatureRange> none;
    const struct {
        double value, low, high;
    } bands[] = {{1000, -50, 50}, {50, -5, 5}, {-200, -10, 10}, {0, -5, 5}, {100, -5, 5}, {200, -10, 10}};
    for (const auto& band : bands) {
        const Tolerances t = DefaultTolerances(none, band.value);
        EXPECT_DOUBLE_EQ(t.low, band.low) << band.value;
        EXPECT_DOUBLE_EQ(t.high, band.high) << band.value;
    }
    TemperatureRange range;
    range.From = 800;
    range.To = 1200;
    range.ToleranceLow = TemperatureRange::NO_LIMIT;
    range.ToleranceHigh = 10;
    const Tolerances ranged = DefaultTolerances({range}, 900);
    EXPECT_EQ(ranged.low, std::numeric_limits<double>::lowest());
    EXPECT_EQ(ranged.high, 10);
    EXPECT_DOUBLE_EQ(DefaultTolerances({range}, 1300).high, 65);

    EXPECT_FALSE(LeadingNumber("abc"));
    EXPECT_FALSE(LeadingNumber(""));
    EXPECT_EQ(LeadingNumber("12abc"), 12.0);
    EXPECT_EQ(LeadingNumber("  -7.5"), -7.5);
}

// A typed number is decimal: words C reads as numbers ("nan", "inf") and hexadecimal are not.
TEST(SetpointTables, LeadingNumbersAreDecimal)
{
    const struct {
        const char* text;
        std::optional<double> value;
    } cases[] = {{"nan", std::nullopt}, {"-nan", std::nullopt}, {"inf", std::nullopt}, {"-Infinity", std::nullopt},
                 {"0x10", 0.0},         {"+2", 2.0},            {"--2", std::nullopt},  {".5", 0.5},
                 {"-.5x", -0.5},        {".", std::nullopt},    {"5e", 5.0},            {"1e3m", 1000.0},
                 {"1e400", std::nullopt}, {"1e-400", 0.0},      {"\t 7", 7.0},          {"12,5", std::nullopt},
                 {"7, 25", 7.0},        {"\u22122", -2.0},       {"\u2212\u22122", std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(LeadingNumber(c.text), c.value) << c.text;
    EXPECT_EQ(ReadNumber("nan"), 0.0);
    EXPECT_EQ(ReadNumber("1e400"), 0.0);
}

TEST(StabilityTables, RowsFollowTheSetpointsAndStoreOneDefinitionEach)
{
    setenv("TZ", "UTC", 1);
    tzset();
    std::vector<Setpoint> setpoints(3);
    for (int i = 0; i < 3; ++i) setpoints[static_cast<std::size_t>(i)].SequenceNumber = 2 - i;
    const std::vector<Setpoint> sorted = SortedSetpoints(setpoints);
    EXPECT_EQ(sorted[0].SequenceNumber, 0);
    SYSTEMTIME reportStart{};
    reportStart.wYear = 2024;
    reportStart.wMonth = 3;
    reportStart.wDay = 5;
    reportStart.wHour = 10;
    StabilityStartDef delay;
    delay.SpNumber = 1;
    delay.CriteriaType = 1;
    delay.Start = SYSTEMTIME{};
    delay.Start.wMinute = 30;
    StabilityStartDef stray;
    stray.SpNumber = 7;  // no such setpoint
    stray.CriteriaType = 2;
    const std::vector<CriteriaRow> rows = BuildCriteriaRows(sorted, {delay, stray});
    ASSERT_EQ(rows.size(), 3u);
    // A setpoint without a definition starts after the default delay, which a run accepts.
    EXPECT_EQ(rows[0].type, 1);
    EXPECT_EQ(rows[0].delayMinutes, kDefaultDelayMinutes);
    EXPECT_EQ(rows[1].type, 1);
    EXPECT_EQ(rows[1].delayMinutes, 30);
    const std::vector<StabilityStartDef> stored = StoreCriteriaRows(rows);
    ASSERT_EQ(stored.size(), 3u);  // the definition of setpoint 7 is gone
    EXPECT_EQ(stored[1].Start.wHour, 30);
    EXPECT_EQ(stored[1].Start.wMinute, 30);
    EXPECT_EQ(stored[1].Start.wSecond, 30);
    EXPECT_EQ(stored[0].CriteriaType, 1);
    EXPECT_EQ(stored[0].Start.wMinute, kDefaultDelayMinutes);
    // A fixed start chosen for a row is not set until the engineer picks its time, and is stored
    // as not set; a stored start of 1971 or before reads back as not set, a real one as itself.
    EXPECT_EQ(DefaultCriteria(0, kCriteriaRealTime).startSeconds, kStartNotSet);
    StabilityStartDef fixed;
    fixed.CriteriaType = kCriteriaRealTime;
    for (const SYSTEMTIME& start : {SYSTEMTIME{}, SYSTEMTIME{1970, 1, 4, 1, 0, 0, 0, 0}, platform::kTimeNotSet}) {
        fixed.Start = start;
        const std::vector<CriteriaRow> notSet = BuildCriteriaRows(sorted, {fixed});
        EXPECT_EQ(notSet[0].startSeconds, kStartNotSet) << start.wYear;
        EXPECT_FALSE(RealTimeStartSet(StoreCriteriaRows(notSet)[0].Start)) << start.wYear;
    }
    fixed.Start = reportStart;
    const std::vector<CriteriaRow> set = BuildCriteriaRows(sorted, {fixed});
    EXPECT_EQ(set[0].startSeconds, ClockSeconds(reportStart));
    const SYSTEMTIME fixedStored = StoreCriteriaRows(set)[0].Start;
    EXPECT_EQ(std::vector<int>({fixedStored.wYear, fixedStored.wMonth, fixedStored.wDay, fixedStored.wHour,
                                fixedStored.wMinute}),
              std::vector<int>({2024, 3, 5, 10, 0}));
}

// Every delay or search a row gets without the engineer typing one is one the check before a run
// accepts: the rows of setpoints without definitions, and Elapsed Time and Analysis Time chosen in
// the grid, with the report start set and not set (they used to start at a delay of 0, which Print
// then refused). A Real Time start chosen in the grid is the one default a run refuses: it used to
// be the report start and ten minutes, which Print took, judging every setpoint on the same ten
// minutes of the report.
TEST(StabilityTables, EveryDefaultStartIsOneARunAcceptsButAnUnsetRealTime)
{
    SYSTEMTIME reportStart{};
    reportStart.wYear = 2024;
    reportStart.wMonth = 3;
    reportStart.wDay = 5;
    reportStart.wHour = 10;
    for (const SYSTEMTIME& start : {reportStart, SYSTEMTIME{}}) {
        ReportTessel::VeskReportDef def;
        def.ReportStart = start;
        def.StablePeriod = 30;
        def.SetpointList = {{0, "", 700, 5, -5}, {1, "", 800, 5, -5}, {2, "", 900, 5, -5}};
        std::vector<CriteriaRow> rows = BuildCriteriaRows(def.SetpointList, {});
        for (int type : {kCriteriaElapsedTime, kCriteriaAnalysis})
            rows.push_back(DefaultCriteria(static_cast<int>(rows.size()), type));
        for (std::size_t i = 3; i < rows.size(); ++i)
            def.SetpointList.push_back({static_cast<int>(i), "", 1000.0 + 100.0 * static_cast<double>(i), 5, -5});
        def.StabilityStartDefList = StoreCriteriaRows(rows);
        StabilityTexts texts{"none", "%s", "at start", "no delay", "no start", "no period", "before start", "not set"};
        EXPECT_EQ(StabilityFaults(def, texts), "") << "report start year " << start.wYear;
        EXPECT_EQ(CheckStability(def), "") << "report start year " << start.wYear;

        rows.push_back(DefaultCriteria(static_cast<int>(rows.size()), kCriteriaRealTime));
        def.SetpointList.push_back({static_cast<int>(rows.size() - 1), "", 1500.0, 5, -5});
        def.StabilityStartDefList = StoreCriteriaRows(rows);
        EXPECT_EQ(StabilityFaults(def, texts), "1500 not set") << "report start year " << start.wYear;
    }
    // The cell and the check take the same delays.
    for (int minutes : {0, 1, 30, 65535}) {
        ReportTessel::VeskReportDef def;
        def.StablePeriod = 30;
        def.SetpointList = {{0, "", 700, 5, -5}};
        def.StabilityStartDefList = StoreCriteriaRows({{0, kCriteriaElapsedTime, 0, minutes}});
        EXPECT_EQ(CheckStability(def).empty(), ParseDelay(std::to_string(minutes)).has_value()) << minutes;
    }
}

TEST(StabilityTables, GeneralValuesAndDelaysSurviveShowingAndHiding)
{
    EXPECT_EQ(WholeNumberText(5.9), "5");
    EXPECT_EQ(WholeNumberText(-5.9), "-5");
    // Shown and stored without an edit: 5.9 stays 5.9.
    EXPECT_EQ(StoredGeneralValue("5", "5", 5.9), 5.9);
    EXPECT_EQ(StoredGeneralValue("7", "5", 5.9), 7.0);
    EXPECT_EQ(ParseDelay("30"), 30);
    EXPECT_FALSE(ParseDelay("-5"));
    EXPECT_FALSE(ParseDelay("0"));
    EXPECT_FALSE(ParseDelay("1.5"));
    EXPECT_FALSE(ParseDelay("65536"));
    EXPECT_EQ(ParseDelay("65535"), 65535);
}

TEST(SetpointTables, TypedNumbersReadTheSameUnderACommaLocale)
{
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "no de_DE.UTF-8 locale";
    const struct {
        const char* text;
        double value;
    } cases[] = {{"12.5", 12.5}, {"12,5", 0.0}, {" -0.25x", -0.25}, {"abc", 0.0}, {"", 0.0}};
    for (const auto& c : cases) EXPECT_EQ(ReadNumber(c.text), c.value) << c.text;
    EXPECT_EQ(StoredGeneralValue("7.5", "5", 5.9), 7.5);
    std::setlocale(LC_ALL, previous.c_str());
}
