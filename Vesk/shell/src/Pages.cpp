// The page protocol: page base, page registry, the tab control and the tab-hosting pages.
#include "VeskShell/Pages.h"

#include <QLineEdit>

#include <QAbstractButton>
#include <QApplication>
#include <QBoxLayout>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStyleOptionTab>
#include <QTabBar>
#include <QTextEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "VeskCore/SurveyData.h"
#include "VeskShell/ShellText.h"
#include "VeskShell/SmallWidgets.h"

namespace {

constexpr const char* kPageColourProperty = "veskPageColour";

double Luminance(const QColor& colour)
{
    auto channel = [](float value) {
        return value <= 0.04045f ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

void PaintPageColour(QWidget* widget, unsigned rgb)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, PageColour(rgb, QApplication::palette(widget)));
    widget->setPalette(palette);
}

// A desktop that changes its theme while the program runs changes the application's palette;
// the colour a page took from the old one would be left standing against the new texts.
class CPageColourKeeper : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ApplicationPaletteChange) {
            if (auto* widget = qobject_cast<QWidget*>(watched))
                PaintPageColour(widget, widget->property(kPageColourProperty).toUInt());
        }
        return false;
    }
};

}  // namespace

double ContrastRatio(const QColor& first, const QColor& second)
{
    const double a = Luminance(first), b = Luminance(second);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor PageColour(unsigned rgb, const QPalette& desktop)
{
    // The program's light blues carry the desktop's window text on a light desktop. On a dark one
    // that text is light too and would vanish, so the same hue is taken down to the desktop's own
    // window lightness; failing that, the desktop's window colour itself.
    constexpr double kReadable = 4.5;
    const QColor tint = QColor::fromRgb(rgb);
    const QColor text = desktop.color(QPalette::Active, QPalette::WindowText);
    if (ContrastRatio(tint, text) >= kReadable) return tint;
    const QColor window = desktop.color(QPalette::Active, QPalette::Window);
    const QColor dark = QColor::fromHslF(tint.hslHueF(), std::min(tint.hslSaturationF(), 0.3f), window.lightnessF());
    if (ContrastRatio(dark, text) >= kReadable) return dark;
    return window;
}

void SetPageBackground(QWidget* widget, unsigned rgb)
{
    if (!widget->property(kPageColourProperty).isValid()) widget->installEventFilter(new CPageColourKeeper(widget));
    widget->setProperty(kPageColourProperty, rgb);
    PaintPageColour(widget, rgb);
    widget->setAutoFillBackground(true);
}

QFont PageTitleFont()
{
    QFont font("Arial");
    font.setPointSize(15);
    return font;
}

namespace {

void CollectTabStops(QLayout* layout, std::vector<QWidget*>& stops);

void CollectTabStops(QWidget* widget, std::vector<QWidget*>& stops)
{
    if (widget == nullptr || widget->isWindow()) return;
    // An input's own inner widgets (a spin box's editor) travel with it.
    if ((widget->focusPolicy() & Qt::TabFocus) != 0) {
        stops.push_back(widget);
        if (qobject_cast<QGroupBox*>(widget) == nullptr) return;
    }
    if (widget->layout() != nullptr) CollectTabStops(widget->layout(), stops);
    // A page's body in its scroll area (the scroll area takes no focus of its own).
    if (auto* area = qobject_cast<QScrollArea*>(widget); area != nullptr && area->widget() != nullptr)
        CollectTabStops(area->widget(), stops);
}

void CollectTabStops(QLayoutItem* item, std::vector<QWidget*>& stops)
{
    if (item == nullptr) return;
    if (QWidget* widget = item->widget()) {
        CollectTabStops(widget, stops);
    } else if (QLayout* inner = item->layout()) {
        CollectTabStops(inner, stops);
    }
}

void CollectTabStops(QLayout* layout, std::vector<QWidget*>& stops)
{
    std::vector<std::pair<std::pair<int, int>, QLayoutItem*>> items;
    for (int i = 0; i < layout->count(); ++i) {
        int row = i, column = 0;
        if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
            int rows = 0, columns = 0;
            grid->getItemPosition(i, &row, &column, &rows, &columns);
        } else if (auto* form = qobject_cast<QFormLayout*>(layout)) {
            QFormLayout::ItemRole role = QFormLayout::LabelRole;
            form->getItemPosition(i, &row, &role);
            column = role == QFormLayout::LabelRole ? 0 : 1;
        } else if (auto* box = qobject_cast<QBoxLayout*>(layout)) {
            const bool reversed = box->direction() == QBoxLayout::RightToLeft || box->direction() == QBoxLayout::BottomToTop;
            if (reversed) row = layout->count() - 1 - i;
        }
        items.push_back({{row, column}, layout->itemAt(i)});
    }
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& entry : items) CollectTabStops(entry.second, stops);
}

}  // namespace

