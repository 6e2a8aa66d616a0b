// Where duskel_api_bench keeps the history files it makes, so the benchmarks that read them
// (quvo_direct_bench, quvo_sql_bench) find the same folder.
#pragma once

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

}  // namespace duskel_bench
