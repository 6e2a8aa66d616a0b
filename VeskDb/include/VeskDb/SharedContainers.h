// Single-owner holders of configuration records (one record, or a growable array of holders).
#pragma once

#include <cstddef>
#include <new>
#include <utility>

#include "Tessel/Memory.h"

// Records that cross libraries take their memory from VeskAllocMem and give it back through
// VeskFreeMem, so a record built in one library can be freed in another. Every configuration
// record derives from this empty base; a failed allocation throws std::bad_alloc.
struct VeskDbRecordAlloc {
    static void* operator new(std::size_t size)
    {
        void* p = VeskAllocMem(static_cast<unsigned int>(size));
        if (p == nullptr) throw std::bad_alloc();
        return p;
    }
    static void operator delete(void* p) noexcept { VeskFreeMem(p); }
};

// Holds at most one object and owns it. Copying hands the object over: the source ends empty.
template <class T>
class SharedPtr {
public:
    SharedPtr() = default;
    explicit SharedPtr(T* p) : ptr_(p) {}
    SharedPtr(SharedPtr& other) noexcept : ptr_(other.ptr_) { other.ptr_ = nullptr; }
    SharedPtr(SharedPtr&& other) noexcept : ptr_(other.ptr_) { other.ptr_ = nullptr; }
    ~SharedPtr() { delete ptr_; }

    SharedPtr& operator=(SharedPtr& other) noexcept
    {
        if (this != &other) {
            T* taken = other.ptr_;
            other.ptr_ = nullptr;
            delete ptr_;
            ptr_ = taken;
        }
        return *this;
    }
    SharedPtr& operator=(SharedPtr&& other) noexcept { return *this = other; }

    // Deletes the held object, then holds p. Passing the pointer already held keeps it.
    void Reset(T* p)
    {
        if (p == ptr_) return;
        delete ptr_;
        ptr_ = p;
    }
    T* Get() const { return ptr_; }

private:
    T* ptr_ = nullptr;
};

// A growable array that owns its element block (from VeskAllocMem). Growth reserves 16 elements
// at first, then twice the capacity more than the count, so capacities run 16, 48, 144, ...
// Copying hands the whole block over: the source ends with no block, capacity 0 and count 0.
template <class E>
class SharedArray {
public:
    SharedArray() = default;
    SharedArray(SharedArray& other) noexcept { Take(other); }
    SharedArray(SharedArray&& other) noexcept { Take(other); }
    ~SharedArray() { Release(); }

    SharedArray& operator=(SharedArray& other) noexcept
    {
        if (this != &other) {
            Release();
            Take(other);
        }
        return *this;
    }
    SharedArray& operator=(SharedArray&& other) noexcept { return *this = other; }

    // Appends the item; a SharedPtr item is handed over and the caller's holder ends empty.
    void Add(E& item)
    {
        if (count_ >= capacity_) Reserve(capacity_ == 0 ? 16u : capacity_ * 2u);
        data_[count_] = item;
        ++count_;
    }
    void Add(E&& item) { Add(item); }

    // Makes room for n elements more than the count.
    void Reserve(unsigned int n)
    {
        const unsigned int wanted = count_ + n;
        if (wanted <= capacity_) return;
        void* raw = VeskAllocMem(static_cast<unsigned int>(sizeof(E) * wanted));
        if (raw == nullptr) throw std::bad_alloc();
        E* block = static_cast<E*>(raw);
        for (unsigned int i = 0; i < wanted; ++i) new (block + i) E();
        for (unsigned int i = 0; i < count_; ++i) block[i] = data_[i];
        DestroyBlock(data_, capacity_);
        data_ = block;
        capacity_ = wanted;
    }

    // Drops the elements from index `count` on (their holders end empty); a larger count does
    // nothing. The capacity stays.
    void Truncate(unsigned int count)
    {
        while (count_ > count) {
            --count_;
            E empty{};
            data_[count_] = empty;
        }
    }

    unsigned int GetCount() const { return count_; }
    unsigned int GetCapacity() const { return capacity_; }
    // The index must be below the count; it is not checked.
    E& GetAt(unsigned int index) { return data_[index]; }
    const E& GetAt(unsigned int index) const { return data_[index]; }

private:
    static void DestroyBlock(E* block, unsigned int capacity) noexcept
    {
        if (block == nullptr) return;
        for (unsigned int i = 0; i < capacity; ++i) block[i].~E();
        VeskFreeMem(block);
    }
    void Release() noexcept
    {
        DestroyBlock(data_, capacity_);
        data_ = nullptr;
        capacity_ = 0;
        count_ = 0;
    }
    void Take(SharedArray& other) noexcept
    {
        data_ = std::exchange(other.data_, nullptr);
        capacity_ = std::exchange(other.capacity_, 0u);
        count_ = std::exchange(other.count_, 0u);
    }

    E* data_ = nullptr;
    unsigned int capacity_ = 0;
    unsigned int count_ = 0;
};
