// Opens, reads and listings of files and folders that a share which stopped answering cannot hold
// up for good: the one read time limit of the history-file library, the plug-ins' folder check and
// the program's look at a folder alike.
//
// A read from a network folder that stops answering blocks in the kernel, and no thread can be
// made to leave it. Such calls run on another thread while the caller waits for them at most the
// read time limit; past it the caller goes on without the file or folder (one that did not answer,
// named as such), and the call is left to end whenever the system lets it. The calls left running
// are the process's (a shared library of its own, as the diagnostic sink).
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

// How long one open, read, status or listing step of a file or folder may take: a minute, longer
// than a slow link needs for a read-ahead and than a share's own reconnection.
std::chrono::milliseconds ReadTimeLimit();

enum class LimitedCall {
    Done,   // `call` ran to its end
    Stuck,  // `call` did not end within the limit, or an earlier call on `path` still has not
};

// Runs `call` (an open or read of the file `path`) on another thread and waits for it at most
// ReadTimeLimit(). Each calling thread has one such thread for all its calls, one after another,
// and a new one after a call it had to leave. `call` must own everything it touches, its result included (shared pointers,
// copies): when the limit passes it is left running, and whatever it writes is never looked at.
// Until it ends, every later call on the same `path` is Stuck at once, without running, so that a
// file the share holds up costs the time limit once, not once a read. Runs `call` in the calling
// thread when no thread can be started. When Stuck, `heldAt` (if given) names the file or folder
// held: `path`, or where an earlier pass over the folder `path` stands held.
LimitedCall RunWithinReadLimit(const std::string& path, std::function<void()> call,
                               std::string* heldAt = nullptr);

// The calls of a pass, announced one by one on the pass's thread.
class LimitedSteps {
public:
    // The next call works on `folder` joined with `name` (the folder itself when `name` is
    // empty): it may take ReadTimeLimit() from here on.
    virtual void Step(std::string_view folder, std::string_view name = {}) = 0;
    // Whether an earlier call on that path is still held by the share: a pass leaves such a file
    // out (its status not taken) rather than wait on it again.
    virtual bool Held(std::string_view folder, std::string_view name = {}) = 0;

protected:
    ~LimitedSteps() = default;
};

// Runs `pass`, many file-system calls on the folder `folder` (a listing and the status of each
// file), on that other thread as one call: handing each call over would cost more than the call. The limit
// bounds each step, not the pass: a large folder on a slow link takes as long as it needs while it
// goes on answering, and one call it holds up ends the wait a ReadTimeLimit() after that call
// began. What `pass` touches it must own, as `call` above. When Stuck, `heldAt` (if given) names
// the folder or file of the step that was held. Until the pass ends, every later call on `folder`
// or on the held path is Stuck at once.
LimitedCall RunPassWithinReadLimit(const std::string& folder, std::function<void(LimitedSteps&)> pass,
                                   std::string* heldAt = nullptr);

// For tests and measurements: what a share that stops answering looks like, without one.
namespace read_limit_testing {
// Sets the time limit; zero gives the default back.
void SetTimeLimit(std::chrono::milliseconds limit);
// `hook` runs on the reading thread before each open, read and step under the limit, with the
// file's or folder's path; a hook that blocks stands for a call blocked in the kernel. Empty: none.
void SetHook(std::function<void(const std::string& path)> hook);
// Waits until every call left running has ended (its hook released).
void WaitForLeftCalls();
// For measuring what the limit costs: true runs every call in the calling thread, without a limit.
void SetUnlimited(bool unlimited);
}  // namespace read_limit_testing

}  // namespace platform
