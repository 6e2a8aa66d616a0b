// The filter list: entries of one kind, heading filters with wildcards, and sorting by a heading click.
#include "CFilterListCtrl.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <algorithm>

namespace {

// Whole-text match of `pattern` ('*' any run, '?' any one character) against `text`, character
// by character (a character outside the Basic Multilingual Plane is one, not two UTF-16 units).
// On a mismatch only the last star takes one more character, so a filter typed with many stars
// costs at most pattern length x text length steps instead of trying every split of the text.
bool MatchCodePoints(const QList<uint>& pattern, const QList<uint>& text)
{
    // Both positions only move back on a mismatch, and only as far as the last star. Tracing
    // "a*bc" against "abxbc": 'a' matches, the star is noted, 'b' matches, then 'c' meets 'x'. The
    // star's run grows by one and matching resumes at its pattern position, until "bc" fits the
    // end of the text.
    qsizetype p = 0;
    qsizetype t = 0;
    qsizetype star = -1;  // pattern position after the last star seen
    qsizetype starText = 0;  // text position that star's run ends at so far
    while (t < text.size()) {
        // The star is tested before the literal comparison; otherwise a '*' in the text would use
        // up the pattern's star as an ordinary character. There is no escape, so a filter cannot
        // ask for a literal '*' or '?'.
        if (p < pattern.size() && pattern[p] == '*') {
            star = ++p;
            starText = t;
        } else if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (star >= 0) {
            // The run starting at starText swallows one more character and the pattern restarts
            // just after the star. starText only grows, which is what bounds the work.
            p = star;
            t = ++starText;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // Pattern left over after trailing stars means the text was too short: "ab?" fails on "ab",
    // while "ab*" matches. An empty pattern matches only an empty text.
    return p == pattern.size();
}

// The stored strings are read as UTF-8.
QString Q(const std::string& s) { return QString::fromStdString(s); }

// Height in pixels of a filter box. The size hint, the caption area and the strip top add 2 to it,
// one pixel above and one below the box, so these must change together.
constexpr int kFilterBoxHeight = 22;
// Limits what a box accepts, and SetFilterText cuts to the same length before comparing.
constexpr int kFilterMaxChars = 128;

}  // namespace

// The comparison is exact, so a caller that wants to ignore case must convert both sides first, as
// FilterKind does.
bool FilterWildcardMatch(const QString& pattern, const QString& text)
{
    return MatchCodePoints(pattern.toUcs4(), text.toUcs4());
}

QEvent::Type CFilterListNotifyEvent::EventType()
{
    // Each registration hands out a new number, so it is done once and kept; otherwise a receiver
    // comparing against EventType() would never find a match.
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

// ---- heading ----------------------------------------------------------------------------------

CFilterHeader::CFilterHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
{
    setSectionsClickable(true);
    // Columns keep the widths the owner gives them: dividers cannot be dragged.
    setSectionResizeMode(QHeaderView::Fixed);
    // A stretched last section would be widened to fill the heading, against the width the owner
    // set.
    setStretchLastSection(false);
    typing_.setSingleShot(true);
    typing_.setInterval(kFilterDelayMs);
    connect(&typing_, &QTimer::timeout, this, &CFilterHeader::FilterDue);
    // Boxes are separate child widgets, not painted content, so they must be moved whenever a
    // section changes its width or the number of sections changes.
    connect(this, &QHeaderView::sectionResized, this, [this] { PlaceBoxes(); });
    connect(this, &QHeaderView::sectionCountChanged, this, [this] { MatchColumns(); });
}

// Keeps one box per column, with the box index equal to the column number. The vector only grows:
// going from five columns to three clears and hides boxes 3 and 4, and going back to five shows
// them again, empty.
void CFilterHeader::MatchColumns()
{
    // Boxes of columns that went away stay hidden (and keep no text), ready for the next columns.
    while (static_cast<int>(boxes_.size()) < count()) {
        // The heading is the Qt parent and deletes the box; the vector only refers to it.
        auto* box = new QLineEdit(this);
        box->setObjectName(QString("filter_%1").arg(boxes_.size()));
        box->setMaxLength(kFilterMaxChars);
        box->setClearButtonEnabled(true);
        // textEdited is raised by the user's typing but not by setText, so filling a box from code
        // does not start the delay.
        connect(box, &QLineEdit::textEdited, this, &CFilterHeader::FilterTyped);
        // Enter skips the rest of the delay. With no delay running the current text has already
        // been announced, and Enter does nothing.
        connect(box, &QLineEdit::returnPressed, this, [this] {
            if (typing_.isActive()) FilterDue();
        });
        boxes_.push_back(box);
    }
    for (int column = count(); column < static_cast<int>(boxes_.size()); ++column)
        boxes_[static_cast<std::size_t>(column)]->clear();
    PlaceBoxes();
}

// Starting a running timer restarts it, so a quick series of keystrokes leads to one filter run,
// kFilterDelayMs after the last of them.
void CFilterHeader::FilterTyped() { typing_.start(); }

// Reached from the timer, from Enter and from SetFilterText. Stopping the timer first keeps a
// pending delay from announcing the same texts a second time.
void CFilterHeader::FilterDue()
{
    typing_.stop();
    emit FilterChanged();
}

// Returns null for a column the heading does not have now, even if a hidden box from an earlier,
// wider layout still exists.
QLineEdit* CFilterHeader::FilterBox(int column) const
{
    if (column < 0 || column >= count() || column >= static_cast<int>(boxes_.size())) return nullptr;
    return boxes_[static_cast<std::size_t>(column)];
}

QString CFilterHeader::FilterText(int column) const
{
    if (column < 0 || column >= static_cast<int>(boxes_.size())) return {};
    return boxes_[static_cast<std::size_t>(column)]->text();
}

// Applies at once, without the typing delay. An unknown column or an unchanged text does nothing,
// so no needless filter run or notification follows.
void CFilterHeader::SetFilterText(int column, const QString& text)
{
    QLineEdit* box = FilterBox(column);
    // The box itself cuts text to kFilterMaxChars, so the comparison must too; a longer text would
    // otherwise differ from the box each time and filter again.
    if (box == nullptr || box->text() == text.left(kFilterMaxChars)) return;
    box->setText(text);
    FilterDue();
}

// Makes room under the captions: a base height of 20 becomes 20 + 22 + 2 = 44.
QSize CFilterHeader::sizeHint() const
{
    QSize size = QHeaderView::sizeHint();
    size.setHeight(size.height() + kFilterBoxHeight + 2);
    return size;
}

int CFilterHeader::FilterStripTop() const { return height() - kFilterBoxHeight - 2; }

void CFilterHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    // The captions use the upper part; the filter boxes cover the lower part.
    QRect caption = rect;
    // With a section 44 high, bottom 43 becomes 19, which leaves the caption the 20 pixels the
    // base class asked for.
    caption.setBottom(rect.bottom() - kFilterBoxHeight - 2);
    QHeaderView::paintSection(painter, caption, logicalIndex);
}

// A click in the filter strip (between or beside the boxes) is not a click on a caption: it
// neither sorts nor starts a divider drag.
void CFilterHeader::mousePressEvent(QMouseEvent* event)
{
    if (event->position().y() >= FilterStripTop()) {
        event->accept();
        return;
    }
    QHeaderView::mousePressEvent(event);
}

void CFilterHeader::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->position().y() >= FilterStripTop()) {
        event->accept();
        return;
    }
    QHeaderView::mouseReleaseEvent(event);
}

