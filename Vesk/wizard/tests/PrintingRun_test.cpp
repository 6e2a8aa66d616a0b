// The printing page offscreen on the sample survey: what it shows and stores, Print to PDF and
// to a CUPS queue, Preview, Check result, how each outcome of a run is told, and Upload after a Print.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidget>
#include <QTimer>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <condition_variable>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <QProgressDialog>
#include <QPushButton>

#include <cups/cups.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/file.h>
#include <unistd.h>

#include "CFListCtrl.h"
#include "CentralFixture.h"
#include "Docwright/Builders.h"
#include "Docwright/ReportText.h"
#include "PcPortFixture.h"
#include "ShellFixture.h"
#include "Localization/Localization.h"
#include "PrivateCups.h"
#include "TestFiles.h"
#include "VeskCore/ConfigurationXml.h"
#include "VeskCore/ProfileConversion.h"
#include "VeskCore/SurveyData.h"
#include "VeskDb/VeskDb.h"
#include "VeskCore/UiText.h"
#include "VeskCore/CentralDbSettings.h"
#include "VeskPrompt/ScriptedPrompt.h"
#include "VeskSetup/CentralDbPage.h"
#include "VeskShell/Progress.h"
#include "VeskWizard/DataSourcePage.h"
#include "VeskWizard/PrintingPage.h"
#include "VeskWizard/PrintingRules.h"
#include "VeskWizard/StabilityPage.h"
#include "WizardFixture.h"
#include "platform/scoped_env.h"
#include "platform/scoped_file_size_limit.h"
#include "platform/stuck_share.h"
#include "platform/systemtime.h"
#include "sample_report.h"
#include "sample_survey.h"

