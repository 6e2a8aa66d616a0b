// The navigation pane: the step tree, its texts and the pin that gives the pane's width back.
#include "VeskShell/NavigationView.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>

#include "VeskShell/ShellText.h"
#include "VeskShell/VeskView.h"

namespace {

constexpr int kStepRole = Qt::UserRole;
constexpr int kSubRole = Qt::UserRole + 1;

struct StepRow {
    bool top;
    const char* key;
    const char* english;
    int step;
};

// The step tree in display order; a child belongs to the nearest top row above it.
constexpr StepRow kStepTree[CNavigationView::kItemCount] = {
    {true, "CONN_TO_THE_CENTRAL_DATABASE", "Connection to the Central Database", 310},
    {true, "WELCOME_DATA_ENTRY", "Welcome Data Entry", 311},
    {true, "DATA_SOURCE_CONFIGURATION", "Data source configuration", 332},
    {true, "CHANNEL_SETUP", "Channel setup", 334},
    {false, "SURVEY_CHANNELS", "Survey channels", 334},
    {false, "CONTROL_CHANNELS", "Control channels", 334},
    {true, "SETPOINT_SETUP", "Setpoint setup", 338},
    {true, "DETAIL_DATA_ENTRY", "Detail Data Entry", 340},
    {false, "INSTRUMENTATION", "Instrumentation", 340},
    {false, "DDD_SETUP_NOTES", "Setup notes", 340},
    {false, "TC_CORRECTION_FACTORS", "TC Correction factors", 340},
    {false, "RECORDER_CORRECTION_FACTORS", "Recorder correction factors", 340},
    {false, "TC_LOCATIONS", "TC Locations", 340},
    {false, "ENGINEER_COMMENTS", "Engineer comments", 340},
    {true, "STABILITY_CRITERIA", "Stability criteria", 350},
    {true, "BAC5621_ANALYSIS", "BAC5621 Analysis", 364},
    {true, "THERMAL_IMAGES", "Thermal images", 348},
    {true, "PRINTING", "Printing", 351},
    {true, "TRENDS_SETUP", "Trends setup", 352},
    {false, "CALVANE_TRENDS", "Calvane trends", 352},
    {false, "ENERGY_PROFILE_TRENDS", "Energy profile trends", 352},
    {true, "INITIAL_SETUP", "Initial Setup", 316},
    {false, "COMPANY_DETAILS", "Company Details", 316},
    {false, "LOCALIZATION", "Localization", 316},
    {false, "LOGO_MANAGEMENT", "Logo management", 316},
    {false, "SETUP_NOTES", "Setup notes", 316},
    {false, "SURVEY_ENGINEERS", "Survey engineers", 316},
    {false, "PROFILES", "Profiles", 316},
    {false, "REPORTS", "Reports", 316},
};

}  // namespace

CNavigationView::CNavigationView(QWidget* parent)
    : QDockWidget(parent), tree_(new QTreeWidget(this)), pin_(new QToolButton(this))
{
    setObjectName("ID_VIEW_NAVIGATION");
    // The pane can neither float nor be closed; the pin gives its width back instead.
    setFeatures(QDockWidget::NoDockWidgetFeatures);
    setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);

    auto* titleBar = new QWidget(this);
    auto* titleLayout = new QHBoxLayout(titleBar);
    titleLayout->setContentsMargins(6, 2, 2, 2);
    auto* caption = new QLabel(titleBar);
    caption->setObjectName("NAVIGATION");
    titleLayout->addWidget(caption, 1);
    pin_->setObjectName("IDC_PIN_NAVIGATION");
    pin_->setAutoRaise(true);
    pin_->setIcon(style()->standardIcon(QStyle::SP_TitleBarMinButton));
    titleLayout->addWidget(pin_);
    setTitleBarWidget(titleBar);
    connect(pin_, &QToolButton::clicked, this, [this] { SetAutoHideMode(true); });

    tree_->setObjectName("IDC_NAVIGATION_TREE");
    tree_->setHeaderHidden(true);
    tree_->setRootIsDecorated(true);
    tree_->setSelectionMode(QAbstractItemView::SingleSelection);
    tree_->setMinimumWidth(200);
    setWidget(tree_);
    setFocusProxy(tree_);
    BuildTree();
    RetranslateTexts();
    connect(tree_, &QTreeWidget::currentItemChanged, this, [this] { OnSelectionChanged(); });
}

QString CNavigationView::Translate(const std::string& key, const std::string& english) const
{
    return VeskShell::UiText(key.c_str(), english.c_str());
}

void CNavigationView::BuildTree()
{
    QTreeWidgetItem* group = nullptr;
    int childIndex = 0;
    for (const StepRow& row : kStepTree) {
        QTreeWidgetItem* item = nullptr;
        if (row.top) {
            item = new QTreeWidgetItem(tree_);
            group = item;
            childIndex = 0;
            item->setData(0, kSubRole, -1);
        } else {
            item = new QTreeWidgetItem(group);
            item->setData(0, kSubRole, childIndex++);
        }
        item->setData(0, kStepRole, row.step);
        item->setText(0, QString::fromLatin1(row.english));
        texts_.push_back({item, row.key, row.english});
    }
}

void CNavigationView::ExpandAll() { tree_->expandAll(); }

void CNavigationView::RetranslateTexts()
{
    const QString caption = Translate("NAVIGATION", "Navigation Pane");
    setWindowTitle(caption);
    if (auto* label = titleBarWidget()->findChild<QLabel*>("NAVIGATION")) label->setText(caption);
    pin_->setToolTip(Translate("IDS_HIDE_NAVIGATION", "Hide the navigation pane"));
    for (const TextEntry& entry : texts_)
        if (entry.item != nullptr) entry.item->setText(0, Translate(entry.key, entry.english));
}

QTreeWidgetItem* CNavigationView::ItemByKey(const std::string& key) const
{
    for (const TextEntry& entry : texts_)
        if (entry.key == key) return entry.item;
    return nullptr;
}

void CNavigationView::SelectStep(int step, int subIndex)
{
    QTreeWidgetItem* target = nullptr;
    for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* top = tree_->topLevelItem(i);
        if (top->data(0, kStepRole).toInt() != step) continue;
        target = top;
        // Only the initial setup selects a tab's item; the other hosts select their group.
        if (step == 316 && subIndex != -1) target = subIndex >= 0 && subIndex < top->childCount() ? top->child(subIndex) : nullptr;
        break;
    }
    if (target == nullptr || target == tree_->currentItem()) return;
    tree_->setCurrentItem(target);
}

void CNavigationView::OnSelectionChanged()
{
    QTreeWidgetItem* item = tree_->currentItem();
    if (view_ == nullptr || item == nullptr) return;
    const int sub = item->data(0, kSubRole).toInt();
    lastSubIndex_ = sub < 0 ? 0 : sub;
    view_->ShowStep(item->data(0, kStepRole).toInt(), lastSubIndex_);
}

void CNavigationView::SetAutoHideMode(bool autoHide)
{
    if (autoHide == autoHide_) return;
    autoHide_ = autoHide;
    emit AutoHideChanged(autoHide);
}
