// The survey-data object: opening by schema version, last-start profile, selections, profiles.
#include "CoreFixture.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <list>
#include <vector>

#include "Localization/Localization.h"
#include "VeskCore/ConfigurationXml.h"
#include "VeskCore/ProfileConversion.h"
#include "VeskCore/SurveyData.h"
#include "platform/scoped_env.h"

using namespace core_test;

namespace {

// Stores a profile of that name with one setpoint and one engineer; returns its key.
int StoreProfile(const std::string& name, const std::string& customer)
{
    VeskDb::Profile p;
    p.Name = name;
    p.CustomerName = customer;
    p.UiLanguage = "Deutsch";
    p.SampleCount = 5;
    VeskDb::SharedPtr<VeskDb::Setpoint> sp(new VeskDb::Setpoint());
    sp.Get()->Value = 800;
    p.SetpointArray.Add(sp);
    VeskDb::SharedPtr<VeskDb::Engineer> eng(new VeskDb::Engineer());
    eng.Get()->Name = "Mara";
    p.EngineerArray.Add(eng);
    EXPECT_EQ(VeskDb::DbSaveProfile(&p), 0);
    return p.PK_Id;
}

class SurveyOpen : public DataFolder {};

TEST_F(SurveyOpen, Version200OpensAndLoadsTheLastStartProfile)
{
    BuildCurrent();
    ASSERT_EQ(VeskDb::DbInit(Folder()), 0);
    StoreProfile("default", "Default customer");
    StoreProfile("Shop", "Shop customer");
    VeskDb::DbShutdown(true);
    ExecSql(File("vesk.data"), "update LastStartData set Profile='SHOP' where PK_Id=1");

    CSurveyData survey(Folder());
    EXPECT_TRUE(survey.IsDbOpen());
    EXPECT_EQ(survey.CustomerName, "Shop customer");
    EXPECT_EQ(survey.GetProfile().Name, "Shop");
    EXPECT_EQ(survey.DisplayLanguage, "Deutsch");
    ASSERT_EQ(survey.SetpointList.size(), 1u);
    EXPECT_EQ(survey.EngineerList, std::vector<std::string>{"Mara"});
}

TEST_F(SurveyOpen, AnEmptyLastStartNameLoadsDefault)
{
    BuildCurrent();
    ASSERT_EQ(VeskDb::DbInit(Folder()), 0);
    StoreProfile("Other", "other");
    StoreProfile("default", "Default customer");
    VeskDb::DbShutdown(true);
    CSurveyData survey(Folder());
    EXPECT_EQ(survey.CustomerName, "Default customer");
}

TEST_F(SurveyOpen, UnknownVersionsAndAMissingVersionRowGiveEight)
{
    for (const char* sql : {"update DbInfo set Version=150", "delete from DbInfo"}) {
        veskdb_test::TempDir dir;
        veskdb_test::BuildDatabase(dir.File("vesk.data"));
        ASSERT_EQ(VeskDb::DbInit(dir.Path()), 0);
        StoreProfile("default", "Default customer");
        VeskDb::DbShutdown(true);
        ExecSql(dir.File("vesk.data"), sql);
        CSurveyData survey(dir.Path());
        EXPECT_EQ(survey.GetDbStatus(), 8) << sql;
        EXPECT_FALSE(survey.IsDbOpen());
        EXPECT_FALSE(survey.GetDbProblem().empty());
        EXPECT_EQ(survey.CustomerName, "") << "no profile is loaded";
        VeskDb::DbShutdown(true);
    }
}

TEST_F(SurveyOpen, AMissingDatabaseIsNotOpen)
{
    CSurveyData survey(Folder());
    EXPECT_EQ(survey.GetDbStatus(), 8);
    EXPECT_FALSE(survey.IsDbOpen());
}

// Damage done to a sound "vesk.data" that holds a profile.
struct Damage {
    const char* name;
    void (*apply)(const std::string& file);
};

void WriteBytes(const std::string& file, const std::string& bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

const Damage kDamages[] = {
    {"empty", [](const std::string& f) { WriteBytes(f, ""); }},
    {"garbage", [](const std::string& f) { WriteBytes(f, std::string(8192, '\x5a')); }},
    {"truncated", [](const std::string& f) { WriteBytes(f, ReadBytes(f).substr(0, ReadBytes(f).size() / 3)); }},
    {"zeroed page",
     [](const std::string& f) {
         // A page in the middle of the file: a table's b-tree page, not the header.
         std::string bytes = ReadBytes(f);
         const std::size_t page = 4096 * (bytes.size() / 4096 / 2);
         std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(page), bytes.begin() + static_cast<std::ptrdiff_t>(page + 4096), '\0');
         WriteBytes(f, bytes);
     }},
    {"missing table", [](const std::string& f) { ExecSql(f, "DROP TABLE Thermocouple"); }},
    {"missing column",
     [](const std::string& f) { ExecSql(f, "ALTER TABLE Setpoint RENAME COLUMN Value TO Worth"); }},
    {"another SQLite file",
     [](const std::string& f) {
         std::remove(f.c_str());
         ExecSql(f, "CREATE TABLE Notes (Id INTEGER PRIMARY KEY, Text TEXT); INSERT INTO Notes (Text) VALUES ('x');");
     }},
};

TEST_F(SurveyOpen, ADamagedDatabaseIsRefusedNamedAndLeftAsItIs)
{
    for (const Damage& damage : kDamages) {
        veskdb_test::TempDir dir;
        const std::string file = dir.File("vesk.data");
        veskdb_test::BuildDatabase(file);
        ASSERT_EQ(VeskDb::DbInit(dir.Path()), 0);
        StoreProfile("default", "Default customer");
        VeskDb::DbShutdown(true);
        damage.apply(file);
        const std::string before = ReadBytes(file);

        CSurveyData survey(dir.Path());
        EXPECT_FALSE(survey.IsDbOpen()) << damage.name;
        EXPECT_FALSE(survey.GetDbDamage().empty()) << damage.name;
        EXPECT_EQ(survey.GetDbFile(), file) << damage.name;
        EXPECT_NE(survey.GetDbProblem().find(file), std::string::npos) << damage.name;
        EXPECT_EQ(survey.CustomerName, "") << damage.name << ": nothing is read from it";
        EXPECT_EQ(ReadBytes(file), before) << damage.name << ": the file is left as it was";
        VeskDb::DbShutdown(true);
    }
}

// Damage to a copy of the shipped template that SQLite's own checks let through: the start refuses
// it all the same, names the file and what is wrong, and leaves it as it is, while the sound copy
// starts. A description index no longer matching a layout row (as a few flipped bits in the
// index's pages leave it) passes the quick check; a file one byte short passes even the integrity
// check, SQLite reading the missing byte as a zero (a layout row's "Trend.Setpoint" then reads
// "Trend.Setpoin").
TEST_F(SurveyOpen, AShippedCopyDamagedPastSqlitesChecksIsRefusedAtStart)
{
    const struct {
        const char* what;
        std::function<void(const std::string&)> damage;  // null: the sound copy
        std::string named;                                // a piece of the damage the start names
    } cases[] = {
        {"sound", nullptr, ""},
        {"an index out of step with its table",
         [](const std::string& file) {
             veskdb_test::UpdateBehindIndex(file, "IX_VeTextParam_Description",
                                            "update VeTextParam set Description='Tithe' where Description='Title'");
             ASSERT_EQ(veskdb_test::QueryText(file, "PRAGMA quick_check"), "ok");
         },
         "IX_VeTextParam_Description"},
        {"one byte short",
         [](const std::string& file) {
             std::filesystem::resize_file(file, std::filesystem::file_size(file) - 1);
             ASSERT_EQ(veskdb_test::QueryText(file, "PRAGMA integrity_check"), "ok");
         },
         "bytes long"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        veskdb_test::TempDir dir;
        const std::string file = dir.File("vesk.data");
        std::filesystem::copy_file(veskdb_test::TemplateFile(), file);
        if (c.damage) c.damage(file);
        if (HasFatalFailure()) return;
        const bool damaged = static_cast<bool>(c.damage);
        const std::string before = ReadBytes(file);

        CSurveyData survey(dir.Path());
        EXPECT_EQ(survey.IsDbOpen(), !damaged) << survey.GetDbProblem();
        EXPECT_EQ(survey.GetDbDamage().empty(), !damaged) << survey.GetDbDamage();
        if (damaged) {
            EXPECT_EQ(survey.GetDbFile(), file);
            EXPECT_NE(survey.GetDbProblem().find(file), std::string::npos) << survey.GetDbProblem();
            EXPECT_NE(survey.GetDbDamage().find(c.named), std::string::npos) << survey.GetDbDamage();
            EXPECT_EQ(ReadBytes(file), before) << "the file is left as it was";
        }
        VeskDb::DbShutdown(true);
    }
}

TEST_F(SurveyOpen, ASoundDatabasePassesTheCheck)
{
    BuildCurrent();
    ASSERT_EQ(VeskDb::DbInit(Folder()), 0);
    StoreProfile("default", "Default customer");
    VeskDb::DbShutdown(true);
    CSurveyData survey(Folder());
    EXPECT_TRUE(survey.IsDbOpen()) << survey.GetDbProblem();
    EXPECT_TRUE(survey.GetDbDamage().empty());
    std::string problem = "x";
    EXPECT_EQ(VeskDb::DbCheckDatabase(&problem), 0);
    EXPECT_EQ(problem, "");
}

TEST_F(SurveyOpen, Version100IsMigratedAndThenLoaded)
{
    BuildPrevious();
    ExecSql(File("vesk.data"),
            "insert into Profile (Name, CustomerName, UiLanguage) values ('default', 'Old customer', 'English');");
    CSurveyData survey(Folder());
    EXPECT_EQ(survey.GetDbStatus(), 0) << survey.GetDbProblem();
    EXPECT_EQ(survey.CustomerName, "Old customer");
    EXPECT_EQ(QueryInt(File("vesk.data"), "select Version from DbInfo"), 200);
    EXPECT_TRUE(veskdb_test::FileExists(File("vesk.data.v1")));
    EXPECT_FALSE(veskdb_test::FileExists(File("vesk.tmpl")));
}

class SurveyProfiles : public DataFolder {
protected:
    void SetUp() override
    {
        BuildCurrent();
        ASSERT_EQ(VeskDb::DbInit(Folder()), 0);
        StoreProfile("default", "Default customer");
        VeskDb::DbShutdown(true);
    }
    std::string Db() const { return File("vesk.data"); }
};

TEST_F(SurveyProfiles, NamesLoadWithoutRegardToCase)
{
    CSurveyData survey(Folder());
    StoreProfile("Second", "second");
    survey.LoadProfile("SECOND");
    EXPECT_EQ(survey.CustomerName, "second");
    survey.LoadProfile("DEFAULT");
    EXPECT_EQ(survey.GetProfile().Name, "default");
    EXPECT_EQ(survey.CustomerName, "Default customer");
}

TEST_F(SurveyProfiles, ALoadedProfilesReportFormatsHoldForTheNextReport)
{
    CSurveyData survey(Folder());
    VeskDb::Profile p;
    p.Name = "Fahrenheit";
    p.TemperatureUnit = "\xC2\xB0" "F";
    p.DateFormat = "dd.MM.yyyy";
    p.TimeFormat = "HH:mm";
    ASSERT_EQ(VeskDb::DbSaveProfile(&p), 0);
    survey.LoadProfile("Fahrenheit");
    EXPECT_EQ(Localization::GetInst()->GetTemperatureFormat(), "\xC2\xB0" "F");
    EXPECT_EQ(Localization::GetInst()->GetDataTemperatureFormat(), "\xC2\xB0" "F");
    EXPECT_EQ(Localization::GetInst()->GetDateFormatA(), "%d.%m.%Y");
    std::string shown;
    Localization::GetInst()->DateTimeToString(shown, SYSTEMTIME{2024, 3, 4, 14, 9, 5, 0, 0});
    EXPECT_EQ(shown, "14.03.2024 09:05");  // as the report prints it
    survey.LoadProfile("default");
    EXPECT_EQ(Localization::GetInst()->GetTemperatureFormat(), "\xC2\xB0" "C");
}

// A profile that names no report language, or one the lexicon does not hold, must not print
// every report text as its key. The shipped lexicon (beside the tests' working folder) sits in
// the data folder, as the first start puts it there, rather than whatever the home folder holds.
TEST_F(SurveyProfiles, AReportLanguageTheLexiconDoesNotHoldGivesEnglishTexts)
{
    std::filesystem::copy_file("Lexicon.mdb", File("Lexicon.mdb"));
    const platform::ScopedEnv dataFolder("VESK_DATA_DIR", Folder().c_str());
    CSurveyData survey(Folder());
    for (const std::string language : {"", "Klingon", "english"}) {
        VeskDb::Profile p;
        p.Name = "Language " + language;
        p.ReportLanguage = language;
        ASSERT_EQ(VeskDb::DbSaveProfile(&p), 0);
        survey.LoadProfile(p.Name);
        std::string text;
        Localization::GetInst()->TranslateRep(text, "ReportResult.Pass", "");
        EXPECT_EQ(text, "Pass") << "report language '" << language << "'";
    }
}

TEST_F(SurveyProfiles, AnUnknownNameKeepsTheCurrentProfileAndClearsSelections)
{
    CSurveyData survey(Folder());
    survey.SetSelectedCustomer({"C", "Street"});
    survey.SetSelectedSatNumber("1234");
    EXPECT_EQ(survey.ReportNumber, "1234");
    survey.CustomerName = "edited";
    survey.LoadProfile("nobody");
    EXPECT_EQ(survey.CustomerName, "Default customer");
    EXPECT_EQ(survey.GetProfile().SetpointArray.GetCount(), 1u) << "child rows are not read twice";
    EXPECT_EQ(survey.SetpointList.size(), 1u);
    SelectedCustomer customer{"untouched", ""};
    EXPECT_FALSE(survey.GetSelectedCustomer(customer));
    EXPECT_EQ(customer.Name, "untouched");
    std::string number = "untouched";
    EXPECT_FALSE(survey.GetSelectedSatNumber(number));
    EXPECT_EQ(number, "untouched");
}

TEST_F(SurveyProfiles, SavingTwiceLeavesOneProfileAndNoOrphanRows)
{
    CSurveyData survey(Folder());
    const int first = survey.GetProfileId();
    survey.CustomerName = "changed";
    survey.TcList.push_back({});
    survey.TemperatureRangeList.push_back({100, 200, "X", 5, -5});
    survey.EnergyTrendList = {"P1", "P2"};
    ASSERT_EQ(survey.SaveCurrentProfile(), 0);
    const int second = survey.GetProfileId();
    ASSERT_EQ(survey.SaveCurrentProfile(), 0);
    EXPECT_NE(survey.GetProfileId(), second);
    EXPECT_NE(second, first);
    EXPECT_EQ(QueryInt(Db(), "select count(*) from Profile where Name='default'"), 1);
    EXPECT_EQ(QueryText(Db(), "select CustomerName from Profile"), "changed");
    EXPECT_EQ(QueryInt(Db(), "select count(*) from Thermocouple"), 1);
    EXPECT_EQ(QueryInt(Db(), "select count(*) from EnergyTrendLine"), 2);
    EXPECT_EQ(OrphanRows(Db()), 0);
}

// The profile being edited may be stored meanwhile by another program on this PC that shares the
// database, or by another PC: it is then kept under a new key. Saving the survey replaces the
// profile of its name; it added a second profile of that name before, which the next start and
// the profile list took for the profile instead of the one just saved.
TEST_F(SurveyProfiles, SavingAfterAnotherProgramStoredTheProfileKeepsOneOfItsName)
{
    CSurveyData survey(Folder());
    VeskDb::Profile theirs;
    theirs.Name = "default";
    theirs.CustomerName = "stored by another program";
    ASSERT_EQ(VeskDb::DbStoreProfileByName(&theirs, nullptr), 0);
    ASSERT_NE(theirs.PK_Id, survey.GetProfileId());

    survey.CustomerName = "saved here";
    ASSERT_EQ(survey.SaveCurrentProfile(), 0);
    EXPECT_EQ(QueryInt(Db(), "select count(*) from Profile where Name='default'"), 1);
    EXPECT_EQ(QueryText(Db(), "select CustomerName from Profile where Name='default'"), "saved here");
    EXPECT_EQ(QueryInt(Db(), "select PK_Id from Profile where Name='default'"), survey.GetProfileId());
    EXPECT_EQ(OrphanRows(Db()), 0);
}

TEST_F(SurveyProfiles, AFailedSaveKeepsTheStoredProfile)
{
    CSurveyData survey(Folder());
    const int id = survey.GetProfileId();
    ExecSql(Db(), "create trigger refuse before insert on TrendLine begin select raise(abort, 'refused'); end;");
    survey.CustomerName = "lost";
    survey.TrendLineList.push_back({});
    EXPECT_NE(survey.SaveCurrentProfile(), 0);
    EXPECT_EQ(QueryInt(Db(), "select count(*) from Profile"), 1);
    EXPECT_EQ(QueryInt(Db(), "select PK_Id from Profile"), id);
    EXPECT_EQ(QueryText(Db(), "select CustomerName from Profile"), "Default customer");
    EXPECT_EQ(QueryInt(Db(), "select count(*) from Setpoint"), 1);
    EXPECT_EQ(OrphanRows(Db()), 0);
}

TEST_F(SurveyProfiles, SavingReplacesTheGlobalSetupNotesEvenWithNone)
{
    ExecSql(Db(), "insert into GlobalSetupNote (Value) values ('a'), ('b');");
    CSurveyData survey(Folder());
    EXPECT_EQ(survey.GlobalSetupNotes.size(), 2u);
    survey.GlobalSetupNotes = {"c"};
    survey.SaveCurrentProfile();
    EXPECT_EQ(QueryText(Db(), "select group_concat(Value) from GlobalSetupNote"), "c");
    survey.GlobalSetupNotes.clear();
    survey.SaveCurrentProfile();
    EXPECT_EQ(QueryInt(Db(), "select count(*) from GlobalSetupNote"), 0);
}

TEST_F(SurveyProfiles, AFailedNotesReplacementKeepsTheStoredNotes)
{
    ExecSql(Db(), "insert into GlobalSetupNote (Value) values ('a'), ('b');");
    CSurveyData survey(Folder());
    ExecSql(Db(), "create trigger refuse before insert on GlobalSetupNote when new.Value='bad' "
                  "begin select raise(abort, 'refused'); end;");
    survey.GlobalSetupNotes = {"c", "bad"};
    EXPECT_NE(survey.SaveCurrentProfile(), 0);
    EXPECT_EQ(QueryText(Db(), "select group_concat(Value) from GlobalSetupNote"), "a,b");
}

TEST_F(SurveyProfiles, AddingANameThatDiffersOnlyInCaseIsRefused)
{
    CSurveyData survey(Folder());
    EXPECT_FALSE(survey.AddProfile("Default", "would never load"));
    EXPECT_FALSE(survey.AddProfile("default", "exists"));
    EXPECT_EQ(QueryInt(Db(), "select count(*) from Profile"), 1);

    survey.CustomerName = "for the new one";
    ASSERT_TRUE(survey.AddProfile("Kiln 2", "second kiln"));
    EXPECT_EQ(survey.GetProfile().Name, "Kiln 2");
    EXPECT_EQ(survey.GetProfile().Description, "second kiln");
    EXPECT_EQ(survey.CustomerName, "for the new one");
    EXPECT_EQ(QueryInt(Db(), "select count(*) from Profile"), 2);
}

TEST_F(SurveyProfiles, LoadingTellsTheViewTheLanguageOnceItHasOne)
{
    CSurveyData survey(Folder());
    std::string told;
    survey.DisplayLanguage = "before";
    survey.SetLanguageChangedHandler([&](const std::string& language) { told = language; });
    survey.LoadProfile("default");
    EXPECT_EQ(told, "Deutsch");
    EXPECT_EQ(survey.DisplayLanguage, "Deutsch");
}

TEST(SurveyReportDef, ResetKeepsTheRetainedReportNameAndMarksTheDueDateNotSet)
{
    CSurveyReportDef def;
    EXPECT_EQ(def.SurveyDate, (SYSTEMTIME{1970, 2, 0, 1, 0, 0, 0, 0}));
    EXPECT_EQ(def.SampleStep, 2);
    EXPECT_EQ(def.DimensionUnit, "m");
    def.RetainedReportName = "kept";
    def.Description = "gone";
    def.EngineerList = {"x"};
    def.IsDataByBatch = 1;
    def.Reset();
    EXPECT_EQ(def.RetainedReportName, "kept");
    EXPECT_EQ(def.Description, "");
    EXPECT_TRUE(def.EngineerList.empty());
    EXPECT_EQ(def.IsDataByBatch, 0);
}

// A data folder as the first start makes it: the shipped template copied in as "vesk.data". Its
// last-start row names no profile, so the program starts on the profile "default".
class FirstStart : public DataFolder {
protected:
    void SetUp() override { std::filesystem::copy_file(veskdb_test::TemplateFile(), File("vesk.data")); }
};

TEST_F(FirstStart, StartsOnTheShippedDefaultProfileWithItsFormatsAndLanguages)
{
    CSurveyData survey(Folder());
    ASSERT_TRUE(survey.IsDbOpen()) << survey.GetDbProblem();
    const VeskDb::Profile& profile = survey.GetProfile();
    EXPECT_EQ(profile.Name, "default");
    EXPECT_NE(survey.GetProfileId(), 0) << "a stored profile, not the empty record";
    EXPECT_EQ(survey.DisplayLanguage, "English");
    EXPECT_EQ(survey.UILanguage, "English");
    EXPECT_EQ(survey.ReportLanguage, "English");
    EXPECT_EQ(profile.ReportNameTextKey, "ReportName.Survey");
    EXPECT_EQ(survey.TemperatureUnit, "\xC2\xB0" "C");
    // Dates and times of the next report read as text, in the shipped formats.
    const SYSTEMTIME when{2024, 3, 0, 5, 14, 7, 9, 0};
    std::string date;
    std::string time;
    Localization::GetInst()->DateToString(date, when);
    Localization::GetInst()->TimeToString(time, when);
    EXPECT_EQ(date, "2024-03-05");
    EXPECT_EQ(time, "14:07:09");
    EXPECT_EQ(Localization::GetInst()->GetTemperatureFormat(), "\xC2\xB0" "C");

    // Neutral: nobody's customer, company or furnace, and nothing the wizard must fill first.
    for (const std::string* text : {&survey.CustomerName, &survey.CustomerAddress, &survey.CompanyName,
                                    &survey.CompanyAddress, &survey.ApplianceId, &survey.TestSpecification,
                                    &survey.DataSource1.CustomArchive, &survey.DataSource1.InstrumentName,
                                    &survey.TestInstrument.Model})
        EXPECT_EQ(*text, "");
    EXPECT_TRUE(survey.SetpointList.empty());
    EXPECT_TRUE(survey.TcList.empty());
    EXPECT_TRUE(survey.EngineerList.empty());
    EXPECT_EQ(survey.BAC5621Analysis.Enabled, 0) << "an analysis without thermocouple pairs holds up the wizard";
    EXPECT_EQ(survey.ReportContent & ReportTessel::content::kBac5621, 0);
}

// The profile the program was last closed on has been deleted or renamed since (from the profiles
// tab, from another PC, by a synchronisation): the program starts on "default", not on a nameless
// empty survey whose next save would store a profile without a name.
TEST_F(FirstStart, ALastStartProfileNoLongerStoredStartsOnDefault)
{
    ExecSql(File("vesk.data"), "update LastStartData set Profile='Furnace 9 (removed)'");
    ASSERT_EQ(QueryInt(File("vesk.data"), "select count(*) from LastStartData where Profile='Furnace 9 (removed)'"), 1);
    CSurveyData survey(Folder());
    ASSERT_TRUE(survey.IsDbOpen()) << survey.GetDbProblem();
    EXPECT_EQ(survey.GetProfile().Name, "default");
    EXPECT_NE(survey.GetProfileId(), 0);
    EXPECT_EQ(survey.DisplayLanguage, "English");
    EXPECT_EQ(survey.ReportLanguage, "English");
}

// Loading "default" after the sample leaves nothing of the sample behind: the profile's data
// sources and test instrument replace the sample's, which a profile without them would keep.
TEST_F(FirstStart, TheDefaultProfileLoadedAfterTheSampleKeepsNothingOfIt)
{
    CSurveyData survey(Folder());
    survey.LoadProfile("Sample survey");
    ASSERT_FALSE(survey.DataSource1.InstrumentName.empty());
    ASSERT_FALSE(survey.TestInstrument.Model.empty());
    survey.LoadProfile("default");
    EXPECT_EQ(survey.GetProfile().Name, "default");
    EXPECT_EQ(survey.CustomerName, "");
    EXPECT_EQ(survey.DataSource1, ReportTessel::VeskReportDef::DataSource{});
    EXPECT_EQ(survey.DataSource2.CustomArchive, "");
    EXPECT_EQ(survey.DataSource2.InstrumentName, "");
    EXPECT_EQ(survey.TestInstrument.Model, "");
    EXPECT_EQ(survey.TestInstrument.CalibrationCertExp, platform::kTimeNotSet);
    EXPECT_TRUE(survey.SetpointList.empty());
    EXPECT_TRUE(survey.TcList.empty());
    EXPECT_TRUE(survey.SetupNoteList.empty());
}

// The shipped template's sample profile, loaded, edited as the pages edit it, saved and loaded.
class ShippedProfileSaved : public DataFolder {
protected:
    void SetUp() override
    {
        std::filesystem::copy_file(veskdb_test::TemplateFile(), File("vesk.data"),
                                   std::filesystem::copy_options::overwrite_existing);
    }
    std::string StoredArchive() const
    {
        return QueryText(File("vesk.data"), "select CustomArchive from DataSource where Type=0 and FK_ProfileId="
                                            "(select PK_Id from Profile where Name='Sample survey')");
    }
};

// An empty lower limit on the class dialog or the setpoint page is the lowest double; it must come
// back as that and travel to other PCs as "NO_LIMIT", not as -inf (which they read as 0).
TEST_F(ShippedProfileSaved, OpenLowerLimitsComeBackOpen)
{
    CSurveyData survey(Folder());
    ASSERT_TRUE(survey.IsDbOpen());
    survey.LoadProfile("Sample survey");
    ASSERT_FALSE(survey.TemperatureRangeList.empty());
    ASSERT_FALSE(survey.SetpointList.empty());
    survey.TemperatureRangeList[0].From = ReportTessel::VeskReportDef::TemperatureRange::NO_LIMIT;
    survey.TemperatureRangeList[0].ToleranceLow = ReportTessel::VeskReportDef::TemperatureRange::NO_LIMIT;
    survey.SetpointList[0].ToleranceLow = ReportTessel::VeskReportDef::TemperatureRange::NO_LIMIT;
    ASSERT_EQ(survey.SaveCurrentProfile(), 0);
    survey.LoadProfile("Sample survey");
    EXPECT_EQ(survey.TemperatureRangeList[0].From, ReportTessel::VeskReportDef::TemperatureRange::NO_LIMIT);
    EXPECT_EQ(survey.TemperatureRangeList[0].ToleranceLow, ReportTessel::VeskReportDef::TemperatureRange::NO_LIMIT);
    EXPECT_EQ(survey.SetpointList[0].ToleranceLow, ReportTessel::VeskReportDef::TemperatureRange::NO_LIMIT);
    std::string text;
    ProfileToXml(survey.GetProfile(), text);
    EXPECT_NE(text.find("ToleranceLow=\"NO_LIMIT\""), std::string::npos);
}

// A profile text from another PC may carry a day its month lacks; the database cannot give such
// a date back, so it is stored as the day it runs on to rather than lost.
TEST_F(ShippedProfileSaved, AReceivedDayItsMonthLacksIsStoredAsTheDayItRunsOnTo)
{
    CSurveyData survey(Folder());
    survey.LoadProfile("Sample survey");
    VeskDb::Profile received = survey.GetProfile();
    received.PK_Id = 0;
    received.Name = "Received";
    ASSERT_GT(received.TestInstrumentArray.GetCount(), 0u);
    received.TestInstrumentArray.GetAt(0).Get()->CalibrationCertExp = SYSTEMTIME{2025, 2, 0, 30, 8, 15, 0, 0};
    ASSERT_EQ(VeskDb::DbSaveProfile(&received), 0);
    survey.LoadProfile("Received");
    const SYSTEMTIME& date = survey.TestInstrument.CalibrationCertExp;
    EXPECT_EQ(std::vector<int>({date.wYear, date.wMonth, date.wDay, date.wHour, date.wMinute}),
              std::vector<int>({2025, 3, 2, 8, 15}));
}

// A text longer than a profile keeps whole was stored cut: a picture picked from a deep folder then
// named no file, and a long text lost its end, without a word. Such a survey is not saved (the
// stored profile stays as it was) and the text is named; a text of just the length kept is saved.
TEST_F(ShippedProfileSaved, ATextTooLongToKeepWholeIsRefusedNotCut)
{
    using Survey = CSurveyData;
    const struct {
        const char* what;
        std::function<void(Survey&, const std::string&)> set;
        std::function<std::string(const Survey&)> get;
    } cases[] = {
        {"thermal image path", [](Survey& s, const std::string& t) { s.ThermalImageList = {{1, 1, "front", t}}; },
         [](const Survey& s) { return s.ThermalImageList.empty() ? "" : s.ThermalImageList[0].Path; }},
        {"customer address", [](Survey& s, const std::string& t) { s.CustomerAddress = t; },
         [](const Survey& s) { return s.CustomerAddress; }},
        {"engineer", [](Survey& s, const std::string& t) { s.EngineerList = {t}; },
         [](const Survey& s) { return s.EngineerList.empty() ? "" : s.EngineerList[0]; }},
        {"history folder", [](Survey& s, const std::string& t) { s.DataSource1.CustomArchive = t; },
         [](const Survey& s) { return s.DataSource1.CustomArchive; }},
        {"equipment class", [](Survey& s, const std::string& t) { s.TemperatureRangeList = {{0, 100, t, 5, -5}}; },
         [](const Survey& s) { return s.TemperatureRangeList.empty() ? "" : s.TemperatureRangeList[0].Class; }},
        {"global setup note", [](Survey& s, const std::string& t) { s.GlobalSetupNotes = {t}; },
         [](const Survey& s) { return s.GlobalSetupNotes.empty() ? "" : s.GlobalSetupNotes[0]; }},
    };
    const std::string tooLong = "/home/engineer/" + std::string(230, 'd') + "/Öfen Nord.png";
    const std::string fits = "/" + std::string(251, 'x') + "ü";
    ASSERT_GT(tooLong.size(), kProfileTextBytes);
    ASSERT_EQ(fits.size(), kProfileTextBytes);
    CSurveyData survey(Folder());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        survey.LoadProfile("Sample survey");
        std::string stored;
        WriteConfigurationXml(survey, true, stored);
        c.set(survey, tooLong);
        EXPECT_EQ(survey.SaveCurrentProfile(), kProfileTextTooLong);
        EXPECT_EQ(survey.GetTextNotKept(), tooLong);
        survey.LoadProfile("Sample survey");
        std::string again;
        WriteConfigurationXml(survey, true, again);
        EXPECT_EQ(again, stored);

        c.set(survey, fits);
        EXPECT_EQ(survey.SaveCurrentProfile(), 0);
        EXPECT_EQ(survey.GetTextNotKept(), "");
        survey.LoadProfile("Sample survey");
        EXPECT_EQ(c.get(survey), fits);
    }
}

// The sample profile names its history folder relative to the data folder; loading resolves it
// for the run, and saving must store it as it was, or the profile would name this PC's folder
// on every other PC it is sent to.
TEST_F(ShippedProfileSaved, ARelativeArchiveFolderStaysRelative)
{
    const std::string stored = StoredArchive();
    ASSERT_FALSE(stored.empty());
    ASSERT_TRUE(std::filesystem::path(stored).is_relative()) << stored;
    CSurveyData survey(Folder());
    survey.LoadProfile("Sample survey");
    EXPECT_TRUE(std::filesystem::path(survey.DataSource1.CustomArchive).is_absolute());
    ASSERT_EQ(survey.SaveCurrentProfile(), 0);
    EXPECT_EQ(StoredArchive(), stored);

    // A folder chosen anew is stored as chosen.
    survey.LoadProfile("Sample survey");
    survey.DataSource1.CustomArchive = "/srv/recorder/oven-7";
    ASSERT_EQ(survey.SaveCurrentProfile(), 0);
    EXPECT_EQ(StoredArchive(), "/srv/recorder/oven-7");
}

// The survey definition is a value: copied out of the program's survey, compared, and handed to the
// session, which saves a definition it does not hold and loads a profile into another one.
TEST_F(ShippedProfileSaved, TheSessionLoadsAndSavesADefinitionValue)
{
    CSurveyData survey(Folder());
    ASSERT_TRUE(survey.IsDbOpen());
    survey.LoadProfile("Sample survey");
    const CSurveyReportDef loaded = survey.Definition();
    EXPECT_EQ(loaded, survey.Definition());
    CSurveyReportDef edited = loaded;
    edited.CustomerName = "Oven works";
    edited.SetpointList.pop_back();
    EXPECT_NE(edited, loaded);

    CSurveySession& session = survey;
    VeskDb::Profile profile = survey.GetProfile();
    ASSERT_EQ(session.SaveProfile(profile, edited), 0);
    EXPECT_EQ(survey.Definition(), loaded) << "the program's survey is not the one saved";
    EXPECT_TRUE(std::filesystem::path(StoredArchive()).is_relative())
        << "the resolved folder is stored relative, whichever definition is saved";

    CSurveyReportDef reloaded;
    session.LoadProfile("Sample survey", reloaded);
    EXPECT_EQ(reloaded, edited);
    EXPECT_EQ(survey.Definition(), loaded);
}

// A session opened on its own loads the last-start profile into the definition it is given.
TEST_F(FirstStart, ASessionOfItsOwnLoadsIntoTheDefinitionGiven)
{
    CSurveyReportDef def;
    def.CustomerName = "left over";
    const CSurveySession session(Folder(), def);
    ASSERT_TRUE(session.IsDbOpen()) << session.GetDbProblem();
    EXPECT_EQ(session.GetProfile().Name, "default");
    EXPECT_EQ(def.UILanguage, "English");
    EXPECT_EQ(def.CustomerName, "");
}

}  // namespace
