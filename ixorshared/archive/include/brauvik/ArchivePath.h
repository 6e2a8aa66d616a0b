// Where the Ovlen archive database lies when no connect string names it: one rule for everyone.
#pragma once

#include <functional>
#include <string>

namespace brauvik {

class CConnString;

// Receives one diagnostic line; an empty sink writes the line to standard error.
using LogSink = std::function<void(const std::string&)>;

// The Ovlen product's registry key and its value that names the archive database.
inline constexpr char kOvlenRegistryKey[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\BrauVik\\Ovlen\\ODBC";
inline constexpr char kOvlenRegistryValue[] = "DBQ";

// "Brauvik/Ovlen" in the common application-data folder, its settings file
// "OvlenCommonSettings.xml" and the built-in database path "ovlen.olx" there.
std::string OvlenFolder();
std::string OvlenSettingsFile();
std::string DefaultArchivePath();

// The text of root/ODBC/DBQ of a settings file; empty (with a log line) when the file is missing,
// unreadable or malformed, or lacks either element. The file is outside input: nothing in it can
// do more than fail this rule.
std::string SettingsFileDatabasePath(const std::string& settingsFile, const LogSink& log = {});

// The archive database path: the settings file's DBQ when it names one; else the registry value
// DBQ of the Ovlen key when it is a string; else the built-in path. `settingsFile` and
// `registryFile` empty use the standard places.
std::string ArchiveDatabasePath(const LogSink& log = {}, const std::string& settingsFile = {},
                                const std::string& registryFile = {});

// The database path of a plug-in's connect string: its path when it names one, else
// ArchiveDatabasePath(). A null text or "null" is not parsed, so the source type stays as it was.
std::string ConnectDatabasePath(CConnString& connect, const char* text, const LogSink& log = {});

}  // namespace brauvik
