// Tests of the plug-in creator against small plug-in libraries built for the purpose.
#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ixorplugincreator/IxorPluginCreator.h"
#include "platform/scratch_folder.h"
#include "plugins/test_counters.h"

namespace {

// Drives the creator's create and destroy calls with small libraries from a test folder and checks
// the result codes, the out pointer and the load and registry counts. What the creator loads and
// registers stays for the whole process, so cases mostly compare counts taken before and after a
// step. The libraries keep counters of their own, which the fixture reads from the already loaded
// image. The fixture sets the plug-in folder once, so a case that changes it has to put it back.
constexpr char kCounting[] = "ixortest_counting.dll";
constexpr char kNoDestroy[] = "ixortest_no_destroy.dll";
constexpr char kCreateFails[] = "ixortest_create_fails.dll";
constexpr char kThrowing[] = "ixortest_throwing.dll";
constexpr char kNesting[] = "ixortest_nesting.dll";
constexpr char kBusyOnce[] = "ixortest_busy_once.dll";

// Stands for an object the creator must not touch.
class Bystander final : public IxorPlugin {
public:
    explicit Bystander(bool* deleted) : deleted_(deleted) {}
    // Reports its own deletion through the caller's flag, which therefore has to outlive the
    // object.
    ~Bystander() override { *deleted_ = true; }
    Bystander(const Bystander&) = delete;
    Bystander& operator=(const Bystander&) = delete;
    int GetName(char*, int) override { return 0; }

private:
    bool* deleted_;
};

// A non-null start value for out pointers: finding null after a failed create proves that the
// creator wrote it. The flag is static because the static object's destructor still writes to it
// at process end.
IxorPlugin* Sentinel()
{
    static bool deleted = false;
    static Bystander bystander(&deleted);
    return &bystander;
}

class CreatorTest : public ::testing::Test {
protected:
    // Runs once before the first case, not before each one.
    static void SetUpTestSuite() { ixorplugincreator::SetPluginFolder(IXOR_TEST_PLUGIN_DIR); }

