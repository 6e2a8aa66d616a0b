// The two ways an item reaches a C record: as reply bytes (TCP, and any transport that is not in
// process) and handed straight over by the in-process server. Both must give the same records,
// the same results and the same failures, item by item.
#include "api_loader.h"
#include "client_test_support.h"
#include "client/api_records.h"
#include "raw_message.h"
#include "same_item.h"
#include "server_test_support.h"

#include <array>
#include <bit>
#include <cmath>
#include <chrono>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <thread>

using namespace duskel;
using namespace duskel::clienttest;
using namespace duskel::servertest;
using duskel::apitest::Api;
using duskel::apitest::DuskelApi;
using duskel_test::ExpectSameItem;
using duskel_test::TextMessage;

namespace {

std::uint64_t Bits(double v)
{
    return std::bit_cast<std::uint64_t>(v);
}

// ---- Made-up items through both paths of the client, past every limit ----------------------

// A client whose in-process server answers the handshake and each item request with the items
// it is given, encoded as the request server encodes them. `direct` lets the client's item sink
// reach the encoder; otherwise the items travel as bytes.
class ItemServer {
public:
    explicit ItemServer(bool direct)
        : direct_(direct),
          client_([this](const std::uint8_t* request, std::size_t, std::uint8_t* reply, std::size_t capacity) {
              Answer(request, reply, capacity);
          })
    {
        EXPECT_TRUE(client_.alive());
    }

    QuvoClient& client() { return client_; }
    // The items are shared, not copied: some are large.
    void Serve(const std::vector<wire::Item>& items, int pointLimit)
    {
        items_ = &items;
        pointLimit_ = pointLimit;
        next_ = 0;
    }

private:
    void Answer(const std::uint8_t* request, std::uint8_t* reply, std::size_t capacity)
    {
        if (AnswerHandshake(request, reply, capacity) || request[wire::kReqLevel] != 2) {
            return;
        }
        const std::uint8_t opcode = request[wire::kReqOpcode];
        if (opcode == wire::op::kReread) {
            if (!wire::CopyKeptReply(kept_, reply, capacity)) {
                reply[wire::kRepStatus] = wire::status::kReplyTooLarge;
            }
            return;
        }
        if (opcode != wire::op::kNextItem && opcode != wire::op::kNextItems) {
            return;
        }
        const std::size_t wanted = opcode == wire::op::kNextItem ? 1 : wire::GetU16(request + wire::kReqArgs);
        const wire::ScopedItemSink bytesOnly(direct_ ? wire::ThreadItemSink() : nullptr);
        wire::ReplyWriter out(reply, capacity);
        std::size_t delivered = 0;
        for (; delivered < wanted && next_ < items_->size(); ++delivered) {
            wire::EncodeItem(out, (*items_)[next_++], pointLimit_);
        }
        if (delivered == 0) {
            out.SetStatus(wire::status::kEndForward);
        }
        out.SetResultU16(wire::kRepResults, static_cast<std::uint16_t>(delivered));
        kept_ = out.Finish();
    }

