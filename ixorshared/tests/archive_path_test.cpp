// Tests of the archive database path rule: settings file, then registry value, then built-in path.
#include "brauvik/ArchivePath.h"

#include "ArchiveFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Checks which source ArchiveDatabasePath takes the archive path from. Each table row puts a
// settings file and a registry file into a scratch home, in a chosen state, then compares the path
// returned with the one belonging to the expected source. The states other than Valid and String
// stand for a source that is absent or unusable, which has to be passed over and not end the
// search.
enum class Settings { Absent, Valid, Malformed, NoOdbc, NoDbq };
enum class Registry { Absent, String, Dword, TooLong, OtherKey };

// The expected source is given by name because the built-in path depends on the scratch folder and
// is known only at run time.
struct PathCase {
    Settings settings;
    Registry registry;
    const char* expected;  // "settings", "registry" or "default"
};

class ArchivePathTest : public ::testing::Test {
protected:

    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // path is looked up. It creates no folders; they have to exist already.
    void Write(const fs::path& file, const std::string& text) { std::ofstream(file) << text; }

    void Prepare(Settings settings, Registry registry)
    {
        const fs::path xml = root_ / "data/Brauvik/Ovlen/OvlenCommonSettings.xml";
        const fs::path ini = root_ / "config/Brauvik/registry.ini";
        // Both files go first, or a row with Absent would still see those of the row before.
        // Removing a file that is not there is no error.
        fs::remove(xml);
        fs::remove(ini);
        switch (settings) {
        case Settings::Absent: break;
        case Settings::Valid: Write(xml, "<Settings><ODBC><DBQ>/srv/settings.olx</DBQ></ODBC></Settings>"); break;
        // The DBQ element itself is complete, but its parents are never closed, so the whole file
        // has to be refused.
        case Settings::Malformed: Write(xml, "<Settings><ODBC><DBQ>/srv/settings.olx</DBQ>"); break;
        case Settings::NoOdbc: Write(xml, "<Settings><Other><DBQ>/srv/settings.olx</DBQ></Other></Settings>"); break;
        case Settings::NoDbq: Write(xml, "<Settings><ODBC><Dbq2>/srv/settings.olx</Dbq2></ODBC></Settings>"); break;
        }
        const std::string key = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\BrauVik\\Ovlen\\ODBC]\n";
        switch (registry) {
        case Registry::Absent: break;
        // The wrong value under another section comes first, so the section has to be matched. The
        // right one tests a lower-case name, blanks around "=" and quotes around the value.
        case Registry::String: Write(ini, "[Other]\nDBQ=/wrong\n" + key + "dbq = \"/srv/registry.olx\"\n"); break;
        case Registry::Dword: Write(ini, key + "DBQ=dword:00000001\n"); break;
        case Registry::TooLong: Write(ini, key + "DBQ=/" + std::string(300, 'x') + "\n"); break;
        case Registry::OtherKey: Write(ini, "[HKEY_LOCAL_MACHINE\\SOFTWARE\\BrauVik\\Vesk]\nDBQ=/wrong\n"); break;
        }
    }

    brauvik::fixture::ScratchHome home_{"archive_path"};
    const fs::path& root_ = home_.Root();
};

TEST_F(ArchivePathTest, SettingsFileThenRegistryValueThenBuiltInPath)
{
    const PathCase cases[] = {
        {Settings::Valid, Registry::String, "settings"},   {Settings::Valid, Registry::Absent, "settings"},
        {Settings::Valid, Registry::Dword, "settings"},    {Settings::Absent, Registry::String, "registry"},
        {Settings::Malformed, Registry::String, "registry"}, {Settings::NoOdbc, Registry::String, "registry"},
        {Settings::NoDbq, Registry::String, "registry"},   {Settings::Absent, Registry::Absent, "default"},
        {Settings::Malformed, Registry::Absent, "default"}, {Settings::Absent, Registry::Dword, "default"},
        {Settings::Absent, Registry::TooLong, "default"},  {Settings::Absent, Registry::OtherKey, "default"},
    };
    const std::string builtIn = (root_ / "data/Brauvik/Ovlen/ovlen.olx").string();
    EXPECT_EQ(brauvik::DefaultArchivePath(), builtIn);
    for (const PathCase& c : cases) {
        Prepare(c.settings, c.registry);
        std::vector<std::string> log;
        const std::string path = brauvik::ArchiveDatabasePath([&log](const std::string& line) { log.push_back(line); });
        // Wrapped in std::string to compare the characters; two const char pointers would be
        // compared as addresses.
        const std::string expected = std::string(c.expected) == "settings" ? "/srv/settings.olx"
                                     : std::string(c.expected) == "registry" ? "/srv/registry.olx"
                                                                             : builtIn;
        EXPECT_EQ(path, expected) << static_cast<int>(c.settings) << "/" << static_cast<int>(c.registry);
        // Every source passed over leaves a line in the log.
        EXPECT_EQ(log.empty(), c.settings == Settings::Valid) << static_cast<int>(c.settings);
    }
}

TEST_F(ArchivePathTest, ASettingsFileThatIsAFolderFallsThrough)
{
    Prepare(Settings::Absent, Registry::String);
    // Made after Prepare, which removes whatever stands at this path, an empty folder included.
    fs::create_directories(root_ / "data/Brauvik/Ovlen/OvlenCommonSettings.xml");
    EXPECT_EQ(brauvik::ArchiveDatabasePath([](const std::string&) {}), "/srv/registry.olx");
}

}  // namespace
