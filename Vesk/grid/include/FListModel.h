// Qt-free model of the editable tree grid: rows, cells, control profiles, lines, focus, editing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// A row handle: opaque, non-zero, valid until the row is deleted. 1 is the root, 0 no row.
using FLHandle = std::uint32_t;
// The owner's value of a cell or list item; wide enough for a time (seconds or a FILETIME).
using FLData = std::int64_t;
// 0x00BBGGRR, or one of the markers below.
using FLColor = std::uint32_t;

namespace fl {
constexpr FLHandle kNoRow = 0;
constexpr FLHandle kRoot = 1;

constexpr FLColor kInherit = 0x100000;
constexpr FLColor kHighlight = 0x200000;
constexpr FLColor kUnchanged = 0x300000;   // argument of SetColors only
// The list's own colours before anyone sets them: the window colours. Outside the 24 colour
// bits, so no RGB value can be taken for it (unlike the three markers above).
constexpr FLColor kListDefault = 0x1000000;

// Control profile flags.
constexpr std::uint32_t kEditorButton = 0x02;
constexpr std::uint32_t kCheckBox = 0x04;
constexpr std::uint32_t kTextEditable = 0x08;
constexpr std::uint32_t kList = 0x10;
constexpr std::uint32_t kSortedList = 0x20;
constexpr std::uint32_t kClickToggles = 0x40;
constexpr std::uint32_t kPlusButton = 0x80;
constexpr std::uint32_t kKindMask = 0x1a;

// Insert positions (any other value is the sibling after which the row goes).
constexpr FLHandle kAppend = 2;
constexpr FLHandle kFirst = 3;
constexpr FLHandle kFirstSorted = 4;

// Column formats of InsertColumn.
constexpr int kFormatLeft = 0;
constexpr int kFormatRight = 1;
constexpr int kFormatCenter = 2;

// Options.
constexpr unsigned kOptFullRow = 1;
constexpr unsigned kOptNoIndent = 2;

// List extended styles the grid looks at.
constexpr unsigned kExGridLines = 0x01;
constexpr unsigned kExFullRowSelect = 0x20;

// SetColors targets.
constexpr int kColorList = 0x80;
constexpr int kColorColumn = 0x100;
constexpr int kColorRow = 0x200;
constexpr int kColorSelectedRow = 0x400;
constexpr int kColorFocusCell = 0x800;

// Tree relations of GetNextRow.
enum Relation : int {
    kFirstChild = 301, kLastChild, kNextSibling, kNextLine, kPrevSibling, kPrevLine, kParent,
    kVisibleSelfOrAncestor, kTopLevelAncestor, kFirstOnScreen = 311, kLastOnScreen
};

// Cell parts of GetCellRect.
enum Part : int {
    kPartCell = 201, kPartContent, kPartTreeButton, kPartCheckBox, kPartImage, kPartText,
    kPartEditorButton, kPartTextNoButton, kPartLine, kPartTopLine, kPartLinesArea, kPartColumnArea
};

// Notification codes sent to the owner, and the editors' end record.
enum Code : int {
    kNotifyCollapse = 1225, kNotifyCheck, kNotifyDelete, kNotifyFocus, kNotifyBeginEdit,
    kNotifyEndEdit, kNotifyButton, kNotifyBeginCombo, kEditEnded = 1244
};
constexpr int kReplyReject = 1;
constexpr int kReplyKeepEditor = 2;

// Editor identifiers.
constexpr int kEditId = 501;
constexpr int kComboId = 502;

// Actions of ProcessEditAction: the message that caused them.
constexpr int kActKeyDown = 0x100;
constexpr int kActChar = 0x102;
constexpr int kActLButtonDown = 0x201;
constexpr int kActLButtonDblClk = 0x203;

// Key codes as the actions carry them.
constexpr int kKeyTab = 9;
constexpr int kKeyEnter = 13;
constexpr int kKeyEscape = 27;
constexpr int kKeySpace = 32;
constexpr int kKeyPageUp = 33;
constexpr int kKeyPageDown = 34;
constexpr int kKeyEnd = 35;
constexpr int kKeyHome = 36;
constexpr int kKeyLeft = 37;
constexpr int kKeyUp = 38;
constexpr int kKeyRight = 39;
constexpr int kKeyDown = 40;
constexpr int kKeyDelete = 46;
constexpr int kKeyPadPlus = 0x6b;
constexpr int kKeyPadMinus = 0x6d;
constexpr int kKeyF2 = 0x71;

// Modifier state reported by the view.
constexpr unsigned kModShift = 1;
constexpr unsigned kModCtrl = 2;
constexpr unsigned kModAlt = 4;
} // namespace fl

struct FLRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool empty() const { return right <= left || bottom <= top; }
    bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    bool operator==(const FLRect&) const = default;
};

struct FL_COMBOITEM {
    std::string text;
    FLData data = 0;
};

