// The SQLite side of the history index: statement catalogue, schema texts, typed binding and the
// routines that run statements on one open database file.
#include "index/index_connection.h"

#include <sqlite3.h>

#include <cerrno>
#include <cmath>
#include <limits>
#include <utility>

namespace duskel {
namespace {

// Texts are kept exactly, blank runs inside column lists included.
constexpr std::array<std::string_view, kIndexStatementCount> kStatements = {
    // 1
    "SELECT startheaderlen, startheader, endheaderlen, endheader, endpos, lastrdr FROM files "
    "WHERE filesize > 0 AND id = ? AND hasrdr = ?",
    // 2
    "SELECT endheaderlen, endheader, endpos, lastrdr FROM files WHERE filesize > 0 AND id = ? AND hasrdr = ?",
    // 3
    "SELECT histheaderlen, histheader, histquvovers FROM files WHERE filesize > 0 AND id = ?",
    // 4
    "SELECT segheaderlen, segheader, segotherheaderlen, segotherheader, swversion, instrument, "
    "groupname,       batch, language, country, tzid, tzdststart, tzdstend FROM files WHERE "
    "filesize > 0 AND id = ?",
    // 5
    "SELECT ptno, ptheaderlen, ptheader, ptotherlen, ptother, descriptor, units,       active, "
    "inactive, alarmtypeslen, alarmtypes, abinfolen, ainfo, binfo FROM pointheaders WHERE "
    "fileid = ? ORDER BY ptno ASC",
    // 6
    "SELECT instrument FROM files WHERE filesize > 0 AND segheaderlen > 0 and inst1 = ? ORDER BY "
    "starttix DESC LIMIT 1",
    // 7
    "SELECT groupname FROM files WHERE filesize > 0 AND segheaderlen > 0 and inst1 = ? and "
    "groupno = ? ORDER BY starttix DESC LIMIT 1",
    // 8
    "SELECT lastmoddate, filesize, inst1, inst2, procr, redundancy, quvosn, groupno, seqno FROM "
    "files WHERE filesize > 0 AND directory = ? AND filename = ?",
    // 9
    "SELECT id, filename FROM files WHERE deleted = 1",
    // 10
    "SELECT id, directory, filename, lastmoddate, filesize, inst1, inst2, procr, redundancy, "
    "quvosn, groupno, seqno FROM files WHERE isprocessed = 0 ORDER BY inst1, inst2, procr, "
    "redundancy, groupno",
    // 11
    "SELECT batchfields.id FROM batchfields INNER JOIN batches ON batches.id = batchfields.batchid "
    "WHERE batches.fileid = ?",
    // 12
    "SELECT DISTINCT inst1, inst2, procr, redundancy FROM files WHERE filesize > 0 ORDER BY "
    "starttix DESC",
    // 13
    "SELECT b.id, b.tixhead, b.recoffset, b.type, b.ptime, b.actionedby, b.start, b.timeseg, "
    "b.phaseno, b.phasename, b.phaseptime, b.phaseactionedby FROM batches AS b, files AS f WHERE "
    "f.id = b.fileid AND f.inst1 = ? AND f.inst2 = ? AND f.quvosn >= ? AND f.quvosn <= ? AND "
    "f.groupno = ? ORDER BY b.ptime DESC",
    // 14
    "SELECT b.id, b.tixhead, b.recoffset, b.type, b.ptime, b.actionedby, b.start, b.timeseg, "
    "b.phaseno, b.phasename, b.phaseptime, b.phaseactionedby FROM batches AS b, files AS f WHERE "
    "f.id = b.fileid AND f.inst1 = ? AND f.inst2 = ? AND f.procr = ? AND f.redundancy = ? AND "
    "f.quvosn >= ? AND f.quvosn <= ? AND f.groupno = ? ORDER BY b.ptime DESC",
    // 15
    "SELECT m.tixhead, m.ptime, m.category, m.rawmsg, m.rawmsglen, m.recoffset FROM messages AS "
    "m, files AS f WHERE f.id = m.fileid AND f.inst1 = ? AND f.inst2 = ? AND f.quvosn >= ? AND "
    "f.quvosn <= ? AND f.groupno = ? ORDER BY m.ptime DESC",
    // 16
    "SELECT m.tixhead, m.ptime, m.category, m.rawmsg, m.rawmsglen, m.recoffset FROM messages AS "
    "m, files AS f WHERE f.id = m.fileid AND f.inst1 = ? AND f.inst2 = ? AND f.procr = ? AND "
    "f.redundancy = ? AND f.quvosn >= ? AND f.quvosn <= ? AND f.groupno = ? ORDER BY m.ptime "
    "DESC",
    // 17
    "SELECT COUNT(*) FROM batchfields WHERE batchfields.batchid = ?",
    // 18
    "SELECT fielddesc, fielddata FROM batchfields AS bf WHERE bf.batchid = ? ORDER BY "
    "bf.fieldnumber ASC",
    // 19: by folder and name; the same name may lie in the folder and in a subfolder.
    "SELECT id FROM files WHERE directory = ? AND filename = ?",
    // 20
    "SELECT version FROM version LIMIT 1",
    // 21
    "INSERT INTO files (id, directory, filename, lastmoddate, filesize, isprocessed, inst1, "
    "inst2, procr, redundancy, quvosn, groupno, seqno) VALUES(NULL, ?, ?, ?, ?, 0, ?, ?, ?, ?, "
    "?, ?, ?)",
    // 22
    "INSERT INTO batches (id, fileid, tixhead, recoffset, type, ptime, clock_time, actionedby, "
    "start, timeseg, phaseno, phasename, phaseptime, phaseactionedby) VALUES(NULL, ?, ?, ?, ?, "
    "?, ?, ?, ?, ?, ?, ?, ?, ?)",
    // 23
    "INSERT INTO batchfields (id, batchid, fieldnumber, fielddesc, fielddata) VALUES(NULL, ?, ?, "
    "?, ?)",
    // 24
    "INSERT INTO messages (id, fileid, tixhead, ptime, category, rawmsglen, rawmsg, msg, "
    "recoffset) VALUES(NULL, ?, ?, ?, ?, ?, ?, ?, ?)",
    // 25
    "UPDATE files SET startheaderlen = ?, startheader = ? WHERE id = ?",
    // 26
    "SELECT startheaderlen, startheader FROM files WHERE filesize > 0 AND id = ?",
    // 27
    "UPDATE files SET endpos = ?, lastrdr = ?, endheaderlen = ?, endheader = ?, hasrdr = ? WHERE id = ?",
    // 28
    "UPDATE files SET histquvovers = ?, histheaderlen = ?, histheader = ? WHERE id = ?",
    // 29
    "UPDATE files SET segheaderlen = ?, segheader = ?, segotherheaderlen = ?, segotherheader = "
    "?, swversion = ?, instrument = ?, groupname = ?,     batch = ?, language = ?, country = ?, "
    "tzid = ?, tzdststart = ?, tzdstend = ? WHERE id = ?",
    // 30
    "DELETE FROM pointheaders WHERE fileid = ?",
    // 31
    "INSERT INTO pointheaders (fileid, ptno, ptheaderlen, ptheader, ptotherlen, ptother, "
    "descriptor, units, active, inactive, alarmtypeslen, alarmtypes, abinfolen, ainfo, binfo) "
    "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
    // 32
    "UPDATE files SET deleted = 0, lastmoddate = ?, filesize = ?, isprocessed = 0 WHERE "
    "directory = ? AND filename = ?",
    // 33
    "UPDATE files SET deleted = 1",
    // 34
    "UPDATE files SET deleted = 0 WHERE directory = ? AND filename = ?",
    // 35
    "DELETE FROM files WHERE id = ?",
    // 36
    "UPDATE files SET isprocessed = 0",
    // 37
    "UPDATE files SET isprocessed = 1, starttix = ?, endtix = ? WHERE id = ?",
    // 38
    "DELETE FROM messages WHERE fileid = ?",
    // 39
    "DELETE FROM batchfields WHERE id = ?",
    // 40
    "DELETE FROM batches WHERE batches.fileid = ?",
    // 41: what a file was when its headers were stored, to tell whether they still hold.
    "SELECT lastmoddate, filesize, isprocessed FROM files WHERE id = ?",
};

// To be run in this order: the page size takes effect only while the database is still empty, and
// the version row needs its table. The version insert has a parameter, so it needs a bound value;
// the other texts have none. In `files`, statement 21 leaves `deleted` and `hasrdr` NULL, which
// neither `deleted = 1` nor `hasrdr = ?` matches until a later update sets them. The `collate
// nocase` columns compare without regard to ASCII case, so "A.DAT" finds "a.dat".
constexpr std::array<std::string_view, 8> kSchema = {
    "PRAGMA page_size=4096",
    "CREATE TABLE version ( version int )",
    "INSERT INTO version VALUES(?)",
    "CREATE TABLE files (id INTEGER PRIMARY KEY ASC,directory TEXT collate nocase,filename TEXT "
    "collate nocase,deleted INTEGER,lastmoddate REAL,filesize INTEGER,isprocessed INTEGER,inst1 "
    "INTEGER,inst2 INTEGER,procr INTEGER,redundancy INTEGER,quvosn INTEGER,groupno INTEGER,seqno "
    "INTEGER,starttix INTEGER,endtix INTEGER,hasrdr INTEGER,startheaderlen INTEGER,startheader "
    "BLOB,histquvovers TEXT,histheaderlen INTEGER,histheader BLOB,segheaderlen INTEGER,segheader "
    "BLOB,segotherheaderlen INTEGER,segotherheader BLOB,swversion TEXT,instrument TEXT collate "
    "nocase,groupname TEXT collate nocase,batch TEXT collate nocase,language TEXT,country "
    "TEXT,tzid TEXT,tzdststart TEXT,tzdstend TEXT,endpos INTEGER,lastrdr INTEGER,endheaderlen "
    "INTEGER,endheader BLOB)",
    "CREATE TABLE pointheaders (id INTEGER PRIMARY KEY ASC,fileid INTEGER,ptno "
    "INTEGER,ptheaderlen INTEGER,ptheader BLOB,ptotherlen INTEGER,ptother BLOB,descriptor "
    "TEXT,units TEXT,active TEXT,inactive TEXT,alarmtypeslen INTEGER,alarmtypes BLOB,abinfolen "
    "INTEGER,ainfo BLOB,binfo BLOB)",
    "CREATE TABLE batches (id INTEGER PRIMARY KEY ASC,fileid INTEGER,tixhead INTEGER,recoffset "
    "INTEGER,type INTEGER,ptime INTEGER,clock_time INTEGER,actionedby TEXT collate nocase,start "
    "INTEGER,timeseg INTEGER,phaseno INTEGER,phasename TEXT collate nocase,phaseptime "
    "INTEGER,phaseactionedby TEXT collate nocase)",
    "CREATE TABLE batchfields(id INTEGER PRIMARY KEY ASC,batchid INTEGER,fieldnumber "
    "INTEGER,fielddesc TEXT collate nocase,fielddata TEXT collate nocase)",
    "CREATE TABLE messages(id INTEGER PRIMARY KEY ASC,fileid INTEGER,tixhead INTEGER,ptime "
    "INTEGER,category INTEGER,rawmsglen INTEGER,rawmsg BLOB,msg TEXT collate nocase,recoffset "
    "INTEGER)",
};

// These serve the lookups by file, by batch and by time. No foreign keys tie the tables together,
// so rows of a removed file have to be deleted table by table. Statement 11 finds batch fields
// through their batches, so it must run before statement 40 deletes those.
constexpr std::array<std::string_view, 7> kIndexes = {
    "CREATE INDEX filesidx ON files(filename)",
    "CREATE INDEX batches_fileid_idx ON batches(fileid)",
    "CREATE INDEX batches_ptime_idx ON batches(ptime)",
    "CREATE INDEX messages_fileid_idx ON messages(fileid)",
    "CREATE INDEX messages_ptime_idx ON messages(ptime)",
    "CREATE INDEX batchfields_batchid_idx ON batchfields(batchid)",
    "CREATE INDEX pointheaders_fileid_idx ON pointheaders (fileid)",
};

// An empty blob binds as a zero-length blob, never as NULL (a null pointer would mean NULL).
const std::uint8_t kEmptyBlob = 0;

}  // namespace

// Numbers start at 1, as in the catalogue above: 41 reads element 40. A number out of range gives
// an empty text.
std::string_view IndexStatementText(int number)
{
    if (number < 1 || number > kIndexStatementCount) {
        return {};
    }
    return kStatements[static_cast<std::size_t>(number - 1)];
}

std::span<const std::string_view> IndexSchemaStatements() { return kSchema; }
std::span<const std::string_view> IndexCreateIndexStatements() { return kIndexes; }

// Converts a time to the whole number stored in the database, dropping the fraction: 2.7 gives 2
// and -2.7 gives -2. Casting a double that does not fit is undefined in C++, so NaN becomes 0 and
// values out of range are held at the nearest limit before the cast.
std::int64_t TruncateTime(double value)
{
    if (std::isnan(value)) {
        return 0;
    }
    // 2^63 as a double; anything at or beyond it does not fit.
    constexpr double kLimit = 9223372036854775808.0;
    // The limit itself is excluded, because the largest int64 is 2^63 - 1.
    if (value >= kLimit) {
        return std::numeric_limits<std::int64_t>::max();
    }
    // Here the limit is allowed, because -2^63 is exactly the smallest int64.
    if (value < -kLimit) {
        return std::numeric_limits<std::int64_t>::min();
    }
    return static_cast<std::int64_t>(value);  // truncates toward zero
}

// Sorts a system error into the two faults reported for writes. Other errors, 0 included, give
// kNone, which NoteFailure takes as nothing to record.
IndexWriteFault WriteFaultOfErrno(int error)
{
    // A process's file size limit stops a write as a full disk would.
    if (error == ENOSPC || error == EDQUOT || error == EFBIG) {
        return IndexWriteFault::kNoSpace;
    }
    if (error == EROFS || error == EACCES || error == EPERM) {
        return IndexWriteFault::kNotWritable;
    }
    return IndexWriteFault::kNone;
}

IndexConnection::IndexConnection(std::string path, std::string folder, IndexWriteFault* faults)
    : faults_(faults), folder_(std::move(folder)), path_(std::move(path))
{
    // The path comes from the folder a client names. A relative one is anchored with "./" so
    // that SQLite always takes it as a plain file name: a library built to read URIs would take
    // one beginning with "file:" as a URI (another file, or query options), and ":memory:" or an
    // empty name would give a database that is no file at all.
    const std::string name = !path_.empty() && path_.front() == '/' ? path_ : "./" + path_;
    // path_ keeps the text as it was given; only the name handed to SQLite is anchored, so
    // "a/b.db" opens as "./a/b.db". A failed open usually still yields a handle, which NoteFailure
    // can question and the destructor must close.
    openResult_ = sqlite3_open_v2(name.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                                  nullptr);
    if (openResult_ != SQLITE_OK) {
        NoteFailure();
    }
}

// Records why a write failed in the place the creator of the connection supplied, if any. SQLite
// keeps only the error of the latest call on the connection, so this must run straight after the
// failing call, before a reset or finalize.
void IndexConnection::NoteFailure()
{
    if (faults_ == nullptr || db_ == nullptr) {
        return;
    }
    IndexWriteFault fault = IndexWriteFault::kNone;
    // The low byte is the primary code, whatever detail the extended code adds: SQLITE_IOERR_WRITE
    // is 778, and 778 & 0xff is 10, SQLITE_IOERR.
    switch (sqlite3_extended_errcode(db_) & 0xff) {
    case SQLITE_FULL:
        // SQLite tells a short write for want of space by this code alone (no errno).
        fault = IndexWriteFault::kNoSpace;
        break;
    case SQLITE_READONLY:
        fault = IndexWriteFault::kNotWritable;
        break;
    // These two codes do not tell the cause, so the system's own error number decides.
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
        fault = WriteFaultOfErrno(sqlite3_system_errno(db_));
        break;
    default:
        break;
    }
    // Only a recognised fault is written, so a later unrelated failure does not erase one noted
    // earlier.
    if (fault != IndexWriteFault::kNone) {
        *faults_ = fault;
    }
}

IndexConnection::~IndexConnection()
{
    // Statements go first: sqlite3_close_v2 keeps the connection's resources until its last
    // statement is finalized.
    FinalizeStatements();
    if (db_ != nullptr) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
}

// Compiles the whole catalogue. SQLite resolves table and column names while compiling, so the
// schema must exist by then. A statement that fails leaves its slot null and makes the result
// false, but the loop goes on, so the others can still be used. Calling it again compiles afresh,
// which also invalidates statement pointers handed out before.
bool IndexConnection::PrepareStatements()
{
    ready_ = true;
    for (int i = 1; i <= kIndexStatementCount; ++i) {
        sqlite3_stmt*& slot = statements_[static_cast<std::size_t>(i - 1)];
        if (slot != nullptr) {
            sqlite3_finalize(slot);
            slot = nullptr;
        }
        const std::string_view text = kStatements[static_cast<std::size_t>(i - 1)];
        if (db_ == nullptr ||
            sqlite3_prepare_v2(db_, text.data(), static_cast<int>(text.size()), &slot, nullptr) !=
                SQLITE_OK) {
            if (slot != nullptr) {
                sqlite3_finalize(slot);
            }
            slot = nullptr;
            ready_ = false;
        }
    }
    return ready_;
}

// Empties the slots in any case. False means that some statement's last run had ended in an error,
// which sqlite3_finalize repeats, not that it was left unfreed. A second call finds only null
// slots and returns true.
bool IndexConnection::FinalizeStatements()
{
    bool ok = true;
    for (std::size_t i = 0; i < statements_.size(); ++i) {
        sqlite3_stmt*& slot = statements_[i];
        if (slot == nullptr) {
            continue;
        }
        // The reset clears an error left by the last run, so a failure of the first statement does
        // not show in the result.
        if (i == 0) {
            sqlite3_reset(slot);
            sqlite3_clear_bindings(slot);
        }
        if (sqlite3_finalize(slot) != SQLITE_OK) {
            ok = false;
        }
        slot = nullptr;
    }
    ready_ = false;
    return ok;
}

// The connection keeps ownership, so callers must not finalize what they get. Null means a number
// out of range or a statement that is not prepared.
sqlite3_stmt* IndexConnection::Statement(int number) const
{
    if (number < 1 || number > kIndexStatementCount) {
        return nullptr;
    }
    return statements_[static_cast<std::size_t>(number - 1)];
}

// For SQL without parameters, as nothing is bound here. The text must end in a null character and
// may hold several statements; the first failure stops the rest. Returns 0 or -1.
int IndexConnection::RunSql(const char* sql)
{
    if (db_ == nullptr) {
        return -1;
    }
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK) {
        return 0;
    }
    NoteFailure();
    return -1;
}

