// The item a history reader fills: one sample time with every point's values, or one message.
#pragma once

#include "format/quvo_records.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace duskel {

struct QuvoItemValue {
    double value = 0;            // raw value minus the point's value offset
    int32_t statusChanges = 0;   // non-zero status bytes met while counting
    uint8_t status = 0;          // 252 for entries the layout added or dropped
};

// A point's values are the `valueCount` entries of the item's value array from `firstValue`:
// one array for the whole item keeps the per-point bookkeeping off a sample that changes one
// value of forty points.
struct QuvoItemPoint {
    int32_t toggles[3] = {0, 0, 0};    // changes of each status bit while counting
    uint8_t statusBits[3] = {0, 0, 0};  // 0 or 1
    uint8_t valueCount = 0;
    uint32_t firstValue = 0;
};

// A message carried by an item.
struct QuvoMessage {
    std::vector<uint8_t> raw;
    int64_t recoffset = 0;
    double tixhead = 0;  // the reader's earliest time (ticks)
    double time = 0;     // ticks
    int32_t category = 65535;
};

// Owned by the caller; sized once per Prepare so that decoding allocates nothing per sample.
// Times are ticks of the joined time line.
struct QuvoItem {
    double time = 0;
    double previousTime = 0;  // not written by the readers
    // Ticks: the recording interval the item's sample came at, read forward; a pause's late
    // sample has the interval the recorder kept, not the pause. 0 when not known (read backward).
    double interval = 0;
    int32_t historyByte = 0;
    int32_t samples = 0;
    int32_t segmentChanges = 0;
    int32_t sliceChanges = 0;
    int32_t sliceGaps = 0;
    int32_t layoutChanges = 0;
    int32_t breaks = 0;
    uint8_t breakFlag = 0;     // record 281, or a slice boundary with a discontinuity
    uint8_t setStartFlag = 0;  // the start of the set's first slice
    uint8_t setEndFlag = 0;    // the end of the set's last slice
    uint16_t pointCount = 0;
    std::vector<QuvoItemPoint> points;
    std::vector<QuvoItemValue> values;  // every point's values, in point order
    int32_t messageCount = 0;  // 1 when the step delivered a message (in messages[0])
    std::vector<QuvoMessage> messages;
    std::vector<QuvoBatchItem> batches;  // batch records met during the step, in order
    // Whether a toggle or status-change counter of a point may be non-zero: the sample decoder
    // sets it when it counts one, so that clearing and encoding pass over the points only then.
    bool pointCountersSet = true;
    // The sample decoder whose state the values and status bits last matched in full; anything
    // else that writes them sets it to null so that the decoder writes the whole state again.
    const void* valuesWriter = nullptr;
    // Set afresh, to a number no layout of any item had before, by whatever lays the points out
    // anew (their value counts and first values); 0 before the first layout. Whoever works
    // something out from the layout may keep it while the number stays.
    uint64_t layoutSerial = 0;
    // Moved on by whatever writes a point's status bits or toggles (the layout has its serial),
    // so that what was made from the points may be kept while it stays.
    uint64_t pointWrites = 0;

    // The values of point p.
    std::span<QuvoItemValue> ValuesOf(std::size_t p)
    {
        const QuvoItemPoint& pt = points[p];
        return {values.data() + pt.firstValue, pt.valueCount};
    }
    std::span<const QuvoItemValue> ValuesOf(std::size_t p) const
    {
        const QuvoItemPoint& pt = points[p];
        return {values.data() + pt.firstValue, pt.valueCount};
    }
    const QuvoItemValue& Value(std::size_t p, std::size_t k) const { return values[points[p].firstValue + k]; }

    // Zeroes the sample count, counters, flags and every toggle and status-change counter.
    void ClearCounters()
    {
        samples = 0;
        segmentChanges = sliceChanges = sliceGaps = layoutChanges = breaks = 0;
        breakFlag = setStartFlag = setEndFlag = 0;
        if (pointCountersSet) ClearPointCounters();
    }
    void ClearPointCounters();
};

}  // namespace duskel
