// Grid model: rows and lines, navigation, deletion, sorting, focus, colours and geometry.
#include "GridFixture.h"

#include <stdexcept>

// Handle 0 means no row, while fl::kRoot is a real row that exists even in an empty grid. The
// queries answer 0, or -1 for a column, instead of failing when there is nothing to find.
TEST(GridRows, NewGridIsEmpty)
{
    TestGrid g;
    EXPECT_EQ(g.GetChildCount(fl::kRoot), 0);
    EXPECT_EQ(g.GetNextRow(fl::kRoot, fl::kFirstChild), 0u);
    EXPECT_EQ(g.GetFocusRow(), 0u);
    EXPECT_EQ(g.GetFocusColumn(), -1);
    EXPECT_EQ(g.GetNextRow(0, fl::kFirstOnScreen), 0u);
    EXPECT_EQ(g.IsRowCollapsed(0), 0);
}

// Lines and handles map both ways: GetRowIndex turns a handle into its line and GetLineRow turns
// the line back into the handle. Children of the root are at level 1.
TEST(GridRows, AppendedRowsSitOnLinesInOrderWithTheirHandles)
{
    TestGrid g;
    const auto rows = FillRows(g, {"one", "two", "three"});
    ASSERT_EQ(g.GetItemCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(g.GetRowIndex(rows[static_cast<size_t>(i)]), i);
        EXPECT_EQ(g.GetLineRow(i), rows[static_cast<size_t>(i)]);
        EXPECT_EQ(g.GetRowLevel(rows[static_cast<size_t>(i)]), 1);
    }
    // A row's handle may not equal either reserved value, or callers could not tell it from no row
    // or from the root.
    EXPECT_NE(rows[0], 0u);
    EXPECT_NE(rows[0], fl::kRoot);
    // Index 3 is one past the last of the three children, and the answer is no row, not an
    // exception.
    EXPECT_EQ(g.GetChildRow(fl::kRoot, 3), 0u);
    EXPECT_EQ(g.GetNextRow(rows[0], 310), 0u);
    EXPECT_EQ(g.GetNextRow(rows[0], fl::kNextSibling), rows[1]);
    EXPECT_EQ(g.GetNextRow(rows[1], fl::kPrevSibling), rows[0]);
    // The last line has no next line; navigation does not wrap round to the first.
    EXPECT_EQ(g.GetNextRow(rows[2], fl::kNextLine), 0u);
}

// The second argument of InsertRow is either a position constant or the handle of the sibling to
// insert after. From a, c the lines become a, b, c and then z, a, b, c.
TEST(GridRows, InsertPositionsFirstAndAfterSibling)
{
    TestGrid g;
    const auto rows = FillRows(g, {"a", "c"});
    const FLHandle b = g.InsertRow(fl::kRoot, rows[0], "b");
    const FLHandle z = g.InsertRow(fl::kRoot, fl::kFirst, "z");
    EXPECT_EQ(g.GetLineRow(0), z);
    EXPECT_EQ(g.GetLineRow(1), rows[0]);
    EXPECT_EQ(g.GetLineRow(2), b);
    EXPECT_EQ(g.GetLineRow(3), rows[1]);
    // Position 4 puts the row first and sorts the siblings by the text column.
    const FLHandle m = g.InsertRow(fl::kRoot, fl::kFirstSorted, "m");
    std::vector<std::string> order;
    for (int i = 0; i < g.GetItemCount(); ++i) order.push_back(g.GetItemText(g.GetLineRow(i), 0));
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c", "m", "z"}));
    EXPECT_EQ(g.GetRowIndex(m), 3);
}

