// Test fixtures of the configuration database: fresh database files built from the shipped SQL.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "VeskDb/VeskDb.h"

struct sqlite3;

namespace veskdb_test {

// A folder of its own below the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Builds a database file from the shipped vesk_<number>_*.sql texts, in name order, without the
// shipped report layout and profiles (vesk_<number>_layout.sql).
void BuildDatabase(const std::string& file);

// Runs SQL text on a database file through SQLite itself (not through the library).
void ExecSql(const std::string& file, const std::string& sql);

// The first column of the first row of a query, as text ("" for NULL or no row).
std::string QueryText(const std::string& file, const std::string& sql);
long long QueryInt(const std::string& file, const std::string& sql);

// Runs `update` on a database file while `index` is hidden from SQLite, then puts the index back as
// it was: the index keeps the keys of the rows before the update, as flipped bits in its pages
// would leave it. The file's pages stay sound, so SQLite's quick check passes it; only the full
// integrity check, which compares each index with its table's rows, finds the difference.
void UpdateBehindIndex(const std::string& file, const std::string& index, const std::string& update);

// The template file the build made from the same texts.
std::string TemplateFile();

bool FileExists(const std::string& file);

// Another program's write lock on a database file: a connection of its own that holds BEGIN
// EXCLUSIVE, so neither readers nor writers get in, until Release or the end of the scope. A lock
// that cannot be taken fails the test.
class HeldLock {
public:
    explicit HeldLock(const std::string& file);
    ~HeldLock();
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    void Release();

private:
    sqlite3* db_ = nullptr;
};

// Sets the busy time-out for the connections opened from here on, and back to the default at the end.
struct BusyTimeout {
    explicit BusyTimeout(int ms) { VeskDb::DbSetBusyTimeout(ms); }
    ~BusyTimeout() { VeskDb::DbSetBusyTimeout(-1); }
    BusyTimeout(const BusyTimeout&) = delete;
    BusyTimeout& operator=(const BusyTimeout&) = delete;
};

// Long enough that threads of one test taking turns never meet it on a loaded machine: for tests
// of whose rows the calls write, not of how long a call waits.
inline constexpr int kTakingTurnsMs = 10 * 60 * 1000;

// A fresh "vesk.data" in a temporary folder, opened with DbInit; closed with force at the end.
class DbTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::string DbFile() const { return dir_.File("vesk.data"); }

    TempDir dir_;
};

}  // namespace veskdb_test
