// Entry points of the report document creator and the calculation context of a run.
#include <exception>
#include <memory>

#include "Docwright/Builders.h"
#include "Docwright/Docwright.h"

namespace Docwright {
namespace {

// The context of the run on this thread: a run's builders find it here, and a run on another
// thread has its own.
std::unique_ptr<CalcContext>& Context()
{
    thread_local std::unique_ptr<CalcContext> context;
    return context;
}

namespace content = ReportTessel::content;
using Builder = int (*)(ReportTessel::ReportDocument*, const ReportTessel::VeskReportDef*);

// The element builders after the output definition, in the order later ones rely on: the
// overshoot table records the approach direction the data tables colour by, and the data tables
// move fixed-start crossings that the ramp-up table and the trends read.
constexpr Builder kElementBuilders[] = {
    CreateFrontPageLogo,    CreateFrontPageTitleList,   CreatePageHeader,
    CreatePageFooterLeft,   CreatePageFooterCenter,     CreatePageFooterRight,
    CreateFrontPageReportName, CreateFrontPageInfo,     CreateApprovalInfo,
    CreateApproval,         CreatePageNumber,           CreateEquipmentClass,
    CreateDeclaration,      CreateSetupNote,            CreateTestInstrument,
    CreateApplianceInstrumentation, CreateEngineerComment, CreateControllerOffset,
    CreateSetpointTolerance, CreateTcSerial,            CreateSummaryReading,
    CreateTcCorrection,     CreateInstrumentCorrection, CreateAppliancePicture,
    CreateDimension,        CreateLocationComment,      CreateTcTemperature,
    CreateTcDeviation,      CreateCTcTemperature,       CreateCTcDeviation,
    CreateTcMaxDiff,        CreateThreshold,            CreateMaxOverShoot,
    CreateDataTableList,    CreateBAC5621TableList,     CreateRampUpTimeTable,
    CreateLagTimeTable,
};

bool IsSet(int content, int bit) { return (content & bit) != 0; }

// Every step after the null check; the first non-zero code.
int CreateSteps(ReportTessel::VeskReportDef* definition, ReportTessel::ReportDocument* document,
                const platform::CancelCheck& cancel, VerdictReason* verdict)
{
    CalcContext* context = GetCalcContext();
    context->SetCancelCheck(cancel);
    if (const int rc = context->Prepare(definition); rc != CALC_OK) return rc;
    if (context->CancelRequested()) return CALC_CANCELLED;
    if (const int rc = context->CheckData(); rc != CALC_OK) return rc;
    if (definition->Result == ReportTessel::VeskReportDef::RESULT_AUTO) {
        definition->Result = context->EvaluateResult() == CALC_OK ? ReportTessel::VeskReportDef::RESULT_PASS
                                                                  : ReportTessel::VeskReportDef::RESULT_FAIL;
        *verdict = context->Verdict();
    }
    if (const int rc = CreateOutputDef(document, definition); rc != CALC_OK) return rc;
    // The charts draw the readings on the clock the figures were measured by.
    if (context->Clock().Recording() != nullptr) document->SetRecordingClock(context->Clock().SharedRecording());
    // The data tables of a long survey are many rows each: the user may stop between two builders.
    for (const Builder build : kElementBuilders) {
        if (context->CancelRequested()) return CALC_CANCELLED;
        if (const int rc = build(document, definition); rc != CALC_OK) return rc;
    }
    if (context->CancelRequested()) return CALC_CANCELLED;
    const int sections = definition->ReportContent;
    if (IsSet(sections, content::kSetpointCharts) || IsSet(sections, content::kSummaryChart))
        if (const int rc = CreateTrendList(document, definition); rc != CALC_OK) return rc;
    if (IsSet(sections, content::kEnergyTrend))
        if (const int rc = CreateEnergyTrend(document, definition); rc != CALC_OK) return rc;
    if (IsSet(sections, content::kThermalImages))
        if (const int rc = CreateThermalImageList(document, definition); rc != CALC_OK) return rc;
    return CALC_OK;
}

}  // namespace

Creation CreateReport(ReportTessel::VeskReportDef* definition, const platform::CancelCheck& cancel)
{
    Creation run;
    if (definition == nullptr) {
        run.Code = CALC_BAD_ARGUMENT;
        return run;
    }
    std::unique_ptr<ReportTessel::ReportDocument> created;
    try {
        ResetCalcContext();
        created = std::make_unique<ReportTessel::ReportDocument>();
        run.Code = CreateSteps(definition, created.get(), cancel, &run.Verdict);
    } catch (const std::exception& e) {
        // Not a partial document either: the caller learns why, and nothing of it stays.
        run.Code = CALC_FAILED;
        run.Error = Context() && !Context()->ErrorText().empty() ? Context()->ErrorText() : e.what();
        if (Context()) run.Failure = Context()->Failure();
        if (Context()) run.Clock = Context()->Clock();
        ResetCalcContext();
        return run;
    } catch (...) {
        run.Code = CALC_FAILED;
        run.Error = "Unknown error";
        ResetCalcContext();
        return run;
    }
    run.Clock = GetCalcContext()->Clock();
    if (run.Code == CALC_OK) {
        run.Document = std::move(created);
        run.WindowFallbacks = GetCalcContext()->WindowFallbacks();
        run.RampBreaks = GetCalcContext()->RampBreaks();
    } else if (run.Code != CALC_CANCELLED) {
        // Stopped by the user, the run has no failure to tell; any other stop has.
        run.Error = GetCalcContext()->ErrorText();
        run.Failure = GetCalcContext()->Failure();
    }
    ResetCalcContext();
    return run;
}

int CreateReportDocument(ReportTessel::VeskReportDef* definition, ReportTessel::ReportDocument** document,
                         std::string* error, const platform::CancelCheck& cancel)
{
    if (definition == nullptr || document == nullptr) return CALC_BAD_ARGUMENT;
    Creation run = CreateReport(definition, cancel);
    *document = run.Document.release();
    if (run.Code != CALC_OK && error != nullptr) *error = std::move(run.Error);
    return run.Code;
}

CalcContext* GetCalcContext()
{
    if (!Context()) Context() = std::make_unique<CalcContext>();
    return Context().get();
}

void ResetCalcContext() { Context().reset(); }

ResultCheck CheckResult(ReportTessel::VeskReportDef* definition, const platform::CancelCheck& cancel)
{
    ResultCheck check;
    if (definition == nullptr) {
        check.Code = CALC_BAD_ARGUMENT;
        return check;
    }
    try {
        ResetCalcContext();
        CalcContext* context = GetCalcContext();
        context->SetCancelCheck(cancel);
        int rc = context->Prepare(definition);
        // No verdict from readings with a stretch missing where the figures rest on them.
        if (rc == CALC_OK) rc = context->CheckFigureSpans();
        if (rc == CALC_OK) {
            rc = context->EvaluateResult();
            if (rc == CALC_OK) check.Result = ReportTessel::VeskReportDef::RESULT_PASS;
            check.Verdict = context->Verdict();
        }
        check.Clock = context->Clock();
        ResetCalcContext();
        check.Code = rc;
    } catch (...) {
        check.Code = CALC_FAILED;
    }
    return check;
}

int CheckReportResult(ReportTessel::VeskReportDef* definition, int* result, const platform::CancelCheck& cancel)
{
    if (definition == nullptr || result == nullptr) return CALC_BAD_ARGUMENT;
    const ResultCheck check = CheckResult(definition, cancel);
    *result = check.Result;
    return check.Code;
}

DataCheck CheckReportData(ReportTessel::VeskReportDef* definition, const platform::CancelCheck& cancel)
{
    DataCheck check;
    if (definition == nullptr) {
        check.Code = CALC_BAD_ARGUMENT;
        return check;
    }
    ResetCalcContext();
    CalcContext* context = GetCalcContext();
    context->SetCancelCheck(cancel);
    check.Code = context->Prepare(definition);
    // Readings Print would refuse to report on give no verdict either.
    if (check.Code == CALC_OK) check.Code = context->CheckData();
    check.Error = context->ErrorText();
    check.Failure = context->Failure();
    check.Clock = context->Clock();
    if (check.Code == CALC_OK) check.WindowFallbacks = context->WindowFallbacks();
    ResetCalcContext();
    return check;
}

void ReleaseReportDocument(ReportTessel::ReportDocument* document) { delete document; }

}  // namespace Docwright
