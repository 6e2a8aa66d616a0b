// Tests of the prompt layer: the scripted stand-in, its installation, and the Qt date picker's answer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <QtCore/qtestsupport_core.h>

#include "VeskPrompt/FolderDialog.h"
#include "VeskPrompt/ScriptedPrompt.h"
#include "platform/scoped_env.h"
#include "platform/scratch_folder.h"

#include <sys/stat.h>
#include <csignal>
#include <cerrno>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

using namespace VeskPrompt;

namespace {

QApplication& App()
{
    static int argc = 1;
    static char name[] = "vesk_prompt_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

}  // namespace

TEST(ScriptedPrompt, AnswersMessagesInOrderThenTheDefaultButton)
{
    App();
    auto owned = std::make_unique<CScriptedPrompt>();
    CScriptedPrompt* script = owned.get();
    script->AnswerMessage(QMessageBox::No).AnswerMessage(QMessageBox::Yes);
    const ScopedPrompt scoped(std::move(owned));

    EXPECT_EQ(Ask(nullptr, "A", "a", QMessageBox::Yes | QMessageBox::No), QMessageBox::No);
    EXPECT_EQ(Ask(nullptr, "B", "b", QMessageBox::Yes | QMessageBox::No), QMessageBox::Yes);
    // Queue empty: Ok when offered, else the first button offered.
    EXPECT_EQ(Ask(nullptr, "C", "c"), QMessageBox::Ok);
    EXPECT_EQ(Ask(nullptr, "D", "d", QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel), QMessageBox::Yes);
    EXPECT_EQ(script->MessageKeys(), QStringList({"A", "B", "C", "D"}));
    EXPECT_EQ(script->Asked()[1].text, "b");
}

TEST(ScriptedPrompt, PickersTakeTheirAnswersAndCancelWhenEmpty)
{
    App();
    auto owned = std::make_unique<CScriptedPrompt>();
    CScriptedPrompt* script = owned.get();
    script->AnswerPath("/tmp/a.jpg").AnswerPath("").AnswerPath("/tmp/folder");
    script->AnswerPrinter("Office");
    script->AnswerDate(QDateTime(QDate(2026, 1, 31), QTime(10, 0)));
    script->AnswerDate(QDateTime());
    script->AnswerColor(QColor(0x12, 0x34, 0x56)).AnswerColor(QColor());
    const ScopedPrompt scoped(std::move(owned));

    QString path = "old";
    EXPECT_TRUE(Prompt().OpenFile(nullptr, {"Logo", {}, {}, "Image (*.jpg)", {}}, path));
    EXPECT_EQ(path, "/tmp/a.jpg");
    EXPECT_EQ(script->LastFilter(), "Image (*.jpg)");
    EXPECT_FALSE(Prompt().SaveFile(nullptr, {}, path));  // an empty answer cancels
    EXPECT_EQ(path, "/tmp/a.jpg");
    EXPECT_TRUE(Prompt().Folder(nullptr, "Folder", "/", path));
    EXPECT_EQ(path, "/tmp/folder");
    EXPECT_FALSE(Prompt().Folder(nullptr, "Folder", "/", path));  // nothing scripted left

    QString printer;
    EXPECT_TRUE(Prompt().Printer(nullptr, "Printer", {"Office", "Lab"}, printer));
    EXPECT_EQ(printer, "Office");
    QDateTime date;
    EXPECT_TRUE(Prompt().Date(nullptr, {}, date));
    EXPECT_EQ(date, QDateTime(QDate(2026, 1, 31), QTime(10, 0)));
    EXPECT_FALSE(Prompt().Date(nullptr, {}, date));
    QColor color(Qt::red);
    EXPECT_TRUE(Prompt().Color(nullptr, "Other colors", color));
    EXPECT_EQ(color, QColor(0x12, 0x34, 0x56));
    EXPECT_EQ(script->Asked().back().text, "#FF0000");  // what the picker opened with
    EXPECT_FALSE(Prompt().Color(nullptr, "Other colors", color));  // an invalid answer cancels
    EXPECT_EQ(color, QColor(0x12, 0x34, 0x56));
    QStringList kinds;
    for (const AskedQuestion& asked : script->Asked()) kinds << asked.kind;
    EXPECT_EQ(kinds, QStringList({"open", "save", "folder", "folder", "printer", "date", "date", "color", "color"}));
}

// Documents go to the desktop through xdg-open without holding the caller: what it was given, and a
// missing or failing one told when that is known. A stand-in xdg-open on PATH records its argument,
// and whether it was handed the switch that has cairo write plain PDF page contents (it must not be).
TEST(ScriptedPrompt, DocumentsHandedToTheDesktopTellWhetherTheyOpened)
{
    App();
    platform::ScratchFolder bin("vesk-xdg");
    platform::ScratchFolder empty("vesk-no-xdg");
    const std::string record = bin / "opened.txt";
    const std::string release = bin / "release";
    const auto stub = [&](const std::string& body) {
        const std::string path = bin / "xdg-open";
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        ::chmod(path.c_str(), 0755);
    };
    const auto recorded = [&] {
        std::stringstream given;
        given << std::ifstream(record).rdbuf();
        return given.str();
    };
    CScriptedPrompt prompt;
    std::vector<OpenOutcome> told;
    QObject caller;
    const auto open = [&](const std::string& path, const std::string& folder, QObject* context = nullptr) {
        platform::ScopedEnv env("PATH", folder.c_str());
        prompt.OpenDocument(QString::fromStdString(path), context != nullptr ? context : &caller,
                            [&](const OpenOutcome& outcome) { told.push_back(outcome); });
    };
    open("/tmp/kept.pdf", bin.Path());  // recorded only: nothing is started, nothing told
    prompt.HandDocumentsToTheDesktop();

    stub("printf '%s %s %s' \"$1\" \"${CAIRO_DEBUG_PDF-unset}\" \"${VESK_DEFLATES_PDF_CONTENTS-unset}\" > '" + record + "'");
    {
        platform::ScopedEnv plain("CAIRO_DEBUG_PDF", "1");
        platform::ScopedEnv asked("VESK_DEFLATES_PDF_CONTENTS", "1");
        open("/tmp/report one.pdf", bin.Path());
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !recorded().empty(); }, 60000));
    EXPECT_EQ(recorded(), "/tmp/report one.pdf unset unset");

    stub("exit 3");  // xdg-open's "a required tool could not be found"
    open("/tmp/report.pdf", bin.Path());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !told.empty(); }, 60000));
    EXPECT_EQ(told[0].kind, OpenOutcome::VIEWER_FAILED);
    EXPECT_EQ(told[0].exitCode, 3);

    open("/tmp/report.pdf", empty.Path());
    ASSERT_TRUE(QTest::qWaitFor([&] { return told.size() == 2; }, 60000));
    EXPECT_EQ(told[1].kind, OpenOutcome::NO_VIEWER);

    // A caller gone before xdg-open failed hears nothing; the one after it does.
    auto* gone = new QObject;
    open("/tmp/gone.pdf", empty.Path(), gone);
    delete gone;
    open("/tmp/report.pdf", empty.Path());
    ASSERT_TRUE(QTest::qWaitFor([&] { return told.size() >= 3; }, 60000));
    // Failures are told in the order the documents were handed over: once one handed over after
    // both has been told, a word for the gone caller would have come before it.
    bool markerTold = false;
    {
        platform::ScopedEnv env("PATH", empty.Path().c_str());
        prompt.OpenDocument("/tmp/marker.pdf", &caller, [&](const OpenOutcome&) { markerTold = true; });
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return markerTold; }, 60000));
    EXPECT_EQ(told.size(), 3u);

    // An xdg-open still running after kOpenWaitMs keeps a viewer in the foreground: it ends when
    // the viewer is closed, which is no failure to tell, whatever it ends with.
    // The wait is the behaviour: the stand-in is let go only once more than kOpenWaitMs have
    // passed since the hand-over (it waits for that two minutes at least), and its end is looked
    // at once Qt has collected it and anything it told has been delivered.
    const std::string pidFile = bin / "pid";
    stub("PATH=/usr/bin:/bin\necho $$ > '" + pidFile + "'\n: > '" + record + "'\ni=0\nwhile [ ! -e '" + release +
         "' ] && [ $i -lt 2400 ]; do sleep 0.05; i=$((i+1)); done\nprintf ended > '" + record + "'\nexit 1");
    std::remove(record.c_str());
    open("/tmp/shown.pdf", bin.Path());
    QTest::qWait(CPrompt::kOpenWaitMs + 200);
    EXPECT_EQ(recorded(), "");  // still running
    std::ofstream(release).put('x');
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorded() == "ended"; }, 60000));
    pid_t shown = 0;
    std::ifstream(pidFile) >> shown;
    ASSERT_GT(shown, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ::kill(shown, 0) != 0 && errno == ESRCH; }, 60000))
        << "the stand-in was never collected";
    bool delivered = false;
    QTimer::singleShot(0, &caller, [&] { delivered = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return delivered; }, 60000));
    EXPECT_EQ(told.size(), 3u);

    EXPECT_EQ(prompt.OpenedDocuments(), (QStringList{"/tmp/kept.pdf", "/tmp/report one.pdf", "/tmp/report.pdf",
                                                     "/tmp/report.pdf", "/tmp/gone.pdf", "/tmp/report.pdf",
                                                     "/tmp/marker.pdf", "/tmp/shown.pdf"}));
}

