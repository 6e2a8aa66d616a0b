// The sample survey end to end: its history folder and definition through the report creator
// and the report generator into PDF files, checked with poppler's tools against values worked
// out by hand from the survey's readings.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <locale.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "Generator/Output.h"
#include "Localization/Localization.h"
#include "Tessel/PageElements.h"
#include "TestFiles.h"
#include "platform/c_locale.h"
#include "platform/scoped_env.h"
#include "platform/test_time.h"
#include "sample_report.h"
#include "sample_survey.h"

namespace {
namespace fs = std::filesystem;
using ReportTessel::VeskReportDef;

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

int PageCount(const std::string& pdf)
{
    std::smatch m;
    const std::string info = GeneratorTest::RunCommand("pdfinfo " + Quoted(pdf));
    return std::regex_search(info, m, std::regex(R"(Pages:\s+(\d+))")) ? std::stoi(m[1]) : 0;
}

// Each page's text as pdftotext lays it out, rows of a table on one line.
std::vector<std::string> PageTexts(const std::string& pdf)
{
    std::vector<std::string> pages;
    const int count = PageCount(pdf);
    for (int p = 1; p <= count; ++p)
        pages.push_back(GeneratorTest::RunCommand("pdftotext -layout -f " + std::to_string(p) + " -l " + std::to_string(p) + " " +
                               Quoted(pdf) + " -"));
    return pages;
}

// The first page holding `title`, or -1.
int PageWith(const std::vector<std::string>& pages, const std::string& title)
{
    for (std::size_t i = 0; i < pages.size(); ++i)
        if (pages[i].find(title) != std::string::npos) return static_cast<int>(i);
    return -1;
}

// Whether one line of the text holds the words in this order, with only blanks between them.
bool HasRow(const std::string& text, const std::vector<std::string>& words)
{
    std::string pattern;
    for (const std::string& word : words) {
        if (!pattern.empty()) pattern += "[ \\t]+";
        pattern += std::regex_replace(word, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
    }
    return std::regex_search(text, std::regex(pattern));
}

// The text after `title` on its page, so a row is looked for in the table that title heads.
std::string After(const std::vector<std::string>& pages, const std::string& title)
{
    const int page = PageWith(pages, title);
    return page < 0 ? std::string() : pages[static_cast<std::size_t>(page)].substr(pages[page].find(title));
}

struct Word {
    double xMin, yMin, xMax, yMax;
    std::string text;
};
struct PageBox {
    double width = 0, height = 0;
    std::vector<Word> words;
};

std::vector<PageBox> WordBoxes(const std::string& pdf)
{
    std::vector<PageBox> pages;
    std::istringstream html(GeneratorTest::RunCommand("pdftotext -bbox " + Quoted(pdf) + " -"));
    const std::regex page(R"rx(<page width="([\d.]+)" height="([\d.]+)">)rx");
    const std::regex word(R"rx(<word xMin="([-\d.]+)" yMin="([-\d.]+)" xMax="([-\d.]+)" yMax="([-\d.]+)">(.*)</word>)rx");
    std::string line;
    std::smatch m;
    while (std::getline(html, line)) {
        if (std::regex_search(line, m, page)) {
            pages.push_back({std::stod(m[1]), std::stod(m[2]), {}});
        } else if (!pages.empty() && std::regex_search(line, m, word)) {
            pages.back().words.push_back({std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4]), m[5]});
        }
    }
    return pages;
}

constexpr double kPointsPerMm = 72.0 / 25.4;

// Every word of every page lies inside the printable part of the sheet: the shipped page
// geometry leaves 10 mm left, 20 mm right and 5 mm at top and bottom.
void ExpectNothingCutOff(const std::string& pdf, double widthMm, double heightMm)
{
    const std::vector<PageBox> pages = WordBoxes(pdf);
    ASSERT_FALSE(pages.empty());
    for (std::size_t p = 0; p < pages.size(); ++p) {
        const PageBox& page = pages[p];
        EXPECT_NEAR(page.width, widthMm * kPointsPerMm, 1.0);
        EXPECT_NEAR(page.height, heightMm * kPointsPerMm, 1.0);
        const double slack = 1.0;
        for (const Word& w : page.words) {
            SCOPED_TRACE("page " + std::to_string(p + 1) + ": \"" + w.text + "\"");
            EXPECT_GE(w.xMin, 10 * kPointsPerMm - slack);
            EXPECT_LE(w.xMax, page.width - 20 * kPointsPerMm + slack);
            EXPECT_GE(w.yMin, 5 * kPointsPerMm - slack);
            EXPECT_LE(w.yMax, page.height - 5 * kPointsPerMm + slack);
        }
    }
}

// The pairs of words on a page whose boxes cover each other by more than a hair: text drawn
// over other text.
std::vector<std::string> OverlappingWords(const PageBox& page)
{
    const double hair = 0.5;  // points
    std::vector<std::string> found;
    for (std::size_t i = 0; i < page.words.size(); ++i) {
        for (std::size_t j = i + 1; j < page.words.size(); ++j) {
            const Word& a = page.words[i];
            const Word& b = page.words[j];
            const double across = std::min(a.xMax, b.xMax) - std::max(a.xMin, b.xMin);
            const double down = std::min(a.yMax, b.yMax) - std::max(a.yMin, b.yMin);
            if (across > hair && down > hair) found.push_back("\"" + a.text + "\" over \"" + b.text + "\"");
        }
    }
    return found;
}

// The first page whose words include `word`, or -1.
int PageWithWord(const std::vector<PageBox>& pages, const std::string& word)
{
    for (std::size_t p = 0; p < pages.size(); ++p) {
        for (const Word& w : pages[p].words)
            if (w.text == word) return static_cast<int>(p);
    }
    return -1;
}

void ExpectFontsEmbedded(const std::string& pdf)
{
    std::istringstream table(GeneratorTest::RunCommand("pdffonts " + Quoted(pdf)));
    std::string header, rule, line;
    ASSERT_TRUE(std::getline(table, header) && std::getline(table, rule));
    const std::size_t emb = header.find("emb");
    ASSERT_NE(emb, std::string::npos);
    int fonts = 0;
    while (std::getline(table, line)) {
        if (line.empty()) continue;
        ++fonts;
        EXPECT_EQ(line.substr(emb, 3), "yes") << line;
    }
    EXPECT_GE(fonts, 2);  // body and bold at least
}

class SampleReportTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const platform::ScopedEnv zone("TZ", "UTC");
        Folder() = fs::temp_directory_path() / ("vesk-sample-report-test-" + std::to_string(::getpid()));
        fs::create_directories(Folder());
        Run() = vesk_sample::MakeSampleReport(VESK_SAMPLE_SURVEY, Pdf("a4"), "A4", false, VESK_BIN_DIR, {},
                                              [](const ReportTessel::ReportDocument& document) {
                                                  if (const auto* list = document.GetElementAs<ReportTessel::TrendList>())
                                                      Trends() = *list;
                                              });
    }
    static void TearDownTestSuite() { fs::remove_all(Folder()); }

    static fs::path& Folder()
    {
        static fs::path folder;
        return folder;
    }
    static vesk_sample::ReportRun& Run()
    {
        static vesk_sample::ReportRun run;
        return run;
    }
    static std::string Pdf(const std::string& name) { return (Folder() / (name + ".pdf")).string(); }
    // The trend charts of the report's document as the creator made them.
    static ReportTessel::TrendList& Trends()
    {
        static ReportTessel::TrendList trends;
        return trends;
    }
};

