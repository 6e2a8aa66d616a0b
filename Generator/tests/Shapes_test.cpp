// Legend symbols, value-banded lines, frames and clips on the recording device.
#include "Generator/RecordingDevice.h"
#include "Generator/Shapes.h"
#include "RecordText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <span>
#include <tuple>
#include <utility>
#include <vector>

using namespace Generator;

namespace {

// Checks what the symbol, line, polyline, frame and clip calls send to a device, by reading back
// the operations, integer arguments and pen or brush state that a RecordingDevice has stored.
// Tests that loop clear the records between cases, so exact counts hold for one case at a time.
// The output resolution is set by a free function and outlives a test, so the teardown puts it
// back to 0, 0. The polyline tests build on each other: DrawLine on single pieces is the reference
// for DrawPolyline, and DrawPolyline on the whole path is the reference for PolylineStroke fed in
// stretches.
class ShapesTest : public ::testing::Test {
protected:
    void TearDown() override { SetOutputResolution(0, 0); }
    RecordingDevice dc;
};

TEST_F(ShapesTest, SymbolRectangleAtZoomTwo)
{
    SetOutputResolution(254, 254);
    gfSymbol symbol;
    symbol.SetZoom(2);
    symbol.SetPosition(100, 100);
    symbol.SetColor(RGB(1, 2, 3));
    // Zoom scales the position as well as the size: the corner goes from 100 to 200, and the 150
    // wide symbol becomes 300 wide, so the far corner is at 500.
    EXPECT_EQ(symbol.GetRect(), (RectD{200, 200, 500, 500}));
    symbol.Draw(dc);
    ASSERT_EQ(dc.Records().size(), 1u);
    const DrawRecord& r = dc.Records()[0];
    EXPECT_EQ(r.op, "rectangle");
    // At 254 units to the inch a unit is a tenth of a millimetre, so 200 and 500 hundredths become
    // 20 and 50.
    EXPECT_EQ(r.args, (std::vector<int>{20, 20, 50, 50}));
    EXPECT_EQ(r.state.brush.color, RGB(1, 2, 3));
    // The symbol's colour goes into the brush only; the outline keeps a one-unit solid black pen.
    EXPECT_EQ(r.state.pen, (Pen{PS_SOLID, 1, 0}));
    // Pen and brush do not outlive the symbol.
    EXPECT_EQ(dc.State().brush, Brush{});
}

TEST_F(ShapesTest, SymbolShapes)
{
    SetOutputResolution(254, 254);  // 10 hundredths of a millimetre per device unit
    // A null op marks a shape number that must draw nothing. Shape 7 is not in the table because
    // it makes several records.
    struct Case {
        int shape;
        const char* op;
        std::vector<int> args;
    };
    // The symbol is 150 x 150 at (0, 0): 15 x 15 units.
    const Case cases[] = {
        {0, nullptr, {}},
        {1, "rectangle", {0, 0, 15, 15}},
        {2, "ellipse", {0, 0, 15, 15}},
        {3, "polygon", {0, 15, 7, 0, 15, 15}},
        {4, "polygon", {0, 8, 15, 0, 15, 15}},
        {5, "polygon", {0, 0, 15, 0, 8, 15}},
        {6, nullptr, {}},
        {8, nullptr, {}},
    };
    // Half of 15 is not a whole unit, and the expected points fix which way each shape goes: shape
    // 3 has its tip at x 7, while shapes 4 and 5 put theirs at 8.
    for (const Case& c : cases) {
        dc.ClearRecords();
        gfSymbol symbol;
        symbol.SetShape(c.shape);
        symbol.Draw(dc);
        if (c.op == nullptr) {
            EXPECT_TRUE(dc.Records().empty()) << c.shape;
            continue;
        }
        // An assert, because the next lines index the first record and must not run on an empty
        // list.
        ASSERT_EQ(dc.Records().size(), 1u) << c.shape;
        EXPECT_EQ(dc.Records()[0].op, c.op) << c.shape;
        EXPECT_EQ(dc.Records()[0].args, c.args) << c.shape;
    }

    dc.ClearRecords();
    gfSymbol arrow;
    arrow.SetShape(7);
    arrow.Draw(dc);
    const auto polygons = dc.RecordsOf("polygon");
    const auto lines = dc.RecordsOf("line");
    ASSERT_EQ(polygons.size(), 1u);
    // The head takes the top third of the 15 unit square: its base lies at y 5 and its tip at (7,
    // 0), where the shaft also ends.
    EXPECT_EQ(polygons[0].args, (std::vector<int>{0, 5, 7, 0, 15, 5}));
    // No colour was set on this symbol, so green is what the arrow uses by itself, unlike the
    // black outline of the rectangle.
    EXPECT_EQ(polygons[0].state.pen.color, 0x008000u);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2].args, (std::vector<int>{7, 15, 7, 0}));  // the shaft
}

