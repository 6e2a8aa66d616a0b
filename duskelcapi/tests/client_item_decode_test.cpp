// The item decoder that fills the caller's C record straight from a reply: real server replies cut
// at every length, points that announce more values than follow, and items of every form and
// server version, each against the record the protocol item's conversion gives.
#include "client/api_records.h"
#include "client_test_support.h"
#include "raw_message.h"
#include "same_item.h"
#include "server_test_support.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <future>
#include <limits>
#include <thread>

using namespace duskel;
using namespace duskel::clienttest;
using namespace duskel::servertest;
using duskel_test::TextMessage;

namespace {

using Bytes = std::vector<std::uint8_t>;

// What the caller's record holds before a call: any change shows.
duskel_data_item Sentinel()
{
    duskel_data_item d;
    std::memset(&d, 0xA5, sizeof d);
    return d;
}

bool Untouched(const duskel_data_item& d)
{
    const duskel_data_item s = Sentinel();
    return std::memcmp(&d, &s, sizeof d) == 0;
}

std::uint64_t Bits(double v)
{
    return std::bit_cast<std::uint64_t>(v);
}

// The decoder always hands over a point array.
void ExpectSameRecord(const duskel_data_item& a, const duskel_data_item& b)
{
    ASSERT_NE(a.points, nullptr);
    duskel_test::ExpectSameItem(a, b);
}

// The record the protocol item's conversion makes of the first item of `payload`.
duskel_data_item Reference(std::span<const std::uint8_t> payload, int version)
{
    wire::ReplyCursor in(payload);
    wire::Item item;
    duskel_data_item d{};
    EXPECT_TRUE(wire::DecodeItem(in, version, item));
    EXPECT_TRUE(records::FillDataItem(item, NoTexts(), d));
    return d;
}

// A client whose server answers the handshake and then every request with `reply` (a whole
// reply, header included), through status 7 and the re-read when it outgrows the client's buffer.
class CannedServer {
public:
    CannedServer()
        : client_([this](const std::uint8_t* request, std::size_t, std::uint8_t* reply, std::size_t capacity) {
              Answer(request, reply, capacity);
          })
    {
        EXPECT_TRUE(client_.alive());
    }

    QuvoClient& client() { return client_; }

    // The next replies: the header of `whole` with its payload cut to `length` bytes.
    void Serve(const Bytes& whole, std::size_t length)
    {
        reply_.assign(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(wire::kReplyHeaderSize + length));
        wire::PutU24(reply_.data() + wire::kRepPayloadLength, static_cast<std::uint32_t>(length));
    }

private:
    void Answer(const std::uint8_t* request, std::uint8_t* reply, std::size_t capacity)
    {
        if (AnswerHandshake(request, reply, capacity)) {
            return;
        }
        if (request[wire::kReqLevel] == 2 && request[wire::kReqOpcode] != wire::op::kPing) {
            if (reply_.size() <= capacity) {
                std::memcpy(reply, reply_.data(), reply_.size());
            } else {
                reply[wire::kRepStatus] = wire::status::kReplyTooLarge;
                wire::PutU24(reply + wire::kRepKeptSize, static_cast<std::uint32_t>(reply_.size()));
            }
        }
    }

