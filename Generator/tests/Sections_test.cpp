// The section creators and the report build on their own: thermal-image grid, front page pieces,
// location page, BAC5621 stacking, chart pages and legends, and the build's page setup rules.
#include "Generator/ChartPages.h"
#include "Generator/PageHeaders.h"
#include "Generator/PictureObjects.h"
#include "Generator/SectionCreators.h"
#include "Generator/VeskException.h"
#include "ClockNights.h"
#include "LayoutTesting.h"
#include "RecordText.h"
#include "SampleReport.h"
#include "TestFiles.h"
#include "Tessel/Tessel.h"
#include "platform/recording_clock.h"
#include "platform/scoped_env.h"
#include "platform/systemtime.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

using namespace Generator;
namespace fs = std::filesystem;

namespace {

// The numbers down the temperature axis of a setpoint chart, bottom to top, as drawn on a
// 600-dpi page.
std::vector<std::string> TemperatureLabels(CChartGraph& chart)
{
    RecordingDevice drawn(600, 600, SIZE{4961, 7016}, false);
    chart.DrawContent(&drawn);
    std::vector<std::pair<int, std::string>> labels;
    for (const DrawRecord& r : drawn.RecordsOf("text")) {
        char* end = nullptr;
        std::strtod(r.text.c_str(), &end);
        if (!r.text.empty() && end == r.text.c_str() + r.text.size()) labels.emplace_back(-r.args[1], r.text);
    }
    std::sort(labels.begin(), labels.end());
    std::vector<std::string> texts;
    for (const auto& label : labels) texts.push_back(label.second);
    return texts;
}

class SectionsTest : public GeneratorTest::PageDocumentTest {
protected:
    void SetUp() override
    {
        PageDocumentTest::SetUp();
        folder = fs::temp_directory_path() / ("generator_sections_" + std::to_string(getpid()));
        fs::create_directories(folder);
        doc->SetReportDocument(&report);
    }
    void TearDown() override
    {
        PageDocumentTest::TearDown();
        fs::remove_all(folder);
    }
    // A body 250 mm high (y 40 to 290).
    void UseBodyHeight250()
    {
        PageSetup setup;
        setup.Height = 315;
        doc->SetPageSetup(setup);
    }
    template <class T>
    std::vector<T*> ObjectsOf() const
    {
        std::vector<T*> found;
        for (int i = 0; i < doc->GetObjectCount(); ++i) {
            if (auto* o = dynamic_cast<T*>(doc->GetObject(i))) found.push_back(o);
        }
        return found;
    }

    // The temperature labels of the one setpoint chart of a survey whose four thermocouples swing
    // within 80 % of the tolerance around the setpoint for 200 minutes.
    std::vector<std::string> SetpointChartLabels(double setpoint, double tolerance)
    {
        ReportTessel::Trend trend;
        trend.Name = "Setpoint";
        trend.SetpointValue = setpoint;
        trend.ToleranceLow = -tolerance;
        trend.ToleranceHigh = tolerance;
        const std::int64_t startMs = platform::ToMillis1601(SYSTEMTIME{2026, 3, 1, 2, 6, 0, 0, 0});
        for (int tc = 0; tc < 4; ++tc) {
            ReportTessel::TrendLine line;
            line.Name = "TC" + std::to_string(tc + 1);
            for (int k = 0; k < 200; ++k)
                line.Values.PushBack(setpoint + 0.8 * tolerance * std::sin(tc + k * 0.1), startMs + k * 60000);
            trend.Lines.push_back(std::move(line));
        }
        std::vector<std::string> labels;
        if (CChartGraph* chart = SetpointChartOf(trend)) labels = TemperatureLabels(*chart);
        doc->Clear();
        return labels;
    }

    // The one chart of the set-point chart pages of the trend alone; null (a failure) for another
    // number of charts.
    CChartGraph* SetpointChartOf(const ReportTessel::Trend& trend)
    {
        ReportTessel::ElementConstructorScope on(true);
        auto* list = new ReportTessel::TrendList();
        list->Trends = {trend};  // in place of the sample trends the constructor fills in
        report.SetElement(list);
        PageSetup setup;
        setup.SectionBits = ReportTessel::content::kSetpointCharts;
        doc->SetPageSetup(setup);
        CChartsPagesCreator(doc).Create();
        const auto charts = ObjectsOf<CChartGraph>();
        if (charts.size() == 1) return charts[0];
        ADD_FAILURE() << charts.size() << " charts";
        return nullptr;
    }

