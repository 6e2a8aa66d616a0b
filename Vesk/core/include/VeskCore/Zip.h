// ZIP archives of files, stored under their bare file names.
#pragma once

#include <string>
#include <vector>

// Packs the files (deflated, without their folders) into `archive`, replacing an archive of that
// name. Each entry is named by the file's bare name, its bytes kept as they are except that a
// backslash becomes '_'. False, and no archive written or changed, when a file is missing, the
// list is empty, two files give the same entry name (then `repeatedName`, when given, gets that
// name), or anything cannot be read or written.
bool ZipFiles(const std::vector<std::string>& files, const std::string& archive, std::string* repeatedName = nullptr);
