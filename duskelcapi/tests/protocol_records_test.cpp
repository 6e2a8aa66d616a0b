// Tests of the reply records: items, batch and message records, the group description and the
// list replies, against hand-written bytes, across server versions and with hostile input.
#include "protocol/records.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace {

using namespace duskel::wire;
using Bytes = std::vector<std::uint8_t>;

// Encodes with a writer over a buffer large enough, and returns the payload bytes.
template <typename F>
Bytes Payload(F&& write)
{
    Bytes buf(1 << 16, 0);
    ReplyWriter w(buf.data(), buf.size());
    write(w);
    EXPECT_TRUE(w.Finish().empty());
    // The 24-bit big-endian length at the front counts the payload alone. A reply starting 0, 0, 6
    // therefore yields the six bytes from offset 16 on, without the rest of the 64 KiB buffer.
    const std::size_t n = GetU24(buf.data());
    return Bytes(buf.begin() + 16, buf.begin() + 16 + static_cast<std::ptrdiff_t>(n));
}

// Encodes a whole reply (header and payload).
template <typename F>
Bytes Reply(F&& write)
{
    Bytes buf(1 << 16, 0);
    ReplyWriter w(buf.data(), buf.size());
    write(w);
    EXPECT_TRUE(w.Finish().empty());
    // Keeps the 16-byte header, which the list decoders need because entry counts stand there.
    buf.resize(16 + GetU24(buf.data()));
    return buf;
}

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

// Status bits, a non-zero status and the history byte are all set here, yet the item stays
// compact: they travel in the short form and do not count as changes.
Item CompactItem()
{
    Item item;
    item.ptime = 1000.0;
    item.ptimeEnd = 2000.0;
    item.samples = 1;
    item.historyByte = 5;
    item.points.resize(2);
    item.points[0].statusBits = {1, 0, 0};
    item.points[0].values = {{1.0, 0, 0}};
    item.points[1].values = {{-2.5, 3, 0}};
    return item;
}

// Times travel as seven-byte big-endian integers, so 1000 ends in 0x03, 0xE8. The head takes 22
// bytes and a point with one value 13 (three flags, a count, an eight-byte double, a status), 48
// in all. Later tests patch and cut this array by these offsets.
const Bytes kCompactItemBytes = {
    0,                                                  // compact
    0, 0, 0, 0, 0, 0x03, 0xE8,                          // ptime 1000
    0, 0, 0, 0, 0, 0x07, 0xD0,                          // ptime_end 2000
    0, 0, 0, 1,                                         // samples
    5,                                                  // history byte
    0, 2,                                               // points
    1, 0, 0, 1, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0, 0,        // point 0: flags, 1 value 1.0 status 0
    0, 0, 0, 1, 0xC0, 0x04, 0, 0, 0, 0, 0, 0, 3,        // point 1: 1 value -2.5 status 3
};

// Holds one message and one batch record, both of variable length, and non-zero values among the
// counters and flags the compact form leaves out. It also serves as an already filled target for
// decoding tests.
Item FullItem()
{
    Item item;
    item.segmentChanges = 1;
    item.breakFlag = 1;
    item.points.resize(1);
    item.points[0].values = {{0.0, 0, 2}};
    item.messages.push_back({5.0, 7, {0xAB}, 0.0, 0});
    BatchRecord end;
    end.tixhead = 1.0;
    end.recoffset = 2;
    end.type = kBatchEnd;
    end.ptime = 3.0;
    end.actionedby = u"Al";
    item.batches.push_back(end);
    return item;
}

// The full form adds 20 bytes of counters and 3 flags to the head, 12 bytes of toggles to a point
// and 4 to a value. The message count starts at offset 74, the batch count at 94 and the batch
// record at 98, and the whole is 126 bytes long. Tests below compute positions from these sizes,
// so a change of FullItem must be followed there.
const Bytes kFullItemBytes = Concat({
    {1},
    {0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0},
    {0},
    {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},  // five counters
    {1, 0, 0},                                                      // break, start, end flags
    {0, 1},                                                         // one point
    {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},              // flags, 1 value, toggles
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2},                       // 0.0, status 0, changes 2
    {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 7, 0, 0, 0, 1, 0xAB},  // one message
    {0, 0, 0, 1},                                                   // one batch: type 283
    {0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0x01, 0x1B, 0, 0, 0, 0, 0, 0, 3, 0, 2, 0, 'A', 0, 'l'},
});

TEST(ProtocolItem, CompactItemMatchesHandWrittenBytes)
{
    // A limit of -1 sends every point.
    EXPECT_EQ(Payload([](ReplyWriter& w) { EncodeItem(w, CompactItem(), -1); }), kCompactItemBytes);

    ReplyCursor in(kCompactItemBytes);
    Item item = FullItem();  // decoding must clear what the previous item left
    ASSERT_TRUE(DecodeItem(in, kServerVersion, item));
    // A field read with the wrong size could still give plausible values, so the cursor must also
    // end exactly at the last byte.
    EXPECT_EQ(in.remaining(), 0U);
    EXPECT_EQ(item.ptime, 1000.0);
    EXPECT_EQ(item.ptimeEnd, 2000.0);
    EXPECT_EQ(item.historyByte, 5);
    EXPECT_EQ(item.segmentChanges, 0);
    EXPECT_EQ(item.breakFlag, 0);
    EXPECT_TRUE(item.messages.empty());
    EXPECT_TRUE(item.batches.empty());
    ASSERT_EQ(item.points.size(), 2U);
    EXPECT_EQ(item.points[0].statusBits[0], 1);
    EXPECT_EQ(item.points[0].values[0].statusChanges, 0);
    EXPECT_EQ(item.points[1].values[0].value, -2.5);
    EXPECT_EQ(item.points[1].values[0].status, 3);
}

