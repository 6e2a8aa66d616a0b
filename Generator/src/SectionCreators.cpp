// The header, summary, location, data and BAC5621 section creators and the table placements.
#include "Generator/SectionCreators.h"

#include "ElementLookup.h"
#include "Generator/Declaration.h"
#include "Generator/PictureObjects.h"
#include "Generator/SimpleTable.h"
#include "Generator/TableConfig.h"
#include "Generator/TextObjects.h"
#include "Generator/VeskException.h"
#include "Tessel/Tessel.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace Generator {

namespace {

// Turns the report's elements into page objects: front page, second page, summary tables, location
// page, data tables and BAC5621 tables. A creator fetches an element, builds a table or box from
// it, sets its page and hands it to the document, which owns it from then on. Objects mostly take
// GetPageCount() as their page before AddPage is called, so the count is the index of the page
// still being filled and AddPage closes it. A running y passes from one object to the next; many
// steps are a nominal 5, and the build runs the page layout afterwards.
template <class List>
auto FindBySequence(const List& list, int sequence) -> decltype(&list.front())
{
    const auto it = std::find_if(list.begin(), list.end(), [sequence](const auto& e) { return e.SequenceNumber == sequence; });
    // The pointer leads into the list itself, so it is valid only as long as the list is. If two
    // entries share a number, the first one is returned.
    return it == list.end() ? nullptr : &*it;
}

// Numbers must lie in 0 to n-1, so a list of three numbered 1, 2, 3 throws at the 3. Duplicates
// pass: 0, 0, 2 is accepted and leaves 1 without an entry, which is why callers still test the
// lookup result for null.
template <class List>
void CheckSequences(const List& list, const std::string& where, const char* what)
{
    const int n = static_cast<int>(list.size());
    for (const auto& entry : list) {
        if (entry.SequenceNumber < 0 || entry.SequenceNumber >= n) {
            throw VeskError::VeskException(where + ", " + what + " object contains wrong sequence number");
        }
    }
}

// Whether the object is a packet table all of whose rows are header rows.
bool ListsNoRows(const CRepObject& object)
{
    // Objects of another kind, such as notes or step tables, answer false and are therefore kept.
    const auto* table = dynamic_cast<const CPacketTable*>(&object);
    if (table == nullptr) return false;
    PacketTableCfg cfg;
    table->GetConfig(cfg);
    int rows = 0;
    cfg.templateTable.GetSize(nullptr, &rows);
    // The template's row count includes the header rows, so two rows with a header count of two
    // means no data.
    return rows <= cfg.headerRowCount;
}

// Adds the object to the document (which owns it from then on) and hands it back.
template <class T>
T* Add(CRepDocument& document, std::unique_ptr<T> object)
{
    // Ownership is let go just before the document takes it. The raw pointer keeps the concrete
    // type, so callers can still read the object after adding it.
    T* raw = object.release();
    document.AddObject(raw);
    return raw;
}

}  // namespace

// --- table placements ----------------------------------------------------------------------

CVertStepTable* PlaceStepTable(CRepDocument& document, double y, const ReportTessel::TableConfig& config,
                               const ReportTessel::TableData& data, double* nextY)
{
    const RepRect body = document.GetBodyRect();
    auto table = std::make_unique<CVertStepTable>();
    table->SetPage(document.GetPageCount());
    table->SetRect(body.x, y, 50, 5);
    StepTableCfg cfg;
    ConvertToStepTableCfg(config, cfg);
    // The configured widths are replaced by equal shares of the body: 180 over four columns gives
    // 45 each. Without columns the loop body doesn't run, so there is no division by zero.
    for (StepTableColumn& column : cfg.columns) column.width = body.width / static_cast<double>(cfg.columns.size());
    table->ApplyConfig(cfg);
    // Set again so that the position and the nominal size hold whatever ApplyConfig did to them.
    // The rows are filled in after this.
    table->SetRect(body.x, y, 50, 5);
    FillStepTableRows(*table, data);
    // The step is 5 however many rows the data has. The y values put the objects in order; they
    // don't reserve the room the filled tables take.
    if (nextY != nullptr) *nextY = y + 5;
    // The caller owns the table until it passes it to AddObject.
    return table.release();
}

CNotes* PlaceNotes(CRepDocument& document, double y, const ReportTessel::TableConfig& config,
                   const ReportTessel::TableData& data, double* nextY)
{
    const RepRect body = document.GetBodyRect();
    StepTableCfg cfg;
    ConvertToStepTableCfg(config, cfg);
    auto notes = std::make_unique<CNotes>();
    notes->SetPage(document.GetPageCount());
    notes->SetRect(body.x, y, body.width, 5);
    if (nextY != nullptr) *nextY = y + 5;

    // Starts from the configuration the notes object already has and takes over only the title,
    // the styles and the row height. The columns of the given configuration are not used.
    StepTableCfg own = notes->GetConfig();
    own.titleHeight = cfg.titleHeight;
    own.title = cfg.title;
    own.titleStyle = cfg.titleStyle;
    own.cellStyle = cfg.cellStyle;
    own.rowHeight = cfg.rowHeight;
    notes->ApplyConfig(own);
    notes->SetRect(body.x, y, body.width, 5);

    std::vector<std::string> texts;
    // Without rows or cells one empty text is put in, so the object still has one note. Otherwise
    // each cell becomes a note of its own, in the order of the cells.
    if (data.RowCount < 1) {
        texts.emplace_back();
    } else {
        for (const ReportTessel::TableCell& cell : data.Cells) texts.push_back(cell.Text);
        if (texts.empty()) texts.emplace_back();
    }
    notes->SetNotes(std::move(texts));
    return notes.release();
}

