// The main window offscreen: navigation tree, page switching, the close sequence and sizing.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialog>
#include <QLabel>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <QMenuBar>
#include <QToolBar>
#include <QContextMenuEvent>
#include <QMessageBox>
#include <QProcess>
#include <QTest>
#include <QTreeWidget>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <functional>
#include <list>
#include <optional>
#include <thread>
#include <sqlite3.h>
#include <unistd.h>

#include "ShellFixture.h"
#include "VeskCore/CommandServer.h"
#include "VeskCore/ConfigurationXml.h"
#include "VeskCore/MessageCatalog.h"
#include "VeskCore/SurveyData.h"
#include "VeskCore/UiText.h"
#include "VeskDb/VeskDb.h"
#include "VeskPrompt/Prompt.h"
#include "VeskPrompt/ScriptedPrompt.h"
#include "VeskShell/MainFrame.h"
#include "VeskShell/NavigationView.h"
#include "VeskShell/Pages.h"
#include "VeskShell/Progress.h"
#include "VeskShell/ReportsDialog.h"
#include "VeskShell/ShellText.h"
#include "VeskShell/VeskApp.h"
#include "VeskShell/VeskView.h"
#include "Wirelet/Endpoint.h"
#include "Wirelet/Server.h"

using namespace ShellTest;

namespace {

struct Window {
    Window()
    {
        App();
        frame = VeskShell::CreateMainWindow();
        if (frame == nullptr) return;
        frame->show();
        view = frame->View();
        pane = frame->NavigationPane();
        tree = pane->Tree();
    }
    ~Window() { CloseMainWindow(frame); }
    template <class T = QWidget>
    T* Find(const char* name) const
    {
        return frame->findChild<T*>(name);
    }
    bool Shown(const char* name) const
    {
        QWidget* w = Find(name);
        return w != nullptr && w->isVisibleTo(frame);
    }
    CMainFrame* frame = nullptr;
    CVeskView* view = nullptr;
    CNavigationView* pane = nullptr;
    QTreeWidget* tree = nullptr;
};

std::vector<std::string> TreeTexts(QTreeWidget* tree)
{
    std::vector<std::string> texts;
    for (QTreeWidgetItemIterator it(tree); *it; ++it) texts.push_back((*it)->text(0).toStdString());
    return texts;
}

// The main window's size in the frame `shown`: as large as it is made, or as the screen less the
// window's frame where that is smaller.
QSize ExpectedWindowSize(const QWidget* window, const QRect& area, const ShownFrame& shown)
{
    const QSize frame = shown.outer.size() - window->size();
    return QSize(std::min(VeskShell::MainWindowWidth(false), area.width() - frame.width()),
                 std::min(VeskShell::kMainWindowHeight, area.height() - frame.height()));
}

// The window's frame inside the screen's free area, and the window at the size it is to have.
void ExpectInsideAtItsSize(const QWidget* window, const QRect& area, const ShownFrame& shown, const QSize& expected)
{
    EXPECT_TRUE(area.contains(shown.outer)) << "screen " << area.width() << "x" << area.height() << ", frame at "
                                            << shown.outer.x() << "," << shown.outer.y() << " "
                                            << shown.outer.width() << "x" << shown.outer.height();
    EXPECT_EQ(window->width(), expected.width());
    EXPECT_EQ(window->height(), expected.height());
}

}  // namespace

TEST(MainWindowRect, CentresWithTheOddPixelRightAndUp)
{
    struct Case {
        int cx, cy, w, h;
        VeskShell::WindowRect expected;
    };
    const Case cases[] = {
        {1024, 738, 1129, 655, {-52, 41, 1077, 696}},
        {1920, 1080, 829, 655, {960 - 414, 540 - 328, 960 + 415, 540 + 327}},
        {1921, 1081, 1129, 655, {960 - 564, 540 - 328, 960 + 565, 540 + 327}},
    };
    for (const Case& c : cases) EXPECT_EQ(VeskShell::MainWindowRect(c.cx, c.cy, c.w, c.h), c.expected) << c.cx;
    EXPECT_EQ(VeskShell::MainWindowWidth(true), 829);
    EXPECT_EQ(VeskShell::MainWindowWidth(false), 1129);
}

