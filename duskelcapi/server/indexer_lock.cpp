// flock on a shared lock file in place of a named system-wide mutex.
#include "server/indexer_lock.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace duskel::server {

std::string IndexerLockPath()
{
    if (const char* env = std::getenv("DUSKEL_INDEXER_LOCK"); env != nullptr && *env != '\0') {
        return env;
    }
    std::error_code ec;
    std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
    if (ec) {
        dir = "/tmp";
    }
    return (dir / "duskelindexer.lock").string();
}

IndexerLock::~IndexerLock()
{
    Close();
}

bool IndexerLock::Open()
{
    if (fd_) {
        return true;
    }
    const std::string path = IndexerLockPath();
    // O_NOFOLLOW: the file lives in a shared folder, where someone else could plant a link.
    fd_.reset(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666));
    if (fd_) {
        // Other users' processes must be able to open it too; the umask may have narrowed it.
        struct stat st {};
        if (::fstat(fd_.get(), &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 0666) != 0666) {
            (void)::fchmod(fd_.get(), 0666);
        }
        return true;
    }
    if (errno == EACCES || errno == EPERM || errno == EROFS) {
        // Created by another user with a narrower mode: a read-only descriptor can still flock.
        fd_.reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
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
    const auto deadline = std::chrono::steady_clock::now() + wait;
    std::chrono::milliseconds pause{1};
    for (;;) {
        if (::flock(fd_.get(), LOCK_EX | LOCK_NB) == 0) {
            held_ = true;
            return true;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            return false;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, std::chrono::milliseconds{50});
    }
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
