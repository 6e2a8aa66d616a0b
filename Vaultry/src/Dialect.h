// What differs between the kinds of central database server: connection texts and statement forms.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace VeskRdbm {

struct ConnectionParam;

namespace dialect {

enum class Kind {
    SqlServer,   // the original server: statements run as written
    PostgreSql,  // psqlODBC
    Sqlite,      // the SQLite3 ODBC driver, for work without a server
};

// The kind of server a unixODBC driver name stands for. A name that is neither SQL Server nor
// SQLite is taken as PostgreSQL, whose forms are standard SQL.
Kind KindOfDriver(std::string_view driver);

// The driver the second connection attempt uses after `driver` failed.
std::string FallbackDriver(std::string_view driver);

// A connection-text value as the driver manager reads it: brace-quoted ("}" doubled) when it
// holds ";", a brace or an edge space; an empty value stays empty.
std::string QuoteValue(std::string_view value);

// The connection text for `param` with `driver`; empty when the values cannot be expressed
// (an SQLite path holding ';' or a brace: that driver knows no quoting).
// `sqliteWaitMs` replaces the wait an SQLite file's driver gets for a lock another program holds
// (each statement's, as SQLite's busy handler and again as the driver's own retry); by default
// it is the connection's bound shared between those two waits.
std::string ConnectionText(const ConnectionParam& param, std::string_view driver,
                           std::optional<unsigned> sqliteWaitMs = std::nullopt);

// A statement written once in the central database's own form (bracketed names, ISNULL,
// "CAST (? as xml)") in the form of `kind`. Quoted literals pass unchanged.
std::string Adapt(Kind kind, std::string_view text);

}  // namespace dialect
}  // namespace VeskRdbm
