// One client's cursor over a folder of history files, and the dispatcher of its requests.
#pragma once

#include "index/index_header_cache.h"
#include "index/index_refresh.h"
#include "protocol/records.h"
#include "protocol/reply.h"
#include "reader/quvo_set_reader.h"
#include "server/context_list.h"
#include "server/directory_watch.h"
#include "server/indexer_lock.h"
#include "server/request.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace duskel::server {

// Context states.
enum ContextState : std::int32_t {
    kStateNothing = 0,     // no group selected
    kStateSuspended = 1,   // group selected, file set not built for this context
    kStateActivating = 2,
    kStateOpened = 3,      // file set built, no reader objects
    kStateReading = 4,     // reader objects exist
};

// Read modes of a reader.
enum class ReadMode { Samples, Messages, Batches };

// At most this many contexts keep reader objects at once; older readers are parked.
inline constexpr int kMaxReadingContexts = 10;

class Context {
public:
    Context(ContextList& list, std::uint32_t id, std::uint8_t kind, std::uint32_t key);
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    std::uint32_t id() const { return id_; }
    std::uint8_t kind() const { return kind_; }
    std::uint32_t key() const { return key_; }
    std::int32_t state() const { return state_; }
    SharedFileSet* fileSet() const { return fileSet_; }
    const std::string& folder() const { return folder_; }
    bool HasIndex() const { return holder_ && holder_->index; }
    bool WatchRunning() const { return watch_.Running(); }
    std::int32_t ChangeCount() const { return changes_.load(); }
    std::int32_t RefreshCount() const { return refreshes_; }

    // Answers one context-level request into the caller's reply buffer.
    void Dispatch(const Request& req, std::uint8_t* reply, std::size_t capacity);

    // Ends any read: stops the watch, frees the reader and leaves the file set.
    void CloseRead();
    // Frees the sample reader objects (reading -> opened); the position survives.
    void Park();
    // After its file set was rebuilt under it (server opcode 20): reader objects go, opened.
    void ResetAfterSetRefresh();

private:
    // Every handler sets the status on `out`. The context has three parts, each in its own file:
    // request dispatch with the folder, index, watch and selection (context.cpp); the read cursor,
    // which positions and steps the reader (context_read.cpp); and the queries that leave the
    // position alone (context_queries.cpp).

    // ---- Dispatch, folder, index, watch and selection (context.cpp) ----
    void SetFolder(const Request& req, wire::ReplyWriter& out);
    void Refresh();
    void StartWatch();
    void StopWatch();
    void InstrumentNumbers(wire::ReplyWriter& out, bool full);
    void SeriesNumbers(wire::ReplyWriter& out);
    void GroupNumbers(wire::ReplyWriter& out);

    // ---- Read cursor: opening, positioning and stepping (context_read.cpp) ----
    void Open(const Request& req, wire::ReplyWriter& out);
    void Activate(wire::ReplyWriter& out, bool withIndex);
    void Suspend();
    void RefreshFileSet();
    FileSetKey ResolveKey() const;
    QuvoHeaderCache* HeaderCache();
    QuvoHeaderCache* CurrentHeaderCache();
    void ComputeTimes();
    int PrepareRead();
    bool Positioned(wire::ReplyWriter& out);
    void FreeReader();
    // Ends the index walk of the batch read, so that no statement outlives its read.
    void EndQuery();
    void ApplyMessageMode();
    void ApplyMessageFilter();
    void ApplyBatchFlag();
    void PlaceAtStart(wire::ReplyWriter& out);
    void PlaceAtEnd(wire::ReplyWriter& out);
    // Places the reader at the first or last item; false (with the status set) when it failed.
    bool PlaceAtEdge(int (QuvoSetReader::*place)(double&), wire::ReplyWriter& out);
    void PlaceAtTime(const Request& req, wire::ReplyWriter& out);
    void NextSegment(wire::ReplyWriter& out);
    // Answers a read with the failure a bulk read met after delivering items; false if none.
    bool ReportPendingFailure(wire::ReplyWriter& out);
    void ReadItem(wire::ReplyWriter& out);
    // What both directions do before stepping for an item: ready the reader, check the position,
    // clear the counters, messages and batches of the last item.
    int BeginItem();
    int ReadItemForward(wire::ReplyWriter& out);
    int ReadItemBackward(wire::ReplyWriter& out);
    void ReadItems(const Request& req, wire::ReplyWriter& out);
    void TakeMessages(bool forward);
    void MoveBatches();
    // Readies the reader and checks the position; false with the status set.
    bool ReadyToStep(wire::ReplyWriter& out);
    // Steps backward with `step` until a record of the `wanted` kind is there (true) or the
    // limit, the start or a failure answers the request (false, status set).
    bool StepToRecord(int (QuvoSetReader::*step)(double, int&), double limit, int wanted, wire::ReplyWriter& out);
    void NextMessage(const Request& req, wire::ReplyWriter& out);
    void NextBatch(const Request& req, wire::ReplyWriter& out);
    double Tick(double ms) const;
    double ResumeTick(double ms) const;

