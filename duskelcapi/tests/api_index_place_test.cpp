// Where a history folder's index lies when it cannot lie beside the files, read as programs read
// it: several programs at once over a folder whose lock file is a planted directory, and another
// user over a folder that user may only read. The reads run in processes of their own.
#include "api_loader.h"
#include "server_test_support.h"

#include "platform/child_test.h"
#include "platform/scoped_env.h"

#include <array>
#include <filesystem>
#include <map>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

using namespace duskel;
using namespace duskel::servertest;
using duskel::apitest::Api;
using platform::ChildTest;

namespace {

constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;

// What a child read: the selection's code and the number of items, or -1 when it did not say.
struct ChildRead {
    int selected = -1;
    int items = -1;
};

// Starts a read of `folder` in a child.
std::unique_ptr<ChildTest> StartRead(const std::string& folder, const std::vector<std::pair<std::string, std::string>>& env,
                                     uid_t uid = 0, gid_t gid = 0)
{
    return std::make_unique<ChildTest>("IndexPlaceChild.ReadsTheFolder", folder, env, uid, gid);
}

// What the child read, and its exit status.
std::pair<ChildRead, int> Finish(ChildTest& child)
{
    const auto [said, status] = child.Wait();
    ChildRead read;
    if (!said.empty()) {
        char* end = nullptr;
        read.selected = static_cast<int>(std::strtol(said.c_str(), &end, 10));
        read.items = static_cast<int>(std::strtol(end, nullptr, 10));
    }
    return {read, status};
}

// What lies in a folder, name by name: kind, size and modification time.
std::map<std::string, std::string> Listing(const std::string& folder)
{
    std::map<std::string, std::string> listing;
    std::error_code ec;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, ec)) {
        struct stat st {};
        if (::lstat(entry.path().c_str(), &st) != 0) continue;
        listing[entry.path().string()] = std::to_string(st.st_mode) + " " + std::to_string(st.st_size) + " " +
                                         std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
    }
    return listing;
}

// The folders under `root` that hold an index.
std::vector<std::string> IndexesUnder(const std::string& root)
{
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root, ec)) {
        if (entry.path().filename() == "quvoindex.dat") found.push_back(entry.path().parent_path().string());
    }
    return found;
}

// A folder the other user may only read, or one of that user's own.
void OpenTo(const std::string& folder, bool own)
{
    if (own) {
        ASSERT_EQ(::chown(folder.c_str(), kNobody, kNoGroup), 0);
    } else {
        ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    }
}

}  // namespace

// The child's part: reads the folder named in its environment through the loaded library, as the
// direct history plug-in does, and tells the selection's code and the number of items.
TEST(IndexPlaceChild, ReadsTheFolder)
{
    const char* folder = platform::ChildTestInput();
    if (folder == nullptr) GTEST_SKIP() << "the read of a child process, run by the tests of this file";
    platform::ChildTestWaitForGo();
    const apitest::DuskelApi& a = Api();
    ASSERT_NE(a.library, nullptr) << a.error;
    void* handle = a.duskel_new_duskel(nullptr);
    ASSERT_NE(handle, nullptr);
    const GroupSpec spec;
    const int selected = a.duskel_set_directory(handle, folder);
    int items = 0;
    if (selected == 0 && a.duskel_set_instrument_number(handle, spec.inst1) == 0 &&
        a.duskel_open(handle, static_cast<int>(spec.group), 0, -1, 0) == 0 &&
        a.duskel_set_direction(handle, DUSKEL_FORWARD) == 0 && a.duskel_set_interval(handle, 0.0) == 0 &&
        a.duskel_set_ptime_earliest(handle, nullptr) == 0) {
        std::array<duskel_data_item, 16> batch{};
        for (int n; (n = a.duskel_get_next_items(handle, batch.data(), 16)) > 0;) {
            items += n;
            a.duskel_free_items(handle, batch.data(), n);
        }
    }
    EXPECT_EQ(a.duskel_free_duskel(handle), 0);
    const std::string said = std::to_string(selected) + " " + std::to_string(items) + "\n";
    EXPECT_TRUE(platform::ChildTestSay(said));
}

