// The main window and the close sequence of the survey.
#include "VeskShell/MainFrame.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDialog>
#include <QDesktopServices>
#include <QFileInfo>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSessionManager>
#include <QSettings>
#include <QShortcut>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <list>

#include "VeskCore/ConfigurationXml.h"
#include "VeskCore/SurveyData.h"
#include "VeskDb/VeskDb.h"
#include "VeskPrompt/Prompt.h"
#include "VeskShell/EndRequests.h"
#include "VeskShell/NavigationView.h"
#include "VeskShell/Pages.h"
#include "VeskShell/Progress.h"
#include "VeskShell/ReportsDialog.h"
#include "VeskShell/ShellText.h"
#include "VeskShell/SmallWidgets.h"
#include "VeskShell/SurveySave.h"
#include "VeskShell/MainWindow.h"
#include "VeskShell/VeskView.h"
#include "platform/paths.h"
#include "WindowManagerFrame.h"

namespace {

// The picture of vesk.svg, the icon of the desktop entry, drawn here: Qt reads no SVG without its
// SVG module, and a program run from its build folder has no icon theme holding it. Without it the
// title bar, task bar and window switcher showed the style's generic computer.
QIcon DrawnProgramIcon()
{
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        QPixmap picture(size, size);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(size / 64.0, size / 64.0);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x1f, 0x4e, 0x8c));
        painter.drawRoundedRect(QRectF(4, 4, 56, 56), 12, 12);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QColor(0xf2, 0x8c, 0x28), 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const QPointF trend[] = {{12, 48}, {24, 28}, {34, 38}, {52, 14}};
        painter.drawPolyline(trend, 4);
        painter.setPen(QPen(QColor(0xcf, 0xe1, 0xf8), 3, Qt::SolidLine, Qt::FlatCap));
        painter.drawLine(QPointF(12, 52), QPointF(52, 52));
        painter.end();
        icon.addPixmap(picture);
    }
    return icon;
}

}  // namespace

QIcon VeskShell::ProgramIcon() { return QIcon::fromTheme("vesk", DrawnProgramIcon()); }

namespace VeskShell {

WindowRect MainWindowRect(int cx, int cy, int width, int height)
{
    return {cx / 2 - width / 2, cy / 2 - (height - height / 2), cx / 2 + (width - width / 2), cy / 2 + height / 2};
}

WindowRect KeepWindowInside(const WindowRect& wanted, const WindowRect& area)
{
    const int width = std::min(wanted.right - wanted.left, area.right - area.left);
    const int height = std::min(wanted.bottom - wanted.top, area.bottom - area.top);
    const int left = std::clamp(wanted.left, area.left, area.right - width);
    const int top = std::clamp(wanted.top, area.top, area.bottom - height);
    return {left, top, left + width, top + height};
}

WindowRect KeepFramedWindowInside(const WindowRect& wanted, const WindowRect& area, const FrameMargins& frame)
{
    return KeepWindowInside(wanted, {area.left + frame.left, area.top + frame.top, area.right - frame.right,
                                     area.bottom - frame.bottom});
}

bool FrameIsPlausible(const FrameMargins& frame, const WindowRect& area)
{
    return frame.left >= 0 && frame.top >= 0 && frame.right >= 0 && frame.bottom >= 0 &&
           frame.left + frame.right < area.right - area.left && frame.top + frame.bottom < area.bottom - area.top;
}

WindowRect FramedPlacement::Place(const WindowRect& wanted, const WindowRect& area, const FrameMargins& frame)
{
    wanted_ = wanted;
    placedWith_ = FrameIsPlausible(frame, area) ? frame : FrameMargins{};
    return KeepFramedWindowInside(wanted, area, placedWith_);
}

std::optional<WindowRect> FramedPlacement::FrameRead(const FrameMargins& frame, const WindowRect& area,
                                                    const WindowRect& now)
{
    if (!wanted_ || !FrameIsPlausible(frame, area) || frame == placedWith_) return std::nullopt;
    // The first frame places the window where it was asked for; a later one keeps it where it
    // stands, moved and cut only as far as the frame needs to stay on the screen.
    const WindowRect wanted = *wanted_;
    if (placedWith_ == FrameMargins{}) return Place(wanted, area, frame);
    return Place({now.left, now.top, now.left + wanted.right - wanted.left, now.top + wanted.bottom - wanted.top}, area,
                 frame);
}

int MainWindowWidth(bool autoHide) { return autoHide ? 829 : 829 + CNavigationView::kPaneWidth; }

}  // namespace VeskShell

