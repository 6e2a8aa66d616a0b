// Command-line handling shared by the benchmark programs: options they do not know and running
// another benchmark program without a shell.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// An argument that is no folder: "--help", "-h" or an option the program does not know. Taken
// as a folder it would make a folder named like the option.
inline bool IsOption(std::string_view arg) { return !arg.empty() && arg.front() == '-'; }

// Prints `usage`: to standard output when asked for, else to standard error with the argument.
// Answers the exit status: 0 for "--help" or "-h", 2 for anything else.
inline int ExitWithUsage(std::string_view arg, const char* usage)
{
    if (arg == "--help" || arg == "-h") {
        std::fputs(usage, stdout);
        return 0;
    }
    std::fprintf(stderr, "unknown option %.*s\n%s", static_cast<int>(arg.size()), arg.data(), usage);
    return 2;
}

// Runs a program with these arguments (argv[0] is its path) and waits for it; answers its exit
// status, or -1 when it could not be started or did not exit normally. No shell sees the
// arguments, so folder names need no quoting.
inline int RunProgram(const std::vector<std::string>& args)
{
    if (args.empty()) return -1;
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
        ::execv(argv[0], argv.data());
        std::perror(argv[0]);
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace platform
