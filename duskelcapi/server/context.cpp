// Context dispatcher: the kept reply, the opcode table, folder and index, instrument and group
// lists, modes, and the directory watch of a context.
#include "server/context.h"

#include "index/sqlite_index.h"
#include "protocol/records.h"
#include "server/folder_scan.h"
#include "index/file_access_source.h"

#include <algorithm>
#include <cstring>

namespace duskel::server {

Context::Context(ContextList& list, std::uint32_t id, std::uint8_t kind, std::uint32_t key)
    : list_(list), id_(id), kind_(kind), key_(key)
{
}

Context::~Context()
{
    CloseRead();
    // The watch must be gone before the counter it writes is freed, whatever CloseRead did.
    watch_.Stop();
    currentHeaderCache_.reset();
    headerCache_.reset();
    holder_.reset();
}

void Context::Dispatch(const Request& req, std::uint8_t* reply, std::size_t capacity)
{
    if (!kept_.empty()) {
        if (req.opcode() == wire::op::kReread) {
            if (!wire::CopyKeptReply(kept_, reply, capacity)) {
                // The client did not grow its buffer enough: tell it again what is needed.
                std::memset(reply, 0, wire::kReplyHeaderSize);
                reply[wire::kRepStatus] = wire::status::kReplyTooLarge;
                wire::PutU24(reply + wire::kRepKeptSize, static_cast<std::uint32_t>(kept_.size()));
                return;
            }
            kept_.clear();
            kept_.shrink_to_fit();
            return;
        }
        kept_.clear();
        kept_.shrink_to_fit();
    }

    wire::ReplyWriter out(reply, capacity);
    switch (req.opcode()) {
    case wire::op::kPing:
        break;
    case wire::op::kReread:
        out.SetStatus(wire::status::kBadRequest);
        break;
    case wire::op::kSetDirectory:
        SetFolder(req, out);
        break;
    case wire::op::kInstrumentNumbers:
        InstrumentNumbers(out, false);
        break;
    case wire::op::kSetInstrumentNumber:
        CloseRead();
        sel_.inst1 = static_cast<std::int32_t>(req.U24(wire::kReqArgs));
        sel_.inst2 = -1;
        sel_.procr = 0;
        sel_.redundancy = 0;
        break;
    case wire::op::kSeriesNumbers:
        SeriesNumbers(out);
        break;
    case wire::op::kMaxSeries:
        out.SetResultByte(4, 153);
        break;
    case wire::op::kSelectSeries:
        CloseRead();
        sel_.highestSeries = req.Byte(wire::kReqArgs);
        sel_.lowestSeries = req.Byte(wire::kReqArgs + 1);
        break;
    case wire::op::kGroupNumbers:
        GroupNumbers(out);
        break;
    case wire::op::kOpen:
    case wire::op::kOpenForMessages:
    case wire::op::kOpenForBatches:
        Open(req, out);
        break;
    case wire::op::kClose:
        CloseRead();
        break;
    case wire::op::kDirection:
        modes_.direction = req.Byte(wire::kReqArgs);
        break;
    case wire::op::kInterval:
        modes_.interval = req.Time(wire::kReqArgs);
        break;
    case wire::op::kMessageMode:
        modes_.messageMode = static_cast<duskel_message_mode>(req.I32(wire::kReqArgs));
        ApplyMessageMode();
        break;
    case wire::op::kTraceMode:
        modes_.samplesMode = req.I32(wire::kReqArgs);
        modes_.minmax = modes_.samplesMode == DUSKEL_TRACE_MINMAX;
        break;
    case wire::op::kGetEarliest:
    case wire::op::kGetEarliestSamePoints:
    case wire::op::kGetLatest:
        Refresh();
        out.SetResultTime(4, req.opcode() == wire::op::kGetEarliest          ? earliest_
                             : req.opcode() == wire::op::kGetEarliestSamePoints ? earliestSame_
                                                                                : latest_);
        break;
    case wire::op::kGetPtime:
        out.SetResultTime(4, cur_.ptime);
        break;
    case wire::op::kSetEarliest:
        PlaceAtStart(out);
        break;
    case wire::op::kSetLatest:
        PlaceAtEnd(out);
        break;
    case wire::op::kSetPtime:
        PlaceAtTime(req, out);
        break;
    case wire::op::kTimeFromPtime:
        TimeFromPtime(req, out);
        break;
    case wire::op::kReopen:
        if (state_ > kStateSuspended) {
            Suspend();
        }
        Activate(out, false);
        break;
    case wire::op::kSuspend:
        Suspend();
        break;
    case wire::op::kResume:
        Activate(out, false);
        break;
    case wire::op::kGroupDefinition:
        GroupDefinition(out);
        break;
    case wire::op::kSegmentHeader:
        SegmentHeader(out);
        break;
    case wire::op::kPointHeader:
        PointHeader(req, out, false);
        break;
    case wire::op::kPointHeaderPart2:
        PointHeader(req, out, true);
        break;
    case wire::op::kNextItem:
        ReadItem(out);
        break;
    case wire::op::kNextItems:
        ReadItems(req, out);
        break;
    case wire::op::kHistorySummary:
        HistorySummary(out);
        break;
    case wire::op::kMessageFilter:
        modes_.messageFilter = req.I32(wire::kReqArgs);
        ApplyMessageFilter();
        if (HasIndex()) {
            holder_->index->SetMessageCategoryMask(modes_.messageFilter);
        }
        break;
    case wire::op::kNextMessage:
        NextMessage(req, out);
        break;
    case wire::op::kPtimeMinusDuration:
        PtimeMinusDuration(req, out);
        break;
    case wire::op::kFileSetFlag:
        Refresh();
        out.SetResultByte(4, fileSetFlag_);
        break;
    case wire::op::kBatchFlag:
        modes_.batchFlag = req.I32(wire::kReqArgs);
        ApplyBatchFlag();
        break;
    case wire::op::kNextBatch:
        NextBatch(req, out);
        break;
    case wire::op::kHistoryHeader:
        HistoryHeader(out);
        break;
    case wire::op::kNextSegment:
        NextSegment(out);
        break;
    case wire::op::kSetInstrument:
        CloseRead();
        sel_.inst1 = req.I32(wire::kReqArgs);
        sel_.inst2 = req.I32(wire::kReqArgs + 4);
        sel_.procr = req.Byte(wire::kReqArgs + 8);
        sel_.redundancy = req.Byte(wire::kReqArgs + 9);
        break;
    case wire::op::kInstruments:
        InstrumentNumbers(out, true);
        break;
    case wire::op::kPtimeFromTime:
        PtimeFromTime(req, out);
        break;
    case wire::op::kPtimesFromTime:
        PtimesFromTime(req, out);
        break;
    case wire::op::kInstrumentName:
        InstrumentName(req, out);
        break;
    case wire::op::kFileInfo:
        FileInfo(req, out);
        break;
    case wire::op::kSearchText:
        SearchText(req, out);
        break;
    default:
        out.SetStatus(wire::status::kBadRequest);
        break;
    }
    kept_ = out.Finish();
}

// ---- Folder, index and directory watch ---------------------------------------------------

void Context::SetFolder(const Request& req, wire::ReplyWriter& out)
{
    CloseRead();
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
    EndQuery();
    currentHeaderCache_.reset();
    headerCache_.reset();
    holder_.reset();

    // Every index update, the first one included, runs under the system-wide lock: another
    // process may be building the same folder's index at this moment.
    IndexerLockScope lock(indexerLock_, kIndexerLockWait);
    if (!lock.ok()) {
        return;
    }
    std::optional<IndexScan> scan = ScanFolder(folder_);
    auto holder = std::make_unique<IndexHolder>();
    holder->makeFileAccess = MakeFileAccessSource;
    auto index = std::make_unique<QuvoSqliteIndex>(folder_);
    if (!UpdateIndex(std::move(index), folder_, *holder, std::move(scan))) {
        out.SetStatus(wire::status::kNotFound);
        return;
    }
    holder_ = std::move(holder);
    headerCache_ = std::make_unique<IndexHeaderCache>(*holder_->index);
    currentHeaderCache_ = std::make_unique<IndexHeaderCache>(*holder_->index, true);
}

void Context::Refresh()
{
    if (fileSet_ == nullptr) {
        return;
    }
    // A watch that ended without being asked because of another context's stop file in the same
    // folder would leave this context blind to new data: start it again and look once. (A watch
    // that ended because the folder went away is not restarted on every read.)
    if (watch_.EndedUnasked() && watch_.ExitCode() == 0) {
        StartWatch();
        changes_.fetch_add(1);
    }
    const std::int32_t seen = changes_.load();
    if (seen == refreshed_) {
        return;
    }
    IndexerLockScope lock(indexerLock_, kIndexerLockWait);
    if (!lock.ok()) {
        return;
    }
    RefreshFileSet();
    // Sample readers of the set may stand on a slice that was just read again; they are rebuilt
    // at their position by the next read.
    for (const auto& c : list_.contexts()) {
        if (c->fileSet() == fileSet_ && c->state() == kStateReading) {
            c->Park();
        }
    }
    if (HasIndex()) {
        (void)RefreshIndex(*holder_, ScanFolder(folder_));
    }
    refreshed_ = seen;
    ++refreshes_;
}

void Context::StartWatch()
{
    watch_.Stop();
    changes_ = 0;
    refreshed_ = 0;
    (void)indexerLock_.Open();
    WatchedGroup group;
    group.inst1 = setKey_.inst1;
    group.inst2 = setKey_.inst2;
    group.procr = setKey_.procr;
    group.redundancy = setKey_.redundancy;
    group.lowestSeries = setKey_.lowestSeries;
    group.highestSeries = setKey_.highestSeries;
    group.group = setKey_.group;
    // A watch that does not report within the wait is left to come up on its own; reads then
    // refresh once it counts.
    (void)watch_.Start(folder_, group, &changes_);
}

void Context::StopWatch()
{
    watch_.Stop();
}

// ---- Instruments, series and groups ------------------------------------------------------

void Context::InstrumentNumbers(wire::ReplyWriter& out, bool full)
{
    std::vector<duskel_instr> instruments;
    if (HasIndex()) {
        Refresh();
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

namespace {

ScanFilter InstrumentFilter(std::int32_t inst1, std::int32_t inst2, std::uint8_t procr, std::uint8_t redundancy)
{
    ScanFilter filter;
    filter.byInstrument = true;
    filter.inst1 = inst1;
    filter.inst2 = inst2;
    filter.procr = procr;
    filter.redundancy = redundancy;
    return filter;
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

void Context::SeriesNumbers(wire::ReplyWriter& out)
{
    std::optional<IndexScan> scan = ScanFolder(folder_, InstrumentFilter(sel_.inst1, sel_.inst2, sel_.procr, sel_.redundancy));
    if (!scan) {
        out.SetStatus(wire::status::kNoMemory);
        return;
    }
    wire::EncodeByteList(out, AsBytes(DistinctSeries(*scan)));
}

void Context::GroupNumbers(wire::ReplyWriter& out)
{
    if (HasIndex()) {
        Refresh();
        const duskel_instr selection{sel_.inst1, sel_.inst2, sel_.procr, sel_.redundancy};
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
    ScanFilter filter = InstrumentFilter(sel_.inst1, sel_.inst2, sel_.procr, sel_.redundancy);
    filter.bySeries = true;
    filter.lowestSeries = sel_.lowestSeries;
    filter.highestSeries = sel_.highestSeries;
    std::optional<IndexScan> scan = ScanFolder(folder_, filter);
    if (!scan) {
        out.SetStatus(wire::status::kNoMemory);
        return;
    }
    wire::EncodeByteList(out, AsBytes(DistinctGroups(*scan)));
}

}  // namespace duskel::server
