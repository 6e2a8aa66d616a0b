// Axis scales measured on a recording device: step choice, ticks, bounding boxes and labels.
#include "Generator/AxisScale.h"
#include "Generator/RecordingDevice.h"
#include "MeasuredTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace Generator;

namespace {

// Builds scales with known ranges and lengths and checks steps, ticks, boxes and label positions
// against values worked out from the fixed text sizes of the measuring device. Vertical and
// Horizontal make the scales; DrawnLabels draws one and turns the recorded text calls into extents
// that can be compared. Lengths and positions are device units, and a vertical axis grows toward
// smaller y. Time axes start at 09:00 UTC, so the first hourly tick after the start reads
// 10:00:00.
constexpr double kStart = 1767258000;  // 2026-01-01 09:00:00 UTC

// A device whose every text measures 0 by 0.
class ZeroTextDevice final : public DeviceContext {
public:
    int LogPixelsX() const override { return 96; }
    int LogPixelsY() const override { return 96; }
    SIZE PageExtent() const override { return SIZE{800, 800}; }
    bool IsPrinting() const override { return false; }
    void Polygon(const std::vector<POINT>&) override {}
    void Rectangle(int, int, int, int) override {}
    void Ellipse(int, int, int, int) override {}
    void FillRect(const RECT&, COLORREF) override {}
    void TextOut(int, int, std::string_view) override {}
    void ExtTextOut(int, int, unsigned, const RECT*, std::string_view, const std::vector<int>&) override {}
    SIZE GetTextExtent(std::string_view) override { return SIZE{0, 0}; }
    // Gives one entry per byte, so the list still matches the text's length although every end is
    // 0.
    std::vector<int> GetCharacterEnds(std::string_view text) override { return std::vector<int>(text.size(), 0); }
    void DrawPicture(const Picture&, const RECT&) override {}

protected:
    void DrawLineSegment(POINT, POINT) override {}
};

// Labels are measured on a recording device at 96 dpi: 8-point labels are 11 units high and
// every character 6 wide.
class AxisScaleTest : public GeneratorTest::MeasuredTest {
protected:
    // The origin is the lower end of the axis: min lies at y 500 and max at 500 - length.
    static gfScalePlate Vertical(double min, double max, double length, int type)
    {
        gfScalePlate s;
        s.SetOrientation(1);
        s.SetRange(min, max);
        s.SetLength(length);
        s.SetType(type);
        s.SetOrigin(100, 500);
        return s;
    }
    static gfScalePlate Horizontal(double min, double max, double length, int type, int labelType = LABEL_NUMERIC)
    {
        gfScalePlate s;
        s.SetRange(min, max);
        s.SetLength(length);
        s.SetType(type);
        s.SetLabelType(labelType);
        s.SetOrigin(50, 100);
        s.SetLabelFormats(LabelFormats{});
        return s;
    }
    struct Drawn {
        std::string text;
        int left;
        int top;
        int right;
    };
    std::vector<Drawn> DrawnLabels(gfScalePlate& scale)
    {
        // Drops the records of earlier drawing, so a scale drawn twice returns only the labels of
        // the latest draw.
        dc.ClearRecords();
        scale.Draw(dc);
        std::vector<Drawn> out;
        for (const DrawRecord& r : dc.RecordsOf("text")) {
            // The width counts bytes, which equals characters as long as the labels are ASCII.
            const int width = static_cast<int>(r.text.size()) * RecordingDevice::CharWidth(r.state.font);
            out.push_back(Drawn{r.text, r.args[0], r.args[1], r.args[0] + width});
        }
        return out;
    }

};

TEST_F(AxisScaleTest, NiceNumbers)
{
    // The expected result is the next multiple of the base times the value's power of ten, away
    // from zero: 130 with base 1 goes in hundreds to 200, with base 2.5 to 250, and -7 with base 5
    // to -10.
    const struct {
        double a, base, expected;
    } cases[] = {{2.1277, 5, 5}, {2.1277, 2.5, 2.5}, {0.033, 5, 0.05}, {-7, 5, -10}, {1, 5, 5}, {130, 2.5, 250}, {130, 1, 200}};
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(NiceNumber(c.a, c.base), c.expected) << c.a << " " << c.base;
}

TEST_F(AxisScaleTest, NiceStepForFortySevenLabels)
{
    // 0.7 x 11 = 7.7 units a label: 362.9 units hold 47.
    gfScalePlate s = Vertical(0, 100, 47 * 7.7 + 1, SCALE_NICE);
    // 100 / 47 is 2.13, and 2.5 is the nice value just above it.
    EXPECT_DOUBLE_EQ(s.GetStep(SCALE_NICE), 2.5);
    // Exact division by whole label heights: 32 labels.
    EXPECT_DOUBLE_EQ(s.GetStep(SCALE_EXACT), 100.0 / 32);
    const std::vector<ScaleTick> ticks = s.GetTicks();
    // 100 / 2.5 is 40 steps, so 41 ticks with both ends.
    ASSERT_EQ(ticks.size(), 41u);
    EXPECT_DOUBLE_EQ(ticks[1].value, 2.5);
    EXPECT_DOUBLE_EQ(ticks.back().value, 100);
    EXPECT_DOUBLE_EQ(ticks.back().position, 500 - (47 * 7.7 + 1));
    // An exact step of 130 becomes 200: 500 and 250 are more than 1.9 times it.
    gfScalePlate wide = Vertical(0, 130, 8, SCALE_NICE);
    // A length of 8 holds one label of 7.7, hence the exact step of 130. Of the nice values, 200
    // is only 1.54 times that.
    EXPECT_DOUBLE_EQ(wide.GetStep(SCALE_NICE), 200);
}

TEST_F(AxisScaleTest, VerticalAxisLabelsMinWhenTheFirstTickIsFarAbove)
{
    gfScalePlate far = Vertical(3, 100, 100, SCALE_NICE);  // step 10: first rounded tick 10
    const std::vector<ScaleTick> ticks = far.GetTicks();
    ASSERT_GE(ticks.size(), 3u);
    // From 3 to 10 the axis runs about 7.2 units, so min gets a tick of its own.
    EXPECT_DOUBLE_EQ(ticks[0].value, 3);
    EXPECT_DOUBLE_EQ(ticks[1].value, 10);
    gfScalePlate near = Vertical(9.9, 100, 100, SCALE_NICE);
    // 9.9 lies only 0.11 units below the tick at 10, so min gets no tick.
    EXPECT_DOUBLE_EQ(near.GetTicks().front().value, 10);
    // Max is appended when the last tick stops far below it.
    gfScalePlate top = Vertical(0, 97, 100, SCALE_NICE);
    EXPECT_DOUBLE_EQ(top.GetTicks().back().value, 97);
}

TEST_F(AxisScaleTest, MappingAndOtherStepTypes)
{
    // 200 units for a range of 100 make 2 units per value: 25 lies at 50 + 50 = 100, and position
    // 150 maps back to 50.
    gfScalePlate s = Horizontal(0, 100, 200, SCALE_SPACING);
    EXPECT_DOUBLE_EQ(s.ValueToPos(25), 100);
    EXPECT_DOUBLE_EQ(s.PosToValue(150), 50);
    s.SetTickSpacing(-20);  // stored as its absolute value
    // A spacing of 20 units at 2 units per value is a step of 10.
    EXPECT_DOUBLE_EQ(s.GetStep(SCALE_SPACING), 10);
    EXPECT_EQ(s.GetTicks().size(), 11u);
    s.SetFixedStep(-25);
    EXPECT_DOUBLE_EQ(s.GetStep(SCALE_FIXED), 25);
    s.SetZoom(2);
    // Zoom stretches the distance from the origin, not the origin: 50 + 100 * 2 = 250.
    EXPECT_DOUBLE_EQ(s.ValueCoordinate(50), 50 + 100 * 2);

    gfScalePlate flat = Horizontal(5, 5, 200, SCALE_EXACT);
    // With min equal to max there is no range to divide by, and a value lands on the origin.
    EXPECT_DOUBLE_EQ(flat.ValueToPos(7), 50);
    flat.SetLength(0);
    // A length of 0 has no inverse mapping, so the position gives min.
    EXPECT_DOUBLE_EQ(flat.PosToValue(80), 5);
    EXPECT_EQ(flat.GetTicks().size(), 1u);  // a step of 0 gives one tick
}

TEST_F(AxisScaleTest, TickCountsAreCappedOverTheWholeRange)
{
    CStepDefinition seconds;
    seconds.unit = CStepDefinition::kSeconds;
    const struct {
        const char* name;
        int type;
        double min, max;
        double fixedStep, tickSpacing;
        // Asked for 10000 steps of 0.01, the axis must widen them to 0.1 and still reach max, not
        // stop at the cap. In the same way 5000 seconds become steps of 5 s.
        std::size_t ticks;  // 0: only capped
        double spacing;     // between ticks, 0: not checked
    } cases[] = {
        {"fixed 0.01", SCALE_FIXED, 0, 100, 0.01, 0, 1001, 0.1},
        {"fixed 1e-4", SCALE_FIXED, 0, 100, 1e-4, 0, 1001, 0.1},
        {"spacing 0.1 units", SCALE_SPACING, 0, 100, 0, 0.1, 1001, 0.1},
        {"seconds over 5000 s", SCALE_TIME_STEPS, kStart, kStart + 5000, 0, 0, 1001, 5},
        {"seconds over 30 days", SCALE_TIME_STEPS, kStart, kStart + 86400 * 30.0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        gfScalePlate s = Horizontal(c.min, c.max, 200, c.type, c.type == SCALE_TIME_STEPS ? LABEL_TIME : LABEL_NUMERIC);
        s.SetFixedStep(c.fixedStep);
        s.SetTickSpacing(c.tickSpacing);
        s.SetStepDefinition(seconds);
        const std::vector<ScaleTick> ticks = s.GetTicks();
        ASSERT_GE(ticks.size(), 2u) << c.name;
        EXPECT_LE(ticks.size(), static_cast<std::size_t>(gfScalePlate::kMaxTicks)) << c.name;
        if (c.ticks > 0) {
            EXPECT_EQ(ticks.size(), c.ticks) << c.name;
        }
        EXPECT_DOUBLE_EQ(ticks.front().value, c.min) << c.name;
        // Steps may add up with rounding error, so max is compared within a millionth of the
        // range.
        EXPECT_NEAR(ticks.back().value, c.max, 1e-6 * (c.max - c.min)) << c.name;
        double widest = 0;
        int uneven = 0;
        for (std::size_t i = 1; i < ticks.size(); ++i) {
            const double gap = ticks[i].value - ticks[i - 1].value;
            EXPECT_GT(gap, 0) << c.name << " tick " << i;
            if (c.spacing > 0 && std::fabs(gap - c.spacing) > 1e-6 * c.spacing) ++uneven;
            widest = std::max(widest, gap);
        }
        EXPECT_EQ(uneven, 0) << c.name;
        // A list cut short with max appended would pass the checks on count and ends, but leaves
        // one wide gap; this limit of 1 % of the range finds it.
        EXPECT_LT(widest, (c.max - c.min) / 100) << c.name;
    }
    gfScalePlate s = Horizontal(0, 100, 200, SCALE_FIXED);
    s.SetFixedStep(1e-6);  // equal to 0 within 1e-5
    EXPECT_EQ(s.GetTicks().size(), 1u);
}

TEST_F(AxisScaleTest, ZeroMeasuredSizeGivesOneLabelStep)
{
    ZeroTextDevice zero;
    // The context is the address of a local, so the device has to outlive the measurements made in
    // this test.
    SetMeasuringContext(&zero);
    gfScalePlate v = Vertical(0, 50, 300, SCALE_EXACT);
    // No label count follows from a height of 0, so the step is the whole range, with a tick at
    // each end.
    EXPECT_DOUBLE_EQ(v.GetStep(SCALE_EXACT), 50);
    EXPECT_EQ(v.GetTicks().size(), 2u);
    gfScalePlate n = Vertical(0, 50, 300, SCALE_NICE);
    EXPECT_DOUBLE_EQ(n.GetStep(SCALE_NICE), 50);
}

TEST_F(AxisScaleTest, FixedStepLabelsNeverOverlapOnAHorizontalAxis)
{
    gfScalePlate s = Horizontal(0, 1000, 300, SCALE_FIXED);
    // 200 steps on 300 units put ticks 1.5 units apart, while "0.000" alone is 30 wide, so most
    // ticks must go without a label.
    s.SetFixedStep(5);
    const std::vector<Drawn> labels = DrawnLabels(s);
    ASSERT_GT(labels.size(), 3u);
    EXPECT_LT(labels.size(), s.Ticks().size());
    for (std::size_t i = 1; i < labels.size(); ++i) EXPECT_GT(labels[i].left, labels[i - 1].right) << i;
    // Time steps check too; a nice-step axis labels every tick without a test.
    gfScalePlate t = Horizontal(kStart, kStart + 6 * 3600, 120, SCALE_TIME_STEPS, LABEL_TIME);
    CStepDefinition quarterHours;
    quarterHours.unit = CStepDefinition::kMinutes;
    quarterHours.count = 15;
    // Six hours in quarters are 24 steps on 120 units, 5 units each, against a label 48 wide.
    // Neighbouring time labels may touch but not overlap.
    t.SetStepDefinition(quarterHours);
    const std::vector<Drawn> times = DrawnLabels(t);
    ASSERT_GT(times.size(), 1u);
    for (std::size_t i = 1; i < times.size(); ++i) EXPECT_GE(times[i].left, times[i - 1].right) << i;
    gfScalePlate nice = Horizontal(0, 1000, 300, SCALE_NICE);
    const std::size_t drawn = DrawnLabels(nice).size();
    EXPECT_EQ(drawn, nice.Ticks().size());
}

TEST_F(AxisScaleTest, VerticalLabelsSitLeftOfTheirTicks)
{
    gfScalePlate s = Vertical(0, 10, 100, SCALE_FIXED);
    s.SetFixedStep(5);
    const std::vector<Drawn> labels = DrawnLabels(s);
    ASSERT_EQ(labels.size(), 3u);
    EXPECT_EQ(labels[0].text, "0.000");
    // Tick 0 at y 500; 11 high, centred; right end 1.5 mm (5.67 units) left of the axis.
    EXPECT_EQ(labels[0].top, 495);
    EXPECT_EQ(labels[0].right, 94);
    // The label of 10 belongs to the tick at y 400, 100 units above the first.
    EXPECT_EQ(labels[2].top, 395);
    s.SetSide(1);
    // On the other side the same gap is added: 100 + 5.67 rounds to 106.
    EXPECT_EQ(DrawnLabels(s)[0].left, 106);
}

TEST_F(AxisScaleTest, BoundingBoxes)
{
    gfScalePlate v = Vertical(0, 10, 100, SCALE_EXACT);
    const RectD box = v.GetBoundingBox();
    EXPECT_DOUBLE_EQ(box.right, 100);
    // "0.000" and "10.00" are both 30 wide, and the 1.5 mm gap comes on top.
    EXPECT_NEAR(box.left, 100 - 30 - 1.5 * 100 * 96 / 2540.0, 1e-9);
    // The end labels are centred on their ticks, so half a label height stands out at top and
    // bottom.
    EXPECT_DOUBLE_EQ(box.top, 500 - 100 - 5.5);
    EXPECT_DOUBLE_EQ(box.bottom, 505.5);
    v.SetTitle("Temperature");
    // A title adds one text height and 1 mm on the label side.
    EXPECT_NEAR(v.GetBoundingBox().left, box.left - 11 - 96 / 25.4, 1e-9);

    gfScalePlate h = Horizontal(0, 10, 200, SCALE_EXACT);
    const RectD hb = h.GetBoundingBox();
    EXPECT_DOUBLE_EQ(hb.left, 50 - 15);  // "0.000" is 30 wide, centred
    EXPECT_NEAR(hb.right, 250 - 15 + 30 + 96 / 25.4, 1e-9);  // "10.00" placed at the end, plus 1 mm
    // Below the axis lie a gap of 1.1 mm and one line of labels.
    EXPECT_NEAR(hb.bottom, 100 + 1.1 * 96 / 25.4 + 11, 1e-9);
}

TEST_F(AxisScaleTest, ElapsedRowLiesNearestTheAxis)
{
    gfScalePlate s = Horizontal(kStart, kStart + 3 * 3600, 600, SCALE_TIME_STEPS, LABEL_TIME);
    CStepDefinition hours;
    s.SetStepDefinition(hours);
    s.SetElapsedRow(1);
    s.SetAbsoluteRow(1);
    const double plain = RectHeight(Horizontal(kStart, kStart + 3 * 3600, 600, SCALE_TIME_STEPS, LABEL_TIME).GetBoundingBox());
    // The elapsed row takes two lines of 11, the days above the time of day, on top of the height
    // of the plain axis.
    EXPECT_DOUBLE_EQ(RectHeight(s.GetBoundingBox()), plain + 22);
    const std::vector<Drawn> labels = DrawnLabels(s);
    int elapsedTop = -1;
    int absoluteTop = -1;
    int daysTop = -1;
    for (const Drawn& d : labels) {
        if (d.text == "01:00:00") elapsedTop = d.top;
        if (d.text == "10:00:00") absoluteTop = d.top;
        // Only the first "00" is kept, since the day count is the same at every tick of a
        // three-hour axis; -1 marks a text not found yet.
        if (d.text == "00" && daysTop < 0) daysTop = d.top;
    }
    ASSERT_GE(elapsedTop, 0);
    ASSERT_GE(absoluteTop, 0);
    EXPECT_EQ(daysTop + 11, elapsedTop);
    // The clock times come below the elapsed ones with more than a full line between the tops, so
    // the two rows do not overlap.
    EXPECT_GT(absoluteTop, elapsedTop + 11);
}

TEST_F(AxisScaleTest, DateAndTimeOnTwoLines)
{
    gfScalePlate s = Horizontal(kStart, kStart + 2 * 86400, 600, SCALE_EXACT, LABEL_DATE_TIME);
    const std::vector<Drawn> labels = DrawnLabels(s);
    ASSERT_GE(labels.size(), 4u);
    // Date and time are two separate text calls, date first, so each tick fills two neighbouring
    // entries.
    EXPECT_EQ(labels[0].text, "01/01/26");
    EXPECT_EQ(labels[1].text, "09:00:00");
    EXPECT_EQ(labels[1].top, labels[0].top + 11);
    EXPECT_EQ(labels[0].left, labels[1].left);
    // A date picture with blanks stays on the first line.
    s.SetLabelFormats(LabelFormats{"d MMM yyyy", "", "", ""});
    const std::vector<Drawn> pictured = DrawnLabels(s);
    ASSERT_GE(pictured.size(), 2u);
    EXPECT_EQ(pictured[0].text, "1 Jan 2026");
    EXPECT_EQ(pictured[1].text, "09:00:00");
    // The pair holds the widths of date and time: "1 Jan 2026" has 10 characters of 6, "09:00:00"
    // has 8.
    EXPECT_EQ(s.MeasureDateTime(kStart), (std::pair<int, int>{60, 48}));
}

}  // namespace