void FollowLayoutInTabOrder(QWidget* page)
{
    if (page == nullptr || page->layout() == nullptr) return;
    std::vector<QWidget*> stops;
    CollectTabStops(page->layout(), stops);
    for (std::size_t i = 1; i < stops.size(); ++i) QWidget::setTabOrder(stops[i - 1], stops[i]);
    // A text box of several lines (an address, a footer) would keep Tab and type it into the text:
    // the keyboard user could not get past it, and the report showed the tab.
    for (auto* box : page->findChildren<QPlainTextEdit*>()) box->setTabChangesFocus(true);
    for (auto* box : page->findChildren<QTextEdit*>()) box->setTabChangesFocus(true);
}

QWidget* FirstTabStop(QWidget* page)
{
    if (page == nullptr || page->layout() == nullptr) return nullptr;
    std::vector<QWidget*> stops;
    CollectTabStops(page->layout(), stops);
    for (QWidget* stop : stops) {
        // A radio button of a group is entered at the chosen one.
        auto* radio = qobject_cast<QAbstractButton*>(stop);
        if (radio != nullptr && radio->autoExclusive() && !radio->isChecked()) continue;
        if (stop->isVisibleTo(page) && stop->isEnabled()) return stop;
    }
    return nullptr;
}

// ---- captions -------------------------------------------------------------------------------------

QString CaptionText(const char* key, const char* english) { return VeskShell::UiText(key, english != nullptr ? english : key); }

QString PictureFileFilter()
{
    return CaptionText("IDS_FILTER_PICTURES", "Pictures (JPEG, PNG, GIF, BMP)") + " (*.jpg *.jpeg *.png *.gif *.bmp);;" +
           CaptionText("IDS_FILTER_ALL_FILES", "All files") + " (*)";
}

void CCaptions::Bind(QWidget* control, const char* key, const char* english)
{
    if (control->objectName().isEmpty()) control->setObjectName(key);
    Bind(control, key, english, [control](const QString& text) {
        if (auto* label = qobject_cast<QLabel*>(control))
            label->setText(text);
        else if (auto* button = qobject_cast<QAbstractButton*>(control))
            button->setText(text);
        else if (auto* group = qobject_cast<QGroupBox*>(control))
            group->setTitle(text);
    });
}

void CCaptions::Bind(QObject* control, const char* key, const char* english, Put put)
{
    // Copies: a key made at run time need not outlive its binding.
    const bool hasEnglish = english != nullptr;
    Bind(control, [key = std::string(key), english = std::string(hasEnglish ? english : ""), hasEnglish, put = std::move(put)] {
        put(CaptionText(key.c_str(), hasEnglish ? english.c_str() : nullptr));
    });
}

void CCaptions::Bind(QObject* control, std::function<void()> show)
{
    show();
    bindings_.push_back({control, std::move(show)});
}

void CCaptions::Apply() const
{
    for (const Binding& binding : bindings_)
        if (binding.control) binding.show();
}

// ---- page base ------------------------------------------------------------------------------------

CBaseDialog::CBaseDialog(unsigned templateId, QWidget* parent) : QWidget(parent), templateId_(templateId)
{
    SetPageBackground(this, VeskShell::kPageColour);
    CPageRegistry::GetInstance()->Register(this);
}

