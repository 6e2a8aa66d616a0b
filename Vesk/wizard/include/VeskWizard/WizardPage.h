// The base of the wizard's pages.
#pragma once

#include "VeskShell/ButtonRow.h"
#include "VeskShell/Pages.h"

// A page's row of buttons is CBaseDialog::PageButtons, a tab host's AddStepButtons
// (VeskShell/ButtonRow.h), as on every other page of the program.
class CWizardPage : public CBaseDialog {
    Q_OBJECT
public:
    CWizardPage(Step page, QWidget* parent = nullptr) : CBaseDialog(page, parent) {}
};
