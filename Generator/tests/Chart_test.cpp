// The chart object: axis ranges, groups, point statistics, and what a draw puts on a device.
#include "Generator/Chart.h"
#include "Generator/RecordingDevice.h"
#include "MeasuredTest.h"
#include "RecordText.h"
#include "platform/scoped_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <tuple>
#include <vector>

using namespace Generator;

namespace {

// Drives gfChartEx through its public calls and compares the results with ranges, statistics and
// device records worked out in the tests. The usual path is to build trace definitions, hand them
// over with SetDefinition, feed points by array or source, then read the group ranges directly or
// draw first and inspect what reached the recording device. The definition must come before the
// points, since points for an index outside the trace list are ignored. Plot geometry is read
// after a draw. Tests share the fixture's device, whose records the draw helper clears, so a check
// sees the latest drawing alone.
constexpr double kStart = 1767258000;  // 2026-01-01 09:00:00 UTC
using Points = std::vector<std::pair<double, double>>;

// Baseline the tests vary: a time-based trace that shares trace 0's value axis and draws a plain
// line. Changing a default here shifts expectations throughout, above all the pen width that
// TraceLines matches on.
TraceDef Trace(COLORREF colour = 0xFF0000)
{
    TraceDef t;
    t.color = colour;
    t.lineWidth = 2;  // 3 units at 96 dpi: apart from the axes of the trace's colour
    // At 100 the line stops at its last point. Lower values add a horizontal piece to the right
    // edge, which would upset the tests that count strokes.
    t.liveEnd = 100;
    t.xAxis.scaleMode = 1;
    t.xAxis.labelType = 2;
    // Puts the trace on the value axis of trace 0. A test that needs a separate axis sets another
    // group, such as -1.
    t.yAxis.group = 0;
    return t;
}

ChartSettings WithTraces(std::vector<TraceDef> traces)
{
    ChartSettings s;
    // ZoomScalesTheLayout looks for this exact title among the recorded texts.
    s.title = "Chart";
    s.traces = std::move(traces);
    return s;
}

// The default of -1 for both limits means that no range is requested, so statistics and axes come
// from the points themselves.
void Set(gfChartEx& chart, int index, const Points& points, double from = -1, double to = -1)
{
    chart.SetTraceData(index, points.data(), static_cast<int>(points.size()), from, to);
}

// empty, xMin, xMax, yMin, yMax
std::tuple<int, double, double, double, double> Statistics(const PointList& p)
{
    // Bundles the five statistics so that one comparison covers them and a failure prints them
    // together.
    return {p.empty, p.xMin, p.xMax, p.yMin, p.yMax};
}

class ChartTest : public GeneratorTest::MeasuredTest {
protected:
    // Zoom, rectangle and no-data text are set again before each draw, so a chart may be drawn
    // repeatedly at different sizes. The zoom is forced to 1, which is why the zoom test makes
    // these calls itself.
    void Draw(gfChartEx& chart, double width = 600, double height = 400)
    {
        dc.ClearRecords();
        chart.SetZoom(1.0);
        chart.SetRect(0, 0, width, height);
        chart.SetNoDataText("No data");
        chart.Draw(dc);
    }
    // Looks at single lines only, so a trace drawn as a polyline is not found here. A negative
    // width accepts any pen width.
    std::vector<DrawRecord> LinesWithPen(int style, COLORREF colour, int width = -1) const
    {
        std::vector<DrawRecord> out;
        for (const DrawRecord& r : dc.RecordsOf("line"))
            if (r.state.pen.style == style && r.state.pen.color == colour && (width < 0 || r.state.pen.width == width))
                out.push_back(r);
        return out;
    }
    // The pieces of a trace drawn with its 3-unit pen, a polyline's one by one.
    std::vector<DrawRecord> TraceLines(COLORREF colour) const
    {
        std::vector<DrawRecord> out;
        for (const DrawRecord& r : dc.Records()) {
            // The whole pen must match. Colour alone would also let through axis lines drawn in
            // the trace's colour, which have another width.
            if ((r.op != "line" && r.op != "polyline") || !(r.state.pen == Pen{PS_SOLID, 3, colour})) continue;
            // Arguments are x, y pairs, so moving on by two makes the end of one piece the start
            // of the next. A polyline of three points has six values and gives pieces at i = 0 and
            // i = 2; a line has four and gives one. Adding 3 to i, rather than subtracting from
            // the size, keeps the unsigned comparison right for short argument lists.
            for (std::size_t i = 0; i + 3 < r.args.size(); i += 2) {
                DrawRecord piece = r;
                piece.op = "line";
                piece.args = {r.args[i], r.args[i + 1], r.args[i + 2], r.args[i + 3]};
                out.push_back(piece);
            }
        }
        return out;
    }
    // Finds exact matches among the "text" records only. The title is recorded as "exttext" and
    // has to be searched for separately.
    bool HasText(const std::string& text) const
    {
        const std::vector<DrawRecord> texts = dc.RecordsOf("text");
        return std::any_of(texts.begin(), texts.end(), [&](const DrawRecord& r) { return r.text == text; });
    }

};

TEST_F(ChartTest, FlatSeriesWidensTheRanges)
{
    gfChartEx chart;
    TraceDef numeric = Trace();
    numeric.numericX = 1;
    // Group -1 gives the second trace axes of its own, so its range is not merged with that of the
    // time trace.
    numeric.yAxis.group = -1;
    numeric.xAxis.group = -1;
    chart.SetDefinition(WithTraces({Trace(), numeric}));
    Set(chart, 0, {{kStart, 50}, {kStart, 50}});
    Set(chart, 1, {{3, 7}});
    // A range of no width would make the mapping to device units divide by zero. A time axis is
    // therefore widened upward by one day of 86400 seconds, a value axis by 10 and a numeric x
    // axis by 1000, each keeping its start.
    EXPECT_EQ(chart.GroupXRange(0), (std::pair<double, double>{kStart, kStart + 86400}));
    EXPECT_EQ(chart.GroupYRange(0), (std::pair<double, double>{50, 60}));
    EXPECT_EQ(chart.GroupXRange(1), (std::pair<double, double>{3, 1003}));
}

TEST_F(ChartTest, YRangeModes)
{
    // Mode 0 takes the extent of the points and mode 1 starts at 0. Mode 2 reads the two texts,
    // counts an unreadable or overflowing one as 0 and swaps a reversed pair. Mode 3 pads the
    // extent by 40 % at each end: 10 to 20 spans 10, so 4 is added on both sides, giving 6 to 24.
    // Without points, modes 0 and 3 fall back to 0 to 10, while mode 2 needs none.
    const struct {
        int mode;
        const char* min;
        const char* max;
        Points points;
        std::pair<double, double> expected;
    } cases[] = {
        {0, "", "", {{kStart, -30}, {kStart + 60, -10}}, {-30, -10}},
        {1, "", "", {{kStart, -30}, {kStart + 60, -10}}, {0, 10}},  // only negatives
        {1, "", "", {{kStart, 20}, {kStart + 60, 40}}, {0, 40}},
        {2, " -5\t", "abc", {}, {-5, 0}},
        {2, "100", "20", {}, {20, 100}},
        {2, "1e999", "7", {}, {0, 7}},
        {3, "", "", {{kStart, 10}, {kStart + 60, 20}}, {6, 24}},
        {0, "", "", {}, {0, 10}},
        {3, "", "", {}, {0, 10}},
    };
    for (const auto& c : cases) {
        gfChartEx chart;
        TraceDef t = Trace();
        t.yAxis.rangeMode = c.mode;
        t.yAxis.rangeMin = c.min;
        t.yAxis.rangeMax = c.max;
        chart.SetDefinition(WithTraces({t}));
        Set(chart, 0, c.points);
        const auto range = chart.GroupYRange(0);
        // A tolerance is used because the padding of mode 3 multiplies by a fraction that binary
        // floating point cannot hold exactly.
        EXPECT_NEAR(range.first, c.expected.first, 1e-9) << c.mode << " " << c.min;
        EXPECT_NEAR(range.second, c.expected.second, 1e-9) << c.mode << " " << c.min;
    }
}

// Range and band texts are typed by people: only a plain decimal number counts, never what the
// C library would also read (hexadecimal, other white space, infinities).
TEST_F(ChartTest, RangeAndBandTextsReadOnlyDecimalNumbers)
{
    // The upper rows are plain decimals with blanks or tabs around them, a sign, a missing digit
    // group or an exponent. The others must read as 0 as a whole, not as their readable beginning:
    // "1 5" and "1,5" give 0, not 1.
    const struct {
        const char* text;
        double value;
    } cases[] = {
        {" -12.5\t", -12.5}, {"+3", 3}, {".5", 0.5}, {"5.", 5}, {"2E-1", 0.2}, {"1e+2", 100},
        {"0x10", 0},         {"0X1p3", 0}, {"\n5", 0}, {"\r\v7", 0}, {"5\n", 0}, {"inf", 0},
        {"-nan", 0},         {"1e999", 0}, {"", 0},   {" ", 0},    {".", 0},   {"1e", 0},
        {"e5", 0},           {"- 5", 0},   {"1,5", 0}, {"1 5", 0}, {"--1", 0},
    };
    for (const auto& c : cases) {
        TraceDef fixed = Trace();
        fixed.yAxis.rangeMode = 2;
        fixed.yAxis.rangeMin = c.text;
        // Lies above each value in the table, so the two limits are not swapped and the text's
        // value stays first.
        fixed.yAxis.rangeMax = "1000";
        gfChartEx chart;
        chart.SetDefinition(WithTraces({fixed}));
        EXPECT_EQ(chart.GroupYRange(0).first, c.value) << testing::PrintToString(std::string(c.text));

        // A band from the text up: the marker at the value is inside it, the one just below not.
        TraceDef banded = Trace(0x111111);
        banded.markerMode = 2;
        banded.yAxis.bands.enabled = 1;
        banded.yAxis.bands.entries = {{c.text, "1e9", 0x00FF00}};
        chart.SetDefinition(WithTraces({banded}));
        // The lower limit of a band belongs to the band. For "2E-1" the first marker, at 0.2,
        // takes the band's colour, while the second, at -0.3, keeps the trace's. The third is
        // counted but its colour is not checked.
        Set(chart, 0, {{kStart, c.value}, {kStart + 1, c.value - 0.5}, {kStart + 2, c.value + 200}});
        Draw(chart);
        const std::vector<DrawRecord> markers = dc.RecordsOf("ellipse");
        // Must stop the test on failure, as the lines below index into the list.
        ASSERT_EQ(markers.size(), 3u) << testing::PrintToString(std::string(c.text));
        EXPECT_EQ(markers[0].state.pen.color, 0x00FF00u) << testing::PrintToString(std::string(c.text));
        EXPECT_EQ(markers[1].state.pen.color, 0x111111u) << testing::PrintToString(std::string(c.text));
    }
}

TEST_F(ChartTest, XRangeModesAndRequestedRanges)
{
    const Points inside{{kStart + 100, 1}, {kStart + 200, 2}};
    // Mode 0 shows the requested range when there is one, otherwise the points' extent. Mode 1
    // prefers the points and uses the request only when there are none. Mode 2 gives 0 to 86400
    // whatever is passed. Axis range mode 3 overrides the request and pads the extent by 40 %: 100
    // to 200 becomes 60 to 240. With neither points nor a request, the range is one day from 0.
    const struct {
        int xRangeMode;
        int axisRangeMode;
        bool request;
        Points points;
        std::pair<double, double> expected;
    } cases[] = {
        {0, 0, true, inside, {kStart, kStart + 1000}},
        {0, 0, false, inside, {kStart + 100, kStart + 200}},
        {1, 0, true, inside, {kStart + 100, kStart + 200}},
        {1, 0, true, {}, {kStart, kStart + 1000}},
        {2, 0, true, inside, {0, 86400}},
        {0, 3, true, inside, {kStart + 60, kStart + 240}},
        {0, 0, false, {}, {0, 86400}},
    };
    for (const auto& c : cases) {
        gfChartEx chart;
        ChartSettings s = WithTraces({Trace()});
        s.SetXRangeMode(c.xRangeMode);
        s.traces[0].xAxis.rangeMode = c.axisRangeMode;
        chart.SetDefinition(s);
        Set(chart, 0, c.points, c.request ? kStart : -1, c.request ? kStart + 1000 : -1);
        EXPECT_EQ(chart.GroupXRange(0), c.expected) << c.xRangeMode << " " << c.axisRangeMode << " " << c.request;
    }
}

TEST_F(ChartTest, PointStatisticsFollowTheRequestedRange)
{
    gfChartEx chart;
    chart.SetDefinition(WithTraces({Trace()}));
    // Of the four points only those at 20 and 30 lie within 15 to 35, so y runs from 1 to 9 and
    // the 100 at x = 40 has no effect. The request limits the statistics, not what is stored: four
    // points remain.
    Set(chart, 0, {{10, 5}, {20, 9}, {30, 1}, {40, 100}}, 15, 35);
    const PointList& p = chart.Points(0);
    EXPECT_EQ(p.empty, 0);
    EXPECT_EQ(p.xMin, 20);
    EXPECT_EQ(p.xMax, 30);
    EXPECT_EQ(p.yMin, 1);
    EXPECT_EQ(p.yMax, 9);
    EXPECT_EQ(p.points.size(), 4u);

    // No point inside: empty, but the range stands and the trace still holds points.
    Set(chart, 0, {{10, 5}}, 100, 200);
    EXPECT_EQ(chart.Points(0).empty, 1);
    EXPECT_EQ(chart.Points(0).xMin, 100);
    EXPECT_EQ(chart.Points(0).xMax, 200);
    EXPECT_TRUE(chart.HasData());
    EXPECT_EQ(chart.GroupXRange(0), (std::pair<double, double>{100, 200}));

    // Indexes outside the list and negative counts change nothing.
    Set(chart, 0, {{1, 1}});
    // Each of the three calls that follow would leave two points if it took effect, so a count
    // still at one shows that they were ignored.
    const Points two{{1, 2}, {3, 4}};
    chart.SetTraceData(1, two.data(), 2, -1, -1);
    chart.SetTraceData(-1, two.data(), 2, -1, -1);
    chart.SetTraceData(0, two.data(), -2, -1, -1);
    EXPECT_EQ(chart.Points(0).points.size(), 1u);
    // A chart without a definition has no traces, so even index 0 is outside its list and the call
    // must not create one.
    gfChartEx none;
    none.SetTraceData(0, two.data(), 2, -1, -1);
    EXPECT_EQ(none.TraceCount(), 0);
}

// Points read a stretch at a time, each read checked to stay inside them.
class VectorSource final : public PointSource {
public:
    explicit VectorSource(std::vector<PointD> points) : points_(std::move(points)) {}
    std::size_t Size() const override { return points_.size(); }
    // The expectation reports a read past the end without stopping, and the loop then applies the
    // same limit itself, so a wrong request shows up as a failed test instead of an access outside
    // the vector.
    void Read(std::size_t first, std::span<PointD> out) const override
    {
        EXPECT_LE(first + out.size(), points_.size());
        for (std::size_t i = 0; i < out.size() && first + i < points_.size(); ++i) out[i] = points_[first + i];
    }

private:
    std::vector<PointD> points_;
};

// Points outside the requested range still count while a later point lies inside it; those
// after the last inside point do not, also when the stretch runs across a source's reads.
TEST_F(ChartTest, RequestedRangeCountsEveryPointFromTheFirstToTheLastInside)
{
    TraceDef numeric = Trace();
    numeric.numericX = 1;
    gfChartEx chart;
    chart.SetDefinition(WithTraces({numeric}));
    // The first point inside 0 to 30 is at x = 10, the last at x = 20. Between them, (50, 100)
    // counts although it lies outside, and the point with no valid x is skipped along with its
    // 1000. The -5 before, and the 70 and 40 after, are left out. That gives x from 10 to 50 and y
    // from 1 to 100.
    Set(chart, 0, {{-5, -50}, {10, 1}, {50, 100}, {NAN, 1000}, {20, 2}, {70, 500}, {40, -7}}, 0, 30);
    EXPECT_EQ(Statistics(chart.Points(0)), (std::tuple{0, 10.0, 50.0, 1.0, 100.0}));
    // For this numeric trace the axis follows the statistics rather than the requested 0 to 30.
    EXPECT_EQ(chart.GroupXRange(0), (std::pair<double, double>{10, 50}));

    // 9,000 points are read in three stretches: the first inside point in the first, the last
    // in the third, the extremes between them in the first and second, more after the last.
    std::vector<PointD> points(9000, PointD{100, 50});
    // Comes before the first inside point at index 10, so its -1000 must not become a minimum. The
    // filler points at x = 100 are outside the range as well.
    points[5] = {-1000, -1000};
    points[10] = {5, 40};
    // Indexes 4095 and 4096 are the last point of one read and the first of the next. The second
    // holds both minima, -300 and 0, so losing a point at the boundary changes the result.
    points[4095] = {200, 60};
    points[4096] = {-300, 0};
    points[6000] = {7000, 900};
    points[8500] = {25, 45};
    // Read in the same stretch as the last inside point at 8500, but after it. Statistics taken
    // over whole stretches would wrongly report 99999 here.
    points[8800] = {5000, 99999};
    points[8999] = {-5000, -99999};
    chart.SetTraceSource(0, std::make_shared<VectorSource>(points), 0, 30);
    EXPECT_EQ(Statistics(chart.Points(0)), (std::tuple{0, -300.0, 7000.0, 0.0, 900.0}));
}

// Builds two charts with equal settings, one holding its points and one reading them from a
// source, and requires equal statistics and equal device records for each kind of trace, each
// size, and with and without a requested range.
TEST_F(ChartTest, ATraceReadFromItsSourceDrawsAsItsPointsDo)
{
    TraceDef line = Trace(RGB(0, 0, 200));
    TraceDef steps = line;
    steps.stepMode = 1;
    TraceDef banded = line;
    banded.yAxis.bands.enabled = 1;
    banded.yAxis.bands.entries = {ValueBandDef{"40", "60", RGB(200, 0, 0)}, ValueBandDef{"80", "", RGB(0, 150, 0)}};
    TraceDef markers = banded;
    markers.markerMode = 1;
    TraceDef onlyMarkers = line;
    onlyMarkers.markerMode = 2;
    TraceDef straightFit = line;
    straightFit.fitKind = 25;
    TraceDef powerFit = line;
    powerFit.fitKind = 26;
    TraceDef numeric = line;
    numeric.numericX = 1;
    TraceDef live = line;  // extended from its last point to now, the right edge
    live.liveEnd = 50;
    const struct {
        const char* name;
        TraceDef def;
    } kinds[] = {{"line", line},         {"steps", steps},       {"banded", banded},         {"markers", markers},
                 {"markers only", onlyMarkers}, {"straight fit", straightFit}, {"power fit", powerFit}, {"numeric x", numeric},
                 {"live end", live}};
    // Across the stretches a source is read in (4,096 points), and the smallest traces.
    const std::size_t counts[] = {0, 1, 2, 4097, 9001};
    // A fixed seed gives the same points on each run, so a reported difference can be reproduced.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> unit(0, 1);
    for (const auto& kind : kinds) {
        for (const std::size_t count : counts) {
            std::vector<PointD> points;
            double y = 50;
            for (std::size_t i = 0; i < count; ++i) {
                // A random walk with steps of at most 4 either way, held within 0 to 100, so that
                // long traces pass in and out of the bands set above.
                y = std::clamp(y + (unit(random) - 0.5) * 8, 0.0, 100.0);
                // Points are 10 seconds apart with up to 1 second added, so x still rises
                // strictly.
                const double x = kStart + static_cast<double>(i) * 10 + unit(random);
                // About three in a thousand points get no valid y, which makes both charts handle
                // gaps at arbitrary places, read boundaries included.
                points.push_back(unit(random) < 0.003 ? PointD{x, NAN} : PointD{x, y});
            }
            for (const bool request : {false, true}) {
                // A requested range is tried from two points up. Two points end about 10 seconds
                // after the start, well before the range begins at 5000, so that size also covers
                // a request with no point inside.
                if (request && count < 2) continue;
                const double from = request ? kStart + 5000 : -1;
                const double to = request ? kStart + 60000 : -1;
                const ChartSettings settings = WithTraces({kind.def, Trace(RGB(0, 120, 0))});
                gfChartEx held;
                held.SetDefinition(settings);
                held.SetTraceData(0, PointArray(points.begin(), points.end()), from, to);
                // Both points of the second trace lie outside the requested 5000 to 60000, so its
                // line has to be treated alike in both charts when it merely passes through.
                held.SetTraceData(1, PointArray{{kStart, 20}, {kStart + 90000, 70}}, from, to);
                gfChartEx read;
                read.SetDefinition(settings);
                read.SetTraceSource(0, std::make_shared<VectorSource>(points), from, to);
                read.SetTraceSource(1, std::make_shared<VectorSource>(std::vector<PointD>{{kStart, 20}, {kStart + 90000, 70}}),
                                    from, to);

                const std::string what = std::string(kind.name) + ", " + std::to_string(count) + " points" +
                                         (request ? ", range requested" : "");
                EXPECT_EQ(read.PointCount(0), count) << what;
                EXPECT_TRUE(read.Points(0).points.empty()) << what << ": the chart holds no copy";
                for (const auto& [a, b] : {std::pair{held.Points(0), read.Points(0)}, std::pair{held.Points(1), read.Points(1)}}) {
                    EXPECT_EQ(std::tie(a.empty, a.xMin, a.xMax, a.yMin, a.yMax), std::tie(b.empty, b.xMin, b.xMax, b.yMin, b.yMax))
                        << what;
                }
                EXPECT_EQ(read.HasData(), held.HasData()) << what;
                Draw(held);
                // Has to be a copy: the next draw clears the device's records before writing its
                // own.
                const std::vector<DrawRecord> expected = dc.Records();
                Draw(read);
                EXPECT_EQ(GeneratorTest::FirstDifference(dc.Records(), expected), "") << what;
            }
        }
    }

    // A trace without a source has no points.
    gfChartEx chart;
    chart.SetDefinition(WithTraces({line}));
    chart.SetTraceSource(0, nullptr, -1, -1);
    EXPECT_EQ(chart.PointCount(0), 0u);
    EXPECT_FALSE(chart.HasData());
}

TEST_F(ChartTest, FixedStepsRoundTheStartDownAndStepsOfZeroDoNot)
{
    gfChartEx chart;
    TraceDef t = Trace();
    t.yAxis.scaleMode = 100;
    t.yAxis.step = 20;
    chart.SetDefinition(WithTraces({t}));
    Set(chart, 0, {{kStart, 63}, {kStart + 10, 97}});
    // The start goes down to a multiple of the step: 63 with step 20 gives 60. The end stays at 97
    // and is not raised to 100.
    EXPECT_EQ(chart.GroupYRange(0), (std::pair<double, double>{60, 97}));
    // A step of 0 cannot be divided by, so the start must stay at 63 instead of turning into a
    // value that is not a number.
    t.yAxis.step = 0;
    chart.SetDefinition(WithTraces({t}));
    Set(chart, 0, {{kStart, 63}, {kStart + 10, 97}});
    EXPECT_EQ(chart.GroupYRange(0), (std::pair<double, double>{63, 97}));
    // With range mode 1 in the group the start is 0, not rounded.
    t.yAxis.step = 20;
    t.yAxis.rangeMode = 1;
    chart.SetDefinition(WithTraces({t}));
    Set(chart, 0, {{kStart, 63}, {kStart + 10, 97}});
    EXPECT_EQ(chart.GroupYRange(0), (std::pair<double, double>{0, 97}));
}

TEST_F(ChartTest, ReferenceLinesWidenTheYRange)
{
    ChartSettings s = WithTraces({Trace()});
    ReferenceLine line;
    // The two limits are distances from the value, not positions: 10 above and 15 below 800 give
    // 785 to 810. Without points this band alone sets the range, and the default 0 to 10 is not
    // mixed in.
    line.value = 800;
    line.upper = 10;
    line.lower = 15;
    s.referenceLines = {line};
    gfChartEx chart;
    chart.SetDefinition(s);
    EXPECT_EQ(chart.GroupYRange(0), (std::pair<double, double>{785, 810}));
    Set(chart, 0, {{kStart, 790}, {kStart + 1, 830}});
    // Points widen the range but do not replace it. The lower end still comes from the reference
    // line, as 785 is below 790, and the upper end now comes from the point at 830.
    EXPECT_EQ(chart.GroupYRange(0), (std::pair<double, double>{785, 830}));
}

// SetDefinition follows each group reference to its end and stores the final trace index, so later
// code needs one lookup. A cycle or an index outside the list makes the trace its own group.
TEST_F(ChartTest, AxisGroups)
{
    std::vector<TraceDef> traces(5, Trace());
    traces[0].yAxis.group = 3;  // trace 0 is always its own group
    traces[1].yAxis.group = 2;  // 1 -> 2 -> 1: a cycle
    traces[2].yAxis.group = 1;
    traces[3].yAxis.group = 4;  // 3 -> 4 -> 0
    traces[4].yAxis.group = 0;
    traces[4].xAxis.group = 9;  // no such trace
    traces[3].yAxis.visible = 0;
    gfChartEx chart;
    chart.SetDefinition(WithTraces(traces));
    // Reads the settings back from the chart because the resolved groups are written there; the
    // local vector keeps what was passed in.
    const std::vector<TraceDef>& t = chart.Settings().traces;
    EXPECT_EQ(t[0].yAxis.group, 0);
    EXPECT_EQ(t[1].yAxis.group, 1);
    EXPECT_EQ(t[2].yAxis.group, 2);
    EXPECT_EQ(t[3].yAxis.group, 0);
    EXPECT_EQ(t[4].yAxis.group, 0);
    EXPECT_EQ(t[4].xAxis.group, 4);
    EXPECT_TRUE(chart.DrawsOwnYAxis(0));
    EXPECT_TRUE(chart.DrawsOwnYAxis(1));
    // A trace draws an axis only when it is its own group. Trace 3 ended up in group 0 through
    // trace 4, so trace 0 draws for it.
    EXPECT_FALSE(chart.DrawsOwnYAxis(3));
    EXPECT_FALSE(chart.DrawsOwnXAxis(1));
    EXPECT_TRUE(chart.DrawsOwnXAxis(4));
    // Group members share a range.
    Set(chart, 0, {{kStart, 1}});
    Set(chart, 3, {{kStart, 50}});
    Set(chart, 4, {{kStart, -20}});
    // Traces 0, 3 and 4 contribute 1, 50 and -20, hence -20 to 50. Asking by a member gives the
    // same range as asking by the group's own trace.
    EXPECT_EQ(chart.GroupYRange(0), (std::pair<double, double>{-20, 50}));
    EXPECT_EQ(chart.GroupYRange(3), chart.GroupYRange(0));
    // The second separate value axis goes to the other side, so it does not cover the one of trace
    // 0.
    EXPECT_EQ(chart.YScale(1).GetSide(), 1);
    EXPECT_EQ(chart.YScale(0).GetSide(), 0);
}

TEST_F(ChartTest, ScaleModesPickStepTypes)
{
    // Modes from 101 up choose a calendar unit, and 99 shows an unlisted mode falling back to
    // days. The step becomes a whole count by truncation, 2.9 giving 2, but not below 1, as a
    // count of 0 would never advance along the axis.
    const struct {
        int xScaleMode;
        double xStep;
        int type;
        int unit;
        int count;
    } cases[] = {
        {101, 30, SCALE_TIME_STEPS, CStepDefinition::kSeconds, 30},
        {103, 2.9, SCALE_TIME_STEPS, CStepDefinition::kHours, 2},
        {105, 1, SCALE_TIME_STEPS, CStepDefinition::kWeeks, 1},
        {107, 1, SCALE_TIME_STEPS, CStepDefinition::kQuarters, 1},
        {108, 1, SCALE_TIME_STEPS, CStepDefinition::kYears, 1},
        {99, 1, SCALE_TIME_STEPS, CStepDefinition::kDays, 1},
        {104, 0.5, SCALE_TIME_STEPS, CStepDefinition::kDays, 1},  // below one unit: one
        {100, 25, SCALE_FIXED, 0, 0},
    };
    for (const auto& c : cases) {
        TraceDef t = Trace();
        t.yAxis.scaleMode = 100;
        t.xAxis.scaleMode = c.xScaleMode;
        t.xAxis.step = c.xStep;
        gfChartEx chart;
        chart.SetDefinition(WithTraces({t}));
        EXPECT_EQ(chart.XScale(0).GetType(), c.type) << c.xScaleMode;
        EXPECT_EQ(chart.YScale(0).GetType(), SCALE_FIXED);
        // The fixed-step row has no calendar step, so its zeros for unit and count are left
        // unchecked.
        if (c.type == SCALE_TIME_STEPS) {
            EXPECT_EQ(chart.XScale(0).GetStepDefinition().unit, c.unit) << c.xScaleMode;
            EXPECT_EQ(chart.XScale(0).GetStepDefinition().count, c.count) << c.xScaleMode;
        }
    }
    TraceDef nice = Trace();
    gfChartEx chart;
    chart.SetDefinition(WithTraces({nice}));
    EXPECT_EQ(chart.YScale(0).GetType(), SCALE_NICE);
    // The x mode is the same in both charts below. Only numericX differs, and it alone changes the
    // scale from exact to nice and the labels from time to numeric.
    EXPECT_EQ(chart.XScale(0).GetType(), SCALE_EXACT);  // a time axis keeps exact division
    EXPECT_EQ(chart.XScale(0).GetLabelType(), LABEL_TIME);
    nice.numericX = 1;
    chart.SetDefinition(WithTraces({nice}));
    EXPECT_EQ(chart.XScale(0).GetType(), SCALE_NICE);
    EXPECT_EQ(chart.XScale(0).GetLabelType(), LABEL_NUMERIC);
}

// When clocks go forward, the local hour from 02:00 to 03:00 does not exist. A step computed in
// local time can land in it and be turned into a moment that is too early, repeated or beyond the
// axis. The first case shows 01:45 to 03:10 on the clock, yet lasts just 1500 seconds, or 25
// minutes.
TEST_F(ChartTest, CalendarStepsOverTheSpringNightStayOnTheAxis)
{
    const struct {
        const char* zone;
        int xScaleMode;
        double step;
        double from, to;
    } cases[] = {
        {"Europe/Berlin", 102, 30, 1774745100 /* 29 Mar 2026 01:45 CET */, 1774746600 /* 03:10 CEST */},
        {"Europe/Berlin", 101, 20, 1774745940 /* 01:59:00 CET */, 1774746060 /* 03:01:00 CEST */},
        {"America/New_York", 102, 15, 1772952300 /* 8 Mar 2026 01:45 EST */, 1772953200 /* 03:00 EDT */},
    };
    for (const auto& c : cases) {
        // The zone is set before the chart is built and drawn, so that the local-time steps of
        // this case are taken in it.
        platform::ScopedEnv zone("TZ", c.zone);
        TraceDef t = Trace();
        t.yAxis.scaleMode = 100;  // fixed value steps: the time axis steps by calendar units
        t.yAxis.step = 1;
        t.xAxis.scaleMode = c.xScaleMode;
        t.xAxis.step = c.step;
        gfChartEx chart;
        chart.SetDefinition(WithTraces({t}));
        ASSERT_EQ(chart.XScale(0).GetType(), SCALE_TIME_STEPS);
        // The requested range equals the extent of the points, so the axis must begin and end
        // exactly at these two moments.
        Set(chart, 0, {{c.from, 1}, {c.to, 2}}, c.from, c.to);
        Draw(chart);
        const std::vector<ScaleTick> ticks = chart.XScale(0).GetTicks();
        ASSERT_FALSE(ticks.empty()) << c.zone;
        EXPECT_EQ(ticks.front().value, c.from) << c.zone;
        EXPECT_EQ(ticks.back().value, c.to) << c.zone;
        // Rising strictly also rules out two ticks at the same moment, which happens if a step
        // into the missing hour is moved back.
        for (std::size_t i = 1; i < ticks.size(); ++i) EXPECT_GT(ticks[i].value, ticks[i - 1].value) << c.zone << " tick " << i;
        // Tick marks hang below the axis line; none may lie right of the axis end.
        const RectD plot = chart.PlotRect();
        for (const DrawRecord& r : dc.RecordsOf("line")) {
            // Equal x values pick out vertical strokes, and a start at or below the plot's bottom
            // leaves out the curve and lines within the plot.
            if (r.args[0] == r.args[2] && r.args[1] >= static_cast<int>(plot.bottom)) {
                EXPECT_LE(r.args[0], std::lround(plot.right)) << c.zone;
            }
        }
    }
}

TEST_F(ChartTest, NoPointsShowsNoDataAndNoReferenceLines)
{
    ChartSettings s = WithTraces({Trace(), Trace()});
    ReferenceLine line;
    line.value = 800;
    line.markTimes = {kStart};
    line.markColor = 0x00FFFF;
    s.referenceLines = {line};
    gfChartEx chart;
    chart.SetDefinition(s);
    Set(chart, 1, {});
    Draw(chart);
    EXPECT_TRUE(HasText("No data"));
    // Matches the dash-dot pen in red, the one the reference line is drawn with, as the count of
    // one further down confirms.
    EXPECT_TRUE(LinesWithPen(PS_DASHDOT, 255).empty());
    const std::vector<DrawRecord> texts = dc.RecordsOf("text");
    const auto noData = std::find_if(texts.begin(), texts.end(), [](const DrawRecord& r) { return r.text == "No data"; });
    EXPECT_EQ(noData->state.font.lfWeight, FW_BOLD);
    EXPECT_STREQ(noData->state.font.lfFaceName, "Arial");
    // A font height may be negative, so its size is compared without the sign. It is an upper
    // limit because the text may be set smaller than 18 points.
    EXPECT_LE(std::abs(noData->state.font.lfHeight), PointsToDevice(18));

    gfChartEx empty;
    empty.SetDefinition(ChartSettings());
    Draw(empty);
    EXPECT_TRUE(HasText("No data"));

    // With points, the reference line and its marks are drawn instead.
    Set(chart, 0, {{kStart - 100, 795}, {kStart + 100, 805}});
    Draw(chart);
    EXPECT_FALSE(HasText("No data"));
    const std::vector<DrawRecord> lines = LinesWithPen(PS_DASHDOT, 255);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].args[1], lines[0].args[3]);
    EXPECT_EQ(lines[0].state.pen.width, 2);  // 2 x 0.28 mm at 96 dpi, truncated
    EXPECT_EQ(LinesWithPen(PS_SOLID, 0x00FFFF, 1).size(), 6u);  // one mark: two crosses of three strokes
}

