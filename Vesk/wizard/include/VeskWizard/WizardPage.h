// The base of the wizard's pages: the page buttons.
#pragma once

#include <functional>

#include "VeskShell/Pages.h"

class QHBoxLayout;
class QWidget;

namespace VeskWizard {

// The bottom row of a step's page: Help at the left; To start, Back, Next and Close at the right.
// A step of 0 leaves its button out; `caption` names each button (key and English text).
struct PageButtonSpec {
    int step = 0;
    int toStart = 0;
    int back = 0;
    const char* backKey = "IDC_BTN_BACK";
    int next = 0;
    std::function<void()> beforeClose;  // the setpoint page stores itself first
};
using CaptionFn = std::function<void(QWidget* widget, const char* key, const char* english)>;
QHBoxLayout* MakePageButtons(QWidget* page, const PageButtonSpec& spec, const CaptionFn& caption);

}  // namespace VeskWizard

class CWizardPage : public CBaseDialog {
    Q_OBJECT
public:
    CWizardPage(unsigned templateId, QWidget* parent = nullptr) : CBaseDialog(templateId, parent) {}

protected:
    QHBoxLayout* PageButtons(const VeskWizard::PageButtonSpec& spec);
};
