// The grid's model: the row tree and its shown lines, cells, profiles, focus, sorting and geometry.
#include "FListModel.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace {

int CompareNoCase(const std::string& a, const std::string& b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const int ca = std::tolower(static_cast<unsigned char>(a[i]));
        const int cb = std::tolower(static_cast<unsigned char>(b[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

} // namespace

CFListModel::CFListModel()
{
    m_compare = [](CFListModel& grid, int column, FLHandle a, FLHandle b) {
        return CompareNoCase(grid.GetItemText(a, column), grid.GetItemText(b, column));
    };
    m_root.handle = fl::kRoot;
    m_root.collapsed = 0;
    m_root.level = 0;
}

CFListModel::~CFListModel() = default;

void CFListModel::SetCompareFunction(CompareFn compare)
{
    m_compare = std::move(compare);
}

// ---------------------------------------------------------------------------------------------
// Lookups

XFList_Row& CFListModel::Row(FLHandle h)
{
    if (h == fl::kRoot) return m_root;
    const auto it = m_rows.find(h);
    if (it == m_rows.end()) throw std::invalid_argument("no such row");
    return *it->second;
}

const XFList_Row& CFListModel::Row(FLHandle h) const
{
    return const_cast<CFListModel*>(this)->Row(h);
}

void CFListModel::CheckColumn(int column) const
{
    if (column < 0 || column >= GetColumnCount()) throw std::invalid_argument("column out of range");
}

XFList_Item& CFListModel::Cell(FLHandle row, int column)
{
    CheckColumn(column);
    XFList_Row& r = Row(row);
    if (column >= static_cast<int>(r.cells.size())) throw std::invalid_argument("the root has no cells");
    return r.cells[static_cast<size_t>(column)];
}

const XFList_Item& CFListModel::Cell(FLHandle row, int column) const
{
    return const_cast<CFListModel*>(this)->Cell(row, column);
}

XFList_ControlProfile& CFListModel::Profile(int profile)
{
    if (profile == -1) return m_defaultProfile;
    if (profile < 0 || profile >= static_cast<int>(m_profiles.size())) throw std::invalid_argument("no such profile");
    return *m_profiles[static_cast<size_t>(profile)];
}

const XFList_ControlProfile& CFListModel::Profile(int profile) const
{
    return const_cast<CFListModel*>(this)->Profile(profile);
}

std::uint32_t CFListModel::CellFlags(FLHandle row, int column) const
{
    const int p = Cell(row, column).profile;
    if (p != -1 && (p < 0 || p >= static_cast<int>(m_profiles.size()))) return 0;
    return Profile(p).flags;
}

// ---------------------------------------------------------------------------------------------
// Control profiles

int CFListModel::AddControlProfile(std::uint32_t flags)
{
    auto p = std::make_unique<XFList_ControlProfile>();
    p->flags = flags;
    m_profiles.push_back(std::move(p));
    return static_cast<int>(m_profiles.size()) - 1;
}

std::uint32_t CFListModel::GetControlProfileFlags(int profile) const { return Profile(profile).flags; }

void CFListModel::SetControlProfileFlags(int profile, std::uint32_t flags) { Profile(profile).flags = flags; }

void CFListModel::GetControlProfileCheckImages(int profile, int* checked, int* unchecked, int* third) const
{
    const auto& p = Profile(profile);
    if (checked) *checked = p.checkedImage;
    if (unchecked) *unchecked = p.uncheckedImage;
    if (third) *third = p.thirdImage;
}

void CFListModel::SetControlProfileCheckImages(int profile, int checked, int unchecked, int third)
{
    auto& p = Profile(profile);
    p.checkedImage = checked;
    p.uncheckedImage = unchecked;
    p.thirdImage = third;
}

void CFListModel::AddControlProfileComboItem(int profile, const std::string& text, FLData data)
{
    Profile(profile).items.push_back({text, data});
}

std::vector<FL_COMBOITEM>& CFListModel::GetControlProfileComboItems(int profile) { return Profile(profile).items; }

std::string CFListModel::GetControlProfileText(int profile) const { return Profile(profile).text; }

FLData CFListModel::GetControlProfileValue(int profile) const { return Profile(profile).value; }

void CFListModel::SetControlProfileText(int profile, const std::string& text, FLData value)
{
    auto& p = Profile(profile);
    p.text = text;
    p.value = value;
}

// ---------------------------------------------------------------------------------------------
// Columns

int CFListModel::InsertColumn(int column, const std::string& heading, int width, int format, int profile)
{
    if (column < 0 || column > GetColumnCount()) column = GetColumnCount();
    XFList_Column c;
    c.profile = profile;
    c.align = format == fl::kFormatRight ? 2 : format == fl::kFormatCenter ? 1 : 0;
    c.heading = heading;
    c.shownWidth = std::max(0, width);
    c.format = format;
    m_columns.insert(m_columns.begin() + column, c);
    for (auto& [h, row] : m_rows) {
        XFList_Item cell;
        cell.profile = profile;
        row->cells.insert(row->cells.begin() + column, cell);
    }
    ColumnsChanged();
    RedrawEverything();
    return column;
}

void CFListModel::DeleteColumn(int column)
{
    if (column == -1) column = GetColumnCount() - 1;
    CheckColumn(column);
    // An editor on a column that goes has nothing left to end into.
    if (m_editRow != 0) DiscardEditor();
    for (auto& [h, row] : m_rows) row->cells.erase(row->cells.begin() + column);
    m_columns.erase(m_columns.begin() + column);
    if (m_focusColumn >= GetColumnCount()) m_focusColumn = GetColumnCount() - 1;
    if (IsFullRowSelect()) m_focusColumn = -1;
    if (m_treeColumn >= GetColumnCount()) m_treeColumn = -1;
    ClampScroll();
    ColumnsChanged();
    RedrawEverything();
}

std::string CFListModel::GetColumnHeading(int column) const
{
    CheckColumn(column);
    // The list control read headings through a 200-character buffer.
    const std::string& h = m_columns[static_cast<size_t>(column)].heading;
    if (h.size() <= 199) return h;
    size_t cut = 199;
    while (cut > 0 && (static_cast<unsigned char>(h[cut]) & 0xc0) == 0x80) --cut;
    return h.substr(0, cut);
}

void CFListModel::SetColumnHeading(int column, const std::string& text)
{
    CheckColumn(column);
    m_columns[static_cast<size_t>(column)].heading = text;
    ColumnsChanged();
}

int CFListModel::GetColumnWidth(int column) const
{
    CheckColumn(column);
    return m_columns[static_cast<size_t>(column)].shownWidth;
}

int CFListModel::GetColumnAlign(int column) const
{
    CheckColumn(column);
    return m_columns[static_cast<size_t>(column)].align;
}

void CFListModel::SetColumnWidth(int column, int width)
{
    CheckColumn(column);
    m_columns[static_cast<size_t>(column)].shownWidth = std::max(0, width);
    ClampScroll();
    ColumnsChanged();
    RedrawEverything();
}

void CFListModel::SetTreeColumn(int column)
{
    m_treeColumn = column;
    RedrawEverything();
}

// ---------------------------------------------------------------------------------------------
// Rows

FLHandle CFListModel::InsertRow(FLHandle parent, FLHandle position, const std::string& text, int image, int profile)
{
    XFList_Row& p = Row(parent);
    auto row = std::make_unique<XFList_Row>();
    row->cells.resize(m_columns.size());
    for (size_t c = 0; c < m_columns.size(); ++c) row->cells[c].profile = m_columns[c].profile;
    const int textColumn = TextColumn();
    if (textColumn < GetColumnCount()) {
        auto& cell = row->cells[static_cast<size_t>(textColumn)];
        cell.text = text;
        cell.image = image;
        if (profile >= 0) cell.profile = profile;
    }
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
    ShowRow(h);
    if (position == fl::kFirstSorted) {
        LockRedraw();
        const int col = TextColumn();
        if (col < GetColumnCount()) SortChildren(parent, col, m_columns[static_cast<size_t>(col)].sortDescending != 0);
        LockRedraw(1);
    }
    RedrawLineOf(parent);
    RefitAutoSized();
    return h;
}

void CFListModel::ShowRow(FLHandle h)
{
    if (h == fl::kRoot) return;
    XFList_Row& r = Row(h);
    if (r.line >= 0) return;
    const XFList_Row& p = Row(r.parent);
    const bool mayShow = r.parent == fl::kRoot || (p.line >= 0 && p.collapsed == 0);
    if (!mayShow) return;
    const FLHandle prev = GetNextRow(h, fl::kPrevLine);
    const int line = prev != 0 ? Row(prev).line + 1 : 0;
    m_lines.insert(m_lines.begin() + line, h);
    r.line = line;
    Renumber(line);
    LinesChanged();
    if (r.collapsed == 0)
        for (const FLHandle child : std::vector<FLHandle>(r.children)) ShowRow(child);
}

void CFListModel::HideRow(FLHandle h)
{
    if (h == fl::kRoot) return;
    XFList_Row& r = Row(h);
    if (r.line < 0) return;
    for (const FLHandle child : std::vector<FLHandle>(r.children)) HideRow(child);
    const int line = r.line;
    m_lines.erase(m_lines.begin() + line);
    r.line = -1;
    Renumber(line);
    if (m_topLine > 0 && m_topLine >= GetItemCount()) m_topLine = std::max(0, GetItemCount() - 1);
    LinesChanged();
}

void CFListModel::Renumber(int from)
{
    for (int i = from; i < GetItemCount(); ++i) Row(m_lines[static_cast<size_t>(i)]).line = i;
    if (m_redrawLock < 1)
        for (int i = from; i < GetItemCount(); ++i) InvalidateLine(i);
    RepaintBelowLastLine();
}

bool CFListModel::IsAncestorOrSelf(FLHandle ancestor, FLHandle row) const
{
    if (ancestor == fl::kRoot) return true;
    while (row != 0 && row != fl::kRoot) {
        if (row == ancestor) return true;
        row = Row(row).parent;
    }
    return false;
}

int CFListModel::PositionInParent(FLHandle h) const
{
    const auto& siblings = Row(Row(h).parent).children;
    const auto it = std::find(siblings.begin(), siblings.end(), h);
    return it == siblings.end() ? -1 : static_cast<int>(it - siblings.begin());
}

void CFListModel::DeleteRow(FLHandle row)
{
    // An editor on this row (or below it) has no cell to end into: throw it away first.
    if (m_editRow != 0 && IsAncestorOrSelf(row, m_editRow)) DiscardEditor();
    SetRowCollapsed(row, 1);
    if (row != fl::kRoot) Notify(fl::kNotifyDelete, row, -1);
    // A focus row below a collapsed row is hidden already and would not move with the collapse:
    // it leaves with its ancestor too, or the focus would be left on a freed row.
    if (row != fl::kRoot && m_focusRow != 0 && IsAncestorOrSelf(row, m_focusRow)) {
        FLHandle next = GetNextRow(row, fl::kNextSibling);
        if (next == 0) next = GetNextRow(row, fl::kPrevLine);
        SetFocusCell(next, m_focusColumn, 1);
    }
    for (const FLHandle child : std::vector<FLHandle>(Row(row).children)) DeleteRow(child);
    if (row == fl::kRoot) {
        SetRowCollapsed(fl::kRoot, 0);
        return;
    }
    HideRow(row);
    const FLHandle parent = Row(row).parent;
    auto& siblings = Row(parent).children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), row), siblings.end());
    RedrawLineOf(parent);
    m_rows.erase(row);
}

