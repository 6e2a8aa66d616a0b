// Plug-in creator: a process-wide registry of loaded plug-in libraries and their two exports.
#include "ixorplugincreator/IxorPluginCreator.h"

#include <dlfcn.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <new>
#include <string_view>
#include <utility>

#include "ixorplugincreator/IxorThreadMutex.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace {

struct EntryPoints {
    IxorCreateObjectFn create = nullptr;
    IxorDestroyObjectFn destroy = nullptr;
};

// File name as given -> exports. Entries are never removed: their libraries are never unloaded.
class Registry {
public:
    bool Find(const std::string& fileName, EntryPoints* out)
    {
        IxorThreadLock lock(mutex_);
        const auto it = entries_.find(fileName);
        if (it == entries_.end()) return false;
        *out = it->second;
        return true;
    }

    // An existing entry is left as it is.
    void Add(const std::string& fileName, EntryPoints entry)
    {
        IxorThreadLock lock(mutex_);
        entries_.emplace(fileName, entry);
    }

    std::size_t Size()
    {
        IxorThreadLock lock(mutex_);
        return entries_.size();
    }

private:
    IxorThreadMutex mutex_;  // guards entries_
    std::map<std::string, EntryPoints> entries_;
};

// Locks and registry live until process end and are never destroyed, so plug-ins destroyed from
// static destructors of other libraries still find them.
IxorThreadMutex& GlobalLock()
{
    static auto* mutex = new IxorThreadMutex;
    return *mutex;
}

IxorThreadMutex& CreationLock()
{
    static auto* mutex = new IxorThreadMutex;
    return *mutex;
}

std::atomic<Registry*> g_registry{nullptr};

Registry& TheRegistry()
{
    Registry* registry = g_registry.load(std::memory_order_acquire);
    if (registry == nullptr) {
        IxorThreadLock lock(CreationLock());
        registry = g_registry.load(std::memory_order_relaxed);
        if (registry == nullptr) {
            registry = new Registry;
            g_registry.store(registry, std::memory_order_release);
        }
    }
    return *registry;
}

// Guarded by the global lock.
std::string& FolderOverride()
{
    static auto* folder = new std::string;
    return *folder;
}

std::atomic<std::size_t> g_loadedLibraries{0};

template <typename Fn>
Fn Export(void* library, const char* name)
{
    void* symbol = dlsym(library, name);
    Fn fn = nullptr;
    static_assert(sizeof(fn) == sizeof(symbol));
    __builtin_memcpy(&fn, &symbol, sizeof(fn));
    return fn;
}

// Per thread: a plug-in's own loads run on the thread that asked for the plug-in.
thread_local ixorplugincreator::LoadProblem t_loadProblem;

// The folder and the file name of a path.
std::pair<std::string, std::string> SplitPath(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {std::string(), path};
    return {slash == 0 ? std::string("/") : path.substr(0, slash), path.substr(slash + 1)};
}

int LoadAndCreate(const std::string& fileName, IxorPlugin** object)
{
    const std::string path = ixorplugincreator::PluginPath(fileName);
    if (path.empty()) {
        ixorplugincreator::NoteLoadProblem({ixorplugincreator::LoadProblem::MISSING, fileName,
                                            ixorplugincreator::PluginFolder(), std::string()});
        return IXOR_LOAD_FAILED;
    }
    // Never closed: objects and their virtual tables must outlive every caller.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        ixorplugincreator::NoteLoadFailure(path, dlerror());
        return IXOR_LOAD_FAILED;
    }
    g_loadedLibraries.fetch_add(1, std::memory_order_relaxed);

    EntryPoints entry;
    entry.create = Export<IxorCreateObjectFn>(library, "CreateObject");
    entry.destroy = Export<IxorDestroyObjectFn>(library, "DestroyObject");
    if (entry.create == nullptr || entry.destroy == nullptr) {
        auto [folder, file] = SplitPath(path);
        std::string missing = entry.create == nullptr ? "CreateObject" : "";
        if (entry.destroy == nullptr) missing += missing.empty() ? "DestroyObject" : ", DestroyObject";
        ixorplugincreator::NoteLoadProblem(
            {ixorplugincreator::LoadProblem::NOT_PLUGIN, std::move(file), std::move(folder), std::move(missing)});
        return IXOR_EXPORTS_MISSING;
    }

    TheRegistry().Add(fileName, entry);
    return entry.create(object);
}

}  // namespace