// Both calls are needed, since bindings outlive a reset. The result of the reset is ignored
// because it only repeats the error of the last step.
void IndexConnection::ResetStatement(sqlite3_stmt* stmt)
{
    if (stmt != nullptr) {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
    }
}

std::u16string IndexConnection::ColumnWide(sqlite3_stmt* stmt, int column)
{
    // The text must be fetched before its size: this call converts the value to UTF-16, and the
    // byte count below then refers to that form.
    const void* text = sqlite3_column_text16(stmt, column);
    if (text == nullptr) {
        return {};
    }
    const int bytes = sqlite3_column_bytes16(stmt, column);
    // The length comes from the byte count, so 6 bytes make 3 units and embedded null characters
    // are kept.
    return std::u16string(static_cast<const char16_t*>(text),
                          static_cast<std::size_t>(bytes) / sizeof(char16_t));
}

// Binds the values to the parameters in the order listed. SQLite copies texts and blobs
// (SQLITE_TRANSIENT), so the views need to live only for this call. One value too many is an
// error; parameters without a value keep what they had, which is NULL on a fresh or cleared
// statement.
bool IndexConnection::Bind(sqlite3_stmt* stmt, std::initializer_list<SqlValue> values)
{
    if (stmt == nullptr) {
        return false;
    }
    // SQLite numbers parameters from 1.
    int index = 1;
    for (const SqlValue& value : values) {
        int rc = SQLITE_OK;
        if (std::holds_alternative<std::monostate>(value)) {
            rc = sqlite3_bind_null(stmt, index);
        } else if (const auto* i = std::get_if<std::int64_t>(&value)) {
            rc = sqlite3_bind_int64(stmt, index, *i);
        } else if (const auto* t = std::get_if<SqlTix>(&value)) {
            // Times go in as whole numbers: 12.9 is stored as 12.
            rc = sqlite3_bind_int64(stmt, index, TruncateTime(t->value));
        } else if (const auto* s = std::get_if<std::string_view>(&value)) {
            // The size is passed along, so the text needs no null terminator. A view whose data
            // pointer is null binds as NULL, whereas an empty one with a real pointer binds as
            // empty text.
            rc = sqlite3_bind_text64(stmt, index, s->data(), s->size(), SQLITE_TRANSIENT,
                                     SQLITE_UTF8);
        } else if (const auto* w = std::get_if<std::u16string_view>(&value)) {
            // SQLite wants the length in bytes here: 3 characters are passed as 6. SQLITE_UTF16
            // means the machine's own byte order.
            rc = sqlite3_bind_text64(stmt, index, reinterpret_cast<const char*>(w->data()),
                                     w->size() * sizeof(char16_t), SQLITE_TRANSIENT,
                                     SQLITE_UTF16);
        } else if (const auto* b = std::get_if<SqlBlob>(&value)) {
            const void* data = b->bytes.empty() ? &kEmptyBlob : b->bytes.data();
            rc = sqlite3_bind_blob64(stmt, index, data, b->bytes.size(), SQLITE_TRANSIENT);
        }
        // Values bound before the failure stay in place, which is why the statement is cleared
        // before its next use.
        if (rc != SQLITE_OK) {
            return false;
        }
        ++index;
    }
    return true;
}

