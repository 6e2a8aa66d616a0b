// The connection and statement layer: one shared ODBC connection, its lock and transactions.
#pragma once

#include "Api.h"

#include <chrono>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <string>

#include "platform/odbc.h"
#include "platform/text.h"

namespace VESKDB_NS {

// An ODBC call failed; the text is the driver's diagnostic messages joined without separator.
using OdbcException = platform::odbc::Error;

// A stored text holds at most this many bytes; longer ones are cut at a character boundary.
constexpr std::size_t kTextBytes = 254;

// Guards the connection, the user count and the folder. Every exported call holds it for its
// whole run (recursive: composite calls nest), so an insert and its key read-back, or a whole
// transaction, never interleave with another thread's statements on the shared connection.
std::recursive_timed_mutex& DbMutex();

// The library lock held by one call. Every wait of a call, for another thread's call and for
// another process's lock on the file, ends at one deadline: the outermost lock a thread takes
// sets it (the busy time-out from now, or a DbCallBound's), and the statements run under it share
// what is left of it as SQLite's wait (WaitWithinCall). A lock not had by then throws busy (the call answers 8):
// a call that waits for another process holds another thread's call no longer than its own wait.
class DbLock {
public:
    explicit DbLock(std::recursive_timed_mutex& mutex);
    ~DbLock();
    DbLock(const DbLock&) = delete;
    DbLock& operator=(const DbLock&) = delete;

private:
    std::recursive_timed_mutex& mutex_;
    bool outermost_ = false;
};

class OdbcConnection {
public:
    OdbcConnection() = default;
    // Adopts a handle pair owned elsewhere; it is only forgotten, never disconnected or freed.
    OdbcConnection(SQLHENV env, SQLHDBC dbc);
    ~OdbcConnection();
    OdbcConnection(const OdbcConnection&) = delete;
    OdbcConnection& operator=(const OdbcConnection&) = delete;

    void Connect(const std::string& connectionString);
    void Close();
    SQLHDBC GetConnectionHandle() const { return dbc_.get(); }
    void Check(SQLRETURN rc) const;
    void GetDiagnostics(std::string& text) const;
    // The statements kept prepared on this connection; emptied when it closes.
    platform::odbc::StatementCache& Statements() { return statements_; }

private:
    platform::odbc::EnvHandle env_;
    platform::odbc::DbcHandle dbc_;
    platform::odbc::StatementCache statements_;
    bool borrowed_ = false;
};

class OdbcStatement;

namespace detail {
// Runs `run` (a statement's execution on `connection`) again while it meets another process's
// lock, outside a transaction and while the call has time (RunWithinCall in Connection.cpp).
void RunWithinCall(OdbcConnection& connection, OdbcStatement& statement, const std::function<void()>& run);
}  // namespace detail

// One statement on the shared connection (see platform::odbc::Statement). Outside a transaction
// its execution waits for another process's lock until the call's deadline, in short waits of
// SQLite's (WaitWithinCall) tried again here, so that the program's end (DbEndWaits) cuts a wait
// already begun; in a transaction a lock met fails it, and the transaction is tried again whole.
class OdbcStatement : public platform::odbc::Statement {
public:
    explicit OdbcStatement(OdbcConnection& connection)
        : Statement(connection.GetConnectionHandle()), connection_(connection)
    {
    }
    // The statement of `text`, kept prepared on the connection between calls; run it with Execute.
    OdbcStatement(OdbcConnection& connection, std::string text)
        : Statement(connection.GetConnectionHandle(), connection.Statements(), std::move(text)), connection_(connection)
    {
    }

    void Execute()
    {
        detail::RunWithinCall(connection_, *this, [this] { Statement::Execute(); });
    }
    void ExecDirect(const std::string& text)
    {
        detail::RunWithinCall(connection_, *this, [this, &text] { Statement::ExecDirect(text); });
    }
    void PrepareExecute(const std::string& text)
    {
        Prepare(text);
        Execute();
    }