TEST(MainWindowRect, KeptInsideTheScreenAndCutToItWhereLarger)
{
    struct Case {
        VeskShell::WindowRect wanted, area, expected;
    };
    const Case cases[] = {
        // Fits: left where it is.
        {{395, 212, 1524, 867}, {0, 0, 1920, 1050}, {395, 212, 1524, 867}},
        // Wider than a 1024 screen: as wide as the screen, from its left edge.
        {{-52, 41, 1077, 696}, {0, 0, 1024, 738}, {0, 41, 1024, 696}},
        // Larger both ways (a scaled screen) on a screen with a panel above and beside.
        {{-164, -108, 965, 547}, {40, 30, 950, 512}, {40, 30, 950, 512}},
        // Past the right and bottom edges only: moved back, size kept.
        {{900, 700, 1729, 1355}, {0, 0, 1920, 1080}, {900, 425, 1729, 1080}},
        // A second screen right of the first.
        {{1700, 0, 2529, 655}, {1920, 0, 3286, 738}, {1920, 0, 2749, 655}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VeskShell::KeepWindowInside(c.wanted, c.area), c.expected) << c.wanted.left << "," << c.wanted.top;
}

// The frame a window manager draws (a title bar of 20 pixels, borders of 1 and 5) lies on the
// screen's free area with the window: at 1024 x 600 the window was given the whole screen and its
// title bar lay above it.
TEST(MainWindowRect, TheWindowManagersFrameStaysOnTheScreenToo)
{
    struct Case {
        VeskShell::WindowRect wanted, area;
        VeskShell::FrameMargins frame;
        VeskShell::WindowRect expected;
    };
    const Case cases[] = {
        // The netbook screen: the window is cut by its frame and placed inside it.
        {{-52, -27, 1077, 628}, {0, 0, 1024, 600}, {1, 20, 1, 5}, {1, 20, 1023, 595}},
        // No frame (offscreen, or not framed yet): as before.
        {{-52, -27, 1077, 628}, {0, 0, 1024, 600}, {}, {0, 0, 1024, 600}},
        // A panel above the free area, and room to spare: only moved down below the panel.
        {{100, 10, 929, 665}, {0, 30, 1920, 1050}, {1, 20, 1, 5}, {100, 50, 929, 705}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VeskShell::KeepFramedWindowInside(c.wanted, c.area, c.frame), c.expected) << c.frame.top;
}

// The frames the main window reads, in the order openbox frames a window at 1024 x 600: none yet,
// then its frame window still 1 x 1 around the whole window, then sized before the window is moved
// into it, then the real one. A first start once took the 1 x 1 frame for the frame, kept the whole
// 1129 x 655 past the screen and was never placed again.
TEST(MainWindowRect, AFrameReadWhileTheWindowManagerFramesTheWindowIsNotTaken)
{
    const VeskShell::WindowRect screen{0, 0, 1024, 600};
    const VeskShell::WindowRect wanted = VeskShell::MainWindowRect(1024, 600, 1129, 655);
    const VeskShell::FrameMargins none{}, halfMade{0, 0, 1 - 1024, 1 - 600}, notMovedIn{0, 0, 2, 25},
        real{1, 20, 1, 5};
    EXPECT_TRUE(VeskShell::FrameIsPlausible(none, screen));
    EXPECT_TRUE(VeskShell::FrameIsPlausible(real, screen));
    EXPECT_FALSE(VeskShell::FrameIsPlausible(halfMade, screen));
    EXPECT_FALSE(VeskShell::FrameIsPlausible({0, 0, 600, 600}, screen));

    VeskShell::FramedPlacement placement;
    VeskShell::WindowRect now = placement.Place(wanted, screen, none);
    EXPECT_EQ(now, (VeskShell::WindowRect{0, 0, 1024, 600}));
    std::vector<VeskShell::WindowRect> placed;
    for (const VeskShell::FrameMargins& read : {none, halfMade, halfMade, notMovedIn, notMovedIn, real, real})
        if (const auto r = placement.FrameRead(read, screen, now)) placed.push_back(now = *r);
    ASSERT_FALSE(placed.empty());
    for (const VeskShell::WindowRect& r : placed) {
        EXPECT_LE(r.right - r.left, 1024 - 2);
        EXPECT_LE(r.bottom - r.top, 600 - 25);
    }
    EXPECT_EQ(placed.back(), (VeskShell::WindowRect{1, 20, 1023, 595}));

    // Asked to place with a frame read half made, it places as if unframed and waits for the real one.
    VeskShell::FramedPlacement late;
    EXPECT_EQ(late.Place(wanted, screen, halfMade), (VeskShell::WindowRect{0, 0, 1024, 600}));
    EXPECT_EQ(late.FrameRead(real, screen, {0, 0, 1024, 600}), (VeskShell::WindowRect{1, 20, 1023, 595}));

    // On a large screen the first frame keeps the window centred; a frame that changes after the
    // user moved the window keeps it where the user put it.
    const VeskShell::WindowRect large{0, 0, 1920, 1080};
    VeskShell::FramedPlacement centred;
    const VeskShell::WindowRect middle = VeskShell::MainWindowRect(1920, 1080, 1129, 655);
    EXPECT_EQ(centred.Place(middle, large, none), middle);
    EXPECT_EQ(centred.FrameRead(real, large, middle), middle);
    const VeskShell::WindowRect moved{50, 100, 50 + 1129, 100 + 655};
    EXPECT_FALSE(centred.FrameRead(real, large, moved).has_value());
    EXPECT_EQ(centred.FrameRead({4, 30, 4, 4}, large, moved), moved);
}

// Run on a small screen of its own too (the test "vesk_shell_small_screen"): on a 1024 x 768 screen the
// window's pane and its Close button were past the screen's edges.
TEST(SmallScreen, TheMainWindowOpensOnTheScreenAndStaysThereWhenThePaneComesBack)
{
    Window w;
    ASSERT_NE(w.frame, nullptr);
    const QRect area = w.frame->screen()->availableGeometry();
    // Under a window manager the frame comes after the window is shown: the window is placed
    // again once it is known, and an unframed window is not yet what the engineer sees.
    // While the manager frames it, the frame changes a few times before the window is placed in
    // it: the size is judged against the frame once the window has settled in one.
    const bool framed = std::getenv("VESK_WINDOW_MANAGER") != nullptr;
    ShownFrame shown;
    const auto expectedSize = [&] { return ExpectedWindowSize(w.frame, area, shown); };
    (void)QTest::qWaitFor(
        [&] {
            shown = FrameOnScreen(w.frame);
            return (!framed || shown.framed) && area.contains(shown.outer) && w.frame->size() == expectedSize();
        },
        60000);
    shown = FrameOnScreen(w.frame);
    EXPECT_TRUE(shown.framed || !framed) << "the window manager never framed the window";
    ExpectInsideAtItsSize(w.frame, area, shown, expectedSize());
    // Unpinned, moved to the screen's right edge, pinned again: the window widens by the pane but
    // stays on the screen.
    w.pane->SetAutoHideMode(true);
    w.frame->move(area.right() + 1 - w.frame->width(), w.frame->y());
    QTest::qWait(20);
    w.pane->SetAutoHideMode(false);
    (void)QTest::qWaitFor([&] { return area.contains(FrameOnScreen(w.frame).outer); }, 60000);
    EXPECT_TRUE(w.pane->isVisible());
    shown = FrameOnScreen(w.frame);
    EXPECT_TRUE(area.contains(shown.outer)) << "pinned again: frame at " << shown.outer.x() << "," << shown.outer.y()
                                            << " " << shown.outer.width() << "x" << shown.outer.height();
}

// A window manager started after the program (a session whose window manager comes up late, or
// one restarted) frames the window where it lies: at 1024 x 600 the window had the whole screen
// and its title bar lay above it, until the pane was unpinned and pinned again. Run by the test
// "vesk_shell_late_window_manager", which names the window manager to start.
TEST(LateWindowManager, FramesTheWindowInsideTheScreen)
{
    const char* manager = std::getenv("VESK_LATE_WINDOW_MANAGER");
    if (manager == nullptr) GTEST_SKIP() << "no window manager to start: VESK_LATE_WINDOW_MANAGER is not set";
    Window w;
    ASSERT_NE(w.frame, nullptr);
    ASSERT_EQ(QGuiApplication::platformName().toStdString(), "xcb")
        << "a window manager frames windows on an X display only";
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.frame, 60000));
    const QRect area = w.frame->screen()->availableGeometry();
    ASSERT_FALSE(FrameOnScreen(w.frame).framed) << "a window manager ran before the window was shown";

    QProcess windowManager;
    windowManager.setProgram(QString::fromLocal8Bit(manager));
    windowManager.setArguments({"--sm-disable"});
    windowManager.setStandardOutputFile(QProcess::nullDevice());
    windowManager.setStandardErrorFile(QProcess::nullDevice());
    windowManager.start();
    ASSERT_TRUE(windowManager.waitForStarted(60000)) << manager;
    ShownFrame shown;
    const auto expectedSize = [&] { return ExpectedWindowSize(w.frame, area, shown); };
    (void)QTest::qWaitFor(
        [&] {
            shown = FrameOnScreen(w.frame);
            return shown.framed && area.contains(shown.outer) && w.frame->size() == expectedSize();
        },
        60000);
    shown = FrameOnScreen(w.frame);
    EXPECT_TRUE(shown.framed);
    EXPECT_GT(shown.outer.height(), w.frame->height()) << "no title bar around the window";
    ExpectInsideAtItsSize(w.frame, area, shown, expectedSize());
    // A developer looks at the screen, frame and all, with VESK_PAGE_SHOTS=<folder>.
    if (const char* shots = std::getenv("VESK_PAGE_SHOTS"))
        w.frame->screen()->grabWindow(0).save(QStringLiteral("%1/late_window_manager.png").arg(shots));
    windowManager.terminate();
    EXPECT_TRUE(windowManager.waitForFinished(60000));
}

// Every message box bears the program's name as the main window's title shows it: the boxes the
// pages ask through the prompt layer (the connection's success, the print results) were titled
// with the application's name, the shell's own with the program's.
TEST(Shell, EveryMessageBoxIsTitledWithTheProgramsName)
{
    Window w;
    ASSERT_NE(w.frame, nullptr);
    const VeskPrompt::ScopedPrompt qt(std::make_unique<VeskPrompt::CQtPrompt>());
    QStringList titles;
    const auto answerNextBox = [&titles] {
        QTimer::singleShot(0, [&titles] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            titles << box->windowTitle();
            box->button(QMessageBox::Ok)->click();
        });
    };
    answerNextBox();
    VeskPrompt::Ask(w.frame, "MSG_QUVO_CONNECTED", "Connection to Quvo succeeded!", QMessageBox::Ok,
                    QMessageBox::Information);
    answerNextBox();
    VeskShell::ShowMessage(w.frame, "MSG_NO_HELP_FILE", "No help is installed with the program.", QMessageBox::Ok,
                           QMessageBox::Information);
    EXPECT_EQ(titles, QStringList({VeskShell::ProgramName(), VeskShell::ProgramName()}));
    EXPECT_EQ(VeskShell::ProgramName(), "Calvane");
}

TEST(Shell, OpensWithTheStepTreeAndNoMenuBar)
{
    Window w;
    ASSERT_NE(w.frame, nullptr);
    EXPECT_EQ(w.frame->menuWidget(), nullptr);
    EXPECT_EQ(w.frame->findChild<QMenuBar*>(), nullptr);
    EXPECT_EQ(w.frame->width(), 1129);
    EXPECT_EQ(w.frame->height(), 655);

    const std::vector<std::string> expected = {
        "Connection to the Central Database", "Welcome Data Entry", "Data source configuration", "Channel setup",
        "Survey channels", "Control channels", "Setpoint setup", "Detail Data Entry", "Instrumentation", "Setup notes",
        "TC Correction factors", "Recorder correction factors", "TC Locations", "Engineer comments",
        "Stability criteria", "BAC5621 Analysis", "Thermal images", "Printing", "Trends setup", "Calvane trends",
        "Energy profile trends", "Initial Setup", "Company Details", "Localization", "Logo management", "Setup notes",
        "Survey engineers", "Profiles", "Reports"};
    EXPECT_EQ(TreeTexts(w.tree), expected);
    EXPECT_EQ(w.tree->topLevelItemCount(), 12);
    EXPECT_TRUE(w.tree->topLevelItem(3)->isExpanded());

    // Right after start the central-database page is shown and the tree starts at its item.
    EXPECT_EQ(w.view->ShownStep(), Step::CentralDb);
    EXPECT_EQ(w.tree->currentItem(), w.tree->topLevelItem(0));
    EXPECT_TRUE(w.Shown("IDD_CONN_CENTRAL_DB"));
    EXPECT_EQ(CSurveyData::GetInstance()->CurrentPage, w.Find<CBaseDialog>("IDD_CONN_CENTRAL_DB"));
    EXPECT_EQ(w.pane->windowTitle(), "Navigation Pane");
    // The profile's name, the unsaved mark an earlier test of the process may have left, the program.
    CSurveyData* survey = CSurveyData::GetInstance();
    EXPECT_EQ(w.frame->windowTitle().toStdString(),
              survey->GetProfile().Name + (survey->IsModified() ? "*" : "") + " - Calvane");
    // Every page text comes from the lexicon or its English default: no raw key shows.
    for (QLabel* label : w.frame->findChildren<QLabel*>()) {
        EXPECT_FALSE(label->text().startsWith("IDS_")) << label->objectName().toStdString();
        EXPECT_FALSE(label->text().startsWith("IDC_")) << label->objectName().toStdString();
    }
}

