// The system-wide lock that every update of a folder's index runs under, across processes.
#pragma once

#include "platform/unique_fd.h"

#include <chrono>
#include <string>

namespace duskel::server {

// How long an index update waits for the lock before it gives up.
inline constexpr std::chrono::milliseconds kIndexerLockWait{300000};

// The lock file that stands for the system-wide indexer lock: $DUSKEL_INDEXER_LOCK when set,
// else "duskelindexer.lock" in the system's temporary folder, shared by every user and session.
std::string IndexerLockPath();

// An flock on the lock file. Each object has its own open file description, so two objects
// exclude each other even inside one process. Not copyable; unlocks and closes when destroyed.
class IndexerLock {
public:
    IndexerLock() = default;
    ~IndexerLock();
    IndexerLock(const IndexerLock&) = delete;
    IndexerLock& operator=(const IndexerLock&) = delete;

    // Opens (creating when needed) the lock file; false when it can be neither created nor
    // opened, in which case updates run unguarded.
    bool Open();
    bool IsOpen() const { return fd_.valid(); }
    // Waits up to `wait` for the lock; false on time-out or error.
    bool Acquire(std::chrono::milliseconds wait);
    void Release();
    void Close();

private:
    platform::UniqueFd fd_;
    bool held_ = false;
};

// Holds an IndexerLock for one scope. An unopened lock is opened first; when that fails the
// scope runs unguarded (ok() stays true); when the wait times out ok() is false.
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
