// The sample survey's report made end to end: a scratch data folder from the shipped template
// and lexicon, the committed history folder, the report creator and the report generator.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Docwright/ResultCodes.h"
#include "Docwright/SurveyCalc.h"
#include "Tessel/ReportDocument.h"
#include "Tessel/VeskReportDef.h"

namespace vesk_sample {

struct ReportRun {
    int CreateRc = -1;    // CreateReportDocument's answer (Docwright::CALC_...)
    int GenerateRc = -1;  // GenerateReport's answer; stays -1 for an empty PDF path (document only)
    std::string Error;    // the creator's error text, or what went wrong around it
    ReportTessel::VeskReportDef Definition;  // as the creator left it (Result filled in)
    // What the creator found beside its code, as its run gave it back.
    Docwright::CalcFailure Failure;
    Docwright::VerdictReason Verdict;
    std::vector<Docwright::WindowFallback> WindowFallbacks;
    std::vector<Docwright::RampBreak> RampBreaks;
    // The clock the times above (instants) were measured by.
    Docwright::SurveyClock Clock = Docwright::SurveyClock::PcZone();
};

// The language and the number, date, time and temperature formats the sample's report is printed
// with, as its report program sets them.
void UseSampleFormats();

// Makes the report of the history folder `surveyFolder` (read from a scratch copy, since the
// history plug-in writes its index beside the files) as the PDF file `pdfPath`, on the paper
// `pageFormat` and upright or turned. `binFolder` (the program's folder when empty) holds
// "vesk.tmpl", "Lexicon.mdb" and the history plug-ins. `adjust`, when given, changes the sample's
// definition before the creator sees it; `inspect`, when given, sees the document the creator
// made before it is generated. Loads the plug-in, so call it once per process.
ReportRun MakeSampleReport(const std::string& surveyFolder, const std::string& pdfPath,
                           const std::string& pageFormat = "A4", bool landscape = false,
                           const std::string& binFolder = "",
                           const std::function<void(ReportTessel::VeskReportDef&)>& adjust = {},
                           const std::function<void(const ReportTessel::ReportDocument&)>& inspect = {});

}  // namespace vesk_sample
