// The connection and statement layer: one shared ODBC connection, its lock and transactions.
#pragma once

#include "Api.h"

#include <cstddef>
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
std::recursive_mutex& DbMutex();
using DbLock = std::lock_guard<std::recursive_mutex>;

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

private:
    platform::odbc::EnvHandle env_;
    platform::odbc::DbcHandle dbc_;
    bool borrowed_ = false;
};

// One statement on the shared connection (see platform::odbc::Statement).
class OdbcStatement : public platform::odbc::Statement {
public:
    explicit OdbcStatement(OdbcConnection& connection) : Statement(connection.GetConnectionHandle()) {}

    // Binds a text as input parameter 1 (the name or description a by-name read looks for), as
    // a text column is written: cut to 254 bytes at a character boundary, an empty text as NULL.
    void BindTextKey(const std::string& text)
    {
        BindText(platform::Utf8Prefix(text, kTextBytes), 1, EmptyText::Null);
    }
};

// Runs the body of an exported function. Whatever it throws (a database error, no memory, a lock
// that cannot be taken) answers 8, the code of a failed call: no exception leaves the library.
template <class F>
int Guarded(F&& body) noexcept
{
    try {
        return body();
    } catch (...) {
        return 8;
    }
}

// The shared connection, connected first when none is open. Throws OdbcException.
OdbcConnection& GetDbConnection();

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
    Transaction();
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void Commit();

private:
    std::unique_lock<std::recursive_mutex> lock_;
    bool outermost_ = false;
    bool done_ = false;
};

// Inside a transaction, remembers the value `target` holds now, to be put back on rollback;
// outside one it does nothing. `target` must outlive the transaction.
void NoteKeyWrite(int& target);

}  // namespace VESKDB_NS
