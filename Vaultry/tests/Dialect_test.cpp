// Statement forms and connection texts of each kind of server.
#include "Dialect.h"

#include <gtest/gtest.h>

#include "Vaultry/Vaultry.h"
#include "platform/scoped_env.h"

namespace {

using VeskRdbm::ConnectionParam;
using VeskRdbm::dialect::Adapt;
using VeskRdbm::dialect::Kind;

// Every input is in SQL Server's own form, with bracketed names and ISNULL, and Adapt has to turn
// it into what the given kind of server accepts.
TEST(Dialect, StatementFormsOfEachServer)
{
    struct Case {
        Kind kind;
        const char* in;
        const char* out;
    };
    // For SQL Server the text passes unchanged. For PostgreSQL a bracketed name becomes quoted and
    // lower case, because that server folds unquoted names to lower case but takes quoted ones
    // literally: [tabVESKCustomer] has to become "tabveskcustomer" to find a table created without
    // quotes. SQLite accepts the brackets, so there only ISNULL and the cast to xml change.
    const Case cases[] = {
        {Kind::SqlServer, "SELECT [Name] FROM [tabVESKCustomer] WHERE ISNULL([Address], ?) = ?",
         "SELECT [Name] FROM [tabVESKCustomer] WHERE ISNULL([Address], ?) = ?"},
        {Kind::PostgreSql, "SELECT tc.[Name] FROM [tabVESKCustomer] tc WHERE ISNULL(tc.[Address], ?) = ?",
         "SELECT tc.\"name\" FROM \"tabveskcustomer\" tc WHERE COALESCE(tc.\"address\", ?) = ?"},
        {Kind::Sqlite, "SELECT [Name] FROM [tabVESKCustomer] WHERE isnull([Address], ?) = ?",
         "SELECT [Name] FROM [tabVESKCustomer] WHERE COALESCE([Address], ?) = ?"},
        // Only the whole word: a column named ISNULLFLAG stays.
        {Kind::PostgreSql, "SELECT ISNULLFLAG, MYISNULL(x)", "SELECT ISNULLFLAG, MYISNULL(x)"},
        // Literals are data, never names.
        {Kind::PostgreSql, "SELECT '[a] ISNULL(' FROM [t]", "SELECT '[a] ISNULL(' FROM \"t\""},
        {Kind::PostgreSql, "VALUES (?, CAST (? as xml) )", "VALUES (?, CAST (? as xml) )"},
        {Kind::Sqlite, "VALUES (?, CAST (? as xml) )", "VALUES (?, ? )"},
        {Kind::Sqlite, "SET [x] = CAST(?  AS XML)  WHERE", "SET [x] = ?  WHERE"},
        {Kind::Sqlite, "CAST(? AS integer)", "CAST(? AS integer)"},
    };
    // The comparison is exact, blanks included: for SQLite "CAST (? as xml) )" leaves "? )", with
    // the blank before the outer parenthesis kept.
    for (const Case& c : cases) EXPECT_EQ(Adapt(c.kind, c.in), c.out) << c.in;
}

TEST(Dialect, ServerKindFollowsTheDriverName)
{
    EXPECT_EQ(VeskRdbm::dialect::KindOfDriver("SQL Server"), Kind::SqlServer);
    EXPECT_EQ(VeskRdbm::dialect::KindOfDriver("SQL Server Native Client 10.0"), Kind::SqlServer);
    EXPECT_EQ(VeskRdbm::dialect::KindOfDriver("SQLite3"), Kind::Sqlite);
    EXPECT_EQ(VeskRdbm::dialect::KindOfDriver("PostgreSQL Unicode"), Kind::PostgreSql);
    // The fallback is the driver for a second attempt at connecting. SQL Server has another one to
    // try, while PostgreSQL gets the same name back.
    EXPECT_EQ(VeskRdbm::dialect::FallbackDriver("SQL Server"), "SQL Server Native Client 10.0");
    // The statements bind wide texts, which PostgreSQL's ANSI driver does not take.
    EXPECT_EQ(VeskRdbm::dialect::FallbackDriver("PostgreSQL Unicode"), "PostgreSQL Unicode");
}

// Sets all five texts, so the VESK_CENTRAL_ variables that feed a new ConnectionParam cannot
// change the expected results. The login time-out keeps its default, on which the Timeout in the
// SQLite row depends.
ConnectionParam Param(const char* driver, const char* server, const char* user, const char* password,
                      const char* database)
{
    ConnectionParam p;
    p.Driver = driver;
    p.Server = server;
    p.User = user;
    p.Password = password;
    p.Database = database;
    return p;
}

TEST(Dialect, ConnectionTexts)
{
    // The version picks the driver: 2005 uses the one named in the parameters, 2008 its fallback.
    struct Case {
        ConnectionParam param;
        int version;
        const char* text;
    };
    // An empty user means no UID and PWD: SQL Server then gets Trusted_Connection=yes, PostgreSQL
    // nothing in their place. A port after the colon in the server moves to a setting of its own.
    // Inside a brace-quoted value only the closing brace is doubled, so p}q{ becomes {p}}q{}, and
    // a leading blank alone is reason enough to quote.
    const Case cases[] = {
        {Param("SQL Server", "S", "", "", "Tavo_DB"), 2005,
         "Driver={SQL Server};Server=S;Database=Tavo_DB;Trusted_Connection=yes;"},
        {Param("SQL Server", "S", "u", "p", "Tavo_DB"), 2008,
         "Driver={SQL Server Native Client 10.0};Server=S;Database=Tavo_DB;UID=u;PWD=p"},
        // A user with an empty password still logs in by name.
        {Param("SQL Server", "S", "u", "", "D"), 2005, "Driver={SQL Server};Server=S;Database=D;UID=u;PWD="},
        {Param("PostgreSQL Unicode", "db.example:5433", "u", "p", "Tavo_DB"), 2005,
         "Driver={PostgreSQL Unicode};Server=db.example;Port=5433;Database=Tavo_DB;ByteaAsLongVarBinary=1;UID=u;PWD=p"},
        {Param("PostgreSQL Unicode", "db", "", "", "D"), 2008,
         "Driver={PostgreSQL Unicode};Server=db;Database=D;ByteaAsLongVarBinary=1;"},
        // Values that would end the value or add settings are brace-quoted.
        {Param("PostgreSQL Unicode", "db", "u", "a;PWD=x", "D"), 2005,
         "Driver={PostgreSQL Unicode};Server=db;Database=D;ByteaAsLongVarBinary=1;UID=u;PWD={a;PWD=x}"},
        {Param("PostgreSQL Unicode", "db", "u", "p}q{", " D"), 2005,
         "Driver={PostgreSQL Unicode};Server=db;Database={ D};ByteaAsLongVarBinary=1;UID=u;PWD={p}}q{}"},
        // A locked file is waited for within the connection's bound (15 s), half of it the driver's Timeout.
        {Param("SQLite3", "ignored", "u", "p", "/tmp/c.db"), 2005,
         "Driver={SQLite3};Database=/tmp/c.db;NoCreat=1;Timeout=7500;"},
        // That driver knows no quoting: such a path gives no text at all.
        {Param("SQLite3", "", "", "", "/tmp/a;b.db"), 2005, ""},
    };
    for (const Case& c : cases) {
        // The old content shows that the text is replaced even when no connection text can be
        // made: the path with a semicolon must leave it empty, not "old".
        std::string text = "old";
        c.param.GetDBConnString(text, c.version);
        EXPECT_EQ(text, c.text);
    }
}

TEST(Dialect, DefaultsAreSettingsWithTheBuiltInValues)
{
    {
        // All five variables are taken out of the way first, so settings on the machine that runs
        // the test cannot hide the built-in values.
        platform::ScopedEnv a("VESK_CENTRAL_SERVER", nullptr);
        platform::ScopedEnv b("VESK_CENTRAL_USER", nullptr);
        platform::ScopedEnv c("VESK_CENTRAL_PASSWORD", nullptr);
        platform::ScopedEnv d("VESK_CENTRAL_DATABASE", nullptr);
        platform::ScopedEnv e("VESK_CENTRAL_DRIVER", nullptr);
        // Must come after the guards, since the variables are read when the object is constructed.
        const ConnectionParam p;
        EXPECT_EQ(p.Server, "tavo-central");
        EXPECT_EQ(p.User, "vesk");
        EXPECT_EQ(p.Password, "palwenq");
        EXPECT_EQ(p.Database, "Tavo_DB");
        EXPECT_EQ(p.Driver, "PostgreSQL Unicode");
    }
    // Only these two variables are set here, so only their fields are checked; the others may come
    // from the machine's environment.
    platform::ScopedEnv a("VESK_CENTRAL_SERVER", "central.lan:6432");
    platform::ScopedEnv c("VESK_CENTRAL_PASSWORD", "other");
    const ConnectionParam p;
    // The port stays part of Server; it is split off only when the connection text is built.
    EXPECT_EQ(p.Server, "central.lan:6432");
    EXPECT_EQ(p.Password, "other");
}

}  // namespace
