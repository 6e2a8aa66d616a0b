// Benchmark of a whole report creation: 40 thermocouples, 3 setpoints, one-second samples over
// 1 to 7 days (3 by default) in a writer-made history folder, read through the data engine and
// the direct history plug-in; prints the creation time split into reading and computing, and the
// peak memory. The report is the shipped profile's, through the shipped template and texts. The
// three setpoints share the days: each a third of them, ramping for the first twelfth of its third
// and holding after that, so every length holds every setpoint. The reference, timed alternately
// with the creations in the same process: one pass of the duskel_* API over every item of the
// same folder.
//
// Usage: docwright_creation_bench [folder] [--days D] [--repeat N] [--auto] [--zone TZ]
//                                [--recording-zone Z]
//   folder  history folder, written on first use (default: docwright-creation-bench-<D>d in the
//           temporary folder); a "complete.txt" naming the days marks it finished
//   repeat  timed creations (default 3); the fastest counts, since a shared machine only slows
//   auto    automatic stable starts (the window search) instead of fixed ones
//   zone    the PC's zone the creation runs in (TZ; default UTC)
//   recording-zone  the recorder's clock: UTC (default) or Europe/Berlin (an hour ahead of its
//           history's time, with daylight-saving rules), the same clock times on other instants
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Docwright/Docwright.h"
#include "Fetchwell/Fetchwell.h"
#include "Localization/Localization.h"
#include "VeskDb/VeskDb.h"
#include "api_pass.h"
#include "platform/bench_args.h"
#include "platform/paths.h"
#include "platform/systemtime.h"
#include "shipped_data.h"

namespace {

using namespace bench_survey;

// Page faults of the process so far that needed no read from disk: each is a fresh page (or huge
// page) zeroed by the kernel, or a page mapped again.
long MinorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

}  // namespace

constexpr const char* kUsage =
    "usage: docwright_creation_bench [folder] [--days D] [--repeat N] [--auto] [--zone TZ]\n"
    "                                [--recording-zone Z]\n"
    "  folder   where the history files are made (kept for later runs; default\n"
    "           docwright-creation-bench-<D>d in the temporary folder)\n"
    "  --days   days of one-second samples, 1 to 7 (default 3); the three setpoints share them\n"
    "  --repeat how often the creation is timed, 1 to 100 (default 3); the fastest counts\n"
    "  --auto   automatic stable starts (the window search) instead of fixed ones\n"
    "  --zone   the PC's zone the creation runs in, as TZ (default UTC)\n"
    "  --recording-zone  the recorder's clock: UTC (default) or Europe/Berlin\n";

int main(int argc, char** argv)
{
    Options options;
    if (const int status = ReadOptions(argc, argv, kUsage, &options); status >= 0) return status;
    const std::filesystem::path folder = options.folder;
    const int days = options.days;
    const int repeat = options.repeat;
    const bool automatic = options.automatic;
    setenv("TZ", options.zone.c_str(), 1);
    if (std::filesystem::exists(folder / "complete.txt") && FolderDays(folder) != days) {
        std::fprintf(stderr, "%s holds another number of days than %d; give another folder\n", folder.c_str(), days);
        return 2;
    }
    if (!std::filesystem::exists(folder / "complete.txt")) {
        const auto t0 = Clock::now();
        if (!MakeFolder(folder, days, options.recordingZone)) {
            std::fprintf(stderr, "cannot write %s\n", folder.c_str());
            return 1;
        }
        std::printf("wrote %d days of %d points in %.1f s\n", days, kPoints, Seconds(t0));
    }
    const std::filesystem::path data = std::filesystem::temp_directory_path() /
                                       ("docwright-creation-bench-data-" + std::to_string(getpid()));
    if (!OpenShippedData(data)) {
        std::fprintf(stderr, "cannot open the shipped template and texts in %s\n", data.c_str());
        return 1;
    }

    // The peak memory counts from here: writing the folder is no part of a creation.
    std::ofstream("/proc/self/clear_refs") << "5\n";
    VeskReportDef def = ShippedDefinition(folder.string(), (data / "pdf").string(), days, automatic);
    // The first connection builds the folder's index: not part of a creation.
    const double warm = ReadOnly(def);
    if (warm < 0) {
        std::fprintf(stderr, "cannot read %s through the direct history plug-in\n", folder.c_str());
        return 1;
    }
    double best = 1e30;
    double bestApi = 1e30;
    bool apiFailed = false;
    double bestRead = 1e30;
    double bestCpu = 1e30;
    double bestReadCpu = 1e30;
    long firstFaults = -1;
    long fewestFaults = -1;
    int rc = Docwright::CALC_OK;
    std::size_t elements = 0;
    for (int r = 0; r < repeat && rc == Docwright::CALC_OK; ++r) {
        const quvo_bench::ApiPassResult pass = quvo_bench::ApiPass(folder.string(), kInstrument, kGroup);
        if (pass.seconds < 0 || pass.items == 0) {
            apiFailed = true;
            break;
        }
        bestApi = std::min(bestApi, pass.seconds);
        double readCpu = 0;
        bestRead = std::min(bestRead, ReadOnly(def, &readCpu));
        bestReadCpu = std::min(bestReadCpu, readCpu);
        def.Result = VeskReportDef::RESULT_AUTO;
        ReportTessel::ReportDocument* document = nullptr;
        std::string error;
        const auto t0 = Clock::now();
        const double cpu0 = platform::ProcessCpuSeconds();
        const long faults0 = MinorFaults();
        rc = Docwright::CreateReportDocument(&def, &document, &error);
        best = std::min(best, Seconds(t0));
        bestCpu = std::min(bestCpu, platform::ProcessCpuSeconds() - cpu0);
        const long faults = MinorFaults() - faults0;
        if (firstFaults < 0) firstFaults = faults;
        fewestFaults = fewestFaults < 0 ? faults : std::min(fewestFaults, faults);
        if (rc != Docwright::CALC_OK) std::fprintf(stderr, "creation failed with %d: %s\n", rc, error.c_str());
        if (document != nullptr) elements = document->GetElementCount();
        Docwright::ReleaseReportDocument(document);
    }
    VeskDb::DbShutdown(true);
    std::filesystem::remove_all(data);
    if (apiFailed) {
        std::fprintf(stderr, "cannot read %s through the duskel_* API\n", folder.c_str());
        return 1;
    }
    if (rc != Docwright::CALC_OK) return 1;
    std::printf("CreateReportDocument, %d thermocouples, 3 setpoints (%s start), %d days of 1-second samples: "
                "%zu elements, result %d, PC zone %s, recording zone %s\n",
                kPoints, automatic ? "automatic" : "fixed", days, elements, def.Result, options.zone.c_str(),
                options.recordingZone.c_str());
    std::printf("fastest of %d: %.3f s = reading %.3f s (connection and pre-read) + computing %.3f s\n", repeat, best,
                bestRead, best - bestRead);
    std::printf("CPU time: %.3f s = reading %.3f s + computing %.3f s\n", bestCpu, bestReadCpu, bestCpu - bestReadCpu);
    std::printf("one API pass of the folder: %.3f s (fastest of %d); creation = %.2f x it\n", bestApi, repeat,
                best / bestApi);
    std::printf("page faults of a creation: %ld the first, %ld the fewest\n", firstFaults, fewestFaults);
    std::printf("peak memory: %ld kB\n", platform::ProcessStatusKb("VmHWM:"));
    return 0;
}