CPageHost::~CPageHost() = default;

CPageHost* CPageHost::Of(const QWidget* widget)
{
    for (const QWidget* w = widget; w != nullptr; w = w->parentWidget())
        if (auto* host = dynamic_cast<CPageHost*>(const_cast<QWidget*>(w))) return host;
    return nullptr;
}

CPageHost* CPageHost::OfWindow(const QWidget* widget)
{
    return widget != nullptr ? dynamic_cast<CPageHost*>(widget->window()) : nullptr;
}

void CloseProgram(QWidget* page)
{
    if (CPageHost* host = CPageHost::Of(page)) host->OnClose();
}

void ShowHelp(QWidget* page)
{
    if (CPageHost* host = CPageHost::Of(page)) host->ShowHelp();
}

CBaseDialog::~CBaseDialog() { CPageRegistry::GetInstance()->Unregister(this); }

void CBaseDialog::Hint(QLineEdit* field, const char* key, const char* english)
{
    captions_.Bind(field, key, english, [field](const QString& text) {
        field->setPlaceholderText(text);
        field->setToolTip(text);
    });
}

bool CBaseDialog::OnInitDialog()
{
    surveyData_ = CSurveyData::GetInstance();
    return true;
}

void CBaseDialog::GetLanguage(std::string& out) const
{
    if (surveyData_ != nullptr) out = surveyData_->DisplayLanguage;
}

namespace {

// Whether a layout holds a button, at any depth: a row of page buttons.
bool HoldsButton(QLayout* layout)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (qobject_cast<QAbstractButton*>(item->widget()) != nullptr) return true;
        if (item->layout() != nullptr && HoldsButton(item->layout())) return true;
    }
    return false;
}

// Moves every row of a page's column but the last when that is a row of buttons (every row of a
// tab page, whose buttons are its host's) into a scroll area that takes their place. Pages laid
// out otherwise are left as they are (the window scrolls them whole).
void ScrollBodyAboveButtons(QWidget* page)
{
    auto* column = qobject_cast<QBoxLayout*>(page->layout());
    if (column == nullptr || column->direction() != QBoxLayout::TopToBottom || column->count() < 1) return;
    // The row is a layout, or a plain widget (no group) laid out as one.
    QLayoutItem* lastItem = column->itemAt(column->count() - 1);
    QLayout* last = lastItem->layout();
    if (last == nullptr && lastItem->widget() != nullptr && qobject_cast<QGroupBox*>(lastItem->widget()) == nullptr)
        last = lastItem->widget()->layout();
    const int kept = last != nullptr && HoldsButton(last) ? 1 : 0;
    if (column->count() <= kept) return;

    auto* scroller = new QScrollArea(page);
    scroller->setObjectName("IDC_PAGE_BODY_SCROLLER");
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidgetResizable(true);
    scroller->setFocusPolicy(Qt::NoFocus);
    auto* body = new QWidget(scroller);
    body->setObjectName("IDC_PAGE_BODY");
    // The page's own colour shows through.
    body->setAutoFillBackground(false);
    scroller->viewport()->setAutoFillBackground(false);
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(column->spacing());
    while (column->count() > kept) {
        const int stretch = column->stretch(0);
        const Qt::Alignment alignment = column->itemAt(0)->alignment();
        QLayoutItem* item = column->takeAt(0);
        if (QWidget* widget = item->widget()) {
            delete item;
            bodyColumn->addWidget(widget, stretch, alignment);
        } else if (QLayout* inner = item->layout()) {
            inner->setParent(nullptr);
            bodyColumn->addLayout(inner, stretch);
        } else {
            bodyColumn->addItem(item);
            bodyColumn->setStretch(bodyColumn->count() - 1, stretch);
        }
    }
    scroller->setWidget(body);
    column->insertWidget(0, scroller, 1);
}

}  // namespace

void CBaseDialog::InitPage()
{
    Quietly([this] { OnInitDialog(); });
    ScrollBodyAboveButtons(this);
}

