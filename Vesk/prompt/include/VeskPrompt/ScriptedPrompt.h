// A prompt that answers from a script and records every question: tests install it so no dialog blocks.
#pragma once

#include <deque>
#include <vector>

#include "VeskPrompt/Prompt.h"

namespace VeskPrompt {

// One recorded question. `kind` is "message", "open", "open-many", "save", "folder", "printer"
// "date", "color", "text" or "open-document"; `key` is the message key or the caption of a picker;
// `text` the message's text, or the folder a folder or multi-file picker starts at.
struct AskedQuestion {
    QString kind;
    QString key;
    QString text;
    QMessageBox::StandardButtons buttons;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Answers come from queues in the order they were added. An empty message queue answers Ok (or
// the first button offered when Ok is not among them); an empty picker queue answers Cancel.
class CScriptedPrompt : public CPrompt {
public:
    // The next message box gives `button`.
    CScriptedPrompt& AnswerMessage(QMessageBox::StandardButton button);
    // The next file, save or folder picker chooses `path`; an empty path cancels it.
    CScriptedPrompt& AnswerPath(const QString& path);
    // The next multi-file picker chooses `paths`; an empty list cancels it.
    CScriptedPrompt& AnswerPaths(const QStringList& paths);
    // The next printer picker chooses `name`; an empty name cancels it.
    CScriptedPrompt& AnswerPrinter(const QString& name);
    // The next date picker chooses `value`; an invalid value cancels it.
    CScriptedPrompt& AnswerDate(const QDateTime& value);
    // The next colour picker chooses `value`; an invalid colour cancels it.
    CScriptedPrompt& AnswerColor(const QColor& value);
    // The next text question is answered `text`; a null QString cancels it.
    CScriptedPrompt& AnswerText(const QString& text);

    // Every question asked so far, in order.
    const std::vector<AskedQuestion>& Asked() const { return asked_; }
    // The keys of the message boxes shown so far.
    QStringList MessageKeys() const;
    // The filter of the last file picker (tests check what was offered).
    QString LastFilter() const { return lastFilter_; }

    QMessageBox::StandardButton Message(QWidget* parent, const MessageRequest& request) override;
    bool OpenFile(QWidget* parent, const FileRequest& request, QString& path) override;
    bool OpenFiles(QWidget* parent, const FileRequest& request, QStringList& paths) override;
    bool SaveFile(QWidget* parent, const FileRequest& request, QString& path) override;
    bool Folder(QWidget* parent, const QString& caption, const QString& start, QString& path) override;
    bool Printer(QWidget* parent, const QString& caption, const QStringList& printers, QString& chosen) override;
    bool Date(QWidget* parent, const DateRequest& request, QDateTime& value) override;
    bool Color(QWidget* parent, const QString& caption, QColor& value) override;
    // Recorded as kind "text", key the caption, text the label.
    bool Text(QWidget* parent, const QString& caption, const QString& label, QString& value) override;
    // Records the document (kind "open-document", key the path) and opens nothing (nothing
    // failed), unless the script hands documents to the desktop (the program's own xdg-open call).
    void OpenDocument(const QString& path, QObject* context, OpenFailed failed) override;
    CScriptedPrompt& HandDocumentsToTheDesktop(bool hand = true);
    // The documents asked to be opened so far.
    QStringList OpenedDocuments() const;

private:
    bool NextPath(const QString& kind, const QString& caption, QString& path);
    std::deque<QMessageBox::StandardButton> messages_;
    std::deque<QString> paths_;
    std::deque<QStringList> pathLists_;
    std::deque<QString> printers_;
    std::deque<QDateTime> dates_;
    std::deque<QColor> colors_;
    std::deque<QString> texts_;
    std::vector<AskedQuestion> asked_;
    QString lastFilter_;
    bool handDocuments_ = false;
};

}  // namespace VeskPrompt
