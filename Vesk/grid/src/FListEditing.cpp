// The grid's input: opening and ending its editors, keys, clicks, the heading and notifications.
#include "FListModel.h"

#include <platform/text.h>

#include <cctype>

namespace {

// Characters that open an edit box by themselves: letters and digits (any non-ASCII letter too).
bool OpensEditor(char32_t ch)
{
    if (ch < 0x80) return std::isalnum(static_cast<int>(ch)) != 0;
    return ch >= 0xc0 && !(ch >= 0x2000 && ch <= 0x2bff) && !(ch >= 0x3000 && ch <= 0x303f);
}

std::string ToUtf8(char32_t ch)
{
    std::u16string units;
    if (ch >= 0x10000 && ch <= 0x10ffff) {
        units += static_cast<char16_t>(0xd800 + ((ch - 0x10000) >> 10));
        units += static_cast<char16_t>(0xdc00 + ((ch - 0x10000) & 0x3ff));
    } else {
        units += static_cast<char16_t>(ch);
    }
    return platform::Utf16ToUtf8(units);
}

bool IsEditorKind(int kind)
{
    return kind == 0x08 || kind == 0x0a || kind == 0x12 || kind == 0x1a;
}

} // namespace

FL_NOTIFYINFO CFListModel::MakeRecord(int code, FLHandle row, int column) const
{
    FL_NOTIFYINFO n;
    n.hdr = {this, m_controlId, code};
    n.row = row;
    n.column = column;
    n.collapsed = IsRowCollapsed(row);
    if (row != 0 && row != fl::kRoot && column >= 0 && column < GetColumnCount()) {
        const XFList_Item& cell = Cell(row, column);
        n.text = cell.text;
        n.data = cell.data;
        n.check = cell.check;
        n.profile = cell.profile;
    }
    return n;
}

// The owner's handler runs inside the grid's operation; it may open a message box, whose event
// loop must not feed the grid new input meanwhile (the depth blocks the input entries).
int CFListModel::Notify(int code, FLHandle row, int column, FL_NOTIFYINFO* out)
{
    FL_NOTIFYINFO record = MakeRecord(code, row, column);
    if (out) record = *out;
    record.hdr = {this, m_controlId, code};
    int reply = 0;
    if (m_notify) {
        struct Depth {
            int& d;
            explicit Depth(int& depth) : d(depth) { ++d; }
            ~Depth() { --d; }
        } guard(m_notifyDepth);
        reply = m_notify(record);
    }
    if (out) *out = record;
    return reply;
}

void CFListModel::DiscardEditor()
{
    const FLHandle row = m_editRow;
    if (m_editorOpen) {
        m_editorOpen = false;
        DestroyEditor();
    }
    m_editRow = 0;
    m_editColumn = -1;
    m_chainedKey = 0;
    RedrawLineOf(row);
}

int CFListModel::GetEditorRect(FLRect* rect) const
{
    *rect = {};
    if (m_editRow == 0 || m_editColumn < 0 || m_rows.count(m_editRow) == 0 || m_editColumn >= GetColumnCount()) return 0;
    const bool dropDown = m_editKind == 0x12 || m_editKind == 0x1a;
    if (!GetCellRect(m_editRow, m_editColumn, dropDown ? fl::kPartText : fl::kPartTextNoButton, rect)) return 0;
    if (dropDown) {
        rect->top -= 2;
        rect->bottom = rect->top + m_lineHeight + 3;
    } else {
        rect->top += 1;
    }
    return 1;
}

