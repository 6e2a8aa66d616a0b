// Element builders over recorded data: the small report layout and lexicon together with a
// survey whose readings the scripted plug-in serves, computed in the test thread's calculation
// context.
#pragma once

#include <string>
#include <vector>

#include "Docwright/Docwright.h"
#include "Tessel/TableBlocks.h"
#include "layout_fixture.h"
#include "survey_fixture.h"

namespace docwright_test {

class ReportTest : public SurveyFixture<LayoutTest> {
protected:
    void TearDown() override
    {
        Docwright::ResetCalcContext();
        SurveyFixture<LayoutTest>::TearDown();
    }

    int Prepare()
    {
        WriteScript();
        return Docwright::GetCalcContext()->Prepare(&def);
    }

    static Docwright::SetpointResult* Result(int setpointNumber)
    {
        return Docwright::GetCalcContext()->FindSetpointResult(setpointNumber);
    }
};

// The text of the cell at (column, row) of a block; "<none>" when the block has no such cell.
inline std::string CellAt(const ReportTessel::BlockData& block, int column, int row)
{
    for (const ReportTessel::PositionedTableCell& cell : block.Cells)
        if (cell.PositionX == column && cell.PositionY == row) return cell.Text;
    return "<none>";
}

inline const ReportTessel::PositionedTableCell* FindCell(const ReportTessel::BlockData& block, int column, int row)
{
    for (const ReportTessel::PositionedTableCell& cell : block.Cells)
        if (cell.PositionX == column && cell.PositionY == row) return &cell;
    return nullptr;
}

// Column `column` of a block, rows 0 .. rows - 1.
inline std::vector<std::string> ColumnOf(const ReportTessel::BlockData& block, int column, int rows)
{
    std::vector<std::string> texts;
    for (int row = 0; row < rows; ++row) texts.push_back(CellAt(block, column, row));
    return texts;
}

inline std::vector<std::string> RowLabels(const ReportTessel::BlockConfig& block)
{
    std::vector<std::string> texts;
    for (const ReportTessel::TableCell& cell : block.RowCells) texts.push_back(cell.Text);
    return texts;
}

}  // namespace docwright_test