    bool direct_;
    const std::vector<wire::Item>* items_ = nullptr;
    int pointLimit_ = -1;
    std::size_t next_ = 0;
    std::vector<std::uint8_t> kept_;
    QuvoClientC client_;
};

wire::Item CompactItem(double ptime, std::size_t points)
{
    wire::Item item;
    item.ptime = ptime;
    item.ptimeEnd = ptime + 1000.75;
    item.samples = 1;
    item.historyByte = 3;
    item.points.resize(points);
    for (std::size_t p = 0; p < points; ++p) {
        item.points[p].statusBits = {static_cast<std::uint8_t>(p & 1), 0, 1};
        item.points[p].values = {{800.0 + static_cast<double>(p) / 7.0, static_cast<std::uint8_t>(p % 3), 0}};
    }
    return item;
}

struct MadeCase {
    const char* name;
    std::vector<wire::Item> items;
    int pointLimit;
    int bulk;  // 0: one item a call
};

std::vector<MadeCase> MadeCases()
{
    std::vector<MadeCase> cases;
    // Times as a time field rounds them: fractions, a small negative time, a huge one.
    cases.push_back({"compact items and their times",
                     {CompactItem(1234.7, 3), CompactItem(-5.5, 3), CompactItem(-33554432.9, 2),
                      CompactItem(std::numeric_limits<double>::infinity(), 1), CompactItem(1e20, 1)},
                     -1,
                     0});

    wire::Item full = CompactItem(5000.25, 4);
    full.segmentChanges = 1;
    full.sliceGaps = 2;
    full.breaks = -1;
    full.setEndFlag = 1;
    full.points[0].toggles = {3, 0, -7};
    full.points[1].values = {{-0.0, 0, 4}, {std::numeric_limits<double>::quiet_NaN(), 5, 9}};
    full.messages.push_back({5000.9, 4, TextMessage(u"Lid"), 0.0, 0});
    full.messages.push_back({-0.5, 5, {}, 0.0, 0});
    wire::BatchRecord batch;
    batch.type = wire::kBatchStart;
    batch.actionedby = u"Op";
    batch.fieldDescs = {u"Lot"};
    batch.fieldValues = {u"7"};
    full.batches.push_back(batch);
    cases.push_back({"full items with messages and batches", {full, CompactItem(6000, 4), full}, -1, 2});

    // A point counter beyond the point limit still asks for the full form.
    wire::Item hidden = CompactItem(7000, 5);
    hidden.points[4].values[0].statusChanges = 2;
    cases.push_back({"a counter beyond the point limit", {hidden, hidden}, 2, 0});

    wire::Item wide = CompactItem(8000, 65536);
    cases.push_back({"65536 points travel as 65535", {wide}, -1, 0});
    cases.push_back({"a point limit of 0", {wide}, 0, 1});

    wire::Item deep = CompactItem(9000, 3);
    deep.points[1].values.resize(300, {1.25, 0, 0});
    deep.points[2].toggles = {0, 1, 0};
    cases.push_back({"300 values travel as 255", {deep, deep}, -1, 3});

    // 7,500 points of 255 values are more bytes than a reply can carry.
    wire::Item huge = CompactItem(10000, 7500);
    for (wire::ItemPoint& p : huge.points) {
        p.values.resize(255, {2.5, 0, 0});
    }
    cases.push_back({"an item past the reply limit", {huge}, -1, 0});
    cases.push_back({"items past the reply limit in one bulk reply", {CompactItem(1, 2), huge}, -1, 4});
    return cases;
}

}  // namespace

// The in-process path gives times as a time field carries them, without the field.
TEST(ItemPaths, TheTimeOfTheShortcutIsTheTimeOfTheField)
{
    std::vector<double> times{0.0, -0.0, 0.4, -0.4, 1234.7, -5.5, 16777215.9, 16777216.0, -16777216.0, -16777217.5,
                              -33554432.9, 3.6e13, -3.6e13, 36028797018963960.0, 36028797018963968.0,
                              36028797018963976.0, 1e300, -1e300,
                              std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::denorm_min()};
    std::uint64_t state = 0x9E3779B97F4A7C15ULL;
    for (int i = 0; i < 20000; ++i) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        const double scale = std::ldexp(1.0, static_cast<int>(state % 80));
        times.push_back((static_cast<double>(state >> 11) / 9007199254740992.0 - 0.5) * scale);
    }
    for (const double t : times) {
        std::uint8_t field[wire::kTimeFieldSize];
        wire::PutTimeField(field, t);
        ASSERT_EQ(Bits(wire::TimeFieldValue(t)), Bits(wire::GetTimeField(field))) << t;
    }
}

