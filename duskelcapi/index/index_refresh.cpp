// Building, rebuilding and refreshing a folder's index, and extracting the batch and message
// records of its new or changed files.
#include "index/index_refresh.h"

#include "format/read_limit.h"
#include "index/file_access_source.h"
#include "index/sqlite_index.h"
#include "protocol/diagnostics.h"
#include "reader/quvo_file_identity.h"

#include <platform/text.h>

#include <sys/stat.h>

#include <chrono>
#include <climits>
#include <ctime>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace duskel {
namespace {

// Status of one file: modification time and size. False when the file cannot be seen (it may
// have vanished since the scan); such an entry is left out of the index until it is seen again.
bool FileStatus(const std::string& path, std::int64_t& mtime, std::int32_t& size, std::int64_t& identity)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return false;
    }
    mtime = static_cast<std::int64_t>(st.st_mtime);
    size = st.st_size > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(st.st_size);
    identity = FileIdentity(st);
    return true;
}

quvo_FileAttributes Attributes(const IndexScanEntry& e, std::int64_t mtime, std::int32_t size)
{
    quvo_FileAttributes a;
    static_cast<QuvoFileName&>(a) = e;
    a.lastmoddate = mtime;
    a.filesize = size;
    return a;
}

// The status of each file of a scan, as the mark and sweep and the rebuild use it.
struct ScannedFile {
    bool seen = false;  // false: left out of the index until it is seen again
    // An earlier call on the file is still held by the share: its row, if it has one, stays as it
    // is (the file is not gone), and a file without one waits for a pass that can see it.
    bool held = false;
    std::int64_t mtime = 0;
    std::int32_t size = 0;
    std::int64_t identity = 0;  // FileIdentity; 0 when not taken
};

// The statuses of the scanned files: the ones the listing took while they are still current, else
// asked now (always for an entry made without one). A status asked of a share that stopped
// answering blocks in the kernel, and the refresh holds the index (and the requests waiting on
// it) meanwhile: the statuses are asked in one pass under the read time limit, on a thread of its
// own with its own copy of the paths. One thread for the pass, not one for each file: a thread
// costs more than a status. False when the folder does not answer, with `held` naming the folder
// or the file of the call it holds up.
bool ScannedStatuses(const std::string& folder, const IndexScan& scan, bool listingCurrent,
                     std::vector<ScannedFile>& statuses, std::string& held)
{
    statuses.assign(scan.size(), ScannedFile{});
    struct Asked {
        std::vector<std::size_t> at;  // positions in the scan
        std::vector<std::string> paths;
        std::vector<ScannedFile> found;
    };
    auto asked = std::make_shared<Asked>();
    for (std::size_t i = 0; i < scan.size(); ++i) {
        const IndexScanEntry& e = scan[i];
        switch (listingCurrent ? e.status : IndexScanEntry::Status::NotTaken) {
        case IndexScanEntry::Status::Regular:
            statuses[i] = {true, false, e.mtime, e.size, e.identity};
            break;
        case IndexScanEntry::Status::Unusable:
            break;
        case IndexScanEntry::Status::NotTaken:
            asked->at.push_back(i);
            asked->paths.push_back(IndexFilePath(folder, e.subfolder, e.name));
            break;
        }
    }
    if (asked->at.empty()) {
        return true;
    }
    const LimitedCall call = RunPassWithinReadLimit(
        folder,
        [asked](LimitedSteps& steps) {
            asked->found.resize(asked->paths.size());
            for (std::size_t k = 0; k < asked->paths.size(); ++k) {
                ScannedFile& f = asked->found[k];
                if (steps.Held(asked->paths[k])) {
                    f.held = true;
                    continue;
                }
                steps.Step(asked->paths[k]);
                f.seen = FileStatus(asked->paths[k], f.mtime, f.size, f.identity);
            }
        },
        &held);
    if (call != LimitedCall::Done) {
        return false;
    }
    for (std::size_t k = 0; k < asked->at.size(); ++k) {
        statuses[asked->at[k]] = asked->found[k];
    }
    return true;
}

// A folder that stopped answering: the update ends with the folder or file that held it named.
void GiveUp(IndexHolder& holder, const std::string& held)
{
    holder.errorText = platform::Utf8ToUtf16("Directory does not answer: " + held);
    holder.noAnswer = true;
    Diagnostic("QUVO History folder does not answer, the index update was given up at: " + held + "\n");
}

