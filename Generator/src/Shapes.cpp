// Legend symbols, banded lines, frame rectangles and rectangular clips.
#include "Generator/Shapes.h"

#include <algorithm>
#include <cmath>
#include <utility>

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

// RoundPointToInt inline: a chart trace's every point comes here.
POINT DevicePoint(const PointD& p) { return POINT{ToDeviceIntInline(p.x), ToDeviceIntInline(p.y)}; }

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

namespace {

struct Piece {
    PointD from;
    PointD to;
    COLORREF colour;
};

// The pieces DrawLine strokes for a line with finite ends, in its order: by bands, from the end
// with the smaller y.
void LinePieces(const gfLine& line, std::vector<Piece>& pieces)
{
    pieces.clear();
    if (line.bands.empty()) {
        pieces.push_back(Piece{line.first, line.second, line.color});
        return;
    }
    const bool vertical = std::fabs(line.second.x - line.first.x) <= kFlat;
    const bool horizontal = std::fabs(line.second.y - line.first.y) <= kFlat;
    if (vertical && horizontal) return;
    if (horizontal) {
        COLORREF colour = line.color;
        for (const ValueBand& band : line.bands) {
            if (band.low < line.first.y && line.first.y <= band.high) {
                colour = band.color;
                break;
            }
        }
        pieces.push_back(Piece{line.first, line.second, colour});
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
        pieces.push_back(Piece{points[i], points[i + 1], colour});
    }
}

// The points of one stroke, reduced as they come: of the points that fall into one device
// column one after another only the first, the lowest, the highest and the last are kept, in
// their order, and a point equal to the one before it is left out. Within a column the stroke
// runs up and down between its lowest and highest point whatever the order of the points
// between, so what it covers stays the same.
class ColumnPoints {
public:
    void Add(POINT p)
    {
        const std::size_t order = order_++;
        if (inColumn_ && p.x == first_.point.x) {
            if (p.y < low_.point.y) low_ = Kept{p, order};
            if (p.y > high_.point.y) high_ = Kept{p, order};
            last_ = Kept{p, order};
            return;
        }
        Close();
        first_ = low_ = high_ = last_ = Kept{p, order};
        inColumn_ = true;
    }
    bool Empty() const { return !inColumn_ && points_.empty(); }
    POINT Last() const { return last_.point; }
    // The stroke's points: at least two, or none. A stroke of one point keeps it twice, so the
    // pen's round ends still draw the dot its zero-length pieces drew.
    std::vector<POINT>& Finish()
    {
        Close();
        if (points_.size() == 1) points_.push_back(points_.front());
        return points_;
    }
    void Clear()
    {
        points_.clear();
        inColumn_ = false;
        order_ = 0;
    }

private:
    struct Kept {
        POINT point;
        std::size_t order;
    };
    void Close()
    {
        if (!inColumn_) return;
        inColumn_ = false;
        Kept kept[] = {first_, low_, high_, last_};
        std::sort(std::begin(kept), std::end(kept), [](const Kept& a, const Kept& b) { return a.order < b.order; });
        const Kept* previous = nullptr;
        for (const Kept& k : kept) {
            if (previous != nullptr && k.order == previous->order) continue;
            previous = &k;
            if (!points_.empty() && points_.back().x == k.point.x && points_.back().y == k.point.y) continue;
            points_.push_back(k.point);
        }
    }

    std::vector<POINT> points_;
    Kept first_{};
    Kept low_{};
    Kept high_{};
    Kept last_{};
    bool inColumn_ = false;
    std::size_t order_ = 0;
};

}  // namespace

void DrawLine(DeviceContext& dc, const gfLine& line)
{
    if (!IsFinite(line.first) || !IsFinite(line.second)) return;
    dc.SaveDC();
    std::vector<Piece> pieces;
    LinePieces(line, pieces);
    for (const Piece& piece : pieces) DrawSegment(dc, line, piece.from, piece.to, piece.colour);
    dc.RestoreDC(-1);
}

struct PolylineStroke::Impl {
    COLORREF color;
    std::vector<ValueBand> bands;
    ReducedLine line;
    ColumnPoints stroke;
    COLORREF strokeColour;
    gfLine segment;
    std::vector<Piece> pieces;
    PointD previous{};
    POINT previousRounded{};
    bool havePrevious = false;

    Impl(COLORREF c, int width, int style, std::vector<ValueBand> b) : color(c), bands(std::move(b)), strokeColour(c)
    {
        line.penStyle = style;
        line.penWidth = width;
        segment.color = color;
        segment.bands = bands;
    }

    void FinishStroke()
    {
        if (stroke.Empty()) return;
        line.strokes.push_back(ReducedLine::Stroke{strokeColour, std::move(stroke.Finish())});
        stroke.Clear();
    }
    // A piece continues the stroke when it starts where the stroke ends, in the same colour.
    void AddRounded(POINT a, POINT b, COLORREF colour)
    {
        if (stroke.Empty() || colour != strokeColour || stroke.Last().x != a.x || stroke.Last().y != a.y) {
            FinishStroke();
            strokeColour = colour;
            stroke.Add(a);
        }
        stroke.Add(b);
    }
    void AddPiece(const Piece& piece) { AddRounded(DevicePoint(piece.from), DevicePoint(piece.to), piece.colour); }
    void Add(const PointD& b)
    {
        const POINT rounded = DevicePoint(b);
        if (havePrevious) Pair(previous, b, previousRounded, rounded);
        previous = b;
        previousRounded = rounded;
        havePrevious = true;
    }
    // What DrawLine draws from a to b (`ra`, `rb`: their device units).
    void Pair(const PointD& a, const PointD& b, POINT ra, POINT rb)
    {
        if (!IsFinite(a) || !IsFinite(b)) {
            FinishStroke();
            return;
        }
        if (bands.empty()) {
            AddRounded(ra, rb, color);
            return;
        }
        segment.first = a;
        segment.second = b;
        LinePieces(segment, pieces);
        // Band pieces come from the end with the smaller y; the stroke needs them from a to b.
        if (a.y <= b.y) {
            for (const Piece& piece : pieces) AddPiece(piece);
        } else {
            for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) AddPiece(Piece{it->to, it->from, it->colour});
        }
    }
};

PolylineStroke::PolylineStroke(COLORREF color, int penWidth, int penStyle, std::vector<ValueBand> bands)
    : impl_(std::make_unique<Impl>(color, penWidth, penStyle, std::move(bands)))
{
}

PolylineStroke::~PolylineStroke() = default;

void PolylineStroke::Add(std::span<const PointD> points)
{
    for (const PointD& p : points) impl_->Add(p);
}

ReducedLine PolylineStroke::Finish()
{
    impl_->FinishStroke();
    impl_->havePrevious = false;
    return std::move(impl_->line);
}

void DrawReducedLine(DeviceContext& dc, const ReducedLine& line)
{
    dc.SaveDC();
    for (const ReducedLine::Stroke& stroke : line.strokes) {
        dc.SelectPen(Pen{line.penStyle, line.penWidth, stroke.color});
        dc.Polyline(stroke.points);
    }
    dc.RestoreDC(-1);
}

void DrawPolyline(DeviceContext& dc, const gfPolyline& line)
{
    if (line.points.size() < 2) return;
    PolylineStroke stroke(line.color, line.penWidth, line.penStyle, line.bands);
    stroke.Add(line.points);
    DrawReducedLine(dc, stroke.Finish());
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
