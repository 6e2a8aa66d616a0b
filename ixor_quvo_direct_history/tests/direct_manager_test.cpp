// The per-folder manager: shared handles counted by use, selections on worker threads, release.
#include "DuskelcapiManager.h"
#include "IxorQuvoDirectHda.h"
#include "program_folder.h"
#include "quvo_folder.h"

#include "ixorplugincreator/IxorPluginCreator.h"

#include <gtest/gtest.h>
#include <platform/stuck_share.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

using namespace QuvoDirect;
using namespace std::chrono_literals;

namespace {

const bool gFolders = quvotest::UseProgramFolder(VESK_BIN_DIR);

// A folder the manager accepts for selection; the selection itself is the test's.
struct MarkedFolder {
    quvotest::ScratchFolder folder;
    MarkedFolder() { std::ofstream(folder / "T_00000300010000000.quvo") << ""; }
    const char* Path() const { return folder.Path().c_str(); }
};

// A selection the test lets end when it wants, with the code it wants.
struct Gate {
    std::mutex mutex;
    std::condition_variable cv;
    bool open = false;
    int result = 0;
    std::atomic<int> calls{0};

    CDuskelcapiManager::Selector Selector()
    {
        return [this](void*, const std::string&) {
            ++calls;
            std::unique_lock lock(mutex);
            cv.wait(lock, [this] { return open; });
            return result;
        };
    }
    void Open(int code)
    {
        {
            const std::lock_guard lock(mutex);
            open = true;
            result = code;
        }
        cv.notify_all();
    }
};

// The library answers 1.0 from duskel_time_from_ptime only for a handle that is not live.
bool Live(CDuskelcapiManager& manager, void* handle)
{
    return manager.GetDuskelcapiWrapper().duskel_time_from_ptime(handle, 0.0) != 1.0;
}

// Polls for something another thread finishes; the minute is only how long a failing test takes.
template <class F>
bool Eventually(F condition)
{
    for (int i = 0; i < 6000; ++i) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(10ms);
    }
    return condition();
}

}  // namespace

TEST(DirectManager, TwoObjectsOnOneFolderShareOneHandleFreedOnce)
{
    ASSERT_TRUE(gFolders);
    quvotest::ScratchFolder folder;
    quvotest::GroupSpec spec;
    quvotest::WriteGroup(folder.Path(), spec);
    CDuskelcapiManager manager;
    const std::string connect = "T=1;P=" + folder.Path() + ";";
    auto first = std::make_unique<IxorQuvoDirectHda>(manager);
    auto second = std::make_unique<IxorQuvoDirectHda>(manager);
    ASSERT_EQ(first->Connect(connect.c_str()), 0);
    ASSERT_EQ(second->Connect(connect.c_str()), 0);
    void* const handle = first->Handle();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(second->Handle(), handle);
    EXPECT_EQ(manager.UseCount(folder.Path()), 2);
    EXPECT_EQ(manager.GetDuskelcapiWrapper().BoundCount(), 54);

    first.reset();
    EXPECT_EQ(manager.UseCount(folder.Path()), 1);
    EXPECT_TRUE(Live(manager, handle));
    second.reset();
    EXPECT_EQ(manager.UseCount(folder.Path()), 0);
    EXPECT_FALSE(Live(manager, handle));
    // An object that never connected releases nothing.
    IxorQuvoDirectHda idle(manager);
    EXPECT_EQ(idle.Handle(), nullptr);
}

