// The one-pass sample decoder and the word-wise framing against byte-by-byte references, on
// generated records full of escapes, odd widths, status nibbles, cut payloads and broken frames.
#include "format/quvo_records.h"
#include "format/quvo_sample.h"
#include "format/quvo_stream.h"
#include "format_model.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace duskel {
namespace {

using Bytes = std::vector<uint8_t>;

void Load(QuvoStream& s, const Bytes& bytes, std::size_t anchor)
{
    s.SetMemory(bytes.data(), bytes.size());
    ASSERT_EQ(s.Init(static_cast<int64_t>(bytes.size()), static_cast<int64_t>(bytes.size()), 0), kQuvoOk);
    ASSERT_EQ(s.Reserve(static_cast<int64_t>(bytes.size()) + 2), kQuvoOk);
    ASSERT_EQ(s.LoadWindow(static_cast<int64_t>(bytes.size()), 0, true), kQuvoOk);
    s.SetAnchor(anchor);
}

// ---- Framing ---------------------------------------------------------------------------------

// The raw form of a payload: 254 and 255 escaped.
Bytes Escape(const Bytes& data)
{
    Bytes raw;
    for (uint8_t b : data) {
        if (b >= 254) {
            raw.push_back(254);
            raw.push_back(static_cast<uint8_t>(b - 2));
        } else {
            raw.push_back(b);
        }
    }
    return raw;
}

// A sample record: marker, escaped payload and its checksum unit.
Bytes SampleRecord(const Bytes& payload)
{
    Bytes rec = {255};
    const Bytes raw = Escape(payload);
    rec.insert(rec.end(), raw.begin(), raw.end());
    unsigned sum = 43 + 255;
    for (uint8_t b : raw) sum += b;
    const Bytes check = Escape({static_cast<uint8_t>(sum & 255u)});
    rec.insert(rec.end(), check.begin(), check.end());
    return rec;
}

TEST(FormatFraming, WordWiseFramingFramesAsByteWiseFraming)
{
    std::mt19937 rng(20261213);
    std::uniform_int_distribution<int> any(0, 255);
    std::uniform_int_distribution<int> pick(0, 99);
    int framed = 0;
    for (int round = 0; round < 4000; ++round) {
        Bytes d;
        const int kind = pick(rng);
        if (kind < 50) {
            // A well-formed record with a payload of 0 to 40 bytes, often crowded with 254 and 255,
            // followed by nothing, a marker or a tag.
            Bytes payload(static_cast<std::size_t>(pick(rng) % 41));
            for (auto& b : payload) b = static_cast<uint8_t>(pick(rng) < 30 ? 252 + pick(rng) % 4 : any(rng));
            d = SampleRecord(payload);
            if (kind % 3 == 1) d.push_back(255);
            if (kind % 3 == 2) {
                d.push_back(254);
                d.push_back(static_cast<uint8_t>(any(rng) % 252));
            }
            if (kind % 5 == 0 && d.size() > 2) d[static_cast<std::size_t>(1 + pick(rng)) % d.size()] ^= 1;  // damage
        } else {
            // Noise after a marker or a tag.
            d.push_back(kind % 2 ? 255 : 254);
            if (kind % 2 == 0) d.push_back(static_cast<uint8_t>(any(rng) % 256));
            const int n = pick(rng) % 30;
            for (int i = 0; i < n; ++i) d.push_back(static_cast<uint8_t>(pick(rng) < 40 ? 252 + pick(rng) % 4 : any(rng)));
        }
        for (bool more : {false, true}) {
            const duskel_test::Framed want = duskel_test::ModelForward(d.data(), d.size(), 0, more);
            QuvoStream s;
            Load(s, d, 0);
            const int rc = s.FrameForward(more);
            ASSERT_EQ(rc, want.code) << "round " << round;
            if (rc != kQuvoOk) continue;
            ++framed;
            EXPECT_EQ(s.RecordType(), want.type);
            EXPECT_EQ(s.RecordStart(), want.start);
            EXPECT_EQ(s.Cur(), want.payStart);
            EXPECT_EQ(s.PayloadLeft(), want.payEnd - want.payStart);
            EXPECT_EQ(s.RecordEnd(), want.end);
            // The plain payload is the unescaped data the byte reader hands out.
            const QuvoStream::Plain plain = s.PlainPayload();
            Bytes viaBytes;
            uint8_t b = 0;
            int end = kQuvoOk;
            while ((end = s.Byte(b)) == kQuvoOk) viaBytes.push_back(b);
            EXPECT_EQ(Bytes(plain.data, plain.data + plain.size), viaBytes);
            EXPECT_EQ(plain.end, end);
        }
    }
    EXPECT_GT(framed, 1000);
}

// ---- Samples ---------------------------------------------------------------------------------

// The sample decoding, one data byte at a time through the stream's byte reader.
class ReferenceStates {
public:
    explicit ReferenceStates(const QuvoGroupDef& def)
    {
        for (std::size_t p = 0; p < def.points.size(); ++p) {
            const QuvoPointHeader& h = def.points[p];
            pointFirst.push_back(values.size());
            pointStatus.push_back(0);
            for (int k = 0; k < h.ValueCount(); ++k) {
                Value v;
                v.width = static_cast<unsigned>(h.Width());
                v.shift = static_cast<uint8_t>(8 * (h.FieldSize() - h.Width()));
                v.point = p;
                v.index = static_cast<unsigned>(k);
                v.isDouble = h.IsDouble();
                v.offset = h.valueOffset;
                values.push_back(v);
            }
        }
        toggles.assign(def.points.size() * 3, 0);
        changes.assign(values.size(), 0);
    }

