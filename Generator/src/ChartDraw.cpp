// Chart layout and drawing: plot area, axes, grid, traces, fits, markers, legend, title,
// reference lines with tolerance marks, and the no-data text.
#include "Generator/Chart.h"

#include "Generator/Units.h"
#include "platform/parallel.h"
#include "platform/text.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <optional>
#include <tuple>
#include <cmath>
#include <span>
#include <vector>

namespace Generator {

namespace {

// Lays the chart out and draws it in a fixed order: background, grid, frame, axes, traces, title,
// legend, and finally the reference lines or the no-data text. Draw runs the whole path: it
// refreshes fonts and spacings, calls Layout to place the plot area and scales, and then maps data
// to device units through MappingOf. Mappings depend on the plot area and the group ranges, so
// they must be made after Layout. Lines are reduced in parallel without touching the device, and
// the results are drawn one after another.
RectD Scaled(const RectD& r, double f) { return RectD{r.left * f, r.top * f, r.right * f, r.bottom * f}; }

// Rectangles that are not finite are skipped because they cannot be rounded to integers.
void Fill(DeviceContext& dc, const RectD& r, COLORREF colour)
{
    if (!IsFinite(r)) return;
    dc.FillRect(RoundRectToInt(r), colour);
}

// Seconds since 1970 with a fraction, the same count as the x values of a trace over time, which
// DrawTrace compares with it.
double NowSeconds()
{
    using namespace std::chrono;
    return duration_cast<duration<double>>(system_clock::now().time_since_epoch()).count();
}

// The least-squares line v = a + b u through the pairs added, for the straight fit (u, v = x, y)
// and the power fit (u, v = log x, log y). Pairs all at one u give the flat line b = 0.
struct LineFit {
    double su = 0, sv = 0, suv = 0, suu = 0;
    double count = 0;