// Each refused with its cause, for the text that tells the engineer what to mend.
TEST(DirectManager, FoldersWithoutHistoryFilesAreRefused)
{
    quvotest::ScratchFolder folder;
    std::filesystem::create_directory(folder / "T_0000030001000000.quvo");  // a folder named like a file
    std::ofstream(folder / "plain.txt") << "x";
    CDuskelcapiManager manager;
    void* handle = nullptr;
    EXPECT_EQ(manager.Init(folder.Path().c_str(), &handle), HDA_FOLDER_EMPTY);
    EXPECT_EQ(manager.Init((folder / "plain.txt").c_str(), &handle), HDA_FOLDER_UNLISTABLE);
    EXPECT_EQ(manager.Init((folder.Path() + "/plain.txt/below").c_str(), &handle), HDA_FOLDER_MISSING);
    EXPECT_EQ(manager.Init((folder / "missing").c_str(), &handle), HDA_FOLDER_MISSING);
    EXPECT_EQ(manager.Init("", &handle), HDA_FOLDER_MISSING);
    EXPECT_EQ(manager.Init(nullptr, &handle), 13);
    EXPECT_EQ(manager.Init(folder.Path().c_str(), nullptr), 13);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(manager.UseCount(folder.Path()), 0);
}

// A folder on a share that stopped answering: its check gives up after the read time limit and
// says so, the same folder is refused at once while the share still holds it, another folder
// connects meanwhile, and the folder connects once the share answers again. A selection the
// library gave up for the same cause is told alike.
TEST(DirectManager, AFolderThatDoesNotAnswerIsRefusedAsSuchUntilItAnswers)
{
    MarkedFolder stuck;
    MarkedFolder healthy;
    Gate gate;
    gate.Open(0);
    CDuskelcapiManager manager(gate.Selector(), 10s, 10s);
    void* handle = nullptr;
    {
        platform::testing::StuckShare share(stuck.Path());
        EXPECT_EQ(manager.Init(stuck.Path(), &handle), HDA_FOLDER_NO_ANSWER);
        EXPECT_EQ(share.Held(), 1);
        EXPECT_EQ(manager.Init(stuck.Path(), &handle), HDA_FOLDER_NO_ANSWER);
        EXPECT_EQ(share.Held(), 1);
        EXPECT_EQ(handle, nullptr);
        EXPECT_EQ(gate.calls.load(), 0);

        void* other = nullptr;
        ASSERT_EQ(manager.Init(healthy.Path(), &other), 0);
        EXPECT_NE(other, nullptr);
        manager.Shut(other);
        share.Release();
    }
    ASSERT_EQ(manager.Init(stuck.Path(), &handle), 0);
    EXPECT_NE(handle, nullptr);
    manager.Shut(handle);

    Gate gaveUp;
    gaveUp.Open(QUVO_ERR_NO_ANSWER);
    CDuskelcapiManager giving(gaveUp.Selector(), 10s, 10s);
    handle = nullptr;
    EXPECT_EQ(giving.Init(stuck.Path(), &handle), HDA_FOLDER_NO_ANSWER);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(giving.UseCount(stuck.Path()), 0);
}

// Without duskelcapi.so beside the plug-in the folder cannot be opened, and the thread's load
// problem names the library and the folder it was looked for in, for the message the user reads.
TEST(DirectManager, AMissingLibraryIsNamedWithItsFolder)
{
    MarkedFolder history;
    quvotest::ScratchFolder empty;
    CDuskelcapiWrapper::SetLibraryFolder(empty.Path());
    ixorplugincreator::ClearLoadProblem();
    CDuskelcapiManager manager;
    void* handle = nullptr;
    EXPECT_EQ(manager.Init(history.Path(), &handle), 8);
    CDuskelcapiWrapper::SetLibraryFolder(VESK_BIN_DIR);
    const ixorplugincreator::LoadProblem problem = ixorplugincreator::LastLoadProblem();
    EXPECT_EQ(problem.kind, ixorplugincreator::LoadProblem::MISSING);
    EXPECT_EQ(problem.file, "duskelcapi.so");
    EXPECT_EQ(problem.folder, empty.Path());
    EXPECT_EQ(handle, nullptr);
}

