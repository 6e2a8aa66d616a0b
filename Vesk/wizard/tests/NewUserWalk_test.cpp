// A new user's walk through the program with real key and mouse events on the real widgets: a
// fresh data folder and home, started away from the project, the sample survey that the first
// start installs from beside the program, loaded as the retained report it ships as, Connect on the
// data source page and Print on the printing page, nothing else typed or chosen. The PDF must read
// as the sample-report program's PDF, page for page. Runs only where VESK_WALK_DIR names the folder
// for the page pictures (its own CTest entry under Xvfb), so the data folder is the process's
// fresh one.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QDir>
#include <QLabel>
#include <QSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimeEdit>
#include <QTreeWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <list>
#include <regex>
#include <unistd.h>

#include "CFListCtrl.h"
#include "VeskCore/ConfigurationXml.h"
#include "VeskCore/SurveyData.h"
#include "VeskDb/VeskDb.h"
#include "VeskPrompt/ScriptedPrompt.h"
#include "VeskSetup/InitialSetup.h"
#include "VeskShell/MainFrame.h"
#include "VeskShell/ShellText.h"
#include "VeskShell/VeskApp.h"
#include "VeskShell/VeskView.h"
#include "VeskWizard/Register.h"
#include "WizardFixture.h"
#include "sample_survey.h"

