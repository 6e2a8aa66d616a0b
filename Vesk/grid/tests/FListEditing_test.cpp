// Grid editing and input: editors opening and ending, replies, Tab chains, clicks, keys, re-entry.
#include "GridFixture.h"

namespace {

// Three edit columns, cell focus, focus on the first row's first cell.
struct EditGrid : ::testing::Test {
    TestGrid g;
    std::vector<FLHandle> rows;
    int edit = -1;

    void SetUp() override
    {
        edit = g.AddControlProfile(fl::kTextEditable);
        for (int c = 0; c < 3; ++c) g.InsertColumn(-1, "H", 100, fl::kFormatLeft, edit);
        g.SetFullRowSelect(0);
        rows = {g.InsertRow(fl::kRoot, fl::kAppend, "first"), g.InsertRow(fl::kRoot, fl::kAppend, "second")};
        g.SetFocusCell(rows[0], 0, 1);
        g.log.clear();
    }
};

} // namespace

TEST_F(EditGrid, TypingALetterOpensTheEditorWithItOtherCharactersDoNot)
{
    for (char32_t ch : {U'-', U'.', U' ', U'+'}) {
        g.OnChar(ch);
        EXPECT_EQ(g.Current(), nullptr) << static_cast<int>(ch);
    }
    EXPECT_TRUE(g.log.empty());
    g.OnChar(U'a');
    ASSERT_NE(g.Current(), nullptr);
    EXPECT_EQ(g.Current()->text, "a");
    EXPECT_EQ(g.Current()->req.id, fl::kEditId);
    EXPECT_FALSE(g.Current()->req.multiLine);
    EXPECT_EQ(g.Codes(), (std::vector<int>{fl::kNotifyBeginEdit}));
    EXPECT_TRUE(g.HasEditor());
    // The editor covers the text area, one pixel down.
    EXPECT_EQ(g.Current()->req.rect, (FLRect{0, 1, 100, 20}));
    // A second opening action does nothing while the editor exists.
    g.OnChar(U'b');
    EXPECT_EQ(g.editors.size(), 1u);
    g.End(fl::kKeyEscape);
    // Letters beyond ASCII open it too; symbols do not.
    g.OnChar(U'\u20ac');
    EXPECT_EQ(g.Current(), nullptr);
    g.OnChar(U'\u00e4');
    ASSERT_NE(g.Current(), nullptr);
    EXPECT_EQ(g.Current()->text, "\u00e4");
}

TEST_F(EditGrid, BeginEditRejectedOpensNothing)
{
    g.replies[fl::kNotifyBeginEdit] = fl::kReplyReject;
    g.OnKeyDown(fl::kKeyF2);
    EXPECT_EQ(g.Current(), nullptr);
    EXPECT_FALSE(g.HasEditor());
}

TEST_F(EditGrid, EndOfEditRepliesDecideStoreAndEditor)
{
    struct Case {
        int reply;
        const char* stored;
        bool stillOpen;
    } cases[] = {{0, "new", false}, {1, "first", false}, {2, "new", true}, {3, "first", true}};
    for (const auto& c : cases) {
        g.SetItemText(rows[0], 0, "first");
        g.replies[fl::kNotifyEndEdit] = c.reply;
        g.OnKeyDown(fl::kKeyEnter);
        ASSERT_NE(g.Current(), nullptr);
        EXPECT_EQ(g.Current()->text, "first");
        g.Current()->text = "new";
        g.log.clear();
        EXPECT_EQ(g.End(fl::kKeyEnter), c.reply);
        ASSERT_EQ(g.Codes(), (std::vector<int>{fl::kNotifyEndEdit})) << c.reply;
        EXPECT_EQ(g.log[0].text, "new");
        EXPECT_EQ(g.GetItemText(rows[0], 0), c.stored) << c.reply;
        EXPECT_EQ(g.Current() != nullptr, c.stillOpen) << c.reply;
        EXPECT_EQ(g.HasEditor(), c.stillOpen);
        if (c.stillOpen) {
            EXPECT_EQ(g.GetEditRow(), rows[0]);
            EXPECT_EQ(g.Current()->text, "new"); // kept as typed
            g.replies[fl::kNotifyEndEdit] = 0;
            g.End(fl::kKeyEscape);
        }
        EXPECT_FALSE(g.HasEditor());
    }
}