// A single point has no second end for a line, so without its marker it would be invisible. Both
// line styles are tried because each builds its pieces differently.
TEST_F(ChartTest, OnePointGivesAMarker)
{
    for (const int stepMode : {0, 1}) {
        TraceDef t = Trace(0x00AA00);
        t.stepMode = stepMode;
        gfChartEx chart;
        chart.SetDefinition(WithTraces({t}));
        Set(chart, 0, {{kStart, 5}});
        Draw(chart);
        const std::vector<DrawRecord> ellipses = dc.RecordsOf("ellipse");
        ASSERT_EQ(ellipses.size(), 1u) << stepMode;
        EXPECT_EQ(ellipses[0].state.pen.color, 0x00AA00u);
        EXPECT_EQ(ellipses[0].state.brush.color, 0xFFFFFFu);
        // 0.6 mm at 96 dpi is 2 units each way.
        EXPECT_EQ(ellipses[0].args[2] - ellipses[0].args[0], 4);
        // No piece of zero length may be drawn in place of the line.
        EXPECT_TRUE(TraceLines(0x00AA00).empty());
    }
}

TEST_F(ChartTest, StepsBandsAndLiveEnd)
{
    TraceDef t = Trace(0x0000AA);
    t.stepMode = 1;
    gfChartEx chart;
    chart.SetDefinition(WithTraces({t}));
    Set(chart, 0, {{kStart, 0}, {kStart + 60, 10}, {kStart + 120, 5}});
    Draw(chart);
    const std::vector<DrawRecord> steps = TraceLines(0x0000AA);
    // Two intervals give a horizontal and a vertical piece each. The value is held until the next
    // reading and then jumps.
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_EQ(steps[0].args[1], steps[0].args[3]);  // horizontal first
    EXPECT_EQ(steps[1].args[0], steps[1].args[2]);  // then vertical
    const RectD plot = chart.PlotRect();
    const int lastX = steps.back().args[2];
    EXPECT_LE(lastX, plot.right);

    // liveEnd below 100 extends the last point to now, ending at the data area's edge.
    t.liveEnd = 0;
    t.stepMode = 0;
    chart.SetDefinition(WithTraces({t}));
    Set(chart, 0, {{kStart, 0}, {kStart + 60, 10}});
    Draw(chart);
    const std::vector<DrawRecord> live = TraceLines(0x0000AA);
    // The first piece joins the two points and the second is the extension, level at the last
    // value.
    ASSERT_EQ(live.size(), 2u);
    EXPECT_EQ(live[1].args[1], live[1].args[3]);
    EXPECT_EQ(live[1].args[2], static_cast<int>(std::lround(chart.PlotRect().right - 1)));

    // Markers take the colour of the band holding their value (highest low first).
    TraceDef banded = Trace(0x111111);
    banded.markerMode = 2;
    banded.yAxis.bands.enabled = 1;
    // Bands may overlap, and the one with the highest lower limit wins: 60 lies in both of the
    // first two and takes the colour of the one from 50. An empty upper text leaves a band open
    // upward. The unreadable "x" counts as 0, so the third band would run from 0 down to -1 and
    // holds nothing. The value -5 therefore keeps the trace's own colour.
    banded.yAxis.bands.entries = {{"0", "100", 0x00FF00}, {"50", "", 0x0000FF}, {"x", "-1", 0xFF0000}};
    chart.SetDefinition(WithTraces({banded}));
    Set(chart, 0, {{kStart, 10}, {kStart + 1, 60}, {kStart + 2, -5}});
    Draw(chart);
    const std::vector<DrawRecord> markers = dc.RecordsOf("ellipse");
    ASSERT_EQ(markers.size(), 3u);
    EXPECT_EQ(markers[0].state.pen.color, 0x00FF00u);
    EXPECT_EQ(markers[1].state.pen.color, 0x0000FFu);
    EXPECT_EQ(markers[2].state.pen.color, 0x111111u);
    EXPECT_TRUE(TraceLines(0x111111).empty());
}

