// PDF output read back with poppler's tools: text placement, fonts, and measured = drawn widths.
#include "Generator/PdfDocument.h"
#include "Generator/TextBox.h"
#include "Generator/TextLines.h"
#include "Generator/Units.h"
#include "TestFiles.h"
#include "platform/text.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

using namespace Generator;
using GeneratorTest::RunCommand;
namespace fs = std::filesystem;

namespace {

// Calls of umask anywhere in this process: the definition below takes the place of the C
// library's for the libraries under test too.
std::atomic<int> umaskCalls{0};

}  // namespace

// The process's file-creation mask is shared by every thread: changing it even for a moment lets
// a file another thread creates meanwhile get the wrong permissions.
extern "C" mode_t umask(mode_t mask)
{
    ++umaskCalls;
    return static_cast<mode_t>(syscall(SYS_umask, mask));
}

namespace {

constexpr double kPointsPerMm = 72.0 / 25.4;

using Word = GeneratorTest::PdfWord;

std::vector<Word> Words(const fs::path& pdf) { return GeneratorTest::ReadPdfWords(pdf.string()); }

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

LOGFONTA Font(const char* face, int height)
{
    LOGFONTA font{};
    font.lfHeight = -height;
    font.lfWeight = 400;
    platform::CopyToBuffer(font.lfFaceName, face);
    return font;
}

class PdfTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = fs::temp_directory_path() / ("generator_pdf_" + std::to_string(getpid()) + "_" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder);
    }
    void TearDown() override
    {
        // Keep the files for a look when something failed.
        if (!HasFailure()) fs::remove_all(folder);
    }
    fs::path folder;
};

TEST_F(PdfTest, HelloAtTenFortyMillimetres)
{
    const fs::path pdf = folder / "hello.pdf";
    PdfDocument doc;
    ASSERT_TRUE(doc.Open(pdf.string()));
    DeviceContext* dc = doc.NewPage(210, 297);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(dc->LogPixelsX(), 600);
    EXPECT_EQ(dc->PageExtent(), (SIZE{4961, 7016}));
    EXPECT_FALSE(dc->IsPrinting());
    dc->SelectFont(Font("Arial", 100));
    dc->SetBkMode(TRANSPARENT);
    dc->TextOut(ToDeviceInt(MmToDeviceX(*dc, 10)), ToDeviceInt(MmToDeviceY(*dc, 40)), "Hello");
    const SIZE drawnExtent = dc->GetTextExtent("Hello");
    ASSERT_TRUE(doc.Close());
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator{}), 1);  // no temporary left

    const std::vector<Word> words = Words(pdf);
    ASSERT_EQ(words.size(), 1u);
    EXPECT_EQ(words[0].text, "Hello");
    EXPECT_NEAR(words[0].xMin, 10 * kPointsPerMm, 0.5);
    EXPECT_NEAR(words[0].yMin, 40 * kPointsPerMm, 1.0);
    // The width measured on the 96-dpi measuring context is the width drawn on the page.
    MeasuringContext().SaveDC();
    MeasuringContext().SelectFont(Font("Arial", 100));
    const SIZE measured = MeasuringContext().GetTextExtent("Hello");
    MeasuringContext().RestoreDC(-1);
    EXPECT_EQ(measured, drawnExtent);
    EXPECT_NEAR(words[0].xMax - words[0].xMin, measured.cx * 72.0 / 600, 0.3);

    const std::string fonts = RunCommand("pdffonts '" + pdf.string() + "' 2>/dev/null");
    EXPECT_TRUE(std::regex_search(fonts, std::regex(R"([A-Z]{6}\+LiberationSans\S*\s.*\byes\s+yes\b)"))) << fonts;
}

// A positive height is the whole cell of the face. Each device measures that cell in its own
// units, so a face measured first on a page (600 dpi, scaled) is the same size on the measuring
// context (96 dpi) afterwards, and the other way round: bold came out an eighth of its size.
TEST_F(PdfTest, ACellHeightFontIsItsSizeOnEveryDevice)
{
    LOGFONTA bold = Font("Arial", 0);
    bold.lfHeight = 120;  // the whole cell, in each device's own units
    bold.lfWeight = 700;
    PdfDocument doc;
    ASSERT_TRUE(doc.Open((folder / "cell.pdf").string()));
    DeviceContext* dc = doc.NewPage(210, 297);
    ASSERT_NE(dc, nullptr);
    dc->SelectFont(bold);
    const SIZE onPage = dc->GetTextExtent("Hx");
    MeasuringContext().SaveDC();
    MeasuringContext().SelectFont(bold);
    const SIZE measured = MeasuringContext().GetTextExtent("Hx");
    MeasuringContext().RestoreDC(-1);
    EXPECT_NEAR(onPage.cy, 120, 2);
    EXPECT_NEAR(measured.cy, 120, 2);
    EXPECT_NEAR(onPage.cx, measured.cx, 2);
    ASSERT_TRUE(doc.Close());
}

