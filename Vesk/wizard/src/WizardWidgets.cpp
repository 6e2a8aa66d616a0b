// Helpers shared by the wizard pages.
#include "VeskWizard/WizardWidgets.h"

#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>
#include <cstdint>

#include "CFListCtrl.h"
#include "VeskCore/SurveyData.h"
#include "VeskShell/Pages.h"
#include "VeskShell/ShellText.h"
#include "VeskShell/VeskView.h"

namespace VeskWizard {

void CaptionColumn(CBaseDialog* page, CFListCtrl* grid, int column, const char* key, const char* english)
{
    page->Caption(grid, key, english, [grid, column](const QString& text) { grid->SetColumnHeading(column, text.toStdString()); });
}

QString LoadProblemText(const ixorplugincreator::LoadProblem& problem)
{
    using Problem = ixorplugincreator::LoadProblem;
    const QString file = QString::fromStdString(problem.file);
    const QString folder = QString::fromStdString(problem.folder);
    const QString detail = QString::fromStdString(problem.detail);
    switch (problem.kind) {
    case Problem::MISSING:
        return VeskShell::UiText("MSG_LIBRARY_MISSING",
                                 "%1 is missing: it was looked for in %2. Build or install the program again.")
            .arg(file, folder);
    case Problem::NOT_LOADABLE:
        return VeskShell::UiText("MSG_LIBRARY_NOT_LOADABLE", "%1 in %2 cannot be loaded: %3").arg(file, folder, detail);
    case Problem::NOT_PLUGIN:
        return VeskShell::UiText("MSG_LIBRARY_NOT_PLUGIN", "%1 in %2 is not a plug-in of this program (%3 missing).")
            .arg(file, folder, detail);
    case Problem::NONE:
        break;
    }
    return {};
}

int AddSorted(QComboBox* combo, const QString& text, int data)
{
    int index = 0;
    while (index < combo->count() && QString::compare(combo->itemText(index), text, Qt::CaseInsensitive) <= 0) ++index;
    combo->insertItem(index, text, data);
    return index;
}

QDateTime ToDateTime(const SYSTEMTIME& time)
{
    // A day its month lacks (30 February, from a profile received from another PC) runs on into
    // the next month, as a calendar conversion takes it; as a date of its own it would be
    // invalid, shown blank and stored back as 1970.
    const QDate date = QDate(time.wYear, time.wMonth, 1).addDays(time.wDay - 1);
    return QDateTime(date, QTime(time.wHour, time.wMinute, time.wSecond));
}

SYSTEMTIME ToSystemTime(const QDateTime& time) { return ToSystemTime(time.date(), time.time()); }

SYSTEMTIME ToSystemTime(const QDate& date, const QTime& clock)
{
    SYSTEMTIME out{};
    out.wYear = static_cast<std::uint16_t>(date.year());
    out.wMonth = static_cast<std::uint16_t>(date.month());
    out.wDay = static_cast<std::uint16_t>(date.day());
    out.wDayOfWeek = static_cast<std::uint16_t>(date.dayOfWeek() % 7);
    out.wHour = static_cast<std::uint16_t>(clock.hour());
    out.wMinute = static_cast<std::uint16_t>(clock.minute());
    out.wSecond = static_cast<std::uint16_t>(clock.second());
    return out;
}

QString PickerDateFormat(CSurveyData* survey)
{
    if (survey != nullptr && !survey->GetProfile().DateFormat.empty()) {
        return QString::fromStdString(survey->GetProfile().DateFormat);
    }
    return "dd/MM/yyyy";
}

namespace {

// Sets the column widths from the grid's viewport width on every resize. The viewport's own resize
// is watched: when the grid itself resizes, its viewport still has the old width, and the columns
// would keep the width of the grid before it was laid out (a sliver each).
class ColumnShares : public QObject {
public:
    ColumnShares(CFListCtrl* grid, std::vector<int> percents) : QObject(grid), grid_(grid), viewport_(grid->viewport()), percents_(std::move(percents))
    {
        viewport_->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == viewport_ && event->type() == QEvent::Resize) {
            const int width = grid_->viewport()->width();
            for (std::size_t i = 0; i < percents_.size() && static_cast<int>(i) < grid_->GetColumnCount(); ++i) {
                grid_->SetColumnWidth(static_cast<int>(i), width * percents_[i] / 100);
            }
        }
        return false;
    }

private:
    CFListCtrl* grid_;
    QWidget* viewport_;  // compared only: the grid may be half destroyed when its last events come
    std::vector<int> percents_;
};

template <typename T>
T* Ancestor(QWidget* widget)
{
    for (QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
        if (auto* found = qobject_cast<T*>(w)) return found;
    }
    return nullptr;
}

}  // namespace

