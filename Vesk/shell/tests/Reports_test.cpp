// The reports tab: listing, saving and loading retained reports in the main window.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTextEdit>
#include <QTreeWidget>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include "ShellFixture.h"
#include "Lexicon/Lexicon.h"
#include "VeskCore/ConfigurationXml.h"
#include "VeskCore/SurveyData.h"
#include "VeskCore/UiText.h"
#include "VeskDb/VeskDb.h"
#include "VeskShell/MainFrame.h"
#include "VeskShell/NavigationView.h"
#include "VeskShell/ReportsDialog.h"
#include "VeskShell/ShellText.h"
#include "platform/said_name_max.h"
#include "VeskShell/VeskApp.h"
#include "VeskShell/VeskView.h"

using namespace ShellTest;
namespace fs = std::filesystem;

namespace {

struct ReportsTab : testing::Test {
    void SetUp() override
    {
        App();
        folder = CReportsDialog::ReportFolder();
        std::error_code ec;
        fs::remove_all(folder, ec);
        survey = CSurveyData::GetInstance();
        languagesBefore = {survey->DisplayLanguage, survey->UILanguage};
        survey->RetainedReportName.clear();
        survey->DisplayLanguage.clear();
        survey->UILanguage.clear();
        frame = VeskShell::CreateMainWindow();
        ASSERT_NE(frame, nullptr);
        frame->show();
        tab = frame->findChild<CReportsDialog*>("IDD_IS_REPORTS");
        ASSERT_NE(tab, nullptr);
        combo = tab->findChild<QComboBox*>("IDC_COMBO_REPORTS");
        saveNew = tab->findChild<QRadioButton*>("IDC_RADIO_SAVE_NEW");
        saveCurrent = tab->findChild<QRadioButton*>("IDC_RADIO_SAVE_CURRENT");
        newName = tab->findChild<QLineEdit*>("IDC_EDIT_NEW_REPORT_NAME");
        newDescription = tab->findChild<QTextEdit*>("IDC_EDIT_NEW_REPORT_DESCRIPTION");
        Show();
    }
    void TearDown() override
    {
        CloseMainWindow(frame);
        // A loaded report leaves the process's one survey belonging to that report, in the report's
        // languages; the suites run after this one in the process expect it as it came.
        survey->LoadProfile(survey->GetProfile().Name);
        std::tie(survey->DisplayLanguage, survey->UILanguage) = languagesBefore;
        CUiLexicon::GetInstance()->SetLanguage("English");
    }
    // Shows the tab afresh (it lists the folder again), as its tree item does.
    void Show()
    {
        frame->NavigationPane()->SelectStep(Step::InitialSetup, 6);
        frame->View()->ShowStep(Step::InitialSetup, 6);
    }
    // Saves the survey as a new report; the message keys shown.
    std::vector<QString> SaveNew(const std::string& name, const std::string& description = {})
    {
        Messages messages;
        saveNew->setChecked(true);
        tab->OnSaveModeChanged();
        newName->setText(QString::fromStdString(name));
        newDescription->setPlainText(QString::fromStdString(description));
        tab->OnSaveReport();
        return messages.keys;
    }

    std::string folder;
    CSurveyData* survey = nullptr;
    std::pair<std::string, std::string> languagesBefore;  // display, user interface
    CMainFrame* frame = nullptr;
    CReportsDialog* tab = nullptr;
    QComboBox* combo = nullptr;
    QRadioButton* saveNew = nullptr;
    QRadioButton* saveCurrent = nullptr;
    QLineEdit* newName = nullptr;
    QTextEdit* newDescription = nullptr;
};

}  // namespace

TEST_F(ReportsTab, MissingFolderGivesOnlyThePlaceholder)
{
    ASSERT_TRUE(tab->isVisibleTo(frame));
    ASSERT_EQ(combo->count(), 1);
    EXPECT_EQ(combo->itemData(0).toInt(), 0);
    EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_EQ(combo->itemText(0), "<Current survey>");
    EXPECT_FALSE(combo->itemText(0).contains("IDS_"));
    EXPECT_TRUE(saveNew->isChecked());
    EXPECT_FALSE(saveCurrent->isEnabled());
    EXPECT_TRUE(newName->isEnabled());
}

TEST_F(ReportsTab, SavesCreatesTheFolderAndRefusesBadOrDuplicateNames)
{
    EXPECT_TRUE(SaveNew("Oven A", "first survey").empty());
    EXPECT_TRUE(fs::is_regular_file(folder + "/Oven A.veskrep"));
    EXPECT_EQ(survey->RetainedReportName, "Oven A");
    EXPECT_EQ(survey->Description, "first survey");
    EXPECT_EQ(combo->currentText(), "Oven A");
    EXPECT_TRUE(saveCurrent->isChecked());

    struct Bad {
        const char* name;
        const char* key;
    };
    const Bad bad[] = {
        {"oven a", "MSG_DUPLICATED_REPORT_NAME"}, {"OVEN A", "MSG_DUPLICATED_REPORT_NAME"},
        {"", "MSG_EMPTY_REPORT_NAME"},            {"..", "MSG_INVALID_REPORT_NAME"},
        {"../escape", "MSG_INVALID_REPORT_NAME"}, {"a/b", "MSG_INVALID_REPORT_NAME"},
        {"a\\b", "MSG_INVALID_REPORT_NAME"},
    };
    for (const Bad& b : bad) {
        EXPECT_EQ(SaveNew(b.name), std::vector<QString>{b.key}) << b.name;
    }
    std::vector<std::pair<std::string, std::string>> files;
    CReportsDialog::ListReportFiles(folder, files);
    EXPECT_EQ(files.size(), 1u);
    EXPECT_FALSE(fs::exists(fs::path(folder).parent_path() / "escape.veskrep"));

    // A directory named like a report is not listed; shown again, the saved report is preselected.
    fs::create_directories(folder + "/dir.veskrep");
    Show();
    EXPECT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->currentText(), "Oven A");
    EXPECT_TRUE(saveCurrent->isChecked());
}

// A name too long to be a file name is refused for its length, not blamed on the folder; the
// longest that fits is saved. Length counts in bytes: accented letters take two. A folder on a
// USB stick (vfat, exFAT) is said to take names of 1530 bytes, where it takes 255 characters: the
// names are held to 255 bytes there too, as the report files' names are.
TEST_F(ReportsTab, ANameTooLongForAFileNameSaysSo)
{
    const std::size_t fits = 255 - std::string(".veskrep").size();
    const std::string accented = [] {
        std::string a;
        for (int i = 0; i < 124; ++i) a += "\xC3\xA4";  // 124 letters, 248 bytes
        return a;
    }();
    for (const auto& [said, letter] : {std::pair{0L, 'z'}, std::pair{1530L, 'w'}}) {
        SCOPED_TRACE(said);
        // The reports folder on a file system of another name limit, or as the disk has it.
        std::optional<platform::SaidNameMax> saying;
        if (said != 0) saying.emplace(folder, said);
        survey->RetainedReportName.clear();
        const int listed = combo->count();
        for (const std::string& name : {std::string(fits + 1, 'x'), accented, std::string(400, 'y')}) {
            EXPECT_EQ(SaveNew(name), std::vector<QString>{"MSG_REPORT_NAME_TOO_LONG"}) << name.size();
            EXPECT_EQ(combo->count(), listed);
            EXPECT_TRUE(survey->RetainedReportName.empty());
        }
        EXPECT_TRUE(SaveNew(std::string(fits, letter)).empty());
        EXPECT_TRUE(fs::is_regular_file(folder + "/" + std::string(fits, letter) + ".veskrep"));
        EXPECT_EQ(survey->RetainedReportName, std::string(fits, letter));
    }
    const QString text = VeskShell::UiText("MSG_REPORT_NAME_TOO_LONG", nullptr);
    EXPECT_FALSE(LooksLikeKey(text)) << text.toStdString();
}

