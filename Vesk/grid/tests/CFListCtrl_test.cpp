// Grid view, offscreen: row height, painting of the empty area and of cells, real editors and clicks.
#include "CFListCtrl.h"
#include "CFListEditors.h"
#include "VeskPrompt/ScriptedPrompt.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLineEdit>
#include <QContextMenuEvent>
#include <QMessageBox>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include <cstdlib>
#include <map>
#include <memory>

namespace {

QApplication& App()
{
    // Never destroyed: Qt's own globals go away at exit in an order that a static
    // application object would outlive.
    static int argc = 1;
    static char name[] = "vesk_grid_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// The application exists before any widget of a test.
struct AppFirst {
    AppFirst() { App(); }
};

// A page-like owner: a window holding one grid, recording its notifications.
struct Page : AppFirst {
    QWidget window;
    CFListCtrl* grid;
    std::vector<FL_NOTIFYINFO> log;
    std::map<int, int> replies;
    std::function<int(FL_NOTIFYINFO&)> onEndEdit;

    Page()
    {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        grid = new CFListCtrl(&window);
        layout->addWidget(grid);
        grid->SetNotifyHandler([this](FL_NOTIFYINFO& n) {
            log.push_back(n);
            if (n.hdr.code == fl::kNotifyEndEdit && onEndEdit) return onEndEdit(n);
            const auto it = replies.find(n.hdr.code);
            return it == replies.end() ? 0 : it->second;
        });
        window.resize(420, 220);
    }

    void Show()
    {
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        grid->setFocus();
        QApplication::processEvents();
    }

    std::vector<int> Codes() const
    {
        std::vector<int> c;
        for (const auto& n : log) c.push_back(n.hdr.code);
        return c;
    }

    QImage Grab() const { return grid->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    // The centre of a cell part in viewport coordinates.
    QPoint Centre(FLHandle row, int column, int part) const
    {
        FLRect r;
        EXPECT_EQ(grid->GetCellRect(row, column, part, &r), 1);
        return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
};

// With VESK_GRID_SNAPSHOT_DIR set, writes what a window shows as <name>.png there.
void Snapshot(QWidget& window, const char* name)
{
    if (const char* dir = std::getenv("VESK_GRID_SNAPSHOT_DIR"))
        window.grab().toImage().save(QString::fromLocal8Bit(dir) + "/" + name + ".png");
}

// Three edit columns and two rows, cell focus.
struct EditPage : Page {
    std::vector<FLHandle> rows;
    EditPage()
    {
        const int edit = grid->AddControlProfile(fl::kTextEditable);
        for (int c = 0; c < 3; ++c) grid->InsertColumn(-1, "Heading " + std::to_string(c), 120, fl::kFormatLeft, edit);
        grid->SetFullRowSelect(0);
        rows = {grid->InsertRow(fl::kRoot, fl::kAppend, "first"), grid->InsertRow(fl::kRoot, fl::kAppend, "second")};
        Show();
        grid->SetFocusCell(rows[0], 0, 1);
        log.clear();
    }
};

} // namespace

TEST(GridView, RowHeightIsLineHeightPlusFour)
{
    Page page;
    page.grid->InsertColumn(-1, "A", 100);
    const FLHandle a = page.grid->InsertRow(fl::kRoot, fl::kAppend, "a");
    const FLHandle b = page.grid->InsertRow(fl::kRoot, fl::kAppend, "b");
    page.Show();
    const int line = QFontMetrics(page.grid->font()).lineSpacing();
    EXPECT_EQ(page.grid->GetRowHeight(1), line + 4);
    FLHandle hit = 0;
    ASSERT_EQ(page.grid->HitTest(5, line + 4, &hit, nullptr), 1);
    EXPECT_EQ(hit, b);
    ASSERT_EQ(page.grid->HitTest(5, line + 3, &hit, nullptr), 1);
    EXPECT_EQ(hit, a);

    QFont big = page.grid->font();
    big.setPointSize(big.pointSize() * 2);
    page.grid->setFont(big);
    EXPECT_EQ(page.grid->GetRowHeight(), QFontMetrics(big).lineSpacing() + 4);
    page.grid->SetRowLines(2);
    EXPECT_EQ(page.grid->GetRowHeight(), 2 * QFontMetrics(big).lineSpacing() + 4);
}

TEST(GridView, EmptyGridGrabsAsPlainBackground)
{
    Page page;
    page.grid->InsertColumn(-1, "A", 100);
    page.grid->InsertColumn(-1, "B", 100);
    page.Show();
    const QImage plain = page.Grab();
    const QRgb base = page.grid->palette().color(QPalette::Active, QPalette::Base).rgb();
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x) ASSERT_EQ(plain.pixel(x, y), base) << x << "," << y;

    // With grid lines each column's area shows its own colour.
    page.grid->SetExtendedStyle(fl::kExGridLines);
    page.grid->SetColors(fl::kColorColumn, 0, 1, fl::kUnchanged, 0x00ccff);
    const QImage lined = page.Grab();
    EXPECT_EQ(lined.pixel(50, 50), base);
    EXPECT_EQ(lined.pixel(150, 50), qRgb(0xff, 0xcc, 0x00));
}

TEST(GridView, GridLinesContinueBelowTheLastRow)
{
    Page page;
    page.grid->InsertColumn(-1, "A", 100);
    page.grid->InsertColumn(-1, "B", 100);
    page.grid->SetExtendedStyle(fl::kExGridLines);
    page.grid->InsertRow(fl::kRoot, fl::kAppend, "");
    page.grid->InsertRow(fl::kRoot, fl::kAppend, "");
    page.Show();
    const QImage img = page.Grab();
    const int h = page.grid->GetRowHeight();
    const QRgb line = page.grid->palette().color(QPalette::Active, QPalette::Button).rgb();
    const QRgb base = page.grid->palette().color(QPalette::Active, QPalette::Base).rgb();
    ASSERT_NE(line, base);
    ASSERT_GT(img.height(), 5 * h);
    for (int band = 0; band < 4; ++band) {
        const int bottom = (band + 1) * h - 1; // bands 0, 1 are rows; 2, 3 are empty area
        EXPECT_EQ(img.pixel(50, bottom), line) << "band " << band;
        EXPECT_EQ(img.pixel(50, bottom - h / 2), base) << "band " << band;
        EXPECT_EQ(img.pixel(150, bottom - h / 2), base) << "band " << band;
    }
    // Column 1's left grid line runs down the empty area too.
    EXPECT_EQ(img.pixel(100, 3 * h + h / 2), line);
}

TEST(GridView, EditorButtonOnlyOnTheFocusCell)
{
    Page page;
    const int button = page.grid->AddControlProfile(fl::kEditorButton);
    page.grid->InsertColumn(-1, "Date", 120, fl::kFormatLeft, button);
    page.grid->SetFullRowSelect(0);
    const FLHandle a = page.grid->InsertRow(fl::kRoot, fl::kAppend, "");
    const FLHandle b = page.grid->InsertRow(fl::kRoot, fl::kAppend, "");
    page.Show();
    page.grid->SetFocusCell(a, 0, 1);
    FLRect r;
    EXPECT_EQ(page.grid->GetCellRect(a, 0, fl::kPartEditorButton, &r), 1);
    EXPECT_EQ(page.grid->GetCellRect(b, 0, fl::kPartEditorButton, &r), 0);
    // The button face is drawn there: its pixels differ from the highlighted focus cell.
    const QImage img = page.Grab();
    page.grid->GetCellRect(a, 0, fl::kPartEditorButton, &r);
    const QRgb highlight = page.grid->palette().color(QPalette::Active, QPalette::Highlight).rgb();
    EXPECT_EQ(img.pixel(5, r.top + 5), highlight);
    EXPECT_NE(img.pixel((r.left + r.right) / 2, (r.top + r.bottom) / 2), highlight);
}

TEST(GridView, TypingALetterOpensTheEditBoxWithIt)
{
    EditPage page;
    QTest::keyClick(page.grid, Qt::Key_Minus);
    QTest::keyClick(page.grid, Qt::Key_Period);
    EXPECT_EQ(page.grid->EditorWindow(), nullptr);
    QTest::keyClick(page.grid, Qt::Key_A);
    auto* edit = qobject_cast<CFList_Edit*>(page.grid->EditorWindow());
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), QStringLiteral("a"));
    EXPECT_EQ(edit->cursorPosition(), 1);
    EXPECT_FALSE(edit->hasSelectedText());
    QTest::keyClicks(edit, "bc");
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(page.grid->EditorWindow(), nullptr);
    EXPECT_EQ(page.grid->GetItemText(page.rows[0], 0), "abc");
    EXPECT_EQ(page.Codes(), (std::vector<int>{fl::kNotifyBeginEdit, fl::kNotifyEndEdit}));
}

