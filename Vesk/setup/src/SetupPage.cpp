// The tab pages' captioned controls and their To Start and Next buttons.
#include "VeskSetup/SetupPage.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>

#include "VeskShell/SmallWidgets.h"
#include "VeskShell/VeskView.h"

CSetupTabPage::CSetupTabPage(Step page, const char* section, QWidget* parent)
    : CBaseDialog(page, parent), section_(section), toStart_(new CImageButton(this)), next_(new CImageButton(this))
{
    setObjectName(section);
    toStart_->setObjectName("IDC_BTN_BACK");
    next_->setObjectName("IDC_BTN_NEXT_STEP");
    toStart_->LoadIcon(kToStartIcon, 16, 16);
    next_->LoadIcon(kNextIcon, 16, 16);
    Caption(next_, "IDC_BTN_NEXT_STEP");
    next_->hide();
    Caption(toStart_, "IDC_BTN_TO_START", "To Start");
    connect(toStart_, &QPushButton::clicked, this, [this] {
        if (CVeskView* view = View()) view->SwitchPage(Step::InitialSetup, Steps::ToStart(), -1);
    });
    // Next does nothing on these tabs.
}

QString CSetupTabPage::Text(const char* key, const char* english) { return CaptionText(key, english); }

QLabel* CSetupTabPage::MakeLabel(const char* key)
{
    auto* label = new QLabel(this);
    Caption(label, key);
    return label;
}

QLabel* CSetupTabPage::MakeLabel(const char* key, QWidget* field)
{
    QLabel* label = MakeLabel(key);
    label->setBuddy(field);
    return label;
}

QGroupBox* CSetupTabPage::MakeGroup(const char* key)
{
    auto* group = new QGroupBox(this);
    Caption(group, key);
    return group;
}

QWidget* CSetupTabPage::MakeButtonRow(QWidget* left)
{
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    if (left != nullptr) layout->addWidget(left);
    layout->addStretch(1);
    layout->addWidget(next_);
    layout->addWidget(toStart_);
    return row;
}

CVeskView* CSetupTabPage::View() const
{
    for (QWidget* up = parentWidget(); up != nullptr; up = up->parentWidget())
        if (auto* view = qobject_cast<CVeskView*>(up)) return view;
    return nullptr;
}
