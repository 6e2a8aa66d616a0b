// A context: the dispatch of its requests over its parts (folder and index, read cursor, set
// queries), the file set through its states, and the directory watch.
#include "server/context.h"

#include "server/file_sets.h"
#include "server/folder_scan.h"

#include <cstring>
#include <optional>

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
        CloseRead();
        folder_.SetFolder(req, out);
        break;
    case wire::op::kInstrumentNumbers:
        if (HasIndex()) {
            Refresh();
        }
        folder_.InstrumentNumbers(out, false);
        break;
    case wire::op::kSetInstrumentNumber:
        CloseRead();
        sel_.inst1 = static_cast<std::int32_t>(req.U24(wire::kReqArgs));
        sel_.inst2 = -1;
        sel_.procr = 0;
        sel_.redundancy = 0;
        break;
    case wire::op::kSeriesNumbers:
        folder_.SeriesNumbers(sel_, out);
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
        if (HasIndex()) {
            Refresh();
        }
        folder_.GroupNumbers(sel_, out);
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
        queries_.SetTime(req.opcode(), out);
        break;
    case wire::op::kGetPtime:
        out.SetResultTime(4, cursor_.ptime());
        break;
    case wire::op::kSetEarliest:
        (void)cursor_.PlaceAtStart(out);
        break;
    case wire::op::kSetLatest:
        if (cursor_.PlaceAtEnd(out)) {
            folder_.RestartBatchWalk();
        }
        break;
    case wire::op::kSetPtime:
        if (cursor_.PlaceAtTime(req, out)) {
            folder_.SetWalkUpperTime(queries_.clock().Tick(req.Time(wire::kReqArgs)));
        }
        break;
    case wire::op::kTimeFromPtime:
        Refresh();
        queries_.TimeFromPtime(req, out);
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
        if (cursor_.ReadyToStep(out)) {
            queries_.GroupDefinition(cursor_.GroupDef(), out);
        }
        break;
    case wire::op::kSegmentHeader:
        if (cursor_.ReadyToStep(out)) {
            queries_.SegmentHeader(cursor_.GroupDef(), out);
        }
        break;
    case wire::op::kPointHeader:
        if (cursor_.ReadyToStep(out)) {
            queries_.PointHeader(cursor_.GroupDef(), req, out, false);
        }
        break;
    case wire::op::kPointHeaderPart2:
        if (cursor_.ReadyToStep(out)) {
            queries_.PointHeader(cursor_.GroupDef(), req, out, true);
        }
        break;
    case wire::op::kNextItem:
        cursor_.ReadItem(out);
        break;
    case wire::op::kNextItems:
        cursor_.ReadItems(req, out);
        break;
    case wire::op::kHistorySummary:
        Refresh();
        queries_.HistorySummary(out);
        break;
    case wire::op::kMessageFilter:
        modes_.messageFilter = req.I32(wire::kReqArgs);
        cursor_.ApplyFilter();
        folder_.SetMessageFilter(modes_.messageFilter);
        break;
    case wire::op::kNextMessage:
        cursor_.NextMessage(req, out);
        break;
    case wire::op::kPtimeMinusDuration:
        Refresh();
        queries_.PtimeMinusDuration(req, out);
        break;
    case wire::op::kFileSetFlag:
        Refresh();
        queries_.FileSetFlag(out);
        break;
    case wire::op::kBatchFlag:
        modes_.batchFlag = req.I32(wire::kReqArgs);
        cursor_.ApplyBatchFlag();
        break;
    case wire::op::kNextBatch:
        NextBatch(req, out);
        break;
    case wire::op::kHistoryHeader:
        if (cursor_.ReadyToStep(out)) {
            queries_.HistoryHeader(out);
        }
        break;
    case wire::op::kNextSegment:
        cursor_.NextSegment(out);
        break;
    case wire::op::kSetInstrument:
        CloseRead();
        sel_.inst1 = req.I32(wire::kReqArgs);
        sel_.inst2 = req.I32(wire::kReqArgs + 4);
        sel_.procr = req.Byte(wire::kReqArgs + 8);
        sel_.redundancy = req.Byte(wire::kReqArgs + 9);
        break;
    case wire::op::kInstruments:
        if (HasIndex()) {
            Refresh();
        }
        folder_.InstrumentNumbers(out, true);
        break;
    case wire::op::kPtimeFromTime:
        Refresh();
        queries_.PtimeFromTime(req, out);
        break;
    case wire::op::kPtimesFromTime:
        Refresh();
        queries_.PtimesFromTime(req, out);
        break;
    case wire::op::kInstrumentName:
        folder_.InstrumentName(req, out);
        break;
    case wire::op::kFileInfo:
        queries_.FileInfo(req, out);
        break;
    case wire::op::kFileEnds:
        queries_.FileEnds(req, out);
        break;
    case wire::op::kBadFiles:
        queries_.BadFiles(out);
        break;
    case wire::op::kSearchText:
        if (HasIndex()) {
            CloseRead();
        }
        folder_.SearchText(req, out);
        break;
    default:
        out.SetStatus(wire::status::kBadRequest);
        break;
    }
    kept_ = out.Finish();
}