TEST(GridView, RepliesToEndOfEdit)
{
    {
        EditPage page;
        page.replies[fl::kNotifyEndEdit] = fl::kReplyReject;
        QTest::keyClick(page.grid, Qt::Key_Return);
        auto* edit = qobject_cast<CFList_Edit*>(page.grid->EditorWindow());
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->text(), QStringLiteral("first"));
        edit->setText("changed");
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_EQ(page.grid->EditorWindow(), nullptr);
        EXPECT_EQ(page.grid->GetItemText(page.rows[0], 0), "first");
    }
    {
        EditPage page;
        page.replies[fl::kNotifyEndEdit] = fl::kReplyReject | fl::kReplyKeepEditor;
        QTest::keyClick(page.grid, Qt::Key_F2);
        auto* edit = qobject_cast<CFList_Edit*>(page.grid->EditorWindow());
        ASSERT_NE(edit, nullptr);
        edit->setText("wrong");
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_EQ(page.grid->EditorWindow(), edit);
        EXPECT_TRUE(edit->isVisible());
        EXPECT_EQ(edit->text(), QStringLiteral("wrong"));
        EXPECT_EQ(page.grid->GetItemText(page.rows[0], 0), "first");
        // Escape gives up.
        QTest::keyClick(edit, Qt::Key_Escape);
        EXPECT_EQ(page.grid->EditorWindow(), nullptr);
        EXPECT_EQ(page.grid->GetItemText(page.rows[0], 0), "first");
    }
}

TEST(GridView, TabOnTheLastColumnOpensColumnZeroOfTheNextLine)
{
    EditPage page;
    page.grid->SetFocusCell(page.rows[0], 2, 1);
    QTest::keyClick(page.grid, Qt::Key_Return);
    auto* edit = qobject_cast<CFList_Edit*>(page.grid->EditorWindow());
    ASSERT_NE(edit, nullptr);
    edit->setText("third");
    QTest::keyClick(edit, Qt::Key_Tab);
    EXPECT_EQ(page.grid->GetItemText(page.rows[0], 2), "third");
    EXPECT_EQ(page.grid->GetFocusRow(), page.rows[1]);
    EXPECT_EQ(page.grid->GetFocusColumn(), 0);
    auto* next = qobject_cast<CFList_Edit*>(page.grid->EditorWindow());
    ASSERT_NE(next, nullptr);
    EXPECT_NE(next, edit);
    EXPECT_EQ(next->text(), QStringLiteral("second"));
    EXPECT_TRUE(next->hasFocus());
    QApplication::processEvents(); // the finished editor deletes itself
    // Shift+Tab walks back and opens the previous line's last cell.
    QTest::keyClick(next, Qt::Key_Backtab);
    EXPECT_EQ(page.grid->GetFocusRow(), page.rows[0]);
    EXPECT_EQ(page.grid->GetFocusColumn(), 2);
    ASSERT_NE(page.grid->EditorWindow(), nullptr);
}

