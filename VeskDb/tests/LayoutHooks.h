// Test hooks that watch the library from below: the SQL texts the driver hands to SQLite, and
// record allocations that fail on request.
//
// The hooks replace sqlite3_prepare_v2, sqlite3_step, sqlite3_reset, sqlite3_finalize,
// sqlite3_bind_* and VeskAllocMem for the whole test binary and pass every call on to the real
// function. A statement is recorded each time it starts to run (its first step after being
// prepared or reset), so one kept prepared and run again is recorded again. Exactly one source
// file of a test binary defines VESKDB_TEST_DEFINE_HOOKS before including this header; the
// others include it plainly.
#pragma once

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace veskdb_test {

// One statement as SQLite received it, with the value bound to parameter 1 as text ("NULL" for a
// NULL, "" when nothing was bound).
struct PreparedStatement {
    std::string text;
    std::string param;
};

namespace hooks {

inline std::mutex& LogMutex()
{
    static std::mutex m;
    return m;
}
inline bool recording = false;                      // guarded by LogMutex
inline std::vector<PreparedStatement> statements;  // guarded by LogMutex

// The library's prepared statements: text, parameter 1 as last bound, and whether the next step
// starts a run.
struct Live {
    PreparedStatement statement;
    bool startsRun = true;
};
inline std::map<const void*, Live> live;  // guarded by LogMutex

// Allocations left before VeskAllocMem fails; negative: never fails.
inline std::atomic<int> allocationsLeft{-1};

// Only the library's own statements: the driver's set-up statements are written in capitals.
inline bool IsLibraryStatement(const char* sql)
{
    const std::string s(sql, sql + std::min<std::size_t>(7, std::char_traits<char>::length(sql)));
    return s == "select " || s == "insert " || s == "update " || s == "delete ";
}

inline void Prepared(const void* stmt, const char* sql, int length)
{
    std::lock_guard<std::mutex> lock(LogMutex());
    if (sql == nullptr || !IsLibraryStatement(sql)) return;
    live[stmt] = Live{{length < 0 ? std::string(sql) : std::string(sql, static_cast<std::size_t>(length)), ""}};
}

inline void Bound(const void* stmt, int index, const std::string& value)
{
    std::lock_guard<std::mutex> lock(LogMutex());
    const auto it = live.find(stmt);
    if (index == 1 && it != live.end()) it->second.statement.param = value;
}

inline void Stepped(const void* stmt)
{
    std::lock_guard<std::mutex> lock(LogMutex());
    const auto it = live.find(stmt);
    if (it == live.end() || !it->second.startsRun) return;
    it->second.startsRun = false;
    if (recording) statements.push_back(it->second.statement);
}

inline void Reset(const void* stmt)
{
    std::lock_guard<std::mutex> lock(LogMutex());
    const auto it = live.find(stmt);
    if (it != live.end()) it->second.startsRun = true;
}

inline void Finalized(const void* stmt)
{
    std::lock_guard<std::mutex> lock(LogMutex());
    live.erase(stmt);
}

}  // namespace hooks

// Records the library's statements from construction to Take.
class StatementLog {
public:
    StatementLog()
    {
        std::lock_guard<std::mutex> lock(hooks::LogMutex());
        hooks::statements.clear();
        hooks::recording = true;
    }
    ~StatementLog() { Stop(); }
    StatementLog(const StatementLog&) = delete;
    StatementLog& operator=(const StatementLog&) = delete;

    // Stops recording and hands over what was recorded.
    std::vector<PreparedStatement> Take()
    {
        Stop();
        std::lock_guard<std::mutex> lock(hooks::LogMutex());
        return std::move(hooks::statements);
    }

private:
    static void Stop()
    {
        std::lock_guard<std::mutex> lock(hooks::LogMutex());
        hooks::recording = false;
    }
};

// Makes the allocation after the next `n` ones fail (n = 0: the very next one), until destroyed.
class FailingAllocation {
public:
    explicit FailingAllocation(int n) { hooks::allocationsLeft = n; }
    ~FailingAllocation() { hooks::allocationsLeft = -1; }
    FailingAllocation(const FailingAllocation&) = delete;
    FailingAllocation& operator=(const FailingAllocation&) = delete;
};

}  // namespace veskdb_test