// A directory planted under the lock file's name while six programs index one fresh folder at
// once, three times over: every one of the eighteen reads selects the folder and gets every
// sample, the folder's files and the planted directory stay as they were, and the one index all
// of them share lies in the users' cache folder.
TEST(IndexPlace, AllReadersOfAFolderWithAPlantedLockDirectoryGetTheData)
{
    ASSERT_NE(Api().library, nullptr) << Api().error;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ScratchFolder folder;
        ScratchFolder cache;
        GroupSpec spec;
        spec.files = 4;
        spec.samplesPerFile = 60;
        const std::vector<WrittenSample> written = WriteGroup(folder.Path(), spec);
        ASSERT_TRUE(std::filesystem::create_directory(folder / "quvoindex.lock"));
        const auto before = Listing(folder.Path());

        std::vector<std::unique_ptr<ChildTest>> readers;
        for (int i = 0; i < 6; ++i) {
            readers.push_back(StartRead(folder.Path(), {{"XDG_CACHE_HOME", cache.Path()}}));
            ASSERT_TRUE(readers.back()->started());
        }
        for (auto& r : readers) r->Go();
        for (std::size_t i = 0; i < readers.size(); ++i) {
            const auto [read, status] = Finish(*readers[i]);
            EXPECT_EQ(status, 0) << "reader " << i;
            EXPECT_EQ(read.selected, 0) << "reader " << i;
            EXPECT_EQ(read.items, static_cast<int>(written.size())) << "reader " << i;
        }
        EXPECT_EQ(Listing(folder.Path()), before) << "something was written in the folder";
        EXPECT_EQ(IndexesUnder(cache.Path()).size(), 1u);
    }
}

// A history folder another user may only read, never indexed: that user reads every sample
// without writing anything in it, the index kept in the user's cache folder, or, without one, in
// a private folder of the read that goes with it. A folder indexed once by its owner reads from
// its own index and makes nothing in the cache. The reads run as that user, so the system itself
// refuses every write in the folder.
TEST(IndexPlace, AnotherUserReadsAFolderItMayOnlyRead)
{
    ASSERT_NE(Api().library, nullptr) << Api().error;
    if (::geteuid() != 0) GTEST_SKIP() << "needs to start a read as another user";
    struct Case {
        const char* name;
        bool indexedByOwner;
        bool cacheFolder;  // false: the user has no cache folder to write in
    };
    const Case cases[] = {
        {"never indexed, a cache folder", false, true},
        {"never indexed, no cache folder", false, false},
        {"indexed once by its owner", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        ScratchFolder cache;
        ScratchFolder temporary;
        GroupSpec spec;
        spec.files = 3;
        spec.samplesPerFile = 50;
        const std::vector<WrittenSample> written = WriteGroup(folder.Path(), spec);
        if (c.indexedByOwner) {
            void* handle = Api().duskel_new_duskel(nullptr);
            ASSERT_EQ(Api().duskel_set_directory(handle, folder.Path().c_str()), 0);
            Api().duskel_free_duskel(handle);
        }
        OpenTo(folder.Path(), false);
        OpenTo(cache.Path(), c.cacheFolder);
        OpenTo(temporary.Path(), true);
        const auto before = Listing(folder.Path());

        const auto reader = StartRead(
            folder.Path(), {{"XDG_CACHE_HOME", cache.Path()}, {"HOME", "/nonexistent"}, {"TMPDIR", temporary.Path()}},
            kNobody, kNoGroup);
        ASSERT_TRUE(reader->started());
        const auto [read, status] = Finish(*reader);
        ASSERT_NE(status, 121 << 8) << "the read could not be started as another user";
        EXPECT_EQ(status, 0);
        EXPECT_EQ(read.selected, 0);
        EXPECT_EQ(read.items, static_cast<int>(written.size()));
        EXPECT_EQ(Listing(folder.Path()), before) << "something was written in the folder";
        EXPECT_EQ(IndexesUnder(cache.Path()).size(), c.cacheFolder && !c.indexedByOwner ? 1u : 0u);
        EXPECT_TRUE(std::filesystem::is_empty(temporary.Path())) << "the private index was left behind";
    }
}

// Only a folder that is there, but cannot take its index, has one kept elsewhere: selecting a
// folder that is not there (or named wrong) makes nothing in the cache folder.
TEST(IndexPlace, AFolderThatIsNotThereLeavesTheCacheAlone)
{
    const apitest::DuskelApi& a = Api();
    ASSERT_NE(a.library, nullptr) << a.error;
    ScratchFolder cache;
    ScratchFolder parent;
    const platform::ScopedEnv cacheHome("XDG_CACHE_HOME", cache.Path().c_str());
    void* handle = a.duskel_new_duskel(nullptr);
    ASSERT_NE(handle, nullptr);
    for (const std::string& missing : {parent / "gone", parent / "gone/deeper"}) {
        EXPECT_NE(a.duskel_set_directory(handle, missing.c_str()), 0) << missing;
    }
    EXPECT_TRUE(std::filesystem::is_empty(cache.Path()));
    EXPECT_EQ(a.duskel_free_duskel(handle), 0);
}
