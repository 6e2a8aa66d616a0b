// Filter list and colour button, offscreen: wildcard filters, key order, heading sort, the palette pop-up.
#include "CColorButton.h"
#include "CFilterListCtrl.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QElapsedTimer>
#include <QTest>
#include <algorithm>
#include <random>
#include <string>
#include <vector>
#include <QToolButton>

namespace {

// The grid tests of this binary share one application, whichever test makes it first.
void EnsureApp()
{
    if (QApplication::instance() != nullptr) return;
    static int argc = 1;
    static char name[] = "vesk_grid_tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

QStringList Column(const CFilterListCtrl& list, int column)
{
    QStringList texts;
    for (int row = 0; row < list.topLevelItemCount(); ++row) texts << list.topLevelItem(row)->text(column);
    return texts;
}

// A customer list with its two columns, filled with keys 0.. in the order given.
struct CustomerList {
    CFilterListCtrl list;
    explicit CustomerList(const std::vector<std::pair<std::string, std::string>>& customers)
    {
        list.m_strKind = "customer";
        list.setHeaderLabels({"Name", "Address"});
        list.resize(400, 300);
        int key = 0;
        for (const auto& [name, city] : customers) {
            list.AddCustomer(key, name, "street", city, (key + 1) * 10);
            ++key;
        }
        list.ShowCustomers();
    }
};

}  // namespace

TEST(FilterWildcard, PatternTable)
{
    struct Case {
        const char* pattern;
        const char* text;
        bool match;
    } cases[] = {
        {"AB*", "ABC", true},   {"AB*", "AB", true},     {"AB*", "XAB", false}, {"*AB*", "XABY", true},
        {"*AB*", "AB", true},   {"*AB*", "AXB", false},  {"AB", "AB", true},    {"AB", "ABC", false},
        {"A?C", "ABC", true},   {"A?C", "AC", false},    {"*?C", "C", false},   {"*?C", "BC", true},
        {"A**C", "AXYC", true}, {"*A*B", "XAYAB", true}, {"", "", true},        {"", "A", false},
        {"*", "", true},        {"*B*B", "ABAB", true},
        // One character outside the Basic Multilingual Plane is one character for '?'.
        {"?", "\xF0\x9F\x98\x80", true}, {"A?B", "A\xF0\x9F\x98\x80" "B", true}, {"??", "\xF0\x9F\x98\x80", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FilterWildcardMatch(QString::fromUtf8(c.pattern), QString::fromUtf8(c.text)), c.match)
            << c.pattern << " / " << c.text;
}

// A filter typed with many stars, against a long name it does not match, is answered at once:
// trying every split of the name for every star took minutes on the interface thread.
TEST(FilterWildcard, ManyStarsAgainstALongNameAnswer)
{
    const QString name(60, QChar('A'));
    EXPECT_FALSE(FilterWildcardMatch("*A*A*A*A*A*A*A*A*A*A*A*A*A*A*B", name));
    EXPECT_TRUE(FilterWildcardMatch("*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A", name));
}

// The same answers as a table of every prefix pair, on random patterns and texts.
TEST(FilterWildcard, RandomPatternsAgreeWithAPrefixTable)
{
    const auto reference = [](const std::u32string& pattern, const std::u32string& text) {
        std::vector<std::vector<char>> m(pattern.size() + 1, std::vector<char>(text.size() + 1, 0));
        m[0][0] = 1;
        for (std::size_t i = 1; i <= pattern.size(); ++i)
            for (std::size_t j = 0; j <= text.size(); ++j) {
                const char32_t c = pattern[i - 1];
                if (c == U'*') m[i][j] = m[i - 1][j] || (j > 0 && m[i][j - 1]);
                else if (j > 0) m[i][j] = m[i - 1][j - 1] && (c == U'?' || c == text[j - 1]);
            }
        return m[pattern.size()][text.size()] != 0;
    };
    std::mt19937 random(7);
    const std::u32string letters = U"AB*?\U0001F600";
    for (int round = 0; round < 20000; ++round) {
        std::u32string pattern;
        std::u32string text;
        for (int i = static_cast<int>(random() % 8); i > 0; --i) pattern += letters[random() % letters.size()];
        for (int i = static_cast<int>(random() % 10); i > 0; --i) text += letters[random() % 2 == 0 ? 0 : (random() % 2 == 0 ? 1 : 4)];
        const QString p = QString::fromUcs4(pattern.data(), static_cast<qsizetype>(pattern.size()));
        const QString t = QString::fromUcs4(text.data(), static_cast<qsizetype>(text.size()));
        ASSERT_EQ(FilterWildcardMatch(p, t), reference(pattern, text)) << p.toStdString() << " / " << t.toStdString();
    }
}

TEST(FilterList, FiltersSelectWithoutRegardToCase)
{
    EnsureApp();
    CustomerList fixture({{"abc", "Oslo"}, {"ABX", "Bergen"}, {"xAbz", "Oslo"}, {"ab", "Trondheim"}, {"Ab", "Oslo"},
                          {"zz", "Oslo"}});
    CFilterListCtrl& list = fixture.list;
    int notified = 0;
    QObject owner;
    struct Counter : QObject {
        int* count;
        explicit Counter(int* c) : count(c) {}
        bool event(QEvent* e) override
        {
            if (e->type() == CFilterListNotifyEvent::EventType()) {
                EXPECT_EQ(static_cast<CFilterListNotifyEvent*>(e)->message, 4711);
                ++*count;
                return true;
            }
            return QObject::event(e);
        }
    } counter(&notified);
    list.m_pNotifyWnd = &counter;
    list.m_nNotifyMsg = 4711;

    list.FilterHeader()->SetFilterText(0, "ab*");
    EXPECT_EQ(Column(list, 0), QStringList({"Ab", "ab", "ABX", "abc"}));  // descending keys
    list.FilterHeader()->SetFilterText(0, "*ab*");
    EXPECT_EQ(Column(list, 0), QStringList({"Ab", "ab", "xAbz", "ABX", "abc"}));
    list.FilterHeader()->SetFilterText(0, "ab");
    EXPECT_EQ(Column(list, 0), QStringList({"Ab", "ab"}));
    // Two columns: both must match.
    list.FilterHeader()->SetFilterText(0, "*ab*");
    list.FilterHeader()->SetFilterText(1, "oslo");
    EXPECT_EQ(Column(list, 0), QStringList({"Ab", "xAbz", "abc"}));
    EXPECT_EQ(Column(list, 1).front(), "Oslo : street");
    // Clearing every filter shows everything again.
    list.FilterHeader()->SetFilterText(0, "");
    list.FilterHeader()->SetFilterText(1, "");
    EXPECT_EQ(list.topLevelItemCount(), 6);
    EXPECT_EQ(notified, 7);  // one notification per filter change
    // The row's item data is the entry.
    const auto* entry = static_cast<const FilterCustomerEntry*>(list.GetItemData(0));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->name, "zz");
    EXPECT_EQ(entry->value, 60);
}

TEST(FilterList, KeysOrderRowsAndDuplicatesAreRefused)
{
    EnsureApp();
    CFilterListCtrl list;
    list.m_strKind = "SATnumber";
    list.setHeaderLabels({"Number", "Date", "Engineer"});
    EXPECT_EQ(list.AddSatNumber(0, "S0", "d0", "e0", 0), 0);
    EXPECT_EQ(list.AddSatNumber(1, "S1", "d1", "e1", 0), 0);
    EXPECT_EQ(list.AddSatNumber(2, "S2", "d2", "e2", 0), 0);
    EXPECT_EQ(list.AddSatNumber(1, "other", "x", "y", 0), 1);
    list.ShowSatNumbers();
    EXPECT_EQ(Column(list, 0), QStringList({"S2", "S1", "S0"}));
    EXPECT_EQ(Column(list, 2), QStringList({"e2", "e1", "e0"}));
    list.ClearShownSatNumbers();
    list.DeleteAllSatNumbers();
    EXPECT_EQ(list.topLevelItemCount(), 0);
    EXPECT_EQ(list.AddSatNumber(1, "again", "", "", 0), 0);
}

TEST(FilterList, HeadingClicksSortAscendingThenDescendingAndDividersStay)
{
    EnsureApp();
    CustomerList fixture({{"banana", "c"}, {"Apple", "a"}, {"cherry", "b"}});
    CFilterListCtrl& list = fixture.list;
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    QHeaderView* header = list.header();
    const QPoint caption(header->sectionViewportPosition(0) + 10, 5);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, caption);
    EXPECT_EQ(Column(list, 0), QStringList({"Apple", "banana", "cherry"}));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, caption);
    EXPECT_EQ(Column(list, 0), QStringList({"cherry", "banana", "Apple"}));
    list.SortByColumn(1);  // the third sort is ascending again, by the city
    EXPECT_EQ(Column(list, 0), QStringList({"Apple", "cherry", "banana"}));
    // A filter change rebuilds the rows in descending key order.
    list.FilterHeader()->SetFilterText(0, "*");
    EXPECT_EQ(Column(list, 0), QStringList({"cherry", "Apple", "banana"}));

    header->resizeSection(0, 150);
    const int divider = header->sectionViewportPosition(1);
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, QPoint(divider, 5));
    QTest::mouseMove(header->viewport(), QPoint(divider + 60, 5));
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, QPoint(divider + 60, 5));
    EXPECT_EQ(header->sectionSize(0), 150);
}

