// Measuring, fitting and drawing of chart texts, and text boxes with symbols.
#include "Generator/TextBox.h"

#include "Generator/TextLines.h"
#include "Utf8.h"
#include "platform/text.h"

#include <algorithm>
#include <cmath>

namespace Generator {

namespace {

// Measures chart text on a shared measuring context and draws it, either directly at natural size
// or with corrected character advances when zoomed. The zoomed path makes the drawn text about as
// wide as the measurement promised, so layout and drawing agree. A text box reuses this for its
// text, puts a row of symbols in front and can frame the measured extent. Changes to a device
// context sit between a save and a restore, and helpers that select fonts without restoring them
// rely on that bracket.
constexpr double kZoomTolerance = 0.001;
// The original's degree-to-radian factor (3.141592 / 180), kept for identical placement.
constexpr double kRadiansPerDegree = 0.01745328888888889;

// Zooms from about 0.999 to 1.001 count as natural size; NaN compares false and so counts as
// zoomed.
bool IsUnitZoom(double zoom) { return std::fabs(zoom - 1.0) <= kZoomTolerance; }

// Whether texts of this font go to the device in display order rather than in reading order.
bool InDisplayOrder(const LOGFONTA& font) { return IsNonPrinterOutput() == 1 && font.lfCharSet == HEBREW_CHARSET; }

// A text in display order between LEFT-TO-RIGHT OVERRIDE and POP DIRECTIONAL FORMATTING: the
// device lays texts out in reading order and would turn its right-to-left runs round again.
std::string KeptInDisplayOrder(const std::string& shown) { return "\u202D" + shown + "\u202C"; }

}  // namespace

LOGFONTA DefaultFont()
{
    LOGFONTA font{};
    // A negative height asks for a character height; a positive one would be taken as the height
    // of the whole cell, internal leading included.
    font.lfHeight = -PointsToDevice(12);
    font.lfWeight = FW_NORMAL;
    platform::CopyToBuffer(font.lfFaceName, "Times New Roman");
    return font;
}

gfText::gfText() : font(DefaultFont()) {}

LOGFONTA gfText::ZoomedFont() const
{
    LOGFONTA zoomed = font;
    // The sign is dropped before scaling and put back afterwards, so -16 at zoom 1.5 becomes -24.
    // A nonzero lfWidth is not scaled.
    zoomed.lfHeight = -TruncatePlusHalf(std::fabs(static_cast<double>(font.lfHeight)) * zoom);
    return zoomed;
}

// Gives natural, zoomed and final sizes, all equal at unit zoom. The final width is the natural
// width scaled, not the zoomed font's own width, because drawing adjusts the advances towards that
// width; the final height does come from the zoomed font. Empty text or a failed save gives a
// default size.
TextSize gfText::MeasureText(const std::string& s) const
{
    if (s.empty()) return {};
    DeviceContext& dc = MeasuringContext();
    if (dc.SaveDC() == 0) return {};
    dc.SelectFont(font);
    const SIZE natural = dc.GetTextExtent(s);
    TextSize size{natural.cx, natural.cy, natural.cx, natural.cy, natural.cx, natural.cy};
    if (!IsUnitZoom(zoom)) {
        size.zoomedWidth = TruncatePlusHalf(natural.cx * zoom);
        size.zoomedHeight = TruncatePlusHalf(natural.cy * zoom);
        dc.SelectFont(ZoomedFont());
        size.finalHeight = dc.GetTextExtent(s).cy;
        size.finalWidth = size.zoomedWidth;
    }
    // The measuring context is shared, so the font selected here must not stay behind for the next
    // user.
    dc.RestoreDC(-1);
    return size;
}

std::string gfText::ShownText(const std::string& s) const
{
    if (InDisplayOrder(font))
        return ReorderForDisplay(s, static_cast<int>(detail::CharacterCount(s)));
    return s;
}

// Offset for rotated text outside the printer, zero unless the correction is switched on.
// Orientation is in tenths of a degree and is cut to whole degrees. For a height of 20 at 900, the
// angle r is 0, giving x = 20 - 2 = 18 and y = 20; the caller adds x and subtracts y.
PointD gfText::RotationCorrection(const std::string& shown) const
{
    if (font.lfOrientation == 0 || IsNonPrinterOutput() != 1 || rotationCorrection != 1) return {};
    const int a = font.lfOrientation / 10;
    const double h = MeasureText(shown).zoomedHeight;
    const double r = RoundTo((90 - a) * kRadiansPerDegree, 6);
    return PointD{RoundTo(std::cos(r) * h, 3) - 2, RoundTo(h - std::sin(r) * h, 3)};
}

// Returns one advance per UTF-8 character, not per byte. It leaves the zoomed font selected, so
// the caller must have saved the context.
std::vector<int> gfText::ZoomedAdvances(DeviceContext& dc, const std::string& s) const
{
    dc.SelectFont(font);
    const int w = dc.GetTextExtent(s).cx;
    const int target = TruncatePlusHalf(w * zoom);
    dc.SelectFont(ZoomedFont());
    const int w2 = dc.GetTextExtent(s).cx;
    const std::vector<std::size_t> offsets = detail::CharacterOffsets(s);
    const std::size_t n = offsets.size() - 1;
    std::vector<int> advances;
    advances.reserve(n);
    for (std::size_t i = 0; i < n; ++i) advances.push_back(dc.GetTextExtent(s.substr(offsets[i], offsets[i + 1] - offsets[i])).cx);
    if (n == 0) return advances;
    // Spread the difference over the characters so the whole text is about `target` wide.
    const double d = w2 - target;
    // With w2 = 103, target = 100 and four characters, the step is 0.75 and the advances shrink by
    // 0, 1, 1 and 1. Carrying the running total spreads the error instead of putting it all on one
    // character.
    const double step = std::fabs(d / static_cast<double>(n));
    double acc = step;
    int done = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // The small addend makes up for floating-point drift: ten steps of 0.1 add up to just
        // under 1 and would otherwise lose the last unit.
        const int k = static_cast<int>(acc + 0.001) - done;
        advances[i] += d >= 0 ? -k : k;
        done += k;
        acc += step;
    }
    return advances;
}

