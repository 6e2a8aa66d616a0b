// Hands the wizard's pages to the shell, which makes them with the other step pages.
#pragma once

namespace VeskWizard {

// Call before the main window makes its pages.
void RegisterPages();

}  // namespace VeskWizard
