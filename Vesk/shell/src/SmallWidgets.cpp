// The icon button, the header panel, the date popups and the folder browser.
#include "VeskShell/SmallWidgets.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QChildEvent>
#include <QCalendarWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <algorithm>

#include "VeskShell/Pages.h"
#include "VeskShell/ShellText.h"

// ---- icon button --------------------------------------------------------------------------------------

CImageButton::CImageButton(QWidget* parent) : QPushButton(parent) { setAutoDefault(false); }

bool CImageButton::LoadIcon(const QString& icon, int width, int height)
{
    const QIcon loaded = QFileInfo::exists(icon) ? QIcon(icon) : QIcon::fromTheme(icon);
    if (loaded.isNull() || loaded.pixmap(width, height).isNull()) {
        setIcon(QIcon());
        return false;
    }
    setIcon(loaded);
    setIconSize(QSize(width, height));
    return true;
}

QIcon PageIcon(unsigned resourceId, const QStyle* style)
{
    // The desktop's own icons where the theme has them, else the style's.
    struct Icon {
        unsigned id;
        const char* theme;
        QStyle::StandardPixmap fallback;
    };
    static constexpr Icon kIcons[] = {
        {kHelpIcon, "help-contents", QStyle::SP_DialogHelpButton},
        {kNextIcon, "go-next", QStyle::SP_ArrowForward},
        {kBackIcon, "go-previous", QStyle::SP_ArrowBack},
        {kToStartIcon, "go-first", QStyle::SP_MediaSkipBackward},
        {kPrintIcon, "document-print", QStyle::SP_FileDialogDetailedView},
        {kClearIcon, "edit-clear", QStyle::SP_DialogResetButton},
    };
    for (const Icon& icon : kIcons)
        if (icon.id == resourceId) return QIcon::fromTheme(icon.theme, style->standardIcon(icon.fallback));
    return {};
}

bool CImageButton::LoadIcon(unsigned resourceId, int width, int height)
{
    const QIcon icon = PageIcon(resourceId, style());
    setIcon(icon);
    if (icon.isNull()) return false;
    setIconSize(QSize(width, height));
    return true;
}

// ---- header panel ---------------------------------------------------------------------------------------

namespace {

// The program's logo: its name drawn on the panel colour (no bitmap ships with the program). The
// name is in the logo's own blue where that reads on `panel`; on the dark panel of a dark desktop
// it takes the light blue of the light panel instead.
QPixmap LogoPixmap(const QString& name, qreal ratio, const QColor& panel)
{
    constexpr double kReadable = 4.5;
    const QColor brand(0x1F, 0x4E, 0x8C);
    const QColor light = QColor::fromRgb(VeskShell::kPanelColour);
    const QColor ink = ContrastRatio(brand, panel) >= kReadable ? brand
                       : ContrastRatio(light, panel) >= kReadable ? light
                       : ContrastRatio(Qt::white, panel) > ContrastRatio(Qt::black, panel) ? QColor(Qt::white)
                                                                                          : QColor(Qt::black);
    QPixmap pixmap(QSize(200, 56) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(brand);
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(2, 6, 44, 44), 8, 8);
    painter.setPen(QPen(QColor(0xF2, 0x8C, 0x28), 3));
    painter.drawLine(QPointF(10, 40), QPointF(18, 24));
    painter.drawLine(QPointF(18, 24), QPointF(26, 32));
    painter.drawLine(QPointF(26, 32), QPointF(38, 14));
    QFont font("Arial");
    font.setPixelSize(26);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(ink);
    painter.drawText(QRectF(54, 6, 146, 44), Qt::AlignVCenter | Qt::AlignLeft, name);
    return pixmap;
}

}  // namespace

