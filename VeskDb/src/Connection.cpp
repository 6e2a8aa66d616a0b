// The one shared connection of the library, its user count, lock and transactions.
#include "Connection.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "platform/text.h"

namespace VESKDB_NS {

namespace {

// The file's password as the shipped database has it; a setting, since SQLite ignores it.
constexpr const char* kDefaultPassword = "kol.mirn";

// How long a statement waits for another process's lock unless set otherwise: long enough for
// any other save to finish, short enough that a stuck one shows as a failure, not a hang.
constexpr int kDefaultBusyTimeoutMs = 3000;

// The driver's own wait for a lock, after SQLite's (which each call sets to what is left of its
// own) and when it opens a file held exclusively: short, so it adds little to the call's wait.
constexpr int kDriverWaitMs = 10;

// A failure of a call that waited for another thread's call until its own wait ran out; worded
// as the driver words a busy file, so it is taken as busy.
constexpr const char* kLibraryBusy = "database is locked (another call of this program held it past this call's wait)";

struct State {
    std::string folder;
    std::string password;
    bool passwordSet = false;
    std::atomic<int> busyTimeoutMs{-1};  // not set: the environment or the default; read unlocked
    int users = 0;
    OdbcConnection* connection = nullptr;
    unsigned long long connects = 0;  // a new connection's counts start again from nothing
    int transactionDepth = 0;
    // Keys written into records during the open transaction, with the values they replaced.
    std::vector<std::pair<int*, int>> keyWrites;
    // Undo steps of what the reads of the current try appended to the caller's records.
    std::vector<std::function<void()>> readUndo;
};

State& Shared()
{
    static State state;
    return state;
}

// This thread's call: the library locks it holds, the DbCallBound scopes alive, and the moment
// its waits end.
struct CallWait {
    int locks = 0;
    int bounds = 0;
    std::chrono::steady_clock::time_point deadline{};
};

CallWait& ThisCall()
{
    thread_local CallWait call;
    return call;
}

using Clock = std::chrono::steady_clock;

// The moment every wait ends since the program asked to end (DbEndWaits), in the clock's ticks;
// the largest value until then. Written from a signal handler: lock-free.
std::atomic<Clock::rep> endOfWaits{std::numeric_limits<Clock::rep>::max()};
static_assert(std::atomic<Clock::rep>::is_always_lock_free);

// This thread's call ends its waits here: its own deadline, or the program's end when sooner.
Clock::time_point CallDeadline()
{
    const Clock::time_point ending{Clock::duration(endOfWaits.load(std::memory_order_acquire))};
    return std::min(ThisCall().deadline, ending);
}

// How long a call waits at most for another thread's call before it looks again whether the
// program has asked to end.
constexpr auto kLockSlice = std::chrono::milliseconds(50);

// The longest SQLite waits for another process's lock at one step of a statement; the library
// tries again until the call's deadline. A wait SQLite has begun cannot be cut short: one of the
// call's whole wait held the program's end for up to that long (the driver steps twice).
constexpr long long kWaitSliceMs = 200;

bool InCall()
{
    const CallWait& w = ThisCall();
    return w.locks > 0 || w.bounds > 0;
}

void StartCall()
{
    if (!InCall()) ThisCall().deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(BusyTimeoutMs());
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
    s.readUndo.clear();
}

// Puts back, newest first, the keys written during a transaction that was rolled back.
void RestoreKeys()
{
    State& s = Shared();
    for (auto it = s.keyWrites.rbegin(); it != s.keyWrites.rend(); ++it) *it->first = it->second;
    s.keyWrites.clear();
}

std::string ConnectionString() { return FileConnectionString(Shared().folder + "/" + VESKDB_FILE_NAME); }

// Runs one transaction-control statement on the shared connection. Throws OdbcException.
void ExecControl(OdbcConnection& c, const char* text)
{
    OdbcStatement st(c);
    st.ExecDirect(text);
}

// The same for a statement that waits for another process's lock once (a transaction's begin
// taking the write lock, a commit waiting for readers): tried again with what is left of the
// call's wait until it has run out, as each try waits only half of it.
void ExecWithinCall(OdbcConnection& c, const char* text)
{
    for (;;) {
        try {
            ExecControl(c, text);
            return;
        } catch (const OdbcException& e) {
            if (!IsBusy(e) || !CallHasTime()) throw;
        }
        WaitWithinCall(c);
    }
}

}  // namespace

std::string FileConnectionString(const std::string& file)
{
    const std::string password = CurrentPassword();
    // The driver knows no quoting: a ';' or brace would end the value and add settings.
    if (password.find_first_of(";{}") != std::string::npos)
        throw OdbcException("The database password contains ';', '{' or '}'");
    std::string text;
    try {
        text = platform::odbc::SqliteConnectionString(file);
    } catch (const platform::odbc::Error& e) {
        throw OdbcException(e.what());
    }
    // The driver's own busy time-out (its default is 100 s) is set explicitly and short: it
    // waits it after SQLite's busy handler, whose wait each call sets (WaitWithinCall), and when
    // it opens a file another process holds exclusively.
    return text + "Timeout=" + std::to_string(std::min(kDriverWaitMs, (BusyTimeoutMs() + 1) / 2)) + ";Uid=;Pwd=" +
           password + ";";
}

std::recursive_timed_mutex& DbMutex()
{
    static std::recursive_timed_mutex mutex;
    return mutex;
}

DbLock::DbLock(std::recursive_timed_mutex& mutex) : mutex_(mutex)
{
    StartCall();
    CallWait& w = ThisCall();
    // In slices: a call that waits for another thread's call stops waiting soon after the
    // program asks to end, not at its own deadline.
    for (;;) {
        const Clock::time_point deadline = CallDeadline();
        if (mutex.try_lock_until(std::min(deadline, Clock::now() + kLockSlice))) break;
        if (Clock::now() >= deadline) throw OdbcException(kLibraryBusy);
    }
    outermost_ = w.locks == 0;
    ++w.locks;
    if (!outermost_ || Shared().connection == nullptr) return;
    try {
        WaitWithinCall(*Shared().connection);
    } catch (...) {
        --w.locks;
        mutex.unlock();
        throw;
    }
}

DbLock::~DbLock()
{
    --ThisCall().locks;
    mutex_.unlock();
}

void WaitWithinCall(OdbcConnection& c)
{
    long long ms = BusyTimeoutMs();
    const Clock::time_point now = Clock::now();
    const Clock::time_point ending{Clock::duration(endOfWaits.load(std::memory_order_acquire))};
    const Clock::time_point deadline = InCall() ? CallDeadline() : std::min(now + std::chrono::milliseconds(ms), ending);
    ms = std::max<long long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count());
    // The driver steps a statement that met a lock once more, and SQLite waits again: half each.
    ms = std::min(ms / 2, kWaitSliceMs);
    // Written in place: every call runs this, also one that must not fail for want of memory
    // (a shutdown).
    char text[64];
    std::snprintf(text, sizeof text, "PRAGMA busy_timeout = %lld", ms);
    SQLHSTMT st = SQL_NULL_HSTMT;
    c.Check(SQLAllocHandle(SQL_HANDLE_STMT, c.GetConnectionHandle(), &st));
    const SQLRETURN rc = SQLExecDirect(st, reinterpret_cast<SQLCHAR*>(text), SQL_NTS);
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    c.Check(rc);
}