// Readings a minute apart over time: where the recorder stopped (or marked its readings bad) the
// line stops at the last reading before and starts again at the first after, instead of drawing
// readings nobody took. One lost reading, or a longer recording interval from some time on, leaves
// the line whole.
// The line from the last point to now is a line of the trace like the others: the band holding
// the last value colours it, with the trace's pen width.
TEST_F(ChartTest, TheLiveEndTakesTheBandOfTheLastValue)
{
    TraceDef t = Trace(0x0000AA);
    t.liveEnd = 0;
    t.yAxis.bands.enabled = 1;
    t.yAxis.bands.entries = {ValueBandDef{"50", "", 0x00CC00}};
    gfChartEx chart;
    chart.SetDefinition(WithTraces({t}));
    // The range asked for runs on past the last point, so the line to now crosses most of the plot.
    Set(chart, 0, {{kStart, 10}, {kStart + 60, 60}}, kStart, kStart + 600);
    Draw(chart);
    const std::vector<DrawRecord> banded = TraceLines(0x00CC00);
    ASSERT_FALSE(banded.empty());
    // The extension is drawn after the pieces between points, so it is the last one in the band's
    // colour.
    const DrawRecord& live = banded.back();
    EXPECT_EQ(live.args[1], live.args[3]);
    // The last point is 60 seconds into a range of 600, a tenth of the width. A start within the
    // first fifth shows that the piece begins there.
    EXPECT_LT(live.args[0], chart.PlotRect().left + RectWidth(chart.PlotRect()) / 5);
    EXPECT_EQ(live.args[2], static_cast<int>(std::lround(chart.PlotRect().right - 1)));
    // The piece between the two points slopes, so a level piece in the trace's own colour could
    // only be an extension that missed its band.
    for (const DrawRecord& r : TraceLines(0x0000AA)) EXPECT_NE(r.args[1], r.args[3]) << "unbanded live end";
}