CDlgProgramPanel::CDlgProgramPanel(QWidget* parent)
    : QWidget(parent), logo_(new QLabel(this)), name_(new QLabel(this)), version_(new QLabel(this))
{
    setObjectName("IDD_PROGRAM_PANEL");
    SetPageBackground(this, VeskShell::kPanelColour);
    logo_->setObjectName("IDC_LOGO_PROGRAM");
    name_->setObjectName("IDC_NAME_PROGRAM");
    version_->setObjectName("IDC_VERSION_PROGRAM");
    QFont nameFont("Arial");
    nameFont.setPointSize(25);
    name_->setFont(nameFont);
    QFont versionFont("Arial");
    versionFont.setPointSize(11);
    version_->setFont(versionFont);
    version_->setCursor(Qt::PointingHandCursor);
    version_->installEventFilter(this);
    setFixedHeight(72);
    UpdateTexts();
}

QString CDlgProgramPanel::NameText() const { return name_->text(); }
QString CDlgProgramPanel::VersionText() const { return version_->text(); }

void CDlgProgramPanel::UpdateTexts()
{
    const QString name = VeskShell::ProgramName();
    name_->setText(name);
    version_->setText(VeskShell::UiText("IDC_VERSION_PROGRAM", "Version") + " " + kVersion);
    version_->setToolTip(VeskShell::UiText("IDS_TIP_ABOUT", "About the program: its version, maker and licences"));
    logo_->setPixmap(LogoPixmap("Vesk", devicePixelRatioF(), palette().color(QPalette::Window)));
    if (CPageHost* host = CPageHost::OfWindow(this)) {
        host->UpdateTitle();
    } else if (QWidget* main = window(); main != this && main != nullptr) {
        main->setWindowTitle(name);
    }
    update();
}

void CDlgProgramPanel::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The panel colour follows the desktop's palette, and the logo's name follows the panel.
    if (event->type() == QEvent::PaletteChange)
        logo_->setPixmap(LogoPixmap("Vesk", devicePixelRatioF(), palette().color(QPalette::Window)));
}

void CDlgProgramPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    logo_->setGeometry(10, 8, 200, 56);
    const int left = logo_->width() + 40;
    const QFontMetrics nameMetrics(name_->font());
    const QFontMetrics versionMetrics(version_->font());
    name_->setGeometry(left, 4, width() - left, nameMetrics.height());
    version_->setGeometry(left + 4, 4 + nameMetrics.height(), width() - left, versionMetrics.height());
}

bool CDlgProgramPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == version_ && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (CPageHost* host = CPageHost::OfWindow(this)) host->ShowAbout();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- text boxes ------------------------------------------------------------------------------------------

namespace {

QString RawText(const QTextDocument* document) { return document->toRawText().replace(QChar::ParagraphSeparator, u'\n'); }

}  // namespace

void ShowStoredText(QLineEdit* box, const QString& text)
{
    const int set = box->property(kTypingLimit).toInt();
    const int limit = set > 0 ? set : 32767;
    box->setMaxLength(std::max(limit, static_cast<int>(text.size())));
    box->setText(text);
}

QString TypedText(const QPlainTextEdit* box) { return RawText(box->document()); }

QString TypedText(const QTextEdit* box) { return RawText(box->document()); }

namespace {

int StoredBytes(const QString& text, bool crlf)
{
    return static_cast<int>(text.toUtf8().size()) + (crlf ? static_cast<int>(text.count(u'\n')) : 0);
}

}  // namespace

