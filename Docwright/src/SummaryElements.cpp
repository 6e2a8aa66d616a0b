// Summary of readings, correction tables, declaration and appliance picture elements.
#include <list>

#include "BlockTables.h"
#include "Tessel/PageElements.h"

namespace Docwright {
namespace {

using namespace detail;

// Both the reading and correction tables build their thermocouple labels here, so a given sequence
// number reads the same in each. The prefix goes through translation, the number through
// OrdinalText.
std::string TcNumberLabel(int sequenceNumber)
{
    std::string label = TranslateReportText("TC");
    label += OrdinalText(sequenceNumber);
    return label;
}

// One correction table: a row per survey thermocouple under the setpoint row, a block per
// setpoint with the first matching entry of the list (0 when none matches).
template <class Element>
int BuildCorrectionTable(ReportDocument* document, const VeskReportDef* definition,
                         const std::vector<VeskReportDef::Correction>& list)
{
    // The lambda captures by reference, including this function's own parameters, so it must not
    // be kept and run after this call has returned.
    return BuildBlockTable<Element>(document, definition, [&](Element& element, const TextParamDef& style) {
        // Sequence numbers are kept in TcList order, and the position in this vector fixes the
        // table row. With normal thermocouples 1 and 3 and another type at 2, rows is {1, 3}:
        // RowCount becomes 3, number 1 lands in row 1 and number 3 in row 2.
        std::vector<int> rows;
        for (const VeskReportDef::Thermocouple& tc : definition->TcList)
            if (tc.Type == VeskReportDef::Thermocouple::TYPE_NORMAL) rows.push_back(tc.SequenceNumber);
        auto& block = element.Config.Block;
        block.RowCount = static_cast<int>(rows.size()) + 1;
        // Blank heading for row 0, which holds the setpoint values. It keeps the number of heading
        // cells equal to RowCount.
        block.RowCells.push_back(StyledCell("", style));
        for (const int number : rows) block.RowCells.push_back(StyledCell(TcNumberLabel(number), style));
        for (const VeskReportDef::Setpoint& setpoint : definition->SetpointList) {
            ReportTessel::BlockData data;
            data.Cells.push_back(PlacedCell(1, 0, NumberToText(setpoint.Value), style));
            for (std::size_t i = 0; i < rows.size(); ++i) {
                // Stays 0 when the list has no entry for this pair, so the printed table does not
                // distinguish a missing correction from one that is really zero.
                double correction = 0.0;
                for (const VeskReportDef::Correction& entry : list)
                    if (entry.SpSequenceNumber == setpoint.SequenceNumber && entry.TcSequenceNumber == rows[i]) {
                        correction = entry.Correction;
                        // If the list holds duplicates for the same setpoint and thermocouple, the
                        // earliest one wins.
                        break;
                    }
                // The + 1 skips the setpoint row and must match the order in which the headings
                // were pushed above.
                data.Cells.push_back(PlacedCell(1, static_cast<int>(i) + 1, NumberToText(correction), style));
            }
            element.Data.Blocks.push_back(std::move(data));
        }
        return CALC_OK;
    });
}

ReportTessel::TableTitle TitleOf(const VeskDb::VeTableTitle* title)
{
    // A null title yields a default-constructed TableTitle, so callers can pass an unset pointer
    // straight through.
    ReportTessel::TableTitle out;
    if (title != nullptr) ToTableTitle(&out, *title);
    return out;
}

}  // namespace

// Each setpoint becomes a block two cells wide: the lowest reading on the left, the highest on the
// right. The figures are not computed here but looked up in the calculation context, so results
// for every listed setpoint must exist beforehand.
int CreateSummaryReading(ReportDocument* document, const VeskReportDef* definition)
{
    return BuildBlockTable<ReportTessel::SummaryReading>(
        document, definition, [&](ReportTessel::SummaryReading& element, const TextParamDef& style) {
            auto& block = element.Config.Block;
            // Must equal the number of keys below. Row 0 carries the setpoint value, row 1 has a
            // blank heading and gets no data cell, and rows 2 to 4 carry PV, DEV and TC.
            block.RowCount = 5;
            for (const char* key : {"", "", "PV", "DEV", "TC"})
                block.RowCells.push_back(StyledCell(TranslateReportText(key), style));
            for (const VeskReportDef::Setpoint& setpoint : definition->SetpointList) {
                SetpointResult* result = GetCalcContext()->FindSetpointResult(setpoint.SequenceNumber);
                // One setpoint without a result fails the whole table, even if blocks for earlier
                // setpoints have already been added.
                if (result == nullptr) return CALC_FAILED;
                // The minimum fields are read from entry 0 and the maximum fields from entry 1.
                // Each entry also supplies its own TcNumber, so value, deviation and thermocouple
                // must come from the same entry.
                const Fetchwell::DeviationInfo& lowest = result->Extremes[0];
                const Fetchwell::DeviationInfo& highest = result->Extremes[1];
                ReportTessel::BlockData data;
                data.Cells.push_back(PlacedCell(1, 0, NumberToText(setpoint.Value), style));
                data.Cells.push_back(PlacedCell(1, 2, NumberToText(lowest.MinValue), style));
                data.Cells.push_back(PlacedCell(1, 3, NumberToText(lowest.MinDeviation), style));
                data.Cells.push_back(PlacedCell(1, 4, TcNumberLabel(lowest.TcNumber), style));
                // The setpoint value appears only once per block, so the right-hand cell of row 0
                // is left blank.
                data.Cells.push_back(PlacedCell(2, 0, "", style));
                data.Cells.push_back(PlacedCell(2, 2, NumberToText(highest.MaxValue), style));
                data.Cells.push_back(PlacedCell(2, 3, NumberToText(highest.MaxDeviation), style));
                data.Cells.push_back(PlacedCell(2, 4, TcNumberLabel(highest.TcNumber), style));
                element.Data.Blocks.push_back(std::move(data));
            }
            return CALC_OK;
        });
}

int CreateTcCorrection(ReportDocument* document, const VeskReportDef* definition)
{
    // Checked here because the next statement already reaches into definition to pick the list,
    // before the shared builder gets to see the pointer.
    if (definition == nullptr) return CALC_BAD_ARGUMENT;
    return BuildCorrectionTable<ReportTessel::TcCorrection>(document, definition, definition->TcCorrectionList);
}

// Same layout as the thermocouple correction table; only the element type and the source list
// differ.
int CreateInstrumentCorrection(ReportDocument* document, const VeskReportDef* definition)
{
    if (definition == nullptr) return CALC_BAD_ARGUMENT;
    return BuildCorrectionTable<ReportTessel::InstrumentCorrection>(document, definition,
                                                                    definition->InstrumentCorrectionList);
}

// Labels, styles and heights come from the database layout, while the result, engineer and
// signature come from the definition. The document is touched only at the very end, so a database
// error on the way returns its code and leaves no half-filled element behind.
int CreateDeclaration(ReportDocument* document, const VeskReportDef* definition)
{
    if (document == nullptr || definition == nullptr) return CALC_BAD_ARGUMENT;
    VeskDb::VeDeclaration layout;
    if (const int rc = VeskDb::DbGetVeDeclaration(&layout); rc != CALC_OK) return rc;
    // Runs after the load and before the Ptr members of layout are read below.
    if (const int rc = VeskDb::DbBindVeDeclaration(&layout); rc != CALC_OK) return rc;
    std::list<VeskDb::VeDeclarationLine> rows;
    if (const int rc = VeskDb::DbGetVeDeclarationLineList(&rows); rc != CALC_OK) return rc;

    auto element = std::make_unique<ReportTessel::Declaration>();
    element->Title = TitleOf(layout.TitlePtr.Get());
    element->ResultName = TranslateReportText(layout.ResultNameTextKey);
    // Any result other than pass or fail, not just one particular value, selects the third text.
    const char* resultKey = definition->Result == VeskReportDef::RESULT_PASS   ? "Declaration.ResultValue1"
                            : definition->Result == VeskReportDef::RESULT_FAIL ? "Declaration.ResultValue2"
                                                                               : "Declaration.ResultValue3";
    element->ResultValue = TranslateReportText(resultKey);
    element->ResultNameTextParam = StyleOf(layout.ResultNameTextParamPtr.Get());
    element->ResultValueTextParam = StyleOf(layout.ResultValueTextParamPtr.Get());
    element->EngineerName = TranslateReportText(layout.EngineerNameTextKey);
    // Taken over as entered, without translation, unlike the labels around it.
    element->EngineerValue = definition->Engineer;
    element->EngineerNameTextParam = StyleOf(layout.EngineerNameTextParamPtr.Get());
    element->EngineerValueTextParam = StyleOf(layout.EngineerValueTextParamPtr.Get());
    element->EngineerDate = TranslateReportText(layout.EngineerDateTextKey);
    element->EngineerDateTextParam = StyleOf(layout.EngineerDateTextParamPtr.Get());
    element->Approved = TranslateReportText(layout.ApprovedTextKey);
    element->ApprovedTextParam = StyleOf(layout.ApprovedTextParamPtr.Get());
    element->Signed = TranslateReportText(layout.SignNameTextKey);
    element->SignedTextParam = StyleOf(layout.SignNameTextParamPtr.Get());
    element->SignedDate = TranslateReportText(layout.SignDateTextKey);
    element->SignedDateTextParam = StyleOf(layout.SignDateNameTextParamPtr.Get());
    element->PrintedName = TranslateReportText(layout.PrintTextKey);
    element->PrintedNameTextParam = StyleOf(layout.PrintNameTextParamPtr.Get());
    element->PrintedValueTextParam = StyleOf(layout.PrintValueTextParamPtr.Get());
    element->Height = layout.Height;
    element->PictureHeight = layout.PictureHeight;
    // The first entry of type 2 decides alone. If it is disabled the search still stops, so a
    // later enabled entry of type 2 is ignored and SignaturePath keeps its initial value.
    for (const VeskReportDef::LogoParam& logo : definition->LogoList)
        if (logo.Type == 2) {
            if (logo.Enabled != 0) element->SignaturePath = logo.Path;
            break;
        }
    // Iterates by non-const reference because binding works on the row itself. Lines keep the
    // order of the loaded list.
    for (VeskDb::VeDeclarationLine& row : rows) {
        if (const int rc = VeskDb::DbBindVeDeclarationLine(&row); rc != CALC_OK) return rc;
        ReportTessel::DeclarationLine line;
        line.SequenceNumber = row.SequenceNumber;
        line.TextParam = StyleOf(row.TextParamPtr.Get());
        line.Text = TranslateReportText(row.TextKey);
        element->Lines.push_back(std::move(line));
    }
    // release() ends the unique_ptr's ownership, so the element is no longer freed on return. This
    // has to follow the last step that can return early.
    document->SetElement(element.release());
    return CALC_OK;
}

// Follows the same sequence as the declaration: load, bind, fill, then hand over. The note and
// picture come from the definition, their labels and sizes from the layout.
int CreateAppliancePicture(ReportDocument* document, const VeskReportDef* definition)
{
    if (document == nullptr || definition == nullptr) return CALC_BAD_ARGUMENT;
    VeskDb::VeAppliancePicture layout;
    if (const int rc = VeskDb::DbGetVeAppliancePicture(&layout); rc != CALC_OK) return rc;
    if (const int rc = VeskDb::DbBindVeAppliancePicture(&layout); rc != CALC_OK) return rc;
    auto element = std::make_unique<ReportTessel::AppliancePicture>();
    element->Title = TitleOf(layout.TitlePtr.Get());
    // Here the layout's Height is the height of the picture, whereas in the declaration it is the
    // element's own height and the picture has a separate field.
    element->PictureHeight = layout.Height;
    element->NoteHeight = layout.NoteHeight;
    element->NoteName = TranslateReportText(layout.NoteTextKey);
    element->NoteText = definition->PictureNote;
    element->NoteNameTextParam = StyleOf(layout.NoteNameTextParamPtr.Get());
    element->NoteValueTextParam = StyleOf(layout.NoteValueTextParamPtr.Get());
    element->PicturePath = definition->AppliancePicture;
    // The path is set even when the picture is disabled, so whoever uses the element has to
    // consult this flag as well.
    element->PictureEnabled = definition->AppliancePictureEnabled;
    document->SetElement(element.release());
    return CALC_OK;
}

}  // namespace Docwright
