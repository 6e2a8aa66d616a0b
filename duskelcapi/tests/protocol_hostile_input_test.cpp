// Replies and raw messages from outside, mutated at random (fixed seeds): the decoders and the
// message expansion must stay inside their input and their output limits whatever arrives.
#include "protocol/message_text.h"
#include "protocol/records.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

namespace {

using namespace duskel::wire;
using Bytes = std::vector<std::uint8_t>;

// Feeds randomly damaged replies and raw messages to the decoders and to ExpandMessage, and checks
// sizes and cursor positions rather than decoded values. ReplySeeds builds well-formed replies
// through Encode, Mutate damages copies of them, and DecodeEverything runs the copies through the
// decoders, repeating the cursor-based ones for the versions listed here. The second test does the
// same with one hand-written message and several output capacities. The generators have constant
// seeds, so a failing input comes back on the next run.
constexpr int kVersions[] = {256, 257, 258, 260, 261, 264, 265, 272};

// Returns header and payload together: the first three bytes hold the payload length, which leaves
// out the 16 header bytes, so a 6-byte payload gives 22 bytes.
Bytes Encode(const std::function<void(ReplyWriter&)>& write)
{
    Bytes buf(1 << 16, 0);
    ReplyWriter w(buf.data(), buf.size());
    write(w);
    w.Finish();
    buf.resize(16 + GetU24(buf.data()));
    return buf;
}

// Flips, overwrites with extreme bytes, cuts and inserts, a few at a time.
Bytes Mutate(const Bytes& seed, std::mt19937& rng)
{
    Bytes b = seed;
    const int edits = 1 + static_cast<int>(rng() % 4);
    // One to four edits. A cut at position 0 empties the buffer, and the loop must then stop,
    // since the next rng() % b.size() would divide by zero.
    for (int e = 0; e < edits && !b.empty(); ++e) {
        const std::size_t at = rng() % b.size();
        switch (rng() % 5) {
        case 0:
            b[at] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
            break;
        case 1:
            b[at] = (rng() % 2) != 0 ? 0xFF : 0x00;
            break;
        case 2:
            b.resize(at);
            break;
        case 3:
            // Inserts before an existing byte, so whatever stands from that position on shifts by
            // one, and a length or count ahead of it may no longer match what follows.
            b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), static_cast<std::uint8_t>(rng()));
            break;
        default:
            b[at] = static_cast<std::uint8_t>(rng());
            break;
        }
    }
    return b;
}

std::vector<Bytes> ReplySeeds()
{
    Item item;
    item.ptime = 1.0;
    item.points.resize(2);
    item.points[0].values = {{1.0, 0, 0}, {2.0, 2, 1}};
    // One non-zero toggle is enough to select the full item form, so this seed also exercises
    // counters, messages and batches.
    item.points[1].toggles = {1, 2, 3};
    item.points[1].values = {{3.0, 0, 0}};
    item.messages.push_back({5.0, 1, {0, 4, 0, 'x', 0, 0}, 0, 0});
    BatchRecord start;
    start.type = kBatchRecord;
    start.startFlag = 1;
    start.fieldDescs = {u"a", u"b"};
    start.fieldValues = {u"c"};
    item.batches.push_back(start);
    BatchRecord phase;
    phase.type = kBatchPhase;
    phase.phasename = u"p";
    item.batches.push_back(phase);

    SegmentHeaderReply segment;
    segment.instrument = u"Furnace";
    PointHeaderPart2Reply part2;
    part2.descriptor = u"TC";
    part2.alarmTypes = {1, 2, 3};
    SearchHit hit;
    hit.actionedby = u"Ann";
    const SearchHit hits[] = {hit, hit};
    const FileEntry files[] = {{0, 1, "a.quvo"}, {1, 2, "b.quvo"}};
    const InstrumentEntry instruments[] = {{1, -1, 'A', 'B'}};

    return {
        Encode([&](ReplyWriter& w) {
            EncodeItem(w, item, -1);
            // A second, empty item behind the first gives the loop in DecodeEverything more than
            // one item to read from a single payload.
            EncodeItem(w, Item{}, -1);
        }),
        Encode([&](ReplyWriter& w) { EncodeMessageRecord(w, {1, 2, {3, 4}, 5, 6}); }),
        Encode([&](ReplyWriter& w) { EncodeSegmentHeader(w, segment); }),
        Encode([&](ReplyWriter& w) { EncodePointHeaderPart2(w, part2); }),
        Encode([&](ReplyWriter& w) { EncodeHistoryHeader(w, {u"v", 1, {}, 0, 1970, 10}); }),
        Encode([&](ReplyWriter& w) { EncodeSearchHits(w, 2, hits, true); }),
        Encode([&](ReplyWriter& w) { EncodeFileList(w, files); }),
        Encode([&](ReplyWriter& w) { EncodeInstruments(w, instruments); }),
    };
}

