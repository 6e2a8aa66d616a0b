// One open index database file: the SQLite connection, its prepared statement catalogue and the
// routines that bind typed values and run statements. The only code that touches raw SQLite.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

struct sqlite3;
struct sqlite3_stmt;

namespace duskel {

// Schema version written into every new index; any other version makes the index disposable.
inline constexpr int kIndexSchemaVersion = 21;
// An end header goes into the index only once the file passed the reader's checks (its last
// reading does not lie after its end), with the identity of the file as it was then (the reader's
// FileIdentity, which also names the checks) in the column `hasrdr`, which the recorder maker's
// software never writes. It is loaded only for a file with the same identity: one written over
// since, or an entry another check (or none, an earlier build's) let in, is not used, and the
// file is read and checked again when opened.

// Statement numbers of the catalogue (1-based, as the statements are documented).
enum IndexStatement : int {
    kStmtLoadFileHeaders = 1,
    kStmtLoadEndHeader = 2,
    kStmtLoadHistoryHeader = 3,
    kStmtLoadSegmentHeader = 4,
    kStmtLoadPointHeaders = 5,
    kStmtGetInstrumentName = 6,
    kStmtGetGroupName = 7,
    kStmtGetFileInfo = 8,
    kStmtSelectDeletedFiles = 9,
    kStmtSelectUnprocessedFiles = 10,
    kStmtSelectFileBatchFields = 11,
    kStmtGetInstruments = 12,
    kStmtBatchQuery = 13,
    kStmtBatchQueryFull = 14,
    kStmtMessageQuery = 15,
    kStmtMessageQueryFull = 16,
    kStmtCountBatchFields = 17,
    kStmtBatchFields = 18,
    kStmtGetFileId = 19,
    kStmtVersion = 20,
    kStmtAddFile = 21,
    kStmtAddBatch = 22,
    kStmtAddBatchField = 23,
    kStmtAddMessage = 24,
    kStmtStoreStartHeader = 25,
    kStmtLoadStartHeader = 26,
    kStmtStoreEndHeader = 27,
    kStmtStoreHistoryHeader = 28,
    kStmtStoreSegmentHeader = 29,
    kStmtDeletePointHeaders = 30,
    kStmtAddPointHeader = 31,
    kStmtUpdateChangedFile = 32,
    kStmtMarkAllFilesDeleted = 33,
    kStmtUnmarkFileDeleted = 34,
    kStmtDeleteFile = 35,
    kStmtMarkAllFilesUnprocessed = 36,
    kStmtMarkFileProcessed = 37,
    kStmtDeleteFileMessages = 38,
    kStmtDeleteBatchField = 39,
    kStmtDeleteFileBatches = 40,
    kStmtFileState = 41,
};
inline constexpr int kIndexStatementCount = 41;

// The statement text of catalogue entry `number` (1 to kIndexStatementCount).
std::string_view IndexStatementText(int number);

// The eight schema statements of a new index (the third takes the version as its parameter) and
// the seven indexes created once a rebuild has filled the tables.
std::span<const std::string_view> IndexSchemaStatements();
std::span<const std::string_view> IndexCreateIndexStatements();

// A typed parameter value. The integer kinds ("int", "int64", "__time64_t") all bind as 64-bit
// integers; a tick or millisecond time binds truncated toward zero; texts and blobs are copied.
// A text without value binds NULL.
struct SqlTix {
    double value;
};
struct SqlBlob {
    std::span<const std::uint8_t> bytes;
};
using SqlValue = std::variant<std::monostate, std::int64_t, SqlTix, std::string_view,
                              std::u16string_view, SqlBlob>;

inline SqlValue SqlInt(std::int64_t v) { return SqlValue{v}; }
inline SqlValue SqlTime(double ticks) { return SqlValue{SqlTix{ticks}}; }
inline SqlValue SqlText(std::string_view text) { return SqlValue{text}; }
inline SqlValue SqlWide(std::u16string_view text) { return SqlValue{text}; }
inline SqlValue SqlWide(const std::u16string& text) { return SqlValue{std::u16string_view{text}}; }
inline SqlValue SqlWide(const std::optional<std::u16string>& text)
{
    return text ? SqlValue{std::u16string_view{*text}} : SqlValue{};
}
inline SqlValue SqlBytes(std::span<const std::uint8_t> bytes) { return SqlValue{SqlBlob{bytes}}; }

// A time as a 64-bit integer, truncated toward zero; NaN and values beyond the 64-bit range are
// clamped so that an unset time (the largest double) never overflows the conversion.
std::int64_t TruncateTime(double value);

// What kept the index from being written, as far as the system told.
enum class IndexWriteFault : std::uint8_t {
    kNone,         // written, or it failed for another reason (a lock held, damage)
    kNoSpace,      // the disk is full (or the user's quota, or the process's file size limit)
    kNotWritable,  // the folder or the file is read-only, or this user may not write there
};

// The fault a failed system call's errno stands for; kNone for any other.
IndexWriteFault WriteFaultOfErrno(int error);

class IndexConnection {
public:
    // The rows of one run of a statement: reset and bound when made, stepped by Next(), reset
    // (or, for a text prepared for this run, finalized) when it goes, so that no statement stays
    // active beyond the code that reads it.
    class Rows {
    public:
        // Statement `number` of the catalogue.
        Rows(const IndexConnection& connection, int number, std::initializer_list<SqlValue> values);
        // A text prepared for this run.
        Rows(const IndexConnection& connection, std::string_view sql, std::initializer_list<SqlValue> values);
        Rows(const IndexConnection& connection, std::u16string_view sql, std::initializer_list<SqlValue> values);
        // A statement handed out earlier by the connection (a walk's), run afresh.
        Rows(sqlite3_stmt* stmt, std::initializer_list<SqlValue> values);
        ~Rows();
        Rows(const Rows&) = delete;
        Rows& operator=(const Rows&) = delete;