int IxorPluginCreator::CreateObject(const char* fileName, IxorPlugin** object)
{
    if (object == nullptr) return IXOR_EXPORTS_MISSING;
    try {
        IxorThreadLock lock(GlobalLock());
        *object = nullptr;
        if (fileName == nullptr) return IXOR_LOAD_FAILED;
        const std::string name(fileName);

        EntryPoints entry;
        int result = IXOR_NOT_REGISTERED;
        if (TheRegistry().Find(name, &entry)) result = entry.create(object);
        // 2 from a registered library asks for a fresh load of the file; the entry stays.
        if (result == IXOR_NOT_REGISTERED) {
            *object = nullptr;
            result = LoadAndCreate(name, object);
        }
        // A library that fails may still have written a pointer: the caller never sees it.
        if (result != 0) *object = nullptr;
        return result;
    } catch (const std::bad_alloc&) {
        *object = nullptr;
        return IXOR_LOAD_FAILED;
    } catch (...) {
        *object = nullptr;
        return 1;
    }
}

int IxorPluginCreator::DestroyObject(const char* fileName, IxorPlugin* object)
{
    try {
        IxorThreadLock lock(GlobalLock());
        if (fileName == nullptr) return IXOR_NOT_REGISTERED;
        EntryPoints entry;
        if (!TheRegistry().Find(fileName, &entry)) return IXOR_NOT_REGISTERED;
        return entry.destroy(object);
    } catch (const std::bad_alloc&) {
        return 3;
    } catch (...) {
        return 1;
    }
}

namespace ixorplugincreator {

void SetPluginFolder(std::string folder)
{
    IxorThreadLock lock(GlobalLock());
    FolderOverride() = std::move(folder);
}

std::string PluginFolder()
{
    IxorThreadLock lock(GlobalLock());
    if (!FolderOverride().empty()) return FolderOverride();
    return platform::ProgramFolder();
}

std::string PluginPath(const std::string& fileName)
{
    // Only bare names: a path from anywhere else would let a caller's text pick the code we run.
    if (fileName.empty() || fileName.find('/') != std::string::npos || fileName.find('\0') != std::string::npos)
        return {};
    std::string name = fileName;
    constexpr std::string_view windowsEnding = ".dll";
    if (name.size() > windowsEnding.size()) {
        const std::string_view ending = std::string_view(name).substr(name.size() - windowsEnding.size());
        if (platform::EqualsNoCase(ending, windowsEnding)) name.replace(name.size() - windowsEnding.size(), windowsEnding.size(), ".so");
    }
    if (name == "." || name == "..") return {};
    const std::string folder = PluginFolder();
    if (folder.empty()) return {};
    return platform::JoinPath(folder, name);
}

LoadProblem LastLoadProblem() { return t_loadProblem; }

void ClearLoadProblem() { t_loadProblem = LoadProblem(); }

void NoteLoadProblem(LoadProblem problem) { t_loadProblem = std::move(problem); }

void NoteLoadFailure(const std::string& path, const char* loaderError)
{
    auto [folder, file] = SplitPath(path);
    std::error_code ec;
    const bool present = std::filesystem::exists(path, ec);
    NoteLoadProblem({present ? LoadProblem::NOT_LOADABLE : LoadProblem::MISSING, std::move(file), std::move(folder),
                     present && loaderError != nullptr ? std::string(loaderError) : std::string()});
}

std::size_t LoadedLibraryCount()
{
    return g_loadedLibraries.load(std::memory_order_relaxed);
}

std::size_t RegisteredLibraryCount()
{
    return TheRegistry().Size();
}

}  // namespace ixorplugincreator
