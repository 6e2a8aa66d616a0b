// The text style of every report element: a LOGFONTA followed by colours and layout flags.
#pragma once

#include "platform/wintypes.h"

#include <string_view>

namespace ReportTessel {

// Character set of the sample styles (Central European).
constexpr std::uint8_t EASTEUROPE_CHARSET = 238;

// A Win32 font description with the LOGFONTA members in their usual order (lfHeight ...
// lfFaceName), then five ints. Copies are bytewise. With the sample-content switch off (the
// normal case) every field starts at 0 and the face name empty; with it on, the constructor
// gives height 8, weight 400, character set 238, "Arial", a white background that is used, black
// text, alignment 0 and word wrapping.
struct TextParamDef : LOGFONTA {
    TextParamDef();

    int UseBgColor = 0;    // 1: fill the text box with BgColor
    int BgColor = 0;       // COLORREF, red in the low byte
    int FgColor = 0;       // COLORREF
    int Align = 0;         // alignment code; its meaning belongs to the report generator
    int UseWordBreak = 0;  // 1: wrap at word boundaries

    // The face name up to its terminator.
    std::string_view FaceName() const;
    // Stores `name` cut to the 31 bytes that fit (never inside a UTF-8 character), terminated,
    // and clears the rest of the buffer.
    void SetFaceName(std::string_view name);

    // Fields compare by value; face names compare as text up to their terminator.
    friend bool operator==(const TextParamDef& a, const TextParamDef& b);
};

}  // namespace ReportTessel