CPacketTable* PlacePacketTable(CRepDocument& document, double y, const ReportTessel::BlockTableConfig& config,
                               const ReportTessel::BlockTableData& data, double* nextY)
{
    const RepRect body = document.GetBodyRect();
    CPacketTable* table = CreatePacketTable(document, y, config, data);
    // The table is given the full body width and the nominal height here, after its content has
    // been built.
    table->SetRect(body.x, y, body.width, 5);
    if (nextY != nullptr) *nextY = y + 5;
    return table;
}

// --- header pages --------------------------------------------------------------------------

void CHeaderPagesCreator::Create()
{
    // The order matters: the main page may run over several pages, and the second page takes its
    // index from the page count once those have been added.
    CreateMainPage();
    CreateSecondPage();
}

// Works down the page with a running y: page number, logo, title lines, report name, info blocks
// and approval box. Everything up to the report name stays on the first page; info blocks and
// approval may move to further pages.
void CHeaderPagesCreator::CreateMainPage()
{
    static const std::string kWhere = "CHeaderPagesCreator::CreateMainPage";
    CRepDocument& doc = *document_;
    PageSetup setup;
    doc.GetPageSetup(setup);
    // The page itself is added later, so the present count is already its index: 0 in an empty
    // document.
    const int p = doc.GetPageCount();
    const double x = setup.MarginLeft;
    const double contentWidth = setup.Width - setup.MarginLeft - setup.MarginRight;

    const auto& pageNumber = FetchElement<ReportTessel::PageNumber>(doc, kWhere, "PageNumber");
    auto number = std::make_unique<CPageNumber>();
    number->SetPage(p);
    number->SetPrefix(pageNumber.Text);
    number->SetRect(x, setup.MarginTop, 40, 5);
    number->SetTextStyle(ToTextStyle(pageNumber.TextParam));
    number->SetAlignment(0);
    Add(doc, std::move(number));
    double y = setup.MarginTop + 5;

    // A profile without a front-page logo still makes a report: no logo element means no logo.
    if (const auto* logo = FindElement<ReportTessel::FrontPageLogo>(doc)) {
        auto box = std::make_unique<CPictureBox>();
        box->LoadPicture(logo->Path);
        NoteIfUnread(doc, logo->Path, box->GetPicture());
        int size[2] = {0, 0};
        box->GetPictureSize(size);
        // A size of zero means the picture gave nothing to draw. The box is then dropped, y stays
        // below the page number, and the path has already been noted on the document.
        if (size[0] > 0 && size[1] > 0) {
            const RepRect area{x, setup.MarginTop, contentWidth, logo->Height - 1};
            RepRect fitted;
            // The inset of 40 equals the width of the page number's box, which stands in the same
            // band at the top left, so the logo keeps clear of it.
            FitLogo(40, area, size, fitted);
            box->SetPage(p);
            box->SetRect(fitted.x, fitted.y, fitted.width, fitted.height);
            Add(doc, std::move(box));
            // Counted from the top margin and not from y, because logo and page number share the
            // band. A margin of 10, a logo height of 31 and a spacing of 5 put the next line at
            // 45.
            y = setup.MarginTop + logo->Height - 1 + setup.ObjSpacing;
        }
    }

    // Elements are fetched and checked step by step: the first fault in page order is reported.
    const auto& titles = FetchElement<ReportTessel::FrontPageTitleList>(doc, kWhere, "FrontPageTitleList");
    CheckSequences(titles.Lines, kWhere, "FrontPageTitleLine");

    // Lines are placed by sequence number, whatever their order in the list.
    for (int i = 0; i < static_cast<int>(titles.Lines.size()); ++i) {
        const ReportTessel::FrontPageTitleLine* line = FindTitleLine(titles.Lines, i);
        // A gap in the numbers or an empty text takes up no height, so the next line moves up.
        if (line == nullptr || line->Text.empty()) continue;
        auto box = std::make_unique<CTextBox>();
        box->SetPage(p);
        box->SetText(line->Text);
        box->SetTextStyle(ToTextStyle(line->TextParam));
        // A company line too long for the page wraps; the lines below it move down rather than
        // being written over.
        box->SetRect(x, y, contentWidth, line->LineHeight);
        // The text, the style and the provisional rectangle have to be set before this, since
        // wrapping depends on them. A line height of 7 with 5 extra gives a box of 12 and moves y
        // by 12.
        const double height = line->LineHeight + box->ExtraWrappedHeight();
        box->SetRect(x, y, contentWidth, height);
        Add(doc, std::move(box));
        y += height;
    }

    const auto& reportName = FetchElement<ReportTessel::FrontPageReportName>(doc, kWhere, "FrontPageReportName");
    auto name = std::make_unique<CTextBox>();
    name->SetPage(p);
    name->SetRect(x, y, contentWidth, reportName.Height);
    name->SetText(reportName.Text);
    name->SetTextStyle(ToTextStyle(reportName.TextParam));
    Add(doc, std::move(name));
    y += reportName.Height;

    // The front page ends above its footer. A customer address or any entry too long for it goes
    // on over pages of its own (with the data pages' header and footer) instead of running over
    // the footer and off the sheet, and what follows it goes with it.
    const RepRect body = doc.GetBodyRect();
    const double bottom = body.y + body.height;
    const int front = p;
    int page = p;
    // Closes the page being filled and starts the next one at the top of the body. The type
    // belongs to the page being closed: the first one is a front page, later ones are data pages,
    // and the build picks header and footer by that type.
    const auto nextPage = [&] {
        doc.AddPage()->SetType(page == front ? PAGE_TYPE_FRONT : PAGE_TYPE_DATA);
        page = doc.GetPageCount();
        y = body.y;
    };

    const auto& info = FetchElement<ReportTessel::FrontPageInfo>(doc, kWhere, "FrontPageInfo");
    CheckSequences(info.Blocks, kWhere, "FrontPageInfoBlock");
    for (int i = 0; i < static_cast<int>(info.Blocks.size()); ++i) {
        const ReportTessel::FrontPageInfoBlock* block = FindInfoBlock(info.Blocks, i);
        if (block == nullptr) continue;
        // Adds one piece of a block, with its frame if the block has a border. The page is set
        // here because splitting may have moved on since the table was created. A split block gets
        // a frame around each piece.
        const auto addBlock = [&](std::unique_ptr<CSimpleTable> piece) {
            piece->SetPage(page);
            const CSimpleTable* table = Add(doc, std::move(piece));
            if (block->UseBorder == 0) return;
            const RepRect r = table->GetRect();
            auto frame = std::make_unique<CTextBox>();
            frame->SetPage(page);
            // The frame covers the whole table, so a filled background could hide the text inside
            // it.
            frame->SetFillBackground(0);
            frame->SetDrawFrame(1);
            frame->SetFrameColor(static_cast<COLORREF>(block->BorderColor));
            frame->SetFrameWidth(block->BorderWidth);
            // The indents push the frame outwards on each side; the table keeps its place.
            frame->SetRect(r.x - block->BorderIndentLeft, r.y - block->BorderIndentTop,
                           r.width + block->BorderIndentLeft + block->BorderIndentRight,
                           r.height + block->BorderIndentTop + block->BorderIndentBottom);
            Add(doc, std::move(frame));
        };
        // Sets y below the unsplit table. If the loop splits the table, y is worked out again from
        // the part carried over.
        std::unique_ptr<CSimpleTable> table(CreateInfoBlock(*block, y, &y));
        // Leaves room for the lower part of the frame: with the body ending at 270 and an indent
        // of 3, the rows must end by 267.
        const double end = bottom - (block->UseBorder != 0 ? block->BorderIndentBottom : 0.0);
        for (RepRect r = table->GetRect(); r.y + r.height > end; r = table->GetRect()) {
            // The split is told both the room left here and the room on a full page, so it can
            // tell rows that fit on a fresh page from rows that fit on neither.
            TableRowsSplit split = SplitRows(*table, end - r.y, end - body.y);
            // Nothing fits even a page of its own (a line taller than a page): it stays as it is.
            if ((split.head == nullptr && r.y <= body.y) || split.rest == nullptr) {
                // Nothing is left to carry over, so the head becomes the piece that is added after
                // the loop.
                if (split.rest == nullptr) table = std::move(split.head);
                break;
            }
            // No head means that no row fits in the room left; the block then moves on as a whole.
            if (split.head != nullptr) addBlock(std::move(split.head));
            nextPage();
            table = std::move(split.rest);
            // The rest must be moved to the top before the loop reads its rectangle again, or it
            // would be measured against the end from its old place. It keeps its x.
            table->SetPosition(RepPoint{r.x, body.y});
            // With the body starting at 20, a rest 40 high and a spacing of 5, the next object
            // starts at 65. If the rest is still too tall, the next pass replaces this value.
            y = body.y + table->GetRect().height + setup.ObjSpacing;
        }
        // The last piece, or the whole table when no split was needed.
        addBlock(std::move(table));
    }

    const auto& approval = FetchElement<ReportTessel::Approval>(doc, kWhere, "Approval");
    // The box is not split. At y 250 with a height of 30 and a bottom of 270 it moves to a new
    // page. The second condition stops a box taller than a page from leaving an empty page before
    // it.
    if (y + approval.Height > bottom && y > body.y) nextPage();
    auto box = std::make_unique<CTextBox>();
    box->SetPage(page);
    // The box takes the right half of the body.
    box->SetRect(body.x + body.width / 2, y, body.width / 2, approval.Height);
    box->SetText(approval.Text);
    box->SetTextStyle(ToTextStyle(approval.TextParam));
    box->SetDrawFrame(approval.UseBorder);
    box->SetFrameColor(static_cast<COLORREF>(approval.BorderColor));
    box->SetFrameWidth(approval.BorderWidth);
    Add(doc, std::move(box));

    // Closes the last page. Without it the second page's objects would get the same page index as
    // the approval box.
    doc.AddPage()->SetType(page == front ? PAGE_TYPE_FRONT : PAGE_TYPE_DATA);
}

