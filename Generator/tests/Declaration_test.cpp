// The declaration block: its geometry from the declaration element, the joined declaration
// lines, the signature picture's place and what is filled.
#include "Generator/Declaration.h"
#include "Generator/VeskException.h"
#include "LayoutTesting.h"
#include "Tessel/PageElements.h"
#include "Tessel/ReportDocument.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace Generator;
namespace fs = std::filesystem;

namespace {

// Checks the block that CreateDeclaration builds from the report's Declaration element. The
// fixture puts one element into a report and hands the report to the page document; a test changes
// the element, calls Create, then reads the block's geometry or grid, or draws it on a recording
// device and inspects the records. A change has to come before the Create that should see it.
// Lengths are in millimetres, and grid cells are addressed by column, then row, both from 0.
ReportTessel::DeclarationLine Line(int sequence, const std::string& text)
{
    ReportTessel::DeclarationLine line;
    line.SequenceNumber = sequence;
    line.Text = text;
    return line;
}

// The report lives as long as the fixture: the base TearDown takes it away from the page document
// before the members are destroyed.
class DeclarationTest : public GeneratorTest::PageDocumentTest {
protected:
    void SetUp() override
    {
        // The base has to run first, since it sets doc, which SetReportDocument needs below.
        PageDocumentTest::SetUp();
        element = new ReportTessel::Declaration();
        element->Height = 60;
        element->Title.Height = 5;
        element->Title.Text = "Declaration";
        element->Title.TextParam.BgColor = static_cast<int>(RGB(10, 200, 30));
        // This flag and the result value's are the reverse of what is drawn: the title is filled
        // despite 0, the result is not despite 1.
        element->Title.TextParam.UseBgColor = 0;
        element->ResultName = "Result";
        element->ResultValue = "Passed";
        element->ResultValueTextParam.UseBgColor = 1;
        // Number 1 is missing and 2 comes twice: the gap becomes an empty line and the second 2 is
        // dropped, which gives "a\n\nb".
        element->Lines = {Line(0, "a"), Line(2, "b"), Line(2, "c")};
        report.SetElement(element);
        doc->SetReportDocument(&report);
        // The process id keeps test processes that run at once from removing each other's
        // pictures.
        folder = fs::temp_directory_path() / ("generator_declaration_" + std::to_string(getpid()));
        fs::create_directories(folder);
    }
    void TearDown() override
    {
        fs::remove_all(folder);
        PageDocumentTest::TearDown();
    }

    // The caller owns the block, as it is not added to the page document here. If next is given,
    // it receives the y just below the block.
    std::unique_ptr<CDeclaration> Create(double y, double* next = nullptr)
    {
        return std::unique_ptr<CDeclaration>(CreateDeclaration(*doc, y, next));
    }

