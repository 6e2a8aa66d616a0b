// Small widgets the pages share: the icon button, the header panel, date popups, folder browser.
#pragma once

#include <QDateTime>
#include <QDialog>
#include <QIcon>
#include <QPoint>
#include <QPushButton>
#include <QString>
#include <string>

#include "VeskCore/ProfileConversion.h"

class QLabel;
class QLineEdit;
class QStyle;
class QCalendarWidget;
class QTimeEdit;
class QPlainTextEdit;
class QTextEdit;

// A push button with a small icon at its left edge.
// The page buttons' icons by resource id (CImageButton::LoadIcon): the desktop theme's icon where
// the theme has one, else the style's own, so a button never goes without.
constexpr unsigned kHelpIcon = 318;
constexpr unsigned kNextIcon = 319;
constexpr unsigned kPrintIcon = 320;
constexpr unsigned kClearIcon = 325;
constexpr unsigned kBackIcon = 326;
constexpr unsigned kToStartIcon = 339;

// The icon of a page button's id (kHelpIcon, ...): the desktop theme's where it has one, else
// the style's own; a null icon for any other id.
QIcon PageIcon(unsigned resourceId, const QStyle* style);

class CImageButton : public QPushButton {
    Q_OBJECT
public:
    explicit CImageButton(QWidget* parent = nullptr);
    // Loads the named icon (a file or a theme icon name) at width x height: false, and no icon,
    // when it cannot be found.
    bool LoadIcon(const QString& icon, int width, int height);
    // The page buttons' icons by their resource ids: 318 help, 319 next step, 326 back, 339 to
    // start, 320 print, 325 clear all data. False, and no icon, for any other id.
    bool LoadIcon(unsigned resourceId, int width, int height);
};

// The header above the pages: the program's name, its logo and its version.
class CDlgProgramPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kVersion = "2.0";
    explicit CDlgProgramPanel(QWidget* parent = nullptr);
    // Takes the name and version texts of the current language; the main window's title too.
    void UpdateTexts();
    QString NameText() const;
    QString VersionText() const;

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // A click on the version opens the main window's About box.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* logo_;
    QLabel* name_;
    QLabel* version_;
};

// The text of a plain-text box exactly as typed, its lines joined by line feeds. The box's own
// plain text turns no-break spaces into spaces and line separators into line feeds, so a stored
// text that is only shown and stored again would change.
QString TypedText(const QPlainTextEdit* box);
QString TypedText(const QTextEdit* box);

// A line edit's length limit is for typing (the property "typingLimit" where a page set one,
// else the box's own 32767): a longer stored text (a survey file, the central database, another
// PC, an older version) is shown whole, since the box would cut it and the cut text would be
// stored back when the page is left.
inline constexpr const char* kTypingLimit = "typingLimit";
void ShowStoredText(QLineEdit* box, const QString& text);

// Texts of the configuration database hold at most this many bytes (UTF-8, a line break as CR LF):
// the one limit a profile's texts are checked against.
inline constexpr int kStoredTextBytes = static_cast<int>(kProfileTextBytes);

// The text of an edit that turned `before` into `after`, with what the edit put in shortened from
// its end, whole characters at a time, until the stored form holds at most `bytes` bytes (line
// feeds counted as CR LF when `crlf`). An edit that does not lengthen the stored form is kept.
QString FitStoredText(const QString& before, const QString& after, int bytes, bool crlf);

// Typing, pasting and dropping into the box take only what its stored form can hold
// (FitStoredText), so no text is cut later without the user seeing it. A text the page shows
// (a stored text longer than that, from a survey file or the central database) is left whole.
void LimitStoredText(QLineEdit* box, int bytes = kStoredTextBytes);
void LimitStoredText(QPlainTextEdit* box, int bytes = kStoredTextBytes);

// Every text a page takes from the user ends up in a text of the configuration database, and
// typing stops where that ends (LimitStoredText): in each one-line and multi-line box of the page
// that has no shorter limit of its own (fields of spin boxes and dates, and read-only logs, are
// left alone), and in each editor a list or grid of the page opens in a cell. Boxes added later
// are taken on the next call; a box is never limited twice.
void LimitStoredTexts(QWidget* page);

// Moves a popup's top-left corner to `requested`, kept inside `area` (right and bottom first).
QPoint KeepInside(const QRect& area, const QPoint& requested, const QSize& size);

// Gives a dialog the size `wanted`, but no larger than the free area of its screen with the frame
// the desktop draws around it: on a small or scaled screen its buttons stay on the screen.
void SizeWithinScreen(QWidget* dialog, const QSize& wanted);

// The date-and-time popup: a month calendar and a time field. On OK `selected` holds the
// calendar's date with the field's time of day (local time).
class CDateTimeDialog : public QDialog {
    Q_OBJECT
public:
    explicit CDateTimeDialog(QWidget* parent = nullptr);
    int exec() override;
    QPoint position;
    QDateTime selected = QDateTime::currentDateTime();

private:
    void TakeSelection();
    QCalendarWidget* calendar_;
    QTimeEdit* time_;
};

// The date popup: a month calendar; a click on a day closes it with OK. `selected` holds the
// last selection however the popup was closed.
class CPopupCalendar : public QDialog {
    Q_OBJECT
public:
    explicit CPopupCalendar(QWidget* parent = nullptr);
    int exec() override;
    QPoint position;
    QDateTime selected = QDateTime::currentDateTime();

private:
    QCalendarWidget* calendar_;
};

// The folder browser: a title, a preselected folder and the chosen path.
class CDirDialog {
public:
    CDirDialog() = default;
    virtual ~CDirDialog() = default;
    CDirDialog(const CDirDialog&) = default;
    CDirDialog& operator=(const CDirDialog&) = default;

    // True with selectedPath set when a folder was chosen, false when cancelled.
    bool DoBrowse(QWidget* parent);
    // Whether the folder may be chosen; every folder may.
    virtual bool SelChanged(const std::string& path, std::string& statusText);

    std::string windowTitle;
    std::string selectedPath;
    std::string rootFolder;
    std::string initialSelection;
    std::string promptText;
    int imageIndex = 0;
    int statusText = 0;
};