namespace {

// Whether the last call of this thread that failed, failed on a lock.
thread_local bool lastFailureBusy = false;

}  // namespace

void NoteFailure(bool busy) noexcept { lastFailureBusy = busy; }

bool IsBusyFailure(const std::exception& e) noexcept
{
    const auto* odbc = dynamic_cast<const OdbcException*>(&e);
    return odbc != nullptr && IsBusy(*odbc);
}

bool DbLastFailureBusy() { return lastFailureBusy; }

std::string DbGetFile()
{
    // Not through Guarded: asked after a failure, it leaves that failure's note as it was.
    try {
        DbLock lock(DbMutex());
        const State& s = Shared();
        return s.folder.empty() ? std::string() : s.folder + "/" + VESKDB_FILE_NAME;
    } catch (...) {
        return {};
    }
}

namespace detail {

void RunWithinCall(OdbcConnection& connection, OdbcStatement& statement, const std::function<void()>& run)
{
    for (;;) {
        try {
            run();
            return;
        } catch (const OdbcException& e) {
            // In a transaction the lock it holds may be part of what is met: the transaction is
            // rolled back and tried again whole (TransactionWithRetry).
            if (!IsBusy(e) || Shared().transactionDepth > 0 || !InCall() || !CallHasTime()) throw;
        }
        (void)SQLFreeStmt(statement.Get(), SQL_CLOSE);
        WaitWithinCall(connection);
    }
}

}  // namespace detail

bool CallHasTime() { return !InCall() || Clock::now() < CallDeadline(); }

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
    WaitWithinCall(*this);
}

void OdbcConnection::Close()
{
    // The kept statements are ours also on a borrowed pair, and go before their connection.
    statements_.Clear();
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
        ++s.connects;
    } catch (...) {
        // Never leave a connection behind that did not connect.
        CloseShared();
        throw;
    }
    return *s.connection;
}

// The driver would begin a deferred transaction itself with autocommit off, taking the write
// lock only at the first write; so autocommit stays on and the transaction statements are sent
// as statements of their own.
Transaction::Transaction(TxKind kind) : lock_(DbMutex())
{
    State& s = Shared();
    OdbcConnection& c = GetDbConnection();
    if (s.transactionDepth == 0) {
        if (kind == TxKind::Write) {
            ExecWithinCall(c, "BEGIN IMMEDIATE");
        } else {
            ExecControl(c, "BEGIN");
            // The read lock is taken now, waited for as a statement outside a transaction is:
            // met at the body's first statement, it failed the try, and the tries ran out before
            // the call's wait did.
            try {
                OdbcStatement(c).ExecDirect("SELECT 1 FROM sqlite_master LIMIT 1");
            } catch (...) {
                try {
                    ExecControl(c, "ROLLBACK");
                } catch (...) {
                }
                throw;
            }
        }
        outermost_ = true;
    }
    ++s.transactionDepth;
}

