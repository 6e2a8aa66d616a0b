// The simple table: sizes, cell styles, merges and drawing a window of it.
#include "Generator/SimpleTable.h"

#include "Generator/Shapes.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <string_view>
#include <type_traits>
#include <utility>

namespace Generator {

namespace {

// Adds the entries in [from, to); an empty or reversed range gives 0. The indexes are not checked,
// so callers pass ranges already clamped to the table or taken from a range they have tested
// against the window.
double Sum(const std::vector<double>& v, int from, int to)
{
    double total = 0;
    for (int i = from; i < to; ++i) total += v[static_cast<std::size_t>(i)];
    return total;
}

// Clamps a window [first, first + count) to [0, total).
void ClampWindow(int total, int& first, int& count)
{
    // A negative first is raised to 0 without shortening count: with total 10, first -2 and count
    // 5 become 0 and 5, not 0 and 3. A count running past the end is cut, so first 8 with count 5
    // becomes 8 and 2.
    first = std::max(first, 0);
    if (first >= total) {
        count = 0;
    } else if (first + count > total) {
        count = total - first;
    } else if (count < 0) {
        count = 0;
    }
}

// Styles compare byte for byte: a cell keeps exactly the style it was given.
static_assert(std::has_unique_object_representations_v<TextStyle>);

// The byte comparison is sound only because the assertion above rules out padding, whose content
// could differ between equal styles.
bool SameStyle(const TextStyle& a, const TextStyle& b) { return std::memcmp(&a, &b, sizeof(TextStyle)) == 0; }

// Marks a style not yet translated in the lookup vectors of Restyle and CopyCells. It works as
// long as no real index reaches this value.
constexpr std::uint32_t kNoStyle = UINT32_MAX;

}  // namespace

// The rectangle has to be set before SetSize, which divides it into column widths and row heights;
// the result is a single cell of 10 by 10.
CSimpleTable::CSimpleTable()
{
    rect_ = RepRect{0, 0, 10, 10};
    SetSize(1, 1);
}

// Cells hold an index into styles_ instead of a style, and this finds or creates that index.
// Entries are only appended here, so the indexes cells already hold stay valid, but the append may
// reallocate styles_ and leave references into it dangling.
std::uint32_t CSimpleTable::StyleIndex(const TextStyle& style)
{
    // Past 64 styles only the latest few are searched: a table whose every cell differs costs
    // one entry a cell, not a search of every entry a cell.
    const std::size_t n = styles_.size();
    // With 64 styles all are searched; with 65 the search covers entries 64 down to 49. A style
    // that only matches an older entry is stored a second time, which costs memory but changes
    // nothing a cell shows.
    const std::size_t from = n > 64 ? n - 16 : 0;
    for (std::size_t i = n; i-- > from;) {
        if (SameStyle(styles_[i], style)) return static_cast<std::uint32_t>(i);
    }
    styles_.push_back(style);
    return static_cast<std::uint32_t>(n);
}

// Applies change to count cells, starting at the flat index first and moving step cells each time.
// Each distinct style among them is changed and looked up once, then reused, so a uniform row or
// column costs one lookup however long it is. Cells outside the run that share an old style keep
// it, because the old entry is never edited.
template <class Change>
void CSimpleTable::Restyle(std::size_t first, std::size_t step, std::size_t count, Change change)
{
    // Sized before any style is appended. That is enough because each cell is visited once, so the
    // index read from it is always one that existed before the loop.
    std::vector<std::uint32_t> changed(styles_.size(), kNoStyle);
    for (std::size_t i = 0, at = first; i < count; ++i, at += step) {
        std::uint32_t& index = cells_[at].style;
        if (changed[index] == kNoStyle) {
            // A copy, not a reference: StyleIndex may grow styles_ and move its entries, and the
            // old entry must stay as it is for other cells using it.
            TextStyle style = styles_[index];
            change(style);
            changed[index] = StyleIndex(style);
        }
        index = changed[index];
    }
}

// Cells lie row after row, so a column is every columns_-th cell: column 2 of a table with 5
// columns and 4 rows is cells 2, 7, 12 and 17. A column outside the table is ignored.
template <class Change>
void CSimpleTable::RestyleColumn(int col, Change change)
{
    if (col < 0 || col >= columns_) return;
    Restyle(static_cast<std::size_t>(col), static_cast<std::size_t>(columns_), static_cast<std::size_t>(rows_), change);
}

// A row's cells are neighbours, so the step is 1 and the first index is row * columns_. A row
// outside the table is ignored.
template <class Change>
void CSimpleTable::RestyleRow(int row, Change change)
{
    if (row < 0 || row >= rows_) return;
    Restyle(static_cast<std::size_t>(row * columns_), 1, static_cast<std::size_t>(columns_), change);
}

// Sizes below 1 become 1, so the table always has a cell and the divisions below never divide by
// zero. Widths and heights go back to equal shares of the rectangle, so callers with sizes of
// their own set them afterwards. Existing cells keep their flat position, not their column and
// row, when the column count changes.
void CSimpleTable::SetSize(int columns, int rows)
{
    columns_ = std::max(columns, 1);
    rows_ = std::max(rows, 1);
    const std::uint32_t fresh = StyleIndex(TextStyle());
    cells_.resize(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_), Cell{std::string(), fresh});
    widths_.assign(static_cast<std::size_t>(columns_), rect_.width / columns_);
    heights_.assign(static_cast<std::size_t>(rows_), rect_.height / rows_);
    // Old and new cells alike take the table-wide back colour and fill, so colours set on single
    // rows or columns before a resize are lost.
    Restyle(0, 1, cells_.size(), [this](TextStyle& style) {
        style.backColor = backColor_;
        style.fill = fill_;
    });
}

