// Tests only: a folder said to be on a file system of another name limit. pathconf answers the
// given limit for it (as Linux does for vfat and exFAT: 1530), whatever the disk under the test
// holds. Link the object library `vesk_said_name_max` to get the pathconf it installs.
#pragma once

#include <string>

namespace platform {

// One folder at a time, not thread-safe; the folder compares without trailing slashes.
class SaidNameMax {
public:
    SaidNameMax(std::string folder, long nameMax);
    ~SaidNameMax();
    SaidNameMax(const SaidNameMax&) = delete;
    SaidNameMax& operator=(const SaidNameMax&) = delete;
};

}  // namespace platform
