// The grid model's parts on their own: what starts an edit, where keys move the focus, and how
// the viewport scrolls and finds lines, at the edges the whole-grid tests do not reach.
#include "FLEditState.h"
#include "FLFocus.h"
#include "FLViewport.h"

#include <gtest/gtest.h>

TEST(GridEditState, KindAndActionDecideWhatStarts)
{
    using S = FLEditStart;
    struct Case {
        int kind;
        int action;
        int key;
        unsigned mods;
        bool chained; // an edit just ended with Tab
        S start;
    } cases[] = {
        {0x08, fl::kActKeyDown, fl::kKeyEnter, 0, false, S::kEditBox},
        {0x08, fl::kActKeyDown, fl::kKeyF2, 0, false, S::kEditBox},
        {0x08, fl::kActLButtonDblClk, 0, 0, false, S::kEditBox},
        {0x08, fl::kActChar, 'a', 0, false, S::kEditBox},
        {0x08, fl::kActChar, 0xe9, 0, false, S::kEditBox},   // a non-ASCII letter
        {0x08, fl::kActChar, '-', 0, false, S::kNothing},
        {0x08, fl::kActChar, 0x2014, 0, false, S::kNothing}, // punctuation above ASCII
        {0x08, fl::kActChar, 0x3001, 0, false, S::kNothing},
        {0x08, fl::kActLButtonDown, 0, 0, false, S::kButton},
        {0x08, fl::kActKeyDown, fl::kKeySpace, 0, false, S::kButton},
        {0x08, fl::kActKeyDown, fl::kKeyTab, 0, false, S::kNothing},
        {0x08, fl::kActKeyDown, fl::kKeyTab, 0, true, S::kEditBox},
        {0x0a, fl::kActKeyDown, fl::kKeyEnter, 0, false, S::kEditBox},
        {0x02, fl::kActKeyDown, fl::kKeyEnter, 0, false, S::kNothing},
        {0x02, fl::kActChar, 'x', 0, false, S::kNothing},
        {0x02, fl::kActLButtonDown, 0, 0, false, S::kButton},
        {0x02, fl::kActKeyDown, fl::kKeySpace, 0, false, S::kButton},
        {0x12, fl::kActChar, 'a', 0, false, S::kNothing},
        {0x12, fl::kActKeyDown, fl::kKeySpace, 0, false, S::kNothing},
        {0x12, fl::kActKeyDown, fl::kKeyDown, 0, false, S::kNothing},
        {0x12, fl::kActKeyDown, fl::kKeyUp, fl::kModAlt, false, S::kDropDown},
        {0x12, fl::kActKeyDown, fl::kKeyEnter, 0, false, S::kDropDown},
        {0x12, fl::kActLButtonDown, 0, 0, false, S::kDropDown},
        {0x12, fl::kActKeyDown, fl::kKeyTab, 0, true, S::kDropDown},
        {0x1a, fl::kActChar, 'a', 0, false, S::kDropDown},
        {0x1a, fl::kActChar, '-', 0, false, S::kNothing},
        {0x00, fl::kActKeyDown, fl::kKeyEnter, 0, false, S::kNothing},
        {0x10, fl::kActLButtonDown, 0, 0, false, S::kNothing},
    };
    for (const auto& c : cases) {
        FLEditState edit;
        edit.Begin(7, 1, c.kind);
        if (c.chained) edit.ChainTab();
        EXPECT_EQ(edit.StartFor(c.action, c.key, c.mods), c.start)
            << "kind " << c.kind << " action " << c.action << " key " << c.key << " chained " << c.chained;
    }
}

// A number's edit box (fl::kNumberEditable) also opens on the keys a number may start with; a
// text cell, a list or another character still opens nothing.
TEST(GridEditState, ANumbersEditBoxOpensOnASignOrPoint)
{
    using S = FLEditStart;
    const struct {
        int kind;
        bool number;
        int key;
        S start;
    } cases[] = {
        {0x08, true, '-', S::kEditBox}, {0x08, true, '+', S::kEditBox}, {0x08, true, '.', S::kEditBox},
        {0x0a, true, '-', S::kEditBox}, {0x08, true, '5', S::kEditBox}, {0x08, true, ',', S::kNothing},
        {0x08, true, ' ', S::kNothing}, {0x08, false, '-', S::kNothing}, {0x08, false, '.', S::kNothing},
        {0x1a, true, '-', S::kNothing}, {0x12, true, '-', S::kNothing},
    };
    for (const auto& c : cases) {
        FLEditState edit;
        edit.Begin(7, 1, c.kind, c.number);
        EXPECT_EQ(edit.StartFor(fl::kActChar, c.key, 0), c.start) << "kind " << c.kind << " number " << c.number << " key " << c.key;
        EXPECT_EQ(edit.Opens(fl::kActChar, c.key), c.start == S::kEditBox) << "kind " << c.kind << " key " << c.key;
    }
}

