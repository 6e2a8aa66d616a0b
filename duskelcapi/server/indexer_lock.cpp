// flock on a lock file beside a folder's index, in place of a named mutex.
#include "server/indexer_lock.h"

#include "index/sqlite_index.h"

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <thread>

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

// How often a waiting request looks at the lock and tells the observer.
constexpr std::chrono::milliseconds kLongestPause{100};

}  // namespace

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

void IndexerLock::SetFolder(const std::string& folder)
{
    const std::string next = folder.empty() ? std::string(".") : folder;
    if (next != folder_) {
        Close();
        folder_ = next;
    }
}

bool IndexerLock::Open()
{
    if (fd_) {
        return true;
    }
    const std::string path = IndexerLockPath(folder_);
    // Whoever may write the folder may make the file; O_NOFOLLOW and O_NONBLOCK keep a link or a
    // pipe planted under its name from leading elsewhere or holding the open.
    constexpr int kFlags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
    fd_.reset(::open(path.c_str(), O_RDWR | O_CREAT | kFlags, 0644));
    if (!fd_ && (errno == EACCES || errno == EPERM || errno == EROFS)) {
        // A folder this user may only read, or a file another user made: flock needs no write.
        fd_.reset(::open(path.c_str(), O_RDONLY | kFlags));
    }
    struct stat st {};
    if (fd_ && (::fstat(fd_.get(), &st) != 0 || !S_ISREG(st.st_mode))) {
        fd_.reset();
    }
    return fd_.valid();
}

bool IndexerLock::Acquire(std::chrono::milliseconds wait)
{
    if (!fd_) {
        return false;
    }
    if (held_) {
        return true;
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
        return observer != nullptr && observer(folder_.c_str(), waiting, context) != 0;
    };
    const auto deadline = std::chrono::steady_clock::now() + wait;
    std::chrono::milliseconds pause{1};
    bool taken = false;
    for (;;) {
        if (::flock(fd_.get(), LOCK_EX | LOCK_NB) == 0) {
            taken = true;
            break;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            break;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline || tell(1)) {
            break;
        }
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, kLongestPause);
    }
    if (told) {
        (void)tell(0);
    }
    held_ = taken;
    return taken;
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
}

IndexerLockScope::IndexerLockScope(IndexerLock& lock, std::chrono::milliseconds wait) : lock_(lock)
{
    if (!lock_.Open()) {
        return;  // no lock file: run unguarded rather than not at all
    }
    taken_ = lock_.Acquire(wait);
    ok_ = taken_;
}

IndexerLockScope::~IndexerLockScope()
{
    if (taken_) {
        lock_.Release();
    }
}

}  // namespace duskel::server
