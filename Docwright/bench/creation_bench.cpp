// Benchmark of a whole report creation: 40 thermocouples, 3 setpoints, one-second samples over
// 3 days in a writer-made history folder, read through the data engine and the direct history
// plug-in; prints the creation time split into reading and computing, and the peak memory.
//
// Usage: docwright_creation_bench [folder] [--days D] [--repeat N]
//   folder  history folder, written on first use (default: docwright-creation-bench in the
//           temporary folder); a "complete.txt" marks it finished
//   repeat  timed creations (default 3); the fastest counts, since a shared machine only slows
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Docwright/Docwright.h"
#include "Fetchwell/Fetchwell.h"
#include "Localization/Localization.h"
#include "VeskDb/VeskDb.h"
#include "platform/bench_args.h"
#include "platform/paths.h"
#include "platform/systemtime.h"
#include "quvo_writer.h"

namespace {

namespace qw = quvo_writer;
namespace content = ReportTessel::content;
using Clock = std::chrono::steady_clock;
using ReportTessel::VeskReportDef;

constexpr int kPoints = 40;
constexpr int kSurvey = 36;  // points 37 to 40 are control thermocouples
constexpr std::uint32_t kInstrument = 3;
constexpr std::uint32_t kGroup = 1;
constexpr int kSamplesPerFile = 3600;  // a file an hour, as recorders rotate them
constexpr double kSetpoints[] = {400.0, 600.0, 800.0};

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// User plus system CPU seconds of the process so far: steadier than wall time on a shared machine.
double CpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long StatusKb(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = field;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0) return std::strtol(line.c_str() + key.size(), nullptr, 10);
    return -1;
}

SYSTEMTIME Day(int day, int hour)
{
    const std::int64_t ms = platform::ToMillis1601(SYSTEMTIME{2024, 3, 0, 14, 0, 0, 0, 0}) +
                            (static_cast<std::int64_t>(day) * 24 + hour) * 3600000;
    return *platform::FromMillis1601(ms);
}

// Second k after 2024-03-14 00:00: each day ramps for two hours from the previous level (20 on
// the first day) to that day's setpoint, then holds it within a degree or two.
double Recorded(std::int64_t k, int p)
{
    const auto day = static_cast<int>(k / 86400);
    const std::int64_t second = k % 86400;
    const double level = kSetpoints[std::min(day, 2)];
    const double previous = day == 0 ? 20.0 : kSetpoints[std::min(day - 1, 2)];
    if (second < 7200) return previous + (level - previous) * static_cast<double>(second) / 7200.0;
    if (p >= kSurvey) return level + 0.5;
    return level + std::sin(static_cast<double>(k) / 600.0 + p) + static_cast<double>((k * 7 + p) % 13) / 20.0 - 0.3;
}

bool MakeFolder(const std::filesystem::path& dir, int days)
{
    if (std::filesystem::exists(dir / "complete.txt")) return true;
    std::filesystem::create_directories(dir);
    // Ticks (ten a second) from 1 January to 14 March 2024, less the one interval the writer
    // leaves before its first sample.
    std::uint64_t start = (31ULL + 29 + 13) * 86400 * 10 - 10;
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
                s.values.push_back(Recorded(i, p));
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
    std::ofstream(dir / "complete.txt") << "made by docwright_creation_bench\n";
    return true;
}

bool RunSqlFile(const std::string& database, const std::string& file)
{
    std::ifstream in(file);
    std::stringstream sql;
    sql << in.rdbuf();
    sqlite3* handle = nullptr;
    bool ok = sqlite3_open(database.c_str(), &handle) == SQLITE_OK &&
              sqlite3_exec(handle, sql.str().c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(handle);
    return ok;
}

// A data folder with the report layout and texts the creator's tests use.
bool MakeDataFolder(const std::filesystem::path& dir)
{
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::filesystem::copy_file(platform::ProgramFolder() + "/vesk.tmpl", dir / "vesk.data");
    if (!RunSqlFile((dir / "vesk.data").string(), DOCWRIGHT_FIXTURES "/layout_rows.sql") ||
        !RunSqlFile((dir / "Lexicon.mdb").string(), DOCWRIGHT_FIXTURES "/lexicon_rows.sql"))
        return false;
    setenv("VESK_DATA_DIR", dir.c_str(), 1);
    if (VeskDb::DbInit(dir.string()) != 0) return false;
    Localization::GetInst()->SetLanguage("English");
    Localization::GetInst()->SetFloatPrecision(1);
    return true;
}

std::string Channel(int p) { return "TC " + std::to_string(p + 1) + "(" + std::to_string(p + 1) + ")"; }

VeskReportDef Definition(const std::string& folder, int days)
{
    VeskReportDef def;
    def.ProfileName = "Standard";
    def.PdfFilePath = folder;
    def.ReportTargets = 1;
    // Front pages, tables, charts per setpoint and summary, BAC5621, ramp-up, lag and control tables.
    def.ReportContent = content::kHeaderPages | content::kSummary | content::kSetpointCharts | content::kSummaryChart |
                        content::kBac5621 | content::kRampUpTimes | content::kLagTimes | content::kControlTables;
    def.ReportStart = Day(0, 0);
    def.ReportEnd = Day(days, 0);
    def.MonitoringThreshold = 50.0;
    def.StablePeriod = 480.0;
    def.SampleStep = 2;
    def.DataSource1.SourceType = VeskReportDef::DataSource::SOURCE_TYPE_QUVO;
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
        def.StabilityStartDefList.push_back(VeskReportDef::StabilityStartDef{s, 0, Day(s, 6)});
        for (int p : {0, 9, 18, 37}) def.TrendLineList.push_back({1, s, p, p < kSurvey ? 0 : 1});
    }
    def.BAC5621Analysis.CompareList = {{0, 36}, {10, 37}, {20, 38}, {30, 39}};
    return def;
}

