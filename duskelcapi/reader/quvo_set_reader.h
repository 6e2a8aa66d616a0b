// Reading a whole file set: stepping from slice to slice and segment to segment, with counters.
#pragma once

#include "format/quvo_item.h"
#include "reader/quvo_fileset.h"
#include "reader/quvo_reader.h"

#include <memory>

namespace duskel {

// The three kinds of reader a context creates.
enum class QuvoReadKind { Samples, Messages, Batches };

// Reads one file set across its slices, forward and backward. Times are ticks on the set's
// joined line, or with the alternative times on that line with the pauses put back (items,
// targets and positions alike); a target of 0 means none. Registered with the set while it
// lives, so that a slice dropped by a refresh is let go. Steps answer QuvoCodes (17 before the
// first item, 18 after the last, 19 malformed, 16 not positioned) with an out code as the slice
// reader's.
class QuvoSetReader {
public:
    // Sample readers collect messages when `messageMode` is set; `alternativeTimes` reports the
    // real gaps put back.
    QuvoSetReader(QuvoFileSet& set, QuvoReadKind kind, bool messageMode = false, bool alternativeTimes = false);
    ~QuvoSetReader();
    QuvoSetReader(const QuvoSetReader&) = delete;
    QuvoSetReader& operator=(const QuvoSetReader&) = delete;

    // Position; `tick` receives the position reached.
    int PlaceAtStart(double& tick);
    int PlaceAtEnd(double& tick);
    int PlaceAt(double x, double& tick, int& segmentsCrossed);

    int StepForward(double target, int& out);
    int StepBackward(double target, int& out);
    int MessageStep(double target, int& out);
    int BatchStep(double target, int& out);

    void SetBatchFlag(bool on)
    {
        batchFlag_ = on;
        reader_.SetBatchesWanted(on);
    }
    void SetFilter(int32_t filter);
    void SetSkipValues(bool skip) { reader_.SetSkipValues(skip); }

    QuvoItem& Record() { return record_; }
    QuvoMessageRecord& Message() { return message_; }
    QuvoBatchItem& Batch() { return batch_; }
    QuvoSlice* CurrentSlice() const { return current_; }
    // A slice's start and end on the line of this reader's times, the line its positions are
    // asked on: with the alternative times a slice after a pause keeps its own clock, so it
    // lies later by the pauses before it than on the joined line.
    double StartOf(const QuvoSlice& slice) const { return alternativeTimes_ ? slice.start + slice.gapTotal : slice.start; }
    double EndOf(const QuvoSlice& slice) const { return alternativeTimes_ ? slice.end + slice.gapTotal : slice.end; }
    // A private copy of the current segment's definition.
    const QuvoGroupDef* GroupDef() const { return def_.get(); }

    // Called by the set when `slice` is dropped.
    void DetachSlice(QuvoSlice* slice);

private:
    int SwitchTo(QuvoSlice& slice);
    // After a read of `slice` failed with `rc`: when the read did not end within the read time
    // limit, the slice becomes one that cannot be read (passed over, and named as such); true then.
    bool GiveUpOn(QuvoSlice* slice, int rc);
    // StepForward and StepBackward: across slices either way.
    int Step(bool forward, double target, int& out);
    bool Active() const { return current_ != nullptr && active_; }
    // The layout value of a slice at its start or end: its segment's point and value layout.
    static uint64_t LayoutValue(const QuvoSlice& slice);
    void CountCrossing(const QuvoSlice& from, const QuvoSlice& to, bool forward);
    // The backward walk of MessageStep (messages true) and BatchStep: the current slice's chain,
    // then the slices before it, over unreadable ones, to the first that holds such records.
    int ChainStep(bool messages, double target, int& out);

    QuvoFileSet& set_;
    bool messageFlag_ = false, batchFlag_ = false, sampleFlag_ = false;
    bool alternativeTimes_;
    QuvoReader reader_;
    QuvoItem record_;
    QuvoMessageRecord message_;
    QuvoBatchItem batch_;
    int32_t filter_ = -1;
    QuvoSlice* current_ = nullptr;
    bool active_ = false;
    std::unique_ptr<QuvoGroupDef> def_;
    const QuvoSegment* defSegment_ = nullptr;
};

}  // namespace duskel