TEST(ItemPaths, MadeUpItemsGiveTheSameRecordsOnBothPaths)
{
    for (const MadeCase& c : MadeCases()) {
        SCOPED_TRACE(c.name);
        ItemServer bytes(false);
        ItemServer direct(true);
        bytes.Serve(c.items, c.pointLimit);
        direct.Serve(c.items, c.pointLimit);
        records::ItemScratch scratchA;
        records::ItemScratch scratchB;
        for (int call = 0; call < 8; ++call) {
            const std::string where = std::string(c.name) + ", call " + std::to_string(call);
            if (c.bulk == 0) {
                duskel_data_item a{};
                duskel_data_item b{};
                const int ra = records::GetNextDataItem(bytes.client(), NoTexts(), scratchA, a);
                const int rb = records::GetNextDataItem(direct.client(), NoTexts(), scratchB, b);
                ASSERT_EQ(ra, rb) << where;
                if (ra != QUVO_OK) {
                    break;
                }
                ExpectSameItem(a, b, where);
                records::FreeDataItem(a);
                records::FreeDataItem(b);
                continue;
            }
            std::vector<duskel_data_item> a(static_cast<std::size_t>(c.bulk));
            std::vector<duskel_data_item> b(static_cast<std::size_t>(c.bulk));
            const auto n = static_cast<std::uint16_t>(c.bulk);
            const int na = records::GetNextDataItems(bytes.client(), NoTexts(), scratchA, a.data(), n);
            const int nb = records::GetNextDataItems(direct.client(), NoTexts(), scratchB, b.data(), n);
            ASSERT_EQ(na, nb) << where;
            if (na <= 0) {
                break;
            }
            for (int i = 0; i < na; ++i) {
                ExpectSameItem(a[static_cast<std::size_t>(i)], b[static_cast<std::size_t>(i)],
                               where + ", item " + std::to_string(i));
                records::FreeDataItem(a[static_cast<std::size_t>(i)]);
                records::FreeDataItem(b[static_cast<std::size_t>(i)]);
            }
        }
    }
}

// ---- The real server: an in-process handle against a TCP handle of the same library --------

