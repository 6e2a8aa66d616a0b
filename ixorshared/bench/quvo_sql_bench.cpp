// Times reading one point over three days of one-second samples through the history-file SQL
// layer (the archive history plug-in in history-file mode) against the direct history plug-in's
// read of the same point and range, and a bare layer query of the same rows.
//
// Usage: quvo_sql_bench [folder] [--days D] [--repeat N]
//   folder  below which duskel_api_bench makes its folder of the same days (it is run to make
//           that folder when it is missing; its figures are printed first then); default: the
//           system's temporary folder, as for duskel_api_bench
//   repeat  how often each read is timed (default 3); the fastest of each is compared, since a
//           shared machine only ever slows a run down
#include "quvosql/QuvoSql.h"

#include "ixorplugincreator/IxorPluginCreator.h"
#include "bench_folder.h"
#include "platform/bench_args.h"
#include "platform/bench_process.h"
#include "platform/paths.h"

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

// What duskel_api_bench writes: instrument 0xABCD ("Recorder"), group 1 ("Group"), points 1 to
// 40 without descriptors, base year 2024.
constexpr char kDirectTag[] = "Bench(43981):Group(1):TC 1(1)";
constexpr char kLayerTag[] = "Recorder:Group.Point 1";
constexpr char kHistory[] = "ixorbrauvik_history.dll";
constexpr char kDirect[] = "ixor_quvo_direct_history.dll";

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

SYSTEMTIME Year2024(int month, int day)
{
    SYSTEMTIME t{};
    t.wYear = 2024;
    t.wMonth = static_cast<std::uint16_t>(month);
    t.wDay = static_cast<std::uint16_t>(day);
    return t;
}

const SYSTEMTIME kFrom = Year2024(1, 1);
const SYSTEMTIME kTo = Year2024(12, 31);

// One pre-read of a tag by a fresh, connected object of the plug-in `file` (connecting is not
// timed); the number of values, or -1.
long PluginRead(const char* file, const char* tag, const std::string& folder, double& seconds)
{
    IxorPlugin* object = nullptr;
    if (IxorPluginCreator::CreateObject(file, &object) != 0) return -1;
    auto* hda = dynamic_cast<HdaClient*>(object);
    long count = -1;
    if (hda != nullptr && hda->Connect(("T=1;P=" + folder + ";").c_str()) == 0) {
        const auto t0 = Clock::now();
        if (hda->PrecacheTagValues(tag, &kFrom, &kTo) == 0) {
            std::vector<HdaClient::DataValue> values;
            hda->GetTagValues(tag, &kFrom, &kTo, &values);
            seconds = Seconds(t0);
            count = static_cast<long>(values.size());
        }
    }
    IxorPluginCreator::DestroyObject(file, object);
    return count;
}

long DirectRead(const std::string& folder, double& seconds)
{
    return PluginRead(kDirect, kDirectTag, folder, seconds);
}

long LayerRead(const std::string& folder, double& seconds)
{
    return PluginRead(kHistory, kLayerTag, folder, seconds);
}

// The data range of the point's tag and of its whole group through the layer (each timed once).
void LayerAvailability(const std::string& folder)
{
    IxorPlugin* object = nullptr;
    if (IxorPluginCreator::CreateObject(kHistory, &object) != 0) return;
    auto* hda = dynamic_cast<HdaClient*>(object);
    if (hda != nullptr && hda->Connect(("T=1;P=" + folder + ";").c_str()) == 0) {
        HdaClient::AvailabilityInfo info;
        const std::vector<std::string> tags{kLayerTag};
        auto t0 = Clock::now();
        const int byTag = hda->GetDataAvailabilityInfo(&tags, &info);
        std::printf("layer availability of the tag (first, last, interval): %.3f s, result %d, interval %d ms\n",
                    Seconds(t0), byTag, info.Flags);
        t0 = Clock::now();
        const int byGroup = hda->GetDataAvailabilityInfoByInstrumentGroup("Recorder", "Group", &info);
        std::printf("layer availability of the whole group (every sample of every point): %.3f s, result %d, "
                    "interval %d ms\n",
                    Seconds(t0), byGroup, info.Flags);
    }
    IxorPluginCreator::DestroyObject(kHistory, object);
}

