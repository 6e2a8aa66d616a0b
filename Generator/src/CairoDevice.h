// The device context over a cairo context: shapes, clipping, text through pango, pictures.
#pragma once

#include "Generator/DeviceContext.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <string>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Generator {

struct ShapedText;

// Draws on a borrowed cairo context whose user space is device units at the given resolution.
// Text is shaped through pango with the same options everywhere (no hinting of metrics,
// unrounded glyph positions, no kerning or ligatures), so a width measured on one cairo device
// is the width drawn on any other.
class CairoDevice final : public DeviceContext {
public:
    CairoDevice(cairo_t* cr, int dpiX, int dpiY, SIZE extent, bool printing);
    ~CairoDevice() override;

    int LogPixelsX() const override { return dpiX_; }
    int LogPixelsY() const override { return dpiY_; }
    SIZE PageExtent() const override { return extent_; }
    bool IsPrinting() const override { return printing_; }

    void Polyline(const std::vector<POINT>& points) override;
    void Polygon(const std::vector<POINT>& points) override;
    void Rectangle(int left, int top, int right, int bottom) override;
    void Ellipse(int left, int top, int right, int bottom) override;
    void FillRect(const RECT& r, COLORREF colour) override;
    void TextOut(int x, int y, std::string_view text) override;
    void ExtTextOut(int x, int y, unsigned options, const RECT* clip, std::string_view text,
                    const std::vector<int>& advances) override;
    SIZE GetTextExtent(std::string_view text) override;
    std::vector<int> GetCharacterEnds(std::string_view text) override;
    void DrawPicture(const Picture& picture, const RECT& dest) override;

protected:
    void DrawLineSegment(POINT from, POINT to) override;

private:
    // A layout of the text (in reading order) in the selected font.
    PangoLayout* MakeLayout(std::string_view text);
    double EmSize(const LOGFONTA& font);
    SIZE MeasureTextExtent(std::string_view text);
    std::vector<int> MeasureCharacterEnds(std::string_view text);
    void BeginDraw();  // clip + save
    void ApplyClip(const std::optional<RECT>& clip);  // on the context, below the drawing's own save
    void EndDraw();
    void SetColour(COLORREF c);
    // False: the pen draws nothing. `scale`: page units per device unit.
    bool ApplyPen(const Pen& pen, double scale = 1);
    double PlainScale() const;         // the transformation's scale when it does nothing else, else 0
    void FillAndStroke();
    void DrawText(double x, double y, std::string_view text, double rotationDegrees);
    // The glyph runs of a text in the selected font, shaped once for every page; null when the
    // text needs pango's own renderer (underline, strike-out, missing glyphs, shifted runs).
    const ShapedText* Shaped(std::string_view text);
    void DrawLayout(double x, double y, std::string_view text, double rotationDegrees);  // through pango

    cairo_t* cr_;
    int dpiX_;
    int dpiY_;
    SIZE extent_;
    bool printing_;
    PangoContext* pango_ = nullptr;
    // One layout serves every text of the page: font description and attributes are set again
    // only when the selected font changes.
    PangoLayout* layout_ = nullptr;
    LOGFONTA layoutFont_{};
    bool layoutFontSet_ = false;
    // Layouts already shaped on this page, by font and text; each holds one reference.
    static constexpr std::size_t kMaxLayouts = 4096;
    std::unordered_map<std::string, PangoLayout*> layouts_;
    void DropLayouts();
    // The clip applied to the context (inside a save of its own), while it stays the same.
    bool clipSet_ = false;
    RECT clipRect_{};
    // Dots of a dotted line waiting to be stroked as one path: same pen and clip, all on one
    // horizontal or vertical line, none touching another.
    struct PendingDots {
        std::vector<std::pair<POINT, POINT>> segments;
        Pen pen;
        std::optional<RECT> clip;
        double scale = 0;
        bool horizontal = false;
        int across = 0;  // the line's y (horizontal) or x
        int low = 0;     // the span covered so far along the line
        int high = 0;
    };
    PendingDots dots_;
    bool ContinuesDots(POINT from, POINT to, double scale) const;
    void FlushDots();
    std::vector<cairo_glyph_t> placed_;  // glyphs of the run being drawn, kept to reuse its storage
};

}  // namespace Generator
