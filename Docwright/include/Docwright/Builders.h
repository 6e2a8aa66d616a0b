// The output definition and the element builders of the report document: each reads its layout
// from the configuration database (opened by the caller), fills one element from the report
// definition and stores it in the document. CALC_OK, or the first failing read's code (nothing
// stored).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Docwright/ResultCodes.h"
#include "Tessel/ReportDocument.h"
#include "Tessel/TableBlocks.h"
#include "Tessel/VeskReportDef.h"
#include "VeskDb/VeskDbLayout.h"

namespace Docwright {

using ReportTessel::ReportDocument;
using ReportTessel::VeskReportDef;

// "Calvane [No] Company ApplId %Y-%m-%d %H-%M-%S.pdf" in the folder, joined with "/" unless the
// folder already ends in "/" or "\". Characters a file name cannot hold ("/", "\", control
// characters, :*?"<>|) in the number, company and appliance id become "_". Where the name would be
// longer than the folder's file system takes (or the path than a path may be), the longest of the
// three are cut, between characters, to an equal share of the room left.
std::string ReportFileName(const std::string& folder, const std::string& reportNumber, const std::string& company,
                           const std::string& applianceId, const SYSTEMTIME& localNow);

// Page geometry from page parameters 1 (swapped to landscape when the report is landscape),
// formats and destinations from the definition; the PDF path also goes to OutputFileName. The
// PDF path is ReportFileName's, numbered " (2)", " (3)" ... before ".pdf" when a file of that name
// is there already, so a second report within one second leaves the first one's file alone (a
// numbered name that would be too long cuts its parts further). The document's PdfNameWhenTaken
// gives the numbers after that one, for a file that takes the name before the PDF is in place.
int CreateOutputDef(ReportDocument* document, VeskReportDef* definition);
int CreateOutputDef(ReportDocument* document, VeskReportDef* definition, const SYSTEMTIME& localNow);

// Layout conversions shared by every table builder.
void ToTableTitle(ReportTessel::TableTitle* out, const VeskDb::VeTableTitle& title);
void ToTableTitle(ReportTessel::TableTitle* out, const VeskDb::VeBlockTableTitle& title);
void ToTableConfig(ReportTessel::TableConfig* out, const VeskDb::VeTable& table);
void ToBlockTableConfig(ReportTessel::BlockTableConfig* out, const VeskDb::VeBlockTable& table);

// Simple tables.
int CreateEquipmentClass(ReportDocument* document, const VeskReportDef* definition);
int CreateSetupNote(ReportDocument* document, const VeskReportDef* definition);
int CreateTestInstrument(ReportDocument* document, const VeskReportDef* definition);
int CreateApplianceInstrumentation(ReportDocument* document, const VeskReportDef* definition);
int CreateEngineerComment(ReportDocument* document, const VeskReportDef* definition);
int CreateControllerOffset(ReportDocument* document, const VeskReportDef* definition);
int CreateSetpointTolerance(ReportDocument* document, const VeskReportDef* definition);
int CreateTcSerial(ReportDocument* document, const VeskReportDef* definition);
int CreateDimension(ReportDocument* document, const VeskReportDef* definition);
int CreateLocationComment(ReportDocument* document, const VeskReportDef* definition);
// The definition's monitoring threshold in one cell.
int CreateThreshold(ReportDocument* document, const VeskReportDef* definition);

// Summary of readings and the correction tables (one block per setpoint), declaration, picture.
int CreateSummaryReading(ReportDocument* document, const VeskReportDef* definition);
int CreateTcCorrection(ReportDocument* document, const VeskReportDef* definition);
int CreateInstrumentCorrection(ReportDocument* document, const VeskReportDef* definition);
int CreateDeclaration(ReportDocument* document, const VeskReportDef* definition);
int CreateAppliancePicture(ReportDocument* document, const VeskReportDef* definition);

// Result tables over the calculation context's setpoint results, a block per setpoint.
int CreateTcTemperature(ReportDocument* document, const VeskReportDef* definition);
int CreateTcDeviation(ReportDocument* document, const VeskReportDef* definition);
int CreateCTcTemperature(ReportDocument* document, const VeskReportDef* definition);
int CreateCTcDeviation(ReportDocument* document, const VeskReportDef* definition);
int CreateTcMaxDiff(ReportDocument* document, const VeskReportDef* definition);
// Also records each setpoint's approach direction, which the data tables colour by.
int CreateMaxOverShoot(ReportDocument* document, const VeskReportDef* definition);
int CreateRampUpTimeTable(ReportDocument* document, const VeskReportDef* definition);
int CreateLagTimeTable(ReportDocument* document, const VeskReportDef* definition);
// The readings at every sample step from the crossing to the stable end, a table per setpoint;
// a fixed-start setpoint's crossing moves onto its first sample time.
int CreateDataTableList(ReportDocument* document, const VeskReportDef* definition);
// Control minus survey reading of every pair at the same sample times, and their extremes.
int CreateBAC5621TableList(ReportDocument* document, const VeskReportDef* definition);
// A chart per setpoint of its chosen thermocouples, and the summary chart of the report period.
int CreateTrendList(ReportDocument* document, const VeskReportDef* definition);
bool IsTrendLineEnabled(const std::vector<VeskReportDef::TrendLine>& lines, int setpointNumber, int tcNumber,
                        int tcType);
// The three energy data points and their power at the definition's voltage.
int CreateEnergyTrend(ReportDocument* document, const VeskReportDef* definition);
// The enabled thermal images; stored also when there is none.
int CreateThermalImageList(ReportDocument* document, const VeskReportDef* definition);
// "h:mm:ss" of a duration; hours are not limited to 24.
void FormatDuration(std::string& text, std::int64_t ms);

// Front page, page header and footers.
int CreateFrontPageLogo(ReportDocument* document, const VeskReportDef* definition);
int CreateFrontPageTitleList(ReportDocument* document, const VeskReportDef* definition);
int CreatePageHeader(ReportDocument* document, const VeskReportDef* definition);
int CreatePageFooterLeft(ReportDocument* document, const VeskReportDef* definition);
int CreatePageFooterCenter(ReportDocument* document, const VeskReportDef* definition);
int CreatePageFooterRight(ReportDocument* document, const VeskReportDef* definition);
int CreateFrontPageReportName(ReportDocument* document, const VeskReportDef* definition);
int CreateFrontPageInfo(ReportDocument* document, const VeskReportDef* definition);
int CreateApprovalInfo(ReportDocument* document, const VeskReportDef* definition);
int CreateApproval(ReportDocument* document, const VeskReportDef* definition);
int CreatePageNumber(ReportDocument* document, const VeskReportDef* definition);

}  // namespace Docwright