void CSimpleTable::GetSize(int* columns, int* rows) const
{
    if (columns != nullptr) *columns = columns_;
    if (rows != nullptr) *rows = rows_;
}

// Moves the table and stretches its columns and rows in proportion: widths 4 and 6 in a rectangle
// 10 wide become 8 and 12 when it grows to 20.
void CSimpleTable::SetRect(double x, double y, double width, double height)
{
    // Written as a negated comparison so that NaN is refused along with zero and negative sizes.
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
    // Stored last, because the scaling above needs the old width and height.
    rect_ = RepRect{x, y, width, height};
}

// A list of the wrong length is ignored as a whole. The rectangle's width follows the new sum,
// which keeps widths_ and rect_ in step; SetRect relies on that when it scales by their ratio.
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

// The counterpart of SetColumnWidths: the rectangle's height becomes the sum. Heights of 0 are
// accepted, and SplitRows uses that to measure a row from nothing.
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

void CSimpleTable::SetCell(int col, int row, const SimpleTableCell& cell) { SetCell(col, row, cell.text, cell.style); }

void CSimpleTable::SetCell(int col, int row, std::string text, const TextStyle& style)
{
    if (!Inside(col, row)) return;
    Cell& cell = At(col, row);
    cell.text = std::move(text);
    cell.style = StyleIndex(style);
}

// Gives a copy of the text and style, or nothing for a position outside the table, so callers that
// did not take the position from the table's own size must test the result.
std::optional<SimpleTableCell> CSimpleTable::GetCell(int col, int row) const
{
    if (!Inside(col, row)) return std::nullopt;
    const Cell& cell = At(col, row);
    return SimpleTableCell{cell.text, styles_[cell.style]};
}

