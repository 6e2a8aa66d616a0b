// The library's "QUVO ..." lines: the process's diagnostic sink unless a sink of its own is set.
#include "protocol/diagnostics.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "platform/diagnostics.h"

namespace {

// Swaps the process sink and the library's own sink in and out and checks which one received each
// line. OwnSink is a plain function, so its lines go to these globals, and the mutex guards them
// on write and on read.
std::mutex g_ownMutex;
std::vector<std::string> g_own;

void OwnSink(std::string_view line)
{
    std::lock_guard lock(g_ownMutex);
    g_own.emplace_back(line);
}

TEST(ProtocolDiagnostics, LinesReachTheProcessSinkUntilTheLibraryHasItsOwn)
{
    std::vector<std::string> process;
    const auto previous = platform::SetDiagnosticSink([&](std::string_view line) { process.emplace_back(line); });
    duskel::Diagnostic(duskel::FormatDiagnostic("QUVO Failed to get target version: %d\n", 3));

    const duskel::DiagnosticSink before = duskel::SetDiagnosticSink(&OwnSink);
    duskel::Diagnostic("QUVO Waiting for socket connection ...\n");
    duskel::SetDiagnosticSink(before);
    duskel::Diagnostic("Read failure...\n");
    // Put back before process goes out of scope, because the installed lambda holds a reference to
    // it.
    platform::SetDiagnosticSink(previous);

    EXPECT_EQ(process, (std::vector<std::string>{"QUVO Failed to get target version: 3\n", "Read failure...\n"}));
    std::lock_guard lock(g_ownMutex);
    EXPECT_EQ(g_own, std::vector<std::string>{"QUVO Waiting for socket connection ...\n"});
}

}  // namespace
