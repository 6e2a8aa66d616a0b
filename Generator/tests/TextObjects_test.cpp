// Text boxes, page numbers and the simple table drawn on the recording device.
#include "Generator/RecordingDevice.h"
#include "Generator/SimpleTable.h"
#include "Generator/TextObjects.h"
#include "Tessel/TextParamDef.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

using namespace Generator;

namespace {

// Checks text boxes, page numbers and the simple table by drawing them on a RecordingDevice and
// reading back its records, whose order is the order of drawing. Texts reduces those records to
// their strings, so a test can compare what was written and in which sequence. Records pile up on
// a device until ClearRecords, which is why tests that draw more than once clear them or look at
// the last entry. The style tests instead run the table beside CellModel, a plain copy with one
// style per cell, and compare the two after each change.
std::vector<std::string> Texts(const RecordingDevice& dc)
{
    std::vector<std::string> out;
    for (const DrawRecord& r : dc.RecordsOf("text")) out.push_back(r.text);
    return out;
}

TEST(TextBox, DefaultsDrawBlackArialLeftWrappedWithoutFillOrFrame)
{
    CTextBox box;
    box.SetRect(10, 20, 15, 10);  // 13.4 mm of text: seven recording characters
    box.SetText("one two three four five six");
    RecordingDevice dc(254, 254);  // 10 units per mm
    box.DrawContent(&dc);
    const auto texts = dc.RecordsOf("text");
    // Seven characters fit, so "one two" fills a line, while "four five" (9) and "five six" (8) do
    // not fit and break into single words: one two / three / four / five / six.
    ASSERT_EQ(texts.size(), 5u);  // wrapped at blanks
    EXPECT_EQ(texts[0].text, "one two");
    EXPECT_STREQ(texts[0].state.font.lfFaceName, "Arial");
    EXPECT_EQ(texts[0].state.font.lfHeight, -35);  // -MulDiv(10, 254, 72)
    EXPECT_EQ(texts[0].state.font.lfWeight, 400);
    EXPECT_EQ(texts[0].state.textColor, 0u);
    EXPECT_EQ(texts[0].state.bkMode, TRANSPARENT);
    // Inset 0.79 mm (8 units) left and 0.53 mm (5 units) top.
    EXPECT_EQ(texts[0].args, (std::vector<int>{108, 205}));
    EXPECT_TRUE(dc.RecordsOf("polygon").empty());
    EXPECT_TRUE(dc.RecordsOf("line").empty());
    // Lines run past the bottom edge rather than being cut.
    EXPECT_GT(texts.back().args[1], 300);
    // A fresh recording device has font height 0, so seeing 0 again shows that DrawContent put
    // back the state it changed.
    EXPECT_EQ(dc.State().font.lfHeight, 0);  // font and colours restored
}

TEST(TextBox, FillThenFrameAndStyle)
{
    CTextBox box;
    box.SetRect(0, 0, 20, 10);
    box.SetText("x");
    TextStyle style;
    style.alignment = static_cast<int>(DT_RIGHT);
    style.textColor = RGB(255, 0, 0);
    style.backColor = RGB(0, 255, 0);
    style.fill = 1;
    box.SetTextStyle(style);
    box.SetDrawFrame(1);
    box.SetFrameColor(RGB(0, 0, 255));
    box.SetFrameWidth(2);
    RecordingDevice dc(600, 600);
    // The frame width is not in device units: a width of 2 becomes a pen of 13 units on this 600
    // dpi device.
    EXPECT_EQ(box.FramePenWidth(dc), 13);
    box.DrawContent(&dc);
    // Stops the test before the indexed reads below if too little was drawn. The order matters:
    // fill first, then the four frame sides, then the text, so that neither fill nor frame covers
    // the text.
    ASSERT_GE(dc.Records().size(), 3u);
    EXPECT_EQ(dc.Records()[0].op, "polygon");
    EXPECT_EQ(dc.Records()[0].state.brush.color, RGB(0, 255, 0));
    EXPECT_EQ(dc.Records()[1].op, "line");
    EXPECT_EQ(dc.Records()[1].state.pen, (Pen{PS_SOLID, 13, RGB(0, 0, 255)}));
    EXPECT_EQ(dc.RecordsOf("line").size(), 4u);
    EXPECT_EQ(dc.Records().back().op, "text");
    EXPECT_EQ(dc.Records().back().state.textColor, RGB(255, 0, 0));
    box.SetFrameWidth(0);
    EXPECT_EQ(box.FramePenWidth(dc), 0);

    TextStyle back = box.GetTextStyle();
    EXPECT_EQ(back.alignment, static_cast<int>(DT_RIGHT));
    EXPECT_EQ(back.fill, 1);
}

TEST(TextBox, ToTextStyleDropsTheWordBreakFlag)
{
    ReportTessel::TextParamDef definition;
    definition.lfHeight = 12;
    definition.lfWeight = 700;
    definition.SetFaceName("Times New Roman");
    definition.Align = 2;
    // Colours are COLORREF values with red in the lowest byte, so 0x0000FF is red and 0x00FFFF
    // yellow. They must arrive in the style without swapped channels.
    definition.FgColor = 0x0000FF;
    definition.BgColor = 0x00FFFF;
    definition.UseBgColor = 1;
    definition.UseWordBreak = 0;
    const TextStyle a = ToTextStyle(definition);
    definition.UseWordBreak = 1;
    const TextStyle b = ToTextStyle(definition);
    EXPECT_EQ(a.font.lfHeight, 12);
    EXPECT_EQ(a.font.lfWeight, 700);
    EXPECT_STREQ(a.font.lfFaceName, "Times New Roman");
    EXPECT_EQ(a.alignment, 2);
    EXPECT_EQ(a.textColor, 0x0000FFu);
    EXPECT_EQ(a.backColor, 0x00FFFFu);
    EXPECT_EQ(a.fill, 1);
    // The byte comparison also covers the part of lfFaceName behind the terminator, so the
    // conversion has to fill the whole font the same way each time.
    EXPECT_EQ(std::memcmp(&a.font, &b.font, sizeof a.font), 0);
    EXPECT_EQ(a.alignment, b.alignment);
}

TEST(PageNumber, TextsByMode)
{
    CPageNumber number;
    EXPECT_EQ(number.GetWordBreak(), 0);
    number.SetPrefix("Page");
    struct Case {
        int mode;
        const char* text;
    };
    // Mode 0 gives the page, 1 the page count and 2 both with the separator, "/" unless set
    // otherwise. An unknown mode such as 7 acts like mode 0.
    for (const Case c : {Case{0, "Page 3"}, Case{1, "Page 12"}, Case{2, "Page 3/12"}, Case{7, "Page 3"}}) {
        number.SetMode(c.mode);
        EXPECT_EQ(number.MakeText(3, 12), c.text) << c.mode;
    }
    number.SetPrefix("");
    number.SetMode(0);
    // The blank between prefix and number stays even when the prefix is empty.
    EXPECT_EQ(number.MakeText(3, 12), " 3");
    number.SetSeparator(" of ");
    number.SetMode(2);
    EXPECT_EQ(number.MakeText(4, 9), " 4 of 9");
}

TEST(PageNumber, IsMadeWhenDrawn)
{
    CRepDocument* doc = CRepDocument::GetInstance();
    // The document is one shared instance, so it is emptied before use and again at the end; pages
    // or objects left behind would change the page count other tests see.
    doc->Clear();
    for (int i = 0; i < 12; ++i) doc->AddPage();
    auto* number = new CPageNumber();
    number->SetPrefix("Page");
    number->SetMode(2);
    number->SetRect(10, 10, 30, 5);
    // Pages are counted from 0 here but printed from 1: page index 2 of 12 reads "Page 3/12".
    number->SetPage(2);
    doc->AddObject(number);
    RecordingDevice dc;
    doc->DrawPage(&dc, 2);
    // Drawing the same page twice must give the same text twice, which shows that the made text
    // does not build up in the object from one drawing to the next.
    doc->DrawPage(&dc, 2);
    EXPECT_EQ(Texts(dc), (std::vector<std::string>{"Page 3/12", "Page 3/12"}));
    // The object is moved after it was added. Page and text both follow at the next drawing, so
    // neither may be fixed when the object is added.
    number->SetPage(3);
    doc->DrawPage(&dc, 3);
    EXPECT_EQ(Texts(dc).back(), "Page 4/12");
    doc->Clear();
}

// --- simple table ------------------------------------------------------------------------

TEST(SimpleTable, SizesAndGeometry)
{
    CSimpleTable table;
    EXPECT_EQ(table.GetRect(), (RepRect{0, 0, 10, 10}));
    // A column count of 0 is raised to 1, so the table keeps at least one cell. The three rows
    // share the default height of 10.
    table.SetSize(0, 3);
    int columns = 0;
    int rows = 0;
    table.GetSize(&columns, &rows);
    EXPECT_EQ(columns, 1);
    EXPECT_EQ(rows, 3);
    ASSERT_EQ(table.GetRowHeights().size(), 3u);
    EXPECT_DOUBLE_EQ(table.GetRowHeights()[0], 10.0 / 3);
    EXPECT_EQ(table.GetCell(0, 2)->style.fill, 1);

    CSimpleTable t2;
    t2.SetSize(2, 1);
    t2.SetColumnWidths({10, 30});
    // Setting widths changes the rectangle (10 + 30 = 40), and setting the rectangle scales the
    // widths in turn: 60 / 40 = 1.5 turns 10 and 30 into 15 and 45.
    EXPECT_DOUBLE_EQ(t2.GetRect().width, 40);
    t2.SetRect(1, 2, 60, 20);
    EXPECT_EQ(t2.GetColumnWidths(), (std::vector<double>{15, 45}));
    EXPECT_EQ(t2.GetRowHeights(), (std::vector<double>{20}));
    // A zero width or a negative height makes SetRect ignore the whole call, position included, so
    // the rectangle stays at 1, 2.
    t2.SetRect(5, 5, 0, 20);
    t2.SetRect(5, 5, 10, -1);
    EXPECT_EQ(t2.GetRect(), (RepRect{1, 2, 60, 20}));
    // Three widths for two columns do not match, and the old widths stay.
    t2.SetColumnWidths({1, 2, 3});
    EXPECT_EQ(t2.GetColumnWidths(), (std::vector<double>{15, 45}));
    // Widths that sum to nothing are shared out instead of divided by zero.
    t2.SetColumnWidths({0, 0});
    t2.SetRect(0, 0, 40, 20);
    EXPECT_EQ(t2.GetColumnWidths(), (std::vector<double>{20, 20}));
}

TEST(SimpleTable, CellsStylesAndMerges)
{
    CSimpleTable table;
    table.SetSize(3, 4);
    table.SetCellText(1, 2, "b");
    std::string text;
    EXPECT_EQ(table.GetCellText(1, 2, text), 1);
    EXPECT_EQ(text, "b");
    // Column 3 is one past the last of three. Reads outside the table answer 0 or an empty
    // optional, and writes outside it do nothing.
    EXPECT_EQ(table.GetCellText(3, 0, text), 0);
    EXPECT_FALSE(table.GetCell(-1, 0).has_value());
    table.SetCellText(5, 5, "ignored");
    int alignment = -1;
    table.SetCellAlignment(2, 3, 2);
    EXPECT_EQ(table.GetCellAlignment(2, 3, &alignment), 1);
    EXPECT_EQ(alignment, 2);

    TextStyle yellow;
    yellow.backColor = RGB(255, 255, 0);
    yellow.fill = 0;
    yellow.alignment = 1;
    // SetStyleAll takes over the alignment but not the back colour or fill: those two stay at the
    // table-wide values, here white and filled.
    table.SetStyleAll(yellow);
    EXPECT_EQ(table.GetCell(0, 0)->style.backColor, 0xFFFFFFu);
    EXPECT_EQ(table.GetCell(0, 0)->style.fill, 1);
    EXPECT_EQ(table.GetCell(0, 0)->style.alignment, 1);
    table.SetBackColorAll(RGB(1, 1, 1));
    table.SetRowBackColor(1, RGB(2, 2, 2));
    // There is no column 9, so this call changes nothing. Row 1 keeps its own colour and row 2 the
    // one set for the whole table.
    table.SetColumnBackColor(9, RGB(3, 3, 3));
    EXPECT_EQ(table.GetCell(2, 1)->style.backColor, RGB(2, 2, 2));
    EXPECT_EQ(table.GetCell(2, 2)->style.backColor, RGB(1, 1, 1));
    table.ClearTexts();
    table.GetCellText(1, 2, text);
    EXPECT_EQ(text, "");

    // The corners may come in any order: (2,3) and (0,1) are stored as columns 0 to 2 and rows 1
    // to 3. The one-cell range after it, which also lies inside this one, adds no entry.
    table.AddMerge(2, 3, 0, 1);
    table.AddMerge(1, 1, 1, 1);
    EXPECT_EQ(table.GetMerges(), (std::vector<CellRange>{CellRange{0, 1, 2, 3}}));
}

TEST(SimpleTable, WindowSkipsCellsOfARangeThatIsNotWhollyInside)
{
    CSimpleTable table;
    table.SetSize(1, 10);
    table.SetRowHeights(std::vector<double>(10, 5.0));
    for (int r = 0; r < 10; ++r) table.SetCellText(0, r, "row" + std::to_string(r));
    table.AddMerge(0, 4, 0, 5);
    RecordingDevice dc(254, 254);
    // The arguments are the position in mm, then the first column and row, then the column and row
    // counts. Rows 5 to 9 are asked for, but row 5 belongs to the range of rows 4 and 5, which
    // starts outside the window, so its text is left out.
    table.DrawCells(&dc, 10, 20, 0, 5, 1, 5);
    EXPECT_EQ(Texts(dc), (std::vector<std::string>{"row6", "row7", "row8", "row9"}));
    // Row 6 is the second row of the window: 20 mm + 5 mm down, plus the 0.53 mm inset.
    EXPECT_EQ(dc.RecordsOf("text")[0].args, (std::vector<int>{108, 255}));

    dc.ClearRecords();
    table.DrawCells(&dc, 10, 20, 0, 3, 1, 4);  // rows 3 to 6: the range is drawn whole
    // Plain cells are drawn first and merged ranges after them, hence row4 comes last. A range
    // shows the text of its top left cell only, so row5 does not appear.
    EXPECT_EQ(Texts(dc), (std::vector<std::string>{"row3", "row6", "row4"}));

    dc.ClearRecords();
    table.DrawCells(&dc, 0, 0, 0, 8, 1, 10);  // clamped to rows 8 and 9
    EXPECT_EQ(Texts(dc), (std::vector<std::string>{"row8", "row9"}));
    dc.ClearRecords();
    table.DrawCells(&dc, 0, 0, 0, 12, 1, 1);  // outside: nothing
    EXPECT_TRUE(dc.Records().empty());
}

TEST(SimpleTable, GridAndMergedOutline)
{
    CSimpleTable table;
    table.SetSize(2, 2);
    table.SetColumnWidths({10, 20});
    table.SetRowHeights({5, 5});
    table.SetGridColor(RGB(9, 9, 9));
    table.AddMerge(0, 0, 1, 0);
    table.SetCellText(0, 0, "merged");
    // The rectangle equals the sums of the widths and heights, so nothing is scaled: the grid lies
    // at x 0, 100, 300 and y 0, 50, 100.
    table.SetRect(0, 0, 30, 10);
    RecordingDevice dc(254, 254);
    table.DrawContent(&dc);
    const auto lines = dc.RecordsOf("line");
    // Three vertical and three horizontal grid lines, then the merged range's outline.
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[0].args, (std::vector<int>{0, 0, 0, 100}));
    EXPECT_EQ(lines[1].args, (std::vector<int>{100, 0, 100, 100}));
    EXPECT_EQ(lines[2].args, (std::vector<int>{300, 0, 300, 100}));
    // The last horizontal line, at the bottom edge. The records from index 6 on are the four sides
    // of the merged range, starting with its top.
    EXPECT_EQ(lines[5].args, (std::vector<int>{0, 100, 300, 100}));
    EXPECT_EQ(lines[6].args, (std::vector<int>{0, 0, 300, 0}));
    EXPECT_EQ(lines[0].state.pen, (Pen{PS_SOLID, 1, RGB(9, 9, 9)}));
    EXPECT_EQ(Texts(dc).back(), "merged");
    EXPECT_EQ(dc.RecordsOf("fill").size(), 3u);  // two plain cells and the range

