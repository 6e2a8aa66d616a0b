// The one shared connection of the library, its user count, lock and transactions.
#include "Connection.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/text.h"

namespace VESKDB_NS {

namespace {

// The file's password as the shipped database has it; a setting, since SQLite ignores it.
constexpr const char* kDefaultPassword = "kol.mirn";

struct State {
    std::string folder;
    std::string password;
    bool passwordSet = false;
    int users = 0;
    OdbcConnection* connection = nullptr;
    int transactionDepth = 0;
    // Keys written into records during the open transaction, with the values they replaced.
    std::vector<std::pair<int*, int>> keyWrites;
};

State& Shared()
{
    static State state;
    return state;
}

std::string CurrentPassword()
{
    State& s = Shared();
    if (s.passwordSet) return s.password;
    if (const char* env = std::getenv("VESK_DB_PASSWORD")) return env;
    return kDefaultPassword;
}

void CloseShared()
{
    State& s = Shared();
    delete s.connection;
    s.connection = nullptr;
    s.transactionDepth = 0;
    s.keyWrites.clear();
}

// Puts back, newest first, the keys written during a transaction that was rolled back.
void RestoreKeys()
{
    State& s = Shared();
    for (auto it = s.keyWrites.rbegin(); it != s.keyWrites.rend(); ++it) *it->first = it->second;
    s.keyWrites.clear();
}

std::string ConnectionString()
{
    State& s = Shared();
    const std::string password = CurrentPassword();
    // The driver knows no quoting: a ';' or brace would end the value and add settings.
    if (password.find_first_of(";{}") != std::string::npos)
        throw OdbcException("The database password contains ';', '{' or '}'");
    std::string text;
    try {
        text = platform::odbc::SqliteConnectionString(s.folder + "/" + VESKDB_FILE_NAME);
    } catch (const platform::odbc::Error& e) {
        throw OdbcException(e.what());
    }
    return text + "Uid=;Pwd=" + password + ";";
}

}  // namespace

std::recursive_mutex& DbMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

// ---- OdbcConnection --------------------------------------------------------------------------

OdbcConnection::OdbcConnection(SQLHENV env, SQLHDBC dbc) : env_(env), dbc_(dbc), borrowed_(true) {}

OdbcConnection::~OdbcConnection() { Close(); }

// Connection pooling stays off: a pooled connection outlives DbShutdown, and after the program
// replaces "vesk.data" (schema migration) the next DbInit would get it back, still reading the
// replaced file.
void OdbcConnection::Connect(const std::string& connectionString)
{
    Close();
    try {
        platform::odbc::Connection c = platform::odbc::Connect(connectionString);
        env_ = std::move(c.env);
        dbc_ = std::move(c.dbc);
    } catch (const platform::odbc::Error& e) {
        throw OdbcException(e.what());
    }
}

void OdbcConnection::Close()
{
    if (borrowed_) {
        dbc_.release();
        env_.release();
        borrowed_ = false;
        return;
    }
    dbc_.reset();  // disconnects, then frees
    env_.reset();
}

void OdbcConnection::Check(SQLRETURN rc) const
{
    if (platform::odbc::Succeeded(rc)) return;
    std::string text;
    GetDiagnostics(text);
    throw OdbcException(std::move(text));
}

void OdbcConnection::GetDiagnostics(std::string& text) const
{
    if (dbc_)
        text += platform::odbc::Diagnostics(SQL_HANDLE_DBC, dbc_.get());
    else if (env_)
        text += platform::odbc::Diagnostics(SQL_HANDLE_ENV, env_.get());
    else
        text += "Unable to create environment handle";
}

// ---- shared connection -----------------------------------------------------------------------

OdbcConnection& GetDbConnection()
{
    State& s = Shared();
    if (s.connection != nullptr) return *s.connection;
    s.connection = new OdbcConnection();
    try {
        s.connection->Connect(ConnectionString());
    } catch (...) {
        // Never leave a connection behind that did not connect.
        CloseShared();
        throw;
    }
    return *s.connection;
}

Transaction::Transaction() : lock_(DbMutex())
{
    State& s = Shared();
    OdbcConnection& c = GetDbConnection();
    if (s.transactionDepth == 0) {
        c.Check(SQLSetConnectAttr(c.GetConnectionHandle(), SQL_ATTR_AUTOCOMMIT,
                                  reinterpret_cast<SQLPOINTER>(static_cast<std::intptr_t>(SQL_AUTOCOMMIT_OFF)),
                                  SQL_IS_UINTEGER));
        outermost_ = true;
    }
    ++s.transactionDepth;
}

void Transaction::Commit()
{
    if (done_) return;
    State& s = Shared();
    if (outermost_ && s.connection != nullptr) {
        OdbcConnection& c = *s.connection;
        c.Check(SQLEndTran(SQL_HANDLE_DBC, c.GetConnectionHandle(), SQL_COMMIT));
        SQLSetConnectAttr(c.GetConnectionHandle(), SQL_ATTR_AUTOCOMMIT,
                          reinterpret_cast<SQLPOINTER>(static_cast<std::intptr_t>(SQL_AUTOCOMMIT_ON)),
                          SQL_IS_UINTEGER);
    }
    if (outermost_) s.keyWrites.clear();
    done_ = true;
    if (s.transactionDepth > 0) --s.transactionDepth;
}

Transaction::~Transaction()
{
    if (done_) return;
    State& s = Shared();
    if (outermost_ && s.connection != nullptr) {
        SQLHDBC dbc = s.connection->GetConnectionHandle();
        SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
        SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT,
                          reinterpret_cast<SQLPOINTER>(static_cast<std::intptr_t>(SQL_AUTOCOMMIT_ON)),
                          SQL_IS_UINTEGER);
    }
    if (outermost_) RestoreKeys();
    if (s.transactionDepth > 0) --s.transactionDepth;
}