int CFListModel::GetChildCount(FLHandle row) const { return static_cast<int>(Row(row).children.size()); }

FLHandle CFListModel::GetChildRow(FLHandle row, int index) const
{
    const auto& c = Row(row).children;
    if (index < 0 || index >= static_cast<int>(c.size())) return 0;
    return c[static_cast<size_t>(index)];
}

FLHandle CFListModel::GetNextRow(FLHandle row, int relation) const
{
    switch (relation) {
    case fl::kFirstOnScreen:
        return m_topLine < GetItemCount() ? m_lines[static_cast<size_t>(m_topLine)] : 0;
    case fl::kLastOnScreen: {
        if (m_topLine >= GetItemCount()) return 0;
        const int last = std::min(m_topLine + GetCountPerPage(), GetItemCount() - 1);
        return m_lines[static_cast<size_t>(last)];
    }
    default:
        break;
    }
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
        if (r.line < 0 && row != fl::kRoot) return GetItemCount() > 0 ? m_lines[0] : 0;
        return line < GetItemCount() ? m_lines[static_cast<size_t>(line)] : 0;
    }
    case fl::kPrevLine: {
        if (row == fl::kRoot) return 0;
        FLHandle prev = GetNextRow(row, fl::kPrevSibling);
        if (prev == 0) return r.parent == fl::kRoot ? 0 : r.parent;
        while (Row(prev).collapsed == 0 && !Row(prev).children.empty()) prev = Row(prev).children.back();
        return prev;
    }
    case fl::kParent:
        return row == fl::kRoot ? 0 : r.parent;
    case fl::kVisibleSelfOrAncestor:
        if (row == fl::kRoot) return 0;
        return Row(r.parent).collapsed == 0 ? row : GetNextRow(r.parent, fl::kVisibleSelfOrAncestor);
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

