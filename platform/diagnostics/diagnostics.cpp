// The process-wide diagnostic sink. It lives in a shared library of its own: platform is static
// and copied into each of our shared libraries, so state kept there would be one sink per library.
#include "platform/diagnostics.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include <unistd.h>

namespace platform {
namespace {

// Never destroyed: threads may still report while static objects are being torn down.
struct SinkState {
    std::mutex lock;  // guards sink and serialises the lines
    DiagnosticSink sink;
};

SinkState& State()
{
    static auto* state = new SinkState();
    return *state;
}

}  // namespace

DiagnosticSink SetDiagnosticSink(DiagnosticSink sink)
{
    SinkState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    std::swap(state.sink, sink);
    return sink;
}

void Diagnostic(std::string_view line) noexcept
{
    try {
        SinkState& state = State();
        std::lock_guard<std::mutex> guard(state.lock);
        if (state.sink) {
            state.sink(line);
            return;
        }
        // One write per line, so lines of several threads do not interleave.
        (void)!::write(STDERR_FILENO, line.data(), line.size());
    } catch (...) {
    }
}

void DiagnosticF(const char* format, ...) noexcept
{
    try {
        std::vector<char> text(256);
        for (;;) {
            va_list args;
            va_start(args, format);
            const int n = std::vsnprintf(text.data(), text.size(), format, args);
            va_end(args);
            if (n < 0) return;
            if (static_cast<std::size_t>(n) < text.size()) {
                Diagnostic(std::string_view(text.data(), static_cast<std::size_t>(n)));
                return;
            }
            text.resize(static_cast<std::size_t>(n) + 1);
        }
    } catch (...) {
    }
}

}  // namespace platform
