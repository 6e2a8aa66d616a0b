// Test fixtures of the configuration database: fresh database files built from the shipped SQL.
#include "Fixture.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace veskdb_test {

namespace fs = std::filesystem;

// Builds throwaway SQLite files from SQL texts and changes or reads them through SQLite directly,
// so a test can prepare and check data without going through the library. BuildDatabase runs the
// chosen texts in one transaction; ExecSql and QueryText open a connection per call, and QueryInt
// parses what QueryText returns. DbTest needs its file built before DbInit opens the folder, and
// its TempDir member outlives TearDown, so the library is shut down before the folder goes.
// HeldLock keeps one connection inside an exclusive transaction until it is released.
TempDir::TempDir()
{
    std::string pattern = (fs::temp_directory_path() / "veskdb-XXXXXX").string();
    // mkdtemp writes the chosen name over the six X in place, so the buffer must be writable and
    // path_ is taken only after the call.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir()
{
    // With an error_code, remove_all reports a failed removal there instead of throwing out of the
    // destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

namespace {

struct Db {
    explicit Db(const std::string& file)
    {
        if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot open " + file);
        sqlite3_busy_timeout(db, 5000);
    }
    ~Db() { sqlite3_close(db); }
    sqlite3* db = nullptr;
};

void Exec(Db& db, const std::string& sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db.db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        // SQLite allocated the message, so it is copied before it is freed and the exception
        // carries the copy.
        std::string text = error ? error : "unknown";
        sqlite3_free(error);
        throw std::runtime_error("SQL failed: " + text);
    }
}

std::string ReadFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

void BuildDatabase(const std::string& file)
{
    const char* dir = std::getenv("VESK_DATA_SOURCE_DIR");
    if (dir == nullptr) dir = VESK_DATA_SOURCE_DIR_DEFAULT;
    std::vector<fs::path> texts;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        // The same texts as vesk.tmpl: vesk_<number>_*.sql, less the shipped report layout and
        // profiles (vesk_<number>_layout.sql): the tests lay down rows of their own.
        const bool layout = name.size() > 11 && name.compare(name.size() - 11, 11, "_layout.sql") == 0;
        // The size test comes first because name[5] is read next: "vesk_01_x.sql" has '0' there
        // and is taken, "vesk_x.sql" is not. isdigit needs the cast, since a negative char is
        // outside its range.
        if (name.size() > 5 && name.rfind("vesk_", 0) == 0 && std::isdigit(static_cast<unsigned char>(name[5])) &&
            entry.path().extension() == ".sql" && !layout)
            texts.push_back(entry.path());
    }
    // directory_iterator gives no fixed order. The sort compares text, not numbers, so "vesk_10_"
    // would run before "vesk_2_"; the numbers need equal width.
    std::sort(texts.begin(), texts.end());
    if (texts.empty()) throw std::runtime_error("no vesk_*.sql texts");
    // One connection and one transaction for all texts: committing every statement on its own
    // made each fresh file take seconds. A test file needs no protection against power loss.
    Db db(file);
    Exec(db, "PRAGMA synchronous = OFF; BEGIN;");
    try {
        for (const fs::path& p : texts) Exec(db, ReadFile(p));
        Exec(db, "COMMIT;");
    } catch (...) {
        // Called directly rather than through Exec, so a failing rollback cannot throw in place of
        // the first error.
        sqlite3_exec(db.db, "ROLLBACK;", nullptr, nullptr, nullptr);
        throw;
    }
}

void ExecSql(const std::string& file, const std::string& sql)
{
    Db db(file);
    Exec(db, "PRAGMA synchronous = OFF;");
    Exec(db, sql);
}

std::string QueryText(const std::string& file, const std::string& sql)
{
    Db db(file);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db.db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string("prepare failed: ") + sqlite3_errmsg(db.db));
    std::string out;
    if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_type(st, 0) != SQLITE_NULL)
        out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    return out;
}

long long QueryInt(const std::string& file, const std::string& sql)
{
    const std::string text = QueryText(file, sql);
    // NULL, no row and empty text all give 0, so a test cannot tell them from a stored 0 here.
    return text.empty() ? 0 : std::stoll(text);
}

void UpdateBehindIndex(const std::string& file, const std::string& index, const std::string& update)
{
    std::string restore;
    {
        Db db(file);
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db.db, "select tbl_name, rootpage, sql from sqlite_schema where type='index' and name=?", -1, &st,
                               nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("prepare failed: ") + sqlite3_errmsg(db.db));
        sqlite3_bind_text(st, 1, index.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(st) == SQLITE_ROW) {
            // The index's schema row is kept as an INSERT with its root page number, and %Q quotes
            // each text. It must be built before the finalize below, which ends the life of the
            // column texts.
            char* insert = sqlite3_mprintf(
                "PRAGMA writable_schema=ON; INSERT INTO sqlite_schema (type, name, tbl_name, rootpage, sql) "
                "VALUES ('index', %Q, %Q, %d, %Q);",
                index.c_str(), reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), sqlite3_column_int(st, 1),
                reinterpret_cast<const char*>(sqlite3_column_text(st, 2)));
            restore = insert;
            sqlite3_free(insert);
        }
        sqlite3_finalize(st);
        if (restore.empty()) throw std::runtime_error("no index " + index + " in " + file);
        // Deleting only the schema row leaves the index's pages in the file, where DROP INDEX
        // would free them; the saved root page therefore still leads to the old keys.
        char* hide = sqlite3_mprintf("PRAGMA writable_schema=ON; DELETE FROM sqlite_schema WHERE name=%Q;", index.c_str());
        const std::string sql = hide;
        sqlite3_free(hide);
        Exec(db, sql);
    }
    // Each step on a connection of its own, so each reads the schema as the step before left it.
    ExecSql(file, update);
    ExecSql(file, restore);
}

std::string TemplateFile()
{
    const char* file = std::getenv("VESK_TMPL");
    return file != nullptr ? file : VESK_TMPL_DEFAULT;
}

bool FileExists(const std::string& file) { return fs::exists(file); }

void DbTest::SetUp()
{
    BuildDatabase(DbFile());
    ASSERT_EQ(VeskDb::DbInit(dir_.Path()), 0);
}

void DbTest::TearDown() { VeskDb::DbShutdown(true); }

HeldLock::HeldLock(const std::string& file)
{
    // Without SQLITE_OPEN_CREATE a missing file is an error, not a new empty database.
    if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
        sqlite3_exec(db_, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK)
        ADD_FAILURE() << "the lock cannot be taken";
}

HeldLock::~HeldLock()
{
    Release();
}

void HeldLock::Release()
{
    // The destructor calls this again after an explicit Release; the null pointer makes that
    // second call do nothing.
    if (db_ == nullptr) return;
    sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db_);
    db_ = nullptr;
}

}  // namespace veskdb_test
