// The survey the creation benchmarks share: 40 thermocouples (36 survey, 4 control), three
// setpoints over 1 to 7 days of one-second samples in a writer-made history folder, the report
// definition over it, and the timing helpers. Each setpoint has a third of the days, ramping for
// the first twelfth of its third and holding after that, so every length holds every setpoint.
#pragma once

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "IxorPlugin.h"
#include "Fetchwell/Fetchwell.h"
#include "Tessel/VeskReportDef.h"
#include "platform/bench_args.h"
#include "platform/bench_process.h"
#include "platform/systemtime.h"
#include "quvo_writer.h"

namespace bench_survey {

namespace qw = quvo_writer;
using Clock = std::chrono::steady_clock;
using ReportTessel::VeskReportDef;

constexpr int kPoints = 40;
constexpr int kSurvey = 36;  // points 37 to 40 are control thermocouples
constexpr std::uint32_t kInstrument = 3;
constexpr std::uint32_t kGroup = 1;
constexpr int kSamplesPerFile = 3600;  // a file an hour, as recorders rotate them
constexpr double kSetpoints[] = {400.0, 600.0, 800.0};
constexpr std::int64_t kDay = 86400;

inline double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Second `second` after 2024-03-14 00:00.
inline SYSTEMTIME At(std::int64_t second)
{
    const std::int64_t ms = platform::ToMillis1601(SYSTEMTIME{2024, 3, 0, 14, 0, 0, 0, 0}) + second * 1000;
    return *platform::FromMillis1601(ms);
}

// The seconds of one setpoint's third of the survey and of its ramp (a day and two hours for
// the three days the benchmark has always timed).
inline std::int64_t Third(int days) { return days * kDay / 3; }
inline std::int64_t Ramp(int days) { return Third(days) / 12; }

// Second k after 2024-03-14 00:00: each third ramps from the previous level (20 in the first)
// to its setpoint, then holds it within a degree or two.
inline double Recorded(std::int64_t k, int p, int days)
{
    const auto part = static_cast<int>(std::min<std::int64_t>(k / Third(days), 2));
    const std::int64_t second = k - part * Third(days);
    const double level = kSetpoints[part];
    const double previous = part == 0 ? 20.0 : kSetpoints[part - 1];
    if (second < Ramp(days))
        return previous + (level - previous) * static_cast<double>(second) / static_cast<double>(Ramp(days));
    if (p >= kSurvey) return level + 0.5;
    return level + std::sin(static_cast<double>(k) / 600.0 + p) + static_cast<double>((k * 7 + p) % 13) / 20.0 - 0.3;
}

// The days a finished folder was made for, from its "complete.txt"; 0 when it is not finished.
inline int FolderDays(const std::filesystem::path& dir)
{
    std::ifstream marker(dir / "complete.txt");
    std::string word;
    int days = 0;
    return marker >> word >> days && word == "days" ? days : 0;
}

// The recorder's zone: "UTC", or "Europe/Berlin" (an hour ahead of its history's time in March,
// with the central European daylight-saving rules), whose clock times are the same as the UTC
// recording's: only the instants differ.
inline bool KnownRecordingZone(const std::string& zone) { return zone == "UTC" || zone == "Europe/Berlin"; }

inline bool MakeFolder(const std::filesystem::path& dir, int days, const std::string& recordingZone = "UTC")
{
    std::filesystem::create_directories(dir);
    const bool berlin = recordingZone == "Europe/Berlin";
    // Ticks (ten a second) from 1 January to 14 March 2024, less the one interval the writer
    // leaves before its first sample, and the recorder's offset from its history's time.
    std::uint64_t start = (31ULL + 29 + 13) * 86400 * 10 - 10 - (berlin ? 3600 * 10 : 0);
    std::int64_t k = 0;
    const int files = days * 24;
    for (int f = 0; f < files; ++f) {
        qw::Options o;
        o.startTix = start;
        o.hist.ticksPerSecond = 10;
        o.hist.baseYear = 2024;
        o.interval = 10;
        o.seg.interval1 = 10;
        o.seg.interval2 = 10;
        o.seg.instrument = u"Furnace";
        o.seg.groupname = u"Group";
        if (berlin) {
            o.seg.tzValue = 3600000;
            o.seg.tzdststart = u"2,-1,1,7200000";
            o.seg.tzdstend = u"9,-1,1,10800000";
            o.seg.tzFlag = 1;
        }
        o.samplesPerBlock = 60;
        for (int p = 0; p < kPoints; ++p) {
            qw::Point point;
            point.number = static_cast<std::uint16_t>(p + 1);
            point.doubles = true;
            point.width = 8;
            o.points.push_back(point);
        }
        qw::Writer w(o);
        const auto state = [&](std::int64_t i) {
            qw::State s;
            for (int p = 0; p < kPoints; ++p) {
                s.values.push_back(Recorded(i, p, days));
                s.valueStatus.push_back(0);
            }
            return s;
        };
        w.Begin(state(k > 0 ? k - 1 : 0));
        for (int i = 0; i < kSamplesPerFile; ++i) w.Sample(state(k++));
        w.Finish();
        if (!w.Save((dir / qw::FileName("T", kInstrument, 0, kGroup, static_cast<std::uint32_t>(f))).string()))
            return false;
        start = w.AbsTime() + o.interval;
    }
    std::ofstream(dir / "complete.txt") << "days " << days << "\nmade by docwright_creation_bench\n";
    return true;
}

inline std::string Channel(int p) { return "TC " + std::to_string(p + 1) + "(" + std::to_string(p + 1) + ")"; }

inline VeskReportDef Definition(const std::string& folder, int days, bool automatic)
{
    VeskReportDef def;
    def.ProfileName = "Standard";
    def.PdfFilePath = folder;
    def.ReportTargets = 1;
    // Front pages, tables, charts per setpoint and summary, BAC5621, ramp-up, lag and control tables.
    namespace content = ReportTessel::content;
    def.ReportContent = content::kHeaderPages | content::kSummary | content::kSetpointCharts | content::kSummaryChart |
                        content::kBac5621 | content::kRampUpTimes | content::kLagTimes | content::kControlTables;
    def.ReportStart = At(0);
    def.ReportEnd = At(days * kDay);
    def.MonitoringThreshold = 50.0;
    def.StablePeriod = static_cast<double>(Third(days) / 3 / 60);  // 480 minutes for three days
    def.SampleStep = 2;
    def.DataSource1.SourceType = SOURCE_TYPE_QUVO;
    def.DataSource1.CustomArchive = folder;
    def.DataSource1.InstrumentName = "Furnace(" + std::to_string(kInstrument) + ")";
    def.DataSource1.GroupName = "Group(" + std::to_string(kGroup) + ")";
    for (int p = 0; p < kPoints; ++p) {
        VeskReportDef::Thermocouple tc;
        tc.SequenceNumber = p;
        tc.Type = p < kSurvey ? VeskReportDef::Thermocouple::TYPE_NORMAL : VeskReportDef::Thermocouple::TYPE_CONTROL;
        tc.Channel = Channel(p);
        def.TcList.push_back(tc);
    }
    for (int s = 0; s < 3; ++s) {
        def.SetpointList.push_back(VeskReportDef::Setpoint{s, "", kSetpoints[s], 5.0, -5.0});
        // Fixed: a quarter into the setpoint's third (6:00 of its day for three days).
        def.StabilityStartDefList.push_back(
            VeskReportDef::StabilityStartDef{s, automatic ? 2 : 0, At(s * Third(days) + Third(days) / 4)});
        for (int p : {0, 9, 18, 37}) def.TrendLineList.push_back({1, s, p, p < kSurvey ? 0 : 1});
    }
    def.BAC5621Analysis.CompareList = {{0, 36}, {10, 37}, {20, 38}, {30, 39}};
    return def;
}

// What the creation reads: the connection and pre-read of every thermocouple over the report.
inline double ReadOnly(const VeskReportDef& def, double* cpu = nullptr)
{
    const auto t0 = Clock::now();
    const double cpu0 = platform::ProcessCpuSeconds();
    Fetchwell::DataSourceConnectionParam param;
    param.Type = def.DataSource1.SourceType;
    param.Path = def.DataSource1.CustomArchive;
    Fetchwell::DataConnectionIfc* connection = nullptr;
    if (Fetchwell::OpenConnection(&param, &connection) != 0) return -1;
    std::vector<std::string> tags;
    for (const auto& tc : def.TcList) tags.push_back(def.DataSource1.InstrumentName + ":" + def.DataSource1.GroupName + "." + tc.Channel);
    // One tag at a time, as the creation pre-reads them.
    for (const std::string& tag : tags) {
        const std::vector<std::string> one{tag};
        if (connection->PrecacheTagValues(&one, &def.ReportStart, &def.ReportEnd) != 0) {
            Fetchwell::CloseConnection(connection);
            return -1;
        }
    }
    Fetchwell::CloseConnection(connection);
    if (cpu != nullptr) *cpu = platform::ProcessCpuSeconds() - cpu0;
    return Seconds(t0);
}

// The options both survey benchmarks take: [folder] [--days D] [--repeat N] [--auto].
struct Options {
    std::filesystem::path folder;  // the given one, else docwright-creation-bench-<D>d in the temporary folder
    bool folderGiven = false;
    int days = 3;
    int repeat = 3;
    bool automatic = false;
    std::string zone = "UTC";  // the PC's zone (TZ) the program runs in
    std::string recordingZone = "UTC";  // the recorder's (KnownRecordingZone)
};

// Reads the command line; a status of 0 or more means the program ends with it (usage, an error).
// With `keepPdf`, the program also takes "--keep-pdf FILE".
inline int ReadOptions(int argc, char** argv, const char* usage, Options* options, std::string* keepPdf = nullptr)
{
    std::string folderText;
    platform::BenchArgs args(usage);
    args.Whole("--days", 1, 7, &options->days)
        .Whole("--repeat", 1, 100, &options->repeat)
        .Flag("--auto", &options->automatic)
        .Text("--zone", &options->zone)
        .Text("--recording-zone", &options->recordingZone)
        .Plain(&folderText);
    if (keepPdf != nullptr) args.Text("--keep-pdf", keepPdf);
    if (const int status = args.Parse(argc, argv); status >= 0) return status;
    if (!KnownRecordingZone(options->recordingZone)) {
        std::fprintf(stderr, "--recording-zone is UTC or Europe/Berlin\n%s", usage);
        return 2;
    }
    options->folderGiven = !folderText.empty();
    const std::string suffix = options->recordingZone == "UTC" ? "" : "-berlin";
    options->folder = options->folderGiven ? std::filesystem::path(folderText)
                                           : std::filesystem::temp_directory_path() /
                                                 ("docwright-creation-bench-" + std::to_string(options->days) + "d" +
                                                  suffix);
    return -1;
}

}  // namespace bench_survey