// Runs a numbered statement that yields no rows; one that returns a row counts as failed. The
// result is -1 on failure and otherwise the id of the connection's latest insert. After an update
// or delete that id belongs to some earlier insert, or is 0 if there was none, so callers should
// test for -1 and use the id only after an insert.
std::int64_t IndexConnection::RunPrepared(int number, std::initializer_list<SqlValue> values)
{
    sqlite3_stmt* stmt = Statement(number);
    if (stmt == nullptr) {
        return -1;
    }
    // SQLite refuses to bind to a statement that is still mid-run, and old values must not leak
    // into this one.
    ResetStatement(stmt);
    if (!Bind(stmt, values)) {
        return -1;
    }
    const int rc = sqlite3_step(stmt);
    if (rc != SQLITE_DONE) {
        // Comes before the reset so that the error is still that of the step.
        NoteFailure();
        // Leave no statement mid-way: a later COMMIT must not see it active.
        sqlite3_reset(stmt);
        return -1;
    }
    // A statement that has reached SQLITE_DONE is no longer active, so it can wait for its next
    // run to be reset.
    return sqlite3_last_insert_rowid(db_);
}

// Compiles, runs and discards a statement outside the catalogue, with the same results as
// RunPrepared. Only the first statement of the text is run.
std::int64_t IndexConnection::RunText(std::string_view sql, std::initializer_list<SqlValue> values)
{
    if (db_ == nullptr) {
        return -1;
    }
    sqlite3_stmt* stmt = nullptr;
    // Text that is empty or only a comment compiles without error but gives no statement, hence
    // the separate null test. Finalizing null does nothing.
    if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr) !=
            SQLITE_OK ||
        stmt == nullptr) {
        sqlite3_finalize(stmt);
        return -1;
    }
    std::int64_t result = -1;
    // The new id and any fault are read before the finalize below, which is itself a call that can
    // change the connection's error state.
    if (Bind(stmt, values)) {
        if (sqlite3_step(stmt) == SQLITE_DONE) {
            result = sqlite3_last_insert_rowid(db_);
        } else {
            NoteFailure();
        }
    }
    sqlite3_finalize(stmt);
    return result;
}