// Visible filter boxes of a list, left to right.
std::vector<QLineEdit*> VisibleBoxes(const CFilterListCtrl& list)
{
    std::vector<QLineEdit*> boxes;
    for (QLineEdit* box : list.header()->findChildren<QLineEdit*>())
        if (box->isVisibleTo(&list)) boxes.push_back(box);
    std::sort(boxes.begin(), boxes.end(), [](QLineEdit* a, QLineEdit* b) { return a->x() < b->x(); });
    return boxes;
}

// Runs the event loop until `done` holds or half a minute has passed (only a failing test waits
// that long, however busy the machine).
template <class Done>
bool WaitFor(Done done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 30000) QTest::qWait(20);
    return done();
}

TEST(FilterList, EveryColumnHasAFilterBoxThatTypingFills)
{
    EnsureApp();
    CustomerList fixture({{"banana", "Oslo"}, {"Apple", "Bergen"}, {"abc", "Oslo"}, {"cherry", "Oslo"}});
    CFilterListCtrl& list = fixture.list;
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    // The boxes come with the columns, under their captions, without anyone asking for them.
    std::vector<QLineEdit*> boxes = VisibleBoxes(list);
    ASSERT_EQ(boxes.size(), 2u);
    QHeaderView* header = list.header();
    EXPECT_EQ(boxes[0]->geometry().left(), header->sectionViewportPosition(0) + 1);
    EXPECT_GE(boxes[0]->geometry().top(), fixture.list.FilterHeader()->FilterStripTop());
    EXPECT_LE(boxes[1]->geometry().right(), header->sectionViewportPosition(1) + header->sectionSize(1));

    // Typing filters once the typist pauses; Enter applies at once.
    QTest::keyClicks(boxes[0], "a*");
    EXPECT_EQ(list.topLevelItemCount(), 4) << "applied while still typing";
    EXPECT_TRUE(WaitFor([&] { return list.topLevelItemCount() == 2; }));
    EXPECT_EQ(Column(list, 0), QStringList({"abc", "Apple"}));
    QTest::keyClicks(boxes[1], "o*");
    QTest::keyClick(boxes[1], Qt::Key_Return);
    EXPECT_EQ(Column(list, 0), QStringList({"abc"}));
    boxes[0]->clear();
    QTest::keyClick(boxes[1], Qt::Key_Backspace);
    QTest::keyClick(boxes[1], Qt::Key_Backspace);
    QTest::keyClick(boxes[1], Qt::Key_Return);
    EXPECT_EQ(list.topLevelItemCount(), 4);

    // A click in the strip beside a box is no click on a caption: nothing sorts.
    const QStringList before = Column(list, 0);
    const int stripY = fixture.list.FilterHeader()->FilterStripTop() + 1;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(1), stripY));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(1, header->height() - 1));
    EXPECT_EQ(Column(list, 0), before);

    // A third column gets its box; fewer columns hide the spare ones.
    list.setColumnCount(3);
    EXPECT_EQ(VisibleBoxes(list).size(), 3u);
    list.setColumnCount(1);
    EXPECT_EQ(VisibleBoxes(list).size(), 1u);
}

