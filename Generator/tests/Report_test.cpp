// Whole reports: the sample report built and written as a PDF (positions read back with
// pdftotext -bbox), missing elements, output flags, paper sizes and print jobs on a private CUPS
// server. GENERATOR_KEEP_PDF=<folder> keeps the sample report for a look.
#include "Generator/ChartPages.h"
#include "Generator/Output.h"
#include "Generator/PageModel.h"
#include "Generator/PdfContentDeflater.h"
#include "Generator/Picture.h"
#include "Generator/VeskException.h"
#include "ClockNights.h"
#include "LayoutTesting.h"
#include "PdfStreams.h"
#include "PrivateCups.h"
#include "SampleReport.h"
#include "TestFiles.h"
#include "Tessel/Tessel.h"
#include "platform/scoped_env.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <stdexcept>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

using namespace Generator;
using GeneratorTest::RunCommand;
namespace fs = std::filesystem;

namespace {

constexpr double kPtPerMm = 72.0 / 25.4;

// One word of pdftotext -bbox, in millimetres from the page's top-left corner.
struct Word {
    int page = 0;  // 0-based
    std::string text;
    double x = 0;
    double y = 0;
};

std::vector<Word> ReadWords(const fs::path& pdf)
{
    std::vector<Word> words;
    for (const GeneratorTest::PdfWord& w : GeneratorTest::ReadPdfWords(pdf.string()))
        words.push_back(Word{w.page, w.text, w.xMin / kPtPerMm, w.yMin / kPtPerMm});
    return words;
}

std::vector<Word> Find(const std::vector<Word>& words, const std::string& text, int page = -1)
{
    std::vector<Word> found;
    for (const Word& w : words) {
        if (w.text == text && (page < 0 || w.page == page)) found.push_back(w);
    }
    return found;
}

int PageCount(const fs::path& pdf)
{
    const std::string info = RunCommand("pdfinfo '" + pdf.string() + "' 2>/dev/null");
    std::smatch m;
    return std::regex_search(info, m, std::regex(R"(Pages:\s+(\d+))")) ? std::stoi(m[1].str()) : -1;
}

std::string PageSize(const fs::path& pdf)
{
    const std::string info = RunCommand("pdfinfo '" + pdf.string() + "' 2>/dev/null");
    std::smatch m;
    return std::regex_search(info, m, std::regex(R"(Page size:\s+([\d.]+ x [\d.]+) pts)")) ? m[1].str() : "";
}

class ReportTest : public GeneratorTest::PageDocumentTest {
protected:
    void SetUp() override
    {
        PageDocumentTest::SetUp();
        folder = fs::temp_directory_path() /
                 ("generator_report_" + std::to_string(getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder);
    }
    void TearDown() override
    {
        PageDocumentTest::TearDown();
        SetOutputResolution(0, 0);
        SetNonPrinterOutput(0);
        if (!HasFailure()) fs::remove_all(folder);
    }
    void SetTargets(ReportTessel::ReportDocument& report, int targets, const std::string& pdf,
                    const std::string& printer = "", int copies = 1, unsigned content = 0x7FF,
                    const std::string& format = "A4", int landscape = 0)
    {
        ReportTessel::OutputDef out = GeneratorTest::SampleOutputDef();
        out.ReportTargets = targets;
        out.PdfPath = pdf;
        out.PrinterName = printer;
        out.Copies = copies;
        out.ReportContent = static_cast<int>(content);
        out.PageFormatName = format;
        out.Landscape = landscape;
        report.SetOutputDef(&out);
    }

    fs::path folder;
    platform::ScopedEnv tz{"TZ", "UTC"};
};


// The word's top edge lies within 0.6 mm of the expected text top (its box top plus the inset).
#define EXPECT_TOP_NEAR(word, mm) EXPECT_NEAR((word).y, (mm) + 0.53, 0.6) << (word).text

TEST_F(ReportTest, SampleReportBecomesAPdfWithEverythingInPlace)
{
    auto report = GeneratorTest::MakeSampleReport(folder.string());
    const fs::path pdf = folder / "sample.pdf";
    SetTargets(*report, 1, pdf.string());
    ASSERT_EQ(GenerateReport(report.get()), GENERATE_OK);
    ASSERT_TRUE(fs::exists(pdf));
    if (const char* keep = std::getenv("GENERATOR_KEEP_PDF"))
        fs::copy_file(pdf, fs::path(keep) / "sample_report.pdf", fs::copy_options::overwrite_existing);
    const int pages = doc->GetPageCount();
    ASSERT_EQ(PageCount(pdf), pages);
    EXPECT_EQ(PageSize(pdf), "595.276 x 841.89");
    const std::vector<Word> words = ReadWords(pdf);

    // Front page: page number at the top margin, logo 20 mm high, then the title lines 7 mm apart.
    EXPECT_EQ(doc->GetPage(0)->GetType(), PAGE_TYPE_FRONT);
    const std::vector<Word> number = Find(words, "pg", 0);
    ASSERT_EQ(number.size(), 1u);
    EXPECT_NEAR(number[0].x, 10 + 0.79, 0.3);
    EXPECT_TOP_NEAR(number[0], 5);
    const std::vector<Word> titles = Find(words, "Main", 0);
    ASSERT_EQ(titles.size(), 2u);
    EXPECT_TOP_NEAR(titles[0], 5 + 20 - 1 + 5);
    EXPECT_TOP_NEAR(titles[1], 5 + 20 - 1 + 5 + 7);
    EXPECT_TRUE(Find(words, "Page", 0).empty()) << "the front page has no data-page header";

    // Every page has its footer at the bottom, 272 mm down; every page but the front its header.
    for (int p = 0; p < pages; ++p) {
        const std::vector<Word> left = Find(words, "Left", p);
        ASSERT_EQ(left.size(), 1u) << "page " << p;
        EXPECT_TOP_NEAR(left[0], 272);
        EXPECT_NEAR(left[0].x, 10.79, 0.3);
        if (p > 0) {
            EXPECT_FALSE(Find(words, "Header", p).empty()) << "page " << p;
        }
    }

    // Second header page: the equipment classes start at the body top (40 mm), the declaration
    // follows the tables below.
    const std::vector<Word> equipment = Find(words, "Equipment", 1);
    ASSERT_EQ(equipment.size(), 1u);
    EXPECT_TOP_NEAR(equipment[0], 40);
    const std::vector<Word> comments = Find(words, "Engineer", 1);
    ASSERT_FALSE(comments.empty());
    EXPECT_GT(comments[0].y, equipment[0].y + 20);

    // Chart pages: the title at the body top, the legend under the 120 mm chart (160 mm down).
    int chartPages = 0;
    for (int p = 0; p < pages; ++p) {
        const std::vector<Word> title = Find(words, "SetPoint", p);
        if (title.empty()) continue;
        const std::vector<Word> legend = Find(words, "Line", p);
        std::vector<Word> below;
        for (const Word& w : legend) {
            if (w.y > 100) below.push_back(w);
        }
        if (below.size() != 3) continue;
        ++chartPages;
        EXPECT_NEAR(title[0].y, 40.0, 1.5);
        for (const Word& w : below) EXPECT_NEAR(w.y, 160.0, 1.0);
        EXPECT_LT(below[0].x, below[1].x);
    }
    EXPECT_EQ(chartPages, 3);

    // The thermal-image page comes last: descriptions at the top of their cells, 90 mm apart.
    const int last = pages - 1;
    const std::vector<Word> image = Find(words, "Image", last);
    ASSERT_EQ(image.size(), 5u);
    EXPECT_TOP_NEAR(image[0], 40);
    EXPECT_NEAR(image[0].x, 10.79, 0.3);
    EXPECT_NEAR(image[1].x, 100.79, 0.3);
}

// A page-header logo far larger than it is printed: one image in the PDF, at the printed size
// (30 mm high at 600 per inch), shown by every page header.
// The page contents are deflated beside the drawing, at a faster level than cairo's: the report is
// still the file cairo writes when it deflates them itself, but for the time it was made and for
// those contents' deflated bytes, which inflate to cairo's.
TEST_F(ReportTest, TheSampleReportHoldsTheFileCairoWritesWhenItDeflatesItself)
{
    ASSERT_TRUE(PdfContentDeflater::ContentsLeftPlain());
    const auto bytes = [](const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return std::regex_replace(text.str(), std::regex(R"(/CreationDate \(D:[0-9Z+\-']*\))"), "");
    };
    auto report = GeneratorTest::MakeSampleReport(folder.string());
    const fs::path beside = folder / "beside.pdf";
    SetTargets(*report, 1, beside.string());
    ASSERT_EQ(GenerateReport(report.get()), GENERATE_OK);
    const fs::path own = folder / "own.pdf";
    {
        platform::ScopedEnv cairoDeflates("CAIRO_DEBUG_PDF", nullptr);
        ASSERT_FALSE(PdfContentDeflater::ContentsLeftPlain());
        SetTargets(*report, 1, own.string());
        ASSERT_EQ(GenerateReport(report.get()), GENERATE_OK);
    }
    const std::string written = bytes(beside);
    const std::string cairos = bytes(own);
    EXPECT_GT(written.size(), 100000u);
    EXPECT_TRUE(GeneratorTest::Skeleton(written) == GeneratorTest::Skeleton(cairos)) << "kept in " << folder;
    const std::vector<std::string> ours = GeneratorTest::Streams(written);
    const std::vector<std::string> theirs = GeneratorTest::Streams(cairos);
    ASSERT_EQ(ours.size(), theirs.size());
    int deflatedAnew = 0;
    for (std::size_t i = 0; i < ours.size(); ++i) {
        if (ours[i] == theirs[i]) continue;
        ++deflatedAnew;
        EXPECT_TRUE(GeneratorTest::Inflate(ours[i]) == GeneratorTest::Inflate(theirs[i])) << "stream " << i;
        EXPECT_NE(GeneratorTest::Inflate(ours[i]), "(not deflated)") << "stream " << i;
    }
    EXPECT_GT(deflatedAnew, 0) << "the pages' contents";
}

TEST_F(ReportTest, ALargeHeaderLogoIsOneImageAtItsPrintedSize)
{
    auto report = GeneratorTest::MakeSampleReport(folder.string());
    const std::string logo = (folder / "large_logo.png").string();
    ASSERT_TRUE(GeneratorTest::WritePng(logo, 2400, 1600));
    report->GetElementAs<ReportTessel::PageHeader>()->LogoPath = logo;
    report->GetElementAs<ReportTessel::PageHeader>()->LogoEnabled = 1;
    const fs::path pdf = folder / "logo.pdf";
    SetTargets(*report, 1, pdf.string());
    const Generation generated = Generate(report.get());
    ASSERT_EQ(generated.Code, GENERATE_OK);
    EXPECT_TRUE(generated.UnreadPictures.empty());

    std::set<int> pages;
    std::set<int> objects;
    for (const GeneratorTest::PdfImage& image : GeneratorTest::ListPdfImages(pdf.string())) {
        if (image.width * image.height <= 640 * 320) continue;  // the sample's other pictures
        pages.insert(image.page);
        objects.insert(image.object);
        EXPECT_LE(image.height, 709) << "page " << image.page;
        EXPECT_LT(image.width, 2400) << "page " << image.page;
    }
    EXPECT_EQ(static_cast<int>(pages.size()), doc->GetPageCount() - 1);  // every page but the front
    EXPECT_EQ(objects.size(), 1u);
}

// A large interlaced logo on the front page and in every page header: once the report is written
// the pictures hold only their printed copies, not the kept pixels they were made from.
TEST_F(ReportTest, AWrittenReportHoldsALargeLogoOnlyAtItsPrintedSizes)
{
    auto report = GeneratorTest::MakeSampleReport(folder.string());
    const std::string logo = (folder / "large_logo.png").string();
    ASSERT_TRUE(GeneratorTest::WriteRgbPng(
        logo, 4200, 300,
        [](int x, int y) {
            return y > 100 && y < 200 ? GeneratorTest::Rgb8{200, 30, 40} : GeneratorTest::Rgb8{20, 40, static_cast<unsigned char>(x % 7 * 30)};
        },
        true));
    report->GetElementAs<ReportTessel::PageHeader>()->LogoPath = logo;
    report->GetElementAs<ReportTessel::PageHeader>()->LogoEnabled = 1;
    report->GetElementAs<ReportTessel::FrontPageLogo>()->Path = logo;
    const fs::path pdf = folder / "logo.pdf";
    SetTargets(*report, 1, pdf.string());
    const Generation generated = Generate(report.get());
    ASSERT_EQ(generated.Code, GENERATE_OK);
    EXPECT_TRUE(generated.UnreadPictures.empty());

    std::set<std::pair<int, int>> sizes;
    for (const GeneratorTest::PdfImage& image : GeneratorTest::ListPdfImages(pdf.string())) {
        if (image.width > 640) sizes.insert({image.width, image.height});  // not the sample's other pictures
    }
    EXPECT_EQ(sizes.size(), 2u);
    std::size_t printed = 0;
    for (const auto& [width, height] : sizes) printed += static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    // The report's pictures of the file share their pixels with this one.
    Generator::Picture same;
    ASSERT_TRUE(same.LoadFromFile(logo));
    EXPECT_LT(same.PixelBytes(), printed + printed / 4) << "4,096 x 293 kept pixels are " << 4096 * 293 * 4 << " bytes";
}

// Pictures that cannot be read are named, with the system's error and reason when the file could
// not be opened, and the report is made without them; a GIF is read like the other forms.
// A furnace recorded by the central European clock through the night it goes back, its report
// made on a PC at UTC: the chart's time axis names the recorder's clock, through both passes of
// the repeated hour, from the first reading's time to the last's; a label of that hour says
// which pass it is by the clock's offset.
TEST_F(ReportTest, AChartAcrossTheNightTheClocksGoBackNamesTheRecordersTimes)
{
    auto report = GeneratorTest::MakeSampleReport(folder.string());
    const fs::path pdf = folder / "night.pdf";
    SetTargets(*report, 1, pdf.string(), "", 1, ReportTessel::content::kSetpointCharts);
    const std::vector<GeneratorTest::ClockNight> nights = GeneratorTest::ClockNights();
    const GeneratorTest::ClockNight& night = nights.back();
    ASSERT_EQ(std::string(night.name), "Berlin in autumn");
    report->SetRecordingClock(std::make_shared<const platform::RecordingClock>(night.clock));
    ReportTessel::ElementConstructorScope on(true);
    auto* list = new ReportTessel::TrendList();
    list->Trends = {GeneratorTest::NightTrend("Overnight", GeneratorTest::Instants(night))};
    list->RepeatedTimeText = "$Time $Offset";  // the lexicon's English
    report->SetElement(list);
    ASSERT_EQ(GenerateReport(report.get()), GENERATE_OK);
    if (const char* keep = std::getenv("GENERATOR_KEEP_PDF"))
        fs::copy_file(pdf, fs::path(keep) / "night_report.pdf", fs::copy_options::overwrite_existing);
    const std::vector<Word> words = ReadWords(pdf);
    const auto title = std::find_if(words.begin(), words.end(), [](const Word& w) { return w.text == "Overnight"; });
    ASSERT_NE(title, words.end());
    // Each time label with the word the PDF writes after it (a label's offset is its next word).
    std::vector<Word> times;
    std::vector<std::string> after;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const Word& w = words[i];
        if (w.page != title->page || !std::regex_match(w.text, std::regex(R"(\d\d:\d\d:\d\d)"))) continue;
        times.push_back(w);
        const bool next = i + 1 < words.size() && words[i + 1].page == w.page && std::abs(words[i + 1].y - w.y) < 1;
        after.push_back(next && std::regex_match(words[i + 1].text, std::regex(R"([+-]\d\d:\d\d)")) ? words[i + 1].text : "");
    }
    std::vector<std::string> passes;
    for (std::size_t i = 0; i < times.size(); ++i) {
        // A label of the repeated hour says which pass it names by the offset beside it (summer
        // time +02:00, then winter time +01:00); the others are the times alone.
        if (times[i].text.substr(0, 3) != "02:") {
            EXPECT_EQ(after[i], "") << times[i].text;
            continue;
        }
        EXPECT_NE(after[i], "") << times[i].text << " says not which pass";
        passes.push_back(after[i]);
    }
    ASSERT_FALSE(passes.empty());
    EXPECT_EQ(passes.front(), "+02:00");
    EXPECT_EQ(passes.back(), "+01:00");
    EXPECT_TRUE(std::is_sorted(passes.begin(), passes.end(), std::greater<>())) << "summer time before winter time";
    std::sort(times.begin(), times.end(), [](const Word& a, const Word& b) { return a.x < b.x; });
    ASSERT_GE(times.size(), 5u);
    EXPECT_EQ(times.front().text, "01:00:00");
    EXPECT_EQ(times.back().text, "04:00:00");
    int stepsBack = 0;
    for (std::size_t i = 1; i < times.size(); ++i) {
        if (times[i].text < times[i - 1].text) {
            ++stepsBack;
            EXPECT_EQ(times[i].text.substr(0, 3), "02:") << "the clock goes back within its repeated hour";
        }
    }
    EXPECT_EQ(stepsBack, 1) << "the labels pass through the repeated hour twice";
}

TEST_F(ReportTest, UnreadPicturesAreNamedAndTheReportIsStillMade)
{
    auto report = GeneratorTest::MakeSampleReport(folder.string());
    const std::string missing = (folder / "missing.png").string();
    const std::string text = (folder / "notes.gif").string();
    const std::string signature = (folder / "signature.gif").string();
    std::ofstream(text) << "not a picture";
    ASSERT_TRUE(GeneratorTest::WriteGif(signature, 123, 45));
    report->GetElementAs<ReportTessel::PageHeader>()->LogoPath = missing;
    report->GetElementAs<ReportTessel::PageHeader>()->LogoEnabled = 1;
    report->GetElementAs<ReportTessel::Declaration>()->SignaturePath = signature;
    for (ReportTessel::ThermalImage& image : report->GetElementAs<ReportTessel::ThermalImageList>()->Images) {
        if (!image.Path.empty()) image.Path = text;
    }
    const fs::path pdf = folder / "unread.pdf";
    SetTargets(*report, 1, pdf.string());
    const Generation generated = Generate(report.get());
    ASSERT_EQ(generated.Code, GENERATE_OK);
    EXPECT_TRUE(fs::is_regular_file(pdf));
    // In the order met: the sections, then the page headers.
    EXPECT_EQ(generated.UnreadPictures,
              (std::vector<UnreadPicture>{{text, 0, ""}, {missing, ENOENT, "No such file or directory"}}));
    bool gifShown = false;
    for (const GeneratorTest::PdfImage& image : GeneratorTest::ListPdfImages(pdf.string()))
        gifShown = gifShown || (image.width == 123 && image.height == 45);
    EXPECT_TRUE(gifShown);

    // The next build starts afresh.
    auto good = GeneratorTest::MakeSampleReport(folder.string());
    SetTargets(*good, 1, pdf.string());
    const Generation next = Generate(good.get());
    ASSERT_EQ(next.Code, GENERATE_OK);
    EXPECT_TRUE(next.UnreadPictures.empty());
}

TEST_F(ReportTest, AMissingElementRaisesItsTextAndWritesNoFile)
{
    struct Case {
        int type;
        const char* text;
    };
    const Case cases[] = {
        {ReportTessel::PageNumber::TYPE_ID, "CHeaderPagesCreator::CreateMainPage, ReportTessel::PageNumber is NULL"},
        {ReportTessel::Approval::TYPE_ID, "CHeaderPagesCreator::CreateMainPage, ReportTessel::Approval is NULL"},
        {ReportTessel::SummaryReading::TYPE_ID, "CHeaderPagesCreator::CreateSummaryOfReading, ReportTessel::SummaryReading is NULL"},
        {ReportTessel::Declaration::TYPE_ID, "CHeaderPagesCreator::CreateDeclaration, ReportTessel::Declaration is NULL"},
        {ReportTessel::TcMaxDiff::TYPE_ID,
         "CSummarySectionCreator::CreateMaxDifferenceAcrossSurveyThermocouples, ReportTessel::TcMaxDiff is NULL"},
        {ReportTessel::LocationComment::TYPE_ID,
         "CLocationBlockPagesCreator::CreateComments, ReportTessel::LocationComment is NULL"},
        {ReportTessel::DataTableList::TYPE_ID, "CDataSectionCreator::Create, ReportTessel::DataTableList is NULL"},
        {ReportTessel::BAC5621TableList::TYPE_ID,
         "CBAC5621SectionCreator::Create, ReportTessel::BAC5621TableList is NULL"},
        {ReportTessel::TrendList::TYPE_ID, "CChartsPagesCreator::AddSetPointsCharts, ReportTessel::TrendList is NULL"},
        {ReportTessel::EnergyTrend::TYPE_ID, "CChartsPagesCreator::AddEnergyChart, ReportTessel::EnergyTrend is NULL"},
        {ReportTessel::ThermalImageList::TYPE_ID,
         "CThermalImagesSectionCreator::Create, ReportTessel::ThermalImageList is NULL"},
        {ReportTessel::PageHeader::TYPE_ID, ""},  // raised by the data-page header; any text
    };
    for (const Case& c : cases) {
        auto report = GeneratorTest::MakeSampleReport("", c.type);
        const fs::path pdf = folder / ("missing_" + std::to_string(c.type) + ".pdf");
        SetTargets(*report, 1, pdf.string());
        try {
            GenerateReport(report.get());
            ADD_FAILURE() << "no exception for element " << c.type;
        } catch (const VeskError::VeskException& e) {
            if (*c.text != '\0') {
                EXPECT_STREQ(e.what(), c.text);
            }
        }
        EXPECT_FALSE(fs::exists(pdf)) << c.type;
    }
    // A title line numbered past the list is refused with its own text.
    {
        auto bad = GeneratorTest::MakeSampleReport("");
        bad->GetElementAs<ReportTessel::FrontPageTitleList>()->Lines.back().SequenceNumber = 99;
        SetTargets(*bad, 1, (folder / "bad.pdf").string());
        try {
            GenerateReport(bad.get());
            ADD_FAILURE() << "no exception for a bad title line";
        } catch (const VeskError::VeskException& e) {
            EXPECT_STREQ(e.what(), "CHeaderPagesCreator::CreateMainPage, FrontPageTitleLine object contains wrong sequence number");
        }
        EXPECT_FALSE(fs::exists(folder / "bad.pdf"));
    }
    // Without a front-page logo the report is made; the title lines move up under the page number.
    auto report = GeneratorTest::MakeSampleReport("", ReportTessel::FrontPageLogo::TYPE_ID);
    const fs::path pdf = folder / "no_logo.pdf";
    SetTargets(*report, 1, pdf.string(), "", 1, 0x02);
    ASSERT_EQ(GenerateReport(report.get()), GENERATE_OK);
    const std::vector<Word> titles = Find(ReadWords(pdf), "Main", 0);
    ASSERT_EQ(titles.size(), 2u);
    EXPECT_TOP_NEAR(titles[0], 5 + 5);
}

TEST_F(ReportTest, OutputFlagsDecideWhatIsWrittenAndTheResult)
{
    auto report = GeneratorTest::MakeSampleReport("");
    const fs::path pdf = folder / "flags.pdf";
    SetTargets(*report, 0, pdf.string(), "nope", 1, 0x02);
    EXPECT_EQ(GenerateReport(report.get()), GENERATE_OK);
    EXPECT_FALSE(fs::exists(pdf));
    EXPECT_EQ(doc->GetPageCount(), 2) << "built all the same";

    SetTargets(*report, 3, pdf.string(), "nope", 1, 0x02);
    EXPECT_EQ(GenerateReport(report.get()), GENERATE_PRINT_FAILED);
    EXPECT_TRUE(fs::exists(pdf));
    EXPECT_EQ(PageCount(pdf), 2);

    const fs::path nowhere = folder / "missing_folder" / "r.pdf";
    SetTargets(*report, 1, nowhere.string(), "", 1, 0x02);
    EXPECT_EQ(GenerateReport(report.get()), GENERATE_PDF_FAILED);
    SetTargets(*report, 3, nowhere.string(), "nope", 1, 0x02);
    EXPECT_EQ(GenerateReport(report.get()), GENERATE_BOTH_FAILED);
    SetTargets(*report, 2, "", "nope", 0, 0x02);
    EXPECT_EQ(GenerateReport(report.get()), GENERATE_OK) << "no copies: nothing to fail";
    EXPECT_FALSE(fs::exists(folder / "missing_folder"));
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder)) left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"flags.pdf"}) << "no temporary file stays behind";

    EXPECT_EQ(GenerateReport(nullptr), GENERATE_NULL_DOCUMENT);
    EXPECT_EQ(GeneratePdf(nullptr), GENERATE_NULL_DOCUMENT);
    EXPECT_EQ(Print(nullptr), GENERATE_NULL_DOCUMENT);
}

