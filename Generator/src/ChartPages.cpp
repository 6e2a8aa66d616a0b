// The chart and legend report objects and the chart pages creator.
#include "Generator/ChartPages.h"

#include "ElementLookup.h"
#include "Generator/AxisLabels.h"
#include "Generator/Units.h"
#include "Tessel/PageElements.h"
#include "Tessel/ReportDocument.h"
#include "platform/recording_clock.h"
#include "platform/systemtime.h"

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <ctime>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <tuple>
#include <utility>
#include <vector>

namespace Generator {

namespace {

// The two heights are in millimetres, as all RepRect values here are, and are upper limits:
// MakeChart lowers them where the page body leaves less room.
constexpr double kSetpointChartHeight = 120;
constexpr double kEnergyChartHeight = 150;

// Chart and legend draw with the resolution of the device they are drawn on.
void UseDeviceResolution(const DeviceContext& dc)
{
    // The resolution is set outside any object and read back by OutputResolutionX and
    // OutputResolutionY, so it stays in force after the drawing. Each DrawContent sets it again
    // before it measures or draws.
    SetOutputResolution(dc.LogPixelsX(), dc.LogPixelsY());
    SetNonPrinterOutput(dc.IsPrinting() ? 0 : 1);
}

// A rectangle in device units, kept as doubles and given by its edges rather than by width and
// height.
struct DeviceRect {
    double left;
    double top;
    double right;
    double bottom;
};

// Right and bottom are the converted left and top plus the converted width and height, with no
// rounding to whole device units on the way.
DeviceRect Unrounded(const DeviceContext& dc, const RepRect& r)
{
    const double left = MmToDeviceX(dc, r.x);
    const double top = MmToDeviceY(dc, r.y);
    return DeviceRect{left, top, left + MmToDeviceX(dc, r.width), top + MmToDeviceY(dc, r.height)};
}

// Builds the marks of one setpoint. The lower limit changes sign, so a low of 2.0 is kept as -2.0,
// while the upper one is taken as it is. A time without an instant becomes -1 through ToSeconds.
ChartMarker MarkerOf(double value, double high, double low, std::int64_t crossing, std::int64_t stableStart,
                     std::int64_t stableEnd)
{
    ChartMarker marker;
    marker.value = value;
    marker.upper = high;
    // A setpoint without a lower limit has no lower mark: the lowest double it stands for would
    // stretch the value axis over every double there is.
    marker.lower = low == ReportTessel::VeskReportDef::TemperatureRange::NO_LIMIT ? std::numeric_limits<double>::infinity()
                                                                                  : -low;
    marker.markTimes = {CChartsPagesCreator::ToSeconds(crossing), CChartsPagesCreator::ToSeconds(stableStart),
                        CChartsPagesCreator::ToSeconds(stableEnd)};
    return marker;
}

// The third field of SYSTEMTIME is the day of the week and the fourth the day of the month, so
// this is Thursday, 1 January 1970, at 00:00. Subtracting it moves a count of milliseconds from
// 1601 to one from 1970.
const std::int64_t kUnixEpochMs = platform::ToMillis1601(SYSTEMTIME{1970, 1, 4, 1, 0, 0, 0, 0});

// The subtraction is done in whole milliseconds and only the difference becomes a double, so
// fractions of a second are kept: an instant 1500 ms after the epoch gives 1.5.
double UnixSeconds(std::int64_t instantMs) { return static_cast<double>(instantMs - kUnixEpochMs) / 1000.0; }

// A line's values as chart points (seconds since 1970 UTC, value), worked out each time the chart
// reads them: the line stays the report document's, the chart holds no copy. Its times are
// instants, so a point is one subtraction, and the readings of an hour a clock shows twice lie
// where they were taken whatever the clock says of them.
class TrendLinePoints final : public PointSource {
public:
    // `values` must outlive the chart's drawing (the report document outlives its pages' output).
    explicit TrendLinePoints(const ReportTessel::TrendValues& values) : values_(values) {}

    std::size_t Size() const override { return values_.size(); }

