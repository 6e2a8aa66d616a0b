// The SQLite index of a history folder: opening with the version check, the rebuild through a
// side file, exclusive transactions and the operations on the files table.
#include "index/sqlite_index.h"

#include <sqlite3.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string_view>
#include <thread>
#include <utility>

namespace duskel {
namespace {

bool IsDirectory(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FileExists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

using Rows = IndexConnection::Rows;

// The file attributes in the nine columns from `first` on: last change, size, then the seven
// name fields in their order.
quvo_FileAttributes AttributesAt(const Rows& row, int first)
{
    quvo_FileAttributes a;
    a.lastmoddate = TruncateTime(row.Double(first));
    a.filesize = static_cast<std::int32_t>(row.Int(first + 1));
    for (int i = 0; i < QuvoFileName::kFieldCount; ++i) {
        a.Field(i) = static_cast<std::int32_t>(row.Int(first + 2 + i));
    }
    return a;
}

}  // namespace

std::string IndexFolderPath(const std::string& folder, const std::string& name)
{
    if (folder.empty()) {
        return name;
    }
    const char last = folder.back();
    if (last == '/' || last == '\\') {
        return folder + name;
    }
    return folder + "/" + name;
}

QuvoSqliteIndex::QuvoSqliteIndex(std::string folder, const std::string& indexFolder)
    : folder_(folder.empty() ? std::string(".") : std::move(folder))
{
    const std::string& place = indexFolder.empty() ? folder_ : indexFolder;
    indexPath_ = IndexFolderPath(place, kIndexFileName);
    rebuildPath_ = IndexFolderPath(place, kRebuildFileName);
    markerPath_ = IndexFolderPath(place, kRebuildMarkerName);
}

QuvoSqliteIndex::~QuvoSqliteIndex()
{
    EndWalk(current_);
    main_.reset();
    if (rebuild_) {
        DiscardRebuild();
    }
}

void QuvoSqliteIndex::DiscardRebuild()
{
    rebuild_.reset();
    std::remove(rebuildPath_.c_str());
    std::remove((rebuildPath_ + "-journal").c_str());
    ::rmdir(markerPath_.c_str());
}

bool QuvoSqliteIndex::Open()
{
    bool result = false;
    if (!main_) {
        EndWalk(current_);
        main_ = std::make_unique<IndexConnection>(indexPath_, folder_, &writeFault_);
        if (!main_->IsOpen()) {
            state_ = kIndexOpenFailed;
        } else {
            // Waiting for locks applies to reading the schema while preparing, too.
            main_->SetBusyTimeout(1000);
            if (main_->PrepareStatements()) {
                main_->EnableExtendedResultCodes();
                result = main_->RunSql("PRAGMA temp_store = MEMORY") == 0;
            }
        }
    } else if (!main_->Ready()) {
        result = main_->PrepareStatements();
    } else {
        result = true;
    }

    bool current = false;
    if (main_->Statement(kStmtVersion) != nullptr) {
        Rows version(*main_, kStmtVersion, {});
        current = version.Next() && !version.IsNull(0) && version.Int(0) == kIndexSchemaVersion;
    }

    // An index whose version is right but whose statements or pragma fail cannot serve: it is
    // treated like an outdated one and rebuilt, rather than left failing on every use.
    if (current && result) {
        state_ = kIndexCurrent;
        return true;
    }
    state_ = kIndexNeedsRebuild;
    EndWalk(current_);
    main_.reset();
    return false;
}

bool QuvoSqliteIndex::Intact()
{
    if (!main_ || !main_->IsOpen()) {
        return true;
    }
    sqlite3_stmt* check = nullptr;
    int rc = sqlite3_prepare_v2(main_->Db(), "PRAGMA quick_check(1)", -1, &check, nullptr);
    bool damaged = false;
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(check);
        if (rc == SQLITE_ROW) {
            const unsigned char* verdict = sqlite3_column_text(check, 0);
            damaged = verdict == nullptr || std::string_view(reinterpret_cast<const char*>(verdict)) != "ok";
        }
    }
    sqlite3_finalize(check);
    const int primary = rc & 0xff;
    return !damaged && primary != SQLITE_CORRUPT && primary != SQLITE_NOTADB;
}

bool QuvoSqliteIndex::CreateSchema(IndexConnection& connection)
{
    // The page size comes first, before any table exists; the rest is one transaction, so that
    // the new file is written and synced once rather than once per statement.
    const auto schema = IndexSchemaStatements();
    bool ok = connection.RunText(schema[0], {}) != -1 && connection.RunSql("BEGIN") == 0;
    for (std::size_t i = 1; ok && i < schema.size(); ++i) {
        ok = (i == 2 ? connection.RunText(schema[i], {SqlInt(kIndexSchemaVersion)})
                     : connection.RunText(schema[i], {})) != -1;
    }
    if (!ok) {
        if (connection.InTransaction()) {
            connection.RunSql("ROLLBACK");
        }
        return false;
    }
    return connection.RunSql("COMMIT") == 0;
}

IndexConnection* QuvoSqliteIndex::BeginRebuild()
{
    state_ = kIndexRebuilding;
    // Creating the marker is the lock between rebuilds of the same folder.
    if (::mkdir(markerPath_.c_str(), 0777) != 0) {
        if (const IndexWriteFault fault = WriteFaultOfErrno(errno); fault != IndexWriteFault::kNone) {
            writeFault_ = fault;
        }
        return nullptr;
    }
    // Holding the marker, any side file left behind is garbage of an earlier attempt.
    std::remove(rebuildPath_.c_str());
    std::remove((rebuildPath_ + "-journal").c_str());

    rebuild_ = std::make_unique<IndexConnection>(rebuildPath_, folder_, &writeFault_);
    if (!rebuild_->IsOpen()) {
        state_ = kIndexRebuildFailed;
        DiscardRebuild();
        return nullptr;
    }
    rebuild_->EnableExtendedResultCodes();
    if (!CreateSchema(*rebuild_)) {
        state_ = kIndexRebuildFailed;
        DiscardRebuild();
        return nullptr;
    }
    rebuild_->PrepareStatements();
    return rebuild_.get();
}

bool QuvoSqliteIndex::FinishRebuild()
{
    if (rebuild_) {
        CreateIndexes(rebuild_.get());
        rebuild_.reset();
    } else if (FileExists(rebuildPath_ + "-journal")) {
        // A side file left by a crash: let SQLite roll its hot journal back before the file
        // moves, because the journal is found by the file's name and would not follow it.
        IndexConnection leftover(rebuildPath_, folder_, &writeFault_);
        if (leftover.IsOpen()) {
            leftover.RunSql("SELECT count(*) FROM sqlite_master");
        }
    }
    EndWalk(current_);
    main_.reset();

    if (IsDirectory(markerPath_)) {
        // rename replaces the old index in one step: a reader sees the old file or the new
        // one, and a crash never leaves the folder without an index.
        if (::rename(rebuildPath_.c_str(), indexPath_.c_str()) == 0) {
            ::rmdir(markerPath_.c_str());
            return Open();
        }
    }
    std::remove(rebuildPath_.c_str());
    ::rmdir(markerPath_.c_str());
    return false;
}

bool QuvoSqliteIndex::BeginTransaction(IndexConnection* connection)
{
    IndexConnection* c = Pick(connection);
    if (c == nullptr || !c->IsOpen()) {
        return false;
    }
    c->RunSql("PRAGMA synchronous = OFF");
    // The retries bound the whole wait (2999 pauses of 100 ms, about 300 s). Each try also
    // waits for the connection's busy timeout, so the tries stop once that much time has gone
    // by even when fewer were made.
    const auto start = std::chrono::steady_clock::now();
    const auto budget = beginPause_ * beginRetries_;
    for (int attempt = 0;; ++attempt) {
        if (c->RunSql("BEGIN EXCLUSIVE TRANSACTION") == 0) {
            return true;
        }
        if (attempt >= beginRetries_ || std::chrono::steady_clock::now() - start >= budget) {
            break;
        }
        std::this_thread::sleep_for(beginPause_);
    }
    // Unsynchronised writing belongs to the update transactions only.
    c->RunSql("PRAGMA synchronous = NORMAL");
    return false;
}

bool QuvoSqliteIndex::BeginRead()
{
    // Deferred: the shared lock is taken by the first lookup and kept to the end; a header
    // stored meanwhile joins the transaction and is committed with it.
    return main_ && main_->IsOpen() && !main_->InTransaction() && main_->RunSql("BEGIN") == 0;
}

void QuvoSqliteIndex::EndRead()
{
    if (main_ && main_->InTransaction() && main_->RunSql("COMMIT") != 0 && main_->InTransaction()) {
        // Never left open: it would keep the folder's index locked for every other process.
        main_->RunSql("ROLLBACK");
    }
}

bool QuvoSqliteIndex::CommitTransaction(IndexConnection* connection)
{
    IndexConnection* c = Pick(connection);
    if (c == nullptr || !c->IsOpen()) {
        return false;
    }
    c->RunSql("PRAGMA synchronous = NORMAL");
    if (c->RunSql("COMMIT") == 0) {
        return true;
    }
    // A transaction left open would keep the folder's index locked for every other process.
    if (c->InTransaction()) {
        c->RunSql("ROLLBACK");
    }
    return false;
}

bool QuvoSqliteIndex::AddFile(IndexConnection* connection, const std::string& directory,
                              const std::string& fileName, const quvo_FileAttributes& a)
{
    IndexConnection* c = Pick(connection);
    if (c == nullptr) {
        return false;
    }
    return c->RunPrepared(kStmtAddFile,
                          {SqlText(directory), SqlText(fileName), SqlInt(a.lastmoddate),
                           SqlInt(a.filesize), SqlInt(a.inst1), SqlInt(a.inst2), SqlInt(a.procr),
                           SqlInt(a.redundancy), SqlInt(a.quvosn), SqlInt(a.groupno),
                           SqlInt(a.seqno)}) != -1;
}

bool QuvoSqliteIndex::GetFileInfo(const std::string& directory, const std::string& fileName,
                                  bool& found, quvo_FileAttributes& a)
{
    found = false;
    if (!main_) {
        return false;
    }
    Rows s(*main_, kStmtGetFileInfo, {SqlText(directory), SqlText(fileName)});
    if (s.Next()) {
        a = AttributesAt(s, 0);
        found = true;
        return true;
    }
    return s.Done();
}

bool QuvoSqliteIndex::UpdateChangedFile(const std::string& directory, const std::string& fileName,
                                        std::int64_t lastmoddate, std::int32_t filesize)
{
    if (!main_) {
        return false;
    }
    if (main_->RunPrepared(kStmtUpdateChangedFile, {SqlInt(lastmoddate), SqlInt(filesize),
                                                     SqlText(directory), SqlText(fileName)}) ==
        -1) {
        return false;
    }
    // The cached start and end headers describe the file as it was; a changed file must be
    // parsed again rather than opened from them. Without an identity kept, a refresh has no
    // cause to read it again until its status changes once more.
    return main_->RunText("UPDATE files SET startheaderlen = NULL, endheaderlen = NULL, hasrdr = NULL WHERE "
                          "directory = ? AND filename = ?",
                          {SqlText(directory), SqlText(fileName)}) != -1;
}

bool QuvoSqliteIndex::MarkAllFilesDeleted()
{
    return main_ && main_->RunPrepared(kStmtMarkAllFilesDeleted, {}) != -1;
}

bool QuvoSqliteIndex::UnmarkFileDeleted(const std::string& directory, const std::string& fileName)
{
    return main_ &&
           main_->RunPrepared(kStmtUnmarkFileDeleted, {SqlText(directory), SqlText(fileName)}) !=
               -1;
}

bool QuvoSqliteIndex::ListFiles(std::vector<IndexFileRow>& rows)
{
    rows.clear();
    if (!main_) {
        return false;
    }
    Rows s(*main_, std::string_view("SELECT directory, filename, lastmoddate, filesize, deleted, hasrdr FROM files"), {});
    while (s.Next()) {
        IndexFileRow row;
        row.directory = s.Text(0);
        row.fileName = s.Text(1);
        row.lastmoddate = TruncateTime(s.Double(2));
        row.filesize = static_cast<std::int32_t>(s.Int(3));
        row.deleted = s.Int(4) != 0;
        row.identity = s.Int(5);
        rows.push_back(std::move(row));
    }
    return s.Done();
}

bool QuvoSqliteIndex::MarkFileDeleted(const std::string& directory, const std::string& fileName)
{
    return main_ && main_->RunText("UPDATE files SET deleted = 1 WHERE directory = ? AND filename = ?",
                                   {SqlText(directory), SqlText(fileName)}) != -1;
}

bool QuvoSqliteIndex::MarkAllFilesUnprocessed()
{
    return main_ && main_->RunPrepared(kStmtMarkAllFilesUnprocessed, {}) != -1;
}

bool QuvoSqliteIndex::RemoveFileRecords(IndexConnection& c, std::int64_t fileId)
{
    bool ok = c.RunPrepared(kStmtDeleteFileMessages, {SqlInt(fileId)}) != -1;

    // The ids are collected first so that no delete runs while the select is still stepping.
    std::vector<std::int64_t> fieldIds;
    {
        Rows s(c, kStmtSelectFileBatchFields, {SqlInt(fileId)});
        while (s.Next()) {
            fieldIds.push_back(s.Int(0));
        }
        ok = ok && s.Done();
    }
    for (const std::int64_t id : fieldIds) {
        ok = c.RunPrepared(kStmtDeleteBatchField, {SqlInt(id)}) != -1 && ok;
    }
    ok = c.RunPrepared(kStmtDeleteFileBatches, {SqlInt(fileId)}) != -1 && ok;
    return ok;
}

bool QuvoSqliteIndex::PurgeDeletedFiles()
{
    if (!main_) {
        return false;
    }
    std::vector<std::int64_t> ids;
    bool ok = false;
    {
        Rows s(*main_, kStmtSelectDeletedFiles, {});
        while (s.Next()) {
            ids.push_back(s.Int(0));
        }
        ok = s.Done();
    }
    if (!ok) {
        return false;
    }
    for (const std::int64_t id : ids) {
        const bool removed = RemoveFileRecords(*main_, id);
        ok = main_->RunPrepared(kStmtDeleteFile, {SqlInt(id)}) != -1 && removed && ok;
    }
    return ok;
}

bool QuvoSqliteIndex::AddBatch(std::int64_t fileId, double clockTime, const IndexBatch& b)
{
    if (!main_) {
        return false;
    }
    const std::int64_t batchId = main_->RunPrepared(
        kStmtAddBatch,
        {SqlInt(fileId), SqlTime(b.tixhead), SqlInt(b.recoffset), SqlInt(b.recordType), SqlTime(b.time),
         SqlTime(clockTime), SqlWide(b.actionedby), SqlInt(b.startFlag), SqlInt(b.timeseg),
         SqlInt(b.phaseno), SqlWide(b.phasename), SqlTime(b.phaseptime),
         SqlWide(b.phaseactionedby)});
    if (batchId == -1) {
        return false;
    }
    bool ok = true;
    const std::size_t count = std::min(b.fieldDescs.size(), b.fieldValues.size());
    for (std::size_t i = 0; i < count; ++i) {
        ok = main_->RunPrepared(kStmtAddBatchField,
                                {SqlInt(batchId), SqlInt(static_cast<std::int64_t>(i)),
                                 SqlWide(b.fieldDescs[i]), SqlWide(b.fieldValues[i])}) != -1 &&
             ok;
    }
    return ok;
}

bool QuvoSqliteIndex::AddMessage(std::int64_t fileId, double time, const IndexMessage& m)
{
    if (!main_) {
        return false;
    }
    // The raw text is big-endian UTF-16 up to its zero unit; msg holds it in machine order.
    std::optional<std::u16string> text;
    if (m.raw.size() >= 2) {
        std::u16string units;
        for (std::size_t i = 0; i + 1 < m.raw.size(); i += 2) {
            const char16_t unit = static_cast<char16_t>((m.raw[i] << 8) | m.raw[i + 1]);
            if (unit == 0) {
                break;
            }
            units.push_back(unit);
        }
        text = std::move(units);
    }
    return main_->RunPrepared(kStmtAddMessage,
                              {SqlInt(fileId), SqlTime(m.tixhead), SqlTime(time),
                               SqlInt(m.category), SqlInt(static_cast<std::int64_t>(m.raw.size())),
                               SqlBytes(m.raw), SqlWide(text), SqlInt(m.recoffset)}) != -1;
}

bool QuvoSqliteIndex::CreateIndexes(IndexConnection* connection)
{
    IndexConnection* c = Pick(connection);
    if (c == nullptr) {
        return false;
    }
    if (c == main_.get()) {
        EndWalk(current_);
    }
    bool ok = c->FinalizeStatements();
    // One transaction for the seven indexes, unless the caller already holds one.
    const bool own = !c->InTransaction() && c->RunSql("BEGIN") == 0;
    for (const std::string_view text : IndexCreateIndexStatements()) {
        ok = c->RunText(text, {}) != -1 && ok;
    }
    if (own && c->RunSql("COMMIT") != 0) {
        c->RunSql("ROLLBACK");
        ok = false;
    }
    ok = c->PrepareStatements() && ok;
    return ok;
}

std::optional<std::u16string> QuvoSqliteIndex::GetLastErrorText()
{
    if (!main_) {
        return std::nullopt;
    }
    return main_->LastErrorText();
}

bool QuvoSqliteIndex::ProcessUnprocessedFiles(void* user, FileExtractionCallback callback)
{
    if (!main_) {
        return false;
    }
    if (!callback) {
        return false;
    }
    Rows s(*main_, kStmtSelectUnprocessedFiles, {});
    bool lastRemoved = true;
    bool stopped = false;
    bool marked = true;
    while (s.Next()) {
        const std::int64_t id = s.Int(0);
        const std::string directory = s.Text(1);
        const std::string fileName = s.Text(2);
        const quvo_FileAttributes a = AttributesAt(s, 3);

        lastRemoved = RemoveFileRecords(*main_, id);
        double startTix = 0;
        double endTix = 0;
        if (!callback(user, id, main_->Folder(), directory, fileName, a, startTix, endTix)) {
            stopped = true;
            break;
        }
        // A file whose mark failed is extracted again next time; the pass reports it.
        marked = main_->RunPrepared(kStmtMarkFileProcessed,
                                    {SqlTime(startTix), SqlTime(endTix), SqlInt(id)}) != -1 &&
                 marked;
    }
    if (stopped || !s.Done()) {
        return false;
    }
    return lastRemoved && marked;
}

}  // namespace duskel
