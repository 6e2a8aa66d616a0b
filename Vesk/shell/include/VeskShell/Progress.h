// Long work off the GUI thread behind a progress dialog that names the step and can cancel.
#pragma once

#include <QString>
#include <atomic>
#include <functional>
#include <string>

class QWidget;

namespace VeskShell {

// What the work sees: whether the user asked to stop, and a way to name its current step.
class ProgressReporter {
public:
    virtual ~ProgressReporter() = default;
    virtual bool Cancelled() const = 0;
    // The same request as a flag, for a blocking call that watches a flag of its own (a network
    // transfer); it stays valid for as long as the work runs.
    virtual const std::atomic<bool>* CancelFlag() const = 0;
    // percent 0-100, or -1 for work that cannot tell how far it is.
    virtual void Report(const QString& step, int percent) = 0;
    // Tells the work's dialog, from any thread, that the work waits for another program to finish
    // with the index of the history folder `folder` (empty: the wait has ended): it names the
    // folder under the step. Answers whether the user asked the work to stop (its Cancel,
    // Escape), so that the wait can end at once.
    virtual bool WaitingForHistoryIndex(const std::string& folder) = 0;
    // Tells the work's dialog, from any thread, that the wait it names ended at its bound while
    // another program (`holder`, as the system names it; empty when it does not) still held the
    // index: the folder is read without it. The dialog says so, with the folder, for the rest of
    // the work.
    virtual void HistoryIndexHeld(const std::string& holder) { static_cast<void>(holder); }
};

// What the dialog says under the step when another program, `holder` (empty: unnamed), held a
// history folder's index past the wait; the folder follows on a line of its own.
QString HistoryIndexHeldText(const std::string& holder);

// Runs `work` on a worker thread while a modal progress dialog titled `title` keeps the window
// alive; returns when the work has finished. The work must not touch widgets. `cancellable`
// offers a Cancel button, which sets Cancelled(); the work decides when to stop.
void RunWithProgress(QWidget* parent, const QString& title, bool cancellable,
                     const std::function<void(ProgressReporter&)>& work);

// Runs `work` as RunWithProgress does, with a Cancel, for work that may sit in a call that takes no
// notice of it (a read from a network share that stopped answering blocks in the system for good).
// `work` must own everything it uses, its results included (shared pointers, copies; no
// references into the caller), since it may outlive this call: Cancel asks it to stop, and when it
// has not stopped within kOwnedWorkGraceMs the dialog goes and this returns while it runs on; what
// it brings back then is never looked at. True when the work ran to its end and was not cancelled.
// Owned work started while an earlier one still runs waits for it before it begins: the report
// creator and generator keep process-wide state that two runs must not share. On its thread,
// Localization::GetInst answers a copy of the formatting (language, decimals, date, time and unit
// formats) taken when this is called: what the window sets later is not the work's.
bool RunOwnedWithProgress(QWidget* parent, const QString& title, std::function<void(ProgressReporter&)> work);
// How long Cancel waits for owned work to stop before the window is given back without it: long
// enough for a step that looks at Cancel to reach its next look.
inline constexpr int kOwnedWorkGraceMs = 3000;

// Whether RunWithProgress is running work now (its dialog may not be shown yet).
bool WorkInProgress();
// Asks the work under way to stop, as its Cancel does; work that offers no Cancel runs on.
void StopWorkInProgress();

}  // namespace VeskShell