TEST(ProtocolItem, FullItemMatchesHandWrittenBytes)
{
    EXPECT_EQ(Payload([](ReplyWriter& w) { EncodeItem(w, FullItem(), -1); }), kFullItemBytes);

    ReplyCursor in(kFullItemBytes);
    Item item;
    ASSERT_TRUE(DecodeItem(in, kServerVersion, item));
    EXPECT_EQ(in.remaining(), 0U);
    EXPECT_EQ(item.segmentChanges, 1);
    EXPECT_EQ(item.breakFlag, 1);
    EXPECT_EQ(item.points[0].values[0].statusChanges, 2);
    ASSERT_EQ(item.messages.size(), 1U);
    EXPECT_EQ(item.messages[0].ptime, 5.0);
    EXPECT_EQ(item.messages[0].category, 7);
    EXPECT_EQ(item.messages[0].raw, Bytes{0xAB});
    ASSERT_EQ(item.batches.size(), 1U);
    EXPECT_EQ(item.batches[0].type, kBatchEnd);
    EXPECT_EQ(item.batches[0].actionedby, u"Al");
}

TEST(ProtocolItem, AnyNonZeroCounterSelectsTheFullForm)
{
    using Mutator = void (*)(Item&);
    // Each entry changes a single thing in an otherwise compact item. The default-constructed
    // message and batch show that their presence counts, whatever they contain, and the toggle
    // sits in the last slot of the last point, where a check of the first point or slot alone
    // would miss it.
    const Mutator mutators[] = {
        [](Item& i) { i.sliceGaps = 1; },
        [](Item& i) { i.breaks = 1; },
        [](Item& i) { i.setEndFlag = 1; },
        [](Item& i) { i.points[1].toggles[2] = 1; },
        [](Item& i) { i.points[0].values[0].statusChanges = 1; },
        [](Item& i) { i.messages.emplace_back(); },
        [](Item& i) { i.batches.emplace_back(); },
    };
    for (const Mutator m : mutators) {
        Item item = CompactItem();
        m(item);
        EXPECT_TRUE(ItemIsFull(item));
        const Bytes bytes = Payload([&](ReplyWriter& w) { EncodeItem(w, item, -1); });
        // The first byte tells the decoder which form follows: 0 for compact, 1 for full.
        EXPECT_EQ(bytes[0], 1);
    }
    EXPECT_FALSE(ItemIsFull(CompactItem()));
}

TEST(ProtocolItem, PointLimitCutsThePointsThatTravel)
{
    Item item = CompactItem();
    const Bytes bytes = Payload([&](ReplyWriter& w) { EncodeItem(w, item, 1); });
    EXPECT_EQ(bytes[0], 0);
    // The point count follows the form byte, two seven-byte times, the four-byte sample count and
    // the history byte: 1 + 7 + 7 + 4 + 1 = 20.
    EXPECT_EQ(GetU16(&bytes[20]), 1);
    EXPECT_EQ(bytes.size(), 22U + 13U);

    // The full flag is computed over the whole item: a counter of a point beyond the limit
    // makes it full, though only the travelling point's (zero) counters go with it.
    item.points[1].toggles[0] = 4;
    const Bytes full = Payload([&](ReplyWriter& w) { EncodeItem(w, item, 1); });
    ASSERT_EQ(full[0], 1);
    // In the full form the five counters (20 bytes) and three flags stand before the point count,
    // moving it from offset 20 to 43.
    EXPECT_EQ(GetU16(&full[20 + 20 + 3]), 1);
    Item back;
    ReplyCursor in(full);
    ASSERT_TRUE(DecodeItem(in, kServerVersion, back));
    ASSERT_EQ(back.points.size(), 1U);
    EXPECT_EQ(back.points[0].toggles, (std::array<std::int32_t, 3>{0, 0, 0}));
    // A limit above the number of points is cut to that number, a negative one means no limit, and
    // 0 sends none.
    EXPECT_EQ(ItemPointCount(item, 5), 2U);
    EXPECT_EQ(ItemPointCount(item, -1), 2U);
    EXPECT_EQ(ItemPointCount(item, 0), 0U);
}

TEST(ProtocolItem, MinMaxItemCarriesTwoValuesPerPoint)
{
    Item item;
    item.points.resize(1);
    // The larger value comes first, so any reordering on the way would show; the status belongs to
    // the value and not to the point.
    item.points[0].values = {{9.5, 0, 0}, {-1.25, 2, 0}};
    Item back;
    const Bytes bytes = Payload([&](ReplyWriter& w) { EncodeItem(w, item, -1); });
    ReplyCursor in(bytes);
    ASSERT_TRUE(DecodeItem(in, kServerVersion, back));
    ASSERT_EQ(back.points[0].values.size(), 2U);
    EXPECT_EQ(back.points[0].values[0].value, 9.5);
    EXPECT_EQ(back.points[0].values[1].value, -1.25);
    EXPECT_EQ(back.points[0].values[1].status, 2);
}