    Bytes reply_;
    QuvoClientC client_;
};

// Real replies of the request server over a group of three points: a compact item, an item in
// the full form (a value status met), an item carrying a message, and one reply of opcode 45.
struct RealReplies {
    Bytes compact;
    Bytes full;
    Bytes withMessage;
    Bytes bulk;
    std::size_t bulkItems = 0;
};

const RealReplies& Replies()
{
    static const RealReplies replies = [] {
        RealReplies r;
        ScratchFolder folder;
        GroupSpec spec;
        spec.points = 3;
        const std::vector<std::uint8_t> statuses{0, 0, 0, 2};
        qw::Writer w(GroupOptions(spec, spec.startTix));
        w.Begin(GroupState(spec, 0, statuses));
        for (int k = 1; k <= 12; ++k) {
            w.Sample(GroupState(spec, k, statuses));
            if (k == 5) {
                w.Message(TextMessage(u"Door open"), 7);
            }
        }
        w.Finish();
        EXPECT_TRUE(w.Save(folder.Path() + "/" + qw::FileName("T", spec.inst1, 0, spec.group, 0)));

        WireClient c;
        EXPECT_EQ(c.SetFolder(folder.Path()), 0);
        EXPECT_EQ(c.SelectInstrument(spec.inst1), 0);
        EXPECT_EQ(c.SetU32(wire::op::kMessageMode, 1), 0);
        auto start = [&] {
            EXPECT_EQ(c.Open(static_cast<int>(spec.group)), 0);
            EXPECT_EQ(c.SetByte(wire::op::kDirection, 1), 0);
            EXPECT_EQ(c.SetTime(wire::op::kInterval, 0), 0);
            EXPECT_EQ(c.Call(wire::op::kSetEarliest), 0);
        };
        start();
        while (c.Call(wire::op::kNextItem) == 0) {
            const auto payload = c.Payload();
            wire::ReplyCursor in(payload);
            wire::Item item;
            EXPECT_TRUE(wire::DecodeItem(in, wire::kServerVersion, item));
            const Bytes whole(c.reply().begin(),
                              c.reply().begin() + static_cast<std::ptrdiff_t>(wire::kReplyHeaderSize + payload.size()));
            Bytes& slot = !item.messages.empty() ? r.withMessage : payload[0] != 0 ? r.full : r.compact;
            if (slot.empty()) {
                slot = whole;
            }
        }
        EXPECT_EQ(c.Call(wire::op::kClose), 0);
        start();
        EXPECT_EQ(c.Call(wire::op::kNextItems, [](wire::RequestBuffer& q) { q.PutU16(wire::kReqArgs, 8); }), 0);
        r.bulkItems = wire::GetU16(&c.reply()[wire::kRepResults]);
        r.bulk.assign(c.reply().begin(),
                      c.reply().begin() + static_cast<std::ptrdiff_t>(wire::kReplyHeaderSize + c.Payload().size()));
        return r;
    }();
    return replies;
}

std::span<const std::uint8_t> PayloadOf(const Bytes& reply)
{
    return std::span(reply).subspan(wire::kReplyHeaderSize);
}

}  // namespace

TEST(ClientItemDecode, TheRealRepliesCoverEveryFormOfItem)
{
    const RealReplies& r = Replies();
    ASSERT_FALSE(r.compact.empty());
    ASSERT_FALSE(r.full.empty());
    ASSERT_FALSE(r.withMessage.empty());
    EXPECT_EQ(PayloadOf(r.compact)[0], 0);
    EXPECT_EQ(PayloadOf(r.full)[0], 1);
    EXPECT_EQ(r.bulkItems, 8U);
}

// Every cut of an item answers 19 and leaves the caller's record as it was; the whole reply gives
// the record that the protocol item's conversion gives.
TEST(ClientItemDecode, EveryCutOfARealItemIsRefusedAndLeavesTheRecordAlone)
{
    const RealReplies& r = Replies();
    CannedServer server;
    records::ItemScratch scratch;
    for (const Bytes* reply : {&r.compact, &r.full, &r.withMessage}) {
        const auto payload = PayloadOf(*reply);
        for (std::size_t length = 0; length < payload.size(); ++length) {
            server.Serve(*reply, length);
            duskel_data_item out = Sentinel();
            EXPECT_EQ(records::GetNextDataItem(server.client(), NoTexts(), scratch, out), QUVO_ERR_MALFORMED)
                << "payload cut to " << length << " of " << payload.size();
            EXPECT_TRUE(Untouched(out)) << "payload cut to " << length;
            wire::ReplyCursor in(payload.first(length));
            wire::Item item;
            EXPECT_FALSE(wire::DecodeItem(in, wire::kServerVersion, item)) << "the protocol item disagrees at " << length;
        }
        server.Serve(*reply, payload.size());
        duskel_data_item out = Sentinel();
        ASSERT_EQ(records::GetNextDataItem(server.client(), NoTexts(), scratch, out), QUVO_OK);
        duskel_data_item expected = Reference(payload, wire::kServerVersion);
        ExpectSameRecord(out, expected);
        records::FreeDataItem(out);
        records::FreeDataItem(expected);
    }
    // The message travelled and was expanded.
    server.Serve(r.withMessage, PayloadOf(r.withMessage).size());
    duskel_data_item out{};
    ASSERT_EQ(records::GetNextDataItem(server.client(), NoTexts(), scratch, out), QUVO_OK);
    ASSERT_EQ(out.num_messages, 1);
    EXPECT_EQ(out.messages[0].category, 7);
    EXPECT_EQ(std::u16string(out.messages[0].text), u"Door open");
    records::FreeDataItem(out);
}