    int Decode(QuvoStream& s, bool counting)
    {
        const std::size_t nv = values.size();
        std::vector<uint8_t> codes(nv + 1, 0);
        for (std::size_t i = 0; i < nv; i += 2) {
            uint8_t b = 0;
            if (int rc = s.Byte(b); rc != kQuvoOk) return rc;
            codes[i] = b & 0x0F;
            codes[i + 1] = static_cast<uint8_t>(b >> 4);
        }
        std::vector<std::size_t> nibblePoints;
        for (std::size_t i = 0; i < nv; ++i) {
            Value& v = values[i];
            const unsigned c = codes[i] & 7u;
            const unsigned n = (v.width == 8 && c != 0) ? c + 1 : c;
            if (n > v.width) return kQuvoMalformed;
            if (n != 0) {
                uint64_t mask = 0;
                for (unsigned k = 0; k < n; ++k) {
                    uint8_t b = 0;
                    if (int rc = s.Byte(b); rc != kQuvoOk) return rc;
                    mask = (mask << 8) | b;
                }
                if (v.shift < 64) v.bits ^= mask << v.shift;
            }
            if (v.index == 0) {
                v.flag = false;
                if (codes[i] & 8) nibblePoints.push_back(v.point);
            } else {
                v.flag = (codes[i] & 8) != 0;
            }
        }
        for (std::size_t k = 0; k < nibblePoints.size(); k += 2) {
            uint8_t b = 0;
            if (int rc = s.Byte(b); rc != kQuvoOk) return rc;
            for (std::size_t j = 0; j < 2 && k + j < nibblePoints.size(); ++j) {
                const unsigned nib = (b >> (4 * j)) & 0x0Fu;
                const std::size_t p = nibblePoints[k + j];
                pointStatus[p] = static_cast<uint8_t>(pointStatus[p] ^ (nib & 7u));
                values[pointFirst[p]].flag = (nib & 8u) != 0;
                for (int bit = 0; counting && bit < 3; ++bit)
                    if (nib & (1u << bit)) ++toggles[p * 3 + static_cast<std::size_t>(bit)];
            }
        }
        for (std::size_t i = 0; i < nv; ++i) {
            if (!values[i].flag) continue;
            uint8_t b = 0;
            if (int rc = s.Byte(b); rc != kQuvoOk) return rc;
            values[i].status ^= b;
            if (counting && b != 0) ++changes[i];
        }
        if (counting) ++samples;
        return kQuvoOk;
    }

