// What the printing page's runs tell the user and leave in the survey: a report run's outcome and
// the result check's, as notices of lexicon keys and arguments.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Docwright/SurveyCalc.h"
#include "Generator/Output.h"
#include "Tessel/VeskReportDef.h"
#include "VeskWizard/Notice.h"

namespace VeskWizard {

// A survey result the page offers, with its text's key and English.
struct ResultChoice {
    const char* key;
    const char* english;
    int value;
};
extern const ResultChoice kResultChoices[4];

// What the survey holds for the length of a run and gets back after it.
struct RunPreparation {
    int savedTargets = 0;
    bool automaticResult = false;  // the survey result is AUTO: a failed verdict is told with why
};
// Readies the survey for a run: the default report folder made where the run writes a PDF, the
// last report no longer the one made, a preview writing a PDF only, the thermocouples in order.
RunPreparation PrepareReportRun(ReportTessel::VeskReportDef& def, bool preview);
// Gives the survey back its output and its chosen result after the run; the verdict the run wrote.
int EndReportRun(ReportTessel::VeskReportDef& def, bool preview, const RunPreparation& prepared);

// What the worker thread brings back from one report run.
struct RunOutcome {
    int createRc = -1;
    std::string createError;
    Docwright::CalcFailure createFailure;
    int generateRc = -1;
    bool generatorException = false;
    bool otherException = false;
    std::string exceptionText;
    std::string pdfPath;
    Generator::PdfFailure pdfFailure;         // why the PDF file was not written
    Generator::PrintFailure printFailure;     // why a print job did not complete
    std::vector<Generator::UnreadPicture> unreadPictures;  // named by the generator; the report is made without them
    std::vector<Docwright::WindowFallback> fallbacks;  // automatic starts that found no window
    Docwright::VerdictReason verdict;                  // why the automatic result failed
    std::vector<Docwright::RampBreak> rampBreaks;      // readings missing before a crossing
    // The clock the run's times (instants) were measured by, which they are told by.
    Docwright::SurveyClock clock = Docwright::SurveyClock::PcZone();
};

// One thing the page does after a run, in order: tell a notice, or open the written PDF.
struct RunStep {
    enum Kind { Tell, OpenPdf } kind = Tell;
    Notice notice;
    std::string pdf;
};
// What a finished run tells and opens, in order; records in the survey the report made (its PDF,
// generation time, made for the upload). `verdictOfRun` is EndReportRun's.
std::vector<RunStep> AfterReportRun(ReportTessel::VeskReportDef& def, const RunOutcome& outcome, bool preview,
                                    const RunPreparation& prepared, int verdictOfRun);

// What the worker thread brings back from a result check.
struct ResultOutcome {
    int prepared = -1;                      // the computation's code; CALC_OK when the data was read
    int result = ReportTessel::VeskReportDef::RESULT_FAIL;  // the verdict of the data
    Docwright::CalcFailure failure;
    // The computation's own words where they are what is told: where the recorded history stops
    // short, or which time lies in the hour the clocks repeat.
    std::string stopsShort;
    std::vector<Docwright::WindowFallback> fallbacks;
    Docwright::VerdictReason verdict;
    // The clock the check's times (instants) were measured by, which they are told by.
    Docwright::SurveyClock clock = Docwright::SurveyClock::PcZone();
};
// What a result check tells, in order; nothing when the user stopped it.
std::vector<Notice> AfterResultCheck(const ReportTessel::VeskReportDef& def, const ResultOutcome& outcome);

// A report the page has sent to the central database: its number and when its Print made it.
struct UploadedReport {
    std::string number;
    SYSTEMTIME printed{};
};
// What stops an upload before it starts (no report number, no report made, the report made sent
// already); nothing when it may go on. `uploaded` is the report the page sent last, if any.
std::vector<Notice> NoticesBeforeUpload(const ReportTessel::VeskReportDef& def,
                                        const std::optional<UploadedReport>& uploaded = std::nullopt);
// What the page tells when the central database does not answer with the survey's settings.
Notice CentralNotReached(const std::string& server, const std::string& database);
// What the page asks when the central database that is set up does not answer: whether to record
// the report on this PC, to be sent later from the central-database page.
Notice CentralNotAnswering(const std::string& server, const std::string& database);
// What the page tells once RecordReportForLater has recorded the report.
Notice RecordedForLater(const std::string& reportNumber);
// What the page tells for UploadReport's answer; `why` is its reason when it failed. A failed
// upload whose report stays in the list of reports to update on this PC (`keptReport`, its
// number; empty when it is in no list) says so, and where it is sent from later.
Notice UploadAnswer(const std::string& answer, const std::string& why, const std::string& keptReport = {});

// What Print and the data check say when a survey thermocouple (`tc`, read from `channel`) came
// within a setpoint's monitoring band (`low` to `high`) at `at`, reading `reading`, before the
// report start `start`, and what to do: the period does not hold the approach. The times as the
// place that tells them shows them.
Text CrossedBeforeStartText(const Phrase& tc, const std::string& channel, double low, double high,
                            const Phrase& setpoint, const Phrase& at, double reading, const Phrase& start);
// What stopped the survey's computation (`failure`) and what the engineer can change, as Print
// tells it, its times by `clock`; empty when the computation said no more than its error text.
Text ComputationFailureText(const ReportTessel::VeskReportDef& def, const Docwright::SurveyClock& clock,
                            const Docwright::CalcFailure& failure);
// The survey thermocouple read from `channel` of data source `slot` (0 or 1), as Print names it
// ("TC3"); the channel itself when no survey thermocouple reads it.
Phrase SurveyThermocoupleOf(const ReportTessel::VeskReportDef& def, const std::string& channel, int slot);

}  // namespace VeskWizard