        // Steps to the next row: true on a row; false at the end or on a failure.
        bool Next();
        // Runs the statement again from its start with other values; false when they do not bind.
        bool Rerun(std::initializer_list<SqlValue> values);
        // True when preparing, binding or a step failed.
        bool Failed() const { return failed_; }
        // True when the last step ended the rows without a failure.
        bool Done() const { return done_; }

        bool IsNull(int column) const;
        std::int64_t Int(int column) const;
        double Double(int column) const;
        // Texts: empty for NULL.
        std::u16string Wide(int column) const;
        std::string Text(int column) const;
        // The blob's bytes (empty for NULL), valid until the next step.
        std::span<const std::uint8_t> Blob(int column) const;

    private:
        sqlite3_stmt* stmt_ = nullptr;
        bool owned_ = false;
        bool failed_ = false;
        bool done_ = false;
    };

    // Opens `path` read-write, creating it when missing. Check `IsOpen()`; the connection keeps
    // the open result either way, so that its error text can be fetched. With `faults`, each
    // failure to open or write that the system puts down to the disk or the folder is kept there
    // (one for another reason leaves it as it is).
    IndexConnection(std::string path, std::string folder, IndexWriteFault* faults = nullptr);
    ~IndexConnection();
    IndexConnection(const IndexConnection&) = delete;
    IndexConnection& operator=(const IndexConnection&) = delete;

    bool IsOpen() const { return openResult_ == 0 && db_ != nullptr; }
    int OpenResult() const { return openResult_; }
    bool Ready() const { return ready_; }
    const std::string& Path() const { return path_; }
    const std::string& Folder() const { return folder_; }
    sqlite3* Db() const { return db_; }

    // Prepares statements 1 to 40; one that fails is left empty and clears ready. Returns ready.
    bool PrepareStatements();
    // Finalizes every prepared statement. False when any finalization reported an error.
    bool FinalizeStatements();

    // The prepared statement `number`, or null when it is not prepared.
    sqlite3_stmt* Statement(int number) const;

    // One-step execution of a text: 0 on success, -1 otherwise.
    int RunSql(const char* sql);

    // Resets statement `number`, clears its bindings, binds `values` to parameters 1..n and steps
    // once. Returns the connection's last inserted row id when the statement completed, else -1.
    // The statement is left as it is (not reset).
    std::int64_t RunPrepared(int number, std::initializer_list<SqlValue> values);
    // The same for a text prepared for this one call.
    std::int64_t RunText(std::string_view sql, std::initializer_list<SqlValue> values);

    // Resets the statement and clears its bindings (harmless on null).
    static void ResetStatement(sqlite3_stmt* stmt);
    // Binds values to parameters 1..n; false when a bind fails.
    static bool Bind(sqlite3_stmt* stmt, std::initializer_list<SqlValue> values);
    // Text column `column` of the current row in UTF-16; empty for NULL.
    static std::u16string ColumnWide(sqlite3_stmt* stmt, int column);

    // The connection's last error message, in UTF-16.
    std::u16string LastErrorText() const;
    // True when a transaction is open on the connection.
    bool InTransaction() const;

    void SetBusyTimeout(int milliseconds);
    void EnableExtendedResultCodes();

private:
    // Keeps in faults_ what the connection's last failure is put down to, if anything.
    void NoteFailure();

    sqlite3* db_ = nullptr;
    IndexWriteFault* faults_ = nullptr;
    int openResult_ = 0;
    bool ready_ = false;
    std::array<sqlite3_stmt*, kIndexStatementCount> statements_{};
    std::string folder_;
    std::string path_;
};

}  // namespace duskel
