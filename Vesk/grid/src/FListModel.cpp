// The grid's model over its parts: rows and cells, columns, profiles, focus, sorting, geometry, and
// what the view must redraw when they change.
#include "FListModel.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace {

// Orders two texts byte by byte after tolower, and a text that is the start of the other comes
// first: "ab" against "ABC" gives -1. Characters of several bytes are folded one byte at a time,
// as the C locale has it.
int CompareNoCase(const std::string& a, const std::string& b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        // A plain char may be negative for bytes above 0x7f, and tolower is undefined for such
        // values, hence the cast.
        const int ca = std::tolower(static_cast<unsigned char>(a[i]));
        const int cb = std::tolower(static_cast<unsigned char>(b[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

} // namespace

// Until SetCompareFunction replaces it, rows sort by the text of their cells without regard to
// case.
CFListModel::CFListModel()
{
    m_compare = [](CFListModel& grid, int column, FLHandle a, FLHandle b) {
        return CompareNoCase(grid.GetItemText(a, column), grid.GetItemText(b, column));
    };
}

CFListModel::~CFListModel() = default;

// The function must return a negative number, 0 or a positive one, with the sign reversed when the
// two rows are: SortChildren repeats its passes until one exchanges nothing. Rows already in the
// grid are not sorted again here.
void CFListModel::SetCompareFunction(CompareFn compare)
{
    m_compare = std::move(compare);
}

// ---------------------------------------------------------------------------------------------
// Lookups

XFList_Item& CFListModel::Cell(FLHandle row, int column)
{
    m_columns.Check(column);
    XFList_Row& r = Row(row);
    // InsertRow gives a row one cell for each column, so a checked column without a cell points to
    // the root.
    if (column >= static_cast<int>(r.cells.size())) throw std::invalid_argument("the root has no cells");
    return r.cells[static_cast<size_t>(column)];
}

const XFList_Item& CFListModel::Cell(FLHandle row, int column) const
{
    // Both overloads share one set of checks this way, and the caller still gets the cell as
    // const.
    return const_cast<CFListModel*>(this)->Cell(row, column);
}

// ---------------------------------------------------------------------------------------------
// Control profiles

int CFListModel::AddControlProfile(std::uint32_t flags) { return m_profiles.Add(flags); }

std::uint32_t CFListModel::GetControlProfileFlags(int profile) const { return m_profiles.At(profile).flags; }

void CFListModel::SetControlProfileFlags(int profile, std::uint32_t flags) { m_profiles.At(profile).flags = flags; }

void CFListModel::GetControlProfileCheckImages(int profile, int* checked, int* unchecked, int* third) const
{
    const auto& p = m_profiles.At(profile);
    if (checked) *checked = p.checkedImage;
    if (unchecked) *unchecked = p.uncheckedImage;
    if (third) *third = p.thirdImage;
}

void CFListModel::SetControlProfileCheckImages(int profile, int checked, int unchecked, int third)
{
    auto& p = m_profiles.At(profile);
    p.checkedImage = checked;
    p.uncheckedImage = unchecked;
    p.thirdImage = third;
}

void CFListModel::AddControlProfileComboItem(int profile, const std::string& text, FLData data)
{
    m_profiles.At(profile).items.push_back({text, data});
}

// This is the profile's own list, not a copy: what the caller changes here is what OpenDropDown
// offers and CommitPasted searches.
std::vector<FL_COMBOITEM>& CFListModel::GetControlProfileComboItems(int profile) { return m_profiles.At(profile).items; }

std::string CFListModel::GetControlProfileText(int profile) const { return m_profiles.At(profile).text; }

FLData CFListModel::GetControlProfileValue(int profile) const { return m_profiles.At(profile).value; }

// OpenDropDown stores the current choice here before it asks the owner, and reads it back
// afterwards, so the owner can replace it while it handles kNotifyBeginCombo.
void CFListModel::SetControlProfileText(int profile, const std::string& text, FLData value)
{
    auto& p = m_profiles.At(profile);
    p.text = text;
    p.value = value;
}

// ---------------------------------------------------------------------------------------------
// Columns

int CFListModel::InsertColumn(int column, const std::string& heading, int width, int format, int profile)
{
    XFList_Column c;
    c.profile = profile;
    // Alignment is 2 for right, 1 for center and 0 for every other format.
    c.align = format == fl::kFormatRight ? 2 : format == fl::kFormatCenter ? 1 : 0;
    c.heading = heading;
    c.shownWidth = std::max(0, width);
    c.format = format;
    // The index that Insert returns is used for the cells too: a row's cells and the columns are
    // matched by position alone.
    column = m_columns.Insert(column, c);
    XFList_Item cell;
    cell.profile = profile;
    m_tree.InsertCell(column, cell);
    ColumnsChanged();
    RedrawEverything();
    return column;
}

void CFListModel::DeleteColumn(int column)
{
    // -1 stands for the last column.
    if (column == -1) column = GetColumnCount() - 1;
    m_columns.Check(column);
    // An editor on a column that goes has nothing left to end into.
    if (m_edit.Row() != 0) DiscardEditor();
    m_tree.EraseCell(column);
    m_columns.Erase(column);
    // The focus keeps its column number, so it passes to the column that moved into the gap. Past
    // the end it steps back: column 3 of 4 becomes 2, and with no column left it becomes -1. The
    // owner gets no kNotifyFocus for this.
    if (m_focus.Column() >= GetColumnCount()) m_focus.SetColumn(GetColumnCount() - 1);
    if (IsFullRowSelect()) m_focus.SetColumn(-1);
    ClampScroll();
    ColumnsChanged();
    RedrawEverything();
}

std::string CFListModel::GetColumnHeading(int column) const { return m_columns.Heading(column); }

void CFListModel::SetColumnHeading(int column, const std::string& text)
{
    m_columns.Check(column);
    m_columns.At(column).heading = text;
    ColumnsChanged();
}

int CFListModel::GetColumnWidth(int column) const
{
    m_columns.Check(column);
    return m_columns.At(column).shownWidth;
}

int CFListModel::GetColumnAlign(int column) const
{
    m_columns.Check(column);
    return m_columns.At(column).align;
}

void CFListModel::SetColumnWidth(int column, int width)
{
    m_columns.Check(column);
    // A negative width hides the column as 0 does. Only the shown width changes, whereas
    // OnHeadingWidthChanging sets both widths.
    m_columns.At(column).shownWidth = std::max(0, width);
    ClampScroll();
    ColumnsChanged();
    RedrawEverything();
}

void CFListModel::SetTreeColumn(int column)
{
    m_columns.SetTreeColumn(column);
    RedrawEverything();
}

// ---------------------------------------------------------------------------------------------
// Rows

FLHandle CFListModel::InsertRow(FLHandle parent, FLHandle position, const std::string& text, int image, int profile)
{
    Row(parent);  // an unknown parent throws before anything changes
    std::vector<XFList_Item> cells(static_cast<size_t>(GetColumnCount()));
    // A new cell starts with its column's profile; the profile argument replaces it in the text
    // column alone, and only when it is not negative.
    for (int c = 0; c < GetColumnCount(); ++c) cells[static_cast<size_t>(c)].profile = m_columns.At(c).profile;
    const int textColumn = m_columns.TextColumn();
    // In a grid without such a column the row gets neither text nor image.
    if (textColumn < GetColumnCount()) {
        auto& cell = cells[static_cast<size_t>(textColumn)];
        cell.text = text;
        cell.image = image;
        if (profile >= 0) cell.profile = profile;
    }
    const FLHandle h = m_tree.Add(parent, position, std::move(cells));
    // The row takes a line only if its parent is open and shown; otherwise it waits in the tree
    // until an expansion shows it.
    ShowRow(h);
    // The row has to be in the tree before this, since the sort compares rows through their
    // handles. All children of the parent are sorted, not just the new one put in place.
    if (position == fl::kFirstSorted) {
        LockRedraw();
        const int col = m_columns.TextColumn();
        if (col < GetColumnCount()) SortChildren(parent, col, m_columns.At(col).sortDescending != 0);
        LockRedraw(1);
    }
    // A first child can change what IsRowCollapsed says of the parent, so the parent's line is
    // redrawn as well.
    RedrawLineOf(parent);
    RefitAutoSized();
    return h;
}

// Puts a row on a line if its parent allows it, then its children if the row is expanded. A row
// that has a line already is left as it is, together with its subtree.
void CFListModel::ShowRow(FLHandle h)
{
    if (h == fl::kRoot) return;
    XFList_Row& r = Row(h);
    if (r.line >= 0) return;
    const XFList_Row& p = Row(r.parent);
    // The root has no line, so it is let through by handle; any other parent must be on a line and
    // expanded.
    const bool mayShow = r.parent == fl::kRoot || (p.line >= 0 && p.collapsed == 0);
    if (!mayShow) return;
    const FLHandle prev = GetNextRow(h, fl::kPrevLine);
    const int line = prev != 0 ? Row(prev).line + 1 : 0;
    m_tree.PutOnLine(h, line);
    LinesMoved(line);
    LinesChanged();
    if (r.collapsed == 0)
        for (const FLHandle child : std::vector<FLHandle>(r.children)) ShowRow(child);
}

// Takes a row and its shown descendants off their lines; they stay in the tree and keep their
// collapsed flags, so ShowRow can bring back the same picture.
void CFListModel::HideRow(FLHandle h)
{
    if (h == fl::kRoot) return;
    XFList_Row& r = Row(h);
    if (r.line < 0) return;
    // The children leave first, while this row still has its line. Those already hidden return at
    // once.
    for (const FLHandle child : std::vector<FLHandle>(r.children)) HideRow(child);
    LinesMoved(m_tree.TakeOffLine(h));
    // The list has just become shorter and the top line may lie past its end: top 7 with 5 lines
    // left becomes 4.
    m_viewport.KeepTopOnALine(GetItemCount());
    LinesChanged();
}

// The lines from `from` down show other rows now.
void CFListModel::LinesMoved(int from)
{
    // This loop reaches only lines that still exist; the space that removed lines leave at the end
    // is covered by the call after it.
    if (m_redrawLock < 1)
        for (int i = from; i < GetItemCount(); ++i) InvalidateLine(i);
    RepaintBelowLastLine();
}

// Deletes a row with its whole subtree. For the root it empties the grid and keeps the root
// itself. The owner hears of a row before its children go, while the handle is still valid.
void CFListModel::DeleteRow(FLHandle row)
{
    // An editor on this row (or below it) has no cell to end into: throw it away first.
    if (m_edit.Row() != 0 && m_tree.IsAncestorOrSelf(row, m_edit.Row())) DiscardEditor();
    // Collapsing first takes the descendants off their lines under one redraw lock. A row without
    // children counts as collapsed already, so nothing happens for it.
    SetRowCollapsed(row, 1);
    if (row != fl::kRoot) Notify(fl::kNotifyDelete, row, -1);
    // A focus row below a collapsed row is hidden already and would not move with the collapse:
    // it leaves with its ancestor too, or the focus would be left on a freed row.
    if (row != fl::kRoot && m_focus.Row() != 0 && m_tree.IsAncestorOrSelf(row, m_focus.Row())) {
        // The focus goes to the next sibling, else to the line above, which for an only child is
        // its parent. If there is neither, 0 leaves the grid without a focus row.
        FLHandle next = GetNextRow(row, fl::kNextSibling);
        if (next == 0) next = GetNextRow(row, fl::kPrevLine);
        SetFocusCell(next, m_focus.Column(), 1);
    }
    // Each call removes its row from the parent's list of children, so the loop runs over a copy.
    for (const FLHandle child : std::vector<FLHandle>(Row(row).children)) DeleteRow(child);
    if (row == fl::kRoot) {
        // A root without children counts as collapsed, so this call is not cut short and clears
        // the flag set at the start.
        SetRowCollapsed(fl::kRoot, 0);
        return;
    }
    // The row must leave its line before it is removed, or the list of lines would keep a handle
    // to a row that is gone. The parent is also read beforehand, as the row cannot be looked up
    // later.
    HideRow(row);
    const FLHandle parent = Row(row).parent;
    m_tree.Remove(row);
    RedrawLineOf(parent);
}

int CFListModel::GetChildCount(FLHandle row) const { return static_cast<int>(Row(row).children.size()); }

FLHandle CFListModel::GetChildRow(FLHandle row, int index) const
{
    const auto& c = Row(row).children;
    // An index out of range gives 0, the handle for no row.
    if (index < 0 || index >= static_cast<int>(c.size())) return 0;
    return c[static_cast<size_t>(index)];
}

FLHandle CFListModel::GetNextRow(FLHandle row, int relation) const
{
    const int top = m_viewport.TopLine();
    switch (relation) {
    case fl::kFirstOnScreen:
        return m_tree.LineRow(top);
    case fl::kLastOnScreen: {
        if (top >= GetItemCount()) return 0;
        return m_tree.LineRow(std::min(top + GetCountPerPage(), GetItemCount() - 1));
    }
    default:
        return m_tree.Related(row, relation);
    }
}

int CFListModel::GetRowIndex(FLHandle row) const { return row == fl::kRoot ? -1 : Row(row).line; }

int CFListModel::GetRowLevel(FLHandle row) const { return Row(row).level; }

// A row without children counts as collapsed whatever its flag says, and the handle 0 counts as
// expanded.
int CFListModel::IsRowCollapsed(FLHandle row) const
{
    if (row == 0) return 0;
    const XFList_Row& r = Row(row);
    return r.collapsed != 0 || r.children.empty() ? 1 : 0;
}

void CFListModel::SetRowCollapsed(FLHandle row, int collapsed)
{
    collapsed = collapsed != 0 ? 1 : 0;
    // Nothing to change also means no notification. Collapsing a row without children ends here
    // and leaves its flag alone.
    if (IsRowCollapsed(row) == collapsed) return;
    XFList_Row& r = Row(row);
    // The flag must be set before the loop, since ShowRow reads it from the parent of each child.
    r.collapsed = collapsed;
    // Under a collapsed parent the children have no lines, and the flag alone changes. A collapsed
    // row further up is not tested here: ShowRow and HideRow then find rows without lines and do
    // nothing.
    const bool parentExpanded = row == fl::kRoot || Row(r.parent).collapsed == 0;
    if (parentExpanded) {
        LockRedraw();
        for (const FLHandle child : std::vector<FLHandle>(r.children)) {
            if (collapsed) HideRow(child);
            else ShowRow(child);
        }
        LockRedraw(1);
    }
    if (row != fl::kRoot) Notify(fl::kNotifyCollapse, row, -1);
    // Only a focus row that this collapse hid moves up to the row.
    const FLHandle focus = m_focus.Row();
    // The owner has just been notified and may have deleted the focus row, so Has comes before the
    // lookup of its line.
    if (collapsed && focus != 0 && focus != row && m_tree.Has(focus) && Row(focus).line < 0 &&
        m_tree.IsAncestorOrSelf(row, focus))
        SetFocusCell(row, m_focus.Column(), 1);
    else
        RedrawLineOf(row);
    // AutoSizeColumn measures only rows on lines, and the set of those may have changed.
    RefitAutoSized();
}

void CFListModel::SwapRows(FLHandle a, FLHandle b)
{
    XFList_Row& ra = Row(a);
    XFList_Row& rb = Row(b);
    if (a == b || ra.parent != rb.parent) return;
    const bool aExpanded = IsRowCollapsed(a) == 0;
    const bool bExpanded = IsRowCollapsed(b) == 0;
    SetRowCollapsed(a, 1);
    SetRowCollapsed(b, 1);
    m_tree.SwapSiblings(a, b);
    if (aExpanded) SetRowCollapsed(a, 0);
    if (bExpanded) SetRowCollapsed(b, 0);
    RedrawLineOf(a);
    RedrawLineOf(b);
}

// The focus is held by handle, so it travels with the row and need not be set again. Without a
// focus row, or a sibling on that side, the result is false.
bool CFListModel::MoveFocusRow(bool up)
{
    const FLHandle row = GetFocusRow();
    if (row == fl::kNoRow) return false;
    const FLHandle other = GetNextRow(row, up ? fl::kPrevSibling : fl::kNextSibling);
    if (other == fl::kNoRow) return false;
    SwapRows(row, other);
    return true;
}

bool CFListModel::DeleteFocusRow()
{
    const FLHandle row = GetFocusRow();
    if (row == fl::kNoRow) return false;
    DeleteRow(row);
    return true;
}

int CFListModel::IsRowBold(FLHandle row) const { return Row(row).bold; }

// Only the flag is stored; the caller has to ask for the redraw, for example with RedrawRow.
void CFListModel::SetRowBold(FLHandle row, int bold) { Row(row).bold = bold; }

// Searches the direct children of parent, not deeper rows. The search includes start itself, so a
// caller after the next match passes the sibling behind the last one found. A start that is not a
// child of parent finds nothing.
FLHandle CFListModel::FindRow(FLHandle parent, FLHandle start, int column, const std::string& text, int ignoreCase) const
{
    m_columns.Check(column);
    const auto& c = Row(parent).children;
    auto it = c.begin();
    if (start != 0) it = std::find(c.begin(), c.end(), start);
    for (; it != c.end(); ++it) {
        const std::string& t = Cell(*it, column).text;
        if (ignoreCase ? CompareNoCase(t, text) == 0 : t == text) return *it;
    }
    return 0;
}

void CFListModel::RedrawRow(FLHandle row) { RedrawLineOf(row); }

// ---------------------------------------------------------------------------------------------
// Cells

std::string CFListModel::GetItemText(FLHandle row, int column) const { return Cell(row, column).text; }

void CFListModel::SetItemText(FLHandle row, int column, const std::string& text)
{
    Cell(row, column).text = text;
    RefitAutoSized();
    RedrawLineOf(row);
}

int CFListModel::GetItemImage(FLHandle row, int column) const { return Cell(row, column).image; }

void CFListModel::SetItemImage(FLHandle row, int column, int image)
{
    Cell(row, column).image = image;
    RedrawLineOf(row);
}

FLData CFListModel::GetItemData(FLHandle row, int column) const { return Cell(row, column).data; }

void CFListModel::SetItemData(FLHandle row, int column, FLData data) { Cell(row, column).data = data; }

int CFListModel::GetItemCheck(FLHandle row, int column) const { return Cell(row, column).check; }

void CFListModel::SetItemCheck(FLHandle row, int column, int state)
{
    Cell(row, column).check = state;
    RedrawLineOf(row);
}

int CFListModel::GetItemControlProfile(FLHandle row, int column) const { return Cell(row, column).profile; }

void CFListModel::SetItemControlProfile(FLHandle row, int column, int profile)
{
    Cell(row, column).profile = profile;
    RedrawLineOf(row);
}

void CFListModel::SetRowControlProfiles(FLHandle row, const std::vector<int>& profiles)
{
    // The shorter of the two lists sets the end, and cells beyond it keep their profiles.
    for (int c = 0; c < GetColumnCount() && c < static_cast<int>(profiles.size()); ++c)
        Cell(row, c).profile = profiles[static_cast<size_t>(c)];
    RedrawLineOf(row);
}

// ---------------------------------------------------------------------------------------------
// Focus, options, appearance

void CFListModel::SetFocusCell(FLHandle row, int column, int ensureVisible)
{
    // The owner hears the column it asked for, unless that lies beyond the last column: a record
    // for a column that does not exist cannot carry its cell.
    const int requested = column < GetColumnCount() ? column : GetColumnCount() - 1;
    if (row == fl::kRoot) row = 0;
    // In full row mode the stored column is -1, while the notification below still carries the
    // requested one.
    if (IsFullRowSelect()) column = -1;
    else if (column >= GetColumnCount()) column = GetColumnCount() - 1;
    if (m_edit.IsOpen()) {
        // Setting the focus to the cell being edited must not close its editor.
        if (row == m_focus.Row() && column == m_focus.Column()) return;
        // The owner moves the focus while an editor is open: the editor's cell is left behind,
        // so its text is thrown away rather than stored into a cell the user no longer sees.
        DiscardEditor();
    }
    const FLHandle oldRow = m_focus.Row();
    // When the focus does not change there is no redraw and no second notification.
    if (!m_focus.Set(row, column)) return;
    // The former focus row may have been deleted in the meantime.
    if (oldRow != 0 && m_tree.Has(oldRow)) RedrawLineOf(oldRow);
    if (row != 0) RedrawLineOf(row);
    if (ensureVisible && row != 0) EnsureCellVisible(row, column < 0 ? 0 : column);
    // The owner hears of the move last, when focus and scroll position are settled. It may delete
    // rows or columns in reply, so callers must check their row again, as OnLButton does.
    Notify(fl::kNotifyFocus, row, requested);
}

int CFListModel::GetCountPerPage() const { return m_viewport.CountPerPage(); }

// Scrolls no further than needed to show the cell and returns 0 for a row that has no line. A
// column past the last one still gets its line shown.
int CFListModel::EnsureCellVisible(FLHandle row, int column)
{
    if (row == 0 || row == fl::kRoot || column < 0) return 0;
    const int line = Row(row).line;
    if (line < 0) return 0;
    const int oldTop = m_viewport.TopLine(), oldX = m_viewport.ScrollX();
    m_viewport.RevealLine(line);
    if (column < GetColumnCount()) {
        FLRect cell;
        GetCellRect(row, column, fl::kPartCell, &cell);
        // RevealSpan turns the overshoot straight into scrolling: in a client 300 wide, a cell
        // from 280 to 340 scrolls by 50, ten of them margin. The clamp below takes back what goes
        // beyond the content.
        m_viewport.RevealSpan(cell.left, cell.right, column == 0);
    }
    ClampScroll();
    if (oldTop != m_viewport.TopLine() || oldX != m_viewport.ScrollX()) {
        ScrollPositionChanged();
        InvalidateAll();
    }
    RepaintBelowLastLine();
    return 1;
}

void CFListModel::SetFullRowSelect(int on)
{
    if (on) m_options |= fl::kOptFullRow;
    else m_options &= ~fl::kOptFullRow;
    // Column -1 marks the whole row. Switching the mode off brings no column back; it stays -1
    // until the focus is set again.
    if (on) m_focus.SetColumn(-1);
    if (m_focus.Row() != 0) RedrawLineOf(m_focus.Row());
}

void CFListModel::ModifyOptions(unsigned remove, unsigned add, unsigned mask)
{
    // The mask limits both removing and adding, and 0 means no limit. From options 3, remove 3,
    // add 4 and mask 6 give 5: bit 1 is outside the mask and stays. A bit both removed and added
    // ends up set.
    if (mask == 0) mask = ~0u;
    m_options = (m_options & ~(remove & mask)) | (add & mask);
}

void CFListModel::GetTreeButtonImages(int* collapsed, int* expanded) const
{
    if (collapsed) *collapsed = m_collapsedImage;
    if (expanded) *expanded = m_expandedImage;
}

void CFListModel::SetTreeButtonImages(int collapsed, int expanded)
{
    m_collapsedImage = collapsed;
    m_expandedImage = expanded;
}

// Taller rows mean fewer per page, so the scroll position is clamped again before the view is
// told.
void CFListModel::SetRowLines(int lines)
{
    m_viewport.SetLinesPerRow(lines);
    ClampScroll();
    LinesChanged();
    RedrawEverything();
}

// The first matching target wins, in the order list, column, row, so a target with several of
// these bits colors one of them. No redraw is asked for here.
void CFListModel::SetColors(int target, FLHandle row, int column, FLColor text, FLColor background)
{
    if (target & fl::kColorList) {
        m_colors.Set(fl::kColorList, text, background);
    } else if (target & fl::kColorColumn) {
        m_columns.Check(column);
        XFList_Column& c = m_columns.At(column);
        FLColors::Apply(&c.text, &c.background, text, background);
    } else if (target & fl::kColorRow) {
        XFList_Row& r = Row(row);
        FLColors::Apply(&r.text, &r.background, text, background);
    } else {
        m_colors.Set(target, text, background);
    }
}

// Looks from the most specific color to the most general: focus cell, selected row, row, column,
// list. A level set to inherit passes the question on.
FLColor CFListModel::ResolveColor(bool background, FLHandle row, int column) const
{
    if (row != 0 && row == m_focus.Row()) {
        if (column == m_focus.Column() && column >= 0) {
            // While an editor is open, its cell takes the list's background instead of the focus
            // color.
            if (background && m_edit.IsOpen()) return m_colors.List(true);
            const FLColor c = m_colors.Focus(background);
            if (c != fl::kInherit) return c;
        }
        // The option colors just column 0 of the focus row as selected, the extended style all of
        // its columns.
        if ((IsFullRowSelect() && column == 0) || (m_exStyle & fl::kExFullRowSelect)) {
            const FLColor c = m_colors.Selected(background);
            if (c != fl::kInherit) return c;
        }
    }
    if (row != 0 && m_tree.Has(row)) {
        const FLColor c = background ? Row(row).background : Row(row).text;
        // For rows and columns kHighlight counts as no color of their own too, unlike for the
        // focus and selection above.
        if (c != fl::kInherit && c != fl::kHighlight) return c;
    }
    if (column >= 0 && column < GetColumnCount()) {
        const auto& col = m_columns.At(column);
        const FLColor c = background ? col.background : col.text;
        if (c != fl::kInherit && c != fl::kHighlight) return c;
    }
    return m_colors.List(background);
}

int CFListModel::GetTotalWidth() const { return m_columns.TotalWidth(); }

int CFListModel::EditorButtonSize() const
{
    return (m_exStyle & fl::kExGridLines) ? ButtonSize() - 1 : ButtonSize();
}

// Fills out with the rectangle of one part and returns 1, or clears it and returns 0 if the part
// does not exist. Areas and whole lines are answered first. Parts of a cell are laid out from the
// left: indent, tree button, check box, image, then text in what remains.
int CFListModel::GetCellRect(FLHandle row, int column, int part, FLRect* out, int cellRelative) const
{
    FLRect dummy;
    FLRect& rect = out ? *out : dummy;
    rect = {};
    const int top = m_viewport.TopLine();
    const bool gridLines = (m_exStyle & fl::kExGridLines) != 0;
    switch (part) {
    case fl::kPartTopLine:
        if (top >= GetItemCount()) return 0;
        rect = LineRect(top);
        return 1;
    case fl::kPartLinesArea: {
        // A grid without lines still has a lines area, though an empty one, so the answer is 1.
        if (top >= GetItemCount()) return 1;
        // The extra line is the partly shown one at the bottom: with 5 per page and 3 lines left n
        // is 3, with 20 left it is 6.
        const int n = std::min(GetItemCount() - top, GetCountPerPage() + 1);
        rect = LineRect(top);
        rect.bottom = rect.top + n * GetRowHeight();
        return 1;
    }
    case fl::kPartColumnArea:
        m_columns.Check(column);
        rect = {ColumnLeft(column), 0, ColumnLeft(column) + m_columns.At(column).shownWidth, m_viewport.ClientHeight()};
        return 1;
    case fl::kPartLine:
        if (row == 0 || row == fl::kRoot || Row(row).line < 0) return 0;
        rect = LineRect(Row(row).line);
        return 1;
    default:
        break;
    }
    if (part < fl::kPartCell || part > fl::kPartTextNoButton) return 1;
    if (row == 0 || row == fl::kRoot) return 0;
    m_columns.Check(column);
    const XFList_Row& r = Row(row);
    if (r.line < 0) return 0;
    const FLRect line = LineRect(r.line);
    const FLRect cell{ColumnLeft(column), line.top, ColumnLeft(column) + m_columns.At(column).shownWidth, line.bottom};
    const int B = ButtonSize();
    const bool tree = column == m_columns.TreeColumn();
    const std::uint32_t flags = CellFlags(row, column);
    const XFList_Item& item = r.cells[static_cast<size_t>(column)];

    FLRect content = cell;
    // Level 1 is not indented; at level 3 with a button size of 16 the content starts 32 further
    // right.
    if (tree && !(m_options & fl::kOptNoIndent)) content.left += (r.level - 1) * B;
    int x = content.left;
    FLRect treeButton, checkBox, image;
    if (tree) {
        treeButton = {x, content.top, x + B, content.top + B};
        x += B;
    }
    const bool hasCheck = (flags & fl::kCheckBox) != 0;
    if (hasCheck) {
        checkBox = {x, content.top, x + B, content.top + B};
        x += B;
    }
    const bool hasImage = m_imageCount > 0 && item.image >= 0;
    if (hasImage) {
        image = {x, content.top, x + B, content.top + B};
        x += B;
    }
    if (item.image >= 0 && !hasImage) x += B; // the slot stays reserved for an image the list lacks
    FLRect text{x, content.top, content.right, content.bottom};
    if (gridLines) text.left += 1;
    // In a narrow column the parts can pass the right edge: at 40 wide, three parts of 16 end at
    // 48. The text then gets width 0 rather than a negative one.
    if (text.right < text.left) text.right = text.left;

    const int bw = EditorButtonSize();
    // An editor button belongs to the focus cell alone; elsewhere the text keeps the full width.
    const bool focusButton = (flags & fl::kEditorButton) && m_focus.Is(row, column);
    FLRect button{text.right - bw, text.top, text.right, text.top + bw};
    bool exists = true;
    switch (part) {
    case fl::kPartCell: rect = cell; break;
    case fl::kPartContent: rect = content; break;
    case fl::kPartTreeButton: exists = tree; rect = treeButton; break;
    case fl::kPartCheckBox: exists = hasCheck; rect = checkBox; break;
    case fl::kPartImage: exists = hasImage; rect = image; break;
    case fl::kPartText: rect = text; break;
    case fl::kPartEditorButton:
        // The button needs some text left beside it. The width test for kPartTextNoButton is the
        // same condition, so text is shortened exactly when the button exists.
        exists = focusButton && button.left > text.left;
        rect = button;
        break;
    case fl::kPartTextNoButton:
        rect = text;
        if (focusButton && text.width() > bw) rect.right -= bw;
        if (gridLines) rect.bottom -= 1;
        break;
    default: break;
    }
    if (!exists) {
        rect = {};
        return 0;
    }
    // Moves the origin to the cell's top left corner. The line and area parts returned earlier and
    // ignore this argument.
    if (cellRelative) {
        rect.left -= cell.left;
        rect.right -= cell.left;
        rect.top -= cell.top;
        rect.bottom -= cell.top;
    }
    return 1;
}

// Finds the line from y, then tries its cells one by one. A point beside the last column or below
// the lines leaves 0 and -1 in the outputs.
int CFListModel::HitTest(int x, int y, FLHandle* row, int* column) const
{
    if (row) *row = 0;
    if (column) *column = -1;
    const int line = m_viewport.LineAt(y, GetItemCount());
    if (line < 0) return 0;
    const FLHandle r = m_tree.LineRow(line);
    for (int c = 0; c < GetColumnCount(); ++c) {
        FLRect cell;
        if (GetCellRect(r, c, fl::kPartCell, &cell) && cell.contains(x, y)) {
            if (row) *row = r;
            if (column) *column = c;
            return 1;
        }
    }
    return 0;
}

// Sorts by exchanging neighbors until a pass changes nothing: 3, 1, 2 becomes 1, 2, 3 in the first
// pass and the second ends it. Exchanges go through SwapRows, so expanded subtrees move along with
// their rows.
void CFListModel::SortChildren(FLHandle parent, int column, bool descending)
{
    if (Row(parent).children.size() < 2) return;
    bool exchanged = true;
    while (exchanged) {
        exchanged = false;
        for (size_t i = 0; i + 1 < Row(parent).children.size(); ++i) {
            // After an exchange the pair is looked at once more in its new order.
            for (int again = 0; again < 2; ++again) {
                // The children are looked up anew each time, since SwapRows changes their order.
                const FLHandle a = Row(parent).children[i];
                const FLHandle b = Row(parent).children[i + 1];
                const int r = m_compare(*this, column, a, b);
                // Equal rows are exchanged in neither direction, so they keep the order of an
                // earlier sort by another column.
                const bool swap = descending ? r < 0 : r >= 1;
                if (!swap) break;
                SwapRows(a, b);
                exchanged = true;
            }
        }
    }
}

// Sorts every level below parent, hidden rows included, so a later expansion shows them in order.
void CFListModel::SortRecursive(FLHandle parent, int column, bool descending)
{
    SortChildren(parent, column, descending);
    for (const FLHandle child : std::vector<FLHandle>(Row(parent).children)) SortRecursive(child, column, descending);
}

void CFListModel::SortColumn(int column, int descending)
{
    m_columns.Check(column);
    // The stored direction also serves rows inserted with kFirstSorted, and OnHeadingClick
    // reverses it after its sort for the next click.
    m_columns.At(column).sortDescending = descending;
    LockRedraw();
    SortRecursive(fl::kRoot, column, descending != 0);
    // The forced unlock ends all locks at once, also one the caller took before the sort.
    LockRedraw(1, 1);
}

int CFListModel::GetRowHeight(int /*fromLine*/) const
{
    // Every line has the same height, so the first line's rectangle and the computed height agree.
    return m_viewport.RowHeight();
}

void CFListModel::AutoSizeColumn(int column)
{
    if (m_viewport.LinesPerRow() > 1) return;
    // -1 means the single column of a grid without a heading; in other grids it does nothing.
    if (column == -1) {
        if (GetColumnCount() == 1 && !m_hasHeading) column = 0;
        else return;
    }
    m_columns.Check(column);
    int best = 0;
    for (const FLHandle h : m_tree.Lines()) {
        FLRect cell, text;
        GetCellRect(h, column, fl::kPartCell, &cell);
        GetCellRect(h, column, fl::kPartText, &text);
        // Cell width less text width is what indent, buttons and image take up: a cell of 100 with
        // 52 for text and a text of 70 needs 48 + 70 + 11 = 129.
        const int need = cell.width() - text.width() + TextWidth(Cell(h, column).text, Row(h).bold != 0) + 11;
        best = std::max(best, need);
    }
    if (m_hasHeading) best = std::max(best, TextWidth(m_columns.At(column).heading, false) + 20);
    // With neither lines nor heading there is nothing to measure, and the width stays.
    if (best == 0) return;
    SetColumnWidth(column, std::max(best, 30));
}

// Counts locks so that they can nest: a call without arguments adds one, unlock takes one off, and
// redrawing resumes at 0. Surplus unlocks do not go below 0.
void CFListModel::LockRedraw(int unlock, int force)
{
    const bool wasOn = m_redrawLock < 1;
    m_redrawLock += unlock ? -1 : 1;
    if (m_redrawLock < 0 || force) m_redrawLock = 0;
    const bool on = m_redrawLock < 1;
    if (on != wasOn) RedrawSwitched(on);
    // Redraws asked for during the lock were dropped, not stored, so everything is drawn again
    // once it ends.
    if (on) InvalidateAll();
}

FLHandle CFListModel::GetLineRow(int line) const
{
    return m_tree.LineRow(line);
}

void CFListModel::SetExtendedStyle(unsigned style)
{
    m_exStyle = style;
    RedrawEverything();
}

void CFListModel::SetHasHeading(bool on)
{
    m_hasHeading = on;
    ColumnsChanged();
}

// Callers may pass 0, the root, or a hidden or deleted row; none of these has a line to redraw.
void CFListModel::RedrawLineOf(FLHandle row)
{
    if (m_redrawLock >= 1 || row == 0 || row == fl::kRoot) return;
    if (m_tree.Has(row) && Row(row).line >= 0) InvalidateLine(Row(row).line);
}

void CFListModel::RedrawEverything()
{
    if (m_redrawLock < 1) InvalidateAll();
}

void CFListModel::SetViewport(int clientWidth, int clientHeight)
{
    m_viewport.SetClientSize(clientWidth, clientHeight);
    ClampScroll();
}

void CFListModel::SetScrollPosition(int topLine, int scrollX)
{
    m_viewport.SetPosition(topLine, scrollX);
    // Any position may be passed in, as the clamp brings it back within the content.
    ClampScroll();
}

void CFListModel::SetLineHeight(int lineHeight)
{
    m_viewport.SetLineHeight(lineHeight);
    ClampScroll();
    LinesChanged();
    RedrawEverything();
}

void CFListModel::SetImageCount(int count)
{
    // GetCellRect reserves the slot of a cell's image whatever the count, so the text does not
    // shift; only the image part comes or goes.
    m_imageCount = count;
    RedrawEverything();
}

// Colors the whole focus row as selected through the extended style, yet keeps the focus on a
// single cell so that it can be edited. Clicks on the heading no longer sort.
void SetupTextGrid(CFListModel* grid)
{
    grid->SetExtendedStyle(grid->GetExtendedStyle() | fl::kExGridLines | fl::kExFullRowSelect);
    grid->SetFullRowSelect(0);
    grid->m_bHeaderSort = 0;
}
