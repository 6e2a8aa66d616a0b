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

}  // namespace platform::odbc
