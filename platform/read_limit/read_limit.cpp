// Opens, reads and listings of files and folders under a time limit, on threads the caller may
// leave behind.
#include "platform/read_limit.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace platform {
namespace {

using Hook = std::function<void(const std::string&)>;
using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kDefaultLimit{60000};

// One call or pass on its worker thread. Shared by that thread and the request waiting for it,
// which may leave it: the call changes nothing but this.
struct Running {
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;          // guarded by lock
    std::string step;           // the folder or file the current step works on; guarded by lock
    Clock::time_point stepBegan = Clock::now();  // guarded by lock
};

bool Ended(Running& running)
{
    std::lock_guard guard(running.lock);
    return running.done;
}

void Join(std::string& out, std::string_view folder, std::string_view name)
{
    out.assign(folder);
    if (!name.empty()) {
        if (!out.empty() && out.back() != '/') out.push_back('/');
        out.append(name);
    }
}

// A folder named with or without its closing separator is the same folder.
std::string_view Key(std::string_view path)
{
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    return path;
}

// The calls left running, by the file or folder they hold up. Changed only by the requests that
// leave them, and looked at by later ones; guarded by gLeftLock.
struct Left {
    std::string path;
    std::shared_ptr<Running> running;
};
std::mutex gLeftLock;
std::vector<Left> gLeft;
// gLeft.size(), read without the lock: every call and every file of a pass asks, and almost always
// none is left.
std::atomic<std::size_t> gLeftCount{0};

void PruneLeft()
{
    std::erase_if(gLeft, [](const Left& left) { return Ended(*left.running); });
    gLeftCount.store(gLeft.size());
}

bool Holds(const Left& left, std::string_view path)
{
    std::lock_guard guard(left.running->lock);
    return !left.running->done && (Key(left.path) == path || Key(left.running->step) == path);
}

std::atomic<long long> gLimitMs{0};  // 0: kDefaultLimit
std::atomic<bool> gUnlimited{false};

std::mutex gHookLock;
std::shared_ptr<const Hook> gHook;  // guarded by gHookLock

std::shared_ptr<const Hook> CurrentHook()
{
    std::lock_guard guard(gHookLock);
    return gHook;
}

// The steps of one pass, on its thread: each marks where the pass stands and when it got there.
class Steps final : public LimitedSteps {
public:
    Steps(std::shared_ptr<Running> running, std::shared_ptr<const Hook> hook)
        : running_(std::move(running)), hook_(std::move(hook))
    {
    }
    void Step(std::string_view folder, std::string_view name) override
    {
        {
            std::lock_guard guard(running_->lock);
            Join(running_->step, folder, name);
            running_->stepBegan = Clock::now();
        }
        if (hook_ && *hook_) {
            std::string path;
            Join(path, folder, name);
            (*hook_)(path);
        }
    }
    bool Held(std::string_view folder, std::string_view name) override
    {
        if (gLeftCount.load() == 0) return false;
        std::string path;
        Join(path, folder, name);
        std::lock_guard guard(gLeftLock);
        return std::any_of(gLeft.begin(), gLeft.end(), [&](const Left& left) {
            return left.running != running_ && Holds(left, Key(path));
        });
    }

private:
    std::shared_ptr<Running> running_;
    std::shared_ptr<const Hook> hook_;
};

// The thread that runs the limited calls of one calling thread, one after another: the caller
// waits for each, so one thread serves all of them, and a thread started for each call would cost
// more than a read-ahead or a status. What it shares with its caller is its own state; a worker
// left in a held call ends after that call, and the caller's next call starts a new one.
class Worker {
public:
    Worker() = default;
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;
    ~Worker() { Leave(); }

