// Test plug-in that makes plain objects and counts what the creator asks of it.
#include <algorithm>
#include <cstring>
#include <new>

#include "IxorPlugin.h"
#include "test_counters.h"

namespace {

// Shared by the object's constructor and destructor and by both exports, so creates can exceed
// live.
IxorTestCounters g_counters;

class CountingPlugin final : public IxorPlugin {
public:
    CountingPlugin() { ++g_counters.live; }
    ~CountingPlugin() override { --g_counters.live; }

    int GetName(char* buffer, int size) override
    {
        if (buffer == nullptr || size <= 0) return 0;
        const char name[] = "Counting";
        // Keeps one byte for the terminator: size 5 copies "Coun" and ends it at buffer[4].
        const std::size_t n = std::min(std::strlen(name), static_cast<std::size_t>(size - 1));
        std::memcpy(buffer, name, n);
        buffer[n] = '\0';
        return 0;
    }
};

}  // namespace

IXOR_PLUGIN_EXPORT IxorTestCounters* IxorTestCountersOf() { return &g_counters; }

IXOR_PLUGIN_EXPORT int CreateObject(IxorPlugin** object) noexcept
{
    // Counted before the allocation, so a failed attempt raises creates but not live.
    ++g_counters.creates;
    *object = new (std::nothrow) CountingPlugin;
    return *object != nullptr ? 0 : IXOR_CREATE_FAILED;
}

IXOR_PLUGIN_EXPORT int DestroyObject(IxorPlugin* object) noexcept
{
    // The delete in there runs ~CountingPlugin, which lowers live; null counts nothing.
    return DestroyCounted(g_counters, object);
}
