// Records of a history file (headers, definitions, messages, batches) and their decoders.
#include "format/quvo_records.h"

#include "format/quvo_try.h"

#include <new>

namespace duskel {
namespace {

// A count field that promises more data than the payload holds is answered the way running out
// of payload is, before anything is allocated for it.
int CheckRoom(QuvoStream& s, uint64_t bytesNeeded)
{
    // Asking to skip one byte more than is left has to run out of payload, so the caller gets the
    // stream's own result for that rather than a code made up here.
    if (bytesNeeded > s.PayloadLeft()) return s.SkipBytes(s.PayloadLeft() + 1);
    return kQuvoOk;
}

// The stored order is not the memory order: byte27 comes first and byte24 passes through the code
// table on the way in. byte26 is not read here; DecodePointHeader fetches it for both blocks from
// the end of the record.
int ReadInfo(QuvoStream& s, QuvoInfoBlock& info)
{
    QUVO_TRY(s.Byte(info.byte27));
    QUVO_TRY(s.Double(8, info.low));
    QUVO_TRY(s.Double(8, info.high));
    QUVO_TRY(s.Float(4, info.scaleLow));
    QUVO_TRY(s.Float(4, info.scaleHigh));
    uint8_t b24 = 0;
    QUVO_TRY(s.Byte(b24));
    info.byte24 = QuvoTranslateCode(b24);
    QUVO_TRY(s.Byte(info.byte25));
    return kQuvoOk;
}

int ReadFields(QuvoStream& s, QuvoBatchItem& out)
{
    int32_t k = 0;
    QUVO_TRY(s.Varint32(k));
    // A negative count must go before the casts below, which would turn it into a huge unsigned
    // number.
    if (k < 0) return kQuvoMalformed;
    // Each field brings two texts, a description and a value, so the check counts two bytes a
    // text: k = 1000 needs 4000 bytes left. The product is taken in 64 bits and cannot overflow.
    QUVO_TRY(CheckRoom(s, static_cast<uint64_t>(k) * 4));
    out.fieldDescs.assign(static_cast<std::size_t>(k), {});
    out.fieldValues.assign(static_cast<std::size_t>(k), {});
    // The descriptions of all fields come first, then the values, so entry i of one list belongs
    // to entry i of the other.
    for (auto& t : out.fieldDescs) QUVO_TRY(s.Text(t));
    for (auto& t : out.fieldValues) QUVO_TRY(s.Text(t));
    return kQuvoOk;
}

}  // namespace

int QuvoGroupDef::ValueCount() const
{
    int n = 0;
    for (const auto& p : points) n += p.ValueCount();
    return n;
}

bool QuvoGroupDef::SameLayout(const QuvoGroupDef& other) const
{
    // Comparing the vector sizes first keeps the index into other.points in range. Widths, number
    // types and offsets are not compared, so two groups with the same layout can still decode
    // differently.
    if (pointCount != other.pointCount || points.size() != other.points.size()) return false;
    for (std::size_t i = 0; i < points.size(); ++i)
        if (points[i].ValueCount() != other.points[i].ValueCount()) return false;
    return true;
}

// Results lie in 0 to 3. Raw 2 and raw values above 4 share result 1 with raw 1, so the raw code
// cannot be recovered from the result.
uint8_t QuvoTranslateCode(uint8_t raw)
{
    switch (raw) {
    case 0: return 0;
    case 1: return 1;
    case 3: return 2;
    case 4: return 3;
    default: return 1;
    }
}

int ReadStartHeader(QuvoStream& s, QuvoStartHeader& out)
{
    int t = 0;
    QUVO_TRY(s.ReadToken(t));
    if (t != kRecStartHeader) return kQuvoMalformed;
    static constexpr int kMagic[4] = {'Q', 'O', 'V', 0};
    // The closing 0 is part of the magic and has to be consumed too, or the version would be read
    // from the wrong place.
    for (int m : kMagic) {
        QUVO_TRY(s.ReadToken(t));
        if (t != m) return kQuvoMalformed;
    }
    // Fields gather in a local, so a header that breaks off leaves the caller's copy as it was.
    QuvoStartHeader h;
    QUVO_TRY(s.ReadDataByte(h.version));
    QUVO_TRY(s.ReadVarint56(h.startTix));
    QUVO_TRY(s.ReadVarint56(h.leadGap));
    QUVO_TRY(s.ReadU32(h.timeSegment));
    if (h.version >= 35) QUVO_TRY(s.ReadU32(h.historyByte));
    out = h;
    return kQuvoOk;
}

int ReadEndHeaderFields(QuvoStream& s, int version, QuvoEndHeader& out)
{
    QuvoEndHeader h;
    QUVO_TRY(s.ReadVarint32(h.backOffset));
    QUVO_TRY(s.ReadVarint56(h.endTime));
    QUVO_TRY(s.ReadVarint56(h.trailingGap));
    // Newer versions append fields, so the tests follow the stored order. A version 35 file reads
    // messageBackOffset and endByte and leaves batchBackOffset at 0.
    if (version >= 34) QUVO_TRY(s.ReadVarint32(h.messageBackOffset));
    if (version >= 35) QUVO_TRY(s.ReadDataByte(h.endByte));
    if (version >= 64) QUVO_TRY(s.ReadVarint32(h.batchBackOffset));
    out = h;
    return kQuvoOk;
}

int DecodeHistHeader(QuvoStream& s, QuvoHistHeader& out)
{
    QuvoHistHeader h;
    QUVO_TRY(s.Text(h.versionText));
    QUVO_TRY(s.Varint32(h.headerValue));
    QUVO_TRY(s.Bytes(6, h.identifier.data()));
    QUVO_TRY(s.Byte(h.headerFlag));
    QUVO_TRY(s.U16(h.baseYear));
    QUVO_TRY(s.Byte(h.ticksPerSecond));
    // Tick counts are divided by this when they become milliseconds, so a header with 0 is refused
    // before it reaches the caller.
    if (h.ticksPerSecond == 0) return kQuvoMalformed;
    out = std::move(h);
    return kQuvoOk;
}

// Everything is read into locals and moved into the definition after the last read, so a failure
// leaves the definition untouched and its points never disagree with pointCount.
int DecodeSegHeader(QuvoStream& s, int version, const QuvoHistHeader& hist, QuvoGroupDef& def)
{
    QuvoSegHeader g;
    QUVO_TRY(s.Text(g.swversion));
    QUVO_TRY(s.Byte(g.byte2));
    QUVO_TRY(s.Text(g.instrument));
    QUVO_TRY(s.Text(g.groupname));
    QUVO_TRY(s.Text(g.batch));
    uint16_t count = 0;
    QUVO_TRY(s.U16(count));
    std::vector<QuvoPointHeader> points;
    try {
        points.resize(count);
    } catch (const std::bad_alloc&) {
        return kQuvoNoMemory;
    }
    // Four 2-bit classes share a byte, lowest bits first: 0x1B gives 3, 2, 1, 0. Five points take
    // two bytes, and the unused bits of the second are ignored.
    for (std::size_t i = 0; i < count; i += 4) {
        uint8_t b = 0;
        QUVO_TRY(s.Byte(b));
        for (std::size_t j = 0; j < 4 && i + j < count; ++j)
            points[i + j].pointClass = static_cast<uint8_t>((b >> (2 * j)) & 3);
    }
    double i1 = 0, i2 = 0;
    QUVO_TRY(s.Varint56(i1));
    QUVO_TRY(s.Varint56(i2));
    QUVO_TRY(s.Byte(g.byte10));
    QUVO_TRY(s.Text(g.language));
    QUVO_TRY(s.Text(g.country));
    QUVO_TRY(s.Text(g.tzid));
    QUVO_TRY(s.U32(g.tzValue));
    QUVO_TRY(s.Text(g.tzdststart));
    QUVO_TRY(s.Text(g.tzdstend));
    QUVO_TRY(s.Byte(g.tzFlag));
    // Older files keep the defaults of QuvoSegHeader, whose ext[3] is already a translated code.
    if (version >= 36) {
        QUVO_TRY(s.Bytes(4, g.ext.data()));
        g.ext[3] = QuvoTranslateCode(g.ext[3]);
        QUVO_TRY(s.Double(8, g.range1Low));
        QUVO_TRY(s.Double(8, g.range1High));
        QUVO_TRY(s.Float(4, g.scale1Low));
        QUVO_TRY(s.Float(4, g.scale1High));
    }
    if (version >= 37) {
        QUVO_TRY(s.Double(8, g.range2Low));
        QUVO_TRY(s.Double(8, g.range2High));
        QUVO_TRY(s.Float(4, g.scale2Low));
        QUVO_TRY(s.Float(4, g.scale2High));
    }
    // Ticks x 1000 / ticks per second, in that order: multiplying by a rounded tick length can
    // differ in the last bit (5 ticks at 3 per second).
    const double tps = hist.ticksPerSecond;
    def.pointCount = count;
    def.points = std::move(points);
    // A history header that was not decoded still has 0 ticks per second; the intervals then
    // become 0 instead of infinite or NaN.
    def.interval1Ms = tps != 0 ? i1 * 1000.0 / tps : 0.0;
    def.interval2Ms = tps != 0 ? i2 * 1000.0 / tps : 0.0;
    def.seg = std::move(g);
    def.hasSegHeader = true;
    return kQuvoOk;
}

int DecodePointHeader(QuvoStream& s, int version, QuvoPointHeader& point)
{
    QuvoPointHeader p;
    p.recordType = s.RecordType();
    // The class is not in this record. DecodeSegHeader put it in the point, so it must be carried
    // over before the point is replaced, and the segment header has to be decoded first.
    p.pointClass = point.pointClass;
    QUVO_TRY(s.U16(p.number));
    QUVO_TRY(s.Byte(p.pointByte));
    QUVO_TRY(ReadInfo(s, p.ainfo));
    QUVO_TRY(ReadInfo(s, p.binfo));
    // The low nibble is the width, 0x10 marks doubles and 0x40 a second value: 0x44 is two
    // four-byte floats, 0x18 one eight-byte double. 0x05 is refused below, as five bytes exceed a
    // float.
    QUVO_TRY(s.Byte(p.valueFormat));
    // A width of 0 or wider than the float or double cannot be decoded.
    if (p.Width() == 0 || p.Width() > p.FieldSize()) return kQuvoMalformed;
    QUVO_TRY(s.Double(8, p.valueOffset));
    QUVO_TRY(s.Byte(p.other.other1));
    QUVO_TRY(s.Byte(p.other.other2));
    QUVO_TRY(s.Text(p.other.descriptor));
    QUVO_TRY(s.Text(p.other.units));
    QUVO_TRY(s.Text(p.other.active));
    QUVO_TRY(s.Text(p.other.inactive));
    uint8_t n = 0;
    QUVO_TRY(s.Byte(n));
    p.other.alarmTypes.resize(n);
    // Two 4-bit codes share a byte, low nibble first. With n = 3 two bytes are read and the last
    // high nibble is dropped.
    for (std::size_t i = 0; i < n; i += 2) {
        uint8_t b = 0;
        QUVO_TRY(s.Byte(b));
        p.other.alarmTypes[i] = b & 0x0F;
        if (i + 1 < n) p.other.alarmTypes[i + 1] = static_cast<uint8_t>(b >> 4);
    }
    if (version >= 36) {
        QUVO_TRY(s.Byte(p.ainfo.byte26));
        QUVO_TRY(s.Byte(p.binfo.byte26));
    }
    point = std::move(p);
    return kQuvoOk;
}

int DecodeMessage(QuvoStream& s, int version, QuvoMessageRecord& out, int32_t& backOffset)
{
    double t = 0;
    QUVO_TRY(s.Varint56(t));
    int32_t n = 0;
    QUVO_TRY(s.Varint32(n));
    if (n < 0) return kQuvoMalformed;
    QUVO_TRY(CheckRoom(s, static_cast<uint64_t>(n)));
    // The room check above bounds this size by the payload left, so a false length cannot cause a
    // large allocation.
    out.raw.resize(static_cast<std::size_t>(n));
    QUVO_TRY(s.Bytes(out.raw.size(), out.raw.data()));
    backOffset = 0;
    // Set afresh because the record may be reused; files before version 34 store no category and
    // keep 65535.
    out.category = 65535;
    if (version >= 34) {
        QUVO_TRY(s.Varint32(backOffset));
        QUVO_TRY(s.Varint32(out.category));
    }
    out.time = t;
    return kQuvoOk;
}

int DecodeBatch(QuvoStream& s, int version, QuvoBatchItem& out)
{
    const int type = s.RecordType();
    out.recordType = type;
    // A reused item must not carry an earlier record's texts, fields or back offset into a type or
    // version that stores none.
    out.backOffset = 0;
    out.startFlag = 0;
    out.actionedby.clear();
    out.fieldDescs.clear();
    out.fieldValues.clear();
    out.phasename.clear();
    out.phaseactionedby.clear();
    switch (type) {
    case kRecBatchStart:
        QUVO_TRY(s.Varint56(out.time));
        QUVO_TRY(s.Text(out.actionedby));
        return ReadFields(s, out);
    case kRecBatchEnd:
        QUVO_TRY(s.Varint56(out.time));
        QUVO_TRY(s.Text(out.actionedby));
        if (version >= 64) QUVO_TRY(s.Varint32(out.backOffset));
        return kQuvoOk;
    case kRecBatchRecord:
        // The flag precedes the time here, unlike in the other types, and the caller needs it to
        // know how to take that time.
        QUVO_TRY(s.Byte(out.startFlag));
        QUVO_TRY(s.Varint56(out.time));
        QUVO_TRY(s.U32(out.timeseg));
        QUVO_TRY(s.Text(out.actionedby));
        QUVO_TRY(ReadFields(s, out));
        // Before version 64 the record ends with its fields, and the phase texts stay empty as
        // cleared above.
        if (version >= 64) {
            QUVO_TRY(s.U16(out.phaseno));
            QUVO_TRY(s.Varint56(out.phaseptime));
            QUVO_TRY(s.Text(out.phasename));
            QUVO_TRY(s.Text(out.phaseactionedby));
        }
        return kQuvoOk;
    case kRecBatchPhase:
        QUVO_TRY(s.Varint56(out.time));
        QUVO_TRY(s.U16(out.phaseno));
        QUVO_TRY(s.Text(out.phasename));
        QUVO_TRY(s.Text(out.phaseactionedby));
        if (version >= 64) QUVO_TRY(s.Varint32(out.backOffset));
        return kQuvoOk;
    default:
        return kQuvoMalformed;
    }
}

}  // namespace duskel