// Builds a table of two columns, name and value, without grid lines, then lets its rows grow to
// their wrapped text. The caller owns the result and sets its page again when adding it, because
// the block may be split over pages.
CSimpleTable* CHeaderPagesCreator::CreateInfoBlock(const ReportTessel::FrontPageInfoBlock& block, double y,
                                                   double* nextY)
{
    static const std::string kWhere = "CHeaderPagesCreator::CreateInfoBlock";
    CheckSequences(block.Lines, kWhere, "FrontPageInfoBlock");
    CRepDocument& doc = *document_;
    PageSetup setup;
    doc.GetPageSetup(setup);
    const RepRect body = doc.GetBodyRect();
    const int n = static_cast<int>(block.Lines.size());

    auto table = std::make_unique<CSimpleTable>();
    table->SetPage(doc.GetPageCount());
    table->SetRect(body.x, y, body.width, 60);
    table->SetGridVisible(0);
    table->SetSize(2, n);

    std::vector<double> heights;
    for (int i = 0; i < n; ++i) {
        if (const auto* line = FindInfoLine(block.Lines, i)) heights.push_back(line->Height);
    }
    // The heights are used only if each row found its line. With the numbers 0, 0, 2 only two
    // heights are collected for three rows, and the heights from SetSize stay.
    if (n > 0 && static_cast<int>(heights.size()) == n) table->SetRowHeights(heights);
    for (int i = 0; i < n; ++i) {
        const auto* line = FindInfoLine(block.Lines, i);
        if (line == nullptr) continue;
        table->SetCell(0, i, SimpleTableCell{line->Name, ToTextStyle(line->NameTextParam)});
        table->SetCell(1, i, SimpleTableCell{line->Value, ToTextStyle(line->ValueTextParam)});
    }
    // A customer, address or appliance too long for its line wraps; the lines below move down
    // rather than being written over. The grown row keeps the room its line left below one line
    // of text, so the line after it stands apart from it as the others do (the sentence about a
    // change of the clocks below the survey's end ran into the recorder's line).
    const std::vector<double> laidOut = table->GetRowHeights();
    // Changes the row heights in the table itself, so the heights as laid out had to be copied
    // before this call.
    GrowRowsToText(*table, 0);
    std::vector<double> grown = table->GetRowHeights();
    const std::vector<double> widths = table->GetColumnWidths();
    for (int i = 0; i < n && static_cast<std::size_t>(i) < std::min(grown.size(), laidOut.size()); ++i) {
        const auto* line = FindInfoLine(block.Lines, i);
        const std::size_t row = static_cast<std::size_t>(i);
        // Rows that didn't grow keep their height, and a row without a line has no style to
        // measure with.
        if (line == nullptr || widths.size() < 2 || grown[row] <= laidOut[row]) continue;
        // One line of its text, without the inset the grown row has already been given.
        const double oneLine = PrintedRowHeight("X", ToTextStyle(line->ValueTextParam), widths[1]) - kTextInsetY;
        // A row laid out at 8 whose single line needs 5 had 3 to spare; grown to 13 it becomes 16.
        // The lower bound of 0 covers rows laid out lower than one line of their text.
        grown[row] += std::max(0.0, laidOut[row] - oneLine);
    }
    table->SetRowHeights(grown);
    // Read back after the final heights are set, so nextY follows the height the block really has,
    // unlike the nominal 5 of the placed tables.
    const RepRect r = table->GetRect();
    if (nextY != nullptr) *nextY = r.y + r.height + setup.ObjSpacing;
    return table.release();
}

