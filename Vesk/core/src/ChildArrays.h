// Building and walking the child-record arrays of configuration records.
#pragma once

#include "VeskDb/SharedContainers.h"

namespace vesk_core {

// Appends a new record (made with its default constructor, so its keys are 0) filled by `fill`.
template <class T, class F>
void AppendNew(SharedArray<SharedPtr<T>>& array, F&& fill)
{
    SharedPtr<T> holder(new T());
    fill(*holder.Get());
    array.Add(holder);
}

// Calls f for every record the array holds, in order; empty holders are passed over.
template <class T, class F>
void ForEachHeld(const SharedArray<SharedPtr<T>>& array, F&& f)
{
    for (unsigned int i = 0; i < array.GetCount(); ++i)
        if (const T* item = array.GetAt(i).Get()) f(*item);
}

}  // namespace vesk_core