TEST_F(EditGrid, EscapeEndsWithoutNotifyOrChange)
{
    g.OnKeyDown(fl::kKeyEnter);
    g.Current()->text = "changed";
    g.log.clear();
    EXPECT_EQ(g.End(fl::kKeyEscape), 0);
    EXPECT_TRUE(g.log.empty());
    EXPECT_EQ(g.GetItemText(rows[0], 0), "first");
    EXPECT_EQ(g.GetEditRow(), 0u);
}

TEST_F(EditGrid, EndRecordsFromStrangersOrWithoutAnEditAreIgnored)
{
    FL_EDITRESULT r;
    r.hdr.id = 777;
    r.row = rows[0];
    r.column = 0;
    r.text = "x";
    g.OnKeyDown(fl::kKeyEnter);
    g.log.clear();
    EXPECT_EQ(g.ProcessEditAction(fl::kEditEnded, fl::kKeyEnter, &r), 0);
    EXPECT_TRUE(g.HasEditor());
    g.End(fl::kKeyEscape);
    r.hdr.id = fl::kEditId;
    EXPECT_EQ(g.ProcessEditAction(fl::kEditEnded, fl::kKeyEnter, &r), 0);
    EXPECT_EQ(g.GetItemText(rows[0], 0), "first");
    EXPECT_TRUE(g.log.empty());
}

TEST_F(EditGrid, TabOnTheLastColumnCommitsAndOpensColumnZeroOfTheNextLine)
{
    g.SetFocusCell(rows[0], 2, 1);
    g.OnKeyDown(fl::kKeyEnter);
    g.Current()->text = "typed";
    g.log.clear();
    EXPECT_EQ(g.End(fl::kKeyTab), 0);
    EXPECT_EQ(g.GetItemText(rows[0], 2), "typed");
    EXPECT_EQ(g.GetFocusRow(), rows[1]);
    EXPECT_EQ(g.GetFocusColumn(), 0);
    ASSERT_NE(g.Current(), nullptr);
    EXPECT_EQ(g.Current()->req.row, rows[1]);
    EXPECT_EQ(g.Current()->req.column, 0);
    EXPECT_EQ(g.Current()->text, "second");
    EXPECT_EQ(g.Codes(), (std::vector<int>{fl::kNotifyEndEdit, fl::kNotifyFocus, fl::kNotifyBeginEdit}));
}

TEST_F(EditGrid, TabOnTheLastCellReopensTheSameCell)
{
    g.SetFocusCell(rows[1], 2, 1);
    g.OnKeyDown(fl::kKeyEnter);
    g.Current()->text = "stored";
    g.End(fl::kKeyTab);
    EXPECT_EQ(g.GetFocusRow(), rows[1]);
    EXPECT_EQ(g.GetFocusColumn(), 2);
    ASSERT_NE(g.Current(), nullptr);
    EXPECT_EQ(g.Current()->text, "stored");
    // Shift+Tab walks back to the previous line's last column.
    g.End(fl::kKeyEscape);
    g.SetFocusCell(rows[1], 0, 1);
    g.modifiers = fl::kModShift;
    g.OnKeyDown(fl::kKeyTab);
    EXPECT_EQ(g.GetFocusRow(), rows[0]);
    EXPECT_EQ(g.GetFocusColumn(), 2);
    EXPECT_EQ(g.Current(), nullptr); // a plain Tab key moves without opening
}

TEST_F(EditGrid, ClickingAnotherRowCommitsBeforeTheFocusMoves)
{
    g.OnKeyDown(fl::kKeyEnter);
    g.Current()->text = "clicked away";
    g.log.clear();
    g.OnLButton(150, 25, false);
    EXPECT_EQ(g.Codes(), (std::vector<int>{fl::kNotifyEndEdit, fl::kNotifyFocus}));
    EXPECT_EQ(g.GetItemText(rows[0], 0), "clicked away");
    EXPECT_EQ(g.GetFocusRow(), rows[1]);
    EXPECT_EQ(g.GetFocusColumn(), 1);
}