int CFListModel::GetRowIndex(FLHandle row) const { return row == fl::kRoot ? -1 : Row(row).line; }

int CFListModel::GetRowLevel(FLHandle row) const { return Row(row).level; }

int CFListModel::IsRowCollapsed(FLHandle row) const
{
    if (row == 0) return 0;
    const XFList_Row& r = Row(row);
    return r.collapsed != 0 || r.children.empty() ? 1 : 0;
}

void CFListModel::SetRowCollapsed(FLHandle row, int collapsed)
{
    collapsed = collapsed != 0 ? 1 : 0;
    if (IsRowCollapsed(row) == collapsed) return;
    XFList_Row& r = Row(row);
    r.collapsed = collapsed;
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
    if (collapsed && m_focusRow != 0 && m_focusRow != row && m_rows.count(m_focusRow) != 0 &&
        Row(m_focusRow).line < 0 && IsAncestorOrSelf(row, m_focusRow))
        SetFocusCell(row, m_focusColumn, 1);
    else
        RedrawLineOf(row);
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
    auto& siblings = Row(ra.parent).children;
    std::iter_swap(std::find(siblings.begin(), siblings.end(), a), std::find(siblings.begin(), siblings.end(), b));
    if (ra.line >= 0 && rb.line >= 0) {
        std::swap(ra.line, rb.line);
        m_lines[static_cast<size_t>(ra.line)] = a;
        m_lines[static_cast<size_t>(rb.line)] = b;
    }
    if (aExpanded) SetRowCollapsed(a, 0);
    if (bExpanded) SetRowCollapsed(b, 0);
    RedrawLineOf(a);
    RedrawLineOf(b);
}