namespace {

// Three files of 40 samples of four points: value statuses now and then (counters), point
// status bits that change every nine samples and stay between (compact items whose bits are not
// the last compact item's), messages, a break and a batch, so that items of both forms and every
// counter come along.
void WriteMixedGroup(const std::string& folder, std::uint32_t inst1)
{
    GroupSpec spec;
    spec.inst1 = inst1;
    spec.points = 4;
    std::uint64_t start = spec.startTix;
    int k = 0;
    const std::vector<std::uint8_t> statuses{0, 0, 0, 0, 0, 2, 0, 9};
    const auto state = [&](int at) {
        qw::State s = GroupState(spec, at, statuses);
        for (int p = 0; p < spec.points; ++p) {
            s.pointStatus.push_back(static_cast<std::uint8_t>((at / 9 + p) % 8));
        }
        return s;
    };
    for (std::uint32_t f = 0; f < 3; ++f) {
        qw::Writer w(GroupOptions(spec, start));
        w.Begin(state(k++));
        for (int i = 0; i < 40; ++i, ++k) {
            if (i == 7) {
                w.Message(TextMessage(u"Door open"), 3);
            }
            if (i == 12 && f == 1) {
                w.Break();
            }
            if (i == 20 && f == 0) {
                w.BatchStart(w.Time(), u"Ann", {{u"Lot", u"A-17"}});
            }
            if (i == 30 && f == 2) {
                w.BatchEnd(w.Time(), u"Ann");
            }
            w.Sample(state(k));
        }
        w.Finish();
        EXPECT_TRUE(w.Save(folder + "/" + qw::FileName("T", spec.inst1, 0, spec.group, f)));
        start = w.AbsTime() + spec.interval;
    }
}

struct ReadCase {
    const char* name;
    duskel_direction direction;
    int bulk;  // 0: duskel_get_next_item
    double interval;
    duskel_trace_mode trace;
    int maxPoints;
};

const ReadCase kReadCases[] = {
    {"forward, one item a call", DUSKEL_FORWARD, 0, 0.0, DUSKEL_TRACE_VALUES, 512},
    {"backward, one item a call", DUSKEL_BACKWARD, 0, 0.0, DUSKEL_TRACE_VALUES, 512},
    {"forward in sevens", DUSKEL_FORWARD, 7, 0.0, DUSKEL_TRACE_VALUES, 512},
    {"backward in fives", DUSKEL_BACKWARD, 5, 0.0, DUSKEL_TRACE_VALUES, 512},
    {"forward, 2.5 s intervals", DUSKEL_FORWARD, 0, 2500.0, DUSKEL_TRACE_VALUES, 512},
    {"backward, 3 s intervals in threes", DUSKEL_BACKWARD, 3, 3000.0, DUSKEL_TRACE_VALUES, 512},
    {"forward minimum and maximum", DUSKEL_FORWARD, 4, 4000.0, DUSKEL_TRACE_MINMAX, 512},
    {"backward minimum and maximum", DUSKEL_BACKWARD, 0, 4000.0, DUSKEL_TRACE_MINMAX, 512},
    {"forward, two points", DUSKEL_FORWARD, 9, 0.0, DUSKEL_TRACE_VALUES, 2},
    {"backward, every point", DUSKEL_BACKWARD, 0, 0.0, DUSKEL_TRACE_VALUES, -1},
    {"forward, no points", DUSKEL_FORWARD, 0, 0.0, DUSKEL_TRACE_VALUES, 0},
};

// Opens `group` on a handle and stands at the first item of the direction.
void Start(void* h, const std::string& folder, std::uint32_t inst1, const ReadCase& c)
{
    const DuskelApi& a = Api();
    ASSERT_EQ(a.duskel_set_directory(h, folder.c_str()), 0);
    ASSERT_EQ(a.duskel_set_instrument_number(h, inst1), 0);
    ASSERT_EQ(a.duskel_open(h, 1, 0, c.maxPoints, 0), 0);
    ASSERT_EQ(a.duskel_set_direction(h, c.direction), 0);
    ASSERT_EQ(a.duskel_set_interval(h, c.interval), 0);
    // Asked for by its name in every case: the values mode is the one the server reads samples
    // in, not its mode 0, which reads messages or batches.
    ASSERT_EQ(a.duskel_set_trace_mode(h, c.trace), 0);
    ASSERT_EQ(a.duskel_set_message_mode(h, DUSKEL_MESSAGES_NEWEST_100), 0);
    double edge = 0;
    if (c.direction == DUSKEL_FORWARD) {
        ASSERT_EQ(a.duskel_set_ptime_earliest(h, &edge), 0);
    } else {
        ASSERT_EQ(a.duskel_set_ptime_latest(h, &edge), 0);
    }
}

// An in-process handle and a TCP handle (to `address`) of instrument 0x1234 in `folder`, both
// opened on case `c` by Start when both could be made; each is freed, with result 0, at the end
// of the scope.
struct HandlePair {
    HandlePair(const std::string& address, const std::string& folder, const ReadCase& c)
        : local(Api().duskel_new_duskel(nullptr)), remote(Api().duskel_new_duskel(address.c_str()))
    {
        if (local != nullptr && remote != nullptr) {
            Start(local, folder, 0x1234, c);
            Start(remote, folder, 0x1234, c);
        }
    }
    ~HandlePair()
    {
        if (local != nullptr) {
            EXPECT_EQ(Api().duskel_free_duskel(local), 0);
        }
        if (remote != nullptr) {
            EXPECT_EQ(Api().duskel_free_duskel(remote), 0);
        }
    }
    HandlePair(const HandlePair&) = delete;
    HandlePair& operator=(const HandlePair&) = delete;

