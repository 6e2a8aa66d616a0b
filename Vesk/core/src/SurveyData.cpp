// The survey definition and the session on the configuration database: opening it, selections and
// profiles.
#include "VeskCore/SurveyData.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <list>

#include "VeskCore/Migration.h"
#include "VeskCore/ProfileConversion.h"
#include "VeskCore/UiText.h"
#include "platform/diagnostics.h"
#include "platform/paths.h"
#include "platform/systemtime.h"
#include "platform/text.h"

void CSurveyReportDef::Reset()
{
    std::string retained = std::move(RetainedReportName);
    VeskReportDef::Reset();
    UILanguage.clear();
    Description.clear();
    RetainedReportName = std::move(retained);
    EngineerList.clear();
    GlobalSetupNotes.clear();
    DataSourceType = 0;
    IsDataByBatch = 0;
    SurveyDate = SYSTEMTIME{1970, 2, 0, 1, 0, 0, 0, 0};
}

std::string GetDataFolder()
{
    std::string folder = platform::DataFolder();
    return folder.empty() ? GetModuleFolder() : folder;
}

std::string GetModuleFolder() { return platform::ProgramFolder(); }

CSurveyData* CSurveyData::GetInstance()
{
    static CSurveyData* instance = new CSurveyData(GetDataFolder());
    return instance;
}

CSurveySession::CSurveySession(const std::string& dataFolder, CSurveyReportDef& def) { Open(dataFolder, def); }

CSurveySession::~CSurveySession() = default;

bool CSurveySession::CanWriteDb() const
{
    return ::access(dbFile_.c_str(), W_OK) == 0 && ::access(dataFolder_.c_str(), W_OK) == 0;
}

void CSurveySession::Open(const std::string& dataFolder, CSurveyReportDef& def)
{
    dataFolder_ = dataFolder;
    dbFile_ = platform::JoinPath(dataFolder, "vesk.data");
    dbStatus_ = VeskDb::DbInit(dataFolder);
    if (dbStatus_ != 0) {
        dbProblem_ = "The configuration database in " + dataFolder + " cannot be opened.";
        LoadLastStartProfile(def);
        return;
    }
    std::list<VeskDb::DbInfo> info;
    const bool infoRead = VeskDb::DbGetDbInfoList(&info) == 0;
    const int version = info.empty() ? 0 : info.front().Version;
    if (infoRead && version == 100) {
        VeskDb::DbShutdown(false);
        std::string problem;
        if (!MigrateDatabaseV1(dataFolder, &problem)) {
            dbStatus_ = 8;
            dbProblem_ = problem;
            platform::DiagnosticF("Vesk: %s\n", problem.c_str());
            return;
        }
        dbStatus_ = VeskDb::DbInit(dataFolder);
        if (dbStatus_ != 0) {
            dbProblem_ = "The migrated configuration database cannot be opened.";
            LoadLastStartProfile(def);
            return;
        }
    } else if (infoRead && !info.empty() && version != 200) {
        // A schema this program does not know.
        dbStatus_ = 8;
        dbProblem_ = "The configuration database has the unknown schema version " + std::to_string(version) + ".";
        VeskDb::DbShutdown(false);
        return;
    }
    // A damaged file, or another SQLite file, opens like an empty database: it is refused before
    // anything reads it as empty or writes to it.
    std::string damage;
    if (VeskDb::DbCheckDatabase(&damage) != 0) {
        dbStatus_ = 8;
        dbDamage_ = damage.empty() ? std::string("?") : damage;
        dbProblem_ = "The configuration database " + dbFile_ + " is damaged: " + dbDamage_;
        platform::DiagnosticF("Vesk: %s\n", dbProblem_.c_str());
        VeskDb::DbShutdown(false);
        return;
    }
    if (info.empty()) {
        // Sound tables without their version row: not a database this program wrote.
        dbStatus_ = 8;
        dbProblem_ = "The configuration database has the unknown schema version 0.";
        VeskDb::DbShutdown(false);
        return;
    }
    // Layout rows and schema the program ships changed since this data folder was made: its
    // missing upgrade steps run now, once, in one transaction. A file at the last step is not
    // written to; one from a later program is refused as a schema this program does not know.
    const VeskDb::DbUpgradeResult upgrade = VeskDb::DbUpgradeDatabase(VeskDb::DbShippedUpgradeSteps());
    if (upgrade.Outcome == VeskDb::DbUpgradeOutcome::Newer || upgrade.Outcome == VeskDb::DbUpgradeOutcome::Failed) {
        dbStatus_ = 8;
        dbProblem_ = upgrade.Outcome == VeskDb::DbUpgradeOutcome::Newer
                         ? "The configuration database has the unknown schema version " + std::to_string(version) +
                               "." + std::to_string(upgrade.FromStep) + "."
                         : "The configuration database " + dbFile_ + " cannot be upgraded: " + upgrade.Problem;
        platform::DiagnosticF("Vesk: %s\n", dbProblem_.c_str());
        VeskDb::DbShutdown(false);
        return;
    }
    LoadLastStartProfile(def);
}

