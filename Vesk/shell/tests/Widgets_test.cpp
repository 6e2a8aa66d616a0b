// The page registry and page base, the progress runner and the small shared widgets.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "ShellFixture.h"
#include "VeskCore/SurveyData.h"
#include "VeskCore/UiText.h"
#include "VeskShell/Pages.h"
#include "VeskShell/Progress.h"
#include "VeskShell/ShellText.h"
#include "VeskShell/SmallWidgets.h"

using namespace ShellTest;

namespace {

// A page that counts its loads and stores.
struct CountingPage : CBaseDialog {
    explicit CountingPage(unsigned id) : CBaseDialog(id) {}
    void LoadPage() override { ++loads; }
    void StorePage() override { ++stores; }
    int loads = 0;
    int stores = 0;
};

}  // namespace

TEST(PageRegistry, KeepsPagesOnceInConstructionOrder)
{
    App();
    CPageRegistry* registry = CPageRegistry::GetInstance();
    const int before = registry->GetCount();
    {
        CountingPage first(9001);
        CountingPage second(9002);
        registry->Register(&first);
        EXPECT_EQ(registry->GetCount(), before + 2);
        EXPECT_EQ(registry->GetAt(before), &first);
        EXPECT_EQ(registry->GetAt(before + 1), &second);
        EXPECT_EQ(registry->GetAt(registry->GetCount()), nullptr);
        EXPECT_EQ(registry->FindById(9002), &second);
        EXPECT_EQ(registry->FindById(9999), nullptr);
    }
    EXPECT_EQ(registry->GetCount(), before);
}

TEST(PageBase, ShowLoadsHideStoresAndTrackingGuardsTheModifiedFlag)
{
    App();
    CountingPage page(9003);
    page.hide();
    page.SetModified();  // no survey data yet: nothing happens
    ASSERT_TRUE(page.OnInitDialog());
    CSurveyData* survey = CSurveyData::GetInstance();
    page.ShowPage();
    page.ShowPage();
    EXPECT_EQ(page.loads, 1);
    EXPECT_EQ(survey->CurrentPage, &page);
    page.HidePage();
    page.HidePage();
    EXPECT_EQ(page.stores, 1);
    // The current page stays set after it is hidden.
    EXPECT_EQ(survey->CurrentPage, &page);

    survey->ClearModified();
    page.changeTracking = false;
    page.SetModified();
    EXPECT_FALSE(survey->IsModified());
    page.changeTracking = true;
    page.SetModified();
    EXPECT_TRUE(survey->IsModified());
    survey->ClearModified();
    survey->CurrentPage = nullptr;
}

// Each kind of binding shows its text at once and again after a change of language; a control
// that is gone by then is passed over.
TEST(PageBase, BoundCaptionsFollowTheLanguage)
{
    App();
    CUiLexicon::GetInstance()->SetLanguage("English");
    CountingPage page(9004);
    auto* label = new QLabel(&page);
    auto* button = new QPushButton(&page);
    button->setObjectName("IDC_OWN_NAME");
    auto* group = new QGroupBox(&page);
    auto* gone = new QLabel(&page);
    page.Caption(label, "NAVIGATION", "Navigation Pane");
    page.Caption(button, "REPORTS");
    page.Caption(group, "NO_SUCH_KEY", "Fallback text");
    page.Caption(gone, "REPORTS");
    page.Caption(label, "REPORTS", nullptr, [label](const QString& text) { label->setToolTip(text); });
    int computed = 0;
    page.Caption(group, [&computed] { ++computed; });

    EXPECT_EQ(label->text(), "Navigation Pane");
    EXPECT_EQ(label->objectName(), "NAVIGATION");  // an unnamed control takes its key as name
    EXPECT_EQ(button->objectName(), "IDC_OWN_NAME");
    EXPECT_EQ(group->title(), "Fallback text");
    EXPECT_EQ(label->toolTip(), "Reports");
    EXPECT_EQ(computed, 1);

    delete gone;
    CUiLexicon::GetInstance()->SetLanguage("German");
    page.RetranslateTexts();
    CUiLexicon::GetInstance()->SetLanguage("English");
    EXPECT_EQ(label->text(), "Navigationsbereich");
    EXPECT_EQ(button->text(), "Berichte");
    EXPECT_EQ(group->title(), "Fallback text");
    EXPECT_EQ(label->toolTip(), "Berichte");
    EXPECT_EQ(computed, 2);
}

