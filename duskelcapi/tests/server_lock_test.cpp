// The system-wide indexer lock: exclusion between holders, time-outs, and that even the first
// index update of a context waits for it.
#include "server_test_support.h"

#include "server/indexer_lock.h"

#include <atomic>
#include <chrono>
#include <thread>

using namespace duskel;
using namespace duskel::servertest;

TEST(ServerLock, HoldersExcludeEachOtherAndWaitsTimeOut)
{
    UseTestIndexerLock();
    server::IndexerLock first;
    server::IndexerLock second;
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

TEST(ServerLock, TheFirstIndexUpdateOfAFolderWaitsForTheLock)
{
    UseTestIndexerLock();
    ScratchFolder folder;
    GroupSpec spec;
    WriteGroup(folder.Path(), spec);
    WireClient client;

    server::IndexerLock other;  // another process building an index
    ASSERT_TRUE(other.Open());
    ASSERT_TRUE(other.Acquire(std::chrono::milliseconds(0)));
    std::atomic<bool> done{false};
    std::uint8_t status = 0xEE;
    std::thread setter([&] {
        status = client.SetFolder(folder.Path());
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(done.load()) << "the index was updated while another holder had the lock";
    EXPECT_FALSE(std::filesystem::exists(folder / "quvoindex.dat"));
    other.Release();
    setter.join();
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(std::filesystem::exists(folder / "quvoindex.dat"));
    EXPECT_TRUE(server::ProbeContext(client.context())->hasIndex);
}

TEST(ServerLock, TheLockFileFollowsTheSetting)
{
    ::setenv("DUSKEL_INDEXER_LOCK", "/tmp/some-other.lock", 1);
    EXPECT_EQ(server::IndexerLockPath(), "/tmp/some-other.lock");
    ::unsetenv("DUSKEL_INDEXER_LOCK");
    EXPECT_NE(server::IndexerLockPath().find("duskelindexer"), std::string::npos);
    UseTestIndexerLock();
}