namespace {

namespace fs = std::filesystem;


// A stored profile as its document, or "" when there is none of that name.
std::string StoredProfileText(const std::string& name)
{
    std::list<VeskDb::Profile> stored;
    if (VeskDb::DbGetProfileList(&stored) != 0) return {};
    for (VeskDb::Profile& p : stored) {
        if (p.Name != name) continue;
        VeskDb::DbBindProfile(&p);
        std::string text;
        ProfileToXml(p, text);
        return text;
    }
    return {};
}

class Walk {
public:
    explicit Walk(const std::string& shots) : shots_(shots) {}
    // The visible widget of that name and type in the window.
    template <class T = QWidget>
    T* Find(const char* name)
    {
        for (T* widget : frame->findChildren<T*>(name))
            if (widget->isVisible()) return widget;
        ADD_FAILURE() << "no visible " << name;
        return nullptr;
    }
    void Click(QWidget* widget)
    {
        ASSERT_NE(widget, nullptr);
        // A radio button or check box takes a click on its mark and caption, not on the empty
        // width its layout gave it.
        const bool marked = qobject_cast<QRadioButton*>(widget) != nullptr || qobject_cast<QCheckBox*>(widget) != nullptr;
        QTest::mouseClick(widget, Qt::LeftButton, {}, marked ? QPoint(8, widget->height() / 2) : widget->rect().center());
        Settle();
    }
    void Click(const char* name) { Click(Find(name)); }
    // Opens a combo box's list with the mouse and takes the item showing `text` with the keys.
    bool Choose(QComboBox* combo, const QString& text)
    {
        if (combo == nullptr) return false;
        const int row = combo->findText(text);
        if (row < 0) {
            QStringList items;
            for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
            ADD_FAILURE() << combo->objectName().toStdString() << " has no " << text.toStdString() << " among "
                          << items.join(" | ").toStdString();
            return false;
        }
        // On the arrow: an editable box takes a click in its middle as one into its text.
        QTest::mouseClick(combo, Qt::LeftButton, {}, QPoint(combo->width() - 8, combo->height() / 2));
        QAbstractItemView* list = combo->view();
        if (!QTest::qWaitForWindowExposed(list->window())) {
            ADD_FAILURE() << combo->objectName().toStdString() << " did not open; enabled " << combo->isEnabled()
                          << " editable " << combo->isEditable() << " modal "
                          << (QApplication::activeModalWidget() ? QApplication::activeModalWidget()->objectName().toStdString() : "none");
            return false;
        }
        // Arrow keys to the item in the open list, Return to take it.
        for (int i = 0; i <= combo->count() + 1 && list->currentIndex().row() != row; ++i)
            QTest::keyClick(list, list->currentIndex().row() < row ? Qt::Key_Down : Qt::Key_Up);
        QTest::keyClick(list, Qt::Key_Return);
        Settle();
        if (combo->currentText() != text)
            ADD_FAILURE() << combo->objectName().toStdString() << " shows " << combo->currentText().toStdString()
                          << " of " << combo->count() << ", popup " << list->window()->isVisible();
        return combo->currentText() == text;
    }
    // The field a visible label names, as a user finds it by its caption.
    QWidget* Labelled(const QString& caption)
    {
        for (QLabel* label : frame->findChildren<QLabel*>())
            if (label->isVisible() && label->text().remove('&') == caption && label->buddy() != nullptr) return label->buddy();
        ADD_FAILURE() << "no visible field labelled " << caption.toStdString();
        return nullptr;
    }
    // Clicks into the field and types the text, as a user does.
    void Type(QWidget* field, const QString& text)
    {
        ASSERT_NE(field, nullptr);
        QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(8, field->height() / 2));
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, text);
        Settle();
    }
    // Clicks a grid cell and types into it; Return ends the edit.
    void TypeInCell(CFListCtrl* grid, int rowIndex, int column, const QString& text)
    {
        ASSERT_NE(grid, nullptr);
        const FLHandle row = grid->GetChildRow(fl::kRoot, rowIndex);
        FLRect r;
        ASSERT_EQ(grid->GetCellRect(row, column, fl::kPartCell, &r), 1);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, QPoint(r.left + 4, (r.top + r.bottom) / 2));
        Settle();
        // Each key to the focus: the first one opens the cell's edit box, which takes the rest.
        for (const QChar ch : text) {
            QWidget* target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : grid;
            QTest::keyClicks(target, QString(ch));
            Settle();
        }
        if (QWidget* editor = grid->EditorWindow()) QTest::keyClick(editor, Qt::Key_Return);
        Settle();
    }
    // Clicks a grid cell with a drop-down list and takes the item showing `text` with the keys.
    bool ChooseInCell(CFListCtrl* grid, int rowIndex, int column, const QString& text)
    {
        if (grid == nullptr) return false;
        const FLHandle row = grid->GetChildRow(fl::kRoot, rowIndex);
        FLRect r;
        if (grid->GetCellRect(row, column, fl::kPartCell, &r) != 1) return false;
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, QPoint(r.left + 4, (r.top + r.bottom) / 2));
        Settle();
        auto* combo = qobject_cast<QComboBox*>(grid->EditorWindow());
        FLRect button;
        if (combo == nullptr && grid->GetCellRect(row, column, fl::kPartEditorButton, &button) == 1) {
            // The click moved the focus to the cell and showed its button, which opens the list.
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                              QPoint((button.left + button.right) / 2, (button.top + button.bottom) / 2));
            Settle();
            combo = qobject_cast<QComboBox*>(grid->EditorWindow());
        }
        if (combo == nullptr) {
            ADD_FAILURE() << "no list opened in row " << rowIndex << " column " << column;
            return false;
        }
        const int wanted = combo->findText(text);
        if (wanted < 0) {
            QStringList items;
            for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
            ADD_FAILURE() << "the cell's list has no " << text.toStdString() << " among " << items.join(" | ").toStdString();
            QTest::keyClick(combo, Qt::Key_Escape);
            return false;
        }
        QAbstractItemView* list = combo->view();
        if (!list->window()->isVisible()) QTest::keyClick(combo, Qt::Key_Down, Qt::AltModifier);
        Settle();
        for (int i = 0; i <= combo->count() + 1 && list->currentIndex().row() != wanted; ++i)
            QTest::keyClick(list, list->currentIndex().row() < wanted ? Qt::Key_Down : Qt::Key_Up);
        QTest::keyClick(list, Qt::Key_Return);
        Settle();
        if (grid->EditorWindow() != nullptr) QTest::keyClick(grid->EditorWindow(), Qt::Key_Return);
        Settle();
        return grid->GetItemText(row, column) == text.toStdString();
    }
    // Clicks the step's node in the navigation pane.
    void Navigate(Step step, int sub = -1)
    {
        auto* tree = frame->findChild<QTreeWidget*>("IDC_NAVIGATION_TREE");
        ASSERT_NE(tree, nullptr);
        tree->expandAll();
        QTreeWidgetItemIterator it(tree);
        for (; *it != nullptr; ++it)
            if ((*it)->data(0, Qt::UserRole).toInt() == static_cast<int>(step) &&
                (sub < 0 ? (*it)->parent() == nullptr : (*it)->parent() != nullptr && (*it)->parent()->indexOfChild(*it) == sub))
                break;
        ASSERT_NE(*it, nullptr) << static_cast<int>(step);
        tree->scrollToItem(*it);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(*it).center());
        Settle();
    }
    void Shot(const std::string& name)
    {
        Settle();
        frame->grab().save(QString::fromStdString(shots_ + "/" + name + ".png"));
    }
    // Escape closes a list left open (an editable box's completions).
    // With no window manager on the virtual screen, the window is activated again as one would.
    void ClosePopups()
    {
        for (int i = 0; i < 3 && QApplication::activePopupWidget() != nullptr; ++i) {
            QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
            Settle();
        }
        if (QApplication::activeWindow() != frame) {
            frame->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(frame));
        }
    }
    static void Settle()
    {
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
    }
    CMainFrame* frame = nullptr;

