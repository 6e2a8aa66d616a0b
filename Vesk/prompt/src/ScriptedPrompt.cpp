// The scripted prompt: answers from queues and records the questions.
#include "VeskPrompt/ScriptedPrompt.h"

namespace VeskPrompt {

// Answers are added at the back and taken from the front, and returning the object lets calls
// chain: AnswerMessage(No).AnswerMessage(Yes) answers No first, then Yes.
CScriptedPrompt& CScriptedPrompt::AnswerMessage(QMessageBox::StandardButton button)
{
    messages_.push_back(button);
    return *this;
}

// OpenFile, SaveFile and Folder draw on this one queue, so paths must be added in the order those
// pickers will run, whatever their kind.
CScriptedPrompt& CScriptedPrompt::AnswerPath(const QString& path)
{
    paths_.push_back(path);
    return *this;
}

CScriptedPrompt& CScriptedPrompt::AnswerPaths(const QStringList& paths)
{
    pathLists_.push_back(paths);
    return *this;
}

CScriptedPrompt& CScriptedPrompt::AnswerPrinter(const QString& name)
{
    printers_.push_back(name);
    return *this;
}

CScriptedPrompt& CScriptedPrompt::AnswerDate(const QDateTime& value)
{
    dates_.push_back(value);
    return *this;
}

CScriptedPrompt& CScriptedPrompt::AnswerColor(const QColor& value)
{
    colors_.push_back(value);
    return *this;
}

// Null and empty differ here: QString() cancels the question, while QString("") is accepted as an
// empty text.
CScriptedPrompt& CScriptedPrompt::AnswerText(const QString& text)
{
    texts_.push_back(text);
    return *this;
}

bool CScriptedPrompt::Text(QWidget*, const QString& caption, const QString& label, QString& value)
{
    // Recorded before the queue is looked at, so a cancelled question is still listed.
    asked_.push_back({"text", caption, label, {}, QMessageBox::NoIcon});
    if (texts_.empty()) return false;
    const QString answer = texts_.front();
    // Taken off before the null check, so a scripted cancel uses up its entry and the next
    // question gets the next answer.
    texts_.pop_front();
    if (answer.isNull()) return false;
    value = answer;
    return true;
}

QStringList CScriptedPrompt::MessageKeys() const
{
    QStringList keys;
    for (const AskedQuestion& asked : asked_)
        if (asked.kind == "message") keys << asked.key;
    return keys;
}

// A scripted button is returned as it is, without checking that request.buttons offers it.
QMessageBox::StandardButton CScriptedPrompt::Message(QWidget*, const MessageRequest& request)
{
    asked_.push_back({"message", request.key, request.text, request.buttons, request.icon});
    if (!messages_.empty()) {
        const QMessageBox::StandardButton answer = messages_.front();
        messages_.pop_front();
        return answer;
    }
    // No buttons at all counts as Ok. Otherwise the scan below goes up from bit 1: for Yes
    // (0x4000), No (0x10000) and Cancel (0x400000) it stops at Yes.
    if (request.buttons.testFlag(QMessageBox::Ok) || request.buttons == QMessageBox::NoButton) return QMessageBox::Ok;
    // The lowest button offered, as the box's first button would be.
    for (unsigned bit = 1; bit != 0; bit <<= 1)
        if ((request.buttons.toInt() & static_cast<int>(bit)) != 0) return static_cast<QMessageBox::StandardButton>(bit);
    return QMessageBox::Ok;
}

// Writes `path` only when it returns true, so a cancelled picker leaves the caller's value as it
// was.
bool CScriptedPrompt::NextPath(const QString& kind, const QString& caption, QString& path)
{
    asked_.push_back({kind, caption, {}, {}, QMessageBox::NoIcon});
    if (paths_.empty()) return false;
    const QString answer = paths_.front();
    paths_.pop_front();
    if (answer.isEmpty()) return false;
    path = answer;
    return true;
}

bool CScriptedPrompt::OpenFile(QWidget*, const FileRequest& request, QString& path)
{
    // Kept even when the picker is then cancelled; Folder leaves the last filter untouched.
    lastFilter_ = request.filter;
    return NextPath("open", request.caption, path);
}

bool CScriptedPrompt::OpenFiles(QWidget*, const FileRequest& request, QStringList& paths)
{
    lastFilter_ = request.filter;
    asked_.push_back({"open-many", request.caption, request.folder, {}, QMessageBox::NoIcon});
    if (pathLists_.empty()) return false;
    const QStringList answer = pathLists_.front();
    pathLists_.pop_front();
    if (answer.isEmpty()) return false;
    paths = answer;
    return true;
}

bool CScriptedPrompt::SaveFile(QWidget*, const FileRequest& request, QString& path)
{
    lastFilter_ = request.filter;
    return NextPath("save", request.caption, path);
}

bool CScriptedPrompt::Folder(QWidget*, const QString& caption, const QString& start, QString& path)
{
    const bool chosen = NextPath("folder", caption, path);
    // NextPath records its question on every way out, so the last entry is this one even after a
    // cancel. It leaves the text empty, and the start folder is filled in here.
    asked_.back().text = start;
    return chosen;
}

bool CScriptedPrompt::Printer(QWidget*, const QString& caption, const QStringList& printers, QString& chosen)
{
    // The offered names are kept one per line; the scripted name need not be among them.
    asked_.push_back({"printer", caption, printers.join('\n'), {}, QMessageBox::NoIcon});
    if (printers_.empty()) return false;
    const QString answer = printers_.front();
    printers_.pop_front();
    if (answer.isEmpty()) return false;
    chosen = answer;
    return true;
}

bool CScriptedPrompt::Date(QWidget*, const DateRequest& request, QDateTime& value)
{
    asked_.push_back({"date", request.caption, {}, {}, QMessageBox::NoIcon});
    if (dates_.empty()) return false;
    const QDateTime answer = dates_.front();
    dates_.pop_front();
    if (!answer.isValid()) return false;
    value = answer;
    return true;
}

bool CScriptedPrompt::Color(QWidget*, const QString& caption, QColor& value)
{
    // Holds the colour the picker opened with, read before the answer replaces it: red gives
    // "#FF0000", an invalid colour an empty text.
    asked_.push_back({"color", caption, value.isValid() ? value.name().toUpper() : QString(), {}, QMessageBox::NoIcon});
    if (colors_.empty()) return false;
    const QColor answer = colors_.front();
    colors_.pop_front();
    if (!answer.isValid()) return false;
    value = answer;
    return true;
}

void CScriptedPrompt::OpenDocument(const QString& path, QObject* context, OpenFailed failed)
{
    asked_.push_back({"open-document", path, {}, {}, QMessageBox::NoIcon});
    // The qualified name runs the base class's version; a plain call would come back to this
    // override without end. When documents are not handed over, `failed` is dropped uncalled.
    if (handDocuments_) CPrompt::OpenDocument(path, context, std::move(failed));
}

CScriptedPrompt& CScriptedPrompt::HandDocumentsToTheDesktop(bool hand)
{
    handDocuments_ = hand;
    return *this;
}

// Lists handed-over and merely recorded documents alike, in order and with repeats.
QStringList CScriptedPrompt::OpenedDocuments() const
{
    QStringList paths;
    for (const AskedQuestion& asked : asked_)
        if (asked.kind == "open-document") paths << asked.key;
    return paths;
}

}  // namespace VeskPrompt