TEST_F(PdfTest, TimesNewRomanIsLiberationSerifAndLinesStack)
{
    const fs::path pdf = folder / "lines.pdf";
    PdfDocument doc;
    ASSERT_TRUE(doc.Open(pdf.string()));
    DeviceContext* dc = doc.NewPage(297, 210);
    ASSERT_NE(dc, nullptr);
    dc->SelectFont(Font("Times New Roman", 100));
    const RECT rect{600, 600, 600 + 800, 3000};
    const int height = DrawTextLines(*dc, "alpha beta gamma delta epsilon", rect, DT_WORDBREAK | DT_CALCRECT);
    DrawTextLines(*dc, "alpha beta gamma delta epsilon", rect, DT_WORDBREAK);
    ASSERT_TRUE(doc.Close());

    const std::vector<Word> words = Words(pdf);
    ASSERT_EQ(words.size(), 5u);
    double bottom = 0;
    for (const Word& w : words) {
        EXPECT_LE(w.xMax, rect.right * 72.0 / 600 + 0.5) << w.text;  // broken inside the width
        bottom = std::max(bottom, w.yMax);
    }
    EXPECT_GT(words.back().yMin, words.front().yMax - 1);  // more than one line
    EXPECT_NEAR(bottom, (rect.top + height) * 72.0 / 600, 6);
    const std::string fonts = RunCommand("pdffonts '" + pdf.string() + "' 2>/dev/null");
    EXPECT_NE(fonts.find("LiberationSerif"), std::string::npos) << fonts;
}

// A note with blank lines between its paragraphs: each blank line is one line of the font high on
// the page, as on the measuring context that sized its row. A blank line once took eight lines on
// a page, and the paragraphs after it were drawn over the rows below.
TEST_F(PdfTest, BlankLinesAreOneLineHighOnThePage)
{
    const fs::path pdf = folder / "blank.pdf";
    PdfDocument doc;
    ASSERT_TRUE(doc.Open(pdf.string()));
    DeviceContext* dc = doc.NewPage(210, 297);
    ASSERT_NE(dc, nullptr);
    dc->SelectFont(Font("Arial", 100));
    const std::string text = "alpha\n\nbeta\n\n\ngamma";
    const RECT rect{600, 600, 600 + 2400, 6000};
    const int line = dc->GetTextExtent("x").cy;
    EXPECT_EQ(dc->GetTextExtent("").cy, line);
    EXPECT_EQ(DrawTextLines(*dc, text, rect, DT_WORDBREAK | DT_CALCRECT), 6 * line);
    DrawTextLines(*dc, text, rect, DT_WORDBREAK);
    ASSERT_TRUE(doc.Close());

    std::map<std::string, double> top;
    for (const Word& w : Words(pdf)) top[w.text] = w.yMin;
    ASSERT_EQ(top.size(), 3u);
    const double linePoints = line * 72.0 / 600;
    EXPECT_NEAR(top["beta"] - top["alpha"], 2 * linePoints, 0.5);
    EXPECT_NEAR(top["gamma"] - top["beta"], 3 * linePoints, 0.5);
}

