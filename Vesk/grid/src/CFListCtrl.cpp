// The grid's Qt side: heading, scroll bars, input translation and the editors' life.
#include "CFListCtrl.h"

#include "CFListEditors.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyle>

#include "VeskCore/UiText.h"
#include "VeskPrompt/Prompt.h"

namespace {

// Qt keys as the grid's key codes; 0 for keys the grid does not act on.
int KeyCode(const QKeyEvent* e)
{
    const bool keypad = (e->modifiers() & Qt::KeypadModifier) != 0;
    switch (e->key()) {
    // Qt reports Shift+Tab as a key of its own. Both map to the same code, and the direction
    // travels in the modifiers that keyPressEvent sets.
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return fl::kKeyTab;
    case Qt::Key_Return:
    case Qt::Key_Enter: return fl::kKeyEnter;
    case Qt::Key_Escape: return fl::kKeyEscape;
    case Qt::Key_Space: return fl::kKeySpace;
    case Qt::Key_PageUp: return fl::kKeyPageUp;
    case Qt::Key_PageDown: return fl::kKeyPageDown;
    case Qt::Key_End: return fl::kKeyEnd;
    case Qt::Key_Home: return fl::kKeyHome;
    case Qt::Key_Left: return fl::kKeyLeft;
    case Qt::Key_Up: return fl::kKeyUp;
    case Qt::Key_Right: return fl::kKeyRight;
    case Qt::Key_Down: return fl::kKeyDown;
    case Qt::Key_Delete: return fl::kKeyDelete;
    case Qt::Key_F2: return fl::kKeyF2;
    // Plus and minus are commands only on the keypad. From the main keys they give 0 here and
    // reach the model just as characters, through OnChar.
    case Qt::Key_Plus: return keypad ? fl::kKeyPadPlus : 0;
    case Qt::Key_Minus: return keypad ? fl::kKeyPadMinus : 0;
    default:
        // Letters give their capital's code whatever the Shift state; the character as typed goes
        // separately to OnChar.
        if (e->key() >= Qt::Key_A && e->key() <= Qt::Key_Z) return 'A' + (e->key() - Qt::Key_A);
        if (e->key() >= Qt::Key_0 && e->key() <= Qt::Key_9) return '0' + (e->key() - Qt::Key_0);
        return 0;
    }
}

unsigned Modifiers(Qt::KeyboardModifiers m)
{
    unsigned r = 0;
    if (m & Qt::ShiftModifier) r |= fl::kModShift;
    if (m & Qt::ControlModifier) r |= fl::kModCtrl;
    if (m & Qt::AltModifier) r |= fl::kModAlt;
    return r;
}

} // namespace

CFListCtrl::CFListCtrl(QWidget* parent) : QAbstractScrollArea(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAutoFillBackground(false);
    // Qt no longer clears the viewport before a paint, so painting has to cover every pixel of the
    // area it is given.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    m_headingModel = new QStandardItemModel(0, 0, this);
    m_heading = new QHeaderView(Qt::Horizontal, this);
    m_heading->setModel(m_headingModel);
    m_heading->setSectionsClickable(true);
    m_heading->setHighlightSections(false);
    m_heading->setStretchLastSection(false);
    m_heading->setSectionResizeMode(QHeaderView::Interactive);
    m_heading->setMinimumSectionSize(0);
    m_heading->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_heading->setFocusPolicy(Qt::NoFocus);
    connect(m_heading, &QHeaderView::sectionClicked, this, [this](int column) { OnHeadingClick(column); });
    connect(m_heading, &QHeaderView::sectionHandleDoubleClicked, this,
            [this](int column) { OnHeadingDividerDoubleClick(column); });
    // Fires for a user's drag and also for resizeSection in ColumnsChanged. In the second case
    // m_syncing is set and the width already came from the model, so it is not reported back. The
    // tip is refreshed either way, since it depends on the width alone.
    connect(m_heading, &QHeaderView::sectionResized, this, [this](int column, int, int width) {
        if (!m_syncing) {
            OnHeadingWidthChanging(column, width);
            UpdateScrollBars();
        }
        UpdateHeadingTip(column);
    });
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setSingleStep(1);
    // The line height comes first: UpdateGeometries derives the page size, and from it the scroll
    // range, from the row height.
    MeasureLines();
    UpdateGeometries();
}

