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
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QDir>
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
#include <unistd.h>

#include "CFListCtrl.h"
#include "VeskCore/SurveyData.h"
#include "VeskPrompt/ScriptedPrompt.h"
#include "VeskSetup/InitialSetup.h"
#include "VeskShell/MainFrame.h"
#include "VeskShell/ShellText.h"
#include "VeskShell/VeskApp.h"
#include "VeskShell/VeskView.h"
#include "VeskWizard/Register.h"
#include "WizardFixture.h"

namespace {

namespace fs = std::filesystem;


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
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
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
    // The save question at close is answered No through the program's one prompt layer.
    auto answers = std::make_unique<VeskPrompt::CScriptedPrompt>();
    answers->AnswerMessage(QMessageBox::No);
    VeskPrompt::ScopedPrompt closing(std::move(answers));
    w.frame->close();
    delete w.frame;
    ASSERT_EQ(chdir("/"), 0);
    fs::remove_all(away);
}

}  // namespace