// Double clicks in the strip stop here as well, so they raise no section signals.
void CFilterHeader::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->position().y() >= FilterStripTop()) {
        event->accept();
        return;
    }
    QHeaderView::mouseDoubleClickEvent(event);
}

// The base class settles the section layout first; the boxes are then placed from its result.
void CFilterHeader::updateGeometries()
{
    QHeaderView::updateGeometries();
    PlaceBoxes();
}

void CFilterHeader::resizeEvent(QResizeEvent* event)
{
    QHeaderView::resizeEvent(event);
    PlaceBoxes();
}

// Puts each box under its caption and hides boxes whose column is gone or hidden. For a section at
// x 100, 80 wide, in a heading 46 high, the box gets x 101, y 23, width 78 and height 22.
void CFilterHeader::PlaceBoxes()
{
    for (int column = 0; column < static_cast<int>(boxes_.size()); ++column) {
        QLineEdit* box = boxes_[static_cast<std::size_t>(column)];
        if (column >= count() || isSectionHidden(column)) {
            box->hide();
            continue;
        }
        // The viewport position already includes the horizontal scroll offset, which is why
        // scrolling has to call this again.
        box->setGeometry(sectionViewportPosition(column) + 1, height() - kFilterBoxHeight - 1,
                         sectionSize(column) - 2, kFilterBoxHeight);
        box->show();
    }
}

