// Test plug-in library whose CreateObject cannot make its object, and leaves a stray pointer behind.
#include "IxorPlugin.h"
#include "test_counters.h"

namespace {
IxorTestCounters g_counters;
// What a careless library leaves in *object when it fails: never an object to use.
char g_halfMade[16];
}

IXOR_PLUGIN_EXPORT IxorTestCounters* IxorTestCountersOf() { return &g_counters; }

IXOR_PLUGIN_EXPORT int CreateObject(IxorPlugin** object) noexcept
{
    ++g_counters.creates;
    *object = reinterpret_cast<IxorPlugin*>(g_halfMade);
    return IXOR_CREATE_FAILED;
}

IXOR_PLUGIN_EXPORT int DestroyObject(IxorPlugin* object) noexcept
{
    return DestroyCounted(g_counters, object);
}