// A row that gets its first child starts collapsed, so the child exists at level 2 but has no
// line, which GetRowIndex reports as -1.
TEST(GridRows, ChildOfCollapsedRowIsHiddenUntilExpanded)
{
    TestGrid g;
    const auto rows = FillRows(g, {"p", "q"});
    const FLHandle child = g.InsertRow(rows[0], fl::kAppend, "child");
    EXPECT_EQ(g.GetRowIndex(child), -1);
    EXPECT_EQ(g.GetRowLevel(child), 2);
    // Both relations lead to p here because the hidden child is just one level below it.
    EXPECT_EQ(g.GetNextRow(child, fl::kVisibleSelfOrAncestor), rows[0]);
    EXPECT_EQ(g.GetNextRow(child, fl::kTopLevelAncestor), rows[0]);

    g.SetRowCollapsed(rows[0], 0);
    EXPECT_EQ(g.GetRowIndex(child), 1);
    EXPECT_EQ(g.GetRowIndex(rows[1]), 2);
    EXPECT_EQ(g.GetNextRow(rows[1], fl::kPrevLine), child);
    // Expanding reports the same code as collapsing, so an owner can't tell the direction from the
    // code alone.
    EXPECT_EQ(g.Codes(), (std::vector<int>{fl::kNotifyCollapse}));

    g.SetRowCollapsed(rows[0], 1);
    EXPECT_EQ(g.GetRowIndex(child), -1);
    EXPECT_EQ(g.GetRowIndex(rows[1]), 1);
    EXPECT_EQ(g.GetLineRow(1), rows[1]);
}

TEST(GridRows, CollapsingTheFocusRowsParentMovesTheFocusToIt)
{
    TestGrid g;
    const auto rows = FillRows(g, {"p"});
    const FLHandle child = g.InsertRow(rows[0], fl::kAppend, "child");
    g.SetRowCollapsed(rows[0], 0);
    // A new grid selects full rows and then has no focus column; this must be off for the kept
    // column 1 to be seen below.
    g.SetFullRowSelect(0);
    g.SetFocusCell(child, 1, 0);
    g.SetRowCollapsed(rows[0], 1);
    EXPECT_EQ(g.GetFocusRow(), rows[0]);
    EXPECT_EQ(g.GetFocusColumn(), 1);
    // A hidden focus row elsewhere stays where it is when another row collapses.
    const FLHandle other = g.InsertRow(fl::kRoot, fl::kAppend, "other");
    g.InsertRow(other, fl::kAppend, "other child");
    g.SetRowCollapsed(other, 0);
    // The first row is still collapsed, so the child has no line when it takes the focus.
    // Collapsing another branch may move the focus only if the focus row lies inside that branch.
    g.SetFocusCell(child, 1, 0);
    g.SetRowCollapsed(other, 1);
    EXPECT_EQ(g.GetFocusRow(), child);
}

TEST(GridRows, DeletingTheOnlyRowSendsDeleteThenFocusToNoRow)
{
    TestGrid g;
    const auto rows = FillRows(g, {"only"});
    g.SetFocusCell(rows[0], 0, 1);
    // Setting the focus is itself logged, so the log is emptied to leave just what the deletion
    // sends.
    g.log.clear();
    g.DeleteRow(rows[0]);
    // The order matters to an owner: it hears of the deleted row by its handle, with column -1,
    // before it hears that the focus is on no row.
    ASSERT_EQ(g.Codes(), (std::vector<int>{fl::kNotifyDelete, fl::kNotifyFocus}));
    EXPECT_EQ(g.log[0].row, rows[0]);
    EXPECT_EQ(g.log[0].column, -1);
    EXPECT_EQ(g.log[1].row, 0u);
    EXPECT_EQ(g.GetFocusRow(), 0u);
    EXPECT_EQ(g.GetItemCount(), 0);
}

// The focus goes to the row after the deleted one, or to the row before it when the last one goes:
// deleting c (2) focuses b (1). The indices refer to the rows as they were before the deletion,
// and the focus column is kept.
TEST(GridRows, DeletingTheFocusRowMovesTheFocus)
{
    struct Case {
        int focus;       // index of the focus row among a, b, c
        int expectFocus; // index of the row that gets the focus
    } cases[] = {{0, 1}, {1, 2}, {2, 1}};
    for (const auto& c : cases) {
        TestGrid g;
        const auto rows = FillRows(g, {"a", "b", "c"});
        g.SetFullRowSelect(0);
        g.SetFocusCell(rows[static_cast<size_t>(c.focus)], 2, 1);
        g.DeleteRow(rows[static_cast<size_t>(c.focus)]);
        EXPECT_EQ(g.GetFocusRow(), rows[static_cast<size_t>(c.expectFocus)]) << "focus on " << c.focus;
        EXPECT_EQ(g.GetFocusColumn(), 2);
        EXPECT_EQ(g.GetItemCount(), 2);
        // The remaining rows must be renumbered, so that line and index agree again with no gap
        // where the row was.
        for (int i = 0; i < 2; ++i) EXPECT_EQ(g.GetRowIndex(g.GetLineRow(i)), i);
    }
}

