// The wizard's step pages for the shell's page factory, all in one place.
#include "VeskWizard/Register.h"

#include "VeskShell/VeskView.h"
#include "VeskWizard/Bac5621.h"
#include "VeskWizard/ChannelSetup.h"
#include "VeskWizard/DataSourcePage.h"
#include "VeskWizard/DetailTextLists.h"
#include "VeskWizard/PrintingPage.h"
#include "VeskWizard/SetpointPage.h"
#include "VeskWizard/StabilityPage.h"
#include "VeskWizard/ThermalImages.h"
#include "VeskWizard/Trends.h"

namespace VeskWizard {

namespace {

template <class Page>
QWidget* Make(CVeskView*)
{
    return new Page;
}

struct StepPage {
    Step step;
    StepPageMaker make;
};

// The wizard's steps whose pages this library makes; the step table says where each stands.
constexpr StepPage kPages[] = {
    {Step::DataSource, &Make<CDlgDataSourceConf>},
    {Step::ChannelSetup, [](CVeskView* view) -> QWidget* { return CreateChannelSetup(view); }},
    {Step::Setpoints, &Make<CDlgSetpointSetup>},
    {Step::DetailData, &Make<CDlgDetailDataEntry>},
    {Step::StabilityCriteria, &Make<CDlgStabilityCriteria>},
    {Step::Bac5621Analysis, &Make<CBAC5621AnalysisDialog>},
    {Step::ThermalImages, &Make<CDlgThermalImages>},
    {Step::Printing, &Make<CDlgPrinting>},
    {Step::TrendsSetup, &Make<CDlgTrendsSetup>},
};

}  // namespace

void RegisterPages()
{
    for (const StepPage& page : kPages) RegisterStepPage(page.step, page.make);
}

}  // namespace VeskWizard