// What the creation reads: the connection and pre-read of every thermocouple over the report.
double ReadOnly(const VeskReportDef& def, double* cpu = nullptr)
{
    const auto t0 = Clock::now();
    const double cpu0 = CpuSeconds();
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
    if (cpu != nullptr) *cpu = CpuSeconds() - cpu0;
    return Seconds(t0);
}

}  // namespace

constexpr const char* kUsage =
    "usage: docwright_creation_bench [folder] [--days D] [--repeat N]\n"
    "  folder   where the history files are made (kept for later runs)\n"
    "  --days   days of one-second samples, 1 to 3 (default 3)\n"
    "  --repeat how often the creation is timed (default 3); the fastest counts\n";

int main(int argc, char** argv)
{
    std::filesystem::path folder = std::filesystem::temp_directory_path() / "docwright-creation-bench";
    int days = 3;
    int repeat = 3;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--days" && i + 1 < argc)
            days = std::clamp(std::atoi(argv[++i]), 1, 3);
        else if (arg == "--repeat" && i + 1 < argc)
            repeat = std::max(1, std::atoi(argv[++i]));
        else if (platform::IsOption(arg))
            return platform::ExitWithUsage(arg, kUsage);
        else
            folder = arg;
    }
    setenv("TZ", "UTC", 1);
    if (!std::filesystem::exists(folder / "complete.txt")) {
        const auto t0 = Clock::now();
        if (!MakeFolder(folder, days)) {
            std::fprintf(stderr, "cannot write %s\n", folder.c_str());
            return 1;
        }
        std::printf("wrote %d days of %d points in %.1f s\n", days, kPoints, Seconds(t0));
    }
    const std::filesystem::path data = std::filesystem::temp_directory_path() /
                                       ("docwright-creation-bench-data-" + std::to_string(getpid()));
    if (!MakeDataFolder(data)) {
        std::fprintf(stderr, "cannot set up the report layout in %s\n", data.c_str());
        return 1;
    }

    VeskReportDef def = Definition(folder.string(), days);
    // The first connection builds the folder's index: not part of a creation.
    const double warm = ReadOnly(def);
    if (warm < 0) {
        std::fprintf(stderr, "cannot read %s through the direct history plug-in\n", folder.c_str());
        return 1;
    }
    double best = 1e30;
    double bestRead = 1e30;
    double bestCpu = 1e30;
    double bestReadCpu = 1e30;
    int rc = 0;
    std::size_t elements = 0;
    for (int r = 0; r < repeat && rc == 0; ++r) {
        double readCpu = 0;
        bestRead = std::min(bestRead, ReadOnly(def, &readCpu));
        bestReadCpu = std::min(bestReadCpu, readCpu);
        def.Result = VeskReportDef::RESULT_AUTO;
        ReportTessel::ReportDocument* document = nullptr;
        std::string error;
        const auto t0 = Clock::now();
        const double cpu0 = CpuSeconds();
        rc = Docwright::CreateReportDocument(&def, &document, &error);
        best = std::min(best, Seconds(t0));
        bestCpu = std::min(bestCpu, CpuSeconds() - cpu0);
        if (rc != 0) std::fprintf(stderr, "creation failed with %d: %s\n", rc, error.c_str());
        if (document != nullptr) elements = document->GetElementCount();
        Docwright::ReleaseReportDocument(document);
    }
    VeskDb::DbShutdown(true);
    std::filesystem::remove_all(data);
    if (rc != 0) return 1;
    std::printf("CreateReportDocument, %d thermocouples, 3 setpoints, %d days of 1-second samples: %zu elements, "
                "result %d\n",
                kPoints, days, elements, def.Result);
    std::printf("fastest of %d: %.3f s = reading %.3f s (connection and pre-read) + computing %.3f s\n", repeat, best,
                bestRead, best - bestRead);
    std::printf("CPU time: %.3f s = reading %.3f s + computing %.3f s\n", bestCpu, bestReadCpu, bestCpu - bestReadCpu);
    std::printf("peak memory: %ld kB\n", StatusKb("VmHWM:"));
    return 0;
}
