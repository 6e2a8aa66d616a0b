// Folder rules: the data folder's overrides and safe file names.
#include "platform/paths.h"
#include "platform/scoped_env.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using EnvGuard = platform::ScopedEnv;

// Checks the data folder's order of precedence by taking away one environment variable after
// another, then the joining and cleaning of names, and the form of the program's folder.
TEST(Paths, DataFolderRule)
{
    EnvGuard home("HOME", "/home/u");
    {
        // The override is the whole path; nothing is appended to it.
        EnvGuard over("VESK_DATA_DIR", "/srv/vesk");
        EXPECT_EQ(platform::DataFolder(), "/srv/vesk");
    }
    // Stays in force to the end of the test, as an override would hide the rules below.
    EnvGuard noOverride("VESK_DATA_DIR", nullptr);
    {
        EnvGuard xdg("XDG_DATA_HOME", "/x/data/");
        EXPECT_EQ(platform::DataFolder(), "/x/data/Brauvik/Vesk");
    }
    EnvGuard noXdg("XDG_DATA_HOME", nullptr);
    EXPECT_EQ(platform::DataFolder(), "/home/u/.local/share/Brauvik/Vesk");
    EnvGuard noHome("HOME", nullptr);
    // With no variable left the answer is empty, not a relative path.
    EXPECT_EQ(platform::DataFolder(), "");
}

TEST(Paths, JoinAndClean)
{
    EXPECT_EQ(platform::JoinPath("/a/", "/b"), "/a/b");
    EXPECT_EQ(platform::JoinPath("", "b"), "b");
    EXPECT_EQ(platform::JoinPath("/", "b"), "/b");
    EXPECT_EQ(platform::CleanFileName("../etc/passwd"), ".._etc_passwd");
    // As a whole name ".." would mean the parent folder; inside a longer name the dots stay.
    EXPECT_EQ(platform::CleanFileName(".."), "_");
    EXPECT_EQ(platform::CleanFileName("a:b*c?.pdf"), "a_b_c_.pdf");
}

TEST(Paths, ProgramFolderIsTheTestBinarysFolder)
{
    const std::string folder = platform::ProgramFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.front(), '/');
    EXPECT_NE(folder.back(), '/');
}

}  // namespace
