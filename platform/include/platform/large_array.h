// Memory for arrays of a megabyte and more that are filled once and kept: report lines, chart points.
#pragma once

#include <cstddef>
#include <memory>
#include <new>

namespace platform {

// A mapping of its own, starting on a 2 MB boundary and marked as wanting huge pages, so that
// filling it costs one page fault per 2 MB instead of one per 4 kB. Only whole 2 MB stretches get
// huge pages: the last one is made whole when that adds at most an eighth, so the memory figure
// stays close to that of the array. Null when no mapping can be made.
void* MapLargeArray(std::size_t bytes);
// The bytes MapLargeArray(bytes) maps: whole 4 kB pages, or whole 2 MB when that adds at most an
// eighth.
std::size_t LargeArrayLength(std::size_t bytes);
// Gives back what MapLargeArray(bytes) gave.
void UnmapLargeArray(void* p, std::size_t bytes) noexcept;

// Puts arrays of 1 MB and more into such mappings, smaller ones into the heap.
template <class T>
struct LargeArrayAllocator {
    using value_type = T;
    static constexpr std::size_t kLargeBytes = std::size_t{1} << 20;

    LargeArrayAllocator() = default;
    template <class U>
    LargeArrayAllocator(const LargeArrayAllocator<U>&) noexcept
    {
    }
    T* allocate(std::size_t n)
    {
        if (n <= kLargeBytes / sizeof(T)) return std::allocator<T>().allocate(n);
        if (void* p = MapLargeArray(n * sizeof(T))) return static_cast<T*>(p);
        throw std::bad_alloc();
    }
    void deallocate(T* p, std::size_t n) noexcept
    {
        if (n <= kLargeBytes / sizeof(T))
            std::allocator<T>().deallocate(p, n);
        else
            UnmapLargeArray(p, n * sizeof(T));
    }
    friend bool operator==(const LargeArrayAllocator&, const LargeArrayAllocator&) { return true; }
};

}  // namespace platform
