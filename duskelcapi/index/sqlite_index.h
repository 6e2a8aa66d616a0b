// The SQLite index of one history folder: "quvoindex.dat" in the folder, rebuilt through
// "quvorebuild.dat" under the marker folder "rebuilding".
#pragma once

#include "index/index_connection.h"
#include "index/quvo_index.h"

#include <chrono>
#include <memory>
#include <string>

namespace duskel {

inline constexpr const char* kIndexFileName = "quvoindex.dat";
inline constexpr const char* kRebuildFileName = "quvorebuild.dat";
inline constexpr const char* kRebuildMarkerName = "rebuilding";

// folder + name with one separator between them ("/" added unless the folder ends in "/" or "\").
std::string IndexFolderPath(const std::string& folder, const std::string& name);

class QuvoSqliteIndex final : public QuvoIndex {
public:
    // `folder` is the history folder; empty means ".". The index files lie in `indexFolder`, the
    // history folder itself when empty (elsewhere for a folder this user may not write in).
    explicit QuvoSqliteIndex(std::string folder, const std::string& indexFolder = {});
    ~QuvoSqliteIndex() override;
    QuvoSqliteIndex(const QuvoSqliteIndex&) = delete;
    QuvoSqliteIndex& operator=(const QuvoSqliteIndex&) = delete;

    std::int32_t State() const { return state_; }
    const std::string& Folder() const { return folder_; }
    // What the system put the last failure to open or write the index down to (a full disk, a
    // read-only folder); kNone when nothing failed for such a reason.
    IndexWriteFault WriteFault() const { return writeFault_; }
    IndexConnection* MainConnection() const { return main_.get(); }
    IndexConnection* RebuildConnection() const { return rebuild_.get(); }
    // False when the open index is found damaged on the disk (SQLite's quick check finds a fault,
    // or the file cannot be read as a database); true when it is sound or cannot be looked at now
    // (another process holds it locked), so that a busy index is never taken for a damaged one.
    bool Intact();

    // How long BeginTransaction keeps trying: one try, then up to `retries` more after `pause`
    // each, and never past `retries` x `pause` in all (2999 times 100 ms, about 300 s), however
    // long each try waits on the busy timeout. Tests shorten it.
    void SetTransactionRetry(int retries, std::chrono::milliseconds pause)
    {
        beginRetries_ = retries;
        beginPause_ = pause;
    }

    bool Open() override;
    IndexConnection* BeginRebuild() override;
    bool FinishRebuild() override;
    bool BeginTransaction(IndexConnection* connection) override;
    bool CommitTransaction(IndexConnection* connection) override;
    bool BeginRead() override;
    void EndRead() override;
    bool AddFile(IndexConnection* connection, const std::string& directory,
                 const std::string& fileName, const quvo_FileAttributes& attributes) override;
    bool AddBatch(std::int64_t fileId, double clockTime, const IndexBatch& batch) override;
    bool AddMessage(std::int64_t fileId, double time, const IndexMessage& message) override;

    bool StoreStartHeader(std::int64_t fileId, const StartHeaderImage& image) override;
    bool LoadStartHeader(std::int64_t fileId, StartHeaderImage& image) override;
    bool StoreEndHeader(std::int64_t fileId, std::int32_t endpos, std::int32_t lastrdr,
                        const EndHeaderImage& image, std::int64_t check) override;
    bool LoadEndHeader(std::int64_t fileId, std::int32_t& endpos, std::int32_t& lastrdr,
                       EndHeaderImage& image, std::int64_t check) override;
    bool StoreHistoryHeader(std::int64_t fileId, const IndexHistoryHeader& header) override;
    bool LoadHistoryHeader(std::int64_t fileId, IndexHistoryHeader& header) override;
    bool StoreSegmentHeader(std::int64_t fileId, const IndexSegmentHeader& segment) override;
    bool LoadSegmentHeader(std::int64_t fileId, IndexSegmentHeader& segment) override;

    bool GetInstrumentName(std::uint32_t number, char16_t* buffer,
                           std::size_t capacity) override;
    bool GetGroupName(std::uint32_t number, std::int32_t group, char16_t* buffer,
                      std::size_t capacity) override;
    bool LoadFileHeaders(std::int64_t fileId, StartHeaderImage& start, std::int32_t& endpos,
                         std::int32_t& lastrdr, EndHeaderImage& end, std::int64_t check) override;

