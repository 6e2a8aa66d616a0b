// Waits for another program indexing a history folder, told in the progress dialog of the work
// that waits and ended by its Cancel.
#pragma once

#include "Fetchwell/Fetchwell.h"

namespace VeskShell {
class ProgressReporter;
}

namespace VeskWizard {

// For one scope, the data requests the calling thread makes (the work behind `progress`, on its
// worker thread) tell their waits for another program's index work to that work's own dialog,
// whose Cancel ends them. The requests of other threads are never told to it.
class IndexWaitsTold {
public:
    explicit IndexWaitsTold(VeskShell::ProgressReporter& progress);

private:
    Fetchwell::WaitNoticeScope scope_;
};

}  // namespace VeskWizard
