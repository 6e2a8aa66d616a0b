// Temporary files and folders beside their final path.
#include "platform/temporary_files.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <fcntl.h>
#include <functional>
#include <random>
#include <stdio.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/text.h"

namespace platform {

namespace {

constexpr std::size_t kRandomLetters = 6;

// The beginning of `path` the temporary name is made of: the whole path, or where its name and
// the letters after it would be longer than its folder allows a name to be (or the path longer
// than a path may be), the path without the last bytes of the name, cut between characters. A
// name the file system takes is never refused for its temporary one's.
std::string TemporaryStem(const std::string& path, std::size_t letters)
{
    const std::size_t slash = path.rfind('/');
    const std::size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t max = FileNameRoom(path.substr(0, nameAt));
    const std::size_t name = path.size() - nameAt;
    // A name too long already is left so: creating the file says so.
    if (name + letters <= max || name > max || letters >= max) return path;
    return path.substr(0, nameAt).append(Utf8Prefix(std::string_view(path).substr(nameAt), max - letters));
}

// Tries names until `create` makes one that did not exist: true, or false with errno set.
bool CreateUnique(const std::string& path, std::string& temp, const std::function<bool(const std::string&)>& create)
{
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const std::string stem = TemporaryStem(path, 1 + kRandomLetters);
    std::minstd_rand random(static_cast<std::minstd_rand::result_type>(
        std::chrono::steady_clock::now().time_since_epoch().count() ^ (static_cast<long long>(getpid()) << 16)));
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = stem + ".";
        for (std::size_t i = 0; i < kRandomLetters; ++i) temp += kLetters[random() % (sizeof kLetters - 1)];
        if (create(temp)) return true;
        if (errno != EEXIST) break;
    }
    // No name is handed back that another holds: a caller cleaning up must not remove it.
    const int error = errno;
    temp.clear();
    errno = error;
    return false;
}

}  // namespace

std::size_t FileNameMax(const std::string& folder)
{
    const long max = pathconf(folder.c_str(), _PC_NAME_MAX);
    return max > 0 ? std::min(static_cast<std::size_t>(max), std::size_t{NAME_MAX}) : NAME_MAX;
}

std::size_t FileNameRoom(const std::string& folder)
{
    // PATH_MAX counts the closing null.
    constexpr std::size_t kPathMax = PATH_MAX - 1;
    const std::size_t room = kPathMax > folder.size() ? kPathMax - folder.size() : 0;
    return std::min(FileNameMax(folder.empty() ? "." : folder), room);
}

UniqueFd CreateFileBeside(const std::string& path, std::string& temp)
{
    UniqueFd fd;
    CreateUnique(path, temp, [&fd](const std::string& name) {
        fd.reset(open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666));
        return fd.valid();
    });
    return fd;
}

bool CreateFolderBeside(const std::string& path, std::string& temp)
{
    return CreateUnique(path, temp, [](const std::string& name) { return mkdir(name.c_str(), 0777) == 0; });
}

bool RenameNoReplace(const std::string& from, const std::string& to)
{
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // link() refuses a name that is taken just as the kernel's rename does.
    if (link(from.c_str(), to.c_str()) == 0) {
        unlink(from.c_str());
        return true;
    }
    if (errno != EPERM && errno != EOPNOTSUPP) return false;
    // A file system of neither (no links either) can only be looked at first: the file is still
    // put in place rather than lost.
    struct stat there {};
    if (lstat(to.c_str(), &there) == 0) {
        errno = EEXIST;
        return false;
    }
    if (errno != ENOENT) return false;
    return rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace platform
