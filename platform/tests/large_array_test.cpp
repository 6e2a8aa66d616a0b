// Large-array mappings start on a 2 MB boundary, hold what was asked and are given back whole.
#include "platform/large_array.h"

#include <gtest/gtest.h>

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

}  // namespace
