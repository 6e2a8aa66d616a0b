// Reading the lexicon database through unixODBC: statements, bound parameters and text columns.
#include "LexiconDatabase.h"

#include "Lexicon/Lexicon.h"
#include "platform/text.h"

#include <array>
#include <cstdlib>
#include <string>

namespace lexicon {
namespace {

// Column buffers hold far more than the kept length so that cutting at a character boundary
// always sees whole characters; the driver cuts anything longer.
constexpr std::size_t kColumnBuffer = 1024;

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
        // The driver's own busy time-out is 100 s; a lexicon read should fail long before that.
        // The SQLite3 driver waits about twice the Timeout it is given, so it gets half.
        const std::string text = platform::odbc::SqliteConnectionString(path) + "Timeout=" +
                                 std::to_string((BusyTimeoutMs() + 1) / 2) + ";";
        return std::unique_ptr<Database>(new Database(platform::odbc::Connect(text)));
    } catch (const platform::odbc::Error&) {
        return nullptr;
    }
}

std::vector<std::string> Database::Columns(const std::string& table)
{
    std::vector<std::string> names;
    try {
        platform::odbc::Statement st(connection_.dbc.get());
        st.Columns(table);
        std::array<char, 256> name{};
        SQLLEN indicator = 0;
        // Column 4 of the catalogue answer is COLUMN_NAME.
        st.BindCol(4, SQL_C_CHAR, name.data(), static_cast<SQLLEN>(name.size()), &indicator);
        while (true) {
            name.fill('\0');
            if (!st.Fetch()) break;
            if (indicator != SQL_NULL_DATA) names.emplace_back(platform::BufferText(name.data(), name.size()));
        }
    } catch (const platform::odbc::Error& e) {
        lastError_ = e.what();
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
    try {
        platform::odbc::Statement st(connection_.dbc.get());
        st.Prepare(sql);
        for (std::size_t i = 0; i < params.size(); ++i) st.BindText(params[i], static_cast<SQLUSMALLINT>(i + 1));
        st.Execute();
        std::vector<std::array<char, kColumnBuffer>> buffers(columns);
        std::vector<SQLLEN> indicators(columns);
        for (std::size_t c = 0; c < columns; ++c)
            st.BindCol(static_cast<SQLUSMALLINT>(c + 1), SQL_C_CHAR, buffers[c].data(),
                       static_cast<SQLLEN>(kColumnBuffer), &indicators[c]);
        Row row(columns);
        while (st.Fetch()) {
            for (std::size_t c = 0; c < columns; ++c) {
                if (indicators[c] == SQL_NULL_DATA)
                    row[c].reset();
                else
                    row[c] = CellText(buffers[c].data(), indicators[c]);
            }
            onRow(row);
        }
        return true;
    } catch (const platform::odbc::Error& e) {
        lastError_ = e.what();
        return false;
    }
}

int Database::BusyTimeoutMs()
{
    constexpr int kDefaultMs = 3000;
    const char* env = std::getenv("VESK_DB_BUSY_TIMEOUT");
    if (env == nullptr) return kDefaultMs;
    char* end = nullptr;
    const long value = std::strtol(env, &end, 10);
    return end != env && *end == '\0' && value >= 0 && value <= 3600000 ? static_cast<int>(value) : kDefaultMs;
}

bool Database::Exec(const char* sql)
{
    try {
        platform::odbc::Statement st(connection_.dbc.get());
        st.ExecDirect(sql);
        return true;
    } catch (const platform::odbc::Error& e) {
        lastError_ = e.what();
        return false;
    }
}

// Autocommit stays on: the transaction statements are sent as statements of their own.
Database::ReadTogether::ReadTogether(Database& db) : db_(db), open_(db.Exec("BEGIN")) {}

Database::ReadTogether::~ReadTogether()
{
    if (open_) db_.Exec("COMMIT");
}

}  // namespace lexicon
