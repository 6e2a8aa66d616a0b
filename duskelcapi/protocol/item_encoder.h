// The one encoder of an item's field layout, over any holder of points: the reply item
// (`wire::Item`) and, for forward sample reads, the reader's record itself, which then needs no
// copy into a reply item.
#pragma once

#include "protocol/item_sink.h"
#include "protocol/records.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace duskel::wire {

// A raw double, most significant byte first, as PutRawDouble writes it: one swapped store, since
// values are most of a sample reply's bytes.
inline void PutItemValue(std::uint8_t* p, double v)
{
    auto bits = std::bit_cast<std::uint64_t>(v);
    if constexpr (std::endian::native == std::endian::little) {
        bits = __builtin_bswap64(bits);
    }
    std::memcpy(p, &bits, sizeof bits);
}

// Whether any counter or flag of an item's head (or of a record laid out with the same names) is
// set.
template <typename Head>
bool HeadCountersSet(const Head& h)
{
    return h.segmentChanges != 0 || h.sliceChanges != 0 || h.sliceGaps != 0 || h.layoutChanges != 0 || h.breaks != 0 ||
           h.breakFlag != 0 || h.setStartFlag != 0 || h.setEndFlag != 0;
}

// Everything of an item that is not a point.
struct ItemFrame : ItemHead {
    std::span<const MessageRecord> messages;
    std::span<const BatchRecord> batches;

    // True when the holder of the item found every counter and flag 0 where it keeps them. The
    // frame's copies were then only just stored one by one: read back at once, several in one
    // load as the compiler merges the tests, they would wait until every store is done.
    bool headClear = false;

    // A counter, flag, message or batch asks for the full form.
    bool CountersSet() const
    {
        assert(!headClear || !HeadCountersSet(*this));
        return (!headClear && HeadCountersSet(*this)) || !messages.empty() || !batches.empty();
    }
};

ItemFrame FrameOf(const Item& item);

// The fields before the points (full flag to point count) and those after them (messages and
// batches, full form only).
void EncodeItemHead(ReplyWriter& out, const ItemFrame& frame, bool full, std::size_t points);
void EncodeItemTail(ReplyWriter& out, const ItemFrame& frame);
// The bytes EncodeItemTail writes.
std::size_t ItemTailSize(const ItemFrame& frame);

// What the encoding takes from the points, from one pass over them: whether any point counter is
// non-zero (over every point, also those a point limit keeps back), and how many values the
// first `travelling` points carry (at most 255 each).
//
// `Points` offers size(), StatusBits(i) and Toggles(i) (three each), Values(i) (a span of
// entries with value, status and statusChanges), and CountersKnownZero(): true when its owner
// knows that no point counter is set, which spares the look at each of them.
struct PointSummary {
    bool anyCounter = false;
    std::size_t values = 0;
};

template <typename Points>
PointSummary SummarisePoints(const Points& points, std::size_t travelling)
{
    const std::size_t n = points.size();
    std::size_t values = 0;
    if (points.CountersKnownZero()) {
        // A holder may know the count from the points' layout (KnownValues answers true).
        bool known = false;
        if constexpr (requires(std::size_t& k) { points.KnownValues(travelling, k); }) {
            std::size_t k = 0;
            known = points.KnownValues(travelling, k);
            values = known ? k : 0;
        }
        for (std::size_t i = 0; !known && i < travelling; ++i) {
            values += std::min<std::size_t>(points.Values(i).size(), 0xFF);
        }
#ifndef NDEBUG
        std::size_t counted = 0;
        for (std::size_t i = 0; i < travelling; ++i) {
            counted += std::min<std::size_t>(points.Values(i).size(), 0xFF);
        }
        assert(counted == values);
        for (std::size_t i = 0; i < n; ++i) {
            const std::int32_t* t = points.Toggles(i);
            assert(t[0] == 0 && t[1] == 0 && t[2] == 0);
            for (const auto& v : points.Values(i)) {
                assert(v.statusChanges == 0);
            }
        }
#endif
        return {false, values};
    }
    // Nearly every item is compact, so every counter is looked at: gathered without a branch each.
    std::uint32_t any = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::int32_t* t = points.Toggles(i);
        any |= static_cast<std::uint32_t>(t[0] | t[1] | t[2]);
        const auto v = points.Values(i);
        for (std::size_t k = 0; k < v.size(); ++k) {
            any |= static_cast<std::uint32_t>(v[k].statusChanges);
        }
        values += i < travelling ? std::min<std::size_t>(v.size(), 0xFF) : 0;
    }
    return {any != 0, values};
}

