// The direct history plug-in reads a history folder that the user may only read, and that nobody
// indexed: the read runs as another user, so the system itself refuses every write beside the
// files, and every value of the period comes all the same.
#include "IxorQuvoDirectHda.h"
#include "quvo_folder.h"

#include "platform/child_test.h"
#include "platform/systemtime.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include <sys/stat.h>
#include <unistd.h>

using namespace QuvoDirect;
using namespace quvotest;

namespace {

const bool gFolders = [] {
    CDuskelcapiWrapper::SetLibraryFolder(VESK_BIN_DIR);
    return true;
}();

const std::string kTag = "Furnace 2(3):Group(1):TC 1(1)";

SYSTEMTIME Day(int hour) { return At(2024, 3, 5, hour, 0, 0); }

std::map<std::string, std::string> Listing(const std::string& folder)
{
    std::map<std::string, std::string> listing;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        struct stat st {};
        if (::lstat(entry.path().c_str(), &st) != 0) continue;
        listing[entry.path().string()] = std::to_string(st.st_mode) + " " + std::to_string(st.st_size) + " " +
                                         std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
    }
    return listing;
}

}  // namespace

// The child's part: connects to the folder named in its environment and reads the tag over the
// period, as a report run does; says the connect's code, the read's code and the number of values.
TEST(DirectReadOnlyChild, ReadsTheTag)
{
    const char* folder = platform::ChildTestInput();
    if (folder == nullptr) GTEST_SKIP() << "the read of a child process, run by the test of this file";
    platform::ChildTestWaitForGo();
    ASSERT_TRUE(gFolders);
    IxorQuvoDirectHda hda;
    const int connected = hda.Connect(("T=1;P=" + std::string(folder) + ";").c_str());
    const SYSTEMTIME from = Day(9);
    const SYSTEMTIME to = Day(10);
    std::vector<HdaClient::DataValue> values;
    int read = connected == 0 ? hda.PrecacheTagValues(kTag, &from, &to) : -1;
    if (read == 0) read = hda.GetTagValues(kTag, &from, &to, &values);
    EXPECT_TRUE(platform::ChildTestSay(std::to_string(connected) + " " + std::to_string(read) + " " +
                                       std::to_string(values.size()) + "\n"));
}

TEST(DirectReadOnly, AFolderTheUserMayOnlyReadGivesEveryValue)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs to start a read as another user";
    ScratchFolder folder;
    ScratchFolder cache;
    GroupSpec spec;
    spec.instrument = 3;
    spec.group = 1;
    spec.instrumentName = u"Furnace 2";
    spec.points = {{1, u"TC 1"}};
    spec.startTicks = TicksAfterNewYear(spec, Day(8)) - spec.interval;
    spec.samplesPerFile = 3 * 3600;
    WriteGroup(folder.Path(), spec);
    ASSERT_EQ(::chmod(folder.Path().c_str(), 0755), 0);
    ASSERT_EQ(::chown(cache.Path().c_str(), 65534, 65534), 0);
    const auto before = Listing(folder.Path());

    platform::ChildTest reader("DirectReadOnlyChild.ReadsTheTag", folder.Path(),
                               {{"XDG_CACHE_HOME", cache.Path()}}, 65534, 65534);
    ASSERT_TRUE(reader.started());
    const auto [said, status] = reader.Wait();
    ASSERT_NE(status, 121 << 8) << "the read could not be started as another user";
    EXPECT_EQ(status, 0);
    // One value a second from 9:00 to 10:00, both ends included.
    EXPECT_EQ(said, "0 0 3601\n");
    EXPECT_EQ(Listing(folder.Path()), before) << "something was written in the folder";
}