    void* const local;
    void* const remote;
};

// Reads both handles call by call to the end (or past the first failure) and compares results
// and records; the number of items read.
std::size_t CompareReads(void* local, void* remote, const ReadCase& c)
{
    const DuskelApi& a = Api();
    std::size_t items = 0;
    for (int call = 0; call < 1000; ++call) {
        const std::string where = std::string(c.name) + ", call " + std::to_string(call);
        if (c.bulk == 0) {
            duskel_data_item x{};
            duskel_data_item y{};
            const int rx = a.duskel_get_next_item(local, &x);
            const int ry = a.duskel_get_next_item(remote, &y);
            EXPECT_EQ(rx, ry) << where;
            if (rx != 0 || ry != 0) {
                if (rx == ry) {
                    // Another call of each after a failure or the end: the same answer again.
                    const int again = a.duskel_get_next_item(local, &x);
                    EXPECT_EQ(again, a.duskel_get_next_item(remote, &y)) << where << ", again";
                    if (again == 0) {
                        ExpectSameItem(x, y, where + ", again");
                        a.duskel_free_item(local, &x);
                        a.duskel_free_item(remote, &y);
                    }
                }
                return items;
            }
            ExpectSameItem(x, y, where);
            a.duskel_free_item(local, &x);
            a.duskel_free_item(remote, &y);
            ++items;
            continue;
        }
        std::vector<duskel_data_item> x(static_cast<std::size_t>(c.bulk));
        std::vector<duskel_data_item> y(static_cast<std::size_t>(c.bulk));
        const int nx = a.duskel_get_next_items(local, x.data(), c.bulk);
        const int ny = a.duskel_get_next_items(remote, y.data(), c.bulk);
        EXPECT_EQ(nx, ny) << where;
        if (nx != ny || nx <= 0) {
            if (nx == ny) {
                // Another call of each after a failure or the end: the same answer again.
                const int again = a.duskel_get_next_items(local, x.data(), c.bulk);
                EXPECT_EQ(again, a.duskel_get_next_items(remote, y.data(), c.bulk)) << where << ", again";
                for (int i = 0; i < again; ++i) {
                    ExpectSameItem(x[static_cast<std::size_t>(i)], y[static_cast<std::size_t>(i)], where + ", again");
                }
                if (again > 0) {
                    a.duskel_free_items(local, x.data(), again);
                    a.duskel_free_items(remote, y.data(), again);
                }
            }
            return items;
        }
        for (int i = 0; i < nx; ++i) {
            ExpectSameItem(x[static_cast<std::size_t>(i)], y[static_cast<std::size_t>(i)],
                           where + ", item " + std::to_string(i));
        }
        a.duskel_free_items(local, x.data(), nx);
        a.duskel_free_items(remote, y.data(), ny);
        items += static_cast<std::size_t>(nx);
    }
    return items;
}

}  // namespace

TEST(ItemPaths, AnInProcessHandleReadsWhatATcpHandleReads)
{
    const DuskelApi& a = Api();
    ASSERT_NE(a.library, nullptr) << a.error;
    ScratchFolder folder;
    WriteMixedGroup(folder.Path(), 0x1234);
    RunningListener listener;
    ASSERT_FALSE(listener.Address().empty());
    for (const ReadCase& c : kReadCases) {
        SCOPED_TRACE(c.name);
        const HandlePair pair(listener.Address(), folder.Path(), c);
        ASSERT_NE(pair.local, nullptr);
        ASSERT_NE(pair.remote, nullptr);
        void* const local = pair.local;
        void* const remote = pair.remote;
        const std::size_t items = CompareReads(local, remote, c);
        EXPECT_GT(items, c.interval == 0 ? 100u : 10u) << "the read reached the end";
    }
}

TEST(ItemPaths, ADamagedRecordFailsAtTheSameCallOnBothPaths)
{
    const DuskelApi& a = Api();
    ASSERT_NE(a.library, nullptr) << a.error;
    ScratchFolder folder;
    WriteDamagedGroup(folder.Path(), 0x1234);
    RunningListener listener;
    ASSERT_FALSE(listener.Address().empty());
    for (const ReadCase& c : {ReadCase{"forward in eights", DUSKEL_FORWARD, 8, 0.0, DUSKEL_TRACE_VALUES, 512},
                              ReadCase{"forward, one item a call", DUSKEL_FORWARD, 0, 0.0, DUSKEL_TRACE_VALUES, 512},
                              ReadCase{"forward, 2 s intervals in threes", DUSKEL_FORWARD, 3, 2000.0,
                                       DUSKEL_TRACE_VALUES, 512}}) {
        SCOPED_TRACE(c.name);
        const HandlePair pair(listener.Address(), folder.Path(), c);
        ASSERT_NE(pair.local, nullptr);
        ASSERT_NE(pair.remote, nullptr);
        void* const local = pair.local;
        void* const remote = pair.remote;
        const std::size_t items = CompareReads(local, remote, c);
        EXPECT_GT(items, 0u) << "the items before the damaged record were read";
        EXPECT_LT(items, 20u) << "the damaged record stopped the read";
    }
}

