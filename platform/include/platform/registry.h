// The registry stand-in: "registry.ini" in the user's config folder, one section per key path.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// "registry.ini" in ConfigFolder(); empty when there is no config folder.
std::string RegistryFile();

// A string value of a key: section "[<key path>]" (for example
// "[HKEY_LOCAL_MACHINE\SOFTWARE\BrauVik\Ovlen\ODBC]"), line "<name>=<value>"; key paths and names
// compare without letter case, blanks around them are ignored. A value written "dword:...",
// "qword:..." or "hex...:..." (as a registry export writes other types) is not a string. nullopt
// when the file, key or value is missing, the value is not a string, or it does not fit
// `maxBytes` with its terminator. `file` empty reads RegistryFile().
std::optional<std::string> ReadRegistryString(std::string_view keyPath, std::string_view name,
                                              std::size_t maxBytes = 260, const std::string& file = {});

}  // namespace platform