// Borrows the connection's own statement. Another Rows, or RunPrepared, on the same number would
// reset it under this one, so use a number for one result at a time, and do not let the Rows
// outlive the connection.
IndexConnection::Rows::Rows(const IndexConnection& connection, int number, std::initializer_list<SqlValue> values)
    : Rows(connection.Statement(number), values)
{
}

// Compiles UTF-16 text into a statement that this object owns. Errors do not throw; they set
// failed_, and Next then returns false at once.
IndexConnection::Rows::Rows(const IndexConnection& connection, std::u16string_view sql,
                            std::initializer_list<SqlValue> values)
    : owned_(true)
{
    // The length is given in bytes, two for each UTF-16 unit.
    if (connection.db_ == nullptr ||
        sqlite3_prepare16_v2(connection.db_, sql.data(), static_cast<int>(sql.size() * sizeof(char16_t)), &stmt_,
                             nullptr) != SQLITE_OK ||
        stmt_ == nullptr || !Bind(stmt_, values)) {
        failed_ = true;
    }
}

// The same for UTF-8 text, where the size is already in bytes.
IndexConnection::Rows::Rows(const IndexConnection& connection, std::string_view sql,
                            std::initializer_list<SqlValue> values)
    : owned_(true)
{
    if (connection.db_ == nullptr ||
        sqlite3_prepare_v2(connection.db_, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) != SQLITE_OK ||
        stmt_ == nullptr || !Bind(stmt_, values)) {
        failed_ = true;
    }
}

