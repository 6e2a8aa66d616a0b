// Another process holding an flock on a file, for as long as a test says: the stand-in for another
// program working on the same files, with handshakes in both directions instead of waits.
#pragma once

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {

class LockHolder {
public:
    // Forks a child that creates (when needed) and opens `path`, takes an exclusive flock on it
    // and holds it until Release() or the end of the scope. Returns once the child holds the
    // lock; held() is false when it could not take it.
    explicit LockHolder(const std::string& path)
    {
        int ready[2] = {-1, -1};
        int release[2] = {-1, -1};
        if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(release, O_CLOEXEC) != 0) return;
        child_ = ::fork();
        if (child_ == 0) {
            // Only async-signal-safe calls from here: the test process may run threads.
            ::close(ready[0]);
            ::close(release[1]);
            const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
            const char taken = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
            (void)!::write(ready[1], &taken, 1);
            char byte = 0;
            while (::read(release[0], &byte, 1) < 0 && errno == EINTR) {
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        release_ = release[1];
        char taken = 'n';
        if (child_ > 0) {
            while (::read(ready[0], &taken, 1) < 0 && errno == EINTR) {
            }
        }
        ::close(ready[0]);
        held_ = taken == 'y';
    }
    ~LockHolder() { Release(); }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    bool held() const { return held_; }

    // Lets go of the lock: the child ends, which releases it; returns once it has ended.
    void Release()
    {
        if (release_ >= 0) {
            ::close(release_);  // the child reads the end of the pipe
            release_ = -1;
        }
        if (child_ > 0) {
            int status = 0;
            while (::waitpid(child_, &status, 0) < 0 && errno == EINTR) {
            }
            child_ = -1;
        }
        held_ = false;
    }

private:
    pid_t child_ = -1;
    int release_ = -1;
    bool held_ = false;
};

}  // namespace platform