    // Fills the whole of `out` with the points from index `first` on. There is no range check, so
    // the caller must keep first + out.size() within Size().
    void Read(std::size_t first, std::span<PointD> out) const override
    {
        const std::span<const double> y = values_.Values();
        for (std::size_t i = 0; i < out.size(); ++i) {
            const std::size_t k = first + i;
            const std::int64_t ms = values_.TimeMs(k);
            // kWholeTime is the mark for a reading whose time is held as calendar fields instead
            // of milliseconds. It must be tested before any arithmetic, or the mark itself would
            // be plotted as a time.
            out[i] = PointD{ms != ReportTessel::TrendValues::kWholeTime ? UnixSeconds(ms) : WholeSeconds(values_.Time(k)),
                            y[k]};
        }
    }

private:
    // A time kept whole holds the fields of its instant at UTC; one not set or out of the
    // calendar lies before every chart (-1).
    static double WholeSeconds(const SYSTEMTIME& t)
    {
        // The check comes before the conversion, so ToMillis1601 gets only fields that form a real
        // date and time.
        if (platform::IsTimeNotSet(t) || !platform::IsValidSystemTime(t)) return -1.0;
        return UnixSeconds(platform::ToMillis1601(t));
    }

    // A reference, not a copy: the values must stay where they are for as long as the chart may
    // read its points.
    const ReportTessel::TrendValues& values_;
};

}  // namespace

// --- CChartGraph ---------------------------------------------------------------------------

void CChartGraph::SetTracePoints(int trace, const std::vector<std::pair<double, double>>& points, double start,
                                 double end)
{
    // An empty vector is passed as a null pointer with a count of 0, so the result does not depend
    // on what data() returns for it.
    chart_.SetTraceData(trace, points.empty() ? nullptr : points.data(), static_cast<int>(points.size()), start, end);
}

void CChartGraph::SetTracePoints(int trace, PointArray points, double start, double end)
{
    chart_.SetTraceData(trace, std::move(points), start, end);
}

// The source is shared, so the chart keeps it alive after the caller lets go of it. That does not
// extend to data the source only refers to, as TrendLinePoints does.
void CChartGraph::SetTraceSource(int trace, std::shared_ptr<const PointSource> source, double start, double end)
{
    chart_.SetTraceSource(trace, std::move(source), start, end);
}

void CChartGraph::SetTraceSources(std::vector<std::shared_ptr<const PointSource>> sources, double start, double end)
{
    chart_.SetTraceSources(std::move(sources), start, end);
}

// The resolution is set first, then the rectangle is worked out for the same device. The
// millimetre rectangle is converted anew at each drawing, so one chart can be drawn on screen and
// printer in turn.
void CChartGraph::DrawContent(DeviceContext* dc)
{
    if (dc == nullptr) return;
    UseDeviceResolution(*dc);
    const DeviceRect r = Unrounded(*dc, rect_);
    chart_.SetZoom(1.0);
    chart_.SetRect(r.left, r.top, r.right, r.bottom);
    chart_.SetNoDataText(noDataText_.empty() ? "No data" : noDataText_);
    chart_.Draw(*dc);
}

// --- CLegend -------------------------------------------------------------------------------

CLegend::CLegend()
{
    // A white, transparent background and a layout in rows. The rows matter to
    // GetItemCountsPerPage, which takes labels with the same y as one row.
    labels_.SetBackground(RGB(255, 255, 255));
    labels_.SetBorderColor(0);
    labels_.SetBorder(1);
    labels_.SetTransparent(1);
    labels_.SetLayout(LEGEND_ROWS);
    font_.lfHeight = 8;
    std::strncpy(font_.lfFaceName, "Arial", sizeof font_.lfFaceName - 1);
}

// Labels keep the order in which they are added, and GetItemCountsPerPage counts them in that
// order. AddLegends relies on this when it cuts the traces into pages.
void CLegend::AddItem(const std::string& name, const void* /*data*/, COLORREF colour)
{
    labels_.AddLabel(name, 0, colour, 1);
}

// A positive lfHeight is taken as a size in points and replaces fontSize_. Zero or a negative
// height leaves the size as it was. A SetFontSize call meant to win must therefore come after this
// one.
void CLegend::SetFont(const LOGFONTA& font)
{
    font_ = font;
    if (font.lfHeight > 0) fontSize_ = font.lfHeight;
}

void CLegend::SetFontSize(int points) { fontSize_ = points; }

// Device sizes of the labels follow the output resolution, so the font is given again for every
// resolution the legend is arranged at.
void CLegend::Arrange(double dpiX, double dpiY, const RepRect& rect)
{
    // This must come before PointsToDevice, which turns points into device units by the current
    // output resolution.
    SetOutputResolution(dpiX, dpiY);
    LOGFONTA font = font_;
    // A negative lfHeight asks Windows for a character height without the internal leading. 8
    // points at 96 dpi are 8 * 96 / 72, about 10.7 pixels.
    font.lfHeight = -PointsToDevice(fontSize_);
    labels_.SetFont(font);
    labels_.SetFontSize(fontSize_);
    labels_.SetZoom(1.0);
    // Millimetres become pixels through 25.4 mm to the inch: at 96 dpi, 50.8 mm are 192 pixels.
    const double left = rect.x * dpiX / 25.4;
    const double top = rect.y * dpiY / 25.4;
    labels_.SetRect(left, top, left + rect.width * dpiX / 25.4, top + rect.height * dpiY / 25.4);
}

void CLegend::DrawContent(DeviceContext* dc)
{
    if (dc == nullptr) return;
    UseDeviceResolution(*dc);
    Arrange(dc->LogPixelsX(), dc->LogPixelsY(), rect_);
    // Turns off the border the constructor turned on, so the legend is drawn without a frame.
    labels_.SetBorder(0);
    labels_.Draw(*dc);
}

// Lays the labels out in one run at a fixed 96 dpi and then cuts that run at the bottom of the
// page body. counts[0] belongs to the space given by the legend's own rectangle, each further
// entry to a new page that starts at the top of the body. With no labels, counts is left
// untouched.
void CLegend::GetItemCountsPerPage(std::vector<int>& counts)
{
    constexpr double kDpi = 96;
    // Arrange overwrites the shared output resolution, so the values in force are saved here and
    // put back right after it.
    const double savedX = OutputResolutionX();
    const double savedY = OutputResolutionY();
    SetNonPrinterOutput(1);
    Arrange(kDpi, kDpi, rect_);
    SetOutputResolution(savedX, savedY);

    std::vector<PointD> positions = labels_.GetLabelPositions();
    if (positions.empty()) return;
    const double top = body_.y * kDpi / 25.4;
    const double bottom = (body_.y + body_.height) * kDpi / 25.4;
    // Moves all labels from `from` on up by dy. The labels behind a page break keep their
    // distances and are then measured as if they began at the top of the next page.
    auto shiftFrom = [&positions](std::size_t from, double dy) {
        for (std::size_t k = from; k < positions.size(); ++k) positions[k].y -= dy;
    };

    // If not even the first label fits below the chart, the first page gets 0 and counting starts
    // on the next. The 0 has to stay in the list, since it tells AddLegends to leave the chart's
    // page without a legend.
    if (positions[0].y + labels_.GetLabelHeight(0) <= bottom) {
        counts.push_back(1);
    } else {
        shiftFrom(0, positions[0].y - top);
        counts.push_back(0);
        counts.push_back(1);
        if (positions.size() == 1) return;
    }
    for (std::size_t j = 1; j < positions.size(); ++j) {
        const double height = labels_.GetLabelHeight(static_cast<int>(j));
        // A break may come only where a new row begins, so labels side by side stay on one page.
        // Example with a bottom of 940 and labels 15 high at 900, 915 and 930: the third would end
        // at 945, so it moves to the top of the next page and the counts are 2 and 1.
        if (positions[j].y != positions[j - 1].y && positions[j].y + height > bottom) {
            shiftFrom(j, positions[j].y - top);
            counts.push_back(1);
        } else {
            ++counts.back();
        }
    }
}

// --- fonts ---------------------------------------------------------------------------------

ChartFont ToChartFont(const ReportTessel::TextParamDef& style)
{
    ChartFont font;
    font.face = std::string(style.FaceName());
    font.charset = style.lfCharSet;
    // Bold is exactly 700, the same weight ToLogFont writes back for a bold font.
    font.bold = style.lfWeight == 700 ? 1 : 0;
    font.italic = style.lfItalic != 0 ? 1 : 0;
    font.underline = 0;
    font.textColor = static_cast<COLORREF>(style.FgColor);
    font.backColor = static_cast<COLORREF>(style.BgColor);
    font.align = style.Align;
    return font;
}

LOGFONTA ToLogFont(const ChartFont& font)
{
    LOGFONTA out{};
    // The structure is zeroed and at most one character less than its size is copied, so a longer
    // face name is cut but still ends in a null.
    std::strncpy(out.lfFaceName, font.face.c_str(), sizeof out.lfFaceName - 1);
    // The height is the positive size in points, not device units. CLegend::SetFont expects it so,
    // and Arrange does the conversion.
    out.lfHeight = font.size;
    out.lfWeight = font.bold != 0 ? 700 : 400;
    out.lfItalic = static_cast<std::uint8_t>(font.italic);
    out.lfUnderline = static_cast<std::uint8_t>(font.underline);
    out.lfCharSet = static_cast<std::uint8_t>(font.charset);
    return out;
}

// --- CChartsPagesCreator -------------------------------------------------------------------

double CChartsPagesCreator::ToSeconds(std::int64_t instant)
{
    return instant == ReportTessel::kNoInstant ? -1.0 : UnixSeconds(instant);
}

// Gives null when there is no report document, so users of the clock must be ready for that.
std::shared_ptr<const platform::RecordingClock> CChartsPagesCreator::RecordingClock() const
{
    const ReportTessel::ReportDocument* report = document_->GetReportDocument();
    return report != nullptr ? report->GetRecordingClock() : nullptr;
}

// Each step appends its pages at the end of the document, so the order of these calls is the order
// of the charts in the report.
void CChartsPagesCreator::Create()
{
    PageSetup setup;
    document_->GetPageSetup(setup);
    if ((setup.SectionBits & ReportTessel::content::kSetpointCharts) != 0) AddSetPointsCharts();
    if ((setup.SectionBits & ReportTessel::content::kSummaryChart) != 0) AddSetPointsSummaryChart();
    if ((setup.SectionBits & ReportTessel::content::kEnergyTrend) != 0) AddEnergyChart();
}

// Builds one chart, hands it to the document and returns a pointer for further settings; the
// caller must not delete it. `definition` is filled for the caller too, whose legend needs the
// names and colours of its traces. `lines` must belong to the report document, because the chart's
// sources refer to their values.
CChartGraph* CChartsPagesCreator::MakeChart(double height, const std::string& title,
                                            const ReportTessel::TextParamDef& titleStyle,
                                            const std::vector<ReportTessel::TrendLine>& lines,
                                            std::vector<ChartMarker> markers, bool energy, std::int64_t start,
                                            std::int64_t end, const std::string& noDataText,
                                            const std::string& repeatedTimeText, ChartDefinition& definition)
{
    CRepDocument& doc = *document_;
    PageSetup setup;
    doc.GetPageSetup(setup);
    auto chart = std::make_unique<CChartGraph>();
    // The page count is the index of the page that comes next, as pages count from 0. The chart is
    // thus placed on a page that does not exist yet, and the caller has to call AddPage
    // afterwards.
    chart->SetPage(doc.GetPageCount());
    // A chart is as tall as its kind, or as the page body where that is less: on a small or
    // landscape sheet it ran on over the footer and off the page. Its legend follows it, on the
    // next page when no room is left below.
    const double top = setup.MarginTop + setup.HeaderHeight;
    const RepRect body = doc.GetBodyRect();
    // With 100 mm of body below `top`, a setpoint chart of 120 mm becomes 100 mm high; with 200 mm
    // it stays at 120.
    height = std::min(height, body.y + body.height - top);
    chart->SetRect(setup.MarginLeft, top, setup.Width - setup.MarginLeft - setup.MarginRight, height);

    // Clears whatever the caller's definition held, so that no traces from an earlier chart remain
    // in it.
    definition = ChartDefinition{};
    definition.title = title;
    definition.titleFont = ToChartFont(titleStyle);
    definition.gridColor = RGB(192, 192, 192);
    const std::shared_ptr<const platform::RecordingClock> clock = RecordingClock();
    const double from = ToSeconds(start);
    const double to = ToSeconds(end);
    // Over more than a day the times of day alone repeat and read as one day (a two-week survey
    // ran "00:00:00 to 23:59:59"), and across midnight they run backwards ("23:44 00:07") with
    // no word of the second date: each label then shows its date above its time.
    const auto dateOf = [&](double seconds) {
        // The date is read by the recording's clock, so midnight here is midnight where the
        // readings were taken. Rounding goes down, which keeps the last fraction of a second
        // before midnight on its own day.
        const std::optional<std::tm> fields = LocalFields(static_cast<long long>(std::floor(seconds)), clock.get());
        return fields ? std::optional<std::tuple<int, int, int>>({fields->tm_year, fields->tm_mon, fields->tm_mday})
                      : std::nullopt;
    };
    const bool otherDate = dateOf(from) != dateOf(to);
    // From 08:00 to 17:00 on one date the labels show times only. From 23:44 to 00:07 is just 23
    // minutes, but the dates differ, so they show dates as well. A start of -1, meaning no
    // instant, always gives times only.
    const bool days = from >= 0 && (to - from > 86400.0 || (to > from && otherDate));
    const int timeLabels = days ? LABEL_DATE_TIME : LABEL_TIME;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        ChartTrace trace;
        trace.liveEnd = 100;
        trace.xAxis.group = 0;
        trace.xAxis.scaleMode = 1;
        trace.xAxis.rangeMode = 0;
        trace.xAxis.labelType = timeLabels;
        trace.yAxis.group = 0;
        trace.yAxis.scaleMode = 0;
        trace.yAxis.rangeMode = 0;
        // The energy chart gives every trace after the third phases its own value axis.
        if (energy && i > 2) trace.yAxis.group = -1;
        trace.name = lines[i].Name;
        // The colour follows the line's position, and the legend later takes it from the trace, so
        // both show the same one.
        trace.color = doc.GetPaletteColor(static_cast<int>(i));
        trace.lineWidth = 1;
        definition.traces.push_back(trace);
    }
    definition.SetXRangeMode(0);
    // Only the energy chart draws its legend itself. The other charts get separate CLegend objects
    // from AddLegends.
    definition.showLegend = energy ? 1 : 0;
    definition.legendFont.align = scaleFontAlign_;
    definition.legendFont.size = fontSize_;
    definition.frameColor = kNoColor;
    definition.referenceLines = std::move(markers);
    chart->SetChartDefinition(definition);
    chart->SetNoDataText(noDataText);
    // Dates on the time axis are written as the report's other dates are: the built-in day-first
    // 03/04/24 reads as the 4th of March in a report whose dates run month first.
    if (const ReportTessel::ReportDocument* report = doc.GetReportDocument()) {
        ReportTessel::OutputDef output;
        report->GetOutputDef(&output);
        LabelFormats formats;
        formats.dateFormat = output.DateFormat;
        formats.clock = clock;
        formats.repeatedTimeText = repeatedTimeText;
        chart->SetXLabelFormats(formats);
    }

