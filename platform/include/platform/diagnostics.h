// The process's one sink for the libraries' diagnostic lines: standard error unless the program
// (or a test) installs its own. Libraries never print; they hand their lines here.
#pragma once

#include <functional>
#include <string_view>

namespace platform {

// Receives one line exactly as the library wrote it, its newline included. Called from any
// thread, one line at a time (calls are serialised); it must not write diagnostics itself.
using DiagnosticSink = std::function<void(std::string_view line)>;

// Installs `sink` for every library of the process; an empty one restores standard error.
// Returns the sink that was installed (empty for standard error).
DiagnosticSink SetDiagnosticSink(DiagnosticSink sink);

// Hands one line (newline included) to the sink; a line that cannot be delivered is lost, never
// thrown at the code that reports it.
void Diagnostic(std::string_view line) noexcept;

// As Diagnostic, formatted printf-style.
void DiagnosticF(const char* format, ...) noexcept __attribute__((format(printf, 1, 2)));

}  // namespace platform
