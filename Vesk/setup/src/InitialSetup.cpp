// The initial-setup host: seven tabs under the title, Help and Close at the bottom.
#include "VeskSetup/InitialSetup.h"
#include "VeskSetup/CentralDbPage.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "VeskShell/ReportsDialog.h"
#include "VeskShell/SmallWidgets.h"
#include "VeskShell/VeskView.h"
#include "VeskSetup/WelcomePage.h"
#include "VeskSetup/ProfilesTab.h"
#include "VeskSetup/CompanyAndLocalization.h"
#include "VeskSetup/LogoManagement.h"
#include "VeskSetup/NotesAndEngineers.h"

namespace {

QWidget* MakeHost(CVeskView* view) { return CreateInitialSetupHost(view); }

QWidget* MakeWelcome(CVeskView*)
{
    auto* page = new CDlgWelcomeDataEntry;
    page->setObjectName("IDD_WELCOME_DATA_ENTRY");
    return page;
}

QWidget* MakeCentral(CVeskView*) { return new CConnCentralDbDialog; }

struct StepPage {
    Step step;
    StepPageMaker make;
};

// The steps whose pages this library makes; the step table says where each stands.
constexpr StepPage kPages[] = {
    {Step::CentralDb, &MakeCentral},
    {Step::Welcome, &MakeWelcome},
    {Step::InitialSetup, &MakeHost},
};

}  // namespace

CTabHost* CreateInitialSetupHost(CVeskView* view)
{
    auto* host = new CTabHost(Step::InitialSetup, "INITIAL_SETUP", "Initial Setup", view);
    host->setObjectName("IDD_INITIAL_SETUP");
    host->AddTab({new CISCustomerDetails, "TAB_COMPANY_DETAILS", "Company details"});
    host->AddTab({new CISLocalization, "TAB_LOCALIZATION", "Localization"});
    host->AddTab({new CISLogoManagement, "TAB_LOGO_MANAGEMENT", "Logo management"});
    host->AddTab({new CISSetupNotes, "TAB_SETUP_NOTES", "Setup notes"});
    host->AddTab({new CISSurveyEngineers, "TAB_SURVEY_ENGINEERS", "Survey engineers"});
    host->AddTab({new CISProfile, "TAB_PROFILES", "Profiles"});
    auto* reports = new CReportsDialog;
    reports->setObjectName("IDD_IS_REPORTS");
    host->AddTab({reports, "TAB_REPORTS", "Reports"});
    // Close and Help under the tabs; each tab's own row leads back to the start.
    AddStepButtons(host, {.step = Step::InitialSetup, .order = {PageButton::Stretch, PageButton::Help, PageButton::Close}});
    return host;
}

void RegisterSetupPages()
{
    for (const StepPage& page : kPages) RegisterStepPage(page.step, page.make);
}
