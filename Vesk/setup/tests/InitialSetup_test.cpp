// The initial-setup step offscreen in the main window: host, company, localization, logos, notes, engineers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QClipboard>
#include <QComboBox>
#include <QTreeWidget>
#include <QDir>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTest>
#include <QTreeWidgetItemIterator>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <list>
#include <map>
#include <memory>

#include "CFListCtrl.h"
#include "Localization/Localization.h"
#include "ShellFixture.h"
#include "VeskCore/ConfigurationXml.h"
#include "VeskCore/SurveyData.h"
#include "VeskCore/UiText.h"
#include "VeskDb/VeskDb.h"
#include "VeskPrompt/ScriptedPrompt.h"
#include "VeskSetup/InitialSetup.h"
#include "VeskSetup/WelcomePage.h"
#include "VeskSetup/CompanyAndLocalization.h"
#include "VeskSetup/LogoManagement.h"
#include "VeskSetup/NotesAndEngineers.h"
#include "VeskSetup/ProfileEditor.h"
#include "VeskSetup/ProfilesTab.h"
#include "VeskSetup/SetupDialogs.h"
#include "VeskShell/MainFrame.h"
#include "VeskShell/NavigationView.h"
#include "VeskShell/Pages.h"
#include "VeskShell/ReportsDialog.h"
#include "VeskShell/ShellText.h"
#include "VeskShell/SmallWidgets.h"
#include "VeskShell/VeskApp.h"
#include "VeskShell/VeskView.h"
#include "SetupTestSupport.h"
#include "platform/systemtime.h"

using namespace ShellTest;