namespace {

namespace fs = std::filesystem;
using ReportTessel::VeskReportDef;


// The printing page on a copy of the sample survey; `Base` is the test class (a central database
// fixture for the upload).
template <class Base>
class PrintingPageTest : public Base {
protected:
    void SetUp() override
    {
        Base::SetUp();
        if (::testing::Test::HasFatalFailure()) return;
        setenv("TZ", "UTC", 1);
        tzset();
        survey = WizardTest::Survey();
        folder = fs::path(WizardTest::RootFolder()) / "printing" /
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(folder);
        fs::create_directories(folder / "survey");
        fs::create_directories(folder / "pdf");
        fs::copy(VESK_SAMPLE_SURVEY, folder / "survey", fs::copy_options::recursive);
        // The sample survey as its report program describes it, with the same number formats.
        static_cast<CSurveyReportDef&>(*survey).Reset();
        static_cast<VeskReportDef&>(*survey) =
            vesk_sample::Definition((folder / "survey").string(), (folder / "pdf").string() + "/");
        vesk_sample::UseSampleFormats();
        auto owned = std::make_unique<VeskPrompt::CScriptedPrompt>();
        prompt = owned.get();
        scoped = std::make_unique<VeskPrompt::ScopedPrompt>(std::move(owned));
        page = std::make_unique<CDlgPrinting>();
        page->resize(900, 700);
        page->OnInitDialog();
        page->LoadPage();
    }
    void TearDown() override
    {
        page.reset();
        scoped.reset();
        Base::TearDown();
    }
    // Print, Preview and Check result each refuse the survey as it stands with the message `key`
    // and its `text`; nothing is made and the result stays to be determined.
    void ExpectEveryRunRefused(const std::string& key, const std::string& text)
    {
        survey->Result = VeskReportDef::RESULT_TO_BE_DETERMINED;
        page->LoadPage();
        const std::size_t before = prompt->Asked().size();
        page->OnPrint();
        page->OnPreview();
        page->OnCheckResult();
        ASSERT_EQ(prompt->Asked().size(), before + 3);
        for (std::size_t i = before; i < before + 3; ++i) {
            EXPECT_EQ(prompt->Asked()[i].key.toStdString(), key);
            EXPECT_EQ(prompt->Asked()[i].text.toStdString(), text);
        }
        EXPECT_EQ(page->ResultList()->currentText(), "TO BE DETERMINED");
        EXPECT_FALSE(survey->ReportGenerated);
        EXPECT_TRUE(fs::is_empty(folder / "pdf"));
        EXPECT_TRUE(prompt->OpenedDocuments().isEmpty());
    }
    // The two messages Print and Check result gave, from Asked()[before] on, for recorded data
    // that cannot be judged, both saying `why`; nothing is generated and the result stays to be
    // determined.
    // Whether a refusal's text is of a fault in the recorded readings: a furnace that never comes
    // within a band, or came within it before the report start, leads with the settings its advice
    // names first (a threshold, a channel, the period).
    static bool TellsTheRecording(const std::string& why)
    {
        return why.find("never comes within") == std::string::npos &&
               why.find("before the report start") == std::string::npos;
    }
    // `recording`: the fault lies in the recorded readings, and Print leads with that, not with
    // the settings.
    void ExpectDataNotJudged(std::size_t before, const std::string& why, bool recording = false)
    {
        ASSERT_EQ(prompt->Asked().size(), before + 2);
        EXPECT_EQ(prompt->Asked()[before].key.toStdString(),
                  recording ? "REPORT_RECORDING_NO_REPORT" : "DATA_CFG_NOT_COMPLETE");
        EXPECT_EQ(prompt->Asked()[before].text.toStdString(),
                  (recording ? "The recorded readings do not allow this report, so none was made:\n"
                             : "Data configuration for report is not complete, please check your settings\n") +
                      why);
        EXPECT_EQ(prompt->Asked()[before + 1].key.toStdString(), "REPORT_RESULT_NOT_FOUND");
        EXPECT_EQ(prompt->Asked()[before + 1].text.toStdString(),
                  "The survey data was read, but with these settings no result can be evaluated:\n" + why);
        EXPECT_EQ(page->ResultList()->currentText(), "TO BE DETERMINED");
        EXPECT_FALSE(survey->ReportGenerated);
    }
    // Print and Check result after the survey's data could not be read at all: both say `why`,
    // nothing is generated and no PDF is written.
    void ExpectDataUnread(std::size_t before, const std::string& why)
    {
        ASSERT_EQ(prompt->Asked().size(), before + 2) << prompt->MessageKeys().join(',').toStdString();
        EXPECT_EQ(prompt->Asked()[before].key.toStdString(), "DATA_CFG_NOT_COMPLETE");
        EXPECT_EQ(prompt->Asked()[before].text.toStdString(),
                  "Data configuration for report is not complete, please check your settings\n" + why);
        EXPECT_EQ(prompt->Asked()[before + 1].key.toStdString(), "REPORT_RESULT_NOT_EVALUATED");
        EXPECT_EQ(prompt->Asked()[before + 1].text.toStdString(),
                  "The survey data could not be read, so no result was evaluated. Please check the data source.\n" +
                      why);
        EXPECT_FALSE(survey->ReportGenerated);
        EXPECT_TRUE(fs::is_empty(folder / "pdf"));
    }
    // Prints the survey as it stands and answers the keys of the messages Print gave, in order;
    // *first is where the first of them is in Asked().
    QStringList KeysSaidByPrint(std::size_t* first)
    {
        page->LoadPage();
        *first = prompt->Asked().size();
        page->OnPrint();
        QStringList keys;
        for (std::size_t i = *first; i < prompt->Asked().size(); ++i) keys.append(prompt->Asked()[i].key);
        return keys;
    }
    // A PDF folder that cannot be made: below a regular file.
    std::string BadFolder()
    {
        std::ofstream(folder / "file").put('x');
        return (folder / "file" / "sub").string();
    }
    CSurveyData* survey = nullptr;
    fs::path folder;
    VeskPrompt::CScriptedPrompt* prompt = nullptr;
    std::unique_ptr<VeskPrompt::ScopedPrompt> scoped;
    std::unique_ptr<CDlgPrinting> page;
};

using PrintingRunTest = PrintingPageTest<::testing::Test>;

TEST_F(PrintingRunTest, ShowsAndStoresTheOutputSettings)
{
    survey->PageFormatName = "Foolscap";
    survey->PdfFilePath.clear();
    survey->ReportContent = 0x400 | 0x8;
    survey->Copies = 3;
    survey->Result = VeskReportDef::RESULT_TO_BE_DETERMINED;
    page->LoadPage();
    EXPECT_EQ(page->PageSizeList()->currentText(), "A4 (210mm x 297mm)");
    EXPECT_EQ(page->PdfFolderBox()->text().toStdString(), VeskWizard::DefaultReportFolder());
    EXPECT_EQ(page->CopiesBox()->value(), 3);
    EXPECT_EQ(page->ResultList()->currentText(), "TO BE DETERMINED");
    EXPECT_FALSE(page->PrinterCheck()->isEnabled());  // no printer chosen
    EXPECT_FALSE(page->PdfFolderBox()->isEnabled() && !page->PdfCheck()->isChecked());
    WizardTest::Grab(page.get(), "printing");

    page->PageSizeList()->setCurrentIndex(-1);
    page->PdfFolderBox()->setText((folder / "out").c_str());
    page->CopiesBox()->setValue(25);  // the box keeps copies within 1 to 20
    page->StorePage();
    EXPECT_EQ(survey->PageFormatName, "A4");
    EXPECT_EQ(survey->PdfFilePath, (folder / "out").string() + "/");
    EXPECT_EQ(survey->Copies, 20);
    EXPECT_EQ(survey->ReportContent, 0x400 | 0x8 | 0x80);  // control tables kept, BAC5621 from its analysis
    EXPECT_EQ(survey->Result, VeskReportDef::RESULT_TO_BE_DETERMINED);

    // A sample step the box does not accept stops the run before anything is changed.
    page->SampleStepBox()->findChild<QLineEdit*>()->setText("");
    survey->ReportGenerated = true;
    page->OnPrint();
    EXPECT_EQ(prompt->MessageKeys(), QStringList{"MSG_WRONG_SAMPLE_STEP"});
    EXPECT_TRUE(survey->ReportGenerated);
    EXPECT_EQ(survey->SampleStep, 2);
}

// The profile keeps the sample step of the data tables: a step changed with the arrows or typed
// marks the survey modified, so that closing asks before it is lost. Showing the page does not.
TEST_F(PrintingRunTest, AChangedSampleStepIsOfferedForSaving)
{
    const struct {
        const char* what;
        std::function<void(QSpinBox*)> edit;
        int stored;
    } cases[] = {
        {"stepped up", [](QSpinBox* box) { QTest::keyClick(box, Qt::Key_Up); }, 3},
        {"typed", [](QSpinBox* box) {
             box->selectAll();
             QTest::keyClicks(box, "15");
         }, 15},
    };
    for (const auto& c : cases) {
        survey->SampleStep = 2;
        survey->ClearModified();
        page->LoadPage();
        page->StorePage();
        EXPECT_FALSE(survey->IsModified()) << c.what;
        c.edit(page->SampleStepBox());
        page->StorePage();
        EXPECT_EQ(survey->SampleStep, c.stored) << c.what;
        EXPECT_TRUE(survey->IsModified()) << c.what;
    }
}

TEST_F(PrintingRunTest, PrintSampleSurveyToPdfEqualsTheSampleProgramsReport)
{
    page->OnPrint();
    ASSERT_EQ(prompt->MessageKeys(), QStringList{"REPORT_GENERATION_COMPLETE"});
    EXPECT_TRUE(survey->ReportGenerated);
    EXPECT_GE(survey->GenerationTime.wYear, 2024);
    const std::string pdf = survey->OutputFileName;
    const std::string pdfFolder = survey->PdfFilePath;
    ASSERT_TRUE(fs::is_regular_file(pdf)) << pdf;
    EXPECT_EQ(fs::path(pdf).parent_path(), folder / "pdf");

    const std::string reference = (folder / "reference.pdf").string();
    ASSERT_EQ(std::system(("'" + std::string(VESK_SAMPLE_REPORT) + "' '" + reference + "' >/dev/null 2>&1").c_str()), 0);
    const std::string text = WizardTest::PdfText(pdf);
    EXPECT_EQ(text, WizardTest::PdfText(reference));
    // The program started from this one inherits how its report writer has cairo write pages:
    // it deflates every page's contents just as this one does.
    const auto deflated = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        std::size_t count = 0;
        for (std::size_t at = bytes.find("/FlateDecode"); at != std::string::npos; at = bytes.find("/FlateDecode", at + 1))
            ++count;
        return count;
    };
    EXPECT_GT(deflated(pdf), 10u);
    EXPECT_EQ(deflated(reference), deflated(pdf));
    // The tables of the sample: its three setpoints and its thermocouples.
    for (const char* expected : {"400.0", "600.0", "800.0", "TUS-2024-0514", "Northfield Heat Treatment Ltd"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected;
    EXPECT_TRUE(prompt->OpenedDocuments().isEmpty());
}

// The shipped sample's retained report, result AUTO: Check result and Print tell their verdict and
// leave AUTO chosen, so a tolerance narrowed afterwards until a thermocouple is out fails the next
// Print; only a result picked by hand is printed whatever the readings say.
TEST_F(PrintingRunTest, AnAutomaticResultStaysAutomaticSoANarrowedToleranceFailsTheNextPrint)
{
    ASSERT_TRUE(LoadReportFile(*survey, GetDataFolder() + "/Retain reports/Sample survey.veskrep"));
    survey->PdfFilePath = (folder / "pdf").string() + "/";
    ASSERT_EQ(survey->Result, VeskReportDef::RESULT_AUTO);
    page->LoadPage();
    const auto run = [&](void (CDlgPrinting::*action)()) {
        const int before = static_cast<int>(prompt->Asked().size());
        (page.get()->*action)();
        return prompt->MessageKeys().mid(before).join(',').toStdString();
    };
    EXPECT_EQ(run(&CDlgPrinting::OnCheckResult), "REPORT_SURVEY_PASSED");
    EXPECT_EQ(page->ResultList()->currentText(), "AUTO");
    EXPECT_EQ(run(&CDlgPrinting::OnPrint), "REPORT_GENERATION_COMPLETE");
    EXPECT_EQ(survey->Result, VeskReportDef::RESULT_AUTO);
    EXPECT_NE(WizardTest::PdfText(survey->OutputFileName).find("The survey passed."), std::string::npos);

    // The page is shown again after the setpoint page narrowed the band of 400 to 2.5 either way:
    // the overshoot on reaching it now leaves the band.
    page->StorePage();
    survey->SetpointList[0].ToleranceLow = -2.5;
    survey->SetpointList[0].ToleranceHigh = 2.5;
    page->LoadPage();
    EXPECT_EQ(page->ResultList()->currentText(), "AUTO");
    EXPECT_EQ(run(&CDlgPrinting::OnCheckResult), "REPORT_SURVEY_FAILED");
    EXPECT_EQ(page->ResultList()->currentText(), "AUTO");
    EXPECT_EQ(run(&CDlgPrinting::OnPrint), "REPORT_SURVEY_FAILED,REPORT_GENERATION_COMPLETE");
    const std::string failed = WizardTest::PdfText(survey->OutputFileName);
    EXPECT_NE(failed.find("The survey failed."), std::string::npos);
    EXPECT_NE(failed.find("Fail"), std::string::npos);
    EXPECT_EQ(survey->Result, VeskReportDef::RESULT_AUTO);

    // PASS picked by hand is the engineer's word: printed as it is, and Check result says the
    // readings disagree.
    page->ResultList()->setCurrentIndex(page->ResultList()->findData(VeskReportDef::RESULT_PASS));
    EXPECT_EQ(run(&CDlgPrinting::OnCheckResult), "REPORT_SURVEY_FAILED");
    EXPECT_NE(prompt->Asked().back().text.toStdString().find(
                  "The report prints the survey result chosen on this page, PASS; choose AUTO to print the evaluated one."),
              std::string::npos);
    EXPECT_EQ(run(&CDlgPrinting::OnPrint), "REPORT_GENERATION_COMPLETE");
    EXPECT_EQ(survey->Result, VeskReportDef::RESULT_PASS);
    EXPECT_NE(WizardTest::PdfText(survey->OutputFileName).find("The survey passed."), std::string::npos);
    WizardTest::ExpectShipped({"REPORT_SURVEY_PASSED", "REPORT_RESULT_CHOSEN_PRINTS"});
}

// The shipped profile "Sample survey" loaded after a start (the survey fresh): a profile keeps no
// report period and no stability starts, so Print says which is not set, how to set it, and that
// the retained report keeps them; loaded from that report, the survey prints.
TEST_F(PrintingRunTest, WhatAProfileDoesNotKeepIsNamedWithWhereToGetItBack)
{
    static_cast<CSurveyReportDef&>(*survey).Reset();
    survey->ReportStart = survey->ReportEnd = platform::kTimeNotSet;
    survey->StabilityStartDefList.clear();
    survey->EngineerCommentList.clear();
    survey->LoadProfile("Sample survey");
    ASSERT_EQ(survey->GetProfile().Name, "Sample survey");
    ASSERT_FALSE(survey->SetpointList.empty());
    survey->PdfFilePath = (folder / "pdf").string() + "/";
    page->LoadPage();
    const std::string notKept =
        "A profile does not keep the report period, the stability starts, the certificate number or the engineer "
        "comments: after a profile is loaded, set them again, or load the retained report (Initial Setup, Reports) "
        "that keeps them.";
    page->OnPrint();
    ASSERT_EQ(prompt->MessageKeys(), QStringList{"REPORT_BAD_TIME_PERIOD"});
    EXPECT_NE(prompt->Asked().back().text.toStdString().find(
                  "\nThe report period is not set: press Connect on the data source page to take the period of the "
                  "recorded data, or type Report start and Report end there.\n" + notKept),
              std::string::npos)
        << prompt->Asked().back().text.toStdString();

    // The period as Connect takes it from the sample's data: the stability starts are next.
    CSurveyReportDef retained;
    ASSERT_TRUE(LoadReportFile(retained, GetDataFolder() + "/Retain reports/Sample survey.veskrep"));
    survey->ReportStart = retained.ReportStart;
    survey->ReportEnd = retained.ReportEnd;
    page->OnPrint();
    ASSERT_EQ(prompt->MessageKeys().last(), "STABILITY_CRITERIA_BAD_SETTINGS");
    EXPECT_NE(prompt->Asked().back().text.toStdString().find("No setpoint has a stability start"), std::string::npos);
    EXPECT_NE(prompt->Asked().back().text.toStdString().find(notKept), std::string::npos);
    EXPECT_FALSE(survey->ReportGenerated);

    // The retained report keeps them: the same survey from it prints.
    ASSERT_TRUE(LoadReportFile(*survey, GetDataFolder() + "/Retain reports/Sample survey.veskrep"));
    survey->PdfFilePath = (folder / "pdf").string() + "/";
    page->LoadPage();
    const int before = static_cast<int>(prompt->Asked().size());
    page->OnPrint();
    EXPECT_EQ(prompt->MessageKeys().mid(before).join(',').toStdString(), "REPORT_GENERATION_COMPLETE");
    WizardTest::ExpectShipped({"REPORT_NOT_KEPT_BY_PROFILE", "REPORT_PERIOD_NOT_SET"});
    survey->LoadProfile("default");  // the profile the other tests run on
}

TEST_F(PrintingRunTest, PrintToTheCupsQueueMakesAJob)
{
    GeneratorTest::PrivateCups cups;
    ASSERT_TRUE(cups.Running()) << cups.Error();
    prompt->AnswerPrinter("vesk_test");
    page->OnSelectPrinter();
    ASSERT_EQ(prompt->Asked().size(), 1u);
    EXPECT_TRUE(prompt->Asked()[0].text.split('\n').contains("vesk_test"));
    EXPECT_EQ(page->PrinterBox()->text(), "vesk_test");
    EXPECT_TRUE(page->PrinterCheck()->isEnabled());
    page->PrinterCheck()->setChecked(true);
    page->PdfCheck()->setChecked(false);
    page->OnPrint();
    EXPECT_EQ(prompt->MessageKeys(), QStringList{"REPORT_GENERATION_COMPLETE"});
    EXPECT_EQ(survey->ReportTargets, 2);
    EXPECT_EQ(cups.WaitForJobs(1).size(), 1u);
    EXPECT_TRUE(survey->ReportGenerated);
}

// With no printer to offer (no print service running, or one without printers) the printer button
// says why and what to do instead of doing nothing; the chosen printer stays.
TEST_F(PrintingRunTest, ThePrinterButtonWithNoPrinterToOfferSaysWhy)
{
    platform::ScopedEnv server("CUPS_SERVER", (folder / "no-cups.sock").c_str());
    survey->PrinterName = "vesk_test";
    page->LoadPage();
    auto* button = page->findChild<QAbstractButton*>("IDC_BTN_SELECT_PRINTER");
    ASSERT_NE(button, nullptr);
    prompt->AnswerPrinter("elsewhere");
    button->click();
    ASSERT_EQ(prompt->Asked().size(), 1u);
    EXPECT_EQ(prompt->Asked()[0].key, "MSG_NO_PRINTERS");
    EXPECT_EQ(prompt->Asked()[0].text.toStdString(),
              "The print service (CUPS) lists no printers: it is not running, or no printer is set up. Set up a "
              "printer in the system's printer settings or start the print service, then choose it here. The "
              "report can still be written as a PDF file.");
    EXPECT_EQ(page->PrinterBox()->text(), "vesk_test");
}

// Print with neither the PDF nor the printer ticked would make nothing and still say the report was
// made (and let Upload send it): it says what to tick instead and stops before anything is changed,
// so the report printed before stays the one Upload sends.
TEST_F(PrintingRunTest, PrintWithNoOutputTickedSaysWhatToTick)
{
    survey->ReportGenerated = true;
    survey->OutputFileName = "earlier.pdf";
    page->LoadPage();
    page->PdfCheck()->setChecked(false);
    page->PrinterCheck()->setChecked(false);
    page->findChild<QAbstractButton*>("IDC_BTN_PRINT")->click();
    ASSERT_EQ(prompt->MessageKeys(), QStringList{"REPORT_NO_OUTPUT"});
    EXPECT_EQ(prompt->Asked().back().text.toStdString(),
              "Print makes nothing: neither PDF nor Printer is ticked under Output. Tick PDF, or choose a printer "
              "and tick Printer, then print again.");
    EXPECT_TRUE(survey->ReportGenerated);
    EXPECT_EQ(survey->OutputFileName, "earlier.pdf");
    EXPECT_TRUE(fs::is_empty(folder / "pdf"));
}

TEST_F(PrintingRunTest, EveryOutcomeIsToldAsItIs)
{
    GeneratorTest::PrivateCups cups;
    ASSERT_TRUE(cups.Running()) << cups.Error();
    survey->PrinterName = "vesk_broken";
    survey->ReportTargets = 3;
    survey->OpenPdf = 1;
    page->LoadPage();

    // 11: the PDF was written and is opened, and the failed print is said.
    page->OnPrint();
    EXPECT_EQ(prompt->MessageKeys(), QStringList{"REPORT_PRINT_FAILED"});
    ASSERT_EQ(prompt->OpenedDocuments().size(), 1);
    // The text, not its key, what became of the job, and where the PDF that was written is.
    EXPECT_EQ(prompt->Asked().back().text,
              "The report could not be printed.\nThe job on vesk_broken was cancelled or aborted before it was "
              "printed. Check the printer and its queue, then print again.\nThe PDF file is " +
                  prompt->OpenedDocuments()[0]);
    EXPECT_TRUE(fs::is_regular_file(prompt->OpenedDocuments()[0].toStdString()));
    EXPECT_FALSE(survey->ReportGenerated);

    // 12: nothing written, nothing printed: an error, nothing opened.
    page->PdfFolderBox()->setText(QString::fromStdString(BadFolder()));
    page->OnPrint();
    EXPECT_EQ(prompt->MessageKeys().last(), "REPORT_GENERATION_FAILED");
    EXPECT_EQ(prompt->OpenedDocuments().size(), 1);

    // 10: only the PDF was asked for and it was not written.
    page->PrinterCheck()->setChecked(false);
    page->OnPrint();
    EXPECT_EQ(prompt->MessageKeys().last(), "REPORT_PDF_NOT_WRITTEN");
    EXPECT_EQ(prompt->OpenedDocuments().size(), 1);
    EXPECT_FALSE(survey->ReportGenerated);
}

// A printer that went away, and a print service that is not running, are told as such with what
// to do, in the lexicon's words; "could not be printed" alone leaves the engineer guessing.
TEST_F(PrintingRunTest, APrinterThatWentAwayOrAStoppedPrintServiceIsSaidWithWhatToDo)
{
    GeneratorTest::PrivateCups cups;
    ASSERT_TRUE(cups.Running()) << cups.Error();
    const std::string noServer = (folder / "no-cups.sock").string();
    struct Case {
        const char* name;
        const char* printer;
        const char* server;  // CUPS_SERVER for the print; null keeps the private server
    };
    const Case cases[] = {
        {"printer removed", "vesk_gone", nullptr},
        {"print service not running", "vesk_test", noServer.c_str()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        survey->PrinterName = c.printer;
        survey->ReportTargets = 2;  // the printer only
        survey->OpenPdf = 0;
        page->LoadPage();
        std::optional<platform::ScopedEnv> server;
        if (c.server != nullptr) server.emplace("CUPS_SERVER", c.server);
        page->OnPrint();
        ASSERT_EQ(prompt->MessageKeys().last(), "REPORT_PRINT_FAILED");
        EXPECT_EQ(prompt->Asked().back().text,
                  QString("The report could not be printed.\nThe print service (CUPS) does not know the printer %1: "
                          "it was removed, or the print service is not running. Choose another printer on this "
                          "page, or start the print service, then print again.")
                      .arg(c.printer));
        EXPECT_FALSE(survey->ReportGenerated);
    }
}

// A stopped printer (paused by its owner, or stopped by the print service after an error) keeps the
// jobs it is given in its queue: every copy is handed over at once, and the engineer is told the
// report waits there rather than that it was printed.
TEST_F(PrintingRunTest, AStoppedPrinterQueuesEveryCopyAndSaysTheReportWaits)
{
    GeneratorTest::PrivateCups cups;
    ASSERT_TRUE(cups.Running()) << cups.Error();
    survey->PrinterName = "vesk_paused";
    survey->ReportTargets = 2;  // the printer only
    survey->Copies = 2;
    survey->OpenPdf = 0;
    page->LoadPage();
    page->OnPrint();
    ASSERT_EQ(prompt->MessageKeys(), QStringList{"REPORT_GENERATION_COMPLETE"});
    EXPECT_EQ(prompt->Asked().back().text.toStdString(),
              "Report generation completed\nThe printer vesk_paused is stopped (Paused by the test): the report "
              "waits in its queue and is printed once the printer is resumed. Resume it in the print service (CUPS), "
              "or cancel the jobs there; printing again would print the report twice.");
    EXPECT_EQ(prompt->Asked().back().icon, QMessageBox::Warning);
    cups_job_t* jobs = nullptr;
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, "vesk_paused", 0, CUPS_WHICHJOBS_ACTIVE);
    cupsFreeJobs(count, jobs);
    EXPECT_EQ(count, 2);
    EXPECT_TRUE(survey->ReportGenerated);
}

// Upload before a report number or a Print says where the number is typed (no page calls it the
// report number) and that Print comes first, in the lexicon's words, through the page's button.
TEST_F(PrintingRunTest, UploadSaysWhereTheReportNumberIsTypedAndThatPrintComesFirst)
{
    auto* upload = page->findChild<QAbstractButton*>("IDC_BTN_UPLOAD_QUVO_FILES");
    ASSERT_NE(upload, nullptr);
    const struct {
        const char* number;
        bool generated;
        const char* key;
        const char* text;
    } cases[] = {
        {"", true, "REPORT_NUMBER_FOR_UPLOAD",
         "Report Number must be specified for uploading\nType the report number as the certificate number on the "
         "Welcome Data Entry page, or choose the SAT number on the Connection to the Central Database page, then "
         "print the report again."},
        {"TUS-7", false, "GENERATE_REPORT_BEFORE_UPLOAD",
         "Report must be generated before uploading\nPress Print on this page first: the upload sends the report the "
         "last Print made."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        survey->ReportNumber = c.number;
        survey->ReportGenerated = c.generated;
        const std::size_t before = prompt->Asked().size();
        upload->click();
        ASSERT_EQ(prompt->Asked().size(), before + 1);
        EXPECT_EQ(prompt->Asked().back().key.toStdString(), c.key);
        EXPECT_EQ(prompt->Asked().back().text.toStdString(), c.text);
    }
}

// A PDF that cannot be written is told with the file, the reason and what to do, in the lexicon's
// words, after Print through the page's own button on the sample's retained report as the program
// ships it: an output folder below a file, for Print and for Preview. A company name too long for a
// file name is no such case: the name is cut to fit, and the report is written.
TEST_F(PrintingRunTest, APdfThatCannotBeWrittenSaysWhichFileWhyAndWhatToDo)
{
    ASSERT_TRUE(LoadReportFile(*survey, GetDataFolder() + "/Retain reports/Sample survey.veskrep"));
    survey->PdfFilePath = (folder / "pdf").string() + "/";
    survey->CompanyName = std::string(300, 'W');
    page->LoadPage();
    auto* print = page->findChild<QAbstractButton*>("IDC_BTN_PRINT");
    auto* preview = page->findChild<QAbstractButton*>("IDC_BTN_PRINT_PREVIEW");
    ASSERT_NE(print, nullptr);
    ASSERT_NE(preview, nullptr);

    print->click();
    ASSERT_EQ(prompt->MessageKeys(), QStringList{"REPORT_GENERATION_COMPLETE"});
    const fs::path cut = survey->OutputFileName;
    EXPECT_EQ(cut.parent_path(), folder / "pdf");
    EXPECT_LE(cut.filename().string().size(), 255U) << cut;
    EXPECT_NE(cut.filename().string().find(" " + std::string(100, 'W')), std::string::npos) << cut;
    EXPECT_FALSE(WizardTest::PdfText(cut.string()).empty());
    EXPECT_EQ(prompt->Asked().back().text.toStdString(), "Report generation completed\nThe PDF file is " + cut.string());
    EXPECT_TRUE(survey->ReportGenerated);

    const std::string bad = BadFolder();
    page->PdfFolderBox()->setText(QString::fromStdString(bad));
    survey->CompanyName = "Vesk Pyrometry Services";
    print->click();
    ASSERT_EQ(prompt->MessageKeys().size(), 2);
    EXPECT_EQ(prompt->MessageKeys().last(), "REPORT_PDF_NOT_WRITTEN");
    const std::string chooseFolder =
        "\nChoose an output folder that exists, that you may write to and that has room for the report.";
    EXPECT_EQ(prompt->Asked().back().text.toStdString(), "The PDF file of the report was not written.\n" +
                                                             survey->OutputFileName +
                                                             " could not be written: Not a directory." + chooseFolder);
    preview->click();
    ASSERT_EQ(prompt->MessageKeys().size(), 3);
    EXPECT_EQ(prompt->MessageKeys().last(), "REPORT_PREVIEW_FAILED");
    EXPECT_EQ(prompt->Asked().back().text.toStdString(),
              "The preview could not be written.\n" + bad + "/preview.pdf could not be written: Not a directory." +
                  chooseFolder);
    EXPECT_TRUE(prompt->OpenedDocuments().isEmpty());
}

// The program makes its reports folder at the first start and proposes it; when it was gone since
// (cleaned away), Print said the PDF could not be written and to choose a folder that exists, one
// the engineer never chose. It is made again; a folder the engineer chose is never made.
TEST_F(PrintingRunTest, TheProposedReportFolderIsMadeAgainWhenItIsGone)
{
    const std::string proposed = VeskWizard::DefaultReportFolder();
    survey->PdfFilePath.clear();
    page->LoadPage();
    ASSERT_EQ(page->PdfFolderBox()->text().toStdString(), proposed);
    fs::remove_all(proposed);
    auto* print = page->findChild<QAbstractButton*>("IDC_BTN_PRINT");
    ASSERT_NE(print, nullptr);
    print->click();
    ASSERT_EQ(prompt->MessageKeys(), QStringList{"REPORT_GENERATION_COMPLETE"});
    EXPECT_EQ(fs::path(survey->OutputFileName).parent_path() / "", fs::path(proposed));
    EXPECT_TRUE(fs::is_regular_file(survey->OutputFileName));
    fs::remove(survey->OutputFileName);

    const fs::path chosen = folder / "gone";
    page->PdfFolderBox()->setText(QString::fromStdString(chosen.string()));
    print->click();
    EXPECT_EQ(prompt->MessageKeys().last(), "REPORT_PDF_NOT_WRITTEN");
    EXPECT_FALSE(fs::exists(chosen));
}

// A PDF folder typed without its full path was taken from the folder the program was started in:
// "reports" put the report there and said it was made, naming a path the engineer cannot place;
// "~/reports" failed as a folder that does not exist. Print and Preview refuse it before anything
// is changed and say what to type, in the lexicon's words; the report printed before stays the one
// Upload sends.
TEST_F(PrintingRunTest, APdfFolderTypedWithoutItsFullPathIsRefusedWithWhatToType)
{
    // The test's folder stands in for wherever the desktop started the program.
    struct WorkingFolder {
        fs::path before = fs::current_path();
        ~WorkingFolder() { fs::current_path(before); }
    } restore;
    fs::current_path(folder);
    for (const char* made : {"reports", "~/reports"}) fs::create_directories(folder / made);
    survey->ReportGenerated = true;
    survey->OutputFileName = "earlier.pdf";
    page->LoadPage();
    auto* print = page->findChild<QAbstractButton*>("IDC_BTN_PRINT");
    auto* preview = page->findChild<QAbstractButton*>("IDC_BTN_PRINT_PREVIEW");
    ASSERT_NE(print, nullptr);
    ASSERT_NE(preview, nullptr);
    const std::string example = VeskWizard::DefaultReportFolder();
    for (const std::string typed : {"reports", "~/reports", "./reports/"}) {
        SCOPED_TRACE(typed);
        page->PdfFolderBox()->setText(QString::fromStdString(typed));
        const qsizetype before = prompt->MessageKeys().size();
        print->click();
        preview->click();
        ASSERT_EQ(prompt->MessageKeys().size(), before + 2);
        for (qsizetype i = before; i < before + 2; ++i) {
            EXPECT_EQ(prompt->MessageKeys()[i], "REPORT_PDF_FOLDER_NOT_FULL");
            EXPECT_EQ(prompt->Asked()[static_cast<std::size_t>(i)].text.toStdString(),
                      "The PDF folder " + typed +
                          " is not a full path: the report would be written below whichever folder the program was "
                          "started in. Type the folder from the top of the file system, such as " +
                          example + ", or choose it with the ... button beside the PDF folder box (PDF ticked).");
        }
    }
    EXPECT_TRUE(survey->ReportGenerated);
    EXPECT_EQ(survey->OutputFileName, "earlier.pdf");
    for (const char* made : {"reports", "~/reports"}) EXPECT_TRUE(fs::is_empty(folder / made)) << made;
    EXPECT_TRUE(prompt->OpenedDocuments().isEmpty());

    // Typed in full, the same folder takes the report.
    page->PdfFolderBox()->setText(QString::fromStdString((folder / "reports").string()));
    print->click();
    EXPECT_EQ(prompt->MessageKeys().last(), "REPORT_GENERATION_COMPLETE");
    EXPECT_EQ(fs::path(survey->OutputFileName).parent_path(), folder / "reports");
    EXPECT_TRUE(fs::is_regular_file(survey->OutputFileName));
}

// A PDF folder too long for the file system to hold the report was found only when the PDF was
// written, after the whole survey was read and computed, and the message sent the engineer to
// shorten the company name. Print and Preview refuse it before anything is changed and say what to
// do, with the folder's middle left out of a path that would push the message off the screen; the
// report printed before stays the one Upload sends. A folder name of 255 bytes takes the report, and
// so does a folder that leaves the report's name just the room it needs.
TEST_F(PrintingRunTest, APdfFolderTooLongForTheFileSystemIsRefusedBeforeTheRun)
{
    std::string deep = folder.string();  // no name in it too long, but no room for a report's name
    while (deep.size() < 4080) deep += "/" + std::string(99, 'd');
    survey->ReportGenerated = true;
    survey->OutputFileName = "earlier.pdf";
    page->LoadPage();
    auto* print = page->findChild<QAbstractButton*>("IDC_BTN_PRINT");
    auto* preview = page->findChild<QAbstractButton*>("IDC_BTN_PRINT_PREVIEW");
    ASSERT_NE(print, nullptr);
    ASSERT_NE(preview, nullptr);
    for (const std::string& typed : {(folder / std::string(256, 'n')).string(), deep}) {
        SCOPED_TRACE(typed.size());
        page->PdfFolderBox()->setText(QString::fromStdString(typed));
        const qsizetype before = prompt->MessageKeys().size();
        print->click();
        preview->click();
        ASSERT_EQ(prompt->MessageKeys().size(), before + 2);
        for (qsizetype i = before; i < before + 2; ++i) {
            EXPECT_EQ(prompt->MessageKeys()[i], "REPORT_PDF_FOLDER_TOO_LONG");
            EXPECT_EQ(prompt->Asked()[static_cast<std::size_t>(i)].text.toStdString(),
                      "The PDF folder " + typed.substr(0, 60) + "..." + typed.substr(typed.size() - 60) +
                          " is too long for the file system: a folder name in it is over 255 bytes, or its path "
                          "leaves no room for the report's name. Choose a folder with a shorter path (the ... button "
                          "beside the PDF folder box), then print again.");
        }
    }
    EXPECT_TRUE(survey->ReportGenerated);
    EXPECT_EQ(survey->OutputFileName, "earlier.pdf");
    EXPECT_TRUE(prompt->OpenedDocuments().isEmpty());

    const fs::path longest = folder / std::string(255, 'n');
    fs::create_directories(longest);
    page->PdfFolderBox()->setText(QString::fromStdString(longest.string()));
    print->click();
    EXPECT_EQ(prompt->MessageKeys().last(), "REPORT_GENERATION_COMPLETE");
    EXPECT_EQ(fs::path(survey->OutputFileName).parent_path(), longest);
    EXPECT_TRUE(fs::is_regular_file(survey->OutputFileName));

    // A folder of 4000 bytes: a long company name is cut so that the report's path is the longest
    // a path may be, 4095 bytes, and the report is written there.
    std::string deepest = folder.string();
    while (deepest.size() < 3900) deepest += "/" + std::string(99, 'f');
    deepest += "/" + std::string(4000 - deepest.size() - 1, 'f');
    fs::create_directories(deepest);
    survey->CompanyName = std::string(300, 'W');
    page->PdfFolderBox()->setText(QString::fromStdString(deepest));
    print->click();
    EXPECT_EQ(prompt->MessageKeys().last(), "REPORT_GENERATION_COMPLETE") << prompt->Asked().back().text.toStdString();
    EXPECT_EQ(survey->OutputFileName.size(), 4095U);
    EXPECT_TRUE(fs::is_regular_file(survey->OutputFileName));
}

// Three days by the calendar over the night the recorder's clocks go back are 73 hours: more than
// the longest survey the shipped settings allow, and no report is made. The recorder's clock (a
// Berlin one, as the data source handed it over) decides, not the PC's (here UTC).
TEST_F(PrintingRunTest, APeriodOverTheNightTheClocksGoBackIsMeasuredInHoursThatPass)
{
    survey->SourceClock = std::make_shared<const platform::RecordingClock>(platform::RecordingClock{
        {platform::ToMillis1601(SYSTEMTIME{2026, 3, 0, 29, 1, 0, 0, 0}),
         platform::ToMillis1601(SYSTEMTIME{2026, 10, 0, 25, 1, 0, 0, 0})},
        {3'600'000, 7'200'000, 3'600'000}});
    survey->ReportStart = SYSTEMTIME{2026, 10, 0, 25, 0, 0, 0, 0};
    survey->ReportEnd = SYSTEMTIME{2026, 10, 3, 28, 0, 0, 0, 0};
    page->LoadPage();
    page->OnPrint();
    survey->SourceClock = nullptr;
    EXPECT_EQ(prompt->MessageKeys(), QStringList{"REPORT_BAD_TIME_PERIOD"});
    EXPECT_TRUE(fs::is_empty(folder / "pdf"));
    EXPECT_FALSE(survey->ReportGenerated);
}

// A report start typed in the hour the clocks repeat is refused as every precise refusal is: its
// sentence under the settings' heading, with what to choose, and the same sentence from Check
// result; not as an error nothing words ("Last error string is: ...").
TEST_F(PrintingRunTest, AReportStartInTheRepeatedHourIsRefusedWithItsOwnSentence)
{
    platform::ScopedEnv zone("TZ", "Europe/Berlin");
    // The sample recorded by a recorder kept by the central European rules from 2024-10-27 00:00
    // local time: the clocks went back at 03:00 to 02:00.
    const fs::path recorded = folder / "recorded-autumn";
    fs::create_directories(recorded);
    ASSERT_TRUE(vesk_sample::WriteSurveyFolder(recorded.string(), {},
                                               {3600000, u"2,-1,1,7200000", u"9,-1,1,10800000",
                                                (299 * 1440 + 22 * 60) * 60}));
    survey->DataSource1.CustomArchive = recorded.string();
    survey->ReportStart = SYSTEMTIME{2024, 10, 0, 27, 2, 30, 0, 0};
    survey->ReportEnd = SYSTEMTIME{2024, 10, 0, 27, 3, 59, 0, 0};
    survey->Result = VeskReportDef::RESULT_TO_BE_DETERMINED;
    page->LoadPage();
    const std::size_t before = prompt->Asked().size();
    page->OnPrint();
    page->OnCheckResult();
    ExpectDataNotJudged(before, "The report start 2024-10-27 02:30:00 is a clock time shown twice as daylight saving "
                                "time ended (2024-10-27 02:00:00 up to 2024-10-27 03:00:00): it names two moments an "
                                "hour apart. Choose a report start before 2024-10-27 02:00:00 or at 2024-10-27 "
                                "03:00:00 or later.");
    EXPECT_TRUE(fs::is_empty(folder / "pdf"));
}

// The boxes under "Data available" tell the recording's span, its first reading to its last,
// whatever period a report is printed for. A later report start typed on the data source page and
// printed used to show there as where the data begins each time the page came up again (until
// the next Connect); the pickers take the survey's period, the boxes keep the data's.
TEST_F(PrintingRunTest, APrintFromALaterStartLeavesTheDataAvailableBoxesAtTheDatasSpan)
{
    CDlgDataSourceConf source;
    source.resize(1000, 640);
    source.OnInitDialog();
    source.OnShowPage();
    source.OnConnect();
    const QString from = source.DataFromBox()->text();
    const QString to = source.DataToBox()->text();
    ASSERT_TRUE(from.contains("06:00:00")) << from.toStdString();
    ASSERT_TRUE(to.contains("10:59:00")) << to.toStdString();

    source.StartTime()->setTime(QTime(6, 10, 0));
    source.StorePage();
    ASSERT_EQ(survey->ReportStart.wHour, 6);
    ASSERT_EQ(survey->ReportStart.wMinute, 10);
    page->LoadPage();
    page->OnPrint();
    EXPECT_TRUE(prompt->MessageKeys().contains("REPORT_GENERATION_COMPLETE"))
        << prompt->MessageKeys().join(',').toStdString();
    EXPECT_TRUE(survey->ReportGenerated);

    // Back on the data source page; then as a loaded report reconnects it; then Connect again.
    const std::function<void()> ways[] = {[&] { source.OnShowPage(); }, [&] { source.CloseDataConnection(); },
                                          [&] { source.OnConnect(); }};
    for (std::size_t i = 0; i < std::size(ways); ++i) {
        SCOPED_TRACE(i);
        ways[i]();
        EXPECT_EQ(source.DataFromBox()->text().toStdString(), from.toStdString());
        EXPECT_EQ(source.DataToBox()->text().toStdString(), to.toStdString());
        EXPECT_EQ(source.StartTime()->time(), QTime(6, 10, 0));
        EXPECT_EQ(source.EndTime()->time(), QTime(10, 59, 0));
    }
}

// Pictures the report cannot read are named in a warning, each with why: the system's reason
// when the file could not be opened, else that it is no form the report reads (a photo saved as
// WebP opens in an image viewer all the same). The warning says what to do, and the report is
// still made.
TEST_F(PrintingRunTest, UnreadPicturesAreNamedAndTheReportIsMade)
{
    const std::string text = (folder / "logo.gif").string();
    const std::string missing = (folder / "missing_logo.png").string();
    const std::string webp = (folder / "furnace front.webp").string();
    std::ofstream(text) << "not a picture";
    std::ofstream(webp) << std::string("RIFF\x24\0\0\0WEBPVP8 \x18\0\0\0", 20) << std::string(24, '\0');
    survey->LogoList = {{0, 1, text}, {1, 1, missing}};
    survey->AppliancePictureEnabled = 1;
    survey->AppliancePicture = webp;
    page->OnPrint();
    EXPECT_EQ(prompt->MessageKeys(), (QStringList{"REPORT_PICTURES_NOT_READ", "REPORT_GENERATION_COMPLETE"}));
    ASSERT_FALSE(prompt->Asked().empty());
    const std::string notRead = " (not a JPEG, PNG, GIF or BMP picture, or a damaged one)";
    EXPECT_EQ(prompt->Asked()[0].text.toStdString(),
              "These pictures could not be read; the report was made without them:\n" + text + notRead + "\n" + webp +
                  notRead + "\n" + missing +
                  " (No such file or directory)\n\n"
                  "Save each of them as a JPEG, PNG, GIF or BMP file where the report can read it, choose it again "
                  "where it was chosen (TC Locations in Detail Data Entry, Thermal images, or Logo management in "
                  "Initial Setup), and print again.");
    EXPECT_TRUE(survey->ReportGenerated);
    EXPECT_TRUE(fs::is_regular_file(survey->OutputFileName));
}

// A thermal image ticked without a picture file was printed as its description over an empty
// frame, and Print said nothing. Print names each such image as the Thermal images page numbers it
// and says where to choose its picture; the report is still made. Unticked images, images behind
// another of the same slot and a report without the thermal images page are left unmentioned.
TEST_F(PrintingRunTest, ThermalImagesTickedWithoutAPictureAreNamed)
{
    const std::string picture = (folder / "side.png").string();
    QImage pixels(40, 30, QImage::Format_RGB32);
    pixels.fill(Qt::darkRed);
    ASSERT_TRUE(pixels.save(QString::fromStdString(picture)));
    using Image = VeskReportDef::ThermalImage;
    const std::string named = "These thermal images are ticked but have no picture file, so the report shows only "
                              "their descriptions above empty frames:\nThermal image 1 (Front)\nThermal image 4\n\n"
                              "Choose each picture with the ... button beside it on the Thermal images page, or "
                              "untick the image there if it is not wanted, and print again.";
    const struct Case {
        std::vector<Image> images;
        bool onThePage;
        std::string said;  // empty: nothing said
    } cases[] = {
        {{{0, 1, "Front", ""}, {1, 0, "Rear", ""}, {3, 1, "", ""}, {4, 1, "Top", picture}}, true, named},
        {{{0, 1, "Front", ""}, {3, 1, "", ""}}, false, ""},
        {{{2, 0, "LH", ""}, {2, 1, "LH", picture}, {2, 1, "LH again", ""}}, true, ""},
    };
    for (const Case& c : cases) {
        survey->ThermalImageList = c.images;
        if (c.onThePage) survey->ReportContent |= ReportTessel::content::kThermalImages;
        else survey->ReportContent &= ~ReportTessel::content::kThermalImages;
        std::size_t before = 0;
        const QStringList keys = KeysSaidByPrint(&before);
        if (c.said.empty()) {
            EXPECT_EQ(keys, QStringList{"REPORT_GENERATION_COMPLETE"}) << c.images.size();
        } else {
            ASSERT_EQ(keys, (QStringList{"REPORT_THERMAL_IMAGES_NO_PICTURE", "REPORT_GENERATION_COMPLETE"}));
            EXPECT_EQ(prompt->Asked()[before].text.toStdString(), c.said);
        }
        EXPECT_TRUE(survey->ReportGenerated);
    }
}

// With Charts or Summary trend ticked but no thermocouple chosen for any setpoint (as a new survey
// starts), the report came out without a single chart and Print said nothing. Print says so and
// where to choose them; the report is still made. One thermocouple chosen anywhere gives charts,
// and a choice of a thermocouple no longer in the survey gives none.
TEST_F(PrintingRunTest, ChartsAskedForWithoutAnyTrendLineAreNamed)
{
    using Line = VeskReportDef::TrendLine;
    constexpr int kCharts = ReportTessel::content::kSetpointCharts;
    constexpr int kSummary = ReportTessel::content::kSummaryChart;
    const struct Case {
        const char* name;
        std::vector<Line> lines;
        int charts;  // the chart pages ticked
        bool said;
    } cases[] = {
        {"none chosen, both ticked", {}, kCharts | kSummary, true},
        {"none chosen, summary ticked", {}, kSummary, true},
        {"a control thermocouple at the last setpoint", {{1, 2, 1, 1}}, kCharts | kSummary, false},
        {"only a thermocouple no longer there", {{1, 0, 8, 0}, {0, 1, 2, 0}}, kCharts, true},
        {"none chosen, no chart pages", {}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        survey->TrendLineList = c.lines;
        survey->ReportContent = (survey->ReportContent & ~(kCharts | kSummary)) | c.charts;
        std::size_t before = 0;
        const QStringList keys = KeysSaidByPrint(&before);
        if (!c.said) {
            EXPECT_EQ(keys, QStringList{"REPORT_GENERATION_COMPLETE"});
        } else {
            ASSERT_EQ(keys, (QStringList{"REPORT_NO_TREND_CHARTS", "REPORT_GENERATION_COMPLETE"}));
            EXPECT_EQ(prompt->Asked()[before].text.toStdString(),
                      "No thermocouple is chosen for any setpoint on the Calvane Trends tab of Trends setup, so the "
                      "report has no charts, not even the summary trend. Choose them there (Select all chooses every "
                      "one) and print again.");
        }
        EXPECT_TRUE(survey->ReportGenerated);
    }
}

// A logo ticked on the Logo management tab without a picture file was left out of the report, and
// Print said nothing. Print names each such logo as the tab heads its row and says where to choose
// its picture; the report is still made. Only logos the report prints count: the first entry of
// each kind, and the front page's and the approvals' only with the header pages.
TEST_F(PrintingRunTest, LogosTickedWithoutAPictureAreNamed)
{
    const std::string picture = (folder / "logo.png").string();
    QImage pixels(40, 30, QImage::Format_RGB32);
    pixels.fill(Qt::darkBlue);
    ASSERT_TRUE(pixels.save(QString::fromStdString(picture)));
    using Logo = VeskReportDef::LogoParam;
    const std::string advice = "\n\nChoose each picture with the ... button beside it on the Logo management tab of "
                               "Initial Setup, or untick the logo there if it is not wanted, and print again.";
    const std::string lead = "These logos are ticked but have no picture file, so the report is made without them:";
    const struct Case {
        std::vector<Logo> logos;
        bool headerPages;
        std::string said;  // empty: nothing said
    } cases[] = {
        {{{0, 1, ""}, {1, 0, ""}, {2, 1, ""}}, true, lead + "\nFront page header logo\nApprovals body logo" + advice},
        {{{0, 1, ""}, {1, 1, ""}, {2, 1, ""}}, false, lead + "\nContinuation page logo" + advice},
        {{{0, 0, ""}, {1, 1, picture}, {1, 1, ""}, {2, 1, picture}}, true, ""},
    };
    const int content = survey->ReportContent | ReportTessel::content::kHeaderPages;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        survey->LogoList = c.logos;
        survey->ReportContent = c.headerPages ? content : content & ~ReportTessel::content::kHeaderPages;
        ASSERT_NE(survey->ReportContent, 0);
        std::size_t before = 0;
        const QStringList keys = KeysSaidByPrint(&before);
        if (c.said.empty()) {
            EXPECT_EQ(keys, QStringList{"REPORT_GENERATION_COMPLETE"});
        } else {
            ASSERT_EQ(keys, (QStringList{"REPORT_LOGOS_NO_PICTURE", "REPORT_GENERATION_COMPLETE"}));
            EXPECT_EQ(prompt->Asked()[before].text.toStdString(), c.said);
            EXPECT_EQ(prompt->Asked()[before].icon, QMessageBox::Warning);
            QMessageBox box(QMessageBox::Warning, "Vesk", prompt->Asked()[before].text, QMessageBox::Ok, page.get());
            box.show();
            WizardTest::Grab(&box, "logos_no_picture");
        }
        EXPECT_TRUE(survey->ReportGenerated);
    }
}

// The appliance drawing ticked on the TC Locations tab without a picture file was printed as an
// empty frame under its title, and Print said nothing. Print says so and where to choose it; the
// report is still made. A drawing with its picture, one not ticked, or a report without the page
// that shows it, are left unmentioned.
TEST_F(PrintingRunTest, TheDrawingTickedWithoutAPictureIsSaid)
{
    const std::string picture = (folder / "oven.png").string();
    QImage pixels(40, 30, QImage::Format_RGB32);
    pixels.fill(Qt::darkGreen);
    ASSERT_TRUE(pixels.save(QString::fromStdString(picture)));
    const int content = survey->ReportContent | ReportTessel::content::kSummary;
    const struct Case {
        int enabled;
        std::string path;
        bool summary;
        bool said;
    } cases[] = {{1, "", true, true}, {1, picture, true, false}, {0, "", true, false}, {1, "", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.enabled) + " " + c.path + " " + std::to_string(c.summary));
        survey->AppliancePictureEnabled = c.enabled;
        survey->AppliancePicture = c.path;
        survey->ReportContent = c.summary ? content : content & ~ReportTessel::content::kSummary;
        std::size_t before = 0;
        const QStringList keys = KeysSaidByPrint(&before);
        if (!c.said) {
            EXPECT_EQ(keys, QStringList{"REPORT_GENERATION_COMPLETE"});
        } else {
            ASSERT_EQ(keys, (QStringList{"REPORT_DRAWING_NO_PICTURE", "REPORT_GENERATION_COMPLETE"}));
            EXPECT_EQ(prompt->Asked()[before].text.toStdString(),
                      "Show the drawing is ticked on the TC Locations tab of Detail Data Entry without a picture "
                      "file, so the report shows an empty frame in its place.\n\nChoose the picture with the ... "
                      "button beside it there, or untick Show the drawing if it is not wanted, and print again.");
            EXPECT_EQ(prompt->Asked()[before].icon, QMessageBox::Warning);
        }
        EXPECT_TRUE(survey->ReportGenerated);
    }
}

// A history that stops inside the report period is told as such, naming the file and the time,
// and no report is made: here the newest file is cut inside its 71st reading, as a recorder that
// lost its power leaves it.
TEST_F(PrintingRunTest, AHistoryCutInsideThePeriodIsNamedAndNoReportIsMade)
{
    const fs::path file = folder / "survey" / "T_0000010001000002.quvo";
    std::string bytes;
    {
        std::ifstream in(file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    int readings = 0;
    std::size_t cut = bytes.size();
    for (std::size_t i = 0; i < bytes.size() && cut == bytes.size(); ++i) {
        if (static_cast<unsigned char>(bytes[i]) == 255 && readings++ == 70) cut = i + 3;
    }
    ASSERT_LT(cut, bytes.size());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes.substr(0, cut);
    page->OnPrint();
    EXPECT_EQ(prompt->MessageKeys(), QStringList{"REPORT_HISTORY_STOPS_SHORT"});
    ASSERT_FALSE(prompt->Asked().empty());
    const std::string text = prompt->Asked()[0].text.toStdString();
    EXPECT_EQ(text.rfind("Part of the report period is missing from the recorded history, so no report was made:\n", 0), 0u)
        << text;
    EXPECT_NE(text.find("T_0000010001000002.quvo ends without being closed"), std::string::npos) << text;
    EXPECT_NE(text.find("2024-05-14 10:"), std::string::npos) << text;
    EXPECT_FALSE(survey->ReportGenerated);
    EXPECT_TRUE(fs::is_empty(folder / "pdf"));
}

// The newest of the sample's three history files (09:20 on, where the furnace goes to 800)
// emptied, with a garbage body under its header, garbage through and through, or not readable:
// the recording seems to stop at 09:19, but the readings after it are in that file. Print names
// the file and what is wrong with it (an emptied file is empty, not damaged) and makes nothing,
// as for a file damaged inside; Check result names it too and gives no verdict.
TEST_F(PrintingRunTest, ANewestHistoryFileThatCannotBeUsedIsNamedAndNoReportIsMade)
{
    const fs::path newest = folder / "survey" / "T_0000010001000002.quvo";
    const auto rewrite = [&](const std::function<void(std::string&)>& edit) {
        std::string bytes;
        {
            std::ifstream in(newest, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        edit(bytes);
        std::ofstream(newest, std::ios::binary | std::ios::trunc) << bytes;
    };
    struct Case {
        const char* what;
        std::function<void()> spoil;
        std::string fault;  // as the message words it
    };
    const std::string damaged = " is damaged: the readings of TC1 (channel TC 1(1)) cannot be read after "
                                "2024-05-14 09:19:00. Copy the file from the recorder again, or choose a report period "
                                "that ends by then.";
    const std::string empty = " holds no readings: it is empty, or it was cut before its first reading, so the "
                              "readings of TC1 (channel TC 1(1)) stop after 2024-05-14 09:19:00. Copy the "
                              "file from the recorder again, or choose a report period that ends by then.";
    std::vector<Case> cases = {
        {"emptied", [&] { fs::resize_file(newest, 0); }, empty},
        {"a garbage body",
         [&] {
             rewrite([](std::string& bytes) {
                 // From the first sample record on (the byte 255 only ever starts one).
                 for (std::size_t i = bytes.find(static_cast<char>(255)); i < bytes.size(); ++i)
                     bytes[i] = static_cast<char>((i * 7919u) >> 3);
             });
         },
         damaged},
        {"garbage through and through",
         [&] { rewrite([](std::string& bytes) { bytes.assign(bytes.size(), '\x5a'); }); }, damaged},
    };
    if (geteuid() != 0)  // the mode stops no process that runs as root
        cases.push_back({"not readable", [&] { fs::permissions(newest, fs::perms::none); },
                         " cannot be read: the readings of TC1 (channel TC 1(1)) stop after 2024-05-14 "
                         "09:19:00. Make the file readable (check its permissions) or copy it from the recorder "
                         "again, or choose a report period that ends by then."});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder / "survey");
        fs::copy(VESK_SAMPLE_SURVEY, folder / "survey", fs::copy_options::recursive);
        c.spoil();
        survey->Result = VeskReportDef::RESULT_TO_BE_DETERMINED;
        page->LoadPage();
        const std::size_t before = prompt->Asked().size();
        page->OnPrint();
        page->OnCheckResult();
        ASSERT_EQ(prompt->Asked().size(), before + 2);
        const std::string named = "The history file " + newest.string() + c.fault;
        EXPECT_EQ(prompt->Asked()[before].key.toStdString(), "REPORT_HISTORY_STOPS_SHORT");
        EXPECT_EQ(prompt->Asked()[before].text.toStdString(),
                  "Part of the report period is missing from the recorded history, so no report was made:\n" + named);
        EXPECT_EQ(prompt->Asked()[before + 1].key.toStdString(), "REPORT_RESULT_NOT_EVALUATED");
        EXPECT_EQ(prompt->Asked()[before + 1].text.toStdString(),
                  "The survey data could not be read, so no result was evaluated. Please check the data source.\n" +
                      named);
        EXPECT_EQ(page->ResultList()->currentText(), "TO BE DETERMINED");
        EXPECT_FALSE(survey->ReportGenerated);
        EXPECT_TRUE(fs::is_empty(folder / "pdf"));
    }
}

// The history folder's index cannot be written before its readings are read: the disk that
// holds the folder is full, or the folder is read-only. Print and Check result make nothing and
// say which folder, why, and what to do, rather than send the engineer to the channel setup; once
// mended, the same survey is evaluated.
TEST_F(PrintingRunTest, AHistoryFolderWhoseIndexCannotBeWrittenSaysWhyAndWhatToDo)
{
    const fs::path history = folder / "survey";
    const std::string full = "The history folder " + history.string() +
                             " could not be read: the disk that holds it is full, so the index of its files could "
                             "not be written there. Free space on that disk, then try again.";
    const std::string readOnly = "The history folder " + history.string() +
                                 " could not be read: its index file " + (history / "quvoindex.dat").string() +
                                 " could not be written, because the folder or that file is read-only or this user "
                                 "may not write to it. Make both writable for this user, then try again.";
    struct Case {
        const char* what;
        bool readOnly;
        const std::string& why;
    };
    std::vector<Case> cases = {{"a full disk", false, full}};
    if (geteuid() != 0)  // the mode stops no process that runs as root
        cases.push_back({"a read-only folder", true, readOnly});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        survey->Result = VeskReportDef::RESULT_TO_BE_DETERMINED;
        page->LoadPage();
        const std::size_t before = prompt->Asked().size();
        {
            std::optional<platform::ScopedFileSizeLimit> noSpace;
            if (c.readOnly) {
                fs::permissions(history, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                                fs::perm_options::remove);
            } else {
                noSpace.emplace(0);
                ASSERT_TRUE(noSpace->Ok());
            }
            page->OnPrint();
            page->OnCheckResult();
            fs::permissions(history, fs::perms::owner_write, fs::perm_options::add);
        }
        ExpectDataUnread(before, c.why);
        if (HasFatalFailure()) return;
        EXPECT_EQ(page->ResultList()->currentText(), "TO BE DETERMINED");
        // Mended, the survey reads and passes; the result chosen stays.
        page->OnCheckResult();
        EXPECT_EQ(prompt->MessageKeys().mid(static_cast<int>(before) + 2).join(',').toStdString(), "REPORT_SURVEY_PASSED");
        EXPECT_EQ(page->ResultList()->currentText(), "TO BE DETERMINED");
        fs::remove(history / "quvoindex.dat");
    }
}

// A history folder with nothing to read is named with what is wrong with it, by Print and by Check
// result alike, not as a channel whose readings could not be read.
TEST_F(PrintingRunTest, AHistoryFolderWithNothingToReadIsNamedWithWhatIsWrong)
{
    const fs::path empty = folder / "empty";
    fs::create_directories(empty);
    const fs::path plain = folder / "plain";
    std::ofstream(plain) << "no folder";
    // The sample's files on a share that stops answering: no fault of the folder's, told as such.
    const fs::path share = folder / "share";
    fs::copy(folder / "survey", share, fs::copy_options::recursive);
    struct Case {
        fs::path path;
        std::string why;
        bool stuck = false;
    } const cases[] = {
        {folder / "not-there", "The history folder " + (folder / "not-there").string() +
                                   " does not exist. On the data source page, choose the folder the recorder's "
                                   "files were copied into and press Connect."},
        {empty, "The history folder " + empty.string() +
                    " holds no history files. Copy the recorder's files into it, or choose the folder that holds "
                    "them on the data source page."},
        {plain, "The history folder " + plain.string() +
                    " cannot be listed: it is no folder, or this user may not read it. Choose the right folder on the "
                    "data source page, or let this user read it."},
        {share, "The history folder " + share.string() +
                    " did not answer within a minute: the network share or disk that holds it, or the connection to "
                    "it, stopped answering. Check the share and the connection, then press Print again.",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        survey->DataSource1.CustomArchive = c.path.string();
        survey->Result = VeskReportDef::RESULT_TO_BE_DETERMINED;
        page->LoadPage();
        const std::size_t before = prompt->Asked().size();
        {
            std::optional<platform::testing::StuckShare> stuck;
            if (c.stuck) stuck.emplace(c.path.string());
            page->OnPrint();
            page->OnCheckResult();
            // Check result, right after Print, did not wait on the share again.
            if (stuck) {
                EXPECT_EQ(stuck->Held(), 1);
            }
        }
        ExpectDataUnread(before, c.why);
    }
    WizardTest::ExpectShipped({"REPORT_FAULT_FOLDER_MISSING", "REPORT_FAULT_FOLDER_UNLISTABLE",
                               "REPORT_FAULT_FOLDER_EMPTY", "REPORT_FAULT_FOLDER_NO_ANSWER"});
}

// The PDF's name is stamped to the second: a report of an earlier run that holds the name (a second
// Print within that second) stays as it was, and the new report's own name is the one the message
// gives and the upload sends. The names of the next two minutes are taken before the run, so the
// run cannot step past them.
TEST_F(PrintingRunTest, APrintDoesNotReplaceTheReportOfAnEarlierRunOfTheSameSecond)
{
    std::set<std::string> earlier;
    const std::time_t start = std::time(nullptr);
    for (int second = 0; second <= 120; ++second) {
        const std::time_t t = start + second;
        std::tm local{};
        ASSERT_NE(localtime_r(&t, &local), nullptr);
        const std::string name = Docwright::ReportFileName(survey->PdfFilePath, survey->ReportNumber, survey->CompanyName,
                                                           survey->ApplianceId, platform::FromTm(local));
        std::ofstream(name) << "earlier report";
        earlier.insert(name);
    }
    page->OnPrint();
    ASSERT_EQ(prompt->MessageKeys(), QStringList{"REPORT_GENERATION_COMPLETE"});
    const std::string pdf = survey->OutputFileName;
    EXPECT_EQ(earlier.count(pdf), 0U) << pdf;
    EXPECT_TRUE(pdf.size() > 8 && pdf.compare(pdf.size() - 8, 8, " (2).pdf") == 0) << pdf;
    EXPECT_TRUE(fs::is_regular_file(pdf)) << pdf;
    EXPECT_EQ(prompt->Asked().back().text,
              "Report generation completed\nThe PDF file is " + QString::fromStdString(pdf));
    for (const std::string& name : earlier) {
        std::stringstream kept;
        kept << std::ifstream(name).rdbuf();
        EXPECT_TRUE(kept.str() == "earlier report") << name << " was replaced";
    }
}

// The sample survey with its stability starts gone (a profile keeps none): the stability page,
// shown and left, gives every setpoint a start that Print takes, and the report is made. Every
// setpoint used to get a fixed start at the report start, which Print refused.
TEST_F(PrintingRunTest, TheStabilityPagesDefaultStartsAreOnesPrintTakes)
{
    survey->StabilityStartDefList.clear();
    {
        CDlgStabilityCriteria stability;
        stability.resize(900, 600);
        stability.OnInitDialog();
        stability.StorePage();
    }
    ASSERT_EQ(survey->StabilityStartDefList.size(), survey->SetpointList.size());
    EXPECT_EQ(VeskWizard::CheckStability(*survey), "");
    page->OnPrint();
    EXPECT_EQ(prompt->MessageKeys(), QStringList{"REPORT_GENERATION_COMPLETE"});
    EXPECT_TRUE(fs::is_regular_file(survey->OutputFileName));
}

// Every setpoint of the sample switched to Real Time on the stability page, as an engineer would:
// each start used to become the report start and ten minutes, which Print took, and the survey
// failed with every stable period on the same ten minutes of the ramp. A start the engineer has not
// picked is refused, naming each setpoint; a start picked before the furnace reached its setpoint
// is refused by the computation, naming the setpoint, the start and the crossing; picked inside
// each hold, the report is made.
TEST_F(PrintingRunTest, ARealTimeStartNotSetOrBeforeTheCrossingIsRefusedNamingTheSetpoint)
{
    CDlgStabilityCriteria stability;
    stability.resize(900, 600);
    stability.OnInitDialog();
    CFListCtrl* grid = stability.Grid();
    ASSERT_EQ(grid->GetChildCount(fl::kRoot), 3);
    for (int i = 0; i < 3; ++i) {
        WizardTest::ChooseRealTime(stability, i);
        const FLHandle row = grid->GetChildRow(fl::kRoot, i);
        EXPECT_EQ(grid->GetItemText(row, 3), "Not set") << i;
    }
    WizardTest::Grab(&stability, "stability_real_time_not_set");
    stability.StorePage();
    const std::string notSet = ": its Real Time start is not set; pick the time its temperatures are stable from "
                               "with the button in its row on the stability criteria page, or choose Elapsed Time or "
                               "Analysis Time.";
    ExpectEveryRunRefused("STABILITY_CRITERIA_BAD_SETTINGS", "Stability criteria is not configured properly\n\n"
                                                             "Setpoint 400" + notSet + "\nSetpoint 600" + notSet +
                                                                 "\nSetpoint 800" + notSet);

    // Picked with the row's button: 400 at 06:10, half an hour before the furnace reached it; 600
    // and 800 inside their holds.
    const auto pick = [&](int i, int hour, int minute) {
        prompt->AnswerDate(QDateTime(QDate(2024, 5, 14), QTime(hour, minute)));
        FL_NOTIFYINFO button;
        button.hdr.code = fl::kNotifyButton;
        button.row = grid->GetChildRow(fl::kRoot, i);
        button.column = 3;
        stability.OnPickStartTime(button);
    };
    stability.LoadPage();
    pick(0, 6, 10);
    pick(1, 8, 30);
    pick(2, 10, 10);
    EXPECT_EQ(grid->GetItemText(grid->GetChildRow(fl::kRoot, 0), 3), "2024-05-14 06:10:00");
    stability.StorePage();
    survey->Result = VeskReportDef::RESULT_TO_BE_DETERMINED;
    page->LoadPage();
    const std::size_t before = prompt->Asked().size();
    page->OnPrint();
    page->OnCheckResult();
    ExpectDataNotJudged(before, "The Real Time start of setpoint 400, 2024-05-14 06:10:00, lies before the furnace "
                                "reached that setpoint: its survey thermocouples first came within 350 to 450 at "
                                "2024-05-14 06:35:00. Pick a later start on the stability criteria page, or choose "
                                "Elapsed Time or Analysis Time there.");
    EXPECT_TRUE(fs::is_empty(folder / "pdf"));
    {
        QMessageBox box(prompt->Asked()[before].icon, "Vesk", prompt->Asked()[before].text, QMessageBox::Ok, page.get());
        box.show();
        WizardTest::Grab(&box, "real_time_before_crossing");
    }
    WizardTest::ExpectShipped({"IDS_STABILITY_REAL_TIME_NOT_SET", "REPORT_FAULT_STABLE_BEFORE_CROSSING"});

    pick(0, 6, 55);
    stability.StorePage();
    page->LoadPage();
    const std::size_t after = prompt->Asked().size();
    page->OnPrint();
    ASSERT_GT(prompt->Asked().size(), after);
    EXPECT_EQ(prompt->Asked().back().key.toStdString(), "REPORT_GENERATION_COMPLETE");
    EXPECT_TRUE(survey->ReportGenerated);
}

// A run cancelled while it waits in a read (a share that stopped answering) goes on once the read
// returns, and the window is the user's again meanwhile: loading another profile changed the
// process-wide language, decimals and date formats under the run, which printed with a mix of
// both. The run reads only the copy taken when it started. Here the run's work is held at a gate
// (as in such a read), cancelled, the profile "Other formats" loaded, then the gate opened: what
// the run formats with the report's own functions is in the formats it started with.
TEST_F(PrintingRunTest, ARunGoesOnWithItsOwnFormatsWhileAnotherProfileIsLoaded)
{
    const ShellTest::ReportLanguageTexts german("Deutsch", {{"Month.May", "Mai"}, {"Declaration.Engineer", "Pr\xC3\xBC" "fingenieur"}});
    ASSERT_TRUE(german.Ok());
    const std::string profileBefore = survey->GetProfile().Name;
    CSurveyReportDef other = *survey;
    other.FloatPrecision = 3;
    other.DateFormat = "dd MMMM yyyy";
    other.TimeFormat = "HH.mm";
    other.ReportLanguage = "Deutsch";
    // The decimals are stored as the localization tab sets them, for the process.
    Localization::GetInst()->SetFloatPrecision(3);
    ASSERT_EQ(survey->CSurveySession::SaveAsProfile("Other formats", "", other), 0);
    Localization::GetInst()->SetFloatPrecision(1);
    // The formats the run starts with: the fixture's, which the saved profile did not change.
    const std::string english = Docwright::TranslateReportText("Declaration.Engineer");
    ASSERT_EQ(Docwright::NumberToText(402.46), "402.5");

    struct Gate {
        std::mutex lock;
        std::condition_variable changed;
        bool started = false;
        bool open = false;
        bool done = false;
        std::string number, date, text;
    };
    const auto gate = std::make_shared<Gate>();
    std::optional<ShellTest::CancelWhenShown> look{std::in_place};
    const bool ran = VeskShell::RunOwnedWithProgress(page.get(), "Survey report", [gate](VeskShell::ProgressReporter&) {
        std::unique_lock held(gate->lock);
        gate->started = true;
        gate->changed.notify_all();
        gate->changed.wait(held, [&] { return gate->open; });
        gate->number = Docwright::NumberToText(402.46);
        gate->date = Docwright::DateTimeToText(vesk_sample::At(0));
        gate->text = Docwright::TranslateReportText("Declaration.Engineer");
        gate->done = true;
        gate->changed.notify_all();
    });
    EXPECT_TRUE(look->Clicked());
    look.reset();
    EXPECT_FALSE(ran);
    {
        std::unique_lock held(gate->lock);
        gate->changed.wait(held, [&] { return gate->started; });
    }

    // The window is free: another profile is loaded, with its own formats.
    survey->LoadProfile("Other formats");
    ASSERT_EQ(survey->GetProfile().Name, "Other formats");
    EXPECT_EQ(Docwright::NumberToText(402.46), "402.460");
    EXPECT_EQ(Docwright::DateTimeToText(vesk_sample::At(0)), "14 Mai 2024 06.00");
    EXPECT_EQ(Docwright::TranslateReportText("Declaration.Engineer"), "Pr\xC3\xBC" "fingenieur");

    {
        std::unique_lock held(gate->lock);
        gate->open = true;
        gate->changed.notify_all();
        gate->changed.wait(held, [&] { return gate->done; });
    }
    EXPECT_EQ(gate->number, "402.5");
    EXPECT_EQ(gate->date, "2024-05-14 06:00:00");
    EXPECT_EQ(gate->text, english);
    survey->LoadProfile(profileBefore);
    VeskDb::Profile added;
    if (survey->FindProfile("Other formats", added)) VeskDb::DbDelProfile(added.GetId());
}

// The sample survey printed before its report number and appliance id are typed: the report's file
// is named after what there is, one blank between the parts, never two.
TEST_F(PrintingRunTest, AReportWithoutNumberOrApplianceIdIsNamedWithoutADoubleBlank)
{
    survey->ReportNumber.clear();
    survey->ApplianceId.clear();
    page->OnPrint();
    ASSERT_EQ(prompt->MessageKeys(), QStringList{"REPORT_GENERATION_COMPLETE"});
    const std::string name = fs::path(survey->OutputFileName).filename().string();
    EXPECT_EQ(name.find("  "), std::string::npos) << name;
    EXPECT_EQ(name.rfind("Calvane " + survey->CompanyName + " 2", 0), 0U) << name;
    EXPECT_TRUE(fs::is_regular_file(survey->OutputFileName)) << survey->OutputFileName;
}

// Another program (or another PC printing to the same shared folder) may take the report's name
// after it was found free, while the pages are written: its file stays, and the name the message
// gives and the upload sends is the one the report took instead. The other file is made the moment
// the report's temporary file appears beside its name.
TEST_F(PrintingRunTest, AReportNameTakenWhileThePagesAreWrittenIsLeftToItsFile)
{
    const fs::path pdfFolder = folder / "pdf";
    fs::create_directories(pdfFolder);
    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, pdfFolder.c_str(), IN_CREATE), 0);
    std::atomic<bool> stop{false};
    std::string taken;  // read after the thread is joined
    std::thread other([&] {
        alignas(inotify_event) char buffer[4096];
        while (!stop && taken.empty()) {
            pollfd ready{watch, POLLIN, 0};
            if (::poll(&ready, 1, 20) <= 0) continue;
            const ssize_t got = ::read(watch, buffer, sizeof buffer);
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                const std::string name = event->len > 0 ? event->name : "";
                // "<report name>.XXXXXX": the report's name is the part before the last dot.
                if (name.size() > 11 && name.compare(name.size() - 11, 4, ".pdf") == 0 && taken.empty()) {
                    taken = (pdfFolder / name.substr(0, name.size() - 7)).string();
                    std::ofstream(taken) << "other report";
                }
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    });
    page->OnPrint();
    stop = true;
    other.join();
    ::close(watch);
    ASSERT_FALSE(taken.empty()) << "no temporary file was seen";
    ASSERT_EQ(prompt->MessageKeys(), QStringList{"REPORT_GENERATION_COMPLETE"});
    const std::string pdf = survey->OutputFileName;
    EXPECT_EQ(pdf, taken.substr(0, taken.size() - 4) + " (2).pdf");
    EXPECT_EQ(WizardTest::PdfText(pdf).empty(), false) << pdf;
    EXPECT_EQ(prompt->Asked().back().text,
              "Report generation completed\nThe PDF file is " + QString::fromStdString(pdf));
    std::stringstream kept;
    kept << std::ifstream(taken).rdbuf();
    EXPECT_TRUE(kept.str() == "other report");
}

// A profile received from elsewhere may list its control thermocouples before the survey ones:
// the report is still the one the sample program makes from the same thermocouples.
TEST_F(PrintingRunTest, ControlThermocouplesListedFirstMakeTheSameReport)
{
    std::stable_partition(survey->TcList.begin(), survey->TcList.end(), [](const VeskReportDef::Thermocouple& tc) {
        return tc.Type == VeskReportDef::Thermocouple::TYPE_CONTROL;
    });
    ASSERT_EQ(survey->TcList.front().Type, VeskReportDef::Thermocouple::TYPE_CONTROL);
    page->OnPrint();
    ASSERT_EQ(prompt->MessageKeys(), QStringList{"REPORT_GENERATION_COMPLETE"});
    const std::string reference = (folder / "reference.pdf").string();
    ASSERT_EQ(std::system(("'" + std::string(VESK_SAMPLE_REPORT) + "' '" + reference + "' >/dev/null 2>&1").c_str()), 0);
    EXPECT_EQ(WizardTest::PdfText(survey->OutputFileName), WizardTest::PdfText(reference));
}

TEST_F(PrintingRunTest, PreviewRestoresTargetsAndLeavesTheFlagFalse)
{
    survey->PrinterName = "nowhere";  // Preview never prints, so the printer is not reached
    survey->ReportTargets = 3;
    survey->ReportGenerated = true;
    page->LoadPage();
    page->OnPreview();
    EXPECT_TRUE(prompt->MessageKeys().isEmpty()) << prompt->MessageKeys().join(',').toStdString();
    const fs::path preview = folder / "pdf" / "preview.pdf";
    EXPECT_EQ(prompt->OpenedDocuments(), QStringList{QString::fromStdString(preview.string())});
    EXPECT_TRUE(fs::is_regular_file(preview));
    EXPECT_EQ(survey->ReportTargets, 3);
    EXPECT_FALSE(survey->ReportGenerated);

    // A failed preview says so and still restores the targets.
    page->PdfFolderBox()->setText(QString::fromStdString(BadFolder()));
    page->OnPreview();
    EXPECT_EQ(prompt->MessageKeys(), QStringList{"REPORT_PREVIEW_FAILED"});
    EXPECT_EQ(prompt->OpenedDocuments().size(), 1);
    EXPECT_EQ(survey->ReportTargets, 3);
    EXPECT_FALSE(survey->ReportGenerated);
}

// The user always learns where a PDF went: Print names the file; Preview opens it through the
// desktop's xdg-open, and says where it is when that cannot be done. A stand-in xdg-open on PATH
// records what it was given.
TEST_F(PrintingRunTest, PrintNamesTheFileAndPreviewOpensItOrSaysWhereItIs)
{
    page->OnPrint();
    ASSERT_EQ(prompt->MessageKeys(), QStringList{"REPORT_GENERATION_COMPLETE"});
    const QString pdf = QString::fromStdString(survey->OutputFileName);
    EXPECT_TRUE(fs::is_regular_file(pdf.toStdString()));
    EXPECT_EQ(prompt->Asked().back().text, "Report generation completed\nThe PDF file is " + pdf);

    prompt->HandDocumentsToTheDesktop();
    const fs::path bin = folder / "bin";
    fs::create_directories(bin);
    const fs::path record = folder / "opened.txt";
    std::ofstream(bin / "xdg-open") << "#!/bin/sh\nprintf '%s' \"$1\" > '" << record.string() << "'\n";
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    const QString preview = QString::fromStdString((folder / "pdf" / "preview.pdf").string());
    {
        platform::ScopedEnv path("PATH", bin.c_str());
        page->OnPreview();
    }
    // xdg-open runs beside the window: what it was given shows once it has run.
    const auto opened = [&] {
        std::stringstream given;
        given << std::ifstream(record).rdbuf();
        return given.str();
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return !opened().empty(); }, 10000));
    EXPECT_EQ(opened(), preview.toStdString());
    EXPECT_EQ(prompt->MessageKeys().size(), 1) << prompt->MessageKeys().join(',').toStdString();

    // No xdg-open: the preview is written all the same, and the message gives its path.
    fs::remove(bin / "xdg-open");
    {
        platform::ScopedEnv path("PATH", bin.c_str());
        page->OnPreview();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return prompt->MessageKeys().size() == 2; }, 10000));
    EXPECT_EQ(prompt->MessageKeys().last(), "MSG_PDF_NOT_OPENED");
    EXPECT_TRUE(prompt->Asked().back().text.contains("xdg-utils"));
    EXPECT_TRUE(prompt->Asked().back().text.endsWith("The PDF file is " + preview)) << prompt->Asked().back().text.toStdString();
    EXPECT_TRUE(fs::is_regular_file(preview.toStdString()));
}

