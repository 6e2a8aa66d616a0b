// The colour-picker button: a pop-up of the fixed 70-colour palette, 10 per row, and the colour dialog.
#include "CColorButton.h"

#include <QFrame>
#include <QGridLayout>
#include <QPainter>
#include <QStyleOptionButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "VeskPrompt/Prompt.h"

namespace {

// Row 1 base colours, rows 2-6 their tints and shades (column k belongs to base colour k),
// row 7 the standard colours; red-green-blue.
constexpr unsigned kPalette[70] = {
    0xFFFFFF, 0x000000, 0xEEECE1, 0x1F497D, 0x4F81BD, 0xC0504D, 0x9BBB59, 0x8064A2, 0x4BACC6, 0xF59646,
    0xF2F2F2, 0x7F7F7F, 0xD6D4CA, 0xD2DAE5, 0xD9E4F0, 0xF4DBDA, 0xEAF1DD, 0xE5DFEB, 0xD8EDF2, 0xFFEADA,
    0xD7D7D7, 0x595959, 0xB1B0A7, 0xA1B4C9, 0xB3CAE2, 0xE9B8B6, 0xD5E2BC, 0xCBBFD7, 0xB0DCE7, 0xFFD4B5,
    0xBEBEBE, 0x414141, 0x767570, 0x738FAF, 0x8FB1D5, 0xDE9593, 0xC0D59B, 0xB1A0C5, 0x89CBDA, 0xFFBF91,
    0xA3A3A3, 0x2A2A2A, 0x3D3D3B, 0x14395C, 0x36608B, 0x953F3C, 0x728B47, 0x614C77, 0x298092, 0xBE703B,
    0x7E7E7E, 0x141414, 0x1D1D1C, 0x112840, 0x26425E, 0x642C2B, 0x4D5D31, 0x433551, 0x1F5663, 0x7E4D2A,
    0xC80F12, 0xFF1418, 0xFFBF28, 0xFFFF31, 0x8ACF57, 0x00AF54, 0x00AEEE, 0x006FBD, 0x00245F, 0x72329D,
};

}  // namespace

CColorButton::CColorButton(QWidget* parent) : QPushButton(parent)
{
    connect(this, &QPushButton::clicked, this, &CColorButton::ShowPopup);
}

CColorButton::~CColorButton() { delete popup_; }

// ShowPopup draws its cells from palette_, so the pop-up has no colours until this has run.
// Clearing first keeps a second call from doubling the cells.
void CColorButton::InitPalette()
{
    palette_.clear();
    for (unsigned rgb : kPalette) palette_.push_back(QColor::fromRgb(rgb));
}

// Repaints but does not emit ColorChosen; the two picking paths emit it themselves, so a colour
// set by code raises no signal.
void CColorButton::SetColor(const QColor& color)
{
    color_ = color;
    update();
}

// Red goes into the low byte, the reverse of kPalette's order: the palette entry 0xC0504D comes
// out as 0x004D50C0. Alpha is not carried.
unsigned CColorButton::GetColorRef() const
{
    return static_cast<unsigned>(color_.red()) | static_cast<unsigned>(color_.green()) << 8 |
           static_cast<unsigned>(color_.blue()) << 16;
}

// The inverse of GetColorRef. Bits above the lowest 24 are ignored, so 0x01000000 gives plain
// black.
void CColorButton::SetColorRef(unsigned colorRef)
{
    SetColor(QColor(static_cast<int>(colorRef & 0xFF), static_cast<int>((colorRef >> 8) & 0xFF),
                    static_cast<int>((colorRef >> 16) & 0xFF)));
}

// The label has a second use: ChooseOtherColor passes it to the colour prompt. An empty label
// leaves the extra button out, and a change shows the next time the pop-up is built.
void CColorButton::EnableOtherButton(const QString& label) { otherLabel_ = label; }

void CColorButton::ShowPopup()
{
    // The pop-up is built afresh on each click, so it follows the current palette and label; one
    // left from before goes first.
    delete popup_;
    popup_ = new QFrame(this, Qt::Popup);
    // Closing also deletes the frame, but through the event loop, so the cell whose click closes
    // it outlives its own handler.
    popup_->setAttribute(Qt::WA_DeleteOnClose);
    popup_->setFrameShape(QFrame::Box);
    auto* column = new QVBoxLayout(popup_);
    column->setContentsMargins(4, 4, 4, 4);
    column->setSpacing(4);
    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(2);
    column->addLayout(grid);
    for (std::size_t i = 0; i < palette_.size(); ++i) {
        auto* cell = new QToolButton(popup_);
        cell->setObjectName(QString("color_%1").arg(i));
        cell->setFixedSize(18, 18);
        cell->setToolTip(palette_[i].name().toUpper());
        cell->setStyleSheet(QString("background-color: %1; border: 1px solid #808080;").arg(palette_[i].name()));
        // Copied because the handler runs long after this loop, when palette_ may have been
        // refilled.
        const QColor color = palette_[i];
        connect(cell, &QToolButton::clicked, this, [this, color] {
            // The colour is stored and the pop-up closed before the signal goes out, so a receiver
            // that asks for the colour gets the new one.
            SetColor(color);
            if (popup_ != nullptr) popup_->close();
            emit ColorChosen(color);
        });
        // With 10 columns, index 23 lands in row 2, column 3, both counted from 0.
        grid->addWidget(cell, static_cast<int>(i) / kColumns, static_cast<int>(i) % kColumns);
    }
    if (!otherLabel_.isEmpty()) {
        auto* other = new QPushButton(otherLabel_, popup_);
        other->setObjectName("color_other");
        other->setFlat(true);
        connect(other, &QPushButton::clicked, this, &CColorButton::ChooseOtherColor);
        column->addWidget(other);
    }
    popup_->adjustSize();
    popup_->move(mapToGlobal(QPoint(0, height())));
    popup_->show();
}

void CColorButton::ChooseOtherColor()
{
    if (popup_ != nullptr) popup_->close();
    // The prompt starts from the current colour and writes its choice into this copy; on a cancel
    // or an invalid result color_ stays as it was and nothing is emitted.
    QColor chosen = color_;
    if (!VeskPrompt::Prompt().Color(this, otherLabel_, chosen) || !chosen.isValid()) return;
    // A stored colour is 0x00BBGGRR: whatever transparency the dialog offered is dropped.
    chosen.setAlpha(255);
    SetColor(chosen);
    emit ColorChosen(chosen);
}

void CColorButton::paintEvent(QPaintEvent* event)
{
    QPushButton::paintEvent(event);
    // The chosen colour as a swatch inside the button.
    QPainter painter(this);
    const QRect swatch = rect().adjusted(6, 6, -6, -6);
    painter.fillRect(swatch, color_);
    painter.setPen(palette().color(QPalette::WindowText));
    // A one-pixel outline is drawn one pixel beyond the rectangle's width and height, so the
    // rectangle shrinks by one to keep it on the swatch's edge.
    painter.drawRect(swatch.adjusted(0, 0, -1, -1));
}
