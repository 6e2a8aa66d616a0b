// Trend charts drawn into a PDF and read back: words with pdftotext, pixels with pdftoppm.
#include "Generator/Chart.h"
#include "Generator/PdfDocument.h"
#include "Generator/Units.h"
#include "TestFiles.h"
#include "platform/scoped_env.h"

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

using namespace Generator;
using GeneratorTest::RunCommand;
namespace fs = std::filesystem;

namespace {

// Draws trend charts into PDF pages and checks the finished document from outside, through its
// text and its rendered pixels. Each test defines a chart, fills its traces by index, places it on
// a page in millimetres and closes the document before the command line tools read it. One test
// compares pixel positions with the ranges the chart itself reports; the other fills two pages
// with different layouts and checks mainly their words. Drawing also changes output settings kept
// outside the chart, which the fixture resets after each test.
constexpr double kStart = 1767258000;  // 2026-01-01 09:00:00 UTC

// A survey-like trace: time X with time labels on an exact-division axis, nice Y steps.
TraceDef SurveyTrace(const std::string& name, COLORREF colour)
{
    TraceDef t;
    t.name = name;
    t.color = colour;
    t.lineWidth = 1;
    t.liveEnd = 100;
    t.yAxis.scaleMode = 0;
    t.xAxis.scaleMode = 1;
    t.xAxis.labelType = 2;
    t.yAxis.group = 0;
    return t;
}

std::vector<std::pair<double, double>> Wave(double start, double seconds, int count, double base, double amplitude,
                                             double phase)
{
    std::vector<std::pair<double, double>> points;
    for (int i = 0; i < count; ++i) {
        // Dividing by count - 1 puts the last point exactly on start + seconds, so count has to be
        // at least 2. Six hours in 200 points gives one about every 108.5 seconds.
        const double x = start + seconds * i / (count - 1);
        // A slow rise of one hundredth of the amplitude per point is added to the sine, so the
        // curve does not repeat: 200 points with amplitude 6 climb about 12 in all.
        points.emplace_back(x, base + amplitude * std::sin(phase + i * 0.15) + i * amplitude * 0.01);
    }
    return points;
}

// The index is the trace's place in the definition, so SetDefinition comes before this call.
void Fill(gfChartEx& chart, int index, const std::vector<std::pair<double, double>>& points)
{
    chart.SetTraceData(index, points.data(), static_cast<int>(points.size()), -1, -1);
}

void DrawAt(gfChartEx& chart, DeviceContext& dc, double x, double y, double width, double height)
{
    // Resolution and output kind are set from this device before the chart is drawn, since they
    // are not part of the chart.
    SetOutputResolution(dc.LogPixelsX(), dc.LogPixelsY());
    // The flag is the inverse of IsPrinting: 1 stands for a device that is not a printer.
    SetNonPrinterOutput(dc.IsPrinting() ? 0 : 1);
    chart.SetZoom(1.0);
    // The far corner is converted from the sum of position and size, so the rectangle ends at the
    // page position asked for.
    chart.SetRect(MmToDeviceX(dc, x), MmToDeviceY(dc, y), MmToDeviceX(dc, x + width), MmToDeviceY(dc, y + height));
    chart.SetNoDataText("No data");
    chart.Draw(dc);
}

// The setpoint chart of a survey: three thermocouples over six hours around 800 with the
// setpoint line and the tolerance marks at three times.
ChartSettings SetpointChart()
{
    ChartSettings s;
    s.title = "Setpoint 800";
    s.gridColor = 0xC0C0C0;
    s.frameColor = kNoColor;
    s.legendFont.align = 2;
    s.legendFont.size = 8;
    s.traces = {SurveyTrace("TC 1", 0x0000C0), SurveyTrace("TC 2", 0x008000), SurveyTrace("TC 3", 0xC00000)};
    ReferenceLine line;
    line.value = 800;
    // Distances from the value, not absolute limits: the marks belong at 810 and 790.
    line.upper = 10;
    line.lower = 10;
    // A COLORREF holds red in its lowest byte, so 0x0000FF is pure red and not blue.
    line.lineColor = 0x0000FF;
    line.markColor = 0xFF00FF;
    // 10:00, 12:00 and 14:00, all inside the six hours that start at 09:00.
    line.markTimes = {kStart + 3600, kStart + 3 * 3600, kStart + 5 * 3600};
    s.referenceLines = {line};
    return s;
}

// A decoded page with three bytes per pixel, rows from the top down and no padding between them.
struct Png {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
    // A false return means the pixels must not be used, even though width and height may already
    // be set.
    bool Read(const std::string& path)
    {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return false;
        // The format has to be chosen before the buffer is sized, because PNG_IMAGE_SIZE depends
        // on it.
        image.format = PNG_FORMAT_RGB;
        width = static_cast<int>(image.width);
        height = static_cast<int>(image.height);
        rgb.resize(PNG_IMAGE_SIZE(image));
        // A row stride of 0 asks libpng for tightly packed rows, which the index arithmetic in Is
        // relies on.
        return png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) != 0;
    }
    // The tolerance applies to each channel separately. At 60 it admits slightly blended edges but
    // still tells the setpoint line's red of 255 from the first trace's plain 192, which is 63
    // away.
    bool Is(int x, int y, int r, int g, int b, int tolerance = 60) const
    {
        // A position outside the image is simply no match, so a search box may reach over the
        // edge.
        if (x < 0 || y < 0 || x >= width || y >= height) return false;
        const unsigned char* p = &rgb[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3];
        return std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance && std::abs(p[2] - b) <= tolerance;
    }
    // Pixels of the colour inside the box.
    int Count(int x0, int y0, int x1, int y1, int r, int g, int b) const
    {
        // Both corners are included: a box of 5 pixels either way holds 11 by 11 pixels.
        int n = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) n += Is(x, y, r, g, b) ? 1 : 0;
        return n;
    }
};

class ChartPdfTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* keep = std::getenv("VESK_CHART_SAMPLES");
        // A folder named by the variable keeps the samples for viewing. Otherwise the process id
        // and the test name keep parallel runs apart.
        folder = keep != nullptr ? fs::path(keep)
                                 : fs::temp_directory_path() / ("generator_chart_" + std::to_string(getpid()) + "_" +
                                                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder);
    }
    void TearDown() override
    {
        // DrawAt sets these outside the chart, so they are put back before the next test draws.
        SetOutputResolution(0, 0);
        SetNonPrinterOutput(0);
        // The files stay after a failure so they can be examined, and a folder given by the
        // variable is not deleted, since it may hold other files.
        if (!HasFailure() && std::getenv("VESK_CHART_SAMPLES") == nullptr) fs::remove_all(folder);
    }
    fs::path folder;
    // The axis labels are local times; with UTC they start at 09:00 like kStart.
    platform::ScopedEnv tz{"TZ", "UTC"};
};

TEST_F(ChartPdfTest, SetpointChartShowsItsReferenceLineAndBandMarks)
{
    const fs::path pdf = folder / "setpoint.pdf";
    PdfDocument doc;
    ASSERT_TRUE(doc.Open(pdf.string()));
    DeviceContext* dc = doc.NewPage(297, 210);
    ASSERT_NE(dc, nullptr);
    gfChartEx chart;
    chart.SetDefinition(SetpointChart());
    // The three waves differ in base, amplitude and phase, so the curves cross near 800 without
    // covering each other.
    Fill(chart, 0, Wave(kStart, 6 * 3600, 200, 798, 6, 0));
    Fill(chart, 1, Wave(kStart, 6 * 3600, 200, 801, 5, 1));
    Fill(chart, 2, Wave(kStart, 6 * 3600, 200, 803, 4, 2));
    DrawAt(chart, *dc, 20, 20, 257, 150);
    // Plot area and axis ranges are taken from the drawn chart, because the chart picks its own
    // range from the data and the step rules.
    const RectD plot = chart.PlotRect();
    // Named values, not structured bindings: the lambdas below use them, which clang 14 refuses.
    const auto yRange = chart.GroupYRange(0);
    const auto xRange = chart.GroupXRange(0);
    const double yMin = yRange.first, yMax = yRange.second;
    const double xMin = xRange.first, xMax = xRange.second;
    ASSERT_TRUE(doc.Close());

    // Page pixels at 100 dpi: device units (600 dpi) / 6.
    ASSERT_EQ(RunCommand("pdftoppm -r 100 -png -singlefile '" + pdf.string() + "' '" + (folder / "setpoint").string() +
                         "' && echo ok"),
              "ok\n");
    // The tool writes exactly this name, as -singlefile leaves out the page number.
    Png png;
    ASSERT_TRUE(png.Read((folder / "setpoint.png").string()));
    // The Y scale leaves 2.5 percent of the plot height free at the top and the bottom, so yMin
    // lies a little above the lower edge.
    const double m = (plot.bottom - plot.top) * 0.025;
    auto pixelY = [&](double v) {
        // Page Y grows downwards, so the value is measured up from the bottom. With a range of 780
        // to 820, 800 would fall in the middle of the plot.
        return static_cast<int>(std::lround((plot.bottom - m - (v - yMin) / (yMax - yMin) * (plot.bottom - plot.top - 2 * m)) / 6));
    };
    auto pixelX = [&](double t) {
        // X has no such margin: xMin lies on the left edge and xMax one device unit inside the
        // right edge.
        return static_cast<int>(std::lround((plot.left + (t - xMin) / (xMax - xMin) * (plot.right - 1 - plot.left)) / 6));
    };
    // The setpoint line in red (dash-dot) runs across the plot.
    const int lineY = pixelY(800);
    // Two rows either side allow for rounding and for the width of the line.
    const int red = png.Count(static_cast<int>(plot.left / 6), lineY - 2, static_cast<int>(plot.right / 6), lineY + 2, 255, 0, 0);
    // A dash-dot line has gaps, so red pixels worth 40 percent of the plot width are enough.
    EXPECT_GT(red, static_cast<int>((plot.right - plot.left) / 6 * 0.4)) << "setpoint line";
    // A magenta cross at each mark time, above and below the line.
    const ChartSettings settings = SetpointChart();
    for (const double t : settings.referenceLines[0].markTimes) {
        for (const double v : {810.0, 790.0}) {
            const int x = pixelX(t);
            const int y = pixelY(v);
            // Six magenta pixels in a box of 121 show that a mark is there without fixing its
            // exact shape.
            EXPECT_GE(png.Count(x - 5, y - 5, x + 5, y + 5, 255, 0, 255), 6) << "mark at " << t << " " << v;
        }
    }
    // Hour labels and the title are text on the page.
    const std::string text = RunCommand("pdftotext -layout '" + pdf.string() + "' - 2>/dev/null");
    EXPECT_NE(text.find("Setpoint 800"), std::string::npos);
    // The data runs from 09:00 to 15:00; any label from 10 to 14 hours will do, so the test does
    // not depend on which step the axis picks.
    EXPECT_TRUE(std::regex_search(text, std::regex(R"(1[0-4]:\d\d:\d\d)"))) << text;
    EXPECT_NE(text.find("800"), std::string::npos);
}

