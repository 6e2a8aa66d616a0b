// Folder rules of the Linux build (XDG folders standing in for the Windows known folders).
#include "platform/paths.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>
#include <filesystem>

namespace platform {
namespace {

// Finds the folders the program works with and builds paths and file names from text. The per-user
// folders come from environment variables, with a place under HOME as the fallback, while the
// program and module folders are asked of the system. An empty string means that no folder was
// found, so callers must test for it before joining. An unset variable and an empty one count as
// the same.
std::string EnvOr(const char* name)
{
    const char* v = std::getenv(name);
    return v != nullptr ? std::string(v) : std::string();
}

std::string ParentOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return {};
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace

std::string ProgramFolder()
{
    std::error_code ec;
    // /proc/self/exe is a link to the running executable, so the result does not depend on the
    // working directory or on argv.
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    return ParentOf(exe.string());
}

std::string ModuleFolder(const void* address)
{
    Dl_info info{};
    // dladdr names the loaded object that contains the address, so a shared library gets its own
    // folder and not that of the executable.
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) return {};
    std::error_code ec;
    const auto full = std::filesystem::weakly_canonical(info.dli_fname, ec);
    return ParentOf(ec ? std::string(info.dli_fname) : full.string());
}

std::string DataFolder()
{
    // The override is used as given, even when relative, unlike the XDG variables below.
    if (std::string dir = EnvOr("VESK_DATA_DIR"); !dir.empty()) return dir;
    const std::string common = CommonAppDataFolder();
    // JoinPath returns its second part when the first is empty, so joining here would turn a
    // missing folder into a relative path.
    return common.empty() ? common : JoinPath(common, "Brauvik/Vesk");
}

std::string CommonAppDataFolder()
{
    if (std::string xdg = EnvOr("XDG_DATA_HOME"); !xdg.empty() && xdg.front() == '/') return xdg;
    if (std::string home = EnvOr("HOME"); !home.empty()) return JoinPath(home, ".local/share");
    return {};
}

std::string ConfigFolder()
{
    if (std::string xdg = EnvOr("XDG_CONFIG_HOME"); !xdg.empty() && xdg.front() == '/') return JoinPath(xdg, "Brauvik");
    if (std::string home = EnvOr("HOME"); !home.empty()) return JoinPath(home, ".config/Brauvik");
    return {};
}

std::string JoinPath(std::string_view a, std::string_view b)
{
    if (a.empty()) return std::string(b);
    if (b.empty()) return std::string(a);
    std::string out(a);
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    // Leading slashes of b are dropped, so b cannot replace a: "/a/" and "/b" give "/a/b".
    std::size_t skip = 0;
    while (skip < b.size() && b[skip] == '/') ++skip;
    // The root keeps its slash in the loop above and needs no second one.
    if (out != "/") out += '/';
    out.append(b.substr(skip));
    return out;
}

std::string CleanFileName(std::string_view name)
{
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        // Bytes from 0x80 up pass unchanged, which keeps UTF-8 names whole.
        const bool bad = u < 0x20 || u == 0x7F || c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' ||
                         c == '"' || c == '<' || c == '>' || c == '|';
        out += bad ? '_' : c;
    }
    // "." and ".." name folders, so they cannot serve as file names.
    if (out.empty() || out == "." || out == "..") return "_";
    return out;
}

}  // namespace platform
