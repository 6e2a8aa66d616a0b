// The sample survey with correction factors that no reading can carry: the largest numbers a
// correction list holds (typed, or read from a profile or a retained report) add up beyond any
// temperature, and such readings must fail the survey as readings out of every band do.
#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <string>

#include "platform/scoped_env.h"
#include "sample_report.h"

namespace {
using ReportTessel::VeskReportDef;

struct HugeCase {
    const char* name;
    double tc;          // TC1's thermocouple correction at every setpoint
    double instrument;  // and its instrument correction
};

void PrintTo(const HugeCase& c, std::ostream* out) { *out << c.name; }

constexpr double kLargest = std::numeric_limits<double>::max();

const HugeCase kCases[] = {
    {"far_above_every_band", 1e300, 0.0},
    {"above_the_largest_number", kLargest, kLargest},
    {"below_the_lowest_number", -kLargest, -kLargest},
};

class HugeCorrectionTest : public ::testing::TestWithParam<HugeCase> {};

TEST_P(HugeCorrectionTest, FailsTheSurveyAtTheThermocoupleTheyCorrect)
{
    const HugeCase& c = GetParam();
    const platform::ScopedEnv zone("TZ", "UTC");
    const vesk_sample::ReportRun run = vesk_sample::MakeSampleReport(
        VESK_SAMPLE_SURVEY, "", "A4", false, VESK_BIN_DIR, [&](VeskReportDef& definition) {
            definition.UseTcCorrection = 1;
            definition.UseInstrumentCorrection = 1;
            for (int sp = 0; sp < 3; ++sp) {
                definition.TcCorrectionList.push_back({sp, 0, c.tc});
                definition.InstrumentCorrectionList.push_back({sp, 0, c.instrument});
            }
        });
    EXPECT_NE(run.Definition.Result, VeskReportDef::RESULT_PASS);
    EXPECT_NE(run.CreateRc, 0);
    EXPECT_NE(run.Error.find("TC 1(1)"), std::string::npos) << run.Error;
}

INSTANTIATE_TEST_SUITE_P(SampleSurvey, HugeCorrectionTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<HugeCase>& param) { return std::string(param.param.name); });

}  // namespace
