// Benchmark of the look before a report start against the report itself: the creation's survey
// folder (one-second samples over 1 to 7 days), a report of its first N thermocouples (8 and 38)
// from its start, and the look Print makes when a period begins within the first setpoint's band
// (a start an hour into the hold of 400, walking back to where the furnace came within it), timed
// with its peak memory. Beside it the read the look made before it read the stretch that leads
// into the start: every thermocouple from a year before the start to the report end. And the
// same look as a report makes it, inside the context that has read that report's period (a start
// an hour into the hold of 400, and one an hour before its end, the later setpoints judged): what
// the look adds to the report.
// Times are wall and CPU seconds, fastest and slowest of the repeats (a shared machine only
// slows); the look's memory is also told as what it adds to the memory it starts from, which is
// what it adds to a report's peak when it runs inside one.
//
// Usage: docwright_lookback_bench [folder] [--days D] [--repeat N]
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <fstream>
#include <string>
#include <vector>

#include "Docwright/CalcContext.h"
#include "Docwright/Docwright.h"
#include "Docwright/LeadIn.h"
#include "Fetchwell/Fetchwell.h"
#include "Localization/Localization.h"
#include "VeskDb/VeskDb.h"
#include "bench_survey.h"
#include "platform/bench_args.h"
#include "platform/paths.h"
#include "platform/systemtime.h"
#include "shipped_data.h"

namespace {

using namespace bench_survey;

std::string Stamp(const SYSTEMTIME& t)
{
    char text[48];  // room for any field values, as the compiler counts them
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                  t.wSecond);
    return text;
}

// The peak memory from here on.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5\n"; }
long PeakKb() { return platform::ProcessStatusKb("VmHWM:"); }

struct Timed {
    double seconds = 1e30;
    double slowest = 0.0;
    double cpu = 1e30;
    double cpuSlowest = 0.0;
    long peakKb = 0;
    long addedKb = 0;  // the peak over the memory the run started from, the most of the repeats
    bool ok = true;
};

template <class Run>
Timed Fastest(int repeat, Run run)
{
    Timed best;
    for (int r = 0; r < repeat && best.ok; ++r) {
        ResetPeak();
        const long startKb = platform::ProcessStatusKb("VmRSS:");
        const auto t0 = Clock::now();
        const double cpu0 = platform::ProcessCpuSeconds();
        best.ok = run();
        const double cpu = platform::ProcessCpuSeconds() - cpu0;
        const double seconds = Seconds(t0);
        best.seconds = std::min(best.seconds, seconds);
        best.slowest = std::max(best.slowest, seconds);
        best.cpu = std::min(best.cpu, cpu);
        best.cpuSlowest = std::max(best.cpuSlowest, cpu);
        best.peakKb = std::max(best.peakKb, PeakKb());
        best.addedKb = std::max(best.addedKb, PeakKb() - startKb);
    }
    return best;
}

// The same, with `setup` run untimed before each repeat.
template <class Setup, class Run>
Timed FastestAfter(int repeat, Setup setup, Run run)
{
    Timed best;
    for (int r = 0; r < repeat && best.ok; ++r) {
        if (!setup()) {
            best.ok = false;
            break;
        }
        const Timed one = Fastest(1, run);
        best.ok = one.ok;
        best.seconds = std::min(best.seconds, one.seconds);
        best.slowest = std::max(best.slowest, one.seconds);
        best.cpu = std::min(best.cpu, one.cpu);
        best.cpuSlowest = std::max(best.cpuSlowest, one.cpu);
        best.peakKb = std::max(best.peakKb, one.peakKb);
        best.addedKb = std::max(best.addedKb, one.addedKb);
    }
    return best;
}

// A report's context whose look before the start the benchmark calls as the report would.
class LookingContext : public Docwright::CalcContext {
public:
    using CalcContext::LookBeforeStart;
};

}  // namespace

constexpr const char* kUsage =
    "usage: docwright_lookback_bench [folder] [--days D] [--repeat N]\n"
    "  folder   the creation benchmark's history folder (written on first use)\n"
    "  --days   days of one-second samples, 1 to 7 (default 3)\n"
    "  --repeat how often each is timed, 1 to 100 (default 3); the fastest counts\n";

