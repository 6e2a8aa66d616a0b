// The colour-picker button of the setpoint page: a fixed palette of 70 colours in 10 columns and,
// once enabled, an entry that opens the colour dialog for any other colour.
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

    // Adds the entry below the cells that opens the colour dialog (through the program's prompt
    // layer, captioned with `label`); a new label replaces the old one. Empty: no such entry.
    void EnableOtherButton(const QString& label);
    QString OtherButtonLabel() const { return otherLabel_; }

    // Opens the pop-up of colour cells under the button; a click on a cell chooses it.
    void ShowPopup();
    // The open pop-up (its cells are QToolButtons named "color_<index>", the other-colours entry
    // a QPushButton named "color_other"), or null.
    QFrame* Popup() const { return popup_; }
    // The other-colours entry: closes the pop-up and asks for a colour; a chosen one is taken.
    void ChooseOtherColor();

signals:
    void ColorChosen(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<QColor> palette_;
    QColor color_ = Qt::black;
    QString otherLabel_;
    QPointer<QFrame> popup_;  // owned by the button while open; deletes itself on close
};
