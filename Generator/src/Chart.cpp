// The chart object: settings, traces, axis groups, point statistics and axis ranges.
#include "Generator/Chart.h"

#include "Generator/Units.h"
#include "platform/parallel.h"
#include "platform/text.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>

namespace Generator {

namespace {

// Holds a chart's definition and data and works out the value range that every axis must cover.
// SetDefinition comes first: it rebuilds the traces with their scales, the legend and the title,
// and drops the data of the traces before. The data setters then fill traces by index, and each
// ends in SetStatistics, which walks the points through VisitPoints and stores their extremes.
// TraceXRange and TraceYRange turn those extremes and the trace's settings into a range, and
// GroupXRange and GroupYRange merge the ranges of traces that share an axis. These group ranges
// are what layout and drawing use.
constexpr double kDay = 86400;

bool SameTo5(double a, double b) { return IsNearlyEqual(a, b, 5); }

// Adds 40 percent of the span at both ends: 10 to 20 becomes 6 to 24. A span of 0 stays 0 and is
// left to the group functions to open up.
ValueRange Widened(double from, double to)
{
    const double d = (to - from) * 0.4;
    return ValueRange{from - d, to + d, true};
}

// Rounds down to a multiple of the step; a step of 0 (or not finite) leaves the value alone.
double RoundDownTo(double value, double step)
{
    // Written as a negated comparison so that a step that is not a number is caught too. With a
    // step of 5, 17 becomes 15 and -3 becomes -5.
    if (!(std::fabs(step) > 0) || !std::isfinite(step)) return value;
    return std::floor(value / step) * step;
}

// Maps the x axis's scale mode to the unit of its time steps; a mode outside 101 to 108 counts in
// days.
int TimeUnit(int scaleMode)
{
    switch (scaleMode) {
    case 101: return CStepDefinition::kSeconds;
    case 102: return CStepDefinition::kMinutes;
    case 103: return CStepDefinition::kHours;
    case 104: return CStepDefinition::kDays;
    case 105: return CStepDefinition::kWeeks;
    case 106: return CStepDefinition::kMonths;
    case 107: return CStepDefinition::kQuarters;
    case 108: return CStepDefinition::kYears;
    default: return CStepDefinition::kDays;
    }
}

}  // namespace

LOGFONTA ChartFontToLogFont(const ChartFont& f)
{
    LOGFONTA font{};
    // In a LOGFONT a negative height asks for the height of the characters, without the internal
    // leading of the cell. The result depends on the output current at the time of the call, so
    // Draw makes the axis title font again.
    font.lfHeight = -PointsToDevice(f.size);
    font.lfWeight = f.bold != 0 ? FW_BOLD : FW_NORMAL;
    font.lfItalic = static_cast<std::uint8_t>(f.italic != 0 ? 1 : 0);
    font.lfUnderline = static_cast<std::uint8_t>(f.underline != 0 ? 1 : 0);
    font.lfCharSet = static_cast<std::uint8_t>(f.charset);
    platform::CopyToBuffer(font.lfFaceName, f.face);
    return font;
}

TraceDef::TraceDef()
{
    // Traces share the x axis of the first trace unless their definition says otherwise.
    xAxis.group = 0;
    xAxis.labelType = 0;
}

ChartSettings::ChartSettings()
{
    titleFont.bold = 1;
    // Layout centres the title for this value; 0 puts it left and 2 right.
    titleFont.align = 1;
}

// TraceXRange reads the trace's own mode, so the mode is copied to the traces present now. A trace
// added later keeps the mode it came with.
void ChartSettings::SetXRangeMode(int mode)
{
    xRangeMode = mode;
    for (TraceDef& trace : traces) trace.xRangeMode = mode;
}

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Whether `text` is an optional sign, digits with an optional fraction (one side may be empty,
// not both) and an optional decimal exponent: the only forms people type into a range or band.
// The C library's reader would also take hexadecimal, infinities and other white space.
bool IsDecimalNumber(std::string_view text)
{
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t digits = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i) ++digits;
    if (i < text.size() && text[i] == '.')
        for (++i; i < text.size() && IsDigit(text[i]); ++i) ++digits;
    // Digits on both sides of the point are counted together, so "1." and ".5" pass and a lone "."
    // does not.
    if (digits == 0) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        const std::size_t start = i;
        while (i < text.size() && IsDigit(text[i])) ++i;
        // An exponent mark needs at least one digit after it: "2e3" passes, "2e" and "2e+" fail.
        if (i == start) return false;
    }
    return i == text.size();
}

}  // namespace