// Copies text and style only; merges, column widths and row heights stay as they are in this
// table. A cell whose position falls outside either table is skipped and the rest are still
// copied.
void CSimpleTable::CopyCells(const CSimpleTable& source, int sourceCol, int sourceRow, int colCount, int rowCount,
                             int col, int row)
{
    // The source's style indices mean nothing here: each is looked up once.
    std::vector<std::uint32_t> mapped(source.styles_.size(), kNoStyle);
    for (int r = 0; r < rowCount; ++r) {
        for (int c = 0; c < colCount; ++c) {
            if (!source.Inside(sourceCol + c, sourceRow + r) || !Inside(col + c, row + r)) continue;
            const Cell& from = source.At(sourceCol + c, sourceRow + r);
            Cell& to = At(col + c, row + r);
            to.text = from.text;
            if (mapped[from.style] == kNoStyle) mapped[from.style] = StyleIndex(source.styles_[from.style]);
            to.style = mapped[from.style];
        }
    }
}

void CSimpleTable::SetCellText(int col, int row, const std::string& text)
{
    if (Inside(col, row)) At(col, row).text = text;
}

// Returns 1 when the cell exists; otherwise returns 0 and leaves text untouched.
int CSimpleTable::GetCellText(int col, int row, std::string& text) const
{
    if (!Inside(col, row)) return 0;
    text = At(col, row).text;
    return 1;
}

void CSimpleTable::SetCellAlignment(int col, int row, int alignment)
{
    if (!Inside(col, row)) return;
    const std::size_t at = static_cast<std::size_t>(row * columns_ + col);
    // A run of one cell. Going through Restyle gives this cell an entry of its own if needed,
    // instead of realigning every cell that shares the style.
    Restyle(at, 1, 1, [alignment](TextStyle& s) { s.alignment = alignment; });
}

int CSimpleTable::GetCellAlignment(int col, int row, int* alignment) const
{
    if (!Inside(col, row) || alignment == nullptr) return 0;
    *alignment = styles_[At(col, row).style].alignment;
    return 1;
}

void CSimpleTable::SetColumnFont(int col, const LOGFONTA& font)
{
    RestyleColumn(col, [&](TextStyle& s) { s.font = font; });
}

void CSimpleTable::SetRowFont(int row, const LOGFONTA& font)
{
    RestyleRow(row, [&](TextStyle& s) { s.font = font; });
}

void CSimpleTable::SetColumnBackColor(int col, COLORREF colour)
{
    RestyleColumn(col, [colour](TextStyle& s) { s.backColor = colour; });
}

void CSimpleTable::SetRowBackColor(int row, COLORREF colour)
{
    RestyleRow(row, [colour](TextStyle& s) { s.backColor = colour; });
}

// Replaces the whole style, back colour and fill included, unlike SetStyleAll, which puts the
// table-wide back colour and fill over the given ones.
void CSimpleTable::SetColumnStyle(int col, const TextStyle& style)
{
    RestyleColumn(col, [&](TextStyle& s) { s = style; });
}

void CSimpleTable::SetRowStyle(int row, const TextStyle& style)
{
    RestyleRow(row, [&](TextStyle& s) { s = style; });
}

void CSimpleTable::ClearTexts()
{
    for (Cell& c : cells_) c.text.clear();
}

void CSimpleTable::SetFontAll(const LOGFONTA& font)
{
    Restyle(0, 1, cells_.size(), [&](TextStyle& s) { s.font = font; });
}

void CSimpleTable::SetFontSizeAll(int points)
{
    // A cell's lfHeight holds points, not device units; the conversion to pixels happens when the
    // text is measured or drawn.
    Restyle(0, 1, cells_.size(), [points](TextStyle& s) { s.font.lfHeight = points; });
}

void CSimpleTable::SetAlignmentAll(int alignment)
{
    Restyle(0, 1, cells_.size(), [alignment](TextStyle& s) { s.alignment = alignment; });
}

// The colour is also remembered, so that a later SetSize or SetStyleAll applies it again.
void CSimpleTable::SetBackColorAll(COLORREF colour)
{
    backColor_ = colour;
    Restyle(0, 1, cells_.size(), [colour](TextStyle& s) { s.backColor = colour; });
}

void CSimpleTable::SetFillAll(int fill)
{
    fill_ = fill;
    Restyle(0, 1, cells_.size(), [fill](TextStyle& s) { s.fill = fill; });
}

