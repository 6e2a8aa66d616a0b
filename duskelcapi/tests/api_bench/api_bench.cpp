// Reads every sample of a writer-made folder through the loaded C API and reports the open and
// the read apart, items and values per second, peak memory, and how open and read together
// compare with reading the same files' bytes with read(2) in this process, warm.
//
// Usage: duskel_api_bench [folder] [reference] [--items N] [--days D]
//   folder   below which the history files are made, in a folder named after the parameters
//            (kept for later runs); default: the system's temporary folder
//   reference  another build of the library (say, of an earlier commit), measured in the same
//            run in alternating rounds with this one, so that both meet the same machine load
//   --items  read with duskel_get_next_items in batches of N instead of one item per call
//   --days   days of one-second samples in the folder (default 3: about 10 million values)
#include "api_loader.h"
#include "bench_folder.h"
#include "platform/bench_args.h"
#include "platform/bench_process.h"
#include "quvo_writer.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

namespace qw = quvo_writer;
using Clock = std::chrono::steady_clock;

using duskel_bench::kPoints;
constexpr int kSamplesPerFile = 3600;  // one file per hour, as recorders rotate them
int gFiles = 3 * 24;
constexpr std::uint32_t kInstrument = 0x00ABCD;
constexpr std::uint32_t kGroup = 1;

// 40 thermocouples around 800 degrees with small wander, one sample a second for three days.
bool MakeFolder(const std::filesystem::path& dir)
{
    const std::filesystem::path marker = dir / "complete.txt";
    if (std::filesystem::exists(marker)) {
        return true;
    }
    std::filesystem::create_directories(dir);
    std::uint64_t start = 1000;
    std::size_t k = 0;
    for (int f = 0; f < gFiles; ++f) {
        qw::Options o;
        o.startTix = start;
        o.hist.ticksPerSecond = 10;
        o.hist.baseYear = 2024;
        o.interval = 10;
        o.seg.interval1 = 10;
        o.seg.interval2 = 10;
        o.samplesPerBlock = 60;
        for (int p = 0; p < kPoints; ++p) {
            qw::Point point;
            point.number = static_cast<std::uint16_t>(p + 1);
            point.width = 4;
            o.points.push_back(point);
        }
        qw::Writer w(o);
        auto state = [&](std::size_t i) {
            qw::State s;
            s.values.resize(kPoints);
            for (int p = 0; p < kPoints; ++p) {
                s.values[static_cast<std::size_t>(p)] =
                    800.0 + p + 5.0 * std::sin(static_cast<double>(i) / 600.0 + p) + static_cast<double>((i * 7 + p) % 13) / 10.0;
            }
            return s;
        };
        w.Begin(state(k++));
        for (int i = 0; i < kSamplesPerFile; ++i) {
            w.Sample(state(k++));
        }
        w.Finish();
        if (!w.Save((dir / qw::FileName("B", kInstrument, 0, kGroup, static_cast<std::uint32_t>(f))).string())) {
            return false;
        }
        start = w.AbsTime() + o.interval;
    }
    std::ofstream(marker) << "made by duskel_api_bench\n";
    return true;
}

// Reads every history file of the folder with read(2) into one buffer; seconds, -1 on error.
double ReadSeconds(const std::filesystem::path& dir, std::uintmax_t& bytes)
{
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        if (e.path().extension() == ".quvo") {
            files.push_back(e.path());
        }
    }
    std::sort(files.begin(), files.end());
    std::vector<char> buffer(1 << 20);
    bytes = 0;
    const auto t0 = Clock::now();
    for (const auto& f : files) {
        const int fd = ::open(f.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            return -1;
        }
        for (;;) {
            const ssize_t n = ::read(fd, buffer.data(), buffer.size());
            if (n <= 0) {
                break;
            }
            bytes += static_cast<std::uintmax_t>(n);
        }
        ::close(fd);
    }
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

