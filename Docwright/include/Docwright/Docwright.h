// Entry points of the report document creator.
#pragma once

#include <string>
#include <vector>

#include "Docwright/CalcContext.h"
#include "Docwright/ResultCodes.h"
#include "Tessel/ReportDocument.h"
#include "Tessel/VeskReportDef.h"

namespace Docwright {

// The process-wide calculation context, made on first use; ResetCalcContext deletes it (closing
// its connections). Not guarded: report creations must not overlap.
CalcContext* GetCalcContext();
void ResetCalcContext();

// A report document from the definition and its recorded data: 0 with *document the new
// document (free it with ReleaseReportDocument); else the failing step's code, *document null
// and *error (when given) the computation's error text. 4 for a null definition or document
// pointer, nothing touched. The definition's Result (when RESULT_AUTO) and OutputFileName change.
// `cancel` is asked between the tags read, the setpoints computed and the elements built: at its
// first yes the creation ends with CALC_CANCELLED, *document null, *error empty and no failure.
int CreateReportDocument(ReportTessel::VeskReportDef* definition, ReportTessel::ReportDocument** document,
                         std::string* error, const platform::CancelCheck& cancel = {});

// What stopped the last CreateReportDocument, beyond its error text; NONE after a success.
CalcFailure LastCalcFailure();

// The setpoints whose automatic search found no window (SurveyCalc::WindowFallbacks) in the
// last CreateReportDocument that made a document; empty after any other outcome.
std::vector<WindowFallback> LastWindowFallbacks();

// The stretches without readings before a setpoint's crossing (SurveyCalc::RampBreaks) in the
// last CreateReportDocument that made a document: no figure rests on them, but the engineer is
// told of them; empty after any other outcome.
std::vector<RampBreak> LastRampBreaks();

// Why the last CreateReportDocument or CheckReportResult evaluated the survey as failed; NONE when
// it passed, was not evaluated automatically or could not be.
VerdictReason LastVerdictReason();

// The pass/fail verdict alone: result := RESULT_PASS (1) or RESULT_FAIL (2); the definition's
// Result stays. 4 for a null argument; else the preparation's code (result FAIL), the code of
// SurveyCalc::CheckFigureSpans when readings the figures rest on are missing (result FAIL), or the
// evaluation's code (0 when the survey passes); 1 when an exception ends the work; CALC_CANCELLED
// when `cancel` said yes on the way.
int CheckReportResult(ReportTessel::VeskReportDef* definition, int* result, const platform::CancelCheck& cancel = {});

// Deletes a created document with its elements; null is ignored.
void ReleaseReportDocument(ReportTessel::ReportDocument* document);

}  // namespace Docwright