void CHeaderPagesCreator::CreateSecondPage()
{
    CRepDocument& doc = *document_;
    double y = doc.GetBodyRect().y;
    // The first argument is a copy of y, so the call can write the next position through the
    // second without disturbing its own start. The same pattern repeats below, and the order of
    // the calls is the order on the page.
    doc.AddObject(CreateEquipmentClasses(y, &y));
    doc.AddObject(CreateSummaryOfReading(y, &y));
    doc.AddObject(CreateEngineerComments(y, &y));
    doc.AddObject(CreateDeclaration(y, &y));
    // Closes the page whose index the four objects took from the page count.
    doc.AddPage();
}

CRepObject* CHeaderPagesCreator::CreateEquipmentClasses(double y, double* nextY)
{
    const auto& e = FetchElement<ReportTessel::EquipmentClass>(*document_, "CHeaderPagesCreator::CreateEquipmentClasses",
                                                               "EquipmentClass");
    return PlaceStepTable(*document_, y, e.Config, e.Data, nextY);
}

CRepObject* CHeaderPagesCreator::CreateSummaryOfReading(double y, double* nextY)
{
    const auto& e = FetchElement<ReportTessel::SummaryReading>(*document_, "CHeaderPagesCreator::CreateSummaryOfReading",
                                                               "SummaryReading");
    return PlacePacketTable(*document_, y, e.Config, e.Data, nextY);
}

CRepObject* CHeaderPagesCreator::CreateEngineerComments(double y, double* nextY)
{
    const auto& e = FetchElement<ReportTessel::EngineerComment>(*document_, "CHeaderPagesCreator::CreateEngineerComments",
                                                                "EngineerComment");
    // The comments are shown as notes and not as a table, so only the title, the styles and the
    // row height of the configuration count.
    return PlaceNotes(*document_, y, e.Config, e.Data, nextY);
}

CRepObject* CHeaderPagesCreator::CreateDeclaration(double y, double* nextY)
{
    // The qualified name is needed: inside the class the plain name would find this member and not
    // the free function.
    return Generator::CreateDeclaration(*document_, y, nextY);
}

