// The extraction's record source over the reader's file access: one file of a folder opened as
// a slice of its file set and walked forward for its batches and messages.
#include "index/file_access_source.h"

#include "index/header_images.h"
#include "index/index_header_cache.h"
#include "reader/quvo_file_access.h"

namespace duskel {
namespace {

class FileAccessSource final : public HistoryRecordSource {
public:
    int OpenFile(const quvo_FileAttributes& a, QuvoIndex& index, const std::string& indexFolder,
                 const std::string& path, ExtractedSlice& out) override
    {
        if (cacheIndex_ != &index) {
            // A set built with another index's cache would store headers into that index.
            access_ = std::make_unique<QuvoFileAccess>();
            cache_ = std::make_unique<IndexHeaderCache>(index);
            cacheIndex_ = &index;
        }
        const QuvoInstrumentKey key{a.inst1, a.inst2, a.procr, a.redundancy};
        if (access_->OpenFileByPath(indexFolder, key, a.groupno, path, cache_.get()) != 0) {
            return 1;
        }
        const QuvoSlice* slice = access_->Slice();
        const QuvoFileSet* set = access_->Set();
        out = ExtractedSlice{};
        out.start = slice->start;
        out.end = slice->end;
        out.shift = slice->shift;
        if (set != nullptr && set->hist) {
            out.baseYear = set->hist->baseYear;
            out.ticksPerSecond = set->hist->ticksPerSecond;
        }
        if (slice->openingBatch) {
            out.openingBatch = *slice->openingBatch;
        }
        return 0;
    }

    int NextItem(ExtractedItem& out) override
    {
        const int rc = access_->NextScanItem();
        const QuvoItem& item = access_->Item();
        out.time = item.time;
        if (item.messageCount > 0 && !item.messages.empty()) {
            const QuvoMessage& m = item.messages.front();
            IndexMessage message;
            message.tixhead = m.tixhead;
            message.recoffset = static_cast<std::int32_t>(m.recoffset);
            message.category = m.category;
            message.raw = m.raw;
            out.messages.push_back(std::move(message));
        }
        out.batches = item.batches;
        // Every forward step that succeeds delivers a sample or a message; one that delivered
        // neither was held back by its limit, consumed nothing and would repeat for ever.
        if (rc == kQuvoOk && item.samples == 0 && item.messageCount == 0) {
            return kQuvoEndOfData;
        }
        return rc;
    }

    void CloseFile() override {}

private:
    std::unique_ptr<QuvoFileAccess> access_;
    std::unique_ptr<IndexHeaderCache> cache_;
    const QuvoIndex* cacheIndex_ = nullptr;
};

}  // namespace

std::unique_ptr<HistoryRecordSource> MakeFileAccessSource()
{
    return std::make_unique<FileAccessSource>();
}

std::optional<IndexScan> ScanForIndex(const std::string& folder)
{
    std::vector<QuvoFileEntry> entries;
    if (ScanDirectory(folder, QuvoFileFilter{}, entries) != 0) {
        return std::nullopt;
    }
    return entries;  // the listing's entries are the scan's
}

}  // namespace duskel
