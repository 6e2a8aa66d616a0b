// The one owner of raw ODBC handles: RAII holders, diagnostics and the SQLite connection text.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <stdexcept>
#include <string>
#include <string_view>

namespace platform::odbc {

// Owns one ODBC handle of a given type and frees it (result ignored) when it goes away.
template <SQLSMALLINT Type>
class Handle {
public:
    Handle() = default;
    explicit Handle(SQLHANDLE h) : h_(h) {}
    ~Handle() { reset(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    Handle(Handle&& other) noexcept : h_(other.release()) {}
    Handle& operator=(Handle&& other) noexcept
    {
        if (this != &other) {
            reset();
            h_ = other.release();
        }
        return *this;
    }

    SQLHANDLE get() const { return h_; }
    SQLHANDLE* out() { reset(); return &h_; }
    SQLHANDLE release() { SQLHANDLE h = h_; h_ = SQL_NULL_HANDLE; return h; }
    void reset()
    {
        if (h_ != SQL_NULL_HANDLE) {
            if constexpr (Type == SQL_HANDLE_DBC) SQLDisconnect(h_);
            SQLFreeHandle(Type, h_);
            h_ = SQL_NULL_HANDLE;
        }
    }
    explicit operator bool() const { return h_ != SQL_NULL_HANDLE; }

private:
    SQLHANDLE h_ = SQL_NULL_HANDLE;
};

using EnvHandle = Handle<SQL_HANDLE_ENV>;
using DbcHandle = Handle<SQL_HANDLE_DBC>;
using StmtHandle = Handle<SQL_HANDLE_STMT>;

inline bool Succeeded(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// The message texts of every diagnostic record of a handle, joined by `separator`. Collection
// ends at the first answer that is not success (not only at SQL_NO_DATA), so a broken handle can
// never make it loop.
std::string Diagnostics(SQLSMALLINT handleType, SQLHANDLE handle, std::string_view separator = {});

// Connection text for an SQLite file through the SQLite3 ODBC driver. NoCreat=1: a missing file
// fails to connect instead of being created empty. Throws Error for a path the driver cannot
// take whole (one holding ';', '{' or '}').
std::string SqliteConnectionString(std::string_view path);

// An SQL identifier in double quotes with inner quotes doubled, for names that cannot be bound.
std::string QuoteIdentifier(std::string_view name);

// Thrown by the helpers below; carries the driver's diagnostic text.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Allocates an ODBC 3 environment and a connection on it, and connects with `connectionString`
// without prompting. Throws Error with the diagnostics on failure.
struct Connection {
    EnvHandle env;
    DbcHandle dbc;
};
Connection Connect(std::string_view connectionString);

}  // namespace platform::odbc
