// The folder of a context: its index and header caches, the batch walk, and the queries about
// the folder's instruments, series, groups, instrument names and batch texts.
#include "server/context_folder.h"

#include "index/file_access_source.h"
#include "index/sqlite_index.h"
#include "protocol/diagnostics.h"
#include "server/context_read.h"
#include "server/folder_scan.h"
#include "server/index_place.h"

#include <algorithm>

namespace duskel::server {
namespace {

ScanFilter InstrumentFilter(const Selection& sel)
{
    ScanFilter filter;
    filter.byInstrument = true;
    filter.inst1 = sel.inst1;
    filter.inst2 = sel.inst2;
    filter.procr = sel.procr;
    filter.redundancy = sel.redundancy;
    return filter;
}

duskel_instr Instrument(const Selection& sel)
{
    return duskel_instr{sel.inst1, sel.inst2, sel.procr, sel.redundancy};
}

std::vector<std::uint8_t> AsBytes(const std::vector<std::int32_t>& values)
{
    std::vector<std::uint8_t> bytes;
    bytes.reserve(values.size());
    for (const std::int32_t v : values) {
        bytes.push_back(static_cast<std::uint8_t>(v));
    }
    return bytes;
}

}  // namespace

FolderIndex::~FolderIndex()
{
    DropIndex();
}

void FolderIndex::DropIndex()
{
    EndBatchWalk();
    currentHeaderCache_.reset();
    headerCache_.reset();
    holder_.reset();
    indexFolder_.clear();
    if (!scratchFolder_.empty()) {
        indexerLock_.Close();
        RemovePrivateIndexFolder(scratchFolder_);
        scratchFolder_.clear();
    }
}

// ---- Folder and index ---------------------------------------------------------------------

void FolderIndex::SetFolder(const Request& req, wire::ReplyWriter& out)
{
    // A path travels as one unit per character; the format allows 256 of them.
    if (req.payload.size() > 2 * wire::kMaxRequestTextUnits) {
        out.SetStatus(wire::status::kNoMemory);
        return;
    }
    std::string folder = wire::DecodePathPayload(req.payload);
    if (folder.find('\0') != std::string::npos) {
        out.SetStatus(wire::status::kNotFound);
        return;
    }
    folder_ = folder.empty() ? std::string(".") : std::move(folder);
    DropIndex();

    // Every index update, the first one included, runs under the lock of the index, and every wait
    // of this request shares one bound: another process may be building the same index now.
    const auto deadline = IndexWaitClock::now() + IndexerLockWait();
    indexerLock_.Close();  // a new selection is a new request, with a wait of its own
    indexerLock_.SetFolder(folder_);
    // A folder this user may not write in, or whose lock file is no plain file (something planted
    // there, which would leave every reader unguarded and racing the others), has its index kept
    // in this user's cache folder under a lock of its own. The recording is read all the same.
    std::string place;
    if (!indexerLock_.Open() && indexerLock_.Unusable()) {
        place = PrivatePlace();
    }
    Update update = UpdateAt(place, deadline, out);
    if (update == Update::NotWritable && place.empty()) {
        // The lock file was there (made by another user who indexed before), but not the index.
        if (place = PrivatePlace(); !place.empty()) {
            out.SetStatus(wire::status::kOk);
            update = UpdateAt(place, deadline, out);
        }
    }
    if (update == Update::Done && !place.empty()) {
        Diagnostic("QUVO The history folder " + folder_ + " cannot take its index; it is kept in " + place + "\n");
    }
}

std::string FolderIndex::PrivatePlace()
{
    if (const std::optional<std::string> cached = CachedIndexFolder(IndexCacheRoot(), folder_)) {
        indexerLock_.SetFolder(*cached, folder_);
        if (indexerLock_.Open()) {
            return *cached;
        }
    }
    // No cache folder to keep it in: one of this process alone, used by no one else, removed when
    // the folder is left.
    if (const std::optional<std::string> scratch = MakePrivateIndexFolder()) {
        scratchFolder_ = *scratch;
        indexerLock_.SetFolder(*scratch, folder_);
        (void)indexerLock_.Open();
        return *scratch;
    }
    indexerLock_.SetFolder(folder_);
    return {};
}

FolderIndex::Update FolderIndex::UpdateAt(const std::string& place, IndexWaitClock::time_point deadline,
                                          wire::ReplyWriter& out)
{
    IndexerLockScope lock(indexerLock_, deadline);
    if (!lock.ok()) {
        return Update::Failed;  // read without its index; the wait said why
    }
    std::optional<IndexScan> scan = ScanFolder(folder_);
    auto holder = std::make_unique<IndexHolder>();
    holder->makeFileAccess = MakeFileAccessSource;
    auto index = std::make_unique<QuvoSqliteIndex>(folder_, place);
    // A process that writes the index without taking the lock (an older program) is waited for
    // within what is left of the request's one bound.
    constexpr std::chrono::milliseconds kPause{100};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - IndexWaitClock::now());
    index->SetTransactionRetry(static_cast<int>(std::max<std::int64_t>(0, left / kPause)), kPause);
    if (!UpdateIndex(std::move(index), folder_, *holder, std::move(scan))) {
        // A full disk, a read-only folder or a share that stopped answering is for the user to
        // mend, not a fault of the files: the caller is told which.
        const auto* sqlite = dynamic_cast<const QuvoSqliteIndex*>(holder->index.get());
        const IndexWriteFault fault = sqlite != nullptr ? sqlite->WriteFault() : IndexWriteFault::kNone;
        out.SetStatus(holder->noAnswer                         ? wire::status::kNoAnswer
                      : fault == IndexWriteFault::kNoSpace       ? wire::status::kIndexNoSpace
                      : fault == IndexWriteFault::kNotWritable ? wire::status::kIndexNotWritable
                                                               : wire::status::kNotFound);
        return !holder->noAnswer && fault == IndexWriteFault::kNotWritable ? Update::NotWritable : Update::Failed;
    }
    holder_ = std::move(holder);
    headerCache_ = std::make_unique<IndexHeaderCache>(*holder_->index);
    currentHeaderCache_ = std::make_unique<IndexHeaderCache>(*holder_->index, true);
    indexFolder_ = place.empty() ? folder_ : place;
    return Update::Done;
}

