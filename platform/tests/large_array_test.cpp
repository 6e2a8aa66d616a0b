// Large-array mappings start on a 2 MB boundary, hold what was asked and are given back whole.
#include "platform/large_array.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The bytes from p to the end of the mapping of /proc/self/maps that holds p; 0 when none does.
std::size_t MappedAt(const void* p)
{
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        std::istringstream fields(line);
        std::uintptr_t from = 0;
        std::uintptr_t to = 0;
        char dash = 0;
        fields >> std::hex >> from >> dash >> to;
        if (from <= at && at < to) return to - at;
    }
    return 0;
}

TEST(LargeArray, MappingsStartOnHugePagesAndHoldExactlyTheirPages)
{
    struct Case {
        std::size_t bytes;
        std::size_t mapped;
    };
    constexpr std::size_t kMb2 = std::size_t{2} << 20;
    const std::vector<Case> cases = {
        {1, 4096}, {4096, 4096}, {4097, 8192}, {kMb2 - 1, kMb2}, {kMb2, kMb2}, {kMb2 + 1, kMb2 + 4096},
        {5 * kMb2 + 12345, 5 * kMb2 + 16384},
        // Three days of one-second samples: the last stretch made a whole huge page.
        {259199 * 8, kMb2}, {7 * kMb2 / 8 - 4096, 7 * kMb2 / 8 - 4096}, {7 * kMb2 / 8 + 1, kMb2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        void* p = platform::MapLargeArray(c.bytes);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % kMb2, 0u);
        // The kernel may join a mapping with a neighbour of the same kind: at least these pages.
        EXPECT_EQ(platform::LargeArrayLength(c.bytes), c.mapped);
        EXPECT_GE(MappedAt(p), c.mapped);
        auto* bytes = static_cast<unsigned char*>(p);
        std::memset(bytes, 0xA5, c.bytes);
        EXPECT_EQ(bytes[c.bytes - 1], 0xA5);
        platform::UnmapLargeArray(p, c.bytes);
        EXPECT_EQ(MappedAt(p), 0u);
    }
    EXPECT_EQ(platform::MapLargeArray(0), nullptr);
}

TEST(LargeArray, VectorsAboveAMegabyteLiveInMappings)
{
    std::vector<double, platform::LargeArrayAllocator<double>> large(300000, 2.5);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(large.data()) % (std::size_t{2} << 20), 0u);
    EXPECT_GE(MappedAt(large.data()), 300000 * sizeof(double));
    large.push_back(3.5);  // grows into a new mapping and gives the old one back
    EXPECT_EQ(large.back(), 3.5);
    EXPECT_EQ(large[299999], 2.5);
}

// A kind of array that takes mappings from 64 kB and keeps released ones.
struct MidSizeArrays {
    static constexpr std::size_t kLargeBytes = std::size_t{64} << 10;
    static platform::LargeArrayMappings& Mappings()
    {
        static auto* mappings = new platform::LargeArrayMappings({.keptBytes = std::size_t{8} << 20});
        return *mappings;
    }
};

// A kind's own threshold decides which vectors live in its mappings, and only those come back to
// its kept mappings; a kind without one maps from a megabyte.
TEST(LargeArray, AKindsOwnThresholdSendsVectorsToItsMappings)
{
    EXPECT_EQ(platform::LargeArrayAllocator<double>::kLargeBytes, std::size_t{1} << 20);
    struct Case {
        std::size_t count;  // doubles
        bool mapped;
    };
    const std::vector<Case> cases = {{8191, false}, {8192, false}, {8193, true}, {100000, true}};
    platform::LargeArrayMappings& mappings = MidSizeArrays::Mappings();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        const std::size_t keptBefore = mappings.KeptBytes();
        {
            std::vector<double, platform::LargeArrayAllocator<double, MidSizeArrays>> v(c.count, 1.5);
            EXPECT_EQ(v.back(), 1.5);
            if (c.mapped) {
                EXPECT_GE(MappedAt(v.data()), c.count * sizeof(double));
            }
        }
        EXPECT_EQ(mappings.KeptBytes() - keptBefore, c.mapped ? mappings.Length(c.count * sizeof(double)) : 0u);
    }
}

}  // namespace