TEST(GridView, ClickingACheckBoxSendsTheInvertedState)
{
    Page page;
    const int toggle = page.grid->AddControlProfile(fl::kCheckBox | fl::kClickToggles);
    page.grid->InsertColumn(-1, "On", 120, fl::kFormatLeft, toggle);
    page.grid->SetFullRowSelect(0);
    const FLHandle r = page.grid->InsertRow(fl::kRoot, fl::kAppend, "Zone 1");
    page.Show();
    const QPoint box = page.Centre(r, 0, fl::kPartCheckBox);
    QTest::mouseClick(page.grid->viewport(), Qt::LeftButton, {}, box);
    ASSERT_FALSE(page.log.empty());
    EXPECT_EQ(page.log.back().hdr.code, fl::kNotifyCheck);
    EXPECT_EQ(page.log.back().check, 1);
    EXPECT_EQ(page.grid->GetItemCheck(r, 0), 1);
    page.replies[fl::kNotifyCheck] = fl::kReplyReject;
    QTest::mouseClick(page.grid->viewport(), Qt::LeftButton, {}, box);
    EXPECT_EQ(page.log.back().check, 0);
    EXPECT_EQ(page.grid->GetItemCheck(r, 0), 1);
}

TEST(GridView, ClickingAnotherRowCommitsTheOpenEdit)
{
    EditPage page;
    QTest::keyClick(page.grid, Qt::Key_Return);
    auto* edit = qobject_cast<CFList_Edit*>(page.grid->EditorWindow());
    ASSERT_NE(edit, nullptr);
    edit->setText("kept");
    page.log.clear();
    QTest::mouseClick(page.grid->viewport(), Qt::LeftButton, {}, page.Centre(page.rows[1], 1, fl::kPartCell));
    EXPECT_EQ(page.Codes(), (std::vector<int>{fl::kNotifyEndEdit, fl::kNotifyFocus}));
    EXPECT_EQ(page.grid->GetItemText(page.rows[0], 0), "kept");
    EXPECT_EQ(page.grid->GetFocusRow(), page.rows[1]);
}

TEST(GridView, DropDownOpensWithTheCellTextAndCommitsTheChoice)
{
    Page page;
    const int list = page.grid->AddControlProfile(fl::kList | fl::kEditorButton);
    page.grid->AddControlProfileComboItem(list, "Box", 0);
    page.grid->AddControlProfileComboItem(list, "Cylinder", 1);
    page.grid->InsertColumn(-1, "Shape", 150, fl::kFormatLeft, list);
    page.grid->SetFullRowSelect(0);
    page.grid->SetExtendedStyle(fl::kExGridLines);
    page.grid->InsertRow(fl::kRoot, fl::kAppend, "Box");
    const FLHandle r = page.grid->InsertRow(fl::kRoot, fl::kAppend, "Other");
    page.grid->InsertRow(fl::kRoot, fl::kAppend, "Box");
    page.grid->SetItemData(r, 0, 9);
    page.Show();
    page.grid->SetFocusCell(r, 0, 1);
    QTest::keyClick(page.grid, Qt::Key_Down, Qt::AltModifier);
    auto* box = qobject_cast<CFList_ComboBox*>(page.grid->EditorWindow());
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->count(), 3);
    EXPECT_EQ(box->itemText(0), QStringLiteral("Other"));
    EXPECT_EQ(box->currentIndex(), 0);
    box->hidePopup();
    Snapshot(page.window, "grid_dropdown_open");
    box->setCurrentIndex(2);
    emit box->activated(2);
    QApplication::processEvents();
    EXPECT_EQ(page.grid->EditorWindow(), nullptr);
    EXPECT_EQ(page.grid->GetItemText(r, 0), "Cylinder");
    EXPECT_EQ(page.grid->GetItemData(r, 0), 1);
    EXPECT_EQ(page.log.back().hdr.code, fl::kNotifyEndEdit);
}

TEST(GridView, AMessageBoxInsideEndOfEditDoesNotEndTheEditTwice)
{
    EditPage page;
    int asked = 0;
    page.onEndEdit = [&](FL_NOTIFYINFO&) {
        ++asked;
        QMessageBox box(QMessageBox::Warning, "", "", QMessageBox::Ok, &page.window);
        QTimer::singleShot(20, &box, &QMessageBox::accept);
        box.exec();
        return fl::kReplyReject | fl::kReplyKeepEditor;
    };
    QTest::keyClick(page.grid, Qt::Key_Return);
    auto* edit = qobject_cast<CFList_Edit*>(page.grid->EditorWindow());
    ASSERT_NE(edit, nullptr);
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(page.grid->EditorWindow(), edit);
}

TEST(GridView, DeletingTheRowOfAnOpenEditorDiscardsIt)
{
    EditPage page;
    QTest::keyClick(page.grid, Qt::Key_Return);
    QPointer<QWidget> edit = page.grid->EditorWindow();
    ASSERT_TRUE(edit);
    page.grid->DeleteRow(page.rows[0]);
    EXPECT_EQ(page.grid->EditorWindow(), nullptr);
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(edit);
    for (const auto& n : page.log) EXPECT_NE(n.hdr.code, fl::kNotifyEndEdit);
}

