// The rules of the printing page and the report upload that need no widgets.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "platform/recording_clock.h"
#include "Tessel/VeskReportDef.h"
#include "VeskWizard/Notice.h"

namespace VeskRdbm {
struct UploadFailure;
}

namespace VeskWizard {

// One paper of the page-size list; `id` is the paper code that profiles store.
struct PageFormat {
    const char* display;
    const char* name;
    int id;
};
extern const PageFormat kPageFormats[9];

// The row whose name equals `name` ignoring case; A4's row when none does.
const PageFormat& PageFormatByName(const std::string& name);
// The name of the row with that paper id; "A4" when none has it.
std::string PageFormatName(int id);

// What the printing page's boxes show of the survey, as values: the page binds each to its box.
struct PrintingSettings {
    std::string printer;
    int pageFormat = 9;     // the paper's id (PageFormat::id); -1 when none is chosen (stored as A4)
    int copies = 1;         // 1 to kMaxCopies
    std::string pdfFolder;  // the PDF folder box's text
    bool pdf = false;
    bool toPrinter = false;
    bool openPdf = false;
    int content = 0;  // the content bits the page's boxes tick
    int result = ReportTessel::VeskReportDef::RESULT_AUTO;  // -1 when none is chosen (stored as AUTO)
    int sampleStep = 2;
    bool sampleStepTaken = true;  // the box holds a number it takes; else 2 is stored
};
// The most copies a run prints.
inline constexpr int kMaxCopies = 20;
// The settings the page shows for `def`: an empty PDF folder shows the default one.
PrintingSettings PrintingSettingsOf(const ReportTessel::VeskReportDef& def);
// Stores what the page shows into `def`. The control-table bit, which no box shows, stays; the
// BAC5621 pages come with an enabled analysis; the PDF folder is stored as StoredPdfFolder says.
void StorePrintingSettings(ReportTessel::VeskReportDef& def, const PrintingSettings& settings);

// The folder reports go to when none is set: "<data folder>/reports/".
std::string DefaultReportFolder();
// Makes the default report folder again when `folder` is it and it is gone: the program made it at
// its first start and proposes it, so the user never chose it and need not make it. Any other
// folder is the user's and is left as it is.
void MakeDefaultReportFolder(const std::string& folder);
// What the PDF folder box stores: the default folder for an empty text, else the text with one
// trailing separator.
std::string StoredPdfFolder(const std::string& text);

// Whether no report can be written below `folder` for the length of its path: a name in it longer
// than a file name may be, or a path that leaves no room for the report's name before the longest a
// path may be. The report's own name is cut to fit; the folder is the user's.
bool PdfFolderTooLong(const std::string& folder);

// The largest allowed sample step from the "MaxPrintEvery" text: 60 when empty, not a number or
// below 1.
int MaxSampleStep(const std::string& parameter);

// The checks before a run; each gives the message id of its failure, empty when it passes.
// `maxDays` is the "MaxSurveyDuration" text ("3" when empty).
// Times of the period are readings of the recording's `clock` (the data source's, null before a
// Connect: then measured as they stand).
std::string CheckReportPeriod(const ReportTessel::VeskReportDef& def, const std::string& maxDays,
                              const platform::RecordingClock* clock = nullptr);
// What CheckReportPeriod refuses: an end not after the start (or a time that is none), a period
// longer than the longest survey, or a start or end the clock skips or shows twice.
enum class PeriodFault { None, NotAfterStart, TooLong, NotOneMoment };
PeriodFault ReportPeriodFault(const ReportTessel::VeskReportDef& def, const std::string& maxDays,
                              const platform::RecordingClock* clock = nullptr);
// The longest survey in days, from the "MaxSurveyDuration" text.
long long MaxSurveyDays(const std::string& maxDays);
std::string CheckEnergyTrend(const ReportTessel::VeskReportDef& def);
// "SURVEY_NO_SETPOINTS" for a survey without setpoints: nothing in it can pass or fail.
std::string CheckSetpoints(const ReportTessel::VeskReportDef& def);
// The setpoints, in list order, whose tolerance band has a lower limit that is not below its upper
// one: no reading can lie in it. A band without lower limit is never among them.
std::vector<ReportTessel::VeskReportDef::Setpoint> EmptyBands(const ReportTessel::VeskReportDef& def);
// "SETPOINT_BAND_EMPTY" when EmptyBands names any setpoint.
std::string CheckSetpointBands(const ReportTessel::VeskReportDef& def);
std::string CheckStability(const ReportTessel::VeskReportDef& def);
// What the stability check refuses, in the user's language: "%s" in `setpoint` stands for the
// setpoint's value.
struct StabilityTexts {
    std::string none;          // no start definitions at all
    std::string setpoint;      // "Setpoint %s:"
    std::string fixedAtStart;  // a fixed start at the report start
    std::string noDelay;       // a delay of 0 minutes
    std::string noStart;       // a setpoint without a start definition
    std::string noPeriod;      // a stable period under a minute; "%s" stands for its whole minutes
    std::string fixedBeforeStart;  // a fixed start before the report start
    std::string notSet;            // a fixed start the engineer has not set
};
// A line for a stable period under a minute, one for each definition the check refuses, then one
// for each setpoint without a definition, naming the setpoint and what to change; empty when the
// check passes.
std::string StabilityFaults(const ReportTessel::VeskReportDef& def, const StabilityTexts& texts);
// The same lines in the user's language, with what to change.
Text StabilityFaultText(const ReportTessel::VeskReportDef& def);

// Thermocouples, survey or control alike, that read the same channel of the same data source: the
// report would show one channel's readings under each of their positions, which is nearly always
// a slip (the engineer is asked before a run; the computation itself reads such a channel once and
// serves both). One entry a channel, its survey thermocouples then its control thermocouples, each
// in their order as the channel pages number them (`survey` + number, `control` + number);
// channels left empty are not repeated channels.
struct RepeatedChannel {
    std::string channel;
    std::vector<std::string> thermocouples;
};
std::vector<RepeatedChannel> RepeatedChannels(const ReportTessel::VeskReportDef& def, const std::string& survey,
                                              const std::string& control);

// The repeated survey channels whose thermocouples differ in the correction factors in use at
// some setpoint. The computation reads a shared channel once, with the correction of its first
// thermocouple: the others' own factors would be left out of the report unseen.
std::vector<RepeatedChannel> CorrectionConflicts(const ReportTessel::VeskReportDef& def, const std::string& survey,
                                                 const std::string& control);
// "TC_CHANNEL_CORRECTIONS_DIFFER" when CorrectionConflicts finds any.
std::string CheckSharedCorrections(const ReportTessel::VeskReportDef& def);
// "MSG_NO_CMP_FOR_BAC5621" when the report asks for the BAC5621 section and no pair of the analysis
// names a survey and a control thermocouple that the survey has; a survey without any survey
// thermocouple passes here, as the run refuses it for that.
std::string CheckBac5621Pairs(const ReportTessel::VeskReportDef& def);

// The runs of the printing page, as bits: which runs a check guards.
enum PrintRun : unsigned { kRunPrint = 1, kRunPreview = 2, kRunCheckResult = 4, kRunAny = 7 };

// What the checks before a run look at: the stored survey and what of the page the survey does not
// hold.
struct PrintCheckInput {
    const ReportTessel::VeskReportDef& def;
    PrintRun run;
    bool sampleStepTaken = true;  // the sample-step box holds a number it takes
    int maxSampleStep = 60;
    std::string pdfFolderText;  // the PDF folder box as typed
    std::string maxDays;        // the "MaxSurveyDuration" text
    const platform::RecordingClock* clock = nullptr;  // the data source's, once connected
};

// One check before a run: `fails` says whether the run must not go on as it is. The user is then
// told the catalogue message `id` followed by `detail` (when there is one), or, when there is
// `notice`, what it makes; a question lets the run go on when it is answered Yes.
struct PrintCheck {
    const char* id;      // the message's key
    unsigned runs;       // PrintRun bits of the runs it guards
    bool surveySetting;  // a check of the survey alone, which CheckReportSettings answers
    bool (*fails)(const PrintCheckInput&);
    Text (*detail)(const PrintCheckInput&) = nullptr;
    Notice (*notice)(const PrintCheckInput&) = nullptr;
};
// The checks before Print, Preview and Check result, in the order they are made.
const std::vector<PrintCheck>& PrintChecks();
// The notices of the checks `input.run` fails, in order, up to and with the first that is no
// question: the run goes on only when there is none, or each is a question answered Yes.
std::vector<Notice> NoticesBeforeRun(const PrintCheckInput& input);

// The survey-setting checks of PrintChecks (period, energy trend, setpoints, tolerance bands,
// stability, shared corrections and BAC5621 pairs) in order; the first failure's id.
std::string CheckReportSettings(const ReportTessel::VeskReportDef& def, const std::string& maxDays,
                                const platform::RecordingClock* clock = nullptr);

// Survey thermocouples first, then control thermocouples, each group in its order; others dropped.
void OrderThermocouples(ReportTessel::VeskReportDef& def);

// The 19-digit stem of the upload archives: year to seconds and five digits of milliseconds.
std::string ArchiveStem(const SYSTEMTIME& generationTime);
// A data point's phase tag: the text after its last "." (the whole text when there is none after
// the first character).
std::string PhaseTag(const std::string& dataPoint);

// The folder of history files the survey reads (its first data source that is one); empty when
// it reads none.
std::string HistoryFolder(const ReportTessel::VeskReportDef& def);

// Enabled thermal-image paths in list order, each text once.
std::vector<std::string> ThermalImagePaths(const ReportTessel::VeskReportDef& def);

// What the upload sends to the central database.
struct CentralLogin {
    std::string Server;
    std::string User;
    std::string Password;
    std::string Database;
};

// Whether the central database answers with these settings (a connection is opened and closed).
bool CentralReachable(const CentralLogin& login);
// Whether a central database is set up at all: false with no database named, or with the server
// and database still the shipped settings.
bool CentralSetUp(const CentralLogin& login);

// Sends the last printed report: archives, local record, central database. Returns the id of the
// message to show ("UPLOAD_COMPLETE" on success, "UPLOAD_COMPLETE_RECORD_KEPT" when the local
// record could not be removed afterwards); `historyFiles` are the picked history files. Only a
// file that exists as a regular file can be archived, and only a report whose PDF and archives
// the central database could take is recorded: anything else fails the upload before anything is
// recorded. With "UPLOAD_FAILED", `why` (may be null) says what failed.
// `waited` is how long this Upload has already waited for the central database (CentralReachable):
// its waits together keep the connection's one bound.
std::string UploadReport(ReportTessel::VeskReportDef& def, const CentralLogin& login,
                         const std::vector<std::string>& historyFiles, VeskRdbm::UploadFailure* why = nullptr,
                         std::chrono::steady_clock::duration waited = {});
// Whether the central database of `login` could take the PDF the last Print wrote, as it is now
// (VaultryIfc::CheckReportFiles); false with why in `why`. Nothing is read or connected.
bool PrintedPdfFits(const ReportTessel::VeskReportDef& def, const CentralLogin& login, VeskRdbm::UploadFailure& why);
// Whether the list of reports to update (sent from the central-database page) holds report `number`.
bool ReportListed(const std::string& number);
// The first half of UploadReport, for a central database out of reach: the archives and the local
// record, which the report-update dialog of the central-database page sends once the database
// answers. "UPLOAD_RECORDED_FOR_LATER" when both are done; else as UploadReport.
std::string RecordReportForLater(ReportTessel::VeskReportDef& def, const std::vector<std::string>& historyFiles,
                                 VeskRdbm::UploadFailure* why = nullptr);

}  // namespace VeskWizard
