// A column added to the deviation table that reaches an existing data folder: a made-up next
// upgrade step lays down its header in a data folder made from the shipped template, the
// creator's cell names that header, and each cell of the sample's table lands under its own
// header; a layout and a creator that disagree on a column stop the report with its name.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "Generator/PageModel.h"
#include "Generator/TableConfig.h"
#include "Generator/VeskException.h"
#include "Tessel/ReportDocument.h"
#include "Tessel/TableElements.h"
#include "VeskDb/VeskDb.h"
#include "sample_report.h"

namespace {

constexpr const char* kSpread = "TcDeviation.Spread";

// The made-up step: the deviation table's layout gets a fourth column, its header named kSpread,
// and the setpoint cell is joined over it too.
VeskDb::DbUpgradeStep SpreadStep(int number)
{
    return {number, "vesk_step_test_spread_column",
            "INSERT INTO VeBlockHeaderCell (FK_BlockTableId, TextKey, REF_TextParamId, UseDefaultTextParams, "
            "PositionX, PositionY) SELECT PK_Id, 'TcDeviation.Spread', 2, 0, 3, 1 FROM VeBlockTable "
            "WHERE REF_ReportElementId = (SELECT PK_Id FROM VeReportElement WHERE Description = 'TcDeviation');"
            "UPDATE VeBlockTable SET ColumnCount = 4 "
            "WHERE REF_ReportElementId = (SELECT PK_Id FROM VeReportElement WHERE Description = 'TcDeviation');"
            "UPDATE VeBlockCellUnion SET \"Right\" = 3 WHERE FK_BlockTableId = (SELECT PK_Id FROM VeBlockTable "
            "WHERE REF_ReportElementId = (SELECT PK_Id FROM VeReportElement WHERE Description = 'TcDeviation'))"};
}

// The sample's deviation table made in a data folder upgraded with the made-up step.
struct Made {
    VeskDb::DbUpgradeResult upgrade;
    ReportTessel::BlockTableConfig config;
    ReportTessel::BlockTableData data;
};

const Made& MadeOnce()
{
    static const Made made = [] {
        Made m;
        const vesk_sample::ReportRun run = vesk_sample::MakeSampleReport(
            VESK_SAMPLE_SURVEY, "", "A4", false, VESK_BIN_DIR,
            [&](ReportTessel::VeskReportDef&) {
                // The data folder is open: the start runs the shipped steps and the made-up one.
                std::vector<VeskDb::DbUpgradeStep> steps = VeskDb::DbShippedUpgradeSteps();
                steps.push_back(SpreadStep(static_cast<int>(steps.size()) + 1));
                m.upgrade = VeskDb::DbUpgradeDatabase(steps);
            },
            [&](const ReportTessel::ReportDocument& document) {
                if (const auto* table = document.GetElementAs<ReportTessel::TcDeviation>()) {
                    m.config = table->Config;
                    m.data = table->Data;
                }
            });
        EXPECT_EQ(run.CreateRc, 0) << run.Error;
        return m;
    }();
    return made;
}

// The creator's new cell: under kSpread in every thermocouple row of every block, its position
// left at 0 (the row labels' column) to show the name alone decides where it goes.
ReportTessel::BlockTableData WithSpreadCells(ReportTessel::BlockTableData data)
{
    for (std::size_t b = 0; b < data.Blocks.size(); ++b) {
        std::vector<int> rows;
        for (const auto& cell : data.Blocks[b].Cells)
            if (cell.Column == "Column.Min") rows.push_back(cell.PositionY);
        for (const int row : rows) {
            ReportTessel::PositionedTableCell cell;
            cell.Text = "spread " + std::to_string(b) + "." + std::to_string(row);
            cell.Column = kSpread;
            cell.PositionX = 0;
            cell.PositionY = row;
            data.Blocks[b].Cells.push_back(cell);
        }
    }
    return data;
}

class DeviationColumn : public ::testing::Test {
protected:
    void SetUp() override
    {
        doc = Generator::CRepDocument::GetInstance();
        doc->Clear();
        doc->SetPageSetup(Generator::PageSetup{});
    }
    void TearDown() override { doc->Clear(); }