int CFListModel::IsRowBold(FLHandle row) const { return Row(row).bold; }

void CFListModel::SetRowBold(FLHandle row, int bold) { Row(row).bold = bold; }

FLHandle CFListModel::FindRow(FLHandle parent, FLHandle start, int column, const std::string& text, int ignoreCase) const
{
    CheckColumn(column);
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
    if (IsFullRowSelect()) column = -1;
    else if (column >= GetColumnCount()) column = GetColumnCount() - 1;
    if (m_editorOpen) {
        if (row == m_focusRow && column == m_focusColumn) return;
        // The owner moves the focus while an editor is open: the editor's cell is left behind,
        // so its text is thrown away rather than stored into a cell the user no longer sees.
        DiscardEditor();
    }
    const FLHandle oldRow = m_focusRow;
    const int oldColumn = m_focusColumn;
    m_focusRow = row;
    m_focusColumn = column;
    if (row == oldRow && column == oldColumn) return;
    if (oldRow != 0 && m_rows.count(oldRow) != 0) RedrawLineOf(oldRow);
    if (row != 0) RedrawLineOf(row);
    if (ensureVisible && row != 0) EnsureCellVisible(row, column < 0 ? 0 : column);
    Notify(fl::kNotifyFocus, row, requested);
}

int CFListModel::GetCountPerPage() const
{
    const int h = GetRowHeight();
    return h > 0 ? std::max(0, m_clientHeight / h) : 0;
}