// What the band tests compare of a recorded line: its two ends as x, y, x, y and the colour of the
// pen that was selected when it was drawn.
struct Piece {
    std::vector<int> args;
    COLORREF colour;
};

std::vector<Piece> Pieces(const RecordingDevice& dc)
{
    std::vector<Piece> out;
    // Keeps the drawing order, which the tests rely on when they index the pieces.
    for (const DrawRecord& r : dc.RecordsOf("line")) out.push_back(Piece{r.args, r.state.pen.color});
    return out;
}

TEST_F(ShapesTest, BandedLineSplitsAtTheBandLimitsInEitherDirection)
{
    constexpr COLORREF red = RGB(255, 0, 0);
    constexpr COLORREF blue = RGB(0, 0, 255);
    // The same vertical line is given from either end. Both must come out as 0 to 40, 40 to 60 and
    // 60 to 100 in that order, so one set of expectations serves both directions.
    for (const bool downwards : {true, false}) {
        dc.ClearRecords();
        gfLine line;
        line.first = downwards ? PointD{0, 0} : PointD{0, 100};
        line.second = downwards ? PointD{0, 100} : PointD{0, 0};
        line.color = blue;
        line.penWidth = 3;
        line.bands.push_back(ValueBand{red, 40, 60});
        DrawLine(dc, line);
        const std::vector<Piece> pieces = Pieces(dc);
        ASSERT_EQ(pieces.size(), 3u);
        EXPECT_EQ(pieces[0].args, (std::vector<int>{0, 0, 0, 40}));
        EXPECT_EQ(pieces[1].args, (std::vector<int>{0, 40, 0, 60}));
        EXPECT_EQ(pieces[2].args, (std::vector<int>{0, 60, 0, 100}));
        EXPECT_EQ(pieces[0].colour, blue);
        EXPECT_EQ(pieces[1].colour, red);
        EXPECT_EQ(pieces[2].colour, blue);
        // The band changes only the colour; the piece inside it keeps the width of the line.
        EXPECT_EQ(dc.RecordsOf("line")[1].state.pen.width, 3);
    }
}

TEST_F(ShapesTest, SlopedLineSplitPoints)
{
    gfLine line;
    line.first = PointD{0, 0};
    line.second = PointD{100, 50};
    // The line climbs one unit for every two across, so the limit 25 is met at x = 50. Its y runs
    // from 0 to 50, which the two bands cover completely, so no piece falls back to the line's own
    // colour.
    line.bands = {ValueBand{1, 0, 25}, ValueBand{2, 25, 80}};
    // 0 is the start's y (no split), 25 is shared by both bands (one split), 80 lies beyond.
    const std::vector<PointD> points = SplitLineAtBands(line);
    // Start, one split and end. A split at y 0 or a second one at 25 would add a point and, with
    // it, a piece of no length.
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[1], (PointD{50, 25}));
    DrawLine(dc, line);
    const std::vector<Piece> pieces = Pieces(dc);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].colour, 1u);
    EXPECT_EQ(pieces[1].colour, 2u);
}

