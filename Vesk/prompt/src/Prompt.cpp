// The installed prompt and the Qt dialogs the program shows.
#include "VeskPrompt/Prompt.h"

#include "VeskPrompt/FolderDialog.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QColorDialog>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace VeskPrompt {

CPrompt::~CPrompt() = default;

void CPrompt::OpenDocument(const QString& path, QObject* context, OpenFailed failed)
{
    // "--" is not understood by xdg-open; a path starting with "-" is made absolute instead.
    const QString target = QFileInfo(path).absoluteFilePath();
    // Not owned by anything: a viewer that xdg-open runs in the foreground must outlive this
    // call and the program, and deleting a running QProcess would kill it. It deletes itself
    // once xdg-open has ended or could not be started.
    auto* process = new QProcess;
    process->setProgram(QStringLiteral("xdg-open"));
    process->setArguments({target});
    // The report writer has cairo leave PDF page contents plain through this variable (it
    // deflates them itself); a viewer that prints through cairo is not to inherit it.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("CAIRO_DEBUG_PDF"));
    environment.remove(QStringLiteral("VESK_DEFLATES_PDF_CONTENTS"));
    process->setProcessEnvironment(environment);
    process->setStandardOutputFile(QProcess::nullDevice());
    // Told through `context`, so nothing is told to a caller that has gone meanwhile.
    const QPointer<QObject> told(context);
    // Queued: what the caller does with it (a modal message box) is not to run inside the
    // process's own signal, whose object is already marked for deletion.
    const auto tell = [told, failed = std::move(failed)](const OpenOutcome& outcome) {
        if (told && failed) QTimer::singleShot(0, told.data(), [failed, outcome] { failed(outcome); });
    };
    QObject::connect(process, &QProcess::errorOccurred, process, [process, tell](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart) return;  // a crash is told by finished
        process->deleteLater();
        tell({OpenOutcome::NO_VIEWER, 0});
    });
    QElapsedTimer running;
    running.start();
    QObject::connect(process, &QProcess::finished, process,
                     [process, tell, running](int exitCode, QProcess::ExitStatus status) {
        process->deleteLater();
        // A viewer xdg-open kept in the foreground ends when the user closes it: not a failure.
        if (running.hasExpired(kOpenWaitMs)) return;
        if (status == QProcess::NormalExit && exitCode == 0) return;
        tell({OpenOutcome::VIEWER_FAILED, status == QProcess::NormalExit ? exitCode : -1});
    });
    process->start();
}

namespace {

std::unique_ptr<CPrompt>& Installed()
{
    static std::unique_ptr<CPrompt> prompt;
    return prompt;
}

// Every box bears the program's name as its main window's title and header show it, from the
// program's own texts: the application's name Qt knows ("Vesk") titled some boxes and the
// program's name others.
QString TitleOf(const QString& title)
{
    if (!title.isEmpty()) return title;
    const QByteArray known = QApplication::applicationDisplayName().toUtf8();
    return PromptText("IDC_NAME_PROGRAM", known.constData());
}

}  // namespace

CPrompt& Prompt()
{
    std::unique_ptr<CPrompt>& prompt = Installed();
    if (!prompt) prompt = std::make_unique<CQtPrompt>();
    return *prompt;
}

std::unique_ptr<CPrompt> InstallPrompt(std::unique_ptr<CPrompt> prompt)
{
    std::unique_ptr<CPrompt> previous = std::move(Installed());
    Installed() = std::move(prompt);
    return previous;
}

QMessageBox::StandardButton Ask(QWidget* parent, const QString& key, const QString& text,
                                QMessageBox::StandardButtons buttons, QMessageBox::Icon icon)
{
    return Prompt().Message(parent, {key, text, {}, buttons, icon});
}

// ---- Qt dialogs ---------------------------------------------------------------------------------