void CSurveySession::LoadLastStartProfile(CSurveyReportDef& def)
{
    if (lastStartLoaded_) return;
    VeskDb::LastStartData last;
    VeskDb::DbGetLastStartData(&last, 1);
    // A profile deleted or renamed since the last close would leave a nameless, empty survey.
    VeskDb::Profile stored;
    LoadProfile(!last.Profile.empty() && FindProfile(last.Profile, stored) ? last.Profile : "default", def);
    DisplayLanguage = profile_.UiLanguage;
    lastStartLoaded_ = true;
}

// ---- selections ---------------------------------------------------------------------------------

void CSurveySession::SetSelectedCustomer(const SelectedCustomer& customer)
{
    customer_ = std::make_unique<SelectedCustomer>(customer);
}

void CSurveySession::SetSelectedAppliance(const SelectedAppliance& appliance)
{
    appliance_ = std::make_unique<SelectedAppliance>(appliance);
}

void CSurveySession::SetSelectedSatNumber(const std::string& number) { satNumber_ = std::make_unique<std::string>(number); }

void CSurveySession::SetSelectedSatDate(const std::string& date) { satDate_ = std::make_unique<std::string>(date); }

namespace {

template <class T>
bool CopyOut(const std::unique_ptr<T>& held, T& out)
{
    if (!held) return false;
    out = *held;
    return true;
}

}  // namespace

bool CSurveySession::GetSelectedCustomer(SelectedCustomer& out) const { return CopyOut(customer_, out); }
bool CSurveySession::GetSelectedAppliance(SelectedAppliance& out) const { return CopyOut(appliance_, out); }
bool CSurveySession::GetSelectedSatNumber(std::string& out) const { return CopyOut(satNumber_, out); }
bool CSurveySession::GetSelectedSatDate(std::string& out) const { return CopyOut(satDate_, out); }

void CSurveySession::ClearSelections()
{
    customer_.reset();
    appliance_.reset();
    satNumber_.reset();
    satDate_.reset();
}

// ---- profiles -----------------------------------------------------------------------------------

bool CSurveySession::FindProfile(const std::string& name, VeskDb::Profile& out)
{
    std::list<VeskDb::Profile> rows;
    if (VeskDb::DbGetProfileList(&rows) != 0) return false;
    for (VeskDb::Profile& row : rows) {
        if (VeskDb::ProfileNamesMatch(row.Name, name)) {
            out = row;
            return true;
        }
    }
    return false;
}

void CSurveySession::LoadProfile(const std::string& name, CSurveyReportDef& def)
{
    if (FindProfile(name, profile_)) VeskDb::DbBindProfile(&profile_);
    profileLeft_ = false;
    ApplyProfile(def);
    // The survey is the stored profile now, whichever way it came to be loaded (another profile
    // chosen, a new one added, the current one deleted): nothing of it is left to save.
    ClearModified();
    // The loaded profile's report language and formats hold for the next report at once, not
    // only after the localization tab has been applied.
    ApplyReportFormats(def);
    ClearSelections();
    CUiLexicon::GetInstance()->SetLanguage(profile_.UiLanguage);
    if (languageChanged_) {
        DisplayLanguage = profile_.UiLanguage;
        languageChanged_(DisplayLanguage);
    }
    // Another profile under the same flag still changes the name the window shows.
    if (stateChanged_) stateChanged_();
}

void CSurveySession::ApplyProfile(CSurveyReportDef& def)
{
    ProfileToReportDef(def, profile_);
    for (CSurveyReportDef::DataSource* source : {&def.DataSource1, &def.DataSource2}) {
        ResolvedArchive& archive = resolvedArchives_[source == &def.DataSource1 ? 0 : 1];
        archive = {};
        const std::filesystem::path path(source->CustomArchive);
        if (!source->CustomArchive.empty() && path.is_relative() && !dataFolder_.empty()) {
            archive.stored = source->CustomArchive;
            archive.resolved = (std::filesystem::path(dataFolder_) / path).lexically_normal().string();
            source->CustomArchive = archive.resolved;
        }
    }
}