// Qt takes a "[*]" in a window title for the place of its modified mark and drops it: a profile
// named "Oven [*] 2" showed as "Oven  2" in the title bar. The name shows as it is.
TEST(Shell, TheTitleBarShowsTheProfileNameAsItIs)
{
    Window w;
    ASSERT_NE(w.frame, nullptr);
    ASSERT_NE(w.frame->windowHandle(), nullptr);
    CSurveyData* survey = CSurveyData::GetInstance();
    const std::string name = survey->GetProfile().Name;
    const std::string mark = survey->IsModified() ? "*" : "";
    for (const std::string shown : {"Oven [*] 2", "[*][*]"}) {
        survey->GetProfile().Name = shown;
        w.frame->UpdateTitle();
        EXPECT_EQ(w.frame->windowHandle()->title().toStdString(), shown + mark + " - Calvane");
    }
    survey->GetProfile().Name = name;
    w.frame->UpdateTitle();
}

TEST(Shell, TreeSelectionShowsPagesAndTabs)
{
    Window w;
    ASSERT_NE(w.frame, nullptr);
    w.pane->SelectStep(Step::InitialSetup, 4);
    EXPECT_EQ(w.tree->currentItem()->text(0), "Survey engineers");
    EXPECT_EQ(w.view->ShownStep(), Step::InitialSetup);
    EXPECT_TRUE(w.Shown("IDD_IS_SURVEY_ENGINEERS"));
    EXPECT_FALSE(w.Shown("IDD_IS_CUSTOMER_DETAILS"));
    EXPECT_FALSE(w.Shown("IDD_CONN_CENTRAL_DB"));
    EXPECT_EQ(w.Find<CTabHost>("IDD_INITIAL_SETUP")->TabCtrl()->currentIndex(), 4);

    // Selecting the item that is already selected shows nothing new.
    CSurveyData::GetInstance()->CurrentPage = nullptr;
    w.pane->SelectStep(Step::InitialSetup, 4);
    EXPECT_EQ(CSurveyData::GetInstance()->CurrentPage, nullptr);

    w.tree->setCurrentItem(w.pane->ItemByKey("CONTROL_CHANNELS"));
    EXPECT_EQ(w.view->ShownStep(), Step::ChannelSetup);
    EXPECT_TRUE(w.Shown("IDD_CS_CONTROL_CHANNELS"));
    EXPECT_FALSE(w.Shown("IDD_CS_SURVEY_CHANNELS"));
    EXPECT_FALSE(w.Shown("IDD_INITIAL_SETUP"));
    EXPECT_EQ(CSurveyData::GetInstance()->CurrentPage, w.Find<CBaseDialog>("IDD_CS_CONTROL_CHANNELS"));

    w.tree->setCurrentItem(w.pane->ItemByKey("CHANNEL_SETUP"));
    EXPECT_TRUE(w.Shown("IDD_CS_SURVEY_CHANNELS"));
    EXPECT_FALSE(w.Shown("IDD_CS_CONTROL_CHANNELS"));

    // A page button's switch: the channel host's group item is selected, so its first tab shows.
    w.view->SwitchPage(Step::Setpoints, Step::DetailData, 3);
    EXPECT_EQ(w.tree->currentItem(), w.pane->ItemByKey("DETAIL_DATA_ENTRY"));
    EXPECT_TRUE(w.Shown("IDD_DDD_INSTRUMENTATION"));

    // The arrow keys walk the tree: each step shows the next page.
    w.tree->setFocus();
    QTest::keyClick(w.tree, Qt::Key_Down);
    EXPECT_EQ(w.tree->currentItem(), w.pane->ItemByKey("INSTRUMENTATION"));
    QTest::keyClick(w.tree, Qt::Key_Down);
    EXPECT_TRUE(w.Shown("IDD_DDD_SETUP_NOTES"));
    EXPECT_FALSE(w.Shown("IDD_DDD_INSTRUMENTATION"));

    // A step that is not in the table selects nothing.
    w.view->SwitchPage(Step::EnergyTrendsTab, static_cast<Step>(999), -1);
    EXPECT_TRUE(w.Shown("IDD_DDD_SETUP_NOTES"));
}

TEST(Shell, CloseAsksForAModifiedSurveyAndCancelKeepsRunning)
{
    Window w;
    ASSERT_NE(w.frame, nullptr);
    CSurveyData* survey = CSurveyData::GetInstance();
    survey->SetModified();
    {
        Messages answers;
        answers.answers = {QMessageBox::Cancel};
        EXPECT_FALSE(w.frame->close());
        EXPECT_EQ(answers.keys, std::vector<QString>{"CLOSE_PROGRAMM_INFO"});
    }
    EXPECT_TRUE(w.frame->isVisible());
    EXPECT_TRUE(survey->IsModified());
    // The database is still open.
    std::list<VeskDb::LastStartData> rows;
    EXPECT_EQ(VeskDb::DbGetLastStartDataList(&rows), 0);

    // Not modified: nothing is asked, the last-start row names the profile, the window closes.
    survey->ClearModified();
    Messages none;
    w.frame->OnClose();  // as a page's Close button does
    EXPECT_FALSE(w.frame->isVisible());
    EXPECT_TRUE(none.keys.empty());
    VeskDb::DbInit(DataFolder());
    rows.clear();
    ASSERT_EQ(VeskDb::DbGetLastStartDataList(&rows), 0);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front().Profile, survey->GetProfile().Name);
}

// A save the database refuses at close (a full disk, a read-only data folder, another program
// holding it), or one that would cut a text too long for a profile, is not taken for done: the
// program says why and stays open with the changes, and the last-start row is not written.
// Answering No then quits without saving.
TEST(Shell, CloseWhoseSaveFailsSaysSoAndKeepsTheProgramOpen)
{
    Window w;
    ASSERT_NE(w.frame, nullptr);
    CSurveyData* survey = CSurveyData::GetInstance();
    const std::string stored = survey->GetProfile().CustomerName;
    const auto images = survey->ThermalImageList;
    const auto exec = [](const char* sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((DataFolder() + "/vesk.data").c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    };
    const struct {
        const char* why;
        std::function<void()> refuse;
        std::function<void()> allow;
        const char* message;
    } cases[] = {
        {"the database refuses",
         [&] { exec("CREATE TRIGGER refuse_profiles BEFORE INSERT ON Profile BEGIN SELECT RAISE(ABORT, 'refused'); END;"); },
         [&] { exec("DROP TRIGGER refuse_profiles;"); }, "MSG_SAVE_PROFILE_ERR"},
        {"a picture path too long for a profile",
         [&] { survey->ThermalImageList = {{1, 1, "front", "/srv/" + std::string(300, 'p') + ".png"}}; },
         [&] { survey->ThermalImageList = images; }, "MSG_PROFILE_TEXT_TOO_LONG"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        survey->CustomerName = stored + " (unsaved)";
        survey->SetModified();
        c.refuse();
        {
            Messages answers;
            answers.answers = {QMessageBox::Yes, QMessageBox::Ok};
            EXPECT_FALSE(w.frame->close());
            EXPECT_EQ(answers.keys, (std::vector<QString>{"CLOSE_PROGRAMM_INFO", c.message}));
        }
        c.allow();
        EXPECT_TRUE(w.frame->isVisible());
        EXPECT_TRUE(survey->IsModified());
        EXPECT_EQ(survey->CustomerName, stored + " (unsaved)");
        std::list<VeskDb::LastStartData> rows;
        EXPECT_EQ(VeskDb::DbGetLastStartDataList(&rows), 0) << "the database is still open";
        VeskDb::Profile kept;
        ASSERT_TRUE(survey->FindProfile(survey->GetProfile().Name, kept));
        EXPECT_EQ(kept.CustomerName, stored);
    }

    Messages no;
    no.answers = {QMessageBox::No};
    EXPECT_TRUE(w.frame->close());
    EXPECT_EQ(no.keys, std::vector<QString>{"CLOSE_PROGRAMM_INFO"});
    survey->CustomerName = stored;
}

// No help file ships with this build: F1 and the pages' Help buttons say so and where the file is
// looked for, instead of doing nothing.
TEST(Shell, HelpWithoutAHelpFileSaysSo)
{
    Window w;
    ASSERT_NE(w.frame, nullptr);
    const std::string help = CMainFrame::GetHelpFilePath();
    ASSERT_FALSE(std::filesystem::exists(help)) << help;
    auto owned = std::make_unique<VeskPrompt::CScriptedPrompt>();
    VeskPrompt::CScriptedPrompt* prompt = owned.get();
    const VeskPrompt::ScopedPrompt scoped(std::move(owned));
    w.frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.frame));
    QTest::keyClick(w.frame, Qt::Key_F1);  // as a page's Help button does
    ASSERT_EQ(prompt->MessageKeys(), QStringList{"MSG_NO_HELP_FILE"});
    EXPECT_EQ(prompt->Asked().back().text.toStdString(),
              "No help is installed with the program.\n\nHelp opens the file " + help +
                  " when it is there: put the help file there to read it from the program.");
}

