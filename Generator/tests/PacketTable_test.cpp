// The packet table and the table configuration conversions: templates, bands, page splits with
// repeated title lines and band header rows, and the step-table conversion.
#include "Generator/TableConfig.h"
#include "Generator/VeskException.h"
#include "LayoutTesting.h"
#include "Tessel/TableBlocks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace Generator;
using GeneratorTest::CountOf;
using GeneratorTest::Texts;

namespace {

// 4-point text: the recording device writes it 3 units a character, so cell texts stay whole.
ReportTessel::TextParamDef Small()
{
    ReportTessel::TextParamDef style;
    style.lfHeight = 4;
    return style;
}

// In a packet table the sequence number, not the place in the list, decides which title line the
// text takes. The default height of 5 equals the LineHeight set in BlockConfig.
ReportTessel::TableTitle Title(int sequence, const std::string& text, double height = 5)
{
    ReportTessel::TableTitle title;
    title.TextParam = Small();
    title.SequenceNumber = sequence;
    title.Text = text;
    title.Height = height;
    return title;
}

ReportTessel::PositionedTableCell At(int col, int row, const std::string& text)
{
    ReportTessel::PositionedTableCell cell;
    cell.TextParam = Small();
    cell.PositionX = col;
    cell.PositionY = row;
    cell.Text = text;
    return cell;
}

// A block of `columns` columns (column 0 the row labels "L0", "L1" ...) and `rows` rows, the
// first `headerRows` of them header rows with the header texts "H<col>.<row>".
ReportTessel::BlockTableConfig BlockConfig(int columns, int rows, int headerRows)
{
    ReportTessel::BlockTableConfig config;
    config.Titles.push_back(Title(0, "Temperatures"));
    config.LineHeight = 5;
    config.Block.ColumnCount = columns;
    config.Block.RowCount = rows;
    config.Block.HeaderColumnCount = 1;
    config.Block.HeaderRowCount = headerRows;
    // Every row gets a label, header rows included, so "L0" stands in the corner beside the first
    // header row.
    for (int r = 0; r < rows; ++r) {
        ReportTessel::TableCell label;
        label.Text = GeneratorTest::Numbered("L", r);
        config.Block.RowCells.push_back(label);
    }
    for (int r = 0; r < headerRows; ++r) {
        // Column 0 is left out because RowCells already fills it.
        for (int c = 1; c < columns; ++c) config.Block.HeaderCells.push_back(At(c, r, GeneratorTest::Numbered(GeneratorTest::Numbered("H", c) + ".", r)));
    }
    return config;
}

// `count` blocks whose data cells read "b<block>c<col>r<row>".
ReportTessel::BlockTableData Blocks(int count, int columns, int rows, int headerRows)
{
    // Positions are those of the template, not of the finished grid: the cell of block 5 at column
    // 3 is stored at column 3 and lands in grid column 1 + 5 * 3 + 2 = 18 once the band is laid
    // out. Rows start at headerRows, since the header texts come from the template.
    ReportTessel::BlockTableData data;
    for (int b = 0; b < count; ++b) {
        ReportTessel::BlockData block;
        for (int r = headerRows; r < rows; ++r) {
            for (int c = 1; c < columns; ++c) {
                block.Cells.push_back(At(c, r, GeneratorTest::Numbered(GeneratorTest::Numbered(GeneratorTest::Numbered("b", b) + "c", c) + "r", r)));
            }
        }
        data.Blocks.push_back(block);
    }
    return data;
}

std::string Text(const CSimpleTable& grid, int col, int row)
{
    std::string text;
    grid.GetCellText(col, row, text);
    return text;
}

// Gives the grid rows a part draws, in drawing order. A part that continues a band lists the
// band's header rows again, so the numbers may jump.
std::vector<int> Rows(const PacketTablePart& part)
{
    std::vector<int> rows;
    for (const PacketTablePartRow& r : part.rows) rows.push_back(r.row);
    return rows;
}

// Both ends are included: Range(0, 2) is 0, 1, 2. With `to` below `from` the list is empty.
std::vector<int> Range(int from, int to)
{
    std::vector<int> v;
    for (int i = from; i <= to; ++i) v.push_back(i);
    return v;
}

class PacketTableTest : public GeneratorTest::PageDocumentTest {
protected:
    // The factory returns a raw pointer, which the unique_ptr takes over. The table comes back
    // already built and split, so tests read its grid and parts without calling Build()
    // themselves.
    std::unique_ptr<CPacketTable> Create(double y, const ReportTessel::BlockTableConfig& config,
                                         const ReportTessel::BlockTableData& data)
    {
        return std::unique_ptr<CPacketTable>(CreatePacketTable(*doc, y, config, data));
    }
};

TEST_F(PacketTableTest, FourColumnsForSixBlocksAcross180Millimetres)
{
    PacketTableCfg cfg;
    ConvertToPacketTableCfg(BlockConfig(4, 3, 1), cfg, 6, 180);
    const std::vector<double> widths = cfg.templateTable.GetColumnWidths();
    ASSERT_EQ(widths.size(), 4u);
    // The fixed column stands once per band, so six blocks need 1 + 6 * 3 = 19 columns, and each
    // gets 180 / 19 - 0.01 = 9.4637 mm.
    for (double w : widths) EXPECT_NEAR(w, 9.4637, 0.00005);
    EXPECT_EQ(cfg.templateTable.GetRowHeights(), (std::vector<double>{5, 5, 5}));
    EXPECT_EQ(cfg.headerRowCount, 1);
    EXPECT_EQ(cfg.fixedColumnCount, 1);
    EXPECT_EQ(Text(cfg.templateTable, 0, 2), "L2");
    EXPECT_EQ(Text(cfg.templateTable, 3, 0), "H3.0");

    // A single column that is also the fixed one leaves no data columns. The width is then shared
    // among the six blocks instead: 180 / 6 - 0.01 = 29.99 mm.
    PacketTableCfg one;
    ConvertToPacketTableCfg(BlockConfig(1, 2, 1), one, 6, 180);
    EXPECT_NEAR(one.templateTable.GetColumnWidths()[0], 29.99, 1e-9);
}

TEST_F(PacketTableTest, SixBlocksFitInOneBandOfNineteenColumns)
{
    const auto table = Create(40, BlockConfig(4, 3, 1), Blocks(6, 4, 3, 1));
    int columns = 0;
    int rows = 0;
    table->GetGrid().GetSize(&columns, &rows);
    EXPECT_EQ(columns, 19);
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(Text(table->GetGrid(), 0, 1), "L1");
    EXPECT_EQ(Text(table->GetGrid(), 1, 0), "H1.0");
    EXPECT_EQ(Text(table->GetGrid(), 1, 1), "b0c1r1");
    // Block b starts at column 1 + 3 * b, so the last one, block 5, takes columns 16 to 18.
    EXPECT_EQ(Text(table->GetGrid(), 18, 2), "b5c3r2");
    EXPECT_EQ(Text(table->GetGrid(), 16, 0), "H1.0");
    // Each column gives up 0.01 mm, which makes the band 179.81 mm wide and not the full 180.
    EXPECT_NEAR(table->GetFirstPartRect().width, 19 * (180.0 / 19 - 0.01), 1e-9);
    EXPECT_EQ(table->GetPartCount(), 1);
}

TEST_F(PacketTableTest, SevenBlocksMakeTwoBandsWithTheFixedCellsRepeated)
{
    // Seven blocks side by side would need 1 + 7 * 3 = 22 columns, about 208 mm, so the seventh
    // opens a second band. That band is stacked below the first in the same grid: its rows are the
    // template rows plus 3, and its blocks start again at column 1.
    const auto table = Create(40, BlockConfig(4, 3, 1), Blocks(7, 4, 3, 1));
    const CSimpleTable& grid = table->GetGrid();
    int columns = 0;
    int rows = 0;
    grid.GetSize(&columns, &rows);
    EXPECT_EQ(columns, 19);
    EXPECT_EQ(rows, 6);
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(Text(grid, 0, r), GeneratorTest::Numbered("L", r));
        EXPECT_EQ(Text(grid, 0, r + 3), GeneratorTest::Numbered("L", r));
    }
    EXPECT_EQ(Text(grid, 16, 1), "b5c1r1");
    EXPECT_EQ(Text(grid, 1, 3), "H1.0");
    EXPECT_EQ(Text(grid, 1, 4), "b6c1r1");
    EXPECT_EQ(Text(grid, 3, 5), "b6c3r2");
    // The second band holds one block, in columns 1 to 3. Columns 4 to 18 exist there because the
    // grid has one column count for all rows, and they stay empty.
    EXPECT_EQ(Text(grid, 4, 4), "");
    EXPECT_EQ(Text(grid, 18, 5), "");
    EXPECT_EQ(grid.GetRowHeights(), (std::vector<double>(6, 5)));
}

