// The per-folder manager of duskel handles shared by the direct history and browser plug-ins.
#pragma once

#include "DuskelcapiWrapper.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace QuvoDirect {

// One duskel handle per history folder, shared by every object connected to that folder and
// counted by use. Selecting a folder (the library opens or builds the folder's index, which can
// take long) runs on a worker thread of its own while the connecting caller waits, at most
// SelectionWait(); a selection still running then goes on in the background. Thread-safe: one
// mutex guards the folder map and every selection's state.
class CDuskelcapiManager {
public:
    static constexpr int SET_DIRECTORY_OPERATION = 1;

    // Selects a folder on a handle and returns the library's code; the default calls
    // duskel_set_directory through the wrapper.
    using Selector = std::function<int(void* handle, const std::string& folder)>;

    // The process-wide manager (one per plug-in library), made on first use, never deleted.
    static CDuskelcapiManager& GetInstance();

    // A manager of its own (tests); selector empty means the library's own selection.
    explicit CDuskelcapiManager(Selector selector = {},
                                std::chrono::milliseconds selectionWait = std::chrono::seconds(21),
                                std::chrono::milliseconds stopWait = std::chrono::seconds(10));
    ~CDuskelcapiManager();
    CDuskelcapiManager(const CDuskelcapiManager&) = delete;
    CDuskelcapiManager& operator=(const CDuskelcapiManager&) = delete;

    CDuskelcapiWrapper& GetDuskelcapiWrapper();

    // Gives the caller one use of the folder's handle in *handle:
    //  0  the folder is known, or its selection succeeded or is still running after the wait;
    //  13 null folder or out pointer; HDA_FOLDER_MISSING, HDA_FOLDER_UNLISTABLE, HDA_FOLDER_EMPTY
    //  or HDA_FOLDER_NO_ANSWER for a new folder HistoryFolderFault refuses;
    //  1  another folder's selection is still running;
    //  8  the library or a handle cannot be had, the thread cannot start, or the selection
    //     ended with an error (the use is released again and *handle stays untouched);
    //     HDA_INDEX_NO_SPACE, HDA_INDEX_NOT_WRITABLE or HDA_FOLDER_NO_ANSWER for those errors.
    // While the caller waits for the selection, its waits for another program's index work are
    // told to `notice` (with every other caller's waiting for the same selection); a stop asked
    // by any of them ends that wait.
    int Init(const char* folder, void** handle, WaitNotice notice = {});

    // Releases one use of the handle (null or unknown: nothing). The last use frees the handle
    // once its own selection has ended; when that selection still runs after the stop wait, 3,
    // and the selection thread frees the handle itself when it ends. Never touches another
    // folder's selection; no thread is ever killed.
    int Shut(void* handle);

    // Waits (at most the stop wait) for the selection running on this handle; 0 when none runs
    // (any more), 3 when it still runs.
    int StopOperation(void* handle);

    // Diagnostics: uses of the folder (0 when unknown) and whether any selection runs.
    int UseCount(const std::string& folder) const;
    bool IsProcessing() const;

private:
    // A caller waiting for a selection, told of its waits until it stops waiting.
    struct Waiter {
        WaitNotice notice;
        bool told = false;  // told a wait that it has not been told the end of
    };
    struct Selection {
        std::thread thread;
        bool done = false;
        int result = 0;
        bool orphaned = false;  // the last use went while it ran: the thread frees the handle
        // The callers waiting for it now; their own mutex, so that telling them holds no
        // other caller of the manager.
        std::mutex waitersMutex;
        std::vector<Waiter*> waiters;

        // The library's wait observer on the selection's thread: tells every waiting caller.
        static int Tell(const char* folder, int waiting, void* selection);
        void Join(Waiter& waiter);
        // Ends the waiter's part; a wait it was told of and not the end of is ended for it.
        void Leave(Waiter& waiter);
    };
    struct FolderEntry {
        void* handle = nullptr;
        int uses = 0;
        std::shared_ptr<Selection> selection;
    };
    using FolderMap = std::map<std::string, FolderEntry>;

    int SetDirectory(const std::string& folder, void* handle, std::shared_ptr<Selection>& started);
    void Run(std::shared_ptr<Selection> selection, void* handle, std::string folder);
    // Waits on the selection up to `wait`; the lock is held on return. True when it ended.
    bool WaitFor(std::unique_lock<std::mutex>& lock, const std::shared_ptr<Selection>& selection,
                 std::chrono::milliseconds wait);
    // Drops one use of the entry; the last use frees the handle (selection ended) or hands it
    // to the selection thread. 0, or 3 when handed over.
    int ReleaseUse(std::unique_lock<std::mutex>& lock, FolderMap::iterator entry);
    FolderMap::iterator FindHandle(void* handle);

    CDuskelcapiWrapper wrapper_;
    Selector selector_;
    std::chrono::milliseconds selectionWait_;
    std::chrono::milliseconds stopWait_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;  // a selection ended
    FolderMap folders_;
    int running_ = 0;  // selections not yet ended
};

// 0 when the folder is an existing directory holding at least one entry named "*.quvo" (any
// letter case) that is not itself a directory; else why not: HDA_FOLDER_MISSING,
// HDA_FOLDER_UNLISTABLE or HDA_FOLDER_EMPTY, or HDA_FOLDER_NO_ANSWER when its status or listing
// did not answer within the read time limit (platform/read_limit.h), which it then waited once.
int HistoryFolderFault(const std::string& folder);

}  // namespace QuvoDirect