TEST(ProtocolItem, OlderServersLeaveOutTheHistoryByteCountersAndBatches)
{
    // Version 259: no history byte, three counters only, no batch list.
    const Bytes v259 = Concat({
        {1},
        {0, 0, 0, 0, 0, 0, 9},
        {0, 0, 0, 0, 0, 0, 10},
        {0, 0, 0, 2},
        {0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3},
        {0, 1, 1},
        {0, 0},
        {0, 0, 0, 0},
    });
    ReplyCursor in(v259);
    // Starts from a filled item, so fields missing at version 259 must be reset and not merely
    // left alone: the batch and the breakFlag set here have to be gone afterwards.
    Item item = FullItem();
    ASSERT_TRUE(DecodeItem(in, 259, item));
    EXPECT_EQ(in.remaining(), 0U);
    EXPECT_EQ(item.ptime, 9.0);
    EXPECT_EQ(item.samples, 2);
    EXPECT_EQ(item.historyByte, 0);
    EXPECT_EQ(item.segmentChanges, 1);
    EXPECT_EQ(item.sliceGaps, 3);
    // Of the five counters, layoutChanges and breaks do not travel at this version and come out as
    // 0.
    EXPECT_EQ(item.layoutChanges, 0);
    EXPECT_EQ(item.breaks, 0);
    EXPECT_EQ(item.breakFlag, 0);
    EXPECT_EQ(item.setEndFlag, 1);
    EXPECT_TRUE(item.batches.empty());

    // Version 264: everything but the batch list.
    Bytes v264 = kFullItemBytes;
    // Drops the batch count (4 bytes) and the single batch record (28 bytes), leaving 94 of the
    // 126 bytes.
    v264.resize(v264.size() - 4 - 28);
    ReplyCursor in264(v264);
    ASSERT_TRUE(DecodeItem(in264, 264, item));
    EXPECT_EQ(in264.remaining(), 0U);
    EXPECT_EQ(item.messages.size(), 1U);
    EXPECT_TRUE(item.batches.empty());
}

TEST(ProtocolItem, EveryTruncationIsRefusedWithoutReadingPastTheEnd)
{
    for (const Bytes& whole : {kCompactItemBytes, kFullItemBytes}) {
        // The full length is left out of the range, since it would decode. That makes 48 prefixes
        // of the compact item and 126 of the full one, starting with the empty one.
        for (std::size_t n = 0; n < whole.size(); ++n) {
            // A separate vector holding just the prefix, so that a read past the cut does not
            // quietly find the rest of the original bytes.
            const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
            ReplyCursor in(cut);
            Item item;
            EXPECT_FALSE(DecodeItem(in, kServerVersion, item)) << "prefix " << n;
        }
    }
}

TEST(ProtocolItem, LyingCountsAreRefusedBeforeAllocating)
{
    // 65535 points announced, none present.
    Bytes points = kCompactItemBytes;
    // Offsets 20 and 21 hold the point count; cutting at 22 then removes both points.
    points[20] = 0xFF;
    points[21] = 0xFF;
    points.resize(22);
    ReplyCursor a(points);
    Item item;
    EXPECT_FALSE(DecodeItem(a, kServerVersion, item));

    // 2^32 - 1 messages announced in a full item.
    Bytes messages = kFullItemBytes;
    // Sum of the parts before the message count: form, two times, samples, history byte, counters,
    // flags, point count, the one point and its one value, 74 in total.
    const std::size_t at = 1 + 7 + 7 + 4 + 1 + 20 + 3 + 2 + 16 + 13;
    messages[at] = messages[at + 1] = messages[at + 2] = messages[at + 3] = 0xFF;
    ReplyCursor b(messages);
    EXPECT_FALSE(DecodeItem(b, kServerVersion, item));

    // A batch announcing 2^32 - 1 fields.
    Bytes batch = Payload([](ReplyWriter& w) {
        BatchRecord start;
        start.type = kBatchStart;
        start.fieldDescs = {u"d"};
        start.fieldValues = {u"v"};
        EncodeBatchRecord(w, start);
    });
    // In a batch start record the field count follows tixhead, recoffset, type, ptime and
    // actionedby, which is empty here and so takes just its two-byte length: offset 24.
    const std::size_t count = 7 + 4 + 4 + 7 + 2;
    batch[count] = batch[count + 1] = batch[count + 2] = batch[count + 3] = 0xFF;
    ReplyCursor c(batch);
    BatchRecord back;
    EXPECT_FALSE(DecodeBatchRecord(c, kServerVersion, back));
}