// Opening the written PDF never holds the window: Preview and Print return while xdg-open runs,
// and a failure it ends with is told when it comes, with where the file is. Stand-in xdg-opens on
// PATH: one that stays until the test lets it go and then fails, one that fails at once, none.
TEST_F(PrintingRunTest, OpeningThePdfLeavesTheWindowFreeAndTellsAFailureWhenItComes)
{
    prompt->HandDocumentsToTheDesktop();
    const fs::path bin = folder / "bin";
    const fs::path running = folder / "running";
    const fs::path release = folder / "release";
    fs::create_directories(bin);
    // Bounded, so a failing test leaves no process behind for long.
    const std::string waits = "PATH=/usr/bin:/bin\n: > '" + running.string() + "'\ni=0\nwhile [ ! -e '" + release.string() +
                              "' ] && [ $i -lt 400 ]; do sleep 0.05; i=$((i+1)); done\nexit 3";
    const std::string notOpened = "The PDF file could not be opened: ";
    const std::string failed = notOpened + "No application opened it (xdg-open ended with code 3).";
    const std::string missing =
        notOpened + "xdg-open, the desktop's opener of documents, is not installed (Debian package xdg-utils).";
    struct Case {
        const char* what;
        bool print;          // Print with "open the PDF" ticked; else Preview
        std::string script;  // the stand-in's body; empty: no xdg-open on PATH
        std::string told;    // the first line of the message
    };
    const Case cases[] = {
        {"stays, then fails", false, waits, failed},
        {"fails at once", false, "exit 3", failed},
        {"fails at once after Print", true, "exit 3", failed},
        {"not installed", false, "", missing},
    };
    survey->OpenPdf = 1;
    survey->ReportTargets = ReportTessel::target::kPdf;  // the PDF only
    page->LoadPage();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(bin / "xdg-open");
        fs::remove(running);
        fs::remove(release);
        if (!c.script.empty()) {
            std::ofstream(bin / "xdg-open") << "#!/bin/sh\n" << c.script << "\n";
            fs::permissions(bin / "xdg-open", fs::perms::owner_all);
        }
        const qsizetype before = prompt->MessageKeys().size();
        {
            platform::ScopedEnv path("PATH", bin.c_str());
            if (c.print) page->OnPrint();
            else page->OnPreview();
        }
        const QString pdf = prompt->OpenedDocuments().last();
        if (c.script == waits) {
            // The window takes events while the viewer runs, and nothing is said meanwhile.
            int ticks = 0;
            QTimer ticker;
            QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
            ticker.start(10);
            EXPECT_TRUE(QTest::qWaitFor([&] { return ticks >= 3 && fs::exists(running); }, 10000));
            EXPECT_EQ(prompt->MessageKeys().size(), before) << prompt->MessageKeys().join(',').toStdString();
            std::ofstream(release).put('x');
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return prompt->MessageKeys().size() > before; }, 10000))
            << "nothing told";
        EXPECT_EQ(prompt->MessageKeys().mid(before), QStringList{"MSG_PDF_NOT_OPENED"});
        EXPECT_EQ(prompt->Asked().back().text.toStdString(), c.told + "\nThe PDF file is " + pdf.toStdString());
        EXPECT_TRUE(fs::is_regular_file(pdf.toStdString()));
    }
}

