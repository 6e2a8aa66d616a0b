// The page protocol of the wizard: the page base, the page registry and the tab-hosting pages.
#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <vector>

#include "VeskShell/Steps.h"

class CSurveyData;
class CVeskView;
class QTabBar;
class TabSpacingStyle;
class QLabel;
class QLineEdit;
class QHBoxLayout;
struct PageButtonSpec;

// What the parts inside the main window ask of it: the page protocol's Close and Help, and the
// texts and the view the window owns. The main window is the one host; the pages, the view, the
// panel and the retained reports reach it only through this, so nothing inside the window depends
// on the window's class.
class CPageHost {
public:
    // The host `widget` lives in: the nearest of its ancestors (itself included) that is one;
    // null when it lives in none.
    static CPageHost* Of(const QWidget* widget);
    // The host that is `widget`'s window itself; null when its window is none (a dialog).
    static CPageHost* OfWindow(const QWidget* widget);

    // Asks the window to close: the close sequence runs, and the window stays open when the user
    // cancels.
    virtual void OnClose() = 0;
    // Opens the HTML help beside the program with the desktop's viewer.
    virtual void ShowHelp() = 0;
    // The program's name, version and maker, and the licences of the libraries it runs on.
    virtual void ShowAbout() = 0;
    // The window's own texts again, in the current language.
    virtual void RetranslateTexts() = 0;
    // The title: the profile's name, the unsaved mark while the survey is modified, the program.
    virtual void UpdateTitle() = 0;
    virtual CVeskView* View() const = 0;

protected:
    virtual ~CPageHost();
};

// What the pages' Close and Help buttons do: ask the host the page lives in (nothing when it lives
// in none).
void CloseProgram(QWidget* page);
void ShowHelp(QWidget* page);

// The texts of a window's controls, each bound once to its lexicon key when the control is made.
// A binding shows its text at once and again on every Apply (a change of language), so no page
// writes its captions twice. A control that is gone by then is passed over.
class CCaptions {
public:
    // Sets `put`'s text for a key: the text in the current language, `english` where the lexicon has
    // none (the key itself when `english` is null).
    using Put = std::function<void(const QString& text)>;
    // The control's caption (a label's or button's text, a group box's title) is the key's text. A
    // control without an object name takes the key as its name, so tests and the walk find it.
    void Bind(QWidget* control, const char* key, const char* english = nullptr);
    // The key's text goes where `put` sets it: a column heading, a tab, a tip, an empty date.
    void Bind(QObject* control, const char* key, const char* english, Put put);
    // A text made from several keys or from data (a number in it, a list filled from texts):
    // `show` makes and sets it.
    void Bind(QObject* control, std::function<void()> show);
    void Apply() const;

private:
    struct Binding {
        QPointer<QObject> control;
        std::function<void()> show;
    };
    std::vector<Binding> bindings_;
};

// The text of `key` in the current language: `english` where the lexicon has none, the key itself
// when `english` is null too.
QString CaptionText(const char* key, const char* english);

// The file filter of every picture picker (thermal images, TC locations, logos): every form the
// report reads, then all files, in the current language.
QString PictureFileFilter();

// Base of every wizard page and tab page. A page loads itself from the survey data when it is
// about to be shown and stores itself when it is about to be hidden; only ShowPage and HidePage
// switch its visibility, so a minimised window neither loads nor stores anything.
class CBaseDialog : public QWidget {
    Q_OBJECT
public:
    // Registers the page in CPageRegistry; `templateId` is the page's step id for wizard pages.
    explicit CBaseDialog(unsigned templateId, QWidget* parent = nullptr);
    explicit CBaseDialog(Step page, QWidget* parent = nullptr) : CBaseDialog(TemplateId(page), parent) {}
    ~CBaseDialog() override;

    unsigned GetTemplateId() const { return templateId_; }
    // The survey data's user-interface language; out stays as it is before initialisation.
    void GetLanguage(std::string& out) const;
    // Marks the survey modified while change tracking is on. Only an edit of the user's marks it:
    // what the program puts into the inputs itself (the first filling, loading, storing,
    // translating) runs quietly, also when the inputs answer with their change signals.
    void SetModified();
    // Runs `fill` with change tracking off.
    template <typename Fill>
    void Quietly(Fill fill)
    {
        const bool was = changeTracking;
        changeTracking = false;
        fill();
        changeTracking = was;
    }
    // Binds a control's text to its lexicon key (see CCaptions).
    void Caption(QWidget* control, const char* key, const char* english = nullptr) { captions_.Bind(control, key, english); }
    void Caption(QObject* control, const char* key, const char* english, CCaptions::Put put)
    {
        captions_.Bind(control, key, english, std::move(put));
    }
    void Caption(QObject* control, std::function<void()> show) { captions_.Bind(control, std::move(show)); }
    // Binds a control's tooltip to its lexicon key: what a button showing an icon or "..." does.
    void Tip(QWidget* control, const char* key, const char* english)
    {
        captions_.Bind(control, key, english, [control](const QString& text) { control->setToolTip(text); });
    }
    // Binds the hint of a field no label names: shown greyed while it is empty, and as its tooltip.
    void Hint(QLineEdit* field, const char* key, const char* english);
    CCaptions& Captions() { return captions_; }
    // The page's row of buttons (see PageButtonSpec in VeskShell/ButtonRow.h), its captions bound
    // with the page's; the page puts the layout at its foot.
    QHBoxLayout* PageButtons(const PageButtonSpec& spec);

    // What the view calls: OnInitDialog and RetranslateTexts, quietly.
    // Then the page's body (all but its last row of buttons) goes into a scroll area: in a window
    // smaller than the page needs the body scrolls and the buttons stay in sight.
    void InitPage();
    void TranslatePage() { Quietly([this] { RetranslateTexts(); }); }