// Fills the fields that travel for the given type and leaves the rest at their defaults. The round
// trip can then compare the same list of fields for any type: a value that got lost, or was read
// for a type that does not carry it, shows up as a difference. A field added to a type's layout
// needs to be set here as well.
BatchRecord Batch(std::int32_t type)
{
    BatchRecord b;
    b.tixhead = 77.0;
    b.recoffset = 1234;
    b.type = type;
    b.ptime = 3600000.0;
    if (type == kBatchStart || type == kBatchEnd || type == kBatchRecord) {
        b.actionedby = u"Operator \u00E9";
    }
    if (type == kBatchStart || type == kBatchRecord) {
        b.fieldDescs = {u"Lot", u"Recipe"};
        b.fieldValues = {u"A17", u"Anneal 2"};
    }
    if (type == kBatchRecord) {
        b.startFlag = 1;
        b.timeseg = 0xDEADBEEF;
    }
    if (type == kBatchPhase) {
        b.phaseno = 3;
        b.phasename = u"Soak";
        b.phaseactionedby = u"Bo";
    }
    return b;
}

TEST(ProtocolBatch, EveryRecordTypeRoundTrips)
{
    // 999 is none of the four named types. Such a record has just tixhead, recoffset, type and
    // ptime set, and must still be accepted with nothing left over.
    for (std::int32_t type : {kBatchStart, kBatchEnd, kBatchRecord, kBatchPhase, 999}) {
        const BatchRecord b = Batch(type);
        const Bytes bytes = Payload([&](ReplyWriter& w) { EncodeBatchRecord(w, b); });
        ReplyCursor in(bytes);
        BatchRecord back;
        ASSERT_TRUE(DecodeBatchRecord(in, kServerVersion, back)) << type;
        EXPECT_EQ(in.remaining(), 0U) << type;
        EXPECT_EQ(back.tixhead, b.tixhead);
        EXPECT_EQ(back.recoffset, b.recoffset);
        EXPECT_EQ(back.type, type);
        EXPECT_EQ(back.ptime, b.ptime);
        EXPECT_EQ(back.actionedby, b.actionedby);
        EXPECT_EQ(back.fieldDescs, b.fieldDescs);
        EXPECT_EQ(back.fieldValues, b.fieldValues);
        EXPECT_EQ(back.startFlag, b.startFlag);
        EXPECT_EQ(back.timeseg, b.timeseg);
        EXPECT_EQ(back.phaseno, b.phaseno);
        EXPECT_EQ(back.phasename, b.phasename);
        EXPECT_EQ(back.phaseactionedby, b.phaseactionedby);
    }
}

TEST(ProtocolBatch, RecordMatchesHandWrittenBytes)
{
    BatchRecord b;
    b.type = kBatchRecord;
    b.startFlag = 1;
    b.timeseg = 5;
    b.actionedby = u"X";
    b.fieldDescs = {u"D"};
    b.fieldValues = {u"V"};
    // The type is 284 (0x011C). One count serves both field lists: the single 1 is followed by D
    // and then V. A string is a two-byte count of UTF-16 units and then the units, high byte
    // first.
    const Bytes expected = {0, 0, 0, 0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0x01, 0x1C,  0, 0, 0, 0, 0, 0, 0,
                            1,  0, 0, 0, 5,  0, 1, 0, 'X',  0, 0, 0, 1,  0, 1, 0, 'D',  0, 1, 0, 'V'};
    EXPECT_EQ(Payload([&](ReplyWriter& w) { EncodeBatchRecord(w, b); }), expected);
}

TEST(ProtocolBatch, PhaseFromServer264HasNoActionedBy)
{
    // The type is 286 (0x011E). The record ends after the phase name, so a decoder that looked for
    // phaseactionedby at this version would run off the end and refuse it.
    const Bytes v264 = {0, 0, 0, 0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0x01, 0x1E,  0, 0, 0, 0, 0, 0, 9,
                        0, 0, 0, 2,  0, 1, 0, 'P'};
    ReplyCursor in(v264);
    BatchRecord back;
    ASSERT_TRUE(DecodeBatchRecord(in, 264, back));
    EXPECT_EQ(in.remaining(), 0U);
    EXPECT_EQ(back.phaseno, 2);
    EXPECT_EQ(back.phasename, u"P");
    EXPECT_TRUE(back.phaseactionedby.empty());
}

TEST(ProtocolMessage, RecordMatchesHandWrittenBytesAndOldServersStopAfterTheRawBytes)
{
    // The category is sent in four bytes, so 65535 stays positive, and the raw bytes carry a
    // four-byte length of their own, 6 here.
    const MessageRecord m{2000.0, 65535, {0, 4, 0, 'h', 0, 0}, 12.0, 99};
    const Bytes expected = {0, 0, 0, 0, 0, 0x07, 0xD0,  0, 0, 0xFF, 0xFF,  0, 0, 0, 6, 0, 4, 0, 'h', 0, 0,
                            0, 0, 0, 0, 0, 0, 12,  0, 0, 0, 99};
    const Bytes bytes = Payload([&](ReplyWriter& w) { EncodeMessageRecord(w, m); });
    EXPECT_EQ(bytes, expected);

    MessageRecord back;
    ReplyCursor in(bytes);
    ASSERT_TRUE(DecodeMessageRecord(in, kServerVersion, back));
    EXPECT_EQ(back.recoffset, 99);
    EXPECT_EQ(back.tixhead, 12.0);

    // The last 11 bytes are tixhead (7) and recoffset (4), which version 263 does not send; 21 of
    // the 32 bytes stay.
    const Bytes oldBytes(bytes.begin(), bytes.end() - 11);
    ReplyCursor old(oldBytes);
    ASSERT_TRUE(DecodeMessageRecord(old, 263, back));
    EXPECT_EQ(old.remaining(), 0U);
    EXPECT_EQ(back.raw, m.raw);
    // back still held 12.0 and 99 from the decoding above, so the zeros show a reset.
    EXPECT_EQ(back.tixhead, 0.0);
    EXPECT_EQ(back.recoffset, 0);
}