// A survey engineer who picked the wrong period stops Print, Preview or Check result with the
// progress dialog's Cancel: the run ends at its next safe point with nothing written, nothing
// opened, no message (a stop is no failure) and the result list as it was; the next Print is
// whole. The history folder's open waits on the indexer lock held here, so Cancel is pressed
// while the run is surely under way.
TEST_F(PrintingRunTest, CancelStopsARunQuietlyAndTheNextPrintIsWhole)
{
    const std::string lockFile = (folder / "survey" / "quvoindex.lock").string();
    const int held = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(held, 0);
    survey->Result = VeskReportDef::RESULT_TO_BE_DETERMINED;
    page->LoadPage();
    const struct {
        const char* name;
        std::function<void()> run;
    } cases[] = {
        {"print", [&] { page->OnPrint(); }},
        {"preview", [&] { page->OnPreview(); }},
        {"check result", [&] { page->OnCheckResult(); }},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);  // as another process indexing the folder
        bool clicked = false;
        QString stopping;
        const auto start = std::chrono::steady_clock::now();
        QTimer look;
        bool inside = false;  // a grab handles events, this timer's among them
        QObject::connect(&look, &QTimer::timeout, [&] {
            if (inside) return;
            inside = true;
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<QProgressDialog*>(w);
                auto* cancel = dialog != nullptr ? dialog->findChild<QPushButton*>() : nullptr;
                if (dialog == nullptr || !dialog->isVisible()) continue;
                if (!clicked && cancel != nullptr && cancel->isEnabled()) {
                    if (std::string(c.name) == "print") WizardTest::Grab(dialog, "report_run_cancel");
                    QTest::mouseClick(cancel, Qt::LeftButton);
                    clicked = true;
                    stopping = dialog->labelText();
                    if (std::string(c.name) == "print") WizardTest::Grab(dialog, "report_run_stopping");
                    ::flock(held, LOCK_UN);
                }
            }
            // Without a Cancel to press the run is let go after a minute, to end a failing test
            // (a busy machine may take seconds to show the dialog).
            if (!clicked && std::chrono::steady_clock::now() - start > std::chrono::seconds(60)) ::flock(held, LOCK_UN);
            inside = false;
        });
        look.start(20);
        c.run();
        look.stop();
        ::flock(held, LOCK_UN);
        EXPECT_TRUE(clicked) << c.name << ": the progress dialog offered no Cancel";
        EXPECT_EQ(stopping.toStdString(), "Survey report\nStopping after the current step...") << c.name;
        EXPECT_TRUE(prompt->MessageKeys().isEmpty()) << c.name << ": " << prompt->MessageKeys().join(',').toStdString();
        EXPECT_TRUE(fs::is_empty(folder / "pdf")) << c.name;
        EXPECT_TRUE(prompt->OpenedDocuments().isEmpty()) << c.name;
        EXPECT_FALSE(survey->ReportGenerated) << c.name;
        EXPECT_EQ(page->ResultList()->currentText(), "TO BE DETERMINED") << c.name;
    }
    ::close(held);

    page->OnPrint();
    EXPECT_EQ(prompt->MessageKeys(), QStringList{"REPORT_GENERATION_COMPLETE"});
    EXPECT_TRUE(survey->ReportGenerated);
    EXPECT_TRUE(fs::is_regular_file(survey->OutputFileName)) << survey->OutputFileName;
}

// A run held where it takes no notice of Cancel gives the page back after Cancel all the same,
// while it still waits: nothing told, nothing written, the survey as it was. Here the history
// folder's open waits on the indexer lock another process holds, inside the history library as a
// read from a share that stopped answering waits. The next Print waits for that run to end first,
// and is whole.
TEST_F(PrintingRunTest, CancelGivesThePageBackWhileTheRunIsHeldInTheLibrary)
{
    const std::string lockFile = (folder / "survey" / "quvoindex.lock").string();
    const int held = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    survey->Result = VeskReportDef::RESULT_TO_BE_DETERMINED;
    page->LoadPage();
    std::optional<ShellTest::CancelWhenShown> look{std::in_place};
    page->OnPrint();
    const bool clicked = look->Clicked();
    look.reset();
    // Back while the lock is still held, so with the run still waiting in the library.
    EXPECT_TRUE(clicked);
    EXPECT_TRUE(prompt->MessageKeys().isEmpty()) << prompt->MessageKeys().join(',').toStdString();
    EXPECT_TRUE(fs::is_empty(folder / "pdf"));
    EXPECT_FALSE(survey->ReportGenerated);
    EXPECT_EQ(page->ResultList()->currentText(), "TO BE DETERMINED");
    ::flock(held, LOCK_UN);
    ::close(held);

    page->OnPrint();
    EXPECT_EQ(prompt->MessageKeys(), QStringList{"REPORT_GENERATION_COMPLETE"});
    EXPECT_TRUE(survey->ReportGenerated);
    EXPECT_TRUE(fs::is_regular_file(survey->OutputFileName)) << survey->OutputFileName;
}

TEST_F(PrintingRunTest, CheckResultTellsTheVerdictOrSaysItHasNone)
{
    survey->Result = VeskReportDef::RESULT_TO_BE_DETERMINED;
    page->LoadPage();
    page->OnCheckResult();
    EXPECT_EQ(prompt->MessageKeys(), QStringList{"REPORT_SURVEY_PASSED"});
    EXPECT_EQ(prompt->Asked().back().text.toStdString(),
              "The survey passed: every survey thermocouple stayed within its tolerance in every stable period.");
    EXPECT_EQ(page->ResultList()->currentText(), "TO BE DETERMINED");
    EXPECT_EQ(survey->Result, VeskReportDef::RESULT_TO_BE_DETERMINED);

    // No data source to read: the list stays as it was.
    survey->DataSource1.CustomArchive = (folder / "missing").string();
    page->OnCheckResult();
    EXPECT_EQ(prompt->MessageKeys(), (QStringList{"REPORT_SURVEY_PASSED", "REPORT_RESULT_NOT_EVALUATED"}));
    EXPECT_EQ(page->ResultList()->currentText(), "TO BE DETERMINED");
}

// Settings no recorded data can meet, and data that cannot be read: Print, Preview and Check
// result make nothing, and each says what stopped the survey and where to change it, in the
// shipped texts. Check result blames the data source only when its data could not be read, and
// the result list keeps what it showed.
TEST_F(PrintingRunTest, ASurveyThatCannotBeEvaluatedSaysWhatToChangeAndWhere)
{
    fs::create_directories(folder / "empty");
    using Change = std::function<void(VeskReportDef&)>;
    struct Case {
        const char* what;
        Change change;
        std::string why;       // the line under the message
        const char* checkKey;  // Check result's message
    };
    const std::string readAdvice =
        " could not be read for the report period. On the data source page, press Connect and check the "
        "instrument, group and report period; on the channel setup page, choose a channel the group has.";
    const std::string bandAdvice =
        " in the report period. Check the setpoint and its tolerances on the setpoint page, the thermocouple's "
        "channel, and that the report period holds the whole survey.";
    const std::string thresholdAdvice =
        " in the report period. Check the monitoring threshold on the stability criteria page, the thermocouple's "
        "channel, and that the report period holds the whole survey.";
    const std::string noReturnAdvice =
        ". Check the order of the setpoints on the setpoint page, and that the report end, 2024-05-14 10:59:00, lies "
        "after the last hold.";
    const Case cases[] = {
        {"a folder without history files",
         [&](VeskReportDef& d) { d.DataSource1.CustomArchive = (folder / "empty").string(); },
         "The history folder " + (folder / "empty").string() +
             " holds no history files. Copy the recorder's files into it, or choose the folder that holds them on "
             "the data source page.",
         "REPORT_RESULT_NOT_EVALUATED"},
        {"a channel the group does not have", [](VeskReportDef& d) { d.TcList[2].Channel = "TC 99(99)"; },
         "The readings of TC3 (channel TC 99(99))" + readAdvice, "REPORT_RESULT_NOT_EVALUATED"},
        {"a thermocouple without a channel", [](VeskReportDef& d) { d.TcList[2].Channel.clear(); },
         "TC3 has no channel. Choose its channel on the channel setup page, or remove the row.",
         "REPORT_RESULT_NOT_FOUND"},
        {"no thermocouples",
         [](VeskReportDef& d) {
             d.TcList.clear();
             d.TrendLineList.clear();
             d.BAC5621Analysis.CompareList.clear();
         },
         "The survey has no survey thermocouples. Add them on the channel setup page and choose their channels.",
         "REPORT_RESULT_NOT_FOUND"},
        // The monitoring band is the setpoint less and plus the threshold: the threshold is what
        // to change, not the tolerances.
        {"a monitoring threshold of 0", [](VeskReportDef& d) { d.MonitoringThreshold = 0.0; },
         "TC4 (channel TC 4(4)) never comes within 0 of setpoint 400 (400 to 400)" + thresholdAdvice,
         "REPORT_RESULT_NOT_FOUND"},
        {"a negative monitoring threshold", [](VeskReportDef& d) { d.MonitoringThreshold = -5.0; },
         "TC1 (channel TC 1(1)) never comes within -5 of setpoint 400 (405 to 395)" + thresholdAdvice,
         "REPORT_RESULT_NOT_FOUND"},
        {"a band too narrow for any reading",
         [](VeskReportDef& d) {
             for (auto& sp : d.SetpointList) sp.ToleranceLow = -(sp.ToleranceHigh = 0.01);
         },
         "TC4 (channel TC 4(4)) never reads between 399.99 and 400.01 for setpoint 400" + bandAdvice,
         "REPORT_RESULT_NOT_FOUND"},
        // A band open below has no lower limit to name.
        {"a band without lower limit that no reading comes down to",
         [](VeskReportDef& d) {
             d.SetpointList[0].ToleranceLow = VeskReportDef::TemperatureRange::NO_LIMIT;
             d.SetpointList[0].ToleranceHigh = -100.0;
         },
         "TC1 (channel TC 1(1)) never reads at or below 300 for setpoint 400" + bandAdvice,
         "REPORT_RESULT_NOT_FOUND"},
        // Setpoints after the first are looked for after the hold before them: the sample's
        // 600 and 400 were held, but before its 800, and a second 400 was never held.
        {"setpoints out of order (cooling down)",
         [](VeskReportDef& d) { std::swap(d.SetpointList[0].Value, d.SetpointList[2].Value); },
         "TC1 (channel TC 1(1)) never reads between 595 and 605 for setpoint 600 (row 2) after 2024-05-14 "
         "10:33:00, where setpoint 800 before it ends" + noReturnAdvice,
         "REPORT_RESULT_NOT_FOUND"},
        {"cooling back to a setpoint without lower limit",
         [](VeskReportDef& d) {
             std::swap(d.SetpointList[0].Value, d.SetpointList[2].Value);
             d.SetpointList[1].ToleranceLow = VeskReportDef::TemperatureRange::NO_LIMIT;
         },
         "TC1 (channel TC 1(1)) never reads at or below 605 for setpoint 600 (row 2) after 2024-05-14 "
         "10:33:00, where setpoint 800 before it ends" + noReturnAdvice,
         "REPORT_RESULT_NOT_FOUND"},
        {"cooling back to a setpoint held before",
         [](VeskReportDef& d) {
             d.SetpointList.push_back({3, "", 400.0, 5.0, -5.0});
             d.StabilityStartDefList.push_back(d.StabilityStartDefList.front());
             d.StabilityStartDefList.back().SpNumber = 3;
         },
         "TC1 (channel TC 1(1)) never reads between 395 and 405 for setpoint 400 (row 4) after 2024-05-14 "
         "10:33:00, where setpoint 800 before it ends" + noReturnAdvice,
         "REPORT_RESULT_NOT_FOUND"},
        // The bands are met by corrected readings: a factor typed wrongly (here the certificate's
        // reading in place of its correction) puts the cold furnace within the threshold at its
        // first reading, and is named with what else to check.
        {"a correction factor that keeps a thermocouple out of the band",
         [](VeskReportDef& d) {
             d.UseTcCorrection = 1;
             d.UseInstrumentCorrection = 1;
             d.TcCorrectionList = {{0, 0, 401.5}};
             d.InstrumentCorrectionList = {{0, 0, -0.25}, {0, 1, 2.0}};
         },
         // Within the monitoring band where the recording begins, its first reading is its
         // crossing; it never comes within the tolerance band.
         "TC1 (channel TC 1(1)) never reads between 395 and 405 for setpoint 400 in the report period. Check the "
         "setpoint and its tolerances on the setpoint page, the thermocouple's channel, and that the report period "
         "holds the whole survey. Its readings are corrected by 401.25 at this setpoint: check its correction "
         "factors on the detail data page as well.",
         "REPORT_RESULT_NOT_FOUND"},
        {"a stable period past the report end",
         [](VeskReportDef& d) {
             d.StabilityStartDefList[0].CriteriaType = 0;
             d.StabilityStartDefList[0].Start = d.ReportEnd;
         },
         "The stable period of setpoint 400 would end after the report end, 2024-05-14 10:59:00. Choose a later "
         "report end on the data source page, or an earlier start or a shorter stable period on the stability "
         "criteria page.",
         "REPORT_RESULT_NOT_FOUND"},
    };
    const VeskReportDef sample = *survey;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        static_cast<VeskReportDef&>(*survey) = sample;
        c.change(*survey);
        survey->Result = VeskReportDef::RESULT_TO_BE_DETERMINED;
        page->LoadPage();
        const std::size_t before = prompt->Asked().size();
        page->OnPrint();
        page->OnPreview();
        page->OnCheckResult();
        ASSERT_EQ(prompt->Asked().size(), before + 3);
        for (std::size_t i = before; i < before + 2; ++i) {
            EXPECT_EQ(prompt->Asked()[i].key.toStdString(), "DATA_CFG_NOT_COMPLETE");
            EXPECT_EQ(prompt->Asked()[i].text.toStdString(),
                      "Data configuration for report is not complete, please check your settings\n" + c.why);
        }
        const std::string checkText = std::string(c.checkKey) == "REPORT_RESULT_NOT_EVALUATED"
                                          ? "The survey data could not be read, so no result was evaluated. Please "
                                            "check the data source."
                                          : "The survey data was read, but with these settings no result can be "
                                            "evaluated:";
        EXPECT_EQ(prompt->Asked()[before + 2].key.toStdString(), c.checkKey);
        EXPECT_EQ(prompt->Asked()[before + 2].text.toStdString(), checkText + "\n" + c.why);
        EXPECT_EQ(page->ResultList()->currentText(), "TO BE DETERMINED");
        EXPECT_FALSE(survey->ReportGenerated);
        EXPECT_TRUE(fs::is_empty(folder / "pdf"));
        EXPECT_TRUE(prompt->OpenedDocuments().isEmpty());
    }
    // The texts are the shipped ones, not the program's fallbacks.
    for (const char* key : {"REPORT_FAULT_READ", "REPORT_FAULT_NO_CHANNEL", "REPORT_FAULT_NO_TCS",
                            "REPORT_FAULT_NO_CROSSING", "REPORT_FAULT_NO_CROSSING_BELOW",
                            "REPORT_FAULT_NO_MONITORING_CROSSING", "REPORT_FAULT_NO_RETURN",
                            "REPORT_FAULT_NO_RETURN_BELOW", "REPORT_FAULT_STABLE_AFTER_END",
                            "REPORT_FAULT_TC_ON_CHANNEL", "REPORT_FAULT_READINGS_STOP", "REPORT_FAULT_CORRECTED",
                            "REPORT_FAULT_CROSSING_UNSEEN", "REPORT_FAULT_PASSED_EMPTY", "REPORT_FAULT_PASSED_DAMAGED",
                            "REPORT_FAULT_PASSED_UNREADABLE", "REPORT_FAULT_INDEX_NO_SPACE",
                            "REPORT_FAULT_INDEX_NOT_WRITABLE", "REPORT_RESULT_NOT_FOUND"}) {
        std::string text;
        GetUiText(text, key);
        EXPECT_NE(text, key);
    }
}