    dc.ClearRecords();
    table.SetGridVisible(0);
    table.SetFillAll(0);
    table.DrawContent(&dc);
    // Hiding the grid also removes the outline of the merged range, and switching the fill off
    // also applies to the range; only the text is left.
    EXPECT_TRUE(dc.RecordsOf("line").empty());
    EXPECT_TRUE(dc.RecordsOf("fill").empty());
    EXPECT_EQ(Texts(dc), (std::vector<std::string>{"merged"}));
}

// --- cells that share styles ------------------------------------------------------------------

bool SameStyle(const TextStyle& a, const TextStyle& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Each cell with a style of its own: what the table must answer, however it keeps its styles.
struct CellModel {
    int columns = 1;
    int rows = 1;
    // The table-wide back colour and fill. They outlive SetStyleAll and are given to every cell on
    // a resize, so the model has to remember them apart from the cells.
    COLORREF back = 0xFFFFFF;
    int fill = 1;
    std::vector<SimpleTableCell> cells{SimpleTableCell{"", TextStyle()}};

    // Cells are stored row by row: with 6 columns, column 0 of row 1 is index 6. The indexes are
    // not checked.
    SimpleTableCell& At(int c, int r) { return cells[static_cast<std::size_t>(r * columns + c)]; }
    void Resize(int c, int r)
    {
        columns = c;
        rows = r;
        // Cells keep their index, not their column and row. Going from 6 to 4 columns, the cell at
        // index 6 moves from column 0 to column 2 of row 1, and the table must do the same.
        cells.resize(static_cast<std::size_t>(c * r), SimpleTableCell{"", TextStyle()});
        for (SimpleTableCell& cell : cells) {
            // A resize resets the back colour and fill of the old cells too, so colours given to
            // single rows or cells are lost.
            cell.style.backColor = back;
            cell.style.fill = fill;
        }
    }
};

void ExpectSameCells(const CSimpleTable& table, CellModel& model, int step)
{
    int columns = 0;
    int rows = 0;
    table.GetSize(&columns, &rows);
    // A failing ASSERT leaves only this helper, so the caller has to test for a fatal failure
    // itself.
    ASSERT_EQ(columns, model.columns) << "step " << step;
    ASSERT_EQ(rows, model.rows) << "step " << step;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const std::optional<SimpleTableCell> cell = table.GetCell(c, r);
            ASSERT_TRUE(cell.has_value());
            ASSERT_EQ(cell->text, model.At(c, r).text) << "step " << step << " cell " << c << "," << r;
            ASSERT_TRUE(SameStyle(cell->style, model.At(c, r).style)) << "step " << step << " cell " << c << "," << r;
        }
    }
}

