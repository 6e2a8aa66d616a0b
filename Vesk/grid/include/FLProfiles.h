// The grid's control profiles: what kind of control a cell is (edit box, drop-down, button,
// check box) and the drop-down's items and current choice. -1 addresses the default profile.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "FListTypes.h"

class FLProfiles {
public:
    int Add(std::uint32_t flags);
    // std::invalid_argument for a profile that does not exist.
    XFList_ControlProfile& At(int profile);
    const XFList_ControlProfile& At(int profile) const;
    // The flags a cell with this profile has: 0 for a profile that does not exist, since a
    // cell may still name one its owner never made.
    std::uint32_t FlagsOf(int profile) const;

private:
    XFList_ControlProfile m_default;
    std::vector<std::unique_ptr<XFList_ControlProfile>> m_profiles;
};