namespace {

// German texts for a few captions, so a language change shows; the right footer's keys and texts.
void AddGermanCaptions()
{
    static bool done = false;
    if (done) return;
    done = true;
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((DataFolder() + "/Lexicon.mdb").c_str(), &db), SQLITE_OK);
    const char* sql =
        "UPDATE UI SET German = 'Logos' WHERE Control_ID = 'TAB_LOGO_MANAGEMENT';"
        "UPDATE UI SET German = 'Hilfe' WHERE Control_ID = 'IDC_BTN_HELP';"
        "UPDATE UI SET German = 'Firmenname' WHERE Control_ID = 'IDC_ST_COMPANY_NAME';"
        "UPDATE UI SET German = 'Bereit' WHERE Control_ID = 'AFX_IDS_IDLEMESSAGE';"
        "UPDATE UI SET German = 'Navigationsbereich zeigen' WHERE Control_ID = 'IDS_SHOW_NAVIGATION';";
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    // The right footer's texts, as a report layout ships them.
    const char* report =
        "INSERT INTO Report (Str_Code, English) VALUES"
        " ('FOOTER_RIGHT_NONE', 'Readings are not corrected.'),"
        " ('FOOTER_RIGHT_TC', 'Readings are corrected for the thermocouple calibration.'),"
        " ('FOOTER_RIGHT_INSTRUMENT', 'Readings are corrected for the instrument calibration.'),"
        " ('FOOTER_RIGHT_BOTH', 'Readings are corrected for the thermocouple and instrument calibrations.');";
    EXPECT_EQ(sqlite3_exec(db, report, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    ASSERT_EQ(sqlite3_open((DataFolder() + "/vesk.data").c_str(), &db), SQLITE_OK);
    // The test's own footer row replaces the shipped layout's, so the texts above are the ones read.
    const char* keys =
        "DELETE FROM VeFooterRightText;"
        " INSERT INTO VeFooterRightText (NoCorrectionKey, TCCorrectionKey, InstrumentCorrectionKey, BothCorrectionKey)"
        " VALUES ('FOOTER_RIGHT_NONE', 'FOOTER_RIGHT_TC', 'FOOTER_RIGHT_INSTRUMENT', 'FOOTER_RIGHT_BOTH');";
    EXPECT_EQ(sqlite3_exec(db, keys, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

// The main window with the initial-setup pages, on a sample survey.
struct Window {
    Window()
    {
        App();
        AddGermanCaptions();
        RegisterSetupPages();
        frame = VeskShell::CreateMainWindow();
        if (frame == nullptr) return;
        frame->resize(1129, 655);
        frame->show();
        view = frame->View();
        host = qobject_cast<CTabHost*>(view->StepPage(Step::InitialSetup));
        survey = CSurveyData::GetInstance();
        survey->CompanyName = "Hartwell Heat Treatment Ltd";
        survey->CompanyAddress = "Unit 4, Forge Lane\r\nSheffield S9 2RT";
        survey->CompanyInfo1 = "Accredited pyrometry services";
        survey->CompanyInfo2 = "Tel. 0114 555 0199";
        survey->EngineerList = {"A. Novak", "B. Osei", "C. Lindqvist"};
        survey->GlobalSetupNotes = {"Load thermocouples placed per drawing 12-A.",
                                    "Furnace empty during the survey."};
        survey->UseTcCorrection = 1;
        survey->UseInstrumentCorrection = 0;
        survey->UILanguage = "English";
        survey->ReportLanguage = "English";
        survey->DateFormat = "dd/MM/yyyy";
        survey->TimeFormat = "24H";
        survey->TemperatureUnit = "°C";
        survey->ClearModified();
        Show(0);
    }
    ~Window()
    {
        if (frame == nullptr) return;
        CUiLexicon::GetInstance()->SetLanguage("English");
        CSurveyData::GetInstance()->DisplayLanguage = "English";
        Messages answers;
        answers.answers = {QMessageBox::No};
        frame->close();
        delete frame;
        VeskDb::DbInit(DataFolder());
    }
    template <class T = QWidget>
    T* Find(const char* name) const
    {
        return frame->findChild<T*>(name);
    }
    template <class T>
    T* Page() const
    {
        return frame->findChild<T*>();
    }
    // Writes the window to $VESK_SETUP_SNAPSHOT_DIR/<name>.png when that is set.
    void Snapshot(const char* name) const
    {
        const char* dir = std::getenv("VESK_SETUP_SNAPSHOT_DIR");
        if (dir == nullptr) return;
        QApplication::processEvents();
        frame->grab().save(QDir(dir).filePath(QString(name) + ".png"));
    }
    // Chooses a tab's node in the navigation pane, as the engineer does.
    void Show(int tab) const
    {
        frame->NavigationPane()->SelectStep(Step::InitialSetup, tab);
        QApplication::processEvents();
    }
    QTabBar* Tabs() const { return host->TabCtrl()->tabBar(); }
    CMainFrame* frame = nullptr;
    CVeskView* view = nullptr;
    CTabHost* host = nullptr;
    CSurveyData* survey = nullptr;
};

QStringList TabTexts(QTabBar* bar)
{
    QStringList texts;
    for (int i = 0; i < bar->count(); ++i) texts << bar->tabText(i);
    return texts;
}

}  // namespace

// The setup pages' step, help, print and clear buttons keep their icons on a desktop whose icon
// theme lacks the names (as on a bare X server): the style's own stand in.
TEST(SetupPages, StepHelpPrintAndClearButtonsShowIcons)
{
    Window w;
    ASSERT_NE(w.frame, nullptr);
    int seen = 0;
    for (Step step : {Step::CentralDb, Step::Welcome, Step::InitialSetup}) {
        QWidget* page = w.view->StepPage(step);
        ASSERT_NE(page, nullptr) << static_cast<int>(step);
        for (CImageButton* button : page->findChildren<CImageButton*>()) {
            // The list's up and down arrows fall back to arrow characters instead.
            if (button->icon().isNull() && !button->text().isEmpty() && button->text().size() == 1) continue;
            ++seen;
            EXPECT_FALSE(button->icon().isNull())
                << static_cast<int>(step) << " " << button->objectName().toStdString() << " "
                << button->text().toStdString();
        }
    }
    EXPECT_GE(seen, 8);
}

TEST(InitialSetupHost, TabsStoreBeforeLoadAndFollowTheLanguage)
{
    Window w;
    ASSERT_NE(w.frame, nullptr);
    ASSERT_NE(w.host, nullptr);
    const QStringList english = {"Company details", "Localization",  "Logo management", "Setup notes",
                                 "Survey engineers", "Profiles",     "Reports"};
    EXPECT_EQ(TabTexts(w.Tabs()), english);
    EXPECT_EQ(w.Find<QPushButton>("IDC_BTN_CLOSE")->text(), "&Close");
    EXPECT_TRUE(w.Find("IDD_IS_CUSTOMER_DETAILS")->isVisible());

    // ShowTab(5) stores the company tab before the profiles tab loads.
    w.Find<QLineEdit>("IDC_EDIT_COMPANY_NAME")->setText("Stored on the way out");
    EXPECT_TRUE(w.survey->IsModified());
    w.host->ShowTab(5);
    EXPECT_EQ(w.survey->CompanyName, "Stored on the way out");
    EXPECT_EQ(w.Tabs()->currentIndex(), 5);
    EXPECT_EQ(w.survey->CurrentPage, CPageRegistry::GetInstance()->FindById(Step::ProfilesTab));

    // A language change re-translates the captions and keeps the selected tab.
    w.Show(2);
    w.survey->DisplayLanguage = "German";
    CUiLexicon::GetInstance()->SetLanguage("German");
    w.view->OnLanguageChanged("German");
    EXPECT_EQ(w.Tabs()->tabText(2), "Logos");
    EXPECT_EQ(w.Tabs()->currentIndex(), 2);
    EXPECT_EQ(w.Find<QPushButton>("IDC_BTN_HELP")->text(), "Hilfe");
    EXPECT_EQ(w.Find<QLabel>("IDC_ST_COMPANY_NAME")->text(), "Firmenname");

    // A language the lexicon does not know: the captions fall back to their English defaults.
    CUiLexicon::GetInstance()->SetLanguage("Klingon");
    w.view->OnLanguageChanged("Klingon");
    EXPECT_EQ(TabTexts(w.Tabs()), english);
    EXPECT_EQ(w.Tabs()->currentIndex(), 2);
}

// Captions in a language wordier than English do not fit side by side even with the room beside
// them narrowed: the bar would scroll and hide the last tabs behind arrows. Every tab stays on
// the bar, each line of its caption whole, and the captions read the same again in English.
TEST(InitialSetupHost, WordyCaptionsKeepEveryTabOnTheBarAndReadable)
{
    Window w;
    ASSERT_NE(w.frame, nullptr);
    ASSERT_NE(w.host, nullptr);
    const QStringList english = TabTexts(w.Tabs());
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((DataFolder() + "/Lexicon.mdb").c_str(), &db), SQLITE_OK);
        const char* sql =
            "UPDATE UI SET German = 'Angaben zum Unternehmen und zur Anschrift' WHERE Control_ID = 'TAB_COMPANY_DETAILS';"
            "UPDATE UI SET German = 'Sprache, Formate und Temperatureinheiten' WHERE Control_ID = 'TAB_LOCALIZATION';"
            "UPDATE UI SET German = 'Voreingestellte Hinweise zur Einrichtung' WHERE Control_ID = 'TAB_SETUP_NOTES';"
            "UPDATE UI SET German = 'Verantwortliche Prüfingenieure' WHERE Control_ID = 'TAB_SURVEY_ENGINEERS';"
            "UPDATE UI SET German = 'Gespeicherte Vermessungsprofile' WHERE Control_ID = 'TAB_PROFILES';"
            "UPDATE UI SET German = 'Aufbewahrte Prüfberichte' WHERE Control_ID = 'TAB_REPORTS';";
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    const auto expectEveryTabShown = [&](const char* when) {
        SCOPED_TRACE(when);
        QTabBar* bar = w.Tabs();
        QApplication::processEvents();
        for (auto* arrow : bar->findChildren<QToolButton*>()) EXPECT_FALSE(arrow->isVisibleTo(bar)) << "scroll arrows";
        const QFontMetrics metrics(bar->font());
        const int padding = bar->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, bar);
        for (int i = 0; i < bar->count(); ++i) {
            const QRect rect = bar->tabRect(i);
            const QStringList lines = bar->tabText(i).split('\n');
            int widest = 0;
            for (const QString& line : lines) widest = std::max(widest, metrics.horizontalAdvance(line));
            EXPECT_GE(rect.left(), 0) << i;
            EXPECT_LT(rect.right(), bar->width()) << i;
            EXPECT_GE(rect.width(), widest + padding) << bar->tabText(i).toStdString();
            EXPECT_GE(rect.height(), static_cast<int>(lines.size()) * metrics.height()) << bar->tabText(i).toStdString();
        }
    };
    w.survey->DisplayLanguage = "German";
    CUiLexicon::GetInstance()->SetLanguage("German");
    w.view->OnLanguageChanged("German");
    expectEveryTabShown("German");
    // Each caption reads whole, whichever lines it is set on.
    EXPECT_EQ(TabTexts(w.Tabs()).join('|').replace('\n', ' ').toStdString(),
              "Angaben zum Unternehmen und zur Anschrift|Sprache, Formate und Temperatureinheiten|Logos|"
              "Voreingestellte Hinweise zur Einrichtung|Verantwortliche Pr\u00FCfingenieure|"
              "Gespeicherte Vermessungsprofile|Aufbewahrte Pr\u00FCfberichte");
    w.Snapshot("setup_tabs_wordy_language");
    // A narrower window, then a wider one: the captions are set anew for the room there is.
    w.frame->resize(1024, 655);
    expectEveryTabShown("narrower");
    w.Snapshot("setup_tabs_wordy_language_narrow");
    w.frame->resize(1129, 655);
    expectEveryTabShown("wider again");

    CUiLexicon::GetInstance()->SetLanguage("English");
    w.view->OnLanguageChanged("English");
    expectEveryTabShown("English");
    EXPECT_EQ(TabTexts(w.Tabs()), english);  // English captions fit on one line, as before
}

TEST(CompanyDetailsTab, LoadsStoresAndMarksOnlyEdits)
{
    Window w;
    ASSERT_NE(w.frame, nullptr);
    auto* name = w.Find<QLineEdit>("IDC_EDIT_COMPANY_NAME");
    auto* address = w.Find<QPlainTextEdit>("IDC_EDIT_ADDRESS");
    EXPECT_EQ(name->text(), "Hartwell Heat Treatment Ltd");
    EXPECT_EQ(address->toPlainText(), "Unit 4, Forge Lane\nSheffield S9 2RT");
    EXPECT_FALSE(w.survey->IsModified());  // loading is no edit
    w.Snapshot("setup_0_company");

    // A profile with other texts loads without marking the survey; typing marks it.
    w.Show(1);
    w.survey->CompanyName = "Other";
    w.Show(0);
    EXPECT_EQ(name->text(), "Other");
    EXPECT_FALSE(w.survey->IsModified());
    QTest::keyClicks(name, " Ltd");
    EXPECT_TRUE(w.survey->IsModified());
    address->setPlainText("Line 1\nLine 2");
    w.Find<QLineEdit>("IDC_EDIT_HEADER_LINE_2")->setText("Second");
    w.Show(1);
    EXPECT_EQ(w.survey->CompanyName, "Other Ltd");
    EXPECT_EQ(w.survey->CompanyAddress, "Line 1\r\nLine 2");  // Windows line ends, as stored profiles have them
    EXPECT_EQ(w.survey->CompanyInfo2, "Second");

    // Clear all data, then another tab: all four fields empty.
    w.Show(0);
    w.survey->ClearModified();
    w.Find<QPushButton>("IDC_BUTTON_CLEAR_ALL_DATA")->click();
    EXPECT_TRUE(w.survey->IsModified());
    w.Show(3);
    EXPECT_EQ(w.survey->CompanyName + w.survey->CompanyAddress + w.survey->CompanyInfo1 + w.survey->CompanyInfo2, "");
}

// Company texts longer than a line box lets anyone type (a name or header line pasted from a
// document, a profile from elsewhere) come back whole after a visit, and the visit is no edit.
TEST(CompanyDetailsTab, StoredTextsLongerThanTheTypingLimitSurviveAVisit)
{
    Window w;
    ASSERT_NE(w.frame, nullptr);
    const std::string name(40000, 'N');
    const std::string line1 = std::string(33000, 'a') + "\u00E9";
    const std::string line2(32768, 'b');
    w.Show(1);
    w.survey->CompanyName = name;
    w.survey->CompanyInfo1 = line1;
    w.survey->CompanyInfo2 = line2;
    w.survey->ClearModified();
    w.Show(0);
    w.Show(1);  // the company tab stores
    EXPECT_EQ(w.survey->CompanyName.size(), name.size());
    EXPECT_EQ(w.survey->CompanyName, name);
    EXPECT_EQ(w.survey->CompanyInfo1, line1);
    EXPECT_EQ(w.survey->CompanyInfo2, line2);
    EXPECT_FALSE(w.survey->IsModified());
}

TEST(LocalizationTab, PrecisionLanguagesAndTypedUnits)
{
    Window w;
    ASSERT_NE(w.frame, nullptr);
    w.survey->UILanguage = "ENGLISH";          // another case selects the entry
    w.survey->ReportLanguage = "Volapuek";     // unknown: the first report language
    w.survey->TemperatureUnit = "°F";
    w.Show(1);
    auto* ui = w.Find<QComboBox>("IDC_COMBO_UI_LANGUAGE");
    auto* report = w.Find<QComboBox>("IDC_COMBO_REPORT_LANGUAGE");
    auto* unit = w.Find<QComboBox>("IDC_COMBO_TEMPERATURE_UNITS");
    auto* precision = w.Find<QLineEdit>("IDC_EDIT_FLOAT_PRECISION");
    ASSERT_GT(ui->count(), 0);
    EXPECT_EQ(ui->currentText(), "English");
    EXPECT_EQ(report->currentIndex(), 0);
    EXPECT_EQ(unit->currentText(), "°F");
    EXPECT_GE(w.Find<QComboBox>("IDC_COMBO_DATE_FORMAT")->count(), 3);
    EXPECT_FALSE(w.survey->IsModified());
    w.Snapshot("setup_1_localization");

    // Precision: 12 becomes 1, 0 stays 0, an empty box gives 0.
    struct Case {
        const char* typed;
        const char* shown;
        int taken;
    } cases[] = {{"12", "1", 1}, {"0", "0", 0}, {"", "0", 0}, {"7", "7", 7}};
    for (const Case& c : cases) {
        precision->setText(c.typed);
        w.Find<QPushButton>("IDC_BTN_APPLY")->click();
        EXPECT_EQ(precision->text(), c.shown) << c.typed;
        EXPECT_EQ(Localization::GetInst()->GetFloatPrecision(), c.taken) << c.typed;
    }
    EXPECT_TRUE(w.survey->IsModified());
    EXPECT_EQ(w.survey->ReportLanguage, report->itemText(0).toStdString());

    // A loaded profile's precision shows the next time the tab is shown.
    Localization::GetInst()->SetFloatPrecision(3);
    w.Show(0);
    w.Show(1);
    EXPECT_EQ(precision->text(), "3");

    // A unit typed by hand marks the survey and reaches the survey, Localization and the profile.
    w.survey->ClearModified();
    unit->setEditText("K");
    EXPECT_TRUE(w.survey->IsModified());
    w.Find<QPushButton>("IDC_BTN_APPLY")->click();
    EXPECT_EQ(w.survey->TemperatureUnit, "K");
    EXPECT_EQ(w.survey->GetProfile().TemperatureUnit, "K");
    EXPECT_EQ(w.survey->DisplayLanguage, "English");
}

// A language chosen on the tab and applied reaches the main window's own texts too: the status
// bar and the button that shows the navigation pane again kept the language before.
TEST(LocalizationTab, AnAppliedLanguageReachesTheWindowsOwnTexts)
{
    Window w;
    ASSERT_NE(w.frame, nullptr);
    w.Show(1);
    auto* ui = w.Find<QComboBox>("IDC_COMBO_UI_LANGUAGE");
    QToolBar* pinBar = w.frame->findChild<QToolBar*>();
    ASSERT_NE(pinBar, nullptr);
    ASSERT_FALSE(pinBar->actions().isEmpty());
    const struct {
        const char* language;
        const char* ready;
        const char* showPane;
    } cases[] = {
        {"German", "Bereit", "Navigationsbereich zeigen"},
        {"English", "Ready", "Show the navigation pane"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        ui->setCurrentIndex(ui->findText(c.language));
        ASSERT_EQ(ui->currentText(), c.language);
        w.Find<QPushButton>("IDC_BTN_APPLY")->click();
        EXPECT_EQ(w.frame->statusBar()->currentMessage().toStdString(), c.ready);
        EXPECT_EQ(pinBar->actions().front()->toolTip().toStdString(), c.showPane);
    }
}

// A precision typed without pressing Apply is kept as the formats beside it are: leaving the tab
// takes it, and closing asks before it is lost. It was dropped without a word, and the next visit
// showed the old precision again.
TEST(LocalizationTab, APrecisionTypedWithoutApplyIsKept)
{
    Window w;
    ASSERT_NE(w.frame, nullptr);
    Localization::GetInst()->SetFloatPrecision(1);
    w.Show(1);
    w.Show(0);
    EXPECT_EQ(Localization::GetInst()->GetFloatPrecision(), 1) << "a visit without an edit keeps it";
    w.Show(1);
    w.survey->ClearModified();
    auto* precision = w.Find<QLineEdit>("IDC_EDIT_FLOAT_PRECISION");
    precision->selectAll();
    QTest::keyClicks(precision, "3");
    EXPECT_TRUE(w.survey->IsModified());
    w.Show(0);
    EXPECT_EQ(Localization::GetInst()->GetFloatPrecision(), 3);
    w.Show(1);
    EXPECT_EQ(precision->text(), "3");
    Localization::GetInst()->SetFloatPrecision(1);
}

// A logo path longer than the path box lets anyone type survives a visit whole, and the rows'
// clear buttons show the clear icon even where the desktop theme has none.
TEST(LogoTab, LongStoredPathsSurviveAndRowsClearWithTheIcon)
{
    Window w;
    ASSERT_NE(w.frame, nullptr);
    const std::string longPath = "/logos/" + std::string(40000, 'p') + ".bmp";
    w.survey->LogoList = {{0, 1, longPath}};
    w.survey->ClearModified();
    w.Show(2);
    for (int row = 1; row <= 3; ++row) {
        auto* clear = w.Find<QToolButton>(("IDC_BTN_CLEAR_LOGO_" + std::to_string(row)).c_str());
        ASSERT_NE(clear, nullptr) << row;
        EXPECT_FALSE(clear->icon().isNull()) << row;
    }
    w.Show(0);
    ASSERT_FALSE(w.survey->LogoList.empty());
    EXPECT_EQ(w.survey->LogoList[0].Path, longPath);
}

TEST(LogoTab, FootersFollowTheCorrectionsAndStoreThreeLogos)
{
    Window w;
    ASSERT_NE(w.frame, nullptr);
    w.survey->LogoList = {{1, 1, "/tmp/first.bmp"}, {1, 0, "/tmp/later.jpg"}, {7, 1, "/tmp/skipped.jpg"}};
    w.survey->FooterLeft = "Vesk 2.0\r\nPage footer";
    struct Case {
        int tc, instrument;
        const char* footer;
    } cases[] = {
        {0, 0, "Readings are not corrected."},
        {1, 0, "Readings are corrected for the thermocouple calibration."},
        {0, 1, "Readings are corrected for the instrument calibration."},
        {1, 1, "Readings are corrected for the thermocouple and instrument calibrations."},
        {2, 0, "Readings are corrected for the thermocouple calibration."},  // a switch is 0 or 1
    };
    for (const Case& c : cases) {
        w.survey->UseTcCorrection = c.tc;
        w.survey->UseInstrumentCorrection = c.instrument;
        w.Show(0);
        w.Show(2);
        EXPECT_EQ(w.survey->FooterRight, c.footer) << c.tc << c.instrument;
        EXPECT_EQ(w.Find<QPlainTextEdit>("IDC_EDIT_CONNECTION_FACTOR")->toPlainText(), c.footer);
    }
    EXPECT_FALSE(w.survey->IsModified());
    EXPECT_EQ(w.Find<QLineEdit>("IDC_EDIT_LOGO_2")->text(), "/tmp/later.jpg");  // the later entry wins
    EXPECT_FALSE(w.Find<QCheckBox>("IDC_CHECK_LOGO_2")->isChecked());
    EXPECT_EQ(w.Find<QPlainTextEdit>("IDC_EDIT_SOFTWARE_VERSION")->toPlainText(), "Vesk 2.0\nPage footer");
    w.Snapshot("setup_2_logos");

    auto owned = std::make_unique<VeskPrompt::CScriptedPrompt>();
    VeskPrompt::CScriptedPrompt* prompt = owned.get();
    prompt->AnswerPath("").AnswerPath("/tmp/front.jpg");
    const VeskPrompt::ScopedPrompt scoped(std::move(owned));
    w.Find<QToolButton>("IDC_BTN_BROWSE_LOGO_1")->click();  // cancelled: nothing changes
    EXPECT_FALSE(w.Find<QCheckBox>("IDC_CHECK_LOGO_1")->isChecked());
    EXPECT_FALSE(w.survey->IsModified());
    w.Find<QToolButton>("IDC_BTN_BROWSE_LOGO_1")->click();
    EXPECT_TRUE(w.Find<QCheckBox>("IDC_CHECK_LOGO_1")->isChecked());
    EXPECT_TRUE(w.survey->IsModified());
    EXPECT_TRUE(prompt->LastFilter().contains("*.jpeg"));
    w.Find<QToolButton>("IDC_BTN_CLEAR_LOGO_2")->click();
    w.Find<QCheckBox>("IDC_CHECK_LOGO_3")->setChecked(true);  // checked with an empty path is allowed

    w.Show(3);
    using Logo = ReportTessel::VeskReportDef::LogoParam;
    const std::vector<Logo> expected = {{0, 1, "/tmp/front.jpg"}, {1, 0, ""}, {2, 1, ""}};
    EXPECT_EQ(w.survey->LogoList, expected);
    EXPECT_EQ(w.survey->FooterLeft, "Vesk 2.0\r\nPage footer");

    // No logos at all: three empty rows, stored as three entries.
    w.survey->LogoList.clear();
    w.Show(2);
    w.Show(0);
    ASSERT_EQ(w.survey->LogoList.size(), 3u);
    EXPECT_EQ(w.survey->LogoList[2], (Logo{2, 0, ""}));

    // Without a footer row the right footer is empty.
    auto exec = [](const char* sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((DataFolder() + "/vesk.data").c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    };
    exec("CREATE TABLE SavedFooter AS SELECT * FROM VeFooterRightText; DELETE FROM VeFooterRightText;");
    w.Show(2);
    EXPECT_EQ(w.survey->FooterRight, "");
    EXPECT_EQ(w.Find<QPlainTextEdit>("IDC_EDIT_CONNECTION_FACTOR")->toPlainText(), "");
    exec("INSERT INTO VeFooterRightText SELECT * FROM SavedFooter; DROP TABLE SavedFooter;");
}

// A logo was picked from BMP and JPEG files only, under English filter names: a company's PNG logo,
// which the report prints, was hidden behind "All Files". Logos are picked as every other picture.
TEST(LogoTab, LogosArePickedFromEveryFormTheReportReads)
{
    Window w;
    ASSERT_NE(w.frame, nullptr);
    w.Show(2);
    auto owned = std::make_unique<VeskPrompt::CScriptedPrompt>();
    VeskPrompt::CScriptedPrompt* prompt = owned.get();
    prompt->AnswerPath("/logos/company.png");
    const VeskPrompt::ScopedPrompt scoped(std::move(owned));
    w.Find<QToolButton>("IDC_BTN_BROWSE_LOGO_2")->click();
    EXPECT_EQ(w.Find<QLineEdit>("IDC_EDIT_LOGO_2")->text(), "/logos/company.png");
    EXPECT_EQ(prompt->LastFilter().toStdString(), "Pictures (JPEG, PNG, GIF, BMP) (*.jpg *.jpeg *.png *.gif *.bmp);;All files (*)");
}

TEST(CompanyAndLogoTabs, TextsComeBackAsStoredAndTypedTextIsKept)
{
    Window w;
    ASSERT_NE(w.frame, nullptr);
    // Shown and left again without an edit, each text must come back byte for byte.
    const char* const texts[] = {
        "12\u00A0rue de la Paix",                          // no-break space, as French addresses have
        "12\u00A0rue de la Paix\r\n75002\u00A0Paris",       // and across Windows line ends
        "Unit 4\r\n\r\nSheffield\r\n",                       // empty and trailing lines
        "Vesk\u00A05.1 \u2028 build\u00A07",                // a line separator inside a line
    };
    for (const char* text : texts) {
        w.Show(1);
        w.survey->CompanyAddress = text;
        w.survey->FooterLeft = text;
        w.survey->ClearModified();
        w.Show(0);
        w.Show(2);  // the company tab stores
        w.Show(1);  // the logo tab stores
        EXPECT_EQ(w.survey->CompanyAddress, text);
        EXPECT_EQ(w.survey->FooterLeft, text);
        EXPECT_FALSE(w.survey->IsModified()) << text;
    }

    // Typed no-break spaces are kept too, in every box.
    w.Show(0);
    auto* address = w.Find<QPlainTextEdit>("IDC_EDIT_ADDRESS");
    address->clear();
    QTest::keyClicks(address, QString::fromUtf8("3\u00A0place Bellecour"));
    w.Show(2);
    EXPECT_EQ(w.survey->CompanyAddress, "3\u00A0place Bellecour");
    for (const char* name : {"IDC_EDIT_SOFTWARE_VERSION", "IDC_EDIT_CONNECTION_FACTOR"}) {
        auto* footer = w.Find<QPlainTextEdit>(name);
        footer->clear();
        QTest::keyClicks(footer, QString::fromUtf8("Vesk\u00A05.1"));
    }
    w.Show(3);
    EXPECT_EQ(w.survey->FooterLeft, "Vesk\u00A05.1");
    EXPECT_EQ(w.survey->FooterRight, "Vesk\u00A05.1");
}

TEST(SetupNotesTab, AddRemoveMoveAndEnter)
{
    Window w;
    ASSERT_NE(w.frame, nullptr);
    w.Show(3);
    auto* page = w.Page<CISSetupNotes>();
    CFListCtrl* grid = page->Grid();
    EXPECT_EQ(grid->GetChildCount(fl::kRoot), 2);
    EXPECT_TRUE(page->NextButton()->isVisible());
    EXPECT_EQ(grid->GetColumnHeading(0), "Preset setup notes");
    auto* note = w.Find<QLineEdit>("IDC_EDIT_NOTE");

    page->Add();  // empty: nothing
    EXPECT_EQ(grid->GetChildCount(fl::kRoot), 2);
    EXPECT_FALSE(w.survey->IsModified());
    note->setFocus();
    QTest::keyClicks(note, "Door seals checked.");
    QTest::keyClick(note, Qt::Key_Return);
    EXPECT_EQ(note->text(), "");
    EXPECT_EQ(grid->GetChildCount(fl::kRoot), 3);
    EXPECT_TRUE(w.survey->IsModified());
    w.Snapshot("setup_3_notes");

    // Moving the first row up changes nothing; down swaps.
    w.survey->ClearModified();
    const FLHandle first = grid->GetChildRow(fl::kRoot, 0);
    grid->SetFocusCell(first, 0, 1);
    page->Move(true);
    EXPECT_FALSE(w.survey->IsModified());
    page->Move(false);
    EXPECT_TRUE(w.survey->IsModified());
    page->Remove();  // the focused note (first one, now second)
    w.Show(4);
    EXPECT_EQ(w.survey->GlobalSetupNotes,
              (std::vector<std::string>{"Furnace empty during the survey.", "Door seals checked."}));
}

TEST(SurveyEngineersTab, NamesListAndColumnWidth)
{
    Window w;
    ASSERT_NE(w.frame, nullptr);
    w.Show(4);
    auto* page = w.Page<CISSurveyEngineers>();
    CListISSetupNotes* list = page->List();
    auto* name = w.Find<QLineEdit>("IDC_EDIT_SURVEY_ENGINEER");
    EXPECT_EQ(list->topLevelItemCount(), 3);
    EXPECT_EQ(list->headerItem()->text(0), "List of names");
    w.Snapshot("setup_4_engineers");

    // 16 names fit; with 17 the column gives way to the scroll bar.
    for (int i = 0; i < 13; ++i) {
        name->setText(QString("Engineer %1").arg(i));
        page->Add();
    }
    ASSERT_EQ(list->topLevelItemCount(), 16);
    const int wide = list->columnWidth(0);
    name->setText("Engineer 13");
    page->Add();
    EXPECT_EQ(list->columnWidth(0), wide - 17);

    // Empty adds nothing; a name twice gives two entries.
    w.survey->ClearModified();
    name->clear();
    page->Add();
    EXPECT_FALSE(w.survey->IsModified());
    name->setText("A. Novak");
    page->Add();
    EXPECT_EQ(list->topLevelItemCount(), 18);

    // A click copies the name; a double click edits, a click on another name commits.
    list->scrollToTop();
    QApplication::processEvents();
    const QRect row1 = list->visualItemRect(list->topLevelItem(1));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row1.center());
    EXPECT_EQ(name->text(), "B. Osei");
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row1.center());
    ASSERT_NE(list->Editor(), nullptr);
    list->Editor()->setText("B. Osei-Mensah");
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->topLevelItem(0)).center());
    EXPECT_EQ(list->Editor(), nullptr);
    EXPECT_EQ(list->topLevelItem(1)->text(0), "B. Osei-Mensah");

