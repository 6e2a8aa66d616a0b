// Whole-profile reads and stores by name, and the soundness check of an opened file.
#include "Fixture.h"
#include "ProfileFixture.h"

#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <list>
#include <string>
#include <vector>

using namespace veskdb_test;

namespace {

class WholeProfiles : public DbTest {
protected:
    void SetUp() override
    {
        VeskDb::DbSetBusyTimeout(300);
        DbTest::SetUp();
        for (const char* name : {"Alpha", "Beta", "Gamma"}) {
            VeskDb::Profile p = MakeProfile(name);
            ASSERT_EQ(VeskDb::DbSaveProfile(&p), 0);
        }
    }
    void TearDown() override
    {
        DbTest::TearDown();
        VeskDb::DbSetBusyTimeout(-1);
    }
};

std::vector<std::string> NamesOf(const std::list<VeskDb::Profile>& list)
{
    std::vector<std::string> names;
    for (const VeskDb::Profile& p : list) names.push_back(p.Name);
    return names;
}

TEST_F(WholeProfiles, AskedForProfilesComeWithEveryRow)
{
    std::list<VeskDb::Profile> all;
    ASSERT_EQ(VeskDb::DbGetWholeProfiles(&all, nullptr), 0);
    EXPECT_EQ(NamesOf(all), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
    const std::vector<std::string> asked{"Gamma", "alpha", "Missing"};
    std::list<VeskDb::Profile> some;
    ASSERT_EQ(VeskDb::DbGetWholeProfiles(&some, &asked), 0);
    // Names are matched as the program finds a profile: ASCII letters without regard to case.
    ASSERT_EQ(NamesOf(some), (std::vector<std::string>{"Alpha", "Gamma"}));
    ExpectBoundLike(some.back(), "Gamma");
}

TEST_F(WholeProfiles, ALockedOrDamagedFileGivesNothingRatherThanPart)
{
    std::list<VeskDb::Profile> list(1);
    {
        HeldLock lock(DbFile());
        EXPECT_EQ(VeskDb::DbGetWholeProfiles(&list, nullptr), 8);
    }
    EXPECT_EQ(list.size(), 1u) << "the caller's list is left as it was";
    VeskDb::DbShutdown(true);
    ExecSql(DbFile(), "ALTER TABLE TrendLine RENAME TO TrendLineGone");
    ASSERT_EQ(VeskDb::DbInit(dir_.Path()), 0);
    EXPECT_EQ(VeskDb::DbGetWholeProfiles(&list, nullptr), 8);
    EXPECT_EQ(list.size(), 1u);
    std::string problem;
    EXPECT_EQ(VeskDb::DbCheckDatabase(&problem), 8);
    EXPECT_NE(problem.find("TrendLine"), std::string::npos) << problem;
}

// A name that ends in a byte like a UTF-8 lead byte reads back whole, so storing under it again
// replaces the profile instead of adding another.
TEST_F(WholeProfiles, StoringTwiceByANameEndingLikeALeadByteReplaces)
{
    VeskDb::Profile first = MakeProfile("ab\xC3");
    int replaced = -1;
    ASSERT_EQ(VeskDb::DbStoreProfileByName(&first, &replaced), 0);
    EXPECT_EQ(replaced, 0);
    VeskDb::Profile second = MakeProfile("ab\xC3");
    ASSERT_EQ(VeskDb::DbStoreProfileByName(&second, &replaced), 0);
    EXPECT_GT(replaced, 0);
    EXPECT_EQ(QueryInt(DbFile(), "select count(*) from Profile where hex(Name) = '6162C3'"), 1);
}

// A store replaces every profile of its name in any case of its ASCII letters, so the profile
// stored is the one the program loads by the name; a received one keeps the description.
TEST_F(WholeProfiles, StoringByNameReplacesEveryCaseTwin)
{
    VeskDb::Profile twin = MakeProfile("ALPHA");
    ASSERT_EQ(VeskDb::DbSaveProfile(&twin), 0);  // as an older database may hold it
    ASSERT_EQ(QueryInt(DbFile(), "select count(*) from Profile where Name='Alpha' collate binary"), 1);
    ExecSql(DbFile(), "update Profile set Description='kept' where Name='Alpha' collate binary");
    const int firstId =
        static_cast<int>(QueryInt(DbFile(), "select PK_Id from Profile where Name='Alpha' collate binary"));
    VeskDb::Profile received = MakeProfile("alpha");
    received.Description.clear();
    int replaced = -1;
    ASSERT_EQ(VeskDb::DbStoreReceivedProfile(&received, &replaced), 0);
    EXPECT_EQ(replaced, firstId);
    EXPECT_EQ(QueryInt(DbFile(), "select count(*) from Profile where Name like 'alpha'"), 1);
    EXPECT_EQ(QueryText(DbFile(), "select Description from Profile where Name like 'alpha'"), "kept");
    // A local save stores the description it has, an empty one too.
    VeskDb::Profile saved = MakeProfile("Alpha");
    saved.Description.clear();
    ASSERT_EQ(VeskDb::DbStoreProfileByName(&saved, nullptr), 0);
    EXPECT_EQ(QueryText(DbFile(), "select Description from Profile where Name like 'alpha'"), "");
    // Beyond ASCII, bytes are compared as they are.
    EXPECT_TRUE(VeskDb::ProfileNamesMatch("Sample survey", "SAMPLE SURVEY"));
    EXPECT_FALSE(VeskDb::ProfileNamesMatch("\xc3\x84pfel", "\xc3\xa4pfel"));
    EXPECT_FALSE(VeskDb::ProfileNamesMatch("Alpha", "Alpha "));
}

TEST_F(WholeProfiles, StoringByNameReplacesOrAddsAndRefusesCutNames)
{
    VeskDb::Profile beta = MakeProfile("Beta");
    beta.Description = "new";
    int replaced = -1;
    ASSERT_EQ(VeskDb::DbStoreProfileByName(&beta, &replaced), 0);
    EXPECT_GT(replaced, 0);
    VeskDb::Profile delta = MakeProfile("Delta");
    ASSERT_EQ(VeskDb::DbStoreProfileByName(&delta, &replaced), 0);
    EXPECT_EQ(replaced, 0);
    for (const std::string& name : {std::string(), std::string(255, 'x')}) {
        VeskDb::Profile bad = MakeProfile("x");
        bad.Name = name;
        EXPECT_EQ(VeskDb::DbStoreProfileByName(&bad, nullptr), 8) << name.size();
    }
    std::list<VeskDb::Profile> all;
    ASSERT_EQ(VeskDb::DbGetWholeProfiles(&all, nullptr), 0);
    EXPECT_EQ(NamesOf(all), (std::vector<std::string>{"Alpha", "Gamma", "Beta", "Delta"}));
    {
        HeldLock lock(DbFile());
        VeskDb::Profile again = MakeProfile("Beta");
        EXPECT_EQ(VeskDb::DbStoreProfileByName(&again, nullptr), 8);
    }
    EXPECT_EQ(QueryInt(DbFile(), "select count(*) from Profile where Name='Beta'"), 1);
    EXPECT_EQ(QueryText(DbFile(), "select Description from Profile where Name='Beta'"), "new");
    std::string problem = "x";
    EXPECT_EQ(VeskDb::DbCheckDatabase(&problem), 0);
    EXPECT_EQ(problem, "");
}

// A file checked by path (the program's template before a configuration database is made from it)
// gets the open file's check on a connection of its own: the open database stays open and in use,
// and a missing file is not made.
TEST_F(WholeProfiles, AFileIsCheckedByPathBesideTheOpenOne)
{
    const std::string cut = dir_.File("cut.tmpl");
    const std::string other = dir_.File("other.db");
    const std::string missing = dir_.File("missing.tmpl");
    ExecSql(other, "create table Profile (Name text)");
    {
        std::ifstream in(TemplateFile(), std::ios::binary);
        std::string bytes(std::istreambuf_iterator<char>(in), {});
        std::ofstream(cut, std::ios::binary) << bytes.substr(0, 6000);
    }
    const struct {
        std::string file;
        int rc;
    } cases[] = {{TemplateFile(), 0}, {DbFile(), 0}, {cut, 8}, {other, 8}, {missing, 8}};
    for (const auto& c : cases) {
        std::string problem = "x";
        EXPECT_EQ(VeskDb::DbCheckFile(c.file, &problem), c.rc) << c.file;
        EXPECT_EQ(problem.empty(), c.rc == 0) << c.file << ": " << problem;
    }
    EXPECT_FALSE(FileExists(missing));
    EXPECT_EQ(VeskDb::DbCheckFile(TemplateFile(), nullptr), 4);
    std::list<VeskDb::Profile> all;
    ASSERT_EQ(VeskDb::DbGetWholeProfiles(&all, nullptr), 0);
    EXPECT_EQ(NamesOf(all), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
}

// A copy of the shipped template whose description index still holds a layout row's old text:
// every page is sound, so SQLite's quick check passes it, yet a lookup by description finds the
// wrong row. The check of a file that size compares each index with its table and refuses it,
// by path and as the open database alike.
TEST_F(WholeProfiles, AnIndexOutOfStepWithALayoutRowIsFound)
{
    const std::string copy = dir_.File("index.tmpl");
    std::filesystem::copy_file(TemplateFile(), copy);
    UpdateBehindIndex(copy, "IX_VeTextParam_Description", "update VeTextParam set Description='Tithe' where Description='Title'");
    ASSERT_EQ(QueryText(copy, "PRAGMA quick_check"), "ok");
    std::string problem;
    EXPECT_EQ(VeskDb::DbCheckFile(copy, &problem), 8);
    EXPECT_NE(problem.find("IX_VeTextParam_Description"), std::string::npos) << problem;

    VeskDb::DbShutdown(true);
    UpdateBehindIndex(DbFile(), "IX_Setpoint_Profile", "update Setpoint set FK_ProfileId=FK_ProfileId+100");
    ASSERT_EQ(VeskDb::DbInit(dir_.Path()), 0);
    EXPECT_EQ(VeskDb::DbCheckDatabase(&problem), 8);
    EXPECT_NE(problem.find("IX_Setpoint_Profile"), std::string::npos) << problem;
}

}  // namespace

// The change stamp tells a kept read from a stale one: reads leave it, every write moves it,
// whoever makes it, and so does a new connect.
TEST_F(WholeProfiles, TheChangeStampMovesWithEveryWriteAndOnlyThen)
{
    const auto stamp = [] {
        VeskDb::DbChangeStamp s;
        EXPECT_EQ(VeskDb::DbGetChangeStamp(&s), 0);
        return s;
    };
    struct Case {
        const char* what;
        std::function<void(const std::string& file)> act;
        bool moves;
    };
    const Case cases[] = {
        {"a whole read", [](const std::string&) {
             std::list<VeskDb::Profile> all;
             ASSERT_EQ(VeskDb::DbGetWholeProfiles(&all, nullptr), 0);
         }, false},
        {"a query of another program", [](const std::string& file) { QueryInt(file, "select count(*) from Profile"); },
         false},
        {"a save of this program", [](const std::string&) {
             VeskDb::Profile p = MakeProfile("Delta");
             ASSERT_EQ(VeskDb::DbSaveProfile(&p), 0);
         }, true},
        {"a parameter of this program", [](const std::string&) {
             VeskDb::ConfigParam param;
             param.ModuleName = "Vesk";
             param.ParamName = "StampTest";
             param.ParamValue = "1";
             ASSERT_EQ(VeskDb::DbAddConfigParam(&param), 0);
         }, true},
        {"a write of another program", [](const std::string& file) {
             ExecSql(file, "update Profile set CustomerName='elsewhere' where Name='Beta'");
         }, true},
        {"a store that fails", [](const std::string& file) {
             HeldLock lock(file);
             VeskDb::Profile p = MakeProfile("Epsilon");
             ASSERT_EQ(VeskDb::DbStoreProfileByName(&p, nullptr), 8);
         }, false},
        {"a connect again", [](const std::string& file) {
             VeskDb::DbShutdown(true);
             ASSERT_EQ(VeskDb::DbInit(std::filesystem::path(file).parent_path().string()), 0);
         }, true},
    };
    for (const Case& c : cases) {
        const VeskDb::DbChangeStamp before = stamp();
        c.act(DbFile());
        EXPECT_EQ(stamp() != before, c.moves) << c.what;
    }
    VeskDb::DbChangeStamp* none = nullptr;
    EXPECT_EQ(VeskDb::DbGetChangeStamp(none), 4);
}
