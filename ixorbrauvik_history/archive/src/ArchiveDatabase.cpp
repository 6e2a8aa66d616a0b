// Archive database access: opening the file, safe identifiers, value queries and row reading.
#include "brauvik/ArchiveDatabase.h"

#include "brauvik/StoredTime.h"

#include <cstdlib>

namespace brauvik {

// Opens the archive through ODBC, builds bracketed names, and turns query results into value
// records or single column values. A handle from COvlenDatabase::Open feeds ArchiveQuery, which
// binds its parameters and runs the SQL. From there ExtractRecords hands the statement to
// ReadRecords, which fetches whole rows through bound buffers, while other callers step with Next
// and read columns by position. The handle belongs to the COvlenDatabase object, so that object
// must outlive every query made on it.
std::string ArchivePassword()
{
    // A variable that is set but empty still replaces the default, because getenv gives null only
    // for an unset one.
    if (const char* value = std::getenv("OVLEN_ARCHIVE_PASSWORD")) return value;
    return kDefaultArchivePassword;
}

SQLHDBC COvlenDatabase::Open(const std::string& path)
{
    if (connection_) return connection_->dbc.get();
    if (path.empty()) return nullptr;
    const std::string password = ArchivePassword();
    // The driver knows no quoting: a ';' or brace would end the value and add settings.
    if (password.find_first_of(";{}") != std::string::npos) return nullptr;
    // connection_ is assigned only when Connect succeeds, so after a failure it stays empty and a
    // later call tries again.
    try {
        connection_ = platform::odbc::Connect(platform::odbc::SqliteConnectionString(path) + "Uid=;Pwd=" + password + ";");
    } catch (const platform::odbc::Error&) {
        // The archive is simply unavailable; the caller reports its own code.
        return nullptr;
    }
    return connection_->dbc.get();
}

SQLHDBC COvlenDatabase::Handle() const
{
    return connection_ ? connection_->dbc.get() : nullptr;
}

bool IsSafeIdentifier(std::string_view name)
{
    // The explicit length 4 keeps the NUL in the searched set; built from the literal alone, the
    // view would end before it.
    return !name.empty() && name.find_first_of(std::string_view("[]\"\0", 4)) == std::string_view::npos;
}

std::optional<std::string> QuotedIdentifier(std::string_view name)
{
    if (!IsSafeIdentifier(name)) return std::nullopt;
    // No escaping is needed here, since a name holding a bracket was refused above: "PVValues:A"
    // becomes "[PVValues:A]".
    return "[" + std::string(name) + "]";
}

namespace {

// Binds the addresses of the elements themselves, which ODBC reads only at execution. Neither
// vector may be resized or destroyed between this call and the execution.
void BindParams(platform::odbc::Statement& statement, std::vector<QueryParam>& params, std::vector<SQLLEN>& indicators)
{
    // Sized once before the loop, because growing it later would move indicators that are already
    // bound.
    indicators.assign(params.size(), 0);
    for (std::size_t i = 0; i < params.size(); ++i) {
        const auto number = static_cast<SQLUSMALLINT>(i + 1);
        if (auto* value = std::get_if<std::int32_t>(&params[i])) {
            statement.BindParam(number, SQL_C_SLONG, SQL_INTEGER, 0, value, &indicators[i]);
        } else {
            auto& text = std::get<std::string>(params[i]);
            indicators[i] = static_cast<SQLLEN>(text.size());
            // The indicator carries the text's length, so an empty text is still sent with length
            // 0 although its column size is given as 1.
            statement.BindParam(number, SQL_C_CHAR, SQL_VARCHAR, text.empty() ? 1 : text.size(), text.data(),
                                &indicators[i]);
        }
    }
}

enum class ValueKind { Text, StoredTime, Number };

// Decides by the column's type alone: a 32-bit or 64-bit integer value column is taken as a stored
// time and ends up as time text, while a small integer is read as a number.
ValueKind KindOf(SQLSMALLINT sqlType)
{
    switch (sqlType) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR: return ValueKind::Text;
    case SQL_INTEGER:
    case SQL_BIGINT: return ValueKind::StoredTime;
    default: return ValueKind::Number;  // double, real, float, numeric, small integers: the driver converts
    }
}

}  // namespace

int ExtractRecords(SQLHDBC database, const std::string& sql, const std::vector<QueryParam>& params,
                   TagReadRequest& request)
{
    if (database == nullptr) return 101;
    try {
        ArchiveQuery query(database, sql, params);
        // The -1 for columns that cannot be described or bound is dropped here, so that case too
        // looks like a query without rows.
        ReadRecords(query.Statement(), request);
    } catch (const platform::odbc::Error&) {
        // A failed query shows as a request without records; its diagnostics are not needed.
    }
    return 0;
}