void CSimpleTable::SetStyleAll(const TextStyle& style)
{
    // Every cell gets the one style: the styles kept before are dropped.
    TextStyle all = style;
    all.backColor = backColor_;
    all.fill = fill_;
    // The one place where styles_ shrinks. Every cell must be pointed at entry 0 in the same step,
    // or its old index would run past the end.
    styles_.assign(1, all);
    for (Cell& c : cells_) c.style = 0;
}

// The two corners may come in any order and both are part of the range. A range of a single cell
// is not stored, so that cell is drawn as an ordinary one.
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

// Draws the window with its top left corner at x, y in millimetres. The order matters: cells
// first, then the grid over their fills, then the merged ranges, whose fill can cover the grid
// lines running through them.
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
    // Edges are summed unrounded and turned into whole device units only when used, so rounding
    // does not build up across many columns. The list has one entry more than the window has
    // columns, starting with 0.
    for (int c = firstCol; c < endCol; ++c) colEdges.push_back(colEdges.back() + MmToDeviceX(*dc, widths_[static_cast<std::size_t>(c)]));
    std::vector<double> rowEdges{0};
    for (int r = firstRow; r < endRow; ++r) rowEdges.push_back(rowEdges.back() + MmToDeviceY(*dc, heights_[static_cast<std::size_t>(r)]));

    // Cell texts; merged cells are left to the ranges.
    for (int r = firstRow; r < endRow; ++r) {
        for (int c = firstCol; c < endCol; ++c) {
            // This holds even for a range that reaches outside the window, which the last loop
            // skips too; such a range shows neither text nor fill.
            if (IsMerged(c, r)) continue;
            const double cx = x0 + colEdges[static_cast<std::size_t>(c - firstCol)];
            const double cy = y0 + rowEdges[static_cast<std::size_t>(r - firstRow)];
            const double cw = MmToDeviceX(*dc, widths_[static_cast<std::size_t>(c)]);
            const double ch = MmToDeviceY(*dc, heights_[static_cast<std::size_t>(r)]);
            // Columns and rows of size 0 show no text, though their grid lines are still drawn.
            if (cw == 0 || ch == 0) continue;
            const Cell& cell = At(c, r);
            DrawCell(*dc, cell.text, styles_[cell.style], cx, cy, cw, ch, false);
        }
    }

    if (gridVisible_ != 0) {
        const Pen oldPen = dc->SelectPen(Pen{PS_SOLID, 1, gridColor_});
        const int left = ToDeviceInt(x0);
        const int top = ToDeviceInt(y0);
        const int right = ToDeviceInt(x0 + MmToDeviceX(*dc, Sum(widths_, firstCol, endCol)));
        const int bottom = ToDeviceInt(y0 + MmToDeviceY(*dc, Sum(heights_, firstRow, endRow)));
        // Draws the left edge of each column; the right edge of the window follows separately
        // below, and the rows are done the same way.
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
        // Only a range lying wholly in the window is drawn. This also keeps the sums and the cell
        // lookup below within the table.
        if (m.firstCol < firstCol || m.firstRow < firstRow || m.lastCol >= endCol || m.lastRow >= endRow) continue;
        // Measured from the window's first column, not the table's: in a window starting at column
        // 2, a range starting at column 4 is moved right by the widths of columns 2 and 3.
        const double mx = x + Sum(widths_, firstCol, m.firstCol);
        const double mw = Sum(widths_, m.firstCol, m.lastCol + 1);
        const double my = y + Sum(heights_, firstRow, m.firstRow);
        const double mh = Sum(heights_, m.firstRow, m.lastRow + 1);
        const double dw = MmToDeviceX(*dc, mw);
        const double dh = MmToDeviceY(*dc, mh);
        if (dw == 0 || dh == 0) continue;
        // The top left cell supplies text and style for the whole range; what the other cells hold
        // is not shown.
        const Cell& cell = At(m.firstCol, m.firstRow);
        // With the grid visible the range gets its own outline, since its fill may just have
        // covered the grid lines around it.
        DrawCell(*dc, cell.text, styles_[cell.style], MmToDeviceX(*dc, mx), MmToDeviceY(*dc, my), dw, dh,
                 gridVisible_ != 0);
    }
}