    void Add(double u, double v)
    {
        su += u;
        sv += v;
        suv += u * v;
        suu += u * u;
        ++count;
    }
    // For (0,1), (1,3), (2,5) the sums are su = 3, sv = 9, suv = 13 and suu = 5, so the slope is
    // (27 - 39) / (9 - 15) = 2 and the intercept (9 - 6) / 3 = 1.
    double Slope() const
    {
        const double divisor = su * su - count * suu;
        return divisor == 0 ? 0 : (su * sv - count * suv) / divisor;
    }
    // Needs at least one pair; DrawTrace returns before this when the count is 0.
    double Intercept(double slope) const { return (sv - slope * su) / count; }
};

}  // namespace

double gfChartEx::Mapping::X(double x) const
{
    // A flat range would divide by 0 and is drawn at the left edge. Values outside the range are
    // not held back: they land outside the area, and the clip in Draw cuts them off.
    const double f = xFlat ? 0 : (x - xMin) / (xMax - xMin);
    return area.left + f * (area.right - area.left);
}

double gfChartEx::Mapping::Y(double y) const
{
    // Device y grows downwards, so the smallest value lies at the bottom. A flat range is drawn
    // there too.
    const double f = yFlat ? 0 : (y - yMin) / (yMax - yMin);
    return area.bottom - f * (area.bottom - area.top);
}

RectD gfChartEx::DataArea() const
{
    // Keeps 2.5 percent of the height free above and below the data. Layout shortens the y scales
    // by the same share; if the two differ, lines and axis labels no longer agree.
    const double m = RectHeight(plot_) * 0.025;
    return RectD{plot_.left, plot_.top + m, plot_.right - 1, plot_.bottom - m};
}

gfChartEx::Mapping gfChartEx::MappingOf(int index) const
{
    Mapping m;
    std::tie(m.xMin, m.xMax) = GroupXRange(index);
    std::tie(m.yMin, m.yMax) = GroupYRange(index);
    // A span that rounds to 0 counts as flat, which keeps X and Y from dividing by it.
    m.xFlat = RoundTo(m.xMax - m.xMin, 6) == 0;
    m.yFlat = RoundTo(m.yMax - m.yMin, 6) == 0;
    m.area = DataArea();
    return m;
}

// Finds the largest plot area that leaves room for title, legend and axes, trying smaller axis
// labels until the area is big enough. It works in units without zoom and multiplies the results
// by the zoom at the end.
void gfChartEx::Layout()
{
    const double zoom = zoom_ > 0 && std::isfinite(zoom_) ? zoom_ : 1.0;
    const RectD r = Scaled(rect_, 1 / zoom);
    const double minW = HmmToDeviceX(2500);
    const double minH = HmmToDeviceX(1500);
    const double mmX = HmmToDeviceX(100);
    const double mmY = HmmToDeviceY(100);
    const bool showY = settings_.showYAxes != 0;
    const bool showX = settings_.showXAxes != 0;
    const bool showTitle = settings_.showTitle != 0;
    const bool showLegend = settings_.showLegend != 0;
    const int legendPosition = settings_.legendFont.align;
    const int n = TraceCount();

    int size = 9;
    RectD p = r;
    PointD titlePos;
    // Passes use label sizes 8, 7, 6 and 5. At 5 every shortage is settled by force instead of
    // another pass, so the loop ends.
    while (true) {
        gfText zero;
        zero.font.lfHeight = -PointsToDevice(size);
        const double hz = zero.MeasureText("0").finalHeight;
        // Every pass starts again from the full rectangle, as the deductions of the pass before
        // were made for larger labels.
        p = r;
        if (!showY) p.left += mmX;
        p.right -= mmX;
        p.bottom -= mmY;
        if (!showTitle) p.top += mmY;
        --size;
        for (Trace& t : traces_) {
            t.xScale.SetLabelSize(size);
            t.yScale.SetLabelSize(size);
        }
        if (showLegend) {
            if (legendPosition == 1) {
                p.right -= RectWidth(p) * 0.2;
                legendRect_ = RectD{p.right, r.top, r.right, r.bottom};
            } else if (legendPosition == 2) {
                p.bottom -= RectHeight(p) * 0.2;
                legendRect_ = RectD{r.left, p.bottom, r.right, r.bottom};
            }
        }
        if (showTitle) {
            p.top += hz / 2;
            // Measured at the origin without zoom; the real position and zoom are set at the end
            // of Layout.
            title_.SetZoom(1.0);
            title_.SetPosition(0, 0);
            const RectD extent = title_.GetExtent();
            // A title taller than the chart may take the area down to height 0 but not turn it
            // over.
            p.top = std::min(p.top + RectHeight(extent), p.bottom);
            switch (settings_.titleFont.align) {
            case 0: titlePos = PointD{p.left, r.top}; break;
            case 2: titlePos = PointD{p.right - RectWidth(extent), r.top}; break;
            default: titlePos = PointD{(p.left + p.right) / 2 - RectWidth(extent) / 2, r.top}; break;
            }
        }
        bool again = false;
        if (showY) {
            for (int i = 0; i < n && !again; ++i) {
                if (!DrawsOwnYAxis(i)) continue;
                gfScalePlate& y = traces_[static_cast<std::size_t>(i)].yScale;
                y.SetZoom(1);
                const auto [from, to] = GroupYRange(i);
                y.SetRange(from, to);
                y.SetOrigin(0, 0);
                const double width = RectWidth(y.GetBoundingBox());
                if (i == 0) {
                    // The first trace's axis takes room on the left, with a tenth of its width to
                    // spare; the other axes take theirs on the right.
                    p.left += 1.1 * width;
                    if (p.left + minW > p.right) {
                        // With the smallest labels the plot area keeps its least width, even if
                        // the axis then lacks room.
                        if (size < 6) p.left = p.right - minW;
                        else again = true;
                    }
                } else {
                    p.right -= width + mmX;
                    if (p.right - minW < p.left) {
                        if (size < 6) p.right = p.left + minW;
                        else again = true;
                    }
                }
            }
            if (again) continue;
        } else if (n > 0) {
            const auto [xFrom, xTo] = GroupXRange(0);
            const auto [yFrom, yTo] = GroupYRange(0);
            traces_[0].xScale.SetRange(xFrom, xTo);
            traces_[0].yScale.SetRange(yFrom, yTo);
        }
        if (showX) {
            // From the last trace to the first, because the height of every axis is taken off the
            // bottom. The first trace's axis is thus measured last, when the area is nearly final.
            for (int i = n - 1; i >= 0; --i) {
                if (!DrawsOwnXAxis(i)) continue;
                gfScalePlate& x = traces_[static_cast<std::size_t>(i)].xScale;
                x.SetZoom(1);
                const auto [from, to] = GroupXRange(i);
                x.SetRange(from, to);
                x.SetLength(RectWidth(p));
                x.SetOrigin(p.left, p.bottom);
                const RectD b = x.GetBoundingBox();
                // End labels can stick out beyond the axis; the area is narrowed by what would
                // pass the chart's edge.
                if (b.left < r.left) p.left += (r.left - b.left) + mmX;
                if (b.right > r.right) p.right -= b.right - r.right;
                p.bottom -= RectHeight(b) + mmY;
            }
        }
        if ((RectHeight(p) >= minH && RectWidth(p) >= minW) || size < 6) break;
    }
    labelSize_ = size;

    NormalizeRectD(p);
    // The forced widths above can push the area beyond the chart, in which case it falls back to
    // the chart's own extent.
    if (RectWidth(p) > RectWidth(r)) {
        p.left = r.left;
        p.right = r.right;
    }
    if (RectHeight(p) > RectHeight(r)) {
        p.top = r.top;
        p.bottom = r.bottom;
    }
    const double m = RectHeight(p) * 0.025;
    double s = 0;
    for (int i = 0; i < n; ++i) {
        gfScalePlate& y = traces_[static_cast<std::size_t>(i)].yScale;
        const auto [from, to] = GroupYRange(i);
        // Scales that share another trace's axis get their range and length too, but no origin of
        // their own in this loop or the next.
        y.SetRange(from, to);
        y.SetLength(RectHeight(p) - 2 * m);
        if (i == 0) {
            y.SetOrigin(p.left, p.bottom - m);
        } else if (DrawsOwnYAxis(i)) {
            // The axes on the right stand side by side: s grows by the width of each one placed.
            y.SetOrigin(p.right + s, p.bottom - m);
            s += RectWidth(y.GetBoundingBox()) + mmX;
        }
    }
    double rowOffset = 0;
    for (int i = 0; i < n; ++i) {
        gfScalePlate& x = traces_[static_cast<std::size_t>(i)].xScale;
        const auto [from, to] = GroupXRange(i);
        x.SetRange(from, to);
        x.SetLength(RectWidth(p));
        if (!DrawsOwnXAxis(i)) continue;
        // The axes are stacked downwards from the plot area, the first trace's directly below it.
        x.SetOrigin(p.left, p.bottom + rowOffset);
        rowOffset += RectHeight(x.GetBoundingBox()) + mmY;
    }

    // From here on positions are in zoomed units. The members keep them, which is why the next
    // call divides rect_ by the zoom first.
    rect_ = Scaled(r, zoom);
    plot_ = Scaled(p, zoom);
    legendRect_ = Scaled(legendRect_, zoom);
    for (Trace& t : traces_) {
        for (gfScalePlate* scale : {&t.xScale, &t.yScale}) {
            const PointD o = scale->GetOrigin();
            scale->SetOrigin(o.x * zoom, o.y * zoom);
        }
    }
    title_.SetPosition(titlePos.x * zoom, titlePos.y * zoom);
    title_.SetZoom(zoom);
}

// Draws the dashes one by one, at the ticks of the first trace's scales; those ticks must have
// been calculated before the call.
void gfChartEx::DrawGrid(DeviceContext& dc) const
{
    if (traces_.empty()) return;
    const double dash = HmmToDeviceX(28);
    // One part line to five parts gap: with a dash of 2, dashes run from 0 to 2 and from 12 to 14.
    const double period = dash * 6;
    // With a length of 0 the loop over the dashes would not advance.
    if (!(dash > 0)) return;
    dc.SaveDC();
    dc.SelectPen(Pen{PS_SOLID, 1, 0});
    auto dashes = [&](double from, double to, auto&& segment) {
        for (double a = from; a < to; a += period) segment(a, std::min(a + dash, to));
    };
    const Trace& first = traces_.front();
    if (settings_.showHorzGrid != 0) {
        for (const ScaleTick& tick : first.yScale.Ticks()) {
            const int y = ToDeviceInt(first.yScale.TickCoordinate(tick));
            dashes(plot_.left, plot_.right, [&](double a, double b) {
                dc.MoveTo(ToDeviceInt(a), y);
                dc.LineTo(ToDeviceInt(b), y);
            });
        }
    }
    if (settings_.showVertGrid != 0) {
        for (const ScaleTick& tick : first.xScale.Ticks()) {
            const int x = ToDeviceInt(first.xScale.TickCoordinate(tick));
            dashes(plot_.top, plot_.bottom, [&](double a, double b) {
                dc.MoveTo(x, ToDeviceInt(a));
                dc.LineTo(x, ToDeviceInt(b));
            });
        }
    }
    dc.RestoreDC(-1);
}

// A lineWidth of 0 gives the basic width, 1 twice that width, and the zoom scales it. The fraction
// is cut off last, so 3.9 becomes 3.
int gfChartEx::PenWidth(const Trace& trace) const
{
    const double z = zoom_ > 0 && std::isfinite(zoom_) ? zoom_ : 1.0;
    return static_cast<int>(std::trunc(HmmToDeviceX(28) * (trace.def.lineWidth + 1) * z));
}

// Tells Draw which lines to reduce ahead and must match the branches of DrawTrace. For a line
// missed here, DrawTrace does the reduction itself, outside the parallel step.
bool gfChartEx::DrawsLine(const Trace& trace)
{
    return trace.def.fitKind != 25 && trace.def.fitKind != 26 && trace.def.markerMode != 2 && CountOf(trace) >= 2;
}

std::vector<ValueBand> gfChartEx::LineBands(const Trace& trace, const Mapping& m)
{
    // Bands in device y, in the order of ValueBandsOf.
    std::vector<ValueBand> lineBands;
    for (const Band& b : ValueBandsOf(trace.def)) {
        const double y1 = m.Y(b.low);
        // An open band ends at 1.7e308, where the mapping could overflow; the cap leaves it
        // headroom.
        const double y2 = m.Y(std::min(b.high, 1e300));
        // The mapping turns the order round: values 10 to 20 may become y 300 to 200, and the band
        // is stored as 200 to 300.
        lineBands.push_back(ValueBand{b.colour, std::min(y1, y2), std::max(y1, y2)});
    }
    return lineBands;
}

std::vector<gfChartEx::Band> gfChartEx::ValueBandsOf(const TraceDef& def)
{
    // Ordered by decreasing low value.
    std::vector<Band> bands;
    if (def.yAxis.bands.enabled != 0) {
        for (const ValueBandDef& b : def.yAxis.bands.entries) {
            const double low = ReadNumber(b.low);
            double high = ReadNumber(b.high);
            // An upper limit below the lower one means open at the top. An empty field reads as 0,
            // so a band from 50 with no upper limit is open, while one from -5 ends at 0.
            if (high < low) high = 1.7e308;
            bands.push_back(Band{low, high, b.color});
        }
        // Where bands overlap, the marker loop takes the first match, so the band with the higher
        // low value wins. The stable sort keeps bands with equal low values in their defined
        // order.
        std::stable_sort(bands.begin(), bands.end(), [](const Band& a, const Band& b) { return a.low > b.low; });
    }
    return bands;
}

// Turns a trace into strokes without using the device, so that Draw can run it for several traces
// at once. Each point is held back until the next is known, since gaps are judged by the steps on
// both sides.
ReducedLine gfChartEx::ReduceLine(const Trace& trace, const Mapping& m, int penWidth)
{
    // Its points go to the device a stretch at a time, straight from the trace's source.
    const TraceDef& def = trace.def;
    PolylineStroke stroke(def.color, penWidth, def.lineStyle, LineBands(trace, m));
    const bool timeX = def.numericX != 1;
    const bool steps = timeX && def.stepMode == 1;
    std::vector<PointD> device;
    // A point adds at most two device points: itself and either a break or the corner of a step.
    device.reserve(2 * std::min(CountOf(trace), kStretch) + 2);
    bool first = true;
    double previousY = 0;  // the device y of the point before
    // A point not finite ends the stroke (PolylineStroke), so a gap starts a new one.
    const PointD kBreak{std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN()};
    const auto emit = [&](const PointD& a, bool openBefore) {
        const double x = m.X(a.x);
        // A break takes the place of the step's corner, so no horizontal line is drawn across a
        // gap.
        if (openBefore) device.push_back(kBreak);
        else if (steps && !first) device.push_back(PointD{x, previousY});
        previousY = m.Y(a.y);
        device.push_back(PointD{x, previousY});
        first = false;
    };
    // Over time, a step to a point more than twice as long as the steps before and after it is
    // time the recorder did not record (stopped, or the readings marked bad): the line leaves it
    // open instead of drawing readings that were never taken. A change of the recording interval
    // is no gap: its longer step is as long as the ones after it. Each point is drawn once the
    // step after it is known.
    PointD pending{};
    bool havePending = false;
    double stepIn = 0;      // from the point before `pending` to it
    double stepBefore = 0;  // the step before that
    int stepsKnown = 0;     // of stepIn and stepBefore
    // With steps of 10, 10, 50, 10 the 50 exceeds twice the larger neighbour and is a gap. With
    // 10, 10, 50, 50 the step after is 50 as well, so the line goes on.
    const auto gapBefore = [&](bool haveAfter, double stepAfter) {
        if (!timeX || stepsKnown == 0) return false;
        double around = stepsKnown == 2 ? stepBefore : 0;
        if (haveAfter) around = std::max(around, stepAfter);
        // Neighbouring steps of 0, as from repeated times, give no measure and open no gap.
        return around > 0 && stepIn > 2 * around;
    };
    VisitPoints(trace, [&](std::span<const PointD> points) {
        device.clear();
        for (const PointD& a : points) {
            // pending and the steps live outside this callback, so a gap is judged the same way
            // where one stretch ends and the next begins.
            if (havePending) {
                const double stepAfter = a.x - pending.x;
                // Must come before the steps are moved on, because gapBefore still needs the step
                // that leads to pending.
                emit(pending, gapBefore(true, stepAfter));
                stepBefore = stepIn;
                stepIn = stepAfter;
                stepsKnown = std::min(stepsKnown + 1, 2);
            }
            pending = a;
            havePending = true;
        }
        stroke.Add(device);
    });
    // The last point has no step after it and is judged by the step before alone.
    if (havePending) {
        device.clear();
        emit(pending, gapBefore(false, 0));
        stroke.Add(device);
    }
    return stroke.Finish();
}

// Draws one trace in one of three ways: a straight fit, a power fit, or its line with optional
// markers. The fits draw the points as markers first and return before the line. Without a reduced
// line from the caller it makes its own.
void gfChartEx::DrawTrace(DeviceContext& dc, const Trace& trace, const Mapping& m, const ReducedLine* reduced) const
{
    const std::size_t count = CountOf(trace);
    if (count == 0) return;
    const TraceDef& def = trace.def;
    const int w = PenWidth(trace);

    const std::vector<Band> bands = ValueBandsOf(def);
    const std::vector<ValueBand> lineBands = LineBands(trace, m);
    // A line of the trace's pen and value bands between two device points.
    auto deviceLine = [&](PointD from, PointD to) {
        gfLine l;
        l.first = from;
        l.second = to;
        l.color = def.color;
        l.penWidth = w;
        l.penStyle = def.lineStyle;
        l.bands = lineBands;
        DrawLine(dc, l);
    };
    auto line = [&](double x1, double y1, double x2, double y2) {
        deviceLine(PointD{m.X(x1), m.Y(y1)}, PointD{m.X(x2), m.Y(y2)});
    };
    auto markers = [&]() {
        const int rx = static_cast<int>(std::trunc(HmmToDeviceX(60)));
        const int ry = static_cast<int>(std::trunc(HmmToDeviceY(60)));
        dc.SaveDC();
        // Markers are filled with white, so a line drawn before them does not show through.
        dc.SelectBrush(Brush{false, 0xFFFFFF});
        VisitPoints(trace, [&](std::span<const PointD> points) {
            for (const PointD& p : points) {
                const double dx = m.X(p.x);
                const double dy = m.Y(p.y);
                if (!std::isfinite(dx) || !std::isfinite(dy)) continue;
                COLORREF colour = def.color;
                for (const Band& b : bands) {
                    // The upper limit is exclusive. With bands 0 to 100 and 50 to 80, a value of
                    // 60 takes the colour of the second and 80 that of the first.
                    if (b.low <= p.y && p.y < b.high) {
                        colour = b.colour;
                        break;
                    }
                }
                dc.SelectPen(Pen{PS_SOLID, w, colour});
                const int cx = ToDeviceInt(dx);
                const int cy = ToDeviceInt(dy);
                dc.Ellipse(cx - rx, cy - ry, cx + rx, cy + ry);
            }
        });
        dc.RestoreDC(-1);
    };
    const PointList& stats = trace.points;
    const bool timeX = def.numericX != 1;

    if (def.fitKind == 25) {
        markers();
        LineFit fit;
        VisitPoints(trace, [&](std::span<const PointD> points) {
            for (const PointD& p : points)
                if (std::isfinite(p.x) && std::isfinite(p.y)) fit.Add(p.x, p.y);
        });
        if (fit.count == 0) return;
        const double b = fit.Slope();
        const double a = fit.Intercept(b);
        // The fit uses every finite point, but the line is drawn between the extremes kept by
        // SetStatistics, which may cover just the requested range.
        line(stats.xMin, a + b * stats.xMin, stats.xMax, a + b * stats.xMax);
        return;
    }
    if (def.fitKind == 26) {
        markers();
        // Over time x is counted from one second before the first point: with xMin = 1000 the
        // shift is 999 and the first point lies at 1, where the logarithm is 0.
        const double shift = timeX ? stats.xMin - 1 : 0;
        LineFit fit;
        VisitPoints(trace, [&](std::span<const PointD> points) {
            for (const PointD& p : points) {
                const double xp = p.x - shift;
                // Logarithms need positive values; other points stay out of the fit.
                if (!(xp > 0) || !(p.y > 0) || !std::isfinite(xp) || !std::isfinite(p.y)) continue;
                fit.Add(std::log(xp), std::log(p.y));
            }
        });
        if (fit.count == 0) return;
        const double bExp = fit.Slope();
        // The line through the logarithms is ln y = ln A + B ln x, so the factor A is the
        // exponential of the intercept.
        const double aFactor = std::exp(fit.Intercept(bExp));
        const double span = stats.xMax - stats.xMin;
        const double h = span / 50;
        // Without a usable span the loop below would draw pieces of no length.
        if (RoundTo(h, 5) == 0 || !std::isfinite(h)) return;
        double start = 1;
        // The curve ends at span + 1; the extra 1 keeps rounding from dropping the last piece. For
        // a span of 100, h is 2, the 50th piece ends at 101 and the next, ending at 103, is
        // refused.
        double limit = span + 2;
        if (!timeX) {
            // A widened numeric axis reaches 40 percent beyond the data on both sides, and the
            // curve follows it for 30 percent.
            const double pad = def.xAxis.rangeMode == 3 ? span * 0.3 : 0;
            start = stats.xMin - pad;
            limit = stats.xMax + pad;
        }
        for (int k = 0; k < 10000; ++k) {
            const double xp = start + k * h;
            if (!(xp + h <= limit)) break;
            line(xp + shift, aFactor * std::pow(xp, bExp), xp + h + shift, aFactor * std::pow(xp + h, bExp));
        }
        return;
    }
    if (def.markerMode != 2) {
        // The whole trace is one line: a stroke per stretch of one colour, not one per sample.
        if (count >= 2) DrawReducedLine(dc, reduced != nullptr ? *reduced : ReduceLine(trace, m, w));
        // A single point makes no line, so it is shown as a marker even when markers are off.
        if (count == 1 && def.markerMode == 0) markers();
        if (timeX && def.liveEnd < 100) {
            const PointD last = PointAt(trace, count - 1);
            const double now = NowSeconds();
            // Carries the last value on to the present as a level line, cut at the right edge of
            // the data area. It is left out when the last point lies in the future or its time is
            // not a number.
            if (now > last.x) {
                const double x0 = m.X(last.x);
                const double y0 = m.Y(last.y);
                const double x1 = std::min(m.X(now), m.area.right);
                deviceLine(PointD{x0, y0}, PointD{x1, y0});
            }
        }
    }
    if (def.markerMode == 1 || def.markerMode == 2) markers();
}

// Values and times are mapped through the first trace's axes, whatever axes the other traces use.
void gfChartEx::DrawReferenceLines(DeviceContext& dc) const
{
    if (traces_.empty()) return;
    const Mapping m = MappingOf(0);
    for (const ReferenceLine& ref : settings_.referenceLines) {
        const double y = m.Y(ref.value);
        if (!std::isfinite(y)) continue;
        dc.SaveDC();
        // A thin line may be cut to 0 by the conversion; it is drawn at least 1 wide.
        const int width = std::max(1, static_cast<int>(std::trunc(HmmToDeviceX(28) * ref.width)));
        dc.SelectPen(Pen{PS_DASHDOT, width, ref.lineColor});
        dc.MoveTo(ToDeviceInt(m.area.left), ToDeviceInt(y));
        dc.LineTo(ToDeviceInt(m.area.right), ToDeviceInt(y));
        dc.SelectPen(Pen{PS_SOLID, 1, ref.markColor});
        const int l = ToDeviceInt(HmmToDeviceX(100));
        for (const double t : ref.markTimes) {
            for (const double v : {ref.value + ref.upper, ref.value - ref.lower}) {
                const double fx = m.X(t);
                const double fy = m.Y(v);
                // An infinite tolerance has no place on the plot. Its mark is skipped, while the
                // mark at the other end is still drawn.
                if (!std::isfinite(fx) || !std::isfinite(fy)) continue;
                const int x = ToDeviceInt(fx);
                const int yy = ToDeviceInt(fy);
                // Three strokes, two diagonal and one upright, form a star around the point.
                dc.MoveTo(x - l, yy - l);
                dc.LineTo(x + l, yy + l);
                dc.MoveTo(x + l, yy - l);
                dc.LineTo(x - l, yy + l);
                dc.MoveTo(x, yy - l);
                dc.LineTo(x, yy + l);
            }
        }
        dc.RestoreDC(-1);
    }
}

void gfChartEx::DrawNoData(DeviceContext& dc) const
{
    gfText text;
    RectD size;
    bool tooHigh = false;
    bool tooWide = false;
    if (!text.FitTextToBox(noDataText_, plot_, size, tooHigh, tooWide)) return;
    const int limit = PointsToDevice(18);
    // FitTextToBox may choose a very large font in a large plot; 18 points is the most used.
    if (std::abs(text.font.lfHeight) > limit) text.font.lfHeight = -limit;
    text.font.lfWeight = FW_BOLD;
    platform::CopyToBuffer(text.font.lfFaceName, "Arial");
    text.transparent = 1;
    // Measured again because height, weight and face have changed since the fit, and the centring
    // needs the final size.
    const TextSize measured = text.MeasureText(noDataText_);
    text.x = ToDeviceInt((plot_.left + plot_.right) / 2 - measured.finalWidth / 2.0);
    text.y = ToDeviceInt((plot_.top + plot_.bottom) / 2 - measured.finalHeight / 2.0);
    text.DrawTextItem(&dc, noDataText_);
}

void gfChartEx::Draw(DeviceContext& dc)
{
    if (!IsFinite(rect_)) return;
    // The caller's clip is put back at the end, since the steps between replace it many times.
    const Region saved = dc.State().clip;
    title_.SetFontSize(settings_.titleFont.size);
    legend_.SetFontSize(settings_.legendFont.size);
    // Axis titles are sized for the output being drawn, not for the one current when the
    // definition was set.
    const LOGFONTA axisTitleFont = ChartFontToLogFont(settings_.legendFont);
    for (Trace& t : traces_) {
        t.xScale.SetTitleFont(axisTitleFont);
        t.yScale.SetTitleFont(axisTitleFont);
        t.xScale.SetLabelFormats(xFormats_);
        if (t.def.yAxis.scaleMode == 2) {
            // Converted anew for this output, like the fonts, and before Layout, which measures
            // the scales.
            t.yScale.SetType(SCALE_SPACING);
            t.yScale.SetTickSpacing(HmmToDeviceY(t.def.yAxis.step * 100));
        }
        if (t.def.xAxis.scaleMode == 2) {
            t.xScale.SetType(SCALE_SPACING);
            t.xScale.SetTickSpacing(HmmToDeviceY(t.def.xAxis.step * 100));
        }
    }
    Layout();
    const RectD r = rect_;
    auto clipEnlarged = [&]() { ClipToRect(dc, r.left, r.top, r.right, r.bottom, 1); };
    // With a plot colour the whole chart is first painted white and then the plot area in its
    // colour. Without one neither is painted, and what lies below stays visible.
    if (plotColor_ != kNoColor) {
        ClipToRect(dc, r.left, r.top, r.right, r.bottom, 0);
        Fill(dc, r, 0xFFFFFF);
        ClipToRect(dc, plot_.left, plot_.top, plot_.right + 1, plot_.bottom, 0);
        Fill(dc, plot_, plotColor_);
    }
    if (settings_.showLegend != 0 && settings_.legendFont.backColor != kNoColor) {
        ClipToRect(dc, r.left, r.top, r.right, r.bottom, 0);
        Fill(dc, legendRect_, settings_.legendFont.backColor);
    }
    clipEnlarged();
    // The grid follows the ticks of the first trace's scales.
    for (Trace& t : traces_) {
        t.xScale.CalcTicks();
        t.yScale.CalcTicks();
    }
    DrawGrid(dc);
    dc.SaveDC();
    dc.SelectPen(Pen{PS_SOLID, 1, 0});
    DrawFrameRect(dc, plot_.left, plot_.top, plot_.right, plot_.bottom, 0);
    dc.RestoreDC(-1);

    ClipToRect(dc, r.left, r.top, r.right, r.bottom, 0);
    for (int i = 0; i < TraceCount(); ++i) {
        if (settings_.showYAxes == 0 || !DrawsOwnYAxis(i)) continue;
        gfScalePlate& y = traces_[static_cast<std::size_t>(i)].yScale;
        y.SetZoom(zoom_);
        y.Draw(dc);
    }
    for (int i = 0; i < TraceCount(); ++i) {
        if (settings_.showXAxes == 0 || !DrawsOwnXAxis(i)) continue;
        gfScalePlate& x = traces_[static_cast<std::size_t>(i)].xScale;
        x.SetZoom(zoom_);
        x.Draw(dc);
    }
    clipEnlarged();

    // Cuts off lines and markers of points outside the axis ranges, which the mapping does not
    // hold back.
    ClipToRect(dc, plot_.left, plot_.top, plot_.right + 1.5, plot_.bottom, 0);
    // The traces' lines are reduced to the device side by side, then drawn in their order.
    std::vector<Mapping> mappings;
    std::vector<int> penWidths;
    for (int i = 0; i < TraceCount(); ++i) {
        // Mappings and pen widths are worked out beforehand, so the parallel step just reads them
        // and writes its own entry in lines.
        mappings.push_back(MappingOf(i));
        penWidths.push_back(PenWidth(traces_[static_cast<std::size_t>(i)]));
    }
    std::vector<std::optional<ReducedLine>> lines(traces_.size());
    platform::ForEachInParallel(traces_.size(), [&](std::size_t i) {
        if (DrawsLine(traces_[i])) lines[i] = ReduceLine(traces_[i], mappings[i], penWidths[i]);
    });
    // The device is used by one thread, in the order of the traces, so a later trace covers an
    // earlier one.
    for (std::size_t i = 0; i < traces_.size(); ++i)
        DrawTrace(dc, traces_[i], mappings[i], lines[i] ? &*lines[i] : nullptr);
    clipEnlarged();

    if (settings_.showTitle != 0) {
        title_.SetTransparent(settings_.titleFont.backColor == kNoColor ? 1 : 0);
        title_.Draw(dc);
    }
    clipEnlarged();
    if (settings_.showLegend != 0) {
        legend_.SetZoom(zoom_);
        legend_.SetRect(legendRect_.left, legendRect_.top, legendRect_.right, legendRect_.bottom);
        legend_.Draw(dc);
    }
    if (frameColor_ != kNoColor) {
        dc.SaveDC();
        dc.SelectPen(Pen{PS_SOLID, 1, frameColor_});
        // The frame is moved in by one unit at the right and bottom so that it falls inside the
        // chart's clip.
        const int left = ToDeviceInt(r.left - 1);
        const int right = ToDeviceInt(r.right - 1);
        const int top = ToDeviceInt(r.top);
        const int bottom = ToDeviceInt(r.bottom - 1);
        dc.MoveTo(left, top);
        dc.LineTo(right, top);
        dc.LineTo(right, bottom);
        dc.LineTo(left, bottom);
        dc.LineTo(left, top);
        if (settings_.showLegend != 0) {
            // Separates a legend at the bottom from the chart. For a legend on the right its top
            // is the chart's top, so this line falls on the frame.
            dc.MoveTo(left, ToDeviceInt(legendRect_.top));
            dc.LineTo(right, ToDeviceInt(legendRect_.top));
        }
        dc.RestoreDC(-1);
    }
    // The two exclude each other, so a chart without points shows no reference lines although they
    // still shape its y range.
    if (!HasData()) DrawNoData(dc);
    else DrawReferenceLines(dc);
    dc.SelectClipRect(saved);
}

}  // namespace Generator
