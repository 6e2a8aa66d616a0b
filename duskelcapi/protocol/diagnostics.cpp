// Diagnostic line sink of the library: the process's sink unless the caller installs its own.
#include "protocol/diagnostics.h"

#include <array>
#include <atomic>
#include <cstdio>

#include "platform/diagnostics.h"

namespace duskel {

namespace {

void StandardError(std::string_view line)
{
    platform::Diagnostic(line);
}

std::atomic<DiagnosticSink> g_sink{&StandardError};

}  // namespace

DiagnosticSink SetDiagnosticSink(DiagnosticSink sink)
{
    return g_sink.exchange(sink != nullptr ? sink : &StandardError);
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