// Runs the same statement with new values and spares compiling it again. Clearing done_ and
// failed_ lets Next start over; blob views taken from earlier rows are no longer valid.
bool IndexConnection::Rows::Rerun(std::initializer_list<SqlValue> values)
{
    ResetStatement(stmt_);
    done_ = false;
    failed_ = stmt_ == nullptr || !Bind(stmt_, values);
    return !failed_;
}

// The borrowed statement may have been left mid-run or bound by its last user, so it is reset
// before binding.
IndexConnection::Rows::Rows(sqlite3_stmt* stmt, std::initializer_list<SqlValue> values) : stmt_(stmt)
{
    ResetStatement(stmt_);
    if (stmt_ == nullptr || !Bind(stmt_, values)) {
        failed_ = true;
    }
}

// An owned statement is freed. A borrowed one is only reset, which ends its read and leaves it
// ready for the next user, even when the rows were not read to the end.
IndexConnection::Rows::~Rows()
{
    if (owned_) {
        sqlite3_finalize(stmt_);
    } else {
        ResetStatement(stmt_);
    }
}

// Must return true before a column is read. False means either the end or an error, and stays so
// until Rerun. Without the check of done_, stepping a finished statement again would make SQLite
// start the query over from its first row.
bool IndexConnection::Rows::Next()
{
    if (failed_ || done_) {
        return false;
    }
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc == SQLITE_DONE) {
        done_ = true;
    } else {
        failed_ = true;
    }
    return false;
}

