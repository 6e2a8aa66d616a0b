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
    return backwardSampleRead_ && t > 0 ? t - 1 : t;
}

// ---- Selection of the file set ------------------------------------------------------------

FileSetKey Context::ResolveKey() const
{
    FileSetKey key;
    key.inst1 = inst1_;
    key.inst2 = inst2_;
    key.lowestSeries = lowestSeries_;
    key.highestSeries = highestSeries_;
    key.group = group_;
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
    if (procr_ == 0 || redundancy_ == 0) {
        ScanFilter filter;
        filter.byInstrument = true;
        filter.inst1 = inst1_;
        filter.inst2 = inst2_;
        filter.procr = procr_;
        filter.redundancy = redundancy_;
        if (std::optional<IndexScan> scan = ScanFolder(folder_, filter)) {
            for (const IndexScanEntry& e : *scan) {
                if (e.groupno == group_) {
                    procrs.push_back(e.procr);
                    redundancies.push_back(e.redundancy);
                }
            }
        }
    }
    key.procr = resolve(procr_, procrs);
    key.redundancy = resolve(redundancy_, redundancies);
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
        if (samplesMode_ == 0) {
            samplesMode_ = 1;
        }
        batchesMode_ = 0;
        pointLimit_ = static_cast<std::int32_t>(req.U16(wire::kReqArgs + 2)) - 1;
        altTimes_ = (req.Byte(wire::kReqArgs + 4) & 1) != 0;
        withIndex = false;
    } else if (opcode == wire::op::kOpenForMessages) {
        samplesMode_ = 0;
        batchesMode_ = 0;
        altTimes_ = false;
    } else {
        samplesMode_ = 0;
        batchesMode_ = 1;
        altTimes_ = false;
    }
    group_ = req.Byte(wire::kReqArgs);
    if (opcode == wire::op::kOpenForBatches && HasIndex()) {
        holder_->index->SetMessageCategoryMask(-1);
        const duskel_instr selection{inst1_, inst2_, procr_, redundancy_};
        query_ = holder_->index->OpenBatchQuery(selection, lowestSeries_, highestSeries_, group_);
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
    positionUnset_ = true;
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
    const double same = altTimes_ ? set.layoutEarliestPlusGap : set.layoutEarliest;
    const double last = altTimes_ ? set.endPlusGap : set.end;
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
    positionUnset_ = true;
}

void Context::Park()
{
    if (state_ != kStateReading) {
        return;
    }
    item_.reset();
    if (samplesMode_ != 0) {
        reader_.reset();
    }
    state_ = kStateOpened;
}

void Context::ResetAfterSetRefresh()
{
    item_.reset();
    reader_.reset();
    if (state_ == kStateReading) {
        state_ = kStateOpened;
    }
}

void Context::FreeReader()
{
    item_.reset();
    reader_.reset();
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
    positionUnset_ = true;
    pendingFailure_ = 0;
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
    if (messageMode_ != DUSKEL_MESSAGES_OFF && reader_ && samplesMode_ != 0 && state_ == kStateReading) {
        Park();
    }
}

void Context::ApplyMessageFilter()
{
    if (reader_) {
        reader_->SetFilter(messageFilter_);
    }
}

void Context::ApplyBatchFlag()
{
    if (reader_) {
        reader_->SetBatchFlag(batchFlag_ != 0);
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
        if (!item_) {
            item_ = std::make_unique<wire::Item>();
        }
        if (!reader_) {
            const QuvoReadKind kind = samplesMode_ != 0  ? QuvoReadKind::Samples
                                      : batchesMode_ == 0 ? QuvoReadKind::Messages
                                                          : QuvoReadKind::Batches;
            reader_ = std::make_unique<QuvoSetReader>(fileSet_->set, kind, messageMode_ != DUSKEL_MESSAGES_OFF, altTimes_);
            reader_->SetFilter(messageFilter_);
            if (kind == QuvoReadKind::Samples) {
                reader_->SetBatchFlag(batchFlag_ != 0);
            }
        }
    } catch (const std::bad_alloc&) {
        FreeReader();
        return wire::status::kNoMemory;
    }
    if (samplesMode_ != 0 && !positionUnset_) {
        double tick = 0;
        int crossed = 0;
        const int rc = reader_->PlaceAt(ResumeTick(ptime_), tick, crossed);
        if (rc != kQuvoOk) {
            positionUnset_ = true;
            state_ = kStateReading;
            return rc;
        }
    }
    state_ = kStateReading;
    return wire::status::kOk;
}

bool Context::Positioned(wire::ReplyWriter& out)
{
    if (positionUnset_) {
        out.SetStatus(wire::status::kNotPositioned);
        return false;
    }
    return true;
}

// ---- Positioning --------------------------------------------------------------------------

void Context::PlaceAtStart(wire::ReplyWriter& out)
{
    if (PlaceAtEdge(&QuvoSetReader::PlaceAtStart, out)) out.SetResultTime(4, ptime_);
}

