// Waits for another program indexing a history folder, told in the progress dialog of the work
// that waits and ended by its Cancel.
#pragma once

namespace VeskWizard {

// Has the history-file library (loaded from the plug-in folder, as the history plug-ins load it)
// tell its waits for another program's index work to the work under way (VeskShell's progress
// dialog). Call on the GUI thread once the plug-in folder is known; later calls do nothing. False
// when the library cannot be loaded: its waits are then told to no one.
bool WatchHistoryIndexWaits();

}  // namespace VeskWizard
