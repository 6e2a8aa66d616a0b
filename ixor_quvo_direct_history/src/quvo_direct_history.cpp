// Exports of the ixor_quvo_direct_history plug-in: making and destroying its history object.
#include "IxorQuvoDirectHda.h"
#include "PluginExports.h"

IXOR_PLUGIN_EXPORT int CreateObject(IxorPlugin** object)
{
    return QuvoDirect::CreatePluginObject<IxorQuvoDirectHda>(object);
}

IXOR_PLUGIN_EXPORT int DestroyObject(IxorPlugin* object)
{
    return QuvoDirect::DestroyPluginObject(object);
}