void Context::PlaceAtEnd(wire::ReplyWriter& out)
{
    if (!PlaceAtEdge(&QuvoSetReader::PlaceAtEnd, out)) return;
    if (HasIndex() && query_ != nullptr) {
        query_ = holder_->index->RestartQuery(query_);
    }
    out.SetResultTime(4, ptime_);
}

bool Context::PlaceAtEdge(int (QuvoSetReader::*place)(double&), wire::ReplyWriter& out)
{
    if (const int rc = PrepareRead(); rc != 0) {
        out.SetStatus(static_cast<std::uint8_t>(rc));
        return false;
    }
    pendingFailure_ = 0;
    double tick = 0;
    const int rc = ((*reader_).*place)(tick);
    if (rc != kQuvoOk) {
        positionUnset_ = true;
        out.SetStatus(static_cast<std::uint8_t>(rc));
        return false;
    }
    ptime_ = tick * tickLength_;
    positionUnset_ = false;
    backwardSampleRead_ = false;
    return true;
}

void Context::PlaceAtTime(const Request& req, wire::ReplyWriter& out)
{
    if (const int rc = PrepareRead(); rc != 0) {
        out.SetStatus(static_cast<std::uint8_t>(rc));
        return;
    }
    pendingFailure_ = 0;
    const double requested = req.Time(wire::kReqArgs);
    double tick = 0;
    int crossed = 0;
    const int rc = reader_->PlaceAt(Tick(requested), tick, crossed);
    if (rc != kQuvoOk) {
        positionUnset_ = true;
        out.SetStatus(static_cast<std::uint8_t>(rc));
        return;
    }
    if (HasIndex() && query_ != nullptr) {
        query_ = holder_->index->SetQueryUpperTime(Tick(requested));
    }
    ptime_ = requested;
    positionUnset_ = false;
    backwardSampleRead_ = false;
    out.SetResultU32(4, static_cast<std::uint32_t>(crossed));
}

void Context::NextSegment(wire::ReplyWriter& out)
{
    if (const int rc = PrepareRead(); rc != 0) {
        out.SetStatus(static_cast<std::uint8_t>(rc));
        return;
    }
    QuvoSlice* current = reader_->CurrentSlice();
    if (current == nullptr || current->segment == nullptr) {
        out.SetStatus(wire::status::kNotPositioned);
        return;
    }
    const bool forward = direction_ == 1;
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
    const int rc = reader_->PlaceAt(target, tick, crossed);
    if (rc != kQuvoOk) {
        positionUnset_ = true;
        out.SetStatus(static_cast<std::uint8_t>(rc));
        return;
    }
    ptime_ = tickLength_ * target;
}

// ---- Items --------------------------------------------------------------------------------