// A name that reads as markup is shown as it was typed.
TEST_F(ReportsTab, TheCurrentNameShowsMarkupAsTyped)
{
    ASSERT_TRUE(SaveNew("<b>Oven").empty());
    auto* name = tab->findChild<QLabel*>("IDC_STATIC_CURRENT_REPORT_NAME");
    ASSERT_NE(name, nullptr);
    // The first character shown is the '<' typed, not the "O" a bold rendering would start with.
    name->setSelection(0, 1);
    EXPECT_EQ(name->selectedText(), "<");
}

TEST_F(ReportsTab, AFailedSaveIsAnError)
{
    std::ofstream(folder) << "a file where the folder belongs";
    EXPECT_EQ(SaveNew("Oven B"), std::vector<QString>{"MSG_SAVE_REPORT_ERR"});
    EXPECT_EQ(combo->count(), 1);
    EXPECT_TRUE(survey->RetainedReportName.empty());
    fs::remove(folder);
}

// A disk without room for the report says so and what to do, for a new report and for one saved
// over, and the report saved before stays as it was. (A file-size limit makes writes fail as on a
// full disk.)
TEST_F(ReportsTab, ASaveWithoutRoomOnTheDiskSaysSoAndKeepsTheSavedReport)
{
    ASSERT_TRUE(SaveNew("Oven A", "first survey").empty());
    const std::string path = folder + "/Oven A.veskrep";
    const auto contents = [](const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const std::string saved = contents(path);
    ASSERT_FALSE(saved.empty());
    survey->Description = "changed";

    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    const auto handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit full = limit;
    full.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &full), 0);
    Messages over;
    saveCurrent->setChecked(true);
    tab->OnSaveModeChanged();
    tab->OnSaveReport();
    const std::vector<QString> asNew = SaveNew("Oven B");
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, handler);

    for (const std::vector<QString>& keys : {over.keys, asNew})
        EXPECT_EQ(QStringList(keys.begin(), keys.end()).join(',').toStdString(), "MSG_REPORT_NO_ROOM");
    ASSERT_EQ(over.texts.size(), 1u);
    EXPECT_FALSE(LooksLikeKey(VeskShell::UiText("MSG_REPORT_NO_ROOM", nullptr)));
    EXPECT_TRUE(over.texts.front().contains(QString::fromStdString(path))) << over.texts.front().toStdString();
    EXPECT_EQ(contents(path), saved);
    std::vector<std::string> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) files.push_back(entry.path().filename());
    EXPECT_EQ(files, std::vector<std::string>{"Oven A.veskrep"});
    EXPECT_EQ(combo->count(), 2);
}

// A folder that cannot be listed is said, not shown as a folder without reports; and "Save as
// new" asks the file itself whether its name is taken, so a listing that gave nothing cannot let
// a report be written over without a word.
TEST_F(ReportsTab, AFolderThatCannotBeListedIsSaidAndNoReportIsSavedOver)
{
    std::ofstream(folder) << "a file where the folder belongs";
    {
        Messages messages;
        Show();
        EXPECT_EQ(messages.keys, std::vector<QString>{"MSG_REPORTS_NOT_LISTED"});
        EXPECT_FALSE(LooksLikeKey(VeskShell::UiText("MSG_REPORTS_NOT_LISTED", nullptr)));
        EXPECT_EQ(combo->count(), 1);
    }
    fs::remove(folder);
    {
        Messages messages;
        Show();  // no folder yet: no reports yet, nothing to say
        EXPECT_TRUE(messages.keys.empty());
    }

    // A listing can fail where the file is still there (a folder this user may enter but not read;
    // the tests run as root, whom no permission stops).
    ASSERT_TRUE(SaveNew("Oven A", "kept").empty());
    tab->SetReportListing([](const std::string&, std::vector<std::pair<std::string, std::string>>& list) {
        list.clear();
        return false;
    });
    {
        Messages messages;
        Show();
        EXPECT_EQ(messages.keys, std::vector<QString>{"MSG_REPORTS_NOT_LISTED"});
    }
    EXPECT_EQ(SaveNew("Oven A", "written over"), std::vector<QString>{"MSG_DUPLICATED_REPORT_NAME"});
    std::string text;
    ReadReportDescription(folder + "/Oven A.veskrep", text);
    EXPECT_EQ(text, "kept");
    tab->SetReportListing({});
}

TEST_F(ReportsTab, LoadingSwitchesTheLanguage)
{
    survey->UILanguage = "German";
    survey->Description = "kept for later";
    ASSERT_TRUE(SaveNew("Furnace 7", "kept for later").empty());
    survey->UILanguage = "English";
    survey->Description = "something else";
    survey->SetModified();

    // The placeholder cannot be loaded.
    combo->setCurrentIndex(0);
    {
        Messages messages;
        tab->OnLoadReport();
        EXPECT_EQ(messages.keys, std::vector<QString>{"MSG_NO_REPORT_TO_LOAD"});
    }
    combo->setCurrentIndex(1);
    EXPECT_EQ(tab->findChild<QTextEdit*>("IDC_EDIT_REPORT_DESCRIPTION")->toPlainText(), "kept for later");
    {
        Messages messages;
        messages.answers = {QMessageBox::No};
        tab->OnLoadReport();
        EXPECT_EQ(survey->Description, "something else");
    }
    Messages messages;
    messages.answers = {QMessageBox::Yes};
    tab->OnLoadReport();
    EXPECT_EQ(messages.keys, std::vector<QString>{"MSG_DO_YOU_WANT_TO_LOAD_REPORT"});
    EXPECT_EQ(survey->Description, "kept for later");
    EXPECT_EQ(survey->DisplayLanguage, "German");
    EXPECT_EQ(survey->RetainedReportName, "Furnace 7");
    // The survey is the report as it was saved: nothing of it is changed.
    EXPECT_FALSE(survey->IsModified());
    CNavigationView* pane = frame->NavigationPane();
    EXPECT_EQ(pane->windowTitle(), "Navigationsbereich");
    EXPECT_EQ(pane->ItemByKey("REPORTS")->text(0), "Berichte");
    // A text the German column leaves as in English stays so; the selection is kept.
    EXPECT_EQ(pane->ItemByKey("PRINTING")->text(0), "Printing");
    EXPECT_EQ(pane->Tree()->currentItem(), pane->ItemByKey("REPORTS"));
}

