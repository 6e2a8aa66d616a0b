// The lock every update of a folder's index runs under, across processes: a lock file beside the
// folder's index, so that only processes indexing the same folder take turns.
#pragma once

#include "platform/unique_fd.h"

#include <chrono>
#include <string>

namespace duskel::server {

// How long a request waits for index locks before it gives up: one bound for every wait of the
// request together, not one for each.
inline constexpr std::chrono::milliseconds kIndexerLockWait{300000};
using IndexWaitClock = std::chrono::steady_clock;
// The bound in force: kIndexerLockWait, unless a test shortened it (before its requests).
std::chrono::milliseconds IndexerLockWait();
void SetIndexerLockWait(std::chrono::milliseconds wait);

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

// Whether the calling thread's last wait for a lock ended at its bound while another process
// still held the lock; `holder` then gets what held it, as LockHolderOf tells it. Set before the
// observer is told that wait's end (0), so that the observer can ask.
bool LastWaitEndedAtBound(std::string* holder);

// An flock on the lock file of one folder. Each object has its own open file description, so two
// objects exclude each other even inside one process. Not copyable; unlocks and closes when
// destroyed.
class IndexerLock {
public:
    IndexerLock() = default;
    ~IndexerLock();
    IndexerLock(const IndexerLock&) = delete;
    IndexerLock& operator=(const IndexerLock&) = delete;

    // The folder the lock file lies in, beside the index it guards; a new folder closes the lock
    // file of the old one. Waits are told with `shown`, the history folder (the lock folder when
    // empty), also when the index is kept elsewhere.
    void SetFolder(const std::string& folder, const std::string& shown = {});
    // Opens (creating when needed) the folder's lock file; false when it can be neither created
    // nor opened (a read-only folder nobody has indexed, where no index can be written either)
    // or is no plain file, in which case updates run unguarded.
    bool Open();
    bool IsOpen() const { return fd_.valid(); }
    // After an Open that failed: true when the file could not be made for want of rights (a
    // folder this user may only read) or is no plain file; false when the folder is not there.
    bool Unusable() const { return unusable_; }
    // Waits for the lock until `deadline`, telling the observer; false on time-out, error or when
    // the observer asked to stop. A wait that gave up is told once as a diagnostic line that names
    // the folder and what holds the lock. After it, later calls only try the lock once, without
    // waiting, until it is had again: the request that gave up has had its one bound, and the
    // reads that follow it must not each wait that long again.
    bool Acquire(IndexWaitClock::time_point deadline);
    bool Acquire(std::chrono::milliseconds wait) { return Acquire(IndexWaitClock::now() + wait); }
    // True after a wait gave up, until the lock is had again or the folder changes.
    bool GaveUp() const { return gaveUp_; }
    void Release();
    void Close();

private:
    std::string folder_ = ".";
    std::string shown_ = ".";
    platform::UniqueFd fd_;
    bool held_ = false;
    bool gaveUp_ = false;
    bool unusable_ = false;
};

// Who holds the lock on the open file `fd`, as far as the system tells (the process number of an
// flock or a record lock in /proc/locks, with its command name when it can be read): "process
// 1234 (name)"; empty when nothing tells it.
std::string LockHolderOf(int fd);

// Holds an IndexerLock for one scope. An unopened lock is opened first; when that fails the
// scope runs unguarded (ok() stays true); when the wait times out or is stopped ok() is false.
class IndexerLockScope {
public:
    IndexerLockScope(IndexerLock& lock, IndexWaitClock::time_point deadline);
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