TEST(SimpleTable, CellsKeepTheirOwnStylesThroughEveryChange)
{
    // A pool of 90 distinct styles: more than a table searches in full, so styles met again after
    // many others are looked up the short way too.
    std::vector<TextStyle> pool(90);
    for (std::size_t i = 0; i < pool.size(); ++i) {
        // The red part is the index itself, which alone makes the 90 styles distinct. Alignment
        // and font height repeat, so many styles differ in a few bytes only.
        pool[i].textColor = RGB(static_cast<std::uint8_t>(i), 0, 1);
        pool[i].alignment = static_cast<int>(i % 3);
        pool[i].font.lfHeight = 6 + static_cast<int>(i % 7);
    }
    // A fixed seed gives the same steps on each run, so a reported step number can be reproduced.
    // Taking the remainder keeps this so across standard libraries, whose distributions may
    // differ.
    std::mt19937 random(58);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    CSimpleTable table;
    CellModel model;
    table.SetSize(6, 5);
    model.Resize(6, 5);
    for (int step = 0; step < 3000; ++step) {
        const int c = pick(model.columns);
        const int r = pick(model.rows);
        const TextStyle& style = pool[static_cast<std::size_t>(pick(static_cast<int>(pool.size())))];
        // Three of the twelve draws set a single cell, which keeps the styles mixed while the row,
        // column and whole-table changes make them alike again.
        switch (pick(12)) {
        case 0:
        case 1:
        case 2: {
            const std::string text = "t" + std::to_string(step);
            table.SetCell(c, r, SimpleTableCell{text, style});
            model.At(c, r) = SimpleTableCell{text, style};
            break;
        }
        case 3: {
            LOGFONTA font = style.font;
            // Bold makes a font that no pool style has, so the table has to form new styles from
            // each cell's other fields.
            font.lfWeight = FW_BOLD;
            table.SetColumnFont(c, font);
            for (int k = 0; k < model.rows; ++k) model.At(c, k).style.font = font;
            break;
        }
        case 4:
            table.SetRowBackColor(r, RGB(0, static_cast<std::uint8_t>(step), 7));
            for (int k = 0; k < model.columns; ++k) model.At(k, r).style.backColor = RGB(0, static_cast<std::uint8_t>(step), 7);
            break;
        case 5:
            table.SetColumnStyle(c, style);
            // Unlike SetStyleAll, the column form replaces the whole style, back colour and fill
            // included.
            for (int k = 0; k < model.rows; ++k) model.At(c, k).style = style;
            break;
        case 6:
            table.SetCellAlignment(c, r, step % 3);
            model.At(c, r).style.alignment = step % 3;
            break;
        case 7:
            table.SetRowFont(r, style.font);
            for (int k = 0; k < model.columns; ++k) model.At(k, r).style.font = style.font;
            break;
        case 8:
            table.SetFontSizeAll(5 + step % 4);
            for (SimpleTableCell& cell : model.cells) cell.style.font.lfHeight = 5 + step % 4;
            break;
        case 9:
            if (step % 5 == 0) {
                table.SetStyleAll(style);
                for (SimpleTableCell& cell : model.cells) {
                    cell.style = style;
                    // The whole style is copied first and the two table-wide values are put back
                    // after it; the other order would lose them.
                    cell.style.backColor = model.back;
                    cell.style.fill = model.fill;
                }
            } else {
                model.fill = step % 2;
                table.SetFillAll(model.fill);
                for (SimpleTableCell& cell : model.cells) cell.style.fill = model.fill;
            }
            break;
        case 10:
            model.back = RGB(static_cast<std::uint8_t>(step), 1, 2);
            table.SetBackColorAll(model.back);
            for (SimpleTableCell& cell : model.cells) cell.style.backColor = model.back;
            break;
        default:
            // Resizes are kept rare, about 25 in 3000 steps, so that styles can build up between
            // them. Sizes run from 1 by 1 to 8 by 7, so a later pick always has a cell to choose.
            if (step % 10 == 0) {
                const int columns = 1 + pick(8);
                const int rows = 1 + pick(7);
                table.SetSize(columns, rows);
                model.Resize(columns, rows);
            }
            break;
        }
        // Comparing all cells after each step ties a failure to the change that caused it, and
        // also catches changes to cells that should have been left alone.
        ExpectSameCells(table, model, step);
        if (testing::Test::HasFatalFailure()) return;
    }
}