    // Three selected names go at once.
    list->clearSelection();
    for (int row : {0, 2, 3}) list->topLevelItem(row)->setSelected(true);
    page->Remove();
    EXPECT_EQ(list->topLevelItemCount(), 15);
    w.Show(0);
    ASSERT_EQ(w.survey->EngineerList.size(), 15u);
    EXPECT_EQ(w.survey->EngineerList.front(), "B. Osei-Mensah");
    EXPECT_EQ(w.survey->EngineerList.back(), "A. Novak");
}

// A name being renamed in the list when the engineer moves to another page is kept, as a click on
// the list would have kept it, and counts as a change; shown again, the list has it.
TEST(SurveyEngineersTab, ARenameInProgressIsKeptWhenThePageIsLeft)
{
    Window w;
    ASSERT_NE(w.frame, nullptr);
    w.Show(4);
    auto* page = w.Page<CISSurveyEngineers>();
    ASSERT_NE(page, nullptr);
    CListISSetupNotes* list = page->List();
    ASSERT_EQ(list->topLevelItemCount(), 3);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->topLevelItem(2)).center());
    ASSERT_NE(list->Editor(), nullptr);
    list->Editor()->selectAll();
    QTest::keyClicks(list->Editor(), "C. Lindqvist-Berg");
    w.Show(0);
    EXPECT_EQ(w.survey->EngineerList,
              (std::vector<std::string>{"A. Novak", "B. Osei", "C. Lindqvist-Berg"}));
    EXPECT_TRUE(w.survey->IsModified());
    w.Show(4);
    EXPECT_EQ(list->Editor(), nullptr);
    EXPECT_EQ(list->topLevelItem(2)->text(0), "C. Lindqvist-Berg");
}

// The engineer the survey names, renamed in the list of names (a spelling put right), stays the
// survey's engineer under the new name: the welcome page shows it and stores it back, so the
// report prints it, instead of the survey silently losing its engineer.
TEST(SurveyEngineersTab, RenamingTheSurveysEngineerKeepsItTheSurveysEngineer)
{
    Window w;
    ASSERT_NE(w.frame, nullptr);
    w.survey->Engineer = "B. Osei";
    w.Show(4);
    CListISSetupNotes* list = w.Page<CISSurveyEngineers>()->List();
    ASSERT_EQ(list->topLevelItemCount(), 3);
    struct Case {
        int row;
        const char* typed;
        const char* engineer;
    } cases[] = {
        {1, "B. Osei-Mensah", "B. Osei-Mensah"},  // the survey's engineer: follows
        {0, "A. Novák", "B. Osei-Mensah"},        // another name: the survey's engineer stays
    };
    for (const Case& c : cases) {
        list->OpenEditor(c.row);
        ASSERT_NE(list->Editor(), nullptr);
        list->Editor()->setText(QString::fromUtf8(c.typed));
        // Committed by leaving the tab; the welcome page then loads and stores the survey.
        w.frame->NavigationPane()->SelectStep(Step::Welcome, -1);
        QApplication::processEvents();
        EXPECT_EQ(w.Find<QComboBox>("IDC_COMBO_SURVEY_ENGINEER")->currentText().toStdString(), c.engineer) << c.typed;
        w.Show(4);
        EXPECT_EQ(w.survey->Engineer, c.engineer) << c.typed;
    }
    EXPECT_EQ(w.survey->EngineerList, (std::vector<std::string>{"A. Novák", "B. Osei-Mensah", "C. Lindqvist"}));
}

// The same rename made in the welcome page's dialog of engineers: the survey's engineer follows
// it there too, and a removed or untouched name leaves the survey's engineer alone.
TEST(WelcomePage, RenamingTheSurveysEngineerInTheDialogKeepsItChosen)
{
    Window w;
    ASSERT_NE(w.frame, nullptr);
    w.survey->Engineer = "B. Osei";
    w.frame->NavigationPane()->SelectStep(Step::Welcome, -1);
    QApplication::processEvents();
    auto* page = w.Page<CDlgWelcomeDataEntry>();
    ASSERT_NE(page, nullptr);
    auto previous = CDlgWelcomeDataEntry::RunDialog;
    CDlgWelcomeDataEntry::RunDialog = [](QDialog& dialog) {
        auto* engineers = qobject_cast<CListEngineersUsers*>(&dialog);
        if (engineers == nullptr) return static_cast<int>(QDialog::Rejected);
        dialog.show();
        CFListCtrl* grid = engineers->Grid();
        // The first row goes; the second, the survey's engineer, is renamed.
        grid->SetFocusCell(grid->GetChildRow(fl::kRoot, 0), 0, 1);
        engineers->Remove();
        grid->SetFocusCell(grid->GetChildRow(fl::kRoot, 0), 0, 1);
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_F2);
        auto* edit = qobject_cast<QLineEdit*>(grid->EditorWindow());
        if (edit == nullptr) return static_cast<int>(QDialog::Rejected);
        edit->setText("B. Osei-Mensah");
        QTest::keyClick(edit, Qt::Key_Return);
        engineers->OnOK();
        return engineers->result();
    };
    page->OnEditEngineers();
    CDlgWelcomeDataEntry::RunDialog = previous;
    EXPECT_EQ(w.survey->EngineerList, (std::vector<std::string>{"B. Osei-Mensah", "C. Lindqvist"}));
    EXPECT_EQ(w.Find<QComboBox>("IDC_COMBO_SURVEY_ENGINEER")->currentText(), "B. Osei-Mensah");
    w.Show(0);
    EXPECT_EQ(w.survey->Engineer, "B. Osei-Mensah");
}

// ---- welcome page ------------------------------------------------------------------------------------

TEST(WelcomePage, LoadsTheSurveyAndStoresItBack)
{
    Window w;
    ASSERT_NE(w.frame, nullptr);
    w.survey->TemperatureRangeList.clear();
    w.survey->SurveyDate = SYSTEMTIME{1970, 2, 0, 1, 0, 0, 0, 0};
    w.survey->CustomerName = "Kestrel Forgings";
    w.survey->ApplianceId = "F-12";
    w.survey->Engineer = "b. osei";  // matched without regard to case
    w.survey->Result = 2;
    w.survey->ClearModified();
    w.frame->NavigationPane()->SelectStep(Step::Welcome, -1);
    QApplication::processEvents();
    auto* page = w.Page<CDlgWelcomeDataEntry>();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(page->isVisible());
    auto* classes = w.Find<QTreeWidget>("IDC_LIST_EQUIPMENT_CLASSES");
    ASSERT_EQ(classes->topLevelItemCount(), 1);
    EXPECT_EQ(classes->topLevelItem(0)->text(0), "<no class>");
    EXPECT_EQ(w.Find<QLineEdit>("IDC_EDIT_CUSTOMER")->text(), "Kestrel Forgings");
    EXPECT_EQ(w.Find<QComboBox>("IDC_COMBO_SURVEY_ENGINEER")->currentText(), "B. Osei");
    EXPECT_EQ(w.Find<QComboBox>("IDC_COMBO_SURVEY_RESULT")->currentData().toInt(), 2);
    EXPECT_FALSE(w.survey->IsModified());
    // A due date before 1971 is not set and shows so, as the report prints it: no date is made up.
    EXPECT_EQ(w.survey->SurveyDate.wYear, 1970);
    EXPECT_EQ(w.Find<QDateTimeEdit>("IDC_DATE_NEXT_SURVEY_DUE")->text(), "Not set");
    w.Snapshot("welcome_page");

    // Classes with and without lower limits.
    TemperatureRange open{TemperatureRange::NO_LIMIT, 200.0, "A", 5.0, TemperatureRange::NO_LIMIT};
    TemperatureRange closed{300.0, 500.0, "B", 3.0, -2.0};
    w.survey->TemperatureRangeList = {closed, open};
    Localization::GetInst()->SetFloatPrecision(1);
    page->LoadPage();
    ASSERT_EQ(classes->topLevelItemCount(), 2);
    EXPECT_EQ(classes->topLevelItem(0)->text(1), "");
    EXPECT_EQ(classes->topLevelItem(0)->text(3), "[Min, 5.0]");
    EXPECT_EQ(classes->topLevelItem(1)->text(3), "[-2.0, 3.0]");

    // Choosing an engineer fills an empty "generated by"; a typed name is not kept.
    auto* engineer = w.Find<QComboBox>("IDC_COMBO_SURVEY_ENGINEER");
    auto* generatedBy = w.Find<QLineEdit>("IDC_EDIT_REPORT_GENERATED_BY");
    generatedBy->clear();
    engineer->setCurrentIndex(2);
    emit engineer->activated(2);
    EXPECT_EQ(generatedBy->text(), "C. Lindqvist");
    EXPECT_TRUE(w.survey->IsModified());
    w.Find<QLineEdit>("IDC_EDIT_CERTIFICATE_NO")->setText("SAT-0042");
    w.frame->NavigationPane()->SelectStep(Step::InitialSetup, 0);
    QApplication::processEvents();
    EXPECT_EQ(w.survey->Engineer, "C. Lindqvist");
    EXPECT_EQ(w.survey->ReportNumber, "SAT-0042");
    EXPECT_EQ(w.survey->Result, 2);
    EXPECT_EQ(w.survey->TemperatureRangeList.size(), 2u);
    EXPECT_EQ(w.survey->TemperatureRangeList[0].Class, "A");  // sorted by class

    w.frame->NavigationPane()->SelectStep(Step::Welcome, -1);
    QApplication::processEvents();
    engineer->setEditText("Typed Only");
    page->OnClearAllData();
    EXPECT_EQ(w.Find<QLineEdit>("IDC_EDIT_CUSTOMER")->text(), "");
    EXPECT_EQ(classes->topLevelItemCount(), 2);  // the classes stay
    page->StorePage();
    EXPECT_EQ(w.survey->Engineer, "");
    EXPECT_EQ(w.survey->Result, 2);
}

