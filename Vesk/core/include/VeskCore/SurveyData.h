// The survey being edited: the survey definition (a value), the database session that loads and
// saves it, and the program's object that holds both with the page shown.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/recording_clock.h"
#include "Tessel/VeskReportDef.h"
#include "VeskDb/VeskDb.h"

class CBaseDialog;  // a wizard page of the program; the core only keeps a pointer to it

// The survey definition every page edits: the report definition plus what only the wizard and
// the profile XML carry. Plain data: copied, compared and handed to the session to load or save.
class CSurveyReportDef : public ReportTessel::VeskReportDef {
public:
    CSurveyReportDef() { Reset(); }
    bool operator==(const CSurveyReportDef&) const = default;

    // Empties everything but RetainedReportName; the due date of the next survey becomes
    // 1970-02-01 00:00:00.000 (before 1971: "not set", so the welcome page proposes one).
    void Reset();

    std::string UILanguage;
    std::string Description;
    std::string RetainedReportName;  // last retained report opened or saved in this run
    std::vector<std::string> EngineerList;
    std::vector<std::string> GlobalSetupNotes;  // kept by the database outside every profile
    int DataSourceType = 0;
    int IsDataByBatch = 0;
};

// What SaveProfile answers when a text of the survey is longer than a profile keeps whole.
inline constexpr int kProfileTextTooLong = 5;

struct SelectedCustomer {
    std::string Name;
    std::string Address;
};

// An appliance as the central-database page copies it from the central database.
struct SelectedAppliance {
    std::string Id;
    std::string Manufacturer;
    std::string Model;
    std::string Serial;
    std::string Class;
    std::string InstrumentType;
    int FrequencyKey = 0;
};

// The data folder: platform::DataFolder(), or the program's own folder when there is none.
std::string GetDataFolder();
// The folder of the running program.
std::string GetModuleFolder();

// The session on the configuration database: its file and state, the survey's profile and the
// selections from the central database. It loads a profile into a survey definition and saves one
// from it; it holds no definition of its own. Made on the GUI thread; no lock of its own.
class CSurveySession {
public:
    // Opens (and when needed migrates) the configuration database in `dataFolder` and loads the
    // last-start profile into `def`.
    CSurveySession(const std::string& dataFolder, CSurveyReportDef& def);
    CSurveySession(const CSurveySession&) = delete;
    CSurveySession& operator=(const CSurveySession&) = delete;
    ~CSurveySession();

    bool IsDbOpen() const { return dbStatus_ == 0; }
    int GetDbStatus() const { return dbStatus_; }
    // Why the database is not open, for the user; empty when it is.
    const std::string& GetDbProblem() const { return dbProblem_; }
    // When the file was opened but found damaged or not a configuration database: what the check
    // found (the database's own words), else empty. The file is then left as it was.
    const std::string& GetDbDamage() const { return dbDamage_; }
    // The configuration database file this object opened or tried to open.
    const std::string& GetDbFile() const { return dbFile_; }
    // The folder of that file.
    const std::string& GetDbFolder() const { return dataFolder_; }
    // Whether this user may write the configuration database: the file, and its folder, where the
    // database keeps its journal while it writes. Open for reading, it still fails every save.
    bool CanWriteDb() const;

    void SetModified()
    {
        if (modified_) return;
        modified_ = true;
        if (stateChanged_) stateChanged_();
    }
    void ClearModified()
    {
        if (!modified_) return;
        modified_ = false;
        if (stateChanged_) stateChanged_();
    }
    bool IsModified() const { return modified_; }

    VeskDb::Profile& GetProfile() { return profile_; }
    const VeskDb::Profile& GetProfile() const { return profile_; }
    int GetProfileId() const { return profile_.GetId(); }

    void SetSelectedCustomer(const SelectedCustomer& customer);
    void SetSelectedAppliance(const SelectedAppliance& appliance);
    void SetSelectedSatNumber(const std::string& number);
    void SetSelectedSatDate(const std::string& date);
    bool GetSelectedCustomer(SelectedCustomer& out) const;
    bool GetSelectedAppliance(SelectedAppliance& out) const;
    bool GetSelectedSatNumber(std::string& out) const;
    bool GetSelectedSatDate(std::string& out) const;
    void ClearSelections();

