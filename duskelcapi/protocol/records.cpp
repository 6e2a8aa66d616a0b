// Encoding and decoding of the records carried by replies.
#include "protocol/records.h"

#include "protocol/item_decode.h"
#include "protocol/item_encoder.h"

#include <algorithm>

namespace duskel::wire {

namespace {

// Smallest encodings, used to check received counts before anything is allocated.
constexpr std::size_t kMinPointSize = 4;  // three flags and the value count
// The least bytes one message takes inside an item: its time, the category and the length of an
// empty raw block. The other minimums below follow the same idea, with empty texts, paths and
// lists, so each must stay in step with the field list of its record. A minimum set too high would
// make a decoder refuse or drop good records.
constexpr std::size_t kMinMessageSize = kTimeFieldSize + 4 + 4;
constexpr std::size_t kMinBatchSize = kTimeFieldSize + 4 + 4 + kTimeFieldSize;
constexpr std::size_t kMinTextSize = 2;
// An exact size, not a minimum: two 32-bit numbers and two bytes, as InstrumentFields lists them.
constexpr std::size_t kInstrumentSize = 10;
constexpr std::size_t kMinFileSize = 2 * kTimeFieldSize + 2;
constexpr std::size_t kMinFileEndSize = 3 * kTimeFieldSize + 4 + 1 + 2;
constexpr std::size_t kMinBadFileSize = 2 * kTimeFieldSize + 4 + 2;
// In the order of SearchHitFields: word, four times, four texts, inst1, inst2, two single bytes,
// groupno, two texts. Without the times that is 4 + 8 + 4 + 4 + 2 + 4 + 4 = 30 bytes.
constexpr std::size_t kMinHitSize = 4 + 4 * kTimeFieldSize + 4 * kMinTextSize + 4 + 4 + 2 + 4 + 2 * kMinTextSize;

// Versions from which fields travel.
constexpr int kVersionItemExtras = 260;  // item history byte, layout changes and breaks
constexpr int kVersionMessageOrigin = 264;  // tixhead and recoffset of a message record
constexpr int kVersionItemBatches = 265;  // batches inside items
constexpr int kVersionPhaseActionedBy = 265;  // actioned-by of a phase record
constexpr int kVersionFloatBlocks = 257;  // info blocks in the point's second part, floats as floats
constexpr int kVersionValueCount = 258;  // value count of a point header
constexpr int kVersionRange1 = 261;  // byte 26 of a block; segment header bytes and first range
constexpr int kVersionRange2 = 262;  // second range of a segment header

// Limits a count to what a 16-bit field holds. 70000 becomes 65535, where a plain cast would wrap
// to 4464 and announce far fewer records than intended.
std::uint16_t Clamp16(std::size_t n)
{
    return static_cast<std::uint16_t>(std::min<std::size_t>(n, 0xFFFF));
}

// Writes a record's fields in the current form: the server always encodes for version 272.
class FieldWriter {
public:
    // Keeps a reference, so the ReplyWriter must outlive this object.
    explicit FieldWriter(ReplyWriter& out) : out_(out) {}

    // The same question FieldReader answers from the reported version, asked here of a constant.
    // It lets one field list serve both directions, and with version 272 each version test in the
    // lists below takes its newer branch when encoding.
    static bool From(int version) { return kServerVersion >= version; }
    void Byte(std::uint8_t v) { out_.Byte(v); }
    void U16(std::uint16_t v) { out_.U16(v); }
    void U32(std::uint32_t v) { out_.U32(v); }
    void I32(std::int32_t v) { out_.I32(v); }
    void Time(double v) { out_.Time(v); }
    void RawDouble(double v) { out_.RawDouble(v); }
    void RawFloat(float v) { out_.RawFloat(v); }
    // A float that servers up to 256 sent as a 32-bit integer.
    void IntFloat(float v) { out_.I32(static_cast<std::int32_t>(v)); }
    void Text(std::u16string_view v) { out_.Text(v); }
    void Path(std::string_view v) { out_.Path(v); }
    void ByteString(std::span<const std::uint8_t> v) { out_.ByteString(v); }
    void Bytes(std::span<const std::uint8_t> v) { out_.Bytes(v); }
    // A one-byte count, then the bytes; at most 255 travel.
    void ByteList(const std::vector<std::uint8_t>& v)
    {
        // Cut before the cast, so that the count byte and the bytes after it agree: 300 bytes
        // travel as the count 255 and the first 255 bytes.
        const std::size_t n = std::min<std::size_t>(v.size(), 0xFF);
        out_.Byte(static_cast<std::uint8_t>(n));
        out_.Bytes(std::span{v}.first(n));
    }
    // A 32-bit count, the descriptions, then the values; the shorter list is padded with
    // empty texts.
    void TextPairs(const std::vector<std::u16string>& descs, const std::vector<std::u16string>& values)
    {
        // With three descriptions and one value the count is 3, followed by the three
        // descriptions, the value and two empty texts. One count can then serve both lists.
        const std::size_t n = std::max(descs.size(), values.size());
        out_.U32(static_cast<std::uint32_t>(n));
        for (std::size_t i = 0; i < n; ++i) {
            out_.Text(i < descs.size() ? std::u16string_view{descs[i]} : std::u16string_view{});
        }
        // The values start after the last description instead of alternating with them;
        // FieldReader::TextPairs reads the two runs in this order.
        for (std::size_t i = 0; i < n; ++i) {
            out_.Text(i < values.size() ? std::u16string_view{values[i]} : std::u16string_view{});
        }
    }

private:
    ReplyWriter& out_;
};

// Reads what FieldWriter wrote, through the same field lists, in the form of the version the
// server reported: fields a version leaves out keep the record's defaults.
class FieldReader {
public:
    // Single reads report no failure. The state stays in the cursor, and whoever runs a field list
    // has to ask its ok() afterwards before using the record.
    FieldReader(ReplyCursor& in, int version) : in_(in), version_(version) {}

