// The step table and the notes block: rows, splitting over pages and drawing one part a page.
#include "Generator/StepTable.h"

#include "PartRects.h"

#include <algorithm>
#include <numeric>
#include <optional>

namespace Generator {

namespace {

TextStyle FilledStyle(COLORREF background)
{
    TextStyle style;
    style.backColor = background;
    style.fill = 1;
    return style;
}

// Both ends are inclusive, so first equal to last gives one row's height and last below first
// gives 0. The indexes are not checked and must lie within heights.
double SumRows(const std::vector<double>& heights, int first, int last)
{
    double total = 0;
    for (int s = first; s <= last; ++s) total += heights[static_cast<std::size_t>(s)];
    return total;
}

}  // namespace

StepTableCfg::StepTableCfg()
    : cellStyle(FilledStyle(RGB(255, 255, 255))),
      titleStyle(FilledStyle(RGB(200, 200, 200))),
      headerStyle(FilledStyle(RGB(200, 200, 200)))
{
}

// --- CVertStepTable ----------------------------------------------------------------------

CVertStepTable::CVertStepTable() : document_(CRepDocument::GetInstance())
{
    // ApplyConfig ignores a config without columns, so this one-column default gives the table a
    // column from the start; CNotes::SetRect relies on it when it takes the front column.
    StepTableCfg cfg;
    cfg.rowHeight = 5;
    cfg.headerRowHeight = 5;
    cfg.titleHeight = 5;
    cfg.columns.push_back(StepTableColumn{"", 5});
    ApplyConfig(cfg);
}

void CVertStepTable::ApplyConfig(const StepTableCfg& cfg)
{
    // The previous layout stays whole, grid and rectangle included.
    if (cfg.columns.empty()) return;
    cfg_ = cfg;
    // One header row and one sample data row give the table a size before it has texts. FillRows
    // later sets the real row count.
    grid_.SetSize(static_cast<int>(cfg_.columns.size()), 2);
    grid_.SetRowHeights({cfg_.headerRowHeight, cfg_.rowHeight});
    std::vector<double> widths;
    for (const StepTableColumn& column : cfg_.columns) widths.push_back(column.width);
    grid_.SetColumnWidths(widths);
    grid_.SetStyleAll(cfg_.cellStyle);
    const RepRect grid = grid_.GetRect();
    rect_.width = grid.width;
    rect_.height = grid.height + TitleHeight();
}

// With no parts left, Draw finds nothing for any page until SetRowTexts splits the rows again. The
// config stays, including header and title heights that have grown.
void CVertStepTable::Reset()
{
    grid_.SetSize(static_cast<int>(cfg_.columns.size()), 1);
    parts_.clear();
}

// The texts run row by row, and count leaves out the header. The page and rectangle must be set
// beforehand, because the split starts from page_ and rect_.y. A count of zero or less keeps the
// earlier rows and parts.
void CVertStepTable::SetRowTexts(const std::vector<std::string>& texts, int count)
{
    if (count <= 0) return;
    FillRows(texts, count);
    // A note or description longer than a page would run over the footer and off the sheet:
    // its row is cut between lines into rows that each fit a page, and goes on over the next.
    std::vector<double> cutHeights;
    const std::vector<std::string> cut = RowsCutToPages(cutHeights);
    if (!cut.empty()) {
        // The cut list holds the untouched rows as well, so it replaces the whole content, and the
        // row count may now be larger than the caller's.
        FillRows(cut, static_cast<int>(cutHeights.size()));
        std::vector<double> heights = grid_.GetRowHeights();
        // Grid row 0 is the header, so cut row 0 belongs to grid row 1. Rows that were not cut
        // carry a height of 0 here and keep what FillRows gave them.
        for (std::size_t row = 0; row < cutHeights.size(); ++row) heights[row + 1] = std::max(heights[row + 1], cutHeights[row]);
        grid_.SetRowHeights(heights);
    }
    // Has to come last, since the split reads the final row heights.
    SplitToPages();
}

// Texts missing at the end leave blank cells and surplus ones are ignored.
void CVertStepTable::FillRows(const std::vector<std::string>& texts, int count)
{
    const int columns = static_cast<int>(cfg_.columns.size());
    grid_.SetSize(columns, count + 1);
    for (int i = 1; i <= count; ++i) {
        for (int j = 0; j < columns; ++j) {
            // Data row 1 starts at text 0: with three columns, row 2 and column 1 read text 1 * 3
            // + 1 = 4.
            const std::size_t at = static_cast<std::size_t>(i - 1) * static_cast<std::size_t>(columns) +
                                   static_cast<std::size_t>(j);
            grid_.SetCellText(j, i, at < texts.size() ? texts[at] : std::string());
        }
    }
    std::vector<double> widths;
    for (int k = 0; k < columns; ++k) {
        grid_.SetCellText(k, 0, cfg_.columns[static_cast<std::size_t>(k)].header);
        widths.push_back(cfg_.columns[static_cast<std::size_t>(k)].width);
    }
    grid_.SetColumnWidths(widths);
    std::vector<double> heights(static_cast<std::size_t>(count) + 1, cfg_.rowHeight);
    heights[0] = cfg_.headerRowHeight;
    grid_.SetRowHeights(heights);
    grid_.SetFillAll(cfg_.cellStyle.fill);
    grid_.SetStyleAll(cfg_.cellStyle);
    // A long comment, description or serial wraps in its cell; a row kept at the configured
    // height would draw those lines over the rows below it.
    GrowRowsToText(grid_, 1);
    // Column headers and the title wrap too in a language wordier than the one the layout was
    // drawn for: they grow to hold every line rather than lose the last ones. A header row or
    // title of no height stays hidden.
    if (cfg_.headerRowHeight > 0) {
        // SetStyleAll has just given the header row the cell style, so its own style is put back
        // before the row is fitted to its text.
        grid_.SetRowStyle(0, cfg_.headerStyle);
        GrowRowsToText(grid_, 0, 1);
        // The page split, the room left for cut rows and the repeated header all take the height
        // from the config, so the grown value has to be stored there.
        cfg_.headerRowHeight = grid_.GetRowHeights().front();
    }
    if (cfg_.showTitle != 0) {
        const double width = std::accumulate(widths.begin(), widths.end(), 0.0);
        cfg_.titleHeight = TitleHeightForText(cfg_.titleHeight, cfg_.title, cfg_.titleStyle, width);
    }
}

// Returns the texts of all rows, row by row, with one entry added to cutHeights for each resulting
// row, or nothing when every row fits. If one cell of a tall row gives three pieces and its
// neighbour one, the row becomes three, with the neighbour blank in the last two.
std::vector<std::string> CVertStepTable::RowsCutToPages(std::vector<double>& cutHeights) const
{
    // What a page holds of a row below the title and the header row it repeats.
    const double room = document_->GetBodyRect().height - TitleHeight() - cfg_.headerRowHeight;
    const std::vector<double> heights = grid_.GetRowHeights();
    // The header row is left out of the test, and a row exactly as high as the room still fits.
    if (std::none_of(heights.begin() + 1, heights.end(), [room](double h) { return h > room; })) return {};

    const std::vector<double> widths = grid_.GetColumnWidths();
    const int columns = static_cast<int>(widths.size());
    std::vector<std::string> texts;
    for (int row = 1; row < static_cast<int>(heights.size()); ++row) {
        std::vector<std::vector<std::string>> pieces(widths.size());
        std::size_t count = 1;
        for (int column = 0; column < columns; ++column) {
            const std::optional<SimpleTableCell> cell = grid_.GetCell(column, row);
            std::vector<std::string>& cellPieces = pieces[static_cast<std::size_t>(column)];
            if (heights[static_cast<std::size_t>(row)] > room)
                cellPieces = CutCellText(cell->text, cell->style, widths[static_cast<std::size_t>(column)], room);
            else
                cellPieces.push_back(cell->text);
            count = std::max(count, cellPieces.size());
        }
        for (std::size_t k = 0; k < count; ++k) {
            // Stays 0 for a row that was not cut, which tells SetRowTexts to keep the height it
            // already has.
            double printed = 0;
            for (std::size_t column = 0; column < pieces.size(); ++column) {
                texts.push_back(k < pieces[column].size() ? pieces[column][k] : std::string());
                if (heights[static_cast<std::size_t>(row)] > room && !texts.back().empty()) {
                    const TextStyle style = grid_.GetCell(static_cast<int>(column), row)->style;
                    printed = std::max(printed, PrintedRowHeight(texts.back(), style, widths[column]));
                }
            }
            cutHeights.push_back(printed);
        }
    }
    return texts;
}

// A later part that begins with row 0 already has the header as its own first row.
bool CVertStepTable::RepeatsHeader(int k) const
{
    return k > 0 && parts_[static_cast<std::size_t>(k)].firstRow > 0;
}

// Fills one part a page, on consecutive pages. With the body from 20 to 220, the table at 190 and
// title, header and rows 5 high each, rows 0 to 4 end exactly at 220. Row 5 opens the next part,
// where used becomes 5 + 5 + 5 = 15.
void CVertStepTable::SplitToPages()
{
    parts_.clear();
    int rows = 0;
    grid_.GetSize(nullptr, &rows);
    const std::vector<double> heights = grid_.GetRowHeights();
    const double title = TitleHeight();
    const RepRect body = document_->GetBodyRect();
    const double bottom = body.y + body.height;
    double top = rect_.y;
    double used = title;
    parts_.push_back(StepTablePart{page_, 0, 0, 0});
    for (int s = 0; s < rows; ++s) {
        const double h = heights[static_cast<std::size_t>(s)];
        if (top + used + h <= bottom) {
            used += h;
            parts_.back().lastRow = s;
            continue;
        }
        // The row is placed on the new page without another test, which is why SetRowTexts cuts
        // rows higher than a page first.
        parts_.push_back(StepTablePart{parts_.back().page + 1, s, s, 0});
        top = body.y;
        if (s == 0) {
            // Not even the header row fits: the table begins on the next page, where the header
            // row is its own first row and is not repeated above itself.
            parts_.front().skip = 1;
            used = title + h;
        } else {
            used = title + cfg_.headerRowHeight + h;
        }
    }
}

// The first part starts at the table's own top, later ones at the top of the page body. A skipped
// first part keeps its position but has no height.
RepRect CVertStepTable::PartRect(int k) const
{
    const StepTablePart& part = parts_[static_cast<std::size_t>(k)];
    const double y = k == 0 ? rect_.y : document_->GetBodyRect().y;
    const double width = grid_.GetRect().width;
    if (part.skip != 0) return RepRect{rect_.x, y, width, 0};
    const double header = RepeatsHeader(k) ? cfg_.headerRowHeight : 0.0;
    return RepRect{rect_.x, y, width, TitleHeight() + header + SumRows(grid_.GetRowHeights(), part.firstRow, part.lastRow)};
}

RepRect CVertStepTable::GetLastPartRect() const
{
    return SpanOfParts(rect_, parts_, [this](int k) { return PartRect(k); }, grid_.GetRect().width);
}

void CVertStepTable::DrawContent(DeviceContext* dc)
{
    for (const StepTablePart& part : parts_) Draw(dc, part.page);
}

void CVertStepTable::Draw(DeviceContext* dc, int page)
{
    if (dc == nullptr) return;
    // Parts lie on consecutive pages, so at most one matches; a page without a part draws nothing.
    int k = 0;
    while (k < static_cast<int>(parts_.size()) && parts_[static_cast<std::size_t>(k)].page != page) ++k;
    if (k == static_cast<int>(parts_.size())) return;
    const StepTablePart part = parts_[static_cast<std::size_t>(k)];
    if (part.skip != 0) return;

    const double titleTop = k == 0 ? rect_.y : document_->GetBodyRect().y;
    const double t = TitleHeight();
    const int columns = static_cast<int>(cfg_.columns.size());
    const double gridWidth = grid_.GetRect().width;

    grid_.SetRowStyle(0, cfg_.headerStyle);
    // Shading restarts on every page with an unshaded first data row.
    const int start = part.firstRow == 0 ? 1 : 0;
    // Here s counts from the part's first row. A part with rows 0 to 4 leaves row 1 plain and
    // shades 2 and 4; one with rows 5 to 9 shades 6 and 8.
    for (int s = start; s <= part.lastRow - part.firstRow; ++s) {
        COLORREF colour = cfg_.cellStyle.backColor;
        if (cfg_.alternateShading != 0 && (s - start) % 2 == 1) colour = ShadeColor(colour, -0.07);
        // The colour is stored in the grid, so plain rows are written too and no shade from an
        // earlier drawing remains.
        grid_.SetRowBackColor(part.firstRow + s, colour);
    }

    double top = titleTop + t;
    if (RepeatsHeader(k)) {
        // The repeated header is grid row 0 drawn again; the part's rows then start below it.
        grid_.DrawCells(dc, rect_.x, top, 0, 0, columns, 1);
        top += cfg_.headerRowHeight;
    }
    grid_.DrawCells(dc, rect_.x, top, 0, part.firstRow, columns, part.lastRow - part.firstRow + 1);

    if (cfg_.showTitle != 0) DrawTitleBox(dc, RepRect{rect_.x, titleTop, gridWidth, t}, cfg_.title, cfg_.titleFrame, cfg_.titleStyle);
}

// --- CNotes ------------------------------------------------------------------------------

CNotes::CNotes()
{
    StepTableCfg cfg;
    cfg.rowHeight = 5;
    // Hides the header row, which still exists as grid row 0, so the notes begin at row 1.
    cfg.headerRowHeight = 0;
    cfg.titleHeight = 5;
    cfg.showTitle = 1;
    cfg.titleStyle.alignment = static_cast<int>(DT_CENTER);
    cfg.titleStyle.backColor = RGB(192, 192, 192);
    cfg.titleStyle.fill = 1;
    cfg.cellStyle.backColor = RGB(192, 192, 220);
    cfg.cellStyle.fill = 1;
    cfg.alternateShading = 0;
    cfg.titleFrame = 1;
    cfg.columns.push_back(StepTableColumn{"", 10});
    ApplyConfig(cfg);
}

// The single column takes the full width, but only in the config. The grid picks it up in
// FillRows, so the rectangle must be set before SetNotes for the text to wrap at that width.
void CNotes::SetRect(double x, double y, double width, double height)
{
    CVertStepTable::SetRect(x, y, width, height);
    cfg_.columns.front().width = width;
}

// Each string becomes one row of the single column. An empty list leaves the notes already set in
// place.
void CNotes::SetNotes(std::vector<std::string> notes)
{
    if (notes.empty()) return;
    SetRowTexts(notes, static_cast<int>(notes.size()));
}

}  // namespace Generator