    // Profiles (stored in the configuration database).
    // The first stored profile whose name equals `name` without regard to case (own columns).
    bool FindProfile(const std::string& name, VeskDb::Profile& out);
    // Loads that profile with its rows and applies it to `def`; an unknown name re-applies the
    // current one. Either way the survey is a stored profile again: the modified flag is cleared.
    void LoadProfile(const std::string& name, CSurveyReportDef& def);
    // Applies the loaded profile to `def`. A data source folder or archive the profile names by a
    // relative path lies below the data folder (the shipped sample's "samples/survey"): the
    // survey gets its full path.
    void ApplyProfile(CSurveyReportDef& def);
    // Writes `def` into `profile` and replaces the stored profile with it in one transaction, then
    // replaces the global setup notes. 0, the database's error code, or kProfileTextTooLong
    // (nothing stored) when a text is longer than the database keeps whole: GetTextNotKept then
    // gives it.
    int SaveProfile(VeskDb::Profile& profile, const CSurveyReportDef& def);
    // Adds a profile made of `def` and loads it into `def`. False (nothing stored) when a stored
    // profile has the same name without regard to case, or when storing fails.
    bool AddProfile(const std::string& name, const std::string& description, CSurveyReportDef& def);
    // Saves `def` as the profile `name` (the stored one of that name, found without regard to
    // case, is replaced; else a new one is added with `description`) and makes it the survey's
    // profile without applying it again: what the survey holds beyond a profile (report period,
    // stability starts) stays. 0, the database's error code, or kProfileTextTooLong.
    int SaveAsProfile(const std::string& name, const std::string& description, const CSurveyReportDef& def);
    // The survey was loaded from a retained report: it is that report, no longer the profile loaded
    // before, and a save must not write it over that profile unasked. Loading or saving a profile
    // makes it a profile's survey again.
    void LeaveProfile();
    bool BelongsToProfile() const { return !profileLeft_; }
    // The text that made the last save refuse with kProfileTextTooLong; empty after any other save.
    const std::string& GetTextNotKept() const { return textNotKept_; }

    // Called by LoadProfile with the profile's language once the program has its view (the view
    // translates its pages again); until one is set, LoadProfile leaves the UI language alone.
    void SetLanguageChangedHandler(std::function<void(const std::string&)> handler)
    {
        languageChanged_ = std::move(handler);
    }
    // Called when the modified flag turns on or off and when a profile has been loaded: what the
    // main window's title shows. May be called on any thread that marks the survey.
    void SetStateChangedHandler(std::function<void()> handler) { stateChanged_ = std::move(handler); }

    // The central-database connection as the central-database page entered it; Pwd is plain.
    std::string HostAddress;
    std::string User;
    std::string Pwd;
    std::string DbName;
    std::string DisplayLanguage;        // language the windows show now (the profile stores UILanguage)

private:
    void Open(const std::string& dataFolder, CSurveyReportDef& def);
    void LoadLastStartProfile(CSurveyReportDef& def);

    VeskDb::Profile profile_;
    bool profileLeft_ = false;  // loaded from a retained report since the last profile load or save
    std::string dataFolder_;
    // A data source's archive folder as the profile stores it (relative to the data folder) and
    // as ApplyProfile resolved it, by slot; empty when it was not resolved.
    struct ResolvedArchive {
        std::string stored;
        std::string resolved;
    };
    std::array<ResolvedArchive, 2> resolvedArchives_;
    bool modified_ = false;
    bool lastStartLoaded_ = false;
    std::unique_ptr<SelectedCustomer> customer_;
    std::unique_ptr<SelectedAppliance> appliance_;
    std::unique_ptr<std::string> satNumber_;
    std::unique_ptr<std::string> satDate_;
    int dbStatus_ = 0;
    std::string dbProblem_;
    std::string dbDamage_;
    std::string dbFile_;
    std::function<void(const std::string&)> languageChanged_;
    std::function<void()> stateChanged_;
    std::string textNotKept_;
};

// The one survey-data object of the program: the survey definition the pages edit, the session
// that loads and saves it, and the page shown. The session's calls that take a definition are
// offered here bound to this object's own. Made on the GUI thread; no lock of its own.
class CSurveyData : public CSurveyReportDef, public CSurveySession {
public:
    // The process-wide object, opened on the data folder on the first call; never destroyed.
    static CSurveyData* GetInstance();

    // Opens the session in `dataFolder` and loads the last-start profile. The program uses
    // GetInstance; tests make their own objects.
    explicit CSurveyData(const std::string& dataFolder) : CSurveySession(dataFolder, *this) {}

    // The survey definition alone, as a value to copy, compare or hand on.
    CSurveyReportDef& Definition() { return *this; }
    const CSurveyReportDef& Definition() const { return *this; }

    // Also makes the text the report number.
    void SetSelectedSatNumber(const std::string& number)
    {
        CSurveySession::SetSelectedSatNumber(number);
        ReportNumber = number;
    }
    void LoadProfile(const std::string& name) { CSurveySession::LoadProfile(name, *this); }
    void ApplyProfile() { CSurveySession::ApplyProfile(*this); }
    int SaveProfile(VeskDb::Profile& profile) { return CSurveySession::SaveProfile(profile, *this); }
    int SaveCurrentProfile() { return SaveProfile(GetProfile()); }
    bool AddProfile(const std::string& name, const std::string& description)
    {
        return CSurveySession::AddProfile(name, description, *this);
    }
    int SaveAsProfile(const std::string& name, const std::string& description)
    {
        return CSurveySession::SaveAsProfile(name, description, *this);
    }
    // What the survey is, for the window's title: the retained report it was loaded from, or its profile.
    std::string SurveyName() const { return BelongsToProfile() ? GetProfile().Name : RetainedReportName; }

    CBaseDialog* CurrentPage = nullptr;  // the page shown last; not owned
    // The clock the recording of the data source connected last was kept by, as its plug-in
    // handed it over: every page reads and shows the survey's times on it. Null before a Connect
    // (or for a source that cannot tell it).
    std::shared_ptr<const platform::RecordingClock> SourceClock;
};
