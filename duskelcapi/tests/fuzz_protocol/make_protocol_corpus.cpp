// Writes the seed corpus of the protocol fuzzer: one well-formed reply or raw message per target
// and server generation, in the input form the fuzz entry reads (target byte, version index, data).
#include "protocol/message_text.h"
#include "protocol/records.h"

#include "../raw_message.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using namespace duskel::wire;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Index into the fuzz entry's version table {256, 257, 258, 260, 261, 264, 265, 272}.
enum VersionIndex : std::uint8_t { k256 = 0, k258 = 2, k260 = 3, k264 = 5, k272 = 7 };
// The order is part of the seed format: the fuzz entry takes byte 0 modulo 7 and switches on it,
// with kClient, 6, as its default case. Inserting a target in the middle would send existing seeds
// to the wrong decoder.
enum Target : std::uint8_t { kItems, kBatches, kMessages, kGroup, kLists, kExpansion, kClient };

// A whole reply: header and payload.
Bytes Reply(const std::function<void(ReplyWriter&)>& write)
{
    // Starts with a zeroed 64 KiB buffer and cuts it down after Finish, using the 24-bit payload
    // size at the front of the reply plus the header size. Reading the size before Finish would be
    // too early.
    Bytes buf(1 << 16, 0);
    ReplyWriter w(buf.data(), buf.size());
    write(w);
    w.Finish();
    buf.resize(kReplyHeaderSize + GetU24(buf.data()));
    return buf;
}

// Drops the reply header, because the item, batch, message and group targets hand their data
// straight to a record decoder. The list and client targets expect the header and use Reply
// instead.
Bytes Payload(const std::function<void(ReplyWriter&)>& write)
{
    Bytes reply = Reply(write);
    return Bytes(reply.begin() + kReplyHeaderSize, reply.end());
}

using Raw = duskel_test::RawMessage;

Bytes AlarmMessage()
{
    return Raw().U16(5).U16(2).Byte(4).Byte(0x05).Text(u"TC5").Text(u"").Byte(0).Byte(0x48).Time(0.0).Text(u"!")
        .bytes();
}

Bytes ValueMessage()
{
    return Raw()
        .U16(7)
        .U16(3)
        .Z(u"{0} {1} {2} {3}")
        .Value(1500.0, 3, 3, 0)
        .Value(3723000.0, 2, 0, 0)
        .Value(1.0, 0, 0, 3)
        .Value(1765670599757.0, 4, 0, 0)
        .Value(1765670599757.0, 5, 0, 0)
        .Value(-2.5, 0, 2, 0)
        .Value(0.7, 1, 0, 0)
        .bytes();
}

Bytes NestedMessage()
{
    Raw raw;
    // Puts four templates with one placeholder each in front of the keyed text, so expansion meets
    // several levels before it reaches any plain content.
    for (int i = 0; i < 4; ++i) {
        raw.U16(7).U16(1).Z(u"({0})");
    }
    raw.U16(3).U16(2).Z(u"alarmIdKey").Text(u"A").Value(7.0, 0, 0, 0);
    raw.U16(6).Text(u"after an unknown kind");
    return raw.bytes();
}

// Gives three points with one, two and one values. With full set, it also fills the change
// counters, the toggles and one message and batch, so the pair of items covers both filled and
// empty optional parts.
Item SampleItem(bool full)
{
    Item item;
    item.ptime = 1765670599757.0;
    item.ptimeEnd = 1765670600757.0;
    item.samples = 10;
    item.historyByte = 3;
    item.points.resize(3);
    item.points[0].statusBits = {1, 0, 1};
    item.points[0].values = {{20.5, 0, 0}};
    item.points[1].values = {{900.0, 0, 0}, {850.0, 2, 0}};
    item.points[2].values = {{-1.0, 16, 0}};
    if (full) {
        item.sliceChanges = 1;
        item.breakFlag = 1;
        item.points[1].toggles = {1, 0, 2};
        item.points[1].values[1].statusChanges = 4;
        // The text is itself a raw message, so an item seed also reaches message expansion when
        // the fuzz entry converts the item to its C form.
        item.messages.push_back({item.ptime, 7, AlarmMessage(), 0.0, 0});
        BatchRecord start;
        start.type = kBatchStart;
        start.actionedby = u"Ann";
        // Descriptions and values are parallel lists: "Load" goes with "42" and "Part" with
        // "Gear". Keep them the same length.
        start.fieldDescs = {u"Load", u"Part"};
        start.fieldValues = {u"42", u"Gear"};
        item.batches.push_back(start);
    }
    return item;
}

