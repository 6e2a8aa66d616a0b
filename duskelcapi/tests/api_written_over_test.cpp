// A history file written over in place after its folder was indexed, its size and times kept as a
// careful copy leaves them: read through the exported duskel_* functions, the folder gives what a
// folder never indexed gives for the same bytes, never what the index kept of the file before.
#include "api_loader.h"
#include "server_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace duskel;
using duskel::apitest::Api;
using duskel::apitest::DuskelApi;
using duskel::servertest::ScratchFolder;

namespace {

namespace fs = std::filesystem;

// A write that runs to the end of the file.
constexpr std::size_t kToTheEnd = SIZE_MAX;

// What a reader of the folder is told: its span, and the items forward (times, values and
// statuses) with the code the read ended with, read from the start and from points inside the
// span, as a report reads its period without the readings before it.
struct Outcome {
    int open = -1;
    double earliest = 0;
    double latest = 0;
    std::vector<double> times;
    std::vector<double> values;
    std::vector<int> statuses;
    std::vector<int> ends;
    // The folder's files the library names, with the span it gives each.
    std::vector<std::string> files;
    std::vector<double> spans;

    friend bool operator==(const Outcome&, const Outcome&) = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& o)
{
    out << "open " << o.open << ", span " << o.earliest << " to " << o.latest << ", " << o.times.size()
        << " items, " << o.files.size() << " files named, ended with";
    for (const int end : o.ends) out << " " << end;
    return out;
}

// Reads forward from `share` of the span on (0: from the earliest item), into `o`.
void ReadFrom(void* handle, double share, Outcome& o)
{
    const DuskelApi& a = Api();
    (void)a.duskel_set_direction(handle, DUSKEL_FORWARD);
    (void)a.duskel_set_interval(handle, 0.0);
    double at = o.earliest;
    if (a.duskel_set_ptime_earliest(handle, &at) != 0) {
        o.ends.push_back(-1);
        return;
    }
    if (share > 0) {
        const double from = a.duskel_time_from_ptime(handle, o.earliest);
        const double to = a.duskel_time_from_ptime(handle, o.latest);
        double found = 0;
        int crossed = 0;
        if (a.duskel_ptime_from_time(handle, from + share * (to - from), o.earliest, DUSKEL_TIME_SEARCH_FIRST, &at,
                                     &found) != 0 ||
            a.duskel_set_ptime(handle, at, &crossed) != 0) {
            o.ends.push_back(-2);
            return;
        }
    }
    duskel_data_item item{};
    int end = 0;
    while ((end = a.duskel_get_next_item(handle, &item)) == 0) {
        o.times.push_back(a.duskel_time_from_ptime(handle, item.ptime));
        for (int p = 0; p < item.num_points; ++p) {
            for (int v = 0; v < item.points[p].num_values; ++v) {
                o.values.push_back(item.points[p].values[v].value);
                o.statuses.push_back(item.points[p].values[v].status);
            }
        }
        a.duskel_free_item(handle, &item);
        item = {};
    }
    o.ends.push_back(end);
}

// Reads the folder's first instrument and group on `handle`, from setting the folder on.
Outcome ReadFolderOn(void* handle, const fs::path& folder)
{
    const DuskelApi& a = Api();
    Outcome o;
    duskel_instr instruments[2];
    unsigned char group = 0;
    if (a.duskel_set_directory(handle, folder.c_str()) == 0 && a.duskel_get_instruments(handle, instruments, 2) >= 1 &&
        a.duskel_set_instrument(handle, &instruments[0]) == 0 && a.duskel_get_group_numbers(handle, &group, 1) >= 1) {
        o.open = a.duskel_open(handle, group, 0, -1, 0);
    }
    if (o.open == 0) {
        (void)a.duskel_get_ptime_earliest(handle, &o.earliest);
        (void)a.duskel_get_ptime_latest(handle, &o.latest);
        duskel_file_info files[8]{};
        const int count = a.duskel_get_file_info(handle, 0, 1e15, 8, files);
        for (int i = 0; i < count && i < 8; ++i) {
            o.files.push_back(files[i].path != nullptr ? fs::path(files[i].path).filename().string() : std::string());
            o.spans.insert(o.spans.end(), {files[i].start, files[i].end, static_cast<double>(files[i].size)});
        }
        if (count > 0) a.duskel_release_file_info(handle, std::min(count, 8), files);
        for (const double share : {0.0, 0.2, 0.5, 0.9}) ReadFrom(handle, share, o);
        (void)a.duskel_close(handle);
    }
    return o;
}

// The same on a handle of its own.
Outcome ReadFolder(const fs::path& folder)
{
    void* handle = Api().duskel_new_duskel(nullptr);
    if (handle == nullptr) return {};
    Outcome o = ReadFolderOn(handle, folder);
    (void)Api().duskel_free_duskel(handle);
    return o;
}

// The shipped sample's history files, in the order of their numbers.
std::vector<fs::path> SampleFiles()
{
    std::vector<fs::path> files;
    const char* folder = std::getenv("DUSKEL_SAMPLE_FOLDER");
    if (folder == nullptr) return files;
    for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
        if (e.path().extension() == ".quvo") files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Copies the history files of `from` (never its index) into `to`.
void CopyHistoryFiles(const fs::path& from, const fs::path& to)
{
    for (const fs::directory_entry& e : fs::directory_iterator(from)) {
        if (e.path().extension() == ".quvo") fs::copy_file(e.path(), to / e.path().filename());
    }
}

// Writes zeros over `length` bytes of the file from `at` (a share of its size) into the file as it
// stands, then sets its access and modification times back to what they were.
::testing::AssertionResult WriteOverKeepingSizeAndTimes(const fs::path& path, double at, std::size_t length)
{
    struct stat before {};
    if (::stat(path.c_str(), &before) != 0) return ::testing::AssertionFailure() << "no status of " << path;
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto from = static_cast<std::size_t>(at * static_cast<double>(bytes.size()));
    const std::size_t to = length == kToTheEnd ? bytes.size() : std::min(bytes.size(), from + length);
    if (from >= to) return ::testing::AssertionFailure() << "nothing to write over at " << at;
    for (std::size_t i = from; i < to; ++i) bytes[i] = 0;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return ::testing::AssertionFailure() << "cannot open " << path;
    const ssize_t n = ::pwrite(fd, bytes.data() + from, to - from, static_cast<off_t>(from));
    ::close(fd);
    if (n != static_cast<ssize_t>(to - from)) return ::testing::AssertionFailure() << "short write";
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) return ::testing::AssertionFailure() << "times not set";
    struct stat after {};
    if (::stat(path.c_str(), &after) != 0 || after.st_size != before.st_size ||
        after.st_mtim.tv_sec != before.st_mtim.tv_sec || after.st_mtim.tv_nsec != before.st_mtim.tv_nsec) {
        return ::testing::AssertionFailure() << "size or time not kept";
    }
    return ::testing::AssertionSuccess();
}

struct WrittenOver {
    const char* name;
    std::size_t file;  // among the sample's files
    double at;         // where the write begins, as a share of the file's size
    std::size_t length;
};

// Over each file: at its start header, among its readings, from a point to its end (as a copy
// cut short and padded leaves it), and over its end header.
const WrittenOver kWrittenOver[] = {
    {"first_file_start_header", 0, 0.0, 4},
    {"first_file_among_its_readings", 0, 0.5, 8},
    {"first_file_second_half", 0, 0.5, kToTheEnd},
    {"first_file_from_its_first_readings", 0, 0.15, kToTheEnd},
    {"middle_file_early_readings", 1, 0.3, 2},
    {"middle_file_last_quarter", 1, 0.75, kToTheEnd},
    {"last_file_among_its_readings", 2, 0.6, 1},
    {"last_file_end_header", 2, 0.999, kToTheEnd},
};

class ApiWrittenOver : public ::testing::TestWithParam<WrittenOver> {
protected:
    void SetUp() override { ASSERT_NE(Api().library, nullptr) << Api().error; }
};

}  // namespace

