// The grid's row tree and the lines it shows: which rows exist, their order under their parents,
// and the line each shown row stands on. Knows nothing of the screen or the owner.
#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "FListTypes.h"

class FLRowTree {
public:
    FLRowTree();

    // The root (fl::kRoot) or a live row; std::invalid_argument for any other handle.
    XFList_Row& Row(FLHandle h);
    const XFList_Row& Row(FLHandle h) const;
    // A live row other than the root.
    bool Has(FLHandle h) const { return m_rows.count(h) != 0; }

    // A new row with these cells under parent, not shown yet. position is fl::kAppend, fl::kFirst,
    // fl::kFirstSorted (first; the caller sorts) or the sibling after which it goes (appended
    // when that is no child of parent).
    FLHandle Add(FLHandle parent, FLHandle position, std::vector<XFList_Item> cells);
    // Takes a row off its parent and frees it; the caller has hidden it and removed its children.
    void Remove(FLHandle h);
    // Every row but the root gains a cell at column, or loses the cell there.
    void InsertCell(int column, const XFList_Item& cell);
    void EraseCell(int column);

    // The shown lines, top to bottom.
    int LineCount() const { return static_cast<int>(m_lines.size()); }
    const std::vector<FLHandle>& Lines() const { return m_lines; }
    // The row on a line; 0 outside the lines.
    FLHandle LineRow(int line) const;
    // Shows h on line (the lines below move down) or takes it off its line (the lines below move
    // up, the row's line becomes -1); both renumber the rows that moved.
    void PutOnLine(FLHandle h, int line);
    int TakeOffLine(FLHandle h);
    // Exchanges two siblings in their parent's order and, when both are shown, their lines.
    void SwapSiblings(FLHandle a, FLHandle b);

    // GetNextRow's tree relations (not those of the screen): 0 when there is no such row.
    FLHandle Related(FLHandle row, int relation) const;
    bool IsAncestorOrSelf(FLHandle ancestor, FLHandle row) const;
    // Index among its parent's children, -1 when not there.
    int PositionInParent(FLHandle h) const;

private:
    void Renumber(int from);

    std::unordered_map<FLHandle, std::unique_ptr<XFList_Row>> m_rows;
    FLHandle m_nextHandle = 0x10; // clear of the root and of the insert positions 2 to 4
    XFList_Row m_root;
    std::vector<FLHandle> m_lines;
};
