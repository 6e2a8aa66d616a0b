// Qt-free model of the editable tree grid: rows, cells, control profiles, lines, focus, editing.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "FLColors.h"
#include "FLColumns.h"
#include "FLEditState.h"
#include "FLFocus.h"
#include "FLNotifier.h"
#include "FLProfiles.h"
#include "FLRowTree.h"
#include "FLViewport.h"
#include "FListTypes.h"

// The grid's model. Everything the list control of the original did for the grid (lines, their
// row handles, the top line, scrolling, extended styles) is kept here too; a view draws it and
// feeds it input through the On... entries. Used from one thread only. The state lives in parts
// with one job each (row tree, columns, profiles, viewport, focus, editing, colours, owner);
// this class ties them together and tells the view what to redraw.
class CFListModel {
public:
    using CompareFn = std::function<int(CFListModel& grid, int column, FLHandle a, FLHandle b)>;
    using NotifyFn = FLNotifier::Handler;

    CFListModel();
    virtual ~CFListModel();
    CFListModel(const CFListModel&) = delete;
    CFListModel& operator=(const CFListModel&) = delete;

    // 1: a left click on a heading sorts by that column.
    int m_bHeaderSort = 1;

    // Owner side.
    void SetNotifyHandler(NotifyFn handler) { m_notifier.SetHandler(std::move(handler)); }
    void SetControlId(int id) { m_notifier.SetControlId(id); }
    int GetControlId() const { return m_notifier.ControlId(); }
    void SetCompareFunction(CompareFn compare);
    bool IsNotifying() const { return m_notifier.IsNotifying(); }

    // Control profiles; -1 addresses the default profile.
    int AddControlProfile(std::uint32_t flags);
    std::uint32_t GetControlProfileFlags(int profile) const;
    void SetControlProfileFlags(int profile, std::uint32_t flags);
    void GetControlProfileCheckImages(int profile, int* checked, int* unchecked, int* third) const;
    void SetControlProfileCheckImages(int profile, int checked, int unchecked, int third);
    void AddControlProfileComboItem(int profile, const std::string& text, FLData data);
    std::vector<FL_COMBOITEM>& GetControlProfileComboItems(int profile);
    std::string GetControlProfileText(int profile) const;
    FLData GetControlProfileValue(int profile) const;
    void SetControlProfileText(int profile, const std::string& text, FLData value);

    // Columns.
    int InsertColumn(int column, const std::string& heading, int width, int format = fl::kFormatLeft, int profile = -1);
    void DeleteColumn(int column);
    int GetColumnCount() const { return m_columns.Count(); }
    std::string GetColumnHeading(int column) const;
    void SetColumnHeading(int column, const std::string& text);
    int GetColumnWidth(int column) const;
    int GetColumnAlign(int column) const; // 0 left, 1 centre, 2 right
    void SetColumnWidth(int column, int width);
    int GetTreeColumn() const { return m_columns.TreeColumn(); }
    void SetTreeColumn(int column);

    // Rows.
    FLHandle InsertRow(FLHandle parent, FLHandle position, const std::string& text, int image = -1, int profile = -1);
    void DeleteRow(FLHandle row);
    void DeleteAllRows() { DeleteRow(fl::kRoot); }
    int GetChildCount(FLHandle row) const;
    FLHandle GetChildRow(FLHandle row, int index) const;
    FLHandle GetNextRow(FLHandle row, int relation) const;
    int GetRowIndex(FLHandle row) const;
    int GetRowLevel(FLHandle row) const;
    int IsRowCollapsed(FLHandle row) const;
    void SetRowCollapsed(FLHandle row, int collapsed);
    void SwapRows(FLHandle a, FLHandle b);
    // Swaps the focus row with its previous (up) or next sibling; false, with nothing changed,
    // when no row has the focus or it has no such sibling.
    bool MoveFocusRow(bool up);
    // Deletes the focus row with its children; false, with nothing deleted, when no row has the
    // focus.
    bool DeleteFocusRow();
    int IsRowBold(FLHandle row) const;
    void SetRowBold(FLHandle row, int bold);
    FLHandle FindRow(FLHandle parent, FLHandle start, int column, const std::string& text, int ignoreCase) const;
    void RedrawRow(FLHandle row);

    // Cells.
    std::string GetItemText(FLHandle row, int column) const;
    void SetItemText(FLHandle row, int column, const std::string& text);
    int GetItemImage(FLHandle row, int column) const;
    void SetItemImage(FLHandle row, int column, int image);
    FLData GetItemData(FLHandle row, int column) const;
    void SetItemData(FLHandle row, int column, FLData data);
    int GetItemCheck(FLHandle row, int column) const;
    void SetItemCheck(FLHandle row, int column, int state);
    int GetItemControlProfile(FLHandle row, int column) const;
    void SetItemControlProfile(FLHandle row, int column, int profile);
    void SetRowControlProfiles(FLHandle row, const std::vector<int>& profiles);

