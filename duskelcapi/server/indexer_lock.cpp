// flock on a lock file beside a folder's index, in place of a named mutex.
#include "server/indexer_lock.h"

#include "index/sqlite_index.h"
#include "protocol/diagnostics.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include <sys/sysmacros.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace duskel::server {
namespace {

struct WaitObserver {
    std::mutex mutex;
    IndexWaitObserver observer = nullptr;
    void* context = nullptr;
};

WaitObserver& ProcessWaitObserver()
{
    static WaitObserver* observer = new WaitObserver();  // told from threads that may outlive statics
    return *observer;
}

// The calling thread's own, when it has set one; only that thread reads or writes it.
thread_local WaitObserver tThreadWaitObserver;

// The observer the calling thread's requests tell their waits to.
WaitObserver& TheWaitObserver()
{
    return tThreadWaitObserver.observer != nullptr ? tThreadWaitObserver : ProcessWaitObserver();
}

// How the calling thread's last wait ended.
struct LastWait {
    bool atBound = false;
    std::string holder;
};
thread_local LastWait tLastWait;

// How often a waiting request looks at the lock and tells the observer.
constexpr std::chrono::milliseconds kLongestPause{100};

std::atomic<std::int64_t> gLockWaitMs{kIndexerLockWait.count()};

}  // namespace

std::chrono::milliseconds IndexerLockWait()
{
    return std::chrono::milliseconds(gLockWaitMs.load(std::memory_order_relaxed));
}

void SetIndexerLockWait(std::chrono::milliseconds wait)
{
    gLockWaitMs.store(wait.count(), std::memory_order_relaxed);
}

std::string IndexerLockPath(const std::string& folder)
{
    return IndexFolderPath(folder, kIndexLockFileName);
}

void SetIndexWaitObserver(IndexWaitObserver observer, void* context)
{
    WaitObserver& w = ProcessWaitObserver();
    const std::lock_guard guard(w.mutex);
    w.observer = observer;
    w.context = context;
}

void SetThreadIndexWaitObserver(IndexWaitObserver observer, void* context)
{
    tThreadWaitObserver.observer = observer;
    tThreadWaitObserver.context = observer != nullptr ? context : nullptr;
}

IndexerLock::~IndexerLock()
{
    Close();
}

void IndexerLock::SetFolder(const std::string& folder, const std::string& shown)
{
    const std::string next = folder.empty() ? std::string(".") : folder;
    if (next != folder_) {
        Close();
        folder_ = next;
    }
    shown_ = shown.empty() ? folder_ : shown;
}

bool IndexerLock::Open()
{
    if (fd_) {
        return true;
    }
    unusable_ = false;
    const std::string path = IndexerLockPath(folder_);
    // Whoever may write the folder may make the file; O_NOFOLLOW and O_NONBLOCK keep a link or a
    // pipe planted under its name from leading elsewhere or holding the open.
    constexpr int kFlags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
    fd_.reset(::open(path.c_str(), O_RDWR | O_CREAT | kFlags, 0644));
    int error = fd_ ? 0 : errno;
    if (!fd_ && (error == EACCES || error == EPERM || error == EROFS)) {
        // A folder this user may only read, or a file another user made: flock needs no write.
        fd_.reset(::open(path.c_str(), O_RDONLY | kFlags));
        error = fd_ ? 0 : errno;
    }
    struct stat st {};
    if (fd_ && (::fstat(fd_.get(), &st) != 0 || !S_ISREG(st.st_mode))) {
        fd_.reset();
        error = EISDIR;
    }
    // A link (O_NOFOLLOW) or a directory planted under the name is no lock; nor is a file that
    // cannot be made for want of rights. A missing folder is not there to be read at all.
    unusable_ = error == EACCES || error == EPERM || error == EROFS || error == ELOOP || error == EISDIR ||
                error == ENXIO;
    return fd_.valid();
}