TEST(ScriptedPrompt, ScopeRestoresThePreviousPrompt)
{
    App();
    CPrompt* qtPrompt = &Prompt();
    EXPECT_NE(dynamic_cast<CQtPrompt*>(qtPrompt), nullptr);
    {
        const ScopedPrompt outer(std::make_unique<CScriptedPrompt>());
        CPrompt* first = &Prompt();
        {
            const ScopedPrompt inner(std::make_unique<CScriptedPrompt>());
            EXPECT_NE(&Prompt(), first);
        }
        EXPECT_EQ(&Prompt(), first);
    }
    EXPECT_NE(dynamic_cast<CQtPrompt*>(&Prompt()), nullptr);
}

// The Qt date picker combines the calendar's day with the time field, and Cancel leaves the value.
TEST(QtPrompt, DatePickerTakesCalendarDayAndTimeOfDay)
{
    App();
    CQtPrompt prompt;
    QDateTime value(QDate(2026, 3, 5), QTime(8, 30, 15));
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        auto* calendar = dialog->findChild<QCalendarWidget*>();
        auto* time = dialog->findChild<QTimeEdit*>();
        ASSERT_NE(calendar, nullptr);
        ASSERT_NE(time, nullptr);
        EXPECT_EQ(calendar->selectedDate(), QDate(2026, 3, 5));
        calendar->setSelectedDate(QDate(2026, 3, 20));
        time->setTime(QTime(14, 0, 5));
        dialog->accept();
    });
    ASSERT_TRUE(prompt.Date(nullptr, {"Date", QPoint(5000, 5000), true}, value));
    EXPECT_EQ(value, QDateTime(QDate(2026, 3, 20), QTime(14, 0, 5)));

    QTimer::singleShot(0, [] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->reject();
    });
    EXPECT_FALSE(prompt.Date(nullptr, {"Date", {}, false}, value));
    EXPECT_EQ(value, QDateTime(QDate(2026, 3, 20), QTime(14, 0, 5)));
}

