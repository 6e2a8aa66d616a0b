// The trend charts of a report: the chart and legend report objects that wrap the chart engine,
// and the creator of the set-point, summary and energy chart pages.
#pragma once

#include "Generator/Chart.h"
#include "Generator/PageModel.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace platform {
struct RecordingClock;
}

namespace ReportTessel {
struct TextParamDef;
struct TrendLine;
}  // namespace ReportTessel

namespace Generator {

// One chart across its rectangle.
class CChartGraph : public CRepObject {
public:
    void DrawContent(DeviceContext* dc) override;
    void SetChartDefinition(const ChartDefinition& definition) { chart_.SetDefinition(definition); }
    // Start and end (seconds; -1 for none) bound the trace's range when neither is -1.
    void SetTracePoints(int trace, const std::vector<std::pair<double, double>>& points, double start, double end);
    // The same with the points handed over to the chart instead of copied.
    void SetTracePoints(int trace, PointArray points, double start, double end);
    // The points read from the source when the chart needs them, never copied into it.
    void SetTraceSource(int trace, std::shared_ptr<const PointSource> source, double start, double end);
    // The same for the first sources.size() traces at once (see gfChartEx::SetTraceSources).
    void SetTraceSources(std::vector<std::shared_ptr<const PointSource>> sources, double start, double end);
    const gfChartEx& Chart() const { return chart_; }
    // What the chart says in its plot when no trace holds a point (empty: "No data").
    void SetNoDataText(const std::string& text) { noDataText_ = text; }
    void SetXLabelFormats(const LabelFormats& formats) { chart_.SetXLabelFormats(formats); }

private:
    gfChartEx chart_;
    std::string noDataText_;
};

// The legend of a chart: one entry per trace flowing in rows, split over pages by whole rows.
class CLegend : public CRepObject {
public:
    CLegend();
    void DrawContent(DeviceContext* dc) override;
    void AddItem(const std::string& name, const void* data, COLORREF colour);
    // The height field holds the size in points.
    void SetFont(const LOGFONTA& font);
    void SetFontSize(int points);
    void SetBodyRect(const RepRect& body) { body_ = body; }
    // Entries per page from the legend's own rectangle on, continuing at the body top of the
    // following pages; measured at 96 dpi. Appended to `counts`; they add up to the entries.
    void GetItemCountsPerPage(std::vector<int>& counts);
    int GetItemCount() const { return static_cast<int>(labels_.GetLabelCount()); }

private:
    void Arrange(double dpiX, double dpiY, const RepRect& rect);

    gfLableSet labels_;
    RepRect body_;
    LOGFONTA font_{};
    int fontSize_ = 8;
};

ChartFont ToChartFont(const ReportTessel::TextParamDef& style);
LOGFONTA ToLogFont(const ChartFont& font);

// Chart pages: set-point charts (bit 0x08), the set-point summary chart (0x40), the energy chart
// (0x10), in this order.
class CChartsPagesCreator {
public:
    explicit CChartsPagesCreator(CRepDocument* document) : document_(document) {}

    void Create();
    void AddSetPointsCharts();
    void AddSetPointsSummaryChart();
    void AddEnergyChart();

    // An instant (milliseconds since 1601 UTC) as the chart's seconds since 1970-01-01 UTC; -1 for
    // a time not set (ReportTessel::kNoInstant).
    static double ToSeconds(std::int64_t instant);

    void AddLegends(int page, int pageType, const std::vector<ChartTrace>& traces, double chartBottom,
                    const LOGFONTA& font, int fontSize);
    void AddLegend(int page, int pageType, const std::vector<ChartTrace>& traces, double y, const LOGFONTA& font,
                   int fontSize);

private:
    // The clock the report document's times were recorded by; null: the PC's zone.
    std::shared_ptr<const platform::RecordingClock> RecordingClock() const;
    // The common chart steps on the page appended next; the chart is added, the page is not.
    CChartGraph* MakeChart(double height, const std::string& title, const ReportTessel::TextParamDef& titleStyle,
                           const std::vector<ReportTessel::TrendLine>& lines, std::vector<ChartMarker> markers,
                           bool energy, std::int64_t start, std::int64_t end, const std::string& noDataText,
                           const std::string& repeatedTimeText, ChartDefinition& definition);

    CRepDocument* document_;
    int scaleFontAlign_ = 2;
    int fontSize_ = 8;
};

}  // namespace Generator