TEST_F(ShapesTest, HorizontalAndDegenerateLines)
{
    constexpr COLORREF red = RGB(255, 0, 0);
    struct Case {
        double y;
        COLORREF expected;
    };
    // A horizontal line crosses no limit and takes one colour from its y. With the band 40 to 60,
    // the upper limit 60 counts as inside and the lower limit 40 does not, so the line at 40 keeps
    // its own colour 7.
    for (const Case c : {Case{60, red}, Case{40, 7u}, Case{50, red}}) {
        dc.ClearRecords();
        gfLine line;
        line.first = PointD{0, c.y};
        line.second = PointD{100, c.y};
        line.color = 7;
        line.bands.push_back(ValueBand{red, 40, 60});
        DrawLine(dc, line);
        ASSERT_EQ(Pieces(dc).size(), 1u);
        EXPECT_EQ(Pieces(dc)[0].colour, c.expected) << c.y;
    }

    // A point with bands draws nothing; without bands a zero-length line is still a line call.
    dc.ClearRecords();
    gfLine point;
    point.first = point.second = PointD{5, 5};
    point.bands.push_back(ValueBand{red, 0, 10});
    DrawLine(dc, point);
    EXPECT_TRUE(dc.Records().empty());
    // The same point object is drawn again, so the band is the only difference between nothing and
    // one record.
    point.bands.clear();
    DrawLine(dc, point);
    EXPECT_EQ(dc.Records().size(), 1u);

    // Coordinates that are not numbers never reach the device.
    dc.ClearRecords();
    gfLine bad;
    bad.first = PointD{NAN, 0};
    bad.second = PointD{10, INFINITY};
    // Tried first without a band and then with one, as the bands make DrawLine look for split
    // points between the two ends.
    DrawLine(dc, bad);
    bad.bands.push_back(ValueBand{red, 0, 10});
    DrawLine(dc, bad);
    EXPECT_TRUE(dc.Records().empty());
}

TEST_F(ShapesTest, ClipToRectAndRegions)
{
    // With 1 as the last argument the rectangle grows by its own size, half of it on each side:
    // 100 / 2 = 50 to the left and right, 50 / 2 = 25 above and below.
    ClipToRect(dc, 0, 0, 100, 50, 1);
    ASSERT_TRUE(dc.State().clip.has_value());
    EXPECT_EQ(*dc.State().clip, (RECT{-50, -25, 150, 75}));
    ClipToRect(dc, 10, 10, 20, 30, 0);
    EXPECT_EQ(*dc.State().clip, (RECT{10, 10, 20, 30}));
    // One coordinate that is not a number makes the whole call void, so the clip of the call
    // before stays in force.
    ClipToRect(dc, NAN, 0, 1, 1, 0);  // ignored
    EXPECT_EQ(*dc.State().clip, (RECT{10, 10, 20, 30}));

    Region region;
    MakeWholeAreaRegion(dc, region);
    EXPECT_EQ(region, (RECT{0, 0, 1000000, 1000000}));
    SelectClipRegion(dc, region);
    // The new clip is far larger than the one before, so selecting a region replaces the clip and
    // does not intersect with it.
    EXPECT_EQ(*dc.State().clip, (RECT{0, 0, 1000000, 1000000}));
    // Selecting uses the region up: the variable is empty afterwards and has to be made again
    // before another selection.
    EXPECT_FALSE(region.has_value());
}

TEST_F(ShapesTest, FrameRectIsFourLinesBackToTheStart)
{
    // The last argument pushes each side outwards by 2, and the result is in whole units: 10.2
    // gives 8, 20.6 gives 19, 30 gives 32 and 40 gives 42.
    DrawFrameRect(dc, 10.2, 20.6, 30, 40, 2);
    const auto lines = dc.RecordsOf("line");
    ASSERT_EQ(lines.size(), 4u);
    // Each line starts where the one before ended, along the top, down the right side, back along
    // the bottom and up the left.
    EXPECT_EQ(lines[0].args, (std::vector<int>{8, 19, 32, 19}));
    EXPECT_EQ(lines[1].args, (std::vector<int>{32, 19, 32, 42}));
    EXPECT_EQ(lines[2].args, (std::vector<int>{32, 42, 8, 42}));
    EXPECT_EQ(lines[3].args, (std::vector<int>{8, 42, 8, 19}));
}

