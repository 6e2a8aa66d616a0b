// The step table and the notes block: splitting over pages, what each page draws, row growth.
#include "Generator/StepTable.h"
#include "LayoutTesting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Generator;
using GeneratorTest::CountOf;
using GeneratorTest::FillColours;
using GeneratorTest::Texts;

namespace {

// Checks how a step table breaks into parts over pages, what each page then draws, and how the
// rows of a notes block grow with their text. The table tests build their table through one
// helper, then either read the parts, which hold row ranges with row 0 as the header, or draw one
// page into a recording device and look at its texts and fills. The header has a colour of its own
// so that its fill can be told from white and shaded data rows. The notes tests depend on a
// measuring context shared by all blocks, which their teardown takes away again.
constexpr COLORREF kHeaderColour = RGB(10, 20, 30);

class StepTableTest : public GeneratorTest::PageDocumentTest {
protected:
    // A one-column table at y with `rows` data rows "r1" .. "rN", 5 mm rows, 5 mm title and header.
    CVertStepTable& Table(double y, int rows)
    {
        StepTableCfg cfg;
        cfg.rowHeight = 5;
        cfg.headerRowHeight = 5;
        cfg.title = "Instruments";
        cfg.headerStyle.backColor = kHeaderColour;
        cfg.columns.push_back(StepTableColumn{"Caption", 60});
        table.ApplyConfig(cfg);
        table.SetPage(0);
        table.SetRect(10, y, 60, 5);
        std::vector<std::string> texts;
        for (int i = 1; i <= rows; ++i) texts.push_back(GeneratorTest::Numbered("r", i));
        // Comes last, when the row heights and the position are set; the tests read the parts
        // straight after this call.
        table.SetRowTexts(texts, rows);
        return table;
    }

    std::vector<std::string> DrawnTexts(int page)
    {
        // A new device for each call, so the texts are those of the one page asked for.
        RecordingDevice dc;
        table.Draw(&dc, page);
        return Texts(dc);
    }

