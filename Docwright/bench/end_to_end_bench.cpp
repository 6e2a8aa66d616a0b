// Benchmark of a survey report from the history folder to the PDF, as the program's Print makes
// it: the shipped template and texts, the direct history plug-in through the data engine,
// CreateReportDocument and the generator's GenerateReport. 40 thermocouples, three setpoints,
// one-second samples over 3 days by default. The first report of a process is the figure that
// counts (fonts, plug-in and layout are loaded then); later ones are timed as well.
//
// Usage: report_end_to_end_bench [folder] [--days D] [--repeat N] [--auto] [--zone TZ] [--keep-pdf FILE]
//                                [--recording-zone Z]
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "Docwright/Docwright.h"
#include "Generator/Output.h"
#include "Tessel/ReportDocument.h"
#include "shipped_data.h"
#include "platform/bench_args.h"
#include "platform/paths.h"

namespace {

using namespace bench_survey;
namespace fs = std::filesystem;

constexpr const char* kUsage =
    "usage: report_end_to_end_bench [folder] [--days D] [--repeat N] [--auto] [--zone TZ] [--keep-pdf FILE]\n"
    "                               [--recording-zone Z]\n"
    "  folder   the history folder (made and indexed on first use in a process of its own;\n"
    "           default docwright-creation-bench-<D>d in the temporary folder)\n"
    "  --days   days of one-second samples, 1 to 7 (default 3)\n"
    "  --repeat reports made in the process, 1 to 100 (default 3); the first is the figure\n"
    "  --auto   automatic stable starts (the window search) instead of fixed ones\n"
    "  --zone   the PC's zone the report is made in, as TZ (default UTC)\n"
    "  --recording-zone  the recorder's clock: UTC (default) or Europe/Berlin\n"
    "  --keep-pdf  the first report's PDF is kept as FILE (to compare the output of two builds)\n";

// CPU seconds of the whole process, every thread (the PDF contents are deflated on one of their own):
// on a machine that other work shares, the wall time swings with it, the work done does not.
double ProcessCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

struct Run {
    double create = 0;
    double generate = 0;
    double createCpu = 0;
    double generateCpu = 0;
    int createRc = 0;
    int generateRc = 0;
    std::string error;
    std::uintmax_t pdfBytes = 0;
};

Run MakeReport(VeskReportDef& def, const std::string& keep)
{
    Run run;
    def.Result = VeskReportDef::RESULT_AUTO;
    ReportTessel::ReportDocument* document = nullptr;
    const auto t0 = Clock::now();
    const double cpu0 = ProcessCpuSeconds();
    run.createRc = Docwright::CreateReportDocument(&def, &document, &run.error);
    run.create = Seconds(t0);
    run.createCpu = ProcessCpuSeconds() - cpu0;
    if (run.createRc == Docwright::CALC_OK && document != nullptr) {
        const auto t1 = Clock::now();
        const double cpu1 = ProcessCpuSeconds();
        run.generateRc = GenerateReport(document);
        run.generate = Seconds(t1);
        run.generateCpu = ProcessCpuSeconds() - cpu1;
        ReportTessel::OutputDef output;
        document->GetOutputDef(&output);
        std::error_code ec;
        run.pdfBytes = fs::file_size(output.PdfPath, ec);
        if (!ec && !keep.empty()) fs::copy_file(output.PdfPath, keep, fs::copy_options::overwrite_existing, ec);
        if (!ec) fs::remove(output.PdfPath, ec);
    }
    Docwright::ReleaseReportDocument(document);
    return run;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string keep;
    std::vector<std::string> given(argv, argv + argc);
    Options options;
    if (const int status = ReadOptions(argc, argv, kUsage, &options, &keep); status >= 0) return status;
    if (!keep.empty()) keep = fs::absolute(keep).string();
    const fs::path folder = options.folder;
    const int days = options.days;
    const int repeat = options.repeat;
    const bool automatic = options.automatic;
    ::setenv("TZ", options.zone.c_str(), 1);
    if (fs::exists(folder / "complete.txt") && FolderDays(folder) != days) {
        std::fprintf(stderr, "%s holds another number of days than %d; give another folder\n", folder.c_str(), days);
        return 2;
    }
    if (!fs::exists(folder / "complete.txt")) {
        // Made and indexed here, then timed in a fresh process: the first report must be a first.
        const auto t0 = Clock::now();
        if (!MakeFolder(folder, days, options.recordingZone) || ReadOnly(Definition(folder.string(), days, automatic)) < 0) {
            std::fprintf(stderr, "cannot write and index %s\n", folder.c_str());
            return 1;
        }
        std::printf("wrote and indexed %d days of %d points in %.1f s\n", days, kPoints, Seconds(t0));
        // The same options again, with the folder named once whether or not it was given.
        std::vector<std::string> again = given;
        again[0] = platform::ProgramFolder() + "/report_end_to_end_bench";
        if (!options.folderGiven) again.push_back(folder.string());
        return platform::RunProgram(again) == 0 ? 0 : 1;
    }

    const fs::path data = fs::temp_directory_path() / ("report-end-to-end-bench-" + std::to_string(::getpid()));
    if (!OpenShippedData(data)) {
        std::fprintf(stderr, "cannot open the shipped template and texts in %s\n", data.c_str());
        return 1;
    }
    VeskReportDef def = ShippedDefinition(folder.string(), (data / "pdf").string(), days, automatic);
    Run first;
    double laterBest = 1e30;
    int failures = 0;
    for (int r = 0; r < repeat; ++r) {
        const Run run = MakeReport(def, r == 0 ? keep : std::string());
        if (run.createRc != Docwright::CALC_OK || run.generateRc != 0) {
            std::fprintf(stderr, "the report failed: creation %d (%s), generation %d\n", run.createRc, run.error.c_str(),
                         run.generateRc);
            ++failures;
            break;
        }
        if (r == 0)
            first = run;
        else
            laterBest = std::min(laterBest, run.create + run.generate);
    }
    VeskDb::DbShutdown(true);
    std::error_code ec;
    fs::remove_all(data, ec);
    if (failures != 0) return 1;
    std::printf("report to PDF, %d thermocouples, 3 setpoints (%s start), %d days of 1-second samples: %ju bytes\n",
                kPoints, automatic ? "automatic" : "fixed", days, first.pdfBytes);
    std::printf("first in the process: %.3f s = creating %.3f s + generating %.3f s\n", first.create + first.generate,
                first.create, first.generate);
    std::printf("CPU time of the first: %.3f s = creating %.3f s + generating %.3f s\n", first.createCpu + first.generateCpu,
                first.createCpu, first.generateCpu);
    if (repeat > 1) std::printf("fastest later one of %d: %.3f s\n", repeat - 1, laterBest);
    std::printf("peak memory: %ld kB\n", platform::ProcessStatusKb("VmHWM:"));
    return 0;
}
