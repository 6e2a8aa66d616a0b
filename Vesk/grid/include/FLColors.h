// The grid's own colours: the list's, the selected row's and the focus cell's. Rows and columns
// carry their own; fl::kInherit and fl::kHighlight there defer to these.
#pragma once

#include "FListTypes.h"

class FLColors {
public:
    // Sets the pair of a fl::kColorList, kColorSelectedRow or kColorFocusCell target (the first
    // of them in target); fl::kUnchanged keeps a colour. False for any other target.
    bool Set(int target, FLColor text, FLColor background);
    // Stores text and background into a pair, keeping those given as fl::kUnchanged.
    static void Apply(FLColor* textOut, FLColor* backgroundOut, FLColor text, FLColor background);

    FLColor List(bool background) const { return background ? m_listBackground : m_listText; }
    FLColor Selected(bool background) const { return background ? m_selectedBackground : m_selectedText; }
    FLColor Focus(bool background) const { return background ? m_focusBackground : m_focusText; }

private:
    FLColor m_selectedBackground = fl::kHighlight, m_selectedText = fl::kHighlight;
    FLColor m_focusBackground = fl::kHighlight, m_focusText = fl::kHighlight;
    FLColor m_listBackground = fl::kListDefault, m_listText = fl::kListDefault;
};
