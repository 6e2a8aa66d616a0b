// Archive database access: opening the file, safe identifiers, value queries and row reading.
#pragma once

#include "brauvik/ArchiveRecords.h"
#include "brauvik/SqlConnection.h"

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
class COvlenDatabase : public SqlConnection {
public:
    COvlenDatabase() = default;
    virtual ~COvlenDatabase() = default;
    COvlenDatabase(const COvlenDatabase&) = delete;
    COvlenDatabase& operator=(const COvlenDatabase&) = delete;

    // The open connection, or null when the path is empty or the file does not open. Once open,
    // later calls return the same connection whatever path they name.
    SQLHDBC Open(const std::string& path);
    SQLHDBC Handle() const;
    // A query on the open connection; SqlError when it is not open or the query cannot run.
    std::unique_ptr<SqlRows> Query(const std::string& sql, const std::vector<QueryParam>& params = {}) override;

private:
    std::optional<platform::odbc::Connection> connection_;
};

// Names from tag paths, source names and the catalogue go into SQL only when they hold none of
// "[", "]", '"' or NUL (and are not empty), and then in brackets. A query on the archive file
// reaches the driver through PrepareSqlText, which makes them double-quoted names; the history-file
// tables are queried by SQLite itself, which reads brackets as they stand.
bool IsSafeIdentifier(std::string_view name);
std::optional<std::string> QuotedIdentifier(std::string_view name);
// A column named with its table ("[table].[column]"), checked as QuotedIdentifier checks both.
// SQLite reads a double-quoted name that matches no column as a text literal; a column named with
// its table never is one, so a column the table lacks fails the query instead of reading back as
// rows of its own name. Columns whose values a query returns are named this way.
std::optional<std::string> QuotedColumn(std::string_view table, std::string_view column);

// The archive SQL text as the driver is given it: unless it begins with an ODBC escape "{", every
// "[" and "]" becomes a double quote. The driver looks for parameter markers, escapes, string
// literals and a second statement outside single and double quotes only, so a bracketed name
// holding ";", "?", "'" or "{" would be refused or misread. Names never hold either character
// (IsSafeIdentifier) and values are bound, so nothing else in the text changes.
std::string PrepareSqlText(std::string_view text);

// Runs a value query (time column first, value column second; SQL text as PrepareSqlText makes it) and
// appends one value record per row to the request. 101 on a null connection; otherwise 0, whatever happened to the query:
// the caller learns of a failure by finding no records.
int ExtractRecords(SQLHDBC database, const std::string& sql, const std::vector<QueryParam>& params,
                   TagReadRequest& request);

// A query (its text as PrepareSqlText makes it) whose columns are read row by row by position
// (1 = first): the ODBC side of SqlRows.
// Throws platform::odbc::Error when the query cannot run or a fetch fails.
class ArchiveQuery final : public SqlRows {
public:
    ArchiveQuery(SQLHDBC database, const std::string& sql, const std::vector<QueryParam>& params = {});

    bool Next() override;
    // Integer and big-integer columns are Integer, character columns Text, the rest Number.
    SqlKind Kind(int column) override;
    std::optional<std::string> Text(int column) override;     // NULL gives nullopt
    std::optional<std::int64_t> Integer(int column) override;
    std::optional<double> Number(int column) override;
    platform::odbc::Statement& Statement() { return statement_; }

private:
    platform::odbc::Statement statement_;
    std::vector<QueryParam> params_;        // bound buffers live here until the query ends
    std::vector<SQLLEN> indicators_;
};

}  // namespace brauvik