TEST(GridFocusMoves, KeysMoveWithinTheLinesAndColumns)
{
    using M = FLFocusMove;
    // 20 lines, columns 0 to 2, 5 lines a page.
    auto at = [](bool hasRow, int line, int column) { return FLFocusPlace{hasRow, line, column, 20, 2, 5}; };
    struct Case {
        FLFocusPlace place;
        int key;
        unsigned mods;
        M move;
    } cases[] = {
        // No focus row: into the page shown.
        {at(false, -1, -1), fl::kKeyTab, 0, {M::kFirstOnScreen, -1, 0}},
        {at(false, -1, -1), fl::kKeyTab, fl::kModShift, {M::kLastOnScreen, -1, 2}},
        {at(false, -1, -1), fl::kKeyPageDown, 0, {M::kFirstOnScreen, -1, 0}},
        {at(false, -1, -1), fl::kKeyPageUp, 0, {M::kLastOnScreen, -1, 0}},
        {at(false, -1, -1), fl::kKeyRight, 0, {}},
        // Tab runs along the row, then on to the next line; Shift+Tab back.
        {at(true, 4, 1), fl::kKeyTab, 0, {M::kSameRow, -1, 2}},
        {at(true, 4, 2), fl::kKeyTab, 0, {M::kToLine, 5, 0}},
        {at(true, 19, 2), fl::kKeyTab, 0, {}},
        {at(true, 4, 1), fl::kKeyTab, fl::kModShift, {M::kSameRow, -1, 0}},
        {at(true, 4, 0), fl::kKeyTab, fl::kModShift, {M::kToLine, 3, 2}},
        {at(true, 0, 0), fl::kKeyTab, fl::kModShift, {}},
        // Across the row.
        {at(true, 4, 0), fl::kKeyEnd, 0, {M::kSameRow, -1, 2}},
        {at(true, 4, 2), fl::kKeyRight, 0, {}},
        {at(true, 4, 2), fl::kKeyHome, 0, {M::kSameRow, -1, 0}},
        {at(true, 4, 0), fl::kKeyLeft, 0, {}},
        // Up and down, held back by Alt (it belongs to the drop-down).
        {at(true, 4, 1), fl::kKeyUp, 0, {M::kToLine, 3, 1}},
        {at(true, 0, 1), fl::kKeyUp, 0, {}},
        {at(true, 4, 1), fl::kKeyDown, fl::kModAlt, {}},
        {at(true, 19, 1), fl::kKeyDown, 0, {}},
        // A page is the lines shown less one, kept within the lines.
        {at(true, 10, 1), fl::kKeyPageUp, 0, {M::kToLine, 6, 1}},
        {at(true, 2, 1), fl::kKeyPageUp, 0, {M::kToLine, 0, 1}},
        {at(true, 10, 1), fl::kKeyPageDown, 0, {M::kToLine, 14, 1}},
        {at(true, 18, 1), fl::kKeyPageDown, 0, {M::kToLine, 19, 1}},
        // A focus row that is not shown: only Tab finds a line.
        {at(true, -1, 2), fl::kKeyDown, 0, {}},
        {at(true, -1, 2), fl::kKeyPageDown, 0, {}},
        {at(true, -1, 2), fl::kKeyTab, 0, {M::kToLine, 0, 0}},
        {at(true, 4, 1), fl::kKeyPadPlus, 0, {M::kExpand, -1, -1}},
        {at(true, 4, 1), fl::kKeyPadMinus, 0, {M::kCollapse, -1, -1}},
    };
    for (const auto& c : cases) {
        const M move = FLFocus::MoveForKey(c.key, c.mods, c.place);
        EXPECT_EQ(move, c.move) << "key " << c.key << " mods " << c.mods << " line " << c.place.line << " column "
                                << c.place.column << ": got kind " << move.kind << " line " << move.line
                                << " column " << move.column;
    }
}

TEST(GridViewport, RevealingACellAndFindingALine)
{
    FLViewport view;
    view.SetClientSize(400, 200);
    view.SetLineHeight(16); // rows of 20: ten whole lines

    struct Reveal {
        int left, right;
        bool firstColumn;
        int scrollX; // from 100
    } reveals[] = {
        {50, 150, false, 100},  // in view already
        {-30, 70, false, 60},   // 10 pixels of margin on the left
        {-30, 70, true, 70},    // none at the first column's edge
        {350, 450, false, 160}, // 10 pixels of margin on the right
        {300, 800, false, 390}, // wider than the view: its left part shows, 10 pixels in
    };
    for (const auto& r : reveals) {
        view.SetPosition(0, 100);
        view.RevealSpan(r.left, r.right, r.firstColumn);
        EXPECT_EQ(view.ScrollX(), r.scrollX) << r.left << ".." << r.right;
    }

    view.SetPosition(0, 0);
    struct Line {
        int y, lineCount, line;
    } lines[] = {
        {0, 30, 0}, {199, 30, 9}, {200, 30, 10}, // the partly shown line below the page counts
        {220, 30, -1}, {-1, 30, -1}, {65, 3, -1}, {0, 0, -1},
    };
    for (const auto& l : lines) EXPECT_EQ(view.LineAt(l.y, l.lineCount), l.line) << l.y << " of " << l.lineCount;
}