// Returns null when no line has the number. CreateMainPage skips such gaps.
const ReportTessel::FrontPageTitleLine* CHeaderPagesCreator::FindTitleLine(
    const std::vector<ReportTessel::FrontPageTitleLine>& lines, int sequence)
{
    return FindBySequence(lines, sequence);
}

const ReportTessel::FrontPageInfoBlock* CHeaderPagesCreator::FindInfoBlock(
    const std::vector<ReportTessel::FrontPageInfoBlock>& blocks, int sequence)
{
    return FindBySequence(blocks, sequence);
}

const ReportTessel::FrontPageInfoLine* CHeaderPagesCreator::FindInfoLine(
    const std::vector<ReportTessel::FrontPageInfoLine>& lines, int sequence)
{
    return FindBySequence(lines, sequence);
}

const ReportTessel::DeclarationLine* CHeaderPagesCreator::FindDeclarationLine(
    const std::vector<ReportTessel::DeclarationLine>& lines, int sequence)
{
    return FindBySequence(lines, sequence);
}

// Scales the picture to fit between the insets, centres it across and aligns it to the top. An
// area at x 20, 170 wide and 30 high with an inset of 40 leaves 90 by 30 from x 60; a 200 by 100
// picture gets scale 0.3, so it is 60 by 30 at x 75. Both picture sizes must be above zero because
// they are divisors; the caller checks this.
void CHeaderPagesCreator::FitLogo(double inset, const RepRect& area, const int pictureSize[2], RepRect& out)
{
    const RepRect inner{area.x + inset, area.y, area.width - 2 * inset, area.height};
    const double w = pictureSize[0];
    const double h = pictureSize[1];
    const double scale = std::min(inner.width / w, inner.height / h);
    out = RepRect{inner.x + (inner.width - w * scale) / 2, area.y, w * scale, h * scale};
}

// --- summary pages -------------------------------------------------------------------------

template <class Element>
CRepObject* CSummarySectionCreator::StepTable(const char* where, const char* name, double y, double* nextY)
{
    const auto& e = FetchElement<Element>(*document_, where, name);
    // This helper passes no nextY on, so y is advanced below and not inside PlaceStepTable.
    CVertStepTable* table = CreateVertStepTable(y, e.Config, e.Data);
    table->SetRect(document_->GetBodyRect().x, y, 50, 5);
    if (nextY != nullptr) *nextY = y + 5;
    return table;
}

// Serves element types whose Config and Data are of the block table kind. The two names passed
// along tell FetchElement who is asking and for what.
template <class Element>
CRepObject* CSummarySectionCreator::PacketTable(const char* where, const char* name, double y, double* nextY)
{
    const auto& e = FetchElement<Element>(*document_, where, name);
    return PlacePacketTable(*document_, y, e.Config, e.Data, nextY);
}

// For callers that keep track of y themselves: no next position is reported.
CVertStepTable* CSummarySectionCreator::CreateVertStepTable(double y, const ReportTessel::TableConfig& config,
                                                            const ReportTessel::TableData& data)
{
    return PlaceStepTable(*document_, y, config, data, nullptr);
}

CPacketTable* CSummarySectionCreator::CreatePacketTable(double y, const ReportTessel::BlockTableConfig& config,
                                                        const ReportTessel::BlockTableData& data)
{
    return PlacePacketTable(*document_, y, config, data, nullptr);
}

CRepObject* CSummarySectionCreator::CreateSetupNotes(double y, double* nextY)
{
    const auto& e =
        FetchElement<ReportTessel::SetupNote>(*document_, "CSummarySectionCreator::CreateSetupNotes", "SetupNote");
    return PlaceNotes(*document_, y, e.Config, e.Data, nextY);
}

// This and the following methods only bind an element type to a table form. When adding one, keep
// the type, the element name and the method name in step, as the names are plain strings the
// compiler can't check against the type.
CRepObject* CSummarySectionCreator::CreateTestInstrument(double y, double* nextY)
{
    return StepTable<ReportTessel::TestInstrument>("CSummarySectionCreator::CreateTestInstrument", "TestInstrument", y,
                                                   nextY);
}

CRepObject* CSummarySectionCreator::CreateApplianceInstrumentation(double y, double* nextY)
{
    return StepTable<ReportTessel::ApplianceInstrumentation>("CSummarySectionCreator::CreateApplianceInstrumentation",
                                                             "ApplianceInstrumentation", y, nextY);
}

CRepObject* CSummarySectionCreator::CreateControllerOffset(double y, double* nextY)
{
    return StepTable<ReportTessel::ControllerOffset>("CSummarySectionCreator::CreateControllerOffset",
                                                     "ControllerOffset", y, nextY);
}

CRepObject* CSummarySectionCreator::CreateSetpoitTemperatureAndTolerance(double y, double* nextY)
{
    return StepTable<ReportTessel::SetpointTolerance>("CSummarySectionCreator::CreateSetpoitTemperatureAndTolerance",
                                                      "SetpointTolerance", y, nextY);
}

CRepObject* CSummarySectionCreator::CreateTestThermocouplesSerialNumbers(double y, double* nextY)
{
    return StepTable<ReportTessel::TcSerial>("CSummarySectionCreator::CreateTestThermocouplesSerialNumbers",
                                             "TcSerial", y, nextY);
}

CRepObject* CSummarySectionCreator::CreateTCCorrectionFactors(double y, double* nextY)
{
    return PacketTable<ReportTessel::TcCorrection>("CSummarySectionCreator::CreateTCCorrectionFactors", "TcCorrection",
                                                   y, nextY);
}

