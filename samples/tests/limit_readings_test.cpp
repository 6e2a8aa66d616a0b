// The sample survey with a correction that lands readings exactly on a tolerance limit: the
// setpoint of 400 with the band 395.1 .. 405 and TC1 corrected by -0.1, so its recorded 395.2
// reads 395.1. In binary 395.2 - 0.1 falls a unit of the last place below 400 - 4.9; the reading
// is on the limit all the same, and every step that looks at the band (entering it, leaving it,
// the automatic search for the stable window) counts it as inside, as the verdict does.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include "Tessel/TableElements.h"
#include "platform/scoped_env.h"
#include "sample_report.h"
#include "sample_survey.h"

namespace {
namespace fs = std::filesystem;
using ReportTessel::VeskReportDef;

struct LimitCase {
    const char* name;
    std::function<double(int k, int p, double reading)> value;  // recorded in place of the sample's
    int criteria;  // stability criteria of the setpoint of 400
    // What the report shows at 400 (ramp-up and lag time, TC1's lowest and TC2's highest reading
    // in the stable period) and the ramp-up time of 600.
    const char* rampUp400;
    const char* lag400;
    const char* tc1Lowest400;
    const char* tc2Highest400;
    const char* rampUp600;
};

void PrintTo(const LimitCase& c, std::ostream* out) { *out << c.name; }

// The sample holds 400 from 06:43 (every survey thermocouple in the band) to 07:40, when the ramp
// to 600 starts; delayed by ten minutes its stable period runs 06:53-07:23.
const LimitCase kCases[] = {
    // At 07:30, after the stable period: the readings leave the band only at 07:41, and the ramp
    // to 600 is timed from there.
    {"on_the_limit_after_the_stable_period",
     [](int k, int p, double reading) { return p == 0 && k == 90 ? 395.2 : reading; }, 1, "0:35:00", "0:00:00",
     "398.4", "400.0", "0:22:00"},
    // TC1 held at 390 until 06:44 and on the limit then, the last to enter the band: the stable
    // period runs 06:54-07:24 and holds TC2's 404.0 of 06:54.
    {"entering_the_band_on_the_limit",
     [](int k, int p, double reading) {
         if (p == 0 && k >= 40 && k < 44) return 390.0;
         if (p == 0 && k == 44) return 395.2;
         if (p == 1 && k == 54) return 404.0;
         return reading;
     },
     1, "0:35:00", "0:00:00", "398.4", "404.0", "0:22:00"},
    // Found automatically: the reading on the limit at 07:10 leaves TC1's windows over it in the
    // band, so the stable period starts at 06:54 and holds that reading, as the search over the
    // sample's own readings finds it.
    {"automatic_window_over_a_reading_on_the_limit",
     [](int k, int p, double reading) { return p == 0 && k == 70 ? 395.2 : reading; }, 2, "0:54:00", "0:06:00",
     "395.1", "399.8", "0:22:00"},
};

class LimitReadingsTest : public ::testing::TestWithParam<LimitCase> {};

// The text of the cell at (column, row) of block `block`; "<none>" when there is none.
std::string CellText(const ReportTessel::BlockTableElement* element, std::size_t block, int column, int row)
{
    if (element == nullptr || element->Data.Blocks.size() <= block) return "<none>";
    for (const ReportTessel::PositionedTableCell& cell : element->Data.Blocks[block].Cells)
        if (cell.PositionX == column && cell.PositionY == row) return cell.Text;
    return "<none>";
}

TEST_P(LimitReadingsTest, AReadingOnALimitIsInsideTheBandForEveryStep)
{
    const LimitCase& c = GetParam();
    const platform::ScopedEnv zone("TZ", "UTC");
    const fs::path folder =
        fs::temp_directory_path() / ("vesk-limit-readings-" + std::to_string(::getpid()) + "-" + c.name);
    fs::remove_all(folder);
    fs::create_directories(folder);
    vesk_sample::RecordingFaults faults;
    faults.value = c.value;
    ASSERT_TRUE(vesk_sample::WriteSurveyFolder(folder.string(), faults));
    std::string rampUp400, lag400, tc1Lowest400, tc2Highest400, rampUp600;
    const vesk_sample::ReportRun run = vesk_sample::MakeSampleReport(
        folder.string(), "", "A4", false, VESK_BIN_DIR,
        [&](VeskReportDef& definition) {
            definition.SetpointList[0].ToleranceLow = -4.9;
            definition.StabilityStartDefList[0].CriteriaType = c.criteria;
            definition.UseTcCorrection = 1;
            definition.TcCorrectionList = {{0, 0, -0.1}};
        },
        [&](const ReportTessel::ReportDocument& document) {
            const auto* rampUp = document.GetElementAs<ReportTessel::RampUpTimeTable>();
            const auto* lag = document.GetElementAs<ReportTessel::LagTimeTable>();
            const auto* temperatures = document.GetElementAs<ReportTessel::TcTemperature>();
            rampUp400 = CellText(rampUp, 0, 0, 1);
            rampUp600 = CellText(rampUp, 1, 0, 1);
            lag400 = CellText(lag, 0, 0, 1);
            tc1Lowest400 = CellText(temperatures, 0, 1, 2);
            tc2Highest400 = CellText(temperatures, 0, 2, 3);
        });
    fs::remove_all(folder);
    ASSERT_EQ(run.CreateRc, 0) << run.Error;
    EXPECT_EQ(run.Definition.Result, VeskReportDef::RESULT_PASS);
    EXPECT_EQ(rampUp400, c.rampUp400);
    EXPECT_EQ(lag400, c.lag400);
    EXPECT_EQ(tc1Lowest400, c.tc1Lowest400);
    EXPECT_EQ(tc2Highest400, c.tc2Highest400);
    EXPECT_EQ(rampUp600, c.rampUp600);
}

INSTANTIATE_TEST_SUITE_P(SampleSurvey, LimitReadingsTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<LimitCase>& param) {
                             return std::string(param.param.name);
                         });

}  // namespace
