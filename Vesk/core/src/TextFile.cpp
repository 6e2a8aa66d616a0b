// Whole files of text through a temporary file renamed into place.
#include "VeskCore/TextFile.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/temporary_files.h"

bool ReplaceFileWithText(const std::string& path, const std::string& text, int* error)
{
    // The system's reason, taken before the clean-up can change errno.
    const auto fail = [error](int why) {
        if (error != nullptr) *error = why;
        return false;
    };
    // A file no one may write is one its owner protected; a new file renamed over it would need no
    // right to it at all, so the protection is kept here.
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode) &&
        ((existing.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(path.c_str(), W_OK) != 0))
        return fail(EACCES);
    // A temporary name of its own: "<path>.part" may be a file of the user's.
    std::string temp;
    platform::UniqueFd fd = platform::CreateFileBeside(path, temp);
    if (!fd) return fail(errno);
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd.get(), p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int why = n < 0 ? errno : ENOSPC;
            std::remove(temp.c_str());
            return fail(why);
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    // On the disk before the rename: otherwise a power cut just after a save can leave the name
    // on an empty file, the old contents gone with it.
    int synced = ::fsync(fd.get());
    while (synced != 0 && errno == EINTR) synced = ::fsync(fd.get());
    if (synced != 0 || ::close(fd.release()) != 0) {
        const int why = errno;
        std::remove(temp.c_str());
        return fail(why);
    }
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    if (ec) {
        std::remove(temp.c_str());
        return fail(ec.value());
    }
    if (error != nullptr) *error = 0;
    return true;
}