TEST_F(EditGrid, DoubleClickInTheTextOpensWithTheCellText)
{
    g.OnLButton(150, 25, true);
    ASSERT_NE(g.Current(), nullptr);
    EXPECT_EQ(g.Current()->req.row, rows[1]);
    EXPECT_EQ(g.Current()->text, "");
}

TEST_F(EditGrid, KeysMoveTheFocus)
{
    struct Case {
        int key;
        unsigned mods;
        int row;
        int column;
    } cases[] = {
        {fl::kKeyRight, 0, 0, 1}, {fl::kKeyEnd, 0, 0, 2},   {fl::kKeyLeft, 0, 0, 1},
        {fl::kKeyDown, 0, 1, 1},  {fl::kKeyDown, 0, 1, 1},  {fl::kKeyUp, fl::kModAlt, 1, 1},
        {fl::kKeyPageUp, 0, 0, 1}, {fl::kKeyPageDown, 0, 1, 1}, {fl::kKeyHome, 0, 1, 0},
    };
    for (const auto& c : cases) {
        g.modifiers = c.mods;
        g.OnKeyDown(c.key);
        EXPECT_EQ(g.GetFocusRow(), rows[static_cast<size_t>(c.row)]) << c.key;
        EXPECT_EQ(g.GetFocusColumn(), c.column) << c.key;
    }
    g.modifiers = 0;
    g.SetFocusCell(0, 0, 0);
    g.OnKeyDown(fl::kKeyUp);
    EXPECT_EQ(g.GetFocusRow(), rows[1]);
    EXPECT_EQ(g.GetFocusColumn(), 0);
    EXPECT_EQ(g.Current(), nullptr);
}

TEST(GridInput, CheckBoxClicksAskTheOwnerWithTheInvertedState)
{
    TestGrid g;
    const int toggle = g.AddControlProfile(fl::kCheckBox | fl::kClickToggles);
    const int plain = g.AddControlProfile(fl::kCheckBox);
    g.InsertColumn(-1, "on", 100, fl::kFormatLeft, toggle);
    g.InsertColumn(-1, "ask", 100, fl::kFormatLeft, plain);
    g.SetFullRowSelect(0);
    const FLHandle r = g.InsertRow(fl::kRoot, fl::kAppend, "");

    g.OnLButton(5, 5, false);
    ASSERT_EQ(g.Codes(), (std::vector<int>{fl::kNotifyFocus, fl::kNotifyCheck}));
    EXPECT_EQ(g.log[1].check, 1);
    EXPECT_EQ(g.GetItemCheck(r, 0), 1);

    g.replies[fl::kNotifyCheck] = fl::kReplyReject;
    g.OnLButton(5, 5, false);
    EXPECT_EQ(g.log.back().check, 0);
    EXPECT_EQ(g.GetItemCheck(r, 0), 1);

    // A double click is a button down and then the double click: the state flips twice.
    g.replies.clear();
    g.log.clear();
    g.OnLButton(5, 5, false);
    g.OnLButton(5, 5, true);
    EXPECT_EQ(g.Codes(), (std::vector<int>{fl::kNotifyCheck, fl::kNotifyCheck}));
    EXPECT_EQ(g.GetItemCheck(r, 0), 1);

    // Without 0x40 the owner sees the current state and decides.
    g.log.clear();
    g.onNotify[fl::kNotifyCheck] = [](FL_NOTIFYINFO& n) {
        n.check = 2;
        return 0;
    };
    g.OnLButton(105, 5, false);
    EXPECT_EQ(g.log.back().check, 0);
    EXPECT_EQ(g.GetItemCheck(r, 1), 2);

    // Full-row selection: clicks never toggle.
    g.SetFullRowSelect(1);
    g.log.clear();
    g.OnLButton(5, 5, false);
    EXPECT_EQ(g.GetItemCheck(r, 0), 1);
    EXPECT_EQ(g.Current(), nullptr);
    for (const auto& n : g.log) EXPECT_NE(n.hdr.code, fl::kNotifyCheck);
}