    // Fields 5 to 7 of a reading record.
    int Snapshot(QuvoStream& s)
    {
        for (Value& v : values) {
            uint64_t raw = 0;
            for (unsigned k = 0; k < v.width; ++k) {
                uint8_t b = 0;
                if (int rc = s.Byte(b); rc != kQuvoOk) return rc;
                raw = (raw << 8) | b;
            }
            v.bits = v.shift < 64 ? raw << v.shift : 0;
        }
        for (std::size_t p = 0; p < pointStatus.size(); p += 2) {
            uint8_t b = 0;
            if (int rc = s.Byte(b); rc != kQuvoOk) return rc;
            pointStatus[p] = b & 7;
            if (p + 1 < pointStatus.size()) pointStatus[p + 1] = (b >> 4) & 7;
        }
        for (Value& v : values) {
            if (int rc = s.Byte(v.status); rc != kQuvoOk) return rc;
        }
        return kQuvoOk;
    }

    // The stored bytes as a float or double, minus the offset.
    double Decoded(std::size_t i) const
    {
        const Value& v = values[i];
        if (v.isDouble) return std::bit_cast<double>(v.bits) - v.offset;
        return static_cast<double>(std::bit_cast<float>(static_cast<uint32_t>(v.bits))) - v.offset;
    }