    // Focus, options, appearance.
    FLHandle GetFocusRow() const { return m_focus.Row(); }
    int GetFocusColumn() const { return m_focus.Column(); }
    void SetFocusCell(FLHandle row, int column, int ensureVisible);
    int EnsureCellVisible(FLHandle row, int column);
    void SetFullRowSelect(int on);
    int IsFullRowSelect() const { return (m_options & fl::kOptFullRow) != 0; }
    void ModifyOptions(unsigned remove, unsigned add, unsigned mask = 0);
    unsigned GetOptions() const { return m_options; }
    void GetTreeButtonImages(int* collapsed, int* expanded) const;
    void SetTreeButtonImages(int collapsed, int expanded);
    int GetRowLines() const { return m_viewport.LinesPerRow(); }
    void SetRowLines(int lines);
    void SetColors(int target, FLHandle row, int column, FLColor text, FLColor background);
    int GetCellRect(FLHandle row, int column, int part, FLRect* rect, int cellRelative = 0) const;
    int HitTest(int x, int y, FLHandle* row, int* column) const;
    void SortColumn(int column, int descending);
    int GetRowHeight(int fromLine = 0) const;
    void AutoSizeColumn(int column);
    void LockRedraw(int unlock = 0, int force = 0);
    bool IsRedrawLocked() const { return m_redrawLock >= 1; }

    // What the list control itself offers its owners.
    int GetItemCount() const { return m_tree.LineCount(); }
    FLHandle GetLineRow(int line) const; // the item data of a line: the row shown on it
    FLHandle GetItemData(int line) const { return GetLineRow(line); }
    int GetTopIndex() const { return m_viewport.TopLine(); }
    int GetCountPerPage() const;
    unsigned GetExtendedStyle() const { return m_exStyle; }
    void SetExtendedStyle(unsigned style);
    bool HasHeading() const { return m_hasHeading; }
    void SetHasHeading(bool on);
    int GetImageCount() const { return m_imageCount; }
    int GetLineHeight() const { return m_viewport.LineHeight(); }
    // Colour resolution for a background (true) or a text; row 0 and column -1 mean none.
    FLColor ResolveColor(bool background, FLHandle row, int column) const;
    FLColor GetListTextColor() const { return m_colors.List(false); }
    FLColor GetListBackgroundColor() const { return m_colors.List(true); }
    int GetScrollX() const { return m_viewport.ScrollX(); }
    int GetTotalWidth() const;
    int GetClientWidth() const { return m_viewport.ClientWidth(); }
    int GetClientHeight() const { return m_viewport.ClientHeight(); }

    // Editing.
    int ProcessEditAction(int action, int key, FL_EDITRESULT* end = nullptr);
    bool HasEditor() const { return m_edit.IsOpen(); }
    FLHandle GetEditRow() const { return m_edit.Row(); }
    int GetEditColumn() const { return m_edit.Column(); }
    int GetEditorKind() const { return m_edit.Kind(); }
    // Where the editor of the editing cell sits: the text area without the button, one pixel
    // down, for an edit box; the text area moved up 2 pixels for a drop-down. 0 when the
    // editing cell is not on screen.
    int GetEditorRect(FLRect* rect) const;
    // A block copied from a spreadsheet (lines of tab-separated values) pasted at the focus cell:
    // each value goes to the cell as far below and to the right of it, as if typed there and
    // committed, so the owner checks and stores it as it does an edit. Values without a cell or
    // for a cell that takes no typing are not taken; the first value the owner refuses ends the
    // paste. Nothing while an editor is open or without a focus cell.
    FLPasteOutcome PasteText(const std::string& text);
    // What a copy takes from the grid: the focus cell's text as the cell shows it, or in full-row
    // selection the focus row's texts separated by tabs, as a spreadsheet pastes them; empty
    // without a focus row.
    std::string CopyText() const;