// What strokes with round ends cover, read from the recorded lines and polylines: every piece
// that goes from one device column to another as it is, and per column and colour the y ranges
// of the pieces within it and of every piece's ends.
struct Coverage {
    // Ends as x, y, x, y with the smaller end first, then the colour. Repeats are kept, so a piece
    // drawn twice does not equal one drawn once.
    std::vector<std::tuple<int, int, int, int, COLORREF>> crossing;
    // The colour is part of the key, so a red stroke over a blue one in the same column is not
    // merged with it.
    std::map<std::pair<int, COLORREF>, std::vector<std::pair<int, int>>> columns;

    void Add(POINT a, POINT b, COLORREF colour)
    {
        // Orders the ends by x and then y, so a piece drawn right to left equals the same piece
        // drawn left to right.
        if (std::tie(b.x, b.y) < std::tie(a.x, a.y)) std::swap(a, b);
        if (a.x != b.x) {
            crossing.emplace_back(a.x, a.y, b.x, b.y, colour);
            // Each end also counts as a range of one point in its column. It merges into a
            // vertical range that reaches it and stands alone where nothing else touches that
            // column.
            columns[{a.x, colour}].emplace_back(a.y, a.y);
            columns[{b.x, colour}].emplace_back(b.y, b.y);
        } else {
            columns[{a.x, colour}].emplace_back(std::min(a.y, b.y), std::max(a.y, b.y));
        }
    }
    // Sorted pieces and merged ranges, so two coverages compare equal when they cover the same.
    void Normalise()
    {
        std::sort(crossing.begin(), crossing.end());
        for (auto& [key, ranges] : columns) {
            std::sort(ranges.begin(), ranges.end());
            std::vector<std::pair<int, int>> merged;
            for (const auto& r : ranges) {
                // The ranges are sorted by their start, so comparing with the last merged one is
                // enough. Sharing an end is needed to join: 0 to 5 and 5 to 9 become 0 to 9, while
                // 0 to 5 and 6 to 9 stay apart.
                if (!merged.empty() && r.first <= merged.back().second)
                    merged.back().second = std::max(merged.back().second, r.second);
                else
                    merged.push_back(r);
            }
            ranges = std::move(merged);
        }
    }
    static Coverage Of(const RecordingDevice& dc)
    {
        Coverage c;
        for (const DrawRecord& r : dc.Records()) {
            if (r.op != "line" && r.op != "polyline") continue;
            // Takes neighbouring points as pieces. A line with 4 arguments gives one piece; a
            // polyline with 6 gives two, each starting at the end of the one before.
            for (std::size_t i = 0; i + 3 < r.args.size(); i += 2)
                c.Add(POINT{r.args[i], r.args[i + 1]}, POINT{r.args[i + 2], r.args[i + 3]}, r.state.pen.color);
        }
        c.Normalise();
        return c;
    }
};