// In-process bulk reads take the item blocks that earlier bulk reads of any handle freed. Reads
// of different point subsets and directions follow one another, each from a random position and
// in requests of random sizes, so that requests meet blocks of other shapes. Every item must equal
// what the same request over TCP gives (the listener serves one connection at a time, so one pair
// of handles reads at a time).
TEST(ItemPaths, BulkReadsOfMixedShapesFromRandomPositionsMatchTcpItemByItem)
{
    const DuskelApi& a = Api();
    ASSERT_NE(a.library, nullptr) << a.error;
    ScratchFolder folder;
    WriteMixedGroup(folder.Path(), 0x1234);
    RunningListener listener;
    ASSERT_FALSE(listener.Address().empty());
    const ReadCase shapes[] = {
        {"forward, two points", DUSKEL_FORWARD, 1, 0.0, DUSKEL_TRACE_VALUES, 2},
        {"backward, every point", DUSKEL_BACKWARD, 1, 0.0, DUSKEL_TRACE_VALUES, -1},
        {"forward, every point", DUSKEL_FORWARD, 1, 0.0, DUSKEL_TRACE_VALUES, 512},
        {"backward, one point", DUSKEL_BACKWARD, 1, 0.0, DUSKEL_TRACE_VALUES, 1},
        {"forward, 1.5 s intervals, three points", DUSKEL_FORWARD, 1, 1500.0, DUSKEL_TRACE_VALUES, 3},
    };
    std::mt19937 random(58);
    std::uniform_int_distribution<int> size(1, 23);
    std::size_t total = 0;
    for (int read = 0; read < 15; ++read) {
        const ReadCase& c = shapes[static_cast<std::size_t>(read) % std::size(shapes)];
        const HandlePair pair(listener.Address(), folder.Path(), c);
        ASSERT_NE(pair.local, nullptr);
        ASSERT_NE(pair.remote, nullptr);
        void* const local = pair.local;
        void* const remote = pair.remote;
        // A random position between the first and the last item.
        double first = 0;
        double last = 0;
        ASSERT_EQ(a.duskel_get_ptime_earliest(local, &first), 0);
        ASSERT_EQ(a.duskel_get_ptime_latest(local, &last), 0);
        const double at = first + std::floor(std::uniform_real_distribution<double>(0.0, 1.0)(random) * (last - first));
        int segments = 0;
        const int placed = a.duskel_set_ptime(local, at, &segments);
        ASSERT_EQ(placed, a.duskel_set_ptime(remote, at, &segments)) << c.name;
        std::size_t items = 0;
        for (int n = 1; n > 0 && items < 400;) {
            const int bulk = size(random);
            const std::string where = std::string(c.name) + ", read " + std::to_string(read) + ", item " +
                                      std::to_string(items) + ", request of " + std::to_string(bulk);
            std::vector<duskel_data_item> x(static_cast<std::size_t>(bulk));
            std::vector<duskel_data_item> y(static_cast<std::size_t>(bulk));
            n = a.duskel_get_next_items(local, x.data(), bulk);
            ASSERT_EQ(n, a.duskel_get_next_items(remote, y.data(), bulk)) << where;
            for (int i = 0; i < n; ++i) {
                ExpectSameItem(x[static_cast<std::size_t>(i)], y[static_cast<std::size_t>(i)],
                               where + " #" + std::to_string(i));
            }
            if (n > 0) {
                a.duskel_free_items(local, x.data(), n);
                a.duskel_free_items(remote, y.data(), n);
                items += static_cast<std::size_t>(n);
            }
        }
        total += items;
    }
    EXPECT_GT(total, 300u);
}

