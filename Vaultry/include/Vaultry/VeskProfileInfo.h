// One shared survey profile as it travels between PCs and to the central database.
#pragma once

#include <string>

namespace Vemra::Vesk::Synch {

// `Xml` is the profile in its UTF-8 XML form, declaration line included when it comes from a
// local profile; `Name` is the profile's name.
struct VeskProfileInfo {
    std::string Name;
    std::string Xml;
};

}  // namespace Vemra::Vesk::Synch
