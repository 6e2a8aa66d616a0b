// Long work on a worker thread while a progress dialog keeps the window responsive.
#include "VeskShell/Progress.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMutex>
#include <QMutexLocker>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "Localization/Localization.h"
#include "VeskShell/ShellText.h"

namespace VeskShell {

namespace {

// Shared between the work (any thread) and the dialog (GUI thread); the mutex guards step/percent.
class Reporter : public ProgressReporter {
public:
    bool Cancelled() const override { return cancelled.load(); }
    const std::atomic<bool>* CancelFlag() const override { return &cancelled; }
    void Report(const QString& newStep, int newPercent) override
    {
        QMutexLocker lock(&mutex);
        step = newStep;
        percent = newPercent;
    }
    bool WaitingForHistoryIndex(const std::string& folder) override
    {
        {
            QMutexLocker lock(&mutex);
            indexFolder = folder;
        }
        return Cancelled();
    }
    void HistoryIndexHeld(const std::string& holder) override
    {
        QMutexLocker lock(&mutex);
        heldFolder = indexFolder;
        heldBy = holder;
    }
    std::atomic<bool> cancelled{false};
    std::atomic<bool> finished{false};
    mutable QMutex mutex;
    QString step;
    int percent = -1;
    std::string indexFolder;  // another program's index work this work waits for
    std::string heldFolder;   // a folder whose index another program held past the wait, read without it
    std::string heldBy;       // what held it
};

// Until the work is done nothing the user does may reach any window but the progress dialog. The
// dialog, modal once shown, blocks the rest only after its delay; before that a second click on
// the button that started the work (a double click) would start it again on top of the first, on
// the same data, and closing the window would pull the page from under the worker.
// Escape and closing the dialog itself would hide it while the work runs on, leaving a window
// closed to input with no word why: they stand for its Cancel (`stop`) instead.
class UserInputBlocker : public QObject {
public:
    UserInputBlocker(const QWidget* dialog, std::function<void()> stop) : dialog_(dialog), stop_(std::move(stop)) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
            if (InDialog(watched) && static_cast<const QKeyEvent*>(event)->key() == Qt::Key_Escape) {
                stop_();
                return true;
            }
            return !InDialog(watched);
        case QEvent::Close:
            if (watched == dialog_ || (dialog_->windowHandle() != nullptr && watched == dialog_->windowHandle())) {
                stop_();
                return true;
            }
            return !InDialog(watched);
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::Drop:
            return !InDialog(watched);
        default:
            return false;
        }
    }

private:
    bool InDialog(const QObject* target) const
    {
        if (const auto* widget = qobject_cast<const QWidget*>(target))
            return widget == dialog_ || dialog_->isAncestorOf(widget);
        if (const auto* window = qobject_cast<const QWindow*>(target)) return window == dialog_->windowHandle();
        // The dialog's own objects: its Escape shortcut, which Cancel has.
        for (const QObject* owner = target->parent(); owner != nullptr; owner = owner->parent())
            if (owner == dialog_) return true;
        return false;
    }

    const QWidget* dialog_;
    std::function<void()> stop_;
};

// The Cancel of the work under way, while RunWithProgress runs; GUI thread only.
std::function<void()>* runningStop = nullptr;

// Owned work from its start to its end, shared by its thread (which may outlive the dialog) and
// the GUI thread.
struct OwnedRun {
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;  // guarded by lock

    void Finish()
    {
        {
            std::lock_guard guard(lock);
            done = true;
        }
        ended.notify_all();
    }
    void Wait()
    {
        std::unique_lock guard(lock);
        ended.wait(guard, [this] { return done; });
    }
};

// The owned work started last, which the next one waits for; GUI thread only.
std::shared_ptr<OwnedRun> lastOwned;

// The dialog's look for work that gives no percent until it does; the first value arms its delay
// (without one Qt shows the dialog only after its own 4 s).
void PrepareDialog(QProgressDialog& dialog)
{
    dialog.setObjectName("IDD_PROGRESS");
    dialog.setWindowTitle(ProgramName());
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setMinimumDuration(300);
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    dialog.setValue(0);
}

}  // namespace

