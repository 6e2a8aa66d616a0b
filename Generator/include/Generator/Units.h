// Drawing units of the report generator: millimetres, hundredths of a millimetre, points and
// device units, the current output's resolution, and the small numeric helpers shared by tables,
// text boxes and charts.
#pragma once

#include "platform/wintypes.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace Generator {

class DeviceContext;

// Integer rectangle and point of a device, as Win32 keeps them.
struct RECT {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    friend bool operator==(const RECT&, const RECT&) = default;
};
struct POINT {
    int x = 0;
    int y = 0;
    friend bool operator==(const POINT&, const POINT&) = default;
};
struct SIZE {
    int cx = 0;
    int cy = 0;
    friend bool operator==(const SIZE&, const SIZE&) = default;
};

// Rectangles and points of the chart library: device units as doubles.
struct RectD {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
    friend bool operator==(const RectD&, const RectD&) = default;
};
struct PointD {
    double x = 0;
    double y = 0;
    friend bool operator==(const PointD&, const PointD&) = default;
};

// number * numerator / denominator in 64 bits, rounded half away from zero; -1 when the
// denominator is 0 or the result does not fit, as Win32's MulDiv.
int MulDiv(int number, int numerator, int denominator);

// Output state: the resolution (dots per inch, 0 = not set) and whether the output being drawn
// is not a printer. Process-wide and unguarded; drawing runs on one thread at a time. Chart and
// legend drawing set it; nothing resets it.
void SetOutputResolution(double horizontalDpi, double verticalDpi);
void SetNonPrinterOutput(int flag);
double OutputResolutionX();
double OutputResolutionY();
int IsNonPrinterOutput();

// The page model's names for the same state.
inline void SetChartResolution(double x, double y) { SetOutputResolution(x, y); }
inline void SetChartScreenOutput(int flag) { SetNonPrinterOutput(flag); }

// Hundredths of a millimetre <-> device units at the stored resolution; an unset resolution
// falls back on the measuring context's (96 dpi).
double HmmToDeviceX(double hmm);
double HmmToDeviceY(double hmm);
double DeviceToHmmX(double device);
double DeviceToHmmY(double device);
// Points to device units at the stored vertical resolution (truncated to whole dots per inch),
// rounded to the nearest unit.
int PointsToDevice(int points);

// Millimetres to device units of the given device context (not rounded).
double MmToDeviceX(const DeviceContext& dc, double mm);
double MmToDeviceY(const DeviceContext& dc, double mm);

// floor(x * 10^digits + 0.5) / 10^digits; negative digits round to tens, hundreds ...
// A value that is not finite comes back unchanged.
double RoundTo(double x, int digits);
inline double RoundHalfUp(double x, int digits) { return RoundTo(x, digits); }

// |a - b| < 10^-digits; digits outside 0 to 8 count as 5.
bool IsNearlyEqual(double a, double b, int digits);

// Exponent of the leading decimal digit of |x|; 0 when |x| rounded to 6 decimals is 0 or 1.
int DecimalExponent(double x);

// Reads a number as strtod does in the "C" locale, with blanks and tabs around it. False when
// nothing but a number surrounded by blanks was there (a read 0 counts only when the text starts
// with "0"); `value` holds what was read in any case. Never depends on the process locale.
bool ParseDouble(std::string_view text, double& value);

// Each of red, green and blue becomes c + c * factor, limited to 0..255 and truncated.
COLORREF AdjustColor(COLORREF colour, double factor);
inline COLORREF ShadeColor(COLORREF colour, double factor) { return AdjustColor(colour, factor); }

void NormalizeRectD(RectD& r);
double RectWidth(const RectD& r);
double RectHeight(const RectD& r);
void OffsetRectD(RectD& r, double dx, double dy);
// Each coordinate RoundTo(value, 0); values beyond the int range (or not finite) are limited
// to it, so a bad coordinate never becomes undefined behaviour.
RECT RoundRectToInt(const RectD& r);
POINT RoundPointToInt(const PointD& p);
// A double rounded half up and limited to a safe device range (NaN gives 0).
int ToDeviceInt(double value);
// ToDeviceInt inline, for the loops that round every point of a chart trace (a call of the
// exported function goes through the PLT).
inline int ToDeviceIntInline(double value)
{
    // Far beyond any page at any resolution, yet safely inside int for sums of two coordinates.
    constexpr double kLimit = 100000000.0;
    if (std::isnan(value)) return 0;
    // RoundTo(value, 0) without its general scaling.
    return static_cast<int>(std::clamp(std::floor(value + 0.5), -kLimit, kLimit));
}
bool IsFinite(const RectD& r);
// (int)(value + 0.5) as the original wrote it (truncation, so -0.7 gives 0), limited like
// ToDeviceInt.
int TruncatePlusHalf(double value);

}  // namespace Generator
