// The grid's painting: every cell through one reused off-screen image, and the empty area.
#include "CFListCtrl.h"

#include "CFListEditors.h"

#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace {

// The middle of a part with its right and bottom edges exclusive, as the tree button and the
// images are placed by: QRect::center() counts those edges inside and lands a pixel up and left
// of it on a part of even size.
QPoint Middle(const QRect& part)
{
    // A part at left 0 and 16 wide gives x = (0 + 0 + 16) / 2 = 8, where QRect::center() gives 7.
    return QPoint((part.left() + part.left() + part.width()) / 2, (part.top() + part.top() + part.height()) / 2);
}

}  // namespace

// The two special colours are tested before any unpacking, since they name a palette entry and
// carry no channels. The Active group is used whatever the window's state, so the grid keeps its
// colours when the window loses its activation.
QColor CFListCtrl::ToColor(FLColor color, bool background) const
{
    const QPalette& pal = palette();
    if (color == fl::kHighlight)
        return pal.color(QPalette::Active, background ? QPalette::Highlight : QPalette::HighlightedText);
    if (color == fl::kInherit || color == fl::kListDefault)
        return pal.color(QPalette::Active, background ? QPalette::Base : QPalette::Text);
    // Red sits in the lowest byte: 0x0080ff comes out as red 255, green 128, blue 0.
    return QColor(static_cast<int>(color & 0xff), static_cast<int>((color >> 8) & 0xff), static_cast<int>((color >> 16) & 0xff));
}

// The empty area goes first and without a clip; the clip that spares an open editor is set after
// it and so limits just the cells.
void CFListCtrl::paintEvent(QPaintEvent* e)
{
    QPainter p(viewport());
    PaintEmptyArea(p);
    // Lines never paint over an open editor.
    if (QWidget* editor = EditorWindow(); editor && !editor->geometry().isEmpty())
        p.setClipRegion(QRegion(viewport()->rect()).subtracted(editor->geometry()));
    const int count = GetItemCount();
    const int last = std::min(count - 1, GetTopIndex() + GetCountPerPage() + 1);
    for (int line = GetTopIndex(); line <= last; ++line) {
        const FLHandle row = GetLineRow(line);
        FLRect lineRect;
        // Column -1 asks for the rectangle of the whole line, so a line outside the update region
        // is skipped before any of its cells is drawn.
        if (!GetCellRect(row, -1, fl::kPartLine, &lineRect) || !e->rect().intersects(ToQRect(lineRect))) continue;
        for (int c = 0; c < GetColumnCount(); ++c) DrawCell(p, row, c);
    }
}

// Fills what the cells leave free: the strip above the first line, the columns below the last
// line, and everything right of the last column. Row 0 stands for no row here, so ResolveColor
// yields the column's own colour.
void CFListCtrl::PaintEmptyArea(QPainter& p)
{
    const QRect client = viewport()->rect();
    const bool gridLines = (GetExtendedStyle() & fl::kExGridLines) != 0;
    const QColor listBackground = ToColor(GetListBackgroundColor(), true);
    const QColor lineColor = palette().color(QPalette::Active, QPalette::Button);
    const int pitch = GetRowHeight();
    if (GetItemCount() == 0) {
        p.fillRect(client, listBackground);
        if (gridLines)
            for (int c = 0; c < GetColumnCount(); ++c) {
                FLRect area;
                GetCellRect(0, c, fl::kPartColumnArea, &area);
                p.fillRect(ToQRect(area), ToColor(ResolveColor(true, 0, c), true));
            }
        return;
    }
    FLRect lines;
    GetCellRect(0, -1, fl::kPartLinesArea, &lines);
    // Fills one strip from top to bottom; with grid lines as bands one line tall, each leaving a
    // one-pixel gap at its bottom in the grid-line colour, so the lines continue below the rows.
    auto fillBelow = [&](int left, int right, int top, const QColor& color) {
        // The right and bottom limits are exclusive, hence the + 1 on client.bottom() throughout.
        if (right <= left || top >= client.bottom() + 1) return;
        // A pitch of 0 would never advance the loop below, and a pitch of 1 would leave bands
        // without height, so both fall back to a plain fill.
        if (!gridLines || pitch <= 1) {
            p.fillRect(QRect(left, top, right - left, client.bottom() + 1 - top), color);
            return;
        }
        // The line colour is laid down first and the bands leave it showing. With top 100 and
        // pitch 20, the first band covers rows 100 to 118, row 119 stays as the grid line and the
        // next band starts at 120.
        p.fillRect(QRect(left, top, right - left, client.bottom() + 1 - top), lineColor);
        for (int y = top; y <= client.bottom(); y += pitch)
            p.fillRect(QRect(left, y, right - left, pitch - 1), color);
    };
    // Without columns the loop never sets this, and the list's background then starts at the
    // scrolled left edge.
    int right = -GetScrollX();
    for (int c = 0; c < GetColumnCount(); ++c) {
        FLRect area;
        GetCellRect(0, c, fl::kPartColumnArea, &area);
        right = area.right;
        const QColor color = ToColor(ResolveColor(true, 0, c), true);
        int left = area.left;
        if (gridLines && c > 0) {
            p.fillRect(QRect(left, area.top, 1, area.height()), lineColor);
            left += 1;
        }
        if (lines.top > area.top)
            p.fillRect(QRect(left, area.top, area.right - left, lines.top - area.top - (gridLines ? 1 : 0)), color);
        fillBelow(left, area.right, lines.bottom, color);
    }
    // Right of the last column: the list's own background, in bands too.
    if (right < client.right() + 1) {
        const int left = right;
        if (gridLines) p.fillRect(QRect(left, 0, 1, client.height()), lineColor);
        const int from = gridLines ? left + 1 : left;
        if (lines.top > 0) p.fillRect(QRect(from, 0, client.right() + 1 - from, lines.top), listBackground);
        // Starts at lines.top, not lines.bottom as for the columns, because no cell is drawn here
        // to cover the strip beside the rows.
        fillBelow(from, client.right() + 1, lines.top, listBackground);
    }
}