TEST(GridView, SampleRendersEveryCellKind)
{
    Page page;
    CFListCtrl& g = *page.grid;
    const int edit = g.AddControlProfile(fl::kTextEditable);
    const int check = g.AddControlProfile(fl::kCheckBox | fl::kClickToggles);
    const int list = g.AddControlProfile(fl::kList | fl::kEditorButton);
    const int button = g.AddControlProfile(fl::kEditorButton);
    const int plus = g.AddControlProfile(fl::kEditorButton | fl::kPlusButton);
    g.AddControlProfileComboItem(list, "DS1", 0);
    g.AddControlProfileComboItem(list, "DS2", 1);
    g.InsertColumn(-1, "TC", 60, fl::kFormatLeft, edit);
    g.InsertColumn(-1, "Used", 50, fl::kFormatCenter, check);
    g.InsertColumn(-1, "Source", 90, fl::kFormatLeft, list);
    g.InsertColumn(-1, "Calibrated", 110, fl::kFormatLeft, button);
    g.InsertColumn(-1, "Offset", 70, fl::kFormatRight, plus);
    g.SetFullRowSelect(0);
    g.SetExtendedStyle(fl::kExGridLines);
    const char* names[] = {"TC1", "TC2", "TC3", "TC4", "TC5"};
    std::vector<FLHandle> rows;
    for (int i = 0; i < 5; ++i) {
        const FLHandle r = g.InsertRow(fl::kRoot, fl::kAppend, names[i]);
        g.SetItemCheck(r, 1, i % 2 == 0 ? 1 : 0);
        g.SetItemText(r, 2, i < 3 ? "DS1" : "DS2");
        g.SetItemText(r, 3, "2026-12-0" + std::to_string(i + 1));
        g.SetItemText(r, 4, std::to_string(i) + ".5");
        rows.push_back(r);
    }
    g.SetItemCheck(rows[4], 1, 2);
    g.SetRowBold(rows[0], 1);
    g.SetColors(fl::kColorRow, rows[3], -1, 0x0000c0, 0xe0f0ff);
    g.SetColors(fl::kColorColumn, 0, 4, fl::kUnchanged, 0xf4f4f4);
    page.window.resize(420, 190);
    page.Show();
    g.SetFocusCell(rows[1], 3, 1);
    Snapshot(page.window, "grid_sample");
    page.grid->SetFocusCell(rows[2], 2, 1);
    Snapshot(page.window, "grid_sample_dropdown_focus");

    // The row colour shows in its cells; the column colour below the rows.
    const QImage view = page.Grab();
    FLRect inRow;
    ASSERT_EQ(g.GetCellRect(rows[3], 0, fl::kPartCell, &inRow), 1);
    EXPECT_EQ(view.pixel(inRow.left + 2, inRow.top + 2), qRgb(0xff, 0xf0, 0xe0));
    const int below = 6 * g.GetRowHeight() + 3;
    ASSERT_LT(below, view.height());
    EXPECT_EQ(view.pixel(340, below), qRgb(0xf4, 0xf4, 0xf4));
    // The focus cell is highlighted.
    FLRect focus;
    ASSERT_EQ(g.GetCellRect(rows[2], 2, fl::kPartCell, &focus), 1);
    EXPECT_EQ(view.pixel(focus.left + 2, focus.top + 2),
              g.palette().color(QPalette::Active, QPalette::Highlight).rgb());
}

TEST(GridView, TreeButtonsAndAnOpenEditor)
{
    Page page;
    CFListCtrl& g = *page.grid;
    const int edit = g.AddControlProfile(fl::kTextEditable | fl::kEditorButton);
    g.InsertColumn(-1, "Group", 160);
    g.InsertColumn(-1, "Note", 200, fl::kFormatLeft, edit);
    g.SetTreeColumn(0);
    g.SetFullRowSelect(0);
    const FLHandle open = g.InsertRow(fl::kRoot, fl::kAppend, "Furnace 1");
    const FLHandle shut = g.InsertRow(fl::kRoot, fl::kAppend, "Furnace 2");
    const FLHandle child = g.InsertRow(open, fl::kAppend, "Zone A");
    g.InsertRow(shut, fl::kAppend, "Zone B");
    g.SetRowCollapsed(open, 0);
    g.SetItemText(child, 1, "front left");
    page.Show();
    g.SetFocusCell(child, 1, 1);
    QTest::keyClick(page.grid, Qt::Key_Return);
    ASSERT_NE(g.EditorWindow(), nullptr);
    QApplication::processEvents();
    Snapshot(page.window, "grid_tree_editor");

    const QImage view = page.Grab();
    // The collapsed row's button is a framed white box of 9 x 9 pixels with a plus, from 4 pixels
    // before the middle of the part (right edge exclusive) to 5 after; the expanded one has no
    // vertical stroke.
    const QRgb frame = qRgb(0xac, 0xa8, 0x99), white = qRgb(0xff, 0xff, 0xff), black = qRgb(0, 0, 0);
    FLRect button;
    ASSERT_EQ(g.GetCellRect(shut, 0, fl::kPartTreeButton, &button), 1);
    const int cx = (button.left + button.right) / 2, cy = (button.top + button.bottom) / 2;
    for (const QPoint corner : {QPoint(cx - 4, cy - 4), QPoint(cx + 4, cy - 4), QPoint(cx - 4, cy + 4), QPoint(cx + 4, cy + 4)})
        EXPECT_EQ(view.pixel(corner), frame) << corner.x() << "," << corner.y();
    for (const QPoint outside : {QPoint(cx - 5, cy - 5), QPoint(cx + 5, cy + 5)})
        EXPECT_NE(view.pixel(outside), frame) << outside.x() << "," << outside.y();
    EXPECT_EQ(view.pixel(cx - 2, cy), black);
    EXPECT_EQ(view.pixel(cx + 2, cy), black);
    EXPECT_EQ(view.pixel(cx, cy - 2), black);
    EXPECT_EQ(view.pixel(cx - 2, cy - 2), white);
    ASSERT_EQ(g.GetCellRect(open, 0, fl::kPartTreeButton, &button), 1);
    EXPECT_EQ(view.pixel((button.left + button.right) / 2, (button.top + button.bottom) / 2 - 2), white);
    // The child is indented one level; its editor covers the text area without the button.
    FLRect text;
    ASSERT_EQ(g.GetCellRect(child, 0, fl::kPartText, &text), 1);
    EXPECT_EQ(text.left, 2 * g.GetRowHeight());
    FLRect area;
    ASSERT_EQ(g.GetCellRect(child, 1, fl::kPartTextNoButton, &area), 1);
    EXPECT_EQ(g.EditorWindow()->geometry(), QRect(area.left, area.top + 1, area.width(), area.height() - 1));
    // While the editor is open the focus cell is not highlighted.
    const QRgb highlight = g.palette().color(QPalette::Active, QPalette::Highlight).rgb();
    FLRect buttonPart;
    ASSERT_EQ(g.GetCellRect(child, 1, fl::kPartEditorButton, &buttonPart), 1);
    EXPECT_NE(view.pixel(buttonPart.left - 1, buttonPart.top + 1), highlight);
}

