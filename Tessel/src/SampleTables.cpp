// Sample content of the simple and block tables.
#include "SampleTables.h"

#include "platform/systemtime.h"

#include <utility>

namespace ReportTessel::sample {

// Builds placeholder tables for the table element constructors, writing layout and styles to a
// config object and cell texts to a separate data object. Titles, headers, cells and blocks are
// appended while sizes and colours are assigned, so both objects should start empty: a second fill
// would double the lists but not the counts. Simple tables store cells without coordinates, so
// their order carries the position; block tables store an x and y with each header and data cell.
void FillSimpleTable(TableConfig& config, TableData& data, const std::string& title,
                     std::vector<std::string> columns, int rows)
{
    // The headers and the cells both loop over this list, so an empty one would leave rows without
    // cells. The one unnamed column gives cells reading " 0", " 1" and so on.
    if (columns.empty()) columns.emplace_back();

    TableTitle line;
    line.SequenceNumber = 0;
    line.Height = 5.0;
    line.Text = title;
    line.TextParam.lfHeight = 10;
    line.TextParam.lfWeight = FW_BOLD;
    line.TextParam.UseBgColor = 1;
    line.TextParam.BgColor = kGrey;
    line.TextParam.FgColor = kDarkGreen;
    config.Titles.push_back(std::move(line));

    for (const auto& name : columns) {
        TableCell header;
        header.Text = name;
        header.TextParam.lfHeight = 10;
        header.TextParam.lfWeight = FW_BOLD;
        header.TextParam.UseBgColor = 1;
        header.TextParam.BgColor = kWhite;
        header.TextParam.FgColor = kDarkGreen;
        header.TextParam.Align = 1;
        config.ColumnHeaders.push_back(std::move(header));
    }

    config.HeaderHeight = 5.0;
    config.LineMinHeight = 5.0;
    config.TextParam.lfHeight = 10;
    config.TextParam.UseBgColor = 1;
    config.TextParam.BgColor = kWhite;
    config.TextParam.FgColor = kDarkGreen;
    config.TextParam.Align = 1;

    data.RowCount = rows;
    for (int row = 0; row < rows; ++row) {
        // Cells go in row by row, so a cell sits at row * columns + column: with 4 columns, row 1
        // starts at index 4.
        for (const auto& name : columns) {
            TableCell cell;
            cell.Text = name + " " + std::to_string(row);
            data.Cells.push_back(std::move(cell));
        }
    }
}

void FillBlockTable(BlockTableConfig& config, BlockTableData& data, const BlockTableShape& shape)
{
    for (std::size_t i = 0; i < shape.titles.size(); ++i) {
        TableTitle line;
        line.SequenceNumber = static_cast<int>(i);
        line.Height = 5.0;
        line.Text = shape.titles[i];
        // UseBgColor is not set here as it is for simple tables; the TextParamDef constructor
        // turns it on while the sample switch is on.
        line.TextParam.BgColor = kGreen;
        config.Titles.push_back(std::move(line));
    }

    config.TextParam.FgColor = kDarkGreen;
    config.LineHeight = 5.0;
    BlockConfig& block = config.Block;
    block.ColumnCount = shape.columns;
    block.RowCount = shape.rows;
    block.HeaderRowCount = shape.headerRows;
    block.HeaderColumnCount = shape.headerColumns;

    // Covers the header rows too, so RowCells ends up with RowCount entries, numbered from 1 while
    // positions count from 0.
    for (int row = 1; row <= shape.rows; ++row) {
        TableCell cell;
        cell.Text = "ch" + std::to_string(row);
        cell.TextParam.UseBgColor = 1;
        cell.TextParam.BgColor = 0xF0C8C8;
        block.RowCells.push_back(std::move(cell));
    }

    for (int y = 0; y < shape.headerRows; ++y) {
        // Starts past the header columns: 3 columns, 2 header rows and 1 header column give "rh
        // 1,0", "rh 2,0", "rh 1,1" and "rh 2,1".
        for (int x = shape.headerColumns; x < shape.columns; ++x) {
            PositionedTableCell cell;
            cell.Text = "rh " + std::to_string(x) + "," + std::to_string(y);
            cell.PositionX = x;
            cell.PositionY = y;
            cell.TextParam.BgColor = kGrey;
            block.HeaderCells.push_back(std::move(cell));
        }
    }

    block.CellUnions = shape.unions;

    for (int b = 0; b < shape.blocks; ++b) {
        BlockData blockData;
        // Only the first union gets a text, placed at its top left position and repeated in each
        // block ahead of the data cells.
        if (!shape.unions.empty()) {
            PositionedTableCell cell;
            cell.Text = "Union";
            cell.PositionX = shape.unions.front().Left;
            cell.PositionY = shape.unions.front().Top;
            cell.TextParam.BgColor = kLightGrey;
            cell.TextParam.FgColor = kRed;
            cell.TextParam.Align = 1;
            blockData.Cells.push_back(std::move(cell));
        }
        for (int y = shape.headerRows; y < shape.rows; ++y) {
            for (int x = shape.headerColumns; x < shape.columns; ++x) {
                PositionedTableCell cell;
                cell.Text = std::to_string(x) + "," + std::to_string(y);
                cell.PositionX = x;
                cell.PositionY = y;
                // The first data cell stands out so the generator's placement can be seen.
                const bool first = x == shape.headerColumns && y == shape.headerRows;
                cell.TextParam.FgColor = first ? kGreen : 0;
                blockData.Cells.push_back(std::move(cell));
            }
        }
        data.Blocks.push_back(std::move(blockData));
    }
}

SYSTEMTIME AddMillis(const SYSTEMTIME& t, std::int64_t ms)
{
    // A sum that cannot be turned back into a calendar time yields `t` unchanged, so callers get
    // no sign of the failure.
    return platform::FromMillis1601(platform::ToMillis1601(t) + ms).value_or(t);
}

}  // namespace ReportTessel::sample