TEST(Progress, WorkRunsOffTheGuiThreadAndCanBeCancelled)
{
    App();
    const std::thread::id gui = std::this_thread::get_id();
    std::thread::id worker;
    bool sawCancel = false;
    // Cancel from the dialog once it is up, as the user's button does.
    QTimer cancel;
    QObject::connect(&cancel, &QTimer::timeout, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QProgressDialog*>(w)) dialog->cancel();
    });
    cancel.start(20);
    VeskShell::RunWithProgress(nullptr, "Counting", true, [&](VeskShell::ProgressReporter& progress) {
        worker = std::this_thread::get_id();
        // Until the cancel comes (the minute only ends a failing test).
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < end) {
            progress.Report("step", 50);
            if (progress.Cancelled()) {
                sawCancel = true;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    EXPECT_NE(worker, gui);
    EXPECT_TRUE(sawCancel);
}

// A cancel holds when the work next looks; a step under way (a request the database driver waits
// in for minutes, say) runs on till then, and the window stays closed to input meanwhile. The
// dialog stays up for that time and says it stops after the current step, with no Cancel left to
// press; hidden, it left a window that took no clicks and told nothing.
TEST(Progress, ACancelledDialogStaysUpTillTheStepUnderWayEnds)
{
    App();
    std::atomic<bool> clicked{false};
    // Ticks of the look after the click: the dialog is judged a few event-loop turns later, and
    // the step under way lasts until it has been (however slow the machine).
    int ticksSinceClick = 0;
    std::atomic<bool> looked{false};
    bool upAfterCancel = false;
    QString label;
    bool cancelEnabled = true;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QProgressDialog*>(w);
            if (dialog == nullptr) continue;
            auto* cancel = dialog->findChild<QPushButton*>();
            if (!clicked) {
                if (!dialog->isVisible() || cancel == nullptr) continue;
                QTest::mouseClick(cancel, Qt::LeftButton);
                clicked = true;
            } else if (!looked && ++ticksSinceClick >= 10) {
                upAfterCancel = dialog->isVisible();
                label = dialog->labelText();
                cancelEnabled = cancel != nullptr && cancel->isEnabled();
                looked = true;
            }
        }
    });
    look.start(20);
    bool sawCancel = false;
    VeskShell::RunWithProgress(nullptr, "Reading", true, [&](VeskShell::ProgressReporter& progress) {
        progress.Report("step", -1);
        // The step under way takes no notice of the cancel: it ends once the dialog has been
        // looked at (the minute only ends a failing test).
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!looked && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        sawCancel = progress.Cancelled();
    });
    ASSERT_TRUE(clicked);
    EXPECT_TRUE(sawCancel);
    EXPECT_TRUE(upAfterCancel) << "the dialog went while the step ran on";
    EXPECT_EQ(label.toStdString(), "Reading\nStopping after the current step...");
    EXPECT_FALSE(cancelEnabled);
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qobject_cast<QProgressDialog*>(w) != nullptr) {
            EXPECT_FALSE(w->isVisible());
        }
    }
}