// Draws the cell into the shared image at coordinates relative to the cell's own corner, then
// copies it to the target in one step. The image grows in each direction separately: a 200 by 20
// cell followed by one of 50 by 40 leaves it 200 by 40.
void CFListCtrl::DrawCell(QPainter& target, FLHandle row, int column)
{
    FLRect cellRect;
    if (!GetCellRect(row, column, fl::kPartCell, &cellRect) || cellRect.empty()) return;
    const QRect cell = ToQRect(cellRect);
    // One image serves every cell; it is made again only when a larger cell comes along.
    if (m_cellImage.isNull() || m_cellImage.width() < cell.width() || m_cellImage.height() < cell.height())
        m_cellImage = QImage(std::max(cell.width(), m_cellImage.width()), std::max(cell.height(), m_cellImage.height()),
                             QImage::Format_ARGB32_Premultiplied);
    QPainter p(&m_cellImage);
    const QRect local(0, 0, cell.width(), cell.height());
    p.setClipRect(local);

    // Background.
    const QColor background = ToColor(ResolveColor(true, row, column), true);
    const QColor textColor = ToColor(ResolveColor(false, row, column), false);
    // The image still holds the previous cell's pixels, so this fill has to come before everything
    // else.
    p.fillRect(local, background);

    // Text.
    FLRect part;
    if (GetCellRect(row, column, fl::kPartTextNoButton, &part, 1)) {
        const QRect area = ToQRect(part).adjusted(3, 1, -3, -2);
        QFont f = font();
        if (IsRowBold(row)) f.setWeight(QFont::Bold);
        p.setFont(f);
        p.setPen(textColor);
        int flags = 0;
        switch (GetColumnAlign(column)) {
        case 1: flags |= Qt::AlignHCenter; break;
        case 2: flags |= Qt::AlignRight; break;
        default: flags |= Qt::AlignLeft; break;
        }
        // Rows of two or more text lines wrap from the top; one-line rows centre their text
        // vertically and do not wrap.
        if (GetRowLines() >= 2) flags |= Qt::TextWordWrap | Qt::AlignTop;
        else flags |= Qt::TextSingleLine | Qt::AlignVCenter;
        p.drawText(area, flags, QString::fromStdString(GetItemText(row, column)));
    }
    // These parts come after the text and so cover it wherever they overlap.
    if (GetCellRect(row, column, fl::kPartTreeButton, &part, 1)) DrawTreeButton(p, row, ToQRect(part));
    if (GetCellRect(row, column, fl::kPartCheckBox, &part, 1)) DrawCheckBox(p, row, column, ToQRect(part));
    if (GetCellRect(row, column, fl::kPartImage, &part, 1)) DrawImage(p, GetItemImage(row, column), ToQRect(part));
    if (GetCellRect(row, column, fl::kPartEditorButton, &part, 1)) DrawEditorButton(p, row, column, ToQRect(part));
    if (GetExtendedStyle() & fl::kExGridLines) {
        // Each cell shows its left and bottom grid line.
        const QColor line = palette().color(QPalette::Active, QPalette::Button);
        // A cell draws no right line: the next cell's left line serves as one, and after the last
        // column PaintEmptyArea draws it. Coming last, the lines stay visible over the parts.
        p.fillRect(QRect(0, 0, 1, local.height()), line);
        p.fillRect(QRect(0, local.height() - 1, local.width(), 1), line);
    }
    // The painter must be finished with the image before the image is read as a source.
    p.end();
    target.drawImage(cell.topLeft(), m_cellImage, local);
}