// A report object that fails while it draws.
class ThrowingObject : public CRepObject {
public:
    void DrawContent(DeviceContext*) override { throw std::runtime_error("drawing failed"); }
};

TEST_F(ReportTest, AFailedDrawingLeavesNoFileBehind)
{
    auto report = GeneratorTest::MakeSampleReport("");
    SetTargets(*report, 1, "", "", 1, 0x02);
    clGenerator generator(report.get());
    generator.Build();
    auto* bad = new ThrowingObject();
    bad->SetPage(1);
    doc->AddObject(bad);
    const fs::path pdf = folder / "failed.pdf";
    EXPECT_EQ(generator.WritePdf(pdf.string()), PDF_WRITE_FAILED);
    EXPECT_TRUE(fs::is_empty(folder)) << "neither the report nor its temporary file";
    EXPECT_EQ(generator.GetPdfFailure().Text(), pdf.string() + ": drawing failed");
    EXPECT_EQ(generator.WritePdf((folder / "none" / "x.pdf").string()), PDF_CANNOT_OPEN);
}

TEST_F(ReportTest, AFolderUnderTheReportNameCannotBeOpened)
{
    auto report = GeneratorTest::MakeSampleReport("");
    SetTargets(*report, 1, "", "", 1, 0x02);
    clGenerator generator(report.get());
    generator.Build();
    const fs::path folderNamed = folder / "report.pdf";
    const fs::path readOnly = folder / "locked.pdf";
    fs::create_directory(folderNamed);
    fs::create_directory(readOnly);
    fs::permissions(readOnly, fs::perms::owner_read | fs::perms::owner_exec);
    for (const fs::path& target : {folderNamed, readOnly, folderNamed / ""}) {
        EXPECT_EQ(generator.WritePdf(target.string()), PDF_CANNOT_OPEN) << target;
        EXPECT_TRUE(fs::is_directory(target) && fs::is_empty(target)) << target;
    }
    // Inside a folder this user cannot write to (root writes anywhere).
    if (geteuid() != 0) {
        EXPECT_EQ(generator.WritePdf((readOnly / "r.pdf").string()), PDF_CANNOT_OPEN);
        EXPECT_TRUE(fs::is_empty(readOnly));
    }
    fs::permissions(readOnly, fs::perms::owner_all);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder)) left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"locked.pdf", "report.pdf"})) << "no temporary file stays behind";
}

