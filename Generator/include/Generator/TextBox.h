// The chart library's text primitive: a positioned, zoomable, rotatable string (gfText) and a
// text box with symbols in front and an optional frame (gfTextBox). Device units throughout;
// symbol sizes are hundredths of a millimetre.
#pragma once

#include "Generator/DeviceContext.h"
#include "Generator/Shapes.h"

#include <string>
#include <vector>

namespace Generator {

// Sizes of a text: natural (unzoomed font), zoomed (natural x zoom, rounded) and final (the
// zoomed width with the zoomed font's height). All six are 0 for an empty text.
struct TextSize {
    int naturalWidth = 0;
    int naturalHeight = 0;
    int zoomedWidth = 0;
    int zoomedHeight = 0;
    int finalWidth = 0;
    int finalHeight = 0;
    friend bool operator==(const TextSize&, const TextSize&) = default;
};

// Every field 0 except lfHeight = -PointsToDevice(12), weight 400 and "Times New Roman".
LOGFONTA DefaultFont();

class gfText {
public:
    gfText();

    // Measured on the measuring context, never on the output.
    TextSize MeasureText(const std::string& text) const;
    void DrawTextItem(DeviceContext* dc, const std::string& text) const;
    // Finds the font height (and sets zoom 1) that fits the text into 70 % of the rectangle's
    // width and its height; `out` gets the text's size. False when no usable height was found.
    bool FitTextToBox(const std::string& text, const RectD& rect, RectD& out, bool& tooHigh, bool& tooWide);

    int x = 0;
    int y = 0;
    std::string text;
    LOGFONTA font;
    double zoom = 1.0;
    COLORREF textColor = 0;
    COLORREF backColor = 0xFFFFFF;
    std::uint8_t transparent = 0;
    RECT clipRect;
    std::uint8_t clipped = 0;
    std::uint8_t rotationCorrection = 0;

    // The rotation correction (dx, dy) a text gets on a non-printer output; exposed for tests.
    PointD RotationCorrection(const std::string& shown) const;
    // The per-character advances of a zoomed draw on dc; exposed for tests.
    std::vector<int> ZoomedAdvances(DeviceContext& dc, const std::string& shown) const;

private:
    LOGFONTA ZoomedFont() const;
    std::string ShownText(const std::string& s) const;
};

class gfTextBox : public gfText {
public:
    void SetText(const std::string& s) { text = s; }
    void SetTextColor(COLORREF c) { textColor = c; }
    void SetBackColor(COLORREF c) { backColor = c; }
    void SetTransparent(std::uint8_t t) { transparent = t; }
    void SetFont(const LOGFONTA& f) { font = f; }
    void SetFontSize(int points) { font.lfHeight = -PointsToDevice(points); }
    void SetZoom(double z)
    {
        boxZoom_ = z;
        zoom = z;
    }
    void SetFrame(std::uint8_t f) { frame_ = f; }
    void SetPosition(double px, double py) { position_ = PointD{px, py}; }
    PointD GetPosition() const { return position_; }
    void Offset(double dx, double dy)
    {
        position_.x += dx;
        position_.y += dy;
    }
    void AddSymbol(const gfSymbol& symbol) { symbols_.push_back(symbol); }
    void SetSymbolGap(double gap) { symbolGap_ = gap; }

    RectD GetExtent() const;
    void Draw(DeviceContext& dc) const;

private:
    // Hundredths of a millimetre taken by the symbols and their gaps (before zoom).
    double SymbolStrip() const;

    PointD position_;
    double boxZoom_ = 1.0;
    std::uint8_t frame_ = 0;
    double symbolGap_ = 120;
    std::vector<gfSymbol> symbols_;
};

}  // namespace Generator
