// Point state of a history reader: reading-record snapshots and XOR-coded samples.
#include "format/quvo_sample.h"

#include <cstring>
#include <new>

namespace duskel {

void QuvoItem::ClearCounters()
{
    samples = 0;
    segmentChanges = sliceChanges = sliceGaps = layoutChanges = breaks = 0;
    breakFlag = setStartFlag = setEndFlag = 0;
    for (auto& p : points) {
        p.toggles[0] = p.toggles[1] = p.toggles[2] = 0;
        for (auto& v : p.values) v.statusChanges = 0;
    }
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
    try {
        item.pointCount = static_cast<uint16_t>(points_.size());
        item.points.resize(points_.size());
        for (std::size_t p = 0; p < points_.size(); ++p) {
            QuvoItemPoint& ip = item.points[p];
            std::size_t want = points_[p].valueCount;
            std::size_t had = ip.values.size();
            ip.values.resize(want);
            for (std::size_t k = had; k < want; ++k) ip.values[k].status = 252;
            ip.valueCount = static_cast<uint8_t>(want);
        }
    } catch (const std::bad_alloc&) {
        return kQuvoNoMemory;
    }
    return kQuvoOk;
}

double QuvoPointStates::Value(int i) const
{
    const ValueState& v = values_[static_cast<std::size_t>(i)];
    if (v.isDouble) {
        double d = 0;
        std::memcpy(&d, &v.bits, sizeof d);
        return d - v.offset;
    }
    uint32_t b = static_cast<uint32_t>(v.bits);
    float f = 0;
    std::memcpy(&f, &b, sizeof f);
    return static_cast<double>(f) - v.offset;
}

void QuvoPointStates::WriteItem(QuvoItem& item) const
{
    const std::size_t np = points_.size() < item.points.size() ? points_.size() : item.points.size();
    for (std::size_t p = 0; p < np; ++p) {
        QuvoItemPoint& ip = item.points[p];
        const PointState& ps = points_[p];
        ip.statusBits[0] = ps.status & 1;
        ip.statusBits[1] = (ps.status >> 1) & 1;
        ip.statusBits[2] = (ps.status >> 2) & 1;
        const std::size_t nv = ps.valueCount < ip.values.size() ? ps.valueCount : ip.values.size();
        for (std::size_t k = 0; k < nv; ++k) {
            const int i = static_cast<int>(ps.firstValue + k);
            ip.values[k].value = Value(i);
            ip.values[k].status = values_[static_cast<std::size_t>(i)].status;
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
    const std::size_t nv = values_.size();
    uint8_t* codes = codes_.data();
    // Part 1: change codes, two per byte, low nibble first, running on across points.
    for (std::size_t i = 0; i < nv; i += 2) {
        uint8_t b = 0;
        if (int rc = s.NextData(b); rc != kQuvoOk) return rc;
        codes[i] = b & 0x0F;
        codes[i + 1] = static_cast<uint8_t>(b >> 4);  // codes_ has one spare entry
    }
    // Part 2: change bytes, the low end of a big-endian XOR mask over the stored bytes.
    std::size_t nibbles = 0;
    for (std::size_t i = 0; i < nv; ++i) {
        ValueState& v = values_[i];
        const unsigned c = codes[i] & 7u;
        const unsigned n = (v.width == 8 && c != 0) ? c + 1 : c;
        if (n > v.width) return kQuvoMalformed;
        if (n != 0) {
            uint64_t mask = 0;
            if (int rc = s.BigEndian(static_cast<int>(n), mask); rc != kQuvoOk) return rc;
            v.bits ^= mask << v.shift;
        }
        if (v.index == 0) {
            v.statusFlag = false;
            if (codes[i] & 8) nibblePoints_[nibbles++] = v.point;
        } else {
            v.statusFlag = (codes[i] & 8) != 0;
        }
    }
    // Part 3: status nibbles of the points whose value 0 asked for one, packed afresh.
    for (std::size_t k = 0; k < nibbles; k += 2) {
        uint8_t b = 0;
        if (int rc = s.NextData(b); rc != kQuvoOk) return rc;
        for (std::size_t j = 0; j < 2 && k + j < nibbles; ++j) {
            const uint8_t nib = static_cast<uint8_t>((b >> (4 * j)) & 0x0F);
            const uint16_t p = nibblePoints_[k + j];
            points_[p].status ^= nib & 7;
            values_[points_[p].firstValue].statusFlag = (nib & 8) != 0;
            if (counting && p < item.points.size()) {
                for (int bit = 0; bit < 3; ++bit)
                    if (nib & (1 << bit)) ++item.points[p].toggles[bit];
            }
        }
    }
    // Part 4: status bytes of every flagged value, in value order.
    for (std::size_t i = 0; i < nv; ++i) {
        ValueState& v = values_[i];
        if (!v.statusFlag) continue;
        uint8_t b = 0;
        if (int rc = s.NextData(b); rc != kQuvoOk) return rc;
        v.status ^= b;
        if (counting && b != 0 && v.point < item.points.size()) {
            auto& vals = item.points[v.point].values;
            if (v.index < vals.size()) ++vals[v.index].statusChanges;
        }
    }
    if (counting) ++item.samples;
    WriteItem(item);
    return kQuvoOk;
}

}  // namespace duskel
