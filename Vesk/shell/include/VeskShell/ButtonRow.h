// The one builder of the rows of buttons along the foot of the pages and under the tab hosts.
#pragma once

#include <functional>
#include <vector>

#include "VeskShell/Steps.h"

class CCaptions;
class QHBoxLayout;
class QPushButton;
class QWidget;

// One button of a row: described here, made by MakeButtonRow. A row is its buttons `atLeft` in the
// order given, a stretch, then the others in the order given.
struct RowButton {
    const char* key = nullptr;      // the caption's lexicon key; the object name too unless `name` gives one
    const char* english = nullptr;  // the English text where the lexicon lacks the key
    unsigned icon = 0;              // one of the page buttons' icons (kHelpIcon ...); 0: none, or `styleIcon`
    int styleIcon = -1;             // a QStyle::StandardPixmap at 16 x 16, for the pages drawn with the style's icons
    std::function<void()> action{};  // what a click does; none leaves the button to the page
    bool atLeft = false;
    const char* name = nullptr;     // the object name where it is not the key
    QPushButton** made = nullptr;   // receives the button, for the page that enables or hides it later
    QWidget* control = nullptr;     // a control the page made itself, put in the row as it is (no other field counts)
};

// Makes the row's buttons as children of `parent` (CImageButton for one with an icon, a plain push
// button for a caption alone), binds their captions in `captions` and their clicks on `parent`. The
// layout is not yet in any widget.
QHBoxLayout* MakeButtonRow(QWidget* parent, CCaptions& captions, const std::vector<RowButton>& buttons);

// The buttons every page's row may hold, the stretch between its left and its right part, and the
// place of the page's own buttons at the right (`Own`; without it, first after the stretch).
enum class PageButton { Help, ToStart, Back, Next, Close, Stretch, Own };

// The row of buttons at the foot of a step's page, a tab page or a tab host: the page's own buttons,
// Help, To start, Back, Next and Close. Every row of the program is made from one of these by
// PageButtonRow, so a button every row has is one entry there.
struct PageButtonSpec {
    Step step = Step::None;
    // The way on, where the step table leads (Steps::ToStart, Back, Next); a button whose target is
    // no step is left out.
    bool toStart = false;
    bool back = false;
    const char* backKey = "IDC_BTN_BACK";
    const char* backEnglish = "Back";  // where Back names its target (Back to printing)
    bool next = false;
    const char* nextKey = "IDC_BTN_NEXT_STEP";
    // A tab page's own row: only its own buttons and the way on; Help and Close are its host's.
    bool tab = false;
    const char* toStartName = nullptr;  // the object name where it is not the key (the setup tabs')
    const char* closeKey = "IDC_BTN_CLOSE";
    std::function<void()> beforeClose = {};  // the setpoint page stores itself first
    // Each row's arrangement as it has always been: the buttons before the stretch stand at the
    // left. A button made but not named here goes at the right end.
    std::vector<PageButton> order = {PageButton::Help, PageButton::ToStart, PageButton::Stretch, PageButton::Back,
                                     PageButton::Next, PageButton::Close};
    bool styleIcons = false;  // the style's icons instead of the program's
    // How To start, Back and Next move; none: the view switches from `step`.
    std::function<void(Step to)> move = {};
    // The page's own buttons: those `atLeft` first at the left, the others first at the right.
    std::vector<RowButton> own = {};
    QPushButton** nextButton = nullptr;  // receives Next, for the page that enables it later
};
// The row's buttons for the page `page` (the parent of the buttons and what their clicks act on).
std::vector<RowButton> PageButtonRow(QWidget* page, const PageButtonSpec& spec);
// The row made, captions bound in `captions`: a page's is CBaseDialog::PageButtons.
QHBoxLayout* MakePageButtons(QWidget* page, CCaptions& captions, const PageButtonSpec& spec);
// The row under a tab host's tabs: a row of its own, registered as a page so that a change of
// language reaches it, added at the foot of the host's layout.
void AddStepButtons(QWidget* host, const PageButtonSpec& spec);