int CFListModel::ProcessEditAction(int action, int key, FL_EDITRESULT* end)
{
    if (action == fl::kEditEnded) return end ? EndEdit(key, *end) : 0;
    struct ResetChain {
        int& k;
        ~ResetChain() { k = 0; }
    } resetChain{m_chainedKey};
    if (IsNotifying() || m_focusRow == 0 || m_focusColumn < 0 || m_editorOpen) return 0;

    const FLHandle row = m_focusRow;
    const int column = m_focusColumn;
    m_editRow = row;
    m_editColumn = column;
    const int profile = Cell(row, column).profile;
    const std::uint32_t flags = CellFlags(row, column);
    const int kind = static_cast<int>(flags & fl::kKindMask);
    m_editKind = kind;
    const bool keyDown = action == fl::kActKeyDown;
    const bool chainedTab = keyDown && key == fl::kKeyTab && m_chainedKey == fl::kKeyTab;
    const bool altArrow = keyDown && (key == fl::kKeyUp || key == fl::kKeyDown) && (KeyModifiers() & fl::kModAlt);
    const bool typed = action == fl::kActChar && OpensEditor(static_cast<char32_t>(key));
    const bool openKey = action == fl::kActLButtonDblClk || chainedTab ||
                         (keyDown && (key == fl::kKeyEnter || key == fl::kKeyF2));
    auto forget = [this] {
        m_editRow = 0;
        m_editColumn = -1;
    };
    auto stillThere = [this, row, column] {
        return m_rows.count(row) != 0 && column < GetColumnCount() && m_focusRow == row;
    };

    bool opened = false;
    if (kind == 0x08 || kind == 0x0a) {
        if (openKey || typed) {
            const std::string text = typed ? ToUtf8(static_cast<char32_t>(key)) : Cell(row, column).text;
            if (Notify(fl::kNotifyBeginEdit, row, column) & fl::kReplyReject || !stillThere()) {
                forget();
                return 0;
            }
            FLEditorRequest req;
            req.id = fl::kEditId;
            req.row = row;
            req.column = column;
            GetEditorRect(&req.rect);
            req.text = text;
            req.multiLine = m_linesPerRow >= 2;
            m_editorOpen = true;
            opened = CreateEditor(req);
            if (!opened) m_editorOpen = false;
            else RedrawLineOf(row);
        }
    }
    if ((kind == 0x02 || kind == 0x08 || kind == 0x0a) && !opened) {
        if (action == fl::kActLButtonDown || (keyDown && key == fl::kKeySpace)) {
            FL_NOTIFYINFO record = MakeRecord(fl::kNotifyButton, row, column);
            const int reply = Notify(fl::kNotifyButton, row, column, &record);
            if (!(reply & fl::kReplyReject) && m_rows.count(row) != 0 && column < GetColumnCount()) {
                TakeFocus();
                XFList_Item& cell = Cell(row, column);
                cell.text = record.text;
                cell.data = record.data;
                RedrawLineOf(row);
            }
        }
        forget();
        return 0;
    }
    if (kind == 0x12 || kind == 0x1a) {
        const bool open = openKey || altArrow || action == fl::kActLButtonDown || (kind == 0x1a && typed);
        if (!open) {
            forget();
            return 0;
        }
        FL_NOTIFYINFO record = MakeRecord(fl::kNotifyBeginCombo, row, column);
        if (kind == 0x1a && typed) SetControlProfileText(profile, ToUtf8(static_cast<char32_t>(key)), 0);
        else SetControlProfileText(profile, record.text, record.data);
        if (Notify(fl::kNotifyBeginCombo, row, column, &record) & fl::kReplyReject || !stillThere()) {
            forget();
            return 0;
        }
        const XFList_ControlProfile& p = Profile(Cell(row, column).profile);
        FLEditorRequest req;
        req.id = fl::kComboId;
        req.row = row;
        req.column = column;
        GetEditorRect(&req.rect);
        req.items = &p.items;
        req.text = p.text;
        req.value = p.value;
        req.sorted = (p.flags & fl::kSortedList) != 0;
        req.editable = kind == 0x1a;
        req.selectionHeight = m_lineHeight + 3;
        req.dropHeight = req.selectionHeight * 10;
        m_editorOpen = true;
        opened = CreateEditor(req);
        if (!opened) m_editorOpen = false;
        else RedrawLineOf(row);
    }
    if (!opened) forget();
    return 0;
}