// Opcode 45 cut anywhere: the items the reply still holds whole are delivered, in order and equal
// to the protocol item's conversion; the elements after them stay as they were.
TEST(ClientItemDecode, ABulkReplyCutAnywhereDeliversTheWholeItemsBeforeTheCut)
{
    const RealReplies& r = Replies();
    const auto payload = PayloadOf(r.bulk);
    std::vector<std::size_t> ends;  // where each item ends in the payload
    {
        wire::ReplyCursor in(payload);
        wire::Item item;
        while (ends.size() < r.bulkItems && wire::DecodeItem(in, wire::kServerVersion, item)) {
            ends.push_back(in.position());
        }
        ASSERT_EQ(ends.size(), r.bulkItems);
    }
    CannedServer server;
    records::ItemScratch scratch;
    for (std::size_t length = 0; length <= payload.size(); ++length) {
        server.Serve(r.bulk, length);
        std::vector<duskel_data_item> items(r.bulkItems + 1, Sentinel());
        const int got = records::GetNextDataItems(server.client(), NoTexts(), scratch, items.data(),
                                                  static_cast<std::uint16_t>(r.bulkItems + 1));
        const auto whole = static_cast<int>(std::upper_bound(ends.begin(), ends.end(), length) - ends.begin());
        ASSERT_EQ(got, whole) << "payload cut to " << length;
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (i < static_cast<std::size_t>(got)) {
                duskel_data_item expected = Reference(payload.subspan(i == 0 ? 0 : ends[i - 1]), wire::kServerVersion);
                ExpectSameRecord(items[i], expected);
                records::FreeDataItem(expected);
                records::FreeDataItem(items[i]);
            } else {
                EXPECT_TRUE(Untouched(items[i])) << "element " << i << " at length " << length;
            }
        }
    }
}

// A point whose value count reaches past the item's bytes: 19, record untouched, in both forms.
TEST(ClientItemDecode, APointAnnouncingMoreValuesThanFollowIsRefused)
{
    const RealReplies& r = Replies();
    CannedServer server;
    records::ItemScratch scratch;
    for (const Bytes* reply : {&r.compact, &r.full}) {
        const bool full = PayloadOf(*reply)[0] != 0;
        // Points start after the flag, two time fields, samples, the history byte, (full) five
        // counters and three flags, and the point count.
        const std::size_t first = wire::kReplyHeaderSize + 1 + 7 + 7 + 4 + 1 + (full ? 23 : 0) + 2;
        const std::size_t pointHead = full ? 16 : 4;
        const std::size_t valueSize = full ? 13 : 9;
        std::size_t at = first;
        const std::size_t points = wire::GetU16(&(*reply)[first - 2]);
        ASSERT_EQ(points, 3U);
        for (std::size_t p = 0; p < points; ++p) {
            const std::uint8_t values = (*reply)[at + 3];
            // Every point claiming 255; the last point claiming one more than it has.
            const std::vector<std::uint8_t> lies = p + 1 == points && !full
                                                       ? std::vector<std::uint8_t>{255, static_cast<std::uint8_t>(values + 1)}
                                                       : std::vector<std::uint8_t>{255};
            for (const std::uint8_t lie : lies) {
                Bytes bad = *reply;
                bad[at + 3] = lie;
                server.Serve(bad, bad.size() - wire::kReplyHeaderSize);
                duskel_data_item out = Sentinel();
                EXPECT_EQ(records::GetNextDataItem(server.client(), NoTexts(), scratch, out), QUVO_ERR_MALFORMED)
                    << "point " << p << " claims " << int{lie};
                EXPECT_TRUE(Untouched(out));
            }
            at += pointHead + values * valueSize;
        }
    }
}

