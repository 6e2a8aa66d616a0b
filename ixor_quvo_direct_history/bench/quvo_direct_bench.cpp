// Times the direct history plug-in reading 40 thermocouples of one group over three days of
// one-second samples through the data engine, against one pass of the duskel_* API over the
// same group, and reports the peak memory.
//
// Usage: quvo_direct_bench [folder] [--days D] [--repeat N]
//   folder  below which duskel_api_bench makes its folder of the same days (it is run to make
//           that folder when it is missing; its figures are printed first then); default: the
//           system's temporary folder, as for duskel_api_bench
//   repeat  how often the API pass and the pre-read are each timed (default 3); the fastest of
//           each is compared, since a shared machine only ever slows a run down
#include "DuskelcapiManager.h"
#include "api_pass.h"

#include "Fetchwell/Fetchwell.h"
#include "bench_folder.h"
#include "platform/bench_args.h"
#include "platform/bench_process.h"
#include "platform/paths.h"
#include "platform/systemtime.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// What duskel_api_bench writes: instrument 0xABCD, group 1, points 1 to 40, base year 2024.
constexpr unsigned kInstrument = 0x00ABCD;
constexpr int kGroup = 1;
constexpr int kPoints = 40;

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// One forward pass over every item of the group, as duskel_api_bench reads it.
double ApiPass(const std::string& folder, unsigned long long& items, double& cpu)
{
    const quvo_bench::ApiPassResult pass = quvo_bench::ApiPass(folder, kInstrument, kGroup);
    if (pass.seconds < 0) {
        return -1;
    }
    items = pass.items;
    cpu = pass.cpu;
    std::printf("API pass: %llu items in %.3f s, %.3f s CPU (checksum %.1f)\n", items, pass.seconds, cpu, pass.checksum);
    return pass.seconds;
}

std::vector<std::string> Tags()
{
    std::vector<std::string> tags;
    for (int p = 1; p <= kPoints; ++p) {
        tags.push_back("Bench(" + std::to_string(kInstrument) + "):Group(" + std::to_string(kGroup) + "):TC " +
                       std::to_string(p) + "(" + std::to_string(p) + ")");
    }
    return tags;
}

SYSTEMTIME Year2024(int month, int day)
{
    SYSTEMTIME t{};
    t.wYear = 2024;
    t.wMonth = static_cast<std::uint16_t>(month);
    t.wDay = static_cast<std::uint16_t>(day);
    return t;
}

// One connection's pre-read of the 40 tags, timed without loading and connecting the plug-in
// (which connect gets). The connection is handed out for reading, or closed when out is null.
int PreRead(const std::string& folder, double& wall, double& cpu, double& connect,
            Fetchwell::DataConnectionIfc** out)
{
    Fetchwell::DataSourceConnectionParam param;
    param.Type = 1;
    param.Path = folder;
    Fetchwell::DataConnectionIfc* connection = nullptr;
    if (Fetchwell::OpenConnection(&param, &connection) != 0) {
        return 1;
    }
    const auto c0 = Clock::now();
    const std::vector<std::string> nothing{"x"};
    Fetchwell::DataAvailabilityInfo availability;
    connection->GetDataAvailabilityInfo(&nothing, &availability);
    connect = Seconds(c0);
    const std::vector<std::string> tags = Tags();
    const SYSTEMTIME from = Year2024(1, 1);
    const SYSTEMTIME to = Year2024(12, 31);
    const auto t0 = Clock::now();
    const double cpu0 = platform::ProcessCpuSeconds();
    const int rc = connection->PrecacheTagValues(&tags, &from, &to);
    wall = Seconds(t0);
    cpu = platform::ProcessCpuSeconds() - cpu0;
    if (rc != 0) {
        std::fprintf(stderr, "pre-read failed\n");
    }
    if (rc != 0 || out == nullptr) {
        Fetchwell::CloseConnection(connection);
    } else {
        *out = connection;
    }
    return rc;
}

}  // namespace

constexpr const char* kUsage =
    "usage: quvo_direct_bench [folder] [--days D] [--repeat N]\n"
    "  folder   below which duskel_api_bench makes (or has made) its folder of D days\n"
    "  --days   days of one-second samples (default 3)\n"
    "  --repeat how often the API pass and the pre-read are each timed (default 3); the fastest counts\n";

