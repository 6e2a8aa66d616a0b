// The trend-chart engine (gfChartEx): a chart built from a ChartSettings record, filled with
// the points of each trace, laid out in a device rectangle and drawn with axes, grid, legend,
// reference lines and tolerance marks. Device units as doubles throughout.
#pragma once

#include "Generator/AxisScale.h"
#include "Generator/ChartSettings.h"
#include "Generator/Legend.h"
#include "Generator/Shapes.h"
#include "platform/large_array.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace Generator {

// A trace's points: a long survey's trace is megabytes, filled once and kept until drawn.
using PointArray = std::vector<PointD, platform::LargeArrayAllocator<PointD>>;

// Where a trace's points come from when the chart reads them as it needs them instead of holding
// them: a long survey's line is megabytes its holder keeps anyway. Read a stretch at a time, in
// drawing order. The source must stay alive and unchanged while the chart holds it. The chart
// reads its traces side by side on several threads, each source from one thread at a time: a
// source given to two traces must bear being read from two threads at once.
class PointSource {
public:
    virtual ~PointSource() = default;
    virtual std::size_t Size() const = 0;
    // The points from `first` on, out.size() of them (first + out.size() <= Size()).
    virtual void Read(std::size_t first, std::span<PointD> out) const = 0;
};

// The points of a trace and the statistics that decide its ranges. A trace read from a source
// has its statistics here and its points in the source alone.
struct PointList {
    int empty = 1;  // 1 when the statistics cover no point
    double xMin = 0;
    double xMax = 0;
    double yMin = 0;
    double yMax = 0;
    PointArray points;
};

// A value range; not valid when nothing decided it.
struct ValueRange {
    double from = 0;
    double to = 0;
    bool valid = false;
};

class gfChartEx {
public:
    gfChartEx();

    // Replaces everything with the settings and rebuilds traces, scales, legend and title.
    void SetDefinition(const ChartSettings& settings);
    // Stores the points of trace `index` (nothing for an index outside the list or a negative
    // count); with neither from nor to -1 the statistics cover only the stretch of points
    // inside from..to and the trace's X range may be that range.
    void SetTraceData(int index, const std::pair<double, double>* points, int count, double from, double to);
    // The same with the points handed over instead of copied.
    void SetTraceData(int index, PointArray points, double from, double to);
    // The same with the points read from the source whenever the chart needs them (statistics
    // now, drawing later); a null source is a trace without points.
    void SetTraceSource(int index, std::shared_ptr<const PointSource> source, double from, double to);
    // SetTraceSource for the first sources.size() traces, their statistics worked side by side
    // (the sources are read from several threads at once, each by one).
    void SetTraceSources(std::vector<std::shared_ptr<const PointSource>> sources, double from, double to);

    void SetZoom(double zoom) { zoom_ = zoom; }
    void SetRect(double left, double top, double right, double bottom) { rect_ = RectD{left, top, right, bottom}; }
    void SetNoDataText(const std::string& text) { noDataText_ = text; }
    // The pictures the time axis writes its dates and times with (empty: the built-in ones).
    void SetXLabelFormats(const LabelFormats& formats) { xFormats_ = formats; }

    void Draw(DeviceContext& dc);

    // What the layout and drawing use; exposed for the holder and for tests.
    const ChartSettings& Settings() const { return settings_; }
    int TraceCount() const { return static_cast<int>(traces_.size()); }
    const PointList& Points(int index) const { return traces_.at(static_cast<std::size_t>(index)).points; }
    // The number of points of a trace, held or read from its source.
    std::size_t PointCount(int index) const { return CountOf(traces_.at(static_cast<std::size_t>(index))); }
    gfScalePlate& XScale(int index) { return traces_.at(static_cast<std::size_t>(index)).xScale; }
    gfScalePlate& YScale(int index) { return traces_.at(static_cast<std::size_t>(index)).yScale; }
    ValueRange TraceXRange(int index) const;
    ValueRange TraceYRange(int index) const;
    // The range shown by the axis of the trace's X or Y group.
    std::pair<double, double> GroupXRange(int index) const;
    std::pair<double, double> GroupYRange(int index) const;
    bool DrawsOwnXAxis(int index) const;
    bool DrawsOwnYAxis(int index) const;
    // True when some trace holds at least one point.
    bool HasData() const;
    RectD PlotRect() const { return plot_; }
    RectD LegendRect() const { return legendRect_; }
    const gfLableSet& Legend() const { return legend_; }
    // The label size (points) the last layout settled on.
    int LabelSize() const { return labelSize_; }

private:
    struct Trace {
        gfScalePlate xScale;
        gfScalePlate yScale;
        PointList points;
        TraceDef def;
        double from = -1;
        double to = -1;
        std::shared_ptr<const PointSource> source;  // the points, when points.points holds none
    };
    struct Mapping {
        double xMin = 0;
        double xMax = 0;
        double yMin = 0;
        double yMax = 0;
        // A span of no width to six places maps everything to the area's left or bottom edge.
        bool xFlat = false;
        bool yFlat = false;
        RectD area;
        double X(double x) const;
        double Y(double y) const;
    };
    // How many points a stretch of a source is read in.
    static constexpr std::size_t kStretch = 4096;

    static std::size_t CountOf(const Trace& trace);
    // Calls `visit` with the trace's points, a stretch at a time, in order.
    static void VisitPoints(const Trace& trace, const std::function<void(std::span<const PointD>)>& visit);
    // The point at `index` (below CountOf).
    static PointD PointAt(const Trace& trace, std::size_t index);
    void SetStatistics(Trace& trace, PointList list, double from, double to);

    void NormalizeGroups();
    std::vector<int> GroupMembers(int group, bool xAxis) const;
    Mapping MappingOf(int index) const;
    RectD DataArea() const;
    void Layout();
    void DrawGrid(DeviceContext& dc) const;
    // `reduced`: the trace's line already reduced by ReduceLine, else null.
    void DrawTrace(DeviceContext& dc, const Trace& trace, const Mapping& m, const ReducedLine* reduced) const;
    int PenWidth(const Trace& trace) const;
    // Whether the trace is drawn as a line (not only markers or a fit).
    static bool DrawsLine(const Trace& trace);
    // The trace's line reduced to the device; reads nothing but the trace and its source.
    static ReducedLine ReduceLine(const Trace& trace, const Mapping& m, int penWidth);
    struct Band {
        double low;
        double high;
        COLORREF colour;
    };
    // The trace's value bands ordered by decreasing low value; their device extents.
    static std::vector<Band> ValueBandsOf(const TraceDef& def);
    static std::vector<ValueBand> LineBands(const Trace& trace, const Mapping& m);
    void DrawReferenceLines(DeviceContext& dc) const;
    void DrawNoData(DeviceContext& dc) const;

    ChartSettings settings_;
    gfTextBox title_;
    double zoom_ = 1.0;
    RectD rect_;
    RectD plot_;
    RectD legendRect_;
    gfLableSet legend_;
    std::vector<Trace> traces_;
    COLORREF plotColor_ = 0xFFFFFF;
    COLORREF frameColor_ = 0;
    LabelFormats xFormats_;
    std::string noDataText_;
    int labelSize_ = 8;
};

// A chart font block as a font of the current output: the size in points becomes a negative
// device height at the output's vertical resolution.
LOGFONTA ChartFontToLogFont(const ChartFont& font);

// A decimal text read as a number; 0 when it is not wholly one (blanks and tabs around allowed).
double ReadNumber(const std::string& text);

}  // namespace Generator
