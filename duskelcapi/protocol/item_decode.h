// Decoding of items (opcodes 44 and 45) in two passes, shared by the protocol item and the C
// API's item. The first pass walks the item's bytes, checks every count against what remains and
// measures points and values, so that a caller can size its storage exactly and touch nothing
// when the item is cut short. The second pass reads the checked point bytes into whatever record
// an adapter describes; the point layout is read in this one place for every destination.
#pragma once

#include "protocol/records.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace duskel::wire {

// What the first pass found: the head, and where the checked points lie in the reply.
struct ItemLayout {
    ItemHead head;
    bool full = false;
    std::size_t points = 0;
    std::size_t values = 0;  // value entries of all points together
    const std::uint8_t* pointBytes = nullptr;  // the first point; null without points
};

// First pass over one item at the cursor: fills `layout`, decodes the item's messages and batches
// (both cleared first; a compact item has none) and leaves the cursor after the item. False, with
// the cursor failed, when the bytes do not hold the whole item; nothing has been allocated for a
// count the bytes could not hold.
bool ScanItem(ReplyCursor& in, int serverVersion, ItemLayout& layout, std::vector<MessageRecord>& messages,
              std::vector<BatchRecord>& batches);

// One point's fields as they travel: three status bits, the value count and, in the full form,
// the three toggle counters (0 in the compact form).
struct ItemPointFields {
    std::uint8_t statusBits[3];
    std::uint8_t values;
    std::int32_t toggles[3];
};

// The sizes of a point on the wire: head (bits, count and, full, the toggles), then per value a
// raw double, the status byte and, full, its status-change counter.
template <bool kFull>
struct ItemPointLayout {
    static constexpr std::size_t kHead = kFull ? 16 : 4;
    static constexpr std::size_t kValue = kFull ? kRawDoubleSize + 1 + 4 : kRawDoubleSize + 1;
};

// First pass over `points` points at `r`, within `size` bytes: the bytes they take and their
// values; false when they reach past `size`.
template <bool kFull>
bool MeasureItemPoints(const std::uint8_t* r, std::size_t size, std::size_t points, std::size_t& used,
                       std::size_t& values)
{
    using L = ItemPointLayout<kFull>;
    // Only a head must lie within the bytes to be read; a point's values that reach past them
    // leave `at` beyond `size`, which the next head's check or the last one catches. `at` cannot
    // wrap: 65535 points of at most 255 values each.
    std::size_t at = 0;
    std::size_t n = 0;
    for (std::size_t i = 0; i < points; ++i) {
        if (at > size || size - at < L::kHead) {
            return false;
        }
        const std::size_t count = r[at + 3];
        at += L::kHead + count * L::kValue;
        n += count;
    }
    if (at > size) {
        return false;
    }
    used = at;
    values = n;
    return true;
}

// Second pass: every point of a scanned item, in order. `Out` adapts the destination:
//   V* Point(std::size_t index, const ItemPointFields& fields)  - stores the point's fields and
//                                                                returns room for fields.values
//   static void Value(V& v, double value, std::uint8_t status, std::int32_t statusChanges)
template <bool kFull, typename Out>
void ReadItemPointsAs(const std::uint8_t* r, std::size_t points, Out& out)
{
    constexpr std::size_t kHead = ItemPointLayout<kFull>::kHead;
    constexpr std::size_t kValue = ItemPointLayout<kFull>::kValue;
    for (std::size_t i = 0; i < points; ++i) {
        ItemPointFields f{{r[0], r[1], r[2]}, r[3], {0, 0, 0}};
        if constexpr (kFull) {
            f.toggles[0] = static_cast<std::int32_t>(GetU32(r + 4));
            f.toggles[1] = static_cast<std::int32_t>(GetU32(r + 8));
            f.toggles[2] = static_cast<std::int32_t>(GetU32(r + 12));
        }
        r += kHead;
        auto* v = out.Point(i, f);
        for (std::size_t k = 0; k < f.values; ++k, r += kValue) {
            Out::Value(v[k], GetRawDouble(r), r[kRawDoubleSize],
                       kFull ? static_cast<std::int32_t>(GetU32(r + kRawDoubleSize + 1)) : 0);
        }
    }
}

template <typename Out>
void ReadItemPoints(const ItemLayout& layout, Out& out)
{
    if (layout.full) {
        ReadItemPointsAs<true>(layout.pointBytes, layout.points, out);
    } else {
        ReadItemPointsAs<false>(layout.pointBytes, layout.points, out);
    }
}

}  // namespace duskel::wire
