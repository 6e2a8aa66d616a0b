// Benchmark: a report of about 200 pages (measured-data tables split over pages and trend charts)
// built and written as a PDF; prints pages, times and file size, best of three runs and the first.
#include "Generator/Output.h"
#include "Generator/PageModel.h"
#include "SampleReport.h"
#include "Tessel/Tessel.h"
#include "platform/bench_args.h"
#include "platform/systemtime.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

namespace {

ReportTessel::TextParamDef Style(int points, int background, int fill, int align, int weight = 400)
{
    ReportTessel::TextParamDef style;
    style.lfHeight = points;
    style.lfWeight = weight;
    style.SetFaceName("Arial");
    style.BgColor = background;
    style.UseBgColor = fill;
    style.Align = align;
    return style;
}

ReportTessel::PositionedTableCell At(int col, int row, const std::string& text)
{
    ReportTessel::PositionedTableCell cell;
    cell.PositionX = col;
    cell.PositionY = row;
    cell.Text = text;
    // Rows 0 and 1 are the header rows: they get fill 1 and align 1, while reading rows get fill 0
    // and align 2. DataTable gives its label column the same fill rule.
    cell.TextParam = Style(7, 0xDCDCDC, row < 2 ? 1 : 0, row < 2 ? 1 : 2);
    return cell;
}

// One setpoint's readings: a time column and six blocks of three thermocouples, `rows` samples.
ReportTessel::DataValueTable DataTable(int setpoint, int rows)
{
    ReportTessel::DataValueTable table;
    ReportTessel::TableTitle title;
    title.Text = "Readings at setpoint " + std::to_string(setpoint);
    title.Height = 6;
    title.TextParam = Style(9, 0xC8C8C8, 1, 1, 700);
    table.Config.Titles.push_back(title);
    table.Config.LineHeight = 4.5;
    ReportTessel::BlockConfig& block = table.Config.Block;
    block.ColumnCount = 4;
    // The two header rows come on top of the samples, so 1400 samples make 1402 rows. The four
    // columns are the time label and three thermocouples. These sizes must agree with the cells
    // filled in below.
    block.RowCount = rows + 2;
    block.HeaderColumnCount = 1;
    block.HeaderRowCount = 2;
    // Joins columns 1 to 3 of row 0, where each block places only one cell, its "TC 1 to 3"
    // heading, at column 1.
    block.CellUnions.emplace_back(1, 0, 3, 0);
    for (int r = 0; r < rows + 2; ++r) {
        ReportTessel::TableCell label;
        char text[16];
        // The row number serves as the minute: row 2 reads 00:02 and row 1401 reads 23:21. The
        // remainder by 24 wraps longer tables past midnight and keeps the hour to two digits. For
        // the two header rows the text is made but not used.
        std::snprintf(text, sizeof text, "%02d:%02d", (r / 60) % 24, r % 60);
        label.Text = r == 0 ? "" : r == 1 ? "Time" : text;
        label.TextParam = Style(7, 0xDCDCDC, r < 2 ? 1 : 0, 1);
        block.RowCells.push_back(label);
    }
    for (int b = 0; b < 6; ++b) {
        ReportTessel::BlockData data;
        // Block 0 is headed "TC 1 to 3" and block 5 "TC 16 to 18", so the numbering runs on across
        // the six blocks.
        data.Cells.push_back(At(1, 0, "TC " + std::to_string(3 * b + 1) + " to " + std::to_string(3 * b + 3)));
        for (int c = 1; c <= 3; ++c) data.Cells.push_back(At(c, 1, "TC" + std::to_string(3 * b + c)));
        for (int r = 2; r < rows + 2; ++r) {
            // Made-up but repeatable readings, from the setpoint to 8 above it. At setpoint 100,
            // row 5, column 2 of block 3 gives (10 + 3) % 9 = 4, hence "104.0".
            for (int c = 1; c <= 3; ++c) data.Cells.push_back(At(c, r, std::to_string(setpoint + (r * c + b) % 9) + ".0"));
        }
        table.Data.Blocks.push_back(std::move(data));
    }
    return table;
}

// Starts from the sample report and replaces its tables and trends with much larger ones. The
// sample must hold both lists and at least one trend, which serves as the pattern for the new
// ones.
std::unique_ptr<ReportTessel::ReportDocument> MakeLargeReport(const std::string& pdf)
{
    auto report = GeneratorTest::MakeSampleReport("");
    auto* tables = report->GetElementAs<ReportTessel::DataTableList>();
    tables->Tables.clear();
    for (int s = 0; s < 6; ++s) tables->Tables.push_back(DataTable(100 * (s + 1), 1400));

    // Charts: 12 setpoints of 18 thermocouples over 6 hours of minute readings.
    auto* trends = report->GetElementAs<ReportTessel::TrendList>();
    // A copy, not a reference, because the list it comes from is cleared on the next line.
    const ReportTessel::Trend model = trends->Trends.front();
    trends->Trends.clear();
    const std::int64_t start = platform::ToMillis1601(platform::FromUnixSeconds(1767258000).value());
    for (int s = 0; s < 12; ++s) {
        ReportTessel::Trend trend = model;
        trend.Name = "Setpoint " + std::to_string(s);
        trend.Lines.clear();
        for (int l = 0; l < 18; ++l) {
            ReportTessel::TrendLine line;
            line.Name = "TC" + std::to_string(l + 1);
            // One reading a minute, in milliseconds from the start. For the first setpoint, TC2 at
            // minute 10 is 100 + 20 % 13 = 107. The differing factors keep the 18 lines from
            // coinciding.
            for (int m = 0; m < 360; ++m) line.Values.PushBack(100.0 * (s + 1) + (m * (l + 1)) % 13, start + 60000LL * m);
            trend.Lines.push_back(std::move(line));
        }
        trend.MarkTime1 = start;
        // Six hours is 21,600,000 ms, one minute after the last reading, which lies at minute 359.
        trend.MarkTime2 = start + 6 * 3600 * 1000LL;
        trends->Trends.push_back(std::move(trend));
    }
    ReportTessel::OutputDef out = GeneratorTest::SampleOutputDef();
    out.ReportContent = ReportTessel::content::kSummary | ReportTessel::content::kSetpointCharts;
    out.ReportTargets = ReportTessel::target::kPdf;
    out.PdfPath = pdf;
    report->SetOutputDef(&out);
    return report;
}

}  // namespace

