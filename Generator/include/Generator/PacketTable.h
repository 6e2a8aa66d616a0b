// The packet table: the measured-data tables, one block of columns per data block side by side
// next to fixed columns shown once, in bands of rows when the blocks do not fit across, split over
// pages with title lines and band header rows repeated.
#pragma once

#include "Generator/SimpleTable.h"

#include <string>
#include <vector>

namespace Generator {

struct PacketTitleLine {
    SimpleTableCell cell;
    double height = 0;  // mm
};

struct PacketColumn {
    std::string name;
    int column = 0;
    int row = 0;  // the header row it stands in
};

struct PacketTableCfg {
    // Indexed by sequence number, drawn in order above the table on every page.
    std::vector<PacketTitleLine> titleLines;
    // One block: its columns, rows, widths, heights, texts, styles and merged ranges.
    CSimpleTable templateTable;
    int headerRowCount = 0;    // leading template rows that are header rows
    int fixedColumnCount = 0;  // leading template columns shown once, left of all blocks
    // The header cells that name a column (their text keys in the layout), where they stand in
    // the template: a data cell naming one of them goes into that column.
    std::vector<PacketColumn> columns;
    std::string name;  // the table's first title, to name it in an error
};

struct PacketTablePartRow {
    int row = 0;
    double height = 0;  // mm
    friend bool operator==(const PacketTablePartRow&, const PacketTablePartRow&) = default;
};

struct PacketTablePart {
    int page = 0;
    std::vector<PacketTablePartRow> rows;  // in the order placed
};

class CPacketTable : public CIDynamicSizeObject {
public:
    CPacketTable();

    void Draw(DeviceContext* dc, int page) override;
    void DrawContent(DeviceContext* dc) override;
    // The object's x, y and height with the grid's width.
    RepRect GetFirstPartRect() const override;
    RepRect GetLastPartRect() const override;
    void SplitToPages() override;
    int GetPartCount() const override { return parts_.empty() ? 1 : static_cast<int>(parts_.size()); }

    void SetConfig(const PacketTableCfg& cfg) { cfg_ = cfg; }
    void GetConfig(PacketTableCfg& cfg) const { cfg = cfg_; }
    // Keeps the block when its column and row counts are the template's; ignores any other table.
    // Taken by value: a block made for the table is moved in, not copied.
    void AddBlock(CSimpleTable block);
    // Lays the blocks added since the last build out side by side (in bands when they do not
    // fit across), lets them go and splits. Does nothing (and keeps the blocks) without blocks,
    // without data columns, with fixed columns beyond the template or when not one block fits
    // across the body.
    void Build();

    const CSimpleTable& GetGrid() const { return grid_; }
    // Every block kept by AddBlock, laid out or not.
    int GetBlockCount() const { return blockCount_; }
    const std::vector<PacketTablePart>& GetParts() const { return parts_; }
    RepRect PartRect(int k) const;

private:
    int TemplateRows() const;
    int HeaderRows() const;
    bool IsHeaderRow(int row) const;
    double TitleHeight() const;

    CRepDocument* document_;
    PacketTableCfg cfg_;
    CSimpleTable grid_;
    std::vector<CSimpleTable> blocks_;  // added, not yet laid out
    int blockCount_ = 0;
    std::vector<PacketTablePart> parts_;
    bool built_ = false;  // a table that was never laid out has nothing to split or draw
};

}  // namespace Generator
