// Opening the data folder runs the upgrade of "vesk.data": a file at the program's last step opens
// without a write, one of a later program is refused as an unknown schema and left as it was.
#include "CoreFixture.h"

#include <filesystem>
#include <string>

#include "VeskCore/SurveyData.h"

using namespace core_test;

namespace {

class DatabaseUpgrade : public DataFolder {
protected:
    // "vesk.data" as the first start makes it: a copy of the shipped template.
    void CopyTemplate() { std::filesystem::copy_file(veskdb_test::TemplateFile(), File("vesk.data")); }
};

TEST_F(DatabaseUpgrade, AFileAtTheLastStepOpensTwiceWithoutAWrite)
{
    CopyTemplate();
    const std::string made = ReadBytes(File("vesk.data"));
    for (int start = 1; start <= 2; ++start) {
        {
            CSurveyData survey(Folder());
            EXPECT_TRUE(survey.IsDbOpen()) << survey.GetDbProblem();
        }
        VeskDb::DbShutdown(true);
        EXPECT_EQ(ReadBytes(File("vesk.data")), made) << "start " << start;
    }
}

TEST_F(DatabaseUpgrade, AFileOfALaterProgramIsRefusedAsAnUnknownSchemaAndLeftAlone)
{
    CopyTemplate();
    const int later = static_cast<int>(VeskDb::DbShippedUpgradeSteps().size()) + 2;
    ExecSql(File("vesk.data"), "PRAGMA user_version = " + std::to_string(later));
    const std::string before = ReadBytes(File("vesk.data"));
    {
        CSurveyData survey(Folder());
        EXPECT_EQ(survey.GetDbStatus(), 8);
        EXPECT_FALSE(survey.IsDbOpen());
        EXPECT_EQ(survey.GetDbProblem(),
                  "The configuration database has the unknown schema version 200." + std::to_string(later) + ".");
        EXPECT_EQ(survey.CustomerName, "") << "no profile is loaded";
    }
    VeskDb::DbShutdown(true);
    EXPECT_EQ(ReadBytes(File("vesk.data")), before);
}

}  // namespace
