// The retained report of the sample survey: the shipped profile "Sample survey" plus what only a
// report holds (number, period, stability starts, engineer's comment), reading the history folder.
#include "VeskCore/ConfigurationXml.h"
#include "VeskCore/SurveyData.h"
#include "sample_survey.h"

namespace vesk_sample {

bool WriteRetainedReport(const std::string& path, const std::string& historyFolder)
{
    CSurveyReportDef report;
    static_cast<ReportTessel::VeskReportDef&>(report) = Definition(historyFolder, "");
    report.PdfFilePath.clear();  // the program's reports folder
    report.UILanguage = "English";
    report.Description = "A recorded sample survey to try the report with: Connect on the data source page, then Print.";
    report.EngineerList = {report.Engineer};
    return SaveReportFile(report, path);
}

}  // namespace vesk_sample
