// The sample survey's report made from a history folder the user may only read, that nobody
// indexed before: the creator reads the folder in place through the direct history plug-in, in a
// process run as another user, so the system itself refuses every write beside the files.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <regex>
#include <string>

#include "TestFiles.h"
#include "VeskWizard/DataSourceModel.h"
#include "platform/child_test.h"
#include "sample_report.h"

namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

// Every entry under `folder` with its mode, size and change time.
std::map<std::string, std::string> Listing(const fs::path& folder)
{
    std::map<std::string, std::string> listing;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        struct stat st {};
        if (::lstat(entry.path().c_str(), &st) != 0) continue;
        listing[entry.path().string()] = std::to_string(st.st_mode) + " " + std::to_string(st.st_size) + " " +
                                         std::to_string(st.st_mtim.tv_sec) + "." +
                                         std::to_string(st.st_mtim.tv_nsec);
    }
    return listing;
}

}  // namespace

// The child's part: the window's look at the folder, then the report of the folder named in its
// environment, read in place, into the PDF beside it; says the look's fault and the creator's and
// the generator's codes.
TEST(ReadOnlyReportChild, MakesTheReport)
{
    const char* input = platform::ChildTestInput();
    if (input == nullptr) GTEST_SKIP() << "the report run of a child process, run by the test of this file";
    platform::ChildTestWaitForGo();
    const fs::path root = input;
    const std::string folder = (root / "survey").string();
    const int fault = static_cast<int>(VeskWizard::DiagnoseSource(SOURCE_TYPE_QUVO, folder));
    const vesk_sample::ReportRun run = vesk_sample::MakeSampleReport(
        folder, (root / "out" / "report.pdf").string(), "A4", false, VESK_BIN_DIR,
        [&folder](ReportTessel::VeskReportDef& def) { def.DataSource1.CustomArchive = folder; });
    EXPECT_TRUE(platform::ChildTestSay(std::to_string(fault) + " " + std::to_string(run.CreateRc) + " " +
                                       std::to_string(run.GenerateRc) + " " + run.Error + "\n"));
}

TEST(ReadOnlyReport, AHistoryFolderTheUserMayOnlyReadIsMadeIntoItsReport)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs to make the report as another user";
    const fs::path root = fs::temp_directory_path() / ("vesk-read-only-report-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "out");
    fs::create_directories(root / "cache");
    fs::copy(VESK_SAMPLE_SURVEY, root / "survey", fs::copy_options::recursive);
    ASSERT_FALSE(fs::exists(root / "survey" / VeskWizard::kHistoryIndexFileName)) << "indexed before";
    // The history folder and its files belong to another user, who alone may write them.
    ASSERT_EQ(::chmod(root.c_str(), 0755), 0);
    for (const auto& entry : fs::recursive_directory_iterator(root / "survey"))
        ASSERT_EQ(::chmod(entry.path().c_str(), entry.is_directory() ? 0755 : 0644), 0);
    ASSERT_EQ(::chmod((root / "survey").c_str(), 0755), 0);
    ASSERT_EQ(::chown((root / "out").c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chown((root / "cache").c_str(), kNobody, kNobody), 0);
    const auto before = Listing(root / "survey");

    platform::ChildTest maker("ReadOnlyReportChild.MakesTheReport", root.string(),
                              {{"XDG_CACHE_HOME", (root / "cache").string()}, {"TZ", "UTC"}}, kNobody, kNobody);
    ASSERT_TRUE(maker.started());
    const auto [said, status] = maker.Wait();
    ASSERT_NE(status, 121 << 8) << "the report could not be started as another user";
    EXPECT_EQ(status, 0) << said;
    // The window's look finds no fault; the creator and the generator both succeed.
    EXPECT_EQ(said, std::to_string(static_cast<int>(VeskWizard::SourceFault::Unknown)) + " 0 0 \n");
    const std::string info = GeneratorTest::RunCommand("pdfinfo '" + (root / "out" / "report.pdf").string() + "'");
    std::smatch pages;
    ASSERT_TRUE(std::regex_search(info, pages, std::regex(R"(Pages:\s+(\d+))"))) << info;
    EXPECT_GT(std::stoi(pages[1]), 1);
    EXPECT_NE(GeneratorTest::RunCommand("pdftotext '" + (root / "out" / "report.pdf").string() + "' -")
                  .find("Furnace 1"),
              std::string::npos);
    EXPECT_EQ(Listing(root / "survey"), before) << "something was written in the history folder";
    // The index the read made lies in the user's cache folder instead.
    EXPECT_FALSE(fs::is_empty(root / "cache"));
    fs::remove_all(root);
}