// Cell images and check-box images sit at the left of their part, their top at the middle of
// the part (right edge exclusive) less half their height plus 1.
TEST(GridView, ImagesSitInTheMiddleOfTheirPart)
{
    Page page;
    CFListCtrl& g = *page.grid;
    QPixmap red(10, 10), blue(10, 10);
    red.fill(Qt::red);
    blue.fill(Qt::blue);
    g.SetImageList({red, blue});
    const int check = g.AddControlProfile(fl::kCheckBox);
    g.SetControlProfileCheckImages(check, 1, 1, 1);
    g.InsertColumn(-1, "Zone", 160);
    g.InsertColumn(-1, "Used", 80, fl::kFormatLeft, check);
    g.SetFullRowSelect(0);
    const FLHandle r = g.InsertRow(fl::kRoot, fl::kAppend, "Zone A", 0);
    page.Show();
    const QImage view = page.Grab();
    const struct {
        int column, part;
        QRgb colour;
    } cases[] = {{0, fl::kPartImage, qRgb(0xff, 0, 0)}, {1, fl::kPartCheckBox, qRgb(0, 0, 0xff)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.part);
        FLRect part;
        ASSERT_EQ(g.GetCellRect(r, c.column, c.part, &part), 1);
        const int top = (part.top + part.bottom) / 2 - 10 / 2 + 1;
        EXPECT_NE(view.pixel(part.left + 2, top - 1), c.colour);
        EXPECT_EQ(view.pixel(part.left, top), c.colour);
        EXPECT_EQ(view.pixel(part.left + 9, top + 9), c.colour);
        EXPECT_NE(view.pixel(part.left + 2, top + 10), c.colour);
    }
}

namespace {

// A shown page whose one column is an editable drop-down of "Type K" (11) and "Pt100" (12), with
// one row of `text` and `data`, that row's cell in focus.
FLHandle EditableDropDownRow(Page& page, const char* text, FLData data)
{
    const int combo = page.grid->AddControlProfile(fl::kList | fl::kEditorButton | fl::kTextEditable);
    page.grid->AddControlProfileComboItem(combo, "Type K", 11);
    page.grid->AddControlProfileComboItem(combo, "Pt100", 12);
    page.grid->InsertColumn(-1, "Type", 150, fl::kFormatLeft, combo);
    page.grid->SetFullRowSelect(0);
    const FLHandle r = page.grid->InsertRow(fl::kRoot, fl::kAppend, text);
    page.grid->SetItemData(r, 0, data);
    page.Show();
    page.grid->SetFocusCell(r, 0, 1);
    return r;
}

}  // namespace

TEST(GridView, TextTypedIntoAnEditableDropDownIsCommittedWithDataZero)
{
    Page page;
    const FLHandle r = EditableDropDownRow(page, "Type K", 11);
    QTest::keyClick(page.grid, Qt::Key_N);
    auto* box = qobject_cast<CFList_ComboBox*>(page.grid->EditorWindow());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->currentText(), QStringLiteral("n"));
    QTest::keyClicks(box->lineEdit(), "ew");
    Snapshot(page.window, "grid_editable_dropdown");
    // Tab after typed text commits as Enter: no chain into the next cell.
    QTest::keyClick(box, Qt::Key_Tab);
    EXPECT_EQ(page.grid->EditorWindow(), nullptr);
    EXPECT_EQ(page.grid->GetItemText(r, 0), "new");
    EXPECT_EQ(page.grid->GetItemData(r, 0), 0);
}

TEST(GridView, MultiLineRowsEditWithLineBreaks)
{
    Page page;
    const int edit = page.grid->AddControlProfile(fl::kTextEditable);
    page.grid->InsertColumn(-1, "Note", 200, fl::kFormatLeft, edit);
    page.grid->SetFullRowSelect(0);
    page.grid->SetRowLines(2);
    const FLHandle r = page.grid->InsertRow(fl::kRoot, fl::kAppend, "");
    page.Show();
    page.grid->SetFocusCell(r, 0, 1);
    QTest::keyClick(page.grid, Qt::Key_X);
    auto* edit2 = qobject_cast<CFList_MultiEdit*>(page.grid->EditorWindow());
    ASSERT_NE(edit2, nullptr);
    QTest::keyClick(edit2, Qt::Key_Return, Qt::ControlModifier);
    QTest::keyClicks(edit2, "y");
    QTest::keyClick(edit2, Qt::Key_Return);
    EXPECT_EQ(page.grid->EditorWindow(), nullptr);
    EXPECT_EQ(page.grid->GetItemText(r, 0), "x\ny");
}

