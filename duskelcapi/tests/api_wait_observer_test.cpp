// Whom the loaded library tells of a wait for another process's index work: the observer of the
// thread that made the request, in place of the process-wide one, which still hears the threads
// that set none.
#include "api_loader.h"
#include "server_test_support.h"

#include "platform/lock_holder.h"
#include "server/indexer_lock.h"

#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace duskel;
using namespace duskel::servertest;
using duskel::apitest::Api;

namespace {

// What one observer was told; it ends each wait at once.
struct Told {
    std::mutex mutex;
    std::vector<std::pair<std::string, int>> calls;

    static int Observe(const char* folder, int waiting, void* context)
    {
        auto* told = static_cast<Told*>(context);
        const std::lock_guard guard(told->mutex);
        told->calls.emplace_back(folder != nullptr ? folder : "", waiting);
        return 1;
    }
    std::vector<std::pair<std::string, int>> Calls()
    {
        const std::lock_guard guard(mutex);
        return calls;
    }
};

// Selects `folder` on a new handle of its own; what the selection answers once its wait was ended
// is no matter here.
void SelectOnNewHandle(const std::string& folder)
{
    void* handle = Api().duskel_new_duskel(nullptr);
    ASSERT_NE(handle, nullptr);
    (void)Api().duskel_set_directory(handle, folder.c_str());
    Api().duskel_free_duskel(handle);
}

}  // namespace

TEST(ApiWaitObserver, AThreadsObserverHearsItsOwnWaitsInPlaceOfTheProcessOne)
{
    ASSERT_NE(Api().library, nullptr) << Api().error;
    ASSERT_NE(Api().duskel_set_thread_wait_observer, nullptr);
    ScratchFolder folder;
    GroupSpec spec;
    WriteGroup(folder.Path(), spec);
    platform::LockHolder other(server::IndexerLockPath(folder.Path()));
    ASSERT_TRUE(other.held());

    Told processWide;
    Told own;
    Told bystander;
    Api().duskel_set_wait_observer(&Told::Observe, &processWide);
    // A thread that set its own observer but makes no request is told nothing of another's wait.
    std::thread idle([&] { Api().duskel_set_thread_wait_observer(&Told::Observe, &bystander); });
    idle.join();
    std::thread caller([&] {
        Api().duskel_set_thread_wait_observer(&Told::Observe, &own);
        SelectOnNewHandle(folder.Path());
        Api().duskel_set_thread_wait_observer(nullptr, nullptr);
    });
    caller.join();
    const std::vector<std::pair<std::string, int>> ended{{folder.Path(), 1}, {folder.Path(), 0}};
    EXPECT_EQ(own.Calls(), ended);
    EXPECT_TRUE(processWide.Calls().empty()) << "the process-wide observer heard a thread's own wait";
    EXPECT_TRUE(bystander.Calls().empty());

    // Given back, the thread's waits reach the process-wide observer again, as they did before
    // threads could have their own.
    SelectOnNewHandle(folder.Path());
    EXPECT_EQ(processWide.Calls(), ended);
    EXPECT_EQ(own.Calls(), ended);
    Api().duskel_set_wait_observer(nullptr, nullptr);
    EXPECT_TRUE(other.held()) << "the waits ended only when the lock went";
}

// The loaded library answers how an ended wait ended: one ended by its observer (Cancel) did not
// reach its bound, and the holder's text is left empty.
TEST(ApiWaitObserver, AWaitItsObserverEndedIsNoWaitEndedAtItsBound)
{
    ASSERT_NE(Api().library, nullptr) << Api().error;
    ASSERT_NE(Api().duskel_get_wait_holder, nullptr);
    ScratchFolder folder;
    GroupSpec spec;
    WriteGroup(folder.Path(), spec);
    platform::LockHolder other(server::IndexerLockPath(folder.Path()));
    ASSERT_TRUE(other.held());
    struct Ends {
        std::vector<std::pair<int, std::string>> ends;
        static int Observe(const char*, int waiting, void* context)
        {
            if (waiting == 0) {
                char holder[64] = "unchanged";
                const int atBound = Api().duskel_get_wait_holder(holder, static_cast<int>(sizeof holder));
                static_cast<Ends*>(context)->ends.emplace_back(atBound, holder);
            }
            return 1;
        }
    } told;
    Api().duskel_set_thread_wait_observer(&Ends::Observe, &told);
    SelectOnNewHandle(folder.Path());
    Api().duskel_set_thread_wait_observer(nullptr, nullptr);
    const std::vector<std::pair<int, std::string>> ended{{0, ""}};
    EXPECT_EQ(told.ends, ended);
}
