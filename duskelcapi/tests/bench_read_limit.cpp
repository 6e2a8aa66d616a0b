// Timing program for the read time limit: what bounding the calls on a history folder costs a
// folder of many small files. Each figure is taken with the limit and without it (every call made
// in the calling thread, as before the limit), alternating, and the median of the runs reported.
//
//   bench_duskel_read_limit [--files N] [--runs R] [folder]
//
//   listing            the folder listed with each file's status (one limited pass)
//   raw listing        opendir, readdir and fstatat alone, for reference
//   refresh, listed    the listing and a refresh of the index when nothing changed
//   refresh, statuses  a refresh that asks every file's status again (one limited pass)
//   build              the index made anew: every file opened and read for its records (a
//                      limited call per open and per read-ahead)
//   empty call         one limited call that does nothing: the thread it costs
//
// Without a folder the files are written into a fresh temporary folder, removed at the end.
#include "format/read_limit.h"
#include "index/file_access_source.h"
#include "index/index_refresh.h"
#include "index/sqlite_index.h"
#include "platform/bench_args.h"

#include "bench_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// One small recorded file: 4 thermocouples, 20 samples of 1 s, a batch and two messages.
void WriteFile(const std::string& path, std::uint32_t seq)
{
    bench_files::Write(path, seq, bench_files::Shape{.points = 4, .samples = 20, .samplesPerBlock = 20});
}

// The listing with nothing but the system calls: names and the status of each.
std::size_t RawListing(const std::string& folder)
{
    std::size_t n = 0;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return 0;
    const int fd = ::dirfd(dir);
    while (const dirent* e = ::readdir(dir)) {
        struct stat st {};
        if (e->d_name[0] != '.' && ::fstatat(fd, e->d_name, &st, 0) == 0 && S_ISREG(st.st_mode)) ++n;
    }
    ::closedir(dir);
    return n;
}

struct Figure {
    std::vector<double> limited;
    std::vector<double> unlimited;
};

// Runs `body` `runs` times with the limit and as many without, alternating, each timed alone.
Figure Measure(int runs, const std::function<void()>& body)
{
    Figure f;
    for (int r = 0; r < runs; ++r) {
        for (const bool unlimited : {false, true}) {
            duskel::read_limit_testing::SetUnlimited(unlimited);
            const auto a = Clock::now();
            body();
            (unlimited ? f.unlimited : f.limited).push_back(Ms(a, Clock::now()));
        }
    }
    duskel::read_limit_testing::SetUnlimited(false);
    return f;
}

void Print(const char* what, const Figure& f, int count)
{
    const double with = Median(f.limited);
    const double without = Median(f.unlimited);
    std::printf("%-20s %10.2f ms %10.2f ms %+8.1f %%   %7.2f us %7.2f us per file\n", what, with, without,
                100.0 * (with - without) / without, 1000.0 * with / count, 1000.0 * without / count);
}

}  // namespace

constexpr const char* kUsage =
    "usage: bench_duskel_read_limit [--files N] [--runs R] [folder]\n"
    "  --files N  history files in the folder (default 5000)\n"
    "  --runs R   runs of each figure, with and without the limit (default 9)\n"
    "  folder     where the files are made (default: a new temporary folder, removed at the end)\n";

int main(int argc, char** argv)
{
    int count = 5000;
    int runs = 9;
    std::string folder;
    if (const int status = platform::BenchArgs(kUsage)
                               .Whole("--files", 1, 1000000, &count)
                               .Whole("--runs", 1, 1000, &runs)
                               .Plain(&folder)
                               .Parse(argc, argv);
        status >= 0)
        return status;
    bool own = false;
    if (!folder.empty()) {
        std::filesystem::create_directories(folder);
    } else {
        std::string pattern = (std::filesystem::temp_directory_path() / "bench-duskel-limit-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            return 1;
        }
        folder = pattern;
        own = true;
    }
    const std::string indexFile = folder + "/quvoindex.dat";
    std::filesystem::remove(indexFile);
    for (int i = 0; i < count; ++i) {
        const std::uint32_t group = static_cast<std::uint32_t>(i % 4) + 1;
        const std::uint32_t seq = static_cast<std::uint32_t>(i / 4);
        const std::string path = folder + "/" + quvo_writer::FileName("BENCH", 0x001234, 0, group, seq);
        if (!std::filesystem::exists(path)) WriteFile(path, seq);
    }

    bool ok = true;
    auto listing = [&] { ok = ok && duskel::ScanForIndex(folder).has_value(); };
    std::size_t raw = 0;
    const Figure rawListing = Measure(runs, [&] { raw = RawListing(folder); });

    // The build: every file opened and read for its records, the index made anew each time.
    duskel::IndexHolder holder;
    auto build = [&] {
        holder = duskel::IndexHolder{};
        holder.makeFileAccess = duskel::MakeFileAccessSource;
        std::filesystem::remove(indexFile);
        ok = ok && duskel::UpdateIndex(std::make_unique<duskel::QuvoSqliteIndex>(folder), folder, holder,
                                       duskel::ScanForIndex(folder));
    };
    const Figure builds = Measure(std::max(1, runs / 3), build);
    // The limited calls of one build (a listing or status pass counts its every step).
    std::atomic<long long> steps{0};
    duskel::read_limit_testing::SetHook([&steps](const std::string&) { steps.fetch_add(1); });
    build();  // leaves a complete index for the refreshes
    duskel::read_limit_testing::SetHook({});

    const Figure listings = Measure(runs, listing);
    const Figure listed = Measure(runs, [&] { ok = ok && duskel::RefreshIndex(holder, duskel::ScanForIndex(folder)); });
    const Figure statuses = Measure(runs, [&] { ok = ok && duskel::RefreshIndex(holder, std::nullopt); });
    const std::string one = folder + "/" + quvo_writer::FileName("BENCH", 0x001234, 0, 1, 0);
    const Figure calls = Measure(runs, [&] {
        for (int i = 0; i < count; ++i) (void)duskel::RunWithinReadLimit(one, [] {});
    });
    if (!ok) {
        std::fprintf(stderr, "a listing, build or refresh failed\n");
        return 1;
    }

    std::printf("%d history files (%zu listed raw), median of %d runs (builds: %d)\n", count, raw, runs,
                std::max(1, runs / 3));
    std::printf("%-20s %13s %13s %10s   %17s\n", "", "limited", "in place", "overhead", "per file (lim / in place)");
    Print("raw listing", rawListing, count);
    Print("listing", listings, count);
    Print("refresh, listed", listed, count);
    Print("refresh, statuses", statuses, count);
    Print("build", builds, count);
    std::printf("%-20s %10.2f calls and steps per file\n", "", static_cast<double>(steps.load()) / count);
    Print("empty call", calls, count);

    std::error_code ec;
    if (own) std::filesystem::remove_all(folder, ec);
    return 0;
}