// What counts as a gap depends on the spacing of the readings around it. Gaps of 10, 15 and 20
// minutes break a line of minute readings, a gap of 2 does not, and a lasting change to five
// minutes is taken as a new interval.
TEST_F(ChartTest, ATimeTheRecorderDidNotRecordIsLeftOpen)
{
    struct Case {
        const char* what;
        std::vector<int> minutes;
        std::size_t strokes;
    };
    // Expands runs of first minute, last minute and step, both ends included: {30, 80, 5} would
    // give 30, 35 and so on to 80.
    const auto minutes = [](std::initializer_list<std::array<int, 3>> runs) {
        std::vector<int> out;
        for (const auto& [from, to, step] : runs)
            for (int m = from; m <= to; m += step) out.push_back(m);
        return out;
    };
    const Case cases[] = {
        {"every minute", minutes({{0, 80, 1}}), 1},
        {"stopped for twenty minutes", minutes({{0, 30, 1}, {50, 80, 1}}), 2},
        {"stopped twice", minutes({{0, 20, 1}, {30, 50, 1}, {65, 80, 1}}), 3},
        {"one reading lost", minutes({{0, 30, 1}, {32, 80, 1}}), 1},
        {"every five minutes from 30 on", minutes({{0, 30, 1}, {35, 80, 5}}), 1},
        {"every five minutes up to 30", minutes({{0, 30, 5}, {31, 80, 1}}), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gfChartEx chart;
        chart.SetDefinition(WithTraces({Trace(0x00AA00)}));
        Points samples;
        // The small repeating change in the value keeps the line from being flat.
        for (const int m : c.minutes) samples.emplace_back(kStart + 60.0 * m, 800 + m % 3);
        Set(chart, 0, samples);
        Draw(chart);
        // Counts whole records instead of the pieces from TraceLines, because an unbroken line is
        // one record however many points it has.
        std::vector<DrawRecord> strokes;
        for (const DrawRecord& r : dc.Records())
            if ((r.op == "line" || r.op == "polyline") && r.state.pen == (Pen{PS_SOLID, 3, 0x00AA00}))
                strokes.push_back(r);
        EXPECT_EQ(strokes.size(), c.strokes);
        // No piece of the line crosses a minute without a reading next to it.
        const std::pair<double, double> range = chart.GroupXRange(0);
        const RectD plot = chart.PlotRect();
        // Repeats the chart's mapping, in which the data area ends one unit before the plot's
        // right edge.
        const auto deviceX = [&](int m) {
            return ToDeviceInt(plot.left + (kStart + 60.0 * m - range.first) / (range.second - range.first) *
                                               (plot.right - 1 - plot.left));
        };
        for (int m = 1; m < 80; ++m) {
            // Minutes within 5 of a reading are skipped, as the line may rightly reach them. With
            // the stop from 30 to 50 this leaves 36 to 44 to check; the ten-minute stop from 20 to
            // 30 leaves none and relies on the stroke count.
            const bool near = std::any_of(c.minutes.begin(), c.minutes.end(), [&](int r) { return std::abs(r - m) <= 5; });
            if (near) continue;
            for (const DrawRecord& line : TraceLines(0x00AA00))
                EXPECT_FALSE(std::min(line.args[0], line.args[2]) < deviceX(m) && deviceX(m) < std::max(line.args[0], line.args[2]))
                    << "minute " << m;
        }
    }
}

// With far more samples than device columns, the chart thins the line out. The test maps each
// sample itself and requires that the thinned line reach the same lowest and highest position in
// each column, so that a single outlier is not lost.
TEST_F(ChartTest, ADayOfSamplesIsOneStrokeKeepingEachColumnsExtremes)
{
    gfChartEx chart;
    chart.SetDefinition(WithTraces({Trace(0x00AA00)}));
    Points samples;
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0, 0.4);
    for (int i = 0; i < 86400; ++i) samples.emplace_back(kStart + i, 800 + 5 * std::sin(i / 5000.0) + noise(random));
    samples[43210].second = 830;  // single samples far off, each among a hundred others in its column
    samples[61111].second = 770;
    Set(chart, 0, samples);
    Draw(chart);
    std::vector<DrawRecord> strokes;
    for (const DrawRecord& r : dc.Records())
        if ((r.op == "line" || r.op == "polyline") && r.state.pen == (Pen{PS_SOLID, 3, 0x00AA00})) strokes.push_back(r);
    ASSERT_EQ(strokes.size(), 1u);
    ASSERT_EQ(strokes[0].op, "polyline");

    // Per device column, the lowest and highest sample as the chart maps them.
    const RectD plot = chart.PlotRect();
    // The data area is the plot less 2.5 % of its height at the top and bottom. This must match
    // the chart's own layout, or each expected position shifts.
    const double margin = RectHeight(plot) * 0.025;
    const RectD area{plot.left, plot.top + margin, plot.right - 1, plot.bottom - margin};
    const auto [xMin, xMax] = chart.GroupXRange(0);
    const auto [yMin, yMax] = chart.GroupYRange(0);
    using Extremes = std::map<int, std::pair<int, int>>;
    auto widen = [](Extremes& columns, int x, int y) {
        // The first sample of a column sets both limits and later ones widen them. Device y grows
        // downward, so the smaller number belongs to the higher value.
        const auto [it, fresh] = columns.try_emplace(x, y, y);
        it->second.first = std::min(it->second.first, y);
        it->second.second = std::max(it->second.second, y);
    };
    Extremes expected;
    for (const auto& [x, y] : samples)
        widen(expected, ToDeviceInt(area.left + (x - xMin) / (xMax - xMin) * (area.right - area.left)),
              ToDeviceInt(area.bottom - (y - yMin) / (yMax - yMin) * (area.bottom - area.top)));
    Extremes drawn;
    const std::vector<int>& args = strokes[0].args;
    for (std::size_t i = 0; i + 1 < args.size(); i += 2) widen(drawn, args[i], args[i + 1]);
    EXPECT_EQ(drawn, expected);
    // Four vertices for a column are enough to enter it, touch both extremes and leave it. More
    // would mean that samples are passed on without being thinned.
    EXPECT_LE(args.size() / 2, 4 * expected.size());
    // Guards the comparison above against passing on just a handful of columns.
    EXPECT_GT(expected.size(), 400u);
}

