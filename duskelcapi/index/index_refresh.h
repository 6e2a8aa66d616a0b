// Keeping a folder's index current: the first update, the rebuild, the mark-and-sweep refresh and
// the extraction of batch and message records from new or changed files.
#pragma once

#include "index/quvo_index.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace duskel {

// One file of a directory scan: its name, the subfolder it lies in ("" for the folder itself)
// and the seven fields parsed from its name.
using IndexScanEntry = QuvoFileEntry;
using IndexScan = std::vector<IndexScanEntry>;

// What the extraction needs of one opened history file (times in ticks of the joined time line).
struct ExtractedSlice {
    double start = 0;
    double end = 0;
    double shift = 0;
    std::int32_t baseYear = 1970;
    std::int32_t ticksPerSecond = 1;
    std::optional<IndexBatch> openingBatch;  // the file's first record 284, when it has one
};

// One forward step through a file: the item's time and the batches and messages it carried.
struct ExtractedItem {
    double time = 0;
    std::vector<IndexBatch> batches;
    std::vector<IndexMessage> messages;
};

// Reads the records of one file for the index. Implemented over the slice reader and file
// access; tests substitute their own.
class HistoryRecordSource {
public:
    virtual ~HistoryRecordSource() = default;
    // Opens `path` as a file of the set that `attributes` select (identity and group), with
    // `index` as the header cache. 0 when the file is open, any other value when it is not.
    virtual int OpenFile(const quvo_FileAttributes& attributes, QuvoIndex& index,
                         const std::string& indexFolder, const std::string& path,
                         ExtractedSlice& slice) = 0;
    // One step forward: 0 an item was read, 18 the end of the data, anything else an error.
    virtual int NextItem(ExtractedItem& item) = 0;
    virtual void CloseFile() = 0;
};
using HistoryRecordSourceFactory = std::function<std::unique_ptr<HistoryRecordSource>()>;

// Binds an index to its folder; owned by the request server, one per open folder.
struct IndexHolder {
    std::unique_ptr<QuvoIndex> index;
    std::optional<std::u16string> errorText;
    // The last update or refresh failed because the folder did not answer within the read time
    // limit (errorText names where), not because of what the folder holds.
    bool noAnswer = false;
    std::string folder;
    std::optional<IndexScan> scan;
    // The reader used by the extraction, made on demand and dropped after each pass so that a
    // later pass sees the folder as it is then. Without a factory the history reader is used.
    std::unique_ptr<HistoryRecordSource> fileAccess;
    HistoryRecordSourceFactory makeFileAccess;
};

// The path of a file of the folder: folder, separator, then subfolder "/" name or the name.
std::string IndexFilePath(const std::string& folder, const std::string& subfolder,
                          const std::string& name);

// Milliseconds from 1970-01-01 00:00 to 1 January 00:00 of `year`, both read as local standard
// time by the C library.
std::int64_t YearStartMillis(int year);

// When a folder is set: opens the index (rebuilding it when needed), brings it up to date with
// `scan` and extracts the records of every unprocessed file. False with holder.errorText set on
// failure ("Directory does not exist: %s", "No Quvo files found.", or SQLite's text; "Directory
// does not answer: %s" with the folder or file whose call the read time limit gave up, in this
// or an earlier pass that is still held).
bool UpdateIndex(std::unique_ptr<QuvoIndex> index, const std::string& folder, IndexHolder& holder,
                 std::optional<IndexScan> scan);

// Replaces the index by one built from the holder's scan (files table only). A side file that
// lacks rows (a full disk, or one left by a rebuild that stopped) is brought up to date with the
// scan before it serves; false when that fails too.
bool RebuildIndex(IndexHolder& holder);

// Mark and sweep against `scan` (or the holder's scan when none), then extraction, in one
// exclusive transaction. The file statuses `scan` carries are used only when the transaction
// began at once; without a scan, or after a wait for another holder of the index, each file's
// status is asked again inside the transaction, in one pass under the read time limit. A folder
// that does not answer fails the refresh as it does the update, leaving the index as it was.
bool RefreshIndex(IndexHolder& holder, std::optional<IndexScan> scan);

// The extraction callback: `user` is the IndexHolder.
bool ExtractFileRecords(void* user, std::int64_t fileId, const std::string& indexFolder,
                        const std::string& directory, const std::string& fileName,
                        const quvo_FileAttributes& attributes, double& startTix, double& endTix);

}  // namespace duskel
