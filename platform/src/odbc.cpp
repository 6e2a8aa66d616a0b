// ODBC helpers shared by every library that reaches an SQLite file through unixODBC.
#include "platform/odbc.h"

#include "platform/text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <mutex>

namespace platform::odbc {

std::string Diagnostics(SQLSMALLINT handleType, SQLHANDLE handle, std::string_view separator)
{
    std::string text;
    if (handle == SQL_NULL_HANDLE) return text;
    for (SQLSMALLINT record = 1; record < 1000; ++record) {
        std::array<SQLCHAR, 6> state{};
        SQLINTEGER native = 0;
        std::array<SQLCHAR, 512> message{};
        SQLSMALLINT length = 0;
        const SQLRETURN rc = SQLGetDiagRec(handleType, handle, record, state.data(), &native, message.data(),
                                           static_cast<SQLSMALLINT>(message.size()), &length);
        if (!Succeeded(rc)) break;
        if (record > 1) text += separator;
        text += reinterpret_cast<const char*>(message.data());
    }
    return text;
}

DiagnosticState FirstDiagnostic(SQLSMALLINT handleType, SQLHANDLE handle)
{
    DiagnosticState out;
    if (handle == SQL_NULL_HANDLE) return out;
    std::array<SQLCHAR, 6> state{};
    std::array<SQLCHAR, 8> message{};  // only the state is wanted; a cut message still answers
    SQLSMALLINT length = 0;
    const SQLRETURN rc = SQLGetDiagRec(handleType, handle, 1, state.data(), &out.native, message.data(),
                                       static_cast<SQLSMALLINT>(message.size()), &length);
    if (!Succeeded(rc)) return {};
    out.sqlState = reinterpret_cast<const char*>(state.data());
    return out;
}

namespace {

// The error a failed call on `handle` throws: its diagnostics (`fallback` when it has none) and
// the state of the first record.
Error ErrorOf(SQLSMALLINT handleType, SQLHANDLE handle, const char* fallback)
{
    std::string text = Diagnostics(handleType, handle);
    if (text.empty()) text = fallback;
    return Error(text, FirstDiagnostic(handleType, handle));
}

}  // namespace

bool SqlitePathAccepted(std::string_view path) { return path.find_first_of(";{}") == std::string_view::npos; }

std::string SqliteConnectionString(std::string_view path)
{
    // The SQLite3 driver takes the value up to the next ';' and knows no quoting, so a path
    // holding one would open (and even create) another file.
    if (!SqlitePathAccepted(path))
        throw Error("The database path contains ';', '{' or '}': " + std::string(path));
    return "Driver=SQLite3;Database=" + std::string(path) + ";NoCreat=1;";
}

std::string QuoteIdentifier(std::string_view name)
{
    std::string out = "\"";
    for (char c : name) {
        out += c;
        if (c == '"') out += '"';
    }
    out += '"';
    return out;
}

namespace {

SQLPOINTER AutocommitValue(bool on)
{
    return reinterpret_cast<SQLPOINTER>(static_cast<std::intptr_t>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF));
}

}  // namespace

Transaction::Transaction(SQLHDBC connection) : dbc_(connection)
{
    if (SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, AutocommitValue(false), SQL_IS_UINTEGER) != SQL_SUCCESS)
        throw ErrorOf(SQL_HANDLE_DBC, dbc_, "Automatic commit cannot be switched off");
}

Transaction::~Transaction()
{
    if (open_) End(SQL_ROLLBACK);
}

void Transaction::Commit()
{
    if (!open_) return;
    if (!Succeeded(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT))) {
        Error failed = ErrorOf(SQL_HANDLE_DBC, dbc_, "");
        End(SQL_ROLLBACK);
        throw failed;
    }
    open_ = false;
    (void)SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, AutocommitValue(true), SQL_IS_UINTEGER);
}

void Transaction::End(SQLSMALLINT completion) noexcept
{
    open_ = false;
    (void)SQLEndTran(SQL_HANDLE_DBC, dbc_, completion);
    (void)SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, AutocommitValue(true), SQL_IS_UINTEGER);
}

