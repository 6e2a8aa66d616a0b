// The page protocol of the wizard: the page base, the page registry and the tab-hosting pages.
#pragma once

#include <QWidget>
#include <vector>

#include "VeskShell/Steps.h"

class CSurveyData;
class QTabBar;
class TabSpacingStyle;
class QLabel;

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
    // What the view calls: OnInitDialog and RetranslateTexts, quietly.
    void InitPage() { Quietly([this] { OnInitDialog(); }); }
    void TranslatePage() { Quietly([this] { RetranslateTexts(); }); }

    // Takes the survey data into the page; the view calls it once the page widget exists.
    virtual bool OnInitDialog();

    virtual void RetranslateTexts() {}
    // Records the page as the survey's current page, then LoadPage.
    virtual void OnShowPage();
    virtual void OnHidePage() { StorePage(); }
    virtual void LoadPage() {}
    virtual void StorePage() {}
    virtual void CloseDataConnection() {}

    // Shows a hidden page (loading it) or hides a shown page (storing it), quietly; nothing
    // otherwise.
    void ShowPage();
    void HidePage();

    bool changeTracking = true;

protected:
    void showEvent(QShowEvent* event) override;
    CSurveyData* surveyData_ = nullptr;  // not owned; null until OnInitDialog

private:
    unsigned templateId_;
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
    int count() const { return static_cast<int>(pages_.size()); }
    CBaseDialog* page(int index) const;
    int currentIndex() const;
    // Hides the shown tab page (it stores itself), then selects and shows the tab (it loads).
    void SelectTab(int index);
    // Hides the shown tab page.
    void HideCurrent();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void LayoutPages();
    void FitTabs();
    QTabBar* bar_;
    TabSpacingStyle* spacing_;  // the bar's style; owned by this control
    std::vector<CBaseDialog*> pages_;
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

    // Shows the host (when hidden) and the tab with that index (0 for an index out of range).
    void ShowTab(int index);
    // Hides the shown tab page (it stores itself) and the host.
    void HideHost();
    void TranslateTexts();

private:
    Step stepId_;
    const char* titleKey_;
    const char* titleEnglish_;
    QLabel* title_;
    CVeskTabCtrl* tabs_;
    std::vector<Tab> tabList_;
};

// The page of a step whose own page comes later: its title and what the page will hold.
class CPlaceholderPage : public CBaseDialog {
    Q_OBJECT
public:
    CPlaceholderPage(unsigned templateId, const char* titleKey, const char* titleEnglish, const char* textKey,
                     const char* textEnglish, QWidget* parent = nullptr);
    void RetranslateTexts() override;

private:
    const char* titleKey_;
    const char* titleEnglish_;
    const char* textKey_;
    const char* textEnglish_;
    QLabel* title_;
    QLabel* text_;
};

// Paints a widget's background in the page colour.
void SetPageBackground(QWidget* widget, unsigned rgb);
// The 15-point title font of a wizard page.
QFont PageTitleFont();
// Sets the Tab order of the inputs `page` lays out to the order of its layouts: boxes in their
// direction, grids row by row, a group box's or container's inputs together where it stands. Inputs
// outside any layout keep their place.
void FollowLayoutInTabOrder(QWidget* page);