TEST(ColorButton, PopupShowsSevenRowsOfTen)
{
    EnsureApp();
    CColorButton button;
    button.InitPalette();
    ASSERT_EQ(button.Palette().size(), 70u);
    button.resize(60, 24);
    button.show();
    button.ShowPopup();
    ASSERT_NE(button.Popup(), nullptr);
    auto* grid = button.Popup()->findChild<QGridLayout*>();
    ASSERT_NE(grid, nullptr);
    // The other-colours entry is there only once the owner enables it.
    EXPECT_EQ(button.Popup()->findChild<QPushButton*>("color_other"), nullptr);
    EXPECT_EQ(grid->rowCount(), 7);
    EXPECT_EQ(grid->columnCount(), 10);
    auto cellAt = [&](int row, int column) {
        return qobject_cast<QToolButton*>(grid->itemAtPosition(row, column)->widget());
    };
    EXPECT_EQ(cellAt(0, 0)->toolTip(), "#FFFFFF");
    EXPECT_EQ(cellAt(1, 0)->toolTip(), "#F2F2F2");
    EXPECT_EQ(cellAt(6, 9)->toolTip(), "#72329D");
    QColor chosen;
    QObject::connect(&button, &CColorButton::ColorChosen, [&](const QColor& c) { chosen = c; });
    cellAt(6, 9)->click();
    EXPECT_EQ(chosen, QColor::fromRgb(0x72329D));
    EXPECT_EQ(button.GetColorRef(), 0x9D3272u);
    button.SetColorRef(0x0000FF);
    EXPECT_EQ(button.GetColor(), QColor(255, 0, 0));
}
