// Migration of a previous-schema database: converted columns, template rows, and failure safety.
#include "CoreFixture.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "VeskCore/Migration.h"
#include "VeskCore/SurveyData.h"

using namespace core_test;
namespace fs = std::filesystem;

namespace {

// Puts an old database with known rows beside a template with rows of its own, migrates the folder
// and reads the result back with SQL. A successful run leaves three traces: the new vesk.data, the
// old file kept as vesk.data.v1, and no template or vesk.migration. A failed run must leave the
// old file's bytes unchanged and the template ready for another try. One test compares whole
// profile tables with a stored text file. A second fixture uses the shipped template and lets
// CSurveyData start the migration itself.
class Migration : public DataFolder {
protected:
    void SetUp() override
    {
        // Has to come first, because the inserts below need the tables of both files. Fixed keys
        // tie the rows together: class 20 belongs to profile 10 and owns the two ranges, and trend
        // 30 owns P1 and P2. The template's profile has key 5 and a setpoint of 999, so anything
        // left of it is easy to spot.
        BuildPrevious();
        // The old content: two profiles whose names differ in case, and one of every other row.
        ExecSql(Old(), R"(
            delete from ConfigParam;
            insert into ConfigParam (ModuleName, ParamName, ParamValue) values ('Vesk', 'OldOnly', '1');
            insert into GeneratedReport (ReportNumber, Customer, Voltage) values ('O-1', 'old customer', 400);
            insert into GlobalSetupNote (Value) values ('old note');
            insert into ReportParam (Precision, PdfNameFormat) values (3, 'old format');
            update CentralDbInfo set HostAddress='old host', "User"='old user', Pwd='old pwd', DbName='old db';
            insert into Profile (PK_Id, Name, CustomerName, SampleCount, FloatPrecision, DimensionUnit)
                values (10, 'default', 'Old default', 4, 2, 'mm');
            insert into Profile (PK_Id, Name, CustomerName) values (11, 'Default', 'Old Default');
            insert into ControllerOffset (FK_ProfileId, Controller, Offset) values (10, 'C1', 1.5);
            insert into EquipClass (PK_Id, FK_ProfileId, Name, Precision) values (20, 10, 'Class 2', 5);
            insert into EquipClassTemperatureRange (FK_EquipClassId, "From", "To") values (20, 100, 200), (20, 200, 300);
            insert into Setpoint (FK_ProfileId, SequenceNumber, Value, Tolerance) values (10, 1, 800, 10);
            insert into EnergyTrend (PK_Id, FK_ProfileId, Voltage) values (30, 10, 230);
            insert into EnergyTrendLine (FK_EnergyTrendId, DataPoint) values (30, 'P1'), (30, 'P2');
            insert into Thermocouple (FK_ProfileId, Type, SequenceNumber, Channel) values (10, 1, 0, 'Ch 1');
        )");
        // The template's own rows: some are replaced, some are kept.
        ExecSql(Template(), R"(
            insert into ConfigParam (ModuleName, ParamName, ParamValue) values ('Vesk', 'TemplateOnly', '1');
            insert into GeneratedReport (ReportNumber, Customer) values ('T-1', 'template customer');
            insert into GlobalSetupNote (Value) values ('template note');
            insert into ReportParam (Precision, PdfNameFormat) values (1, 'template format');
            insert into Profile (PK_Id, Name, CustomerName) values (5, 'default', 'Template default');
            insert into Setpoint (FK_ProfileId, SequenceNumber, Value, ToleranceHigh, ToleranceLow) values (5, 1, 999, 1, -1);
        )");
    }
    std::string Old() const { return File("vesk.data"); }
    std::string Template() const { return File("vesk.tmpl"); }
};

TEST_F(Migration, ConvertsTheChangedColumnsAndReplacesTheTemplatesProfile)
{
    std::string problem;
    // Fatal on failure, as all the checks below read the migrated file.
    ASSERT_TRUE(MigrateDatabaseV1(Folder(), &problem)) << problem;
    const std::string db = File("vesk.data");
    EXPECT_EQ(QueryInt(db, "select Version from DbInfo"), 200);
    // The old file is renamed rather than converted in place, so it still reports its own version.
    EXPECT_EQ(QueryInt(File("vesk.data.v1"), "select Version from DbInfo"), 100);
    EXPECT_FALSE(veskdb_test::FileExists(Template()));
    EXPECT_FALSE(veskdb_test::FileExists(File("vesk.migration")));

    // The single old offset of 1.5 fills both new columns.
    EXPECT_EQ(QueryText(db, "select OffsetAsFound || '/' || OffsetAsLeft from ControllerOffset"), "1.5/1.5");
    // The old Precision of 5 becomes a band around zero, +5 and -5. The ".0" shows that the values
    // are stored as reals.
    EXPECT_EQ(QueryText(db, "select ToleranceHigh || '/' || ToleranceLow from EquipClass"), "5.0/-5.0");
    EXPECT_EQ(QueryText(db, "select group_concat(\"From\" || '-' || \"To\") from EquipClassTemperatureRange"),
              "100.0-200.0,200.0-300.0");
    // Tolerance 10 splits the same way into 10 and -10. Since group_concat lists every row, this
    // also fails if the template's setpoint survives.
    EXPECT_EQ(QueryText(db, "select group_concat(Value || ':' || ToleranceHigh || '/' || ToleranceLow) from Setpoint"),
              "800.0:10.0/-10.0");
    EXPECT_EQ(QueryText(db, "select group_concat(DataPoint) from EnergyTrendLine"), "P1,P2");

    // "default" replaced the template's profile of that exact name; "Default" is stored beside it.
    EXPECT_EQ(QueryText(db, "select group_concat(Name || '=' || CustomerName, ';') from Profile order by PK_Id"),
              "default=Old default;Default=Old Default");
    // Selected by customer name, because the two old profiles differ only in the case of their
    // names.
    EXPECT_EQ(QueryText(db, "select SampleCount || ' ' || FloatPrecision || ' ' || DimensionUnit from Profile "
                            "where CustomerName='Old default'"),
              "4 2 mm");
    // The old rows give no values for these columns. A NULL passes as well as a zero, since
    // NULL<>0 is not true in SQL.
    EXPECT_EQ(QueryInt(db, "select count(*) from Profile where BAC5621Enabled<>0 or HiHiValueColor<>0 or "
                           "LoLoValueColor<>0 or UseSameHiHiValueColor<>0"),
              0);
    EXPECT_EQ(QueryInt(db, "select count(*) from XTcComparision"), 0);
    EXPECT_EQ(QueryInt(db, "select count(*) from Setpoint where Value=999"), 0);
    // Replacing the template's profile must take its setpoint along, and each copied child must
    // point at its parent's key in the new database.
    EXPECT_EQ(OrphanRows(db), 0);

    // Parameters come from the old database only; reports and notes of both are kept.
    EXPECT_EQ(QueryText(db, "select group_concat(ParamName) from ConfigParam"), "OldOnly");
    EXPECT_EQ(QueryText(db, "select group_concat(PdfNameFormat) from ReportParam"), "old format");
    // The template's rows come first and the old ones are added behind them.
    EXPECT_EQ(QueryText(db, "select group_concat(ReportNumber) from GeneratedReport"), "T-1,O-1");
    EXPECT_EQ(QueryText(db, "select group_concat(Value) from GlobalSetupNote"), "template note,old note");
    // Joining with || gives NULL as soon as one part is NULL, so this proves all four texts at
    // once.
    EXPECT_EQ(QueryText(db, "select HostAddress || ' ' || \"User\" || ' ' || Pwd || ' ' || DbName from CentralDbInfo"),
              "old host old user old pwd old db");
}

// The profile's tables, parents before children.
const char* const kProfileTables[] = {"Profile",     "ApplianceInstrument", "ApprovalInfo", "ControllerOffset",
                                      "DataSource",  "EnergyTrend",         "EnergyTrendLine", "Engineer",
                                      "EquipClass",  "EquipClassTemperatureRange", "LogoParam", "Setpoint",
                                      "SetupNote",   "TcCorrection",        "TestInstrument", "ThermalImage",
                                      "Thermocouple", "TrendLine"};

// Every column of every profile table in "file", row by row, NULLs and types visible.
std::string DumpProfileTables(const std::string& file)
{
    std::string dump;
    for (const char* table : kProfileTables) {
        // Builds an SQL expression from the table's own column list. Columns A and B give
        // quote("A") || '|' || quote("B"). Without quote() a single NULL would turn the whole row
        // into NULL, and the text '5' would look like the number 5.
        const std::string columns = QueryText(
            file, std::string("select group_concat('quote(\"' || name || '\")', ' || ''|'' || ') from pragma_table_info('") +
                      table + "')");
        // The inner query fixes the row order by rowid, so that two dumps of the same data are
        // equal as text.
        dump += std::string(table) + ": " +
                QueryText(file, "select group_concat(r, ';') from (select " + columns + " as r from \"" + table +
                                    "\" order by rowid)") +
                "\n";
    }
    return dump;
}

TEST_F(Migration, EveryColumnOfAProfileArrivesWhereItBelongs)
{
    // One row in every profile table of the previous schema, each column a value of its own.
    int counter = 0;
    // The counter runs on across tables, so a number found in the wrong table or column shows up
    // in the dump. Parents are filled before their children.
    for (const char* table : kProfileTables) {
        // The columns are read from the old database itself as name:TYPE pairs, so the test needs
        // no column list of its own.
        const std::string info =
            QueryText(Old(), std::string("select group_concat(name || ':' || upper(type), ',') from pragma_table_info('") +
                                 table + "')");
        std::string names;
        std::string values;
        std::stringstream columns(info);
        // Splits at commas, which works only while no declared type contains one, as DECIMAL(10,2)
        // would.
        for (std::string column; std::getline(columns, column, ',');) {
            const std::string name = column.substr(0, column.find(':'));
            const std::string type = column.substr(column.find(':') + 1);
            std::string value;
            // Counts key columns too. A column added to the old schema therefore shifts all later
            // numbers, and the expected file has to change with it.
            ++counter;
            // With one row in each table, every primary and foreign key can be 100 and still
            // match. Dates are built to be valid for any counter: 12 gives '2021-04-12 02:10:20',
            // with months 1 to 9 and days 10 to 19. Other types get the text "table.column", which
            // names its origin in the dump.
            if (name == "PK_Id") value = "100";
            else if (name.rfind("FK_", 0) == 0) value = "100";
            else if (type.find("INT") != std::string::npos || type.find("BIT") != std::string::npos)
                value = std::to_string(counter);
            else if (type.find("REAL") != std::string::npos || type.find("DOUBLE") != std::string::npos ||
                     type.find("FLOAT") != std::string::npos)
                value = std::to_string(counter) + ".25";
            else if (type.find("DATE") != std::string::npos || type.find("TIME") != std::string::npos)
                value = "'2021-0" + std::to_string(1 + counter % 9) + "-1" + std::to_string(counter % 10) + " 0" +
                        std::to_string(counter % 10) + ":1" + std::to_string(counter % 6) + ":2" +
                        std::to_string(counter % 6) + "'";
            else value = std::string("'") + table + "." + name + "'";
            // Names are quoted because some, such as From and To, are SQL keywords.
            names += (names.empty() ? "\"" : ", \"") + name + "\"";
            values += (values.empty() ? "" : ", ") + value;
        }
        ExecSql(Old(), std::string("insert into \"") + table + "\" (" + names + ") values (" + values + ")");
    }
    std::string problem;
    ASSERT_TRUE(MigrateDatabaseV1(Folder(), &problem)) << problem;
    const std::string dump = DumpProfileTables(File("vesk.data"));
    // Compared byte for byte, line ends included, so a deliberate change to the new profile tables
    // or their conversion needs a new expected file.
    EXPECT_EQ(dump, ReadBytes(std::string(VESK_CORE_FIXTURES) + "/every_column_migrated.txt"));
}

TEST_F(Migration, AFailureHalfWayLeavesTheOldDatabaseInPlaceAndWorking)
{
    // The new database refuses the first setpoint: every table before the profiles is written.
    ExecSql(Template(), "create trigger refuse before insert on Setpoint begin select raise(abort, 'refused'); end;");
    // Taken after SetUp has added its rows, so it is the exact state the failed run has to
    // preserve.
    const std::string before = ReadBytes(Old());
    std::string problem;
    EXPECT_FALSE(MigrateDatabaseV1(Folder(), &problem));
    // The message names the profile that could not be carried over.
    EXPECT_NE(problem.find("default"), std::string::npos) << problem;
    EXPECT_EQ(ReadBytes(Old()), before);
    // The template must survive a failure, since the next attempt builds on it.
    EXPECT_TRUE(veskdb_test::FileExists(Template()));
    EXPECT_FALSE(veskdb_test::FileExists(File("vesk.data.v1")));
    EXPECT_FALSE(veskdb_test::FileExists(File("vesk.migration")));

    // The old database still opens and reads.
    ASSERT_EQ(VeskDb::DbInit(Folder()), 0);
    std::list<VeskDb::DbInfo> info;
    ASSERT_EQ(VeskDb::DbGetDbInfoList(&info), 0);
    ASSERT_EQ(info.size(), 1u);
    EXPECT_EQ(info.front().Version, 100);
    // Closes the database before its file is migrated again below.
    VeskDb::DbShutdown(true);

    // Once the cause is gone, the next start migrates.
    ExecSql(Template(), "drop trigger refuse");
    // Only the trigger was removed in between, so this also shows that the failed run left nothing
    // behind that blocks a retry.
    ASSERT_TRUE(MigrateDatabaseV1(Folder(), &problem)) << problem;
    EXPECT_EQ(QueryInt(File("vesk.data"), "select Version from DbInfo"), 200);
}

// The old database migrated at start onto the template the program ships, as the first start put
// it beside the database: the old "default" takes the place of the shipped one, and the program
// starts on it.
class MigrationOntoTheShippedTemplate : public DataFolder {
protected:
    void SetUp() override
    {
        BuildPrevious();
        // Replaces the template that BuildPrevious made, hence the overwrite option.
        fs::copy_file(veskdb_test::TemplateFile(), File("vesk.tmpl"), fs::copy_options::overwrite_existing);
        ExecSql(File("vesk.data"), R"(
            insert into Profile (PK_Id, Name, CustomerName, UiLanguage, ReportLanguage, DateFormat, TimeFormat,
                                 TemperatureUnit)
                values (10, 'default', 'Old default', 'English', 'English', 'dd.MM.yyyy', '24H', '°F');
            insert into Profile (PK_Id, Name, CustomerName) values (11, 'Default', 'Old Default');
            insert into Setpoint (FK_ProfileId, SequenceNumber, Value, Tolerance) values (10, 0, 1200, 10);
        )");
    }
};

TEST_F(MigrationOntoTheShippedTemplate, TheOldDefaultReplacesTheShippedOne)
{
    // Read before the migration, which removes the template. LIKE ignores the case of ASCII
    // letters, so this leaves out "default" in any spelling.
    const std::string shipped =
        QueryText(File("vesk.tmpl"), "select group_concat(Name, ';') from Profile where Name not like 'default'");
    // The test means nothing unless the shipped template has a "default" to be replaced.
    ASSERT_EQ(QueryInt(File("vesk.tmpl"), "select count(*) from Profile where Name like 'default'"), 1);

    // Opening the folder runs the migration; MigrateDatabaseV1 is not called here.
    CSurveyData survey(Folder());
    ASSERT_EQ(survey.GetDbStatus(), 0) << survey.GetDbProblem();
    EXPECT_EQ(survey.GetProfile().Name, "default");
    EXPECT_EQ(survey.CustomerName, "Old default");
    EXPECT_EQ(survey.TemperatureUnit, "°F");
    ASSERT_EQ(survey.SetpointList.size(), 1u);
    EXPECT_EQ(survey.SetpointList[0].Value, 1200);

    const std::string db = File("vesk.data");
    // The binary collation makes the comparison exact in case, whatever collation the column has.
    // A single customer in the result means that the shipped profile is gone and not merely joined
    // by the old one.
    EXPECT_EQ(QueryText(db, "select group_concat(CustomerName, ';') from Profile where Name = 'default' collate binary"),
              "Old default");
    EXPECT_EQ(QueryText(db, "select group_concat(CustomerName, ';') from Profile where Name = 'Default' collate binary"),
              "Old Default");
    // The template's other profiles stay beside the old ones.
    EXPECT_EQ(QueryText(db, "select group_concat(Name, ';') from Profile where Name not like 'default'"), shipped);
    EXPECT_EQ(OrphanRows(db), 0);
}

TEST_F(Migration, AMissingTemplateChangesNothing)
{
    fs::remove(Template());
    // The old file must come through byte for byte, and no vesk.data.v1 may appear, since the
    // rename belongs to a successful run only.
    const std::string before = ReadBytes(Old());
    std::string problem;
    EXPECT_FALSE(MigrateDatabaseV1(Folder(), &problem));
    EXPECT_FALSE(problem.empty());
    EXPECT_EQ(ReadBytes(Old()), before);
    EXPECT_FALSE(veskdb_test::FileExists(File("vesk.data.v1")));
}

}  // namespace
