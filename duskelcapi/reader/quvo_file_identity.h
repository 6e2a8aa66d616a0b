// What tells, without reading it, that a history file is still the one the index read.
#pragma once

#include <cstdint>

#include <sys/stat.h>

namespace duskel {

// A number standing for a file's content as its status shows it: size, modification time and
// change time to the nanosecond, and inode. Any write to a file moves its change time, which no
// user can set back (a copy made "with its size and time kept" has a change time of its own), so
// a file written over in place, however carefully, answers with another number. Always at least
// kFileIdentityFloor, so that no value an earlier build kept in its place (0, 1 or none) matches.
std::int64_t FileIdentity(const struct stat& st);

inline constexpr std::int64_t kFileIdentityFloor = std::int64_t{1} << 61;

}  // namespace duskel
