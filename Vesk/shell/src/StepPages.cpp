// The page of every wizard step. Steps whose pages come later show what they will hold.
#include "VeskShell/Pages.h"
#include "VeskShell/ReportsDialog.h"
#include "VeskShell/Steps.h"
#include "VeskShell/VeskView.h"

#include <algorithm>
#include <iterator>
#include <map>

namespace {

// What a step's or tab's page will hold, for the shell's own page of a step no page library has
// registered; its title is the step's tree caption.
struct LaterText {
    // MakeOwnPage searches on this and takes the first match, so a second entry for the same step
    // would never be shown.
    Step id;
    // Goes to the placeholder page together with `english`, beside the caption pair from the step
    // table, which makes the title.
    const char* key;
    const char* english;
};
// The order here is free, since entries are found by id. The steps that hold tabs have no entry
// because CreateStepPage builds a tab host for them, and neither has the reports tab, which has a
// real page.
constexpr LaterText kLaterTexts[] = {
    {Step::CentralDb, "IDS_PAGE_LATER_CONN_CENTRAL_DB",
     "Welcome. Here you will connect to the central database and choose the customer, the furnace and the survey "
     "number. This page is not part of this version yet: choose a step in the navigation pane to look around."},
    {Step::Welcome, "IDS_PAGE_LATER_WELCOME",
     "Here you will describe the survey: customer, furnace, survey date, engineers and the next survey's due date. "
     "This page is not part of this version yet."},
    {Step::DataSource, "IDS_PAGE_LATER_DATA_SOURCE",
     "Here you will choose where the recorded temperatures come from (history files or an archive), the instrument, "
     "the batch and the report period, and check the data. Not part of this version yet."},
    {Step::Setpoints, "IDS_PAGE_LATER_SETPOINTS",
     "Here you will enter the setpoints with their tolerances and colours. Not part of this version yet."},
    {Step::ThermalImages, "IDS_PAGE_LATER_THERMAL_IMAGES",
     "Here you will add thermal images to the report. Not part of this version yet."},
    {Step::StabilityCriteria, "IDS_PAGE_LATER_STABILITY",
     "Here you will set how the stable period of each setpoint is found. Not part of this version yet."},
    {Step::Printing, "IDS_PAGE_LATER_PRINTING",
     "Here you will create, generate, preview and upload the survey report. Not part of this version yet."},
    {Step::Bac5621Analysis, "IDS_PAGE_LATER_BAC5621",
     "Here you will set up the BAC5621 analysis. Not part of this version yet."},
    {Step::CompanyDetailsTab, "IDS_PAGE_LATER_COMPANY_DETAILS",
     "Here you will enter your company's name and address as the reports show them. Not part of this version yet."},
    {Step::LocalizationTab, "IDS_PAGE_LATER_LOCALIZATION",
     "Here you will choose the language of the program and of the reports, the date and time formats and the "
     "temperature unit. Not part of this version yet."},
    {Step::LogoManagementTab, "IDS_PAGE_LATER_LOGO_MANAGEMENT",
     "Here you will choose the logos and the footer of the report pages. Not part of this version yet."},
    {Step::SetupNotesTab, "IDS_PAGE_LATER_IS_SETUP_NOTES",
     "Here you will keep the preset setup notes that every survey can offer. Not part of this version yet."},
    {Step::SurveyEngineersTab, "IDS_PAGE_LATER_SURVEY_ENGINEERS",
     "Here you will keep the names of the survey engineers. Not part of this version yet."},
    {Step::ProfilesTab, "IDS_PAGE_LATER_PROFILES",
     "Here you will load, save, edit and exchange survey profiles, also with the central database and other PCs. Not "
     "part of this version yet."},
    {Step::SurveyChannelsTab, "IDS_PAGE_LATER_SURVEY_CHANNELS",
     "Here you will assign the survey thermocouples to the recorder channels. Not part of this version yet."},
    {Step::ControlChannelsTab, "IDS_PAGE_LATER_CONTROL_CHANNELS",
     "Here you will assign the control thermocouples to their channels. Not part of this version yet."},
    {Step::InstrumentationTab, "IDS_PAGE_LATER_INSTRUMENTATION",
     "Here you will list the test instruments with their calibration dates. Not part of this version yet."},
    {Step::DetailSetupNotesTab, "IDS_PAGE_LATER_DDD_SETUP_NOTES",
     "Here you will write the setup notes of this survey. Not part of this version yet."},
    {Step::TcCorrectionsTab, "IDS_PAGE_LATER_TC_CORRECTIONS",
     "Here you will enter the thermocouple correction factors. Not part of this version yet."},
    {Step::RecorderCorrectionsTab, "IDS_PAGE_LATER_RECORDER_CORRECTIONS",
     "Here you will enter the recorder correction factors. Not part of this version yet."},
    {Step::TcLocationsTab, "IDS_PAGE_LATER_TC_LOCATIONS",
     "Here you will place the thermocouples in the furnace. Not part of this version yet."},
    {Step::EngineerCommentsTab, "IDS_PAGE_LATER_ENGINEER_COMMENTS",
     "Here you will write the engineer's comments for the report. Not part of this version yet."},
    {Step::CalvaneTrendsTab, "IDS_PAGE_LATER_CALVANE_TRENDS",
     "Here you will choose the trend charts of the report. Not part of this version yet."},
    {Step::EnergyTrendsTab, "IDS_PAGE_LATER_ENERGY_TRENDS",
     "Here you will choose the energy profile charts of the report. Not part of this version yet."},
};

// The shell's own page of a plain step or a tab: the reports tab is the shell's; every other says
// what it will hold.
CBaseDialog* MakeOwnPage(const StepRow& row)
{
    // Must come before the search: without it the reports tab, which has no entry in kLaterTexts,
    // would get a placeholder showing just its caption.
    if (row.id == Step::ReportsTab) {
        // Made without a parent, like the placeholder below; the caller must hand it to the view
        // or to a tab host.
        auto* reports = new CReportsDialog;
        reports->setObjectName(row.name);
        return reports;
    }
    const auto later = std::find_if(std::begin(kLaterTexts), std::end(kLaterTexts),
                                    [&row](const LaterText& text) { return text.id == row.id; });
    // A step without an entry shows its caption both as title and as text, so a row newly added to
    // the step table still gets a page.
    const LaterText text = later != std::end(kLaterTexts) ? *later : LaterText{row.id, row.key, row.english};
    // For Step::Setpoints the title is "Setpoint setup" from the row and the text is the one under
    // IDS_PAGE_LATER_SETPOINTS.
    auto* page = new CPlaceholderPage(TemplateId(row.id), row.key, row.english, text.key, text.english);
    page->setObjectName(row.name);
    return page;
}

// The map is built at the first call, so a registration made while another file's static objects
// are being set up finds it ready, whatever the order of that set-up.
std::map<Step, StepPageMaker>& Makers()
{
    static std::map<Step, StepPageMaker> makers;
    return makers;
}

}  // namespace