TEST(GridInput, ButtonCellTakesWhatTheOwnerWrites)
{
    TestGrid g;
    const int button = g.AddControlProfile(fl::kEditorButton);
    g.InsertColumn(-1, "date", 100, fl::kFormatLeft, button);
    g.SetFullRowSelect(0);
    const FLHandle r = g.InsertRow(fl::kRoot, fl::kAppend, "old");
    constexpr FLData when = 1'700'000'000'123LL;
    g.onNotify[fl::kNotifyButton] = [](FL_NOTIFYINFO& n) {
        n.text = "2023-11-14";
        n.data = when;
        return 0;
    };
    g.SetFocusCell(r, 0, 1);
    g.OnKeyDown(fl::kKeySpace);
    EXPECT_EQ(g.GetItemText(r, 0), "2023-11-14");
    EXPECT_EQ(g.GetItemData(r, 0), when);
    // The editor button of the focused cell sends it too; a rejecting reply changes nothing.
    g.onNotify.clear();
    g.replies[fl::kNotifyButton] = fl::kReplyReject;
    g.log.clear();
    g.OnLButton(95, 5, false);
    EXPECT_EQ(g.Codes(), (std::vector<int>{fl::kNotifyButton}));
    EXPECT_EQ(g.GetItemText(r, 0), "2023-11-14");
    // Typing on a pure button cell opens nothing.
    g.OnChar(U'x');
    EXPECT_EQ(g.Current(), nullptr);
}

TEST(GridInput, DropDownsOpenWithTheCellsChoice)
{
    TestGrid g;
    const int list = g.AddControlProfile(fl::kList | fl::kEditorButton | fl::kSortedList);
    const int combo = g.AddControlProfile(fl::kList | fl::kEditorButton | fl::kTextEditable);
    g.AddControlProfileComboItem(list, "Yes", 1);
    g.AddControlProfileComboItem(list, "No", 0);
    g.InsertColumn(-1, "list", 100, fl::kFormatLeft, list);
    g.InsertColumn(-1, "combo", 100, fl::kFormatLeft, combo);
    g.SetFullRowSelect(0);
    const auto r = g.InsertRow(fl::kRoot, fl::kAppend, "Maybe");
    g.InsertRow(fl::kRoot, fl::kAppend, "");
    g.SetItemData(r, 0, 7);
    g.SetFocusCell(r, 0, 1);

    // Down alone moves; Alt+Down opens.
    g.OnKeyDown(fl::kKeyDown);
    EXPECT_EQ(g.Current(), nullptr);
    g.OnKeyDown(fl::kKeyUp);
    g.log.clear();
    g.modifiers = fl::kModAlt;
    g.OnKeyDown(fl::kKeyDown);
    g.modifiers = 0;
    ASSERT_NE(g.Current(), nullptr);
    EXPECT_EQ(g.Codes(), (std::vector<int>{fl::kNotifyBeginCombo}));
    const auto& req = g.Current()->req;
    EXPECT_EQ(req.id, fl::kComboId);
    EXPECT_EQ(req.text, "Maybe");
    EXPECT_EQ(req.value, 7);
    EXPECT_TRUE(req.sorted);
    EXPECT_FALSE(req.editable);
    EXPECT_EQ(req.items->size(), 2u);
    EXPECT_EQ(req.selectionHeight, 19);
    EXPECT_EQ(req.dropHeight, 190);
    EXPECT_EQ(req.rect.top, -2);
    // Choosing an item commits its text and data.
    g.Current()->text = "Yes";
    g.Current()->data = 1;
    g.End(fl::kKeyEnter);
    EXPECT_EQ(g.GetItemText(r, 0), "Yes");
    EXPECT_EQ(g.GetItemData(r, 0), 1);

    // Typing into an editable drop-down opens it with the character and value 0.
    g.SetFocusCell(r, 1, 1);
    g.OnChar(U'z');
    ASSERT_NE(g.Current(), nullptr);
    EXPECT_EQ(g.Current()->req.text, "z");
    EXPECT_EQ(g.Current()->req.value, 0);
    EXPECT_TRUE(g.Current()->req.editable);
    g.Current()->text = "zeta";
    g.Current()->data = 0;
    g.End(fl::kKeyEnter);
    EXPECT_EQ(g.GetItemText(r, 1), "zeta");
    EXPECT_EQ(g.GetItemData(r, 1), 0);

    // A rejected 1232 opens nothing.
    g.replies[fl::kNotifyBeginCombo] = fl::kReplyReject;
    g.OnKeyDown(fl::kKeyF2);
    EXPECT_EQ(g.Current(), nullptr);
}

