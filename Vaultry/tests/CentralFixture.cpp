// Fresh central databases for the tests, loaded from the shipped schema texts.
#include "CentralFixture.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "PgServer.h"

namespace vaultry_test {

namespace {

namespace fs = std::filesystem;

// A path that cannot be opened gives an empty string, not an error; Statements then finds nothing
// to run in it.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Statements of a script: comment lines dropped, split at a ";" that ends a line.
std::vector<std::string> Statements(const std::string& script)
{
    std::vector<std::string> out;
    std::string current;
    std::istringstream lines(script);
    std::string line;
    while (std::getline(lines, line)) {
        const auto first = line.find_first_not_of(" \t");
        // Only a comment that fills its line is dropped. One that follows a ";" stays in the text
        // and hides that ";" from the check below, so the statement runs on into the next line.
        if (first == std::string::npos || line.compare(first, 2, "--") == 0) continue;
        current += line + "\n";
        // Skipping "\r" lets a script with CRLF line ends split too.
        const auto last = line.find_last_not_of(" \t\r");
        // Only the last character counts: "a; b;" on one line stays one text, while "a;" and "b;"
        // on two lines become two.
        if (last != std::string::npos && line[last] == ';') {
            out.push_back(current);
            current.clear();
        }
    }
    // The last statement may lack its ";".
    if (current.find_first_not_of(" \n\t") != std::string::npos) out.push_back(current);
    return out;
}

// Runs the statements in order, each on its own handle, and stops at the first that fails.
void RunScript(SQLHDBC dbc, const std::string& sql)
{
    for (const std::string& text : Statements(sql)) {
        platform::odbc::Statement st(dbc);
        try {
            st.ExecDirect(text);
        } catch (const platform::odbc::Error& e) {
            // The driver's message need not show which statement of a long script failed, so its
            // text is added.
            throw platform::odbc::Error(std::string(e.what()) + " in: " + text);
        }
    }
}

// Version 2005 makes GetDBConnString use Driver as given; another number would put it through
// FallbackDriver.
std::string PgText(const PgServer& pg, const std::string& database)
{
    VeskRdbm::ConnectionParam p;
    p.Server = pg.host + ":" + std::to_string(pg.port);
    p.User = pg.user;
    p.Password = pg.password;
    p.Database = database;
    p.Driver = "PostgreSQL Unicode";
    std::string text;
    p.GetDBConnString(text, 2005);
    return text;
}

}  // namespace

// GoogleTest accepts only letters, digits and underscores in these names, and each must be unique.
std::string BackendName(const testing::TestParamInfo<Backend>& info)
{
    return info.param == Backend::Sqlite ? "Sqlite" : "PostgreSql";
}

// Both branches end alike: param_ describes a new database, seed_ is connected to it and the
// schema is loaded. The client is then pointed at the same database, so rows written through seed_
// are what its queries read.
void CentralTest::SetUp()
{
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/vaultry_test_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    std::string text;
    if (GetParam() == Backend::Sqlite) {
        const std::string file = folder_ + "/central.db";
        std::ofstream(file).close();  // an empty file is an empty SQLite database
        // A ConnectionParam starts out with the default settings, so the fields a file database
        // does not use are emptied.
        param_.Server.clear();
        param_.User.clear();
        param_.Password.clear();
        param_.Database = file;
        param_.Driver = "SQLite3";
        param_.GetDBConnString(text, 2005);
        seed_ = platform::odbc::Connect(text);
        RunScript(seed_.dbc.get(), ReadFile(VAULTRY_SCHEMA_DIR "/central_sqlite.sql"));
    } else {
        const PgServer* pg = nullptr;
        try {
            pg = &SharedPgServer();
        } catch (const std::exception& e) {
            // FAIL also returns from SetUp, so pg is never null below.
            FAIL() << "The test server did not start: " << e.what();
        }
        {
            // PostgreSQL cannot drop or create the database a session is connected to, hence the
            // "postgres" database here. The block closes this session before the new database is
            // opened.
            platform::odbc::Connection admin = platform::odbc::Connect(PgText(*pg, "postgres"));
            // The line break after the first ";" matters: Statements splits there, and PostgreSQL
            // refuses CREATE DATABASE in a text sent together with other statements, which it runs
            // as one transaction.
            RunScript(admin.dbc.get(), "DROP DATABASE IF EXISTS \"Tavo_DB\";\nCREATE DATABASE \"Tavo_DB\";\n");
        }
        param_.Server = pg->host + ":" + std::to_string(pg->port);
        param_.User = pg->user;
        param_.Password = pg->password;
        param_.Database = "Tavo_DB";
        param_.Driver = "PostgreSQL Unicode";
        param_.GetDBConnString(text, 2005);
        seed_ = platform::odbc::Connect(text);
        RunScript(seed_.dbc.get(), ReadFile(VAULTRY_SCHEMA_DIR "/central_pg.sql"));
    }
    ASSERT_EQ(Client().SetConnectionParam(&param_), 0);
    Client().SetErrorCallback({});
}

void CentralTest::TearDown()
{
    Client().SetErrorCallback({});
    // Closed before the folder goes. On PostgreSQL an open session would also make the next
    // SetUp's DROP DATABASE fail.
    seed_ = {};
    std::error_code ec;
    // folder_ is empty when mkdtemp failed. With the error code, a failed removal does not throw.
    if (!folder_.empty()) fs::remove_all(folder_, ec);
}

void CentralTest::SetReadOnly(bool readOnly)
{
    if (GetParam() == Backend::PostgreSql) {
        // The setting reaches only sessions opened afterwards. seed_ is already connected and
        // stays writable, so it can still switch the setting back.
        Exec(std::string("ALTER DATABASE \"Tavo_DB\" SET default_transaction_read_only = ") + (readOnly ? "on" : "off") +
             ";");
        return;
    }
    const std::string& file = param_.Database;
    // An earlier call with true left the file without write permission, and the stream below needs
    // it.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(18);  // the header's write version: 1 or 2 for a file SQLite writes
    // SQLite opens a file whose write version is above 2 for reading only. The read version in the
    // next byte is untouched, so queries still work.
    f.put(static_cast<char>(readOnly ? 3 : 1));
    f.close();
    // Checked after close, so a write that fails only when flushed is caught as well.
    ASSERT_TRUE(f) << file;
    if (readOnly) fs::permissions(file, fs::perms::owner_read);
}

// Goes through seed_, not the client. Several statements must each end their line with ";".
void CentralTest::Exec(const std::string& sql) { RunScript(seed_.dbc.get(), sql); }

// Takes the first column of every row, in the query's order.
std::vector<std::optional<std::string>> CentralTest::Column(const std::string& query)
{
    std::vector<std::optional<std::string>> out;
    platform::odbc::Statement st(seed_.dbc.get());
    st.ExecDirect(query);
    while (st.Fetch()) out.push_back(st.GetWideTextUtf8(1));
    return out;
}

// Reads the first row only; no row gives nullopt.
std::optional<std::vector<unsigned char>> CentralTest::Bytes(const std::string& query)
{
    platform::odbc::Statement st(seed_.dbc.get());
    st.ExecDirect(query);
    if (!st.Fetch()) return std::nullopt;
    return st.GetBinary(1);
}

std::optional<SQL_TIMESTAMP_STRUCT> CentralTest::Stamp(const std::string& query)
{
    platform::odbc::Statement st(seed_.dbc.get());
    st.ExecDirect(query);
    if (!st.Fetch()) return std::nullopt;
    return st.GetTimestamp(1);
}

// Binary mode keeps the bytes unchanged. An existing file of that name is replaced, and TearDown
// removes it with the folder.
std::string CentralTest::WriteFile(const std::string& name, const std::string& bytes)
{
    const std::string path = folder_ + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// The name is pasted into the SQL as it stands. -1 means no count was read, which keeps it apart
// from an empty table's 0.
int CentralTest::Count(const std::string& table)
{
    const auto values = Column("SELECT COUNT(*) FROM " + table);
    return values.empty() || !values[0] ? -1 : std::stoi(*values[0]);
}

// Rows come after those they refer to: regions and frequencies, customers, furnaces, then surveys.
// Many hold an edge case: customers 3, 4 and 5 differ in VESKService or Deleted, furnace 3 has
// frequency 99, which has no row, and furnace 1 has surveys with Status NULL, -1, 0 and 2. Doubled
// quotes store one, so survey 15 is V-O'B.
void CentralTest::SeedLists()
{
    Exec(R"(
INSERT INTO tabRegion (iKey, Region) VALUES (1, 'North');
INSERT INTO tabRegion (iKey, Region) VALUES (2, 'South');
INSERT INTO tabVESKSATFrequency (iFreqKey, Description) VALUES (1, 'quarterly');
INSERT INTO tabVESKSATFrequency (iFreqKey, Description) VALUES (4, 'yearly');
INSERT INTO tabVESKCustomer (iKeyCustomer, Name, Address, RegionID, VESKService, Deleted) VALUES (1, 'Zeta Forge', 'Mill Road 1', 1, 1, 0);
INSERT INTO tabVESKCustomer (iKeyCustomer, Name, Address, RegionID, VESKService, Deleted) VALUES (2, 'Acme Heat', NULL, 2, 1, 0);
INSERT INTO tabVESKCustomer (iKeyCustomer, Name, Address, RegionID, VESKService, Deleted) VALUES (3, 'Not Served', 'x', 1, 0, 0);
INSERT INTO tabVESKCustomer (iKeyCustomer, Name, Address, RegionID, VESKService, Deleted) VALUES (4, 'Gone Ltd', 'y', 1, 1, 1);
INSERT INTO tabVESKCustomer (iKeyCustomer, Name, Address, RegionID, VESKService, Deleted) VALUES (5, 'Unknown State', 'z', 1, 1, NULL);
INSERT INTO tabVESKCustomer (iKeyCustomer, Name, Address, RegionID, VESKService, Deleted) VALUES (6, 'O''Brien Tempering', 'Quay 7', 2, 1, 0);
INSERT INTO tabVESKFurnace (iKeyFurnace, iKeyCustomer, Name, Type, Class, Manufacturer, Model, SerialNumber, VESKFrequency) VALUES (1, 2, 'Oven A', 'Batch', '2', 'Ipsen', NULL, 'S-1', 4);
INSERT INTO tabVESKFurnace (iKeyFurnace, iKeyCustomer, Name, Type, Class, Manufacturer, Model, SerialNumber, VESKFrequency) VALUES (2, 2, 'Oven B', 'Pit', '1', 'Seco', 'M-2', NULL, 1);
INSERT INTO tabVESKFurnace (iKeyFurnace, iKeyCustomer, Name, Type, Class, Manufacturer, Model, SerialNumber, VESKFrequency) VALUES (3, 2, 'No Frequency', 'Pit', '1', 'Seco', 'M-3', 'S-3', 99);
INSERT INTO tabVESKFurnace (iKeyFurnace, iKeyCustomer, Name, Type, Class, Manufacturer, Model, SerialNumber, VESKFrequency) VALUES (4, 6, 'Quench''s Pit', 'Pit', '3', 'Aichelin', 'M''4', 'S''4', 1);
INSERT INTO tabVesk (iKeyVesk, VESKNumber, VESKDate, VESKEngineer, Status, iKeyFurnace) VALUES (10, 'V-100', '2024-03-01 10:20:30.250', 'Hall', NULL, 1);
INSERT INTO tabVesk (iKeyVesk, VESKNumber, VESKDate, VESKEngineer, Status, iKeyFurnace) VALUES (11, 'V-101', '2024-03-02 08:00:00', 'Berg', -1, 1);
INSERT INTO tabVesk (iKeyVesk, VESKNumber, VESKDate, VESKEngineer, Status, iKeyFurnace) VALUES (12, 'V-102', '2024-03-03 08:00:00', 'Hall', 0, 1);
INSERT INTO tabVesk (iKeyVesk, VESKNumber, VESKDate, VESKEngineer, Status, iKeyFurnace) VALUES (13, 'V-103', '2024-03-04 08:00:00', 'Hall', 2, 1);
INSERT INTO tabVesk (iKeyVesk, VESKNumber, VESKDate, VESKEngineer, Status, iKeyFurnace) VALUES (14, 'V-200', NULL, NULL, NULL, 2);
INSERT INTO tabVesk (iKeyVesk, VESKNumber, VESKDate, VESKEngineer, Status, iKeyFurnace) VALUES (15, 'V-O''B', '2024-05-05 05:05:05', 'O''Neil', NULL, 4);
INSERT INTO tabEmployee (surname) VALUES ('Hall');
INSERT INTO tabEmployee (surname) VALUES (NULL);
INSERT INTO tabEmployee (surname) VALUES ('Berg');
)");
}

}  // namespace vaultry_test