namespace {

// The value of `key` (any case) in an ODBC connection text, without its braces; "" when absent.
std::string AttributeValue(std::string_view text, std::string_view key)
{
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t equals = text.find('=', pos);
        if (equals == std::string_view::npos) break;
        std::string_view name = text.substr(pos, equals - pos);
        while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
        while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
        std::string value;
        std::size_t next = equals + 1;
        if (next < text.size() && text[next] == '{') {
            // Braced: "}}" stands for one "}", and ';' is part of the value.
            for (++next; next < text.size(); ++next) {
                if (text[next] == '}') {
                    if (next + 1 < text.size() && text[next + 1] == '}') {
                        value += '}';
                        ++next;
                        continue;
                    }
                    ++next;
                    break;
                }
                value += text[next];
            }
            const std::size_t semicolon = text.find(';', next);
            next = semicolon == std::string_view::npos ? text.size() : semicolon + 1;
        } else {
            const std::size_t semicolon = text.find(';', next);
            const std::size_t end = semicolon == std::string_view::npos ? text.size() : semicolon;
            value = std::string(text.substr(next, end - next));
            next = end == text.size() ? end : end + 1;
        }
        if (EqualsNoCase(name, key)) return value;
        pos = next;
    }
    return {};
}

}  // namespace

bool ConnectSetsLocale(std::string_view connectionString)
{
    // Only the SQLite3 driver is known to leave the locale alone; a data source name hides which
    // driver it is, so it is taken as one that may set it.
    const std::string driver = AttributeValue(connectionString, "Driver");
    for (std::size_t i = 0; i + 6 <= driver.size(); ++i)
        if (EqualsNoCase(std::string_view(driver).substr(i, 6), "SQLite")) return false;
    return true;
}

Connection Connect(std::string_view connectionString, unsigned loginTimeoutSeconds)
{
    Connection c;
    if (!Succeeded(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, c.env.out())))
        throw Error("Unable to create environment handle");
    SQLRETURN rc = SQLSetEnvAttr(c.env.get(), SQL_ATTR_ODBC_VERSION,
                                 reinterpret_cast<SQLPOINTER>(static_cast<std::intptr_t>(SQL_OV_ODBC3)), 0);
    if (!Succeeded(rc)) throw Error(Diagnostics(SQL_HANDLE_ENV, c.env.get()));
    rc = SQLAllocHandle(SQL_HANDLE_DBC, c.env.get(), c.dbc.out());
    if (!Succeeded(rc)) throw Error(Diagnostics(SQL_HANDLE_ENV, c.env.get()));
    if (loginTimeoutSeconds > 0) {
        // A driver that cannot keep a limit still connects; only the bound is lost.
        (void)SQLSetConnectAttr(c.dbc.get(), SQL_ATTR_LOGIN_TIMEOUT,
                                reinterpret_cast<SQLPOINTER>(static_cast<std::uintptr_t>(loginTimeoutSeconds)),
                                SQL_IS_UINTEGER);
    }
    std::string text(connectionString);
    std::array<SQLCHAR, 2048> outText{};
    SQLSMALLINT outLength = 0;
    // The PostgreSQL driver sets the process's locale while it connects and reads it back, and
    // setlocale is not thread-safe: two such connects at once freed the name one of them was
    // reading. Only those connects wait for each other: one holds the lock for as long as its
    // server takes to answer (up to the login time-out), and an SQLite file's open, which never
    // touches the locale, must not wait behind it.
    static std::mutex localeSetting;
    std::unique_lock<std::mutex> oneAtATime(localeSetting, std::defer_lock);
    if (ConnectSetsLocale(connectionString)) oneAtATime.lock();
    rc = SQLDriverConnect(c.dbc.get(), nullptr, reinterpret_cast<SQLCHAR*>(text.data()),
                          static_cast<SQLSMALLINT>(text.size()), outText.data(),
                          static_cast<SQLSMALLINT>(outText.size()), &outLength, SQL_DRIVER_NOPROMPT);
    if (!Succeeded(rc)) {
        Error failed = ErrorOf(SQL_HANDLE_DBC, c.dbc.get(), "Unable to connect");
        SQLFreeHandle(SQL_HANDLE_DBC, c.dbc.release());  // never connected: no disconnect
        throw failed;
    }
    return c;
}

