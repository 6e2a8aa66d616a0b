// The grid's in-place editors: keys, focus loss, the end record and the flat drop-down face.
#include "CFListEditors.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyleOption>
#include <QTextDocument>
#include <QTimer>

namespace {

// The line end a spreadsheet or a text editor copies after a single value.
QString WithoutLastLineEnd(QString text)
{
    if (text.endsWith(u'\n')) text.chop(1);
    if (text.endsWith(u'\r')) text.chop(1);
    return text;
}

} // namespace

CFListEditor::CFListEditor(CFListCtrl* grid, int id, FLHandle row, int column)
    : m_grid(grid), m_id(id), m_row(row), m_column(column)
{
}

void CFListEditor::Finish()
{
    // While the owner is being asked (it may show a message box), losing the focus to that box
    // is not the end of the edit.
    if (m_done || m_ending || !m_grid || m_grid->IsNotifying()) return;
    // The end may open the next cell's editor, whose taking the focus reaches here again.
    m_ending = true;
    FL_EDITRESULT r;
    r.hdr = {m_grid, m_id, fl::kEditEnded};
    r.row = m_row;
    r.column = m_column;
    Result(r);
    r.key = m_lastKey == fl::kKeySpace ? fl::kKeyEnter : m_lastKey;
    const int reply = m_grid->EditorEnded(this, r);
    if (reply & fl::kReplyKeepEditor) {
        Widget()->setFocus();
        m_ending = false;
        return;
    }
    Discard();
}

void CFListEditor::FocusLost(const QFocusEvent* e)
{
    // The drop-down's own list taking the focus is part of editing. A window losing its
    // activation (another program, a closing window) leaves the editor as it is: when the
    // window goes away its owner may already be half destroyed, and must not be asked.
    if (e->reason() != Qt::PopupFocusReason && e->reason() != Qt::ActiveWindowFocusReason) Finish();
}

void CFListEditor::Discard()
{
    if (m_done) return;
    m_done = true;
    QWidget* w = Widget();
    w->hide();
    w->deleteLater();
}

void CFListEditor::EndWith(int key, Qt::KeyboardModifiers mods)
{
    m_lastKey = key;
    CFListCtrl* grid = m_grid;
    grid->SetKeyModifiers(mods);
    Finish();
    grid->ForgetKeyModifiers();
    const int passedOn = grid->TakeTabPassedOn();
    // A Tab chain may have opened the next cell's editor, which keeps the focus.
    if (!m_done || grid->EditorWindow()) return;
    grid->setFocus(Qt::OtherFocusReason);
    if (passedOn != 0) grid->FocusNextInput(passedOn < 0);
}

bool CFListEditor::TakeEvent(QEvent* e)
{
    if (e->type() != QEvent::ShortcutOverride && e->type() != QEvent::KeyPress) return false;
    auto* k = static_cast<QKeyEvent*>(e);
    const int key = k->key();
    const bool tab = key == Qt::Key_Tab || key == Qt::Key_Backtab;
    if (e->type() == QEvent::KeyPress) return tab && EndingKey(k);
    if (tab || key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Delete || key == Qt::Key_Escape ||
        (k->modifiers() & Qt::ControlModifier)) {
        e->accept();
        return true;
    }
    return false;
}

bool CFListEditor::EndingKey(QKeyEvent* e)
{
    // Text typed into a drop-down's edit field stays marked (32) through the key that ends it.
    const bool typed = m_lastKey == fl::kKeySpace;
    switch (e->key()) {
    case Qt::Key_Tab:
        EndWith(typed ? fl::kKeySpace : fl::kKeyTab, e->modifiers());
        return true;
    case Qt::Key_Backtab:
        EndWith(typed ? fl::kKeySpace : fl::kKeyTab, e->modifiers() | Qt::ShiftModifier);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (BreaksLine(e)) return true;
        EndWith(typed ? fl::kKeySpace : fl::kKeyEnter, e->modifiers());
        return true;
    case Qt::Key_Escape:
        EndWith(fl::kKeyEscape, e->modifiers());
        return true;
    default:
        if (!typed) m_lastKey = fl::kKeyEnter;
        return false;
    }
}

