// The page of every wizard step. Steps whose pages come later show what they will hold.
#include "VeskShell/Pages.h"
#include "VeskShell/ReportsDialog.h"
#include "VeskShell/VeskView.h"

#include <map>

namespace {

// A page that comes later: its template id, object name, title and the text saying what it holds.
struct LaterPage {
    unsigned id;
    const char* name;
    const char* titleKey;
    const char* titleEnglish;
    const char* textKey;
    const char* textEnglish;
};

// Plain steps (the template id is the step id).
constexpr LaterPage kLaterSteps[] = {
    {310, "IDD_CONN_CENTRAL_DB", "CONN_TO_THE_CENTRAL_DATABASE", "Connection to the Central Database",
     "IDS_PAGE_LATER_CONN_CENTRAL_DB",
     "Welcome. Here you will connect to the central database and choose the customer, the furnace and the survey "
     "number. This page is not part of this version yet: choose a step in the navigation pane to look around."},
    {311, "IDD_WELCOME_DATA_ENTRY", "WELCOME_DATA_ENTRY", "Welcome Data Entry", "IDS_PAGE_LATER_WELCOME",
     "Here you will describe the survey: customer, furnace, survey date, engineers and the next survey's due date. "
     "This page is not part of this version yet."},
    {332, "IDD_DATA_SOURCE_CONF", "DATA_SOURCE_CONFIGURATION", "Data source configuration",
     "IDS_PAGE_LATER_DATA_SOURCE",
     "Here you will choose where the recorded temperatures come from (history files or an archive), the instrument, "
     "the batch and the report period, and check the data. Not part of this version yet."},
    {338, "IDD_SETPOINT_SETUP", "SETPOINT_SETUP", "Setpoint setup", "IDS_PAGE_LATER_SETPOINTS",
     "Here you will enter the setpoints with their tolerances and colours. Not part of this version yet."},
    {348, "IDD_THERMAL_IMAGES", "THERMAL_IMAGES", "Thermal images", "IDS_PAGE_LATER_THERMAL_IMAGES",
     "Here you will add thermal images to the report. Not part of this version yet."},
    {350, "IDD_STABILITY_CRITERIA", "STABILITY_CRITERIA", "Stability criteria", "IDS_PAGE_LATER_STABILITY",
     "Here you will set how the stable period of each setpoint is found. Not part of this version yet."},
    {351, "IDD_PRINTING", "PRINTING", "Printing", "IDS_PAGE_LATER_PRINTING",
     "Here you will create, generate, preview and upload the survey report. Not part of this version yet."},
    {364, "IDD_BAC5621_ANALYSIS", "BAC5621_ANALYSIS", "BAC5621 Analysis", "IDS_PAGE_LATER_BAC5621",
     "Here you will set up the BAC5621 analysis. Not part of this version yet."},
};

struct HostInfo {
    unsigned step;
    const char* name;
    const char* titleKey;
    const char* titleEnglish;
};
constexpr HostInfo kHosts[] = {
    {316, "IDD_INITIAL_SETUP", "INITIAL_SETUP", "Initial Setup"},
    {334, "IDD_CHANNEL_SETUP", "CHANNEL_SETUP", "Channel setup"},
    {340, "IDD_DETAIL_DATA_ENTRY", "DETAIL_DATA_ENTRY", "Detail Data Entry"},
    {352, "IDD_TRENDS_SETUP", "TRENDS_SETUP", "Trends setup"},
};

// Tabs of the hosts, by host step; the tab caption is the page title.
struct LaterTab {
    unsigned host;
    LaterPage page;
};
constexpr LaterTab kLaterTabs[] = {
    {316,
     {0, "IDD_IS_CUSTOMER_DETAILS", "COMPANY_DETAILS", "Company Details", "IDS_PAGE_LATER_COMPANY_DETAILS",
      "Here you will enter your company's name and address as the reports show them. Not part of this version yet."}},
    {316,
     {0, "IDD_IS_LOCALIZATION", "LOCALIZATION", "Localization", "IDS_PAGE_LATER_LOCALIZATION",
      "Here you will choose the language of the program and of the reports, the date and time formats and the "
      "temperature unit. Not part of this version yet."}},
    {316,
     {0, "IDD_IS_LOGO_MANAGEMENT", "LOGO_MANAGEMENT", "Logo management", "IDS_PAGE_LATER_LOGO_MANAGEMENT",
      "Here you will choose the logos and the footer of the report pages. Not part of this version yet."}},
    {316,
     {0, "IDD_IS_SETUP_NOTES", "SETUP_NOTES", "Setup notes", "IDS_PAGE_LATER_IS_SETUP_NOTES",
      "Here you will keep the preset setup notes that every survey can offer. Not part of this version yet."}},
    {316,
     {0, "IDD_IS_SURVEY_ENGINEERS", "SURVEY_ENGINEERS", "Survey engineers", "IDS_PAGE_LATER_SURVEY_ENGINEERS",
      "Here you will keep the names of the survey engineers. Not part of this version yet."}},
    {316,
     {331, "IDD_IS_PROFILES", "PROFILES", "Profiles", "IDS_PAGE_LATER_PROFILES",
      "Here you will load, save, edit and exchange survey profiles, also with the central database and other PCs. Not "
      "part of this version yet."}},
    {334,
     {0, "IDD_CS_SURVEY_CHANNELS", "SURVEY_CHANNELS", "Survey channels", "IDS_PAGE_LATER_SURVEY_CHANNELS",
      "Here you will assign the survey thermocouples to the recorder channels. Not part of this version yet."}},
    {334,
     {0, "IDD_CS_CONTROL_CHANNELS", "CONTROL_CHANNELS", "Control channels", "IDS_PAGE_LATER_CONTROL_CHANNELS",
      "Here you will assign the control thermocouples to their channels. Not part of this version yet."}},
    {340,
     {0, "IDD_DDD_INSTRUMENTATION", "INSTRUMENTATION", "Instrumentation", "IDS_PAGE_LATER_INSTRUMENTATION",
      "Here you will list the test instruments with their calibration dates. Not part of this version yet."}},
    {340,
     {0, "IDD_DDD_SETUP_NOTES", "DDD_SETUP_NOTES", "Setup notes", "IDS_PAGE_LATER_DDD_SETUP_NOTES",
      "Here you will write the setup notes of this survey. Not part of this version yet."}},
    {340,
     {0, "IDD_DDD_TC_CORRECTION_FACTORS", "TC_CORRECTION_FACTORS", "TC Correction factors",
      "IDS_PAGE_LATER_TC_CORRECTIONS",
      "Here you will enter the thermocouple correction factors. Not part of this version yet."}},
    {340,
     {0, "IDD_DDD_RECORDER_CORRECTION_FACTORS", "RECORDER_CORRECTION_FACTORS", "Recorder correction factors",
      "IDS_PAGE_LATER_RECORDER_CORRECTIONS",
      "Here you will enter the recorder correction factors. Not part of this version yet."}},
    {340,
     {0, "IDD_DDD_TC_LOCATIONS", "TC_LOCATIONS", "TC Locations", "IDS_PAGE_LATER_TC_LOCATIONS",
      "Here you will place the thermocouples in the furnace. Not part of this version yet."}},
    {340,
     {0, "IDD_DDD_ENGINEER_COMMENTS", "ENGINEER_COMMENTS", "Engineer comments", "IDS_PAGE_LATER_ENGINEER_COMMENTS",
      "Here you will write the engineer's comments for the report. Not part of this version yet."}},
    {352,
     {0, "IDD_TS_CALVANE_TREND", "CALVANE_TRENDS", "Calvane trends", "IDS_PAGE_LATER_CALVANE_TRENDS",
      "Here you will choose the trend charts of the report. Not part of this version yet."}},
    {352,
     {0, "IDD_TS_ENERGY_TREND", "ENERGY_PROFILE_TRENDS", "Energy profile trends", "IDS_PAGE_LATER_ENERGY_TRENDS",
      "Here you will choose the energy profile charts of the report. Not part of this version yet."}},
};

CPlaceholderPage* MakePage(const LaterPage& p) {
    auto* page = new CPlaceholderPage(p.id, p.titleKey, p.titleEnglish, p.textKey, p.textEnglish);
    page->setObjectName(p.name);
    return page;
}

std::map<int, StepPageMaker>& Makers() {
    static std::map<int, StepPageMaker> makers;
    return makers;
}

}  // namespace

void RegisterStepPage(int step, StepPageMaker maker) { Makers()[step] = maker; }

QWidget* CreateStepPage(int step, CVeskView* view) {
    if (const auto found = Makers().find(step); found != Makers().end()) {
        QWidget* made = found->second(view);
        made->setParent(view);
        return made;
    }
    for (const LaterPage& p : kLaterSteps) {
        if (static_cast<int>(p.id) != step) continue;
        CPlaceholderPage* page = MakePage(p);
        page->setParent(view);
        return page;
    }
    for (const HostInfo& h : kHosts) {
        if (static_cast<int>(h.step) != step) continue;
        auto* host = new CTabHost(h.step, h.titleKey, h.titleEnglish, view);
        host->setObjectName(h.name);
        for (const LaterTab& tab : kLaterTabs)
            if (tab.host == h.step) host->AddTab({MakePage(tab.page), tab.page.titleKey, tab.page.titleEnglish});
        if (step == 316) {
            auto* reports = new CReportsDialog;
            reports->setObjectName("IDD_IS_REPORTS");
            host->AddTab({reports, "REPORTS", "Reports"});
        }
        return host;
    }
    return nullptr;
}
