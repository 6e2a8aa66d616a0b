// Writes the sample survey's history files into a folder: make_sample_survey <folder>.
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "sample_survey.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sample_survey <folder>\n");
        return 2;
    }
    std::error_code ec;
    std::filesystem::create_directories(argv[1], ec);
    if (ec || !vesk_sample::WriteSurveyFolder(argv[1])) {
        std::fprintf(stderr, "cannot write the sample survey into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
