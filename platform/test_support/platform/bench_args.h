// Command-line handling shared by the benchmark programs: their options and values, usage, and
// running another benchmark program without a shell.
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

// A whole number in [low, high], all of `text`; false for anything else ("3x", "", out of range).
inline bool ParseWhole(std::string_view text, int low, int high, int& out)
{
    if (text.empty() || text.size() > 9) return false;
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    if (value < low || value > high) return false;
    out = value;
    return true;
}

// The command line of a benchmark program: options with a whole-number value in a range, options
// with a text (a file name), flags, and plain arguments taken in order. Parse answers -1 when the program goes on, else the status
// it exits with: 0 after the usage on standard output for "--help" or "-h", 2 after a message
// and the usage on standard error for an unknown option, a missing or bad value, or one plain
// argument too many. Nothing is run before the whole line has been read.
class BenchArgs {
public:
    explicit BenchArgs(const char* usage) : usage_(usage) {}

    BenchArgs& Whole(const char* name, int low, int high, int* value)
    {
        options_.push_back({name, low, high, value, nullptr, nullptr});
        return *this;
    }
    BenchArgs& Text(const char* name, std::string* value)
    {
        options_.push_back({name, 0, 0, nullptr, nullptr, value});
        return *this;
    }
    BenchArgs& Flag(const char* name, bool* value)
    {
        options_.push_back({name, 0, 0, nullptr, value, nullptr});
        return *this;
    }
    BenchArgs& Plain(std::string* value)
    {
        plain_.push_back(value);
        return *this;
    }

    int Parse(int argc, char** argv) const
    {
        std::size_t plainTaken = 0;
        for (int i = 1; i < argc; ++i) {
            const std::string_view arg = argv[i];
            if (arg == "--help" || arg == "-h") return ExitWithUsage(arg, usage_);
            if (IsOption(arg)) {
                const Option* option = nullptr;
                for (const Option& o : options_)
                    if (arg == o.name) option = &o;
                if (option == nullptr) return ExitWithUsage(arg, usage_);
                if (option->flag != nullptr) {
                    *option->flag = true;
                    continue;
                }
                if (option->text != nullptr) {
                    if (i + 1 >= argc || argv[i + 1][0] == '\0') {
                        std::fprintf(stderr, "%s takes a file\n%s", option->name, usage_);
                        return 2;
                    }
                    *option->text = argv[++i];
                    continue;
                }
                if (i + 1 >= argc || !ParseWhole(argv[i + 1], option->low, option->high, *option->whole)) {
                    std::fprintf(stderr, "%s takes a whole number from %d to %d\n%s", option->name, option->low,
                                 option->high, usage_);
                    return 2;
                }
                ++i;
                continue;
            }
            if (plainTaken == plain_.size()) {
                std::fprintf(stderr, "unexpected argument %.*s\n%s", static_cast<int>(arg.size()), arg.data(), usage_);
                return 2;
            }
            *plain_[plainTaken++] = std::string(arg);
        }
        return -1;
    }

private:
    struct Option {
        const char* name;
        int low;
        int high;
        int* whole;
        bool* flag;
        std::string* text;
    };
    const char* usage_;
    std::vector<Option> options_;
    std::vector<std::string*> plain_;
};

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
