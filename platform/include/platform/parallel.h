// Running independent pieces of one piece of work (a drawing, a calculation) on several threads.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <sched.h>
#include <system_error>
#include <thread>
#include <vector>

namespace platform {

// How many threads ForEachInParallel uses at the most: as many as this process may run at once, up
// to 8. A container's CPU set, taskset or a batch system can allow fewer CPUs than the machine
// has, and threads beyond those only take turns on them and push each other out of the caches.
inline std::size_t ParallelThreads()
{
    unsigned cpus = std::thread::hardware_concurrency();
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0)
        cpus = static_cast<unsigned>(CPU_COUNT(&allowed));
    return std::clamp(cpus, 1u, 8u);
}

// Calls work(i, lane) for every i below count on up to `lanes` threads (this one among them, and
// never more than ParallelThreads()), and returns when all are done. Each thread takes the next i
// waiting; lane, below lanes, names the thread a call runs on, so that calls may use buffers of
// their lane's own. The calls must not depend on each other.
// The first exception a call throws is thrown again here, after every thread has ended.
template <class Work>
void ForEachInLanes(std::size_t count, std::size_t lanes, Work&& work)
{
    const std::size_t threads = std::min({count, lanes, ParallelThreads()});
    std::exception_ptr failure;
    // On one CPU the calls run here in turn, and a failure waits for the others as it does on many.
    if (threads <= 1) {
        for (std::size_t i = 0; i < count; ++i) {
            try {
                work(i, std::size_t{0});
            } catch (...) {
                if (!failure) failure = std::current_exception();
            }
        }
        if (failure) std::rethrow_exception(failure);
        return;
    }
    std::atomic<std::size_t> next{0};
    std::mutex failureLock;
    auto run = [&](std::size_t lane) {
        for (std::size_t i = next++; i < count; i = next++) {
            try {
                work(i, lane);
            } catch (...) {
                const std::lock_guard<std::mutex> lock(failureLock);
                if (!failure) failure = std::current_exception();
            }
        }
    };
    std::vector<std::thread> helpers;
    helpers.reserve(threads - 1);
    for (std::size_t t = 1; t < threads; ++t) {
        try {
            helpers.emplace_back(run, t);
        } catch (const std::system_error&) {
            break;  // no thread to be had: the ones running (this one at least) do all the work
        }
    }
    run(0);
    for (std::thread& helper : helpers) helper.join();
    if (failure) std::rethrow_exception(failure);
}

// Calls work(i) for every i below count, on up to ParallelThreads() threads (this one among
// them), as ForEachInLanes does.
template <class Work>
void ForEachInParallel(std::size_t count, Work&& work)
{
    ForEachInLanes(count, ParallelThreads(), [&work](std::size_t i, std::size_t) { work(i); });
}

}  // namespace platform
