// The lock every update of a folder's index runs under, across processes: a lock file beside the
// folder's index, so that only processes indexing the same folder take turns.
#pragma once

#include "platform/unique_fd.h"

#include <chrono>
#include <string>

namespace duskel::server {

// How long an index update waits for the lock before it gives up.
inline constexpr std::chrono::milliseconds kIndexerLockWait{300000};

// The lock file's name, beside "quvoindex.dat" in the history folder.
inline constexpr const char* kIndexLockFileName = "quvoindex.lock";

// The lock file of the history folder `folder`.
std::string IndexerLockPath(const std::string& folder);

// Told while a request waits for another process to finish with a folder's index: `waiting` 1
// when the wait begins and again every few tenths of a second while it lasts (nonzero answered:
// stop waiting now), 0 once when it has ended. Called on the waiting thread.
using IndexWaitObserver = int (*)(const char* folder, int waiting, void* context);
// Set by the program, before or between requests; null: waits are told to no one.
void SetIndexWaitObserver(IndexWaitObserver observer, void* context);
// The observer of the waits of the requests the calling thread runs from now on, in place of the
// one above: each caller's waits reach that caller alone. Null gives the thread back to the one
// above.
void SetThreadIndexWaitObserver(IndexWaitObserver observer, void* context);

// An flock on the lock file of one folder. Each object has its own open file description, so two
// objects exclude each other even inside one process. Not copyable; unlocks and closes when
// destroyed.
class IndexerLock {
public:
    IndexerLock() = default;
    ~IndexerLock();
    IndexerLock(const IndexerLock&) = delete;
    IndexerLock& operator=(const IndexerLock&) = delete;

    // The folder whose index the lock guards; a new folder closes the lock file of the old one.
    void SetFolder(const std::string& folder);
    // Opens (creating when needed) the folder's lock file; false when it can be neither created
    // nor opened (a read-only folder nobody has indexed, where no index can be written either)
    // or is no plain file, in which case updates run unguarded.
    bool Open();
    bool IsOpen() const { return fd_.valid(); }
    // Waits up to `wait` for the lock, telling the observer; false on time-out, error or when the
    // observer asked to stop.
    bool Acquire(std::chrono::milliseconds wait);
    void Release();
    void Close();

private:
    std::string folder_ = ".";
    platform::UniqueFd fd_;
    bool held_ = false;
};

// Holds an IndexerLock for one scope. An unopened lock is opened first; when that fails the
// scope runs unguarded (ok() stays true); when the wait times out or is stopped ok() is false.
class IndexerLockScope {
public:
    IndexerLockScope(IndexerLock& lock, std::chrono::milliseconds wait);
    ~IndexerLockScope();
    IndexerLockScope(const IndexerLockScope&) = delete;
    IndexerLockScope& operator=(const IndexerLockScope&) = delete;
    bool ok() const { return ok_; }

private:
    IndexerLock& lock_;
    bool taken_ = false;
    bool ok_ = true;
};

}  // namespace duskel::server
