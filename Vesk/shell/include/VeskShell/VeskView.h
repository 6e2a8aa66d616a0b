// The wizard view: the header panel above the twelve wizard pages, one page shown at a time.
#pragma once

#include <QWidget>
#include <map>
#include <string>

#include "VeskShell/Steps.h"

class CBaseDialog;
class CTabHost;
class CDlgProgramPanel;
class CNavigationView;

class CVeskView : public QWidget {
    Q_OBJECT
public:
    explicit CVeskView(QWidget* parent = nullptr);
    ~CVeskView() override;

    // Creates header panel and pages in the view's order, lays them out and shows the first page
    // made (the central-database page).
    void CreatePages();
    // Hides the old step's page and selects the new step's tree item, which shows its page. A
    // switch from a page's own button leaves the keyboard in the new page's first input.
    void SwitchPage(Step oldStep, Step newStep, int subIndex);
    // Hides every page, then shows the step's page (and the tab for a tab host).
    void ShowStep(Step step, int subIndex);
    // Re-translates the navigation pane, the header panel, every registered page and tab host,
    // and the main window's own texts.
    void OnLanguageChanged(const std::string& language);
    void LoadCentralDbInfo();
    void SaveCentralDbInfo();
    void LayoutPages();

    void SetNavigationPane(CNavigationView* pane) { navigation_ = pane; }
    CNavigationView* NavigationPane() const { return navigation_; }
    CDlgProgramPanel* ProgramPanel() const { return panel_; }
    // The page widget of a step (a CBaseDialog or a CTabHost); null for an unknown step.
    QWidget* StepPage(Step step) const;
    // The step whose page is shown; None when none is.
    Step ShownStep() const;
    // The page shown: the shown step's page, or the page of a tab host's shown tab; null for none.
    CBaseDialog* ShownPage() const;
    // The keyboard focus to the first input of the page shown (the page itself when it has none).
    void FocusShownPage();

    // The room the header panel and the largest page need: below it the main window scrolls the
    // view rather than squeeze a page's fields over each other.
    QSize minimumSizeHint() const override;

    // The central-database page's connection texts (the page edits them; the password is plain).
    std::string HostAddress, User, Pwd, DbName;

signals:
    // A step's page was shown in place of the one before.
    void StepShown(Step step);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void HideStepPage(Step step);
    CDlgProgramPanel* panel_ = nullptr;
    std::map<Step, QWidget*> pages_;
    CNavigationView* navigation_ = nullptr;  // not owned
};

// The page of a step of the step table: the page a page library registered for it, else the
// shell's own page that says what the step will hold. Null for an id that is not a step.
QWidget* CreateStepPage(Step step, CVeskView* view);

// A page library makes a step's page in place of the shell's own: registered before the view
// makes its pages (the program does so at start).
using StepPageMaker = QWidget* (*)(CVeskView* view);
void RegisterStepPage(Step step, StepPageMaker maker);