    // Takes the survey data into the page; the view calls it once the page widget exists.
    virtual bool OnInitDialog();

    // Shows every bound text again in the current language. Virtual as the page protocol has it;
    // the pages leave it to the bindings.
    virtual void RetranslateTexts() { captions_.Apply(); }
    // Records the page as the survey's current page, then LoadPage.
    virtual void OnShowPage();
    virtual void OnHidePage() { StorePage(); }
    virtual void LoadPage() {}
    virtual void StorePage() {}
    virtual void CloseDataConnection() {}

    // Shows a hidden page (loading it) or hides a shown page (storing it), quietly; nothing
    // otherwise. Hiding first ends an edit the user left open (see EndOpenEdit).
    void ShowPage();
    void HidePage();
    // Ends the edit in progress in one of the page's inputs (a grid cell typed into without Enter)
    // with change tracking as it stands, so that the edit marks the survey modified as Enter
    // would. Every quiet store must come after it: a store moves the focus and so ends such an
    // edit itself, but quietly, and the value would be stored while Close asks nothing.
    void EndOpenEdit();

    bool changeTracking = true;

protected:
    void showEvent(QShowEvent* event) override;
    CSurveyData* surveyData_ = nullptr;  // not owned; null until OnInitDialog

private:
    unsigned templateId_;
    CCaptions captions_;
};

// Every constructed page in construction order, without duplicates. Holds pointers it does not
// own; a page leaves it only when it is destroyed.
class CPageRegistry {
public:
    static CPageRegistry* GetInstance();
    void Register(CBaseDialog* page);
    void Unregister(CBaseDialog* page);
    int GetCount() const { return static_cast<int>(pages_.size()); }
    CBaseDialog* GetAt(int index) const;
    CBaseDialog* FindById(unsigned templateId) const;
    CBaseDialog* FindById(Step page) const { return FindById(TemplateId(page)); }

private:
    std::vector<CBaseDialog*> pages_;
};

// The tab control of the tab-hosting pages: a tab bar over a page area in the page colour; the
// tab pages are its children, 21 pixels below its top and 1 pixel in from each side.
class CVeskTabCtrl : public QWidget {
    Q_OBJECT
public:
    explicit CVeskTabCtrl(QWidget* parent = nullptr);
    QTabBar* tabBar() const { return bar_; }
    // Adds a tab page (made a hidden child of the control) with its caption.
    void AddTab(CBaseDialog* page, const QString& caption);
    // Sets a tab's caption; the bar may show it on several lines when the captions need the room.
    void SetCaption(int index, const QString& caption);
    int count() const { return static_cast<int>(pages_.size()); }
    CBaseDialog* page(int index) const;
    int currentIndex() const;
    // Hides the shown tab page (it stores itself), then selects and shows the tab (it loads).
    void SelectTab(int index);
    // Hides the shown tab page.
    void HideCurrent();
    // The bar over the largest tab page's own minimum: the pages are laid out by hand, not by a layout.
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void LayoutPages();
    void FitTabs();
    QTabBar* bar_;
    TabSpacingStyle* spacing_;  // the bar's style; owned by this control
    std::vector<CBaseDialog*> pages_;
    QStringList captions_;  // each tab's caption on one line, as set
};

// A step whose page holds tabs; the view drives it through ShowTab, HideHost and TranslateTexts.
class CTabHost : public QWidget {
    Q_OBJECT
public:
    struct Tab {
        CBaseDialog* page;
        const char* key;      // lexicon key of the tab caption
        const char* english;  // its English text
    };
    CTabHost(Step step, const char* titleKey, const char* titleEnglish, QWidget* parent = nullptr);
    void AddTab(const Tab& tab);
    Step GetStepId() const { return stepId_; }
    CVeskTabCtrl* TabCtrl() const { return tabs_; }
    // The host's own texts: its title, the tab captions and what a maker adds (its buttons).
    CCaptions& Captions() { return captions_; }

    // Shows the host (when hidden) and the tab with that index (0 for an index out of range).
    void ShowTab(int index);
    // Hides the shown tab page (it stores itself) and the host.
    void HideHost();
    void TranslateTexts();

private:
    Step stepId_;
    QLabel* title_;
    CVeskTabCtrl* tabs_;
    CCaptions captions_;
};

// The page of a step whose own page comes later: its title and what the page will hold.
class CPlaceholderPage : public CBaseDialog {
    Q_OBJECT
public:
    CPlaceholderPage(unsigned templateId, const char* titleKey, const char* titleEnglish, const char* textKey,
                     const char* textEnglish, QWidget* parent = nullptr);
};

// Paints a widget's background in the page colour, as the desktop's palette lets its texts be
// read on it (see PageColour), and again whenever the desktop's palette changes.
void SetPageBackground(QWidget* widget, unsigned rgb);
// The colour that stands for the page colour `rgb` on a desktop of that palette: `rgb` itself
// wherever the palette's window text reads well on it, else the same hue as dark as the
// palette's window.
QColor PageColour(unsigned rgb, const QPalette& desktop);
// How far apart two colours are to the eye: 1 for the same lightness, 21 for black on white.
double ContrastRatio(const QColor& first, const QColor& second);
// The 15-point title font of a wizard page.
QFont PageTitleFont();
// Sets the Tab order of the inputs `page` lays out to the order of its layouts: boxes in their
// direction, grids row by row, a group box's or container's inputs together where it stands. Inputs
// outside any layout keep their place. Text boxes of several lines pass Tab on rather than type it.
void FollowLayoutInTabOrder(QWidget* page);
// The first input of `page` in that order that takes the focus now (shown and enabled); null for none.
QWidget* FirstTabStop(QWidget* page);