TEST(ProtocolGroup, HistoryHeaderAndGroupDefinitionMatchHandWrittenBytes)
{
    HistoryHeaderReply h;
    h.version = u"V1";
    h.headerValue = 256;
    h.identifier = {1, 2, 3, 4, 5, 6};
    h.headerFlag = 1;
    h.baseYear = 1970;
    h.ticksPerSecond = 10;
    // The identifier is preceded by a four-byte length, the year takes two bytes (0x07B2 is 1970)
    // and ticksPerSecond one, so no rate above 255 can travel.
    const Bytes hb = {0, 2, 0, 'V', 0, '1',  0, 0, 1, 0,  0, 0, 0, 6, 1, 2, 3, 4, 5, 6,  1,  0x07, 0xB2,  10};
    EXPECT_EQ(Payload([&](ReplyWriter& w) { EncodeHistoryHeader(w, h); }), hb);
    HistoryHeaderReply back;
    ReplyCursor in(hb);
    ASSERT_TRUE(DecodeHistoryHeader(in, back));
    EXPECT_EQ(back.identifier, h.identifier);
    EXPECT_EQ(back.baseYear, 1970);
    EXPECT_EQ(back.ticksPerSecond, 10);

    const GroupDefinitionReply g{40, 3, 1000.0, 60000.0, 1};
    const Bytes gb = {0, 40, 0, 3,  0, 0, 0, 0, 0, 0x03, 0xE8,  0, 0, 0, 0, 0, 0xEA, 0x60,  1};
    EXPECT_EQ(Payload([&](ReplyWriter& w) { EncodeGroupDefinition(w, g); }), gb);
    GroupDefinitionReply gback;
    ReplyCursor gin(gb);
    ASSERT_TRUE(DecodeGroupDefinition(gin, gback));
    EXPECT_EQ(gback.pointCount, 40);
    EXPECT_EQ(gback.interval2, 60000.0);
}

SegmentHeaderReply Segment()
{
    // The extension bytes, ranges and scales that the version test checks differ from the
    // decoder's defaults (1, 10, 1, 1 for the bytes, 0 to 1 for a range, 100 for the upper scale),
    // so a decoded value can be told from a default. Keep it that way when changing a number.
    SegmentHeaderReply s;
    s.swversion = u"2.1";
    s.byte1 = 4;
    s.instrument = u"Furnace 3";
    s.groupname = u"Group 1";
    s.batch = u"B";
    s.byte2 = 6;
    s.language = u"en";
    s.country = u"GB";
    s.tzid = u"Europe/London";
    s.tzValue = 0xFFFF1234;
    s.tzdststart = u"M3.5.0";
    s.tzdstend = u"M10.5.0";
    s.tzFlag = 1;
    s.extBytes = {2, 20, 3, 0};
    s.range1Low = -10.0;
    s.range1High = 1200.0;
    s.scale1Low = -5.0F;
    s.scale1High = 50.0F;
    s.range2Low = 1.0;
    s.range2High = 2.0;
    s.scale2Low = 3.0F;
    s.scale2High = 4.0F;
    return s;
}

TEST(ProtocolGroup, SegmentHeaderExtensionsDependOnTheServerVersion)
{
    const SegmentHeaderReply s = Segment();
    // Encoded once in the current layout; the older replies are made by cutting bytes off its end,
    // which works because the extensions stand last, in the order in which the versions gained
    // them.
    const Bytes bytes = Payload([&](ReplyWriter& w) { EncodeSegmentHeader(w, s); });
    SegmentHeaderReply back;
    ReplyCursor in(bytes);
    ASSERT_TRUE(DecodeSegmentHeader(in, kServerVersion, back));
    EXPECT_EQ(in.remaining(), 0U);
    EXPECT_EQ(back.tzid, u"Europe/London");
    EXPECT_EQ(back.tzValue, 0xFFFF1234U);
    EXPECT_EQ(back.extBytes, s.extBytes);
    EXPECT_EQ(back.range1High, 1200.0);
    EXPECT_EQ(back.scale2High, 4.0F);

    // 261: the first range travels, the second does not (defaults stay).
    const std::size_t secondRange = 2 * 8 + 2 * 4;
    const Bytes v261(bytes.begin(), bytes.end() - static_cast<std::ptrdiff_t>(secondRange));
    ReplyCursor in261(v261);
    ASSERT_TRUE(DecodeSegmentHeader(in261, 261, back));
    EXPECT_EQ(in261.remaining(), 0U);
    EXPECT_EQ(back.scale1Low, -5.0F);
    // back held 2.0 and 4.0 from the full decoding, so the defaults show that the decoder resets a
    // range it does not read.
    EXPECT_EQ(back.range2High, 1.0);
    EXPECT_EQ(back.scale2High, 100.0F);

    // 260: neither the four bytes nor any range.
    const Bytes v260(bytes.begin(), bytes.end() - static_cast<std::ptrdiff_t>(4 + 2 * secondRange));
    ReplyCursor in260(v260);
    ASSERT_TRUE(DecodeSegmentHeader(in260, 260, back));
    EXPECT_EQ(in260.remaining(), 0U);
    EXPECT_EQ(back.tzFlag, 1);
    EXPECT_EQ(back.extBytes, (std::array<std::uint8_t, 4>{1, 10, 1, 1}));
    EXPECT_EQ(back.range1Low, 0.0);
    EXPECT_EQ(back.range1High, 1.0);
    EXPECT_EQ(back.scale1High, 100.0F);
}

