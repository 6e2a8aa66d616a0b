// Small surveys made from the sample: what the engineer left out or the furnace did not give
// leaves no empty table, no table header without rows under it, in the report a reader gets.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "Docwright/Docwright.h"
#include "Tessel/TableElements.h"
#include "TestFiles.h"
#include "platform/scoped_env.h"
#include "sample_report.h"
#include "shipped_template.h"
#include "sample_survey.h"

namespace {
namespace fs = std::filesystem;
using ReportTessel::VeskReportDef;

// Keeps the first `survey` survey and `control` control thermocouples of the sample, with their
// trend lines; BAC5621 pairs go with the control thermocouples they need.
void KeepThermocouples(VeskReportDef& def, int survey, int control)
{
    std::erase_if(def.TcList, [&](const VeskReportDef::Thermocouple& tc) {
        return tc.SequenceNumber >= (tc.Type == VeskReportDef::Thermocouple::TYPE_NORMAL ? survey : control);
    });
    std::erase_if(def.TrendLineList, [&](const VeskReportDef::TrendLine& line) {
        return line.TcSequenceNumber >= (line.TcType == VeskReportDef::Thermocouple::TYPE_NORMAL ? survey : control);
    });
    std::erase_if(def.BAC5621Analysis.CompareList, [&](const VeskReportDef::BAC5621Compare& pair) {
        return pair.TcSequenceNumber >= survey || pair.CTcSequenceNumber >= control;
    });
}

struct MinimalCase {
    const char* name;
    int survey;   // survey thermocouples kept
    int control;  // control thermocouples kept
    std::vector<const char*> printed;    // table titles the report prints
    std::vector<const char*> leftOut;    // and those it leaves out
};

void PrintTo(const MinimalCase& c, std::ostream* out) { *out << c.name; }

const MinimalCase kCases[] = {
    {"eight_survey_and_two_control_thermocouples", 8, 2,
     {"Survey thermocouple temperatures during the stable period",
      "Control thermocouple temperatures during the stable period",
      "Control thermocouple deviations during the stable period", "Maximum difference across survey thermocouples"},
     {}},
    // The shipped "default" profile asks for the control thermocouples' tables; a survey without
    // any gets none, not two titles over setpoint headers with no row under them.
    {"one_survey_thermocouple_and_no_control_thermocouple", 1, 0,
     {"Survey thermocouple temperatures during the stable period",
      "Survey thermocouple deviations during the stable period", "Maximum difference across survey thermocouples",
      "Maximum overshoot on the ramp"},
     {"Control thermocouple temperatures during the stable period",
      "Control thermocouple deviations during the stable period"}},
};

class MinimalSurveyTest : public ::testing::TestWithParam<MinimalCase> {};

// The sample with one setpoint, made with the report content of the shipped "default" profile.
TEST_P(MinimalSurveyTest, PrintsOnlyTablesWithRows)
{
    const MinimalCase& c = GetParam();
    const int content = vesk_sample_test::DefaultProfileContent();
    ASSERT_NE(content & ReportTessel::content::kControlTables, 0) << "the default profile's content " << content;
    const platform::ScopedEnv zone("TZ", "UTC");
    const fs::path folder = fs::temp_directory_path() / ("vesk-minimal-survey-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const std::string pdf = (folder / (std::string(c.name) + ".pdf")).string();
    const vesk_sample::ReportRun run =
        vesk_sample::MakeSampleReport(VESK_SAMPLE_SURVEY, pdf, "A4", false, VESK_BIN_DIR, [&](VeskReportDef& def) {
            def.ReportContent = content;
            KeepThermocouples(def, c.survey, c.control);
            def.SetpointList.resize(1);
            def.StabilityStartDefList.resize(1);
            std::erase_if(def.TrendLineList, [](const VeskReportDef::TrendLine& line) { return line.SpSequenceNumber > 0; });
        });
    const std::string text = GeneratorTest::RunCommand("pdftotext -layout '" + pdf + "' -");
    fs::remove_all(folder);
    ASSERT_EQ(run.CreateRc, Docwright::CALC_OK) << run.Error;
    ASSERT_EQ(run.GenerateRc, 0) << run.Error;
    for (const char* title : c.printed) EXPECT_NE(text.find(title), std::string::npos) << title;
    for (const char* title : c.leftOut) EXPECT_EQ(text.find(title), std::string::npos) << title;
}

// A fixed stable start set at the start of the recording, half an hour before the furnace came
// within the threshold of 400: its stable period would lie on the ramp, and the data table of 400
// (which runs from that crossing to the stable end) would hold no sample time. Creation refuses
// it, naming the start and the crossing, and no PDF is written.
TEST(MinimalSurveyTables, AFixedStartBeforeTheCrossingIsRefusedNamingBoth)
{
    const platform::ScopedEnv zone("TZ", "UTC");
    const fs::path folder = fs::temp_directory_path() / ("vesk-minimal-survey-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const std::string pdf = (folder / "early.pdf").string();
    const vesk_sample::ReportRun run = vesk_sample::MakeSampleReport(
        VESK_SAMPLE_SURVEY, pdf, "A4", false, VESK_BIN_DIR, [](VeskReportDef& def) {
            def.StabilityStartDefList[0].CriteriaType = 0;
            def.StabilityStartDefList[0].Start = vesk_sample::At(0);
        });
    const bool written = fs::exists(pdf);
    fs::remove_all(folder);
    EXPECT_NE(run.CreateRc, Docwright::CALC_OK);
    EXPECT_FALSE(written);
    EXPECT_NE(run.Error.find("2024-05-14 06:00:00"), std::string::npos) << run.Error;
    EXPECT_NE(run.Error.find("first crossing at 2024-05-14 06:35:00"), std::string::npos) << run.Error;
}

INSTANTIATE_TEST_SUITE_P(Cases, MinimalSurveyTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<MinimalCase>& param) { return std::string(param.param.name); });

}  // namespace