void InsertGridColumns(CBaseDialog* page, CFListCtrl* grid, const std::vector<GridColumn>& columns, int width,
                       bool keepShares)
{
    if (keepShares) {
        std::vector<int> shares;
        for (const GridColumn& column : columns) shares.push_back(column.share);
        new ColumnShares(grid, std::move(shares));
    }
    for (std::size_t i = 0; i < columns.size(); ++i)
        grid->InsertColumn(static_cast<int>(i), "", width * columns[i].share / 100, columns[i].format);
    for (std::size_t i = 0; i < columns.size(); ++i)
        CaptionColumn(page, grid, static_cast<int>(i), columns[i].key, columns[i].english);
}

void SetGridColumnWidths(CFListCtrl* grid, const std::vector<GridColumn>& columns, int width)
{
    for (std::size_t i = 0; i < columns.size(); ++i)
        grid->SetColumnWidth(static_cast<int>(i), width * columns[i].share / 100);
}

namespace {

// The first local file a drag carries, as a path; empty when it carries none.
QString DraggedLocalFile(const QMimeData* data)
{
    if (data == nullptr || !data->hasUrls()) return {};
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) return QDir::toNativeSeparators(url.toLocalFile());
    return {};
}

// Takes a drop on a path field: `pathOf` gives the dropped path, or nothing for a drag it does not
// take. Such a drag is left to the field (as text) unless `refuseAddresses`, when one carrying
// addresses is refused, so an address never lands in the path as text.
class DropTaker : public QObject {
public:
    DropTaker(QLineEdit* field, std::function<QString(const QMimeData*)> pathOf, bool refuseAddresses,
              std::function<void(const QString&)> taken)
        : QObject(field), field_(field), pathOf_(std::move(pathOf)), refuseAddresses_(refuseAddresses),
          taken_(std::move(taken))
    {
        field->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched != field_) return false;
        const QEvent::Type type = e->type();
        if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop) return false;
        auto* drop = static_cast<QDropEvent*>(e);
        const QString path = pathOf_(drop->mimeData());
        if (path.isEmpty() || field_->isReadOnly() || !field_->isEnabled()) {
            if (!refuseAddresses_ || drop->mimeData() == nullptr || !drop->mimeData()->hasUrls()) return false;
            drop->ignore();
            return true;
        }
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        if (type == QEvent::Drop) taken_(path);
        return true;
    }

private:
    QLineEdit* field_;
    std::function<QString(const QMimeData*)> pathOf_;
    bool refuseAddresses_;
    std::function<void(const QString&)> taken_;
};

// The path of the one local item a drag carries when it is of the kind wanted; empty otherwise.
// The path is written as the folder and file choosers give it: no trailing separator.
QString DraggedLocalPath(const QMimeData* data, DroppedPath wanted)
{
    if (data == nullptr || !data->hasUrls()) return {};
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1 || !urls.front().isLocalFile()) return {};
    const QFileInfo item(urls.front().toLocalFile());
    const bool fits = wanted == DroppedPath::Folder ? item.isDir() : item.isFile();
    return fits ? QDir::toNativeSeparators(QDir::cleanPath(item.filePath())) : QString();
}

}  // namespace

void TakeDroppedPath(QLineEdit* field, std::function<DroppedPath()> wanted, std::function<void(const QString& path)> taken)
{
    new DropTaker(
        field, [wanted = std::move(wanted)](const QMimeData* data) { return DraggedLocalPath(data, wanted()); }, true,
        std::move(taken));
}

void TakeDroppedFile(QLineEdit* field, std::function<void(const QString& path)> taken)
{
    new DropTaker(field, DraggedLocalFile, false, std::move(taken));
}

void SwitchStep(QWidget* page, Step fromStep, Step toStep, int subIndex)
{
    if (CVeskView* view = Ancestor<CVeskView>(page)) view->SwitchPage(fromStep, toStep, subIndex);
}

}  // namespace VeskWizard
