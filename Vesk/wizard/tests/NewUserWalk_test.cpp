// A new user's walk through the program with real key and mouse events on the real widgets: a
// fresh data folder, the sample survey's profile, the sample history folder, the wizard's pages up
// to the printing page with the sample's survey date, period and engineer's comment, and Print to
// PDF, which must read as the sample-report program's PDF. Runs only where VESK_WALK_DIR names the
// folder for the page pictures (its own CTest entry under Xvfb), so the data folder is the
// process's fresh one.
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
    // Types into a line edit as a user does: click, select all, type.
    void Type(QWidget* edit, const QString& text)
    {
        ASSERT_NE(edit, nullptr);
        ClosePopups();
        QTest::mouseClick(edit, Qt::LeftButton, {}, edit->rect().center());
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, text);
        Settle();
    }
    // Types a date (yyyy-MM-dd) or a time (HH:mm:ss) as a user does; true when the box shows it.
    bool TypeDateTime(QDateTimeEdit* edit, const QString& text)
    {
        if (edit == nullptr) return false;
        ClosePopups();
        // A double click in the first section selects it; digits then fill one section after the
        // other, the box moving on as each is full. A typed separator would land in the next
        // section, and typing over the whole text selected gives way to the box's own fix-ups.
        auto* line = edit->findChild<QLineEdit*>();
        if (line == nullptr) return false;
        QTest::mouseDClick(line, Qt::LeftButton, {}, QPoint(6, line->height() / 2));
        QString digits = text;
        digits.remove('-').remove(':');
        QTest::keyClicks(edit, digits);
        QTest::keyClick(edit, Qt::Key_Tab);
        Settle();
        const QString shown = edit->text();
        if (shown != text)
            ADD_FAILURE() << edit->objectName().toStdString() << " shows " << shown.toStdString() << " after typing "
                          << text.toStdString() << "; focus " << edit->hasFocus() << " active "
                          << (QApplication::activeWindow() == frame);
        return shown == text;
    }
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
    // With the list of a combo box open: arrow keys to the item showing `text`, Return to take it.
    bool ChooseInOpenList(QComboBox* combo, const QString& text)
    {
        const int row = combo->findText(text);
        QAbstractItemView* list = combo->view();
        if (row < 0 || !QTest::qWaitForWindowExposed(list->window())) return false;
        for (int i = 0; i <= combo->count() + 1 && list->currentIndex().row() != row; ++i)
            QTest::keyClick(list, list->currentIndex().row() < row ? Qt::Key_Down : Qt::Key_Up);
        QTest::keyClick(list, Qt::Key_Return);
        Settle();
        return true;
    }
    // The centre of a grid cell in its viewport.
    static QPoint Centre(CFListCtrl* grid, FLHandle row, int column)
    {
        FLRect r;
        grid->GetCellRect(row, column, fl::kPartCell, &r);
        return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    // Clicks the step's node in the navigation pane.
    void Navigate(int step, int sub = -1)
    {
        auto* tree = frame->findChild<QTreeWidget*>("IDC_NAVIGATION_TREE");
        ASSERT_NE(tree, nullptr);
        tree->expandAll();
        QTreeWidgetItemIterator it(tree);
        for (; *it != nullptr; ++it)
            if ((*it)->data(0, Qt::UserRole).toInt() == step &&
                (sub < 0 ? (*it)->parent() == nullptr : (*it)->parent() != nullptr && (*it)->parent()->indexOfChild(*it) == sub))
                break;
        ASSERT_NE(*it, nullptr) << step;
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

TEST(NewUserWalk, SampleSurveyFromTheProfileToThePdf)
{
    const char* shots = std::getenv("VESK_WALK_DIR");
    if (shots == nullptr || *shots == '\0') GTEST_SKIP() << "runs as its own CTest entry under Xvfb";
    QDir().mkpath(shots);
    WizardTest::App();
    const fs::path work = fs::path(WizardTest::RootFolder()) / "walk";
    fs::remove_all(work);
    fs::create_directories(work / "pdf");
    fs::copy(VESK_SAMPLE_SURVEY, work / "survey", fs::copy_options::recursive);

    auto owned = std::make_unique<VeskPrompt::CScriptedPrompt>();
    VeskPrompt::CScriptedPrompt* prompt = owned.get();
    const VeskPrompt::ScopedPrompt scoped(std::move(owned));
    prompt->AnswerPath(QString::fromStdString((work / "survey").string()));
    prompt->AnswerPath(QString::fromStdString((work / "pdf").string()));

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

    // Welcome page: the sample survey's profile and the report number.
    w.Navigate(311);
    ASSERT_TRUE(w.Choose(w.Find<QComboBox>("IDC_COMBO_PROFILE"), "Sample survey"));
    w.Click("IDC_BTN_LOAD");
    EXPECT_TRUE(prompt->MessageKeys().contains("PROFILE_LOADED_OK"));
    w.Type(w.Find("IDC_EDIT_CERTIFICATE_NO"), "TUS-2024-0514");
    ASSERT_TRUE(w.Choose(w.Find<QComboBox>("IDC_COMBO_SURVEY_ENGINEER"), "A. Lindqvist"));
    EXPECT_TRUE(w.TypeDateTime(w.Find<QDateTimeEdit>("IDC_DATE_NEXT_SURVEY_DUE"), "2024-05-14"));
    w.Shot("1_welcome");
    // The profile's report language and formats take effect with the localization tab's Apply.
    w.Navigate(316, 1);
    w.Shot("1_localization");
    w.Click("IDC_BTN_APPLY");
    w.Navigate(311);
    w.Click(w.Find<QPushButton>("IDC_BTN_NEXT_STEP"));

    // Data source page: the sample history folder, its instrument and group, the report period.
    w.Click("IDC_RADIO_QUVO");
    w.Click("IDC_BTN_BROWSE");
    w.Click("IDC_BTN_CONNECT");
    ASSERT_TRUE(w.Choose(w.Find<QComboBox>("IDC_COMBO_INSTRUMENT"), "Furnace 1(1)"));
    ASSERT_TRUE(w.Choose(w.Find<QComboBox>("IDC_COMBO_GROUP"), "Survey(1)"));
    // The report period as the sample's: from 06:00 to 11:00 of the survey day.
    EXPECT_TRUE(w.TypeDateTime(w.Find<QDateTimeEdit>("IDC_START_DATE"), "2024-05-14"));
    EXPECT_TRUE(w.TypeDateTime(w.Find<QDateTimeEdit>("IDC_START_TIME"), "06:00:00"));
    EXPECT_TRUE(w.TypeDateTime(w.Find<QDateTimeEdit>("IDC_END_DATE"), "2024-05-14"));
    EXPECT_TRUE(w.TypeDateTime(w.Find<QDateTimeEdit>("IDC_END_TIME"), "11:00:00"));
    w.Shot("2_data_source");
    w.Click(w.Find<QPushButton>("IDC_BTN_NEXT_STEP"));
    w.Shot("3_channels");
    w.Click(w.Find<QPushButton>("IDC_BTN_NEXT_STEP"));
    w.Shot("4_setpoints");

    // Detail data: the engineer's comment on the survey.
    w.Navigate(340, 5);
    w.Type(w.Find("IDC_EDIT_SURVEY_COMMENT"), "Survey made with the load space empty; door closed throughout.");
    w.Click("IDC_BTN_SURVEY_ADD");
    w.Shot("4_engineer_comments");

    // Stability criteria: every setpoint stable ten minutes after its thermocouples are in band.
    w.Navigate(350);
    auto* grid = w.Find<CFListCtrl>("IDC_LIST_CRITERIA");
    ASSERT_NE(grid, nullptr);
    int rows = 0;
    for (FLHandle row = grid->GetNextRow(fl::kRoot, fl::kFirstChild); row != 0 && rows < 10;
         row = grid->GetNextRow(row, fl::kNextSibling), ++rows) {
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, w.Centre(grid, row, 2));
        QTest::keyClick(grid, Qt::Key_Down, Qt::AltModifier);
        auto* box = qobject_cast<QComboBox*>(grid->EditorWindow());
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(w.ChooseInOpenList(box, "Elapsed Time"));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, w.Centre(grid, row, 3));
        QTest::keyClicks(grid, "1");
        if (QWidget* editor = grid->EditorWindow()) {
            QTest::keyClicks(editor, "0");
            QTest::keyClick(editor, Qt::Key_Return);
        }
        Walk::Settle();
        EXPECT_EQ(grid->GetItemText(row, 3), "10");
    }
    EXPECT_EQ(rows, 3);
    w.Shot("5_stability");

    // Printing: the PDF into a folder of the user's choice, then Print.
    w.Navigate(351);
    w.Click("IDC_BTN_SELECT_FOLDER");
    w.Shot("6_printing");
    w.Click("IDC_BTN_PRINT");
    const CSurveyData* survey = CSurveyData::GetInstance();
    EXPECT_EQ(prompt->MessageKeys().last(), "REPORT_GENERATION_COMPLETE") << prompt->MessageKeys().join(',').toStdString();
    EXPECT_TRUE(survey->ReportGenerated);
    ASSERT_TRUE(fs::is_regular_file(survey->OutputFileName)) << survey->OutputFileName;
    EXPECT_EQ(fs::path(survey->OutputFileName).parent_path(), work / "pdf");
    w.Shot("7_printed");
    fs::copy_file(survey->OutputFileName, fs::path(shots) / "report.pdf", fs::copy_options::overwrite_existing);

    const std::string text = WizardTest::PdfText(survey->OutputFileName);
    for (const char* expected : {"400.0", "600.0", "800.0", "TUS-2024-0514", "Northfield Heat Treatment Ltd",
                                 "A. Lindqvist", "Survey made with the load space empty; door closed throughout."})
        EXPECT_NE(text.find(expected), std::string::npos) << expected;
    // The same report as the sample-report program's: its pages (one form feed each) and their
    // text. The PDFs' creation dates are not printed text, so they take no part.
    const std::string reference = std::string(shots) + "/sample_report.pdf";
    ASSERT_EQ(std::system(("'" + std::string(VESK_SAMPLE_REPORT) + "' '" + reference + "' >/dev/null 2>&1").c_str()), 0);
    const std::string expected = WizardTest::PdfText(reference);
    EXPECT_GT(std::count(expected.begin(), expected.end(), '\f'), 1);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\f'), std::count(expected.begin(), expected.end(), '\f'));
    EXPECT_EQ(text, expected);
    Walk::Settle();
    // The save question at close is answered No through the program's one prompt layer.
    auto answers = std::make_unique<VeskPrompt::CScriptedPrompt>();
    answers->AnswerMessage(QMessageBox::No);
    VeskPrompt::ScopedPrompt closing(std::move(answers));
    w.frame->close();
    delete w.frame;
}

}  // namespace