namespace {

constexpr std::size_t kPageBytes = 4096;

std::uintptr_t PageOf(const void* p) { return reinterpret_cast<std::uintptr_t>(p) & ~std::uintptr_t{kPageBytes - 1}; }

// Arrays written side by side start at different cache lines of their pages, never the first, and
// the page more that this takes is mapped and given back with them.
TEST(LargeArrayMappings, SpreadArraysStartAtEveryOtherCacheLineOfTheirPage)
{
    platform::LargeArrayMappings mappings({.spreadCacheLines = true});
    constexpr std::size_t kBytes = (std::size_t{3} << 20) + 8;
    EXPECT_EQ(mappings.Length(kBytes), (std::size_t{3} << 20) + 2 * kPageBytes);
    std::vector<void*> arrays;
    std::vector<std::uintptr_t> lines;
    for (int i = 0; i < 63; ++i) {
        void* p = mappings.Map(kBytes);
        ASSERT_NE(p, nullptr);
        arrays.push_back(p);
        const std::uintptr_t offset = reinterpret_cast<std::uintptr_t>(p) - PageOf(p);
        EXPECT_EQ(offset % 64, 0u);
        EXPECT_NE(offset, 0u);
        lines.push_back(offset / 64);
        EXPECT_GE(MappedAt(reinterpret_cast<void*>(PageOf(p))), mappings.Length(kBytes));
        static_cast<unsigned char*>(p)[kBytes - 1] = 1;  // the array's last byte is there to write
    }
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(std::unique(lines.begin(), lines.end()), lines.end()) << "two arrays share a cache line";
    for (void* p : arrays) {
        mappings.Unmap(p, kBytes);
        EXPECT_EQ(MappedAt(reinterpret_cast<void*>(PageOf(p))), 0u);
    }
    EXPECT_EQ(mappings.KeptBytes(), 0u);
}

// Released mappings are kept up to the limit and handed to the next array that fits them: its own
// length down to half of it. Past the limit, or with no array to take it, a mapping goes back.
TEST(LargeArrayMappings, KeptMappingsServeTheNextArrayOfTheirSizeUpToTheLimit)
{
    constexpr std::size_t kMb = std::size_t{1} << 20;
    platform::LargeArrayMappings mappings({.keptBytes = 5 * kMb});
    void* a = mappings.Map(4 * kMb);
    void* b = mappings.Map(4 * kMb);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    mappings.Unmap(a, 4 * kMb);
    EXPECT_EQ(mappings.KeptBytes(), 4 * kMb);
    mappings.Unmap(b, 4 * kMb);  // would pass the limit: given back
    EXPECT_EQ(mappings.KeptBytes(), 4 * kMb);
    EXPECT_EQ(MappedAt(b), 0u);
    EXPECT_GE(MappedAt(a), 4 * kMb);

    struct Case {
        std::size_t bytes;
        bool reused;
    };
    const std::vector<Case> cases = {
        {4 * kMb + 1, false}, {2 * kMb - kPageBytes, false}, {2 * kMb, true}, {4 * kMb, true}, {3 * kMb + 5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        void* p = mappings.Map(c.bytes);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p == a, c.reused);
        EXPECT_EQ(mappings.KeptBytes(), c.reused ? 0u : 4 * kMb);
        std::memset(p, 0x5A, c.bytes);
        mappings.Unmap(p, c.bytes);
        // A taken mapping comes back at its own length, whatever the array it served.
        EXPECT_EQ(mappings.KeptBytes(), 4 * kMb);
        if (!c.reused) {
            EXPECT_EQ(MappedAt(p), 0u);
        }
    }
}

}  // namespace

namespace {

// Where carving, a kept mapping more than twice an array's length lends it its last pages and
// keeps its start; its pieces join it again when released, in any order, so that the whole
// mapping serves a long array once more. Mappings of their own are never joined.
TEST(LargeArrayMappings, CarvedPiecesOfAKeptMappingMakeItWholeAgainWhenReleased)
{
    constexpr std::size_t kMb = std::size_t{1} << 20;
    platform::LargeArrayMappings mappings({.keptBytes = 16 * kMb, .carveKept = true});
    void* whole = mappings.Map(8 * kMb);
    ASSERT_NE(whole, nullptr);
    std::memset(whole, 0x5A, 8 * kMb);
    mappings.Unmap(whole, 8 * kMb);
    ASSERT_EQ(mappings.KeptBytes(), 8 * kMb);

    const std::vector<std::size_t> sizes = {kMb, (std::size_t{256} << 10) + 5, 3 * kMb};
    auto* end = static_cast<unsigned char*>(whole) + 8 * kMb;
    std::size_t taken = 0;
    std::vector<void*> pieces;
    for (const std::size_t bytes : sizes) {
        SCOPED_TRACE(bytes);
        void* p = mappings.Map(bytes);
        end -= mappings.Length(bytes);
        taken += mappings.Length(bytes);
        EXPECT_EQ(p, end);
        EXPECT_EQ(mappings.KeptBytes(), 8 * kMb - taken);
        EXPECT_EQ(static_cast<unsigned char*>(p)[bytes - 1], 0x5A);  // the kept pages, not fresh ones
        pieces.push_back(p);
    }
    // More than half of what is left: handed over whole, as without carving.
    void* rest = mappings.Map(8 * kMb - taken - kMb);
    EXPECT_EQ(rest, whole);
    EXPECT_EQ(mappings.KeptBytes(), 0u);
    mappings.Unmap(rest, 8 * kMb - taken - kMb);

    // The middle piece first (nothing kept beside it), then the others.
    for (const std::size_t i : {std::size_t{1}, std::size_t{0}, std::size_t{2}}) mappings.Unmap(pieces[i], sizes[i]);
    EXPECT_EQ(mappings.KeptBytes(), 8 * kMb);
    void* again = mappings.Map(8 * kMb);
    EXPECT_EQ(again, whole);
    EXPECT_EQ(mappings.KeptBytes(), 0u);
    mappings.Unmap(again, 8 * kMb);

    // Two mappings of their own, released, each serve an array of their size, never one of both.
    platform::LargeArrayMappings own({.keptBytes = 16 * kMb, .carveKept = true});
    void* a = own.Map(kMb);
    void* b = own.Map(kMb);
    own.Unmap(a, kMb);
    own.Unmap(b, kMb);
    EXPECT_EQ(own.KeptBytes(), 2 * own.Length(kMb));
    void* both = own.Map(2 * kMb);
    EXPECT_NE(both, a);
    EXPECT_NE(both, b);
    EXPECT_EQ(own.KeptBytes(), 2 * own.Length(kMb));
    own.Unmap(both, 2 * kMb);
}

}  // namespace
