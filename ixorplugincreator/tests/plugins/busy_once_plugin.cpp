// Test plug-in whose second CreateObject call answers 2, which makes the creator load it afresh.
#include <new>

#include "IxorPlugin.h"
#include "test_counters.h"

namespace {

// Counts create calls and live objects; the create count decides which call answers 2, and tests
// read both through IxorTestCountersOf.
IxorTestCounters g_counters;

class BusyOncePlugin final : public IxorPlugin {
public:
    BusyOncePlugin() { ++g_counters.live; }
    ~BusyOncePlugin() override { --g_counters.live; }
    int GetName(char* buffer, int size) override
    {
        if (buffer != nullptr && size > 0) buffer[0] = '\0';
        return 0;
    }
};

}  // namespace

IXOR_PLUGIN_EXPORT IxorTestCounters* IxorTestCountersOf() { return &g_counters; }

IXOR_PLUGIN_EXPORT int CreateObject(IxorPlugin** object) noexcept
{
    *object = nullptr;
    // Compares the count after the increment: calls 1 and 3 make an object, while call 2 leaves
    // the null set above.
    if (++g_counters.creates == 2) return 2;
    *object = new (std::nothrow) BusyOncePlugin;
    return *object != nullptr ? 0 : IXOR_CREATE_FAILED;
}

IXOR_PLUGIN_EXPORT int DestroyObject(IxorPlugin* object) noexcept
{
    return DestroyCounted(g_counters, object);
}
