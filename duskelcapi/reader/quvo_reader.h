// Slice reader: opens one history file and reads it item by item, with messages and batches.
#pragma once

#include "platform/unique_fd.h"

#include "format/quvo_item.h"
#include "format/quvo_records.h"
#include "format/quvo_sample.h"
#include "format/quvo_stream.h"
#include "reader/quvo_slice.h"

#include <cstdio>
#include <memory>
#include <vector>

namespace duskel {

// What a step of a reader stopped at: the `out` value of every step operation.
enum QuvoStepOut : int {
    kStepGoOn = 0,        // something was read (or skipped): step again for more
    kStepReached = 1,     // the limit or target stopped the step; nothing was consumed
    kStepSampleNext = 2,  // backward in skip-values mode: a sample is next and was not consumed
    kStepMessage = 3,     // a message was delivered into the message record
    kStepBatch = 4,       // a batch record was delivered into the batch record
};

// Reads one slice at a time. Times are ticks on the slice's joined line (slice start + the
// record's offset time). Every operation returns a QuvoCode: 18 forward and 17 backward mean no
// more data in that direction, 19 malformed data, 8 out of memory. Step operations also set
// `out` to a QuvoStepOut. A limit of 0 means none.
// Not thread-safe: one caller at a time.
class QuvoReader {
public:
    // With the gap option, times are reported with the real gaps (pauses) put back.
    explicit QuvoReader(bool gapOption = false);
    ~QuvoReader();
    QuvoReader(const QuvoReader&) = delete;
    QuvoReader& operator=(const QuvoReader&) = delete;

    // Takes the slice, its segment's group definition and the set's history header, and opens
    // the file (status 5, 1, 4 answer 17, 18, 19 without trying).
    int Attach(QuvoSlice& slice);
    void Close();
    // Opens the slice completely: start header, end header or live end, last message and batch,
    // definitions when the segment has none, and with `scan` the opening batch record. With an
    // index and no scan the headers come from the index when it has them.
    int OpenAndScan(QuvoSlice& slice, bool scan, QuvoHeaderCache* index);
    // Fills the slice from the index without reading the file; 0 on success, 1 when the index
    // cannot answer (no entry, or one kept for the file as it was before: the slice's identity
    // differs), 8 out of memory, 18 when the start lies after the end.
    int LoadFromIndex(QuvoSlice& slice, QuvoHeaderCache& index);

    // Binds the outputs (owned by the caller) and what is wanted. Needed after every Attach.
    int Prepare(QuvoItem* item, bool valuesWanted, QuvoMessageRecord* message, QuvoBatchItem* batch,
        bool messagesWanted, bool batchesWanted);
    void SetCategoryFilter(int32_t filter) { categoryFilter_ = filter; }
    void SetSkipValues(bool skip) { skipValues_ = skip; }
    // Batch records met while stepping go into the item's batch list when wanted.
    void SetBatchesWanted(bool wanted) { batchesWanted_ = wanted; }

    int Rewind();
    int SeekEnd();
    int SeekTime(double t);
    int StepForward(int& out, double limit);
    int StepBackward(int& out, double limit);
    // out kStepMessage (delivered), kStepGoOn (skipped) or kStepReached.
    int NextMessageBackward(double limit, int& out);
    // out kStepBatch (a record after the target), kStepGoOn (another) or kStepReached.
    int NextBatchBackward(int& out, double limit);

    QuvoSlice* Slice() const { return slice_; }
    bool IsAttached() const { return slice_ != nullptr && attached_; }
    // Whether a read of the attached file did not end within the read time limit (a share that
    // stopped answering): the file is one that cannot be read.
    bool GaveUp() const { return stream_.GaveUp(); }
    const std::shared_ptr<QuvoGroupDef>& GroupDef() const { return def_; }
    const std::shared_ptr<QuvoHistHeader>& HistHeader() const { return hist_; }
    // Group definition and history header for a slice read on its own (no segment or set).
    void SetDefinitions(std::shared_ptr<QuvoGroupDef> def, std::shared_ptr<QuvoHistHeader> hist);
    double CurrentTime() const { return curTime_; }
    double Interval() const { return interval_; }
    std::size_t BlockCount() const { return blocks_.size(); }
    double BlockTime(std::size_t i) const { return blocks_[i].time; }
    int64_t BlockOffset(std::size_t i) const { return blocks_[i].offset; }
    double Earliest() const { return earliest_; }
    double Start() const { return start_; }
    double End() const { return end_; }
    double EndWithGap() const { return endWithGap_; }

private:
    struct Block {
        double time = 0;  // slice start + the record's block time
        int64_t offset = 0;
    };
    static constexpr int kNoBlock = -2;
    static constexpr int kHeadStretch = -1;