QString FitStoredText(const QString& before, const QString& after, int bytes, bool crlf)
{
    if (StoredBytes(after, crlf) <= bytes || StoredBytes(after, crlf) <= StoredBytes(before, crlf)) return after;
    // What the edit put in: the part of `after` between what it has in common with `before` at
    // either end.
    qsizetype head = 0;
    const qsizetype shorter = std::min(before.size(), after.size());
    while (head < shorter && before[head] == after[head]) ++head;
    qsizetype tail = 0;
    while (tail < shorter - head && before[before.size() - 1 - tail] == after[after.size() - 1 - tail]) ++tail;
    // A common end must not split a surrogate pair off the inserted part.
    if (head > 0 && after[head - 1].isHighSurrogate()) --head;
    if (tail > 0 && after[after.size() - tail].isLowSurrogate()) --tail;
    QString inserted = after.mid(head, after.size() - head - tail);
    const QString start = after.left(head);
    const QString end = after.right(tail);
    const int fixed = StoredBytes(start, crlf) + StoredBytes(end, crlf);
    while (!inserted.isEmpty() && fixed + StoredBytes(inserted, crlf) > bytes) {
        const bool pair = inserted.size() >= 2 && inserted.back().isLowSurrogate() &&
                          inserted[inserted.size() - 2].isHighSurrogate();
        inserted.chop(pair ? 2 : 1);
    }
    return start + inserted + end;
}

namespace {

// Set on a box once its typing is limited, so that no box is limited twice.
constexpr const char* kStoredTextLimited = "storedTextLimited";

bool MarkLimited(QObject* box)
{
    if (box->property(kStoredTextLimited).toBool()) return false;
    box->setProperty(kStoredTextLimited, true);
    return true;
}

}  // namespace

void LimitStoredText(QLineEdit* box, int bytes)
{
    if (!MarkLimited(box)) return;
    auto* last = new QString(box->text());
    QObject::connect(box, &QObject::destroyed, [last] { delete last; });
    // The box tells of an edit before it tells of the change; a change told after the edit was
    // fitted is no longer the box's text.
    QObject::connect(box, &QLineEdit::textChanged, box, [box, last](const QString& text) {
        if (box->text() == text) *last = text;
    });
    QObject::connect(box, &QLineEdit::textEdited, box, [box, last, bytes](const QString& text) {
        const QString fitted = FitStoredText(*last, text, bytes, false);
        if (fitted == text) return;
        const int cursor = box->cursorPosition() - static_cast<int>(text.size() - fitted.size());
        box->setText(fitted);
        box->setCursorPosition(std::max(0, cursor));
    });
}

void LimitStoredText(QPlainTextEdit* box, int bytes)
{
    if (!MarkLimited(box)) return;
    auto* last = new QString(TypedText(box));
    QObject::connect(box, &QObject::destroyed, [last] { delete last; });
    QObject::connect(box, &QPlainTextEdit::textChanged, box, [box, last, bytes] {
        const QString text = TypedText(box);
        // A page's own setPlainText leaves nothing to undo; the user's typing, pasting and
        // dropping do.
        if (!box->document()->isUndoAvailable()) {
            *last = text;
            return;
        }
        const QString fitted = FitStoredText(*last, text, bytes, true);
        if (fitted == text) {
            *last = text;
            return;
        }
        // The part that does not fit goes, right where it was put in; the rest of the edit and
        // the undo history stay.
        qsizetype head = 0;
        while (head < fitted.size() && fitted[head] == text[head]) ++head;
        QTextCursor cursor(box->document());
        cursor.setPosition(static_cast<int>(head));
        cursor.setPosition(static_cast<int>(head + text.size() - fitted.size()), QTextCursor::KeepAnchor);
        cursor.joinPreviousEditBlock();
        cursor.removeSelectedText();
        cursor.endEditBlock();
    });
}

namespace {

// A box the user types a text of the survey or the setup into: not the field of a spin box or a
// date, not one showing what the program wrote (a log), and not one with a shorter limit of its
// own (a name, a filter).
void LimitTypedText(QObject* object)
{
    if (auto* box = qobject_cast<QLineEdit*>(object)) {
        if (qobject_cast<QAbstractSpinBox*>(box->parentWidget()) != nullptr) return;
        if (box->property(kTypingLimit).toInt() > 0 || box->maxLength() < 32767) return;
        LimitStoredText(box);
    } else if (auto* text = qobject_cast<QPlainTextEdit*>(object)) {
        if (!text->isReadOnly()) LimitStoredText(text);
    }
}

// Limits the in-place editors that a list or grid makes in its viewport as they come up.
class EditorLimiter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ChildPolished) {
            QObject* child = static_cast<QChildEvent*>(event)->child();
            LimitTypedText(child);
            for (QLineEdit* box : child->findChildren<QLineEdit*>()) LimitTypedText(box);
        }
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

