// Lexicon texts and message boxes of the shell.
#include "VeskShell/ShellText.h"

#include <QApplication>
#include <cstdio>
#include <string>

#include "VeskCore/UiText.h"

namespace VeskShell {

namespace {
MessageHook& Hook()
{
    static MessageHook hook;
    return hook;
}
}  // namespace

QString UiText(const char* key, const char* english)
{
    std::string out;
    CUiLexicon::GetInstance()->Translate(out, "", key, english);
    return QString::fromStdString(out);
}

QString ProgramName() { return UiText("IDC_NAME_PROGRAM", "Calvane"); }

void SetMessageHook(MessageHook hook) { Hook() = std::move(hook); }

QMessageBox::StandardButton ShowMessage(QWidget* parent, const char* key, const char* english,
                                        QMessageBox::StandardButtons buttons, QMessageBox::Icon icon,
                                        const QString& detail)
{
    QString text = UiText(key, english ? english : key);
    if (!detail.isEmpty()) text += "\n\n" + detail;
    if (icon == QMessageBox::Critical) std::fprintf(stderr, "Vesk: %s\n", text.toUtf8().constData());
    if (Hook()) return Hook()(QString::fromLatin1(key));
    QMessageBox box(icon, ProgramName(), text, buttons, parent);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

}  // namespace VeskShell
