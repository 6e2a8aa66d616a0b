// Tests only: a full disk for one scope. The process may write no file past `bytes` (so a file
// that has to grow fails as on a disk with no space left: EFBIG for the process instead of
// ENOSPC), also when it runs as root; the limit and the signal it raises are put back after.
#pragma once

#include <csignal>
#include <sys/resource.h>

namespace platform {

// Process-wide, like the limit itself: files the scope's other threads write are held too.
class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(rlim_t bytes)
    {
        ok_ = ::getrlimit(RLIMIT_FSIZE, &old_) == 0;
        // Without this the first write past the limit ends the process (SIGXFSZ).
        oldSignal_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lower = old_;
        lower.rlim_cur = bytes;
        ok_ = ok_ && ::setrlimit(RLIMIT_FSIZE, &lower) == 0;
    }
    ~ScopedFileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldSignal_);
    }
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

    // False when the limit could not be set.
    bool Ok() const { return ok_; }

private:
    rlimit old_{};
    void (*oldSignal_)(int) = SIG_DFL;
    bool ok_ = false;
};

}  // namespace platform