std::uintmax_t FolderBytes(const std::filesystem::path& dir)
{
    std::uintmax_t total = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        if (e.path().extension() == ".quvo") {
            total += e.file_size();
        }
    }
    return total;
}

// What one open and read of the folder measured.
struct Figures {
    double openSeconds = 0;
    // The open's steps: set directory, set instrument, open, position at the earliest time.
    std::array<double, 4> openSteps{};
    double seconds = 0;
    double cpuSeconds = 0;
    std::uint64_t items = 0;
    std::uint64_t values = 0;
    double checksum = 0;
    long rssStart = -1;
    long rssTenth = -1;
    long rssEnd = -1;
};

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

bool Load(duskel::apitest::DuskelApi& a, const std::string& library)
{
    // Only the functions the benchmark calls must be there, so that an earlier build of the
    // library can be measured the same way.
    if (!a.LoadFrom(library) || !a.duskel_new_duskel || !a.duskel_free_duskel || !a.duskel_set_directory ||
        !a.duskel_set_instrument_number || !a.duskel_open || !a.duskel_close || !a.duskel_set_direction ||
        !a.duskel_set_interval || !a.duskel_set_message_mode || !a.duskel_set_ptime_earliest ||
        !a.duskel_get_next_item || !a.duskel_free_item || !a.duskel_get_next_items || !a.duskel_free_items) {
        std::fprintf(stderr, "cannot load %s: %s\n", library.c_str(), a.error.c_str());
        return false;
    }
    return true;
}

// Opens the group of the folder through `a` and reads every item, one a call (batch 0) or in
// batches; `memory` samples the resident size along the way.
bool Measure(duskel::apitest::DuskelApi& a, const std::filesystem::path& dir, int batch, bool memory, Figures& f)
{
    void* h = a.duskel_new_duskel(nullptr);
    const auto open0 = Clock::now();
    auto step = Clock::now();
    const auto stepDone = [&](std::size_t i) {
        const auto now = Clock::now();
        f.openSteps[i] = std::chrono::duration<double>(now - step).count();
        step = now;
    };
    const bool directory = a.duskel_set_directory(h, dir.c_str()) == 0;
    stepDone(0);
    const bool instrument = directory && a.duskel_set_instrument_number(h, kInstrument) == 0;
    stepDone(1);
    if (!instrument || a.duskel_open(h, kGroup, 0, 512, 0) != 0) {
        std::fprintf(stderr, "cannot open the group\n");
        return false;
    }
    stepDone(2);
    a.duskel_set_direction(h, DUSKEL_FORWARD);
    a.duskel_set_interval(h, 0.0);
    a.duskel_set_message_mode(h, DUSKEL_MESSAGES_NEWEST_100);
    double earliest = 0;
    a.duskel_set_ptime_earliest(h, &earliest);
    stepDone(3);
    f.openSeconds = std::chrono::duration<double>(Clock::now() - open0).count();

    f.rssStart = memory ? platform::ProcessStatusKb("VmRSS:") : -1;
    const std::uint64_t tenth = static_cast<std::uint64_t>(gFiles) * kSamplesPerFile / 10;
    const double cpu0 = platform::ProcessCpuSeconds();
    // The caller's sums are locals: kept in the Figures they would be stored and loaded again
    // after every value (a double read through the item could be them), timing the caller.
    std::uint64_t values = 0;
    double checksum = 0;
    const auto take = [&values, &checksum](const duskel_data_item& item) {
        const duskel_item_point* points = item.points;
        for (int p = 0; p < item.num_points; ++p) {
            values += points[p].num_values;
            checksum += points[p].values[0].value;
        }
    };
    const auto t0 = Clock::now();
    if (batch <= 0) {
        duskel_data_item item{};
        while (a.duskel_get_next_item(h, &item) == 0) {
            take(item);
            a.duskel_free_item(h, &item);
            if (++f.items == tenth && memory) {
                f.rssTenth = platform::ProcessStatusKb("VmRSS:");
            }
        }
    } else {
        std::vector<duskel_data_item> buffer(static_cast<std::size_t>(batch));
        for (;;) {
            const int n = a.duskel_get_next_items(h, buffer.data(), batch);
            if (n <= 0) {
                break;
            }
            for (int i = 0; i < n; ++i) take(buffer[static_cast<std::size_t>(i)]);
            a.duskel_free_items(h, buffer.data(), n);
            const std::uint64_t before = f.items;
            f.items += static_cast<std::uint64_t>(n);
            if (before < tenth && f.items >= tenth && memory) {
                f.rssTenth = platform::ProcessStatusKb("VmRSS:");
            }
        }
    }
    f.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    f.cpuSeconds = platform::ProcessCpuSeconds() - cpu0;
    f.values = values;
    f.checksum = checksum;
    f.rssEnd = memory ? platform::ProcessStatusKb("VmRSS:") : -1;
    a.duskel_close(h);
    a.duskel_free_duskel(h);
    return true;
}

}  // namespace

