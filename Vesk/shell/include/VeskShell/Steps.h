// The wizard's steps and tab pages: one enumeration of their ids and one table from which the
// navigation tree, the view's page order and the pages' Next, Back and To start derive.
#pragma once

#include <span>
#include <vector>

// A page's id is its dialog template id; a step's id is the id of its page. The values are the
// ones the pages have always carried (the page registry finds pages by them).
enum class Step : int {
    None = 0,  // no step: nothing is shown, a button leads nowhere

    CentralDb = 310,  // connection to the central database; shown first after start
    Welcome = 311,    // welcome data entry; the first step of the wizard's run
    InitialSetup = 316,
    CompanyDetailsTab = 324,
    LocalizationTab = 327,
    LogoManagementTab = 328,
    SetupNotesTab = 329,
    SurveyEngineersTab = 330,
    ProfilesTab = 331,
    DataSource = 332,
    ChannelSetup = 334,
    SurveyChannelsTab = 335,
    ControlChannelsTab = 337,
    Setpoints = 338,
    DetailData = 340,
    InstrumentationTab = 341,
    DetailSetupNotesTab = 342,
    TcCorrectionsTab = 343,
    RecorderCorrectionsTab = 345,
    TcLocationsTab = 346,
    EngineerCommentsTab = 347,
    ThermalImages = 348,
    StabilityCriteria = 350,
    Printing = 351,  // the last step of the wizard's run
    TrendsSetup = 352,
    CalvaneTrendsTab = 353,
    EnergyTrendsTab = 354,
    Bac5621Analysis = 364,
    ReportsTab = 373,
};

// The id as the page protocol keeps it (CBaseDialog's template id).
constexpr unsigned TemplateId(Step step) { return static_cast<unsigned>(step); }

// One row of the step table: a step (a top-level item of the navigation tree, one page of the
// view) or a tab page of a tab-hosting step (a child item; its position among its host's rows is
// its tab index).
struct StepRow {
    Step id;
    Step host = Step::None;  // a tab's step; None for a step
    const char* name;        // object name of the page: its dialog resource name
    const char* key;         // lexicon key of the tree item, also the title of a page still to come
    const char* english;     // the item's English text
    int made = -1;           // a step's place in the view's order of making, hiding and re-translating
    bool inRun = false;      // a step of the wizard's run, which Next and Back walk
    bool tabItems = false;   // a tab host whose tab items a page switch selects by tab index
};

namespace Steps {

// Every row in the order of the navigation tree.
std::span<const StepRow> Table();
// The row of a step or tab; null for an id the table does not hold.
const StepRow* Find(Step id);
// The steps in the view's order (made, hidden and re-translated in it).
const std::vector<Step>& ViewOrder();
// The tab pages of a step in tab order; empty for a step without tabs.
std::vector<Step> Tabs(Step step);
bool IsTabHost(Step step);
// The step a tab page belongs to; a step itself for a step; None for an unknown id.
Step StepOf(Step id);

// Neighbours in the wizard's run, from a step or from one of its tabs: the nearest step of the run
// after or before it in the tree's order; None at either end or for an unknown id.
Step Next(Step from);
Step Back(Step from);
// Where every page's To start leads: the first step of the run.
Step ToStart();

}  // namespace Steps
