// What the tables that split over pages share: the extent of their parts and their title bars.
#pragma once

#include "Generator/SimpleTable.h"
#include "Generator/TextObjects.h"

#include <algorithm>
#include <string>

#include <vector>

namespace Generator {

// The rectangle from the top of the first part down to the bottom of the last, counted from the
// top of the first part's page with one full page height for every page passed; the object's
// rectangle when there are no parts. partRect(k) gives part k's page-local rectangle.
template <class Part, class PartRect>
RepRect SpanOfParts(const RepRect& object, const std::vector<Part>& parts, PartRect partRect, double width)
{
    if (parts.empty()) return object;
    const RepRect first = partRect(0);
    if (parts.size() == 1) return first;
    const RepRect last = partRect(static_cast<int>(parts.size()) - 1);
    PageSetup setup;
    CRepDocument::GetInstance()->GetPageSetup(setup);
    const double between = setup.Height * (parts.back().page - parts.front().page - 1);
    return RepRect{object.x, first.y, width, (last.y + last.height) + (setup.Height - first.y) + between};
}

// The height a title of `height` mm needs to hold every line when its text wraps at `width` mm;
// a title on one line keeps its height.
inline double TitleHeightForText(double height, const std::string& text, const TextStyle& style, double width)
{
    if (!(height > 0) || text.empty()) return height;
    CTextBox box;
    box.SetRect(0, 0, width, height);
    box.SetText(text);
    box.SetTextStyle(style);
    return box.ExtraWrappedHeight() > 0 ? std::max(height, PrintedRowHeight(text, style, width)) : height;
}

// A title line or bar drawn as a text box of its own.
inline void DrawTitleBox(DeviceContext* dc, const RepRect& r, const std::string& text, int frame, const TextStyle& style)
{
    CTextBox box;
    box.SetRect(r.x, r.y, r.width, r.height);
    box.SetText(text);
    box.SetDrawFrame(frame);
    box.SetTextStyle(style);
    box.DrawContent(dc);
}

}  // namespace Generator
