// Page headers and footers, built from the page setup and the report document's elements.
#include "Generator/PageHeaders.h"

#include "Generator/PictureObjects.h"
#include "Generator/SimpleTable.h"
#include "Generator/TextObjects.h"
#include "Tessel/PageElements.h"
#include "Tessel/ReportDocument.h"
#include "Tessel/TextElements.h"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace Generator {

namespace {

// Builds page headers and footers as composites of positioned text boxes, page numbers, a table
// and a logo. Each constructor reads the page setup and report elements through the CRepDocument
// singleton, works out its rectangle and appends finished children, so both must be in place
// before construction; a missing required element ends it with an exception. Drawing then walks
// the children in the order they were appended. The SetRect overrides ignore their arguments and
// derive the rectangle from the page setup again, leaving the children where the constructor put
// them.
constexpr double kPageNumberWidth = 40;   // header page number, mm
constexpr double kPageNumberHeight = 4;
constexpr double kFooterNumberWidth = 30;  // footer page number, mm
constexpr double kFooterNumberHeight = 5;

PageSetup CurrentSetup()
{
    PageSetup setup;
    CRepDocument::GetInstance()->GetPageSetup(setup);
    return setup;
}

// The element of type T from the report document being built; missing: the generator exception
// "<where>, ReportTessel::<name> is NULL".
template <class T>
T& RequireElement(const char* where, const char* name)
{
    const ReportTessel::ReportDocument* report = CRepDocument::GetInstance()->GetReportDocument();
    // No report document and a report without the element both leave null here, so callers need no
    // check of their own on the returned reference.
    T* element = report != nullptr ? report->GetElementAs<T>() : nullptr;
    if (element == nullptr) throw VeskError::VeskException(std::string(where) + ", ReportTessel::" + name + " is NULL");
    return *element;
}

std::unique_ptr<CTextBox> FooterText(const ReportTessel::TextElement& element, const RepRect& r)
{
    auto box = std::make_unique<CTextBox>();
    box->SetRect(r.x, r.y, r.width, r.height);
    box->SetText(element.Text);
    box->SetTextStyle(ToTextStyle(element.TextParam));
    box->SetFillBackground(0);
    // The footer's height is fixed at the foot of the sheet: a text that needs more lines than it
    // holds would run off the page.
    box->SetShrinkToFit(1);
    return box;
}

std::unique_ptr<CPageNumber> FooterPageNumber(const ReportTessel::TextElement& element, const PageSetup& setup,
                                              double x)
{
    auto number = std::make_unique<CPageNumber>();
    number->SetPrefix(element.Text);
    // The top follows from the number's own height, not the footer's, so the number ends on the
    // bottom margin: a 297 mm sheet with a 10 mm margin puts it from 282 to 287.
    number->SetRect(x, setup.Height - setup.MarginBottom - kFooterNumberHeight, kFooterNumberWidth,
                    kFooterNumberHeight);
    number->SetMode(2);
    number->SetTextStyle(ToTextStyle(element.TextParam));
    number->SetFillBackground(0);
    number->SetAlignment(static_cast<int>(DT_CENTER));
    return number;
}

}  // namespace

RepRect HeaderRect(const PageSetup& s)
{
    return RepRect{s.MarginLeft, s.MarginTop, s.Width - s.MarginLeft - s.MarginRight, s.HeaderHeight};
}

RepRect FooterRect(const PageSetup& s)
{
    return RepRect{s.MarginLeft, s.Height - s.MarginBottom - s.FooterHeight, s.Width - s.MarginLeft - s.MarginRight,
                   s.FooterHeight};
}

// --- CCompositeObject --------------------------------------------------------------------

void CCompositeObject::DrawContent(DeviceContext* dc)
{
    for (const auto& child : children_) child->DrawContent(dc);
}

// An index out of range gives null; otherwise the composite keeps ownership of the returned child.
CRepObject* CCompositeObject::GetChild(int i) const
{
    return i >= 0 && i < GetChildCount() ? children_[static_cast<std::size_t>(i)].get() : nullptr;
}

// --- CDataPageHeader ---------------------------------------------------------------------

