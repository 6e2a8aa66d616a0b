// Huge-page mappings for large arrays.
#include "platform/large_array.h"

#include <sys/mman.h>

#include <cstdint>
#include <limits>

namespace platform {
namespace {

constexpr std::size_t kPage = 4096;
constexpr std::size_t kHugePage = std::size_t{2} << 20;

}  // namespace

// A huge page only ever backs a whole 2 MB of a mapping.
std::size_t LargeArrayLength(std::size_t bytes)
{
    const std::size_t pages = (bytes + kPage - 1) & ~(kPage - 1);
    const std::size_t huge = (bytes + kHugePage - 1) & ~(kHugePage - 1);
    return huge - pages <= huge / 8 ? huge : pages;
}

void* MapLargeArray(std::size_t bytes)
{
    if (bytes == 0 || bytes > std::numeric_limits<std::size_t>::max() / 2) return nullptr;
    const std::size_t length = LargeArrayLength(bytes);
    // Room to slide the start to a 2 MB boundary; the slack either side is given back at once.
    const std::size_t reserved = length + kHugePage - kPage;
    void* raw = ::mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const auto begin = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t start = (begin + kHugePage - 1) & ~std::uintptr_t{kHugePage - 1};
    if (start > begin) ::munmap(raw, start - begin);
    const std::uintptr_t end = begin + reserved;
    if (end > start + length) ::munmap(reinterpret_cast<void*>(start + length), end - (start + length));
    ::madvise(reinterpret_cast<void*>(start), length, MADV_HUGEPAGE);  // a hint: without it only slower
    return reinterpret_cast<void*>(start);
}

void UnmapLargeArray(void* p, std::size_t bytes) noexcept
{
    if (p != nullptr) ::munmap(p, LargeArrayLength(bytes));
}

}  // namespace platform
