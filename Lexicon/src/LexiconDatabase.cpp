// Reading the lexicon database through unixODBC: statements, bound parameters and text columns.
#include "LexiconDatabase.h"

#include "Lexicon/Lexicon.h"
#include "platform/text.h"

#include <array>

namespace lexicon {
namespace {

using platform::odbc::StmtHandle;
using platform::odbc::Succeeded;

// Column buffers hold far more than the kept length so that cutting at a character boundary
// always sees whole characters; the driver cuts anything longer.
constexpr std::size_t kColumnBuffer = 1024;

SQLCHAR* AsSql(const std::string& text)
{
    return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str()));
}

std::string CellText(const char* buffer, SQLLEN indicator)
{
    std::size_t length = 0;
    if (indicator == SQL_NO_TOTAL || indicator < 0 || static_cast<std::size_t>(indicator) >= kColumnBuffer)
        length = platform::BufferText(buffer, kColumnBuffer).size();
    else
        length = static_cast<std::size_t>(indicator);
    return std::string(platform::Utf8Prefix(std::string_view(buffer, length), CLexicon::kMaxTextBytes));
}

}  // namespace

bool IsKeyColumn(std::string_view name)
{
    return name == "ID" || name == "Control_ID" || name == "Dialog_ID" || name == "Description" || name == "Str_Code";
}

std::unique_ptr<Database> Database::Open(const std::string& path)
{
    try {
        return std::unique_ptr<Database>(
            new Database(platform::odbc::Connect(platform::odbc::SqliteConnectionString(path))));
    } catch (const platform::odbc::Error&) {
        return nullptr;
    }
}

std::vector<std::string> Database::Columns(const std::string& table)
{
    std::vector<std::string> names;
    StmtHandle stmt;
    if (!Succeeded(SQLAllocHandle(SQL_HANDLE_STMT, connection_.dbc.get(), stmt.out()))) {
        lastError_ = platform::odbc::Diagnostics(SQL_HANDLE_DBC, connection_.dbc.get());
        return names;
    }
    std::string tableName = table;
    SQLRETURN rc = SQLColumns(stmt.get(), nullptr, 0, nullptr, 0, AsSql(tableName), SQL_NTS, nullptr, 0);
    if (!Succeeded(rc)) {
        lastError_ = platform::odbc::Diagnostics(SQL_HANDLE_STMT, stmt.get());
        return names;
    }
    std::array<char, 256> name{};
    SQLLEN indicator = 0;
    // Column 4 of the catalogue answer is COLUMN_NAME.
    rc = SQLBindCol(stmt.get(), 4, SQL_C_CHAR, name.data(), static_cast<SQLLEN>(name.size()), &indicator);
    if (!Succeeded(rc)) {
        lastError_ = platform::odbc::Diagnostics(SQL_HANDLE_STMT, stmt.get());
        return names;
    }
    while (true) {
        name.fill('\0');
        rc = SQLFetch(stmt.get());
        if (rc == SQL_NO_DATA) break;
        if (!Succeeded(rc)) {
            lastError_ = platform::odbc::Diagnostics(SQL_HANDLE_STMT, stmt.get());
            break;
        }
        if (indicator != SQL_NULL_DATA) names.emplace_back(platform::BufferText(name.data(), name.size()));
    }
    return names;
}

std::optional<std::string> Database::FindLanguage(const std::string& table, const std::string& language)
{
    if (language.empty() || IsKeyColumn(language)) return std::nullopt;
    std::optional<std::string> sameIgnoringCase;
    for (const std::string& column : Columns(table)) {
        if (IsKeyColumn(column)) continue;
        if (column == language) return column;
        if (!sameIgnoringCase && platform::EqualsNoCase(column, language)) sameIgnoringCase = column;
    }
    return sameIgnoringCase;
}

bool Database::Read(const std::string& sql, const std::vector<std::string>& params, std::size_t columns,
                    const std::function<void(Row&)>& onRow)
{
    StmtHandle stmt;
    if (!Succeeded(SQLAllocHandle(SQL_HANDLE_STMT, connection_.dbc.get(), stmt.out()))) {
        lastError_ = platform::odbc::Diagnostics(SQL_HANDLE_DBC, connection_.dbc.get());
        return false;
    }
    SQLRETURN rc = SQLPrepare(stmt.get(), AsSql(sql), SQL_NTS);
    // Parameter buffers must stay put until the statement has run.
    std::vector<std::string> values = params;
    std::vector<SQLLEN> lengths(values.size());
    for (std::size_t i = 0; i < values.size() && Succeeded(rc); ++i) {
        lengths[i] = static_cast<SQLLEN>(values[i].size());
        rc = SQLBindParameter(stmt.get(), static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                              values[i].size() + 1, 0, values[i].data(), static_cast<SQLLEN>(values[i].size() + 1),
                              &lengths[i]);
    }
    if (Succeeded(rc)) rc = SQLExecute(stmt.get());
    if (!Succeeded(rc)) {
        lastError_ = platform::odbc::Diagnostics(SQL_HANDLE_STMT, stmt.get());
        return false;
    }

    std::vector<std::array<char, kColumnBuffer>> buffers(columns);
    std::vector<SQLLEN> indicators(columns);
    for (std::size_t c = 0; c < columns; ++c) {
        rc = SQLBindCol(stmt.get(), static_cast<SQLUSMALLINT>(c + 1), SQL_C_CHAR, buffers[c].data(),
                        static_cast<SQLLEN>(kColumnBuffer), &indicators[c]);
        if (!Succeeded(rc)) {
            lastError_ = platform::odbc::Diagnostics(SQL_HANDLE_STMT, stmt.get());
            return false;
        }
    }
    Row row(columns);
    while (true) {
        rc = SQLFetch(stmt.get());
        if (rc == SQL_NO_DATA) return true;
        if (!Succeeded(rc)) {
            lastError_ = platform::odbc::Diagnostics(SQL_HANDLE_STMT, stmt.get());
            return false;
        }
        for (std::size_t c = 0; c < columns; ++c) {
            if (indicators[c] == SQL_NULL_DATA)
                row[c].reset();
            else
                row[c] = CellText(buffers[c].data(), indicators[c]);
        }
        onRow(row);
    }
}

}  // namespace lexicon
