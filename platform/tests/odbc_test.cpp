// The ODBC helpers against a real SQLite file through unixODBC.
#include "platform/odbc.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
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
