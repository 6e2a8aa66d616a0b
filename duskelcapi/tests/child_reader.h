// Reads of a history folder in processes of their own, as separate programs (or another user)
// read it: the test binary runs itself again with one test, IndexPlaceChild.ReadsTheFolder,
// which reads the folder through the loaded library and writes what it got to a pipe. Each child
// waits for a go byte, so that several start their reads at one moment.
#pragma once

#include "server_test_support.h"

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

namespace duskel::apitest {

// The descriptors the child finds its pipes on.
inline constexpr int kChildGoFd = 100;
inline constexpr int kChildOutFd = 101;
inline constexpr const char* kChildFolderVariable = "DUSKEL_CHILD_READ";

// What a child read: the selection's code and the number of items, or -1 when it did not say.
struct ChildRead {
    int selected = -1;
    int items = -1;
};

class ChildReader {
public:
    // Starts the child with `folder` to read, the variables `env` set over this process's own,
    // and, when `uid` is not 0, as that user (and group `gid`). started() is false when it could
    // not be started.
    ChildReader(const std::string& folder, const std::vector<std::pair<std::string, std::string>>& env, uid_t uid = 0,
                gid_t gid = 0)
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
            bool replaced = name == kChildFolderVariable;
            for (const auto& [key, value] : env) replaced = replaced || key == name;
            if (!replaced) variables.push_back(entry);
        }
        for (const auto& [key, value] : env) variables.push_back(key + "=" + value);
        variables.push_back(std::string(kChildFolderVariable) + "=" + folder);
        std::vector<char*> envp;
        for (std::string& v : variables) envp.push_back(v.data());
        envp.push_back(nullptr);
        std::string filter = "--gtest_filter=IndexPlaceChild.ReadsTheFolder";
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
    ~ChildReader()
    {
        Close();
        (void)Wait();
    }
    ChildReader(const ChildReader&) = delete;
    ChildReader& operator=(const ChildReader&) = delete;

    bool started() const { return pid_ > 0; }
    // Lets the child start its read.
    void Go()
    {
        if (go_ >= 0) {
            const char byte = 'g';
            (void)!::write(go_, &byte, 1);
            ::close(go_);
            go_ = -1;
        }
    }
    // Waits for the child's end: what it read, and its exit status.
    std::pair<ChildRead, int> Wait()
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
        ChildRead read;
        if (!said.empty()) {
            char* end = nullptr;
            read.selected = static_cast<int>(std::strtol(said.c_str(), &end, 10));
            read.items = static_cast<int>(std::strtol(end, nullptr, 10));
        }
        return {read, status};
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

}  // namespace duskel::apitest