// Work held in a call that takes no notice of Cancel (a read from a share that stopped answering)
// keeps the window only for Cancel's grace: the dialog goes and the call returns while the work
// still waits, owning what it uses. Owned work started meanwhile begins only once that has ended.
TEST(Progress, CancelGivesTheWindowBackWhileOwnedWorkIsHeld)
{
    App();
    struct Gate {
        std::mutex lock;
        std::condition_variable changed;
        bool open = false;   // the held call returns
        bool ended = false;  // the first work ran to its end
        bool sawCancel = false;
    };
    const auto gate = std::make_shared<Gate>();
    std::optional<CancelWhenShown> look{std::in_place};
    const bool ran = VeskShell::RunOwnedWithProgress(nullptr, "Reading", [gate](VeskShell::ProgressReporter& progress) {
        progress.Report("step", -1);
        std::unique_lock held(gate->lock);
        gate->changed.wait(held, [&] { return gate->open; });
        gate->sawCancel = progress.Cancelled();
        gate->ended = true;
    });
    const bool clicked = look->Clicked();
    look.reset();
    EXPECT_TRUE(clicked);
    EXPECT_FALSE(ran);
    {
        std::lock_guard held(gate->lock);
        EXPECT_FALSE(gate->ended) << "the window came back only once the work had ended";
    }
    EXPECT_FALSE(VeskShell::WorkInProgress());
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qobject_cast<QProgressDialog*>(w) != nullptr) {
            EXPECT_FALSE(w->isVisible());
        }
    }

    // The held call returns once the next owned work is under way, which began only after it.
    QTimer::singleShot(0, [gate] {
        std::lock_guard held(gate->lock);
        gate->open = true;
        gate->changed.notify_all();
    });
    const auto firstEnded = std::make_shared<bool>(false);
    const bool next = VeskShell::RunOwnedWithProgress(nullptr, "Reading", [gate, firstEnded](VeskShell::ProgressReporter&) {
        std::lock_guard held(gate->lock);
        *firstEnded = gate->ended;
    });
    EXPECT_TRUE(next);
    EXPECT_TRUE(*firstEnded);
    std::lock_guard held(gate->lock);
    EXPECT_TRUE(gate->sawCancel);
}

// Escape in the dialog is what its Cancel button is: a cancel of cancellable work (shown as such),
// nothing for work that cannot stop. Closing the dialog by Escape left a window closed to input
// with no dialog and no word until the work ended.
TEST(Progress, EscapeInTheDialogCancelsOrIsIgnoredButNeverHidesIt)
{
    App();
    for (const bool cancellable : {false, true}) {
        SCOPED_TRACE(cancellable ? "cancellable" : "not cancellable");
        std::atomic<bool> pressed{false};
        int ticksSincePress = 0;
        std::atomic<bool> looked{false};
        bool upAfterEscape = false;
        QString label;
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<QProgressDialog*>(w);
                if (dialog == nullptr) continue;
                if (!pressed) {
                    if (!dialog->isVisible()) continue;
                    QTest::keyClick(dialog, Qt::Key_Escape);
                    pressed = true;
                } else if (!looked && ++ticksSincePress >= 10) {
                    upAfterEscape = dialog->isVisible();
                    label = dialog->labelText();
                    looked = true;
                }
            }
        });
        look.start(20);
        bool sawCancel = false;
        VeskShell::RunWithProgress(nullptr, "Reading", cancellable, [&](VeskShell::ProgressReporter& progress) {
            progress.Report("step", -1);
            // The work runs on until the dialog has been looked at after the Escape.
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!looked && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            sawCancel = progress.Cancelled();
        });
        ASSERT_TRUE(pressed);
        EXPECT_TRUE(upAfterEscape) << "Escape hid the dialog while the work ran on";
        EXPECT_EQ(sawCancel, cancellable);
        EXPECT_EQ(label.toStdString(), cancellable ? "Reading\nStopping after the current step..." : "Reading\nstep");
    }
}