TEST(SimpleTable, CopiedWindowsAreThoseOfACellByCellCopy)
{
    struct Case {
        int sourceCol, sourceRow, cols, rows, col, row;
    };
    // The source has 4 by 3 cells and the destination 5 by 4. The window starting at -1, -2 keeps
    // its offset when cut: source cell 0, 0 lands at 1, 2, not at 0, 0.
    const Case cases[] = {
        {0, 0, 4, 3, 0, 0},    // the whole source
        {1, 1, 2, 2, 3, 2},    // inside both
        {2, 1, 4, 4, 1, 0},    // past the source's right and bottom
        {0, 0, 3, 3, 4, 3},    // past the destination's right and bottom
        {-1, -2, 3, 4, 0, 0},  // starting before the source
        {0, 0, 2, 2, -1, -1},  // starting before the destination
        {0, 0, 0, 3, 0, 0},    // nothing
    };
    // The source's styles are kept in another order than the destination's.
    auto make = [](int columns, int rows, const char* prefix, int colours) {
        CSimpleTable table;
        table.SetSize(columns, rows);
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c) {
                TextStyle style;
                // The green part is the colour count, 3 for the source and 2 for the destination,
                // so no style of one table equals a style of the other and a mixed-up style shows.
                style.textColor = RGB(static_cast<std::uint8_t>((c + r) % colours), static_cast<std::uint8_t>(colours), 0);
                style.alignment = c % 2;
                table.SetCell(c, r, SimpleTableCell{prefix + std::to_string(c) + "." + std::to_string(r), style});
            }
        }
        return table;
    };
    const CSimpleTable source = make(4, 3, "s", 3);
    for (const Case& k : cases) {
        CSimpleTable copied = make(5, 4, "d", 2);
        // Copied before the window is, so cells outside the window are expected to keep their old
        // text and style. The two tables must not affect each other afterwards.
        CSimpleTable expected = copied;
        copied.CopyCells(source, k.sourceCol, k.sourceRow, k.cols, k.rows, k.col, k.row);
        for (int r = 0; r < k.rows; ++r) {
            for (int c = 0; c < k.cols; ++c) {
                const std::optional<SimpleTableCell> cell = source.GetCell(k.sourceCol + c, k.sourceRow + r);
                // Cells outside the source come back empty and are skipped; those outside the
                // destination are dropped by SetCell. Together this is the clipping CopyCells has
                // to match.
                if (cell) expected.SetCell(k.col + c, k.row + r, *cell);
            }
        }
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 5; ++c) {
                const std::optional<SimpleTableCell> got = copied.GetCell(c, r);
                const std::optional<SimpleTableCell> want = expected.GetCell(c, r);
                EXPECT_EQ(got->text, want->text) << k.sourceCol << "," << k.sourceRow << " to " << k.col << "," << k.row;
                EXPECT_TRUE(SameStyle(got->style, want->style)) << "cell " << c << "," << r;
            }
        }
    }
}

}  // namespace
