// The history-file library's waits for another program's index work, handed to the progress
// dialog of the work under way.
#include "VeskWizard/IndexWait.h"

#include "VeskShell/Progress.h"
#include "duskelcapi.h"
#include "ixorplugincreator/IxorPluginCreator.h"

#include <dlfcn.h>

namespace VeskWizard {

namespace {

int TellIndexWait(const char* folder, int waiting, void*)
{
    return VeskShell::WaitingForHistoryIndex(waiting != 0 && folder != nullptr ? folder : "") ? 1 : 0;
}

}  // namespace

bool WatchHistoryIndexWaits()
{
    static bool watching = false;
    if (watching) return true;
    const std::string path = ixorplugincreator::PluginPath("duskelcapi.so");
    if (path.empty()) return false;
    // The same file the plug-ins load, so the same library in the process; it stays loaded for
    // good, as they keep it.
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) return false;
    const auto observe = reinterpret_cast<decltype(&duskel_set_wait_observer)>(::dlsym(module, "duskel_set_wait_observer"));
    if (observe == nullptr) return false;
    observe(&TellIndexWait, nullptr);
    watching = true;
    return true;
}

}  // namespace VeskWizard
