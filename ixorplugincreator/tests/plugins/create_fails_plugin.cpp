// Test plug-in library whose CreateObject cannot make its object.
#include "IxorPlugin.h"
#include "test_counters.h"

namespace {
IxorTestCounters g_counters;
}

IXOR_PLUGIN_EXPORT IxorTestCounters* IxorTestCountersOf() { return &g_counters; }

IXOR_PLUGIN_EXPORT int CreateObject(IxorPlugin** object)
{
    ++g_counters.creates;
    *object = nullptr;
    return IXOR_CREATE_FAILED;
}

IXOR_PLUGIN_EXPORT int DestroyObject(IxorPlugin* object)
{
    return DestroyCounted(g_counters, object);
}
