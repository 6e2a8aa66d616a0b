// ODBC helpers shared by every library that reaches an SQLite file through unixODBC.
#include "platform/odbc.h"

#include <array>
#include <cstdint>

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

std::string SqliteConnectionString(std::string_view path)
{
    // The SQLite3 driver takes the value up to the next ';' and knows no quoting, so a path
    // holding one would open (and even create) another file.
    if (path.find_first_of(";{}") != std::string_view::npos)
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
    if (SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, AutocommitValue(false), SQL_IS_UINTEGER) != SQL_SUCCESS) {
        const std::string diag = Diagnostics(SQL_HANDLE_DBC, dbc_);
        throw Error(diag.empty() ? "Automatic commit cannot be switched off" : diag);
    }
}

Transaction::~Transaction()
{
    if (open_) End(SQL_ROLLBACK);
}

void Transaction::Commit()
{
    if (!open_) return;
    if (!Succeeded(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT))) {
        const std::string diag = Diagnostics(SQL_HANDLE_DBC, dbc_);
        End(SQL_ROLLBACK);
        throw Error(diag);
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

Connection Connect(std::string_view connectionString)
{
    Connection c;
    if (!Succeeded(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, c.env.out())))
        throw Error("Unable to create environment handle");
    SQLRETURN rc = SQLSetEnvAttr(c.env.get(), SQL_ATTR_ODBC_VERSION,
                                 reinterpret_cast<SQLPOINTER>(static_cast<std::intptr_t>(SQL_OV_ODBC3)), 0);
    if (!Succeeded(rc)) throw Error(Diagnostics(SQL_HANDLE_ENV, c.env.get()));
    rc = SQLAllocHandle(SQL_HANDLE_DBC, c.env.get(), c.dbc.out());
    if (!Succeeded(rc)) throw Error(Diagnostics(SQL_HANDLE_ENV, c.env.get()));
    std::string text(connectionString);
    std::array<SQLCHAR, 2048> outText{};
    SQLSMALLINT outLength = 0;
    rc = SQLDriverConnect(c.dbc.get(), nullptr, reinterpret_cast<SQLCHAR*>(text.data()),
                          static_cast<SQLSMALLINT>(text.size()), outText.data(),
                          static_cast<SQLSMALLINT>(outText.size()), &outLength, SQL_DRIVER_NOPROMPT);
    if (!Succeeded(rc)) {
        std::string diag = Diagnostics(SQL_HANDLE_DBC, c.dbc.get());
        SQLFreeHandle(SQL_HANDLE_DBC, c.dbc.release());  // never connected: no disconnect
        throw Error(diag.empty() ? std::string("Unable to connect") : diag);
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
        std::string text = odbc::Diagnostics(SQL_HANDLE_DBC, connection);
        throw Error(text.empty() ? std::string("Unable to create statement handle") : text);
    }
}

void Statement::Prepare(const std::string& text) { Check(SQLPrepare(stmt_.get(), AsSql(text), SQL_NTS)); }

void Statement::Execute() { Check(SQLExecute(stmt_.get())); }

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

bool Statement::Fetch()
{
    const SQLRETURN rc = SQLFetch(stmt_.get());
    if (rc == SQL_NO_DATA) return false;
    Check(rc);
    return true;
}

void Statement::BindParam(SQLUSMALLINT number, SQLSMALLINT cType, SQLSMALLINT sqlType, SQLULEN columnSize,
                          SQLPOINTER value, SQLLEN* indicator)
{
    Check(SQLBindParameter(stmt_.get(), number, SQL_PARAM_INPUT, cType, sqlType, columnSize, 0, value, 0,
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
    if (!Succeeded(rc)) throw Error(Diagnostics());
}

std::string Statement::Diagnostics() const { return odbc::Diagnostics(SQL_HANDLE_STMT, stmt_.get()); }

}  // namespace platform::odbc