// An engineer typed into the box instead of picked from its list is an edit of the survey: the
// name of a listed engineer, typed in any letter case, chooses that engineer; any other text
// leaves the survey without one. Either way closing asks before the change is lost or kept.
TEST(WelcomePage, AnEngineerTypedByHandIsAnEditOfTheSurvey)
{
    Window w;
    ASSERT_NE(w.frame, nullptr);
    const struct {
        const char* typed;
        const char* stored;
    } cases[] = {
        {"C. Lindqvist", "C. Lindqvist"},
        {"b. osei", "B. Osei"},
        {"Not listed", ""},
    };
    for (const auto& c : cases) {
        w.survey->Engineer = "A. Novak";
        w.survey->ClearModified();
        w.frame->NavigationPane()->SelectStep(Step::Welcome, -1);
        QApplication::processEvents();
        auto* engineer = w.Find<QComboBox>("IDC_COMBO_SURVEY_ENGINEER");
        ASSERT_EQ(engineer->currentText(), "A. Novak");
        engineer->lineEdit()->selectAll();
        QTest::keyClicks(engineer->lineEdit(), c.typed);
        EXPECT_TRUE(w.survey->IsModified()) << c.typed;
        w.frame->NavigationPane()->SelectStep(Step::InitialSetup, 0);
        QApplication::processEvents();
        EXPECT_EQ(w.survey->Engineer, c.stored) << c.typed;
    }
}

// The customer's address comes back from the page as it was stored: no-break spaces and Windows
// line ends included.
TEST(WelcomePage, TheCustomerAddressComesBackAsStored)
{
    Window w;
    ASSERT_NE(w.frame, nullptr);
    const std::string address = "12\u00A0rue de la Paix\r\n75002\u00A0Paris";
    w.survey->CustomerAddress = address;
    w.survey->ClearModified();
    w.frame->NavigationPane()->SelectStep(Step::Welcome, -1);
    QApplication::processEvents();
    ASSERT_NE(w.Page<CDlgWelcomeDataEntry>(), nullptr);
    w.frame->NavigationPane()->SelectStep(Step::InitialSetup, 0);
    QApplication::processEvents();
    EXPECT_EQ(w.survey->CustomerAddress, address);
    EXPECT_FALSE(w.survey->IsModified());
}

// A stored text longer than a box's typing limit (from the central database or another PC) is
// shown and stored back whole; typing into a box with a short text is still limited.
TEST(WelcomePage, StoredTextsLongerThanTheTypingLimitsAreKept)
{
    Window w;
    ASSERT_NE(w.frame, nullptr);
    const std::string customer = "Kestrel Forgings and Heat Treatment Services of the North Ltd";  // 61
    const std::string specification(70, 'S');
    w.survey->CustomerName = customer;
    w.survey->TestSpecification = specification;
    w.survey->ApplianceId = "F-12";
    w.survey->ClearModified();
    w.frame->NavigationPane()->SelectStep(Step::Welcome, -1);
    QApplication::processEvents();
    ASSERT_NE(w.Page<CDlgWelcomeDataEntry>(), nullptr);
    EXPECT_EQ(w.Find<QLineEdit>("IDC_EDIT_CUSTOMER")->text().toStdString(), customer);
    auto* appliance = w.Find<QLineEdit>("IDC_EDIT_APPLIANCE_ID");
    appliance->clear();
    QTest::keyClicks(appliance, QString(50, 'A'));
    EXPECT_EQ(appliance->text().size(), 40);
    w.frame->NavigationPane()->SelectStep(Step::InitialSetup, 0);
    QApplication::processEvents();
    EXPECT_EQ(w.survey->CustomerName, customer);
    EXPECT_EQ(w.survey->TestSpecification, specification);
    EXPECT_EQ(w.survey->ApplianceId, std::string(40, 'A'));
}

TEST(WelcomePage, CentralSelectionsComeFirstAndAnUnknownKeyKeepsTheDate)
{
    Window w;
    ASSERT_NE(w.frame, nullptr);
    SelectedAppliance appliance;
    appliance.Id = "Oven 7";
    appliance.Manufacturer = "Thermal Works";
    appliance.FrequencyKey = 9;  // no interval for it
    w.survey->SetSelectedAppliance(appliance);
    w.survey->SetSelectedCustomer({"Central Customer", "Dock 3"});
    w.survey->SetSelectedSatNumber("SAT-77");
    w.survey->SurveyDate = SYSTEMTIME{2030, 5, 0, 5, 9, 0, 0, 0};
    w.frame->NavigationPane()->SelectStep(Step::Welcome, -1);
    QApplication::processEvents();
    EXPECT_EQ(w.Find<QLineEdit>("IDC_EDIT_APPLIANCE_ID")->text(), "Oven 7");
    EXPECT_EQ(w.Find<QLineEdit>("IDC_EDIT_CUSTOMER")->text(), "Central Customer");
    EXPECT_EQ(w.Find<QLineEdit>("IDC_EDIT_CERTIFICATE_NO")->text(), "SAT-77");
    EXPECT_EQ(w.survey->SurveyDate.wYear, 2030);  // kept, not invented
    EXPECT_EQ(w.survey->SurveyDate.wMonth, 5);

    // A known key recomputes the date from today on every showing.
    appliance.FrequencyKey = 1;
    w.survey->SetSelectedAppliance(appliance);
    w.frame->NavigationPane()->SelectStep(Step::InitialSetup, 0);
    w.frame->NavigationPane()->SelectStep(Step::Welcome, -1);
    QApplication::processEvents();
    const QDate week = QDate::currentDate().addDays(7);
    EXPECT_EQ(w.survey->SurveyDate.wDay, week.day());
    EXPECT_EQ(w.survey->SurveyDate.wMonth, week.month());
    w.survey->ClearSelections();
}

TEST(WelcomePage, DialogsEditClassesAndEngineers)
{
    Window w;
    ASSERT_NE(w.frame, nullptr);
    w.frame->NavigationPane()->SelectStep(Step::Welcome, -1);
    QApplication::processEvents();
    auto* page = w.Page<CDlgWelcomeDataEntry>();
    ASSERT_NE(page, nullptr);
    auto previous = CDlgWelcomeDataEntry::RunDialog;
    // The engineers dialog: one name added, then OK.
    CDlgWelcomeDataEntry::RunDialog = [](QDialog& dialog) {
        auto* engineers = qobject_cast<CListEngineersUsers*>(&dialog);
        if (engineers == nullptr) return static_cast<int>(QDialog::Rejected);
        engineers->NameBox()->setText("D. Ferreira");
        engineers->Add();
        engineers->OnOK();
        return engineers->result();
    };
    page->OnEditEngineers();
    EXPECT_EQ(w.survey->EngineerList.back(), "D. Ferreira");
    EXPECT_EQ(w.Find<QComboBox>("IDC_COMBO_SURVEY_ENGINEER")->count(), 4);
    // The classes dialog cancelled: nothing changes.
    w.survey->ClearModified();
    CDlgWelcomeDataEntry::RunDialog = [](QDialog&) { return static_cast<int>(QDialog::Rejected); };
    page->OnEditClasses();
    EXPECT_FALSE(w.survey->IsModified());
    CDlgWelcomeDataEntry::RunDialog = previous;
}

// ---- profiles tab and settings editor ----------------------------------------------------------------

namespace {

// Stores a profile of that name (replacing one of the same name) and returns its id.
int StoreProfile(const char* name, const char* description, double threshold = 0, int precision = 1)
{
    std::list<VeskDb::Profile> stored;
    VeskDb::DbGetProfileList(&stored);
    for (const auto& p : stored)
        if (p.Name == name) VeskDb::DbDelProfile(p.PK_Id);
    VeskDb::Profile profile;
    profile.Name = name;
    profile.Description = description;
    profile.MonitoringTreshold = threshold;
    profile.FloatPrecision = precision;
    profile.DateFormat = "dd/MM/yyyy";
    VeskDb::DbSaveProfile(&profile);
    return profile.PK_Id;
}

VeskDb::Profile StoredProfile(const std::string& name)
{
    std::list<VeskDb::Profile> stored;
    VeskDb::DbGetProfileList(&stored);
    for (auto& p : stored)
        if (p.Name == name) return p;
    return {};
}

QStringList Names(const QTreeWidget* list)
{
    QStringList names;
    for (int row = 0; row < list->topLevelItemCount(); ++row) names << list->topLevelItem(row)->text(0);
    return names;
}

void SelectNames(QTreeWidget* list, const QStringList& names)
{
    list->clearSelection();
    for (int row = 0; row < list->topLevelItemCount(); ++row)
        if (names.contains(list->topLevelItem(row)->text(0))) list->topLevelItem(row)->setSelected(true);
}

void ForgetProfile(const std::string& name);  // below, beside the tests that began it

}  // namespace

// A profile made on a PC whose lexicon holds another language (received from the central
// database or another PC) names a language this lexicon lacks. Loaded, the window keeps the
// English captions and the right footer its English text: no caption shows as its key.
TEST(LocalizationTab, AProfileInALanguageTheLexiconLacksShowsTheEnglishTexts)
{
    Window w;
    ASSERT_NE(w.frame, nullptr);
    auto store = [](const char* name, const char* language) {
        StoreProfile(name, "received");
        VeskDb::Profile profile = StoredProfile(name);
        profile.UiLanguage = language;
        profile.ReportLanguage = language;
        VeskDb::DbReplaceProfile(profile.PK_Id, &profile);
    };
    store("Received here", "English");
    store("Received elsewhere", "Klingon");
    struct Seen {
        QStringList captions;
        std::string footer;
    };
    auto look = [&w](const char* profile) {
        w.survey->LoadProfile(profile);
        w.Show(0);
        w.Show(2);
        Seen seen;
        seen.captions = TabTexts(w.Tabs());
        for (const QLabel* label : w.host->findChildren<QLabel*>()) seen.captions << label->text();
        for (const QAbstractButton* button : w.host->findChildren<QAbstractButton*>()) seen.captions << button->text();
        for (const QGroupBox* group : w.host->findChildren<QGroupBox*>()) seen.captions << group->title();
        seen.footer = w.survey->FooterRight;
        return seen;
    };
    const Seen english = look("Received here");
    ASSERT_TRUE(english.captions.contains("Co&mpany name")) << english.captions.join(" | ").toStdString();
    ASSERT_EQ(english.footer, "Readings are not corrected.");
    const Seen lacking = look("Received elsewhere");
    EXPECT_EQ(w.survey->DisplayLanguage, "Klingon");  // the profile keeps the language it names
    EXPECT_EQ(lacking.captions.join(" | ").toStdString(), english.captions.join(" | ").toStdString());
    EXPECT_EQ(lacking.footer, english.footer);
    EXPECT_EQ(w.Find<QPlainTextEdit>("IDC_EDIT_CONNECTION_FACTOR")->toPlainText(), QString::fromStdString(english.footer));
    w.Snapshot("setup_2_logos_unknown_language");

    w.survey->LoadProfile("default");
    for (const char* name : {"Received here", "Received elsewhere"}) VeskDb::DbDelProfile(StoredProfile(name).PK_Id);
}