TEST(ProtocolGroup, SegmentHeaderMatchesHandWrittenBytes)
{
    SegmentHeaderReply s = Segment();
    s.swversion = u"S";
    s.instrument = u"I";
    s.groupname = u"G";
    s.batch = u"";
    s.language = u"e";
    s.country = u"c";
    s.tzid = u"z";
    s.tzdststart = u"a";
    s.tzdstend = u"b";
    const Bytes expected = Concat({
        {0, 1, 0, 'S'},  // swversion
        {4},
        {0, 1, 0, 'I', 0, 1, 0, 'G', 0, 0},  // instrument, groupname, batch
        {6},
        {0, 1, 0, 'e', 0, 1, 0, 'c', 0, 1, 0, 'z'},  // language, country, tzid
        {0xFF, 0xFF, 0x12, 0x34},  // time zone value
        {0, 1, 0, 'a', 0, 1, 0, 'b'},  // tzdststart, tzdstend
        {1},  // time zone flag
        {2, 20, 3, 0},
        {0xC0, 0x24, 0, 0, 0, 0, 0, 0, 0x40, 0x92, 0xC0, 0, 0, 0, 0, 0, 0xC0, 0xA0, 0, 0, 0x42, 0x48, 0, 0},
        {0x3F, 0xF0, 0, 0, 0, 0, 0, 0, 0x40, 0, 0, 0, 0, 0, 0, 0, 0x40, 0x40, 0, 0, 0x40, 0x80, 0, 0},
    });
    // Ranges travel as eight-byte doubles and scales as four-byte floats, unlike the seven-byte
    // times: -10.0 is 0xC024 followed by zeros, 50.0F is 0x42480000.
    EXPECT_EQ(Payload([&](ReplyWriter& w) { EncodeSegmentHeader(w, s); }), expected);
    SegmentHeaderReply back;
    ReplyCursor in(expected);
    ASSERT_TRUE(DecodeSegmentHeader(in, kServerVersion, back));
    EXPECT_EQ(back.byte1, 4);
    EXPECT_EQ(back.groupname, u"G");
    EXPECT_EQ(back.byte2, 6);
    EXPECT_EQ(back.tzdstend, u"b");
    EXPECT_EQ(back.range1Low, -10.0);
    EXPECT_EQ(back.scale1High, 50.0F);
    EXPECT_EQ(back.range2Low, 1.0);
    EXPECT_EQ(back.scale2Low, 3.0F);
}

TEST(ProtocolGroup, PointHeaderAcrossVersions)
{
    PointHeaderReply p;
    p.ptClass = 2;
    p.ptno = 5;
    p.ptByte = 7;
    p.valueCount = 2;
    p.part2Flag = 1;
    const Bytes current = {2, 0, 5, 7, 2, 1};
    EXPECT_EQ(Payload([&](ReplyWriter& w) { EncodePointHeader(w, p); }), current);
    PointHeaderReply back;
    ReplyCursor in(current);
    ASSERT_TRUE(DecodePointHeader(in, 258, back));
    EXPECT_EQ(back.valueCount, 2);
    EXPECT_EQ(back.part2Flag, 1);
    EXPECT_FALSE(back.hasInlineBlocks);

    // 257: no value count (one value).
    const Bytes v257 = {2, 0, 5, 7, 1};
    ReplyCursor in257(v257);
    ASSERT_TRUE(DecodePointHeader(in257, 257, back));
    // The count does not travel at 257 and has to become 1, not the 2 that back still holds.
    EXPECT_EQ(back.valueCount, 1);
    EXPECT_EQ(back.part2Flag, 1);

    // 256: the two info blocks inline, their scale as 32-bit integers.
    const Bytes v256 = Concat({{2, 0, 5, 7, 0},
                               {27, 0, 0, 0, 0, 0, 0, 0, 0, 0x40, 0x59, 0, 0, 0, 0, 0, 0,
                                0xFF, 0xFF, 0xFF, 0xF6, 0, 0, 0, 50, 3, 4},
                               {28, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 2, 5, 6}});
    // A block here is 27 bytes: one byte, two doubles, two 32-bit integers and two bytes. As an
    // integer 0xFFFFFFF6 is -10, while as a float it would be a NaN, so reading the scale in the
    // newer form would show at once.
    ReplyCursor in256(v256);
    ASSERT_TRUE(DecodePointHeader(in256, 256, back));
    EXPECT_EQ(in256.remaining(), 0U);
    ASSERT_TRUE(back.hasInlineBlocks);
    EXPECT_EQ(back.ainfo.high, 100.0);
    EXPECT_EQ(back.ainfo.scaleLow, -10.0F);
    EXPECT_EQ(back.ainfo.scaleHigh, 50.0F);
    // The leading byte of the block lands in the last slot and the two trailing ones in the first
    // two; the third slot has no byte at 256 and becomes 0.
    EXPECT_EQ(back.ainfo.bytes, (std::array<std::uint8_t, 4>{3, 4, 0, 27}));
    EXPECT_EQ(back.binfo.bytes, (std::array<std::uint8_t, 4>{5, 6, 0, 28}));
}

