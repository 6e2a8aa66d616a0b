// Where duskel_api_bench keeps the history files it makes, so the benchmarks that read them
// (quvo_direct_bench, quvo_sql_bench) find the same folder.
#pragma once

#include "platform/bench_args.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace duskel_bench {

inline constexpr int kPoints = 40;

// The folder below `parent` that holds `days` days of one-second samples of kPoints points; its
// name says what it holds, so a run with other parameters never reads it. A "complete.txt" in it
// marks it finished.
inline std::filesystem::path ApiBenchFolder(const std::filesystem::path& parent, int days)
{
    return parent / ("duskel-api-bench-" + std::to_string(days) + "d-" + std::to_string(kPoints) + "p-1s");
}

// The arguments of the benchmarks that read that folder: "[folder] [--days D] [--repeat N]".
struct ReaderArgs {
    std::filesystem::path parent = std::filesystem::temp_directory_path();
    int days = 3;
    int repeat = 3;
};

// Answers -1 when the program goes on with `args`, else the status it exits with (usage asked
// for, or an option it does not know).
inline int ParseReaderArgs(int argc, char** argv, const char* usage, ReaderArgs& args)
{
    std::string parent = args.parent.string();
    const int status = platform::BenchArgs(usage)
                           .Whole("--days", 1, 7, &args.days)
                           .Whole("--repeat", 1, 1000, &args.repeat)
                           .Plain(&parent)
                           .Parse(argc, argv);
    args.parent = parent;
    return status;
}

// The folder of `args`, made by running duskel_api_bench from `programFolder` when it is not
// complete yet; empty (with a line on standard error) when it could not be made.
inline std::string MadeApiBenchFolder(const std::string& programFolder, const ReaderArgs& args)
{
    const std::filesystem::path folder = ApiBenchFolder(args.parent, args.days);
    if (!std::filesystem::exists(folder / "complete.txt")) {
        const std::string maker = programFolder + "/duskel_api_bench";
        std::printf("making %s with %s\n", folder.c_str(), maker.c_str());
        if (platform::RunProgram({maker, args.parent.string(), "--days", std::to_string(args.days)}) != 0) {
            std::fprintf(stderr, "duskel_api_bench could not make %s\n", folder.c_str());
            return {};
        }
    }
    return folder.string();
}

}  // namespace duskel_bench
