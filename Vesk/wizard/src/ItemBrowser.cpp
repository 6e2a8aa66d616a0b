// The item browser and its path line.
#include "VeskWizard/ItemBrowser.h"

#include <QApplication>
#include <QDateTime>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "VeskPrompt/Prompt.h"
#include "VeskShell/Pages.h"
#include "VeskShell/Progress.h"
#include "VeskShell/ShellText.h"
#include "VeskWizard/FilterPattern.h"
#include "VeskWizard/IndexWait.h"

using VeskShell::UiText;

namespace {

// Shows the wait cursor while it lives.
struct WaitCursor {
    // Qt stacks override cursors, so objects may nest, as when SetDriver leads through Browse to
    // Rebuild, provided each push has its one restore.
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    // A copy would restore the cursor a second time and upset that balance.
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace

// ---- path line ---------------------------------------------------------------------------------------------

CBrowsPathEdit::CBrowsPathEdit(QWidget* parent) : QLineEdit(parent)
{
    setReadOnly(true);
    setCursor(Qt::PointingHandCursor);
}

// Appends a level to the shown path without browsing to it; the caller does that.
void CBrowsPathEdit::AddSegment(const QString& name, const QString& path)
{
    QString current = text();
    if (current.isEmpty()) current = kPrefix;
    Segment segment;
    // The segment covers the characters from start up to but not including end, with the separator
    // counted as one character before it. After a prefix of 3 characters, the name "abc" gets
    // start 4 and end 7.
    segment.start = static_cast<int>(current.size()) + 1;
    current += kSeparator + name;
    segment.end = static_cast<int>(current.size());
    segment.name = name;
    segment.path = path;
    segments_.push_back(segment);
    setText(current);
}

void CBrowsPathEdit::Clear()
{
    segments_.clear();
    setText(QString());
}

// The start and end in the given segments need not be right, as Rebuild works them out again.
void CBrowsPathEdit::SetSegments(const std::vector<Segment>& segments)
{
    segments_ = segments;
    Rebuild();
}

// Must run after segments_ is changed in place, or clicks would be tested against old offsets.
void CBrowsPathEdit::Rebuild()
{
    QString current = kPrefix;
    for (Segment& segment : segments_) {
        segment.start = static_cast<int>(current.size()) + 1;
        current += kSeparator + segment.name;
        segment.end = static_cast<int>(current.size());
    }
    setText(current);
}

// Goes to the level whose name was clicked. The prefix, a separator and the space after the last
// name belong to no segment and lead to the top level, whose path is empty.
void CBrowsPathEdit::ClickAt(int position)
{
    if (segments_.empty()) return;
    int hit = -1;
    for (std::size_t i = 0; i < segments_.size(); ++i) {
        if (segments_[i].start <= position && position < segments_[i].end) {
            hit = static_cast<int>(i);
            break;
        }
    }
    // The last segment is the level already shown, so a click on it does nothing.
    if (hit == static_cast<int>(segments_.size()) - 1) return;
    QString path;
    if (hit < 0) {
        Clear();
    } else {
        segments_.resize(static_cast<std::size_t>(hit) + 1);
        Rebuild();
        path = segments_.back().path;
    }
    // The path line is brought up to date first, because the browser's Browse, bound to this
    // delegate, does not touch it.
    delegate(path);
}

void CBrowsPathEdit::mousePressEvent(QMouseEvent* event)
{
    // Left clicks do not reach QLineEdit, so they neither move the text cursor nor start a
    // selection.
    if (event->button() != Qt::LeftButton) {
        QLineEdit::mousePressEvent(event);
        return;
    }
    ClickAt(CharacterAt(event->position().toPoint()));
}

int CBrowsPathEdit::CharacterAt(const QPoint& point)
{
    // cursorPositionAt gives the gap nearest to the point, which past the middle of a letter is the
    // gap after it; the letter under the mouse is the one left of the gap when the point lies left
    // of that gap's x.
    int position = cursorPositionAt(point);
    if (position <= 0) return position;
    const int kept = cursorPosition();
    // The cursor is moved only to learn the x of the gap and is then put back; the blocker keeps
    // both moves from being signalled.
    const QSignalBlocker quiet(this);
    setCursorPosition(position);
    const int gapX = cursorRect().center().x();
    setCursorPosition(kept);
    // A click on the right half of letter 4 gives gap 5, whose x lies right of the point, so the
    // result is 4. On the left half of letter 5 the gap is also 5, but the point lies right of it
    // and 5 stands.
    if (point.x() < gapX) --position;
    return position;
}

// ---- list ------------------------------------------------------------------------------------------------

int CItemList::FindRow(int start, const QString& text) const
{
    const int rows = topLevelItemCount();
    if (rows == 0) return -1;
    if (start < 0 || start >= rows) start = 0;
    for (int step = 0; step < rows; ++step) {
        // The search includes the start row and wraps around: with 5 rows and start 3 it looks at
        // 3, 4, 1 and 2. It gives -1 when no row fits.
        const int row = (start + step) % rows;
        if (row == 0) continue;  // the up row
        if (topLevelItem(row)->text(0).startsWith(text, Qt::CaseInsensitive)) return row;
    }
    return -1;
}

void CItemList::keyboardSearch(const QString& search)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Keys that follow each other within the platform's input interval build up one prefix; a
    // longer pause starts a new one.
    if (now - lastKey_ > QApplication::keyboardInputInterval()) typed_.clear();
    lastKey_ = now;
    typed_ += search;
    // The search begins at the current row, so typing further letters keeps that row as long as it
    // still fits.
    const int current = currentIndex().isValid() ? currentIndex().row() : 0;
    const int row = FindRow(current, typed_);
    if (row >= 0) setCurrentItem(topLevelItem(row));
}

void CItemList::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // The base class is not called and the event stays accepted, so Enter does not go on to
        // the surrounding dialog and press its default button.
        emit enterPressed();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

// ---- browser -------------------------------------------------------------------------------------------

CItemBrowseListCtrl::CItemBrowseListCtrl(QWidget* parent) : QWidget(parent)
{
    setObjectName("IDD_ITEM_BROWSE_LIST_CTRL_DIALOG");
    SetPageBackground(this, VeskShell::kPageColour);
    pathLabel_ = new QLabel(this);
    pathEdit_ = new CBrowsPathEdit(this);
    pathEdit_->setObjectName("IDC_EDIT_PATH");
    list_ = new CItemList(this);
    list_->setObjectName("IDC_LIST_ITEMS");
    list_->setColumnCount(1);
    list_->setRootIsDecorated(false);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Lets Qt take one row's height for all instead of measuring each, which matters in long
    // lists.
    list_->setUniformRowHeights(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    pathLabel_->setBuddy(pathEdit_);
    layout->addWidget(pathLabel_);
    layout->addWidget(pathEdit_);
    layout->addWidget(list_, 1);
    // The browser lives in a modal dialog made for each use, so its texts are those of the moment.
    pathLabel_->setText(UiText("PATH_STR_ID", "&Path"));
    list_->setHeaderLabels({UiText("ITEM_NAME_STR_ID", "Item Name")});
    pathEdit_->delegate.Bind(this, &CItemBrowseListCtrl::Browse);
    connect(list_, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) {
                // Without an owner a double click does nothing at all, while Enter still opens
                // folders; ActivateRow itself checks the owner before it reports an item.
                if (owner != nullptr) ActivateRow(list_->indexOfTopLevelItem(item));
            });
    connect(list_, &CItemList::enterPressed, this, [this] {
        if (QTreeWidgetItem* item = list_->currentItem()) ActivateRow(list_->indexOfTopLevelItem(item));
    });
}

// Starts again at the top level of the driver. The pointer is kept for later calls of Browse, so
// the driver must stay alive while it is set; null just empties the list.
void CItemBrowseListCtrl::SetDriver(VeskWizard::CAbstractDriver* driver)
{
    WaitCursor wait;
    driver_ = driver;
    pathEdit_->Clear();
    Browse(QString());
}

// Reads one level and shows it. The path line is the caller's business. Rows and entries are
// emptied together up front, so after a cancel or an error the list is empty, without even the up
// row.
void CItemBrowseListCtrl::Browse(QString path)
{
    items_.clear();
    entries_.clear();
    list_->clear();
    if (driver_ == nullptr) return;
    // A level of a large folder of history files can take a while: read it off the GUI thread.
    std::vector<VeskWizard::DriverItem> found;
    int result = 0;
    bool failed = false;
    bool cancelled = false;
    // The work gets copies of the driver pointer and the path and writes to locals, so it does not
    // touch the widget's members from another thread.
    VeskWizard::CAbstractDriver* driver = driver_;
    const std::string level = path.toStdString();
    VeskShell::RunWithProgress(this, UiText("IDS_READING_ITEMS", "Reading the items..."), true,
                               [&](VeskShell::ProgressReporter& progress) {
                                   const VeskWizard::IndexWaitsTold told(progress);
                                   try {
                                       result = driver->Browse(level, &found);
                                   } catch (...) {
                                       failed = true;
                                   }
                                   cancelled = progress.Cancelled();
                               });
    // Tested before the error flags, so a read that the user ended shows no error, whatever it
    // returned or threw.
    if (cancelled) return;  // a wait for another program's index work was ended: nothing listed
    if (failed) {
        VeskPrompt::Ask(this, "GET_ITEM_LIST_EXCEPTION", UiText("GET_ITEM_LIST_EXCEPTION", "GetItemList() Exception!"));
        return;
    }
    if (result != 0) {
        emit browseFailed(path);
        return;
    }
    // Names compare byte by byte, so "Zeta" comes before "alpha"; equal names keep the driver's
    // order.
    std::stable_sort(found.begin(), found.end(),
                     [](const VeskWizard::DriverItem& a, const VeskWizard::DriverItem& b) { return a.name < b.name; });
    items_ = std::move(found);
    Rebuild();
}

void CItemBrowseListCtrl::SetFilter(const QString& filter)
{
    const QString lower = filter.toLower();
    // Matching ignores case, so a change of case alone needs no rebuild.
    if (lower == filter_) return;
    filter_ = lower;
    if (filter_.isEmpty() && items_.empty()) return;
    Rebuild();
}

// Builds the shown rows from items_ and the filter without asking the driver again. Entry i always
// describes row i of the list, which ActivateRow and GetSelectedPaths rely on, so both must be
// filled in the same order.
void CItemBrowseListCtrl::Rebuild()
{
    WaitCursor wait;
    ++rebuilds_;
    entries_.clear();
    // The up row comes first even at the top level; FindRow skips row 0 for this reason. The
    // second value of an entry is its index into the icons below.
    entries_.push_back({-1, 2, {QString("..").toStdString(), "..", -1}});
    // Parsed once for the whole list. A filter that cannot be parsed matches nothing and so hides
    // every item of kind 0.
    const VeskWizard::FilterMatcher matcher(filter_.toStdString());
    for (const VeskWizard::DriverItem& item : items_) {
        // Other kinds are levels to browse into; they stay visible under a filter so that the user
        // can still get to the items below them.
        if (item.kind != 0) {
            entries_.push_back({item.kind, 0, item});
        } else if (filter_.isEmpty() || matcher.Matches(item.name)) {
            entries_.push_back({0, 1, item});
        }
    }
    list_->setUpdatesEnabled(false);
    list_->clear();
    const QIcon icons[3] = {style()->standardIcon(QStyle::SP_DirIcon), style()->standardIcon(QStyle::SP_FileIcon),
                            style()->standardIcon(QStyle::SP_FileDialogToParent)};
    QList<QTreeWidgetItem*> rows;
    for (const Entry& entry : entries_) {
        auto* row = new QTreeWidgetItem(QStringList{entry.kind == -1 ? QString("..") : QString::fromStdString(entry.item.name)});
        row->setIcon(0, icons[entry.image]);
        rows.push_back(row);
    }
    list_->addTopLevelItems(rows);
    list_->setUpdatesEnabled(true);
}

// Gives paths of kind 0 only, so a selected folder or the up row leaves out empty. The list is in
// single selection mode, so there is at most one path.
void CItemBrowseListCtrl::GetSelectedPaths(std::vector<std::string>& out) const
{
    out.clear();
    for (QTreeWidgetItem* item : list_->selectedItems()) {
        const int row = list_->indexOfTopLevelItem(item);
        if (row >= 0 && static_cast<std::size_t>(row) < entries_.size() && entries_[static_cast<std::size_t>(row)].kind == 0) {
            out.push_back(entries_[static_cast<std::size_t>(row)].item.path);
        }
    }
}

void CItemBrowseListCtrl::GoUp()
{
    std::vector<CBrowsPathEdit::Segment> segments = pathEdit_->GetSegments();
    if (segments.empty()) return;
    if (segments.size() == 1) {
        pathEdit_->Clear();
        Browse(QString());
        return;
    }
    // The parent is the second last segment: from A, B, C the path of B is browsed and C is
    // dropped. The single segment above has no such parent and goes to the empty path instead.
    const QString parent = segments[segments.size() - 2].path;
    segments.pop_back();
    pathEdit_->SetSegments(segments);
    Browse(parent);
}

void CItemBrowseListCtrl::ActivateRow(int row)
{
    if (row < 0 || static_cast<std::size_t>(row) >= entries_.size()) return;
    // A copy, because GoUp and Browse empty entries_ while this call is still running.
    const Entry entry = entries_[static_cast<std::size_t>(row)];
    if (entry.kind == -1) {
        GoUp();
    } else if (entry.kind != 0) {
        pathEdit_->AddSegment(QString::fromStdString(entry.item.name), QString::fromStdString(entry.item.path));
        Browse(QString::fromStdString(entry.item.path));
    } else if (owner != nullptr) {
        emit chosen(commandId);
    }
}