// ---- list -------------------------------------------------------------------------------------

CFilterListCtrl::CFilterListCtrl(QWidget* parent) : QTreeWidget(parent), m_header(new CFilterHeader(this))
{
    setHeader(m_header);
    setRootIsDecorated(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setUniformRowHeights(true);
    // Sorting is done by SortByColumn; the built-in sorting would rearrange rows on its own as
    // they are inserted.
    setSortingEnabled(false);
    // QHeaderView raises sectionClicked only for clickable sections, and SortByColumn depends on
    // that signal.
    m_header->setSectionsClickable(true);
    connect(m_header, &CFilterHeader::FilterChanged, this, &CFilterListCtrl::OnFilterChanged);
    connect(m_header, &QHeaderView::sectionClicked, this, &CFilterListCtrl::SortByColumn);
    // The heading has scrolled with the rows by now; its boxes follow their columns.
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, m_header, [this] {
        m_header->PlaceBoxes();
        m_header->viewport()->update();
    });
}

// The entries go before the base class deletes the rows. That order works because a row keeps its
// entry's address as a plain number and does not follow it when destroyed.
CFilterListCtrl::~CFilterListCtrl() = default;

// Returns 0 when added and 1 when the key is taken, leaving the existing entry as it was. No row
// appears until ShowCustomers or a filter run builds the rows.
int CFilterListCtrl::AddCustomer(int key, const std::string& name, const std::string& secondText,
                                 const std::string& thirdText, int value)
{
    if (m_allCustomers.count(key) != 0) return 1;
    // The initialisers are positional and do not follow the parameter order: thirdText comes
    // before secondText.
    auto entry = std::make_unique<FilterCustomerEntry>(FilterCustomerEntry{value, name, thirdText, secondText});
    // The shown map borrows the pointer that the full map owns. It must be taken before the move,
    // which leaves `entry` null.
    m_shownCustomers[key] = entry.get();
    m_allCustomers[key] = std::move(entry);
    return 0;
}

// Same contract as AddCustomer: a taken key returns 1 and changes nothing.
int CFilterListCtrl::AddFurnace(int key, const std::string& first, const std::string& second, const std::string& third,
                                const std::string& fourth, const std::string& fifth, const std::string& sixth, int number,
                                int value)
{
    if (m_allFurnaces.count(key) != 0) return 1;
    auto entry = std::make_unique<FilterFurnaceEntry>(
        FilterFurnaceEntry{value, first, second, fourth, third, fifth, sixth, number});
    m_shownFurnaces[key] = entry.get();
    m_allFurnaces[key] = std::move(entry);
    return 0;
}

int CFilterListCtrl::AddSatNumber(int key, const std::string& first, const std::string& second,
                                  const std::string& third, int value)
{
    if (m_allSatNumbers.count(key) != 0) return 1;
    auto entry = std::make_unique<FilterSatNumberEntry>(FilterSatNumberEntry{value, first, second, third});
    m_shownSatNumbers[key] = entry.get();
    m_allSatNumbers[key] = std::move(entry);
    return 0;
}