CRepObject* CSummarySectionCreator::CreateRecorderCorrectionFactors(double y, double* nextY)
{
    return PacketTable<ReportTessel::InstrumentCorrection>("CSummarySectionCreator::CreateRecorderCorrectionFactors",
                                                           "InstrumentCorrection", y, nextY);
}

CRepObject* CSummarySectionCreator::CreateSurveyThermocoupleTempDuringMeasurementPeriod(double y, double* nextY)
{
    return PacketTable<ReportTessel::TcTemperature>(
        "CSummarySectionCreator::CreateSurveyThermocoupleTempDuringMeasurementPeriod", "TcTemperature", y, nextY);
}

CRepObject* CSummarySectionCreator::CreateSurveyThermocoupleDeviationsDuringMeasurementPeriod(double y, double* nextY)
{
    return PacketTable<ReportTessel::TcDeviation>(
        "CSummarySectionCreator::CreateSurveyThermocoupleDeviationsDuringMeasurementPeriod", "TcDeviation", y, nextY);
}

CRepObject* CSummarySectionCreator::CreateSurveyControlThermocoupleTempDuringMeasurementPeriod(double y, double* nextY)
{
    return PacketTable<ReportTessel::CTcTemperature>(
        "CSummarySectionCreator::CreateSurveyControlThermocoupleTempDuringMeasurementPeriod", "CTcTemperature", y,
        nextY);
}

CRepObject* CSummarySectionCreator::CreateSurveyControlThermocoupleDeviationsDuringMeasurementPeriod(double y,
                                                                                                   double* nextY)
{
    return PacketTable<ReportTessel::CTcDeviation>(
        "CSummarySectionCreator::CreateSurveyControlThermocoupleDeviationsDuringMeasurementPeriod", "CTcDeviation", y,
        nextY);
}

CRepObject* CSummarySectionCreator::CreateMaxDifferenceAcrossSurveyThermocouples(double y, double* nextY)
{
    return PacketTable<ReportTessel::TcMaxDiff>("CSummarySectionCreator::CreateMaxDifferenceAcrossSurveyThermocouples",
                                                "TcMaxDiff", y, nextY);
}

CRepObject* CSummarySectionCreator::CreateRampUpTime(double y, double* nextY)
{
    return PacketTable<ReportTessel::RampUpTimeTable>("CSummarySectionCreator::CreateRampUpTime", "RampUpTimeTable", y,
                                                      nextY);
}

CRepObject* CSummarySectionCreator::CreateLagTime(double y, double* nextY)
{
    return PacketTable<ReportTessel::LagTimeTable>("CSummarySectionCreator::CreateLagTime", "LagTimeTable", y, nextY);
}

// The threshold is text and goes through the notes form, unlike its neighbours, so the check for
// tables without rows in Create doesn't apply to it.
CRepObject* CSummarySectionCreator::CreateMonitoringThreshold(double y, double* nextY)
{
    const auto& e = FetchElement<ReportTessel::Threshold>(*document_, "CSummarySectionCreator::CreateMonitoringThreshold",
                                                          "Threshold");
    return PlaceNotes(*document_, y, e.Config, e.Data, nextY);
}

CRepObject* CSummarySectionCreator::CreateMaximumOver_UnderShutOnRamp(double y, double* nextY)
{
    return PacketTable<ReportTessel::MaxOverShoot>("CSummarySectionCreator::CreateMaximumOver_UnderShutOnRamp",
                                                   "MaxOverShoot", y, nextY);
}

// Fills three parts in turn: a page of setup tables, the location page, and a page of result
// tables. Each part is closed before the next one starts, since the next takes its page index from
// the count.
void CSummarySectionCreator::Create()
{
    CRepDocument& doc = *document_;
    using Method = CRepObject* (CSummarySectionCreator::*)(double, double*);
    // The order in this list is the order on the page. An entry needs the common signature of a
    // start position and a pointer for the next one.
    static constexpr Method kFirstPage[] = {
        &CSummarySectionCreator::CreateSetupNotes,
        &CSummarySectionCreator::CreateTestInstrument,
        &CSummarySectionCreator::CreateApplianceInstrumentation,
        &CSummarySectionCreator::CreateControllerOffset,
        &CSummarySectionCreator::CreateSetpoitTemperatureAndTolerance,
        &CSummarySectionCreator::CreateTestThermocouplesSerialNumbers,
        &CSummarySectionCreator::CreateTCCorrectionFactors,
        &CSummarySectionCreator::CreateRecorderCorrectionFactors,
    };
    double y = doc.GetBodyRect().y;
    // Each object is built at the present y, moves y on and goes straight to the document.
    for (const Method method : kFirstPage) doc.AddObject((this->*method)(y, &y));
    doc.AddPage();

    // This creator adds its own page, so none is added here.
    CLocationBlockPagesCreator(document_).Create();

    struct Entry {
        Method method;
        unsigned bit;  // 0: always
    };
    // Also in page order. An entry with a bit is built only if the report's section bits contain
    // it.
    static constexpr Entry kSecondPage[] = {
        {&CSummarySectionCreator::CreateSurveyThermocoupleTempDuringMeasurementPeriod, 0},
        {&CSummarySectionCreator::CreateSurveyThermocoupleDeviationsDuringMeasurementPeriod, 0},
        {&CSummarySectionCreator::CreateSurveyControlThermocoupleTempDuringMeasurementPeriod, ReportTessel::content::kControlTables},
        {&CSummarySectionCreator::CreateSurveyControlThermocoupleDeviationsDuringMeasurementPeriod, ReportTessel::content::kControlTables},
        {&CSummarySectionCreator::CreateMaxDifferenceAcrossSurveyThermocouples, 0},
        {&CSummarySectionCreator::CreateRampUpTime, ReportTessel::content::kRampUpTimes},
        {&CSummarySectionCreator::CreateLagTime, ReportTessel::content::kLagTimes},
        {&CSummarySectionCreator::CreateMonitoringThreshold, 0},
        {&CSummarySectionCreator::CreateMaximumOver_UnderShutOnRamp, 0},
    };
    PageSetup setup;
    doc.GetPageSetup(setup);
    y = doc.GetBodyRect().y;
    for (const Entry& entry : kSecondPage) {
        // Tested before the method is called, so the element of a table that wasn't chosen isn't
        // even fetched.
        if (entry.bit != 0 && (setup.SectionBits & entry.bit) == 0) continue;
        // Kept apart from y so that a table dropped below leaves no gap on the page.
        double next = y;
        // Held by a smart pointer because the object may be dropped; the skip below then frees it.
        // The document takes it over only once it is kept.
        std::unique_ptr<CRepObject> object((this->*entry.method)(y, &next));
        // The control thermocouples' tables of a survey without control thermocouples would
        // print a title over setpoint headers with no row under them: nothing to read, so the
        // page goes on with the next table.
        if (ListsNoRows(*object)) continue;
        doc.AddObject(object.release());
        y = next;
    }
    doc.AddPage();
}

