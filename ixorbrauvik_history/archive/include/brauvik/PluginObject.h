// The two exports of the archive plug-in libraries: making and deleting their objects.
#pragma once

#include "IxorPlugin.h"

namespace brauvik {

// 0 with a new object in *object, or IXOR_CREATE_FAILED with *object null; nothing throws.
template <class Object>
int CreatePluginObject(IxorPlugin** object) noexcept
{
    if (object == nullptr) return IXOR_CREATE_FAILED;
    *object = nullptr;
    try {
        *object = new Object();
    } catch (...) {
        return IXOR_CREATE_FAILED;
    }
    return 0;
}

// Deletes the object through its virtual destructor; a null object is ignored; 0.
inline int DestroyPluginObject(IxorPlugin* object) noexcept
{
    delete object;
    return 0;
}

}  // namespace brauvik
