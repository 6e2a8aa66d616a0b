// The index of a history folder that cannot be written beside it: in the user's cache folder,
// else in a private temporary folder.
#include "server/index_place.h"

#include "index/sqlite_index.h"
#include "server/indexer_lock.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace duskel::server {
namespace {

// Has no leading slash because Join puts one between it and the cache folder; MakeFolders later
// creates its parts one by one.
constexpr const char* kCacheSubfolder = "Brauvik/Vesk/history-index";
constexpr const char* kFolderNameFile = "folder";

// An empty `a` gives `b` unchanged, which makes the result relative. A slash is added only when
// missing: "/tmp" and "/tmp/" with "x" both give "/tmp/x".
std::string Join(const std::string& a, const std::string& b)
{
    if (a.empty()) return b;
    return a.back() == '/' ? a + b : a + "/" + b;
}

// Makes each missing folder of `path` (mode 0700); true when `path` is a folder this user owns
// and others may not write in.
bool MakeFolders(const std::string& path)
{
    // Starting at 1 skips the leading slash, which would give an empty name. "/a/b" makes "/a" at
    // 2 and "/a/b" at 4. An existing name passes here whatever it is; the check after the loop
    // judges the last one.
    for (std::size_t at = 1; at <= path.size(); ++at) {
        if (at == path.size() || path[at] == '/') {
            const std::string part = path.substr(0, at);
            if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
                return false;
            }
        }
    }
    // lstat does not follow a link, so a link as the last part is refused. Mode 0755 passes, while
    // 0775 leaves 0020 after the mask and fails.
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 0022) == 0;
}

std::string AbsolutePath(const std::string& folder)
{
    // Resolving links and dots lets different spellings of one folder reach the same slot.
    // realpath allocates the result, so it is freed here.
    if (char* real = ::realpath(folder.c_str(), nullptr)) {
        std::string path = real;
        std::free(real);
        return path;
    }
    // Reached when the folder cannot be resolved, for instance because it is missing; the path is
    // then used as spelled.
    if (!folder.empty() && folder.front() == '/') return folder;
    std::array<char, 4096> cwd{};
    return ::getcwd(cwd.data(), cwd.size()) != nullptr ? Join(cwd.data(), folder) : folder;
}

// FNV-1a, 64 bits: a short, stable name; the "folder" file inside settles a collision.
std::string HashName(const std::string& text)
{
    std::uint64_t h = 14695981039346656037ull;
    // The unsigned type keeps bytes above 127 from being sign-extended into the upper bits of the
    // hash. The product wraps modulo 2^64.
    for (const unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    // Sixteen hex digits and the terminating zero; leading zeros keep all names the same length.
    char name[17];
    std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(h));
    return name;
}

// The path the slot's "folder" file names; empty when it has none.
std::string SlotOwner(const std::string& slot)
{
    std::ifstream in(Join(slot, kFolderNameFile), std::ios::binary);
    std::string owner;
    // Reads up to the zero byte ClaimSlot writes, because a path may itself contain a newline.
    std::getline(in, owner, '\0');
    return owner;
}

// Writes `path` as the slot's owner. The process number in the temporary name keeps two processes
// from writing the same one.
bool ClaimSlot(const std::string& slot, const std::string& path)
{
    // Written aside and renamed, so that a process that looks meanwhile reads all of it or none.
    const std::string aside = Join(slot, std::string(kFolderNameFile) + "." + std::to_string(::getpid()));
    {
        std::ofstream out(aside, std::ios::binary | std::ios::trunc);
        out << path << '\0';
        // Flushing here brings a full disk to light before the rename could publish a cut-off
        // path.
        if (!out.flush()) {
            std::remove(aside.c_str());
            return false;
        }
    }
    if (::rename(aside.c_str(), Join(slot, kFolderNameFile).c_str()) != 0) {
        std::remove(aside.c_str());
        return false;
    }
    // Reading the name back shows whether another process renamed its own file over this one
    // meanwhile; the caller then tries the next slot.
    return SlotOwner(slot) == path;
}

}  // namespace

std::string IndexCacheRoot()
{
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache != nullptr && cache[0] == '/') {
        return Join(cache, kCacheSubfolder);
    }
    std::string home;
    if (const char* h = std::getenv("HOME"); h != nullptr && h[0] == '/') {
        home = h;
    } else {
        std::vector<char> buffer(16384);
        passwd entry {};
        passwd* found = nullptr;
        // getpwuid_r also returns 0 when the user has no entry, so `found` has to be checked as
        // well.
        if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
            found->pw_dir != nullptr && found->pw_dir[0] == '/') {
            home = found->pw_dir;
        }
    }
    return home.empty() ? std::string() : Join(Join(home, ".cache"), kCacheSubfolder);
}

std::optional<std::string> CachedIndexFolder(const std::string& root, const std::string& historyFolder)
{
    if (root.empty() || !MakeFolders(root)) {
        return std::nullopt;
    }
    const std::string path = AbsolutePath(historyFolder);
    const std::string base = HashName(path);
    // Tries the hash itself, then the suffixes -1, -2 and -3. A slot naming another path is passed
    // over, one without an owner is claimed, and a slot folder that cannot be used ends the
    // search.
    for (int k = 0; k < 4; ++k) {
        const std::string slot = Join(root, k == 0 ? base : base + "-" + std::to_string(k));
        if (!MakeFolders(slot)) {
            return std::nullopt;
        }
        const std::string owner = SlotOwner(slot);
        if (owner == path || (owner.empty() && ClaimSlot(slot, path))) {
            return slot;
        }
    }
    return std::nullopt;
}

std::optional<std::string> MakePrivateIndexFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = Join(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp", "quvoindex-XXXXXX");
    // mkdtemp replaces the six X in place, so `pattern` holds the real name afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) {
        return std::nullopt;
    }
    return pattern;
}

void RemovePrivateIndexFolder(const std::string& folder)
{
    // With an empty folder Join would yield bare file names, and the removal would hit the current
    // directory.
    if (folder.empty()) return;
    for (const std::string& name : {std::string(kIndexFileName), std::string(kIndexFileName) + "-journal",
                                   std::string(kRebuildFileName), std::string(kRebuildFileName) + "-journal",
                                   std::string(kIndexLockFileName)}) {
        std::remove(Join(folder, name).c_str());
    }
    ::rmdir(Join(folder, kRebuildMarkerName).c_str());
    ::rmdir(folder.c_str());
}

}  // namespace duskel::server
