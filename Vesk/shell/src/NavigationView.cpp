// The navigation pane: the step tree, its texts and the pin that gives the pane's width back.
#include "VeskShell/NavigationView.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QSignalBlocker>
#include <QPainter>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>

#include "VeskShell/ShellText.h"
#include "VeskShell/Steps.h"
#include "VeskShell/VeskView.h"

namespace {

constexpr int kStepRole = Qt::UserRole;
constexpr int kSubRole = Qt::UserRole + 1;

// The step tree. The style paints the selected item alike with and without the keyboard's focus,
// so Tab into the tree showed no change and the user could not tell where the arrow keys would
// go. With focus the current item keeps the full highlight and gets a dotted frame; without it,
// the highlight is muted toward the tree's background (the page shown is still marked).
class NavigationTree : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;

protected:
    // The whole row changes its look, not only the item's text the view repaints.
    void focusInEvent(QFocusEvent* event) override
    {
        QTreeWidget::focusInEvent(event);
        viewport()->update();
    }
    void focusOutEvent(QFocusEvent* event) override
    {
        QTreeWidget::focusOutEvent(event);
        viewport()->update();
    }
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (hasFocus()) {
            QTreeWidget::drawRow(painter, option, index);
            if (index != currentIndex()) return;
            painter->save();
            QPen pen(option.palette.color(QPalette::HighlightedText));
            pen.setStyle(Qt::DotLine);
            painter->setPen(pen);
            painter->setBrush(Qt::NoBrush);
            painter->drawRect(visualRect(index).adjusted(1, 1, -2, -2));
            painter->restore();
            return;
        }
        QStyleOptionViewItem muted(option);
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            const QColor highlight = option.palette.color(group, QPalette::Highlight);
            const QColor base = option.palette.color(group, QPalette::Base);
            // A third of the way from the background to the highlight: still a mark, no longer
            // the colour of the keyboard's place.
            const auto mix = [](int a, int b) { return (a + 2 * b) / 3; };
            muted.palette.setColor(group, QPalette::Highlight,
                                   QColor(mix(highlight.red(), base.red()), mix(highlight.green(), base.green()),
                                          mix(highlight.blue(), base.blue())));
            muted.palette.setColor(group, QPalette::HighlightedText, option.palette.color(group, QPalette::Text));
        }
        QTreeWidget::drawRow(painter, muted, index);
    }
};

}  // namespace

CNavigationView::CNavigationView(QWidget* parent)
    : QDockWidget(parent), tree_(new NavigationTree(this)), pin_(new QToolButton(this))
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
    // Enter on a step (or a double click) goes on into its page, at its first input.
    connect(tree_, &QTreeWidget::itemActivated, this, [this] {
        if (view_ != nullptr) view_->FocusShownPage();
    });
}

QString CNavigationView::Translate(const std::string& key, const std::string& english) const
{
    return VeskShell::UiText(key.c_str(), english.c_str());
}

void CNavigationView::BuildTree()
{
    QTreeWidgetItem* group = nullptr;
    int childIndex = 0;
    for (const StepRow& row : Steps::Table()) {
        QTreeWidgetItem* item = nullptr;
        if (row.host == Step::None) {
            item = new QTreeWidgetItem(tree_);
            group = item;
            childIndex = 0;
            item->setData(0, kSubRole, -1);
            item->setData(0, kStepRole, static_cast<int>(row.id));
        } else {
            item = new QTreeWidgetItem(group);
            item->setData(0, kSubRole, childIndex++);
            item->setData(0, kStepRole, static_cast<int>(row.host));
        }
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

void CNavigationView::SelectStep(Step step, int subIndex)
{
    const StepRow* row = Steps::Find(step);
    if (row == nullptr || row->host != Step::None) return;
    QTreeWidgetItem* target = nullptr;
    for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* top = tree_->topLevelItem(i);
        if (top->data(0, kStepRole).toInt() != static_cast<int>(step)) continue;
        target = top;
        // Only a host whose tab items a switch selects picks one; the others select their group.
        if (row->tabItems && subIndex != -1)
            target = subIndex >= 0 && subIndex < top->childCount() ? top->child(subIndex) : nullptr;
        break;
    }
    if (target == nullptr || target == tree_->currentItem()) return;
    tree_->setCurrentItem(target);
}

void CNavigationView::MarkShownStep(Step step)
{
    QTreeWidgetItem* target = nullptr;
    for (int i = 0; i < tree_->topLevelItemCount() && target == nullptr; ++i)
        if (tree_->topLevelItem(i)->data(0, kStepRole).toInt() == static_cast<int>(step)) target = tree_->topLevelItem(i);
    if (target == nullptr) return;
    // The page is shown already: storing and loading it again would write its settings before
    // the user did anything.
    const QSignalBlocker quiet(tree_);
    tree_->setCurrentItem(target);
}

void CNavigationView::OnSelectionChanged()
{
    QTreeWidgetItem* item = tree_->currentItem();
    if (view_ == nullptr || item == nullptr) return;
    const int sub = item->data(0, kSubRole).toInt();
    lastSubIndex_ = sub < 0 ? 0 : sub;
    view_->ShowStep(static_cast<Step>(item->data(0, kStepRole).toInt()), lastSubIndex_);
}

void CNavigationView::SetAutoHideMode(bool autoHide)
{
    if (autoHide == autoHide_) return;
    autoHide_ = autoHide;
    emit AutoHideChanged(autoHide);
}
