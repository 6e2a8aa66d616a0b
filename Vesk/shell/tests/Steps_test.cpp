// The step table: the wizard's run, the view's order and the tab hosts as the pages have them.
#include <gtest/gtest.h>

#include <vector>

#include "ShellFixture.h"
#include "VeskShell/Steps.h"

namespace {

using S = Step;

// Where Next and Back lead from each step, from a tab through its step, and from no step.
TEST(Steps, NextAndBackWalkTheRunInTheTreesOrder)
{
    // Next and Back are not always inverses. CentralDb leads on to Welcome, yet Back from Welcome
    // gives None, so the database step can be left but not re-entered by Back. A tab row must
    // match the row of its step: ControlChannelsTab gives Setpoints and DataSource just as
    // ChannelSetup does.
    const struct {
        Step from;
        Step next;
        Step back;
    } cases[] = {
        {S::CentralDb, S::Welcome, S::None},
        {S::Welcome, S::DataSource, S::None},
        {S::DataSource, S::ChannelSetup, S::Welcome},
        {S::ChannelSetup, S::Setpoints, S::DataSource},
        {S::ControlChannelsTab, S::Setpoints, S::DataSource},
        {S::Setpoints, S::DetailData, S::ChannelSetup},
        {S::DetailData, S::StabilityCriteria, S::Setpoints},
        {S::TcLocationsTab, S::StabilityCriteria, S::Setpoints},
        {S::StabilityCriteria, S::Bac5621Analysis, S::DetailData},
        {S::Bac5621Analysis, S::ThermalImages, S::StabilityCriteria},
        {S::ThermalImages, S::Printing, S::Bac5621Analysis},
        {S::Printing, S::None, S::ThermalImages},
        // Aside from the run: the trends lead back to the printing page.
        {S::TrendsSetup, S::None, S::Printing},
        {S::CalvaneTrendsTab, S::None, S::Printing},
        {S::EnergyTrendsTab, S::None, S::Printing},
        {S::None, S::None, S::None},
        {static_cast<Step>(999), S::None, S::None},
    };
    for (const auto& c : cases) {
        // The rows share these two lines, so the printed step is what tells which row failed;
        // EXPECT lets the later rows run after a failure.
        EXPECT_EQ(Steps::Next(c.from), c.next) << testing::PrintToString(c.from);
        EXPECT_EQ(Steps::Back(c.from), c.back) << testing::PrintToString(c.from);
    }
    // The start is Welcome, although CentralDb comes first in the view's order.
    EXPECT_EQ(Steps::ToStart(), S::Welcome);
}

TEST(Steps, TheViewMakesTheStepsInItsOwnOrder)
{
    // This order can't be derived by following Next: InitialSetup stands between Welcome and
    // DataSource, while Next goes from one straight to the other, and TrendsSetup comes after
    // Printing, where Next ends. Tabs have no entry of their own.
    const std::vector<Step> order{S::CentralDb,       S::Welcome,         S::InitialSetup,      S::DataSource,
                                  S::ChannelSetup,    S::Setpoints,       S::DetailData,        S::StabilityCriteria,
                                  S::Bac5621Analysis, S::ThermalImages,   S::Printing,          S::TrendsSetup};
    EXPECT_EQ(Steps::ViewOrder(), order);
}

TEST(Steps, TabHostsKnowTheirTabsInTabOrder)
{
    // The empty rows cover a plain step and None: for both, Tabs must be empty and IsTabHost
    // false.
    const struct {
        Step step;
        std::vector<Step> tabs;
    } cases[] = {
        {S::InitialSetup,
         {S::CompanyDetailsTab, S::LocalizationTab, S::LogoManagementTab, S::SetupNotesTab, S::SurveyEngineersTab,
          S::ProfilesTab, S::ReportsTab}},
        {S::ChannelSetup, {S::SurveyChannelsTab, S::ControlChannelsTab}},
        {S::DetailData,
         {S::InstrumentationTab, S::DetailSetupNotesTab, S::TcCorrectionsTab, S::RecorderCorrectionsTab,
          S::TcLocationsTab, S::EngineerCommentsTab}},
        {S::TrendsSetup, {S::CalvaneTrendsTab, S::EnergyTrendsTab}},
        {S::Printing, {}},
        {S::None, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Steps::Tabs(c.step), c.tabs) << testing::PrintToString(c.step);
        EXPECT_EQ(Steps::IsTabHost(c.step), !c.tabs.empty()) << testing::PrintToString(c.step);
        // StepOf must undo Tabs, so a tab listed under one host can't report another:
        // TcLocationsTab has to give DetailData.
        for (Step tab : c.tabs) EXPECT_EQ(Steps::StepOf(tab), c.step) << testing::PrintToString(tab);
    }
    // A step without tabs stands for itself, but a value outside the table gives None, not itself.
    EXPECT_EQ(Steps::StepOf(S::Printing), S::Printing);
    EXPECT_EQ(Steps::StepOf(static_cast<Step>(999)), S::None);
}

}  // namespace