namespace {

// A number, date or time: digits with signs, points, separators and an exponent, nothing else;
// a temperature may carry its unit after a blank ("400.0 °C"), which belongs on the same line.
bool IsFigure(std::string_view text)
{
    // The unit is the UTF-8 degree sign and a letter. The literals are split before the letter
    // because C and F are hex digits and would otherwise be read as part of the escape. The size
    // test leaves at least one character in front of the unit.
    for (const std::string_view unit : {" \xC2\xB0" "C", " \xC2\xB0" "F"}) {
        if (text.size() > unit.size() && text.substr(text.size() - unit.size()) == unit) {
            text.remove_suffix(unit.size());
            break;
        }
    }
    // At least one digit is required, so "-" or "e" alone is no figure. "12:30" and "1.5e-3" are
    // figures, while "12 30" is not because of the blank.
    bool digit = false;
    for (const char c : text) {
        if (c >= '0' && c <= '9') digit = true;
        else if (std::strchr("+-.,:/eE", c) == nullptr) return false;
    }
    return digit;
}

// Selects the cell's font, made smaller when a figure would not fit the width on one line: a
// figure broken over two lines reads as two, and its second line falls on the row below.
LOGFONTA SelectCellFont(DeviceContext& dc, const LOGFONTA& font, std::string_view text, int room)
{
    // The previous font is returned on every path, whatever was selected since, so the caller can
    // put it back.
    const LOGFONTA oldFont = dc.SelectFont(font);
    if (room <= 0 || !IsFigure(text)) return oldFont;
    int wide = dc.GetTextExtent(text).cx;
    LOGFONTA smaller = font;
    // Glyph widths do not shrink exactly with the font size, so the text is measured again after
    // each step. After 8 steps the last size is kept even if the figure is still too wide.
    for (int step = 0; wide > room && step < 8; ++step) {
        const auto shrink = [&](std::int32_t size) {
            // The product is formed in 64 bits so it cannot overflow. A height of -20 with 60
            // units of room and a text 80 wide becomes -15; rounding goes toward zero for either
            // sign, so the font gets smaller.
            const auto scaled = static_cast<std::int32_t>(static_cast<long long>(size) * room / wide);
            return scaled == size ? (size > 0 ? size - 1 : size + 1) : scaled;
        };
        smaller.lfHeight = shrink(smaller.lfHeight);
        // A width of 0 lets the font choose its width from its height, so it must stay 0.
        if (smaller.lfWidth != 0) smaller.lfWidth = shrink(smaller.lfWidth);
        // A height of 0 would ask for the default size instead of a tiny one, so the last font
        // selected stays.
        if (smaller.lfHeight == 0) break;
        dc.SelectFont(smaller);
        wide = dc.GetTextExtent(text).cx;
    }
    return oldFont;
}

}  // namespace

void CSimpleTable::DrawCell(DeviceContext& dc, const std::string& text, const TextStyle& style, double x, double y,
                            double width, double height, bool outline) const
{
    // The far corner is rounded from the sum, not from a rounded width, so neighbouring cells meet
    // at the same edge without gap or overlap.
    const RECT r{ToDeviceInt(x), ToDeviceInt(y), ToDeviceInt(x + width), ToDeviceInt(y + height)};
    const RECT area = TextArea(dc, r);
    // The alignment is a set of DT_ flags and is combined as it stands. DT_NOPREFIX keeps an
    // ampersand in the text from being taken as an underline mark.
    const unsigned flags = static_cast<unsigned>(style.alignment) | DT_WORDBREAK | DT_NOPREFIX;
    const LOGFONTA oldFont = shrinkToFit_ ? SelectFontToFit(dc, DeviceFont(style.font, dc), text, area, flags)
                                          : SelectCellFont(dc, DeviceFont(style.font, dc), text, area.right - area.left);
    const int oldMode = dc.SetBkMode(TRANSPARENT);
    // The fill covers the full cell, not just the text area, and has to come before the text.
    if (style.fill != 0) dc.FillRect(r, style.backColor);
    const COLORREF oldColour = dc.SetTextColor(style.textColor);
    DrawTextLines(dc, text, area, flags);
    dc.SetTextColor(oldColour);
    if (outline) {
        const Pen oldPen = dc.SelectPen(Pen{PS_SOLID, 1, gridColor_});
        DrawOutline(dc, r);
        dc.SelectPen(oldPen);
    }
    dc.SetBkMode(oldMode);
    dc.SelectFont(oldFont);
}

