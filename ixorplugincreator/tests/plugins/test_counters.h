// Counters a creator test plug-in keeps about itself (read by the tests through dlsym), and the
// DestroyObject that keeps them.
#pragma once

#include <atomic>

#include "IxorPlugin.h"

struct IxorTestCounters {
    std::atomic<int> creates{0};   // calls of the exported CreateObject
    std::atomic<int> destroys{0};  // calls of the exported DestroyObject with an object
    std::atomic<int> live{0};      // objects made and not yet deleted
};

// Exported by every counting test plug-in under this name.
using IxorTestCountersFn = IxorTestCounters* (*)();

// The exported DestroyObject of a counting plug-in: a call that brings an object is counted.
inline int DestroyCounted(IxorTestCounters& counters, IxorPlugin* object)
{
    if (object == nullptr) return 0;
    ++counters.destroys;
    delete object;
    return 0;
}
