// Memory for arrays of a megabyte and more that are filled once and kept: report lines, chart
// points, the direct history plug-in's cached samples.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace platform {

// How one kind of large array is mapped. Every array gets a mapping of its own (whole 4 kB pages)
// marked as wanting huge pages, so that filling it costs one page fault per 2 MB instead of one
// per 4 kB where the kernel can give them.
struct LargeArrayOptions {
    // Start on a 2 MB boundary, and make the last stretch a whole 2 MB when that adds at most an
    // eighth: only whole 2 MB stretches get huge pages, and the memory figure stays close to that
    // of the array.
    bool hugePageBounds = false;
    // Start each array at another cache line of its first page (one page more is mapped), so that
    // arrays written side by side, one value each per step, do not all fall into the same cache
    // sets.
    bool spreadCacheLines = false;
    // Released mappings stay in the process, up to this many bytes in all, for a later array of
    // their length down to half of it: the first write to a fresh page costs a fault and the
    // kernel's zeroing of it. 0 gives every mapping back at once.
    std::size_t keptBytes = 0;
    // An array shorter than half of every kept mapping that could hold it takes the last pages of
    // the shortest of them, whose start stays kept; released, such a piece joins what is kept of
    // the mapping it came from again. Arrays of many lengths then write to pages the process has
    // rather than fresh ones, and the long mapping is whole again once they are all released.
    bool carveKept = false;
};

// The mappings of one kind of large array. Objects that arrays live in must outlive every array
// (make them with new and never destroy them: arrays may be released by other static objects at
// exit).
class LargeArrayMappings {
public:
    explicit LargeArrayMappings(const LargeArrayOptions& options) : options_(options) {}
    LargeArrayMappings(const LargeArrayMappings&) = delete;
    LargeArrayMappings& operator=(const LargeArrayMappings&) = delete;
    // Gives back the kept mappings; arrays still living in the others stay mapped.
    ~LargeArrayMappings();

    // An array of `bytes`; null when no mapping can be made (or bytes is 0).
    void* Map(std::size_t bytes);
    // Gives back what Map(bytes) gave; null does nothing.
    void Unmap(void* p, std::size_t bytes) noexcept;
    // The bytes a fresh mapping for Map(bytes) has.
    std::size_t Length(std::size_t bytes) const;
    // The bytes of released mappings kept for later arrays.
    std::size_t KeptBytes() const;

private:
    struct Mapping {
        void* start = nullptr;
        std::size_t length = 0;
        bool piece = false;  // carved off the end of a longer kept mapping
    };
    void* TakeKept(std::size_t length);
    Mapping LengthOf(void* start, std::size_t bytes);
    bool Keep(const Mapping& m);

    const LargeArrayOptions options_;
    std::atomic<std::uint32_t> nextLine_{0};
    mutable std::mutex lock_;
    std::vector<Mapping> kept_;    // guarded by lock_
    std::size_t keptBytes_ = 0;    // guarded by lock_
    // Live arrays in kept mappings longer than their own size gives, or in carved pieces: their
    // real length, and whether they are a piece, for Unmap. (Not written into the mapping:
    // touching its first page when the array is made rather than when it is first written kept
    // the kernel from giving it huge pages.) Guarded by lock_.
    std::vector<Mapping> larger_;
};

// Report lines and chart points: on 2 MB boundaries, given back at once.
struct HugePageArrays {
    static LargeArrayMappings& Mappings();
};

// HugePageArrays' mappings. Null when no mapping can be made.
void* MapLargeArray(std::size_t bytes);
// The bytes MapLargeArray(bytes) maps: whole 4 kB pages, or whole 2 MB when that adds at most an
// eighth.
std::size_t LargeArrayLength(std::size_t bytes);
// Gives back what MapLargeArray(bytes) gave.
void UnmapLargeArray(void* p, std::size_t bytes) noexcept;

// The bytes from which an array of Kind gets a mapping: Kind::kLargeBytes where it gives one,
// else 1 MB.
template <class Kind>
constexpr std::size_t LargeBytesOf()
{
    if constexpr (requires { Kind::kLargeBytes; })
        return Kind::kLargeBytes;
    else
        return std::size_t{1} << 20;
}

// Puts arrays of LargeBytesOf<Kind>() and more into the mappings of Kind (a type with a static
// Mappings()), smaller ones into the heap. Nothing is held beyond the array and its mapping's
// rounding while it lives.
template <class T, class Kind = HugePageArrays>
struct LargeArrayAllocator {
    using value_type = T;
    static constexpr std::size_t kLargeBytes = LargeBytesOf<Kind>();

    LargeArrayAllocator() = default;
    template <class U>
    LargeArrayAllocator(const LargeArrayAllocator<U, Kind>&) noexcept
    {
    }
    T* allocate(std::size_t n)
    {
        if (n <= kLargeBytes / sizeof(T)) return std::allocator<T>().allocate(n);
        if (void* p = Kind::Mappings().Map(n * sizeof(T))) return static_cast<T*>(p);
        throw std::bad_alloc();
    }
    void deallocate(T* p, std::size_t n) noexcept
    {
        if (n <= kLargeBytes / sizeof(T))
            std::allocator<T>().deallocate(p, n);
        else
            Kind::Mappings().Unmap(p, n * sizeof(T));
    }
    friend bool operator==(const LargeArrayAllocator&, const LargeArrayAllocator&) { return true; }
};

}  // namespace platform