#ifdef VESKDB_TEST_DEFINE_HOOKS

#include <dlfcn.h>

#include <new>

#include "Tessel/Memory.h"

namespace veskdb_test::hooks {

template <class F>
F Next(const char* name)
{
    void* f = dlsym(RTLD_NEXT, name);
    if (f == nullptr) std::abort();
    return reinterpret_cast<F>(f);
}

}  // namespace veskdb_test::hooks

extern "C" {

int sqlite3_prepare_v2(sqlite3* db, const char* sql, int length, sqlite3_stmt** stmt, const char** tail)
{
    static const auto real = veskdb_test::hooks::Next<decltype(&sqlite3_prepare_v2)>("sqlite3_prepare_v2");
    const int rc = real(db, sql, length, stmt, tail);
    if (rc == SQLITE_OK && stmt != nullptr) veskdb_test::hooks::Prepared(*stmt, sql, length);
    return rc;
}

int sqlite3_step(sqlite3_stmt* stmt)
{
    static const auto real = veskdb_test::hooks::Next<decltype(&sqlite3_step)>("sqlite3_step");
    veskdb_test::hooks::Stepped(stmt);
    return real(stmt);
}

int sqlite3_reset(sqlite3_stmt* stmt)
{
    static const auto real = veskdb_test::hooks::Next<decltype(&sqlite3_reset)>("sqlite3_reset");
    veskdb_test::hooks::Reset(stmt);
    return real(stmt);
}

int sqlite3_finalize(sqlite3_stmt* stmt)
{
    static const auto real = veskdb_test::hooks::Next<decltype(&sqlite3_finalize)>("sqlite3_finalize");
    veskdb_test::hooks::Finalized(stmt);
    return real(stmt);
}

int sqlite3_bind_int(sqlite3_stmt* stmt, int index, int value)
{
    static const auto real = veskdb_test::hooks::Next<decltype(&sqlite3_bind_int)>("sqlite3_bind_int");
    veskdb_test::hooks::Bound(stmt, index, std::to_string(value));
    return real(stmt, index, value);
}

int sqlite3_bind_int64(sqlite3_stmt* stmt, int index, sqlite3_int64 value)
{
    static const auto real = veskdb_test::hooks::Next<decltype(&sqlite3_bind_int64)>("sqlite3_bind_int64");
    veskdb_test::hooks::Bound(stmt, index, std::to_string(value));
    return real(stmt, index, value);
}

int sqlite3_bind_double(sqlite3_stmt* stmt, int index, double value)
{
    static const auto real = veskdb_test::hooks::Next<decltype(&sqlite3_bind_double)>("sqlite3_bind_double");
    veskdb_test::hooks::Bound(stmt, index, std::to_string(value));
    return real(stmt, index, value);
}

int sqlite3_bind_text(sqlite3_stmt* stmt, int index, const char* value, int length, void (*destroy)(void*))
{
    static const auto real = veskdb_test::hooks::Next<decltype(&sqlite3_bind_text)>("sqlite3_bind_text");
    if (value == nullptr)
        veskdb_test::hooks::Bound(stmt, index, "NULL");
    else
        veskdb_test::hooks::Bound(stmt, index,
                                  length < 0 ? std::string(value) : std::string(value, static_cast<std::size_t>(length)));
    return real(stmt, index, value, length, destroy);
}

int sqlite3_bind_null(sqlite3_stmt* stmt, int index)
{
    static const auto real = veskdb_test::hooks::Next<decltype(&sqlite3_bind_null)>("sqlite3_bind_null");
    veskdb_test::hooks::Bound(stmt, index, "NULL");
    return real(stmt, index);
}

}  // extern "C"

void* VeskAllocMem(unsigned int size)
{
    static const auto real = veskdb_test::hooks::Next<void* (*)(unsigned int)>("_Z12VeskAllocMemj");
    int left = veskdb_test::hooks::allocationsLeft.load();
    while (left >= 0) {
        if (veskdb_test::hooks::allocationsLeft.compare_exchange_weak(left, left - 1)) {
            if (left == 0) throw std::bad_alloc();
            break;
        }
    }
    return real(size);
}

#endif  // VESKDB_TEST_DEFINE_HOOKS