// The shipped sample loaded from its retained report and saved with "Save as a new report": the
// title kept "Sample survey*" and Close asked to save changes that were all in the file just
// written. A save, new or over the survey's own report, clears the mark: the title names the
// report saved, and Close asks nothing. An edit after it marks the survey again.
TEST_F(ReportsTab, ASaveClearsTheModifiedMarkSoTitleAndCloseTellTheTruth)
{
    fs::create_directories(folder);
    fs::copy_file(fs::path(VESK_BIN_DIR) / "samples" / "Sample survey.veskrep", fs::path(folder) / "Sample survey.veskrep");
    Show();
    ASSERT_EQ(combo->count(), 2);
    combo->setCurrentIndex(1);
    {
        Messages messages;
        messages.answers = {QMessageBox::Yes};
        tab->OnLoadReport();
    }
    const QString program = " - " + VeskShell::ProgramName();
    ASSERT_EQ(survey->RetainedReportName, "Sample survey");
    EXPECT_EQ(frame->windowTitle(), "Sample survey" + program);
    survey->SetModified();
    EXPECT_EQ(frame->windowTitle(), "Sample survey*" + program);

    EXPECT_EQ(SaveNew("Sample survey 2", "saved again"), std::vector<QString>{});
    EXPECT_FALSE(survey->IsModified());
    EXPECT_EQ(frame->windowTitle(), "Sample survey 2" + program);

    survey->SetModified();
    EXPECT_EQ(frame->windowTitle(), "Sample survey 2*" + program);
    combo->setCurrentIndex(combo->findText("Sample survey 2"));
    saveCurrent->setChecked(true);
    tab->OnSaveModeChanged();
    {
        Messages messages;
        tab->OnSaveReport();
        EXPECT_EQ(messages.keys, std::vector<QString>{});
    }
    EXPECT_FALSE(survey->IsModified());
    EXPECT_EQ(frame->windowTitle(), "Sample survey 2" + program);

    Messages answers;
    EXPECT_TRUE(frame->close());
    EXPECT_EQ(answers.keys, std::vector<QString>{});
}

// Loading a retained report marked the survey changed at once: the title read "Sample survey*" and
// Close asked to save changes never made. Loaded over a changed survey, the report is what the
// survey is then, unchanged: no mark, and Close asks nothing, however the pages were shown.
TEST_F(ReportsTab, ALoadedReportIsUnchangedSoTheTitleHasNoMarkAndCloseAsksNothing)
{
    fs::create_directories(folder);
    fs::copy_file(fs::path(VESK_BIN_DIR) / "samples" / "Sample survey.veskrep", fs::path(folder) / "Sample survey.veskrep");
    Show();
    ASSERT_EQ(combo->count(), 2);
    combo->setCurrentIndex(1);
    survey->Description = "changed before the load";
    survey->SetModified();
    {
        Messages messages;
        messages.answers = {QMessageBox::Yes};
        tab->OnLoadReport();
        EXPECT_EQ(messages.keys, std::vector<QString>{"MSG_DO_YOU_WANT_TO_LOAD_REPORT"});
    }
    QApplication::processEvents();
    ASSERT_EQ(survey->RetainedReportName, "Sample survey");
    EXPECT_FALSE(survey->IsModified());
    EXPECT_EQ(frame->windowTitle(), "Sample survey - " + VeskShell::ProgramName());
    Messages answers;
    EXPECT_TRUE(frame->close());
    EXPECT_EQ(answers.keys, std::vector<QString>{});
}

// File names are bytes: reports copied from a Windows PC may carry Latin-1 names, which show
// alike ("Ofen" and U+FFFD) yet each item must lead to its own file.
TEST_F(ReportsTab, ReportsNamedInLatin1AreLoadedAndSavedOverByTheirOwnFile)
{
    fs::create_directories(folder);
    const std::string ae = folder + "/Ofen\xE4.veskrep";
    const std::string ue = folder + "/Ofen\xFC.veskrep";
    CSurveyReportDef report;
    report.Description = "a umlaut";
    ASSERT_TRUE(SaveReportFile(report, ae));
    report.Description = "u umlaut";
    ASSERT_TRUE(SaveReportFile(report, ue));
    Show();
    ASSERT_EQ(combo->count(), 3);
    auto* description = tab->findChild<QTextEdit*>("IDC_EDIT_REPORT_DESCRIPTION");
    std::map<std::string, int> itemOf;
    for (int i = 1; i < combo->count(); ++i) {
        EXPECT_TRUE(combo->itemText(i).startsWith("Ofen")) << combo->itemText(i).toStdString();
        combo->setCurrentIndex(i);
        itemOf[description->toPlainText().toStdString()] = i;
    }
    ASSERT_EQ(itemOf.size(), 2u) << "both items describe one file";

    combo->setCurrentIndex(itemOf["u umlaut"]);
    {
        Messages messages;
        messages.answers = {QMessageBox::Yes};
        tab->OnLoadReport();
        EXPECT_EQ(messages.keys, std::vector<QString>{"MSG_DO_YOU_WANT_TO_LOAD_REPORT"});
    }
    EXPECT_EQ(survey->Description, "u umlaut");
    EXPECT_EQ(survey->RetainedReportName, "Ofen\xFC");
    EXPECT_EQ(combo->currentIndex(), itemOf["u umlaut"]);
    EXPECT_TRUE(saveCurrent->isChecked());

    // Saved over with an edited description: that file changes, the other stays, none is added.
    description->setPlainText("edited");
    {
        Messages messages;
        tab->OnSaveReport();
        EXPECT_TRUE(messages.keys.empty());
    }
    std::string text;
    ReadReportDescription(ue, text);
    EXPECT_EQ(text, "edited");
    ReadReportDescription(ae, text);
    EXPECT_EQ(text, "a umlaut");
    std::vector<std::pair<std::string, std::string>> files;
    CReportsDialog::ListReportFiles(folder, files);
    EXPECT_EQ(files.size(), 2u);

    // Shown again, the report saved over is the one preselected.
    Show();
    EXPECT_EQ(combo->currentIndex(), itemOf["u umlaut"]);
    EXPECT_EQ(description->toPlainText(), "edited");
}

// The list comes by name, letter case aside, whatever order the folder keeps its files in; a
// report saved meanwhile is placed among them the next time the tab is shown.
TEST_F(ReportsTab, ReportsAreListedByName)
{
    fs::create_directories(folder);
    const char* names[] = {"oven 07", "Kiln 2", "Oven 03", "furnace B", "Oven 11", "Furnace a", "oven 01",
                           "Kiln 1",  "Oven 09", "Annealer", "oven 05", "Furnace C", "kiln 3"};
    for (const char* name : names) ASSERT_TRUE(SaveReportFile(CSurveyReportDef{}, folder + "/" + name + ".veskrep"));
    Show();
    QStringList shown;
    for (int i = 1; i < combo->count(); ++i) shown << combo->itemText(i);
    const QStringList sorted = {"Annealer", "Furnace a", "furnace B", "Furnace C", "Kiln 1",  "Kiln 2", "kiln 3",
                                "oven 01",  "Oven 03",   "oven 05",   "oven 07",   "Oven 09", "Oven 11"};
    EXPECT_EQ(shown.join(" | ").toStdString(), sorted.join(" | ").toStdString());

    ASSERT_TRUE(SaveNew("Dryer").empty());
    Show();
    EXPECT_EQ(combo->itemText(2).toStdString(), "Dryer");
    EXPECT_EQ(combo->currentText(), "Dryer");
}