// A recording that leaves a survey thermocouple without readings through a stable period or a
// stretch of it, or from some time on: Print and Check result make nothing, and both name the
// thermocouple, the setpoint and the times.
TEST_F(PrintingRunTest, ReadingsMissingFromAStablePeriodAreNamedWithTheirTimes)
{
    struct Case {
        const char* what;
        vesk_sample::RecordingFaults faults;
        std::string why;
    };
    // No stable period of 30 minutes fits between the crossing of 400 (06:35) and these stretches,
    // in the words the report uses.
    const auto advice = [](const char* from) {
        return std::string("Setpoint 400 is held then, and no stable period of 30 minutes fits between the furnace "
                           "reaching it at 2024-05-14 06:35:00 and ") + from +
               " (one that begins after the stretch has it on the way): it cannot be judged from this recording. "
               "Take setpoint 400 out of the survey, or record the survey again.";
    };
    const Case cases[] = {
        {"TC3 marked bad through the first stable period",
         {{}, [](int k, int p) { return static_cast<std::uint8_t>(p == 2 && k >= 50 && k < 90 ? 2 : 0); }, {}},
         // Found by the stable period's own search, which carries the crossing: whether a start fits
         // before the stretch is told, as for any stretch of a hold.
         "TC3 (channel TC 3(3)) has no readings from 2024-05-14 06:53:00 to 2024-05-14 07:23:00: none were recorded "
         "then, or they were marked bad. " + advice("2024-05-14 06:53:00")},
        {"the recorder stopped for twenty minutes of the first stable period",
         {{}, {}, [](int k) { return k >= 60 && k < 80; }},
         "No survey thermocouple has readings from 2024-05-14 06:59:00 to 2024-05-14 07:20:00: the recorder recorded "
         "nothing then, or the readings were marked bad. " + advice("2024-05-14 06:59:00")},
        // Not the threshold or the tolerances: the thermocouple gave out before the furnace got there.
        {"TC3 marked bad from 08:30 on, before the furnace heats to 800",
         {{}, [](int k, int p) { return static_cast<std::uint8_t>(p == 2 && k >= 150 ? 4 : 0); }, {}},
         "TC3 (channel TC 3(3)) never comes within 50 of setpoint 800 (750 to 850) in the report period. Check the "
         "monitoring threshold on the stability criteria page, the thermocouple's channel, and that the report "
         "period holds the whole survey. Its readings stop at 2024-05-14 08:29:00: it stopped reporting there, or "
         "its readings were marked bad."},
        // One reading of it in the hour after 08:30 is no recording interval for the stretch after it.
        {"TC3 marked bad from 08:30 on but for one reading at 09:30",
         {{}, [](int k, int p) { return static_cast<std::uint8_t>(p == 2 && k >= 150 && k != 210 ? 4 : 0); }, {}},
         "TC3 (channel TC 3(3)) never comes within 50 of setpoint 800 (750 to 850) in the report period. Check the "
         "monitoring threshold on the stability criteria page, the thermocouple's channel, and that the report "
         "period holds the whole survey. Its readings stop at 2024-05-14 09:30:00: it stopped reporting there, or "
         "its readings were marked bad."},
        // The stable period's last reading no number, the other thermocouples recorded then: the
        // period would be judged to the reading before, its 07:23 column taken from 07:24.
        {"TC1 reading no number at the end of the stable period",
         {.value = [](int k, int p, double r) { return p == 0 && k == 83 ? std::nan("") : r; }},
         "TC1 (channel TC 1(1)) has no readings from 2024-05-14 07:22:00 to 2024-05-14 07:24:00: none were recorded "
         "then, or they were marked bad. Setpoint 400 is held then, and its stable period cannot be judged without "
         "them; no copy of the recorder's files holds them. A stable period of 30 minutes fits before them: choose a "
         "Real Time start for setpoint 400 from 2024-05-14 06:35:00 to 2024-05-14 06:52:00 on the stability criteria "
         "page, or record the survey again."},
        // Read every five minutes to the end: its last reading, four minutes before the report end, is
        // no stop.
        {"TC3 reading low to the end, every five minutes",
         {.value = [](int, int p, double reading) { return p == 2 ? std::min(reading, 700.0) : reading; },
          .everyMinutes = [](int) { return 5; }},
         "TC3 (channel TC 3(3)) never comes within 50 of setpoint 800 (750 to 850) in the report period. Check the "
         "monitoring threshold on the stability criteria page, the thermocouple's channel, and that the report "
         "period holds the whole survey."},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const fs::path recorded = folder / ("recorded-" + std::to_string(i));
        fs::create_directories(recorded);
        ASSERT_TRUE(vesk_sample::WriteSurveyFolder(recorded.string(), c.faults));
        survey->DataSource1.CustomArchive = recorded.string();
        survey->Result = VeskReportDef::RESULT_TO_BE_DETERMINED;
        page->LoadPage();
        const std::size_t before = prompt->Asked().size();
        page->OnPrint();
        page->OnCheckResult();
        ExpectDataNotJudged(before, c.why, TellsTheRecording(c.why));
        if (HasFatalFailure()) return;
        EXPECT_TRUE(fs::is_empty(folder / "pdf"));
    }
}

// A stretch without readings is told by where it lies, with advice that can work there: in a hold
// a stable period can be placed where the readings are; on the way to a setpoint, after its first
// crossing, only the recording can mend it; a report start after the furnace reached the first
// setpoint is mended by an earlier start. Print and Check result make nothing and say so. A pause
// before a crossing, below the band, holds no figure: the report is made and Print names it.
TEST_F(PrintingRunTest, EachBreakIsToldByWhereItLiesWithAdviceThatCanWork)
{
    struct Case {
        const char* what;
        vesk_sample::RecordingFaults faults;
        std::optional<int> reportStart;  // minute of the sample, when moved
        std::string why;
    };
    const Case cases[] = {
        // Every thermocouple paused: all are named, not the first. A stable start after the stretch
        // would leave it on the way, and none of 30 minutes fits between the crossing and it.
        {"the recorder stopped inside the first stable period", {.stopped = [](int k) { return k >= 60 && k < 80; }},
         {},
         "No survey thermocouple has readings from 2024-05-14 06:59:00 to 2024-05-14 07:20:00: the recorder recorded "
         "nothing then, or the readings were marked bad. Setpoint 400 is held then, and no stable period of 30 "
         "minutes fits between the furnace reaching it at 2024-05-14 06:35:00 and 2024-05-14 06:59:00 (one that "
         "begins after the stretch has it on the way): it cannot be judged from this recording. Take setpoint 400 "
         "out of the survey, or record the survey again."},
        // The same in the hold of 600, 7 minutes: the advice to choose a fixed start where it was
        // recorded led to a start the stretch refused again.
        {"a hole of 7 minutes in the 600 hold", {.stopped = [](int k) { return k >= 150 && k < 157; }}, {},
         "No survey thermocouple has readings from 2024-05-14 08:29:00 to 2024-05-14 08:37:00: the recorder recorded "
         "nothing then, or the readings were marked bad. Setpoint 600 is held then, and no stable period of 30 "
         "minutes fits between the furnace reaching it at 2024-05-14 08:03:00 and 2024-05-14 08:29:00 (one that "
         "begins after the stretch has it on the way): it cannot be judged from this recording. Take setpoint 600 "
         "out of the survey, or record the survey again."},
        // Told by the readings around it, past the stable end (08:53), as the data check lists it.
        {"a hole late in the 600 hold", {.stopped = [](int k) { return k >= 170 && k < 177; }}, {},
         "No survey thermocouple has readings from 2024-05-14 08:49:00 to 2024-05-14 08:57:00: the recorder recorded "
         "nothing then, or the readings were marked bad. Setpoint 600 is held then, and its stable period cannot be "
         "judged without them; no copy of the recorder's files holds them. A stable period of 30 minutes fits before "
         "them: choose a Real Time start for setpoint 600 from 2024-05-14 08:03:00 to 2024-05-14 08:19:00 on the "
         "stability criteria page, or record the survey again."},
        {"the recorder stopped after the first crossing, before the stable start",
         {.stopped = [](int k) { return k >= 45 && k < 52; }}, {},
         "No survey thermocouple has readings from 2024-05-14 06:44:00 to 2024-05-14 06:52:00, while the furnace "
         "comes to setpoint 400 (it came within the monitoring threshold at 2024-05-14 06:35:00): an overshoot of the "
         "tolerance band may lie unseen there. Copy the recorder's files again if a file of that time is missing or "
         "damaged. If the recorder did not record then, setpoint 400 cannot be judged from this recording: take it "
         "out on the setpoint page, or record the survey again."},
        // Named with the band the crossing rule uses and when the first thermocouple came within it.
        {"the report start after the hold of 400", {}, 100,
         "TC1 (channel TC 1(1)) came within 350 to 450, the monitoring band of setpoint 400, at 2024-05-14 06:35:00 "
         "(it read 351.8), before the report start 2024-05-14 07:40:00: the period does not hold the furnace's "
         "approach, so the setpoint cannot be judged. Choose a report start before 2024-05-14 06:35:00 on the data "
         "source page."},
        // Paused inside one intact file while the furnace came within the band of 600 (08:03): no
        // file is to copy again; what can work is said.
        {"the recorder paused as the furnace came to 600", {.stopped = [](int k) { return k >= 118 && k < 126; }}, {},
         "TC1 (channel TC 1(1)) has no readings from 2024-05-14 07:57:00 to 2024-05-14 08:06:00, and the next is "
         "within 550 to 650 for setpoint 600: when it got there is not known. None of its readings were recorded "
         "then, or they were marked bad: setpoint 600 cannot be judged from this recording. Take setpoint 600 out on "
         "the setpoint page, or record the survey again."},
        // TC1 alone marked bad as the furnace came to 400, the others recorded: the recorder did
        // record then, and may not be said to have recorded nothing.
        {"TC1 marked bad as the furnace came to 400",
         {.status = [](int k, int p) -> std::uint8_t { return p == 0 && k >= 20 && k < 45 ? 2 : 0; }}, {},
         "TC1 (channel TC 1(1)) has no readings from 2024-05-14 06:19:00 to 2024-05-14 06:45:00, and the next is "
         "within 350 to 450 for setpoint 400: when it got there is not known. None of its readings were recorded "
         "then, or they were marked bad: setpoint 400 cannot be judged from this recording. Take setpoint 400 out on "
         "the setpoint page, or record the survey again."},
    };
    const char* shots = std::getenv("VESK_PAGE_SHOTS");
    // A developer looks at what Print said with VESK_PAGE_SHOTS=<folder>, in the box the program shows.
    const auto shoot = [&](const VeskPrompt::AskedQuestion& asked, const std::string& name) {
        if (shots == nullptr) return;
        QMessageBox box(asked.icon, QStringLiteral("Vesk"), asked.text, QMessageBox::Ok);
        box.show();
        QCoreApplication::processEvents();
        box.grab().save(QStringLiteral("%1/%2.png").arg(shots, QString::fromStdString(name)));
    };
    const SYSTEMTIME start = survey->ReportStart;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const fs::path recorded = folder / ("recorded-" + std::to_string(i));
        fs::create_directories(recorded);
        ASSERT_TRUE(vesk_sample::WriteSurveyFolder(recorded.string(), c.faults));
        survey->DataSource1.CustomArchive = recorded.string();
        survey->ReportStart = c.reportStart ? vesk_sample::At(*c.reportStart) : start;
        survey->Result = VeskReportDef::RESULT_TO_BE_DETERMINED;
        page->LoadPage();
        const std::size_t before = prompt->Asked().size();
        page->OnPrint();
        if (prompt->Asked().size() > before) shoot(prompt->Asked()[before], "break_" + std::to_string(i));
        page->OnCheckResult();
        ExpectDataNotJudged(before, c.why, TellsTheRecording(c.why));
        if (HasFatalFailure()) return;
        EXPECT_TRUE(fs::is_empty(folder / "pdf"));
    }
    // The advice followed: the last Real Time start it offers for 600 before the late hole holds,
    // and the report is made.
    {
        const fs::path late = folder / "recorded-late-hole";
        fs::create_directories(late);
        ASSERT_TRUE(vesk_sample::WriteSurveyFolder(late.string(), {.stopped = [](int k) { return k >= 170 && k < 177; }}));
        survey->DataSource1.CustomArchive = late.string();
        survey->ReportStart = start;
        survey->Result = VeskReportDef::RESULT_AUTO;
        const auto stability = survey->StabilityStartDefList;
        for (auto& entry : survey->StabilityStartDefList)
            if (entry.SpNumber == 1) entry = {1, VeskReportDef::kCriteriaRealTime, vesk_sample::At(139)};
        std::size_t at = 0;
        EXPECT_TRUE(KeysSaidByPrint(&at).contains("REPORT_GENERATION_COMPLETE")) << prompt->MessageKeys().join(',').toStdString();
        EXPECT_TRUE(survey->ReportGenerated);
        survey->StabilityStartDefList = stability;
    }
    // Paused on the ramp to 600 (07:44 to 07:50), below its band: the report is made, and Print
    // names the pause before it says the report is done.
    const fs::path paused = folder / "recorded-paused";
    fs::create_directories(paused);
    ASSERT_TRUE(vesk_sample::WriteSurveyFolder(paused.string(), {.stopped = [](int k) { return k >= 104 && k < 110; }}));
    survey->DataSource1.CustomArchive = paused.string();
    survey->ReportStart = start;
    survey->Result = VeskReportDef::RESULT_AUTO;
    std::size_t first = 0;
    EXPECT_EQ(KeysSaidByPrint(&first), (QStringList{"REPORT_RAMP_BREAKS", "REPORT_GENERATION_COMPLETE"}));
    ASSERT_GT(prompt->Asked().size(), first);
    EXPECT_EQ(prompt->Asked()[first].text.toStdString(),
              "The report was made. The recording has no readings for a while before the furnace reached these "
              "setpoints; no figure rests on them (a ramp-up time that would begin in such a stretch reads Not "
              "recorded):\nSetpoint 600: no survey thermocouple has readings from 2024-05-14 07:43:00 to "
              "2024-05-14 07:50:00, on the way there: the recorder recorded nothing then.");
    shoot(prompt->Asked()[first], "break_paused");
    EXPECT_TRUE(survey->ReportGenerated);
    // The recorder started at 06:45 with the furnace at 400: the report is made, its first reading
    // the crossing, and Print says the approach was not recorded.
    const fs::path holding = folder / "recorded-holding";
    fs::create_directories(holding);
    ASSERT_TRUE(vesk_sample::WriteSurveyFolder(
        holding.string(), {.value = [](int k, int p, double reading) {
                               return k < 100 ? vesk_sample::Reading(60 + k % 40, p) : reading;
                           },
                           .stopped = [](int k) { return k < 45; }}));
    survey->DataSource1.CustomArchive = holding.string();
    survey->ReportStart = vesk_sample::At(45);
    survey->Result = VeskReportDef::RESULT_AUTO;
    EXPECT_EQ(KeysSaidByPrint(&first), (QStringList{"REPORT_RAMP_BREAKS", "REPORT_GENERATION_COMPLETE"}));
    ASSERT_GT(prompt->Asked().size(), first);
    EXPECT_NE(prompt->Asked()[first].text.toStdString().find(
                  "Setpoint 400: the recording begins at 2024-05-14 06:45:00 with the furnace there already (TC"),
              std::string::npos)
        << prompt->Asked()[first].text.toStdString();
    EXPECT_NE(prompt->Asked()[first].text.toStdString().find(
                  "how it came to that setpoint was not recorded, so its ramp-up time reads Not recorded."),
              std::string::npos)
        << prompt->Asked()[first].text.toStdString();
    shoot(prompt->Asked()[first], "approach_not_recorded");
    EXPECT_TRUE(survey->ReportGenerated);
    WizardTest::ExpectShipped({"REPORT_FAULT_TC_ON_CHANNEL", "REPORT_FAULT_READINGS_MISSING_RAMP_ALL", "REPORT_FAULT_READINGS_MISSING_RAMP",
                               "REPORT_FAULT_READINGS_MISSING_CROSSING", "REPORT_FAULT_CROSSING_UNPLACED", "REPORT_FAULT_PASSED_UNPLACED",
                               "REPORT_FAULT_READINGS_MISSING_START", "REPORT_FAULT_CROSSING_AT_FIRST_READING",
                               "REPORT_FAULT_CROSSING_EARLIER_START", "REPORT_RAMP_BREAKS", "REPORT_RAMP_BREAK",
                               "REPORT_RAMP_BREAK_FROM_START", "REPORT_RAMP_BREAK_FILE", "REPORT_RAMP_BREAK_ALL",
                               "REPORT_FAULT_CROSSED_BEFORE_START", "REPORT_FAULT_CROSSED_BEFORE_START_ADVICE",
                               "REPORT_FAULT_FILES_BEFORE_MISSING", "REPORT_FAULT_FILES_BEFORE_ADVICE",
                               "REPORT_FAULT_CROSSING_NOT_RECORDED", "REPORT_RAMP_APPROACH_NOT_RECORDED"});
}

// The middle of the sample's three history files (07:40 to 09:19, where the furnace leaves 400
// and comes to 600) gone from the folder, emptied, with a right header over a garbage body, or not
// readable: when the thermocouples came to 600 was not recorded, so no stable period can be placed
// and no verdict given. Print and Check result make nothing and name the stretch without readings,
// and the file that should hold them with what is wrong with it; a report that measured 600 from
// the first reading after the gap would fail the survey on the ramp to 800.
TEST_F(PrintingRunTest, AHistoryFileMissingInsideTheSurveyIsNamedAndNoVerdictIsGiven)
{
    const fs::path middle = folder / "survey" / "T_0000010001000001.quvo";
    const auto garbageBody = [](const fs::path& file) {
        std::string bytes;
        {
            std::ifstream in(file, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        // From the first sample record on (the byte 255 only ever starts one).
        for (std::size_t i = bytes.find(static_cast<char>(255)); i < bytes.size(); ++i)
            bytes[i] = static_cast<char>((i * 7919u) >> 3);
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    };
    struct Case {
        const char* what;
        std::function<void()> damage;
        std::string file;  // what is said of the file after the stretch
    };
    const std::string named = " The history file " + middle.string() + " of that time ";
    std::vector<Case> cases = {
        // Named by the file the readings go on in: the lost one's name is not known.
        {"the file removed", [&] { fs::remove(middle); },
         " No history file of that time is in the folder (the readings go on in " +
             (folder / "survey" / "T_0000010001000002.quvo").string() +
             "): one was lost in a copy, or the recorder was not recording. Copy the recorder's files again."},
        {"the file emptied", [&] { fs::resize_file(middle, 0); },
         named + "holds no readings: it is empty, or it was cut before its first reading. Copy it from the recorder "
                 "again."},
        {"the file's body garbage", [&] { garbageBody(middle); },
         named + "is damaged, so its readings cannot be read. Copy it from the recorder again."},
    };
    if (geteuid() != 0)  // the mode stops no process that runs as root
        cases.push_back({"the file not readable", [&] { fs::permissions(middle, fs::perms::none); },
                         named + "cannot be read. Make it readable (check its permissions) or copy it from the "
                                 "recorder again."});
    const std::string why =
        "TC1 (channel TC 1(1)) has no readings from 2024-05-14 07:39:00 to 2024-05-14 09:20:00, and the next is "
        "within 550 to 650 for setpoint 600: when it got there is not known.";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder / "survey");
        fs::copy(VESK_SAMPLE_SURVEY, folder / "survey", fs::copy_options::recursive);
        c.damage();
        survey->Result = VeskReportDef::RESULT_TO_BE_DETERMINED;
        page->LoadPage();
        const std::size_t before = prompt->Asked().size();
        page->OnPrint();
        page->OnCheckResult();
        ExpectDataNotJudged(before, why + c.file, true);
        if (HasFatalFailure()) return;
        EXPECT_TRUE(fs::is_empty(folder / "pdf"));
    }
}

// A recorder whose clock was set back while a setpoint was held has readings of two moments under
// the same times: no verdict can be read from that stable period. Print and Check result make
// nothing and name the thermocouple, the time and the setpoint; a step back outside every stable
// period leaves the survey to be judged.
TEST_F(PrintingRunTest, AClockSetBackInsideAStablePeriodIsNamed)
{
    struct Case {
        const char* what;
        int minutes;      // set back before the second file, at 07:40
        std::string why;  // empty: the survey is judged
    };
    const Case cases[] = {
        {"set back 30 minutes, into the stable period of 400", 30,
         "TC1 (channel TC 1(1)) has two different readings at 2024-05-14 07:10:00 while setpoint 400 is held: the "
         "recorder's clock was set back there. Choose a Real Time start after the step on the stability criteria "
         "page, or record the survey again."},
        {"set back 10 minutes, after the stable period of 400", 10, ""},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const fs::path recorded = folder / ("recorded-" + std::to_string(i));
        fs::create_directories(recorded);
        const int minutes = c.minutes;
        ASSERT_TRUE(vesk_sample::WriteSurveyFolder(recorded.string(),
                                                   {{}, {}, {}, [minutes](int file) { return file == 1 ? minutes : 0; }}));
        survey->DataSource1.CustomArchive = recorded.string();
        survey->Result = VeskReportDef::RESULT_AUTO;
        page->LoadPage();
        const std::size_t before = prompt->Asked().size();
        page->OnPrint();
        if (c.why.empty()) {
            EXPECT_EQ(prompt->MessageKeys().mid(static_cast<int>(before)).join(',').toStdString(),
                      "REPORT_GENERATION_COMPLETE");
            EXPECT_EQ(survey->Result, VeskReportDef::RESULT_AUTO);
            continue;
        }
        survey->Result = VeskReportDef::RESULT_TO_BE_DETERMINED;
        page->LoadPage();
        page->OnCheckResult();
        ExpectDataNotJudged(before, c.why, true);
        if (HasFatalFailure()) return;
    }
    WizardTest::ExpectShipped({"REPORT_FAULT_READINGS_TWICE"});
}

// A report period the run refuses says which of its faults it has and what to change: an end
// before its start, or a period longer than the shipped longest survey of three days.
TEST_F(PrintingRunTest, ARefusedReportPeriodSaysWhatIsWrongWithIt)
{
    // In the words the data source page shows the period with.
    const std::string refused = "Time period for survey report is not correct, please check your settings! (Report "
                                "start and Report end on the data source page)\n";
    struct Case {
        const char* what;
        SYSTEMTIME start;
        SYSTEMTIME end;
        std::string why;
    };
    const SYSTEMTIME start = survey->ReportStart;
    SYSTEMTIME fourDays = survey->ReportEnd;
    fourDays.wDay += 4;
    const Case cases[] = {
        {"reversed", survey->ReportEnd, start, "The report end must come after the report start."},
        {"no span", start, start, "The report end must come after the report start."},
        {"four days", start, fourDays,
         "The report period is longer than a survey may last, 3 days: choose a later start or an earlier end."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        survey->ReportStart = c.start;
        survey->ReportEnd = c.end;
        ExpectEveryRunRefused("REPORT_BAD_TIME_PERIOD", refused + c.why);
    }
}

// The setpoints removed on the setpoint page, the stability page not visited since: its starts stay
// behind. Print, Preview and Check result refuse the survey and say where to enter setpoints,
// where a report used to be made and Check result to say PASS with nothing evaluated.
TEST_F(PrintingRunTest, ASurveyWithoutSetpointsIsRefused)
{
    survey->SetpointList.clear();
    survey->TrendLineList.clear();
    ASSERT_FALSE(survey->StabilityStartDefList.empty());
    ExpectEveryRunRefused("SURVEY_NO_SETPOINTS",
                          "The survey has no setpoints, so there is nothing to evaluate. Enter the number of setpoints "
                          "and their values on the setpoint page.");
}

// The BAC5621 analysis switched on with no pair left to compare: switched on and left through the
// navigation tree, or its thermocouples taken off on the channel pages since. Print, Preview and
// Check result refuse the survey with the BAC5621 page's own message, where a report used to be
// made whose BAC5621 pages were empty grids. Switched off, such a survey makes its report.
TEST_F(PrintingRunTest, AnEnabledBac5621AnalysisWithoutAPairIsRefused)
{
    const struct {
        const char* what;
        std::vector<VeskReportDef::BAC5621Compare> pairs;
    } cases[] = {
        {"no pair", {}},
        {"a survey thermocouple that is not there", {{8, 0}}},
        {"a control thermocouple that is not there", {{0, 2}}},
        {"the numbers the other way round", {{1, 7}}},
    };
    std::string text;
    GetUiText(text, "MSG_NO_CMP_FOR_BAC5621");
    ASSERT_EQ(text.rfind("The BAC5621 analysis is enabled", 0), 0u) << text;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        survey->BAC5621Analysis = {1, c.pairs};
        ExpectEveryRunRefused("MSG_NO_CMP_FOR_BAC5621", text);
    }
    // One pair that holds is enough, whatever others name. Without any survey thermocouple the
    // run says to add them first.
    survey->BAC5621Analysis = {1, {{8, 0}, {7, 1}}};
    EXPECT_EQ(VeskWizard::CheckReportSettings(*survey, ""), "");
    VeskReportDef noSurveyTcs = *survey;
    std::erase_if(noSurveyTcs.TcList,
                  [](const auto& tc) { return tc.Type == VeskReportDef::Thermocouple::TYPE_NORMAL; });
    noSurveyTcs.BAC5621Analysis.CompareList.clear();
    EXPECT_EQ(VeskWizard::CheckReportSettings(noSurveyTcs, ""), "");
    survey->BAC5621Analysis = {0, {}};
    page->LoadPage();
    const std::size_t before = prompt->Asked().size();
    page->OnPrint();
    for (std::size_t i = before; i < prompt->Asked().size(); ++i)
        EXPECT_NE(prompt->Asked()[i].key.toStdString(), "MSG_NO_CMP_FOR_BAC5621");
    EXPECT_TRUE(survey->ReportGenerated);
}

