// Starting a cooperative thread and waiting for it with a time limit.
#include "BoundedThread.h"

#include <system_error>

namespace Vemra::Wirelet {

BoundedThread::~BoundedThread()
{
    // An owner that never joined still must not leave a joinable thread behind.
    if (thread_.joinable()) thread_.detach();
}

bool BoundedThread::Start(std::function<void()> body)
{
    if (thread_.joinable()) return false;
    try {
        auto finish = std::make_shared<Finish>();
        thread_ = std::thread([finish, body = std::move(body)]() {
            try {
                body();
            } catch (...) {
            }
            std::lock_guard<std::mutex> guard(finish->lock);
            finish->done = true;
            finish->ended.notify_all();
        });
        finish_ = std::move(finish);
    } catch (const std::system_error&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

BoundedThread::Joined BoundedThread::Join(std::chrono::milliseconds limit)
{
    if (!thread_.joinable() || !finish_) return Joined::NotRunning;
    bool ended = false;
    {
        std::unique_lock<std::mutex> guard(finish_->lock);
        ended = finish_->ended.wait_for(guard, limit, [this] { return finish_->done; });
    }
    if (ended) {
        thread_.join();
    } else {
        thread_.detach();
    }
    finish_.reset();
    return ended ? Joined::Ended : Joined::TimedOut;
}

}  // namespace Vemra::Wirelet