// A multi-line cell opened and committed without a change keeps its text: Windows line ends and
// no-break spaces included.
TEST(GridView, AMultiLineCellCommittedUnchangedKeepsItsText)
{
    Page page;
    const int edit = page.grid->AddControlProfile(fl::kTextEditable);
    page.grid->InsertColumn(-1, "Note", 200, fl::kFormatLeft, edit);
    page.grid->SetFullRowSelect(0);
    page.grid->SetRowLines(2);
    const std::string texts[] = {"Door seal\r\nreplaced", "12\u00A0mm gap\nclosed", "one line"};
    std::vector<FLHandle> rows;
    for (const std::string& text : texts) rows.push_back(page.grid->InsertRow(fl::kRoot, fl::kAppend, text));
    page.Show();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        page.grid->SetFocusCell(rows[i], 0, 1);
        QTest::keyClick(page.grid, Qt::Key_F2);
        ASSERT_NE(qobject_cast<CFList_MultiEdit*>(page.grid->EditorWindow()), nullptr);
        QTest::keyClick(page.grid->EditorWindow(), Qt::Key_Return);
        ASSERT_EQ(page.grid->EditorWindow(), nullptr);
        EXPECT_EQ(page.grid->GetItemText(rows[i], 0), texts[i]);
    }
}

TEST(GridView, HeadingClicksSortAndScrollingEndsTheEdit)
{
    Page page;
    const int edit = page.grid->AddControlProfile(fl::kTextEditable);
    page.grid->InsertColumn(-1, "Name", 150, fl::kFormatLeft, edit);
    page.grid->SetFullRowSelect(0);
    std::vector<FLHandle> rows;
    for (const char* t : {"delta", "Alpha", "charlie", "bravo", "echo", "foxtrot", "golf", "hotel", "india", "juliet", "kilo", "lima"})
        rows.push_back(page.grid->InsertRow(fl::kRoot, fl::kAppend, t));
    page.Show();
    QHeaderView* heading = page.grid->Heading();
    const QPoint section(heading->sectionViewportPosition(0) + 20, heading->height() / 2);
    QTest::mouseClick(heading->viewport(), Qt::LeftButton, {}, section);
    EXPECT_EQ(page.grid->GetItemText(page.grid->GetLineRow(0), 0), "Alpha");
    EXPECT_EQ(page.grid->GetItemText(page.grid->GetLineRow(1), 0), "bravo");
    QTest::mouseClick(heading->viewport(), Qt::LeftButton, {}, section);
    EXPECT_EQ(page.grid->GetItemText(page.grid->GetLineRow(0), 0), "lima");

    // The user scrolling the grid ends an open edit (committing it).
    ASSERT_GT(page.grid->verticalScrollBar()->maximum(), 0);
    page.grid->SetFocusCell(page.grid->GetLineRow(0), 0, 1);
    QTest::keyClick(page.grid, Qt::Key_F2);
    auto* edit0 = qobject_cast<CFList_Edit*>(page.grid->EditorWindow());
    ASSERT_NE(edit0, nullptr);
    edit0->setText("mike");
    page.grid->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(page.grid->EditorWindow(), nullptr);
    EXPECT_EQ(page.grid->GetTopIndex(), 1);
    EXPECT_EQ(page.grid->GetItemText(page.grid->GetLineRow(0), 0), "mike");
}

// A heading longer than its column (a wordier language than the page was laid out for) is cut
// short on screen; resting the pointer on it shows the whole text. A heading that fits shows no
// tooltip, and a column widened to hold its heading stops showing one.
TEST(GridView, AHeadingCutByItsColumnShowsWholeAsATooltip)
{
    Page page;
    const std::string whole = "Untere Toleranzgrenze der Ofenklasse";
    page.grid->InsertColumn(-1, "Nr.", 60);
    page.grid->InsertColumn(-1, "SP", 80);
    page.grid->InsertRow(fl::kRoot, fl::kAppend, "1");
    page.Show();
    QHeaderView* heading = page.grid->Heading();
    // The tooltip the heading holds for a column; the one it shows, from a pointer's rest on it.
    const auto tip = [&](int column) {
        return heading->model()->headerData(column, Qt::Horizontal, Qt::ToolTipRole).toString().toStdString();
    };
    const auto shownTip = [&](int column) {
        const QPoint at(heading->sectionViewportPosition(column) + 10, heading->height() / 2);
        QHelpEvent help(QEvent::ToolTip, at, heading->viewport()->mapToGlobal(at));
        QApplication::sendEvent(heading->viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text().toStdString() : std::string();
    };
    EXPECT_EQ(tip(1), "");
    page.grid->SetColumnHeading(1, whole);  // as a change of language sets it
    QApplication::processEvents();
    EXPECT_EQ(tip(1), whole);
    EXPECT_EQ(shownTip(1), whole);
    EXPECT_EQ(tip(0), "");
    heading->resizeSection(1, 400);
    EXPECT_EQ(tip(1), "");
    heading->resizeSection(1, 50);
    EXPECT_EQ(tip(1), whole);
    QToolTip::hideText();
}

TEST(GridView, ContextMenuFocusesTheCellAndReachesTheOwner)
{
    struct Owner : QWidget {
        int menus = 0;
        void contextMenuEvent(QContextMenuEvent* e) override
        {
            ++menus;
            e->accept();
        }
    };
    App();
    Owner owner;
    auto* grid = new CFListCtrl(&owner);
    grid->setGeometry(0, 0, 300, 200);
    grid->InsertColumn(-1, "A", 100);
    grid->InsertColumn(-1, "B", 100);
    grid->SetFullRowSelect(0);
    grid->InsertRow(fl::kRoot, fl::kAppend, "a");
    const FLHandle b = grid->InsertRow(fl::kRoot, fl::kAppend, "b");
    owner.resize(300, 200);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    FLRect cell;
    ASSERT_EQ(grid->GetCellRect(b, 1, fl::kPartCell, &cell), 1);
    const QPoint at(cell.left + 5, cell.top + 5);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, grid->viewport()->mapToGlobal(at));
    QApplication::sendEvent(grid->viewport(), &menu);
    EXPECT_EQ(grid->GetFocusRow(), b);
    EXPECT_EQ(grid->GetFocusColumn(), 1);
    EXPECT_EQ(owner.menus, 1);
}

