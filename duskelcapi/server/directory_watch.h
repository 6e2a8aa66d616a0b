// The directory-watch thread of a reading context: counts changes to the history files of the
// context's group so that the next read refreshes the file set and the index.
#pragma once

#include "platform/unique_fd.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace duskel::server {

// The name of the file whose appearance in a watched folder ends every watch of that folder.
inline constexpr std::string_view kStopFileName = "terminate.run";

// Which history files count: the identity of the context's file set (letters as the file set
// holds them: -1 for names without that letter).
struct WatchedGroup {
    std::int32_t inst1 = -1;
    std::int32_t inst2 = -1;
    std::int32_t procr = 0;
    std::int32_t redundancy = 0;
    std::int32_t lowestSeries = 0;
    std::int32_t highestSeries = 0;
    std::int32_t group = 0;
};

// True when a changed entry (its name relative to the watched folder, "sub/name" for a file one
// folder down) is a history file of `group`. The index file and the stop file never count.
bool CountsAsChange(std::string_view relativeName, const WatchedGroup& group);

// One watch thread over a folder and its subfolders (one inotify watch per folder level). The
// thread only reads its own copy of the group and increases the counter; the counter must
// outlive the watch, which Stop() and the destructor guarantee by joining the thread.
class DirectoryWatch {
public:
    DirectoryWatch() = default;
    ~DirectoryWatch();
    DirectoryWatch(const DirectoryWatch&) = delete;
    DirectoryWatch& operator=(const DirectoryWatch&) = delete;

    // Stops any previous watch, then starts the thread and waits up to `startWait` until it
    // watches. False when the thread could not be started or did not report in time (it then
    // keeps trying and is stopped as usual).
    bool Start(const std::string& folder, const WatchedGroup& group, std::atomic<std::int32_t>* changes,
               std::chrono::milliseconds startWait = std::chrono::milliseconds{10000});
    // Ends the thread: first through the stop file in the folder (as other processes' watches
    // expect), then, when the file cannot be written or the thread does not react, through the
    // thread's own wake-up. Always joins.
    void Stop();

    bool Running() const { return thread_.joinable(); }
    // True when the thread ended by itself (a stop file of someone else, or a failed folder)
    // since Start(); the owner then restarts it.
    bool EndedUnasked() const { return thread_.joinable() && finished_.load() && !stopRequested_; }
    // Exit code of the last thread: 0 stop file or stop request, 1 nothing to watch, 2 failure.
    int ExitCode() const { return exitCode_.load(); }

private:
    void Body(std::string folder, WatchedGroup group, std::atomic<std::int32_t>* changes);
    // The watch itself; calls `started` once it watches (or knows it cannot) and returns the
    // exit code.
    int Watch(const std::string& folder, const WatchedGroup& group, std::atomic<std::int32_t>* changes,
              const std::function<void()>& started);
    void Signal();

    std::thread thread_;
    platform::UniqueFd wakeFd_;
    bool stopRequested_ = false;
    std::string folder_;
    std::atomic<bool> finished_{false};
    std::atomic<int> exitCode_{0};
    std::mutex mutex_;
    std::condition_variable cv_;
    bool started_ = false;
};

}  // namespace duskel::server
