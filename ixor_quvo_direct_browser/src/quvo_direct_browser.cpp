// Exports of the ixor_quvo_direct_browser plug-in: making and destroying its browser object.
#include "ixorshared/PluginExports.h"
#include "QuvoDirectBrowser.h"

IXOR_PLUGIN_EXPORT int CreateObject(IxorPlugin** object)
{
    return ixorshared::CreatePluginObject<QuvoDirectBrowser>(object);
}

IXOR_PLUGIN_EXPORT int DestroyObject(IxorPlugin* object)
{
    return ixorshared::DestroyPluginObject(object);
}