void gfText::DrawTextItem(DeviceContext* dc, const std::string& s) const
{
    if (dc == nullptr || s.empty()) return;
    // Must come before any measuring, since a NaN or infinite zoom would be converted to an
    // integer there.
    if (!std::isfinite(zoom)) return;
    const PointD correction = RotationCorrection(s);
    const int px = x + static_cast<int>(correction.x);
    const int py = y - static_cast<int>(correction.y);
    const std::string shown = ShownText(s);

    dc->SaveDC();
    dc->SetTextColor(textColor);
    dc->SetBkColor(backColor);
    dc->SetBkMode(transparent == 1 ? TRANSPARENT : OPAQUE);
    if (IsUnitZoom(zoom)) {
        dc->SelectFont(font);
        dc->TextOut(px, py, InDisplayOrder(font) ? KeptInDisplayOrder(shown) : shown);
    } else {
        const std::vector<int> advances = ZoomedAdvances(*dc, s);
        dc->SelectFont(ZoomedFont());
        const unsigned options = clipped == 1 ? ETO_CLIPPED : 0;
        dc->ExtTextOut(px, py, options, &clipRect, shown, advances);
    }
    dc->RestoreDC(-1);
}

// Sets the font height so that the text suits the box, and resets zoom to 1. The result rectangle
// starts at the origin and carries only the size. When the text has to shrink, only the flag of an
// overflowing dimension is written; the other keeps its incoming value.
bool gfText::FitTextToBox(const std::string& s, const RectD& rect, RectD& out, bool& tooHigh, bool& tooWide)
{
    if (!IsFinite(rect)) {
        out = RectD{};
        font.lfHeight = -PointsToDevice(1);
        return false;
    }
    RectD r = rect;
    NormalizeRectD(r);
    // Only 70 percent of the width is offered to the text, while the full height is.
    const double available = RectWidth(r) * 0.7;
    const double hr = RectHeight(r);
    zoom = 1.0;
    font.lfHeight = -TruncatePlusHalf(hr);
    TextSize size = MeasureText(s);
    const double dw = available - size.finalWidth;
    const double dh = hr - size.finalHeight;
    if (dw >= 0 && dh >= 0) {
        out = RectD{0, 0, static_cast<double>(size.finalWidth), static_cast<double>(size.finalHeight)};
        tooHigh = false;
        tooWide = false;
    } else {
        double scale = 1.0;
        bool haveScale = false;
        if (dw < 0) {
            tooWide = true;
            // In a box 200 wide and 40 high, 140 is available; a text 199 wide gives 140 / 200 =
            // 0.7, so the height drops from 40 to 28. If the height overflows too, the smaller
            // scale wins.
            scale = available / (size.finalWidth + 1);
            haveScale = true;
        }
        if (dh < 0) {
            tooHigh = true;
            const double rh = hr / (size.finalHeight + 1);
            scale = haveScale ? std::min(scale, rh) : rh;
        }
        font.lfHeight = -TruncatePlusHalf(hr * scale);
        size = MeasureText(s);
        out = RectD{0, 0, static_cast<double>(size.finalWidth), static_cast<double>(size.finalHeight)};
    }
    // A height of 0 would make the system choose its default size, so one point is used and
    // failure reported.
    if (font.lfHeight == 0) {
        font.lfHeight = -PointsToDevice(1);
        return false;
    }
    return true;
}

