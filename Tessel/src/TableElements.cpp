// Constructors of the simple tables, block tables and table lists, with their sample content.
#include "Tessel/TableElements.h"

#include "Tessel/SampleContent.h"

#include "SampleTables.h"

namespace ReportTessel {
namespace {

using sample::BlockTableShape;

// Gives each table element its type id and, while the sample-content switch is on, a filled
// placeholder table. The switch is read once per construction, so it has to be set before the
// element is created; with it off, the constructor returns before adding any content. Simple and
// block tables pass their own Config and Data to the fill functions, and the list elements collect
// separately filled tables. Style changes come after the fill call, because the fill assigns the
// same fields.
constexpr BlockHeaderCellUnion kTopUnion{1, 0, 2, 0};  // columns 1 and 2 of the first header row

// Temperatures and deviations share one shape: 3 columns, 8 rows, 2 header rows.
BlockTableShape SurveyTableShape(const char* title)
{
    // The values follow the member order of BlockTableShape: titles, columns, rows, header rows,
    // header columns, unions, blocks. Here that leaves data columns 1 and 2 and data rows 2 to 7,
    // so a block holds 12 data cells plus the union cell.
    return {{title}, 3, 8, 2, 1, {kTopUnion}, 4};
}

// Max difference, ramp-up and lag times: one value column under one header row.
BlockTableShape SingleValueShape(const char* title)
{
    // With no header column, column 0 itself holds the data: one header cell "rh 0,0" and, in each
    // of the 4 blocks, one data cell "0,1".
    return {{title}, 1, 2, 1, 0, {}, 4};
}

// The table of one setpoint in the data-table and BAC5621 lists.
DataValueTable SetpointTable(int number)
{
    // One data column and rows 1 to 5 remain beside the headers, so each of the 7 blocks gets 5
    // cells.
    DataValueTable table;
    sample::FillBlockTable(table.Config, table.Data,
                           {{"SetPoint " + std::to_string(number)}, 2, 6, 1, 1, {}, 7});
    return table;
}

}  // namespace

EquipmentClass::EquipmentClass() : SimpleTableElement(TYPE_ID)
{
    if (!GetElementConstructor()) return;
    sample::FillSimpleTable(Config, Data, "Equipment classes", {"class", "from", "to", "precision"}, 1);
}

SetupNote::SetupNote() : SimpleTableElement(TYPE_ID)
{
    if (!GetElementConstructor()) return;
    // Filled by hand because FillSimpleTable adds a column header even for an empty column list,
    // and this table has none.
    TableTitle title;
    title.SequenceNumber = 0;
    title.Height = 5.0;
    title.Text = "Setup Notes";
    title.TextParam.lfHeight = 10;
    title.TextParam.lfWeight = FW_BOLD;
    title.TextParam.UseBgColor = 1;
    title.TextParam.BgColor = sample::kGrey;
    title.TextParam.Align = 0;
    Config.Titles.push_back(std::move(title));
    Config.LineMinHeight = 5.0;
    Data.RowCount = 3;
    // Bounded by RowCount so that the single-column cell list and the stated row count stay equal.
    // Each text contains a line break.
    for (int row = 0; row < Data.RowCount; ++row) {
        TableCell cell;
        cell.Text = "Some \nnote " + std::to_string(row);
        Data.Cells.push_back(std::move(cell));
    }
}

TestInstrument::TestInstrument() : SimpleTableElement(TYPE_ID)
{
    if (!GetElementConstructor()) return;
    sample::FillSimpleTable(Config, Data, "Test Instrument",
                            {"Recorder", "Model No.", "Serial No.", "Cert. No.", "Exp. Date"}, 1);
}

ApplianceInstrumentation::ApplianceInstrumentation() : SimpleTableElement(TYPE_ID)
{
    if (!GetElementConstructor()) return;
    sample::FillSimpleTable(Config, Data, "Appliance Instrumentation",
                            {"Model", "Serial", "Function", "Calibration Date"}, 3);
}

EngineerComment::EngineerComment() : SimpleTableElement(TYPE_ID)
{
    if (!GetElementConstructor()) return;
    sample::FillSimpleTable(Config, Data, "Engineer Comments", {"Comment"}, 3);
    // Must follow the fill, which sets this to 1. The column headers carry their own alignment and
    // keep 1.
    Config.TextParam.Align = 0;
}

ControllerOffset::ControllerOffset() : SimpleTableElement(TYPE_ID)
{
    if (!GetElementConstructor()) return;
    sample::FillSimpleTable(Config, Data, "Controller Offset",
                            {"Controller", "Offset as found", "Offset as left"}, 3);
}

SetpointTolerance::SetpointTolerance() : SimpleTableElement(TYPE_ID)
{
    if (!GetElementConstructor()) return;
    sample::FillSimpleTable(Config, Data, "Setpoit temperature /tolerance", {"SP", "Setpoint", "Tolerance"}, 4);
}

TcSerial::TcSerial() : SimpleTableElement(TYPE_ID)
{
    if (!GetElementConstructor()) return;
    sample::FillSimpleTable(Config, Data, "Test Thermocouples Serial Numbers", {"TC", "Number"}, 5);
    // Replaces the 5.0 set by the fill; the "TC" and "Number" header cells stay in the config.
    Config.HeaderHeight = 0.0;
}

Dimension::Dimension() : SimpleTableElement(TYPE_ID)
{
    if (!GetElementConstructor()) return;
    // The empty column list becomes one unnamed column, so the two cells read " 0" and " 1".
    sample::FillSimpleTable(Config, Data, "Vacuum Furnace Dimensions", {}, 2);
}

LocationComment::LocationComment() : SimpleTableElement(TYPE_ID)
{
    if (!GetElementConstructor()) return;
    sample::FillSimpleTable(Config, Data, "Location Comments", {"CT", "Comments"}, 6);
    Config.TextParam.Align = 0;
}

Threshold::Threshold() : SimpleTableElement(TYPE_ID)
{
    if (!GetElementConstructor()) return;
    sample::FillSimpleTable(Config, Data, "Monitoring Threshold", {}, 1);
}

SummaryReading::SummaryReading() : BlockTableElement(TYPE_ID)
{
    if (!GetElementConstructor()) return;
    // The only sample here with two titles, which get sequence numbers 0 and 1. Data rows 2 to 4
    // in columns 1 and 2 make 6 data cells per block, plus the union cell.
    sample::FillBlockTable(Config, Data, {{"Summary of Reading", "Note:"}, 3, 5, 2, 1, {kTopUnion}, 4});
}

TcCorrection::TcCorrection() : BlockTableElement(TYPE_ID)
{
    if (!GetElementConstructor()) return;
    sample::FillBlockTable(Config, Data, {{"TC Correction Factors"}, 2, 7, 1, 1, {}, 4});
}

InstrumentCorrection::InstrumentCorrection() : BlockTableElement(TYPE_ID)
{
    if (!GetElementConstructor()) return;
    sample::FillBlockTable(Config, Data, {{"Recorder Correction Factors"}, 2, 7, 1, 1, {}, 4});
}

TcTemperature::TcTemperature() : BlockTableElement(TYPE_ID)
{
    if (!GetElementConstructor()) return;
    sample::FillBlockTable(Config, Data, SurveyTableShape("Survey Thermocouple Temp during measurement period"));
}

TcDeviation::TcDeviation() : BlockTableElement(TYPE_ID)
{
    if (!GetElementConstructor()) return;
    sample::FillBlockTable(Config, Data,
                           SurveyTableShape("Survey Thermocouple Deviations during measurement period"));
}

CTcTemperature::CTcTemperature() : BlockTableElement(TYPE_ID)
{
    if (!GetElementConstructor()) return;
    sample::FillBlockTable(Config, Data,
                           SurveyTableShape("Survey Control Thermocouple Temp during measurement period"));
}

CTcDeviation::CTcDeviation() : BlockTableElement(TYPE_ID)
{
    if (!GetElementConstructor()) return;
    sample::FillBlockTable(Config, Data,
                           SurveyTableShape("Survey Control Thermocouple Deviations during measurement period"));
}

TcMaxDiff::TcMaxDiff() : BlockTableElement(TYPE_ID)
{
    if (!GetElementConstructor()) return;
    sample::FillBlockTable(Config, Data, SingleValueShape("Max Difference Across Survey Thermocouples"));
}

MaxOverShoot::MaxOverShoot() : BlockTableElement(TYPE_ID)
{
    if (!GetElementConstructor()) return;
    // Two of the four rows are headers, leaving rows 2 and 3 with two data cells each.
    sample::FillBlockTable(Config, Data, {{"Maximum Over/Under Shut on Ramp"}, 3, 4, 2, 1, {kTopUnion}, 4});
}

RampUpTimeTable::RampUpTimeTable() : BlockTableElement(TYPE_ID)
{
    if (!GetElementConstructor()) return;
    sample::FillBlockTable(Config, Data, SingleValueShape("Ramp up time"));
}

LagTimeTable::LagTimeTable() : BlockTableElement(TYPE_ID)
{
    if (!GetElementConstructor()) return;
    sample::FillBlockTable(Config, Data, SingleValueShape("Lag time"));
}

DataTableList::DataTableList() : TableListElement(TYPE_ID)
{
    if (!GetElementConstructor()) return;
    // Counts from 1 because the number goes into the title, "SetPoint 1" to "SetPoint 3".
    for (int i = 1; i <= 3; ++i) Tables.push_back(SetpointTable(i));
}

BAC5621TableList::BAC5621TableList() : TableListElement(TYPE_ID)
{
    if (!GetElementConstructor()) return;
    for (int i = 1; i <= 5; ++i) Tables.push_back(SetpointTable(i));
    DataValueTable comparison;
    // The empty first member means no title at all, unlike the five setpoint tables before it.
    // Rows 2 to 9 in two columns give 16 data cells and one union cell in each of the 7 blocks.
    sample::FillBlockTable(comparison.Config, comparison.Data, {{}, 3, 10, 2, 1, {kTopUnion}, 7});
    // Goes in last, making it the sixth table; `comparison` is moved from and must not be read
    // afterwards.
    Tables.push_back(std::move(comparison));
}

}  // namespace ReportTessel