TEST(ProfilesTab, DeleteAddSaveAndTheDefaultProfile)
{
    Window w;
    ASSERT_NE(w.frame, nullptr);
    // The name this test adds as a new one; another test of the process may have stored it.
    ForgetProfile("Gamma");
    StoreProfile("default", "shipped");
    StoreProfile("Alpha", "first");
    StoreProfile("Default", "another case");
    StoreProfile("Beta", "second");
    w.survey->LoadProfile("Beta");
    w.Show(5);
    auto* page = w.Page<CISProfile>();
    ASSERT_NE(page, nullptr);
    CListExistingProfiles* list = page->List();
    EXPECT_TRUE(Names(list).contains("Alpha"));
    EXPECT_EQ(w.Find<QLineEdit>("IDC_EDIT_CURRENT_PROFILE")->text(), "Beta");
    EXPECT_EQ(w.Find<QComboBox>("IDC_COMBO_PROFILES")->currentText(), "Beta");
    w.Snapshot("setup_5_profiles");

    auto owned = std::make_unique<VeskPrompt::CScriptedPrompt>();
    VeskPrompt::CScriptedPrompt* prompt = owned.get();
    const VeskPrompt::ScopedPrompt scoped(std::move(owned));
    prompt->AnswerMessage(QMessageBox::Yes).AnswerMessage(QMessageBox::Yes);
    // "Default" (another case) and "Alpha" go; "default" stops a pass before "Beta".
    SelectNames(list, {"Alpha", "Default"});
    page->OnDelete();
    EXPECT_FALSE(Names(list).contains("Alpha"));
    EXPECT_FALSE(Names(list).contains("Default"));
    SelectNames(list, {"default", "Beta"});
    page->OnDelete();
    EXPECT_EQ(prompt->MessageKeys(),
              QStringList({"DELETE_PROFILE_INFO", "DELETE_PROFILE_INFO", "CANNOT_DELETE_DEFAULT_PROFILE"}));
    EXPECT_TRUE(Names(list).contains("Beta"));
    EXPECT_EQ(StoredProfile("Alpha").Name, "");

    // A pass that "default" cuts short after a deletion still takes the deleted row away.
    StoreProfile("Omega", "before default");
    StoreProfile("default", "shipped");  // now after "Omega"
    w.Show(0);
    w.Show(5);
    prompt->AnswerMessage(QMessageBox::Yes);
    SelectNames(list, {"Omega", "default"});
    page->OnDelete();
    EXPECT_EQ(prompt->MessageKeys().back(), "CANNOT_DELETE_DEFAULT_PROFILE");
    EXPECT_FALSE(Names(list).contains("Omega"));
    EXPECT_TRUE(Names(list).contains("default"));

    // Adding a name that exists is reported; a new name becomes the current profile.
    w.Find<QLineEdit>("IDC_EDIT_NEW_PROFILE_NAME")->setText("beta");
    page->OnAddProfile();
    EXPECT_EQ(prompt->MessageKeys().back(), "PROFILE_NAME_EXISTS");
    w.Find<QLineEdit>("IDC_EDIT_NEW_PROFILE_NAME")->setText("Gamma");
    page->OnAddProfile();
    EXPECT_EQ(w.survey->GetProfile().Name, "Gamma");
    EXPECT_EQ(w.Find<QLineEdit>("IDC_EDIT_NEW_PROFILE_NAME")->text(), "");

    // Saving gives the profile a new id, which the lists take at once.
    page->OnSave();
    bool found = false;
    for (int row = 0; row < list->topLevelItemCount(); ++row)
        if (list->topLevelItem(row)->text(0) == "Gamma") {
            EXPECT_EQ(list->topLevelItem(row)->data(0, Qt::UserRole).toInt(), w.survey->GetProfileId());
            found = true;
        }
    EXPECT_TRUE(found);
    EXPECT_FALSE(w.survey->IsModified());
}

// The database refuses every new row of the profile "Beta", as a full disk or another program's
// lock would, until Allow or the end of the scope (also when an assertion ends the test early).
class RefuseBeta {
public:
    RefuseBeta()
    {
        Exec("CREATE TRIGGER refuse_beta BEFORE INSERT ON Profile WHEN NEW.Name = 'Beta' "
             "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    }
    ~RefuseBeta() { Allow(); }
    RefuseBeta(const RefuseBeta&) = delete;
    RefuseBeta& operator=(const RefuseBeta&) = delete;
    void Allow() { Exec("DROP TRIGGER IF EXISTS refuse_beta"); }

private:
    static void Exec(const char* sql)
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((DataFolder() + "/vesk.data").c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
};

// A save the database refuses is reported, and the survey stays marked modified, so that closing
// still offers to save the changes.
TEST(ProfilesTab, ASaveThatFailsSaysSoAndKeepsTheChanges)
{
    Window w;
    ASSERT_NE(w.frame, nullptr);
    StoreProfile("Beta", "second");
    w.survey->LoadProfile("Beta");
    w.Show(5);
    auto* page = w.Page<CISProfile>();
    ASSERT_NE(page, nullptr);
    auto owned = std::make_unique<VeskPrompt::CScriptedPrompt>();
    VeskPrompt::CScriptedPrompt* prompt = owned.get();
    const VeskPrompt::ScopedPrompt scoped(std::move(owned));
    prompt->AnswerMessage(QMessageBox::Yes).AnswerMessage(QMessageBox::Ok);
    w.survey->CustomerName = "changed";
    w.survey->SetModified();
    RefuseBeta refuse;
    page->OnSave();
    EXPECT_EQ(prompt->MessageKeys(), QStringList({"PROFILE_SAVE_OVER_CURRENT", "PROFILE_SAVE_FAILED"}));
    EXPECT_TRUE(w.survey->IsModified());
    refuse.Allow();
    page->OnSave();
    EXPECT_FALSE(w.survey->IsModified());
    EXPECT_EQ(StoredProfile("Beta").CustomerName, "changed");
}

// A picture picked from a deep folder has a path longer than a profile keeps: saved, it was cut
// and named no file. Saving and adding a profile say which text it is and what to do, store
// nothing, and keep the survey's changes.
TEST(ProfilesTab, ATextTooLongForAProfileIsNamedAndNothingIsStored)
{
    Window w;
    ASSERT_NE(w.frame, nullptr);
    StoreProfile("Beta", "second");
    w.survey->LoadProfile("Beta");
    w.Show(5);
    auto* page = w.Page<CISProfile>();
    ASSERT_NE(page, nullptr);
    SetupTest::Script script;
    const std::string path = "/home/engineer/" + std::string(250, 'd') + "/oven.png";
    w.survey->ThermalImageList = {{1, 1, "front", path}};
    w.survey->SetModified();
    page->OnSave();
    w.Find<QLineEdit>("IDC_EDIT_NEW_PROFILE_NAME")->setText("Müller Öfen Nord");
    page->OnAddProfile();
    ASSERT_EQ(script.prompt->MessageKeys(),
              QStringList({"PROFILE_SAVE_OVER_CURRENT", "MSG_PROFILE_TEXT_TOO_LONG", "MSG_PROFILE_TEXT_TOO_LONG"}));
    for (const VeskPrompt::AskedQuestion& asked : script.prompt->Asked()) {
        if (asked.key == "PROFILE_SAVE_OVER_CURRENT") continue;  // answered Yes: the save goes on
        EXPECT_FALSE(LooksLikeKey(asked.text)) << asked.text.toStdString();
        EXPECT_TRUE(asked.text.contains("/home/engineer/ddd")) << asked.text.toStdString();
        EXPECT_EQ(asked.icon, QMessageBox::Warning);
    }
    EXPECT_TRUE(w.survey->IsModified());
    VeskDb::Profile stored = StoredProfile("Beta");
    ASSERT_EQ(VeskDb::DbBindProfile(&stored), 0);
    EXPECT_EQ(stored.ThermalImageArray.GetCount(), 0u);
    EXPECT_EQ(w.survey->GetProfile().Name, "Beta");
    EXPECT_FALSE(Names(page->List()).contains("Müller Öfen Nord"));
}

namespace {

// Removes every stored profile of that name, whatever its letter case.
void ForgetProfile(const std::string& name)
{
    std::list<VeskDb::Profile> stored;
    VeskDb::DbGetProfileList(&stored);
    for (const auto& p : stored)
        if (QString::fromStdString(p.Name).compare(QString::fromStdString(name), Qt::CaseInsensitive) == 0)
            VeskDb::DbDelProfile(p.PK_Id);
}

}  // namespace

// A new profile the database refuses is not blamed on its name: the message says it was not
// stored and what to do, the typed name stays for another try, and the survey keeps its profile.
TEST(ProfilesTab, AnAddThatCannotBeStoredIsNotCalledATakenName)
{
    Window w;
    ASSERT_NE(w.frame, nullptr);
    ForgetProfile("Beta");
    StoreProfile("default", "shipped");
    w.survey->LoadProfile("default");
    w.Show(5);
    auto* page = w.Page<CISProfile>();
    ASSERT_NE(page, nullptr);
    SetupTest::Script script;
    auto* name = w.Find<QLineEdit>("IDC_EDIT_NEW_PROFILE_NAME");
    {
        RefuseBeta refuse;
        name->setText("Beta");
        page->OnAddProfile();
        ASSERT_EQ(script.prompt->MessageKeys(), QStringList({"PROFILE_ADD_FAILED"}));
        const VeskPrompt::AskedQuestion& asked = script.prompt->Asked().back();
        EXPECT_FALSE(LooksLikeKey(asked.text)) << asked.text.toStdString();
        EXPECT_TRUE(asked.text.contains("data folder")) << asked.text.toStdString();
        EXPECT_EQ(asked.icon, QMessageBox::Critical);
        EXPECT_EQ(name->text(), "Beta");
        EXPECT_EQ(w.survey->GetProfile().Name, "default");
        EXPECT_FALSE(Names(page->List()).contains("Beta"));
    }
    // Once the database takes it, the same press adds it.
    page->OnAddProfile();
    EXPECT_EQ(script.prompt->MessageKeys().size(), 1);
    EXPECT_EQ(w.survey->GetProfile().Name, "Beta");
    EXPECT_TRUE(Names(page->List()).contains("Beta"));
    // A taken name, in another letter case, is still called taken.
    name->setText("BETA");
    page->OnAddProfile();
    EXPECT_EQ(script.prompt->MessageKeys().back(), "PROFILE_NAME_EXISTS");
}

// Spaces around a typed name are not part of it: a name of spaces alone would show as a blank row
// and a blank current profile, and " Beta" beside "Beta" as two profiles of one name.
TEST(ProfilesTab, ANameOfSpacesIsNoNameAndSurroundingSpacesAreDropped)
{
    Window w;
    ASSERT_NE(w.frame, nullptr);
    for (const char* name : {"Beta", "Delta"}) ForgetProfile(name);
    StoreProfile("default", "shipped");
    StoreProfile("Beta", "second");
    w.survey->LoadProfile("default");
    w.Show(5);
    auto* page = w.Page<CISProfile>();
    ASSERT_NE(page, nullptr);
    SetupTest::Script script;
    auto* name = w.Find<QLineEdit>("IDC_EDIT_NEW_PROFILE_NAME");
    const int before = page->List()->topLevelItemCount();

    name->setText("   ");
    page->OnAddProfile();
    EXPECT_EQ(script.prompt->MessageKeys(), QStringList({"PROFILE_NAME_EMPTY"}));
    EXPECT_FALSE(LooksLikeKey(script.prompt->Asked().back().text));
    EXPECT_EQ(page->List()->topLevelItemCount(), before);
    EXPECT_EQ(w.survey->GetProfile().Name, "default");

    name->setText(" beta\t");
    page->OnAddProfile();
    EXPECT_EQ(script.prompt->MessageKeys().back(), "PROFILE_NAME_EXISTS");
    EXPECT_EQ(page->List()->topLevelItemCount(), before);

    name->setText("  Delta  ");
    page->OnAddProfile();
    EXPECT_EQ(script.prompt->MessageKeys().size(), 2);
    EXPECT_EQ(w.survey->GetProfile().Name, "Delta");
    EXPECT_TRUE(Names(page->List()).contains("Delta"));
    EXPECT_EQ(StoredProfile("Delta").Description, "");
    EXPECT_NE(StoredProfile("Delta").PK_Id, 0);
}

// A new profile's name is a stored text too: typing stops where it ends, so the profile is added
// under the name the box shows, not under the part of it that the database kept.
TEST(ProfilesTab, ANewProfileNameStopsWhereAStoredNameEnds)
{
    Window w;
    ASSERT_NE(w.frame, nullptr);
    const QString kept(127, QChar(0x0416));  // two bytes each: 254
    ForgetProfile(kept.toStdString());
    StoreProfile("default", "shipped");
    w.survey->LoadProfile("default");
    w.Show(5);
    auto* page = w.Page<CISProfile>();
    ASSERT_NE(page, nullptr);
    SetupTest::Script script;
    auto* name = w.Find<QLineEdit>("IDC_EDIT_NEW_PROFILE_NAME");
    name->setFocus();
    for (int i = 0; i < 200; ++i) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(QChar(0x0416)));
        QApplication::sendEvent(name, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(QChar(0x0416)));
        QApplication::sendEvent(name, &release);
    }
    EXPECT_EQ(name->text().toStdString(), kept.toStdString());
    page->OnAddProfile();
    EXPECT_TRUE(script.prompt->MessageKeys().isEmpty()) << script.prompt->MessageKeys().join(",").toStdString();
    EXPECT_EQ(w.survey->GetProfile().Name, kept.toStdString());
    EXPECT_EQ(StoredProfile(kept.toStdString()).Name, kept.toStdString());
    EXPECT_TRUE(Names(page->List()).contains(kept));
    w.survey->LoadProfile("default");
    ForgetProfile(kept.toStdString());
}

// Loading another profile over unsaved changes asks first: Cancel keeps the survey as it is, Yes
// saves the changes in the current profile, No drops them; a survey without changes just loads.
TEST(ProfilesTab, LoadingAnotherProfileAsksAboutUnsavedChanges)
{
    Window w;
    ASSERT_NE(w.frame, nullptr);
    ForgetProfile("Alpha");
    ForgetProfile("Beta");
    StoreProfile("Alpha", "first");
    StoreProfile("Beta", "second");
    w.survey->LoadProfile("Alpha");
    w.survey->ClearModified();
    w.Show(5);
    auto* page = w.Page<CISProfile>();
    ASSERT_NE(page, nullptr);
    auto* choice = w.Find<QComboBox>("IDC_COMBO_PROFILES");
    auto* load = w.Find<QPushButton>("IDC_BTN_LOAD_PROFILE");
    ASSERT_NE(load, nullptr);
    const auto loadProfile = [&](const char* name) {
        choice->setCurrentIndex(choice->findText(name));
        QTest::mouseClick(load, Qt::LeftButton);
    };
    SetupTest::Script script;

    w.survey->CustomerName = "Kestrel Forgings";
    w.survey->SetModified();
    script.prompt->AnswerMessage(QMessageBox::Cancel);
    loadProfile("Beta");
    EXPECT_EQ(script.prompt->MessageKeys(), QStringList({"PROFILE_LOAD_UNSAVED_CHANGES"}));
    EXPECT_FALSE(LooksLikeKey(script.prompt->Asked().back().text));
    EXPECT_EQ(w.survey->GetProfile().Name, "Alpha");
    EXPECT_EQ(w.survey->CustomerName, "Kestrel Forgings");
    EXPECT_TRUE(w.survey->IsModified());
    // A box closed without a choice keeps the changes as Cancel does.
    script.prompt->AnswerMessage(QMessageBox::NoButton);
    loadProfile("Beta");
    EXPECT_EQ(w.survey->GetProfile().Name, "Alpha");
    EXPECT_EQ(w.survey->CustomerName, "Kestrel Forgings");

    script.prompt->AnswerMessage(QMessageBox::Yes);
    loadProfile("Beta");
    EXPECT_EQ(StoredProfile("Alpha").CustomerName, "Kestrel Forgings");
    EXPECT_EQ(w.survey->GetProfile().Name, "Beta");
    EXPECT_EQ(w.Find<QLineEdit>("IDC_EDIT_CURRENT_PROFILE")->text(), "Beta");
    EXPECT_FALSE(w.survey->IsModified());

    w.survey->CustomerName = "Dropped";
    w.survey->SetModified();
    script.prompt->AnswerMessage(QMessageBox::No);
    loadProfile("Alpha");
    EXPECT_EQ(StoredProfile("Beta").CustomerName, "");
    EXPECT_EQ(w.survey->GetProfile().Name, "Alpha");
    EXPECT_EQ(w.survey->CustomerName, "Kestrel Forgings");
    EXPECT_FALSE(w.survey->IsModified()) << "the dropped changes are not asked about again";

    // Nothing unsaved: no question before the load.
    const int asked = script.prompt->MessageKeys().size();
    loadProfile("Beta");
    EXPECT_EQ(script.prompt->MessageKeys().mid(asked), QStringList({"PROFILE_LOADED_OK"}));
    EXPECT_EQ(w.survey->GetProfile().Name, "Beta");

    // A save the database refuses is said, and the changes stay with the profile they belong to.
    w.survey->CustomerName = "Kept";
    w.survey->SetModified();
    {
        RefuseBeta refuse;
        script.prompt->AnswerMessage(QMessageBox::Yes);
        loadProfile("Alpha");
        EXPECT_EQ(script.prompt->MessageKeys().back(), "PROFILE_SAVE_FAILED");
        EXPECT_EQ(w.survey->GetProfile().Name, "Beta");
        EXPECT_EQ(w.survey->CustomerName, "Kept");
        EXPECT_TRUE(w.survey->IsModified());
    }
}

// What is typed or pasted into a box whose text a profile stores stops where a stored text ends
// (254 bytes, line breaks as CR LF), by whole characters: the profile saved and loaded again gives
// back what the boxes showed, where it used to give back a text cut short without a word.
TEST(CompanyAndLogoTabs, TypingStopsWhereAStoredTextEnds)
{
    Window w;
    ASSERT_NE(w.frame, nullptr);
    ForgetProfile("Alpha");
    StoreProfile("Alpha", "first");
    w.survey->LoadProfile("Alpha");
    w.survey->ClearModified();
    w.Show(0);
    auto* name = w.Find<QLineEdit>("IDC_EDIT_COMPANY_NAME");
    auto* address = w.Find<QPlainTextEdit>("IDC_EDIT_ADDRESS");
    auto* info1 = w.Find<QLineEdit>("IDC_EDIT_HEADER_LINE_1");
    ASSERT_TRUE(name != nullptr && address != nullptr && info1 != nullptr);
    const auto stored = [](const QString& text) { return text.toUtf8().size() + text.count(u'\n'); };
    // Typed as a keyboard of that script types: one key a character (QTest's own clicks take
    // Latin-1 only).
    const auto type = [](QWidget* box, const QString& text) {
        for (qsizetype i = 0; i < text.size(); ++i) {
            const qsizetype length = text[i].isHighSurrogate() ? 2 : 1;
            const QString character = text.mid(i, length);
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, character);
            QApplication::sendEvent(box, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, character);
            QApplication::sendEvent(box, &release);
            i += length - 1;
        }
    };

