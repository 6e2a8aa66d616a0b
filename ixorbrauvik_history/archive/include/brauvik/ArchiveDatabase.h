// Archive database access: opening the file, safe identifiers, value queries and row reading.
#pragma once

#include "brauvik/ArchiveRecords.h"

#include "platform/odbc.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace brauvik {

// The archive file's password as the Ovlen product ships it. It is a setting
// ($OVLEN_ARCHIVE_PASSWORD overrides it); it goes into the connection text only, never a log.
inline constexpr char kDefaultArchivePassword[] = "qWtRen8";
std::string ArchivePassword();

// One connection to an archive database (an SQLite file through unixODBC; a missing file is an
// error, never created). Closed when the object goes away.
class COvlenDatabase {
public:
    COvlenDatabase() = default;
    virtual ~COvlenDatabase() = default;
    COvlenDatabase(const COvlenDatabase&) = delete;
    COvlenDatabase& operator=(const COvlenDatabase&) = delete;

    // The open connection, or null when the path is empty or the file does not open. Once open,
    // later calls return the same connection whatever path they name.
    SQLHDBC Open(const std::string& path);
    SQLHDBC Handle() const;

private:
    std::optional<platform::odbc::Connection> connection_;
};

// Names from tag paths, source names and the catalogue go into SQL only when they hold none of
// "[", "]", '"' or NUL (and are not empty), and then in brackets. Brackets, not double quotes:
// SQLite reads a double-quoted name that matches no column as a text literal, so a missing value
// column would read back as rows of its own name.
bool IsSafeIdentifier(std::string_view name);
std::optional<std::string> QuotedIdentifier(std::string_view name);

// A value bound to a "?" of a query, in order.
using QueryParam = std::variant<std::int32_t, std::string>;

// Runs a value query (time column first, value column second; SQL text sent as it stands) and
// appends one value record per row to the request. 101 on a null connection; otherwise 0, whatever happened to the query:
// the caller learns of a failure by finding no records.
int ExtractRecords(SQLHDBC database, const std::string& sql, const std::vector<QueryParam>& params,
                   TagReadRequest& request);

// Reads the rows of an executed value query into the request: the number of rows, or -1 when the
// columns cannot be described or bound. Every column has its own NULL indicator: a NULL time
// skips the row, a NULL value gives a record without a value.
int ReadRecords(platform::odbc::Statement& statement, TagReadRequest& request);

// A query whose columns are read row by row by position (1 = first). Throws
// platform::odbc::Error when the query cannot run or a fetch fails.
class ArchiveQuery {
public:
    ArchiveQuery(SQLHDBC database, const std::string& sql, const std::vector<QueryParam>& params = {});

    bool Next();
    std::optional<std::string> Text(int column);     // NULL gives nullopt
    std::optional<std::int64_t> Integer(int column);
    std::optional<double> Number(int column);
    platform::odbc::Statement& Statement() { return statement_; }

private:
    platform::odbc::Statement statement_;
    std::vector<QueryParam> params_;        // bound buffers live here until the query ends
    std::vector<SQLLEN> indicators_;
};

}  // namespace brauvik
