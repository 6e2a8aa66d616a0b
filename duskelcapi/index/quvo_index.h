// The index of a history folder as the rest of the library sees it: the abstract QuvoIndex with
// its records (file attributes, header images, batch and message rows, text-search hits).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "duskelcapi.h"
#include "format/quvo_name.h"
#include "format/quvo_records.h"

struct sqlite3_stmt;

namespace duskel {

class IndexConnection;

// The attributes of one history file: its status and the seven fields of its name.
// lastmoddate is seconds since 1970; procr and redundancy are -1 when the name has no letter.
struct quvo_FileAttributes : QuvoFileName {
    std::int64_t lastmoddate = 0;
    std::int32_t filesize = 0;
};

// One row of the files table as a refresh compares it with the folder.
struct IndexFileRow {
    std::string directory;
    std::string fileName;
    std::int64_t lastmoddate = 0;
    std::int32_t filesize = 0;
    bool deleted = false;  // marked by a pass that did not finish its sweep
    // The identity of the file its end header was kept for (`hasrdr`), else 0 or another value
    // below the reader's kFileIdentityFloor.
    std::int64_t identity = 0;
};

// An instrument identity, the key of the file rows: the C API's instrument record. In
// selections inst1 or inst2 -1 means any, procr or redundancy 0 or 255 means any.
using IndexInstrument = duskel_instr;

// Header images kept per file row. The index stores and returns the images whole and only checks
// their lengths; their byte layout belongs to the reader that fills them. The one thing the index
// reads from an image: the group definition begins with the point count, a big-endian uint16.
inline constexpr std::size_t kStartHeaderSize = 32;
inline constexpr std::size_t kEndHeaderSize = 40;
inline constexpr std::size_t kHistHeaderSize = 20;
inline constexpr std::size_t kGroupDefSize = 32;
inline constexpr std::size_t kSegOtherSize = 104;
inline constexpr std::size_t kPointEntrySize = 24;
inline constexpr std::size_t kPointDefSize = 88;
inline constexpr std::size_t kInfoBlockSize = 32;

using StartHeaderImage = std::array<std::uint8_t, kStartHeaderSize>;
using EndHeaderImage = std::array<std::uint8_t, kEndHeaderSize>;

// The history header (record 258): its version text and the image of the rest.
struct IndexHistoryHeader {
    std::optional<std::u16string> version;  // none when the text was never stored
    std::array<std::uint8_t, kHistHeaderSize> image{};
};

// One point of a segment: entry, definition with its texts, alarm type list and info blocks.
struct IndexPointHeader {
    std::array<std::uint8_t, kPointEntrySize> entry{};
    std::array<std::uint8_t, kPointDefSize> definition{};
    std::u16string descriptor, units, active, inactive;
    std::vector<std::uint8_t> alarmtypes;  // empty: no list
    // When the stored row carries no info blocks, the blocks inside the definition image stand.
    bool hasInfo = true;
    std::array<std::uint8_t, kInfoBlockSize> ainfo{};
    std::array<std::uint8_t, kInfoBlockSize> binfo{};

    friend bool operator==(const IndexPointHeader&, const IndexPointHeader&) = default;
};

// The segment header (record 259) with its point headers.
struct IndexSegmentHeader {
    std::array<std::uint8_t, kGroupDefSize> groupdef{};  // begins with the point count
    std::array<std::uint8_t, kSegOtherSize> other{};
    std::u16string swversion, instrument, groupname, batch, language, country, tzid, tzdststart,
        tzdstend;
    std::vector<IndexPointHeader> points;

    std::uint16_t PointCount() const
    {
        return static_cast<std::uint16_t>((groupdef[0] << 8) | groupdef[1]);
    }
    void SetPointCount(std::uint16_t count)
    {
        groupdef[0] = static_cast<std::uint8_t>(count >> 8);
        groupdef[1] = static_cast<std::uint8_t>(count & 0xFF);
    }
    void Clear() { *this = IndexSegmentHeader{}; }

