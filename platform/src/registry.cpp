// The registry stand-in: "registry.ini" in the user's config folder, one section per key path.
#include "platform/registry.h"

#include "platform/paths.h"
#include "platform/text.h"

#include <fstream>

namespace platform {
namespace {

// Looks up one string value in an INI-style text file that plays the part of the registry.
// ReadRegistryString reads the file from the top on each call and keeps nothing between calls. It
// tracks whether the current section is the wanted key and returns at the first matching name. A
// missing file, key or name, a value of another type and a value that is too long all give
// nullopt, so callers cannot tell them apart.
std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

bool IsOtherType(std::string_view value)
{
    // Just the text before the first colon decides: "dword:1" and "hex(2):00" are other types,
    // while a bare C:\Data has the prefix "C" and stays a string.
    const std::size_t colon = value.find(':');
    if (colon == std::string_view::npos) return false;
    const std::string_view type = value.substr(0, colon);
    return EqualsNoCase(type, "dword") || EqualsNoCase(type, "qword") ||
           (type.size() >= 3 && EqualsNoCase(type.substr(0, 3), "hex"));
}

}  // namespace

std::string RegistryFile()
{
    const std::string folder = ConfigFolder();
    return folder.empty() ? std::string() : JoinPath(folder, "registry.ini");
}

std::optional<std::string> ReadRegistryString(std::string_view keyPath, std::string_view name, std::size_t maxBytes,
                                              const std::string& file)
{
    // An empty file argument selects the user's own registry file.
    const std::string path = file.empty() ? RegistryFile() : file;
    if (path.empty()) return std::nullopt;
    std::ifstream in(path);
    if (!in) return std::nullopt;
    bool inKey = false;
    std::string line;
    while (std::getline(in, line)) {
        const std::string_view text = Trim(line);
        if (text.empty() || text.front() == ';' || text.front() == '#') continue;
        if (text.front() == '[') {
            // The closing bracket is tested first, so size() - 2 cannot wrap around for a line
            // holding a lone '['.
            inKey = text.back() == ']' && EqualsNoCase(Trim(text.substr(1, text.size() - 2)), keyPath);
            continue;
        }
        if (!inKey) continue;
        const std::size_t eq = text.find('=');
        if (eq == std::string_view::npos || !EqualsNoCase(Trim(text.substr(0, eq)), name)) continue;
        std::string_view value = Trim(text.substr(eq + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            // Quotes mark a string, so "dword:1" in quotes is returned as text. Escapes inside are
            // left as they stand.
            value = value.substr(1, value.size() - 2);
        } else if (IsOtherType(value)) {
            return std::nullopt;
        }
        // One byte is reserved beyond the text, as for a terminator: with maxBytes 8, seven bytes
        // pass and eight do not.
        if (value.size() + 1 > maxBytes) return std::nullopt;
        return std::string(value);
    }
    return std::nullopt;
}

}  // namespace platform
