// One history file of a file set (slice), the run of files sharing a definition (segment), and
// the seam through which the folder's index hands over headers it has kept.
#pragma once

#include "format/quvo_codes.h"
#include "format/quvo_records.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>

namespace duskel {

struct QuvoSegment;
struct QuvoFileSet;

// Slice statuses.
enum QuvoSliceStatus : int32_t {
    kSliceNotRead = 0,
    kSlicePremature = 1,   // no data yet
    kSliceOpen = 2,        // read, no end header
    kSliceComplete = 3,    // read, with an end header or a later slice
    kSliceMalformed = 4,
    kSliceUnopenable = 5,
    // Given up: its open or a read did not answer within the read time limit (a share that
    // stopped answering). Passed over like an unopenable file, but tried again at the next build
    // of the set, as the share may answer by then.
    kSliceNoAnswer = 6,
};

// One history file. Times are ticks on the set's joined line (already shifted); unset start
// times hold kTicksUnsetStart, unset end times kTicksUnsetEnd. File offsets are bytes.
struct QuvoSlice {
    QuvoSegment* segment = nullptr;  // owner; none for a slice read on its own
    std::string path;                // folder "/" [subfolder "/"] file name
    // A slice may be read from memory instead of a file (fuzzing, tests); not owned.
    const uint8_t* memory = nullptr;
    std::size_t memorySize = 0;

    int32_t seqno = 0;
    int32_t status = kSliceNotRead;
    double start = kTicksUnsetStart;  // start header time plus shift
    double earliest = kTicksUnsetStart;
    double end = kTicksUnsetEnd;
    double endWithGap = kTicksUnsetEnd;
    double shift = 0;
    double ownGap = 0;
    double gapTotal = 0;
    bool startMark = false;
    bool endMark = false;
    bool firstOfSet = false;
    bool lastOfSet = false;
    int64_t lastReading = -1;  // offset of the last reading record; -1 unknown
    int64_t lastMessage = 0;   // offset of the last message record; 0 none
    int64_t lastBatch = 0;     // offset of the last batch record; 0 none
    int64_t endPos = 0;        // offset of the end header when one was read
    bool endHeaderRead = false;
    std::unique_ptr<QuvoBatchItem> openingBatch;  // first record 284, when the file was scanned
    int32_t historyByte = 0;
    QuvoStartHeader startHeader;
    QuvoEndHeader endHeader;  // trailingGap may be adjusted by the joining rules
    // The trailing gap as the file (or its live end) gave it, before any joining adjusted it.
    double fileTrailingGap = 0;
    int64_t fileSize = 0;
    // Bytes of the file when it was opened: above fileSize when a half-written end (an incomplete
    // last block or reading record) was left out. 0 for a slice filled from the index.
    int64_t openedSize = 0;
    // The file's status when the folder was last listed (FileIdentity), which the index's entry
    // must match to be taken for the file; 0 when not taken (the file is then read).
    int64_t identity = 0;

    int Version() const { return startHeader.version; }
    // Moves every set time of the slice by x ticks.
    void Shift(double x);
};

// Headers kept by the folder's index, keyed by file id. The index implementation turns these
// records into its stored images. Every operation answers false on failure; the reader then
// parses the file itself.
class QuvoHeaderCache {
public:
    virtual ~QuvoHeaderCache() = default;
    // Id of the file row for a path (base name + ".quvo", without case); -1 when none.
    virtual int64_t GetFileId(const std::string& path) = 0;
    // Only headers kept for the file as `identity` says it is now (FileIdentity) are loaded.
    virtual bool LoadFileHeaders(int64_t fileId, QuvoStartHeader& start, int64_t& endPos,
        int64_t& lastReading, QuvoEndHeader& end, int64_t identity) = 0;
    virtual bool LoadHistoryHeader(int64_t fileId, QuvoHistHeader& header) = 0;
    virtual bool LoadSegmentHeader(int64_t fileId, QuvoGroupDef& def) = 0;
    virtual bool StoreStartHeader(int64_t fileId, const QuvoStartHeader& start) = 0;
    // Kept with the identity of the file the end header was read and checked in.
    virtual bool StoreEndHeader(int64_t fileId, int64_t endPos, int64_t lastReading, const QuvoEndHeader& end,
        int64_t identity) = 0;
    virtual bool StoreHistoryHeader(int64_t fileId, const QuvoHistHeader& header) = 0;
    virtual bool StoreSegmentHeader(int64_t fileId, const QuvoGroupDef& def) = 0;
    // Bracket the lookups of one file set, so that a cache may answer them from one read of its
    // store; BeginLookups answers whether EndLookups must follow.
    virtual bool BeginLookups() { return false; }
    virtual void EndLookups() {}
};

}  // namespace duskel