// Deleting a also takes its hidden child, which holds the focus, so the check for a lost focus has
// to cover the whole branch. Only b is left, and Down has nowhere further to go.
TEST(GridRows, DeletingTheParentOfAHiddenFocusRowMovesTheFocusAway)
{
    TestGrid g;
    const auto rows = FillRows(g, {"a", "b"});
    const FLHandle child = g.InsertRow(rows[0], fl::kAppend, "hidden");
    g.SetFocusCell(child, 0, 0); // an owner may focus a row that is not shown
    g.DeleteRow(rows[0]);
    EXPECT_EQ(g.GetFocusRow(), rows[1]);
    g.OnKeyDown(fl::kKeyDown); // the focus row is a live row
    EXPECT_EQ(g.GetFocusRow(), rows[1]);
}

// Deleting the focus row takes it and its children; with no row focused nothing goes.
TEST(GridRows, DeletingTheFocusRowByItselfNeedsAFocusRow)
{
    TestGrid g;
    const auto rows = FillRows(g, {"a", "b"});
    g.InsertRow(rows[0], fl::kAppend, "a1");
    // The result tells whether a row was deleted; without a focus row it is false and both rows
    // stay.
    EXPECT_FALSE(g.DeleteFocusRow());
    EXPECT_EQ(g.GetChildCount(fl::kRoot), 2);
    g.SetFocusCell(rows[0], 0, 0);
    EXPECT_TRUE(g.DeleteFocusRow());
    ASSERT_EQ(g.GetChildCount(fl::kRoot), 1);
    EXPECT_EQ(g.GetChildRow(fl::kRoot, 0), rows[1]);
    EXPECT_EQ(g.GetFocusRow(), rows[1]);
}

// Three notifications are expected for a, a1 and b: a child under a collapsed parent is reported
// too, although it has no line.
TEST(GridRows, DeleteAllRowsKeepsTheRootAndNotifiesEachRow)
{
    TestGrid g;
    const auto rows = FillRows(g, {"a", "b"});
    const FLHandle child = g.InsertRow(rows[0], fl::kAppend, "a1");
    g.DeleteAllRows();
    EXPECT_EQ(g.GetChildCount(fl::kRoot), 0);
    EXPECT_EQ(g.GetItemCount(), 0);
    int deletes = 0;
    // Each comparison adds 1 when true, so this counts the delete notifications among whatever
    // else was logged.
    for (const auto& n : g.log) deletes += n.hdr.code == fl::kNotifyDelete;
    EXPECT_EQ(deletes, 3);
    // The root still takes rows.
    const FLHandle again = g.InsertRow(fl::kRoot, fl::kAppend, "new");
    EXPECT_EQ(g.GetRowIndex(again), 0);
    // The new row does not get the handle of the child just deleted, so an owner still holding
    // that handle does not reach the new row by it.
    EXPECT_NE(again, child);
}