TEST_F(PacketTableTest, FewBlocksAreFilledUpToSixAndManyAreKept)
{
    EXPECT_EQ(Create(40, BlockConfig(4, 3, 1), Blocks(2, 4, 3, 1))->GetBlockCount(), 6);
    EXPECT_EQ(Create(40, BlockConfig(4, 3, 1), Blocks(8, 4, 3, 1))->GetBlockCount(), 8);
    // The two given blocks take columns 1 to 6, so column 7 is the first column of an added block.
    const auto table = Create(40, BlockConfig(4, 3, 1), Blocks(2, 4, 3, 1));
    // The added blocks carry no texts at all, not even the template's headers.
    EXPECT_EQ(Text(table->GetGrid(), 7, 0), "");
    EXPECT_EQ(Text(table->GetGrid(), 7, 1), "");
    doc->AddPage();
    const auto next = Create(50, BlockConfig(4, 3, 1), Blocks(1, 4, 3, 1));
    // Pages count from 0, so 1 is the page just added.
    EXPECT_EQ(next->GetPage(), 1);
    EXPECT_EQ(next->GetRect(), (RepRect{10, 50, 180, 5}));
}

TEST_F(PacketTableTest, BuildingAgainWithoutNewBlocksKeepsTheLayout)
{
    // The blocks are let go once laid out: a second build has none and must leave the grid be.
    const auto table = Create(40, BlockConfig(4, 3, 1), Blocks(7, 4, 3, 1));
    // Create has built the table once already. The block count must still read 7 afterwards, so it
    // cannot depend on the blocks being kept.
    table->Build();
    EXPECT_EQ(table->GetBlockCount(), 7);
    int columns = 0;
    int rows = 0;
    table->GetGrid().GetSize(&columns, &rows);
    EXPECT_EQ(columns, 19);
    EXPECT_EQ(rows, 6);
    EXPECT_EQ(Text(table->GetGrid(), 0, 4), "L1");
    EXPECT_EQ(Text(table->GetGrid(), 3, 5), "b6c3r2");
    ASSERT_EQ(table->GetParts().size(), 1u);
    EXPECT_EQ(Rows(table->GetParts()[0]), Range(0, 5));
}