// --- location page -------------------------------------------------------------------------

void CLocationBlockPagesCreator::Create()
{
    CRepDocument& doc = *document_;
    PageSetup setup;
    doc.GetPageSetup(setup);
    const double bodyY = doc.GetBodyRect().y;
    double gap = setup.ObjSpacing;
    double next = bodyY;
    // Null means the picture is switched off for this report.
    CRepObject* locations = CreateThermocoupleLocations(bodyY, &next);
    if (locations != nullptr) {
        doc.AddObject(locations);
    } else {
        // Without the block the dimensions start right at the top of the body, with no spacing
        // before them.
        gap = 0;
        next = bodyY;
    }
    double afterDimensions = 0;
    // If the block ends at 140 and the spacing is 5, the dimensions start at 145 and end at 160,
    // and the comments start at 165.
    doc.AddObject(CreateDimensions(next + gap, &afterDimensions));
    // Nothing follows the comments on this page, so the next position isn't asked for.
    doc.AddObject(CreateComments(afterDimensions + setup.ObjSpacing, nullptr));
    doc.AddPage();
}

// Builds the block in a fixed order: first the rectangle, then texts, styles and part heights,
// then the fit of the note row, and last the picture.
CRepObject* CLocationBlockPagesCreator::CreateThermocoupleLocations(double y, double* nextY)
{
    const auto& e = FetchElement<ReportTessel::AppliancePicture>(
        *document_, "CLocationBlockPagesCreator::CreateThermocoupleLocations", "AppliancePicture");
    if (e.PictureEnabled == 0) return nullptr;
    const RepRect body = document_->GetBodyRect();
    auto block = std::make_unique<CThermocoupleLocations>();
    block->SetPage(document_->GetPageCount());
    // Half the body height is a starting value. The height setters below replace the parts; a
    // height that isn't positive is ignored and keeps the value it has here.
    block->SetRect(body.x, y, body.width, body.height / 2);
    block->SetTitleStyle(ToTextStyle(e.Title.TextParam));
    block->SetTitle(e.Title.Text);
    block->SetTitleHeight(e.Title.Height);
    block->SetNoteHeight(e.NoteHeight);
    block->SetCaptionStyle(ToTextStyle(e.NoteNameTextParam));
    block->SetNoteCaption(e.NoteName);
    block->SetNoteStyle(ToTextStyle(e.NoteValueTextParam));
    block->SetNoteText(e.NoteText);
    block->SetPictureHeight(e.PictureHeight);
    // Must come after the texts, the styles and the heights, because it measures the first two and
    // moves height between the parts. A later SetPictureHeight would undo the share taken from the
    // picture.
    block->FitNoteToText();
    block->LoadPicture(e.PicturePath);
    // A picture that can't be read doesn't stop the report: the block stays with its title and
    // note, and the path is noted on the document.
    NoteIfUnread(*document_, e.PicturePath, block->GetPicture());
    block->SetBackColor(RGB(255, 255, 255));
    // Read back because the setters may have changed the height given at the start.
    const RepRect r = block->GetRect();
    if (nextY != nullptr) *nextY = r.y + r.height;
    return block.release();
}