    fs::path folder;
    ReportTessel::ReportDocument report;
};

void ExpectRect(const RepRect& r, double x, double y, double w, double h)
{
    EXPECT_NEAR(r.x, x, 1e-6);
    EXPECT_NEAR(r.y, y, 1e-6);
    EXPECT_NEAR(r.width, w, 1e-6);
    EXPECT_NEAR(r.height, h, 1e-6);
}

ReportTessel::ThermalImage Image(int sequence, const std::string& path)
{
    ReportTessel::ThermalImage image;
    image.SequenceNumber = sequence;
    image.Description = "Image " + std::to_string(sequence);
    image.Path = path;
    return image;
}

TEST_F(SectionsTest, ThermalImagesFillAGridOfTwoByThree)
{
    UseBodyHeight250();
    const std::string wide = (folder / "wide.png").string();
    ASSERT_TRUE(GeneratorTest::WritePng(wide, 1000, 200));
    auto* list = new ReportTessel::ThermalImageList();
    list->BoxHeight = 80;
    list->DescHeight = 10;
    list->Images = {Image(0, wide), Image(5, (folder / "missing.png").string()), Image(0, "")};
    report.SetElement(list);
    CThermalImagesSectionCreator(doc).Create();

    ASSERT_EQ(doc->GetPageCount(), 1);
    const auto grids = ObjectsOf<CSimpleTable>();
    ASSERT_EQ(grids.size(), 1u);
    const double row = 250.0 / 3;
    const std::vector<double> heights = grids[0]->GetRowHeights();
    ASSERT_EQ(heights.size(), 6u);
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(heights[static_cast<std::size_t>(i)], i % 2 == 0 ? 5 : row - 5, 1e-9);
    ExpectRect(grids[0]->GetRect(), 10, 40, 180, 250);

    // Only the first image of number 0 is shown; number 5's picture is missing, its text stays.
    const auto texts = ObjectsOf<CTextBox>();
    ASSERT_EQ(texts.size(), 2u);
    ExpectRect(texts[0]->GetRect(), 10, 40, 90, 5);
    ExpectRect(texts[1]->GetRect(), 100, 40 + 2 * row, 90, 5);
    EXPECT_EQ(texts[1]->GetText(), "Image 5");
    const auto pictures = ObjectsOf<CPictureBox>();
    ASSERT_EQ(pictures.size(), 1u);
    const double b = row - 5;
    ExpectRect(pictures[0]->GetRect(), 10 + 0.5, 40 + 5 + (b - 17.8) / 2, 89, 17.8);
}

TEST_F(SectionsTest, ThermalImageSizesThatFitAreKeptAndBadInputIsRefused)
{
    UseBodyHeight250();
    auto* list = new ReportTessel::ThermalImageList();
    list->BoxHeight = 80;
    list->DescHeight = 3;
    report.SetElement(list);
    CThermalImagesSectionCreator(doc).Create();
    auto grids = ObjectsOf<CSimpleTable>();
    ASSERT_EQ(grids.size(), 1u);
    EXPECT_EQ(grids[0]->GetRowHeights(), (std::vector<double>{3, 77, 3, 77, 3, 77}));

    // A description taller than its box never makes a negative strip, nor a picture.
    doc->Clear();
    const std::string pic = (folder / "p.png").string();
    ASSERT_TRUE(GeneratorTest::WritePng(pic, 100, 100));
    list->BoxHeight = 2;
    list->DescHeight = 4;
    list->Images = {Image(1, pic)};
    CThermalImagesSectionCreator(doc).Create();
    grids = ObjectsOf<CSimpleTable>();
    ASSERT_EQ(grids.size(), 1u);
    for (double h : grids[0]->GetRowHeights()) EXPECT_GE(h, 0.0);
    EXPECT_TRUE(ObjectsOf<CPictureBox>().empty());

    for (int bad : {6, -1}) {
        doc->Clear();
        list->Images = {Image(0, ""), Image(bad, "")};
        try {
            CThermalImagesSectionCreator(doc).Create();
            ADD_FAILURE() << bad;
        } catch (const VeskError::VeskException& e) {
            EXPECT_STREQ(e.what(), "CThermalImagesSectionCreator::Create(), ThermalImage object contains wrong sequence number");
        }
        EXPECT_EQ(doc->GetObjectCount(), 0);
        EXPECT_EQ(doc->GetPageCount(), 0);
    }
}

TEST_F(SectionsTest, FrontPagePieces)
{
    RepRect logo;
    const int size[2] = {400, 100};
    CHeaderPagesCreator::FitLogo(40, RepRect{10, 5, 180, 19}, size, logo);
    ExpectRect(logo, 62, 5, 76, 19);

    ReportTessel::FrontPageInfoBlock block;
    block.Lines.resize(2);
    block.Lines[0].Name = "first";
    block.Lines[0].Height = 7;
    block.Lines[1].SequenceNumber = 2;
    CHeaderPagesCreator creator(doc);
    EXPECT_THROW(delete creator.CreateInfoBlock(block, 50, nullptr), VeskError::VeskException);
    block.Lines[1].SequenceNumber = 0;
    double next = 0;
    std::unique_ptr<CSimpleTable> table(creator.CreateInfoBlock(block, 50, &next));
    EXPECT_EQ(table->GetRowHeights(), (std::vector<double>{30, 30}));
    std::string text;
    table->GetCellText(0, 0, text);
    EXPECT_EQ(text, "first");
    EXPECT_DOUBLE_EQ(next, 50 + 60 + 5);
}

TEST_F(SectionsTest, LocationPageSpacesItsBlocks)
{
    ReportTessel::ElementConstructorScope on(true);
    auto* picture = new ReportTessel::AppliancePicture();
    report.SetElement(picture);
    report.SetElement(new ReportTessel::Dimension());
    auto* comment = new ReportTessel::LocationComment();
    comment->Config.ColumnHeaders.resize(3);
    report.SetElement(comment);

    picture->PictureEnabled = 0;
    CLocationBlockPagesCreator(doc).Create();
    auto tables = ObjectsOf<CSimpleTable>();
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_DOUBLE_EQ(tables[0]->GetRect().y, 40);
    auto comments = ObjectsOf<CVertStepTable>();
    ASSERT_EQ(comments.size(), 1u);
    EXPECT_DOUBLE_EQ(comments[0]->GetRect().y, 40 + 15 + 5);
    const std::vector<double> widths = comments[0]->GetGrid().GetColumnWidths();
    ASSERT_EQ(widths.size(), 3u);
    EXPECT_DOUBLE_EQ(widths[0], 30);
    EXPECT_DOUBLE_EQ(widths[1], 75);
    EXPECT_DOUBLE_EQ(widths[2], 75);

    doc->Clear();
    picture->PictureEnabled = 1;
    picture->Title.Height = 5;
    picture->PictureHeight = 50;
    picture->NoteHeight = 5;
    CLocationBlockPagesCreator(doc).Create();
    tables = ObjectsOf<CSimpleTable>();
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_DOUBLE_EQ(tables[0]->GetRect().y, 40 + 60 + 5);
}

TEST_F(SectionsTest, Bac5621TablesStackThenTheLastStandsApart)
{
    ReportTessel::ElementConstructorScope on(true);
    auto* list = new ReportTessel::BAC5621TableList();
    report.SetElement(list);
    ASSERT_FALSE(list->Tables.empty());
    const ReportTessel::DataValueTable sample = list->Tables.front();

    list->Tables = {sample, sample, sample};
    CBAC5621SectionCreator(doc).Create();
    EXPECT_EQ(doc->GetPageCount(), 2);
    auto tables = ObjectsOf<CPacketTable>();
    ASSERT_EQ(tables.size(), 3u);
    EXPECT_EQ(tables[0]->GetPage(), 0);
    EXPECT_EQ(tables[1]->GetPage(), 0);
    EXPECT_EQ(tables[2]->GetPage(), 1);
    EXPECT_DOUBLE_EQ(tables[0]->GetRect().y, 40);
    EXPECT_DOUBLE_EQ(tables[1]->GetRect().y, 50);
    EXPECT_DOUBLE_EQ(tables[2]->GetRect().y, 40);

    for (std::size_t n : {std::size_t{1}, std::size_t{0}}) {
        doc->Clear();
        list->Tables.assign(n, sample);
        CBAC5621SectionCreator(doc).Create();
        EXPECT_EQ(doc->GetPageCount(), static_cast<int>(n));
        EXPECT_EQ(doc->GetObjectCount(), static_cast<int>(n));
    }
}

TEST_F(SectionsTest, ChartPagesFollowTheSectionBits)
{
    ReportTessel::ElementConstructorScope on(true);
    auto* energy = new ReportTessel::EnergyTrend();
    energy->Lines.push_back(energy->Lines.back());
    report.SetElement(energy);
    PageSetup setup;
    setup.SectionBits = 0x02;
    doc->SetPageSetup(setup);
    CChartsPagesCreator(doc).Create();
    EXPECT_EQ(doc->GetPageCount(), 0) << "no chart bit, and the missing trend list is not looked up";

    setup.SectionBits = 0x10;
    doc->SetPageSetup(setup);
    CChartsPagesCreator(doc).Create();
    EXPECT_EQ(doc->GetPageCount(), 1);
    const auto charts = ObjectsOf<CChartGraph>();
    ASSERT_EQ(charts.size(), 1u);
    ExpectRect(charts[0]->GetRect(), 10, 40, 180, 150);
    EXPECT_TRUE(ObjectsOf<CLegend>().empty());
    const ChartSettings& s = charts[0]->Chart().Settings();
    ASSERT_EQ(s.traces.size(), 5u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(s.traces[static_cast<std::size_t>(i)].yAxis.group, i > 2 ? i : 0) << i;  // own axis from the fourth
    EXPECT_EQ(s.showLegend, 1);

    setup.SectionBits = 0x48;
    doc->SetPageSetup(setup);
    doc->Clear();
    EXPECT_THROW(CChartsPagesCreator(doc).Create(), VeskError::VeskException);
    report.SetElement(new ReportTessel::TrendList());
    doc->Clear();
    CChartsPagesCreator(doc).Create();
    EXPECT_EQ(doc->GetPageCount(), 4);
    const auto all = ObjectsOf<CChartGraph>();
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[3]->GetPageType(), PAGE_TYPE_SUMMARY_TREND);
    const auto legends = ObjectsOf<CLegend>();
    ASSERT_EQ(legends.size(), 3u) << "the summary of the sample has no lines, so no legend entries";
    for (const CLegend* legend : legends) EXPECT_DOUBLE_EQ(legend->GetRect().y, 160);
}

// The seconds a chart puts a reading at: its local calendar time, -1 for a time not set. Worked
// out through the platform's own local-to-UTC conversion rather than the chart's minute arithmetic,
// so the two are checked against each other.
// The chart's seconds of an instant, and of a line's i-th time (one kept whole holds its
// instant's fields at UTC; one not set lies at -1).
double ChartSeconds(std::int64_t instant) { return CChartsPagesCreator::ToSeconds(instant); }

double ChartSeconds(const ReportTessel::TrendValues& values, std::size_t i)
{
    if (values.TimeMs(i) != ReportTessel::TrendValues::kWholeTime) return ChartSeconds(values.TimeMs(i));
    const SYSTEMTIME t = values.Time(i);
    if (platform::IsTimeNotSet(t)) return -1;
    return static_cast<double>(platform::ToUnixSeconds(t)) + t.wMilliseconds / 1000.0;
}

TEST_F(SectionsTest, ChartsDrawTheirTrendLinesAtTheReadingsInstants)
{
    platform::ScopedEnv tz("TZ", "Europe/Berlin");
    ReportTessel::ElementConstructorScope on(true);
    auto* list = new ReportTessel::TrendList();
    ReportTessel::Trend trend;
    trend.Name = "800";
    const std::int64_t startMs = platform::ToMillis1601(SYSTEMTIME{2026, 6, 1, 1, 8, 0, 0, 0});
    // Lines of one-second readings, longer than the stretch a chart reads at once, some a quarter
    // second late; one time not set and one with a wrong day of week, both kept whole. Each line
    // starts a minute and a half after the one before: lines are read side by side.
    for (int line = 0; line < 12; ++line) {
        ReportTessel::TrendLine trendLine;
        trendLine.Name = "TC" + std::to_string(line + 1);
        for (int i = 0; i < 5000; ++i) {
            const double value = 800 + line + (i * 7919 % 101) / 10.0;
            const std::int64_t instant = startMs + line * 90000 + i * 1000 + (i % 7 == 3 ? 250 : 0);
            SYSTEMTIME t = *platform::FromMillis1601(instant);
            if (i == 4500) t.wDayOfWeek = static_cast<decltype(t.wDayOfWeek)>((t.wDayOfWeek + 1) % 7);
            if (i == 100)
                trendLine.Values.push_back(ReportTessel::TrendValue{value, platform::kTimeNotSet});
            else if (i == 4500)
                trendLine.Values.push_back(ReportTessel::TrendValue{value, t});
            else
                trendLine.Values.PushBack(value, instant);
        }
        trend.Lines.push_back(std::move(trendLine));
    }
    trend.MarkTime1 = startMs + 60 * 1000;
    trend.MarkTime2 = startMs + 4900 * 1000;
    list->Trends = {trend};  // in place of the sample trends the constructor fills in
    report.SetElement(list);
    PageSetup setup;
    setup.SectionBits = ReportTessel::content::kSetpointCharts;
    doc->SetPageSetup(setup);
    CChartsPagesCreator(doc).Create();
    const auto charts = ObjectsOf<CChartGraph>();
    ASSERT_EQ(charts.size(), 1u);

    CChartGraph expected;
    expected.SetChartDefinition(charts[0]->Chart().Settings());
    const RepRect r = charts[0]->GetRect();
    expected.SetRect(r.x, r.y, r.width, r.height);
    for (std::size_t line = 0; line < trend.Lines.size(); ++line) {
        std::vector<std::pair<double, double>> points;
        const ReportTessel::TrendValues& values = trend.Lines[line].Values;
        for (std::size_t i = 0; i < values.size(); ++i) points.emplace_back(ChartSeconds(values, i), values[i].Value);
        expected.SetTracePoints(static_cast<int>(line), points, ChartSeconds(trend.MarkTime1), ChartSeconds(trend.MarkTime2));
        const PointList& a = charts[0]->Chart().Points(static_cast<int>(line));
        const PointList& b = expected.Chart().Points(static_cast<int>(line));
        EXPECT_EQ(std::tie(a.empty, a.xMin, a.xMax, a.yMin, a.yMax), std::tie(b.empty, b.xMin, b.xMax, b.yMin, b.yMax));
        EXPECT_EQ(charts[0]->Chart().PointCount(static_cast<int>(line)), 5000u);
    }
    RecordingDevice drawn(600, 600, SIZE{4961, 7016}, false);
    charts[0]->DrawContent(&drawn);
    RecordingDevice reference(600, 600, SIZE{4961, 7016}, false);
    expected.DrawContent(&reference);
    EXPECT_EQ(GeneratorTest::FirstDifference(drawn.Records(), reference.Records()), "");
    EXPECT_GE(drawn.RecordsOf("polyline").size(), 12u) << "a stroke for each line at least";
}

// A furnace recorded through the night the clocks go back: the hour from 02:00 is twice on the
// clock, but the readings carry their instants. The line runs on to the right at an even pace,
// without doubling back over the repeated hour or a gap of an hour beside it.
TEST_F(SectionsTest, ATrendLineThroughTheRepeatedHourRunsOnAtAnEvenPace)
{
    platform::ScopedEnv tz("TZ", "Europe/Berlin");
    ReportTessel::ElementConstructorScope on(true);
    auto* list = new ReportTessel::TrendList();
    ReportTessel::Trend trend;
    trend.Name = "800";
    // 01:00 summer time (23:00 UTC the day before) to 04:00 winter time: a reading a minute.
    const std::int64_t first = platform::ToMillis1601(SYSTEMTIME{2026, 10, 6, 24, 23, 0, 0, 0});
    ReportTessel::TrendLine line;
    line.Name = "TC1";
    for (int m = 0; m <= 240; ++m) line.Values.PushBack(700.0 + m, first + m * 60000LL);
    trend.Lines.push_back(std::move(line));
    trend.MarkTime1 = first;
    trend.MarkTime2 = first + 240 * 60000LL;
    // Work out a summer-time clock reading before the chart does, as a report of other charts would.
    std::tm july{};
    july.tm_year = 126;
    july.tm_mon = 6;
    july.tm_mday = 1;
    july.tm_isdst = -1;
    std::mktime(&july);
    list->Trends = {trend};
    report.SetElement(list);
    PageSetup setup;
    setup.SectionBits = ReportTessel::content::kSetpointCharts;
    doc->SetPageSetup(setup);
    CChartsPagesCreator(doc).Create();
    const auto charts = ObjectsOf<CChartGraph>();
    ASSERT_EQ(charts.size(), 1u);
    RecordingDevice drawn(600, 600, SIZE{4961, 7016}, false);
    charts[0]->DrawContent(&drawn);
    std::vector<int> xs;
    for (const DrawRecord& r : drawn.RecordsOf("polyline"))
        for (std::size_t i = 0; i + 1 < r.args.size(); i += 2) xs.push_back(r.args[i]);
    ASSERT_GE(xs.size(), 2u);
    const double pace = static_cast<double>(xs.back() - xs.front()) / 240.0;  // 240 minutes passed
    ASSERT_GT(pace, 1.0);
    for (std::size_t i = 1; i < xs.size(); ++i) {
        EXPECT_GE(xs[i], xs[i - 1]) << "the line turns back at point " << i;
        EXPECT_LE(xs[i] - xs[i - 1], 3 * pace) << "a gap at point " << i;
    }
}

using GeneratorTest::ClockNight;
using GeneratorTest::ClockNights;

class ClockNightTest : public SectionsTest {
protected:
    // The setpoint chart of the night's readings as drawn with the PC in `zone`, the report
    // document carrying the recorder's clock or not.
    std::vector<DrawRecord> Draw(const ClockNight& night, const char* zone, bool withClock)
    {
        const platform::ScopedEnv tz("TZ", zone);
        report.SetRecordingClock(withClock ? std::make_shared<const platform::RecordingClock>(night.clock) : nullptr);
        std::vector<DrawRecord> records;
        if (CChartGraph* chart = SetpointChartOf(GeneratorTest::NightTrend("800", GeneratorTest::Instants(night)))) {
            RecordingDevice drawn(600, 600, SIZE{4961, 7016}, false);
            chart->DrawContent(&drawn);
            records = drawn.Records();
        }
        doc->Clear();
        report.SetRecordingClock(nullptr);
        return records;
    }