    // The counters of a test library the creator has loaded (the library stays loaded).
    static IxorTestCounters* Counters(const char* fileName)
    {
        // Resolved against the folder set at this moment, so it finds the library only while the
        // test folder is in force.
        const std::string path = ixorplugincreator::PluginPath(fileName);
        // RTLD_NOLOAD gives a handle only for a library that is already loaded. A null result
        // therefore means the creator has not loaded it, and asking does not load it either.
        void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (library == nullptr) return nullptr;
        void* symbol = dlsym(library, "IxorTestCountersOf");
        dlclose(library);  // drops only our own reference
        if (symbol == nullptr) return nullptr;
        IxorTestCountersFn fn = nullptr;
        // Copies the bits because dlsym returns an object pointer and the call needs a function
        // pointer.
        __builtin_memcpy(&fn, &symbol, sizeof(fn));
        return fn();
    }
};

TEST_F(CreatorTest, PluginPathMapsWindowsNamesIntoThePluginFolder)
{
    const std::string folder = IXOR_TEST_PLUGIN_DIR;
    // Only an ending that follows at least one character is replaced: "x.dll" has 5 characters, so
    // its last 4 become ".so", while ".dll" is no longer than the ending and stays. "x.dll.bak"
    // ends in ".bak" and is kept too. An empty expected path marks a name that is refused.
    const struct {
        const char* name;
        std::string path;
    } cases[] = {
        {"x.dll", folder + "/x.so"},
        {"x.DLL", folder + "/x.so"},
        {"x.Dll", folder + "/x.so"},
        {"x.so", folder + "/x.so"},
        {"x", folder + "/x"},
        {"x.dll.bak", folder + "/x.dll.bak"},
        {"", ""},
        {".dll", folder + "/.dll"},
        {"sub/x.dll", ""},
        {"/usr/lib/x.dll", ""},
        {"..", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ixorplugincreator::PluginPath(c.name), c.path) << c.name;
}

TEST_F(CreatorTest, UnloadableNamesGive3AndANullObject)
{
    const std::size_t loaded = ixorplugincreator::LoadedLibraryCount();
    const std::size_t registered = ixorplugincreator::RegisteredLibraryCount();
    // The names fail at different points: null before any path is built, the empty name and the
    // two holding a "/" in PluginPath, the others in dlopen. "ixortest_counting.dll.so" does not
    // end in ".dll", so it is looked for under exactly that name.
    const char* const names[] = {"ixortest_missing.dll", "", nullptr, "../ixorplugincreator_plugins/ixortest_counting.dll",
                                 IXOR_TEST_PLUGIN_DIR "/ixortest_counting.dll", "ixortest_counting.dll.so"};
    for (const char* name : names) {
        IxorPlugin* object = Sentinel();
        EXPECT_EQ(IxorPluginCreator::CreateObject(name, &object), IXOR_LOAD_FAILED) << (name ? name : "(null)");
        EXPECT_EQ(object, nullptr);
    }
    // The load count rises only after dlopen succeeds and the entry is added later still, so
    // neither may move here.
    EXPECT_EQ(ixorplugincreator::LoadedLibraryCount(), loaded);
    EXPECT_EQ(ixorplugincreator::RegisteredLibraryCount(), registered);
}

// A library that cannot be loaded is named with the folder it was looked for in and the reason, so
// the program can tell the user what is missing.
TEST_F(CreatorTest, LoadProblemsNameTheFileTheFolderAndTheReason)
{
    using Problem = ixorplugincreator::LoadProblem;
    platform::ScratchFolder scratch("ixortest-broken");
    {
        // The inner scope closes the stream, so the text is on disk before the loader opens the
        // file.
        std::ofstream broken(scratch / "ixortest_broken.so");
        broken << "not a library";
    }
    const std::string testFolder = IXOR_TEST_PLUGIN_DIR;
    const struct {
        const char* name;
        std::string folder;  // the plug-in folder for the case
        int result;
        Problem::Kind kind;
        const char* file;
        const char* detail;  // a part of the detail; empty: none
    } cases[] = {
        {"ixortest_missing.dll", testFolder, IXOR_LOAD_FAILED, Problem::MISSING, "ixortest_missing.so", ""},
        {kNoDestroy, testFolder, IXOR_EXPORTS_MISSING, Problem::NOT_PLUGIN, "ixortest_no_destroy.so", "DestroyObject"},
        {"ixortest_broken.dll", scratch.Path(), IXOR_LOAD_FAILED, Problem::NOT_LOADABLE, "ixortest_broken.so",
         "ixortest_broken.so"},
    };
    for (const auto& c : cases) {
        // The folder is read at each load, so changing it between cases takes effect at once.
        ixorplugincreator::SetPluginFolder(c.folder);
        // Without this, a problem noted by the case before could pass for this one's.
        ixorplugincreator::ClearLoadProblem();
        IxorPlugin* object = nullptr;
        EXPECT_EQ(IxorPluginCreator::CreateObject(c.name, &object), c.result) << c.name;
        if (object != nullptr) IxorPluginCreator::DestroyObject(c.name, object);
        const Problem problem = ixorplugincreator::LastLoadProblem();
        EXPECT_EQ(problem.kind, c.kind) << c.name;
        EXPECT_EQ(problem.file, c.file) << c.name;
        EXPECT_EQ(problem.folder, c.folder) << c.name;
        if (*c.detail == '\0') {
            EXPECT_EQ(problem.detail, "") << c.name;
        } else {
            // Only a part is compared, because for a refused file the detail is the loader's own
            // wording.
            EXPECT_NE(problem.detail.find(c.detail), std::string::npos) << c.name << ": " << problem.detail;
        }
    }
    // Later cases and Counters resolve names against this folder, and the suite's setup does not
    // run again.
    ixorplugincreator::SetPluginFolder(testFolder);

    // Per thread: another thread's failure is not this thread's.
    ixorplugincreator::ClearLoadProblem();
    // Joined before the check below, so the other thread's failure has certainly been noted by
    // then.
    std::thread([] {
        IxorPlugin* object = nullptr;
        IxorPluginCreator::CreateObject("ixortest_missing.dll", &object);
    }).join();
    EXPECT_EQ(ixorplugincreator::LastLoadProblem().kind, Problem::NONE);
}

TEST_F(CreatorTest, NullOutPointerIsRefused)
{
    // The null check comes before the name is looked at, so even a loadable library gives this
    // result.
    EXPECT_EQ(IxorPluginCreator::CreateObject(kCounting, nullptr), IXOR_EXPORTS_MISSING);
}

TEST_F(CreatorTest, LibraryWithoutDestroyObjectGives4AndStaysUnregistered)
{
    const std::size_t registered = ixorplugincreator::RegisteredLibraryCount();
    // A refused library gets no entry, so the second attempt goes through loading and the export
    // check again and must end the same way.
    for (int attempt = 0; attempt < 2; ++attempt) {
        IxorPlugin* object = Sentinel();
        EXPECT_EQ(IxorPluginCreator::CreateObject(kNoDestroy, &object), IXOR_EXPORTS_MISSING);
        EXPECT_EQ(object, nullptr);
    }
    EXPECT_EQ(ixorplugincreator::RegisteredLibraryCount(), registered);
    // Refused before its CreateObject ran; and it stays loaded.
    IxorTestCounters* counters = Counters(kNoDestroy);
    ASSERT_NE(counters, nullptr);
    EXPECT_EQ(counters->creates.load(), 0);
    // With no entry there is no export to call, so the creator answers by itself.
    EXPECT_EQ(IxorPluginCreator::DestroyObject(kNoDestroy, nullptr), IXOR_NOT_REGISTERED);
}

TEST_F(CreatorTest, PluginCreationFailurePassesThrough)
{
    IxorPlugin* object = Sentinel();
    EXPECT_EQ(IxorPluginCreator::CreateObject(kCreateFails, &object), IXOR_CREATE_FAILED);
    EXPECT_EQ(object, nullptr);
    const std::size_t loaded = ixorplugincreator::LoadedLibraryCount();
    // Registered (both exports exist), so a second try calls the same entry without loading.
    object = Sentinel();
    EXPECT_EQ(IxorPluginCreator::CreateObject(kCreateFails, &object), IXOR_CREATE_FAILED);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(ixorplugincreator::LoadedLibraryCount(), loaded);
    ASSERT_NE(Counters(kCreateFails), nullptr);
    // An absolute count: both calls above reached the library's export, and running this case
    // twice in one process would count on from 2.
    EXPECT_EQ(Counters(kCreateFails)->creates.load(), 2);
    // Answered by the library's own DestroyObject, which shows that a failed create does not undo
    // the registration.
    EXPECT_EQ(IxorPluginCreator::DestroyObject(kCreateFails, nullptr), 0);
}

// A library whose exports throw fails the call; the caller goes on.
TEST_F(CreatorTest, ExportsThatThrowFailTheCallAndTheProcessGoesOn)
{
    IxorPlugin* object = Sentinel();
    // The entry is added before the library's CreateObject runs, so the throw leaves it
    // registered. That is why the destroy below reaches the export and gives 1 for its exception,
    // not 2 for an unknown name.
    EXPECT_EQ(IxorPluginCreator::CreateObject(kThrowing, &object), 1);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(IxorPluginCreator::DestroyObject(kThrowing, nullptr), 1);
}

TEST_F(CreatorTest, TwoObjectsOfOneLibraryLoadItOnce)
{
    const std::size_t loaded = ixorplugincreator::LoadedLibraryCount();
    const std::size_t registered = ixorplugincreator::RegisteredLibraryCount();
    IxorPlugin* first = nullptr;
    IxorPlugin* second = nullptr;
    ASSERT_EQ(IxorPluginCreator::CreateObject(kCounting, &first), 0);
    IxorTestCounters* counters = Counters(kCounting);
    ASSERT_NE(counters, nullptr);
    // The counters can be read only once the library is loaded, so the first create is taken off
    // again. If it brought the count to 1, this is 0, and the second create makes the difference
    // 2.
    const int createsBefore = counters->creates.load() - 1;
    ASSERT_EQ(IxorPluginCreator::CreateObject(kCounting, &second), 0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);

    const std::size_t newLoads = ixorplugincreator::LoadedLibraryCount() - loaded;
    const std::size_t newEntries = ixorplugincreator::RegisteredLibraryCount() - registered;
    EXPECT_LE(newLoads, 1u);  // 0 when an earlier test in this process loaded it already
    // Either one load with one entry or none of both; a load without an entry would mean that the
    // name was loaded twice.
    EXPECT_EQ(newLoads, newEntries);
    EXPECT_EQ(counters->creates.load() - createsBefore, 2);

    char name[16] = {};
    EXPECT_EQ(second->GetName(name, sizeof name), 0);
    EXPECT_STREQ(name, "Counting");

    const int live = counters->live.load();
    EXPECT_EQ(IxorPluginCreator::DestroyObject(kCounting, first), 0);
    EXPECT_EQ(IxorPluginCreator::DestroyObject(kCounting, second), 0);
    EXPECT_EQ(counters->live.load(), live - 2);
    EXPECT_EQ(IxorPluginCreator::DestroyObject(kCounting, nullptr), 0);
}

// A registered library answering 2 is loaded again and asked once more.
TEST_F(CreatorTest, RegisteredLibraryAnswering2IsLoadedAgain)
{
    IxorPlugin* first = nullptr;
    ASSERT_EQ(IxorPluginCreator::CreateObject(kBusyOnce, &first), 0);
    IxorTestCounters* counters = Counters(kBusyOnce);
    ASSERT_NE(counters, nullptr);
    // The library picks its answer by the number of the call, so the steps below hold only if
    // exactly one create came before.
    ASSERT_EQ(counters->creates.load(), 1) << "run this case in a fresh process";
    const std::size_t loaded = ixorplugincreator::LoadedLibraryCount();
    const std::size_t registered = ixorplugincreator::RegisteredLibraryCount();

    IxorPlugin* second = nullptr;
    EXPECT_EQ(IxorPluginCreator::CreateObject(kBusyOnce, &second), 0);
    EXPECT_NE(second, nullptr);
    // Call 1 made the first object. The second request reaches the registered export as call 2,
    // gets 2, and after the fresh load asks again as call 3, which succeeds.
    EXPECT_EQ(counters->creates.load(), 3);
    // Counts successful dlopen calls, not distinct libraries: the file was already loaded, so its
    // counters carry on.
    EXPECT_EQ(ixorplugincreator::LoadedLibraryCount(), loaded + 1);
    EXPECT_EQ(ixorplugincreator::RegisteredLibraryCount(), registered);  // the entry stays as it was

    EXPECT_EQ(IxorPluginCreator::DestroyObject(kBusyOnce, first), 0);
    EXPECT_EQ(IxorPluginCreator::DestroyObject(kBusyOnce, second), 0);
    EXPECT_EQ(counters->live.load(), 0);
}

TEST_F(CreatorTest, DestroyingThroughAnUnknownNameGives2AndLeavesTheObject)
{
    bool deleted = false;
    // Declared after the flag, so it is destroyed first and its destructor still has a flag to
    // write to.
    Bystander object(&deleted);
    EXPECT_EQ(IxorPluginCreator::DestroyObject("ixortest_never_loaded.dll", &object), IXOR_NOT_REGISTERED);
    EXPECT_EQ(IxorPluginCreator::DestroyObject(nullptr, &object), IXOR_NOT_REGISTERED);
    EXPECT_FALSE(deleted);
}

TEST_F(CreatorTest, NamesDifferingInLetterCaseAreSeparateEntries)
{
    IxorPlugin* lower = nullptr;
    IxorPlugin* upper = nullptr;
    ASSERT_EQ(IxorPluginCreator::CreateObject("ixortest_counting.dll", &lower), 0);
    const std::size_t registered = ixorplugincreator::RegisteredLibraryCount();
    ASSERT_EQ(IxorPluginCreator::CreateObject("ixortest_counting.DLL", &upper), 0);
    // Both spellings lead to the same ".so" file, but the registry key is the name as given, so
    // the second one adds an entry.
    EXPECT_EQ(ixorplugincreator::RegisteredLibraryCount(), registered + 1);
    // A spelling never loaded is not registered, even though it names the same library.
    EXPECT_EQ(IxorPluginCreator::DestroyObject("IXORTEST_COUNTING.dll", upper), IXOR_NOT_REGISTERED);
    EXPECT_EQ(IxorPluginCreator::DestroyObject("ixortest_counting.DLL", upper), 0);
    EXPECT_EQ(IxorPluginCreator::DestroyObject("ixortest_counting.dll", lower), 0);
}

// The plug-in's CreateObject runs under the creator's lock and calls the creator again; a lock
// that is not recursive would hang here, so the call runs on a thread we can give up on.
TEST_F(CreatorTest, PluginMayCallTheCreatorFromItsOwnExports)
{
    struct Shared {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        // Starts at a value that cannot be mistaken for success.
        int createResult = -1;
        int destroyResult = -1;
        std::string name;
    };
    // Owned jointly with the thread: if the wait gives up, the test returns while the thread may
    // still run, and a reference to the test's locals would dangle.
    auto shared = std::make_shared<Shared>();
    // Detached, since joining a hung thread would hang the test as well.
    std::thread([shared] {
        IxorPlugin* object = nullptr;
        const int created = IxorPluginCreator::CreateObject(kNesting, &object);
        char name[16] = {};
        if (object != nullptr) object->GetName(name, sizeof name);
        const int destroyed = IxorPluginCreator::DestroyObject(kNesting, object);
        // Taken only after the creator calls, so a hang in them cannot keep the waiting test from
        // timing out.
        std::lock_guard lock(shared->mutex);
        shared->createResult = created;
        shared->destroyResult = destroyed;
        shared->name = name;
        shared->finished = true;
        shared->done.notify_all();
    }).detach();

    std::unique_lock lock(shared->mutex);
    // The predicate also covers a thread that finished before the wait began, whose notification
    // would otherwise be missed.
    ASSERT_TRUE(shared->done.wait_for(lock, std::chrono::seconds(20), [&] { return shared->finished; }))
        << "creator deadlocked on a nested call";
    EXPECT_EQ(shared->createResult, 0);
    EXPECT_EQ(shared->destroyResult, 0);
    EXPECT_EQ(shared->name, "Counting");
    ASSERT_NE(Counters(kCounting), nullptr);
    // Holds only if the cases run earlier in this process destroyed their counting objects too.
    EXPECT_EQ(Counters(kCounting)->live.load(), 0);
}

TEST_F(CreatorTest, ConcurrentCreateAndDestroyLoadOnceAndLoseNothing)
{
    // Loads and registers the library before the threads start, so the load count taken below must
    // not change at all.
    IxorPlugin* warm = nullptr;
    ASSERT_EQ(IxorPluginCreator::CreateObject(kCounting, &warm), 0);
    IxorTestCounters* counters = Counters(kCounting);
    ASSERT_NE(counters, nullptr);
    const std::size_t loaded = ixorplugincreator::LoadedLibraryCount();
    const int liveBefore = counters->live.load();

    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    // 8 threads with 200 rounds each make 1600 create and destroy pairs on one registry entry.
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&failures] {
            for (int i = 0; i < 200; ++i) {
                IxorPlugin* object = nullptr;
                if (IxorPluginCreator::CreateObject(kCounting, &object) != 0 || object == nullptr) ++failures;
                if (IxorPluginCreator::DestroyObject(kCounting, object) != 0) ++failures;
            }
        });
    }
    // The threads write to the local failure count, so all must have ended before it is read and
    // goes out of scope.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(ixorplugincreator::LoadedLibraryCount(), loaded);
    // Each round destroys what it made, so only the warm object is still counted on top of any
    // earlier ones.
    EXPECT_EQ(counters->live.load(), liveBefore);
    EXPECT_EQ(IxorPluginCreator::DestroyObject(kCounting, warm), 0);
}

}  // namespace
