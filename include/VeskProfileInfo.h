// A profile as it travels between PCs and to the central database: its name and its whole
// profile XML (UTF-8, declaration line included when it comes from a local profile).
#pragma once

#include <string>

namespace Vemra::Vesk::Synch {

struct VeskProfileInfo {
    std::string Name;
    std::string Xml;

    friend bool operator==(const VeskProfileInfo&, const VeskProfileInfo&) = default;
};

}  // namespace Vemra::Vesk::Synch