bool CFListEditor::Pasted(QKeyEvent* e, QLineEdit& line)
{
    if (!e->matches(QKeySequence::Paste)) return false;
    const QString pasted = QApplication::clipboard()->text();
    const QString value = WithoutLastLineEnd(pasted);
    if (!value.contains(u'\n') && !value.contains(u'\r') && !value.contains(u'\t')) {
        line.insert(value);
        return true;
    }
    // Several values: the line box would keep the first and drop the others unseen. The edit is
    // given up and the grid fills this cell and the ones below and right of it.
    CFListCtrl* grid = m_grid;
    EndWith(fl::kKeyEscape, e->modifiers());
    grid->PasteBlock(pasted);
    return true;
}

// ---------------------------------------------------------------------------------------------

CFList_Edit::CFList_Edit(CFListCtrl* grid, FLHandle row, int column)
    : QLineEdit(grid->viewport()), CFListEditor(grid, fl::kEditId, row, column)
{
    setFrame(false);
    setObjectName(QStringLiteral("CFList_Edit"));
}

void CFList_Edit::Result(FL_EDITRESULT& r)
{
    // No key types a line end into one line: it came with a pasted value (the box's own menu
    // included), and stored it would break the value's line in the report.
    r.text = WithoutLastLineEnd(text()).toStdString();
}

void CFList_Edit::keyPressEvent(QKeyEvent* e)
{
    if (Pasted(e, *this)) return;
    if (!EndingKey(e)) QLineEdit::keyPressEvent(e);
}

void CFList_Edit::focusOutEvent(QFocusEvent* e)
{
    QLineEdit::focusOutEvent(e);
    FocusLost(e);
}

// ---------------------------------------------------------------------------------------------

CFList_MultiEdit::CFList_MultiEdit(CFListCtrl* grid, FLHandle row, int column)
    : QPlainTextEdit(grid->viewport()), CFListEditor(grid, fl::kEditId, row, column)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    document()->setDocumentMargin(1);
    setObjectName(QStringLiteral("CFList_Edit"));
}

void CFList_MultiEdit::SetCellText(const std::string& text)
{
    m_crlf = text.find("\r\n") != std::string::npos;
    setPlainText(QString::fromStdString(text));
}

void CFList_MultiEdit::Result(FL_EDITRESULT& r)
{
    // The document's own text, not the box's plain text, which turns no-break spaces into spaces;
    // lines end as they did in the cell, so an edit that changed nothing changes nothing.
    QString text = document()->toRawText().replace(QChar::ParagraphSeparator, u'\n');
    if (m_crlf) text.replace(u'\n', QStringLiteral("\r\n"));
    r.text = text.toStdString();
}

bool CFList_MultiEdit::BreaksLine(QKeyEvent* e)
{
    if (!(e->modifiers() & Qt::ControlModifier)) return false;
    m_lastKey = fl::kKeyEnter;
    insertPlainText(QStringLiteral("\n"));
    return true;
}

void CFList_MultiEdit::keyPressEvent(QKeyEvent* e)
{
    if (!EndingKey(e)) QPlainTextEdit::keyPressEvent(e);
}

void CFList_MultiEdit::focusOutEvent(QFocusEvent* e)
{
    QPlainTextEdit::focusOutEvent(e);
    FocusLost(e);
}

// ---------------------------------------------------------------------------------------------

namespace {

constexpr int kDataRole = Qt::UserRole;

int FindItem(const QComboBox& box, const QString& text, FLData value)
{
    for (int i = 0; i < box.count(); ++i)
        if (box.itemText(i) == text && box.itemData(i, kDataRole).toLongLong() == value) return i;
    return -1;
}

} // namespace

