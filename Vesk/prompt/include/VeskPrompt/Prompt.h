// The one place where the program asks the user something modal: messages, files, folders, printers, dates.
#pragma once

#include <QColor>
#include <QDateTime>
#include <QMessageBox>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QObject;
class QWidget;

namespace VeskPrompt {

// A message box. `key` is the lexicon key the text came from (tests recognise messages by it);
// `text` is what the user reads. An empty title gives the program's name.
struct MessageRequest {
    QString key;
    QString text;
    QString title;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// A file picker. `filter` uses Qt's notation ("Image (*.bmp *.jpg);;All Files (*)").
struct FileRequest {
    QString caption;
    QString folder;        // where the picker starts; empty: the current folder
    QString fileName;      // preset file name
    QString filter;
    QString defaultSuffix; // appended to a typed name without one (save pickers)
};

// A date (and optionally time) picker opening at `position` (screen coordinates; kept inside
// the screen). On OK `value` holds the chosen local date and time.
struct DateRequest {
    QString caption;
    QPoint position;
    bool withTime = false;
};

// What became of asking the desktop to open a document.
struct OpenOutcome {
    enum Kind {
        OPENED = 0,         // the viewer took it (or is still showing it)
        NO_VIEWER = 1,      // "xdg-open" could not be started (not installed, not on PATH)
        VIEWER_FAILED = 2,  // "xdg-open" ended with an error: no application for the document, ...
    };
    Kind kind = OPENED;
    int exitCode = 0;  // xdg-open's exit code for VIEWER_FAILED (-1 when it crashed)
    bool Opened() const { return kind == OPENED; }
};

// Told, on the GUI thread, that a document handed to the desktop did not open.
using OpenFailed = std::function<void(const OpenOutcome&)>;

// Every modal question of the program goes through one installed implementation of this
// interface: the program uses the Qt dialogs, tests install a scripted one so nothing blocks.
class CPrompt {
public:
    CPrompt() = default;
    virtual ~CPrompt();
    CPrompt(const CPrompt&) = delete;
    CPrompt& operator=(const CPrompt&) = delete;

    // The button chosen (Cancel or Escape counts as the box's escape button).
    virtual QMessageBox::StandardButton Message(QWidget* parent, const MessageRequest& request) = 0;
    // True with `path` set when a file was chosen; false (path untouched) when cancelled.
    virtual bool OpenFile(QWidget* parent, const FileRequest& request, QString& path) = 0;
    // True with `paths` set (at least one) when files were chosen.
    virtual bool OpenFiles(QWidget* parent, const FileRequest& request, QStringList& paths) = 0;
    virtual bool SaveFile(QWidget* parent, const FileRequest& request, QString& path) = 0;
    // True with `path` set when a folder was chosen; `start` is preselected.
    virtual bool Folder(QWidget* parent, const QString& caption, const QString& start, QString& path) = 0;
    // One of `printers` (names the caller found); `chosen` preselects on entry. False when
    // cancelled or when the list is empty.
    virtual bool Printer(QWidget* parent, const QString& caption, const QStringList& printers, QString& chosen) = 0;
    // `value` preselects on entry and holds the choice on OK.
    virtual bool Date(QWidget* parent, const DateRequest& request, QDateTime& value) = 0;
    // A colour picker; `value` preselects on entry and holds the (opaque) choice on OK.
    virtual bool Color(QWidget* parent, const QString& caption, QColor& value) = 0;
    // A line of text, such as a name to save under, asked with `label`; `value` preselects on
    // entry and holds the text on OK. A prompt that cannot ask anyone answers Cancel (false).
    virtual bool Text(QWidget* parent, const QString& caption, const QString& label, QString& value);
    // Opens a document (a PDF) with the desktop's viewer through "xdg-open" and returns at once:
    // the window is never held while a viewer runs. `failed` hears later when xdg-open cannot be
    // started, or ends with an error within kOpenWaitMs (no application for the document, ...);
    // never once `context` is gone. One still running after kOpenWaitMs is showing the document:
    // it is left to run, past the program too, and how it ends is not told.
    virtual void OpenDocument(const QString& path, QObject* context, OpenFailed failed);
    static constexpr int kOpenWaitMs = 3000;
};

// The installed implementation (the Qt dialogs until something else is installed).
CPrompt& Prompt();
// Installs `prompt` and returns the one it replaces; null brings back the Qt dialogs.
std::unique_ptr<CPrompt> InstallPrompt(std::unique_ptr<CPrompt> prompt);

// Installs a prompt for the life of this object, then puts the previous one back.
class ScopedPrompt {
public:
    explicit ScopedPrompt(std::unique_ptr<CPrompt> prompt) : previous_(InstallPrompt(std::move(prompt))) {}
    ~ScopedPrompt() { InstallPrompt(std::move(previous_)); }
    ScopedPrompt(const ScopedPrompt&) = delete;
    ScopedPrompt& operator=(const ScopedPrompt&) = delete;

private:
    std::unique_ptr<CPrompt> previous_;
};

// Shorthand for the common message: text and title as given, the button chosen.
QMessageBox::StandardButton Ask(QWidget* parent, const QString& key, const QString& text,
                                QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                QMessageBox::Icon icon = QMessageBox::NoIcon);

// The Qt dialogs: what the program uses.
class CQtPrompt : public CPrompt {
public:
    QMessageBox::StandardButton Message(QWidget* parent, const MessageRequest& request) override;
    bool OpenFile(QWidget* parent, const FileRequest& request, QString& path) override;
    bool OpenFiles(QWidget* parent, const FileRequest& request, QStringList& paths) override;
    bool SaveFile(QWidget* parent, const FileRequest& request, QString& path) override;
    bool Folder(QWidget* parent, const QString& caption, const QString& start, QString& path) override;
    bool Printer(QWidget* parent, const QString& caption, const QStringList& printers, QString& chosen) override;
    bool Date(QWidget* parent, const DateRequest& request, QDateTime& value) override;
    bool Text(QWidget* parent, const QString& caption, const QString& label, QString& value) override;
    bool Color(QWidget* parent, const QString& caption, QColor& value) override;
};

}  // namespace VeskPrompt
