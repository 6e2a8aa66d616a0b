// Temporary files and folders beside a final path.
#include "platform/temporary_files.h"
#include "platform/said_name_max.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct Folder {
    Folder()
    {
        char pattern[] = "/tmp/vesk_temporary_files_XXXXXX";
        path = mkdtemp(pattern);
    }
    ~Folder() { fs::remove_all(path); }
    std::string path;
};

}  // namespace

// Each call takes a name nobody holds, beside the path, and never one of the user's files: the
// old fixed "<path>.part" included.
TEST(TemporaryFiles, NamesAreNewBesideThePathAndLeaveTheUsersFilesAlone)
{
    Folder folder;
    const std::string path = folder.path + "/report.pdf";
    std::ofstream(path + ".part") << "mine";
    std::set<std::string> names;
    for (int i = 0; i < 20; ++i) {
        std::string temp;
        platform::UniqueFd fd = platform::CreateFileBeside(path, temp);
        ASSERT_TRUE(fd) << i;
        EXPECT_EQ(fs::path(temp).parent_path(), fs::path(folder.path));
        EXPECT_EQ(temp.rfind(path + ".", 0), 0u) << temp;
        EXPECT_TRUE(names.insert(temp).second) << temp;
        std::string folderTemp;
        ASSERT_TRUE(platform::CreateFolderBeside(path, folderTemp)) << i;
        EXPECT_TRUE(fs::is_directory(folderTemp));
        EXPECT_TRUE(names.insert(folderTemp).second) << folderTemp;
    }
    std::ifstream in(path + ".part");
    std::string kept;
    in >> kept;
    EXPECT_EQ(kept, "mine");
}

// The file gets what the umask leaves of 0666, as any new file would.
TEST(TemporaryFiles, TheFileHasTheModeOfAnyNewFile)
{
    Folder folder;
    const mode_t mask = umask(022);
    std::string temp;
    platform::UniqueFd fd = platform::CreateFileBeside(folder.path + "/x.txt", temp);
    umask(mask);
    ASSERT_TRUE(fd);
    struct stat st {};
    ASSERT_EQ(stat(temp.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

// A name as long as the folder allows still gets a temporary one (cut between characters); a
// folder that does not exist gives nothing and no name to clean up.
TEST(TemporaryFiles, LongNamesAreCutAndFailuresNameNothing)
{
    Folder folder;
    for (const std::string& name : {std::string(255, 'n'), std::string(249, 'n'), "a" + std::string(84 * 3, 'x')}) {
        std::string temp;
        platform::UniqueFd fd = platform::CreateFileBeside(folder.path + "/" + name, temp);
        EXPECT_TRUE(fd) << name.size();
        EXPECT_LE(fs::path(temp).filename().string().size(), 255u);
    }
    // 84 ASCII letters and 57 three-byte characters: 255 bytes, cut back to a whole character.
    std::string name(84, 'a');
    for (int i = 0; i < 57; ++i) name += "\xE2\x82\xAC";
    std::string temp;
    ASSERT_TRUE(platform::CreateFileBeside(folder.path + "/" + name, temp));
    const std::string tempName = fs::path(temp).filename().string();
    ASSERT_LE(tempName.size(), 255u);
    const std::string stem = tempName.substr(0, tempName.size() - 7);
    EXPECT_EQ(name.rfind(stem, 0), 0u) << "a beginning of the name";
    EXPECT_EQ((stem.size() - 84) % 3, 0u) << "cut between characters";

    // A name that brings the path to the longest a path may be, 4095 bytes, in a folder deep enough
    // for it: the temporary name is cut to the same length.
    std::string deep = folder.path;
    while (deep.size() < 3900) deep += "/" + std::string(99, 'd');
    fs::create_directories(deep);
    const std::string longest = deep + "/" + std::string(4095 - deep.size() - 1, 'p');
    ASSERT_EQ(longest.size(), 4095u);
    std::string deepTemp;
    EXPECT_TRUE(platform::CreateFileBeside(longest, deepTemp)) << std::strerror(errno);
    EXPECT_EQ(deepTemp.size(), 4095u);
    EXPECT_EQ(deepTemp.rfind(longest.substr(0, 4095 - 7) + ".", 0), 0u);

    std::string missing = "unchanged";
    EXPECT_FALSE(platform::CreateFileBeside(folder.path + "/no folder/x.txt", missing));
    EXPECT_TRUE(missing.empty());
    std::string missingFolder = "unchanged";
    EXPECT_FALSE(platform::CreateFolderBeside(folder.path + "/no folder/x", missingFolder));
    EXPECT_TRUE(missingFolder.empty());
}

// A name cut to what the file system says it takes: Linux says 1530 bytes for vfat and exFAT,
// which take 255 characters, so a name cut to 1530 was refused when the file was made. The limit
// never goes over 255; a smaller one stands.
TEST(TemporaryFiles, TheNameLimitIsNeverOver255)
{
    Folder folder;
    const struct {
        long said;  // pathconf's answer; -1 for none
        std::size_t max;
    } cases[] = {{1530, 255}, {255, 255}, {14, 14}, {-1, 255}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        const platform::SaidNameMax said(folder.path, c.said);
        EXPECT_EQ(platform::FileNameMax(folder.path), c.max);
        EXPECT_EQ(platform::FileNameMax(folder.path + "/"), c.max);
        // The temporary name beside a name of 255 bytes fits the limit too.
        std::string temp;
        platform::UniqueFd fd = platform::CreateFileBeside(folder.path + "/" + std::string(255, 'n'), temp);
        if (c.max == 255) {
            EXPECT_TRUE(fd) << std::strerror(errno);
            EXPECT_EQ(fs::path(temp).filename().string().size(), 255u);
        }
    }
    EXPECT_EQ(platform::FileNameMax(folder.path + "/no folder"), 255u);
}

// A name another program took after it was found free (two PCs printing to one shared folder in
// the same second) is never replaced: the rename refuses it and leaves both files as they were.
TEST(TemporaryFiles, RenameNoReplaceLeavesATakenNameAlone)
{
    Folder folder;
    const std::string from = folder.path + "/finished.tmp";
    const std::string to = folder.path + "/report.pdf";
    const struct {
        const char* what;
        const char* there;  // what holds `to` first: nothing, a file, a folder
        bool placed;
    } cases[] = {{"a free name", "", true}, {"a file", "file", false}, {"a folder", "folder", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(to);
        std::ofstream(from) << "new report";
        if (std::string(c.there) == "file") std::ofstream(to) << "earlier report";
        if (std::string(c.there) == "folder") fs::create_directory(to);
        errno = 0;
        EXPECT_EQ(platform::RenameNoReplace(from, to), c.placed);
        if (c.placed) {
            EXPECT_FALSE(fs::exists(from));
            std::stringstream placed;
            placed << std::ifstream(to).rdbuf();
            EXPECT_EQ(placed.str(), "new report");
            continue;
        }
        EXPECT_EQ(errno, EEXIST);
        std::stringstream left;
        left << std::ifstream(from).rdbuf();
        EXPECT_EQ(left.str(), "new report");
        if (std::string(c.there) == "file") {
            std::stringstream kept;
            kept << std::ifstream(to).rdbuf();
            EXPECT_EQ(kept.str(), "earlier report");
        } else {
            EXPECT_TRUE(fs::is_directory(to));
        }
        fs::remove(from);
    }
    EXPECT_FALSE(platform::RenameNoReplace(folder.path + "/gone.tmp", to));
    EXPECT_EQ(errno, ENOENT);
}