QMessageBox::StandardButton CQtPrompt::Message(QWidget* parent, const MessageRequest& request)
{
    QMessageBox box(request.icon, TitleOf(request.title), request.text, request.buttons, parent);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

bool CQtPrompt::OpenFile(QWidget* parent, const FileRequest& request, QString& path)
{
    QString start = request.folder;
    if (!request.fileName.isEmpty()) start = start.isEmpty() ? request.fileName : start + '/' + request.fileName;
    const QString chosen = QFileDialog::getOpenFileName(parent, request.caption, start, request.filter);
    if (chosen.isEmpty()) return false;
    path = chosen;
    return true;
}

bool CQtPrompt::OpenFiles(QWidget* parent, const FileRequest& request, QStringList& paths)
{
    const QStringList chosen = QFileDialog::getOpenFileNames(parent, request.caption, request.folder, request.filter);
    if (chosen.isEmpty()) return false;
    paths = chosen;
    return true;
}

bool CQtPrompt::SaveFile(QWidget* parent, const FileRequest& request, QString& path)
{
    QFileDialog dialog(parent, request.caption, request.folder, request.filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!request.defaultSuffix.isEmpty()) dialog.setDefaultSuffix(request.defaultSuffix);
    if (!request.fileName.isEmpty()) dialog.selectFile(request.fileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    path = dialog.selectedFiles().front();
    return true;
}

bool CQtPrompt::Folder(QWidget* parent, const QString& caption, const QString& start, QString& path)
{
    // Not the file dialog's folder mode: it offered no hidden folders, and a full path typed into
    // it left Choose disabled while Enter returned the folder shown above it.
    CFolderDialog dialog(parent, caption, start);
    if (dialog.exec() != QDialog::Accepted || dialog.Chosen().isEmpty()) return false;
    path = dialog.Chosen();
    return true;
}

bool CPrompt::Text(QWidget*, const QString&, const QString&, QString&) { return false; }

bool CQtPrompt::Text(QWidget* parent, const QString& caption, const QString& label, QString& value)
{
    bool ok = false;
    const QString typed = QInputDialog::getText(parent, TitleOf(caption), label, QLineEdit::Normal, value, &ok);
    if (!ok) return false;
    value = typed;
    return true;
}

bool CQtPrompt::Printer(QWidget* parent, const QString& caption, const QStringList& printers, QString& chosen)
{
    if (printers.isEmpty()) return false;
    const int current = std::max(0, static_cast<int>(printers.indexOf(chosen)));
    bool ok = false;
    const QString item = QInputDialog::getItem(parent, TitleOf(caption), caption, printers, current, false, &ok);
    if (!ok || item.isEmpty()) return false;
    chosen = item;
    return true;
}

bool CQtPrompt::Date(QWidget* parent, const DateRequest& request, QDateTime& value)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(TitleOf(request.caption));
    auto* layout = new QVBoxLayout(&dialog);
    auto* calendar = new QCalendarWidget(&dialog);
    calendar->setSelectedDate(value.isValid() ? value.date() : QDate::currentDate());
    layout->addWidget(calendar);
    QTimeEdit* time = nullptr;
    if (request.withTime) {
        time = new QTimeEdit(value.isValid() ? value.time() : QTime(0, 0), &dialog);
        time->setDisplayFormat("HH:mm:ss");
        layout->addWidget(time);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (!request.withTime) QObject::connect(calendar, &QCalendarWidget::activated, &dialog, &QDialog::accept);
    layout->addWidget(buttons);
    dialog.adjustSize();
    if (!request.position.isNull()) {
        // Kept inside the screen: right and bottom edges first, then left and top.
        QPoint at = request.position;
        if (const QScreen* screen = QGuiApplication::screenAt(at) ? QGuiApplication::screenAt(at)
                                                                  : QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            at.setX(std::max(area.left(), std::min(at.x(), area.right() - dialog.width())));
            at.setY(std::max(area.top(), std::min(at.y(), area.bottom() - dialog.height())));
        }
        dialog.move(at);
    }
    if (dialog.exec() != QDialog::Accepted) return false;
    // The caller's time spec stays: fields held as UTC are never moved by the PC's zone.
    value = QDateTime(calendar->selectedDate(), time != nullptr ? time->time() : value.time(),
                      value.isValid() ? value.timeSpec() : Qt::LocalTime);
    return true;
}

bool CQtPrompt::Color(QWidget* parent, const QString& caption, QColor& value)
{
    const QColor chosen = QColorDialog::getColor(value.isValid() ? value : QColor(Qt::white), parent, TitleOf(caption));
    if (!chosen.isValid()) return false;
    value = chosen;
    return true;
}

}  // namespace VeskPrompt