    // Whether the line's points step on by the readings' spacing: never back, never a gap.
    static ::testing::AssertionResult EvenPace(const std::vector<DrawRecord>& records, int minutes)
    {
        std::vector<int> xs;
        for (const DrawRecord& r : records)
            if (r.op == "polyline")
                for (std::size_t i = 0; i + 1 < r.args.size(); i += 2) xs.push_back(r.args[i]);
        if (xs.size() < 2) return ::testing::AssertionFailure() << "no line";
        const double pace = static_cast<double>(xs.back() - xs.front()) / minutes;
        if (pace <= 1.0) return ::testing::AssertionFailure() << "a line " << xs.back() - xs.front() << " wide";
        for (std::size_t i = 1; i < xs.size(); ++i) {
            if (xs[i] < xs[i - 1]) return ::testing::AssertionFailure() << "the line turns back at point " << i;
            if (xs[i] - xs[i - 1] > 3 * pace) return ::testing::AssertionFailure() << "a gap at point " << i;
        }
        return ::testing::AssertionSuccess();
    }
};

// A recorder kept by another clock than the PC's zone, over a night the clocks change on one of
// them: the chart draws its line at the pace the readings were taken and names the recorder's
// clock times, as a PC kept by the recorder's clock draws it; on such a PC the clock changes nothing.
TEST_F(ClockNightTest, AChartRunsOnTheRecordersClockWhateverThePcsZone)
{
    for (const ClockNight& night : ClockNights()) {
        SCOPED_TRACE(night.name);
        const std::vector<DrawRecord> onTheRecordersPc = Draw(night, night.recordingZone, false);
        ASSERT_TRUE(EvenPace(onTheRecordersPc, night.minutes));
        const std::vector<DrawRecord> drawn = Draw(night, night.pcZone, true);
        EXPECT_TRUE(EvenPace(drawn, night.minutes));
        EXPECT_EQ(GeneratorTest::FirstDifference(drawn, onTheRecordersPc), "");
        EXPECT_EQ(GeneratorTest::FirstDifference(Draw(night, night.recordingZone, true), onTheRecordersPc), "");
        // The line lies on the readings' instants: without the clock the PC's zone names other
        // times, but neither folds nor tears it.
        EXPECT_TRUE(EvenPace(Draw(night, night.pcZone, false), night.minutes));
        // The time labels, left to right, name the recorder's clock from the first reading to the
        // last at even steps of time (through both passes of a repeated hour).
        std::vector<std::int64_t> instants;
        const std::regex time(R"((\d\d):(\d\d):(\d\d))");
        for (const DrawRecord& r : drawn) {
            std::smatch hms;
            if (r.op != "text" || !std::regex_match(r.text, hms, time)) continue;
            SYSTEMTIME t = night.times.front();
            t.wHour = static_cast<std::uint16_t>(std::stoi(hms[1]));
            t.wMinute = static_cast<std::uint16_t>(std::stoi(hms[2]));
            t.wSecond = static_cast<std::uint16_t>(std::stoi(hms[3]));
            const platform::RecordingClock::Instants passes = night.clock.InstantsOfLocal(platform::ToMillis1601(t));
            instants.push_back(instants.empty() || passes.earlier > instants.back() ? passes.earlier : passes.later);
        }
        ASSERT_GE(instants.size(), 3u);
        EXPECT_EQ(*platform::FromMillis1601(night.clock.LocalMs(instants.front())), night.times.front());
        EXPECT_EQ(*platform::FromMillis1601(night.clock.LocalMs(instants.back())), night.times.back());
        const double step = static_cast<double>(instants.back() - instants.front()) / static_cast<double>(instants.size() - 1);
        for (std::size_t i = 1; i < instants.size(); ++i)
            EXPECT_NEAR(static_cast<double>(instants[i] - instants[i - 1]), step, 1000.0) << "label " << i;
    }
}

// Every reading of a set-point chart's line is a corner of the line drawn: the line spans its
// period through either change of the clocks, whichever pass of a repeated hour the period
// begins or ends in, on a PC in the recording's zone or another. Among them the stable period
// of a Berlin recording that ends in the first pass of the repeated hour (01:45 to 02:33 summer
// time, 48 minutes), whose line was once drawn to 01:59 alone, and one that runs from the first
// pass into the second.
TEST_F(ClockNightTest, EveryReadingOfTheLineIsDrawnThroughEitherChangeOfTheClocks)
{
    std::vector<ClockNight> nights = ClockNights();
    const auto at = [](int hour, int minute) {
        return *platform::FromMillis1601(platform::ToMillis1601(
            SYSTEMTIME{2026, 10, 0, 25, static_cast<std::uint16_t>(hour), static_cast<std::uint16_t>(minute), 0, 0}));
    };
    ClockNight endsInTheFirstPass{"a hold ending in the first pass", "Europe/Berlin", "UTC", GeneratorTest::Berlin2026(), {}, 48};
    for (int m = 0; m <= 48; ++m) endsInTheFirstPass.times.push_back(at(1 + (45 + m) / 60, (45 + m) % 60));
    nights.push_back(endsInTheFirstPass);
    // 02:30 to 02:59 summer time, 02:00 to 02:45 winter time.
    ClockNight throughTheChange{"a hold from the first pass into the second", "Europe/Berlin", "UTC", GeneratorTest::Berlin2026(), {}, 75};
    for (int m = 30; m < 60; ++m) throughTheChange.times.push_back(at(2, m));
    for (int m = 0; m <= 45; ++m) throughTheChange.times.push_back(at(2, m));
    nights.push_back(throughTheChange);
    for (const ClockNight& night : nights) {
        for (const char* zone : {night.recordingZone, night.pcZone}) {
            SCOPED_TRACE(std::string(night.name) + " on a PC in " + zone);
            const std::vector<DrawRecord> drawn = Draw(night, zone, true);
            std::size_t corners = 0;
            for (const DrawRecord& r : drawn)
                if (r.op == "polyline") corners += r.args.size() / 2;
            EXPECT_EQ(corners, night.times.size()) << "of " << night.minutes << " minutes";
            EXPECT_TRUE(EvenPace(drawn, night.minutes));
        }
    }
}

// A chart over more than a day labels its times with their dates: by the time of day alone a
// two-week survey read as one day, "00:00:00" to "23:59:59". So does a shorter one across
// midnight (a setpoint held from 19:36 to 00:30 of a 36-hour survey), whose times otherwise ran
// back to "00:07:23" with no word of the next day. A chart within one date keeps the times alone.
TEST_F(SectionsTest, AChartOverSeveralDaysLabelsItsTimesWithTheirDates)
{
    const struct {
        int hours;
        std::size_t dates;       // the fewest different dates the labels show
        const char* dateFormat;  // the report's
        const char* date;        // what its dates look like
        int startHour = 0;       // of 2024-03-14
    } cases[] = {{4, 0, "", ""},
                 {23, 0, "", ""},
                 {4, 0, "", "", 19},
                 {6, 2, "yyyy-MM-dd", R"(2024-03-1[45])", 19},
                 {5 * 24, 4, "", R"(\d\d/\d\d/\d\d)"},
                 {14 * 24, 6, "", R"(\d\d/\d\d/\d\d)"},
                 {14 * 24, 6, "yyyy-MM-dd", R"(2024-03-\d\d)"},
                 {5 * 24, 4, "MM/dd/yyyy", R"(03/1[4-9]/2024)"}};
    const platform::ScopedEnv tz("TZ", "UTC");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.hours) + " from " + std::to_string(c.startHour) + " " + c.dateFormat);
        ReportTessel::OutputDef output;
        output.DateFormat = c.dateFormat;
        report.SetOutputDef(&output);
        ReportTessel::ElementConstructorScope on(true);
        auto* list = new ReportTessel::TrendList();
        ReportTessel::Trend trend;
        trend.Name = "800";
        const std::int64_t startMs = platform::ToMillis1601(
            SYSTEMTIME{2024, 3, 4, 14, static_cast<std::uint16_t>(c.startHour), 0, 0, 0});
        ReportTessel::TrendLine line;
        line.Name = "TC1";
        for (int m = 0; m <= c.hours * 60; m += 10)
            line.Values.PushBack(800.0 + m % 7, startMs + m * 60000LL);
        trend.Lines.push_back(std::move(line));
        trend.MarkTime1 = startMs;
        trend.MarkTime2 = startMs + c.hours * 3600000LL;
        list->Trends = {trend};
        report.SetElement(list);
        PageSetup setup;
        setup.SectionBits = ReportTessel::content::kSetpointCharts;
        doc->SetPageSetup(setup);
        CChartsPagesCreator(doc).Create();
        const auto charts = ObjectsOf<CChartGraph>();
        ASSERT_EQ(charts.size(), 1u);
        RecordingDevice drawn(600, 600, SIZE{4961, 7016}, false);
        charts[0]->DrawContent(&drawn);
        const std::regex date(R"(\d+[/.-]\d+[/.-]\d+)");
        const std::regex time(R"(\d\d:\d\d:\d\d)");
        std::set<std::string> dates;
        int times = 0;
        for (const DrawRecord& r : drawn.RecordsOf("text")) {
            if (std::regex_match(r.text, date)) {
                dates.insert(r.text);
                EXPECT_TRUE(std::regex_match(r.text, std::regex(c.date))) << r.text;
            }
            if (std::regex_match(r.text, time)) ++times;
        }
        EXPECT_GE(times, 3) << "times along the axis";
        if (c.dates == 0) EXPECT_TRUE(dates.empty()) << (dates.empty() ? "" : *dates.begin());
        else EXPECT_GE(dates.size(), c.dates);
        doc->Clear();
    }
}

