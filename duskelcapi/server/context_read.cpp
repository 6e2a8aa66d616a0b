// The read cursor of a context: open, activate, suspend and park, positioning, and stepping for
// items with interval and minimum/maximum summaries, messages and batches.
#include "server/context.h"

#include "index/header_images.h"
#include "server/file_sets.h"
#include "server/folder_scan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

namespace duskel::server {
namespace {

constexpr std::size_t kMaxItemMessages = 100;

// Value statuses the minimum/maximum merge knows by name.
constexpr std::uint8_t kGood = 0;
constexpr std::uint8_t kOverRange = 2;
constexpr std::uint8_t kUnderRange = 3;
constexpr std::uint8_t kNoData = 9;

// One value of the item against one value of the source; `isMax` picks the column.
void MergeValue(wire::ItemValue& item, double value, std::uint8_t status, bool isMax, bool forward)
{
    const std::uint8_t is = item.status;
    if (is == kGood && status == kGood) {
        if (isMax ? value > item.value : value < item.value) {
            item.value = value;
        }
        return;
    }
    if (is == kGood) {
        if (isMax && status == kOverRange) {
            item.status = kOverRange;
        } else if (!isMax && status == kUnderRange) {
            item.status = kUnderRange;
        }
        return;
    }
    if (status == kGood) {
        // A bad maximum keeps its status against a good sample only when it is over range (the
        // good sample cannot be larger), and a bad minimum when it is under range.
        if ((isMax && is == kOverRange) || (!isMax && is == kUnderRange)) {
            return;
        }
        item.value = value;
        item.status = kGood;
        return;
    }
    if (is == kOverRange) {
        if (!isMax && status == kUnderRange) {
            item.status = kUnderRange;
        }
        return;
    }
    if (is == kUnderRange) {
        if (isMax && status == kOverRange) {
            item.status = kOverRange;
        }
        return;
    }
    if (is == kNoData || status == kOverRange || status == kUnderRange || (forward && status != kNoData)) {
        item.status = status;
    }
}

void MergeMinMax(wire::Item& item, const QuvoItem& record, bool forward)
{
    const std::size_t points = std::min<std::size_t>(item.points.size(), record.pointCount);
    for (std::size_t p = 0; p < points; ++p) {
        const QuvoItemPoint& src = record.points[p];
        auto& values = item.points[p].values;
        if (src.values.empty() || values.size() < 2) {
            continue;
        }
        const QuvoItemValue& high = src.values[0];
        const QuvoItemValue& low = src.values.size() > 1 ? src.values[1] : src.values[0];
        MergeValue(values[0], high.value, high.status, true, forward);
        MergeValue(values[1], low.value, low.status, false, forward);
    }
}

void CopyLayout(wire::Item& item, const QuvoItem& record, bool minmax)
{
    item.historyByte = static_cast<std::uint8_t>(record.historyByte);
    item.points.resize(record.pointCount);
    for (std::size_t p = 0; p < record.pointCount; ++p) {
        const QuvoItemPoint& src = record.points[p];
        wire::ItemPoint& dst = item.points[p];
        dst.statusBits = {src.statusBits[0], src.statusBits[1], src.statusBits[2]};
        const std::size_t count = minmax ? 2 : src.values.size();
        if (dst.values.size() != count) {
            dst.values.resize(count);
        }
    }
}

void CopyValues(wire::Item& item, const QuvoItem& record, bool minmax)
{
    const std::size_t points = std::min<std::size_t>(item.points.size(), record.pointCount);
    for (std::size_t p = 0; p < points; ++p) {
        const auto& src = record.points[p].values;
        auto& dst = item.points[p].values;
        const std::size_t n = std::min(src.size(), dst.size());
        for (std::size_t v = 0; v < n; ++v) {
            dst[v].value = src[v].value;
            dst[v].status = src[v].status;
        }
        if (minmax && n > 0) {
            for (std::size_t v = n; v < dst.size(); ++v) {
                dst[v].value = dst[n - 1].value;
                dst[v].status = dst[n - 1].status;
            }
        }
    }
}

void CopyCounters(wire::Item& item, const QuvoItem& record)
{
    item.samples = record.samples;
    item.segmentChanges = record.segmentChanges;
    item.sliceChanges = record.sliceChanges;
    item.sliceGaps = record.sliceGaps;
    item.layoutChanges = record.layoutChanges;
    item.breaks = record.breaks;
    item.breakFlag = record.breakFlag;
    item.setStartFlag = record.setStartFlag;
    item.setEndFlag = record.setEndFlag;
    const std::size_t points = std::min<std::size_t>(item.points.size(), record.pointCount);
    for (std::size_t p = 0; p < points; ++p) {
        const QuvoItemPoint& src = record.points[p];
        wire::ItemPoint& dst = item.points[p];
        dst.toggles = {src.toggles[0], src.toggles[1], src.toggles[2]};
        const std::size_t n = std::min(src.values.size(), dst.values.size());
        for (std::size_t v = 0; v < n; ++v) {
            dst.values[v].statusChanges = src.values[v].statusChanges;
        }
    }
}

// A message met by the reader (an item's or the message reader's record) as the wire carries it.
template <typename Message>
wire::MessageRecord ToWireMessage(const Message& m, std::int32_t tickLength)
{
    wire::MessageRecord r;
    r.ptime = m.time * tickLength;
    r.category = m.category;
    r.raw = m.raw;
    r.tixhead = m.tixhead;
    r.recoffset = static_cast<std::int32_t>(m.recoffset);
    return r;
}

wire::BatchRecord ToWireBatch(const QuvoBatchItem& b, double ptimeMs)
{
    wire::BatchRecord r;
    r.tixhead = b.tixhead;
    r.recoffset = static_cast<std::int32_t>(b.recoffset);
    r.type = b.recordType;
    r.ptime = ptimeMs;
    r.actionedby = b.actionedby;
    r.fieldDescs = b.fieldDescs;
    r.fieldValues = b.fieldValues;
    r.startFlag = b.startFlag;
    r.timeseg = b.timeseg;
    r.phaseno = b.phaseno;
    r.phasename = b.phasename;
    r.phaseactionedby = b.phaseactionedby;
    return r;
}


}  // namespace

double Context::Tick(double ms) const
{
    return tickLength_ > 0 ? std::floor(ms / tickLength_) : 0.0;
}

double Context::ResumeTick(double ms) const
{
    // After a backward read of single samples the position is the time of the sample just read,
    // and the reader stands before it; placing at that tick would stand after it and deliver it
    // again.
    const double t = Tick(ms);
    return cur_.backwardSampleRead && t > 0 ? t - 1 : t;
}

// ---- Selection of the file set ------------------------------------------------------------

FileSetKey Context::ResolveKey() const
{
    FileSetKey key;
    key.inst1 = sel_.inst1;
    key.inst2 = sel_.inst2;
    key.lowestSeries = sel_.lowestSeries;
    key.highestSeries = sel_.highestSeries;
    key.group = sel_.group;
    key.folder = folder_;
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
    if (sel_.procr == 0 || sel_.redundancy == 0) {
        ScanFilter filter;
        filter.byInstrument = true;
        filter.inst1 = sel_.inst1;
        filter.inst2 = sel_.inst2;
        filter.procr = sel_.procr;
        filter.redundancy = sel_.redundancy;
        if (std::optional<IndexScan> scan = ScanFolder(folder_, filter)) {
            for (const IndexScanEntry& e : *scan) {
                if (e.groupno == sel_.group) {
                    procrs.push_back(e.procr);
                    redundancies.push_back(e.redundancy);
                }
            }
        }
    }
    key.procr = resolve(sel_.procr, procrs);
    key.redundancy = resolve(sel_.redundancy, redundancies);
    return key;
}

QuvoHeaderCache* Context::HeaderCache()
{
    return HasIndex() ? headerCache_.get() : nullptr;
}

QuvoHeaderCache* Context::CurrentHeaderCache()
{
    return HasIndex() ? currentHeaderCache_.get() : nullptr;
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
        sel_.pointLimit = static_cast<std::int32_t>(req.U16(wire::kReqArgs + 2)) - 1;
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
    if (opcode == wire::op::kOpenForBatches && HasIndex()) {
        holder_->index->SetMessageCategoryMask(-1);
        const duskel_instr selection{sel_.inst1, sel_.inst2, sel_.procr, sel_.redundancy};
        query_ = holder_->index->OpenBatchQuery(selection, sel_.lowestSeries, sel_.highestSeries, sel_.group);
    }

    setKey_ = ResolveKey();
    fileSet_ = list_.AcquireFileSet(setKey_);
    if (fileSet_ == nullptr) {
        out.SetStatus(wire::status::kNoMemory);
        return;
    }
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
    cur_.positionUnset = true;
    state_ = kStateActivating;
    QuvoFileSet& set = fileSet_->set;
    (void)BuildFileSet(set, false, withIndex ? HeaderCache() : CurrentHeaderCache());
    // The set may have changed under the readers of the other contexts.
    for (const auto& c : list_.contexts()) {
        if (c.get() != this && c->fileSet() == fileSet_ && c->state() == kStateReading) {
            c->Park();
        }
    }
    if (!set.hist || set.hist->ticksPerSecond == 0) {
        out.SetStatus(wire::status::kNotPositioned);
        return;
    }
    state_ = kStateOpened;
    tickLength_ = 1000 / set.hist->ticksPerSecond;
    ComputeTimes();
}

void Context::ComputeTimes()
{
    if (fileSet_ == nullptr) {
        return;
    }
    const QuvoFileSet& set = fileSet_->set;
    const double tick = tickLength_;
    earliest_ = IsSetTime(set.earliest) ? tick * set.earliest : 0.0;
    const double same = modes_.altTimes ? set.layoutEarliestPlusGap : set.layoutEarliest;
    const double last = modes_.altTimes ? set.endPlusGap : set.end;
    earliestSame_ = IsSetTime(same) ? tick * same : earliest_;
    latest_ = IsSetTime(last) ? tick * last : earliest_;
    fileSetFlag_ = static_cast<std::uint8_t>(set.historyByte);
}

void Context::RefreshFileSet()
{
    if (fileSet_ == nullptr) {
        return;
    }
    (void)BuildFileSet(fileSet_->set, false, HeaderCache());
    if (fileSet_->set.hist && fileSet_->set.hist->ticksPerSecond != 0 && state_ >= kStateOpened) {
        tickLength_ = 1000 / fileSet_->set.hist->ticksPerSecond;
    }
    ComputeTimes();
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
    cur_.positionUnset = true;
}

void Context::Park()
{
    if (state_ != kStateReading) {
        return;
    }
    cur_.item.reset();
    if (modes_.samplesMode != 0) {
        cur_.reader.reset();
    }
    state_ = kStateOpened;
}

void Context::ResetAfterSetRefresh()
{
    cur_.item.reset();
    cur_.reader.reset();
    if (state_ == kStateReading) {
        state_ = kStateOpened;
    }
}

void Context::FreeReader()
{
    cur_.item.reset();
    cur_.reader.reset();
}

void Context::EndQuery()
{
    if (query_ != nullptr && HasIndex()) {
        holder_->index->EndWalk(query_);
    }
    query_ = nullptr;
}

void Context::CloseRead()
{
    EndQuery();
    if (state_ == kStateNothing) {
        return;
    }
    StopWatch();
    Park();
    FreeReader();
    cur_.positionUnset = true;
    cur_.pendingFailure = 0;
    if (fileSet_ != nullptr) {
        if (state_ == kStateSuspended) {
            --fileSet_->suspended;
        }
        list_.ReleaseFileSet(fileSet_);
        fileSet_ = nullptr;
    }
    state_ = kStateNothing;
}

void Context::ApplyMessageMode()
{
    // The sample reader decides at creation whether it collects messages, so a reader is rebuilt
    // (at its position) to switch collection on. Mode 0 switches nothing off: a reader that
    // collects goes on collecting, and its items keep the last message met.
    if (modes_.messageMode != DUSKEL_MESSAGES_OFF && cur_.reader && modes_.samplesMode != 0 && state_ == kStateReading) {
        Park();
    }
}

void Context::ApplyMessageFilter()
{
    if (cur_.reader) {
        cur_.reader->SetFilter(modes_.messageFilter);
    }
}

void Context::ApplyBatchFlag()
{
    if (cur_.reader) {
        cur_.reader->SetBatchFlag(modes_.batchFlag != 0);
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
    try {
        if (!cur_.item) {
            cur_.item = std::make_unique<wire::Item>();
        }
        if (!cur_.reader) {
            const QuvoReadKind kind = modes_.samplesMode != 0  ? QuvoReadKind::Samples
                                      : modes_.batchesMode == 0 ? QuvoReadKind::Messages
                                                          : QuvoReadKind::Batches;
            cur_.reader = std::make_unique<QuvoSetReader>(fileSet_->set, kind, modes_.messageMode != DUSKEL_MESSAGES_OFF, modes_.altTimes);
            cur_.reader->SetFilter(modes_.messageFilter);
            if (kind == QuvoReadKind::Samples) {
                cur_.reader->SetBatchFlag(modes_.batchFlag != 0);
            }
        }
    } catch (const std::bad_alloc&) {
        FreeReader();
        return wire::status::kNoMemory;
    }
    if (modes_.samplesMode != 0 && !cur_.positionUnset) {
        double tick = 0;
        int crossed = 0;
        const int rc = cur_.reader->PlaceAt(ResumeTick(cur_.ptime), tick, crossed);
        if (rc != kQuvoOk) {
            cur_.positionUnset = true;
            state_ = kStateReading;
            return rc;
        }
    }
    state_ = kStateReading;
    return wire::status::kOk;
}

bool Context::Positioned(wire::ReplyWriter& out)
{
    if (cur_.positionUnset) {
        out.SetStatus(wire::status::kNotPositioned);
        return false;
    }
    return true;
}

// ---- Positioning --------------------------------------------------------------------------

void Context::PlaceAtStart(wire::ReplyWriter& out)
{
    if (PlaceAtEdge(&QuvoSetReader::PlaceAtStart, out)) out.SetResultTime(4, cur_.ptime);
}

void Context::PlaceAtEnd(wire::ReplyWriter& out)
{
    if (!PlaceAtEdge(&QuvoSetReader::PlaceAtEnd, out)) return;
    if (HasIndex() && query_ != nullptr) {
        query_ = holder_->index->RestartQuery(query_);
    }
    out.SetResultTime(4, cur_.ptime);
}

bool Context::PlaceAtEdge(int (QuvoSetReader::*place)(double&), wire::ReplyWriter& out)
{
    if (const int rc = PrepareRead(); rc != 0) {
        out.SetStatus(static_cast<std::uint8_t>(rc));
        return false;
    }
    cur_.pendingFailure = 0;
    double tick = 0;
    const int rc = ((*cur_.reader).*place)(tick);
    if (rc != kQuvoOk) {
        cur_.positionUnset = true;
        out.SetStatus(static_cast<std::uint8_t>(rc));
        return false;
    }
    cur_.ptime = tick * tickLength_;
    cur_.positionUnset = false;
    cur_.backwardSampleRead = false;
    return true;
}

void Context::PlaceAtTime(const Request& req, wire::ReplyWriter& out)
{
    if (const int rc = PrepareRead(); rc != 0) {
        out.SetStatus(static_cast<std::uint8_t>(rc));
        return;
    }
    cur_.pendingFailure = 0;
    const double requested = req.Time(wire::kReqArgs);
    double tick = 0;
    int crossed = 0;
    const int rc = cur_.reader->PlaceAt(Tick(requested), tick, crossed);
    if (rc != kQuvoOk) {
        cur_.positionUnset = true;
        out.SetStatus(static_cast<std::uint8_t>(rc));
        return;
    }
    if (HasIndex() && query_ != nullptr) {
        query_ = holder_->index->SetQueryUpperTime(Tick(requested));
    }
    cur_.ptime = requested;
    cur_.positionUnset = false;
    cur_.backwardSampleRead = false;
    out.SetResultU32(4, static_cast<std::uint32_t>(crossed));
}

void Context::NextSegment(wire::ReplyWriter& out)
{
    if (const int rc = PrepareRead(); rc != 0) {
        out.SetStatus(static_cast<std::uint8_t>(rc));
        return;
    }
    QuvoSlice* current = cur_.reader->CurrentSlice();
    if (current == nullptr || current->segment == nullptr) {
        out.SetStatus(wire::status::kNotPositioned);
        return;
    }
    const bool forward = modes_.direction == 1;
    QuvoSegment* segment = current->segment;
    do {
        segment = forward ? duskel::NextSegment(*segment) : PreviousSegment(*segment);
    } while (segment != nullptr && segment->slices.empty());
    if (segment == nullptr) {
        out.SetStatus(forward ? wire::status::kEndForward : wire::status::kEndBackward);
        return;
    }
    QuvoSlice& slice = forward ? segment->slices.front() : segment->slices.back();
    const double target = forward ? slice.start : slice.end;
    double tick = 0;
    int crossed = 0;
    const int rc = cur_.reader->PlaceAt(target, tick, crossed);
    if (rc != kQuvoOk) {
        cur_.positionUnset = true;
        out.SetStatus(static_cast<std::uint8_t>(rc));
        return;
    }
    cur_.ptime = tickLength_ * target;
}

// ---- Items --------------------------------------------------------------------------------

void Context::TakeMessages(bool forward)
{
    QuvoItem& record = cur_.reader->Record();
    if (record.messageCount == 0 || record.messages.empty()) {
        return;
    }
    const QuvoMessage& m = record.messages.front();
    auto& kept = cur_.item->messages;
    auto make = [&]() { return ToWireMessage(m, tickLength_); };
    switch (modes_.messageMode) {
    case DUSKEL_MESSAGES_NEWEST_100:
        if (forward) {
            if (kept.size() >= kMaxItemMessages) {
                kept.erase(kept.begin());
            }
            kept.push_back(make());
        } else if (kept.size() < kMaxItemMessages) {
            kept.push_back(make());
        }
        break;
    case DUSKEL_MESSAGES_OLDEST:  // the first met forward, the last met backward
        if (forward && !kept.empty()) {
            break;
        }
        kept.assign(1, make());
        break;
    case DUSKEL_MESSAGES_NEWEST:  // the last met forward, the first met backward
        if (!forward && !kept.empty()) {
            break;
        }
        kept.assign(1, make());
        break;
    default:
        kept.assign(1, make());
        break;
    }
    record.messageCount = 0;
}

void Context::MoveBatches()
{
    QuvoItem& record = cur_.reader->Record();
    for (const QuvoBatchItem& b : record.batches) {
        cur_.item->batches.push_back(ToWireBatch(b, b.time * tickLength_));
    }
    record.batches.clear();
}

bool Context::ReportPendingFailure(wire::ReplyWriter& out)
{
    if (cur_.pendingFailure == 0) {
        return false;
    }
    out.SetStatus(cur_.pendingFailure);
    cur_.pendingFailure = 0;
    return true;
}

void Context::ReadItem(wire::ReplyWriter& out)
{
    if (ReportPendingFailure(out)) {
        return;
    }
    const int rc = modes_.direction == 1 ? ReadItemForward(out) : ReadItemBackward(out);
    if (rc != kQuvoOk) {
        out.SetStatus(static_cast<std::uint8_t>(rc));
    }
}

int Context::BeginItem()
{
    if (const int rc = PrepareRead(); rc != 0) {
        return rc;
    }
    if (cur_.positionUnset) {
        return wire::status::kNotPositioned;
    }
    cur_.reader->Record().ClearCounters();
    cur_.reader->Record().batches.clear();
    cur_.item->messages.clear();
    cur_.item->batches.clear();
    return kQuvoOk;
}

int Context::ReadItemBackward(wire::ReplyWriter& out)
{
    if (const int rc = BeginItem(); rc != kQuvoOk) {
        return rc;
    }
    QuvoItem& record = cur_.reader->Record();
    wire::Item& item = *cur_.item;
    CopyLayout(item, record, modes_.minmax);
    CopyValues(item, record, modes_.minmax);

    item.ptimeEnd = cur_.ptime;
    cur_.ptime -= modes_.interval;
    item.ptime = cur_.ptime;
    const double target = modes_.interval != 0 ? Tick(cur_.ptime) : 0.0;
    // Stepping backward undoes a sample: the record then holds the values before it. So the
    // values of a sample are taken while it is next and not yet consumed (skip mode); at a slice
    // boundary the state before the step belongs to the later file, not to the sample read.
    bool valuesTaken = false;
    cur_.reader->SetSkipValues(true);
    for (;;) {
        int stepOut = kStepGoOn;
        int rc = cur_.reader->StepBackward(target, stepOut);
        if (rc != kQuvoOk) {
            cur_.reader->SetSkipValues(false);
            cur_.positionUnset = true;
            return rc;
        }
        if (stepOut == kStepReached) {
            break;
        }
        if (stepOut == kStepSampleNext) {
            if (!valuesTaken) {
                CopyLayout(item, record, modes_.minmax);
                CopyValues(item, record, modes_.minmax);
                valuesTaken = true;
            } else if (modes_.minmax) {
                MergeMinMax(item, record, false);
            }
            cur_.reader->SetSkipValues(false);
            rc = cur_.reader->StepBackward(target, stepOut);
            cur_.reader->SetSkipValues(true);
            if (rc != kQuvoOk) {
                cur_.reader->SetSkipValues(false);
                cur_.positionUnset = true;
                return rc;
            }
            if (stepOut == kStepReached || (modes_.interval == 0 && record.samples > 0)) {
                break;
            }
            continue;
        }
        TakeMessages(false);
        if (modes_.interval == 0 && record.samples > 0) {
            break;
        }
    }
    cur_.reader->SetSkipValues(false);
    MoveBatches();
    if (modes_.interval == 0) {
        cur_.ptime = record.time * tickLength_;
        item.ptime = cur_.ptime;
    } else {
        record.time = target;
    }
    cur_.backwardSampleRead = modes_.interval == 0;
    CopyCounters(item, record);
    wire::EncodeItem(out, item, sel_.pointLimit);
    return kQuvoOk;
}

int Context::ReadItemForward(wire::ReplyWriter& out)
{
    if (const int rc = BeginItem(); rc != kQuvoOk) {
        return rc;
    }
    QuvoItem& record = cur_.reader->Record();
    wire::Item& item = *cur_.item;

    double target = 0;
    if (modes_.interval != 0) {
        cur_.ptime += modes_.interval;
        target = Tick(cur_.ptime);
    }
    std::int32_t seenSamples = 0;
    std::int32_t seenSegments = 0;
    bool merged = false;
    for (;;) {
        int stepOut = kStepGoOn;
        const int rc = cur_.reader->StepForward(target, stepOut);
        if (rc != kQuvoOk) {
            cur_.positionUnset = true;
            return rc;
        }
        if (stepOut == kStepReached) {
            break;
        }
        if (modes_.minmax && record.samples > seenSamples) {
            if (!merged) {
                CopyLayout(item, record, true);
                CopyValues(item, record, true);
                merged = true;
            } else {
                if (record.segmentChanges > seenSegments) {
                    CopyLayout(item, record, true);
                }
                MergeMinMax(item, record, true);
            }
            seenSamples = record.samples;
            seenSegments = record.segmentChanges;
        }
        TakeMessages(true);
        if (modes_.interval == 0 && record.samples > 0) {
            break;
        }
    }
    MoveBatches();
    if (modes_.interval == 0) {
        cur_.ptime = record.time * tickLength_;
    } else {
        record.time = target;
    }
    cur_.backwardSampleRead = false;
    CopyLayout(item, record, modes_.minmax);
    CopyCounters(item, record);
    if (!merged) {
        CopyValues(item, record, modes_.minmax);
    }
    item.ptime = modes_.interval == 0 ? cur_.ptime : cur_.ptime - modes_.interval;
    item.ptimeEnd = cur_.ptime;
    wire::EncodeItem(out, item, sel_.pointLimit);
    return kQuvoOk;
}

void Context::ReadItems(const Request& req, wire::ReplyWriter& out)
{
    if (ReportPendingFailure(out)) {
        return;
    }
    int wanted = req.U16(wire::kReqArgs);
    int delivered = 0;
    double saved = cur_.ptime;
    int rc = kQuvoOk;
    while (wanted-- > 0) {
        rc = modes_.direction == 1 ? ReadItemForward(out) : ReadItemBackward(out);
        if (rc != kQuvoOk) {
            break;
        }
        ++delivered;
        saved = cur_.ptime;
    }
    out.SetResultU16(4, static_cast<std::uint16_t>(delivered));
    if (rc == kQuvoOk) {
        return;
    }
    if (delivered == 0) {
        out.SetStatus(static_cast<std::uint8_t>(rc));
        return;
    }
    if (rc != wire::status::kEndBackward && rc != wire::status::kEndForward) {
        // The items read before a failure are delivered; the failure answers the next read,
        // as it would have for items read one at a time (the position stays unset).
        cur_.pendingFailure = static_cast<std::uint8_t>(rc);
        return;
    }
    // At an end the items read stand; the position goes back to the last of them.
    double tick = 0;
    int crossed = 0;
    const int placed = cur_.reader ? cur_.reader->PlaceAt(ResumeTick(saved), tick, crossed) : wire::status::kNotPositioned;
    if (placed != kQuvoOk) {
        out.SetStatus(static_cast<std::uint8_t>(placed));
        return;
    }
    cur_.positionUnset = false;
    cur_.ptime = saved;
}

// ---- Messages and batches -----------------------------------------------------------------

bool Context::StepToRecord(int (QuvoSetReader::*step)(double, int&), double limit, int wanted,
                           wire::ReplyWriter& out)
{
    for (;;) {
        int stepOut = kStepGoOn;
        const int rc = ((*cur_.reader).*step)(limit, stepOut);
        if (rc != kQuvoOk) {
            // As after any failed step, the reader no longer stands where the position says.
            cur_.positionUnset = true;
            out.SetStatus(static_cast<std::uint8_t>(rc));
            return false;
        }
        if (stepOut == wanted) {
            return true;
        }
        if (stepOut == kStepReached) {
            out.SetStatus(wire::status::kEndBackward);
            return false;
        }
    }
}

bool Context::ReadyToStep(wire::ReplyWriter& out)
{
    if (const int rc = PrepareRead(); rc != 0) {
        out.SetStatus(static_cast<std::uint8_t>(rc));
        return false;
    }
    return Positioned(out);
}

void Context::NextMessage(const Request& req, wire::ReplyWriter& out)
{
    if (!ReadyToStep(out) ||
        !StepToRecord(&QuvoSetReader::MessageStep, Tick(req.Time(wire::kReqArgs)), kStepMessage, out)) {
        return;
    }
    wire::EncodeMessageRecord(out, ToWireMessage(cur_.reader->Message(), tickLength_));
}

void Context::NextBatch(const Request& req, wire::ReplyWriter& out)
{
    if (!ReadyToStep(out)) {
        return;
    }
    const double limit = Tick(req.Time(wire::kReqArgs));
    if (HasIndex() && query_ != nullptr) {
        std::optional<IndexBatch> batch = holder_->index->NextBatch(query_, limit, tickLength_);
        if (!batch) {
            out.SetStatus(wire::status::kEndBackward);
            return;
        }
        wire::EncodeBatchRecord(out, ToWireBatch(*batch, batch->time));
        return;
    }
    if (StepToRecord(&QuvoSetReader::BatchStep, limit, kStepBatch, out)) {
        const QuvoBatchItem& b = cur_.reader->Batch();
        wire::EncodeBatchRecord(out, ToWireBatch(b, b.time * tickLength_));
    }
}

}  // namespace duskel::server