// A report whose file was removed or moved after the list was shown is said to be gone, not
// damaged, and leaves the list; the survey stays as it was.
TEST_F(ReportsTab, AReportWhoseFileWentAwayIsSaidToBeGone)
{
    ASSERT_TRUE(SaveNew("Oven A").empty());
    ASSERT_TRUE(SaveNew("Oven B").empty());
    Show();
    ASSERT_EQ(combo->count(), 3);
    combo->setCurrentIndex(combo->findText("Oven A"));
    fs::rename(folder + "/Oven A.veskrep", folder + "/../Oven A.veskrep");
    survey->Description = "unchanged";
    Messages messages;
    messages.answers = {QMessageBox::Yes};
    tab->OnLoadReport();
    EXPECT_EQ(messages.keys, std::vector<QString>{"MSG_REPORT_FILE_GONE"});
    EXPECT_FALSE(LooksLikeKey(VeskShell::UiText("MSG_REPORT_FILE_GONE", nullptr)));
    EXPECT_EQ(survey->Description, "unchanged");
    EXPECT_EQ(combo->findText("Oven A"), -1);
    EXPECT_NE(combo->findText("Oven B"), -1);
    fs::remove(folder + "/../Oven A.veskrep");
}

// "Save over the selected report" with another report selected than the survey's own (the user
// chose it to read its description) asks before that report is replaced; over its own it does not.
TEST_F(ReportsTab, SavingOverAnotherReportThanTheSurveysOwnAsksFirst)
{
    const auto customerIn = [this](const char* name) {
        CSurveyReportDef read;
        return LoadReportFile(read, folder + "/" + name + ".veskrep") ? read.CustomerName : std::string("?");
    };
    survey->CustomerName = "Kestrel Forgings";
    ASSERT_TRUE(SaveNew("Oven A").empty());
    survey->CustomerName = "Hartwell Heat";
    ASSERT_TRUE(SaveNew("Oven B").empty());
    ASSERT_EQ(survey->RetainedReportName, "Oven B");
    combo->setCurrentIndex(combo->findText("Oven A"));
    ASSERT_TRUE(saveCurrent->isChecked());
    {
        Messages messages;
        messages.answers = {QMessageBox::No};
        tab->OnSaveReport();
        EXPECT_EQ(messages.keys, std::vector<QString>{"MSG_REPLACE_OTHER_REPORT"});
    }
    EXPECT_EQ(customerIn("Oven A"), "Kestrel Forgings");
    EXPECT_EQ(survey->RetainedReportName, "Oven B");
    {
        Messages messages;
        messages.answers = {QMessageBox::Yes};
        tab->OnSaveReport();
        EXPECT_EQ(messages.keys, std::vector<QString>{"MSG_REPLACE_OTHER_REPORT"});
    }
    EXPECT_EQ(customerIn("Oven A"), "Hartwell Heat");
    EXPECT_EQ(survey->RetainedReportName, "Oven A");
    // Now the survey's own: saved over without a question.
    Messages messages;
    tab->OnSaveReport();
    EXPECT_TRUE(messages.keys.empty());
    EXPECT_FALSE(LooksLikeKey(VeskShell::UiText("MSG_REPLACE_OTHER_REPORT", nullptr)));
    survey->CustomerName.clear();
}

// A retained report the user made read-only is kept as it is: saving over it says so and what to
// do, instead of replacing it without a word (a new file renamed over it needs no right to it).
TEST_F(ReportsTab, SavingOverAReadOnlyReportLeavesItAndSaysWhatToDo)
{
    survey->CustomerName = "Kestrel Forgings";
    ASSERT_TRUE(SaveNew("Oven A").empty());
    const fs::path file = fs::path(folder) / "Oven A.veskrep";
    fs::permissions(file, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    ASSERT_TRUE(saveCurrent->isChecked());
    survey->CustomerName = "Hartwell Heat";
    {
        Messages messages;
        tab->OnSaveReport();
        ASSERT_EQ(messages.keys, std::vector<QString>{"MSG_REPORT_READ_ONLY"});
        const QString text = VeskShell::UiText("MSG_REPORT_READ_ONLY", nullptr);
        EXPECT_FALSE(text.isEmpty() || LooksLikeKey(text)) << "no shipped text";
        EXPECT_TRUE(messages.texts.front().contains("Oven A")) << messages.texts.front().toStdString();
    }
    CSurveyReportDef read;
    ASSERT_TRUE(LoadReportFile(read, file.string()));
    EXPECT_EQ(read.CustomerName, "Kestrel Forgings");
    // Writable again, it is saved over as before.
    fs::permissions(file, fs::perms::owner_write, fs::perm_options::add);
    Messages messages;
    tab->OnSaveReport();
    EXPECT_TRUE(messages.keys.empty());
    ASSERT_TRUE(LoadReportFile(read, file.string()));
    EXPECT_EQ(read.CustomerName, "Hartwell Heat");
    survey->CustomerName.clear();
}

TEST_F(ReportsTab, AnUnreadableFileIsAnErrorAndChangesNothing)
{
    fs::create_directories(folder);
    std::ofstream(folder + "/broken.veskrep") << "this is no XML <";
    Show();
    ASSERT_EQ(combo->count(), 2);
    combo->setCurrentIndex(1);
    survey->Description = "unchanged";
    Messages messages;
    messages.answers = {QMessageBox::Yes};
    tab->OnLoadReport();
    EXPECT_EQ(messages.keys, (std::vector<QString>{"MSG_DO_YOU_WANT_TO_LOAD_REPORT", "MSG_LOAD_REPORT_ERR"}));
    EXPECT_EQ(survey->Description, "unchanged");
}

// Well-formed XML that is no survey, saved under the report extension, is refused alike: loaded,
// it would empty the survey.
TEST_F(ReportsTab, AForeignXmlFileIsAnErrorAndChangesNothing)
{
    for (const char* text : {"<?xml version=\"1.0\"?><html><body>x</body></html>", "<Configuration/>"}) {
        fs::create_directories(folder);
        std::ofstream(folder + "/foreign.veskrep") << text;
        Show();
        ASSERT_EQ(combo->count(), 2);
        combo->setCurrentIndex(1);
        survey->Description = "unchanged";
        survey->RetainedReportName.clear();
        Messages messages;
        messages.answers = {QMessageBox::Yes};
        tab->OnLoadReport();
        EXPECT_EQ(messages.keys, (std::vector<QString>{"MSG_DO_YOU_WANT_TO_LOAD_REPORT", "MSG_LOAD_REPORT_ERR"}))
            << text;
        EXPECT_EQ(survey->Description, "unchanged") << text;
        EXPECT_EQ(survey->RetainedReportName, "") << text;
    }
}

// The first start puts the shipped sample into the data folder: its history files and its
// retained report, which reads them there by their full path, whatever folder the program was
// started from. A later start brings back nothing the user removed or changed.
TEST(ShippedSample, TheFirstStartInstallsItAsARetainedReportOfTheDataFolder)
{
    char pattern[] = "/tmp/vesk_sample_install_XXXXXX";
    const fs::path data = fs::path(mkdtemp(pattern)) / "data";
    std::string problem;
    ASSERT_TRUE(VeskShell::PrepareDataFolder(data.string(), VESK_BIN_DIR, problem)) << problem;
    const fs::path report = data / "Retain reports" / "Sample survey.veskrep";
    ASSERT_TRUE(fs::is_regular_file(report));
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(data / "samples" / "survey")) files.push_back(entry.path().filename());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"T_0000010001000000.quvo", "T_0000010001000001.quvo",
                                               "T_0000010001000002.quvo"}));
    CSurveyReportDef loaded;
    ASSERT_TRUE(LoadReportFile(loaded, report.string()));
    EXPECT_EQ(loaded.DataSource1.CustomArchive, (data / "samples" / "survey").string());
    EXPECT_EQ(loaded.DataSource1.InstrumentName, "Furnace 1(1)");
    EXPECT_EQ(loaded.ReportStart.wHour, 6);
    EXPECT_EQ(loaded.StabilityStartDefList.size(), 3u);

    // Removed by the user: a later start leaves it so while the sample's folder is there.
    fs::remove(report);
    ASSERT_TRUE(VeskShell::PrepareDataFolder(data.string(), VESK_BIN_DIR, problem)) << problem;
    EXPECT_FALSE(fs::exists(report));
    // A program folder without a sample installs nothing and starts all the same.
    const fs::path other = data.parent_path() / "other";
    fs::create_directories(other);
    fs::copy_file(fs::path(VESK_BIN_DIR) / "vesk.tmpl", other / "vesk.tmpl");
    fs::copy_file(fs::path(VESK_BIN_DIR) / "Lexicon.mdb", other / "Lexicon.mdb");
    ASSERT_TRUE(VeskShell::PrepareDataFolder((other / "data").string(), other.string(), problem)) << problem;
    EXPECT_FALSE(fs::exists(other / "data" / "samples"));
    fs::remove_all(data.parent_path());
}