// A chart none of whose lines holds a reading says so in the report's language, with the text
// the report document carries, not in English whatever the report's language.
TEST_F(SectionsTest, AChartWithoutReadingsSaysSoInTheReportsLanguage)
{
    ReportTessel::ElementConstructorScope on(true);
    auto* list = new ReportTessel::TrendList();
    list->NoDataText = "Keine Daten";
    for (ReportTessel::Trend& trend : list->Trends)
        for (ReportTessel::TrendLine& line : trend.Lines) line.Values.clear();
    for (ReportTessel::TrendLine& line : list->Summary.Lines) line.Values.clear();
    report.SetElement(list);
    auto* energy = new ReportTessel::EnergyTrend();
    energy->NoDataText = "Keine Daten";
    for (ReportTessel::TrendLine& line : energy->Lines) line.Values.clear();
    report.SetElement(energy);
    PageSetup setup;
    setup.SectionBits = ReportTessel::content::kSetpointCharts | ReportTessel::content::kSummaryChart |
                        ReportTessel::content::kEnergyTrend;
    doc->SetPageSetup(setup);
    CChartsPagesCreator(doc).Create();
    const auto charts = ObjectsOf<CChartGraph>();
    ASSERT_EQ(charts.size(), list->Trends.size() + 2);
    for (CChartGraph* chart : charts) {
        RecordingDevice drawn(600, 600, SIZE{4961, 7016}, false);
        chart->DrawContent(&drawn);
        std::vector<std::string> texts;
        for (const DrawRecord& r : drawn.RecordsOf("text")) texts.push_back(r.text);
        EXPECT_NE(std::find(texts.begin(), texts.end(), "Keine Daten"), texts.end()) << chart->Chart().Settings().title;
        EXPECT_EQ(std::find(texts.begin(), texts.end(), "No data"), texts.end()) << chart->Chart().Settings().title;
    }
}