// A later registration for the same step replaces the earlier one. It must come before
// CreateStepPage is called for that step, as pages already made are not touched. A maker
// registered for a tab is not consulted: tab pages come from MakeOwnPage.
void RegisterStepPage(Step step, StepPageMaker maker) { Makers()[step] = maker; }

// Tries a registered maker first, then the shell's own page for a plain step, then a host filled
// with tabs. The page returned belongs to `view`, which deletes it with its other children.
QWidget* CreateStepPage(Step step, CVeskView* view)
{
    const StepRow* row = Steps::Find(step);
    // Null for an id the table lacks and for a tab: Step::ReportsTab, for example, has
    // Step::InitialSetup as its host and is made only along with it.
    if (row == nullptr || row->host != Step::None) return nullptr;
    // Looked up before the test for tabs, so a maker registered for a step with tabs replaces the
    // whole host, tabs included.
    if (const auto found = Makers().find(step); found != Makers().end()) {
        // The maker must return a page, as the result is used at once. Its object name is left to
        // the maker; the shell's own pages get theirs from the table.
        QWidget* made = found->second(view);
        made->setParent(view);
        return made;
    }
    if (!Steps::IsTabHost(step)) {
        CBaseDialog* page = MakeOwnPage(*row);
        page->setParent(view);
        return page;
    }
    auto* host = new CTabHost(step, row->key, row->english, view);
    host->setObjectName(row->name);
    // Tabs gives the ids in table order, and that is the order in which the tabs are added. Each
    // id was read from the table, so Find cannot return null here.
    for (Step tab : Steps::Tabs(step)) {
        const StepRow* tabRow = Steps::Find(tab);
        host->AddTab({MakeOwnPage(*tabRow), tabRow->key, tabRow->english});
    }
    return host;
}
