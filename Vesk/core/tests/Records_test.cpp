// Generated-report records and the stored central-database settings.
#include "CoreFixture.h"

#include "VeskCore/CentralDbSettings.h"
#include "VeskCore/GeneratedReports.h"
#include "platform/scoped_env.h"

using namespace core_test;

namespace {

// Stores generated reports and central-database settings in a test database, then checks the rows
// with SQL or through the matching load call. Reports are keyed by their number, with case, and
// storing one again replaces its row. The settings live in one row whose password is encrypted on
// saving and decrypted on loading. Some tests break the database on purpose, with a trigger, an
// emptied table or a dropped one, to fix what callers get then.
class Records : public veskdb_test::DbTest {
protected:
    int Store(const std::string& number, const std::string& customer)
    {
        // Only the number and the customer vary; the rest is fixed so that tests can compare it.
        // The third SYSTEMTIME field is the day of the week, so the start is 3 May 2024, 14:00.
        GeneratedReportEnergy energy;
        energy.Voltage = 400;
        energy.Phase1Tag = "L1";
        energy.StartTime = SYSTEMTIME{2024, 5, 0, 3, 14, 0, 0, 0};
        energy.Consumption = 12.5;
        // A store that hands back no key returns -1 here, while its status goes to last_.
        int id = -1;
        last_ = StoreGeneratedReport(number, SYSTEMTIME{2024, 5, 0, 3, 15, 0, 0, 0}, customer, "r.pdf", "h.zip",
                                     "i.zip", energy, &id);
        return id;
    }
    int last_ = 0;
};

TEST_F(Records, StoringANumberAgainReplacesItsRow)
{
    const int first = Store("R-1", "first");
    EXPECT_EQ(last_, 0);
    EXPECT_GT(first, 0);
    EXPECT_EQ(QueryInt(DbFile(), "select count(*) from GeneratedReport"), 1);
    EXPECT_EQ(QueryText(DbFile(), "select Phase1Tag || ' ' || Voltage || ' ' || Consumption from GeneratedReport"),
              "L1 400.0 12.5");
    const int second = Store("R-1", "second");
    // Replacing gives the report a new key, so a key kept from an earlier store no longer finds
    // it.
    EXPECT_NE(second, first);
    EXPECT_EQ(QueryInt(DbFile(), "select count(*) from GeneratedReport"), 1);
    EXPECT_EQ(QueryText(DbFile(), "select Customer from GeneratedReport"), "second");
    // Letter case makes another report.
    Store("r-1", "third");
    EXPECT_EQ(QueryInt(DbFile(), "select count(*) from GeneratedReport"), 2);
}

// The central-database client's energy record, as the printing page passes it.
struct ClientEnergy {
    // Shares no base with GeneratedReportEnergy; the field names alone make it acceptable, so they
    // have to stay the same.
    double Voltage = 690;
    std::string Phase1Tag = "A", Phase2Tag = "B", Phase3Tag = "C";
    SYSTEMTIME StartTime{2024, 1, 0, 2, 3, 4, 5, 0};
    SYSTEMTIME EndTime{2024, 1, 0, 2, 4, 4, 5, 0};
    double Consumption = 1.25;
};

TEST_F(Records, AnyEnergyRecordWithTheFieldsIsAccepted)
{
    int id = 0;
    ASSERT_EQ(StoreGeneratedReport("R-9", SYSTEMTIME{2024, 1, 0, 2, 5, 0, 0, 0}, "c", "p", "h", "i", ClientEnergy(), &id), 0);
    // Run together without separators: 690.0, A, B, C and 1.25. A NULL field would make the whole
    // result NULL.
    EXPECT_EQ(QueryText(DbFile(), "select Voltage || Phase1Tag || Phase2Tag || Phase3Tag || Consumption from "
                                  "GeneratedReport where PK_Id=" + std::to_string(id)),
              "690.0ABC1.25");
}

TEST_F(Records, AFailedInsertKeepsTheEarlierRow)
{
    Store("R-1", "first");
    // The trigger lets the old row be removed but refuses the new one, so the earlier report
    // survives only if both steps succeed or fail together.
    ExecSql(DbFile(), "create trigger refuse before insert on GeneratedReport begin select raise(abort, 'no'); end;");
    Store("R-1", "second");
    EXPECT_NE(last_, 0);
    EXPECT_EQ(QueryText(DbFile(), "select Customer from GeneratedReport"), "first");
}

TEST_F(Records, CentralSettingsKeepThePasswordEncrypted)
{
    CentralDbTexts texts{"db.example", "engineer", "s3cret pass", "Tavo_DB"};
    ASSERT_EQ(SaveCentralDbTexts(texts), 0);
    const std::string stored = QueryText(DbFile(), "select Pwd from CentralDbInfo");
    // The 11 characters of the password fill one 16-byte block when padded, and 16 bytes take 24
    // characters in base64.
    EXPECT_EQ(stored.size(), 24u);
    EXPECT_EQ(stored.find("s3cret"), std::string::npos);
    const CentralDbTexts back = LoadCentralDbTexts();
    EXPECT_EQ(back.HostAddress, "db.example");
    EXPECT_EQ(back.User, "engineer");
    EXPECT_EQ(back.Pwd, "s3cret pass");
    EXPECT_EQ(back.DbName, "Tavo_DB");
    // Saving changes the existing row and adds no second one.
    EXPECT_EQ(QueryInt(DbFile(), "select count(*) from CentralDbInfo"), 1);
}

TEST_F(Records, APasswordTooLongToStoreIsRefused)
{
    // The limit is exact: 171 characters are stored and come back whole, 172 are refused.
    ASSERT_EQ(SaveCentralDbTexts({"host", "user", std::string(171, 'p'), "db"}), 0);
    EXPECT_EQ(LoadCentralDbTexts().Pwd, std::string(171, 'p'));
    // The host differs from the stored one, so a partial save would show in the next check.
    EXPECT_EQ(SaveCentralDbTexts({"other", "user", std::string(172, 'p'), "db"}), kPasswordTooLong);
    EXPECT_EQ(LoadCentralDbTexts().HostAddress, "host") << "nothing was stored";
}

TEST_F(Records, AnEmptySettingsTableGetsItsRow)
{
    // Loading must cope without a row by giving the defaults, and saving must then insert one, not
    // just update.
    ExecSql(DbFile(), "delete from CentralDbInfo");
    const CentralDbTexts empty = LoadCentralDbTexts();
    EXPECT_EQ(empty.HostAddress, DefaultCentralDbTexts().HostAddress);
    EXPECT_EQ(empty.Pwd, DefaultCentralDbTexts().Pwd);
    ASSERT_EQ(SaveCentralDbTexts({"host", "user", "pw", "db"}), 0);
    EXPECT_EQ(QueryInt(DbFile(), "select count(*) from CentralDbInfo"), 1);
    EXPECT_EQ(LoadCentralDbTexts().Pwd, "pw");
}

// The settings row as it ships holds the built-in defaults, so a new installation can reach the
// central database; what the user stores afterwards comes back as stored, an emptied user and
// password (the server's own sign-in) included.
TEST_F(Records, TheShippedRowHoldsTheDefaultsAndEmptiedTextsStayEmpty)
{
    // The defaults can come from the environment, so these variables are overridden for the length
    // of the test to keep the machine's own settings out of it.
    const platform::ScopedEnv key("VESK_PASSWORD_KEY", nullptr);
    const platform::ScopedEnv server("VESK_CENTRAL_SERVER", nullptr);
    const platform::ScopedEnv user("VESK_CENTRAL_USER", nullptr);
    const platform::ScopedEnv password("VESK_CENTRAL_PASSWORD", nullptr);
    const platform::ScopedEnv database("VESK_CENTRAL_DATABASE", nullptr);
    const CentralDbTexts defaults = DefaultCentralDbTexts();
    // If the defaults were empty, the comparisons below would prove nothing about the shipped row.
    ASSERT_FALSE(defaults.User.empty());
    ASSERT_FALSE(defaults.Pwd.empty());
    CentralDbTexts texts = LoadCentralDbTexts();
    EXPECT_EQ(texts.HostAddress, defaults.HostAddress);
    EXPECT_EQ(texts.User, defaults.User);
    EXPECT_EQ(texts.Pwd, defaults.Pwd);
    EXPECT_EQ(texts.DbName, defaults.DbName);

    // Each entry overwrites the one before, so the second must really clear the stored host and
    // database. An empty text must not come back as its default.
    const CentralDbTexts stored[] = {{"db.example", "", "", "Tavo_DB"}, {"", "", "", ""}, {"h", "u", "", "d"}};
    for (const CentralDbTexts& t : stored) {
        SCOPED_TRACE(t.HostAddress + "/" + t.User);
        ASSERT_EQ(SaveCentralDbTexts(t), 0);
        texts = LoadCentralDbTexts();
        EXPECT_EQ(texts.HostAddress, t.HostAddress);
        EXPECT_EQ(texts.User, t.User);
        EXPECT_EQ(texts.Pwd, t.Pwd);
        EXPECT_EQ(texts.DbName, t.DbName);
    }
}

TEST_F(Records, AnUndecryptablePasswordIsEmptyAndAnUnreadableTableGivesDefaults)
{
    // Only the password is lost when it cannot be decrypted; the other fields still load.
    ExecSql(DbFile(), "update CentralDbInfo set HostAddress='h', Pwd='not base64 of blocks'");
    const CentralDbTexts texts = LoadCentralDbTexts();
    EXPECT_EQ(texts.HostAddress, "h");
    EXPECT_EQ(texts.Pwd, "");

    ExecSql(DbFile(), "drop table CentralDbInfo");
    // With the table gone the defaults are used, and this variable takes the place of the built-in
    // password.
    platform::ScopedEnv password("VESK_CENTRAL_PASSWORD", "from setting");
    const CentralDbTexts defaults = LoadCentralDbTexts();
    EXPECT_EQ(defaults.DbName, "Tavo_DB");
    EXPECT_EQ(defaults.Pwd, "from setting");
}

}  // namespace