// A survey held within a degree or less of its setpoint gets an axis of a few degrees. Labels
// show fewer decimals the larger the number, so the axis must not step finer than its labels
// can tell apart: no number twice, and every label at the value it reads, an even step apart.
TEST_F(SectionsTest, ANarrowTemperatureAxisNeverRepeatsALabel)
{
    const struct {
        double setpoint, tolerance;
    } cases[] = {{400, 1}, {1000, 2}, {50, 0.2}, {8.5, 0.01}, {1850, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setpoint);
        const std::vector<std::string> labels = SetpointChartLabels(c.setpoint, c.tolerance);
        ASSERT_GE(labels.size(), 4u);
        for (std::size_t i = 1; i < labels.size(); ++i) {
            EXPECT_NE(labels[i], labels[i - 1]) << "label " << i;
            EXPECT_GT(std::stod(labels[i]), std::stod(labels[i - 1])) << labels[i];
        }
        // The ends may carry the axis's own limits; the ticks between them step evenly.
        const double step = std::stod(labels[2]) - std::stod(labels[1]);
        for (std::size_t i = 2; i + 2 < labels.size(); ++i)
            EXPECT_NEAR(std::stod(labels[i + 1]) - std::stod(labels[i]), step, 1e-9) << labels[i] << " to " << labels[i + 1];
    }
}