// Anything that is not a finite decimal number reads as 0, so callers cannot tell an empty field
// from a typed 0. Blanks and tabs around the number are dropped first, because IsDecimalNumber
// does not accept them.
double ReadNumber(const std::string& text)
{
    std::string_view core(text);
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!core.empty() && blank(core.front())) core.remove_prefix(1);
    while (!core.empty() && blank(core.back())) core.remove_suffix(1);
    double value = 0;
    if (!IsDecimalNumber(core) || !ParseDouble(core, value) || !std::isfinite(value)) return 0;
    return value;
}

gfChartEx::gfChartEx() { title_.SetFont(ChartFontToLogFont(settings_.titleFont)); }

void gfChartEx::SetDefinition(const ChartSettings& settings)
{
    // The old state goes before the new one is copied, so the argument must not refer to this
    // object's own settings_.
    settings_ = ChartSettings();
    traces_.clear();
    legend_.Clear();

    settings_ = settings;
    // Must run before the traces are built, since they copy their definitions, group numbers
    // included, from settings_.
    NormalizeGroups();
    plotColor_ = settings_.plotColor;
    frameColor_ = settings_.frameColor;

    const LOGFONTA axisTitleFont = ChartFontToLogFont(settings_.legendFont);
    for (std::size_t i = 0; i < settings_.traces.size(); ++i) {
        const TraceDef& def = settings_.traces[i];
        Trace trace;
        trace.def = def;
        trace.xScale.SetOrientation(0);
        trace.yScale.SetOrientation(1);
        for (gfScalePlate* scale : {&trace.xScale, &trace.yScale}) {
            scale->SetTitleFont(axisTitleFont);
            scale->SetColor(def.color);
        }
        trace.xScale.SetTitle(def.xAxis.title);
        trace.yScale.SetTitle(def.yAxis.title);
        trace.xScale.SetAbsoluteRow(def.xAxis.showAbsoluteRow);
        trace.xScale.SetElapsedRow(def.xAxis.showElapsedRow);
        // The first trace keeps the default side; Layout places the y axes of the others to the
        // right of the plot area.
        if (i > 0) trace.yScale.SetSide(1);
        const bool numericX = def.numericX == 1;
        // The y axis's mode decides the scale type of both axes. An x axis over time follows it in
        // modes 2 and 100 but keeps its default type in modes 0 and 1.
        switch (def.yAxis.scaleMode) {
        case 0:
            trace.yScale.SetType(SCALE_NICE);
            if (numericX) trace.xScale.SetType(SCALE_NICE);
            break;
        case 1:
            trace.yScale.SetType(SCALE_EXACT);
            if (numericX) trace.xScale.SetType(SCALE_EXACT);
            break;
        case 2:
            trace.xScale.SetType(SCALE_SPACING);
            // Draw sets the spacing again, before layout, for an axis whose own mode is 2.
            trace.xScale.SetTickSpacing(HmmToDeviceY(def.xAxis.step * 100));
            trace.yScale.SetType(SCALE_SPACING);
            trace.yScale.SetTickSpacing(HmmToDeviceY(def.yAxis.step * 100));
            break;
        case 100:
            trace.yScale.SetType(SCALE_FIXED);
            trace.yScale.SetFixedStep(def.yAxis.step);
            if (def.xAxis.scaleMode == 100) {
                trace.xScale.SetType(SCALE_FIXED);
                trace.xScale.SetFixedStep(def.xAxis.step);
            } else {
                CStepDefinition steps;
                steps.unit = TimeUnit(def.xAxis.scaleMode);
                const double count = std::trunc(def.xAxis.step);
                // The range is checked before the cast, as a value too large for an int must not
                // be converted. 2.7 becomes 2; 0.5, a negative step or one that is not a number
                // becomes 1.
                steps.count = count >= 1 && count < 1e6 ? static_cast<int>(count) : 1;
                trace.xScale.SetType(SCALE_TIME_STEPS);
                trace.xScale.SetStepDefinition(steps);
            }
            break;
        default: break;
        }
        if (!numericX) trace.xScale.SetLabelType(def.xAxis.labelType);
        // A trace's index here equals its index in settings_.traces; group numbers and the data
        // setters rely on that.
        traces_.push_back(std::move(trace));
    }

    for (const TraceDef& def : settings_.traces) legend_.AddLabel(def.name, settings_.legendFont.textColor, def.color, 1);
    legend_.SetFont(ChartFontToLogFont(settings_.legendFont));
    legend_.SetFontSize(settings_.legendFont.size);
    legend_.SetBackground(settings_.legendFont.backColor);
    legend_.SetBorder(0);
    legend_.SetTransparent(1);
    // Matches Layout, which gives the legend a strip at the bottom for the value 2.
    legend_.SetLayout(settings_.legendFont.align == 2 ? LEGEND_ROWS : LEGEND_VERTICAL);

    title_ = gfTextBox();
    title_.SetText(settings_.title);
    title_.SetFont(ChartFontToLogFont(settings_.titleFont));
    title_.SetFontSize(settings_.titleFont.size);
    title_.SetBackColor(settings_.titleFont.backColor);
    title_.SetTextColor(settings_.titleFont.textColor);
}