// Work that cannot tell how far it is (every caller of the program) gets its dialog once it runs
// past the dialog's delay, whether it names a step or nothing at all; until the dialog is up the
// engineer sees no sign of the wait and the window takes clicks meanwhile.
TEST(Progress, TheDialogShowsForWorkThatGivesNoPercent)
{
    App();
    for (const bool namesAStep : {false, true}) {
        SCOPED_TRACE(namesAStep ? "step named" : "nothing reported");
        std::atomic<bool> shown{false};
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (qobject_cast<QProgressDialog*>(w) != nullptr && w->isVisible()) shown = true;
        });
        look.start(20);
        // The work runs until the dialog is seen (the minute only ends a failing test). Qt would
        // show a dialog of its own accord 4 s after it was made, so one seen before that is the
        // dialog's own delay of 300 ms at work: the 3.7 s between leave room for a machine many
        // times slower to notice it.
        const auto start = std::chrono::steady_clock::now();
        std::chrono::steady_clock::duration seenAfter{};
        VeskShell::RunWithProgress(nullptr, "Waiting", false, [&](VeskShell::ProgressReporter& progress) {
            if (namesAStep) progress.Report("step", -1);
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!shown && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            seenAfter = std::chrono::steady_clock::now() - start;
        });
        ASSERT_TRUE(shown);
        EXPECT_LT(seenAfter, std::chrono::milliseconds(4000)) << "only Qt's own delay showed the dialog";
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (qobject_cast<QProgressDialog*>(w) != nullptr) {
                EXPECT_FALSE(w->isVisible());
            }
        }
    }
}

// A wait for another program's index work that reached its bound with the index still held: the
// dialog names what holds it and the folder, in the shipped words, for the rest of the work, after
// the wait's own notice has gone.
TEST(Progress, AnIndexHeldPastTheWaitIsToldWithItsHolderForTheRestOfTheWork)
{
    App();
    CUiLexicon::GetInstance()->SetLanguage("English");
    const std::string folder = "/mnt/recorder share/history";
    for (const std::string holder : {"process 4321, indexer", ""}) {
        SCOPED_TRACE(holder);
        std::string shipped;
        GetUiText(shipped, holder.empty() ? "IDS_HISTORY_INDEX_HELD" : "IDS_HISTORY_INDEX_HELD_BY");
        ASSERT_EQ(shipped.find("IDS_"), std::string::npos) << "no shipped text";
        const QString expected = QString::fromStdString(shipped).replace("%1", QString::fromStdString(holder)) +
                                 "\n" + QString::fromStdString(folder);
        ASSERT_EQ(VeskShell::HistoryIndexHeldText(holder) + "\n" + QString::fromStdString(folder), expected);
        std::atomic<bool> told{false};
        std::atomic<bool> seen{false};
        QString label;
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            if (!told) return;
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<QProgressDialog*>(w);
                if (dialog == nullptr || !dialog->isVisible() || !dialog->labelText().contains(expected)) continue;
                label = dialog->labelText();
                seen = true;
            }
        });
        look.start(20);
        VeskShell::RunWithProgress(nullptr, "Reading", true, [&](VeskShell::ProgressReporter& progress) {
            (void)progress.WaitingForHistoryIndex(folder);
            progress.HistoryIndexHeld(holder);
            (void)progress.WaitingForHistoryIndex("");
            progress.Report("step after the wait", -1);
            told = true;
            // Until the dialog has shown it; the minute only ends a failing test.
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!seen && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        });
        ASSERT_TRUE(seen);
        EXPECT_TRUE(label.contains("step after the wait")) << label.toStdString();
        std::string waitText;
        GetUiText(waitText, "IDS_HISTORY_INDEX_WAIT");
        EXPECT_FALSE(label.contains(QString::fromStdString(waitText))) << "the ended wait is still told";
    }
}

