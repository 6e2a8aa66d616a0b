// Point state of a history reader: reading-record snapshots and XOR-coded samples.
#pragma once

#include "format/quvo_item.h"
#include "format/quvo_stream.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace duskel {

// The raw state of every point value, in point order (value 0 before value 1). A sample's XOR
// coding applied again restores the state before it, so the same decode runs backward.
class QuvoPointStates {
public:
    // Whether runs of four-byte floats are checked and decoded many at a time with the vector
    // unit (where the host has one) or one by one, the path of other hosts. Both give the same
    // results; tests select the one-by-one path to check it on any host.
    void SetVectorPath(bool on) { vectorPath_ = on; }

    // Sizes the state for a group; 8 when out of memory. The state is zero afterwards.
    int Setup(const QuvoGroupDef& def);
    int ValueCount() const { return static_cast<int>(values_.size()); }
    int PointCount() const { return static_cast<int>(points_.size()); }

    // Sizes an item's point and value arrays to this layout (entries added get status 252).
    int SizeItem(QuvoItem& item) const;

    // Fields 5 to 7 of a reading record (raw values, point statuses, value statuses); with an
    // item, its values and statuses are written too.
    int ReadSnapshot(QuvoStream& s, QuvoItem* item);
    // The payload of a sample record (508). While counting, toggles and status changes are
    // counted into the item and its sample count grows. An item that holds this state from the
    // last write gets only what the sample changes; any other gets the whole state.
    int DecodeSample(QuvoStream& s, QuvoItem& item, bool counting);

    // Decoded value of value index i (raw bytes as float or double, minus the offset).
    double Value(int i) const;
    uint8_t Status(int i) const { return values_[static_cast<std::size_t>(i)].status; }
    uint8_t PointStatus(int p) const { return points_[static_cast<std::size_t>(p)].status; }
    // Raw bits of value i: the float's 32 bits (low half) or the double's 64 bits.
    uint64_t Bits(int i) const { return bits_[static_cast<std::size_t>(i)]; }

private:
    // Change bytes of a code that asks for more than the value's width.
    static constexpr uint8_t kBadCode = 0xFF;
    // Per value; its stored bits and its offset are kept apart (bits_, offsets_), in value order,
    // so that a run of values is decoded several at a time.
    struct ValueState {
        // The stored bits a change may reach: none when the width leaves no room to shift one in.
        uint64_t keep = 0;
        uint8_t changeBytes[16] = {};  // per change code: bytes that follow, or kBadCode
        uint8_t width = 0;
        uint8_t shift = 0;  // 8 * (field size - width), 0 when the width leaves no room
        bool isDouble = false;
        bool statusFlag = false;  // a status byte follows in this sample; false between samples
        uint8_t status = 0;
        uint16_t point = 0;
        uint8_t index = 0;  // 0 or 1 within its point
    };
    struct PointState {
        uint8_t status = 0;  // 3 bits
        uint32_t firstValue = 0;
        uint8_t valueCount = 0;
    };
    void WriteItem(QuvoItem& item);
    // The fast path of DecodeSample for a layout whose values all have one format (uniform_): the
    // payload's change codes ask for no status part and for no more change bytes than it holds,
    // as the code bytes' pair table said beforehand, so every change is applied without a check.
    // Gives the position after the change bytes. kPlain: a four-byte float, whose changes
    // need no shift and no keep mask.
    template <bool kDouble, bool kPlain, bool kWrite>
    const uint8_t* ApplyUniformChanges(const uint8_t* codes, const uint8_t* p, QuvoItemValue* out);
    // Whether `item` holds this state in full, so that a sample writes only what it changes.
    bool InStep(const QuvoItem& item) const
    {
        return inStep_ == &item && item.valuesWriter == this && item.values.size() == values_.size() &&
               item.points.size() == points_.size();
    }
    double DecodedValue(std::size_t i) const
    {
        const uint64_t bits = bits_[i];
        if (values_[i].isDouble) {
            double d = 0;
            std::memcpy(&d, &bits, sizeof d);
            return d - offsets_[i];
        }
        const auto b = static_cast<uint32_t>(bits);
        float f = 0;
        std::memcpy(&f, &b, sizeof f);
        return static_cast<double>(f) - offsets_[i];
    }

    // Per code byte of a uniform layout: the change bytes its two codes ask for (low byte), and
    // kPairSlow when either code is bad or asks for a status part.
    static constexpr uint16_t kPairSlow = 0x100;
    uint16_t pairInfo_[256] = {};
    bool uniform_ = false;      // every value has the same width and float/double format
    bool plainFloats_ = false;  // uniform_, and every value a four-byte float
    bool vectorPath_ = true;

    std::vector<ValueState> values_;
    std::vector<uint64_t> bits_;   // the stored bits of every value: the float's in the low half
    std::vector<double> offsets_;  // every value's offset
    std::vector<PointState> points_;
    std::vector<uint16_t> nibblePoints_;  // scratch: points with a status nibble
    const QuvoItem* inStep_ = nullptr;    // the item last written in full from this state
};

}  // namespace duskel
