// The waits of the data engine's requests for another program's index work, told through the
// plug-in contract to the notice of the thread that made each request, and ended at its word.
#include "fetchwell_connection.h"
#include "program_folder.h"
#include "quvo_folder.h"

#include "Fetchwell/Fetchwell.h"
#include "platform/lock_holder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace quvotest;

namespace {

const bool gFolders = quvotest::UseProgramFolder(VESK_BIN_DIR);

// What the notices of the requests heard, one list each, under one lock so that the test can wait
// for what any of them is told; a request's wait ends once its notice is told to stop it.
class Heard {
public:
    Fetchwell::WaitNotice Notice(int request)
    {
        return [this, request](const std::string& folder) {
            const std::lock_guard guard(mutex_);
            calls_[request].push_back(folder);
            changed_.notify_all();
            return stop_[request];
        };
    }
    // Returns once `what` holds; false when it did not within the hang guard's minutes.
    template <typename What>
    bool WaitFor(What what)
    {
        std::unique_lock hold(mutex_);
        return changed_.wait_for(hold, std::chrono::minutes(2), [&] { return what(calls_); });
    }
    void Mark(int request)
    {
        const std::lock_guard guard(mutex_);
        marked_[request] = true;
        changed_.notify_all();
    }
    bool Marked(int request) const { return marked_[request]; }  // under the lock, in WaitFor
    void Stop(int request)
    {
        const std::lock_guard guard(mutex_);
        stop_[request] = true;
    }
    std::size_t Count(int request)
    {
        const std::lock_guard guard(mutex_);
        return calls_[request].size();
    }
    std::set<std::string> Folders(int request)
    {
        const std::lock_guard guard(mutex_);
        std::set<std::string> folders(calls_[request].begin(), calls_[request].end());
        folders.erase(std::string());
        return folders;
    }
    // The end of the request's last wait was told.
    bool Ended(int request)
    {
        const std::lock_guard guard(mutex_);
        return !calls_[request].empty() && calls_[request].back().empty();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> calls_[2];
    bool stop_[2] = {false, false};
    bool marked_[2] = {false, false};
};

}  // namespace

// Two pieces of work, each on a thread of its own with its own notice (two progress dialogs):
// one reads data of a folder another program is indexing, the other browses a second such folder.
// Each is told of its own folder alone, and the word of each ends its own wait while the other
// program still holds the lock. The history plug-in and the browser each select their folder (each
// library keeps its own handles), and the history library runs one request at a time, so the
// browse waits its turn until the read's wait is ended and then waits for its own folder.
TEST(DirectWaitNotice, TwoRequestsInTwoThreadsAreEachToldOfTheirOwnWaitAlone)
{
    ASSERT_TRUE(gFolders);
    ScratchFolder readFolder;
    ScratchFolder browseFolder;
    WriteGroup(readFolder.Path(), GroupSpec{});
    WriteGroup(browseFolder.Path(), GroupSpec{});
    platform::LockHolder readHeld(readFolder.Path() + "/quvoindex.lock");
    platform::LockHolder browseHeld(browseFolder.Path() + "/quvoindex.lock");
    ASSERT_TRUE(readHeld.held());
    ASSERT_TRUE(browseHeld.held());
    QuvoConnection reading(readFolder.Path());
    QuvoConnection browsing(browseFolder.Path());

    constexpr int kRead = 0;
    constexpr int kBrowse = 1;
    Heard heard;
    // Ended by their notices, not by their bound: neither is told as one another program held on to.
    std::atomic<int> gaveUp{0};
    const Fetchwell::WaitGaveUp heldOn = [&gaveUp](const std::string&) { ++gaveUp; };
    using Calls = std::vector<std::string>[2];
    std::thread reader([&] {
        const Fetchwell::WaitNoticeScope told(heard.Notice(kRead), heldOn);
        std::vector<Fetchwell::BatchInfo> batches;
        const std::string instrument = "Instrument(1)";
        const std::string group = "Group(1)";
        (void)reading->GetBatchList(&instrument, &group, &batches);
    });
    const bool readWaited = heard.WaitFor([](const Calls& calls) { return !calls[kRead].empty(); });
    std::thread browser([&] {
        const Fetchwell::WaitNoticeScope told(heard.Notice(kBrowse), heldOn);
        heard.Mark(kBrowse);
        std::vector<std::string> instruments;
        (void)browsing->GetInstrumentList(&instruments);
    });
    // The read's wait goes on, and is told again, while the browse has its notice: a notice of the
    // process, not of the thread, would hear it there.
    bool toldApart = heard.WaitFor([&](const Calls&) { return heard.Marked(kBrowse); });
    const std::size_t before = heard.Count(kRead);
    toldApart = toldApart && heard.WaitFor([&](const Calls& calls) {
        return calls[kRead].size() > before || !calls[kBrowse].empty();
    });
    heard.Stop(kRead);
    const bool browseWaited =
        readWaited && heard.WaitFor([](const Calls& calls) { return !calls[kBrowse].empty(); });
    heard.Stop(kBrowse);
    if (!readWaited || !browseWaited) {
        // A wait that was never told is never ended by the test: the other program lets go.
        readHeld.Release();
        browseHeld.Release();
    }
    reader.join();
    browser.join();
    ASSERT_TRUE(readWaited) << "the read's wait was not told to its notice";
    ASSERT_TRUE(browseWaited) << "the browse's wait was not told to its notice";
    EXPECT_TRUE(toldApart);

    EXPECT_EQ(heard.Folders(kRead), std::set<std::string>{readFolder.Path()});
    EXPECT_EQ(heard.Folders(kBrowse), std::set<std::string>{browseFolder.Path()});
    EXPECT_TRUE(heard.Ended(kRead));
    EXPECT_TRUE(heard.Ended(kBrowse));
    EXPECT_EQ(gaveUp.load(), 0);
    EXPECT_TRUE(readHeld.held() && browseHeld.held()) << "a wait ended only when the lock went";
}
