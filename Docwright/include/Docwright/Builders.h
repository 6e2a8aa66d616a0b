// The output definition and the element builders of the report document: each reads its layout
// from the configuration database (opened by the caller), fills one element from the report
// definition and stores it in the document. 0, or the first failing read's code (nothing stored).
#pragma once

#include <string>

#include "Tessel/ReportDocument.h"
#include "Tessel/TableBlocks.h"
#include "Tessel/VeskReportDef.h"
#include "VeskDb/VeskDbLayout.h"

namespace Docwright {

using ReportTessel::ReportDocument;
using ReportTessel::VeskReportDef;

// "Calvane [No] Company ApplId %Y-%m-%d %H-%M-%S.pdf" in the folder, joined with "/" unless the
// folder already ends in "/" or "\". Characters a file name cannot hold ("/", "\", control
// characters, :*?"<>|) in the number, company and appliance id become "_".
std::string ReportFileName(const std::string& folder, const std::string& reportNumber, const std::string& company,
                           const std::string& applianceId, const SYSTEMTIME& localNow);

// Page geometry from page parameters 1 (swapped to landscape when the report is landscape),
// formats and destinations from the definition; the PDF path also goes to OutputFileName.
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
