// The packet table: blocks laid out side by side in bands, split over pages, drawn a part a page.
#include "Generator/PacketTable.h"

#include "PartRects.h"

#include <algorithm>
#include <numeric>
#include <utility>

namespace Generator {

CPacketTable::CPacketTable() : document_(CRepDocument::GetInstance()) {}

int CPacketTable::TemplateRows() const
{
    int rows = 0;
    cfg_.templateTable.GetSize(nullptr, &rows);
    return rows;
}

int CPacketTable::HeaderRows() const { return std::clamp(cfg_.headerRowCount, 0, TemplateRows()); }

bool CPacketTable::IsHeaderRow(int row) const { return row % TemplateRows() < HeaderRows(); }

double CPacketTable::TitleHeight() const
{
    double total = 0;
    for (const PacketTitleLine& line : cfg_.titleLines) total += line.height;
    return total;
}

void CPacketTable::AddBlock(CSimpleTable block)
{
    int columns = 0;
    int rows = 0;
    int templateColumns = 0;
    int templateRows = 0;
    block.GetSize(&columns, &rows);
    cfg_.templateTable.GetSize(&templateColumns, &templateRows);
    if (columns != templateColumns || rows != templateRows) return;
    blocks_.push_back(std::move(block));
    ++blockCount_;
}

void CPacketTable::Build()
{
    if (blocks_.empty()) return;
    const CSimpleTable& tmpl = cfg_.templateTable;
    int templateColumns = 0;
    int R = 0;
    tmpl.GetSize(&templateColumns, &R);
    const int F = cfg_.fixedColumnCount;
    const int C = templateColumns - F;
    // Without data columns a band would hold no columns (a division by zero below), and fixed
    // columns beyond the template would read past it.
    if (F < 0 || C <= 0) return;
    const int B = static_cast<int>(blocks_.size());
    const int total = B * C;
    const std::vector<double> widths = tmpl.GetColumnWidths();
    const std::vector<double> heights = tmpl.GetRowHeights();
    const double Wf = std::accumulate(widths.begin(), widths.begin() + F, 0.0);
    const double Wb = std::accumulate(widths.begin() + F, widths.end(), 0.0);
    if (!(Wb > 0)) return;

    const RepRect body = document_->GetBodyRect();
    const double across = (body.x + body.width - (rect_.x + Wf)) / Wb;
    if (!(across >= 1)) return;
    // More than every block across changes nothing; the limit keeps the count an int.
    const int fit = across >= B ? B : static_cast<int>(across);

    const int P = C * fit;
    const int columns = total <= P ? total : P;
    const int bands = (total + P - 1) / P;
    const int rows = R * bands;

    grid_ = CSimpleTable();
    built_ = true;
    grid_.SetSize(columns + F, rows);
    grid_.ClearMerges();
    auto place = [&](int block, int k, int row, int& col, int& gridRow) {
        const int t = k + block * C;
        col = F + t % P;
        gridRow = row + R * (t / P);
    };

    const std::vector<CellRange> merges = tmpl.GetMerges();
    for (int i = 0; i < B; ++i) {
        // A band holds whole blocks (P is a multiple of C), so a block's data columns land in
        // one window of the grid.
        int col = 0;
        int row = 0;
        place(i, 0, 0, col, row);
        grid_.CopyCells(blocks_[static_cast<std::size_t>(i)], F, 0, C, R, col, row);
        for (const CellRange& m : merges) {
            // Ranges that begin in the fixed columns are not carried over; ranges reaching past
            // the template would land in a neighbouring block.
            if (m.firstCol < F || m.lastCol >= templateColumns || m.lastRow >= R) continue;
            int c1 = 0, r1 = 0, c2 = 0, r2 = 0;
            place(i, m.firstCol - F, m.firstRow, c1, r1);
            place(i, m.lastCol - F, m.lastRow, c2, r2);
            grid_.AddMerge(c1, r1, c2, r2);
        }
    }
    // The fixed columns are the first block's, repeated in every band.
    for (int band = 0; band < bands; ++band) grid_.CopyCells(blocks_.front(), 0, 0, F, R, 0, band * R);
    std::vector<double> rowHeights;
    for (int n = 0; n < rows; ++n) rowHeights.push_back(heights[static_cast<std::size_t>(n % R)]);
    grid_.SetRowHeights(rowHeights);
    std::vector<double> columnWidths(widths.begin(), widths.begin() + F);
    for (int c = F; c < columns + F; ++c) columnWidths.push_back(widths[static_cast<std::size_t>(F + (c - F) % C)]);
    grid_.SetColumnWidths(columnWidths);
    // Header cells and titles wrap in a language wordier than the one the layout was drawn for:
    // each band's header rows and each title line grow to hold every line rather than lose the
    // last ones. A title line of no height stays hidden.
    for (int band = 0; band < bands; ++band) GrowRowsToText(grid_, band * R, band * R + HeaderRows());
    const double gridWidth = std::accumulate(columnWidths.begin(), columnWidths.end(), 0.0);
    for (PacketTitleLine& line : cfg_.titleLines)
        line.height = TitleHeightForText(line.height, line.cell.text, line.cell.style, gridWidth);
    // The grid holds every block's cells now; the blocks' memory goes back before the next table
    // is filled.
    std::vector<CSimpleTable>().swap(blocks_);
    SplitToPages();
}

void CPacketTable::SplitToPages()
{
    parts_.clear();
    if (!built_) return;
    int rows = 0;
    grid_.GetSize(nullptr, &rows);
    const std::vector<double> heights = grid_.GetRowHeights();
    const double T = TitleHeight();
    const RepRect body = document_->GetBodyRect();
    const double bottom = body.y + body.height;
    const int R = TemplateRows();
    const int H = HeaderRows();
    double top = rect_.y;
    double used = T;
    PacketTablePart current{page_, {}};

    auto bandHeaders = [&](int s) {
        const int from = R * (s / R);
        return std::pair<int, int>{from, std::min(from + H, rows) - 1};
    };
    auto dropHeaders = [&](int s) {
        const std::pair<int, int> band = bandHeaders(s);
        std::erase_if(current.rows, [band](const PacketTablePartRow& r) { return r.row >= band.first && r.row <= band.second; });
    };
    auto addHeaders = [&](int s) {
        const auto [from, to] = bandHeaders(s);
        double hh = 0;
        for (int r = from; r <= to; ++r) {
            current.rows.push_back(PacketTablePartRow{r, heights[static_cast<std::size_t>(r)]});
            hh += heights[static_cast<std::size_t>(r)];
        }
        return hh;
    };
    auto nextPart = [&]() {
        parts_.push_back(current);
        current = PacketTablePart{current.page + 1, {}};
        top = body.y;
    };

    for (int s = 0; s < rows; ++s) {
        const double h = heights[static_cast<std::size_t>(s)];
        if (top + used + h <= bottom) {
            current.rows.push_back(PacketTablePartRow{s, h});
            used += h;
        } else if (!IsHeaderRow(s)) {
            // A band's header rows never stand alone at the bottom of a page.
            if (s > 0 && IsHeaderRow(s - 1)) dropHeaders(s);
            nextPart();
            const double hh = addHeaders(s);
            current.rows.push_back(PacketTablePartRow{s, h});
            used = T + hh + h;
        } else {
            dropHeaders(s);
            nextPart();
            const double hh = addHeaders(s);
            s = bandHeaders(s).second;
            used = T + hh;
        }
    }
    // Appended after the loop: a header band that jumps to the last row would otherwise lose
    // the part it opened.
    parts_.push_back(current);
}

RepRect CPacketTable::GetFirstPartRect() const { return RepRect{rect_.x, rect_.y, grid_.GetRect().width, rect_.height}; }

RepRect CPacketTable::PartRect(int k) const
{
    const PacketTablePart& part = parts_[static_cast<std::size_t>(k)];
    double height = TitleHeight();
    for (const PacketTablePartRow& row : part.rows) height += row.height;
    return RepRect{rect_.x, k == 0 ? rect_.y : document_->GetBodyRect().y, grid_.GetRect().width, height};
}

RepRect CPacketTable::GetLastPartRect() const
{
    return SpanOfParts(rect_, parts_, [this](int k) { return PartRect(k); }, grid_.GetRect().width);
}

void CPacketTable::DrawContent(DeviceContext* dc)
{
    for (const PacketTablePart& part : parts_) Draw(dc, part.page);
}

void CPacketTable::Draw(DeviceContext* dc, int page)
{
    if (dc == nullptr) return;
    const auto it = std::find_if(parts_.begin(), parts_.end(), [page](const PacketTablePart& p) { return p.page == page; });
    if (it == parts_.end()) return;
    const bool firstPart = it == parts_.begin();
    double top = firstPart ? rect_.y : document_->GetBodyRect().y;
    const double width = grid_.GetRect().width;
    for (const PacketTitleLine& line : cfg_.titleLines) {
        DrawTitleBox(dc, RepRect{rect_.x, top, width, line.height}, line.cell.text, 1, line.cell.style);
        top += line.height;
    }
    int columns = 0;
    grid_.GetSize(&columns, nullptr);
    const std::vector<PacketTablePartRow>& rows = it->rows;
    // Runs of consecutive grid rows; repeated band header rows form a run of their own.
    for (std::size_t i = 0; i < rows.size();) {
        std::size_t j = i;
        double height = rows[i].height;
        while (j + 1 < rows.size() && rows[j + 1].row == rows[j].row + 1) height += rows[++j].height;
        grid_.DrawCells(dc, rect_.x, top, 0, rows[i].row, columns, rows[j].row - rows[i].row + 1);
        top += height;
        i = j + 1;
    }
}

}  // namespace Generator