    // Hands `job` to the thread, started when there is none. False when no thread can be started.
    bool Post(std::function<void()> job)
    {
        // A child of fork() has none of its parent's threads, only their state: a job handed to it
        // would never run. The state stays where it is (its thread holds a share, and its lock may
        // be taken), and the child starts a worker of its own.
        if (state_ && owner_ != ::getpid()) {
            state_.reset();
        }
        if (!state_) {
            auto state = std::make_shared<State>();
            try {
                std::thread(Loop, state).detach();
            } catch (const std::system_error&) {
                return false;
            }
            state_ = std::move(state);
            owner_ = ::getpid();
        }
        {
            std::lock_guard guard(state_->lock);
            state_->job = std::move(job);
        }
        state_->wake.notify_one();
        return true;
    }
    // The thread ends once its current call, if any, has ended; the next Post starts another.
    void Leave()
    {
        if (!state_) return;
        if (owner_ != ::getpid()) {
            state_.reset();
            return;
        }
        {
            std::lock_guard guard(state_->lock);
            state_->quit = true;
        }
        state_->wake.notify_one();
        state_.reset();
    }

private:
    struct State {
        std::mutex lock;
        std::condition_variable wake;
        std::function<void()> job;  // guarded by lock
        bool quit = false;          // guarded by lock
    };

    static void Loop(std::shared_ptr<State> state)
    {
        std::unique_lock guard(state->lock);
        for (;;) {
            state->wake.wait(guard, [&] { return state->job || state->quit; });
            if (state->job) {
                std::function<void()> job = std::move(state->job);
                state->job = nullptr;
                guard.unlock();
                job();
                job = nullptr;  // what the call owned goes with it, not with the next call
                guard.lock();
                continue;
            }
            return;
        }
    }

    std::shared_ptr<State> state_;
    pid_t owner_ = 0;  // the process whose thread runs the jobs
};

thread_local Worker tWorker;

}  // namespace

std::chrono::milliseconds ReadTimeLimit()
{
    const long long ms = gLimitMs.load();
    return ms > 0 ? std::chrono::milliseconds(ms) : kDefaultLimit;
}

LimitedCall RunWithinReadLimit(const std::string& path, std::function<void()> call, std::string* heldAt)
{
    return RunPassWithinReadLimit(
        path,
        [path, call = std::move(call)](LimitedSteps& steps) {
            steps.Step(path);
            if (call) call();
        },
        heldAt);
}

LimitedCall RunPassWithinReadLimit(const std::string& folder, std::function<void(LimitedSteps&)> pass,
                                   std::string* heldAt)
{
    if (gUnlimited.load(std::memory_order_relaxed)) {
        Steps steps(std::make_shared<Running>(), CurrentHook());
        if (pass) pass(steps);
        return LimitedCall::Done;
    }
    if (gLeftCount.load() != 0) {
        std::lock_guard guard(gLeftLock);
        PruneLeft();
        for (const Left& left : gLeft) {
            if (Holds(left, Key(folder))) {
                if (heldAt != nullptr) {
                    std::lock_guard held(left.running->lock);
                    *heldAt = left.running->step.empty() ? folder : left.running->step;
                }
                return LimitedCall::Stuck;
            }
        }
    }
    auto running = std::make_shared<Running>();
    auto job = std::make_shared<std::function<void(LimitedSteps&)>>(std::move(pass));
    auto steps = std::make_shared<Steps>(running, CurrentHook());
    auto body = [running, job, steps] {
        if (*job) (*job)(*steps);
        {
            std::lock_guard guard(running->lock);
            running->done = true;
        }
        running->ended.notify_all();
    };
    Worker& worker = tWorker;
    if (!worker.Post(std::move(body))) {
        // No thread to be had: the pass runs here, as it would without a limit.
        if (*job) (*job)(*steps);
        return LimitedCall::Done;
    }
    // Each step may take the limit from its own beginning: the wait ends when the pass ends, or
    // when the step it stands at has been going for the whole limit. The steps never wake the
    // wait, which looks at where the pass stands only when its current deadline passes.
    bool done = false;
    {
        std::unique_lock guard(running->lock);
        for (;;) {
            const Clock::time_point deadline = running->stepBegan + ReadTimeLimit();
            if (running->ended.wait_until(guard, deadline, [&] { return running->done; })) {
                done = true;
                break;
            }
            if (Clock::now() >= running->stepBegan + ReadTimeLimit()) {
                if (heldAt != nullptr) *heldAt = running->step.empty() ? folder : running->step;
                break;
            }
        }
    }
    if (done) {
        return LimitedCall::Done;
    }
    worker.Leave();
    std::lock_guard guard(gLeftLock);
    gLeft.push_back({folder, std::move(running)});
    gLeftCount.store(gLeft.size());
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
    PruneLeft();
}

void SetUnlimited(bool unlimited) { gUnlimited.store(unlimited); }

}  // namespace read_limit_testing

}  // namespace platform