    name->clear();
    name->setFocus();
    type(name, QString(200, QChar(0x0416)));  // two bytes each
    EXPECT_EQ(name->text().toStdString(), QString(127, QChar(0x0416)).toStdString());

    address->clear();
    address->setFocus();
    const QString line = QString::fromUtf8("ul. Piotrkowska 1, \u0141\u00F3d\u017A");
    QString typed;
    for (int i = 0; i < 12; ++i) {
        type(address, line);
        QTest::keyClick(address, Qt::Key_Return);
        typed += line + "\n";
    }
    const QString shownAddress = TypedText(address);
    EXPECT_TRUE(typed.startsWith(shownAddress)) << shownAddress.toStdString();
    EXPECT_LE(stored(shownAddress), 254);
    EXPECT_GE(stored(shownAddress), 252);

    // Pasted four-byte characters: whole ones, no half of a pair left at the end.
    QString fire;
    for (int i = 0; i < 100; ++i) fire += QString::fromUtf8("\U0001F525");
    QApplication::clipboard()->setText(fire);
    info1->clear();
    info1->setFocus();
    info1->paste();
    EXPECT_EQ(info1->text().toStdString(), fire.left(2 * 63).toStdString());
    w.Snapshot("company_details_full_texts");

    w.Show(1);
    auto* footer = w.Find<QPlainTextEdit>("IDC_EDIT_SOFTWARE_VERSION");
    ASSERT_NE(footer, nullptr);
    footer->clear();
    footer->setFocus();
    type(footer, QString(100, QChar(0x7089)));  // three bytes each
    EXPECT_EQ(TypedText(footer).toStdString(), QString(84, QChar(0x7089)).toStdString());
    w.Show(2);  // the company and logo tabs store

    ASSERT_EQ(w.survey->SaveCurrentProfile(), 0);
    w.survey->LoadProfile("Alpha");
    EXPECT_EQ(w.survey->CompanyName, name->text().toStdString());
    EXPECT_EQ(w.survey->CompanyAddress, QString(shownAddress).replace("\n", "\r\n").toStdString());
    EXPECT_EQ(w.survey->CompanyInfo1, info1->text().toStdString());
    EXPECT_EQ(w.survey->FooterLeft, TypedText(footer).toStdString());
    ForgetProfile("Alpha");
}

// The welcome page's Load asks too, and what is typed on the page is among the changes it saves.
TEST(WelcomePage, LoadingAProfileSavesWhatWasTypedWhenAsked)
{
    Window w;
    ASSERT_NE(w.frame, nullptr);
    ForgetProfile("Alpha");
    ForgetProfile("Beta");
    StoreProfile("Alpha", "first");
    StoreProfile("Beta", "second");
    w.survey->LoadProfile("Alpha");
    w.survey->ClearModified();
    w.frame->NavigationPane()->SelectStep(Step::Welcome, -1);
    QApplication::processEvents();
    auto* page = w.Page<CDlgWelcomeDataEntry>();
    ASSERT_NE(page, nullptr);
    SetupTest::Script script;
    auto* customer = w.Find<QLineEdit>("IDC_EDIT_CUSTOMER");
    customer->setFocus();
    QTest::keyClicks(customer, "Typed Customer");
    auto* choice = w.Find<QComboBox>("IDC_COMBO_PROFILE");
    choice->setCurrentIndex(choice->findText("Beta"));
    script.prompt->AnswerMessage(QMessageBox::Yes);
    page->OnLoadProfile();
    EXPECT_EQ(script.prompt->MessageKeys(), QStringList({"PROFILE_LOAD_UNSAVED_CHANGES", "PROFILE_LOADED_OK"}));
    EXPECT_EQ(StoredProfile("Alpha").CustomerName, "Typed Customer");
    EXPECT_EQ(w.survey->GetProfile().Name, "Beta");
    EXPECT_EQ(customer->text(), "");
}

// Deleting the current profile together with others hands the survey to the first profile left,
// whichever row was deleted last: the survey is never left on a profile that is gone.
TEST(ProfilesTab, DeletingTheCurrentProfileAmongOthersLoadsTheFirstLeft)
{
    Window w;
    ASSERT_NE(w.frame, nullptr);
    for (const char* name : {"Alpha", "Beta", "Gamma"}) ForgetProfile(name);
    StoreProfile("default", "shipped");
    StoreProfile("Beta", "current");
    StoreProfile("Gamma", "listed after the current one");
    w.survey->LoadProfile("Beta");
    w.Show(5);
    auto* page = w.Page<CISProfile>();
    ASSERT_NE(page, nullptr);
    SetupTest::Script script;
    script.prompt->AnswerMessage(QMessageBox::Yes).AnswerMessage(QMessageBox::Yes);
    SelectNames(page->List(), {"Beta", "Gamma"});
    page->OnDelete();
    EXPECT_EQ(script.prompt->MessageKeys(), QStringList({"DELETE_PROFILE_INFO", "DELETE_PROFILE_INFO"}));
    ASSERT_FALSE(Names(page->List()).contains("Beta"));
    const QString first = w.Find<QComboBox>("IDC_COMBO_PROFILES")->itemText(0);
    EXPECT_EQ(QString::fromStdString(w.survey->GetProfile().Name), first);
    EXPECT_NE(w.survey->GetProfileId(), 0);
    EXPECT_EQ(w.Find<QLineEdit>("IDC_EDIT_CURRENT_PROFILE")->text(), first);

    // Also when "default" ends the pass after the current profile went.
    StoreProfile("Alpha", "current again");
    StoreProfile("default", "shipped");  // now after "Alpha"
    w.survey->LoadProfile("Alpha");
    w.Show(0);
    w.Show(5);
    script.prompt->AnswerMessage(QMessageBox::Yes);
    SelectNames(page->List(), {"Alpha", "default"});
    page->OnDelete();
    EXPECT_EQ(script.prompt->MessageKeys().mid(2),
              QStringList({"DELETE_PROFILE_INFO", "CANNOT_DELETE_DEFAULT_PROFILE"}));
    ASSERT_FALSE(Names(page->List()).contains("Alpha"));
    EXPECT_NE(w.survey->GetProfile().Name, "Alpha");
    EXPECT_EQ(QString::fromStdString(w.survey->GetProfile().Name), w.Find<QComboBox>("IDC_COMBO_PROFILES")->itemText(0));
}

// The survey stored whole as a new profile, or the current profile deleted and the first one left
// loaded as it is stored: either way the survey equals a stored profile, so closing has nothing to
// ask. A "Save changes?" there would only teach to answer No.
TEST(ProfilesTab, ASurveyThatIsAStoredProfileAgainLeavesNothingToSave)
{
    Window w;
    ASSERT_NE(w.frame, nullptr);
    for (const char* name : {"Alpha", "Gamma"}) ForgetProfile(name);
    StoreProfile("default", "shipped");
    StoreProfile("Alpha", "current");
    w.survey->LoadProfile("Alpha");
    w.Show(5);
    auto* page = w.Page<CISProfile>();
    ASSERT_NE(page, nullptr);
    SetupTest::Script script;

    w.survey->CustomerName = "Kestrel Forgings";
    w.survey->SetModified();
    QTest::keyClicks(w.Find<QLineEdit>("IDC_EDIT_NEW_PROFILE_NAME"), "Gamma");
    QTest::mouseClick(w.Find<QPushButton>("IDC_ADD_PROFILE_BUTTON"), Qt::LeftButton);
    ASSERT_EQ(w.survey->GetProfile().Name, "Gamma");
    EXPECT_EQ(StoredProfile("Gamma").CustomerName, "Kestrel Forgings");
    EXPECT_EQ(StoredProfile("Alpha").CustomerName, "");
    EXPECT_FALSE(w.survey->IsModified()) << "after adding";

    // Changes of the profile deleted go with it.
    w.survey->CustomerName = "Changed again";
    w.survey->SetModified();
    script.prompt->AnswerMessage(QMessageBox::Yes);
    SelectNames(page->List(), {"Gamma"});
    QTest::mouseClick(w.Find<QPushButton>("IDC_BTN_MANAGE_DELETE"), Qt::LeftButton);
    ASSERT_FALSE(Names(page->List()).contains("Gamma"));
    ASSERT_NE(w.survey->GetProfile().Name, "Gamma");
    EXPECT_FALSE(w.survey->IsModified()) << "after deleting the current profile";

    Messages answers;
    answers.answers = {QMessageBox::Cancel};
    EXPECT_TRUE(w.frame->close());
    EXPECT_TRUE(answers.keys.empty()) << "closing asked " << answers.keys.front().toStdString();
}