// A click on the version in the header opens the About box: the program's name, version and
// maker, then the libraries it runs on with their licences, all in the shipped texts.
TEST(Shell, TheVersionOpensTheAboutBox)
{
    Window w;
    ASSERT_NE(w.frame, nullptr);
    auto* version = w.Find<QLabel>("IDC_VERSION_PROGRAM");
    ASSERT_NE(version, nullptr);
    ASSERT_TRUE(version->isVisible());
    EXPECT_EQ(version->toolTip().toStdString(), "About the program: its version, maker and licences");
    auto owned = std::make_unique<VeskPrompt::CScriptedPrompt>();
    VeskPrompt::CScriptedPrompt* prompt = owned.get();
    const VeskPrompt::ScopedPrompt scoped(std::move(owned));
    QTest::mouseClick(version, Qt::LeftButton);
    ASSERT_EQ(prompt->MessageKeys(), QStringList{"MSG_ABOUT"});
    const std::string text = prompt->Asked().back().text.toStdString();
    EXPECT_TRUE(text.starts_with("Calvane, version 2.0, made by Brauvik.\n\nIt runs on these libraries")) << text;
    for (const char* library : {"Qt 6 (GNU LGPL 3)", "SQLite (public domain)", "CUPS (Apache 2.0)",
                                "/usr/share/doc/<package>/copyright"})
        EXPECT_NE(text.find(library), std::string::npos) << library;
    EXPECT_FALSE(LooksLikeKey(prompt->Asked().back().text)) << text;
}

namespace {

// Sets the parameter of section "Vesk", adding its row when there is none.
void SetVeskParam(const std::string& name, const std::string& value)
{
    std::list<VeskDb::ConfigParam> params;
    ASSERT_EQ(VeskDb::DbGetConfigParamList(&params), 0);
    for (VeskDb::ConfigParam& p : params)
        if (p.ModuleName == "Vesk" && p.ParamName == name) {
            p.ParamValue = value;
            ASSERT_EQ(VeskDb::DbSetConfigParam(&p), 0);
            return;
        }
    VeskDb::ConfigParam p;
    p.ModuleName = "Vesk";
    p.ParamName = name;
    p.ParamValue = value;
    ASSERT_EQ(VeskDb::DbAddConfigParam(&p), 0);
}

}  // namespace

// Another program holding the command port costs the profile exchange with other PCs only: the
// user learns it once at start, with what it means and what to do, and the window stays usable.
// A server that listens says nothing.
TEST(Shell, ACommandPortTakenByAnotherProgramIsToldOnce)
{
    Window w;
    ASSERT_NE(w.frame, nullptr);
    Vemra::Wirelet::Server other;
    ASSERT_EQ(other.Init(Vemra::Wirelet::Endpoint(":0", Vemra::Wirelet::TRANSPORT_TYPE_TCP)), 0);
    ASSERT_EQ(other.Start(), 0);
    const std::string port = std::to_string(other.GetListeningPort());
    SetVeskParam("PortCommandServer", port);

    const VeskShell::CommandServerHooks kept = VeskShell::CommandServer();
    ::CommandServer server;
    VeskShell::CommandServer().start = [&server] { return server.Listen() == 0; };
    auto owned = std::make_unique<VeskPrompt::CScriptedPrompt>();
    VeskPrompt::CScriptedPrompt* prompt = owned.get();
    const VeskPrompt::ScopedPrompt scoped(std::move(owned));
    VeskShell::StartCommandServer(w.frame, false);
    ASSERT_EQ(prompt->MessageKeys(), QStringList{"MSG_COMMAND_SERVER_NOT_LISTENING"});
    const QString text = prompt->Asked().back().text;
    EXPECT_FALSE(LooksLikeKey(text)) << text.toStdString();
    EXPECT_TRUE(text.contains("Other PCs cannot fetch profiles from this PC or send profiles to it")) << text.toStdString();
    EXPECT_TRUE(text.contains("Close the program that uses port " + QString::fromStdString(port))) << text.toStdString();
    EXPECT_EQ(prompt->Asked().back().icon, QMessageBox::Warning);
    server.Stop();
    server.Shut();

    // Unattended, nothing is asked: the same words, from the lexicon, go to standard error (they
    // were an English line of the program's own there); once the port is free the server listens
    // and nothing is said.
    ::CommandServer quiet;
    VeskShell::CommandServer().start = [&quiet] { return quiet.Listen() == 0; };
    testing::internal::CaptureStderr();
    VeskShell::StartCommandServer(w.frame, true);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(prompt->Asked().size(), 1u);
    // The transport's own log lines go to standard error as well.
    const std::string line = "Vesk: " + text.toStdString().replace(text.indexOf("\n\n"), 2, " ") + "\n";
    EXPECT_NE(said.find(line), std::string::npos) << said;
    quiet.Stop();
    quiet.Shut();
    ASSERT_EQ(other.Stop(), 0);
    ASSERT_EQ(other.Shut(), 0);
    // A port nobody holds: "0" has the system pick one as the server binds, where the port just
    // released could be taken by another process before the server binds it again.
    SetVeskParam("PortCommandServer", "0");
    ::CommandServer listening;
    VeskShell::CommandServer().start = [&listening] { return listening.Listen() == 0; };
    VeskShell::StartCommandServer(w.frame, false);
    EXPECT_EQ(prompt->Asked().size(), 1u);
    EXPECT_NE(listening.GetServer().GetListeningPort(), 0);
    listening.Stop();
    listening.Shut();
    VeskShell::CommandServer() = kept;
    SetVeskParam("PortCommandServer", "10800");
}

// The window's icon (title bar, task bar, window switcher) is the program's own picture, the one
// the desktop entry shows, also where no icon theme holds it (a program run from its build folder)
// or where Qt cannot read the installed SVG: not the style's generic computer.
TEST(Shell, TheWindowShowsTheProgramsIcon)
{
    Window w;
    ASSERT_NE(w.frame, nullptr);
    for (const int size : {16, 32, 64, 256}) {
        const QImage picture = w.frame->windowIcon().pixmap(QSize(size, size)).toImage();
        ASSERT_FALSE(picture.isNull()) << size;
        ASSERT_EQ(picture.width(), size);
        const auto at = [&](double x, double y) { return picture.pixelColor(static_cast<int>(x * size / 64), static_cast<int>(y * size / 64)); };
        // Points of vesk.svg (drawn on 64 x 64): the blue square, the orange trend, the light base line,
        // and the transparent corner outside the rounded square.
        EXPECT_EQ(at(8, 32).name().toStdString(), "#1f4e8c") << size;
        EXPECT_EQ(at(24, 28).name().toStdString(), "#f28c28") << size;
        if (size >= 64) {
            EXPECT_EQ(at(32, 52).name().toStdString(), "#cfe1f8") << size;
        }
        EXPECT_EQ(at(0.5, 0.5).alpha(), 0) << size;
    }
    if (const char* file = std::getenv("VESK_SHELL_SCREENSHOT")) {
        EXPECT_TRUE(w.frame->windowIcon().pixmap(QSize(256, 256)).save(QString(file).replace(".png", "_icon.png")));
    }
}

namespace {

// Says on standard error, for each message box, its key and the colour of the application's icon
// at a point of the program's blue square ("none" without an icon).
struct IconOfTheBox : VeskPrompt::CScriptedPrompt {
    QMessageBox::StandardButton Message(QWidget* parent, const VeskPrompt::MessageRequest& request) override
    {
        const QImage picture = QApplication::windowIcon().pixmap(QSize(64, 64)).toImage();
        std::fprintf(stderr, "box %s icon %s\n", request.key.toUtf8().constData(),
                     picture.isNull() ? "none" : picture.pixelColor(8, 32).name().toUtf8().constData());
        return CScriptedPrompt::Message(parent, request);
    }
};

// The whole program, started with no arguments; its exit code.
int RunTheProgram()
{
    const VeskPrompt::ScopedPrompt scoped(std::make_unique<IconOfTheBox>());
    char program[] = "Vesk";
    char* argv[] = {program, nullptr};
    return VeskShell::RunVesk(1, argv);
}

}  // namespace