    // Input from the view, in client coordinates (the area below the heading).
    void OnKeyDown(int key);
    void OnChar(char32_t ch);
    void OnLButton(int x, int y, bool doubleClick);
    void OnContextMenu(int x, int y);
    void OnHeadingClick(int column);
    void OnHeadingDividerDoubleClick(int column);
    void OnHeadingWidthChanging(int column, int width);
    void OnScroll(bool horizontal, bool thumbOrEnd);
    // The view reports its client size and scroll position (top line, horizontal pixels).
    void SetViewport(int clientWidth, int clientHeight);
    void SetScrollPosition(int topLine, int scrollX);
    // The view measured its font again (font height plus external leading).
    void SetLineHeight(int lineHeight);
    void SetImageCount(int count);

protected:
    // The view's side. Defaults do nothing, so the model runs alone in tests.
    virtual void InvalidateLine(int /*line*/) {}
    virtual void InvalidateAll() {}
    virtual void LinesChanged() {}
    virtual void ColumnsChanged() {}
    virtual void ScrollPositionChanged() {}
    virtual void RepaintBelowLastLine() {}
    virtual void RepaintColumnBelowLastLine(int /*column*/) {}
    virtual void TakeFocus() {}
    // A Tab (Shift+Tab when `backwards`) that reaches no cell from the focus cell, at the last cell
    // (the first) or in a grid without cells: true when the view hands the keyboard on to the next
    // input of its window. A grid on its own keeps it, and a chained Tab opens the cell again.
    virtual bool PassTabOn(bool /*backwards*/) { return false; }
    virtual unsigned KeyModifiers() const { return 0; }
    virtual int TextWidth(const std::string& text, bool /*bold*/) const { return static_cast<int>(text.size()) * 7; }
    // Creates the editor window; false when it could not be made.
    virtual bool CreateEditor(const FLEditorRequest& /*request*/) { return false; }
    // Throws the editor window away without asking it for its end record.
    virtual void DestroyEditor() {}
    virtual void ContextMenuToOwner(int /*x*/, int /*y*/) {}
    // Drawing is switched off while the redraw lock is held and on again when it is released.
    virtual void RedrawSwitched(bool /*on*/) {}

private:
    XFList_Row& Row(FLHandle h) { return m_tree.Row(h); }
    const XFList_Row& Row(FLHandle h) const { return m_tree.Row(h); }
    XFList_Item& Cell(FLHandle row, int column);
    const XFList_Item& Cell(FLHandle row, int column) const;
    std::uint32_t CellFlags(FLHandle row, int column) const { return m_profiles.FlagsOf(Cell(row, column).profile); }

    // Showing and hiding rows on lines, with what the view must redraw.
    void ShowRow(FLHandle h);
    void HideRow(FLHandle h);
    void LinesMoved(int from);
    void SortChildren(FLHandle parent, int column, bool descending);
    void SortRecursive(FLHandle parent, int column, bool descending);

    void RedrawLineOf(FLHandle row);
    void RedrawEverything();
    void RefitAutoSized() { AutoSizeColumn(-1); }
    FLRect LineRect(int line) const { return m_viewport.LineRect(line, GetTotalWidth()); }
    int ColumnLeft(int column) const { return m_columns.Left(column) - m_viewport.ScrollX(); }
    int ButtonSize() const { return m_viewport.LineHeight() + 4; }
    int EditorButtonSize() const;
    void ClampScroll() { m_viewport.Clamp(GetTotalWidth(), GetItemCount()); }

    int Notify(int code, FLHandle row, int column, FL_NOTIFYINFO* out = nullptr);
    FL_NOTIFYINFO MakeRecord(int code, FLHandle row, int column) const;
    bool OpenEditBox(FLHandle row, int column, const std::string& text);
    void PressCellButton(FLHandle row, int column);
    bool OpenDropDown(FLHandle row, int column, int action, int key);
    bool StillFocused(FLHandle row, int column) const;
    bool LaunchEditor(FLEditorRequest& req);
    int EndEdit(int key, FL_EDITRESULT& end);
    bool TakesPaste(FLHandle row, int column) const;
    bool CommitPasted(FLHandle row, int column, const std::string& text);
    void DiscardEditor();
    void MoveFocusTo(FLHandle row, int column) { SetFocusCell(row, column, 1); }
    void NavigateKey(int key);
    FLFocusPlace FocusPlace() const;
    bool TabMovesInside(bool backwards) const;

    FLRowTree m_tree;
    FLColumns m_columns;
    FLProfiles m_profiles;
    FLViewport m_viewport;
    FLFocus m_focus;
    FLEditState m_edit;
    FLColors m_colors;
    FLNotifier m_notifier;
    CompareFn m_compare;
    int m_redrawLock = 0;

    int m_collapsedImage = -1, m_expandedImage = -1;
    unsigned m_options = fl::kOptFullRow;
    // The list control's own state.
    unsigned m_exStyle = 0;
    bool m_hasHeading = true;
    int m_imageCount = 0;
};

// How the program's lists of texts behave: grid lines and full-row selection, cell focus, no
// sorting on a heading click.
void SetupTextGrid(CFListModel* grid);