    // Binds a text as input parameter 1 (the name or description a by-name read looks for), as
    // a text column is written: cut to 254 bytes at a character boundary, an empty text as NULL.
    void BindTextKey(const std::string& text)
    {
        BindText(platform::Utf8Prefix(text, kTextBytes), 1, EmptyText::Null);
    }

private:
    OdbcConnection& connection_;
};

// Runs the body of an exported function. Whatever it throws (a database error, no memory, a lock
// that cannot be taken) answers 8, the code of a failed call: no exception leaves the library.
// Notes for DbLastFailureBusy whether this thread's call failed on a lock.
void NoteFailure(bool busy) noexcept;
bool IsBusyFailure(const std::exception& e) noexcept;

template <class F>
int Guarded(F&& body) noexcept
{
    try {
        const int rc = body();
        if (rc != 0) NoteFailure(false);
        return rc;
    } catch (const std::exception& e) {
        NoteFailure(IsBusyFailure(e));
        return 8;
    } catch (...) {
        NoteFailure(false);
        return 8;
    }
}

// The shared connection, connected first when none is open. Throws OdbcException.
OdbcConnection& GetDbConnection();

// The connection text of the database file at `file` (never created by connecting), with the
// password and busy time-out the shared connection uses. Throws OdbcException.
std::string FileConnectionString(const std::string& file);

// What a transaction is for. A write takes the write lock when it begins ("BEGIN IMMEDIATE"), so
// two processes' writers queue at their first statement instead of each holding a read lock the
// other's commit waits for. A read ("BEGIN") holds one read lock from its first statement to its
// end, so all its statements see one committed state, never another process's half-done replace.
enum class TxKind { Read, Write };

// Runs the enclosed statements as one transaction on the shared connection. Nested scopes join
// the outermost one; only the outermost commits (Commit) or rolls back (destruction without
// Commit). Holds the library lock for its whole life. Throws OdbcException.
//
// A rolled-back insert gives its key back to the database, which hands it out again. So every
// key a composite write stores into the caller's records (a new PK_Id, an owner key) is noted
// with NoteKeyWrite before it is written, and a rollback puts the old values back: a failed
// write leaves the records as they were, holding no key of a row that does not exist.
class Transaction {
public:
    explicit Transaction(TxKind kind = TxKind::Write);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void Commit();
    bool Outermost() const { return outermost_; }

private:
    DbLock lock_;
    bool outermost_ = false;
    bool done_ = false;
};

// Inside a transaction, remembers the value `target` holds now, to be put back on rollback;
// outside one it does nothing. `target` must outlive the transaction.
void NoteKeyWrite(int& target);

// Inside a transaction, remembers an undo step for what a read appends to the caller's records,
// run (newest first) only when the whole transaction is tried again; outside one it does nothing.
void NoteReadUndo(std::function<void()> undo);

template <class E>
void NoteArrayGrowth(SharedArray<E>& array)
{
    const unsigned int count = array.GetCount();
    NoteReadUndo([&array, count] { array.Truncate(count); });
}

// The longest a statement waits for another process's lock, in milliseconds: the driver's
// time-out, and the time within which a transaction that met a busy database is tried again.
int BusyTimeoutMs();

// True when the failure was another process holding the database lock.
bool IsBusy(const OdbcException& e);

// Hands what is left of this thread's call wait to SQLite on `c`, as the wait of its statements:
// half of it, as the driver steps a statement that met a lock twice. Throws OdbcException.
void WaitWithinCall(OdbcConnection& c);

// Whether this thread's call still has time to wait.
bool CallHasTime();

namespace detail {
// Bookkeeping of TransactionWithRetry (Connection.cpp).
bool InTransaction();
void BeginAttempt();
void UndoReads();
void EndAttempts();
// Before a try again: SQLite's wait is what is left of the call's.
void WaitAgain();
}  // namespace detail

// Runs `body` in one transaction of `kind`: commits when it answers 0, rolls back otherwise.
// A transaction that meets a busy database is rolled back and tried again as a whole, a few
// times and only while the call's wait has not run out; then the busy failure is thrown (and
// answers 8). Nested in another transaction it joins that one, which does the retrying.
template <class F>
int TransactionWithRetry(TxKind kind, F&& body)
{
    constexpr int kTries = 4;
    DbLock lock(DbMutex());
    for (int attempt = 1;; ++attempt) {
        bool outermost = false;
        try {
            Transaction tx(kind);
            outermost = tx.Outermost();
            if (outermost) detail::BeginAttempt();
            const int rc = body();
            if (rc == 0) tx.Commit();
            if (outermost) detail::EndAttempts();
            return rc;
        } catch (const OdbcException& e) {
            // A nested scope leaves the retry to the outermost; a begin that failed has no
            // transaction of its own, so it counts as outermost when none was open.
            if (outermost || !detail::InTransaction()) {
                const bool again = IsBusy(e) && attempt < kTries && CallHasTime();
                if (again) {
                    detail::UndoReads();
                    detail::WaitAgain();
                    continue;
                }
                detail::EndAttempts();
            }
            throw;
        } catch (...) {
            if (outermost) detail::EndAttempts();
            throw;
        }
    }
}

}  // namespace VESKDB_NS