// Every window of the program shows its picture, also the boxes that tell why it cannot start,
// which stand in the task bar alone, and the dialogs over the main window: they showed the
// desktop's generic one. The program run as a whole, in a process of its own.
TEST(ShellDeathTest, TheBoxesOfTheStartShowTheProgramsIcon)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // Started beside none of its files, on a damaged database: a box says why it cannot
            // start, before any main window.
            char pattern[] = "/tmp/vesk_start_icon_XXXXXX";
            const std::string folder = mkdtemp(pattern);
            std::ofstream(folder + "/vesk.data", std::ios::binary) << std::string(8192, 'Z');
            setenv("VESK_DATA_DIR", folder.c_str(), 1);
            const int code = RunTheProgram();
            std::filesystem::remove_all(folder);
            std::exit(code == 1 ? 3 : 0);
        },
        testing::ExitedWithCode(3), "box MSG_[A-Z_]+ icon #1f4e8c");
}

TEST(Shell, UnpinningThePaneGivesItsWidthBack)
{
    Window w;
    ASSERT_NE(w.frame, nullptr);
    const int docked = w.frame->width();
    w.pane->SetAutoHideMode(true);
    EXPECT_FALSE(w.pane->isVisible());
    EXPECT_EQ(w.frame->width(), docked - CNavigationView::kPaneWidth);
    w.pane->SetAutoHideMode(false);
    EXPECT_TRUE(w.pane->isVisible());
    EXPECT_EQ(w.frame->width(), docked);
}

// The pane comes back as wide as the user left it, and the window is as much wider or narrower:
// the pages keep the width they are laid out for, as when the pane is pinned again. The window was
// made as wide as for the pane's first width, and a widened pane cut the pages at every start.
TEST(Shell, APaneWidenedOrNarrowedLastTimeKeepsThePagesWidth)
{
    int pageWidth = 0;
    {
        Window w;
        ASSERT_NE(w.frame, nullptr);
        QTest::qWait(20);
        pageWidth = w.frame->centralWidget()->width();
    }
    for (const int paneWidth : {450, 240, CNavigationView::kPaneWidth}) {
        {
            Window before;
            ASSERT_NE(before.frame, nullptr);
            before.frame->resizeDocks({before.pane}, {paneWidth}, Qt::Horizontal);
            QTest::qWait(20);
            ASSERT_EQ(before.pane->width(), paneWidth);
        }
        Window w;
        ASSERT_NE(w.frame, nullptr);
        QTest::qWait(20);
        EXPECT_EQ(w.pane->width(), paneWidth);
        EXPECT_EQ(w.frame->centralWidget()->width(), pageWidth) << "pane " << paneWidth;
        EXPECT_EQ(w.frame->width(), VeskShell::MainWindowWidth(false) + paneWidth - CNavigationView::kPaneWidth);
        // Still centred on the screen.
        const QRect area = w.frame->screen()->availableGeometry();
        EXPECT_LE(std::abs(w.frame->geometry().center().x() - area.center().x()), 1) << "pane " << paneWidth;
    }
}

// A right click on the pane's caption or on the strip that brings the pane back shows nothing: the
// window's menu of its docks and tool bars offered to hide that strip, and with the pane unpinned
// nothing was left to bring the steps back until the next start.
TEST(Shell, ARightClickOnThePaneOrItsStripShowsNoMenu)
{
    Window w;
    ASSERT_NE(w.frame, nullptr);
    w.frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.frame));
    const auto rightClick = [](QWidget* target) {
        const QPoint at(target->width() / 2, target->height() / 2);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
        QApplication::sendEvent(target, &event);
        QWidget* popup = QApplication::activePopupWidget();
        if (popup != nullptr) popup->close();
        return popup;
    };
    QWidget* caption = w.pane->titleBarWidget()->findChild<QLabel*>("NAVIGATION");
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(rightClick(caption), nullptr) << "docked pane's caption";
    w.pane->SetAutoHideMode(true);
    auto* strip = w.Find<QToolBar>("IDC_NAVIGATION_PIN_BAR");
    ASSERT_NE(strip, nullptr);
    ASSERT_TRUE(strip->isVisible());
    EXPECT_EQ(rightClick(strip), nullptr) << "strip of the unpinned pane";
    EXPECT_TRUE(strip->isVisible());
    w.pane->SetAutoHideMode(false);
}

TEST(Shell, ScreenshotOfTheWelcomePage)
{
    Window w;
    ASSERT_NE(w.frame, nullptr);
    QTest::qWait(50);
    const QPixmap shot = w.frame->grab();
    EXPECT_EQ(shot.size(), w.frame->size());
    // A developer looks at the picture with VESK_SHELL_SCREENSHOT=<file.png>.
    if (const char* file = std::getenv("VESK_SHELL_SCREENSHOT")) {
        EXPECT_TRUE(shot.save(file));
        w.pane->SelectStep(Step::InitialSetup, 6);
        EXPECT_TRUE(w.frame->grab().save(QString(file).replace(".png", "_reports.png")));
    }
}

// The step tree's current item looked the same with and without the keyboard's focus, so Tab into
// the tree showed nothing of where the arrow keys would act. With focus it has the full highlight
// and a dotted frame; without, a muted highlight; its text reads on both, on a light and a dark
// desktop. VESK_SHELL_SCREENSHOT=<file.png> saves the tree both ways beside it.
TEST(Shell, TheNavigationTreeShowsWhetherItHasTheKeyboard)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark desktop" : "light desktop");
        std::optional<DesktopPalette> desktop;
        if (dark) desktop.emplace(DarkDesktop());
        Window w;
        ASSERT_NE(w.frame, nullptr);
        w.frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.frame));
        w.pane->SelectStep(Step::InitialSetup, 6);
        QTreeWidgetItem* current = w.tree->currentItem();
        ASSERT_NE(current, nullptr);
        const QRect rect = w.tree->visualItemRect(current);
        const auto shot = [&](bool focused) {
            if (focused) {
                w.tree->setFocus();
            } else {
                w.view->FocusShownPage();
            }
            EXPECT_EQ(w.tree->hasFocus(), focused);
            const QImage image = w.tree->viewport()->grab().toImage();
            if (const char* file = std::getenv("VESK_SHELL_SCREENSHOT")) {
                const QString name = QString("_tree_%1%2.png").arg(dark ? "dark_" : "", focused ? "focus" : "no_focus");
                EXPECT_TRUE(image.save(QString(file).replace(".png", name)));
            }
            return image;
        };
        const QImage focused = shot(true);
        const QImage unfocused = shot(false);
        // The item's background, right of its text, and its top edge, where the frame runs.
        const QPoint inside(rect.right() - 6, rect.center().y());
        const QColor withFocus = focused.pixelColor(inside);
        const QColor without = unfocused.pixelColor(inside);
        const QPalette& palette = w.tree->palette();
        EXPECT_GT(Contrast(withFocus, without), 1.4) << withFocus.name().toStdString() << " " << without.name().toStdString();
        EXPECT_GT(Contrast(palette.color(QPalette::Text), without), 3.0);
        int framed = 0;
        for (int x = rect.left() + 2; x < rect.right() - 2; ++x)
            if (focused.pixelColor(x, rect.top() + 1) == palette.color(QPalette::HighlightedText)) ++framed;
        EXPECT_GT(framed, rect.width() / 4) << "no frame along the focused item";
        int framedWithout = 0;
        for (int x = rect.left() + 2; x < rect.right() - 2; ++x)
            if (unfocused.pixelColor(x, rect.top() + 1) == palette.color(QPalette::HighlightedText)) ++framedWithout;
        EXPECT_EQ(framedWithout, 0);
    }
}

TEST(ShellDeathTest, AnUnopenableDatabaseEndsWithAMessage)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            App();
            // A data folder without a configuration database.
            const std::string empty = DataFolder() + "_empty";
            std::filesystem::create_directories(empty);
            setenv("VESK_DATA_DIR", empty.c_str(), 1);
            Messages answers;
            CMainFrame* frame = VeskShell::CreateMainWindow();
            std::fprintf(stderr, "boxes %d %s\n", static_cast<int>(answers.keys.size()),
                         answers.keys.empty() ? "" : answers.keys.front().toUtf8().constData());
            std::exit(frame == nullptr ? 3 : 0);
        },
        testing::ExitedWithCode(3), "cannot be opened(.|\n)*boxes 1 MSG_CONFIG_DB_NOT_OPEN");
}

// The database driver cannot take a path holding ';', '{' or '}': a data folder there is named
// as the cause, with the way out. The general text would send the user to move vesk.data away.
TEST(ShellDeathTest, ADataFolderPathTheDatabaseCannotTakeIsNamedAsTheCause)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            App();
            const std::string folder = DataFolder() + "_plant;{2}";
            std::string problem;
            if (!VeskShell::PrepareDataFolder(folder, VESK_BIN_DIR, problem)) std::exit(4);
            setenv("VESK_DATA_DIR", folder.c_str(), 1);
            Messages answers;
            CMainFrame* frame = VeskShell::CreateMainWindow();
            const bool named = !answers.texts.empty() && answers.texts.front().contains(QString::fromStdString(folder)) &&
                               !LooksLikeKey(QString(answers.texts.front()).remove("VESK_DATA_DIR"));
            std::fprintf(stderr, "boxes %d %s named %d\n", static_cast<int>(answers.keys.size()),
                         answers.keys.empty() ? "" : answers.keys.front().toUtf8().constData(), named ? 1 : 0);
            std::exit(frame == nullptr ? 3 : 0);
        },
        testing::ExitedWithCode(3), "boxes 1 MSG_DATA_FOLDER_PATH_UNUSABLE named 1");
}