TEST_P(ApiWrittenOver, ReadsAsAFolderNeverIndexed)
{
    const WrittenOver& c = GetParam();
    const std::vector<fs::path> sample = SampleFiles();
    ASSERT_EQ(sample.size(), 3U) << "the shipped sample's folder (DUSKEL_SAMPLE_FOLDER)";
    ScratchFolder indexed;
    for (const fs::path& f : sample) fs::copy_file(f, fs::path(indexed.Path()) / f.filename());
    const Outcome intact = ReadFolder(indexed.Path());
    ASSERT_EQ(intact.open, 0);
    ASSERT_FALSE(intact.times.empty());
    ASSERT_TRUE(fs::exists(fs::path(indexed.Path()) / "quvoindex.dat")) << "the folder was indexed";

    ASSERT_TRUE(WriteOverKeepingSizeAndTimes(fs::path(indexed.Path()) / sample[c.file].filename(), c.at, c.length));
    ScratchFolder fresh;
    CopyHistoryFiles(indexed.Path(), fresh.Path());
    const Outcome unindexed = ReadFolder(fresh.Path());
    ASSERT_NE(unindexed, intact) << "the write shows to a folder read without an index";

    EXPECT_EQ(ReadFolder(indexed.Path()), unindexed) << "intact: " << intact;
    // Once more: what the read of the written-over file kept in the index stands in for it alike.
    EXPECT_EQ(ReadFolder(indexed.Path()), unindexed);
}

INSTANTIATE_TEST_SUITE_P(Cases, ApiWrittenOver, ::testing::ValuesIn(kWrittenOver),
                         [](const ::testing::TestParamInfo<WrittenOver>& c) { return std::string(c.param.name); });
