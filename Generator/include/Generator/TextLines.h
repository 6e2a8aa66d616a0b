// Multi-line text into a rectangle with a few GDI text-drawing flags, and right-to-left
// reordering of text for left-to-right output.
#pragma once

#include "Generator/DeviceContext.h"

#include <string>
#include <string_view>
#include <vector>

namespace Generator {

constexpr unsigned DT_CENTER = 0x1;
constexpr unsigned DT_RIGHT = 0x2;
constexpr unsigned DT_WORDBREAK = 0x10;
constexpr unsigned DT_CALCRECT = 0x400;
constexpr unsigned DT_END_ELLIPSIS = 0x8000;

// Draws the text line by line with the font, colours and background mode selected in dc.
// With DT_CALCRECT nothing is drawn and the text's height is returned; otherwise 0. Other flags
// are ignored; nothing is clipped to the rectangle. A tab is a blank.
int DrawTextLines(DeviceContext& dc, std::string_view text, const RECT& rect, unsigned flags);
inline int DrawTextLines(DeviceContext& dc, std::string_view text, int left, int top, int right, int bottom,
                         unsigned flags)
{
    return DrawTextLines(dc, text, RECT{left, top, right, bottom}, flags);
}

// The text cut between its lines, as DrawTextLines wraps it `width` wide with DT_WORDBREAK and the
// font selected in dc, into pieces of whole lines no taller than `height` each (a line taller
// than that is a piece of its own). Each piece wraps into the same lines again; none for an
// empty text.
std::vector<std::string> CutIntoPieces(DeviceContext& dc, std::string_view text, int width, int height, unsigned flags);

// The text as one line (line breaks and tabs become blanks) no wider than `width` in the font selected
// in dc: as it is when it fits, else its longest start that fits with "..." after it (only dots,
// or nothing, when not even those fit). For boxes with room for one line only.
std::string FitOnOneLine(DeviceContext& dc, std::string_view text, int width);

// Selects `font` into dc, or a smaller copy of it when the text, drawn with `flags`, would run
// taller than `area`: a box of fixed size keeps a long text inside its edges, at the size that
// fits, instead of writing it over what lies below. A text that fits keeps its font. Returns the
// font selected before.
LOGFONTA SelectFontToFit(DeviceContext& dc, const LOGFONTA& font, std::string_view text, const RECT& area,
                         unsigned flags);

// The first `count` characters of the text in display order for a left-to-right device: runs
// that resolve right-to-left are reversed, and brackets inside them are mirrored. Empty for an
// empty text or a count below 1.
std::string ReorderForDisplay(std::string_view text, int count);

}  // namespace Generator
