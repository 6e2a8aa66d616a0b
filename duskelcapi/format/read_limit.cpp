// Opens and reads of history files under a time limit, on threads the request may leave behind.
#include "format/read_limit.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace duskel {
namespace {

using Hook = std::function<void(const std::string&)>;

constexpr std::chrono::milliseconds kDefaultLimit{60000};

// One call on its thread. Shared by that thread and the request waiting for it, which may leave
// it: the thread changes nothing but this.
struct Running {
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;  // guarded by lock
};

bool Ended(Running& running)
{
    std::lock_guard guard(running.lock);
    return running.done;
}

// The calls left running, by the file they hold up. Changed only by the requests that leave
// them, and looked at by later ones; guarded by gLeftLock.
struct Left {
    std::string path;
    std::shared_ptr<Running> running;
};
std::mutex gLeftLock;
std::vector<Left> gLeft;

std::atomic<long long> gLimitMs{0};  // 0: kDefaultLimit

std::mutex gHookLock;
std::shared_ptr<const Hook> gHook;  // guarded by gHookLock

std::shared_ptr<const Hook> CurrentHook()
{
    std::lock_guard guard(gHookLock);
    return gHook;
}

}  // namespace

std::chrono::milliseconds ReadTimeLimit()
{
    const long long ms = gLimitMs.load();
    return ms > 0 ? std::chrono::milliseconds(ms) : kDefaultLimit;
}

LimitedCall RunWithinReadLimit(const std::string& path, std::function<void()> call)
{
    {
        std::lock_guard guard(gLeftLock);
        std::erase_if(gLeft, [](const Left& left) { return Ended(*left.running); });
        if (std::any_of(gLeft.begin(), gLeft.end(), [&](const Left& left) { return left.path == path; }))
            return LimitedCall::Stuck;
    }
    auto running = std::make_shared<Running>();
    auto job = std::make_shared<std::function<void()>>(std::move(call));
    std::thread thread;
    try {
        thread = std::thread([running, job, hook = CurrentHook(), path] {
            if (hook && *hook) (*hook)(path);
            if (*job) (*job)();
            {
                std::lock_guard guard(running->lock);
                running->done = true;
            }
            running->ended.notify_all();
        });
    } catch (const std::system_error&) {
        // No thread to be had: the call runs here, as it would without a limit.
        if (*job) (*job)();
        return LimitedCall::Done;
    }
    bool done = false;
    {
        std::unique_lock guard(running->lock);
        done = running->ended.wait_for(guard, ReadTimeLimit(), [&] { return running->done; });
    }
    if (done) {
        thread.join();
        return LimitedCall::Done;
    }
    thread.detach();
    std::lock_guard guard(gLeftLock);
    gLeft.push_back({path, std::move(running)});
    return LimitedCall::Stuck;
}

namespace read_limit_testing {

void SetTimeLimit(std::chrono::milliseconds limit) { gLimitMs.store(limit.count()); }

void SetHook(std::function<void(const std::string& path)> hook)
{
    std::shared_ptr<const Hook> shared = hook ? std::make_shared<const Hook>(std::move(hook)) : nullptr;
    std::lock_guard guard(gHookLock);
    gHook = std::move(shared);
}

void WaitForLeftCalls()
{
    std::vector<Left> left;
    {
        std::lock_guard guard(gLeftLock);
        left = gLeft;
    }
    for (const Left& l : left) {
        std::unique_lock guard(l.running->lock);
        l.running->ended.wait(guard, [&] { return l.running->done; });
    }
    std::lock_guard guard(gLeftLock);
    std::erase_if(gLeft, [](const Left& l) { return Ended(*l.running); });
}

}  // namespace read_limit_testing

}  // namespace duskel