    // Decides per field whether the sending server wrote it. A wrong answer shifts every later
    // field, because records carry no field tags or lengths to resynchronise on.
    bool From(int version) const { return version_ >= version; }
    void Byte(std::uint8_t& v) { v = in_.Byte(); }
    void U16(std::uint16_t& v) { v = in_.U16(); }
    void U32(std::uint32_t& v) { v = in_.U32(); }
    void I32(std::int32_t& v) { v = in_.I32(); }
    void Time(double& v) { v = in_.Time(); }
    void RawDouble(double& v) { v = in_.RawDouble(); }
    void RawFloat(float& v) { v = in_.RawFloat(); }
    void IntFloat(float& v) { v = static_cast<float>(in_.I32()); }
    void Text(std::u16string& v) { v = in_.Text(); }
    void Path(std::string& v) { v = in_.Path(); }
    void ByteString(std::vector<std::uint8_t>& v) { v = in_.ByteString(); }
    // A byte string kept in a fixed array: cut to its size, the rest zero.
    void ByteString(std::span<std::uint8_t> v)
    {
        // The whole string is taken from the cursor even if the array is smaller, so the next
        // field is read from the right place. With an array of 4, six received bytes leave the
        // first four, and two received bytes are followed by two zeros.
        const std::vector<std::uint8_t> bytes = in_.ByteString();
        std::fill(v.begin(), v.end(), std::uint8_t{0});
        std::copy_n(bytes.begin(), std::min(bytes.size(), v.size()), v.begin());
    }
    // No length travels with these bytes: the size of the span decides how many are read, and the
    // writer must have sent just as many.
    void Bytes(std::span<std::uint8_t> v)
    {
        for (std::uint8_t& b : v) {
            b = in_.Byte();
        }
    }
    void ByteList(std::vector<std::uint8_t>& v)
    {
        // The count is checked against the bytes left before the list is sized. If it does not
        // fit, the list keeps its former content, which is empty in a record freshly reset by
        // Decode.
        const std::size_t n = in_.Byte();
        if (!in_.CountFits(n, 1)) {
            return;
        }
        v.resize(n);
        Bytes(v);
    }
    void TextPairs(std::vector<std::u16string>& descs, std::vector<std::u16string>& values)
    {
        // A pair takes at least two empty texts, 4 bytes, so a count of 1000 needs 4000 bytes
        // left. Checking this first keeps a damaged 32-bit count from sizing two huge lists.
        const std::size_t n = in_.U32();
        if (!in_.CountFits(n, 2 * kMinTextSize)) {
            return;
        }
        ReadTexts(n, descs);
        ReadTexts(n, values);
    }

private:
    // Both lists come out with the same length. Empty texts the writer added as padding stay in,
    // as nothing on the wire tells them from real empty texts.
    void ReadTexts(std::size_t n, std::vector<std::u16string>& texts)
    {
        texts.resize(n);
        for (auto& t : texts) {
            t = in_.Text();
        }
    }
    ReplyCursor& in_;
    int version_;
};

// The field lists of the records: each is the one order of its record on the wire, for encoding
// (a const record) and decoding alike, so the two directions cannot drift apart.

// An info block; servers up to 256 sent the floats as integers and no byte 26, servers up to
// 260 no byte 26.
template <typename Io, typename B>
void BlockFields(Io& io, B& b)
{
    // The wire order is not the array order: bytes[3] leads the block, while 0, 1 and 2 follow the
    // numbers.
    io.Byte(b.bytes[3]);
    io.RawDouble(b.low);
    io.RawDouble(b.high);
    // The integer form carries whole numbers: a received 50 becomes 50.0f. Reading one form as the
    // other would take the bits of an integer for those of a float.
    if (io.From(kVersionFloatBlocks)) {
        io.RawFloat(b.scaleLow);
        io.RawFloat(b.scaleHigh);
    } else {
        io.IntFloat(b.scaleLow);
        io.IntFloat(b.scaleHigh);
    }
    io.Byte(b.bytes[0]);
    io.Byte(b.bytes[1]);
    // For a server of version 260 bytes[2] keeps its default. Reading it anyway would consume the
    // first byte of whatever follows the block.
    if (io.From(kVersionRange1)) {
        io.Byte(b.bytes[2]);
    }
}

// The message as an item carries it: no origin.
template <typename Io, typename M>
void ItemMessageFields(Io& io, M& m)
{
    // ItemTailSize and kMinMessageSize count these three fields by hand; a field added here has to
    // be added there too.
    io.Time(m.ptime);
    io.I32(m.category);
    io.ByteString(m.raw);
}

template <typename Io, typename M>
void MessageFields(Io& io, M& m)
{
    ItemMessageFields(io, m);
    // Up to version 263 a message record ends after its raw block, and the origin keeps its
    // defaults.
    if (io.From(kVersionMessageOrigin)) {
        io.Time(m.tixhead);
        io.I32(m.recoffset);
    }
}

template <typename Io, typename B>
void BatchFields(Io& io, B& b)
{
    // These four fields come with every batch type and make up kMinBatchSize. The type must
    // precede the switch, because a reader chooses the remaining fields by the value it has just
    // decoded.
    io.Time(b.tixhead);
    io.I32(b.recoffset);
    io.I32(b.type);
    io.Time(b.ptime);
    switch (b.type) {
    case kBatchStart:
        io.Text(b.actionedby);
        io.TextPairs(b.fieldDescs, b.fieldValues);
        break;
    case kBatchEnd:
        io.Text(b.actionedby);
        break;
    case kBatchRecord:
        io.Byte(b.startFlag);
        io.U32(b.timeseg);
        io.Text(b.actionedby);
        io.TextPairs(b.fieldDescs, b.fieldValues);
        break;
    case kBatchPhase:
        io.I32(b.phaseno);
        io.Text(b.phasename);
        // This matters for batch records read on their own. Batches inside items start at version
        // 265 as well, so there the field is present whenever batches are.
        if (io.From(kVersionPhaseActionedBy)) {
            io.Text(b.phaseactionedby);
        }
        break;
    // A type without a case carries just the four common fields. No record length travels, so a
    // type with more fields needs its own case before the records after it can be read.
    default:
        break;
    }
}

// No field here depends on the version, which is why DecodeHistoryHeader takes none. A field added
// under a version test would need the server's version passed down to it.
template <typename Io, typename H>
void HistoryHeaderFields(Io& io, H& h)
{
    io.Text(h.version);
    io.U32(h.headerValue);
    // The writer sends the identifier's full array with its length; the reader cuts or zero-fills
    // what arrives to the size of its own array.
    io.ByteString(std::span(h.identifier));
    io.Byte(h.headerFlag);
    io.U16(h.baseYear);
    io.Byte(h.ticksPerSecond);
}

template <typename Io, typename G>
void GroupDefinitionFields(Io& io, G& g)
{
    io.U16(g.pointCount);
    io.U16(g.alarmTypeTotal);
    io.Time(g.interval1);
    io.Time(g.interval2);
    io.Byte(g.segmentHeaderFlag);
}

template <typename Io, typename S>
void SegmentHeaderFields(Io& io, S& s)
{
    io.Text(s.swversion);
    io.Byte(s.byte1);
    io.Text(s.instrument);
    io.Text(s.groupname);
    io.Text(s.batch);
    io.Byte(s.byte2);
    io.Text(s.language);
    io.Text(s.country);
    io.Text(s.tzid);
    io.U32(s.tzValue);
    io.Text(s.tzdststart);
    io.Text(s.tzdstend);
    io.Byte(s.tzFlag);
    // Both ranges sit at the end of the record, so an older header is a leading part of a newer
    // one: version 260 stops before this point, 261 after the first range, and 262 sends both.
    if (io.From(kVersionRange1)) {
        // Sent without a length, so the size of the array is part of the wire format and cannot
        // change without breaking both directions.
        io.Bytes(std::span(s.extBytes));
        io.RawDouble(s.range1Low);
        io.RawDouble(s.range1High);
        io.RawFloat(s.scale1Low);
        io.RawFloat(s.scale1High);
    }
    if (io.From(kVersionRange2)) {
        io.RawDouble(s.range2Low);
        io.RawDouble(s.range2High);
        io.RawFloat(s.scale2Low);
        io.RawFloat(s.scale2High);
    }
}

template <typename Io, typename P>
void PointHeaderFields(Io& io, P& p)
{
    io.Byte(p.ptClass);
    io.U16(p.ptno);
    io.Byte(p.ptByte);
    // Together with the block test below this gives three forms: up to 256 blocks but no value
    // count, at 257 neither, and from 258 the value count without blocks.
    if (io.From(kVersionValueCount)) {
        io.Byte(p.valueCount);
    }
    io.Byte(p.part2Flag);
    // Servers up to 256 send the info blocks here instead of in the second part.
    if (!io.From(kVersionFloatBlocks)) {
        BlockFields(io, p.ainfo);
        BlockFields(io, p.binfo);
    }
}

template <typename Io, typename P>
void PointHeaderPart2Fields(Io& io, P& p)
{
    io.Text(p.descriptor);
    io.Text(p.units);
    io.Text(p.active);
    io.Text(p.inactive);
    io.Byte(p.otherByte1);
    io.Byte(p.otherByte2);
    io.ByteList(p.alarmTypes);
    // The exact opposite of the test in PointHeaderFields, so a point's two blocks travel in one
    // of its two parts and never in both.
    if (io.From(kVersionFloatBlocks)) {
        BlockFields(io, p.ainfo);
        BlockFields(io, p.binfo);
    }
}

// These fields must add up to kInstrumentSize, by which DecodeInstruments divides the payload to
// find how many entries are there.
template <typename Io, typename E>
void InstrumentFields(Io& io, E& e)
{
    io.I32(e.inst1);
    io.I32(e.inst2);
    io.Byte(e.procr);
    io.Byte(e.redundancy);
}

// The path is the one field of variable length; an empty one gives kMinFileSize. The same holds
// for the two file records below.
template <typename Io, typename F>
void FileFields(Io& io, F& f)
{
    io.Time(f.start);
    io.Time(f.end);
    io.Path(f.path);
}

template <typename Io, typename F>
void FileEndFields(Io& io, F& f)
{
    io.Time(f.start);
    io.Time(f.end);
    io.Time(f.nextStart);
    io.I32(f.dropped);
    io.Byte(f.newest);
    io.Path(f.path);
}

template <typename Io, typename F>
void BadFileFields(Io& io, F& f)
{
    io.Time(f.after);
    io.Time(f.nextStart);
    io.I32(f.fault);
    io.Path(f.path);
}

// Has no version tests, and DecodeSearchHits reads it as the current version. The fixed fields and
// the empty texts are added up in kMinHitSize, which has to follow any change here.
template <typename Io, typename H>
void SearchHitFields(Io& io, H& h)
{
    io.U32(h.word);
    io.Time(h.ptime);
    io.Time(h.clockTime);
    io.Time(h.endPtime);
    io.Time(h.endClockTime);
    io.Text(h.actionedby);
    io.Text(h.endActionedby);
    io.Text(h.fieldDesc);
    io.Text(h.fieldValue);
    io.I32(h.inst1);
    io.I32(h.inst2);
    io.Byte(h.procr);
    io.Byte(h.redundancy);
    io.I32(h.groupno);
    io.Text(h.instrument);
    io.Text(h.groupname);
}

// Encodes `record` through `fields`.
template <typename Record, typename Fields>
void Encode(ReplyWriter& out, const Record& record, Fields fields)
{
    // The record is const here, so the field list resolves to the writer's overloads, which take
    // values and views; Decode runs the same list with a changeable record and FieldReader's
    // references.
    FieldWriter w(out);
    fields(w, record);
}

// Decodes a fresh record through `fields`: what the version leaves out keeps its default.
template <typename Record, typename Fields>
bool Decode(ReplyCursor& in, int serverVersion, Record& record, Fields fields)
{
    // Callers reuse records, so without the reset a field the version leaves out would show the
    // previous record's value. On false the record may be partly filled.
    record = Record{};
    FieldReader r(in, serverVersion);
    fields(r, record);
    return in.ok();
}

// An empty result means the reply is too short for a header. Decoders test for that before they
// read the result field at its fixed offset.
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
    // The smaller of the announced and the received length counts: with 100 bytes announced and 60
    // received the payload has 60, and bytes beyond the announced length are left out. The result
    // is a view into the reply and lives no longer than it.
    const std::size_t announced = GetU24(reply.data() + kRepPayloadLength);
    return reply.subspan(kReplyHeaderSize, std::min(announced, reply.size() - kReplyHeaderSize));
}

// ---- Items ----------------------------------------------------------------------------------

std::size_t ItemPointCount(const Item& item, int pointLimit)
{
    // A negative limit means no limit, while 0 asks for no points at all. The result is also held
    // to 65535, since EncodeItemHead writes the count in 16 bits.
    std::size_t n = item.points.size();
    if (pointLimit >= 0 && static_cast<std::size_t>(pointLimit) < n) {
        n = static_cast<std::size_t>(pointLimit);
    }
    return std::min<std::size_t>(n, 0xFFFF);
}

ItemFrame FrameOf(const Item& item)
{
    ItemFrame f;
    // Assigning through the base copies all head fields at once, so a field added to ItemHead
    // needs no change here. DecodeItem copies them one by one and does.
    static_cast<ItemHead&>(f) = item;
    f.messages = item.messages;
    f.batches = item.batches;
    return f;
}

bool ItemIsFull(const Item& item)
{
    // The counters of the frame are tried first; if one is set, the walk over the points is
    // skipped.
    return FrameOf(item).CountersSet() || SummarisePoints(WireItemPoints{item}, 0).anyCounter;
}

// The flag goes first because ScanItem picks the rest of the layout by it. It also reads messages
// and batches just for a full item, so a tail may follow only a head written with `full` set.
void EncodeItemHead(ReplyWriter& out, const ItemFrame& frame, bool full, std::size_t points)
{
    out.Flag(full);
    out.Time(frame.ptime);
    out.Time(frame.ptimeEnd);
    out.I32(frame.samples);
    out.Byte(frame.historyByte);
    if (full) {
        out.I32(frame.segmentChanges);
        out.I32(frame.sliceChanges);
        out.I32(frame.sliceGaps);
        out.I32(frame.layoutChanges);
        out.I32(frame.breaks);
        out.Byte(frame.breakFlag);
        out.Byte(frame.setStartFlag);
        out.Byte(frame.setEndFlag);
    }
    // The caller has to limit the count beforehand, as ItemPointCount does: 65536 would be written
    // as 0 and the points after it taken for the tail.
    out.U16(static_cast<std::uint16_t>(points));
}

// Both counts are written even when the lists are empty, because ScanItem expects them in every
// full item of a current server.
void EncodeItemTail(ReplyWriter& out, const ItemFrame& frame)
{
    out.U32(static_cast<std::uint32_t>(frame.messages.size()));
    FieldWriter fields(out);
    for (const MessageRecord& m : frame.messages) {
        ItemMessageFields(fields, m);
    }
    out.U32(static_cast<std::uint32_t>(frame.batches.size()));
    for (const BatchRecord& b : frame.batches) {
        EncodeBatchRecord(out, b);
    }
}

// Gives the bytes EncodeItemTail would write, without writing them to the reply. The two counts
// alone make 8, and a message with 10 raw bytes adds kTimeFieldSize + 18.
std::size_t ItemTailSize(const ItemFrame& frame)
{
    std::size_t bytes = 4 + 4;
    for (const MessageRecord& m : frame.messages) {
        bytes += kTimeFieldSize + 4 + 4 + m.raw.size();
    }
    if (!frame.batches.empty()) {
        // Batches are rare and their texts are cut as they are written: measured by writing them.
        ReplyWriter measure(nullptr, 0);
        // Going through the real encoder keeps the size right for every batch type, including
        // texts shortened on the way out. The measuring writer has no buffer; just its status and
        // length are used.
        for (const BatchRecord& b : frame.batches) {
            EncodeBatchRecord(measure, b);
        }
        // A tail that does not fit a reply makes the count pass the limit, as its bytes would.
        bytes += measure.status() == status::kOk ? measure.payloadLength() : kMaxReplySize;
    }
    return bytes;
}

void EncodeItem(ReplyWriter& out, const Item& item, int pointLimit)
{
    EncodeItemFrom(out, FrameOf(item), WireItemPoints{item}, pointLimit);
}

// Reads an item in one pass but leaves the points undecoded: `layout` gets their number, their
// number of values and a pointer to their bytes. That pointer leads into the reply, so
// ReadItemPoints must run while the reply's buffer lives. The outputs are complete only when the
// result is true.
bool ScanItem(ReplyCursor& in, int serverVersion, ItemLayout& layout, std::vector<MessageRecord>& messages,
              std::vector<BatchRecord>& batches)
{
    ItemHead& h = layout.head;
    // Reset first, because a short item carries none of the counters and older servers leave some
    // fields out.
    h = ItemHead{};
    const bool full = in.Byte() != 0;
    layout.full = full;
    h.ptime = in.Time();
    h.ptimeEnd = in.Time();
    h.samples = in.I32();
    if (serverVersion >= kVersionItemExtras) {
        h.historyByte = in.Byte();
    }
    if (full) {
        h.segmentChanges = in.I32();
        h.sliceChanges = in.I32();
        h.sliceGaps = in.I32();
        // These two sit between older fields, not at the end. For a server of version 259
        // breakFlag follows sliceGaps directly, and without this test its byte would be swallowed
        // by a counter.
        if (serverVersion >= kVersionItemExtras) {
            h.layoutChanges = in.I32();
            h.breaks = in.I32();
        }
        h.breakFlag = in.Byte();
        h.setStartFlag = in.Byte();
        h.setEndFlag = in.Byte();
    }
    const std::size_t points = in.U16();
    // 10000 points need at least 40000 bytes left, so a damaged count is refused before DecodeItem
    // sizes its array by it.
    if (!in.CountFits(points, kMinPointSize)) {
        return false;
    }
    layout.points = points;
    layout.values = 0;
    layout.pointBytes = nullptr;
    if (points > 0) {
        // Measured over the bytes that remain, then taken in one piece: the points are the bulk of
        // every item. CountFits above leaves at least four bytes a point.
        const std::size_t remaining = in.remaining();
        // Taking no bytes gives the current position without moving on; the cursor advances with
        // Skip once the measured length is known.
        const std::uint8_t* r = in.Take(0);
        std::size_t used = 0;
        // The form of the points is the same for the whole item, so it is chosen once here as a
        // template argument.
        const bool fits = full ? MeasureItemPoints<true>(r, remaining, points, used, layout.values)
                               : MeasureItemPoints<false>(r, remaining, points, used, layout.values);
        if (!fits) {
            // Measuring works on the raw bytes and not through the cursor, so the failure has to
            // be entered in the cursor by hand.
            in.Fail();
            return false;
        }
        in.Skip(used);
        layout.pointBytes = r;
    }
    // Done for short items too, which have no tail; otherwise a reused item would keep the
    // messages and batches of the one before.
    messages.clear();
    batches.clear();
    if (full) {
        const std::size_t count = in.U32();
        if (!in.CountFits(count, kMinMessageSize)) {
            return false;
        }
        // Fresh records, because ItemMessageFields does not touch the origin fields and they must
        // show their defaults.
        messages.assign(count, MessageRecord{});
        FieldReader r(in, serverVersion);
        for (MessageRecord& m : messages) {
            ItemMessageFields(r, m);
        }
        // Up to version 264 the item ends with its messages. Reading a batch count there would
        // take the first bytes of whatever comes next.
        if (serverVersion >= kVersionItemBatches) {
            const std::size_t n = in.U32();
            if (!in.CountFits(n, kMinBatchSize)) {
                return false;
            }
            batches.resize(n);
            for (BatchRecord& b : batches) {
                if (!DecodeBatchRecord(in, serverVersion, b)) {
                    return false;
                }
            }
        }
    }
    // The message loop does not check single records, so a message cut short is noticed here or by
    // a check on the batches.
    return in.ok();
}

namespace {

// The protocol item as a destination of the point pass: point and value arrays keep their
// storage while the layout stays the same.
struct ItemPointsOut {
    // Must point to at least as many points as the layout announces; nothing here checks the
    // index.
    ItemPoint* points;

