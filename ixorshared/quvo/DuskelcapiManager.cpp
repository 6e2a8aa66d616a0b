// Per-folder duskel handles: selection on a worker thread, use counts, release.
#include "DuskelcapiManager.h"

#include "IxorPlugin.h"
#include "platform/diagnostics.h"
#include "platform/read_limit.h"
#include "platform/text.h"

#include <cstdio>
#include <filesystem>
#include <memory>

namespace QuvoDirect {
namespace {

int FolderFaultNow(const std::string& folder)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::exists(folder, ec)) {
        return ec && ec != std::errc::no_such_file_or_directory ? HDA_FOLDER_UNLISTABLE : HDA_FOLDER_MISSING;
    }
    if (!fs::is_directory(folder, ec)) {
        return HDA_FOLDER_UNLISTABLE;
    }
    fs::directory_iterator it(folder, ec);
    if (ec) {
        return HDA_FOLDER_UNLISTABLE;
    }
    for (const fs::directory_entry& e : it) {
        std::error_code dec;
        if (platform::HasExtensionNoCase(e.path().filename().string(), ".quvo") && !e.is_directory(dec)) {
            return 0;
        }
    }
    return HDA_FOLDER_EMPTY;
}

}  // namespace

int HistoryFolderFault(const std::string& folder)
{
    if (folder.empty()) {
        return HDA_FOLDER_MISSING;
    }
    // A folder on a share that stopped answering holds its status and listing up in the kernel,
    // maybe for good: they run under the read time limit, as the history-file library's own.
    auto fault = std::make_shared<int>(HDA_FOLDER_EMPTY);
    std::string held;
    const platform::LimitedCall call = platform::RunPassWithinReadLimit(
        folder,
        [fault, folder](platform::LimitedSteps& steps) {
            steps.Step(folder);
            *fault = FolderFaultNow(folder);
        },
        &held);
    if (call != platform::LimitedCall::Done) {
        const bool inside = !held.empty() && held != folder;  // held at a file of it
        platform::DiagnosticF("quvo direct: the history folder %s did not answer within the read time limit%s%s\n",
                              folder.c_str(), inside ? ", held at " : "", inside ? held.c_str() : "");
        return HDA_FOLDER_NO_ANSWER;
    }
    return *fault;
}

CDuskelcapiManager& CDuskelcapiManager::GetInstance()
{
    // Never deleted: selection threads and handles may outlive every plug-in object.
    static CDuskelcapiManager* instance = new CDuskelcapiManager();
    return *instance;
}

CDuskelcapiManager::CDuskelcapiManager(Selector selector, std::chrono::milliseconds selectionWait,
                                       std::chrono::milliseconds stopWait)
    : selector_(std::move(selector)), selectionWait_(selectionWait), stopWait_(stopWait)
{
    if (!selector_) {
        selector_ = [this](void* handle, const std::string& folder) {
            return wrapper_.duskel_set_directory(handle, folder.c_str());
        };
    }
}

CDuskelcapiManager::~CDuskelcapiManager()
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return running_ == 0; });
    for (auto& [folder, entry] : folders_) {
        if (entry.selection->thread.joinable()) {
            entry.selection->thread.join();
        }
        wrapper_.duskel_free_duskel(entry.handle);
    }
    folders_.clear();
}

CDuskelcapiWrapper& CDuskelcapiManager::GetDuskelcapiWrapper()
{
    return wrapper_;
}

int CDuskelcapiManager::Selection::Tell(const char* folder, int waiting, void* context)
{
    auto& selection = *static_cast<Selection*>(context);
    const std::lock_guard lock(selection.waitersMutex);
    bool stop = false;
    for (Waiter* waiter : selection.waiters) {
        waiter->told = waiting != 0;
        stop = waiter->notice.fn(folder, waiting, waiter->notice.context) != 0 || stop;
    }
    return stop ? 1 : 0;
}

void CDuskelcapiManager::Selection::Join(Waiter& waiter)
{
    if (waiter.notice.fn == nullptr) {
        return;
    }
    const std::lock_guard lock(waitersMutex);
    waiters.push_back(&waiter);
}

void CDuskelcapiManager::Selection::Leave(Waiter& waiter)
{
    if (waiter.notice.fn == nullptr) {
        return;
    }
    const std::lock_guard lock(waitersMutex);
    std::erase(waiters, &waiter);
    if (waiter.told) {
        // It stops waiting while the selection still waits (it goes on in the background).
        (void)waiter.notice.fn("", 0, waiter.notice.context);
        waiter.told = false;
    }
}