namespace {

// One random group: the samples written (what the reader must give back for each) and how it
// was spoiled.
struct RandomGroup {
    struct Sample {
        std::vector<std::vector<double>> values;          // per point, as the reader gives them back
        std::vector<std::vector<std::uint8_t>> statuses;  // per point
        std::vector<std::uint8_t> pointStatus;
    };
    std::vector<Sample> written;
    int points = 0;
    bool spoiled = false;  // a flipped byte or a cut file ends the read early
};

// Three files of one random layout: one value format for every point (the decoder's fast path)
// or a mix of float and double widths, one or two values a point, value offsets; values that
// wander or stand still, and now and then a value or point status change. `spoil` 1 flips a byte among the middle file's samples, 2 cuts the
// last file inside its samples (still being written).
RandomGroup WriteRandomGroup(const std::string& folder, std::uint32_t inst1, int spoil, std::mt19937& random)
{
    std::uniform_int_distribution<int> pick(0, 99);
    RandomGroup g;
    GroupSpec spec;
    spec.inst1 = inst1;
    spec.points = 1 + pick(random) % 12;
    g.points = spec.points;
    std::vector<qw::Point> points;
    const bool uniform = pick(random) < 60;
    const bool allDoubles = pick(random) < 40;
    const int uniformWidth = allDoubles ? 4 + pick(random) % 5 : 2 + pick(random) % 3;
    for (int p = 0; p < spec.points; ++p) {
        qw::Point point;
        point.number = static_cast<std::uint16_t>(p + 1);
        point.doubles = uniform ? allDoubles : pick(random) < 50;
        point.width = static_cast<std::uint8_t>(uniform ? uniformWidth : (point.doubles ? 4 + pick(random) % 5 : 2 + pick(random) % 3));
        point.twoValues = pick(random) < 30;
        point.offset = pick(random) < 50 ? 0.0 : 0.25 * pick(random);
        point.descriptor = u"P" + std::u16string(1, static_cast<char16_t>(u'A' + p));
        points.push_back(point);
    }
    std::uint64_t start = spec.startTix;
    for (std::uint32_t f = 0; f < 3; ++f) {
        std::size_t values = 0;
        for (const qw::Point& p : points) {
            values += static_cast<std::size_t>(p.ValueCount());
        }
        qw::State state;
        state.values.assign(values, 700.0);
        state.valueStatus.assign(values, 0);
        state.pointStatus.assign(points.size(), 0);
        const auto step = [&]() {
            for (double& v : state.values) {
                if (pick(random) < 70) {
                    v += (pick(random) - 50) / 8.0;
                }
            }
            if (pick(random) < 6) {
                state.valueStatus[static_cast<std::size_t>(pick(random)) % values] = static_cast<std::uint8_t>(pick(random) % 4);
            }
            if (pick(random) < 4) {
                state.pointStatus[static_cast<std::size_t>(pick(random)) % points.size()] = static_cast<std::uint8_t>(pick(random) % 8);
            }
        };
        qw::Options o = GroupOptions(spec, start);
        o.points = points;
        o.samplesPerBlock = 5 + pick(random) % 40;
        qw::Writer w(o);
        step();
        w.Begin(state);
        const int samples = 30 + pick(random) % 40;
        std::size_t cutAt = 0;
        for (int i = 0; i < samples; ++i) {
            step();
            w.Sample(state);
            RandomGroup::Sample stored;
            std::size_t v = 0;
            for (const qw::Point& point : points) {
                stored.values.emplace_back();
                stored.statuses.emplace_back();
                for (int k = 0; k < point.ValueCount(); ++k, ++v) {
                    stored.values.back().push_back(w.Stored(v, state.values[v]));
                    stored.statuses.back().push_back(state.valueStatus[v]);
                }
            }
            stored.pointStatus = state.pointStatus;
            g.written.push_back(stored);
            if (i == samples / 2) {
                cutAt = w.Bytes().size();
            }
        }
        const bool last = f == 2;
        if (!(last && spoil == 2)) {
            w.Finish();
        }
        std::vector<std::uint8_t> bytes = w.Bytes();
        if (f == 1 && spoil == 1) {
            bytes[cutAt + 3] ^= 0x5A;
            g.spoiled = true;
        }
        if (last && spoil == 2) {
            bytes.resize(cutAt + 1 + static_cast<std::size_t>(pick(random)) % (bytes.size() - cutAt - 1));
            g.spoiled = true;
        }
        const std::string path = folder + "/" + qw::FileName("T", spec.inst1, 0, spec.group, f);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                   static_cast<std::streamsize>(bytes.size()));
        start = w.AbsTime() + spec.interval;
    }
    return g;
}