// A PDF that is not written says which file and why, whatever kept it from being written. The
// report's file name is made of texts the user typed, so a name longer than the file system takes
// is among the reasons.
TEST_F(ReportTest, APdfNotWrittenNamesTheFileAndTheSystemsReason)
{
    auto report = GeneratorTest::MakeSampleReport("");
    std::ofstream(folder / "file").put('x');
    fs::create_directory(folder / "report.pdf");
    const struct {
        fs::path pdf;
        int error;
    } cases[] = {
        {folder / "missing_folder" / "r.pdf", ENOENT},
        {folder / (std::string(252, 'W') + ".pdf"), ENAMETOOLONG},  // one byte more than a name may have
        {folder / "file" / "r.pdf", ENOTDIR},
        {folder / "report.pdf", EISDIR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pdf.string());
        SetTargets(*report, 1, c.pdf.string(), "", 1, 0x02);
        const Generation generated = Generate(report.get());
        EXPECT_EQ(generated.Code, GENERATE_PDF_FAILED);
        const PdfFailure failure = generated.Pdf;
        EXPECT_EQ(failure.path, c.pdf.string());
        EXPECT_EQ(failure.error, c.error);
        EXPECT_EQ(failure.Text(), c.pdf.string() + ": " + std::generic_category().message(c.error));
    }
    // Printing failed as well: the PDF's reason is there all the same.
    SetTargets(*report, 3, cases[0].pdf.string(), "nope", 1, 0x02);
    const Generation both = Generate(report.get());
    EXPECT_EQ(both.Code, GENERATE_BOTH_FAILED);
    EXPECT_EQ(both.Pdf.error, ENOENT);
    // A file written, or none asked for, leaves nothing to tell.
    SetTargets(*report, 1, (folder / "written.pdf").string(), "", 1, 0x02);
    const Generation written = Generate(report.get());
    EXPECT_EQ(written.Code, GENERATE_OK);
    EXPECT_EQ(written.Pdf.Text(), "");
    SetTargets(*report, 1, cases[0].pdf.string(), "", 1, 0x02);
    EXPECT_EQ(GenerateReport(report.get()), GENERATE_PDF_FAILED);
    SetTargets(*report, 0, cases[0].pdf.string(), "", 1, 0x02);
    const Generation noPdf = Generate(report.get());
    EXPECT_EQ(noPdf.Code, GENERATE_OK);
    EXPECT_EQ(noPdf.Pdf.Text(), "");
}