    // ---- Queries that leave the position alone (context_queries.cpp) ----
    // The group definition at the current position; null (with the status set) when the
    // context cannot read or is not positioned.
    const QuvoGroupDef* PositionedGroupDef(wire::ReplyWriter& out);
    void GroupDefinition(wire::ReplyWriter& out);
    void SegmentHeader(wire::ReplyWriter& out);
    void PointHeader(const Request& req, wire::ReplyWriter& out, bool secondPart);
    void HistoryHeader(wire::ReplyWriter& out);
    void HistorySummary(wire::ReplyWriter& out);
    void TimeFromPtime(const Request& req, wire::ReplyWriter& out);
    void PtimeFromTime(const Request& req, wire::ReplyWriter& out);
    void PtimesFromTime(const Request& req, wire::ReplyWriter& out);
    void PtimeMinusDuration(const Request& req, wire::ReplyWriter& out);
    void InstrumentName(const Request& req, wire::ReplyWriter& out);
    void FileInfo(const Request& req, wire::ReplyWriter& out);
    void SearchText(const Request& req, wire::ReplyWriter& out);

    ContextList& list_;
    const std::uint32_t id_;
    const std::uint8_t kind_;
    const std::uint32_t key_;

    // Kept after status 7 until the client fetches it with opcode 2.
    std::vector<std::uint8_t> kept_;

    // Folder and index.
    std::string folder_ = ".";
    std::unique_ptr<IndexHolder> holder_;
    std::unique_ptr<IndexHeaderCache> headerCache_;  // over holder_'s index
    // The same, knowing only files the index saw as they are now: an open takes their headers
    // from the index instead of reading each file.
    std::unique_ptr<IndexHeaderCache> currentHeaderCache_;
    IndexQueryHandle query_ = nullptr;
    IndexerLock indexerLock_;

    // Directory watch: the thread writes changes_, requests read it.
    DirectoryWatch watch_;
    std::atomic<std::int32_t> changes_{0};
    std::int32_t refreshed_ = 0;
    std::int32_t refreshes_ = 0;  // refreshes that ran, for diagnostics

    // What is read: the instrument, series range and group, and the point limit.
    struct Selection {
        std::int32_t inst1 = -1;
        std::int32_t inst2 = -1;
        std::uint8_t procr = 0;
        std::uint8_t redundancy = 0;
        std::int32_t lowestSeries = -1;
        std::int32_t highestSeries = -1;
        std::int32_t group = 0;
        std::int32_t pointLimit = -1;
    } sel_;

    // How it is read.
    struct Modes {
        std::int32_t direction = 0;
        duskel_message_mode messageMode = DUSKEL_MESSAGES_OFF;  // any value of the request is kept
        std::int32_t batchFlag = 0;
        std::int32_t batchesMode = 0;
        std::int32_t samplesMode = 1;  // 0 reads messages or batches; else a duskel_trace_mode
        bool minmax = false;
        bool altTimes = false;
        std::int32_t messageFilter = -1;
        double interval = 1000.0;
    } modes_;

    // The file set being read and its times.
    std::int32_t state_ = kStateNothing;
    SharedFileSet* fileSet_ = nullptr;
    FileSetKey setKey_;
    std::int32_t tickLength_ = 0;
    double earliest_ = 0;
    double earliestSame_ = 0;
    double latest_ = 0;
    std::uint8_t fileSetFlag_ = 0;

    // The read cursor. The reader owns the record it fills; the item is built from it and kept
    // between reads so that its arrays are reused.
    struct Cursor {
        std::unique_ptr<QuvoSetReader> reader;
        std::unique_ptr<wire::Item> item;
        double ptime = 0;
        bool positionUnset = true;
        bool backwardSampleRead = false;  // the last read went back over one sample
        std::uint8_t pendingFailure = 0;  // met by a bulk read after some items; the next read's
    } cur_;
};

}  // namespace duskel::server
