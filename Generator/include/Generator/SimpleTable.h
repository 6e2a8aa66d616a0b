// The report's basic table: cells with text and style, column widths and row heights in mm,
// merged ranges and optional grid lines; owners may draw any window of its rows and columns.
#pragma once

#include "Generator/TextObjects.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Generator {

// A cell as callers hand it in and read it back; the table itself keeps each distinct style once.
struct SimpleTableCell {
    std::string text;
    TextStyle style;
};

// A merged range, inclusive; its text and style are those of its top-left cell.
struct CellRange {
    int firstCol = 0;
    int firstRow = 0;
    int lastCol = 0;
    int lastRow = 0;
    friend bool operator==(const CellRange&, const CellRange&) = default;
};

class CSimpleTable : public CRepObject {
public:
    CSimpleTable();

    void DrawContent(DeviceContext* dc) override;
    // Scales every column and row to the new size; ignored unless both are above 0.
    void SetRect(double x, double y, double width, double height) override;
    // Draws a window of the table with its top-left corner at (x, y) mm.
    virtual void DrawCells(DeviceContext* dc, double x, double y, int firstCol, int firstRow, int colCount,
                           int rowCount);

    // Counts of 0 or less count as 1; widths and heights become equal shares of the table.
    void SetSize(int columns, int rows);
    void GetSize(int* columns, int* rows) const;
    void SetColumnWidths(const std::vector<double>& widths);
    void SetColumnWidths(const double* widths, int count);
    void SetRowHeights(const std::vector<double>& heights);
    void SetRowHeights(const double* heights, int count);
    std::vector<double> GetColumnWidths() const { return widths_; }
    std::vector<double> GetRowHeights() const { return heights_; }
    std::vector<CellRange> GetMerges() const { return merges_; }

    // Cells by (column, row); calls outside the table do nothing or return nullopt / 0.
    void SetCell(int col, int row, const SimpleTableCell& cell);
    void SetCell(int col, int row, std::string text, const TextStyle& style);
    // A copy of the cell's text and style.
    std::optional<SimpleTableCell> GetCell(int col, int row) const;
    // Copies a window of another table's cells (texts and styles) with its top-left cell at
    // (col, row); cells that fall outside either table are left out.
    void CopyCells(const CSimpleTable& source, int sourceCol, int sourceRow, int colCount, int rowCount, int col,
                   int row);
    void SetCellText(int col, int row, const std::string& text);
    int GetCellText(int col, int row, std::string& text) const;
    void SetCellAlignment(int col, int row, int alignment);
    int GetCellAlignment(int col, int row, int* alignment) const;

    void SetColumnFont(int col, const LOGFONTA& font);
    void SetRowFont(int row, const LOGFONTA& font);
    void SetColumnBackColor(int col, COLORREF colour);
    void SetRowBackColor(int row, COLORREF colour);
    void SetColumnStyle(int col, const TextStyle& style);
    void SetRowStyle(int row, const TextStyle& style);

    void ClearTexts();
    void SetFontAll(const LOGFONTA& font);
    void SetFontSizeAll(int points);
    void SetAlignmentAll(int alignment);
    void SetBackColorAll(COLORREF colour);
    void SetFillAll(int fill);
    // Every cell gets the style, with the table's background colour and fill flag.
    void SetStyleAll(const TextStyle& style);

    void SetGridColor(COLORREF colour) { gridColor_ = colour; }
    COLORREF GetGridColor() const { return gridColor_; }
    void SetGridVisible(int visible) { gridVisible_ = visible; }
    int GetGridVisible() const { return gridVisible_; }
    // For a table whose rows never grow: a cell text too tall for its cell is drawn smaller, so
    // it stays inside the cell.
    void SetShrinkToFit(bool shrink) { shrinkToFit_ = shrink; }
    // Ignored when both corners are one cell; corners are not checked against the table.
    void AddMerge(int col1, int row1, int col2, int row2);
    void ClearMerges() { merges_.clear(); }

    // Draws one cell (or merged range) in device units; exposed for the tables built on this one.
    void DrawCell(DeviceContext& dc, const std::string& text, const TextStyle& style, double x, double y, double width,
                  double height, bool outline) const;

private:
    // A cell as kept: its text and the index of its style in styles_.
    struct Cell {
        std::string text;
        std::uint32_t style = 0;
    };

    bool Inside(int col, int row) const { return col >= 0 && row >= 0 && col < columns_ && row < rows_; }
    Cell& At(int col, int row) { return cells_[static_cast<std::size_t>(row * columns_ + col)]; }
    const Cell& At(int col, int row) const { return cells_[static_cast<std::size_t>(row * columns_ + col)]; }
    bool IsMerged(int col, int row) const;
    // The index of an equal style in styles_, added when there is none.
    std::uint32_t StyleIndex(const TextStyle& style);
    // Gives `count` cells from flat index `first` on, `step` apart, their style changed by
    // `change`, which is called once for each distinct style met.
    template <class Change>
    void Restyle(std::size_t first, std::size_t step, std::size_t count, Change change);
    // The same for every cell of a column or a row; nothing for one outside the table.
    template <class Change>
    void RestyleColumn(int col, Change change);
    template <class Change>
    void RestyleRow(int row, Change change);

    // Every cell's style is one of these; most tables hold a handful. Entries no cell refers to
    // any more may stay.
    std::vector<TextStyle> styles_;

    int columns_ = 1;
    int rows_ = 1;
    std::vector<double> widths_;
    std::vector<double> heights_;
    std::vector<Cell> cells_;
    std::vector<CellRange> merges_;
    COLORREF gridColor_ = 0;
    int gridVisible_ = 1;
    bool shrinkToFit_ = false;
    COLORREF backColor_ = 0xFFFFFF;
    int fill_ = 1;
};

// Rows from `firstRow` on (up to `endRow`, not included, when that is not negative) whose wrapped
// cell texts need more than the row's height grow to the tallest of them plus 0.53 mm; rows that
// fit keep their height. A range merged across columns is
// measured at its whole width; one merged over several rows is left as it is. Measured on the measuring
// context, not the output, so the 0.53 mm is the only margin kept for the difference. The table
// itself never measures: its owners call this before they lay it out.
void GrowRowsToText(CSimpleTable& table, int firstRow, int endRow = -1);

// A cell's text cut between lines into pieces that each fit a row of `room` mm when wrapped in
// a column `width` mm wide. Measured with a font a pixel larger than the style's size rounded up
// on the measuring context, so a piece never takes more or taller lines on the page than
// measured (at the cost of some room left over). None for an empty text.
std::vector<std::string> CutCellText(const std::string& text, const TextStyle& style, double width, double room);
// The height a row needs for the text as it prints, measured as CutCellText measures: for the
// rows a cut text fills, which must hold every printed line.
double PrintedRowHeight(const std::string& text, const TextStyle& style, double width);

// A table cut in two between its rows: the rows that fit and the rows after them, each with the
// cells, styles, widths and heights it had (merged ranges are not carried). Null stands for no
// rows.
struct TableRowsSplit {
    std::unique_ptr<CSimpleTable> head;
    std::unique_ptr<CSimpleTable> rest;
};

// Splits the table after the rows that fit `room` mm. A row taller than `pageRoom` (what a page
// holds) is not moved whole but cut between lines of its wrapped texts, so its first lines fill
// the room left and the others go on with the rest. Unless it is cut, the head's last row keeps
// its height and the rest starts with the next row; the rest is null when the whole table fits.
TableRowsSplit SplitRows(const CSimpleTable& table, double room, double pageRoom);

}  // namespace Generator