// A deletion the database refuses (a read-only data folder, another program's lock) is said, the
// pass stops there, and the profile stays listed and stored; the rows deleted before it are gone.
TEST(ProfilesTab, ADeletionThatFailsSaysSo)
{
    Window w;
    ASSERT_NE(w.frame, nullptr);
    for (const char* name : {"Alpha", "Beta", "Gamma"}) ForgetProfile(name);
    StoreProfile("default", "shipped");
    StoreProfile("Alpha", "deleted");
    StoreProfile("Beta", "refused");
    StoreProfile("Gamma", "not reached");
    w.survey->LoadProfile("default");
    w.Show(0);
    w.Show(5);
    auto* page = w.Page<CISProfile>();
    ASSERT_NE(page, nullptr);
    SetupTest::Script script;
    script.prompt->AnswerMessage(QMessageBox::Yes).AnswerMessage(QMessageBox::Yes).AnswerMessage(QMessageBox::Ok);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((DataFolder() + "/vesk.data").c_str(), &db), SQLITE_OK);
    const auto exec = [db](const char* sql) { EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK); };
    exec("CREATE TRIGGER keep_beta BEFORE DELETE ON Profile WHEN OLD.Name = 'Beta' "
         "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    SelectNames(page->List(), {"Alpha", "Beta", "Gamma"});
    page->OnDelete();
    exec("DROP TRIGGER keep_beta");
    sqlite3_close(db);
    EXPECT_EQ(script.prompt->MessageKeys(),
              QStringList({"DELETE_PROFILE_INFO", "DELETE_PROFILE_INFO", "PROFILE_DELETE_FAILED"}));
    const VeskPrompt::AskedQuestion& said = script.prompt->Asked().back();
    EXPECT_FALSE(LooksLikeKey(said.text)) << said.text.toStdString();
    EXPECT_TRUE(said.text.contains("Beta")) << said.text.toStdString();
    EXPECT_EQ(said.icon, QMessageBox::Critical);
    const QStringList names = Names(page->List());
    EXPECT_FALSE(names.contains("Alpha"));
    EXPECT_TRUE(names.contains("Beta"));
    EXPECT_TRUE(names.contains("Gamma"));
    EXPECT_EQ(StoredProfile("Beta").Description, "refused");
    EXPECT_EQ(StoredProfile("Gamma").Description, "not reached");
}

