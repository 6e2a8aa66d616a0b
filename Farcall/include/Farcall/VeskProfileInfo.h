// A profile as it travels between PCs: its name and its whole profile XML.
#pragma once

#include <string>

namespace Vemra::Vesk::Synch {

struct VeskProfileInfo {
    std::string Name;
    std::string Xml;

    friend bool operator==(const VeskProfileInfo&, const VeskProfileInfo&) = default;
};

}  // namespace Vemra::Vesk::Synch
