// The statements of the tables whose columns differ in the previous schema, as SQLite receives
// them, and the tables the previous library reads for a migration.
#define VESKDB_TEST_DEFINE_HOOKS
#include "LayoutHooks.h"
#include "Fixture.h"
#include "PreviousSchemaTexts.h"

#include <algorithm>
#include <functional>
#include <list>
#include <string>
#include <vector>

#include "VeskDb_v1/VeskDb_v1.h"

using namespace veskdb_test;

namespace {

// "vesk.data.v1" of the previous schema, opened with VeskDb_v1::DbInit.
class PreviousFile : public testing::Test {
protected:
    // A fatal failure in here skips the test body, but TearDown still runs.
    void SetUp() override
    {
        // DbInit below receives only the directory, so this name has to match the file that the
        // library opens there.
        const std::string file = dir_.File("vesk.data.v1");
        BuildDatabase(file);
        const std::vector<std::string> texts = veskdb_v1_test::PreviousSchemaTexts();
        // With no texts the file would stay as BuildDatabase made it, and the tests would not be
        // checking the previous schema.
        ASSERT_FALSE(texts.empty());
        for (const std::string& text : texts) ExecSql(file, text);
        // The library opens the file last, once every schema text has been applied in list order.
        ASSERT_EQ(VeskDb_v1::DbInit(dir_.Path()), 0);
    }
    // Runs before the fixture's members are destroyed, so the library is shut down while dir_
    // still exists.
    void TearDown() override { VeskDb_v1::DbShutdown(true); }
    std::string File() const { return dir_.File("vesk.data.v1"); }

    TempDir dir_;
};

// Runs one library call, checks its result and returns the statement texts logged meanwhile, in
// the order Take gives them. A wrong result is reported without stopping, so the caller still gets
// the texts to compare.
std::vector<std::string> Texts(const std::function<int()>& call, int expectedResult = 0)
{
    // Created before the call, so that the log is in place when the statements are prepared.
    StatementLog log;
    EXPECT_EQ(call(), expectedResult);
    std::vector<std::string> texts;
    for (const PreparedStatement& s : log.Take()) texts.push_back(s.text);
    return texts;
}

// The four statements of one table, run through Add, Set, List and Del.
template <class T>
struct Family {
    // The tests fill these pointers by position. add and set have the same type, so swapping them
    // would compile and only show up as wrong statement texts.
    int (*add)(T*);
    int (*set)(T*);
    int (*list)(std::list<T>*);
    int (*del)(int);
};

// The four calls build on each other: Add stores the row and sets PK_Id in this function's own
// copy of the record, Set and List then work on that row, and Del removes it by its key. The table
// must be empty beforehand, because List has to return exactly one row.
template <class T>
void ExpectStatements(const Family<T>& family, T record, const std::string& insert, const std::string& update,
                      const std::string& select, const std::string& del)
{
    // Compares whole texts, so a statement that merely contains the expected one does not count.
    auto has = [](const std::vector<std::string>& texts, const std::string& text) {
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    };
    const std::vector<std::string> added = Texts([&] { return family.add(&record); });
    // Add may prepare other statements around its insert, so the insert only has to be among them.
    // Set, List and Del are held to exactly one statement each.
    EXPECT_TRUE(has(added, insert)) << testing::PrintToString(added);
    // Set and Del address the row by this key, so going on without one would prove nothing. The
    // assertion leaves only this function; the calling test continues with its next table.
    ASSERT_GT(record.PK_Id, 0);
    const std::vector<std::string> set = Texts([&] { return family.set(&record); });
    // The where clause is appended here, so callers pass the update and delete texts without it.
    EXPECT_EQ(set, std::vector<std::string>{update + " where [PK_Id]=?"});
    std::list<T> rows;
    const std::vector<std::string> listed = Texts([&] { return family.list(&rows); });
    EXPECT_EQ(listed, std::vector<std::string>{select});
    EXPECT_EQ(rows.size(), 1u);
    const std::vector<std::string> deleted = Texts([&] { return family.del(record.PK_Id); });
    EXPECT_EQ(deleted, std::vector<std::string>{del + " where [PK_Id]=?"});
}

}  // namespace

