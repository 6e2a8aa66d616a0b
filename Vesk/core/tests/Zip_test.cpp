// Zip archives: checked input, bare entry names, deflate, replacing an earlier archive.
#include <gtest/gtest.h>

#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Fixture.h"
#include "VeskCore/Zip.h"

using veskdb_test::FileExists;
using veskdb_test::TempDir;

namespace {

void Write(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

struct Entry {
    std::string name;
    std::string content;
    int method;
};

std::vector<Entry> ReadArchive(const std::string& path)
{
    std::vector<Entry> entries;
    int error = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (z == nullptr) return entries;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st);
        std::string content(st.size, '\0');
        zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
        zip_fread(f, content.data(), st.size);
        zip_fclose(f);
        entries.push_back({st.name, content, static_cast<int>(st.comp_method)});
    }
    zip_close(z);
    return entries;
}

// Entry names as stored, bytes without any conversion.
std::vector<std::string> RawNames(const std::string& path)
{
    std::vector<std::string> names;
    int error = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (z == nullptr) return names;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i)
        names.emplace_back(zip_get_name(z, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW));
    zip_close(z);
    return names;
}

TEST(ZipFiles, EntriesCarryBareNamesAndAreDeflated)
{
    TempDir dir;
    std::filesystem::create_directories(dir.File("a/b"));
    Write(dir.File("a/b/one.quvo"), std::string(5000, 'x'));
    Write(dir.File("two.txt"), "second file");
    const std::string archive = dir.File("out.zip");
    ASSERT_TRUE(ZipFiles({dir.File("a/b/one.quvo"), dir.File("two.txt")}, archive));
    const auto entries = ReadArchive(archive);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "one.quvo");
    EXPECT_EQ(entries[0].content, std::string(5000, 'x'));
    EXPECT_EQ(entries[0].method, ZIP_CM_DEFLATE);
    EXPECT_EQ(entries[1].name, "two.txt");
    EXPECT_EQ(entries[1].content, "second file");
    EXPECT_FALSE(FileExists(archive + ".part"));
}

// File names are bytes here: a Latin-1 name copied from a Windows PC is packed as it is, and a
// backslash, which Windows extractors take for a folder, never reaches the archive.
TEST(ZipFiles, EntryNamesKeepTheirBytesButNoBackslash)
{
    struct Case {
        const char* file;
        const char* entry;
    };
    const Case cases[] = {
        {"Ofen\xE4.quvo", "Ofen\xE4.quvo"},
        {"Ofen \xC3\xA4.quvo", "Ofen \xC3\xA4.quvo"},
        {"..\\..\\evil.txt", ".._.._evil.txt"},
        {"C:\\Windows\\x.txt", "C:_Windows_x.txt"},
    };
    TempDir dir;
    std::vector<std::string> files;
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        files.push_back(dir.File(c.file));
        Write(files.back(), c.entry);
        expected.push_back(c.entry);
    }
    const std::string archive = dir.File("out.zip");
    ASSERT_TRUE(ZipFiles(files, archive));
    EXPECT_EQ(RawNames(archive), expected);
    const auto entries = ReadArchive(archive);
    ASSERT_EQ(entries.size(), expected.size());
    for (std::size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(entries[i].content, expected[i]);

    // A name that becomes another file's name is refused like two files of one bare name.
    std::filesystem::create_directories(dir.File("sub"));
    Write(dir.File("sub/.._.._evil.txt"), "other");
    std::string repeated;
    EXPECT_FALSE(ZipFiles({dir.File("..\\..\\evil.txt"), dir.File("sub/.._.._evil.txt")}, archive, &repeated));
    EXPECT_EQ(repeated, ".._.._evil.txt");  // the caller names it to the user
    EXPECT_EQ(RawNames(archive), expected);
}

TEST(ZipFiles, AMissingLastFileGivesFalseAndNoArchive)
{
    TempDir dir;
    Write(dir.File("one.txt"), "1");
    Write(dir.File("two.txt"), "2");
    const std::string archive = dir.File("out.zip");
    EXPECT_FALSE(ZipFiles({dir.File("one.txt"), dir.File("two.txt"), dir.File("missing.txt")}, archive));
    EXPECT_FALSE(FileExists(archive));
    EXPECT_FALSE(ZipFiles({}, archive));
    EXPECT_FALSE(FileExists(archive));
}

TEST(ZipFiles, AnEarlierArchiveIsReplacedOnlyByACompleteOne)
{
    TempDir dir;
    Write(dir.File("one.txt"), "1");
    std::filesystem::create_directories(dir.File("sub"));
    Write(dir.File("sub/one.txt"), "other");
    const std::string archive = dir.File("out.zip");
    Write(archive, "not a zip yet");
    ASSERT_TRUE(ZipFiles({dir.File("one.txt")}, archive));
    ASSERT_EQ(ReadArchive(archive).size(), 1u);
    // Two files of one bare name would collide inside: refused, the archive stays as it was.
    EXPECT_FALSE(ZipFiles({dir.File("one.txt"), dir.File("sub/one.txt")}, archive));
    const auto entries = ReadArchive(archive);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].content, "1");
}

// Names of the files in a folder, sorted.
std::vector<std::string> FolderNames(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The temporary archive is the zipper's own: a user's file of any name beside the target stays,
// and a call that fails leaves nothing behind.
TEST(ZipFiles, TheTemporaryArchiveTakesNoUsersFileAndIsGoneAfterAFailure)
{
    TempDir dir;
    std::filesystem::create_directories(dir.File("in"));
    std::filesystem::create_directories(dir.File("out"));
    Write(dir.File("in/one.txt"), "1");
    Write(dir.File("out/out.zip.part"), "the user's own file");
    const std::string archive = dir.File("out/out.zip");
    ASSERT_TRUE(ZipFiles({dir.File("in/one.txt")}, archive));
    EXPECT_EQ(ReadArchive(archive).size(), 1u);
    std::string kept;
    std::getline(std::ifstream(dir.File("out/out.zip.part"), std::ios::binary), kept);
    EXPECT_EQ(kept, "the user's own file");
    EXPECT_EQ(FolderNames(dir.File("out")), (std::vector<std::string>{"out.zip", "out.zip.part"}));

    // A folder where the archive should go cannot be replaced: false, and no file left beside it.
    std::filesystem::create_directories(dir.File("out/folder.zip"));
    EXPECT_FALSE(ZipFiles({dir.File("in/one.txt")}, dir.File("out/folder.zip")));
    EXPECT_TRUE(std::filesystem::is_directory(dir.File("out/folder.zip")));
    EXPECT_EQ(FolderNames(dir.File("out")), (std::vector<std::string>{"folder.zip", "out.zip", "out.zip.part"}));
}

}  // namespace
