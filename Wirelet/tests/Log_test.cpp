// The debug log reaches the process's diagnostic sink, the one a program redirects for every library.
#include "Wirelet/Log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/diagnostics.h"

namespace {

TEST(Log, LinesGoToTheProcessSinkUnlessTheTransportHasItsOwn)
{
    std::vector<std::string> process;
    // The sink is process-wide and captures `process` by reference, so the previous one is kept
    // for putting back before the vector goes.
    const auto previous = platform::SetDiagnosticSink([&](std::string_view line) { process.emplace_back(line); });
    Vemra::Wirelet::DebugLog("Monitor, Init %d", 1);

    std::vector<std::string> own;
    Vemra::Wirelet::SetDebugSink([&](const std::string& line) { own.push_back(line); });
    Vemra::Wirelet::DebugLog("Monitor, Init %d", 2);
    // Both sinks are reset ahead of the checks, since a failing ASSERT returns at once.
    Vemra::Wirelet::SetDebugSink(nullptr);
    platform::SetDiagnosticSink(previous);

    // Exactly one line also proves that "Init 2" went to `own` alone.
    ASSERT_EQ(process.size(), 1u);
    // Searched for, not compared whole, because a varying timestamp precedes this text.
    EXPECT_NE(process[0].find("  WIRELET| Monitor, Init 1\n"), std::string::npos) << process[0];
    ASSERT_EQ(own.size(), 1u);
    EXPECT_NE(own[0].find("  WIRELET| Monitor, Init 2\n"), std::string::npos) << own[0];
}

}  // namespace