void Context::TakeMessages(bool forward)
{
    QuvoItem& record = reader_->Record();
    if (record.messageCount == 0 || record.messages.empty()) {
        return;
    }
    const QuvoMessage& m = record.messages.front();
    auto& kept = item_->messages;
    auto make = [&]() { return ToWireMessage(m, tickLength_); };
    switch (messageMode_) {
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
    QuvoItem& record = reader_->Record();
    for (const QuvoBatchItem& b : record.batches) {
        item_->batches.push_back(ToWireBatch(b, b.time * tickLength_));
    }
    record.batches.clear();
}

bool Context::ReportPendingFailure(wire::ReplyWriter& out)
{
    if (pendingFailure_ == 0) {
        return false;
    }
    out.SetStatus(pendingFailure_);
    pendingFailure_ = 0;
    return true;
}

void Context::ReadItem(wire::ReplyWriter& out)
{
    if (ReportPendingFailure(out)) {
        return;
    }
    const int rc = direction_ == 1 ? ReadItemForward(out) : ReadItemBackward(out);
    if (rc != kQuvoOk) {
        out.SetStatus(static_cast<std::uint8_t>(rc));
    }
}

int Context::BeginItem()
{
    if (const int rc = PrepareRead(); rc != 0) {
        return rc;
    }
    if (positionUnset_) {
        return wire::status::kNotPositioned;
    }
    reader_->Record().ClearCounters();
    reader_->Record().batches.clear();
    item_->messages.clear();
    item_->batches.clear();
    return kQuvoOk;
}

int Context::ReadItemBackward(wire::ReplyWriter& out)
{
    if (const int rc = BeginItem(); rc != kQuvoOk) {
        return rc;
    }
    QuvoItem& record = reader_->Record();
    wire::Item& item = *item_;
    CopyLayout(item, record, minmax_);
    CopyValues(item, record, minmax_);

    item.ptimeEnd = ptime_;
    ptime_ -= interval_;
    item.ptime = ptime_;
    const double target = interval_ != 0 ? Tick(ptime_) : 0.0;
    // Stepping backward undoes a sample: the record then holds the values before it. So the
    // values of a sample are taken while it is next and not yet consumed (skip mode); at a slice
    // boundary the state before the step belongs to the later file, not to the sample read.
    bool valuesTaken = false;
    reader_->SetSkipValues(true);
    for (;;) {
        int stepOut = kStepGoOn;
        int rc = reader_->StepBackward(target, stepOut);
        if (rc != kQuvoOk) {
            reader_->SetSkipValues(false);
            positionUnset_ = true;
            return rc;
        }
        if (stepOut == kStepReached) {
            break;
        }
        if (stepOut == kStepSampleNext) {
            if (!valuesTaken) {
                CopyLayout(item, record, minmax_);
                CopyValues(item, record, minmax_);
                valuesTaken = true;
            } else if (minmax_) {
                MergeMinMax(item, record, false);
            }
            reader_->SetSkipValues(false);
            rc = reader_->StepBackward(target, stepOut);
            reader_->SetSkipValues(true);
            if (rc != kQuvoOk) {
                reader_->SetSkipValues(false);
                positionUnset_ = true;
                return rc;
            }
            if (stepOut == kStepReached || (interval_ == 0 && record.samples > 0)) {
                break;
            }
            continue;
        }
        TakeMessages(false);
        if (interval_ == 0 && record.samples > 0) {
            break;
        }
    }
    reader_->SetSkipValues(false);
    MoveBatches();
    if (interval_ == 0) {
        ptime_ = record.time * tickLength_;
        item.ptime = ptime_;
    } else {
        record.time = target;
    }
    backwardSampleRead_ = interval_ == 0;
    CopyCounters(item, record);
    wire::EncodeItem(out, item, pointLimit_);
    return kQuvoOk;
}

int Context::ReadItemForward(wire::ReplyWriter& out)
{
    if (const int rc = BeginItem(); rc != kQuvoOk) {
        return rc;
    }
    QuvoItem& record = reader_->Record();
    wire::Item& item = *item_;

    double target = 0;
    if (interval_ != 0) {
        ptime_ += interval_;
        target = Tick(ptime_);
    }
    std::int32_t seenSamples = 0;
    std::int32_t seenSegments = 0;
    bool merged = false;
    for (;;) {
        int stepOut = kStepGoOn;
        const int rc = reader_->StepForward(target, stepOut);
        if (rc != kQuvoOk) {
            positionUnset_ = true;
            return rc;
        }
        if (stepOut == kStepReached) {
            break;
        }
        if (minmax_ && record.samples > seenSamples) {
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
        if (interval_ == 0 && record.samples > 0) {
            break;
        }
    }
    MoveBatches();
    if (interval_ == 0) {
        ptime_ = record.time * tickLength_;
    } else {
        record.time = target;
    }
    backwardSampleRead_ = false;
    CopyLayout(item, record, minmax_);
    CopyCounters(item, record);
    if (!merged) {
        CopyValues(item, record, minmax_);
    }
    item.ptime = interval_ == 0 ? ptime_ : ptime_ - interval_;
    item.ptimeEnd = ptime_;
    wire::EncodeItem(out, item, pointLimit_);
    return kQuvoOk;
}

void Context::ReadItems(const Request& req, wire::ReplyWriter& out)
{
    if (ReportPendingFailure(out)) {
        return;
    }
    int wanted = req.U16(wire::kReqArgs);
    int delivered = 0;
    double saved = ptime_;
    int rc = kQuvoOk;
    while (wanted-- > 0) {
        rc = direction_ == 1 ? ReadItemForward(out) : ReadItemBackward(out);
        if (rc != kQuvoOk) {
            break;
        }
        ++delivered;
        saved = ptime_;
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
        pendingFailure_ = static_cast<std::uint8_t>(rc);
        return;
    }
    // At an end the items read stand; the position goes back to the last of them.
    double tick = 0;
    int crossed = 0;
    const int placed = reader_ ? reader_->PlaceAt(ResumeTick(saved), tick, crossed) : wire::status::kNotPositioned;
    if (placed != kQuvoOk) {
        out.SetStatus(static_cast<std::uint8_t>(placed));
        return;
    }
    positionUnset_ = false;
    ptime_ = saved;
}

// ---- Messages and batches -----------------------------------------------------------------

bool Context::StepToRecord(int (QuvoSetReader::*step)(double, int&), double limit, int wanted,
                           wire::ReplyWriter& out)
{
    for (;;) {
        int stepOut = kStepGoOn;
        const int rc = ((*reader_).*step)(limit, stepOut);
        if (rc != kQuvoOk) {
            // As after any failed step, the reader no longer stands where the position says.
            positionUnset_ = true;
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
    wire::EncodeMessageRecord(out, ToWireMessage(reader_->Message(), tickLength_));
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
        const QuvoBatchItem& b = reader_->Batch();
        wire::EncodeBatchRecord(out, ToWireBatch(b, b.time * tickLength_));
    }
}

}  // namespace duskel::server
