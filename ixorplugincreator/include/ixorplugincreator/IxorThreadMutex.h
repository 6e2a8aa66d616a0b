// The recursive mutex the plug-in creator locks its registry and its create/destroy calls with.
#pragma once

#include <mutex>

// A critical section: the thread that holds it may lock it again (a plug-in's own CreateObject
// may call back into the creator). Lock it through a scoped guard (IxorThreadLock).
class IxorThreadMutex {
public:
    IxorThreadMutex() = default;
    virtual ~IxorThreadMutex() = default;

    IxorThreadMutex(const IxorThreadMutex&) = delete;
    IxorThreadMutex& operator=(const IxorThreadMutex&) = delete;

    void lock() { mutex_.lock(); }
    void unlock() { mutex_.unlock(); }

private:
    std::recursive_mutex mutex_;
};

using IxorThreadLock = std::lock_guard<IxorThreadMutex>;