TEST(DirectManager, AFailedSelectionIsReportedAndItsHandleFreed)
{
    MarkedFolder folder;
    Gate gate;
    gate.Open(19);
    CDuskelcapiManager manager(gate.Selector());
    void* handle = nullptr;
    EXPECT_EQ(manager.Init(folder.Path(), &handle), 8);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(manager.UseCount(folder.Path()), 0);
    EXPECT_FALSE(manager.IsProcessing());
    // The next try selects again rather than finding a dead entry.
    EXPECT_EQ(manager.Init(folder.Path(), &handle), 8);
    EXPECT_EQ(gate.calls.load(), 2);
}

TEST(DirectManager, InitWakesAsSoonAsTheSelectionEnds)
{
    MarkedFolder folder;
    Gate gate;
    CDuskelcapiManager manager(gate.Selector());  // the full 21-second wait
    std::thread opener([&] {
        // Ends the selection once it has begun, while Init waits for it.
        while (gate.calls.load() == 0) std::this_thread::yield();
        gate.Open(0);
    });
    void* handle = nullptr;
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(manager.Init(folder.Path(), &handle), 0);
    // Woken by the end, not by the 21 seconds: a bound far from both, whatever the load.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 15s);
    opener.join();
    EXPECT_NE(handle, nullptr);
    EXPECT_EQ(manager.Shut(handle), 0);
    EXPECT_EQ(manager.UseCount(folder.Path()), 0);
}

TEST(DirectManager, ASelectionStillRunningGives0AndKeepsOtherFoldersOut)
{
    MarkedFolder slow;
    MarkedFolder other;
    Gate gate;
    CDuskelcapiManager manager(gate.Selector(), 100ms, 100ms);
    void* handle = nullptr;
    EXPECT_EQ(manager.Init(slow.Path(), &handle), 0);  // still selecting after the wait
    EXPECT_NE(handle, nullptr);
    EXPECT_TRUE(manager.IsProcessing());
    void* otherHandle = nullptr;
    EXPECT_EQ(manager.Init(other.Path(), &otherHandle), 1);
    EXPECT_EQ(otherHandle, nullptr);
    EXPECT_EQ(manager.UseCount(other.Path()), 0);

    // Releasing the last use while it still runs hands the handle to the selection thread.
    EXPECT_EQ(manager.Shut(handle), 3);
    EXPECT_TRUE(manager.IsProcessing());
    gate.Open(0);
    EXPECT_TRUE(Eventually([&] { return manager.UseCount(slow.Path()) == 0 && !manager.IsProcessing(); }));
    EXPECT_FALSE(Live(manager, handle));
}

TEST(DirectManager, ReleasingOneFolderNeverWaitsForAnothersSelection)
{
    MarkedFolder known;
    MarkedFolder slow;
    Gate knownGate;
    knownGate.Open(0);
    Gate slowGate;
    std::atomic<int> which{0};
    CDuskelcapiManager manager(
        [&](void* h, const std::string& f) {
            return which++ == 0 ? knownGate.Selector()(h, f) : slowGate.Selector()(h, f);
        },
        100ms, 60s);  // a stop that waited for the other folder would wait the whole minute
    void* knownHandle = nullptr;
    ASSERT_EQ(manager.Init(known.Path(), &knownHandle), 0);
    void* slowHandle = nullptr;
    ASSERT_EQ(manager.Init(slow.Path(), &slowHandle), 0);
    ASSERT_TRUE(manager.IsProcessing());

    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(manager.Shut(knownHandle), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 30s);
    EXPECT_EQ(manager.UseCount(known.Path()), 0);
    EXPECT_TRUE(manager.IsProcessing());  // the other folder's selection runs on, untouched
    EXPECT_EQ(manager.UseCount(slow.Path()), 1);

    slowGate.Open(0);
    EXPECT_EQ(manager.StopOperation(slowHandle), 0);
    EXPECT_EQ(manager.Shut(slowHandle), 0);
    EXPECT_EQ(manager.UseCount(slow.Path()), 0);
}
