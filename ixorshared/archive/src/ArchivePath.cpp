// Where the Ovlen archive database lies when no connect string names it: one rule for everyone.
#include "brauvik/ArchivePath.h"

#include "brauvik/ConnString.h"

#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/diagnostics.h"

#include <pugixml.hpp>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace brauvik {
namespace {

// Finds the path of the archive database by trying sources in a fixed order. ConnectDatabasePath
// prefers the path in a connect string; without one it turns to ArchiveDatabasePath, which asks
// the XML settings file, then the registry, and falls back to a default file in the common data
// folder. An unusable settings file or an absent registry value is logged and the search goes on.
constexpr std::uintmax_t kMaxSettingsBytes = 1 << 20;

// Without a sink the line goes to the platform's diagnostic output.
void Log(const LogSink& log, const std::string& line)
{
    if (log)
        log(line);
    else
        platform::DiagnosticF("ixorbrauvik: %s\n", line.c_str());
}

}  // namespace

std::string OvlenFolder()
{
    return platform::JoinPath(platform::CommonAppDataFolder(), "Brauvik/Ovlen");
}

std::string OvlenSettingsFile()
{
    return platform::JoinPath(OvlenFolder(), "OvlenCommonSettings.xml");
}

std::string DefaultArchivePath()
{
    return platform::JoinPath(OvlenFolder(), "ovlen.olx");
}

std::string SettingsFileDatabasePath(const std::string& settingsFile, const LogSink& log)
{
    // Only a regular file of sensible size is read: a folder or a device under that name would
    // make the XML reader ask for an absurd buffer.
    std::error_code ec;
    const auto size = std::filesystem::file_size(settingsFile, ec);
    if (ec || !std::filesystem::is_regular_file(settingsFile, ec) || size > kMaxSettingsBytes) {
        Log(log, "Ovlen settings file " + settingsFile + " not used: missing or not a readable file");
        return {};
    }
    std::ifstream in(settingsFile, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    pugi::xml_document document;
    const pugi::xml_parse_result result = document.load_buffer(text.data(), text.size());
    // A file that could not be opened has its fail bit set here. This test comes before the parse
    // result, so that case is reported as a read error and not as an XML error about empty text.
    if (!in.good() && !in.eof()) {
        Log(log, "Ovlen settings file " + settingsFile + " not used: read error");
        return {};
    }
    if (!result) {
        Log(log, "Ovlen settings file " + settingsFile + " not used: " + result.description());
        return {};
    }
    // In pugixml a missing child is an empty node that can be asked further, so one test at the
    // end covers each level.
    const pugi::xml_node dbq = document.document_element().child("ODBC").child("DBQ");
    if (!dbq) {
        Log(log, "Ovlen settings file " + settingsFile + " names no ODBC/DBQ");
        return {};
    }
    // An element without text gives an empty string, which ArchiveDatabasePath treats like a
    // missing entry.
    return dbq.text().get();
}

std::string ArchiveDatabasePath(const LogSink& log, const std::string& settingsFile, const std::string& registryFile)
{
    std::string path = SettingsFileDatabasePath(settingsFile.empty() ? OvlenSettingsFile() : settingsFile, log);
    if (!path.empty()) return path;
    // The default is set first, and a registry value then replaces it.
    path = DefaultArchivePath();
    if (auto value = platform::ReadRegistryString(kOvlenRegistryKey, kOvlenRegistryValue, 260, registryFile))
        path = *value;
    else
        Log(log, std::string("no string registry value ") + kOvlenRegistryValue + " under " + kOvlenRegistryKey);
    return path;
}

std::string ConnectDatabasePath(CConnString& connect, const char* text, const LogSink& log)
{
    // The literal text "null" counts as no connect string, just like a null pointer; connect is
    // then left untouched.
    const bool given = text != nullptr && std::strcmp(text, "null") != 0;
    if (given) connect.Parse(text);
    // The string is parsed even if it names no path, so its other settings remain in connect while
    // the path comes from the general search.
    if (given && !connect.m_param.m_strPath.empty()) return connect.m_param.m_strPath;
    return ArchiveDatabasePath(log);
}

}  // namespace brauvik
