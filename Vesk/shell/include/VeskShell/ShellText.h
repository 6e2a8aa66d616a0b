// Texts of the shell's windows: every caption and message comes from the user-interface lexicon.
#pragma once

#include <QMessageBox>
#include <QString>
#include <string>

class QWidget;

namespace VeskShell {

// The wizard's page colour, RGB(228, 239, 253), and the header panel's, RGB(207, 225, 248).
inline constexpr unsigned kPageColour = 0xE4EFFD;
inline constexpr unsigned kPanelColour = 0xCFE1F8;

// The text of `key` in the current user-interface language, `english` when the lexicon has none.
QString UiText(const char* key, const char* english);

// A plain message box with the text of `key` (the key itself when the lexicon has none) and the
// program's name as title, `detail` as a second paragraph; returns the button chosen. Error
// boxes (Critical) also go to standard error.
QMessageBox::StandardButton ShowMessage(QWidget* parent, const char* key, const char* english,
                                        QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                        QMessageBox::Icon icon = QMessageBox::NoIcon, const QString& detail = {});

// Writes `text` to standard error as one line under the program's name: where an unattended run's
// output is read, and beside every error box.
void TellOnStandardError(const QString& text);

// What a box or cell takes, so that the warning asks for what would be taken.
enum class NumberWanted { Decimal, WholeMinutes };

// Tells, as a warning, that `typed` was not taken where `caption` says (a caption's "&" is dropped)
// and what is wanted (a number with a point, or whole minutes): every box and cell that takes
// numbers says it alike.
void SayNumberNotTaken(QWidget* parent, const QString& caption, const QString& typed,
                       NumberWanted wanted = NumberWanted::Decimal);

// Tells, as a warning, that the profile was not saved because `text` is longer than a profile keeps
// whole (SaveProfile's kProfileTextTooLong), which text it is (its beginning, when long) and what
// to do.
void SayProfileTextTooLong(QWidget* parent, const std::string& text);

// Asked when a dialog is closed without its OK (Escape, Cancel, the window's close button) while it
// holds edits its OK would keep: true when the user lets them go, false to go back to the dialog.
bool MayDropEdits(QWidget* dialog);

// The program's name as the title of its windows.
QString ProgramName();

}  // namespace VeskShell
