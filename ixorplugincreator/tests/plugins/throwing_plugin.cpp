// Test plug-in library not built from the shared export template: both exports throw, as a
// library written elsewhere may, whatever the contract says. It does not see the interface
// header, whose declarations of the exports promise not to throw.
#include <stdexcept>

class IxorPlugin;

extern "C" __attribute__((visibility("default"))) int CreateObject(IxorPlugin** object)
{
    *object = nullptr;
    throw std::runtime_error("no object today");
}

extern "C" __attribute__((visibility("default"))) int DestroyObject(IxorPlugin*)
{
    throw std::runtime_error("nothing to destroy");
}
