// The initial-setup host: seven tabs under the title, Close and Help at the bottom.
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

// The host's Close and Help buttons. A page of its own so that the view's language change
// re-translates them with every other page.
class CInitialSetupButtons : public CSetupTabPage {
public:
    explicit CInitialSetupButtons(QWidget* parent) : CSetupTabPage(Step::None, "IDD_INITIAL_SETUP", parent)
    {
        setObjectName("IDD_INITIAL_SETUP_BUTTONS");
        auto* close = MakeButton<QPushButton>("IDC_BTN_CLOSE");
        auto* help = MakeButton<CImageButton>("IDC_BTN_HELP");
        help->LoadIcon(kHelpIcon, 16, 16);
        ToStartButton()->hide();
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addStretch(1);
        layout->addWidget(help);
        layout->addWidget(close);
        connect(close, &QPushButton::clicked, this, [this] { CloseProgram(this); });
        connect(help, &QPushButton::clicked, this, [this] { ShowHelp(this); });
        OnInitDialog();
    }
};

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
    if (auto* layout = qobject_cast<QVBoxLayout*>(host->layout())) layout->addWidget(new CInitialSetupButtons(host));
    return host;
}

void RegisterSetupPages()
{
    for (const StepPage& page : kPages) RegisterStepPage(page.step, page.make);
}