TEST_F(PacketTableTest, ADataRowThatDoesNotFitStartsTheNextPageBelowTheBandHeaders)
{
    // Bands of 30 rows (2 header rows): band 0 ends at 195 mm, band 1 runs past the body bottom.
    const auto table = Create(40, BlockConfig(4, 30, 2), Blocks(7, 4, 30, 2));
    // The title takes 40 to 45 mm and the 30 rows of band 0 end at 45 + 150 = 195. Up to the body
    // bottom at 272 there is room for 15 more rows of 5 mm: grid row 44 ends at 270, row 45 would
    // end at 275.
    ASSERT_EQ(table->GetParts().size(), 2u);
    EXPECT_EQ(Rows(table->GetParts()[0]), Range(0, 44));
    // Rows 30 and 31 are the header rows of band 1. They are listed again ahead of row 45, the
    // first data row that did not fit.
    std::vector<int> second{30, 31};
    for (int r = 45; r < 60; ++r) second.push_back(r);
    EXPECT_EQ(Rows(table->GetParts()[1]), second);

    RecordingDevice dc;
    // Draws page 1 alone. Grid row 45 is template row 15 of band 1, so "r15" must appear there
    // while "r14" stays on page 0. The header text counts 1 because band 1 holds a single block;
    // the title is repeated on this page too.
    table->Draw(&dc, 1);
    const std::vector<std::string> texts = Texts(dc);
    EXPECT_EQ(CountOf(texts, "Temperatures"), 1);
    EXPECT_EQ(CountOf(texts, "H1.1"), 1);
    EXPECT_EQ(CountOf(texts, "b6c1r15"), 1);
    EXPECT_EQ(CountOf(texts, "b6c1r14"), 0);
    // The repeated header rows are drawn right under the title line, the data under them.
    const RepRect body = doc->GetBodyRect();
    const RepRect last = table->PartRect(1);
    EXPECT_EQ(last.y, body.y);
    // One title line, two repeated header rows and the 15 data rows 45 to 59, at 5 mm each: 90 mm.
    EXPECT_DOUBLE_EQ(last.height, 5 + 2 * 5 + 15 * 5);
}