// The files table compares directory and file name without case (ASCII letters, as SQLite's
// NOCASE does); so does the refresh's map of its rows.
std::string RowKey(const std::string& directory, const std::string& fileName)
{
    std::string key;
    key.reserve(directory.size() + fileName.size() + 1);
    for (const char c : directory) {
        key.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    key.push_back('\0');
    for (const char c : fileName) {
        key.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    return key;
}

enum class FolderState { Directory, Missing, NotAnswering };

// Whether `path` is a directory, asked under the read time limit as every call on the folder.
FolderState AskFolder(const std::string& path, std::string& held)
{
    auto directory = std::make_shared<bool>(false);
    const LimitedCall call = RunWithinReadLimit(
        path,
        [directory, path] {
            struct stat st {};
            *directory = ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        },
        &held);
    if (call != LimitedCall::Done) {
        return FolderState::NotAnswering;
    }
    return *directory ? FolderState::Directory : FolderState::Missing;
}

void TakeErrorText(IndexHolder& holder)
{
    holder.errorText = holder.index->GetLastErrorText();
}

bool MarkAndSweep(IndexHolder& holder, std::optional<IndexScan> scan, bool listingCurrent);

}  // namespace

std::string IndexFilePath(const std::string& folder, const std::string& subfolder,
                          const std::string& name)
{
    return IndexFolderPath(folder, subfolder.empty() ? name : subfolder + "/" + name);
}

std::int64_t YearStartMillis(int year)
{
    std::tm base{};
    base.tm_year = 70;
    base.tm_mday = 1;
    base.tm_isdst = 0;
    std::tm start{};
    start.tm_year = year - 1900;
    start.tm_mday = 1;
    start.tm_isdst = 0;
    const std::time_t t0 = std::mktime(&base);
    const std::time_t t1 = std::mktime(&start);
    return static_cast<std::int64_t>(std::difftime(t1, t0)) * 1000;
}

bool UpdateIndex(std::unique_ptr<QuvoIndex> index, const std::string& folder, IndexHolder& holder,
                 std::optional<IndexScan> scan)
{
    if (!index) {
        return false;
    }
    holder.noAnswer = false;
    holder.index = std::move(index);
    holder.scan = std::move(scan);
    holder.folder = folder;
    QuvoIndex& idx = *holder.index;

    std::string held;
    switch (AskFolder(folder, held)) {
    case FolderState::Directory:
        break;
    case FolderState::Missing:
        holder.errorText = platform::Utf8ToUtf16("Directory does not exist: " + folder);
        return false;
    case FolderState::NotAnswering:
        GiveUp(holder, held);
        return false;
    }
    if (!holder.scan || holder.scan->empty()) {
        holder.errorText = u"No Quvo files found.";
        return false;
    }

    bool result = false;
    auto* sqliteIndex = dynamic_cast<QuvoSqliteIndex*>(&idx);
    if (!idx.Open()) {
        TakeErrorText(holder);
        if (sqliteIndex != nullptr && sqliteIndex->State() != kIndexNeedsRebuild) {
            return false;
        }
        result = RebuildIndex(holder);
    } else {
        result = MarkAndSweep(holder, std::nullopt, true);  // the scan was listed for this update
        // An index damaged on the disk (the machine stopped during an update, which writes
        // unsynced) would fail every update of the folder from now on. It holds nothing the
        // history files do not: it is built again from them.
        if (!result && sqliteIndex != nullptr && !sqliteIndex->Intact()) {
            result = RebuildIndex(holder);
        }
        if (!result) {
            holder.fileAccess.reset();
            return false;
        }
    }

    if (result && idx.BeginTransaction(nullptr)) {
        result = idx.ProcessUnprocessedFiles(&holder, ExtractFileRecords);
        if (!idx.CommitTransaction(nullptr)) {
            result = false;
        }
    }
    holder.fileAccess.reset();
    return result;
}

bool RebuildIndex(IndexHolder& holder)
{
    QuvoIndex& idx = *holder.index;
    IndexConnection* connection = idx.BeginRebuild();
    bool filled = false;
    bool answering = true;
    if (connection != nullptr && idx.BeginTransaction(connection)) {
        filled = true;
        std::vector<ScannedFile> statuses;
        std::string held;
        if (holder.scan && !ScannedStatuses(holder.folder, *holder.scan, true, statuses, held)) {
            GiveUp(holder, held);
            filled = false;
            answering = false;
        } else if (holder.scan) {
            for (std::size_t i = 0; i < holder.scan->size(); ++i) {
                const IndexScanEntry& e = (*holder.scan)[i];
                const ScannedFile& f = statuses[i];
                if (!f.seen) {
                    continue;
                }
                if (!idx.AddFile(connection, e.subfolder, e.name, Attributes(e, f.mtime, f.size))) {
                    TakeErrorText(holder);
                    filled = false;
                    break;
                }
            }
        }
        if (!idx.CommitTransaction(connection)) {
            TakeErrorText(holder);
            filled = false;
        }
    }
    if (!idx.FinishRebuild()) {
        return false;
    }
    // The side file in place now may lack files of the folder: its rows did not all reach the disk
    // (a full disk), or it was left by a rebuild that stopped (the program killed, the machine
    // down) before the one transaction of its rows committed. Served as it is, the folder would
    // read as empty or short; swept against the scan, it holds every file or the update fails.
    // A folder that stopped answering would only hold up the sweep again.
    return filled || (answering && MarkAndSweep(holder, std::nullopt, true));
}

namespace {

// A begin that took this long or longer waited for another holder of the index: SQLite's busy
// wait never sleeps less, while a begin on a free index takes microseconds. A slow moment of the
// machine taken for a wait costs one status pass over the listing, never a stale row.
constexpr auto kBeginWaited = std::chrono::milliseconds(1);

// Mark and sweep. `listingCurrent`: the holder's scan (or `scan`) was listed for this pass, so its
// statuses stand for the files as long as the transaction began at once. A listing kept from an
// earlier pass, or one that waited with the caller while another process held the index, may
// describe files that have changed or gone since: each file's status is then asked again.
bool MarkAndSweep(IndexHolder& holder, std::optional<IndexScan> scan, bool listingCurrent)
{
    QuvoIndex& idx = *holder.index;
    const auto asked = std::chrono::steady_clock::now();
    if (!idx.BeginTransaction(nullptr)) {
        return false;
    }
    if (std::chrono::steady_clock::now() - asked >= kBeginWaited) {
        listingCurrent = false;
    }
    if (scan) {
        holder.scan = std::move(scan);
    }
    // Mark and sweep, with the marks kept in memory: the rows are read once and compared with
    // the scan, and only a row whose file changed, appeared or went is written. A row left
    // marked by an earlier pass that did not finish is unmarked when its file is still there.
    bool result = true;
    std::vector<IndexFileRow> rows;
    if (!idx.ListFiles(rows)) {
        TakeErrorText(holder);
        result = false;
    }
    std::unordered_map<std::string, std::size_t> byName;
    byName.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        byName.emplace(RowKey(rows[i].directory, rows[i].fileName), i);
    }
    std::vector<unsigned char> present(rows.size(), 0);
    bool anyMarked = false;
    bool answering = true;
    std::vector<ScannedFile> statuses;
    if (result && holder.scan) {
        std::string held;
        if (!ScannedStatuses(holder.folder, *holder.scan, listingCurrent, statuses, held)) {
            // Nothing is changed: a file held up is not gone, and its row stays as it was.
            GiveUp(holder, held);
            result = false;
            answering = false;
        }
    }
    if (result && holder.scan) {
        for (std::size_t i = 0; i < holder.scan->size(); ++i) {
            const IndexScanEntry& e = (*holder.scan)[i];
            const std::int64_t mtime = statuses[i].mtime;
            const std::int32_t size = statuses[i].size;
            const auto row = byName.find(RowKey(e.subfolder, e.name));
            if (statuses[i].held) {
                if (row != byName.end()) {
                    present[row->second] = 1;
                }
                continue;
            }
            if (!statuses[i].seen) {
                continue;  // gone since the scan: the sweep removes its row
            }
            bool ok = true;
            if (row == byName.end()) {
                ok = idx.AddFile(nullptr, e.subfolder, e.name, Attributes(e, mtime, size));
                if (ok) {
                    // A second name that differs only in case finds this row, as the table would.
                    byName.emplace(RowKey(e.subfolder, e.name), rows.size());
                    rows.push_back({e.subfolder, e.name, mtime, size, false});
                    present.push_back(1);
                }
            } else {
                IndexFileRow& stored = rows[row->second];
                present[row->second] = 1;
                // A file written over in place may keep its size and time: its status tells it
                // from the file whose end header the index keeps, and what the index extracted of
                // it (batches, messages, its span) is extracted again, as for any changed file.
                const bool writtenOver = stored.identity >= kFileIdentityFloor && statuses[i].identity != 0 &&
                                         stored.identity != statuses[i].identity;
                if (stored.lastmoddate != mtime || stored.filesize != size || writtenOver) {
                    ok = idx.UpdateChangedFile(e.subfolder, e.name, mtime, size);
                    stored.lastmoddate = mtime;
                    stored.filesize = size;
                    stored.identity = 0;
                    stored.deleted = false;
                } else if (stored.deleted) {
                    ok = idx.UnmarkFileDeleted(e.subfolder, e.name);
                    stored.deleted = false;
                }
            }
            if (!ok) {
                TakeErrorText(holder);
                result = false;
                break;
            }
        }
    }
    if (result) {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (present[i] != 0) {
                continue;
            }
            anyMarked = true;
            if (!rows[i].deleted && !idx.MarkFileDeleted(rows[i].directory, rows[i].fileName)) {
                TakeErrorText(holder);
                result = false;
                break;
            }
        }
    }
    if (anyMarked && !idx.PurgeDeletedFiles()) {
        result = false;
    }
    // Each file of a folder that stopped answering would hold up the extraction once more.
    if (answering && !idx.ProcessUnprocessedFiles(&holder, ExtractFileRecords)) {
        result = false;
    }
    holder.fileAccess.reset();
    if (!idx.CommitTransaction(nullptr)) {
        result = false;
    }
    return result;
}

}  // namespace