// When the dialog that came up over a window closes, the keyboard is back in that window's input.
// A desktop's window manager hands it back; in a bare X session nothing did, and after every read
// behind a dialog (a profile loaded, a page's channels read) the keys went nowhere until the
// engineer clicked the window.
TEST(Progress, TheKeyboardIsBackInTheWindowWhenTheDialogCloses)
{
    App();
    QWidget window;
    auto* edit = new QLineEdit(&window);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    edit->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), edit);
    std::atomic<bool> dialogActive{false};
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QProgressDialog*>(w) != nullptr && w->isVisible() && w->isActiveWindow()) dialogActive = true;
    });
    look.start(20);
    VeskShell::RunWithProgress(&window, "Reading", false, [&](VeskShell::ProgressReporter&) {
        // Done once the dialog has the keyboard; the minute only ends a failing test.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!dialogActive && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
    ASSERT_TRUE(dialogActive) << "the dialog never took the keyboard";
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_EQ(QApplication::focusWidget(), edit);
}

TEST(SmallWidgets, PopupsStayInsideTheWorkArea)
{
    const QRect area(0, 0, 1024, 738);
    const QSize size(200, 180);
    struct Case {
        QPoint requested, expected;
    };
    const Case cases[] = {
        {{100, 100}, {100, 100}},
        {{1023, 737}, {824, 558}},  // bottom-right corner: touches the right and bottom edges
        {{-30, -5}, {0, 0}},
        {{900, 10}, {824, 10}},
    };
    for (const Case& c : cases) EXPECT_EQ(KeepInside(area, c.requested, size), c.expected) << c.requested.x();
}

TEST(SmallWidgets, MissingIconKeepsThePlainButton)
{
    App();
    CImageButton button;
    EXPECT_FALSE(button.LoadIcon("/nonexistent/icon.png", 16, 16));
    EXPECT_TRUE(button.icon().isNull());
    EXPECT_FALSE(button.LoadIcon(317u, 16, 16));
    EXPECT_TRUE(button.icon().isNull());
    for (unsigned id : {318u, 319u, 320u, 325u, 326u, 339u}) {
        EXPECT_TRUE(button.LoadIcon(id, 16, 16)) << id;
        EXPECT_FALSE(button.icon().isNull()) << id;
        EXPECT_EQ(button.iconSize(), QSize(16, 16));
    }
}

TEST(SmallWidgets, PopupCalendarKeepsTheLastPickWhenClosed)
{
    App();
    CPopupCalendar popup;
    popup.selected = QDateTime(QDate(2024, 5, 10), QTime(8, 30));
    QTimer::singleShot(0, &popup, [&popup] {
        popup.findChild<QCalendarWidget*>("IDC_MONTHCALENDAR")->setSelectedDate(QDate(2024, 5, 17));
        popup.reject();
    });
    EXPECT_EQ(popup.exec(), QDialog::Rejected);
    EXPECT_EQ(popup.selected, QDateTime(QDate(2024, 5, 17), QTime(8, 30)));
}

TEST(SmallWidgets, DateTimeDialogJoinsTheDateAndTheTimeOnOk)
{
    App();
    CDateTimeDialog dialog;
    dialog.selected = QDateTime(QDate(2023, 1, 2), QTime(3, 4, 5));
    QTimer::singleShot(0, &dialog, [&dialog] {
        dialog.findChild<QCalendarWidget*>("IDC_MONTHCALENDAR")->setSelectedDate(QDate(2023, 2, 28));
        dialog.findChild<QTimeEdit*>("IDC_DATETIMEPICKER")->setTime(QTime(23, 59, 58));
        dialog.findChild<QPushButton*>("IDOK")->click();
    });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(dialog.selected, QDateTime(QDate(2023, 2, 28), QTime(23, 59, 58)));
}

// The page colour is the program's light blue on a light desktop; on a dark one the desktop's light
// texts must still read on it, also when the desktop changes its theme while the program runs.
TEST(SmallWidgets, ThePageColourKeepsTheDesktopsTextsReadable)
{
    App();
    QWidget page;
    SetPageBackground(&page, VeskShell::kPageColour);
    page.show();
    const auto readable = [&page] {
        return Contrast(page.palette().color(QPalette::Window), page.palette().color(QPalette::WindowText)) >= 4.5;
    };
    EXPECT_EQ(page.palette().color(QPalette::Window), QColor::fromRgb(VeskShell::kPageColour));
    {
        const DesktopPalette dark(DarkDesktop());
        EXPECT_TRUE(readable()) << page.palette().color(QPalette::Window).name().toStdString();
        QWidget darkPage;
        SetPageBackground(&darkPage, VeskShell::kPanelColour);
        EXPECT_GE(Contrast(darkPage.palette().color(QPalette::Window), darkPage.palette().color(QPalette::WindowText)), 4.5);
    }
    EXPECT_EQ(page.palette().color(QPalette::Window), QColor::fromRgb(VeskShell::kPageColour));
    EXPECT_TRUE(readable());
}

// How the program's name in the header panel's logo stands out from the panel behind it.
double LogoNameContrast(CDlgProgramPanel& panel)
{
    const QLabel* logo = panel.findChild<QLabel*>("IDC_LOGO_PROGRAM");
    if (logo == nullptr) return 0;
    // The name lies right of the logo's badge.
    const QImage image = panel.grab(QRect(logo->x() + 54, logo->y() + 6, logo->width() - 54, 44)).toImage();
    std::map<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) ++counts[image.pixel(x, y)];
    const QColor background(
        std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second < b.second; })->first);
    double best = 1.0;
    for (const auto& [rgb, count] : counts) best = std::max(best, Contrast(QColor(rgb), background));
    return best;
}

