// Developer program: writes the sample survey's report as a PDF, so the report can be looked at
// without the wizard. Usage: sample_report <pdf path> [paper format] [landscape]
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/paths.h"
#include "sample_report.h"

int main(int argc, char** argv)
{
    constexpr const char* kUsage = "usage: sample_report <pdf path> [A4|Letter|...] [landscape]\n";
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // An option is never taken for the PDF's name: it would be written over as one.
    const bool badArgument = argc > 1 && argv[1][0] == '-';
    if (argc < 2 || argc > 4 || badArgument || (argc > 3 && std::string(argv[3]) != "landscape")) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::string format = argc > 2 ? argv[2] : "A4";
    const bool landscape = argc > 3 && std::string(argv[3]) == "landscape";
    // Installed, the program folder holds the sample survey beside it; the source tree it was
    // built from may be gone.
    const std::filesystem::path beside = std::filesystem::path(platform::ProgramFolder()) / "samples" / "survey";
    std::error_code ec;
    const std::string survey = std::filesystem::is_directory(beside, ec) ? beside.string() : VESK_SAMPLE_SURVEY;
    const vesk_sample::ReportRun run = vesk_sample::MakeSampleReport(survey, argv[1], format, landscape);
    if (run.CreateRc != Docwright::CALC_OK || run.GenerateRc != 0) {
        std::fprintf(stderr, "report failed: creation %d, generation %d %s\n", run.CreateRc, run.GenerateRc,
                     run.Error.c_str());
        return 1;
    }
    return 0;
}