CFListCtrl::~CFListCtrl()
{
    // Qt destroys a page's children after the page's own destructor has run, so the owner's
    // handler must not be called from here: its members are gone.
    SetNotifyHandler(nullptr);
    // The heading is a child and outlives this destructor body; cutting its signals keeps its
    // lambdas from calling into a half-destroyed grid.
    m_heading->disconnect(this);
    if (m_editor) m_editor->Discard();
    m_editor = nullptr;
}

void CFListCtrl::SetImageList(const QList<QPixmap>& images)
{
    m_images = images;
    SetImageCount(static_cast<int>(images.size()));
}

QWidget* CFListCtrl::EditorWindow() const
{
    // Both sides must agree: the widget pointer is held here, the editing state in the model, and
    // while an editor ends one can be cleared before the other.
    return m_editor && HasEditor() ? m_editor->Widget() : nullptr;
}

void CFListCtrl::MeasureLines()
{
    // Font height plus external leading.
    SetLineHeight(QFontMetrics(font()).lineSpacing());
}

// The steps depend on each other: the margin makes room above the viewport, the heading is placed
// in that strip, the model is told the resulting client size, and the scroll ranges are computed
// from it.
void CFListCtrl::UpdateGeometries()
{
    const int headingHeight = HasHeading() ? m_heading->sizeHint().height() : 0;
    setViewportMargins(0, headingHeight, 0, 0);
    m_heading->setVisible(HasHeading());
    // Read after the margins are set. With a heading 24 pixels high the viewport has moved down by
    // 24, and vg.top() - 24 is where the heading starts.
    const QRect vg = viewport()->geometry();
    m_heading->setGeometry(vg.left(), vg.top() - headingHeight, vg.width(), headingHeight);
    SetViewport(viewport()->width(), viewport()->height());
    UpdateScrollBars();
}

void CFListCtrl::UpdateScrollBars()
{
    // The old value is restored rather than cleared, so a call made while an outer step is syncing
    // does not end that step's protection.
    const bool wasSyncing = m_syncing;
    m_syncing = true;
    const int perPage = std::max(1, GetCountPerPage());
    // The last top line is the one that fills the final page: 100 lines at 20 per page give a
    // range of 0 to 80. With fewer lines than a page the range is 0 to 0.
    verticalScrollBar()->setRange(0, std::max(0, GetItemCount() - perPage));
    verticalScrollBar()->setPageStep(perPage);
    horizontalScrollBar()->setRange(0, std::max(0, GetTotalWidth() - GetClientWidth()));
    horizontalScrollBar()->setPageStep(std::max(1, GetClientWidth()));
    // A changed value comes back through scrollContentsBy, which sees m_syncing and leaves out
    // OnScroll, so a move made by code is not treated as the user's scrolling.
    verticalScrollBar()->setValue(GetTopIndex());
    horizontalScrollBar()->setValue(GetScrollX());
    // Set here as well because scrollContentsBy runs only when a scroll bar's value really
    // changes.
    m_heading->setOffset(GetScrollX());
    m_syncing = wasSyncing;
}

// ---------------------------------------------------------------------------------------------
// The model's view side

void CFListCtrl::InvalidateLine(int line)
{
    const int h = GetRowHeight();
    viewport()->update(QRect(0, (line - GetTopIndex()) * h, viewport()->width(), h));
}

void CFListCtrl::InvalidateAll()
{
    viewport()->update();
}

void CFListCtrl::LinesChanged()
{
    UpdateScrollBars();
    PlaceEditor();
    viewport()->update();
}

void CFListCtrl::PlaceEditor()
{
    // An editor that stays open while lines come and go or the grid scrolls by code follows
    // its cell.
    if (!m_editor || !HasEditor()) return;
    FLRect r;
    // When the editing cell is not on screen the call returns 0 and the widget's geometry is left
    // alone.
    if (GetEditorRect(&r)) m_editor->Widget()->setGeometry(ToQRect(r));
}

