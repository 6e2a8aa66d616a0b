// Archive database access: opening the file, safe identifiers, value queries and row reading.
#include "brauvik/ArchiveDatabase.h"

#include "brauvik/StoredTime.h"

#include <cstdlib>

namespace brauvik {

// Opens the archive through the SQLite ODBC driver and runs statements on it. COvlenDatabase holds
// at most one connection; Open must succeed before Query can hand out rows, and those rows use its
// handle. ArchiveQuery binds its parameters and executes in its constructor, then Next steps to a
// row and the column readers answer for that row. ExtractRecords runs such a query for a request
// and supplies the time conversions for ReadValueRecords. Identifiers are quoted with brackets,
// which PrepareSqlText turns into double quotes before execution.
std::string ArchivePassword()
{
    if (const char* value = std::getenv("OVLEN_ARCHIVE_PASSWORD")) return value;
    return kDefaultArchivePassword;
}

SQLHDBC COvlenDatabase::Open(const std::string& path)
{
    // An open connection is returned whatever path is given, so a second call with another path
    // does not switch files.
    if (connection_) return connection_->dbc.get();
    if (path.empty()) return nullptr;
    const std::string password = ArchivePassword();
    // The driver knows no quoting: a ';' or brace would end the value and add settings.
    if (password.find_first_of(";{}") != std::string::npos) return nullptr;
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

// Turns ODBC errors of binding and execution into SqlError, so callers of this step need to know
// one exception type. The rows must not outlive the connection.
std::unique_ptr<SqlRows> COvlenDatabase::Query(const std::string& sql, const std::vector<QueryParam>& params)
{
    if (!connection_) throw SqlError("the archive database is not open");
    try {
        return std::make_unique<ArchiveQuery>(connection_->dbc.get(), sql, params);
    } catch (const platform::odbc::Error& e) {
        throw SqlError(e.what());
    }
}

bool IsSafeIdentifier(std::string_view name)
{
    // The length 4 is given because the list ends in a NUL character, at which a plain literal
    // would stop. The double quote is refused along with the brackets because PrepareSqlText makes
    // brackets into quotes.
    return !name.empty() && name.find_first_of(std::string_view("[]\"\0", 4)) == std::string_view::npos;
}

std::optional<std::string> QuotedIdentifier(std::string_view name)
{
    if (!IsSafeIdentifier(name)) return std::nullopt;
    return "[" + std::string(name) + "]";
}

std::optional<std::string> QuotedColumn(std::string_view table, std::string_view column)
{
    const auto quotedTable = QuotedIdentifier(table);
    const auto quotedColumn = QuotedIdentifier(column);
    if (!quotedTable || !quotedColumn) return std::nullopt;
    return *quotedTable + "." + *quotedColumn;
}

// Replaces every bracket, also one inside a string literal, so values that may hold brackets
// belong in parameters. Text starting with a brace, the form of an ODBC escape call, passes
// unchanged.
std::string PrepareSqlText(std::string_view text)
{
    std::string prepared(text);
    if (prepared.starts_with('{')) return prepared;
    for (char& c : prepared)
        if (c == '[' || c == ']') c = '"';
    return prepared;
}

namespace {

// ODBC keeps the addresses given here and reads them only at execution, so params and indicators
// must stay in place until then.
void BindParams(platform::odbc::Statement& statement, std::vector<QueryParam>& params, std::vector<SQLLEN>& indicators)
{
    // Sized once before the loop: growing the vector later would move indicators that are already
    // bound.
    indicators.assign(params.size(), 0);
    for (std::size_t i = 0; i < params.size(); ++i) {
        const auto number = static_cast<SQLUSMALLINT>(i + 1);
        if (auto* value = std::get_if<std::int32_t>(&params[i])) {
            statement.BindParam(number, SQL_C_SLONG, SQL_INTEGER, 0, value, &indicators[i]);
        } else {
            auto& text = std::get<std::string>(params[i]);
            indicators[i] = static_cast<SQLLEN>(text.size());
            // An empty text is declared with column size 1, since drivers may refuse a size of 0;
            // its indicator still gives the length as 0.
            statement.BindParam(number, SQL_C_CHAR, SQL_VARCHAR, text.empty() ? 1 : text.size(), text.data(),
                                &indicators[i]);
        }
    }
}

}  // namespace

// Returns 101 without a connection and otherwise 0, even when the query fails, so callers judge
// success by the records in request.
int ExtractRecords(SQLHDBC database, const std::string& sql, const std::vector<QueryParam>& params,
                   TagReadRequest& request)
{
    if (database == nullptr) return 101;
    // The stored time is a 32-bit signed value whatever type the column reports.
    std::optional<std::int64_t> instant;  // of the row read last
    // The first function converts the time column and also notes the row's UTC instant; the third
    // hands that instant out, so it has to run after the first for the same row. The second turns
    // a time value into text.
    const ValueRowReader reader{
        [&request, &instant](SqlRows& rows) -> std::optional<std::int64_t> {
            const auto stored = rows.Integer(1);
            if (!stored) return std::nullopt;
            instant = ArchiveTimeToUtcMs(request.time, static_cast<std::int32_t>(*stored));
            return ArchiveTimeToMs(request.time, static_cast<std::int32_t>(*stored));
        },
        [&request](std::int64_t value, std::int64_t) -> std::optional<std::string> {
            const auto ms = ArchiveTimeToMs(request.time, static_cast<std::int32_t>(value));
            if (!ms) return std::nullopt;
            return TimeValueText(*ms);
        },
        [&instant](std::int64_t rowMs) { return instant.value_or(rowMs); }};
    try {
        ArchiveQuery query(database, sql, params);
        ReadValueRecords(query, reader, request);
    } catch (const platform::odbc::Error&) {
        // A failed query shows as a request without records; its diagnostics are not needed.
    }
    return 0;
}

// Keeps its own copy of the parameters, because the bound addresses must point at memory that
// lives as long as the statement.
ArchiveQuery::ArchiveQuery(SQLHDBC database, const std::string& sql, const std::vector<QueryParam>& params)
    : statement_(database), params_(params)
{
    BindParams(statement_, params_, indicators_);
    statement_.ExecDirect(PrepareSqlText(sql));
}

bool ArchiveQuery::Next()
{
    return statement_.Fetch();
}

namespace {

SQLUSMALLINT ColumnNumber(int column) { return static_cast<SQLUSMALLINT>(column); }

}  // namespace

// Goes by the type the driver reports for the result column.
SqlKind ArchiveQuery::Kind(int column)
{
    switch (statement_.Describe(ColumnNumber(column)).type) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR: return SqlKind::Text;
    case SQL_INTEGER:
    case SQL_BIGINT: return SqlKind::Integer;
    default: return SqlKind::Number;  // double, real, float, numeric, small integers: the driver converts
    }
}

std::optional<std::string> ArchiveQuery::Text(int column) { return statement_.GetText(ColumnNumber(column)); }

std::optional<std::int64_t> ArchiveQuery::Integer(int column) { return statement_.GetBigInt(ColumnNumber(column)); }

std::optional<double> ArchiveQuery::Number(int column) { return statement_.GetDouble(ColumnNumber(column)); }

}  // namespace brauvik
