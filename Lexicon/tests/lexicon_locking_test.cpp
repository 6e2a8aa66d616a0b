// The lexicon beside another program that holds "Lexicon.mdb" locked or changes it meanwhile.
#include "Lexicon/Lexicon.h"

#include "LexiconDatabase.h"
#include "LexiconTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

using lexicon_test::EnvGuard;
using lexicon_test::MakeDatabase;
using lexicon_test::TempFolder;

const char* kSql = R"sql(
CREATE TABLE "UI" ("ID" INTEGER PRIMARY KEY AUTOINCREMENT, "Dialog_ID" TEXT, "Control_ID" TEXT, "English" TEXT);
CREATE TABLE "Report" ("ID" INTEGER PRIMARY KEY AUTOINCREMENT, "Str_Code" TEXT, "English" TEXT);
INSERT INTO "UI" ("Dialog_ID", "Control_ID", "English") VALUES ('DLG', 'IDC_OK', 'OK');
INSERT INTO "Report" ("Str_Code", "English") VALUES ('TC', 'Thermocouple'), ('RESULT', 'Result');
)sql";

// Another program's connection to the same file (SQLite locks between connections of one
// process as between processes). It never waits for a lock.
class OtherProgram {
public:
    explicit OtherProgram(const std::string& file) { sqlite3_open(file.c_str(), &db_); }
    ~OtherProgram() { sqlite3_close(db_); }
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;
    int Exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }

private:
    sqlite3* db_ = nullptr;
};

class LexiconLocking : public ::testing::Test {
protected:
    void SetUp() override { MakeDatabase(db_, kSql); }

    TempFolder folder_{"locking"};
    EnvGuard dataDir_{"VESK_DATA_DIR", folder_.path().c_str()};
    EnvGuard timeout_{"VESK_DB_BUSY_TIMEOUT", "200"};
    std::string db_ = folder_.file("Lexicon.mdb");
};

long long Count(lexicon::Database& db)
{
    long long n = 0;
    db.Read("SELECT count(*) FROM \"Report\"", {}, 1, [&n](lexicon::Row& row) { n = std::stoll(row[0].value_or("0")); });
    return n;
}

TEST_F(LexiconLocking, OneAnswerReadsOneStateOfTheFile)
{
    auto db = lexicon::Database::Open(db_);
    ASSERT_TRUE(db);
    OtherProgram other(db_);
    {
        lexicon::Database::ReadTogether together(*db);
        EXPECT_EQ(Count(*db), 2);
        // A change cannot come between the statements of one answer.
        EXPECT_EQ(other.Exec("INSERT INTO \"Report\" (\"Str_Code\") VALUES ('NEW')"), SQLITE_BUSY);
        EXPECT_EQ(Count(*db), 2);
    }
    EXPECT_EQ(other.Exec("INSERT INTO \"Report\" (\"Str_Code\") VALUES ('NEW')"), SQLITE_OK);
    EXPECT_EQ(Count(*db), 3);
}

TEST_F(LexiconLocking, ALockedFileIsGivenUpAfterTheBusyTimeoutNotWaitedForWithoutBound)
{
    OtherProgram other(db_);
    ASSERT_EQ(other.Exec("BEGIN EXCLUSIVE"), SQLITE_OK);
    CLexicon lex;
    const auto start = std::chrono::steady_clock::now();
    lex.SetLang("English");
    const auto waited = std::chrono::steady_clock::now() - start;
    // The fixture's 200 ms against the driver's own 100 s: far from both, whatever the load.
    EXPECT_LT(waited, std::chrono::seconds(30));
    std::string out;
    EXPECT_EQ(lex.GetRepTranslation("TC", "default", out), 0);
    EXPECT_EQ(out, "default");

    ASSERT_EQ(other.Exec("COMMIT"), SQLITE_OK);
    EXPECT_EQ(lex.SetLang("English"), 0);
    EXPECT_EQ(lex.GetRepTranslation("TC", "default", out), 0);
    EXPECT_EQ(out, "Thermocouple");
}

}  // namespace
