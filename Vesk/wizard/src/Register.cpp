// The wizard's step pages for the shell's page factory.
#include "VeskWizard/Register.h"

#include "VeskShell/VeskView.h"
#include "VeskWizard/ChannelSetup.h"
#include "VeskWizard/DataSourcePage.h"
#include "VeskWizard/PrintingPage.h"
#include "VeskWizard/SetpointPage.h"
#include "VeskWizard/StabilityPage.h"
#include "VeskWizard/Trends.h"

namespace VeskWizard {

void RegisterPages()
{
    RegisterStepPage(CDlgDataSourceConf::kStepId, [](CVeskView*) -> QWidget* { return new CDlgDataSourceConf; });
    RegisterStepPage(334, [](CVeskView* view) -> QWidget* { return CreateChannelSetup(view); });
    RegisterStepPage(CDlgSetpointSetup::kStepId, [](CVeskView*) -> QWidget* { return new CDlgSetpointSetup; });
    RegisterStepPage(CDlgStabilityCriteria::kStepId, [](CVeskView*) -> QWidget* { return new CDlgStabilityCriteria; });
    RegisterDetailAndTrendPages();
    RegisterStepPage(CDlgPrinting::kStepId, [](CVeskView*) -> QWidget* { return new CDlgPrinting; });
}

}  // namespace VeskWizard