// ---- Requests that need the parts together ------------------------------------------------

void Context::NextBatch(const Request& req, wire::ReplyWriter& out)
{
    if (!cursor_.ReadyToStep(out)) {
        return;
    }
    const double limit = queries_.clock().Tick(req.Time(wire::kReqArgs));
    if (folder_.Walking()) {
        folder_.NextBatch(limit, queries_.clock().length, out);
        return;
    }
    cursor_.NextBatch(limit, out);
}

// ---- Directory watch ----------------------------------------------------------------------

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
    // The lock guards the index: a folder read without one (its index update gave up, or was
    // ended) refreshes its files without waiting for anyone.
    std::optional<IndexerLockScope> lock;
    if (folder_.HasIndex()) {
        lock.emplace(folder_.lock(), IndexWaitClock::now() + IndexerLockWait());
        if (!lock->ok()) {
            return;
        }
    }
    RefreshFileSet();
    // Sample readers of the set may stand on a slice that was just read again; they are rebuilt
    // at their position by the next read.
    ParkReadersOnSet(nullptr);
    folder_.RefreshIndex();
    refreshed_ = seen;
    ++refreshes_;
}

void Context::StartWatch()
{
    watch_.Stop();
    changes_ = 0;
    refreshed_ = 0;
    (void)folder_.lock().Open();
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
    (void)watch_.Start(folder_.folder(), group, &changes_);
}

// ---- Open, activate, suspend, park, close -------------------------------------------------

void Context::Open(const Request& req, wire::ReplyWriter& out)
{
    CloseRead();
    const std::uint8_t opcode = req.opcode();
    bool withIndex = true;
    if (opcode == wire::op::kOpen) {
        if (modes_.samplesMode == 0) {
            modes_.samplesMode = 1;
        }
        modes_.batchesMode = 0;
        modes_.pointLimit = static_cast<std::int32_t>(req.U16(wire::kReqArgs + 2)) - 1;
        modes_.altTimes = (req.Byte(wire::kReqArgs + 4) & 1) != 0;
        withIndex = false;
    } else if (opcode == wire::op::kOpenForMessages) {
        modes_.samplesMode = 0;
        modes_.batchesMode = 0;
        modes_.altTimes = false;
    } else {
        modes_.samplesMode = 0;
        modes_.batchesMode = 1;
        modes_.altTimes = false;
    }
    sel_.group = req.Byte(wire::kReqArgs);
    if (opcode == wire::op::kOpenForBatches) {
        folder_.OpenBatchWalk(sel_);
    }

    setKey_ = folder_.ResolveKey(sel_);
    fileSet_ = list_.AcquireFileSet(setKey_);
    if (fileSet_ == nullptr) {
        out.SetStatus(wire::status::kNoMemory);
        return;
    }
    queries_.Attach(&fileSet_->set);
    state_ = kStateSuspended;
    ++fileSet_->suspended;
    const bool startSuspended = opcode == wire::op::kOpen && req.Byte(wire::kReqArgs + 1) != 0;
    if (!startSuspended) {
        Activate(out, withIndex);
    }
    StartWatch();
    // The first read after an open looks at the folder once more.
    changes_.fetch_add(1);
    Refresh();
}