int CFListModel::EndEdit(int key, FL_EDITRESULT& end)
{
    if (end.hdr.id != fl::kEditId && end.hdr.id != fl::kComboId) return 0;
    if (m_editRow == 0 || m_editColumn < 0 || IsNotifying()) return 0;
    m_editorOpen = false;
    const FLHandle row = end.row;
    const int column = end.column;
    const bool cellExists = m_rows.count(row) != 0 && column >= 0 && column < GetColumnCount();
    int reply = 0;
    if (cellExists && IsEditorKind(m_editKind)) {
        const bool dropDown = m_editKind == 0x12 || m_editKind == 0x1a;
        if (key == fl::kKeyEnter || key == fl::kKeyTab) {
            FL_NOTIFYINFO record = MakeRecord(fl::kNotifyEndEdit, row, column);
            record.text = end.text;
            if (dropDown) record.data = end.data;
            reply = Notify(fl::kNotifyEndEdit, row, column, &record);
            // The owner may have deleted the row or moved on while it was asked.
            if (m_editRow == 0 || m_rows.count(row) == 0 || column >= GetColumnCount()) return 0;
            if (reply & fl::kReplyKeepEditor) m_editorOpen = true;
            if (!(reply & fl::kReplyReject)) {
                XFList_Item& cell = Cell(row, column);
                cell.text = record.text;
                if (dropDown) cell.data = record.data;
            }
            RedrawLineOf(row);
            if (reply & fl::kReplyKeepEditor) return reply;
            if (key == fl::kKeyTab) {
                m_editRow = 0;
                m_editColumn = -1;
                m_chainedKey = fl::kKeyTab;
                OnKeyDown(fl::kKeyTab);
                return 0;
            }
        } else {
            RedrawLineOf(row);
        }
    }
    m_editRow = 0;
    m_editColumn = -1;
    return reply;
}

void CFListModel::NavigateKey(int key)
{
    const unsigned mods = KeyModifiers();
    const bool shift = (mods & fl::kModShift) != 0;
    const bool alt = (mods & fl::kModAlt) != 0;
    const int count = GetItemCount();
    const int lastColumn = GetColumnCount() - 1;
    if (m_focusRow == 0) {
        const FLHandle first = GetNextRow(0, fl::kFirstOnScreen);
        const FLHandle last = GetNextRow(0, fl::kLastOnScreen);
        if (key == fl::kKeyTab && shift) MoveFocusTo(last, lastColumn);
        else if (key == fl::kKeyDown || key == fl::kKeyPageDown || key == fl::kKeyTab) MoveFocusTo(first, 0);
        else if (key == fl::kKeyUp || key == fl::kKeyPageUp) MoveFocusTo(last, 0);
        return;
    }
    const int line = Row(m_focusRow).line;
    const int column = m_focusColumn;
    const int perPage = GetCountPerPage();
    switch (key) {
    case fl::kKeyTab:
        if (shift) {
            if (column - 1 >= 0) MoveFocusTo(m_focusRow, column - 1);
            else if (line > 0) MoveFocusTo(GetLineRow(line - 1), lastColumn);
        } else {
            if (column + 1 <= lastColumn) MoveFocusTo(m_focusRow, column + 1);
            else if (line + 1 < count) MoveFocusTo(GetLineRow(line + 1), 0);
        }
        break;
    case fl::kKeyRight:
    case fl::kKeyEnd:
        if (column < lastColumn) MoveFocusTo(m_focusRow, key == fl::kKeyEnd ? lastColumn : column + 1);
        break;
    case fl::kKeyLeft:
    case fl::kKeyHome:
        if (column > 0) MoveFocusTo(m_focusRow, key == fl::kKeyHome ? 0 : column - 1);
        break;
    case fl::kKeyUp:
        if (!alt && line > 0) MoveFocusTo(GetLineRow(line - 1), column);
        break;
    case fl::kKeyDown:
        if (!alt && line >= 0 && line + 1 < count) MoveFocusTo(GetLineRow(line + 1), column);
        break;
    case fl::kKeyPageUp:
        if (line >= 0) MoveFocusTo(GetLineRow(std::max(0, line - perPage + 1)), column);
        break;
    case fl::kKeyPageDown:
        if (line >= 0) MoveFocusTo(GetLineRow(std::max(0, std::min(count - 1, line + perPage - 1))), column);
        break;
    case fl::kKeyPadPlus:
        SetRowCollapsed(m_focusRow, 0);
        break;
    case fl::kKeyPadMinus:
        SetRowCollapsed(m_focusRow, 1);
        break;
    default:
        break;
    }
}

