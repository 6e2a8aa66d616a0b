// The sample survey recorded with faults a recorder meets: readings marked bad or not a number, and
// the recorder stopped for a while. A survey thermocouple left without readings through part of a
// stable period gives no report, and the failure names it, the setpoint and the times; a single
// lost reading is let pass.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>

#include "Docwright/Docwright.h"
#include "Docwright/SurveyCalc.h"
#include "platform/scoped_env.h"
#include "platform/systemtime.h"
#include "sample_report.h"
#include "sample_survey.h"

namespace {
namespace fs = std::filesystem;
using Docwright::CalcFailure;
using vesk_sample::RecordingFaults;

constexpr std::uint8_t kBad = 2;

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
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

// The sample's stable periods: minutes 53-83 (400), 143-173 (600) and 243-273 (800).
const FaultCase kCases[] = {
    {"tc3_marked_bad_through_the_first_stable_period",
     {{}, [](int k, int p) { return Tc3Within(k, p, 50, 90) ? kBad : std::uint8_t{0}; }, {}}, false, 2, 0, 53, 83},
    {"one_reading_marked_bad", {{}, [](int k, int p) { return Tc3Within(k, p, 70, 71) ? kBad : std::uint8_t{0}; }, {}},
     true, 0, 0, 0, 0},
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
    const vesk_sample::ReportRun run = vesk_sample::MakeSampleReport(folder.string(), "", "A4", false, VESK_BIN_DIR);
    const CalcFailure failure = Docwright::LastCalcFailure();
    fs::remove_all(folder);
    if (c.made) {
        EXPECT_EQ(run.CreateRc, Docwright::CALC_OK) << run.Error;
        EXPECT_EQ(run.Definition.Result, ReportTessel::VeskReportDef::RESULT_PASS);
        return;
    }
    EXPECT_NE(run.CreateRc, Docwright::CALC_OK) << "a report of a stable period without readings";
    EXPECT_EQ(failure.What, CalcFailure::READINGS_MISSING) << run.Error;
    EXPECT_EQ(failure.Tag, Docwright::TcTagName(run.Definition, run.Definition.TcList[static_cast<std::size_t>(c.tc)]));
    EXPECT_EQ(failure.Setpoint, c.setpoint);
    EXPECT_EQ(platform::ToMillis1601(failure.After), platform::ToMillis1601(vesk_sample::At(c.missingFrom)));
    EXPECT_EQ(platform::ToMillis1601(failure.Until), platform::ToMillis1601(vesk_sample::At(c.missingUntil)));
}

INSTANTIATE_TEST_SUITE_P(Cases, RecordingFaultsTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FaultCase>& param) { return std::string(param.param.name); });

}  // namespace