// One record of each batch type, with just a few fields set for each and the rest left at their
// defaults.
std::vector<BatchRecord> SampleBatches()
{
    BatchRecord start;
    start.type = kBatchStart;
    start.ptime = 1000.0;
    start.actionedby = u"Ann";
    start.fieldDescs = {u"Load"};
    start.fieldValues = {u"42"};
    BatchRecord end;
    end.type = kBatchEnd;
    end.ptime = 2000.0;
    end.actionedby = u"Bob";
    BatchRecord record;
    record.type = kBatchRecord;
    record.startFlag = 1;
    record.timeseg = 9;
    record.fieldDescs = {u"a", u"b"};
    record.fieldValues = {u"c", u"d"};
    BatchRecord phase;
    phase.type = kBatchPhase;
    phase.phaseno = 2;
    phase.phasename = u"Soak";
    phase.phaseactionedby = u"Cy";
    return {start, end, record, phase};
}

// The five group replies of a current server, one after another.
Bytes CurrentGroup()
{
    // The order must follow the fuzz entry's Group walk: history header, group definition, segment
    // header, then each point header with its part 2 directly behind it. Only the first point has
    // a part 2 here, so both paths through the point loop are taken.
    return Payload([](ReplyWriter& w) {
        EncodeHistoryHeader(w, {u"V3", 0x80000001u, {0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6}, 1, 2025, 10});
        EncodeGroupDefinition(w, {2, 3, 1000.0, 60000.0, 1});
        SegmentHeaderReply s;
        s.instrument = u"Furnace";
        s.groupname = u"Group 1";
        s.tzdststart = u"M3.5.0/1";
        s.tzdstend = u"M10.5.0/2";
        s.tzValue = 3600000;
        EncodeSegmentHeader(w, s);
        EncodePointHeader(w, {0, 1, 7, 1, 1, false, {}, {}});
        PointHeaderPart2Reply part2;
        part2.descriptor = u"TC1";
        part2.units = u"\u00B0C";
        part2.alarmTypes = {1, 4};
        part2.ainfo = {0.0, 1200.0, 0.0F, 100.0F, {1, 2, 3, 4}};
        EncodePointHeaderPart2(w, part2);
        EncodePointHeader(w, {1, 2, 0, 2, 0, false, {}, {}});
    });
}

// The same from a server up to 256: no extensions in the segment header, no value count in the
// point header, which carries the info blocks inline (floats as integers), no blocks in part 2.
Bytes OldGroup()
{
    // Only the first two replies go through the encoders. Everything after them is written field
    // by field, so order and widths must match what the decoders read for version 256; one missing
    // byte would shift all later fields.
    return Payload([](ReplyWriter& w) {
        EncodeHistoryHeader(w, {u"V1", 1, {1, 2, 3, 4, 5, 6}, 0, 1999, 1});
        EncodeGroupDefinition(w, {1, 0, 500.0, 0.0, 1});
        w.Text(u"sw");
        w.Byte(0);
        w.Text(u"Old");
        w.Text(u"G");
        w.Text(u"");
        w.Byte(0);
        w.Text(u"en");
        w.Text(u"GB");
        w.Text(u"UTC");
        w.U32(0);
        w.Text(u"");
        w.Text(u"");
        w.Byte(0);
        w.Byte(0);  // class
        w.U16(5);  // point number
        w.Byte(1);  // point byte
        // Being nonzero, this makes the Group walk decode a part 2, which is the run of texts and
        // bytes after the two blocks.
        w.Byte(1);  // second part follows
        // The leading 27 equals the size of the whole block, itself included: 1 + 8 + 8 + 4 + 4 +
        // 1 + 1. Change it together with the fields.
        for (int block = 0; block < 2; ++block) {
            w.Byte(27);
            w.RawDouble(0.0);
            w.RawDouble(10.0);
            w.I32(0);
            w.I32(100);
            w.Byte(1);
            w.Byte(0);
        }
        w.Text(u"TC5");
        w.Text(u"mV");
        w.Text(u"");
        w.Text(u"");
        w.Byte(0);
        w.Byte(0);
        w.Byte(0);
    });
}