    struct Value {
        uint64_t bits = 0;
        bool isDouble = false;
        double offset = 0;
        unsigned width = 0;
        uint8_t shift = 0;
        std::size_t point = 0;
        unsigned index = 0;
        bool flag = false;
        uint8_t status = 0;
    };
    std::vector<Value> values;
    std::vector<std::size_t> pointFirst;
    std::vector<uint8_t> pointStatus;
    std::vector<int32_t> toggles;  // three per point
    std::vector<int32_t> changes;  // per value
    int32_t samples = 0;
};

// How often a random payload holds each kind of field (per value, or per payload for the shape).
struct PayloadMix {
    int fittingCodePermille = 900;  // a code asking for no more than the value's width
    int statusPermille = 150;       // a code asking for a status part
    int cutPercent = 10;            // the payload cut short
    int sparePercent = 5;           // a spare byte after it
    int spareNibblePercent = 0;     // bits in the unused high nibble of an odd count's last code byte
};

// A random payload for the layout: codes 0 to 7 (some asking for more than a width), change
// bytes often 254 or 255, status nibbles and bytes, sometimes cut short or with a spare byte.
Bytes RandomPayload(const ReferenceStates& layout, std::mt19937& rng, const PayloadMix& mix = {})
{
    std::uniform_int_distribution<int> pick(0, 99);
    std::uniform_int_distribution<int> permille(0, 999);
    std::uniform_int_distribution<int> any(0, 255);
    const std::size_t nv = layout.values.size();
    std::vector<unsigned> codes(nv);
    Bytes payload((nv + 1) / 2, 0);
    for (std::size_t i = 0; i < nv; ++i) {
        const unsigned width = layout.values[i].width;
        unsigned c = static_cast<unsigned>(pick(rng) % 8);
        if (permille(rng) < mix.fittingCodePermille && width != 0) c = c % (width == 8 ? 8 : width + 1);
        if (permille(rng) < mix.statusPermille) c |= 8;
        codes[i] = c;
        payload[i / 2] = static_cast<uint8_t>(payload[i / 2] | (c << (4 * (i % 2))));
    }
    if (mix.spareNibblePercent != 0 && nv % 2 != 0 && pick(rng) < mix.spareNibblePercent) {
        payload[nv / 2] = static_cast<uint8_t>(payload[nv / 2] | (1 + pick(rng) % 15) << 4);
    }
    std::size_t nibbles = 0, statuses = 0;
    for (std::size_t i = 0; i < nv; ++i) {
        const unsigned c = codes[i] & 7u;
        const unsigned n = (layout.values[i].width == 8 && c != 0) ? c + 1 : c;
        for (unsigned k = 0; k < n; ++k) payload.push_back(static_cast<uint8_t>(pick(rng) < 20 ? 254 + pick(rng) % 2 : any(rng)));
        if (codes[i] & 8u) {
            if (layout.values[i].index == 0) ++nibbles;
            else ++statuses;
        }
    }
    for (std::size_t k = 0; k < (nibbles + 1) / 2; ++k) {
        const uint8_t b = static_cast<uint8_t>(any(rng));
        payload.push_back(b);
        statuses += ((b & 8) ? 1 : 0) + ((b & 0x80) && 2 * k + 1 < nibbles ? 1 : 0);
    }
    for (std::size_t k = 0; k < statuses; ++k) payload.push_back(static_cast<uint8_t>(pick(rng) < 50 ? 0 : any(rng)));
    const int shape = pick(rng);
    if (shape < mix.cutPercent && !payload.empty()) payload.resize(static_cast<std::size_t>(pick(rng)) % payload.size());
    else if (shape < mix.cutPercent + mix.sparePercent) payload.push_back(static_cast<uint8_t>(any(rng)));
    return payload;
}

void ExpectSameState(const QuvoPointStates& st, const QuvoItem& item, const ReferenceStates& ref, bool itemWritten,
                     int record)
{
    for (std::size_t i = 0; i < ref.values.size(); ++i) {
        ASSERT_EQ(st.Bits(static_cast<int>(i)), ref.values[i].bits) << "record " << record << " value " << i;
        ASSERT_EQ(st.Status(static_cast<int>(i)), ref.values[i].status) << "record " << record << " value " << i;
    }
    for (std::size_t p = 0; p < ref.pointStatus.size(); ++p) {
        ASSERT_EQ(st.PointStatus(static_cast<int>(p)), ref.pointStatus[p]) << "record " << record << " point " << p;
        for (std::size_t b = 0; b < 3; ++b) ASSERT_EQ(item.points[p].toggles[b], ref.toggles[p * 3 + b]);
    }
    ASSERT_EQ(item.samples, ref.samples);
    for (std::size_t i = 0; i < ref.values.size(); ++i) {
        const QuvoItemValue& v = item.Value(ref.values[i].point, ref.values[i].index);
        ASSERT_EQ(v.statusChanges, ref.changes[i]);
        if (itemWritten) {
            const double want = st.Value(static_cast<int>(i));
            if (want == want) {
                ASSERT_EQ(v.value, want);
            }
            ASSERT_EQ(v.status, ref.values[i].status);
        }
    }
}

TEST(FormatSampleDecode, OnePassDecodeMatchesByteWiseDecode)
{
    std::mt19937 rng(1213);
    std::uniform_int_distribution<int> pick(0, 99);
    for (int layoutRound = 0; layoutRound < 40; ++layoutRound) {
        // Points of every value format: floats and doubles of widths 0 to 8, one or two values. A
        // float wider than its four bytes leaves no room to shift a change into: it is dropped.
        QuvoGroupDef def;
        const int points = 1 + pick(rng) % 12;
        def.pointCount = static_cast<uint16_t>(points);
        def.points.resize(static_cast<std::size_t>(points));
        for (auto& p : def.points) {
            const bool dbl = pick(rng) < 30;
            const int width = dbl || pick(rng) < 20 ? pick(rng) % 9 : pick(rng) % 5;
            p.valueFormat = static_cast<uint8_t>(width | (dbl ? 0x10 : 0) | (pick(rng) < 30 ? 0x40 : 0));
        }
        QuvoPointStates st;
        ASSERT_EQ(st.Setup(def), kQuvoOk);
        QuvoItem item;
        ASSERT_EQ(st.SizeItem(item), kQuvoOk);
        ReferenceStates ref(def);

        // A run of records decoded forward, each against the reference on its own stream; a
        // record that fails leaves both states where the failure left them, and on they go.
        std::vector<Bytes> records;
        for (int r = 0; r < 60; ++r) {
            Bytes rec = SampleRecord(RandomPayload(ref, rng));
            if (pick(rng) < 50) rec.push_back(255);  // a next record follows (else the data ends here)
            const bool counting = pick(rng) < 70;
            QuvoStream s, t;
            Load(s, rec, 0);
            Load(t, rec, 0);
            ASSERT_EQ(s.FrameForward(false), kQuvoOk);
            ASSERT_EQ(t.FrameForward(false), kQuvoOk);
            const int rc = st.DecodeSample(s, item, counting);
            const int want = ref.Decode(t, counting);
            ASSERT_EQ(rc, want) << "record " << r;
            EXPECT_EQ(s.PayloadLeft(), t.PayloadLeft()) << "record " << r;
            EXPECT_EQ(s.Cur(), t.Cur()) << "record " << r;
            ExpectSameState(st, item, ref, rc == kQuvoOk, r);
            if (rc == kQuvoOk) records.push_back(rec);
        }
        // The good records undone backward, latest first, through backward framing.
        for (std::size_t r = records.size(); r-- > 0;) {
            const Bytes& rec = records[r];
            const std::size_t end = rec.back() == 255 && rec.size() > 1 ? rec.size() - 1 : rec.size();
            QuvoStream s, t;
            Load(s, rec, end);
            Load(t, rec, end);
            if (s.FrameBackward() != kQuvoOk) continue;  // a checksum unit cut by the next marker
            ASSERT_EQ(t.FrameBackward(), kQuvoOk);
            ASSERT_EQ(st.DecodeSample(s, item, false), ref.Decode(t, false));
            EXPECT_EQ(s.Cur(), t.Cur());
            ExpectSameState(st, item, ref, true, static_cast<int>(r));
        }
    }
}

// The item holds what the byte-wise reference decoded: every value, its status and every point's
// status bits.
void ExpectItemHoldsReference(const QuvoItem& item, const ReferenceStates& ref, const std::string& where)
{
    ASSERT_EQ(item.values.size(), ref.values.size()) << where;
    for (std::size_t i = 0; i < ref.values.size(); ++i) {
        const QuvoItemValue& v = item.Value(ref.values[i].point, ref.values[i].index);
        const double want = ref.Decoded(i);
        if (want == want) {
            ASSERT_EQ(v.value, want) << where << " value " << i;
        } else {
            ASSERT_NE(v.value, v.value) << where << " value " << i;
        }
        ASSERT_EQ(v.status, ref.values[i].status) << where << " value " << i;
    }
    for (std::size_t p = 0; p < ref.pointStatus.size(); ++p) {
        for (unsigned b = 0; b < 3; ++b) {
            ASSERT_EQ(item.points[p].statusBits[b], (ref.pointStatus[p] >> b) & 1u) << where << " point " << p << " bit " << b;
        }
    }
}

// The good records undone backward, latest first: stepping back over each must leave the item
// it lands in (the one held in step, now and then the other) holding the reference's state, and
// both streams at one position.
void ExpectBackwardSteps(const std::vector<Bytes>& good, QuvoPointStates& st, ReferenceStates& ref, QuvoItem (&items)[2],
                         std::mt19937& rng, std::uniform_int_distribution<int>& pick, const std::string& layout)
{
    for (std::size_t r = good.size(); r-- > 0;) {
        const Bytes& rec = good[r];
        const std::size_t end = rec.back() == 255 && rec.size() > 1 ? rec.size() - 1 : rec.size();
        QuvoStream s, t;
        Load(s, rec, end);
        Load(t, rec, end);
        if (s.FrameBackward() != kQuvoOk) continue;
        ASSERT_EQ(t.FrameBackward(), kQuvoOk);
        QuvoItem& item = items[pick(rng) < 85 ? 0 : 1];
        ASSERT_EQ(st.DecodeSample(s, item, false), ref.Decode(t, false));
        ASSERT_EQ(s.Cur(), t.Cur());
        ExpectItemHoldsReference(item, ref, layout + " back " + std::to_string(r));
    }
}

// Layouts whose values all have one format take a fast path for samples that only change values.
// Long runs of such samples, now and then one with a status part, a code asking for more than the
// width, a payload cut short or a spare byte, must leave the state, the items (held in step or
// not), the counters and the read position exactly as the byte-wise decode does.
TEST(FormatSampleDecode, UniformLayoutsMatchByteWiseDecode)
{
    std::mt19937 rng(58);
    std::uniform_int_distribution<int> pick(0, 99);
    int records = 0;
    for (int layoutRound = 0; layoutRound < 60; ++layoutRound) {
        // One value format for every point (a float wider than four bytes keeps no change), one
        // or two values a point, offsets of their own; odd and even value counts.
        QuvoGroupDef def;
        const int points = 1 + pick(rng) % 45;
        const bool dbl = pick(rng) < 35;
        // Four-byte floats (the usual value) most often: they are decoded four at a time.
        const int width = dbl ? pick(rng) % 9 : (pick(rng) < 50 ? 4 : (pick(rng) < 60 ? 1 + pick(rng) % 4 : pick(rng) % 9));
        def.pointCount = static_cast<uint16_t>(points);
        def.points.resize(static_cast<std::size_t>(points));
        for (auto& p : def.points) {
            p.valueFormat = static_cast<uint8_t>(width | (dbl ? 0x10 : 0) | (pick(rng) < 25 ? 0x40 : 0));
            p.valueOffset = pick(rng) < 50 ? 0.0 : 0.5 * pick(rng) - 10.0;
        }
        QuvoPointStates st;
        // The vector path in every other layout, the one-by-one path in the rest.
        const bool vector = layoutRound % 2 == 0;
        st.SetVectorPath(vector);
        ASSERT_EQ(st.Setup(def), kQuvoOk);
        QuvoItem items[2];
        for (QuvoItem& item : items) ASSERT_EQ(st.SizeItem(item), kQuvoOk);
        ReferenceStates ref(def);
        const std::string layout = "layout " + std::to_string(layoutRound) + " (" + std::to_string(points) +
                                   " points, width " + std::to_string(width) + (dbl ? ", doubles" : ", floats") +
                                   (vector ? ", vector path)" : ", one by one)");
        std::vector<Bytes> good;
        for (int r = 0; r < 120; ++r, ++records) {
            const std::string where = layout + " record " + std::to_string(r);
            PayloadMix mix;
            const int kind = pick(rng);
            mix.fittingCodePermille = kind < 4 ? 990 : 1000;
            mix.statusPermille = kind >= 4 && kind < 10 ? 30 : 0;
            mix.cutPercent = kind >= 10 && kind < 16 ? 100 : 0;
            mix.sparePercent = kind >= 16 && kind < 22 ? 100 : 0;
            mix.spareNibblePercent = 30;
            Bytes rec = SampleRecord(RandomPayload(ref, rng, mix));
            if (pick(rng) < 50) rec.push_back(255);
            // The counters are the first item's: only its samples are counted.
            const bool first = pick(rng) < 85;
            const bool counting = first && pick(rng) < 70;
            QuvoItem& item = items[first ? 0 : 1];
            QuvoStream s, t;
            Load(s, rec, 0);
            Load(t, rec, 0);
            ASSERT_EQ(s.FrameForward(false), kQuvoOk) << where;
            ASSERT_EQ(t.FrameForward(false), kQuvoOk) << where;
            const int rc = st.DecodeSample(s, item, counting);
            ASSERT_EQ(rc, ref.Decode(t, counting)) << where;
            ASSERT_EQ(s.Cur(), t.Cur()) << where;
            ASSERT_EQ(s.PayloadLeft(), t.PayloadLeft()) << where;
            ExpectSameState(st, items[0], ref, rc == kQuvoOk && first, r);
            if (rc != kQuvoOk) {
                good.clear();
                continue;
            }
            ExpectItemHoldsReference(item, ref, where);
            good.push_back(rec);
        }
        // Undone backward, latest first: the same fast path applies each change again.
        ExpectBackwardSteps(good, st, ref, items, rng, pick, layout);
        if (::testing::Test::HasFatalFailure()) return;
    }
    EXPECT_EQ(records, 60 * 120);
}

// A payload for a reading record of the layout: width bytes per value, a nibble per point, a
// status byte per value.
Bytes RandomSnapshot(const ReferenceStates& layout, std::mt19937& rng)
{
    std::uniform_int_distribution<int> any(0, 255);
    Bytes payload;
    for (const auto& v : layout.values)
        for (unsigned k = 0; k < v.width; ++k) payload.push_back(static_cast<uint8_t>(any(rng)));
    for (std::size_t p = 0; p < layout.pointStatus.size(); p += 2) payload.push_back(static_cast<uint8_t>(any(rng)));
    for (std::size_t i = 0; i < layout.values.size(); ++i) payload.push_back(static_cast<uint8_t>(any(rng) % 4 == 0 ? any(rng) : 0));
    return payload;
}

// The decoder writes into the item it holds in step only what a sample changes. After every
// record, forward and backward, whichever item received it must hold the byte-wise reference's
// state; a snapshot read without an item, an item that missed samples and a failed record all
// put the item out of step, so that the next write is whole.
TEST(FormatSampleDecode, ItemsWrittenInStepHoldTheByteWiseState)
{
    std::mt19937 rng(35);
    std::uniform_int_distribution<int> pick(0, 99);
    for (int width = 1; width <= 15; ++width) {
        for (int round = 0; round < 4; ++round) {
            // Floats and doubles of this width, one or two values, beside points of other widths.
            QuvoGroupDef def;
            const int points = 1 + pick(rng) % 9;
            def.pointCount = static_cast<uint16_t>(points);
            def.points.resize(static_cast<std::size_t>(points));
            for (auto& p : def.points) {
                const bool dbl = pick(rng) < 50;
                const int w = pick(rng) < 70 ? width : 1 + pick(rng) % (dbl ? 8 : 4);
                p.valueFormat = static_cast<uint8_t>(w | (dbl ? 0x10 : 0) | (pick(rng) < 40 ? 0x40 : 0));
                p.valueOffset = pick(rng) < 50 ? 0.0 : 0.25 * pick(rng);
            }
            QuvoPointStates st;
            ASSERT_EQ(st.Setup(def), kQuvoOk);
            QuvoItem items[2];
            for (QuvoItem& item : items) ASSERT_EQ(st.SizeItem(item), kQuvoOk);
            ReferenceStates ref(def);
            const std::string layout = "width " + std::to_string(width) + " round " + std::to_string(round);

            std::vector<Bytes> records;
            for (int r = 0; r < 80; ++r) {
                const std::string where = layout + " record " + std::to_string(r);
                if (pick(rng) < 6) {
                    // A reading record, with or without an item to write.
                    const Bytes rec = SampleRecord(RandomSnapshot(ref, rng));
                    QuvoStream s, t;
                    Load(s, rec, 0);
                    Load(t, rec, 0);
                    ASSERT_EQ(s.FrameForward(false), kQuvoOk);
                    ASSERT_EQ(t.FrameForward(false), kQuvoOk);
                    QuvoItem* item = pick(rng) < 50 ? &items[0] : nullptr;
                    ASSERT_EQ(st.ReadSnapshot(s, item), kQuvoOk) << where;
                    ASSERT_EQ(ref.Snapshot(t), kQuvoOk) << where;
                    if (item != nullptr) ExpectItemHoldsReference(*item, ref, where + " snapshot");
                    records.clear();  // the state before it cannot be stepped back to
                    continue;
                }
                Bytes rec = SampleRecord(RandomPayload(ref, rng));
                if (pick(rng) < 50) rec.push_back(255);
                QuvoItem& item = items[pick(rng) < 85 ? 0 : 1];
                QuvoStream s, t;
                Load(s, rec, 0);
                Load(t, rec, 0);
                ASSERT_EQ(s.FrameForward(false), kQuvoOk);
                ASSERT_EQ(t.FrameForward(false), kQuvoOk);
                const int rc = st.DecodeSample(s, item, true);
                ASSERT_EQ(rc, ref.Decode(t, true)) << where;
                if (rc != kQuvoOk) {
                    records.clear();
                    continue;
                }
                ExpectItemHoldsReference(item, ref, where);
                records.push_back(rec);
            }
            ExpectBackwardSteps(records, st, ref, items, rng, pick, layout);
            if (::testing::Test::HasFatalFailure()) return;
        }
    }
}

}  // namespace
}  // namespace duskel
