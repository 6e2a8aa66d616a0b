// Unit conversions, output state and numeric helpers of the drawing layer.
#include "Generator/Units.h"

#include "Generator/DeviceContext.h"
#include "platform/c_locale.h"

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <limits>
#include <locale.h>
#include <string>

namespace Generator {

namespace {

// Converts between hundredths of a millimetre, points, millimetres and device units, and holds the
// numeric, colour and rectangle helpers that go with them. The conversions without a device
// argument share the two resolutions here: 0 means none is set, and the measuring context is then
// asked at each call. SetOutputResolution therefore changes the result of later conversions, while
// those that take a DeviceContext ignore it.
double g_resolutionX = 0;
double g_resolutionY = 0;
int g_nonPrinter = 0;

double ResolutionX()
{
    return g_resolutionX != 0 ? g_resolutionX : MeasuringContext().LogPixelsX();
}

double ResolutionY()
{
    return g_resolutionY != 0 ? g_resolutionY : MeasuringContext().LogPixelsY();
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

// Rounds halves away from zero by adding half the divisor to the magnitude and restoring the sign
// last: 8 * 96 / 72 is (768 + 36) / 72 = 11, and -8 gives -11. A zero denominator or a result
// outside int gives -1. The product is formed in 64 bits, so two int factors cannot overflow it.
int MulDiv(int number, int numerator, int denominator)
{
    if (denominator == 0) return -1;
    const std::int64_t product = static_cast<std::int64_t>(number) * numerator;
    const std::int64_t half = (denominator < 0 ? -denominator : denominator) / 2;
    const bool negative = (product < 0) != (denominator < 0);
    const std::int64_t magnitude =
        ((product < 0 ? -product : product) + half) / (denominator < 0 ? -denominator : denominator);
    const std::int64_t result = negative ? -magnitude : magnitude;
    if (result > std::numeric_limits<int>::max() || result < std::numeric_limits<int>::min()) return -1;
    return static_cast<int>(result);
}

// Each axis is judged alone: a zero, negative or non-finite value clears that axis back to the
// measuring context's resolution.
void SetOutputResolution(double horizontalDpi, double verticalDpi)
{
    g_resolutionX = std::isfinite(horizontalDpi) && horizontalDpi > 0 ? horizontalDpi : 0;
    g_resolutionY = std::isfinite(verticalDpi) && verticalDpi > 0 ? verticalDpi : 0;
}

void SetNonPrinterOutput(int flag) { g_nonPrinter = flag; }
double OutputResolutionX() { return g_resolutionX; }
double OutputResolutionY() { return g_resolutionY; }
int IsNonPrinterOutput() { return g_nonPrinter; }

// An inch is 2540 hundredths of a millimetre, so 1270 at 96 dpi gives 48 device units. The result
// stays fractional; rounding is left to the caller.
double HmmToDeviceX(double hmm) { return hmm * ResolutionX() / 2540.0; }
double HmmToDeviceY(double hmm) { return hmm * ResolutionY() / 2540.0; }
double DeviceToHmmX(double device) { return device * 2540.0 / ResolutionX(); }
double DeviceToHmmY(double device) { return device * 2540.0 / ResolutionY(); }

int PointsToDevice(int points)
{
    // A point is 1/72 inch. The cast drops any fraction of the resolution before MulDiv rounds.
    return MulDiv(points, static_cast<int>(ResolutionY()), 72);
}

double MmToDeviceX(const DeviceContext& dc, double mm) { return mm * dc.LogPixelsX() / 25.4; }
double MmToDeviceY(const DeviceContext& dc, double mm) { return mm * dc.LogPixelsY() / 25.4; }

namespace {

// 10 to the power n, exact in a double up to 10^22; pow gives the same values, at a cost that
// showed when every point of a chart is rounded.
double PowerOfTen(int n)
{
    static constexpr double kExact[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    return n >= 0 && n <= 22 ? kExact[n] : std::pow(10.0, n);
}

}  // namespace

// Halves go up, not away from zero: 2.5 becomes 3 but -2.5 becomes -2. Negative digits round left
// of the decimal point: 1250 with -2 is floor(12.5 + 0.5) * 100 = 1300.
double RoundTo(double x, int digits)
{
    if (!std::isfinite(x)) return x;
    // Clamping comes before the negation below, which could overflow for the smallest int, and
    // keeps the power of ten finite.
    digits = std::clamp(digits, -300, 300);
    if (digits >= 0) {
        const double scale = PowerOfTen(digits);
        return std::floor(x * scale + 0.5) / scale;
    }
    const double scale = PowerOfTen(-digits);
    return std::floor(x / scale + 0.5) * scale;
}

bool IsNearlyEqual(double a, double b, int digits)
{
    // Digits outside 0 to 8 fall back to 5, a tolerance of 0.00001. The comparison is strict and
    // is false for NaN.
    if (digits < 0 || digits > 8) digits = 5;
    return std::fabs(a - b) < std::pow(10.0, -digits);
}

int DecimalExponent(double x)
{
    const double magnitude = std::fabs(x);
    if (!std::isfinite(magnitude)) return 0;
    // Rounding only decides the special cases: 0.9999999 counts as 1 and gives 0 instead of -1,
    // and a magnitude that vanishes at six decimals also gives 0. Otherwise the unrounded
    // magnitude is used, so 0.033 gives -2.
    const double rounded = RoundTo(magnitude, 6);
    if (rounded == 0 || rounded == 1) return 0;
    return static_cast<int>(std::floor(std::log10(magnitude)));
}

bool ParseDouble(std::string_view text, double& value)
{
    // strtod in the "C" locale, whatever locale the process or thread has chosen.
    const locale_t cLocale = platform::CLocale();
    // strtod_l needs a terminating null, which a string_view does not promise.
    const std::string buffer(text);
    std::size_t pos = 0;
    while (pos < buffer.size() && IsBlank(buffer[pos])) ++pos;
    const std::size_t start = pos;
    char* end = nullptr;
    // Without a locale nothing is consumed, end falls back to the start, and the checks below
    // return false. The output value is written even when the parse fails.
    value = cLocale != locale_t{} ? strtod_l(buffer.c_str() + start, &end, cLocale) : 0.0;
    if (end == nullptr) end = const_cast<char*>(buffer.c_str() + start);
    pos = static_cast<std::size_t>(end - buffer.c_str());
    while (pos < buffer.size() && IsBlank(buffer[pos])) ++pos;
    if (pos != buffer.size()) return false;
    // strtod also returns 0 when it converts nothing, so a zero counts only if the first non-blank
    // character is '0'; "-0" and ".0" are refused.
    if (value == 0 && (start >= buffer.size() || buffer[start] != '0')) return false;
    return true;
}

// Scales each channel by 1 + factor and drops the fraction: 200 at 0.5 is capped at 255, 255 at
// -0.5 becomes 127. Black stays black at any factor.
COLORREF AdjustColor(COLORREF colour, double factor)
{
    if (!std::isfinite(factor)) factor = 0;
    auto adjust = [factor](std::uint8_t c) {
        const double v = std::clamp(c + c * factor, 0.0, 255.0);
        return static_cast<std::uint8_t>(v);
    };
    return RGB(adjust(GetRValue(colour)), adjust(GetGValue(colour)), adjust(GetBValue(colour)));
}

void NormalizeRectD(RectD& r)
{
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
}

double RectWidth(const RectD& r) { return std::fabs(r.right - r.left); }
double RectHeight(const RectD& r) { return std::fabs(r.bottom - r.top); }

void OffsetRectD(RectD& r, double dx, double dy)
{
    r.left += dx;
    r.right += dx;
    r.top += dy;
    r.bottom += dy;
}

int ToDeviceInt(double value) { return ToDeviceIntInline(value); }

int TruncatePlusHalf(double value)
{
    constexpr double kLimit = 100000000.0;
    if (std::isnan(value)) return 0;
    // Truncation works toward zero, so 2.6 gives 3 but -2.6 gives -2. The clamp keeps the cast
    // within int, outside which the conversion is undefined.
    return static_cast<int>(std::trunc(std::clamp(value + 0.5, -kLimit, kLimit)));
}

POINT RoundPointToInt(const PointD& p) { return POINT{ToDeviceIntInline(p.x), ToDeviceIntInline(p.y)}; }

RECT RoundRectToInt(const RectD& r)
{
    // Edges are rounded one by one, not as origin plus size, so rectangles that share an edge
    // still share it afterwards.
    return RECT{ToDeviceInt(r.left), ToDeviceInt(r.top), ToDeviceInt(r.right), ToDeviceInt(r.bottom)};
}

bool IsFinite(const RectD& r)
{
    return std::isfinite(r.left) && std::isfinite(r.top) && std::isfinite(r.right) && std::isfinite(r.bottom);
}

}  // namespace Generator
