// The grid's editing state: which cell an editor works on, of which kind, whether its window is
// open, and the Tab that chains one edit into the next. Decides what an action on the focus cell
// starts; opening windows and asking the owner are the model's.
#pragma once

#include "FListTypes.h"

// What an action on a cell starts.
enum class FLEditStart {
    kNothing,
    kEditBox,  // an edit box over the text (kinds 0x08, 0x0a)
    kButton,   // the cell's button is pressed (kinds 0x02, 0x08, 0x0a)
    kDropDown, // a drop-down list (kinds 0x12, 0x1a; 0x1a with typed text)
};

class FLEditState {
public:
    // The cell an action works on, its control kind (profile flags & fl::kKindMask) and whether
    // it holds a number (fl::kNumberEditable). No window is open yet.
    void Begin(FLHandle row, int column, int kind, bool number = false);
    // The cell is no longer worked on; the kind and the window state stay.
    void Forget();
    // Forget, with the window gone and the chain broken.
    void Clear();

    FLHandle Row() const { return m_row; }
    int Column() const { return m_column; }
    int Kind() const { return m_kind; }
    bool IsOpen() const { return m_open; }
    void SetOpen(bool open) { m_open = open; }

    // An edit ended with Tab chains into the next cell's Tab, which opens its editor.
    void ChainTab() { m_chainedKey = fl::kKeyTab; }
    void BreakChain() { m_chainedKey = 0; }

    // What action (fl::kAct...) with key starts on a cell of the current kind.
    FLEditStart StartFor(int action, int key, unsigned modifiers) const;
    // A typed character that opens an edit box (or an editable drop-down) by itself.
    static bool OpensEditor(int action, int key);
    // The same for the current cell: in a number's edit box also a sign or a decimal point.
    bool Opens(int action, int key) const;
    static bool IsDropDown(int kind) { return kind == 0x12 || kind == 0x1a; }
    // Kinds whose editor ends into the cell.
    static bool HasEditor(int kind) { return kind == 0x08 || kind == 0x0a || IsDropDown(kind); }

private:
    bool m_open = false;
    int m_kind = 0;
    bool m_number = false;
    FLHandle m_row = 0;
    int m_column = -1;
    int m_chainedKey = 0;
};