    friend bool operator==(const IndexSegmentHeader&, const IndexSegmentHeader&) = default;
};

// A batch record as the extraction hands it over and NextBatch gives it back: the reader's record.
// Times are ticks when handed to AddBatch and milliseconds (the ptime column) when NextBatch
// returns them.
using IndexBatch = QuvoBatchItem;

// A message as the extraction hands it over: the raw bytes of record 280 and where it was read.
struct IndexMessage {
    double tixhead = 0;
    std::int32_t recoffset = 0;
    std::int32_t category = 0;
    std::vector<std::uint8_t> raw;
};

// A message row as NextMessage returns it; ptime is ticks.
struct IndexMessageRecord {
    double tixhead = 0;
    double ptime = 0;
    std::int32_t category = 0;
    std::vector<std::uint8_t> raw;
    std::int32_t recoffset = 0;
};

// Capacity, in UTF-16 units with the terminator, of the name buffers of a search hit.
inline constexpr std::size_t kIndexNameUnits = 30;

// One hit of SearchBatchText; end times are 0 when the batch is the last of its group.
struct BatchTextHit {
    std::int64_t batchid = 0;
    std::int32_t reserved1 = 0;
    std::int32_t inst1 = 0;
    std::int32_t inst2 = 0;
    std::uint8_t procr = 0;
    std::uint8_t redundancy = 0;
    std::int32_t groupno = 0;
    double ptime = 0;
    double clock_time = 0;
    double endptime = 0;
    double endclock_time = 0;
    std::u16string actionedby, fielddesc, fielddata;
    std::optional<std::u16string> endactionedby;
    std::int32_t reserved2 = 0;
    std::array<char16_t, kIndexNameUnits> instrumentname{};
    std::array<char16_t, kIndexNameUnits> groupname{};
};

// Search modes of SearchBatchText (bit values).
inline constexpr int kSearchAllFields = 1;
inline constexpr int kSearchFirstField = 2;

// A query handle names the open walk of an index (the statement that runs when its rows are
// read); it is never finalized by the caller.
using IndexQueryHandle = sqlite3_stmt*;

// Reads one file's records into the index. Arguments: user value, file id, index folder, the
// file's subfolder ("" for the folder itself), file name, attributes, start and end tick out.
// False ends the extraction pass.
using FileExtractionCallback =
    std::function<bool(void* user, std::int64_t fileId, const std::string& indexFolder,
                       const std::string& directory, const std::string& fileName,
                       const quvo_FileAttributes& attributes, double& startTix, double& endTix)>;

// Index states.
enum : std::int32_t {
    kIndexCurrent = 0,
    kIndexOpenFailed = 1,
    kIndexNeedsRebuild = 2,
    kIndexRebuilding = 3,
    kIndexRebuildFailed = 4,
};

// The index of one history folder. Where a connection is an argument, null means the main one.
// Nothing throws; failures are false, none or -1, with the text in GetLastErrorText.
class QuvoIndex {
public:
    virtual ~QuvoIndex() = default;

    virtual bool Open() = 0;
    virtual IndexConnection* BeginRebuild() = 0;
    virtual bool FinishRebuild() = 0;
    virtual bool BeginTransaction(IndexConnection* connection) = 0;
    virtual bool CommitTransaction(IndexConnection* connection) = 0;
    virtual bool AddFile(IndexConnection* connection, const std::string& directory,
                         const std::string& fileName, const quvo_FileAttributes& attributes) = 0;
    virtual bool AddBatch(std::int64_t fileId, double clockTime, const IndexBatch& batch) = 0;
    virtual bool AddMessage(std::int64_t fileId, double time, const IndexMessage& message) = 0;

    virtual bool StoreStartHeader(std::int64_t fileId, const StartHeaderImage& image) = 0;
    virtual bool LoadStartHeader(std::int64_t fileId, StartHeaderImage& image) = 0;
    // The end header is kept with `check`, the identity of the file it was read and checked in
    // (FileIdentity), and loaded only for the same one: an entry kept for the file as it was
    // before, or by an earlier build, is not answered.
    virtual bool StoreEndHeader(std::int64_t fileId, std::int32_t endpos, std::int32_t lastrdr,
                                const EndHeaderImage& image, std::int64_t check) = 0;
    virtual bool LoadEndHeader(std::int64_t fileId, std::int32_t& endpos, std::int32_t& lastrdr,
                               EndHeaderImage& image, std::int64_t check) = 0;
    virtual bool StoreHistoryHeader(std::int64_t fileId, const IndexHistoryHeader& header) = 0;
    virtual bool LoadHistoryHeader(std::int64_t fileId, IndexHistoryHeader& header) = 0;
    virtual bool StoreSegmentHeader(std::int64_t fileId, const IndexSegmentHeader& segment) = 0;
    virtual bool LoadSegmentHeader(std::int64_t fileId, IndexSegmentHeader& segment) = 0;

