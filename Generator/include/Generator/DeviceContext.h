// The device-context interface every report object and chart primitive draws through: a small
// stand-in for the GDI calls the generator uses, implemented over cairo and by a recorder.
#pragma once

#include "Generator/Units.h"
#include "platform/wintypes.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Generator {

class Picture;

// Pen styles of GDI.
constexpr int PS_SOLID = 0;
constexpr int PS_DASH = 1;
constexpr int PS_DOT = 2;
constexpr int PS_DASHDOT = 3;
constexpr int PS_DASHDOTDOT = 4;
constexpr int PS_NULL = 5;

// Background modes of text output.
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

// ExtTextOut option: clip the text to the given rectangle.
constexpr unsigned ETO_CLIPPED = 4;

constexpr std::uint8_t HEBREW_CHARSET = 177;

// A pen by value: style, width in device units (0 draws one unit wide) and colour.
struct Pen {
    int style = PS_SOLID;
    int width = 0;
    COLORREF color = 0;
    friend bool operator==(const Pen&, const Pen&) = default;
};

// A solid brush, or none (hollow: shapes are outlined only).
struct Brush {
    bool hollow = false;
    COLORREF color = 0xFFFFFF;
    friend bool operator==(const Brush&, const Brush&) = default;
};

// The selectable state of a device context, saved and restored as a whole.
struct DcState {
    Pen pen;
    Brush brush;
    LOGFONTA font{};
    COLORREF textColor = 0;
    COLORREF bkColor = 0xFFFFFF;
    int bkMode = OPAQUE;
    POINT current;
    std::optional<RECT> clip;  // device units; none = the whole page
};

// Coordinates are device units (logical = device: no mapping mode). Texts are UTF-8; text
// positions, counts and advances are per character, never per byte. Implementations draw
// nothing for a shape whose coordinates they cannot use and never throw.
class DeviceContext {
public:
    DeviceContext();
    virtual ~DeviceContext();
    DeviceContext(const DeviceContext&) = delete;
    DeviceContext& operator=(const DeviceContext&) = delete;

    // Dots per inch (LOGPIXELSX, LOGPIXELSY), the page in device units, printing or not.
    virtual int LogPixelsX() const = 0;
    virtual int LogPixelsY() const = 0;
    virtual SIZE PageExtent() const = 0;
    virtual bool IsPrinting() const = 0;

    // Advanced graphics mode of GDI: world transforms and rotated text in either direction.
    // Every implementation here behaves that way already; the call is kept for its callers.
    void SetAdvancedGraphicsMode() { advancedMode_ = true; }
    bool IsAdvancedGraphicsMode() const { return advancedMode_; }

    // Saves the state; returns its level (> 0), or 0 when the state could not be saved.
    virtual int SaveDC();
    // Restores the state saved at `level` (negative: relative to the top, -1 the last one).
    virtual bool RestoreDC(int level = -1);

    Pen SelectPen(const Pen& pen);
    Brush SelectBrush(const Brush& brush);
    // Selects a font; returns the one selected before.
    LOGFONTA SelectFont(const LOGFONTA& font);
    COLORREF SetTextColor(COLORREF c);
    COLORREF SetBkColor(COLORREF c);
    int SetBkMode(int mode);
    const DcState& State() const { return state_; }

    // The clip region, replaced (RGN_COPY); nullopt lifts it.
    void SelectClipRect(const std::optional<RECT>& clip);

    void MoveTo(int x, int y);
    void LineTo(int x, int y);
    // Straight lines joining the points in order in the current pen, as one stroke where the
    // device can (GDI's Polyline): a dashed pen's pattern runs on from piece to piece. The
    // current position is neither used nor moved; fewer than two points draw nothing.
    virtual void Polyline(const std::vector<POINT>& points);
    // Filled with the brush and outlined with the pen.
    virtual void Polygon(const std::vector<POINT>& points) = 0;
    virtual void Rectangle(int left, int top, int right, int bottom) = 0;
    virtual void Ellipse(int left, int top, int right, int bottom) = 0;
    // Fills without outline and without touching the selected brush.
    virtual void FillRect(const RECT& r, COLORREF colour) = 0;

    // Text with its cell's top-left corner at (x, y) in the selected font and colours.
    virtual void TextOut(int x, int y, std::string_view text) = 0;
    // Like TextOut, with an advance per character (device units) when `advances` is not empty,
    // and clipped to `clip` when options has ETO_CLIPPED.
    virtual void ExtTextOut(int x, int y, unsigned options, const RECT* clip, std::string_view text,
                            const std::vector<int>& advances) = 0;
    // Width of the text and height of the selected font's cell.
    virtual SIZE GetTextExtent(std::string_view text) = 0;
    // The x extent after each character of the text (one entry per character), in the selected
    // font: what GetTextExtentExPoint reports.
    virtual std::vector<int> GetCharacterEnds(std::string_view text) = 0;
    // Number of leading characters whose extent fits in maxExtent.
    int FitCharacters(std::string_view text, int maxExtent);

    // The picture scaled into the rectangle.
    virtual void DrawPicture(const Picture& picture, const RECT& dest) = 0;

protected:
    // A straight line in the current pen; called by LineTo.
    virtual void DrawLineSegment(POINT from, POINT to) = 0;
    // Called after the clip of the state has changed (selection or restore).
    virtual void ClipChanged() {}

    DcState state_;

private:
    std::vector<DcState> saved_;
    bool advancedMode_ = false;
};

// The measuring context: a 96-dpi off-screen device that text is measured on when no output is
// current. One per process, made on first use, never drawn on to be shown.
DeviceContext& MeasuringContext();
// Tests put a device of their own in its place (nullptr restores the real one).
void SetMeasuringContext(DeviceContext* dc);

}  // namespace Generator