void NoteKeyWrite(int& target)
{
    State& s = Shared();
    if (s.transactionDepth > 0) s.keyWrites.emplace_back(&target, target);
}

// ---- exported --------------------------------------------------------------------------------

int DbInit(const std::string& folder)
{
    return Guarded([&] {
        DbLock lock(DbMutex());
        State& s = Shared();
        s.folder = folder;
        GetDbConnection();
        ++s.users;
        return 0;
    });
}

int DbShutdown(bool force)
{
    return Guarded([&] {
        DbLock lock(DbMutex());
        State& s = Shared();
        if (force) {
            s.users = 0;
            CloseShared();
            return 0;
        }
        if (s.users == 0) return 0;
        if (--s.users == 0) CloseShared();
        return 0;
    });
}

int DbGetIdentity(int* id)
{
    if (id == nullptr) return 4;
    return Guarded([&] {
        DbLock lock(DbMutex());
        OdbcStatement st(GetDbConnection());
        st.ExecDirect("select last_insert_rowid()");
        int value = 0;
        SQLLEN indicator = 0;
        st.BindCol(1, SQL_C_LONG, &value, sizeof value, &indicator);
        if (!st.Fetch() || indicator == SQL_NULL_DATA) return 8;
        *id = value;
        return 0;
    });
}

void DbSetPassword(const std::string& password)
{
    // Without memory for the copy the setting stays as it was; there is no code to answer.
    Guarded([&] {
        DbLock lock(DbMutex());
        std::string copy = password;
        Shared().password.swap(copy);
        Shared().passwordSet = true;
        return 0;
    });
}

std::string DbGetPassword()
{
    std::string password;
    // An empty answer when the text cannot be copied.
    Guarded([&] {
        DbLock lock(DbMutex());
        password = CurrentPassword();
        return 0;
    });
    return password;
}

}  // namespace VESKDB_NS