private:
    std::string shots_;
};

TEST(NewUserWalk, ShippedSampleFromTheRetainedReportToThePdf)
{
    const char* shots = std::getenv("VESK_WALK_DIR");
    if (shots == nullptr || *shots == '\0') GTEST_SKIP() << "runs as its own CTest entry under Xvfb";
    QDir().mkpath(shots);
    // Away from the project, with a home of its own: nothing may be found by a path relative to
    // the project or in the developer's own settings.
    char pattern[] = "/tmp/vesk_walk_XXXXXX";
    const fs::path away = mkdtemp(pattern);
    fs::create_directories(away / "home");
    setenv("HOME", (away / "home").c_str(), 1);
    unsetenv("XDG_DATA_HOME");
    ASSERT_EQ(chdir(away.c_str()), 0);
    WizardTest::App();  // a fresh data folder, prepared as the program's start prepares it
    const fs::path data = GetDataFolder();
    ASSERT_TRUE(fs::is_regular_file(data / "Retain reports" / "Sample survey.veskrep"));
    ASSERT_TRUE(fs::is_directory(data / "samples" / "survey"));

    auto owned = std::make_unique<VeskPrompt::CScriptedPrompt>();
    VeskPrompt::CScriptedPrompt* prompt = owned.get();
    const VeskPrompt::ScopedPrompt scoped(std::move(owned));
    prompt->AnswerMessage(QMessageBox::Yes);  // "Do you want to load the report?"

    RegisterSetupPages();
    VeskWizard::RegisterPages();
    Walk w(shots);
    w.frame = VeskShell::CreateMainWindow();
    ASSERT_NE(w.frame, nullptr);
    w.frame->resize(1280, 780);
    w.frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.frame));
    w.frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.frame));
    w.Shot("0_start");

    // The first start loads the shipped profile "default", and the profiles tab names it.
    EXPECT_EQ(CSurveyData::GetInstance()->GetProfile().Name, "default");
    EXPECT_EQ(CSurveyData::GetInstance()->DateFormat, "yyyy-MM-dd");
    w.Navigate(Step::InitialSetup, 5);
    EXPECT_EQ(w.Find<QLineEdit>("IDC_EDIT_CURRENT_PROFILE")->text(), "default");
    EXPECT_EQ(w.Find<QComboBox>("IDC_COMBO_PROFILES")->currentText(), "default");
    w.Shot("0_profiles");

    // Initial setup, Reports: the sample survey, Load.
    w.Navigate(Step::InitialSetup, 6);
    ASSERT_TRUE(w.Choose(w.Find<QComboBox>("IDC_COMBO_REPORTS"), "Sample survey"));
    w.Shot("1_reports");
    w.Click("IDC_BTN_LOAD");
    EXPECT_EQ(prompt->MessageKeys(), QStringList{"MSG_DO_YOU_WANT_TO_LOAD_REPORT"});
    const CSurveyData* survey = CSurveyData::GetInstance();
    EXPECT_EQ(survey->RetainedReportName, "Sample survey");
    w.Shot("1_loaded");

    // Data source: Connect. The period comes from the data.
    w.Navigate(Step::DataSource);
    w.Click("IDC_BTN_CONNECT");
    EXPECT_EQ(prompt->MessageKeys().last(), "MSG_QUVO_CONNECTED") << prompt->MessageKeys().join(',').toStdString();
    EXPECT_EQ(w.Find<QComboBox>("IDC_COMBO_INSTRUMENT")->currentText(), "Furnace 1(1)");
    EXPECT_EQ(w.Find<QComboBox>("IDC_COMBO_GROUP")->currentText(), "Survey(1)");
    EXPECT_EQ(w.Find<QDateTimeEdit>("IDC_START_TIME")->text(), "06:00:00");
    EXPECT_EQ(w.Find<QDateTimeEdit>("IDC_END_TIME")->text(), "10:59:00");
    w.Shot("2_data_source");

    // Printing: Print, into the program's reports folder.
    w.Navigate(Step::Printing);
    w.Shot("3_printing");
    w.Click("IDC_BTN_PRINT");
    EXPECT_EQ(prompt->MessageKeys().last(), "REPORT_GENERATION_COMPLETE") << prompt->MessageKeys().join(',').toStdString();
    EXPECT_TRUE(survey->ReportGenerated);
    ASSERT_TRUE(fs::is_regular_file(survey->OutputFileName)) << survey->OutputFileName;
    EXPECT_EQ(fs::path(survey->OutputFileName).parent_path(), data / "reports");
    w.Shot("4_printed");
    fs::copy_file(survey->OutputFileName, fs::path(shots) / "report.pdf", fs::copy_options::overwrite_existing);
    // Reading the sample wrote its index into the user's copy, not beside the program.
    EXPECT_FALSE(fs::exists(fs::path(VESK_BIN_DIR) / "samples" / "survey" / "quvoindex.dat"));

    // The same report as the sample-report program's: its pages (one form feed each) and their
    // text, the BAC5621 tables included. The PDFs' creation dates are not printed text.
    const std::string text = WizardTest::PdfText(survey->OutputFileName);
    const std::string reference = std::string(shots) + "/sample_report.pdf";
    ASSERT_EQ(std::system(("'" + std::string(VESK_SAMPLE_REPORT) + "' '" + reference + "' >/dev/null 2>&1").c_str()), 0);
    const std::string expected = WizardTest::PdfText(reference);
    EXPECT_GT(std::count(expected.begin(), expected.end(), '\f'), 1);
    for (const char* table : {"BAC5621 control minus survey thermocouple 400.0", "CTC1", "TUS-2024-0514"})
        EXPECT_NE(text.find(table), std::string::npos) << table;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\f'), std::count(expected.begin(), expected.end(), '\f'));
    EXPECT_EQ(text, expected);
    Walk::Settle();
    // Loaded and printed, nothing of the survey is changed: the title has no mark. Kept as a
    // profile of its own name on the profiles tab, not over "default" the start loaded.
    const std::string defaultBefore = StoredProfileText("default");
    ASSERT_FALSE(defaultBefore.empty());
    EXPECT_TRUE(w.frame->windowTitle().startsWith("Sample survey -")) << w.frame->windowTitle().toStdString();
    w.Navigate(Step::InitialSetup, 5);
    w.Type(w.Find<QLineEdit>("IDC_EDIT_NEW_PROFILE_NAME"), "Furnace 1 survey");
    w.Click("IDC_BTN_SAVE");
    EXPECT_EQ(survey->GetProfile().Name, "Furnace 1 survey");
    // Closing asks nothing: there is nothing unsaved.
    auto answers = std::make_unique<VeskPrompt::CScriptedPrompt>();
    VeskPrompt::CScriptedPrompt* closing = answers.get();
    VeskPrompt::ScopedPrompt closingPrompt(std::move(answers));
    EXPECT_TRUE(w.frame->close());
    EXPECT_EQ(closing->MessageKeys(), QStringList{});
    EXPECT_TRUE(closing->Asked().empty());
    delete w.frame;

    // A second run on the same data folder starts on the profile saved and shows its window; the
    // profile "default" is as the first start left it.
    const std::string second = std::string(shots) + "/5_second_run.png";
    std::remove(second.c_str());
    EXPECT_EQ(std::system(("'" + std::string(VESK_BIN_DIR) + "/Vesk' --screenshot '" + second + "' >'" +
                           std::string(shots) + "/5_second_run.log' 2>&1")
                              .c_str()),
              0);
    EXPECT_TRUE(fs::is_regular_file(second));
    VeskDb::DbInit(data.string());
    EXPECT_EQ(StoredProfileText("default"), defaultBefore);
    const std::string saved = StoredProfileText("Furnace 1 survey");
    EXPECT_NE(saved.find("Northfield Heat Treatment Ltd"), std::string::npos);
    VeskDb::LastStartData last;
    VeskDb::DbGetLastStartData(&last, 1);
    EXPECT_EQ(last.Profile, "Furnace 1 survey");
    ASSERT_EQ(chdir("/"), 0);
    fs::remove_all(away);
}

