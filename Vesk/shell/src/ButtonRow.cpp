// The one builder of the rows of page buttons.
#include "VeskShell/ButtonRow.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QStyle>

#include "VeskShell/Pages.h"
#include "VeskShell/SmallWidgets.h"

QHBoxLayout* MakeButtonRow(QWidget* parent, CCaptions& captions, const std::vector<RowButton>& buttons)
{
    auto* row = new QHBoxLayout;
    auto place = [&](const RowButton& b) {
        if (b.control != nullptr) {
            row->addWidget(b.control);
            return;
        }
        auto* button = new CImageButton(parent);
        if (b.name != nullptr) button->setObjectName(b.name);
        if (b.icon != 0) {
            button->LoadIcon(b.icon, 16, 16);
        } else if (b.styleIcon >= 0) {
            button->setIcon(QApplication::style()->standardIcon(static_cast<QStyle::StandardPixmap>(b.styleIcon)));
            button->setIconSize(QSize(16, 16));
        }
        captions.Bind(button, b.key, b.english);
        if (b.action) QObject::connect(button, &QPushButton::clicked, parent, b.action);
        if (b.made != nullptr) *b.made = button;
        row->addWidget(button);
    };
    for (const RowButton& b : buttons)
        if (b.atLeft) place(b);
    row->addStretch(1);
    for (const RowButton& b : buttons)
        if (!b.atLeft) place(b);
    return row;
}