// Readings that stay within a few hundredths of a degree around 400 fit between two steps the
// labels can show (400.0 and 400.1): the axis still reads where the readings lie.
TEST_F(SectionsTest, AnAxisBetweenTwoLabelStepsStillShowsItsValue)
{
    const std::vector<std::string> labels = SetpointChartLabels(400.03, 0.02);
    ASSERT_FALSE(labels.empty()) << "a temperature axis without a number";
    EXPECT_EQ(labels.front(), "400.0");
    for (std::size_t i = 1; i < labels.size(); ++i) EXPECT_NE(labels[i], labels[i - 1]);
}

TEST_F(SectionsTest, ChartFontsAndPalette)
{
    ReportTessel::TextParamDef style;
    style.lfHeight = 14;
    style.lfWeight = 700;
    style.SetFaceName("Times New Roman");
    ChartFont font = ToChartFont(style);
    EXPECT_EQ(font.size, 10);
    EXPECT_EQ(font.bold, 1);
    EXPECT_EQ(font.face, "Times New Roman");
    style.lfWeight = 800;
    EXPECT_EQ(ToChartFont(style).bold, 0);
    const LOGFONTA log = ToLogFont(font);
    EXPECT_EQ(log.lfHeight, 10);
    EXPECT_EQ(log.lfWeight, 700);
    EXPECT_EQ(doc->GetPaletteColor(48), RGB(0, 0, 255));
}