void CBaseDialog::SetModified()
{
    if (changeTracking && surveyData_ != nullptr) surveyData_->SetModified();
}

void CBaseDialog::OnShowPage()
{
    if (surveyData_ != nullptr) surveyData_->CurrentPage = this;
    LoadPage();
}

void CBaseDialog::showEvent(QShowEvent* event)
{
    // Inputs are created in the order the code needs them; Tab follows what the user sees. Loading
    // may have added inputs, so the order is set each time the page comes up.
    FollowLayoutInTabOrder(this);
    // What the user types is saved with the survey or the setup: the page takes no more than that
    // keeps, instead of the save cutting it short unseen.
    LimitStoredTexts(this);
    QWidget::showEvent(event);
}

void CBaseDialog::ShowPage()
{
    if (!isHidden()) return;
    Quietly([this] {
        OnShowPage();
        show();
    });
}

void CBaseDialog::EndOpenEdit()
{
    // The focus goes to the page itself rather than nowhere, so that hiding the page still hands
    // it on as before. Without an active window no focus event is sent, and nothing ends here.
    QWidget* focus = QApplication::focusWidget();
    if (focus != nullptr && focus != this && isAncestorOf(focus)) setFocus(Qt::OtherFocusReason);
}

void CBaseDialog::HidePage()
{
    if (isHidden()) return;
    EndOpenEdit();
    Quietly([this] {
        OnHidePage();
        hide();
    });
}

// ---- registry ---------------------------------------------------------------------------------------

CPageRegistry* CPageRegistry::GetInstance()
{
    static CPageRegistry registry;
    return &registry;
}

void CPageRegistry::Register(CBaseDialog* page)
{
    if (std::find(pages_.begin(), pages_.end(), page) == pages_.end()) pages_.push_back(page);
}

void CPageRegistry::Unregister(CBaseDialog* page) { pages_.erase(std::remove(pages_.begin(), pages_.end(), page), pages_.end()); }

CBaseDialog* CPageRegistry::GetAt(int index) const
{
    return index >= 0 && index < GetCount() ? pages_[static_cast<std::size_t>(index)] : nullptr;
}

CBaseDialog* CPageRegistry::FindById(unsigned templateId) const
{
    for (CBaseDialog* page : pages_)
        if (page->GetTemplateId() == templateId) return page;
    return nullptr;
}

// ---- tab control ------------------------------------------------------------------------------------

// The style of a tab bar with the room beside each caption narrowed when the captions would not
// all fit: the style lays out and draws a tab from the same figure, so a narrower tab still shows
// its whole caption.
class TabSpacingStyle : public QProxyStyle {
public:
    // Room beside a caption, both sides together, in pixels; -1 for the style's own.
    int Spacing() const { return spacing_; }
    void SetSpacing(int pixels) { spacing_ = pixels; }
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        if (metric == PM_TabBarTabHSpace && spacing_ >= 0) return spacing_;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
    // The bar sizes a tab for one line of text; a caption set on several lines gets their height.
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override
    {
        QSize result = QProxyStyle::sizeFromContents(type, option, size, widget);
        if (const auto* tab = qstyleoption_cast<const QStyleOptionTab*>(option); tab != nullptr && type == CT_TabBarTab)
            result.rheight() += static_cast<int>(tab->text.count('\n')) * tab->fontMetrics.lineSpacing();
        return result;
    }

private:
    int spacing_ = -1;
};

CVeskTabCtrl::CVeskTabCtrl(QWidget* parent) : QWidget(parent), bar_(new QTabBar(this)), spacing_(new TabSpacingStyle)
{
    setObjectName("IDC_TAB");
    spacing_->setParent(this);
    bar_->setStyle(spacing_);
    SetPageBackground(this, VeskShell::kPageColour);
    bar_->setDrawBase(true);
    bar_->setExpanding(false);
    connect(bar_, &QTabBar::currentChanged, this, [this](int index) {
        // A click on a tab: the old tab page stores itself before the new one loads.
        for (CBaseDialog* page : pages_) page->HidePage();
        if (CBaseDialog* shown = this->page(index)) shown->ShowPage();
    });
}

