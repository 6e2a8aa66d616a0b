// The sample survey recorded by a recorder whose clock keeps another zone than the PC's, read in
// place through the direct history plug-in (or kept in an archive database, read through the
// archive plug-in) and the report creator. The readings are measured on
// the time they were recorded at and the report period is typed in the recording's zone, so the
// PC's zone changes no figure: each report is the one made with the PC in the recording's zone,
// and that is the intact sample's, its times printed in the recording's local time.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <ostream>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "ArchiveFixture.h"
#include "Docwright/Docwright.h"
#include "Fetchwell/SourceKinds.h"
#include "TestFiles.h"
#include "Tessel/PageElements.h"
#include "Tessel/TableElements.h"
#include "data_check.h"
#include "history_bytes.h"
#include "report_figures.h"
#include "platform/scoped_env.h"
#include "platform/systemtime.h"
#include "sample_report.h"
#include "sample_survey.h"

namespace {
namespace fs = std::filesystem;
using ReportTessel::VeskReportDef;

using report_figures::AsTheIntactSamplePrints;
using report_figures::Figures;

using report_figures::Made;

// The sample's report with its data tables too: their sample times step from each crossing.
Made ReportOf(const fs::path& folder, const std::function<void(VeskReportDef&)>& adjust)
{
    return report_figures::ReportOf(folder, adjust, [](const ReportTessel::ReportDocument& document, Figures& found) {
        if (const auto* lists = document.GetElementAs<ReportTessel::DataTableList>())
            for (const ReportTessel::DataValueTable& table : lists->Tables) found.Tables.push_back(table.Data);
    });
}

// Seconds from 2024-01-01 00:00 to day `day` of the year (0-based) at h:m:s.
constexpr std::int64_t Second(int day, int h, int m, int s) { return ((std::int64_t{day} * 24 + h) * 60 + m) * 60 + s; }

// A recorder kept an hour ahead of its history's time all year, as many are.
vesk_sample::RecordingZone UtcPlusOne(std::int64_t firstSecond) { return {3600000, u"", u"", firstSecond}; }
// A recorder kept by the central European rules: daylight saving from the last Sunday of March,
// 02:00 standard time, to the last Sunday of October, 03:00 daylight time.
vesk_sample::RecordingZone CentralEurope(std::int64_t firstSecond)
{
    return {3600000, u"2,-1,1,7200000", u"9,-1,1,10800000", firstSecond};
}

// The clocks of central Europe go on at 2024-03-31 01:00 UTC and back at 2024-10-27 01:00 UTC.
// From these first readings that is half a minute after the reading of minute 150, inside the
// hold of 600 (minutes 143-173), or of minute 110, on the ramp to 600 (minutes 100-130).
constexpr std::int64_t kSpringHold = Second(89, 22, 29, 30);
constexpr std::int64_t kSpringRamp = Second(89, 23, 9, 30);
constexpr std::int64_t kAutumnHold = Second(299, 22, 29, 30);
constexpr std::int64_t kAutumnRamp = Second(299, 23, 9, 30);

struct ZoneCase {
    const char* name;
    const char* pc;        // the PC's zone (TZ)
    const char* recorder;  // the same rules as the recorder's, as a TZ: the window's zone
    vesk_sample::RecordingZone recording;
    bool made;                          // the intact sample's figures; else refused, naming:
    std::vector<std::string> says = {};
    bool fixedStarts = false;  // the stable periods typed in as the intact sample's start
};

void PrintTo(const ZoneCase& c, std::ostream* out) { *out << c.name; }

const ZoneCase kCases[] = {
    // A recorder without daylight saving read on a PC that has it, the night the PC's clocks go
    // on, and the night they go back: the recording has neither change.
    {"utc_plus_one_recorder_on_a_berlin_pc_spring", "Europe/Berlin", "<+01>-1", UtcPlusOne(kSpringHold), true},
    {"utc_plus_one_recorder_on_a_berlin_pc_autumn", "Europe/Berlin", "<+01>-1", UtcPlusOne(kAutumnHold), true},
    // A recorder with daylight saving read on a PC kept at UTC (a server, or TZ unset): the hour
    // the recorder's clocks skip is no stretch without readings, nor is it ramp-up time.
    {"berlin_recording_on_a_utc_pc_spring_inside_a_hold", "UTC", "Europe/Berlin", CentralEurope(kSpringHold), true},
    {"berlin_recording_on_a_utc_pc_spring_on_a_ramp", "UTC", "Europe/Berlin", CentralEurope(kSpringRamp), true},
    // The stable periods' starts typed in, read in the recording's zone, not the PC's.
    {"utc_plus_one_recorder_on_a_berlin_pc_spring_fixed_starts", "Europe/Berlin", "<+01>-1", UtcPlusOne(kSpringHold),
     true, {}, true},
    {"berlin_recording_on_a_utc_pc_spring_fixed_starts", "UTC", "Europe/Berlin", CentralEurope(kSpringRamp), true, {},
     true},
    // The night the recorder's clocks go back, the readings of the hour it shows twice are
    // measured on the time they were recorded at: crossings, the stable period and the ramp-up
    // lie in either pass.
    {"berlin_recording_on_a_utc_pc_autumn_inside_a_hold", "UTC", "Europe/Berlin", CentralEurope(kAutumnHold), true},
    {"berlin_recording_on_a_utc_pc_autumn_on_a_ramp", "UTC", "Europe/Berlin", CentralEurope(kAutumnRamp), true},
    // Only a time typed in that hour names two moments: the stable start of 600 (minute 143, the
    // first pass) is refused naming the hour, not a clock set back by hand.
    {"berlin_recording_on_a_utc_pc_autumn_fixed_start_in_the_repeated_hour", "UTC", "Europe/Berlin",
     CentralEurope(kAutumnHold), false,
     {"stable period start", "setpoint 600", "daylight saving", "2024-10-27 02:00:00", "2024-10-27 03:00:00"}, true},
};

// The local time of the sample's minute in the zone TZ names.
SYSTEMTIME LocalAt(const vesk_sample::RecordingZone& recording, int minute)
{
    const std::int64_t second = recording.FirstSecond + std::int64_t{minute} * 60;
    const SYSTEMTIME utc =
        *platform::FromMillis1601(platform::ToMillis1601(SYSTEMTIME{2024, 1, 1, 1, 0, 0, 0, 0}) + second * 1000);
    return *platform::UtcToLocal(utc);
}

// Each local time of the recording as the window shows it, by the sample's minute.
std::vector<SYSTEMTIME> WindowTimes(const ZoneCase& c)
{
    const platform::ScopedEnv window("TZ", c.recorder);
    std::vector<SYSTEMTIME> times;
    for (int minute = 0; minute < vesk_sample::kSamples; ++minute) times.push_back(LocalAt(c.recording, minute));
    return times;
}

class RecordingZoneTest : public ::testing::TestWithParam<ZoneCase> {};

// The intact sample's stable periods start at these minutes (400, 600, 800).
constexpr int kStableStarts[] = {53, 143, 243};

// Each setpoint's stable period fixed to start at the minute the intact sample's starts, at the
// clock time `at` gives it.
void FixStarts(VeskReportDef& definition, const std::function<SYSTEMTIME(int minute)>& at)
{
    ASSERT_EQ(definition.StabilityStartDefList.size(), std::size(kStableStarts));
    for (std::size_t s = 0; s < std::size(kStableStarts); ++s) {
        definition.StabilityStartDefList[s].CriteriaType = 0;
        definition.StabilityStartDefList[s].Start = at(kStableStarts[s]);
    }
}

// The report made on both PCs alike, with the intact sample's figures as the window prints them.
void ExpectTheIntactFiguresOnBothPcs(const Made& same, const Made& apart, const Figures& intact,
                                     const std::vector<SYSTEMTIME>& window, const std::vector<std::int64_t>& offsets)
{
    ASSERT_EQ(same.Run.CreateRc, Docwright::CALC_OK) << same.Run.Error;
    ASSERT_EQ(apart.Run.CreateRc, Docwright::CALC_OK) << apart.Run.Error;
    EXPECT_TRUE(apart.Found == same.Found) << "figures that follow the PC's zone";
    EXPECT_TRUE(AsTheIntactSamplePrints(apart.Found, window, offsets) == intact) << "figures other than the intact sample's";
}

// The data check over the window, through a connection by `param`, finds no stretch without
// readings in any of the sample's points (the tags `tagPrefix` followed by the point's number).
void ExpectNoStretchWithoutReadings(const Fetchwell::DataSourceConnectionParam& param, const std::string& tagPrefix,
                                    const std::vector<SYSTEMTIME>& window)
{
    Fetchwell::UniqueConnection connection;
    ASSERT_EQ(Fetchwell::OpenOwnedConnection(&param, &connection), 0);
    std::vector<std::string> tags;
    for (int p = 1; p <= vesk_sample::kPoints; ++p) tags.push_back(tagPrefix + std::to_string(p));
    std::vector<Fetchwell::TagDataError> checked;
    EXPECT_EQ(connection->DoDataAnalysis(&tags, &window.front(), &window.back(), &checked), 0);
    EXPECT_TRUE(checked.empty()) << data_check::Said(checked);
}

TEST_P(RecordingZoneTest, ThePcsZoneChangesNoFigure)
{
    const ZoneCase& c = GetParam();
    Figures intact;
    {
        const platform::ScopedEnv zone("TZ", "UTC");
        const history_bytes::SampleCopy copy("vesk-zone-sample", "intact");
        intact = ReportOf(copy.Path(), [&](VeskReportDef& definition) {
                     if (c.fixedStarts) FixStarts(definition, vesk_sample::At);
                 }).Found;
        ASSERT_EQ(intact.Result, VeskReportDef::RESULT_PASS);
    }
    const std::vector<SYSTEMTIME> window = WindowTimes(c);
    const history_bytes::SampleCopy copy("vesk-zone-sample", c.name);
    for (int file = 0; file < 3; ++file) fs::remove(copy.Path() / ("T_000001000100000" + std::to_string(file) + ".quvo"));
    ASSERT_TRUE(vesk_sample::WriteSurveyFolder(copy.Path().string(), {}, c.recording));
    // The report period as the window proposes it: the first to the last reading.
    const auto period = [&](VeskReportDef& definition) {
        definition.ReportStart = window.front();
        definition.ReportEnd = window.back();
        if (c.fixedStarts) FixStarts(definition, [&](int minute) { return window[static_cast<std::size_t>(minute)]; });
    };
    // Made with the PC in the recording's zone, then in the other.
    Made same;
    {
        const platform::ScopedEnv zone("TZ", c.recorder);
        same = ReportOf(copy.Path(), period);
    }
    const platform::ScopedEnv zone("TZ", c.pc);
    const Made apart = ReportOf(copy.Path(), period);
    const std::vector<Fetchwell::TagDataError> checked = data_check::Findings(copy.Path(), window.front(), window.back());
    if (c.made) {
        ExpectTheIntactFiguresOnBothPcs(same, apart, intact, window,
                                        report_figures::WindowOffsets(window, c.recording.FirstSecond));
        // Nor does the data check find a stretch without readings: it and Print agree.
        EXPECT_TRUE(checked.empty()) << data_check::Said(checked);
        return;
    }
    for (const Made* run : std::initializer_list<const Made*>{&same, &apart}) {
        EXPECT_NE(run->Run.CreateRc, Docwright::CALC_OK) << "a report with the verdict " << run->Run.Definition.Result;
        const std::string& text = run->Run.Error;
        for (const std::string& said : c.says) EXPECT_NE(text.find(said), std::string::npos) << said << "\n" << text;
        EXPECT_EQ(text.find("set back"), std::string::npos) << text;
    }
    EXPECT_EQ(apart.Run.Error, same.Run.Error);
    // A time typed is no fault of the readings: the data check finds none.
    EXPECT_TRUE(checked.empty()) << data_check::Said(checked);
}

// The report's charts made on the PC in another zone are those a PC in the recorder's zone
// draws, page for page: their lines and time labels follow the recorder's clock, not the PC's.
const std::regex kClockTime("[0-2][0-9]:[0-5][0-9]:[0-5][0-9]");
const std::regex kChartTitle("Setpoint [0-9.]+, |Survey temperatures");

TEST_P(RecordingZoneTest, TheChartsAreThoseOfAPcInTheRecordersZone)
{
    const ZoneCase& c = GetParam();
    if (!c.made) GTEST_SKIP() << "no report to draw";
    const std::vector<SYSTEMTIME> window = WindowTimes(c);
    const history_bytes::SampleCopy copy("vesk-zone-charts", c.name);
    for (int file = 0; file < 3; ++file) fs::remove(copy.Path() / ("T_000001000100000" + std::to_string(file) + ".quvo"));
    ASSERT_TRUE(vesk_sample::WriteSurveyFolder(copy.Path().string(), {}, c.recording));
    const fs::path pdfs = fs::temp_directory_path() / ("vesk-zone-charts-" + std::to_string(::getpid()) + "-" + c.name);
    fs::create_directories(pdfs);
    // The instant of the sample's minute; the minutes whose readings lie from one instant to another.
    const std::int64_t year = platform::ToMillis1601(SYSTEMTIME{2024, 1, 1, 1, 0, 0, 0, 0});
    const auto instantOf = [&](int minute) { return year + (c.recording.FirstSecond + std::int64_t{minute} * 60) * 1000; };
    const auto readingsFrom = [&](std::int64_t from, std::int64_t to) {
        std::size_t n = 0;
        for (int minute = 0; minute < vesk_sample::kSamples; ++minute) n += instantOf(minute) >= from && instantOf(minute) <= to;
        return n;
    };
    // Each set-point chart's line holds every reading of its period, and only those: a reading
    // placed off its instant falls off the chart (a period that ends in the first pass of a
    // repeated hour once lost its readings from the change on).
    const auto everyReadingCharted = [&](const ReportTessel::ReportDocument& document) {
        const auto* list = document.GetElementAs<ReportTessel::TrendList>();
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->Trends.size(), 3u);
        for (const ReportTessel::Trend& trend : list->Trends) {
            SCOPED_TRACE(trend.Name);
            const std::size_t period = readingsFrom(trend.MarkTime1, trend.MarkTime2);
            EXPECT_GE(period, 30u);
            for (const ReportTessel::TrendLine& line : trend.Lines) {
                std::size_t charted = 0;
                for (std::size_t i = 0; i < line.Values.size(); ++i)
                    charted += line.Values.TimeMs(i) >= trend.MarkTime1 && line.Values.TimeMs(i) <= trend.MarkTime2;
                EXPECT_EQ(charted, period) << line.Name;
                EXPECT_EQ(line.Values.size(), period) << line.Name;
            }
        }
    };
    // Each chart page of the report made with the PC in `zone`, as its text and its picture.
    const auto chartPages = [&](const char* zone, const std::string& name) {
        const platform::ScopedEnv tz("TZ", zone);
        const fs::path pdf = pdfs / (name + ".pdf");
        const vesk_sample::ReportRun run = vesk_sample::MakeSampleReport(
            copy.Path().string(), pdf.string(), "A4", false, VESK_BIN_DIR,
            [&](VeskReportDef& definition) {
                definition.DataSource1.CustomArchive = copy.Path().string();
                definition.ReportStart = window.front();
                definition.ReportEnd = window.back();
            },
            everyReadingCharted);
        EXPECT_EQ(run.CreateRc, Docwright::CALC_OK) << run.Error;
        EXPECT_EQ(run.GenerateRc, 0);
        // To look at the pages: VESK_ZONE_CHARTS=<folder> keeps each report there.
        if (const char* keep = std::getenv("VESK_ZONE_CHARTS"))
            fs::copy_file(pdf, fs::path(keep) / (std::string(c.name) + "-" + name + ".pdf"), fs::copy_options::overwrite_existing);
        std::vector<std::pair<std::string, std::string>> pages;
        for (int p = 1;; ++p) {
            const std::string page = " -f " + std::to_string(p) + " -l " + std::to_string(p) + " '" + pdf.string() + "'";
            const std::string text = GeneratorTest::RunCommand("pdftotext -layout" + page + " - 2>/dev/null");
            if (text.empty()) break;
            if (text.find("Setpoint ") == std::string::npos && text.find("Survey temperatures") == std::string::npos) continue;
            const fs::path png = pdfs / "page";
            GeneratorTest::RunCommand("pdftoppm -r 50 -png -singlefile" + page + " '" + png.string() + "'");
            std::ifstream in(png.string() + ".png", std::ios::binary);
            pages.emplace_back(text, std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
        }
        return pages;
    };
    const auto onTheRecordersPc = chartPages(c.recorder, "recorder");
    const auto drawn = chartPages(c.pc, "pc");
    fs::remove_all(pdfs);
    ASSERT_GE(onTheRecordersPc.size(), 4u) << "three set-point charts and the summary";
    ASSERT_EQ(drawn.size(), onTheRecordersPc.size());
    for (std::size_t p = 0; p < drawn.size(); ++p) {
        EXPECT_EQ(drawn[p].first, onTheRecordersPc[p].first) << "chart page " << p;
        EXPECT_TRUE(drawn[p].second == onTheRecordersPc[p].second) << "chart page " << p << " drawn otherwise";
        // Each chart spans its period: a time axis with one label is a chart of nothing (a
        // period whose start, in the first pass of a repeated hour, was read as its second).
        const std::string& text = drawn[p].first;
        if (!std::regex_search(text, kChartTitle)) continue;
        const std::ptrdiff_t labels = std::distance(std::sregex_iterator(text.begin(), text.end(), kClockTime),
                                                    std::sregex_iterator());
        EXPECT_GE(labels, 3) << "chart page " << p << "\n" << text;
    }
}

// The same survey kept by a collector in an archive area with the central European rules, read
// on a PC at UTC. (An area without daylight saving on a PC with it cannot be held: the archive
// reads its clock times as the PC's.)
TEST(RecordingZoneArchive, ThePcsZoneChangesNoFigure)
{
    namespace fx = brauvik::fixture;
    const platform::ScopedEnv zone("TZ", "UTC");
    const fx::ScratchHome home("recording_zone_archive");
    Figures intact;
    {
        const history_bytes::SampleCopy copy("vesk-zone-sample", "archive-intact");
        intact = ReportOf(copy.Path(), [](VeskReportDef&) {}).Found;
        ASSERT_EQ(intact.Result, VeskReportDef::RESULT_PASS);
    }
    // The hour the area's clocks repeat is measured on the instants its readings were recorded at.
    for (const std::int64_t first : {kSpringHold, kSpringRamp, kAutumnHold}) {
        SCOPED_TRACE(first);
        const ZoneCase c{"archive", "UTC", "Europe/Berlin", CentralEurope(first), true};
        const std::vector<SYSTEMTIME> window = WindowTimes(c);
        fx::Archive archive;
        // The last Sunday of March and of October (October 2024 has no fifth Sunday).
        archive.areas = {{"Furnace", 1.0 / 24.0, "2,-1,1,7200000", "9,-1,1,10800000", 1}};
        fx::Dataset survey{"Furnace", "Survey", 2024, 1, vesk_sample::kPoints, true, "DOUBLE", {}};
        const std::int64_t year = fx::UtcMs(2024, 1, 1);
        for (int k = 0; k < vesk_sample::kSamples; ++k) {
            fx::Sample sample{year + (first + std::int64_t{k} * 60) * 1000, {}, {}};
            for (int p = 0; p < vesk_sample::kPoints; ++p) sample.values.push_back(vesk_sample::Reading(k, p));
            survey.samples.push_back(sample);
        }
        archive.datasets = {survey};
        const std::string path = (home.Root() / "survey.olx").string();
        fx::Write(path, archive);
        const auto period = [&](VeskReportDef& definition) {
            definition.DataSource1.SourceType = SOURCE_TYPE_OVLEN;
            definition.DataSource1.UseCustomArchive = 1;
            definition.DataSource1.CustomArchive = path;
            definition.DataSource1.InstrumentName = "Furnace";
            definition.DataSource1.GroupName = "Survey";
            for (std::size_t p = 0; p < definition.TcList.size(); ++p) definition.TcList[p].Channel = std::to_string(p + 1);
            definition.ReportStart = window.front();
            definition.ReportEnd = window.back();
        };
        Made same;
        {
            const platform::ScopedEnv berlin("TZ", "Europe/Berlin");
            same = ReportOf(home.Root(), period);
        }
        const Made apart = ReportOf(home.Root(), period);
        ExpectTheIntactFiguresOnBothPcs(same, apart, intact, window,
                                        report_figures::WindowOffsets(window, c.recording.FirstSecond));
        // The archive's data check finds no stretch without readings either.
        Fetchwell::DataSourceConnectionParam param;
        param.Type = SOURCE_TYPE_OVLEN;
        param.Path = path;
        ExpectNoStretchWithoutReadings(param, "Furnace:Survey.", window);
    }
}

// The same surveys read through the archive plug-in from the history files themselves (the mode it
// takes for a folder source): it hands over the clock their groups were kept by and the instants
// their readings were recorded at, so each report is the intact sample's on a PC at UTC and on one
// in Berlin alike, and the data check finds no stretch without readings.
TEST(RecordingZoneHistoryFiles, ThePcsZoneChangesNoFigure)
{
    constexpr int kArchiveReadingFolders = 61;
    Fetchwell::RegisterSourceKind({kArchiveReadingFolders, SOURCE_TYPE_QUVO, "ixorbrauvik_history.dll",
                                   "ixorbrauvik_browser.dll", Fetchwell::SourceShape::Folder});
    Figures intact;
    {
        const platform::ScopedEnv zone("TZ", "UTC");
        const history_bytes::SampleCopy copy("vesk-zone-sample", "files-intact");
        intact = ReportOf(copy.Path(), [](VeskReportDef&) {}).Found;
        ASSERT_EQ(intact.Result, VeskReportDef::RESULT_PASS);
    }
    const ZoneCase cases[] = {
        {"berlin_spring_inside_a_hold", "Europe/Berlin", "Europe/Berlin", CentralEurope(kSpringHold), true},
        {"berlin_spring_on_a_ramp", "Europe/Berlin", "Europe/Berlin", CentralEurope(kSpringRamp), true},
        {"berlin_autumn_inside_a_hold", "Europe/Berlin", "Europe/Berlin", CentralEurope(kAutumnHold), true},
        {"berlin_autumn_on_a_ramp", "Europe/Berlin", "Europe/Berlin", CentralEurope(kAutumnRamp), true},
        {"utc_plus_one_spring", "Europe/Berlin", "<+01>-1", UtcPlusOne(kSpringHold), true},
        {"utc_plus_one_autumn", "Europe/Berlin", "<+01>-1", UtcPlusOne(kAutumnHold), true},
    };
    for (const ZoneCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<SYSTEMTIME> window = WindowTimes(c);
        const history_bytes::SampleCopy copy("vesk-zone-files", c.name);
        for (int file = 0; file < 3; ++file) fs::remove(copy.Path() / report_figures::FileName(file));
        ASSERT_TRUE(vesk_sample::WriteSurveyFolder(copy.Path().string(), {}, c.recording));
        const auto period = [&](VeskReportDef& definition) {
            definition.DataSource1.SourceType = kArchiveReadingFolders;
            definition.DataSource1.InstrumentName = "Furnace 1";
            definition.DataSource1.GroupName = "Survey";
            for (std::size_t p = 0; p < definition.TcList.size(); ++p)
                definition.TcList[p].Channel = "TC " + std::to_string(p + 1);
            definition.ReportStart = window.front();
            definition.ReportEnd = window.back();
        };
        Made onUtc;
        {
            const platform::ScopedEnv zone("TZ", "UTC");
            onUtc = ReportOf(copy.Path(), period);
        }
        const platform::ScopedEnv zone("TZ", "Europe/Berlin");
        const Made onBerlin = ReportOf(copy.Path(), period);
        ExpectTheIntactFiguresOnBothPcs(onUtc, onBerlin, intact, window,
                                        report_figures::WindowOffsets(window, c.recording.FirstSecond));
        ExpectNoStretchWithoutReadings(
            Fetchwell::ConnectionParam(*Fetchwell::FindSourceKind(kArchiveReadingFolders), copy.Path().string()),
            "Furnace 1:Survey.TC ", window);
    }
    EXPECT_TRUE(Fetchwell::UnregisterSourceKind(kArchiveReadingFolders));
}

INSTANTIATE_TEST_SUITE_P(Cases, RecordingZoneTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ZoneCase>& param) { return std::string(param.param.name); });

}  // namespace
