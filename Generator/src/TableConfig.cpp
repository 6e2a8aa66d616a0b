// The report document's table layouts and data turned into step and packet tables.
#include "Generator/TableConfig.h"

#include "Generator/VeskException.h"
#include "Tessel/TableBlocks.h"

#include <memory>
#include <set>
#include <string>
#include <utility>

namespace Generator {

void ConvertToStepTableCfg(const ReportTessel::TableConfig& config, StepTableCfg& out)
{
    out = StepTableCfg();
    out.rowHeight = config.LineMinHeight;
    out.cellStyle = ToTextStyle(config.TextParam);
    out.headerRowHeight = config.HeaderHeight;
    if (!config.ColumnHeaders.empty()) out.headerStyle = ToTextStyle(config.ColumnHeaders.front().TextParam);
    out.titleHeight = 5;
    if (!config.Titles.empty()) {
        const ReportTessel::TableTitle& title = config.Titles.front();
        out.titleHeight = title.Height;
        out.title = title.Text;
        out.titleStyle = ToTextStyle(title.TextParam);
    }
    out.alternateShading = 0;
    for (const ReportTessel::TableCell& header : config.ColumnHeaders)
        out.columns.push_back(StepTableColumn{header.Text, 10, header.Column});
}

namespace {

[[noreturn]] void ColumnFault(const std::string& table, const std::string& what)
{
    throw VeskError::VeskException("The table \"" + table + "\" " + what);
}

bool AnyNamed(const std::vector<ReportTessel::TableCell>& cells)
{
    for (const ReportTessel::TableCell& cell : cells)
        if (!cell.Column.empty()) return true;
    return false;
}

// Puts the named cells of `rows` rows under the columns of their names, texts row by row.
void PlaceNamedCells(const StepTableCfg& cfg, const ReportTessel::TableData& data, int rows,
                     std::vector<std::string>& texts)
{
    const std::size_t n = cfg.columns.size();
    const std::size_t perRow = data.Cells.size() / static_cast<std::size_t>(rows);
    if (perRow * static_cast<std::size_t>(rows) != data.Cells.size())
        ColumnFault(cfg.title, "has " + std::to_string(data.Cells.size()) + " cells for " + std::to_string(rows) +
                                   " rows of the same columns");
    for (std::size_t row = 0; row < static_cast<std::size_t>(rows); ++row) {
        std::vector<bool> filled(n, false);
        for (std::size_t k = 0; k < perRow; ++k) {
            const ReportTessel::TableCell& cell = data.Cells[row * perRow + k];
            if (cell.Column.empty()) ColumnFault(cfg.title, "has a cell without a column name among named cells");
            std::size_t column = 0;
            while (column < n && cfg.columns[column].name != cell.Column) ++column;
            if (column == n) ColumnFault(cfg.title, "has no column \"" + cell.Column + "\" in its layout for a cell");
            if (filled[column]) ColumnFault(cfg.title, "has two cells in a row for the column \"" + cell.Column + "\"");
            filled[column] = true;
            texts[row * n + column] = cell.Text;
        }
        for (std::size_t column = 0; column < n; ++column)
            if (!filled[column])
                ColumnFault(cfg.title, "has no cell for its column \"" + cfg.columns[column].name + "\"");
    }
}

}  // namespace

void FillStepTableRows(CVertStepTable& table, const ReportTessel::TableData& data)
{
    const StepTableCfg& cfg = table.GetConfig();
    const std::size_t n = cfg.columns.size();
    int rows = 1;
    std::vector<std::string> texts(n);
    if (data.RowCount > 0) {
        rows = data.RowCount;
        const std::size_t count = static_cast<std::size_t>(rows) * n;
        texts.assign(count, std::string());
        if (AnyNamed(data.Cells)) {
            PlaceNamedCells(cfg, data, rows, texts);
        } else {
            for (std::size_t i = 0; i < data.Cells.size() && i < count; ++i) texts[i] = data.Cells[i].Text;
        }
    }
    table.Reset();
    table.SetRowTexts(texts, rows);
}

void ConvertToPacketTableCfg(const ReportTessel::BlockTableConfig& config, PacketTableCfg& out, int blocks,
                             double width)
{
    out = PacketTableCfg();
    const int n = static_cast<int>(config.Titles.size());
    for (const ReportTessel::TableTitle& title : config.Titles) {
        if (title.SequenceNumber < 0 || title.SequenceNumber >= n) {
            throw VeskError::VeskException("ConvertToPacketTableCfg(), TableTitle object contains wrong sequence number");
        }
    }
    // A line no title carries stays empty and takes no room.
    out.titleLines.assign(static_cast<std::size_t>(n), PacketTitleLine{});
    for (const ReportTessel::TableTitle& title : config.Titles) {
        PacketTitleLine& line = out.titleLines[static_cast<std::size_t>(title.SequenceNumber)];
        line.cell = SimpleTableCell{title.Text, ToTextStyle(title.TextParam)};
        line.height = title.Height;
    }

    const ReportTessel::BlockConfig& block = config.Block;
    const int c = block.ColumnCount;
    const int r = block.RowCount;
    CSimpleTable& tmpl = out.templateTable;
    tmpl.SetSize(c, r);
    int columns = 0;
    int rows = 0;
    tmpl.GetSize(&columns, &rows);
    // The first column holds the row labels and is counted once, the others once per block.
    const int k = c < 2 ? blocks * c : blocks * (c - 1) + 1;
    if (k > 0) tmpl.SetColumnWidths(std::vector<double>(static_cast<std::size_t>(columns), width / k - 0.01));
    tmpl.SetRowHeights(std::vector<double>(static_cast<std::size_t>(rows), config.LineHeight));
    for (const ReportTessel::BlockHeaderCellUnion& u : block.CellUnions) tmpl.AddMerge(u.Left, u.Top, u.Right, u.Bottom);
    for (int row = 0; row < static_cast<int>(block.RowCells.size()) && row < r; ++row) {
        const ReportTessel::TableCell& label = block.RowCells[static_cast<std::size_t>(row)];
        tmpl.SetCell(0, row, SimpleTableCell{label.Text, ToTextStyle(label.TextParam)});
    }
    for (const ReportTessel::PositionedTableCell& cell : block.HeaderCells) {
        if (cell.PositionX < 0 || cell.PositionX >= c || cell.PositionY < 0 || cell.PositionY >= r) continue;
        tmpl.SetCell(cell.PositionX, cell.PositionY, SimpleTableCell{cell.Text, ToTextStyle(cell.TextParam)});
        if (!cell.Column.empty()) out.columns.push_back(PacketColumn{cell.Column, cell.PositionX, cell.PositionY});
    }
    if (!config.Titles.empty()) out.name = config.Titles.front().Text;
    out.headerRowCount = block.HeaderRowCount;
    out.fixedColumnCount = block.HeaderColumnCount;
}

namespace {

// The column of the header cell named `name`; throws naming the table when there is none.
int NamedColumn(const PacketTableCfg& cfg, const std::string& name)
{
    for (const PacketColumn& column : cfg.columns)
        if (column.name == name) return column.column;
    ColumnFault(cfg.name, "has no column \"" + name + "\" in its layout for a cell");
}

// Every row holding a named cell has one for each named header of the last header row right of
// the fixed columns; a header left without its cell would shift nothing but show an empty
// column where the creator meant another.
void CheckNamedRows(const PacketTableCfg& cfg, const ReportTessel::BlockData& blockData)
{
    std::set<int> rows;
    for (const ReportTessel::PositionedTableCell& cell : blockData.Cells)
        if (!cell.Column.empty()) rows.insert(cell.PositionY);
    for (const int row : rows) {
        for (const PacketColumn& column : cfg.columns) {
            if (column.row != cfg.headerRowCount - 1 || column.column < cfg.fixedColumnCount) continue;
            bool found = false;
            for (const ReportTessel::PositionedTableCell& cell : blockData.Cells)
                found = found || (cell.PositionY == row && cell.Column == column.name);
            if (!found)
                ColumnFault(cfg.name,
                            "has no cell for its column \"" + column.name + "\" in row " + std::to_string(row));
        }
    }
}

}  // namespace

void FillPacketTableBlocks(CPacketTable& table, const ReportTessel::BlockTableData& data)
{
    PacketTableCfg cfg;
    table.GetConfig(cfg);
    for (const ReportTessel::BlockData& blockData : data.Blocks) {
        CheckNamedRows(cfg, blockData);
        CSimpleTable block = cfg.templateTable;
        // SetCell ignores positions outside the template.
        for (const ReportTessel::PositionedTableCell& cell : blockData.Cells) {
            const int column = cell.Column.empty() ? cell.PositionX : NamedColumn(cfg, cell.Column);
            block.SetCell(column, cell.PositionY, cell.Text, ToTextStyle(cell.TextParam));
        }
        table.AddBlock(std::move(block));
    }
}

CPacketTable* CreatePacketTable(CRepDocument& document, double y, const ReportTessel::BlockTableConfig& config,
                                const ReportTessel::BlockTableData& data)
{
    const RepRect body = document.GetBodyRect();
    auto table = std::make_unique<CPacketTable>();
    table->SetPage(document.GetPageCount());
    table->SetRect(body.x, y, body.width, 5);
    PacketTableCfg cfg;
    ConvertToPacketTableCfg(config, cfg, kPacketTableBlocks, body.width);
    table->SetConfig(cfg);
    // A layout without columns or rows builds nothing.
    if (config.Block.ColumnCount >= 1 && config.Block.RowCount >= 1) {
        FillPacketTableBlocks(*table, data);
        // The fixed columns are taken from the first block. A table without data blocks (a
        // setpoint whose stable period ended before the furnace got there has no sample time)
        // still names its rows: its first block is the template as the layout made it.
        if (data.Blocks.empty()) table->AddBlock(cfg.templateTable);
        CSimpleTable empty = cfg.templateTable;
        empty.ClearTexts();
        for (int i = table->GetBlockCount(); i < kPacketTableBlocks; ++i) table->AddBlock(empty);
    }
    table->Build();
    return table.release();
}

}  // namespace Generator