QString HistoryIndexHeldText(const std::string& holder)
{
    if (holder.empty())
        return UiText("IDS_HISTORY_INDEX_HELD",
                      "Another program kept the index of the history folder below past the wait: it is read "
                      "without it, more slowly.");
    return UiText("IDS_HISTORY_INDEX_HELD_BY",
                  "Another program (%1) kept the index of the history folder below past the wait: it is read "
                  "without it, more slowly.")
        .arg(QString::fromStdString(holder));
}

namespace {

// Shows the step and percent the work last reported, and what it waits for.
void ShowReported(QProgressDialog& dialog, const QString& title, Reporter& reporter)
{
    QMutexLocker lock(&reporter.mutex);
    if (!reporter.cancelled) {
        QString label = title;
        if (!reporter.step.isEmpty()) label += "\n" + reporter.step;
        // The folder on a line of its own: a long path would stretch the dialog's one line.
        if (!reporter.indexFolder.empty())
            label += "\n" + UiText("IDS_HISTORY_INDEX_WAIT",
                                   "Waiting for another program that is indexing the history folder below (at most "
                                   "five minutes). Cancel stops waiting.") +
                     "\n" + QString::fromStdString(reporter.indexFolder);
        if (!reporter.heldFolder.empty())
            label += "\n" + HistoryIndexHeldText(reporter.heldBy) + "\n" + QString::fromStdString(reporter.heldFolder);
        if (label != dialog.labelText()) dialog.setLabelText(label);
    }
    if (reporter.percent < 0) {
        dialog.setMaximum(0);
    } else {
        dialog.setMaximum(100);
        dialog.setValue(reporter.percent);
    }
}

// Says the work stops after its step; the one Cancel is spent.
void ShowStopping(QProgressDialog& dialog, const QString& title)
{
    dialog.setLabelText(title + "\n" + UiText("IDS_STOPPING_AFTER_STEP", "Stopping after the current step..."));
    if (auto* button = dialog.findChild<QPushButton*>()) button->setEnabled(false);
    dialog.show();
}

// From its making to End: Cancel (the button, Escape, closing the dialog, StopWorkInProgress)
// calls `stopping` instead of Qt's cancel, and input to the program's other windows is held back.
class CancelRoute {
public:
    CancelRoute(QProgressDialog& dialog, const std::function<void()>& stopping)
        : stop_(stopping), outer_(std::exchange(runningStop, &stop_)), blocker_(&dialog, stopping)
    {
        // Qt joins the two by name, so they part by name.
        QObject::disconnect(&dialog, SIGNAL(canceled()), &dialog, SLOT(cancel()));
        QObject::connect(&dialog, &QProgressDialog::canceled, &dialog, stopping);
        qApp->installEventFilter(&blocker_);
    }
    CancelRoute(const CancelRoute&) = delete;
    CancelRoute& operator=(const CancelRoute&) = delete;
    ~CancelRoute() { End(); }

    void End()
    {
        if (ended_) return;
        ended_ = true;
        qApp->removeEventFilter(&blocker_);
        runningStop = outer_;
    }

private:
    std::function<void()> stop_;
    std::function<void()>* outer_;
    UserInputBlocker blocker_;
    bool ended_ = false;
};

// Runs `loop` until the work is finished (or something else quits it), showing what the work
// reports and taking a cancel() called on the dialog itself as a Cancel.
void ShowUntilFinished(QEventLoop& loop, QProgressDialog& dialog, const QString& title, Reporter& reporter,
                       const std::function<void()>& stopping)
{
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (reporter.finished) {
            loop.quit();
            return;
        }
        if (dialog.wasCanceled()) stopping();
        ShowReported(dialog, title, reporter);
    });
    timer.start(50);
    if (!reporter.finished) loop.exec();
}

