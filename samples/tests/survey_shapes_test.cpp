// Surveys shaped unlike the sample, recorded through the history-file writer and made into a
// report with the shipped "default" profile's report content and the shipped layout: what their
// pages tell a reader.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "Docwright/Docwright.h"
#include "TestFiles.h"
#include "platform/scoped_env.h"
#include "quvo_writer.h"
#include "sample_report.h"
#include "shipped_template.h"

namespace {
namespace fs = std::filesystem;
namespace qw = quvo_writer;
using ReportTessel::VeskReportDef;

// A 36-hour survey, a reading a minute from 2024-05-14 06:00 on: the furnace ramps over two hours
// from 20 to 500, at 18:00 to 750 and at 06:00 the next day to 900, and holds each level.
constexpr int kSurvey = 8;
constexpr int kControl = 2;
constexpr int kMinutes = 36 * 60;
constexpr double kLevels[] = {500.0, 750.0, 900.0};

double Furnace(double minute)
{
    double level = 20.0;
    for (int s = 0; s < 3; ++s) {
        const double from = s * 12 * 60.0;
        if (minute < from) break;
        const double previous = level;
        level = kLevels[s];
        if (minute < from + 120) return previous + (level - previous) * (minute - from) / 120;
    }
    return level;
}

// Point p at minute k, to a tenth: its own lag and offset, and a slow wobble.
double Reading(int k, int p)
{
    const double furnace = Furnace(static_cast<double>(k - p % 3));
    return std::round((furnace + static_cast<double>(p % 5) / 5.0 - 0.4 + 0.4 * std::sin(k / 7.0 + p)) * 10.0) / 10.0;
}

SYSTEMTIME At(int minute)
{
    const std::int64_t ms = platform::ToMillis1601(SYSTEMTIME{2024, 5, 0, 14, 6, 0, 0, 0}) + minute * 60000LL;
    return *platform::FromMillis1601(ms);
}

// The history files, a file every 12 hours, as "Furnace 1(1)", group "Survey(1)".
bool WriteFolder(const fs::path& folder)
{
    constexpr std::uint64_t kInterval = 600;  // ticks of a tenth of a second
    std::uint64_t start = (31ULL + 29 + 31 + 30 + 13) * 86400 * 10 + 6 * 3600 * 10 - kInterval;
    int k = 0;
    for (std::uint32_t file = 0; k < kMinutes; ++file) {
        qw::Options o;
        o.startTix = start;
        o.hist.ticksPerSecond = 10;
        o.hist.baseYear = 2024;
        o.interval = kInterval;
        o.seg.interval1 = kInterval;
        o.seg.interval2 = kInterval;
        o.seg.instrument = u"Furnace 1";
        o.seg.groupname = u"Survey";
        for (int p = 0; p < kSurvey + kControl; ++p) {
            qw::Point point;
            point.number = static_cast<std::uint16_t>(p + 1);
            point.doubles = true;
            point.width = 8;
            o.points.push_back(point);
        }
        qw::Writer w(o);
        const auto state = [](int i) {
            qw::State s;
            for (int p = 0; p < kSurvey + kControl; ++p) s.values.push_back(Reading(i, p));
            return s;
        };
        w.Begin(state(k > 0 ? k - 1 : 0));
        for (int i = 0; i < 720 && k < kMinutes; ++i) w.Sample(state(k++));
        w.Finish();
        if (!w.Save((folder / qw::FileName("T", 1, 0, 1, file)).string())) return false;
        start = w.AbsTime();
    }
    return true;
}

// The sample's customer and company with the default profile's content, and this survey's
// thermocouples, setpoints and period: each setpoint stable 30 minutes after every survey
// thermocouple is within tolerance, for four hours.
void Describe(VeskReportDef& def, int content)
{
    def.ReportContent = content;
    def.BAC5621Analysis = {};
    def.ReportStart = At(0);
    def.ReportEnd = At(kMinutes - 1);
    def.StablePeriod = 240;
    def.TcList.clear();
    def.TrendLineList.clear();
    def.SetpointList.clear();
    def.StabilityStartDefList.clear();
    for (int p = 0; p < kSurvey + kControl; ++p) {
        VeskReportDef::Thermocouple tc;
        tc.SequenceNumber = p < kSurvey ? p : p - kSurvey;
        tc.Type = p < kSurvey ? VeskReportDef::Thermocouple::TYPE_NORMAL : VeskReportDef::Thermocouple::TYPE_CONTROL;
        tc.Channel = "TC " + std::to_string(p + 1) + "(" + std::to_string(p + 1) + ")";
        def.TcList.push_back(tc);
    }
    def.TemperatureRangeList = {{100.0, 1000.0, "2", 5.0, -5.0}};
    for (int s = 0; s < 3; ++s) {
        def.SetpointList.push_back({s, "", kLevels[s], 5.0, -5.0});
        SYSTEMTIME delay = platform::kTimeNotSet;
        delay.wMinute = 30;
        def.StabilityStartDefList.push_back({s, 1, delay});
        for (const VeskReportDef::Thermocouple& tc : def.TcList)
            def.TrendLineList.push_back({1, s, tc.SequenceNumber, tc.Type});
    }
}

// The text of the first page of `pdf` that holds `title`; empty when none does.
std::string PageWith(const std::string& pdf, const std::string& title)
{
    for (int p = 1; p < 60; ++p) {
        const std::string page = GeneratorTest::RunCommand("pdftotext -layout -f " + std::to_string(p) + " -l " +
                                                           std::to_string(p) + " '" + pdf + "' - 2>/dev/null");
        if (page.empty()) break;
        if (page.find(title) != std::string::npos) return page;
    }
    return {};
}

// The setpoint of 750 is held from 19:36 to 00:30: its chart's time axis names both dates, where
// the times alone ran back from 23:44 to 00:07 with no word of the next day. The chart of 500,
// within one date, keeps the times alone; the summary chart over 36 hours shows its dates.
TEST(SurveyShapes, ChartsOfAThirtySixHourSurveyDateTheTimesThatCrossMidnight)
{
    const platform::ScopedEnv zone("TZ", "UTC");
    const fs::path folder = fs::temp_directory_path() / ("vesk-survey-shapes-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder / "survey");
    ASSERT_TRUE(WriteFolder(folder / "survey"));
    const int content = vesk_sample_test::DefaultProfileContent();
    const std::string pdf = (folder / "thirty_six_hours.pdf").string();
    const vesk_sample::ReportRun run =
        vesk_sample::MakeSampleReport((folder / "survey").string(), pdf, "A4", false, VESK_BIN_DIR,
                                      [&](VeskReportDef& def) { Describe(def, content); });
    const std::string morning = PageWith(pdf, "Setpoint 500.0");
    const std::string night = PageWith(pdf, "Setpoint 750.0");
    const std::string summary = PageWith(pdf, "Survey temperatures");
    fs::remove_all(folder);
    ASSERT_EQ(run.CreateRc, Docwright::CALC_OK) << run.Error;
    ASSERT_EQ(run.GenerateRc, 0) << run.Error;
    ASSERT_FALSE(morning.empty() || night.empty() || summary.empty()) << "a chart page is missing";
    EXPECT_EQ(morning.find("2024-05-1"), std::string::npos) << morning;
    for (const std::string& page : {night, summary})
        for (const char* date : {"2024-05-14", "2024-05-15"})
            EXPECT_NE(page.find(date), std::string::npos) << date << "\n" << page;
}

}  // namespace