TEST_F(PreviousFile, DifferingTablesUseThePreviousColumnsInTheirStatements)
{
    {
        // The checks sit in a shared template, so the trace tells which table a failure belongs
        // to.
        SCOPED_TRACE("ControllerOffset");
        VeskDb_v1::ControllerOffset r;
        r.Controller = "Zone 1";
        r.Offset = 1.5;
        ExpectStatements<VeskDb_v1::ControllerOffset>(
            {&VeskDb_v1::DbAddControllerOffset, &VeskDb_v1::DbSetControllerOffset,
             &VeskDb_v1::DbGetControllerOffsetList, &VeskDb_v1::DbDelControllerOffset},
            r, "insert into [ControllerOffset] ([FK_ProfileId], [Controller], [Offset]) values (?,?,?)",
            "update [ControllerOffset] set [FK_ProfileId]=?, [Controller]=?, [Offset]=?",
            "select [ControllerOffset].[PK_Id], [ControllerOffset].[FK_ProfileId], [ControllerOffset].[Controller], "
            "[ControllerOffset].[Offset] from [ControllerOffset]",
            "delete from [ControllerOffset]");
    }
    {
        SCOPED_TRACE("EquipClass");
        VeskDb_v1::EquipClass r;
        r.Name = "Class 2";
        r.Precision = 3;
        ExpectStatements<VeskDb_v1::EquipClass>(
            {&VeskDb_v1::DbAddEquipClass, &VeskDb_v1::DbSetEquipClass, &VeskDb_v1::DbGetEquipClassList,
             &VeskDb_v1::DbDelEquipClass},
            r, "insert into [EquipClass] ([FK_ProfileId], [Name], [Precision]) values (?,?,?)",
            "update [EquipClass] set [FK_ProfileId]=?, [Name]=?, [Precision]=?",
            "select [EquipClass].[PK_Id], [EquipClass].[FK_ProfileId], [EquipClass].[Name], [EquipClass].[Precision] "
            "from [EquipClass]",
            "delete from [EquipClass]");
    }
    {
        SCOPED_TRACE("Setpoint");
        // SequenceNumber and FK_ProfileId are not assigned here, yet both are expected in the
        // insert and update: the column list does not depend on which fields were filled. Values
        // are bound to the question marks and never appear in the texts.
        VeskDb_v1::Setpoint r;
        r.Value = 500;
        r.Tolerance = 5;
        ExpectStatements<VeskDb_v1::Setpoint>(
            {&VeskDb_v1::DbAddSetpoint, &VeskDb_v1::DbSetSetpoint, &VeskDb_v1::DbGetSetpointList,
             &VeskDb_v1::DbDelSetpoint},
            r, "insert into [Setpoint] ([FK_ProfileId], [SequenceNumber], [Value], [Tolerance]) values (?,?,?,?)",
            "update [Setpoint] set [FK_ProfileId]=?, [SequenceNumber]=?, [Value]=?, [Tolerance]=?",
            "select [Setpoint].[PK_Id], [Setpoint].[FK_ProfileId], [Setpoint].[SequenceNumber], [Setpoint].[Value], "
            "[Setpoint].[Tolerance] from [Setpoint]",
            "delete from [Setpoint]");
    }
}

// The profile: 45 columns to write, Name .. DimensionUnit, and 46 to read with the key.
TEST_F(PreviousFile, ProfileStatementsStopAtDimensionUnit)
{
    // Counts the places where part occurs, resuming one character after each hit; "?" in "(?,?,?)"
    // gives 3.
    auto count = [](const std::string& text, const std::string& part) {
        std::size_t n = 0;
        for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
        return n;
    };
    VeskDb_v1::Profile p;
    p.Name = "Old";
    const std::vector<std::string> added = Texts([&] { return VeskDb_v1::DbAddProfile(&p); });
    // front() on an empty vector is undefined, so the test must stop here if nothing was logged.
    ASSERT_FALSE(added.empty());
    const std::string& insert = added.front();
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(insert.rfind("insert into [Profile] ([Name], [Description], ", 0), 0u) << insert;
    // The closing bracket right after DimensionUnit shows that no later column follows it.
    EXPECT_NE(insert.find(", [FloatPrecision], [DimensionUnit]) values (?,"), std::string::npos) << insert;
    // One placeholder per written column, although only Name was set; the key is not among them.
    EXPECT_EQ(count(insert, "?"), 45u);

    std::list<VeskDb_v1::Profile> profiles;
    const std::vector<std::string> listed = Texts([&] { return VeskDb_v1::DbGetProfileList(&profiles); });
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].rfind("select [Profile].[PK_Id], [Profile].[Name], ", 0), 0u) << listed[0];
    EXPECT_NE(listed[0].find(", [Profile].[FloatPrecision], [Profile].[DimensionUnit] from [Profile]"),
              std::string::npos)
        << listed[0];
    // The dot keeps the table name after "from" out of the count, leaving the 45 columns plus
    // PK_Id.
    EXPECT_EQ(count(listed[0], "[Profile]."), 46u);
    ASSERT_EQ(profiles.size(), 1u);
    EXPECT_EQ(profiles.front().Name, "Old");
}