TEST_F(PacketTableTest, AHeaderRowNeverStandsAloneAtAPageBottom)
{
    // Title and header row end exactly at the body bottom (262 + 10 = 272); the data does not fit.
    const auto table = Create(262, BlockConfig(4, 3, 1), Blocks(6, 4, 3, 1));
    ASSERT_EQ(table->GetParts().size(), 2u);
    // The first part stays in the list without rows: the header row would have fitted, but it
    // moves to page 1 together with its data.
    EXPECT_TRUE(table->GetParts()[0].rows.empty());
    EXPECT_EQ(Rows(table->GetParts()[1]), Range(0, 2));
    EXPECT_EQ(table->GetParts()[1].page, 1);
}

TEST_F(PacketTableTest, AHeaderBandOnTheLastRowsKeepsItsPart)
{
    // Every row a header row; the second band does not fit and jumps to its last row.
    const auto table = Create(257, BlockConfig(4, 2, 2), Blocks(7, 4, 2, 2));
    // The title ends at 262 and the two rows of band 0 at 272, exactly the body bottom, which
    // still counts as fitting. Band 1 then starts on the next page.
    ASSERT_EQ(table->GetParts().size(), 2u);
    EXPECT_EQ(Rows(table->GetParts()[0]), Range(0, 1));
    EXPECT_EQ(Rows(table->GetParts()[1]), Range(2, 3));
    RecordingDevice dc;
    table->Draw(&dc, 1);
    // Row 3 must be drawn once, not a second time as a repeated header row.
    EXPECT_EQ(CountOf(Texts(dc), "H1.1"), 1);
}

TEST_F(PacketTableTest, TitleLinesFollowTheirSequenceNumbers)
{
    ReportTessel::BlockTableConfig config = BlockConfig(4, 3, 1);
    // The titles are listed in reverse, so their place in the list and their number disagree and
    // the number has to win.
    config.Titles = {Title(1, "second", 4), Title(0, "first", 6)};
    PacketTableCfg cfg;
    ConvertToPacketTableCfg(config, cfg, 6, 180);
    ASSERT_EQ(cfg.titleLines.size(), 2u);
    EXPECT_EQ(cfg.titleLines[0].cell.text, "first");
    EXPECT_EQ(cfg.titleLines[0].height, 6);
    EXPECT_EQ(cfg.titleLines[1].cell.text, "second");

    // Number 1 carried by no title: an empty line that takes no room; the later 0 wins.
    config.Titles = {Title(0, "early", 4), Title(0, "late", 6)};
    // The same cfg is filled a second time; two lines afterwards, not four, show that the
    // conversion replaces the title lines and does not append to them.
    ConvertToPacketTableCfg(config, cfg, 6, 180);
    ASSERT_EQ(cfg.titleLines.size(), 2u);
    EXPECT_EQ(cfg.titleLines[0].cell.text, "late");
    EXPECT_EQ(cfg.titleLines[1].cell.text, "");
    EXPECT_EQ(cfg.titleLines[1].height, 0);
}

TEST_F(PacketTableTest, ABadTitleNumberRaisesTheGeneratorException)
{
    // Two titles allow the numbers 0 and 1, so 2 and -1 are the nearest values outside the range
    // on either side.
    for (const int bad : {2, -1}) {
        ReportTessel::BlockTableConfig config = BlockConfig(4, 3, 1);
        config.Titles = {Title(0, "a"), Title(bad, "b")};
        PacketTableCfg cfg;
        try {
            ConvertToPacketTableCfg(config, cfg, 6, 180);
            ADD_FAILURE() << "no exception for " << bad;
        } catch (const VeskError::VeskException& e) {
            EXPECT_STREQ(e.what(), "ConvertToPacketTableCfg(), TableTitle object contains wrong sequence number");
        }
        // The exception also has to come out of the factory, which converts the configuration
        // itself.
        EXPECT_THROW(Create(40, config, Blocks(1, 4, 3, 1)), VeskError::VeskException);
    }
}