// Columns count from 0. Ask this before reading the value, since a converting read can change the
// type SQLite reports; the other readers turn NULL into 0 or an empty value.
bool IndexConnection::Rows::IsNull(int column) const
{
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

std::int64_t IndexConnection::Rows::Int(int column) const
{
    return sqlite3_column_int64(stmt_, column);
}

double IndexConnection::Rows::Double(int column) const
{
    return sqlite3_column_double(stmt_, column);
}

std::u16string IndexConnection::Rows::Wide(int column) const
{
    return ColumnWide(stmt_, column);
}

std::string IndexConnection::Rows::Text(int column) const
{
    // As in ColumnWide, the text is fetched first so that the byte count refers to its UTF-8 form.
    const unsigned char* text = sqlite3_column_text(stmt_, column);
    if (text == nullptr) {
        return {};
    }
    return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
}

// Returns a view of SQLite's own memory, not a copy. It ends with the next call of Next or Rerun,
// with this object, or when the same column is read as another type. NULL and a zero-length blob
// both give an empty view.
std::span<const std::uint8_t> IndexConnection::Rows::Blob(int column) const
{
    const void* blob = sqlite3_column_blob(stmt_, column);
    const int bytes = sqlite3_column_bytes(stmt_, column);
    if (blob == nullptr || bytes <= 0) {
        return {};
    }
    return {static_cast<const std::uint8_t*>(blob), static_cast<std::size_t>(bytes)};
}

// Asks SQLite itself, because some errors, such as a full disk, can roll a transaction back
// without a ROLLBACK from the caller.
bool IndexConnection::InTransaction() const
{
    return db_ != nullptr && sqlite3_get_autocommit(db_) == 0;
}

// Copies the message, as SQLite may overwrite it on the next call. Without a handle there is
// nothing to ask; sqlite3_open_v2 leaves it null when it cannot allocate one, hence the fixed
// text.
std::u16string IndexConnection::LastErrorText() const
{
    if (db_ == nullptr) {
        return u"out of memory";
    }
    const void* text = sqlite3_errmsg16(db_);
    if (text == nullptr) {
        return {};
    }
    return std::u16string(static_cast<const char16_t*>(text));
}

// Lets a call wait up to this long for another connection's lock before it fails as busy. Zero or
// less turns waiting off.
void IndexConnection::SetBusyTimeout(int milliseconds)
{
    if (db_ != nullptr) {
        sqlite3_busy_timeout(db_, milliseconds);
    }
}

// Makes calls return the detailed codes, for example 778 where 10 came before. The checks here
// compare with SQLITE_OK, SQLITE_ROW and SQLITE_DONE, and NoteFailure masks the code, so they work
// in either mode.
void IndexConnection::EnableExtendedResultCodes()
{
    if (db_ != nullptr) {
        sqlite3_extended_result_codes(db_, 1);
    }
}

}  // namespace duskel