TEST(GridView, RedrawLockSwitchesPaintingOff)
{
    Page page;
    page.grid->InsertColumn(-1, "A", 100);
    page.Show();
    page.grid->LockRedraw();
    page.grid->LockRedraw();
    EXPECT_FALSE(page.grid->viewport()->updatesEnabled());
    page.grid->LockRedraw(1);
    EXPECT_FALSE(page.grid->viewport()->updatesEnabled());
    page.grid->LockRedraw(1);
    EXPECT_TRUE(page.grid->viewport()->updatesEnabled());
    page.grid->LockRedraw();
    page.grid->LockRedraw(1, 1);
    EXPECT_TRUE(page.grid->viewport()->updatesEnabled());
}

// Text typed into an editable drop-down is committed as typed, with data 0: not finished off with
// the rest of an item it happens to begin.
TEST(GridView, AnEditableDropDownCommitsTheTextAsTyped)
{
    Page page;
    const FLHandle r = EditableDropDownRow(page, "Pt100", 12);
    QTest::keyClick(page.grid, Qt::Key_T);
    auto* box = qobject_cast<CFList_ComboBox*>(page.grid->EditorWindow());
    ASSERT_NE(box, nullptr);
    QTest::keyClicks(box->lineEdit(), "yp");
    EXPECT_EQ(box->currentText(), QStringLiteral("typ"));
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(page.grid->EditorWindow(), nullptr);
    EXPECT_EQ(page.grid->GetItemText(r, 0), "typ");
    EXPECT_EQ(page.grid->GetItemData(r, 0), 0);
}

// An end of edit whose owner rejects the text and keeps the editor open for correction, caused by
// a click on another row: the editor stays with its text, and the focus stays on its cell.
TEST(GridView, AnEditorKeptOpenForCorrectionSurvivesAClickElsewhere)
{
    EditPage page;
    page.replies[fl::kNotifyEndEdit] = fl::kReplyReject | fl::kReplyKeepEditor;
    QTest::keyClick(page.grid, Qt::Key_F2);
    auto* edit = qobject_cast<CFList_Edit*>(page.grid->EditorWindow());
    ASSERT_NE(edit, nullptr);
    edit->setText("bad value");
    QTest::mouseClick(page.grid->viewport(), Qt::LeftButton, {}, page.Centre(page.rows[1], 1, fl::kPartCell));
    QApplication::processEvents();
    ASSERT_NE(page.grid->EditorWindow(), nullptr);
    EXPECT_EQ(qobject_cast<CFList_Edit*>(page.grid->EditorWindow())->text(), QStringLiteral("bad value"));
    EXPECT_EQ(page.grid->GetFocusRow(), page.rows[0]);
    EXPECT_EQ(page.grid->GetItemText(page.rows[0], 0), "first");
}

