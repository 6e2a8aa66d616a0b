// Scripted browser plug-in for the data engine's tests: answers from its tree and counts calls.
#include <algorithm>
#include <cstring>
#include <new>

#include "plugins/scripted_plugins.h"

namespace {

ScriptedBrowser g_script;

class ScriptedBrowserPlugin final : public IxorDataBrowser {
public:
    int GetName(char* buffer, int size) override
    {
        if (buffer == nullptr || size <= 0) return 0;
        const std::size_t n = std::min(std::strlen(SCRIPTED_PLUGIN_NAME), static_cast<std::size_t>(size - 1));
        std::memcpy(buffer, SCRIPTED_PLUGIN_NAME, n);
        buffer[n] = '\0';
        return 0;
    }

    int Connect(const char* connectString) override
    {
        ++g_script.connects;
        g_script.connectString = connectString != nullptr ? connectString : "(null)";
        return g_script.connectResult;
    }

    int Disconnect() override
    {
        ++g_script.disconnects;
        return 0;
    }

    int Reserved4(const char*, int) override { return 0; }
    int Reserved5(const char*, const char*, int) override { return 0; }
    int Open(const char*, int) override { return 0; }
    int Reserved7(const char*) override { return 0; }
    bool IsAvailable() override { return true; }
    int Reserved9(const char*, int) override { return 0; }

    int Browse(std::string path, std::vector<DataBrowserItem>* items) override
    {
        g_script.browsedPaths.push_back(path);
        const auto it = g_script.tree.find(path);
        if (it == g_script.tree.end()) {
            // A failing browse may still leave items behind; the engine must not pass them on.
            items->push_back(DataBrowserItem{path + ".partial", "partial", 0});
            return 2;
        }
        items->insert(items->end(), it->second.begin(), it->second.end());
        return 0;
    }
};

}  // namespace

IXOR_PLUGIN_EXPORT ScriptedBrowser* ScriptedBrowserOf() { return &g_script; }

IXOR_PLUGIN_EXPORT int CreateObject(IxorPlugin** object)
{
    ++g_script.creates;
    *object = nullptr;
    if (g_script.createResult != 0) return g_script.createResult;
    *object = new (std::nothrow) ScriptedBrowserPlugin;
    return *object != nullptr ? 0 : IXOR_CREATE_FAILED;
}

IXOR_PLUGIN_EXPORT int DestroyObject(IxorPlugin* object)
{
    if (object == nullptr) return 0;
    ++g_script.destroys;
    delete object;
    return 0;
}