// A tolerance band whose low end is not below its high end holds no reading. The setpoint page
// refuses one as it is typed, but a profile stored before it did (or a band an equipment class of
// such a profile proposed) still has it: Print, Preview and Check result refuse the survey and name
// each such setpoint with its limits. They stopped on a crossing that never comes, blaming the
// channels and the period as well; with fixed stable starts a report was made that failed the
// furnace on every reading, or stated a PASS chosen by hand.
TEST_F(PrintingRunTest, ASetpointBandThatHoldsNoReadingIsRefusedAndNamed)
{
    using Change = std::function<void(VeskReportDef&)>;
    const Change fixedStarts = [](VeskReportDef& d) {
        for (auto& start : d.StabilityStartDefList) {
            start.CriteriaType = 0;
            start.Start = vesk_sample::At(60 + 100 * start.SpNumber);
        }
    };
    const struct {
        const char* what;
        Change change;
        int result;
        const char* lines;
    } cases[] = {
        {"every band upside down",
         [](VeskReportDef& d) {
             for (auto& sp : d.SetpointList) std::swap(sp.ToleranceLow, sp.ToleranceHigh);
         },
         VeskReportDef::RESULT_AUTO,
         "\nSetpoint 400.0: Tolerance low 5.0, Tolerance high -5.0.\nSetpoint 600.0: Tolerance low 5.0, Tolerance "
         "high -5.0.\nSetpoint 800.0: Tolerance low 5.0, Tolerance high -5.0."},
        {"one upside down, fixed starts",
         [&](VeskReportDef& d) {
             fixedStarts(d);
             std::swap(d.SetpointList[1].ToleranceLow, d.SetpointList[1].ToleranceHigh);
         },
         VeskReportDef::RESULT_AUTO, "\nSetpoint 600.0: Tolerance low 5.0, Tolerance high -5.0."},
        {"one upside down, fixed starts, PASS chosen by hand",
         [&](VeskReportDef& d) {
             fixedStarts(d);
             std::swap(d.SetpointList[1].ToleranceLow, d.SetpointList[1].ToleranceHigh);
         },
         VeskReportDef::RESULT_PASS, "\nSetpoint 600.0: Tolerance low 5.0, Tolerance high -5.0."},
        {"one of no width", [](VeskReportDef& d) { d.SetpointList[2].ToleranceLow = d.SetpointList[2].ToleranceHigh = 0.0; },
         VeskReportDef::RESULT_AUTO, "\nSetpoint 800.0: Tolerance low 0.0, Tolerance high 0.0."},
    };
    const VeskReportDef sample = *survey;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        static_cast<VeskReportDef&>(*survey) = sample;
        c.change(*survey);
        survey->Result = c.result;
        page->LoadPage();
        const std::size_t before = prompt->Asked().size();
        page->OnPrint();
        page->OnPreview();
        page->OnCheckResult();
        ASSERT_EQ(prompt->Asked().size(), before + 3);
        for (std::size_t i = before; i < before + 3; ++i) {
            EXPECT_EQ(prompt->Asked()[i].key.toStdString(), "SETPOINT_BAND_EMPTY");
            EXPECT_EQ(prompt->Asked()[i].text.toStdString(),
                      std::string("The tolerance band of these setpoints has its Tolerance low not below its "
                                  "Tolerance high, so no reading can be inside it. On the setpoint page, type a "
                                  "Tolerance low below the Tolerance high of each, such as -5 with 5:") +
                          c.lines);
        }
        if (&c == &cases[0]) {
            QMessageBox box(prompt->Asked().back().icon, "Vesk", prompt->Asked().back().text, QMessageBox::Ok,
                            page.get());
            box.show();
            WizardTest::Grab(&box, "setpoint_band_empty");
        }
        EXPECT_FALSE(survey->ReportGenerated);
        EXPECT_TRUE(fs::is_empty(folder / "pdf"));
        EXPECT_TRUE(prompt->OpenedDocuments().isEmpty());
    }
    // The fixed starts themselves are sound: with the bands as the sample has them the survey is
    // judged and passes.
    static_cast<VeskReportDef&>(*survey) = sample;
    fixedStarts(*survey);
    survey->Result = VeskReportDef::RESULT_TO_BE_DETERMINED;
    page->LoadPage();
    const std::size_t before = prompt->Asked().size();
    page->OnCheckResult();
    EXPECT_EQ(prompt->MessageKeys().mid(static_cast<int>(before)).join(',').toStdString(), "REPORT_SURVEY_PASSED");
    EXPECT_EQ(page->ResultList()->currentText(), "TO BE DETERMINED");
}

// A thermal image description longer than its box takes only its box: the lines that do not fit
// used to run on over the frame and down the picture below it. The picture strip of the first
// slot stays empty (it has no picture), from just below its box's frame to a line above the next row.
TEST_F(PrintingRunTest, AThermalImageDescriptionStaysInItsBox)
{
    std::string words;
    for (int i = 0; i < 60; ++i) words += "description" + std::to_string(i) + " ";
    survey->ThermalImageList = {{0, 1, words, ""}, {1, 1, "Rear", ""}, {2, 1, "LH", ""}};
    survey->ReportContent |= ReportTessel::content::kThermalImages;
    page->LoadPage();
    page->OnPreview();
    const std::string pdf = (folder / "pdf" / "preview.pdf").string();
    ASSERT_TRUE(fs::is_regular_file(pdf));

    // The words' boxes on the last page (the thermal images), in points.
    const std::string boxes = GeneratorTest::RunCommand("pdftotext -bbox '" + pdf + "' - 2>/dev/null");
    const std::size_t lastPage = boxes.rfind("<page ");
    ASSERT_NE(lastPage, std::string::npos);
    const std::string last = boxes.substr(lastPage);
    const auto box = [&last](const std::string& word) {
        const std::regex re("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">" +
                            word + "</word>");
        std::smatch m;
        std::array<double, 4> b{};
        if (std::regex_search(last, m, re))
            for (int i = 0; i < 4; ++i) b[static_cast<std::size_t>(i)] = std::stod(m[i + 1].str());
        return b;
    };
    const auto first = box("description0");
    const auto rear = box("Rear");
    const auto lh = box("LH");
    ASSERT_GT(first[2], 0.0);
    ASSERT_GT(rear[3], 0.0);
    ASSERT_GT(lh[1], rear[3]);
    const double line = rear[3] - rear[1];

    const std::string stem = (folder / "thermal").string();
    const std::string pageCount =
        GeneratorTest::RunCommand("pdfinfo '" + pdf + "' 2>/dev/null | sed -n 's/^Pages: *//p'");
    const int n = std::atoi(pageCount.c_str());
    ASSERT_GT(n, 0);
    GeneratorTest::RunCommand("pdftoppm -r 72 -png -singlefile -f " + std::to_string(n) + " -l " + std::to_string(n) + " '" + pdf +
                  "' '" + stem + "'");
    const QImage image(QString::fromStdString(stem + ".png"));
    ASSERT_FALSE(image.isNull());
    const int left = static_cast<int>(first[0]) + 2;
    const int right = static_cast<int>(rear[0]) - 10;
    ASSERT_TRUE(left >= 0 && right > left && right <= image.width());
    const auto darkIn = [&](int y) {
        int count = 0;
        if (y >= 0 && y < image.height())
            for (int x = left; x < right; ++x) count += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
        return count;
    };
    // The box's frame: the first row below the description's first line that is drawn across.
    int frame = static_cast<int>(rear[3]);
    while (frame < static_cast<int>(lh[1]) && darkIn(frame) < (right - left) * 9 / 10) ++frame;
    ASSERT_LT(frame, static_cast<int>(lh[1] - line));
    int dark = 0;
    for (int y = frame + 2; y < static_cast<int>(lh[1] - line); ++y) dark += darkIn(y);
    EXPECT_EQ(dark, 0);
}

// A report language whose declaration texts are longer than the English ones: the statement
// wraps to more lines than the block's row was made for, and ran on over the engineer's row
// below it. The block grows to hold it.
TEST_F(PrintingRunTest, ALongerDeclarationInAnotherLanguageKeepsClearOfTheEngineerRow)
{
    const ShellTest::ReportLanguageTexts german(
        "Deutsch",
        {{"Declaration.Line1",
          "Die Vermessung wurde nach der auf der Titelseite genannten Pr\xC3\xBC" "fnorm durchgef\xC3\xBChrt."},
         {"Declaration.Line2", "Die Messwerte wurden mit dem in diesem Bericht aufgef\xC3\xBChrten, kalibrierten "
                               "Pr\xC3\xBC" "fger\xC3\xA4t und seinen Thermoelementen aufgenommen."},
         {"Declaration.Engineer", "Pr\xC3\xBC" "fingenieur"}});
    ASSERT_TRUE(german.Ok());
    survey->ReportLanguage = "Deutsch";
    ApplyReportFormats(*survey);
    page->LoadPage();
    page->OnPreview();
    Localization::GetInst()->SetLanguage("English");
    const std::string pdf = (folder / "pdf" / "preview.pdf").string();
    ASSERT_TRUE(fs::is_regular_file(pdf));

    // The words' boxes on the page of the declaration, in points.
    const std::string boxes = GeneratorTest::RunCommand("pdftotext -bbox '" + pdf + "' - 2>/dev/null");
    const std::size_t engineerAt = boxes.find(">Pr\xC3\xBC" "fingenieur</word>");
    ASSERT_NE(engineerAt, std::string::npos);
    const std::size_t pageAt = boxes.rfind("<page ", engineerAt);
    const std::string declarationPage = boxes.substr(pageAt, boxes.find("</page>", engineerAt) - pageAt);
    const auto box = [&declarationPage](const std::string& word) {
        const std::regex re("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">" +
                            word + "</word>");
        std::smatch m;
        std::array<double, 4> b{};
        if (std::regex_search(declarationPage, m, re))
            for (int i = 0; i < 4; ++i) b[static_cast<std::size_t>(i)] = std::stod(m[i + 1].str());
        return b;
    };
    const auto last = box("aufgenommen\\.");
    const auto engineer = box("Pr\xC3\xBC" "fingenieur");
    const auto name = box(survey->Engineer.substr(survey->Engineer.rfind(' ') + 1));
    ASSERT_GT(last[3], 0.0);
    ASSERT_GT(engineer[3], 0.0);
    ASSERT_GT(name[3], 0.0) << survey->Engineer;
    EXPECT_LE(last[3], engineer[1]);
    EXPECT_LE(last[3], name[1]);
}

// Every paper the page-size list offers takes the report whole: the shipped page geometry has
// rows for A4 and Letter only, and the report laid out for A4 was cut off at the right and bottom
// of A5, B5 and B6 (their page numbers and footers lost) and left in a corner of A3, Legal, Ledger
// and Tabloid. On each sheet, both ways round, no word runs past the right edge and every page
// has its page number at the bottom. A chart taller than the body of a small or landscape sheet
// ran on over the footer and off the page: nothing but the footer lies in the footer's band.
TEST_F(PrintingRunTest, EveryPaperOfTheListTakesTheReportWhole)
{
    const std::string pdf = (folder / "pdf" / "preview.pdf").string();
    const std::regex pageRe("<page width=\"([0-9.]+)\" height=\"([0-9.]+)\">");
    const std::regex wordRe("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>");
    constexpr double kPointsPerMm = 72 / 25.4;
    ASSERT_EQ(page->PageSizeList()->count(), 9);
    // The footer band: the bottom margin and the footer of the shipped page geometry, 25 mm.
    const auto inBand = [&](const std::smatch& word, double height) {
        return std::stod(word[4].str()) > height - 25 * kPointsPerMm;
    };
    std::set<std::string> footer;
    for (int landscape : {0, 1}) {
        survey->Landscape = landscape;
        for (int i = 0; i < page->PageSizeList()->count(); ++i) {
            page->PageSizeList()->setCurrentIndex(i);
            const std::string paper = page->PageSizeList()->currentText().toStdString();
            SCOPED_TRACE(paper + (landscape != 0 ? " landscape" : " portrait"));
            page->OnPreview();
            ASSERT_TRUE(prompt->MessageKeys().isEmpty()) << prompt->MessageKeys().join(',').toStdString();
            const std::string boxes = GeneratorTest::RunCommand("pdftotext -bbox '" + pdf + "' - 2>/dev/null");
            std::vector<std::string> pages;
            for (std::size_t at = boxes.find("<page "); at != std::string::npos;) {
                const std::size_t next = boxes.find("<page ", at + 1);
                pages.push_back(boxes.substr(at, next == std::string::npos ? std::string::npos : next - at));
                at = next;
            }
            ASSERT_GT(pages.size(), 10u);
            // The footer's words, as the front page of the first sheet (A3, upright) has them.
            if (footer.empty()) {
                std::smatch size;
                ASSERT_TRUE(std::regex_search(pages[0], size, pageRe));
                for (auto w = std::sregex_iterator(pages[0].begin(), pages[0].end(), wordRe); w != std::sregex_iterator(); ++w)
                    if (inBand(*w, std::stod(size[2].str()))) footer.insert((*w)[5].str());
                ASSERT_EQ(footer.count("Page"), 1u) << paper;
            }
            std::string faults;
            for (std::size_t p = 0; p < pages.size(); ++p) {
                const std::string& text = pages[p];
                std::smatch size;
                ASSERT_TRUE(std::regex_search(text, size, pageRe));
                const double width = std::stod(size[1].str());
                const double height = std::stod(size[2].str());
                const std::string where = "page " + std::to_string(p + 1) + " (" + size[1].str() + " x " +
                                          size[2].str() + " pt): ";
                const std::string number = std::to_string(p + 1) + "/" + std::to_string(pages.size());
                double right = 0;
                double numberBottom = -1;
                for (auto w = std::sregex_iterator(text.begin(), text.end(), wordRe); w != std::sregex_iterator(); ++w) {
                    right = std::max(right, std::stod((*w)[3].str()));
                    if ((*w)[5].str() == number) numberBottom = std::stod((*w)[4].str());
                    // The front page is one page of fixed blocks, taller than the smallest
                    // landscape sheets' body; the pages after it flow.
                    else if (p > 0 && inBand(*w, height) && footer.count((*w)[5].str()) == 0)
                        faults += where + "\"" + (*w)[5].str() + "\" in the footer at y " + (*w)[2].str() + "\n";
                }
                if (right > width) faults += where + "a word ends at x " + std::to_string(right) + "\n";
                // The footer's page number ends within the bottom margin and a little more.
                if (numberBottom < 0) faults += where + "no page number " + number + "\n";
                else if (numberBottom > height || numberBottom < height - 15 * kPointsPerMm)
                    faults += where + "the page number ends at y " + std::to_string(numberBottom) + "\n";
            }
            EXPECT_EQ(faults, "");
        }
    }
}

// A setpoint added on the setpoint page, the stability page not visited since: it has no stability
// start. Print, Preview and Check result name it and say where to choose one, where the report used
// to fail with no reason given and Check result to blame the data source.
TEST_F(PrintingRunTest, ASetpointWithoutAStabilityStartIsNamed)
{
    survey->StabilityStartDefList.pop_back();
    ExpectEveryRunRefused("STABILITY_CRITERIA_BAD_SETTINGS",
                          "Stability criteria is not configured properly\n\nSetpoint 800: it has no stability start; "
                          "choose Real Time, Elapsed Time or Analysis Time for it on the stability criteria page.");
    WizardTest::ExpectShipped({"IDS_STABILITY_NO_START"});
}

// A stable period the stability page shows as 0 minutes would judge every setpoint on one instant:
// the sample survey passed with it. Every run is refused and says what to type where.
TEST_F(PrintingRunTest, AStablePeriodUnderAMinuteIsRefused)
{
    for (const double minutes : {0.0, 0.5}) {
        SCOPED_TRACE(minutes);
        survey->StablePeriod = minutes;
        ExpectEveryRunRefused("STABILITY_CRITERIA_BAD_SETTINGS",
                              "Stability criteria is not configured properly\n\nThe stable period is 0 minutes, which "
                              "judges each setpoint on a single instant; type its length, 1 minute or more, on the "
                              "stability criteria page.");
    }
    WizardTest::ExpectShipped({"IDS_STABILITY_NO_PERIOD"});
}

// An energy chart without its voltage or a phase's data item: Print, Preview and Check result said
// only that the energy trend was not configured, not which value was wrong nor where to set it.
TEST_F(PrintingRunTest, AnEnergyChartWithoutItsVoltageOrPhasesSaysWhatToSetWhere)
{
    const std::string refused =
        "Energy Trend is not configured. Please configure it properly or disable this item.\n\n";
    const std::string voltage = "The voltage is %1: type the supply voltage, a number above 0, in Voltage on the "
                                "Energy trends tab of Trends setup.";
    const auto phase = [](int n) {
        return "Current, phase " + std::to_string(n) +
               " has no data item: choose it with the ... button beside it on the Energy trends tab of Trends setup.";
    };
    const struct {
        const char* what;
        double voltage;
        std::vector<std::string> items;
        std::string detail;
    } cases[] = {
        {"no voltage", 0.0, {"DS1.L1", "DS1.L2", "DS1.L3"}, QString::fromStdString(voltage).arg("0.0").toStdString()},
        {"a negative voltage", -230.0, {"DS1.L1", "DS1.L2", "DS1.L3"},
         QString::fromStdString(voltage).arg("-230.0").toStdString()},
        {"phases 2 and 3 missing", 400.0, {"DS1.L1", "", ""}, phase(2) + "\n" + phase(3)},
        {"nothing set", 0.0, {}, QString::fromStdString(voltage).arg("0.0").toStdString() + "\n" + phase(1) + "\n" +
                                     phase(2) + "\n" + phase(3)},
    };
    const VeskReportDef sample = *survey;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        static_cast<VeskReportDef&>(*survey) = sample;
        survey->ReportContent |= ReportTessel::content::kEnergyTrend;
        survey->Voltage = c.voltage;
        survey->EnergyTrendList = c.items;
        ExpectEveryRunRefused("ENERGY_TREND_BAD_SETTINGS", refused + c.detail);
        if (&c == &cases[3]) {
            QMessageBox box(prompt->Asked().back().icon, "Vesk", prompt->Asked().back().text, QMessageBox::Ok,
                            page.get());
            box.show();
            WizardTest::Grab(&box, "energy_trend_not_set");
        }
    }
    WizardTest::ExpectShipped({"IDS_ENERGY_VOLTAGE_NOT_POSITIVE", "IDS_ENERGY_PHASE_NO_ITEM"});
}

// An energy chart whose phase data item could not be read stopped Print with the computation's own
// English words ("No values were read for the energy data point ..."): they named neither the phase
// nor why nor where to choose another item. The phase, the item and what to do are said.
TEST_F(PrintingRunTest, AnEnergyItemThatCannotBeReadIsNamedWithItsPhase)
{
    const std::string current = "DS1.Furnace 1(1):Survey(1).TC 10(10)";
    const std::string refused = "Data configuration for report is not complete, please check your settings\n";
    const struct {
        const char* what;
        std::size_t phase;
        std::string item;
        std::string why;
    } cases[] = {
        {"not in the data source", 1, "DS1.Furnace 1(1):Survey(1).Amps(11)",
         "Current, phase 2: the data item DS1.Furnace 1(1):Survey(1).Amps(11) could not be read from 2024-05-14 "
         "06:00:00 to 2024-05-14 10:59:00; its data source does not hold it, or holds no readings of it then. Choose "
         "it again with the ... button on the Energy trends tab of Trends setup, or check the report period."},
        {"on a data source no thermocouple reads", 0, "DS2.Furnace 1(1):Survey(1).TC 10(10)",
         "Current, phase 1: the data item DS2.Furnace 1(1):Survey(1).TC 10(10) is on data source 2, which no "
         "thermocouple reads, so it is not opened. Choose an item of the thermocouples' data source with the ... "
         "button on the Energy trends tab of Trends setup."},
        {"typed without its data source", 2, "Furnace 1(1):Survey(1).TC 10(10)",
         "Current, phase 3: the data item Furnace 1(1):Survey(1).TC 10(10) names no data source: an item begins "
         "with DS1. or DS2. Choose it with the ... button beside it on the Energy trends tab of Trends setup."},
    };
    const VeskReportDef sample = *survey;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        static_cast<VeskReportDef&>(*survey) = sample;
        survey->ReportContent |= ReportTessel::content::kEnergyTrend;
        survey->Voltage = 400.0;
        survey->EnergyTrendList = {current, current, current};
        survey->EnergyTrendList[c.phase] = c.item;
        page->LoadPage();
        const std::size_t before = prompt->Asked().size();
        page->OnPrint();
        ASSERT_EQ(prompt->Asked().size(), before + 1);
        EXPECT_EQ(prompt->Asked()[before].key.toStdString(), "DATA_CFG_NOT_COMPLETE");
        EXPECT_EQ(prompt->Asked()[before].text.toStdString(), refused + c.why);
        EXPECT_FALSE(survey->ReportGenerated);
        EXPECT_TRUE(fs::is_empty(folder / "pdf"));
    }
    WizardTest::ExpectShipped({"REPORT_FAULT_ENERGY_NO_SOURCE", "REPORT_FAULT_ENERGY_SOURCE_UNUSED", "REPORT_FAULT_ENERGY_UNREAD"});
}

// A profile written elsewhere may carry a fourth energy item: the printing check lets it by (three
// filled items are there) and the chart stopped Print with the computation's English "needs exactly
// 3 data points", with nothing on where the fourth comes from or how to be rid of it.
TEST_F(PrintingRunTest, AnEnergyChartWithMoreItemsThanPhasesSaysHowToKeepThree)
{
    const std::string current = "DS1.Furnace 1(1):Survey(1).TC 10(10)";
    survey->ReportContent |= ReportTessel::content::kEnergyTrend;
    survey->Voltage = 400.0;
    survey->EnergyTrendList = {current, current, current, current};
    page->LoadPage();
    const std::size_t before = prompt->Asked().size();
    page->OnPrint();
    ASSERT_EQ(prompt->Asked().size(), before + 1);
    EXPECT_EQ(prompt->Asked()[before].key.toStdString(), "DATA_CFG_NOT_COMPLETE");
    EXPECT_EQ(prompt->Asked()[before].text.toStdString(),
              "Data configuration for report is not complete, please check your settings\nThe energy trend takes 3 "
              "data items, one for each phase, but the survey holds 4. Open the Energy trends tab of Trends setup, "
              "check the three items shown and go back to the printing page: only those three are kept.");
    EXPECT_FALSE(survey->ReportGenerated);
    EXPECT_TRUE(fs::is_empty(folder / "pdf"));
    WizardTest::ExpectShipped({"REPORT_FAULT_ENERGY_ITEM_COUNT"});
}

// A fixed stable start before the report start: the stable period was judged on readings before
// the report period (the run stopped on a bare "Insufficient data") or, before the recording, blamed
// on missing readings. A start never set (before 1971) was refused as one before the report start
// too; it is named as not set. Every run is refused and the setpoint named.
TEST_F(PrintingRunTest, AFixedStartBeforeTheReportStartIsNamed)
{
    const std::string before = "its Real Time start lies before the report start; enter a time inside the report "
                               "period on the stability criteria page, or an earlier report start on the data source "
                               "page.";
    const std::string notSet = "its Real Time start is not set; pick the time its temperatures are stable from with "
                               "the button in its row on the stability criteria page, or choose Elapsed Time or "
                               "Analysis Time.";
    struct Case {
        const char* what;
        SYSTEMTIME reportStart;
        SYSTEMTIME start;
        const std::string& why;
    };
    const Case cases[] = {
        {"before the recording", vesk_sample::At(0), vesk_sample::At(-60), before},
        {"recorded, but before the report period", vesk_sample::At(60), vesk_sample::At(50), before},
        // Never set: a profile or retained report from elsewhere, or a visit before any report start.
        {"not set", vesk_sample::At(0), SYSTEMTIME{1970, 1, 4, 1, 0, 0, 0, 0}, notSet},
        {"empty", vesk_sample::At(0), SYSTEMTIME{}, notSet},
    };
    const VeskReportDef sample = *survey;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        static_cast<VeskReportDef&>(*survey) = sample;
        survey->ReportStart = c.reportStart;
        survey->StabilityStartDefList[0].CriteriaType = 0;
        survey->StabilityStartDefList[0].Start = c.start;
        ExpectEveryRunRefused("STABILITY_CRITERIA_BAD_SETTINGS",
                              "Stability criteria is not configured properly\n\nSetpoint 400: " + c.why);
    }
    WizardTest::ExpectShipped({"IDS_STABILITY_FIXED_BEFORE_REPORT_START", "IDS_STABILITY_REAL_TIME_NOT_SET"});
}

