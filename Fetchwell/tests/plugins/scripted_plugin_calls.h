// Calls the scripted history and browser plug-ins answer alike: name, connection and creation.
#pragma once

#include <algorithm>
#include <cstring>
#include <new>

#include "IxorPlugin.h"

namespace scripted {

// The library's own name (SCRIPTED_PLUGIN_NAME, set per built library), cut to fit the buffer.
inline int CopyName(char* buffer, int size)
{
    if (buffer == nullptr || size <= 0) return 0;
    const std::size_t n = std::min(std::strlen(SCRIPTED_PLUGIN_NAME), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, SCRIPTED_PLUGIN_NAME, n);
    buffer[n] = '\0';
    return 0;
}

template <class Script>
int Connect(Script& script, const char* connectString)
{
    ++script.connects;
    script.connectString = connectString != nullptr ? connectString : "(null)";
    return script.connectResult;
}

template <class Script>
int Disconnect(Script& script)
{
    ++script.disconnects;
    return 0;
}

// The library's CreateObject: a new Plugin unless the script says creation fails.
template <class Plugin, class Script>
int Create(Script& script, IxorPlugin** object)
{
    ++script.creates;
    *object = nullptr;
    if (script.createResult != 0) return script.createResult;
    *object = new (std::nothrow) Plugin;
    return *object != nullptr ? 0 : IXOR_CREATE_FAILED;
}

template <class Script>
int Destroy(Script& script, IxorPlugin* object)
{
    if (object == nullptr) return 0;
    ++script.destroys;
    delete object;
    return 0;
}

}  // namespace scripted