bool IndexerLock::Acquire(IndexWaitClock::time_point deadline)
{
    if (!fd_) {
        return false;
    }
    if (held_) {
        return true;
    }
    if (gaveUp_) {
        // The bound was spent on an earlier wait for this lock: one try, told to no one.
        held_ = ::flock(fd_.get(), LOCK_EX | LOCK_NB) == 0;
        gaveUp_ = !held_;
        return held_;
    }
    IndexWaitObserver observer = nullptr;
    void* context = nullptr;
    bool told = false;
    const auto tell = [&](int waiting) {
        if (!told) {
            WaitObserver& w = TheWaitObserver();
            const std::lock_guard guard(w.mutex);
            observer = w.observer;
            context = w.context;
            told = true;
        }
        return observer != nullptr && observer(shown_.c_str(), waiting, context) != 0;
    };
    std::chrono::milliseconds pause{1};
    bool taken = false;
    bool timedOut = false;
    for (;;) {
        if (::flock(fd_.get(), LOCK_EX | LOCK_NB) == 0) {
            taken = true;
            break;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            break;
        }
        const auto now = IndexWaitClock::now();
        if (now >= deadline) {
            timedOut = true;
            break;
        }
        if (tell(1)) {
            break;
        }
        std::this_thread::sleep_for(std::min<IndexWaitClock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, kLongestPause);
    }
    if (told || timedOut) {
        tLastWait.atBound = timedOut;
        tLastWait.holder.clear();
    }
    if (timedOut) {
        // Told while the lock is still held, so that what holds it can still be named.
        const std::string holder = LockHolderOf(fd_.get());
        tLastWait.holder = holder;
        Diagnostic("QUVO The index of the history folder " + shown_ + " was not brought up to date: another program " +
                   (holder.empty() ? std::string() : "(" + holder + ") ") + "holds its lock file " +
                   IndexerLockPath(folder_) + " beyond the wait; the folder is read without it\n");
    }
    if (told) {
        (void)tell(0);
    }
    held_ = taken;
    gaveUp_ = !taken;
    return taken;
}

bool LastWaitEndedAtBound(std::string* holder)
{
    if (holder != nullptr) {
        *holder = tLastWait.atBound ? tLastWait.holder : std::string();
    }
    return tLastWait.atBound;
}

std::string LockHolderOf(int fd)
{
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        return {};
    }
    char key[64];
    std::snprintf(key, sizeof key, "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    std::ifstream locks("/proc/locks");
    std::string line;
    // A machine with very many locks is not read to its end for a diagnostic.
    for (int lines = 0; lines < 100000 && std::getline(locks, line); ++lines) {
        std::istringstream fields(line);
        std::string number, type, kind, mode, pid, where;
        if (!(fields >> number >> type) || type == "->") {
            continue;  // a waiter, not a holder
        }
        if (!(fields >> kind >> mode >> pid >> where) || where != key) {
            continue;
        }
        if (pid == "-1" || pid.empty()) {
            return {};  // an open-file-description lock names no process
        }
        std::string name;
        std::ifstream comm("/proc/" + pid + "/comm");
        if (std::getline(comm, name) && !name.empty()) {
            return "process " + pid + ", " + name;
        }
        return "process " + pid;
    }
    return {};
}

void IndexerLock::Release()
{
    if (held_ && fd_) {
        (void)::flock(fd_.get(), LOCK_UN);
    }
    held_ = false;
}

void IndexerLock::Close()
{
    Release();
    fd_.reset();
    gaveUp_ = false;
}

IndexerLockScope::IndexerLockScope(IndexerLock& lock, IndexWaitClock::time_point deadline) : lock_(lock)
{
    if (!lock_.Open()) {
        return;  // no lock file: run unguarded rather than not at all
    }
    taken_ = lock_.Acquire(deadline);
    ok_ = taken_;
}

IndexerLockScope::~IndexerLockScope()
{
    if (taken_) {
        lock_.Release();
    }
}

}  // namespace duskel::server
