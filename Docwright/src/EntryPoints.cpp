// Entry points of the report document creator and its process-wide calculation context.
#include <exception>
#include <memory>

#include "Docwright/Builders.h"
#include "Docwright/Docwright.h"

namespace Docwright {
namespace {

// The last creation's failure, kept past the context it was found in: the caller has only the
// code and the text.
CalcFailure& LastFailure()
{
    static CalcFailure failure;
    return failure;
}

VerdictReason& LastVerdict()
{
    static VerdictReason verdict;
    return verdict;
}

std::vector<WindowFallback>& LastFallbacks()
{
    static std::vector<WindowFallback> fallbacks;
    return fallbacks;
}

std::vector<RampBreak>& LastBreaks()
{
    static std::vector<RampBreak> breaks;
    return breaks;
}

std::unique_ptr<CalcContext>& Context()
{
    static std::unique_ptr<CalcContext> context;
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
                const platform::CancelCheck& cancel)
{
    CalcContext* context = GetCalcContext();
    context->SetCancelCheck(cancel);
    if (const int rc = context->Prepare(definition); rc != CALC_OK) return rc;
    if (context->CancelRequested()) return CALC_CANCELLED;
    if (const int rc = context->CheckData(); rc != CALC_OK) return rc;
    if (definition->Result == ReportTessel::VeskReportDef::RESULT_AUTO) {
        definition->Result = context->EvaluateResult() == CALC_OK ? ReportTessel::VeskReportDef::RESULT_PASS
                                                                  : ReportTessel::VeskReportDef::RESULT_FAIL;
        LastVerdict() = context->Verdict();
    }
    if (const int rc = CreateOutputDef(document, definition); rc != CALC_OK) return rc;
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

CalcFailure LastCalcFailure() { return LastFailure(); }

VerdictReason LastVerdictReason() { return LastVerdict(); }

std::vector<WindowFallback> LastWindowFallbacks() { return LastFallbacks(); }

std::vector<RampBreak> LastRampBreaks() { return LastBreaks(); }

int CreateReportDocument(ReportTessel::VeskReportDef* definition, ReportTessel::ReportDocument** document,
                         std::string* error, const platform::CancelCheck& cancel)
{
    LastFailure() = {};
    LastVerdict() = {};
    LastFallbacks().clear();
    LastBreaks().clear();
    if (definition == nullptr || document == nullptr) return CALC_BAD_ARGUMENT;
    std::unique_ptr<ReportTessel::ReportDocument> created;
    int rc = CALC_FAILED;
    try {
        ResetCalcContext();
        created = std::make_unique<ReportTessel::ReportDocument>();
        rc = CreateSteps(definition, created.get(), cancel);
    } catch (const std::exception& e) {
        // Not a partial document either: the caller learns why, and nothing of it stays.
        const std::string text = Context() && !Context()->ErrorText().empty() ? Context()->ErrorText() : e.what();
        if (Context()) LastFailure() = Context()->Failure();
        *document = nullptr;
        if (error != nullptr) *error = text;
        ResetCalcContext();
        return CALC_FAILED;
    } catch (...) {
        *document = nullptr;
        if (error != nullptr) *error = "Unknown error";
        ResetCalcContext();
        return CALC_FAILED;
    }
    if (rc == CALC_OK) {
        *document = created.release();
        LastFallbacks() = GetCalcContext()->WindowFallbacks();
        LastBreaks() = GetCalcContext()->RampBreaks();
    } else if (rc == CALC_CANCELLED) {
        // Stopped by the user: no failure to tell, and no half-made document.
        *document = nullptr;
        if (error != nullptr) error->clear();
    } else {
        *document = nullptr;
        if (error != nullptr) *error = GetCalcContext()->ErrorText();
        LastFailure() = GetCalcContext()->Failure();
    }
    ResetCalcContext();
    return rc;
}

CalcContext* GetCalcContext()
{
    if (!Context()) Context() = std::make_unique<CalcContext>();
    return Context().get();
}

void ResetCalcContext() { Context().reset(); }

int CheckReportResult(ReportTessel::VeskReportDef* definition, int* result, const platform::CancelCheck& cancel)
{
    LastVerdict() = {};
    if (definition == nullptr || result == nullptr) return CALC_BAD_ARGUMENT;
    try {
        ResetCalcContext();
        *result = ReportTessel::VeskReportDef::RESULT_FAIL;
        CalcContext* context = GetCalcContext();
        context->SetCancelCheck(cancel);
        int rc = context->Prepare(definition);
        // No verdict from readings with a stretch missing where the figures rest on them.
        if (rc == CALC_OK) rc = context->CheckFigureSpans();
        if (rc == CALC_OK) {
            rc = context->EvaluateResult();
            if (rc == CALC_OK) *result = ReportTessel::VeskReportDef::RESULT_PASS;
            LastVerdict() = context->Verdict();
        }
        ResetCalcContext();
        return rc;
    } catch (...) {
        return CALC_FAILED;
    }
}

void ReleaseReportDocument(ReportTessel::ReportDocument* document) { delete document; }

}  // namespace Docwright