void FolderIndex::RefreshIndex()
{
    if (HasIndex()) {
        (void)duskel::RefreshIndex(*holder_, ScanFolder(folder_));
    }
}

QuvoHeaderCache* FolderIndex::HeaderCache(bool current)
{
    if (!HasIndex()) {
        return nullptr;
    }
    return current ? currentHeaderCache_.get() : headerCache_.get();
}

FileSetKey FolderIndex::ResolveKey(const Selection& sel) const
{
    // The letters are resolved below.
    FileSetKey key{sel.inst1, sel.inst2, 0, 0, sel.lowestSeries, sel.highestSeries, sel.group, folder_};
    // Letters arrive as bytes: 255 is a name without that letter. A selection by instrument
    // number carries no letters at all (0); it means the instrument's files whether their names
    // carry the letter X or none, so it takes whichever the folder has, X first.
    auto resolve = [](std::uint8_t selected, const std::vector<std::int32_t>& present) -> std::int32_t {
        if (selected == 255) {
            return -1;
        }
        if (selected != 0) {
            return selected;
        }
        const bool hasX = std::find(present.begin(), present.end(), 0) != present.end();
        const bool hasNone = std::find(present.begin(), present.end(), -1) != present.end();
        return (!hasX && hasNone) ? -1 : 0;
    };
    std::vector<std::int32_t> procrs;
    std::vector<std::int32_t> redundancies;
    if (sel.procr == 0 || sel.redundancy == 0) {
        if (std::optional<IndexScan> scan = ScanFolder(folder_, InstrumentFilter(sel))) {
            for (const IndexScanEntry& e : *scan) {
                if (e.groupno == sel.group) {
                    procrs.push_back(e.procr);
                    redundancies.push_back(e.redundancy);
                }
            }
        }
    }
    key.procr = resolve(sel.procr, procrs);
    key.redundancy = resolve(sel.redundancy, redundancies);
    return key;
}

// ---- Batch walk ---------------------------------------------------------------------------

void FolderIndex::OpenBatchWalk(const Selection& sel)
{
    if (!HasIndex()) {
        return;
    }
    holder_->index->SetMessageCategoryMask(-1);
    query_ = holder_->index->OpenBatchQuery(Instrument(sel), sel.lowestSeries, sel.highestSeries, sel.group);
}

void FolderIndex::EndBatchWalk()
{
    if (query_ != nullptr && HasIndex()) {
        holder_->index->EndWalk(query_);
    }
    query_ = nullptr;
}

void FolderIndex::RestartBatchWalk()
{
    if (Walking()) {
        query_ = holder_->index->RestartQuery(query_);
    }
}

void FolderIndex::SetWalkUpperTime(double tick)
{
    if (Walking()) {
        query_ = holder_->index->SetQueryUpperTime(tick);
    }
}

void FolderIndex::NextBatch(double limit, std::int32_t tickLength, wire::ReplyWriter& out)
{
    std::optional<IndexBatch> batch = holder_->index->NextBatch(query_, limit, tickLength);
    if (!batch) {
        out.SetStatus(wire::status::kEndBackward);
        return;
    }
    wire::EncodeBatchRecord(out, ToWireBatch(*batch, batch->time));
}

void FolderIndex::SetMessageFilter(std::int32_t filter)
{
    if (HasIndex()) {
        holder_->index->SetMessageCategoryMask(filter);
    }
}

// ---- Instruments, series and groups ------------------------------------------------------

