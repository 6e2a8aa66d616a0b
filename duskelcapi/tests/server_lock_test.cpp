// The index lock of a folder: exclusion between holders, time-outs, that even the first index
// update of a folder waits for another process indexing it, that the wait is told and can be
// ended, and that nothing but that folder's own lock holds it up.
#include "server_test_support.h"

#include "platform/lock_holder.h"
#include "platform/scoped_env.h"
#include "protocol/diagnostics.h"
#include "server/indexer_lock.h"

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace duskel;
using namespace duskel::servertest;

namespace {

// What the library told of its waits, with a handshake on the first one and a chosen answer.
struct WaitLog {
    std::mutex mutex;
    std::condition_variable told;
    std::vector<std::pair<std::string, int>> calls;
    int answer = 0;

    static int Observe(const char* folder, int waiting, void* context)
    {
        auto* log = static_cast<WaitLog*>(context);
        const std::lock_guard guard(log->mutex);
        log->calls.emplace_back(folder, waiting);
        log->told.notify_all();
        return log->answer;
    }
    void WaitForFirst()
    {
        std::unique_lock hold(mutex);
        told.wait(hold, [&] { return !calls.empty(); });
    }
    std::vector<std::pair<std::string, int>> Calls()
    {
        const std::lock_guard guard(mutex);
        return calls;
    }
};

// Observes the library's waits for one scope.
class ObservedWaits {
public:
    explicit ObservedWaits(WaitLog& log) { server::SetIndexWaitObserver(&WaitLog::Observe, &log); }
    ~ObservedWaits() { server::SetIndexWaitObserver(nullptr, nullptr); }
    ObservedWaits(const ObservedWaits&) = delete;
    ObservedWaits& operator=(const ObservedWaits&) = delete;
};

bool AllAreAbout(const std::vector<std::pair<std::string, int>>& calls, const std::string& folder)
{
    return std::all_of(calls.begin(), calls.end(), [&](const auto& c) { return c.first == folder; });
}

// The waits the calls tell: each ends with one call of 0.
std::size_t Waits(const std::vector<std::pair<std::string, int>>& calls)
{
    return static_cast<std::size_t>(std::count_if(calls.begin(), calls.end(), [](const auto& c) { return c.second == 0; }));
}

// A bound of the test's own for the requests of one scope.
class ShortBound {
public:
    explicit ShortBound(std::chrono::milliseconds wait) { server::SetIndexerLockWait(wait); }
    ~ShortBound() { server::SetIndexerLockWait(server::kIndexerLockWait); }
    ShortBound(const ShortBound&) = delete;
    ShortBound& operator=(const ShortBound&) = delete;
};

std::mutex gDiagnosticsMutex;
std::string gDiagnostics;

// The library's diagnostic lines of one scope.
class Diagnostics {
public:
    Diagnostics()
    {
        const std::lock_guard guard(gDiagnosticsMutex);
        gDiagnostics.clear();
        previous_ = duskel::SetDiagnosticSink([](std::string_view line) {
            const std::lock_guard hold(gDiagnosticsMutex);
            gDiagnostics.append(line);
        });
    }
    ~Diagnostics() { duskel::SetDiagnosticSink(previous_); }
    Diagnostics(const Diagnostics&) = delete;
    Diagnostics& operator=(const Diagnostics&) = delete;
    std::string Text() const
    {
        const std::lock_guard guard(gDiagnosticsMutex);
        return gDiagnostics;
    }

private:
    duskel::DiagnosticSink previous_ = nullptr;
};

// Reads the open group forward from its earliest sample: the number of items.
int ReadAll(WireClient& client)
{
    EXPECT_EQ(client.SetByte(wire::op::kDirection, 1), 0);
    EXPECT_EQ(client.SetTime(wire::op::kInterval, 0), 0);
    EXPECT_EQ(client.Call(wire::op::kSetEarliest), 0);
    wire::Item item;
    int items = 0;
    while (client.NextItem(item)) ++items;
    return items;
}

}  // namespace