void CFListModel::ClampScroll()
{
    const int maxX = std::max(0, GetTotalWidth() - m_clientWidth);
    m_scrollX = std::clamp(m_scrollX, 0, maxX);
    const int maxTop = std::max(0, GetItemCount() - std::max(1, GetCountPerPage()));
    m_topLine = std::clamp(m_topLine, 0, maxTop);
}

int CFListModel::EnsureCellVisible(FLHandle row, int column)
{
    if (row == 0 || row == fl::kRoot || column < 0) return 0;
    const int line = Row(row).line;
    if (line < 0) return 0;
    const int perPage = std::max(1, GetCountPerPage());
    const int oldTop = m_topLine, oldX = m_scrollX;
    if (line < m_topLine) m_topLine = line;
    else if (line >= m_topLine + perPage) m_topLine = line - perPage + 1;
    if (column < GetColumnCount()) {
        FLRect cell;
        GetCellRect(row, column, fl::kPartCell, &cell);
        int dx = 0;
        if (cell.left < 0) {
            dx = cell.left - (column == 0 ? 0 : 10);
        } else if (cell.right > m_clientWidth) {
            dx = cell.right - m_clientWidth + 10;
            if (cell.width() > m_clientWidth - 20) dx -= cell.width() - m_clientWidth + 20;
        }
        m_scrollX += dx;
    }
    ClampScroll();
    if (oldTop != m_topLine || oldX != m_scrollX) {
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
    if (on) m_focusColumn = -1;
    if (m_focusRow != 0) RedrawLineOf(m_focusRow);
}

void CFListModel::ModifyOptions(unsigned remove, unsigned add, unsigned mask)
{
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

void CFListModel::SetRowLines(int lines)
{
    m_linesPerRow = std::max(1, lines);
    ClampScroll();
    LinesChanged();
    RedrawEverything();
}

void CFListModel::SetColors(int target, FLHandle row, int column, FLColor text, FLColor background)
{
    FLColor* t = nullptr;
    FLColor* b = nullptr;
    if (target & fl::kColorList) {
        t = &m_listText;
        b = &m_listBackground;
    } else if (target & fl::kColorColumn) {
        CheckColumn(column);
        t = &m_columns[static_cast<size_t>(column)].text;
        b = &m_columns[static_cast<size_t>(column)].background;
    } else if (target & fl::kColorRow) {
        t = &Row(row).text;
        b = &Row(row).background;
    } else if (target & fl::kColorSelectedRow) {
        t = &m_selectedText;
        b = &m_selectedBackground;
    } else if (target & fl::kColorFocusCell) {
        t = &m_focusText;
        b = &m_focusBackground;
    } else {
        return;
    }
    if (text != fl::kUnchanged) *t = text;
    if (background != fl::kUnchanged) *b = background;
}

FLColor CFListModel::ResolveColor(bool background, FLHandle row, int column) const
{
    if (row != 0 && row == m_focusRow) {
        if (column == m_focusColumn && column >= 0) {
            if (background && m_editorOpen) return m_listBackground;
            const FLColor c = background ? m_focusBackground : m_focusText;
            if (c != fl::kInherit) return c;
        }
        if ((IsFullRowSelect() && column == 0) || (m_exStyle & fl::kExFullRowSelect)) {
            const FLColor c = background ? m_selectedBackground : m_selectedText;
            if (c != fl::kInherit) return c;
        }
    }
    if (row != 0 && m_rows.count(row) != 0) {
        const FLColor c = background ? Row(row).background : Row(row).text;
        if (c != fl::kInherit && c != fl::kHighlight) return c;
    }
    if (column >= 0 && column < GetColumnCount()) {
        const auto& col = m_columns[static_cast<size_t>(column)];
        const FLColor c = background ? col.background : col.text;
        if (c != fl::kInherit && c != fl::kHighlight) return c;
    }
    return background ? m_listBackground : m_listText;
}

int CFListModel::ColumnLeft(int column) const
{
    int x = -m_scrollX;
    for (int c = 0; c < column; ++c) x += m_columns[static_cast<size_t>(c)].shownWidth;
    return x;
}

int CFListModel::GetTotalWidth() const
{
    int w = 0;
    for (const auto& c : m_columns) w += c.shownWidth;
    return w;
}

FLRect CFListModel::LineRect(int line) const
{
    const int h = GetRowHeight();
    const int top = (line - m_topLine) * h;
    return {-m_scrollX, top, GetTotalWidth() - m_scrollX, top + h};
}

int CFListModel::EditorButtonSize() const
{
    return (m_exStyle & fl::kExGridLines) ? ButtonSize() - 1 : ButtonSize();
}

bool CFListModel::IsFocusCell(FLHandle row, int column) const
{
    return row != 0 && row == m_focusRow && column == m_focusColumn;
}

int CFListModel::GetCellRect(FLHandle row, int column, int part, FLRect* out, int cellRelative) const
{
    FLRect dummy;
    FLRect& rect = out ? *out : dummy;
    rect = {};
    const bool gridLines = (m_exStyle & fl::kExGridLines) != 0;
    switch (part) {
    case fl::kPartTopLine:
        if (m_topLine >= GetItemCount()) return 0;
        rect = LineRect(m_topLine);
        return 1;
    case fl::kPartLinesArea: {
        if (m_topLine >= GetItemCount()) return 1;
        const int n = std::min(GetItemCount() - m_topLine, GetCountPerPage() + 1);
        rect = LineRect(m_topLine);
        rect.bottom = rect.top + n * GetRowHeight();
        return 1;
    }
    case fl::kPartColumnArea:
        CheckColumn(column);
        rect = {ColumnLeft(column), 0, ColumnLeft(column) + m_columns[static_cast<size_t>(column)].shownWidth, m_clientHeight};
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
    CheckColumn(column);
    const XFList_Row& r = Row(row);
    if (r.line < 0) return 0;
    const FLRect line = LineRect(r.line);
    const FLRect cell{ColumnLeft(column), line.top, ColumnLeft(column) + m_columns[static_cast<size_t>(column)].shownWidth, line.bottom};
    const int B = ButtonSize();
    const bool tree = column == m_treeColumn;
    const std::uint32_t flags = CellFlags(row, column);
    const XFList_Item& item = r.cells[static_cast<size_t>(column)];

    FLRect content = cell;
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
    if (text.right < text.left) text.right = text.left;

    const int bw = EditorButtonSize();
    const bool focusButton = (flags & fl::kEditorButton) && IsFocusCell(row, column);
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
    if (cellRelative) {
        rect.left -= cell.left;
        rect.right -= cell.left;
        rect.top -= cell.top;
        rect.bottom -= cell.top;
    }
    return 1;
}

int CFListModel::HitTest(int x, int y, FLHandle* row, int* column) const
{
    if (row) *row = 0;
    if (column) *column = -1;
    if (GetItemCount() == 0 || m_topLine >= GetItemCount()) return 0;
    const FLRect top = LineRect(m_topLine);
    const int h = GetRowHeight();
    if (y < top.top || h <= 0) return 0;
    const int line = m_topLine + (y - top.top) / h;
    if (line >= m_topLine + GetCountPerPage() + 1 || line >= GetItemCount()) return 0;
    const FLHandle r = m_lines[static_cast<size_t>(line)];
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

void CFListModel::SortChildren(FLHandle parent, int column, bool descending)
{
    if (Row(parent).children.size() < 2) return;
    bool exchanged = true;
    while (exchanged) {
        exchanged = false;
        for (size_t i = 0; i + 1 < Row(parent).children.size(); ++i) {
            // After an exchange the pair is looked at once more in its new order.
            for (int again = 0; again < 2; ++again) {
                const FLHandle a = Row(parent).children[i];
                const FLHandle b = Row(parent).children[i + 1];
                const int r = m_compare(*this, column, a, b);
                const bool swap = descending ? r < 0 : r >= 1;
                if (!swap) break;
                SwapRows(a, b);
                exchanged = true;
            }
        }
    }
}

void CFListModel::SortRecursive(FLHandle parent, int column, bool descending)
{
    SortChildren(parent, column, descending);
    for (const FLHandle child : std::vector<FLHandle>(Row(parent).children)) SortRecursive(child, column, descending);
}

void CFListModel::SortColumn(int column, int descending)
{
    CheckColumn(column);
    m_columns[static_cast<size_t>(column)].sortDescending = descending;
    LockRedraw();
    SortRecursive(fl::kRoot, column, descending != 0);
    LockRedraw(1, 1);
}

int CFListModel::GetRowHeight(int /*fromLine*/) const
{
    // Every line has the same height, so the first line's rectangle and the computed height agree.
    return m_lineHeight * m_linesPerRow + 4;
}

void CFListModel::AutoSizeColumn(int column)
{
    if (m_linesPerRow > 1) return;
    if (column == -1) {
        if (GetColumnCount() == 1 && !m_hasHeading) column = 0;
        else return;
    }
    CheckColumn(column);
    int best = 0;
    for (const FLHandle h : m_lines) {
        FLRect cell, text;
        GetCellRect(h, column, fl::kPartCell, &cell);
        GetCellRect(h, column, fl::kPartText, &text);
        const int need = cell.width() - text.width() + TextWidth(Cell(h, column).text, Row(h).bold != 0) + 11;
        best = std::max(best, need);
    }
    if (m_hasHeading) best = std::max(best, TextWidth(m_columns[static_cast<size_t>(column)].heading, false) + 20);
    if (best == 0) return;
    SetColumnWidth(column, std::max(best, 30));
}

void CFListModel::LockRedraw(int unlock, int force)
{
    const bool wasOn = m_redrawLock < 1;
    m_redrawLock += unlock ? -1 : 1;
    if (m_redrawLock < 0 || force) m_redrawLock = 0;
    const bool on = m_redrawLock < 1;
    if (on != wasOn) RedrawSwitched(on);
    if (on) InvalidateAll();
}

FLHandle CFListModel::GetLineRow(int line) const
{
    return line >= 0 && line < GetItemCount() ? m_lines[static_cast<size_t>(line)] : 0;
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

void CFListModel::RedrawLineOf(FLHandle row)
{
    if (m_redrawLock >= 1 || row == 0 || row == fl::kRoot) return;
    const auto it = m_rows.find(row);
    if (it != m_rows.end() && it->second->line >= 0) InvalidateLine(it->second->line);
}

void CFListModel::RedrawEverything()
{
    if (m_redrawLock < 1) InvalidateAll();
}

void CFListModel::SetViewport(int clientWidth, int clientHeight)
{
    m_clientWidth = clientWidth;
    m_clientHeight = clientHeight;
    ClampScroll();
}

void CFListModel::SetScrollPosition(int topLine, int scrollX)
{
    m_topLine = topLine;
    m_scrollX = scrollX;
    ClampScroll();
}

void CFListModel::SetLineHeight(int lineHeight)
{
    m_lineHeight = lineHeight;
    ClampScroll();
    LinesChanged();
    RedrawEverything();
}

void CFListModel::SetImageCount(int count)
{
    m_imageCount = count;
    RedrawEverything();
}