void FolderIndex::InstrumentNumbers(wire::ReplyWriter& out, bool full)
{
    std::vector<duskel_instr> instruments;
    if (HasIndex()) {
        instruments = holder_->index->GetInstruments();
    } else {
        std::optional<IndexScan> scan = ScanFolder(folder_);
        if (!scan) {
            out.SetStatus(wire::status::kNoMemory);
            return;
        }
        instruments = server::DistinctInstruments(*scan);
    }
    if (full) {
        std::vector<wire::InstrumentEntry> entries;
        entries.reserve(instruments.size());
        for (const duskel_instr& i : instruments) {
            entries.push_back({i.inst1, i.inst2, i.procr, i.redundancy});
        }
        wire::EncodeInstruments(out, entries);
        return;
    }
    std::vector<std::uint32_t> numbers;
    for (const duskel_instr& i : instruments) {
        if (i.inst2 == -1) {
            numbers.push_back(static_cast<std::uint32_t>(i.inst1));
        }
    }
    wire::EncodeInstrumentNumbers(out, numbers);
}

void FolderIndex::SeriesNumbers(const Selection& sel, wire::ReplyWriter& out)
{
    std::optional<IndexScan> scan = ScanFolder(folder_, InstrumentFilter(sel));
    if (!scan) {
        out.SetStatus(wire::status::kNoMemory);
        return;
    }
    wire::EncodeByteList(out, AsBytes(DistinctSeries(*scan)));
}

void FolderIndex::GroupNumbers(const Selection& sel, wire::ReplyWriter& out)
{
    if (HasIndex()) {
        const duskel_instr selection = Instrument(sel);
        std::optional<std::vector<std::int32_t>> groups = holder_->index->GetGroupNumbers(selection, selection);
        if (!groups || groups->empty()) {
            out.SetStatus(wire::status::kNoMemory);
            return;
        }
        std::vector<std::int32_t> values(groups->begin() + 1, groups->end());
        std::sort(values.begin(), values.end());
        wire::EncodeByteList(out, AsBytes(values));
        return;
    }
    ScanFilter filter = InstrumentFilter(sel);
    filter.bySeries = true;
    filter.lowestSeries = sel.lowestSeries;
    filter.highestSeries = sel.highestSeries;
    std::optional<IndexScan> scan = ScanFolder(folder_, filter);
    if (!scan) {
        out.SetStatus(wire::status::kNoMemory);
        return;
    }
    wire::EncodeByteList(out, AsBytes(DistinctGroups(*scan)));
}

// ---- Index-only requests ------------------------------------------------------------------

void FolderIndex::InstrumentName(const Request& req, wire::ReplyWriter& out)
{
    if (!HasIndex()) {
        out.SetStatus(wire::status::kNotFound);
        return;
    }
    std::array<char16_t, kIndexNameUnits> name{};
    if (!holder_->index->GetInstrumentName(req.U32(wire::kReqArgs), name.data(), name.size())) {
        out.SetStatus(wire::status::kUnknownHandle);
        return;
    }
    name.back() = u'\0';
    out.Text(std::u16string_view(name.data()));
}

void FolderIndex::SearchText(const Request& req, wire::ReplyWriter& out)
{
    if (!HasIndex()) {
        out.SetStatus(wire::status::kBadRequest);
        return;
    }
    if (req.payload.size() > 2 * wire::kMaxRequestTextUnits) {
        out.SetStatus(wire::status::kNoMemory);
        return;
    }
    const std::u16string text = wire::DecodeTextPayload(req.payload);
    if (text.empty()) {
        out.SetStatus(wire::status::kUnknownHandle);
        return;
    }
    const std::uint16_t maximum = req.U16(wire::kReqArgs + 6);
    std::vector<BatchTextHit> found;
    const int count = holder_->index->SearchBatchText(static_cast<int>(req.U32(wire::kReqArgs)), text,
                                                      req.U16(wire::kReqArgs + 4), maximum, found);
    std::vector<wire::SearchHit> hits;
    hits.reserve(found.size());
    for (const BatchTextHit& h : found) {
        wire::SearchHit hit;
        hit.word = static_cast<std::uint32_t>(h.reserved1);
        hit.ptime = h.ptime;
        hit.clockTime = h.clock_time;
        hit.endPtime = h.endptime;
        hit.endClockTime = h.endclock_time;
        hit.actionedby = h.actionedby;
        hit.endActionedby = h.endactionedby.value_or(u"");
        hit.fieldDesc = h.fielddesc;
        hit.fieldValue = h.fielddata;
        hit.inst1 = h.inst1;
        hit.inst2 = h.inst2;
        hit.procr = h.procr;
        hit.redundancy = h.redundancy;
        hit.groupno = h.groupno;
        hit.instrument.assign(h.instrumentname.data(),
                              std::find(h.instrumentname.begin(), h.instrumentname.end(), u'\0'));
        hit.groupname.assign(h.groupname.data(), std::find(h.groupname.begin(), h.groupname.end(), u'\0'));
        hits.push_back(std::move(hit));
    }
    wire::EncodeSearchHits(out, count, hits, maximum != 0);
}

}  // namespace duskel::server
