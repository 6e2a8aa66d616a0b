// Legend symbols, value-banded lines, frames and clips on the recording device.
#include "Generator/RecordingDevice.h"
#include "Generator/Shapes.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Generator;

namespace {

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
    EXPECT_EQ(symbol.GetRect(), (RectD{200, 200, 500, 500}));
    symbol.Draw(dc);
    ASSERT_EQ(dc.Records().size(), 1u);
    const DrawRecord& r = dc.Records()[0];
    EXPECT_EQ(r.op, "rectangle");
    EXPECT_EQ(r.args, (std::vector<int>{20, 20, 50, 50}));
    EXPECT_EQ(r.state.brush.color, RGB(1, 2, 3));
    EXPECT_EQ(r.state.pen, (Pen{PS_SOLID, 1, 0}));
    // Pen and brush do not outlive the symbol.
    EXPECT_EQ(dc.State().brush, Brush{});
}

TEST_F(ShapesTest, SymbolShapes)
{
    SetOutputResolution(254, 254);  // 10 hundredths of a millimetre per device unit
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
    for (const Case& c : cases) {
        dc.ClearRecords();
        gfSymbol symbol;
        symbol.SetShape(c.shape);
        symbol.Draw(dc);
        if (c.op == nullptr) {
            EXPECT_TRUE(dc.Records().empty()) << c.shape;
            continue;
        }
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
    EXPECT_EQ(polygons[0].args, (std::vector<int>{0, 5, 7, 0, 15, 5}));
    EXPECT_EQ(polygons[0].state.pen.color, 0x008000u);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2].args, (std::vector<int>{7, 15, 7, 0}));  // the shaft
}

struct Piece {
    std::vector<int> args;
    COLORREF colour;
};

std::vector<Piece> Pieces(const RecordingDevice& dc)
{
    std::vector<Piece> out;
    for (const DrawRecord& r : dc.RecordsOf("line")) out.push_back(Piece{r.args, r.state.pen.color});
    return out;
}

TEST_F(ShapesTest, BandedLineSplitsAtTheBandLimitsInEitherDirection)
{
    constexpr COLORREF red = RGB(255, 0, 0);
    constexpr COLORREF blue = RGB(0, 0, 255);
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
        EXPECT_EQ(dc.RecordsOf("line")[1].state.pen.width, 3);
    }
}

TEST_F(ShapesTest, SlopedLineSplitPoints)
{
    gfLine line;
    line.first = PointD{0, 0};
    line.second = PointD{100, 50};
    line.bands = {ValueBand{1, 0, 25}, ValueBand{2, 25, 80}};
    // 0 is the start's y (no split), 25 is shared by both bands (one split), 80 lies beyond.
    const std::vector<PointD> points = SplitLineAtBands(line);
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
    point.bands.clear();
    DrawLine(dc, point);
    EXPECT_EQ(dc.Records().size(), 1u);

    // Coordinates that are not numbers never reach the device.
    dc.ClearRecords();
    gfLine bad;
    bad.first = PointD{NAN, 0};
    bad.second = PointD{10, INFINITY};
    DrawLine(dc, bad);
    bad.bands.push_back(ValueBand{red, 0, 10});
    DrawLine(dc, bad);
    EXPECT_TRUE(dc.Records().empty());
}

TEST_F(ShapesTest, ClipToRectAndRegions)
{
    ClipToRect(dc, 0, 0, 100, 50, 1);
    ASSERT_TRUE(dc.State().clip.has_value());
    EXPECT_EQ(*dc.State().clip, (RECT{-50, -25, 150, 75}));
    ClipToRect(dc, 10, 10, 20, 30, 0);
    EXPECT_EQ(*dc.State().clip, (RECT{10, 10, 20, 30}));
    ClipToRect(dc, NAN, 0, 1, 1, 0);  // ignored
    EXPECT_EQ(*dc.State().clip, (RECT{10, 10, 20, 30}));

    Region region;
    MakeWholeAreaRegion(dc, region);
    EXPECT_EQ(region, (RECT{0, 0, 1000000, 1000000}));
    SelectClipRegion(dc, region);
    EXPECT_EQ(*dc.State().clip, (RECT{0, 0, 1000000, 1000000}));
    EXPECT_FALSE(region.has_value());
}

TEST_F(ShapesTest, FrameRectIsFourLinesBackToTheStart)
{
    DrawFrameRect(dc, 10.2, 20.6, 30, 40, 2);
    const auto lines = dc.RecordsOf("line");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].args, (std::vector<int>{8, 19, 32, 19}));
    EXPECT_EQ(lines[1].args, (std::vector<int>{32, 19, 32, 42}));
    EXPECT_EQ(lines[2].args, (std::vector<int>{32, 42, 8, 42}));
    EXPECT_EQ(lines[3].args, (std::vector<int>{8, 42, 8, 19}));
}

}  // namespace