// Tab from the grid's last cell (Shift+Tab from its first, either in an empty grid) goes on to the
// input beside the grid, storing what was typed; Tab elsewhere stays inside. Before, no Tab ever
// left a grid: a keyboard user was held in it for good.
TEST(GridView, TabLeavesTheGridAtItsEndsAndStoresTheCell)
{
    struct Case {
        const char* what;
        int row;      // focus row index; -1 for a grid without rows
        int column;
        bool editing; // an editor open with "typed" in it
        bool backwards;
        const char* reaches;  // "before", "after" or "grid"
    };
    const Case cases[] = {
        {"last cell", 1, 2, false, false, "after"},
        {"last cell, editing", 1, 2, true, false, "after"},
        {"first cell backwards", 0, 0, false, true, "before"},
        {"first cell backwards, editing", 0, 0, true, true, "before"},
        {"empty grid", -1, 0, false, false, "after"},
        {"empty grid backwards", -1, 0, false, true, "before"},
        {"a middle cell", 0, 2, false, false, "grid"},
        {"a middle cell backwards", 1, 0, true, true, "grid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EditPage page;
        auto* layout = static_cast<QVBoxLayout*>(page.window.layout());
        auto* before = new QLineEdit(&page.window);
        auto* after = new QLineEdit(&page.window);
        layout->insertWidget(0, before);
        layout->addWidget(after);
        before->show();
        after->show();
        QWidget::setTabOrder(before, page.grid);
        QWidget::setTabOrder(page.grid, after);
        if (c.row < 0) {
            page.grid->DeleteAllRows();
        } else {
            page.grid->SetFocusCell(page.rows[static_cast<std::size_t>(c.row)], c.column, 1);
        }
        page.grid->setFocus();
        QWidget* from = page.grid;
        if (c.editing) {
            QTest::keyClick(page.grid, Qt::Key_F2);
            auto* edit = qobject_cast<QLineEdit*>(page.grid->EditorWindow());
            ASSERT_NE(edit, nullptr);
            edit->setText("typed");
            from = edit;
        }
        QTest::keyClick(from, c.backwards ? Qt::Key_Backtab : Qt::Key_Tab, c.backwards ? Qt::ShiftModifier : Qt::NoModifier);
        QApplication::processEvents();
        QWidget* focus = QApplication::focusWidget();
        const std::string reached = focus == before ? "before" : focus == after ? "after"
                                    : (focus == page.grid || page.grid->isAncestorOf(focus)) ? "grid" : "elsewhere";
        EXPECT_EQ(reached, c.reaches);
        if (c.editing) {
            EXPECT_EQ(page.grid->GetItemText(page.rows[static_cast<std::size_t>(c.row)], c.column), "typed");
            // Left, the grid keeps no editor; inside, Tab opens the next cell's.
            EXPECT_EQ(page.grid->EditorWindow() != nullptr, reached == "grid");
        } else {
            EXPECT_EQ(page.grid->EditorWindow(), nullptr);
        }
    }
}

// Ctrl+V on a focused cell pastes the clipboard's block there (a column copied from a spreadsheet
// fills the cell and those below it); the values the grid had no cell for are told, not dropped
// without a word. Before, the grid did nothing with Ctrl+V.
TEST(GridView, CtrlVPastesTheClipboardAtTheFocusCellAndTellsWhatWasLeft)
{
    auto* script = new VeskPrompt::CScriptedPrompt;
    VeskPrompt::ScopedPrompt scoped{std::unique_ptr<VeskPrompt::CPrompt>(script)};
    EditPage page;
    QApplication::clipboard()->setText("12.5\r\n13\r\n");
    QTest::keyClick(page.grid, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(page.grid->GetItemText(page.rows[0], 0), "12.5");
    EXPECT_EQ(page.grid->GetItemText(page.rows[1], 0), "13");
    EXPECT_EQ(page.grid->EditorWindow(), nullptr);
    EXPECT_TRUE(script->MessageKeys().isEmpty());
    page.grid->SetFocusCell(page.rows[1], 2, 1);
    QApplication::clipboard()->setText("a\tb\nc\td\n");
    QTest::keyClick(page.grid, Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(page.grid->GetItemText(page.rows[1], 2), "a");
    ASSERT_EQ(script->MessageKeys(), QStringList{"MSG_PASTE_NOT_ALL_TAKEN"});
    EXPECT_TRUE(script->Asked().back().text.startsWith("1 of the 4 pasted values were taken."));
}

// A value pasted into an open edit box: the line end a spreadsheet copies after a single cell is
// not stored with it (it broke the value's line in the report), and a block of several values no
// longer leaves all but the first unseen in the one-line box: the grid fills the cell and those
// below it. Ctrl+Z inside the box still takes back what was typed.
TEST(GridView, APasteIntoAnOpenEditBoxTakesNoLineEndAndSpreadsABlock)
{
    auto* script = new VeskPrompt::CScriptedPrompt;
    VeskPrompt::ScopedPrompt scoped{std::unique_ptr<VeskPrompt::CPrompt>(script)};
    EditPage page;
    QTest::keyClick(page.grid, Qt::Key_Return);
    auto* editor = qobject_cast<QLineEdit*>(page.grid->EditorWindow());
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, "x");
    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(editor->text(), "first");
    editor->selectAll();
    QApplication::clipboard()->setText("TC-17\r\n");
    QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(page.grid->GetItemText(page.rows[0], 0), "TC-17");

    page.grid->SetFocusCell(page.rows[0], 1, 1);
    QTest::keyClick(page.grid, Qt::Key_Return);
    editor = qobject_cast<QLineEdit*>(page.grid->EditorWindow());
    ASSERT_NE(editor, nullptr);
    QApplication::clipboard()->setText("1\n2\n");
    QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_EQ(page.grid->EditorWindow(), nullptr);
    EXPECT_EQ(page.grid->GetItemText(page.rows[0], 1), "1");
    EXPECT_EQ(page.grid->GetItemText(page.rows[1], 1), "2");
    EXPECT_TRUE(script->MessageKeys().isEmpty());
    EXPECT_TRUE(page.grid->hasFocus());
}

// The same in an editable drop-down's field: a value copied with its line end is committed
// without it, as typed text with data 0.
TEST(GridView, APasteIntoAnEditableDropDownTakesNoLineEnd)
{
    Page page;
    const FLHandle r = EditableDropDownRow(page, "Type K", 11);
    QTest::keyClick(page.grid, Qt::Key_F2);
    auto* box = qobject_cast<CFList_ComboBox*>(page.grid->EditorWindow());
    ASSERT_NE(box, nullptr);
    box->lineEdit()->selectAll();
    QApplication::clipboard()->setText("Type J\r\n");
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(page.grid->EditorWindow(), nullptr);
    EXPECT_EQ(page.grid->GetItemText(r, 0), "Type J");
    EXPECT_EQ(page.grid->GetItemData(r, 0), 0);
}

// Ctrl+C (Ctrl+Insert) on a cell copies the text the cell shows; in full-row selection the row's
// texts, separated by tabs as a spreadsheet takes them. Ctrl+X copies and empties the cell through
// its owner. Before, the grid put nothing on the clipboard.
TEST(GridView, CopyAndCutTakeTheCellsText)
{
    EditPage page;
    page.grid->SetItemText(page.rows[0], 1, "TC-17");
    page.grid->SetFocusCell(page.rows[0], 1, 1);
    const struct {
        int key;
        Qt::KeyboardModifiers mods;
        bool fullRow;
        const char* copied;
        const char* left;
    } cases[] = {
        {Qt::Key_C, Qt::ControlModifier, false, "TC-17", "TC-17"},
        {Qt::Key_Insert, Qt::ControlModifier, false, "TC-17", "TC-17"},
        {Qt::Key_C, Qt::ControlModifier, true, "first\tTC-17\t", "TC-17"},
        {Qt::Key_X, Qt::ControlModifier, false, "TC-17", ""},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.copied);
        QApplication::clipboard()->setText("untouched");
        page.grid->SetFullRowSelect(k.fullRow ? 1 : 0);
        page.grid->SetFocusCell(page.rows[0], 1, 1);
        QTest::keyClick(page.grid, static_cast<Qt::Key>(k.key), k.mods);
        EXPECT_EQ(QApplication::clipboard()->text(), QString::fromUtf8(k.copied));
        EXPECT_EQ(page.grid->GetItemText(page.rows[0], 1), k.left);
        EXPECT_EQ(page.grid->EditorWindow(), nullptr);
    }
}