namespace {

SQLCHAR* AsSql(const std::string& text) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str())); }

}  // namespace

Statement::Statement(SQLHDBC connection)
{
    if (!Succeeded(SQLAllocHandle(SQL_HANDLE_STMT, connection, stmt_.out()))) {
        // No statement handle to ask: the reason is on the connection.
        throw ErrorOf(SQL_HANDLE_DBC, connection, "Unable to create statement handle");
    }
}

Statement::Statement(SQLHDBC connection, StatementCache& cache, std::string text)
    : cache_(&cache), text_(std::move(text))
{
    stmt_ = cache.Take(text_);
    if (stmt_) {
        prepared_ = true;
        return;
    }
    if (!Succeeded(SQLAllocHandle(SQL_HANDLE_STMT, connection, stmt_.out())))
        throw ErrorOf(SQL_HANDLE_DBC, connection, "Unable to create statement handle");
}

Statement::~Statement()
{
    if (cache_ == nullptr || !prepared_ || failed_ || !stmt_) return;
    // Closing the cursor ends the driver's use of the statement (no lock stays held); the
    // buffers bound to it belong to this run's caller and must not be reached by the next one.
    const SQLHSTMT h = stmt_.get();
    if (!Succeeded(SQLFreeStmt(h, SQL_CLOSE)) || !Succeeded(SQLFreeStmt(h, SQL_UNBIND)) ||
        !Succeeded(SQLFreeStmt(h, SQL_RESET_PARAMS)))
        return;
    try {
        cache_->Give(std::move(text_), std::move(stmt_));
    } catch (...) {
        // No memory to keep it: the handle is freed as an uncached one would be.
    }
}

StmtHandle StatementCache::Take(const std::string& text)
{
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        if (it->text == text) {
            StmtHandle h = std::move(it->handle);
            entries_.erase(std::next(it).base());
            return h;
        }
    }
    return StmtHandle();
}

void StatementCache::Give(std::string text, StmtHandle handle)
{
    if (capacity_ == 0) return;
    for (const Entry& e : entries_) {
        if (e.text == text) return;  // a nested run's twin is kept already; this one is freed
    }
    if (entries_.size() >= capacity_) entries_.pop_front();
    entries_.push_back(Entry{std::move(text), std::move(handle)});
}

void Statement::Prepare(const std::string& text) { Check(SQLPrepare(stmt_.get(), AsSql(text), SQL_NTS)); }

void Statement::Execute()
{
    if (cache_ != nullptr && !prepared_) {
        Prepare(text_);
        prepared_ = true;
    }
    Check(SQLExecute(stmt_.get()));
}

void Statement::ExecDirect(const std::string& text) { Check(SQLExecDirect(stmt_.get(), AsSql(text), SQL_NTS)); }

void Statement::PrepareExecute(const std::string& text)
{
    Prepare(text);
    Execute();
}

void Statement::PrepareExecuteAnyRows(const std::string& text)
{
    Prepare(text);
    const SQLRETURN rc = SQLExecute(stmt_.get());
    if (rc != SQL_NO_DATA) Check(rc);
}

void Statement::Columns(const std::string& table)
{
    Check(SQLColumns(stmt_.get(), nullptr, 0, nullptr, 0, AsSql(table), SQL_NTS, nullptr, 0));
}

void Statement::Tables(const std::string& types)
{
    Check(SQLTables(stmt_.get(), nullptr, 0, nullptr, 0, nullptr, 0, AsSql(types), SQL_NTS));
}

bool Statement::Fetch()
{
    const SQLRETURN rc = SQLFetch(stmt_.get());
    if (rc == SQL_NO_DATA) return false;
    Check(rc);
    return true;
}