struct XFList_Item {
    std::string text;
    int image = -1;
    int profile = -1; // -1: the grid's default profile
    FLData data = 0;
    int check = 0;    // 0 unchecked, 1 checked, 2 third state
};

struct XFList_Column {
    int profile = -1;
    int align = 0;          // 0 left, 1 centre, 2 right
    int sortDescending = 0; // direction of the next header-click sort
    FLColor background = fl::kInherit;
    FLColor text = fl::kInherit;
    int width = -1;         // last width set through the heading, -1 until then
    // What the heading shows: its text and the width the column has on screen.
    std::string heading;
    int shownWidth = 0;
    int format = fl::kFormatLeft;
};

struct XFList_ControlProfile {
    std::uint32_t flags = 0;
    int checkedImage = -1, uncheckedImage = -1, thirdImage = -1; // -1: the system check box
    std::string text; // current choice handed to a drop-down when it opens
    FLData value = 0;
    std::vector<FL_COMBOITEM> items;
};

struct XFList_Row {
    std::vector<XFList_Item> cells;
    std::vector<FLHandle> children; // display order
    int collapsed = 1;
    int level = 0;
    int line = -1; // -1 while hidden
    int bold = 0;
    FLColor background = fl::kInherit;
    FLColor text = fl::kInherit;
    FLHandle handle = 0;
    FLHandle parent = 0;
};

class CFListModel;

struct FL_NMHDR {
    const CFListModel* grid = nullptr;
    int id = 0;
    int code = 0;
};

// What the owner receives with every notification; it may change text, data and check.
struct FL_NOTIFYINFO {
    FL_NMHDR hdr;
    FLHandle row = 0;
    int column = -1;
    std::string text;
    FLData data = 0;
    int collapsed = 0;
    int check = 0;
    int profile = -1;
};

// How an editor reports its end to the grid.
struct FL_EDITRESULT {
    FL_NMHDR hdr;   // id 501 edit box, 502 drop-down; code 1244
    std::string text;
    FLData data = 0; // chosen item's data; 0 for typed text
    FLHandle row = 0;
    int column = -1;
    int key = fl::kKeyEnter; // 13 commit, 9 commit and move on, 27 cancel
};

// Parameters of an editor the grid asks its view to open.
struct FLEditorRequest {
    int id = fl::kEditId;
    FLHandle row = 0;
    int column = -1;
    FLRect rect;
    std::string text;
    FLData value = 0;
    bool multiLine = false;                       // edit box
    const std::vector<FL_COMBOITEM>* items = nullptr; // drop-down; the profile's array, not owned
    bool sorted = false;
    bool editable = false;
    int selectionHeight = 0;
    int dropHeight = 0;
};

// The grid's model. Everything the list control of the original did for the grid (lines, their
// row handles, the top line, scrolling, extended styles) is kept here too; a view draws it and
// feeds it input through the On... entries. Used from one thread only.
class CFListModel {
public:
    using CompareFn = std::function<int(CFListModel& grid, int column, FLHandle a, FLHandle b)>;
    using NotifyFn = std::function<int(FL_NOTIFYINFO& info)>;

    CFListModel();
    virtual ~CFListModel();
    CFListModel(const CFListModel&) = delete;
    CFListModel& operator=(const CFListModel&) = delete;

    // 1: a left click on a heading sorts by that column.
    int m_bHeaderSort = 1;

    // Owner side.
    void SetNotifyHandler(NotifyFn handler) { m_notify = std::move(handler); }
    void SetControlId(int id) { m_controlId = id; }
    int GetControlId() const { return m_controlId; }
    void SetCompareFunction(CompareFn compare);
    bool IsNotifying() const { return m_notifyDepth > 0; }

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
    int GetColumnCount() const { return static_cast<int>(m_columns.size()); }
    std::string GetColumnHeading(int column) const;
    void SetColumnHeading(int column, const std::string& text);
    int GetColumnWidth(int column) const;
    int GetColumnAlign(int column) const; // 0 left, 1 centre, 2 right
    void SetColumnWidth(int column, int width);
    int GetTreeColumn() const { return m_treeColumn; }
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
    FLHandle GetFocusRow() const { return m_focusRow; }
    int GetFocusColumn() const { return m_focusColumn; }
    void SetFocusCell(FLHandle row, int column, int ensureVisible);
    int EnsureCellVisible(FLHandle row, int column);
    void SetFullRowSelect(int on);
    int IsFullRowSelect() const { return (m_options & fl::kOptFullRow) != 0; }
    void ModifyOptions(unsigned remove, unsigned add, unsigned mask = 0);
    unsigned GetOptions() const { return m_options; }
    void GetTreeButtonImages(int* collapsed, int* expanded) const;
    void SetTreeButtonImages(int collapsed, int expanded);
    int GetRowLines() const { return m_linesPerRow; }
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
    int GetItemCount() const { return static_cast<int>(m_lines.size()); }
    FLHandle GetLineRow(int line) const; // the item data of a line: the row shown on it
    FLHandle GetItemData(int line) const { return GetLineRow(line); }
    int GetTopIndex() const { return m_topLine; }
    int GetCountPerPage() const;
    unsigned GetExtendedStyle() const { return m_exStyle; }
    void SetExtendedStyle(unsigned style);
    bool HasHeading() const { return m_hasHeading; }
    void SetHasHeading(bool on);
    int GetImageCount() const { return m_imageCount; }
    int GetLineHeight() const { return m_lineHeight; }
    // Colour resolution for a background (true) or a text; row 0 and column -1 mean none.
    FLColor ResolveColor(bool background, FLHandle row, int column) const;
    FLColor GetListTextColor() const { return m_listText; }
    FLColor GetListBackgroundColor() const { return m_listBackground; }
    int GetScrollX() const { return m_scrollX; }
    int GetTotalWidth() const;
    int GetClientWidth() const { return m_clientWidth; }
    int GetClientHeight() const { return m_clientHeight; }

