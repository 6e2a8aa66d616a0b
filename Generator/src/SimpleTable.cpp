// The simple table: sizes, cell styles, merges and drawing a window of it.
#include "Generator/SimpleTable.h"

#include "Generator/Shapes.h"

#include <algorithm>
#include <numeric>

namespace Generator {

namespace {

double Sum(const std::vector<double>& v, int from, int to)
{
    double total = 0;
    for (int i = from; i < to; ++i) total += v[static_cast<std::size_t>(i)];
    return total;
}

// Clamps a window [first, first + count) to [0, total).
void ClampWindow(int total, int& first, int& count)
{
    first = std::max(first, 0);
    if (first >= total) {
        count = 0;
    } else if (first + count > total) {
        count = total - first;
    } else if (count < 0) {
        count = 0;
    }
}

}  // namespace

CSimpleTable::CSimpleTable()
{
    rect_ = RepRect{0, 0, 10, 10};
    SetSize(1, 1);
}

void CSimpleTable::SetSize(int columns, int rows)
{
    columns_ = std::max(columns, 1);
    rows_ = std::max(rows, 1);
    cells_.resize(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_));
    widths_.assign(static_cast<std::size_t>(columns_), rect_.width / columns_);
    heights_.assign(static_cast<std::size_t>(rows_), rect_.height / rows_);
    for (SimpleTableCell& cell : cells_) {
        cell.style.backColor = backColor_;
        cell.style.fill = fill_;
    }
}

void CSimpleTable::GetSize(int* columns, int* rows) const
{
    if (columns != nullptr) *columns = columns_;
    if (rows != nullptr) *rows = rows_;
}

void CSimpleTable::SetRect(double x, double y, double width, double height)
{
    if (!(width > 0) || !(height > 0)) return;
    // A table whose widths sum to nothing cannot be scaled: it gets equal shares instead.
    if (rect_.width > 0) {
        for (double& w : widths_) w *= width / rect_.width;
    } else {
        widths_.assign(widths_.size(), width / columns_);
    }
    if (rect_.height > 0) {
        for (double& h : heights_) h *= height / rect_.height;
    } else {
        heights_.assign(heights_.size(), height / rows_);
    }
    rect_ = RepRect{x, y, width, height};
}

void CSimpleTable::SetColumnWidths(const std::vector<double>& widths)
{
    if (static_cast<int>(widths.size()) != columns_) return;
    widths_ = widths;
    rect_.width = std::accumulate(widths_.begin(), widths_.end(), 0.0);
}

void CSimpleTable::SetColumnWidths(const double* widths, int count)
{
    if (widths == nullptr || count != columns_) return;
    SetColumnWidths(std::vector<double>(widths, widths + count));
}

void CSimpleTable::SetRowHeights(const std::vector<double>& heights)
{
    if (static_cast<int>(heights.size()) != rows_) return;
    heights_ = heights;
    rect_.height = std::accumulate(heights_.begin(), heights_.end(), 0.0);
}

void CSimpleTable::SetRowHeights(const double* heights, int count)
{
    if (heights == nullptr || count != rows_) return;
    SetRowHeights(std::vector<double>(heights, heights + count));
}

void CSimpleTable::SetCell(int col, int row, const SimpleTableCell& cell)
{
    if (Inside(col, row)) At(col, row) = cell;
}

SimpleTableCell* CSimpleTable::GetCell(int col, int row) { return Inside(col, row) ? &At(col, row) : nullptr; }

void CSimpleTable::SetCellText(int col, int row, const std::string& text)
{
    if (Inside(col, row)) At(col, row).text = text;
}

int CSimpleTable::GetCellText(int col, int row, std::string& text) const
{
    if (!Inside(col, row)) return 0;
    text = At(col, row).text;
    return 1;
}

void CSimpleTable::SetCellAlignment(int col, int row, int alignment)
{
    if (Inside(col, row)) At(col, row).style.alignment = alignment;
}

int CSimpleTable::GetCellAlignment(int col, int row, int* alignment) const
{
    if (!Inside(col, row) || alignment == nullptr) return 0;
    *alignment = At(col, row).style.alignment;
    return 1;
}

