// The grid's value types and constants: handles, cells, rows, columns, profiles, the notification
// and editor records, and the codes they carry. Shared by the model and its parts.
#pragma once

#include <cstdint>
#include <string>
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
// An edit box for a number: a sign or a decimal point typed into the focus cell opens it with that
// character, as a letter or digit does; elsewhere such keys open nothing.
constexpr std::uint32_t kNumberEditable = 0x100;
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

// What a paste into the grid came to: the values the pasted block held, and how many of them a
// cell took.
struct FLPasteOutcome {
    int values = 0;
    int taken = 0;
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
