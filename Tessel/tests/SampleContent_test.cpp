// Tests of the sample content that element constructors fill in while the switch is on.
#include "Tessel/Tessel.h"

#include "platform/systemtime.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace ReportTessel;

// Keeps the order of the cells, so one comparison of the result checks count, order and wording
// together.
std::vector<std::string> Texts(const std::vector<TableCell>& cells)
{
    std::vector<std::string> texts;
    for (const auto& cell : cells) texts.push_back(cell.Text);
    return texts;
}

// The sample base style with the given changes, to compare whole styles at once.
struct StyleChange {
    // The defaults are the base style of the sample, so a test names just what differs, as in
    // Style({.height = 10, .weight = 700}). Designated initialisers must follow the order of these
    // members.
    int height = 8;
    int weight = 400;
    bool italic = false;
    int useBg = 1;
    int bg = 0xFFFFFF;
    int fg = 0;
    int align = 0;
};

TextParamDef Style(const StyleChange& change)
{
    // Members not set below keep what the constructor gave them: zero with the switch off, the
    // sample's values with it on. Tests that want them compared with zero build their styles
    // before they open a scope.
    TextParamDef style;  // zero: built with the switch off by the caller's choice
    style.lfHeight = change.height;
    style.lfWeight = change.weight;
    style.lfItalic = change.italic ? 1 : 0;
    style.lfCharSet = 238;
    style.SetFaceName("Arial");
    style.UseBgColor = change.useBg;
    style.BgColor = change.bg;
    style.FgColor = change.fg;
    style.Align = change.align;
    style.UseWordBreak = 1;
    return style;
}

// One hour in milliseconds (60 * 60 * 1000), the unit in which the chart times are compared.
constexpr std::int64_t kHour = 3'600'000;

TEST(SampleSwitch, IsOffAtStartAndElementsAreEmpty)
{
    // Holds only as long as no earlier test leaves the switch on, so a test that turns it on must
    // turn it off again or use a scope.
    EXPECT_FALSE(GetElementConstructor());
    const EquipmentClass table;
    EXPECT_TRUE(table.Config.Titles.empty());
    EXPECT_TRUE(table.Config.ColumnHeaders.empty());
    EXPECT_TRUE(table.Data.Cells.empty());
    EXPECT_EQ(table.Data.RowCount, 0);
    EXPECT_EQ(table.Config.TextParam, TextParamDef());
    EXPECT_EQ(TextParamDef().FaceName(), "");
    EXPECT_TRUE(FrontPageInfo().Blocks.empty());
    EXPECT_TRUE(TrendList().Trends.empty());
}

TEST(SampleSwitch, OnFillsNewElementsAndOffLeavesThemAsTheyAre)
{
    SetElementConstructor(true);
    EXPECT_TRUE(GetElementConstructor());
    const EquipmentClass builtWhileOn;
    // Switched back before the first ASSERT, because a failed ASSERT leaves the test at once and
    // would carry the "on" state into the tests that follow.
    SetElementConstructor(false);
    const EquipmentClass builtAfter;

    // The content was stored during construction, so switching off afterwards does not take it
    // away again.
    ASSERT_EQ(builtWhileOn.Config.Titles.size(), 1u);
    EXPECT_EQ(builtWhileOn.Config.Titles[0].Text, "Equipment classes");
    EXPECT_EQ(Texts(builtWhileOn.Config.ColumnHeaders), (std::vector<std::string>{"class", "from", "to", "precision"}));
    EXPECT_EQ(builtWhileOn.Data.RowCount, 1);
    EXPECT_EQ(Texts(builtWhileOn.Data.Cells),
              (std::vector<std::string>{"class 0", "from 0", "to 0", "precision 0"}));

    EXPECT_TRUE(builtAfter.Config.Titles.empty());
    EXPECT_TRUE(builtAfter.Config.ColumnHeaders.empty());
    EXPECT_TRUE(builtAfter.Data.Cells.empty());
}

TEST(SampleSwitch, ScopeRestoresThePreviousState)
{
    {
        ElementConstructorScope on(true);
        EXPECT_TRUE(GetElementConstructor());
        {
            ElementConstructorScope off(false);
            EXPECT_FALSE(GetElementConstructor());
        }
        // The inner scope puts back the state it found, which was on; it does not simply reset to
        // off.
        EXPECT_TRUE(GetElementConstructor());
    }
    EXPECT_FALSE(GetElementConstructor());
}

