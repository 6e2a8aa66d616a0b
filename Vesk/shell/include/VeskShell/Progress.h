// Long work off the GUI thread behind a progress dialog that names the step and can cancel.
#pragma once

#include <QString>
#include <atomic>
#include <functional>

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
};

// Runs `work` on a worker thread while a modal progress dialog titled `title` keeps the window
// alive; returns when the work has finished. The work must not touch widgets. `cancellable`
// offers a Cancel button, which sets Cancelled(); the work decides when to stop.
void RunWithProgress(QWidget* parent, const QString& title, bool cancellable,
                     const std::function<void(ProgressReporter&)>& work);

// Whether RunWithProgress is running work now (its dialog may not be shown yet).
bool WorkInProgress();
// Asks the work under way to stop, as its Cancel does; work that offers no Cancel runs on.
void StopWorkInProgress();

}  // namespace VeskShell