// Opening the folder and stepping through the rows of the point, with nothing done to them.
long BareQuery(const std::string& folder, double& open, double& seconds)
{
    const auto t0 = Clock::now();
    auto db = quvosql::Open(quvosql::ConnectionText(folder));
    if (!db.connection) return -1;
    open = Seconds(t0);
    auto rows = db.connection->Query(
        "SELECT Time, Value FROM HistValuesData WHERE AreaName=? AND GroupName=? AND Descriptor=? AND Status=0 AND "
        "Time >= ? AND Time <= ? ORDER BY Time Asc ",
        {std::string("Recorder"), std::string("Group"), std::string("Point 1"), std::string("2024-01-01 00:00:00"),
         std::string("2024-12-31 00:00:00")});
    long count = 0;
    double checksum = 0;
    while (rows->Next()) {
        checksum += rows->Number(2).value_or(0.0);
        ++count;
    }
    seconds = Seconds(t0);
    std::printf("  bare query: %ld rows (checksum %.1f)\n", count, checksum);
    return count;
}

}  // namespace

constexpr const char* kUsage =
    "usage: quvo_sql_bench [folder] [--days D] [--repeat N]\n"
    "  folder   below which duskel_api_bench makes (or has made) its folder of D days\n"
    "  --days   days of one-second samples (default 3)\n"
    "  --repeat how often each read is timed (default 3); the fastest counts\n";

int main(int argc, char** argv)
{
    duskel_bench::ReaderArgs args;
    if (const int status = duskel_bench::ParseReaderArgs(argc, argv, kUsage, args); status >= 0) return status;
    const int days = args.days;
    const int repeat = args.repeat;
    const std::string programFolder = platform::ProgramFolder();
    ixorplugincreator::SetPluginFolder(programFolder);
    const std::string folder = duskel_bench::MadeApiBenchFolder(programFolder, args);
    if (folder.empty()) return 1;

    // The layer's reads first, so that the peak memory they reach is seen before the direct
    // plug-in's cache of the whole group raises it.
    double direct = 1e30, layer = 1e30, bare = 1e30, open = 1e30, layerFirst = 0;
    long directCount = 0, layerCount = 0, bareCount = 0;
    for (int r = 0; r < repeat; ++r) {
        double s = 0, o = 0;
        layerCount = LayerRead(folder, s);
        if (layerCount < 0) {
            std::fprintf(stderr, "the layer cannot read %s\n", folder.c_str());
            return 1;
        }
        layer = std::min(layer, s);
        if (r == 0) layerFirst = s;  // includes reading the folder's catalogue once
        bareCount = BareQuery(folder, o, s);
        bare = std::min(bare, s);
        open = std::min(open, o);
    }
    LayerAvailability(folder);
    const long layerPeak = platform::ProcessStatusKb("VmHWM:");
    for (int r = 0; r < repeat; ++r) {
        double s = 0;
        directCount = DirectRead(folder, s);
        if (directCount < 0) {
            std::fprintf(stderr, "the direct plug-in cannot read %s\n", folder.c_str());
            return 1;
        }
        direct = std::min(direct, s);
    }
    std::printf("one point, %d days of 1-second samples, fastest of %d:\n", days, repeat);
    std::printf("direct plug-in pre-read:          %ld values in %.3f s\n", directCount, direct);
    std::printf("layer (archive plug-in) pre-read: %ld values in %.3f s = %.2f x the direct plug-in\n", layerCount,
                layer, layer / direct);
    std::printf("layer pre-read, first run (catalogue read from the folder): %.3f s\n", layerFirst);
    std::printf("layer bare query:                 %ld rows in %.3f s (opening the folder %.3f s)\n", bareCount, bare,
                open);
    std::printf("peak memory: %ld kB after the layer's reads, %ld kB after the direct plug-in's\n", layerPeak,
                platform::ProcessStatusKb("VmHWM:"));
    return layerCount == directCount && layerCount > 0 ? 0 : 2;
}
