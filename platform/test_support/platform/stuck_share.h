// A share that stops answering, without one: the calls on one file or folder made under the read
// time limit are held on their thread, as the kernel holds a call on a share that stopped
// answering, until the test releases them.
#pragma once

#include "platform/read_limit.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>

namespace platform::testing {

// Holds the calls on `path` (an open, a read, or a step of a listing or status pass), from the one
// after the first `passing` on, until released. The limit is the time the request waits for a
// call: a held call never ends before it, however busy the machine, and every other call is over
// long before.
class StuckShare {
public:
    StuckShare(std::string path, int passing = 0) : path_(std::move(path)), passing_(passing)
    {
        read_limit_testing::SetTimeLimit(std::chrono::seconds(5));
        read_limit_testing::SetHook([this](const std::string& called) {
            if (called != path_) return;
            std::unique_lock lock(mutex_);
            if (passing_-- > 0 || released_) return;
            ++held_;
            changed_.wait(lock, [this] { return released_; });
        });
    }
    ~StuckShare()
    {
        Release();
        read_limit_testing::WaitForLeftCalls();
        read_limit_testing::SetHook({});
        read_limit_testing::SetTimeLimit(std::chrono::milliseconds(0));
    }
    StuckShare(const StuckShare&) = delete;
    StuckShare& operator=(const StuckShare&) = delete;

    // The share answers again: every held call ends, and the test waits until they all have.
    void Release()
    {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
            changed_.notify_all();
        }
        read_limit_testing::WaitForLeftCalls();
    }
    // How many calls on the path were held (those after Release() pass).
    int Held()
    {
        std::lock_guard lock(mutex_);
        return held_;
    }

private:
    std::string path_;
    std::mutex mutex_;
    int passing_;  // guarded by mutex_
    std::condition_variable changed_;
    int held_ = 0;
    bool released_ = false;
};

}  // namespace platform::testing
