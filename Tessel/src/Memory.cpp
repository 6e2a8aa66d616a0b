// The cross-library allocation pair and the element allocation functions built on it.
#include "Tessel/Memory.h"

#include <cstdlib>
#include <limits>

// Takes memory from the C heap and gives it back through one pair of functions, which the class
// operators of CustomAllocator also use. The ordinary operators report exhaustion by throwing
// std::bad_alloc; the nothrow forms turn that exception into null. A block from here must go back
// through VeskFreeMem or a matching operator delete.
void* VeskAllocMem(unsigned int size)
{
    // malloc(0) may legally return null; ask for one byte so a null always means exhaustion.
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) throw std::bad_alloc();
    return block;
}

void VeskFreeMem(void* block)
{
    std::free(block);
}

namespace ReportTessel {
namespace {

void* AllocateChecked(std::size_t size)
{
    // VeskAllocMem takes an unsigned int. Without this check a 64-bit size of 4 GiB + 16 would be
    // cut to 16 by the cast, and the caller would write past a tiny block.
    if (size > std::numeric_limits<unsigned int>::max()) throw std::bad_alloc();
    return VeskAllocMem(static_cast<unsigned int>(size));
}

void* AllocateOrNull(std::size_t size) noexcept
{
    // The function is noexcept, so an exception leaving it would end the program.
    try {
        return AllocateChecked(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace

void* CustomAllocator::operator new(std::size_t size) { return AllocateChecked(size); }
void* CustomAllocator::operator new[](std::size_t size) { return AllocateChecked(size); }
void* CustomAllocator::operator new(std::size_t size, const std::nothrow_t&) noexcept { return AllocateOrNull(size); }
void* CustomAllocator::operator new[](std::size_t size, const std::nothrow_t&) noexcept { return AllocateOrNull(size); }
void CustomAllocator::operator delete(void* block) noexcept { VeskFreeMem(block); }
void CustomAllocator::operator delete[](void* block) noexcept { VeskFreeMem(block); }
// The language calls this form only when a constructor throws after new (std::nothrow).
void CustomAllocator::operator delete(void* block, const std::nothrow_t&) noexcept { VeskFreeMem(block); }
void CustomAllocator::operator delete[](void* block, const std::nothrow_t&) noexcept { VeskFreeMem(block); }

}  // namespace ReportTessel
