// The wizard pages' base: the page buttons.
#include "VeskWizard/WizardPage.h"

#include <QHBoxLayout>
#include <QPushButton>

#include "VeskShell/MainFrame.h"
#include "VeskShell/SmallWidgets.h"
#include "VeskWizard/WizardWidgets.h"

namespace VeskWizard {

QHBoxLayout* MakePageButtons(QWidget* page, const PageButtonSpec& spec, const CaptionFn& caption)
{
    auto* row = new QHBoxLayout;
    auto* help = new CImageButton(page);
    caption(help, "IDC_BTN_HELP", "Help");
    help->LoadIcon(kHelpIcon, 16, 16);
    row->addWidget(help);
    QObject::connect(help, &QPushButton::clicked, page, [page] { ShowHelp(page); });
    const Step from = spec.step;
    if (const Step to = spec.toStart ? Steps::ToStart() : Step::None; to != Step::None) {
        auto* toStart = new CImageButton(page);
        caption(toStart, "IDC_BTN_TO_START", "To start");
        toStart->LoadIcon(kToStartIcon, 16, 16);
        row->addWidget(toStart);
        QObject::connect(toStart, &QPushButton::clicked, page, [page, from, to] { SwitchStep(page, from, to); });
    }
    row->addStretch();
    if (const Step to = spec.back ? Steps::Back(from) : Step::None; to != Step::None) {
        auto* back = new CImageButton(page);
        caption(back, spec.backKey, "Back");
        back->LoadIcon(kBackIcon, 16, 16);
        row->addWidget(back);
        QObject::connect(back, &QPushButton::clicked, page, [page, from, to] { SwitchStep(page, from, to); });
    }
    if (const Step to = spec.next ? Steps::Next(from) : Step::None; to != Step::None) {
        auto* next = new CImageButton(page);
        caption(next, "IDC_BTN_NEXT_STEP", "Next");
        next->LoadIcon(kNextIcon, 16, 16);
        row->addWidget(next);
        QObject::connect(next, &QPushButton::clicked, page, [page, from, to] { SwitchStep(page, from, to); });
    }
    auto* close = new QPushButton(page);
    caption(close, "IDC_BTN_CLOSE", "Close");
    row->addWidget(close);
    QObject::connect(close, &QPushButton::clicked, page, [page, spec] {
        if (spec.beforeClose) spec.beforeClose();
        CloseProgram(page);
    });
    return row;
}

}  // namespace VeskWizard

QHBoxLayout* CWizardPage::PageButtons(const VeskWizard::PageButtonSpec& spec)
{
    return VeskWizard::MakePageButtons(this, spec, [this](QWidget* w, const char* key, const char* english) {
        Caption(w, key, english);
    });
}