// A tab typed into a setup note, a comment or a picture note parts its words on the page as a
// blank does: the device draws it as nothing, and "seals<tab>checked" came out as one word.
TEST_F(PdfTest, ATabPartsTheWordsItStandsBetween)
{
    const fs::path pdf = folder / "tabs.pdf";
    PdfDocument doc;
    ASSERT_TRUE(doc.Open(pdf.string()));
    DeviceContext* dc = doc.NewPage(210, 297);
    ASSERT_NE(dc, nullptr);
    dc->SelectFont(Font("Arial", 100));
    dc->SetBkMode(TRANSPARENT);
    const RECT wide{600, 600, 600 + 4000, 1200};
    DrawTextLines(*dc, "Door\tseals", wide, DT_WORDBREAK);  // a note
    DrawTextLines(*dc, "Fan\tbaffles", RECT{600, 1200, 600 + 4000, 1800}, 0);  // a one-line cell
    dc->TextOut(600, 1800, FitOnOneLine(*dc, "Burner\tports", 4000));  // a header row
    // A line too narrow for both words breaks at the tab.
    const int line = dc->GetTextExtent("x").cy;
    const RECT narrow{600, 2400, 600 + dc->GetTextExtent("Thermocouple").cx + 10, 6000};
    EXPECT_EQ(DrawTextLines(*dc, "Thermocouple\tsheaths", narrow, DT_WORDBREAK | DT_CALCRECT), 2 * line);
    DrawTextLines(*dc, "Thermocouple\tsheaths", narrow, DT_WORDBREAK);
    ASSERT_TRUE(doc.Close());

    std::vector<std::string> texts;
    for (const Word& w : Words(pdf)) texts.push_back(w.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"Door", "seals", "Fan", "baffles", "Burner", "ports", "Thermocouple",
                                               "sheaths"}));
}

// Names and addresses typed in Hebrew or Arabic read right to left in the PDF as on paper: the
// letters of a run and its words from right to left, whatever font the layout gives the text.
TEST_F(PdfTest, RightToLeftTextReadsRightToLeft)
{
    const fs::path pdf = folder / "rtl.pdf";
    PdfDocument doc;
    ASSERT_TRUE(doc.Open(pdf.string()));
    DeviceContext* dc = doc.NewPage(210, 297);
    ASSERT_NE(dc, nullptr);
    dc->SelectFont(Font("Arial", 100));
    dc->SetBkMode(TRANSPARENT);
    // Alef, bet and gimel as words of their own, so that each has its own place on the line.
    dc->TextOut(600, 600, "a \u05D0 \u05D1 \u05D2 b");
    dc->TextOut(600, 1200, "c \u0634\u0627\u0631\u0639 \u0627\u0644\u0642\u0627\u0647\u0631\u0629 d");
    // A chart text box whose font is of the Hebrew character set is reordered before it is
    // drawn; the device must not turn it round a second time.
    const int nonPrinter = IsNonPrinterOutput();
    SetNonPrinterOutput(1);
    gfText box;
    box.font = Font("Arial", 100);
    box.font.lfCharSet = HEBREW_CHARSET;
    box.x = 600;
    box.y = 1800;
    box.DrawTextItem(dc, "e \u05D3 \u05D4 \u05D5 f");
    SetNonPrinterOutput(nonPrinter);
    // A long paragraph of Hebrew words broken over the lines of a narrow box.
    std::string paragraph;
    for (int i = 0; i < 12; ++i) paragraph += "\u05E9\u05DC\u05D5\u05DD ";
    const RECT rect{600, 2400, 600 + 1200, 6000};
    DrawTextLines(*dc, paragraph, rect, DT_WORDBREAK);
    ASSERT_TRUE(doc.Close());

    // Letters of a right-to-left run come out of pdftotext one by one: each is found by itself.
    const std::vector<Word> words = Words(pdf);
    const auto left = [&words](const std::string& text) {
        for (const Word& w : words)
            if (w.text == text) return w.xMin;
        ADD_FAILURE() << "no word " << text;
        return -1.0;
    };
    const std::vector<std::vector<std::string>> lines = {
        {"a", "\u05D2", "\u05D1", "\u05D0", "b"},
        // Teh marbuta and qaf of the second word, then ain and sheen of the first.
        {"c", "\u0629", "\u0642", "\u0639", "\u0634", "d"},
        {"e", "\u05D5", "\u05D4", "\u05D3", "f"},
    };
    for (const auto& line : lines)
        for (std::size_t i = 1; i < line.size(); ++i) EXPECT_LT(left(line[i - 1]), left(line[i])) << line[i];

    // Whole words to a line, each line as full as the box allows: the twelve words (each its
    // first letter shin and its last final mem) on a few lines, none of them past the box.
    std::map<long, std::pair<int, int>> perLine;  // by top: shins, final mems
    for (const Word& w : words) {
        const bool shin = w.text == "\u05E9";
        const bool mem = w.text == "\u05DD";
        if (!shin && !mem) continue;
        EXPECT_LE(w.xMax, rect.right * 72.0 / 600 + 0.5);
        auto& count = perLine[std::lround(w.yMin)];
        (shin ? count.first : count.second) += 1;
    }
    int inParagraph = 0;
    for (const auto& [top, count] : perLine) {
        EXPECT_EQ(count.first, count.second) << "a word cut at " << top;
        inParagraph += count.first;
    }
    EXPECT_EQ(inParagraph, 12);
    EXPECT_GE(perLine.size(), 2u);
    EXPECT_LE(perLine.size(), 4u);
}