TEST(Shell, ALanguageChangeReachesTheMessageBoxTexts)
{
    Window w;
    ASSERT_NE(w.frame, nullptr);
    CSurveyData* survey = CSurveyData::GetInstance();
    const auto message = [] {
        std::string text;
        return CMessageCatalog::GetInstance()->GetMessage(text, "SETPOINT_NO_VALUE");
    };
    // As the localization tab switches the language.
    const auto switchTo = [&](const char* language) {
        survey->DisplayLanguage = language;
        CUiLexicon::GetInstance()->SetLanguage(language);
        w.view->OnLanguageChanged(language);
    };
    switchTo("English");  // whatever an earlier test of the process left
    ASSERT_EQ(message(), "Setpoint has no value, so no tolerance can be entered");
    switchTo("German");
    EXPECT_EQ(w.pane->windowTitle(), "Navigationsbereich");
    EXPECT_EQ(message(), "Der Sollwert hat keinen Wert, also keine Toleranz");
    switchTo("English");
    EXPECT_EQ(message(), "Setpoint has no value, so no tolerance can be entered");
}

TEST(ShellDeathTest, ADamagedDatabaseIsNamedLeftAsItIsAndNoWindowOpens)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            App();
            // Not a database at all: SQLite would open it as an empty one.
            const std::string folder = DataFolder() + "_damaged";
            std::filesystem::create_directories(folder);
            const std::string file = folder + "/vesk.data";
            const std::string garbage(8192, 'Z');
            {
                std::ofstream out(file, std::ios::binary | std::ios::trunc);
                out << garbage;
            }
            setenv("VESK_DATA_DIR", folder.c_str(), 1);
            Messages answers;
            // No window, so the program ends before it would start its command server.
            CMainFrame* frame = VeskShell::CreateMainWindow();
            std::ifstream in(file, std::ios::binary);
            const std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            std::fprintf(stderr, "boxes %d %s %s\n", static_cast<int>(answers.keys.size()),
                         answers.keys.empty() ? "" : answers.keys.front().toUtf8().constData(),
                         after == garbage ? "unchanged" : "changed");
            std::exit(frame == nullptr ? 3 : 0);
        },
        testing::ExitedWithCode(3),
        "is damaged(.|\n)*File: [^\n]*_damaged/vesk.data(.|\n)*What is wrong: [^\n]*not a database(.|\n)*"
        "boxes 1 MSG_CONFIG_DB_DAMAGED unchanged");
}

TEST(Shell, CentralDatabaseSettingsReachTheSurveyAndComeBackDecrypted)
{
    Window w;
    ASSERT_NE(w.frame, nullptr);
    CSurveyData* survey = CSurveyData::GetInstance();
    EXPECT_EQ(survey->HostAddress, w.view->HostAddress);
    w.view->HostAddress = "central.example";
    w.view->User = "engineer";
    w.view->Pwd = "s3cret pass";
    w.view->DbName = "Tavo_DB";
    w.view->SaveCentralDbInfo();
    EXPECT_EQ(survey->Pwd, "s3cret pass");
    // The database keeps only the encrypted form; loading gives the plain text again.
    survey->Pwd.clear();
    w.view->Pwd.clear();
    w.view->LoadCentralDbInfo();
    EXPECT_EQ(w.view->Pwd, "s3cret pass");
    EXPECT_EQ(survey->Pwd, "s3cret pass");
    EXPECT_EQ(survey->HostAddress, "central.example");
}

// Right after start the first page is shown and the tree starts at its item, so its arrows work,
// without choosing it again: neither the start nor the window taking the focus may make the tree
// choose an item, which would store and load the page again.
TEST(MainWindow, StartingChoosesNoNavigationItem)
{
    App();
    CMainFrame* frame = VeskShell::CreateMainWindow();
    ASSERT_NE(frame, nullptr);
    QTreeWidget* tree = frame->NavigationPane()->Tree();
    int chosen = 0;
    QObject::connect(tree, &QTreeWidget::currentItemChanged, [&chosen] { ++chosen; });
    frame->show();
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
    QTest::qWait(20);
    EXPECT_EQ(tree->currentItem(), frame->NavigationPane()->ItemByKey(Steps::Find(frame->View()->ShownStep())->key));
    EXPECT_EQ(chosen, 0);
    CloseMainWindow(frame);
}

// A configuration database the user may read but not write opens, and every save would fail
// later with no word why: the start says so at once, with the folder to give write access to.
TEST(Shell, ADatabaseThatCannotBeWrittenIsToldAtTheStart)
{
    if (geteuid() == 0) GTEST_SKIP() << "the administrator may write in every folder";
    namespace fs = std::filesystem;
    App();
    CUiLexicon::GetInstance()->SetLanguage("English");
    const auto lock = [](bool locked) {
        const auto how = locked ? fs::perm_options::remove : fs::perm_options::add;
        fs::permissions(DataFolder() + "/vesk.data", fs::perms::owner_write, how);
        fs::permissions(DataFolder(), fs::perms::owner_write, how);
    };
    VeskDb::DbShutdown(true);
    lock(true);
    VeskDb::DbInit(DataFolder());
    {
        Messages answers;
        Window w;
        EXPECT_NE(w.frame, nullptr);
        ASSERT_EQ(answers.keys, std::vector<QString>{"MSG_CONFIG_DB_READ_ONLY"});
        const QString remedy = VeskShell::UiText("MSG_CONFIG_DB_READ_ONLY_WHAT_TO_DO", nullptr);
        EXPECT_FALSE(remedy.isEmpty()) << "no shipped text";
        EXPECT_TRUE(!remedy.isEmpty() && answers.texts.front().contains(remedy.arg(QString::fromStdString(DataFolder()))))
            << answers.texts.front().toStdString();
        answers.answers = {QMessageBox::No};
        w.frame->close();
    }
    VeskDb::DbShutdown(true);
    lock(false);
    VeskDb::DbInit(DataFolder());
    // Written again: the start says nothing.
    Messages none;
    Window again;
    EXPECT_TRUE(none.keys.empty());
}

namespace {

// Runs the event loop until `done` holds (a minute only ends a failing test).
bool RunUntil(const std::function<bool()>& done)
{
    for (int i = 0; i < 6000 && !done(); ++i) QTest::qWait(10);
    return done();
}

// Answers every message box Cancel and records its key; `onAsked` runs while the box would be
// open, before the answer.
class OpenQuestionPrompt : public VeskPrompt::CScriptedPrompt {
public:
    explicit OpenQuestionPrompt(std::vector<QString>& keys, std::function<void()> onAsked = {})
        : keys_(keys), onAsked_(std::move(onAsked))
    {
    }
    QMessageBox::StandardButton Message(QWidget*, const VeskPrompt::MessageRequest& request) override
    {
        keys_.push_back(request.key);
        if (onAsked_) onAsked_();
        return QMessageBox::Cancel;
    }

private:
    std::vector<QString>& keys_;
    std::function<void()> onAsked_;
};

}  // namespace

namespace {

// The customer of the survey's profile as the database holds it.
std::string StoredCustomer(CSurveyData* survey)
{
    VeskDb::Profile stored;
    EXPECT_TRUE(survey->FindProfile(survey->GetProfile().Name, stored));
    return stored.CustomerName;
}

// The retained reports in the data folder's "Retain reports", by file name.
std::vector<std::filesystem::path> RetainedReports()
{
    std::vector<std::filesystem::path> found;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(CReportsDialog::ReportFolder(), ec))
        found.push_back(entry.path());
    std::sort(found.begin(), found.end());
    return found;
}

// The retained reports added since `before`.
std::vector<std::filesystem::path> AddedSince(const std::vector<std::filesystem::path>& before)
{
    std::vector<std::filesystem::path> found;
    const std::vector<std::filesystem::path> after = RetainedReports();
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(found));
    return found;
}

}  // namespace