constexpr const char* kUsage =
    "usage: report_bench [folder]\n"
    "  folder  where the PDF of about 200 pages is written (default: the temporary folder)\n";

int main(int argc, char** argv)
{
    std::string folder = std::filesystem::temp_directory_path().string();
    // A negative status means carry on; zero or more is the exit code to end with.
    if (const int status = platform::BenchArgs(kUsage).Plain(&folder).Parse(argc, argv); status >= 0) return status;
    // The process id keeps benchmarks running side by side from writing to the same file.
    const std::string pdf = folder + "/report_bench_" + std::to_string(getpid()) + ".pdf";
    // Made once, outside the timed loop, so the times cover layout and PDF writing but not making
    // the test data.
    auto report = MakeLargeReport(pdf);
    using Clock = std::chrono::steady_clock;
    // Larger than any real run, so the first run always replaces it.
    double bestBuild = 1e9;
    double bestTotal = 1e9;
    double firstTotal = 0;
    double bestCpu = 1e9;  // processor time: what the run costs on a machine shared with others
    for (int run = 0; run < 3; ++run) {
        const std::clock_t c0 = std::clock();
        const auto t0 = Clock::now();
        // Each run gets its own generator over the same report, and its PDF goes to the same path
        // as the run before.
        Generator::clGenerator generator(report.get());
        generator.Build();
        const auto t1 = Clock::now();
        if (generator.WritePdf(pdf) != 0) {
            std::fprintf(stderr, "writing %s failed\n", pdf.c_str());
            return 1;
        }
        const auto t2 = Clock::now();
        bestBuild = std::min(bestBuild, std::chrono::duration<double>(t1 - t0).count());
        bestTotal = std::min(bestTotal, std::chrono::duration<double>(t2 - t0).count());
        bestCpu = std::min(bestCpu, static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC);
        // Kept apart because the best-of-three figures would hide a slower first run.
        if (run == 0) firstTotal = std::chrono::duration<double>(t2 - t0).count();
    }
    // The generators are gone by now; the page count comes from the shared document instance.
    const int pages = Generator::CRepDocument::GetInstance()->GetPageCount();
    const auto size = std::filesystem::file_size(pdf);
    std::printf("pages: %d\nbuild and layout: %.3f s\nbuild, layout and PDF: %.3f s (target under 2 s; "
                "first run %.3f s)\nprocessor time of build, layout and PDF: %.3f s\nPDF size: %.1f MB (%ju bytes)\n",
                pages, bestBuild, bestTotal, firstTotal, bestCpu, static_cast<double>(size) / 1e6, static_cast<std::uintmax_t>(size));
    // Setting the variable to any value, even an empty one, keeps the PDF. The size has to be read
    // before this removal.
    if (std::getenv("REPORT_BENCH_KEEP") == nullptr) std::filesystem::remove(pdf);
    return 0;
}
