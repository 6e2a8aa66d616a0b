// Legend label sets arranged and drawn on recording devices.
#include "Generator/Legend.h"
#include "Generator/RecordingDevice.h"
#include "MeasuredTest.h"

#include <gtest/gtest.h>

#include <string>

using namespace Generator;

namespace {

constexpr double kMm = 96 / 25.4;

// Labels measured at 96 dpi: 12-point text is 16 high and 8 a character; the swatch strip
// (gap, 1.5 mm swatch, gap) adds 3.9 mm.
class LegendTest : public GeneratorTest::MeasuredTest {
protected:
    static double Width(const std::string& text) { return 8.0 * static_cast<double>(text.size()) + 3.9 * kMm; }

};

TEST_F(LegendTest, RowsWrapAndAWideLabelOverhangs)
{
    gfLableSet set;
    set.SetLayout(LEGEND_ROWS);
    for (const char* name : {"TC 1", "TC 2", "TC 3", "TC 4", "TC 5"}) set.AddLabel(name, 0, 0xFF, 1);
    set.AddLabel(std::string(40, 'W'), 0, 0xFF, 1);
    set.SetRect(10, 20, 210, 120);
    EXPECT_EQ(set.IsUnarranged(), 0);
    const std::vector<PointD> p = set.GetLabelPositions();
    ASSERT_EQ(p.size(), 6u);
    EXPECT_DOUBLE_EQ(p[0].x, 10 + kMm);
    EXPECT_DOUBLE_EQ(p[0].y, 20);  // several labels: the first row touches the top
    EXPECT_NEAR(p[1].x, p[0].x + Width("TC 1") + 0.5 * kMm, 1e-9);
    EXPECT_DOUBLE_EQ(p[1].y, 20);
    // Four labels fit in 200 units; the fifth starts the second row.
    EXPECT_DOUBLE_EQ(p[3].y, 20);
    EXPECT_LT(p[3].x + Width("TC 4"), 210);
    EXPECT_DOUBLE_EQ(p[4].x, 10 + kMm);
    EXPECT_DOUBLE_EQ(p[4].y, 20 + 16 + 0.5 * kMm);
    // The label wider than the whole set starts a row of its own and overhangs on the right.
    EXPECT_DOUBLE_EQ(p[5].x, 10 + kMm);
    EXPECT_GT(p[5].y, p[4].y);
    EXPECT_GT(p[5].x + Width(std::string(40, 'W')), 210);
}

TEST_F(LegendTest, SingleLabelGetsTheTopMarginAndVerticalListsStack)
{
    gfLableSet one;
    one.SetLayout(LEGEND_ROWS);
    one.AddLabel("Only", 0, 0xFF, 1);
    one.SetRect(0, 0, 100, 50);
    EXPECT_DOUBLE_EQ(one.GetLabelPositions()[0].y, 0.5 * kMm);

    gfLableSet list;
    for (const char* name : {"a", "b", "c"}) list.AddLabel(name, 0, 0xFF, 1);
    list.SetRect(5, 10, 100, 200);
    const std::vector<PointD> p = list.GetLabelPositions();
    EXPECT_DOUBLE_EQ(p[2].x, 5 + kMm);
    EXPECT_DOUBLE_EQ(p[2].y, 10 + 0.5 * kMm + 2 * 16);
    EXPECT_DOUBLE_EQ(list.GetLabelHeight(1), 16);
    EXPECT_EQ(list.GetLabelHeight(-1), 0);
    EXPECT_EQ(list.GetLabelHeight(3), 0);

    // Zoom scales positions and the rectangle; a rectangle set at a zoom is a zoomed one.
    list.SetZoom(2);
    EXPECT_DOUBLE_EQ(list.GetLabelPositions()[2].y, 2 * p[2].y);
    EXPECT_DOUBLE_EQ(list.GetRect().right, 200);
    list.SetRect(5, 10, 100, 200);
    EXPECT_DOUBLE_EQ(list.GetLabelPositions()[1].y, 10 + 2 * (0.5 * kMm + 16));
    EXPECT_DOUBLE_EQ(list.GetZoom(), 2);
}

TEST_F(LegendTest, DrawingFillsFramesAndKeepsTheClip)
{
    gfLableSet set;
    set.AddLabel("Zone 1", 0x000000, 0x0000FF, 1);
    set.AddLabel("Zone 2", 0x000000, 0x00FF00, 1);
    set.SetBackground(0xEEEEEE);
    set.SetBorderColor(0x123456);
    set.SetRect(10, 10, 110, 60);
    dc.SelectClipRect(RECT{1, 2, 3, 4});
    set.Draw(dc);
    ASSERT_FALSE(dc.RecordsOf("fill").empty());
    EXPECT_EQ(dc.RecordsOf("fill")[0].fillColor, 0xEEEEEEu);
    EXPECT_EQ(dc.RecordsOf("text").size(), 2u);
    EXPECT_EQ(dc.RecordsOf("rectangle").size(), 2u);  // the swatches
    EXPECT_EQ(dc.RecordsOf("rectangle")[1].state.brush.color, 0x00FF00u);
    EXPECT_EQ(dc.RecordsOf("line").size(), 4u);
    EXPECT_EQ(dc.RecordsOf("line")[0].state.pen.color, 0x123456u);
    EXPECT_EQ(dc.State().clip, (RECT{1, 2, 3, 4}));

    // Transparent with a border: only labels and border.
    dc.ClearRecords();
    set.SetTransparent(1);
    set.Draw(dc);
    EXPECT_TRUE(dc.RecordsOf("fill").empty());
    EXPECT_EQ(dc.RecordsOf("line").size(), 4u);
    for (const DrawRecord& r : dc.RecordsOf("text")) EXPECT_EQ(r.state.bkMode, TRANSPARENT);
    dc.ClearRecords();
    set.SetBorder(0);
    set.Draw(dc);
    EXPECT_TRUE(dc.RecordsOf("line").empty());
}

}  // namespace
