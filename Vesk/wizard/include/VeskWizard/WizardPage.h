// The base of the wizard's pages: the page buttons.
#pragma once

#include <functional>
#include <vector>

#include "VeskShell/ButtonRow.h"
#include "VeskShell/Pages.h"

class QHBoxLayout;
class QPushButton;
class QWidget;

namespace VeskWizard {

// The bottom row of a step's page or tab host: Help, To start, Back, Next and Close. The buttons
// asked for lead where the step table says (Steps::ToStart, Back, Next); one whose target is no
// step is left out. Every wizard page's row is made from one of these, so a button every row has
// is one entry in PageButtonRow.
struct PageButtonSpec {
    Step step = Step::None;
    bool toStart = false;
    bool back = false;
    const char* backKey = "IDC_BTN_BACK";
    bool next = false;
    std::function<void()> beforeClose = {};  // the setpoint page stores itself first
    // Each page's arrangement as it has always been: To start beside Help at the left, or first of
    // the way on at the right; Help first at the left, or last at the right; the program's icons,
    // or the style's.
    bool toStartAtLeft = true;
    bool helpAtLeft = true;
    bool styleIcons = false;
    // How To start, Back and Next move; none: SwitchStep from `step`.
    std::function<void(Step to)> move = {};
    std::vector<RowButton> own = {};  // the page's own buttons, at the left (Clear all data)
    QPushButton** nextButton = nullptr;  // receives Next, for the page that enables it later
};
// The row's buttons for the page `page` (the parent of the buttons and what their clicks act on).
std::vector<RowButton> PageButtonRow(QWidget* page, const PageButtonSpec& spec);
// The row made, captions bound in `captions`.
QHBoxLayout* MakePageButtons(QWidget* page, CCaptions& captions, const PageButtonSpec& spec);
// The row under a tab host's tabs: a row of its own, registered as a page so that a change of
// language reaches it, added at the foot of the host's layout.
void AddStepButtons(QWidget* host, const PageButtonSpec& spec);

}  // namespace VeskWizard

class CWizardPage : public CBaseDialog {
    Q_OBJECT
public:
    CWizardPage(Step page, QWidget* parent = nullptr) : CBaseDialog(page, parent) {}

protected:
    QHBoxLayout* PageButtons(const VeskWizard::PageButtonSpec& spec);
};