void CFListCtrl::ColumnsChanged()
{
    const bool wasSyncing = m_syncing;
    // resizeSection below emits sectionResized; without the flag each width would return to the
    // model as if the user had dragged the divider.
    m_syncing = true;
    const int n = GetColumnCount();
    m_headingModel->setColumnCount(n);
    for (int c = 0; c < n; ++c) {
        m_headingModel->setHeaderData(c, Qt::Horizontal, QString::fromStdString(GetColumnHeading(c)));
        const int align = GetColumnAlign(c);
        // These are the model's align values, where 1 is centre and 2 right. The kFormat constants
        // of InsertColumn number those two the other way round, so they cannot be used here.
        const Qt::Alignment a = align == 2 ? Qt::AlignRight : align == 1 ? Qt::AlignHCenter : Qt::AlignLeft;
        m_headingModel->setHeaderData(c, Qt::Horizontal, QVariant::fromValue(int(a | Qt::AlignVCenter)), Qt::TextAlignmentRole);
        m_heading->resizeSection(c, GetColumnWidth(c));
        UpdateHeadingTip(c);
    }
    m_syncing = wasSyncing;
    // New widths change the total width, so the horizontal range and the heading's place are
    // worked out again, and then the editor is moved to its cell.
    UpdateGeometries();
    PlaceEditor();
    viewport()->update();
}

// A heading in a language wordier than the one the page was laid out for is cut short by its
// column; the whole text stays a pointer's rest away.
void CFListCtrl::UpdateHeadingTip(int column)
{
    const QString text = m_headingModel->headerData(column, Qt::Horizontal).toString();
    const int margin = m_heading->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, m_heading);
    // The text needs its own width plus a margin on both sides: 90 pixels of text with margins of
    // 4 need 98, so a 97-pixel column gets the tip and a 98-pixel one does not.
    const bool cut = QFontMetrics(m_heading->font()).horizontalAdvance(text) + 2 * margin > m_heading->sectionSize(column);
    // The empty value removes an earlier tip once the column has become wide enough.
    m_headingModel->setHeaderData(column, Qt::Horizontal, cut ? QVariant(text) : QVariant(), Qt::ToolTipRole);
}

void CFListCtrl::ScrollPositionChanged()
{
    UpdateScrollBars();
    PlaceEditor();
    viewport()->update();
}

void CFListCtrl::RepaintBelowLastLine()
{
    FLRect lines;
    GetCellRect(0, -1, fl::kPartLinesArea, &lines);
    // Without lines the rectangle is empty and the repaint starts at 0, covering the whole
    // viewport.
    const int top = lines.empty() ? 0 : lines.bottom;
    viewport()->update(QRect(0, top, viewport()->width(), viewport()->height() - top));
}

void CFListCtrl::RepaintColumnBelowLastLine(int column)
{
    FLRect area;
    GetCellRect(0, column, fl::kPartColumnArea, &area);
    viewport()->update(ToQRect(area));
}

void CFListCtrl::TakeFocus()
{
    // The editor ends here even when the window is not active and Qt sends it no focus loss.
    if (m_editor && HasEditor()) m_editor->Finish();
    // An editor still open after Finish keeps the keyboard; the grid takes the focus only when
    // there is none.
    if (!EditorWindow()) setFocus(Qt::MouseFocusReason);
}

void CFListCtrl::SetKeyModifiers(Qt::KeyboardModifiers mods)
{
    m_keyMods = Modifiers(mods);
    m_haveKeyMods = true;
}

// Modifiers set for the key being handled win over the live keyboard state, because Shift+Tab may
// need a Shift that Qt did not report. Mouse input sets none and uses the live state.
unsigned CFListCtrl::KeyModifiers() const
{
    return m_haveKeyMods ? m_keyMods : Modifiers(QApplication::keyboardModifiers());
}

int CFListCtrl::TextWidth(const std::string& text, bool bold) const
{
    // A bold copy of the font is measured because bold text usually runs wider; the grid's own
    // font is untouched.
    QFont f = font();
    if (bold) f.setBold(true);
    return QFontMetrics(f).horizontalAdvance(QString::fromStdString(text));
}