// A plain kill (as at logout), a closed terminal and Ctrl+C end the program at once: nobody may be
// there to answer a question, and a hard kill follows soon after. A modified survey is kept aside
// as a retained report, the profile left as it was; an unmodified one just closes. Taking the road
// of Close, the save question kept the program until it was killed.
TEST(Shell, AnEndSignalEndsWithoutAQuestionAndKeepsTheChangesAside)
{
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(strsignal(signal));
        for (const bool modified : {true, false}) {
            SCOPED_TRACE(modified ? "modified" : "unmodified");
            Window w;
            ASSERT_NE(w.frame, nullptr);
            CSurveyData* survey = CSurveyData::GetInstance();
            const std::string stored = StoredCustomer(survey);
            const std::vector<std::filesystem::path> before = RetainedReports();
            if (modified) {
                survey->CustomerName = stored + " (signal)";
                survey->SetModified();
            }
            {
                Messages none;
                ASSERT_EQ(std::raise(signal), 0);
                EXPECT_TRUE(RunUntil([&] { return !w.frame->isVisible(); }));
                EXPECT_TRUE(none.keys.empty()) << "asked at an end from outside";
            }
            VeskDb::DbInit(DataFolder());
            EXPECT_EQ(StoredCustomer(survey), stored) << "the profile was saved unasked";
            const std::vector<std::filesystem::path> added = AddedSince(before);
            ASSERT_EQ(added.size(), modified ? 1u : 0u);
            if (modified) {
                CSurveyReportDef report;
                ASSERT_TRUE(LoadReportFile(report, added.front().string()));
                EXPECT_EQ(report.CustomerName, stored + " (signal)");
                EXPECT_EQ(QSettings(VeskShell::kSettingsOrganisation, VeskShell::kSettingsApplication)
                              .value(VeskShell::kKeptSurveySetting)
                              .toString()
                              .toStdString(),
                          added.front().string());
                std::filesystem::remove(added.front());
                QSettings(VeskShell::kSettingsOrganisation, VeskShell::kSettingsApplication)
                    .remove(VeskShell::kKeptSurveySetting);
            }
            survey->CustomerName = stored;
            survey->ClearModified();
        }
    }
}

// Signals that come while the save question of the user's own Close is open close it: the program
// ends with that one question asked and unanswered, the changes kept aside.
TEST(Shell, AnEndSignalWhileTheSaveQuestionIsOpenEndsTheProgram)
{
    Window w;
    ASSERT_NE(w.frame, nullptr);
    CSurveyData* survey = CSurveyData::GetInstance();
    const std::vector<std::filesystem::path> before = RetainedReports();
    survey->SetModified();
    std::vector<QString> keys;
    {
        VeskPrompt::ScopedPrompt prompt(std::make_unique<OpenQuestionPrompt>(keys, [] {
            std::raise(SIGTERM);
            std::raise(SIGINT);
            QTest::qWait(200);
        }));
        w.frame->close();
        EXPECT_TRUE(RunUntil([&] { return !w.frame->isVisible(); }));
    }
    EXPECT_EQ(keys, std::vector<QString>{"CLOSE_PROGRAMM_INFO"});
    const std::vector<std::filesystem::path> added = AddedSince(before);
    EXPECT_EQ(added.size(), 1u);
    for (const auto& kept : added) std::filesystem::remove(kept);
    QSettings(VeskShell::kSettingsOrganisation, VeskShell::kSettingsApplication).remove(VeskShell::kKeptSurveySetting);
    VeskDb::DbInit(DataFolder());
    survey->ClearModified();
}

