// Diagnostic line sink of the library.
#include "protocol/diagnostics.h"

#include <array>
#include <atomic>
#include <cstdio>

namespace duskel {

namespace {

void StandardOutput(std::string_view line)
{
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

std::atomic<DiagnosticSink> g_sink{&StandardOutput};

}  // namespace

DiagnosticSink SetDiagnosticSink(DiagnosticSink sink)
{
    return g_sink.exchange(sink != nullptr ? sink : &StandardOutput);
}

void Diagnostic(std::string_view line)
{
    g_sink.load()(line);
}

std::string FormatDiagnostic(const char* format, int a, int b)
{
    std::array<char, 256> buf{};
    const int n = std::snprintf(buf.data(), buf.size(), format, a, b);
    return n > 0 ? std::string(buf.data()) : std::string{};
}

}  // namespace duskel