// The readings (see sample_survey.cpp) are, per thermocouple p, the setpoint plus a steady
// offset (TC1 -1.2, TC2 -0.6, TC3 0, TC4 +0.4, TC5 +0.9, TC6 +1.5, TC7 -0.3, TC8 +0.6, CTC1
// +0.2, CTC2 -0.2), plus an overshoot that peaks 3 minutes after the ramp, plus noise of
// -0.3 to +0.3 in tenths. Worked through by hand from the written readings:
//  - Monitoring band (setpoint -50) first reached at 06:35 (TC1 and TC8 lead the 20 -> 400
//    ramp), 08:03 and 09:43; every survey thermocouple within +/-5 at 06:43, 08:13 and 09:53;
//    stable 10 minutes later for 30 minutes: 06:53-07:23, 08:23-08:53, 10:03-10:33.
//  - In those periods TC1 reads lowest (offset -1.2, noise -0.3: 398.5, 598.5, 798.5) and TC6
//    highest (402.1, 602.4, 802.4), so the maximum difference is 3.6, 3.9 and 3.9; every
//    reading lies within tolerance and no overshoot reaches 5 degrees: the survey passes.
//  - Overshoot: offset + peak + noise near the peak, e.g. TC6 1.5 + 2.2 + 0.1 = 3.8 at 400 and
//    1.5 + 2.2 + 0.3 = 4.0 at 800; TC4 0.4 + 3.1 + 0.1 = 3.6 at all three.
//  - Ramp-up: 06:00 to the 06:35 crossing, 0:35:00; the furnace leaves the 400 band with the
//    07:41 reading (ramp two starts at 07:40), so the next ramp runs from that reading to the
//    550 crossing at 08:03, 0:22:00; likewise 09:21 to 09:43.
//  - Lag: the start criterion is a delay after the tolerance entry, not a searched window: 0.
// Every value of the document's charts is the survey's reading at its minute, with the calendar
// fields the data engine gives that minute (day of week included); the summary's readings held
// within the band around every setpoint, its last one left out. The summary's lines, read from
// one group over one period, hold their times once between them.
TEST_F(SampleReportTest, TrendLinesHoldTheReadingsAtTheirCalendarTimes)
{
    using ReportTessel::TrendValue;
    ASSERT_EQ(Run().CreateRc, 0) << Run().Error;
    const VeskReportDef& def = Run().Definition;
    const ReportTessel::TrendList& list = Trends();
    // The sample was recorded at UTC: its instants are its clock times.
    const auto minuteOf = [](std::int64_t instant) {
        return static_cast<int>((instant - platform::ToMillis1601(vesk_sample::At(0))) / 60000);
    };
    // The first reading of a line that differs from the survey's, as text; empty when none does.
    const auto firstDifference = [](const ReportTessel::TrendLine& line, int first, auto expected) -> std::string {
        for (std::size_t j = 0; j < line.Values.size(); ++j) {
            const int k = first + static_cast<int>(j);
            const TrendValue want = expected(k);
            const TrendValue got = line.Values[j];
            if (!(got == want))
                return "minute " + std::to_string(k) + ": " + std::to_string(got.Value) + " at day of week " +
                       std::to_string(got.Time.wDayOfWeek) + " " + std::to_string(got.Time.wHour) + ":" +
                       std::to_string(got.Time.wMinute) + ", not " + std::to_string(want.Value);
        }
        return {};
    };

    ASSERT_EQ(list.Trends.size(), 3u);
    for (std::size_t s = 0; s < list.Trends.size(); ++s) {
        const ReportTessel::Trend& trend = list.Trends[s];
        SCOPED_TRACE(trend.Name);
        const int first = minuteOf(trend.MarkTime1);
        const int last = minuteOf(trend.MarkTime2);
        ASSERT_LT(first, last);
        ASSERT_EQ(trend.Lines.size(), static_cast<std::size_t>(vesk_sample::kPoints));
        for (int p = 0; p < vesk_sample::kPoints; ++p) {
            const ReportTessel::TrendLine& line = trend.Lines[static_cast<std::size_t>(p)];
            SCOPED_TRACE(line.Name);
            // Named as the tables name them, control thermocouples included.
            EXPECT_EQ(line.Name, p < vesk_sample::kSurveyTcs ? "TC" + std::to_string(p + 1)
                                                            : "CTC" + std::to_string(p - vesk_sample::kSurveyTcs + 1));
            ASSERT_EQ(line.Values.size(), static_cast<std::size_t>(last - first + 1));
            EXPECT_EQ(firstDifference(line, first, [&](int k) { return TrendValue{vesk_sample::Reading(k, p), vesk_sample::At(k)}; }),
                      "");
        }
    }

    const ReportTessel::SummaryTrend& summary = list.Summary;
    double low = 1e300;
    double high = -1e300;
    for (const VeskReportDef::Setpoint& sp : def.SetpointList) {
        low = std::min(low, sp.Value + sp.ToleranceLow);
        high = std::max(high, sp.Value + sp.ToleranceHigh);
    }
    low -= def.MonitoringThreshold;
    high += def.MonitoringThreshold;
    ASSERT_EQ(summary.Lines.size(), static_cast<std::size_t>(vesk_sample::kSurveyTcs));
    for (int p = 0; p < vesk_sample::kSurveyTcs; ++p) {
        const ReportTessel::TrendLine& line = summary.Lines[static_cast<std::size_t>(p)];
        SCOPED_TRACE(line.Name);
        EXPECT_EQ(line.Name, "TC" + std::to_string(p + 1));
        ASSERT_EQ(line.Values.size(), static_cast<std::size_t>(vesk_sample::kSamples - 1));
        EXPECT_EQ(firstDifference(line, 0,
                                  [&](int k) {
                                      return TrendValue{std::clamp(vesk_sample::Reading(k, p), low, high), vesk_sample::At(k)};
                                  }),
                  "");
        EXPECT_TRUE(line.Values.SharesTimesWith(summary.Lines[0].Values));
    }
}

// A chart without readings says so with the shipped report text, never with its raw key.
TEST_F(SampleReportTest, ChartsCarryTheShippedNoDataText)
{
    ASSERT_EQ(Run().CreateRc, 0) << Run().Error;
    EXPECT_EQ(Trends().NoDataText, "No data");
}