TEST(SampleContent, TextStyleDefaults)
{
    // Built before the scope opens, so the members that Style() does not set are zero and the
    // comparison covers them as well.
    const TextParamDef expected = Style({});
    ElementConstructorScope on(true);
    const TextParamDef style;
    EXPECT_EQ(style, expected);
    // Literal values, so that Style() and the constructor cannot agree on a wrong number
    // unnoticed.
    EXPECT_EQ(style.lfHeight, 8);
    EXPECT_EQ(style.lfWeight, 400);
    EXPECT_EQ(style.lfCharSet, 238);
    EXPECT_EQ(style.FaceName(), "Arial");
    EXPECT_EQ(style.lfWidth, 0);
    EXPECT_EQ(style.lfItalic, 0);
    EXPECT_EQ(style.UseBgColor, 1);
    EXPECT_EQ(style.BgColor, 0xFFFFFF);
    EXPECT_EQ(style.UseWordBreak, 1);
}

TEST(SampleContent, EquipmentClassStyles)
{
    // Title, headers and body share the height 10 and the text colour. The title and headers are
    // bold (700), and just the title changes the background.
    const TextParamDef titleStyle = Style({.height = 10, .weight = 700, .bg = 0xC8C8C8, .fg = 0x006400});
    const TextParamDef headerStyle = Style({.height = 10, .weight = 700, .fg = 0x006400, .align = 1});
    const TextParamDef bodyStyle = Style({.height = 10, .fg = 0x006400, .align = 1});
    const TextParamDef cellStyle = Style({});
    ElementConstructorScope on(true);
    const EquipmentClass table;
    // at() throws when there is no title, which fails the test where [] would read past the end.
    const TableTitle& title = table.Config.Titles.at(0);
    EXPECT_EQ(title.SequenceNumber, 0);
    EXPECT_EQ(title.Height, 5.0);
    EXPECT_EQ(title.TextParam, titleStyle);
    for (const auto& header : table.Config.ColumnHeaders) EXPECT_EQ(header.TextParam, headerStyle);
    EXPECT_EQ(table.Config.TextParam, bodyStyle);
    EXPECT_EQ(table.Config.HeaderHeight, 5.0);
    EXPECT_EQ(table.Config.LineMinHeight, 5.0);
    // Data cells keep the base style with height 8; the body style of the table, with height 10,
    // is not copied into them.
    for (const auto& cell : table.Data.Cells) EXPECT_EQ(cell.TextParam, cellStyle);
}

struct SimpleCase {
    const char* name;
    // A function and not a finished table, because the table has to be built after the test has
    // turned the switch on.
    SimpleTableElement (*make)();
    std::string title;
    std::vector<std::string> columns;  // as the headers must read
    int rows;
    int bodyAlign;
    double headerHeight;
};

// Returns the element as its common base, so that one test can take ten element classes. The
// conversion keeps Config and Data, the parts that the rule looks at.
template <class T>
SimpleTableElement Make()
{
    return T();
}

// Adds nothing of its own; the base class supplies GetParam().
class SimpleTables : public ::testing::TestWithParam<SimpleCase> {};

// The rule: one title, one header for each column, and one cell for each row and column, whose
// text is the column name, a space and the row number.
TEST_P(SimpleTables, FollowTheSimpleTableRule)
{
    const SimpleCase& c = GetParam();
    ElementConstructorScope on(true);
    const SimpleTableElement table = c.make();
    ASSERT_EQ(table.Config.Titles.size(), 1u);
    EXPECT_EQ(table.Config.Titles[0].Text, c.title);
    EXPECT_EQ(Texts(table.Config.ColumnHeaders), c.columns);
    EXPECT_EQ(table.Data.RowCount, c.rows);
    EXPECT_EQ(table.Config.TextParam.Align, c.bodyAlign);
    EXPECT_EQ(table.Config.HeaderHeight, c.headerHeight);

    std::vector<std::string> cells;
    // Row by row, counted from 0. ControllerOffset has 3 columns and 3 rows, so nine cells:
    // "Controller 0", "Offset as found 0", "Offset as left 0", then "Controller 1" and so on.
    for (int row = 0; row < c.rows; ++row) {
        for (const auto& column : c.columns) cells.push_back(column + " " + std::to_string(row));
    }
    EXPECT_EQ(Texts(table.Data.Cells), cells);
}

