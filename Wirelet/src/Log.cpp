// The debug log line: local time, process and thread id, the "WIRELET| " prefix and the message.
#include "Wirelet/Log.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

#include <sys/time.h>
#include <unistd.h>

#include "platform/diagnostics.h"

namespace Vemra::Wirelet {
namespace {

// The sink and the lock that guards it live until the process ends: threads may still log while
// static objects are being destroyed.
struct LogState {
    std::mutex lock;
    std::function<void(const std::string&)> sink;
};

LogState& State()
{
    static auto* state = new LogState();
    return *state;
}

std::string Head()
{
    timeval now{};
    ::gettimeofday(&now, nullptr);
    std::tm local{};
    const std::time_t seconds = now.tv_sec;
    ::localtime_r(&seconds, &local);
    char head[96];
    std::snprintf(head, sizeof head, "%d-%02d-%02d %02d:%02d:%02d.%03d  (%05d:%05d)  ", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(now.tv_usec / 1000), static_cast<int>(::getpid()), static_cast<int>(::gettid()));
    return head;
}

}  // namespace

void DebugLog(const char* format, ...)
{
    // A line that cannot be allocated is lost rather than thrown at the thread that logs.
    try {
        std::vector<char> message(512);
        for (;;) {
            va_list args;
            va_start(args, format);
            const int n = std::vsnprintf(message.data(), message.size(), format, args);
            va_end(args);
            if (n < 0) return;
            if (static_cast<std::size_t>(n) < message.size()) break;
            message.resize(message.size() * 2);
        }
        const std::string line = Head() + "WIRELET| " + message.data() + "\n";

        LogState& state = State();
        std::lock_guard<std::mutex> guard(state.lock);
        if (state.sink) {
            state.sink(line);
            return;
        }
        platform::Diagnostic(line);
    } catch (...) {
    }
}

void SetDebugSink(std::function<void(const std::string& line)> sink)
{
    LogState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    state.sink = std::move(sink);
}

}  // namespace Vemra::Wirelet
