// The folder's index serving the reader as its header cache.
#include "index/index_header_cache.h"

#include "index/header_images.h"

#include <limits>

namespace duskel {
namespace {

// File offsets are kept as 32-bit numbers in the index; larger ones are not cached.
bool FitsOffset(int64_t offset)
{
    // Both limits are included: 2147483647 is accepted and 2147483648 is not. StoreEndHeader
    // relies on this before its narrowing casts, which would otherwise record a different offset.
    return offset >= std::numeric_limits<int32_t>::min() &&
           offset <= std::numeric_limits<int32_t>::max();
}

}  // namespace

// Returns false both when a read is already open and when the index cannot start one. In the first
// case the open read stays with whoever began it, so reads do not nest here.
bool IndexHeaderCache::BeginLookups()
{
    if (reading_) {
        return false;
    }
    reading_ = index_.BeginRead();
    return reading_;
}

void IndexHeaderCache::EndLookups()
{
    EndRead();
}

// Harmless when no read is open. Since each store comes through here first, EndLookups may find
// the read already ended, and reading_ keeps index_.EndRead() from being called twice for one
// BeginRead().
void IndexHeaderCache::EndRead()
{
    if (reading_) {
        index_.EndRead();
        reading_ = false;
    }
}

int64_t IndexHeaderCache::GetFileId(const std::string& path)
{
    const int64_t id = index_.GetFileId(path);
    // A negative id goes back as it is, without the currency check; a known file that has changed
    // is reported as -1, so the caller sees it as not in the index.
    if (currentOnly_ && id >= 0 && !index_.FileIsCurrent(id, path)) {
        return -1;
    }
    return id;
}

bool IndexHeaderCache::LoadFileHeaders(int64_t fileId, QuvoStartHeader& start, int64_t& endPos,
                                       int64_t& lastReading, QuvoEndHeader& end, int64_t identity)
{
    StartHeaderImage startImage{};
    EndHeaderImage endImage{};
    int32_t pos = 0;
    int32_t rdr = 0;
    // The record is read into locals, so the caller's outputs stay untouched when the index has
    // nothing to load for this file and identity.
    if (!index_.LoadFileHeaders(fileId, startImage, pos, rdr, endImage, identity)) {
        return false;
    }
    start = StartHeaderFromImage(startImage);
    end = EndHeaderFromImage(endImage);
    endPos = pos;
    lastReading = rdr;
    return true;
}

bool IndexHeaderCache::LoadHistoryHeader(int64_t fileId, QuvoHistHeader& header)
{
    IndexHistoryHeader stored;
    if (!index_.LoadHistoryHeader(fileId, stored)) {
        return false;
    }
    QuvoHistHeader loaded = HistHeaderFromIndex(stored);
    if (loaded.ticksPerSecond == 0) {
        return false;  // never a decoded header: let the reader parse the file
    }
    header = std::move(loaded);
    return true;
}

bool IndexHeaderCache::LoadSegmentHeader(int64_t fileId, QuvoGroupDef& def)
{
    IndexSegmentHeader stored;
    return index_.LoadSegmentHeader(fileId, stored) && GroupDefFromIndex(stored, def);
}

bool IndexHeaderCache::StoreStartHeader(int64_t fileId, const QuvoStartHeader& start)
{
    EndRead();
    return index_.StoreStartHeader(fileId, StartHeaderToImage(start));
}

bool IndexHeaderCache::StoreEndHeader(int64_t fileId, int64_t endPos, int64_t lastReading,
                                      const QuvoEndHeader& end, int64_t identity)
{
    // The read ends even when the offsets are then refused and nothing is stored.
    EndRead();
    if (!FitsOffset(endPos) || !FitsOffset(lastReading)) {
        return false;
    }
    return index_.StoreEndHeader(fileId, static_cast<int32_t>(endPos),
                                 static_cast<int32_t>(lastReading), EndHeaderToImage(end), identity);
}

bool IndexHeaderCache::StoreHistoryHeader(int64_t fileId, const QuvoHistHeader& header)
{
    EndRead();
    return index_.StoreHistoryHeader(fileId, HistHeaderToIndex(header));
}

bool IndexHeaderCache::StoreSegmentHeader(int64_t fileId, const QuvoGroupDef& def)
{
    EndRead();
    return index_.StoreSegmentHeader(fileId, GroupDefToIndex(def));
}

}  // namespace duskel
