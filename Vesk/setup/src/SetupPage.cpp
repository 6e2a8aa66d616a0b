// The tab pages' text registry and their To Start and Next buttons.
#include "VeskSetup/SetupPage.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>

#include "VeskShell/ShellText.h"
#include "VeskShell/SmallWidgets.h"
#include "VeskShell/VeskView.h"

CSetupTabPage::CSetupTabPage(Step page, const char* section, QWidget* parent)
    : CBaseDialog(page, parent), section_(section), toStart_(new CImageButton(this)), next_(new CImageButton(this))
{
    setObjectName(section);
    toStart_->setObjectName("IDC_BTN_BACK");
    next_->setObjectName("IDC_BTN_NEXT_STEP");
    toStart_->LoadIcon("go-first", 16, 16);
    next_->LoadIcon("go-next", 16, 16);
    Record(next_, "IDC_BTN_NEXT_STEP");
    next_->hide();
    toStart_->setText(Text("IDC_BTN_TO_START", "To Start"));
    connect(toStart_, &QPushButton::clicked, this, [this] {
        if (CVeskView* view = View()) view->SwitchPage(Step::InitialSetup, Steps::ToStart(), -1);
    });
    // Next does nothing on these tabs.
}

QString CSetupTabPage::Text(const char* key, const char* english)
{
    return VeskShell::UiText(key, english != nullptr ? english : key);
}

void CSetupTabPage::ApplyCaption(QWidget* control, const std::string& key)
{
    const QString text = Text(key.c_str());
    if (auto* label = qobject_cast<QLabel*>(control))
        label->setText(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(control))
        button->setText(text);
    else if (auto* group = qobject_cast<QGroupBox*>(control))
        group->setTitle(text);
}

void CSetupTabPage::Record(QWidget* control, const char* key)
{
    if (control->objectName().isEmpty()) control->setObjectName(key);
    registry_.emplace_back(control, key);
    ApplyCaption(control, key);
}

QLabel* CSetupTabPage::MakeLabel(const char* key)
{
    auto* label = new QLabel(this);
    Record(label, key);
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
    Record(group, key);
    return group;
}

void CSetupTabPage::RetranslateTexts()
{
    for (const auto& [control, key] : registry_)
        if (control) ApplyCaption(control, key);
    toStart_->setText(Text("IDC_BTN_TO_START", "To Start"));
    TranslateOwnTexts();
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