// The focus row trades places with the sibling above or below and keeps the focus; at the end of
// its siblings, or with no row focused, nothing changes.
TEST(GridRows, MovingTheFocusRowSwapsItWithItsNeighbour)
{
    // The order is the one expected after the move. Focus 1 going up swaps b with a and gives b,
    // a, c; focus 0 going up has no sibling above and leaves the order alone.
    const struct {
        int focus;  // index among a, b, c; -1: no row focused
        bool up;
        bool moved;
        std::vector<std::string> order;
    } cases[] = {
        {1, true, true, {"b", "a", "c"}},   {1, false, true, {"a", "c", "b"}},
        {0, true, false, {"a", "b", "c"}},  {2, false, false, {"a", "b", "c"}},
        {-1, true, false, {"a", "b", "c"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "focus " << c.focus << (c.up ? " up" : " down"));
        TestGrid g;
        const auto rows = FillRows(g, {"a", "b", "c"});
        if (c.focus >= 0) g.SetFocusCell(rows[static_cast<size_t>(c.focus)], 0, 0);
        EXPECT_EQ(g.MoveFocusRow(c.up), c.moved);
        std::vector<std::string> order;
        for (int i = 0; i < g.GetItemCount(); ++i) order.push_back(g.GetItemText(g.GetLineRow(i), 0));
        EXPECT_EQ(order, c.order);
        // The focus is compared by handle, not by line, so it has to travel with the row that
        // moved.
        EXPECT_EQ(g.GetFocusRow(), c.focus >= 0 ? rows[static_cast<size_t>(c.focus)] : fl::kNoRow);
    }
}

// The comparison ignores case, so "A" and "a" are equal and must keep their order in both
// directions. Sorting upwards and then reversing the result would fail here, since it would swap
// the pair.
TEST(GridSort, EqualTextsKeepTheirOrderAndWrongOrderIsExchanged)
{
    TestGrid g;
    const auto same = FillRows(g, {"A", "a"}, 1);
    g.SortColumn(0, 0);
    EXPECT_EQ(g.GetLineRow(0), same[0]);
    g.SortColumn(0, 1);
    EXPECT_EQ(g.GetLineRow(0), same[0]);

    TestGrid h;
    const auto rows = FillRows(h, {"b", "a", "C"}, 1);
    // Ignoring case, b, a, C becomes a, b, C; a comparison by character code would put the capital
    // C first.
    h.SortColumn(0, 0);
    EXPECT_EQ(h.GetLineRow(0), rows[1]);
    EXPECT_EQ(h.GetLineRow(1), rows[0]);
    EXPECT_EQ(h.GetLineRow(2), rows[2]);
    h.SortColumn(0, 1);
    EXPECT_EQ(h.GetLineRow(0), rows[2]);
    EXPECT_EQ(h.GetLineRow(2), rows[1]);
    // The line index stored for each row must follow the exchange, or GetRowIndex would still give
    // the old places.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(h.GetRowIndex(h.GetLineRow(i)), i);
}

TEST(GridSort, HeadingClicksAlternateTheDirectionUnlessSwitchedOff)
{
    TestGrid g;
    const auto rows = FillRows(g, {"b", "a"}, 1);
    g.OnHeadingClick(0);
    EXPECT_EQ(g.GetLineRow(0), rows[1]);
    g.OnHeadingClick(0);
    EXPECT_EQ(g.GetLineRow(0), rows[0]);
    g.m_bHeaderSort = 0;
    g.OnHeadingClick(0);
    EXPECT_EQ(g.GetLineRow(0), rows[0]);
}

// Sorting works among siblings at each level, and a parent takes its children along: the lines b,
// y, x, a become a, b, x, y.
TEST(GridSort, ChildrenMoveWithTheirParents)
{
    TestGrid g;
    const auto rows = FillRows(g, {"b", "a"}, 1);
    const FLHandle y = g.InsertRow(rows[0], fl::kAppend, "y");
    const FLHandle x = g.InsertRow(rows[0], fl::kAppend, "x");
    g.SetRowCollapsed(rows[0], 0);
    g.SortColumn(0, 0);
    std::vector<FLHandle> lines;
    for (int i = 0; i < g.GetItemCount(); ++i) lines.push_back(g.GetLineRow(i));
    EXPECT_EQ(lines, (std::vector<FLHandle>{rows[1], rows[0], x, y}));
}

TEST(GridFocus, ColumnIsClampedAndFullRowHasNone)
{
    TestGrid g;
    const auto rows = FillRows(g, {"a"});
    g.SetFocusCell(rows[0], 99, 1);
    EXPECT_EQ(g.GetFocusColumn(), -1); // a new grid selects full rows
    g.SetFullRowSelect(0);
    g.SetFocusCell(rows[0], 99, 1);
    EXPECT_EQ(g.GetFocusRow(), rows[0]);
    // The grid has three columns, so 99 is cut to the last index, 2.
    EXPECT_EQ(g.GetFocusColumn(), 2);
    g.SetFullRowSelect(1);
    g.SetFocusCell(rows[0], 1, 1);
    EXPECT_EQ(g.GetFocusColumn(), -1);
    // Row 1 is no row.
    g.SetFocusCell(fl::kRoot, 0, 1);
    // Focusing the root clears the focus; it does not leave it on the row that had it.
    EXPECT_EQ(g.GetFocusRow(), 0u);
}

// Setting the same cell a second time sends nothing, so owners hear only real moves. The
// notification carries the row, the column and the text of the new cell.
TEST(GridFocus, MovingNotifiesOnceWithTheNewCell)
{
    TestGrid g;
    const auto rows = FillRows(g, {"a", "b"});
    g.SetFullRowSelect(0);
    g.SetItemText(rows[1], 1, "cell");
    g.SetFocusCell(rows[1], 1, 0);
    g.SetFocusCell(rows[1], 1, 0);
    ASSERT_EQ(g.Codes(), (std::vector<int>{fl::kNotifyFocus}));
    EXPECT_EQ(g.log[0].row, rows[1]);
    EXPECT_EQ(g.log[0].column, 1);
    EXPECT_EQ(g.log[0].text, "cell");
    EXPECT_EQ(g.log[0].hdr.id, 1001);
    // A column beyond the last is reported as the last; in full-row selection the owner still
    // hears the column it asked for.
    g.SetFocusCell(rows[0], 99, 0);
    EXPECT_EQ(g.log.back().column, 2);
    g.SetFullRowSelect(1);
    g.SetFocusCell(rows[1], 1, 0);
    EXPECT_EQ(g.GetFocusColumn(), -1);
    EXPECT_EQ(g.log.back().row, rows[1]);
    EXPECT_EQ(g.log.back().column, 1);
    EXPECT_EQ(g.log.back().text, "cell");
    // Given a line alone, GetItemData returns the handle of the row on that line.
    EXPECT_EQ(g.GetItemData(1), rows[1]);
}

// The new column must reach hidden rows as well as those on lines, each with an empty text and the
// column's profile p. Cells to the right shift along, so "second" moves from column 1 to 2 and
// back when the column is deleted.
TEST(GridColumns, InsertAndDeleteReachEveryRow)
{
    TestGrid g;
    const auto rows = FillRows(g, {"a", "b"}, 2);
    const FLHandle child = g.InsertRow(rows[0], fl::kAppend, "hidden child");
    g.SetItemText(rows[0], 1, "second");
    const int p = g.AddControlProfile(fl::kTextEditable);
    EXPECT_EQ(g.InsertColumn(1, "new", 50, fl::kFormatRight, p), 1);
    for (const FLHandle r : {rows[0], rows[1], child}) {
        EXPECT_EQ(g.GetItemText(r, 1), "");
        EXPECT_EQ(g.GetItemControlProfile(r, 1), p);
    }
    EXPECT_EQ(g.GetItemText(rows[0], 2), "second");
    g.DeleteColumn(1);
    EXPECT_EQ(g.GetColumnCount(), 2);
    EXPECT_EQ(g.GetItemText(rows[0], 1), "second");
    EXPECT_EQ(g.GetItemControlProfile(child, 1), -1);
    // With two columns left, 0 and 1 are the valid indices; anything outside throws, for reading
    // and for writing.
    EXPECT_THROW(g.GetItemText(rows[0], 2), std::invalid_argument);
    EXPECT_THROW(g.SetItemText(rows[0], -1, "x"), std::invalid_argument);
}

TEST(GridCells, ValuesRoundTripAndDataHoldsTimes)
{
    TestGrid g;
    const auto rows = FillRows(g, {"a"});
    // A FILETIME-sized value: it must not be cut to 32 bits.
    const FLData filetime = 133'500'000'000'000'000LL;
    g.SetItemData(rows[0], 2, filetime);
    EXPECT_EQ(g.GetItemData(rows[0], 2), filetime);
    g.SetItemCheck(rows[0], 1, 2);
    EXPECT_EQ(g.GetItemCheck(rows[0], 1), 2);
    g.SetItemImage(rows[0], 0, 3);
    EXPECT_EQ(g.GetItemImage(rows[0], 0), 3);
    // The list holds one profile index for each column, with -1 for a cell that has none.
    g.SetRowControlProfiles(rows[0], {-1, 0, -1});
    EXPECT_EQ(g.GetItemControlProfile(rows[0], 1), 0);
    const int p = g.AddControlProfile(fl::kList | fl::kEditorButton);
    g.AddControlProfileComboItem(p, "later", filetime);
    EXPECT_EQ(g.GetControlProfileComboItems(p).at(0).data, filetime);
    // The last argument chooses the comparison: 1 ignores case and finds "a" for "A", 0 needs an
    // exact match.
    EXPECT_EQ(g.FindRow(fl::kRoot, 0, 0, "A", 1), rows[0]);
    EXPECT_EQ(g.FindRow(fl::kRoot, 0, 0, "A", 0), 0u);
}

// The focus colours win over the row's, the row's over the column's, and the column's over the
// list's. Background and text are resolved separately, with the first argument of ResolveColor
// true for the background.
TEST(GridColours, ResolutionOrder)
{
    TestGrid g;
    const auto rows = FillRows(g, {"a", "b"});
    g.SetFullRowSelect(0);
    g.SetColors(fl::kColorList, 0, -1, 0x000000, 0xffffff);
    g.SetColors(fl::kColorColumn, 0, 1, 0x111111, 0x222222);
    // Only the row's background changes.
    g.SetColors(fl::kColorRow, rows[0], -1, fl::kUnchanged, 0x333333);
    EXPECT_EQ(g.ResolveColor(true, rows[0], 0), 0x333333u);
    // The row left its text colour unchanged and column 0 has no colours of its own, so the lookup
    // falls through to the list's.
    EXPECT_EQ(g.ResolveColor(false, rows[0], 0), 0x000000u);
    EXPECT_EQ(g.ResolveColor(false, rows[0], 1), 0x111111u);
    EXPECT_EQ(g.ResolveColor(true, rows[1], 1), 0x222222u);
    EXPECT_EQ(g.ResolveColor(true, rows[1], 2), 0xffffffu);
    // A row colour of "highlight" means inherit.
    g.SetColors(fl::kColorRow, rows[1], -1, fl::kHighlight, fl::kHighlight);
    EXPECT_EQ(g.ResolveColor(true, rows[1], 1), 0x222222u);
    // The focus cell takes the highlight; its neighbours do not.
    g.SetFocusCell(rows[1], 2, 0);
    // As a result kHighlight is the real colour of the focus cell, whereas set on a row it only
    // means that the row has none.
    EXPECT_EQ(g.ResolveColor(true, rows[1], 2), fl::kHighlight);
    EXPECT_EQ(g.ResolveColor(true, rows[1], 1), 0x222222u);
    // With full-row selection every cell of the focus row counts as focused, so column 1 now takes
    // the highlight too.
    g.SetExtendedStyle(fl::kExFullRowSelect);
    EXPECT_EQ(g.ResolveColor(true, rows[1], 1), fl::kHighlight);
    g.SetColors(fl::kColorFocusCell, 0, -1, 0x444444, 0x555555);
    EXPECT_EQ(g.ResolveColor(true, rows[1], 2), 0x555555u);
}

// A row is its text lines of 16 pixels plus 4: one line gives 20 and two give 36. Columns are 100
// wide, which places column 1 of the second row at 100 to 200 across and 20 to 40 down.
TEST(GridGeometry, RowHeightAndParts)
{
    TestGrid g; // line height 16
    EXPECT_EQ(g.GetRowHeight(), 20);
    g.SetRowLines(2);
    EXPECT_EQ(g.GetRowHeight(), 36);
    g.SetRowLines(1);

    const auto rows = FillRows(g, {"a", "b"});
    g.SetFullRowSelect(0);
    const int button = g.AddControlProfile(fl::kEditorButton);
    const int check = g.AddControlProfile(fl::kCheckBox | fl::kClickToggles);
    // Columns 1 and 2 both get the button profile, so that only the focus decides which of them
    // shows a button.
    g.SetRowControlProfiles(rows[1], {check, button, button});
    g.SetFocusCell(rows[1], 1, 0);

    FLRect r;
    ASSERT_EQ(g.GetCellRect(rows[1], 1, fl::kPartCell, &r), 1);
    EXPECT_EQ(r, (FLRect{100, 20, 200, 40}));
    // The final 1 asks for the same rectangle measured from the cell's own corner.
    ASSERT_EQ(g.GetCellRect(rows[1], 1, fl::kPartCell, &r, 1), 1);
    EXPECT_EQ(r, (FLRect{0, 0, 100, 20}));
    // The editor button exists only on the focus cell of a profile with 0x02.
    ASSERT_EQ(g.GetCellRect(rows[1], 1, fl::kPartEditorButton, &r), 1);
    // The button is a square of the row height at the right edge: 200 - 20 = 180.
    EXPECT_EQ(r, (FLRect{180, 20, 200, 40}));
    EXPECT_EQ(g.GetCellRect(rows[1], 2, fl::kPartEditorButton, &r), 0);
    // A part that is not there also empties the rectangle, so values from an earlier call do not
    // linger.
    EXPECT_TRUE(r.empty());
    EXPECT_EQ(g.GetCellRect(rows[0], 1, fl::kPartEditorButton, &r), 0);
    ASSERT_EQ(g.GetCellRect(rows[1], 1, fl::kPartTextNoButton, &r), 1);
    EXPECT_EQ(r.right, 180);
    // Check box first, then the text.
    ASSERT_EQ(g.GetCellRect(rows[1], 0, fl::kPartCheckBox, &r), 1);
    EXPECT_EQ(r, (FLRect{0, 20, 20, 40}));
    ASSERT_EQ(g.GetCellRect(rows[1], 0, fl::kPartText, &r), 1);
    EXPECT_EQ(r.left, 20);
    EXPECT_EQ(g.GetCellRect(rows[0], 0, fl::kPartCheckBox, &r), 0);
    // With grid lines the button is one pixel narrower and the text starts one pixel later.
    g.SetExtendedStyle(fl::kExGridLines);
    ASSERT_EQ(g.GetCellRect(rows[1], 1, fl::kPartEditorButton, &r), 1);
    EXPECT_EQ(r.width(), 19);
    ASSERT_EQ(g.GetCellRect(rows[1], 0, fl::kPartText, &r), 1);
    EXPECT_EQ(r.left, 21);
    // Lines area: two lines.
    ASSERT_EQ(g.GetCellRect(0, -1, fl::kPartLinesArea, &r), 1);
    EXPECT_EQ(r.bottom, 40);
    // An unknown part still returns 1, so a caller must also check for an empty rectangle.
    EXPECT_EQ(g.GetCellRect(0, -1, 999, &r), 1);
    EXPECT_TRUE(r.empty());
}

// Each level below the first indents by 20 pixels and the tree button takes another 20: the
// child's button starts at 20 and its text at 40. Without indenting only the button's 20 remain.
TEST(GridGeometry, TreeColumnIndentsByLevel)
{
    TestGrid g;
    const auto rows = FillRows(g, {"a"});
    g.SetTreeColumn(0);
    const FLHandle child = g.InsertRow(rows[0], fl::kAppend, "child");
    g.SetRowCollapsed(rows[0], 0);
    FLRect r;
    ASSERT_EQ(g.GetCellRect(child, 0, fl::kPartTreeButton, &r), 1);
    EXPECT_EQ(r.left, 20);
    ASSERT_EQ(g.GetCellRect(child, 0, fl::kPartText, &r), 1);
    EXPECT_EQ(r.left, 40);
    g.ModifyOptions(0, fl::kOptNoIndent);
    ASSERT_EQ(g.GetCellRect(child, 0, fl::kPartText, &r), 1);
    EXPECT_EQ(r.left, 20);
    // Clicking the tree button collapses without moving the focus.
    g.OnLButton(5, 5, false);
    EXPECT_EQ(g.GetRowIndex(child), -1);
    EXPECT_EQ(g.GetFocusRow(), 0u);
}

TEST(GridGeometry, HitTest)
{
    TestGrid g;
    const auto rows = FillRows(g, {"a", "b"});
    // Two rows of 20 and three columns of 100 fill 300 by 40. The right and bottom edges are
    // exclusive: 299,39 is still in the last cell, while x 305 or y 45 hits nothing.
    struct Case {
        int x, y;
        int hit;
        int row; // index into rows
        int column;
    } cases[] = {{5, 5, 1, 0, 0}, {150, 25, 1, 1, 1}, {299, 39, 1, 1, 2}, {305, 5, 0, 0, -1}, {5, 45, 0, 0, -1}};
    for (const auto& c : cases) {
        FLHandle row = 0;
        int column = -1;
        EXPECT_EQ(g.HitTest(c.x, c.y, &row, &column), c.hit) << c.x << "," << c.y;
        if (c.hit) {
            EXPECT_EQ(row, rows[static_cast<size_t>(c.row)]);
            EXPECT_EQ(column, c.column);
        }
    }
    TestGrid empty;
    FLHandle row = 0;
    // A caller that does not need the column may pass null for it.
    EXPECT_EQ(empty.HitTest(1, 1, &row, nullptr), 0);
}

TEST(GridGeometry, EnsureCellVisibleScrolls)
{
    TestGrid g; // 400 x 200 client: ten lines of 20
    std::vector<std::string> texts(30, "x");
    const auto rows = FillRows(g, texts, 6);
    EXPECT_EQ(g.GetCountPerPage(), 10);
    EXPECT_EQ(g.EnsureCellVisible(rows[25], 5), 1);
    EXPECT_EQ(g.GetTopIndex(), 16);
    EXPECT_EQ(g.GetScrollX(), 200); // column 5 ends at 600: 600 - 400 + 10, at most the scroll range
    EXPECT_EQ(g.GetNextRow(0, fl::kFirstOnScreen), rows[16]);
    EXPECT_EQ(g.GetNextRow(0, fl::kLastOnScreen), rows[26]);
    EXPECT_EQ(g.EnsureCellVisible(rows[3], 1), 1);
    EXPECT_EQ(g.GetTopIndex(), 3);
    // Scrolling back leaves the same margin on the left: column 1 starts at 100, less 10.
    EXPECT_EQ(g.GetScrollX(), 90);
    // The row is already in view, so nothing scrolls and the result is 0.
    EXPECT_EQ(g.EnsureCellVisible(rows[3], -1), 0);
}

// A single column without a heading grows with its text as soon as a row is inserted or changed.
// With two columns the 26 letters do not widen the first one until its divider is double-clicked.
TEST(GridGeometry, AutoSizeFollowsContentOnlyForHeadinglessSingleColumn)
{
    TestGrid g; // 7 pixels a character
    g.SetHasHeading(false);
    g.InsertColumn(-1, "", 10);
    const FLHandle r = g.InsertRow(fl::kRoot, fl::kAppend, "abc");
    EXPECT_EQ(g.GetColumnWidth(0), 32); // 3 * 7 + 11
    g.SetItemText(r, 0, "abcdefghij");
    EXPECT_EQ(g.GetColumnWidth(0), 81);

    TestGrid h;
    FillRows(h, {"abcdefghijklmnopqrstuvwxyz"}, 2);
    EXPECT_EQ(h.GetColumnWidth(0), 100);
    h.OnHeadingDividerDoubleClick(0);
    EXPECT_EQ(h.GetColumnWidth(0), 26 * 7 + 11);
    h.OnHeadingDividerDoubleClick(1); // empty cells: the heading "H1" counts, at least 30
    // The two characters of the heading take 14 pixels and 20 more are added, against 11 for cell
    // text.
    EXPECT_EQ(h.GetColumnWidth(1), 34);
}