    bool GetFileInfo(const std::string& directory, const std::string& fileName, bool& found,
                     quvo_FileAttributes& attributes) override;
    bool UpdateChangedFile(const std::string& directory, const std::string& fileName,
                           std::int64_t lastmoddate, std::int32_t filesize) override;
    bool MarkAllFilesDeleted() override;
    bool ListFiles(std::vector<IndexFileRow>& rows) override;
    bool MarkFileDeleted(const std::string& directory, const std::string& fileName) override;
    bool UnmarkFileDeleted(const std::string& directory, const std::string& fileName) override;
    bool PurgeDeletedFiles() override;
    bool MarkAllFilesUnprocessed() override;
    bool CreateIndexes(IndexConnection* connection) override;
    std::optional<std::u16string> GetLastErrorText() override;

    std::vector<IndexInstrument> GetInstruments() override;
    std::optional<std::vector<std::int32_t>> GetGroupNumbers(const IndexInstrument& lower,
                                                             const IndexInstrument& upper) override;
    IndexQueryHandle OpenBatchQuery(const IndexInstrument& instrument, std::int32_t lowest,
                                    std::int32_t highest, std::int32_t group) override;
    IndexQueryHandle OpenMessageQuery(const IndexInstrument& instrument, std::int32_t lowest,
                                      std::int32_t highest, std::int32_t group) override;
    IndexQueryHandle RestartQuery(IndexQueryHandle query) override;
    void SetMessageCategoryMask(std::int32_t mask) override;
    IndexQueryHandle SetQueryUpperTime(double ticks) override;
    std::optional<IndexBatch> NextBatch(IndexQueryHandle query, double after,
                                        std::int32_t tickLength) override;
    std::optional<IndexMessageRecord> NextMessage(IndexQueryHandle query, double after) override;
    std::int64_t GetFileId(const std::string& path) override;
    bool FileIsCurrent(std::int64_t fileId, const std::string& path) override;
    int SearchBatchText(int mode, const std::u16string& text, std::uint16_t offset,
                        std::uint16_t maximum, std::vector<BatchTextHit>& hits) override;
    bool ProcessUnprocessedFiles(void* user, FileExtractionCallback callback) override;

private:
    IndexConnection* Pick(IndexConnection* connection) const
    {
        return connection != nullptr ? connection : main_.get();
    }
    bool CreateSchema(IndexConnection& connection);
    bool RemoveFileRecords(IndexConnection& connection, std::int64_t fileId);
    IndexQueryHandle OpenQuery(int kind, const IndexInstrument& instrument, std::int32_t lowest,
                               std::int32_t highest, std::int32_t group);
    // Ends a walk: its statement reset and its rows dropped; null ends whichever is open.
    void EndWalk(IndexQueryHandle query) override;
    void ForgetWalk();
    // Reads the open query's rows into memory once per walk; false when a step failed.
    bool WalkLoaded(IndexQueryHandle query);
    // The catalogue statement of a walk of `kind` (1 batches, 2 messages) for the selection.
    int WalkStatement(int kind) const;
    // Runs the walk's statement with the selection and hands each row to `read`; false when a
    // step failed.
    template <typename Read>
    bool ReadWalk(IndexQueryHandle query, Read read);
    bool LoadBatchWalk(IndexQueryHandle query);
    bool LoadMessageWalk(IndexQueryHandle query);
    void DiscardRebuild();

    std::string folder_;
    std::int32_t state_ = kIndexNeedsRebuild;
    IndexWriteFault writeFault_ = IndexWriteFault::kNone;  // before the connections that keep it
    std::unique_ptr<IndexConnection> main_;
    std::unique_ptr<IndexConnection> rebuild_;
    std::string indexPath_;
    std::string rebuildPath_;
    std::string markerPath_;
    int beginRetries_ = 2999;
    std::chrono::milliseconds beginPause_{100};

    // The one open batch or message query.
    IndexInstrument selection_{-1, -1, 0, 0};
    std::int32_t lowest_ = 0;
    std::int32_t highest_ = 0;
    std::int32_t group_ = 0;
    int kind_ = 0;  // 0 none, 1 batches, 2 messages
    std::int32_t categoryMask_ = -1;
    double upperTime_ = std::numeric_limits<double>::max();
    IndexQueryHandle current_ = nullptr;
    // The open walk's rows, read whole on its first step, and the next one to hand out.
    std::vector<IndexBatch> batchRows_;
    std::vector<IndexMessageRecord> messageRows_;
    std::size_t walkNext_ = 0;
    bool walkLoaded_ = false;
};

}  // namespace duskel
