// A legend label set (gfLableSet): short texts with colour swatches, listed vertically or
// flowing in rows inside a rectangle, with optional background and border. Device units.
#pragma once

#include "Generator/TextBox.h"

#include <deque>
#include <string>
#include <vector>

namespace Generator {

// Layout bits.
constexpr int LEGEND_ROWS = 1;
constexpr int LEGEND_VERTICAL = 2;

class gfLableSet {
public:
    gfLableSet();

    // Appends a label with the set's transparency, background, zoom and font, and one swatch
    // (1.5 by 1.5 mm) of the given colour and shape in front of the text.
    void AddLabel(const std::string& text, COLORREF textColor, COLORREF swatchColor, int swatchShape);
    void Clear() { labels_.clear(); }
    std::size_t GetLabelCount() const { return labels_.size(); }

    // The font (lfHeight as a device height, negative); given to every label.
    void SetFont(const LOGFONTA& font);
    void SetFontSize(int points);
    void SetTransparent(std::uint8_t transparent);
    void SetBackground(COLORREF colour);
    void SetBorder(std::uint8_t border) { border_ = border; }
    void SetBorderColor(COLORREF colour) { borderColor_ = colour; }
    void SetLayout(int layout) { layout_ = layout; }
    int GetLayout() const { return layout_; }
    // Scales every label position and the rectangle by z / old zoom.
    void SetZoom(double zoom);
    double GetZoom() const { return zoom_; }
    // Stores the rectangle and arranges the labels in it.
    void SetRect(double left, double top, double right, double bottom);
    RectD GetRect() const { return rect_; }
    int IsUnarranged() const { return unarranged_; }
    std::vector<PointD> GetLabelPositions() const;
    // 0 for an index outside the set.
    double GetLabelHeight(int index) const;
    const gfTextBox& Label(std::size_t index) const { return labels_.at(index); }

    void Draw(DeviceContext& dc) const;

private:
    void Arrange();

    int layout_ = LEGEND_VERTICAL;
    int unarranged_ = 1;
    RectD rect_;
    double zoom_ = 1.0;
    std::uint8_t transparent_ = 0;
    std::uint8_t border_ = 1;
    COLORREF background_ = 0xFFFFFF;
    COLORREF borderColor_ = 0;
    LOGFONTA font_;
    std::deque<gfTextBox> labels_;
};

}  // namespace Generator
