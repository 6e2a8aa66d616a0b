// The grid's in-place editors: the edit box and the drop-down, and how they report their end.
#pragma once

#include "CFListCtrl.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

// What every editor shares: its cell, its last key and the end record it hands the grid when it
// loses the keyboard focus.
class CFListEditor {
public:
    CFListEditor(CFListCtrl* grid, int id, FLHandle row, int column);
    virtual ~CFListEditor() = default;
    CFListEditor(const CFListEditor&) = delete;
    CFListEditor& operator=(const CFListEditor&) = delete;

    virtual QWidget* Widget() = 0;
    // The editor's text and data for its end record.
    virtual void Result(FL_EDITRESULT& r) = 0;

    // The editor loses the focus: ask the grid, then stay (bit 1) or go.
    void Finish();
    // Throw the editor away without an end record.
    void Discard();
    bool IsDone() const { return m_done; }
    int LastKey() const { return m_lastKey; }

protected:
    // Ends with the given key and hands the keyboard focus to the grid.
    void EndWith(int key, Qt::KeyboardModifiers mods);
    // Routes Tab to the key handling and keeps the dialog's own keys (Enter, Escape, Delete,
    // Tab, Ctrl combinations) away while the editor is open; true when the event was taken.
    bool TakeEvent(QEvent* e);
    // Tab, Enter and Escape end the editor; true when the key was one of them. Any other key
    // makes the last key 13, unless typed text has marked it 32.
    bool EndingKey(QKeyEvent* e);
    // Ctrl+V or Shift+Insert into a one-line box: a single value goes in without the line end
    // copied after it; several end the edit and the grid pastes them as a block. True when the
    // key was a paste.
    bool Pasted(QKeyEvent* e, QLineEdit& line);
    // Enter with Ctrl in a multi-line edit box breaks the line instead of ending.
    virtual bool BreaksLine(QKeyEvent* /*e*/) { return false; }
    // The editor ends on losing the focus, except to its own list or a window change.
    void FocusLost(const QFocusEvent* e);

    CFListCtrl* m_grid;
    int m_id;
    FLHandle m_row;
    int m_column;
    int m_lastKey = fl::kKeyEnter;
    bool m_done = false;
    bool m_ending = false;
};

// The edit box of one-line rows.
class CFList_Edit : public QLineEdit, public CFListEditor {
    Q_OBJECT
public:
    CFList_Edit(CFListCtrl* grid, FLHandle row, int column);
    QWidget* Widget() override { return this; }
    void Result(FL_EDITRESULT& r) override;

protected:
    bool event(QEvent* e) override { return TakeEvent(e) || QLineEdit::event(e); }
    void keyPressEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
};

// The edit box of grids with two or more text lines per row: wraps, and Ctrl+Enter breaks a line.
class CFList_MultiEdit : public QPlainTextEdit, public CFListEditor {
    Q_OBJECT
public:
    CFList_MultiEdit(CFListCtrl* grid, FLHandle row, int column);
    QWidget* Widget() override { return this; }
    // The cell's text, whose line ends (CR LF or LF) the result keeps.
    void SetCellText(const std::string& text);
    void Result(FL_EDITRESULT& r) override;

protected:
    bool event(QEvent* e) override { return TakeEvent(e) || QPlainTextEdit::event(e); }
    void keyPressEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    bool BreaksLine(QKeyEvent* e) override;

private:
    bool m_crlf = false;
};

// The drop-down list, or with an edit field the editable drop-down.
class CFList_ComboBox : public QComboBox, public CFListEditor {
    Q_OBJECT
public:
    CFList_ComboBox(CFListCtrl* grid, const FLEditorRequest& request, std::uint32_t profileFlags);
    QWidget* Widget() override { return this; }
    void Result(FL_EDITRESULT& r) override;

protected:
    bool event(QEvent* e) override { return TakeEvent(e) || QComboBox::event(e); }
    void keyPressEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void PaintTopStrip(QPainter& p);

    std::uint32_t m_flags;
};
