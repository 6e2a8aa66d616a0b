// Encoding and decoding of the records carried by replies.
#include "protocol/records.h"

#include <algorithm>

namespace duskel::wire {

namespace {

// Smallest encodings, used to check received counts before anything is allocated.
constexpr std::size_t kMinPointSize = 4;  // three flags and the value count
constexpr std::size_t kMinValueSize = kRawDoubleSize + 1;
constexpr std::size_t kMinMessageSize = kTimeFieldSize + 4 + 4;
constexpr std::size_t kMinBatchSize = kTimeFieldSize + 4 + 4 + kTimeFieldSize;
constexpr std::size_t kMinTextSize = 2;
constexpr std::size_t kInstrumentSize = 10;
constexpr std::size_t kMinFileSize = 2 * kTimeFieldSize + 2;
constexpr std::size_t kMinHitSize = 4 + 4 * kTimeFieldSize + 4 * kMinTextSize + 4 + 4 + 2 + 4 + 2 * kMinTextSize;

// Versions from which fields travel.
constexpr int kVersionItemExtras = 260;  // item history byte, layout changes and breaks
constexpr int kVersionMessageOrigin = 264;  // tixhead and recoffset of a message record
constexpr int kVersionItemBatches = 265;  // batches inside items
constexpr int kVersionPhaseActionedBy = 265;  // actioned-by of a phase record

std::uint16_t Clamp16(std::size_t n)
{
    return static_cast<std::uint16_t>(std::min<std::size_t>(n, 0xFFFF));
}

bool ReadTextList(ReplyCursor& in, std::size_t n, std::vector<std::u16string>& texts)
{
    texts.resize(n);
    for (auto& t : texts) {
        t = in.Text();
    }
    return in.ok();
}

void EncodeBlock(ReplyWriter& out, const InfoBlock& b)
{
    out.Byte(b.bytes[3]);
    out.RawDouble(b.low);
    out.RawDouble(b.high);
    out.RawFloat(b.scaleLow);
    out.RawFloat(b.scaleHigh);
    out.Byte(b.bytes[0]);
    out.Byte(b.bytes[1]);
    out.Byte(b.bytes[2]);
}

void DecodeBlock(ReplyCursor& in, bool withByte26, InfoBlock& b)
{
    b.bytes[3] = in.Byte();
    b.low = in.RawDouble();
    b.high = in.RawDouble();
    b.scaleLow = in.RawFloat();
    b.scaleHigh = in.RawFloat();
    b.bytes[0] = in.Byte();
    b.bytes[1] = in.Byte();
    b.bytes[2] = withByte26 ? in.Byte() : std::uint8_t{0};
}

// The block form of servers up to 256: the two floats travel as 32-bit integers and byte 26
// does not exist.
void DecodeOldBlock(ReplyCursor& in, InfoBlock& b)
{
    b.bytes[3] = in.Byte();
    b.low = in.RawDouble();
    b.high = in.RawDouble();
    b.scaleLow = static_cast<float>(in.I32());
    b.scaleHigh = static_cast<float>(in.I32());
    b.bytes[0] = in.Byte();
    b.bytes[1] = in.Byte();
    b.bytes[2] = 0;
}

std::span<const std::uint8_t> HeaderOf(std::span<const std::uint8_t> reply)
{
    return reply.size() >= kReplyHeaderSize ? reply.first(kReplyHeaderSize) : std::span<const std::uint8_t>{};
}

}  // namespace

std::span<const std::uint8_t> ReplyPayload(std::span<const std::uint8_t> reply)
{
    if (reply.size() < kReplyHeaderSize) {
        return {};
    }
    const std::size_t announced = GetU24(reply.data() + kRepPayloadLength);
    return reply.subspan(kReplyHeaderSize, std::min(announced, reply.size() - kReplyHeaderSize));
}

// ---- Items ----------------------------------------------------------------------------------

std::size_t ItemPointCount(const Item& item, int pointLimit)
{
    std::size_t n = item.points.size();
    if (pointLimit >= 0 && static_cast<std::size_t>(pointLimit) < n) {
        n = static_cast<std::size_t>(pointLimit);
    }
    return std::min<std::size_t>(n, 0xFFFF);
}

namespace {

// What an item's encoding depends on, from one pass over its points: whether any point counter is
// non-zero, and how many values the first `points` points carry (at most 255 each).
struct PointSummary {
    bool anyCounter = false;
    std::size_t values = 0;
};

PointSummary SummarisePoints(const Item& item, std::size_t points)
{
    // Nearly every item is compact, so every counter is looked at: gathered without a branch each.
    std::uint32_t any = 0;
    std::size_t values = 0;
    const ItemPoint* pts = item.points.data();
    for (std::size_t i = 0, n = item.points.size(); i < n; ++i) {
        const ItemPoint& p = pts[i];
        any |= static_cast<std::uint32_t>(p.toggles[0] | p.toggles[1] | p.toggles[2]);
        const ItemValue* v = p.values.data();
        const std::size_t count = p.values.size();
        for (std::size_t k = 0; k < count; ++k) {
            any |= static_cast<std::uint32_t>(v[k].statusChanges);
        }
        values += i < points ? std::min<std::size_t>(count, 0xFF) : 0;
    }
    return {any != 0, values};
}

bool ItemCountersSet(const Item& item)
{
    return item.segmentChanges != 0 || item.sliceChanges != 0 || item.sliceGaps != 0 || item.layoutChanges != 0 ||
           item.breaks != 0 || item.breakFlag != 0 || item.setStartFlag != 0 || item.setEndFlag != 0 ||
           !item.messages.empty() || !item.batches.empty();
}

}  // namespace

bool ItemIsFull(const Item& item)
{
    return ItemCountersSet(item) || SummarisePoints(item, 0).anyCounter;
}

void EncodeItem(ReplyWriter& out, const Item& item, int pointLimit)
{
    const std::size_t points = ItemPointCount(item, pointLimit);
    const PointSummary summary = SummarisePoints(item, points);
    const bool full = ItemCountersSet(item) || summary.anyCounter;
    out.Flag(full);
    out.Time(item.ptime);
    out.Time(item.ptimeEnd);
    out.I32(item.samples);
    out.Byte(item.historyByte);
    if (full) {
        out.I32(item.segmentChanges);
        out.I32(item.sliceChanges);
        out.I32(item.sliceGaps);
        out.I32(item.layoutChanges);
        out.I32(item.breaks);
        out.Byte(item.breakFlag);
        out.Byte(item.setStartFlag);
        out.Byte(item.setEndFlag);
    }
    out.U16(static_cast<std::uint16_t>(points));
    // The points are the bulk of every sample reply: written in one piece.
    const std::size_t pointHead = full ? 16 : 4;
    const std::size_t valueSize = full ? kMinValueSize + 4 : kMinValueSize;
    const ItemPoint* pts = item.points.data();
    std::uint8_t* w = out.Claim(points * pointHead + summary.values * valueSize);
    if (w == nullptr) {
        return;
    }
    for (std::size_t i = 0; i < points; ++i) {
        const ItemPoint& p = pts[i];
        const std::size_t values = std::min<std::size_t>(p.values.size(), 0xFF);
        w[0] = p.statusBits[0];
        w[1] = p.statusBits[1];
        w[2] = p.statusBits[2];
        w[3] = static_cast<std::uint8_t>(values);
        w += 4;
        const ItemValue* v = p.values.data();
        if (full) {
            PutU32(w, static_cast<std::uint32_t>(p.toggles[0]));
            PutU32(w + 4, static_cast<std::uint32_t>(p.toggles[1]));
            PutU32(w + 8, static_cast<std::uint32_t>(p.toggles[2]));
            w += 12;
            for (std::size_t k = 0; k < values; ++k, w += kMinValueSize + 4) {
                PutRawDouble(w, v[k].value);
                w[8] = v[k].status;
                PutU32(w + 9, static_cast<std::uint32_t>(v[k].statusChanges));
            }
        } else {
            for (std::size_t k = 0; k < values; ++k, w += kMinValueSize) {
                PutRawDouble(w, v[k].value);
                w[8] = v[k].status;
            }
        }
    }
    if (full) {
        out.U32(static_cast<std::uint32_t>(item.messages.size()));
        for (const MessageRecord& m : item.messages) {
            out.Time(m.ptime);
            out.I32(m.category);
            out.ByteString(m.raw);
        }
        out.U32(static_cast<std::uint32_t>(item.batches.size()));
        for (const BatchRecord& b : item.batches) {
            EncodeBatchRecord(out, b);
        }
    }
}

bool DecodeItem(ReplyCursor& in, int serverVersion, Item& item)
{
    const bool full = in.Byte() != 0;
    item.ptime = in.Time();
    item.ptimeEnd = in.Time();
    item.samples = in.I32();
    item.historyByte = serverVersion >= kVersionItemExtras ? in.Byte() : std::uint8_t{0};
    item.segmentChanges = item.sliceChanges = item.sliceGaps = item.layoutChanges = item.breaks = 0;
    item.breakFlag = item.setStartFlag = item.setEndFlag = 0;
    if (full) {
        item.segmentChanges = in.I32();
        item.sliceChanges = in.I32();
        item.sliceGaps = in.I32();
        if (serverVersion >= kVersionItemExtras) {
            item.layoutChanges = in.I32();
            item.breaks = in.I32();
        }
        item.breakFlag = in.Byte();
        item.setStartFlag = in.Byte();
        item.setEndFlag = in.Byte();
    }
    const std::size_t points = in.U16();
    if (!in.CountFits(points, kMinPointSize)) {
        return false;
    }
    item.points.resize(points);
    const std::size_t pointHead = full ? 16 : 4;
    const std::size_t valueSize = full ? kMinValueSize + 4 : kMinValueSize;
    for (ItemPoint& p : item.points) {
        const std::uint8_t* r = in.Take(pointHead);
        if (r == nullptr) {
            return false;
        }
        p.statusBits = {r[0], r[1], r[2]};
        const std::size_t values = r[3];
        if (full) {
            p.toggles = {static_cast<std::int32_t>(GetU32(r + 4)), static_cast<std::int32_t>(GetU32(r + 8)),
                         static_cast<std::int32_t>(GetU32(r + 12))};
        } else {
            p.toggles = {};
        }
        const std::uint8_t* v = in.Take(values * valueSize);
        if (v == nullptr) {
            return false;
        }
        if (p.values.size() != values) {
            p.values.resize(values);
        }
        ItemValue* out = p.values.data();
        if (full) {
            for (std::size_t k = 0; k < values; ++k, v += kMinValueSize + 4) {
                out[k].value = GetRawDouble(v);
                out[k].status = v[8];
                out[k].statusChanges = static_cast<std::int32_t>(GetU32(v + 9));
            }
        } else {
            for (std::size_t k = 0; k < values; ++k, v += kMinValueSize) {
                out[k].value = GetRawDouble(v);
                out[k].status = v[8];
                out[k].statusChanges = 0;
            }
        }
    }
    item.messages.clear();
    item.batches.clear();
    if (full) {
        const std::size_t messages = in.U32();
        if (!in.CountFits(messages, kMinMessageSize)) {
            return false;
        }
        item.messages.resize(messages);
        for (MessageRecord& m : item.messages) {
            m.ptime = in.Time();
            m.category = in.I32();
            m.raw = in.ByteString();
            m.tixhead = 0.0;
            m.recoffset = 0;
        }
        if (serverVersion >= kVersionItemBatches) {
            const std::size_t batches = in.U32();
            if (!in.CountFits(batches, kMinBatchSize)) {
                return false;
            }
            item.batches.resize(batches);
            for (BatchRecord& b : item.batches) {
                if (!DecodeBatchRecord(in, serverVersion, b)) {
                    return false;
                }
            }
        }
    }
    return in.ok();
}

// ---- Batch and message records --------------------------------------------------------------

void EncodeBatchRecord(ReplyWriter& out, const BatchRecord& b)
{
    out.Time(b.tixhead);
    out.I32(b.recoffset);
    out.I32(b.type);
    out.Time(b.ptime);
    const auto fields = [&] {
        const std::size_t n = std::max(b.fieldDescs.size(), b.fieldValues.size());
        out.U32(static_cast<std::uint32_t>(n));
        for (std::size_t i = 0; i < n; ++i) {
            out.Text(i < b.fieldDescs.size() ? std::u16string_view{b.fieldDescs[i]} : std::u16string_view{});
        }
        for (std::size_t i = 0; i < n; ++i) {
            out.Text(i < b.fieldValues.size() ? std::u16string_view{b.fieldValues[i]} : std::u16string_view{});
        }
    };
    switch (b.type) {
    case kBatchStart:
        out.Text(b.actionedby);
        fields();
        break;
    case kBatchEnd:
        out.Text(b.actionedby);
        break;
    case kBatchRecord:
        out.Byte(b.startFlag);
        out.U32(b.timeseg);
        out.Text(b.actionedby);
        fields();
        break;
    case kBatchPhase:
        out.I32(b.phaseno);
        out.Text(b.phasename);
        out.Text(b.phaseactionedby);
        break;
    default:
        break;
    }
}

bool DecodeBatchRecord(ReplyCursor& in, int serverVersion, BatchRecord& b)
{
    b = BatchRecord{};
    b.tixhead = in.Time();
    b.recoffset = in.I32();
    b.type = in.I32();
    b.ptime = in.Time();
    const auto fields = [&] {
        const std::size_t n = in.U32();
        if (!in.CountFits(n, 2 * kMinTextSize)) {
            return;
        }
        ReadTextList(in, n, b.fieldDescs);
        ReadTextList(in, n, b.fieldValues);
    };
    switch (b.type) {
    case kBatchStart:
        b.actionedby = in.Text();
        fields();
        break;
    case kBatchEnd:
        b.actionedby = in.Text();
        break;
    case kBatchRecord:
        b.startFlag = in.Byte();
        b.timeseg = in.U32();
        b.actionedby = in.Text();
        fields();
        break;
    case kBatchPhase:
        b.phaseno = in.I32();
        b.phasename = in.Text();
        if (serverVersion >= kVersionPhaseActionedBy) {
            b.phaseactionedby = in.Text();
        }
        break;
    default:
        break;
    }
    return in.ok();
}

void EncodeMessageRecord(ReplyWriter& out, const MessageRecord& m)
{
    out.Time(m.ptime);
    out.I32(m.category);
    out.ByteString(m.raw);
    out.Time(m.tixhead);
    out.I32(m.recoffset);
}

bool DecodeMessageRecord(ReplyCursor& in, int serverVersion, MessageRecord& m)
{
    m.ptime = in.Time();
    m.category = in.I32();
    m.raw = in.ByteString();
    m.tixhead = 0.0;
    m.recoffset = 0;
    if (serverVersion >= kVersionMessageOrigin) {
        m.tixhead = in.Time();
        m.recoffset = in.I32();
    }
    return in.ok();
}

// ---- Group description ----------------------------------------------------------------------

void EncodeHistoryHeader(ReplyWriter& out, const HistoryHeaderReply& h)
{
    out.Text(h.version);
    out.U32(h.headerValue);
    out.ByteString(h.identifier);
    out.Byte(h.headerFlag);
    out.U16(h.baseYear);
    out.Byte(h.ticksPerSecond);
}

bool DecodeHistoryHeader(ReplyCursor& in, HistoryHeaderReply& h)
{
    h.version = in.Text();
    h.headerValue = in.U32();
    const std::vector<std::uint8_t> id = in.ByteString();
    h.identifier = {};
    std::copy_n(id.begin(), std::min(id.size(), h.identifier.size()), h.identifier.begin());
    h.headerFlag = in.Byte();
    h.baseYear = in.U16();
    h.ticksPerSecond = in.Byte();
    return in.ok();
}

void EncodeGroupDefinition(ReplyWriter& out, const GroupDefinitionReply& g)
{
    out.U16(g.pointCount);
    out.U16(g.alarmTypeTotal);
    out.Time(g.interval1);
    out.Time(g.interval2);
    out.Byte(g.segmentHeaderFlag);
}

bool DecodeGroupDefinition(ReplyCursor& in, GroupDefinitionReply& g)
{
    g.pointCount = in.U16();
    g.alarmTypeTotal = in.U16();
    g.interval1 = in.Time();
    g.interval2 = in.Time();
    g.segmentHeaderFlag = in.Byte();
    return in.ok();
}

void EncodeSegmentHeader(ReplyWriter& out, const SegmentHeaderReply& s)
{
    out.Text(s.swversion);
    out.Byte(s.byte1);
    out.Text(s.instrument);
    out.Text(s.groupname);
    out.Text(s.batch);
    out.Byte(s.byte2);
    out.Text(s.language);
    out.Text(s.country);
    out.Text(s.tzid);
    out.U32(s.tzValue);
    out.Text(s.tzdststart);
    out.Text(s.tzdstend);
    out.Byte(s.tzFlag);
    out.Bytes(s.extBytes);
    out.RawDouble(s.range1Low);
    out.RawDouble(s.range1High);
    out.RawFloat(s.scale1Low);
    out.RawFloat(s.scale1High);
    out.RawDouble(s.range2Low);
    out.RawDouble(s.range2High);
    out.RawFloat(s.scale2Low);
    out.RawFloat(s.scale2High);
}

bool DecodeSegmentHeader(ReplyCursor& in, int serverVersion, SegmentHeaderReply& s)
{
    s = SegmentHeaderReply{};
    s.swversion = in.Text();
    s.byte1 = in.Byte();
    s.instrument = in.Text();
    s.groupname = in.Text();
    s.batch = in.Text();
    s.byte2 = in.Byte();
    s.language = in.Text();
    s.country = in.Text();
    s.tzid = in.Text();
    s.tzValue = in.U32();
    s.tzdststart = in.Text();
    s.tzdstend = in.Text();
    s.tzFlag = in.Byte();
    if (serverVersion > 260) {
        for (auto& b : s.extBytes) {
            b = in.Byte();
        }
        s.range1Low = in.RawDouble();
        s.range1High = in.RawDouble();
        s.scale1Low = in.RawFloat();
        s.scale1High = in.RawFloat();
    }
    if (serverVersion > 261) {
        s.range2Low = in.RawDouble();
        s.range2High = in.RawDouble();
        s.scale2Low = in.RawFloat();
        s.scale2High = in.RawFloat();
    }
    return in.ok();
}

void EncodePointHeader(ReplyWriter& out, const PointHeaderReply& p)
{
    out.Byte(p.ptClass);
    out.U16(p.ptno);
    out.Byte(p.ptByte);
    out.Byte(p.valueCount);
    out.Byte(p.part2Flag);
}

bool DecodePointHeader(ReplyCursor& in, int serverVersion, PointHeaderReply& p)
{
    p = PointHeaderReply{};
    p.ptClass = in.Byte();
    p.ptno = in.U16();
    p.ptByte = in.Byte();
    p.valueCount = serverVersion >= 258 ? in.Byte() : std::uint8_t{1};
    p.part2Flag = in.Byte();
    if (serverVersion <= 256) {
        p.hasInlineBlocks = true;
        DecodeOldBlock(in, p.ainfo);
        DecodeOldBlock(in, p.binfo);
    }
    return in.ok();
}

void EncodePointHeaderPart2(ReplyWriter& out, const PointHeaderPart2Reply& p)
{
    out.Text(p.descriptor);
    out.Text(p.units);
    out.Text(p.active);
    out.Text(p.inactive);
    out.Byte(p.otherByte1);
    out.Byte(p.otherByte2);
    const std::size_t n = std::min<std::size_t>(p.alarmTypes.size(), 0xFF);
    out.Byte(static_cast<std::uint8_t>(n));
    out.Bytes(std::span{p.alarmTypes}.first(n));
    EncodeBlock(out, p.ainfo);
    EncodeBlock(out, p.binfo);
}

bool DecodePointHeaderPart2(ReplyCursor& in, int serverVersion, PointHeaderPart2Reply& p)
{
    p = PointHeaderPart2Reply{};
    p.descriptor = in.Text();
    p.units = in.Text();
    p.active = in.Text();
    p.inactive = in.Text();
    p.otherByte1 = in.Byte();
    p.otherByte2 = in.Byte();
    const std::size_t n = in.Byte();
    if (!in.CountFits(n, 1)) {
        return false;
    }
    p.alarmTypes.resize(n);
    for (auto& a : p.alarmTypes) {
        a = in.Byte();
    }
    p.hasBlocks = serverVersion > 256;
    if (p.hasBlocks) {
        DecodeBlock(in, serverVersion > 260, p.ainfo);
        DecodeBlock(in, serverVersion > 260, p.binfo);
    }
    return in.ok();
}

// ---- Lists ----------------------------------------------------------------------------------

void EncodeInstrumentNumbers(ReplyWriter& out, std::span<const std::uint32_t> numbers)
{
    const std::uint16_t n = Clamp16(numbers.size());
    out.SetResultU16(kRepResults, n);
    for (std::size_t i = 0; i < n; ++i) {
        out.U24(numbers[i] & 0xFFFFFF);
    }
}

std::vector<std::uint32_t> DecodeInstrumentNumbers(std::span<const std::uint8_t> reply)
{
    const auto header = HeaderOf(reply);
    if (header.empty()) {
        return {};
    }
    ReplyCursor in(ReplyPayload(reply));
    const std::size_t n = std::min<std::size_t>(GetU16(header.data() + kRepResults), in.remaining() / 3);
    std::vector<std::uint32_t> numbers(n);
    for (auto& v : numbers) {
        v = in.U24();
    }
    return numbers;
}

void EncodeByteList(ReplyWriter& out, std::span<const std::uint8_t> values)
{
    const std::size_t n = std::min<std::size_t>(values.size(), 0xFF);
    out.SetResultByte(kRepResults, static_cast<std::uint8_t>(n));
    out.Bytes(values.first(n));
}

std::vector<std::uint8_t> DecodeByteList(std::span<const std::uint8_t> reply)
{
    const auto header = HeaderOf(reply);
    if (header.empty()) {
        return {};
    }
    const auto payload = ReplyPayload(reply);
    const std::size_t n = std::min<std::size_t>(header[kRepResults], payload.size());
    return std::vector<std::uint8_t>(payload.begin(), payload.begin() + static_cast<std::ptrdiff_t>(n));
}

void EncodeInstruments(ReplyWriter& out, std::span<const InstrumentEntry> instruments)
{
    const std::uint16_t n = Clamp16(instruments.size());
    out.SetResultU16(kRepResults, n);
    for (std::size_t i = 0; i < n; ++i) {
        out.I32(instruments[i].inst1);
        out.I32(instruments[i].inst2);
        out.Byte(instruments[i].procr);
        out.Byte(instruments[i].redundancy);
    }
}

std::vector<InstrumentEntry> DecodeInstruments(std::span<const std::uint8_t> reply)
{
    const auto header = HeaderOf(reply);
    if (header.empty()) {
        return {};
    }
    ReplyCursor in(ReplyPayload(reply));
    const std::size_t n = std::min<std::size_t>(GetU16(header.data() + kRepResults), in.remaining() / kInstrumentSize);
    std::vector<InstrumentEntry> list(n);
    for (auto& e : list) {
        e.inst1 = in.I32();
        e.inst2 = in.I32();
        e.procr = in.Byte();
        e.redundancy = in.Byte();
    }
    return list;
}

void EncodePtimes(ReplyWriter& out, std::span<const double> ptimes)
{
    const std::uint16_t n = Clamp16(ptimes.size());
    out.SetResultU16(kRepResults, n);
    for (std::size_t i = 0; i < n; ++i) {
        out.Time(ptimes[i]);
    }
}

std::vector<double> DecodePtimes(std::span<const std::uint8_t> reply)
{
    const auto header = HeaderOf(reply);
    if (header.empty()) {
        return {};
    }
    ReplyCursor in(ReplyPayload(reply));
    const std::size_t n = std::min<std::size_t>(GetU16(header.data() + kRepResults), in.remaining() / kTimeFieldSize);
    std::vector<double> ptimes(n);
    for (auto& t : ptimes) {
        t = in.Time();
    }
    return ptimes;
}

void EncodeFileList(ReplyWriter& out, std::span<const FileEntry> files)
{
    const std::uint16_t n = Clamp16(files.size());
    out.SetResultU16(kRepResults, n);
    out.U32(n);
    for (std::size_t i = 0; i < n; ++i) {
        out.Time(files[i].start);
        out.Time(files[i].end);
        out.Path(files[i].path);
    }
}

bool DecodeFileList(std::span<const std::uint8_t> reply, std::vector<FileEntry>& files)
{
    files.clear();
    if (HeaderOf(reply).empty()) {
        return false;
    }
    ReplyCursor in(ReplyPayload(reply));
    // The count travels twice (bytes 4-5 and the payload); the smaller one is believed.
    const std::size_t announced = std::min<std::size_t>(in.U32(), GetU16(reply.data() + kRepResults));
    if (!in.ok()) {
        return false;
    }
    const std::size_t n = std::min(announced, in.remaining() / kMinFileSize);
    files.resize(n);
    for (auto& f : files) {
        f.start = in.Time();
        f.end = in.Time();
        f.path = in.Path();
    }
    if (!in.ok()) {
        files.clear();
    }
    return in.ok();
}

void EncodeSearchHits(ReplyWriter& out, std::int32_t total, std::span<const SearchHit> hits, bool withHits)
{
    const std::size_t n = withHits ? std::min<std::size_t>(hits.size(), 0xFFFF) : 0;
    out.SetResultU16(kRepResults, static_cast<std::uint16_t>(total < 0 ? 0 : Clamp16(static_cast<std::size_t>(total))));
    out.I32(total);
    for (std::size_t i = 0; i < n; ++i) {
        const SearchHit& h = hits[i];
        out.U32(h.word);
        out.Time(h.ptime);
        out.Time(h.clockTime);
        out.Time(h.endPtime);
        out.Time(h.endClockTime);
        out.Text(h.actionedby);
        out.Text(h.endActionedby);
        out.Text(h.fieldDesc);
        out.Text(h.fieldValue);
        out.I32(h.inst1);
        out.I32(h.inst2);
        out.Byte(h.procr);
        out.Byte(h.redundancy);
        out.I32(h.groupno);
        out.Text(h.instrument);
        out.Text(h.groupname);
    }
}

bool DecodeSearchHits(std::span<const std::uint8_t> reply, std::int32_t& total, std::vector<SearchHit>& hits)
{
    hits.clear();
    total = 0;
    if (HeaderOf(reply).empty()) {
        return false;
    }
    ReplyCursor in(ReplyPayload(reply));
    total = in.I32();
    if (!in.ok()) {
        return false;
    }
    const std::size_t wanted = total < 0 ? 0 : static_cast<std::size_t>(total);
    const std::size_t n = std::min(wanted, in.remaining() / kMinHitSize);
    hits.resize(n);
    for (SearchHit& h : hits) {
        h.word = in.U32();
        h.ptime = in.Time();
        h.clockTime = in.Time();
        h.endPtime = in.Time();
        h.endClockTime = in.Time();
        h.actionedby = in.Text();
        h.endActionedby = in.Text();
        h.fieldDesc = in.Text();
        h.fieldValue = in.Text();
        h.inst1 = in.I32();
        h.inst2 = in.I32();
        h.procr = in.Byte();
        h.redundancy = in.Byte();
        h.groupno = in.I32();
        h.instrument = in.Text();
        h.groupname = in.Text();
    }
    if (!in.ok()) {
        hits.clear();
    }
    return in.ok();
}

}  // namespace duskel::wire
