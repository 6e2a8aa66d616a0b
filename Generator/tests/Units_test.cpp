// Unit conversions, output state and numeric helpers of the drawing layer.
#include "Generator/DeviceContext.h"
#include "Generator/RecordingDevice.h"
#include "Generator/Units.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <locale.h>

using namespace Generator;

namespace {

// The output state is process-wide: every test starts and ends with it unset.
class UnitsTest : public ::testing::Test {
protected:
    // A resolution of 0 stands for unset. A value left over from another test would change the
    // results of the conversions that read it.
    void SetUp() override { SetOutputResolution(0, 0); }
    void TearDown() override { SetOutputResolution(0, 0); }
};

TEST_F(UnitsTest, UnsetResolutionFallsBackOnTheMeasuringContext)
{
    EXPECT_EQ(MeasuringContext().LogPixelsX(), 96);
    // 2540 hundredths of a millimetre are one inch, so the result is the resolution itself. In the
    // same way 12 points are 12 / 72 inch, 16 units at 96 dpi.
    EXPECT_DOUBLE_EQ(HmmToDeviceX(2540), 96);
    EXPECT_DOUBLE_EQ(HmmToDeviceY(2540), 96);
    EXPECT_EQ(PointsToDevice(12), 16);
}

TEST_F(UnitsTest, ConversionsFollowTheStoredResolution)
{
    SetOutputResolution(600, 600);
    EXPECT_DOUBLE_EQ(HmmToDeviceX(2540), 600);
    EXPECT_DOUBLE_EQ(HmmToDeviceY(2540), 600);
    EXPECT_DOUBLE_EQ(DeviceToHmmY(600), 2540);
    EXPECT_DOUBLE_EQ(DeviceToHmmX(300), 1270);
    EXPECT_EQ(PointsToDevice(12), 100);
    EXPECT_EQ(PointsToDevice(1), 8);  // 600 / 72 = 8.33

    SetOutputResolution(300, 150);
    EXPECT_DOUBLE_EQ(HmmToDeviceX(2540), 300);
    EXPECT_DOUBLE_EQ(HmmToDeviceY(2540), 150);
    // Points follow the vertical resolution: 12 * 150 / 72 = 25, where the horizontal one would
    // give 50.
    EXPECT_EQ(PointsToDevice(12), 25);
}

TEST_F(UnitsTest, MillimetresUseTheDeviceContextsResolution)
{
    SetOutputResolution(96, 96);  // not read by the millimetre conversions
    RecordingDevice dc(600, 300);
    EXPECT_DOUBLE_EQ(MmToDeviceX(dc, 25.4), 600);
    EXPECT_DOUBLE_EQ(MmToDeviceY(dc, 25.4), 300);
    EXPECT_DOUBLE_EQ(MmToDeviceX(dc, 10), 10 * 600 / 25.4);
}

TEST(Numbers, RoundTo)
{
    struct Case {
        double x;
        int digits;
        double expected;
    };
    // Halves go up, towards plus infinity, so 2.5 gives 3 but -2.5 gives -2. Negative digits round
    // before the point: 1250 with -2 is 12.5 hundreds, which becomes 1300.
    const Case cases[] = {
        {2.375, 2, 2.38}, {1234, -2, 1200}, {-2.5, 0, -2}, {2.5, 0, 3}, {1250, -2, 1300},
        {-1.005, 1, -1.0}, {0.0, 3, 0.0}, {99.95, 1, 100.0},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(RoundTo(c.x, c.digits), c.expected) << c.x << " " << c.digits;
    EXPECT_DOUBLE_EQ(RoundHalfUp(2.375, 2), 2.38);
    EXPECT_TRUE(std::isnan(RoundTo(NAN, 2)));
}

TEST(Numbers, IsNearlyEqualAndDecimalExponent)
{
    EXPECT_TRUE(IsNearlyEqual(1.0, 1.000001, 5));
    EXPECT_TRUE(IsNearlyEqual(1.0, 1.000001, 12));  // treated as 5
    EXPECT_FALSE(IsNearlyEqual(1.0, 1.0001, 5));
    // 8 digits are still used as given, and the difference in the sixth decimal counts; only the
    // 12 above falls back to 5.
    EXPECT_FALSE(IsNearlyEqual(1.0, 1.000001, 8));

    struct Case {
        double x;
        int exponent;
    };
    // The sign is ignored. A value just below 1 counts as 1 and gives 0 rather than -1, and a tiny
    // value such as 0.0000001 is treated like zero.
    const Case cases[] = {{1234, 3}, {5, 0}, {0.05, -2}, {0.999999999, 0}, {-250, 2}, {0, 0}, {1, 0}, {0.0000001, 0}};
    for (const Case& c : cases) EXPECT_EQ(DecimalExponent(c.x), c.exponent) << c.x;
}

TEST(Numbers, ParseDouble)
{
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    // Blanks and tabs around the number are allowed, other trailing text is not. On failure the
    // value is still written: the number read so far, as 12 for "12abc", or 0.
    const Case cases[] = {
        {" 12.5 ", true, 12.5}, {"0", true, 0}, {"\t-3e2\t", true, -300}, {"+4", true, 4},
        {"abc", false, 0},      {"12abc", false, 12}, {"", false, 0},     {"  ", false, 0},
        {"0.0", true, 0},       {".0", false, 0},     {"1 2", false, 1},  {"12,5", false, 12},
    };
    for (const Case& c : cases) {
        // No case expects -1, so a call that left the value untouched would be noticed.
        double value = -1;
        EXPECT_EQ(ParseDouble(c.text, value), c.ok) << c.text;
        EXPECT_DOUBLE_EQ(value, c.value) << c.text;
    }
}

TEST(Numbers, ParseDoubleIgnoresACommaDecimalLocale)
{
    locale_t german = newlocale(LC_ALL_MASK, "de_DE.UTF-8", locale_t{});
    if (german == locale_t{}) GTEST_SKIP() << "de_DE.UTF-8 is not installed (scripts/setup installs it)";
    const locale_t previous = uselocale(german);
    double value = 0;
    const bool ok = ParseDouble(" 12.5 ", value);
    double comma = 0;
    const bool commaOk = ParseDouble("12,5", comma);
    // The thread's old locale comes back before the German one is freed, since a locale in use
    // must not be freed, and before the checks, so a failing check cannot leave it switched.
    uselocale(previous);
    freelocale(german);
    EXPECT_TRUE(ok);
    EXPECT_DOUBLE_EQ(value, 12.5);
    EXPECT_FALSE(commaOk);
}

TEST(Numbers, AdjustColor)
{
    // Each channel is scaled by 1 + factor and limited to 0 to 255: 128 * 0.93 = 119.04 gives
    // 0x77, and 240 * 1.1 = 264 gives 255. A factor that is not a number leaves the colour as it
    // is.
    EXPECT_EQ(AdjustColor(0x808080, -0.07), 0x777777u);
    EXPECT_EQ(AdjustColor(0xF0F0F0, 0.1), 0xFFFFFFu);
    EXPECT_EQ(AdjustColor(RGB(100, 0, 200), -1.5), 0u);
    EXPECT_EQ(AdjustColor(RGB(100, 50, 10), 0.5), RGB(150, 75, 15));
    EXPECT_EQ(ShadeColor(0x808080, -0.07), 0x777777u);
    EXPECT_EQ(AdjustColor(0x808080, NAN), 0x808080u);
}

TEST(Numbers, RectanglesAndPoints)
{
    RectD r{10, 20, 5, 2};
    NormalizeRectD(r);
    EXPECT_EQ(r, (RectD{5, 2, 10, 20}));
    EXPECT_DOUBLE_EQ(RectWidth(RectD{10, 0, 4, 0}), 6);
    EXPECT_DOUBLE_EQ(RectHeight(RectD{0, -3, 0, 4}), 7);
    OffsetRectD(r, 1, -1);
    EXPECT_EQ(r, (RectD{6, 1, 11, 19}));
    EXPECT_EQ(RoundRectToInt(RectD{0.5, -0.5, 1.49, -1.5}), (RECT{1, 0, 1, -1}));
    EXPECT_EQ(RoundPointToInt(PointD{2.5, -2.5}), (POINT{3, -2}));
    // A coordinate that is not a number never turns into undefined behaviour.
    EXPECT_EQ(RoundPointToInt(PointD{NAN, INFINITY}).x, 0);
    EXPECT_GT(RoundPointToInt(PointD{NAN, INFINITY}).y, 0);
    // Adds 0.5 and cuts towards zero: -0.7 becomes -0.2 and then 0, where rounding to the nearest
    // would give -1.
    EXPECT_EQ(TruncatePlusHalf(-0.7), 0);
    EXPECT_EQ(TruncatePlusHalf(2.5), 3);
}

// Device coordinates round as RoundTo(value, 0) does, halves up, the sum value + 0.5 taken as
// the doubles give it; beyond the page they are limited.
TEST(Numbers, DeviceIntegersRoundHalfUp)
{
    struct Case {
        double value;
        int expected;
    };
    // 0.49999999999999994 + 0.5 is exactly 1 in doubles, hence the result 1, while
    // 1.4999999999999998 + 0.5 stays just below 2 and gives 1.
    const Case cases[] = {
        {0.5, 1},           {-0.5, 0},        {2.5, 3},          {-2.5, -2},         {1.4999999999999998, 1},
        {0.49999999999999994, 1},             {-1.5000000000000002, -2},             {4711.49, 4711},
        {1e9, 100000000},   {-1e300, -100000000},                 {INFINITY, 100000000}, {-INFINITY, -100000000},
        {NAN, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ToDeviceInt(c.value), c.expected) << c.value;
        // Results are limited to 100000000 either way, so values beyond that, and those that are
        // not finite, are checked against the table only.
        if (std::isfinite(c.value) && std::fabs(c.value) < 1e8) {
            EXPECT_EQ(ToDeviceInt(c.value), RoundTo(c.value, 0)) << c.value;
        }
    }
}

}  // namespace
