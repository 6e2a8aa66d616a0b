// Lexicon texts and message boxes of the shell.
#include "VeskShell/ShellText.h"

#include <QApplication>
#include <cstdio>
#include <string>

#include "VeskCore/UiText.h"
#include "VeskPrompt/Prompt.h"

namespace VeskShell {

// The lexicon's answer is read as UTF-8, so its texts have to be in that encoding.
QString UiText(const char* key, const char* english)
{
    std::string out;
    CUiLexicon::GetInstance()->Translate(out, "", key, english);
    return QString::fromStdString(out);
}

QString ProgramName() { return UiText("IDC_NAME_PROGRAM", "Calvane"); }

// The text goes in as an argument, not as the format, so a percent sign in it prints as it stands.
void TellOnStandardError(const QString& text) { std::fprintf(stderr, "Vesk: %s\n", text.toUtf8().constData()); }

// With no English text the key itself stands in for it. The detail follows after a blank line and
// is not looked up in the lexicon. A critical message reaches standard error before the prompt
// opens, detail included.
QMessageBox::StandardButton ShowMessage(QWidget* parent, const char* key, const char* english,
                                        QMessageBox::StandardButtons buttons, QMessageBox::Icon icon,
                                        const QString& detail)
{
    QString text = UiText(key, english ? english : key);
    if (!detail.isEmpty()) text += "\n\n" + detail;
    if (icon == QMessageBox::Critical) TellOnStandardError(text);
    VeskPrompt::MessageRequest request;
    request.key = QString::fromLatin1(key);
    request.text = text;
    request.buttons = buttons;
    request.icon = icon;
    return VeskPrompt::Prompt().Message(parent, request);
}

void SayProfileTextTooLong(QWidget* parent, const std::string& text)
{
    // Enough of it to find it by; the whole of a long text would fill the screen.
    constexpr int kShown = 200;
    QString shown = QString::fromStdString(text);
    // The cut counts UTF-16 units: 200 stay whole, 201 become 200 and an ellipsis. If unit 200
    // opens a surrogate pair, only 199 are kept, since half a pair is no valid character.
    if (shown.size() > kShown) shown = shown.left(shown[kShown - 1].isHighSurrogate() ? kShown - 1 : kShown) + QChar(0x2026);
    ShowMessage(parent, "MSG_PROFILE_TEXT_TOO_LONG",
                "The profile was not saved; your changes are kept. This text is longer than a profile can hold "
                "(254 bytes): shorten it, or move the picture to a shorter path and choose it again, then save "
                "again. A retained report keeps it whole.",
                QMessageBox::Ok, QMessageBox::Warning, shown);
}

void SayNumberNotTaken(QWidget* parent, const QString& caption, const QString& typed, NumberWanted wanted)
{
    // A delay refusing "2.5" and "-5" must not suggest them.
    const bool minutes = wanted == NumberWanted::WholeMinutes;
    const char* key = minutes ? "MSG_MINUTES_NOT_TAKEN" : "MSG_NUMBER_NOT_TAKEN";
    const char* english = minutes ? "%1: \"%2\" was not taken: type the minutes as a whole number from 1 to 65535, "
                                    "such as 30."
                                  : "%1: \"%2\" was not taken: type it as a number, such as 2.5 or -5, with a point "
                                    "before any decimals.";
    // Both values go into one arg call, so a "%1" the user typed is left alone; every translation
    // needs both markers. The ampersand marks a shortcut key in a caption: "&Delay" reads "Delay".
    VeskPrompt::Ask(parent, key, UiText(key, english).arg(QString(caption).remove('&'), typed), QMessageBox::Ok,
                    QMessageBox::Warning);
}

// Only Yes gives true; whatever else the prompt returns counts as keeping the edits.
bool MayDropEdits(QWidget* dialog)
{
    return ShowMessage(dialog, "MSG_DROP_DIALOG_EDITS",
                       "Close this window and drop the changes made in it? Yes drops them; No goes back to the "
                       "window, where OK keeps them.",
                       QMessageBox::Yes | QMessageBox::No, QMessageBox::Question) == QMessageBox::Yes;
}

}  // namespace VeskShell
