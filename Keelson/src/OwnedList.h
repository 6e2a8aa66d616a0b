// A list of objects owned through pointers, copied deeply: the one place that clones, frees and
// hands out the pointer arrays of every owning list of the library.
#pragma once

#include <algorithm>
#include <new>
#include <vector>

namespace Vemra::detail {

// Copies with the copy constructor and frees with delete.
template <class T>
struct CopyPolicy {
    static T* Clone(const T& item) { return new T(item); }
    static void Destroy(T* item) { delete item; }
};

// Copies with the virtual Clone (null when it cannot be allocated) and frees with DestroyClone.
template <class T>
struct ClonePolicy {
    static T* Clone(const T& item) { return item.Clone(); }
    static void Destroy(T* item) { T::DestroyClone(item); }
};

// Copies clone every item (null items and null clones are skipped); assignment clones first and
// frees after, so a list may be assigned from itself or from its own items.
template <class T, class Policy = CopyPolicy<T>>
class OwnedList {
public:
    OwnedList() = default;
    OwnedList(const OwnedList& other) : items_(CloneAll(other.items_.data(), static_cast<int>(other.items_.size()))) {}
    OwnedList& operator=(const OwnedList& other)
    {
        if (this != &other) Replace(CloneAll(other.items_.data(), static_cast<int>(other.items_.size())));
        return *this;
    }
    ~OwnedList() { Free(items_); }

    static std::vector<T*> CloneAll(const T* const* items, int count)
    {
        std::vector<T*> clones;
        try {
            for (int i = 0; items != nullptr && i < count; ++i)
                if (items[i] != nullptr)
                    if (T* clone = Policy::Clone(*items[i])) clones.push_back(clone);
        } catch (...) {
            Free(clones);
            throw;
        }
        return clones;
    }

    // Takes `next` and frees what was held before.
    void Replace(std::vector<T*> next)
    {
        std::swap(items_, next);
        Free(next);
    }

    // Takes `next`, which may hold items of this list, and frees the old items it does not hold.
    void Adopt(std::vector<T*> next)
    {
        std::swap(items_, next);
        for (T* old : next)
            if (!Contains(old)) Policy::Destroy(old);
    }

    // Takes ownership of `item`; 3 (and `item` freed) when the list cannot grow.
    int Append(T* item)
    {
        try {
            items_.push_back(item);
        } catch (const std::bad_alloc&) {
            Policy::Destroy(item);
            return 3;
        }
        return 0;
    }

    bool Contains(const T* item) const { return std::find(items_.begin(), items_.end(), item) != items_.end(); }
    const std::vector<T*>& Items() const { return items_; }

    // A new array of the list's own pointers, released by the caller with array delete; the items
    // stay the list's. 5 for null outputs; 3 when the array cannot be allocated. An empty list
    // gives a null array when `nullWhenEmpty`, otherwise an empty array.
    int HandOut(T*** array, int* count, bool nullWhenEmpty) const
    {
        if (array == nullptr || count == nullptr) return 5;
        *array = nullptr;
        *count = 0;
        if (items_.empty() && nullWhenEmpty) return 0;
        T** out = new (std::nothrow) T*[items_.size()];
        if (out == nullptr) return 3;
        std::copy(items_.begin(), items_.end(), out);
        *array = out;
        *count = static_cast<int>(items_.size());
        return 0;
    }

private:
    static void Free(std::vector<T*>& items)
    {
        for (T* item : items) Policy::Destroy(item);
        items.clear();
    }

    std::vector<T*> items_;
};

}  // namespace Vemra::detail
