// Entry points of the report document creator and its process-wide calculation context.
#include <memory>

#include "Docwright/Docwright.h"

namespace Docwright {
namespace {

std::unique_ptr<CalcContext>& Context()
{
    static std::unique_ptr<CalcContext> context;
    return context;
}

}  // namespace

CalcContext* GetCalcContext()
{
    if (!Context()) Context() = std::make_unique<CalcContext>();
    return Context().get();
}

void ResetCalcContext() { Context().reset(); }

int CheckReportResult(ReportTessel::VeskReportDef* definition, int* result)
{
    if (definition == nullptr || result == nullptr) return CALC_BAD_ARGUMENT;
    try {
        ResetCalcContext();
        *result = ReportTessel::VeskReportDef::RESULT_FAIL;
        CalcContext* context = GetCalcContext();
        int rc = context->Prepare(definition);
        if (rc == 0) {
            rc = context->EvaluateResult();
            if (rc == 0) *result = ReportTessel::VeskReportDef::RESULT_PASS;
        }
        ResetCalcContext();
        return rc;
    } catch (...) {
        return CALC_FAILED;
    }
}

void ReleaseReportDocument(ReportTessel::ReportDocument* document) { delete document; }

}  // namespace Docwright