CMainFrame::CMainFrame(CSurveyData* surveyData, QWidget* parent)
    : QMainWindow(parent),
      surveyData_(surveyData),
      view_(new CVeskView(this)),
      navigation_(new CNavigationView(this)),
      pinBar_(new QToolBar(this)),
      endRetry_(new QTimer(this))
{
    setObjectName("IDR_MAINFRAME");
    setWindowIcon(VeskShell::ProgramIcon());
    // A window smaller than a page needs (a small or scaled screen, a large font) scrolls the
    // page instead of laying its fields over each other.
    auto* scroller = new QScrollArea(this);
    scroller->setObjectName("IDC_VIEW_SCROLLER");
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidgetResizable(true);
    scroller->setWidget(view_);
    setCentralWidget(scroller);
    // Another page opens at its top left, not where the page before was scrolled to.
    connect(view_, &CVeskView::StepShown, scroller, [scroller] {
        scroller->horizontalScrollBar()->setValue(scroller->horizontalScrollBar()->minimum());
        scroller->verticalScrollBar()->setValue(scroller->verticalScrollBar()->minimum());
    });
    setDockNestingEnabled(false);
    navigation_->resize(CNavigationView::kPaneWidth, 300);
    addDockWidget(Qt::LeftDockWidgetArea, navigation_);
    resizeDocks({navigation_}, {CNavigationView::kPaneWidth}, Qt::Horizontal);
    navigation_->ExpandAll();

    // Unpinned, the pane gives its width back and this strip brings it back.
    pinBar_->setObjectName("IDC_NAVIGATION_PIN_BAR");
    pinBar_->setMovable(false);
    pinBar_->setFloatable(false);
    pinBar_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    QAction* pin = pinBar_->addAction(style()->standardIcon(QStyle::SP_TitleBarNormalButton), QString());
    pin->setObjectName("ID_PIN_NAVIGATION");
    connect(pin, &QAction::triggered, this, [this] { navigation_->SetAutoHideMode(false); });
    addToolBar(Qt::LeftToolBarArea, pinBar_);
    pinBar_->hide();
    connect(navigation_, &CNavigationView::AutoHideChanged, this, [this](bool autoHide) { SetAutoHide(autoHide); });

    statusBar()->setObjectName("AFX_IDW_STATUS_BAR");
    auto* help = new QShortcut(QKeySequence::HelpContents, this);
    connect(help, &QShortcut::activated, this, [this] { ShowHelp(); });
    // A worker that marks the survey reaches the title through the window's own thread.
    if (surveyData_ != nullptr)
        surveyData_->SetStateChangedHandler(
            [this] { QMetaObject::invokeMethod(this, [this] { UpdateTitle(); }, Qt::AutoConnection); });
    // Ended from outside, the program would lose the survey's edits without a word.
    new VeskShell::EndRequests([this] { EndRequested(); }, this);
    endRetry_->setSingleShot(true);
    endRetry_->setInterval(100);
    connect(endRetry_, &QTimer::timeout, this, [this] { EndRequested(); });
#if QT_CONFIG(sessionmanager)
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& manager) {
        const bool mayAsk = manager.allowsInteraction();
        const bool ends = SessionEnds(mayAsk);
        if (mayAsk) manager.release();
        if (!ends) manager.cancel();
    });
    connect(qApp, &QGuiApplication::saveStateRequest, this, [this](QSessionManager&) { SaveWindowState(); });
#endif
    RetranslateTexts();
}

CMainFrame::~CMainFrame()
{
    // The survey data outlives this window: its language handler must not reach a deleted one.
    if (surveyData_ != nullptr) {
        surveyData_->SetLanguageChangedHandler({});
        surveyData_->SetStateChangedHandler({});
    }
}