// Automatic stability starts whose search finds no stable period of the asked length (the sample
// holds 400 for about an hour) were judged from the tolerance entry without a word: the report
// failed and the engineer learnt neither which setpoint nor what to change. The report is still
// made; a warning names the setpoint, the time it was judged from (its tolerance entry, 06:43, as
// the sample's delayed start of 06:53 is ten minutes after it), and the remedy. Check result too.
TEST_F(PrintingRunTest, AnAutomaticStartWithoutAStableWindowIsNamed)
{
    for (VeskReportDef::StabilityStartDef& start : survey->StabilityStartDefList) {
        start.CriteriaType = 2;
        start.Start = SYSTEMTIME{};
    }
    survey->Result = VeskReportDef::RESULT_AUTO;
    page->LoadPage();
    page->OnPrint();
    EXPECT_EQ(prompt->MessageKeys(), (QStringList{"REPORT_GENERATION_COMPLETE"}));
    EXPECT_EQ(survey->Result, VeskReportDef::RESULT_AUTO);

    survey->StablePeriod = 65.0;
    survey->Result = VeskReportDef::RESULT_AUTO;
    page->LoadPage();
    const std::size_t before = prompt->Asked().size();
    page->OnPrint();
    ASSERT_EQ(prompt->Asked().size(), before + 3);
    EXPECT_EQ(prompt->Asked()[before].key.toStdString(), "REPORT_NO_STABLE_WINDOW");
    EXPECT_EQ(prompt->Asked()[before].text.toStdString(),
              "The automatic search found no stretch of the stable period's length inside the tolerance band for "
              "these setpoints, so each was judged from the time all its survey thermocouples were within "
              "tolerance:\nSetpoint 400: judged from 2024-05-14 06:43:00\nChoose a shorter stable period, or a "
              "Real Time or Elapsed Time start, on the stability criteria page.");
    // Judged from the tolerance entry, the 65 minutes run into the ramp to 600 at 07:40, and fail there.
    EXPECT_EQ(prompt->Asked()[before + 1].key.toStdString(), "REPORT_SURVEY_FAILED");
    EXPECT_EQ(prompt->Asked()[before + 1].text.toStdString(),
              "The survey failed:\nTC1 (channel TC 1(1)) reads 405.2 at 2024-05-14 07:41:00 while setpoint 400 is "
              "held, above its upper tolerance limit of 405.");
    EXPECT_EQ(prompt->Asked()[before + 2].key.toStdString(), "REPORT_GENERATION_COMPLETE");
    EXPECT_EQ(survey->Result, VeskReportDef::RESULT_AUTO);
    EXPECT_TRUE(survey->ReportGenerated);
    // Check result gives its verdict and the same warnings.
    const std::string warning = prompt->Asked()[before].text.toStdString();
    const std::string failed = prompt->Asked()[before + 1].text.toStdString();
    survey->Result = VeskReportDef::RESULT_TO_BE_DETERMINED;
    page->LoadPage();
    page->OnCheckResult();
    ASSERT_EQ(prompt->Asked().size(), before + 5);
    EXPECT_EQ(prompt->Asked()[before + 3].key.toStdString(), "REPORT_NO_STABLE_WINDOW");
    EXPECT_EQ(prompt->Asked()[before + 3].text.toStdString(), warning);
    EXPECT_EQ(prompt->Asked()[before + 4].key.toStdString(), "REPORT_SURVEY_FAILED");
    EXPECT_EQ(prompt->Asked()[before + 4].text.toStdString(), failed);
    EXPECT_EQ(page->ResultList()->currentText(), "TO BE DETERMINED");
    WizardTest::ExpectShipped({"REPORT_NO_STABLE_WINDOW", "IDS_NO_STABLE_WINDOW_SETPOINT", "IDS_NO_STABLE_WINDOW_REMEDY"});
}

// A survey whose recording breaks a pass/fail rule: Print (automatic result) and Check result
// give FAILED and say which thermocouple read what, when, and which limit it passed; readings on
// the limits, after their corrections, pass without a word.
TEST_F(PrintingRunTest, AFailedSurveyIsToldWithTheReadingThatFailsIt)
{
    struct Case {
        const char* what;
        std::function<double(int k, int p, double reading)> value;  // minute k, point p (TC p + 1)
        std::vector<VeskReportDef::Correction> corrections;          // thermocouple corrections
        std::string why;  // the line under "The survey failed:"; empty for a pass
    };
    const Case cases[] = {
        {"an open thermocouple reading full scale while 400 is held",
         [](int k, int p, double r) { return p == 2 && k >= 60 && k <= 62 ? 1800.0 : r; }, {},
         "TC3 (channel TC 3(3)) reads 1800 at 2024-05-14 07:00:00 while setpoint 400 is held, above its upper "
         "tolerance limit of 405."},
        {"a broken thermocouple reading 0 while 400 is held",
         [](int k, int p, double r) { return p == 4 && k == 70 ? 0.0 : r; }, {},
         "TC5 (channel TC 5(5)) reads 0 at 2024-05-14 07:10:00 while setpoint 400 is held, below its lower "
         "tolerance limit of 395."},
        {"a furnace far above every setpoint once it is reached",
         [](int k, int, double r) { return k >= 50 ? r + 20.0 : r; }, {},
         "TC1 (channel TC 1(1)) reads 418.8 at 2024-05-14 06:53:00 while setpoint 400 is held, above its upper "
         "tolerance limit of 405."},
        {"an overshoot a tenth over the limit before the stable period",
         [](int k, int p, double r) { return p == 3 && k == 45 ? 405.1 : r; }, {},
         "TC4 (channel TC 4(4)) reads 405.1 at 2024-05-14 06:45:00 while the furnace heats up to setpoint 400, "
         "above its upper tolerance limit of 405: the furnace overshoots the tolerance band."},
        {"a reading inside the band that its correction takes out",
         [](int k, int p, double r) { return p == 1 && k == 65 ? 404.6 : r; }, {{0, 1, 0.5}},
         "TC2 (channel TC 2(2)) reads 405.1 at 2024-05-14 07:05:00 while setpoint 400 is held, above its upper "
         "tolerance limit of 405. The reading includes its correction of 0.5 at this setpoint."},
        {"readings on both limits after their corrections, and an overshoot to the limit",
         [](int k, int p, double r) {
             if (k >= 50 && k < 90 && p == 0) return 394.7;
             if (k >= 50 && k < 90 && p == 1) return 405.3;
             return p == 3 && k == 45 ? 405.0 : r;
         },
         {{0, 0, 0.3}, {0, 1, -0.3}}, ""},
        // A reading that is no number is no reading: it tells nothing of which way the furnace goes.
        {"TC1 reading no number as the furnace comes within the threshold",
         [](int k, int p, double r) { return p == 0 && k == 35 ? std::nan("") : r; }, {}, ""},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const fs::path recorded = folder / ("recorded-" + std::to_string(i));
        fs::create_directories(recorded);
        ASSERT_TRUE(vesk_sample::WriteSurveyFolder(recorded.string(), {c.value, {}, {}}));
        survey->DataSource1.CustomArchive = recorded.string();
        survey->UseTcCorrection = c.corrections.empty() ? 0 : 1;
        survey->TcCorrectionList = c.corrections;
        survey->Result = VeskReportDef::RESULT_AUTO;
        page->LoadPage();
        std::size_t before = prompt->Asked().size();
        page->OnPrint();
        const std::string printed = prompt->MessageKeys().mid(static_cast<int>(before)).join(',').toStdString();
        if (c.why.empty()) {
            EXPECT_EQ(printed, "REPORT_GENERATION_COMPLETE");
        } else {
            ASSERT_EQ(printed, "REPORT_SURVEY_FAILED,REPORT_GENERATION_COMPLETE");
            EXPECT_EQ(prompt->Asked()[before].text.toStdString(), "The survey failed:\n" + c.why);
        }
        // The verdict printed is not the engineer's choice: the next run evaluates again.
        EXPECT_EQ(survey->Result, VeskReportDef::RESULT_AUTO);
        EXPECT_TRUE(survey->ReportGenerated);

        survey->Result = VeskReportDef::RESULT_TO_BE_DETERMINED;
        page->LoadPage();
        before = prompt->Asked().size();
        page->OnCheckResult();
        ASSERT_EQ(prompt->Asked().size(), before + 1);
        if (c.why.empty()) {
            EXPECT_EQ(prompt->Asked()[before].key.toStdString(), "REPORT_SURVEY_PASSED");
        } else {
            EXPECT_EQ(prompt->Asked()[before].key.toStdString(), "REPORT_SURVEY_FAILED");
            EXPECT_EQ(prompt->Asked()[before].text.toStdString(), "The survey failed:\n" + c.why);
        }
        EXPECT_EQ(page->ResultList()->currentText(), "TO BE DETERMINED");
    }
    // A result the engineer chose is not second-guessed: Print says nothing of the readings.
    survey->Result = VeskReportDef::RESULT_FAIL;
    page->LoadPage();
    const std::size_t before = prompt->Asked().size();
    page->OnPrint();
    EXPECT_EQ(prompt->MessageKeys().mid(static_cast<int>(before)).join(',').toStdString(), "REPORT_GENERATION_COMPLETE");
    WizardTest::ExpectShipped({"REPORT_SURVEY_FAILED", "REPORT_VERDICT_ABOVE_BAND", "REPORT_VERDICT_BELOW_BAND",
                            "REPORT_VERDICT_OVERSHOOT", "REPORT_VERDICT_UNDERSHOOT", "REPORT_VERDICT_CORRECTED"});
}

// A thermocouple given another's channel: the report would show that channel's readings as its
// own and pass. Print, Preview and Check result refuse, name both and say what to change.
TEST_F(PrintingRunTest, ThermocouplesSharingAChannelAreNamedAndRunOnlyWhenTheEngineerSaysSo)
{
    survey->TcList[2].Channel = survey->TcList[1].Channel;
    prompt->AnswerMessage(QMessageBox::No).AnswerMessage(QMessageBox::No).AnswerMessage(QMessageBox::No);
    ExpectEveryRunRefused("TC_CHANNEL_REPEATED",
                          "Thermocouples share a channel, so the report would show one channel's readings as theirs:\n"
                          "TC2, TC3 all read channel TC 2(2).\nTo give each thermocouple its own channel, answer No "
                          "and choose them on the channel setup page. Make the report with the shared channels all "
                          "the same?");
    for (const VeskPrompt::AskedQuestion& asked : prompt->Asked()) {
        EXPECT_EQ(asked.icon, QMessageBox::Warning);
        EXPECT_EQ(asked.buttons, QMessageBox::Yes | QMessageBox::No);
    }

    // Meant as it stands: the result is worked out.
    prompt->AnswerMessage(QMessageBox::Yes);
    page->OnCheckResult();
    EXPECT_EQ(prompt->MessageKeys().value(3).toStdString(), "TC_CHANNEL_REPEATED");
    EXPECT_TRUE(prompt->MessageKeys().contains("REPORT_SURVEY_PASSED") || prompt->MessageKeys().contains("REPORT_SURVEY_FAILED"));
    for (const char* key : {"TC_CHANNEL_REPEATED", "IDS_CHANNEL_REPEATED", "IDS_CHANNEL_REPEATED_REMEDY"}) {
        std::string text;
        GetUiText(text, key);
        EXPECT_NE(text, key);
    }
}

// A ninth survey row given the channel control thermocouple CTC1 reads: the furnace's control
// reading would be reported as a survey position's. Named like any shared channel, with the same
// choice.
TEST_F(PrintingRunTest, ASurveyAndAControlThermocoupleSharingAChannelAreNamed)
{
    const auto control = std::find_if(survey->TcList.begin(), survey->TcList.end(), [](const auto& tc) {
        return tc.Type == VeskReportDef::Thermocouple::TYPE_CONTROL && tc.SequenceNumber == 0;
    });
    ASSERT_NE(control, survey->TcList.end());
    ASSERT_EQ(control->Channel, "TC 9(9)");
    const std::string channel = control->Channel;
    VeskReportDef::Thermocouple ninth = survey->TcList[7];
    ninth.SequenceNumber = 8;
    ninth.Channel = channel;
    ninth.PositionComment = "Centre";
    survey->TcList.insert(survey->TcList.begin() + 8, ninth);
    prompt->AnswerMessage(QMessageBox::No).AnswerMessage(QMessageBox::No).AnswerMessage(QMessageBox::No);
    ExpectEveryRunRefused("TC_CHANNEL_REPEATED",
                          "Thermocouples share a channel, so the report would show one channel's readings as theirs:\n"
                          "TC9, CTC1 all read channel TC 9(9).\nTo give each thermocouple its own channel, answer No "
                          "and choose them on the channel setup page. Make the report with the shared channels all "
                          "the same?");
    for (const VeskPrompt::AskedQuestion& asked : prompt->Asked()) {
        EXPECT_EQ(asked.icon, QMessageBox::Warning);
        EXPECT_EQ(asked.buttons, QMessageBox::Yes | QMessageBox::No);
    }

    // Shared within a kind and across kinds at once: one line for the channel, survey rows first.
    survey->TcList[2].Channel = channel;
    prompt->AnswerMessage(QMessageBox::No).AnswerMessage(QMessageBox::No).AnswerMessage(QMessageBox::No);
    ExpectEveryRunRefused("TC_CHANNEL_REPEATED",
                          "Thermocouples share a channel, so the report would show one channel's readings as theirs:\n"
                          "TC3, TC9, CTC1 all read channel TC 9(9).\nTo give each thermocouple its own channel, "
                          "answer No and choose them on the channel setup page. Make the report with the shared "
                          "channels all the same?");
    survey->TcList[2].Channel = "TC 3(3)";

    // Meant as it stands: the result is worked out.
    prompt->AnswerMessage(QMessageBox::Yes);
    const std::size_t before = prompt->Asked().size();
    page->OnCheckResult();
    ASSERT_GT(prompt->Asked().size(), before);
    EXPECT_EQ(prompt->Asked()[before].key.toStdString(), "TC_CHANNEL_REPEATED");
    EXPECT_TRUE(prompt->MessageKeys().contains("REPORT_SURVEY_PASSED") || prompt->MessageKeys().contains("REPORT_SURVEY_FAILED"));
}

// A shared channel is read once, with its first thermocouple's correction: thermocouples on it
// with different correction factors would be reported with the first one's, whatever the engineer
// answers. Every run refuses and names them; with equal factors it is the engineer's question again.
TEST_F(PrintingRunTest, ThermocouplesSharingAChannelWithDifferentCorrectionsAreRefused)
{
    survey->TcList[2].Channel = survey->TcList[1].Channel;
    survey->UseTcCorrection = 1;
    survey->TcCorrectionList = {{1, survey->TcList[2].SequenceNumber, 2.5}};
    ExpectEveryRunRefused("TC_CHANNEL_CORRECTIONS_DIFFER",
                          "Thermocouples that share a channel are read once for the report, with one correction, so "
                          "the report would show the first one's correction factors for all of these:\nTC2, TC3 all "
                          "read channel TC 2(2).\nGive each its own channel on the channel setup page, or give them "
                          "the same correction factors on the detail data page.");

    // Corrections not in use differ in nothing the report shows.
    survey->UseTcCorrection = 0;
    survey->UseInstrumentCorrection = 1;
    prompt->AnswerMessage(QMessageBox::Yes);
    int before = static_cast<int>(prompt->MessageKeys().size());
    page->OnCheckResult();
    EXPECT_EQ(prompt->MessageKeys().value(before).toStdString(), "TC_CHANNEL_REPEATED");

    survey->UseTcCorrection = 1;
    survey->TcCorrectionList.push_back({1, survey->TcList[1].SequenceNumber, 2.5});
    prompt->AnswerMessage(QMessageBox::Yes);
    before = static_cast<int>(prompt->MessageKeys().size());
    page->OnCheckResult();
    EXPECT_EQ(prompt->MessageKeys().value(before).toStdString(), "TC_CHANNEL_REPEATED");
    EXPECT_TRUE(prompt->MessageKeys().contains("REPORT_SURVEY_PASSED") || prompt->MessageKeys().contains("REPORT_SURVEY_FAILED"));
    for (const char* key : {"TC_CHANNEL_CORRECTIONS_DIFFER", "IDS_CHANNEL_CORRECTIONS_REMEDY"}) {
        std::string text;
        GetUiText(text, key);
        EXPECT_NE(text, key);
    }
}

// ---------------------------------------------------------------------------------------------
// Print, then Upload to a fresh central database on SQLite, through the page's own buttons.

class PrintAndUploadTest : public PrintingPageTest<vaultry_test::CentralTest> {
protected:
    void SetUp() override
    {
        PrintingPageTest::SetUp();
        if (HasFatalFailure()) return;
        SeedLists();
        survey->ReportNumber = "V-100";
        survey->HostAddress = Param().Server;
        survey->User = Param().User;
        survey->Pwd = Param().Password;
        survey->DbName = Param().Database;
    }
    // The PDF as the central database holds it; nullopt for none.
    std::optional<std::vector<unsigned char>> CentralPdf() { return Bytes("SELECT Pdf FROM tabVeskData"); }
    platform::ScopedEnv driver{"VESK_CENTRAL_DRIVER", "SQLite3"};
};

// A report sent to the printer only has no PDF: it is uploaded without one, and the local record
// of the report is gone.
TEST_P(PrintAndUploadTest, APrinterOnlyReportIsUploadedWithoutAPdf)
{
    GeneratorTest::PrivateCups cups;
    ASSERT_TRUE(cups.Running()) << cups.Error();
    prompt->AnswerPrinter("vesk_test");
    page->OnSelectPrinter();
    page->PrinterCheck()->setChecked(true);
    page->PdfCheck()->setChecked(false);
    page->OnPrint();
    ASSERT_EQ(prompt->MessageKeys(), QStringList{"REPORT_GENERATION_COMPLETE"});
    ASSERT_TRUE(survey->ReportGenerated);
    EXPECT_TRUE(fs::is_empty(folder / "pdf"));

    page->OnUpload();  // no history files picked
    EXPECT_EQ(prompt->MessageKeys().last().toStdString(), "UPLOAD_COMPLETE");
    EXPECT_FALSE(survey->ReportGenerated);
    EXPECT_EQ(WizardTest::GeneratedReportRecords("V-100"), 0);
    EXPECT_EQ(Count("tabVeskData"), 1);
    EXPECT_EQ(CentralPdf(), std::nullopt);
}

