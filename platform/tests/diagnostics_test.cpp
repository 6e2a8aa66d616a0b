// The process's diagnostic sink: standard error by default, a program's sink once installed.
#include "platform/diagnostics.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "platform/scratch_folder.h"

namespace {

// What reaches descriptor 2 while `body` runs.
template <typename F>
std::string StandardErrorOf(const std::string& file, F&& body)
{
    // Text still buffered from before goes out to the real standard error, not into the file.
    std::fflush(stderr);
    const int saved = ::dup(STDERR_FILENO);
    const int target = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (saved < 0 || target < 0) return "<no descriptor>";
    ::dup2(target, STDERR_FILENO);
    ::close(target);
    body();
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    // Read only once descriptor 2 is back. The file is truncated on each call, so the text is that
    // of this body alone.
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(Diagnostics, StandardErrorByDefaultAndAgainOnceTheSinkIsRemoved)
{
    const platform::ScratchFolder folder("diagnostics");
    const std::string file = folder / "stderr.txt";
    EXPECT_EQ(StandardErrorOf(file,
                              [] {
                                  platform::Diagnostic("Vesk: one line\n");
                                  platform::DiagnosticF("Generator: no printer \"%s\"\n", "Office");
                              }),
              "Vesk: one line\nGenerator: no printer \"Office\"\n");

    std::vector<std::string> lines;
    // The call hands back the sink that was installed before; an empty one means standard error
    // was in use.
    EXPECT_FALSE(platform::SetDiagnosticSink([&](std::string_view line) { lines.emplace_back(line); }));
    // Nothing on descriptor 2 shows that a sink takes the place of standard error instead of being
    // added to it.
    EXPECT_EQ(StandardErrorOf(file, [] { platform::DiagnosticF("%s %d\n", "QUVO Target version too high:", 9); }), "");
    EXPECT_EQ(lines, std::vector<std::string>{"QUVO Target version too high: 9\n"});

    // An empty sink brings standard error back, and the one returned is the lambda installed
    // above.
    EXPECT_TRUE(platform::SetDiagnosticSink({}));
    EXPECT_EQ(StandardErrorOf(file, [] { platform::Diagnostic("back\n"); }), "back\n");
    EXPECT_EQ(lines.size(), 1u);
}

TEST(Diagnostics, LongFormattedLinesArriveWhole)
{
    std::vector<std::string> lines;
    const auto previous = platform::SetDiagnosticSink([&](std::string_view line) { lines.emplace_back(line); });
    // Makes a line of 1042 characters (18 before the path, 24 after it), which must reach the sink
    // in one call and uncut.
    const std::string path(1000, 'p');
    platform::DiagnosticF("history-file SQL: %s cannot be opened: %s\n", path.c_str(), "gone");
    // The sink refers to the local `lines`, so it has to be replaced before the test returns.
    platform::SetDiagnosticSink(previous);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "history-file SQL: " + path + " cannot be opened: gone\n");
}

}  // namespace
