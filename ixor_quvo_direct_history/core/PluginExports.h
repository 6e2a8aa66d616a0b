// The CreateObject and DestroyObject bodies of the two plug-ins built on this core.
#pragma once

#include "IxorPlugin.h"

namespace QuvoDirect {

// Makes a T into *object: 0, or IXOR_CREATE_FAILED with *object null. Nothing is thrown out.
template <class T>
int CreatePluginObject(IxorPlugin** object)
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

// Deletes the object (null ignored); 0. Nothing is thrown out.
inline int DestroyPluginObject(IxorPlugin* object)
{
    try {
        delete object;
    } catch (...) {
        // A destructor that throws must not take the caller down with it.
    }
    return 0;
}

}  // namespace QuvoDirect