// Work under way when the signal comes (a report being written) is asked to stop as its Cancel
// does, and ends before the close sequence runs: nothing is left half-written, and the program
// ends once the work is over, asking nothing.
TEST(Shell, AnEndSignalDuringWorkStopsTheWorkThenEnds)
{
    Window w;
    ASSERT_NE(w.frame, nullptr);
    CSurveyData* survey = CSurveyData::GetInstance();
    const std::vector<std::filesystem::path> before = RetainedReports();
    survey->SetModified();
    std::atomic<bool> working{false};
    std::atomic<bool> keptWhileWorking{false};
    std::vector<QString> keys;
    VeskPrompt::ScopedPrompt prompt(std::make_unique<OpenQuestionPrompt>(keys, [] {}));
    bool stopped = false;
    VeskShell::RunWithProgress(w.frame, "work", true, [&](VeskShell::ProgressReporter& progress) {
        working = true;
        std::raise(SIGTERM);
        // Until asked to stop (a minute only ends a failing test).
        for (int i = 0; i < 6000 && !progress.Cancelled(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        stopped = progress.Cancelled();
        keptWhileWorking = AddedSince(before).size() != 0;
        working = false;
    });
    EXPECT_TRUE(stopped) << "the work was not asked to stop";
    EXPECT_FALSE(keptWhileWorking) << "the changes were kept aside while the work ran";
    EXPECT_TRUE(RunUntil([&] { return !w.frame->isVisible(); }));
    EXPECT_TRUE(keys.empty());
    for (const auto& kept : AddedSince(before)) std::filesystem::remove(kept);
    QSettings(VeskShell::kSettingsOrganisation, VeskShell::kSettingsApplication).remove(VeskShell::kKeptSurveySetting);
    VeskDb::DbInit(DataFolder());
    survey->ClearModified();
}


// A session that ends with no one to ask (the desktop allows no question) keeps a modified
// survey as a retained report of its own: the stored profile is not overwritten, the close that
// follows asks nothing, and the next start says once where the changes are.
TEST(Shell, ASessionEndWithNoOneToAskKeepsTheChangesAside)
{
    Window w;
    ASSERT_NE(w.frame, nullptr);
    CSurveyData* survey = CSurveyData::GetInstance();
    const std::string stored = StoredCustomer(survey);
    const std::vector<std::filesystem::path> before = RetainedReports();
    survey->CustomerName = stored + " (session)";
    survey->SetModified();
    {
        Messages none;
        EXPECT_TRUE(w.frame->SessionEnds(false));
        EXPECT_TRUE(w.frame->close());
        EXPECT_TRUE(none.keys.empty());
    }
    VeskDb::DbInit(DataFolder());
    VeskDb::Profile kept;
    ASSERT_TRUE(survey->FindProfile(survey->GetProfile().Name, kept));
    EXPECT_EQ(kept.CustomerName, stored) << "the profile was overwritten";

    std::vector<std::filesystem::path> added;
    const std::vector<std::filesystem::path> after = RetainedReports();
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(added));
    ASSERT_EQ(added.size(), 1u);
    CSurveyReportDef report;
    ASSERT_TRUE(LoadReportFile(report, added.front().string()));
    EXPECT_EQ(report.CustomerName, stored + " (session)");
    EXPECT_FALSE(LooksLikeKey(QString::fromStdString(added.front().filename().string())));
    EXPECT_FALSE(LooksLikeKey(QString::fromStdString(report.Description)));

    {
        Messages told;
        VeskShell::TellAboutKeptSurvey(nullptr);
        VeskShell::TellAboutKeptSurvey(nullptr);
        ASSERT_EQ(told.keys, std::vector<QString>{"MSG_UNSAVED_SURVEY_KEPT"});
        EXPECT_FALSE(LooksLikeKey(told.texts.front())) << told.texts.front().toStdString();
        EXPECT_TRUE(told.texts.front().contains(QString::fromStdString(added.front().stem().string())))
            << told.texts.front().toStdString();
    }
    std::filesystem::remove(added.front());
    survey->CustomerName = stored;
    survey->ClearModified();
}

// Changes to a retained report loaded (the sample's) are kept under that report's name, not the
// profile's it came after, and the next start says which report they belong to.
TEST(Shell, ChangesToALoadedReportAreKeptUnderThatReportsName)
{
    Window w;
    ASSERT_NE(w.frame, nullptr);
    CSurveyData* survey = CSurveyData::GetInstance();
    const std::string profile = survey->GetProfile().Name;
    CSurveyReportDef loaded;
    ASSERT_TRUE(LoadReportFile(loaded, CReportsDialog::ReportFolder() + "/Sample survey.veskrep"));
    static_cast<CSurveyReportDef&>(*survey) = loaded;
    survey->RetainedReportName = "Sample survey";
    survey->LeaveProfile();
    survey->CustomerName += " (changed)";
    survey->SetModified();
    const std::vector<std::filesystem::path> before = RetainedReports();
    {
        Messages none;
        EXPECT_TRUE(w.frame->SessionEnds(false));
        EXPECT_TRUE(none.keys.empty());
    }
    const std::vector<std::filesystem::path> added = AddedSince(before);
    ASSERT_EQ(added.size(), 1u);
    const std::string name = added.front().stem().string();
    EXPECT_EQ(name.rfind("Sample survey - unsaved ", 0), 0u) << name << " (the profile is " << profile << ")";
    CSurveyReportDef kept;
    ASSERT_TRUE(LoadReportFile(kept, added.front().string()));
    EXPECT_EQ(kept.Description.rfind("Changes to the retained report Sample survey not saved when Vesk was ended", 0), 0u)
        << kept.Description;
    {
        Messages told;
        VeskShell::TellAboutKeptSurvey(nullptr);
        ASSERT_EQ(told.keys, std::vector<QString>{"MSG_UNSAVED_REPORT_KEPT"});
        EXPECT_EQ(told.texts.front().toStdString(),
                  "When Vesk was last ended from outside (the desktop session ended, or it was stopped), the survey had "
                  "changes that were not saved. Vesk kept them as a retained report of their own and left the report it "
                  "was loaded from as it was.\n\nThe report is \"" + name + "\" in " + added.front().parent_path().string() +
                      ", beside \"Sample survey\". Load it on the Reports tab of Initial Setup to go on with the "
                      "changes, and save it as \"Sample survey\" to keep them there.");
    }
    std::filesystem::remove(added.front());
    survey->LoadProfile(profile);  // the tests after this one start from the profile
    survey->ClearModified();
}

// Asked to end from outside while a dialog of its own waits for the user, the program closes the
// dialog (its edits dropped) and ends, keeping the survey's changes aside as a retained report; the
// profile is left as it was. Waiting for the dialog kept the program until it was killed.
TEST(Shell, AnEndSignalClosesAnOpenDialogAndKeepsTheChangesAside)
{
    Window w;
    ASSERT_NE(w.frame, nullptr);
    CSurveyData* survey = CSurveyData::GetInstance();
    const std::string stored = StoredCustomer(survey);
    const std::vector<std::filesystem::path> before = RetainedReports();
    survey->CustomerName = stored + " (dialog)";
    survey->SetModified();
    std::vector<QString> keys;
    VeskPrompt::ScopedPrompt prompt(std::make_unique<OpenQuestionPrompt>(keys, [] {}));
    int result = -1;
    {
        QDialog dialog(w.frame);
        QTimer::singleShot(0, &dialog, [&] { ASSERT_EQ(std::raise(SIGTERM), 0); });
        result = dialog.exec();
    }
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_TRUE(RunUntil([&] { return !w.frame->isVisible(); }));
    EXPECT_TRUE(keys.empty()) << "asked at an end from outside";
    VeskDb::DbInit(DataFolder());
    EXPECT_EQ(StoredCustomer(survey), stored);
    const std::vector<std::filesystem::path> added = AddedSince(before);
    ASSERT_EQ(added.size(), 1u);
    CSurveyReportDef report;
    ASSERT_TRUE(LoadReportFile(report, added.front().string()));
    EXPECT_EQ(report.CustomerName, stored + " (dialog)");
    std::filesystem::remove(added.front());
    QSettings(VeskShell::kSettingsOrganisation, VeskShell::kSettingsApplication).remove(VeskShell::kKeptSurveySetting);
    survey->CustomerName = stored;
    survey->ClearModified();
}

// A session that may ask asks the save question of Close. Cancel, or a save that fails, keeps the
// session; the answer settles the changes, so the close after it asks nothing, until the survey
// changes again.
TEST(Shell, ASessionEndAsksTheSaveQuestionOnce)
{
    struct Case {
        const char* name;
        std::vector<int> answers;
        bool ends;
        bool saved;
    };
    const Case cases[] = {
        {"cancel", {QMessageBox::Cancel}, false, false},
        {"no", {QMessageBox::No}, true, false},
        {"yes", {QMessageBox::Yes}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Window w;
        ASSERT_NE(w.frame, nullptr);
        CSurveyData* survey = CSurveyData::GetInstance();
        const std::string stored = StoredCustomer(survey);
        survey->CustomerName = stored + " (session)";
        survey->SetModified();
        {
            Messages answers;
            answers.answers = c.answers;
            EXPECT_EQ(w.frame->SessionEnds(true), c.ends);
            EXPECT_EQ(answers.keys, std::vector<QString>{"CLOSE_PROGRAMM_INFO"});
        }
        VeskDb::Profile kept;
        ASSERT_TRUE(survey->FindProfile(survey->GetProfile().Name, kept));
        EXPECT_EQ(kept.CustomerName, c.saved ? stored + " (session)" : stored);
        EXPECT_TRUE(w.frame->isVisible());
        {
            Messages close;
            close.answers = {QMessageBox::Cancel};
            EXPECT_EQ(w.frame->close(), c.ends);
            EXPECT_EQ(close.keys.empty(), c.ends);
        }
        if (!c.ends) {
            survey->ClearModified();
        } else {
            VeskDb::DbInit(DataFolder());
        }
        survey->CustomerName = stored;
        if (c.saved) {
            EXPECT_EQ(survey->SaveCurrentProfile(), 0);
        }
        survey->ClearModified();
    }
}

// A session that may ask, ending while a dialog of the program is open, is kept, and the user is
// told to finish the dialog first: the session's end would close the dialog and drop its edits
// after the save question had been answered, so a Yes saved the survey without them.
TEST(Shell, ASessionEndWhileADialogIsOpenKeepsTheSessionAndSaysWhy)
{
    Window w;
    ASSERT_NE(w.frame, nullptr);
    CSurveyData* survey = CSurveyData::GetInstance();
    survey->SetModified();
    QDialog dialog(w.frame);
    bool ends = true;
    bool stillOpen = false;
    Messages told;
    QTimer::singleShot(0, &dialog, [&] {
        ends = w.frame->SessionEnds(true);
        stillOpen = dialog.isVisible();
        dialog.reject();
    });
    dialog.exec();
    EXPECT_FALSE(ends);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(told.keys, std::vector<QString>{"MSG_SESSION_END_DIALOG_OPEN"});
    ASSERT_EQ(told.texts.size(), 1u);
    EXPECT_FALSE(LooksLikeKey(told.texts.front())) << told.texts.front().toStdString();
    EXPECT_TRUE(survey->IsModified());
    survey->ClearModified();
}

// Changes made after the session's question was answered No are asked about at Close.
TEST(Shell, ChangesAfterTheSessionsAnswerAreAskedAboutAgain)
{
    Window w;
    ASSERT_NE(w.frame, nullptr);
    CSurveyData* survey = CSurveyData::GetInstance();
    const std::string stored = StoredCustomer(survey);
    survey->CustomerName = stored + " (session)";
    survey->SetModified();
    {
        Messages answers;
        answers.answers = {QMessageBox::No};
        EXPECT_TRUE(w.frame->SessionEnds(true));
    }
    survey->CustomerName = stored + " (later)";
    Messages close;
    close.answers = {QMessageBox::Cancel};
    EXPECT_FALSE(w.frame->close());
    EXPECT_EQ(close.keys, std::vector<QString>{"CLOSE_PROGRAMM_INFO"});
    survey->CustomerName = stored;
    survey->ClearModified();
}

// A session that ends while work runs on a worker thread (a report being written) asks the work
// to stop as its Cancel does, and asks nothing over it: the page would store its inputs into the
// survey the worker reads, and the database could be saved under it. A session that may ask is
// kept, to end once the work has stopped; one that may not has the changes kept aside.
TEST(Shell, ASessionEndDuringWorkStopsTheWorkAndAsksNothingOverIt)
{
    for (const bool mayAsk : {true, false}) {
        SCOPED_TRACE(mayAsk ? "may ask" : "may not ask");
        Window w;
        ASSERT_NE(w.frame, nullptr);
        CSurveyData* survey = CSurveyData::GetInstance();
        const std::string stored = StoredCustomer(survey);
        const std::vector<std::filesystem::path> before = RetainedReports();
        survey->CustomerName = stored + " (session)";
        survey->SetModified();
        std::vector<QString> keys;
        VeskPrompt::ScopedPrompt prompt(std::make_unique<OpenQuestionPrompt>(keys));
        std::atomic<bool> working{false};
        bool ends = !mayAsk;
        bool stopped = false;
        // The session ends once the work is under way, however long its thread takes to start;
        // the work runs until asked to stop (a minute only ends a failing test).
        QTimer endWhenWorking;
        QObject::connect(&endWhenWorking, &QTimer::timeout, w.frame, [&] {
            if (!working) return;
            endWhenWorking.stop();
            ends = w.frame->SessionEnds(mayAsk);
        });
        endWhenWorking.start(10);
        VeskShell::RunWithProgress(w.frame, "work", true, [&](VeskShell::ProgressReporter& progress) {
            working = true;
            for (int i = 0; i < 6000 && !progress.Cancelled(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            stopped = progress.Cancelled();
            working = false;
        });
        EXPECT_TRUE(stopped) << "the work was not asked to stop";
        EXPECT_TRUE(keys.empty()) << keys.front().toStdString();
        EXPECT_EQ(ends, !mayAsk);
        std::vector<std::filesystem::path> added;
        const std::vector<std::filesystem::path> after = RetainedReports();
        std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(added));
        EXPECT_EQ(added.size(), mayAsk ? 0u : 1u);
        for (const auto& report : added) std::filesystem::remove(report);
        QSettings(VeskShell::kSettingsOrganisation, VeskShell::kSettingsApplication).remove(VeskShell::kKeptSurveySetting);
        survey->CustomerName = stored;
        survey->ClearModified();
    }
}
