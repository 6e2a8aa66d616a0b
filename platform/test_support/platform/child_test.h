// A test's part that runs in a process of its own, as another program (or another user) would run
// it: the test binary runs itself again with one test, which finds its input in the environment,
// waits for a go byte (so that several children start at one moment) and says what it found on a
// pipe. That test skips itself when it is not run as a child.
#pragma once

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {

// The descriptors the child finds its pipes on, and the variable that tells it it is one.
inline constexpr int kChildGoFd = 100;
inline constexpr int kChildOutFd = 101;
inline constexpr const char* kChildVariable = "VESK_CHILD_TEST";

// In the child: the value of its variable (what it is to work on); null when the test does not
// run as a child.
inline const char* ChildTestInput()
{
    return std::getenv(kChildVariable);
}
// In the child: waits for the go byte (or the parent's end).
inline void ChildTestWaitForGo()
{
    char go = 0;
    while (::read(kChildGoFd, &go, 1) < 0 && errno == EINTR) {
    }
}
// In the child: says what it found.
inline bool ChildTestSay(const std::string& said)
{
    return ::write(kChildOutFd, said.data(), said.size()) == static_cast<ssize_t>(said.size());
}

class ChildTest {
public:
    // Starts test `test` ("Suite.Name") of this binary in a child with `input` in its variable,
    // the variables `env` set over this process's own, and, when `uid` is not 0, as that user (and
    // group `gid`). started() is false when it could not be started. An exit status of 121 << 8
    // tells that the child could not become that user.
    ChildTest(const std::string& test, const std::string& input,
              const std::vector<std::pair<std::string, std::string>>& env, uid_t uid = 0, gid_t gid = 0)
    {
        char self[PATH_MAX] = {};
        const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
        int go[2] = {-1, -1};
        int out[2] = {-1, -1};
        if (n <= 0 || ::pipe2(go, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
        // Everything the child needs is made before the fork: after it only async-signal-safe
        // calls, as the test process may run threads.
        std::vector<std::string> variables;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            const std::string name = entry.substr(0, entry.find('='));
            // A sharded run's settings would shard the child's one test out of its own run.
            bool replaced = name == kChildVariable || name == "GTEST_TOTAL_SHARDS" || name == "GTEST_SHARD_INDEX" ||
                            name == "GTEST_SHARD_STATUS_FILE";
            for (const auto& [key, value] : env) replaced = replaced || key == name;
            if (!replaced) variables.push_back(entry);
        }
        for (const auto& [key, value] : env) variables.push_back(key + "=" + value);
        variables.push_back(std::string(kChildVariable) + "=" + input);
        std::vector<char*> envp;
        for (std::string& v : variables) envp.push_back(v.data());
        envp.push_back(nullptr);
        std::string filter = "--gtest_filter=" + test;
        char* argv[] = {self, filter.data(), nullptr};
        const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);

        pid_ = ::fork();
        if (pid_ == 0) {
            if (::dup2(go[0], kChildGoFd) < 0 || ::dup2(out[1], kChildOutFd) < 0) ::_exit(120);
            if (quiet >= 0) (void)::dup2(quiet, 1);
            if (uid != 0 && (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)) ::_exit(121);
            ::execve(self, argv, envp.data());
            ::_exit(122);
        }
        if (quiet >= 0) ::close(quiet);
        ::close(go[0]);
        ::close(out[1]);
        go_ = go[1];
        out_ = out[0];
        if (pid_ < 0) {
            Close();
        }
    }
    ~ChildTest()
    {
        Close();
        (void)Wait();
    }
    ChildTest(const ChildTest&) = delete;
    ChildTest& operator=(const ChildTest&) = delete;

    bool started() const { return pid_ > 0; }
    // Lets the child start.
    void Go()
    {
        if (go_ >= 0) {
            const char byte = 'g';
            (void)!::write(go_, &byte, 1);
            ::close(go_);
            go_ = -1;
        }
    }
    // Waits for the child's end: what it said, and its exit status.
    std::pair<std::string, int> Wait()
    {
        Go();
        std::string said;
        char buffer[256];
        for (;;) {
            const ssize_t got = out_ >= 0 ? ::read(out_, buffer, sizeof buffer) : 0;
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            said.append(buffer, static_cast<std::size_t>(got));
        }
        if (out_ >= 0) ::close(out_);
        out_ = -1;
        int status = -1;
        if (pid_ > 0) {
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
            pid_ = -1;
        }
        return {said, status};
    }

private:
    void Close()
    {
        if (go_ >= 0) ::close(go_);
        go_ = -1;
    }

    pid_t pid_ = -1;
    int go_ = -1;
    int out_ = -1;
};

}  // namespace platform