// Items the encoder makes in every form, read as servers of each version would send them: the
// record made straight from the bytes equals the protocol item's conversion, and both decoders end
// at the same byte.
TEST(ClientItemDecode, EveryFormAndVersionGivesTheRecordOfTheProtocolItem)
{
    wire::Item full;
    full.ptime = 1234567.0;
    full.ptimeEnd = 1234577.0;
    full.samples = 3;
    full.historyByte = 9;
    full.segmentChanges = 1;
    full.layoutChanges = 2;
    full.breaks = -1;
    full.setEndFlag = 1;
    full.points.resize(4);
    full.points[0].statusBits = {1, 0, 1};
    full.points[0].toggles = {3, 0, -7};
    full.points[0].values = {{-0.0, 0, 0}, {std::numeric_limits<double>::quiet_NaN(), 5, 9}};
    full.points[2].values = {{1e300, 255, -1}};
    full.points[3].values.resize(255);
    full.messages.push_back({1234570.0, 4, TextMessage(u"Lid"), 0.0, 0});
    full.messages.push_back({1234571.0, 5, {}, 0.0, 0});
    wire::BatchRecord batch;
    batch.type = wire::kBatchStart;
    batch.actionedby = u"Op";
    batch.fieldDescs = {u"Lot"};
    batch.fieldValues = {u"7"};
    full.batches.push_back(batch);

    wire::Item compact;
    compact.ptime = 10.0;
    compact.points.resize(2);
    compact.points[0].values = {{1.5, 0, 0}, {2.5, 3, 0}};

    wire::Item empty;

    records::ItemScratch scratch;
    for (const wire::Item* item : {&full, &compact, &empty}) {
        Bytes reply(wire::kReplyHeaderSize);
        wire::ReplyWriter w(reply.data(), reply.size());
        wire::EncodeItem(w, *item, -1);
        const Bytes kept = w.Finish();
        const Bytes& whole = kept.empty() ? reply : kept;
        const auto payload = wire::ReplyPayload(whole);
        for (const int version : {256, 259, 260, 264, 265, 272}) {
            wire::ReplyCursor a(payload);
            wire::ReplyCursor b(payload);
            wire::Item decoded;
            duskel_data_item out = Sentinel();
            const bool ok = wire::DecodeItem(a, version, decoded);
            const int rc = records::DecodeDataItem(b, version, NoTexts(), scratch, out);
            ASSERT_EQ(rc, ok ? QUVO_OK : QUVO_ERR_MALFORMED) << "version " << version;
            if (!ok) {
                EXPECT_TRUE(Untouched(out));
                continue;
            }
            EXPECT_EQ(a.position(), b.position()) << "version " << version;
            duskel_data_item expected{};
            ASSERT_TRUE(records::FillDataItem(decoded, NoTexts(), expected));
            ExpectSameRecord(out, expected);
            records::FreeDataItem(out);
            records::FreeDataItem(expected);
        }
    }
}

namespace {

// The next item through `server` serving `reply`, checked against the protocol item alone: a
// record made for comparison would take and give back blocks itself.
duskel_data_item NextItemOf(CannedServer& server, records::ItemScratch& scratch, const Bytes& reply)
{
    server.Serve(reply, reply.size() - wire::kReplyHeaderSize);
    duskel_data_item d{};
    EXPECT_EQ(records::GetNextDataItem(server.client(), NoTexts(), scratch, d), QUVO_OK);
    wire::ReplyCursor in(PayloadOf(reply));
    wire::Item item;
    EXPECT_TRUE(wire::DecodeItem(in, wire::kServerVersion, item));
    EXPECT_EQ(d.num_points, item.points.size());
    for (std::size_t i = 0; i < std::min<std::size_t>(d.num_points, item.points.size()); ++i) {
        EXPECT_EQ(d.points[i].num_values, item.points[i].values.size());
        for (std::size_t k = 0; k < std::min<std::size_t>(d.points[i].num_values, item.points[i].values.size()); ++k) {
            EXPECT_EQ(Bits(d.points[i].values[k].value), Bits(item.points[i].values[k].value));
            EXPECT_EQ(d.points[i].values[k].status, item.points[i].values[k].status);
        }
    }
    EXPECT_EQ(static_cast<std::size_t>(d.num_messages), item.messages.size());
    return d;
}

}  // namespace