// Replaces every group number by the index of the trace at the end of its chain of links. With
// links 0, 0, 1 the third trace leads to the second and on to the first, so all three get group 0.
// A trace without a link becomes its own group. Afterwards the numbers are valid trace indexes,
// which GroupXRange needs when it looks up the group's trace.
void gfChartEx::NormalizeGroups()
{
    std::vector<TraceDef>& traces = settings_.traces;
    if (traces.empty()) return;
    traces[0].xAxis.group = 0;
    traces[0].yAxis.group = 0;
    const int n = static_cast<int>(traces.size());
    for (const bool x : {true, false}) {
        // The links are copied first because the loop below overwrites the group numbers it would
        // otherwise still be following.
        std::vector<int> links;
        for (const TraceDef& t : traces) {
            const int link = x ? t.xAxis.group : t.yAxis.group;
            // A link to no trace of the chart counts as none.
            links.push_back(link >= 0 && link < n ? link : -1);
        }
        for (int i = 0; i < n; ++i) {
            int current = i;
            int steps = 0;
            // A chain without a cycle ends in fewer than n steps. If the walk is still moving
            // after n, it has run into a cycle, and the trace gets a group of its own.
            while (links[current] != -1 && links[current] != current && steps < n) {
                current = links[current];
                ++steps;
            }
            const bool cycle = links[current] != -1 && links[current] != current;
            const int group = cycle ? i : current;
            (x ? traces[i].xAxis.group : traces[i].yAxis.group) = group;
        }
    }
}

// Copies the caller's points. An index without a trace, a negative count or a null pointer with a
// count above 0 changes nothing; a count of 0 empties the trace.
void gfChartEx::SetTraceData(int index, const std::pair<double, double>* points, int count, double from, double to)
{
    if (index < 0 || index >= static_cast<int>(traces_.size()) || count < 0) return;
    if (count > 0 && points == nullptr) return;
    PointArray copied;
    copied.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) copied.push_back(PointD{points[i].first, points[i].second});
    SetTraceData(index, std::move(copied), from, to);
}

void gfChartEx::SetTraceData(int index, PointArray points, double from, double to)
{
    if (index < 0 || index >= static_cast<int>(traces_.size())) return;
    Trace& trace = traces_[static_cast<std::size_t>(index)];
    // A source takes precedence over held points in CountOf and VisitPoints, so an old one would
    // hide the new points.
    trace.source.reset();
    PointList list;
    list.points = std::move(points);
    SetStatistics(trace, std::move(list), from, to);
}