TEST_F(SectionsTest, LegendsSplitOverPagesByWholeRows)
{
    const RepRect body = doc->GetBodyRect();
    auto counts = [&](int entries, double top) {
        CLegend legend;
        legend.SetRect(body.x, top, body.width, body.y + body.height - top);
        legend.SetBodyRect(body);
        for (int i = 0; i < entries; ++i) legend.AddItem("Thermocouple " + std::to_string(i), nullptr, 0);
        legend.SetFontSize(8);
        std::vector<int> result;
        legend.GetItemCountsPerPage(result);
        return result;
    };
    EXPECT_EQ(counts(5, 160), std::vector<int>{5});
    EXPECT_TRUE(counts(0, 160).empty());
    EXPECT_EQ(counts(3, body.y + body.height - 0.5), (std::vector<int>{0, 3}));

    const std::vector<int> many = counts(1500, 160);
    ASSERT_GE(many.size(), 3u);
    int sum = 0;
    for (int c : many) sum += c;
    EXPECT_EQ(sum, 1500);
    // Whole rows of equal length: full pages hold the same count, a multiple of the row length,
    // and more than the space under the chart.
    EXPECT_EQ(many[1], many[2]);
    EXPECT_GT(many[1], many[0]);
    const int rows = many[1] / many[0];
    EXPECT_GT(rows, 1);
}

