// The grid's row tree: rows, their order under their parents and their shown lines.
#include "FLRowTree.h"

#include <algorithm>
#include <stdexcept>

// Stores rows by handle, their order in each parent's list of children, and the shown rows in
// m_lines. Each shown row also holds its line number, so the two must be changed together. Add and
// Remove deal with the tree alone; PutOnLine and TakeOffLine deal with the lines. Handle 0 means
// no row, and Row throws for an unknown handle.
FLRowTree::FLRowTree()
{
    m_root.handle = fl::kRoot;
    // An open root lets top-level rows count as visible in Related, and its level 0 gives them
    // level 1.
    m_root.collapsed = 0;
    m_root.level = 0;
}

XFList_Row& FLRowTree::Row(FLHandle h)
{
    if (h == fl::kRoot) return m_root;
    const auto it = m_rows.find(h);
    if (it == m_rows.end()) throw std::invalid_argument("no such row");
    return *it->second;
}

const XFList_Row& FLRowTree::Row(FLHandle h) const
{
    return const_cast<FLRowTree*>(this)->Row(h);
}

// kFirst and kFirstSorted put the row in front; a sibling's handle puts it right after that
// sibling, so adding after 11 in 10, 11, 12 gives 10, 11, new, 12. kAppend, or a handle that is
// not a child of this parent, puts it last.
FLHandle FLRowTree::Add(FLHandle parent, FLHandle position, std::vector<XFList_Item> cells)
{
    // Looked up first, so an unknown parent throws before anything has changed. The reference
    // survives the emplace below because rows are allocated separately from the map.
    XFList_Row& p = Row(parent);
    auto row = std::make_unique<XFList_Row>();
    row->cells = std::move(cells);
    const FLHandle h = m_nextHandle++;
    row->handle = h;
    row->parent = parent;
    row->level = p.level + 1;
    m_rows.emplace(h, std::move(row));

    if (position == fl::kFirst || position == fl::kFirstSorted) {
        p.children.insert(p.children.begin(), h);
    } else {
        auto it = std::find(p.children.begin(), p.children.end(), position);
        if (position == fl::kAppend || it == p.children.end()) p.children.push_back(h);
        else p.children.insert(it + 1, h);
    }
    return h;
}

// Touches neither m_lines nor the row's children. Take the row off its line and remove its
// children first, or later lookups through their handles will throw.
void FLRowTree::Remove(FLHandle h)
{
    auto& siblings = Row(Row(h).parent).children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), h), siblings.end());
    m_rows.erase(h);
}

// Keeps every row's cells in step with the columns; the root has no cells to adjust. Each row must
// already have at least `column` cells.
void FLRowTree::InsertCell(int column, const XFList_Item& cell)
{
    for (auto& [h, row] : m_rows) row->cells.insert(row->cells.begin() + column, cell);
}

void FLRowTree::EraseCell(int column)
{
    for (auto& [h, row] : m_rows) row->cells.erase(row->cells.begin() + column);
}

FLHandle FLRowTree::LineRow(int line) const
{
    return line >= 0 && line < LineCount() ? m_lines[static_cast<size_t>(line)] : 0;
}

void FLRowTree::PutOnLine(FLHandle h, int line)
{
    m_lines.insert(m_lines.begin() + line, h);
    Row(h).line = line;
    Renumber(line);
}

// The row must be on a line. The returned number is where it was, and the rows below have moved up
// by one.
int FLRowTree::TakeOffLine(FLHandle h)
{
    XFList_Row& r = Row(h);
    const int line = r.line;
    m_lines.erase(m_lines.begin() + line);
    r.line = -1;
    Renumber(line);
    return line;
}

void FLRowTree::Renumber(int from)
{
    for (int i = from; i < LineCount(); ++i) Row(m_lines[static_cast<size_t>(i)]).line = i;
}

// Both rows must have the same parent. Only their own two lines are exchanged, and only if both
// are shown; lines of their descendants stay where they are.
void FLRowTree::SwapSiblings(FLHandle a, FLHandle b)
{
    XFList_Row& ra = Row(a);
    XFList_Row& rb = Row(b);
    auto& siblings = Row(ra.parent).children;
    std::iter_swap(std::find(siblings.begin(), siblings.end(), a), std::find(siblings.begin(), siblings.end(), b));
    if (ra.line >= 0 && rb.line >= 0) {
        std::swap(ra.line, rb.line);
        m_lines[static_cast<size_t>(ra.line)] = a;
        m_lines[static_cast<size_t>(rb.line)] = b;
    }
}

bool FLRowTree::IsAncestorOrSelf(FLHandle ancestor, FLHandle row) const
{
    if (ancestor == fl::kRoot) return true;
    while (row != 0 && row != fl::kRoot) {
        if (row == ancestor) return true;
        row = Row(row).parent;
    }
    return false;
}

int FLRowTree::PositionInParent(FLHandle h) const
{
    const auto& siblings = Row(Row(h).parent).children;
    const auto it = std::find(siblings.begin(), siblings.end(), h);
    return it == siblings.end() ? -1 : static_cast<int>(it - siblings.begin());
}

// Answers 0 when there is no such relative.
FLHandle FLRowTree::Related(FLHandle row, int relation) const
{
    if (row == 0) return 0;
    const XFList_Row& r = Row(row);
    switch (relation) {
    case fl::kFirstChild:
        return r.children.empty() ? 0 : r.children.front();
    case fl::kLastChild:
        return r.children.empty() ? 0 : r.children.back();
    case fl::kNextSibling:
    case fl::kPrevSibling: {
        if (row == fl::kRoot) return 0;
        const auto& s = Row(r.parent).children;
        const int pos = PositionInParent(row);
        const int want = pos + (relation == fl::kNextSibling ? 1 : -1);
        return pos < 0 || want < 0 || want >= static_cast<int>(s.size()) ? 0 : s[static_cast<size_t>(want)];
    }
    case fl::kNextLine: {
        const int line = r.line < 0 ? 0 : r.line + (row == fl::kRoot ? 0 : 1);
        if (r.line < 0 && row != fl::kRoot) return LineCount() > 0 ? m_lines[0] : 0;
        return line < LineCount() ? m_lines[static_cast<size_t>(line)] : 0;
    }
    // Works from the tree, not from m_lines. If A is open with children B and C and is followed by
    // D, then D leads to C, the last open descendant of A, and B leads to its parent A. The first
    // top-level row leads to 0.
    case fl::kPrevLine: {
        if (row == fl::kRoot) return 0;
        FLHandle prev = Related(row, fl::kPrevSibling);
        if (prev == 0) return r.parent == fl::kRoot ? 0 : r.parent;
        while (Row(prev).collapsed == 0 && !Row(prev).children.empty()) prev = Row(prev).children.back();
        return prev;
    }
    case fl::kParent:
        return row == fl::kRoot ? 0 : r.parent;
    case fl::kVisibleSelfOrAncestor:
        if (row == fl::kRoot) return 0;
        return Row(r.parent).collapsed == 0 ? row : Related(r.parent, fl::kVisibleSelfOrAncestor);
    case fl::kTopLevelAncestor: {
        if (row == fl::kRoot) return 0;
        FLHandle h = row;
        while (Row(h).parent != fl::kRoot) h = Row(h).parent;
        return h;
    }
    default:
        return 0;
    }
}
