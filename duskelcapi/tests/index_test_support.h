// Helpers shared by the index tests: a temporary history folder and direct SQLite peeks.
#pragma once

#include "index/index_connection.h"
#include "index/sqlite_index.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/scratch_folder.h"

namespace duskel::testing {

// A scratch folder below the temporary folder, removed with everything in it, with helpers to make
// files of a given size and time in it.
class TempFolder : public platform::ScratchFolder {
public:
    TempFolder() : platform::ScratchFolder("duskel-index") {}

    // Writes `size` bytes into the file (creating the subfolder) and sets its modification time.
    void WriteFile(const std::string& relative, std::size_t size, std::int64_t mtime) const
    {
        const std::filesystem::path p = std::filesystem::path(Path()) / relative;
        std::filesystem::create_directories(p.parent_path());
        {
            std::ofstream out(p, std::ios::binary | std::ios::trunc);
            const std::string bytes(size, 'x');
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
        SetTime(relative, mtime);
    }
    void SetTime(const std::string& relative, std::int64_t mtime) const
    {
        const std::string p = Path() + "/" + relative;
        struct timeval times[2] = {{static_cast<time_t>(mtime), 0},
                                   {static_cast<time_t>(mtime), 0}};
        ::utimes(p.c_str(), times);
    }
    bool Exists(const std::string& relative) const
    {
        return std::filesystem::exists(std::filesystem::path(Path()) / relative);
    }
};

// A read-only look into an index file, independent of the index object.
class Peek {
public:
    explicit Peek(const std::string& file)
    {
        if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << "cannot open " << file;
        }
        sqlite3_busy_timeout(db_, 2000);
    }
    ~Peek() { sqlite3_close_v2(db_); }
    Peek(const Peek&) = delete;
    Peek& operator=(const Peek&) = delete;

    // The first column of the first row as an integer; `fallback` without a row.
    std::int64_t Int(const std::string& sql, std::int64_t fallback = -999) const
    {
        sqlite3_stmt* s = nullptr;
        std::int64_t value = fallback;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr) == SQLITE_OK &&
            sqlite3_step(s) == SQLITE_ROW) {
            value = sqlite3_column_int64(s, 0);
        }
        sqlite3_finalize(s);
        return value;
    }
    bool Exec(const std::string& sql) const
    {
        return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    sqlite3* Db() const { return db_; }

private:
    sqlite3* db_ = nullptr;
};

// Makes `index` current on an empty schema: a rebuild with nothing in it.
inline void MakeEmptyIndex(QuvoSqliteIndex& index)
{
    ASSERT_NE(index.BeginRebuild(), nullptr);
    ASSERT_TRUE(index.FinishRebuild());
    ASSERT_EQ(index.State(), kIndexCurrent);
}

}  // namespace duskel::testing