    CVertStepTable table;
};

TEST_F(StepTableTest, ConstructedWithOneColumnAndNeverSplit)
{
    const CVertStepTable fresh;
    int columns = 0;
    int rows = 0;
    fresh.GetGrid().GetSize(&columns, &rows);
    EXPECT_EQ(columns, 1);
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(fresh.GetRect().width, 5);
    EXPECT_EQ(fresh.GetRect().height, 15);
    EXPECT_EQ(fresh.GetPartCount(), 1);
    EXPECT_TRUE(fresh.IsDynamicSize());
}

TEST_F(StepTableTest, ThirtyRowsFitInOnePart)
{
    UseBodyHeight237();
    Table(40, 30);
    ASSERT_EQ(table.GetParts().size(), 1u);
    EXPECT_EQ(table.GetParts()[0], (StepTablePart{0, 0, 30, 0}));
    // Title 5, header 5 and thirty rows of 5 make 160.
    EXPECT_DOUBLE_EQ(table.GetLastPartRect().height, 160);
}

TEST_F(StepTableTest, FiftyRowsSplitAfterRow45AndTheSecondPartRepeatsTitleAndHeader)
{
    UseBodyHeight237();
    Table(40, 50);
    ASSERT_EQ(table.GetParts().size(), 2u);
    // The table starts at 40, so 45 rows end at 40 + 10 + 225 = 275. Row 46 would end at 280,
    // below the body's bottom at 40 + 237 = 277.
    EXPECT_EQ(table.GetParts()[0], (StepTablePart{0, 0, 45, 0}));
    EXPECT_EQ(table.GetParts()[1], (StepTablePart{1, 46, 50, 0}));

    const std::vector<std::string> first = DrawnTexts(0);
    EXPECT_EQ(CountOf(first, "r45"), 1);
    EXPECT_EQ(CountOf(first, "r46"), 0);
    const std::vector<std::string> second = DrawnTexts(1);
    EXPECT_EQ(CountOf(second, "Instruments"), 1);
    EXPECT_EQ(CountOf(second, "Caption"), 1);
    EXPECT_EQ(CountOf(second, "r45"), 0);
    for (int i = 46; i <= 50; ++i) EXPECT_EQ(CountOf(second, GeneratorTest::Numbered("r", i)), 1) << i;

    // 40 + 235 on the first page; 5 + 5 + 25 from the body top of the second: one page apart.
    const RepRect last = table.GetLastPartRect();
    EXPECT_DOUBLE_EQ(last.y, 40);
    // The rectangle runs from the top of the first part to the bottom of the last as if the pages
    // were stacked: 75 down on a page that starts 297 lower, less the 40 at the top, is 332.
    EXPECT_DOUBLE_EQ(last.height, (40 + 35) + (297 - 40));
}

TEST_F(StepTableTest, TheDefaultBodyEndsTheFirstPartAfterRow44)
{
    Table(40, 50);
    ASSERT_EQ(table.GetParts().size(), 2u);
    // Row 44 ends at 40 + 10 + 220 = 270, above the default bottom at 272; row 45 would end at
    // 275.
    EXPECT_EQ(table.GetParts()[0].lastRow, 44);
}

TEST_F(StepTableTest, AHeaderRowThatDoesNotFitMovesOnceInHeaderStyle)
{
    // The title fits above the body bottom (272), the header row does not.
    Table(265, 3);
    // The title ends at 270 and the header row would end at 275, so not even the header fits and
    // the first page stays empty.
    ASSERT_EQ(table.GetParts().size(), 2u);
    EXPECT_EQ(table.GetParts()[0].skip, 1);
    // This part starts at row 0, so the header comes as one of its own rows and must not be
    // repeated above them as well.
    EXPECT_EQ(table.GetParts()[1], (StepTablePart{1, 0, 3, 0}));
    EXPECT_TRUE(DrawnTexts(0).empty());

    RecordingDevice dc;
    table.Draw(&dc, 1);
    const std::vector<std::string> texts = Texts(dc);
    EXPECT_EQ(CountOf(texts, "Caption"), 1);
    EXPECT_EQ(CountOf(texts, "r1"), 1);
    const std::vector<COLORREF> fills = FillColours(dc);
    // One fill for the header row and one for each of the three data rows; a repeated header would
    // make five.
    ASSERT_EQ(fills.size(), 4u);
    EXPECT_EQ(fills[0], kHeaderColour);
    EXPECT_EQ(fills[1], RGB(255, 255, 255));
    // The part's height counts the header row once.
    EXPECT_DOUBLE_EQ(table.PartRect(1).height, 5 + 5 + 15);
}

TEST_F(StepTableTest, AHeaderThatFitsAloneIsRepeatedAboveTheData)
{
    // Title and header end exactly at the body bottom (262 + 10 = 272); the first data row does not fit.
    Table(262, 2);
    ASSERT_EQ(table.GetParts().size(), 2u);
    EXPECT_EQ(table.GetParts()[0], (StepTablePart{0, 0, 0, 0}));
    // Starts at row 1, unlike the part that takes the header along, so the caption on this page
    // comes from repeating the header.
    EXPECT_EQ(table.GetParts()[1], (StepTablePart{1, 1, 2, 0}));
    EXPECT_EQ(CountOf(DrawnTexts(0), "Caption"), 1);
    EXPECT_EQ(CountOf(DrawnTexts(1), "Caption"), 1);
}

TEST_F(StepTableTest, ShadingRestartsUnshadedOnEveryPage)
{
    Table(40, 50);  // page 2 starts with row 45
    const COLORREF white = RGB(255, 255, 255);
    // White darkened by 7 percent: 255 x 0.93 = 237.15, which gives 237.
    const COLORREF shaded = ShadeColor(white, -0.07);
    ASSERT_EQ(shaded, RGB(237, 237, 237));

    RecordingDevice first;
    table.Draw(&first, 0);
    const std::vector<COLORREF> a = FillColours(first);
    ASSERT_GE(a.size(), 4u);
    // The header fill comes first, so the pattern of the data rows starts at index 1 with an
    // unshaded row.
    EXPECT_EQ((std::vector<COLORREF>{a[0], a[1], a[2], a[3]}), (std::vector<COLORREF>{kHeaderColour, white, shaded, white}));

    RecordingDevice second;
    table.Draw(&second, 1);
    const std::vector<COLORREF> b = FillColours(second);
    ASSERT_GE(b.size(), 4u);
    EXPECT_EQ((std::vector<COLORREF>{b[0], b[1], b[2], b[3]}), (std::vector<COLORREF>{kHeaderColour, white, shaded, white}));
}

TEST_F(StepTableTest, ACountOfZeroChangesNothing)
{
    Table(40, 3);
    table.SetRowTexts({"x"}, 0);
    int rows = 0;
    table.GetGrid().GetSize(nullptr, &rows);
    // The header and the three rows from before; the text passed along with the count of 0 is not
    // taken.
    EXPECT_EQ(rows, 4);
    EXPECT_EQ(table.GetParts().size(), 1u);
}

TEST_F(StepTableTest, MissingTextsAreEmptyAndTheHeaderCarriesTheCaptions)
{
    StepTableCfg cfg;
    cfg.columns = {{"A", 20}, {"B", 30}};
    table.ApplyConfig(cfg);
    // Texts fill the grid row by row. With two columns the second row begins at the third text,
    // and its second cell would need a fourth, which is not given.
    table.SetRowTexts({"a1", "b1", "a2"}, 2);
    std::string text;
    EXPECT_EQ(table.GetGrid().GetCellText(0, 0, text), 1);
    EXPECT_EQ(text, "A");
    // The column comes first and the row second, with the captions in row 0, so this is the second
    // data row.
    table.GetGrid().GetCellText(0, 2, text);
    EXPECT_EQ(text, "a2");
    table.GetGrid().GetCellText(1, 2, text);
    EXPECT_EQ(text, "");
    EXPECT_EQ(table.GetGrid().GetColumnWidths(), (std::vector<double>{20, 30}));
}

class NotesTest : public GeneratorTest::PageDocumentTest {
protected:
    void TearDown() override
    {
        // Must happen here because a test may have set a device that lives in its own body and is
        // gone by now; the pointer would otherwise outlast it.
        SetMeasuringContext(nullptr);
        PageDocumentTest::TearDown();
    }
};

TEST_F(NotesTest, AThreeLineNoteGrowsToItsMeasuredHeightPlusAMargin)
{
    // Recording font at 96 dpi: Arial 10 pt is 13 units high and 7 wide; 50 mm leave 182 units,
    // 26 characters a line.
    RecordingDevice measuring;
    // Set before the notes are given, as the rows get their heights from measuring the text.
    SetMeasuringContext(&measuring);
    CNotes notes;
    notes.SetRect(10, 40, 50, 5);
    // The second note wraps: five words of four letters take 24 characters and a sixth would need
    // 29, more than 26, so its twelve words break into 5, 5 and 2. The third gets its three lines
    // from the line breaks.
    notes.SetNotes({"short", "abcd abcd abcd abcd abcd abcd abcd abcd abcd abcd abcd abcd", "one\ntwo\nthree"});
    const std::vector<double> heights = notes.GetGrid().GetRowHeights();
    ASSERT_EQ(heights.size(), 4u);
    EXPECT_EQ(heights[0], 0);  // the header row takes no room
    // A note of one line keeps the height given in SetRect.
    EXPECT_EQ(heights[1], 5);
    // Three lines of 13 units are 39 units, 10.32 mm at 96 to the inch, and the margin brings the
    // row to about 10.85 mm.
    const double threeLines = 39 / 96.0 * 25.4 + 0.53;
    EXPECT_DOUBLE_EQ(heights[2], threeLines);
    EXPECT_DOUBLE_EQ(heights[3], threeLines);
    // The only column takes its width from the rectangle.
    EXPECT_EQ(notes.GetConfig().columns.front().width, 50);
    EXPECT_EQ(notes.GetGrid().GetColumnWidths(), (std::vector<double>{50}));
}

TEST_F(NotesTest, MeasuredOnTheRealMeasuringContext)
{
    CNotes notes;
    notes.SetRect(10, 40, 100, 5);
    notes.SetNotes({"fits", "one\ntwo\nthree"});
    const std::vector<double> heights = notes.GetGrid().GetRowHeights();
    EXPECT_EQ(heights[1], 5);
    // Three lines of 10-point Arial: more than 3 x 10 pt, less than 3 x 14 pt.
    EXPECT_GT(heights[2], 3 * 10 * 25.4 / 72 + 0.53);
    // A range and not an exact value, because the line height depends on the font that is really
    // used.
    EXPECT_LT(heights[2], 3 * 14 * 25.4 / 72 + 0.53);
}

TEST_F(NotesTest, AnEmptyListChangesNothingAndTheTitleStyleIsCentredGrey)
{
    CNotes notes;
    notes.SetNotes({});
    int rows = 0;
    notes.GetGrid().GetSize(nullptr, &rows);
    // The same header and one data row that a newly made table has.
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(notes.GetConfig().titleStyle.alignment, 1);
    EXPECT_EQ(notes.GetConfig().titleStyle.backColor, RGB(192, 192, 192));
    EXPECT_EQ(notes.GetConfig().cellStyle.backColor, RGB(192, 192, 220));
    EXPECT_EQ(notes.GetConfig().alternateShading, 0);
}

}  // namespace
