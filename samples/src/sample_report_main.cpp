// Developer program: writes the sample survey's report as a PDF, so the report can be looked at
// without the wizard. Usage: sample_report <pdf path> [paper format] [landscape]
#include <cstdio>
#include <string>

#include "sample_report.h"

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: sample_report <pdf path> [A4|Letter|...] [landscape]\n");
        return 2;
    }
    const std::string format = argc > 2 ? argv[2] : "A4";
    const bool landscape = argc > 3 && std::string(argv[3]) == "landscape";
    const vesk_sample::ReportRun run = vesk_sample::MakeSampleReport(VESK_SAMPLE_SURVEY, argv[1], format, landscape);
    if (run.CreateRc != Docwright::CALC_OK || run.GenerateRc != 0) {
        std::fprintf(stderr, "report failed: creation %d, generation %d %s\n", run.CreateRc, run.GenerateRc,
                     run.Error.c_str());
        return 1;
    }
    return 0;
}