void CFListCtrl::DrawTreeButton(QPainter& p, FLHandle row, const QRect& part)
{
    if (GetChildCount(row) == 0) return;
    const bool collapsed = IsRowCollapsed(row) != 0;
    int collapsedImage = -1, expandedImage = -1;
    GetTreeButtonImages(&collapsedImage, &expandedImage);
    const int image = collapsed ? collapsedImage : expandedImage;
    // A collapsed image is required even for an expanded row; without it, or with an index outside
    // the list, the box below is drawn instead.
    if (collapsedImage >= 0 && image >= 0 && image < m_images.size()) {
        p.drawPixmap(part.topLeft(), m_images[image]);
        return;
    }
    const QPoint c = Middle(part);
    // For a 16 by 16 part at 0,0 the middle is 8,8 and the box covers 4 to 12, with c on its
    // centre pixel. The outline is drawn one smaller because drawRect adds the pen's width at the
    // right and bottom.
    const QRect box(c.x() - 4, c.y() - 4, 9, 9);
    p.fillRect(box, Qt::white);
    p.setPen(QColor(0xac, 0xa8, 0x99));
    p.drawRect(box.adjusted(0, 0, -1, -1));
    p.setPen(Qt::black);
    p.drawLine(box.left() + 2, c.y(), box.right() - 2, c.y());
    if (collapsed) p.drawLine(c.x(), box.top() + 2, c.x(), box.bottom() - 2);
}

void CFListCtrl::DrawCheckBox(QPainter& p, FLHandle row, int column, const QRect& part)
{
    const int state = GetItemCheck(row, column);
    int checked = -1, unchecked = -1, third = -1;
    GetControlProfileCheckImages(GetItemControlProfile(row, column), &checked, &unchecked, &third);
    // Any state other than 1 and 2 counts as unchecked.
    const int image = state == 1 ? checked : state == 2 ? third : unchecked;
    if (image >= 0 && image < m_images.size()) {
        DrawImage(p, image, part);
        return;
    }
    QStyleOptionButton box;
    box.initFrom(this);
    box.rect = part.adjusted(2, 2, -2, -2);
    const int side = std::min(box.rect.width(), box.rect.height());
    box.rect = QRect(box.rect.center().x() - side / 2, box.rect.center().y() - side / 2, side, side);
    // initFrom copies the whole grid's focus and hover state, which would otherwise show on every
    // box.
    box.state &= ~(QStyle::State_HasFocus | QStyle::State_MouseOver);
    box.state |= QStyle::State_Enabled;
    // State 2 has no look of its own here: it is drawn as a checked box that is disabled.
    if (state == 1) box.state |= QStyle::State_On;
    else if (state == 2) box.state = (box.state | QStyle::State_On) & ~QStyle::State_Enabled;
    else box.state |= QStyle::State_Off;
    style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, &p, this);
}

void CFListCtrl::DrawImage(QPainter& p, int image, const QRect& part)
{
    if (image < 0 || image >= m_images.size()) return;
    const QPixmap& pm = m_images[image];
    // The image is not scaled. In a part 20 high at top 0, a 16 high image starts at 10 - 8 + 1 =
    // 3.
    const int top = Middle(part).y() - pm.height() / 2 + 1;
    p.drawPixmap(part.left(), top, pm);
}

// The plus flag is tested first and wins over the other faces; then the flags choose between three
// dots and the arrow.
void CFListCtrl::DrawEditorButton(QPainter& p, FLHandle row, int column, const QRect& part)
{
    const std::uint32_t flags = GetControlProfileFlags(GetItemControlProfile(row, column));
    const QPalette& pal = palette();
    const QColor face = pal.color(QPalette::Active, QPalette::Button);
    const QColor ink = pal.color(QPalette::Active, QPalette::ButtonText);
    QStyleOptionButton button;
    button.initFrom(this);
    button.rect = part;
    button.state |= QStyle::State_Raised | QStyle::State_Enabled;
    button.state &= ~QStyle::State_HasFocus;
    style()->drawPrimitive(QStyle::PE_PanelButtonBevel, &button, &p, this);
    if (flags & fl::kPlusButton) {
        p.fillRect(part.adjusted(1, 1, -1, -1), face);
        const QRect inner = part.adjusted(3, 3, -3, -3);
        // Rounded down to an even side so that the two-pixel bars sit exactly in the middle: 13
        // becomes 12, and a bar on pixels 5 and 6 leaves five on either side.
        const int side = std::min(inner.width(), inner.height()) & ~1;
        const QRect sq(inner.left() + (inner.width() - side) / 2, inner.top() + (inner.height() - side) / 2, side, side);
        p.fillRect(QRect(sq.left(), sq.top() + side / 2 - 1, side, 2), ink);
        p.fillRect(QRect(sq.left() + side / 2 - 1, sq.top(), 2, side), ink);
        return;
    }
    // The arrow needs both bits of 0x12; flags of 0x10 or 0x02 alone give the dots.
    if ((flags & 0x12) != 0x12) {
        const QRect area = part.adjusted(2, 1, -1, -1);
        p.fillRect(area, face);
        p.setPen(ink);
        QFont f = font();
        f.setBold(true);
        p.setFont(f);
        p.drawText(area, Qt::AlignCenter | Qt::TextSingleLine, QStringLiteral("..."));
        return;
    }
    QStyleOption arrow;
    arrow.initFrom(this);
    arrow.rect = part.adjusted(3, 3, -3, -3);
    arrow.state |= QStyle::State_Enabled;
    // Set for all colour groups, so the arrow keeps the active ink even when the style picks
    // another group.
    arrow.palette.setColor(QPalette::ButtonText, ink);
    style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, &p, this);
}
