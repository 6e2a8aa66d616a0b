// The report document's table layouts and data turned into step and packet tables.
#include "Generator/TableConfig.h"

#include "Generator/VeskException.h"
#include "Tessel/TableBlocks.h"

#include <memory>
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
    for (const ReportTessel::TableCell& header : config.ColumnHeaders) out.columns.push_back(StepTableColumn{header.Text, 10});
}

void FillStepTableRows(CVertStepTable& table, const ReportTessel::TableData& data)
{
    const std::size_t n = table.GetConfig().columns.size();
    int rows = 1;
    std::vector<std::string> texts(n);
    if (data.RowCount > 0) {
        rows = data.RowCount;
        const std::size_t count = static_cast<std::size_t>(rows) * n;
        texts.assign(count, std::string());
        for (std::size_t i = 0; i < data.Cells.size() && i < count; ++i) texts[i] = data.Cells[i].Text;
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
    }
    out.headerRowCount = block.HeaderRowCount;
    out.fixedColumnCount = block.HeaderColumnCount;
}

void FillPacketTableBlocks(CPacketTable& table, const ReportTessel::BlockTableData& data)
{
    PacketTableCfg cfg;
    table.GetConfig(cfg);
    for (const ReportTessel::BlockData& blockData : data.Blocks) {
        CSimpleTable block = cfg.templateTable;
        // SetCell ignores positions outside the template.
        for (const ReportTessel::PositionedTableCell& cell : blockData.Cells) {
            block.SetCell(cell.PositionX, cell.PositionY, cell.Text, ToTextStyle(cell.TextParam));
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