// What a migration reads besides the profiles: the central database settings (first row, left
// as it was when there is none) and four tables read whole.
TEST_F(PreviousFile, MigrationReadsSettingsReportsNotesAndParameters)
{
    VeskDb_v1::CentralDbInfo none;
    // A marker value: it survives only if the call leaves the field alone.
    none.HostAddress = "kept";
    ExecSql(File(), "DELETE FROM CentralDbInfo");
    // An empty table still returns 0, so a caller cannot tell from the result that no settings
    // were found.
    ASSERT_EQ(VeskDb_v1::DbGetCentralDbInfo(&none), 0);
    EXPECT_EQ(none.HostAddress, "kept");

    // The second CentralDbInfo row would show up as "second" if a later row won. ConfigParam and
    // ReportParam are emptied first so that the one-row checks below hold; GlobalSetupNote and
    // GeneratedReport are not, so those checks rely on the fixture leaving both tables empty.
    ExecSql(File(), R"SQL(
        INSERT INTO CentralDbInfo (HostAddress, "User", Pwd, DbName) VALUES ('central', 'vesk', 'secret', 'Vault'),
            ('second', NULL, NULL, NULL);
        DELETE FROM ConfigParam;
        INSERT INTO ConfigParam (ModuleName, ParamName, ParamValue) VALUES ('Vesk', 'PortCommandServer', '10801');
        INSERT INTO GlobalSetupNote (Value) VALUES ('Old note');
        INSERT INTO GeneratedReport (ReportNumber) VALUES ('R-17');
        DELETE FROM ReportParam;
        INSERT INTO ReportParam (Precision, PdfNameFormat) VALUES (3, 'Old %s');
    )SQL");
    VeskDb_v1::CentralDbInfo central;
    ASSERT_EQ(VeskDb_v1::DbGetCentralDbInfo(&central), 0);
    EXPECT_EQ(central.HostAddress, "central");
    EXPECT_EQ(central.User, "vesk");
    EXPECT_EQ(central.DbName, "Vault");

    std::list<VeskDb_v1::ConfigParam> params;
    ASSERT_EQ(VeskDb_v1::DbGetConfigParamList(&params), 0);
    // Stops the test before front() is used on a list that might be empty; the other lists are
    // guarded the same way.
    ASSERT_EQ(params.size(), 1u);
    EXPECT_EQ(params.front().ParamValue, "10801");
    std::list<VeskDb_v1::GlobalSetupNote> notes;
    ASSERT_EQ(VeskDb_v1::DbGetGlobalSetupNoteList(&notes), 0);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes.front().Value, "Old note");
    std::list<VeskDb_v1::GeneratedReport> reports;
    ASSERT_EQ(VeskDb_v1::DbGetGeneratedReportList(&reports), 0);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports.front().ReportNumber, "R-17");
    std::list<VeskDb_v1::ReportParam> reportParams;
    ASSERT_EQ(VeskDb_v1::DbGetReportParamList(&reportParams), 0);
    ASSERT_EQ(reportParams.size(), 1u);
    EXPECT_EQ(reportParams.front().Precision, 3);
    // The format text comes back verbatim, with its %s not filled in.
    EXPECT_EQ(reportParams.front().PdfNameFormat, "Old %s");
}