// The points stay in the source, and the statistics read through all of it once here. A null
// source leaves the trace empty.
void gfChartEx::SetTraceSource(int index, std::shared_ptr<const PointSource> source, double from, double to)
{
    if (index < 0 || index >= static_cast<int>(traces_.size())) return;
    Trace& trace = traces_[static_cast<std::size_t>(index)];
    trace.source = std::move(source);
    SetStatistics(trace, PointList{}, from, to);
}

// Sources and traces are paired by index: surplus sources are ignored, and traces beyond the last
// source keep their data.
void gfChartEx::SetTraceSources(std::vector<std::shared_ptr<const PointSource>> sources, double from, double to)
{
    const std::size_t count = std::min(sources.size(), traces_.size());
    for (std::size_t i = 0; i < count; ++i) traces_[i].source = std::move(sources[i]);
    // Each call writes its own trace alone.
    platform::ForEachInParallel(count, [&](std::size_t i) { SetStatistics(traces_[i], PointList{}, from, to); });
}

namespace {

// The smallest and largest x and y of the points added so far.
struct Extent {
    bool any = false;
    double xMin = 0;
    double xMax = 0;
    double yMin = 0;
    double yMax = 0;

    void Add(double x0, double x1, double y0, double y1)
    {
        // The first values replace the initial zeros, which would otherwise count as a point at
        // the origin.
        if (!any) {
            *this = Extent{true, x0, x1, y0, y1};
            return;
        }
        xMin = std::min(xMin, x0);
        xMax = std::max(xMax, x1);
        yMin = std::min(yMin, y0);
        yMax = std::max(yMax, y1);
    }
    void Add(const PointD& p) { Add(p.x, p.x, p.y, p.y); }
    void Add(const Extent& e)
    {
        if (e.any) Add(e.xMin, e.xMax, e.yMin, e.yMax);
    }
};

}  // namespace

// The statistics of the trace's points (held in `list` or read from its source).
void gfChartEx::SetStatistics(Trace& trace, PointList list, double from, double to)
{
    // Stored before the walk, because VisitPoints and CountOf look for the points in the trace.
    trace.points = std::move(list);
    // A value of -1 at either end means that no range is requested.
    const bool requested = from != -1 && to != -1;
    trace.from = requested ? from : -1;
    trace.to = requested ? to : -1;
    // With a requested range, points outside it count once a later point lies inside it again:
    // `pending` holds those seen since the last inside point, across the stretches of a source,
    // and what is still pending at the end is left out.
    Extent counted;
    // Range 10 to 20 with x = 5, 12, 25, 15, 30: 5 comes before any inside point and is dropped,
    // 25 counts once 15 follows it, and 30 stays pending. The extent in x is 12 to 25.
    Extent pending;
    VisitPoints(trace, [&](std::span<const PointD> stretch) {
        for (const PointD& p : stretch) {
            // Points that are not finite would make every range unusable.
            if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
            if (!requested || (from <= p.x && p.x <= to)) {
                if (pending.any) {
                    counted.Add(pending);
                    pending = Extent{};
                }
                counted.Add(p);
            } else if (counted.any) {
                pending.Add(p);
            }
        }
    });
    PointList& stats = trace.points;
    stats.empty = counted.any ? 0 : 1;
    if (counted.any) {
        stats.xMin = counted.xMin;
        stats.xMax = counted.xMax;
        stats.yMin = counted.yMin;
        stats.yMax = counted.yMax;
    } else if (requested && (CountOf(trace) != 0 || (from >= 0 && to >= 0))) {
        // The trace stays marked as empty, but TraceXRange reads xMin and xMax of a numeric axis
        // without looking at that mark.
        stats.xMin = from;
        stats.xMax = to;
    }
}

std::size_t gfChartEx::CountOf(const Trace& trace)
{
    return trace.source != nullptr ? trace.source->Size() : trace.points.points.size();
}

