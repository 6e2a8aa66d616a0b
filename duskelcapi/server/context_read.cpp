// The read cursor of a context: building and parking its reader, positioning, and stepping for
// items with interval and minimum/maximum summaries, messages and batches.
#include "server/context_read.h"

#include "protocol/item_encoder.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>
#include <span>
#include <type_traits>
#include <utility>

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
        const std::span<const QuvoItemValue> src = record.ValuesOf(p);
        auto& values = item.points[p].values;
        if (src.empty() || values.size() < 2) {
            continue;
        }
        const QuvoItemValue& high = src[0];
        const QuvoItemValue& low = src.size() > 1 ? src[1] : src[0];
        MergeValue(values[0], high.value, high.status, true, forward);
        MergeValue(values[1], low.value, low.status, false, forward);
    }
}

// Points a segment change added to a min/max item start from the record's own values: the merge
// that follows would otherwise take the zeros of a point without a reading for a good minimum.
void SeedAddedPoints(wire::Item& item, const QuvoItem& record, std::size_t first)
{
    const std::size_t points = std::min<std::size_t>(item.points.size(), record.pointCount);
    for (std::size_t p = first; p < points; ++p) {
        const std::span<const QuvoItemValue> src = record.ValuesOf(p);
        if (src.empty()) continue;
        for (std::size_t v = 0; v < item.points[p].values.size(); ++v) {
            const QuvoItemValue& from = src[std::min(v, src.size() - 1)];
            item.points[p].values[v].value = from.value;
            item.points[p].values[v].status = from.status;
        }
    }
}

// What of the reader's record goes into the item: the layout (history byte, point count, status
// bits, value counts), the counters and flags, the values with their statuses. Any of them are
// copied in one pass over the points.
enum CopyPart : unsigned { kCopyLayout = 1, kCopyValues = 2, kCopyCounters = 4 };

void CopyParts(wire::Item& item, const QuvoItem& record, bool minmax, unsigned parts)
{
    const bool layout = (parts & kCopyLayout) != 0;
    const bool values = (parts & kCopyValues) != 0;
    const bool counters = (parts & kCopyCounters) != 0;
    if (layout) {
        item.historyByte = static_cast<std::uint8_t>(record.historyByte);
        item.points.resize(record.pointCount);
    }
    if (counters) {
        item.samples = record.samples;
        item.segmentChanges = record.segmentChanges;
        item.sliceChanges = record.sliceChanges;
        item.sliceGaps = record.sliceGaps;
        item.layoutChanges = record.layoutChanges;
        item.breaks = record.breaks;
        item.breakFlag = record.breakFlag;
        item.setStartFlag = record.setStartFlag;
        item.setEndFlag = record.setEndFlag;
    }
    const std::size_t points = std::min<std::size_t>(item.points.size(), record.pointCount);
    const QuvoItemPoint* srcPoints = record.points.data();
    wire::ItemPoint* dstPoints = item.points.data();
    for (std::size_t p = 0; p < points; ++p) {
        const QuvoItemPoint& src = srcPoints[p];
        wire::ItemPoint& dst = dstPoints[p];
        if (layout) {
            dst.statusBits = {src.statusBits[0], src.statusBits[1], src.statusBits[2]};
            const std::size_t count = minmax ? 2 : src.valueCount;
            if (dst.values.size() != count) {
                dst.values.resize(count);
            }
        }
        if (counters) {
            dst.toggles = {src.toggles[0], src.toggles[1], src.toggles[2]};
        }
        const std::size_t n = std::min<std::size_t>(src.valueCount, dst.values.size());
        const QuvoItemValue* from = record.values.data() + src.firstValue;
        wire::ItemValue* to = dst.values.data();
        if (values && counters) {
            for (std::size_t v = 0; v < n; ++v) {
                to[v].value = from[v].value;
                to[v].status = from[v].status;
                to[v].statusChanges = from[v].statusChanges;
            }
        } else if (values) {
            for (std::size_t v = 0; v < n; ++v) {
                to[v].value = from[v].value;
                to[v].status = from[v].status;
            }
        } else if (counters) {
            for (std::size_t v = 0; v < n; ++v) {
                to[v].statusChanges = from[v].statusChanges;
            }
        }
        if (values && minmax && n > 0) {
            for (std::size_t v = n; v < dst.values.size(); ++v) {
                to[v].value = to[n - 1].value;
                to[v].status = to[n - 1].status;
            }
        }
    }
}