// Names in any script an engineer types are drawn with their own glyphs: a character no
// installed font has is drawn as a box of hexadecimal digits instead, in the monospace face.
TEST_F(PdfTest, NamesInEveryScriptAreDrawnWithTheirGlyphs)
{
    const std::vector<std::string> names = {
        "Müller-Straße",   "Łódź",          "Dvořák",       "Москва",       "Ελληνικά",
        "北京热处理",      "東京都",        "テスト炉",     "서울",         "😀🔥",
        "✓",
    };
    const std::vector<std::string> rightToLeft = {"שלום", "مرحبا"};
    const fs::path pdf = folder / "scripts.pdf";
    PdfDocument doc;
    ASSERT_TRUE(doc.Open(pdf.string()));
    DeviceContext* dc = doc.NewPage(210, 297);
    ASSERT_NE(dc, nullptr);
    for (const char* face : {"Arial", "Times New Roman"}) {
        dc->SelectFont(Font(face, 100));
        int y = 600;
        for (const std::string& name : names) dc->TextOut(face[0] == 'A' ? 600 : 2600, y += 200, name);
        for (const std::string& name : rightToLeft) dc->TextOut(face[0] == 'A' ? 600 : 2600, y += 200, name);
    }
    {
        // cairo 1.16 loses one buffer of its font subsetting when it finishes a PDF that embeds a
        // CJK OpenType font: its leak, which LeakSanitizer would report against this test.
#if defined(__SANITIZE_ADDRESS__)
        __lsan::ScopedDisabler cairoSubsetLeak;
#endif
        ASSERT_TRUE(doc.Close());
    }

    const std::vector<Word> words = Words(pdf);
    for (const std::string& name : names)
        EXPECT_EQ(std::count_if(words.begin(), words.end(), [&](const Word& w) { return w.text == name; }), 2) << name;
    const std::string fonts = RunCommand("pdffonts '" + pdf.string() + "' 2>/dev/null");
    EXPECT_EQ(fonts.find("Mono"), std::string::npos) << fonts;
}

TEST(CairoText, ControlsKerningAndLigaturesTakeNoRoom)
{
    DeviceContext& dc = MeasuringContext();
    dc.SaveDC();
    dc.SelectFont(Font("Arial", 20));
    const SIZE plain = dc.GetTextExtent("ab");
    EXPECT_EQ(dc.GetTextExtent("ab\r").cx, plain.cx);
    EXPECT_EQ(dc.GetTextExtent("a\tb").cx, plain.cx);
    const std::vector<int> ends = dc.GetCharacterEnds("a\tb\xC3\xA4");
    ASSERT_EQ(ends.size(), 4u);
    EXPECT_EQ(ends[0], ends[1]);
    EXPECT_EQ(ends[2], plain.cx);
    EXPECT_GT(ends[3], ends[2]);
    // No kerning and no ligatures: a pair is as wide as its letters ("AV" kerns by about 7 % of
    // the em in Liberation Sans, "fi" is a ligature), so a cut line is as wide as measured.
    dc.SelectFont(Font("Arial", 1000));
    for (const char* pair : {"AV", "fi", "To"}) {
        const int whole = dc.GetTextExtent(pair).cx;
        const int parts = dc.GetTextExtent(std::string(1, pair[0])).cx + dc.GetTextExtent(std::string(1, pair[1])).cx;
        EXPECT_NEAR(whole, parts, 1) << pair;
    }
    dc.SelectFont(Font("Arial", 20));
    // Malformed UTF-8 is measured, not dropped.
    EXPECT_GT(dc.GetTextExtent("a\xFF").cx, dc.GetTextExtent("a").cx);
    dc.RestoreDC(-1);
}

