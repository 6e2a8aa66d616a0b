// The wizard view: lays out the header panel and the pages and switches between the steps.
#include "VeskShell/VeskView.h"

#include <QApplication>
#include <QLayout>
#include <QResizeEvent>

#include "VeskCore/CentralDbSettings.h"
#include "VeskCore/MessageCatalog.h"
#include "VeskCore/SurveyData.h"
#include "VeskShell/NavigationView.h"
#include "VeskShell/Pages.h"
#include "VeskShell/ShellText.h"
#include "VeskShell/SmallWidgets.h"

CVeskView::CVeskView(QWidget* parent) : QWidget(parent)
{
    setObjectName("IDD_VESK_FORM");
    SetPageBackground(this, VeskShell::kPageColour);
}

CVeskView::~CVeskView() = default;

void CVeskView::CreatePages()
{
    LoadCentralDbInfo();
    panel_ = new CDlgProgramPanel(this);
    for (Step step : Steps::ViewOrder()) {
        QWidget* page = CreateStepPage(step, this);
        if (page == nullptr) continue;
        if (auto* plain = qobject_cast<CBaseDialog*>(page)) plain->InitPage();
        page->hide();
        pages_[step] = page;
    }
    LayoutPages();
    if (auto* first = qobject_cast<CBaseDialog*>(StepPage(Steps::ViewOrder().front()))) first->ShowPage();
    panel_->show();
    updateGeometry();
}

QWidget* CVeskView::StepPage(Step step) const
{
    const auto found = pages_.find(step);
    return found == pages_.end() ? nullptr : found->second;
}

Step CVeskView::ShownStep() const
{
    for (Step step : Steps::ViewOrder())
        if (QWidget* page = StepPage(step); page != nullptr && !page->isHidden()) return step;
    return Step::None;
}

QSize CVeskView::minimumSizeHint() const
{
    QSize largest(0, 0);
    for (const auto& [step, page] : pages_) largest = largest.expandedTo(page->minimumSizeHint());
    // As LayoutPages places them: one pixel in at the left, two at the right and the bottom, the
    // pages below the panel.
    const int ph = panel_ != nullptr ? panel_->height() : 0;
    return {largest.width() + 3, largest.height() + ph + 3};
}

void CVeskView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    LayoutPages();
}

void CVeskView::LayoutPages()
{
    const QRect inset = rect().adjusted(1, 1, -2, -2);
    const int ph = panel_ != nullptr ? panel_->height() : 0;
    if (pages_.empty()) return;
    for (const auto& [step, page] : pages_) page->setGeometry(inset.left(), ph, inset.width(), inset.height() - ph);
    panel_->setGeometry(inset.left(), inset.top(), inset.width(), ph);
}

void CVeskView::HideStepPage(Step step)
{
    QWidget* page = StepPage(step);
    if (auto* plain = qobject_cast<CBaseDialog*>(page)) {
        plain->HidePage();
    } else if (auto* host = qobject_cast<CTabHost*>(page)) {
        host->HideHost();
    }
}

CBaseDialog* CVeskView::ShownPage() const
{
    QWidget* page = StepPage(ShownStep());
    if (auto* host = qobject_cast<CTabHost*>(page)) return host->TabCtrl()->page(host->TabCtrl()->currentIndex());
    return qobject_cast<CBaseDialog*>(page);
}

void CVeskView::FocusShownPage()
{
    CBaseDialog* page = ShownPage();
    if (page == nullptr) return;
    if (QWidget* first = FirstTabStop(page)) {
        first->setFocus(Qt::TabFocusReason);
    } else {
        page->setFocus(Qt::OtherFocusReason);
    }
}

void CVeskView::SwitchPage(Step oldStep, Step newStep, int subIndex)
{
    // Hiding the old page hands the focus to the navigation tree: a keyboard user who pressed
    // Next would have to find the way back into the page. A switch from the tree leaves the
    // focus there, for the arrow keys.
    QWidget* focus = QApplication::focusWidget();
    const bool fromPage = focus != nullptr && isAncestorOf(focus);
    HideStepPage(oldStep);
    if (navigation_ == nullptr) return;
    navigation_->SelectStep(newStep, Steps::IsTabHost(newStep) ? subIndex : -1);
    if (fromPage) FocusShownPage();
}

void CVeskView::ShowStep(Step step, int subIndex)
{
    for (Step each : Steps::ViewOrder()) HideStepPage(each);
    QWidget* page = StepPage(step);
    if (auto* plain = qobject_cast<CBaseDialog*>(page)) {
        plain->ShowPage();
    } else if (auto* host = qobject_cast<CTabHost*>(page)) {
        host->ShowTab(subIndex);
    }
    emit StepShown(step);
}

void CVeskView::OnLanguageChanged(const std::string& /*language*/)
{
    // The callers have made the language the survey data's; every text is read again from it,
    // the message boxes' texts first, since the catalogue keeps each text it has handed out.
    CMessageCatalog::GetInstance()->RetranslateAll();
    if (navigation_ != nullptr) navigation_->RetranslateTexts();
    if (panel_ != nullptr) panel_->UpdateTexts();
    CPageRegistry* registry = CPageRegistry::GetInstance();
    for (int i = 0; i < registry->GetCount(); ++i) registry->GetAt(i)->TranslatePage();
    for (Step step : Steps::ViewOrder())
        if (auto* host = qobject_cast<CTabHost*>(StepPage(step))) host->TranslateTexts();
    // The window's own texts (title, status bar, the pin bar) belong to the frame: every way a
    // language changes passes here, the localization tab and a loaded retained report too.
    if (CPageHost* host = CPageHost::OfWindow(this)) host->RetranslateTexts();
    // Captions of another length: another room the pages need. A hidden page's layouts wait to
    // be shown before they take their captions' new sizes, and the room was never asked for
    // then: each is brought up to date now, innermost first, so the window gives the pages the
    // room they need or scrolls.
    for (const auto& [step, page] : pages_) {
        const QList<QWidget*> inside = page->findChildren<QWidget*>();
        for (auto it = inside.rbegin(); it != inside.rend(); ++it)
            if (QLayout* layout = (*it)->layout()) layout->activate();
        if (QLayout* layout = page->layout()) layout->activate();
    }
    updateGeometry();
}

void CVeskView::LoadCentralDbInfo()
{
    const CentralDbTexts texts = LoadCentralDbTexts();
    HostAddress = texts.HostAddress;
    User = texts.User;
    Pwd = texts.Pwd;
    DbName = texts.DbName;
    CSurveyData* survey = CSurveyData::GetInstance();
    survey->HostAddress = texts.HostAddress;
    survey->User = texts.User;
    survey->Pwd = texts.Pwd;
    survey->DbName = texts.DbName;
}

void CVeskView::SaveCentralDbInfo()
{
    CSurveyData* survey = CSurveyData::GetInstance();
    survey->HostAddress = HostAddress;
    survey->User = User;
    survey->Pwd = Pwd;
    survey->DbName = DbName;
    if (SaveCentralDbTexts({HostAddress, User, Pwd, DbName}) == kPasswordTooLong)
        VeskShell::ShowMessage(this, "MSG_CENTRAL_PASSWORD_TOO_LONG",
                               "The central-database password is too long to be stored; the settings were not saved.",
                               QMessageBox::Ok, QMessageBox::Warning);
}