// The points of the reader's record, for encoding a sample item straight from it.
struct RecordPoints {
    const QuvoItem& record;
    CompactLayout* layout = nullptr;
    std::size_t size() const { return std::min<std::size_t>(record.points.size(), record.pointCount); }
    bool CountersKnownZero() const { return !record.pointCountersSet; }
    const std::uint8_t* StatusBits(std::size_t i) const { return record.points[i].statusBits; }
    const std::int32_t* Toggles(std::size_t i) const { return record.points[i].toggles; }
    std::span<const QuvoItemValue> Values(std::size_t i) const { return record.ValuesOf(i); }

    // A record point begins as the C API's point entry (three toggles, three status bits, the
    // value count) and a record value is laid out as its value entry: a compact item, whose
    // counters are all 0, takes each point in one copy and the values in one piece, when they
    // follow one another from the first (as the sample decoder lays them out).
    static constexpr bool kLikeC =
        std::is_trivially_copyable_v<QuvoItemPoint> && std::is_trivially_copyable_v<QuvoItemValue> &&
        offsetof(QuvoItemPoint, toggles) == offsetof(duskel_item_point, toggles1) &&
        offsetof(duskel_item_point, toggles2) == offsetof(duskel_item_point, toggles1) + 4 &&
        offsetof(duskel_item_point, toggles3) == offsetof(duskel_item_point, toggles1) + 8 &&
        offsetof(QuvoItemPoint, statusBits) == offsetof(duskel_item_point, status_bit1) &&
        offsetof(duskel_item_point, status_bit2) == offsetof(duskel_item_point, status_bit1) + 1 &&
        offsetof(duskel_item_point, status_bit3) == offsetof(duskel_item_point, status_bit1) + 2 &&
        offsetof(QuvoItemPoint, valueCount) == offsetof(duskel_item_point, num_values) &&
        offsetof(duskel_item_point, num_values) + 1 == offsetof(duskel_item_point, values) &&
        sizeof(QuvoItemValue) == sizeof(duskel_item_value) &&
        offsetof(QuvoItemValue, value) == offsetof(duskel_item_value, value) &&
        offsetof(QuvoItemValue, statusChanges) == offsetof(duskel_item_value, status_changes) &&
        offsetof(QuvoItemValue, status) == offsetof(duskel_item_value, status);
    static constexpr std::size_t kPointHead = offsetof(duskel_item_point, values);

    // How many values the first `travelling` points carry, when they follow one another from the
    // first (false otherwise, or without a layout to keep it in): worked out once per layout.
    bool KnownValues(std::size_t travelling, std::size_t& values) const
    {
        if (layout == nullptr || record.layoutSerial == 0) {
            return false;
        }
        CompactLayout& l = *layout;
        if (l.serial != record.layoutSerial || l.points != record.points.size() ||
            l.values != record.values.size() || l.travelling != travelling) {
            std::size_t at = 0;
            bool adjoining = travelling <= record.points.size();
            for (std::size_t i = 0; adjoining && i < travelling; ++i) {
                adjoining = record.points[i].firstValue == at;
                at += record.points[i].valueCount;
            }
            l.serial = record.layoutSerial;
            l.points = record.points.size();
            l.values = record.values.size();
            l.travelling = travelling;
            l.adjoining = adjoining && at <= record.values.size();
            l.travellingValues = at;
            l.heads.kept = false;
        }
        values = l.travellingValues;
        return l.adjoining;
    }

    // Keeps the entries just laid out at `out` when that block came back (`same`), as the next
    // item's will likely come back too. A block seen once is only remembered: a reader whose items
    // each get another block (a bulk reader) pays for no copy.
    void KeepHeads(CompactLayout::Heads& h, bool same, const duskel_item_point* out, const duskel_item_value* values,
                   std::size_t travelling) const
    {
        h.kept = false;
        h.block = out;
        h.values = values;
        if (!same) {
            return;
        }
        try {
            h.entries.assign(out, out + travelling);
        } catch (const std::bad_alloc&) {
            return;  // every item then lays its entries out itself
        }
        h.kept = true;
        h.record = &record;
        h.serial = record.layoutSerial;
        h.writes = record.pointWrites;
    }

