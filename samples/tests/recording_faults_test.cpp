// The sample survey recorded with faults a recorder meets: readings marked bad or not a number, and
// the recorder stopped for a while. A survey thermocouple left without readings through a stable
// period or a stretch of it gives no report, and the failure names it, the setpoint and the times;
// so does one that came within a band unseen, the recorder stopped just before. A single lost
// reading is let pass.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <ostream>
#include <regex>
#include <string>

#include "Docwright/Docwright.h"
#include "Docwright/SurveyCalc.h"
#include "Tessel/TableElements.h"
#include "TestFiles.h"
#include "platform/scoped_env.h"
#include "platform/systemtime.h"
#include "sample_report.h"
#include "sample_survey.h"

namespace {
namespace fs = std::filesystem;
using Docwright::CalcFailure;
using vesk_sample::RecordingFaults;

constexpr std::uint8_t kBad = 2;
const double kNotANumber = std::numeric_limits<double>::quiet_NaN();
const double kInfinity = std::numeric_limits<double>::infinity();

// Point 2 (TC3) from minute `from` up to `to` (excluded).
bool Tc3Within(int k, int p, int from, int to) { return p == 2 && k >= from && k < to; }

struct FaultCase {
    const char* name;
    RecordingFaults faults;
    bool made;           // a report is made (and passes)
    int tc;              // otherwise: the thermocouple named (0-based in the definition's list)
    int setpoint;        // its setpoint's number
    int missingFrom;     // and the minutes the readings are missing between
    int missingUntil;
    CalcFailure::Kind what = CalcFailure::READINGS_MISSING;  // and what the failure says of them
    int reportStart = 0;  // the minute the report period begins
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

// The sample's stable periods: minutes 53-83 (400), 143-173 (600) and 243-273 (800).
const FaultCase kCases[] = {
    {"tc3_marked_bad_through_the_first_stable_period",
     {{}, [](int k, int p) { return Tc3Within(k, p, 50, 90) ? kBad : std::uint8_t{0}; }, {}}, false, 2, 0, 53, 83},
    {"one_reading_marked_bad", {{}, [](int k, int p) { return Tc3Within(k, p, 70, 71) ? kBad : std::uint8_t{0}; }, {}},
     true, 0, 0, 0, 0},
    {"one_reading_not_a_number",
     {[](int k, int p, double reading) { return Tc3Within(k, p, 160, 161) ? kNotANumber : reading; }, {}, {}}, true, 0,
     0, 0, 0},
    // Every thermocouple: the first in name order is named.
    {"recorder_stopped_twenty_minutes_mid_hold", {{}, {}, [](int k) { return k >= 60 && k < 80; }}, false, 0, 0, 59,
     80},
    // Told to the good reading after the stretch, past the stable end (minute 173).
    {"tc3_marked_bad_for_most_of_a_stable_period",
     {{}, [](int k, int p) { return Tc3Within(k, p, 150, 190) ? kBad : std::uint8_t{0}; }, {}}, false, 2, 1, 149, 190},
    {"tc3_marked_bad_for_three_minutes",
     {{}, [](int k, int p) { return Tc3Within(k, p, 250, 253) ? kBad : std::uint8_t{0}; }, {}}, false, 2, 2, 249, 253},
    {"tc3_not_a_number_for_three_minutes",
     {[](int k, int p, double reading) { return Tc3Within(k, p, 60, 63) ? kNotANumber : reading; }, {}, {}}, false, 2,
     0, 59, 63},
    // Infinity with a good status is no temperature either, in double or in single precision.
    {"tc3_infinite_for_three_minutes",
     {[](int k, int p, double reading) { return Tc3Within(k, p, 160, 163) ? kInfinity : reading; }, {}, {}}, false, 2,
     1, 159, 163},
    {"tc3_minus_infinite_for_three_minutes_in_single_precision",
     {[](int k, int p, double reading) { return Tc3Within(k, p, 260, 263) ? -kInfinity : reading; }, {}, {}, {}, true},
     false, 2, 2, 259, 263},
    // One reading between two stops is no recording interval for either of them.
    {"recorder_stopped_twice_around_one_reading",
     {{}, {}, [](int k) { return (k >= 60 && k < 70) || (k >= 71 && k < 81); }}, false, 0, 0, 59, 70},
    // A recorder set to read every five minutes: its steps are no gap, neither where it changes its
    // interval inside a stable period (either way) nor when a stable period starts or ends inside
    // one of them; one lost reading of five minutes is let pass, two are not. With five-minute
    // readings the stable period of 400 is minutes 55-85.
    {"every_five_minutes_from_inside_the_first_stable_period_to_the_next_ramp",
     {.everyMinutes = [](int k) { return k >= 70 && k < 95 ? 5 : 1; }}, true, 0, 0, 0, 0},
    {"every_five_minutes_until_inside_the_second_stable_period",
     {.everyMinutes = [](int k) { return k < 160 ? 5 : 1; }}, true, 0, 0, 0, 0},
    {"every_five_minutes_throughout", {.everyMinutes = [](int) { return 5; }}, true, 0, 0, 0, 0},
    {"every_five_minutes_one_reading_lost",
     {.stopped = [](int k) { return k >= 60 && k < 65; }, .everyMinutes = [](int) { return 5; }}, true, 0, 0, 0, 0},
    {"every_five_minutes_three_readings_lost",
     {.stopped = [](int k) { return k >= 60 && k < 75; }, .everyMinutes = [](int) { return 5; }}, false, 0, 0, 55,
     75},
    // Stopped for ten minutes just as it changed to five-minute readings: more than one of those.
    {"stopped_as_it_changed_to_five_minutes",
     {.stopped = [](int k) { return k >= 70 && k < 80; }, .everyMinutes = [](int k) { return k >= 70 && k < 95 ? 5 : 1; }},
     false, 0, 0, 69, 80},
    // Stopped twice around one reading as the furnace came within the threshold of 400: TC1 is
    // there at that reading, and got there somewhere in the ten minutes before.
    {"recorder_stopped_twice_around_one_reading_at_the_crossing",
     {.stopped = [](int k) { return k >= 25 && k < 45 && k != 35; }}, false, 0, 0, 24, 35,
     CalcFailure::CROSSING_UNSEEN},
    // A report period begun just before the furnace comes within the threshold of 400 (minute 35):
    // TC3's readings stop early in the stable period, before the report start plus a stable
    // period's length.
    {"tc3_marked_bad_from_early_in_a_stable_period_near_the_report_start",
     {{}, [](int k, int p) { return Tc3Within(k, p, 60, 90) ? kBad : std::uint8_t{0}; }, {}}, false, 2, 0, 59, 83,
     CalcFailure::READINGS_MISSING, 30},
};

class RecordingFaultsTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(RecordingFaultsTest, ReadingsMissingFromAStablePeriodAreNamed)
{
    const FaultCase& c = GetParam();
    const platform::ScopedEnv zone("TZ", "UTC");
    const fs::path folder =
        fs::temp_directory_path() / ("vesk-recording-faults-" + std::to_string(::getpid()) + "-" + c.name);
    fs::remove_all(folder);
    fs::create_directories(folder);
    ASSERT_TRUE(vesk_sample::WriteSurveyFolder(folder.string(), c.faults));
    const vesk_sample::ReportRun run =
        vesk_sample::MakeSampleReport(folder.string(), "", "A4", false, VESK_BIN_DIR,
                                      [&](ReportTessel::VeskReportDef& def) { def.ReportStart = vesk_sample::At(c.reportStart); });
    const CalcFailure failure = run.Failure;
    fs::remove_all(folder);
    if (c.made) {
        EXPECT_EQ(run.CreateRc, Docwright::CALC_OK) << run.Error;
        EXPECT_EQ(run.Definition.Result, ReportTessel::VeskReportDef::RESULT_PASS);
        return;
    }
    EXPECT_NE(run.CreateRc, Docwright::CALC_OK) << "a report of a stable period without readings";
    EXPECT_EQ(failure.What, c.what) << run.Error;
    EXPECT_EQ(failure.Tag, Docwright::TcTagName(run.Definition, run.Definition.TcList[static_cast<std::size_t>(c.tc)]));
    EXPECT_EQ(failure.Setpoint, c.setpoint);
    EXPECT_EQ(platform::ToMillis1601(run.Clock.Fields(failure.After)), platform::ToMillis1601(vesk_sample::At(c.missingFrom)));
    EXPECT_EQ(platform::ToMillis1601(run.Clock.Fields(failure.Until)), platform::ToMillis1601(vesk_sample::At(c.missingUntil)));
}

// A reading that is not a number is no reading in the data tables either: the cell takes the next
// reading of its five minutes, as a cell does after a reading marked bad.
TEST(RecordingFaultsTables, AReadingNotANumberIsLeftOutOfTheDataTable)
{
    const platform::ScopedEnv zone("TZ", "UTC");
    const fs::path folder = fs::temp_directory_path() / ("vesk-recording-faults-" + std::to_string(::getpid()) + "-nan");
    fs::remove_all(folder);
    fs::create_directories(folder);
    // Minute 70, 07:10, is a time of the data table of 400 (every five minutes from 06:35).
    RecordingFaults faults;
    faults.value = [](int k, int p, double reading) { return Tc3Within(k, p, 70, 71) ? kNotANumber : reading; };
    ASSERT_TRUE(vesk_sample::WriteSurveyFolder(folder.string(), faults));
    std::string cell = "<no row at 07:10:00>";
    const vesk_sample::ReportRun run = vesk_sample::MakeSampleReport(
        folder.string(), "", "A4", false, VESK_BIN_DIR, {}, [&](const ReportTessel::ReportDocument& document) {
            const auto* tables = document.GetElementAs<ReportTessel::DataTableList>();
            if (tables == nullptr || tables->Tables.empty()) return;
            for (const ReportTessel::BlockData& block : tables->Tables[0].Data.Blocks)
                if (block.Cells.size() > 3 && block.Cells[0].Text == "07:10:00") cell = block.Cells[3].Text;
        });
    fs::remove_all(folder);
    ASSERT_EQ(run.CreateRc, Docwright::CALC_OK) << run.Error;
    char next[32];
    std::snprintf(next, sizeof next, "%.1f", vesk_sample::Reading(71, 2));
    EXPECT_EQ(cell, next);
}

struct NoTemperatureCase {
    const char* name;
    double value;  // recorded with a good status for TC3 at 07:10
    bool singles;
};

void PrintTo(const NoTemperatureCase& c, std::ostream* out) { *out << c.name; }

const NoTemperatureCase kNoTemperatures[] = {
    {"infinity", kInfinity, false},
    {"minus_infinity", -kInfinity, false},
    {"not_a_number", kNotANumber, false},
    {"infinity_in_single_precision", kInfinity, true},
    {"minus_infinity_in_single_precision", -kInfinity, true},
};

class NoTemperatureTest : public ::testing::TestWithParam<NoTemperatureCase> {};

// A value that is no number, recorded with a good status inside the stable period of 400, is no
// reading: the report is made and passes, the data table cell takes the next reading of its five
// minutes, and no page prints the value ("inf", "nan") anywhere.
TEST_P(NoTemperatureTest, IsNoReadingAnywhereInTheReport)
{
    const NoTemperatureCase& c = GetParam();
    const platform::ScopedEnv zone("TZ", "UTC");
    const fs::path folder =
        fs::temp_directory_path() / ("vesk-no-temperature-" + std::to_string(::getpid()) + "-" + c.name);
    fs::remove_all(folder);
    fs::create_directories(folder / "history");
    RecordingFaults faults;
    faults.value = [&](int k, int p, double reading) { return Tc3Within(k, p, 70, 71) ? c.value : reading; };
    faults.singles = c.singles;
    ASSERT_TRUE(vesk_sample::WriteSurveyFolder((folder / "history").string(), faults));
    const std::string pdf = (folder / "report.pdf").string();
    std::string cell = "<no row at 07:10:00>";
    const vesk_sample::ReportRun run = vesk_sample::MakeSampleReport(
        (folder / "history").string(), pdf, "A4", false, VESK_BIN_DIR, {},
        [&](const ReportTessel::ReportDocument& document) {
            const auto* tables = document.GetElementAs<ReportTessel::DataTableList>();
            if (tables == nullptr || tables->Tables.empty()) return;
            for (const ReportTessel::BlockData& block : tables->Tables[0].Data.Blocks)
                if (block.Cells.size() > 3 && block.Cells[0].Text == "07:10:00") cell = block.Cells[3].Text;
        });
    const std::string text = GeneratorTest::RunCommand("pdftotext -layout '" + pdf + "' -");
    fs::remove_all(folder);
    ASSERT_EQ(run.CreateRc, Docwright::CALC_OK) << run.Error;
    ASSERT_EQ(run.GenerateRc, 0);
    EXPECT_EQ(run.Definition.Result, ReportTessel::VeskReportDef::RESULT_PASS);
    char next[32];
    std::snprintf(next, sizeof next, "%.1f", vesk_sample::Reading(71, 2));
    EXPECT_EQ(cell, next);
    ASSERT_NE(text.find("07:10:00"), std::string::npos) << "no report text read";
    std::smatch printed;
    EXPECT_FALSE(std::regex_search(text, printed, std::regex(R"(\b(inf|nan)\b)", std::regex::icase)))
        << "the report prints \"" << printed.str() << "\"";
}

INSTANTIATE_TEST_SUITE_P(Values, NoTemperatureTest, ::testing::ValuesIn(kNoTemperatures),
                         [](const ::testing::TestParamInfo<NoTemperatureCase>& param) {
                             return std::string(param.param.name);
                         });

INSTANTIATE_TEST_SUITE_P(Cases, RecordingFaultsTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FaultCase>& param) { return std::string(param.param.name); });

}  // namespace