void CFListModel::OnKeyDown(int key)
{
    if (IsNotifying()) return;
    const bool hadFocusRow = m_focusRow != 0;
    NavigateKey(key);
    if (hadFocusRow) ProcessEditAction(fl::kActKeyDown, key);
    m_chainedKey = 0;
}

void CFListModel::OnChar(char32_t ch)
{
    if (IsNotifying()) return;
    ProcessEditAction(fl::kActChar, static_cast<int>(ch));
}

void CFListModel::OnLButton(int x, int y, bool doubleClick)
{
    if (IsNotifying()) return;
    TakeFocus();
    FLHandle row = 0;
    int column = -1;
    if (!HitTest(x, y, &row, &column)) return;
    FLRect part;
    if (column == m_treeColumn && GetCellRect(row, column, fl::kPartTreeButton, &part) && part.contains(x, y)) {
        SetRowCollapsed(row, IsRowCollapsed(row) ? 0 : 1);
        return;
    }
    const bool hadFocus = IsFocusCell(row, column);
    SetFocusCell(row, column, 1);
    if (IsFullRowSelect() || m_rows.count(row) == 0 || column >= GetColumnCount()) return;
    // Scrolling the cell into view may have moved it under the point.
    const std::uint32_t flags = CellFlags(row, column);
    if ((flags & fl::kCheckBox) && GetCellRect(row, column, fl::kPartCheckBox, &part) && part.contains(x, y)) {
        FL_NOTIFYINFO record = MakeRecord(fl::kNotifyCheck, row, column);
        if (flags & fl::kClickToggles) record.check = record.check == 0 ? 1 : 0;
        const int reply = Notify(fl::kNotifyCheck, row, column, &record);
        if (!(reply & fl::kReplyReject) && m_rows.count(row) != 0 && column < GetColumnCount())
            SetItemCheck(row, column, record.check);
        return;
    }
    if (hadFocus && GetCellRect(row, column, fl::kPartEditorButton, &part) && part.contains(x, y)) {
        ProcessEditAction(fl::kActLButtonDown, 0);
        return;
    }
    if (doubleClick && GetCellRect(row, column, fl::kPartTextNoButton, &part) && part.contains(x, y))
        ProcessEditAction(fl::kActLButtonDblClk, 0);
}

void CFListModel::OnContextMenu(int x, int y)
{
    if (IsNotifying()) return;
    FLHandle row = 0;
    int column = -1;
    if (HitTest(x, y, &row, &column)) SetFocusCell(row, column, 1);
    ContextMenuToOwner(x, y);
}

void CFListModel::OnHeadingClick(int column)
{
    if (IsNotifying() || m_bHeaderSort != 1 || column < 0 || column >= GetColumnCount()) return;
    // Rows move under an open editor otherwise; it ends first, as for any click in the grid.
    TakeFocus();
    XFList_Column& c = m_columns[static_cast<size_t>(column)];
    const int descending = c.sortDescending;
    SortColumn(column, descending);
    c.sortDescending = descending ? 0 : 1;
}

void CFListModel::OnHeadingDividerDoubleClick(int column)
{
    if (IsNotifying() || column < 0 || column >= GetColumnCount()) return;
    AutoSizeColumn(column);
}

void CFListModel::OnHeadingWidthChanging(int column, int width)
{
    if (column < 0 || column >= GetColumnCount()) return;
    TakeFocus();
    XFList_Column& c = m_columns[static_cast<size_t>(column)];
    if (width == c.width && width == c.shownWidth) return;
    c.width = width;
    c.shownWidth = std::max(0, width);
    ClampScroll();
    RepaintColumnBelowLastLine(column);
    RedrawEverything();
}

void CFListModel::OnScroll(bool horizontal, bool thumbOrEnd)
{
    TakeFocus();
    if (horizontal && thumbOrEnd) RepaintBelowLastLine();
}
