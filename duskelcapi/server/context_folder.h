// The folder a context reads, with its index, header caches and batch walk, and the queries
// about the folder's files: instruments, series, groups, instrument names and batch texts.
#pragma once

#include "index/index_header_cache.h"
#include "index/index_refresh.h"
#include "protocol/records.h"
#include "reader/quvo_fileset.h"
#include "server/context_list.h"
#include "server/indexer_lock.h"
#include "server/request.h"

#include <cstdint>
#include <memory>
#include <string>

namespace duskel::server {

// What a context reads: the instrument, series range and group.
struct Selection {
    std::int32_t inst1 = -1;
    std::int32_t inst2 = -1;
    std::uint8_t procr = 0;
    std::uint8_t redundancy = 0;
    std::int32_t lowestSeries = -1;
    std::int32_t highestSeries = -1;
    std::int32_t group = 0;
};

class FolderIndex {
public:
    FolderIndex() = default;
    ~FolderIndex();
    FolderIndex(const FolderIndex&) = delete;
    FolderIndex& operator=(const FolderIndex&) = delete;

    const std::string& folder() const { return folder_; }
    bool HasIndex() const { return holder_ && holder_->index; }
    // The folder the index lies in: the history folder, or where it is kept for a folder this
    // user may not write in (empty until a folder is set).
    const std::string& indexFolder() const { return indexFolder_; }
    // The lock every update of the folder's index runs under, across processes.
    IndexerLock& lock() { return indexerLock_; }

    // Takes the folder of the request and brings its index up to date (status set on failure).
    void SetFolder(const Request& req, wire::ReplyWriter& out);
    // Brings the index up to date with the folder; the caller holds the lock.
    void RefreshIndex();
    // The header cache over the index (null without one); `current` knows only the files the
    // index saw as they are now, so that an open takes their headers from the index instead of
    // reading each file.
    QuvoHeaderCache* HeaderCache(bool current);
    // The file set key of a selection: letters the selection leaves open are taken from the
    // folder's files.
    FileSetKey ResolveKey(const Selection& sel) const;

    // ---- The batch walk of a batch read ----
    // Starts the walk over the selection's batches (with an index only).
    void OpenBatchWalk(const Selection& sel);
    // Ends the walk, so that no statement outlives its read.
    void EndBatchWalk();
    bool Walking() const { return query_ != nullptr && HasIndex(); }
    void RestartBatchWalk();
    void SetWalkUpperTime(double tick);
    // The next batch of the walk back to `limit` (ticks), or end backward.
    void NextBatch(double limit, std::int32_t tickLength, wire::ReplyWriter& out);
    void SetMessageFilter(std::int32_t filter);

    // ---- Queries about the folder's files ----
    void InstrumentNumbers(wire::ReplyWriter& out, bool full);
    void SeriesNumbers(const Selection& sel, wire::ReplyWriter& out);
    void GroupNumbers(const Selection& sel, wire::ReplyWriter& out);
    void InstrumentName(const Request& req, wire::ReplyWriter& out);
    void SearchText(const Request& req, wire::ReplyWriter& out);

private:
    void DropIndex();
    // Takes the lock of the index kept in `place` ("" beside the files) and brings that index up
    // to date; the status says why when it cannot be had. False when the update was tried and
    // failed because the place cannot be written.
    enum class Update { Done, Failed, NotWritable };
    Update UpdateAt(const std::string& place, IndexWaitClock::time_point deadline, wire::ReplyWriter& out);
    // Points the lock at a place of this user's for the folder's index; "" when there is none.
    std::string PrivatePlace();

    std::string folder_ = ".";
    std::string indexFolder_;
    std::string scratchFolder_;  // a private place of this process, removed with the index
    std::unique_ptr<IndexHolder> holder_;
    std::unique_ptr<IndexHeaderCache> headerCache_;  // over holder_'s index
    std::unique_ptr<IndexHeaderCache> currentHeaderCache_;
    IndexQueryHandle query_ = nullptr;
    IndexerLock indexerLock_;
};

}  // namespace duskel::server