    // The entries of points whose values follow one another from the first; the values they
    // carry. Apart from the caller, whose registers it would otherwise crowd: a bulk read lays out
    // every item here, while a reader of one item a call takes the kept entries instead.
    [[gnu::noinline]] static std::size_t LayOutAdjoining(duskel_item_point* out, const QuvoItemPoint* src,
                                                         duskel_item_value* values, std::size_t travelling)
    {
        duskel_item_value* next = values;
        for (std::size_t i = 0; i < travelling; ++i) {
            std::memcpy(static_cast<void*>(out + i), src + i, kPointHead);
            out[i].values = next;
            next += src[i].valueCount;
        }
        return static_cast<std::size_t>(next - values);
    }

    bool FillCompact(duskel_item_point* out, duskel_item_value* values, std::size_t travelling) const
    {
        if constexpr (!kLikeC) {
            return false;
        } else {
            const QuvoItemPoint* src = record.points.data();
            std::size_t at = 0;
            // Points the layout already found adjoining (KnownValues) need no look at their first
            // value each.
            const bool adjoining = layout != nullptr && layout->serial != 0 && layout->serial == record.layoutSerial &&
                                   layout->adjoining && layout->points == record.points.size() &&
                                   layout->values == record.values.size() && layout->travelling == travelling;
            if (adjoining) {
                CompactLayout::Heads& h = layout->heads;
                const bool same = h.block == out && h.values == values;
                if (same && h.kept && h.record == &record && h.serial == record.layoutSerial &&
                    h.writes == record.pointWrites && h.entries.size() == travelling) {
                    std::memcpy(static_cast<void*>(out), h.entries.data(), travelling * sizeof(duskel_item_point));
                    at = layout->travellingValues;
                } else {
                    at = LayOutAdjoining(out, src, values, travelling);
                    KeepHeads(h, same, out, values, travelling);
                }
            } else {
                for (std::size_t i = 0; i < travelling; ++i) {
                    if (src[i].firstValue != at) {
                        return false;
                    }
                    std::memcpy(static_cast<void*>(out + i), src + i, kPointHead);
                    out[i].values = values + at;
                    at += src[i].valueCount;
                }
            }
            if (at != 0) {
                std::memcpy(static_cast<void*>(values), record.values.data(), at * sizeof(duskel_item_value));
            }
            return true;
        }
    }
};

void CopyLayout(wire::Item& item, const QuvoItem& record, bool minmax)
{
    CopyParts(item, record, minmax, kCopyLayout);
}

void CopyCounters(wire::Item& item, const QuvoItem& record)
{
    CopyParts(item, record, false, kCopyCounters);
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

}  // namespace

void EncodeRecordItem(wire::ReplyWriter& out, const QuvoItem& record, const wire::Item& item, double ptime,
                      double ptimeEnd, double interval, int pointLimit, CompactLayout* layout)
{
    wire::ItemFrame f;
    f.ptime = ptime;
    f.ptimeEnd = ptimeEnd;
    f.interval = interval;
    f.samples = record.samples;
    f.historyByte = static_cast<std::uint8_t>(record.historyByte);
    f.segmentChanges = record.segmentChanges;
    f.sliceChanges = record.sliceChanges;
    f.sliceGaps = record.sliceGaps;
    f.layoutChanges = record.layoutChanges;
    f.breaks = record.breaks;
    f.breakFlag = record.breakFlag;
    f.setStartFlag = record.setStartFlag;
    f.setEndFlag = record.setEndFlag;
    f.messages = item.messages;
    f.batches = item.batches;
    f.headClear = !wire::HeadCountersSet(record);
    wire::EncodeItemFrom(out, f, RecordPoints{record, layout}, pointLimit);
}

