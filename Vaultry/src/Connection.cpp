// Opening the central database with the driver fallback, and statement values.
#include "Connection.h"

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/text.h"

namespace VeskRdbm {

namespace {

SQLPOINTER AsPointer(std::intptr_t value) { return reinterpret_cast<SQLPOINTER>(value); }

// The shortest wait a connection attempt is begun with: the PostgreSQL client library waits at
// least 2 s for a server (a shorter time-out is taken as 2 s), so an attempt begun with less
// left would end past the bound.
constexpr std::chrono::seconds kShortestAttempt{2};

}  // namespace

bool CentralConnection::Open(const ConnectionParam& param, const ErrorCallback& onError, ConnectionFailure* last,
                             std::optional<unsigned> sqliteWaitMs,
                             std::optional<std::chrono::steady_clock::time_point> until)
{
    using Clock = std::chrono::steady_clock;
    // One bound for the attempts together: a server that takes the connection and never answers
    // held the first attempt for the whole login time-out, and the fallback, the same driver
    // again, for as long once more (30 s for 15 s).
    if (!until && param.LoginTimeoutSeconds > 0)
        until = Clock::now() + std::chrono::seconds(param.LoginTimeoutSeconds);
    bool first = true;
    // Connection pooling is left as the process has it: a pool is process-wide and would also
    // keep the configuration database's connections, which must really close.
    for (int version : {2005, 2008}) {
        // The first attempt waits the login time-out (which a caller's bound has set to fit it);
        // a later one only what is left, and is made only when that is enough for it.
        unsigned waitSeconds = param.LoginTimeoutSeconds;
        if (!first && until) {
            const auto left = std::chrono::floor<std::chrono::seconds>(*until - Clock::now());
            if (left < kShortestAttempt) break;
            waitSeconds = static_cast<unsigned>(left.count());
        }
        first = false;
        const std::string text =
            dialect::ConnectionText(param, version == 2005 ? param.Driver : dialect::FallbackDriver(param.Driver), sqliteWaitMs);
        connection_ = {};
        ConnectionFailure failure;
        try {
            if (text.empty()) throw platform::odbc::Error("");
            connection_ = platform::odbc::Connect(text, waitSeconds);
            kind_ = dialect::KindOfDriver(version == 2005 ? param.Driver : dialect::FallbackDriver(param.Driver));
            // A row or table another session holds locked is waited for within the connection's
            // own bound, as the SQLite file is, not without end: the server then fails the
            // statement with lock_not_available, which reads as a busy database.
            if (kind_ == dialect::Kind::PostgreSql && param.LoginTimeoutSeconds > 0)
                platform::odbc::Statement(connection_.dbc.get())
                    .ExecDirect("SET lock_timeout = " + std::to_string(param.LoginTimeoutSeconds * 1000ull));
            return true;
        } catch (const platform::odbc::Error& e) {
            failure.Text = e.what();
            failure.SqlState = e.SqlState();
        }
        if (failure.Text.empty()) {
            failure.LexiconGroup = "VAULTRY";
            failure.LexiconKey = "CONNECTION_FAILED";
            failure.Text = "The central database could not be opened.";
        }
        if (onError) {
            try {
                onError(failure);
            } catch (...) {  // the program's callback must not break the operation
            }
        }
        if (last != nullptr) *last = failure;
    }
    connection_ = {};
    return false;
}

bool LoginRefused(const ConnectionFailure& failure)
{
    if (failure.SqlState.rfind("28", 0) == 0) return true;  // invalid authorization
    // psqlODBC answers 08001 to every connection that failed; the server's refusal of the login
    // is only in its words.
    for (const char* words : {"authentication failed", "role \"", "no pg_hba.conf entry"})
        if (failure.Text.find(words) != std::string::npos) return true;
    return false;
}

// ---- values ----------------------------------------------------------------------------------

SQL_TIMESTAMP_STRUCT ToTimestamp(const SYSTEMTIME& time)
{
    SQL_TIMESTAMP_STRUCT ts{};
    ts.year = static_cast<SQLSMALLINT>(time.wYear);
    ts.month = time.wMonth;
    ts.day = time.wDay;
    ts.hour = time.wHour;
    ts.minute = time.wMinute;
    ts.second = time.wSecond;
    ts.fraction = static_cast<SQLUINTEGER>(time.wMilliseconds) * 1000000u;
    return ts;
}

std::optional<SYSTEMTIME> FromTimestamp(const std::optional<SQL_TIMESTAMP_STRUCT>& stamp)
{
    if (!stamp) return std::nullopt;
    const SQL_TIMESTAMP_STRUCT& ts = *stamp;
    SYSTEMTIME t{};
    t.wYear = static_cast<std::uint16_t>(ts.year);
    t.wMonth = ts.month;
    t.wDay = ts.day;
    t.wHour = ts.hour;
    t.wMinute = ts.minute;
    t.wSecond = ts.second;
    t.wMilliseconds = static_cast<std::uint16_t>(ts.fraction / 1000000u);
    t.wDayOfWeek = 0;
    return t;
}

void Params::Text(SQLUSMALLINT number, std::string_view utf8)
{
    std::u16string& text = texts_.emplace_back(platform::Utf8ToUtf16(utf8));
    SQLLEN& indicator = indicators_.emplace_back(static_cast<SQLLEN>(text.size() * sizeof(char16_t)));
    st_.BindParam(number, SQL_C_WCHAR, SQL_WVARCHAR, text.empty() ? 1 : text.size(), text.data(), &indicator);
}

void Params::Texts(SQLUSMALLINT first, std::initializer_list<std::string_view> utf8)
{
    for (std::string_view text : utf8) Text(first++, text);
}

void Params::Int(SQLUSMALLINT number, int value)
{
    int& cell = ints_.emplace_back(value);
    SQLLEN& indicator = indicators_.emplace_back(0);
    st_.BindParam(number, SQL_C_LONG, SQL_INTEGER, 0, &cell, &indicator);
}

void Params::Double(SQLUSMALLINT number, double value)
{
    double& cell = doubles_.emplace_back(value);
    SQLLEN& indicator = indicators_.emplace_back(0);
    st_.BindParam(number, SQL_C_DOUBLE, SQL_DOUBLE, 0, &cell, &indicator);
}

void Params::Timestamp(SQLUSMALLINT number, const SYSTEMTIME& time)
{
    SQL_TIMESTAMP_STRUCT& cell = times_.emplace_back(ToTimestamp(time));
    SQLLEN& indicator = indicators_.emplace_back(static_cast<SQLLEN>(sizeof cell));
    // 23 characters "yyyy-mm-dd hh:mm:ss.fff", 3 of them the fraction: milliseconds reach the server.
    st_.BindParam(number, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 23, &cell, &indicator, 3);
}

void Params::LongBinary(SQLUSMALLINT number, std::optional<std::uint64_t> bytes, std::intptr_t token)
{
    if (!bytes) {
        SQLLEN& indicator = indicators_.emplace_back(SQL_NULL_DATA);
        st_.BindParam(number, SQL_C_BINARY, SQL_LONGVARBINARY, 1, nullptr, &indicator);
        return;
    }
    if (*bytes == 0) {
        // A pointer to something, with length 0: the drivers store a zero-length value, not NULL.
        static const unsigned char kNothing = 0;
        SQLLEN& indicator = indicators_.emplace_back(0);
        st_.BindParam(number, SQL_C_BINARY, SQL_LONGVARBINARY, 1, const_cast<unsigned char*>(&kNothing), &indicator);
        return;
    }
    SQLLEN& indicator = indicators_.emplace_back(SQL_LEN_DATA_AT_EXEC(static_cast<SQLLEN>(*bytes)));
    st_.BindParam(number, SQL_C_BINARY, SQL_LONGVARBINARY, static_cast<SQLULEN>(*bytes), AsPointer(token), &indicator);
}

void GetTexts(platform::odbc::Statement& st, SQLUSMALLINT first, std::initializer_list<std::string*> targets)
{
    for (std::string* target : targets) {
        if (auto text = st.GetWideTextUtf8(first)) *target = std::move(*text);
        ++first;
    }
}

}  // namespace VeskRdbm