// Hands an item to an in-process reader's sink: the fields the bytes would carry, as the decoder
// would read them back (a compact item's counters are 0). `Points` may offer
// FillCompact(points, values, travelling): it fills the entries of a compact item (every counter
// 0) as this does, or answers false, having written nothing that this does not write again.
template <typename Points>
void SinkItemPoints(ItemSink& sink, const ItemFrame& frame, const Points& points, std::size_t travelling,
                    std::size_t values, bool full)
{
    const ItemSink::Room room = sink.Take(frame, travelling, values);
    if (room.points == nullptr) {
        return;
    }
    // A holder whose entries are laid out as the C entries fills a compact item in a few copies.
    if constexpr (requires { points.FillCompact(room.points, room.values, travelling); }) {
        if (!full && points.FillCompact(room.points, room.values, travelling)) {
            return;
        }
    }
    duskel_item_value* next = room.values;
    for (std::size_t i = 0; i < travelling; ++i) {
        const std::uint8_t* bits = points.StatusBits(i);
        const auto v = points.Values(i);
        const std::size_t n = std::min<std::size_t>(v.size(), 0xFF);
        duskel_item_point& p = room.points[i];
        if (full) {
            const std::int32_t* t = points.Toggles(i);
            p.toggles1 = t[0];
            p.toggles2 = t[1];
            p.toggles3 = t[2];
        } else {
            p.toggles1 = 0;
            p.toggles2 = 0;
            p.toggles3 = 0;
        }
        p.status_bit1 = bits[0];
        p.status_bit2 = bits[1];
        p.status_bit3 = bits[2];
        p.num_values = static_cast<std::uint8_t>(n);
        p.values = next;
        if (full) {
            for (std::size_t k = 0; k < n; ++k) {
                next[k].value = v[k].value;
                next[k].status_changes = v[k].statusChanges;
                next[k].status = v[k].status;
            }
        } else {
            for (std::size_t k = 0; k < n; ++k) {
                next[k].value = v[k].value;
                next[k].status_changes = 0;
                next[k].status = v[k].status;
            }
        }
        next += n;
    }
}

// Encodes an item: `frame` and the first `pointLimit` points (all when it is negative or not
// below their count; never more than 65535). While the calling thread has an item sink, the
// item goes there instead, its bytes only counted.
template <typename Points>
void EncodeItemFrom(ReplyWriter& out, const ItemFrame& frame, const Points& points, int pointLimit)
{
    std::size_t travelling = points.size();
    if (pointLimit >= 0 && static_cast<std::size_t>(pointLimit) < travelling) {
        travelling = static_cast<std::size_t>(pointLimit);
    }
    travelling = std::min<std::size_t>(travelling, 0xFFFF);
    const PointSummary summary = SummarisePoints(points, travelling);
    const bool full = frame.CountersSet() || summary.anyCounter;
    constexpr std::size_t kValueSize = kRawDoubleSize + 1;
    const std::size_t pointHead = full ? 16 : 4;
    const std::size_t valueSize = full ? kValueSize + 4 : kValueSize;
    if (ItemSink* sink = ThreadItemSink()) {
        // Head: full flag, two times, samples, history byte, the full form's counters and flags,
        // the point count.
        const std::size_t head = 1 + 2 * kTimeFieldSize + 4 + 1 + (full ? 5 * 4 + 3 : 0) + 2;
        const std::size_t bytes = head + travelling * pointHead + summary.values * valueSize +
                                  (full ? ItemTailSize(frame) : 0);
        if (out.Account(bytes)) {
            SinkItemPoints(*sink, frame, points, travelling, summary.values, full);
        }
        return;
    }
    EncodeItemHead(out, frame, full, travelling);
    // The points are the bulk of every sample reply: written in one piece.
    std::uint8_t* w = out.Claim(travelling * pointHead + summary.values * valueSize);
    if (w == nullptr) {
        return;
    }
    for (std::size_t i = 0; i < travelling; ++i) {
        const std::uint8_t* bits = points.StatusBits(i);
        const auto v = points.Values(i);
        const std::size_t values = std::min<std::size_t>(v.size(), 0xFF);
        w[0] = bits[0];
        w[1] = bits[1];
        w[2] = bits[2];
        w[3] = static_cast<std::uint8_t>(values);
        w += 4;
        if (full) {
            const std::int32_t* t = points.Toggles(i);
            PutU32(w, static_cast<std::uint32_t>(t[0]));
            PutU32(w + 4, static_cast<std::uint32_t>(t[1]));
            PutU32(w + 8, static_cast<std::uint32_t>(t[2]));
            w += 12;
            for (std::size_t k = 0; k < values; ++k, w += kValueSize + 4) {
                PutItemValue(w, v[k].value);
                w[8] = v[k].status;
                PutU32(w + 9, static_cast<std::uint32_t>(v[k].statusChanges));
            }
        } else {
            for (std::size_t k = 0; k < values; ++k, w += kValueSize) {
                PutItemValue(w, v[k].value);
                w[8] = v[k].status;
            }
        }
    }
    if (full) {
        EncodeItemTail(out, frame);
    }
}

// The points of a reply item.
struct WireItemPoints {
    const Item& item;
    std::size_t size() const { return item.points.size(); }
    bool CountersKnownZero() const { return false; }
    const std::uint8_t* StatusBits(std::size_t i) const { return item.points[i].statusBits.data(); }
    const std::int32_t* Toggles(std::size_t i) const { return item.points[i].toggles.data(); }
    std::span<const ItemValue> Values(std::size_t i) const { return item.points[i].values; }
};

}  // namespace duskel::wire
