// The chart text primitive measured and drawn on recording devices.
#include "Generator/RecordingDevice.h"
#include "Generator/TextBox.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

using namespace Generator;

namespace {

// Measuring happens on a recording device: each character is (|lfHeight| + 1) / 2 wide and
// |lfHeight| high.
class TextBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetMeasuringContext(&measure);
        SetOutputResolution(0, 0);
        SetNonPrinterOutput(1);
    }
    void TearDown() override
    {
        SetMeasuringContext(nullptr);
        SetOutputResolution(0, 0);
        SetNonPrinterOutput(0);
    }

    static gfText TextOfHeight(int height)
    {
        gfText text;
        text.font.lfHeight = -height;
        return text;
    }

    RecordingDevice measure;
    RecordingDevice dc;
};

TEST_F(TextBoxTest, DefaultFont)
{
    SetOutputResolution(600, 600);
    const LOGFONTA font = DefaultFont();
    EXPECT_EQ(font.lfHeight, -100);
    EXPECT_EQ(font.lfWeight, 400);
    EXPECT_STREQ(font.lfFaceName, "Times New Roman");
}

TEST_F(TextBoxTest, MeasureText)
{
    gfText text = TextOfHeight(10);
    EXPECT_EQ(text.MeasureText(""), TextSize{});
    EXPECT_EQ(text.MeasureText("abc"), (TextSize{15, 10, 15, 10, 15, 10}));
    text.zoom = 1.0005;
    EXPECT_EQ(text.MeasureText("abc"), (TextSize{15, 10, 15, 10, 15, 10}));
    text.zoom = 2;
    // Zoomed font 20 high: measured height 20; final width is the zoomed width.
    EXPECT_EQ(text.MeasureText("abc"), (TextSize{15, 10, 30, 20, 30, 20}));
    text.zoom = 1.5;
    EXPECT_EQ(text.MeasureText("abc"), (TextSize{15, 10, 23, 15, 23, 15}));

    measure.SetSaveFails(true);
    EXPECT_EQ(text.MeasureText("abc"), TextSize{});
}

TEST_F(TextBoxTest, UnzoomedTextIsPlainTextOut)
{
    gfText text = TextOfHeight(10);
    text.x = 7;
    text.y = 9;
    text.textColor = RGB(1, 2, 3);
    text.transparent = 1;
    text.zoom = 1.0005;
    text.DrawTextItem(&dc, "Hi");
    text.DrawTextItem(nullptr, "Hi");
    text.DrawTextItem(&dc, "");
    ASSERT_EQ(dc.Records().size(), 1u);
    const DrawRecord& r = dc.Records()[0];
    EXPECT_EQ(r.op, "text");
    EXPECT_EQ(r.args, (std::vector<int>{7, 9}));
    EXPECT_EQ(r.state.textColor, RGB(1, 2, 3));
    EXPECT_EQ(r.state.bkMode, TRANSPARENT);
    EXPECT_EQ(r.state.font.lfHeight, -10);
    // The device context is left as it was.
    EXPECT_EQ(dc.State().font.lfHeight, 0);
}

TEST_F(TextBoxTest, ZoomedTextGetsCorrectedAdvances)
{
    // A font whose zoomed glyphs are not exactly twice as wide: 10 high gives 5 per character,
    // 21 high (zoom 2.1) gives 11, so the two-letter text would be 22 wide instead of 21.
    gfText text = TextOfHeight(10);
    text.zoom = 2.1;
    text.clipped = 1;
    text.clipRect = RECT{0, 0, 50, 50};
    text.DrawTextItem(&dc, "ab");
    const auto records = dc.RecordsOf("exttext");
    ASSERT_EQ(records.size(), 1u);
    const DrawRecord& r = records[0];
    EXPECT_EQ(r.state.font.lfHeight, -21);
    EXPECT_EQ(r.options, ETO_CLIPPED);
    EXPECT_EQ(r.args, (std::vector<int>{0, 0, 0, 0, 50, 50}));
    ASSERT_EQ(r.advances.size(), 2u);
    EXPECT_EQ(std::accumulate(r.advances.begin(), r.advances.end(), 0), 21);  // (int)(10 * 2.1 + 0.5)

    // Zoom 2 on a 10-unit font: 20-unit glyphs of 10, already the whole 20.
    text.zoom = 2;
    EXPECT_EQ(text.ZoomedAdvances(dc, "ab"), (std::vector<int>{10, 10}));
}