bool RefreshIndex(IndexHolder& holder, std::optional<IndexScan> scan)
{
    const bool listed = scan.has_value();
    holder.noAnswer = false;
    return MarkAndSweep(holder, std::move(scan), listed);
}

bool ExtractFileRecords(void* user, std::int64_t fileId, const std::string& indexFolder,
                        const std::string& directory, const std::string& fileName,
                        const quvo_FileAttributes& attributes, double& startTix, double& endTix)
{
    auto* holder = static_cast<IndexHolder*>(user);
    if (holder == nullptr || !holder->index) {
        return false;
    }
    const std::string path = IndexFilePath(holder->folder, directory, fileName);
    // The size is the one this pass took, with the listing or in its own status pass: asking it
    // again here would cost a call on the share (and a thread to bound it) for every new file.
    // A file gone since is one that cannot be opened.
    if (attributes.filesize == 0) {
        // An empty file has nothing to extract.
        return true;
    }
    if (!holder->fileAccess) {
        holder->fileAccess =
            holder->makeFileAccess ? holder->makeFileAccess() : MakeFileAccessSource();
        if (!holder->fileAccess) {
            return false;
        }
    }
    HistoryRecordSource& source = *holder->fileAccess;
    QuvoIndex& index = *holder->index;

    // A file that cannot be opened (a recorder has only just started it, its header is damaged,
    // or it is no regular file) is marked processed without records; it is read again once its
    // size or time changes. One such file must not leave the rest of the folder without records,
    // nor go unsaid: the diagnostic names it here, and the reader, which passes over it too,
    // names it to every caller through its files passed over (duskel_get_bad_files).
    ExtractedSlice slice;
    if (const int rc = source.OpenFile(attributes, index, indexFolder, path, slice); rc != 0) {
        Diagnostic("QUVO History file left out of the index, its header cannot be read (" + std::to_string(rc) +
                   "): " + path + "\n");
        return true;
    }
    startTix = slice.start;
    endTix = slice.end;

    const std::int32_t tick = slice.ticksPerSecond > 0 ? 1000 / slice.ticksPerSecond : 0;
    const double yearStart = static_cast<double>(YearStartMillis(slice.baseYear));
    bool ok = true;
    auto addBatch = [&](IndexBatch batch) {
        const double ticks = batch.time;
        batch.time = tick * ticks;
        ok = index.AddBatch(fileId, yearStart + tick * (ticks - slice.shift), batch);
    };
    if (slice.openingBatch) {
        addBatch(*slice.openingBatch);
    }
    // Any failure of the index ends the walk at once: the pass fails and its transaction keeps
    // what was written. A reader error other than the end ends the walk over this file with
    // the records read so far (the step would fail again at the same place).
    while (ok) {
        ExtractedItem item;
        const int rc = source.NextItem(item);
        for (IndexBatch& batch : item.batches) {
            if (!ok) {
                break;
            }
            addBatch(std::move(batch));
        }
        for (const IndexMessage& message : item.messages) {
            if (!ok) {
                break;
            }
            ok = index.AddMessage(fileId, item.time, message);
        }
        if (rc != 0) {
            break;
        }
    }
    source.CloseFile();
    return ok;
}

}  // namespace duskel
