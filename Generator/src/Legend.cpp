// Legend label sets: arrangement in a rectangle and drawing.
#include "Generator/Legend.h"

#include <cmath>

namespace Generator {

// Holds a legend's labels, each a text box with a colour swatch, arranges them in a rectangle and
// draws them. The set stores font, colours, transparency and zoom itself: setters pass a change on
// to the existing labels, and AddLabel gives the stored values to a new one. SetRect runs Arrange,
// which builds a column or wrapping rows. AddLabel only appends, so a new label gets its place at
// the next arrangement.
gfLableSet::gfLableSet() : font_(DefaultFont()) {}

void gfLableSet::AddLabel(const std::string& text, COLORREF textColor, COLORREF swatchColor, int swatchShape)
{
    gfTextBox label;
    label.SetTransparent(transparent_);
    label.SetBackColor(background_);
    label.SetFont(font_);
    label.SetZoom(zoom_);
    label.SetText(text);
    label.SetTextColor(textColor);
    gfSymbol swatch;
    swatch.SetColor(swatchColor);
    swatch.SetShape(swatchShape);
    label.AddSymbol(swatch);
    labels_.push_back(label);
}

void gfLableSet::SetFont(const LOGFONTA& font)
{
    font_ = font;
    for (gfTextBox& label : labels_) label.SetFont(font);
}

void gfLableSet::SetFontSize(int points)
{
    // In a LOGFONT a negative height means the character height rather than the cell height.
    font_.lfHeight = -PointsToDevice(points);
    for (gfTextBox& label : labels_) label.SetFontSize(points);
}

void gfLableSet::SetTransparent(std::uint8_t transparent)
{
    transparent_ = transparent;
    for (gfTextBox& label : labels_) label.SetTransparent(transparent);
}

void gfLableSet::SetBackground(COLORREF colour)
{
    background_ = colour;
    for (gfTextBox& label : labels_) label.SetBackColor(colour);
}

void gfLableSet::SetZoom(double zoom)
{
    // Zero, negative, NaN and infinite values are ignored, which also keeps zoom_ usable as the
    // divisor below.
    if (!(zoom > 0) || !std::isfinite(zoom)) return;
    // The zoom is absolute, so positions and the rectangle move by the ratio: going from 1.5 to 3
    // doubles them, and a label at 10 lands at 20.
    const double factor = zoom / zoom_;
    for (gfTextBox& label : labels_) {
        const PointD p = label.GetPosition();
        label.SetPosition(p.x * factor, p.y * factor);
        label.SetZoom(zoom);
    }
    rect_.left *= factor;
    rect_.top *= factor;
    rect_.right *= factor;
    rect_.bottom *= factor;
    zoom_ = zoom;
}

void gfLableSet::SetRect(double left, double top, double right, double bottom)
{
    rect_ = RectD{left, top, right, bottom};
    Arrange();
}

void gfLableSet::Arrange()
{
    if (labels_.empty()) return;
    const double zoom = zoom_;
    // The margins and gaps below take no account of the zoom, so the layout is done at 1 and the
    // closing SetZoom scales labels and rectangle back together.
    SetZoom(1.0);
    const double marginX = HmmToDeviceX(100);
    const double gapX = HmmToDeviceX(50);
    const double marginY = HmmToDeviceY(50);
    const double gapY = HmmToDeviceY(50);
    if ((layout_ & LEGEND_VERTICAL) != 0) {
        // The first label's height spaces the whole column: at height 20 the third label starts 40
        // below the first.
        const double h0 = RectHeight(labels_.front().GetExtent());
        for (std::size_t i = 0; i < labels_.size(); ++i)
            labels_[i].SetPosition(rect_.left + marginX, rect_.top + marginY + static_cast<double>(i) * h0);
    }
    // Tested separately from the column layout, so with both bits set the row positions win.
    if ((layout_ & LEGEND_ROWS) != 0) {
        if (labels_.size() == 1) {
            labels_.front().SetPosition(rect_.left + marginX, rect_.top + marginY);
        } else {
            // Only a lone label gets the top margin; with several, the first row starts at the
            // rectangle's top edge.
            labels_.front().SetPosition(rect_.left + marginX, rect_.top);
            for (std::size_t i = 1; i < labels_.size(); ++i) {
                const RectD previous = labels_[i - 1].GetExtent();
                // The label is first placed on the current row to find its right edge. With the
                // previous label ending at 150, a gap of 10 and a width of 45 it would reach 205,
                // so in a rectangle ending at 200 it moves to the next row.
                labels_[i].SetPosition(previous.right + gapX, previous.top);
                if (!(labels_[i].GetExtent().right < rect_.right))
                    labels_[i].SetPosition(rect_.left + marginX, previous.bottom + gapY);
            }
        }
    }
    SetZoom(zoom);
    unarranged_ = 0;
}

std::vector<PointD> gfLableSet::GetLabelPositions() const
{
    std::vector<PointD> positions;
    for (const gfTextBox& label : labels_) positions.push_back(label.GetPosition());
    return positions;
}

double gfLableSet::GetLabelHeight(int index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= labels_.size()) return 0;
    return RectHeight(labels_[static_cast<std::size_t>(index)].GetExtent());
}

void gfLableSet::Draw(DeviceContext& dc) const
{
    // Kept so that the caller's clip is back in place after the labels and the border are drawn.
    Region saved = dc.State().clip;
    if (transparent_ == 0) dc.FillRect(RoundRectToInt(rect_), background_);
    for (const gfTextBox& label : labels_) label.Draw(dc);
    if (border_ == 1) {
        dc.SaveDC();
        dc.SelectPen(Pen{PS_SOLID, 1, borderColor_});
        DrawOutline(dc, RoundRectToInt(rect_));
        dc.RestoreDC(-1);
    }
    SelectClipRegion(dc, saved);
}

}  // namespace Generator