// The item holds sample `s` as written, as far as `maxPoints` lets points travel: every value,
// its status and the point status bits.
void ExpectWrittenSample(const duskel_data_item& item, const RandomGroup::Sample& s, int maxPoints,
                         const std::string& where)
{
    SCOPED_TRACE(where);
    ASSERT_EQ(item.num_points, std::min<std::size_t>(s.pointStatus.size(), static_cast<std::size_t>(maxPoints)));
    for (std::size_t p = 0; p < item.num_points; ++p) {
        const duskel_item_point& point = item.points[p];
        EXPECT_EQ(point.status_bit1, s.pointStatus[p] & 1) << "point " << p;
        EXPECT_EQ(point.status_bit2, (s.pointStatus[p] >> 1) & 1) << "point " << p;
        EXPECT_EQ(point.status_bit3, (s.pointStatus[p] >> 2) & 1) << "point " << p;
        ASSERT_EQ(point.num_values, s.values[p].size()) << "point " << p;
        for (std::size_t k = 0; k < point.num_values; ++k) {
            EXPECT_EQ(Bits(point.values[k].value), Bits(s.values[p][k])) << "point " << p << " value " << k;
            EXPECT_EQ(point.values[k].status, s.statuses[p][k]) << "point " << p << " value " << k;
        }
    }
}

}  // namespace

// Random layouts (one value format for all points, or mixed), damaged and cut files, every point
// or only the first few: an in-process handle reading
// in bulk requests of random sizes gives item for item what a TCP handle gives one item a call,
// and both give back the samples as they were written, up to where a damage or a cut ends the
// read.
TEST(ItemPaths, RandomLayoutsAndSpoiledFilesReadAsWrittenOnBothPaths)
{
    const DuskelApi& a = Api();
    ASSERT_NE(a.library, nullptr) << a.error;
    RunningListener listener;
    ASSERT_FALSE(listener.Address().empty());
    std::mt19937 random(5858);
    std::uniform_int_distribution<int> size(1, 40);
    for (int round = 0; round < 12; ++round) {
        const std::string name = "round " + std::to_string(round);
        SCOPED_TRACE(name);
        ScratchFolder folder;
        const RandomGroup g = WriteRandomGroup(folder.Path(), 0x1234, round % 3, random);
        const int maxPoints = round % 4 == 3 ? 1 + static_cast<int>(random() % static_cast<unsigned>(g.points)) : 512;
        const ReadCase c{"forward", DUSKEL_FORWARD, 1, 0.0, DUSKEL_TRACE_VALUES, maxPoints};
        const HandlePair pair(listener.Address(), folder.Path(), c);
        ASSERT_NE(pair.local, nullptr);
        ASSERT_NE(pair.remote, nullptr);
        void* const local = pair.local;
        void* const remote = pair.remote;
        std::size_t items = 0;
        for (int n = 1; n > 0;) {
            const int bulk = size(random);
            std::vector<duskel_data_item> x(static_cast<std::size_t>(bulk));
            n = a.duskel_get_next_items(local, x.data(), bulk);
            for (int i = 0; i < std::max(n, 0); ++i, ++items) {
                const std::string where = name + ", item " + std::to_string(items);
                duskel_data_item y{};
                ASSERT_EQ(a.duskel_get_next_item(remote, &y), 0) << where;
                ExpectSameItem(x[static_cast<std::size_t>(i)], y, where);
                a.duskel_free_item(remote, &y);
                ASSERT_LT(items, g.written.size()) << where;
                ExpectWrittenSample(x[static_cast<std::size_t>(i)], g.written[items], maxPoints, where);
            }
            if (n > 0) {
                a.duskel_free_items(local, x.data(), n);
            }
        }
        // The TCP handle has no item left either.
        duskel_data_item y{};
        const bool remoteEnded = a.duskel_get_next_item(remote, &y) != 0;
        if (!remoteEnded) {
            a.duskel_free_item(remote, &y);
        }
        EXPECT_TRUE(remoteEnded);
        if (g.spoiled) {
            EXPECT_LT(items, g.written.size());
            EXPECT_GT(items, 0u);
        } else {
            EXPECT_EQ(items, g.written.size());
        }
    }
}