TEST_F(TextBoxTest, RotationCorrectionOnlyOnNonPrinterOutput)
{
    gfText text = TextOfHeight(10);
    text.font.lfOrientation = 900;
    text.font.lfEscapement = 900;
    text.rotationCorrection = 1;
    text.x = 100;
    text.y = 100;
    const PointD c = text.RotationCorrection("abc");
    EXPECT_DOUBLE_EQ(c.x, 10 - 2);  // H - 2
    EXPECT_DOUBLE_EQ(c.y, 10);      // H
    text.DrawTextItem(&dc, "abc");
    EXPECT_EQ(dc.Records().back().args, (std::vector<int>{108, 90}));

    SetNonPrinterOutput(0);
    EXPECT_EQ(text.RotationCorrection("abc"), PointD{});
    text.DrawTextItem(&dc, "abc");
    EXPECT_EQ(dc.Records().back().args, (std::vector<int>{100, 100}));
}

TEST_F(TextBoxTest, HebrewIsReorderedOnlyForNonPrinterOutput)
{
    gfText text = TextOfHeight(10);
    text.font.lfCharSet = HEBREW_CHARSET;
    const std::string hebrew = "\u05D0\u05D1 (\u05D2)";
    text.DrawTextItem(&dc, hebrew);
    // Between a left-to-right override and its end, so the device draws it as it stands.
    EXPECT_EQ(dc.Records().back().text, "\u202D(\u05D2) \u05D1\u05D0\u202C");
    SetNonPrinterOutput(0);
    text.DrawTextItem(&dc, hebrew);
    EXPECT_EQ(dc.Records().back().text, hebrew);
}

TEST_F(TextBoxTest, FitTextToBox)
{
    // "No data" at height 30 is 7 x 15 = 105 wide: too wide for 70 % of 100.
    gfText text;
    RectD out;
    bool tooHigh = false;
    bool tooWide = false;
    EXPECT_TRUE(text.FitTextToBox("No data", RectD{100, 30, 0, 0}, out, tooHigh, tooWide));
    EXPECT_TRUE(tooWide);
    EXPECT_FALSE(tooHigh);
    EXPECT_EQ(text.font.lfHeight, -20);  // -(int)(30 * 70 / 106 + 0.5)
    EXPECT_EQ(out, (RectD{0, 0, 70, 20}));
    EXPECT_DOUBLE_EQ(text.zoom, 1.0);

    // Fits at once: both flags cleared.
    tooHigh = tooWide = true;
    EXPECT_TRUE(text.FitTextToBox("ab", RectD{0, 0, 100, 30}, out, tooHigh, tooWide));
    EXPECT_FALSE(tooHigh);
    EXPECT_FALSE(tooWide);
    EXPECT_EQ(out, (RectD{0, 0, 30, 30}));

    // A box 0.3 high: the height rounds to 0; one point is used and the result is false.
    SetOutputResolution(600, 600);
    EXPECT_FALSE(text.FitTextToBox("No data", RectD{0, 0, 100, 0.3}, out, tooHigh, tooWide));
    EXPECT_EQ(text.font.lfHeight, -8);
    EXPECT_FALSE(text.FitTextToBox("No data", RectD{0, 0, NAN, 10}, out, tooHigh, tooWide));
}

TEST_F(TextBoxTest, TextBoxWithSymbolAndFrame)
{
    SetOutputResolution(2540, 2540);  // one device unit per hundredth of a millimetre
    gfTextBox box;
    box.SetText("ab");
    box.SetFont(TextOfHeight(100).font);
    box.SetPosition(1000, 2000);
    box.SetFrame(1);
    gfSymbol symbol;
    symbol.SetColor(RGB(9, 9, 9));
    box.AddSymbol(symbol);

    // Text 100 wide; the strip is 120 + 150 + 120.
    EXPECT_EQ(box.GetExtent(), (RectD{1000, 2000, 1000 + 100 + 390, 2100}));
    box.Draw(dc);
    const auto rects = dc.RecordsOf("rectangle");
    ASSERT_EQ(rects.size(), 1u);
    // The symbol 1.2 mm right of the position, centred on the text height: (100 - 150) / 2.
    EXPECT_EQ(rects[0].args, (std::vector<int>{1120, 1975, 1270, 2125}));
    const auto texts = dc.RecordsOf("text");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].args, (std::vector<int>{1000 + 330, 2000}));
    const auto lines = dc.RecordsOf("line");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].args, (std::vector<int>{1000, 2000, 1490, 2000}));
    EXPECT_EQ(lines[0].state.pen, (Pen{PS_SOLID, 1, 0}));

    gfTextBox empty;
    empty.SetFont(TextOfHeight(100).font);
    empty.AddSymbol(symbol);
    EXPECT_EQ(empty.GetExtent(), (RectD{0, 0, 390, 100}));  // height of "Q", width of the strip
    gfTextBox zero;
    zero.SetText("x");
    zero.SetZoom(0);
    zero.Draw(dc);  // a zero zoom never divides
    EXPECT_EQ(dc.RecordsOf("text").size(), 1u);
}

}  // namespace