// Called by the model when a cell goes into editing. The request's id picks an edit box or a
// drop-down, and multiLine picks the kind of edit box. In each branch m_editor is set before the
// widget is shown and focused, so that events set off by those steps find the new editor.
bool CFListCtrl::CreateEditor(const FLEditorRequest& request)
{
    const QRect rect = ToQRect(request.rect);
    if (request.id == fl::kEditId) {
        QWidget* w = nullptr;
        if (request.multiLine) {
            auto* e = new CFList_MultiEdit(this, request.row, request.column);
            e->setFont(font());
            e->SetCellText(request.text);
            e->moveCursor(QTextCursor::End);
            m_editor = e;
            w = e;
        } else {
            auto* e = new CFList_Edit(this, request.row, request.column);
            e->setFont(font());
            e->setText(QString::fromStdString(request.text));
            // The cursor goes to the end with nothing selected, so typing continues the text: an
            // editor opened with "7" shows "75" after a 5.
            e->setCursorPosition(static_cast<int>(e->text().size()));
            e->deselect();
            m_editor = e;
            w = e;
        }
        w->setGeometry(rect);
        w->show();
        w->setFocus(Qt::OtherFocusReason);
        return true;
    }
    const std::uint32_t flags = GetControlProfileFlags(GetItemControlProfile(request.row, request.column));
    auto* box = new CFList_ComboBox(this, request, flags);
    m_editor = box;
    box->setGeometry(rect);
    box->show();
    box->setFocus(Qt::OtherFocusReason);
    // An editable drop-down keeps the keyboard in its edit field; its list opens on Alt+Down.
    if (!request.editable) box->showPopup();
    return true;
}

void CFListCtrl::RedrawSwitched(bool on)
{
    viewport()->setUpdatesEnabled(on);
}

void CFListCtrl::DestroyEditor()
{
    // m_editor is cleared before Discard, so anything Discard sets off that comes back here finds
    // no editor and cannot discard it twice.
    CFListEditor* editor = m_editor;
    m_editor = nullptr;
    if (editor) editor->Discard();
}

// Answers true in both cases, so the model does not keep the Tab. While an editor is ending, only
// the direction is noted (-1 back, 1 on), because the focus should not move in the middle of
// EditorEnded; otherwise it moves at once.
bool CFListCtrl::PassTabOn(bool backwards)
{
    if (m_endingEditor) {
        m_tabPassedOn = backwards ? -1 : 1;
    } else {
        FocusNextInput(backwards);
    }
    return true;
}

// Passes an editor's end record to the model and returns its reply. The flag spans the model call,
// since that is when a committing Tab may run past the last cell and reach PassTabOn. The noted
// direction is reset first so that one from an earlier edit is not taken for this one.
int CFListCtrl::EditorEnded(CFListEditor* editor, FL_EDITRESULT& result)
{
    m_tabPassedOn = 0;
    m_endingEditor = true;
    const int reply = ProcessEditAction(fl::kEditEnded, result.key, &result);
    m_endingEditor = false;
    // Unless the grid kept it (or a Tab chain opened the next one), this editor is done.
    if (m_editor == editor && !HasEditor()) m_editor = nullptr;
    return reply;
}

// ---------------------------------------------------------------------------------------------
// Qt events

bool CFListCtrl::event(QEvent* e)
{
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) {
            // Tab goes straight to the key handler, ahead of Qt's own use of it for moving the
            // focus between widgets.
            keyPressEvent(k);
            return true;
        }
    }
    if (e->type() == QEvent::ShortcutOverride) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter || k->key() == Qt::Key_Escape) {
            // Accepting the override makes Qt deliver Enter and Escape as ordinary key presses
            // instead of triggering a shortcut bound to them.
            e->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(e);
}

bool CFListCtrl::focusNextPrevChild(bool)
{
    // Qt's focus chain never moves the focus out by itself; a Tab leaves the grid through the
    // model and PassTabOn.
    return false;
}

void CFListCtrl::PasteBlock(const QString& block)
{
    if (GetFocusRow() == 0 || GetFocusColumn() < 0 || HasEditor()) return;
    const FLPasteOutcome outcome = PasteText(block.toStdString());
    // A block with no values, 0 of 0, also ends here without a message.
    if (outcome.taken >= outcome.values) return;
    // Cells that took their value show it; the rest were left out without a trace.
    const char* key = "MSG_PASTE_NOT_ALL_TAKEN";
    std::string text;
    CUiLexicon::GetInstance()->Translate(
        text, "", key,
        "%1 of the %2 pasted values were taken. A paste fills the chosen cell and those below and right of "
        "it, up to a value a cell refuses; values with no cell there or for a cell that takes no typing "
        "are left out. Type or paste the rest.");
    // arg fills the lowest numbered place first, so taken goes to %1 and values to %2: "4 of the
    // 6". A translation may reorder the two but has to keep both.
    VeskPrompt::Ask(this, key, QString::fromStdString(text).arg(outcome.taken).arg(outcome.values), QMessageBox::Ok,
                    QMessageBox::Warning);
}

