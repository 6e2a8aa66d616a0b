// Conversions from the report document's table layouts and table data to the step table and the
// packet table, and the packet table a data section creator adds.
#pragma once

#include "Generator/PacketTable.h"
#include "Generator/StepTable.h"

namespace ReportTessel {
struct TableConfig;
struct TableData;
struct BlockTableConfig;
struct BlockTableData;
}  // namespace ReportTessel

namespace Generator {

// Block columns a packet table is made for across the body.
constexpr int kPacketTableBlocks = 6;

// Only the first title of the list is used; every column starts 10 mm wide (the creators set the
// widths) and the shading is off.
void ConvertToStepTableCfg(const ReportTessel::TableConfig& config, StepTableCfg& out);
// The data's rows, one text per column; a row count of 0 or less gives one empty row. Cells that
// name their column (each row the same number of cells) go under the column of that name; unnamed
// cells fill the columns in list order, those beyond row count x columns not shown. Throws
// VeskError::VeskException naming the table and the column when a named cell has no column of
// its name, a named column has no cell in a row, or named and unnamed cells are mixed.
void FillStepTableRows(CVertStepTable& table, const ReportTessel::TableData& data);
// The template of one block for `blocks` blocks across `width` mm. Throws
// VeskError::VeskException when a title's sequence number lies outside the title list; a title
// line no title carries stays empty with height 0.
void ConvertToPacketTableCfg(const ReportTessel::BlockTableConfig& config, PacketTableCfg& out, int blocks,
                             double width);
// One filled copy of the template per data block. A cell naming its column goes into the column
// of the header cell of that name (its own position then only gives the row). Throws
// VeskError::VeskException naming the table and the column when a named cell has no header of
// its name, or a row with named cells has none for a header of the last header row.
void FillPacketTableBlocks(CPacketTable& table, const ReportTessel::BlockTableData& data);
// A new packet table at y on the page the caller appends next, across the body, filled up to six
// blocks with empty ones and built. The caller adds it to the document.
CPacketTable* CreatePacketTable(CRepDocument& document, double y, const ReportTessel::BlockTableConfig& config,
                                const ReportTessel::BlockTableData& data);

}  // namespace Generator