void CVeskTabCtrl::AddTab(CBaseDialog* page, const QString& caption)
{
    page->setParent(this);
    page->hide();
    pages_.push_back(page);
    captions_.push_back(caption);
    {
        const QSignalBlocker block(bar_);
        bar_->addTab(caption);
    }
    LayoutPages();
}

void CVeskTabCtrl::SetCaption(int index, const QString& caption)
{
    if (index < 0 || index >= captions_.size()) return;
    captions_[index] = caption;
    LayoutPages();
}

CBaseDialog* CVeskTabCtrl::page(int index) const
{
    return index >= 0 && index < count() ? pages_[static_cast<std::size_t>(index)] : nullptr;
}

int CVeskTabCtrl::currentIndex() const { return bar_->currentIndex(); }

void CVeskTabCtrl::SelectTab(int index)
{
    HideCurrent();
    {
        const QSignalBlocker block(bar_);
        bar_->setCurrentIndex(index);
    }
    if (CBaseDialog* shown = page(index)) shown->ShowPage();
}

void CVeskTabCtrl::HideCurrent()
{
    for (CBaseDialog* p : pages_) p->HidePage();
}

QSize CVeskTabCtrl::minimumSizeHint() const
{
    QSize largest(0, 0);
    for (const CBaseDialog* p : pages_) largest = largest.expandedTo(p->minimumSizeHint());
    return {largest.width() + 2, largest.height() + std::max(21, bar_->sizeHint().height()) + 1};
}

void CVeskTabCtrl::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    LayoutPages();
}

namespace {

// The caption broken at blanks into lines no wider than `room` pixels; a word wider than that
// keeps a line of its own.
QString WrapCaption(const QString& caption, const QFontMetrics& metrics, int room)
{
    QString wrapped;
    QString line;
    for (const QString& word : caption.split(' ', Qt::SkipEmptyParts)) {
        const QString longer = line.isEmpty() ? word : line + ' ' + word;
        if (!line.isEmpty() && metrics.horizontalAdvance(longer) > room) {
            wrapped += line + '\n';
            line = word;
        } else {
            line = longer;
        }
    }
    return wrapped + line;
}

}  // namespace

// Captions of several tabs may not fit a narrow window side by side; rather than hide the last ones
// behind scroll arrows, the room beside each caption shrinks, but never below kMinSpacing. Captions
// still too wide for the bar (a wordier language than English) go on two or more lines, each as
// wide as the bar allows; when even a word a line is too wide, the bar's font gets smaller, down
// to three quarters of its own size. Every tab then stays in view with its whole caption.
void CVeskTabCtrl::FitTabs()
{
    constexpr int kMinSpacing = 8;
    // The bar lays its tabs out anew, with the spacing its style now gives, on a style change.
    const auto setSpacing = [this](int pixels) {
        if (spacing_->Spacing() == pixels) return;
        spacing_->SetSpacing(pixels);
        QEvent changed(QEvent::StyleChange);
        QCoreApplication::sendEvent(bar_, &changed);
    };
    // Each caption's lines no wider than `room` (0: on one line); whether the tabs then fit.
    const auto setLines = [this](int room) {
        const QFontMetrics metrics(bar_->font());
        for (int i = 0; i < bar_->count() && i < captions_.size(); ++i) {
            const QString text = room > 0 ? WrapCaption(captions_[i], metrics, room) : captions_[i];
            if (bar_->tabText(i) != text) bar_->setTabText(i, text);
        }
        return bar_->sizeHint().width() <= width();
    };
    // The widest lines that let every tab fit, between the widest word and the widest caption;
    // whether a word a line fits at all.
    const auto wrapToFit = [&]() {
        const QFontMetrics metrics(bar_->font());
        int low = 1;
        int high = 1;
        for (const QString& caption : captions_) {
            high = std::max(high, metrics.horizontalAdvance(caption));
            for (const QString& word : caption.split(' ', Qt::SkipEmptyParts))
                low = std::max(low, metrics.horizontalAdvance(word));
        }
        if (!setLines(low)) return false;
        while (low < high) {
            const int middle = (low + high + 1) / 2;
            if (setLines(middle))
                low = middle;
            else
                high = middle - 1;
        }
        setLines(low);
        return true;
    };
    setSpacing(-1);
    if (bar_->font().resolveMask() != 0) bar_->setFont(QFont());  // the font the bar inherits
    // With tabs that do not expand, the bar's size hint is the width of its tabs side by side.
    if (setLines(0) || bar_->count() == 0) return;
    const int overflow = bar_->sizeHint().width() - width();
    const int own = spacing_->baseStyle()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, bar_);
    const int cut = (overflow + bar_->count() - 1) / bar_->count();
    setSpacing(std::max(kMinSpacing, own - cut));
    if (bar_->sizeHint().width() <= width() || wrapToFit()) return;
    QFont smaller = bar_->font();
    const qreal smallest = smaller.pointSizeF() * 0.75;
    while (smaller.pointSizeF() - 0.5 >= smallest) {
        smaller.setPointSizeF(smaller.pointSizeF() - 0.5);
        bar_->setFont(smaller);
        if (wrapToFit()) return;
    }
}