    int OpenFile();
    int ReadStart();
    int FindEnd();
    int TypeAt(int64_t offset, int& type);
    int ReadReadingFieldsAt(int64_t offset);
    // The end header at `offset` framed with its checksum: 18 when the checksum fails at the end
    // of the data (the header cannot be used), 19 when it fails before more records.
    int FrameEndHeaderAt(int64_t offset);
    int ReadDefinitions(QuvoHeaderCache* index, int64_t fileId);
    int ReadOpeningBatch();
    int ReadReadingPayload();
    int FindLiveEnd();
    // From the loaded last block: the time of the file's last reading (18 when the data ends
    // inside a record).
    int LastReadingTime(double& time);
    // A file closed by its recorder: its last reading must lie where its end header says (19 when
    // not).
    int CheckEndAgainstReadings();
    // The file's first reading record frames and decodes (19 when not; 18 when the data ends).
    int CheckFirstReading();
    int BuildBlockChain();
    int LoadBlock(int index);
    int LoadBlockAt(int64_t offset);
    int64_t BlockEnd(int index) const;
    int NextRecord();
    int FindRecord(int firstType, int lastType);
    int ReadReading();
    int ReadForward(int& out, bool skipValues, double limit);
    int ReadBackward(int& out, bool skipValues, double limit);
    int ParseBatch(int& out, QuvoBatchItem& item, bool forward, double limit);
    int TakeMessage(double t);
    int TakeBatch(bool forward, double limit, bool& reached);
    int CommonRecord(int type, bool forward, double limit, int& out, bool& done);
    // StepForward and StepBackward: the same walk mirrored.
    int Step(bool forward, int& out, double limit);
    int ReadMessageAt(double limit, int& out);
    int ReadBatchAt(double limit, int& out);
    int GatherBatches();
    int FindPreviousBatch(int64_t offset);
    void FlagStart();
    void FlagEnd();
    // At a marked start or end of the slice: the mark is pending and the item flagged (FlagStart,
    // FlagEnd). False when the slice has no such mark.
    bool PendStart();
    bool PendEnd();
    bool Counting() const { return counting_; }

    bool gapOption_;
    platform::UniqueFile file_;
    bool attached_ = false;
    QuvoSlice* slice_ = nullptr;
    // The bytes of the file this reader reads: its size when this reader opened it, less a
    // half-written end it found. The slice's own field is the last opener's, and a reader that
    // opened a live file later must not move this one's end.
    int64_t size_ = 0;
    // The opened file's status folded (FileIdentity), kept with the headers it gave the index;
    // 0 for a slice read from memory, which leaves the index nothing to keep.
    int64_t identity_ = 0;
    std::shared_ptr<QuvoGroupDef> def_;
    std::shared_ptr<QuvoHistHeader> hist_;
    QuvoStream stream_;
    std::vector<Block> blocks_;
    bool chainBuilt_ = false;
    double chainStart_ = 0;  // the start the block times were computed from
    int current_ = kNoBlock;
    QuvoPointStates states_;
    bool statesReady_ = false;

    double earliest_ = 0, start_ = 0, end_ = 0, endWithGap_ = 0;
    bool startPending_ = false, endPending_ = false;
    double interval_ = 0, curTime_ = 0;
    // The interval the last reading record met gave, and whether no sample has come since it.
    double blockInterval_ = 0;
    bool blockHead_ = false;

    QuvoItem* item_ = nullptr;
    QuvoMessageRecord* message_ = nullptr;
    QuvoBatchItem* batch_ = nullptr;
    bool valuesWanted_ = false, messagesWanted_ = false, batchesWanted_ = false;
    bool counting_ = false;
    bool skipValues_ = false;
    int64_t msgCursor_ = -1;
    double msgTarget_ = kTicksUnsetEnd;
    int64_t batchCursor_ = -1;
    // The slice's batch records in index order, gathered on the first backward batch step.
    std::vector<QuvoBatchItem> sliceBatches_;
    std::size_t nextBatch_ = 0;
    bool batchesGathered_ = false;
    int gatherCode_ = 0;
    double batchTarget_ = 0;
    int32_t categoryFilter_ = -1;
};

}  // namespace duskel