// Raises rows in [firstRow, endRow) to the height their wrapped text needs; a negative endRow
// means up to the last row. Rows are never made lower, so a caller wanting the bare text height
// sets the row to 0 first, as SplitRows does.
void GrowRowsToText(CSimpleTable& table, int firstRow, int endRow)
{
    DeviceContext& dc = MeasuringContext();
    const int inset = TruncatePlusHalf(MmToDeviceX(dc, kTextInsetX));
    const std::vector<double> widths = table.GetColumnWidths();
    const std::vector<CellRange> merges = table.GetMerges();
    std::vector<double> heights = table.GetRowHeights();
    const std::size_t end = endRow < 0 ? heights.size() : std::min(heights.size(), static_cast<std::size_t>(endRow));
    for (std::size_t row = static_cast<std::size_t>(std::max(firstRow, 0)); row < end; ++row) {
        double tallest = 0;
        for (std::size_t column = 0; column < widths.size(); ++column) {
            // A range merged across columns wraps its text over all of them; a cell covered by a
            // range, or a range of several rows, has no one row of its own to grow.
            const int c = static_cast<int>(column), r = static_cast<int>(row);
            std::size_t span = 1;
            bool ownRow = true;
            for (const CellRange& m : merges) {
                if (c < m.firstCol || c > m.lastCol || r < m.firstRow || r > m.lastRow) continue;
                // Only the top left cell of a range within one row is measured, with the width of
                // all its columns. Every other covered cell leaves ownRow false and is passed
                // over.
                if (c == m.firstCol && r == m.firstRow && m.firstRow == m.lastRow)
                    span = static_cast<std::size_t>(m.lastCol - m.firstCol + 1);
                else
                    ownRow = false;
            }
            if (!ownRow) continue;
            const std::optional<SimpleTableCell> cell = table.GetCell(c, r);
            if (!cell) continue;
            double rangeWidth = 0;
            for (std::size_t k = column; k < std::min(column + span, widths.size()); ++k) rangeWidth += widths[k];
            const int width = static_cast<int>(MmToDeviceX(dc, rangeWidth)) - 2 * inset;
            const LOGFONTA oldFont = dc.SelectFont(DeviceFont(cell->style.font, dc));
            // DT_CALCRECT only measures: nothing is drawn, and the result is the height of the
            // wrapped text in pixels.
            const int pixels = DrawTextLines(dc, cell->text, 0, 0, width, 10, DT_CALCRECT | DT_WORDBREAK);
            dc.SelectFont(oldFont);
            // Pixels to millimetres through inches: 48 pixels at 96 per inch are 12.7 mm.
            tallest = std::max(tallest, pixels / static_cast<double>(dc.LogPixelsY()) * 25.4);
        }
        // The inset is added only when the row grows: a text of 6 mm in a row of 5 mm gives 6 mm
        // plus kTextInsetY.
        if (tallest > heights[row]) heights[row] = tallest + kTextInsetY;
    }
    table.SetRowHeights(heights);
}

