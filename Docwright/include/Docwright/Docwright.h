// Entry points of the report document creator.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Docwright/CalcContext.h"
#include "Docwright/ResultCodes.h"
#include "Tessel/ReportDocument.h"
#include "Tessel/VeskReportDef.h"

namespace Docwright {

// The calculation context of the report run on this thread, made on first use; ResetCalcContext
// deletes it (closing its connections). Each thread has its own, so runs on two threads never
// share one; on one thread a run's steps and builders must not be mixed with another run's.
CalcContext* GetCalcContext();
void ResetCalcContext();

// Everything one report creation gives back. It belongs to that call alone: creations one after
// another, or on two threads at once, never see each other's.
struct Creation {
    // 0, or the failing step's code; CALC_BAD_ARGUMENT for a null definition; CALC_CANCELLED when
    // the cancel check said yes (no document, no error text, no failure).
    int Code = CALC_FAILED;
    // The new document when Code is 0; null otherwise.
    std::unique_ptr<ReportTessel::ReportDocument> Document;
    // The computation's error text when it failed; empty after a success or a cancel.
    std::string Error;
    // What stopped it, beyond its error text; NONE after a success.
    CalcFailure Failure;
    // Why it evaluated the survey as failed; NONE when it passed, was not evaluated automatically
    // or could not be.
    VerdictReason Verdict;
    // The setpoints whose automatic search found no window (SurveyCalc::WindowFallbacks), when a
    // document was made; empty after any other outcome.
    std::vector<WindowFallback> WindowFallbacks;
    // The stretches without readings before a setpoint's crossing (SurveyCalc::RampBreaks), when a
    // document was made: no figure rests on them, but the engineer is told of them.
    std::vector<RampBreak> RampBreaks;
    // The clock the times above (instants) were measured by and are printed by.
    SurveyClock Clock = SurveyClock::PcZone();
};

// A report document from the definition and its recorded data, with all the run found. The
// definition's Result (when RESULT_AUTO) and OutputFileName change. `cancel` is asked between the
// tags read, the setpoints computed and the elements built.
Creation CreateReport(ReportTessel::VeskReportDef* definition, const platform::CancelCheck& cancel = {});

// CreateReport for the caller that wants the code, the document and the error text alone: 0 with
// *document the new document (free it with ReleaseReportDocument); else Code, *document null and
// *error (when given) the error text. 4 for a null definition or document pointer, nothing touched.
int CreateReportDocument(ReportTessel::VeskReportDef* definition, ReportTessel::ReportDocument** document,
                         std::string* error, const platform::CancelCheck& cancel = {});

// What one pass/fail check gives back, for that call alone.
struct ResultCheck {
    // CALC_BAD_ARGUMENT for a null definition; else the preparation's code, the code of
    // SurveyCalc::CheckFigureSpans when readings the figures rest on are missing, or the
    // evaluation's code (0 when the survey passes); 1 when an exception ends the work;
    // CALC_CANCELLED when `cancel` said yes on the way.
    int Code = CALC_FAILED;
    // RESULT_PASS (1) when the survey passed, else RESULT_FAIL (2).
    int Result = ReportTessel::VeskReportDef::RESULT_FAIL;
    // Why the survey was evaluated as failed; NONE when it passed or could not be evaluated.
    VerdictReason Verdict;
    // The clock the verdict's time was measured by and is printed by.
    SurveyClock Clock = SurveyClock::PcZone();
};

// The pass/fail verdict alone; the definition's Result stays.
ResultCheck CheckResult(ReportTessel::VeskReportDef* definition, const platform::CancelCheck& cancel = {});

// CheckResult for the caller that wants the code and the verdict alone: *result := its Result, the
// code returned; 4 for a null argument, nothing touched.
int CheckReportResult(ReportTessel::VeskReportDef* definition, int* result, const platform::CancelCheck& cancel = {});

// What reading a survey's data gives back before a verdict means anything, for that call alone.
struct DataCheck {
    // The preparation's code, else CheckData's (CALC_OK when a report could be made of the data).
    int Code = CALC_FAILED;
    // The computation's error text when it failed (where the recorded history stops short, ...).
    std::string Error;
    // What stopped it, beyond its error text; NONE when nothing did.
    CalcFailure Failure;
    // The setpoints whose automatic search found no window, when Code is CALC_OK.
    std::vector<WindowFallback> WindowFallbacks;
    // The clock the times above were measured by and are printed by.
    SurveyClock Clock = SurveyClock::PcZone();
};

// Reads the survey's data and checks it as a report creation would, building nothing: the
// preparation, then CheckData. An exception passes out.
DataCheck CheckReportData(ReportTessel::VeskReportDef* definition, const platform::CancelCheck& cancel = {});

// Deletes a created document with its elements; null is ignored.
void ReleaseReportDocument(ReportTessel::ReportDocument* document);

}  // namespace Docwright