void Context::Activate(wire::ReplyWriter& out, bool withIndex)
{
    if (state_ != kStateSuspended || fileSet_ == nullptr) {
        return;
    }
    --fileSet_->suspended;
    cursor_.UnsetPosition();
    state_ = kStateActivating;
    (void)BuildFileSet(fileSet_->set, false, folder_.HeaderCache(!withIndex));
    // The set may have changed under the readers of the other contexts.
    ParkReadersOnSet(this);
    if (!queries_.TakeTickLength()) {
        // Nothing to read: a folder that did not answer is told as such, not as one without files.
        out.SetStatus(fileSet_->set.listingNoAnswer ? wire::status::kNoAnswer : wire::status::kNotPositioned);
        return;
    }
    state_ = kStateOpened;
    queries_.ComputeTimes();
}

void Context::ParkReadersOnSet(const Context* except)
{
    for (const auto& c : list_.contexts()) {
        if (c.get() != except && c->fileSet() == fileSet_ && c->state() == kStateReading) {
            c->Park();
        }
    }
}

void Context::RefreshFileSet()
{
    if (fileSet_ == nullptr) {
        return;
    }
    (void)BuildFileSet(fileSet_->set, false, folder_.HeaderCache(false));
    if (state_ >= kStateOpened) {
        (void)queries_.TakeTickLength();
    }
    queries_.ComputeTimes();
}

void Context::Suspend()
{
    if (state_ < kStateActivating || fileSet_ == nullptr) {
        return;
    }
    if (state_ == kStateReading) {
        Park();
    }
    state_ = kStateSuspended;
    ++fileSet_->suspended;
    cursor_.UnsetPosition();
}

void Context::Park()
{
    if (state_ != kStateReading) {
        return;
    }
    cursor_.Park();
    state_ = kStateOpened;
}

void Context::ResetAfterSetRefresh()
{
    cursor_.Free();
    if (state_ == kStateReading) {
        state_ = kStateOpened;
    }
}

void Context::CloseRead()
{
    folder_.EndBatchWalk();
    if (state_ == kStateNothing) {
        return;
    }
    watch_.Stop();
    Park();
    cursor_.Close();
    if (fileSet_ != nullptr) {
        if (state_ == kStateSuspended) {
            --fileSet_->suspended;
        }
        list_.ReleaseFileSet(fileSet_);
        fileSet_ = nullptr;
        queries_.Attach(nullptr);
    }
    state_ = kStateNothing;
}

void Context::ApplyMessageMode()
{
    // The sample reader decides at creation whether it collects messages, so a reader is rebuilt
    // (at its position) to switch collection on. Mode 0 switches nothing off: a reader that
    // collects goes on collecting, and its items keep the last message met.
    if (modes_.messageMode != DUSKEL_MESSAGES_OFF && cursor_.HasReader() && modes_.ReadsSamples() &&
        state_ == kStateReading) {
        Park();
    }
}

int Context::PrepareRead()
{
    if (state_ != kStateOpened && state_ != kStateReading) {
        return wire::status::kNotPositioned;
    }
    Refresh();
    if (state_ == kStateReading) {
        return wire::status::kOk;
    }
    // Reader objects hold open files and decoded blocks: only a few contexts keep them.
    int others = 0;
    for (const auto& c : list_.contexts()) {
        if (c.get() == this || c->state() != kStateReading) {
            continue;
        }
        if (++others >= kMaxReadingContexts) {
            c->Park();
        }
    }
    if (const int rc = cursor_.Build(fileSet_->set); rc != wire::status::kOk) {
        return rc;
    }
    state_ = kStateReading;
    return cursor_.Resume();
}

}  // namespace duskel::server
