// Test environment of the shell: one application and one temporary data folder per process.
#pragma once

#include <QApplication>
#include <QPalette>
#include <QRect>
#include <QString>
#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "VeskShell/Steps.h"

class CMainFrame;
class QWidget;
namespace VeskPrompt {
class ScopedPrompt;
}

// A step in a test's message: its name in the step table and its id.
void PrintTo(Step step, std::ostream* out);

namespace ShellTest {

// The application; made on first use with the data folder prepared from the built program files.
QApplication& App();
// The temporary data folder ($VESK_DATA_DIR of the process).
const std::string& DataFolder();

// A lexicon key that is shown instead of its text: an all-caps identifier with underscores
// ("IDC_FOO", "Save: IDS_SAVE_AS"), anywhere in `text`.
bool LooksLikeKey(const QString& text);

// How far apart two colours are to the eye, from 1 (the same lightness) to 21 (black on white).
double Contrast(const QColor& first, const QColor& second);

// A dark desktop theme as a KDE or GNOME desktop hands it to the program: the application's
// palette with light texts on dark windows, boxes and buttons.
QPalette DarkDesktop();

// The application's palette set to `desktop` for the life of the object, then put back; the
// widgets that are open take each change.
class DesktopPalette {
public:
    explicit DesktopPalette(const QPalette& desktop);
    ~DesktopPalette();
    DesktopPalette(const DesktopPalette&) = delete;
    DesktopPalette& operator=(const DesktopPalette&) = delete;

private:
    QPalette before_;
};

// Report texts of a second language, a column the shipped lexicon lacks, written into the data
// folder's lexicon for the life of the object (key, text); after it they are cleared and the
// report language is English again. Ok() is false when they could not be written.
class ReportLanguageTexts {
public:
    ReportLanguageTexts(std::string language, const std::vector<std::pair<std::string, std::string>>& texts);
    ~ReportLanguageTexts();
    ReportLanguageTexts(const ReportLanguageTexts&) = delete;
    ReportLanguageTexts& operator=(const ReportLanguageTexts&) = delete;
    bool Ok() const { return ok_; }

private:
    std::string language_;
    std::vector<std::string> keys_;
    bool ok_ = false;
};

// A top-level window with the frame the window manager drew around it, as it lies on the screen:
// on X as X has it (the window's outermost window below the screen's root, which a window manager
// that frames it makes), elsewhere as Qt reports it. Qt's own account of the frame on X is the one
// it read once, and may be far from what the screen shows.
struct ShownFrame {
    QRect outer;
    bool framed = false;  // a window manager has framed the window and told its frame
};
ShownFrame FrameOnScreen(QWidget* window);

// Closes and deletes a main window, answering No to the save question, and opens the
// configuration database again for the next window of the process.
void CloseMainWindow(CMainFrame* frame);

// Something outside that the program under test waits on (a server that does not answer, a lock
// another process holds). `letGo` ends it, once, from whichever comes first: Release, or a guard
// thread after `limit`, so that a test whose action waits for good still ends.
class OutsideHold {
public:
    OutsideHold(std::function<void()> letGo, std::chrono::milliseconds limit);
    ~OutsideHold();
    OutsideHold(const OutsideHold&) = delete;
    OutsideHold& operator=(const OutsideHold&) = delete;
    void Release();
    // True while neither Release nor the guard has let go.
    bool Held();

private:
    std::function<void()> letGo_;
    std::mutex lock_;
    std::condition_variable released_;
    bool held_ = true;
    std::thread guard_;
};

// Clicks Cancel once on the first progress dialog that shows an enabled Cancel button, for as
// long as it lives; the dialog's own event loop runs the look.
class CancelWhenShown {
public:
    CancelWhenShown();
    ~CancelWhenShown();
    CancelWhenShown(const CancelWhenShown&) = delete;
    CancelWhenShown& operator=(const CancelWhenShown&) = delete;
    bool Clicked() const { return clicked_; }

private:
    std::unique_ptr<QTimer> look_;
    bool clicked_ = false;
};

// Runs `action`, which waits on something outside, and lets that go (`letGo`, called once) from a
// timer of `context` 200 ms on, or after 5 s should the timer not fire. True when the timer fired
// first: the window kept answering while the action waited.
bool KeepsAnsweringWhileWaiting(QObject* context, const std::function<void()>& letGo,
                                const std::function<void()>& action);

// Answers the message boxes: records each key and gives the next answer (Ok when none is left).
struct Messages {
    Messages();
    ~Messages();
    Messages(const Messages&) = delete;
    Messages& operator=(const Messages&) = delete;
    std::vector<QString> keys;
    std::vector<QString> texts;  // the whole text of each, in the same order
    std::vector<int> answers;

private:
    std::unique_ptr<VeskPrompt::ScopedPrompt> scope_;
};

}  // namespace ShellTest