TEST_F(EditGrid, FullRowSelectionOpensNoEditor)
{
    g.SetFullRowSelect(1);
    g.OnKeyDown(fl::kKeyEnter);
    g.OnChar(U'a');
    g.OnLButton(5, 5, true);
    EXPECT_TRUE(g.editors.empty());
}

TEST_F(EditGrid, OpenEditorIsDiscardedWhenItsRowIsDeleted)
{
    g.OnKeyDown(fl::kKeyEnter);
    g.Current()->text = "lost";
    g.log.clear();
    g.DeleteRow(rows[0]);
    EXPECT_EQ(g.destroyed, 1);
    EXPECT_EQ(g.Current(), nullptr);
    EXPECT_FALSE(g.HasEditor());
    for (const auto& n : g.log) EXPECT_NE(n.hdr.code, fl::kNotifyEndEdit);
    EXPECT_EQ(g.GetFocusRow(), rows[1]);
    // Deleting another row leaves an open editor alone.
    g.OnKeyDown(fl::kKeyEnter);
    g.InsertRow(fl::kRoot, fl::kAppend, "third");
    g.DeleteRow(g.GetLineRow(1));
    EXPECT_TRUE(g.HasEditor());
}

TEST_F(EditGrid, OpenEditorIsDiscardedWhenCodeMovesTheFocus)
{
    g.OnKeyDown(fl::kKeyEnter);
    g.Current()->text = "lost";
    g.SetFocusCell(rows[0], 0, 1); // no move: the editor stays
    EXPECT_TRUE(g.HasEditor());
    g.SetFocusCell(rows[1], 1, 1);
    EXPECT_EQ(g.destroyed, 1);
    EXPECT_FALSE(g.HasEditor());
    EXPECT_EQ(g.GetFocusRow(), rows[1]);
    EXPECT_EQ(g.GetItemText(rows[0], 0), "first");
    // A late end record from the discarded editor changes nothing.
    FL_EDITRESULT late;
    late.hdr.id = fl::kEditId;
    late.row = rows[0];
    late.column = 0;
    late.text = "late";
    EXPECT_EQ(g.ProcessEditAction(fl::kEditEnded, fl::kKeyEnter, &late), 0);
    EXPECT_EQ(g.GetItemText(rows[0], 0), "first");
}

TEST_F(EditGrid, InputDuringANotificationIsIgnored)
{
    // An owner that runs a nested event loop (a message box) inside its handler: input arriving
    // meanwhile must not start a second edit or move the focus under it.
    g.onNotify[fl::kNotifyEndEdit] = [this](FL_NOTIFYINFO&) {
        g.OnKeyDown(fl::kKeyDown);
        g.OnChar(U'q');
        g.OnLButton(150, 25, false);
        EXPECT_EQ(g.End(fl::kKeyEnter), 0);
        return 0;
    };
    g.OnKeyDown(fl::kKeyEnter);
    g.Current()->text = "kept";
    g.End(fl::kKeyEnter);
    EXPECT_EQ(g.GetFocusRow(), rows[0]);
    EXPECT_EQ(g.GetFocusColumn(), 0);
    EXPECT_EQ(g.GetItemText(rows[0], 0), "kept");
    EXPECT_EQ(g.editors.size(), 1u);
    EXPECT_EQ(g.Codes(), (std::vector<int>{fl::kNotifyBeginEdit, fl::kNotifyEndEdit}));
}

