// Text boxes and page numbers of the page model.
#include "Generator/TextObjects.h"

#include "Generator/Shapes.h"

#include "Tessel/TextParamDef.h"
#include "platform/text.h"

#include <algorithm>

namespace Generator {

// Draws report text boxes and page numbers, turning millimetre geometry and point-sized fonts into
// device units at drawing time. A box paints its background and frame, insets the text area,
// selects a font and hands the text to the line-drawing code; a page number first composes its
// text and then draws as a box. Font heights are stored as positive points, like the 10 here, and
// must pass through DeviceFont before being selected.
LOGFONTA DefaultReportFont()
{
    LOGFONTA font{};
    font.lfHeight = 10;
    font.lfWeight = FW_NORMAL;
    platform::CopyToBuffer(font.lfFaceName, "Arial");
    return font;
}

TextStyle::TextStyle() : font(DefaultReportFont()) {}

TextStyle ToTextStyle(const ReportTessel::TextParamDef& definition)
{
    TextStyle style;
    style.font = static_cast<const LOGFONTA&>(definition);
    // A face name that fills the whole buffer would have no terminator, and string functions would
    // read past it.
    style.font.lfFaceName[LF_FACESIZE - 1] = '\0';
    style.alignment = definition.Align;
    style.textColor = static_cast<COLORREF>(definition.FgColor);
    style.backColor = static_cast<COLORREF>(definition.BgColor);
    style.fill = definition.UseBgColor;
    return style;
}

LOGFONTA DeviceFont(const LOGFONTA& pointFont, const DeviceContext& dc)
{
    LOGFONTA font = pointFont;
    // A point is 1/72 inch, so 10 points at 96 dots per inch give 13.33, rounded to -13. The minus
    // sign asks for character height.
    font.lfHeight = -MulDiv(pointFont.lfHeight, dc.LogPixelsY(), 72);
    return font;
}

RECT ToDeviceRect(const DeviceContext& dc, double x, double y, double width, double height)
{
    // The far edges are converted from the sums, not by adding a converted size, so boxes meeting
    // at the same millimetre position share a device edge.
    return RECT{ToDeviceInt(MmToDeviceX(dc, x)), ToDeviceInt(MmToDeviceY(dc, y)),
                ToDeviceInt(MmToDeviceX(dc, x + width)), ToDeviceInt(MmToDeviceY(dc, y + height))};
}

// A box smaller than its insets yields right below left; DrawTextLines treats that as width 0, and
// SelectFontToFit then leaves the font unshrunk.
RECT TextArea(const DeviceContext& dc, const RECT& r)
{
    const int dx = TruncatePlusHalf(MmToDeviceX(dc, kTextInsetX));
    const int dy = TruncatePlusHalf(MmToDeviceY(dc, kTextInsetY));
    return RECT{r.left + dx, r.top + dy, r.right - dx, r.bottom - dy};
}

// --- CTextBox ----------------------------------------------------------------------------

CTextBox::CTextBox() : font_(DefaultReportFont()) {}

void CTextBox::SetTextStyle(const TextStyle& style)
{
    font_ = style.font;
    alignment_ = style.alignment;
    textColor_ = style.textColor;
    backColor_ = style.backColor;
    fill_ = style.fill;
}

TextStyle CTextBox::GetTextStyle() const
{
    TextStyle style;
    style.font = font_;
    style.alignment = alignment_;
    style.textColor = textColor_;
    style.backColor = backColor_;
    style.fill = fill_;
    return style;
}

int CTextBox::FramePenWidth(const DeviceContext& dc) const
{
    // The frame width is a multiplier of the base pen width, and horizontal resolution sets the
    // thickness of all four sides.
    return ToDeviceInt(MmToDeviceX(dc, kFramePenWidth) * frameWidth_);
}

// The fill comes first so that it cannot cover the frame. Its outline uses the background colour,
// so no other colour shows at the edge.
void CTextBox::DrawBackgroundAndFrame(DeviceContext& dc, const RECT& r) const
{
    const std::vector<POINT> corners{{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}};
    if (fill_ != 0) {
        const Pen oldPen = dc.SelectPen(Pen{PS_SOLID, 1, backColor_});
        const Brush oldBrush = dc.SelectBrush(Brush{false, backColor_});
        dc.Polygon(corners);
        dc.SelectPen(oldPen);
        dc.SelectBrush(oldBrush);
    }
    if (frame_ != 0) {
        const Pen oldPen = dc.SelectPen(Pen{PS_SOLID, FramePenWidth(dc), frameColor_});
        DrawOutline(dc, r);
        dc.SelectPen(oldPen);
    }
}

void CTextBox::DrawContent(DeviceContext* dc)
{
    if (dc == nullptr) return;
    const RECT r = ToDeviceRect(*dc, rect_.x, rect_.y, rect_.width, rect_.height);
    DrawBackgroundAndFrame(*dc, r);
    // The alignment value is used directly as DT_ flag bits. The same flags go to fitting and
    // drawing, so both break the lines alike.
    const unsigned flags = (wordBreak_ != 0 ? DT_WORDBREAK : 0u) | DT_NOPREFIX | static_cast<unsigned>(alignment_);
    const RECT area = TextArea(*dc, r);
    // Either branch leaves the new font selected and returns the previous one, which is put back
    // at the end.
    const LOGFONTA oldFont = shrinkToFit_ != 0 ? SelectFontToFit(*dc, DeviceFont(font_, *dc), text_, area, flags)
                                               : dc->SelectFont(DeviceFont(font_, *dc));
    const int oldMode = dc->SetBkMode(TRANSPARENT);
    const COLORREF oldColour = dc->SetTextColor(textColor_);
    if (clipText_ != 0) {
        dc->SaveDC();
        // Clips to the whole box rather than the inset text area; the save and restore around it
        // undo the clip region.
        dc->SelectClipRect(r);
    }
    DrawTextLines(*dc, text_, area, flags);
    if (clipText_ != 0) dc->RestoreDC(-1);
    dc->SetBkMode(oldMode);
    dc->SetTextColor(oldColour);
    dc->SelectFont(oldFont);
}

// Returns in millimetres how much height wrapping adds. Line feeds break lines in both
// measurements, so only wrapped lines count: 48 extra pixels at 96 dots per inch give 12.7.
double CTextBox::ExtraWrappedHeight() const
{
    DeviceContext& dc = MeasuringContext();
    const int room = static_cast<int>(MmToDeviceX(dc, rect_.width)) - 2 * TruncatePlusHalf(MmToDeviceX(dc, kTextInsetX));
    const LOGFONTA oldFont = dc.SelectFont(DeviceFont(font_, dc));
    const int wrapped = DrawTextLines(dc, text_, 0, 0, room, 10, DT_CALCRECT | DT_WORDBREAK);
    const int oneLine = DrawTextLines(dc, text_, 0, 0, room, 10, DT_CALCRECT);
    dc.SelectFont(oldFont);
    return std::max(0, wrapped - oneLine) / static_cast<double>(dc.LogPixelsY()) * 25.4;
}

// --- CPageNumber -------------------------------------------------------------------------

CPageNumber::CPageNumber() { SetWordBreak(0); }

// With prefix "Page", separator "/", page 3 and total 12, mode 1 gives "Page 12", mode 2 "Page
// 3/12" and any other mode "Page 3".
std::string CPageNumber::MakeText(int current, int total) const
{
    switch (mode_) {
    case 1: return prefix_ + " " + std::to_string(total);
    case 2: return prefix_ + " " + std::to_string(current) + separator_ + std::to_string(total);
    default: return prefix_ + " " + std::to_string(current);
    }
}

void CPageNumber::DrawContent(DeviceContext* dc)
{
    const CRepDocument* document = CRepDocument::GetInstance();
    // The document counts pages from 0. The text is rebuilt at each draw and replaces whatever was
    // set before.
    SetText(MakeText(document->GetCurrentPage() + 1, document->GetPageCount()));
    CTextBox::DrawContent(dc);
}

}  // namespace Generator
