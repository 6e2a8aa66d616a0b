// Exports of the ixor_quvo_direct_browser plug-in: making and destroying its browser object.
#include "PluginExports.h"
#include "QuvoDirectBrowser.h"

IXOR_PLUGIN_EXPORT int CreateObject(IxorPlugin** object)
{
    return QuvoDirect::CreatePluginObject<QuvoDirectBrowser>(object);
}

IXOR_PLUGIN_EXPORT int DestroyObject(IxorPlugin* object)
{
    return QuvoDirect::DestroyPluginObject(object);
}
