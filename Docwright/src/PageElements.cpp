// Front page, page header, footers, approval and page number elements.
#include <memory>

#include "Docwright/Builders.h"
#include "Docwright/CalcContext.h"
#include "Docwright/Docwright.h"
#include "Docwright/ReportText.h"
#include "Tessel/PageElements.h"
#include "Tessel/TextElements.h"
#include "platform/systemtime.h"

namespace Docwright {
namespace {

using ReportTessel::TextParamDef;

// The program version the left footer's "$Version" stands for.
constexpr char kVersion[] = "2.0.7695.0430";

// Returns the converted style by value, so a caller can set an element's style in one expression.
// The pointer comes from a layout record, and the callers bind that record before they ask it for
// its style.
TextParamDef Style(const VeskDb::VeTextParam* style)
{
    TextParamDef out;
    ToTextParamDef(&out, style);
    return out;
}

// Takes the first logo of the type in list order, so a second one of the same type has no effect.
// The front page asks for type 0, the page header for type 1. The result points into
// `definition.LogoList` and is good only as long as that list stays unchanged; null means no logo
// of this type.
const VeskReportDef::LogoParam* FirstLogo(const VeskReportDef& definition, int type)
{
    for (const VeskReportDef::LogoParam& logo : definition.LogoList)
        if (logo.Type == type) return &logo;
    return nullptr;
}

// Reads a single-row layout and binds it; the first non-zero code.
template <class Record, class Get, class Bind>
int ReadBound(Record& record, Get get, Bind bind)
{
    // The order matters: `bind` works on the record that `get` has just filled, so it is not run
    // when the read fails.
    if (const int rc = get(&record); rc != CALC_OK) return rc;
    return bind(&record);
}

// A text element of one layout text style: read, bound, filled with text, stored.
template <class Element, class Record>
int StoreText(ReportDocument* document, int (*get)(Record*), int (*bind)(Record*), const std::string& text)
{
    // The record type of the two functions decides which layout is read. A failing read or bind
    // returns before the element exists, so the document is left untouched.
    Record layout;
    if (const int rc = ReadBound(layout, get, bind); rc != CALC_OK) return rc;
    auto element = std::make_unique<Element>();
    element->Text = text;
    element->TextParam = Style(layout.TextParamPtr.Get());
    // Up to this point the unique_ptr frees the element on any way out; release() ends that and
    // passes the raw pointer on to the document.
    document->SetElement(element.release());
    return CALC_OK;
}

// Gives its return code through `rc` and an empty text when the profile cannot be read, so a
// caller must look at `rc` before it uses the text. The page header and the front page both take
// the name from here, which keeps the two the same.
std::string ReportName(const VeskReportDef& definition, int* rc)
{
    VeskDb::Profile profile;
    *rc = VeskDb::DbGetProfile(&profile, &definition.ProfileName);
    if (*rc != CALC_OK) return {};
    // A survey loaded from a retained report names no profile, and a profile made in the program
    // names no report: both carry the shipped report name rather than none.
    return TranslateReportText(profile.ReportNameTextKey.empty() ? "ReportName.Survey" : profile.ReportNameTextKey);
}

// `kind` is the LineId of a front page layout line. An id without a case gives an empty value, so
// such a line still appears with its name. Id 15, the survey result, also needs a style of its own
// and is therefore handled by ResultValue instead.
std::string InfoValue(const VeskReportDef& d, int kind)
{
    switch (kind) {
    case 0: return d.ReportNumber;
    case 1: return d.CustomerName;
    case 2: return d.CustomerAddress;
    case 3: return d.ApplianceId;
    case 4: return d.ApplianceManufacturer;
    case 5: return d.ApplianceModel;
    case 6: return d.ApplianceSerial;
    case 7: return d.InstrumentType;
    case 8: return d.TestSpecification;
    case 9: return DateTimeToText(d.ReportStart);
    case 10: return DateTimeToText(d.ReportEnd);
    // Both names share one line: instrument "A" with group "B" reads "A : B".
    case 11: return d.DataSource1.InstrumentName + " : " + d.DataSource1.GroupName;
    case 12:  // the due date of the next survey; one not set shows nothing
        return platform::IsTimeNotSet(d.SurveyDate) ? std::string() : DateToText(d.SurveyDate);
    case 13: return d.Engineer;
    case 14: return d.GeneratedBy;
    default: return {};
    }
}

// Each change of the recording's clock within the report period, as sentences below `value`.
void AppendClockChanges(const VeskReportDef& d, std::string& value)
{
    // Without a clock, or with a start or end that is no valid time, there is no period to search
    // for changes and `value` stays as it was.
    const RecordingClock* clock = GetCalcContext()->MeasuredClock();
    if (clock == nullptr || !platform::IsValidSystemTime(d.ReportStart) || !platform::IsValidSystemTime(d.ReportEnd))
        return;
    // Both ends go through the same context's InstantMs, so the period and its clock are measured
    // on one scale.
    const std::string changes =
        ClockChangeText(*clock, GetCalcContext()->InstantMs(d.ReportStart), GetCalcContext()->InstantMs(d.ReportEnd));
    // The line break is added only together with a text; a period without changes must not leave a
    // blank line below the date.
    if (!changes.empty()) value += "\n" + changes;
}

// The survey result line: its text and style by the verdict; left as it is when the result
// layout cannot be read.
void ResultValue(const VeskReportDef& definition, ReportTessel::FrontPageInfoLine& line)
{
    VeskDb::VeResult layout;
    // A failure here is not passed on: the report is still made, and the line keeps the value
    // style its own layout row gave it.
    if (ReadBound(layout, VeskDb::DbGetVeResult, VeskDb::DbBindVeResult) != 0) return;
    if (definition.Result == VeskReportDef::RESULT_PASS) {
        line.Value = TranslateReportText("ReportResult.Pass");
        line.ValueTextParam = Style(layout.PassValueTextParamPtr.Get());
    } else if (definition.Result == VeskReportDef::RESULT_FAIL) {
        line.Value = TranslateReportText("ReportResult.Fail");
        line.ValueTextParam = Style(layout.FailValueTextParamPtr.Get());
    } else {
        // Each verdict other than pass or fail ends here, so a result that was never set also gets
        // this text and style.
        line.Value = TranslateReportText("ReportResult.Determined");
        line.ValueTextParam = Style(layout.DeterminValueTextParamPtr.Get());
    }
}

}  // namespace

// There are three outcomes. Without a logo of type 0 no element is stored and the call succeeds; a
// logo switched off stores an element with its default height and path; one switched on stores the
// layout's height and the logo's path.
int CreateFrontPageLogo(ReportDocument* document, const VeskReportDef* definition)
{
    if (document == nullptr || definition == nullptr) return CALC_BAD_ARGUMENT;
    const VeskReportDef::LogoParam* logo = FirstLogo(*definition, 0);
    if (logo == nullptr) return CALC_OK;
    auto element = std::make_unique<ReportTessel::FrontPageLogo>();
    // The layout is read only for a logo that is switched on, so an unreadable logo layout cannot
    // stop a report that shows none.
    if (logo->Enabled != 0) {
        VeskDb::VeFrontPageLogo layout;
        if (const int rc = VeskDb::DbGetVeFrontPageLogo(&layout); rc != CALC_OK) return rc;
        element->Height = layout.Height;
        element->Path = logo->Path;  // the layout's own path is not used
    }
    document->SetElement(element.release());
    return CALC_OK;
}

// Builds two title lines, each from a layout row of its own. If either row fails to read or bind,
// the whole list is dropped and its code returned, so a title with one line is never stored.
int CreateFrontPageTitleList(ReportDocument* document, const VeskReportDef* definition)
{
    if (document == nullptr || definition == nullptr) return CALC_BAD_ARGUMENT;
    const std::string* texts[] = {&definition->CompanyInfo1, &definition->CompanyInfo2};
    auto element = std::make_unique<ReportTessel::FrontPageTitleList>();
    for (int i = 1; i <= 2; ++i) {
        // A fresh record for each pass keeps values of row 1 from showing through in row 2.
        VeskDb::VeFrontPageTitleLine layout;
        if (const int rc = VeskDb::DbGetVeFrontPageTitleLine(&layout, i); rc != CALC_OK) return rc;
        if (const int rc = VeskDb::DbBindVeFrontPageTitleLine(&layout); rc != CALC_OK) return rc;
        ReportTessel::FrontPageTitleLine line;
        line.SequenceNumber = layout.SequenceNumber;
        // Layout rows are keyed from 1, the array from 0: row 2 takes texts[1], which is
        // CompanyInfo2.
        line.Text = *texts[i - 1];
        line.LineHeight = layout.LineHeight;
        line.TextParam = Style(layout.TextParamPtr.Get());
        element->Lines.push_back(line);
    }
    document->SetElement(element.release());
    return CALC_OK;
}

int CreatePageHeader(ReportDocument* document, const VeskReportDef* definition)
{
    if (document == nullptr || definition == nullptr) return CALC_BAD_ARGUMENT;
    int rc = 0;
    const std::string reportName = ReportName(*definition, &rc);
    if (rc != CALC_OK) return rc;
    VeskDb::VePageHeader header;
    // The || stops at the first failure, so the header is bound only after a good read and `rc`
    // holds the code of the step that failed.
    if ((rc = VeskDb::DbGetVePageHeader(&header, 1)) != CALC_OK || (rc = VeskDb::DbBindVePageHeader(&header)) != CALC_OK)
        return rc;
    std::list<VeskDb::VePageHeaderLine> rows;
    if ((rc = VeskDb::DbGetVePageHeaderLineList(&rows)) != CALC_OK) return rc;

    auto element = std::make_unique<ReportTessel::PageHeader>();
    element->ReportName = reportName;
    element->ReportNameHeight = header.ReportNameHeight;
    element->ReportNameTextParam = Style(header.ReportNameTextParamPtr.Get());
    // Without a logo of type 1 the element keeps its default logo fields. Unlike on the front
    // page, the path is set even for a logo that is switched off, and LogoEnabled carries the
    // switch along.
    if (const VeskReportDef::LogoParam* logo = FirstLogo(*definition, 1)) {
        element->LogoPath = logo->Path;
        element->LogoEnabled = logo->Enabled;
    }
    // The order is fixed by the layout rows: a row's SequenceNumber is the index into this array,
    // so 2 shows the appliance id. A new value belongs at the end, together with a higher limit in
    // the range check below.
    const std::string* values[] = {&definition->ReportNumber, &definition->CustomerName, &definition->ApplianceId,
                                   &definition->ApplianceClass};
    for (VeskDb::VePageHeaderLine& row : rows) {
        // Binding comes before the range check, so a row that would be skipped can still end the
        // call when it fails to bind.
        if ((rc = VeskDb::DbBindVePageHeaderLine(&row)) != CALC_OK) return rc;
        // Keeps the index inside the four values; a row numbered 4 would read past the array.
        // Lines are added in the order of the rows, not sorted by their number.
        if (row.SequenceNumber < 0 || row.SequenceNumber > 3) continue;
        ReportTessel::PageHeaderLine line;
        line.SequenceNumber = row.SequenceNumber;
        line.Height = row.Height;
        line.NameTextParam = Style(row.NameTextParamPtr.Get());
        line.ValueTextParam = Style(row.ValueTextParamPtr.Get());
        line.Name = TranslateReportText(row.NameTextKey);
        line.Value = *values[row.SequenceNumber];
        element->Lines.push_back(line);
    }
    document->SetElement(element.release());
    return CALC_OK;
}

int CreatePageFooterLeft(ReportDocument* document, const VeskReportDef* definition)
{
    if (document == nullptr || definition == nullptr) return CALC_BAD_ARGUMENT;
    std::string text = definition->FooterLeft + "\n" + definition->CompanyName + "\n" + definition->CompanyAddress;
    // The replacement runs over the joined text, so a "$Version" in the company name or address is
    // replaced as well.
    ReplaceAll(text, "$Version", kVersion);
    return StoreText<ReportTessel::PageFooterLeft>(document, VeskDb::DbGetVeFooterLeft, VeskDb::DbBindVeFooterLeft,
                                                   text);
}

int CreatePageFooterCenter(ReportDocument* document, const VeskReportDef* definition)
{
    if (document == nullptr || definition == nullptr) return CALC_BAD_ARGUMENT;
    VeskDb::VeFooterCenter layout;
    if (const int rc = ReadBound(layout, VeskDb::DbGetVeFooterCenter, VeskDb::DbBindVeFooterCenter); rc != CALC_OK) return rc;
    auto element = std::make_unique<ReportTessel::PageFooterCenter>();
    // The text comes from the layout's key alone; the definition is only checked for null.
    element->Text = TranslateReportText(layout.TextKey);
    element->TextParam = Style(layout.TextParamPtr.Get());
    document->SetElement(element.release());
    return CALC_OK;
}

int CreatePageFooterRight(ReportDocument* document, const VeskReportDef* definition)
{
    if (document == nullptr || definition == nullptr) return CALC_BAD_ARGUMENT;
    VeskDb::VeFooterRight layout;
    if (const int rc = ReadBound(layout, VeskDb::DbGetVeFooterRight, VeskDb::DbBindVeFooterRight); rc != CALC_OK) return rc;
    auto element = std::make_unique<ReportTessel::PageFooterRight>();
    // Each switch counts as on or off, so the selector stays 0 to 3 whatever the numbers hold.
    const int selector = (definition->UseTcCorrection != 0 ? 1 : 0) + 2 * (definition->UseInstrumentCorrection != 0 ? 1 : 0);
    std::list<VeskDb::VeFooterRightText> rows;
    // The two cases differ: a list that cannot be read leaves the text at its default and the
    // element is still stored, while a list that reads well but is empty fails the call.
    if (VeskDb::DbGetVeFooterRightTextList(&rows) == 0) {
        if (rows.empty()) return CALC_FAILED;
        // Only the first row counts. `keys` refers into `rows`, which must outlive the lookup
        // below.
        const VeskDb::VeFooterRightText& keys = rows.front();
        // The order follows the selector: 1 for the TC correction plus 2 for the instrument
        // correction. TC alone gives index 1, instrument alone 2, both 3.
        const std::string* byCorrections[] = {&keys.NoCorrectionKey, &keys.TCCorrectionKey,
                                              &keys.InstrumentCorrectionKey, &keys.BothCorrectionKey};
        element->Text = TranslateReportText(*byCorrections[selector]);
    }
    element->TextParam = Style(layout.TextParamPtr.Get());
    document->SetElement(element.release());
    return CALC_OK;
}

int CreateFrontPageReportName(ReportDocument* document, const VeskReportDef* definition)
{
    if (document == nullptr || definition == nullptr) return CALC_BAD_ARGUMENT;
    int rc = 0;
    const std::string name = ReportName(*definition, &rc);
    if (rc != CALC_OK) return rc;
    VeskDb::VeFrontPageReportName layout;
    if ((rc = ReadBound(layout, VeskDb::DbGetVeFrontPageReportName, VeskDb::DbBindVeFrontPageReportName)) != CALC_OK)
        return rc;
    auto element = std::make_unique<ReportTessel::FrontPageReportName>();
    element->Height = layout.Height;
    element->Text = name;
    element->TextParam = Style(layout.TextParamPtr.Get());
    document->SetElement(element.release());
    return CALC_OK;
}

// Copies the layout's blocks, and the lines inside each, into one element and fills in the
// report's values on the way. The element is stored only after the last block, so a block that
// fails to bind leaves the document without any of them.
int CreateFrontPageInfo(ReportDocument* document, const VeskReportDef* definition)
{
    if (document == nullptr || definition == nullptr) return CALC_BAD_ARGUMENT;
    std::list<VeskDb::VeFrontPageInfoBlock> rows;
    if (const int rc = VeskDb::DbGetVeFrontPageInfoBlockList(&rows); rc != CALC_OK) return rc;
    auto element = std::make_unique<ReportTessel::FrontPageInfo>();
    for (VeskDb::VeFrontPageInfoBlock& row : rows) {
        if (const int rc = VeskDb::DbBindVeFrontPageInfoBlock(&row); rc != CALC_OK) return rc;
        ReportTessel::FrontPageInfoBlock block;
        block.SequenceNumber = row.SequenceNumber;
        block.UseBorder = row.UseBorder;
        block.BorderColor = static_cast<int>(ParseColor(row.BorderColor));
        block.BorderWidth = row.BorderWidth;
        block.BorderIndentTop = row.BorderIndentTop;
        block.BorderIndentBottom = row.BorderIndentBottom;
        block.BorderIndentLeft = row.BorderIndentLeft;
        block.BorderIndentRight = row.BorderIndentRight;
        // A block without lines is still added, with its border settings and an empty line list.
        for (unsigned int i = 0; i < row.FrontPageInfoLineArray.GetCount(); ++i) {
            const VeskDb::VeFrontPageInfoLine* lineRow = row.FrontPageInfoLineArray.GetAt(i).Get();
            // An empty slot in the array is passed over; the lines after it are still taken.
            if (lineRow == nullptr) continue;
            ReportTessel::FrontPageInfoLine line;
            line.LineId = lineRow->LineId;
            line.SequenceNumber = lineRow->SequenceNumber;
            line.Height = lineRow->Height;
            line.NameTextParam = Style(lineRow->NameTextParamPtr.Get());
            line.ValueTextParam = Style(lineRow->ValueTextParamPtr.Get());
            line.Name = TranslateReportText(lineRow->NameTextKey);
            // ResultValue must run after the row's value style was set above: it replaces that
            // style with the one for the verdict, and falls back on it by leaving it alone.
            if (line.LineId == 15)
                ResultValue(*definition, line);
            else
                line.Value = InfoValue(*definition, line.LineId);
            // The survey's end tells the reader of each change of the clock within the survey:
            // without it an hour of times reads as repeated, or as missing.
            if (line.LineId == 10) AppendClockChanges(*definition, line.Value);
            block.Lines.push_back(line);
        }
        element->Blocks.push_back(block);
    }
    document->SetElement(element.release());
    return CALC_OK;
}

int CreateApprovalInfo(ReportDocument* document, const VeskReportDef* definition)
{
    if (document == nullptr || definition == nullptr) return CALC_BAD_ARGUMENT;
    VeskDb::VeApprovalInfo layout;
    if (const int rc = ReadBound(layout, VeskDb::DbGetVeApprovalInfo, VeskDb::DbBindVeApprovalInfo); rc != CALC_OK) return rc;
    auto element = std::make_unique<ReportTessel::ApprovalInfo>();
    element->Height = layout.Height;
    // This text is the user's own from the definition and goes in untranslated, whereas
    // CreateApproval takes its text from a layout key.
    element->Text = definition->ApprovalInfo;
    element->TextParam = Style(layout.TextParamPtr.Get());
    document->SetElement(element.release());
    return CALC_OK;
}

int CreateApproval(ReportDocument* document, const VeskReportDef* definition)
{
    if (document == nullptr || definition == nullptr) return CALC_BAD_ARGUMENT;
    VeskDb::VeApproval layout;
    if (const int rc = ReadBound(layout, VeskDb::DbGetVeApproval, VeskDb::DbBindVeApproval); rc != CALC_OK) return rc;
    auto element = std::make_unique<ReportTessel::Approval>();
    element->Height = layout.Height;
    element->Text = TranslateReportText(layout.TextKey);
    element->TextParam = Style(layout.TextParamPtr.Get());
    element->UseBorder = layout.UseBorder;
    // The layout holds the colour as text; the element wants it as an int, as for the borders of
    // the front page blocks.
    element->BorderColor = static_cast<int>(ParseColor(layout.BorderColor));
    element->BorderWidth = layout.BorderWidth;
    document->SetElement(element.release());
    return CALC_OK;
}

int CreatePageNumber(ReportDocument* document, const VeskReportDef* definition)
{
    if (document == nullptr || definition == nullptr) return CALC_BAD_ARGUMENT;
    VeskDb::VePageNumber layout;
    if (const int rc = ReadBound(layout, VeskDb::DbGetVePageNumber, VeskDb::DbBindVePageNumber); rc != CALC_OK) return rc;
    auto element = std::make_unique<ReportTessel::PageNumber>();
    // Only the translated layout text is stored here; no page number is worked out at this point.
    element->Text = TranslateReportText(layout.TextKey);
    element->TextParam = Style(layout.TextParamPtr.Get());
    document->SetElement(element.release());
    return CALC_OK;
}

}  // namespace Docwright