// The dots of a dotted line are stroked together; drawn that way they must look as drawn one by
// one, whatever pen, clip or other drawing comes between them.
TEST_F(PdfTest, DottedLinesLookAsDrawnOneByOne)
{
    auto draw = [](const fs::path& pdf, bool oneByOne) {
        PdfDocument doc;
        ASSERT_TRUE(doc.Open(pdf.string()));
        DeviceContext* dc = doc.NewPage(80, 50);
        ASSERT_NE(dc, nullptr);
        auto dot = [&](int x0, int y0, int x1, int y1) {
            dc->MoveTo(x0, y0);
            dc->LineTo(x1, y1);
            if (oneByOne) dc->FillRect(RECT{0, 0, 0, 0}, RGB(0, 0, 0));  // draws nothing, ends the dots
        };
        dc->SelectPen(Pen{PS_SOLID, 1, RGB(200, 0, 0)});
        for (int x = 100; x < 700; x += 60) dot(x, 200, x + 10, 200);
        dc->SelectPen(Pen{PS_SOLID, 1, RGB(0, 0, 200)});  // the same line goes on in another colour
        for (int x = 700; x < 1500; x += 60) dot(x, 200, x + 10, 200);
        for (int y = 300; y < 1100; y += 40) dot(400, y, 400, y + 8);
        for (int x = 1500; x > 100; x -= 50) dot(x, 600, x - 20, 600);  // right to left
        dot(100, 400, 100, 400);                                          // a point: draws nothing
        // The line goes on under a clip that hides where it started.
        for (int x = 100; x < 700; x += 60) dot(x, 800, x + 10, 800);
        dc->SelectClipRect(RECT{650, 0, 2000, 1200});
        for (int x = 700; x < 1500; x += 60) dot(x, 800, x + 10, 800);
        dc->SelectClipRect(std::nullopt);
        dc->SelectPen(Pen{PS_SOLID, 3, RGB(0, 120, 0)});  // a wide pen draws round ends: one by one
        for (int x = 100; x < 1500; x += 60) dot(x, 1000, x + 10, 1000);
        dc->SelectPen(Pen{PS_SOLID, 1, RGB(0, 0, 0)});
        dot(1600, 100, 1600, 110);
        dc->Rectangle(1550, 300, 1700, 400);
        ASSERT_TRUE(doc.Close());
    };
    const fs::path batched = folder / "batched.pdf";
    const fs::path single = folder / "single.pdf";
    draw(batched, false);
    draw(single, true);
    for (const int dpi : {72, 150}) {
        const std::string prefix = " -r " + std::to_string(dpi) + " -singlefile '";
        RunCommand("pdftoppm" + prefix + batched.string() + "' '" + (folder / "batched").string() + "'");
        RunCommand("pdftoppm" + prefix + single.string() + "' '" + (folder / "single").string() + "'");
        const std::string a = ReadFile(folder / "batched.ppm");
        const std::string b = ReadFile(folder / "single.ppm");
        ASSERT_GT(a.size(), 1000u) << dpi;
        EXPECT_TRUE(a == b) << "the dots look different at " << dpi << " dpi";
    }
}

// A line's pen decides how cairo works out the stroke's extents; a stroke whose extents came out
// empty would be left out of the page. Every width of pen must leave its ink.
TEST_F(PdfTest, LinesOfEveryWidthAreOnThePage)
{
    const std::vector<int> widths = {1, 2, 3, 5, 8, 13, 20, 40};
    const fs::path pdf = folder / "widths.pdf";
    {
        PdfDocument doc;
        ASSERT_TRUE(doc.Open(pdf.string()));
        DeviceContext* dc = doc.NewPage(80, 100);
        ASSERT_NE(dc, nullptr);
        for (std::size_t i = 0; i < widths.size(); ++i) {
            // A zigzag with sharp turns in a band of its own, 250 units high.
            const int top = 60 + static_cast<int>(i) * 280;
            std::vector<POINT> zigzag;
            for (int x = 100; x <= 1700; x += 40) zigzag.push_back(POINT{x, top + ((x / 40) % 2 == 0 ? 0 : 200)});
            dc->SelectPen(Pen{PS_SOLID, widths[i], RGB(0, 0, 0)});
            dc->Polyline(zigzag);
        }
        ASSERT_TRUE(doc.Close());
    }
    RunCommand("pdftoppm -r 150 -gray -singlefile '" + pdf.string() + "' '" + (folder / "widths").string() + "'");
    std::ifstream in(folder / "widths.pgm", std::ios::binary);
    std::string magic;
    int width = 0;
    int height = 0;
    int maxValue = 0;
    in >> magic >> width >> height >> maxValue;
    in.get();
    ASSERT_EQ(magic, "P5");
    ASSERT_GT(width, 0);
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    ASSERT_TRUE(in.read(reinterpret_cast<char*>(pixels.data()), static_cast<std::streamsize>(pixels.size())));
    // The page is 100 mm high: a device unit (600 dpi) is a quarter of a pixel at 150 dpi.
    for (std::size_t i = 0; i < widths.size(); ++i) {
        const int top = (60 + static_cast<int>(i) * 280) / 4;
        int ink = 0;
        for (int y = top; y < top + 50 && y < height; ++y) {
            for (int x = 0; x < width; ++x) ink += pixels[static_cast<std::size_t>(y) * width + x] < 240 ? 1 : 0;
        }
        EXPECT_GT(ink, 200) << "pen width " << widths[i];
    }
}

