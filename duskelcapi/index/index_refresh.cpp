// Building, rebuilding and refreshing a folder's index, and extracting the batch and message
// records of its new or changed files.
#include "index/index_refresh.h"

#include "index/file_access_source.h"
#include "index/sqlite_index.h"

#include <platform/text.h>

#include <sys/stat.h>

#include <climits>
#include <ctime>
#include <utility>

namespace duskel {
namespace {

// Status of one file: modification time and size. False when the file cannot be seen (it may
// have vanished since the scan); such an entry is left out of the index until it is seen again.
bool FileStatus(const std::string& path, std::int64_t& mtime, std::int32_t& size)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return false;
    }
    mtime = static_cast<std::int64_t>(st.st_mtime);
    size = st.st_size > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(st.st_size);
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

bool IsDirectory(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void TakeErrorText(IndexHolder& holder)
{
    holder.errorText = holder.index->GetLastErrorText();
}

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
    holder.index = std::move(index);
    holder.scan = std::move(scan);
    holder.folder = folder;
    QuvoIndex& idx = *holder.index;

    if (!IsDirectory(folder)) {
        holder.errorText = platform::Utf8ToUtf16("Directory does not exist: " + folder);
        return false;
    }
    if (!holder.scan || holder.scan->empty()) {
        holder.errorText = u"No Quvo files found.";
        return false;
    }

    bool result = false;
    if (!idx.Open()) {
        TakeErrorText(holder);
        auto* sqliteIndex = dynamic_cast<QuvoSqliteIndex*>(&idx);
        if (sqliteIndex != nullptr && sqliteIndex->State() != kIndexNeedsRebuild) {
            return false;
        }
        result = RebuildIndex(holder);
    } else {
        result = RefreshIndex(holder, std::nullopt);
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
    if (connection != nullptr && idx.BeginTransaction(connection)) {
        if (holder.scan) {
            for (const IndexScanEntry& e : *holder.scan) {
                std::int64_t mtime = 0;
                std::int32_t size = 0;
                if (!FileStatus(IndexFilePath(holder.folder, e.subfolder, e.name), mtime, size)) {
                    continue;
                }
                if (!idx.AddFile(connection, e.subfolder, e.name, Attributes(e, mtime, size))) {
                    TakeErrorText(holder);
                    break;
                }
            }
        }
        idx.CommitTransaction(connection);
    }
    return idx.FinishRebuild();
}

bool RefreshIndex(IndexHolder& holder, std::optional<IndexScan> scan)
{
    QuvoIndex& idx = *holder.index;
    if (!idx.BeginTransaction(nullptr)) {
        return false;
    }
    if (scan) {
        holder.scan = std::move(scan);
    }
    bool result = true;
    if (idx.MarkAllFilesDeleted()) {
        if (holder.scan) {
            for (const IndexScanEntry& e : *holder.scan) {
                std::int64_t mtime = 0;
                std::int32_t size = 0;
                if (!FileStatus(IndexFilePath(holder.folder, e.subfolder, e.name), mtime, size)) {
                    continue;  // gone since the scan: the sweep removes its row
                }
                bool found = false;
                quvo_FileAttributes stored;
                if (!idx.GetFileInfo(e.subfolder, e.name, found, stored)) {
                    result = false;
                    break;
                }
                if (found && stored.lastmoddate == mtime && stored.filesize == size) {
                    if (!idx.UnmarkFileDeleted(e.subfolder, e.name)) {
                        result = false;
                        break;
                    }
                } else if (found) {
                    if (!idx.UpdateChangedFile(e.subfolder, e.name, mtime, size)) {
                        TakeErrorText(holder);
                        result = false;
                        break;
                    }
                } else if (!idx.AddFile(nullptr, e.subfolder, e.name, Attributes(e, mtime, size))) {
                    TakeErrorText(holder);
                    result = false;
                    break;
                }
            }
        }
    } else {
        result = false;
    }
    if (!idx.PurgeDeletedFiles()) {
        result = false;
    }
    if (!idx.ProcessUnprocessedFiles(&holder, ExtractFileRecords)) {
        result = false;
    }
    holder.fileAccess.reset();
    if (!idx.CommitTransaction(nullptr)) {
        result = false;
    }
    return result;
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
    std::int64_t mtime = 0;
    std::int32_t size = 0;
    if (!FileStatus(path, mtime, size) || size == 0) {
        // An empty file (or one gone since the scan) has nothing to extract.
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

    // A file that cannot be opened (a recorder has only just started it, or it is damaged) is
    // marked processed without records; it is read again once its size or time changes. One
    // such file must not leave the rest of the folder without records.
    ExtractedSlice slice;
    if (source.OpenFile(attributes, index, indexFolder, path, slice) != 0) {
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