int ReadRecords(platform::odbc::Statement& statement, TagReadRequest& request)
{
    // The types are needed before binding, because the type of column 2 chooses its buffer. A
    // result with fewer than two columns fails here.
    SQLSMALLINT types[2] = {};
    for (SQLUSMALLINT column = 1; column <= 2; ++column) {
        SQLCHAR name[256];
        SQLSMALLINT nameLength = 0, decimals = 0, nullable = 0;
        SQLULEN size = 0;
        if (!platform::odbc::Succeeded(SQLDescribeCol(statement.Get(), column, name, sizeof name, &nameLength,
                                                      &types[column - 1], &size, &decimals, &nullable)))
            return -1;
    }
    // Explicit C types: the driver's reported SQL types differ from the original engine's, and the
    // stored time is a 32-bit signed value whatever the column says.
    std::int32_t time = 0;
    // Each fetch overwrites these bound buffers, so a row must be copied out before the next one.
    // They end with this function, so the statement must not be fetched again after it returns.
    SQLLEN timeIndicator = 0;
    const ValueKind kind = KindOf(types[1]);
    char text[256] = {};
    std::int64_t integer = 0;
    double number = 0.0;
    SQLLEN valueIndicator = 0;
    try {
        statement.BindCol(1, SQL_C_SLONG, &time, 0, &timeIndicator);
        switch (kind) {
        case ValueKind::Text: statement.BindCol(2, SQL_C_CHAR, text, sizeof text, &valueIndicator); break;
        case ValueKind::StoredTime: statement.BindCol(2, SQL_C_SBIGINT, &integer, 0, &valueIndicator); break;
        case ValueKind::Number: statement.BindCol(2, SQL_C_DOUBLE, &number, 0, &valueIndicator); break;
        }
    } catch (const platform::odbc::Error&) {
        return -1;
    }
    int count = 0;
    for (;;) {
        try {
            if (!statement.Fetch()) break;
        } catch (const platform::odbc::Error&) {
            break;  // the rows fetched before stay
        }
        // Tested before time is used, since a NULL leaves the buffer as it was and the row would
        // take the time of the one before.
        if (timeIndicator == SQL_NULL_DATA) continue;
        const auto ms = ArchiveTimeToMs(request.time, time);
        if (!ms) continue;  // a time the conversions cannot express names no sample
        ValueRecord record;
        record.name = request.column;
        record.timeMs = *ms;
        record.quality = 0;
        if (valueIndicator != SQL_NULL_DATA) {
            switch (kind) {
            case ValueKind::Text: record.value = std::string(text); break;
            case ValueKind::Number: record.value = number; break;
            case ValueKind::StoredTime:
                // A stored time that cannot be converted leaves the record without a value, but
                // the record itself is still added.
                if (const auto valueMs = ArchiveTimeToMs(request.time, static_cast<std::int32_t>(integer)))
                    record.value = TimeValueText(*valueMs);
                break;
            }
        }
        request.records.push_back(std::move(record));
        ++count;
    }
    return count;
}

ArchiveQuery::ArchiveQuery(SQLHDBC database, const std::string& sql, const std::vector<QueryParam>& params)
    : statement_(database), params_(params)
{
    // Binds the member copy, not the caller's vector, and must come before ExecDirect, which reads
    // the bound values.
    BindParams(statement_, params_, indicators_);
    statement_.ExecDirect(sql);
}

// Must be called before the first column read, as the cursor starts ahead of the first row; false
// means there are no more rows.
bool ArchiveQuery::Next()
{
    return statement_.Fetch();
}

// Collects a long text in pieces, each ending in a NUL within the 1024-byte buffer. 2500
// single-byte characters arrive as 1023, 1023 and 454; the last piece returns SQL_SUCCESS and ends
// the loop. An empty text gives an empty string, distinct from NULL.
std::optional<std::string> ArchiveQuery::Text(int column)
{
    std::string out;
    char buffer[1024];
    for (;;) {
        SQLLEN indicator = 0;
        const SQLRETURN rc = SQLGetData(statement_.Get(), static_cast<SQLUSMALLINT>(column), SQL_C_CHAR, buffer,
                                        sizeof buffer, &indicator);
        if (rc == SQL_NO_DATA) break;
        statement_.Check(rc);
        if (indicator == SQL_NULL_DATA) return std::nullopt;
        if (rc == SQL_SUCCESS) {
            out.append(buffer);
            break;
        }
        out.append(buffer);  // truncated piece: the rest follows
    }
    return out;
}

std::optional<std::int64_t> ArchiveQuery::Integer(int column)
{
    std::int64_t value = 0;
    SQLLEN indicator = 0;
    // The return code is checked first: after a failed call the indicator could still be 0, and
    // the initial value would pass as data.
    statement_.Check(SQLGetData(statement_.Get(), static_cast<SQLUSMALLINT>(column), SQL_C_SBIGINT, &value, 0, &indicator));
    if (indicator == SQL_NULL_DATA) return std::nullopt;
    return value;
}

std::optional<double> ArchiveQuery::Number(int column)
{
    double value = 0.0;
    SQLLEN indicator = 0;
    statement_.Check(SQLGetData(statement_.Get(), static_cast<SQLUSMALLINT>(column), SQL_C_DOUBLE, &value, 0, &indicator));
    // Keeps a NULL apart from a stored 0.0.
    if (indicator == SQL_NULL_DATA) return std::nullopt;
    return value;
}

}  // namespace brauvik