CFList_ComboBox::CFList_ComboBox(CFListCtrl* grid, const FLEditorRequest& request, std::uint32_t profileFlags)
    : QComboBox(grid->viewport()), CFListEditor(grid, fl::kComboId, request.row, request.column),
      m_flags(profileFlags)
{
    setObjectName(QStringLiteral("CFList_ComboBox"));
    setFont(grid->font());
    setFrame(false);
    setEditable(request.editable);
    // Qt's completer would finish a typed prefix with the rest of a matching item ("typ" became
    // "type K"), so the stored text would be neither what was typed nor the item.
    if (request.editable) setCompleter(nullptr);
    setInsertPolicy(QComboBox::NoInsert);
    setMaxVisibleItems(10);
    const QString initial = QString::fromStdString(request.text);
    if (request.items)
        for (const auto& item : *request.items)
            addItem(QString::fromStdString(item.text), QVariant::fromValue<qlonglong>(item.data));
    if (request.sorted) model()->sort(0);
    if (FindItem(*this, initial, request.value) < 0)
        insertItem(0, initial, QVariant::fromValue<qlonglong>(request.value));
    // Searched again: a sorted list has reordered its items.
    setCurrentIndex(FindItem(*this, initial, request.value));
    if (request.editable) {
        lineEdit()->setText(initial);
        lineEdit()->setCursorPosition(static_cast<int>(initial.size()));
        connect(lineEdit(), &QLineEdit::textEdited, this, [this] { m_lastKey = fl::kKeySpace; });
    }
    // A choice made in the list is committed at once.
    connect(this, qOverload<int>(&QComboBox::activated), this, [this] {
        QTimer::singleShot(0, this, [this] {
            if (!IsDone()) EndWith(m_lastKey == fl::kKeySpace ? fl::kKeySpace : fl::kKeyEnter, Qt::NoModifier);
        });
    });
}

void CFList_ComboBox::Result(FL_EDITRESULT& r)
{
    const int index = currentIndex();
    if (m_lastKey == fl::kKeySpace || index < 0 || (isEditable() && currentText() != itemText(index))) {
        r.text = WithoutLastLineEnd(currentText()).toStdString();
        r.data = 0;
    } else {
        r.text = itemText(index).toStdString();
        r.data = itemData(index, kDataRole).toLongLong();
    }
}

void CFList_ComboBox::keyPressEvent(QKeyEvent* e)
{
    if (isEditable() && Pasted(e, *lineEdit())) return;
    if (!EndingKey(e)) QComboBox::keyPressEvent(e);
}

void CFList_ComboBox::focusOutEvent(QFocusEvent* e)
{
    QComboBox::focusOutEvent(e);
    if (!view()->isVisible()) FocusLost(e);
}

// Flat face: the window colour, the text, and a button the size of the grid's own editor button.
void CFList_ComboBox::paintEvent(QPaintEvent* e)
{
    if (isEditable()) {
        QComboBox::paintEvent(e);
        QPainter p(this);
        PaintTopStrip(p);
        return;
    }
    QPainter p(this);
    const QPalette& pal = palette();
    const QRect all = rect();
    p.fillRect(all, pal.color(QPalette::Active, QPalette::Base));
    const int b = m_grid->GetLineHeight() + 4;
    const QRect button(all.right() - b + 1, all.top(), b, std::min(b, all.height()));
    QRect textRect = all.adjusted(3, 0, -b - 2, 0);
    p.setPen(pal.color(QPalette::Active, QPalette::Text));
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, currentText());
    QStyleOptionButton face;
    face.initFrom(this);
    face.rect = button;
    face.state |= QStyle::State_Raised;
    style()->drawPrimitive(QStyle::PE_PanelButtonBevel, &face, &p, this);
    if (m_flags & fl::kPlusButton) {
        const QRect inner = button.adjusted(3, 3, -3, -3);
        const int side = std::min(inner.width(), inner.height()) & ~1;
        const QRect sq(inner.center().x() - side / 2 + 1, inner.center().y() - side / 2 + 1, side, side);
        const QColor ink = pal.color(QPalette::Active, QPalette::ButtonText);
        p.fillRect(QRect(sq.left(), sq.center().y(), side, 2), ink);
        p.fillRect(QRect(sq.center().x(), sq.top(), 2, side), ink);
    } else {
        QStyleOption arrow;
        arrow.initFrom(this);
        arrow.rect = button.adjusted(3, 3, -3, -3);
        style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, &p, this);
    }
    PaintTopStrip(p);
}

// The drop-down starts two pixels up, over the bottom of the line above: those two pixel rows
// show that line's colour (and its grid line), so the box sits flush in its cell.
void CFList_ComboBox::PaintTopStrip(QPainter& p)
{
    const int line = m_grid->GetRowIndex(m_row);
    const FLHandle above = line > 0 ? m_grid->GetLineRow(line - 1) : 0;
    const QColor colour = m_grid->ToColor(m_grid->ResolveColor(true, above, m_column), true);
    const bool gridLines = (m_grid->GetExtendedStyle() & fl::kExGridLines) != 0;
    p.fillRect(QRect(0, 0, width(), 1), colour);
    p.fillRect(QRect(0, 1, width(), 1), gridLines ? palette().color(QPalette::Active, QPalette::Button) : colour);
}
