// Point state of a history reader: reading-record snapshots and XOR-coded samples.
#include "format/quvo_sample.h"

#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <new>
#include <utility>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define DUSKEL_QUAD_FLOATS 1
#endif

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

#if defined(DUSKEL_QUAD_FLOATS)
// Four-byte floats four at a time (SSSE3): two code bytes give the four values' change byte
// counts (0 to 4 each, the fast path's only codes), i.e. a shuffle that moves each value's change
// bytes, at most 16 in all, into the low end of its lane as a big-endian number would stand.
struct QuadTables {
    alignas(16) uint8_t lanes[625][16];  // by n0 + 5 n1 + 25 n2 + 125 n3
    uint8_t bytes[625];                  // n0 + n1 + n2 + n3
    uint8_t pair[256];                   // per code byte: n(low nibble) + 5 n(high nibble)
};

constexpr QuadTables MakeQuadTables()
{
    QuadTables t{};
    for (unsigned idx = 0; idx < 625; ++idx) {
        unsigned at = 0;
        unsigned rest = idx;
        for (unsigned j = 0; j < 4; ++j) {
            const unsigned n = rest % 5;
            rest /= 5;
            for (unsigned k = 0; k < 4; ++k) {
                // Lane byte k (least significant first) is change byte n - 1 - k of the value.
                t.lanes[idx][4 * j + k] = k < n ? static_cast<uint8_t>(at + n - 1 - k) : 0x80;
            }
            at += n;
        }
        t.bytes[idx] = static_cast<uint8_t>(at);
    }
    for (unsigned b = 0; b < 256; ++b) {
        const unsigned lo = b & 0x0Fu;
        const unsigned hi = b >> 4u;
        t.pair[b] = static_cast<uint8_t>((lo <= 4 ? lo : 0) + 5 * (hi <= 4 ? hi : 0));
    }
    return t;
}

constexpr QuadTables kQuads = MakeQuadTables();

// Loaded at 16 - k: the first k bytes all ones, the rest zero (k from 0 to 16).
alignas(16) constexpr uint8_t kFirstBytes[32] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
};

__m128i FirstBytes(std::size_t k)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(kFirstBytes + 16 - (k < 16 ? k : 16)));
}

// The code bytes of nv four-byte floats, 16 at a time (SSE2): true when every code is 0 to 4 (no
// bad code, no status part), with the change bytes they ask for, the sum of the codes, in
// `wanted`. The high nibble of an odd count's last byte is no code. Loads 16 bytes from any code
// byte, which the payload's padding allows.
bool PlainFloatCodes(const uint8_t* codes, std::size_t nv, std::size_t& wanted)
{
    const std::size_t bytes = (nv + 1) / 2;
    const std::size_t pairs = nv / 2;  // bytes whose high nibble is a code
    const __m128i zero = _mm_setzero_si128();
    const __m128i nibble = _mm_set1_epi8(0x0F);
    const __m128i four = _mm_set1_epi8(4);
    __m128i over = zero;
    __m128i sums = zero;
    for (std::size_t k = 0; k < bytes; k += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(codes + k));
        const __m128i lo = _mm_and_si128(_mm_and_si128(x, nibble), FirstBytes(bytes - k));
        const __m128i hi =
            _mm_and_si128(_mm_and_si128(_mm_srli_epi16(x, 4), nibble), FirstBytes(pairs > k ? pairs - k : 0));
        over = _mm_or_si128(over, _mm_subs_epu8(_mm_max_epu8(lo, hi), four));
        sums = _mm_add_epi64(sums, _mm_sad_epu8(_mm_add_epi8(lo, hi), zero));
    }
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(over, zero)) != 0xFFFF) return false;
    wanted = static_cast<std::size_t>(_mm_cvtsi128_si64(sums)) +
             static_cast<std::size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
    return true;
}

bool HasSsse3()
{
    static const bool has = __builtin_cpu_supports("ssse3") != 0;
    return has;
}