    std::vector<std::shared_ptr<const PointSource>> sources;
    if (!lines.empty()) {
        // One source for each line, in the same order as the traces above, so that source i
        // belongs to trace i.
        for (const ReportTessel::TrendLine& line : lines) sources.push_back(std::make_shared<TrendLinePoints>(line.Values));
    }
    chart->SetTraceSources(std::move(sources), from, to);
    // The document takes the chart over here; the raw pointer is kept only so that the caller can
    // go on using it.
    CChartGraph* raw = chart.release();
    doc.AddObject(raw);
    return raw;
}

void CChartsPagesCreator::AddSetPointsCharts()
{
    CRepDocument& doc = *document_;
    const auto& list = FetchElement<ReportTessel::TrendList>(doc, "CChartsPagesCreator::AddSetPointsCharts", "TrendList");
    for (const ReportTessel::Trend& trend : list.Trends) {
        const int p = doc.GetPageCount();
        ChartDefinition definition;
        // Two sets of times go in: MarkTime1 and MarkTime2 bound the time axis, while StartTime,
        // MiddleTime and EndTime are the three marks drawn with the setpoint.
        CChartGraph* chart = MakeChart(
            kSetpointChartHeight, trend.Name, trend.TextParam, trend.Lines,
            {MarkerOf(trend.SetpointValue, trend.ToleranceHigh, trend.ToleranceLow, trend.StartTime, trend.MiddleTime,
                      trend.EndTime)},
            false, trend.MarkTime1, trend.MarkTime2, list.NoDataText, list.RepeatedTimeText, definition);
        // The chart's page must exist before AddLegends runs, since that may append more pages and
        // takes the last one as its target.
        doc.AddPage();
        AddLegends(p, 0, definition.traces, chart->GetRect().y + chart->GetRect().height,
                   ToLogFont(definition.legendFont), fontSize_);
    }
}

