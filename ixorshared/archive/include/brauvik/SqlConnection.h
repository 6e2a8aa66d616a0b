// The one connection interface of the archive plug-ins: archive databases and history-file folders.
#pragma once

#include "brauvik/ArchiveRecords.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace brauvik {

// A value bound to a "?" of a query, in order.
using QueryParam = std::variant<std::int32_t, std::string>;

// A query that cannot run, or a row that cannot be fetched; the text is the engine's.
class SqlError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What a result column holds, as far as the row readers care.
enum class SqlKind { Text, Integer, Number };

// The rows of one executed query, read row by row by column position (1 = first). Every
// function may throw a std::runtime_error (SqlError, or platform::odbc::Error on the ODBC side).
// The rows must go before the connection that made them.
class SqlRows {
public:
    virtual ~SqlRows() = default;
    // False at the end of the rows.
    virtual bool Next() = 0;
    // The column's kind; valid once the first row is fetched (before it for some engines).
    virtual SqlKind Kind(int column) = 0;
    virtual std::optional<std::string> Text(int column) = 0;  // NULL gives nullopt
    virtual std::optional<std::int64_t> Integer(int column) = 0;
    virtual std::optional<double> Number(int column) = 0;
};

// The next row of rows that are read as far as they go: a failed fetch ends them like the last
// row does (the rows read before it stay the answer).
bool NextOrEnd(SqlRows& rows);

// One open database: an archive file through ODBC, or a folder of history files through the
// history-file SQL layer. Values are bound to the "?" markers, never pasted into the text.
class SqlConnection {
public:
    virtual ~SqlConnection() = default;
    // Runs the text; throws SqlError when it cannot run.
    virtual std::unique_ptr<SqlRows> Query(const std::string& sql, const std::vector<QueryParam>& params = {}) = 0;
};

// How a value query's rows are turned into value records: the row's time (column 1) as
// milliseconds since 1970 UTC (nullopt skips the row), and the text an integer value column
// stands for (a stored time written as a time text).
struct ValueRowReader {
    std::function<std::optional<std::int64_t>(SqlRows&)> rowTime;
    std::function<std::optional<std::string>(std::int64_t value, std::int64_t rowMs)> integerText;
    // The instant of the row rowTime read last (ValueRecord::instantMs), given its rowMs; none
    // when the rows store none but their time.
    std::function<std::int64_t(std::int64_t rowMs)> rowInstant{};
    // The same read from the row itself, where the rows carry it in a column of their own (tried
    // first; nullopt falls back on rowInstant).
    std::function<std::optional<std::int64_t>(SqlRows&)> rowRecorded{};
};

// Reads every row of an executed value query (time column first, value column second) into the
// request: the number of rows. A NULL value gives a record without a value. Fetching ends at the
// first failed fetch (the rows before stay, and the request's fetchFailed is set).
int ReadValueRecords(SqlRows& rows, const ValueRowReader& reader, TagReadRequest& request);

}  // namespace brauvik