TEST_F(SampleReportTest, CreatorAndGeneratorMakeTheHandCheckedReport)
{
    const vesk_sample::ReportRun& run = Run();
    ASSERT_EQ(run.CreateRc, Docwright::CALC_OK) << run.Error;
    ASSERT_EQ(run.GenerateRc, 0) << run.Error;
    EXPECT_EQ(run.Definition.Result, VeskReportDef::RESULT_PASS);

    const std::vector<std::string> pages = PageTexts(Pdf("a4"));
    ASSERT_EQ(pages.size(), 16u);
    for (std::size_t p = 0; p < pages.size(); ++p) {
        SCOPED_TRACE("page " + std::to_string(p + 1));
        EXPECT_EQ(pages[p].find('$'), std::string::npos) << "a raw text key";
        EXPECT_TRUE(HasRow(pages[p], {"Page", std::to_string(p + 1) + "/16"}));
        EXPECT_NE(pages[p].find("Temperature Uniformity Survey"), std::string::npos);
        // The left footer: the program and its version, then the company, named once.
        EXPECT_TRUE(HasRow(pages[p], {"Calvane", "2.0.7695.0430"}));
        const std::string company = "Vesk Pyrometry Services";
        const std::size_t first = pages[p].find(company);
        EXPECT_NE(first, std::string::npos);
        EXPECT_EQ(pages[p].find(company, first + 1), std::string::npos) << "the company named twice";
    }

    // Front page: the survey's facts and the result.
    EXPECT_TRUE(HasRow(pages[0], {"Report", "No.", "TUS-2024-0514"}));
    EXPECT_TRUE(HasRow(pages[0], {"Survey", "start", "2024-05-14", "06:00:00"}));
    EXPECT_TRUE(HasRow(pages[0], {"Recorder", "Furnace", "1(1)", ":", "Survey(1)"}));
    EXPECT_TRUE(HasRow(pages[0], {"Result", "Pass"}));

    // Summary: lowest and highest reading, their deviation and thermocouple, per setpoint.
    const std::string summary = After(pages, "Summary of readings");
    EXPECT_TRUE(HasRow(summary, {"400.0", "600.0", "800.0"}));
    EXPECT_TRUE(HasRow(summary, {"PV", "398.5", "402.1", "598.5", "602.4", "798.5", "802.4"}));
    EXPECT_TRUE(HasRow(summary, {"DEV", "-1.5", "2.1", "-1.5", "2.4", "-1.5", "2.4"}));
    EXPECT_TRUE(HasRow(summary, {"TC", "TC1", "TC6", "TC1", "TC6", "TC1", "TC6"}));

    // Stable-period extremes of every survey thermocouple, lowest then highest per setpoint.
    const std::string temperatures = After(pages, "Survey thermocouple temperatures during the stable period");
    EXPECT_TRUE(HasRow(temperatures, {"Min", "Max", "Min", "Max", "Min", "Max"}));
    EXPECT_TRUE(HasRow(temperatures, {"TC1", "398.5", "399.2", "598.5", "599.2", "798.5", "799.2"}));
    EXPECT_TRUE(HasRow(temperatures, {"TC6", "401.2", "402.1", "601.2", "602.4", "801.2", "802.4"}));
    EXPECT_TRUE(HasRow(temperatures, {"TC7", "399.4", "400.2", "599.4", "600.2", "799.5", "800.4"}));
    const std::string deviations = After(pages, "Survey thermocouple deviations during the stable period");
    EXPECT_TRUE(HasRow(deviations, {"TC1", "-1.5", "-0.8", "-1.5", "-0.8", "-1.5", "-0.8"}));
    EXPECT_TRUE(HasRow(deviations, {"TC6", "1.2", "2.1", "1.2", "2.4", "1.2", "2.4"}));
    const std::string control = After(pages, "Control thermocouple temperatures during the stable period");
    EXPECT_TRUE(HasRow(control, {"CTC1", "399.9", "400.6", "599.9", "600.5", "799.9", "800.6"}));
    EXPECT_TRUE(HasRow(control, {"CTC2", "399.5", "400.1", "599.5", "600.2", "799.5", "800.1"}));
    EXPECT_TRUE(HasRow(After(pages, "Maximum difference across survey thermocouples"), {"3.6", "3.9", "3.9"}));

    const std::string overshoot = After(pages, "Maximum overshoot on the ramp");
    EXPECT_TRUE(HasRow(overshoot, {"TC1", "0.8", "1.0", "0.8"}));
    EXPECT_TRUE(HasRow(overshoot, {"TC4", "3.6", "3.6", "3.6"}));
    EXPECT_TRUE(HasRow(overshoot, {"TC6", "3.8", "3.8", "4.0"}));
    EXPECT_TRUE(HasRow(After(pages, "Ramp-up time"), {"0:35:00", "0:22:00", "0:22:00"}));
    EXPECT_TRUE(HasRow(After(pages, "Lag time"), {"0:00:00", "0:00:00", "0:00:00"}));

    // Data table at 400, every 5 minutes from the 06:35 crossing: TC1 reads 351.8 there
    // (20 + 380 * 35 / 40 - 1.2 * 35 / 40 + noise 0.3) and 398.5 at 06:40 (offset -1.2,
    // overshoot peaking at 0, noise -0.3).
    const std::string data = After(pages, "Survey data 400.0");
    EXPECT_TRUE(HasRow(data, {"06:35:00", "06:40:00", "06:45:00"}));
    EXPECT_TRUE(HasRow(data, {"TC1", "351.8", "398.5"}));

    // BAC5621 at 400: control minus survey at the data-table times; the summary orders each
    // pair's extremes by size.
    EXPECT_TRUE(HasRow(After(pages, "BAC5621 control minus survey thermocouple 400.0"), {"06:45:00", "0.4", "-1.2"}));
    const int bacSummary = PageWith(pages, "MIN");
    ASSERT_GE(bacSummary, 0);
    EXPECT_TRUE(HasRow(pages[static_cast<std::size_t>(bacSummary)], {"CTC1", "-", "TC1", "CTC2", "-", "TC8"}));
    EXPECT_TRUE(HasRow(pages[static_cast<std::size_t>(bacSummary)], {"400.0", "°C", "0.4", "1.9", "-0.4", "-1.2"}));

    // A chart per setpoint and the summary chart, with their axis labels; the legends name the
    // thermocouples as the tables do, the control ones on the setpoint charts too.
    for (const char* chart : {"Setpoint 400.0, °C", "Setpoint 600.0, °C", "Setpoint 800.0, °C", "Survey temperatures, °C"}) {
        const int page = PageWith(pages, chart);
        ASSERT_GE(page, 0) << chart;
        const std::string& text = pages[static_cast<std::size_t>(page)];
        EXPECT_TRUE(HasRow(text, {"TC1", "TC2", "TC3", "TC4", "TC5", "TC6", "TC7", "TC8"})) << chart;
        EXPECT_EQ(text.find("TC 1(1)"), std::string::npos) << chart;
        EXPECT_EQ(text.find("TC 9(9)"), std::string::npos) << chart;
        if (std::string(chart).rfind("Setpoint", 0) == 0) {
            EXPECT_TRUE(HasRow(text, {"TC8", "CTC1", "CTC2"})) << chart;
        }
    }
    EXPECT_TRUE(HasRow(pages[static_cast<std::size_t>(PageWith(pages, "Setpoint 400.0, °C"))], {"405.0"}));

    ExpectFontsEmbedded(Pdf("a4"));
    ExpectNothingCutOff(Pdf("a4"), 210.0, 297.0);
}

TEST_F(SampleReportTest, LetterAndLandscapeLayOutWithoutCutOffContent)
{
    // A second and third report in the same process, as the program makes them one after another.
    const struct {
        const char* name;
        const char* format;
        bool landscape;
        double width, height;
    } papers[] = {{"letter", "Letter", false, 215.9, 279.4}, {"landscape", "A4", true, 297.0, 210.0}};
    for (const auto& paper : papers) {
        SCOPED_TRACE(paper.name);
        const vesk_sample::ReportRun run =
            vesk_sample::MakeSampleReport(VESK_SAMPLE_SURVEY, Pdf(paper.name), paper.format, paper.landscape, VESK_BIN_DIR);
        ASSERT_EQ(run.CreateRc, Docwright::CALC_OK) << run.Error;
        ASSERT_EQ(run.GenerateRc, 0) << run.Error;
        const std::vector<std::string> pages = PageTexts(Pdf(paper.name));
        ASSERT_GE(pages.size(), 16u);
        EXPECT_TRUE(HasRow(After(pages, "Summary of readings"), {"PV", "398.5", "402.1", "598.5", "602.4", "798.5", "802.4"}));
        EXPECT_TRUE(HasRow(pages.back(), {"Page", std::to_string(pages.size()) + "/" + std::to_string(pages.size())}));
        ExpectFontsEmbedded(Pdf(paper.name));
        ExpectNothingCutOff(Pdf(paper.name), paper.width, paper.height);
    }
}

// Every page names its number twice, at the top ("Page 3") and in the footer ("Page 3/16"), in the
// same style: both read as one word, a blank and the number.
TEST_F(SampleReportTest, PageNumbersAtTopAndFootSpaceAlike)
{
    ASSERT_EQ(Run().GenerateRc, 0) << Run().Error;
    const std::vector<PageBox> pages = WordBoxes(Pdf("a4"));
    ASSERT_EQ(pages.size(), 16u);
    for (std::size_t p = 0; p < pages.size(); ++p) {
        SCOPED_TRACE("page " + std::to_string(p + 1));
        const std::vector<Word>& words = pages[p].words;
        std::vector<double> gaps;  // from each "Page" to the word after it: top first, then foot
        for (std::size_t i = 0; i + 1 < words.size(); ++i)
            if (words[i].text == "Page") gaps.push_back(words[i + 1].xMin - words[i].xMax);
        ASSERT_EQ(gaps.size(), 2u);
        EXPECT_EQ(words.front().text, "Page");
        EXPECT_NEAR(gaps.front(), gaps.back(), 0.5);
    }
}