void LimitStoredTexts(QWidget* page)
{
    if (page == nullptr) return;
    for (QLineEdit* box : page->findChildren<QLineEdit*>()) LimitTypedText(box);
    for (QPlainTextEdit* box : page->findChildren<QPlainTextEdit*>()) LimitTypedText(box);
    for (QAbstractScrollArea* area : page->findChildren<QAbstractScrollArea*>()) {
        if (qobject_cast<QPlainTextEdit*>(area) != nullptr || qobject_cast<QTextEdit*>(area) != nullptr) continue;
        QWidget* viewport = area->viewport();
        if (viewport == nullptr || !MarkLimited(viewport)) continue;
        viewport->installEventFilter(new EditorLimiter(viewport));
    }
}

// ---- date popups -----------------------------------------------------------------------------------------

QPoint KeepInside(const QRect& area, const QPoint& requested, const QSize& size)
{
    QPoint at = requested;
    if (requested.x() + size.width() > area.right() + 1) at.rx() -= requested.x() + size.width() - (area.right() + 1);
    if (requested.x() < area.left()) at.rx() += area.left() - requested.x();
    if (requested.y() + size.height() > area.bottom() + 1) at.ry() -= requested.y() + size.height() - (area.bottom() + 1);
    if (requested.y() < area.top()) at.ry() += area.top() - requested.y();
    return at;
}

namespace {
// The window manager's frame is known only once it has framed the shown dialog (on X11 after the
// dialog was placed, with its frame taken as none), and its title bar may then stand above the
// screen where the dialog itself fitted: moved inside once then. Where the user moves it
// afterwards is the user's.
class FrameInsideOnce : public QObject {
public:
    explicit FrameInsideOnce(QWidget* dialog) : QObject(dialog), dialog_(dialog) { dialog->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != dialog_) return false;
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::UpdateRequest:
        case QEvent::WindowActivate:
            break;
        default:
            return false;
        }
        const QRect frame = dialog_->frameGeometry();
        const QScreen* screen = dialog_->screen();
        if (!dialog_->isVisible() || screen == nullptr || frame.size() == dialog_->geometry().size()) return false;
        const QRect area = screen->availableGeometry();
        if (!area.contains(frame)) dialog_->move(KeepInside(area, frame.topLeft(), frame.size()));
        dialog_->removeEventFilter(this);
        deleteLater();
        return false;
    }

private:
    QWidget* dialog_;
};
}  // namespace

void SizeWithinScreen(QWidget* dialog, const QSize& wanted)
{
    if (dialog->isWindow()) new FrameInsideOnce(dialog);
    const QScreen* screen = dialog->screen();
    if (screen == nullptr) {
        dialog->resize(wanted);
        return;
    }
    // The frame the desktop draws is known only for a window shown before: the dialog's own, or
    // that of the window it belongs to; else a title bar and a border are allowed for.
    const auto frameOf = [](const QWidget* window) { return window->frameGeometry().size() - window->geometry().size(); };
    QSize frame(0, 0);
    if (dialog->testAttribute(Qt::WA_WState_Created)) frame = frameOf(dialog);
    if (const QWidget* parent = dialog->parentWidget(); parent != nullptr && parent->window()->isVisible())
        frame = frame.expandedTo(frameOf(parent->window()));
    if (frame.height() <= 0) {
        const int border = dialog->style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, dialog);
        frame = QSize(2 * border, dialog->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, dialog) + 2 * border);
    }
    dialog->resize(wanted.boundedTo(screen->availableGeometry().size() - frame));
}

