// Exports of the ixor_quvo_direct_history plug-in: making and destroying its history object.
#include "IxorQuvoDirectHda.h"
#include "ixorshared/PluginExports.h"

IXOR_PLUGIN_EXPORT int CreateObject(IxorPlugin** object) noexcept
{
    return ixorshared::CreatePluginObject<IxorQuvoDirectHda>(object);
}

IXOR_PLUGIN_EXPORT int DestroyObject(IxorPlugin* object) noexcept
{
    return ixorshared::DestroyPluginObject(object);
}
