// The grid's focus cell and where the navigation keys move it. The move is worked out on lines
// and columns only; the model turns it into rows and tells the owner.
#pragma once

#include "FListTypes.h"

// Where a key sends the focus.
struct FLFocusMove {
    enum Kind {
        kStay,
        kSameRow,       // to column on the focus row
        kToLine,        // to column on line
        kFirstOnScreen, // to column on the top line shown
        kLastOnScreen,  // to column on the last line shown
        kExpand,        // the focus row opens
        kCollapse,      // the focus row closes
    };
    Kind kind = kStay;
    int line = -1;
    int column = -1;
    bool operator==(const FLFocusMove&) const = default;
};

// What a move is worked out from: the focus row's line (-1 when it is not shown; the focus row
// itself must exist for hasRow), the focus column, and the extent of the grid.
struct FLFocusPlace {
    bool hasRow = false;
    int line = -1;
    int column = -1;
    int lineCount = 0;
    int lastColumn = -1;
    int perPage = 0;
};

class FLFocus {
public:
    FLHandle Row() const { return m_row; }
    int Column() const { return m_column; }
    bool Is(FLHandle row, int column) const { return row != 0 && row == m_row && column == m_column; }
    // False when the focus was there already.
    bool Set(FLHandle row, int column);
    void SetColumn(int column) { m_column = column; }

    // Tab, the arrows, Home/End, Page Up/Down and the keypad's plus and minus, with the
    // modifiers held (fl::kModShift reverses Tab; fl::kModAlt holds the arrows back for the
    // drop-down).
    static FLFocusMove MoveForKey(int key, unsigned modifiers, const FLFocusPlace& at);

private:
    FLHandle m_row = 0;
    int m_column = -1; // -1 with full-row select
};
