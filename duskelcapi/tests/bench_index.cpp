// Timing program for the history index: building the index of a folder of writer-made history
// files, and refreshing it when nothing changed.
//
//   bench_duskel_index [file count] [folder]
//
// Without a folder the files are written into a fresh temporary folder, which is removed at the
// end. Figures are wall-clock milliseconds; the refresh is repeated and its median reported.
#include "index/file_access_source.h"
#include "index/index_refresh.h"
#include "index/sqlite_index.h"
#include "platform/bench_args.h"

#include "bench_files.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// One recorded file: 8 thermocouples, 120 samples of 1 s, a batch start and end and two messages.
void WriteFile(const std::string& path, std::uint32_t seq, int samples = 120)
{
    bench_files::Write(path, seq, bench_files::Shape{}, samples);
}

duskel::IndexScan Scan(const std::string& folder)
{
    return duskel::ScanForIndex(folder).value_or(duskel::IndexScan{});
}

// Reads nothing: every file is processed without records.
class NoRecords final : public duskel::HistoryRecordSource {
public:
    int OpenFile(const duskel::quvo_FileAttributes&, duskel::QuvoIndex&, const std::string&,
                 const std::string&, duskel::ExtractedSlice&) override
    {
        return 1;
    }
    int NextItem(duskel::ExtractedItem&) override { return 18; }
    void CloseFile() override {}
};