// A report whose file name the file system takes is written, up to the longest name it allows:
// the temporary file it is written under first must not be refused where the name is not.
TEST_F(ReportTest, AReportNameAsLongAsTheFileSystemAllowsIsWritten)
{
    auto report = GeneratorTest::MakeSampleReport("");
    for (const std::string& name : {std::string(245, 'W') + ".pdf", std::string(251, 'W') + ".pdf",
                                   std::string(124, 'W') + "\xc3\xa9" + std::string(125, 'W') + ".pdf"}) {
        SCOPED_TRACE(name.size());
        const fs::path pdf = folder / name;
        SetTargets(*report, 1, pdf.string(), "", 1, 0x02);
        const Generation generated = Generate(report.get());
        EXPECT_EQ(generated.Code, GENERATE_OK) << generated.Pdf.Text();
        EXPECT_EQ(PageCount(pdf), 2);
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(folder)) left.push_back(entry.path().filename().string());
        EXPECT_EQ(left, std::vector<std::string>{name}) << "no temporary file stays behind";
        fs::remove(pdf);
    }
}

// A write the file system refuses half way (a full disk; here the process's limit on the size of
// a file, which needs no disk to fill) is told with the system's reason, and leaves no file.
TEST_F(ReportTest, AWriteRefusedHalfWayIsToldWithItsReason)
{
    auto report = GeneratorTest::MakeSampleReport("");
    const fs::path pdf = folder / "big.pdf";
    SetTargets(*report, 1, pdf.string(), "", 1, 0x02);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 4096;
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const Generation result = Generate(report.get());
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(result.Code, GENERATE_PDF_FAILED);
    EXPECT_EQ(result.Pdf.error, EFBIG);
    EXPECT_EQ(result.Pdf.Text(), pdf.string() + ": " + std::generic_category().message(EFBIG));
    EXPECT_TRUE(fs::is_empty(folder)) << "neither the report nor its temporary file";
}