void CMainFrame::UpdateTitle()
{
    // Which profile is being edited, and whether closing now would ask to save it. The mark is
    // written here, not left to Qt's placeholder: a window made before its title was set showed
    // the placeholder itself.
    // The retained report a survey was loaded from is what is edited then, not the profile before it.
    QString profile = surveyData_ != nullptr ? QString::fromStdString(surveyData_->SurveyName()) : QString();
    // Qt takes a "[*]" in any window title for the place of its modified mark and drops it; doubled
    // it shows once, so a profile named with one shows its name as it is.
    profile.replace("[*]", "[*][*]");
    const QString mark = surveyData_ != nullptr && surveyData_->IsModified() ? "*" : "";
    setWindowTitle(profile.isEmpty() && mark.isEmpty() ? VeskShell::ProgramName()
                                                       : profile + mark + " - " + VeskShell::ProgramName());
}

void CMainFrame::RetranslateTexts()
{
    UpdateTitle();
    statusBar()->showMessage(VeskShell::UiText("AFX_IDS_IDLEMESSAGE", "Ready"));
    if (!pinBar_->actions().isEmpty())
        pinBar_->actions().front()->setToolTip(VeskShell::UiText("IDS_SHOW_NAVIGATION", "Show the navigation pane"));
    pinBar_->setWindowTitle(VeskShell::UiText("NAVIGATION", "Navigation Pane"));
}

void CMainFrame::SetAutoHide(bool autoHide)
{
    // The page area keeps its width: the window narrows or widens by the pane's width.
    const int paneWidth = navigation_->isVisible() ? navigation_->width() : CNavigationView::kPaneWidth;
    navigation_->setVisible(!autoHide);
    pinBar_->setVisible(autoHide);
    if (autoHide) {
        resize(width() - paneWidth, height());
        return;
    }
    // Widened by the pane, the window may reach past a small screen: it stays on it.
    PlaceOnScreen(QRect(geometry().topLeft(), QSize(width() + paneWidth, height())));
    resizeDocks({navigation_}, {paneWidth}, Qt::Horizontal);
}

VeskShell::FrameMargins CMainFrame::Frame() const
{
    // On X the window manager's own word: the frame Qt reports was read once, often half made.
    if (windowManager_ != nullptr)
        if (const auto extents = windowManager_->Extents()) return *extents;
    const QRect outer = frameGeometry(), inner = geometry();
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
}

namespace {

VeskShell::WindowRect RectOf(const QRect& r) { return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }

}  // namespace

