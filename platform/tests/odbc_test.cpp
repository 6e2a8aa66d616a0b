// The ODBC helpers against a real SQLite file through unixODBC.
#include "platform/odbc.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/socket.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

TEST(Odbc, MissingFileIsAnErrorAndNothingIsCreated)
{
    const fs::path dir = fs::temp_directory_path() / ("odbc_missing_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path file = dir / "nothing.data";
    EXPECT_THROW(platform::odbc::Connect(platform::odbc::SqliteConnectionString(file.string())),
                 platform::odbc::Error);
    EXPECT_FALSE(fs::exists(file));
    fs::remove_all(dir);
}

TEST(Odbc, ConnectsQueriesAndCollectsDiagnostics)
{
    const fs::path dir = fs::temp_directory_path() / ("odbc_ok_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path file = dir / "vesk data.data";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "create table T (x integer)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);

    auto c = platform::odbc::Connect(platform::odbc::SqliteConnectionString(file.string()));
    platform::odbc::StmtHandle stmt;
    ASSERT_TRUE(platform::odbc::Succeeded(SQLAllocHandle(SQL_HANDLE_STMT, c.dbc.get(), stmt.out())));
    SQLCHAR bad[] = "select * from NoSuchTable";
    EXPECT_FALSE(platform::odbc::Succeeded(SQLExecDirect(stmt.get(), bad, SQL_NTS)));
    EXPECT_NE(platform::odbc::Diagnostics(SQL_HANDLE_STMT, stmt.get()).find("NoSuchTable"), std::string::npos);
    EXPECT_EQ(platform::odbc::Diagnostics(SQL_HANDLE_STMT, SQL_NULL_HANDLE), "");
    fs::remove_all(dir);
}

TEST(Odbc, PathsTheDriverCannotTakeWholeAreRefused)
{
    EXPECT_THROW(platform::odbc::SqliteConnectionString("/tmp/a;b.data"), platform::odbc::Error);
    EXPECT_THROW(platform::odbc::SqliteConnectionString("/tmp/{a}.data"), platform::odbc::Error);
    EXPECT_EQ(platform::odbc::SqliteConnectionString("/tmp/v.data"), "Driver=SQLite3;Database=/tmp/v.data;NoCreat=1;");
}

// Which connects wait for each other: those of a driver that may set the process's locale. The
// texts are those the central database client and the SQLite files' openers build.
TEST(Odbc, OnlyConnectsThatMaySetTheLocaleAreSerialised)
{
    const struct {
        const char* text;
        bool setsLocale;
    } cases[] = {
        {"Driver=SQLite3;Database=/tmp/v.data;NoCreat=1;", false},
        {"Driver={SQLite3};Database=/tmp/central.db;NoCreat=1;Timeout=7500;", false},
        {"driver = {sqlite3} ;Database=/tmp/v.data;", false},
        {"Driver={PostgreSQL Unicode};Server=tavo-central;Database=Tavo_DB;ByteaAsLongVarBinary=1;UID=vesk;PWD=x", true},
        // A value in braces may hold what looks like another attribute.
        {"PWD={a;Driver=SQLite3};Driver={PostgreSQL Unicode};Server=h;", true},
        {"Server={x}}y};Driver=SQLite3;", false},
        // A data source name hides its driver.
        {"DSN=central;UID=vesk;", true},
        {"", true},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::odbc::ConnectSetsLocale(c.text), c.setsLocale) << c.text;
}

// A central-database login whose server takes the connection and never answers holds the
// PostgreSQL driver inside its connect, up to its login time-out. An SQLite file opened meanwhile
// (the configuration database, the lexicon, an archive) must not wait for it: the open completes
// while the login still hangs, which the login's failure then shows (the host closed it, where a
// local open that had waited would have let it run into its time-out).
TEST(Odbc, ALocalOpenDoesNotWaitBehindALoginThatHangs)
{
    const fs::path dir = fs::temp_directory_path() / ("odbc_login_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path file = dir / "vesk.data";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "create table T (x integer)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);

    const int host = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(host, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(::bind(host, reinterpret_cast<sockaddr*>(&address), size), 0);
    ASSERT_EQ(::listen(host, 4), 0);
    ASSERT_EQ(::getsockname(host, reinterpret_cast<sockaddr*>(&address), &size), 0);
    const std::string login = "Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=" +
                              std::to_string(ntohs(address.sin_port)) +
                              ";Database=Tavo_DB;ByteaAsLongVarBinary=1;UID=vesk;PWD=palwenq";

    std::atomic<bool> loginEnded{false};
    std::string loginError;
    std::thread central([&] {
        try {
            platform::odbc::Connect(login, 30);
        } catch (const platform::odbc::Error& e) {
            loginError = e.what();
        }
        loginEnded = true;
        // A login that ended before it reached the host (no driver) must not leave the accept
        // below waiting for good.
        const int wake = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (wake >= 0) {
            (void)::connect(wake, reinterpret_cast<const sockaddr*>(&address), sizeof address);
            ::close(wake);
        }
    });
    // The driver has connected and waits for the server's first word: it is inside its connect.
    const int accepted = ::accept(host, nullptr, nullptr);
    if (accepted < 0 || loginEnded) {
        if (accepted >= 0) ::close(accepted);
        ::close(host);
        central.join();
        FAIL() << "the login did not reach the host: " << loginError;
    }

    bool opened = false;
    try {
        auto local = platform::odbc::Connect(platform::odbc::SqliteConnectionString(file.string()));
        platform::odbc::Statement(local.dbc.get()).ExecDirect("select count(*) from T");
        opened = true;
    } catch (const platform::odbc::Error& e) {
        ADD_FAILURE() << e.what();
    }
    const bool loginStillHung = !loginEnded;
    ::close(accepted);
    ::close(host);
    central.join();
    EXPECT_TRUE(opened);
    EXPECT_TRUE(loginStillHung) << "the local open waited until the login ended";
    EXPECT_FALSE(loginError.empty()) << "the silent host never let the login in";
    EXPECT_EQ(loginError.find("timeout"), std::string::npos) << "the login ran into its time-out: " << loginError;
    fs::remove_all(dir);
}

TEST(Odbc, QuoteIdentifierDoublesQuotes)
{
    EXPECT_EQ(platform::odbc::QuoteIdentifier("English"), "\"English\"");
    EXPECT_EQ(platform::odbc::QuoteIdentifier("a\"b"), "\"a\"\"b\"");
}

TEST(OdbcStatement, BindsKeysAndTextsReadsRowsAndThrowsWithDiagnostics)
{
    const fs::path dir = fs::temp_directory_path() / ("odbc_stmt_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path file = dir / "t.data";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "create table T (k integer, s text)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    using platform::odbc::Statement;
    auto c = platform::odbc::Connect(platform::odbc::SqliteConnectionString(file.string()));
    struct Case {
        int key;
        std::string text;
        Statement::EmptyText empty;
        bool storedNull;
        std::string stored;
    };
    const Case cases[] = {
        {1, "abc", Statement::EmptyText::Null, false, "abc"},
        {2, "", Statement::EmptyText::Null, true, ""},
        {3, "", Statement::EmptyText::Empty, false, ""},
        {4, std::string("ab\0cd", 5), Statement::EmptyText::Empty, false, "ab"},
    };
    for (const Case& k : cases) {
        Statement st(c.dbc.get());
        st.BindKey(k.key);
        st.BindText(k.text, 2, k.empty);
        st.PrepareExecute("insert into T (k, s) values (?, ?)");
    }
    for (const Case& k : cases) {
        Statement st(c.dbc.get());
        st.BindKey(k.key);
        st.PrepareExecute("select s from T where k=?");
        char text[16] = {};
        SQLLEN indicator = 0;
        st.BindCol(1, SQL_C_CHAR, text, sizeof text, &indicator);
        ASSERT_TRUE(st.Fetch()) << k.key;
        EXPECT_EQ(indicator == SQL_NULL_DATA, k.storedNull) << k.key;
        if (!k.storedNull) {
            EXPECT_EQ(std::string(text), k.stored) << k.key;
        }
        EXPECT_FALSE(st.Fetch());
    }
    {
        Statement st(c.dbc.get());
        st.BindKey(99);
        EXPECT_NO_THROW(st.PrepareExecuteAnyRows("delete from T where k=?"));
    }
    Statement bad(c.dbc.get());
    try {
        bad.ExecDirect("select * from NoSuchTable");
        ADD_FAILURE() << "no exception";
    } catch (const platform::odbc::Error& e) {
        EXPECT_NE(std::string(e.what()).find("NoSuchTable"), std::string::npos);
    }
    Statement catalogue(c.dbc.get());
    catalogue.Columns("T");
    int count = 0;
    while (catalogue.Fetch()) ++count;
    EXPECT_EQ(count, 2);
    fs::remove_all(dir);
}

// All rows of "select k, s from T where k>=? order by k" through `st` (executed here), "k:s" each.
std::string RowsFrom(platform::odbc::Statement& st, int from, bool cached, std::size_t stopAfter = SIZE_MAX)
{
    st.BindKey(from);
    if (cached)
        st.Execute();
    else
        st.PrepareExecute("select k, s from T where k>=? order by k");
    int k = 0;
    char s[16] = {};
    SQLLEN kIndicator = 0;
    SQLLEN sIndicator = 0;
    st.BindCol(1, SQL_C_LONG, &k, sizeof k, &kIndicator);
    st.BindCol(2, SQL_C_CHAR, s, sizeof s, &sIndicator);
    std::string rows;
    for (std::size_t n = 0; n < stopAfter && st.Fetch(); ++n)
        rows += std::to_string(k) + ":" + (sIndicator == SQL_NULL_DATA ? "NULL" : s) + " ";
    return rows;
}

TEST(OdbcStatementCache, AKeptStatementRunAgainGivesTheRowsOfAFreshOne)
{
    const fs::path dir = fs::temp_directory_path() / ("odbc_cache_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path file = dir / "t.data";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "create table T (k integer, s text);"
                           "insert into T values (1, 'a'), (2, NULL), (3, 'ccc'), (5, 'e')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    using platform::odbc::Statement;
    const std::string text = "select k, s from T where k>=? order by k";
    auto c = platform::odbc::Connect(platform::odbc::SqliteConnectionString(file.string()));
    platform::odbc::StatementCache cache;
    // Each run: its first parameter and how many rows the kept statement's caller reads before
    // it gives the statement back (an unfinished cursor must not reach the next run).
    const std::pair<int, std::size_t> runs[] = {{1, SIZE_MAX}, {3, SIZE_MAX}, {9, SIZE_MAX}, {2, 1},
                                                {0, 2},        {5, SIZE_MAX}, {1, SIZE_MAX}};
    for (const auto& [from, stopAfter] : runs) {
        Statement fresh(c.dbc.get());
        const std::string expected = RowsFrom(fresh, from, false, stopAfter);
        Statement kept(c.dbc.get(), cache, text);
        EXPECT_EQ(RowsFrom(kept, from, true, stopAfter), expected) << from;
    }
    EXPECT_EQ(cache.Size(), 1u);

    {
        // The same text run inside a run of it gets a statement of its own; one is kept.
        Statement outer(c.dbc.get(), cache, text);
        Statement inner(c.dbc.get(), cache, text);
        EXPECT_EQ(RowsFrom(inner, 5, true), "5:e ");
        EXPECT_EQ(RowsFrom(outer, 3, true), "3:ccc 5:e ");
    }
    EXPECT_EQ(cache.Size(), 1u);

    // A kept statement left holds no lock: another connection's write commits at once.
    {
        Statement kept(c.dbc.get(), cache, text);
        EXPECT_EQ(RowsFrom(kept, 1, true, 1), "1:a ");
    }
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "insert into T values (4, 'd')", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    {
        Statement kept(c.dbc.get(), cache, text);
        EXPECT_EQ(RowsFrom(kept, 3, true), "3:ccc 4:d 5:e ");
    }

    // A failed statement is not kept.
    {
        Statement broken(c.dbc.get(), cache, "select nothing from NoSuchTable where k=?");
        broken.BindKey(1);
        EXPECT_THROW(broken.Execute(), platform::odbc::Error);
    }
    EXPECT_EQ(cache.Size(), 1u);
    cache.Clear();
    EXPECT_EQ(cache.Size(), 0u);
    fs::remove_all(dir);
}

// Rows a fresh SQLite connection sees in T: what reached the file, not the guard's own view.
int CommittedRows(const fs::path& file)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) return -1;
    int count = -1;
    sqlite3_exec(
        db, "select count(*) from T",
        [](void* out, int, char** values, char**) {
            *static_cast<int*>(out) = std::atoi(values[0]);
            return 0;
        },
        &count, nullptr);
    sqlite3_close(db);
    return count;
}

TEST(OdbcTransaction, RollsBackUnlessCommittedAndRestoresAutomaticCommit)
{
    const fs::path dir = fs::temp_directory_path() / ("odbc_tx_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path file = dir / "t.data";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "create table P (id integer primary key);"
                           "create table T (k integer references P(id) deferrable initially deferred)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "insert into P values (1)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    using platform::odbc::Statement;
    using platform::odbc::Transaction;
    auto c = platform::odbc::Connect(platform::odbc::SqliteConnectionString(file.string()));
    Statement(c.dbc.get()).ExecDirect("pragma foreign_keys = on");

    {
        Transaction tx(c.dbc.get());
        Statement(c.dbc.get()).ExecDirect("insert into T values (1)");
    }  // left without Commit, as when the body throws
    EXPECT_EQ(CommittedRows(file), 0);

    {
        Transaction tx(c.dbc.get());
        Statement(c.dbc.get()).ExecDirect("insert into T values (1)");
        tx.Commit();
    }
    EXPECT_EQ(CommittedRows(file), 1);

    {
        // The deferred key is checked at the commit: it fails, and nothing of it stays.
        Transaction tx(c.dbc.get());
        Statement(c.dbc.get()).ExecDirect("insert into T values (1)");
        Statement(c.dbc.get()).ExecDirect("insert into T values (2)");
        EXPECT_THROW(tx.Commit(), platform::odbc::Error);
    }
    EXPECT_EQ(CommittedRows(file), 1);

    // Automatic commit is back: a statement after the guards reaches the file at once.
    Statement(c.dbc.get()).ExecDirect("insert into T values (1)");
    EXPECT_EQ(CommittedRows(file), 2);
    fs::remove_all(dir);
}

}  // namespace
