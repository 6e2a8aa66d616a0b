// Axis scales: range mapping, step choice, ticks, label placement and drawing.
#include "Generator/AxisScale.h"

#include "Generator/Units.h"

#include <algorithm>
#include <cmath>

namespace Generator {

namespace {

// An absolute tolerance in axis units, not relative to the range: in CalcTicks a step smaller than
// this counts as no step.
constexpr double kEqual = 1e-5;

bool Equal(double a, double b) { return std::fabs(a - b) < kEqual; }

// trunc(length / size) as a label count: 0 for a size of 0 or anything not usable, and never
// more than the tick cap.
int LabelCount(double length, double size)
{
    // The negated test also turns away NaN. The cap below comes before the cast, because
    // converting a double beyond the range of int is undefined.
    if (!(size > 0) || !std::isfinite(length)) return 0;
    const double n = std::trunc(length / size);
    if (!(n > 0)) return 0;
    return static_cast<int>(std::min(n, static_cast<double>(gfScalePlate::kMaxTicks)));
}

// The smallest of 1, 2, 5, 10, 20, 50 ... that is not below `needed`: how many steps one tick
// must span for the ticks to fit under the cap; 1 when they fit already.
double ThinningFactor(double steps)
{
    // One less than the cap, since n steps need n + 1 ticks. A need of 3 gives 5, 30 gives 50, and
    // 70 is above 5 times ten and gives 100.
    const double needed = steps / (gfScalePlate::kMaxTicks - 1);
    if (!(needed > 1) || !std::isfinite(needed)) return 1;
    const double decade = std::pow(10.0, std::floor(std::log10(needed)));
    for (const double f : {1.0, 2.0, 5.0}) {
        if (f * decade >= needed) return f * decade;
    }
    return 10 * decade;
}

// Whether a is a whole number of b (b > 0), up to rounding.
bool WholeMultiple(double a, double b)
{
    const double n = a / b;
    return std::fabs(n - std::round(n)) < 1e-6;
}

std::pair<std::string, std::string> SplitAtBlank(const std::string& text)
{
    const std::size_t blank = text.find(' ');
    if (blank == std::string::npos) return {text, std::string()};
    return {text.substr(0, blank), text.substr(blank + 1)};
}

}  // namespace

double NiceNumber(double a, double base)
{
    if (!std::isfinite(a) || !(base > 0)) return a;
    // The result is |a| rounded up to a multiple of d, with the sign put back. With an exponent of
    // 1 and base 5, d is 50, so 30 gives 50 and 60 gives 100. Rounding the quotient first keeps
    // noise such as 2.0000000001 from being lifted to 3.
    const double d = std::pow(10.0, DecimalExponent(a)) * base;
    const double r = d * std::ceil(RoundTo(std::fabs(a) / d, 6));
    return a < 0 ? -r : r;
}

gfScalePlate::gfScalePlate() : length_(HmmToDeviceX(1000)), tickSpacing_(HmmToDeviceX(500))
{
    // A negative lfHeight sets the character size, a positive one the height of the whole cell.
    // The title copies the font below; SetLabelSize later changes the labels' font alone.
    label_.font.lfHeight = -PointsToDevice(labelSize_);
    label_.transparent = 1;
    label_.textColor = colour_;
    titleFont_ = label_.font;
}

void gfScalePlate::SetLabelSize(int points)
{
    labelSize_ = points;
    label_.font.lfHeight = -PointsToDevice(points);
}

void gfScalePlate::SetColor(COLORREF colour)
{
    colour_ = colour;
    label_.textColor = colour;
}

void gfScalePlate::SetTickSpacing(double spacing) { tickSpacing_ = std::fabs(spacing); }
void gfScalePlate::SetFixedStep(double step) { fixedStep_ = std::fabs(step); }

double gfScalePlate::ValueToPos(double value) const
{
    // A range of practically no width would divide by zero, so its values are put at the origin.
    // Positions here are unzoomed and grow with the value; PosToValue reverses them.
    if (std::fabs(max_ - min_) < 1e-7) return OriginCoordinate();
    return OriginCoordinate() + (value - min_) / (max_ - min_) * length_;
}

double gfScalePlate::PosToValue(double pos) const
{
    if (std::fabs(length_) < 1e-7) return min_;
    return min_ + (pos - OriginCoordinate()) / length_ * (max_ - min_);
}

double gfScalePlate::TickCoordinate(const ScaleTick& tick) const
{
    // A tick stores the origin minus its unzoomed distance along the axis. With the origin at 100,
    // a tick halfway along a length of 200 has position 0; at zoom 2 it is drawn at 300 on a
    // horizontal axis and at -100 on a vertical one, where values climb against the device's y.
    if (orientation_ == 1) return origin_.y - (origin_.y - tick.position) * zoom_;
    return origin_.x + (origin_.x - tick.position) * zoom_;
}

double gfScalePlate::ValueCoordinate(double value) const
{
    const double f = std::fabs(max_ - min_) < 1e-7 ? 0 : (value - min_) / (max_ - min_);
    return TickCoordinate(ScaleTick{OriginCoordinate() - f * length_, value});
}

double gfScalePlate::TickLengthX() const { return HmmToDeviceX(tickLength_); }
double gfScalePlate::TickLengthY() const { return HmmToDeviceY(tickLength_); }

double gfScalePlate::LabelHeight() const
{
    gfText text = label_;
    // Measured at zoom 1 because length_ is unzoomed too, so the number of labels that fit does
    // not change with the zoom.
    text.zoom = 1;
    return text.MeasureText("0").finalHeight;
}

double gfScalePlate::LabelResolution() const
{
    // The end of larger magnitude has the fewest decimals and so the coarsest label: two decimals
    // give 0.01. An infinite end gives 0, which turns the resolution checks in GetStep off.
    const double largest = std::max(std::fabs(min_), std::fabs(max_));
    if (!std::isfinite(largest)) return 0;
    return std::pow(10.0, -NumericLabelDecimals(largest));
}

std::pair<int, int> gfScalePlate::MeasureDateTime(double t) const
{
    gfText text = label_;
    text.zoom = 1;
    const auto [date, time] = FormatDateTimeLines(t, formats_);
    return {text.MeasureText(date).finalWidth, text.MeasureText(time).finalWidth};
}

double gfScalePlate::WidestLabel(const std::vector<double>& values, double zoom) const
{
    gfText text = label_;
    text.zoom = zoom;
    double widest = 0;
    for (const double v : values) {
        // The two lines stand one above the other, so the wider one counts, not their sum.
        if (labelType_ == LABEL_DATE_TIME) {
            const auto [date, time] = FormatDateTimeLines(v, formats_);
            widest = std::max({widest, static_cast<double>(text.MeasureText(date).finalWidth),
                               static_cast<double>(text.MeasureText(time).finalWidth)});
        } else {
            widest = std::max(widest, static_cast<double>(text.MeasureText(FormatLabel(v)).finalWidth));
        }
    }
    return widest;
}

double gfScalePlate::GetStep(int type) const
{
    const double range = max_ - min_;
    if (type == SCALE_SPACING) {
        // Turns a distance along the axis into a value: with length 200 and range 100, a spacing
        // of 50 gives a step of 25. The step is limited to the range.
        const double p = ValueToPos(min_) + tickSpacing_;
        return std::min(PosToValue(p) - min_, range);
    }
    if (type == SCALE_FIXED) return fixedStep_;
    double q = 0;
    if (orientation_ == 1) {
        const double h = LabelHeight();
        q = type == SCALE_NICE ? 0.7 * h : h;
    } else {
        q = WidestLabel({min_, max_}, 1);
        // Labels between the ends can be wider than both, as Wednesday is between Monday and
        // Friday. The end labels give a first count, the labels at those places are measured, and
        // the widest plus a gap sets the final count.
        const int n = LabelCount(length_, q);
        const double s0 = n > 0 ? range / n : range;
        std::vector<double> values;
        for (int k = 0; k < n; ++k) values.push_back(min_ + k * s0);
        q = std::max(q, WidestLabel(values, 1));
        q += HmmToDeviceX(200);
    }
    const int n = LabelCount(length_, q);
    const double step = n > 0 ? range / n : range;
    if (type != SCALE_NICE || RoundTo(step, 6) == 0 || !std::isfinite(step)) return step;
    // Numbers are labelled with fewer decimals the larger they are. A step finer than the
    // coarsest label on the axis shows would print one number at several ticks, and one that is
    // no whole count of those units would label ticks with values they do not sit at.
    const double shown = labelType_ == LABEL_NUMERIC ? LabelResolution() : 0;
    const double wanted = std::max(step, shown);
    // Bases 5, 2.5 and 1 are tried in turn while the result is more than 1.9 times the wanted
    // step. With a power of ten of 10, a wanted 30 gives 50, 20 gives 25, and 12 goes past 50 and
    // 25 to 20.
    double s = NiceNumber(wanted, 5);
    if (s / wanted > 1.9) s = NiceNumber(wanted, 2.5);
    if (s / wanted > 1.9) s = NiceNumber(wanted, 1);
    // With whole-number labels and a wanted step of 2, the choice so far is 2.5, which the labels
    // cannot show; this makes it 2.
    if (shown > 0 && !WholeMultiple(s, shown)) s = NiceNumber(wanted, 1);
    return s;
}

void gfScalePlate::CalcTicks()
{
    ticks_.clear();
    auto add = [this](double v) {
        const double f = std::fabs(max_ - min_) < 1e-7 ? 0 : (v - min_) / (max_ - min_);
        ticks_.push_back(ScaleTick{OriginCoordinate() - f * length_, v});
    };
    auto addFrom = [&](double first, double step) {
        // A step of nothing cannot advance, so the axis gets a single tick at first.
        if (Equal(step, 0) || !std::isfinite(step)) {
            add(first);
            return;
        }
        // A step too fine for the cap is widened rather than leaving the rest of the axis bare.
        step *= ThinningFactor((max_ - first) / step);
        for (int k = 0; k < kMaxTicks; ++k) {
            // Multiplying by k instead of adding the step up keeps rounding errors from growing
            // along the axis. The tolerance below keeps a last tick that lands a hair above max_.
            const double v = first + k * step;
            if (!(v < max_ || Equal(v, max_))) break;
            add(v);
        }
    };
    if (type_ == SCALE_TIME_STEPS) {
        std::vector<TimeInterval> intervals;
        // A copy, because the loop below lengthens count and the axis must keep the definition it
        // was given.
        CStepDefinition steps = stepDefinition_;
        steps.GetSteps(min_, max_, intervals, formats_.clock.get());
        // Steps so fine that their intervals were cut off short of the end are taken ten
        // times as long, until they cover the range.
        while (static_cast<int>(intervals.size()) >= CStepDefinition::kMaxIntervals && steps.count < 100000000) {
            // The bound in the loop condition keeps this product within int. A count below 1 is
            // taken as 1, since ten times 0 would not lengthen the steps.
            steps.count = std::max(steps.count, 1) * 10;
            steps.GetSteps(min_, max_, intervals, formats_.clock.get());
        }
        if (intervals.empty()) return;
        const auto every = static_cast<std::size_t>(ThinningFactor(static_cast<double>(intervals.size())));
        // Ticks sit at the starts of the intervals; the end of the last one is added after them,
        // even when thinning skipped its start.
        for (std::size_t i = 0; i < intervals.size(); i += every) add(intervals[i].first);
        add(intervals.back().second);
        return;
    }
    const double step = GetStep(type_);
    if (type_ == SCALE_SPACING || type_ == SCALE_FIXED) {
        addFrom(min_, step);
        return;
    }
    double first = min_;
    // The first multiple of the step not below min_: 12 with step 5 gives 15, and -12 gives -10.
    // Rounding the quotient keeps a min_ that is itself a multiple from being passed over.
    if (type_ == SCALE_NICE && !Equal(step, 0) && std::isfinite(step)) first = std::ceil(RoundTo(min_ / step, 6)) * step;
    addFrom(first, step);
    // A range narrower than the step may hold no multiple of it; its low end is labelled then.
    if (ticks_.empty()) add(min_);
    // What follows is for vertical axes. By now ticks_ has at least one entry, which front() and
    // back() below rely on.
    if (orientation_ != 1 || Equal(step, 0)) return;
    // Values grow upwards, so the lowest label sits at min only when the rounded first tick
    // leaves room for it; an end that would read as its neighbour's number stays unlabelled.
    const double h = 0.65 * LabelHeight();
    auto labelsEnd = [&](double end, double neighbour) {
        return std::fabs(ValueToPos(end) - ValueToPos(neighbour)) > h && FormatLabel(end) != FormatLabel(neighbour);
    };
    if (labelsEnd(min_, ticks_.front().value)) {
        const double f = 0;
        // Inserted in front so that ticks_ stays in rising order, which the overlap test in
        // DrawLabels needs.
        ticks_.insert(ticks_.begin(), ScaleTick{OriginCoordinate() - f * length_, min_});
    }
    if (labelsEnd(max_, ticks_.back().value)) add(max_);
}

std::vector<ScaleTick> gfScalePlate::GetTicks()
{
    CalcTicks();
    return ticks_;
}

PointD gfScalePlate::PlaceLabel(double x, double y, double width, double height) const
{
    if (orientation_ == 1) {
        const double gap = 1.5 * TickLengthX() * zoom_;
        return PointD{side_ == 0 ? x - width - gap : x + gap, y - height / 2};
    }
    // For date and time the width passed is that of the text on one line. Half of it is about one
    // of the two lines drawn, so a quarter centres them: a width of 80 starts them 20 left of x.
    const double left = labelType_ == LABEL_DATE_TIME ? x - width / 4 : x - width / 2;
    return PointD{left, y + 1.1 * TickLengthY() * zoom_};
}

RectD gfScalePlate::GetBoundingBox()
{
    gfText text = label_;
    text.zoom = zoom_;
    const TextSize minSize = text.MeasureText(FormatLabel(min_));
    const TextSize maxSize = text.MeasureText(FormatLabel(max_));
    const double h = std::max({minSize.finalHeight, maxSize.finalHeight, text.MeasureText("0").finalHeight});
    double titleHeight = 0;
    if (!title_.empty()) {
        gfText title = label_;
        title.font = titleFont_;
        title.zoom = zoom_;
        titleHeight = title.MeasureText(title_).finalHeight;
    }
    RectD box;
    if (orientation_ == 1) {
        const double w = std::max(minSize.finalWidth, maxSize.finalWidth);
        const double x0 = PlaceLabel(origin_.x, origin_.y, w, h).x;
        box.left = side_ == 0 ? x0 : origin_.x;
        box.right = side_ == 0 ? origin_.x : x0 + w;
        box.top = origin_.y - (length_ * zoom_ + h / 2);
        box.bottom = origin_.y + h / 2;
        if (!title_.empty()) {
            // The title of a vertical axis is turned on its side, so its height widens the box.
            const double grow = titleHeight + HmmToDeviceX(100);
            if (side_ == 0) box.left -= grow;
            else box.right += grow;
        }
    } else {
        const double w = WidestLabel({min_, max_}, zoom_);
        const double placeWidth = labelType_ == LABEL_DATE_TIME ? minSize.finalWidth : w;
        const PointD first = PlaceLabel(origin_.x, origin_.y, placeWidth, h);
        const PointD last = PlaceLabel(origin_.x + length_ * zoom_, origin_.y, placeWidth, h);
        box.left = first.x;
        box.right = last.x + w + HmmToDeviceX(100);
        box.top = origin_.y;
        box.bottom = first.y + (labelType_ == LABEL_DATE_TIME ? 2 * h : h);
        if (!title_.empty()) box.bottom += titleHeight + HmmToDeviceY(150);
        // An elapsed row takes two lines. Next to the absolute row it adds both; in its place it
        // adds one line to a single-line label and nothing to date and time, which already count
        // two.
        if (elapsedRow_ != 0 && labelType_ != LABEL_NUMERIC) {
            if (absoluteRow_ != 0) box.bottom += 2 * h;
            else if (labelType_ != LABEL_DATE_TIME) box.bottom += h;
        }
    }
    // Kept for Draw, which divides this box between its two rows, so the box has to be measured
    // before such an axis is drawn.
    box_ = box;
    return box;
}

void gfScalePlate::DrawAxis(DeviceContext& dc) const
{
    dc.SaveDC();
    dc.SelectPen(Pen{PS_SOLID, 1, colour_});
    const POINT o = RoundPointToInt(origin_);
    if (orientation_ == 1) {
        const int top = ToDeviceInt(origin_.y - length_ * zoom_);
        dc.MoveTo(o.x, o.y);
        dc.LineTo(o.x, top);
        const int tick = ToDeviceInt(TickLengthX() * zoom_);
        for (const ScaleTick& t : ticks_) {
            const int y = ToDeviceInt(TickCoordinate(t));
            dc.MoveTo(o.x, y);
            dc.LineTo(side_ == 0 ? o.x - tick : o.x + tick, y);
        }
    } else {
        const int right = ToDeviceInt(origin_.x + length_ * zoom_);
        dc.MoveTo(o.x, o.y);
        dc.LineTo(right, o.y);
        const int tick = ToDeviceInt(TickLengthY() * zoom_);
        for (const ScaleTick& t : ticks_) {
            const int x = ToDeviceInt(TickCoordinate(t));
            dc.MoveTo(x, o.y);
            dc.LineTo(x, o.y + tick);
        }
    }
    dc.RestoreDC(-1);
}

void gfScalePlate::DrawLabels(DeviceContext& dc, bool elapsed, bool withTitle)
{
    gfText text = label_;
    text.zoom = zoom_;
    // These types take their step from a setting and not from the size of the labels, so their
    // labels can collide and are tested below.
    const bool checksOverlap = type_ == SCALE_SPACING || type_ == SCALE_FIXED || type_ == SCALE_TIME_STEPS;
    const bool horizontal = orientation_ != 1;
    bool havePrevious = false;
    RectD previous;
    for (const ScaleTick& tick : ticks_) {
        const double c = TickCoordinate(tick);
        const double x = horizontal ? c : origin_.x;
        const double y = horizontal ? origin_.y : c;
        // Elapsed time counts from the first tick, which therefore reads 00 00:00:00.
        const std::string label = elapsed ? FormatElapsed(tick.value - ticks_.front().value) : FormatLabel(tick.value);
        const bool twoLines = labelType_ == LABEL_DATE_TIME || elapsed;
        const TextSize size = text.MeasureText(label);
        const double h = std::max(size.finalHeight, text.MeasureText("0").finalHeight);
        if (!twoLines) {
            const PointD p = PlaceLabel(x, y, size.finalWidth, h);
            const RectD r{std::round(p.x), std::round(p.y), std::round(p.x) + size.finalWidth, std::round(p.y) + h};
            // With a fixed step a label that merely touches its predecessor is dropped; the test
            // below would let it stand.
            if (havePrevious && horizontal && type_ == SCALE_FIXED && !(r.left > previous.right)) continue;
            if (havePrevious && checksOverlap) {
                // The comparison is with the last label drawn, not the last tick, so a dropped
                // label takes up no room. Vertical labels climb, so the earlier one's top is held
                // against the new one's bottom.
                const bool overlaps = horizontal ? previous.right > r.left : previous.top < r.bottom;
                if (overlaps) continue;
            }
            text.x = ToDeviceInt(r.left);
            text.y = ToDeviceInt(r.top);
            text.DrawTextItem(&dc, label);
            previous = r;
            havePrevious = true;
            continue;
        }
        const auto [first, second] = elapsed ? SplitAtBlank(label) : FormatDateTimeLines(tick.value, formats_);
        const double w1 = text.MeasureText(first).finalWidth;
        const double w2 = text.MeasureText(second).finalWidth;
        // Elapsed pairs are centred on their wider line; date and time on the one-line text.
        const double placeWidth = elapsed ? std::max(w1, w2) * (labelType_ == LABEL_DATE_TIME ? 2 : 1) : size.finalWidth;
        // For elapsed pairs on a date and time axis the width was doubled above, because
        // PlaceLabel then takes a quarter of it instead of half.
        const PointD p = PlaceLabel(x, y, placeWidth, h);
        const RectD r{std::round(p.x), std::round(p.y), std::round(p.x) + std::max(w1, w2), std::round(p.y) + 2 * h};
        if (havePrevious && horizontal) {
            if (type_ == SCALE_FIXED && !(r.left > previous.right)) continue;
            if (checksOverlap && previous.right > r.left) continue;
        }
        text.x = ToDeviceInt(r.left);
        text.y = ToDeviceInt(r.top);
        text.DrawTextItem(&dc, first);
        text.y = ToDeviceInt(r.top + h);
        text.DrawTextItem(&dc, second);
        previous = r;
        havePrevious = true;
    }
    if (withTitle && !title_.empty()) DrawTitle(dc);
}

void gfScalePlate::DrawTitle(DeviceContext& dc)
{
    const RectD box = GetBoundingBox();
    gfText title = label_;
    title.font = titleFont_;
    title.zoom = zoom_;
    title.textColor = colour_;
    const TextSize size = title.MeasureText(title_);
    double x = 0;
    double y = 0;
    if (orientation_ == 1) {
        // Turned by 90 degrees: the text runs upwards from its reference point and its cell lies
        // to the right of it.
        title.font.lfEscapement = 900;
        title.font.lfOrientation = 900;
        // The turned text runs upwards, so it starts half its length below the middle of the box.
        // The size was measured before the turn, so finalWidth is still that length.
        y = (box.top + box.bottom) / 2 + size.finalWidth / 2.0;
        x = side_ == 0 ? box.left : box.right - size.finalHeight;
    } else {
        x = (box.left + box.right) / 2 - size.finalWidth / 2.0;
        y = box.bottom - size.finalHeight;
        if (IsNonPrinterOutput() == 1) y -= HmmToDeviceY(100);
    }
    title.x = ToDeviceInt(x);
    title.y = ToDeviceInt(y);
    title.DrawTextItem(&dc, title_);
}

void gfScalePlate::Draw(DeviceContext& dc)
{
    CalcTicks();
    // Vertical and numeric axes are drawn with one row, whatever elapsedRow_ says.
    if (orientation_ == 1 || labelType_ == LABEL_NUMERIC || elapsedRow_ == 0) {
        DrawAxis(dc);
        DrawLabels(dc, false, true);
        return;
    }
    double o = 0;
    if (absoluteRow_ != 0) {
        RectD box = box_;
        if (!title_.empty()) {
            gfText title = label_;
            title.font = titleFont_;
            title.zoom = zoom_;
            // Takes off the title's share that GetBoundingBox added, which leaves the height of
            // the label rows.
            box.bottom -= title.MeasureText(title_).finalHeight + HmmToDeviceY(150);
        }
        // The elapsed row's share of the height: two of four lines with date and time, two of
        // three with a single-line label.
        o = RectHeight(box) * (labelType_ == LABEL_DATE_TIME ? 0.5 : 2.0 / 3.0);
    }
    DrawAxis(dc);
    // The title goes with this row, before origin_ moves: DrawTitle measures the box from origin_,
    // and that box already reaches below both rows.
    DrawLabels(dc, true, true);
    if (absoluteRow_ == 0) return;
    // The second row reuses ticks_: on a horizontal axis their coordinates depend on origin_.x, so
    // lowering origin_.y leaves them valid.
    origin_.y += o + HmmToDeviceY(56);
    DrawAxis(dc);
    DrawLabels(dc, false, false);
}

}  // namespace Generator
