// Connection texts and statement forms of SQL Server, PostgreSQL and SQLite.
#include "Dialect.h"

#include <cctype>

#include "Vaultry/Vaultry.h"
#include "platform/odbc.h"
#include "platform/text.h"

namespace VeskRdbm::dialect {

namespace {

bool Contains(std::string_view text, std::string_view part)
{
    if (part.size() > text.size()) return false;
    for (std::size_t i = 0; i + part.size() <= text.size(); ++i)
        if (platform::EqualsNoCase(text.substr(i, part.size()), part)) return true;
    return false;
}

bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

// Whether `text` at `pos` holds the word `word` (any case) not continuing a longer name.
bool WordAt(std::string_view text, std::size_t pos, std::string_view word)
{
    if (pos + word.size() > text.size()) return false;
    if (!platform::EqualsNoCase(text.substr(pos, word.size()), word)) return false;
    if (pos > 0 && IsWordChar(text[pos - 1])) return false;
    return pos + word.size() == text.size() || !IsWordChar(text[pos + word.size()]);
}

std::string Lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Splits "host:port" (not a SQL Server "host\instance" or an IPv6 address in brackets).
void SplitHostPort(std::string_view server, std::string& host, std::string& port)
{
    const auto colon = server.rfind(':');
    if (colon != std::string_view::npos && server.find(':') == colon && colon + 1 < server.size()) {
        bool digits = true;
        for (char c : server.substr(colon + 1)) digits = digits && std::isdigit(static_cast<unsigned char>(c)) != 0;
        if (digits) {
            host = server.substr(0, colon);
            port = server.substr(colon + 1);
            return;
        }
    }
    host = server;
    port.clear();
}

}  // namespace

Kind KindOfDriver(std::string_view driver)
{
    if (Contains(driver, "SQL Server")) return Kind::SqlServer;
    if (Contains(driver, "SQLite")) return Kind::Sqlite;
    return Kind::PostgreSql;
}

std::string FallbackDriver(std::string_view driver)
{
    if (platform::EqualsNoCase(driver, "SQL Server")) return "SQL Server Native Client 10.0";
    // Not the ANSI driver: every statement binds and reads its texts as UTF-16, which that one
    // refuses, so a connection through it passed the connection test and then failed every call.
    // The second attempt tries the same driver again.
    return std::string(driver);
}

std::string QuoteValue(std::string_view value)
{
    const bool plain = value.empty() ||
                       (value.find_first_of(";{}") == std::string_view::npos && value.front() != ' ' &&
                        value.back() != ' ');
    if (plain) return std::string(value);
    std::string out = "{";
    for (char c : value) {
        out += c;
        if (c == '}') out += '}';
    }
    out += '}';
    return out;
}

std::string ConnectionText(const ConnectionParam& param, std::string_view driver, std::optional<unsigned> sqliteWaitMs)
{
    const std::string driverPart = "Driver={" + std::string(driver) + "};";
    const bool trusted = param.User.empty() && param.Password.empty();
    switch (KindOfDriver(driver)) {
    case Kind::SqlServer: {
        std::string text = driverPart + "Server=" + QuoteValue(param.Server) + ";Database=" + QuoteValue(param.Database) + ";";
        if (trusted) return text + "Trusted_Connection=yes;";
        return text + "UID=" + QuoteValue(param.User) + ";PWD=" + QuoteValue(param.Password);
    }
    case Kind::PostgreSql: {
        std::string host;
        std::string port;
        SplitHostPort(param.Server, host, port);
        std::string text = driverPart + "Server=" + QuoteValue(host) + ";";
        if (!port.empty()) text += "Port=" + port + ";";
        // Long binary values are bytea columns, not large objects.
        text += "Database=" + QuoteValue(param.Database) + ";ByteaAsLongVarBinary=1;";
        if (trusted) return text;
        return text + "UID=" + QuoteValue(param.User) + ";PWD=" + QuoteValue(param.Password);
    }
    case Kind::Sqlite: {
        if (param.Database.find_first_of(";{}") != std::string::npos) return {};
        std::string text = driverPart + "Database=" + param.Database + ";NoCreat=1;";
        // A file another program holds locked is waited for within the connection's own bound, not
        // the driver's default of 100 s. A statement waits the Timeout twice (SQLite's busy
        // handler, then the driver's own retry); opening a file another program holds
        // exclusively waits it once.
        if (sqliteWaitMs)
            text += "Timeout=" + std::to_string(*sqliteWaitMs) + ";";
        else if (param.LoginTimeoutSeconds > 0)
            text += "Timeout=" + std::to_string(param.LoginTimeoutSeconds * 500u) + ";";
        return text;
    }
    }
    return {};
}

std::string Adapt(Kind kind, std::string_view text)
{
    if (kind == Kind::SqlServer) return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '\'') {  // a literal, copied whole
            const auto end = text.find('\'', i + 1);
            const std::size_t stop = end == std::string_view::npos ? text.size() : end + 1;
            out.append(text.substr(i, stop - i));
            i = stop;
        } else if (c == '[') {
            const auto end = text.find(']', i + 1);
            const std::string_view name = text.substr(i + 1, (end == std::string_view::npos ? text.size() : end) - i - 1);
            // PostgreSQL keeps the schema's names in lower case; quoting keeps words such as
            // "Name" or "Type" plain names. SQLite reads brackets and ignores case itself.
            if (kind == Kind::PostgreSql)
                out += platform::odbc::QuoteIdentifier(Lower(name));
            else
                out.append(text.substr(i, name.size() + 2));
            i += name.size() + 2;
        } else if (WordAt(text, i, "ISNULL")) {
            out += "COALESCE";
            i += 6;
        } else if (kind == Kind::Sqlite && WordAt(text, i, "CAST")) {
            // SQLite has no xml type: "CAST (? as xml)" becomes the bare marker.
            std::size_t j = i + 4;
            auto skipSpace = [&] {
                while (j < text.size() && text[j] == ' ') ++j;
            };
            skipSpace();
            bool isXmlCast = j < text.size() && text[j] == '(';
            std::size_t marker = 0;
            if (isXmlCast) {
                ++j;
                skipSpace();
                marker = j;
                isXmlCast = j < text.size() && text[j] == '?';
                ++j;
                skipSpace();
                isXmlCast = isXmlCast && WordAt(text, j, "as");
                j += 2;
                skipSpace();
                isXmlCast = isXmlCast && WordAt(text, j, "xml");
                j += 3;
                skipSpace();
                isXmlCast = isXmlCast && j < text.size() && text[j] == ')';
            }
            if (isXmlCast) {
                out += text[marker];
                i = j + 1;
            } else {
                out += "CAST";
                i += 4;
            }
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

}  // namespace VeskRdbm::dialect
