// The colour-picker button of the setpoint page: a fixed palette of 70 colours in 10 columns.
#pragma once

#include <QColor>
#include <QPointer>
#include <QPushButton>
#include <vector>

class QFrame;

class CColorButton : public QPushButton {
    Q_OBJECT
public:
    static constexpr int kColumns = 10;
    explicit CColorButton(QWidget* parent = nullptr);
    ~CColorButton() override;

    // Builds the palette (the owner calls it once, after making the button).
    void InitPalette();
    // The palette in order: 10 base colours, 50 tints and shades, 10 standard colours.
    const std::vector<QColor>& Palette() const { return palette_; }

    QColor GetColor() const { return color_; }
    void SetColor(const QColor& color);
    // The colour as 0x00BBGGRR.
    unsigned GetColorRef() const;
    void SetColorRef(unsigned colorRef);

    // Opens the pop-up of colour cells under the button; a click on a cell chooses it.
    void ShowPopup();
    // The open pop-up (its cells are QToolButtons named "color_<index>"), or null.
    QFrame* Popup() const { return popup_; }

signals:
    void ColorChosen(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<QColor> palette_;
    QColor color_ = Qt::black;
    QPointer<QFrame> popup_;  // owned by the button while open; deletes itself on close
};