void CMainFrame::PlaceOnScreen(const QRect& wanted)
{
    const QScreen* shownOn = screen();
    if (shownOn == nullptr) {
        setGeometry(wanted);
        return;
    }
    create();
    if (windowManager_ == nullptr)
        windowManager_ = new VeskShell::WindowManagerFrame(this, [this] { PlaceInTheFrame(); });
    const VeskShell::WindowRect r = placement_.Place(RectOf(wanted), RectOf(shownOn->availableGeometry()), Frame());
    setGeometry(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

void CMainFrame::PlaceInTheFrame()
{
    if (!placement_.Placed() || !isVisible() || (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) != 0 ||
        screen() == nullptr)
        return;
    // Where X has the window now: Qt may not yet have taken the move the window manager made.
    const std::optional<QRect> onX = windowManager_ != nullptr ? windowManager_->ClientOnScreen() : std::nullopt;
    const QRect now = onX.value_or(geometry());
    if (const auto r = placement_.FrameRead(Frame(), RectOf(screen()->availableGeometry()), RectOf(now)))
        setGeometry(r->left, r->top, r->right - r->left, r->bottom - r->top);
}

bool CMainFrame::event(QEvent* event)
{
    const bool handled = QMainWindow::event(event);
    // The window manager's frame is known only once it has framed the shown window (on X11 after
    // the window was placed, with its frame taken as none; or long after, when the window manager
    // starts after the program): placed again then, with that frame, the frame's title and
    // buttons are on the screen too. On X the window manager's own events place it again
    // (WindowManagerFrame): after it has framed the window, no event of Qt's need come. A frame
    // that changes later places it again from where it stands: where the user moves the window is
    // the user's.
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::UpdateRequest:
    case QEvent::WindowActivate:
        // On X the window manager's events place it, without asking X at every repaint.
        if (windowManager_ == nullptr || !windowManager_->OnX()) PlaceInTheFrame();
        break;
    default:
        break;
    }
    return handled;
}

std::string CMainFrame::GetProgramFolder() { return platform::ProgramFolder(); }

std::string CMainFrame::GetHelpFilePath()
{
    return platform::JoinPath(platform::JoinPath(GetProgramFolder(), "Help"), "Vesk_Help.html");
}

void CMainFrame::CreateDataFolders()
{
    std::error_code ec;
    const std::string data = GetDataFolder();
    std::filesystem::create_directory(data, ec);
    std::filesystem::create_directory(platform::JoinPath(data, "reports"), ec);
}

void CMainFrame::ShowHelp()
{
    const QString path = QString::fromStdString(GetHelpFilePath());
    // No help file ships with this build: a Help button or F1 that did nothing would leave the
    // user waiting for a window that never comes.
    if (!QFileInfo::exists(path)) {
        VeskShell::ShowMessage(this, "MSG_NO_HELP_FILE", "No help is installed with the program.", QMessageBox::Ok,
                               QMessageBox::Information,
                               VeskShell::UiText("MSG_HELP_FILE_WHERE",
                                                 "Help opens the file %1 when it is there: put the help file there to "
                                                 "read it from the program.")
                                   .arg(path));
        return;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        VeskShell::ShowMessage(this, "MSG_HELP_NOT_OPENED", "The help file could not be opened.", QMessageBox::Ok,
                               QMessageBox::Warning,
                               VeskShell::UiText("MSG_HELP_NO_VIEWER",
                                                 "%1 is there, but no application opened it: install a web browser "
                                                 "and xdg-open (Debian package xdg-utils).")
                                   .arg(path));
}

void CMainFrame::ShowAbout()
{
    VeskPrompt::MessageRequest request;
    request.key = "MSG_ABOUT";
    request.text =
        VeskShell::UiText("MSG_ABOUT", "%1, version %2, made by %3.")
            .arg(VeskShell::ProgramName(), CDlgProgramPanel::kVersion, VeskShell::kSettingsOrganisation) +
        "\n\n" +
        VeskShell::UiText("MSG_ABOUT_LIBRARIES",
                          "It runs on these libraries, each under its own licence: Qt 6 (GNU LGPL 3), cairo (GNU "
                          "LGPL 2.1 or MPL 1.1), Pango and GNU FriBidi (GNU LGPL 2.1), SQLite (public domain), "
                          "unixODBC and psqlODBC (GNU LGPL), pugixml and giflib (MIT),") +
        " " +
        VeskShell::UiText("MSG_ABOUT_LIBRARIES_MORE",
                          "libjpeg-turbo (IJG and BSD), libpng (libpng licence), libzip (BSD), zlib (zlib licence), "
                          "Nettle (GNU LGPL 3), libuuid (BSD) and CUPS (Apache 2.0).") +
        "\n\n" +
        VeskShell::UiText("MSG_ABOUT_LICENCE_TEXTS", "Each licence's text is in /usr/share/doc/<package>/copyright.");
    request.buttons = QMessageBox::Ok;
    request.icon = QMessageBox::Information;
    VeskPrompt::Prompt().Message(this, request);
}

void CMainFrame::EndRequested()
{
    if (closed_) return;
    // A kill at logout or shut-down is followed by a hard one soon after: a question would keep
    // the program until then and lose the changes after all. Work on a worker thread (a report
    // being written, a retained report, the database) must end before the close sequence shuts
    // the database: it is asked to stop as its Cancel does, and waited for.
    if (VeskShell::WorkInProgress()) {
        VeskShell::StopWorkInProgress();
        endRetry_->start();
        return;
    }
    if (!endedFromOutside_) {
        endedFromOutside_ = true;
        KeepChangesAside();
    }
    // A dialog waiting for the user (the save question among them) is closed as its Cancel
    // would, its edits dropped; what it opens in turn is closed on the next round.
    if (QWidget* waiting = QApplication::activeModalWidget()) {
        if (auto* dialog = qobject_cast<QDialog*>(waiting)) {
            dialog->done(QDialog::Rejected);
        } else {
            waiting->close();
        }
        endRetry_->start();
        return;
    }
    if (closing_) {
        endRetry_->start();  // the close sequence is still unwinding from its question
        return;
    }
    close();
}

void CMainFrame::KeepChangesAside()
{
    StoreCurrentPage();
    if (!surveyData_->IsModified() || (!settledSurvey_.empty() && SurveyText() == settledSurvey_)) return;
    if (!KeepUnsavedSurvey().empty()) settledSurvey_ = SurveyText();
}

bool CMainFrame::CloseSequence()
{
    if (closed_) return true;
    if (closing_) return false;
    closing_ = true;
    const bool closed = RunCloseSequence();
    closing_ = false;
    return closed;
}

void CMainFrame::StoreCurrentPage()
{
    if (CBaseDialog* page = surveyData_->CurrentPage) {
        page->EndOpenEdit();
        page->Quietly([page] { page->StorePage(); });
    }
}

bool CMainFrame::AskToSave()
{
    // The question names the profile Yes writes: a survey loaded from a retained report is saved
    // under a name asked for, never into the profile that happened to be loaded before it.
    const QString profile = VeskShell::ProfileASaveWritesTo(*surveyData_);
    const QString question =
        profile.isEmpty()
            ? VeskShell::UiText("MSG_SAVE_REPORT_AS_PROFILE",
                                "The survey loaded from the retained report \"%1\" has changes. Save it as a profile? "
                                "Yes asks for the profile's name; no other profile is changed.")
                  .arg(QString::fromStdString(surveyData_->RetainedReportName))
            : VeskShell::UiText("MSG_SAVE_CHANGES_IN_PROFILE", "Save the changes in the profile \"%1\"?").arg(profile);
    const auto answer = VeskPrompt::Ask(this, "CLOSE_PROGRAMM_INFO", question,
                                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Question);
    if (answer == QMessageBox::Cancel) return false;
    if (answer != QMessageBox::Yes) return true;
    const VeskShell::SurveySaved saved = VeskShell::SaveSurveyAsProfile(this, *surveyData_);
    // A name not given, a replacement declined or a text too long (named, to be shortened): the
    // program stays open with the survey as it is.
    if (saved == VeskShell::SurveySaved::Cancelled) return false;
    if (saved != VeskShell::SurveySaved::Saved) {
        // Closing now would lose the survey: say so and keep the program running.
        VeskShell::ShowMessage(this, "MSG_SAVE_PROFILE_ERR",
                               "The profile could not be saved. The program stays open; close it again and answer "
                               "No to quit without saving.",
                               QMessageBox::Ok, QMessageBox::Critical);
        return false;
    }
    return true;
}

std::string CMainFrame::SurveyText() const
{
    std::string text;
    WriteConfigurationXml(*surveyData_, false, text);
    return text;
}

bool CMainFrame::SessionEnds(bool mayAsk)
{
    // An open close sequence has its own question.
    if (closed_ || closing_) return true;
    // Work on a worker thread reads the survey and may write the database: nothing is stored or
    // asked over it. It is asked to stop; a session that may ask is kept until it has.
    const bool working = VeskShell::WorkInProgress();
    if (working) {
        VeskShell::StopWorkInProgress();
        if (mayAsk) return false;
    }
    // A dialog's edits are its own to keep or drop, and the session's end would close it and drop
    // them after the save question below had been answered, a Yes included. A message box holds no
    // edits.
    QWidget* const dialog = QApplication::activeModalWidget();
    if (mayAsk && !working && dialog != nullptr && qobject_cast<QMessageBox*>(dialog) == nullptr) {
        VeskShell::ShowMessage(dialog, "MSG_SESSION_END_DIALOG_OPEN",
                               "Vesk kept the desktop session from ending: one of its windows is open, and its "
                               "changes would be lost. Finish that window (OK keeps its changes), then end the "
                               "session again.",
                               QMessageBox::Ok, QMessageBox::Warning);
        return false;
    }
    closing_ = true;
    if (!working) StoreCurrentPage();
    bool ends = true;
    if (surveyData_->IsModified() && (settledSurvey_.empty() || SurveyText() != settledSurvey_)) {
        if (!mayAsk) {
            KeepUnsavedSurvey();
        } else {
            ends = AskToSave();
        }
        if (ends && surveyData_->IsModified()) settledSurvey_ = SurveyText();
    }
    closing_ = false;
    return ends;
}

std::string CMainFrame::KeepUnsavedSurvey(const std::string& over)
{
    namespace fs = std::filesystem;
    // A name of what was open (the retained report loaded, else the profile) and the time's that
    // names no other report: a file name of that name without its separators and control
    // characters, cut short.
    const bool fromReport = !surveyData_->BelongsToProfile();
    const QString open = QString::fromStdString(surveyData_->SurveyName());
    QString profile = open.left(60);
    for (QChar& c : profile)
        if (c == '/' || c == '\\' || c.unicode() < 0x20) c = '-';
    const QString when = QDateTime::currentDateTime().toString("yyyy-MM-dd HH-mm-ss");
    const std::string folder = CReportsDialog::ReportFolder();
    std::error_code ec;
    fs::create_directories(folder, ec);
    std::string path = over;
    for (int n = 1; n < 100 && path.empty(); ++n) {
        QString name = VeskShell::UiText("IDS_UNSAVED_SURVEY_NAME", "%1 - unsaved %2").arg(profile, when);
        if (n > 1) name += QString(" (%1)").arg(n);
        const std::string candidate = platform::JoinPath(folder, name.toStdString() + ".veskrep");
        if (!fs::exists(fs::symlink_status(candidate, ec))) path = candidate;
    }
    CSurveyReportDef kept = *surveyData_;
    kept.Description =
        (fromReport ? VeskShell::UiText("IDS_UNSAVED_REPORT_DESCRIPTION",
                                        "Changes to the retained report %1 not saved when Vesk was ended from outside "
                                        "(the desktop session ended, or it was stopped) on %2.")
                    : VeskShell::UiText("IDS_UNSAVED_SURVEY_DESCRIPTION",
                                        "Changes to the profile %1 not saved when Vesk was ended from outside (the "
                                        "desktop session ended, or it was stopped) on %2."))
            .arg(open, when)
            .toStdString();
    int error = 0;
    if (path.empty() || !SaveReportFile(kept, path, &error)) {
        // Nobody can be asked now; the profile is left as it was.
        std::fprintf(stderr, "Vesk: the unsaved changes could not be kept in %s: %s\n", folder.c_str(),
                     error != 0 ? std::strerror(error) : "no free file name");
        return {};
    }
    QSettings settings(VeskShell::kSettingsOrganisation, VeskShell::kSettingsApplication);
    settings.setValue(VeskShell::kKeptSurveySetting, QString::fromStdString(path));
    if (fromReport)
        settings.setValue(VeskShell::kKeptFromReportSetting, open);
    else
        settings.remove(VeskShell::kKeptFromReportSetting);
    settings.sync();
    return path;
}

void CMainFrame::SaveWindowState()
{
    QSettings settings(VeskShell::kSettingsOrganisation, VeskShell::kSettingsApplication);
    settings.setValue("MainFrame/State", saveState());
    settings.setValue("NavigationPane/AutoHide", navigation_->IsAutoHideMode());
}

bool CMainFrame::RunCloseSequence()
{
    StoreCurrentPage();
    // Changes the session's end settled are not asked about again.
    const bool settled = !settledSurvey_.empty() && SurveyText() == settledSurvey_;
    if (surveyData_->IsModified() && unattended_) {
        VeskShell::TellOnStandardError(VeskShell::UiText(
            "MSG_CLOSED_UNATTENDED_UNSAVED", "The survey had changes; with nobody to ask, Vesk closed without saving them."));
    } else if (surveyData_->IsModified() && !settled && !endedFromOutside_ && !AskToSave()) {
        return false;
    }
    std::list<VeskDb::LastStartData> rows;
    if (VeskDb::DbGetLastStartDataList(&rows) == 0 && !rows.empty()) {
        VeskDb::LastStartData first = rows.front();
        first.Profile = surveyData_->GetProfile().Name;
        VeskDb::DbSetLastStartData(&first);
    }
    VeskDb::DbShutdown(true);

    SaveWindowState();
    closed_ = true;
    return true;
}

void CMainFrame::CloseUnattended()
{
    unattended_ = true;
    close();
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    if (CloseSequence()) {
        event->accept();
    } else {
        event->ignore();
    }
}