constexpr const char* kUsage =
    "usage: duskel_api_bench [folder] [reference] [--items N] [--days D]\n"
    "  folder   below which the history files are made, in a folder named after the parameters\n"
    "  reference  another build of duskelcapi.so, read the same way in this run for a comparison\n"
    "  --items  read with duskel_get_next_items in batches of N instead of one item per call\n"
    "  --days   days of one-second samples, 1 to 7 (default 3)\n";

int main(int argc, char** argv)
{
    std::string parentText = std::filesystem::temp_directory_path().string();
    std::string referenceText;
    int batch = 0;
    int days = 3;
    if (const int status = platform::BenchArgs(kUsage)
                               .Whole("--items", 1, 1000000, &batch)
                               .Whole("--days", 1, 7, &days)
                               .Plain(&parentText)
                               .Plain(&referenceText)
                               .Parse(argc, argv);
        status >= 0) {
        return status;
    }
    const std::filesystem::path parent = parentText;
    gFiles = days * 24;
    const std::filesystem::path dir = duskel_bench::ApiBenchFolder(parent, days);
    const auto made0 = Clock::now();
    if (!MakeFolder(dir)) {
        std::fprintf(stderr, "cannot write the history files into %s\n", dir.c_str());
        return 1;
    }
    std::printf("folder %s: %d files, %ju bytes (made or found in %.1f s)\n", dir.c_str(), gFiles,
                FolderBytes(dir), std::chrono::duration<double>(Clock::now() - made0).count());

    // The library beside this program, by absolute path: never one found elsewhere.
    const std::string library = duskel::apitest::DuskelApi::OwnFolder() + "/duskelcapi.so";
    duskel::apitest::DuskelApi a;
    duskel::apitest::DuskelApi reference;
    if (!Load(a, library) || (!referenceText.empty() && !Load(reference, referenceText))) {
        return 1;
    }
    std::printf("library %s\n", library.c_str());

    // Warm-up: the page cache holds the files and the folder's index is current.
    std::uintmax_t bytes = 0;
    (void)ReadSeconds(dir, bytes);
    const auto index0 = Clock::now();
    {
        void* h = a.duskel_new_duskel(nullptr);
        if (a.duskel_set_directory(h, dir.c_str()) != 0) {
            std::fprintf(stderr, "cannot index the folder\n");
            return 1;
        }
        a.duskel_free_duskel(h);
    }
    const double indexSeconds = std::chrono::duration<double>(Clock::now() - index0).count();

    Figures f;
    if (!Measure(a, dir, batch, true, f)) {
        return 1;
    }
    const double raw = ReadSeconds(dir, bytes);
    std::printf("mode: %s\n", batch <= 0 ? "duskel_get_next_item" : ("duskel_get_next_items x" + std::to_string(batch)).c_str());
    std::printf("first set directory (builds or checks the index): %.3f s\n", indexSeconds);
    std::printf("open (set directory + instrument + open + position): %.3f s (%.4f + %.4f + %.4f + %.4f)\n",
                f.openSeconds, f.openSteps[0], f.openSteps[1], f.openSteps[2], f.openSteps[3]);
    std::printf("read: %.3f s for %llu items, %llu values (checksum %.1f): %.0f items/s, %.2f million values/s\n",
                f.seconds, static_cast<unsigned long long>(f.items), static_cast<unsigned long long>(f.values),
                f.checksum, f.items / f.seconds, f.values / f.seconds / 1e6);
    std::printf("read CPU time %.3f s (the wall time above includes waiting on a busy machine)\n", f.cpuSeconds);
    std::printf("open / read = %.3f\n", f.openSeconds / f.seconds);
    std::printf("memory: RSS %ld kB at the start of reading, %ld kB after a tenth, %ld kB at the end; peak %ld kB\n",
                f.rssStart, f.rssTenth, f.rssEnd, platform::ProcessStatusKb("VmHWM:"));
    if (raw > 0) {
        std::printf("read(2) of the same files in this process, warm: %.3f s (%ju bytes); (open + read) / read(2) = %.1f\n",
                    raw, bytes, (f.openSeconds + f.seconds) / raw);
    }
    {
        // One read(2) of 30 MB swings by half on a shared machine: the ratio that counts is the
        // fastest of several runs of each, alternating.
        constexpr int kRuns = 7;
        double bestOwn = f.openSeconds + f.seconds;
        double bestRaw = raw > 0 ? raw : 1e9;
        for (int r = 1; r < kRuns; ++r) {
            Figures x;
            if (!Measure(a, dir, batch, false, x) || x.items != f.items || x.checksum != f.checksum) {
                std::fprintf(stderr, "a second read of the folder read something else\n");
                return 1;
            }
            bestOwn = std::min(bestOwn, x.openSeconds + x.seconds);
            const double again = ReadSeconds(dir, bytes);
            if (again > 0) bestRaw = std::min(bestRaw, again);
        }
        std::printf("fastest of %d alternating runs: open + read %.4f s, read(2) %.4f s; (open + read) / read(2) = %.1f\n",
                    kRuns, bestOwn, bestRaw, bestOwn / bestRaw);
    }
    if (reference.library != nullptr) {
        // Alternating runs of both libraries, so that a load on the machine meets both alike.
        constexpr int kRounds = 5;
        std::vector<double> own;
        std::vector<double> ref;
        std::vector<double> ownCpu;
        std::vector<double> refCpu;
        std::vector<double> reads;
        for (int r = 0; r < kRounds; ++r) {
            Figures x;
            Figures y;
            if (!Measure(a, dir, batch, false, x) || !Measure(reference, dir, batch, false, y) ||
                x.items != y.items || x.values != y.values || x.checksum != y.checksum) {
                std::fprintf(stderr, "the reference library read something else\n");
                return 1;
            }
            own.push_back(x.openSeconds + x.seconds);
            ref.push_back(y.openSeconds + y.seconds);
            ownCpu.push_back(x.cpuSeconds);
            refCpu.push_back(y.cpuSeconds);
            reads.push_back(ReadSeconds(dir, bytes));
        }
        const double rawMedian = Median(reads);
        std::printf("reference %s, medians of %d alternating runs:\n", referenceText.c_str(), kRounds);
        std::printf("  this library:      open + read %.3f s (read CPU %.3f s); / read(2) = %.1f\n", Median(own),
                    Median(ownCpu), Median(own) / rawMedian);
        std::printf("  reference library: open + read %.3f s (read CPU %.3f s); / read(2) = %.1f\n", Median(ref),
                    Median(refCpu), Median(ref) / rawMedian);
        std::printf("  reference / this = %.2f (wall), %.2f (read CPU); read(2) %.4f s\n", Median(ref) / Median(own),
                    Median(refCpu) / Median(ownCpu), rawMedian);
    }
    return f.items == static_cast<std::uint64_t>(gFiles) * kSamplesPerFile ? 0 : 2;
}