void Statement::ExecuteSending(const std::string& text, Run run, const std::function<void(SQLPOINTER token)>& send)
{
    SQLRETURN rc;
    if (run == Run::Prepared) {
        Prepare(text);
        rc = SQLExecute(stmt_.get());
    } else {
        rc = SQLExecDirect(stmt_.get(), AsSql(text), SQL_NTS);
    }
    while (rc == SQL_NEED_DATA) {
        SQLPOINTER token = nullptr;
        rc = SQLParamData(stmt_.get(), &token);
        if (rc != SQL_NEED_DATA) break;
        send(token);
    }
    if (rc != SQL_NO_DATA) Check(rc);
}

void Statement::PutData(const void* data, std::size_t bytes)
{
    Check(SQLPutData(stmt_.get(), const_cast<void*>(data), static_cast<SQLLEN>(bytes)));
}

Statement::ColumnDescription Statement::Describe(SQLUSMALLINT column) const
{
    ColumnDescription d;
    std::vector<SQLCHAR> name(256);
    for (;;) {
        SQLSMALLINT nameLength = 0;
        Check(SQLDescribeCol(stmt_.get(), column, name.data(), static_cast<SQLSMALLINT>(name.size()), &nameLength,
                             &d.type, &d.size, &d.decimals, &d.nullable));
        // The SQLite driver cuts a long name without saying so: a name that fills the buffer may
        // have been cut, so ask again with more room.
        if (static_cast<std::size_t>(std::max<SQLSMALLINT>(nameLength, 0)) + 1 < name.size() ||
            name.size() == INT16_MAX)
            break;
        name.resize(std::min<std::size_t>(name.size() * 2, INT16_MAX));
    }
    d.name = reinterpret_cast<const char*>(name.data());
    return d;
}

namespace {

// Appends the rest of column `column` to `out`, read as `cType` in pieces of `pieceUnits` units
// (character types end each piece with a zero unit that is not part of the value). False for NULL.
template <class Out>
bool ReadPieces(const Statement& st, SQLUSMALLINT column, SQLSMALLINT cType, bool terminated, std::size_t pieceUnits,
                Out& out)
{
    using Unit = typename Out::value_type;
    pieceUnits = std::max<std::size_t>(pieceUnits, terminated ? 2 : 1);
    std::vector<Unit> buffer(pieceUnits);
    const std::size_t room = pieceUnits - (terminated ? 1 : 0);
    for (;;) {
        SQLLEN indicator = 0;
        const SQLRETURN rc = SQLGetData(st.Get(), column, cType, buffer.data(),
                                        static_cast<SQLLEN>(pieceUnits * sizeof(Unit)), &indicator);
        if (rc == SQL_NO_DATA) break;
        st.Check(rc);
        if (indicator == SQL_NULL_DATA) return false;
        // The indicator counts what was left before this call, in bytes; a piece holds at most
        // `room` units of it. A driver that cannot tell (no total) filled the piece.
        std::size_t count = room;
        if (indicator != SQL_NO_TOTAL && static_cast<std::size_t>(indicator) / sizeof(Unit) <= room)
            count = static_cast<std::size_t>(indicator) / sizeof(Unit);
        out.insert(out.end(), buffer.data(), buffer.data() + count);
        if (rc == SQL_SUCCESS) break;
    }
    return true;
}

// A value of fixed size: the driver ignores the buffer length.
template <class Value>
std::optional<Value> ReadFixed(const Statement& st, SQLUSMALLINT column, SQLSMALLINT cType)
{
    Value value{};
    SQLLEN indicator = 0;
    st.Check(SQLGetData(st.Get(), column, cType, &value, sizeof value, &indicator));
    if (indicator == SQL_NULL_DATA) return std::nullopt;
    return value;
}

}  // namespace

std::optional<std::string> Statement::GetText(SQLUSMALLINT column, std::size_t pieceBytes)
{
    std::string text;
    if (!ReadPieces(*this, column, SQL_C_CHAR, true, pieceBytes, text)) return std::nullopt;
    return text;
}

std::optional<std::u16string> Statement::GetWideText(SQLUSMALLINT column, std::size_t pieceBytes)
{
    // Whole UTF-16 units only: the SQLite driver miscounts a piece of an odd number of bytes.
    std::u16string text;
    if (!ReadPieces(*this, column, SQL_C_WCHAR, true, pieceBytes / sizeof(char16_t), text)) return std::nullopt;
    return text;
}