    // Editing.
    int ProcessEditAction(int action, int key, FL_EDITRESULT* end = nullptr);
    bool HasEditor() const { return m_editorOpen; }
    FLHandle GetEditRow() const { return m_editRow; }
    int GetEditColumn() const { return m_editColumn; }
    int GetEditorKind() const { return m_editKind; }
    // Where the editor of the editing cell sits: the text area without the button, one pixel
    // down, for an edit box; the text area moved up 2 pixels for a drop-down. 0 when the
    // editing cell is not on screen.
    int GetEditorRect(FLRect* rect) const;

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
    XFList_Row& Row(FLHandle h);
    const XFList_Row& Row(FLHandle h) const;
    XFList_Item& Cell(FLHandle row, int column);
    const XFList_Item& Cell(FLHandle row, int column) const;
    void CheckColumn(int column) const;
    XFList_ControlProfile& Profile(int profile);
    const XFList_ControlProfile& Profile(int profile) const;
    std::uint32_t CellFlags(FLHandle row, int column) const;
    int TextColumn() const { return m_treeColumn < 0 ? 0 : m_treeColumn; }

    void ShowRow(FLHandle h);
    void HideRow(FLHandle h);
    void Renumber(int from);
    void SortChildren(FLHandle parent, int column, bool descending);
    void SortRecursive(FLHandle parent, int column, bool descending);
    bool IsAncestorOrSelf(FLHandle ancestor, FLHandle row) const;
    int PositionInParent(FLHandle h) const;

    void RedrawLineOf(FLHandle row);
    void RedrawEverything();
    void RefitAutoSized() { AutoSizeColumn(-1); }
    FLRect LineRect(int line) const;
    int ColumnLeft(int column) const;
    int ButtonSize() const { return m_lineHeight + 4; }
    int EditorButtonSize() const;
    bool IsFocusCell(FLHandle row, int column) const;
    void ClampScroll();

    int Notify(int code, FLHandle row, int column, FL_NOTIFYINFO* out = nullptr);
    FL_NOTIFYINFO MakeRecord(int code, FLHandle row, int column) const;
    int EndEdit(int key, FL_EDITRESULT& end);
    void DiscardEditor();
    void MoveFocusTo(FLHandle row, int column) { SetFocusCell(row, column, 1); }
    void NavigateKey(int key);

    CompareFn m_compare;
    NotifyFn m_notify;
    int m_controlId = 0;
    int m_notifyDepth = 0;
    int m_redrawLock = 0;
    XFList_ControlProfile m_defaultProfile;
    std::vector<std::unique_ptr<XFList_ControlProfile>> m_profiles;

    bool m_editorOpen = false;
    int m_editKind = 0;
    FLHandle m_editRow = 0;
    int m_editColumn = -1;
    int m_chainedKey = 0;

    std::vector<XFList_Column> m_columns;
    std::unordered_map<FLHandle, std::unique_ptr<XFList_Row>> m_rows;
    FLHandle m_nextHandle = 0x10; // clear of the root and of the insert positions 2 to 4
    XFList_Row m_root;

    FLHandle m_focusRow = 0;
    int m_focusColumn = -1;
    FLColor m_selectedBackground = fl::kHighlight, m_selectedText = fl::kHighlight;
    FLColor m_focusBackground = fl::kHighlight, m_focusText = fl::kHighlight;
    FLColor m_listBackground = fl::kListDefault, m_listText = fl::kListDefault;

    int m_lineHeight = 0;
    int m_collapsedImage = -1, m_expandedImage = -1;
    unsigned m_options = fl::kOptFullRow;
    int m_linesPerRow = 1;
    int m_treeColumn = -1;

    // The list control's own state.
    std::vector<FLHandle> m_lines;
    unsigned m_exStyle = 0;
    bool m_hasHeading = true;
    int m_imageCount = 0;
    int m_topLine = 0;
    int m_scrollX = 0;
    int m_clientWidth = 0;
    int m_clientHeight = 0;
};