TEST_F(ReportTest, PaperNamesGiveTheirSheets)
{
    struct Case {
        const char* name;
        int landscape;
        const char* size;
        const char* media;
    };
    const std::string longName(64, 'a');
    const Case cases[] = {
        {"Ledger", 0, "1224 x 792", "na_ledger_11x17in"},
        {"tabloid", 1, "792 x 1224", "na_ledger_11x17in"},
        {"letter", 0, "612 x 792", "na_letter_8.5x11in"},
        {"Legal", 1, "1008 x 612", "na_legal_8.5x14in"},
        {"A6", 0, "595.276 x 841.89", "iso_a4_210x297mm"},
        {"A6", 1, "841.89 x 595.276", "iso_a4_210x297mm"},
        {"a3", 0, "841.89 x 1190.55", "iso_a3_297x420mm"},
        // ISO sheets in the PDF, the JIS sheets of the same name on a printer.
        {"B5", 0, "498.898 x 708.661", "jis_b5_182x257mm"},
        {"B6", 0, "354.331 x 498.898", "jis_b6_128x182mm"},
        {longName.c_str(), 0, "595.276 x 841.89", "iso_a4_210x297mm"},
    };
    auto report = GeneratorTest::MakeSampleReport("");
    for (const Case& c : cases) {
        const fs::path pdf = folder / "paper.pdf";
        SetTargets(*report, 1, pdf.string(), "", 1, 0x02, c.name, c.landscape);
        ASSERT_EQ(GenerateReport(report.get()), GENERATE_OK) << c.name;
        EXPECT_EQ(PageSize(pdf), c.size) << c.name << " " << c.landscape;
        EXPECT_EQ(PrinterMediaName(c.name), c.media) << c.name;
    }
}