namespace {

// Holds the configuration database as another program writing to it does, with a short busy
// time-out for the program's own reads meanwhile.
struct ConfigurationWriter {
    sqlite3* db = nullptr;
    ConfigurationWriter()
    {
        VeskDb::DbSetBusyTimeout(200);
        EXPECT_EQ(sqlite3_open((DataFolder() + "/vesk.data").c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    ~ConfigurationWriter()
    {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        VeskDb::DbSetBusyTimeout(-1);
    }
    ConfigurationWriter(const ConfigurationWriter&) = delete;
    ConfigurationWriter& operator=(const ConfigurationWriter&) = delete;
};

}  // namespace

// Another program writing to the configuration database when the profiles tab is shown: the tab
// says the profiles could not be read rather than list none, as if they were gone; shown again
// afterwards it lists them.
TEST(ProfilesTab, AListThatCannotBeReadSaysSo)
{
    Window w;
    ASSERT_NE(w.frame, nullptr);
    StoreProfile("Alpha", "first");
    w.survey->LoadProfile("Alpha");
    w.Show(5);
    auto* page = w.Page<CISProfile>();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(Names(page->List()).contains("Alpha"));
    SetupTest::Script script;
    {
        const ConfigurationWriter writer;
        page->LoadPage();
    }
    ASSERT_EQ(script.prompt->MessageKeys(), QStringList{"MSG_PROFILE_LIST_NOT_READ"});
    const VeskPrompt::AskedQuestion& said = script.prompt->Asked().back();
    EXPECT_TRUE(said.text.startsWith("The stored profiles could not be read")) << said.text.toStdString();
    EXPECT_EQ(said.icon, QMessageBox::Warning);
    EXPECT_TRUE(Names(page->List()).isEmpty());
    if (std::getenv("VESK_SETUP_SNAPSHOT_DIR") != nullptr) {
        QMessageBox box(said.icon, VeskShell::ProgramName(), said.text, QMessageBox::Ok, w.frame);
        SetupTest::Snapshot(box, "profile_list_not_read");
    }
    page->LoadPage();
    EXPECT_EQ(script.prompt->MessageKeys().size(), 1);
    EXPECT_TRUE(Names(page->List()).contains("Alpha"));
}

// The same on the welcome page: its profile list says the profiles could not be read instead of
// offering none, and lists them again once the database is free.
TEST(WelcomePage, AProfileListThatCannotBeReadSaysSo)
{
    Window w;
    ASSERT_NE(w.frame, nullptr);
    StoreProfile("Alpha", "first");
    w.survey->LoadProfile("Alpha");
    w.frame->NavigationPane()->SelectStep(Step::Welcome, -1);
    QApplication::processEvents();
    auto* page = w.Page<CDlgWelcomeDataEntry>();
    ASSERT_NE(page, nullptr);
    auto* profiles = w.Find<QComboBox>("IDC_COMBO_PROFILE");
    ASSERT_NE(profiles, nullptr);
    ASSERT_GE(profiles->findText("Alpha"), 0);
    SetupTest::Script script;
    {
        const ConfigurationWriter writer;
        page->LoadPage();
    }
    EXPECT_EQ(script.prompt->MessageKeys(), QStringList{"MSG_PROFILE_LIST_NOT_READ"});
    EXPECT_EQ(profiles->count(), 0);
    page->LoadPage();
    EXPECT_EQ(script.prompt->MessageKeys().size(), 1);
    EXPECT_EQ(profiles->currentText(), "Alpha");
}

// The editor's row of profile `name`; fl::kNoRow when it lists none.
FLHandle ProfileRow(CEditVeskSettingsDialog& dialog, const std::string& name)
{
    for (FLHandle row = dialog.List()->GetChildRow(fl::kRoot, 0); row != fl::kNoRow;
         row = dialog.List()->GetNextRow(row, fl::kNextSibling))
        if (dialog.List()->GetItemText(row, 0) == name) return row;
    return fl::kNoRow;
}

void SelectProfileRow(CEditVeskSettingsDialog& dialog, const std::string& name)
{
    const FLHandle row = ProfileRow(dialog, name);
    if (row != fl::kNoRow) dialog.SelectRow(row);
}

// The shipped "default" profile stored and loaded, and a second profile "Beta" (threshold 2.5,
// precision 4) stored beside it; Beta's row id.
int StoreDefaultAndBeta(Window& w)
{
    StoreProfile("default", "shipped");
    StoreProfile("Beta", "second", 2.5, 4);
    w.survey->LoadProfile("default");
    return StoredProfile("Beta").PK_Id;
}

// The editor on "Beta" with its monitoring threshold one step up (2.5 to 3), not yet stored.
void StepUpBetasThreshold(CEditVeskSettingsDialog& dialog)
{
    SelectProfileRow(dialog, "Beta");
    auto* threshold = qobject_cast<QSpinBox*>(dialog.Editor("IDC_ST_MONITORING_THRESHOLD"));
    ASSERT_NE(threshold, nullptr);
    threshold->stepUp();
}

TEST(ProfileSettingsEditor, AProfileThatCannotBeWrittenIsKeptAndReported)
{
    Window w;
    ASSERT_NE(w.frame, nullptr);
    auto owned = std::make_unique<VeskPrompt::CScriptedPrompt>();
    VeskPrompt::CScriptedPrompt* prompt = owned.get();
    const VeskPrompt::ScopedPrompt scoped(std::move(owned));
    const int betaId = StoreDefaultAndBeta(w);
    {
        RefuseBeta refuse;
        CEditVeskSettingsDialog dialog(w.survey);
        dialog.show();
        ASSERT_NO_FATAL_FAILURE(StepUpBetasThreshold(dialog));
        dialog.OnOK();
        ASSERT_FALSE(prompt->MessageKeys().isEmpty());
        EXPECT_EQ(prompt->MessageKeys().back(), "MSG_PROFILES_NOT_STORED");
        EXPECT_TRUE(dialog.isVisible()) << "the edits stay open for another try";
        EXPECT_EQ(StoredProfile("Beta").PK_Id, betaId);
        // Once the database takes it again, OK writes it.
        refuse.Allow();
        dialog.OnOK();
        EXPECT_FALSE(dialog.isVisible());
    }
    const VeskDb::Profile beta = StoredProfile("Beta");
    EXPECT_NE(beta.PK_Id, betaId);
    EXPECT_EQ(beta.MonitoringTreshold, 3.0);
    EXPECT_EQ(beta.Description, "second");
    int named = 0;
    std::list<VeskDb::Profile> stored;
    ASSERT_EQ(VeskDb::DbGetProfileList(&stored), 0);
    for (const auto& p : stored) named += p.Name == "Beta" ? 1 : 0;
    EXPECT_EQ(named, 1);
}

// Another program sharing the database, or another PC, may store a profile while the editor has it
// open: it then has a new key. OK replaces the profile of that name; it added a second "Beta"
// beside it before, and loading "Beta" then found the other one.
TEST(ProfileSettingsEditor, AProfileStoredElsewhereMeanwhileIsReplacedNotDoubled)
{
    Window w;
    ASSERT_NE(w.frame, nullptr);
    SetupTest::Script script;
    StoreDefaultAndBeta(w);
    CEditVeskSettingsDialog dialog(w.survey);
    dialog.show();
    ASSERT_NO_FATAL_FAILURE(StepUpBetasThreshold(dialog));
    VeskDb::Profile theirs;
    theirs.Name = "Beta";
    theirs.Description = "stored elsewhere";
    ASSERT_EQ(VeskDb::DbStoreProfileByName(&theirs, nullptr), 0);
    dialog.OnOK();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(script.prompt->MessageKeys().isEmpty());
    int named = 0;
    std::list<VeskDb::Profile> stored;
    ASSERT_EQ(VeskDb::DbGetProfileList(&stored), 0);
    for (const auto& p : stored) named += p.Name == "Beta" ? 1 : 0;
    EXPECT_EQ(named, 1);
    EXPECT_EQ(StoredProfile("Beta").MonitoringTreshold, 3.0);
}

// Escape in one of the always-open line editors reaches the dialog: with a stored profile edited it
// asked nothing and dropped the edit. Now it asks; No goes back with the edit, Yes drops it.
TEST(ProfileSettingsEditor, EscapeAsksBeforeDroppingEditedProfiles)
{
    Window w;
    ASSERT_NE(w.frame, nullptr);
    auto owned = std::make_unique<VeskPrompt::CScriptedPrompt>();
    VeskPrompt::CScriptedPrompt* prompt = owned.get();
    const VeskPrompt::ScopedPrompt scoped(std::move(owned));
    StoreDefaultAndBeta(w);
    {
        // Nothing edited: Escape closes at once.
        CEditVeskSettingsDialog dialog(w.survey);
        dialog.show();
        SelectProfileRow(dialog, "Beta");
        QTest::keyClick(dialog.Editor("IDC_ST_MONITORING_THRESHOLD"), Qt::Key_Escape);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_TRUE(prompt->MessageKeys().isEmpty());
    }
    {
        CEditVeskSettingsDialog dialog(w.survey);
        dialog.show();
        ASSERT_NO_FATAL_FAILURE(StepUpBetasThreshold(dialog));
        QWidget* threshold = dialog.Editor("IDC_ST_MONITORING_THRESHOLD");
        prompt->AnswerMessage(QMessageBox::No);
        QTest::keyClick(threshold, Qt::Key_Escape);
        ASSERT_EQ(prompt->MessageKeys(), QStringList({"MSG_DROP_DIALOG_EDITS"}));
        EXPECT_FALSE(LooksLikeKey(prompt->Asked().back().text));
        ASSERT_TRUE(dialog.isVisible()) << "No goes back to the edits";
        dialog.OnOK();
        EXPECT_FALSE(dialog.isVisible());
    }
    EXPECT_EQ(StoredProfile("Beta").MonitoringTreshold, 3.0);
    {
        CEditVeskSettingsDialog dialog(w.survey);
        dialog.show();
        ASSERT_NO_FATAL_FAILURE(StepUpBetasThreshold(dialog));
        prompt->AnswerMessage(QMessageBox::Yes);
        QTest::keyClick(dialog.Editor("IDC_ST_MONITORING_THRESHOLD"), Qt::Key_Escape);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(prompt->MessageKeys().size(), 2);
    }
    EXPECT_EQ(StoredProfile("Beta").MonitoringTreshold, 3.0);
}

TEST(ProfileSettingsEditor, AFailedWriteKeepsTheStoredProfile)
{
    Window w;
    ASSERT_NE(w.frame, nullptr);
    auto owned = std::make_unique<VeskPrompt::CScriptedPrompt>();
    const VeskPrompt::ScopedPrompt scoped(std::move(owned));
    const int betaId = StoreDefaultAndBeta(w);
    {
        RefuseBeta refuse;
        CEditVeskSettingsDialog dialog(w.survey);
        ASSERT_NO_FATAL_FAILURE(StepUpBetasThreshold(dialog));
        dialog.OnOK();
        dialog.OnCancel();
    }
    // Not lost: the stored profile is the one that was there, unchanged.
    const VeskDb::Profile beta = StoredProfile("Beta");
    EXPECT_EQ(beta.PK_Id, betaId);
    EXPECT_EQ(beta.MonitoringTreshold, 2.5);
    EXPECT_EQ(beta.Description, "second");
}

TEST(ProfileSettingsEditor, EditsStoredProfilesAndTheRunningSurvey)
{
    Window w;
    ASSERT_NE(w.frame, nullptr);
    StoreProfile("default", "shipped");
    StoreProfile("Beta", "second", 2.5, 4);
    StoreProfile("Delta", "third");
    w.survey->LoadProfile("default");
    w.survey->ProfileName = "default";
    Localization::GetInst()->SetFloatPrecision(1);
    const int deltaId = StoredProfile("Delta").PK_Id;

    {
        CEditVeskSettingsDialog dialog(w.survey);
        dialog.show();
        ASSERT_EQ(dialog.Shown(), w.survey);  // the current profile opens first
        auto* customer = qobject_cast<QLineEdit*>(dialog.Editor("IDC_ST_CUSTOMER"));
        ASSERT_NE(customer, nullptr);
        QTest::keyClicks(customer, "X");
        EXPECT_EQ(w.survey->CustomerName.back(), 'X');
        // The rows take the pages' label texts, whose mnemonic marker means nothing in a row name.
        bool customerRow = false;
        for (QTreeWidgetItemIterator it(dialog.Grid()); *it; ++it) {
            EXPECT_FALSE((*it)->text(0).contains('&')) << (*it)->text(0).toStdString();
            customerRow = customerRow || (*it)->text(0) == "Customer";
        }
        EXPECT_TRUE(customerRow);
        if (const char* dir = std::getenv("VESK_SETUP_SNAPSHOT_DIR")) dialog.grab().save(QString(dir) + "/dialog_settings.png");

        dialog.SelectRow(ProfileRow(dialog, "Delta"));  // looked at, not changed: not written back
        dialog.SelectRow(ProfileRow(dialog, "Beta"));
        auto* threshold = qobject_cast<QSpinBox*>(dialog.Editor("IDC_ST_MONITORING_THRESHOLD"));
        ASSERT_NE(threshold, nullptr);
        EXPECT_EQ(threshold->value(), 2);
        EXPECT_EQ(dialog.Shown()->MonitoringThreshold, 2.5);
        threshold->stepUp();
        EXPECT_EQ(dialog.Shown()->MonitoringThreshold, 3.0);
        EXPECT_EQ(Localization::GetInst()->GetFloatPrecision(), 1);  // the running precision stays
        dialog.OnOK();
    }
    const VeskDb::Profile beta = StoredProfile("Beta");
    EXPECT_EQ(beta.MonitoringTreshold, 3.0);
    EXPECT_EQ(beta.FloatPrecision, 4);  // its own precision goes back
    EXPECT_EQ(beta.Description, "second");
    EXPECT_EQ(StoredProfile("Delta").PK_Id, deltaId);
    EXPECT_TRUE(w.survey->IsModified());

    // After Cancel the edits to the running survey stay.
    const std::string before = w.survey->CustomerName;
    {
        CEditVeskSettingsDialog dialog(w.survey);
        QTest::keyClicks(qobject_cast<QLineEdit*>(dialog.Editor("IDC_ST_CUSTOMER")), "Y");
        dialog.OnCancel();
    }
    EXPECT_EQ(w.survey->CustomerName, before + "Y");

    // The tab opens the editor.
    auto previous = CISProfile::RunDialog;
    static bool opened = false;
    CISProfile::RunDialog = [](QDialog& dialog) {
        opened = qobject_cast<CEditVeskSettingsDialog*>(&dialog) != nullptr;
        return static_cast<int>(QDialog::Rejected);
    };
    w.Show(5);
    w.Find<QPushButton>("IDC_EDIT_DATA_BUTTON")->click();
    EXPECT_TRUE(opened);
    CISProfile::RunDialog = previous;
}

TEST(ProfileSettingsEditor, EnterEndsALineEditAndOnlyThenActsAsOK)
{
    Window w;
    ASSERT_NE(w.frame, nullptr);
    const int betaId = StoreDefaultAndBeta(w);
    w.survey->ProfileName = "default";
    CEditVeskSettingsDialog dialog(w.survey, w.frame);
    dialog.show();
    QApplication::processEvents();
    SelectProfileRow(dialog, "Beta");

    // Enter in a text line and in a number line: each ends its edit, nothing is written yet.
    auto* customer = qobject_cast<QLineEdit*>(dialog.Editor("IDC_ST_CUSTOMER"));
    auto* threshold = qobject_cast<QSpinBox*>(dialog.Editor("IDC_ST_MONITORING_THRESHOLD"));
    ASSERT_NE(customer, nullptr);
    ASSERT_NE(threshold, nullptr);
    customer->setFocus();
    QTest::keyClicks(customer, "Z");
    QTest::keyClick(customer, Qt::Key_Return);
    QApplication::processEvents();
    ASSERT_TRUE(dialog.isVisible()) << "Enter in a line closed the dialog";
    EXPECT_EQ(customer->text(), "Z");
    EXPECT_EQ(dialog.focusWidget(), dialog.Grid());
    EXPECT_EQ(dialog.Grid()->itemWidget(dialog.Grid()->currentItem(), 1), customer);

    threshold->setFocus();
    threshold->selectAll();
    QTest::keyClicks(threshold, "7");
    QTest::keyClick(threshold, Qt::Key_Enter);
    QApplication::processEvents();
    ASSERT_TRUE(dialog.isVisible()) << "Enter in a number line closed the dialog";
    EXPECT_EQ(dialog.focusWidget(), dialog.Grid());
    EXPECT_EQ(StoredProfile("Beta").PK_Id, betaId);

    // With no line being edited, Enter is OK and the edited profile goes back.
    QTest::keyClick(dialog.Grid(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const VeskDb::Profile beta = StoredProfile("Beta");
    EXPECT_NE(beta.PK_Id, betaId);
    EXPECT_EQ(beta.CustomerName, "Z");
    EXPECT_EQ(beta.MonitoringTreshold, 7.0);
}

namespace {

// Every stored profile as its document, by name: the configuration database's profiles as a
// survey engineer would compare them.
std::map<std::string, std::string> StoredProfileTexts()
{
    std::map<std::string, std::string> texts;
    std::list<VeskDb::Profile> stored;
    EXPECT_EQ(VeskDb::DbGetProfileList(&stored), 0);
    for (VeskDb::Profile& p : stored) {
        VeskDb::DbBindProfile(&p);
        ProfileToXml(p, texts[p.Name]);
    }
    return texts;
}

// The stored profiles that differ between two snapshots (added, removed or changed).
std::vector<std::string> ChangedProfiles(const std::map<std::string, std::string>& before,
                                         const std::map<std::string, std::string>& after)
{
    std::vector<std::string> changed;
    for (const auto& [name, text] : after) {
        const auto was = before.find(name);
        if (was == before.end() || was->second != text) changed.push_back(name);
    }
    for (const auto& [name, text] : before)
        if (after.count(name) == 0) changed.push_back(name);
    return changed;
}

}  // namespace

// From the shipped profile "default" and the shipped sample's retained report: Save beside the new
// profile's name writes that profile only; with no name typed it asks before writing over the
// current profile; the sample report loaded is the survey (its title), and a save or the close's
// Yes asks for a profile name instead of writing it into "default". The database is compared
// before and after each step.
TEST(ProfilesTab, ASaveWritesOnlyTheProfileTheUserNamed)
{
    Window w;
    ASSERT_NE(w.frame, nullptr);
    for (const char* name : {"Furnace 3", "Sample survey kept"}) ForgetProfile(name);
    SetupTest::Script script;
    w.survey->LoadProfile("default");
    ASSERT_EQ(w.survey->GetProfile().Name, "default");
    w.Show(5);
    auto* page = w.Page<CISProfile>();
    ASSERT_NE(page, nullptr);
    auto* newName = w.Find<QLineEdit>("IDC_EDIT_NEW_PROFILE_NAME");
    auto* save = w.Find<QPushButton>("IDC_BTN_SAVE");
    ASSERT_NE(save, nullptr);

    // A typed name: that profile is written, "default" is not.
    auto before = StoredProfileTexts();
    w.survey->CustomerName = "Kestrel Forgings";
    w.survey->SetModified();
    newName->setText("Furnace 3");
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_EQ(ChangedProfiles(before, StoredProfileTexts()), std::vector<std::string>{"Furnace 3"});
    EXPECT_EQ(StoredProfile("Furnace 3").CustomerName, "Kestrel Forgings");
    EXPECT_EQ(w.survey->GetProfile().Name, "Furnace 3");
    EXPECT_EQ(w.Find<QLineEdit>("IDC_EDIT_CURRENT_PROFILE")->text(), "Furnace 3");
    EXPECT_FALSE(w.survey->IsModified());
    EXPECT_TRUE(script.prompt->MessageKeys().isEmpty()) << script.prompt->MessageKeys().join(',').toStdString();

    // No name typed: writing over the current profile is asked, naming it; No writes nothing.
    w.survey->LoadProfile("default");
    w.Show(0);
    w.Show(5);
    before = StoredProfileTexts();
    w.survey->CustomerName = "Not for the default";
    w.survey->SetModified();
    script.prompt->AnswerMessage(QMessageBox::No);
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_EQ(script.prompt->MessageKeys(), QStringList{"PROFILE_SAVE_OVER_CURRENT"});
    EXPECT_NE(script.prompt->Asked().back().text.indexOf("\"default\""), -1);
    EXPECT_TRUE(ChangedProfiles(before, StoredProfileTexts()).empty());
    EXPECT_TRUE(w.survey->IsModified());

    // The shipped sample's retained report, loaded: the survey is that report, titled so.
    w.Show(6);
    auto* reports = w.Find<QComboBox>("IDC_COMBO_REPORTS");
    ASSERT_NE(reports, nullptr);
    reports->setCurrentIndex(reports->findText("Sample survey"));
    ASSERT_GE(reports->currentIndex(), 0);
    script.prompt->AnswerMessage(QMessageBox::Yes);  // load the report
    auto* reportsTab = w.Page<CReportsDialog>();
    ASSERT_NE(reportsTab, nullptr);
    reportsTab->OnLoadReport();
    ASSERT_EQ(w.survey->RetainedReportName, "Sample survey") << script.prompt->MessageKeys().join(',').toStdString();
    EXPECT_FALSE(w.survey->BelongsToProfile());
    // Loaded, nothing of it is changed; a change marks it.
    EXPECT_TRUE(w.frame->windowTitle().startsWith("Sample survey -")) << w.frame->windowTitle().toStdString();
    w.survey->SetModified();
    EXPECT_TRUE(w.frame->windowTitle().startsWith("Sample survey*")) << w.frame->windowTitle().toStdString();
    EXPECT_FALSE(w.frame->windowTitle().contains("default"));

    // Save with no name asks for one (the report's proposed); cancelled, nothing is written.
    w.Show(5);
    before = StoredProfileTexts();
    const int asked = static_cast<int>(script.prompt->Asked().size());
    QTest::mouseClick(save, Qt::LeftButton);
    ASSERT_EQ(static_cast<int>(script.prompt->Asked().size()), asked + 1);
    EXPECT_EQ(script.prompt->Asked().back().kind, "text");
    EXPECT_NE(script.prompt->Asked().back().text.indexOf("\"Sample survey\""), -1);
    EXPECT_TRUE(ChangedProfiles(before, StoredProfileTexts()).empty());

    // Closing with Yes asks for the name too; the profile named is the only one written, and it
    // is the survey's profile now. The survey keeps its report period.
    script.prompt->AnswerMessage(QMessageBox::Yes).AnswerText("Sample survey kept");
    EXPECT_TRUE(w.frame->close());
    VeskDb::DbInit(DataFolder());
    const QStringList keys = script.prompt->MessageKeys();
    EXPECT_EQ(keys.back(), "CLOSE_PROGRAMM_INFO");
    EXPECT_NE(script.prompt->Asked()[script.prompt->Asked().size() - 2].text.indexOf("\"Sample survey\""), -1);
    EXPECT_EQ(script.prompt->Asked().back().kind, "text");
    EXPECT_EQ(ChangedProfiles(before, StoredProfileTexts()), std::vector<std::string>{"Sample survey kept"});
    EXPECT_EQ(StoredProfile("Sample survey kept").CustomerName, "Northfield Heat Treatment Ltd");
    EXPECT_EQ(w.survey->GetProfile().Name, "Sample survey kept");
    EXPECT_EQ(w.survey->ReportStart.wYear, 2024);
}

// The shipped sample's retained report has no next survey due: the welcome page shows it not set
// and leaving the page keeps it so, as the report prints it (blank). A date picked is the
// survey's, kept by the retained report saved from it, and shown again after loading that.
TEST(WelcomePage, TheNextSurveyDueShowsWhatTheReportPrints)
{
    Window w;
    ASSERT_NE(w.frame, nullptr);
    ASSERT_TRUE(LoadReportFile(*w.survey, DataFolder() + "/Retain reports/Sample survey.veskrep"));
    w.frame->NavigationPane()->SelectStep(Step::Welcome, -1);
    QApplication::processEvents();
    auto* due = w.Find<QDateTimeEdit>("IDC_DATE_NEXT_SURVEY_DUE");
    ASSERT_NE(due, nullptr);
    EXPECT_EQ(due->text(), "Not set");
    w.Show(0);
    EXPECT_LT(w.survey->SurveyDate.wYear, 1972);
    EXPECT_TRUE(platform::IsTimeNotSet(w.survey->SurveyDate) || w.survey->SurveyDate.wYear < 1971);

    w.frame->NavigationPane()->SelectStep(Step::Welcome, -1);
    QApplication::processEvents();
    due->setDate(QDate(2025, 5, 14));
    w.Show(0);
    EXPECT_EQ(w.survey->SurveyDate.wYear, 2025);
    EXPECT_EQ(w.survey->SurveyDate.wMonth, 5);
    EXPECT_EQ(w.survey->SurveyDate.wDay, 14);
    const std::string path = DataFolder() + "/Retain reports/Next survey kept.veskrep";
    ASSERT_TRUE(SaveReportFile(*w.survey, path));
    CSurveyReportDef back;
    ASSERT_TRUE(LoadReportFile(back, path));
    EXPECT_EQ(back.SurveyDate.wYear, 2025);
    EXPECT_EQ(back.SurveyDate.wDay, 14);
    static_cast<CSurveyReportDef&>(*w.survey) = back;
    w.frame->NavigationPane()->SelectStep(Step::Welcome, -1);
    QApplication::processEvents();
    EXPECT_EQ(due->date(), QDate(2025, 5, 14));
    std::filesystem::remove(path);
}