std::optional<std::string> Statement::GetWideTextUtf8(SQLUSMALLINT column, std::size_t pieceBytes)
{
    std::optional<std::u16string> text = GetWideText(column, pieceBytes);
    if (!text) return std::nullopt;
    return Utf16ToUtf8(*text);
}

std::optional<std::vector<unsigned char>> Statement::GetBinary(SQLUSMALLINT column, std::size_t pieceBytes)
{
    std::vector<unsigned char> bytes;
    if (!ReadPieces(*this, column, SQL_C_BINARY, false, pieceBytes, bytes)) return std::nullopt;
    return bytes;
}

std::optional<std::int32_t> Statement::GetInt(SQLUSMALLINT column)
{
    static_assert(sizeof(SQLINTEGER) == sizeof(std::int32_t));
    return ReadFixed<std::int32_t>(*this, column, SQL_C_SLONG);
}

std::optional<std::int64_t> Statement::GetBigInt(SQLUSMALLINT column)
{
    static_assert(sizeof(SQLBIGINT) == sizeof(std::int64_t));
    return ReadFixed<std::int64_t>(*this, column, SQL_C_SBIGINT);
}

std::optional<double> Statement::GetDouble(SQLUSMALLINT column)
{
    return ReadFixed<double>(*this, column, SQL_C_DOUBLE);
}

std::optional<SQL_TIMESTAMP_STRUCT> Statement::GetTimestamp(SQLUSMALLINT column)
{
    return ReadFixed<SQL_TIMESTAMP_STRUCT>(*this, column, SQL_C_TYPE_TIMESTAMP);
}

void Statement::BindParam(SQLUSMALLINT number, SQLSMALLINT cType, SQLSMALLINT sqlType, SQLULEN columnSize,
                          SQLPOINTER value, SQLLEN* indicator, SQLSMALLINT decimalDigits)
{
    Check(SQLBindParameter(stmt_.get(), number, SQL_PARAM_INPUT, cType, sqlType, columnSize, decimalDigits, value, 0,
                           indicator));
}

void Statement::BindCol(SQLUSMALLINT number, SQLSMALLINT cType, SQLPOINTER buffer, SQLLEN length, SQLLEN* indicator)
{
    Check(SQLBindCol(stmt_.get(), number, cType, buffer, length, indicator));
}

void Statement::BindKey(int key, SQLUSMALLINT number)
{
    KeyCell& cell = keys_.emplace_back(KeyCell{key, 0});
    BindParam(number, SQL_C_LONG, SQL_INTEGER, 0, &cell.value, &cell.indicator);
}

void Statement::BindText(std::string_view text, SQLUSMALLINT number, EmptyText empty)
{
    text = text.substr(0, text.find('\0'));
    TextCell& cell = texts_.emplace_back(TextCell{std::string(text), SQL_NTS});
    if (text.empty() && empty == EmptyText::Null) {
        cell.indicator = SQL_NULL_DATA;
        BindParam(number, SQL_C_CHAR, SQL_CHAR, 1, nullptr, &cell.indicator);
    } else {
        BindParam(number, SQL_C_CHAR, SQL_CHAR, text.empty() ? 1 : text.size(), cell.text.data(), &cell.indicator);
    }
}

void Statement::Check(SQLRETURN rc) const
{
    if (Succeeded(rc)) return;
    failed_ = true;
    throw Error(Diagnostics(), FirstDiagnostic(SQL_HANDLE_STMT, stmt_.get()));
}

std::string Statement::Diagnostics() const { return odbc::Diagnostics(SQL_HANDLE_STMT, stmt_.get()); }

std::string SqliteMainFile(SQLHDBC connection)
{
    Statement st(connection);
    st.ExecDirect("PRAGMA database_list");
    while (st.Fetch())
        if (st.GetText(2).value_or("") == "main") return st.GetText(3).value_or("");
    return {};
}

}  // namespace platform::odbc
