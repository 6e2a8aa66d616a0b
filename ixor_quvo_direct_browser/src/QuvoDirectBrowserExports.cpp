// Exports of the ixor_quvo_direct_browser plug-in: making and destroying its browser object.
#include "ixorshared/PluginExports.h"
#include "QuvoDirectBrowser.h"

IXOR_PLUGIN_EXPORT int CreateObject(IxorPlugin** object) noexcept
{
    return ixorshared::CreatePluginObject<QuvoDirectBrowser>(object);
}

IXOR_PLUGIN_EXPORT int DestroyObject(IxorPlugin* object) noexcept
{
    return ixorshared::DestroyPluginObject(object);
}
