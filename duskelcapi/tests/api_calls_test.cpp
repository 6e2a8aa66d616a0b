// The exported duskel_* functions through the loaded library: the direct history plug-in's call
// sequence, unknown handles, counted lists, argument limits and record conversions.
#include "api_loader.h"
#include "index_test_support.h"
#include "server_test_support.h"

#include "platform/scoped_file_size_limit.h"
#include "platform/systemtime.h"

#include <algorithm>
#include <cstring>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

using namespace duskel;
using namespace duskel::servertest;
using duskel::apitest::Api;
using duskel::apitest::DuskelApi;

namespace {

class ApiCalls : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(Api().library, nullptr) << Api().error;
        ASSERT_EQ(Api().bound, 53);
        handle_ = Api().duskel_new_duskel(nullptr);
        ASSERT_NE(handle_, nullptr);
    }
    void TearDown() override
    {
        if (handle_ != nullptr) {
            EXPECT_EQ(Api().duskel_free_duskel(handle_), 0);
        }
    }
    void* handle_ = nullptr;
};

}  // namespace

// What the direct history plug-in does to read one point over a period: select the folder, the
// instrument and its groups, open the first group, read the group information, then walk the
// items forward from the start of the period, converting each ptime to calendar time.
TEST_F(ApiCalls, ThePluginsReadSequenceReturnsExactlyTheWrittenSamples)
{
    const DuskelApi& a = Api();
    ScratchFolder folder;
    GroupSpec spec;
    spec.points = 3;
    spec.files = 3;
    spec.samplesPerFile = 120;
    spec.startTix = 36000;  // one hour into the base year, ten ticks a second
    const std::vector<WrittenSample> written = WriteGroup(folder.Path(), spec, {0, 0, 0, 0, 0, 0, 0, 2});

    ASSERT_EQ(a.duskel_set_directory(handle_, folder.Path().c_str()), 0);
    duskel_instr instruments[4];
    ASSERT_EQ(a.duskel_get_instruments(handle_, instruments, 4), 1);
    EXPECT_EQ(instruments[0].inst1, static_cast<std::int32_t>(spec.inst1));
    EXPECT_EQ(instruments[1].inst1, -1);  // the rest filled as none
    ASSERT_EQ(a.duskel_set_instrument_number(handle_, spec.inst1), 0);
    const int groups = a.duskel_get_group_numbers(handle_, nullptr, 0);
    ASSERT_EQ(groups, 1);
    unsigned char group = 0;
    ASSERT_EQ(a.duskel_get_group_numbers(handle_, &group, groups), 1);
    EXPECT_EQ(group, spec.group);
    ASSERT_EQ(a.duskel_open(handle_, group, 0, 512, 0), 0);

    double earliest = 0;
    ASSERT_EQ(a.duskel_set_ptime_earliest(handle_, &earliest), 0);
    duskel_group_info info{};
    ASSERT_EQ(a.duskel_get_group_info(handle_, &info), 0);
    EXPECT_EQ(info.base_year, 2024);
    ASSERT_EQ(info.num_points, 3);
    EXPECT_EQ(info.points[2].ptno, 3);
    EXPECT_EQ(std::u16string(info.points[0].descriptor), u"TC1");
    const std::uint8_t id[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(std::memcmp(info.identifier, id, 6), 0);
    a.duskel_free_group_info(handle_, &info);

    // The period: from the 100th written sample to the 300th.
    const double firstMs = written[100].tick * 100.0;
    const double lastMs = written[300].tick * 100.0;
    SYSTEMTIME from{};
    SYSTEMTIME to{};
    ASSERT_TRUE(a.duskel_time_to_systemtime(handle_, firstMs, &from, 1970));
    ASSERT_TRUE(a.duskel_time_to_systemtime(handle_, lastMs, &to, 1970));
    EXPECT_EQ(from.wYear, 2024);
    EXPECT_EQ(from.wHour, 1);

    ASSERT_EQ(a.duskel_set_direction(handle_, DUSKEL_FORWARD), 0);
    ASSERT_EQ(a.duskel_set_interval(handle_, 0.0), 0);
    ASSERT_EQ(a.duskel_set_message_mode(handle_, DUSKEL_MESSAGES_NEWEST_100), 0);
    ASSERT_EQ(a.duskel_set_ptime_earliest(handle_, &earliest), 0);
    const double tf = a.duskel_systemtime_to_time(handle_, &from, 1970);
    const double tt = a.duskel_systemtime_to_time(handle_, &to, 1970);
    EXPECT_EQ(tf, firstMs);
    EXPECT_EQ(tt, lastMs);
    const double f = a.duskel_time_from_ptime(handle_, earliest);
    ASSERT_LT(f, tf);
    double e = earliest;
    double x = 0;
    ASSERT_EQ(a.duskel_ptime_from_time(handle_, tf - 1, e, DUSKEL_TIME_SEARCH_FIRST, &e, &x), 0);
    int crossed = -1;
    ASSERT_EQ(a.duskel_set_ptime(handle_, e, &crossed), 0);

    std::size_t next = 100;
    for (;;) {
        duskel_data_item item{};
        if (a.duskel_get_next_item(handle_, &item) != 0) {
            break;
        }
        const double u = a.duskel_time_from_ptime(handle_, item.ptime);
        SYSTEMTIME h{};
        ASSERT_TRUE(a.duskel_time_to_systemtime(handle_, u, &h, 1970));
        const bool past = platform::ToMillis1601(h) > platform::ToMillis1601(to);
        if (!past) {
            ASSERT_LT(next, written.size());
            const WrittenSample& w = written[next];
            EXPECT_EQ(u, w.tick * 100.0) << next;
            ASSERT_EQ(item.num_points, 3);
            for (int p = 0; p < 3; ++p) {
                ASSERT_EQ(item.points[p].num_values, 1);
                EXPECT_EQ(item.points[p].values[0].value, ValueAt(w.k, p)) << next;
                EXPECT_EQ(item.points[p].values[0].status, w.k % 8 == 7 ? 2 : 0) << next;
            }
            ++next;
        }
        a.duskel_free_item(handle_, &item);
        if (past) {
            break;
        }
    }
    EXPECT_EQ(next, 301U) << "every sample of the period, none twice, none skipped";
    EXPECT_EQ(a.duskel_close(handle_), 0);
}

TEST_F(ApiCalls, UnknownHandlesAnswerWithoutARequest)
{
    const DuskelApi& a = Api();
    int marker = 0;
    void* unknown = &marker;
    double d = 7;
    EXPECT_EQ(a.duskel_free_duskel(unknown), 1);
    EXPECT_EQ(a.duskel_set_directory(unknown, "."), 1);
    EXPECT_EQ(a.duskel_open(unknown, 1, 0, 512, 0), 1);
    EXPECT_EQ(a.duskel_get_ptime(unknown, &d), 1);
    EXPECT_EQ(d, 7);
    EXPECT_EQ(a.duskel_time_from_ptime(unknown, 5), 1.0);
    SYSTEMTIME st{};
    EXPECT_EQ(a.duskel_time_to_systemtime(unknown, 5, &st, 1970), 0);
    EXPECT_EQ(a.duskel_systemtime_to_time(unknown, &st, 1970), 0.0);
    // Counts answer -1: 1 would read as one result.
    unsigned char groups[4];
    unsigned int numbers[4];
    duskel_instr instrs[2];
    duskel_data_item items[2];
    EXPECT_EQ(a.duskel_get_group_numbers(unknown, groups, 4), -1);
    EXPECT_EQ(a.duskel_get_instrument_numbers(unknown, numbers, 4), -1);
    EXPECT_EQ(a.duskel_get_instruments(unknown, instrs, 2), -1);
    EXPECT_EQ(a.duskel_get_next_items(unknown, items, 2), -1);
    // These two answer 0 (no files, no hits), not the -1 of the listing functions.
    EXPECT_EQ(a.duskel_get_file_info(unknown, 0, 1, 0, nullptr), 0);
    EXPECT_EQ(a.duskel_search_text(unknown, 1, u"x", nullptr, 0, 0), 0);
    EXPECT_EQ(a.duskel_get_next_item(nullptr, &items[0]), 1);
}

TEST_F(ApiCalls, ALongFolderIsRefusedWithoutARequest)
{
    const DuskelApi& a = Api();
    ScratchFolder folder;
    GroupSpec spec;
    WriteGroup(folder.Path(), spec);
    ASSERT_EQ(a.duskel_set_directory(handle_, folder.Path().c_str()), 0);
    const std::string tooLong(257, 'a');
    EXPECT_EQ(a.duskel_set_directory(handle_, tooLong.c_str()), 8);
    // Nothing was sent: the handle still works on the folder it had.
    EXPECT_EQ(a.duskel_get_instrument_numbers(handle_, nullptr, 0), 1);
    const std::string atLimit(256, 'a');
    EXPECT_EQ(a.duskel_set_directory(handle_, atLimit.c_str()), 4) << "sent, and there is no such folder";
    EXPECT_EQ(a.duskel_get_instrument_numbers(handle_, nullptr, 0), -1);
}

// A folder whose index cannot be written for want of space says why: a full disk is the user's
// to mend, and a read of the folder's files would only fail the same way again. Once space is
// back, the folder selects as if nothing had happened. (A folder this user may only read is read
// with its index kept elsewhere: api_index_place_test.)
TEST_F(ApiCalls, AFolderWhoseIndexCannotBeWrittenSaysWhy)
{
    const DuskelApi& a = Api();
    struct Case {
        const char* name;
        bool indexedBefore;  // the index was built while there was room
        int expected;
    };
    const Case cases[] = {
        {"no space for a new index", false, QUVO_ERR_INDEX_NO_SPACE},
        {"no space, the index current", true, QUVO_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        WriteGroup(folder.Path(), GroupSpec{});
        if (c.indexedBefore) {
            ASSERT_EQ(a.duskel_set_directory(handle_, folder.Path().c_str()), QUVO_OK);
        }
        void* handle = a.duskel_new_duskel(nullptr);
        ASSERT_NE(handle, nullptr);
        int rc = -1;
        {
            const platform::ScopedFileSizeLimit full(0);
            ASSERT_TRUE(full.Ok());
            rc = a.duskel_set_directory(handle, folder.Path().c_str());
        }
        EXPECT_EQ(rc, c.expected);
        EXPECT_EQ(a.duskel_set_directory(handle, folder.Path().c_str()), QUVO_OK);
        EXPECT_EQ(a.duskel_get_instrument_numbers(handle, nullptr, 0), 1);
        a.duskel_free_duskel(handle);
    }
}

// A relative folder whose first part is named "file:" is a folder like any other: its index lies
// inside it, and no other folder's index is read or written in its place.
TEST_F(ApiCalls, AFolderNamedLikeAUriKeepsItsOwnIndex)
{
    const DuskelApi& a = Api();
    ScratchFolder base;
    const std::string other = base.Path() + "/other";
    std::filesystem::create_directories(other);
    GroupSpec theirs;
    theirs.inst1 = 0xEE;
    WriteGroup(other, theirs);
    ASSERT_EQ(a.duskel_set_directory(handle_, other.c_str()), 0);
    const std::string relative = "file:" + other;
    const std::string literal = base.Path() + "/" + relative;
    std::filesystem::create_directories(literal);
    GroupSpec mine;
    mine.inst1 = 0xABCD;
    WriteGroup(literal, mine);

    const std::filesystem::path cwd = std::filesystem::current_path();
    ASSERT_EQ(::chdir(base.Path().c_str()), 0);
    void* handle = a.duskel_new_duskel(nullptr);
    const int set = handle != nullptr ? a.duskel_set_directory(handle, relative.c_str()) : -1;
    duskel_instr instruments[2] = {};
    const int count = handle != nullptr ? a.duskel_get_instruments(handle, instruments, 2) : -1;
    if (handle != nullptr) {
        a.duskel_free_duskel(handle);
    }
    ASSERT_EQ(::chdir(cwd.c_str()), 0);

    EXPECT_EQ(set, 0);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(instruments[0].inst1, static_cast<std::int32_t>(mine.inst1));
    EXPECT_TRUE(std::filesystem::exists(literal + "/quvoindex.dat"));
    const duskel::testing::Peek theirIndex(other + "/quvoindex.dat");
    EXPECT_EQ(theirIndex.Int("SELECT count(*) FROM files WHERE inst1 = 238"), 1);
    EXPECT_EQ(theirIndex.Int("SELECT count(*) FROM files WHERE inst1 = 43981"), 0);
}

// A backslash is an ordinary character of a file name here: a history file whose name holds one
// is the file the folder lists, in the folder itself or in a subfolder, and its headers (with the
// instrument's name) reach the index like any other file's.
TEST_F(ApiCalls, FileNamesWithABackslashAreNamedInstruments)
{
    const DuskelApi& a = Api();
    ScratchFolder folder;
    std::filesystem::create_directories(folder.Path() + "/sub");
    struct Case {
        std::string prefix;
        std::uint32_t inst1;
        std::u16string name;
    };
    const Case cases[] = {
        {"T", 0x101, u"Plain"},
        {"a\\b", 0x102, u"Backslash"},
        {"\\", 0x103, u"Leading backslash"},
        {"sub/x\\y", 0x104, u"Backslash in a subfolder"},
    };
    for (const Case& c : cases) {
        GroupSpec spec;
        spec.inst1 = c.inst1;
        qw::Options o = GroupOptions(spec, spec.startTix);
        o.seg.instrument = c.name;
        qw::Writer w(o);
        w.Begin(GroupState(spec, 0));
        w.Sample(GroupState(spec, 1));
        w.Finish();
        ASSERT_TRUE(w.Save(folder.Path() + "/" + qw::FileName(c.prefix, c.inst1, 0, 1, 0)));
    }
    ASSERT_EQ(a.duskel_set_directory(handle_, folder.Path().c_str()), 0);
    for (const Case& c : cases) {
        char16_t name[64] = {};
        EXPECT_EQ(a.duskel_get_instrument_name(handle_, c.inst1, name, 64), 0) << c.prefix;
        EXPECT_EQ(std::u16string(name), c.name) << c.prefix;
    }
}

TEST_F(ApiCalls, GroupNumbersAreCountedThenFilled)
{
    const DuskelApi& a = Api();
    ScratchFolder folder;
    GroupSpec spec;
    for (const std::uint32_t g : {3U, 1U, 7U}) {
        spec.group = g;
        WriteGroup(folder.Path(), spec);
    }
    ASSERT_EQ(a.duskel_set_directory(handle_, folder.Path().c_str()), 0);
    ASSERT_EQ(a.duskel_set_instrument_number(handle_, spec.inst1), 0);
    ASSERT_EQ(a.duskel_get_group_numbers(handle_, nullptr, 0), 3);
    unsigned char groups[3] = {};
    ASSERT_EQ(a.duskel_get_group_numbers(handle_, groups, 3), 3);
    EXPECT_EQ(groups[0], 1);
    EXPECT_EQ(groups[1], 3);
    EXPECT_EQ(groups[2], 7);
    unsigned char two[2] = {};
    EXPECT_EQ(a.duskel_get_group_numbers(handle_, two, 2), 2);
}

TEST_F(ApiCalls, TextSearchArgumentsOutsideTheFormatAreRefused)
{
    const DuskelApi& a = Api();
    ScratchFolder folder;
    GroupSpec spec;
    WriteGroup(folder.Path(), spec);
    ASSERT_EQ(a.duskel_set_directory(handle_, folder.Path().c_str()), 0);
    duskel_search_result hits[8];
    const std::u16string tooLong(257, u'a');
    EXPECT_EQ(a.duskel_search_text(handle_, 1, tooLong.c_str(), hits, 0, 8), -1);
    EXPECT_EQ(a.duskel_search_text(handle_, 1, u"Lot", hits, 0, 40), -1);
    EXPECT_EQ(a.duskel_search_text(handle_, 1, u"", hits, 0, 8), -1);
    EXPECT_EQ(a.duskel_search_text(handle_, 1, u"Lot", hits, 0, 0), 0);
}

TEST_F(ApiCalls, ItemsInBulkAndTheirEnd)
{
    const DuskelApi& a = Api();
    ScratchFolder folder;
    GroupSpec spec;
    spec.samplesPerFile = 8;
    WriteGroup(folder.Path(), spec);
    ASSERT_EQ(a.duskel_set_directory(handle_, folder.Path().c_str()), 0);
    ASSERT_EQ(a.duskel_set_instrument_number(handle_, spec.inst1), 0);
    ASSERT_EQ(a.duskel_open(handle_, 1, 0, -1, 0), 0);
    duskel_data_item items[5] = {};
    EXPECT_EQ(a.duskel_get_next_items(handle_, items, 5), -1) << "not positioned: nothing converted";
    ASSERT_EQ(a.duskel_set_direction(handle_, DUSKEL_FORWARD), 0);
    ASSERT_EQ(a.duskel_set_interval(handle_, 0.0), 0);
    ASSERT_EQ(a.duskel_set_ptime_earliest(handle_, nullptr), 0);
    ASSERT_EQ(a.duskel_get_next_items(handle_, items, 5), 5);
    EXPECT_EQ(items[4].points[1].values[0].value, ValueAt(5, 1));
    a.duskel_free_items(handle_, items, 5);
    ASSERT_EQ(a.duskel_get_next_items(handle_, items, 5), 3);
    a.duskel_free_items(handle_, items, 3);
    duskel_data_item last{};
    EXPECT_EQ(a.duskel_get_next_item(handle_, &last), 18);
}

// A recorder still writing: its last reading record has only its first six bytes, which happen
// to pass as the record's checksum while the block time is still to come. The group reads as
// complete up to the block before that record, and its latest time is that block's last sample.
TEST_F(ApiCalls, ALiveFileCutInsideItsLastReadingRecordReadsUpToTheBlockBeforeIt)
{
    const DuskelApi& a = Api();
    ScratchFolder folder;
    GroupSpec spec;
    spec.interval = 51;
    qw::Writer w(GroupOptions(spec, spec.startTix));  // 50 samples a block
    w.Begin(GroupState(spec, 0));
    for (int k = 1; k <= 60; ++k) {
        w.Sample(GroupState(spec, k));
    }
    const auto reading = static_cast<std::size_t>(w.LastReadingOffset());
    std::vector<std::uint8_t> bytes = w.Bytes();
    bytes.resize(reading + 6);
    unsigned sum = 43;
    for (std::size_t i = reading; i + 1 < bytes.size(); ++i) {
        sum += bytes[i];
    }
    ASSERT_EQ(sum % 256, bytes.back()) << "the cut passes as a checksum";
    {
        std::ofstream out(folder.Path() + "/" + qw::FileName("T", spec.inst1, 0, spec.group, 0), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    ASSERT_EQ(a.duskel_set_directory(handle_, folder.Path().c_str()), 0);
    ASSERT_EQ(a.duskel_set_instrument_number(handle_, spec.inst1), 0);
    ASSERT_EQ(a.duskel_open(handle_, static_cast<int>(spec.group), 0, -1, 0), 0);
    double earliest = 0;
    double latest = 0;
    ASSERT_EQ(a.duskel_get_ptime_earliest(handle_, &earliest), 0);
    ASSERT_EQ(a.duskel_get_ptime_latest(handle_, &latest), 0);
    const double lastSampleMs = (spec.startTix + 50.0 * 51) * 100;
    EXPECT_EQ(a.duskel_time_from_ptime(handle_, earliest), spec.startTix * 100.0);
    EXPECT_EQ(a.duskel_time_from_ptime(handle_, latest), lastSampleMs + 51 * 100) << "one interval of trailing gap";

    ASSERT_EQ(a.duskel_set_direction(handle_, DUSKEL_FORWARD), 0);
    ASSERT_EQ(a.duskel_set_interval(handle_, 0.0), 0);
    ASSERT_EQ(a.duskel_set_ptime_earliest(handle_, nullptr), 0);
    std::vector<double> times;
    duskel_data_item item{};
    int rc = 0;
    while ((rc = a.duskel_get_next_item(handle_, &item)) == 0) {
        times.push_back(a.duskel_time_from_ptime(handle_, item.ptime));
        a.duskel_free_item(handle_, &item);
        item = {};
    }
    EXPECT_EQ(rc, 18);
    ASSERT_EQ(times.size(), 50U);
    EXPECT_EQ(times.back(), lastSampleMs);
    EXPECT_EQ(a.duskel_close(handle_), 0);
}

// However the caller releases an item (the free function on this thread or another, or free() of
// its block), the next items are whole and right; the sanitizers watch the blocks the library
// keeps for reuse.
TEST_F(ApiCalls, ItemsReleasedAnyWayOnAnyThreadLeaveTheNextOnesWhole)
{
    const DuskelApi& a = Api();
    ScratchFolder folder;
    GroupSpec spec;
    spec.points = 4;
    spec.samplesPerFile = 40;
    WriteGroup(folder.Path(), spec);
    ASSERT_EQ(a.duskel_set_directory(handle_, folder.Path().c_str()), 0);
    ASSERT_EQ(a.duskel_set_instrument_number(handle_, spec.inst1), 0);
    ASSERT_EQ(a.duskel_open(handle_, 1, 0, -1, 0), 0);
    ASSERT_EQ(a.duskel_set_direction(handle_, DUSKEL_FORWARD), 0);
    ASSERT_EQ(a.duskel_set_interval(handle_, 0.0), 0);
    ASSERT_EQ(a.duskel_set_ptime_earliest(handle_, nullptr), 0);
    int k = 1;
    const auto expectSample = [&](const duskel_data_item& item) {
        ASSERT_EQ(item.num_points, spec.points);
        for (int p = 0; p < spec.points; ++p) {
            ASSERT_EQ(item.points[p].num_values, 1);
            EXPECT_EQ(item.points[p].values[0].value, ValueAt(k, p)) << "sample " << k;
        }
        ++k;
    };
    for (int round = 0; round < 4; ++round) {
        duskel_data_item item{};
        ASSERT_EQ(a.duskel_get_next_item(handle_, &item), 0);
        expectSample(item);
        a.duskel_free_item(handle_, &item);

        ASSERT_EQ(a.duskel_get_next_item(handle_, &item), 0);
        expectSample(item);
        std::free(item.points);

        std::array<duskel_data_item, 3> items{};
        ASSERT_EQ(a.duskel_get_next_items(handle_, items.data(), 3), 3);
        for (const duskel_data_item& i : items) {
            expectSample(i);
        }
        std::thread([&] { a.duskel_free_items(handle_, items.data(), 3); }).join();

        ASSERT_EQ(a.duskel_get_next_items(handle_, items.data(), 2), 2);
        expectSample(items[0]);
        expectSample(items[1]);
        std::thread([&] { a.duskel_free_item(handle_, &items[0]); }).join();
        a.duskel_free_item(handle_, &items[1]);
    }
}

// Two handles over groups of different sizes, read in turns on one thread, each item freed
// through the other handle: a block kept from an item of one shape serves the other only when it
// fits, and every item carries its own values whole (the sanitizers watch the blocks).
TEST_F(ApiCalls, ItemsOfTwoShapesFreedThroughEachOthersHandleStayWhole)
{
    const DuskelApi& a = Api();
    ScratchFolder smallFolder;
    ScratchFolder largeFolder;
    GroupSpec small;
    small.points = 2;
    small.samplesPerFile = 30;
    GroupSpec large = small;
    large.points = 40;
    WriteGroup(smallFolder.Path(), small);
    WriteGroup(largeFolder.Path(), large);
    void* other = a.duskel_new_duskel(nullptr);
    ASSERT_NE(other, nullptr);
    const auto open = [&](void* h, const std::string& folder, const GroupSpec& spec) {
        ASSERT_EQ(a.duskel_set_directory(h, folder.c_str()), 0);
        ASSERT_EQ(a.duskel_set_instrument_number(h, spec.inst1), 0);
        ASSERT_EQ(a.duskel_open(h, 1, 0, -1, 0), 0);
        ASSERT_EQ(a.duskel_set_direction(h, DUSKEL_FORWARD), 0);
        ASSERT_EQ(a.duskel_set_interval(h, 0.0), 0);
        ASSERT_EQ(a.duskel_set_ptime_earliest(h, nullptr), 0);
    };
    open(handle_, smallFolder.Path(), small);
    open(other, largeFolder.Path(), large);
    // Sample k of a group, read through `h`, kept by the caller for now.
    const auto read = [&](void* h, const GroupSpec& spec, int k) {
        duskel_data_item item{};
        EXPECT_EQ(a.duskel_get_next_item(h, &item), 0);
        EXPECT_EQ(item.num_points, spec.points);
        for (int p = 0; p < std::min<int>(item.num_points, spec.points); ++p) {
            EXPECT_EQ(item.points[p].num_values, 1);
            EXPECT_EQ(item.points[p].values[0].value, ValueAt(k, p)) << "sample " << k << ", point " << p;
        }
        return item;
    };
    // Orders that free a small block before a large item, a large one before a small item, and
    // two at once.
    for (int k = 1; k <= 10; ++k) {
        duskel_data_item s = read(handle_, small, k);
        a.duskel_free_item(other, &s);
        duskel_data_item l = read(other, large, k);
        a.duskel_free_item(handle_, &l);
    }
    for (int k = 11; k <= 20; ++k) {
        duskel_data_item l = read(other, large, k);
        duskel_data_item s = read(handle_, small, k);
        a.duskel_free_item(handle_, &l);
        a.duskel_free_item(other, &s);
    }
    EXPECT_EQ(a.duskel_free_duskel(other), 0);
}

TEST_F(ApiCalls, ALargeReplyArrivesThroughTheReread)
{
    const DuskelApi& a = Api();
    ScratchFolder folder;
    for (std::uint32_t i = 1; i <= 4000; ++i) {
        std::ofstream(folder / qw::FileName("T", i, 0, 1, 0)).flush();
    }
    std::filesystem::create_directory(folder / "quvoindex.dat");  // no index: names only
    EXPECT_EQ(a.duskel_set_directory(handle_, folder.Path().c_str()), 4);
    std::vector<duskel_instr> instrs(4000);
    ASSERT_EQ(a.duskel_get_instruments(handle_, instrs.data(), 4000), 4000);
    std::vector<unsigned int> numbers(4000);
    ASSERT_EQ(a.duskel_get_instrument_numbers(handle_, numbers.data(), 4000), 4000);
}

TEST_F(ApiCalls, HandlesAreIndependent)
{
    const DuskelApi& a = Api();
    ScratchFolder folder;
    GroupSpec spec;
    spec.samplesPerFile = 10;
    WriteGroup(folder.Path(), spec);
    void* other = a.duskel_new_duskel(nullptr);
    ASSERT_NE(other, nullptr);
    for (void* h : {handle_, other}) {
        ASSERT_EQ(a.duskel_set_directory(h, folder.Path().c_str()), 0);
        ASSERT_EQ(a.duskel_set_instrument_number(h, spec.inst1), 0);
        ASSERT_EQ(a.duskel_open(h, 1, 0, 512, 0), 0);
        ASSERT_EQ(a.duskel_set_direction(h, DUSKEL_FORWARD), 0);
        ASSERT_EQ(a.duskel_set_interval(h, 0.0), 0);
        ASSERT_EQ(a.duskel_set_ptime_earliest(h, nullptr), 0);
    }
    duskel_data_item item{};
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(a.duskel_get_next_item(handle_, &item), 0);
        a.duskel_free_item(handle_, &item);
    }
    ASSERT_EQ(a.duskel_get_next_item(other, &item), 0);
    EXPECT_EQ(item.points[0].values[0].value, ValueAt(1, 0));
    a.duskel_free_item(other, &item);
    EXPECT_EQ(a.duskel_free_duskel(other), 0);
    EXPECT_EQ(a.duskel_free_duskel(other), 1);
    // Unknown at once, though this thread has just read through it.
    EXPECT_EQ(a.duskel_get_next_item(other, &item), QUVO_ERR_UNKNOWN_HANDLE);
    EXPECT_EQ(a.duskel_set_direction(other, DUSKEL_FORWARD), QUVO_ERR_UNKNOWN_HANDLE);
    // A handle made now may get the freed one's address: it is a handle of its own, not opened.
    void* again = a.duskel_new_duskel(nullptr);
    ASSERT_NE(again, nullptr);
    const int rc = a.duskel_get_next_item(again, &item);
    EXPECT_NE(rc, QUVO_OK);
    EXPECT_NE(rc, QUVO_ERR_UNKNOWN_HANDLE);
    EXPECT_EQ(a.duskel_free_duskel(again), 0);
}

// The same library serving another process over TCP: here the listener runs in this test's own
// request server and the handle talks to it through the loaded library's TCP client.
TEST_F(ApiCalls, AHandleOverTcpReadsWhatAnInProcessHandleReads)
{
    const DuskelApi& a = Api();
    ScratchFolder folder;
    GroupSpec spec;
    spec.samplesPerFile = 25;
    const std::vector<WrittenSample> written = WriteGroup(folder.Path(), spec);

    RunningListener listener;
    ASSERT_NE(listener.port(), 0);
    const std::string address = listener.Address();
    const std::size_t before = server::ContextCount();
    void* remote = a.duskel_new_duskel(address.c_str());
    ASSERT_NE(remote, nullptr);
    EXPECT_EQ(a.duskel_set_directory(remote, folder.Path().c_str()), 0);
    EXPECT_EQ(server::ContextCount(), before + 1) << "the context lives in the listening server";
    EXPECT_EQ(a.duskel_set_instrument_number(remote, spec.inst1), 0);
    EXPECT_EQ(a.duskel_open(remote, 1, 0, 512, 0), 0);
    EXPECT_EQ(a.duskel_set_direction(remote, DUSKEL_FORWARD), 0);
    EXPECT_EQ(a.duskel_set_interval(remote, 0.0), 0);
    EXPECT_EQ(a.duskel_set_ptime_earliest(remote, nullptr), 0);
    std::size_t n = 0;
    duskel_data_item item{};
    while (a.duskel_get_next_item(remote, &item) == 0) {
        if (n < written.size()) {
            EXPECT_EQ(item.points[0].values[0].value, ValueAt(written[n].k, 0)) << n;
        }
        ++n;
        a.duskel_free_item(remote, &item);
    }
    EXPECT_EQ(n, written.size());
    EXPECT_EQ(a.duskel_free_duskel(remote), 0);
    // The connection ended, and with it the context it made (looked for until then; a minute only
    // ends a failing test).
    for (int i = 0; i < 6000 && server::ContextCount() != before; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(server::ContextCount(), before);
    EXPECT_EQ(listener.Stop(), 0);
}

TEST_F(ApiCalls, ABulkReadOverADamagedRecordDeliversTheGoodItemsFirst)
{
    const DuskelApi& a = Api();
    ScratchFolder folder;
    WriteDamagedGroup(folder.Path(), 0x1234);
    ASSERT_EQ(a.duskel_set_directory(handle_, folder.Path().c_str()), 0);
    ASSERT_EQ(a.duskel_set_instrument_number(handle_, 0x1234), 0);
    auto start = [&] {
        ASSERT_EQ(a.duskel_open(handle_, 1, 0, -1, 0), 0);
        ASSERT_EQ(a.duskel_set_direction(handle_, DUSKEL_FORWARD), 0);
        ASSERT_EQ(a.duskel_set_interval(handle_, 0.0), 0);
        ASSERT_EQ(a.duskel_set_ptime_earliest(handle_, nullptr), 0);
    };

    // One at a time: the good items, then the failure.
    start();
    std::vector<double> single;
    duskel_data_item item{};
    int rc = 0;
    while ((rc = a.duskel_get_next_item(handle_, &item)) == 0) {
        single.push_back(item.points[0].values[0].value);
        a.duskel_free_item(handle_, &item);
        item = {};
    }
    EXPECT_EQ(rc, 19);
    ASSERT_EQ(single.size(), 10U);
    ASSERT_EQ(a.duskel_close(handle_), 0);

    // In bulk, for a count beyond the damage and for one that ends just before it.
    for (const int count : {15, 5}) {
        start();
        std::vector<double> bulk;
        std::array<duskel_data_item, 15> items{};
        int got = 0;
        while ((got = a.duskel_get_next_items(handle_, items.data(), count)) > 0) {
            for (int i = 0; i < got; ++i) {
                bulk.push_back(items[static_cast<std::size_t>(i)].points[0].values[0].value);
            }
            a.duskel_free_items(handle_, items.data(), got);
            items = {};
        }
        EXPECT_EQ(got, -1) << "the failure comes on the call after the good items";
        EXPECT_EQ(bulk, single) << count;
        ASSERT_EQ(a.duskel_close(handle_), 0);
    }
}

// Each item read forward carries the interval its sample was recorded at: the slower interval of a
// few readings, and after a pause the interval the recorder kept (the pause opens a block whose
// first sample comes late), not the pause. Through a server over TCP the protocol has no field for
// it: 0, not known.
TEST_F(ApiCalls, AnItemReadForwardIsToldTheIntervalItsSampleWasRecordedAt)
{
    const DuskelApi& a = Api();
    ScratchFolder folder;
    GroupSpec spec;
    qw::Writer w(GroupOptions(spec, spec.startTix));
    int k = 0;
    w.Begin(GroupState(spec, k++));
    const auto sample = [&] { w.Sample(GroupState(spec, k++)); };
    sample();  // one second
    sample();
    w.SetInterval(50);  // five seconds, for two readings
    sample();
    sample();
    w.SetInterval(10);
    sample();
    w.NewBlock(70);  // a pause of seven seconds
    sample();        // comes eight seconds after the one before
    sample();
    w.Finish();
    ASSERT_TRUE(w.Save(folder.Path() + "/" + qw::FileName("T", spec.inst1, 0, spec.group, 0)));
    const std::vector<double> steps = {1000, 1000, 5000, 5000, 1000, 8000, 1000};
    const std::vector<double> recorded = {1000, 1000, 5000, 5000, 1000, 1000, 1000};

    // The items one at a time, then in bulk (two and a rest), each read's intervals asked beside
    // it: they are the intervals of that read's items, in order.
    struct Read {
        std::vector<double> ptimes;
        std::vector<double> intervals;
    };
    const auto readAll = [&](void* handle, bool bulk) {
        Read read;
        EXPECT_EQ(a.duskel_set_directory(handle, folder.Path().c_str()), 0);
        EXPECT_EQ(a.duskel_set_instrument_number(handle, spec.inst1), 0);
        EXPECT_EQ(a.duskel_open(handle, 1, 0, -1, 0), 0);
        EXPECT_EQ(a.duskel_set_direction(handle, DUSKEL_FORWARD), 0);
        EXPECT_EQ(a.duskel_set_interval(handle, 0.0), 0);
        EXPECT_EQ(a.duskel_set_ptime_earliest(handle, nullptr), 0);
        std::array<duskel_data_item, 2> items{};
        for (;;) {
            const int n = bulk ? a.duskel_get_next_items(handle, items.data(), 2)
                               : (a.duskel_get_next_item(handle, items.data()) == 0 ? 1 : 0);
            if (n <= 0) {
                break;
            }
            std::array<double, 3> intervals{-1, -1, -1};
            EXPECT_EQ(a.duskel_get_item_intervals(handle, intervals.data(), 3), n);
            for (int i = 0; i < n; ++i) {
                read.ptimes.push_back(items[static_cast<std::size_t>(i)].ptime);
                read.intervals.push_back(intervals[static_cast<std::size_t>(i)]);
            }
            EXPECT_EQ(intervals[static_cast<std::size_t>(n)], -1) << "more intervals stored than items read";
            if (bulk) {
                a.duskel_free_items(handle, items.data(), n);
            } else {
                a.duskel_free_item(handle, items.data());
            }
        }
        // After a read that delivered nothing, no intervals are told.
        EXPECT_EQ(a.duskel_get_item_intervals(handle, nullptr, 0), 0);
        return read;
    };
    for (const bool bulk : {false, true}) {
        SCOPED_TRACE(bulk ? "in bulk" : "one at a time");
        const Read read = readAll(handle_, bulk);
        ASSERT_EQ(read.ptimes.size(), steps.size());
        for (std::size_t i = 0; i < read.ptimes.size(); ++i) {
            SCOPED_TRACE(i);
            if (i > 0) {
                EXPECT_EQ(read.ptimes[i] - read.ptimes[i - 1], steps[i]);
            }
            EXPECT_EQ(read.intervals[i], recorded[i]);
        }
    }
    EXPECT_EQ(a.duskel_get_item_intervals(nullptr, nullptr, 0), -1);

    RunningListener listener;
    ASSERT_NE(listener.port(), 0);
    void* remote = a.duskel_new_duskel(listener.Address().c_str());
    ASSERT_NE(remote, nullptr);
    for (const bool bulk : {false, true}) {
        const Read read = readAll(remote, bulk);
        EXPECT_EQ(read.ptimes.size(), steps.size());
        EXPECT_EQ(read.intervals, std::vector<double>(read.ptimes.size(), 0.0));
    }
    EXPECT_EQ(a.duskel_free_duskel(remote), 0);
}
