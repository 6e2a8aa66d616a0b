// Legend symbols, banded lines, frame rectangles and rectangular clips.
#include "Generator/Shapes.h"

#include <algorithm>
#include <cmath>

namespace Generator {

RectD gfSymbol::GetRect() const
{
    return RectD{x_ * zoom_, y_ * zoom_, x_ * zoom_ + width_ * zoom_, y_ * zoom_ + height_ * zoom_};
}

void gfSymbol::Draw(DeviceContext& dc) const
{
    if (shape_ <= 0 || shape_ == 6 || shape_ > 7) return;
    const RectD r = GetRect();
    if (!IsFinite(r)) return;
    const int l = TruncatePlusHalf(HmmToDeviceX(r.left));
    const int t = TruncatePlusHalf(HmmToDeviceY(r.top));
    const int w = TruncatePlusHalf(HmmToDeviceX(RectWidth(r)));
    const int h = TruncatePlusHalf(HmmToDeviceY(RectHeight(r)));
    const int right = l + w;
    const int bottom = t + h;

    dc.SaveDC();
    if (shape_ == 7) {
        dc.SelectPen(Pen{PS_SOLID, 1, colour_});
        dc.SelectBrush(Brush{false, colour_});
        dc.Polygon({{l, t + h / 3}, {l + w / 2, t}, {right, t + h / 3}});
        dc.MoveTo(l, t + h / 3);
        dc.LineTo(l + w / 2, t);
        dc.LineTo(right, t + h / 3);
        dc.MoveTo(l + w / 2, bottom);
        dc.LineTo(l + w / 2, t);
    } else {
        dc.SelectPen(Pen{PS_SOLID, 1, 0});
        dc.SelectBrush(Brush{false, colour_});
        switch (shape_) {
        case 1: dc.Rectangle(l, t, right, bottom); break;
        case 2: dc.Ellipse(l, t, right, bottom); break;
        case 3: dc.Polygon({{l, bottom}, {l + w / 2, t}, {right, bottom}}); break;
        case 4: dc.Polygon({{l, bottom - h / 2}, {right, t}, {right, bottom}}); break;
        case 5: dc.Polygon({{l, t}, {right, t}, {right - w / 2, bottom}}); break;
        default: break;
        }
    }
    dc.RestoreDC(-1);
}

namespace {

constexpr double kFlat = 1e-6;

void DrawSegment(DeviceContext& dc, const gfLine& line, PointD from, PointD to, COLORREF colour)
{
    dc.SelectPen(Pen{line.penStyle, line.penWidth, colour});
    const POINT a = RoundPointToInt(from);
    const POINT b = RoundPointToInt(to);
    dc.MoveTo(a.x, a.y);
    dc.LineTo(b.x, b.y);
}

bool IsFinite(const PointD& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

}  // namespace

std::vector<PointD> SplitLineAtBands(const gfLine& line)
{
    const PointD p1 = line.first;
    const PointD p2 = line.second;
    const bool vertical = std::fabs(p2.x - p1.x) <= kFlat;
    // For a line that is neither vertical nor horizontal, x at a given y.
    auto xAt = [&](double y) {
        if (vertical) return p1.x;
        const double m = (p2.y - p1.y) / (p2.x - p1.x);
        const double c = p1.y - m * p1.x;
        return (y - c) / m;
    };
    const PointD s = p1.y <= p2.y ? p1 : p2;
    const PointD e = p1.y <= p2.y ? p2 : p1;
    std::vector<PointD> points{s};
    for (const ValueBand& band : line.bands) {
        for (const double v : {band.low, band.high}) {
            if (s.y < v && v < e.y && v != points.back().y) points.push_back(PointD{xAt(v), v});
        }
    }
    points.push_back(e);
    return points;
}

void DrawLine(DeviceContext& dc, const gfLine& line)
{
    if (!IsFinite(line.first) || !IsFinite(line.second)) return;
    dc.SaveDC();
    if (line.bands.empty()) {
        DrawSegment(dc, line, line.first, line.second, line.color);
        dc.RestoreDC(-1);
        return;
    }
    const bool vertical = std::fabs(line.second.x - line.first.x) <= kFlat;
    const bool horizontal = std::fabs(line.second.y - line.first.y) <= kFlat;
    if (vertical && horizontal) {
        dc.RestoreDC(-1);
        return;
    }
    if (horizontal) {
        COLORREF colour = line.color;
        for (const ValueBand& band : line.bands) {
            if (band.low < line.first.y && line.first.y <= band.high) {
                colour = band.color;
                break;
            }
        }
        DrawSegment(dc, line, line.first, line.second, colour);
        dc.RestoreDC(-1);
        return;
    }
    const std::vector<PointD> points = SplitLineAtBands(line);
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        const double middle = (points[i].y + points[i + 1].y) / 2;
        COLORREF colour = line.color;
        for (const ValueBand& band : line.bands) {
            if (band.low < middle && middle < band.high) {
                colour = band.color;
                break;
            }
        }
        DrawSegment(dc, line, points[i], points[i + 1], colour);
    }
    dc.RestoreDC(-1);
}

void DrawFrameRect(DeviceContext& dc, double left, double top, double right, double bottom, double margin)
{
    const RectD r{left, top, right, bottom};
    if (!IsFinite(r) || !std::isfinite(margin)) return;
    DrawOutline(dc, RECT{TruncatePlusHalf(left - margin), TruncatePlusHalf(top - margin),
                         TruncatePlusHalf(right + margin), TruncatePlusHalf(bottom + margin)});
}

void DrawOutline(DeviceContext& dc, const RECT& r)
{
    dc.MoveTo(r.left, r.top);
    dc.LineTo(r.right, r.top);
    dc.LineTo(r.right, r.bottom);
    dc.LineTo(r.left, r.bottom);
    dc.LineTo(r.left, r.top);
}

void ClipToRect(DeviceContext& dc, double left, double top, double right, double bottom, double factor)
{
    RectD r{left, top, right, bottom};
    if (!IsFinite(r) || !std::isfinite(factor)) return;
    const double dx = std::fabs(right - left) * factor / 2;
    const double dy = std::fabs(bottom - top) * factor / 2;
    r.left -= dx;
    r.right += dx;
    r.top -= dy;
    r.bottom += dy;
    // Logical and device coordinates are the same on every device context here.
    dc.SelectClipRect(RoundRectToInt(r));
}

void MakeWholeAreaRegion(const DeviceContext&, Region& region) { region = RECT{0, 0, 1000000, 1000000}; }

void SelectClipRegion(DeviceContext& dc, Region& region)
{
    dc.SelectClipRect(region);
    region.reset();
}

}  // namespace Generator