TEST(ServerLock, HoldersOfOneFolderExcludeEachOtherAndWaitsTimeOut)
{
    ScratchFolder folder;
    server::IndexerLock first;
    server::IndexerLock second;
    first.SetFolder(folder.Path());
    second.SetFolder(folder.Path());
    ASSERT_TRUE(first.Open());
    ASSERT_TRUE(second.Open());
    ASSERT_TRUE(first.Acquire(std::chrono::milliseconds(0)));
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(second.Acquire(std::chrono::milliseconds(60)));
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(60));
    first.Release();
    EXPECT_TRUE(second.Acquire(std::chrono::milliseconds(0)));
    second.Release();
}

TEST(ServerLock, TheFirstIndexUpdateOfAFolderWaitsForAnotherProcessIndexingIt)
{
    ScratchFolder folder;
    GroupSpec spec;
    WriteGroup(folder.Path(), spec);
    WireClient client;
    WaitLog log;
    const ObservedWaits observed(log);

    platform::LockHolder other(server::IndexerLockPath(folder.Path()));
    ASSERT_TRUE(other.held());
    std::uint8_t status = 0xEE;
    std::thread setter([&] { status = client.SetFolder(folder.Path()); });
    log.WaitForFirst();
    EXPECT_FALSE(std::filesystem::exists(folder / "quvoindex.dat"))
        << "the index was updated while another process had the lock";
    other.Release();
    setter.join();
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(std::filesystem::exists(folder / "quvoindex.dat"));
    EXPECT_TRUE(server::ProbeContext(client.context())->hasIndex);
    const auto calls = log.Calls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls.front().second, 1);
    EXPECT_EQ(calls.back().second, 0) << "the end of the wait was not told";
    EXPECT_TRUE(AllAreAbout(calls, folder.Path())) << "the wait named another folder";
}

TEST(ServerLock, TheObserverEndsTheWaitWhileTheLockIsStillHeld)
{
    ScratchFolder folder;
    GroupSpec spec;
    WriteGroup(folder.Path(), spec);
    WireClient client;
    WaitLog log;
    log.answer = 1;  // the user pressed Cancel
    const ObservedWaits observed(log);

    platform::LockHolder other(server::IndexerLockPath(folder.Path()));
    ASSERT_TRUE(other.held());
    // Returns with the lock still held: no release is coming.
    EXPECT_EQ(client.SetFolder(folder.Path()), 0);
    EXPECT_FALSE(server::ProbeContext(client.context())->hasIndex);
    EXPECT_FALSE(std::filesystem::exists(folder / "quvoindex.dat"));
    const auto calls = log.Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], std::make_pair(folder.Path(), 1));
    EXPECT_EQ(calls[1], std::make_pair(folder.Path(), 0));
}

// The observer told a wait's end can learn how it ended: at its bound with the lock still held,
// and by what; a wait the observer ended itself (Cancel) did not reach its bound.
TEST(ServerLock, TheObserverToldTheEndLearnsWhetherTheBoundEndedItAndWhatHoldsTheLock)
{
    struct Ends {
        int answer = 0;
        std::vector<std::pair<bool, std::string>> ends;
        static int Observe(const char*, int waiting, void* context)
        {
            auto* told = static_cast<Ends*>(context);
            if (waiting == 0) {
                std::string holder = "unchanged";
                const bool atBound = server::LastWaitEndedAtBound(&holder);
                told->ends.emplace_back(atBound, holder);
            }
            return told->answer;
        }
    };
    const struct {
        const char* name;
        int answer;
        bool atBound;
    } cases[] = {{"ended by the observer", 1, false}, {"ended by its bound", 0, true}};
    const ShortBound bound(std::chrono::milliseconds(100));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        GroupSpec spec;
        WriteGroup(folder.Path(), spec);
        Ends told;
        told.answer = c.answer;
        server::SetIndexWaitObserver(&Ends::Observe, &told);
        platform::LockHolder other(server::IndexerLockPath(folder.Path()));
        ASSERT_TRUE(other.held());
        WireClient client;
        EXPECT_EQ(client.SetFolder(folder.Path()), 0);
        server::SetIndexWaitObserver(nullptr, nullptr);
        ASSERT_EQ(told.ends.size(), 1u);
        EXPECT_EQ(told.ends[0].first, c.atBound);
        if (c.atBound)
            EXPECT_EQ(told.ends[0].second.rfind("process ", 0), 0u) << told.ends[0].second;
        else
            EXPECT_EQ(told.ends[0].second, "");
        EXPECT_TRUE(other.held());
    }
}

