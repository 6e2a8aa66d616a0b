// The step table: every step and tab page of the wizard, in the order of the navigation tree.
#include "VeskShell/Steps.h"

#include <algorithm>
#include <array>

namespace {

using S = Step;

// A tab's rows follow its step's row, in tab order. `made` numbers the steps in the order in which
// the view makes its pages: the initial setup is made third but listed last in the tree. The run of
// Next and Back is the steps marked inRun, in table order.
constexpr StepRow kRows[] = {
    {.id = S::CentralDb, .name = "IDD_CONN_CENTRAL_DB", .key = "CONN_TO_THE_CENTRAL_DATABASE",
     .english = "Connection to the Central Database", .made = 0},
    {.id = S::Welcome, .name = "IDD_WELCOME_DATA_ENTRY", .key = "WELCOME_DATA_ENTRY", .english = "Welcome Data Entry",
     .made = 1, .inRun = true},
    {.id = S::DataSource, .name = "IDD_DATA_SOURCE_CONF", .key = "DATA_SOURCE_CONFIGURATION",
     .english = "Data source configuration", .made = 3, .inRun = true},
    {.id = S::ChannelSetup, .name = "IDD_CHANNEL_SETUP", .key = "CHANNEL_SETUP", .english = "Channel setup", .made = 4,
     .inRun = true},
    {.id = S::SurveyChannelsTab, .host = S::ChannelSetup, .name = "IDD_CS_SURVEY_CHANNELS", .key = "SURVEY_CHANNELS",
     .english = "Survey channels"},
    {.id = S::ControlChannelsTab, .host = S::ChannelSetup, .name = "IDD_CS_CONTROL_CHANNELS",
     .key = "CONTROL_CHANNELS", .english = "Control channels"},
    {.id = S::Setpoints, .name = "IDD_SETPOINT_SETUP", .key = "SETPOINT_SETUP", .english = "Setpoint setup", .made = 5,
     .inRun = true},
    {.id = S::DetailData, .name = "IDD_DETAIL_DATA_ENTRY", .key = "DETAIL_DATA_ENTRY", .english = "Detail Data Entry",
     .made = 6, .inRun = true},
    {.id = S::InstrumentationTab, .host = S::DetailData, .name = "IDD_DDD_INSTRUMENTATION", .key = "INSTRUMENTATION",
     .english = "Instrumentation"},
    {.id = S::DetailSetupNotesTab, .host = S::DetailData, .name = "IDD_DDD_SETUP_NOTES", .key = "DDD_SETUP_NOTES",
     .english = "Setup notes"},
    {.id = S::TcCorrectionsTab, .host = S::DetailData, .name = "IDD_DDD_TC_CORRECTION_FACTORS",
     .key = "TC_CORRECTION_FACTORS", .english = "TC Correction factors"},
    {.id = S::RecorderCorrectionsTab, .host = S::DetailData, .name = "IDD_DDD_RECORDER_CORRECTION_FACTORS",
     .key = "RECORDER_CORRECTION_FACTORS", .english = "Recorder correction factors"},
    {.id = S::TcLocationsTab, .host = S::DetailData, .name = "IDD_DDD_TC_LOCATIONS", .key = "TC_LOCATIONS",
     .english = "TC Locations"},
    {.id = S::EngineerCommentsTab, .host = S::DetailData, .name = "IDD_DDD_ENGINEER_COMMENTS",
     .key = "ENGINEER_COMMENTS", .english = "Engineer comments"},
    {.id = S::StabilityCriteria, .name = "IDD_STABILITY_CRITERIA", .key = "STABILITY_CRITERIA",
     .english = "Stability criteria", .made = 7, .inRun = true},
    {.id = S::Bac5621Analysis, .name = "IDD_BAC5621_ANALYSIS", .key = "BAC5621_ANALYSIS", .english = "BAC5621 Analysis",
     .made = 8, .inRun = true},
    {.id = S::ThermalImages, .name = "IDD_THERMAL_IMAGES", .key = "THERMAL_IMAGES", .english = "Thermal images",
     .made = 9, .inRun = true},
    {.id = S::Printing, .name = "IDD_PRINTING", .key = "PRINTING", .english = "Printing", .made = 10, .inRun = true},
    {.id = S::TrendsSetup, .name = "IDD_TRENDS_SETUP", .key = "TRENDS_SETUP", .english = "Trends setup", .made = 11},
    {.id = S::CalvaneTrendsTab, .host = S::TrendsSetup, .name = "IDD_TS_CALVANE_TREND", .key = "CALVANE_TRENDS",
     .english = "Calvane trends"},
    {.id = S::EnergyTrendsTab, .host = S::TrendsSetup, .name = "IDD_TS_ENERGY_TREND", .key = "ENERGY_PROFILE_TRENDS",
     .english = "Energy profile trends"},
    {.id = S::InitialSetup, .name = "IDD_INITIAL_SETUP", .key = "INITIAL_SETUP", .english = "Initial Setup", .made = 2,
     .tabItems = true},
    {.id = S::CompanyDetailsTab, .host = S::InitialSetup, .name = "IDD_IS_CUSTOMER_DETAILS", .key = "COMPANY_DETAILS",
     .english = "Company Details"},
    {.id = S::LocalizationTab, .host = S::InitialSetup, .name = "IDD_IS_LOCALIZATION", .key = "LOCALIZATION",
     .english = "Localization"},
    {.id = S::LogoManagementTab, .host = S::InitialSetup, .name = "IDD_IS_LOGO_MANAGEMENT", .key = "LOGO_MANAGEMENT",
     .english = "Logo management"},
    {.id = S::SetupNotesTab, .host = S::InitialSetup, .name = "IDD_IS_SETUP_NOTES", .key = "SETUP_NOTES",
     .english = "Setup notes"},
    {.id = S::SurveyEngineersTab, .host = S::InitialSetup, .name = "IDD_IS_SURVEY_ENGINEERS", .key = "SURVEY_ENGINEERS",
     .english = "Survey engineers"},
    {.id = S::ProfilesTab, .host = S::InitialSetup, .name = "IDD_IS_PROFILES", .key = "PROFILES", .english = "Profiles"},
    {.id = S::ReportsTab, .host = S::InitialSetup, .name = "IDD_IS_REPORTS", .key = "REPORTS", .english = "Reports"},
};

// Step rows name no host and so rely on the default in StepRow being S::None.
constexpr bool IsStep(const StepRow& row) { return row.host == S::None; }

// Evaluated at compile time, because WellFormed needs it as an array size. The table has 12 steps,
// so `made` runs from 0 to 11.
constexpr int StepCount()
{
    int count = 0;
    for (const StepRow& row : kRows) count += IsStep(row) ? 1 : 0;
    return count;
}

// Every step has a place of its own in the view's order, and a tab none; every tab follows its
// step's row or a sibling's; ids are unique.
constexpr bool WellFormed()
{
    // One counter for each place in the view's order. There are as many places as steps, so when
    // no place is out of range or taken twice, none is left empty either.
    std::array<int, StepCount()> seen{};
    // The step whose tabs may follow. It starts as S::None, so a tab placed before the first step
    // fails the test of its host.
    Step group = S::None;
    for (std::size_t i = 0; i < std::size(kRows); ++i) {
        const StepRow& row = kRows[i];
        // S::None stands for "no such step" in the results below and for "no host" in the rows, so
        // it cannot also be the id of a row.
        if (row.id == S::None) return false;
        for (std::size_t j = 0; j < i; ++j)
            if (kRows[j].id == row.id) return false;
        if (IsStep(row)) {
            // The range is tested before `made` is used as an index. The increment yields the old
            // count: DataSource with 3 finds 0 and passes, and a second step with 3 would find 1
            // and fail.
            if (row.made < 0 || row.made >= StepCount() || seen[static_cast<std::size_t>(row.made)]++ != 0) return false;
            group = row.id;
        } else if (row.host != group || row.made != -1 || row.inRun || row.tabItems) {
            // A tab keeps `made` at -1 and stays out of the run, so Next and Back can land on
            // steps only.
            return false;
        }
    }
    return true;
}
// A bad table stops the build. ViewOrder relies on this, as it uses `made` as an index without a
// test of its own.
static_assert(WellFormed(), "the step table: unique ids, a place of its own for each step, tabs under their step");

}  // namespace

