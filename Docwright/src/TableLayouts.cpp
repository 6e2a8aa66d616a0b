// Table layouts from the configuration database and the simple tables filled from the definition.
#include <algorithm>
#include <memory>
#include <utility>

#include "BlockTables.h"
#include "Localization/Localization.h"
#include "Tessel/TableElements.h"

namespace Docwright {
namespace {

using ReportTessel::TableCell;
using ReportTessel::TextParamDef;

TextParamDef Style(const VeskDb::VeTextParam* style) { return detail::StyleOf(style); }

TableCell Cell(const std::string& text, const TextParamDef& style) { return detail::StyledCell(text, style); }

// Rows come in array order, and an entry whose pointer is null is skipped, so fn gets a reference
// it can use without a check of its own.
template <class Record, class Fn>
void ForEach(const VeskDb::SharedArray<VeskDb::SharedPtr<Record>>& rows, Fn fn)
{
    for (unsigned int i = 0; i < rows.GetCount(); ++i)
        if (const Record* row = rows.GetAt(i).Get()) fn(*row);
}

// One body serves both title record types, which need only share these member names. The key is
// translated here, so the converted title holds finished text and no longer knows its key.
template <class Title>
void TitleFrom(ReportTessel::TableTitle* out, const Title& title)
{
    out->SequenceNumber = title.SequenceNumber;
    out->Height = title.Height;
    out->Text = TranslateReportText(title.TextKey);
    ToTextParamDef(&out->TextParam, title.TextParamPtr.Get());
}

// A simple table of the element's type id: the layout read and bound, converted, then rows
// appended by fill (which gets the body cell style and may answer a code), then stored.
template <class Element, class Fill>
int BuildSimpleTable(ReportDocument* document, const VeskReportDef* definition, Fill fill)
{
    // The fill callbacks of the creators below read definition without checking it; they rely on
    // this test having run first.
    if (document == nullptr || definition == nullptr) return CALC_BAD_ARGUMENT;
    VeskDb::VeTable layout;
    // A failed read goes back with the database's own code, and the document is left as it was. A
    // missing row is a different case: it answers CALC_OK and shows as a PK_Id of 0.
    if (const int rc = VeskDb::DbGetVeTableByElem(&layout, Element::TYPE_ID); rc != CALC_OK) return rc;
    // Without a layout row the table is built bare. Binding the empty record would read the child
    // rows of table 0, and the titles that belong to no table (the declaration's, the picture's)
    // are stored with that owner.
    if (layout.PK_Id != 0) {
        if (const int rc = VeskDb::DbBindVeTable(&layout); rc != CALC_OK) return rc;
    }
    // Held by the unique_ptr until the end, so a failing conversion or fill destroys the
    // half-built element instead of leaking it.
    auto element = std::make_unique<Element>();
    ToTableConfig(&element->Config, layout);
    // Taken after ToTableConfig, which sets TextParam, and copied, so the rows keep this style
    // even if fill changes the element's Config.
    const TextParamDef style = element->Config.TextParam;
    if (const int rc = fill(*element, style); rc != CALC_OK) return rc;
    // The pointer is given up here, and only after fill has succeeded. Nothing after this line may
    // touch the element.
    document->SetElement(element.release());
    return CALC_OK;
}

// A row of a table without column headers: its cells fill the columns in order.
void AddRow(ReportTessel::TableData& data, std::initializer_list<std::string> texts, const TextParamDef& style)
{
    // The cells of all rows lie in one flat list and RowCount rises by one a call, whatever the
    // number of texts. A caller therefore passes a whole row at once, with empty texts for columns
    // it leaves blank.
    for (const std::string& text : texts) data.Cells.push_back(Cell(text, style));
    ++data.RowCount;
}

// One cell of a row: the text key of its column's header in the layout, and its text.
struct ColumnText {
    // Must be spelled exactly as the header's TextKey in the layout, which ToTableConfig keeps in
    // the header's Column. The pointer is not owned; the callers here pass string literals.
    const char* column;
    std::string text;
};

// A row of a table with column headers: each cell goes under the header of its column's name,
// wherever the layout puts that header.
void AddRow(ReportTessel::TableData& data, std::initializer_list<ColumnText> cells, const TextParamDef& style)
{
    for (const ColumnText& cell : cells) data.Cells.push_back(detail::NamedCell(cell.column, cell.text, style));
    ++data.RowCount;
}

// The first title carries the unit; a layout without title cannot.
int AppendUnitToFirstTitle(ReportTessel::TableConfig& config)
{
    // First means first in the layout's row order; SequenceNumber is not looked at. The callers
    // run this before adding rows and pass the failure on, so such a table is not stored at all.
    if (config.Titles.empty()) return CALC_FAILED;
    // Appended to the text already translated: a title "Offsets" with the format "K" becomes
    // "Offsets, K". Running it twice on one config would add the unit twice.
    config.Titles.front().Text += ", " + Localization::GetInst()->GetTemperatureFormat();
    return CALC_OK;
}

// The test is for exact equality with the marker value, so a limit has to arrive as it was stored;
// one that was rounded or calculated with would be printed as a number.
std::string LowerLimitText(double value)
{
    return value == VeskReportDef::TemperatureRange::NO_LIMIT ? TranslateReportText("TempRange.NoLimit")
                                                              : NumberToText(value);
}

}  // namespace

// TitleFrom is local to this file; these two overloads are the entry points that code elsewhere
// can call.
void ToTableTitle(ReportTessel::TableTitle* out, const VeskDb::VeTableTitle& title) { TitleFrom(out, title); }
void ToTableTitle(ReportTessel::TableTitle* out, const VeskDb::VeBlockTableTitle& title) { TitleFrom(out, title); }

// Titles and headers are appended to what out already holds, so it should start empty. The child
// arrays and the cell style are read from the record, which must have been bound before if it has
// a layout row.
void ToTableConfig(ReportTessel::TableConfig* out, const VeskDb::VeTable& table)
{
    ForEach(table.TableTitleArray, [&](const VeskDb::VeTableTitle& row) {
        ReportTessel::TableTitle title;
        ToTableTitle(&title, row);
        out->Titles.push_back(title);
    });
    ForEach(table.TableColHeaderArray, [&](const VeskDb::VeTableColHeader& row) {
        ReportTessel::TableCell header = Cell(TranslateReportText(row.TextKey), Style(row.TextParamPtr.Get()));
        // The untranslated key is kept beside the translated text because the body cells name
        // their column by key. Matching by the visible text would break as soon as the report
        // language changed.
        header.Column = row.TextKey;
        out->ColumnHeaders.push_back(std::move(header));
    });
    ToTextParamDef(&out->TextParam, table.CellTextParamPtr.Get());
    out->LineMinHeight = table.LineMinHeight;
    out->HeaderHeight = table.HeaderHeight;
}

// Differs from ToTableConfig in that header cells carry their own grid positions and may be joined
// by unions. As there, the lists are appended to, so out should start empty.
void ToBlockTableConfig(ReportTessel::BlockTableConfig* out, const VeskDb::VeBlockTable& table)
{
    ForEach(table.BlockTableTitleArray, [&](const VeskDb::VeBlockTableTitle& row) {
        ReportTessel::TableTitle title;
        ToTableTitle(&title, row);
        out->Titles.push_back(title);
    });
    ToTextParamDef(&out->TextParam, table.CellTextParamPtr.Get());
    out->LineHeight = table.LineHeight;
    out->Block.ColumnCount = table.ColumnCount;
    out->Block.HeaderColumnCount = table.HeaderColumnCount;
    out->Block.HeaderRowCount = table.HeaderRowCount;
    // The layout describes only the header part and the columns; the count of body rows starts at
    // zero for whoever adds them.
    out->Block.RowCount = 0;
    ForEach(table.BlockHeaderCellArray, [&](const VeskDb::VeBlockHeaderCell& row) {
        // The cell's place comes from the stored position, so the order of the rows in the array
        // does not decide where a header appears.
        ReportTessel::PositionedTableCell header =
            detail::PlacedCell(row.PositionX, row.PositionY, TranslateReportText(row.TextKey), Style(row.TextParamPtr.Get()));
        header.Column = row.TextKey;
        out->Block.HeaderCells.push_back(std::move(header));
    });
    ForEach(table.BlockCellUnionArray, [&](const VeskDb::VeBlockCellUnion& row) {
        out->Block.CellUnions.push_back(ReportTessel::BlockHeaderCellUnion(row.Left, row.Top, row.Right, row.Bottom));
    });
}

int CreateEquipmentClass(ReportDocument* document, const VeskReportDef* definition)
{
    return BuildSimpleTable<ReportTessel::EquipmentClass>(document, definition, [&](auto& element, const auto& style) {
        // A copy is sorted because the definition is const and its order must stay as it is for
        // other readers. The stable sort keeps ranges of equal class in their entered order. Class
        // is text, so "10" comes before "2".
        std::vector<VeskReportDef::TemperatureRange> ranges = definition->TemperatureRangeList;
        std::stable_sort(ranges.begin(), ranges.end(),
                         [](const auto& a, const auto& b) { return a.Class < b.Class; });
        for (const auto& range : ranges)
            AddRow(element.Data,
                   {{"EquipClass.Class", range.Class},
                    {"EquipClass.From", LowerLimitText(range.From)},
                    {"EquipClass.To", NumberToText(range.To)},
                    {"EquipClass.ToleranceLow", LowerLimitText(range.ToleranceLow)},
                    {"EquipClass.ToleranceHigh", NumberToText(range.ToleranceHigh)}},
                   style);
        return CALC_OK;
    });
}

int CreateSetupNote(ReportDocument* document, const VeskReportDef* definition)
{
    // One row of one cell a note, in list order. With no notes the element is still stored, with
    // its titles and no rows.
    return BuildSimpleTable<ReportTessel::SetupNote>(document, definition, [&](auto& element, const auto& style) {
        for (const std::string& note : definition->SetupNoteList) AddRow(element.Data, {note}, style);
        return CALC_OK;
    });
}

int CreateTestInstrument(ReportDocument* document, const VeskReportDef* definition)
{
    return BuildSimpleTable<ReportTessel::TestInstrument>(document, definition, [&](auto& element, const auto& style) {
        const auto& instrument = definition->TestInstrument;
        AddRow(element.Data,
               {{"TestInstrument.Recorder", TranslateReportText("Recorder")},
                {"TestInstrument.Model", instrument.Model},
                {"TestInstrument.Serial", instrument.Serial},
                {"TestInstrument.Certificate", instrument.CalibrationCert},
                {"TestInstrument.Expires", DateToText(instrument.CalibrationCertExp)}},
               style);
        return CALC_OK;
    });
}

int CreateApplianceInstrumentation(ReportDocument* document, const VeskReportDef* definition)
{
    return BuildSimpleTable<ReportTessel::ApplianceInstrumentation>(
        document, definition, [&](auto& element, const auto& style) {
            for (const auto& instrument : definition->ApplianceInstrumentList)
                AddRow(element.Data,
                       {{"ApplianceInstrument.Model", instrument.Model},
                        {"ApplianceInstrument.Serial", instrument.Serial},
                        {"ApplianceInstrument.Function", instrument.Description},
                        {"ApplianceInstrument.Calibrated", DateToText(instrument.CalibrationDate)}},
                       style);
            return CALC_OK;
        });
}

int CreateEngineerComment(ReportDocument* document, const VeskReportDef* definition)
{
    return BuildSimpleTable<ReportTessel::EngineerComment>(document, definition, [&](auto& element, const auto& style) {
        for (const std::string& comment : definition->EngineerCommentList) AddRow(element.Data, {comment}, style);
        return CALC_OK;
    });
}

int CreateControllerOffset(ReportDocument* document, const VeskReportDef* definition)
{
    return BuildSimpleTable<ReportTessel::ControllerOffset>(document, definition, [&](auto& element, const auto& style) {
        // Done before the rows, so a layout without a title ends the build at once.
        if (const int rc = AppendUnitToFirstTitle(element.Config); rc != CALC_OK) return rc;
        for (const auto& offset : definition->ControllerOffsetList)
            AddRow(element.Data,
                   {{"ControllerOffset.Controller", offset.Controller},
                    {"ControllerOffset.AsFound", NumberToText(offset.OffsetAsFound)},
                    {"ControllerOffset.AsLeft", NumberToText(offset.OffsetAsLeft)}},
                   style);
        return CALC_OK;
    });
}

int CreateSetpointTolerance(ReportDocument* document, const VeskReportDef* definition)
{
    return BuildSimpleTable<ReportTessel::SetpointTolerance>(
        document, definition, [&](auto& element, const auto& style) {
            if (const int rc = AppendUnitToFirstTitle(element.Config); rc != CALC_OK) return rc;
            // The tolerances are distances from the setpoint, as the trend charts add them to its
            // value: 1000 with -5 and 5 is shown with -5 and 5, not with 995 and 1005.
            for (const auto& setpoint : definition->SetpointList)
                AddRow(element.Data,
                       {{"Setpoints.Number", SetpointLabel(setpoint)},
                        {"Setpoints.Value", NumberToText(setpoint.Value)},
                        {"Setpoints.ToleranceLow", LowerLimitText(setpoint.ToleranceLow)},
                        {"Setpoints.ToleranceHigh", NumberToText(setpoint.ToleranceHigh)}},
                       style);
            return CALC_OK;
        });
}

int CreateTcSerial(ReportDocument* document, const VeskReportDef* definition)
{
    return BuildSimpleTable<ReportTessel::TcSerial>(document, definition, [&](auto& element, const auto& style) {
        // Every thermocouple is listed, whatever its type, under the same TcLabel name that the
        // chart lines carry.
        for (const auto& tc : definition->TcList)
            AddRow(element.Data, {{"TcSerial.Thermocouple", TcLabel(tc)}, {"TcSerial.Number", tc.Serial}}, style);
        return CALC_OK;
    });
}

int CreateDimension(ReportDocument* document, const VeskReportDef* definition)
{
    // Dimensions are written with three decimals, passed with each number: the report runs on a
    // worker thread while the window may format numbers with the process-wide precision.
    constexpr int kDecimals = 3;
    return BuildSimpleTable<ReportTessel::Dimension>(document, definition, [&](auto& element, const auto& style) {
        const std::string unit = "(" + definition->DimensionUnit + ")";
        // Type 0 is a box with width Size1, height Size2 and depth Size3. Any other type is
        // labelled by diameter and height, and Size3 is not read.
        const bool box = definition->ApplianceType == 0;
        AddRow(element.Data,
               {TranslateReportText(box ? "Dimension.Width" : "Dimension.Diameter") + unit,
                NumberToText(definition->Size1, kDecimals), TranslateReportText("Dimension.Height") + unit,
                NumberToText(definition->Size2, kDecimals)},
               style);
        double volume = 0.0;
        // A box of 2 by 3 by 4 gives 24. For type 1, a diameter of 2 and a height of 3 give r = 1
        // and a volume of about 9.425. A type other than 0 and 1 keeps the volume 0.
        if (box) {
            volume = (definition->Size1 * definition->Size2) * definition->Size3;
        } else if (definition->ApplianceType == 1) {
            const double r = definition->Size1 * 0.5;
            volume = ((r * r) * 3.14159265) * definition->Size2;
        }
        const std::string volumeLabel = TranslateReportText("Dimension.Volume") + "(" + definition->DimensionUnit + "3)";
        // Both branches write four cells. Without a depth the first two are empty, which keeps the
        // volume label and its number in the third and fourth columns.
        if (box)
            AddRow(element.Data,
                   {TranslateReportText("Dimension.Depth") + unit, NumberToText(definition->Size3, kDecimals), volumeLabel,
                    NumberToText(volume, kDecimals)},
                   style);
        else
            AddRow(element.Data, {"", "", volumeLabel, NumberToText(volume, kDecimals)}, style);
        return CALC_OK;
    });
}

int CreateLocationComment(ReportDocument* document, const VeskReportDef* definition)
{
    return BuildSimpleTable<ReportTessel::LocationComment>(document, definition, [&](auto& element, const auto& style) {
        // Thermocouples without a comment get no row, so the table can be shorter than the serial
        // number table and may have no rows.
        for (const auto& tc : definition->TcList)
            if (!tc.PositionComment.empty())
                AddRow(element.Data,
                       {{"LocationComment.Thermocouple", TcLabel(tc)}, {"LocationComment.Comment", tc.PositionComment}},
                       style);
        return CALC_OK;
    });
}

int CreateThreshold(ReportDocument* document, const VeskReportDef* definition)
{
    return BuildSimpleTable<ReportTessel::Threshold>(document, definition, [&](auto& element, const auto& style) {
        // A single cell with the bare number. The summary trend uses the same threshold to widen
        // the band of readings it keeps, below the lowest and above the highest setpoint limit.
        AddRow(element.Data, {NumberToText(definition->MonitoringThreshold)}, style);
        return CALC_OK;
    });
}

}  // namespace Docwright