// The folder picker opens where it is told, takes a full path typed into its box (hidden folders
// included, "~/" for the home folder) with Enter or Choose, and offers Choose only for a folder that
// is there. The file dialog's folder mode it replaces left Choose disabled for a typed path, and
// Enter returned the folder shown above it; hidden folders (the data folder) it never showed.
TEST(QtPrompt, TheFolderPickerTakesATypedHiddenPath)
{
    App();
    platform::ScratchFolder scratch("vesk_prompt_folder");
    const QString root = QString::fromStdString(scratch.Path());
    const QString hidden = root + "/.local/share/Brauvik/Vesk/samples/survey";
    ASSERT_TRUE(QDir().mkpath(hidden));
    ASSERT_TRUE(QDir().mkpath(root + "/shown"));

    CFolderDialog dialog(nullptr, "Select folder", root + "/shown");
    EXPECT_EQ(dialog.PathBox()->text(), root + "/shown");
    EXPECT_EQ(dialog.Chosen(), root + "/shown");
    EXPECT_TRUE(dialog.ChooseButton()->isEnabled());
    EXPECT_FALSE(dialog.HiddenBox()->isChecked());
    const struct {
        QString typed;
        QString chosen;  // "" : none, Choose disabled
    } cases[] = {
        {hidden, hidden},
        {hidden + "/", hidden},
        {"  " + hidden + "  ", hidden},
        {root + "/.local/nothing", ""},
        {"shown", ""},  // not a full path
        {"", ""},
        {"~", QDir::homePath()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        dialog.PathBox()->selectAll();
        QTest::keyClick(dialog.PathBox(), Qt::Key_Delete);
        QTest::keyClicks(dialog.PathBox(), c.typed);
        EXPECT_EQ(dialog.Chosen(), c.chosen);
        EXPECT_EQ(dialog.ChooseButton()->isEnabled(), !c.chosen.isEmpty());
    }
    // A typed hidden folder turns the hidden folders on and is chosen in the tree.
    dialog.PathBox()->setText(hidden);
    EXPECT_TRUE(dialog.HiddenBox()->isChecked());
    // A developer looks at the picker with VESK_PAGE_SHOTS=<folder>.
    if (const char* shots = std::getenv("VESK_PAGE_SHOTS")) {
        dialog.show();
        QCoreApplication::processEvents();
        dialog.grab().save(QStringLiteral("%1/folder_picker.png").arg(shots));
        dialog.hide();
    }

    // Through the prompt, as the data source page asks: Enter in the box takes the typed path.
    CQtPrompt prompt;
    QTimer::singleShot(0, [&] {
        auto* shown = dynamic_cast<CFolderDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->PathBox()->text(), root + "/shown");
        shown->PathBox()->selectAll();
        QTest::keyClicks(shown->PathBox(), hidden);
        QTest::keyClick(shown->PathBox(), Qt::Key_Return);
    });
    QString path;
    ASSERT_TRUE(prompt.Folder(nullptr, "Select folder", root + "/shown", path));
    EXPECT_EQ(path, hidden);

    // Enter on a path that names no folder takes nothing; Cancel then leaves the path as it was.
    QTimer::singleShot(0, [&] {
        auto* shown = dynamic_cast<CFolderDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(shown, nullptr);
        shown->PathBox()->selectAll();
        QTest::keyClicks(shown->PathBox(), root + "/gone");
        QTest::keyClick(shown->PathBox(), Qt::Key_Return);
        EXPECT_TRUE(shown->isVisible());
        shown->reject();
    });
    EXPECT_FALSE(prompt.Folder(nullptr, "Select folder", root, path));
    EXPECT_EQ(path, hidden);
}