    Generator::CRepDocument* doc = nullptr;
};

TEST_F(DeviationColumn, EveryCellLandsUnderItsHeaderAfterTheMadeUpStep)
{
    const Made& made = MadeOnce();
    ASSERT_EQ(made.upgrade.Outcome, VeskDb::DbUpgradeOutcome::Upgraded) << made.upgrade.Problem;
    EXPECT_EQ(made.upgrade.FromStep, static_cast<int>(VeskDb::DbShippedUpgradeSteps().size()));
    ASSERT_EQ(made.config.Block.ColumnCount, 4);
    ASSERT_EQ(made.data.Blocks.size(), 3u) << "one block per setpoint of the sample";

    const ReportTessel::BlockTableData data = WithSpreadCells(made.data);
    std::unique_ptr<Generator::CPacketTable> table(Generator::CreatePacketTable(*doc, 40, made.config, data));
    const Generator::CSimpleTable& grid = table->GetGrid();
    int columns = 0;
    int rows = 0;
    grid.GetSize(&columns, &rows);
    const int fixed = made.config.Block.HeaderColumnCount;
    const int perBlock = made.config.Block.ColumnCount - fixed;
    ASSERT_EQ(columns, fixed + Generator::kPacketTableBlocks * perBlock) << "one band of six blocks";
    ASSERT_EQ(rows, made.config.Block.RowCount);

    // What each cell of the document says, by block, column name and row.
    std::map<std::tuple<int, std::string, int>, std::string> expected;
    for (std::size_t b = 0; b < data.Blocks.size(); ++b)
        for (const auto& cell : data.Blocks[b].Cells)
            if (!cell.Column.empty()) expected[{static_cast<int>(b), cell.Column, cell.PositionY}] = cell.Text;
    // The name of each header by the text it shows.
    std::map<std::string, std::string> names;
    for (const auto& header : made.config.Block.HeaderCells) names[header.Text] = header.Column;
    ASSERT_EQ(names.size(), 3u);

    const int headerRow = made.config.Block.HeaderRowCount - 1;
    int checked = 0;
    for (int column = fixed; column < fixed + 3 * perBlock; ++column) {
        std::string header;
        grid.GetCellText(column, headerRow, header);
        ASSERT_EQ(names.count(header), 1u) << "column " << column << " shows " << header;
        const int block = (column - fixed) / perBlock;
        for (int row = made.config.Block.HeaderRowCount; row < rows; ++row) {
            std::string text;
            grid.GetCellText(column, row, text);
            const auto found = expected.find({block, names[header], row});
            ASSERT_NE(found, expected.end()) << names[header] << " block " << block << " row " << row;
            EXPECT_EQ(text, found->second) << names[header] << " block " << block << " row " << row;
            ++checked;
        }
    }
    EXPECT_EQ(checked, static_cast<int>(expected.size())) << "every named cell was found under a header";
}

TEST_F(DeviationColumn, ALayoutAndACreatorThatDisagreeOnAColumnNameIt)
{
    const Made& made = MadeOnce();
    ASSERT_EQ(made.config.Block.ColumnCount, 4);
    // The layout as a data folder without the step has it: three columns, no header kSpread.
    ReportTessel::BlockTableConfig old = made.config;
    old.Block.ColumnCount = 3;
    std::erase_if(old.Block.HeaderCells, [](const auto& header) { return header.Column == kSpread; });
    for (auto& joined : old.Block.CellUnions) joined.Right = 2;

    const struct {
        const char* name;
        const ReportTessel::BlockTableConfig& config;
        ReportTessel::BlockTableData data;
        const char* fault;
    } cases[] = {
        {"the creator's new cell in a folder without the step", old, WithSpreadCells(made.data),
         "has no column \"TcDeviation.Spread\""},
        {"the step's new header without the creator's cell", made.config, made.data,
         "has no cell for its column \"TcDeviation.Spread\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            std::unique_ptr<Generator::CPacketTable> table(Generator::CreatePacketTable(*doc, 40, c.config, c.data));
            ADD_FAILURE() << "no error";
        } catch (const VeskError::VeskException& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find(c.fault), std::string::npos) << what;
            EXPECT_NE(what.find("deviations"), std::string::npos) << "the table is named: " << what;
        }
    }
}

}  // namespace