TEST_F(PacketTableTest, BlocksOfAnotherShapeAreIgnored)
{
    PacketTableCfg cfg;
    ConvertToPacketTableCfg(BlockConfig(4, 3, 1), cfg, 6, 180);
    CPacketTable table;
    // The configuration goes in first, because AddBlock compares a block's shape with the
    // template. A block of 3 by 3 against the template's 4 by 3 is dropped without an error.
    table.SetConfig(cfg);
    CSimpleTable wrong;
    wrong.SetSize(3, 3);
    table.AddBlock(wrong);
    EXPECT_EQ(table.GetBlockCount(), 0);
    table.AddBlock(cfg.templateTable);
    EXPECT_EQ(table.GetBlockCount(), 1);
}

TEST_F(PacketTableTest, DataColumnMergesRepeatPerBlockAndFixedColumnMergesVanish)
{
    ReportTessel::BlockTableConfig config = BlockConfig(4, 3, 1);
    // Template columns 1 to 3 are the data columns, so this merge moves right by three columns per
    // block: block 5 gets 16 to 18. The second merge lies in the fixed column and would show up as
    // a seventh entry if it were kept.
    config.Block.CellUnions.emplace_back(1, 0, 3, 0);  // left, top, right, bottom
    config.Block.CellUnions.emplace_back(0, 0, 0, 1);
    const auto table = Create(40, config, Blocks(2, 4, 3, 1));
    const std::vector<CellRange> merges = table->GetGrid().GetMerges();
    ASSERT_EQ(merges.size(), 6u);
    // Only two blocks were given, so four of the six merges belong to added blocks: these lack
    // texts but keep the merges.
    for (int b = 0; b < 6; ++b) EXPECT_EQ(merges[static_cast<std::size_t>(b)], (CellRange{1 + 3 * b, 0, 3 + 3 * b, 0}));
}

TEST_F(PacketTableTest, DegenerateLayoutsBuildNothing)
{
    struct Case {
        const char* what;
        int columns;
        int fixed;
        double x;
    };
    // In the third case the table starts at 185 mm, which leaves 5 mm up to the right edge of the
    // page body at 190, less than one column of 9.46 mm.
    for (const Case& c : {Case{"fixed columns beyond the template", 4, 5, 10}, Case{"no data columns", 4, 4, 10},
                          Case{"no room for one block", 4, 1, 185}}) {
        ReportTessel::BlockTableConfig config = BlockConfig(c.columns, 3, 1);
        config.Block.HeaderColumnCount = c.fixed;
        PacketTableCfg cfg;
        ConvertToPacketTableCfg(config, cfg, 6, 180);
        CPacketTable table;
        table.SetRect(c.x, 40, 180, 5);
        table.SetConfig(cfg);
        // Six full blocks are added, so an empty result comes from the layout and not from a lack
        // of blocks.
        for (int i = 0; i < 6; ++i) table.AddBlock(cfg.templateTable);
        table.Build();
        table.SplitToPages();
        EXPECT_TRUE(table.GetParts().empty()) << c.what;
        // Drawing must also cope with a table that was never laid out: both calls leave the device
        // without a record.
        RecordingDevice dc;
        table.DrawContent(&dc);
        table.Draw(&dc, 0);
        EXPECT_TRUE(dc.Records().empty()) << c.what;
    }
    // A layout of no columns or no rows gets no blocks.
    for (const auto& [columns, rows] : {std::pair{0, 3}, std::pair{4, 0}}) {
        // Blocks() still returns two blocks here, only without cells. They are not taken, and the
        // filling up to six does not happen either.
        const auto table = Create(40, BlockConfig(columns, rows, 0), Blocks(2, columns, rows, 0));
        EXPECT_EQ(table->GetBlockCount(), 0);
        EXPECT_TRUE(table->GetParts().empty());
    }
}

// --- step-table conversion ----------------------------------------------------------------

class StepTableConversionTest : public GeneratorTest::PageDocumentTest {};