// Applies the changes of `quads` groups of four plain floats (codes 0 to 4 only) to `bits` and,
// with kWrite, writes their decoded values; gives the position after the change bytes. Loads 16
// bytes at any position up to the payload's end, which its padding allows.
template <bool kWrite>
__attribute__((target("ssse3"))) const uint8_t* ApplyQuadFloats(const uint8_t* codes, const uint8_t* p,
                                                                 std::size_t quads, uint64_t* bits,
                                                                 const double* offsets, QuvoItemValue* out)
{
    const __m128i zero = _mm_setzero_si128();
    for (std::size_t q = 0; q < quads; ++q, codes += 2, bits += 4, offsets += 4) {
        const unsigned idx = kQuads.pair[codes[0]] + 25u * kQuads.pair[codes[1]];
        const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i masks =
            _mm_shuffle_epi8(raw, _mm_load_si128(reinterpret_cast<const __m128i*>(kQuads.lanes[idx])));
        p += kQuads.bytes[idx];
        auto* b = reinterpret_cast<__m128i*>(bits);
        const __m128i b01 = _mm_xor_si128(_mm_loadu_si128(b), _mm_unpacklo_epi32(masks, zero));
        const __m128i b23 = _mm_xor_si128(_mm_loadu_si128(b + 1), _mm_unpackhi_epi32(masks, zero));
        _mm_storeu_si128(b, b01);
        _mm_storeu_si128(b + 1, b23);
        if constexpr (kWrite) {
            // The floats are the low halves of the four words.
            const __m128 f = _mm_shuffle_ps(_mm_castsi128_ps(b01), _mm_castsi128_ps(b23), _MM_SHUFFLE(2, 0, 2, 0));
            const __m128d d01 = _mm_sub_pd(_mm_cvtps_pd(f), _mm_loadu_pd(offsets));
            const __m128d d23 = _mm_sub_pd(_mm_cvtps_pd(_mm_movehl_ps(f, f)), _mm_loadu_pd(offsets + 2));
            _mm_storel_pd(&out[0].value, d01);
            _mm_storeh_pd(&out[1].value, d01);
            _mm_storel_pd(&out[2].value, d23);
            _mm_storeh_pd(&out[3].value, d23);
            out += 4;
        }
    }
    return p;
}
#endif