namespace {

// Text on the page is laid out at its own resolution, whose widths the measuring context's whole
// pixels only come near: a pixel more than the font's rounded-up size there keeps the lines
// measured from being fewer or lower than the printed ones.
LOGFONTA SelectFontNoSmallerThanPrinted(DeviceContext& dc, const TextStyle& style)
{
    LOGFONTA font = DeviceFont(style.font, dc);
    // Points to pixels, rounded up, plus one: 10 points at 96 pixels per inch give (960 + 71) / 72
    // = 14, then 15. The minus sign makes it a character height rather than a line height.
    font.lfHeight = -((std::abs(style.font.lfHeight) * dc.LogPixelsY() + 71) / 72 + 1);
    return dc.SelectFont(font);
}

// The pixels left for text in a column of the given width in millimetres, after the inset on both
// sides. PrintedRowHeight and CutCellText share it so that both wrap lines at the same width.
int TextWidth(DeviceContext& dc, double width)
{
    return static_cast<int>(MmToDeviceX(dc, width)) - 2 * TruncatePlusHalf(MmToDeviceX(dc, kTextInsetX));
}

}  // namespace

// The height in millimetres, inset included, that a row needs for this one cell. It uses the same
// font and width as CutCellText, so measured heights and cut pieces agree.
double PrintedRowHeight(const std::string& text, const TextStyle& style, double width)
{
    DeviceContext& dc = MeasuringContext();
    const LOGFONTA oldFont = SelectFontNoSmallerThanPrinted(dc, style);
    const int pixels = DrawTextLines(dc, text, 0, 0, TextWidth(dc, width), 10, DT_CALCRECT | DT_WORDBREAK);
    dc.SelectFont(oldFont);
    return pixels / static_cast<double>(dc.LogPixelsY()) * 25.4 + kTextInsetY;
}

// Cuts the text into pieces meant to fit a row of height room, in millimetres; the vertical inset
// comes off first, as PrintedRowHeight adds it back.
std::vector<std::string> CutCellText(const std::string& text, const TextStyle& style, double width, double room)
{
    DeviceContext& dc = MeasuringContext();
    // Less a hair for rounding: the pieces' rows must not come out a fraction too tall.
    const int textRoom = static_cast<int>((room - kTextInsetY - 0.01) / 25.4 * dc.LogPixelsY());
    const LOGFONTA oldFont = SelectFontNoSmallerThanPrinted(dc, style);
    // The room is kept at 1 pixel or more even when the inset alone uses it up. A piece can then
    // be taller than the room, which is why SplitRows measures the first pieces again.
    std::vector<std::string> pieces = CutIntoPieces(dc, text, TextWidth(dc, width), std::max(textRoom, 1), DT_WORDBREAK);
    dc.SelectFont(oldFont);
    return pieces;
}

namespace {

// Rows [first, first + count) of the table as a table of their own, cells and styles kept.
std::unique_ptr<CSimpleTable> RowWindow(const CSimpleTable& table, int first, int count)
{
    int columns = 0;
    table.GetSize(&columns, nullptr);
    // Starting from a copy brings the table-wide settings along. The merges are dropped because
    // their row numbers belong to the full table, so the window has none.
    auto window = std::make_unique<CSimpleTable>(table);
    window->ClearMerges();
    // Must come before the steps below: it resets column widths, row heights and back colours,
    // which are then filled in from the table. The rows asked for must exist, since the heights
    // are sliced without a check.
    window->SetSize(columns, count);
    window->CopyCells(table, 0, first, columns, count, 0, 0);
    const std::vector<double> heights = table.GetRowHeights();
    window->SetColumnWidths(table.GetColumnWidths());
    window->SetRowHeights(std::vector<double>(heights.begin() + first, heights.begin() + first + count));
    return window;
}

}  // namespace