TEST_F(EditGrid, OwnerDeletingTheRowInsideEndOfEditIsSafe)
{
    g.onNotify[fl::kNotifyEndEdit] = [this](FL_NOTIFYINFO&) {
        g.DeleteRow(rows[0]);
        return fl::kReplyKeepEditor;
    };
    g.OnKeyDown(fl::kKeyEnter);
    g.End(fl::kKeyEnter);
    EXPECT_EQ(g.GetItemCount(), 1);
    EXPECT_FALSE(g.HasEditor());
    EXPECT_EQ(g.Current(), nullptr);
}

TEST_F(EditGrid, ScrollingOrResizingAHeadingEndsTheEdit)
{
    struct Case {
        const char* what;
        std::function<void(TestGrid&)> act;
    } cases[] = {
        {"scroll", [](TestGrid& grid) { grid.OnScroll(false, false); }},
        {"heading", [](TestGrid& grid) { grid.OnHeadingWidthChanging(1, 150); }},
        {"heading click", [](TestGrid& grid) { grid.OnHeadingClick(0); }},
    };
    for (const auto& c : cases) {
        g.OnKeyDown(fl::kKeyEnter);
        ASSERT_NE(g.Current(), nullptr) << c.what;
        g.Current()->text = c.what;
        c.act(g);
        EXPECT_EQ(g.Current(), nullptr) << c.what;
        EXPECT_EQ(g.GetItemText(g.GetFocusRow(), 0), c.what);
    }
    EXPECT_EQ(g.GetColumnWidth(1), 150);
}

TEST_F(EditGrid, TwoLinesPerRowGiveAMultiLineEditBox)
{
    g.SetRowLines(2);
    g.OnKeyDown(fl::kKeyF2);
    ASSERT_NE(g.Current(), nullptr);
    EXPECT_TRUE(g.Current()->req.multiLine);
    EXPECT_EQ(g.Current()->req.rect.height(), g.GetRowHeight() - 1);
}

