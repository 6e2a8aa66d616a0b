// The item record is the library's C interface: a caller built against one header and a library
// built against another share it byte for byte. Its size and every field's offset are held here,
// and the reads are shown to write no byte past the records the caller gave.
#include "api_loader.h"
#include "server_test_support.h"

#include <array>
#include <cstddef>
#include <cstring>

using namespace duskel;
using namespace duskel::servertest;
using duskel::apitest::Api;
using duskel::apitest::DuskelApi;

namespace {

struct FieldAt {
    const char* name;
    std::size_t offset;
    std::size_t expected;
};

// A record with guard bytes behind it, as a caller built against this layout has it on its stack.
struct GuardedItem {
    duskel_data_item item;
    std::array<unsigned char, 32> guard;
};

constexpr unsigned char kGuard = 0xA5;

bool Untouched(const std::array<unsigned char, 32>& guard)
{
    for (const unsigned char b : guard) {
        if (b != kGuard) return false;
    }
    return true;
}

}  // namespace

#if UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
static_assert(sizeof(duskel_data_item) == 80, "the item record changed its size");
static_assert(offsetof(duskel_data_item, messages) == 72, "the item record changed its layout");
#endif

TEST(ApiRecordLayout, TheItemRecordKeepsItsSizeAndOffsets)
{
    if (sizeof(void*) != 8) GTEST_SKIP() << "the offsets below are those of a 64-bit build";
    const std::array<FieldAt, 16> fields = {{
        {"ptime", offsetof(duskel_data_item, ptime), 0},
        {"ptime_end", offsetof(duskel_data_item, ptime_end), 8},
        {"history_byte", offsetof(duskel_data_item, history_byte), 16},
        {"samples", offsetof(duskel_data_item, samples), 20},
        {"segment_changes", offsetof(duskel_data_item, segment_changes), 24},
        {"slice_changes", offsetof(duskel_data_item, slice_changes), 28},
        {"slice_gaps", offsetof(duskel_data_item, slice_gaps), 32},
        {"layout_changes", offsetof(duskel_data_item, layout_changes), 36},
        {"breaks", offsetof(duskel_data_item, breaks), 40},
        {"break_flag", offsetof(duskel_data_item, break_flag), 44},
        {"set_start_flag", offsetof(duskel_data_item, set_start_flag), 45},
        {"set_end_flag", offsetof(duskel_data_item, set_end_flag), 46},
        {"num_points", offsetof(duskel_data_item, num_points), 48},
        {"points", offsetof(duskel_data_item, points), 56},
        {"num_messages", offsetof(duskel_data_item, num_messages), 64},
        {"messages", offsetof(duskel_data_item, messages), 72},
    }};
    for (const FieldAt& f : fields) {
        EXPECT_EQ(f.offset, f.expected) << f.name;
    }
    EXPECT_EQ(sizeof(duskel_data_item), 80u);
    EXPECT_EQ(alignof(duskel_data_item), 8u);
}

// One item and a bulk of items, in process and over TCP: the bytes after the caller's records
// stay as the caller left them.
TEST(ApiRecordLayout, ReadsWriteNoBytePastTheCallersRecords)
{
    const DuskelApi& a = Api();
    ASSERT_NE(a.library, nullptr) << a.error;
    ScratchFolder folder;
    GroupSpec spec;
    spec.points = 2;
    spec.samplesPerFile = 8;
    WriteGroup(folder.Path(), spec);
    RunningListener listener;
    ASSERT_NE(listener.port(), 0);
    for (const bool remote : {false, true}) {
        SCOPED_TRACE(remote ? "over TCP" : "in process");
        void* handle = a.duskel_new_duskel(remote ? listener.Address().c_str() : nullptr);
        ASSERT_NE(handle, nullptr);
        ASSERT_EQ(a.duskel_set_directory(handle, folder.Path().c_str()), 0);
        ASSERT_EQ(a.duskel_set_instrument_number(handle, spec.inst1), 0);
        ASSERT_EQ(a.duskel_open(handle, spec.group, 0, -1, 0), 0);
        ASSERT_EQ(a.duskel_set_direction(handle, DUSKEL_FORWARD), 0);
        ASSERT_EQ(a.duskel_set_ptime_earliest(handle, nullptr), 0);

        GuardedItem one;
        std::memset(&one, kGuard, sizeof one);
        ASSERT_EQ(a.duskel_get_next_item(handle, &one.item), 0);
        EXPECT_TRUE(Untouched(one.guard)) << "the single read wrote past the record";
        EXPECT_EQ(one.item.num_points, spec.points);
        a.duskel_free_item(handle, &one.item);

        struct {
            std::array<duskel_data_item, 3> items;
            std::array<unsigned char, 32> guard;
        } bulk;
        std::memset(&bulk, kGuard, sizeof bulk);
        ASSERT_EQ(a.duskel_get_next_items(handle, bulk.items.data(), 3), 3);
        EXPECT_TRUE(Untouched(bulk.guard)) << "the bulk read wrote past its records";
        EXPECT_LT(bulk.items[0].ptime, bulk.items[2].ptime);
        a.duskel_free_items(handle, bulk.items.data(), 3);
        EXPECT_EQ(a.duskel_free_duskel(handle), 0);
    }
}
