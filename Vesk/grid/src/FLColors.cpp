// The grid's own colours.
#include "FLColors.h"

// Sets the text and background colours of one part of the grid, where fl::kUnchanged leaves that
// colour as it is.
void FLColors::Apply(FLColor* textOut, FLColor* backgroundOut, FLColor text, FLColor background)
{
    if (text != fl::kUnchanged) *textOut = text;
    if (background != fl::kUnchanged) *backgroundOut = background;
}

bool FLColors::Set(int target, FLColor text, FLColor background)
{
    // The first matching bit wins: a target that includes kColorList changes the list colours and
    // nothing else.
    if (target & fl::kColorList) Apply(&m_listText, &m_listBackground, text, background);
    else if (target & fl::kColorSelectedRow) Apply(&m_selectedText, &m_selectedBackground, text, background);
    else if (target & fl::kColorFocusCell) Apply(&m_focusText, &m_focusBackground, text, background);
    else return false;
    return true;
}