// The survey's decimals go up to nine. A figure longer than its column is printed whole on its own
// row, never split into two figures or cut off by the row below.
TEST_F(SampleReportTest, FiguresWithManyDecimalsStayWholeInTheirCells)
{
    for (const int decimals : {5, 9}) {
        SCOPED_TRACE(testing::Message() << decimals << " decimals");
        const std::string name = "decimals " + std::to_string(decimals);
        const vesk_sample::ReportRun run = vesk_sample::MakeSampleReport(
            VESK_SAMPLE_SURVEY, Pdf(name), "A4", false, VESK_BIN_DIR,
            [&](VeskReportDef&) { Localization::GetInst()->SetFloatPrecision(decimals); });
        Localization::GetInst()->SetFloatPrecision(1);
        ASSERT_EQ(run.CreateRc, Docwright::CALC_OK) << run.Error;
        ASSERT_EQ(run.GenerateRc, 0) << run.Error;
        const auto figure = [&](const char* whole) { return std::string(whole) + std::string(decimals - 1, '0'); };
        const std::vector<std::string> pages = PageTexts(Pdf(name));
        EXPECT_TRUE(HasRow(After(pages, "Summary of readings"),
                           {"PV", figure("398.5"), figure("402.1"), figure("598.5"), figure("602.4")}));
        EXPECT_TRUE(HasRow(After(pages, "Summary of readings"), {"DEV", figure("-1.5"), figure("2.1")}));
        EXPECT_TRUE(HasRow(After(pages, "Survey thermocouple temperatures during the stable period"),
                           {"TC1", figure("398.5"), figure("399.2")}));
        const std::vector<PageBox> boxes = WordBoxes(Pdf(name));
        for (const char* title : {"Summary of readings", "Survey thermocouple temperatures during the stable period"}) {
            const int page = PageWith(pages, title);
            ASSERT_GE(page, 0) << title;
            EXPECT_EQ(OverlappingWords(boxes[static_cast<std::size_t>(page)]), std::vector<std::string>{}) << title;
        }
    }
}