// The logo draws the program's name in its own blue; on the dark panel of a dark desktop that blue
// would vanish, also when the desktop turns dark while the program runs.
TEST(SmallWidgets, TheLogoNameReadsOnThePanel)
{
    App();
    CDlgProgramPanel light;
    light.resize(700, 72);
    light.show();
    EXPECT_GE(LogoNameContrast(light), 4.5);
    {
        const DesktopPalette dark(DarkDesktop());
        EXPECT_GE(LogoNameContrast(light), 4.5);
        CDlgProgramPanel madeDark;
        madeDark.resize(700, 72);
        madeDark.show();
        EXPECT_GE(LogoNameContrast(madeDark), 4.5);
    }
    EXPECT_GE(LogoNameContrast(light), 4.5);
}

TEST(SmallWidgets, PanelShowsNameAndVersion)
{
    App();
    CDlgProgramPanel panel;
    EXPECT_EQ(panel.NameText(), "Calvane");
    EXPECT_EQ(panel.VersionText(), "Version 2.0");
}

// An edit that would make a stored text too long keeps the part of what it put in that fits,
// by whole characters (a pair of UTF-16 units is one), line feeds counted as the CR LF stored.
TEST(SmallWidgets, AnEditKeepsWhatFitsTheStoredText)
{
    struct Case {
        const char* before;
        const char* after;
        int bytes;
        bool crlf;
        const char* fitted;
    };
    const Case cases[] = {
        {"", "abcdef", 4, false, "abcd"},
        {"ab", "abcd", 4, false, "abcd"},                                // exactly full
        {"", "\u0416\u0416\u0416", 5, false, "\u0416\u0416"},            // no half of a two-byte letter
        {"", "\u7089\u7089", 5, false, "\u7089"},                        // nor of a three-byte one
        {"", "\U0001F525\U0001F525", 7, false, "\U0001F525"},            // nor of a surrogate pair
        {"ad", "abcd", 3, false, "abd"},                                 // typed in the middle
        {"a\nb", "a\nbc", 4, true, "a\nb"},                              // a line feed stored as two
        {"a", "a\n\nb", 4, true, "a\n"},
        {"abc", "aXYZc", 4, false, "aXYc"},                              // a selection replaced
        {"\U0001F525x", "\U0001F525\U0001F525x", 5, false, "\U0001F525x"},  // inserted after a pair
        {"abcdef", "abcdefg", 4, false, "abcdef"},                       // a longer stored text stays
        {"abcdef", "abc", 2, false, "abc"},                              // and may be shortened
    };
    for (const Case& c : cases)
        EXPECT_EQ(FitStoredText(QString::fromUtf8(c.before), QString::fromUtf8(c.after), c.bytes, c.crlf).toStdString(),
                  c.fitted)
            << c.before << " -> " << c.after;
}
