// One operation's connection to the central database, and the value helpers its statements use.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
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
    // (2008). Every failed attempt is reported to `onError` (when set). Returns false when both fail.
    bool Open(const ConnectionParam& param, const ErrorCallback& onError);

    SQLHDBC Handle() const { return connection_.dbc.get(); }
    dialect::Kind Kind() const { return kind_; }
    // A statement text in this server's form.
    std::string Sql(std::string_view text) const { return dialect::Adapt(kind_, text); }

private:
    platform::odbc::Connection connection_;
    dialect::Kind kind_ = dialect::Kind::PostgreSql;
};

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
    // Sent at execution time in one piece under `token`; an empty value is NULL.
    void LongBinary(SQLUSMALLINT number, const std::vector<unsigned char>& data, std::intptr_t token);

private:
    platform::odbc::Statement& st_;
    std::deque<std::u16string> texts_;
    std::deque<SQL_TIMESTAMP_STRUCT> times_;
    std::deque<int> ints_;
    std::deque<double> doubles_;
    std::deque<SQLLEN> indicators_;
};

// The value of column `column` of the current row read whole, in pieces of at most `pieceBytes`
// bytes; nullopt for NULL. Throws platform::odbc::Error when the driver fails.
std::optional<std::string> GetText(platform::odbc::Statement& st, SQLUSMALLINT column, std::size_t pieceBytes = 4096);
// Columns `first`, `first` + 1, ... into the texts given, in order; a NULL leaves its text as it was.
void GetTexts(platform::odbc::Statement& st, SQLUSMALLINT first, std::initializer_list<std::string*> targets);
std::optional<int> GetInt(platform::odbc::Statement& st, SQLUSMALLINT column);
// Year to second as they are, milliseconds = fraction / 1000000, day of week 0.
std::optional<SYSTEMTIME> GetTimestamp(platform::odbc::Statement& st, SQLUSMALLINT column);

// Runs `text` (prepared when `prepare`, else directly). While the driver asks for data-at-execution
// values, `send` is called with the token of the one it wants and must put it with SQLPutData.
// A statement that changes no row is no failure. Throws platform::odbc::Error.
void ExecuteSending(platform::odbc::Statement& st, const std::string& text, bool prepare,
                    const std::function<void(std::intptr_t token)>& send);

SQL_TIMESTAMP_STRUCT ToTimestamp(const SYSTEMTIME& time);
SYSTEMTIME FromTimestamp(const SQL_TIMESTAMP_STRUCT& ts);

}  // namespace VeskRdbm