int main(int argc, char** argv)
{
    Options options;
    if (const int status = ReadOptions(argc, argv, kUsage, &options); status >= 0) return status;
    const std::filesystem::path folder = options.folder;
    const int days = options.days;
    setenv("TZ", "UTC", 1);
    if (std::filesystem::exists(folder / "complete.txt") && FolderDays(folder) != days) {
        std::fprintf(stderr, "%s holds another number of days than %d; give another folder\n", folder.c_str(), days);
        return 2;
    }
    if (!std::filesystem::exists(folder / "complete.txt") && !MakeFolder(folder, days, "UTC")) {
        std::fprintf(stderr, "cannot write %s\n", folder.c_str());
        return 1;
    }
    const std::filesystem::path data =
        std::filesystem::temp_directory_path() / ("docwright-lookback-bench-data-" + std::to_string(getpid()));
    if (!OpenShippedData(data)) {
        std::fprintf(stderr, "cannot open the shipped template and texts in %s\n", data.c_str());
        return 1;
    }
    const VeskReportDef full = ShippedDefinition(folder.string(), (data / "pdf").string(), days, false);
    if (ReadOnly(full) < 0) {  // the first connection builds the folder's index
        std::fprintf(stderr, "cannot read %s\n", folder.c_str());
        return 1;
    }
    Fetchwell::DataSourceConnectionParam param;
    param.Type = full.DataSource1.SourceType;
    param.Path = full.DataSource1.CustomArchive;
    const SYSTEMTIME start = At(Ramp(days) + 3600);
    const double low = kSetpoints[0] - full.MonitoringThreshold;
    const double high = kSetpoints[0] + full.MonitoringThreshold;
    const std::int64_t holdMs = static_cast<std::int64_t>(full.StablePeriod) * 60'000;
    int status = 0;
    for (const int count : {8, 38}) {
        VeskReportDef def = full;
        def.TcList.resize(static_cast<std::size_t>(count));
        std::erase_if(def.TrendLineList, [&](const VeskReportDef::TrendLine& t) { return t.TcSequenceNumber >= count; });
        std::erase_if(def.BAC5621Analysis.CompareList,
                      [&](const VeskReportDef::BAC5621Compare& c) { return c.TcSequenceNumber >= count || c.CTcSequenceNumber >= count; });
        std::vector<Docwright::LeadInTag> tags;
        for (const VeskReportDef::Thermocouple& tc : def.TcList)
            tags.push_back({def.DataSource1.InstrumentName + ":" + def.DataSource1.GroupName + "." + tc.Channel, 0.0});
        const Timed report = Fastest(options.repeat, [&] {
            def.Result = VeskReportDef::RESULT_AUTO;
            ReportTessel::ReportDocument* document = nullptr;
            std::string error;
            const int rc = Docwright::CreateReportDocument(&def, &document, &error);
            if (rc != Docwright::CALC_OK) std::fprintf(stderr, "creation failed with %d: %s\n", rc, error.c_str());
            Docwright::ReleaseReportDocument(document);
            return rc == Docwright::CALC_OK;
        });
        Docwright::LeadIn found;
        const Timed look = Fastest(options.repeat, [&] {
            found = Docwright::LookBack(Docwright::ReadLeadInFrom(param), tags, start, def.ReportEnd, low, high, holdMs,
                                        true, Docwright::SurveyClock::PcZone());
            return found.What != Docwright::LeadIn::UNKNOWN;
        });
        // The read the look made before: a year before the start to the report end, each
        // thermocouple on its own, on a connection of its own.
        const Timed year = Fastest(options.repeat, [&] {
            Fetchwell::UniqueConnection connection;
            if (Fetchwell::OpenOwnedConnection(&param, &connection) != 0) return false;
            SYSTEMTIME from = *platform::FromMillis1601(platform::ToMillis1601(start) - 366LL * kDay * 1000);
            SYSTEMTIME to = def.ReportEnd;
            for (const Docwright::LeadInTag& tag : tags) {
                const std::vector<std::string> one{tag.Name};
                std::vector<Fetchwell::DataValue> values;
                if (connection->PrecacheTagValues(&one, &from, &to) != 0) return false;
                if (connection->GetSingleTagValues(&values, &tag.Name, &from, &to) != 0) return false;
            }
            return true;
        });
        if (!report.ok || !look.ok || !year.ok) status = 1;
        std::printf("%d thermocouples, %d days: report %.3f s (slowest %.3f), CPU %.3f s (slowest %.3f), peak %ld kB;\n"
                    "  look (%s at %s) %.3f s (slowest %.3f), CPU %.3f s (slowest %.3f), peak %ld kB, adds %ld kB"
                    " = %.1f %% of the report's time, %.1f %% of its CPU time, %.1f %% of its peak;\n"
                    "  the year's read %.3f s, peak %ld kB\n",
                    count, days, report.seconds, report.slowest, report.cpu, report.cpuSlowest, report.peakKb,
                    found.What == Docwright::LeadIn::CAME_BEFORE ? "came within" : "other",
                    Stamp(platform::FromMillis1601(found.At).value_or(SYSTEMTIME{})).c_str(), look.seconds, look.slowest, look.cpu, look.cpuSlowest, look.peakKb,
                    look.addedKb, 100.0 * look.seconds / report.seconds, 100.0 * look.cpu / report.cpu,
                    100.0 * static_cast<double>(look.addedKb) / static_cast<double>(report.peakKb), year.seconds,
                    year.peakKb);
        // A report from `from` in the hold of 400, of the later setpoints (their periods begin
        // outside their bands), then the look its first setpoint would make, in its context.
        const auto inContextFrom = [&](const SYSTEMTIME& from, const char* where) {
            VeskReportDef inHold = def;
            inHold.ReportStart = from;
            std::erase_if(inHold.SetpointList, [](const VeskReportDef::Setpoint& s) { return s.SequenceNumber == 0; });
            std::erase_if(inHold.StabilityStartDefList,
                          [](const VeskReportDef::StabilityStartDef& s) { return s.SpNumber == 0; });
            std::erase_if(inHold.TrendLineList, [](const VeskReportDef::TrendLine& t) { return t.SpSequenceNumber == 0; });
            std::vector<std::string> reportTags;
            for (const VeskReportDef::Thermocouple& tc : inHold.TcList)
                reportTags.push_back(Docwright::TcTagName(inHold, tc));
            std::unique_ptr<LookingContext> context;
            Docwright::BeforeStart inContext;
            const Timed contextLook = FastestAfter(
                options.repeat,
                [&] {
                    context = std::make_unique<LookingContext>();
                    if (context->Prepare(&inHold) == Docwright::CALC_OK) return true;
                    std::fprintf(stderr, "the report from %s failed: %s\n", Stamp(from).c_str(),
                                 context->ErrorText().c_str());
                    return false;
                },
                [&] {
                    inContext = context->LookBeforeStart(reportTags, low, high, 0);
                    return inContext.Known;
                });
            context.reset();
            if (!contextLook.ok) status = 1;
            std::printf("  in the report's context from %s (%s; %s at %s) %.3f s (slowest %.3f), CPU %.3f s, adds %ld kB"
                        " = %.1f %% of the report's time, %.1f %% of its CPU time, %.1f %% of its peak\n",
                        Stamp(from).c_str(), where, inContext.Crossed ? "came within" : "other",
                        Stamp(platform::FromMillis1601(inContext.Time).value_or(SYSTEMTIME{})).c_str(),
                        contextLook.seconds, contextLook.slowest, contextLook.cpu, contextLook.addedKb,
                        100.0 * contextLook.seconds / report.seconds, 100.0 * contextLook.cpu / report.cpu,
                        100.0 * static_cast<double>(contextLook.addedKb) / static_cast<double>(report.peakKb));
        };
        inContextFrom(start, "an hour into the hold");
        // Walked back through the whole hold, window after growing window.
        inContextFrom(At(Third(days) - 3600), "an hour before the hold's end");
    }
    VeskDb::DbShutdown(true);
    std::filesystem::remove_all(data);
    return status;
}
