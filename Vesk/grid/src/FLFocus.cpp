// The grid's focus cell and its keyboard moves.
#include "FLFocus.h"

#include <algorithm>

// Holds the focus cell and turns keys into moves without carrying them out. MoveForKey works only
// from the position it is given and returns the kind of move with a target line and column, -1
// where one does not apply; an empty move means the key leads nowhere. Set reports whether the
// cell really changed.
bool FLFocus::Set(FLHandle row, int column)
{
    if (row == m_row && column == m_column) return false;
    m_row = row;
    m_column = column;
    return true;
}

FLFocusMove FLFocus::MoveForKey(int key, unsigned modifiers, const FLFocusPlace& at)
{
    using M = FLFocusMove;
    const bool shift = (modifiers & fl::kModShift) != 0;
    const bool alt = (modifiers & fl::kModAlt) != 0;
    // Without a focus row, a key enters from the edge of the screen: downward keys and Tab at the
    // first row, upward keys and Shift+Tab at the last.
    if (!at.hasRow) {
        if (key == fl::kKeyTab && shift) return {M::kLastOnScreen, -1, at.lastColumn};
        if (key == fl::kKeyDown || key == fl::kKeyPageDown || key == fl::kKeyTab) return {M::kFirstOnScreen, -1, 0};
        if (key == fl::kKeyUp || key == fl::kKeyPageUp) return {M::kLastOnScreen, -1, 0};
        return {};
    }
    const int line = at.line;
    const int column = at.column;
    switch (key) {
    case fl::kKeyTab:
        if (shift) {
            if (column - 1 >= 0) return {M::kSameRow, -1, column - 1};
            if (line > 0) return {M::kToLine, line - 1, at.lastColumn};
        } else {
            if (column + 1 <= at.lastColumn) return {M::kSameRow, -1, column + 1};
            if (line + 1 < at.lineCount) return {M::kToLine, line + 1, 0};
        }
        break;
    case fl::kKeyRight:
    case fl::kKeyEnd:
        if (column < at.lastColumn) return {M::kSameRow, -1, key == fl::kKeyEnd ? at.lastColumn : column + 1};
        break;
    case fl::kKeyLeft:
    case fl::kKeyHome:
        if (column > 0) return {M::kSameRow, -1, key == fl::kKeyHome ? 0 : column - 1};
        break;
    case fl::kKeyUp:
        // Alt with an arrow is no move; FLEditState uses that combination to open a drop-down.
        if (!alt && line > 0) return {M::kToLine, line - 1, column};
        break;
    case fl::kKeyDown:
        if (!alt && line >= 0 && line + 1 < at.lineCount) return {M::kToLine, line + 1, column};
        break;
    case fl::kKeyPageUp:
        if (line >= 0) return {M::kToLine, std::max(0, line - at.perPage + 1), column};
        break;
    case fl::kKeyPageDown:
        if (line >= 0) return {M::kToLine, std::max(0, std::min(at.lineCount - 1, line + at.perPage - 1)), column};
        break;
    case fl::kKeyPadPlus:
        return {M::kExpand, -1, -1};
    case fl::kKeyPadMinus:
        return {M::kCollapse, -1, -1};
    default:
        break;
    }
    return {};
}
