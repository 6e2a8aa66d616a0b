// Memory that one library allocates and another frees, and the allocation rule of report elements.
#pragma once

#include <cstddef>
#include <new>

// A block of `size` bytes from the C heap, not zeroed. Throws std::bad_alloc when the heap has no
// block to give; never returns null. Any library may free the block with VeskFreeMem.
void* VeskAllocMem(unsigned int size);

// Returns a block from VeskAllocMem to the C heap; null is ignored.
void VeskFreeMem(void* block);

namespace ReportTessel {

using ::VeskAllocMem;
using ::VeskFreeMem;

// Base whose allocation functions route every allocation of a derived object (single or array)
// through VeskAllocMem and every release through VeskFreeMem, so an element made with `new` in
// one library can be deleted in another.
class CustomAllocator {
public:
    static void* operator new(std::size_t size);
    static void* operator new[](std::size_t size);
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept;
    static void* operator new[](std::size_t size, const std::nothrow_t&) noexcept;
    static void operator delete(void* block) noexcept;
    static void operator delete[](void* block) noexcept;
    static void operator delete(void* block, const std::nothrow_t&) noexcept;
    static void operator delete[](void* block, const std::nothrow_t&) noexcept;

    // Placement forms stay usable: they only construct in memory the caller owns.
    static void* operator new(std::size_t, void* where) noexcept { return where; }
    static void* operator new[](std::size_t, void* where) noexcept { return where; }
    static void operator delete(void*, void*) noexcept {}
    static void operator delete[](void*, void*) noexcept {}

protected:
    CustomAllocator() = default;
    CustomAllocator(const CustomAllocator&) = default;
    CustomAllocator& operator=(const CustomAllocator&) = default;
    ~CustomAllocator() = default;
};

}  // namespace ReportTessel