void CopyRecordToItem(wire::Item& item, const QuvoItem& record)
{
    CopyParts(item, record, false, kCopyLayout | kCopyValues | kCopyCounters);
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



ReadCursor::ReadCursor(const ReadModes& modes, const TickClock& clock, std::function<int()> prepare)
    : modes_(modes), clock_(clock), prepare_(std::move(prepare))
{
}

double ReadCursor::ResumeTick(double ms) const
{
    // After a backward read of single samples the position is the time of the sample just read,
    // and the reader stands before it; placing at that tick would stand after it and deliver it
    // again.
    const double t = clock_.Tick(ms);
    return backwardSampleRead_ && t > 0 ? t - 1 : t;
}

// ---- The reader objects -------------------------------------------------------------------

int ReadCursor::Build(QuvoFileSet& set)
{
    try {
        if (!item_) {
            item_ = std::make_unique<wire::Item>();
        }
        if (!reader_) {
            const QuvoReadKind kind = modes_.ReadsSamples()    ? QuvoReadKind::Samples
                                      : modes_.batchesMode == 0 ? QuvoReadKind::Messages
                                                                : QuvoReadKind::Batches;
            reader_ = std::make_unique<QuvoSetReader>(set, kind, modes_.messageMode != DUSKEL_MESSAGES_OFF, modes_.altTimes);
            reader_->SetFilter(modes_.messageFilter);
            if (kind == QuvoReadKind::Samples) {
                reader_->SetBatchFlag(modes_.batchFlag != 0);
            }
        }
    } catch (const std::bad_alloc&) {
        Free();
        return wire::status::kNoMemory;
    }
    return wire::status::kOk;
}

int ReadCursor::Resume()
{
    if (!modes_.ReadsSamples() || positionUnset_) {
        return wire::status::kOk;
    }
    double tick = 0;
    int crossed = 0;
    const int rc = reader_->PlaceAt(ResumeTick(ptime_), tick, crossed);
    if (rc != kQuvoOk) {
        positionUnset_ = true;
    }
    return rc;
}

void ReadCursor::Park()
{
    item_.reset();
    if (modes_.ReadsSamples()) {
        reader_.reset();
    }
}

void ReadCursor::Free()
{
    item_.reset();
    reader_.reset();
}

void ReadCursor::Close()
{
    Free();
    positionUnset_ = true;
    pendingFailure_ = 0;
}

void ReadCursor::ApplyFilter()
{
    if (reader_) {
        reader_->SetFilter(modes_.messageFilter);
    }
}

void ReadCursor::ApplyBatchFlag()
{
    if (reader_) {
        reader_->SetBatchFlag(modes_.batchFlag != 0);
    }
}

bool ReadCursor::Positioned(wire::ReplyWriter& out)
{
    if (positionUnset_) {
        out.SetStatus(wire::status::kNotPositioned);
        return false;
    }
    return true;
}

bool ReadCursor::ReadyToStep(wire::ReplyWriter& out)
{
    if (const int rc = prepare_(); rc != 0) {
        out.SetStatus(static_cast<std::uint8_t>(rc));
        return false;
    }
    return Positioned(out);
}

// ---- Positioning --------------------------------------------------------------------------

bool ReadCursor::PlaceAtStart(wire::ReplyWriter& out)
{
    return PlaceAtEdge(&QuvoSetReader::PlaceAtStart, out);
}

bool ReadCursor::PlaceAtEnd(wire::ReplyWriter& out)
{
    return PlaceAtEdge(&QuvoSetReader::PlaceAtEnd, out);
}

bool ReadCursor::PlaceAtEdge(int (QuvoSetReader::*place)(double&), wire::ReplyWriter& out)
{
    if (const int rc = prepare_(); rc != 0) {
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
    ptime_ = tick * clock_.length;
    positionUnset_ = false;
    backwardSampleRead_ = false;
    out.SetResultTime(4, ptime_);
    return true;
}

bool ReadCursor::PlaceAtTime(const Request& req, wire::ReplyWriter& out)
{
    if (const int rc = prepare_(); rc != 0) {
        out.SetStatus(static_cast<std::uint8_t>(rc));
        return false;
    }
    pendingFailure_ = 0;
    const double requested = req.Time(wire::kReqArgs);
    double tick = 0;
    int crossed = 0;
    const int rc = reader_->PlaceAt(clock_.Tick(requested), tick, crossed);
    if (rc != kQuvoOk) {
        positionUnset_ = true;
        out.SetStatus(static_cast<std::uint8_t>(rc));
        return false;
    }
    ptime_ = requested;
    positionUnset_ = false;
    backwardSampleRead_ = false;
    out.SetResultU32(4, static_cast<std::uint32_t>(crossed));
    return true;
}

void ReadCursor::NextSegment(wire::ReplyWriter& out)
{
    if (const int rc = prepare_(); rc != 0) {
        out.SetStatus(static_cast<std::uint8_t>(rc));
        return;
    }
    QuvoSlice* current = reader_->CurrentSlice();
    if (current == nullptr || current->segment == nullptr) {
        out.SetStatus(wire::status::kNotPositioned);
        return;
    }
    const bool forward = modes_.Forward();
    QuvoSegment* segment = current->segment;
    do {
        segment = forward ? duskel::NextSegment(*segment) : PreviousSegment(*segment);
    } while (segment != nullptr && segment->slices.empty());
    if (segment == nullptr) {
        out.SetStatus(forward ? wire::status::kEndForward : wire::status::kEndBackward);
        return;
    }
    QuvoSlice& slice = forward ? segment->slices.front() : segment->slices.back();
    const double target = forward ? reader_->StartOf(slice) : reader_->EndOf(slice);
    double tick = 0;
    int crossed = 0;
    const int rc = reader_->PlaceAt(target, tick, crossed);
    if (rc != kQuvoOk) {
        positionUnset_ = true;
        out.SetStatus(static_cast<std::uint8_t>(rc));
        return;
    }
    ptime_ = clock_.length * target;
}

// ---- Items --------------------------------------------------------------------------------

void ReadCursor::TakeMessages(bool forward)
{
    QuvoItem& record = reader_->Record();
    if (record.messageCount == 0 || record.messages.empty()) {
        return;
    }
    const QuvoMessage& m = record.messages.front();
    auto& kept = item_->messages;
    auto make = [&]() { return ToWireMessage(m, clock_.length); };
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

void ReadCursor::MoveBatches()
{
    QuvoItem& record = reader_->Record();
    if (record.batches.empty()) {
        return;
    }
    for (const QuvoBatchItem& b : record.batches) {
        item_->batches.push_back(ToWireBatch(b, b.time * clock_.length));
    }
    record.batches.clear();
}

bool ReadCursor::ReportPendingFailure(wire::ReplyWriter& out)
{
    if (pendingFailure_ == 0) {
        return false;
    }
    out.SetStatus(pendingFailure_);
    pendingFailure_ = 0;
    return true;
}

void ReadCursor::ReadItem(wire::ReplyWriter& out)
{
    if (ReportPendingFailure(out)) {
        return;
    }
    const int rc = ReadOneItem(out);
    if (rc != kQuvoOk) {
        out.SetStatus(static_cast<std::uint8_t>(rc));
    }
}

int ReadCursor::ReadOneItem(wire::ReplyWriter& out)
{
    return modes_.Forward() ? ReadItemForward(out) : ReadItemBackward(out);
}

int ReadCursor::BeginItem()
{
    if (const int rc = prepare_(); rc != 0) {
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

void ReadCursor::EndItem(double target, bool forward)
{
    MoveBatches();
    QuvoItem& record = reader_->Record();
    if (modes_.interval == 0) {
        ptime_ = record.time * clock_.length;
    } else {
        record.time = target;
    }
    backwardSampleRead_ = !forward && modes_.interval == 0;
}

int ReadCursor::StepFailed(int rc)
{
    positionUnset_ = true;
    return rc;
}

int ReadCursor::ReadItemBackward(wire::ReplyWriter& out)
{
    if (const int rc = BeginItem(); rc != kQuvoOk) {
        return rc;
    }
    QuvoItem& record = reader_->Record();
    wire::Item& item = *item_;
    CopyParts(item, record, modes_.minmax, kCopyLayout | kCopyValues);

    item.ptimeEnd = ptime_;
    ptime_ -= modes_.interval;
    item.ptime = ptime_;
    const double target = modes_.interval != 0 ? clock_.Tick(ptime_) : 0.0;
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
            return StepFailed(rc);
        }
        if (stepOut == kStepReached) {
            break;
        }
        if (stepOut == kStepSampleNext) {
            if (!valuesTaken) {
                CopyParts(item, record, modes_.minmax, kCopyLayout | kCopyValues);
                valuesTaken = true;
            } else if (modes_.minmax) {
                MergeMinMax(item, record, false);
            }
            reader_->SetSkipValues(false);
            rc = reader_->StepBackward(target, stepOut);
            if (rc != kQuvoOk) {
                return StepFailed(rc);
            }
            reader_->SetSkipValues(true);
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
    reader_->SetSkipValues(false);
    EndItem(target, false);
    if (modes_.interval == 0) {
        item.ptime = ptime_;
    }
    item.interval = 0.0;  // whether a step was a pause shows only reading forward
    CopyCounters(item, record);
    wire::EncodeItem(out, item, modes_.pointLimit);
    return kQuvoOk;
}

int ReadCursor::ReadItemForward(wire::ReplyWriter& out)
{
    if (const int rc = BeginItem(); rc != kQuvoOk) {
        return rc;
    }
    QuvoItem& record = reader_->Record();
    wire::Item& item = *item_;

    double target = 0;
    if (modes_.interval != 0) {
        ptime_ += modes_.interval;
        target = clock_.Tick(ptime_);
    }
    std::int32_t seenSamples = 0;
    std::int32_t seenSegments = 0;
    bool merged = false;
    for (;;) {
        int stepOut = kStepGoOn;
        const int rc = reader_->StepForward(target, stepOut);
        if (rc != kQuvoOk) {
            return StepFailed(rc);
        }
        if (stepOut == kStepReached) {
            break;
        }
        if (modes_.minmax && record.samples > seenSamples) {
            if (!merged) {
                CopyParts(item, record, true, kCopyLayout | kCopyValues);
                merged = true;
            } else {
                if (record.segmentChanges > seenSegments) {
                    const std::size_t before = item.points.size();
                    CopyLayout(item, record, true);
                    SeedAddedPoints(item, record, before);
                }
                MergeMinMax(item, record, true);
            }
            seenSamples = record.samples;
            seenSegments = record.segmentChanges;
        }
        if (record.messageCount != 0) {
            TakeMessages(true);
        }
        if (modes_.interval == 0 && record.samples > 0) {
            break;
        }
    }
    EndItem(target, true);
    const double itemPtime = modes_.interval == 0 ? ptime_ : ptime_ - modes_.interval;
    if (!modes_.minmax) {
        // The item would be a copy of the record: encoded from the record. The reply item's
        // points are left as they are; every read that uses them copies the layout first.
        EncodeRecordItem(out, record, item, itemPtime, ptime_, record.interval * clock_.length, modes_.pointLimit,
                         &compactLayout_);
        return kQuvoOk;
    }
    CopyParts(item, record, modes_.minmax, kCopyLayout | kCopyCounters | (merged ? 0u : kCopyValues));
    item.ptime = itemPtime;
    item.ptimeEnd = ptime_;
    item.interval = record.interval * clock_.length;
    wire::EncodeItem(out, item, modes_.pointLimit);
    return kQuvoOk;
}

void ReadCursor::ReadItems(const Request& req, wire::ReplyWriter& out)
{
    if (ReportPendingFailure(out)) {
        return;
    }
    int wanted = req.U16(wire::kReqArgs);
    int delivered = 0;
    double saved = ptime_;
    int rc = kQuvoOk;
    while (wanted-- > 0) {
        rc = ReadOneItem(out);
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

bool ReadCursor::StepToRecord(int (QuvoSetReader::*step)(double, int&), double limit, int wanted,
                              wire::ReplyWriter& out)
{
    for (;;) {
        int stepOut = kStepGoOn;
        const int rc = ((*reader_).*step)(limit, stepOut);
        if (rc != kQuvoOk) {
            // As after any failed step, the reader no longer stands where the position says.
            out.SetStatus(static_cast<std::uint8_t>(StepFailed(rc)));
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

void ReadCursor::NextMessage(const Request& req, wire::ReplyWriter& out)
{
    if (!ReadyToStep(out) ||
        !StepToRecord(&QuvoSetReader::MessageStep, clock_.Tick(req.Time(wire::kReqArgs)), kStepMessage, out)) {
        return;
    }
    wire::EncodeMessageRecord(out, ToWireMessage(reader_->Message(), clock_.length));
}

void ReadCursor::NextBatch(double limit, wire::ReplyWriter& out)
{
    if (StepToRecord(&QuvoSetReader::BatchStep, limit, kStepBatch, out)) {
        const QuvoBatchItem& b = reader_->Batch();
        wire::EncodeBatchRecord(out, ToWireBatch(b, b.time * clock_.length));
    }
}

}  // namespace duskel::server
