// The directory watch of a reading context: what counts as a change, one refresh per change,
// and that closing a context always ends its watch thread.
#include "server_test_support.h"

#include "protocol/diagnostics.h"
#include "server/directory_watch.h"
#include "server/thread_guard.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

using namespace duskel;
using namespace duskel::servertest;

namespace {

// Waits for `done`, a minute at most (only a watch that never comes takes that long).
template <typename Done>
bool WaitFor(Done done)
{
    for (int i = 0; i < 6000; ++i) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

void Touch(const std::string& path)
{
    std::ofstream out(path, std::ios::app);
    out << 'x';
}

struct WatchedGroupFolder {
    ScratchFolder folder;
    GroupSpec spec;
    WireClient client;

    WatchedGroupFolder()
    {
        spec.samplesPerFile = 10;
        spec.finishLast = false;
        WriteGroup(folder.Path(), spec);
        EXPECT_EQ(client.SetFolder(folder.Path()), 0);
        EXPECT_EQ(client.SelectInstrument(spec.inst1), 0);
        EXPECT_EQ(client.Open(1), 0);
        EXPECT_EQ(client.SetByte(wire::op::kDirection, 1), 0);
        EXPECT_EQ(client.SetTime(wire::op::kInterval, 0), 0);
        EXPECT_EQ(client.Call(wire::op::kSetEarliest), 0);
    }
    server::ContextProbe Probe() const { return *server::ProbeContext(client.context()); }
    // Waits until the watch thread has dealt with every change made before this call: the stop
    // file comes after them in its queue and ends it. The next read starts a new watch.
    bool Drain()
    {
        Touch(folder / std::string(server::kStopFileName));
        const bool ended = WaitFor([&] { return Probe().watchEnded; });
        std::filesystem::remove(folder / std::string(server::kStopFileName));
        return ended;
    }
};

}  // namespace

TEST(ServerWatch, WhichNamesCount)
{
    server::WatchedGroup group;
    group.inst1 = 0x1234;
    group.inst2 = -1;
    group.procr = -1;
    group.redundancy = -1;
    group.lowestSeries = 0;
    group.highestSeries = 3;
    group.group = 1;
    struct Case {
        const char* name;
        bool counts;
    };
    const Case cases[] = {
        {"T_001234000100000A.quvo", true},
        {"T_001234000100000A.QUVO", true},
        {"sub/T_001234000100000A.quvo", true},
        {"T_001234000200000A.quvo", false},  // another group
        {"T_001235000100000A.quvo", false},  // another instrument
        {"T_001234040100000A.quvo", false},  // series 4 is outside 0..3
        {"T_001234XX000100000A.quvo", false},  // letters the set does not have
        {"quvoindex.dat", false},
        {"QUVOINDEX.DAT-journal", false},
        {"terminate.run", false},
        {"001234000100000A.quvo", true},  // 20 characters: the shortest that counts
        {"01234000100000A.quvo", false},
        {"T_001234000100000A.txt", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(server::CountsAsChange(c.name, group), c.counts) << c.name;
    }
    const std::string longName = std::string(90, 'a') + "_001234000100000A.quvo";
    EXPECT_FALSE(server::CountsAsChange(longName, group)) << "over 100 characters";
}

TEST(ServerWatch, AnAppendedFileRefreshesOnceAndOnlyOnce)
{
    WatchedGroupFolder g;
    wire::Item item;
    ASSERT_TRUE(g.client.NextItem(item));
    const server::ContextProbe before = g.Probe();
    EXPECT_TRUE(before.watching);

    // Reads without a change do not refresh.
    ASSERT_TRUE(g.client.NextItem(item));
    EXPECT_EQ(g.Probe().refreshes, before.refreshes);

    // The recorder's file, with more samples, takes the place of the one read, and its mode is
    // set: two changes, each one event, counted before the next read; they make one refresh.
    ScratchFolder aside;
    GroupSpec longer = g.spec;
    longer.samplesPerFile = 15;
    WriteGroup(aside.Path(), longer);
    const std::string name = qw::FileName("T", g.spec.inst1, 0, g.spec.group, 0);
    std::filesystem::rename(aside / name, g.folder / name);
    std::filesystem::permissions(g.folder / name, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    ASSERT_TRUE(WaitFor([&] { return g.Probe().changes >= before.changes + 2; }));
    EXPECT_EQ(g.Probe().changes, before.changes + 2);

    ASSERT_TRUE(g.client.NextItem(item));
    EXPECT_EQ(g.Probe().refreshes, before.refreshes + 1);
    ASSERT_TRUE(g.client.NextItem(item));
    EXPECT_EQ(g.Probe().refreshes, before.refreshes + 1);

    // The new samples are there to be read.
    int more = 1;
    while (g.client.NextItem(item)) {
        ++more;
    }
    EXPECT_EQ(g.client.Status(), wire::status::kEndForward);
    EXPECT_EQ(more + 3, 15);
}

TEST(ServerWatch, TheIndexAndOtherGroupsDoNotCount)
{
    WatchedGroupFolder g;
    const std::int32_t changes = g.Probe().changes;
    Touch(g.folder / "quvoindex.dat");
    GroupSpec other = g.spec;
    other.group = 2;
    WriteGroup(g.folder.Path(), other);
    other.group = 1;
    other.inst1 = 0x4321;
    WriteGroup(g.folder.Path(), other);
    // A file of the group itself, written last (one write, one change); the stop file after it
    // shows the watch dealt with everything before.
    Touch(g.folder / qw::FileName("T", g.spec.inst1, 0, 1, 0));
    ASSERT_TRUE(g.Drain());
    EXPECT_EQ(g.Probe().changes, changes + 1);
}

TEST(ServerWatch, ClosingTheReadOrTheContextStopsTheWatch)
{
    WatchedGroupFolder g;
    EXPECT_TRUE(g.Probe().watching);
    ASSERT_EQ(g.client.Call(wire::op::kClose), 0);
    EXPECT_FALSE(g.Probe().watching);
    EXPECT_FALSE(std::filesystem::exists(g.folder / "terminate.run"));

    ASSERT_EQ(g.client.Open(1), 0);
    EXPECT_TRUE(g.Probe().watching);
}

TEST(ServerWatch, AWatchWhoseStopFileCannotBeWrittenIsStillJoined)
{
    ScratchFolder folder;
    GroupSpec spec;
    WriteGroup(folder.Path(), spec);
    // A folder of that name where the stop file would go: the file cannot be created.
    std::filesystem::create_directory(folder / "terminate.run");
    const std::size_t before = server::ContextCount();
    {
        WireClient client;
        ASSERT_EQ(client.SetFolder(folder.Path()), 0);
        ASSERT_EQ(client.SelectInstrument(spec.inst1), 0);
        ASSERT_EQ(client.Open(1), 0);
        EXPECT_TRUE(server::ProbeContext(client.context())->watching);
        ASSERT_EQ(client.Call(wire::op::kClose), 0);
        EXPECT_FALSE(server::ProbeContext(client.context())->watching);
        ASSERT_EQ(client.Open(1), 0);
    }  // the context goes while its watch runs
    EXPECT_EQ(server::ContextCount(), before);
}

TEST(ServerWatch, AStopFileOfSomeoneElseDoesNotLeaveTheContextBlind)
{
    WatchedGroupFolder g;
    wire::Item item;
    ASSERT_TRUE(g.client.NextItem(item));
    // Another process (or another context) stops every watch of the folder.
    Touch(g.folder / "terminate.run");
    std::filesystem::remove(g.folder / "terminate.run");
    ASSERT_TRUE(WaitFor([&] { return g.Probe().watchEnded; }));

    // The next read starts the watch again, so later changes are seen.
    ASSERT_TRUE(g.client.NextItem(item));
    const server::ContextProbe after = g.Probe();
    GroupSpec longer = g.spec;
    longer.samplesPerFile = 12;
    WriteGroup(g.folder.Path(), longer);
    ASSERT_TRUE(WaitFor([&] { return g.Probe().changes > after.changes; }));
}

TEST(ServerWatch, DirectoryWatchAloneCountsAndStops)
{
    ScratchFolder folder;
    std::filesystem::create_directory(folder / "sub");
    std::atomic<std::int32_t> changes{0};
    server::WatchedGroup group;
    group.inst1 = 0x1234;
    group.procr = -1;
    group.redundancy = -1;
    group.lowestSeries = 0;
    group.highestSeries = 0;
    group.group = 1;
    server::DirectoryWatch watch;
    ASSERT_TRUE(watch.Start(folder.Path(), group, &changes));
    Touch(folder / "sub/T_0012340001000001.quvo");
    ASSERT_TRUE(WaitFor([&] { return changes.load() > 0; }));
    watch.Stop();
    EXPECT_FALSE(watch.Running());
    EXPECT_EQ(watch.ExitCode(), 0);
}

namespace {

std::atomic<int> gWatchFailures{0};

void CountWatchFailure(std::string_view line)
{
    if (line.find("directory watch ended by an exception") != std::string_view::npos) {
        ++gWatchFailures;
    }
}

}  // namespace

TEST(ServerWatch, AWatchBodyThatThrowsLeavesTheContextReading)
{
    const DiagnosticSink previous = SetDiagnosticSink(&CountWatchFailure);
    server::InjectThreadFault(server::ThreadBody::Watch);
    WatchedGroupFolder g;
    EXPECT_EQ(gWatchFailures.load(), 1);
    // The read goes on without the watch: every sample comes.
    int items = 0;
    wire::Item item;
    while (g.client.NextItem(item)) {
        ++items;
    }
    EXPECT_EQ(items, g.spec.samplesPerFile);
    // A new open watches again.
    ASSERT_EQ(g.client.Call(wire::op::kClose), 0);
    ASSERT_EQ(g.client.Open(1), 0);
    EXPECT_TRUE(g.Probe().watching);
    GroupSpec longer = g.spec;
    longer.samplesPerFile = 12;
    const server::ContextProbe before = g.Probe();
    WriteGroup(g.folder.Path(), longer);
    EXPECT_TRUE(WaitFor([&] { return g.Probe().changes > before.changes; }));
    SetDiagnosticSink(previous);
}