// Splits the table so that the head fits into room. The rest is null when everything fits, and the
// head is null when not even a first part does; the rest is then the whole table, so the caller
// needs a fresh page to get any further.
TableRowsSplit SplitRows(const CSimpleTable& table, double room, double pageRoom)
{
    int columns = 0;
    int rows = 0;
    table.GetSize(&columns, &rows);
    const std::vector<double> heights = table.GetRowHeights();
    int kept = 0;
    double used = 0;
    while (kept < rows && used + heights[static_cast<std::size_t>(kept)] <= room) used += heights[static_cast<std::size_t>(kept++)];
    if (kept == rows) return TableRowsSplit{RowWindow(table, 0, rows), nullptr};

    const int cut = kept;
    // A row is cut only if it would not fit on an empty page either. With heights 10, 10 and 300,
    // room 50 and pageRoom 250, two rows are kept and the third is cut at the 30 left; at a height
    // of 100 it would move on whole.
    if (heights[static_cast<std::size_t>(cut)] > pageRoom) {
        const std::vector<double> widths = table.GetColumnWidths();
        std::vector<std::string> heads(static_cast<std::size_t>(columns));
        std::vector<std::string> tails(static_cast<std::size_t>(columns));
        for (int column = 0; column < columns; ++column) {
            const std::optional<SimpleTableCell> cell = table.GetCell(column, cut);
            const std::vector<std::string> pieces =
                CutCellText(cell->text, cell->style, widths[static_cast<std::size_t>(column)], room - used);
            if (pieces.empty()) continue;
            // The first piece is the start of the text but for the blanks or line feed it ends
            // at, which stay out of the rest too.
            std::string& head = heads[static_cast<std::size_t>(column)];
            head = pieces.front();
            // Skips the blanks at the cut and then at most one line feed: for "abc  \ndef" with
            // the first piece "abc", next goes from 3 to 5 to 6 and the rest is "def". A second
            // line feed stays, so empty lines in the text survive.
            std::size_t next = head.size();
            while (next < cell->text.size() && cell->text[next] == ' ') ++next;
            if (next < cell->text.size() && cell->text[next] == '\n') ++next;
            tails[static_cast<std::size_t>(column)] = cell->text.substr(next);
        }
        // A first line taller than the room left goes on with the rest.
        CSimpleTable head = *RowWindow(table, cut, 1);
        for (int column = 0; column < columns; ++column) head.SetCellText(column, 0, heads[static_cast<std::size_t>(column)]);
        // GrowRowsToText only raises heights, so the old height has to go before the first pieces
        // can be measured.
        head.SetRowHeights({0.0});
        GrowRowsToText(head, 0);
        if (head.GetRowHeights().front() <= room - used) {
            // The cut row is in both tables, as the last row of the head and the first of the
            // rest; its texts are replaced below.
            TableRowsSplit split{RowWindow(table, 0, cut + 1), RowWindow(table, cut, rows - cut)};
            std::vector<double> headHeights = split.head->GetRowHeights();
            // The head's part of the row takes all the room left, so the head ends exactly at the
            // bottom of the space given.
            headHeights.back() = room - used;
            // The rest of a text this long is measured as it prints: the next row follows it.
            std::vector<double> restHeights = split.rest->GetRowHeights();
            // Starts from 0 and rises to the tallest remaining text. Columns whose text ended in
            // the head add nothing.
            restHeights.front() = 0;
            for (int column = 0; column < columns; ++column) {
                const std::string& tail = tails[static_cast<std::size_t>(column)];
                split.head->SetCellText(column, cut, heads[static_cast<std::size_t>(column)]);
                split.rest->SetCellText(column, 0, tail);
                if (!tail.empty()) {
                    const TextStyle style = table.GetCell(column, cut)->style;
                    restHeights.front() = std::max(restHeights.front(), PrintedRowHeight(tail, style, widths[static_cast<std::size_t>(column)]));
                }
            }
            split.head->SetRowHeights(headHeights);
            split.rest->SetRowHeights(restHeights);
            return split;
        }
    }
    // Reached when the next row fits on an empty page, or when its first pieces do not fit into
    // the room left. The split then falls between rows, before the one that did not fit.
    return TableRowsSplit{kept > 0 ? RowWindow(table, 0, kept) : nullptr, RowWindow(table, kept, rows - kept)};
}

}  // namespace Generator