    ItemValue* Point(std::size_t i, const ItemPointFields& f)
    {
        ItemPoint& p = points[i];
        p.statusBits = {f.statusBits[0], f.statusBits[1], f.statusBits[2]};
        p.toggles = {f.toggles[0], f.toggles[1], f.toggles[2]};
        // Old values are not cleared, because Value sets all three fields of an entry. When the
        // number of values is unchanged, decoding item after item into the same object needs no
        // new storage.
        if (p.values.size() != f.values) {
            p.values.resize(f.values);
        }
        return p.values.data();
    }
    static void Value(ItemValue& v, double value, std::uint8_t status, std::int32_t statusChanges)
    {
        v.value = value;
        v.status = status;
        v.statusChanges = statusChanges;
    }
};

}  // namespace

// The messages and batches are filled directly in `item`, while the head and points change only
// after the scan has succeeded. After false the item can thus be a mix of old and new and should
// not be used.
bool DecodeItem(ReplyCursor& in, int serverVersion, Item& item)
{
    ItemLayout layout;
    if (!ScanItem(in, serverVersion, layout, item.messages, item.batches)) {
        return false;
    }
    const ItemHead& h = layout.head;
    item.ptime = h.ptime;
    item.ptimeEnd = h.ptimeEnd;
    item.samples = h.samples;
    item.historyByte = h.historyByte;
    item.segmentChanges = h.segmentChanges;
    item.sliceChanges = h.sliceChanges;
    item.sliceGaps = h.sliceGaps;
    item.layoutChanges = h.layoutChanges;
    item.breaks = h.breaks;
    item.breakFlag = h.breakFlag;
    item.setStartFlag = h.setStartFlag;
    item.setEndFlag = h.setEndFlag;
    item.points.resize(layout.points);
    // The address is taken after the resize, which may move the array.
    ItemPointsOut out{item.points.data()};
    // Needs no check of its own: ScanItem has already measured every point against the bytes
    // present.
    ReadItemPoints(layout, out);
    return true;
}

// ---- Batch and message records --------------------------------------------------------------

void EncodeBatchRecord(ReplyWriter& out, const BatchRecord& b)
{
    // A function template cannot be passed as an argument by itself. The generic lambda stands in
    // for it and is instantiated with the writer or reader that Encode or Decode supplies; the
    // functions below do the same.
    Encode(out, b, [](auto& io, auto& r) { BatchFields(io, r); });
}

bool DecodeBatchRecord(ReplyCursor& in, int serverVersion, BatchRecord& b)
{
    return Decode(in, serverVersion, b, [](auto& io, auto& r) { BatchFields(io, r); });
}

void EncodeMessageRecord(ReplyWriter& out, const MessageRecord& m)
{
    // Includes the message's origin, unlike the messages in an item's tail, so the two encodings
    // are not interchangeable.
    Encode(out, m, [](auto& io, auto& r) { MessageFields(io, r); });
}

bool DecodeMessageRecord(ReplyCursor& in, int serverVersion, MessageRecord& m)
{
    return Decode(in, serverVersion, m, [](auto& io, auto& r) { MessageFields(io, r); });
}

// ---- Group description ----------------------------------------------------------------------

void EncodeHistoryHeader(ReplyWriter& out, const HistoryHeaderReply& h)
{
    Encode(out, h, [](auto& io, auto& r) { HistoryHeaderFields(io, r); });
}

bool DecodeHistoryHeader(ReplyCursor& in, HistoryHeaderReply& h)
{
    return Decode(in, kServerVersion, h, [](auto& io, auto& r) { HistoryHeaderFields(io, r); });
}

void EncodeGroupDefinition(ReplyWriter& out, const GroupDefinitionReply& g)
{
    Encode(out, g, [](auto& io, auto& r) { GroupDefinitionFields(io, r); });
}

bool DecodeGroupDefinition(ReplyCursor& in, GroupDefinitionReply& g)
{
    return Decode(in, kServerVersion, g, [](auto& io, auto& r) { GroupDefinitionFields(io, r); });
}

void EncodeSegmentHeader(ReplyWriter& out, const SegmentHeaderReply& s)
{
    Encode(out, s, [](auto& io, auto& r) { SegmentHeaderFields(io, r); });
}

bool DecodeSegmentHeader(ReplyCursor& in, int serverVersion, SegmentHeaderReply& s)
{
    return Decode(in, serverVersion, s, [](auto& io, auto& r) { SegmentHeaderFields(io, r); });
}

void EncodePointHeader(ReplyWriter& out, const PointHeaderReply& p)
{
    Encode(out, p, [](auto& io, auto& r) { PointHeaderFields(io, r); });
}

bool DecodePointHeader(ReplyCursor& in, int serverVersion, PointHeaderReply& p)
{
    if (!Decode(in, serverVersion, p, [](auto& io, auto& r) { PointHeaderFields(io, r); })) {
        return false;
    }
    // Set after Decode, which resets the record. It is the counterpart of the version test in
    // PointHeaderFields and tells the caller whether ainfo and binfo were received or are just
    // defaults.
    p.hasInlineBlocks = serverVersion <= 256;
    return true;
}

void EncodePointHeaderPart2(ReplyWriter& out, const PointHeaderPart2Reply& p)
{
    Encode(out, p, [](auto& io, auto& r) { PointHeaderPart2Fields(io, r); });
}

bool DecodePointHeaderPart2(ReplyCursor& in, int serverVersion, PointHeaderPart2Reply& p)
{
    const bool ok = Decode(in, serverVersion, p, [](auto& io, auto& r) { PointHeaderPart2Fields(io, r); });
    // Follows from the version alone and is set even when decoding failed, so the returned result
    // has to be checked first.
    p.hasBlocks = serverVersion > 256;
    return ok;
}

// ---- Lists ----------------------------------------------------------------------------------

void EncodeInstrumentNumbers(ReplyWriter& out, std::span<const std::uint32_t> numbers)
{
    const std::uint16_t n = Clamp16(numbers.size());
    // The count travels in the header's result field, not in the payload, and has to match the
    // entries written below.
    out.SetResultU16(kRepResults, n);
    for (std::size_t i = 0; i < n; ++i) {
        // Three bytes travel for each number, so the top byte is dropped: 0x01000005 arrives as 5.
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
    // Takes what is there when the payload is shorter than announced: with 10 announced and 20
    // bytes present, six numbers are read and two bytes stay unused. An empty result can therefore
    // mean a short reply as well as no numbers.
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
    // This list counts in a single header byte, unlike its neighbours with 16 bits, which explains
    // the limit of 255.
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
    FieldWriter w(out);
    for (std::size_t i = 0; i < n; ++i) {
        InstrumentFields(w, instruments[i]);
    }
}

std::vector<InstrumentEntry> DecodeInstruments(std::span<const std::uint8_t> reply)
{
    const auto header = HeaderOf(reply);
    if (header.empty()) {
        return {};
    }
    ReplyCursor in(ReplyPayload(reply));
    // Entries have a fixed size, so the division gives the exact number of whole ones: 35 bytes
    // hold three, and the last five bytes are ignored.
    const std::size_t n = std::min<std::size_t>(GetU16(header.data() + kRepResults), in.remaining() / kInstrumentSize);
    std::vector<InstrumentEntry> list(n);
    FieldReader r(in, kServerVersion);
    for (auto& e : list) {
        InstrumentFields(r, e);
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
    // The same limit as for the instruments, so the reads below cannot run past the payload.
    const std::size_t n = std::min<std::size_t>(GetU16(header.data() + kRepResults), in.remaining() / kTimeFieldSize);
    std::vector<double> ptimes(n);
    for (auto& t : ptimes) {
        t = in.Time();
    }
    return ptimes;
}

namespace {

// A reply that lists records: their count in the header's result field and again in the payload,
// then each record's fields.
template <class Entry, class Fields>
void EncodeEntries(ReplyWriter& out, std::span<const Entry> entries, Fields fields)
{
    const std::uint16_t n = Clamp16(entries.size());
    out.SetResultU16(kRepResults, n);
    // Both counts come from the clamped number; DecodeEntries would otherwise go by the smaller
    // one and leave records unread.
    out.U32(n);
    FieldWriter w(out);
    for (std::size_t i = 0; i < n; ++i) {
        fields(w, entries[i]);
    }
}

template <class Entry, class Fields>
bool DecodeEntries(std::span<const std::uint8_t> reply, std::vector<Entry>& entries, std::size_t minSize,
                   Fields fields)
{
    // Unlike the plain lists above, this reports failure separately, so an empty list with true
    // means that the server had nothing to list.
    entries.clear();
    if (HeaderOf(reply).empty()) {
        return false;
    }
    ReplyCursor in(ReplyPayload(reply));
    // The count travels twice (bytes 4-5 and the payload); the smaller one is believed.
    const std::size_t announced = std::min<std::size_t>(in.U32(), GetU16(reply.data() + kRepResults));
    if (!in.ok()) {
        return false;
    }
    // Limits the allocation by the bytes present. Real entries may be longer than the minimum, so
    // the loop can still run out of bytes; the check after it covers that.
    const std::size_t n = std::min(announced, in.remaining() / minSize);
    entries.resize(n);
    FieldReader r(in, kServerVersion);
    for (auto& e : entries) {
        fields(r, e);
    }
    if (!in.ok()) {
        // All or nothing: a reply that breaks off inside an entry gives no entries, not even those
        // read before it.
        entries.clear();
    }
    return in.ok();
}

}  // namespace

void EncodeFileList(ReplyWriter& out, std::span<const FileEntry> files)
{
    EncodeEntries(out, files, [](auto& io, auto& f) { FileFields(io, f); });
}

bool DecodeFileList(std::span<const std::uint8_t> reply, std::vector<FileEntry>& files)
{
    return DecodeEntries(reply, files, kMinFileSize, [](auto& io, auto& f) { FileFields(io, f); });
}

void EncodeFileEnds(ReplyWriter& out, std::span<const FileEndEntry> files)
{
    EncodeEntries(out, files, [](auto& io, auto& f) { FileEndFields(io, f); });
}

bool DecodeFileEnds(std::span<const std::uint8_t> reply, std::vector<FileEndEntry>& files)
{
    return DecodeEntries(reply, files, kMinFileEndSize, [](auto& io, auto& f) { FileEndFields(io, f); });
}

void EncodeBadFiles(ReplyWriter& out, std::span<const BadFileEntry> files)
{
    EncodeEntries(out, files, [](auto& io, auto& f) { BadFileFields(io, f); });
}

bool DecodeBadFiles(std::span<const std::uint8_t> reply, std::vector<BadFileEntry>& files)
{
    return DecodeEntries(reply, files, kMinBadFileSize, [](auto& io, auto& f) { BadFileFields(io, f); });
}

void EncodeSearchHits(ReplyWriter& out, std::int32_t total, std::span<const SearchHit> hits, bool withHits)
{
    const std::size_t n = withHits ? std::min<std::size_t>(hits.size(), 0xFFFF) : 0;
    // The header field cannot show a negative total or one above 65535, so it gets 0 or 65535. The
    // payload carries the exact signed number, and that is the one DecodeSearchHits reads.
    out.SetResultU16(kRepResults, static_cast<std::uint16_t>(total < 0 ? 0 : Clamp16(static_cast<std::size_t>(total))));
    out.I32(total);
    FieldWriter w(out);
    for (std::size_t i = 0; i < n; ++i) {
        SearchHitFields(w, hits[i]);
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
    // A negative total is handed to the caller as received but asks for no hits; cast directly, it
    // would become an enormous count.
    const std::size_t wanted = total < 0 ? 0 : static_cast<std::size_t>(total);
    const std::size_t n = std::min(wanted, in.remaining() / kMinHitSize);
    hits.resize(n);
    FieldReader r(in, kServerVersion);
    for (SearchHit& h : hits) {
        SearchHitFields(r, h);
    }
    if (!in.ok()) {
        // The hits are dropped, but `total` keeps the number already read, so a caller must look
        // at the result before using it.
        hits.clear();
    }
    return in.ok();
}

}  // namespace duskel::wire
