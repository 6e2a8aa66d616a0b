// Huge-page mappings for large arrays, and the mappings kept for later arrays.
#include "platform/large_array.h"

#include <sys/mman.h>

#include <limits>

namespace platform {
namespace {

constexpr std::size_t kPage = 4096;
constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kCacheLine = 64;

std::size_t WholePages(std::size_t bytes) { return (bytes + kPage - 1) & ~(kPage - 1); }

// A huge page only ever backs a whole 2 MB of a mapping.
std::size_t HugePageLength(std::size_t bytes)
{
    const std::size_t pages = WholePages(bytes);
    const std::size_t huge = (bytes + kHugePage - 1) & ~(kHugePage - 1);
    return huge - pages <= huge / 8 ? huge : pages;
}

// A fresh mapping of `length` marked as wanting huge pages, on a 2 MB boundary when `aligned`;
// null when none can be made.
void* MapFresh(std::size_t length, bool aligned)
{
    // Room to slide the start to a 2 MB boundary; the slack either side is given back at once.
    const std::size_t reserved = aligned ? length + kHugePage - kPage : length;
    void* raw = ::mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    auto begin = reinterpret_cast<std::uintptr_t>(raw);
    if (aligned) {
        const std::uintptr_t start = (begin + kHugePage - 1) & ~std::uintptr_t{kHugePage - 1};
        if (start > begin) ::munmap(raw, start - begin);
        const std::uintptr_t end = begin + reserved;
        if (end > start + length) ::munmap(reinterpret_cast<void*>(start + length), end - (start + length));
        begin = start;
    }
    ::madvise(reinterpret_cast<void*>(begin), length, MADV_HUGEPAGE);  // a hint: without it only slower
    return reinterpret_cast<void*>(begin);
}

}  // namespace

LargeArrayMappings::~LargeArrayMappings()
{
    for (const Mapping& m : kept_) ::munmap(m.start, m.length);
}

std::size_t LargeArrayMappings::Length(std::size_t bytes) const
{
    const std::size_t held = options_.spreadCacheLines ? bytes + kPage : bytes;
    return options_.hugePageBounds ? HugePageLength(held) : WholePages(held);
}

void* LargeArrayMappings::Map(std::size_t bytes)
{
    if (bytes == 0 || bytes > std::numeric_limits<std::size_t>::max() / 2) return nullptr;
    const std::size_t length = Length(bytes);
    void* p = options_.keptBytes > 0 ? TakeKept(length) : nullptr;
    if (p == nullptr) p = MapFresh(length, options_.hugePageBounds);
    if (p == nullptr || !options_.spreadCacheLines) return p;
    // Lines 1..63: the mapping's first line stays unused, so no array shares its cache set.
    const std::size_t line = nextLine_.fetch_add(1, std::memory_order_relaxed) % (kPage / kCacheLine - 1) + 1;
    return static_cast<char*>(p) + line * kCacheLine;
}

void LargeArrayMappings::Unmap(void* p, std::size_t bytes) noexcept
{
    if (p == nullptr) return;
    void* start = options_.spreadCacheLines
                      ? reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(p) & ~std::uintptr_t{kPage - 1})
                      : p;
    if (options_.keptBytes == 0) {
        ::munmap(start, Length(bytes));
        return;
    }
    const Mapping m = LengthOf(start, bytes);
    if (!Keep(m)) ::munmap(m.start, m.length);
}

std::size_t LargeArrayMappings::KeptBytes() const
{
    const std::lock_guard guard(lock_);
    return keptBytes_;
}

// The shortest kept mapping of `length` up to twice that, taken out of the list; where carving,
// else the last `length` bytes of the shortest longer one. Null when there is none.
void* LargeArrayMappings::TakeKept(std::size_t length)
{
    const std::lock_guard guard(lock_);
    std::size_t best = kept_.size();
    for (std::size_t i = 0; i < kept_.size(); ++i) {
        const std::size_t l = kept_[i].length;
        if (l >= length && (best == kept_.size() || l < kept_[best].length)) best = i;
    }
    if (best == kept_.size()) return nullptr;
    const Mapping m = kept_[best];
    if (m.length / 2 > length) {
        if (!options_.carveKept) return nullptr;
        // The end: the kept mapping keeps its start, and so what it was kept at.
        void* const piece = static_cast<char*>(m.start) + (m.length - length);
        try {
            larger_.push_back({piece, length, true});
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        kept_[best].length -= length;
        keptBytes_ -= length;
        return piece;
    }
    if (m.length != length || m.piece) {
        try {
            larger_.push_back(m);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
    kept_[best] = kept_.back();
    kept_.pop_back();
    keptBytes_ -= m.length;
    return m.start;
}

// The mapping at `start` made for `bytes`: its real length, and whether it is a piece.
LargeArrayMappings::Mapping LargeArrayMappings::LengthOf(void* start, std::size_t bytes)
{
    {
        const std::lock_guard guard(lock_);
        for (std::size_t i = 0; i < larger_.size(); ++i) {
            if (larger_[i].start == start) {
                const Mapping m = larger_[i];
                larger_[i] = larger_.back();
                larger_.pop_back();
                return m;
            }
        }
    }
    return {start, Length(bytes), false};
}

// Keeps a mapping for later arrays; false when the kept bytes would pass the limit. A piece joins
// the kept mapping it was carved from (the one that ends where it starts), and kept pieces that
// start where a kept mapping now ends join it: mappings of their own are never joined, so a kept
// mapping keeps the start it was kept at.
bool LargeArrayMappings::Keep(const Mapping& m)
{
    const std::lock_guard guard(lock_);
    if (keptBytes_ + m.length > options_.keptBytes) return false;
    const auto endOf = [](const Mapping& k) { return static_cast<char*>(k.start) + k.length; };
    std::size_t into = kept_.size();
    if (m.piece) {
        for (std::size_t i = 0; i < kept_.size() && into == kept_.size(); ++i)
            if (endOf(kept_[i]) == m.start) into = i;
    }
    if (into < kept_.size()) {
        kept_[into].length += m.length;
    } else {
        try {
            kept_.push_back(m);
        } catch (const std::bad_alloc&) {
            return false;
        }
        into = kept_.size() - 1;
    }
    keptBytes_ += m.length;
    if (!options_.carveKept) return true;
    for (bool joined = true; joined;) {
        joined = false;
        for (std::size_t i = 0; i < kept_.size(); ++i) {
            if (!kept_[i].piece || kept_[i].start != endOf(kept_[into])) continue;
            kept_[into].length += kept_[i].length;
            if (into == kept_.size() - 1) into = i;  // moves to i
            kept_[i] = kept_.back();
            kept_.pop_back();
            joined = true;
            break;
        }
    }
    return true;
}

LargeArrayMappings& HugePageArrays::Mappings()
{
    // Never destroyed: arrays may be released by other static objects at exit.
    static LargeArrayMappings* mappings = new LargeArrayMappings({.hugePageBounds = true});
    return *mappings;
}

void* MapLargeArray(std::size_t bytes) { return HugePageArrays::Mappings().Map(bytes); }

std::size_t LargeArrayLength(std::size_t bytes) { return HugePageArrays::Mappings().Length(bytes); }

void UnmapLargeArray(void* p, std::size_t bytes) noexcept { HugePageArrays::Mappings().Unmap(p, bytes); }

}  // namespace platform