TEST_F(ChartTest, FitsLeaveOutUnusablePointsAndNothingNonFiniteIsDrawn)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const int kind : {25, 26}) {
        TraceDef t = Trace(0x0000CC);
        t.numericX = 1;
        t.fitKind = kind;
        gfChartEx chart;
        chart.SetDefinition(WithTraces({t}));
        // Five points are finite and get markers. The straight fit can use those five, but the
        // power fit works on logarithms and so also has to leave out x = 0 and y = -1, which
        // leaves three.
        Set(chart, 0, {{0, 1}, {1, 2}, {2, 4}, {3, 8}, {4, -1}, {nan, 3}, {2, inf}});
        Draw(chart);
        const std::vector<DrawRecord> fit = TraceLines(0x0000CC);
        EXPECT_FALSE(fit.empty()) << kind;
        // A value that is infinite or not a number gives an extreme coordinate when turned into an
        // integer, so a generous limit far beyond the chart's size is enough to find one.
        for (const DrawRecord& r : dc.Records())
            for (const int v : r.args) EXPECT_LT(std::abs(v), 100000) << kind << " " << r.op;
        EXPECT_EQ(dc.RecordsOf("ellipse").size(), 5u) << kind;  // the finite points
    }
    // A power fit over points at one x draws its markers only.
    TraceDef t = Trace(0x0000CC);
    t.numericX = 1;
    t.fitKind = 26;
    gfChartEx chart;
    chart.SetDefinition(WithTraces({t}));
    // With a single x the logarithms have no spread, and the slope would be a division by zero.
    Set(chart, 0, {{2, 1}, {2, 3}});
    Draw(chart);
    EXPECT_TRUE(TraceLines(0x0000CC).empty());
    EXPECT_EQ(dc.RecordsOf("ellipse").size(), 2u);
}