TEST_F(ReportTest, ACancelledRunStopsAtTheSafePointItIsToldAtAndKeepsNothing)
{
    GeneratorTest::PrivateCups cups;
    ASSERT_TRUE(cups.Running()) << cups.Error();
    auto report = GeneratorTest::MakeSampleReport("");
    const fs::path pdf = folder / "stopped.pdf";
    const fs::path printFile = fs::temp_directory_path() / ("vesk-print-" + std::to_string(getpid()) + ".pdf");
    SetTargets(*report, 3, pdf.string(), "vesk_test", 2, 0x06);
    int asked = 0;
    // A run nobody stops, to learn the safe points it passes: the sections, the pages of the
    // file, the moment before printing and the pages for the printer.
    ASSERT_EQ(GenerateReport(report.get(), [&] { return ++asked < 0; }), GENERATE_OK);
    const int safePoints = asked;
    ASSERT_GT(safePoints, 2 * doc->GetPageCount());
    ASSERT_EQ(cups.WaitForJobs(2).size(), 2u);
    fs::remove(pdf);

    // Stopped at each of them in turn (during the build, the file, before and while printing):
    // nothing is asked after the yes, no file of the run stays (not even a complete PDF when the
    // stop came before printing) and nothing reaches the printer.
    for (int stopAt = 1; stopAt <= safePoints; ++stopAt) {
        asked = 0;
        const Generation stopped = Generate(report.get(), [&] { return ++asked == stopAt; });
        EXPECT_EQ(stopped.Code, GENERATE_CANCELLED) << stopAt;
        EXPECT_EQ(asked, stopAt);
        EXPECT_TRUE(fs::is_empty(folder)) << stopAt;
        EXPECT_FALSE(fs::exists(printFile)) << stopAt;
        EXPECT_TRUE(stopped.Pdf.Text().empty()) << stopAt;
        EXPECT_EQ(stopped.Print.kind, PrintFailure::NONE) << stopAt;
    }
    EXPECT_EQ(cups.WaitForJobs(3, 1000).size(), 2u) << "a stopped run printed";

    // The next run is whole again.
    asked = 0;
    ASSERT_EQ(GenerateReport(report.get(), [&] { return ++asked < 0; }), GENERATE_OK);
    EXPECT_EQ(asked, safePoints);
    EXPECT_EQ(PageCount(pdf), doc->GetPageCount());
    EXPECT_EQ(cups.WaitForJobs(4).size(), 4u);
}