void CVeskTabCtrl::LayoutPages()
{
    FitTabs();
    const int barHeight = std::max(21, bar_->sizeHint().height());
    // Captions set on more lines, or back on fewer, change the room the pages keep below the bar:
    // the window lays itself out again (and scrolls when it has to) to give the pages their own.
    if (barHeight != bar_->height()) updateGeometry();
    bar_->setGeometry(0, 0, width(), barHeight);
    for (CBaseDialog* p : pages_) p->setGeometry(1, barHeight, width() - 2, height() - barHeight - 1);
}

// ---- tab host ---------------------------------------------------------------------------------------

CTabHost::CTabHost(Step stepId, const char* titleKey, const char* titleEnglish, QWidget* parent)
    : QWidget(parent), stepId_(stepId), title_(new QLabel(this)), tabs_(new CVeskTabCtrl(this))
{
    SetPageBackground(this, VeskShell::kPageColour);
    title_->setObjectName("IDC_STATIC_TITLE");
    captions_.Bind(title_, titleKey, titleEnglish);
    title_->setFont(PageTitleFont());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 8);
    layout->addWidget(title_);
    layout->addWidget(tabs_, 1);
}

void CTabHost::AddTab(const Tab& tab)
{
    tab.page->InitPage();
    const int index = tabs_->count();
    tabs_->AddTab(tab.page, QString());
    captions_.Bind(tabs_->tabBar(), tab.key, tab.english,
                   [tabs = tabs_, index](const QString& text) { tabs->SetCaption(index, text); });
}

void CTabHost::ShowTab(int index)
{
    if (isHidden()) show();
    tabs_->SelectTab(index >= 0 && index < tabs_->count() ? index : 0);
}

void CTabHost::HideHost()
{
    tabs_->HideCurrent();
    hide();
}

void CTabHost::TranslateTexts() { captions_.Apply(); }

// ---- placeholder page ---------------------------------------------------------------------------------

CPlaceholderPage::CPlaceholderPage(unsigned templateId, const char* titleKey, const char* titleEnglish,
                                   const char* textKey, const char* textEnglish, QWidget* parent)
    : CBaseDialog(templateId, parent)
{
    auto* title = new QLabel(this);
    auto* text = new QLabel(this);
    title->setObjectName("IDC_STATIC_TITLE");
    title->setFont(PageTitleFont());
    text->setObjectName("IDC_STATIC_PLACEHOLDER");
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Caption(title, titleKey, titleEnglish);
    Caption(text, textKey, textEnglish);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 10, 16, 16);
    layout->setSpacing(12);
    layout->addWidget(title);
    layout->addWidget(text, 1);
}