    ReportTessel::ReportDocument report;
    ReportTessel::Declaration* element = nullptr;
    fs::path folder;
};

TEST_F(DeclarationTest, HeightSixtyAndTitleFiveGiveA55MillimetreBlock)
{
    const auto threeLines = element->Lines;  // "a", a gap, "b"
    element->Lines = {Line(0, "a")};         // a statement its row holds
    // Pages count from 0, so after one AddPage the block lands on page 1.
    doc->AddPage();
    double next = 0;
    const auto block = Create(100, &next);
    EXPECT_EQ(block->GetPage(), 1);
    EXPECT_EQ(block->GetRect(), (RepRect{10, 100, 180, 55}));
    EXPECT_DOUBLE_EQ(next, 155);
    std::vector<double> heights;
    block->GetRowHeights(heights);
    // The title's 5 comes off the height of 60; of the 55 left, the title row takes 5 and five
    // rows share 50.
    EXPECT_EQ(heights, (std::vector<double>{5, 10, 10, 10, 10, 10}));
    std::vector<double> widths;
    block->GetColumnWidths(widths);
    EXPECT_EQ(widths, (std::vector<double>{45, 22.5, 67.5, 45}));

    // A statement of more lines than its row holds grows that row and the block; the rows below
    // it keep their heights and move down, and so does what follows the block.
    element->Lines = threeLines;
    const auto taller = Create(100, &next);
    taller->GetRowHeights(heights);
    ASSERT_EQ(heights.size(), 6u);
    EXPECT_GT(heights[2], 12.0);
    EXPECT_EQ(heights[0], 5);
    for (const std::size_t row : {1u, 3u, 4u, 5u}) EXPECT_EQ(heights[row], 10) << row;
    // 45 is the title row's 5 plus the four unchanged rows of 10.
    EXPECT_DOUBLE_EQ(taller->GetRect().height, 45 + heights[2]);
    EXPECT_DOUBLE_EQ(next, 100 + taller->GetRect().height);
}

TEST_F(DeclarationTest, LinesAreJoinedBySequenceNumberWithGapsKept)
{
    const auto block = Create(40);
    std::string text;
    block->GetGrid().GetCellText(1, 2, text);
    EXPECT_EQ(text, "a\n\nb");
    block->GetGrid().GetCellText(1, 1, text);
    EXPECT_EQ(text, "Passed");
}

TEST_F(DeclarationTest, BadLinesAndAMissingElementRaiseTheGeneratorException)
{
    // The step back from 3 to 1 breaks the order; a gap alone is accepted, as the fixture's own
    // lines show.
    element->Lines = {Line(0, "a"), Line(3, "b"), Line(1, "c")};
    // Caught by hand so that the message can be compared, not just the type.
    try {
        Create(40);
        ADD_FAILURE() << "no exception";
    } catch (const VeskError::VeskException& e) {
        EXPECT_STREQ(e.what(), "CHeaderPagesCreator::CreateDeclaration, DeclarationLine object contains wrong sequence number");
    }
    ReportTessel::ReportDocument empty;
    doc->SetReportDocument(&empty);
    try {
        Create(40);
        ADD_FAILURE() << "no exception";
    } catch (const VeskError::VeskException& e) {
        EXPECT_STREQ(e.what(), "CHeaderPagesCreator::CreateDeclaration, ReportTessel::Declaration is NULL");
    }
}

TEST_F(DeclarationTest, OnlyTheTitleRowIsFilledInTheTitleStylesColour)
{
    const auto block = Create(40);
    RecordingDevice dc;
    block->DrawContent(&dc);
    const std::vector<COLORREF> fills = GeneratorTest::FillColours(dc);
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0], RGB(10, 200, 30));
    // Texts drawn, then the frame: the outline and the line under the title row.
    const std::vector<std::string> texts = GeneratorTest::Texts(dc);
    EXPECT_EQ(GeneratorTest::CountOf(texts, "Declaration"), 1);
    EXPECT_EQ(GeneratorTest::CountOf(texts, "Passed"), 1);
    const std::vector<DrawRecord> lines = dc.RecordsOf("line");
    ASSERT_GE(lines.size(), 1u);
    // The block starts at y 40 and its title row is 5 high, hence 45; the line runs across the
    // full width, from 10 to 10 + 180.
    const int underTitle = ToDeviceInt(MmToDeviceY(dc, 45));
    EXPECT_EQ(lines.back().args, (std::vector<int>{ToDeviceInt(MmToDeviceX(dc, 10)), underTitle,
                                                   ToDeviceInt(MmToDeviceX(dc, 190)), underTitle}));
}

TEST_F(DeclarationTest, TheSignatureIsScaledIntoItsCellLeftAlignedAndCentredVertically)
{
    // The cell (2, 4): x 10 + 45 + 22.5, y 100 + 5 + 3 x 10, 67.5 x 10 mm, under a statement
    // its row holds.
    element->Lines = {Line(0, "a")};
    struct Case {
        const char* file;
        int width;
        int height;
        RepRect expected;
    };
    // The smaller of the two ratios sets the scale. Wide: 67.5 / 270 = 0.25 against 10 / 20 = 0.5,
    // so 67.5 x 5 with 2.5 free above. Tall: 10 / 40 = 0.25 against 67.5 / 20, so 5 x 10, which
    // fills the height.
    for (const Case& c : {Case{"wide.png", 270, 20, RepRect{77.5, 135 + (10 - 20 * 0.25) / 2, 67.5, 5}},
                          Case{"tall.png", 20, 40, RepRect{77.5, 135, 5, 10}}}) {
        const fs::path path = folder / c.file;
        ASSERT_TRUE(GeneratorTest::WritePng(path.string(), c.width, c.height));
        element->SignaturePath = path.string();
        const auto block = Create(100);
        const RepRect r = block->SignatureRect();
        EXPECT_DOUBLE_EQ(r.x, c.expected.x) << c.file;
        EXPECT_DOUBLE_EQ(r.y, c.expected.y) << c.file;
        EXPECT_DOUBLE_EQ(r.width, c.expected.width) << c.file;
        EXPECT_DOUBLE_EQ(r.height, c.expected.height) << c.file;
        RecordingDevice dc;
        block->DrawContent(&dc);
        EXPECT_EQ(dc.RecordsOf("picture").size(), 1u) << c.file;
    }
    // A picture that can't be found raises nothing: the rectangle stays empty and no picture is
    // drawn.
    element->SignaturePath = (folder / "missing.png").string();
    const auto blank = Create(100);
    EXPECT_EQ(blank->SignatureRect(), RepRect{});
    RecordingDevice dc;
    blank->DrawContent(&dc);
    EXPECT_TRUE(dc.RecordsOf("picture").empty());
}

}  // namespace