// The block of the item freed last serves the next item that fits, whichever thread freed it; a
// block the caller frees with free() is simply gone (the sanitizers see any double free or use
// after free).
TEST(ClientItemDecode, TheBlockFreedLastServesTheNextItemThatFits)
{
    const RealReplies& r = Replies();
    CannedServer server;
    records::ItemScratch scratch;
    const auto next = [&](const Bytes& reply) { return NextItemOf(server, scratch, reply); };

    duskel_data_item a = next(r.compact);
    duskel_item_point* const block = a.points;
    records::FreeDataItem(a);
    duskel_data_item b = next(r.full);
    EXPECT_EQ(b.points, block) << "same shape: the freed block again";

    // A larger item cannot take the kept block, which stays kept for a later one.
    Bytes big(wire::kReplyHeaderSize);
    {
        wire::Item item;
        item.points.resize(3);
        for (wire::ItemPoint& p : item.points) {
            p.values.resize(200);
        }
        wire::ReplyWriter w(big.data(), big.size());
        wire::EncodeItem(w, item, -1);
        big = w.Finish();
    }
    records::FreeDataItem(b);
    duskel_data_item c = next(big);
    EXPECT_NE(c.points, block);
    duskel_data_item d = next(r.withMessage);
    EXPECT_EQ(d.points, block);

    // The caller may free a block itself; it then never comes back.
    std::free(d.points);
    d.points = nullptr;
    d.num_points = 0;
    records::FreeDataItem(d);  // the messages
    records::FreeDataItem(c);  // kept now: the large block
    duskel_data_item e = next(r.compact);
    std::free(e.points);

    // Items freed on another thread: the last of them serves the next item here.
    std::vector<duskel_data_item> items;
    for (int i = 0; i < 4; ++i) {
        items.push_back(next(i % 2 == 0 ? r.compact : r.withMessage));
    }
    duskel_item_point* const last = items.back().points;
    std::thread([&items] {
        for (duskel_data_item& item : items) {
            records::FreeDataItem(item);
        }
    }).join();
    duskel_data_item f = next(r.full);
    EXPECT_EQ(f.points, last);
    records::FreeDataItem(f);
}

// A thread that frees the items another thread read keeps the block of the last one and passes
// the one before it on, so the reader finds them while that thread lives; the block it keeps goes
// on when it ends. The reader's own block comes before the ones passed on.
TEST(ClientItemDecode, BlocksFreedByAnotherThreadReachTheReaderWhileThatThreadLives)
{
    const RealReplies& r = Replies();
    CannedServer server;
    records::ItemScratch scratch;
    const auto next = [&](const Bytes& reply) { return NextItemOf(server, scratch, reply); };
    duskel_data_item first = next(r.compact);
    records::FreeDataItem(first);  // this thread's block now: the first of the three below takes it

    std::array<duskel_data_item, 3> read{next(r.compact), next(r.withMessage), next(r.full)};
    const std::array<duskel_item_point*, 3> blocks{read[0].points, read[1].points, read[2].points};
    std::promise<void> freed;
    std::promise<void> end;
    std::thread consumer([&] {
        for (duskel_data_item& item : read) {
            records::FreeDataItem(item);
        }
        freed.set_value();
        end.get_future().wait();
    });
    freed.get_future().wait();
    duskel_data_item d = next(r.compact);
    EXPECT_EQ(d.points, blocks[1]) << "passed on when the consumer freed the next item";
    end.set_value();
    consumer.join();

    records::FreeDataItem(d);
    duskel_data_item e = next(r.full);
    EXPECT_EQ(e.points, blocks[1]) << "this thread's own block first";
    duskel_data_item f = next(r.withMessage);
    EXPECT_EQ(f.points, blocks[2]) << "the consumer's last block, passed on at its end";
    records::FreeDataItem(e);
    records::FreeDataItem(f);
}

// An item freed while its thread ends, after the thread's kept block was handed on (here by the
// destructor of one of the caller's thread-locals), is handed on too: kept by the ending thread
// it would be lost (the leak check at exit sees it).
TEST(ClientItemDecode, AnItemFreedAsItsThreadEndsIsHandedOn)
{
    const RealReplies& r = Replies();
    CannedServer server;
    records::ItemScratch scratch;
    const auto next = [&](const Bytes& reply) { return NextItemOf(server, scratch, reply); };
    duskel_data_item early = next(r.compact);
    duskel_data_item late = next(r.compact);
    duskel_item_point* const lateBlock = late.points;
    duskel_data_item held = next(r.compact);  // leaves this thread without a block of its own

    std::thread([&early, &late] {
        struct FreeAtEnd {
            duskel_data_item* item;
            ~FreeAtEnd() { records::FreeDataItem(*item); }
        };
        // Made before the thread frees anything, so destroyed after the library's own end.
        thread_local FreeAtEnd atEnd{&late};
        records::FreeDataItem(early);
    }).join();

    duskel_data_item h = next(r.full);
    EXPECT_EQ(h.points, lateBlock);
    records::FreeDataItem(held);
    records::FreeDataItem(h);
}