// Puts the two selector bytes in front of the data. Seed(kMessages, k258, data) starts with 2, 2,
// which the fuzz entry reads as the message target and version 258.
Bytes Seed(Target target, VersionIndex version, const Bytes& data)
{
    Bytes seed = {target, version};
    seed.insert(seed.end(), data.begin(), data.end());
    return seed;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    namespace fs = std::filesystem;
    const fs::path folder(argv[1]);
    // Creates missing parent folders and accepts an existing one. Old files are not removed, so a
    // seed dropped from the table stays on disk until it is deleted by hand.
    fs::create_directories(folder);

    const Item full = SampleItem(true);
    const Item compact = SampleItem(false);
    const std::vector<BatchRecord> batches = SampleBatches();
    const SearchHit hit{0, 1000.0, 1765670599757.0, 2000.0, 1765670600757.0, u"Ann", u"Bob", u"Load", u"42",
                        7, -1, 'A', 'B', 3, u"Furnace", u"Group 1"};
    const SearchHit hits[] = {hit, hit};
    const FileEntry files[] = {{0.0, 1000.0, "/data/a.quvo"}, {1000.0, 2000.0, "/data/b.quvo"}};
    const InstrumentEntry instruments[] = {{7, -1, 'A', 'B'}, {8, 9, 'C', 'D'}};
    // The second number fills all three bytes of an entry, the width by which the fuzz entry
    // bounds the decoded count.
    const std::uint32_t numbers[] = {7, 0xABCDEF};
    const std::uint8_t groups[] = {1, 2, 153};
    const double ptimes[] = {0.0, -3.0, 1765670599757.0};

    // The lambdas capture the samples above by reference, which works because Payload and Reply
    // run them before returning.
    const std::vector<std::pair<std::string, Bytes>> seeds = {
        {"items_full_v272", Seed(kItems, k272, Payload([&](ReplyWriter& w) {
             // The compact item follows the full one because the fuzz entry decodes both into the
             // same Item; messages or batches left over from the first would show up in the
             // second.
             EncodeItem(w, full, -1);
             EncodeItem(w, compact, -1);
         }))},
        {"items_compact_v260", Seed(kItems, k260, Payload([&](ReplyWriter& w) { EncodeItem(w, compact, 2); }))},
        {"batches_v272", Seed(kBatches, k272, Payload([&](ReplyWriter& w) {
             for (const BatchRecord& b : batches) {
                 EncodeBatchRecord(w, b);
             }
         }))},
        {"message_v272", Seed(kMessages, k272, Payload([](ReplyWriter& w) {
             EncodeMessageRecord(w, {1000.0, 7, AlarmMessage(), 5.0, 64});
         }))},
        {"message_v258", Seed(kMessages, k258, Payload([](ReplyWriter& w) {
             // Written by hand with three fields, a time, a number and the raw message, where the
             // record given to the encoder for version 272 has five.
             w.Time(1000.0);
             w.I32(3);
             w.ByteString(ValueMessage());
         }))},
        {"group_v272", Seed(kGroup, k272, CurrentGroup())},
        {"group_v256", Seed(kGroup, k256, OldGroup())},
        {"list_instrument_numbers", Seed(kLists, k272, Reply([&](ReplyWriter& w) { EncodeInstrumentNumbers(w, numbers); }))},
        {"list_groups", Seed(kLists, k272, Reply([&](ReplyWriter& w) { EncodeByteList(w, groups); }))},
        {"list_instruments", Seed(kLists, k272, Reply([&](ReplyWriter& w) { EncodeInstruments(w, instruments); }))},
        {"list_ptimes", Seed(kLists, k272, Reply([&](ReplyWriter& w) { EncodePtimes(w, ptimes); }))},
        {"list_files", Seed(kLists, k272, Reply([&](ReplyWriter& w) { EncodeFileList(w, files); }))},
        {"list_search_hits", Seed(kLists, k272, Reply([&](ReplyWriter& w) { EncodeSearchHits(w, 2, hits, true); }))},
        {"expand_alarms", Seed(kExpansion, k272, AlarmMessage())},
        {"expand_values", Seed(kExpansion, k272, ValueMessage())},
        {"expand_nested", Seed(kExpansion, k272, NestedMessage())},
        {"client_item_v272", Seed(kClient, k272, Reply([&](ReplyWriter& w) {
             // The result field holds 2 to agree with the two items encoded below; change both
             // together.
             w.SetResultU16(kRepResults, 2);
             EncodeItem(w, full, -1);
             EncodeItem(w, compact, -1);
         }))},
        {"client_search_v264", Seed(kClient, k264, Reply([&](ReplyWriter& w) { EncodeSearchHits(w, 2, hits, true); }))},
        {"client_kept_reply", Seed(kClient, k272, Bytes{0, 0, 0, 7, 0, 0x9C, 0x50, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
    };
    for (const auto& [name, bytes] : seeds) {
        std::ofstream out(folder / (name + ".bin"), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // A failed open also leaves the stream in a failed state and turns the write into a no-op,
        // so this one test covers both. Seeds written earlier remain.
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", name.c_str());
            return 1;
        }
    }
    std::printf("wrote %zu seeds\n", seeds.size());
    return 0;
}