namespace {
void PlacePopup(QDialog* dialog, const QPoint& position)
{
    dialog->adjustSize();
    QScreen* screen = QGuiApplication::screenAt(position);
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    const QRect area = screen != nullptr ? screen->availableGeometry() : QRect(position, dialog->size());
    dialog->move(KeepInside(area, position, dialog->frameGeometry().size()));
}
}  // namespace

CDateTimeDialog::CDateTimeDialog(QWidget* parent)
    : QDialog(parent, Qt::Tool), calendar_(new QCalendarWidget(this)), time_(new QTimeEdit(this))
{
    setObjectName("IDD_DATE_TIME_DIALOG");
    calendar_->setObjectName("IDC_MONTHCALENDAR");
    time_->setObjectName("IDC_DATETIMEPICKER");
    time_->setDisplayFormat("HH:mm:ss");
    time_->setAlignment(Qt::AlignRight);
    auto* ok = new QPushButton(VeskShell::UiText("IDS_OK", "OK"), this);
    ok->setObjectName("IDOK");
    ok->setDefault(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(time_);
    layout->addWidget(calendar_);
    layout->addWidget(ok, 0, Qt::AlignHCenter);
    connect(calendar_, &QCalendarWidget::selectionChanged, this, [this] { TakeSelection(); });
    connect(time_, &QTimeEdit::timeChanged, this, [this] { TakeSelection(); });
    connect(ok, &QPushButton::clicked, this, [this] {
        TakeSelection();
        accept();
    });
}

void CDateTimeDialog::TakeSelection() { selected = QDateTime(calendar_->selectedDate(), time_->time()); }

int CDateTimeDialog::exec()
{
    const QDateTime start = selected;
    calendar_->setSelectedDate(start.date());
    time_->setTime(start.time());
    selected = start;
    PlacePopup(this, position);
    return QDialog::exec();
}

CPopupCalendar::CPopupCalendar(QWidget* parent) : QDialog(parent, Qt::Tool), calendar_(new QCalendarWidget(this))
{
    setObjectName("IDD_POPUP_CALENDAR");
    calendar_->setObjectName("IDC_MONTHCALENDAR");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(calendar_);
    connect(calendar_, &QCalendarWidget::selectionChanged, this,
            [this] { selected = QDateTime(calendar_->selectedDate(), selected.time()); });
    connect(calendar_, &QCalendarWidget::clicked, this, [this](QDate date) {
        selected = QDateTime(date, selected.time());
        accept();
    });
}

int CPopupCalendar::exec()
{
    const QDateTime start = selected;
    calendar_->setSelectedDate(start.date());
    selected = start;
    PlacePopup(this, position);
    return QDialog::exec();
}

// ---- folder browser --------------------------------------------------------------------------------------

bool CDirDialog::SelChanged(const std::string& /*path*/, std::string& /*statusText*/) { return true; }

bool CDirDialog::DoBrowse(QWidget* parent)
{
    QString initial = QString::fromStdString(initialSelection).trimmed();
    if (initial.endsWith('/') || initial.endsWith('\\')) initial.chop(1);
    if (initial.isEmpty()) initial = QString::fromStdString(rootFolder);
    const QString title = windowTitle.empty()
                              ? (promptText.empty() ? VeskShell::UiText("IDS_OPEN", "Open") : QString::fromStdString(promptText))
                              : QString::fromStdString(windowTitle);
    QFileDialog dialog(parent, title, initial);
    dialog.setObjectName("IDD_DIR_DIALOG");
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    QObject::connect(&dialog, &QFileDialog::currentChanged, &dialog, [this](const QString& path) {
        std::string status;
        SelChanged(path.toStdString(), status);
    });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    selectedPath = dialog.selectedFiles().front().toStdString();
    return !selectedPath.empty();
}