void Transaction::Commit()
{
    if (done_) return;
    State& s = Shared();
    if (outermost_ && s.connection != nullptr) ExecWithinCall(*s.connection, "COMMIT");
    if (outermost_) s.keyWrites.clear();
    done_ = true;
    if (s.transactionDepth > 0) --s.transactionDepth;
}

Transaction::~Transaction()
{
    if (done_) return;
    State& s = Shared();
    if (outermost_ && s.connection != nullptr) {
        // Also after a failed COMMIT, which leaves the transaction open. A failure here (no
        // transaction left to roll back after a failed statement ended it) changes nothing.
        try {
            ExecControl(*s.connection, "ROLLBACK");
        } catch (...) {
        }
    }
    if (outermost_) RestoreKeys();
    if (s.transactionDepth > 0) --s.transactionDepth;
}

void NoteKeyWrite(int& target)
{
    State& s = Shared();
    if (s.transactionDepth > 0) s.keyWrites.emplace_back(&target, target);
}

void NoteReadUndo(std::function<void()> undo)
{
    State& s = Shared();
    if (s.transactionDepth > 0) s.readUndo.push_back(std::move(undo));
}

int BusyTimeoutMs()
{
    State& s = Shared();
    if (const int set = s.busyTimeoutMs.load(); set >= 0) return set;
    if (const char* env = std::getenv("VESK_DB_BUSY_TIMEOUT")) {
        char* end = nullptr;
        const long value = std::strtol(env, &end, 10);
        if (end != env && *end == '\0' && value >= 0 && value <= 3600000) return static_cast<int>(value);
    }
    return kDefaultBusyTimeoutMs;
}

bool IsBusy(const OdbcException& e)
{
    // The SQLite3 driver's text for SQLITE_BUSY.
    return std::strstr(e.what(), "database is locked") != nullptr;
}

namespace detail {

bool InTransaction() { return Shared().transactionDepth > 0; }

void BeginAttempt() { Shared().readUndo.clear(); }

void UndoReads()
{
    State& s = Shared();
    std::vector<std::function<void()>> steps;
    steps.swap(s.readUndo);
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) (*it)();
}

void EndAttempts() { Shared().readUndo.clear(); }

void WaitAgain()
{
    if (Shared().connection != nullptr) WaitWithinCall(*Shared().connection);
}

}  // namespace detail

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

int DbGetChangeStamp(DbChangeStamp* stamp)
{
    if (stamp == nullptr) return 4;
    return Guarded([&] {
        DbLock lock(DbMutex());
        OdbcStatement st(GetDbConnection());
        // The data version moves with other connections' commits only, the change count with
        // this connection's own writes (whatever statement made them); under the library's lock
        // no write of this process is half done.
        st.ExecDirect("select (select data_version from pragma_data_version), total_changes()");
        long long version = 0;
        long long changes = 0;
        SQLLEN versionIndicator = 0;
        SQLLEN changesIndicator = 0;
        st.BindCol(1, SQL_C_SBIGINT, &version, sizeof version, &versionIndicator);
        st.BindCol(2, SQL_C_SBIGINT, &changes, sizeof changes, &changesIndicator);
        if (!st.Fetch() || versionIndicator == SQL_NULL_DATA || changesIndicator == SQL_NULL_DATA) return 8;
        *stamp = {Shared().connects, version, changes};
        return 0;
    });
}

void DbEndWaits() noexcept
{
    const Clock::rep end = (Clock::now() + std::chrono::milliseconds(kEndGraceMs)).time_since_epoch().count();
    // The first request's moment stays: a second one does not give the waits more time.
    Clock::rep current = endOfWaits.load(std::memory_order_relaxed);
    while (end < current && !endOfWaits.compare_exchange_weak(current, end, std::memory_order_release)) {
    }
}

DbCallBound::DbCallBound() : DbCallBound(std::chrono::steady_clock::now()) {}

DbCallBound::DbCallBound(std::chrono::steady_clock::time_point since)
{
    if (!InCall()) ThisCall().deadline = since + std::chrono::milliseconds(BusyTimeoutMs());
    ++ThisCall().bounds;
}

DbCallBound::~DbCallBound() { --ThisCall().bounds; }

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

void DbSetBusyTimeout(int milliseconds)
{
    Guarded([&] {
        DbLock lock(DbMutex());
        State& s = Shared();
        s.busyTimeoutMs = milliseconds < 0 ? -1 : milliseconds;
        // Each call hands its wait to SQLite as it starts; the driver's own short one is taken
        // only when it connects: an idle connection is closed, and the next call opens it again.
        // One inside a transaction keeps the driver's wait until the next connect rather than
        // lose the transaction.
        if (s.transactionDepth == 0) CloseShared();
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
