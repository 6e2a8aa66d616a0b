// The printing page's rules without a window: the checks before a run in their order, what a run's
// and a result check's outcomes tell, and the texts those notices make in the shipped lexicon.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "VeskCore/MessageCatalog.h"
#include "VeskCore/UiText.h"
#include "VeskWizard/Notice.h"
#include "VeskWizard/PrintingNotices.h"
#include "VeskWizard/PrintingRules.h"
#include "VeskWizard/SurveyTables.h"
#include "WizardFixture.h"
#include "platform/test_time.h"
#include "sample_report.h"
#include "sample_survey.h"

namespace {

using ReportTessel::VeskReportDef;
namespace target = ReportTessel::target;
using namespace VeskWizard;

class PrintingNotices : public ::testing::Test {
protected:
    void SetUp() override
    {
        WizardTest::App();  // the data folder with the shipped lexicon
        CUiLexicon::GetInstance()->SetLanguage("English");
        // The findings are worded in the report's texts and formats, which a loaded profile sets
        // up in the program: a test run alone has no other test to have done it.
        vesk_sample::UseSampleFormats();
    }
};

// The sample survey as it ships, writing its PDF to an absolute folder: every check passes it.
VeskReportDef Sample()
{
    VeskReportDef def = vesk_sample::Definition("/tmp/vesk-no-history", "/tmp/vesk-reports/");
    def.ReportTargets = target::kPdf;
    return def;
}

std::vector<std::string> Ids(const std::vector<Notice>& notices)
{
    std::vector<std::string> ids;
    for (const Notice& notice : notices) ids.push_back(notice.id);
    return ids;
}

std::string Catalogue(const char* id)
{
    std::string text;
    return CMessageCatalog::GetInstance()->GetMessage(text, id);
}

// Every keyed phrase of `text`, its arguments' too.
void KeyedPhrases(const Text& text, std::vector<const Phrase*>& out)
{
    for (const Phrase& phrase : text) {
        if (phrase.kind != Phrase::Kind::Literal) out.push_back(&phrase);
        KeyedPhrases(phrase.args, out);
    }
}

// The notice shows shipped texts only: each key has its text in the lexicon (the message catalogue's
// keys included), and no marker is left unfilled.
void ExpectShipped(const Notice& notice)
{
    std::vector<const Phrase*> keyed;
    KeyedPhrases(notice.text, keyed);
    for (const Phrase* phrase : keyed) {
        std::string shipped;
        if (phrase->kind == Phrase::Kind::Ui) GetUiText(shipped, phrase->key);
        else shipped = Catalogue(phrase->key.c_str());
        EXPECT_NE(shipped, phrase->key) << notice.id;
        EXPECT_FALSE(shipped.empty()) << phrase->key;
    }
    const std::string shown = Render(notice.text);
    for (const char* marker : {"%1", "%2", "%s"}) EXPECT_EQ(shown.find(marker), std::string::npos) << notice.id << ": " << shown;
}

struct PageState {
    bool sampleStepTaken = true;
    std::string folderText = "/tmp/vesk-reports";
};

TEST_F(PrintingNotices, ChecksBeforeEachRunStopAtTheFirstFailureInTheirOrder)
{
    const std::string longFolder = "/" + std::string(300, 'a') + "/";
    const struct Case {
        const char* name;
        std::function<void(VeskReportDef&, PageState&)> change;
        std::vector<std::string> print;
        std::vector<std::string> preview;
        std::vector<std::string> check;
    } cases[] = {
        {"sample", [](VeskReportDef&, PageState&) {}, {}, {}, {}},
        {"no output", [](VeskReportDef& d, PageState&) { d.ReportTargets = 0; }, {"REPORT_NO_OUTPUT"}, {}, {}},
        {"relative folder",
         [](VeskReportDef& d, PageState& p) {
             d.PdfFilePath = "reports/";
             p.folderText = "reports";
         },
         {"REPORT_PDF_FOLDER_NOT_FULL"}, {"REPORT_PDF_FOLDER_NOT_FULL"}, {}},
        // Print to the printer alone writes no PDF: its folder does not matter.
        {"relative folder, printer only",
         [](VeskReportDef& d, PageState&) {
             d.PdfFilePath = "reports/";
             d.ReportTargets = target::kPrinter;
         },
         {}, {"REPORT_PDF_FOLDER_NOT_FULL"}, {}},
        {"folder too long", [&](VeskReportDef& d, PageState&) { d.PdfFilePath = longFolder; },
         {"REPORT_PDF_FOLDER_TOO_LONG"}, {"REPORT_PDF_FOLDER_TOO_LONG"}, {}},
        {"sample step", [](VeskReportDef&, PageState& p) { p.sampleStepTaken = false; }, {"MSG_WRONG_SAMPLE_STEP"},
         {"MSG_WRONG_SAMPLE_STEP"}, {"MSG_WRONG_SAMPLE_STEP"}},
        {"no output before the sample step",
         [](VeskReportDef& d, PageState& p) {
             d.ReportTargets = 0;
             p.sampleStepTaken = false;
         },
         {"REPORT_NO_OUTPUT"}, {"MSG_WRONG_SAMPLE_STEP"}, {"MSG_WRONG_SAMPLE_STEP"}},
        {"end before start", [](VeskReportDef& d, PageState&) { std::swap(d.ReportStart, d.ReportEnd); },
         {"REPORT_BAD_TIME_PERIOD"}, {"REPORT_BAD_TIME_PERIOD"}, {"REPORT_BAD_TIME_PERIOD"}},
        {"no setpoints", [](VeskReportDef& d, PageState&) { d.SetpointList.clear(); }, {"SURVEY_NO_SETPOINTS"},
         {"SURVEY_NO_SETPOINTS"}, {"SURVEY_NO_SETPOINTS"}},
        // The question comes last, and only when nothing else stops the run.
        {"shared channel",
         [](VeskReportDef& d, PageState&) { d.TcList[1].Channel = d.TcList[0].Channel; },
         {"TC_CHANNEL_REPEATED"}, {"TC_CHANNEL_REPEATED"}, {"TC_CHANNEL_REPEATED"}},
        {"shared channel and no setpoints",
         [](VeskReportDef& d, PageState&) {
             d.TcList[1].Channel = d.TcList[0].Channel;
             d.SetpointList.clear();
         },
         {"SURVEY_NO_SETPOINTS"}, {"SURVEY_NO_SETPOINTS"}, {"SURVEY_NO_SETPOINTS"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VeskReportDef def = Sample();
        ASSERT_GE(def.TcList.size(), 2u);
        PageState page;
        c.change(def, page);
        for (const auto& [run, expected] : {std::pair{kRunPrint, c.print}, std::pair{kRunPreview, c.preview},
                                            std::pair{kRunCheckResult, c.check}}) {
            const std::vector<Notice> notices =
                NoticesBeforeRun({def, run, page.sampleStepTaken, 60, page.folderText, ""});
            EXPECT_EQ(Ids(notices), expected) << "run " << run;
            for (const Notice& notice : notices) {
                ExpectShipped(notice);
                EXPECT_EQ(notice.question, notice.id == "TC_CHANNEL_REPEATED");
            }
        }
    }
}

// The survey-setting checks are the ones CheckReportSettings answers, in the same order: one list.
TEST_F(PrintingNotices, TheSurveySettingChecksAreCheckReportSettings)
{
    std::vector<std::string> settings;
    for (const PrintCheck& check : PrintChecks())
        if (check.surveySetting) settings.push_back(check.id);
    EXPECT_EQ(settings, (std::vector<std::string>{"REPORT_BAD_TIME_PERIOD", "ENERGY_TREND_BAD_SETTINGS",
                                                  "SURVEY_NO_SETPOINTS", "SETPOINT_BAND_EMPTY",
                                                  "STABILITY_CRITERIA_BAD_SETTINGS", "TC_CHANNEL_CORRECTIONS_DIFFER",
                                                  "MSG_NO_CMP_FOR_BAC5621"}));
    VeskReportDef def = Sample();
    def.SetpointList.clear();
    EXPECT_EQ(CheckReportSettings(def, ""), "SURVEY_NO_SETPOINTS");
}

TEST_F(PrintingNotices, CheckNoticesSayWhatToChange)
{
    const std::string folder = DefaultReportFolder();
    VeskReportDef def = Sample();
    def.PdfFilePath = "reports/";
    EXPECT_EQ(Render(NoticesBeforeRun({def, kRunPrint, true, 60, "reports", ""}).at(0).text),
              "The PDF folder reports is not a full path: the report would be written below whichever folder the "
              "program was started in. Type the folder from the top of the file system, such as " +
                  folder + ", or choose it with the ... button beside the PDF folder box (PDF ticked).");

    def = Sample();
    EXPECT_EQ(Render(NoticesBeforeRun({def, kRunCheckResult, false, 45, "", ""}).at(0).text),
              Catalogue("MSG_WRONG_SAMPLE_STEP") + " (1, 45)");

    // A profile keeps no report period: the engineer is told where it comes from.
    def.ReportStart = platform::kTimeNotSet;
    def.ReportEnd = platform::kTimeNotSet;
    const Notice period = NoticesBeforeRun({def, kRunPrint, true, 60, "/tmp", ""}).at(0);
    ExpectShipped(period);
    EXPECT_EQ(Render(period.text).rfind(Catalogue("REPORT_BAD_TIME_PERIOD") +
                                            "\nThe report period is not set: press Connect on the data source page",
                                        0),
              0u)
        << Render(period.text);
    EXPECT_NE(Render(period.text).find("\nA profile does not keep the report period"), std::string::npos);
}

// A folder of thousands of characters is shown by its beginning and its end, counted as the window
// counts characters: an accented letter is one, and is never cut in two.
TEST_F(PrintingNotices, ALongFolderIsShortenedBetweenCharacters)
{
    std::string accented;
    for (int i = 0; i < 200; ++i) accented += "\xC3\xA9";  // é
    std::string sixty;
    for (int i = 0; i < 60; ++i) sixty += "\xC3\xA9";
    VeskReportDef def = Sample();
    def.PdfFilePath = "/" + std::string(300, 'a') + "/";
    const std::string shown = Render(NoticesBeforeRun({def, kRunPreview, true, 60, accented, ""}).at(0).text);
    EXPECT_NE(shown.find("The PDF folder " + sixty + "..." + sixty + " is too long"), std::string::npos) << shown;
    const std::string shortText(180, 'b');
    EXPECT_NE(Render(NoticesBeforeRun({def, kRunPreview, true, 60, shortText, ""}).at(0).text).find(shortText + " is"),
              std::string::npos);
}

TEST_F(PrintingNotices, PhrasesFillTheirMarkersOnce)
{
    EXPECT_EQ(Render(Ui("NO_SUCH_KEY_FOR_TEST", "%2 and %1, not %3", {Literal("%2"), Literal("b")})),
              "b and %2, not %3");
    Phrase label = Ui("NO_SUCH_KEY_FOR_TEST", "Setpoint %s: %s", {Literal("400")});
    label.percentS = true;
    EXPECT_EQ(Render(label), "Setpoint 400: %s");
    Phrase caption = Ui("IDC_ST_CONTINUATION_PAGE", "C&ontinuation page logo");
    caption.dropMnemonic = true;
    EXPECT_EQ(Render(caption).find('&'), std::string::npos);
    Phrase joined = Literal("TC");
    joined.args = {Literal("1"), Literal("2")};
    EXPECT_EQ(Render(Text{joined, Literal("!")}), "TC12!");
    EXPECT_EQ(Render(Number(399.99)), "399.99");
    EXPECT_EQ(Render(Number(400.0)), "400");
}

// The stability faults read the same through the shipped lexicon as through its texts handed in.
TEST_F(PrintingNotices, StabilityFaultTextIsTheFaultsInTheUsersLanguage)
{
    VeskReportDef def = Sample();
    def.StablePeriod = 0.5;
    def.StabilityStartDefList.resize(1);
    def.StabilityStartDefList[0].CriteriaType = kCriteriaElapsedTime;
    def.StabilityStartDefList[0].Start = platform::kTimeNotSet;
    ASSERT_GE(def.SetpointList.size(), 2u);
    StabilityTexts texts;
    const auto text = [](const char* key) {
        std::string out;
        GetUiText(out, key);
        return out;
    };
    texts.none = text("IDS_STABILITY_NO_STARTS");
    texts.setpoint = text("IDS_STABILITY_SETPOINT");
    texts.fixedAtStart = text("IDS_STABILITY_FIXED_AT_REPORT_START");
    texts.fixedBeforeStart = text("IDS_STABILITY_FIXED_BEFORE_REPORT_START");
    texts.noStart = text("IDS_STABILITY_NO_START");
    texts.noDelay = text("IDS_STABILITY_NO_DELAY");
    texts.noPeriod = text("IDS_STABILITY_NO_PERIOD");
    texts.notSet = text("IDS_STABILITY_REAL_TIME_NOT_SET");
    const std::string faults = StabilityFaults(def, texts);
    ASSERT_EQ(std::count(faults.begin(), faults.end(), '\n'), static_cast<long>(def.SetpointList.size()));
    EXPECT_EQ(Render(StabilityFaultText(def)), faults);
    def.StabilityStartDefList.clear();
    EXPECT_EQ(Render(StabilityFaultText(def)), StabilityFaults(def, texts));
}

struct StepSeen {
    RunStep::Kind kind;
    std::string id;  // the notice's, or the PDF's path
    NoticeIcon icon = NoticeIcon::Warning;
    bool operator==(const StepSeen&) const = default;
    friend void PrintTo(const StepSeen& step, std::ostream* out)
    {
        *out << (step.kind == RunStep::OpenPdf ? "open " : "tell ") << step.id << " " << static_cast<int>(step.icon);
    }
};

std::vector<StepSeen> Seen(const std::vector<RunStep>& steps)
{
    std::vector<StepSeen> seen;
    for (const RunStep& step : steps) {
        if (step.kind == RunStep::Tell) ExpectShipped(step.notice);
        seen.push_back(step.kind == RunStep::OpenPdf ? StepSeen{RunStep::OpenPdf, step.pdf}
                                                     : StepSeen{RunStep::Tell, step.notice.id, step.notice.icon});
    }
    return seen;
}

TEST_F(PrintingNotices, ARunsOutcomeIsToldAndRecordedAsBefore)
{
    using Icon = NoticeIcon;
    const std::string pdf = "/tmp/vesk-reports/Sample.pdf";
    const auto tell = [](const char* id, Icon icon = Icon::Warning) { return StepSeen{RunStep::Tell, id, icon}; };
    const StepSeen open{RunStep::OpenPdf, pdf};
    const struct Case {
        const char* name;
        std::function<void(RunOutcome&, VeskReportDef&)> change;
        bool preview;
        std::vector<StepSeen> steps;
        bool generated;      // recorded as the report to upload
        std::string output;  // the PDF the upload sends
    } cases[] = {
        {"made, PDF not opened", [](RunOutcome&, VeskReportDef&) {}, false,
         {tell("REPORT_GENERATION_COMPLETE", Icon::Information)}, true, pdf},
        {"made, PDF opened", [](RunOutcome&, VeskReportDef& d) { d.OpenPdf = 1; }, false, {open}, true, pdf},
        {"made for the printer only",
         [](RunOutcome&, VeskReportDef& d) {
             d.ReportTargets = target::kPrinter;
             d.OpenPdf = 1;
         },
         false, {tell("REPORT_GENERATION_COMPLETE", Icon::Information)}, true, ""},
        {"printer stopped, PDF opened",
         [](RunOutcome& o, VeskReportDef& d) {
             d.OpenPdf = 1;
             o.printFailure.kind = Generator::PrintFailure::PRINTER_STOPPED;
             o.printFailure.printer = "Office";
         },
         false, {open, tell("REPORT_GENERATION_COMPLETE")}, true, pdf},
        {"print failed", [](RunOutcome& o, VeskReportDef&) {
             o.generateRc = Generator::GENERATE_PRINT_FAILED;
             o.printFailure.kind = Generator::PrintFailure::REFUSED;
         },
         false, {tell("REPORT_PRINT_FAILED")}, false, pdf},
        {"PDF not written", [&](RunOutcome& o, VeskReportDef&) {
             o.generateRc = Generator::GENERATE_PDF_FAILED;
             o.pdfFailure.path = pdf;
             o.pdfFailure.error = 28;
             o.pdfFailure.reason = "No space left on device";
         },
         false, {tell("REPORT_PDF_NOT_WRITTEN")}, false, "old.pdf"},
        {"both failed", [](RunOutcome& o, VeskReportDef&) { o.generateRc = Generator::GENERATE_BOTH_FAILED; }, false,
         {tell("REPORT_GENERATION_FAILED", Icon::Critical)}, false, "old.pdf"},
        {"cancelled", [](RunOutcome& o, VeskReportDef&) { o.generateRc = Generator::GENERATE_CANCELLED; }, false, {},
         false, "old.pdf"},
        {"history stops short", [](RunOutcome& o, VeskReportDef&) {
             o.createRc = Docwright::CALC_HISTORY_STOPS_SHORT;
             o.createError = "the files end at 10:00";
         },
         false, {tell("REPORT_HISTORY_STOPS_SHORT")}, false, "old.pdf"},
        {"data not read", [](RunOutcome& o, VeskReportDef&) {
             o.createRc = -1;
             o.createFailure.What = Docwright::CalcFailure::SOURCE_FAILED;
         },
         false, {tell("DATA_CFG_NOT_COMPLETE")}, false, "old.pdf"},
        {"furnace never reached a setpoint", [](RunOutcome& o, VeskReportDef&) {
             o.createRc = -1;
             o.createFailure.What = Docwright::CalcFailure::NO_CROSSING;
         },
         false, {tell("DATA_CFG_NOT_COMPLETE")}, false, "old.pdf"},
        {"readings missing in a hold", [](RunOutcome& o, VeskReportDef&) {
             o.createRc = -1;
             o.createFailure.What = Docwright::CalcFailure::READINGS_MISSING;
         },
         false, {tell("REPORT_RECORDING_NO_REPORT")}, false, "old.pdf"},
        {"generator exception", [](RunOutcome& o, VeskReportDef&) {
             o.generatorException = true;
             o.exceptionText = "broken";
         },
         false, {tell("VESK_EXCEPTION", Icon::Critical)}, false, "old.pdf"},
        {"preview", [](RunOutcome&, VeskReportDef&) {}, true, {open}, false, "old.pdf"},
        {"preview failed", [](RunOutcome& o, VeskReportDef&) { o.generateRc = Generator::GENERATE_PDF_FAILED; }, true,
         {tell("REPORT_PREVIEW_FAILED", Icon::Critical)}, false, "old.pdf"},
        // Warnings of a report made come before what became of it.
        {"failed verdict and no charts", [](RunOutcome& o, VeskReportDef& d) {
             d.Result = VeskReportDef::RESULT_AUTO;
             d.ReportContent |= ReportTessel::content::kSetpointCharts;
             d.TrendLineList.clear();
             o.verdict.What = Docwright::VerdictReason::ABOVE_BAND;
         },
         false,
         {tell("REPORT_SURVEY_FAILED"), tell("REPORT_NO_TREND_CHARTS"),
          tell("REPORT_GENERATION_COMPLETE", Icon::Information)},
         true, pdf},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VeskReportDef def = Sample();
        def.OpenPdf = 0;
        def.OutputFileName = "old.pdf";
        RunOutcome outcome;
        outcome.createRc = Docwright::CALC_OK;
        outcome.generateRc = Generator::GENERATE_OK;
        outcome.pdfPath = pdf;
        c.change(outcome, def);
        const RunPreparation prepared{def.ReportTargets, def.Result == VeskReportDef::RESULT_AUTO};
        // What the creator wrote: a fail when it names why.
        const int verdict = outcome.verdict.What != Docwright::VerdictReason::NONE ? VeskReportDef::RESULT_FAIL
                                                                                  : VeskReportDef::RESULT_PASS;
        def.ReportGenerated = false;
        EXPECT_EQ(Seen(AfterReportRun(def, outcome, c.preview, prepared, verdict)), c.steps);
        EXPECT_EQ(def.ReportGenerated, c.generated);
        EXPECT_EQ(def.OutputFileName, c.output);
    }
}

TEST_F(PrintingNotices, APreparedRunGivesTheSurveyBackItsOutputAndItsChosenResult)
{
    VeskReportDef def = Sample();
    def.ReportTargets = target::kPrinter;
    def.Result = VeskReportDef::RESULT_AUTO;
    def.ReportGenerated = true;
    const RunPreparation prepared = PrepareReportRun(def, true);
    EXPECT_EQ(def.ReportTargets, target::kPdf) << "a preview writes a PDF only";
    EXPECT_FALSE(def.ReportGenerated);
    def.Result = VeskReportDef::RESULT_FAIL;  // what the creator writes
    EXPECT_EQ(EndReportRun(def, true, prepared), VeskReportDef::RESULT_FAIL);
    EXPECT_EQ(def.ReportTargets, target::kPrinter);
    EXPECT_EQ(def.Result, VeskReportDef::RESULT_AUTO);
}

TEST_F(PrintingNotices, AResultChecksVerdictAndItsReason)
{
    using Failure = Docwright::CalcFailure;
    const VeskReportDef sample = Sample();
    ResultOutcome cancelled;
    cancelled.prepared = Docwright::CALC_CANCELLED;
    EXPECT_TRUE(AfterResultCheck(sample, cancelled).empty());

    ResultOutcome unread;
    unread.failure.What = Failure::SOURCE_FAILED;
    EXPECT_EQ(Ids(AfterResultCheck(sample, unread)), std::vector<std::string>{"REPORT_RESULT_NOT_EVALUATED"});
    // A thermocouple without a channel is the survey's settings, not its data.
    ResultOutcome noChannel;
    noChannel.failure.What = Failure::READ_FAILED;
    noChannel.failure.Tag = "nobody's tag";
    EXPECT_EQ(Ids(AfterResultCheck(sample, noChannel)), std::vector<std::string>{"REPORT_RESULT_NOT_FOUND"});

    // A result chosen by hand that the data contradicts is named in the user's words.
    VeskReportDef chosenFail = sample;
    chosenFail.Result = VeskReportDef::RESULT_FAIL;
    ResultOutcome passed;
    passed.prepared = Docwright::CALC_OK;
    passed.result = VeskReportDef::RESULT_PASS;
    const std::vector<Notice> told = AfterResultCheck(chosenFail, passed);
    ASSERT_EQ(Ids(told), std::vector<std::string>{"REPORT_SURVEY_PASSED"});
    ExpectShipped(told[0]);
    EXPECT_EQ(told[0].icon, NoticeIcon::Information);
    std::string failed;
    GetUiText(failed, "SURVEY_RESULT_FAILED");
    EXPECT_NE(Render(told[0].text).find("\n\nThe report prints the survey result chosen on this page, " + failed + ";"),
              std::string::npos)
        << Render(told[0].text);

    ResultOutcome fails = passed;
    fails.result = VeskReportDef::RESULT_FAIL;
    fails.fallbacks = {Docwright::WindowFallback{}};
    EXPECT_EQ(Ids(AfterResultCheck(chosenFail, fails)),
              (std::vector<std::string>{"REPORT_NO_STABLE_WINDOW", "REPORT_SURVEY_FAILED"}));
    EXPECT_EQ(Render(AfterResultCheck(chosenFail, fails).back().text), Catalogue("REPORT_SURVEY_FAILED"))
        << "no reason named, nothing chosen against the data";
}

// What the page's boxes show goes back into the survey as it came, with the bits no box shows kept.
// A history folder, or a file of the survey's time, that did not answer within the read time
// limit is told with that cause and advice that can work, by Print and Check result alike: never
// as a folder without files, a channel to check, or a file's permissions.
TEST_F(PrintingNotices, AFolderOrFileThatDidNotAnswerIsToldWithTheCause)
{
    using Failure = Docwright::CalcFailure;
    const VeskReportDef sample = Sample();
    const std::string tag = Docwright::TcTagName(sample, sample.TcList.front());
    const std::string share = "/mnt/furnaces/Furnace 1";
    const std::string file = share + "/T_00000300010000001.quvo";

    Failure folder{Failure::FOLDER_NO_ANSWER, tag, -1, 0.0, 0.0};
    folder.Folder = share;
    Failure passed{Failure::READINGS_MISSING, tag, 0, 350.0, 450.0};
    passed.After = Docwright::SurveyClock::PcZone().InstantMs(platform::TestTime(2024, 5, 14, 6, 35));
    passed.Until = Docwright::SurveyClock::PcZone().InstantMs(platform::TestTime(2024, 5, 14, 6, 50));
    passed.Where = Failure::IN_HOLD;
    passed.Passed.File = file;
    passed.Passed.Kind = HdaFaultKind::Unreadable;
    passed.Passed.NoAnswer = true;
    const struct Case {
        const char* what;
        Failure failure;
        std::string said;
    } cases[] = {
        {"the folder", folder,
         "The history folder " + share +
             " did not answer within a minute: the network share or disk that holds it, or the connection to it, "
             "stopped answering. Check the share and the connection, then press Print again."},
        {"a file of the hold", passed,
         " The history file " + file +
             " of that time did not answer within a minute: the network share or disk that holds it, or the "
             "connection to it, stopped answering. Check the share and the connection, then press Print again."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResultOutcome checked;
        checked.prepared = Docwright::CALC_FAILED;
        checked.failure = c.failure;
        VeskReportDef def = sample;
        RunOutcome run;
        run.createRc = Docwright::CALC_FAILED;
        run.createFailure = c.failure;
        const std::vector<RunStep> steps = AfterReportRun(def, run, false, PrepareReportRun(def, false), 0);
        ASSERT_FALSE(steps.empty());
        for (const Notice& notice : {AfterResultCheck(sample, checked).back(), steps.back().notice}) {
            const std::string shown = Render(notice.text);
            EXPECT_NE(shown.find(c.said), std::string::npos) << shown;
            EXPECT_EQ(shown.find("permission"), std::string::npos) << shown;
            EXPECT_EQ(shown.find("channel setup"), std::string::npos) << shown;
            ExpectShipped(notice);
        }
    }
}

// Every reason the computation gives for making no report is told, by Print and by Check result,
// in the shipped words with each of their markers filled: a marker left over, or a text's
// placeholder of the engine's own, reads as garbage in the dialog.
TEST_F(PrintingNotices, EveryFailureOfTheComputationIsToldWithEveryMarkerFilled)
{
    using Failure = Docwright::CalcFailure;
    const VeskReportDef sample = Sample();
    const std::string tag = Docwright::TcTagName(sample, sample.TcList.front());
    const std::regex marker("%[0-9s]|\\$[A-Z]");
    const std::set<Failure::Kind> recordingAtFault{Failure::READINGS_MISSING,
                                                   Failure::READINGS_TWICE,  Failure::CROSSING_UNSEEN,
                                                   Failure::FILES_BEFORE_MISSING, Failure::HOLD_NOT_RECORDED};
    for (int kind = Failure::SOURCE_FAILED; kind < Failure::REPEATED_CLOCK; ++kind) {
        SCOPED_TRACE(kind);
        // The fields each kind may name, all set, with and without a file passed over.
        for (const bool withFile : {false, true}) {
            Failure failure{static_cast<Failure::Kind>(kind), tag, 0, 350.0, 450.0};
            const Docwright::SurveyClock pc = Docwright::SurveyClock::PcZone();
            failure.After = pc.InstantMs(platform::TestTime(2024, 5, 14, 7, 40));
            failure.Until = pc.InstantMs(platform::TestTime(2024, 5, 14, 8, 13));
            failure.Crossing = pc.InstantMs(platform::TestTime(2024, 5, 14, 6, 35));
            failure.Reading = 601.0;
            failure.Folder = "/mnt/furnaces/Furnace 1";
            if (withFile) {
                failure.Passed.File = failure.Folder + "/T_0000010001000000.quvo";
                failure.Passed.Kind = HdaFaultKind::Interrupted;
            }
            ResultOutcome checked;
            checked.prepared = Docwright::CALC_FAILED;
            checked.failure = failure;
            VeskReportDef def = sample;
            RunOutcome run;
            run.createRc = Docwright::CALC_FAILED;
            run.createFailure = failure;
            const std::vector<RunStep> steps = AfterReportRun(def, run, false, PrepareReportRun(def, false), 0);
            ASSERT_FALSE(steps.empty());
            // A fault of the recorded readings is no incomplete setting: the engineer was sent to
            // check settings that were right.
            EXPECT_EQ(steps.back().notice.id, recordingAtFault.contains(failure.What) ? "REPORT_RECORDING_NO_REPORT"
                                                                                     : "DATA_CFG_NOT_COMPLETE");
            for (const Notice& notice : {AfterResultCheck(sample, checked).back(), steps.back().notice}) {
                const std::string shown = Render(notice.text);
                EXPECT_FALSE(std::regex_search(shown, marker)) << shown;
                ExpectShipped(notice);
            }
        }
    }
}

// A Berlin recorder's clock on the autumn night it goes back: 02:00 to 03:00 on 27 October 2024
// shows twice, first at +02:00 (00:00 to 01:00 UTC), then at +01:00.
Docwright::SurveyClock BerlinAutumn()
{
    platform::RecordingClock clock;
    clock.Changes = {platform::ToMillis1601(platform::TestTime(2024, 10, 27, 1, 0))};
    clock.Offsets = {7'200'000, 3'600'000};
    return Docwright::SurveyClock::Of(clock);
}

// Every time a notice names, Print's and Check result's alike, is printed with its pass where the
// recording's clock shows it twice: 02:30 of the night the clocks go back is two moments an hour
// apart, and a notice that names it bare leaves the engineer to guess which the readings are.
TEST_F(PrintingNotices, ATimeOfTheRepeatedHourIsToldWithItsPass)
{
    using Failure = Docwright::CalcFailure;
    const VeskReportDef sample = Sample();
    const std::string tag = Docwright::TcTagName(sample, sample.TcList.front());
    const Docwright::SurveyClock berlin = BerlinAutumn();
    const std::int64_t first = platform::ToMillis1601(platform::TestTime(2024, 10, 27, 0, 30));
    const std::int64_t second = first + 3'600'000;
    ASSERT_EQ(platform::ToMillis1601(berlin.Fields(first)), platform::ToMillis1601(berlin.Fields(second)));
    // Each notice names `at` as one of its times; the other times lie outside the repeated hour.
    const auto twice = [&](std::int64_t at) {
        Failure failure{Failure::READINGS_TWICE, tag, 0, 395.0, 405.0};
        failure.After = at;
        return failure;
    };
    const auto inHold = [&](std::int64_t at) {
        Failure failure{Failure::READINGS_MISSING, tag, 0, 395.0, 405.0};
        failure.Where = Failure::IN_HOLD;
        failure.Crossing = first - 4 * 3'600'000;
        failure.After = at;
        failure.Until = second + 2 * 3'600'000;
        return failure;
    };
    const auto holdNotRecorded = [&](std::int64_t at) {
        Failure failure{Failure::HOLD_NOT_RECORDED, tag, 0, 350.0, 450.0};
        failure.After = first - 3'600'000 * 3;
        failure.Until = at;
        failure.Reading = 460.0;
        return failure;
    };
    const auto verdict = [&](std::int64_t at) {
        ResultOutcome outcome;
        outcome.prepared = Docwright::CALC_OK;
        outcome.result = VeskReportDef::RESULT_FAIL;
        outcome.verdict = {Docwright::VerdictReason::ABOVE_BAND, tag, 0, 406.0, at, 405.0};
        return outcome;
    };
    const auto failed = [&](const Failure& failure) {
        ResultOutcome outcome;
        outcome.prepared = Docwright::CALC_FAILED;
        outcome.failure = failure;
        return outcome;
    };
    const struct Case {
        const char* what;
        std::function<ResultOutcome(std::int64_t)> outcome;
    } cases[] = {
        {"a clock set back in a hold", [&](std::int64_t at) { return failed(twice(at)); }},
        {"a stretch without readings in a hold", [&](std::int64_t at) { return failed(inHold(at)); }},
        {"a hold not recorded", [&](std::int64_t at) { return failed(holdNotRecorded(at)); }},
        {"the reading that failed the survey", verdict},
    };
    for (const Case& c : cases) {
        for (const auto& [at, marked] : {std::pair{first, "2024-10-27 02:30:00 +02:00"},
                                         std::pair{second, "2024-10-27 02:30:00 +01:00"}}) {
            SCOPED_TRACE(std::string(c.what) + ", " + marked);
            ResultOutcome checked = c.outcome(at);
            checked.clock = berlin;
            VeskReportDef def = sample;
            def.Result = VeskReportDef::RESULT_AUTO;  // a verdict of the run is told with its reason
            RunOutcome run;
            run.createRc = checked.prepared == Docwright::CALC_OK ? Docwright::CALC_OK : Docwright::CALC_FAILED;
            run.generateRc = 0;
            run.createFailure = checked.failure;
            run.verdict = checked.verdict;
            run.clock = berlin;
            const std::vector<RunStep> steps = AfterReportRun(def, run, false, PrepareReportRun(def, false),
                                                              VeskReportDef::RESULT_FAIL);
            std::string said;
            for (const Notice& notice : AfterResultCheck(sample, checked)) said += Render(notice.text) + "\n";
            for (const RunStep& step : steps) said += Render(step.notice.text) + "\n";
            const std::size_t told = said.find(marked);
            EXPECT_NE(told, std::string::npos) << said;
            // Each time of that hour carries a pass: no bare "02:30:00" is left.
            const std::regex bare("2024-10-27 02:[0-9]{2}:[0-9]{2}(?! \\+0[12]:00)");
            EXPECT_FALSE(std::regex_search(said, bare)) << said;
        }
    }
    // A ramp break's times, told with the report made.
    RunOutcome made;
    made.createRc = Docwright::CALC_OK;
    made.generateRc = 0;
    made.clock = berlin;
    made.rampBreaks = {Docwright::RampBreak{0, tag, first, second}};
    VeskReportDef def = sample;
    std::string said;
    for (const RunStep& step : AfterReportRun(def, made, false, PrepareReportRun(def, false), VeskReportDef::RESULT_PASS))
        said += Render(step.notice.text);
    EXPECT_NE(said.find("from 2024-10-27 02:30:00 +02:00 to 2024-10-27 02:30:00 +01:00"), std::string::npos) << said;
}

// The advice for a stretch without readings inside a hold names the Real Time starts whose whole
// stable period ends before it, counted in the whole minutes the computation counts: a stable period
// of 30.5 minutes is judged as 30, and the last start that fits is 30 minutes before the stretch,
// not 30 and a half.
TEST_F(PrintingNotices, TheLatestStartBeforeAStretchCountsWholeMinutes)
{
    using Failure = Docwright::CalcFailure;
    VeskReportDef def = Sample();
    const Docwright::SurveyClock pc = Docwright::SurveyClock::PcZone();
    Failure failure{Failure::READINGS_MISSING, Docwright::TcTagName(def, def.TcList.front()), 1, 595.0, 605.0};
    failure.Where = Failure::IN_HOLD;
    failure.Every = true;
    failure.Crossing = pc.InstantMs(platform::TestTime(2024, 5, 14, 8, 3));
    failure.After = pc.InstantMs(platform::TestTime(2024, 5, 14, 8, 49));
    failure.Until = pc.InstantMs(platform::TestTime(2024, 5, 14, 8, 53));
    const struct Case {
        double period;
        std::string said;
    } cases[] = {
        {30.5, "A stable period of 30 minutes fits before them: choose a Real Time start for setpoint 600 from "
               "2024-05-14 08:03:00 to 2024-05-14 08:19:00 on the stability criteria page"},
        {46.9, "A stable period of 46 minutes fits before them: choose a Real Time start for setpoint 600 from "
               "2024-05-14 08:03:00 to 2024-05-14 08:03:00 on the stability criteria page"},
        {47.0, "no stable period of 47 minutes fits between the furnace reaching it at 2024-05-14 08:03:00 and "
               "2024-05-14 08:49:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.period);
        def.StablePeriod = c.period;
        ResultOutcome checked;
        checked.prepared = Docwright::CALC_FAILED;
        checked.failure = failure;
        const std::string said = Render(AfterResultCheck(def, checked).back().text);
        EXPECT_NE(said.find("No survey thermocouple has readings from 2024-05-14 08:49:00 to 2024-05-14 08:53:00: "
                            "the recorder recorded nothing then"),
                  std::string::npos)
            << said;
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
    }
}

// A hold not recorded: the recorder began late, its files are whole, and copying them again
// brings back nothing; what can work is said instead. A stretch of a hold that a history file
// stands for is still sent to the files.
TEST_F(PrintingNotices, CopyingTheFilesIsAdvisedOnlyWhereAFileIsMissingOrDamaged)
{
    using Failure = Docwright::CalcFailure;
    const VeskReportDef def = Sample();
    const Docwright::SurveyClock pc = Docwright::SurveyClock::PcZone();
    const std::string tag = Docwright::TcTagName(def, def.TcList.front());
    Failure late{Failure::HOLD_NOT_RECORDED, tag, 0, 350.0, 450.0};
    late.After = pc.InstantMs(platform::TestTime(2024, 5, 14, 7, 40));
    late.Until = pc.InstantMs(platform::TestTime(2024, 5, 14, 7, 58));
    late.Reading = 461.5;
    Failure damaged{Failure::READINGS_MISSING, tag, 0, 395.0, 405.0};
    damaged.Where = Failure::IN_HOLD;
    damaged.Crossing = pc.InstantMs(platform::TestTime(2024, 5, 14, 6, 35));
    damaged.After = pc.InstantMs(platform::TestTime(2024, 5, 14, 7, 20));
    damaged.Until = pc.InstantMs(platform::TestTime(2024, 5, 14, 7, 40));
    damaged.Passed.File = "/mnt/furnaces/T_0000010001000001.quvo";
    damaged.Passed.Kind = HdaFaultKind::Damaged;
    // A file out of the recorder's order where the crossing was sought: no stable period can be
    // placed around it, as its ramp and crossing are what is lost.
    Failure unplaced = damaged;
    unplaced.Where = Failure::AT_CROSSING;
    unplaced.Crossing = 0;
    unplaced.After = pc.InstantMs(platform::TestTime(2024, 5, 14, 6, 0));
    unplaced.Until = pc.InstantMs(platform::TestTime(2024, 5, 14, 10, 59));
    unplaced.Passed.Time = unplaced.Until;  // the last usable reading before it: past the stretch
    // Readings marked bad just before the one that left the band of 400: 600 is measured from
    // that leave, and no copy of the files holds readings the recorder marked bad.
    Failure leave{Failure::READINGS_MISSING, tag, 0, 0.0, 0.0};
    leave.Where = Failure::AT_LEAVE;
    leave.After = pc.InstantMs(platform::TestTime(2024, 5, 14, 7, 39));
    leave.Until = pc.InstantMs(platform::TestTime(2024, 5, 14, 7, 43));
    const struct Case {
        const char* what;
        Failure failure;
        std::string said;
        bool copy;
    } cases[] = {
        {"the recorder began late", late,
         "The recording begins at 2024-05-14 07:40:00 within 350 to 450, the monitoring band of setpoint 400, and "
         "TC1 (channel TC 1(1)) reads 461.5 at 2024-05-14 07:58:00, past it, inside the stable period: neither the approach nor the hold of setpoint 400 was recorded. The recorder recorded nothing "
         "before 2024-05-14 07:40:00, so no copy of its files holds the approach or the hold: take setpoint 400 out of "
         "the survey, or record the survey again.",
         false},
        {"a damaged file in the hold", damaged,
         "Setpoint 400 is held then, and its stable period cannot be judged without them. The history file "
         "/mnt/furnaces/T_0000010001000001.quvo of that time is damaged, so its readings cannot be read. Copy it from "
         "the recorder again. Or choose a Real Time start for setpoint 400 where they were recorded, on the stability "
         "criteria page.",
         true},
        {"a file out of order where the crossing was sought", unplaced,
         "The readings of TC1 (channel TC 1(1)) from 2024-05-14 06:00:00 to 2024-05-14 10:59:00 do not show the "
         "furnace coming to setpoint 400, and a file out of order may hold when it did: its ramp-up, overshoot and "
         "stable period rest on that, so it cannot be judged. The history file /mnt/furnaces/T_0000010001000001.quvo begins before the file before it ends: the "
         "files are out of the recorder's order, or its start is damaged, so where its readings lie cannot be told. "
         "Copy the recorder's files again.",
         true},
        {"readings marked bad before the leave", leave,
         "TC1 (channel TC 1(1)) has no readings from 2024-05-14 07:39:00 to 2024-05-14 07:43:00, where the furnace may "
         "have left setpoint 400: setpoint 600 is measured from when it did, so it cannot be judged. Take setpoint 400 "
         "out on the setpoint page, or record the survey again.",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResultOutcome checked;
        checked.prepared = Docwright::CALC_FAILED;
        checked.failure = c.failure;
        const Notice told = AfterResultCheck(def, checked).back();
        ExpectShipped(told);
        const std::string said = Render(told.text);
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        EXPECT_EQ(said.find("Copy ") != std::string::npos, c.copy) << said;
        // Told once: a second time, on a condition the file named already meets, reads as a
        // second thing to do.
        EXPECT_EQ(said.find("Copy ", said.find("Copy ") + 1), std::string::npos) << said;
        EXPECT_EQ(said.find("of the hold again"), std::string::npos) << said;
    }
}

TEST_F(PrintingNotices, PageSettingsGoBackAsTheyCame)
{
    namespace content = ReportTessel::content;
    VeskReportDef def = Sample();
    def.PrinterName = "Office";
    def.PageFormatName = "letter";
    def.Copies = 3;
    def.ReportContent = content::kSummary | content::kControlTables;
    def.Result = VeskReportDef::RESULT_PASS;
    def.SampleStep = 5;
    def.BAC5621Analysis.Enabled = 0;
    const VeskReportDef before = def;
    PrintingSettings settings = PrintingSettingsOf(def);
    EXPECT_EQ(settings.pageFormat, 1);
    StorePrintingSettings(def, settings);
    // The paper is stored by its own name.
    EXPECT_EQ(def.PageFormatName, "Letter");
    def.PageFormatName = "letter";
    EXPECT_EQ(def, before);

    // The boxes leave out the control tables; the BAC5621 pages come with the analysis.
    settings.content = content::kSetpointCharts;
    def.BAC5621Analysis.Enabled = 1;
    StorePrintingSettings(def, settings);
    EXPECT_EQ(def.ReportContent, content::kSetpointCharts | content::kControlTables | content::kBac5621);

    // Nothing chosen, nothing typed that the box takes: A4, AUTO, a sample every 2 minutes.
    settings.pageFormat = -1;
    settings.result = -1;
    settings.sampleStepTaken = false;
    settings.pdfFolder = "";
    StorePrintingSettings(def, settings);
    EXPECT_EQ(def.PageFormatName, "A4");
    EXPECT_EQ(def.Result, VeskReportDef::RESULT_AUTO);
    EXPECT_EQ(def.SampleStep, 2);
    EXPECT_EQ(def.PdfFilePath, DefaultReportFolder());
    def.PdfFilePath.clear();
    EXPECT_EQ(PrintingSettingsOf(def).pdfFolder, DefaultReportFolder());
}

}  // namespace
