// The grid's control profiles.
#include "FLProfiles.h"

#include <stdexcept>

// Owns the grid's control profiles and hands them out by index, with -1 for the default profile.
// At throws for an unknown index, while FlagsOf answers 0.
int FLProfiles::Add(std::uint32_t flags)
{
    // Each profile has its own allocation, so a reference from At stays valid when the vector
    // grows.
    auto p = std::make_unique<XFList_ControlProfile>();
    p->flags = flags;
    m_profiles.push_back(std::move(p));
    return static_cast<int>(m_profiles.size()) - 1;
}

XFList_ControlProfile& FLProfiles::At(int profile)
{
    if (profile == -1) return m_default;
    if (profile < 0 || profile >= static_cast<int>(m_profiles.size())) throw std::invalid_argument("no such profile");
    return *m_profiles[static_cast<size_t>(profile)];
}

const XFList_ControlProfile& FLProfiles::At(int profile) const
{
    return const_cast<FLProfiles*>(this)->At(profile);
}

std::uint32_t FLProfiles::FlagsOf(int profile) const
{
    if (profile != -1 && (profile < 0 || profile >= static_cast<int>(m_profiles.size()))) return 0;
    return At(profile).flags;
}
