// The wizard view: the header panel above the twelve wizard pages, one page shown at a time.
#pragma once

#include <QWidget>
#include <map>
#include <string>

class CBaseDialog;
class CTabHost;
class CDlgProgramPanel;
class CNavigationView;

class CVeskView : public QWidget {
    Q_OBJECT
public:
    explicit CVeskView(QWidget* parent = nullptr);
    ~CVeskView() override;

    // Creates header panel and pages, lays them out and shows the central-database page (310).
    void CreatePages();
    // Hides the old step's page and selects the new step's tree item, which shows its page.
    void SwitchPage(int oldStep, int newStep, int subIndex);
    // Hides every page, then shows the step's page (and the tab for a tab host).
    void ShowStep(int step, int subIndex);
    // Re-translates the navigation pane, the header panel, every registered page and tab host.
    void OnLanguageChanged(const std::string& language);
    void LoadCentralDbInfo();
    void SaveCentralDbInfo();
    void LayoutPages();

    void SetNavigationPane(CNavigationView* pane) { navigation_ = pane; }
    CNavigationView* NavigationPane() const { return navigation_; }
    CDlgProgramPanel* ProgramPanel() const { return panel_; }
    // The page widget of a step (a CBaseDialog or a CTabHost); null for an unknown step.
    QWidget* StepPage(int step) const;
    // The step whose page is shown; 0 when none is.
    int ShownStep() const;

    // The central-database page's connection texts (the page edits them; the password is plain).
    std::string HostAddress, User, Pwd, DbName;

    // The steps in the order in which their pages are made and hidden.
    static const int kStepOrder[12];

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void HideStepPage(int step);
    CDlgProgramPanel* panel_ = nullptr;
    std::map<int, QWidget*> pages_;
    CNavigationView* navigation_ = nullptr;  // not owned
};

// The page of every wizard step: made here so that the page issues replace one line each.
QWidget* CreateStepPage(int step, CVeskView* view);

// A page library makes a step's page in place of the shell's own: registered before the view
// makes its pages (the program does so at start).
using StepPageMaker = QWidget* (*)(CVeskView* view);
void RegisterStepPage(int step, StepPageMaker maker);
