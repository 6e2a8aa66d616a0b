// Qt Widgets view of the editable tree grid: paints the model's cells itself and hosts its editors.
#pragma once

#include "FListModel.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <utility>

class QHeaderView;
class QStandardItemModel;
class CFListEditor;

// The grid every table of the wizard uses. The owner sets its notification handler
// (SetNotifyHandler), which runs synchronously inside the grid's operation that caused it.
class CFListCtrl : public QAbstractScrollArea, public CFListModel {
    Q_OBJECT
public:
    explicit CFListCtrl(QWidget* parent = nullptr);
    ~CFListCtrl() override;

    // The small-image list: cell images, check-box images and tree-button images index into it.
    void SetImageList(const QList<QPixmap>& images);
    QHeaderView* Heading() const { return m_heading; }
    // The open editor window (a CFList_Edit or CFList_ComboBox), or null.
    QWidget* EditorWindow() const;
    // A model colour as the screen shows it.
    QColor ToColor(FLColor color, bool background) const;
    // Pastes a copied block at the focus cell (CFListModel::PasteText) and tells the user when
    // some of its values were not taken.
    void PasteBlock(const QString& text);

protected:
    // The model's view side.
    void InvalidateLine(int line) override;
    void InvalidateAll() override;
    void LinesChanged() override;
    void ColumnsChanged() override;
    void ScrollPositionChanged() override;
    void RepaintBelowLastLine() override;
    void RepaintColumnBelowLastLine(int column) override;
    void TakeFocus() override;
    bool PassTabOn(bool backwards) override;
    unsigned KeyModifiers() const override;
    int TextWidth(const std::string& text, bool bold) const override;
    bool CreateEditor(const FLEditorRequest& request) override;
    void DestroyEditor() override;
    void RedrawSwitched(bool on) override;

    // Qt events.
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;
    void changeEvent(QEvent* e) override;
    bool focusNextPrevChild(bool next) override;

private:
    friend class CFListEditor;
    // An editor's end record; the answer tells the editor whether to stay.
    int EditorEnded(CFListEditor* editor, FL_EDITRESULT& result);
    // After an editor's end: where a Tab it ended with was handed on (1 on, -1 backwards, 0 not).
    int TakeTabPassedOn() { return std::exchange(m_tabPassedOn, 0); }
    // The focus to the window's next input (the previous one backwards).
    void FocusNextInput(bool backwards) { QAbstractScrollArea::focusNextPrevChild(!backwards); }
    // The modifiers of the key being handled; none known afterwards (the keyboard's state then).
    void SetKeyModifiers(Qt::KeyboardModifiers mods);
    void ForgetKeyModifiers()
    {
        m_keyMods = 0;
        m_haveKeyMods = false;
    }

    void UpdateGeometries();
    void PlaceEditor();
    // The heading's whole text as its tooltip while its column is too narrow to show it.
    void UpdateHeadingTip(int column);
    void UpdateScrollBars();
    void MeasureLines();
    QRect ToQRect(const FLRect& r) const { return QRect(r.left, r.top, r.width(), r.height()); }
    void PaintEmptyArea(QPainter& p);
    void DrawCell(QPainter& target, FLHandle row, int column);
    void DrawTreeButton(QPainter& p, FLHandle row, const QRect& part);
    void DrawCheckBox(QPainter& p, FLHandle row, int column, const QRect& part);
    void DrawImage(QPainter& p, int image, const QRect& part);
    void DrawEditorButton(QPainter& p, FLHandle row, int column, const QRect& part);

    QHeaderView* m_heading = nullptr;
    QStandardItemModel* m_headingModel = nullptr;
    CFListEditor* m_editor = nullptr; // owned by its window, which deletes itself
    QList<QPixmap> m_images;
    QImage m_cellImage; // reused for every cell; grows only
    unsigned m_keyMods = 0;
    bool m_haveKeyMods = false;
    // While an editor's end is handled: the Tab it ended with is handed on once the editor is
    // gone (TakeTabPassedOn), as the editor would otherwise take the focus back to the grid.
    bool m_endingEditor = false;
    int m_tabPassedOn = 0;  // 1 on, -1 backwards, 0 not
    bool m_syncing = false;
};
