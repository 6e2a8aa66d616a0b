// Counters a creator test plug-in keeps about itself, read by the tests through dlsym.
#pragma once

#include <atomic>

struct IxorTestCounters {
    std::atomic<int> creates{0};   // calls of the exported CreateObject
    std::atomic<int> destroys{0};  // calls of the exported DestroyObject with an object
    std::atomic<int> live{0};      // objects made and not yet deleted
};

// Exported by every counting test plug-in under this name.
using IxorTestCountersFn = IxorTestCounters* (*)();
