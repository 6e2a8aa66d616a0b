// The grid's editing state and what starts an edit.
#include "FLEditState.h"

#include <cctype>

// Remembers the cell being edited and decides what a key or mouse action starts there: a button
// press, an edit box, a drop-down or nothing. StartFor judges by the stored kind and number flag,
// which Begin sets, and changes no state itself.
void FLEditState::Begin(FLHandle row, int column, int kind, bool number)
{
    m_row = row;
    m_column = column;
    m_kind = kind;
    m_number = number;
}

// Resets only the cell; the kind, the number flag and the chained key stay, whereas Clear also
// closes the edit and drops the chained key.
void FLEditState::Forget()
{
    m_row = 0;
    m_column = -1;
}

void FLEditState::Clear()
{
    m_open = false;
    Forget();
    m_chainedKey = 0;
}

bool FLEditState::OpensEditor(int action, int key)
{
    if (action != fl::kActChar) return false;
    // Letters and digits, any non-ASCII letter too.
    const auto ch = static_cast<char32_t>(key);
    // isalnum is defined only for unsigned char values and EOF, so it is asked about ASCII alone.
    // Above that, ranges of signs and punctuation are left out: 'é' (0xe9) opens an editor, the
    // euro sign (0x20ac) does not.
    if (ch < 0x80) return std::isalnum(static_cast<int>(ch)) != 0;
    return ch >= 0xc0 && !(ch >= 0x2000 && ch <= 0x2bff) && !(ch >= 0x3000 && ch <= 0x303f);
}

bool FLEditState::Opens(int action, int key) const
{
    if (OpensEditor(action, key)) return true;
    // A negative correction or a band below one degree is typed sign or point first: dropped,
    // "-1.5" would be stored as 1.5 and ".5" as 5.
    return m_number && (m_kind == 0x08 || m_kind == 0x0a) && action == fl::kActChar &&
           (key == '-' || key == '+' || key == '.');
}

FLEditStart FLEditState::StartFor(int action, int key, unsigned modifiers) const
{
    const bool keyDown = action == fl::kActKeyDown;
    // Tab opens an editor only when the chained key is Tab as well; otherwise it starts nothing
    // here.
    const bool chainedTab = keyDown && key == fl::kKeyTab && m_chainedKey == fl::kKeyTab;
    const bool altArrow = keyDown && (key == fl::kKeyUp || key == fl::kKeyDown) && (modifiers & fl::kModAlt);
    const bool typed = Opens(action, key);
    const bool openKey = action == fl::kActLButtonDblClk || chainedTab ||
                         (keyDown && (key == fl::kKeyEnter || key == fl::kKeyF2));
    const bool press = action == fl::kActLButtonDown || (keyDown && key == fl::kKeySpace);
    switch (m_kind) {
    case 0x08:
    case 0x0a:
        if (openKey || typed) return FLEditStart::kEditBox;
        return press ? FLEditStart::kButton : FLEditStart::kNothing;
    case 0x02:
        return press ? FLEditStart::kButton : FLEditStart::kNothing;
    case 0x12:
    case 0x1a:
        // These kinds drop down on a single click, where 0x08 and 0x0a need a double click for the
        // edit box. Typing opens 0x1a but not 0x12.
        return openKey || altArrow || action == fl::kActLButtonDown || (m_kind == 0x1a && typed)
                   ? FLEditStart::kDropDown
                   : FLEditStart::kNothing;
    default:
        return FLEditStart::kNothing;
    }
}
