// The one builder of the rows of buttons along the foot of the pages and under the tab hosts.
#pragma once

#include <functional>
#include <vector>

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

// Makes the row's buttons as children of `parent` (CImageButton, as every page button is), binds
// their captions in `captions` and their clicks on `parent`. The layout is not yet in any widget.
QHBoxLayout* MakeButtonRow(QWidget* parent, CCaptions& captions, const std::vector<RowButton>& buttons);
