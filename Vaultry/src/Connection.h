// One operation's connection to the central database, and the value helpers its statements use.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Dialect.h"
#include "Vaultry/Vaultry.h"
#include "platform/odbc.h"

namespace VeskRdbm {

// Opened at the start of an operation and closed when it goes out of scope.
class CentralConnection {
public:
    // Tries the driver of `param` (the 2005 form of GetDBConnString), then its fallback driver
    // (2008). Every failed attempt is reported to `onError` (when set). Returns false when both
    // fail; `last` (may be null) then gets the last attempt's failure.
    // `sqliteWaitMs` replaces an SQLite driver's wait for another program's lock (dialect::ConnectionText).
    // The attempts wait for the server within one bound together: `until`, else the login
    // time-out from now (none when it is 0). The fallback is tried only with what is left of it,
    // and not at all when too little is left for a server to answer.
    bool Open(const ConnectionParam& param, const ErrorCallback& onError, ConnectionFailure* last = nullptr,
              std::optional<unsigned> sqliteWaitMs = std::nullopt,
              std::optional<std::chrono::steady_clock::time_point> until = std::nullopt);

    SQLHDBC Handle() const { return connection_.dbc.get(); }
    dialect::Kind Kind() const { return kind_; }
    // A statement text in this server's form.
    std::string Sql(std::string_view text) const { return dialect::Adapt(kind_, text); }

private:
    platform::odbc::Connection connection_;
    dialect::Kind kind_ = dialect::Kind::PostgreSql;
};

// Whether a failed connection was refused for its user name or password (rather than not reached).
bool LoginRefused(const ConnectionFailure& failure);

// Parameter values owned for the life of one statement: each Bind* copies its value into a cell
// that stays in place, binds it as input parameter `number` and returns nothing.
class Params {
public:
    explicit Params(platform::odbc::Statement& statement) : st_(statement) {}

    // As UTF-16 text, whole; an empty text is the empty text, not NULL.
    void Text(SQLUSMALLINT number, std::string_view utf8);
    // Texts as parameters `first`, `first` + 1, ... in the order given.
    void Texts(SQLUSMALLINT first, std::initializer_list<std::string_view> utf8);
    void Int(SQLUSMALLINT number, int value);
    void Double(SQLUSMALLINT number, double value);
    // Year to second as they are, fraction = milliseconds x 1000000; the day of week is dropped.
    void Timestamp(SQLUSMALLINT number, const SYSTEMTIME& time);
    // A value of `bytes` bytes sent at execution time under `token`; no bytes at all (nullopt) is
    // NULL, while zero bytes is the empty value, bound as it is and sent not at all.
    void LongBinary(SQLUSMALLINT number, std::optional<std::uint64_t> bytes, std::intptr_t token);

private:
    platform::odbc::Statement& st_;
    std::deque<std::u16string> texts_;
    std::deque<SQL_TIMESTAMP_STRUCT> times_;
    std::deque<int> ints_;
    std::deque<double> doubles_;
    std::deque<SQLLEN> indicators_;
};

// Columns `first`, `first` + 1, ... of the current row into the texts given, in order, as UTF-8;
// a NULL leaves its text as it was. Throws platform::odbc::Error when the driver fails.
void GetTexts(platform::odbc::Statement& st, SQLUSMALLINT first, std::initializer_list<std::string*> targets);

SQL_TIMESTAMP_STRUCT ToTimestamp(const SYSTEMTIME& time);
// Year to second as they are, milliseconds = fraction / 1000000, day of week 0; nullopt for NULL.
std::optional<SYSTEMTIME> FromTimestamp(const std::optional<SQL_TIMESTAMP_STRUCT>& ts);

}  // namespace VeskRdbm