// Closes the dialog, giving the keyboard back to the window it came over (see RunWithProgress).
void CloseDialog(QWidget* parent, QProgressDialog& dialog)
{
    QWidget* const owner = parent != nullptr ? parent->window() : nullptr;
    const QWidget* const active = QApplication::activeWindow();
    const bool giveBack = owner != nullptr && dialog.isVisible() && (active == &dialog || active == owner);
    dialog.close();
    if (giveBack) owner->activateWindow();
}

}  // namespace

bool WorkInProgress() { return runningStop != nullptr; }

void StopWorkInProgress()
{
    if (runningStop != nullptr) (*runningStop)();
}

void RunWithProgress(QWidget* parent, const QString& title, bool cancellable,
                     const std::function<void(ProgressReporter&)>& work)
{
    Reporter reporter;
    QProgressDialog dialog(title, cancellable ? UiText("IDS_CANCEL", "Cancel") : QString(), 0, 0, parent);
    PrepareDialog(dialog);

    // Qt hides the dialog on Cancel, but the work stops only when it next looks, and a step under
    // way (a request a database driver waits in for minutes) runs on till then with the window
    // still closed to input. The dialog stays up, says it stops after this step and offers no
    // second Cancel.
    const auto stopping = [&] {
        // Closing the dialog at the end emits the same signal: the work is over by then.
        if (!cancellable || reporter.finished || reporter.cancelled.exchange(true)) return;
        ShowStopping(dialog, title);
    };
    CancelRoute route(dialog, stopping);
    std::thread worker([&] {
        work(reporter);
        reporter.finished = true;
    });
    QEventLoop loop;
    ShowUntilFinished(loop, dialog, title, reporter, stopping);
    worker.join();
    route.End();
    // A dialog that came up took the keyboard from the window it came over, and closing it leaves
    // no window of the program active. A desktop's window manager hands it back; without one (a
    // bare X session, the offscreen platform) the keys went nowhere until the user clicked the
    // window. The keyboard goes back only when it was in the program: the dialog had it, or was
    // about to get it while the window still had it.
    CloseDialog(parent, dialog);
}

}  // namespace VeskShell

namespace VeskShell {

bool RunOwnedWithProgress(QWidget* parent, const QString& title, std::function<void(ProgressReporter&)> work)
{
    const auto reporter = std::make_shared<Reporter>();
    QProgressDialog dialog(title, UiText("IDS_CANCEL", "Cancel"), 0, 0, parent);
    PrepareDialog(dialog);
    QEventLoop loop;
    // Cancel says the work stops after its step, as RunWithProgress does; a step that does not
    // end (a read held by a share that stopped answering) keeps the window only this long.
    QTimer grace;
    grace.setSingleShot(true);
    QObject::connect(&grace, &QTimer::timeout, &loop, &QEventLoop::quit);
    const auto stopping = [&] {
        if (reporter->finished || reporter->cancelled.exchange(true)) return;
        ShowStopping(dialog, title);
        grace.start(kOwnedWorkGraceMs);
    };
    CancelRoute route(dialog, stopping);
    std::shared_ptr<OwnedRun> previous = std::exchange(lastOwned, std::make_shared<OwnedRun>());
    // The work formats with the language, decimals and date formats of now: after a Cancel it may
    // run on while the window loads another profile, which changes the process-wide ones.
    std::shared_ptr<Localization> formats = Localization::GetInst()->Copy();
    std::thread worker([reporter, previous, formats, run = lastOwned, work = std::move(work)]() mutable {
        const Localization::ThreadUse ownFormats(*formats);
        if (previous) previous->Wait();
        previous.reset();
        if (!reporter->Cancelled()) work(*reporter);
        // What the work holds goes here, not on the GUI thread, which may be long gone from it.
        work = nullptr;
        reporter->finished = true;
        run->Finish();
    });
    ShowUntilFinished(loop, dialog, title, *reporter, stopping);
    grace.stop();
    const bool finished = reporter->finished;
    if (finished) {
        worker.join();
    } else {
        // It ends on its own; whatever it then brings back is its own.
        worker.detach();
    }
    route.End();
    CloseDialog(parent, dialog);
    return finished && !reporter->cancelled;
}

}  // namespace VeskShell
