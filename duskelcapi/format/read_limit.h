// Opens and reads of history files that a share which stopped answering cannot hold up for good.
//
// A read from a network folder that stops answering blocks in the kernel, and no thread can be
// made to leave it. Such calls run on a thread of their own while the request waits for them at
// most the read time limit; past it the request goes on without the file (a file that cannot be
// read, named as such), and the call is left to end whenever the system lets it.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace duskel {

// How long one open or read of a history file may take: a minute, longer than a slow link needs
// for a read-ahead and than a share's own reconnection.
std::chrono::milliseconds ReadTimeLimit();

enum class LimitedCall {
    Done,   // `call` ran to its end
    Stuck,  // `call` did not end within the limit, or an earlier call on `path` still has not
};

// Runs `call` (an open or read of the file `path`) on a thread of its own and waits for it at most
// ReadTimeLimit(). `call` must own everything it touches, its result included (shared pointers,
// copies): when the limit passes it is left running, and whatever it writes is never looked at.
// Until it ends, every later call on the same `path` is Stuck at once, without running, so that a
// file the share holds up costs the time limit once, not once a read. Runs `call` in the calling
// thread when no thread can be started.
LimitedCall RunWithinReadLimit(const std::string& path, std::function<void()> call);

// For tests: what a share that stops answering looks like, without one.
namespace read_limit_testing {
// Sets the time limit; zero gives the default back.
void SetTimeLimit(std::chrono::milliseconds limit);
// `hook` runs on the reading thread before each open and read under the limit, with the file's
// path; a hook that blocks stands for a read blocked in the kernel. Empty: none.
void SetHook(std::function<void(const std::string& path)> hook);
// Waits until every call left running has ended (its hook released).
void WaitForLeftCalls();
}  // namespace read_limit_testing

}  // namespace duskel
