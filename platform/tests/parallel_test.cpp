// Independent calls spread over threads: every call made once, lanes that never run two calls at
// once (so a lane's buffers are its own), and a failure thrown again after all have ended.
#include "platform/parallel.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

// Runs ForEachInLanes with bodies that count in atomics, as calls may overlap on several threads,
// and reads the counts once it has returned. The highest lane seen shows how widely the work was
// spread. One test narrows the CPU mask for a while and has to put it back.
TEST(ForEachInLanes, EveryCallOnceAndEachLaneOneCallAtATime)
{
    for (const std::size_t lanes : {std::size_t{1}, std::size_t{3}, std::size_t{64}}) {
        const std::size_t count = 200;
        std::vector<std::atomic<int>> calls(count);
        std::vector<std::atomic<int>> busy(lanes);
        std::atomic<int> clashes{0};
        std::atomic<std::size_t> highestLane{0};
        platform::ForEachInLanes(count, lanes, [&](std::size_t i, std::size_t lane) {
            ++calls[i];
            // Checked first, because busy has only `lanes` entries and a larger number would index
            // past its end.
            if (lane >= lanes) {
                ++clashes;
                return;
            }
            // The old value is non-zero only while another call is still inside this lane.
            if (busy[lane]++ != 0) ++clashes;
            std::this_thread::sleep_for(std::chrono::microseconds(50));
            --busy[lane];
            // Atomic maximum: a failed exchange reloads seen, so lane 2 stops once lane 5 is
            // stored.
            for (std::size_t seen = highestLane; lane > seen && !highestLane.compare_exchange_weak(seen, lane);) {
            }
        });
        for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(calls[i], 1) << "call " << i << ", lanes " << lanes;
        EXPECT_EQ(clashes, 0) << lanes;
        EXPECT_LT(highestLane, std::min(lanes, platform::ParallelThreads())) << lanes;
    }
}

// A process allowed one CPU (taskset, a container's CPU set) gains nothing from more threads.
TEST(ParallelThreads, FollowTheCpusTheProcessMayRunOn)
{
    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    // CPU 0 may be outside the mask, so the first CPU allowed is taken.
    int first = 0;
    while (!CPU_ISSET(first, &before)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const std::size_t onOne = platform::ParallelThreads();
    std::atomic<std::size_t> highestLane{0};
    platform::ForEachInLanes(64, 8, [&](std::size_t, std::size_t lane) {
        for (std::size_t seen = highestLane; lane > seen && !highestLane.compare_exchange_weak(seen, lane);) {
        }
    });
    // Restored before the checks, so that later tests get all their CPUs back.
    ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
    EXPECT_EQ(onOne, 1u);
    EXPECT_EQ(highestLane, 0u) << "work spread over lanes on one CPU";
    // The count follows the restored mask, up to 8: 4 CPUs give 4, 16 give 8.
    EXPECT_EQ(platform::ParallelThreads(), std::min<std::size_t>(8, static_cast<std::size_t>(CPU_COUNT(&before))));
}

TEST(ForEachInLanes, AFailureIsThrownAfterEveryOtherCall)
{
    std::atomic<int> done{0};
    EXPECT_THROW(platform::ForEachInLanes(50, 4,
                                          [&](std::size_t i, std::size_t) {
                                              if (i == 7) throw std::runtime_error("call 7");
                                              ++done;
                                          }),
                 std::runtime_error);
    // Call 7 throws before it counts, and the other 49 of 50 still run.
    EXPECT_EQ(done, 49);
    platform::ForEachInLanes(0, 4, [&](std::size_t, std::size_t) { ++done; });
    EXPECT_EQ(done, 49) << "no calls, no lanes";
}