// Sends a reply to every decoder called here, whatever it was encoded as, so a decoder also meets
// bytes laid out for another record.
void DecodeEverything(const Bytes& reply)
{
    const auto payload = ReplyPayload(reply);
    for (int version : kVersions) {
        {
            ReplyCursor in(payload);
            Item item;
            while (in.remaining() > 0 && DecodeItem(in, version, item)) {
                EXPECT_LE(item.points.size(), 0xFFFFu);
            }
            EXPECT_LE(in.position(), payload.size());
        }
        using Decoder = std::function<bool(ReplyCursor&)>;
        const Decoder decoders[] = {
            [&](ReplyCursor& in) {
                BatchRecord b;
                return DecodeBatchRecord(in, version, b);
            },
            [&](ReplyCursor& in) {
                MessageRecord m;
                return DecodeMessageRecord(in, version, m);
            },
            [&](ReplyCursor& in) {
                SegmentHeaderReply s;
                return DecodeSegmentHeader(in, version, s);
            },
            [&](ReplyCursor& in) {
                PointHeaderReply p;
                return DecodePointHeader(in, version, p);
            },
            [&](ReplyCursor& in) {
                PointHeaderPart2Reply p;
                return DecodePointHeaderPart2(in, version, p);
            },
            [&](ReplyCursor& in) {
                HistoryHeaderReply h;
                return DecodeHistoryHeader(in, h);
            },
            [&](ReplyCursor& in) {
                GroupDefinitionReply g;
                return DecodeGroupDefinition(in, g);
            },
        };
        for (const Decoder& d : decoders) {
            ReplyCursor in(payload);
            // The result is ignored because a damaged reply may be accepted or refused; what must
            // hold is that the cursor has not passed the end of the payload.
            d(in);
            EXPECT_LE(in.position(), payload.size());
        }
    }
    std::int32_t total = 0;
    std::vector<SearchHit> hits;
    DecodeSearchHits(reply, total, hits);
    // An entry takes at least one payload byte, so a longer list could only have come from a false
    // count.
    EXPECT_LE(hits.size(), payload.size());
    std::vector<FileEntry> files;
    DecodeFileList(reply, files);
    EXPECT_LE(files.size(), payload.size());
    EXPECT_LE(DecodeInstruments(reply).size(), payload.size());
    EXPECT_LE(DecodeInstrumentNumbers(reply).size(), payload.size());
    EXPECT_LE(DecodePtimes(reply).size(), payload.size());
    EXPECT_LE(DecodeByteList(reply).size(), payload.size());
}

TEST(ProtocolHostileInput, MutatedRepliesNeverLeadTheDecodersAstray)
{
    std::mt19937 rng(20261213);
    for (const Bytes& seed : ReplySeeds()) {
        // The intact seed goes first, then 400 damaged copies; with eight seeds that makes 3208
        // replies. The seeds share one generator, so adding a seed changes the mutations of those
        // after it.
        DecodeEverything(seed);
        for (int i = 0; i < 400; ++i) {
            DecodeEverything(Mutate(seed, rng));
        }
    }
}

TEST(ProtocolHostileInput, MutatedMessagesStayWithinTheirBuffers)
{
    const duskel::texts::PropertiesFile texts("");  // no file: every lookup is empty
    // Text, value, literal template with nested parameters, alarm list, timestamp.
    const Bytes seed = {0, 4, 0, 'h', 0, 'i', 0, 0,
                        0, 2, 0x40, 0x97, 0x70, 0, 0, 0, 0, 0, 3, 3, 0,
                        0, 7, 0, 2, 0, '{', 0, '1', 0, '}', 0, '{', 0, '0', 0, '}', 0, 0,
                        0, 7, 0, 1, 0, '{', 0, '0', 0, '}', 0, 0, 0, 4, 0, 'n', 0, 0,
                        0, 2, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0, 2, 0, 0,
                        0, 5, 0, 1, 3, 0x13, 0, 4, 0, 0, 0, 4, 0, 0,
                        0, 1, 0x42, 0x79, 0xB0, 0x1A, 0x2B, 0x3C, 0x4D, 0};
    std::mt19937 rng(1213);
    for (int i = 0; i < 5000; ++i) {
        const Bytes raw = i == 0 ? seed : Mutate(seed, rng);
        for (std::size_t units : {std::size_t{1}, std::size_t{30}, duskel::texts::kMessageBufferUnits}) {
            std::u16string out;
            duskel::texts::ExpandMessage(raw, texts, duskel::texts::ExpandMode::Multiple, units, out);
            // The capacity is one unit more than the text may use: with 1 the output must be
            // empty, with 30 it may hold at most 29 units.
            EXPECT_LT(out.size(), units);
        }
    }
}

}  // namespace