TEST_F(ReportTest, PrintJobsReachTheQueue)
{
    GeneratorTest::PrivateCups cups;
    ASSERT_TRUE(cups.Running()) << cups.Error();
    auto report = GeneratorTest::MakeSampleReport("");
    const fs::path pdf = folder / "printed.pdf";
    SetTargets(*report, 3, pdf.string(), "vesk_test", 3, 0x06, "Letter");
    ASSERT_EQ(GenerateReport(report.get()), GENERATE_OK);
    const std::vector<std::string> jobs = cups.WaitForJobs(3);
    ASSERT_EQ(jobs.size(), 3u);
    for (const std::string& job : jobs) {
        EXPECT_EQ(PageCount(job), doc->GetPageCount());
        EXPECT_EQ(PageSize(job), "612 x 792");
        std::ifstream options(job + ".options");
        const std::string text((std::istreambuf_iterator<char>(options)), std::istreambuf_iterator<char>());
        EXPECT_NE(text.find("media=na_letter_8.5x11in"), std::string::npos) << text;
    }
    // The printed pages are those of the PDF file.
    EXPECT_EQ(RunCommand("pdftotext '" + jobs[0] + "' - 2>/dev/null"), RunCommand("pdftotext '" + pdf.string() + "' - 2>/dev/null"));

    // A job that fails on the printer is a failed print, and no further copy is sent.
    SetTargets(*report, 2, "", "vesk_broken", 2, 0x02);
    EXPECT_EQ(GenerateReport(report.get()), GENERATE_PRINT_FAILED);
    EXPECT_EQ(cups.WaitForJobs(4, 1000).size(), 3u);
    // No default destination on this server: Print fails instead of claiming success.
    EXPECT_EQ(Print(report.get()), GENERATE_PRINT_FAILED);
}

}  // namespace