TEST_F(StepTableConversionTest, OnlyTheFirstTitleIsUsedAndColumnsStartTenMillimetresWide)
{
    ReportTessel::TableConfig config;
    // The title first in the list is used whatever its number, unlike in the packet table, which
    // orders titles by number. Its height of 7 differs from the others, so a mix-up would show.
    config.Titles = {Title(2, "third", 7), Title(0, "first", 4), Title(1, "second", 4)};
    config.LineMinHeight = 4.5;
    config.HeaderHeight = 6;
    for (const char* caption : {"Name", "Serial"}) {
        ReportTessel::TableCell cell;
        cell.Text = caption;
        // The header style comes from the header cells, while the cell style comes from the
        // table's own TextParam below.
        cell.TextParam.BgColor = static_cast<int>(RGB(1, 2, 3));
        config.ColumnHeaders.push_back(cell);
    }
    config.TextParam.FgColor = static_cast<int>(RGB(9, 9, 9));
    StepTableCfg cfg;
    ConvertToStepTableCfg(config, cfg);
    EXPECT_EQ(cfg.title, "third");
    EXPECT_EQ(cfg.titleHeight, 7);
    EXPECT_EQ(cfg.rowHeight, 4.5);
    EXPECT_EQ(cfg.headerRowHeight, 6);
    EXPECT_EQ(cfg.headerStyle.backColor, RGB(1, 2, 3));
    EXPECT_EQ(cfg.cellStyle.textColor, RGB(9, 9, 9));
    EXPECT_EQ(cfg.alternateShading, 0);
    ASSERT_EQ(cfg.columns.size(), 2u);
    EXPECT_EQ(cfg.columns[1].header, "Serial");
    EXPECT_EQ(cfg.columns[1].width, 10);

    // Without a title the title height falls back to 5, and no headers simply means no columns.
    StepTableCfg untitled;
    ConvertToStepTableCfg(ReportTessel::TableConfig{}, untitled);
    EXPECT_EQ(untitled.titleHeight, 5);
    EXPECT_TRUE(untitled.columns.empty());
}

TEST_F(StepTableConversionTest, TableDataFillsRowsAndAnEmptyTableShowsOneEmptyRow)
{
    StepTableCfg cfg;
    cfg.columns = {{"A", 20}, {"B", 20}};
    CVertStepTable table;
    table.ApplyConfig(cfg);

    ReportTessel::TableData data;
    FillStepTableRows(table, data);
    int rows = 0;
    table.GetGrid().GetSize(nullptr, &rows);
    // The header row plus the one empty row.
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(Text(table.GetGrid(), 1, 1), "");

    data.RowCount = 2;
    // Two rows of two columns use four cells: the third, "a2", starts grid row 2. The fifth cell
    // is beyond RowCount and is left out without an error, since these cells carry no column
    // names.
    for (const char* text : {"a1", "b1", "a2", "b2", "extra"}) {
        ReportTessel::TableCell cell;
        cell.Text = text;
        data.Cells.push_back(cell);
    }
    FillStepTableRows(table, data);
    table.GetGrid().GetSize(nullptr, &rows);
    // Filling replaces the earlier rows: the empty row of the first call is gone, otherwise there
    // would be four.
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(Text(table.GetGrid(), 0, 2), "a2");
    EXPECT_EQ(Text(table.GetGrid(), 1, 2), "b2");
}

TEST_F(StepTableConversionTest, TheWordBreakFlagIsNotCarried)
{
    ReportTessel::TextParamDef wrapping;
    wrapping.UseWordBreak = 1;
    wrapping.Align = 2;
    // The copy differs from the original in the flag alone, so a difference in the results could
    // only come from it.
    ReportTessel::TextParamDef plain = wrapping;
    plain.UseWordBreak = 0;
    const TextStyle a = ToTextStyle(wrapping);
    const TextStyle b = ToTextStyle(plain);
    EXPECT_EQ(a.alignment, b.alignment);
    EXPECT_EQ(a.fill, b.fill);
    // The fonts are compared byte for byte, so bytes left unset by the conversion could fail this
    // as well.
    EXPECT_EQ(0, std::memcmp(&a.font, &b.font, sizeof a.font));
}

}  // namespace
