// The report's list tables: the step table (title bar, header row, data rows that split over
// pages, each continuation repeating title and header) and the notes block built on it.
#pragma once

#include "Generator/SimpleTable.h"

#include <string>
#include <utility>
#include <vector>

namespace Generator {

struct StepTableColumn {
    // The name is optional: a column built without one takes the cells in order.
    StepTableColumn(std::string headerText = {}, double widthMm = 10, std::string columnName = {})
        : header(std::move(headerText)), width(widthMm), name(std::move(columnName))
    {
    }

    std::string header;
    double width = 10;  // mm
    // The column's name (its header's text key in the layout); the data cells naming it go here.
    std::string name;
};

// What a creator fills and hands to CVertStepTable::ApplyConfig.
struct StepTableCfg {
    StepTableCfg();

    double rowHeight = 5;  // mm, every data row
    // Style of the data cells; its background is the rows' colour and the base of their shading,
    // its fill flag the table's fill flag.
    TextStyle cellStyle;
    std::string title;
    double titleHeight = 5;  // mm
    int showTitle = 1;
    TextStyle titleStyle;
    double headerRowHeight = 5;  // mm
    TextStyle headerStyle;
    int titleFrame = 1;
    int alternateShading = 1;
    std::vector<StepTableColumn> columns;
};

// One part of a split table; rows are grid rows (row 0 is the header row). A skipped part draws
// nothing: the table begins on the next page.
struct StepTablePart {
    int page = 0;
    int firstRow = 0;
    int lastRow = 0;
    int skip = 0;
    friend bool operator==(const StepTablePart&, const StepTablePart&) = default;
};

class CVertStepTable : public CIDynamicSizeObject {
public:
    // One empty 5 mm column, 5 mm rows, header row and title: 5 mm wide and 15 mm high.
    CVertStepTable();

    void Draw(DeviceContext* dc, int page) override;
    void DrawContent(DeviceContext* dc) override;
    RepRect GetFirstPartRect() const override { return rect_; }
    RepRect GetLastPartRect() const override;
    void SplitToPages() override;
    int GetPartCount() const override { return parts_.empty() ? 1 : static_cast<int>(parts_.size()); }

    // Rows one after another, `count` rows of one text per column; texts missing at the end
    // count as empty. A data row whose text needs more than the row height in any of its cells
    // grows to it (measured on the measuring context) plus 0.53 mm; one that grows taller than a
    // page holds below the title and header row is cut between lines of its texts into rows that
    // each fit there. A count of 0 (or less) changes nothing.
    virtual void SetRowTexts(const std::vector<std::string>& texts, int count);

    // Ignored when the configuration has no columns.
    void ApplyConfig(const StepTableCfg& cfg);
    const StepTableCfg& GetConfig() const { return cfg_; }
    // The grid becomes one (header) row; the parts are dropped.
    void Reset();

    const CSimpleTable& GetGrid() const { return grid_; }
    const std::vector<StepTablePart>& GetParts() const { return parts_; }
    // Part k's rectangle: page-local on its own page (height 0 when skipped).
    RepRect PartRect(int k) const;

protected:
    StepTableCfg cfg_;
    CSimpleTable grid_;

private:
    double TitleHeight() const { return cfg_.showTitle != 0 ? cfg_.titleHeight : 0.0; }
    // A continuation part repeats the header row unless it starts with the header row itself.
    bool RepeatsHeader(int k) const;
    // The grid from the texts, its data rows grown to them; not split.
    void FillRows(const std::vector<std::string>& texts, int count);
    // The grid's data-row texts with every row taller than a page cut into rows that fit one,
    // and for each row the height its printed text needs (0 for rows not cut); none when every
    // row fits.
    std::vector<std::string> RowsCutToPages(std::vector<double>& cutHeights) const;

    CRepDocument* document_;
    std::vector<StepTablePart> parts_;
};

// A one-column step table without a visible header row whose rows grow to their wrapped text:
// set-up notes, engineer's comments, the monitoring-threshold text.
class CNotes : public CVertStepTable {
public:
    CNotes();

    // The rectangle's width becomes the column's width.
    void SetRect(double x, double y, double width, double height) override;
    // One row per note, grown to its wrapped text as every step table row is. An empty list
    // changes nothing.
    void SetNotes(std::vector<std::string> notes);
};

}  // namespace Generator
