// Building blocks of the table elements: titles, cells, simple-table and block-table layouts.
#pragma once

#include "Tessel/TextParamDef.h"

#include <string>
#include <vector>

namespace ReportTessel {

// One title line above a table.
struct TableTitle {
    int SequenceNumber = 0;  // line order
    double Height = 0.0;     // mm
    std::string Text;
    TextParamDef TextParam;

    bool operator==(const TableTitle&) const = default;
};

struct TableCell {
    std::string Text;
    // The document creator sets 1 for every header cell it builds; what it means when drawn is
    // up to the report generator.
    int UseTextParam = 0;
    TextParamDef TextParam;
    // The name of the column the cell belongs to: the text key of that column's header row in the
    // layout. A header cell carries its own key; a body cell the key of the header it goes under,
    // so the generator joins the two by name. Empty: the cell is placed by its position alone.
    std::string Column = {};

    bool operator==(const TableCell&) const = default;
};

// A cell placed by column (PositionX) and row (PositionY).
struct PositionedTableCell : TableCell {
    int PositionX = 0;
    int PositionY = 0;

    bool operator==(const PositionedTableCell&) const = default;
};

// A rectangle of header cells drawn as one cell: row and column indices, inclusive. Note the
// constructor's argument order (left, top, right, bottom) differs from the field order.
struct BlockHeaderCellUnion {
    constexpr BlockHeaderCellUnion() = default;
    constexpr BlockHeaderCellUnion(int left, int top, int right, int bottom)
        : Top(top), Left(left), Bottom(bottom), Right(right)
    {
    }

    int Top = 0;
    int Left = 0;
    int Bottom = 0;
    int Right = 0;

    bool operator==(const BlockHeaderCellUnion&) const = default;
};

// Layout of a simple table.
struct TableConfig {
    std::vector<TableTitle> Titles;
    std::vector<TableCell> ColumnHeaders;  // one per column, in column order
    TextParamDef TextParam;                // style of the body cells
    double LineMinHeight = 0.0;
    double HeaderHeight = 0.0;

    bool operator==(const TableConfig&) const = default;
};

// Body of a simple table: RowCount rows of one cell per column, row by row. Cells that name their
// column go under the header of that name; cells without names fill the columns in order.
struct TableData {
    int RowCount = 0;
    std::vector<TableCell> Cells;

    bool operator==(const TableData&) const = default;
};

// Grid of a block ("packet") table: ColumnCount columns by RowCount rows. The first
// HeaderRowCount rows and HeaderColumnCount columns are header areas whose cells sit at their
// positions and may be merged by CellUnions; RowCells are the row headers, one per row.
struct BlockConfig {
    int ColumnCount = 0;
    int RowCount = 0;
    int HeaderColumnCount = 0;
    std::vector<TableCell> RowCells;
    int HeaderRowCount = 0;
    std::vector<PositionedTableCell> HeaderCells;
    std::vector<BlockHeaderCellUnion> CellUnions;

    bool operator==(const BlockConfig&) const = default;
};

struct BlockTableConfig {
    std::vector<TableTitle> Titles;
    TextParamDef TextParam;
    double LineHeight = 0.0;
    BlockConfig Block;

    bool operator==(const BlockTableConfig&) const = default;
};

// The data cells of one block (one repetition of the column group), placed by position; a cell
// that names its column takes the column of the header cell of that name.
struct BlockData {
    std::vector<PositionedTableCell> Cells;

    bool operator==(const BlockData&) const = default;
};

// The blocks of a block table; the generator sets them side by side.
struct BlockTableData {
    std::vector<BlockData> Blocks;

    bool operator==(const BlockTableData&) const = default;
};

// One block table of a table list, for example the data of one setpoint.
struct DataValueTable {
    BlockTableConfig Config;
    BlockTableData Data;

    bool operator==(const DataValueTable&) const = default;
};

}  // namespace ReportTessel
