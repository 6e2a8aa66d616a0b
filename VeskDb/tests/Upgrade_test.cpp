// The upgrade steps of "vesk.data": a file made from the shipped template brought to a later step
// once, in one transaction, with the profiles and settings untouched and nothing written when
// there is nothing to do or a step fails.
#include "Fixture.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "VeskDb/VeskDb.h"

using namespace veskdb_test;

namespace {

std::string Bytes(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every row of every table that is not a layout table (profiles, their rows, the settings), as
// text, table by table.
std::map<std::string, std::string> ProfilesAndSettings(const std::string& file)
{
    std::map<std::string, std::string> rows;
    std::istringstream names(QueryText(
        file, "select group_concat(name, ' ') from sqlite_master where type = 'table' and name not like 'Ve%' "
              "and name not like 'sqlite%'"));
    std::string table;
    while (names >> table) {
        const std::string columns =
            QueryText(file, "select group_concat('quote(\"' || name || '\")', ' || ''|'' || ') from pragma_table_info('" +
                                table + "')");
        rows[table] = QueryText(file, "select group_concat(r, char(10)) from (select " + columns + " as r from \"" +
                                          table + "\" order by rowid)");
    }
    return rows;
}

// The shipped steps, then the made-up ones numbered after them.
std::vector<VeskDb::DbUpgradeStep> After(std::vector<std::pair<std::string, std::string>> steps)
{
    std::vector<VeskDb::DbUpgradeStep> list = VeskDb::DbShippedUpgradeSteps();
    for (auto& [name, sql] : steps) list.push_back({static_cast<int>(list.size()) + 1, name, sql});
    return list;
}

// A made-up next step: a column for the deviation table's layout (its header cell, a wider grid
// and the setpoint cell joined over it), with quotes and comments around the separators.
const std::pair<std::string, std::string> kSpreadColumn{
    "vesk_step_test_spread_column",
    "-- a comment; with a separator\n"
    "INSERT INTO VeBlockHeaderCell (FK_BlockTableId, TextKey, REF_TextParamId, UseDefaultTextParams, PositionX, "
    "PositionY) SELECT PK_Id, 'TcDeviation.Spread', 2, 0, 3, 1 FROM VeBlockTable WHERE \"Desc\" = 'Deviations';\n"
    "UPDATE VeBlockTable SET ColumnCount = 4 /* was 3; */ WHERE \"Desc\" = 'Deviations';\n"
    "UPDATE VeBlockCellUnion SET \"Right\" = 3 WHERE FK_BlockTableId = (SELECT PK_Id FROM VeBlockTable WHERE "
    "\"Desc\" = 'Deviations');\n"
    "UPDATE VeReportElement SET Description = 'TcDeviation' || ';' || 'x''y' WHERE ElementId = 280"};

class UpgradeTest : public ::testing::Test {
protected:
    // A data folder made from the shipped template, opened.
    void SetUp() override
    {
        std::filesystem::copy_file(TemplateFile(), File());
        ASSERT_EQ(VeskDb::DbInit(dir_.Path()), 0);
    }
    void TearDown() override { VeskDb::DbShutdown(true); }
    std::string File() const { return dir_.File("vesk.data"); }
    // The file's bytes with the library's connection closed.
    std::string ClosedBytes()
    {
        VeskDb::DbShutdown(true);
        std::string bytes = Bytes(File());
        EXPECT_EQ(VeskDb::DbInit(dir_.Path()), 0);
        return bytes;
    }

    TempDir dir_;
};

TEST_F(UpgradeTest, TheShippedTemplateIsAtTheLastShippedStepAndIsNotWritten)
{
    const int last = static_cast<int>(VeskDb::DbShippedUpgradeSteps().size());
    int step = -1;
    ASSERT_EQ(VeskDb::DbGetUpgradeStep(&step), 0);
    EXPECT_EQ(step, last);
    const std::string before = ClosedBytes();
    const VeskDb::DbUpgradeResult result = VeskDb::DbUpgradeDatabase(VeskDb::DbShippedUpgradeSteps());
    EXPECT_EQ(result.Outcome, VeskDb::DbUpgradeOutcome::Current) << result.Problem;
    EXPECT_EQ(result.FromStep, last);
    EXPECT_EQ(ClosedBytes(), before);
    std::string problem;
    EXPECT_EQ(VeskDb::DbCheckDatabase(&problem), 0) << problem;
}

TEST_F(UpgradeTest, MissingStepsRunOnceAndLeaveProfilesAndSettingsAsTheyWere)
{
    const std::map<std::string, std::string> settings = ProfilesAndSettings(File());
    ASSERT_GE(settings.count("Profile"), 1u);
    ASSERT_NE(settings.at("Profile"), "");
    const auto steps = After({kSpreadColumn, {"vesk_step_test_second", "UPDATE VeBlockTable SET LineHeight = 5.5 "
                                                                       "WHERE \"Desc\" = 'Deviations'"}});
    const int last = static_cast<int>(steps.size());

    const VeskDb::DbUpgradeResult first = VeskDb::DbUpgradeDatabase(steps);
    ASSERT_EQ(first.Outcome, VeskDb::DbUpgradeOutcome::Upgraded) << first.Problem;
    EXPECT_EQ(first.FromStep, last - 2);
    EXPECT_EQ(first.ToStep, last);
    EXPECT_EQ(QueryInt(File(), "PRAGMA user_version"), last);
    EXPECT_EQ(QueryInt(File(), "select ColumnCount from VeBlockTable where \"Desc\" = 'Deviations'"), 4);
    EXPECT_EQ(QueryText(File(), "select LineHeight from VeBlockTable where \"Desc\" = 'Deviations'"), "5.5");
    EXPECT_EQ(QueryText(File(), "select group_concat(TextKey || '@' || PositionX, ' ') from VeBlockHeaderCell where "
                                "FK_BlockTableId = (select PK_Id from VeBlockTable where \"Desc\" = 'Deviations')"),
              "Column.Min@1 Column.Max@2 TcDeviation.Spread@3");
    // Quotes and comments keep their ';' and '--': the statement ran whole.
    EXPECT_EQ(QueryText(File(), "select Description from VeReportElement where ElementId = 280"), "TcDeviation;x'y");
    EXPECT_EQ(ProfilesAndSettings(File()), settings);

    // The next start finds nothing to do and writes nothing.
    const std::string upgraded = ClosedBytes();
    const VeskDb::DbUpgradeResult second = VeskDb::DbUpgradeDatabase(steps);
    EXPECT_EQ(second.Outcome, VeskDb::DbUpgradeOutcome::Current) << second.Problem;
    EXPECT_EQ(ClosedBytes(), upgraded);
    EXPECT_EQ(QueryInt(File(), "select count(*) from VeBlockHeaderCell where TextKey = 'TcDeviation.Spread'"), 1);
}

// Lists that cannot bring the file forward: each leaves it byte for byte as it was.
struct BadList {
    const char* name;
    std::vector<VeskDb::DbUpgradeStep> steps;
    const char* problem;  // a part of the named error
};

std::vector<BadList> BadLists()
{
    auto misnumbered = After({kSpreadColumn});
    misnumbered.back().Number += 1;
    return {
        {"a statement fails after others ran", After({kSpreadColumn, {"vesk_step_test_broken", "UPDATE NoSuchTable SET x = 1"}}),
         "(vesk_step_test_broken) failed"},
        {"a step leaves a table the library reads without a column",
         After({kSpreadColumn, {"vesk_step_test_drop", "ALTER TABLE VeBlockHeaderCell DROP COLUMN PositionY"}}),
         "VeBlockHeaderCell"},
        {"the steps are not numbered in order", misnumbered, "not numbered"},
    };
}

TEST_F(UpgradeTest, AFailingStepLeavesTheFileAsItWasAndIsNamed)
{
    const int step = static_cast<int>(VeskDb::DbShippedUpgradeSteps().size());
    for (const BadList& bad : BadLists()) {
        SCOPED_TRACE(bad.name);
        const std::string before = ClosedBytes();
        const VeskDb::DbUpgradeResult result = VeskDb::DbUpgradeDatabase(bad.steps);
        EXPECT_EQ(result.Outcome, VeskDb::DbUpgradeOutcome::Failed);
        EXPECT_NE(result.Problem.find(bad.problem), std::string::npos) << result.Problem;
        EXPECT_EQ(result.ToStep, result.FromStep);
        EXPECT_EQ(ClosedBytes(), before);
        int now = -1;
        ASSERT_EQ(VeskDb::DbGetUpgradeStep(&now), 0);
        EXPECT_EQ(now, step);
        std::string problem;
        EXPECT_EQ(VeskDb::DbCheckDatabase(&problem), 0) << problem;
    }
}

TEST_F(UpgradeTest, AFileOfALaterProgramIsLeftAlone)
{
    const int later = static_cast<int>(VeskDb::DbShippedUpgradeSteps().size()) + 3;
    VeskDb::DbShutdown(true);
    ExecSql(File(), "PRAGMA user_version = " + std::to_string(later));
    const std::string before = Bytes(File());
    ASSERT_EQ(VeskDb::DbInit(dir_.Path()), 0);
    const VeskDb::DbUpgradeResult result = VeskDb::DbUpgradeDatabase(VeskDb::DbShippedUpgradeSteps());
    EXPECT_EQ(result.Outcome, VeskDb::DbUpgradeOutcome::Newer);
    EXPECT_EQ(result.FromStep, later);
    EXPECT_EQ(ClosedBytes(), before);
}

}  // namespace