void CChartsPagesCreator::AddSetPointsSummaryChart()
{
    CRepDocument& doc = *document_;
    const auto& list =
        FetchElement<ReportTessel::TrendList>(doc, "CChartsPagesCreator::AddSetPointsSummaryChart", "TrendList");
    // Without trends there is neither chart nor page. The check stands before MakeChart because
    // that would already add a chart to the document.
    if (list.Trends.empty()) return;
    const int p = doc.GetPageCount();
    std::vector<ChartMarker> markers;
    // All setpoints share this one chart, so each adds its own marker to the list.
    for (const ReportTessel::TrendSetpointInfo& info : list.Summary.SetpointInfos) {
        markers.push_back(MarkerOf(info.SetpointValue, info.ToleranceHigh, info.ToleranceLow, info.StartTime,
                                   info.MiddleTime, info.EndTime));
    }
    ChartDefinition definition;
    CChartGraph* chart = MakeChart(kSetpointChartHeight, list.Title, list.TextParam, list.Summary.Lines,
                                   std::move(markers), false, list.Summary.StartTime, list.Summary.EndTime,
                                   list.NoDataText, list.RepeatedTimeText, definition);
    // The chart and its legends get the same page type, including legends that run over to further
    // pages.
    chart->SetPageType(PAGE_TYPE_SUMMARY_TREND);
    doc.AddPage();
    AddLegends(p, PAGE_TYPE_SUMMARY_TREND, definition.traces, chart->GetRect().y + chart->GetRect().height,
               ToLogFont(definition.legendFont), fontSize_);
}