// The owner empties the shown map and the rows as well; rows must not outlive their entries, so
// a row pointing at a deleted entry is dropped here.
void CFilterListCtrl::DeleteAllCustomers()
{
    if (m_strKind == "customer") clear();
    m_shownCustomers.clear();
    m_allCustomers.clear();
}

// Rows are cleared only while furnaces are the current kind, so a list showing another kind keeps
// its rows. The borrowed pointers are dropped before their owners.
void CFilterListCtrl::DeleteAllFurnaces()
{
    if (m_strKind == "furnace") clear();
    m_shownFurnaces.clear();
    m_allFurnaces.clear();
}

void CFilterListCtrl::DeleteAllSatNumbers()
{
    if (m_strKind == "SATnumber") clear();
    m_shownSatNumbers.clear();
    m_allSatNumbers.clear();
}

// The entry's address travels with the row in column 0 under UserRole; GetItemData and
// SortByColumn read it back. The row does not own the entry.
void CFilterListCtrl::AddRow(const QStringList& texts, const void* entry)
{
    auto* item = new QTreeWidgetItem(texts);
    item->setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(entry)));
    // Inserting at the top reverses the order of the calls: the maps run by ascending key, so keys
    // 1, 2, 3 appear as 3, 2, 1.
    insertTopLevelItem(0, item);
}

// Rebuilds all rows from the shown map. The second column joins two fields, so "T" and "S" appear
// as "T : S", with thirdText first.
void CFilterListCtrl::ShowCustomers()
{
    clear();
    for (const auto& [key, e] : m_shownCustomers) AddRow({Q(e->name), Q(e->thirdText + " : " + e->secondText)}, e);
}

void CFilterListCtrl::ShowFurnaces()
{
    clear();
    for (const auto& [key, e] : m_shownFurnaces) AddRow({Q(e->firstText), Q(e->secondText)}, e);
}

void CFilterListCtrl::ShowSatNumbers()
{
    clear();
    for (const auto& [key, e] : m_shownSatNumbers) AddRow({Q(e->firstText), Q(e->secondText), Q(e->thirdText)}, e);
}

// Returns null for a row number outside the list. The pointer has no type of its own and must be
// read as an entry of the current kind.
const void* CFilterListCtrl::GetItemData(int row) const
{
    const QTreeWidgetItem* item = topLevelItem(row);
    if (item == nullptr) return nullptr;
    return reinterpret_cast<const void*>(item->data(0, Qt::UserRole).value<quintptr>());
}

// Supplies the text that filtering and sorting compare, which need not be the text on screen: a
// customer's second column counts by thirdText alone. A null entry, an unknown kind or a further
// column gives an empty string.
std::string CFilterListCtrl::EntryText(const void* entry, int column) const
{
    if (entry == nullptr) return {};
    // The kind string alone selects the cast, so the entry must belong to the kind now set.
    if (m_strKind == "customer") {
        const auto* e = static_cast<const FilterCustomerEntry*>(entry);
        return column == 0 ? e->name : column == 1 ? e->thirdText : std::string();
    }
    if (m_strKind == "furnace") {
        const auto* e = static_cast<const FilterFurnaceEntry*>(entry);
        return column == 0 ? e->firstText : column == 1 ? e->secondText : std::string();
    }
    if (m_strKind == "SATnumber") {
        const auto* e = static_cast<const FilterSatNumberEntry*>(entry);
        return column == 0 ? e->firstText : column == 1 ? e->secondText : column == 2 ? e->thirdText : std::string();
    }
    return {};
}

