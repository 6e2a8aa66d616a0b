// Shape primitives of the chart library: legend symbols, value-banded lines, frames and clips.
#pragma once

#include "Generator/DeviceContext.h"

#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace Generator {

// A small coloured symbol (legend swatch). Sizes and position are hundredths of a millimetre.
class gfSymbol {
public:
    // Shapes: 0 none, 1 filled rectangle, 2 filled ellipse, 3 triangle up, 4 triangle left,
    // 5 triangle down, 6 nothing, 7 arrow up.
    void SetZoom(double zoom) { zoom_ = zoom; }
    void SetShape(int shape) { shape_ = shape; }
    void SetColor(COLORREF colour) { colour_ = colour; }
    void SetPosition(double x, double y)
    {
        x_ = x;
        y_ = y;
    }
    double GetWidth() const { return width_; }
    double GetHeight() const { return height_; }
    void SetSize(double width, double height)
    {
        width_ = width;
        height_ = height;
    }
    int GetShape() const { return shape_; }
    COLORREF GetColor() const { return colour_; }
    double GetZoom() const { return zoom_; }

    // (x, y, x + width, y + height), all times the zoom, in hundredths of a millimetre.
    RectD GetRect() const;
    void Draw(DeviceContext& dc) const;

private:
    double zoom_ = 1.0;
    double width_ = 150;
    double height_ = 150;
    double x_ = 0;
    double y_ = 0;
    int shape_ = 1;
    COLORREF colour_ = 0x008000;
};

// A colour band of a line: pieces whose middle lies strictly between low and high (device y)
// take its colour.
struct ValueBand {
    COLORREF color = 0;
    double low = 0;
    double high = 0;
};

// A straight line in device units whose colour may change along it by value bands.
struct gfLine {
    PointD first;
    PointD second;
    COLORREF color = 0;
    int penWidth = 0;
    int penStyle = PS_SOLID;
    std::vector<ValueBand> bands;
};

// Draws the line; a line with a coordinate that is not finite draws nothing.
void DrawLine(DeviceContext& dc, const gfLine& line);

// A connected line through points in device units, coloured by value bands as gfLine is.
struct gfPolyline {
    std::vector<PointD> points;  // in drawing order; a point that is not finite breaks the line
    COLORREF color = 0;
    int penWidth = 0;
    int penStyle = PS_SOLID;
    std::vector<ValueBand> bands;
};

// Draws what DrawLine draws for each pair of neighbouring points, as one device polyline for
// each stretch of one colour. Points are kept only to the device's resolution: of the points
// that fall into one device column one after another, the first, the lowest, the highest and
// the last are drawn, in their order, so the strokes cover the same device units and no extreme
// is lost, however many samples share a column.
void DrawPolyline(DeviceContext& dc, const gfPolyline& line);

// A line reduced to the device as DrawPolyline draws it: its strokes in order, each of one colour.
struct ReducedLine {
    struct Stroke {
        COLORREF color = 0;
        std::vector<POINT> points;  // at least two
    };
    int penStyle = PS_SOLID;
    int penWidth = 0;
    std::vector<Stroke> strokes;
};

// Draws a reduced line: the state saved, a pen and a polyline for each stroke, the state restored.
void DrawReducedLine(DeviceContext& dc, const ReducedLine& line);

// The reduction of DrawPolyline for points given a stretch at a time, so a long line need not be
// held whole: the points in drawing order (device units), then Finish; DrawReducedLine draws the
// same as DrawPolyline on all the points at once. Touches no device, so lines can be reduced side
// by side on several threads.
class PolylineStroke {
public:
    PolylineStroke(COLORREF color, int penWidth, int penStyle, std::vector<ValueBand> bands);
    ~PolylineStroke();
    PolylineStroke(const PolylineStroke&) = delete;
    PolylineStroke& operator=(const PolylineStroke&) = delete;

    void Add(std::span<const PointD> points);
    // The strokes; the reduction is done with.
    ReducedLine Finish();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The points a banded line is split at (first the end with the smaller y); exposed for tests.
std::vector<PointD> SplitLineAtBands(const gfLine& line);
// Outlines the rectangle enlarged by `margin` with the selected pen.
void DrawFrameRect(DeviceContext& dc, double left, double top, double right, double bottom, double margin);
// Outlines the rectangle with the selected pen: a move to the top-left corner, then lines round
// to the top-right, bottom-right, bottom-left and back.
void DrawOutline(DeviceContext& dc, const RECT& r);
// Clips to the rectangle enlarged by factor / 2 of its size on each side. Not finite: the clip
// stays as it was.
void ClipToRect(DeviceContext& dc, double left, double top, double right, double bottom, double factor);

// A clip region: a device rectangle (the drawing layer clips to rectangles only).
using Region = std::optional<RECT>;
// The rectangle (0, 0)-(1000000, 1000000) of logical coordinates in device units.
void MakeWholeAreaRegion(const DeviceContext& dc, Region& region);
// Selects the region as the clip (replacing the old one) and empties the region object.
void SelectClipRegion(DeviceContext& dc, Region& region);

}  // namespace Generator
