// The data requests' waits for another program's index work, handed to the progress dialog of the
// work that makes them.
#include "VeskWizard/IndexWait.h"

#include "VeskShell/Progress.h"

namespace VeskWizard {

IndexWaitsTold::IndexWaitsTold(VeskShell::ProgressReporter& progress)
    : scope_([&progress](const std::string& folder) { return progress.WaitingForHistoryIndex(folder); },
             [&progress](const std::string& holder) { progress.HistoryIndexHeld(holder); })
{
}

}  // namespace VeskWizard
