// Loading duskelcapi.so by absolute path and binding its entry points by name.
#include "DuskelcapiWrapper.h"

#include "ixorplugincreator/IxorPluginCreator.h"
#include "platform/paths.h"
#include "platform/diagnostics.h"

#include <dlfcn.h>

#include <cstdio>
#include <utility>

namespace QuvoDirect {

namespace {

std::mutex gFolderMutex;

// Guarded by gFolderMutex; empty: the module's own folder. A function's static, so that a
// folder set while other files are being initialised is not wiped by this file's turn.
std::string& FolderSetting()
{
    static std::string folder;
    return folder;
}

// A function of this module, to find the folder the module was loaded from.
void ModuleAnchor() {}

// What ScopedWaitNotice last gave the library for the calling thread; null: no one.
thread_local const RelayedWaitNotice* tThreadNotice = nullptr;

// The library's observer for a RelayedWaitNotice: asks, as a wait ends, whether it ended at its
// bound, and tells what holds the index then.
int RelayWait(const char* folder, int waiting, void* context)
{
    const auto& relay = *static_cast<const RelayedWaitNotice*>(context);
    if (waiting == 0) {
        char holder[256] = {};
        if (relay.api->duskel_get_wait_holder(holder, static_cast<int>(sizeof holder)) == 1)
            (void)relay.notice.fn(holder, 2, relay.notice.context);
    }
    return relay.notice.fn(folder, waiting, relay.notice.context);
}

void TellWaitsTo(const CDuskelcapiWrapper& api, const RelayedWaitNotice* relay)
{
    if (relay != nullptr && relay->notice.fn != nullptr)
        api.duskel_set_thread_wait_observer(&RelayWait, const_cast<RelayedWaitNotice*>(relay));
    else
        api.duskel_set_thread_wait_observer(nullptr, nullptr);
}

}  // namespace

void CDuskelcapiWrapper::SetLibraryFolder(std::string folder)
{
    const std::lock_guard lock(gFolderMutex);
    FolderSetting() = std::move(folder);
}

std::string CDuskelcapiWrapper::LibraryFolder()
{
    {
        const std::lock_guard lock(gFolderMutex);
        if (!FolderSetting().empty()) {
            return FolderSetting();
        }
    }
    std::string folder = platform::ModuleFolder(reinterpret_cast<const void*>(&ModuleAnchor));
    return folder.empty() ? platform::ProgramFolder() : folder;
}

int CDuskelcapiWrapper::Init()
{
    const std::lock_guard lock(mutex_);
    if (module_ != nullptr) {
        return 0;
    }
    const std::string folder = LibraryFolder();
    if (folder.empty() || folder.front() != '/') {
        platform::DiagnosticF("quvo direct: no program folder to load duskelcapi.so from\n");
        ixorplugincreator::NoteLoadProblem({ixorplugincreator::LoadProblem::MISSING, "duskelcapi.so", folder, {}});
        return 8;
    }
    const std::string path = platform::JoinPath(folder, "duskelcapi.so");
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        const char* error = ::dlerror();
        platform::DiagnosticF("quvo direct: cannot load %s: %s\n", path.c_str(), error != nullptr ? error : "");
        // The plug-in's caller tells the user which library is missing and where it was looked for.
        ixorplugincreator::NoteLoadFailure(path, error);
        return 8;
    }
    std::string missing;
#define QUVO_DIRECT_BIND(name, fallback)                                              \
    p_##name = reinterpret_cast<decltype(p_##name)>(::dlsym(module, #name));          \
    if (p_##name == nullptr)                                                          \
        missing += " " #name;
    QUVO_DIRECT_DUSKEL_FUNCTIONS(QUVO_DIRECT_BIND)
#undef QUVO_DIRECT_BIND
    if (!missing.empty()) {
        platform::DiagnosticF("quvo direct: %s lacks%s\n", path.c_str(), missing.c_str());
    }
    module_ = module;
    return 0;
}

int CDuskelcapiWrapper::Shut()
{
    return 0;
}

bool CDuskelcapiWrapper::IsLoaded() const
{
    const std::lock_guard lock(mutex_);
    return module_ != nullptr;
}

int CDuskelcapiWrapper::BoundCount() const
{
    const std::lock_guard lock(mutex_);
    int count = 0;
#define QUVO_DIRECT_COUNT(name, fallback) count += p_##name != nullptr ? 1 : 0;
    QUVO_DIRECT_DUSKEL_FUNCTIONS(QUVO_DIRECT_COUNT)
#undef QUVO_DIRECT_COUNT
    return count;
}

ScopedWaitNotice::ScopedWaitNotice(const CDuskelcapiWrapper& api, WaitNotice notice)
{
    if (!api.IsLoaded()) {
        return;
    }
    api_ = &api;
    relay_ = RelayedWaitNotice{&api, notice};
    outer_ = std::exchange(tThreadNotice, &relay_);
    TellWaitsTo(api, &relay_);
}

ScopedWaitNotice::~ScopedWaitNotice()
{
    if (api_ != nullptr) {
        tThreadNotice = outer_;
        TellWaitsTo(*api_, outer_);
    }
}

}  // namespace QuvoDirect