TEST_F(SectionsTest, BuildCopiesThePageSetupAndAddsHeadersAndFooters)
{
    auto sample = GeneratorTest::MakeSampleReport("");
    struct Case {
        double spacing;
        double used;
        // The widest spacing takes the landscape front page's approval box onto a page of its
        // own, below the footer no more, and the second header page's body onto two pages.
        int pages;
    };
    for (const Case c : {Case{-1, 5, 2}, Case{20.5, 5, 2}, Case{0, 0, 2}, Case{20, 20, 4}}) {
        ReportTessel::OutputDef out = GeneratorTest::SampleOutputDef();
        out.ReportContent = 0;
        out.ObjSpacing = c.spacing;
        out.Landscape = 1;
        std::swap(out.Width, out.Height);  // the sheet turned, as the report creator turns it
        sample->SetOutputDef(&out);
        doc->Build(sample.get());
        PageSetup setup;
        doc->GetPageSetup(setup);
        EXPECT_DOUBLE_EQ(setup.ObjSpacing, c.used);
        EXPECT_EQ(setup.SectionBits, 0x02u);
        EXPECT_EQ(setup.Portrait, 0);
        ASSERT_EQ(doc->GetPageCount(), c.pages);
    }
    EXPECT_EQ(doc->GetPage(0)->GetType(), PAGE_TYPE_FRONT);
    EXPECT_EQ(doc->GetPage(1)->GetType(), PAGE_TYPE_DATA);
    EXPECT_EQ(doc->GetPage(2)->GetType(), PAGE_TYPE_DATA);
    EXPECT_EQ(doc->GetPage(3)->GetType(), PAGE_TYPE_DATA);
    ExpectRect(doc->GetBodyRect(), 10, 40, 267, 145);
    int headers[4] = {0, 0, 0, 0};
    int footers[4] = {0, 0, 0, 0};
    for (int i = 0; i < doc->GetObjectCount(); ++i) {
        const CRepObject* o = doc->GetObject(i);
        if (dynamic_cast<const CDataPageHeader*>(o) != nullptr) ++headers[o->GetPage()];
        if (dynamic_cast<const CPageFooter*>(o) != nullptr) ++footers[o->GetPage()];
    }
    EXPECT_EQ(headers[0], 0);
    EXPECT_EQ(headers[1], 1);
    EXPECT_EQ(headers[2], 1);
    EXPECT_EQ(headers[3], 1);
    EXPECT_EQ(footers[0], 1);
    EXPECT_EQ(footers[1], 1);
    EXPECT_EQ(footers[2], 1);
    EXPECT_EQ(footers[3], 1);
}

}  // namespace
