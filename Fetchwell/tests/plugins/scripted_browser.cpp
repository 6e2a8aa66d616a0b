// Scripted browser plug-in for the data engine's tests: answers from its tree and counts calls.
#include "plugins/scripted_plugin_calls.h"
#include "plugins/scripted_plugins.h"

namespace {

// The one script of this library: ScriptedBrowserOf hands it to the tests, and every plug-in
// object made here answers from it and counts into it. Nothing here resets it, so counts and paths
// carry over from one object to the next.
ScriptedBrowser g_script;

class ScriptedBrowserPlugin final : public IxorDataBrowser {
public:
    int GetName(char* buffer, int size) override { return scripted::CopyName(buffer, size); }
    int Connect(const char* connectString) override { return scripted::Connect(g_script, connectString); }
    int Disconnect() override { return scripted::Disconnect(g_script); }

    int Reserved4(const char*, int) override { return 0; }
    int Reserved5(const char*, const char*, int) override { return 0; }
    int Open(const char*, int) override { return 0; }
    int Reserved7(const char*) override { return 0; }
    bool IsAvailable() override { return true; }
    int Reserved9(const char*, int) override { return 0; }

    int Browse(std::string path, std::vector<DataBrowserItem>* items) override
    {
        // Noted before the lookup, so paths that then fail are listed too, and a path asked twice
        // appears twice.
        g_script.browsedPaths.push_back(path);
        const auto it = g_script.tree.find(path);
        if (it == g_script.tree.end()) {
            // A failing browse may still leave items behind; the engine must not pass them on.
            items->push_back(DataBrowserItem{path + ".partial", "partial", 0});
            return 2;
        }
        // Appends, keeping what the caller's list already held. A known path without children adds
        // nothing and still answers 0, unlike an unknown one.
        items->insert(items->end(), it->second.begin(), it->second.end());
        return 0;
    }
};

}  // namespace

IXOR_PLUGIN_EXPORT ScriptedBrowser* ScriptedBrowserOf() { return &g_script; }

IXOR_PLUGIN_EXPORT int CreateObject(IxorPlugin** object) noexcept
{
    return scripted::Create<ScriptedBrowserPlugin>(g_script, object);
}

IXOR_PLUGIN_EXPORT int DestroyObject(IxorPlugin* object) noexcept
{
    return scripted::Destroy(g_script, object);
}
