// Test plug-in library that exports CreateObject but lacks DestroyObject.
#include "IxorPlugin.h"
#include "test_counters.h"

namespace {
IxorTestCounters g_counters;
}

IXOR_PLUGIN_EXPORT IxorTestCounters* IxorTestCountersOf() { return &g_counters; }

IXOR_PLUGIN_EXPORT int CreateObject(IxorPlugin** object) noexcept
{
    // Never reached through the creator: a library without both exports is refused first.
    ++g_counters.creates;
    *object = nullptr;
    return IXOR_CREATE_FAILED;
}
