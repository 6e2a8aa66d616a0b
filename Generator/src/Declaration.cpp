// The declaration block and how it is made from the report document's declaration.
#include "Generator/Declaration.h"

#include "Generator/Shapes.h"
#include "Generator/VeskException.h"
#include "Tessel/PageElements.h"
#include "Tessel/ReportDocument.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>

namespace Generator {

namespace {

// Builds a report's declaration block and draws it as a table with a title row, a signature
// picture fitted into one cell and a frame. CreateDeclaration checks the report's data, fills the
// cells, sets row heights and column widths, and last lets rows grow to their text. The block's
// rect_ and the grid each hold a geometry: sizes are set on the grid and copied back to rect_,
// while the position goes from rect_ to the grid at drawing time. The signature's place is worked
// out from the current widths and heights whenever it is drawn.
constexpr const char* kWhere = "CHeaderPagesCreator::CreateDeclaration";

SimpleTableCell Cell(const std::string& text, const ReportTessel::TextParamDef& style)
{
    return SimpleTableCell{text, ToTextStyle(style)};
}

}  // namespace

CDeclaration::CDeclaration()
{
    grid_.SetSize(4, 6);
    grid_.SetGridVisible(0);
    grid_.SetFillAll(0);
    // Merges run from a first to a last cell, column before row: the title takes columns 0 to 3 of
    // row 0, rows 1 and 2 each join columns 1 to 3, and row 3 joins columns 1 and 2.
    grid_.AddMerge(0, 0, 3, 0);
    grid_.AddMerge(1, 1, 3, 1);
    grid_.AddMerge(1, 2, 3, 2);
    grid_.AddMerge(1, 3, 2, 3);
    // The block never grows: a long engineer name would run over the approval row below it.
    grid_.SetShrinkToFit(true);
}

void CDeclaration::SetRect(double x, double y, double width, double height)
{
    CRepObject::SetRect(x, y, width, height);
    grid_.SetRect(x, y, width, height);
}

void CDeclaration::SetTitle(const SimpleTableCell& cell)
{
    SimpleTableCell title = cell;
    // The fill colour is read from titleBackColor_ at this moment and replaces the cell's own, so
    // the colour has to be set before the title.
    title.style.backColor = titleBackColor_;
    title.style.fill = 1;
    grid_.SetCell(0, 0, title);
}

void CDeclaration::SetTextCell(int col, int row, const SimpleTableCell& cell)
{
    SimpleTableCell text = cell;
    // Text cells are left unfilled so that the background painted by DrawContent shows through.
    text.style.fill = 0;
    grid_.SetCell(col, row, text);
}

void CDeclaration::SetColumnWidths(const std::vector<double>& widths)
{
    grid_.SetColumnWidths(widths);
    // The width is read back from the grid so that the frame and the title rule, both drawn from
    // rect_, end where the table does.
    rect_.width = grid_.GetRect().width;
}

void CDeclaration::SetRowHeights(const std::vector<double>& heights)
{
    grid_.SetRowHeights(heights);
    rect_.height = grid_.GetRect().height;
}

void CDeclaration::GrowRowsToText()
{
    // The qualification is needed: inside the class the plain name finds this member and hides the
    // free function.
    Generator::GrowRowsToText(grid_, 1);
    // CreateDeclaration derives nextY from this height, so it has to include the growth.
    rect_.height = grid_.GetRect().height;
}

// Returns an empty rectangle when the picture has no size or no usable scale; DrawContent then
// draws no signature.
RepRect CDeclaration::SignatureRect() const
{
    int size[2] = {0, 0};
    picture_.GetPictureSize(size);
    if (size[0] <= 0 || size[1] <= 0) return {};
    const std::vector<double> widths = grid_.GetColumnWidths();
    const std::vector<double> heights = grid_.GetRowHeights();
    // The widths of the columns to the left add up to the offset: with widths 40, 30 and 50 and
    // picture column 2, the cell starts 70 from the block's left edge.
    const double x = rect_.x + std::accumulate(widths.begin(), widths.begin() + pictureColumn_, 0.0);
    const double y = rect_.y + std::accumulate(heights.begin(), heights.begin() + pictureRow_, 0.0);
    const double w = widths[static_cast<std::size_t>(pictureColumn_)];
    const double h = heights[static_cast<std::size_t>(pictureRow_)];
    // The smaller ratio keeps the picture's proportions inside the cell. A 300 x 100 picture in a
    // 60 x 30 cell gets min(0.2, 0.3) = 0.2, so it is drawn 60 x 20 and starts 5 below the cell's
    // top.
    const double scale = std::min(w / size[0], h / size[1]);
    // Written as a negation so that NaN is turned away too, since every ordered comparison with
    // NaN is false.
    if (!(scale > 0) || !std::isfinite(scale)) return {};
    // Left-aligned and centred vertically in its cell.
    return RepRect{x, y + (h - size[1] * scale) / 2, size[0] * scale, size[1] * scale};
}

void CDeclaration::DrawContent(DeviceContext* dc)
{
    if (dc == nullptr) return;
    const RECT r = ToDeviceRect(*dc, rect_.x, rect_.y, rect_.width, rect_.height);
    {
        // The pen takes the background colour as well, so the rectangle's edge does not show in
        // whatever pen was selected before.
        const Pen oldPen = dc->SelectPen(Pen{PS_SOLID, 1, backColor_});
        const Brush oldBrush = dc->SelectBrush(Brush{false, backColor_});
        dc->Rectangle(r.left, r.top, r.right, r.bottom);
        dc->SelectBrush(oldBrush);
        dc->SelectPen(oldPen);
    }

    // The grid takes its position from rect_ here, so a block moved after it was sized still draws
    // in one piece.
    grid_.SetPosition(RepPoint{rect_.x, rect_.y});
    grid_.DrawContent(dc);

    const RepRect signature = SignatureRect();
    if (signature.width > 0 && signature.height > 0) {
        picture_.SetRect(signature.x, signature.y, signature.width, signature.height);
        picture_.DrawContent(dc);
    }

    // The frame and the rule under the title come last so that neither cell fills nor the
    // signature cover them.
    const Pen oldPen = dc->SelectPen(Pen{PS_SOLID, 1, frameColor_});
    DrawOutline(*dc, r);
    const int under = ToDeviceInt(MmToDeviceY(*dc, rect_.y + grid_.GetRowHeights().front()));
    dc->MoveTo(r.left, under);
    dc->LineTo(r.right, under);
    dc->SelectPen(oldPen);
}

// The caller owns the returned block. Throws when the document has no declaration or a line's
// number is out of range; nextY may be null and otherwise receives the block's lower edge.
CDeclaration* CreateDeclaration(CRepDocument& document, double y, double* nextY)
{
    const ReportTessel::ReportDocument* report = document.GetReportDocument();
    const ReportTessel::Declaration* element =
        report != nullptr ? report->GetElementAs<ReportTessel::Declaration>() : nullptr;
    if (element == nullptr) throw VeskError::VeskException(std::string(kWhere) + ", ReportTessel::Declaration is NULL");

    // Checked before anything is built, so a bad line leaves nothing behind.
    const int n = static_cast<int>(element->Lines.size());
    for (const ReportTessel::DeclarationLine& line : element->Lines) {
        if (line.SequenceNumber < 0 || line.SequenceNumber >= n) {
            throw VeskError::VeskException(std::string(kWhere) + ", DeclarationLine object contains wrong sequence number");
        }
    }

    const RepRect body = document.GetBodyRect();
    auto block = std::make_unique<CDeclaration>();
    block->SetPage(document.GetPageCount());
    block->SetRect(body.x, y, body.width, element->Height);
    block->SetPicture(element->SignaturePath);
    NoteIfUnread(document, element->SignaturePath, block->GetPicture());

    const TextStyle titleStyle = ToTextStyle(element->Title.TextParam);
    block->SetTitleBackColor(titleStyle.backColor);
    block->SetTitle(SimpleTableCell{element->Title.Text, titleStyle});
    block->SetResultName(Cell(element->ResultName, element->ResultNameTextParam));
    block->SetResultValue(Cell(element->ResultValue, element->ResultValueTextParam));
    block->SetEngineerName(Cell(element->EngineerName, element->EngineerNameTextParam));
    block->SetEngineerValue(Cell(element->EngineerValue, element->EngineerValueTextParam));
    block->SetEngineerDate(Cell(element->EngineerDate, element->EngineerDateTextParam));
    block->SetApproved(Cell(element->Approved, element->ApprovedTextParam));
    block->SetSigned(Cell(element->Signed, element->SignedTextParam));
    block->SetSignedDate(Cell(element->SignedDate, element->SignedDateTextParam));
    block->SetPrintedName(Cell(element->PrintedName, element->PrintedNameTextParam));
    block->SetPrintedValue(Cell(element->PrintedValue, element->PrintedValueTextParam));

    if (n > 0) {
        std::string text;
        for (int i = 0; i < n; ++i) {
            // Lines are placed by sequence number, not by their order in the list: 2, 0, 1 is
            // written as 0, 1, 2. With 0, 0, 2 the first 0 is used and number 1 leaves an empty
            // line.
            const auto line = std::find_if(element->Lines.begin(), element->Lines.end(),
                                           [i](const ReportTessel::DeclarationLine& l) { return l.SequenceNumber == i; });
            if (line != element->Lines.end()) text += line->Text;
            if (i + 1 < n) text += "\n";
        }
        // The cell holds one style, so the first line in the list, whatever its number, styles the
        // whole text.
        block->SetDeclarationText(Cell(text, element->Lines.front().TextParam));
    }

    std::vector<double> heights;
    block->GetRowHeights(heights);
    // Only the title row is replaced and the others keep the grid's heights, so the block's height
    // may now differ from element->Height.
    heights[0] = element->Title.Height;
    block->SetRowHeights(heights);

    std::vector<double> widths;
    block->GetColumnWidths(widths);
    const double w1 = widths[1];
    const double w2 = widths[2];
    // Column 1 gives half its width to column 2 and their sum is unchanged: 40 and 40 become 20
    // and 60.
    widths[1] = w1 / 2;
    widths[2] = w1 + w2 - w1 / 2;
    // Widths have to be final before the rows grow, because they decide where the text wraps.
    block->SetColumnWidths(widths);
    // A statement longer than the layout was made for (another language's texts, a longer
    // line) wraps onto more lines: its row grows rather than the text running over the rows below.
    block->GrowRowsToText();

    if (nextY != nullptr) *nextY = block->GetRect().y + block->GetRect().height;
    // Ownership is given up only here, so an exception in an earlier step still frees the block.
    return block.release();
}

}  // namespace Generator
