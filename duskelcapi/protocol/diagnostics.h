// The one place the library's diagnostic lines go ("QUVO ..." lines of the transports, the
// listener and the thread bodies): the process's sink (platform/diagnostics.h, standard error by
// default) unless a program or a test installs a sink of its own here (the library prints nothing
// to standard output).
#pragma once

#include <string>
#include <string_view>

namespace duskel {

// Receives one diagnostic line, its "\n" included. Called from any thread.
using DiagnosticSink = void (*)(std::string_view line);

// Installs `sink` (null restores the process's sink) and returns the previous one.
DiagnosticSink SetDiagnosticSink(DiagnosticSink sink);

void Diagnostic(std::string_view line);

// printf-style convenience for the fixed diagnostic formats.
std::string FormatDiagnostic(const char* format, int a, int b = 0);

}  // namespace duskel