int CSurveySession::SaveProfile(VeskDb::Profile& profile, const CSurveyReportDef& def)
{
    ReportDefToProfile(profile, def);
    // A folder resolved on loading and not changed since is stored as the profile held it: the
    // profile goes on naming it relative to whichever data folder it is used with, here, on
    // another PC, or after the data folder moved.
    for (unsigned int i = 0; i < profile.DataSourceArray.GetCount(); ++i) {
        VeskDb::DataSource* row = profile.DataSourceArray.GetAt(i).Get();
        using Source = CSurveyReportDef::DataSource;
        if (row == nullptr || (row->Type != Source::TYPE_DS1 && row->Type != Source::TYPE_DS2)) continue;
        const ResolvedArchive& archive = resolvedArchives_[row->Type == Source::TYPE_DS1 ? 0 : 1];
        if (!archive.resolved.empty() && row->CustomArchive == archive.resolved) row->CustomArchive = archive.stored;
    }
    // Stored cut, a picture's path would name no file and a text would lose its end without a word:
    // such a survey is not saved, and the user is told which text to shorten.
    textNotKept_.clear();
    const std::string* tooLong = ProfileTextNotKept(profile);
    for (const std::string& note : def.GlobalSetupNotes)
        if (tooLong == nullptr && note.size() > kProfileTextBytes) tooLong = &note;
    if (tooLong != nullptr) {
        textNotKept_ = *tooLong;
        return kProfileTextTooLong;
    }
    // One transaction: a failed save keeps the stored profile as it was and leaves no rows of a
    // half-saved one behind. The profile of that name is replaced, looked up under the write
    // lock: another program sharing the database, or another PC, may have stored it meanwhile
    // under a new key, and replacing by the key loaded would add a second profile of the name.
    const int rc = profile.Name.empty() ? VeskDb::DbReplaceProfile(profile.PK_Id, &profile)
                                        : VeskDb::DbStoreProfileByName(&profile, nullptr);

    // The notes as a whole too: a failure keeps the stored ones instead of deleting them.
    const std::list<std::string> notes(def.GlobalSetupNotes.begin(), def.GlobalSetupNotes.end());
    const int notesRc = VeskDb::DbReplaceGlobalSetupNotes(&notes);
    return rc != 0 ? rc : notesRc;
}

int CSurveySession::SaveAsProfile(const std::string& name, const std::string& description,
                                  const CSurveyReportDef& def)
{
    // What the survey does not carry (the report name's text key) comes from the current profile;
    // the name decides which stored profile is written.
    VeskDb::Profile profile;
    profile.ReportNameTextKey = profile_.ReportNameTextKey;
    VeskDb::Profile stored;
    if (FindProfile(name, stored)) {
        profile.PK_Id = stored.PK_Id;
        profile.Name = stored.Name;
        profile.ReportNameTextKey = stored.ReportNameTextKey;
        profile.Description = description.empty() ? stored.Description : description;
    } else {
        profile.PK_Id = 0;
        profile.Name = name;
        profile.Description = description;
    }
    if (const int rc = SaveProfile(profile, def); rc != 0) return rc;
    if (FindProfile(profile.Name, stored)) {
        VeskDb::DbBindProfile(&stored);
        profile_ = stored;
    }
    profileLeft_ = false;
    ClearModified();
    if (stateChanged_) stateChanged_();
    return 0;
}

void CSurveySession::LeaveProfile()
{
    profileLeft_ = true;
    if (stateChanged_) stateChanged_();
}

bool CSurveySession::AddProfile(const std::string& name, const std::string& description, CSurveyReportDef& def)
{
    std::list<VeskDb::Profile> rows;
    if (VeskDb::DbGetProfileList(&rows) != 0) return false;
    // Loading finds profiles without regard to case, so such a second name could never load.
    for (const VeskDb::Profile& row : rows)
        if (VeskDb::ProfileNamesMatch(row.Name, name)) return false;
    VeskDb::Profile profile;
    profile.Name = name;
    profile.Description = description;
    if (SaveProfile(profile, def) != 0) return false;
    LoadProfile(name, def);
    return true;
}
