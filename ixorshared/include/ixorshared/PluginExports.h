// The CreateObject and DestroyObject bodies that every plug-in library exports.
#pragma once

#include "IxorPlugin.h"

namespace ixorshared {

// Makes a T into *object: 0, or IXOR_CREATE_FAILED with *object null. Nothing is thrown out:
// an exception from T's constructor (or from new) ends at this boundary.
template <class T>
int CreatePluginObject(IxorPlugin** object) noexcept
{
    if (object == nullptr) {
        return IXOR_CREATE_FAILED;
    }
    *object = nullptr;
    try {
        *object = new T();
        return 0;
    } catch (...) {
        return IXOR_CREATE_FAILED;
    }
}

// Deletes the object through its virtual destructor (null ignored); 0. Nothing is thrown out:
// a destructor declared to throw ends at this boundary too.
inline int DestroyPluginObject(IxorPlugin* object) noexcept
{
    try {
        delete object;
    } catch (...) {
        // A destructor that throws must not take the caller down with it.
    }
    return 0;
}

}  // namespace ixorshared
