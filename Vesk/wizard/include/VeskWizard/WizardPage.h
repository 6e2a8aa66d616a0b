// The base of the wizard's pages: the page buttons.
#pragma once

#include <functional>

#include "VeskShell/Pages.h"

class QHBoxLayout;
class QWidget;

namespace VeskWizard {

// The bottom row of a step's page: Help at the left; To start, Back, Next and Close at the right.
// The buttons asked for lead where the step table says (Steps::ToStart, Back, Next); one whose
// target is no step is left out. `caption` names each button (key and English text).
struct PageButtonSpec {
    Step step = Step::None;
    bool toStart = false;
    bool back = false;
    const char* backKey = "IDC_BTN_BACK";
    bool next = false;
    std::function<void()> beforeClose = {};  // the setpoint page stores itself first
};
using CaptionFn = std::function<void(QWidget* widget, const char* key, const char* english)>;
QHBoxLayout* MakePageButtons(QWidget* page, const PageButtonSpec& spec, const CaptionFn& caption);

}  // namespace VeskWizard

class CWizardPage : public CBaseDialog {
    Q_OBJECT
public:
    CWizardPage(Step page, QWidget* parent = nullptr) : CBaseDialog(page, parent) {}

protected:
    QHBoxLayout* PageButtons(const VeskWizard::PageButtonSpec& spec);
};