// Hands over the points in order: held points in one piece, those of a source in stretches of at
// most kStretch through one reused buffer. The span is therefore valid only during the call to
// visit, and visit does not run when there are no points.
void gfChartEx::VisitPoints(const Trace& trace, const std::function<void(std::span<const PointD>)>& visit)
{
    if (trace.source == nullptr) {
        if (!trace.points.points.empty()) visit(trace.points.points);
        return;
    }
    const std::size_t count = trace.source->Size();
    std::vector<PointD> stretch(std::min(count, kStretch));
    for (std::size_t first = 0; first < count; first += stretch.size()) {
        // The last stretch is cut to what remains, so Read is not asked for points beyond Size.
        const std::span<PointD> out(stretch.data(), std::min(stretch.size(), count - first));
        trace.source->Read(first, out);
        visit(out);
    }
}

// The index must be below CountOf; it is not checked here.
PointD gfChartEx::PointAt(const Trace& trace, std::size_t index)
{
    if (trace.source == nullptr) return trace.points.points[index];
    PointD p;
    trace.source->Read(index, std::span<PointD>(&p, 1));
    return p;
}

// An invalid range means that the trace has nothing to add to its group. An index without a trace
// throws, through at().
ValueRange gfChartEx::TraceXRange(int index) const
{
    const Trace& t = traces_.at(static_cast<std::size_t>(index));
    const PointList& p = t.points;
    const bool hasPoints = p.empty == 0;
    // This mode goes by the data alone and comes before the test for a numeric axis, so it also
    // applies there.
    if (t.def.xAxis.rangeMode == 3) return hasPoints ? Widened(p.xMin, p.xMax) : ValueRange{};
    if (t.def.numericX == 1) return ValueRange{p.xMin, p.xMax, true};
    const bool hasRequest = t.from >= 0 && t.to >= 0;
    // Mode 0 prefers the requested range and falls back on the data; mode 1 does the reverse.
    // Other modes show one day from 0.
    switch (t.def.xRangeMode) {
    case 0:
        if (hasRequest) return ValueRange{t.from, t.to, true};
        return hasPoints ? ValueRange{p.xMin, p.xMax, true} : ValueRange{};
    case 1:
        if (hasPoints) return ValueRange{p.xMin, p.xMax, true};
        return hasRequest ? ValueRange{t.from, t.to, true} : ValueRange{};
    default: return ValueRange{0, kDay, true};
    }
}

ValueRange gfChartEx::TraceYRange(int index) const
{
    const Trace& t = traces_.at(static_cast<std::size_t>(index));
    const PointList& p = t.points;
    const bool hasPoints = p.empty == 0;
    switch (t.def.yAxis.rangeMode) {
    // Starts at 0 and ends no lower than 0: data from -5 to -1 gives 0 to 0, which GroupYRange
    // opens up to 10.
    case 1: return hasPoints ? ValueRange{0, std::max(p.yMax, 0.0), true} : ValueRange{};
    case 2: {
        double a = ReadNumber(t.def.yAxis.rangeMin);
        double b = ReadNumber(t.def.yAxis.rangeMax);
        // Typed limits may come in either order, and an unreadable one counts as 0. The range is
        // valid even without points.
        if (a > b) std::swap(a, b);
        return ValueRange{a, b, true};
    }
    case 3: return hasPoints ? Widened(p.yMin, p.yMax) : ValueRange{};
    default: return hasPoints ? ValueRange{p.yMin, p.yMax, true} : ValueRange{};
    }
}

std::vector<int> gfChartEx::GroupMembers(int group, bool xAxis) const
{
    std::vector<int> members;
    for (int i = 0; i < TraceCount(); ++i) {
        const AxisDef& axis = xAxis ? traces_[static_cast<std::size_t>(i)].def.xAxis : traces_[static_cast<std::size_t>(i)].def.yAxis;
        // The group's own trace belongs to it whatever its group number says. The members come in
        // rising order of index, on which the rounding in the group ranges depends.
        if (i == group || axis.group == group) members.push_back(i);
    }
    return members;
}

