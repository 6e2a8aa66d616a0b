// Tests of the registry stand-in: string values of keys in "registry.ini".
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

// Writes a small ini file, reads values back by key and name, and expects no value for other
// types, missing entries, a limit too small or a missing file.
TEST(Registry, ReadsStringValuesOfAKey)
{
    // The process id keeps test runs at the same time off each other's file.
    const auto file = std::filesystem::temp_directory_path() / ("registry_" + std::to_string(::getpid()) + ".ini");
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // first read.
    std::ofstream(file) << "; comment\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\A]\nName=outer\n"
                           "[ hkey_local_machine\\software\\a\\b ]\r\n  name = \"/x y\" \r\nNum=dword:00000010\n"
                           "Bin=hex(2):41,00\nLong=0123456789\n";
    const std::string path = file.string();
    EXPECT_EQ(platform::ReadRegistryString("HKEY_LOCAL_MACHINE\\SOFTWARE\\A", "Name", 260, path), "outer");
    // Key and name match in any case; the padding, the quotes and the carriage return are dropped.
    EXPECT_EQ(platform::ReadRegistryString("HKEY_LOCAL_MACHINE\\SOFTWARE\\A\\B", "NAME", 260, path), "/x y");
    EXPECT_FALSE(platform::ReadRegistryString("HKEY_LOCAL_MACHINE\\SOFTWARE\\A\\B", "Num", 260, path));
    EXPECT_FALSE(platform::ReadRegistryString("HKEY_LOCAL_MACHINE\\SOFTWARE\\A\\B", "Bin", 260, path));
    EXPECT_FALSE(platform::ReadRegistryString("HKEY_LOCAL_MACHINE\\SOFTWARE\\A\\B", "Missing", 260, path));
    EXPECT_FALSE(platform::ReadRegistryString("HKEY_LOCAL_MACHINE\\SOFTWARE\\C", "Name", 260, path));
    EXPECT_EQ(platform::ReadRegistryString("HKEY_LOCAL_MACHINE\\SOFTWARE\\A\\B", "Long", 11, path), "0123456789");
    // Ten characters need a limit of 11; at 10 the value is refused, not cut.
    EXPECT_FALSE(platform::ReadRegistryString("HKEY_LOCAL_MACHINE\\SOFTWARE\\A\\B", "Long", 10, path));
    EXPECT_FALSE(platform::ReadRegistryString("HKEY_LOCAL_MACHINE\\SOFTWARE\\A", "Name", 260, path + ".missing"));
    std::filesystem::remove(file);
}

}  // namespace