// The data folder's lexicon is the program's own: a copy damaged since (and so newer than the
// program's, which alone would keep it) is replaced at the next start, since every caption would
// show its key; a readable copy newer than the program's stays as it is.
TEST(ShippedLexicon, ADamagedCopyIsReplacedAndAReadableNewerOneKept)
{
    char pattern[] = "/tmp/vesk_lexicon_copy_XXXXXX";
    const fs::path data = fs::path(mkdtemp(pattern)) / "data";
    std::string problem;
    ASSERT_TRUE(VeskShell::PrepareDataFolder(data.string(), VESK_BIN_DIR, problem)) << problem;
    const fs::path lexicon = data / "Lexicon.mdb";
    const auto shippedSize = fs::file_size(fs::path(VESK_BIN_DIR) / "Lexicon.mdb");
    const auto later = fs::last_write_time(fs::path(VESK_BIN_DIR) / "Lexicon.mdb") + std::chrono::hours(24);
    for (const std::string& damage : {std::string("damaged"), std::string()}) {
        std::ofstream(lexicon, std::ios::binary | std::ios::trunc) << damage;
        fs::last_write_time(lexicon, later);
        ASSERT_TRUE(VeskShell::PrepareDataFolder(data.string(), VESK_BIN_DIR, problem)) << problem;
        EXPECT_EQ(fs::file_size(lexicon), shippedSize) << "'" << damage << "'";
        EXPECT_TRUE(CLexicon::HoldsLanguages(lexicon.string())) << "'" << damage << "'";
    }
    const auto bytes = [](const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    // Damaged inside while its catalogue still reads (a disk fault, a copy cut off and patched up):
    // the language columns are there, their texts are not.
    for (const auto& [first, count] : {std::pair<int, int>{3, 20}, {16, 8}}) {
        fs::copy_file(fs::path(VESK_BIN_DIR) / "Lexicon.mdb", lexicon, fs::copy_options::overwrite_existing);
        {
            std::fstream file(lexicon, std::ios::binary | std::ios::in | std::ios::out);
            file.seekp(static_cast<std::streamoff>(first) * 4096);
            file << std::string(static_cast<std::size_t>(count) * 4096, '\0');
        }
        fs::last_write_time(lexicon, later);
        EXPECT_FALSE(CLexicon::HoldsLanguages(lexicon.string())) << "pages " << first << "+" << count;
        ASSERT_TRUE(VeskShell::PrepareDataFolder(data.string(), VESK_BIN_DIR, problem)) << problem;
        EXPECT_TRUE(bytes(lexicon) == bytes(fs::path(VESK_BIN_DIR) / "Lexicon.mdb")) << "pages " << first << "+" << count;
    }
    // Readable and newer (a lexicon the site added a language to, say): kept.
    std::ofstream(lexicon, std::ios::binary | std::ios::app) << std::string(4096, '\0');
    fs::last_write_time(lexicon, later);
    const auto keptSize = fs::file_size(lexicon);
    ASSERT_TRUE(CLexicon::HoldsLanguages(lexicon.string()));
    ASSERT_TRUE(VeskShell::PrepareDataFolder(data.string(), VESK_BIN_DIR, problem)) << problem;
    EXPECT_EQ(fs::file_size(lexicon), keptSize);
    fs::remove_all(data.parent_path());
}

// An installed program keeps its files' build times, so after an upgrade the data folder's copy
// can be newer than the program's lexicon and still lack the texts added since: each of them would
// show its key. A copy that lacks any key the program's holds is made again from it; one that holds
// them all keeps what the site did to it.
TEST(ShippedLexicon, ANewerCopyLackingTheProgramsKeysIsReplaced)
{
    char pattern[] = "/tmp/vesk_lexicon_keys_XXXXXX";
    const fs::path data = fs::path(mkdtemp(pattern)) / "data";
    const fs::path shipped = fs::path(VESK_BIN_DIR) / "Lexicon.mdb";
    const fs::path lexicon = data / "Lexicon.mdb";
    const auto run = [&lexicon](const std::string& sql) {
        sqlite3* db = nullptr;
        std::string result = "(none)";
        EXPECT_EQ(sqlite3_open(lexicon.c_str(), &db), SQLITE_OK);
        char* error = nullptr;
        const int rc = sqlite3_exec(
            db, sql.c_str(),
            [](void* out, int, char** values, char**) {
                *static_cast<std::string*>(out) = values[0] != nullptr ? values[0] : "(null)";
                return 0;
            },
            &result, &error);
        EXPECT_EQ(rc, SQLITE_OK) << sql << ": " << (error != nullptr ? error : "");
        sqlite3_free(error);
        sqlite3_close(db);
        return result;
    };
    const std::string caption = "SELECT English FROM UI WHERE Dialog_ID = 'DLG' AND Control_ID = 'IDC_NAME_PROGRAM'";
    const std::string result = "SELECT English FROM Report WHERE Str_Code = 'ReportResult.Fail'";
    const std::string shippedCaption = "Calvane";
    const std::string shippedResult = "Fail";
    const struct {
        const char* what;
        std::string change;  // made to the data folder's copy, which is then newer than the program's
        bool replaced;
        std::string check;  // a query on the copy after the start
        std::string expected;
    } cases[] = {
        {"a caption's row missing", "DELETE FROM UI WHERE Control_ID = 'IDC_NAME_PROGRAM'", true, caption,
         shippedCaption},
        {"a report text's row missing", "DELETE FROM Report WHERE Str_Code = 'ReportResult.Fail'", true, result,
         shippedResult},
        {"the report texts' table missing", "DROP TABLE Report", true, result, shippedResult},
        {"a caption under another group only",
         "UPDATE UI SET Dialog_ID = 'OLD' WHERE Control_ID = 'IDC_NAME_PROGRAM'", true, caption, shippedCaption},
        {"a caption's key in other case",
         "UPDATE UI SET Control_ID = 'idc_name_program' WHERE Control_ID = 'IDC_NAME_PROGRAM'", true, caption,
         shippedCaption},
        {"a site's own text", "UPDATE UI SET English = 'Site words' WHERE Control_ID = 'IDC_NAME_PROGRAM'", false,
         caption, "Site words"},
        {"a site's own report text", "UPDATE Report SET English = 'Rejected' WHERE Str_Code = 'ReportResult.Fail'",
         false, result, "Rejected"},
        {"a site's own language", "ALTER TABLE UI ADD COLUMN Svenska TEXT; UPDATE UI SET Svenska = 'Ord'", false,
         "SELECT Svenska FROM UI WHERE Control_ID = 'IDC_NAME_PROGRAM'", "Ord"},
        {"a site's own key", "INSERT INTO UI (Dialog_ID, Control_ID, English) VALUES ('DLG', 'SITE_KEY', 'Ours')",
         false, "SELECT English FROM UI WHERE Control_ID = 'SITE_KEY'", "Ours"},
    };
    const auto later = fs::last_write_time(shipped) + std::chrono::hours(24);
    for (const auto& c : cases) {
        fs::remove_all(data);
        std::string problem;
        ASSERT_TRUE(VeskShell::PrepareDataFolder(data.string(), VESK_BIN_DIR, problem)) << problem;
        run(c.change);
        fs::last_write_time(lexicon, later);
        ASSERT_TRUE(CLexicon::HoldsLanguages(lexicon.string())) << c.what;
        std::ifstream before(lexicon, std::ios::binary);
        const std::string earlier{std::istreambuf_iterator<char>(before), {}};
        ASSERT_TRUE(VeskShell::PrepareDataFolder(data.string(), VESK_BIN_DIR, problem)) << c.what << ": " << problem;
        EXPECT_EQ(run(c.check), c.expected) << c.what;
        EXPECT_EQ(fs::last_write_time(lexicon) == later, !c.replaced) << c.what;
        // Made again, it is the program's in full and the copy it replaced is kept beside it, a
        // site's edits with it; kept, the next start keeps it again.
        if (c.replaced) {
            EXPECT_EQ(fs::file_size(lexicon), fs::file_size(shipped)) << c.what;
            std::ifstream old(data / "Lexicon.mdb.old", std::ios::binary);
            EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(old), {}) == earlier) << c.what;
        } else {
            EXPECT_FALSE(fs::exists(data / "Lexicon.mdb.old")) << c.what;
            ASSERT_TRUE(VeskShell::PrepareDataFolder(data.string(), VESK_BIN_DIR, problem)) << problem;
            EXPECT_EQ(run(c.check), c.expected) << c.what;
        }
    }
    fs::remove_all(data.parent_path());
}

