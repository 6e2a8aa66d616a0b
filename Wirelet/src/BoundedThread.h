// A thread that is stopped cooperatively and waited for with a time limit, never killed.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace Vemra::Wirelet {

// The body must notice its owner's stop flag by itself. What the body uses must stay alive as
// long as the body runs (hold it through a shared pointer): a body that outlives Join's limit is
// left to end on its own.
class BoundedThread {
public:
    enum class Joined { Ended, TimedOut, NotRunning };

    BoundedThread() = default;
    BoundedThread(const BoundedThread&) = delete;
    BoundedThread& operator=(const BoundedThread&) = delete;
    ~BoundedThread();

    // False when no thread could be started. An exception leaving the body ends the thread only.
    bool Start(std::function<void()> body);
    // Waits at most `limit` for the body to end; on TimedOut the thread is detached.
    Joined Join(std::chrono::milliseconds limit);

private:
    struct Finish {
        std::mutex lock;
        std::condition_variable ended;
        bool done = false;
    };
    std::shared_ptr<Finish> finish_;
    std::thread thread_;
};

}  // namespace Vemra::Wirelet
