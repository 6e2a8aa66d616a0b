// The wizard's step pages for the shell's page factory.
#include "VeskWizard/Register.h"

#include "VeskShell/VeskView.h"
#include "VeskWizard/DataSourcePage.h"
#include "VeskWizard/TrendsPages.h"

namespace VeskWizard {

void RegisterPages()
{
    RegisterStepPage(CDlgDataSourceConf::kStepId, [](CVeskView*) -> QWidget* { return new CDlgDataSourceConf; });
    RegisterDetailAndTrendPages();
}

}  // namespace VeskWizard