namespace {

// The filter steps over one kind's pair of maps; `show` refills the rows from the shown map.
template <typename Entry, typename TextOf, typename Show>
void FilterKind(const std::map<int, std::unique_ptr<Entry>>& all, std::map<int, Entry*>& shown,
                const std::vector<QString>& filters, TextOf textOf, Show show)
{
    // Every run starts from the full set, so loosening a filter brings entries back.
    shown.clear();
    for (const auto& [key, entry] : all) shown[key] = entry.get();
    int empty = 0;
    for (std::size_t column = 0; column < filters.size(); ++column) {
        if (filters[column].isEmpty()) {
            ++empty;
            continue;
        }
        // Both sides are converted to upper case, which makes the match ignore case; the wildcards
        // are unaffected.
        const QString pattern = filters[column].toUpper();
        // Walks the full map because entries are erased from the shown one meanwhile. Erasing a
        // key that an earlier column already removed has no effect, so the columns combine as
        // "and".
        for (const auto& [key, entry] : all)
            if (!FilterWildcardMatch(pattern, QString::fromStdString(textOf(entry.get(), static_cast<int>(column))).toUpper()))
                shown.erase(key);
        show();
    }
    // With at least one filter set, the loop has already built the rows. This covers the case of
    // no filter text, including a heading without columns, where both counts are 0.
    if (empty == static_cast<int>(filters.size())) {
        for (const auto& [key, entry] : all) shown[key] = entry.get();
        show();
    }
    // The rows now carry the entry pointers themselves, so the map is only a working set and is
    // left empty after each run.
    shown.clear();
}

}  // namespace

// Collects one filter text per column, indexed by column, and runs the steps for the current kind.
// An unknown kind leaves the rows as they are.
void CFilterListCtrl::ApplyFilter()
{
    std::vector<QString> filters;
    for (int column = 0; column < m_header->count(); ++column) filters.push_back(m_header->FilterText(column));
    auto textOf = [this](const void* entry, int column) { return EntryText(entry, column); };
    if (m_strKind == "customer")
        FilterKind(m_allCustomers, m_shownCustomers, filters, textOf, [this] { ShowCustomers(); });
    else if (m_strKind == "furnace")
        FilterKind(m_allFurnaces, m_shownFurnaces, filters, textOf, [this] { ShowFurnaces(); });
    else if (m_strKind == "SATnumber")
        FilterKind(m_allSatNumbers, m_shownSatNumbers, filters, textOf, [this] { ShowSatNumbers(); });
}

// The rows are rebuilt before the owner hears of it, so its handler already sees the filtered
// list.
void CFilterListCtrl::OnFilterChanged()
{
    ApplyFilter();
    if (m_pNotifyWnd != nullptr) {
        CFilterListNotifyEvent event(this, m_nNotifyMsg);
        // sendEvent delivers before it returns, which is what allows an event on the stack; the
        // receiver must not keep a pointer to it.
        QCoreApplication::sendEvent(m_pNotifyWnd, &event);
    }
}

// Reorders the existing rows without rebuilding them. The direction flips with each call and is
// shared by the columns: a click on column 0 followed by one on column 1 sorts the second in the
// opposite direction.
void CFilterListCtrl::SortByColumn(int column)
{
    const bool ascending = m_nextSortAscending != 0;
    m_nextSortAscending = ascending ? 0 : 1;
    // Taking a row out passes its ownership to this vector until addTopLevelItem gives it back, so
    // nothing in between may return early.
    std::vector<QTreeWidgetItem*> rows;
    while (topLevelItemCount() > 0) rows.push_back(takeTopLevelItem(0));
    auto entryOf = [](const QTreeWidgetItem* item) {
        return reinterpret_cast<const void*>(item->data(0, Qt::UserRole).value<quintptr>());
    };
    // A stable sort keeps rows with equal text in their previous order. Descending swaps the
    // operands instead of reversing the result, so ties keep their order there too.
    std::stable_sort(rows.begin(), rows.end(), [&](const QTreeWidgetItem* a, const QTreeWidgetItem* b) {
        const void* ea = entryOf(a);
        const void* eb = entryOf(b);
        if (ea == nullptr || eb == nullptr) return false;
        const QString ta = QString::fromStdString(EntryText(ea, column));
        const QString tb = QString::fromStdString(EntryText(eb, column));
        const int order = ascending ? QString::compare(ta, tb, Qt::CaseInsensitive)
                                    : QString::compare(tb, ta, Qt::CaseInsensitive);
        return order < 0;
    });
    for (QTreeWidgetItem* row : rows) addTopLevelItem(row);
}