// Both fits are least-squares lines, the power fit y = a x^b one through the logarithms. The points
// lie on no one line, so every sum of the fit weighs in what is drawn.
TEST_F(ChartTest, FitsDrawTheLeastSquaresLineAndPowerCurve)
{
    // For the straight line the means are 1.5 and 3.75, the sum of products about them is 11.5 and
    // the sum of squared x distances is 5. The slope is 11.5 / 5 = 2.3 and the start 3.75 - 2.3 *
    // 1.5 = 0.3. The curve is drawn as short straight pieces, so its row expects 50.
    const struct {
        int kind;
        Points points;
        const char* yMax;
        std::function<double(double)> fitted;
        std::size_t pieces;
    } cases[] = {
        // y = 0.3 + 2.3 x, one line across the points' x.
        {25, {{0, 1}, {1, 2}, {2, 4}, {3, 8}}, "10", [](double x) { return 0.3 + 2.3 * x; }, 1},
        // y = 2.85006 x^0.578283, in 50 steps of 1 across the points' x.
        {26, {{1, 3}, {11, 10}, {51, 30}}, "30", [](double x) { return 2.8500648 * std::pow(x, 0.5782829); }, 50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        TraceDef t = Trace(0x0000CC);
        t.numericX = 1;
        t.fitKind = c.kind;
        // A fixed value range keeps the mapping independent of the fit. Both fitted curves stay
        // inside it across their points.
        t.yAxis.rangeMode = 2;
        t.yAxis.rangeMin = "0";
        t.yAxis.rangeMax = c.yMax;
        gfChartEx chart;
        chart.SetDefinition(WithTraces({t}));
        Set(chart, 0, c.points);
        Draw(chart);
        const auto [xMin, xMax] = chart.GroupXRange(0);
        const auto [yMin, yMax] = chart.GroupYRange(0);
        // The data area: the plot less 2.5 % of its height at the top and the bottom.
        const RectD plot = chart.PlotRect();
        const double margin = RectHeight(plot) * 0.025;
        const double left = plot.left;
        const double right = plot.right - 1;
        const double top = plot.top + margin;
        const double bottom = plot.bottom - margin;
        auto deviceX = [&](double x) { return left + (x - xMin) / (xMax - xMin) * (right - left); };
        auto deviceY = [&](double y) { return bottom - (y - yMin) / (yMax - yMin) * (bottom - top); };
        const std::vector<DrawRecord> fit = TraceLines(0x0000CC);
        ASSERT_EQ(fit.size(), c.pieces);
        const double from = c.points.front().first;
        // Gives the spacing of the piece ends: (51 - 1) / 50 = 1 for the curve and 3 for the
        // single line.
        const double step = (c.points.back().first - from) / static_cast<double>(c.pieces);
        for (std::size_t k = 0; k < fit.size(); ++k) {
            for (const int end : {0, 1}) {
                const double x = from + static_cast<double>(k + static_cast<std::size_t>(end)) * step;
                // Values 0 and 1 of a piece are its start, 2 and 3 its end. One unit of tolerance
                // allows for rounding to whole device units.
                EXPECT_NEAR(fit[k].args[static_cast<std::size_t>(2 * end)], deviceX(x), 1) << k;
                EXPECT_NEAR(fit[k].args[static_cast<std::size_t>(2 * end + 1)], deviceY(c.fitted(x)), 1) << k;
            }
        }
    }
}

TEST_F(ChartTest, LayoutShrinksLabelsAndFramesTheLegend)
{
    ChartSettings s = WithTraces({Trace(), Trace()});
    s.traces[0].name = "TC 1";
    s.traces[1].name = "TC 2";
    s.showLegend = 1;
    s.legendFont.align = 2;
    s.frameColor = 0x336699;
    gfChartEx chart;
    chart.SetDefinition(s);
    Set(chart, 0, {{kStart, 10}, {kStart + 7200, 20}});
    Draw(chart, 800, 600);
    // Labels have size 8 at 800 by 600 and drop to 5 at 160 by 90. The even smaller chart further
    // down stays at 5, so that is the lower limit.
    EXPECT_EQ(chart.LabelSize(), 8);
    EXPECT_EQ(chart.YScale(0).GetLabelSize(), 8);
    const RectD legend = chart.LegendRect();
    EXPECT_DOUBLE_EQ(legend.bottom, 600);
    EXPECT_GE(legend.top, chart.PlotRect().bottom);
    const std::vector<DrawRecord> frame = LinesWithPen(PS_SOLID, 0x336699);
    // Four sides and a separator. The separator comes last, lies on the legend's upper edge and
    // starts one unit left of the chart.
    ASSERT_EQ(frame.size(), 5u);
    EXPECT_EQ(frame[4].args[1], static_cast<int>(std::lround(legend.top)));
    EXPECT_EQ(frame[4].args[0], -1);
    EXPECT_TRUE(HasText("TC 2"));
    // A clip region left behind would cut off whatever is drawn next on the same device.
    EXPECT_FALSE(dc.State().clip.has_value());

    Draw(chart, 160, 90);
    EXPECT_EQ(chart.LabelSize(), 5);
    Draw(chart, 60, 40);
    EXPECT_EQ(chart.LabelSize(), 5);
    // The fixed margins take more room than so small a chart has, yet the plot's width must not
    // turn negative.
    EXPECT_GE(RectWidth(chart.PlotRect()), 0);
}

}  // namespace

