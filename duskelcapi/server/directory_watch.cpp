// inotify-based directory watch: one watch per folder level, ended by the stop file or by its
// owner's wake-up, always joined before the counter it writes goes away.
#include "server/directory_watch.h"

#include "server/thread_guard.h"

#include "format/quvo_name.h"
#include "index/sqlite_index.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <map>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace duskel::server {
namespace {

// Runs a background thread that turns inotify events on a folder and its direct subfolders into
// increments of a counter the owner supplies. Start makes the wake-up descriptor and the thread,
// then waits until Watch reports that its setup is over; Watch loops on poll and lets
// CountsAsChange pick the events that matter. Stop ends the loop through the stop file or the
// wake-up descriptor, then joins. finished_, exitCode_ and the mutex-guarded started_ are shared
// with the thread, while stopRequested_ and folder_ are touched by the calling side alone and have
// no lock, so Start and Stop need one caller at a time.
constexpr std::size_t kMinNameLength = 20;
constexpr std::size_t kMaxNameLength = 100;
constexpr std::uint32_t kWatchMask =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY | IN_ATTRIB;

char Lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The index's own writes must not look like history changes. Compared over the shorter of the
// two lengths, so the journal beside the index is ignored too.
bool IsIndexName(std::string_view name)
{
    const std::string_view index = kIndexFileName;
    // An empty name gives n = 0 and returns true, so it is taken for the index and does not count.
    const std::size_t n = std::min(name.size(), index.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (Lower(name[i]) != Lower(index[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool CountsAsChange(std::string_view relativeName, const WatchedGroup& group)
{
    if (IsIndexName(relativeName) || relativeName == kStopFileName) {
        return false;
    }
    // Both limits are inclusive and apply to the whole relative name: "sub/" adds four characters
    // to a file's length. The parser below sees the last component only.
    if (relativeName.size() < kMinNameLength || relativeName.size() > kMaxNameLength) {
        return false;
    }
    const std::size_t slash = relativeName.find_last_of('/');
    const std::string_view base = slash == std::string_view::npos ? relativeName : relativeName.substr(slash + 1);
    QuvoFileName f;
    if (!ParseQuvoFileName(base, f)) {
        return false;
    }
    // The series range includes both ends: with 3 to 7, series 7 counts and 8 does not.
    return f.inst1 == group.inst1 && f.inst2 == group.inst2 && f.procr == group.procr &&
           f.redundancy == group.redundancy && f.groupno == group.group && f.quvosn >= group.lowestSeries &&
           f.quvosn <= group.highestSeries;
}

DirectoryWatch::~DirectoryWatch()
{
    Stop();
}

bool DirectoryWatch::Start(const std::string& folder, const WatchedGroup& group, std::atomic<std::int32_t>* changes,
                           std::chrono::milliseconds startWait)
{
    // Joining the old thread first is essential: assigning to a joinable std::thread terminates
    // the process, and the old thread still uses wakeFd_ and the flags reset below.
    Stop();
    wakeFd_.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wakeFd_) {
        return false;
    }
    folder_ = folder;
    stopRequested_ = false;
    finished_ = false;
    exitCode_ = 0;
    {
        std::lock_guard lock(mutex_);
        started_ = false;
    }
    try {
        thread_ = std::thread(&DirectoryWatch::Body, this, folder, group, changes);
    } catch (const std::system_error&) {
        wakeFd_.reset();
        return false;
    }
    std::unique_lock lock(mutex_);
    // True means that the thread has reported, not that it is watching: Body reports after a
    // failure too, and ExitCode then tells. On a timeout the thread stays joinable, so Stop still
    // has to end it.
    return cv_.wait_for(lock, startWait, [this] { return started_; });
}

void DirectoryWatch::Signal()
{
    if (wakeFd_) {
        // The thread never reads the eventfd back, so its count stays above zero and a signal sent
        // before poll is entered is not lost.
        const std::uint64_t one = 1;
        (void)!::write(wakeFd_.get(), &one, sizeof one);
    }
}

void DirectoryWatch::Stop()
{
    if (!thread_.joinable()) {
        return;
    }
    stopRequested_ = true;
    if (!finished_) {
        std::string path = folder_.empty() ? std::string(".") : folder_;
        const char last = path.back();
        path.append(last != '/' && last != '\\' ? "/" : "").append(kStopFileName);
        // The stop file is how every watch of a folder is told to end, ours and other
        // processes'. A few rounds are enough: a thread that is alive sees it at once.
        for (int round = 0; round < 50 && !finished_; ++round) {
            // The file is removed and created anew in each round because opening an existing one
            // raises none of the watched events. O_NOFOLLOW makes a symbolic link of that name
            // fail the open, which leaves the stop to the wake-up. Fifty waits of 10 ms bound the
            // loop to roughly half a second.
            if (!platform::UniqueFd(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666))) {
                break;
            }
            {
                std::unique_lock lock(mutex_);
                cv_.wait_for(lock, std::chrono::milliseconds{10}, [this] { return finished_.load(); });
            }
            ::unlink(path.c_str());
        }
    }
    // A folder that cannot be written (or a thread that never got going) must not leave the
    // thread behind: it is woken directly and joined in every case.
    Signal();
    thread_.join();
    // Closed only after the join, since the thread polls this descriptor until it ends.
    wakeFd_.reset();
}

void DirectoryWatch::Body(std::string folder, WatchedGroup group, std::atomic<std::int32_t>* changes)
{
    auto started = [this] {
        std::lock_guard lock(mutex_);
        started_ = true;
        cv_.notify_all();
    };
    const int code = GuardThreadBody(
        "directory watch",
        [&] {
            ThrowIfFaultInjected(ThreadBody::Watch);
            return Watch(folder, group, changes, started);
        },
        2);
    // A body that failed before it watched must not keep Start() waiting.
    started();
    // Stored before finished_, so whoever sees the thread finished also reads its final exit code.
    exitCode_ = code;
    {
        std::lock_guard lock(mutex_);
        finished_ = true;
    }
    cv_.notify_all();
}

int DirectoryWatch::Watch(const std::string& folder, const WatchedGroup& group, std::atomic<std::int32_t>* changes,
                          const std::function<void()>& started)
{
    int code = 2;
    const platform::UniqueFd inotify(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    const int fd = inotify.get();
    std::map<int, std::string> prefixes;  // watch descriptor -> "" or "sub/"
    int topWatch = -1;
    if (fd >= 0) {
        const std::string top = folder.empty() ? std::string(".") : folder;
        // The folder is watched before it is listed: a subfolder created in between shows up as an
        // event, in the listing or in both. Seen twice it does no harm, as inotify returns the
        // same descriptor for the same directory.
        topWatch = ::inotify_add_watch(fd, top.c_str(), kWatchMask | IN_ONLYDIR);
        if (topWatch >= 0) {
            prefixes[topWatch] = "";
            if (DIR* dir = ::opendir(top.c_str()); dir != nullptr) {
                while (const dirent* e = ::readdir(dir)) {
                    if (e->d_name[0] == '.') {
                        continue;
                    }
                    const std::string sub = top + "/" + e->d_name;
                    // IN_ONLYDIR makes the call fail for plain files, so no separate type check is
                    // needed.
                    const int wd = ::inotify_add_watch(fd, sub.c_str(), kWatchMask | IN_ONLYDIR);
                    if (wd >= 0) {
                        prefixes[wd] = std::string(e->d_name) + "/";
                    }
                }
                ::closedir(dir);
            }
        }
    }
    started();

    bool running = fd >= 0 && topWatch >= 0;
    // Room for many events; a single one needs at most 16 + 256 bytes, and read would fail if the
    // next event did not fit.
    alignas(inotify_event) std::array<char, 4096> buffer{};
    while (running) {
        std::array<pollfd, 2> fds{{{fd, POLLIN, 0}, {wakeFd_.get(), POLLIN, 0}}};
        const int n = ::poll(fds.data(), fds.size(), -1);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        // Checked before the inotify descriptor, so a stop request wins over events still queued,
        // which then go uncounted.
        if ((fds[1].revents & POLLIN) != 0) {
            code = 0;
            break;
        }
        if ((fds[0].revents & POLLIN) == 0) {
            continue;
        }
        const ssize_t len = ::read(fd, buffer.data(), buffer.size());
        if (len <= 0) {
            if (len < 0 && (errno == EAGAIN || errno == EINTR)) {
                continue;
            }
            break;
        }
        for (ssize_t pos = 0; pos + static_cast<ssize_t>(sizeof(inotify_event)) <= len && running;) {
            inotify_event ev{};
            std::memcpy(&ev, buffer.data() + pos, sizeof ev);
            const char* namePtr = buffer.data() + pos + sizeof(inotify_event);
            // Advanced before any of the checks, so every continue below moves on to the next
            // event. ev.len includes the NUL padding: a 20-character name is padded to 32 bytes,
            // and pos grows by 16 + 32 = 48.
            pos += static_cast<ssize_t>(sizeof(inotify_event) + ev.len);
            if ((ev.mask & IN_Q_OVERFLOW) != 0) {
                changes->fetch_add(1);  // events were lost: assume one of them mattered
                continue;
            }
            // The kernel sends IN_IGNORED unasked when a watch is removed, so it needs no bit in
            // kWatchMask. The code stays 2 here.
            if (ev.wd == topWatch && (ev.mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) != 0) {
                running = false;  // the folder itself is gone
                break;
            }
            if (ev.len == 0) {
                continue;
            }
            const auto it = prefixes.find(ev.wd);
            if (it == prefixes.end()) {
                continue;
            }
            const std::string name(namePtr, ::strnlen(namePtr, ev.len));
            const std::string relative = it->second + name;
            // The prefix is empty for the top folder only, so "sub/terminate.run" ends nothing.
            // Deletion is left out of the mask: the unlink in Stop must not end a watch started
            // just afterwards.
            if (relative == kStopFileName && (ev.mask & (IN_CREATE | IN_MOVED_TO | IN_MODIFY | IN_ATTRIB)) != 0) {
                code = 0;
                running = false;
                break;
            }
            // A subfolder that appears later is watched too, one level deep only.
            if (ev.wd == topWatch && (ev.mask & IN_ISDIR) != 0 && (ev.mask & (IN_CREATE | IN_MOVED_TO)) != 0 &&
                name[0] != '.') {
                const std::string sub = (folder.empty() ? std::string(".") : folder) + "/" + name;
                const int wd = ::inotify_add_watch(fd, sub.c_str(), kWatchMask | IN_ONLYDIR);
                if (wd >= 0) {
                    prefixes[wd] = name + "/";
                }
                continue;
            }
            // The counter holds events, not files: creating a matching file and then writing to it
            // adds at least 2.
            if ((ev.mask & IN_ISDIR) == 0 && CountsAsChange(relative, group)) {
                changes->fetch_add(1);
            }
        }
        if (!running && code != 0) {
            code = 2;
        }
    }
    return code;
}

}  // namespace duskel::server