CRepObject* CLocationBlockPagesCreator::CreateDimensions(double y, double* nextY)
{
    const auto& e = FetchElement<ReportTessel::Dimension>(*document_, "CLocationBlockPagesCreator::CreateDimensions",
                                                          "Dimension");
    const RepRect body = document_->GetBodyRect();
    auto table = std::make_unique<CSimpleTable>();
    table->SetPage(document_->GetPageCount());
    table->SetRect(body.x, y, body.width, 15);
    // Four columns and three rows: a title row merged across all columns, and two rows for the
    // values.
    table->SetSize(4, 3);
    table->AddMerge(0, 0, 3, 0);
    // Only the title and its style are taken from the configuration; the table has its own fixed
    // shape.
    StepTableCfg cfg;
    ConvertToStepTableCfg(e.Config, cfg);
    table->SetCell(0, 0, SimpleTableCell{cfg.title, cfg.titleStyle});
    // The two value rows hold eight cells. Fewer leave the remaining ones unset, and any beyond
    // the eighth are not shown.
    const std::size_t cells = std::min<std::size_t>(e.Data.Cells.size(), 8);
    for (std::size_t i = 0; i < cells; ++i) {
        const ReportTessel::TableCell& cell = e.Data.Cells[i];
        // Cells run along the rows: index 5 goes to column 1, row 2, just below index 1.
        table->SetCell(static_cast<int>(i % 4), 1 + static_cast<int>(i / 4),
                       SimpleTableCell{cell.Text, ToTextStyle(cell.TextParam)});
    }
    if (nextY != nullptr) *nextY = y + 15;
    return table.release();
}

CRepObject* CLocationBlockPagesCreator::CreateComments(double y, double* nextY)
{
    const auto& e = FetchElement<ReportTessel::LocationComment>(*document_, "CLocationBlockPagesCreator::CreateComments",
                                                                "LocationComment");
    const RepRect body = document_->GetBodyRect();
    auto table = std::make_unique<CVertStepTable>();
    table->SetPage(document_->GetPageCount());
    table->SetRect(body.x, y, 50, 5);
    StepTableCfg cfg;
    ConvertToStepTableCfg(e.Config, cfg);
    // The first column gets 30 and the others share the rest: 180 with four columns gives 50 each.
    // The check keeps a single column from dividing by zero and leaves its configured width.
    if (cfg.columns.size() > 1) {
        const double rest = (body.width - 30) / static_cast<double>(cfg.columns.size() - 1);
        for (std::size_t i = 0; i < cfg.columns.size(); ++i) cfg.columns[i].width = i == 0 ? 30.0 : rest;
    }
    // Gives the header row no height. It has to be set before ApplyConfig to take effect.
    cfg.headerRowHeight = 0;
    table->ApplyConfig(cfg);
    const RepRect r = table->GetRect();
    // Only the height goes back to the nominal 5; position and width stay as the configuration
    // left them. The rows are filled afterwards.
    table->SetRect(r.x, r.y, r.width, 5);
    if (nextY != nullptr) *nextY = y + 5;
    FillStepTableRows(*table, e.Data);
    return table.release();
}

// --- data and BAC5621 sections -------------------------------------------------------------

void CDataSectionCreator::Create()
{
    CRepDocument& doc = *document_;
    const auto& list = FetchElement<ReportTessel::DataTableList>(doc, "CDataSectionCreator::Create", "DataTableList");
    // Each table gets a page of its own. An empty list adds no page at all.
    for (const ReportTessel::DataValueTable& t : list.Tables) {
        CPacketTable* table = CreatePacketTable(doc, doc.GetBodyRect().y, t.Config, t.Data);
        // Set before AddPage, while the count is still the index of the page about to be added.
        table->SetPage(doc.GetPageCount());
        doc.AddObject(table);
        doc.AddPage();
    }
}

// Stacks all tables but the last on shared pages, starting a new page when one doesn't fit, and
// puts the last table on a page of its own. A single table goes straight to that last step, and an
// empty list adds nothing.
void CBAC5621SectionCreator::Create()
{
    CRepDocument& doc = *document_;
    const auto& list =
        FetchElement<ReportTessel::BAC5621TableList>(doc, "CBAC5621SectionCreator::Create", "BAC5621TableList");
    const std::size_t n = list.Tables.size();
    const RepRect body = doc.GetBodyRect();
    if (n > 1) {
        double y = body.y;
        doc.AddPage();
        // Here the page is added before its tables, so its index is the count minus one, unlike in
        // the other creators.
        int current = doc.GetPageCount() - 1;
        // Written as j + 1 < n to leave out the last table without subtracting from an unsigned
        // count.
        for (std::size_t j = 0; j + 1 < n; ++j) {
            CPacketTable* t = CreatePacketTable(doc, y, list.Tables[j].Config, list.Tables[j].Data);
            const RepRect r = t->GetRect();
            // The first table stays on its page even if it is too tall, since moving it would
            // leave an empty page. A table that ends exactly at the bottom of the body counts as
            // not fitting.
            if (body.y + body.height > r.y + r.height || j == 0) {
                t->SetPage(current);
            } else {
                doc.AddPage();
                current = doc.GetPageCount() - 1;
                t->SetPage(current);
                y = body.y;
                // The table was built at the old y, so it is moved to the top of the new page with
                // its size unchanged.
                t->SetRect(r.x, body.y, r.width, r.height);
            }
            doc.AddObject(t);
            // Taken from the table's final place, which may be the new page: a start of 20 and a
            // height of 100 put the next table at 125.
            y = t->GetRect().y + r.height + 5;
        }
    }
    if (n > 0) {
        // Back to the usual order: the count is the index of the page that AddPage adds after the
        // table.
        const int p = doc.GetPageCount();
        CPacketTable* t = CreatePacketTable(doc, body.y, list.Tables[n - 1].Config, list.Tables[n - 1].Data);
        t->SetPage(p);
        doc.AddObject(t);
        doc.AddPage();
    }
}

}  // namespace Generator