namespace Steps {

// The span refers to the constant table itself, so it and pointers to its rows stay valid for the
// whole run.
std::span<const StepRow> Table() { return kRows; }

// Returns a pointer into kRows, not a copy: Next and Back walk on from it to the neighbouring
// rows. S::None gives null, since WellFormed lets no row have that id.
const StepRow* Find(Step id)
{
    const auto found = std::find_if(std::begin(kRows), std::end(kRows), [id](const StepRow& row) { return row.id == id; });
    return found == std::end(kRows) ? nullptr : &*found;
}

// Built once, at the first call, and then shared. It begins CentralDb, Welcome, InitialSetup,
// DataSource: the initial setup has `made` 2 although its row comes after those of all other
// steps.
const std::vector<Step>& ViewOrder()
{
    static const std::vector<Step> order = [] {
        // S::None only fills the places until the loop writes them; WellFormed has proved that
        // each one is written.
        std::vector<Step> steps(StepCount(), S::None);
        for (const StepRow& row : kRows)
            if (IsStep(row)) steps[static_cast<std::size_t>(row.made)] = row.id;
        return steps;
    }();
    return order;
}

// Makes a new list at each call, in table order. It is empty for a step without tabs, for a tab
// and for an unknown id.
std::vector<Step> Tabs(Step step)
{
    std::vector<Step> tabs;
    // The test against S::None matters: steps have S::None as their host, so without it
    // Tabs(S::None) would return every step as a tab.
    for (const StepRow& row : kRows)
        if (row.host == step && step != S::None) tabs.push_back(row.id);
    return tabs;
}

bool IsTabHost(Step step) { return !Tabs(step).empty(); }

// Takes a step or a tab: ReportsTab gives InitialSetup, and Welcome gives itself. One look at the
// host is enough, as WellFormed allows only a step to be one.
Step StepOf(Step id)
{
    const StepRow* row = Find(id);
    if (row == nullptr) return S::None;
    return IsStep(*row) ? row->id : row->host;
}

// From a tab the search starts at its step: TcLocationsTab goes back to DetailData, passes over
// that step's tabs and gives StabilityCriteria. From Printing it gives S::None, as neither
// TrendsSetup nor InitialSetup is in the run.
Step Next(Step from)
{
    const StepRow* at = Find(StepOf(from));
    if (at == nullptr) return S::None;
    for (const StepRow* row = at + 1; row != std::end(kRows); ++row)
        if (row->inRun) return row->id;
    return S::None;
}

// Also works from a step outside the run: InitialSetup gives Printing. From Welcome it gives
// S::None, because only CentralDb stands before it and that is not in the run.
Step Back(Step from)
{
    const StepRow* at = Find(StepOf(from));
    if (at == nullptr) return S::None;
    // The pointer is moved inside the body, before the row is read, so the first row is still
    // looked at and the pointer never goes below it. From the first row the loop does not run at
    // all.
    for (const StepRow* row = at; row != std::begin(kRows);)
        if ((--row)->inRun) return row->id;
    return S::None;
}

// Gives Welcome, not the first row of the table, because CentralDb is outside the run.
Step ToStart()
{
    for (const StepRow& row : kRows)
        if (row.inRun) return row.id;
    return S::None;
}

}  // namespace Steps