// The PDF a print wrote is what is uploaded, whatever the targets say by then. A PDF moved out of
// the PDF folder since, or a pipe in its place, refuses the upload naming its path: nothing is
// recorded on this PC (such a report could never be sent from the list of reports to update), and
// the PDF the central database holds for the survey stays; the report stays ready to upload. The
// lost PDF used to go up as NULL over the stored one, with "Data uploaded".
TEST_P(PrintAndUploadTest, APrintedPdfIsUploadedAndALostOneIsRefusedNamingIt)
{
    page->OnPrint();
    ASSERT_EQ(prompt->MessageKeys(), QStringList{"REPORT_GENERATION_COMPLETE"});
    const std::string pdf = survey->OutputFileName;
    ASSERT_TRUE(fs::is_regular_file(pdf)) << pdf;
    std::ifstream in(pdf, std::ios::binary);
    const std::vector<unsigned char> written{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    page->PdfCheck()->setChecked(false);
    page->StorePage();
    page->OnUpload();
    EXPECT_EQ(prompt->MessageKeys().last().toStdString(), "UPLOAD_COMPLETE");
    EXPECT_EQ(CentralPdf(), written);
    const auto stamp = Column("SELECT PdfTimestamp FROM tabVeskData");

    page->PdfCheck()->setChecked(true);
    page->OnPrint();
    ASSERT_EQ(prompt->MessageKeys().last().toStdString(), "REPORT_GENERATION_COMPLETE");
    const std::string later = survey->OutputFileName;
    std::ifstream laterIn(later, std::ios::binary);
    const std::vector<unsigned char> laterPdf{std::istreambuf_iterator<char>(laterIn), std::istreambuf_iterator<char>()};
    laterIn.close();
    const std::string moved = (folder / "moved away.pdf").string();
    fs::rename(later, moved);
    const std::string pipe = (folder / "pdf" / "pipe.pdf").string();
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const struct {
        const char* what;
        std::string pdf;
        const char* key;
    } cases[] = {
        // In no list of reports to update: no advice leads there.
        {"the PDF moved away", later, "UPLOAD_WHY_PRINTED_FILE_MISSING"},
        {"a pipe where the PDF was", pipe, "UPLOAD_WHY_NOT_A_FILE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        survey->OutputFileName = c.pdf;
        page->OnUpload();
        ASSERT_EQ(prompt->MessageKeys().last().toStdString(), "UPLOAD_FAILED");
        std::string reason;
        GetUiText(reason, c.key);
        EXPECT_NE(reason, c.key);
        EXPECT_EQ(prompt->Asked().back().text.toStdString(), "ERROR: Failed to upload data\n\n" + reason + "\n" + c.pdf);
        EXPECT_TRUE(survey->ReportGenerated);
        EXPECT_EQ(WizardTest::GeneratedReportRecords("V-100"), 0) << "recorded, never to be sent";
        EXPECT_EQ(CentralPdf(), written);
        EXPECT_EQ(Column("SELECT PdfTimestamp FROM tabVeskData"), stamp);
    }
    // Nor is it recorded to be sent later when the central database does not answer.
    survey->OutputFileName = later;
    EXPECT_EQ(VeskWizard::RecordReportForLater(*survey, {}), "UPLOAD_FAILED");
    EXPECT_EQ(WizardTest::GeneratedReportRecords("V-100"), 0);
    // Back where it was written, it goes up.
    fs::rename(moved, later);
    page->OnUpload();
    EXPECT_EQ(prompt->MessageKeys().last().toStdString(), "UPLOAD_COMPLETE");
    EXPECT_FALSE(survey->ReportGenerated);
    EXPECT_EQ(WizardTest::GeneratedReportRecords("V-100"), 0);
    EXPECT_EQ(CentralPdf(), laterPdf);
}

// Upload packs the history files and waits on the central database: with a server that takes the
// connection and never answers, the window must keep answering meanwhile. A timer of the window
// fires while the upload still waits (and then lets it fail at once); a page that uploaded on the
// GUI thread would run the timer only afterwards, once a guard has ended the wait.
TEST_P(PrintAndUploadTest, TheWindowKeepsAnsweringWhileTheUploadWaits)
{
    page->OnPrint();
    ASSERT_EQ(prompt->MessageKeys(), QStringList{"REPORT_GENERATION_COMPLETE"});
    ASSERT_TRUE(survey->ReportGenerated);
    VeskSyncTest::SilentPort silent;
    ASSERT_NE(silent.port, 0);
    const platform::ScopedEnv server{"VESK_CENTRAL_DRIVER", "PostgreSQL Unicode"};
    survey->HostAddress = "127.0.0.1:" + std::to_string(silent.port);
    // Not to record it for later: nothing of this upload is kept.
    prompt->AnswerMessage(QMessageBox::No);
    EXPECT_TRUE(ShellTest::KeepsAnsweringWhileWaiting(page.get(), [&] { silent.Close(); }, [&] { page->OnUpload(); }))
        << "the window froze while the upload waited for the server";
    // The central database is asked before anything else, and says it does not answer.
    EXPECT_EQ(prompt->MessageKeys().last().toStdString(), "MSG_UPLOAD_CENTRAL_NOT_ANSWERING");
    EXPECT_TRUE(survey->ReportGenerated);  // still there to upload again
    EXPECT_EQ(WizardTest::GeneratedReportRecords("V-100"), 0);
}

// With no central database set up (the settings still the shipped ones, which name none there is),
// Upload says so, where it is set up and what to do, before it asks for any file: it used to open
// an "Open" picker for *.quvo files first, with no word what they were for. Nothing is packed or
// recorded, and the report stays ready to upload. With the database there, the picker says what
// the files are for.
TEST_P(PrintAndUploadTest, UploadWithNoCentralDatabaseSaysSoBeforeAskingForFiles)
{
    page->OnPrint();
    ASSERT_EQ(prompt->MessageKeys(), QStringList{"REPORT_GENERATION_COMPLETE"});
    const std::string server = survey->HostAddress;
    const std::string central = survey->DbName;
    const CentralDbTexts shipped = DefaultCentralDbTexts();
    survey->HostAddress = shipped.HostAddress;
    survey->DbName = shipped.DbName;
    const std::size_t before = prompt->Asked().size();
    page->OnUpload();
    ASSERT_EQ(prompt->Asked().size(), before + 1) << "asked " << prompt->Asked().back().kind.toStdString();
    const auto& said = prompt->Asked().back();
    EXPECT_EQ(said.key.toStdString(), "MSG_UPLOAD_CENTRAL_NOT_REACHED");
    EXPECT_EQ(said.icon, QMessageBox::Warning);
    EXPECT_TRUE(said.text.contains("Connection to the Central Database page")) << said.text.toStdString();
    EXPECT_TRUE(said.text.contains(QString::fromStdString(survey->DbName))) << said.text.toStdString();
    WizardTest::ExpectShipped({"MSG_UPLOAD_CENTRAL_NOT_REACHED", "IDS_UPLOAD_PICK_HISTORY_FILES"});
    EXPECT_TRUE(survey->ReportGenerated);
    EXPECT_EQ(WizardTest::GeneratedReportRecords("V-100"), 0);
    EXPECT_EQ(Count("tabVeskData"), 0);

    survey->HostAddress = server;
    survey->DbName = central;
    page->OnUpload();
    ASSERT_GE(prompt->Asked().size(), before + 3);
    const auto& picker = prompt->Asked()[before + 1];
    EXPECT_EQ(picker.kind.toStdString(), "open-many");
    // It opens where the survey's history files are, not in the program's working folder.
    EXPECT_EQ(picker.text.toStdString(), survey->DataSource1.CustomArchive);
    EXPECT_FALSE(picker.text.isEmpty());
    EXPECT_EQ(picker.key.toStdString(),
              "Upload: the recorder history files (*.quvo) to send with the report (Cancel sends none)");
    EXPECT_EQ(prompt->MessageKeys().last().toStdString(), "UPLOAD_COMPLETE");
}

// The rows of the report-update dialog's list that name the report `number`.
std::vector<QTreeWidgetItem*> RowsOfReport(QTreeWidget* list, const char* number)
{
    std::vector<QTreeWidgetItem*> rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(1) == QLatin1String(number)) rows.push_back(list->topLevelItem(i));
    return rows;
}

// At a customer's site without network the central database that is set up does not answer (here
// its file is out of reach). Upload says so and offers to record the report: declined, nothing is
// written; accepted, the archives and the local record are, as an upload writes them. Back in
// reach, the report-update dialog of the central-database page lists the report and sends it,
// and it leaves the local list. The central database holds nothing of it before and all of it after.
TEST_P(PrintAndUploadTest, AnUnreachableCentralDatabaseRecordsTheReportToSendLater)
{
    page->OnPrint();
    ASSERT_EQ(prompt->MessageKeys(), QStringList{"REPORT_GENERATION_COMPLETE"});
    std::ifstream in(survey->OutputFileName, std::ios::binary);
    const std::vector<unsigned char> pdf{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_FALSE(pdf.empty());
    fs::path history;
    for (const auto& entry : fs::recursive_directory_iterator(folder / "survey"))
        if (entry.path().extension() == ".quvo") history = entry.path();
    ASSERT_FALSE(history.empty());
    // The engineer's own settings, as the central-database page stored them.
    ASSERT_EQ(SaveCentralDbTexts({survey->HostAddress, survey->User, survey->Pwd, survey->DbName}), 0);
    const fs::path central = survey->DbName;
    const fs::path away = folder / "central_out_of_reach.db";
    fs::rename(central, away);
    const std::string archive = survey->PdfFilePath + VeskWizard::ArchiveStem(survey->GenerationTime) + "D.zip";

    const std::size_t before = prompt->Asked().size();
    prompt->AnswerMessage(QMessageBox::No);
    page->OnUpload();
    ASSERT_EQ(prompt->Asked().size(), before + 1);
    const VeskPrompt::AskedQuestion asked = prompt->Asked().back();
    EXPECT_EQ(asked.key.toStdString(), "MSG_UPLOAD_CENTRAL_NOT_ANSWERING");
    EXPECT_EQ(asked.buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_TRUE(asked.text.contains(QString::fromStdString(central.string()))) << asked.text.toStdString();
    EXPECT_TRUE(asked.text.contains("\"Upload reports\" on the Connection to the Central Database page"))
        << asked.text.toStdString();
    EXPECT_EQ(WizardTest::GeneratedReportRecords("V-100"), 0);
    EXPECT_FALSE(fs::exists(archive));

    prompt->AnswerMessage(QMessageBox::Yes);
    prompt->AnswerPaths({QString::fromStdString(history.string())});
    page->OnUpload();
    ASSERT_EQ(prompt->MessageKeys().last().toStdString(), "MSG_UPLOAD_RECORDED_FOR_LATER");
    EXPECT_EQ(prompt->Asked().back().text.toStdString(),
              "Report V-100 is recorded on this PC. Send it with \"Upload reports\" on the Connection to the Central "
              "Database page once the central database answers.");
    WizardTest::ExpectShipped({"MSG_UPLOAD_CENTRAL_NOT_ANSWERING", "MSG_UPLOAD_RECORDED_FOR_LATER"});
    EXPECT_EQ(WizardTest::GeneratedReportRecords("V-100"), 1);
    ASSERT_TRUE(fs::is_regular_file(archive));
    std::ifstream zipped(archive, std::ios::binary);
    const std::vector<unsigned char> historyZip{std::istreambuf_iterator<char>(zipped), std::istreambuf_iterator<char>()};

    // Back in reach: nothing of the report there yet.
    fs::rename(away, central);
    EXPECT_EQ(Count("tabVeskData"), 0);
    EXPECT_EQ(Count("tabVeskQuvoData"), 0);
    CConnCentralDbDialog centralPage;
    ASSERT_TRUE(centralPage.OnInitDialog());
    auto* previous = CConnCentralDbDialog::RunDialog;
    // The PDF moved out of the PDF folder meanwhile: refused by name, nothing stored; back, it goes
    // up and leaves the list at once.
    static std::string pdfPath, movedPath;
    static VeskPrompt::CScriptedPrompt* script;
    pdfPath = survey->OutputFileName;
    movedPath = (folder / "moved away.pdf").string();
    script = prompt;
    CConnCentralDbDialog::RunDialog = [](QDialog& dialog) {
        dialog.show();  // opening lists the reports the central database lacks
        QApplication::processEvents();
        auto& reports = static_cast<CDlgSelectReportsToUpd&>(dialog);
        const std::vector<QTreeWidgetItem*> rows = RowsOfReport(reports.List(), "V-100");
        EXPECT_EQ(rows.size(), 1u);
        if (rows.size() == 1) {
            rows.front()->setCheckState(0, Qt::Checked);
            fs::rename(pdfPath, movedPath);
            reports.OnUpdate();
            EXPECT_EQ(script->MessageKeys().last().toStdString(), "MSG_REPORT_NNN_NOT_UPDATED");
            EXPECT_TRUE(script->Asked().back().text.endsWith(QString::fromStdString("\n" + pdfPath)))
                << script->Asked().back().text.toStdString();
            EXPECT_EQ(RowsOfReport(reports.List(), "V-100").size(), 1u);
            fs::rename(movedPath, pdfPath);
            reports.OnUpdate();
            EXPECT_TRUE(RowsOfReport(reports.List(), "V-100").empty()) << "still listed after it was sent";
        }
        dialog.hide();
        return 0;
    };
    centralPage.OnSynchronizeData();
    CConnCentralDbDialog::RunDialog = previous;
    EXPECT_EQ(prompt->MessageKeys().last().toStdString(), "REPORT_NNN_UPDATED");
    EXPECT_EQ(Count("tabVeskData"), 1);
    EXPECT_EQ(CentralPdf(), pdf);
    EXPECT_EQ(Bytes("SELECT QuvoArchive FROM tabVeskQuvoData"), historyZip);
    EXPECT_EQ(WizardTest::GeneratedReportRecords("V-100"), 0);
    // Opened again, the dialog has nothing of it left to send (reports recorded by other tests in
    // this process may stay listed).
    centralPage.UploadDialog().show();
    QApplication::processEvents();
    EXPECT_TRUE(RowsOfReport(centralPage.UploadDialog().List(), "V-100").empty());
    centralPage.UploadDialog().hide();
}

// A failed upload says what failed and what to do after "ERROR: Failed to upload data", in the
// shipped texts with the failure's detail, keeps the local record and the report to upload again,
// and stores nothing centrally.
TEST_P(PrintAndUploadTest, AFailedUploadSaysWhatFailedAndWhatToDo)
{
    page->OnPrint();
    ASSERT_EQ(prompt->MessageKeys(), QStringList{"REPORT_GENERATION_COMPLETE"});
    const std::string central = survey->DbName;
    const std::string pdf = survey->OutputFileName;
    const std::string pdfFolder = survey->PdfFilePath;
    const std::string gone = (folder / "T_gone.quvo").string();
    // A thermal image is chosen on its page, not at the upload: that is where it is chosen again.
    const std::string goneImage = (folder / "front elevation.jpg").string();
    const struct {
        const char* what;
        std::function<void()> arrange;
        const char* key;       // the reason's text
        std::string detail;    // shown under it
    } cases[] = {
        {"a picked history file that has gone", [&] { prompt->AnswerPaths({QString::fromStdString(gone)}); },
         "UPLOAD_WHY_FILE_MISSING", gone},
        // Recorders name their files alike: the history of two recorders copied into two folders.
        {"two history files of one file name from two folders",
         [&] {
             QStringList picked;
             for (const char* recorder : {"recorder 1", "recorder 2"}) {
                 fs::create_directories(folder / recorder);
                 std::ofstream(folder / recorder / "T_0001.quvo") << recorder;
                 picked << QString::fromStdString((folder / recorder / "T_0001.quvo").string());
             }
             prompt->AnswerPaths(picked);
         },
         "UPLOAD_WHY_FILE_NAME_REPEATED", "T_0001.quvo"},
        {"a thermal image moved away since it was chosen",
         [&] { survey->ThermalImageList = {{0, 1, "Front elevation", goneImage}}; }, "UPLOAD_WHY_PICTURE_MISSING",
         goneImage},
        // Cameras number their photos alike: two views of one furnace from two cameras.
        {"two thermal images of one file name from two folders",
         [&] {
             for (const char* view : {"front", "rear"}) {
                 fs::create_directories(folder / view);
                 std::ofstream(folder / view / "IMG_0001.JPG") << view;
             }
             survey->ThermalImageList = {{0, 1, "Front elevation", (folder / "front" / "IMG_0001.JPG").string()},
                                         {1, 1, "Rear elevation", (folder / "rear" / "IMG_0001.JPG").string()}};
         },
         "UPLOAD_WHY_PICTURE_NAME_REPEATED", "IMG_0001.JPG"},
        {"an archive that cannot be written where the PDF went",
         [&] {
             survey->PdfFilePath = (folder / "gone" / "").string();
             for (const auto& entry : fs::recursive_directory_iterator(folder / "survey"))
                 if (entry.path().extension() == ".quvo") {
                     prompt->AnswerPaths({QString::fromStdString(entry.path().string())});
                     break;
                 }
         },
         "UPLOAD_WHY_ARCHIVE_NOT_WRITTEN", (folder / "gone").string()},
        {"a survey number the central database does not know", [&] { survey->ReportNumber = "V-999"; },
         "UPLOAD_WHY_SURVEY_UNKNOWN", "V-999"},
        {"a read-only central database file", [&] { SetReadOnly(true); }, "UPLOAD_WHY_READ_ONLY", ""},
        // A regular file whose first bytes give a read error, whoever runs the test.
        {"a PDF that is there and cannot be read", [&] { survey->OutputFileName = "/proc/self/mem"; },
         "UPLOAD_WHY_FILE_UNREADABLE", "/proc/self/mem"},
        {"a report already stored under the survey with another number",
         [&] { Exec("INSERT INTO tabVeskData (VeskId, VeskNumber) VALUES (10, 'V-OLD');"); }, "UPLOAD_WHY_DUPLICATE",
         "tabVeskData"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        page->OnUpload();
        ASSERT_EQ(prompt->MessageKeys().last().toStdString(), "UPLOAD_FAILED");
        const QString shown = prompt->Asked().back().text;
        std::string reason;
        GetUiText(reason, c.key);
        EXPECT_NE(reason, c.key) << "no shipped text";
        EXPECT_TRUE(shown.startsWith("ERROR: Failed to upload data\n\n")) << shown.toStdString();
        EXPECT_TRUE(shown.contains(QString::fromStdString(reason))) << shown.toStdString();
        EXPECT_TRUE(shown.contains(QString::fromStdString(c.detail))) << shown.toStdString();
        EXPECT_TRUE(survey->ReportGenerated);
        EXPECT_EQ(Count("tabVeskQuvoData"), 0);
        survey->ReportNumber = "V-100";
        survey->DbName = central;
        survey->OutputFileName = pdf;
        survey->PdfFilePath = pdfFolder;
        survey->ThermalImageList.clear();
        SetReadOnly(false);
        if (Count("tabVeskData") > 0) Exec("DELETE FROM tabVeskData;");  // the driver fails a delete of nothing
    }
    EXPECT_EQ(WizardTest::GeneratedReportRecords("V-100"), 1);  // kept for the later upload
    page->OnUpload();
    EXPECT_EQ(prompt->MessageKeys().last().toStdString(), "UPLOAD_COMPLETE");
    EXPECT_EQ(WizardTest::GeneratedReportRecords("V-100"), 0);
}

// A configuration database that another program holds locked cannot record the report: the
// upload stops there and says why, sends nothing and leaves the report to upload again.
TEST_P(PrintAndUploadTest, ALockedConfigurationDatabaseSaysWhyAndSendsNothing)
{
    page->OnPrint();
    ASSERT_EQ(prompt->MessageKeys(), QStringList{"REPORT_GENERATION_COMPLETE"});
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((ShellTest::DataFolder() + "/vesk.data").c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);  // writers wait
    page->OnUpload();
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    ASSERT_EQ(prompt->MessageKeys().last().toStdString(), "GENERATED_REPORT_SAVE_FAILED");
    std::string reason;
    GetUiText(reason, "MSG_GENERATED_REPORT_NOT_SAVED");
    EXPECT_NE(reason, "MSG_GENERATED_REPORT_NOT_SAVED");
    EXPECT_EQ(prompt->Asked().back().text.toStdString(), "Failed to save generated report data\n\n" + reason);
    EXPECT_TRUE(survey->ReportGenerated);
    EXPECT_EQ(Count("tabVeskData"), 0);
    page->OnUpload();
    EXPECT_EQ(prompt->MessageKeys().last().toStdString(), "UPLOAD_COMPLETE");
}

// A sent report whose local record the configuration database will not give up (another program
// writing to it) is told as sent, with the record that stayed: the result of the removal is checked.
TEST_P(PrintAndUploadTest, ASentReportWhoseRecordStaysSaysSo)
{
    page->OnPrint();
    ASSERT_EQ(prompt->MessageKeys(), QStringList{"REPORT_GENERATION_COMPLETE"});
    const auto exec = [](const char* sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((ShellTest::DataFolder() + "/vesk.data").c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    };
    exec("CREATE TRIGGER keep_reports BEFORE DELETE ON GeneratedReport BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    page->OnUpload();
    exec("DROP TRIGGER keep_reports");
    ASSERT_EQ(prompt->MessageKeys().last().toStdString(), "UPLOAD_COMPLETE");
    std::string kept;
    GetUiText(kept, "MSG_SENT_REPORT_RECORD_KEPT");
    EXPECT_NE(kept, "MSG_SENT_REPORT_RECORD_KEPT");
    EXPECT_EQ(prompt->Asked().back().text.toStdString(), "Data uploaded\n\n" + kept);
    EXPECT_FALSE(survey->ReportGenerated);
    EXPECT_EQ(Count("tabVeskData"), 1);
    EXPECT_EQ(WizardTest::GeneratedReportRecords("V-100"), 1);
    std::list<VeskDb::GeneratedReport> left;
    VeskDb::DbGetGeneratedReportList(&left);
    for (const VeskDb::GeneratedReport& record : left)
        if (record.ReportNumber == "V-100") VeskDb::DbDelGeneratedReport(record.PK_Id);
}

// Upload again after the report went up says it went, when, and what sends the survey again; it
// used to say "Report must be generated before uploading / Press Print on this page first", as if
// nothing had been sent. A Print then makes the report Upload sends again, in place of the first.
TEST_P(PrintAndUploadTest, UploadAgainAfterTheReportWentUpSaysItWent)
{
    page->OnPrint();
    ASSERT_EQ(prompt->MessageKeys(), QStringList{"REPORT_GENERATION_COMPLETE"});
    const SYSTEMTIME printed = survey->GenerationTime;
    page->OnUpload();
    ASSERT_EQ(prompt->MessageKeys().last().toStdString(), "UPLOAD_COMPLETE");
    const auto stamp = Column("SELECT PdfTimestamp FROM tabVeskData");

    const std::size_t before = prompt->Asked().size();
    page->OnUpload();
    ASSERT_EQ(prompt->Asked().size(), before + 1) << "asked " << prompt->Asked().back().kind.toStdString();
    const auto& said = prompt->Asked().back();
    EXPECT_EQ(said.key.toStdString(), "MSG_REPORT_ALREADY_UPLOADED");
    EXPECT_EQ(said.icon, QMessageBox::Information);
    EXPECT_EQ(said.text.toStdString(),
              "Report V-100, printed at " + VeskWizard::Render(VeskWizard::DateTime(printed)) +
                  ", is uploaded: the central database holds it. Upload sends each printed report once. To send the "
                  "survey again, press Print on this page, then Upload: the new report takes the place of the one "
                  "the central database holds.");
    WizardTest::ExpectShipped({"MSG_REPORT_ALREADY_UPLOADED"});
    EXPECT_EQ(Column("SELECT PdfTimestamp FROM tabVeskData"), stamp);

    page->OnPrint();
    ASSERT_EQ(prompt->MessageKeys().last().toStdString(), "REPORT_GENERATION_COMPLETE");
    page->OnUpload();
    EXPECT_EQ(prompt->MessageKeys().last().toStdString(), "UPLOAD_COMPLETE");
    EXPECT_EQ(Count("tabVeskData"), 1);
    EXPECT_NE(Column("SELECT PdfTimestamp FROM tabVeskData"), stamp);
}

// The printed PDF is checked before anything is asked: with the central database out of reach, a
// PDF moved away since the Print used to be refused only after the engineer had answered whether
// to record the report for later and picked history files for it. Now the refusal comes first,
// with advice by whether the report is in the list of reports to update: a report in no list is
// not sent there; one recorded for later is.
TEST_P(PrintAndUploadTest, APdfThatCannotGoUpIsRefusedBeforeAnyQuestionOrPicker)
{
    page->OnPrint();
    ASSERT_EQ(prompt->MessageKeys(), QStringList{"REPORT_GENERATION_COMPLETE"});
    ASSERT_EQ(SaveCentralDbTexts({survey->HostAddress, survey->User, survey->Pwd, survey->DbName}), 0);
    const fs::path central = survey->DbName;
    const fs::path away = folder / "central_out_of_reach.db";
    fs::rename(central, away);
    const std::string pdf = survey->OutputFileName;
    const std::string moved = (folder / "moved away.pdf").string();
    fs::rename(pdf, moved);
    std::string unlisted, listed;
    GetUiText(unlisted, "UPLOAD_WHY_PRINTED_FILE_MISSING");
    GetUiText(listed, "UPLOAD_WHY_REPORT_FILE_MISSING");
    WizardTest::ExpectShipped({"UPLOAD_WHY_PRINTED_FILE_MISSING", "UPLOAD_WHY_REPORT_FILE_MISSING"});
    EXPECT_NE(listed.find("take the report out of the list of reports to update"), std::string::npos) << listed;
    EXPECT_EQ(unlisted.find("list"), std::string::npos) << unlisted;

    std::size_t before = prompt->Asked().size();
    page->OnUpload();
    ASSERT_EQ(prompt->Asked().size(), before + 1) << "asked " << prompt->Asked().back().kind.toStdString();
    EXPECT_EQ(prompt->Asked().back().key.toStdString(), "UPLOAD_FAILED");
    EXPECT_EQ(prompt->Asked().back().text.toStdString(), "ERROR: Failed to upload data\n\n" + unlisted + "\n" + pdf);
    EXPECT_EQ(WizardTest::GeneratedReportRecords("V-100"), 0);
    EXPECT_TRUE(survey->ReportGenerated);

    // Recorded for later while its PDF was there, the report is in the list: the advice leads there.
    fs::rename(moved, pdf);
    prompt->AnswerMessage(QMessageBox::Yes);
    page->OnUpload();
    ASSERT_EQ(prompt->MessageKeys().last().toStdString(), "MSG_UPLOAD_RECORDED_FOR_LATER");
    ASSERT_EQ(WizardTest::GeneratedReportRecords("V-100"), 1);
    fs::rename(away, central);
    fs::rename(pdf, moved);
    before = prompt->Asked().size();
    page->OnUpload();
    ASSERT_EQ(prompt->Asked().size(), before + 1) << "asked " << prompt->Asked().back().kind.toStdString();
    EXPECT_EQ(prompt->Asked().back().text.toStdString(), "ERROR: Failed to upload data\n\n" + listed + "\n" + pdf);
    EXPECT_EQ(Count("tabVeskData"), 0);
    std::list<VeskDb::GeneratedReport> left;
    VeskDb::DbGetGeneratedReportList(&left);
    for (const VeskDb::GeneratedReport& record : left)
        if (record.ReportNumber == "V-100") VeskDb::DbDelGeneratedReport(record.PK_Id);
}

// Another program holds the central SQLite file locked (it lets go only after 21 s). One Upload
// waits for it once, within the one bound of 15 s, and says it is busy while the lock is still
// held: the check whether the database answers used to wait for the lock too (7.8 s), and the
// upload then waited its own 15 s again, long enough to store the report once the lock went.
TEST_P(PrintAndUploadTest, ALockedCentralFileIsWaitedForOnceWithinTheUploadsBound)
{
    page->OnPrint();
    ASSERT_EQ(prompt->MessageKeys(), QStringList{"REPORT_GENERATION_COMPLETE"});
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(survey->DbName.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE; INSERT INTO tabEmployee (surname) VALUES ('x');", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    std::mutex mutex;
    std::condition_variable done;
    bool answered = false, letGo = false;
    std::thread holder([&] {
        std::unique_lock<std::mutex> lock(mutex);
        if (!done.wait_for(lock, std::chrono::seconds(21), [&] { return answered; })) {
            sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
            letGo = true;
        }
    });
    page->OnUpload();  // no history files picked
    {
        const std::lock_guard<std::mutex> lock(mutex);
        answered = true;
    }
    done.notify_all();
    holder.join();
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_FALSE(letGo) << "the upload waited out the lock";
    ASSERT_EQ(prompt->MessageKeys().last().toStdString(), "UPLOAD_FAILED");
    std::string busy;
    GetUiText(busy, "UPLOAD_WHY_BUSY");
    EXPECT_TRUE(prompt->Asked().back().text.startsWith(QString::fromStdString("ERROR: Failed to upload data\n\n" + busy)))
        << prompt->Asked().back().text.toStdString();
    EXPECT_EQ(Count("tabVeskData"), 0);
    EXPECT_TRUE(survey->ReportGenerated);
    // The upload recorded the report before it sent it, and the failure leaves it in the list of
    // reports to update: the message says so, so that a later refusal's advice to take it out of
    // that list names a list the engineer has been told of.
    EXPECT_EQ(WizardTest::GeneratedReportRecords("V-100"), 1);
    WizardTest::ExpectShipped({"MSG_UPLOAD_FAILED_REPORT_KEPT"});
    EXPECT_TRUE(prompt->Asked().back().text.endsWith(
        "\n\nReport V-100 was kept in the list of reports to update on this PC: send it with \"Upload reports\" on "
        "the Connection to the Central Database page once the cause above is put right, or take it out of that list "
        "there."))
        << prompt->Asked().back().text.toStdString();
    // That later refusal: the printed PDF moved away, the advice leads to the list it is in.
    const std::string pdf = survey->OutputFileName;
    const std::string moved = pdf + ".away";
    std::filesystem::rename(pdf, moved);
    std::string listed;
    GetUiText(listed, "UPLOAD_WHY_REPORT_FILE_MISSING");
    page->OnUpload();
    EXPECT_EQ(prompt->Asked().back().text.toStdString(), "ERROR: Failed to upload data\n\n" + listed + "\n" + pdf);
    std::filesystem::rename(moved, pdf);
    page->OnUpload();
    EXPECT_EQ(prompt->MessageKeys().last().toStdString(), "UPLOAD_COMPLETE");
    EXPECT_EQ(WizardTest::GeneratedReportRecords("V-100"), 0);
}

INSTANTIATE_TEST_SUITE_P(Sqlite, PrintAndUploadTest, testing::Values(vaultry_test::Backend::Sqlite),
                         vaultry_test::BackendName);

}  // namespace