// The smallest range that covers the members' valid ranges. Each member gets the same answer, so
// traces on a shared axis are drawn to one scale.
std::pair<double, double> gfChartEx::GroupXRange(int index) const
{
    const Trace& t = traces_.at(static_cast<std::size_t>(index));
    const int group = t.def.xAxis.group < 0 ? index : t.def.xAxis.group;
    bool valid = false;
    double from = 0;
    double to = 0;
    for (const int i : GroupMembers(group, true)) {
        const ValueRange r = TraceXRange(i);
        if (r.valid) {
            from = valid ? std::min(from, r.from) : r.from;
            to = valid ? std::max(to, r.to) : r.to;
            valid = true;
        }
        const AxisDef& axis = traces_[static_cast<std::size_t>(i)].def.xAxis;
        // Moves the lower end reached so far to a whole step, so that fixed steps start on a
        // multiple: 130 with a step of 60 becomes 120. The upper end stays.
        if (valid && axis.scaleMode == 100) from = RoundDownTo(from, axis.step);
    }
    const bool numeric = traces_[static_cast<std::size_t>(group)].def.numericX == 1;
    if (!valid) {
        from = 0;
        to = numeric ? 1000 : kDay;
    }
    // Equal ends would leave the scale without a length, so the range grows upwards by its default
    // span.
    if (SameTo5(from, to)) to += numeric ? 1000 : kDay;
    return {from, to};
}

// Works like GroupXRange, with two additions: a member with range mode 1 brings the axis down to
// 0, and the marks of the reference lines are included in every group.
std::pair<double, double> gfChartEx::GroupYRange(int index) const
{
    const Trace& t = traces_.at(static_cast<std::size_t>(index));
    const int group = t.def.yAxis.group < 0 ? index : t.def.yAxis.group;
    bool valid = false;
    bool fromZero = false;
    double from = 0;
    double to = 0;
    for (const int i : GroupMembers(group, false)) {
        const AxisDef& axis = traces_[static_cast<std::size_t>(i)].def.yAxis;
        const ValueRange r = TraceYRange(i);
        if (r.valid) {
            from = valid ? std::min(from, r.from) : r.from;
            to = valid ? std::max(to, r.to) : r.to;
            valid = true;
        }
        // Once a member in mode 1 has been passed, the lower end is no longer rounded; it is
        // settled after the loop.
        if (valid && axis.scaleMode == 100 && !fromZero && axis.rangeMode != 1) from = RoundDownTo(from, axis.step);
        if (axis.rangeMode == 1) fromZero = true;
    }
    for (const ReferenceLine& line : settings_.referenceLines) {
        // Each mark counts on its own: a band open at one end still shows its other mark.
        for (const double mark : {line.value - line.lower, line.value + line.upper}) {
            if (!std::isfinite(mark)) continue;
            from = valid ? std::min(from, mark) : mark;
            to = valid ? std::max(to, mark) : mark;
            valid = true;
        }
    }
    if (!valid) {
        from = 0;
        to = 10;
    }
    // Lowers a positive start to 0 but keeps a negative one that another member needs.
    if (fromZero && from > 0) from = 0;
    if (SameTo5(from, to)) to += 10;
    return {from, to};
}

// The first trace counts as drawing its axis even when that is marked invisible; a later one must
// be visible and lead its own group. Layout and Draw both ask here, so that room is reserved for
// exactly the axes drawn.
bool gfChartEx::DrawsOwnXAxis(int index) const
{
    const AxisDef& axis = traces_.at(static_cast<std::size_t>(index)).def.xAxis;
    return index == 0 || (axis.visible != 0 && (axis.group == index || axis.group == -1));
}

bool gfChartEx::DrawsOwnYAxis(int index) const
{
    const AxisDef& axis = traces_.at(static_cast<std::size_t>(index)).def.yAxis;
    return index == 0 || (axis.visible != 0 && (axis.group == index || axis.group == -1));
}

// Counts points whatever their values, so a trace holding just values that are not finite still
// has data.
bool gfChartEx::HasData() const
{
    return std::any_of(traces_.begin(), traces_.end(), [](const Trace& t) { return CountOf(t) != 0; });
}

}  // namespace Generator
