// The folder's index as the reader's header cache: the reader's header records go in and out
// of the index as the images of header_images.h.
#pragma once

#include "index/quvo_index.h"
#include "reader/quvo_slice.h"

namespace duskel {

class IndexHeaderCache final : public QuvoHeaderCache {
public:
    // `index` must outlive the cache. With `currentOnly` the cache knows only files that are as
    // the index last saw them; for any other the reader parses the file (and stores nothing).
    explicit IndexHeaderCache(QuvoIndex& index, bool currentOnly = false)
        : index_(index), currentOnly_(currentOnly)
    {
    }

    int64_t GetFileId(const std::string& path) override;
    bool LoadFileHeaders(int64_t fileId, QuvoStartHeader& start, int64_t& endPos,
                         int64_t& lastReading, QuvoEndHeader& end, int64_t identity) override;
    bool LoadHistoryHeader(int64_t fileId, QuvoHistHeader& header) override;
    bool LoadSegmentHeader(int64_t fileId, QuvoGroupDef& def) override;
    bool StoreStartHeader(int64_t fileId, const QuvoStartHeader& start) override;
    bool StoreEndHeader(int64_t fileId, int64_t endPos, int64_t lastReading,
                        const QuvoEndHeader& end, int64_t identity) override;
    bool StoreHistoryHeader(int64_t fileId, const QuvoHistHeader& header) override;
    bool StoreSegmentHeader(int64_t fileId, const QuvoGroupDef& def) override;
    // A store ends the read first, so that a header goes in on its own as it did without one
    // and no write lock is held over the rest of the set; the lookups after it run singly.
    bool BeginLookups() override;
    void EndLookups() override;

private:
    // Ends the read of the lookups, if one is open.
    void EndRead();

    QuvoIndex& index_;
    bool currentOnly_;
    bool reading_ = false;  // a read of BeginLookups is open
};

}  // namespace duskel