// Another program holds the folder's index lock and does not let go. The request that selects the
// folder waits its bound once and gives up while the lock is still held, saying which folder and
// what holds it; the open and the reads that follow, in other requests, do not wait again, and
// read the whole recording without the index.
TEST(ServerLock, AWaitPastItsBoundEndsOnceWhileTheLockIsHeldAndNamesTheHolder)
{
    ScratchFolder folder;
    GroupSpec spec;
    spec.files = 2;
    const std::vector<WrittenSample> written = WriteGroup(folder.Path(), spec);
    WaitLog log;
    const ObservedWaits observed(log);
    const ShortBound bound(std::chrono::milliseconds(100));
    const Diagnostics diagnostics;

    platform::LockHolder other(server::IndexerLockPath(folder.Path()));
    ASSERT_TRUE(other.held());
    WireClient client;
    EXPECT_EQ(client.SetFolder(folder.Path()), 0);
    EXPECT_FALSE(server::ProbeContext(client.context())->hasIndex);
    const auto selected = log.Calls();
    EXPECT_EQ(Waits(selected), 1u);
    ASSERT_FALSE(selected.empty());
    EXPECT_EQ(selected.front().second, 1);
    EXPECT_TRUE(AllAreAbout(selected, folder.Path()));
    const std::string said = diagnostics.Text();
    EXPECT_NE(said.find("QUVO The index of the history folder " + folder.Path() + " was not brought up to date"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find(server::IndexerLockPath(folder.Path())), std::string::npos) << said;
    EXPECT_NE(said.find("(process "), std::string::npos) << "what holds the lock is not named: " << said;

    ASSERT_EQ(client.SelectInstrument(spec.inst1), 0);
    ASSERT_EQ(client.Open(static_cast<int>(spec.group)), 0);
    EXPECT_EQ(ReadAll(client), static_cast<int>(written.size()));
    EXPECT_EQ(log.Calls(), selected) << "a later request waited again";
    EXPECT_FALSE(std::filesystem::exists(folder / "quvoindex.dat"));
    EXPECT_TRUE(other.held());

    // Once the other program has let go, a new selection indexes the folder as always.
    other.Release();
    EXPECT_EQ(client.SetFolder(folder.Path()), 0);
    EXPECT_TRUE(server::ProbeContext(client.context())->hasIndex);
}

// One bound for the request, not one for each wait in it: a wait that gave up leaves the lock's
// later tries without a wait, until the lock is had again.
TEST(ServerLock, AfterAWaitGaveUpTheLockIsOnlyTriedUntilItIsHadAgain)
{
    ScratchFolder folder;
    server::IndexerLock lock;
    lock.SetFolder(folder.Path());
    ASSERT_TRUE(lock.Open());
    WaitLog log;
    const ObservedWaits observed(log);
    platform::LockHolder other(server::IndexerLockPath(folder.Path()));
    ASSERT_TRUE(other.held());
    EXPECT_FALSE(lock.Acquire(std::chrono::milliseconds(50)));
    EXPECT_TRUE(lock.GaveUp());
    EXPECT_FALSE(lock.Acquire(std::chrono::hours(1)));  // returns at once, or the test hangs
    EXPECT_EQ(Waits(log.Calls()), 1u);
    other.Release();
    EXPECT_TRUE(lock.Acquire(std::chrono::hours(1)));
    EXPECT_FALSE(lock.GaveUp());
    lock.Release();
}

// Nothing but the folder's own lock, taken by a process indexing it, holds its indexing: not
// another folder's, not a file of the old machine-wide name that a stranger made and holds in the
// temporary folder, and not a link or pipe planted under the lock file's name (neither followed
// nor waited on).
TEST(ServerLock, OnlyTheFoldersOwnLockHoldsItsIndexing)
{
    ScratchFolder temporary;
    const platform::ScopedEnv tmpdir("TMPDIR", temporary.Path().c_str());
    // Where the index goes when the lock file is no plain file.
    ScratchFolder cache;
    const platform::ScopedEnv cacheHome("XDG_CACHE_HOME", cache.Path().c_str());
    struct Case {
        const char* name;
        std::function<std::unique_ptr<platform::LockHolder>(const std::string& folder, const std::string& other)> hold;
    };
    const std::string stranger = temporary / "duskelindexer.lock";
    const std::vector<Case> cases = {
        {"another folder's lock held",
         [](const std::string&, const std::string& other) {
             return std::make_unique<platform::LockHolder>(server::IndexerLockPath(other));
         }},
        {"a stranger's file in the temporary folder held",
         [&](const std::string&, const std::string&) {
             auto holder = std::make_unique<platform::LockHolder>(stranger);
             ::chmod(stranger.c_str(), 0600);
             return holder;
         }},
        {"a link to a held file",
         [&](const std::string& folder, const std::string&) {
             auto holder = std::make_unique<platform::LockHolder>(stranger);
             std::filesystem::create_symlink(stranger, server::IndexerLockPath(folder));
             return holder;
         }},
        {"a pipe",
         [](const std::string& folder, const std::string&) {
             ::mkfifo(server::IndexerLockPath(folder).c_str(), 0644);
             return std::unique_ptr<platform::LockHolder>();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        ScratchFolder otherFolder;
        GroupSpec spec;
        WriteGroup(folder.Path(), spec);
        WriteGroup(otherFolder.Path(), spec);
        const auto holder = c.hold(folder.Path(), otherFolder.Path());
        ASSERT_TRUE(holder == nullptr || holder->held());
        const std::string strangerBefore =
            std::filesystem::exists(stranger) ? std::to_string(std::filesystem::file_size(stranger)) : "none";
        WaitLog log;
        const ObservedWaits observed(log);
        WireClient client;
        EXPECT_EQ(client.SetFolder(folder.Path()), 0);
        EXPECT_TRUE(server::ProbeContext(client.context())->hasIndex);
        EXPECT_TRUE(log.Calls().empty()) << "the index update waited";
        const std::string strangerAfter =
            std::filesystem::exists(stranger) ? std::to_string(std::filesystem::file_size(stranger)) : "none";
        EXPECT_EQ(strangerAfter, strangerBefore);
        std::filesystem::remove(stranger);
    }
}

// The lock lies beside the index it guards, a plain file nobody else may write, and nothing is
// made in the temporary folder that all users share.
TEST(ServerLock, TheLockFileLiesBesideTheIndex)
{
    ScratchFolder folder;
    ScratchFolder temporary;
    const platform::ScopedEnv tmpdir("TMPDIR", temporary.Path().c_str());
    GroupSpec spec;
    WriteGroup(folder.Path(), spec);
    WireClient client;
    ASSERT_EQ(client.SetFolder(folder.Path()), 0);
    EXPECT_EQ(server::IndexerLockPath(folder.Path()), folder / "quvoindex.lock");
    struct stat st {};
    ASSERT_EQ(::lstat((folder / "quvoindex.lock").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0022, 0u) << "others may write the lock file";
    EXPECT_TRUE(std::filesystem::is_empty(temporary.Path()));
}