// A block copied from a spreadsheet, pasted at a cell: each value lands in the cell as far below
// and to the right as it stood in the block, through the owner's end of edit like a typed value.
// The spreadsheet's line end after the last row makes no line; values without a cell (past the
// last row or column, or in a column with no editor) are counted as not taken, and the first value
// the owner refuses ends the paste, so a column it cannot read brings one refusal, not one a row.
TEST(GridPaste, ABlockFillsTheCellsBelowAndRightThroughTheOwner)
{
    const struct {
        const char* name;
        int focusLine, focusColumn;
        std::string pasted;
        std::vector<std::vector<std::string>> cells; // the three rows' three cells afterwards
        int values, taken;
    } cases[] = {
        {"column CR LF", 0, 0, "12.5\r\n13\r\n14\r\n", {{"12.5", "b0", "c0"}, {"13", "b1", "c1"}, {"14", "b2", "c2"}}, 3, 3},
        {"LF, no last end", 1, 1, "7\n8", {{"a0", "b0", "c0"}, {"a1", "7", "c1"}, {"a2", "8", "c2"}}, 2, 2},
        {"past the last row", 1, 0, "1\n2\n3\n", {{"a0", "b0", "c0"}, {"1", "b1", "c1"}, {"2", "b2", "c2"}}, 3, 2},
        {"into a column without editor", 0, 1, "x\ty\tz\n", {{"a0", "x", "c0"}, {"a1", "b1", "c1"}, {"a2", "b2", "c2"}}, 3, 1},
        {"ended by a refusal", 0, 0, "5\nbad\n6\n", {{"5", "b0", "c0"}, {"a1", "b1", "c1"}, {"a2", "b2", "c2"}}, 3, 1},
        {"empty value", 0, 1, "\n", {{"a0", "", "c0"}, {"a1", "b1", "c1"}, {"a2", "b2", "c2"}}, 1, 1},
        {"nothing", 0, 0, "", {{"a0", "b0", "c0"}, {"a1", "b1", "c1"}, {"a2", "b2", "c2"}}, 0, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        TestGrid g;
        const int edit = g.AddControlProfile(fl::kTextEditable);
        const int none = g.AddControlProfile(0);
        for (int c = 0; c < 3; ++c) g.InsertColumn(-1, "H", 100, fl::kFormatLeft, c == 2 ? none : edit);
        g.SetFullRowSelect(0);
        std::vector<FLHandle> rows;
        for (const char* r : {"0", "1", "2"}) {
            rows.push_back(g.InsertRow(fl::kRoot, fl::kAppend, std::string("a") + r));
            g.SetItemText(rows.back(), 1, std::string("b") + r);
            g.SetItemText(rows.back(), 2, std::string("c") + r);
        }
        g.onNotify[fl::kNotifyEndEdit] = [](FL_NOTIFYINFO& n) { return n.text == "bad" ? fl::kReplyReject : 0; };
        g.SetFocusCell(rows[static_cast<std::size_t>(k.focusLine)], k.focusColumn, 1);
        g.log.clear();
        const FLPasteOutcome out = g.PasteText(k.pasted);
        EXPECT_EQ(out.values, k.values);
        EXPECT_EQ(out.taken, k.taken);
        for (std::size_t r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) EXPECT_EQ(g.GetItemText(rows[r], c), k.cells[r][static_cast<std::size_t>(c)]) << r << "," << c;
        // Every cell that was offered a value was asked to open and told the value, as when typed.
        int ends = 0;
        for (const FL_NOTIFYINFO& n : g.log) ends += n.hdr.code == fl::kNotifyEndEdit;
        EXPECT_EQ(g.log.size(), 2u * static_cast<std::size_t>(ends));
        EXPECT_FALSE(g.HasEditor());
        EXPECT_EQ(g.GetFocusRow(), rows[static_cast<std::size_t>(k.focusLine)]);
    }
}

// A paste of ten thousand lines into three rows fills the three and counts the rest, rather than
// walking lines the grid does not have; an open editor or a grid without a focus cell takes none.
TEST_F(EditGrid, ALongPasteFillsWhatTheGridHoldsAndAnOpenEditorTakesNone)
{
    std::string block;
    for (int i = 0; i < 10000; ++i) block += std::to_string(i) + "\r\n";
    FLPasteOutcome out = g.PasteText(block);
    EXPECT_EQ(out.values, 10000);
    EXPECT_EQ(out.taken, 2);
    EXPECT_EQ(g.GetItemText(rows[1], 0), "1");
    g.OnKeyDown(fl::kKeyF2);
    ASSERT_TRUE(g.HasEditor());
    out = g.PasteText("x\n");
    EXPECT_EQ(out.taken, 0);
    EXPECT_EQ(g.GetItemText(rows[0], 0), "0");
    g.End(fl::kKeyEscape);
    g.SetFocusCell(0, 0, 1);
    EXPECT_EQ(g.PasteText("x\n").taken, 0);
}

// Delete on a cell empties it through the owner, as an edit to nothing: the owner may refuse it
// (a number cell that must hold one). A cell without an editor, an empty cell and full-row
// selection are left alone.
TEST_F(EditGrid, DeleteEmptiesTheFocusCellThroughTheOwner)
{
    g.OnKeyDown(fl::kKeyDelete);
    EXPECT_EQ(g.GetItemText(rows[0], 0), "");
    ASSERT_EQ(g.Codes(), (std::vector<int>{fl::kNotifyBeginEdit, fl::kNotifyEndEdit}));
    EXPECT_EQ(g.log.back().text, "");
    EXPECT_FALSE(g.HasEditor());
    g.log.clear();
    g.OnKeyDown(fl::kKeyDelete);
    EXPECT_TRUE(g.log.empty());
    g.replies[fl::kNotifyEndEdit] = fl::kReplyReject;
    g.SetFocusCell(rows[1], 0, 1);
    g.OnKeyDown(fl::kKeyDelete);
    EXPECT_EQ(g.GetItemText(rows[1], 0), "second");
    g.replies.clear();
    g.SetItemControlProfile(rows[1], 0, -1);
    g.OnKeyDown(fl::kKeyDelete);
    EXPECT_EQ(g.GetItemText(rows[1], 0), "second");
    g.SetItemControlProfile(rows[1], 0, edit);
    g.SetFullRowSelect(1);
    g.SetFocusCell(rows[1], 0, 1);
    g.OnKeyDown(fl::kKeyDelete);
    EXPECT_EQ(g.GetItemText(rows[1], 0), "second");
}