// After an upgrade the program's lexicon is newer than the data folder's copy. Where it cannot be
// written over the copy (a full disk, a data folder the user may only read) the copy, which reads,
// carries the start, as a configuration database the user may only read does: standard error says
// which file was kept and why, and a later start with room refreshes it. (A file-size limit makes
// writes fail as on a full disk, also for the administrator.)
TEST(ShippedLexicon, ACopyThatCannotBeRefreshedIsKeptAndTheStartGoesOn)
{
    App();
    CUiLexicon::GetInstance()->SetLanguage("English");
    char pattern[] = "/tmp/vesk_lexicon_kept_XXXXXX";
    const fs::path data = fs::path(mkdtemp(pattern)) / "data";
    const fs::path shipped = fs::path(VESK_BIN_DIR) / "Lexicon.mdb";
    const fs::path lexicon = data / "Lexicon.mdb";
    std::string problem;
    ASSERT_TRUE(VeskShell::PrepareDataFolder(data.string(), VESK_BIN_DIR, problem)) << problem;
    ASSERT_FALSE(VeskShell::UiText("IDS_LEXICON_KEPT", nullptr).isEmpty()) << "not in the shipped lexicon";
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    struct Case {
        const char* what;
        std::function<void()> block, unblock;
    };
    std::vector<Case> cases = {
        {"a full disk",
         [&limit] {
             std::signal(SIGXFSZ, SIG_IGN);
             rlimit full = limit;
             full.rlim_cur = 4096;
             setrlimit(RLIMIT_FSIZE, &full);
         },
         [&limit] {
             setrlimit(RLIMIT_FSIZE, &limit);
             std::signal(SIGXFSZ, SIG_DFL);
         }},
    };
    // The system's administrator may write everywhere: the case means something only to others.
    if (geteuid() != 0)
        cases.push_back({"a data folder the user may only read",
                         [&data] { fs::permissions(data, fs::perms::owner_read | fs::perms::owner_exec); },
                         [&data] { fs::permissions(data, fs::perms::owner_all); }});
    const auto earlier = fs::last_write_time(shipped) - std::chrono::hours(24);
    for (const Case& c : cases) {
        fs::last_write_time(lexicon, earlier);
        c.block();
        testing::internal::CaptureStderr();
        const bool started = VeskShell::PrepareDataFolder(data.string(), VESK_BIN_DIR, problem);
        const std::string said = testing::internal::GetCapturedStderr();
        c.unblock();
        EXPECT_TRUE(started) << c.what << ": " << problem;
        EXPECT_TRUE(fs::last_write_time(lexicon) == earlier) << c.what;
        EXPECT_TRUE(CLexicon::HoldsLanguages(lexicon.string())) << c.what;
        const std::string kept =
            VeskShell::UiText("IDS_LEXICON_KEPT", nullptr).arg(QString::fromStdString(lexicon.string())).toStdString();
        EXPECT_NE(said.find("Vesk: " + kept), std::string::npos) << c.what << ": " << said;
        // The variable that names another data folder is the one capitalised word meant to be read.
        EXPECT_FALSE(LooksLikeKey(QString::fromStdString(said).remove("VESK_DATA_DIR"))) << c.what << ": " << said;
        ASSERT_TRUE(VeskShell::PrepareDataFolder(data.string(), VESK_BIN_DIR, problem)) << c.what << ": " << problem;
        EXPECT_FALSE(fs::last_write_time(lexicon) == earlier) << c.what << ": refreshed once there is room";
    }
    fs::remove_all(data.parent_path());
}

// A configuration database of no bytes is what a first start leaves when the machine stops before
// the copy reaches the disk: it holds nothing, and the next start makes it again from the template
// instead of refusing it as damaged. A file with anything in it is the user's and left as it is.
TEST(ShippedDatabase, AnEmptyDatabaseIsMadeAgainAndAnyOtherLeftAsItIs)
{
    char pattern[] = "/tmp/vesk_database_copy_XXXXXX";
    const fs::path data = fs::path(mkdtemp(pattern)) / "data";
    std::string problem;
    ASSERT_TRUE(VeskShell::PrepareDataFolder(data.string(), VESK_BIN_DIR, problem)) << problem;
    const fs::path database = data / "vesk.data";
    const auto templateSize = fs::file_size(fs::path(VESK_BIN_DIR) / "vesk.tmpl");
    struct Case {
        std::string contents;
        std::uintmax_t sizeAfter;
    };
    const Case cases[] = {{std::string(), templateSize}, {std::string(8192, 'Z'), 8192}};
    for (const Case& c : cases) {
        std::ofstream(database, std::ios::binary | std::ios::trunc) << c.contents;
        ASSERT_TRUE(VeskShell::PrepareDataFolder(data.string(), VESK_BIN_DIR, problem)) << problem;
        EXPECT_EQ(fs::file_size(database), c.sizeAfter) << c.contents.size() << " bytes";
    }
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(data))
        if (entry.is_regular_file()) files.push_back(entry.path().filename());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"Lexicon.mdb", "vesk.data", "vesk.tmpl"}));
    fs::remove_all(data.parent_path());
}