TEST(ProtocolGroup, PointSecondPartAcrossVersions)
{
    PointHeaderPart2Reply p;
    p.descriptor = u"TC1";
    p.units = u"°C";
    p.active = u"On";
    p.inactive = u"Off";
    p.otherByte1 = 8;
    p.otherByte2 = 9;
    p.alarmTypes = {1, 2};
    p.ainfo = {0.0, 100.0, 1.5F, 2.5F, {3, 4, 5, 6}};
    p.binfo = {-1.0, 1.0, 0.0F, 1.0F, {7, 8, 9, 10}};
    const Bytes bytes = Payload([&](ReplyWriter& w) { EncodePointHeaderPart2(w, p); });
    // The block starts with byte 27, then the numbers, then bytes 24, 25, 26.
    const Bytes blockA = {6, 0, 0, 0, 0, 0, 0, 0, 0, 0x40, 0x59, 0, 0, 0, 0, 0, 0,
                          0x3F, 0xC0, 0, 0, 0x40, 0x20, 0, 0, 3, 4, 5};
    // Length of the four texts, a two-byte count plus two bytes per unit for each: 8 + 6 + 6 + 8 =
    // 28. The degree sign is a single UTF-16 unit.
    const std::size_t texts = 2 + 6 + 2 + 4 + 2 + 4 + 2 + 6;
    ASSERT_GE(bytes.size(), texts + 5 + blockA.size());
    EXPECT_EQ(Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(texts),
                    bytes.begin() + static_cast<std::ptrdiff_t>(texts + 5)),
              (Bytes{8, 9, 2, 1, 2}));
    EXPECT_EQ(Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(texts + 5),
                    bytes.begin() + static_cast<std::ptrdiff_t>(texts + 5 + blockA.size())),
              blockA);

    PointHeaderPart2Reply back;
    ReplyCursor in(bytes);
    ASSERT_TRUE(DecodePointHeaderPart2(in, kServerVersion, back));
    EXPECT_EQ(in.remaining(), 0U);
    EXPECT_EQ(back.units, u"°C");
    EXPECT_EQ(back.alarmTypes, (std::vector<std::uint8_t>{1, 2}));
    EXPECT_EQ(back.binfo.bytes, p.binfo.bytes);

    // 260: byte 26 of each block does not travel.
    Bytes v260 = bytes;
    // Removes the last byte of the first block, at offset 28 + 5 + 28 - 1 = 60. The matching byte
    // of the second block is the last of the payload, so pop_back takes it off.
    v260.erase(v260.begin() + static_cast<std::ptrdiff_t>(texts + 5 + blockA.size() - 1));
    v260.pop_back();
    ReplyCursor in260(v260);
    ASSERT_TRUE(DecodePointHeaderPart2(in260, 260, back));
    EXPECT_EQ(in260.remaining(), 0U);
    // The third slot must be 0 and not the 5 that back kept from the decoding above.
    EXPECT_EQ(back.ainfo.bytes, (std::array<std::uint8_t, 4>{3, 4, 0, 6}));
    EXPECT_EQ(back.binfo.bytes, (std::array<std::uint8_t, 4>{7, 8, 0, 10}));

    // 256: no blocks at all.
    const Bytes v256(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(texts + 5));
    ReplyCursor in256(v256);
    ASSERT_TRUE(DecodePointHeaderPart2(in256, 256, back));
    EXPECT_FALSE(back.hasBlocks);
}

