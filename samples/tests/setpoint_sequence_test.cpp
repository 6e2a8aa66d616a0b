// Surveys whose setpoints follow each other as a furnace really runs them, recorded through the
// history-file writer and made into a report end to end: the verdict, the overshoot table and the
// times must follow the furnace, not the shape of the sample survey.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "Docwright/Docwright.h"
#include "Docwright/SurveyCalc.h"
#include "Tessel/TableElements.h"
#include "platform/scoped_env.h"
#include "sample_report.h"
#include "sample_survey.h"

namespace {
namespace fs = std::filesystem;
using ReportTessel::VeskReportDef;

// Each survey thermocouple's steady offset from the furnace, and the minutes it lags behind it.
constexpr double kOffset[vesk_sample::kSurveyTcs] = {-1.2, -0.6, 0.0, 0.4, 0.9, 1.5, -0.3, 0.6};
int Lag(int p) { return p % 3; }

// The furnace steps from one level to the next within one recording interval, goes a degree past
// it and settles back over a few minutes.
struct Step {
    int minute;
    double level;
};

double Furnace(const std::vector<Step>& steps, int k)
{
    double level = 20.0;
    double previous = level;
    int since = -1;
    for (const Step& step : steps) {
        if (k < step.minute) break;
        previous = level;
        level = step.level;
        since = k - step.minute;
    }
    if (since < 0) return level;
    const double past = level > previous ? 1.0 : -1.0;
    return level + past * std::exp(-since / 3.0);
}

struct SequenceCase {
    const char* name;
    std::vector<Step> steps;
    std::vector<double> setpoints;
    std::vector<bool> rising;  // per setpoint: approached from below
};

void PrintTo(const SequenceCase& c, std::ostream* out) { *out << c.name; }

const SequenceCase kCases[] = {
    {"heated_to_each_setpoint_within_one_reading", {{10, 400.0}, {100, 600.0}, {200, 800.0}}, {400.0, 600.0, 800.0},
     {true, true, true}},
    {"cooled_to_a_lower_setpoint_within_one_reading", {{10, 800.0}, {100, 600.0}}, {800.0, 600.0}, {true, false}},
};

class SetpointSequenceTest : public ::testing::TestWithParam<SequenceCase> {};

// A furnace that reaches a setpoint between two readings has its first crossing at a reading
// already at the setpoint: how it approached shows in the reading before, not in the noise after.
TEST_P(SetpointSequenceTest, ASetpointReachedWithinOneReadingIsJudgedByItsApproach)
{
    const SequenceCase& c = GetParam();
    const platform::ScopedEnv zone("TZ", "UTC");
    const fs::path folder =
        fs::temp_directory_path() / ("vesk-setpoint-sequence-" + std::to_string(::getpid()) + "-" + c.name);
    fs::remove_all(folder);
    fs::create_directories(folder);
    vesk_sample::RecordingFaults recording;
    recording.value = [&](int k, int p, double) {
        const double furnace = p < vesk_sample::kSurveyTcs ? Furnace(c.steps, k - Lag(p)) + kOffset[p] : Furnace(c.steps, k);
        return std::round(furnace * 10.0) / 10.0;
    };
    ASSERT_TRUE(vesk_sample::WriteSurveyFolder(folder.string(), recording));
    std::vector<std::vector<std::string>> overshoot;
    const vesk_sample::ReportRun run = vesk_sample::MakeSampleReport(
        folder.string(), "", "A4", false, VESK_BIN_DIR,
        [&](VeskReportDef& def) {
            def.SetpointList.clear();
            def.StabilityStartDefList.clear();
            def.TrendLineList.clear();
            for (std::size_t s = 0; s < c.setpoints.size(); ++s) {
                const int number = static_cast<int>(s);
                def.SetpointList.push_back({number, "", c.setpoints[s], 5.0, -5.0});
                SYSTEMTIME delay = platform::kTimeNotSet;
                delay.wMinute = 10;
                def.StabilityStartDefList.push_back({number, 1, delay});
            }
        },
        [&](const ReportTessel::ReportDocument& document) {
            const auto* table = document.GetElementAs<ReportTessel::MaxOverShoot>();
            if (table == nullptr) return;
            for (const ReportTessel::BlockData& block : table->Data.Blocks) {
                std::vector<std::string> cells(vesk_sample::kSurveyTcs);
                for (const ReportTessel::PositionedTableCell& cell : block.Cells)
                    if (cell.PositionY >= 1 && cell.PositionY <= vesk_sample::kSurveyTcs)
                        cells[static_cast<std::size_t>(cell.PositionY - 1)] = cell.Text;
                overshoot.push_back(cells);
            }
        });
    const Docwright::VerdictReason verdict = Docwright::LastVerdictReason();
    fs::remove_all(folder);
    ASSERT_EQ(run.CreateRc, Docwright::CALC_OK) << run.Error;
    // A degree past the setpoint stays well inside the tolerance of five.
    EXPECT_EQ(run.Definition.Result, VeskReportDef::RESULT_PASS)
        << "verdict " << verdict.What << " at setpoint " << verdict.Setpoint << " on " << verdict.Tag;
    ASSERT_EQ(overshoot.size(), c.setpoints.size());
    for (std::size_t s = 0; s < c.setpoints.size(); ++s)
        for (int p = 0; p < vesk_sample::kSurveyTcs; ++p) {
            // The reading at the step goes a degree past the setpoint, the way the furnace came.
            char expected[32];
            std::snprintf(expected, sizeof expected, "%.1f", kOffset[p] + (c.rising[s] ? 1.0 : -1.0));
            EXPECT_EQ(overshoot[s][static_cast<std::size_t>(p)], expected)
                << "setpoint " << c.setpoints[s] << ", TC" << p + 1;
        }
}

INSTANTIATE_TEST_SUITE_P(Cases, SetpointSequenceTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SequenceCase>& param) { return std::string(param.param.name); });

}  // namespace
