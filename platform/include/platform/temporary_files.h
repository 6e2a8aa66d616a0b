// Temporary files and folders beside their final path, under names no one else holds, so that
// writing through them and renaming into place never touches a file of the user's.
#pragma once

#include <cstddef>
#include <string>

#include "platform/unique_fd.h"

namespace platform {

// The longest name, in bytes, a file in `folder` may have: what its file system says, but never
// over 255 (Linux says 1530 for vfat and exFAT, which count 255 characters), and 255 where it
// cannot be asked (a folder not there yet). A name cut to more is refused when it is written.
std::size_t FileNameMax(const std::string& folder);

// The longest name a file directly in `folder` (the path up to and including its last slash; empty
// for the current folder) may have: FileNameMax, and no more than keeps the whole path within a
// path's limit.
std::size_t FileNameRoom(const std::string& folder);

// Creates a new file beside `path` (its name, cut between characters where the name and the
// random letters after it would be longer than the folder allows, then "." and six random
// letters); `temp` gets the name. Made with mode 0666, so the kernel takes off what the umask (or
// the folder's default ACL) takes off any new file: the final file gets the permissions of any new
// file, without this process's mask being read or changed. Holds nothing, errno set and `temp`
// empty, on failure.
UniqueFd CreateFileBeside(const std::string& path, std::string& temp);

// The same for a folder (mode 0777 before the umask); false, errno set and `temp` empty, on
// failure.
bool CreateFolderBeside(const std::string& path, std::string& temp);

// Renames `from` to `to` only where nothing holds `to`: true, or false with errno set (EEXIST when
// `to` is taken), `from` then left as it was. Checking first and renaming after leaves a moment in
// which another program (or another PC on a shared folder) may take the name, and a plain rename
// would then replace its file. Where the file system refuses the kernel's own no-replace rename,
// the file is linked under the new name and its old name removed.
bool RenameNoReplace(const std::string& from, const std::string& to);

}  // namespace platform