CDataPageHeader::CDataPageHeader()
{
    static constexpr const char* kWhere = "CDataPageHeader::CDataPageHeader";
    const PageSetup setup = CurrentSetup();
    rect_ = HeaderRect(setup);
    double y = setup.MarginTop;

    const auto& numberElement = RequireElement<ReportTessel::PageNumber>(kWhere, "PageNumber");
    auto number = std::make_unique<CPageNumber>();
    number->SetPrefix(numberElement.Text);
    number->SetRect(setup.MarginLeft, setup.MarginTop, kPageNumberWidth, kPageNumberHeight);
    number->SetTextStyle(ToTextStyle(numberElement.TextParam));
    number->SetAlignment(static_cast<int>(DT_LEFT));
    number->SetMode(0);
    y = setup.MarginTop + kPageNumberHeight;

    const auto& header = RequireElement<ReportTessel::PageHeader>(kWhere, "PageHeader");
    // Two thirds of the whole sheet, not of the space between the margins: with a 210 mm sheet and
    // side margins of 20 and 10, the table takes 140 of 180 mm and leaves 40 for the logo.
    const double width = setup.Width * 2 / 3;
    auto name = std::make_unique<CTextBox>();
    name->SetText(header.ReportName);
    name->SetRect(setup.MarginLeft, y, width, header.ReportNameHeight);
    name->SetTextStyle(ToTextStyle(header.ReportNameTextParam));
    Append(std::move(name));
    y += header.ReportNameHeight;

    const int lineCount = static_cast<int>(header.Lines.size());
    auto table = std::make_unique<CSimpleTable>();
    // The table gets what the page number, the report name and the bottom margin leave of the
    // header: top margin 10, header height 30, name height 6 and bottom margin 2 put y at 20 and
    // the height at 18.
    table->SetRect(setup.MarginLeft, y, width, setup.MarginTop + setup.HeaderHeight - y - setup.HeaderBottomMargin);
    table->SetGridVisible(0);
    table->SetSize(2, lineCount);
    // Sequence numbers are zero-based rows and are checked before a cell is filled: with three
    // lines, 0 to 2 pass and 3 throws.
    for (const ReportTessel::PageHeaderLine& line : header.Lines) {
        if (line.SequenceNumber < 0 || line.SequenceNumber >= lineCount)
            throw VeskError::VeskException(
                "CDataPageHeader::CDataPageHeader(), PageHeaderLine object contains wrong sequence number");
    }
    // Rows follow the sequence number, not the order in the list. The first line with a number
    // wins: numbers 0, 0, 2 fill row 0 from the first line, leave row 1 unset and fill row 2 from
    // the last.
    for (int row = 0; row < lineCount; ++row) {
        for (const ReportTessel::PageHeaderLine& line : header.Lines) {
            if (line.SequenceNumber != row) continue;
            table->SetCell(0, row, SimpleTableCell{line.Name, ToTextStyle(line.NameTextParam)});
            table->SetCell(1, row, SimpleTableCell{line.Value, ToTextStyle(line.ValueTextParam)});
            break;
        }
    }
    // The header has room for one line a row: a customer or appliance too long for it would
    // wrap over the row below on every page. It is cut short with dots instead; the front page
    // shows it whole.
    const std::vector<double> columnWidths = table->GetColumnWidths();
    DeviceContext& dc = MeasuringContext();
    const int inset = TruncatePlusHalf(MmToDeviceX(dc, kTextInsetX));
    for (int row = 0; row < lineCount; ++row) {
        for (int column = 0; column < 2; ++column) {
            std::optional<SimpleTableCell> cell = table->GetCell(column, row);
            if (!cell || cell->text.empty()) continue;
            // Room is counted in device units less the inset on both sides: a column of 560 units
            // with an inset of 8 leaves 544.
            const int room = static_cast<int>(MmToDeviceX(dc, columnWidths[static_cast<std::size_t>(column)])) - 2 * inset;
            // Text width depends on the selected font, so the cell's own font goes in before
            // measuring; the old one is put back because the next cell uses the same context.
            const LOGFONTA oldFont = dc.SelectFont(DeviceFont(cell->style.font, dc));
            table->SetCellText(column, row, FitOnOneLine(dc, cell->text, room));
            dc.SelectFont(oldFont);
        }
    }
    // Read before the table is moved into Append, as the pointer must not be used afterwards; the
    // logo needs this width.
    const double tableWidth = table->GetRect().width;
    Append(std::move(table));

    if (header.LogoEnabled != 0) {
        auto logo = std::make_unique<CPictureBox>();
        logo->LoadPicture(header.LogoPath);
        NoteIfUnread(*CRepDocument::GetInstance(), header.LogoPath, logo->GetPicture());
        int size[2] = {0, 0};
        logo->GetPictureSize(size);
        if (size[0] != 0 && size[1] != 0) {
            const double freeWidth = rect_.width - tableWidth;
            const double freeHeight = setup.HeaderHeight - setup.HeaderBottomMargin;
            // The smaller ratio fits both directions and keeps the proportions: a 400 by 200
            // picture in 40 by 28 mm gives 0.1 and 0.14, so it is drawn 40 by 20, flush with the
            // header's right edge.
            const double scale = std::min(freeWidth / size[0], freeHeight / size[1]);
            // No room left beside the table: no logo rather than one drawn mirrored or nowhere.
            if (scale > 0 && std::isfinite(scale)) {
                logo->SetRect(rect_.x + rect_.width - size[0] * scale, setup.MarginTop, size[0] * scale,
                              size[1] * scale);
                Append(std::move(logo));
            }
        }
    }
    Append(std::move(number));
}

void CDataPageHeader::SetRect(double, double, double, double) { rect_ = HeaderRect(CurrentSetup()); }

// --- footers ---------------------------------------------------------------------------

CFooterBase::CFooterBase(const char* where, bool withRightPart)
{
    const PageSetup setup = CurrentSetup();
    rect_ = FooterRect(setup);
    // The number sits in the middle with equal parts beside it: a footer 180 wide starting at x 20
    // gives parts of 75, so left text runs from 20 to 95, the number to 125 and the right text to
    // 200.
    const double part = rect_.width / 2 - kFooterNumberWidth / 2;
    const auto& left = RequireElement<ReportTessel::PageFooterLeft>(where, "PageFooterLeft");
    Append(FooterText(left, RepRect{rect_.x, rect_.y, part, setup.FooterHeight}));
    // Without the right part its element is not looked up, so a report may lack it; the left text
    // and the number keep their places.
    if (withRightPart) {
        const auto& right = RequireElement<ReportTessel::PageFooterRight>(where, "PageFooterRight");
        Append(FooterText(right, RepRect{rect_.x + part + kFooterNumberWidth, rect_.y, part, setup.FooterHeight}));
    }
    const auto& centre = RequireElement<ReportTessel::PageFooterCenter>(where, "PageFooterCenter");
    Append(FooterPageNumber(centre, setup, rect_.x + part));
}

void CFooterBase::SetRect(double, double, double, double) { rect_ = FooterRect(CurrentSetup()); }

CPageFooter::CPageFooter() : CFooterBase("CPageFooter::CPageFooter", true) {}

CSummaryTrendPageFooter::CSummaryTrendPageFooter()
    : CFooterBase("CSummaryTrendPageFooter::CSummaryTrendPageFooter", false)
{
}

}  // namespace Generator