// The BAC5621 summary names each row by its setpoint and unit in a narrow first column. With more
// decimals the label stays whole on its row, the unit beside the value, never drawn over the row
// below.
TEST_F(SampleReportTest, SetpointLabelsOfTheBac5621SummaryStayOnTheirRows)
{
    const struct {
        int decimals;
        const char* unit;
        std::vector<std::string> row400;
    } cases[] = {
        {2, "°F", {"400.00", "°F", "0.40", "1.90", "-0.40", "-1.20"}},
        {4, "°C", {"400.0000", "°C", "0.4000", "1.9000", "-0.4000", "-1.2000"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.decimals << " decimals, " << c.unit);
        const std::string name = "bac5621 labels " + std::to_string(c.decimals);
        const vesk_sample::ReportRun run = vesk_sample::MakeSampleReport(
            VESK_SAMPLE_SURVEY, Pdf(name), "A4", false, VESK_BIN_DIR, [&](VeskReportDef& d) {
                d.TemperatureUnit = c.unit;
                Localization::GetInst()->SetTemperatureFormat(c.unit);
                Localization::GetInst()->SetDataTemperatureFormat(c.unit);
                Localization::GetInst()->SetFloatPrecision(c.decimals);
            });
        Localization::GetInst()->SetTemperatureFormat("°C");
        Localization::GetInst()->SetDataTemperatureFormat("°C");
        Localization::GetInst()->SetFloatPrecision(1);
        ASSERT_EQ(run.CreateRc, Docwright::CALC_OK) << run.Error;
        ASSERT_EQ(run.GenerateRc, 0) << run.Error;

        const std::vector<std::string> pages = PageTexts(Pdf(name));
        const int page = PageWith(pages, "MIN");
        ASSERT_GE(page, 0);
        EXPECT_TRUE(HasRow(pages[static_cast<std::size_t>(page)], c.row400)) << pages[static_cast<std::size_t>(page)];
        const std::vector<PageBox> boxes = WordBoxes(Pdf(name));
        EXPECT_EQ(OverlappingWords(boxes[static_cast<std::size_t>(page)]), std::vector<std::string>{});
        // Each unit lies within its own row: above the next setpoint's label.
        std::vector<double> unitBottoms, labelTops;
        for (const Word& w : boxes[static_cast<std::size_t>(page)].words) {
            if (w.text == c.unit) unitBottoms.push_back(w.yMax);
            if (w.text.rfind("600.", 0) == 0 || w.text.rfind("800.", 0) == 0) labelTops.push_back(w.yMin);
        }
        ASSERT_EQ(unitBottoms.size(), 3u);
        ASSERT_GE(labelTops.size(), 2u);
        EXPECT_LT(unitBottoms[0], *std::min_element(labelTops.begin(), labelTops.end()));
    }
}

// A setpoint may have no lower tolerance (an empty cell on the setpoint page, or an equipment
// class without one): the tolerance table says so, and its chart keeps the scale of its readings.
TEST_F(SampleReportTest, ASetpointWithoutLowerLimitSaysSoAndKeepsItsChart)
{
    const vesk_sample::ReportRun run = vesk_sample::MakeSampleReport(
        VESK_SAMPLE_SURVEY, Pdf("no lower limit"), "A4", false, VESK_BIN_DIR,
        [](VeskReportDef& d) { d.SetpointList[1].ToleranceLow = VeskReportDef::TemperatureRange::NO_LIMIT; });
    ASSERT_EQ(run.CreateRc, Docwright::CALC_OK) << run.Error;
    ASSERT_EQ(run.GenerateRc, 0) << run.Error;
    const std::vector<std::string> pages = PageTexts(Pdf("no lower limit"));
    const std::string tolerances = After(pages, "Setpoints and tolerances");
    EXPECT_TRUE(HasRow(tolerances, {"SP2", "600.0", "No", "limit", "5.0"}));
    EXPECT_TRUE(HasRow(tolerances, {"SP1", "400.0", "-5.0", "5.0"}));
    for (const char* chart : {"Setpoint 600.0, °C", "Setpoint 400.0, °C"}) {
        SCOPED_TRACE(chart);
        const std::string page = After(pages, chart);
        ASSERT_FALSE(page.empty());
        EXPECT_EQ(page.find("inf"), std::string::npos);
        EXPECT_EQ(page.find("e+"), std::string::npos);
        EXPECT_EQ(page.find("e-"), std::string::npos);
    }
    EXPECT_TRUE(HasRow(After(pages, "Setpoint 600.0, °C"), {"605.0"}));
    ExpectNothingCutOff(Pdf("no lower limit"), 210.0, 297.0);
}

// A reader of any page with temperatures on it learns their unit from the table's own title: in a
// Fahrenheit report every such table says °F, and none says °C.
TEST_F(SampleReportTest, EveryTemperatureTableNamesTheReportsUnit)
{
    const vesk_sample::ReportRun run = vesk_sample::MakeSampleReport(
        VESK_SAMPLE_SURVEY, Pdf("fahrenheit"), "A4", false, VESK_BIN_DIR, [](VeskReportDef& d) {
            d.TemperatureUnit = "°F";
            Localization::GetInst()->SetTemperatureFormat("°F");
            Localization::GetInst()->SetDataTemperatureFormat("°F");
        });
    Localization::GetInst()->SetTemperatureFormat("°C");
    Localization::GetInst()->SetDataTemperatureFormat("°C");
    ASSERT_EQ(run.CreateRc, Docwright::CALC_OK) << run.Error;
    ASSERT_EQ(run.GenerateRc, 0) << run.Error;

    const std::vector<std::string> pages = PageTexts(Pdf("fahrenheit"));
    for (const char* title : {"Equipment classes", "Summary of readings", "Controller offsets", "Setpoints and tolerances",
                              "Thermocouple correction factors", "Instrument correction factors",
                              "Survey thermocouple temperatures during the stable period",
                              "Survey thermocouple deviations during the stable period",
                              "Control thermocouple temperatures during the stable period",
                              "Control thermocouple deviations during the stable period",
                              "Maximum difference across survey thermocouples", "Monitoring threshold",
                              "Maximum overshoot on the ramp", "Survey data 400.0", "BAC5621 control minus survey thermocouple 400.0",
                              "Setpoint 400.0", "Survey temperatures"}) {
        SCOPED_TRACE(title);
        ASSERT_GE(PageWith(pages, title), 0);
        EXPECT_EQ(After(pages, title).rfind(std::string(title) + ", °F", 0), 0u);
    }
    for (std::size_t p = 0; p < pages.size(); ++p) EXPECT_EQ(pages[p].find("°C"), std::string::npos) << "page " << p + 1;
}

// The report's file name is made of the report number, the company name and the appliance id, as
// the engineer typed them: one of them too long for a file name, or an output folder that cannot
// take the file, leaves no PDF, and the failure says which file and why.
TEST_F(SampleReportTest, APdfThatCannotBeWrittenSaysWhichFileAndWhy)
{
    const std::string pdf = Pdf("unwritten missing folder");
    const vesk_sample::ReportRun run =
        vesk_sample::MakeSampleReport(VESK_SAMPLE_SURVEY, pdf, "A4", false, VESK_BIN_DIR, [](VeskReportDef& d) {
            d.PdfFilePath = (Folder() / "missing" / "").string();
        });
    ASSERT_EQ(run.CreateRc, Docwright::CALC_OK) << run.Error;
    EXPECT_EQ(run.GenerateRc, Generator::GENERATE_PDF_FAILED);
    ASSERT_FALSE(run.Definition.OutputFileName.empty());
    EXPECT_EQ(run.Error, run.Definition.OutputFileName + ": " + std::generic_category().message(ENOENT));
    EXPECT_FALSE(fs::exists(pdf));
}

// The report's name is made of the certificate number, company and appliance: one of them too long
// for a file name is cut so that the survey, computed by then, is not lost to the name.
TEST_F(SampleReportTest, APartTooLongForAFileNameIsCutAndTheReportWritten)
{
    const std::string longText(300, 'W');
    const struct {
        const char* name;
        std::function<void(VeskReportDef&)> adjust;
    } cases[] = {
        {"company", [&](VeskReportDef& d) { d.CompanyName = longText; }},
        {"report number", [&](VeskReportDef& d) { d.ReportNumber = longText; }},
        {"appliance", [&](VeskReportDef& d) { d.ApplianceId = longText; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string pdf = Pdf(std::string("long ") + c.name);
        const vesk_sample::ReportRun run = vesk_sample::MakeSampleReport(VESK_SAMPLE_SURVEY, pdf, "A4", false, VESK_BIN_DIR, c.adjust);
        ASSERT_EQ(run.CreateRc, Docwright::CALC_OK) << run.Error;
        EXPECT_EQ(run.GenerateRc, Generator::GENERATE_OK) << run.Error;
        EXPECT_LE(fs::path(run.Definition.OutputFileName).filename().string().size(), 255u);
        EXPECT_NE(fs::path(run.Definition.OutputFileName).filename().string().find("WWWW"), std::string::npos);
        EXPECT_TRUE(fs::exists(pdf));
    }
}

// The history folder the report is made from is named when it is not there (a program folder whose
// sample was left out, a source tree that has gone), not the scratch folder it was to be copied to.
TEST_F(SampleReportTest, AMissingSurveyFolderIsNamed)
{
    for (const fs::path& folder : {Folder() / "no survey", fs::path(VESK_BIN_DIR) / "vesk.tmpl"}) {
        const std::string pdf = Pdf("no survey");
        const vesk_sample::ReportRun run = vesk_sample::MakeSampleReport(folder.string(), pdf, "A4", false, VESK_BIN_DIR);
        EXPECT_NE(run.CreateRc, Docwright::CALC_OK) << folder;
        EXPECT_NE(run.Error.find(folder.string()), std::string::npos) << run.Error;
        EXPECT_EQ(run.Error.find("cannot set up"), std::string::npos) << run.Error;
        EXPECT_FALSE(fs::exists(pdf)) << folder;
    }
}

// Company lines, addresses, comments, models and descriptions are typed freely and often run
// longer than their column: they wrap inside their own row, on the front page as in the lists,
// and the rows below move down instead of being written over.
TEST_F(SampleReportTest, LongEntriesWrapInsideTheirOwnRows)
{
    const std::string sentence = "placed on the second shelf from the top, touching the load, next to the door seal";
    const vesk_sample::ReportRun run = vesk_sample::MakeSampleReport(
        VESK_SAMPLE_SURVEY, Pdf("long entries"), "A4", false, VESK_BIN_DIR, [&](VeskReportDef& d) {
            for (VeskReportDef::Thermocouple& tc : d.TcList) tc.PositionComment = "Rearmost " + sentence + " " + sentence;
            for (VeskReportDef::ApplianceInstrument& instrument : d.ApplianceInstrumentList) {
                instrument.Model = "Eurotherm 3508 dual loop programmer with the ramp option";
                instrument.Description = "Control instrument " + sentence;
            }
            d.TestInstrument.Model = "Yokogawa GP20 paperless recorder, twenty channels";
            d.CustomerAddress = "Northfield Heat Treatment Ltd, Unit 12, Foundry Lane Industrial Estate, Attercliffe, Sheffield S9 2RX";
            d.TestSpecification = "AMS2750H, class 2, instrumentation type B, with the customer's own amendments of March";
            d.CompanyInfo1 = "Temperature uniformity surveys, system accuracy tests and the calibration of field test "
                             "instruments, recorders and controllers for heat treatment, brazing and forging shops, "
                             "on site or in our accredited laboratory, by appointment at any time of the year";
        });
    ASSERT_EQ(run.CreateRc, Docwright::CALC_OK) << run.Error;
    ASSERT_EQ(run.GenerateRc, 0) << run.Error;

    const std::vector<PageBox> pages = WordBoxes(Pdf("long entries"));
    for (const char* word : {"Attercliffe,", "Location", "programmer"}) {
        SCOPED_TRACE(word);
        const int page = PageWithWord(pages, word);
        ASSERT_GE(page, 0);
        EXPECT_EQ(OverlappingWords(pages[static_cast<std::size_t>(page)]), std::vector<std::string>{});
    }
    // Every comment ends above the next thermocouple's row.
    const PageBox& locations = pages[static_cast<std::size_t>(PageWithWord(pages, "Location"))];
    std::vector<double> rowTops;
    std::vector<double> commentEnds;
    for (const Word& w : locations.words) {
        if (w.text == "Rearmost") rowTops.push_back(w.yMin);
        if (w.text == "seal") commentEnds.push_back(w.yMax);
    }
    ASSERT_EQ(rowTops.size(), run.Definition.TcList.size());
    ASSERT_EQ(commentEnds.size(), 2 * rowTops.size());
    for (std::size_t row = 0; row + 1 < rowTops.size(); ++row) EXPECT_LT(commentEnds[2 * row + 1], rowTops[row + 1]) << row;
    // On the front page the line after the wrapped address stands as far below its last line as
    // the address's line stands below the customer's: the wrap does not run into it.
    const PageBox& front = pages[static_cast<std::size_t>(PageWithWord(pages, "Attercliffe,"))];
    const auto first = [&](const std::string& text) {
        const auto w = std::find_if(front.words.begin(), front.words.end(), [&](const Word& x) { return x.text == text; });
        return w == front.words.end() ? Word{0, 0, 0, 0, ""} : *w;
    };
    const Word customer = first("Customer"), address = first("Address"), appliance = first("Appliance"),
               wrapEnd = first("2RX");
    ASSERT_FALSE(customer.text.empty() || address.text.empty() || appliance.text.empty() || wrapEnd.text.empty());
    ASSERT_GT(wrapEnd.yMin, address.yMax) << "the address wraps";
    EXPECT_GE(appliance.yMin - wrapEnd.yMax, address.yMin - customer.yMax - 0.5);
    ExpectNothingCutOff(Pdf("long entries"), 210.0, 297.0);
}

// A note, comment or description can run longer than a page: many words, one word without a
// blank or many lines. The row holding it continues on the next pages, each with its header and
// footer; not a line of it is drawn over the footer, lost or printed twice.
TEST_F(SampleReportTest, TextLongerThanAPageContinuesOnTheNextPages)
{
    const auto words = [](const std::string& tag, int count, const char* between) {
        std::string text;
        for (int i = 0; i < count; ++i) text += (i == 0 ? "" : between) + tag + std::to_string(i);
        return text;
    };
    const struct {
        const char* what;
        std::string text;
        std::function<void(VeskReportDef&, const std::string&)> put;
    } cases[] = {
        {"setup note", words("note", 2500, " "),
         [](VeskReportDef& d, const std::string& t) { d.SetupNoteList = {"First note", t, "Last note"}; }},
        {"engineer comment", words("comm", 2500, " "),
         [](VeskReportDef& d, const std::string& t) { d.EngineerCommentList = {t}; }},
        {"thermocouple position", words("posn", 2500, " "),
         [](VeskReportDef& d, const std::string& t) { d.TcList.front().PositionComment = t; }},
        {"instrument description", words("desc", 1500, " "),
         [](VeskReportDef& d, const std::string& t) { d.ApplianceInstrumentList.front().Description = t; }},
        {"customer address", words("addr", 2500, " "),
         [](VeskReportDef& d, const std::string& t) { d.CustomerAddress = t; }},
        {"one long word", std::string(6000, 'Q'),
         [](VeskReportDef& d, const std::string& t) { d.SetupNoteList = {t}; }},
        {"many lines", words("line", 120, "\n"),
         [](VeskReportDef& d, const std::string& t) { d.SetupNoteList = {t}; }},
        {"paragraphs between blank lines", words("para", 70, "\n\n"),
         [](VeskReportDef& d, const std::string& t) { d.EngineerCommentList = {t, "Last comment"}; }},
    };
    const double top = 5 * kPointsPerMm;  // the shipped page geometry; the front page has no header
    const double bodyTop = (5 + 35) * kPointsPerMm;
    const double bodyBottom = (297 - 5 - 20) * kPointsPerMm;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string pdf = Pdf(std::string("longer than a page ") + c.what);
        const vesk_sample::ReportRun run = vesk_sample::MakeSampleReport(
            VESK_SAMPLE_SURVEY, pdf, "A4", false, VESK_BIN_DIR, [&](VeskReportDef& d) { c.put(d, c.text); });
        ASSERT_EQ(run.CreateRc, Docwright::CALC_OK) << run.Error;
        ASSERT_EQ(run.GenerateRc, 0) << run.Error;

        const std::vector<PageBox> pages = WordBoxes(pdf);
        const std::regex mine(c.text.front() == 'Q' ? "Q+" : c.text.substr(0, 4) + "[0-9]+");
        std::vector<std::string> found;
        std::set<std::size_t> holding;
        for (std::size_t p = 0; p < pages.size(); ++p) {
            SCOPED_TRACE("page " + std::to_string(p + 1));
            const auto has = [&](const std::string& text, double fromY, double toY) {
                return std::any_of(pages[p].words.begin(), pages[p].words.end(), [&](const Word& w) {
                    return w.text == text && w.yMin >= fromY && w.yMax <= toY;
                });
            };
            const std::string number = std::to_string(p + 1) + "/" + std::to_string(pages.size());
            EXPECT_TRUE(has(number, bodyBottom, pages[p].height)) << "footer";
            if (p > 0) {
                EXPECT_TRUE(has("No.", 0, bodyTop)) << "header";
            }
            std::vector<std::string> outsideBody;
            for (const Word& w : pages[p].words) {
                if (!std::regex_match(w.text, mine)) continue;
                found.push_back(w.text);
                holding.insert(p);
                if (w.yMin < (p == 0 ? top : bodyTop) - 1.0 || w.yMax > bodyBottom + 1.0) outsideBody.push_back(w.text);
            }
            EXPECT_EQ(outsideBody, std::vector<std::string>{});
            if (holding.count(p) != 0) {
                EXPECT_EQ(OverlappingWords(pages[p]), std::vector<std::string>{});
            }
        }
        EXPECT_GE(holding.size(), 2u) << "longer than a page";
        // Every word once: the long word's pieces add up to it.
        std::vector<std::string> expected;
        if (c.text.front() == 'Q') {
            std::string joined;
            for (const std::string& piece : found) joined += piece;
            EXPECT_EQ(joined, c.text);
        } else {
            std::istringstream in(c.text);
            for (std::string word; in >> word;) expected.push_back(word);
            std::sort(expected.begin(), expected.end());
            std::sort(found.begin(), found.end());
            EXPECT_EQ(found, expected);
        }
        ExpectNothingCutOff(pdf, 210.0, 297.0);
    }
}

// The page header has room for one line a row. A customer or appliance name too long for it is
// cut short with dots on every page, never wrapped over the row below; the front page keeps it
// whole.
TEST_F(SampleReportTest, LongNamesInThePageHeaderAreCutShortOnOneLine)
{
    const std::string customer = "Northfield Heat Treatment and Vacuum Brazing Services Limited, Sheffield Division";
    const std::string appliance = "Furnace 1, the large vacuum furnace in hall B beside the quench tank";
    const vesk_sample::ReportRun run = vesk_sample::MakeSampleReport(
        VESK_SAMPLE_SURVEY, Pdf("long names"), "A4", false, VESK_BIN_DIR, [&](VeskReportDef& d) {
            d.CustomerName = customer;
            d.ApplianceId = appliance;
        });
    ASSERT_EQ(run.CreateRc, Docwright::CALC_OK) << run.Error;
    ASSERT_EQ(run.GenerateRc, 0) << run.Error;

    const std::vector<std::string> texts = PageTexts(Pdf("long names"));
    const std::vector<PageBox> pages = WordBoxes(Pdf("long names"));
    ASSERT_EQ(texts.size(), pages.size());
    ASSERT_GE(pages.size(), 16u);
    EXPECT_NE(texts.front().find(customer.substr(customer.rfind(' ') + 1)), std::string::npos);
    EXPECT_NE(texts.front().find("quench tank"), std::string::npos);
    const double headerBottom = (5 + 35) * kPointsPerMm;  // the shipped page geometry
    for (std::size_t p = 1; p < pages.size(); ++p) {
        SCOPED_TRACE("page " + std::to_string(p + 1));
        EXPECT_TRUE(std::regex_search(texts[p], std::regex(R"(Customer +Northfield Heat Treatment[^\n]*\.\.\.\n)")));
        EXPECT_TRUE(std::regex_search(texts[p], std::regex(R"(Appliance +Furnace 1, the large[^\n]*\.\.\.\n)")));
        EXPECT_EQ(texts[p].find("Division"), std::string::npos);
        PageBox header;
        for (const Word& w : pages[p].words)
            if (w.yMax < headerBottom) header.words.push_back(w);
        EXPECT_EQ(OverlappingWords(header), std::vector<std::string>{});
    }
}

// The rows of a page (rendered at 72 dpi, so a row is a point) that the thermal-image grid draws
// as lines: dark across most of the body's width.
std::vector<int> GridLineRows(const std::string& pdf, int page)
{
    const std::string gray = GeneratorTest::RunCommand("pdftoppm -r 72 -gray -f " + std::to_string(page + 1) + " -l " +
                                    std::to_string(page + 1) + " " + Quoted(pdf));
    std::istringstream in(gray);
    std::string magic;
    int width = 0, height = 0, maximum = 0;
    in >> magic >> width >> height >> maximum;
    in.get();
    std::vector<int> rows;
    if (magic != "P5" || width <= 0 || height <= 0) return rows;
    std::string row(static_cast<std::size_t>(width), '\0');
    for (int y = 0; y < height && in.read(row.data(), width); ++y) {
        const auto dark = std::count_if(row.begin(), row.end(), [](char c) { return static_cast<unsigned char>(c) < 128; });
        if (dark > width * 6 / 10) rows.push_back(y);
    }
    return rows;
}

// A thermal image's description too long for one line wraps inside its own row, above the grid
// line that parts it from the picture, never across it.
TEST_F(SampleReportTest, LongThermalImageDescriptionsStayAboveTheirPictures)
{
    const std::string description = "Door seal seen from the loading side after the second soak, hot spot at the "
                                    "lower hinge, ends here";
    const vesk_sample::ReportRun run = vesk_sample::MakeSampleReport(
        VESK_SAMPLE_SURVEY, Pdf("thermal"), "A4", false, VESK_BIN_DIR, [&](VeskReportDef& d) {
            d.ReportContent |= ReportTessel::content::kThermalImages;
            for (int slot = 0; slot < 6; ++slot)
                d.ThermalImageList.push_back({slot, 1, description, (Folder() / "no picture.png").string()});
        });
    ASSERT_EQ(run.CreateRc, Docwright::CALC_OK) << run.Error;
    ASSERT_EQ(run.GenerateRc, 0) << run.Error;

    const std::vector<PageBox> pages = WordBoxes(Pdf("thermal"));
    const int page = PageWithWord(pages, "hinge,");
    ASSERT_GE(page, 0);
    const std::vector<int> lines = GridLineRows(Pdf("thermal"), page);
    std::vector<double> tops, ends;
    for (const Word& w : pages[static_cast<std::size_t>(page)].words) {
        if (w.text == "Door") tops.push_back(w.yMin);
        if (w.text == "here") ends.push_back(w.yMax);
    }
    ASSERT_EQ(tops.size(), 6u);
    ASSERT_EQ(ends.size(), 6u);
    for (std::size_t i = 0; i < tops.size(); ++i) {
        SCOPED_TRACE("description " + std::to_string(i + 1));
        EXPECT_GT(ends[i], tops[i] + 5) << "the description wraps";
        const auto below = std::find_if(lines.begin(), lines.end(), [&](int y) { return y > tops[i]; });
        ASSERT_NE(below, lines.end());
        EXPECT_LT(ends[i], *below + 0.5);
    }
}

// The note under the appliance picture has a row of two lines in the shipped layout. A note of
// more lines takes room from the picture and, as long as a stored note may be, stays inside its
// row: never over the dimensions table below the block, nor over its own lines.
TEST_F(SampleReportTest, APictureNoteOfManyLinesStaysInsideTheLocationBlock)
{
    std::string longest;
    for (int line = 10; longest.size() + 8 <= 254; ++line) longest += "Line " + std::to_string(line) + "\n";
    longest += "End";
    const struct {
        const char* what;
        std::string note;
    } cases[] = {
        {"five lines", "Line 10 probes through the door\nLine 11 load removed\n\nLine 13 fan on\nEnd"},
        {"as long as the stored text holds", longest},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string pdf = Pdf("picture note");
        const vesk_sample::ReportRun run = vesk_sample::MakeSampleReport(
            VESK_SAMPLE_SURVEY, pdf, "A4", false, VESK_BIN_DIR, [&](VeskReportDef& d) {
                d.AppliancePictureEnabled = 1;
                d.AppliancePicture = (Folder() / "no picture.png").string();
                d.PictureNote = c.note;
            });
        ASSERT_EQ(run.CreateRc, Docwright::CALC_OK) << run.Error;
        ASSERT_EQ(run.GenerateRc, 0) << run.Error;

        const std::vector<PageBox> pages = WordBoxes(pdf);
        const int page = PageWithWord(pages, "End");
        ASSERT_GE(page, 0);
        const PageBox& locations = pages[static_cast<std::size_t>(page)];
        double noteEnd = 0, dimensionsTop = 0;
        for (const Word& w : locations.words) {
            if (w.text == "End") noteEnd = w.yMax;
            if (w.text == "dimensions") dimensionsTop = w.yMin;
        }
        ASSERT_GT(dimensionsTop, 0);
        EXPECT_LT(noteEnd, dimensionsTop - 2 * kPointsPerMm) << "the note ends in its row, above the gap";
        EXPECT_EQ(OverlappingWords(locations), std::vector<std::string>{});
    }
}

// The declaration block has a fixed size, with one row for the engineer above the row of the
// approval and signature. A long engineer name stays whole inside its own row, whatever its
// length, instead of running over the approval row below it or the date beside it.
TEST_F(SampleReportTest, ALongEngineerNameStaysInsideItsRowOfTheDeclaration)
{
    std::string longest;
    while (longest.size() < 240) longest += "Lindqvist-Andersson ";
    longest += "Tail";
    const struct {
        const char* what;
        std::string engineer;
    } cases[] = {
        {"60 letters without a blank", std::string(59, 'W') + "Z"},
        {"60 characters in words", "Annika Margareta Lindqvist-Andersson, Senior Pyrometry Tail"},
        {"as long as the stored text holds", longest},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string pdf = Pdf("engineer");
        const vesk_sample::ReportRun run = vesk_sample::MakeSampleReport(
            VESK_SAMPLE_SURVEY, pdf, "A4", false, VESK_BIN_DIR, [&](VeskReportDef& d) { d.Engineer = c.engineer; });
        ASSERT_EQ(run.CreateRc, Docwright::CALC_OK) << run.Error;
        ASSERT_EQ(run.GenerateRc, 0) << run.Error;

        const std::vector<PageBox> pages = WordBoxes(pdf);
        const int page = PageWithWord(pages, "Signature");
        ASSERT_GE(page, 0);
        const std::vector<Word>& words = pages[static_cast<std::size_t>(page)].words;
        const auto first = [&](const std::string& text) {
            return std::find_if(words.begin(), words.end(), [&](const Word& w) { return w.text == text; });
        };
        const auto approved = first("Approved");
        const auto date = first("Date");
        ASSERT_NE(approved, words.end());
        ASSERT_NE(date, words.end());
        // The label on the date's line (the page also has "Engineer comments").
        const auto engineer = std::find_if(words.begin(), words.end(), [&](const Word& w) {
            return w.text == "Engineer" && std::abs(w.yMin - date->yMin) < 2;
        });
        ASSERT_NE(engineer, words.end());
        // The name's words: right of the "Engineer" label, from its line on, starting above the
        // approval row, the date beside it left out.
        std::string name;
        for (const Word& w : words) {
            if (w.yMin < engineer->yMin - 1 || w.yMin >= approved->yMin - 1 || w.xMin <= engineer->xMax) continue;
            if (&w == &*date) continue;
            name += (name.empty() ? "" : " ") + w.text;
            EXPECT_LE(w.yMax, approved->yMin + 0.5) << w.text << " runs into the approval row";
            if (w.yMax > date->yMin && w.yMin < date->yMax) {
                EXPECT_LT(w.xMax, date->xMin) << w.text;
            }
        }
        std::string expected = c.engineer;
        while (!expected.empty() && expected.back() == ' ') expected.pop_back();
        EXPECT_EQ(std::regex_replace(name, std::regex(" "), ""), std::regex_replace(expected, std::regex(" "), ""));
    }
}

// The left footer holds the footer text, the company name and the company address, long ones as
// the stored texts allow and the address over several lines, in a footer of fixed height at
// the foot of every page. Whatever they hold stays whole on the sheet, its last line included,
// and clear of the page number.
TEST_F(SampleReportTest, TheLeftFooterKeepsItsTextsOnTheSheet)
{
    std::string longest;
    while (longest.size() < 240) longest += "WOLVERHAMPTON ";
    const struct {
        const char* what;
        std::string footer, name, address;
        const char* last;
    } cases[] = {
        {"an address of five lines", "Accredited laboratory 0417", "Vesk Pyrometry Services",
         "Unit 4, Riverside Park\nAire Street\nHunslet\nLeeds LS10 1AB\nUnited Kingdom", "Kingdom"},
        {"a footer text as long as stored", longest + "Footer", "Vesk Pyrometry Services", "Leeds LS10 1AB", "1AB"},
        {"footer text and address as long as stored", longest + "Footer", "Vesk Pyrometry Services",
         longest + "Address", "Address"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string pdf = Pdf("footer");
        const vesk_sample::ReportRun run =
            vesk_sample::MakeSampleReport(VESK_SAMPLE_SURVEY, pdf, "A4", false, VESK_BIN_DIR, [&](VeskReportDef& d) {
                d.FooterLeft = c.footer;
                d.CompanyName = c.name;
                d.CompanyAddress = c.address;
            });
        ASSERT_EQ(run.CreateRc, Docwright::CALC_OK) << run.Error;
        ASSERT_EQ(run.GenerateRc, 0) << run.Error;
        ExpectNothingCutOff(pdf, 210.0, 297.0);
        const std::vector<PageBox> pages = WordBoxes(pdf);
        ASSERT_GE(pages.size(), 2u);
        const PageBox& page = pages[1];
        EXPECT_TRUE(std::any_of(page.words.begin(), page.words.end(), [&](const Word& w) { return w.text == c.last; }));
        PageBox footer;
        for (const Word& w : page.words)
            if (w.yMin > page.height - 30 * kPointsPerMm) footer.words.push_back(w);
        EXPECT_EQ(OverlappingWords(footer), std::vector<std::string>{});
    }
}

// A program folder like the shipped one whose lexicon adds a language (often wordier than
// English): "German", English for every report text but those given.
fs::path ProgramWithWordyLanguage(const fs::path& folder, const std::vector<std::pair<std::string, std::string>>& texts)
{
    fs::create_directories(folder);
    for (const fs::directory_entry& entry : fs::directory_iterator(VESK_BIN_DIR)) {
        if (entry.path().filename() != "Lexicon.mdb") fs::create_symlink(entry.path(), folder / entry.path().filename());
    }
    fs::copy_file(fs::path(VESK_BIN_DIR) / "Lexicon.mdb", folder / "Lexicon.mdb");
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open((folder / "Lexicon.mdb").c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "ALTER TABLE Report ADD COLUMN German TEXT; UPDATE Report SET German = English;", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    sqlite3_stmt* update = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, "UPDATE Report SET German = ?1 WHERE Str_Code = ?2", -1, &update, nullptr), SQLITE_OK);
    for (const auto& [key, text] : texts) {
        sqlite3_bind_text(update, 1, text.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(update, 2, key.c_str(), -1, SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(update), SQLITE_DONE) << key;
        EXPECT_EQ(sqlite3_changes(db), 1) << key;
        sqlite3_reset(update);
    }
    sqlite3_finalize(update);
    sqlite3_close(db);
    return folder;
}

// In a language wordier than English a table title runs over two lines and a column header
// over two or three: the title and the header rows grow to hold every line, so none is drawn
// over the rows below and the table still lies between the page's header and footer.
TEST_F(SampleReportTest, WordyTitlesAndColumnHeadersKeepEveryLineInTheirRows)
{
    const fs::path program = ProgramWithWordyLanguage(
        Folder() / "wordy program",
        {{"Summary.Title", "Zusammenfassung der w\u00E4hrend der stabilen Phase an den Vermessungsthermoelementen "
                           "gemessenen Temperaturen, $TemperatureFormat"},
         {"Column.Min", "Niedrigster gemessener Wert"},
         {"Column.Max", "H\u00F6chster gemessener Wert"},
         {"Setpoints.Title", "Sollwerte der Vermessung mit ihren unteren und oberen Toleranzgrenzen laut "
                             "Ofenklasse und Kundenspezifikation"},
         {"Setpoints.ToleranceLow", "Untere Toleranzgrenze der Ofenklasse"},
         {"Setpoints.ToleranceHigh", "Obere Toleranzgrenze der Ofenklasse"}});
    const vesk_sample::ReportRun run = vesk_sample::MakeSampleReport(
        VESK_SAMPLE_SURVEY, Pdf("wordy"), "A4", false, program.string(), [](VeskReportDef& d) {
            d.ReportLanguage = "German";
            Localization::GetInst()->SetLanguage("German");
        });
    Localization::GetInst()->SetLanguage("English");
    ASSERT_EQ(run.CreateRc, Docwright::CALC_OK) << run.Error;
    ASSERT_EQ(run.GenerateRc, 0) << run.Error;

    const std::vector<PageBox> pages = WordBoxes(Pdf("wordy"));
    // A word of each title's second line (the report adds the unit to the setpoints' title), and
    // one of the headers.
    for (const char* word : {"Kundenspezifikation,", "gemessenen", "Ofenklasse"}) {
        SCOPED_TRACE(word);
        const int page = PageWithWord(pages, word);
        ASSERT_GE(page, 0);
        EXPECT_EQ(OverlappingWords(pages[static_cast<std::size_t>(page)]), std::vector<std::string>{});
    }
    ExpectNothingCutOff(Pdf("wordy"), 210.0, 297.0);
}

// The month and day names and the halves of the day that a date pattern prints come from the
// report's language: a German report printed "Tuesday" and "May" on its front page. A text the
// language lacks stays English, and the English report prints what it always did.
TEST_F(SampleReportTest, DateNamesAreThoseOfTheReportLanguage)
{
    const fs::path program = ProgramWithWordyLanguage(Folder() / "german dates", {{"Month.May", "Mai"},
                                                                                 {"MonthShort.May", "Mai"},
                                                                                 {"Day.Tuesday", "Dienstag"},
                                                                                 {"DayShort.Tuesday", "Di"},
                                                                                 {"Time.AM", "vorm."}});
    const struct {
        const char* language;
        const char* start;  // the report period starts at 06:00 on Tuesday 14 May 2024
    } cases[] = {
        {"English", "Tuesday, 14 May 2024 (Tue 14 May) 06:00 AM"},
        {"German", "Dienstag, 14 Mai 2024 (Di 14 Mai) 06:00 vorm."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        std::string start;
        const vesk_sample::ReportRun run = vesk_sample::MakeSampleReport(
            VESK_SAMPLE_SURVEY, "", "A4", false, program.string(),
            [&](VeskReportDef& d) {
                d.ReportLanguage = c.language;
                d.DateFormat = "dddd, d MMMM yyyy (ddd d MMM)";
                d.TimeFormat = "hh:mm tt";
                Localization::GetInst()->SetLanguage(d.ReportLanguage);
                Localization::GetInst()->SetDateFormat(d.DateFormat);
                Localization::GetInst()->SetTimeFormat(d.TimeFormat);
            },
            [&](const ReportTessel::ReportDocument& document) {
                if (const auto* info = document.GetElementAs<ReportTessel::FrontPageInfo>())
                    for (const auto& block : info->Blocks)
                        for (const auto& line : block.Lines)
                            if (line.LineId == 9) start = line.Value;
            });
        Localization::GetInst()->SetLanguage("English");
        ASSERT_EQ(run.CreateRc, Docwright::CALC_OK) << run.Error;
        EXPECT_EQ(start, c.start);
    }
}

// The English names of the shipped lexicon are those the report printed before the names came
// from the lexicon (the "C" locale's), for every month, week day and half of the day.
TEST(ShippedDateNames, EnglishNamesAreTheFormerOnes)
{
    const platform::ScopedEnv zone("TZ", "UTC");
    const platform::ScopedEnv data("VESK_DATA_DIR", VESK_BIN_DIR);
    Localization* localization = Localization::GetInst();
    localization->SetLanguage("English");
    const std::string pattern = "%A %a %B %b %p %%B";
    // 1 to 12 January 2024 runs through every week day and both halves; the first of each month
    // through every month.
    std::vector<SYSTEMTIME> times;
    for (int day = 1; day <= 12; ++day) times.push_back(platform::TestTime(2024, 1, day, day * 2 - 1));
    for (int month = 1; month <= 12; ++month) times.push_back(platform::TestTime(2024, month, 1, 13));
    for (const SYSTEMTIME& time : times) {
        std::tm tm = platform::ToTm(time);
        tm.tm_isdst = -1;
        std::mktime(&tm);
        char former[128] = {};
        strftime_l(former, sizeof former, pattern.c_str(), &tm, platform::CLocale());
        std::string out;
        localization->ToString(out, time, pattern);
        EXPECT_EQ(out, former);
    }
}

}  // namespace
