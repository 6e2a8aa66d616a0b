// Hand-outs of the C-style getters: texts and arrays the caller gives back to a Destroy call.
#pragma once

#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace Vemra::detail {

// A new zero-terminated copy (array delete); 0, 3 when it cannot be allocated, 5 for a null
// output.
inline int CopyString(const std::string& text, char** out)
{
    if (out == nullptr) return 5;
    *out = nullptr;
    char* copy = new (std::nothrow) char[text.size() + 1];
    if (copy == nullptr) return 3;
    std::memcpy(copy, text.c_str(), text.size() + 1);
    *out = copy;
    return 0;
}

// A new array of copies of `items` (array delete), also for an empty list. Null when it cannot
// be allocated.
template <class T, class Source>
T* CopyArray(const std::vector<Source>& items)
{
    T* array = new (std::nothrow) T[items.size()];
    if (array == nullptr) return nullptr;
    try {
        for (std::size_t i = 0; i < items.size(); ++i) array[i] = items[i];
    } catch (const std::bad_alloc&) {
        delete[] array;
        return nullptr;
    }
    return array;
}

// Copies of the first `count` elements; empty for a null array or a count below 1.
template <class T>
std::vector<T> CopyElements(const T* items, int count)
{
    std::vector<T> out;
    if (items == nullptr || count <= 0) return out;
    out.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) out.push_back(items[i]);
    return out;
}

// How the wrappers read a C-style list: `get(&array, &count)` hands out a new array, whose
// elements are appended to `out` (when the call succeeded and `out` is not null) before
// `release(array, count)` gives it back. Returns the code of `get`.
template <class Element, class Out, class Get, class Release>
int AppendList(Out* out, Get get, Release release)
{
    Element* array = nullptr;
    int count = 0;
    const int rc = get(&array, &count);
    if (rc == 0 && out != nullptr && array != nullptr) out->insert(out->end(), array, array + count);
    release(array, count);
    return rc;
}

inline std::string TextOrEmpty(const char* text) { return text != nullptr ? std::string(text) : std::string(); }

}  // namespace Vemra::detail