    virtual bool GetInstrumentName(std::uint32_t number, char16_t* buffer,
                                   std::size_t capacity) = 0;
    virtual bool GetGroupName(std::uint32_t number, std::int32_t group, char16_t* buffer,
                              std::size_t capacity) = 0;
    virtual bool LoadFileHeaders(std::int64_t fileId, StartHeaderImage& start,
                                 std::int32_t& endpos, std::int32_t& lastrdr,
                                 EndHeaderImage& end, std::int64_t check) = 0;

    virtual bool GetFileInfo(const std::string& directory, const std::string& fileName,
                             bool& found, quvo_FileAttributes& attributes) = 0;
    virtual bool UpdateChangedFile(const std::string& directory, const std::string& fileName,
                                   std::int64_t lastmoddate, std::int32_t filesize) = 0;
    virtual bool MarkAllFilesDeleted() = 0;
    virtual bool UnmarkFileDeleted(const std::string& directory, const std::string& fileName) = 0;
    // Every row of the files table, in one read; false on failure.
    virtual bool ListFiles(std::vector<IndexFileRow>& rows) = 0;
    // Marks one row for the next PurgeDeletedFiles.
    virtual bool MarkFileDeleted(const std::string& directory, const std::string& fileName) = 0;
    virtual bool PurgeDeletedFiles() = 0;
    virtual bool MarkAllFilesUnprocessed() = 0;
    virtual bool CreateIndexes(IndexConnection* connection) = 0;
    virtual std::optional<std::u16string> GetLastErrorText() = 0;

    virtual std::vector<IndexInstrument> GetInstruments() = 0;
    // Element 0 the count, then the group numbers; none on failure.
    virtual std::optional<std::vector<std::int32_t>> GetGroupNumbers(
        const IndexInstrument& lower, const IndexInstrument& upper) = 0;
    virtual IndexQueryHandle OpenBatchQuery(const IndexInstrument& instrument,
                                            std::int32_t lowest, std::int32_t highest,
                                            std::int32_t group) = 0;
    virtual IndexQueryHandle OpenMessageQuery(const IndexInstrument& instrument,
                                              std::int32_t lowest, std::int32_t highest,
                                              std::int32_t group) = 0;
    virtual IndexQueryHandle RestartQuery(IndexQueryHandle query) = 0;
    virtual void SetMessageCategoryMask(std::int32_t mask) = 0;
    virtual IndexQueryHandle SetQueryUpperTime(double ticks) = 0;
    virtual std::optional<IndexBatch> NextBatch(IndexQueryHandle query, double after,
                                                std::int32_t tickLength) = 0;
    virtual std::optional<IndexMessageRecord> NextMessage(IndexQueryHandle query,
                                                          double after) = 0;
    // Ends the walk of `query` (null: whichever is open) before its read goes away.
    virtual void EndWalk(IndexQueryHandle query) = 0;
    // The row id of the file at `path` (a path below the index folder), or -1.
    virtual std::int64_t GetFileId(const std::string& path) = 0;
    // True when the file at `path` is as it was when row `fileId` was last processed (same time
    // and size), so that the headers stored for it still hold.
    virtual bool FileIsCurrent(std::int64_t fileId, const std::string& path) = 0;
    // Brackets a run of header lookups on the main connection in one read of the store, so that
    // each lookup need not take and drop the store's lock; true when it began one (then EndRead
    // ends it). Nothing begins inside a transaction that is already open.
    virtual bool BeginRead() { return false; }
    virtual void EndRead() {}
    // Count of hits (or of matching rows when maximum is 0), or -1.
    virtual int SearchBatchText(int mode, const std::u16string& text, std::uint16_t offset,
                                std::uint16_t maximum, std::vector<BatchTextHit>& hits) = 0;
    virtual bool ProcessUnprocessedFiles(void* user, FileExtractionCallback callback) = 0;
};

}  // namespace duskel