int main(int argc, char** argv)
{
    duskel_bench::ReaderArgs args;
    if (const int status = duskel_bench::ParseReaderArgs(argc, argv, kUsage, args); status >= 0) return status;
    const int repeat = args.repeat;
    const std::string programFolder = platform::ProgramFolder();
    const std::string folder = duskel_bench::MadeApiBenchFolder(programFolder, args);
    if (folder.empty()) return 1;

    unsigned long long items = 0;
    double api = 1e30;
    double apiCpu = 1e30;
    for (int r = 0; r < repeat; ++r) {
        items = 0;
        double cpu = 0;
        const double wall = ApiPass(folder, items, cpu);
        if (wall < 0) {
            std::fprintf(stderr, "cannot open the group of %s\n", folder.c_str());
            return 1;
        }
        api = std::min(api, wall);
        apiCpu = std::min(apiCpu, cpu);
    }
    double precache = 1e30;
    double precacheCpu = 1e30;
    double connect = 0;
    // Taken before the first pre-read: the arrays of a closed connection's cache stay mapped in
    // the process for the next read, so the resident size before a later one includes them.
    const long rssBefore = platform::ProcessStatusKb("VmRSS:");
    Fetchwell::DataConnectionIfc* connection = nullptr;
    for (int r = 0; r < repeat; ++r) {
        // The last run keeps its connection (and cache) for the reads and the memory figures.
        const bool last = r + 1 == repeat;
        double wall = 0;
        double cpu = 0;
        if (PreRead(folder, wall, cpu, connect, last ? &connection : nullptr) != 0) {
            return 1;
        }
        precache = std::min(precache, wall);
        precacheCpu = std::min(precacheCpu, cpu);
    }
    const long rssCached = platform::ProcessStatusKb("VmRSS:");
    const std::vector<std::string> tags = Tags();
    const SYSTEMTIME from = Year2024(1, 1);
    const SYSTEMTIME to = Year2024(12, 31);

    const auto r0 = Clock::now();
    const double rcpu0 = platform::ProcessCpuSeconds();
    unsigned long long samples = 0;
    double checksum = 0;
    for (const std::string& tag : tags) {
        std::vector<Fetchwell::DataValue> values;
        if (connection->GetSingleTagValues(&values, &tag, &from, &to) != 0) {
            std::fprintf(stderr, "read of %s failed\n", tag.c_str());
            return 1;
        }
        samples += values.size();
        for (const auto& v : values) {
            checksum += v.Value;
        }
    }
    const double read = Seconds(r0);
    const double readCpu = platform::ProcessCpuSeconds() - rcpu0;
    // The same values lent by the plug-in's cache, as the report creator reads them.
    const auto v0 = Clock::now();
    const double vcpu0 = platform::ProcessCpuSeconds();
    unsigned long long lent = 0;
    double lentChecksum = 0;
    Fetchwell::SampleBuffer buffer;
    for (const std::string& tag : tags) {
        Fetchwell::TagSamples view;
        if (connection->ViewSingleTagValues(&view, &tag, &from, &to, &buffer) != 0) {
            std::fprintf(stderr, "lent read of %s failed\n", tag.c_str());
            return 1;
        }
        lent += view.Count;
        for (std::size_t i = 0; i < view.Count; ++i) {
            lentChecksum += view.Values[i];
        }
    }
    const double viewWall = Seconds(v0);
    const double viewCpu = platform::ProcessCpuSeconds() - vcpu0;
    Fetchwell::CloseConnection(connection);

    std::printf("plug-in connect: %.3f s\n", connect);
    std::printf("fastest of %d: API pass %.3f s, %.3f s CPU\n", repeat, api, apiCpu);
    std::printf("pre-read of %d tags: %.3f s = %.2f x the API pass; %.3f s CPU = %.2f x\n", kPoints, precache,
                precache / api, precacheCpu, precacheCpu / apiCpu);
    std::printf("read of %d tags: %llu samples in %.3f s, %.3f s CPU (checksum %.1f)\n", kPoints, samples, read, readCpu,
                checksum);
    std::printf("lent read of %d tags: %llu samples in %.3f s, %.3f s CPU (checksum %.1f)\n", kPoints, lent, viewWall,
                viewCpu, lentChecksum);
    std::printf("pre-read + read = %.2f x the API pass (CPU %.2f x); pre-read + lent read = %.2f x (CPU %.2f x)\n",
                (precache + read) / api, (precacheCpu + readCpu) / apiCpu, (precache + viewWall) / api,
                (precacheCpu + viewCpu) / apiCpu);
    std::printf("memory: RSS %ld kB before, %ld kB with the cache; peak %ld kB (%.1f bytes per cached sample)\n",
                rssBefore, rssCached, platform::ProcessStatusKb("VmHWM:"),
                samples > 0 ? static_cast<double>(rssCached - rssBefore) * 1024.0 / static_cast<double>(samples) : 0.0);
    return samples == items * kPoints && lent == samples ? 0 : 2;
}