// There are no setpoint markers and no AddLegends call here: the `true` passed to MakeChart makes
// the chart show its own legend.
void CChartsPagesCreator::AddEnergyChart()
{
    CRepDocument& doc = *document_;
    const auto& energy = FetchElement<ReportTessel::EnergyTrend>(doc, "CChartsPagesCreator::AddEnergyChart", "EnergyTrend");
    ChartDefinition definition;
    MakeChart(kEnergyChartHeight, energy.Title, energy.TextParam, energy.Lines, {}, true, energy.StartTime,
              energy.EndTime, energy.NoDataText, energy.RepeatedTimeText, definition);
    doc.AddPage();
}

void CChartsPagesCreator::AddLegends(int page, int pageType, const std::vector<ChartTrace>& traces, double chartBottom,
                                     const LOGFONTA& font, int fontSize)
{
    CRepDocument& doc = *document_;
    const RepRect body = doc.GetBodyRect();
    std::vector<int> counts;
    {
        // A legend used only for measuring and never added to the document. Its rectangle, items
        // and fonts must be set as AddLegend sets them, or the counts would not fit the legends
        // that are drawn.
        CLegend probe;
        probe.SetRect(body.x, chartBottom, body.width, body.y + body.height - chartBottom);
        probe.SetBodyRect(body);
        for (const ChartTrace& trace : traces) probe.AddItem(trace.name, nullptr, trace.color);
        probe.SetFont(font);
        probe.SetFontSize(fontSize);
        probe.GetItemCountsPerPage(counts);
    }
    std::size_t next = 0;
    int target = page;
    double y = chartBottom;
    for (std::size_t k = 0; k < counts.size(); ++k) {
        // A first count of 0 means nothing fits below the chart. With counts 0 and 5, the chart's
        // page gets no legend and all five traces go to a new page.
        if (counts[k] <= 0) continue;
        // Any entry after the first opens a page of its own, where the legend starts at the top of
        // the body instead of under the chart.
        if (k > 0) {
            doc.AddPage();
            target = doc.GetPageCount() - 1;
            y = body.y;
        }
        // The limit to traces.size() keeps the slice within the list whatever the counts add up
        // to.
        const std::size_t end = std::min(traces.size(), next + static_cast<std::size_t>(counts[k]));
        AddLegend(target, pageType, std::vector<ChartTrace>(traces.begin() + static_cast<std::ptrdiff_t>(next),
                                                            traces.begin() + static_cast<std::ptrdiff_t>(end)),
                  y, font, fontSize);
        next = end;
    }
}

void CChartsPagesCreator::AddLegend(int page, int pageType, const std::vector<ChartTrace>& traces, double y,
                                    const LOGFONTA& font, int fontSize)
{
    const RepRect body = document_->GetBodyRect();
    auto legend = std::make_unique<CLegend>();
    legend->SetPage(page);
    // The legend reaches from y to the bottom of the body, so a lower start leaves it less height.
    legend->SetRect(body.x, y, body.width, body.y + body.height - y);
    legend->SetBodyRect(body);
    legend->SetPageType(pageType);
    for (const ChartTrace& trace : traces) legend->AddItem(trace.name, nullptr, trace.color);
    // SetFont may replace the size by the font's height, so SetFontSize has to follow it.
    legend->SetFont(font);
    legend->SetFontSize(fontSize);
    document_->AddObject(legend.release());
}

}  // namespace Generator