template <class Fn>
void CSimpleTable::ForColumn(int col, Fn fn)
{
    if (col < 0 || col >= columns_) return;
    for (int row = 0; row < rows_; ++row) fn(At(col, row));
}

template <class Fn>
void CSimpleTable::ForRow(int row, Fn fn)
{
    if (row < 0 || row >= rows_) return;
    for (int col = 0; col < columns_; ++col) fn(At(col, row));
}

void CSimpleTable::SetColumnFont(int col, const LOGFONTA& font)
{
    ForColumn(col, [&](SimpleTableCell& c) { c.style.font = font; });
}

void CSimpleTable::SetRowFont(int row, const LOGFONTA& font)
{
    ForRow(row, [&](SimpleTableCell& c) { c.style.font = font; });
}

void CSimpleTable::SetColumnBackColor(int col, COLORREF colour)
{
    ForColumn(col, [&](SimpleTableCell& c) { c.style.backColor = colour; });
}

void CSimpleTable::SetRowBackColor(int row, COLORREF colour)
{
    ForRow(row, [&](SimpleTableCell& c) { c.style.backColor = colour; });
}

void CSimpleTable::SetColumnStyle(int col, const TextStyle& style)
{
    ForColumn(col, [&](SimpleTableCell& c) { c.style = style; });
}

void CSimpleTable::SetRowStyle(int row, const TextStyle& style)
{
    ForRow(row, [&](SimpleTableCell& c) { c.style = style; });
}

void CSimpleTable::ClearTexts()
{
    for (SimpleTableCell& c : cells_) c.text.clear();
}

void CSimpleTable::SetFontAll(const LOGFONTA& font)
{
    for (SimpleTableCell& c : cells_) c.style.font = font;
}

void CSimpleTable::SetFontSizeAll(int points)
{
    for (SimpleTableCell& c : cells_) c.style.font.lfHeight = points;
}

void CSimpleTable::SetAlignmentAll(int alignment)
{
    for (SimpleTableCell& c : cells_) c.style.alignment = alignment;
}

void CSimpleTable::SetBackColorAll(COLORREF colour)
{
    backColor_ = colour;
    for (SimpleTableCell& c : cells_) c.style.backColor = colour;
}

void CSimpleTable::SetFillAll(int fill)
{
    fill_ = fill;
    for (SimpleTableCell& c : cells_) c.style.fill = fill;
}

void CSimpleTable::SetStyleAll(const TextStyle& style)
{
    for (SimpleTableCell& c : cells_) {
        c.style = style;
        c.style.backColor = backColor_;
        c.style.fill = fill_;
    }
}

void CSimpleTable::AddMerge(int col1, int row1, int col2, int row2)
{
    if (col1 == col2 && row1 == row2) return;
    merges_.push_back(CellRange{std::min(col1, col2), std::min(row1, row2), std::max(col1, col2), std::max(row1, row2)});
}

bool CSimpleTable::IsMerged(int col, int row) const
{
    return std::any_of(merges_.begin(), merges_.end(), [&](const CellRange& m) {
        return m.firstCol <= col && col <= m.lastCol && m.firstRow <= row && row <= m.lastRow;
    });
}

void CSimpleTable::DrawContent(DeviceContext* dc) { DrawCells(dc, rect_.x, rect_.y, 0, 0, columns_, rows_); }

