// Writes the sample survey's history files into a folder, and with a second argument its
// retained report file reading them as "survey" beside it:
// make_sample_survey <folder> [<report file>].
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "sample_survey.h"

int main(int argc, char** argv)
{
    constexpr const char* kUsage = "usage: make_sample_survey <folder> [<report file>]\n";
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // An option is never taken for a folder or file name: the survey would be written there.
    const bool badArgument = (argc > 1 && argv[1][0] == '-') || (argc > 2 && argv[2][0] == '-');
    if ((argc != 2 && argc != 3) || badArgument) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::error_code ec;
    std::filesystem::create_directories(argv[1], ec);
    if (ec || !vesk_sample::WriteSurveyFolder(argv[1])) {
        std::fprintf(stderr, "cannot write the sample survey into %s\n", argv[1]);
        return 1;
    }
    // The program puts the folder's own path into its copy when it installs the sample.
    if (argc == 3 && !vesk_sample::WriteRetainedReport(argv[2], "survey")) {
        std::fprintf(stderr, "cannot write the sample's retained report %s\n", argv[2]);
        return 1;
    }
    return 0;
}
