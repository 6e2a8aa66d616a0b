// The grid's input: opening and ending its editors, keys, clicks, the heading and notifications.
#include "FListModel.h"

#include <platform/text.h>

#include <algorithm>
#include <cctype>

namespace {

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

// A copied block as lines of tab-separated values. CR LF, LF or CR end a line; the line end a
// spreadsheet puts after its last row starts no line of its own.
std::vector<std::vector<std::string>> SplitBlock(const std::string& text)
{
    std::vector<std::vector<std::string>> lines;
    std::vector<std::string> fields(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            lines.push_back(std::move(fields));
            fields.assign(1, std::string());
        } else if (c == '\t') {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    if (fields.size() > 1 || !fields.front().empty()) lines.push_back(std::move(fields));
    return lines;
}

} // namespace

FL_NOTIFYINFO CFListModel::MakeRecord(int code, FLHandle row, int column) const
{
    FL_NOTIFYINFO n;
    n.hdr = {this, GetControlId(), code};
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

int CFListModel::Notify(int code, FLHandle row, int column, FL_NOTIFYINFO* out)
{
    FL_NOTIFYINFO record = MakeRecord(code, row, column);
    if (out) record = *out;
    record.hdr = {this, GetControlId(), code};
    const int reply = m_notifier.Send(record);
    if (out) *out = record;
    return reply;
}

void CFListModel::DiscardEditor()
{
    const FLHandle row = m_edit.Row();
    if (m_edit.IsOpen()) {
        m_edit.SetOpen(false);
        DestroyEditor();
    }
    m_edit.Clear();
    RedrawLineOf(row);
}

int CFListModel::GetEditorRect(FLRect* rect) const
{
    *rect = {};
    const FLHandle row = m_edit.Row();
    const int column = m_edit.Column();
    if (row == 0 || column < 0 || !m_tree.Has(row) || column >= GetColumnCount()) return 0;
    const bool dropDown = FLEditState::IsDropDown(m_edit.Kind());
    if (!GetCellRect(row, column, dropDown ? fl::kPartText : fl::kPartTextNoButton, rect)) return 0;
    if (dropDown) {
        rect->top -= 2;
        rect->bottom = rect->top + m_viewport.LineHeight() + 3;
    } else {
        rect->top += 1;
    }
    return 1;
}

int CFListModel::ProcessEditAction(int action, int key, FL_EDITRESULT* end)
{
    if (action == fl::kEditEnded) return end ? EndEdit(key, *end) : 0;
    struct BreakChain {
        FLEditState& edit;
        ~BreakChain() { edit.BreakChain(); }
    } breakChain{m_edit};
    if (IsNotifying() || m_focus.Row() == 0 || m_focus.Column() < 0 || m_edit.IsOpen()) return 0;

    const FLHandle row = m_focus.Row();
    const int column = m_focus.Column();
    const std::uint32_t flags = CellFlags(row, column);
    m_edit.Begin(row, column, static_cast<int>(flags & fl::kKindMask), (flags & fl::kNumberEditable) != 0);
    bool opened = false;
    switch (m_edit.StartFor(action, key, KeyModifiers())) {
    case FLEditStart::kEditBox:
        opened = OpenEditBox(row, column,
                             m_edit.Opens(action, key) ? ToUtf8(static_cast<char32_t>(key)) : Cell(row, column).text);
        break;
    case FLEditStart::kButton:
        PressCellButton(row, column);
        break;
    case FLEditStart::kDropDown:
        opened = OpenDropDown(row, column, action, key);
        break;
    case FLEditStart::kNothing:
        break;
    }
    if (!opened) m_edit.Forget();
    return 0;
}

// Asks the owner, then opens an edit box with text over the focus cell; false when the owner
// refused, the cell went meanwhile or the view could not make the box.
bool CFListModel::OpenEditBox(FLHandle row, int column, const std::string& text)
{
    if (Notify(fl::kNotifyBeginEdit, row, column) & fl::kReplyReject || !StillFocused(row, column)) return false;
    FLEditorRequest req;
    req.id = fl::kEditId;
    req.text = text;
    req.multiLine = m_viewport.LinesPerRow() >= 2;
    return LaunchEditor(req);
}

// The cell's button: the owner hears of it and may fill the cell with text and data.
void CFListModel::PressCellButton(FLHandle row, int column)
{
    FL_NOTIFYINFO record = MakeRecord(fl::kNotifyButton, row, column);
    const int reply = Notify(fl::kNotifyButton, row, column, &record);
    if (!(reply & fl::kReplyReject) && m_tree.Has(row) && column < GetColumnCount()) {
        TakeFocus();
        XFList_Item& cell = Cell(row, column);
        cell.text = record.text;
        cell.data = record.data;
        RedrawLineOf(row);
    }
}

// Hands the drop-down its current choice (the cell's, or the typed character in an editable
// one), asks the owner, then opens it; false as for the edit box.
bool CFListModel::OpenDropDown(FLHandle row, int column, int action, int key)
{
    const int kind = m_edit.Kind();
    const int profile = Cell(row, column).profile;
    FL_NOTIFYINFO record = MakeRecord(fl::kNotifyBeginCombo, row, column);
    if (kind == 0x1a && FLEditState::OpensEditor(action, key))
        SetControlProfileText(profile, ToUtf8(static_cast<char32_t>(key)), 0);
    else
        SetControlProfileText(profile, record.text, record.data);
    if (Notify(fl::kNotifyBeginCombo, row, column, &record) & fl::kReplyReject || !StillFocused(row, column))
        return false;
    const XFList_ControlProfile& p = m_profiles.At(Cell(row, column).profile);
    FLEditorRequest req;
    req.id = fl::kComboId;
    req.items = &p.items;
    req.text = p.text;
    req.value = p.value;
    req.sorted = (p.flags & fl::kSortedList) != 0;
    req.editable = kind == 0x1a;
    req.selectionHeight = m_viewport.LineHeight() + 3;
    req.dropHeight = req.selectionHeight * 10;
    return LaunchEditor(req);
}

// The owner may delete the row, drop columns or move the focus while it is asked.
bool CFListModel::StillFocused(FLHandle row, int column) const
{
    return m_tree.Has(row) && column < GetColumnCount() && m_focus.Row() == row;
}

// Has the view open the editor of the request over the editing cell; false when it could not.
bool CFListModel::LaunchEditor(FLEditorRequest& req)
{
    req.row = m_edit.Row();
    req.column = m_edit.Column();
    GetEditorRect(&req.rect);
    m_edit.SetOpen(true);
    if (!CreateEditor(req)) {
        m_edit.SetOpen(false);
        return false;
    }
    RedrawLineOf(req.row);
    return true;
}

int CFListModel::EndEdit(int key, FL_EDITRESULT& end)
{
    if (end.hdr.id != fl::kEditId && end.hdr.id != fl::kComboId) return 0;
    if (m_edit.Row() == 0 || m_edit.Column() < 0 || IsNotifying()) return 0;
    m_edit.SetOpen(false);
    const FLHandle row = end.row;
    const int column = end.column;
    const bool cellExists = m_tree.Has(row) && column >= 0 && column < GetColumnCount();
    int reply = 0;
    if (cellExists && FLEditState::HasEditor(m_edit.Kind())) {
        const bool dropDown = FLEditState::IsDropDown(m_edit.Kind());
        if (key == fl::kKeyEnter || key == fl::kKeyTab) {
            FL_NOTIFYINFO record = MakeRecord(fl::kNotifyEndEdit, row, column);
            record.text = end.text;
            if (dropDown) record.data = end.data;
            reply = Notify(fl::kNotifyEndEdit, row, column, &record);
            // The owner may have deleted the row or moved on while it was asked.
            if (m_edit.Row() == 0 || !m_tree.Has(row) || column >= GetColumnCount()) return 0;
            if (reply & fl::kReplyKeepEditor) m_edit.SetOpen(true);
            if (!(reply & fl::kReplyReject)) {
                XFList_Item& cell = Cell(row, column);
                cell.text = record.text;
                if (dropDown) cell.data = record.data;
            }
            RedrawLineOf(row);
            if (reply & fl::kReplyKeepEditor) return reply;
            if (key == fl::kKeyTab) {
                m_edit.Forget();
                m_edit.ChainTab();
                OnKeyDown(fl::kKeyTab);
                return 0;
            }
        } else {
            RedrawLineOf(row);
        }
    }
    m_edit.Forget();
    return reply;
}

FLPasteOutcome CFListModel::PasteText(const std::string& text)
{
    FLPasteOutcome out;
    const std::vector<std::vector<std::string>> lines = SplitBlock(text);
    for (const auto& fields : lines) out.values += static_cast<int>(fields.size());
    const FLHandle focus = m_focus.Row();
    const int column = m_focus.Column();
    if (IsNotifying() || m_edit.IsOpen() || focus == 0 || column < 0) return out;
    const int first = Row(focus).line;
    // Lines past the grid's last are only counted: a long paste costs no more than the grid holds.
    for (std::size_t i = 0; i < lines.size() && first + static_cast<int>(i) < GetItemCount(); ++i) {
        const FLHandle row = GetLineRow(first + static_cast<int>(i));
        for (std::size_t j = 0; j < lines[i].size() && column + static_cast<int>(j) < GetColumnCount(); ++j) {
            const int c = column + static_cast<int>(j);
            if (!TakesPaste(row, c)) continue;
            // The first refusal ends the paste: a column with decimal commas would otherwise
            // bring one refusal message per row.
            if (!CommitPasted(row, c, lines[i][j])) return out;
            ++out.taken;
        }
    }
    return out;
}

std::string CFListModel::CopyText() const
{
    const FLHandle row = m_focus.Row();
    if (row == 0 || !m_tree.Has(row) || GetColumnCount() == 0) return {};
    if (m_focus.Column() >= 0) return Cell(row, std::min(m_focus.Column(), GetColumnCount() - 1)).text;
    std::string line;
    for (int c = 0; c < GetColumnCount(); ++c) line += (c > 0 ? "\t" : "") + Cell(row, c).text;
    return line;
}

// A pasted value goes through the owner as a typed one does: it may refuse the cell's editor
// (1229, 1232) or the text (1230), and it keeps its page's state (modified, bands) up to date.
bool CFListModel::TakesPaste(FLHandle row, int column) const
{
    if (!m_tree.Has(row) || column >= GetColumnCount()) return false;
    // A drop-down list takes only its own items, which some owners fill for the focus row alone.
    const int kind = static_cast<int>(CellFlags(row, column) & fl::kKindMask);
    return kind == 0x08 || kind == 0x0a || kind == 0x1a;
}

bool CFListModel::CommitPasted(FLHandle row, int column, const std::string& text)
{
    if (!TakesPaste(row, column)) return false;
    const int kind = static_cast<int>(CellFlags(row, column) & fl::kKindMask);
    const bool editBox = kind == 0x08 || kind == 0x0a;
    if (Notify(editBox ? fl::kNotifyBeginEdit : fl::kNotifyBeginCombo, row, column) & fl::kReplyReject) return false;
    if (!m_tree.Has(row) || column >= GetColumnCount()) return false;
    FL_NOTIFYINFO record = MakeRecord(fl::kNotifyEndEdit, row, column);
    record.text = text;
    if (!editBox) {
        // As the drop-down reports it: an item's text with its data, other text with 0.
        record.data = 0;
        for (const FL_COMBOITEM& item : m_profiles.At(Cell(row, column).profile).items)
            if (item.text == text) {
                record.data = item.data;
                break;
            }
    }
    if (Notify(fl::kNotifyEndEdit, row, column, &record) & fl::kReplyReject) return false;
    if (!m_tree.Has(row) || column >= GetColumnCount()) return false;
    XFList_Item& cell = Cell(row, column);
    cell.text = record.text;
    if (!editBox) cell.data = record.data;
    RedrawLineOf(row);
    return true;
}

FLFocusPlace CFListModel::FocusPlace() const
{
    const FLHandle focus = m_focus.Row();
    FLFocusPlace at;
    at.hasRow = focus != 0;
    at.line = focus != 0 ? Row(focus).line : -1;
    at.column = m_focus.Column();
    at.lineCount = GetItemCount();
    at.lastColumn = GetColumnCount() - 1;
    at.perPage = GetCountPerPage();
    return at;
}

bool CFListModel::TabMovesInside(bool backwards) const
{
    if (GetItemCount() == 0 || GetColumnCount() == 0) return false;
    return FLFocus::MoveForKey(fl::kKeyTab, backwards ? fl::kModShift : 0u, FocusPlace()).kind != FLFocusMove::kStay;
}

void CFListModel::NavigateKey(int key)
{
    const FLHandle focus = m_focus.Row();
    const FLFocusMove move = FLFocus::MoveForKey(key, KeyModifiers(), FocusPlace());
    switch (move.kind) {
    case FLFocusMove::kSameRow: MoveFocusTo(focus, move.column); break;
    case FLFocusMove::kToLine: MoveFocusTo(GetLineRow(move.line), move.column); break;
    case FLFocusMove::kFirstOnScreen: MoveFocusTo(GetNextRow(0, fl::kFirstOnScreen), move.column); break;
    case FLFocusMove::kLastOnScreen: MoveFocusTo(GetNextRow(0, fl::kLastOnScreen), move.column); break;
    case FLFocusMove::kExpand: SetRowCollapsed(focus, 0); break;
    case FLFocusMove::kCollapse: SetRowCollapsed(focus, 1); break;
    case FLFocusMove::kStay: break;
    }
}

void CFListModel::OnKeyDown(int key)
{
    if (IsNotifying()) return;
    // Without a cell to go to, Tab leaves the grid, also from an edit: the cell was stored.
    if (key == fl::kKeyTab) {
        const bool backwards = (KeyModifiers() & fl::kModShift) != 0;
        if (!TabMovesInside(backwards) && PassTabOn(backwards)) {
            m_edit.BreakChain();
            return;
        }
    }
    const bool hadFocusRow = m_focus.Row() != 0;
    // Delete empties the focus cell as an edit to nothing would, the owner asked as for typing.
    if (key == fl::kKeyDelete && hadFocusRow && m_focus.Column() >= 0 && !m_edit.IsOpen() &&
        m_focus.Column() < GetColumnCount() && !Cell(m_focus.Row(), m_focus.Column()).text.empty()) {
        CommitPasted(m_focus.Row(), m_focus.Column(), std::string());
        return;
    }
    NavigateKey(key);
    if (hadFocusRow) ProcessEditAction(fl::kActKeyDown, key);
    m_edit.BreakChain();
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
    // An editor its owner kept open for correction stays, with its text and its cell: moving the
    // focus now would throw the typed text away.
    if (HasEditor()) return;
    FLHandle row = 0;
    int column = -1;
    if (!HitTest(x, y, &row, &column)) return;
    FLRect part;
    if (column == GetTreeColumn() && GetCellRect(row, column, fl::kPartTreeButton, &part) && part.contains(x, y)) {
        SetRowCollapsed(row, IsRowCollapsed(row) ? 0 : 1);
        return;
    }
    const bool hadFocus = m_focus.Is(row, column);
    SetFocusCell(row, column, 1);
    if (IsFullRowSelect() || !m_tree.Has(row) || column >= GetColumnCount()) return;
    // Scrolling the cell into view may have moved it under the point.
    const std::uint32_t flags = CellFlags(row, column);
    if ((flags & fl::kCheckBox) && GetCellRect(row, column, fl::kPartCheckBox, &part) && part.contains(x, y)) {
        FL_NOTIFYINFO record = MakeRecord(fl::kNotifyCheck, row, column);
        if (flags & fl::kClickToggles) record.check = record.check == 0 ? 1 : 0;
        const int reply = Notify(fl::kNotifyCheck, row, column, &record);
        if (!(reply & fl::kReplyReject) && m_tree.Has(row) && column < GetColumnCount())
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
    XFList_Column& c = m_columns.At(column);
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
    XFList_Column& c = m_columns.At(column);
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