// Counts a gap before each symbol and one after the last: two symbols of width 5 with gap 2 take
// 16. Without symbols it still returns one gap, so callers test for an empty list first.
double gfTextBox::SymbolStrip() const
{
    double strip = 0;
    for (const gfSymbol& symbol : symbols_) strip += symbolGap_ + symbol.GetWidth();
    return strip + symbolGap_;
}

RectD gfTextBox::GetExtent() const
{
    // An empty text still has the height of a line.
    const TextSize size = MeasureText(text.empty() ? std::string("Q") : text);
    double w = text.empty() ? 0 : size.finalWidth;
    const double h = size.finalHeight;
    if (!symbols_.empty()) w += HmmToDeviceX(SymbolStrip() * boxZoom_);
    return RectD{position_.x, position_.y, position_.x + w, position_.y + h};
}

void gfTextBox::Draw(DeviceContext& dc) const
{
    // Written as a negated comparison so that NaN is rejected too; the divisions below need a
    // positive zoom.
    if (!(boxZoom_ > 0) || !std::isfinite(boxZoom_) || !std::isfinite(position_.x) || !std::isfinite(position_.y))
        return;
    const double baseX = DeviceToHmmX(position_.x / boxZoom_);
    const double baseY = DeviceToHmmY(position_.y / boxZoom_);
    const int textHeight = MeasureText(text.empty() ? std::string(" ") : text).finalHeight;
    double widthsBefore = 0;
    for (std::size_t i = 0; i < symbols_.size(); ++i) {
        // Zoom and position are set on a copy, which leaves the stored symbol unchanged.
        gfSymbol symbol = symbols_[i];
        const int hs = static_cast<int>(std::trunc(HmmToDeviceY(symbol.GetHeight() * boxZoom_)));
        // Works in unzoomed units with the same gaps as SymbolStrip: with widths of 5 and a gap of
        // 2, the second symbol starts at 4 + 5 = 9.
        const double sx = baseX + static_cast<double>(i + 1) * symbolGap_ + widthsBefore;
        // Centres the symbol on the text height; a symbol taller than the text gets a negative
        // offset and starts above it.
        const double sy = baseY + DeviceToHmmY((textHeight - hs) / 2) / boxZoom_;
        symbol.SetZoom(boxZoom_);
        symbol.SetPosition(sx, sy);
        symbol.Draw(dc);
        widthsBefore += symbol.GetWidth();
    }

    double offset = 0;
    // The text begins half a gap before the end of the strip, at 15 rather than 16 in a strip of
    // 16.
    if (!symbols_.empty()) offset = HmmToDeviceX((SymbolStrip() - symbolGap_ / 2) * boxZoom_);
    gfText item = *this;
    item.x = TruncatePlusHalf(position_.x + offset);
    item.y = TruncatePlusHalf(position_.y);
    item.DrawTextItem(&dc, text);

    if (frame_ == 1) {
        const RECT r = RoundRectToInt(GetExtent());
        dc.SaveDC();
        dc.SelectPen(Pen{PS_SOLID, 1, 0});
        DrawOutline(dc, r);
        dc.RestoreDC(-1);
    }
}

}  // namespace Generator