TEST_F(ShapesTest, PolylineCoversWhatItsLinesCoverWithFewerPoints)
{
    constexpr COLORREF blue = RGB(0, 0, 255);
    // The gap between 60 and 80 keeps the path's own colour. The upper limit 1e300 leaves the
    // second band open at the top, as y never passes 120.
    const std::vector<ValueBand> bands{ValueBand{RGB(255, 0, 0), 40, 60}, ValueBand{RGB(0, 160, 0), 80, 1e300}};
    const struct {
        double step;      // mean x advance per point, device units
        double backward;  // share of points that step back (numeric X)
        double gaps;      // share of points that are not finite
        bool banded;
    } cases[] = {
        {0.05, 0, 0, false},  {0.05, 0, 0, true},     {0.3, 0, 0.01, false}, {0.3, 0, 0.01, true},
        {2.0, 0, 0, false},   {1.0, 0.2, 0, false},   {0.01, 0, 0.002, true}, {0.5, 0.1, 0.05, true},
    };
    for (const auto& c : cases) {
        for (const unsigned seed : {1u, 2u, 3u}) {
            // Fixed seeds let a failing path be made again; the messages below print the step and
            // the seed.
            std::mt19937 random(seed);
            std::uniform_real_distribution<double> unit(0, 1);
            std::normal_distribution<double> jitter(0, 3);
            gfPolyline path;
            path.color = blue;
            path.penWidth = 6;
            if (c.banded) path.bands = bands;
            double x = 10;
            double y = 50;
            for (int i = 0; i < 4000; ++i) {
                // The factor 2 makes the mean advance equal to the step, since the random share
                // averages one half: 2 x 0.05 x 0.5 = 0.05, about twenty points in a device
                // column.
                x += (unit(random) < c.backward ? -1 : 1) * 2 * c.step * unit(random);
                y = std::clamp(y + jitter(random), 0.0, 120.0);
                const bool gap = unit(random) < c.gaps;
                path.points.push_back(gap ? PointD{x, NAN} : PointD{x, y});
            }
            RecordingDevice pieces;
            // The reference draws every pair of neighbours as a line of its own. A pair with a
            // point that is not finite draws nothing, which is where the polyline has to break.
            for (std::size_t i = 0; i + 1 < path.points.size(); ++i) {
                gfLine line;
                line.first = path.points[i];
                line.second = path.points[i + 1];
                line.color = path.color;
                line.penWidth = path.penWidth;
                line.bands = path.bands;
                DrawLine(pieces, line);
            }
            DrawPolyline(dc, path);
            EXPECT_TRUE(dc.RecordsOf("line").empty());
            const Coverage expected = Coverage::Of(pieces);
            const Coverage drawn = Coverage::Of(dc);
            // Pieces between columns must match one by one, while movement within a column needs
            // to match only in the range it covers. That is the freedom the reduction has to drop
            // points.
            EXPECT_EQ(drawn.crossing, expected.crossing) << c.step << " " << c.banded << " " << seed;
            EXPECT_EQ(drawn.columns, expected.columns) << c.step << " " << c.banded << " " << seed;
            std::size_t points = 0;
            for (const DrawRecord& r : dc.RecordsOf("polyline")) {
                EXPECT_EQ(r.state.pen.width, 6);
                points += r.args.size() / 2;
            }
            // Without any reduction a stroke holds one point more than its pieces, so 10 pieces in
            // 2 strokes are 12 points. Staying strictly below lines plus strokes shows that points
            // were dropped.
            EXPECT_LT(points, pieces.RecordsOf("line").size() + dc.RecordsOf("polyline").size()) << c.step;
            dc.ClearRecords();
        }
    }
}

TEST_F(ShapesTest, PolylineIsOneStrokeUntilItsLineBreaksOrChangesColour)
{
    gfPolyline path;
    path.color = RGB(0, 0, 255);
    path.penWidth = 3;
    // A hundred points to each device column, running from x 100 to 1099.99, which rounding can
    // spread over 1,001 columns.
    for (int i = 0; i < 100000; ++i) path.points.push_back(PointD{100 + i * 0.01, 50 + 20 * std::sin(i * 0.37)});
    path.points[50003].y = -200;  // one sample, in the middle of the hundred of column 600
    DrawPolyline(dc, path);
    ASSERT_EQ(dc.Records().size(), 1u);
    const DrawRecord& stroke = dc.Records()[0];
    EXPECT_EQ(stroke.op, "polyline");
    EXPECT_EQ(stroke.state.pen, (Pen{PS_SOLID, 3, RGB(0, 0, 255)}));
    // 1,000 columns, at most the first, lowest, highest and last point of each.
    EXPECT_LE(stroke.args.size() / 2, 4u * 1001);
    bool spike = false;
    // Looks for the one outlying sample. A reduction that averaged a column or kept only its first
    // and last point would lose it.
    for (std::size_t i = 0; i + 1 < stroke.args.size(); i += 2) spike |= stroke.args[i] == 600 && stroke.args[i + 1] == -200;
    EXPECT_TRUE(spike);

    // A point that is not finite ends one stroke and the next begins after it; a lone finite
    // pair on equal points is still drawn, as the dot its piece drew.
    dc.ClearRecords();
    path.points = {{0, 0}, {5, 5}, {NAN, 1}, {7, 7}, {7, 7}, {1, INFINITY}, {9, 9}, {12, 9}};
    DrawPolyline(dc, path);
    const std::vector<DrawRecord> strokes = dc.RecordsOf("polyline");
    ASSERT_EQ(strokes.size(), 3u);
    EXPECT_EQ(strokes[0].args, (std::vector<int>{0, 0, 5, 5}));
    EXPECT_EQ(strokes[1].args, (std::vector<int>{7, 7, 7, 7}));
    EXPECT_EQ(strokes[2].args, (std::vector<int>{9, 9, 12, 9}));

    // Across a band the colour changes: a stroke each side.
    dc.ClearRecords();
    // Each leg crosses both 40 and 60 and so goes through blue, red and blue. The peak at y 100 is
    // blue on both sides and does not break the stroke, which makes five strokes and not six.
    path.points = {{0, 0}, {10, 100}, {20, 0}};
    path.bands = {ValueBand{RGB(255, 0, 0), 40, 60}};
    DrawPolyline(dc, path);
    std::vector<COLORREF> colours;
    for (const DrawRecord& r : dc.RecordsOf("polyline")) colours.push_back(r.state.pen.color);
    EXPECT_EQ(colours, (std::vector<COLORREF>{RGB(0, 0, 255), RGB(255, 0, 0), RGB(0, 0, 255), RGB(255, 0, 0),
                                              RGB(0, 0, 255)}));
}

