// Reading a whole file set: stepping from slice to slice and segment to segment, with counters.
#include "reader/quvo_set_reader.h"

#include <algorithm>
#include <new>

namespace duskel {

namespace {

// The slice after `from` in set order, over any empty segments; nullptr after the last one.
// `newSegment` tells whether the step left the segment of `from`.
QuvoSlice* SliceAfter(QuvoSlice& from, bool& newSegment)
{
    // A move inside the segment and the end of the set both leave this false. It turns true only
    // once a slice in a later segment is found, and a jump over several empty segments still
    // reports one change.
    newSegment = false;
    if (QuvoSlice* next = NextSliceInSegment(from)) return next;
    QuvoSegment* seg = NextSegment(*from.segment);
    while (seg != nullptr && seg->slices.empty()) seg = NextSegment(*seg);
    if (seg == nullptr) return nullptr;
    newSegment = true;
    return &seg->slices.front();
}

// The slice before `from` in set order, the same way backward.
QuvoSlice* SliceBefore(QuvoSlice& from, bool& newSegment)
{
    newSegment = false;
    if (QuvoSlice* prev = PreviousSliceInSegment(from)) return prev;
    QuvoSegment* seg = PreviousSegment(*from.segment);
    while (seg != nullptr && seg->slices.empty()) seg = PreviousSegment(*seg);
    if (seg == nullptr) return nullptr;
    newSegment = true;
    // The loop above stops only at a segment that has slices, so back() has an element.
    return &seg->slices.back();
}

}  // namespace

// The gap option reaches the slice reader only for Samples. Members are initialised in declaration
// order, so alternativeTimes_ must stay declared before reader_. The set keeps a raw pointer to
// this object until the destructor takes it out, so the set must outlive the reader.
QuvoSetReader::QuvoSetReader(QuvoFileSet& set, QuvoReadKind kind, bool messageMode, bool alternativeTimes)
    : set_(set),
      alternativeTimes_(kind == QuvoReadKind::Samples && alternativeTimes),
      reader_(alternativeTimes_)
{
    switch (kind) {
    case QuvoReadKind::Samples:
        messageFlag_ = messageMode;
        sampleFlag_ = true;
        break;
    case QuvoReadKind::Messages:
        messageFlag_ = true;
        break;
    case QuvoReadKind::Batches:
        batchFlag_ = true;
        break;
    }
    set_.readers.push_back(this);
}

QuvoSetReader::~QuvoSetReader()
{
    reader_.Close();
    auto& r = set_.readers;
    r.erase(std::remove(r.begin(), r.end(), this), r.end());
}

void QuvoSetReader::SetFilter(int32_t filter)
{
    // Kept here as well because SwitchTo applies it again for every slice it attaches.
    filter_ = filter;
    reader_.SetCategoryFilter(filter);
}

// Does nothing unless the slice is the current one. Afterwards current_ is null, and ChainStep
// answers kQuvoNoRead until a slice is placed again.
void QuvoSetReader::DetachSlice(QuvoSlice* slice)
{
    if (current_ != slice) return;
    reader_.Close();
    current_ = nullptr;
    active_ = false;
}

// Folds the point count and each point's value count, in order, into one number for CountCrossing
// to compare. Nothing else in the definition takes part, so two definitions that differ elsewhere
// count as the same layout. Without a definition the value is 0.
uint64_t QuvoSetReader::LayoutValue(const QuvoSlice& slice)
{
    const QuvoGroupDef* d = slice.segment != nullptr ? slice.segment->groupDef.get() : nullptr;
    if (d == nullptr) return 0;
    uint64_t v = 1469598103934665603ULL ^ d->pointCount;
    for (const auto& p : d->points) v = (v ^ static_cast<uint64_t>(p.ValueCount())) * 1099511628211ULL;
    return v;
}

bool QuvoSetReader::GiveUpOn(QuvoSlice* slice, int rc)
{
    if (rc == kQuvoOk || slice == nullptr || !reader_.GaveUp()) return false;
    slice->status = kSliceNoAnswer;
    return true;
}

// current_ moves to the new slice before anything can fail, while active_ turns true only at the
// end. After a failure the walks can therefore still go on from this slice. On success the reader
// has no position yet: callers follow with Rewind, SeekEnd or SeekTime.
int QuvoSetReader::SwitchTo(QuvoSlice& slice)
{
    reader_.Close();
    active_ = false;
    current_ = &slice;
    int rc = reader_.Attach(slice);
    if (rc != kQuvoOk) return rc;
    rc = reader_.Prepare(sampleFlag_ ? &record_ : nullptr, sampleFlag_, &message_, &batch_, messageFlag_, batchFlag_);
    if (rc != kQuvoOk) {
        GiveUpOn(&slice, rc);
        return rc;
    }
    reader_.SetCategoryFilter(filter_);
    // The definition is copied only when the segment changes. defSegment_ is set after the copy
    // succeeds, so when memory runs out the old copy and its segment still belong together.
    if (slice.segment != defSegment_ || !def_) {
        // Step passes over a slice that answers with this code.
        if (!slice.segment->groupDef) return kQuvoEndOfData;
        try {
            def_ = std::make_unique<QuvoGroupDef>(*slice.segment->groupDef);
        } catch (const std::bad_alloc&) {
            return kQuvoNoMemory;
        }
        defSegment_ = slice.segment;
    }
    active_ = true;
    return kQuvoOk;
}

void QuvoSetReader::CountCrossing(const QuvoSlice& from, const QuvoSlice& to, bool forward)
{
    // Sequence numbers are 24 bits and the set runs on from FFFFFF to 000000, so a step in set
    // order always goes to a later number round the wrap; only an equal number (another series)
    // is neither a change nor a gap.
    constexpr int32_t kModulo = 16777216;
    bool counted = false;
    const int32_t step = forward ? to.seqno - from.seqno : from.seqno - to.seqno;
    // The remainder keeps the sign of step in C++, hence the added modulo. From FFFFFF to 000000
    // step is -16777215, which becomes 1, a plain change; from 5 to 8 it is 3, a gap.
    const int32_t ahead = ((step % kModulo) + kModulo) % kModulo;
    if (ahead != 0) {
        if (ahead == 1) ++record_.sliceChanges;
        else ++record_.sliceGaps;
        counted = true;
    }
    const uint64_t fromStart = LayoutValue(from), fromEnd = fromStart;
    const uint64_t toStart = LayoutValue(to), toEnd = toStart;
    if (forward) {
        if (fromEnd != fromStart) { ++record_.layoutChanges; counted = true; }
        // Counted independently of the sequence number, so one crossing can raise both a slice
        // counter and this one.
        if (toStart != fromEnd) { ++record_.layoutChanges; counted = true; }
        // A break counts only when the sequence numbers and layouts are equal, and once even if
        // both facing edges are marked.
        if (!counted && (from.endMark || to.startMark)) ++record_.breaks;
    } else {
        if (fromStart != toEnd) { ++record_.layoutChanges; counted = true; }
        if (toEnd != toStart) { ++record_.layoutChanges; counted = true; }
        if (!counted && (from.startMark || to.endMark)) ++record_.breaks;
    }
}

int QuvoSetReader::StepForward(double target, int& out)
{
    return Step(true, target, out);
}

int QuvoSetReader::StepBackward(double target, int& out)
{
    return Step(false, target, out);
}

int QuvoSetReader::Step(bool forward, double target, int& out)
{
    const int beyond = forward ? kQuvoEndOfData : kQuvoAtStart;
    for (;;) {
        if (!Active()) return kQuvoNoRead;
        int rc = forward ? reader_.StepForward(out, target) : reader_.StepBackward(out, target);
        // A file the share holds up is left where the readings stop, as a file that breaks off.
        if (rc != beyond && !GiveUpOn(current_, rc)) return rc;
        QuvoSlice& from = *current_;
        bool newSegment = false;
        QuvoSlice* next = forward ? SliceAfter(from, newSegment) : SliceBefore(from, newSegment);
        if (next == nullptr) return beyond;
        // The counters rise before the next slice is opened, so a slice that then proves
        // unreadable has still been counted.
        if (newSegment) ++record_.segmentChanges;
        CountCrossing(from, *next, forward);
        rc = SwitchTo(*next);
        if (rc == kQuvoOk) {
            rc = forward ? reader_.Rewind() : reader_.SeekEnd();
            GiveUpOn(next, rc);
        }
        if (rc != kQuvoOk) {
            // An unreadable slice is stepped over, as the joining passes it over.
            if (!IsGoodSlice(*next) || rc == kQuvoEndOfData) {
                active_ = true;
                current_ = next;
                continue;
            }
            // Any other failure of a good slice, such as kQuvoNoMemory, ends the walk rather than
            // leaving a silent hole in the readings.
            return rc;
        }
        // The loop goes on to step inside the new slice, so one call can cross several slices.
        out = kStepGoOn;
    }
}

int QuvoSetReader::MessageStep(double target, int& out)
{
    return ChainStep(true, target, out);
}

int QuvoSetReader::BatchStep(double target, int& out)
{
    return ChainStep(false, target, out);
}

// Walks backward only and leaves the crossing counters alone. Unlike Step, it can go on from a
// slice that is not open, since it needs only current_ to find the one before.
int QuvoSetReader::ChainStep(bool messages, double target, int& out)
{
    for (;;) {
        if (current_ != nullptr && active_ && reader_.IsAttached()) {
            const int rc =
                messages ? reader_.NextMessageBackward(target, out) : reader_.NextBatchBackward(out, target);
            if (rc != kQuvoAtStart) return rc;
        }
        if (current_ == nullptr) return kQuvoNoRead;
        bool newSegment = false;
        QuvoSlice* prev = SliceBefore(*current_, newSegment);
        if (prev == nullptr) return kQuvoAtStart;
        if (!IsGoodSlice(*prev)) {
            reader_.Close();
            active_ = false;
            current_ = prev;
            continue;
        }
        if (messages && prev->Version() <= 33) return kQuvoAtStart;
        // Below version 64 a zero lastBatch is not relied on: a version 50 slice is opened anyway,
        // while a version 64 slice with zero is passed unopened.
        const bool holdsRecords =
            messages ? prev->lastMessage != 0 : (prev->Version() < 64 || prev->lastBatch != 0);
        if (holdsRecords) {
            int rc = SwitchTo(*prev);
            if (rc == kQuvoOk) rc = reader_.SeekEnd();
            if (rc != kQuvoOk) return rc;
            // Nothing has been delivered yet; the next call reads from this slice's end.
            out = kStepGoOn;
            return kQuvoOk;
        }
        reader_.Close();
        active_ = false;
        current_ = prev;
        // With target 500, a slice starting at 400 answers kStepReached and one starting at 600
        // kStepGoOn. A target of 0 never stops the walk.
        out = (target != 0 && target >= prev->start) ? kStepReached : kStepGoOn;
        return kQuvoOk;
    }
}

int QuvoSetReader::PlaceAtStart(double& tick)
{
    for (QuvoSegment& seg : set_.segments) {
        for (QuvoSlice& s : seg.slices) {
            if (!IsGoodSlice(s)) continue;
            int rc = (current_ == &s && Active()) ? kQuvoOk : SwitchTo(s);
            if (rc == kQuvoOk) rc = reader_.Rewind();
            // A slice that fails to open or rewind is skipped and the next one tried; its code is
            // not reported.
            if (rc != kQuvoOk) continue;
            if (!sampleFlag_) {
                tick = s.start;
                return kQuvoOk;
            }
            // Step up to the first item: the limit keeps every step at the start.
            const double limit = s.earliest;
            int out = kStepGoOn;
            do {
                rc = reader_.StepForward(out, limit);
            } while (rc == kQuvoOk && out == kStepGoOn);
            tick = record_.time;
            // Running out of data before any item still counts as placed.
            return (rc == kQuvoEndOfData || rc == kQuvoOk) ? kQuvoOk : rc;
        }
    }
    return kQuvoNoRead;
}

int QuvoSetReader::PlaceAtEnd(double& tick)
{
    for (auto seg = set_.segments.rbegin(); seg != set_.segments.rend(); ++seg) {
        for (auto s = seg->slices.rbegin(); s != seg->slices.rend(); ++s) {
            if (!IsGoodSlice(*s)) continue;
            int rc = (current_ == &*s && Active()) ? kQuvoOk : SwitchTo(*s);
            if (rc == kQuvoOk) rc = reader_.SeekEnd();
            if (rc != kQuvoOk) continue;
            tick = sampleFlag_ ? record_.time : s->end;
            return kQuvoOk;
        }
    }
    return kQuvoNoRead;
}

int QuvoSetReader::PlaceAt(double x, double& tick, int& segmentsCrossed)
{
    segmentsCrossed = 0;
    // An end time normally belongs to the following slice; an open slice or the set's last one
    // includes its own. With slices 100-200 and 200-300, the second being last, both 200 and 300
    // fall in the second.
    auto openEnded = [](const QuvoSlice& s) { return s.status == kSliceOpen || s.lastOfSet; };
    if (Active() && IsGoodSlice(*current_) && x >= StartOf(*current_)) {
        QuvoSlice* s = current_;
        if (x < EndOf(*s) || (x == EndOf(*s) && openEnded(*s))) {
            int rc = reader_.SeekTime(x);
            tick = record_.time;
            return rc;
        }
        for (;;) {
            bool newSegment = false;
            QuvoSlice* next = SliceAfter(*s, newSegment);
            // current_ is untouched until SwitchTo, so a time past the end leaves the reader where
            // it was.
            if (next == nullptr) return kQuvoEndOfData;
            if (newSegment) ++segmentsCrossed;
            s = next;
            // A time in a pause goes to the slice after it: from 100-200, x = 250 takes 300-400.
            if (IsGoodSlice(*s) && (EndOf(*s) > x || (EndOf(*s) == x && openEnded(*s)))) break;
        }
        int rc = SwitchTo(*s);
        if (rc == kQuvoOk) rc = reader_.SeekTime(x);
        tick = record_.time;
        return rc;
    }
    // Reached when x lies before the current slice or none is usable; the search then runs
    // backward to the first good slice starting at or before x.
    QuvoSlice* s = Active() ? current_ : LastSlice(set_);
    if (s == nullptr) return kQuvoNoRead;
    for (;;) {
        if (IsGoodSlice(*s) && StartOf(*s) <= x) break;
        bool newSegment = false;
        QuvoSlice* prev = SliceBefore(*s, newSegment);
        if (prev == nullptr) return kQuvoAtStart;
        if (newSegment) ++segmentsCrossed;
        s = prev;
    }
    // After the end of the set's last slice, as the forward walk above answers it.
    if (s->lastOfSet && x > EndOf(*s)) return kQuvoEndOfData;
    int rc = SwitchTo(*s);
    if (rc == kQuvoOk) rc = reader_.SeekTime(x);
    tick = record_.time;
    return rc;
}

}  // namespace duskel