// Without a lexicon that reads, in the data folder or the program's, every caption would show its
// key: the start ends instead, naming the program's file that a new install puts right. A sound
// copy in the data folder carries a program whose own file is damaged, and is not overwritten by it.
TEST(ShippedLexicon, WithoutAReadableOneTheStartEndsNamingTheProgramsFile)
{
    App();
    CUiLexicon::GetInstance()->SetLanguage("English");
    char pattern[] = "/tmp/vesk_lexicon_none_XXXXXX";
    const fs::path root = mkdtemp(pattern);
    const fs::path shippedLexicon = fs::path(VESK_BIN_DIR) / "Lexicon.mdb";
    const auto text = [](const char* key, const fs::path& file) {
        const QString shipped = VeskShell::UiText(key, nullptr);
        EXPECT_FALSE(shipped.isEmpty()) << key << " is not in the shipped lexicon";
        return shipped.arg(QString::fromStdString(file.string())).toStdString();
    };
    enum class Data { Fresh, Damaged, Sound };
    const struct {
        const char* what;
        std::function<void(const fs::path&)> damage;  // of the program's Lexicon.mdb
        Data data;
        bool starts;
        const char* said;
    } cases[] = {
        {"cut short", [&](const fs::path& f) { fs::resize_file(f, 5000); }, Data::Fresh, false, "IDS_PROGRAM_FILE_DAMAGED"},
        {"empty", [&](const fs::path& f) { fs::resize_file(f, 0); }, Data::Fresh, false, "IDS_PROGRAM_FILE_DAMAGED"},
        {"another file", [&](const fs::path& f) { std::ofstream(f, std::ios::trunc) << "[UI]\nEnglish=\n"; }, Data::Fresh,
         false, "IDS_PROGRAM_FILE_DAMAGED"},
        {"missing, the data folder's damaged", [&](const fs::path& f) { fs::remove(f); }, Data::Damaged, false,
         "IDS_PROGRAM_FILE_MISSING"},
        {"damaged, the data folder's damaged", [&](const fs::path& f) { fs::resize_file(f, 5000); }, Data::Damaged, false,
         "IDS_PROGRAM_FILE_DAMAGED"},
        {"damaged, the data folder's sound", [&](const fs::path& f) { fs::resize_file(f, 5000); }, Data::Sound, true, ""},
    };
    int n = 0;
    for (const auto& c : cases) {
        const fs::path program = root / ("program" + std::to_string(n));
        const fs::path data = root / ("data" + std::to_string(n++));
        fs::create_directories(program);
        fs::copy_file(fs::path(VESK_BIN_DIR) / "vesk.tmpl", program / "vesk.tmpl");
        fs::copy_file(shippedLexicon, program / "Lexicon.mdb");
        if (c.data != Data::Fresh) {
            std::string problem;
            ASSERT_TRUE(VeskShell::PrepareDataFolder(data.string(), program.string(), problem)) << problem;
            if (c.data == Data::Damaged) fs::resize_file(data / "Lexicon.mdb", 5000);
        }
        // The program's file is newer than the data folder's copy, which a sound one would replace.
        c.damage(program / "Lexicon.mdb");
        if (fs::exists(program / "Lexicon.mdb"))
            fs::last_write_time(program / "Lexicon.mdb", fs::file_time_type::clock::now() + std::chrono::hours(1));
        std::string problem;
        EXPECT_EQ(VeskShell::PrepareDataFolder(data.string(), program.string(), problem), c.starts) << c.what;
        if (c.starts) {
            EXPECT_TRUE(CLexicon::HoldsLanguages((data / "Lexicon.mdb").string())) << c.what;
            continue;
        }
        EXPECT_NE(problem.find(text(c.said, program / "Lexicon.mdb")), std::string::npos) << c.what << "\n" << problem;
        EXPECT_NE(problem.find(VeskShell::UiText("MSG_PROGRAM_FILE_WHAT_TO_DO", nullptr).toStdString()), std::string::npos)
            << c.what << "\n" << problem;
    }
    fs::remove_all(root);
}

// The first start makes the configuration database from the program's template: a damaged
// template is named as the program's file a new install puts right, and no configuration database
// is made from it (one would be refused as damaged at every later start, and moving it away, as
// that message advises, would only make it again).
TEST(DataFolder, ADamagedTemplateIsNamedAndNothingIsMadeFromIt)
{
    App();
    CUiLexicon::GetInstance()->SetLanguage("English");
    char pattern[] = "/tmp/vesk_template_XXXXXX";
    const fs::path root = mkdtemp(pattern);
    const fs::path shippedTemplate = fs::path(VESK_BIN_DIR) / "vesk.tmpl";
    const struct {
        const char* what;
        std::function<void(const fs::path&)> damage;
    } cases[] = {
        {"cut short", [](const fs::path& f) { fs::resize_file(f, 6000); }},
        {"empty", [](const fs::path& f) { fs::resize_file(f, 0); }},
        {"pages lost inside",
         [](const fs::path& f) {
             std::fstream file(f, std::ios::binary | std::ios::in | std::ios::out);
             file.seekp(4 * 4096);
             file << std::string(16 * 4096, '\0');
         }},
        {"another database", [](const fs::path& f) { fs::copy_file(fs::path(VESK_BIN_DIR) / "Lexicon.mdb", f, fs::copy_options::overwrite_existing); }},
        {"a text file", [](const fs::path& f) { std::ofstream(f, std::ios::trunc) << "vesk template\n"; }},
    };
    const QString damaged = VeskShell::UiText("IDS_PROGRAM_FILE_DAMAGED", nullptr);
    const QString whatToDo = VeskShell::UiText("MSG_PROGRAM_FILE_WHAT_TO_DO", nullptr);
    ASSERT_FALSE(damaged.isEmpty() || whatToDo.isEmpty()) << "not in the shipped lexicon";
    int n = 0;
    for (const auto& c : cases) {
        const fs::path program = root / ("program" + std::to_string(n));
        const fs::path data = root / ("data" + std::to_string(n++));
        fs::create_directories(program);
        fs::copy_file(shippedTemplate, program / "vesk.tmpl");
        fs::copy_file(fs::path(VESK_BIN_DIR) / "Lexicon.mdb", program / "Lexicon.mdb");
        c.damage(program / "vesk.tmpl");
        std::string problem;
        EXPECT_FALSE(VeskShell::PrepareDataFolder(data.string(), program.string(), problem)) << c.what;
        const std::string named = damaged.arg(QString::fromStdString((program / "vesk.tmpl").string())).toStdString();
        EXPECT_NE(problem.find(named), std::string::npos) << c.what << "\n" << problem;
        EXPECT_NE(problem.find(whatToDo.toStdString()), std::string::npos) << c.what << "\n" << problem;
        EXPECT_FALSE(fs::exists(data / "vesk.data")) << c.what;
    }
    // A configuration database made before stays the user's: the template only made it.
    const fs::path program = root / "program";
    const fs::path data = root / "data";
    fs::create_directories(program);
    fs::copy_file(shippedTemplate, program / "vesk.tmpl");
    fs::copy_file(fs::path(VESK_BIN_DIR) / "Lexicon.mdb", program / "Lexicon.mdb");
    std::string problem;
    ASSERT_TRUE(VeskShell::PrepareDataFolder(data.string(), program.string(), problem)) << problem;
    fs::resize_file(program / "vesk.tmpl", 6000);
    EXPECT_TRUE(VeskShell::PrepareDataFolder(data.string(), program.string(), problem)) << problem;
    EXPECT_EQ(fs::file_size(data / "vesk.data"), fs::file_size(shippedTemplate));
    fs::remove_all(root);
}

