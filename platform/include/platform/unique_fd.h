// Owners of a file descriptor and of a C stream: each closes what it holds exactly once.
#pragma once

#include <cstdio>
#include <memory>
#include <utility>

#include <unistd.h>

namespace platform {

// Holds one descriptor (a socket, an eventfd, an inotify instance, a lock file ...); moving
// hands it over, destruction or reset closes it. -1 holds nothing.
class UniqueFd {
public:
    UniqueFd() noexcept = default;
    explicit UniqueFd(int fd) noexcept : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept
    {
        if (this != &other) {
            reset(other.release());
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const noexcept { return fd_; }
    bool valid() const noexcept { return fd_ >= 0; }
    explicit operator bool() const noexcept { return valid(); }

    // Gives the descriptor up without closing it.
    int release() noexcept { return std::exchange(fd_, -1); }
    // Closes what is held and takes `fd`.
    void reset(int fd = -1) noexcept
    {
        const int old = std::exchange(fd_, fd);
        if (old >= 0 && old != fd) {
            (void)::close(old);
        }
    }

private:
    int fd_ = -1;
};

struct FileCloser {
    void operator()(std::FILE* file) const noexcept
    {
        if (file != nullptr) {
            (void)std::fclose(file);
        }
    }
};

// Holds one C stream; destruction or reset closes it.
using UniqueFile = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace platform