// A text shaped once is drawn again from its glyphs on later pages: only for the same font, and
// where the page puts it.
TEST_F(PdfTest, TextShapedOnceKeepsItsFontAndPlaceOnEveryPage)
{
    const fs::path pdf = folder / "again.pdf";
    PdfDocument doc;
    ASSERT_TRUE(doc.Open(pdf.string()));
    for (int page = 0; page < 2; ++page) {
        DeviceContext* dc = doc.NewPage(210, 297);
        ASSERT_NE(dc, nullptr);
        dc->SetBkMode(TRANSPARENT);
        dc->SelectFont(Font("Arial", 100));
        dc->TextOut(500 + 100 * page, 500, "Again");
        LOGFONTA bold = Font("Arial", 100);
        bold.lfWeight = 700;
        dc->SelectFont(bold);
        dc->TextOut(500, 1000, "Again");
        dc->SelectFont(Font("Arial", 200));
        dc->TextOut(500, 1500, "Again");
    }
    ASSERT_TRUE(doc.Close());
    const std::vector<Word> words = Words(pdf);
    ASSERT_EQ(words.size(), 6u);
    for (int i = 0; i < 3; ++i) {
        const Word& first = words[static_cast<std::size_t>(i)];
        const Word& second = words[static_cast<std::size_t>(i + 3)];
        EXPECT_EQ(first.text, "Again");
        EXPECT_EQ(second.page, 1);
        EXPECT_NEAR(second.xMax - second.xMin, first.xMax - first.xMin, 0.01) << i;
        EXPECT_NEAR(second.yMin, first.yMin, 0.01) << i;
        EXPECT_NEAR(second.xMin - first.xMin, i == 0 ? 100 * 72.0 / 600 : 0.0, 0.01) << i;
    }
    const double regular = words[0].xMax - words[0].xMin;
    EXPECT_GT(words[1].xMax - words[1].xMin, regular + 1);                  // bold is wider
    EXPECT_NEAR(words[2].xMax - words[2].xMin, 2 * regular, 0.05 * regular);  // twice the size
}

// The report gets the permissions of any new file under the process's mask, and writing it
// never changes that mask, not even for a moment.
TEST_F(PdfTest, TheReportHasTheModeOfANewFileAndTheMaskIsLeftAlone)
{
    for (const mode_t mask : {mode_t{022}, mode_t{027}, mode_t{077}}) {
        const mode_t saved = static_cast<mode_t>(syscall(SYS_umask, mask));
        const int callsBefore = umaskCalls.load();
        const fs::path pdf = folder / ("mode_" + std::to_string(mask) + ".pdf");
        PdfDocument doc;
        const bool opened = doc.Open(pdf.string());
        const bool closed = opened && doc.NewPage(210, 297) != nullptr && doc.Close();
        const int calls = umaskCalls.load() - callsBefore;
        syscall(SYS_umask, saved);
        ASSERT_TRUE(closed) << mask;
        EXPECT_EQ(calls, 0) << "the mask was changed while the report was opened";
        struct stat st {};
        ASSERT_EQ(stat(pdf.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << std::oct << mask;
    }
}

TEST_F(PdfTest, FailuresLeaveNoFile)
{
    PdfDocument doc;
    EXPECT_FALSE(doc.Open((folder / "missing" / "x.pdf").string()));
    EXPECT_EQ(doc.NewPage(210, 297), nullptr);
    EXPECT_FALSE(doc.Close());
    ASSERT_TRUE(doc.Open((folder / "x.pdf").string()));
    EXPECT_EQ(doc.NewPage(0, 297), nullptr);
    EXPECT_EQ(doc.NewPage(NAN, 297), nullptr);
    doc.Abandon();
    EXPECT_TRUE(fs::is_empty(folder));
}

}  // namespace