// A program folder installed read-only (a read-only store, a copy from a disc) still gives the user
// a configuration database and texts of their own to write: the copies in the data folder do not
// take the program files' missing write bit, which made every start say the configuration could
// not be saved.
TEST(DataFolder, CopiesOfReadOnlyProgramFilesAreTheUsersToWrite)
{
    char pattern[] = "/tmp/vesk_read_only_program_XXXXXX";
    const fs::path root = mkdtemp(pattern);
    const fs::path program = root / "program";
    const fs::path data = root / "data";
    fs::create_directories(program);
    const auto readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    for (const char* name : {"vesk.tmpl", "Lexicon.mdb"}) {
        fs::copy_file(fs::path(VESK_BIN_DIR) / name, program / name);
        fs::permissions(program / name, readOnly);
    }
    std::string problem;
    ASSERT_TRUE(VeskShell::PrepareDataFolder(data.string(), program.string(), problem)) << problem;
    // A later program's lexicon is copied over the first one the same way.
    fs::last_write_time(program / "Lexicon.mdb", fs::file_time_type::clock::now() + std::chrono::hours(1));
    ASSERT_TRUE(VeskShell::PrepareDataFolder(data.string(), program.string(), problem)) << problem;
    for (const char* name : {"vesk.data", "vesk.tmpl", "Lexicon.mdb"}) {
        const fs::perms perms = fs::status(data / name).permissions();
        EXPECT_NE(perms & fs::perms::owner_write, fs::perms::none) << name;
        EXPECT_NE(perms & fs::perms::owner_read, fs::perms::none) << name;
    }
    fs::remove_all(root);
}

// A data folder the first start cannot make, or a program folder without its files: the message
// names the folder or file, says why and what to do, in the shipped lexicon's texts.
TEST(DataFolder, WhatCannotBeMadeIsNamedWithWhyAndWhatToDo)
{
    App();
    CUiLexicon::GetInstance()->SetLanguage("English");
    char pattern[] = "/tmp/vesk_data_folder_XXXXXX";
    const fs::path root = mkdtemp(pattern);
    const fs::path blocker = root / "a file %2";
    std::ofstream(blocker) << "not a folder";
    const fs::path noProgram = root / "empty program folder";
    fs::create_directories(noProgram);
    const auto shipped = [](const char* key) {
        std::string text;
        GetUiText(text, key);
        EXPECT_NE(text, key) << "not in the shipped lexicon";
        return text;
    };
    const struct {
        fs::path data;
        fs::path program;
        std::vector<std::string> said;
    } cases[] = {
        {blocker / "Vesk", VESK_BIN_DIR,
         {QString::fromStdString(shipped("IDS_DATA_FOLDER_NOT_MADE"))
              .arg(QString::fromStdString((blocker / "Vesk").string()), std::strerror(ENOTDIR))
              .toStdString(),
          QString::fromStdString(shipped("IDS_DATA_FOLDER_FILE_IN_WAY"))
              .arg(QString::fromStdString(blocker.string()))
              .toStdString()}},
        {root / "data", noProgram,
         {QString::fromStdString(shipped("IDS_PROGRAM_FILE_MISSING"))
              .arg(QString::fromStdString((noProgram / "vesk.tmpl").string()))
              .toStdString(),
          shipped("MSG_PROGRAM_FILE_WHAT_TO_DO")}},
    };
    for (const auto& c : cases) {
        std::string problem;
        EXPECT_FALSE(VeskShell::PrepareDataFolder(c.data.string(), c.program.string(), problem)) << c.data;
        for (const std::string& part : c.said) EXPECT_NE(problem.find(part), std::string::npos) << part << "\n" << problem;
    }
    fs::remove_all(root);
}

// A data folder that cannot be made ends the start with a text that names the path at fault, why,
// and what to do about it, in the lexicon's words; whatever stood in the way stays as it was.
TEST(DataFolderStart, ADataFolderThatCannotBeMadeSaysWhatIsInTheWayAndWhatToDo)
{
    App();
    CUiLexicon::GetInstance()->SetLanguage("English");
    char pattern[] = "/tmp/vesk_data_start_XXXXXX";
    const fs::path root = mkdtemp(pattern);
    const fs::path file = root / "notes.txt";
    std::ofstream(file) << "the user's notes";
    const fs::path tooLong = root / std::string(300, 'n') / "Vesk";
    struct Case {
        const char* what;
        fs::path folder;
        fs::path atFault;
        const char* remedy;
    };
    std::vector<Case> cases = {
        {"a file where the folder goes", file, file, "IDS_DATA_FOLDER_FILE_IN_WAY"},
        {"a file where a folder above it goes", file / "Brauvik" / "Vesk", file, "IDS_DATA_FOLDER_FILE_IN_WAY"},
        {"a name longer than the file system allows", tooLong, tooLong, "IDS_DATA_FOLDER_NAME_TOO_LONG"},
    };
    // The system's administrator may write everywhere: the case means something only to others.
    const fs::path locked = root / "locked";
    fs::create_directory(locked);
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    if (geteuid() != 0)
        cases.push_back({"a folder the user may not write in", locked / "Vesk", locked, "IDS_DATA_FOLDER_NOT_WRITABLE"});
    for (const Case& c : cases) {
        std::string problem;
        EXPECT_FALSE(VeskShell::PrepareDataFolder(c.folder.string(), VESK_BIN_DIR, problem)) << c.what;
        const QString text = QString::fromStdString(problem);
        const QString remedy = VeskShell::UiText(c.remedy, nullptr).arg(QString::fromStdString(c.atFault.string()));
        EXPECT_FALSE(VeskShell::UiText(c.remedy, nullptr).isEmpty()) << c.remedy << " is not in the shipped lexicon";
        EXPECT_TRUE(text.contains(QString::fromStdString(c.atFault.string()))) << c.what << ": " << problem;
        EXPECT_TRUE(!remedy.isEmpty() && text.contains(remedy)) << c.what << ": " << problem;
        // The variable that names another data folder is the one capitalised word meant to be read.
        EXPECT_FALSE(LooksLikeKey(QString(text).remove("VESK_DATA_DIR"))) << c.what << ": " << problem;
    }
    std::string kept;
    std::getline(std::ifstream(file), kept);
    EXPECT_EQ(kept, "the user's notes");
    fs::permissions(locked, fs::perms::owner_all);
    fs::remove_all(root);
}