TEST(ProtocolLists, CountsAreClampedToWhatTheReplyHolds)
{
    const std::uint32_t numbers[] = {0x123456, 7};
    Bytes reply = Reply([&](ReplyWriter& w) { EncodeInstrumentNumbers(w, numbers); });
    // Bytes 0 to 2 give the payload length, 6, and byte 5 the low part of the entry count, 2; a
    // number takes three bytes.
    EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 6), (Bytes{0, 0, 6, 0, 0, 2}));
    EXPECT_EQ(Bytes(reply.begin() + 16, reply.end()), (Bytes{0x12, 0x34, 0x56, 0, 0, 7}));
    EXPECT_EQ(DecodeInstrumentNumbers(reply), (std::vector<std::uint32_t>{0x123456, 7}));
    reply[5] = 200;  // the header lies
    EXPECT_EQ(DecodeInstrumentNumbers(reply).size(), 2U);
    reply[2] = 4;  // the payload length says less than the bytes present
    // Four bytes hold one whole three-byte number; the odd byte left over makes no entry.
    EXPECT_EQ(DecodeInstrumentNumbers(reply).size(), 1U);
    // Ten bytes are fewer than a header has, so there is no payload to read and the list comes
    // back empty.
    EXPECT_TRUE(DecodeInstrumentNumbers(Bytes(10, 0)).empty());

    const std::uint8_t groups[] = {1, 2, 9};
    Bytes g = Reply([&](ReplyWriter& w) { EncodeByteList(w, groups); });
    // This list has its count at byte 4, not at byte 5 as above, so the false count below is
    // written there.
    EXPECT_EQ(g[4], 3);
    EXPECT_EQ(DecodeByteList(g), (std::vector<std::uint8_t>{1, 2, 9}));
    g[4] = 255;
    EXPECT_EQ(DecodeByteList(g).size(), 3U);

    const InstrumentEntry instruments[] = {{100, -1, 'A', 'B'}, {7, 8, 0, 0}};
    Bytes i = Reply([&](ReplyWriter& w) { EncodeInstruments(w, instruments); });
    // An entry is ten bytes, two signed 32-bit numbers and two single bytes; -1 travels as four
    // 0xFF bytes.
    EXPECT_EQ(Bytes(i.begin() + 16, i.begin() + 26), (Bytes{0, 0, 0, 100, 0xFF, 0xFF, 0xFF, 0xFF, 'A', 'B'}));
    i[4] = 0xFF;
    const auto list = DecodeInstruments(i);
    ASSERT_EQ(list.size(), 2U);
    EXPECT_EQ(list[0].inst2, -1);
    EXPECT_EQ(list[1].inst2, 8);

    const double ptimes[] = {1.0, -67108860.0};
    Bytes t = Reply([&](ReplyWriter& w) { EncodePtimes(w, ptimes); });
    t[5] = 9;
    // The announced 9 is cut to the two seven-byte values present, and a negative time keeps its
    // sign in that form.
    EXPECT_EQ(DecodePtimes(t), (std::vector<double>{1.0, -67108860.0}));
}

TEST(ProtocolLists, FileListRoundTripsAndRefusesATruncatedPath)
{
    const FileEntry files[] = {{0.0, 60000.0, "/data/a.quvo"}, {60000.0, 120000.0, "b.quvo"}};
    Bytes reply = Reply([&](ReplyWriter& w) { EncodeFileList(w, files); });
    // The number of files stands twice, as 16 bits in the header and as 32 bits at the start of
    // the payload.
    EXPECT_EQ(GetU16(reply.data() + 4), 2);
    EXPECT_EQ(GetU32(reply.data() + 16), 2U);
    std::vector<FileEntry> back;
    ASSERT_TRUE(DecodeFileList(reply, back));
    ASSERT_EQ(back.size(), 2U);
    EXPECT_EQ(back[0].path, "/data/a.quvo");
    EXPECT_EQ(back[1].end, 120000.0);

    // Lowers the header count alone; the payload still says 2 and holds both entries, yet the
    // smaller header count limits the list.
    Bytes oneCounted = reply;
    PutU16(oneCounted.data() + 4, 1);
    ASSERT_TRUE(DecodeFileList(oneCounted, back));
    EXPECT_EQ(back.size(), 1U);

    reply.pop_back();
    // The header length is made to agree with the shortened reply, so the one thing wrong is the
    // last path, whose own length now asks for one byte more than is there.
    PutU24(reply.data(), static_cast<std::uint32_t>(reply.size() - 16));
    EXPECT_FALSE(DecodeFileList(reply, back));
    // The first entry was intact, but a refused list gives back nothing, neither that entry nor
    // the result of the earlier call.
    EXPECT_TRUE(back.empty());
}

TEST(ProtocolLists, SearchHitsRoundTripAndCountOnlyWithoutHits)
{
    SearchHit h;
    h.word = 0;
    h.ptime = 5000.0;
    h.clockTime = 1765670599757.0;
    h.endPtime = 9000.0;
    h.endClockTime = 1765670603757.0;
    h.actionedby = u"Ann";
    h.endActionedby = u"Bob";
    h.fieldDesc = u"Lot";
    h.fieldValue = u"A17";
    h.inst1 = 100;
    h.inst2 = -1;
    h.procr = 'A';
    h.redundancy = 'B';
    h.groupno = 2;
    h.instrument = u"Furnace";
    h.groupname = u"Group";
    // The same hit twice, and the second is the one examined below: if the first were read with a
    // wrong size, the second would start at the wrong place.
    const SearchHit hits[] = {h, h};
    const Bytes reply = Reply([&](ReplyWriter& w) { EncodeSearchHits(w, 2, hits, true); });
    std::int32_t total = 0;
    std::vector<SearchHit> back;
    ASSERT_TRUE(DecodeSearchHits(reply, total, back));
    EXPECT_EQ(total, 2);
    ASSERT_EQ(back.size(), 2U);
    EXPECT_EQ(back[1].clockTime, h.clockTime);
    EXPECT_EQ(back[1].endActionedby, u"Bob");
    EXPECT_EQ(back[1].inst2, -1);
    EXPECT_EQ(back[1].groupname, u"Group");

    const Bytes countOnly = Reply([&](ReplyWriter& w) { EncodeSearchHits(w, 12, hits, false); });
    // The 16-byte header and a four-byte total. With the flag false the hits passed in stay out of
    // the reply, and the total is sent as given, 12, although the array holds two.
    EXPECT_EQ(countOnly.size(), 20U);
    ASSERT_TRUE(DecodeSearchHits(countOnly, total, back));
    EXPECT_EQ(total, 12);
    // back was filled by the previous decoding, so a reply with just a count must clear it.
    EXPECT_TRUE(back.empty());
}

}  // namespace