// The report's name is found free before its pages are drawn, and another program (or another PC
// printing to a shared folder in the same second) may put its own file there meanwhile. That file
// stays; the report takes the next name the document gives and the document says where it went.
// Without names to take (the preview, the file for the printer) the file there is replaced.
TEST_F(ReportTest, AFileThatTakesTheNameWhileThePagesAreDrawnIsKept)
{
    auto report = GeneratorTest::MakeSampleReport("");
    const std::string first = (folder / "R1.pdf").string();
    const std::string second = (folder / "R1 (2).pdf").string();
    const std::string third = (folder / "R1 (3).pdf").string();
    SetTargets(*report, 1, first, "", 1, 0x02);
    int safePoints = 0;
    ASSERT_EQ(GenerateReport(report.get(), [&] { return ++safePoints < 0; }), GENERATE_OK);
    fs::remove(first);
    const struct {
        const char* what;
        bool numbered;
        std::vector<std::string> appear;  // made at the last safe point, while the last page is drawn
        std::string placed;
    } cases[] = {
        {"the name taken", true, {first}, second},
        {"the next one taken too", true, {first, second}, third},
        {"nothing taken", true, {}, first},
        {"no names to take", false, {first}, first},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& entry : fs::directory_iterator(folder)) fs::remove(entry.path());
        SetTargets(*report, 1, first, "", 1, 0x02);
        int number = 1;
        report->SetPdfNameWhenTaken(nullptr);
        if (c.numbered)
            report->SetPdfNameWhenTaken([&] { return (folder / ("R1 (" + std::to_string(++number) + ").pdf")).string(); });
        int asked = 0;
        const Generation generated = Generate(report.get(), [&] {
            if (++asked == safePoints)
                for (const std::string& name : c.appear) std::ofstream(name) << "other report";
            return false;
        });
        ASSERT_EQ(generated.Code, GENERATE_OK) << generated.Pdf.Text();
        ASSERT_EQ(asked, safePoints);
        ReportTessel::OutputDef out;
        report->GetOutputDef(&out);
        EXPECT_EQ(out.PdfPath, c.placed);
        EXPECT_EQ(PageCount(c.placed), doc->GetPageCount());
        for (const std::string& name : c.appear) {
            if (name == c.placed) continue;
            std::stringstream kept;
            kept << std::ifstream(name).rdbuf();
            EXPECT_TRUE(kept.str() == "other report") << name;
        }
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator{}),
                  static_cast<std::ptrdiff_t>(c.appear.size() + (c.placed == first && !c.appear.empty() ? 0 : 1)))
            << "no temporary file left";
    }
}