// Reads every byte of every file of the scan with read(2), as a reference for the refresh;
// answers the bytes read.
std::uint64_t ReadAll(const std::string& folder, const duskel::IndexScan& scan)
{
    std::uint64_t total = 0;
    std::vector<char> buffer(1 << 16);
    for (const auto& e : scan) {
        const std::string path = folder + "/" + (e.subfolder.empty() ? e.name : e.subfolder + "/" + e.name);
        const int fd = ::open(path.c_str(), O_RDONLY);
        if (fd < 0) continue;
        for (;;) {
            const ssize_t n = ::read(fd, buffer.data(), buffer.size());
            if (n <= 0) break;
            total += static_cast<std::uint64_t>(n);
        }
        ::close(fd);
    }
    return total;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

constexpr const char* kUsage =
    "usage: bench_duskel_index [file count] [folder]\n"
    "  file count  history files to index (default 1000)\n"
    "  folder      where they are made (default: a new temporary folder, removed at the end)\n";

int main(int argc, char** argv)
{
    std::string countText = "1000";
    std::string folder;
    if (const int status = platform::BenchArgs(kUsage).Plain(&countText).Plain(&folder).Parse(argc, argv);
        status >= 0)
        return status;
    int count = 0;
    if (!platform::ParseWhole(countText, 1, 1000000, count)) {
        std::fprintf(stderr, "the file count is a whole number from 1 to 1000000\n%s", kUsage);
        return 2;
    }
    bool own = false;
    if (!folder.empty()) {
        std::filesystem::create_directories(folder);
    } else {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "bench-duskel-index-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            return 1;
        }
        folder = pattern;
        own = true;
    }
    std::filesystem::remove(folder + "/quvoindex.dat");

    // Four groups of one instrument, files numbered in sequence within each group.
    const auto t0 = Clock::now();
    for (int i = 0; i < count; ++i) {
        const std::uint32_t group = static_cast<std::uint32_t>(i % 4) + 1;
        const std::uint32_t seq = static_cast<std::uint32_t>(i / 4);
        WriteFile(folder + "/" + quvo_writer::FileName("BENCH", 0x001234, 0, group, seq), seq);
    }
    const auto t1 = Clock::now();

    const auto s0 = Clock::now();
    duskel::IndexScan scan = Scan(folder);
    const auto s1 = Clock::now();

    // The full build: files table through the rebuild, then every file read for its records.
    duskel::IndexHolder holder;
    const auto b0 = Clock::now();
    const bool built = duskel::UpdateIndex(std::make_unique<duskel::QuvoSqliteIndex>(folder),
                                           folder, holder, scan);
    const auto b1 = Clock::now();
    if (!built) {
        std::fprintf(stderr, "build failed\n");
        return 1;
    }

    // The same build without reading the files: what SQLite alone costs for the file rows.
    // A sibling folder, not a subfolder: the scan would otherwise find these files too.
    std::string bare = folder + "-bare";
    std::filesystem::create_directories(bare);
    for (const auto& e : scan) {
        std::filesystem::create_hard_link(folder + "/" + e.name, bare + "/" + e.name);
    }
    duskel::IndexHolder bareHolder;
    bareHolder.makeFileAccess = [] { return std::make_unique<NoRecords>(); };
    const auto r0 = Clock::now();
    duskel::UpdateIndex(std::make_unique<duskel::QuvoSqliteIndex>(bare), bare, bareHolder, scan);
    const auto r1 = Clock::now();

    // Refresh with nothing changed, scan included and not.
    std::vector<double> refresh;
    std::vector<double> refreshWithScan;
    for (int k = 0; k < 15; ++k) {
        const auto a = Clock::now();
        duskel::IndexScan again = Scan(folder);
        const auto b = Clock::now();
        if (!duskel::RefreshIndex(holder, std::move(again))) {
            std::fprintf(stderr, "refresh failed\n");
            return 1;
        }
        const auto c = Clock::now();
        refresh.push_back(Ms(b, c));
        refreshWithScan.push_back(Ms(a, c));
    }

    // The reference: reading every byte of the same files, warm in the page cache as they are
    // for the refresh.
    std::vector<double> reading;
    std::uint64_t bytes = 0;
    for (int k = 0; k < 15; ++k) {
        const auto a = Clock::now();
        bytes = ReadAll(folder, scan);
        reading.push_back(Ms(a, Clock::now()));
    }

    // One file of a group grew: its group's set is read again and the file extracted again.
    const auto& grown = scan.front();
    WriteFile(folder + "/" + grown.name, static_cast<std::uint32_t>(grown.seqno), 240);
    const auto g0 = Clock::now();
    if (!duskel::RefreshIndex(holder, Scan(folder))) {
        std::fprintf(stderr, "refresh failed\n");
        return 1;
    }
    const auto g1 = Clock::now();

    sqlite3* db = nullptr;
    long long batches = 0, messages = 0, files = 0, headers = 0;
    if (sqlite3_open_v2((folder + "/quvoindex.dat").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        auto one = [db](const char* sql) {
            sqlite3_stmt* s = nullptr;
            long long v = -1;
            if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK &&
                sqlite3_step(s) == SQLITE_ROW) {
                v = sqlite3_column_int64(s, 0);
            }
            sqlite3_finalize(s);
            return v;
        };
        files = one("SELECT count(*) FROM files WHERE isprocessed = 1");
        batches = one("SELECT count(*) FROM batches");
        messages = one("SELECT count(*) FROM messages");
        headers = one("SELECT count(*) FROM files WHERE startheaderlen = 32");
    }
    sqlite3_close(db);

    std::printf("files written            %6d  %9.1f ms\n", count, Ms(t0, t1));
    std::printf("scan                     %6zu  %9.1f ms\n", scan.size(), Ms(s0, s1));
    std::printf("build (rows + reading)           %9.1f ms  (%lld files processed, %lld with "
                "cached headers, %lld batches, %lld messages)\n",
                Ms(b0, b1), files, headers, batches, messages);
    std::printf("build without reading            %9.1f ms  (SQLite share of the build)\n",
                Ms(r0, r1));
    std::printf("refresh, nothing changed         %9.2f ms  median of %zu (min %.2f, max %.2f)\n",
                Median(refresh), refresh.size(), *std::min_element(refresh.begin(), refresh.end()),
                *std::max_element(refresh.begin(), refresh.end()));
    std::printf("refresh with its scan            %9.2f ms  median\n", Median(refreshWithScan));
    std::printf("refresh, one file grown          %9.2f ms\n", Ms(g0, g1));
    std::printf("reading every file (read(2))     %9.2f ms  median, %ju bytes\n", Median(reading),
                static_cast<std::uintmax_t>(bytes));
    std::printf("refresh / reading                %9.2f     (with its scan %.2f)\n", Median(refresh) / Median(reading),
                Median(refreshWithScan) / Median(reading));

    std::error_code ec;
    std::filesystem::remove_all(bare, ec);
    if (own) {
        std::filesystem::remove_all(folder, ec);
    }
    return 0;
}
