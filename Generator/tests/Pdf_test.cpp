// PDF output read back with poppler's tools: text placement, fonts, and measured = drawn widths.
#include "Generator/PdfDocument.h"
#include "Generator/TextLines.h"
#include "Generator/Units.h"
#include "TestFiles.h"
#include "platform/text.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

using namespace Generator;
using GeneratorTest::RunCommand;
namespace fs = std::filesystem;

namespace {

constexpr double kPointsPerMm = 72.0 / 25.4;

using Word = GeneratorTest::PdfWord;

std::vector<Word> Words(const fs::path& pdf) { return GeneratorTest::ReadPdfWords(pdf.string()); }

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