void CSimpleTable::DrawCells(DeviceContext* dc, double x, double y, int firstCol, int firstRow, int colCount,
                             int rowCount)
{
    if (dc == nullptr) return;
    ClampWindow(columns_, firstCol, colCount);
    ClampWindow(rows_, firstRow, rowCount);
    if (colCount == 0 || rowCount == 0) return;
    const int endCol = firstCol + colCount;
    const int endRow = firstRow + rowCount;
    const double x0 = MmToDeviceX(*dc, x);
    const double y0 = MmToDeviceY(*dc, y);

    // Device offsets of the window's column and row edges.
    std::vector<double> colEdges{0};
    for (int c = firstCol; c < endCol; ++c) colEdges.push_back(colEdges.back() + MmToDeviceX(*dc, widths_[static_cast<std::size_t>(c)]));
    std::vector<double> rowEdges{0};
    for (int r = firstRow; r < endRow; ++r) rowEdges.push_back(rowEdges.back() + MmToDeviceY(*dc, heights_[static_cast<std::size_t>(r)]));

    // Cell texts; merged cells are left to the ranges.
    for (int r = firstRow; r < endRow; ++r) {
        for (int c = firstCol; c < endCol; ++c) {
            if (IsMerged(c, r)) continue;
            const double cx = x0 + colEdges[static_cast<std::size_t>(c - firstCol)];
            const double cy = y0 + rowEdges[static_cast<std::size_t>(r - firstRow)];
            const double cw = MmToDeviceX(*dc, widths_[static_cast<std::size_t>(c)]);
            const double ch = MmToDeviceY(*dc, heights_[static_cast<std::size_t>(r)]);
            if (cw == 0 || ch == 0) continue;
            DrawCell(*dc, At(c, r), cx, cy, cw, ch, false);
        }
    }

    if (gridVisible_ != 0) {
        const Pen oldPen = dc->SelectPen(Pen{PS_SOLID, 1, gridColor_});
        const int left = ToDeviceInt(x0);
        const int top = ToDeviceInt(y0);
        const int right = ToDeviceInt(x0 + MmToDeviceX(*dc, Sum(widths_, firstCol, endCol)));
        const int bottom = ToDeviceInt(y0 + MmToDeviceY(*dc, Sum(heights_, firstRow, endRow)));
        for (int c = 0; c < colCount; ++c) {
            const int at = ToDeviceInt(x0 + colEdges[static_cast<std::size_t>(c)]);
            dc->MoveTo(at, top);
            dc->LineTo(at, bottom);
        }
        dc->MoveTo(right, top);
        dc->LineTo(right, bottom);
        for (int r = 0; r < rowCount; ++r) {
            const int at = ToDeviceInt(y0 + rowEdges[static_cast<std::size_t>(r)]);
            dc->MoveTo(left, at);
            dc->LineTo(right, at);
        }
        dc->MoveTo(left, bottom);
        dc->LineTo(right, bottom);
        dc->SelectPen(oldPen);
    }

    for (const CellRange& m : merges_) {
        if (m.firstCol < firstCol || m.firstRow < firstRow || m.lastCol >= endCol || m.lastRow >= endRow) continue;
        const double mx = x + Sum(widths_, firstCol, m.firstCol);
        const double mw = Sum(widths_, m.firstCol, m.lastCol + 1);
        const double my = y + Sum(heights_, firstRow, m.firstRow);
        const double mh = Sum(heights_, m.firstRow, m.lastRow + 1);
        const double dw = MmToDeviceX(*dc, mw);
        const double dh = MmToDeviceY(*dc, mh);
        if (dw == 0 || dh == 0) continue;
        DrawCell(*dc, At(m.firstCol, m.firstRow), MmToDeviceX(*dc, mx), MmToDeviceY(*dc, my), dw, dh, gridVisible_ != 0);
    }
}

void CSimpleTable::DrawCell(DeviceContext& dc, const SimpleTableCell& cell, double x, double y, double width,
                            double height, bool outline) const
{
    const RECT r{ToDeviceInt(x), ToDeviceInt(y), ToDeviceInt(x + width), ToDeviceInt(y + height)};
    const LOGFONTA oldFont = dc.SelectFont(DeviceFont(cell.style.font, dc));
    const int oldMode = dc.SetBkMode(TRANSPARENT);
    if (cell.style.fill != 0) dc.FillRect(r, cell.style.backColor);
    const COLORREF oldColour = dc.SetTextColor(cell.style.textColor);
    DrawTextLines(dc, cell.text, TextArea(dc, r),
                  static_cast<unsigned>(cell.style.alignment) | DT_WORDBREAK | DT_NOPREFIX);
    dc.SetTextColor(oldColour);
    if (outline) {
        const Pen oldPen = dc.SelectPen(Pen{PS_SOLID, 1, gridColor_});
        DrawOutline(dc, r);
        dc.SelectPen(oldPen);
    }
    dc.SetBkMode(oldMode);
    dc.SelectFont(oldFont);
}

}  // namespace Generator