namespace {

TEST_F(ChartTest, ZoomScalesTheLayout)
{
    ChartSettings s = WithTraces({Trace()});
    s.titleFont.align = 0;
    gfChartEx chart;
    chart.SetDefinition(s);
    Set(chart, 0, {{kStart, 10}, {kStart + 7200, 20}});
    Draw(chart, 600, 400);
    // A copy, since the second draw lays the chart out again and replaces the rectangle.
    const RectD plain = chart.PlotRect();
    dc.ClearRecords();
    // Called directly because the fixture's Draw would set the zoom back to 1. Zoom and rectangle
    // are doubled together, so the layout should be the same picture at twice the size, with edges
    // exactly doubled.
    chart.SetZoom(2.0);
    chart.SetRect(0, 0, 1200, 800);
    chart.Draw(dc);
    const RectD zoomed = chart.PlotRect();
    EXPECT_DOUBLE_EQ(zoomed.left, 2 * plain.left);
    EXPECT_DOUBLE_EQ(zoomed.bottom, 2 * plain.bottom);
    EXPECT_DOUBLE_EQ(chart.YScale(0).GetOrigin().x, zoomed.left);
    EXPECT_DOUBLE_EQ(chart.YScale(0).GetZoom(), 2.0);
    // The title is placed before the axes take their room: left-aligned, it starts at the
    // chart's left edge; drawn zoomed.
    const std::vector<DrawRecord> texts = dc.RecordsOf("exttext");
    const auto title = std::find_if(texts.begin(), texts.end(), [](const DrawRecord& r) { return r.text == "Chart"; });
    // Must stop the test if the title is missing, as the iterator is dereferenced next.
    ASSERT_NE(title, texts.end());
    EXPECT_EQ(title->args[0], 0);
    EXPECT_EQ(title->args[1], 0);
}

}  // namespace