// The three numbers that close each case are the row count, the body alignment and the header
// height. The lambda makes the case name part of the test name, so names must be unique and
// consist of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Sample, SimpleTables,
    ::testing::Values(
        SimpleCase{"EquipmentClass", Make<EquipmentClass>, "Equipment classes", {"class", "from", "to", "precision"}, 1, 1, 5.0},
        SimpleCase{"TestInstrument", Make<TestInstrument>, "Test Instrument",
                   {"Recorder", "Model No.", "Serial No.", "Cert. No.", "Exp. Date"}, 1, 1, 5.0},
        SimpleCase{"ApplianceInstrumentation", Make<ApplianceInstrumentation>, "Appliance Instrumentation",
                   {"Model", "Serial", "Function", "Calibration Date"}, 3, 1, 5.0},
        SimpleCase{"EngineerComment", Make<EngineerComment>, "Engineer Comments", {"Comment"}, 3, 0, 5.0},
        SimpleCase{"ControllerOffset", Make<ControllerOffset>, "Controller Offset",
                   {"Controller", "Offset as found", "Offset as left"}, 3, 1, 5.0},
        SimpleCase{"SetpointTolerance", Make<SetpointTolerance>, "Setpoit temperature /tolerance",
                   {"SP", "Setpoint", "Tolerance"}, 4, 1, 5.0},
        SimpleCase{"TcSerial", Make<TcSerial>, "Test Thermocouples Serial Numbers", {"TC", "Number"}, 5, 1, 0.0},
        SimpleCase{"Dimension", Make<Dimension>, "Vacuum Furnace Dimensions", {""}, 2, 1, 5.0},
        SimpleCase{"LocationComment", Make<LocationComment>, "Location Comments", {"CT", "Comments"}, 6, 0, 5.0},
        SimpleCase{"Threshold", Make<Threshold>, "Monitoring Threshold", {""}, 1, 1, 5.0}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(SampleContent, DimensionHasOneUnnamedColumnAndSpaceNumberCells)
{
    ElementConstructorScope on(true);
    const Dimension table;
    ASSERT_EQ(table.Config.ColumnHeaders.size(), 1u);
    EXPECT_EQ(table.Config.ColumnHeaders[0].Text, "");
    // An empty column name followed by a space and the row number; the leading space is part of
    // the expected text.
    EXPECT_EQ(Texts(table.Data.Cells), (std::vector<std::string>{" 0", " 1"}));
}

// SetupNote is tested apart from the simple tables because it has no column headers and its cell
// texts do not come from a column name.
TEST(SampleContent, SetupNoteHasItsOwnShape)
{
    const TextParamDef titleStyle = Style({.height = 10, .weight = 700, .bg = 0xC8C8C8});
    const TextParamDef plain = Style({});
    ElementConstructorScope on(true);
    const SetupNote table;
    ASSERT_EQ(table.Config.Titles.size(), 1u);
    EXPECT_EQ(table.Config.Titles[0].Text, "Setup Notes");
    EXPECT_EQ(table.Config.Titles[0].Height, 5.0);
    EXPECT_EQ(table.Config.Titles[0].TextParam, titleStyle);
    EXPECT_TRUE(table.Config.ColumnHeaders.empty());
    EXPECT_EQ(table.Config.TextParam, plain);
    EXPECT_EQ(table.Config.LineMinHeight, 5.0);
    EXPECT_EQ(table.Data.RowCount, 3);
    // One cell for each of the three rows, each with a line break inside its text.
    EXPECT_EQ(Texts(table.Data.Cells), (std::vector<std::string>{"Some \nnote 0", "Some \nnote 1", "Some \nnote 2"}));
}

struct BlockCase {
    const char* name;
    BlockTableElement (*make)();
    std::vector<std::string> titles;
    // The counts cover the whole grid, headers included. 3 columns and 5 rows with 2 header rows
    // and 1 header column leave 2 by 3 data cells.
    int columns, rows, headerRows, headerColumns;
    bool topUnion;  // one union (left 1, top 0, right 2, bottom 0)
    int blocks;
};

// Works like Make() above: the element is built when the test calls this, then converted to the
// base that holds Config and Data.
template <class T>
BlockTableElement MakeBlock()
{
    return T();
}

// Checks one block table against the block-table rule; used for elements and list tables.
void ExpectBlockTable(const BlockTableConfig& config, const BlockTableData& data, const std::vector<std::string>& titles,
                      int columns, int rows, int headerRows, int headerColumns, bool topUnion, int blocks)
{
    // A failed ASSERT in here ends this helper and not the test that called it, so the caller goes
    // on to its next table.
    ASSERT_EQ(config.Titles.size(), titles.size());
    for (std::size_t i = 0; i < titles.size(); ++i) {
        EXPECT_EQ(config.Titles[i].SequenceNumber, static_cast<int>(i));
        EXPECT_EQ(config.Titles[i].Height, 5.0);
        EXPECT_EQ(config.Titles[i].Text, titles[i]);
        EXPECT_EQ(config.Titles[i].TextParam, Style({.bg = 0x00C800}));
    }
    EXPECT_EQ(config.TextParam, Style({.fg = 0x006400}));
    EXPECT_EQ(config.LineHeight, 5.0);
    const BlockConfig& block = config.Block;
    EXPECT_EQ(block.ColumnCount, columns);
    EXPECT_EQ(block.RowCount, rows);
    EXPECT_EQ(block.HeaderRowCount, headerRows);
    EXPECT_EQ(block.HeaderColumnCount, headerColumns);

    // There is one row cell for each row, header rows included, and the texts count from 1: five
    // rows give "ch1" to "ch5".
    ASSERT_EQ(block.RowCells.size(), static_cast<std::size_t>(rows));
    for (int r = 0; r < rows; ++r) {
        EXPECT_EQ(block.RowCells[r].Text, "ch" + std::to_string(r + 1));
        EXPECT_EQ(block.RowCells[r].TextParam, Style({.useBg = 1, .bg = 0xF0C8C8}));
    }

    std::vector<std::string> headerTexts;
    for (int y = 0; y < headerRows; ++y) {
        // Header cells run row by row and leave out the header columns. Three columns, two header
        // rows and one header column give "rh 1,0", "rh 2,0", "rh 1,1", "rh 2,1"; a single column
        // without header columns gives just "rh 0,0".
        for (int x = headerColumns; x < columns; ++x) headerTexts.push_back("rh " + std::to_string(x) + "," + std::to_string(y));
    }
    ASSERT_EQ(block.HeaderCells.size(), headerTexts.size());
    for (std::size_t i = 0; i < headerTexts.size(); ++i) {
        const auto& cell = block.HeaderCells[i];
        EXPECT_EQ(cell.Text, headerTexts[i]);
        // Ties the stored position to the text: if X and Y were swapped, the cell "rh 1,0" would
        // be rebuilt as "rh 0,1".
        EXPECT_EQ(cell.Text, "rh " + std::to_string(cell.PositionX) + "," + std::to_string(cell.PositionY));
        EXPECT_EQ(cell.TextParam, Style({.bg = 0xC8C8C8}));
    }

    // Either no union at all or one that joins columns 1 and 2 of row 0; the four numbers are
    // left, top, right and bottom.
    const std::vector<BlockHeaderCellUnion> unions =
        topUnion ? std::vector<BlockHeaderCellUnion>{{1, 0, 2, 0}} : std::vector<BlockHeaderCellUnion>{};
    EXPECT_EQ(block.CellUnions, unions);

    ASSERT_EQ(data.Blocks.size(), static_cast<std::size_t>(blocks));
    // The grid without its headers: for SummaryReading (5 - 2) * (3 - 1) = 6. The header counts
    // must not exceed the totals, since a negative product would turn into a huge unsigned number.
    const std::size_t dataCells = static_cast<std::size_t>((rows - headerRows) * (columns - headerColumns));
    for (const auto& blockData : data.Blocks) {
        // The union cell comes on top of the grid cells, so SummaryReading has 6 + 1 = 7 cells in
        // each block.
        ASSERT_EQ(blockData.Cells.size(), dataCells + (topUnion ? 1 : 0));
        std::size_t i = 0;
        // The union cell is stored first. Stepping over it leaves `i` at the first grid cell for
        // the loops below.
        if (topUnion) {
            const auto& u = blockData.Cells[i++];
            EXPECT_EQ(u.Text, "Union");
            EXPECT_EQ(u.PositionX, 1);
            EXPECT_EQ(u.PositionY, 0);
            EXPECT_EQ(u.TextParam, Style({.bg = 0xE6E6E6, .fg = 0x0000C8, .align = 1}));
        }
        // Positions count from the corner of the whole table and not of the data area, so with two
        // header rows and one header column the first data cell is "1,2".
        for (int y = headerRows; y < rows; ++y) {
            for (int x = headerColumns; x < columns; ++x) {
                const auto& cell = blockData.Cells[i++];
                EXPECT_EQ(cell.Text, std::to_string(x) + "," + std::to_string(y));
                EXPECT_EQ(cell.PositionX, x);
                EXPECT_EQ(cell.PositionY, y);
                // The first data cell of each block has green text, the others black.
                const bool first = x == headerColumns && y == headerRows;
                EXPECT_EQ(cell.TextParam, Style({.fg = first ? 0x00C800 : 0}));
            }
        }
    }
}

class BlockTables : public ::testing::TestWithParam<BlockCase> {};

TEST_P(BlockTables, FollowTheBlockTableRule)
{
    const BlockCase& c = GetParam();
    ElementConstructorScope on(true);
    const BlockTableElement table = c.make();
    ExpectBlockTable(table.Config, table.Data, c.titles, c.columns, c.rows, c.headerRows, c.headerColumns, c.topUnion,
                     c.blocks);
}

// The numbers are columns, rows, header rows and header columns, then the union flag and the block
// count. Tables with a union have three columns and two header rows, which gives it columns 1 and
// 2 to span. One-column tables have no header column and so a single data cell in each block.
INSTANTIATE_TEST_SUITE_P(
    Sample, BlockTables,
    ::testing::Values(
        BlockCase{"SummaryReading", MakeBlock<SummaryReading>, {"Summary of Reading", "Note:"}, 3, 5, 2, 1, true, 4},
        BlockCase{"TcCorrection", MakeBlock<TcCorrection>, {"TC Correction Factors"}, 2, 7, 1, 1, false, 4},
        BlockCase{"InstrumentCorrection", MakeBlock<InstrumentCorrection>, {"Recorder Correction Factors"}, 2, 7, 1, 1, false, 4},
        BlockCase{"TcTemperature", MakeBlock<TcTemperature>, {"Survey Thermocouple Temp during measurement period"}, 3, 8, 2, 1, true, 4},
        BlockCase{"CTcTemperature", MakeBlock<CTcTemperature>,
                  {"Survey Control Thermocouple Temp during measurement period"}, 3, 8, 2, 1, true, 4},
        BlockCase{"TcDeviation", MakeBlock<TcDeviation>, {"Survey Thermocouple Deviations during measurement period"}, 3, 8, 2, 1, true, 4},
        BlockCase{"CTcDeviation", MakeBlock<CTcDeviation>,
                  {"Survey Control Thermocouple Deviations during measurement period"}, 3, 8, 2, 1, true, 4},
        BlockCase{"TcMaxDiff", MakeBlock<TcMaxDiff>, {"Max Difference Across Survey Thermocouples"}, 1, 2, 1, 0, false, 4},
        BlockCase{"MaxOverShoot", MakeBlock<MaxOverShoot>, {"Maximum Over/Under Shut on Ramp"}, 3, 4, 2, 1, true, 4},
        BlockCase{"RampUpTimeTable", MakeBlock<RampUpTimeTable>, {"Ramp up time"}, 1, 2, 1, 0, false, 4},
        BlockCase{"LagTimeTable", MakeBlock<LagTimeTable>, {"Lag time"}, 1, 2, 1, 0, false, 4}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(SampleContent, SummaryReadingFirstBlockReadsAsWritten)
{
    // One concrete block spelled out, so the rule above cannot drift together with the code.
    ElementConstructorScope on(true);
    const SummaryReading table;
    std::vector<std::string> cells;
    for (const auto& cell : table.Data.Blocks.at(0).Cells) cells.push_back(cell.Text);
    // The union comes first, then rows 2 to 4 with columns 1 and 2 in each. Rows 0 and 1 are
    // headers and do not appear among the data cells.
    EXPECT_EQ(cells, (std::vector<std::string>{"Union", "1,2", "2,2", "1,3", "2,3", "1,4", "2,4"}));
    // Texts() takes plain table cells, while header cells also carry a position, so they are
    // converted into a vector of the plain type first.
    EXPECT_EQ(Texts(std::vector<TableCell>(table.Config.Block.HeaderCells.begin(), table.Config.Block.HeaderCells.end())),
              (std::vector<std::string>{"rh 1,0", "rh 2,0", "rh 1,1", "rh 2,1"}));
}

TEST(SampleContent, TableListsHoldSetpointTablesAndTheComparison)
{
    ElementConstructorScope on(true);
    const DataTableList data;
    ASSERT_EQ(data.Tables.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        // Adds the table's index to failure messages; without it, a failure inside the shared
        // helper would not tell which table it belongs to.
        SCOPED_TRACE(i);
        // Titles count from 1, so table 0 is "SetPoint 1". Six rows and two columns with one
        // header each leave 5 data cells in each of the 7 blocks.
        ExpectBlockTable(data.Tables[i].Config, data.Tables[i].Data, {"SetPoint " + std::to_string(i + 1)}, 2, 6, 1, 1,
                         false, 7);
    }

    const BAC5621TableList bac;
    ASSERT_EQ(bac.Tables.size(), 6u);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        ExpectBlockTable(bac.Tables[i].Config, bac.Tables[i].Data, {"SetPoint " + std::to_string(i + 1)}, 2, 6, 1, 1,
                         false, 7);
    }
    // The last table breaks the pattern of the five before it: it has no title, and each block
    // holds (10 - 2) * (3 - 1) = 16 data cells plus the union cell.
    ExpectBlockTable(bac.Tables[5].Config, bac.Tables[5].Data, {}, 3, 10, 2, 1, true, 7);
}

TEST(SampleContent, TextElements)
{
    // Built while the switch is still off, so the members that Style() leaves alone are expected
    // to be zero.
    const TextParamDef pageNumberStyle = Style({.italic = true, .useBg = 0});
    ElementConstructorScope on(true);
    EXPECT_EQ(PageFooterLeft().Text, "Left Footer Part");
    EXPECT_EQ(PageFooterCenter().Text, "PAGE");
    EXPECT_EQ(PageFooterRight().Text, "Right Footer Part");

    const PageNumber number;
    EXPECT_EQ(number.Text, "pg");
    EXPECT_EQ(number.TextParam, pageNumberStyle);

    const FrontPageReportName name;
    EXPECT_EQ(name.Height, 15.0);
    EXPECT_EQ(name.Text, "Report Name");
    EXPECT_EQ(name.TextParam, Style({.height = 24, .weight = 700, .useBg = 0, .fg = 0xC80000, .align = 1}));

    const ApprovalInfo info;
    EXPECT_EQ(info.Height, 25.0);
    EXPECT_EQ(info.Text, "Approval Info");

    const Approval approval;
    EXPECT_EQ(approval.Height, 25.0);
    EXPECT_EQ(approval.Text, "Approval");
    EXPECT_EQ(approval.UseBorder, 1);
    EXPECT_EQ(approval.BorderColor, 0);
    EXPECT_EQ(approval.BorderWidth, 2.0);

    const FrontPageLogo logo;
    EXPECT_EQ(logo.Height, 20.0);
    EXPECT_EQ(logo.Path, "c:\\first_logo.jpg");
    // "c:\" has 3 characters and the file name 14, which makes 17; a doubled backslash in the
    // stored path would give 18.
    EXPECT_EQ(logo.Path.size(), 17u);  // one backslash
}

TEST(SampleContent, FrontPageTitlesAndPageHeader)
{
    ElementConstructorScope on(true);
    const FrontPageTitleList titles;
    // Fatal on a mismatch, because the checks that follow index both entries.
    ASSERT_EQ(titles.Lines.size(), 2u);
    EXPECT_EQ(titles.Lines[0].SequenceNumber, 0);
    EXPECT_EQ(titles.Lines[0].Text, "Main header line 1");
    EXPECT_EQ(titles.Lines[1].SequenceNumber, 1);
    EXPECT_EQ(titles.Lines[1].Text, "Main header line 2");
    EXPECT_EQ(titles.Lines[1].LineHeight, 7.0);

    const PageHeader header;
    EXPECT_EQ(header.LogoPath, "c\\logo.jpg");
    EXPECT_EQ(header.ReportName, "Report Name");
    EXPECT_EQ(header.ReportNameHeight, 10.0);
    EXPECT_EQ(header.ReportNameTextParam,
              Style({.height = 20, .weight = 700, .italic = true, .bg = 0xF0FFF0, .fg = 0, .align = 0}));
    ASSERT_EQ(header.Lines.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        const auto& line = header.Lines[i];
        EXPECT_EQ(line.SequenceNumber, i);
        EXPECT_EQ(line.Height, 4.0);
        EXPECT_EQ(line.Name, "Page Header Line " + std::to_string(i + 1));
        EXPECT_EQ(line.Value, "Page Header Value " + std::to_string(i + 1));
        // Just the name part goes without a background; the value has the unchanged base style.
        EXPECT_EQ(line.NameTextParam, Style({.useBg = 0}));
        EXPECT_EQ(line.ValueTextParam, Style({}));
    }
}

TEST(SampleContent, FrontPageInfoBlocks)
{
    ElementConstructorScope on(true);
    const FrontPageInfo info;
    ASSERT_EQ(info.Blocks.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        const auto& block = info.Blocks[i];
        EXPECT_EQ(block.SequenceNumber, i);
        EXPECT_EQ(block.UseBorder, 1);
        EXPECT_EQ(block.BorderColor, 0);
        EXPECT_EQ(block.BorderWidth, 1.0);
        EXPECT_EQ(block.BorderIndentTop, 1.0);
        EXPECT_EQ(block.BorderIndentBottom, 1.0);
        EXPECT_EQ(block.BorderIndentLeft, 1.0);
        EXPECT_EQ(block.BorderIndentRight, 1.0);
        ASSERT_EQ(block.Lines.size(), 3u);
        for (int j = 0; j < 3; ++j) {
            const auto& line = block.Lines[j];
            EXPECT_EQ(line.SequenceNumber, j);
            EXPECT_EQ(line.Name, "Info, block " + std::to_string(i) + ", line " + std::to_string(j));
            EXPECT_EQ(line.Value, "Value, block " + std::to_string(i) + ", line " + std::to_string(j));
            EXPECT_EQ(line.Height, 7.0);
            // Name and value have the same height, 12; the name differs from the value by its bold
            // weight.
            EXPECT_EQ(line.NameTextParam, Style({.height = 12, .weight = 700}));
            EXPECT_EQ(line.ValueTextParam, Style({.height = 12}));
        }
    }
}

TEST(SampleContent, ResultDeclarationAndPicture)
{
    ElementConstructorScope on(true);
    const Result result;
    EXPECT_EQ(result.Name, "Result");
    EXPECT_EQ(result.Value, "PASS");
    EXPECT_EQ(result.ValueTextParam, Style({.bg = 0xC8C8C8, .fg = 0x00C800}));
    EXPECT_EQ(result.Height, 10.0);
    EXPECT_EQ(result.UseValueBorder, 1);
    // The border has the same colour as the text of the value inside it.
    EXPECT_EQ(result.ValueBorderColor, 0x00C800);
    EXPECT_EQ(result.ValueBorderWidth, 1.0);

    const Declaration declaration;
    EXPECT_EQ(declaration.Title.Height, 5.0);
    EXPECT_EQ(declaration.Title.Text, "Title");
    EXPECT_EQ(declaration.ResultName, "ResaultName");
    EXPECT_EQ(declaration.ResultValue, "ResultValue");
    EXPECT_EQ(declaration.EngineerName, "EngineerName");
    EXPECT_EQ(declaration.EngineerValue, "EngineerValue");
    EXPECT_EQ(declaration.EngineerDate, "EngineerDate");
    EXPECT_EQ(declaration.Approved, "Approved");
    EXPECT_EQ(declaration.Signed, "Signed");
    EXPECT_EQ(declaration.SignedDate, "SignedDate");
    EXPECT_EQ(declaration.PrintedName, "PrintedName");
    EXPECT_EQ(declaration.PrintedValue, "PrintedValue");
    EXPECT_EQ(declaration.Height, 60.0);
    EXPECT_EQ(declaration.SignaturePath, "c:\\signature.jpg");
    // Must be fatal: the next checks read entries 0 and 1 directly.
    ASSERT_EQ(declaration.Lines.size(), 2u);
    EXPECT_EQ(declaration.Lines[0].Text, "Line 1");
    EXPECT_EQ(declaration.Lines[1].SequenceNumber, 1);
    EXPECT_EQ(declaration.Lines[1].Text, "Line 2");

    const AppliancePicture picture;
    EXPECT_EQ(picture.Title.Height, 5.0);
    EXPECT_EQ(picture.Title.Text, "Thermocouple Locations");
    // The same colours and weight as the title of the EquipmentClass table, but with an alignment
    // of 1.
    EXPECT_EQ(picture.Title.TextParam, Style({.height = 10, .weight = 700, .bg = 0xC8C8C8, .fg = 0x006400, .align = 1}));
    EXPECT_EQ(picture.PictureHeight, 50.0);
    EXPECT_EQ(picture.NoteHeight, 5.0);
    EXPECT_EQ(picture.NoteName, "Note");
    EXPECT_EQ(picture.NoteText, "Note text");
    EXPECT_EQ(picture.NoteNameTextParam, Style({.bg = 0xE6E6E6, .fg = 0x0000C8}));
    EXPECT_EQ(picture.NoteValueTextParam, Style({.bg = 0xF0F0F0, .fg = 0xC80000}));
    EXPECT_EQ(picture.PicturePath, "c:\\locations.jpg");
    EXPECT_EQ(picture.PictureEnabled, 1);
}

TEST(SampleContent, ThermalImagesInTheirOrder)
{
    ElementConstructorScope on(true);
    const ThermalImageList list;
    EXPECT_EQ(list.DescHeight, 5.0);
    EXPECT_EQ(list.BoxHeight, 60.0);
    struct Expected {
        int sequence;
        std::string description;
        std::string path;
    };
    // Sequence numbers run down from 5 to 0 while the file names count up, so the list keeps its
    // own order and is not sorted by sequence. The description is the sequence number plus one,
    // except for the entry with sequence 2, which has no path.
    const std::vector<Expected> expected{{5, "Image 6", "c:\\th_img1.jpg"}, {4, "Image 5", "c:\\th_img2.jpg"},
                                         {3, "Image 4", "c:\\th_img3.jpg"}, {2, "Empty image", ""},
                                         {1, "Image 2", "c:\\th_img5.jpg"}, {0, "Image 1", "c:\\th_img6.jpg"}};
    // Fatal on a different length, because the loop reads both lists with the same index.
    ASSERT_EQ(list.Images.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(list.Images[i].SequenceNumber, expected[i].sequence);
        EXPECT_EQ(list.Images[i].Description, expected[i].description);
        EXPECT_EQ(list.Images[i].Path, expected[i].path);
    }
}

// A straight line from `from` at `start` to `to` at `end`.
void ExpectLine(const TrendLine& line, const std::string& name, double from, double to, std::int64_t start,
                std::int64_t end)
{
    EXPECT_EQ(line.Name, name);
    // Two points describe the whole line, one at each end of the period.
    ASSERT_EQ(line.Values.size(), 2u);
    // Exact comparison of doubles works here because the values passed in are small whole numbers,
    // which a double holds without rounding.
    EXPECT_EQ(line.Values[0].Value, from);
    EXPECT_EQ(line.Values.TimeMs(0), start);
    EXPECT_EQ(line.Values[1].Value, to);
    EXPECT_EQ(line.Values.TimeMs(1), end);
}

// Now as an instant, as the sample charts take it.
std::int64_t NowInstant() { return platform::ToMillis1601(platform::NowUtc()); }

TEST(SampleContent, TrendListThreeSetpointCharts)
{
    // Built before the scope opens, so the members that Style() does not set are compared with
    // zero.
    const TextParamDef chartStyle = Style({.bg = 0xF0F0F0, .fg = 0xC80000, .align = 1});
    ElementConstructorScope on(true);
    // The sample charts start at the current time, which no constant can match, so the start is
    // bracketed between two readings of the clock.
    const std::int64_t before = NowInstant();
    const TrendList list;
    const std::int64_t after = NowInstant();

    EXPECT_EQ(list.Title, "Summary");
    EXPECT_EQ(list.TextParam, chartStyle);
    ASSERT_EQ(list.Trends.size(), 3u);
    const std::int64_t start0 = list.Trends[0].StartTime;
    // Both limits are inclusive, because construction may finish within one millisecond. The check
    // counts on the system clock not being set back in between.
    EXPECT_GE(start0, before);
    EXPECT_GE(after, start0);
    for (int q = 0; q < 3; ++q) {
        SCOPED_TRACE(q);
        const Trend& trend = list.Trends[q];
        EXPECT_EQ(trend.Name, "SetPoint " + std::to_string(q));
        EXPECT_EQ(trend.TextParam, chartStyle);
        // Charts start 3 hours apart and last 5, so neighbours overlap by 2 hours: hours 0 to 5, 3
        // to 8 and 6 to 11, counted from the first start.
        EXPECT_EQ(trend.StartTime - start0, 3 * q * kHour);
        EXPECT_EQ(trend.EndTime - trend.StartTime, 5 * kHour);
        // Two and a half hours, 9,000,000 ms. The multiplication comes first, so the integer
        // division loses nothing; 5 / 2 on its own would give 2.
        EXPECT_EQ(trend.MiddleTime - trend.StartTime, 5 * kHour / 2);
        // Gives 100, 250 and 400 for the three charts.
        EXPECT_EQ(trend.SetpointValue, 150.0 * q + 100.0);
        EXPECT_EQ(trend.ToleranceLow, -10.0);
        EXPECT_EQ(trend.ToleranceHigh, 10.0);
        EXPECT_EQ(trend.MarkTime1, kNoInstant);
        ASSERT_EQ(trend.Lines.size(), 3u);
        for (int l = 1; l <= 3; ++l) {
            const double base = 50.0 * l + 150.0 * q;
            ExpectLine(trend.Lines[l - 1], "Line " + std::to_string(l), base, base + 100.0, trend.StartTime,
                       trend.EndTime);
        }
    }
    // The summary chart stays as its constructor leaves it, even with the switch on; the sample
    // fills just the three setpoint charts.
    EXPECT_EQ(list.Summary, SummaryTrend());
}

TEST(SampleContent, EnergyTrendPhasesAndPower)
{
    ElementConstructorScope on(true);
    const std::int64_t before = NowInstant();
    const EnergyTrend energy;
    const std::int64_t after = NowInstant();
    EXPECT_EQ(energy.Title, "EnergyTrend");
    EXPECT_EQ(energy.TextParam, Style({.bg = 0xF0F0F0, .fg = 0xC80000, .align = 1}));
    // The same bracketing as for the trend list: the start must lie between the two clock
    // readings.
    EXPECT_GE(energy.StartTime, before);
    EXPECT_GE(after, energy.StartTime);
    EXPECT_EQ(energy.EndTime - energy.StartTime, 5 * kHour);
    ASSERT_EQ(energy.Lines.size(), 4u);
    for (int i = 1; i <= 3; ++i) {
        // The phases run from 50 to 150, from 100 to 200 and from 150 to 250, all over the same
        // five hours.
        ExpectLine(energy.Lines[i - 1], "Phase " + std::to_string(i), 50.0 * i, 50.0 * i + 100.0, energy.StartTime,
                   energy.EndTime);
    }
    // The fourth line does not follow the pattern of the phases: it rises by 20 and not by 100.
    ExpectLine(energy.Lines[3], "Power", 100.0, 120.0, energy.StartTime, energy.EndTime);
}

}  // namespace