// Several traces over hours and over days, a legend below and at the right, a second Y axis,
// axis titles, elapsed and absolute rows, and an empty chart: one page to look at.
TEST_F(ChartPdfTest, SampleChartsPage)
{
    const fs::path pdf = folder / "samples.pdf";
    PdfDocument doc;
    ASSERT_TRUE(doc.Open(pdf.string()));
    DeviceContext* dc = doc.NewPage(297, 210);
    ASSERT_NE(dc, nullptr);

    gfChartEx days;
    {
        ChartSettings s;
        s.title = "Three days";
        s.showLegend = 1;
        s.legendFont.align = 2;
        s.legendFont.size = 8;
        for (int i = 0; i < 4; ++i) {
            TraceDef t = SurveyTrace("Zone " + std::to_string(i + 1), std::vector<COLORREF>{0x0000C0, 0x008000, 0xC00000, 0x008080}[static_cast<std::size_t>(i)]);
            // This chart spans days, so it replaces the time labels of SurveyTrace; the date
            // 02/01/26 is looked for in the text later.
            t.xAxis.labelType = 0;
            s.traces.push_back(t);
        }
        s.traces[0].yAxis.title = "Temperature";
        days.SetDefinition(s);
        for (int i = 0; i < 4; ++i) Fill(days, i, Wave(kStart, 3 * 86400, 300, 400 + 20 * i, 30, i));
    }
    DrawAt(days, *dc, 10, 10, 135, 90);

    gfChartEx energy;
    {
        ChartSettings s;
        s.title = "Energy";
        s.showLegend = 1;
        s.legendFont.align = 1;
        TraceDef a = SurveyTrace("Gas", 0x0000C0);
        a.yAxis.title = "m3/h";
        a.xAxis.scaleMode = 103;
        a.yAxis.scaleMode = 100;
        a.yAxis.step = 20;
        a.xAxis.step = 1;
        a.xAxis.title = "Time";
        TraceDef b = SurveyTrace("Power", 0x008000);
        // A different group takes Power off the axis that Gas uses. Its values near 2.5 would be a
        // flat line on a scale that reaches above 100.
        b.yAxis.group = -1;
        b.yAxis.title = "kW";
        b.markerMode = 1;
        s.traces = {a, b};
        energy.SetDefinition(s);
        // Starting 1020 seconds late puts the first point at 09:17, off the full hour.
        Fill(energy, 0, Wave(kStart + 1020, 5 * 3600, 60, 100, 40, 0));
        Fill(energy, 1, Wave(kStart + 1020, 5 * 3600, 25, 2.5, 1.2, 1));
    }
    DrawAt(energy, *dc, 152, 10, 135, 90);

    gfChartEx elapsed;
    {
        ChartSettings s;
        s.title = "Elapsed";
        TraceDef t = SurveyTrace("TC", 0x800080);
        t.xAxis.showElapsedRow = 1;
        t.stepMode = 1;
        s.traces = {t};
        elapsed.SetDefinition(s);
        // Thirty hours pass one full day, so the elapsed row has a day to count.
        Fill(elapsed, 0, Wave(kStart, 30 * 3600, 40, 50, 10, 0));
    }
    DrawAt(elapsed, *dc, 10, 110, 135, 90);

    gfChartEx empty;
    {
        ChartSettings s = SetpointChart();
        s.title = "Nothing measured";
        // No trace is filled, so this chart shows the text that DrawAt sets for missing data.
        empty.SetDefinition(s);
    }
    DrawAt(empty, *dc, 152, 110, 135, 90);

    // Second page: calendar months, a straight-line fit over numeric X, a crowded legend at the
    // right and two small charts, the smaller one with shrunk labels.
    dc = doc.NewPage(297, 210);
    // From here dc is the second page, and the charts below are drawn on it.
    ASSERT_NE(dc, nullptr);
    gfChartEx months;
    {
        ChartSettings s;
        s.title = "Months";
        TraceDef t = SurveyTrace("Monthly", 0x004080);
        t.yAxis.scaleMode = 100;
        t.yAxis.step = 5;
        t.xAxis.scaleMode = 106;
        t.xAxis.step = 1;
        t.xAxis.labelType = 1;
        t.markerMode = 1;
        s.traces = {t};
        months.SetDefinition(s);
        // 300 days run from 1 January to 28 October and so cross many month boundaries of unequal
        // spacing.
        Fill(months, 0, Wave(kStart, 300 * 86400.0, 30, 20, 8, 0));
    }
    DrawAt(months, *dc, 10, 10, 135, 90);
    gfChartEx fit;
    {
        ChartSettings s;
        s.title = "Fit";
        TraceDef t = SurveyTrace("Fit", 0x0000C0);
        // X holds plain numbers here, not times.
        t.numericX = 1;
        t.fitKind = 25;
        TraceDef p = SurveyTrace("Power fit", 0x008000);
        p.numericX = 1;
        p.fitKind = 26;
        p.xAxis.group = 0;
        s.traces = {t, p};
        fit.SetDefinition(s);
        std::vector<std::pair<double, double>> line;
        std::vector<std::pair<double, double>> power;
        for (int i = 1; i <= 20; ++i) {
            // The added term cycles through 0, 2, -1, 1 and -2, which sum to zero, so the points
            // scatter around the line without shifting it.
            line.emplace_back(i * 5.0, 3.0 + 0.8 * i + ((i * 7) % 5 - 2));
            // These points lie exactly on a power curve. Counting from 1 keeps X at 5 or more,
            // where its logarithm exists.
            power.emplace_back(i * 5.0, 2.0 * std::pow(i * 5.0, 0.6));
        }
        Fill(fit, 0, line);
        Fill(fit, 1, power);
    }
    DrawAt(fit, *dc, 152, 10, 135, 90);
    gfChartEx crowded;
    {
        ChartSettings s;
        s.title = "Twelve channels";
        s.showLegend = 1;
        s.legendFont.align = 1;
        s.legendFont.size = 7;
        for (int i = 0; i < 12; ++i) {
            // The mask keeps the top two bits of each channel, so no channel exceeds 0xC0 and the
            // lines stay dark enough for white paper. Index 0 gives black and index 1 gives
            // 0x0000C0, a dark red.
            s.traces.push_back(SurveyTrace("Channel " + std::to_string(i + 1),
                                           static_cast<COLORREF>((i * 0x3A17C5) & 0xC0C0C0)));
        }
        crowded.SetDefinition(s);
        for (int i = 0; i < 12; ++i) Fill(crowded, i, Wave(kStart, 2 * 3600, 100, 600 + 3 * i, 4, i * 0.5));
    }
    DrawAt(crowded, *dc, 10, 110, 135, 90);
    gfChartEx tiny;
    tiny.SetDefinition(SetpointChart());
    Fill(tiny, 0, Wave(kStart, 6 * 3600, 50, 798, 6, 0));
    DrawAt(tiny, *dc, 160, 120, 50, 30);
    // At 50 by 30 mm the labels keep size 8, while 40 by 24 mm below has to shrink them. The size
    // is read after drawing, when the rectangle is known.
    EXPECT_EQ(tiny.LabelSize(), 8);
    gfChartEx smaller;
    smaller.SetDefinition(SetpointChart());
    Fill(smaller, 0, Wave(kStart, 6 * 3600, 50, 798, 6, 0));
    DrawAt(smaller, *dc, 230, 120, 40, 24);
    EXPECT_LT(smaller.LabelSize(), 8);
    ASSERT_TRUE(doc.Close());

    const std::string text = RunCommand("pdftotext -layout '" + pdf.string() + "' - 2>/dev/null");
    EXPECT_NE(text.find("No data"), std::string::npos);
    // Zone 4 is the last of its traces, so finding it shows that the legend was not cut short;
    // Channel 12 does the same for the crowded one.
    EXPECT_NE(text.find("Zone 4"), std::string::npos);
    EXPECT_NE(text.find("02/01/26"), std::string::npos) << text;
    EXPECT_NE(text.find("Power"), std::string::npos);
    EXPECT_TRUE(std::regex_search(text, std::regex(R"(\b01\b)"))) << "elapsed days row";
    EXPECT_NE(text.find("Channel 12"), std::string::npos);
    EXPECT_NE(text.find("01/02/26"), std::string::npos);  // month steps from 1 January
    // Without -singlefile each page becomes its own image for viewing. Only the success of the
    // command is checked, as echo runs after it succeeds.
    EXPECT_EQ(RunCommand("pdftoppm -r 150 -png '" + pdf.string() + "' '" + (folder / "samples").string() + "' && echo ok"),
              "ok\n");
}

}  // namespace