// A new user's own survey: from the profile "default" the first start loads, on the shipped
// sample history folder, every value typed or chosen on the pages with real keys and clicks, then
// Preview and Print. Runs as its own CTest entry under Xvfb (a fresh data folder of its own).
TEST(NewUserOwnSurvey, FromTheDefaultProfileToThePdf)
{
    const char* walkDir = std::getenv("VESK_WALK_DIR");
    if (walkDir == nullptr || *walkDir == '\0') GTEST_SKIP() << "runs as its own CTest entry under Xvfb";
    const std::string shots = std::string(walkDir) + "/own";
    QDir().mkpath(QString::fromStdString(shots));
    char pattern[] = "/tmp/vesk_own_XXXXXX";
    const fs::path away = mkdtemp(pattern);
    fs::create_directories(away / "home");
    setenv("HOME", (away / "home").c_str(), 1);
    unsetenv("XDG_DATA_HOME");
    ASSERT_EQ(chdir(away.c_str()), 0);
    WizardTest::App();
    const fs::path data = GetDataFolder();
    // The recorder's files as the engineer copied them into a folder of their own: the same
    // furnace run as the sample, written by the recorder format's writer, so the report reads as
    // the sample's.
    const fs::path history = away / "home" / "Recordings" / "Furnace 1 May";
    fs::create_directories(history);
    ASSERT_TRUE(vesk_sample::WriteSurveyFolder(history.string()));

    auto owned = std::make_unique<VeskPrompt::CScriptedPrompt>();
    VeskPrompt::CScriptedPrompt* prompt = owned.get();
    const VeskPrompt::ScopedPrompt scoped(std::move(owned));

    RegisterSetupPages();
    VeskWizard::RegisterPages();
    Walk w(shots);
    w.frame = VeskShell::CreateMainWindow();
    ASSERT_NE(w.frame, nullptr);
    w.frame->resize(1280, 780);
    w.frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.frame));
    w.frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.frame));
    CSurveyData* survey = CSurveyData::GetInstance();
    EXPECT_EQ(survey->GetProfile().Name, "default");
    w.Shot("00_start");
    const auto said = [&] {
        std::string all;
        for (const VeskPrompt::AskedQuestion& q : prompt->Asked())
            all += q.kind.toStdString() + " " + q.key.toStdString() + ": " + q.text.toStdString() + "\n";
        return all;
    };

    // Customer and equipment on the welcome page.
    w.Navigate(Step::Welcome);
    w.Shot("01_welcome");
    w.Type(w.Find("IDC_EDIT_CUSTOMER"), "Acme Heat Treating");
    w.Type(w.Find("IDC_EDIT_APPLIANCE_ID"), "Furnace 1");
    w.Type(w.Find("IDC_EDIT_MANUFACTURER"), "Thermo Works");
    w.Type(w.Find("IDC_EDIT_MODEL"), "TW-900");
    w.Type(w.Find("IDC_EDIT_SERIAL_NO"), "SN-4711");
    w.Shot("02_welcome_typed");

    // Data source: the engineer's folder and Connect; nothing else is chosen.
    w.Navigate(Step::DataSource);
    w.Shot("03_data_source");
    w.Click(w.Find<QRadioButton>("IDC_RADIO_QUVO"));
    w.Type(w.Find("IDC_EDIT_PATH"), QString::fromStdString(history.string()));
    w.Shot("04_data_source_path");
    // Before Connect the period is not set, and says so.
    EXPECT_EQ(w.Find<QDateTimeEdit>("IDC_START_DATE")->text(), "Not set");
    EXPECT_EQ(w.Find<QDateTimeEdit>("IDC_START_TIME")->text(), "Not set");
    w.Click("IDC_BTN_CONNECT");
    w.ClosePopups();
    EXPECT_EQ(prompt->MessageKeys(), QStringList{"MSG_QUVO_CONNECTED"}) << said();
    EXPECT_EQ(prompt->Asked().back().text, "Connection to Quvo succeeded!") << said();
    // The folder holds one instrument and one group: Connect chose them, and the span of their
    // data is the report period, as for the shipped sample. The engineer used to have to open
    // the instrument list first, while the period read 1971-01-01.
    EXPECT_EQ(w.Find<QComboBox>("IDC_COMBO_INSTRUMENT")->currentText(), "Furnace 1(1)");
    EXPECT_EQ(w.Find<QComboBox>("IDC_COMBO_GROUP")->currentText(), "Survey(1)");
    EXPECT_EQ(w.Find<QDateEdit>("IDC_START_DATE")->date(), QDate(2024, 5, 14));
    EXPECT_EQ(w.Find<QDateTimeEdit>("IDC_START_TIME")->text(), "06:00:00");
    EXPECT_EQ(w.Find<QDateTimeEdit>("IDC_END_TIME")->text(), "10:59:00");
    EXPECT_FALSE(w.Find<QLineEdit>("IDC_EDIT_DATA_FROM")->text().isEmpty());
    w.Shot("05_data_source_connected");

    // Channels: eight survey thermocouples, two control thermocouples.
    w.Navigate(Step::ChannelSetup, 0);
    w.Shot("06_survey_channels");
    w.Choose(w.Find<QComboBox>("IDC_COMBO_NUMBER"), "8");
    w.ClosePopups();
    w.Shot("07_survey_channels_8");
    w.Navigate(Step::ChannelSetup, 1);
    w.Choose(w.Find<QComboBox>("IDC_COMBO_NUMBER"), "2");
    w.ClosePopups();
    auto* controls = w.Find<CFListCtrl>("IDC_LIST_CHANNELS");
    EXPECT_TRUE(w.ChooseInCell(controls, 0, 1, "TC 9(9)"));
    EXPECT_TRUE(w.ChooseInCell(controls, 1, 1, "TC 10(10)"));
    w.ClosePopups();
    w.Shot("08_control_channels_2");

    // Setpoints 400, 600 and 800.
    w.Navigate(Step::Setpoints);
    w.Choose(w.Find<QComboBox>("IDC_COMBO_NUMBER_SETPOINTS"), "3");
    w.ClosePopups();
    auto* setpoints = w.Find<CFListCtrl>("IDC_LIST_SETPOINTS");
    w.TypeInCell(setpoints, 0, 0, "400");
    w.TypeInCell(setpoints, 1, 0, "600");
    w.TypeInCell(setpoints, 2, 0, "800");
    w.TypeInCell(setpoints, 0, 2, "10");
    w.TypeInCell(setpoints, 1, 1, "-15");
    w.ClosePopups();
    w.Shot("09_setpoints");

    // Stability criteria.
    w.Navigate(Step::StabilityCriteria);
    w.Shot("10_stability");
    w.Type(w.Find<QSpinBox>("IDC_EDIT_MONITORING_THRESHOLD"), "50");
    w.Type(w.Find<QSpinBox>("IDC_EDIT_STABLE_PERIOD"), "30");
    auto* criteria = w.Find<CFListCtrl>("IDC_LIST_CRITERIA");
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(w.ChooseInCell(criteria, i, 2, "Analysis Time")) << i;
    w.ClosePopups();
    w.Shot("11_stability_typed");

    // Detail data: the test instrument.
    w.Navigate(Step::DetailData, 0);
    w.Shot("12_detail");
    w.Type(w.Labelled("Model number"), "Logger 8");
    w.Type(w.Labelled("Serial number"), "L8-001");
    w.Type(w.Labelled("Calibration certificate no."), "CAL-2024-7");
    w.Shot("13_detail_typed");

    // Printing: Preview, then Print.
    w.Navigate(Step::Printing);
    w.Shot("14_printing");
    w.Click("IDC_BTN_PRINT_PREVIEW");
    w.ClosePopups();
    w.Shot("15_previewed");
    w.Click("IDC_BTN_PRINT");
    w.ClosePopups();
    w.Shot("16_printed");
    EXPECT_EQ(prompt->OpenedDocuments().size(), 1) << said();
    EXPECT_EQ(prompt->MessageKeys().last(), "REPORT_GENERATION_COMPLETE") << said();
    ASSERT_TRUE(survey->ReportGenerated) << said();
    ASSERT_TRUE(fs::is_regular_file(survey->OutputFileName)) << survey->OutputFileName;
    EXPECT_EQ(fs::path(survey->OutputFileName).parent_path(), data / "reports");
    fs::copy_file(survey->OutputFileName, fs::path(shots) / "report.pdf", fs::copy_options::overwrite_existing);

    // What was typed and chosen is what the report says.
    ASSERT_EQ(survey->SetpointList.size(), 3u);
    EXPECT_EQ(survey->SetpointList[1].ToleranceLow, -15);
    const std::string text = WizardTest::PdfText(survey->OutputFileName);
    for (const char* typed : {"Acme Heat Treating", "Thermo Works", "TW-900", "SN-4711", "Logger 8", "L8-001", "CAL-2024-7",
                              "Furnace 1(1) : Survey(1)", "CTC2", "The survey passed."})
        EXPECT_NE(text.find(typed), std::string::npos) << typed;
    const std::regex band(R"(SP2\s+600\.0\s+-15\.0\s+30\.0)");
    EXPECT_TRUE(std::regex_search(text, band)) << text.substr(0, 4000);

    Walk::Settle();
    auto answers = std::make_unique<VeskPrompt::CScriptedPrompt>();
    answers->AnswerMessage(QMessageBox::No);
    VeskPrompt::ScopedPrompt closing(std::move(answers));
    w.frame->close();
    delete w.frame;
    ASSERT_EQ(chdir("/"), 0);
    fs::remove_all(away);
}

}  // namespace
