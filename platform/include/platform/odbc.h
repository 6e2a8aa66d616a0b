// The one owner of raw ODBC handles: RAII holders, diagnostics and the SQLite connection text.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::odbc {

// Owns one ODBC handle of a given type and frees it (result ignored) when it goes away.
template <SQLSMALLINT Type>
class Handle {
public:
    Handle() = default;
    explicit Handle(SQLHANDLE h) : h_(h) {}
    ~Handle() { reset(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    Handle(Handle&& other) noexcept : h_(other.release()) {}
    Handle& operator=(Handle&& other) noexcept
    {
        if (this != &other) {
            reset();
            h_ = other.release();
        }
        return *this;
    }

    SQLHANDLE get() const { return h_; }
    SQLHANDLE* out() { reset(); return &h_; }
    SQLHANDLE release() { SQLHANDLE h = h_; h_ = SQL_NULL_HANDLE; return h; }
    void reset()
    {
        if (h_ != SQL_NULL_HANDLE) {
            if constexpr (Type == SQL_HANDLE_DBC) SQLDisconnect(h_);
            SQLFreeHandle(Type, h_);
            h_ = SQL_NULL_HANDLE;
        }
    }
    explicit operator bool() const { return h_ != SQL_NULL_HANDLE; }

private:
    SQLHANDLE h_ = SQL_NULL_HANDLE;
};

using EnvHandle = Handle<SQL_HANDLE_ENV>;
using DbcHandle = Handle<SQL_HANDLE_DBC>;
using StmtHandle = Handle<SQL_HANDLE_STMT>;

inline bool Succeeded(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// The message texts of every diagnostic record of a handle, joined by `separator`. Collection
// ends at the first answer that is not success (not only at SQL_NO_DATA), so a broken handle can
// never make it loop.
std::string Diagnostics(SQLSMALLINT handleType, SQLHANDLE handle, std::string_view separator = {});

// Whether the SQLite3 ODBC driver can take `path` whole: it ends the value at a ';' and knows no
// quoting, so a path holding ';', '{' or '}' cannot be opened through it.
bool SqlitePathAccepted(std::string_view path);

// Connection text for an SQLite file through the SQLite3 ODBC driver. NoCreat=1: a missing file
// fails to connect instead of being created empty. Throws Error for a path the driver cannot
// take whole (SqlitePathAccepted).
std::string SqliteConnectionString(std::string_view path);

// An SQL identifier in double quotes with inner quotes doubled, for names that cannot be bound.
std::string QuoteIdentifier(std::string_view name);

// What the first diagnostic record of a handle names: its SQLSTATE (five characters, empty when
// there is no record) and the driver's native error code (SQLite's result code, for one).
struct DiagnosticState {
    std::string sqlState;
    SQLINTEGER native = 0;
};
DiagnosticState FirstDiagnostic(SQLSMALLINT handleType, SQLHANDLE handle);

// Thrown by the helpers below; carries the driver's diagnostic text and, when the driver gave
// one, the state of its first record, by which a caller tells one kind of failure from another.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    Error(const std::string& text, DiagnosticState state) : std::runtime_error(text), state_(std::move(state)) {}

    const std::string& SqlState() const { return state_.sqlState; }
    SQLINTEGER NativeCode() const { return state_.native; }

private:
    DiagnosticState state_;
};

// Allocates an ODBC 3 environment and a connection on it, and connects with `connectionString`
// without prompting. Throws Error with the diagnostics on failure. A `loginTimeoutSeconds` above
// 0 bounds the wait for a server that does not answer (the driver's own limit otherwise, which for
// a network server may be none at all).
struct Connection {
    EnvHandle env;
    DbcHandle dbc;
};
Connection Connect(std::string_view connectionString, unsigned loginTimeoutSeconds = 0);

// Whether the driver `connectionString` names may set the process's locale while it connects (the
// PostgreSQL driver does; the SQLite3 driver does not). Connect lets only such connects run one at
// a time, so opening an SQLite file never waits behind a server's login.
bool ConnectSetsLocale(std::string_view connectionString);

// A transaction on an open connection: automatic commit is off while it lives. Commit ends it;
// going out of scope without a successful Commit rolls it back (result ignored). Either way the
// connection is back in automatic commit afterwards. One at a time per connection.
class Transaction {
public:
    // Throws Error (the driver's diagnostics, else a fixed text) when automatic commit cannot be
    // switched off.
    explicit Transaction(SQLHDBC connection);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // Throws Error with the driver's diagnostics when the commit fails; the transaction is then
    // rolled back before the throw.
    void Commit();

private:
    void End(SQLSMALLINT completion) noexcept;

    SQLHDBC dbc_;
    bool open_ = true;
};

class Statement;

// Prepared statements of one connection kept by their text, so a text run again and again skips
// the driver's parse. Its user serialises access (it takes no lock) and clears it before the
// connection is disconnected: a kept handle must not outlive its connection.
class StatementCache {
public:
    explicit StatementCache(std::size_t capacity = 64) : capacity_(capacity) {}
    StatementCache(const StatementCache&) = delete;
    StatementCache& operator=(const StatementCache&) = delete;

    // Frees every kept statement.
    void Clear() { entries_.clear(); }
    std::size_t Size() const { return entries_.size(); }

private:
    friend class Statement;
    // The handle kept for `text`, taken out of the cache (null when there is none), so a nested
    // run of the same text gets a statement of its own.
    StmtHandle Take(const std::string& text);
    // Keeps `handle`, prepared for `text` and back in its unexecuted state; the least recently
    // given one goes when the cache is full.
    void Give(std::string text, StmtHandle handle);

    struct Entry {
        std::string text;
        StmtHandle handle;
    };
    std::deque<Entry> entries_;  // oldest first
    std::size_t capacity_;
};

// One statement on a connection; freed when it goes out of scope. Every failing call throws Error
// with the statement's diagnostics. Parameter and column buffers given to BindParam and BindCol
// (and their indicators) belong to the caller and must outlive the execution or fetch; BindKey
// and BindText copy their value into the statement.
//
// The Get* readers take one column of the row the last Fetch gave, whatever its stored type (the
// driver converts); each answers nullopt for NULL, apart from an empty value. Texts and binary
// values of any length come in pieces of at most `pieceBytes` bytes each (a smaller value only
// means more calls), put together before anything is converted, so a piece boundary inside a
// surrogate pair or a UTF-8 sequence costs nothing. A text or binary column read whole gives an
// empty value when read again.
class Statement {
public:
    // Throws Error with the connection's diagnostics when no statement can be allocated.
    explicit Statement(SQLHDBC connection);
    // The statement of `text` through `cache`: the handle kept for it, else a new one that is
    // prepared at the first Execute (after the parameters are bound). When it goes out of scope
    // after a run without failure, its cursor is closed, its bindings dropped and the handle kept.
    Statement(SQLHDBC connection, StatementCache& cache, std::string text);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    SQLHSTMT Get() const { return stmt_.get(); }

    void Prepare(const std::string& text);
    void Execute();
    void ExecDirect(const std::string& text);
    void PrepareExecute(const std::string& text);
    // As PrepareExecute, for an update or delete that may match no row: that is no failure here.
    void PrepareExecuteAnyRows(const std::string& text);
    // The catalogue's column rows of `table` (column 4 is COLUMN_NAME), to be fetched.
    void Columns(const std::string& table);
    // The catalogue's rows of the tables of type `types` (for example "'TABLE'"; column 3 is
    // TABLE_NAME), to be fetched.
    void Tables(const std::string& types);
    // False at the end of the rows.
    bool Fetch();

    // How ExecuteSending runs its text.
    enum class Run { Prepared, Direct };
    // Runs `text` whose parameters include values sent at execution: bound with BindParam, an
    // indicator of SQL_LEN_DATA_AT_EXEC(length in bytes) and a token of the caller's choosing (not
    // null) as the value pointer. Each time the driver asks for one, `send` is called with its
    // token and puts the value with PutData, whole or in pieces. A statement that changes no row
    // is no failure. What `send` throws leaves the statement unfinished and goes to the caller.
    void ExecuteSending(const std::string& text, Run run, const std::function<void(SQLPOINTER token)>& send);
    // The next `bytes` bytes of the value ExecuteSending asked for.
    void PutData(const void* data, std::size_t bytes);

    // Name, SQL type (SQL_INTEGER, SQL_VARCHAR, ...), column size, decimal digits and nullability
    // (SQL_NO_NULLS, SQL_NULLABLE, SQL_NULLABLE_UNKNOWN) of result column `column`, as the driver
    // describes them.
    struct ColumnDescription {
        std::string name;
        SQLSMALLINT type = 0;
        SQLULEN size = 0;
        SQLSMALLINT decimals = 0;
        SQLSMALLINT nullable = SQL_NULLABLE_UNKNOWN;
    };
    ColumnDescription Describe(SQLUSMALLINT column) const;

    // The piece size of the readers below unless the caller names another.
    static constexpr std::size_t kPieceBytes = 4096;
    // Text in the driver's narrow characters (UTF-8 from SQLite), bytes as they come.
    std::optional<std::string> GetText(SQLUSMALLINT column, std::size_t pieceBytes = kPieceBytes);
    // Text as UTF-16 (SQL_C_WCHAR). `pieceBytes` is taken down to whole UTF-16 units, at least two.
    std::optional<std::u16string> GetWideText(SQLUSMALLINT column, std::size_t pieceBytes = kPieceBytes);
    // As GetWideText, turned into UTF-8 once the whole text is in.
    std::optional<std::string> GetWideTextUtf8(SQLUSMALLINT column, std::size_t pieceBytes = kPieceBytes);
    std::optional<std::vector<unsigned char>> GetBinary(SQLUSMALLINT column, std::size_t pieceBytes = kPieceBytes);
    std::optional<std::int32_t> GetInt(SQLUSMALLINT column);
    std::optional<std::int64_t> GetBigInt(SQLUSMALLINT column);
    std::optional<double> GetDouble(SQLUSMALLINT column);
    // Fraction in nanoseconds, as ODBC gives it.
    std::optional<SQL_TIMESTAMP_STRUCT> GetTimestamp(SQLUSMALLINT column);

    // `decimalDigits` is the parameter's scale: the digits of a second's fraction for a timestamp.
    void BindParam(SQLUSMALLINT number, SQLSMALLINT cType, SQLSMALLINT sqlType, SQLULEN columnSize,
                   SQLPOINTER value, SQLLEN* indicator, SQLSMALLINT decimalDigits = 0);
    void BindCol(SQLUSMALLINT number, SQLSMALLINT cType, SQLPOINTER buffer, SQLLEN length,
                 SQLLEN* indicator);
    // Binds an int as input parameter `number` (the key of "where [PK_Id]=?" and the like).
    void BindKey(int key, SQLUSMALLINT number = 1);
    // What BindText sends for a text that is empty (up to its first NUL).
    enum class EmptyText { Empty, Null };
    // Binds a text, up to its first NUL, as input parameter `number`.
    void BindText(std::string_view text, SQLUSMALLINT number = 1, EmptyText empty = EmptyText::Empty);

    void Check(SQLRETURN rc) const;
    std::string Diagnostics() const;

private:
    StmtHandle stmt_;
    // Set for a statement through a cache: the cache, its text and whether it is prepared.
    StatementCache* cache_ = nullptr;
    std::string text_;
    bool prepared_ = false;
    // A call failed: the handle may be in any state, so it is freed, not kept.
    mutable bool failed_ = false;
    // Values of BindKey and BindText; a deque keeps each bound cell in place as more are added.
    struct KeyCell {
        int value;
        SQLLEN indicator;
    };
    std::deque<KeyCell> keys_;
    struct TextCell {
        std::string text;
        SQLLEN indicator;
    };
    std::deque<TextCell> texts_;
};

// The path of the main database file an SQLite connection has open; "" for a database in memory.
// Throws Error when the driver fails.
std::string SqliteMainFile(SQLHDBC connection);

}  // namespace platform::odbc