// The serials of item layouts: one process-wide count, so that no two layouts share one.
uint64_t NextLayoutSerial()
{
    static std::atomic<uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace

void QuvoItem::ClearPointCounters()
{
    ++pointWrites;
    for (auto& p : points) p.toggles[0] = p.toggles[1] = p.toggles[2] = 0;
    for (auto& v : values) v.statusChanges = 0;
    pointCountersSet = false;
}

int QuvoPointStates::Setup(const QuvoGroupDef& def)
{
    inStep_ = nullptr;
    try {
        values_.clear();
        bits_.clear();
        offsets_.clear();
        points_.assign(def.points.size(), {});
        for (std::size_t p = 0; p < def.points.size(); ++p) {
            const QuvoPointHeader& h = def.points[p];
            points_[p].firstValue = static_cast<uint32_t>(values_.size());
            points_[p].valueCount = static_cast<uint8_t>(h.ValueCount());
            for (int k = 0; k < h.ValueCount(); ++k) {
                ValueState v;
                v.width = static_cast<uint8_t>(h.Width());
                v.isDouble = h.IsDouble();
                // A width beyond the field leaves no room: its changes are read and dropped.
                const int shift = 8 * (h.FieldSize() - h.Width());
                const bool room = shift >= 0 && shift < 64;
                v.shift = static_cast<uint8_t>(room ? shift : 0);
                v.keep = room ? ~uint64_t{0} : 0;
                for (unsigned code = 0; code < 16; ++code) {
                    const unsigned c = code & 7u;
                    const unsigned n = (v.width == 8 && c != 0) ? c + 1 : c;
                    v.changeBytes[code] = n > v.width ? kBadCode : static_cast<uint8_t>(n);
                }
                v.point = static_cast<uint16_t>(p);
                v.index = static_cast<uint8_t>(k);
                values_.push_back(v);
                bits_.push_back(0);
                offsets_.push_back(h.valueOffset);
            }
        }
        nibblePoints_.assign(points_.size(), 0);
    } catch (const std::bad_alloc&) {
        uniform_ = plainFloats_ = false;
        return kQuvoNoMemory;
    }
    uniform_ = !values_.empty();
    for (const ValueState& v : values_) {
        uniform_ = uniform_ && v.width == values_[0].width && v.isDouble == values_[0].isDouble;
    }
    // A four-byte float (the usual value) takes its changes, at most four bytes, as they are.
    plainFloats_ = uniform_ && !values_[0].isDouble && values_[0].width == 4 && values_[0].shift == 0 &&
                   values_[0].keep == ~uint64_t{0};
    if (uniform_) {
        const uint8_t* n = values_[0].changeBytes;
        for (unsigned b = 0; b < 256; ++b) {
            const unsigned lo = b & 0x0Fu;
            const unsigned hi = b >> 4u;
            const bool slow = n[lo] == kBadCode || n[hi] == kBadCode || (lo & 8u) != 0 || (hi & 8u) != 0;
            pairInfo_[b] = static_cast<uint16_t>(slow ? kPairSlow : n[lo] + n[hi]);
        }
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
        // A new serial before anything changes, so that no layout half laid out keeps the old one.
        item.layoutSerial = NextLayoutSerial();
        ++item.pointWrites;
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
    return DecodedValue(static_cast<std::size_t>(i));
}

void QuvoPointStates::WriteItem(QuvoItem& item)
{
    const std::size_t np = points_.size() < item.points.size() ? points_.size() : item.points.size();
    const ValueState* states = values_.data();
    QuvoItemValue* values = item.values.data();
    // Writes in step address the item's values by this state's value index: only an item of
    // this very layout can be kept in step.
    bool sameLayout = item.points.size() == points_.size() && item.values.size() == values_.size();
    ++item.pointWrites;
    for (std::size_t p = 0; p < np; ++p) {
        QuvoItemPoint& ip = item.points[p];
        const PointState& ps = points_[p];
        sameLayout = sameLayout && ip.firstValue == ps.firstValue && ip.valueCount == ps.valueCount;
        ip.statusBits[0] = ps.status & 1;
        ip.statusBits[1] = (ps.status >> 1) & 1;
        ip.statusBits[2] = (ps.status >> 2) & 1;
        const std::size_t nv = ps.valueCount < ip.valueCount ? ps.valueCount : ip.valueCount;
        const ValueState* v = states + ps.firstValue;
        QuvoItemValue* out = values + ip.firstValue;
        for (std::size_t k = 0; k < nv; ++k) {
            out[k].value = DecodedValue(ps.firstValue + k);
            out[k].status = v[k].status;
        }
    }
    inStep_ = sameLayout ? &item : nullptr;
    item.valuesWriter = sameLayout ? this : nullptr;
}

int QuvoPointStates::ReadSnapshot(QuvoStream& s, QuvoItem* item)
{
    // The state changes whatever happens below; only a complete write puts an item in step.
    inStep_ = nullptr;
    for (std::size_t i = 0; i < values_.size(); ++i) {
        const ValueState& v = values_[i];
        uint64_t raw = 0;
        if (int rc = s.BigEndian(v.width, raw); rc != kQuvoOk) return rc;
        bits_[i] = (raw << v.shift) & v.keep;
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

template <bool kDouble, bool kPlain, bool kWrite>
const uint8_t* QuvoPointStates::ApplyUniformChanges(const uint8_t* codes, const uint8_t* p, QuvoItemValue* out)
{
    ValueState* const states = values_.data();
    const std::size_t nv = values_.size();
    const uint8_t* const bytesOf = states[0].changeBytes;
    uint64_t* const bits = bits_.data();
    const double* const offsets = offsets_.data();
    const unsigned shift = states[0].shift;
    const uint64_t keep = states[0].keep;
    // No branch on whether a value changed: the n change bytes are the top of the big-endian word
    // at p shifted right by 64 - 8n (the padding after the payload makes the load safe). With at
    // most four bytes (a plain float) that is done as two shifts, so that n = 0 shifts all out.
    const auto apply = [&](std::size_t i, unsigned code) {
        const unsigned n = bytesOf[code];
        uint64_t w = 0;
        std::memcpy(&w, p, sizeof w);
        if constexpr (std::endian::native == std::endian::little) w = __builtin_bswap64(w);
        uint64_t mask = 0;
        if constexpr (kPlain) {
            mask = (w >> 1) >> (63 - 8 * n);
        } else {
            mask = n == 0 ? 0 : w >> (64 - 8 * n);
        }
        p += n;
        uint64_t& b = bits[i];
        if constexpr (kPlain) {
            b ^= mask;
        } else {
            b ^= (mask << shift) & keep;
        }
        if constexpr (kWrite) {
            if constexpr (kDouble) {
                out[i].value = std::bit_cast<double>(b) - offsets[i];
            } else {
                out[i].value = static_cast<double>(std::bit_cast<float>(static_cast<uint32_t>(b))) - offsets[i];
            }
        }
    };
    std::size_t i = 0;
#if defined(DUSKEL_QUAD_FLOATS)
    if constexpr (kPlain) {
        if (vectorPath_ && HasSsse3()) {
            const std::size_t quads = nv / 4;
            p = ApplyQuadFloats<kWrite>(codes, p, quads, bits, offsets, out);
            i = 4 * quads;
            codes += 2 * quads;
        }
    }
#endif
    for (; i + 1 < nv; i += 2) {
        const unsigned c = *codes++;
        apply(i, c & 0x0Fu);
        apply(i + 1, c >> 4u);
    }
    if (i < nv) apply(i, *codes & 0x0Fu);
    return p;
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
    ValueState* const states = values_.data();
    const std::size_t nv = values_.size();
    // An item in step gets each change as it is applied; any other gets the whole state at the
    // end, and a failure leaves no item in step (the state has moved on without it).
    const bool inStep = InStep(item);
    QuvoItemValue* const out = inStep ? item.values.data() : nullptr;
    inStep_ = nullptr;
    const auto fail = [&](const uint8_t* at, int rc) {
        for (std::size_t i = 0; i < nv; ++i) states[i].statusFlag = false;
        s.ConsumePlain(static_cast<std::size_t>(at - first));
        return rc;
    };
    // A sample read whole up to `at`: the item counts it and holds it, or keeps step with it.
    const auto done = [&](const uint8_t* at) {
        s.ConsumePlain(static_cast<std::size_t>(at - first));
        if (counting) ++item.samples;
        if (out != nullptr) {
            inStep_ = &item;
        } else {
            WriteItem(item);
        }
        return kQuvoOk;
    };
    // Part 1: change codes, two per byte, low nibble first, running on across points.
    const std::size_t codeBytes = (nv + 1) / 2;
    if (in.size < codeBytes) return fail(end, in.end);
    if (uniform_) {
        // Most samples of a uniform layout change values only: when the code bytes say so and
        // the payload holds every change byte they ask for, nothing below can fail.
        std::size_t wanted = 0;
        bool changesOnly = false;
#if defined(DUSKEL_QUAD_FLOATS)
        if (plainFloats_ && vectorPath_) {
            changesOnly = PlainFloatCodes(first, nv, wanted);
        } else
#endif
        {
            unsigned slow = 0;
            const std::size_t pairs = nv / 2;
            for (std::size_t k = 0; k < pairs; ++k) {
                const unsigned info = pairInfo_[first[k]];
                wanted += info & 0xFFu;
                slow |= info;
            }
            if (nv % 2 != 0) {
                const unsigned info = pairInfo_[first[pairs] & 0x0Fu];
                wanted += info & 0xFFu;
                slow |= info;
            }
            changesOnly = (slow & kPairSlow) == 0;
        }
        if (changesOnly && wanted <= in.size - codeBytes) {
            const uint8_t* const changes = p + codeBytes;
            if (states[0].isDouble) {
                p = out != nullptr ? ApplyUniformChanges<true, false, true>(first, changes, out)
                                   : ApplyUniformChanges<true, false, false>(first, changes, out);
            } else if (plainFloats_) {
                p = out != nullptr ? ApplyUniformChanges<false, true, true>(first, changes, out)
                                   : ApplyUniformChanges<false, true, false>(first, changes, out);
            } else {
                p = out != nullptr ? ApplyUniformChanges<false, false, true>(first, changes, out)
                                   : ApplyUniformChanges<false, false, false>(first, changes, out);
            }
            return done(p);
        }
    }
    const uint8_t* codes = p;
    p += codeBytes;
    // Part 2: change bytes, the low end of a big-endian XOR mask over the stored bytes. Bit 3 of
    // a code asks for a status part; without one the sample ends with its change bytes.
    std::size_t nibbles = 0;
    std::size_t flagged = 0;
    std::size_t firstFlagged = nv;
    unsigned asked = 0;
    const auto change = [&](std::size_t i, unsigned code) -> int {
        ValueState& v = states[i];
        const unsigned n = v.changeBytes[code];
        if (n != 0) {
            if (n == kBadCode) return fail(p, kQuvoMalformed);
            if (static_cast<std::size_t>(end - p) < n) return fail(end, in.end);
            const uint64_t mask = LoadBigEndian(p, n, static_cast<std::size_t>(end - p));
            p += n;
            bits_[i] ^= (mask << v.shift) & v.keep;
            if (out != nullptr) out[i].value = DecodedValue(i);
        }
        if (code & 8u) {
            asked = 1;
            if (v.index == 0) {
                nibblePoints_[nibbles++] = v.point;
            } else {
                v.statusFlag = true;
                ++flagged;
                if (i < firstFlagged) firstFlagged = i;
            }
        }
        return kQuvoOk;
    };
    std::size_t i = 0;
    for (const uint8_t* c = codes; i + 1 < nv; i += 2, ++c) {
        if (const int rc = change(i, *c & 0x0Fu); rc != kQuvoOk) return rc;
        if (const int rc = change(i + 1, *c >> 4u); rc != kQuvoOk) return rc;
    }
    if (i < nv) {
        if (const int rc = change(i, codes[i >> 1] & 0x0Fu); rc != kQuvoOk) return rc;
    }
    if (asked != 0) {
        ++item.pointWrites;
        // Part 3: status nibbles of the points whose value 0 asked for one, packed afresh.
        for (std::size_t k = 0; k < nibbles; k += 2) {
            if (p >= end) return fail(end, in.end);
            const uint8_t b = *p++;
            for (std::size_t j = 0; j < 2 && k + j < nibbles; ++j) {
                const uint8_t nib = static_cast<uint8_t>((b >> (4 * j)) & 0x0F);
                const uint16_t pt = nibblePoints_[k + j];
                PointState& ps = points_[pt];
                ps.status ^= nib & 7;
                if (out != nullptr) {
                    QuvoItemPoint& ip = item.points[pt];
                    ip.statusBits[0] = ps.status & 1;
                    ip.statusBits[1] = (ps.status >> 1) & 1;
                    ip.statusBits[2] = (ps.status >> 2) & 1;
                }
                if (nib & 8) {
                    states[ps.firstValue].statusFlag = true;
                    ++flagged;
                    if (ps.firstValue < firstFlagged) firstFlagged = ps.firstValue;
                }
                if (counting && pt < item.points.size()) {
                    item.pointCountersSet = true;
                    for (int bit = 0; bit < 3; ++bit)
                        if (nib & (1 << bit)) ++item.points[pt].toggles[bit];
                }
            }
        }
        // Part 4: status bytes of every flagged value, in value order.
        for (std::size_t v = firstFlagged; flagged != 0 && v < nv; ++v) {
            ValueState& st = states[v];
            if (!st.statusFlag) continue;
            if (p >= end) return fail(end, in.end);
            st.statusFlag = false;
            --flagged;
            const uint8_t b = *p++;
            st.status ^= b;
            if (out != nullptr) out[v].status = st.status;
            if (counting && b != 0 && st.point < item.points.size()) {
                const QuvoItemPoint& ip = item.points[st.point];
                item.pointCountersSet = true;
                if (st.index < ip.valueCount) ++item.values[ip.firstValue + st.index].statusChanges;
            }
        }
    }
    return done(p);
}

}  // namespace duskel