void CFListCtrl::keyPressEvent(QKeyEvent* e)
{
    // The clipboard keys are matched before the translation below, which would hand Ctrl+V to the
    // model as a plain V key.
    if (e->matches(QKeySequence::Paste)) {
        PasteBlock(QApplication::clipboard()->text());
        e->accept();
        return;
    }
    // Cut is a copy and then Delete, which empties the cell through its owner.
    const bool cut = e->matches(QKeySequence::Cut);
    if ((cut || e->matches(QKeySequence::Copy)) && GetFocusRow() != 0) {
        // The copy has to come before the Delete, which empties the cell it reads.
        QApplication::clipboard()->setText(QString::fromStdString(CopyText()));
        if (cut) OnKeyDown(fl::kKeyDelete);
        e->accept();
        return;
    }
    const int key = KeyCode(e);
    SetKeyModifiers(e->key() == Qt::Key_Backtab ? e->modifiers() | Qt::ShiftModifier : e->modifiers());
    // One press can reach the model twice: typing a small a sends key code 'A' here and then the
    // character 'a' below. Keys that KeyCode does not know send only their character.
    if (key != 0) OnKeyDown(key);
    const QString text = e->text();
    if (!text.isEmpty() && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        // Going through UCS-4 makes a character outside the basic plane one OnChar call instead of
        // two surrogate halves. Control characters, such as those of Enter, Tab and Backspace, are
        // dropped, as they have already been offered as keys.
        for (const char32_t ch : text.toUcs4())
            if (ch >= 0x20 && ch != 0x7f) OnChar(ch);
    }
    // Dropped at the end of the key, or the next mouse click would be handled with this key's
    // modifiers.
    ForgetKeyModifiers();
    e->accept();
}

void CFListCtrl::mousePressEvent(QMouseEvent* e)
{
    // The scroll area delivers mouse positions relative to the viewport, which starts below the
    // heading, so they are already the model's client coordinates.
    if (e->button() == Qt::LeftButton) OnLButton(e->position().toPoint().x(), e->position().toPoint().y(), false);
    e->accept();
}

void CFListCtrl::mouseDoubleClickEvent(QMouseEvent* e)
{
    // Qt sends this in place of the second press, so the model has already handled the first click
    // as a single one.
    if (e->button() == Qt::LeftButton) OnLButton(e->position().toPoint().x(), e->position().toPoint().y(), true);
    e->accept();
}

void CFListCtrl::contextMenuEvent(QContextMenuEvent* e)
{
    OnContextMenu(e->pos().x(), e->pos().y());
    // The owner shows its menu: the event goes on to the parent.
    e->ignore();
}

void CFListCtrl::scrollContentsBy(int dx, int /*dy*/)
{
    // The model takes the position first; the heading is then offset by the value the model holds,
    // which keeps the headings above their columns.
    SetScrollPosition(verticalScrollBar()->value(), horizontalScrollBar()->value());
    m_heading->setOffset(GetScrollX());
    // Only scrolling that did not come from UpdateScrollBars is reported; a non-zero dx marks it
    // as horizontal.
    if (!m_syncing) OnScroll(dx != 0, true);
    PlaceEditor();
    viewport()->update();
}

void CFListCtrl::resizeEvent(QResizeEvent* e)
{
    QAbstractScrollArea::resizeEvent(e);
    UpdateGeometries();
}

void CFListCtrl::changeEvent(QEvent* e)
{
    QAbstractScrollArea::changeEvent(e);
    if (e->type() == QEvent::FontChange) {
        // The heading's height and the line height both follow the font, so both are renewed
        // before the geometry is laid out from them.
        m_heading->setFont(font());
        MeasureLines();
        UpdateGeometries();
    }
}
