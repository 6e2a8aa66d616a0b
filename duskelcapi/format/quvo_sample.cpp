// Point state of a history reader: reading-record snapshots and XOR-coded samples.
#include "format/quvo_sample.h"

#include <bit>
#include <cstring>
#include <new>

namespace duskel {

namespace {

// n (1 to 8) bytes as the low end of a big-endian number; `left` bytes are readable at p.
inline uint64_t LoadBigEndian(const uint8_t* p, unsigned n, std::size_t left)
{
    if constexpr (std::endian::native == std::endian::little) {
        if (left >= 8) {
            uint64_t w = 0;
            std::memcpy(&w, p, sizeof w);
            return __builtin_bswap64(w) >> (64 - 8 * n);
        }
    }
    uint64_t v = 0;
    for (unsigned i = 0; i < n; ++i) v = (v << 8) | p[i];
    return v;
}

}  // namespace

void QuvoItem::ClearCounters()
{
    samples = 0;
    segmentChanges = sliceChanges = sliceGaps = layoutChanges = breaks = 0;
    breakFlag = setStartFlag = setEndFlag = 0;
    if (!pointCountersSet) return;
    for (auto& p : points) p.toggles[0] = p.toggles[1] = p.toggles[2] = 0;
    for (auto& v : values) v.statusChanges = 0;
    pointCountersSet = false;
}

int QuvoPointStates::Setup(const QuvoGroupDef& def)
{
    try {
        values_.clear();
        points_.assign(def.points.size(), {});
        for (std::size_t p = 0; p < def.points.size(); ++p) {
            const QuvoPointHeader& h = def.points[p];
            points_[p].firstValue = static_cast<uint32_t>(values_.size());
            points_[p].valueCount = static_cast<uint8_t>(h.ValueCount());
            for (int k = 0; k < h.ValueCount(); ++k) {
                ValueState v;
                v.offset = h.valueOffset;
                v.width = static_cast<uint8_t>(h.Width());
                v.isDouble = h.IsDouble();
                v.shift = static_cast<uint8_t>(8 * (h.FieldSize() - h.Width()));
                v.point = static_cast<uint16_t>(p);
                v.index = static_cast<uint8_t>(k);
                values_.push_back(v);
            }
        }
        codes_.assign(values_.size() + 1, 0);
        nibblePoints_.assign(points_.size(), 0);
    } catch (const std::bad_alloc&) {
        return kQuvoNoMemory;
    }
    return kQuvoOk;
}

int QuvoPointStates::SizeItem(QuvoItem& item) const
{
    bool same = item.points.size() == points_.size() && item.values.size() == values_.size();
    for (std::size_t p = 0; same && p < points_.size(); ++p)
        same = item.points[p].valueCount == points_[p].valueCount && item.points[p].firstValue == points_[p].firstValue;
    item.valuesWriter = nullptr;
    if (same) {
        item.pointCount = static_cast<uint16_t>(points_.size());
        return kQuvoOk;
    }
    try {
        // A point keeps the values it had as far as its new count reaches; values it gains are
        // empty with status 252.
        std::vector<QuvoItemValue> values(values_.size());
        for (std::size_t p = 0; p < points_.size(); ++p) {
            const PointState& ps = points_[p];
            QuvoItemValue* out = values.data() + ps.firstValue;
            const std::size_t had = p < item.points.size() ? item.points[p].valueCount : 0;
            for (std::size_t k = 0; k < ps.valueCount; ++k) {
                if (k < had) {
                    out[k] = item.values[item.points[p].firstValue + k];
                } else {
                    out[k] = QuvoItemValue{};
                    out[k].status = 252;
                }
            }
        }
        item.points.resize(points_.size());
        for (std::size_t p = 0; p < points_.size(); ++p) {
            item.points[p].firstValue = points_[p].firstValue;
            item.points[p].valueCount = points_[p].valueCount;
        }
        item.values = std::move(values);
        item.pointCount = static_cast<uint16_t>(points_.size());
    } catch (const std::bad_alloc&) {
        return kQuvoNoMemory;
    }
    return kQuvoOk;
}

double QuvoPointStates::Value(int i) const
{
    return DecodedValue(values_[static_cast<std::size_t>(i)]);
}

void QuvoPointStates::WriteItem(QuvoItem& item) const
{
    const std::size_t np = points_.size() < item.points.size() ? points_.size() : item.points.size();
    const ValueState* states = values_.data();
    QuvoItemValue* values = item.values.data();
    for (std::size_t p = 0; p < np; ++p) {
        QuvoItemPoint& ip = item.points[p];
        const PointState& ps = points_[p];
        ip.statusBits[0] = ps.status & 1;
        ip.statusBits[1] = (ps.status >> 1) & 1;
        ip.statusBits[2] = (ps.status >> 2) & 1;
        const std::size_t nv = ps.valueCount < ip.valueCount ? ps.valueCount : ip.valueCount;
        const ValueState* v = states + ps.firstValue;
        QuvoItemValue* out = values + ip.firstValue;
        for (std::size_t k = 0; k < nv; ++k) {
            out[k].value = DecodedValue(v[k]);
            out[k].status = v[k].status;
        }
    }
}

int QuvoPointStates::ReadSnapshot(QuvoStream& s, QuvoItem* item)
{
    for (ValueState& v : values_) {
        uint64_t raw = 0;
        if (int rc = s.BigEndian(v.width, raw); rc != kQuvoOk) return rc;
        v.bits = v.shift >= 64 ? 0 : raw << v.shift;
    }
    for (std::size_t p = 0; p < points_.size(); p += 2) {
        uint8_t b = 0;
        if (int rc = s.NextData(b); rc != kQuvoOk) return rc;
        points_[p].status = b & 7;
        if (p + 1 < points_.size()) points_[p + 1].status = (b >> 4) & 7;
    }
    for (ValueState& v : values_) {
        if (int rc = s.NextData(v.status); rc != kQuvoOk) return rc;
    }
    if (item != nullptr) WriteItem(*item);
    return kQuvoOk;
}

int QuvoPointStates::DecodeSample(QuvoStream& s, QuvoItem& item, bool counting)
{
    // The whole payload is decoded from its plain bytes in one pass; every field is checked
    // against the bytes left, and a failure leaves the read position and the state as a
    // byte-by-byte decode would (the fields before it applied, the read position after the bytes
    // used, the failing field's bytes used up to the end of the payload).
    const QuvoStream::Plain in = s.PlainPayload();
    const uint8_t* const first = in.data;
    const uint8_t* const end = in.data + in.size;
    const uint8_t* p = first;
    const auto fail = [&](const uint8_t* at, int rc) {
        s.ConsumePlain(static_cast<std::size_t>(at - first));
        return rc;
    };
    const std::size_t nv = values_.size();
    // Part 1: change codes, two per byte, low nibble first, running on across points.
    const std::size_t codeBytes = (nv + 1) / 2;
    if (in.size < codeBytes) return fail(end, in.end);
    const uint8_t* codes = p;
    p += codeBytes;
    // Part 2: change bytes, the low end of a big-endian XOR mask over the stored bytes.
    std::size_t nibbles = 0;
    std::size_t flagged = 0;
    ValueState* states = values_.data();
    for (std::size_t i = 0; i < nv; ++i) {
        ValueState& v = states[i];
        const unsigned code = (codes[i >> 1] >> (4 * (i & 1))) & 0x0Fu;
        const unsigned c = code & 7u;
        const unsigned n = (v.width == 8 && c != 0) ? c + 1 : c;
        if (n > v.width) return fail(p, kQuvoMalformed);
        if (n != 0) {
            if (static_cast<std::size_t>(end - p) < n) return fail(end, in.end);
            const uint64_t mask = LoadBigEndian(p, n, static_cast<std::size_t>(end - p));
            p += n;
            if (v.shift < 64) v.bits ^= mask << v.shift;
        }
        if (v.index == 0) {
            v.statusFlag = false;
            if (code & 8u) nibblePoints_[nibbles++] = v.point;
        } else {
            v.statusFlag = (code & 8u) != 0;
            flagged += v.statusFlag ? 1 : 0;
        }
    }
    // Part 3: status nibbles of the points whose value 0 asked for one, packed afresh.
    for (std::size_t k = 0; k < nibbles; k += 2) {
        if (p >= end) return fail(end, in.end);
        const uint8_t b = *p++;
        for (std::size_t j = 0; j < 2 && k + j < nibbles; ++j) {
            const uint8_t nib = static_cast<uint8_t>((b >> (4 * j)) & 0x0F);
            const uint16_t pt = nibblePoints_[k + j];
            points_[pt].status ^= nib & 7;
            const bool statusFollows = (nib & 8) != 0;
            states[points_[pt].firstValue].statusFlag = statusFollows;
            flagged += statusFollows ? 1 : 0;
            if (counting && pt < item.points.size()) {
                item.pointCountersSet = true;
                for (int bit = 0; bit < 3; ++bit)
                    if (nib & (1 << bit)) ++item.points[pt].toggles[bit];
            }
        }
    }
    // Part 4: status bytes of every flagged value, in value order.
    for (std::size_t i = 0; flagged != 0 && i < nv; ++i) {
        ValueState& v = states[i];
        if (!v.statusFlag) continue;
        --flagged;
        if (p >= end) return fail(end, in.end);
        const uint8_t b = *p++;
        v.status ^= b;
        if (counting && b != 0 && v.point < item.points.size()) {
            const QuvoItemPoint& ip = item.points[v.point];
            item.pointCountersSet = true;
            if (v.index < ip.valueCount) ++item.values[ip.firstValue + v.index].statusChanges;
        }
    }
    s.ConsumePlain(static_cast<std::size_t>(p - first));
    if (counting) ++item.samples;
    WriteItem(item);
    return kQuvoOk;
}

}  // namespace duskel