int CDuskelcapiManager::Init(const char* folderText, void** handle, WaitNotice notice)
{
    if (folderText == nullptr || handle == nullptr) {
        return 13;
    }
    const std::string folder = folderText;
    std::unique_lock lock(mutex_);
    auto it = folders_.find(folder);
    if (it == folders_.end()) {
        // The engineer is told which: a folder typed wrong, one this user may not list, the
        // recorder's files not copied into it, or a share that did not answer. The check may wait
        // the read time limit: other folders' connects do not wait with it.
        lock.unlock();
        const int fault = HistoryFolderFault(folder);
        lock.lock();
        it = folders_.find(folder);
        if (it == folders_.end() && fault != 0) {
            return fault;
        }
    }
    std::shared_ptr<Selection> selection;
    if (it != folders_.end()) {
        ++it->second.uses;
        selection = it->second.selection;
    } else {
        if (wrapper_.Init() != 0) {
            return 8;
        }
        void* fresh = wrapper_.duskel_new_duskel(nullptr);
        if (fresh == nullptr) {
            return 8;
        }
        const int rc = SetDirectory(folder, fresh, selection);
        if (rc != 0) {
            wrapper_.duskel_free_duskel(fresh);
            return rc;
        }
        it = folders_.emplace(folder, FolderEntry{fresh, 1, selection}).first;
    }
    void* const folderHandle = it->second.handle;
    Waiter waiter{notice};
    selection->Join(waiter);
    const bool ended = WaitFor(lock, selection, selectionWait_);
    selection->Leave(waiter);
    if (ended && selection->result != 0) {
        // The entry may have gone away while unlocked only through Shut of our own use, which
        // the caller does not have yet; look it up again all the same.
        auto again = FindHandle(folderHandle);
        if (again != folders_.end()) {
            ReleaseUse(lock, again);
        }
        platform::DiagnosticF("quvo direct: the history folder %s cannot be selected (%d)\n", folder.c_str(),
                     selection->result);
        // A full disk or a read-only folder is the user's to mend: the caller is told which.
        if (selection->result == QUVO_ERR_INDEX_NO_SPACE) return HDA_INDEX_NO_SPACE;
        if (selection->result == QUVO_ERR_INDEX_NOT_WRITABLE) return HDA_INDEX_NOT_WRITABLE;
        if (selection->result == QUVO_ERR_NO_ANSWER) return HDA_FOLDER_NO_ANSWER;
        return 8;
    }
    *handle = folderHandle;
    return 0;
}

int CDuskelcapiManager::SetDirectory(const std::string& folder, void* handle, std::shared_ptr<Selection>& started)
{
    if (running_ > 0) {
        return 1;
    }
    auto selection = std::make_shared<Selection>();
    try {
        selection->thread = std::thread(&CDuskelcapiManager::Run, this, selection, handle, folder);
    } catch (const std::system_error&) {
        return 8;
    }
    ++running_;
    started = std::move(selection);
    return 0;
}

void CDuskelcapiManager::Run(std::shared_ptr<Selection> selection, void* handle, std::string folder)
{
    int result = 8;
    try {
        // The library tells this thread's waits to the callers waiting for the selection.
        const ScopedWaitNotice told(wrapper_, {&Selection::Tell, selection.get()});
        result = selector_(handle, folder);
    } catch (...) {
        result = 8;
    }
    const std::lock_guard lock(mutex_);
    selection->done = true;
    selection->result = result;
    --running_;
    if (selection->orphaned) {
        // Every use went while this ran (the thread was detached then); unless an Init took
        // the folder again meanwhile, nobody else will free the handle.
        auto it = FindHandle(handle);
        if (it != folders_.end() && it->second.uses == 0) {
            wrapper_.duskel_free_duskel(handle);
            folders_.erase(it);
        }
    }
    changed_.notify_all();
}

bool CDuskelcapiManager::WaitFor(std::unique_lock<std::mutex>& lock, const std::shared_ptr<Selection>& selection,
                                 std::chrono::milliseconds wait)
{
    return changed_.wait_for(lock, wait, [&] { return selection->done; });
}

CDuskelcapiManager::FolderMap::iterator CDuskelcapiManager::FindHandle(void* handle)
{
    for (auto it = folders_.begin(); it != folders_.end(); ++it) {
        if (it->second.handle == handle) {
            return it;
        }
    }
    return folders_.end();
}

int CDuskelcapiManager::ReleaseUse(std::unique_lock<std::mutex>& lock, FolderMap::iterator entry)
{
    if (--entry->second.uses > 0) {
        return 0;
    }
    std::shared_ptr<Selection> selection = entry->second.selection;
    void* const handle = entry->second.handle;
    if (!selection->done && !WaitFor(lock, selection, stopWait_)) {
        // Still selecting: the thread frees the handle and the entry when it ends.
        auto again = FindHandle(handle);
        if (again != folders_.end() && again->second.uses == 0) {
            selection->orphaned = true;
            selection->thread.detach();
            return 3;
        }
        return 0;
    }
    auto again = FindHandle(handle);
    if (again == folders_.end() || again->second.uses > 0) {
        return 0;  // taken again by an Init while this waited
    }
    if (selection->thread.joinable()) {
        selection->thread.join();  // ended already: returns at once
    }
    wrapper_.duskel_free_duskel(handle);
    folders_.erase(again);
    return 0;
}

int CDuskelcapiManager::Shut(void* handle)
{
    if (handle == nullptr) {
        return 0;
    }
    std::unique_lock lock(mutex_);
    auto it = FindHandle(handle);
    if (it == folders_.end()) {
        return 0;
    }
    return ReleaseUse(lock, it);
}

int CDuskelcapiManager::StopOperation(void* handle)
{
    std::unique_lock lock(mutex_);
    auto it = FindHandle(handle);
    if (it == folders_.end()) {
        return 0;
    }
    const std::shared_ptr<Selection> selection = it->second.selection;
    return selection->done || WaitFor(lock, selection, stopWait_) ? 0 : 3;
}

int CDuskelcapiManager::UseCount(const std::string& folder) const
{
    const std::lock_guard lock(mutex_);
    auto it = folders_.find(folder);
    return it == folders_.end() ? 0 : it->second.uses;
}

bool CDuskelcapiManager::IsProcessing() const
{
    const std::lock_guard lock(mutex_);
    return running_ > 0;
}

}  // namespace QuvoDirect