TEST_F(ShapesTest, PolylineGivenAStretchAtATimeStrokesAsTheWholeLine)
{
    const std::vector<ValueBand> bands{ValueBand{RGB(255, 0, 0), 40, 60}, ValueBand{RGB(0, 160, 0), 80, 1e300}};
    const struct {
        double step;  // mean x advance per point, device units
        double gaps;  // share of points that are not finite
        bool banded;
        int longest;  // longest stretch handed over at once
    } cases[] = {
        {0.05, 0, false, 1}, {0.05, 0.01, false, 7}, {0.3, 0.02, true, 3}, {2.0, 0, true, 1000}, {0.01, 0.005, true, 64},
    };
    for (const auto& c : cases) {
        for (const unsigned seed : {1u, 2u}) {
            std::mt19937 random(seed);
            std::uniform_real_distribution<double> unit(0, 1);
            std::normal_distribution<double> jitter(0, 3);
            gfPolyline path;
            path.color = RGB(0, 0, 255);
            path.penWidth = 4;
            path.penStyle = PS_DOT;
            if (c.banded) path.bands = bands;
            double x = 10;
            double y = 50;
            for (int i = 0; i < 3000; ++i) {
                x += 2 * c.step * unit(random);
                y = std::clamp(y + jitter(random), 0.0, 120.0);
                // Here x is the coordinate that is not a number, while the test before uses y;
                // either one has to end the stroke.
                path.points.push_back(unit(random) < c.gaps ? PointD{NAN, y} : PointD{x, y});
            }
            RecordingDevice whole;
            DrawPolyline(whole, path);

            // A pen unlike the stroke's own, so that the check at the end can tell a restored pen
            // from one left behind.
            dc.SelectPen(Pen{PS_SOLID, 9, RGB(1, 2, 3)});
            PolylineStroke stroke(path.color, path.penWidth, path.penStyle, path.bands);
            // Lengths start at 0, so empty stretches are handed over too. They leave the position
            // where it is, and the loop goes on until a longer one moves it.
            std::uniform_int_distribution<int> length(0, c.longest);
            for (std::size_t first = 0; first < path.points.size();) {
                const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(length(random)), path.points.size() - first);
                // A stretch may end inside a device column, inside a band or next to a gap, so the
                // stroke has to carry its state from one call to the next.
                stroke.Add(std::span<const PointD>(path.points).subspan(first, n));
                first += n;
            }
            DrawReducedLine(dc, stroke.Finish());
            EXPECT_EQ(GeneratorTest::FirstDifference(dc.Records(), whole.Records()), "")
                << c.step << " " << c.gaps << " " << c.banded << " " << seed;
            // Two devices without records would also compare as equal, so this makes sure that
            // something was drawn.
            EXPECT_FALSE(dc.Records().empty());
            EXPECT_EQ(dc.State().pen, (Pen{PS_SOLID, 9, RGB(1, 2, 3)})) << "the pen is restored";
            dc.ClearRecords();
        }
    }
}

}  // namespace
