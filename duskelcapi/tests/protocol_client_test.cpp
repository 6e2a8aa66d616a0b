// Tests of the client: handshake, re-read of large replies, marshalling bytes and version gates,
// in process through a fake request entry and over TCP against a loopback test server.
#include "client/quvo_client.h"
#include "protocol/diagnostics.h"
#include "protocol/framing.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace duskel;
using namespace duskel::wire;
using Bytes = std::vector<std::uint8_t>;

// ---- Diagnostics capture ----------------------------------------------------------------------

std::mutex g_diagMutex;
// Global because the sink is a free function with no object to write to. Each access takes
// g_diagMutex.
std::string g_diag;

// Adds no line end of its own: the "\n" in the expected texts comes from the client. The text is
// copied, so the view need not outlive the call.
void CaptureDiagnostic(std::string_view line)
{
    std::lock_guard lock(g_diagMutex);
    g_diag.append(line);
}

// Redirects diagnostics for the length of a scope. Tests declare it before the client, so it is
// destroyed last and also covers what the client reports while closing. The buffer is shared and
// cleared on construction, so a nested capture would wipe the outer one's text.
class DiagnosticCapture {
public:
    DiagnosticCapture()
    {
        std::lock_guard lock(g_diagMutex);
        g_diag.clear();
        previous_ = SetDiagnosticSink(&CaptureDiagnostic);
    }
    ~DiagnosticCapture() { SetDiagnosticSink(previous_); }
    std::string text() const
    {
        std::lock_guard lock(g_diagMutex);
        return g_diag;
    }

private:
    DiagnosticSink previous_;
};

// ---- A fake request server --------------------------------------------------------------------

// Answers the handshake like the real server and hands context requests (other than the ping)
// to `context`. Keeps every request it saw. Thread-safe, so a TCP test server can run it.
class FakeServer {
public:
    using ContextHandler = std::function<void(const Bytes& request, ReplyWriter& out)>;

    // Read when the version request arrives, so a test has to change it before it constructs the
    // client.
    int version = kServerVersion;
    std::uint8_t versionStatus = 0;
    std::uint32_t nextContextId = 0x11223344;
    // Runs while Serve holds mutex_, so a handler must not call requests(), last() or count():
    // they lock the same non-recursive mutex. When it is empty or writes nothing, the reply has
    // the default status and no payload.
    ContextHandler context;

    // Plays one request and reply exchange. Each request is recorded first, re-reads included, so
    // the counts in the tests cover them too. Any request other than a re-read replaces the kept
    // reply, so a re-read can fetch just the reply of the request right before it.
    void Serve(const std::uint8_t* request, std::size_t size, std::uint8_t* reply, std::size_t capacity)
    {
        std::lock_guard lock(mutex_);
        const Bytes req(request, request + size);
        requests_.push_back(req);
        const RequestHeader h = ReadRequestHeader(request);
        // Handled before kept_ is cleared below, because the re-read needs what the previous
        // request left there.
        if (h.level == 2 && h.opcode == op::kReread) {
            // Clears the 16-byte reply header first, so a refused re-read still returns a defined
            // header with just the status byte set.
            std::fill_n(reply, std::min<std::size_t>(capacity, 16), std::uint8_t{0});
            if (kept_.empty() || !CopyKeptReply(kept_, reply, capacity)) {
                reply[3] = status::kBadRequest;
            }
            // A kept reply is given out once. A second re-read in a row finds nothing and gets
            // kBadRequest.
            kept_.clear();
            return;
        }
        kept_.clear();
        ReplyWriter out(reply, capacity);
        if (h.level == 0 && h.opcode == control::kVersion) {
            out.SetResultU16(4, static_cast<std::uint16_t>(version));
            out.SetStatus(versionStatus);
        } else if (h.level == 1 && h.opcode == server::kNewContext) {
            // Counting up gives clients on the same fake different ids, starting with kFirstId.
            out.SetResultU32(4, nextContextId++);
        } else if (h.level == 2 && h.opcode != op::kPing && context) {
            // The ping is kept away from the handler, so a test whose handler answers everything
            // with a large payload does not disturb the handshake.
            context(req, out);
        }
        // What Finish returns is held for a re-read that may follow.
        kept_ = out.Finish();
    }

    // The returned function refers to this object. The client uses it once more in its destructor
    // to close its context, so the fake has to be declared before the client.
    RequestEntry Entry()
    {
        return [this](const std::uint8_t* r, std::size_t n, std::uint8_t* reply, std::size_t cap) {
            Serve(r, n, reply, cap);
        };
    }

    // Returns a copy made under the lock, since a server thread may still be adding requests.
    std::vector<Bytes> requests() const
    {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    Bytes last() const
    {
        std::lock_guard lock(mutex_);
        return requests_.empty() ? Bytes{} : requests_.back();
    }
    std::size_t count() const
    {
        std::lock_guard lock(mutex_);
        return requests_.size();
    }

private:
    mutable std::mutex mutex_;
    std::vector<Bytes> requests_;
    Bytes kept_;
};

// Builds the 32 bytes of a request without payload: a 24-bit payload length, the client kind 2,
// the level at byte 8, the opcode at 9, the context id at 10 to 13 and the arguments from 14. That
// leaves room for at most 18 argument bytes, as the copy does not check.
Bytes Header(std::uint8_t level, std::uint8_t opcode, std::uint32_t contextId, Bytes args = {})
{
    Bytes h = {0, 0, 0, 2, 0, 0, 0, 0, level, opcode};
    h.resize(32, 0);
    PutU32(&h[10], contextId);
    std::copy(args.begin(), args.end(), h.begin() + 14);
    return h;
}

// Has to match the starting value of FakeServer::nextContextId.
constexpr std::uint32_t kFirstId = 0x11223344;

TEST(ProtocolClientInProcess, HandshakeSendsItsFiveRequestsAndDestructionClosesTheContext)
{
    FakeServer fake;
    {
        QuvoClientC client(fake.Entry());
        EXPECT_TRUE(client.alive());
        EXPECT_EQ(client.serverVersion(), 272);
        EXPECT_EQ(client.contextId(), kFirstId);
        // The first four requests go out before the client has a context and carry id 0. The fifth
        // is the first to use the id it was given.
        const std::vector<Bytes> expected = {
            Header(0, 16, 0), Header(0, 17, 0), Header(1, 1, 0), Header(1, 16, 0), Header(2, 1, kFirstId)};
        EXPECT_EQ(fake.requests(), expected);
    }
    EXPECT_EQ(fake.count(), 6U);
    // The sixth request comes from the destructor. It is a level 1 request, so the id being closed
    // travels in the arguments while the header's own id field stays 0.
    EXPECT_EQ(fake.last(), Header(1, 17, 0, {0x11, 0x22, 0x33, 0x44}));
}

TEST(ProtocolClientInProcess, TwoClientsGetTheirOwnContexts)
{
    FakeServer fake;
    QuvoClientC a(fake.Entry());
    QuvoClientC b(fake.Entry());
    EXPECT_NE(a.contextId(), b.contextId());
    ASSERT_EQ(b.Close(), 0);
    // Close has to name the context of the client it was called on: with two clients open, the id
    // at byte 10 must be b's.
    EXPECT_EQ(GetU32(&fake.last()[10]), b.contextId());
}

TEST(ProtocolClientInProcess, NewerServerLeavesTheClientNotAliveAndSaysWhy)
{
    DiagnosticCapture diag;
    FakeServer fake;
    // One above 272, the version the client compares against, so this is the smallest version that
    // is refused.
    fake.version = 273;
    QuvoClientC client(fake.Entry());
    EXPECT_FALSE(client.alive());
    EXPECT_EQ(client.serverVersion(), 273);
    EXPECT_EQ(diag.text(), "QUVO Target version too high: 273 vs 272\n");
    // Taken after the failed handshake. A client that is not alive answers by itself, so the count
    // must not move.
    const std::size_t sent = fake.count();
    EXPECT_EQ(client.SetDirectory("/data"), status::kConnectionLost);
    EXPECT_EQ(fake.count(), sent);
}

TEST(ProtocolClientInProcess, FailedVersionRequestIsReported)
{
    DiagnosticCapture diag;
    FakeServer fake;
    fake.versionStatus = status::kBadRequest;
    QuvoClientC client(fake.Entry());
    EXPECT_FALSE(client.alive());
    EXPECT_EQ(diag.text(), "QUVO Failed to get target version: 3\n");
}

TEST(ProtocolClientInProcess, WithoutAnInstalledEntryEveryRequestAnswers5)
{
    DiagnosticCapture diag;
    // The installed entry is shared by the whole process, so the earlier one is kept and put back
    // at the end for the other tests.
    const RequestEntryFn previous = SetInProcessRequestEntry(nullptr);
    QuvoClientC client;
    EXPECT_FALSE(client.alive());
    EXPECT_EQ(client.Close(), status::kConnectionLost);
    EXPECT_EQ(diag.text(), "QUVO Failed to get target version: 5\n");
    SetInProcessRequestEntry(previous);
}

// The installed entry is a plain function that cannot carry an object, so it finds the fake
// through this pointer. It must be set before a client sends anything.
FakeServer* g_installed = nullptr;

void InstalledEntry(const std::uint8_t* r, std::size_t n, std::uint8_t* reply, std::size_t cap)
{
    g_installed->Serve(r, n, reply, cap);
}

TEST(ProtocolClientInProcess, MakeClientUsesTheInstalledEntry)
{
    FakeServer fake;
    g_installed = &fake;
    const RequestEntryFn previous = SetInProcessRequestEntry(&InstalledEntry);
    {
        // Without an address the client goes through the installed entry. The inner scope ends its
        // life while that entry and g_installed are still in place, so the closing request reaches
        // the fake.
        const auto client = MakeClient(nullptr);
        ASSERT_NE(client, nullptr);
        EXPECT_TRUE(client->alive());
        EXPECT_EQ(client->contextId(), kFirstId);
    }
    EXPECT_EQ(fake.last(), Header(1, 17, 0, {0x11, 0x22, 0x33, 0x44}));
    SetInProcessRequestEntry(previous);
    g_installed = nullptr;
}

TEST(ProtocolClientInProcess, LargeReplyArrivesWholeThroughTheReread)
{
    FakeServer fake;
    fake.context = [](const Bytes& req, ReplyWriter& out) {
        if (req[9] == op::kHistorySummary) {
            Bytes text(40000, 'h');
            // A different last byte shows that the tail arrived too, not just a buffer of the
            // right size.
            text.back() = '!';
            out.Bytes(text);
        }
    };
    QuvoClientC client(fake.Entry());
    const std::size_t before = fake.count();
    std::string summary;
    ASSERT_EQ(client.HistorySummary(summary), 0);
    EXPECT_EQ(summary.size(), 40000U);
    EXPECT_EQ(summary.back(), '!');
    EXPECT_EQ(client.reply().size(), 40016U);
    const auto requests = fake.requests();
    // One call costs two requests: the summary, whose reply does not fit the client's buffer, and
    // the re-read that fetches it after the buffer has grown to 40000 + 16 bytes.
    ASSERT_EQ(requests.size(), before + 2);
    EXPECT_EQ(requests[before][9], op::kHistorySummary);
    EXPECT_EQ(requests[before + 1][9], op::kReread);
    // The re-read must not show up in the client's request, which still names the call that was
    // made.
    EXPECT_EQ(client.request().opcode(), op::kHistorySummary);

    // The grown buffer takes the next large reply directly.
    ASSERT_EQ(client.HistorySummary(summary), 0);
    // One request more instead of two, because the buffer keeps its larger size.
    EXPECT_EQ(fake.count(), before + 3);
}

// One marshalling routine and the request bytes 8-31 and payload it must send.
struct MarshalCase {
    const char* name;
    // Returns the status the loop expects to be 0. Calls whose reply would have to be decoded
    // return 0 themselves, since just the sent bytes matter here.
    std::function<int(QuvoClient&)> call;
    Bytes header;  // bytes 8..31
    Bytes payload;
};

// Gives bytes 8 to 31 of a level 2 request. The id is fixed to kFirstId, so the client under test
// must be the first one on its fake. Arguments beyond 18 bytes would be cut off by the resize.
Bytes Args(std::uint8_t opcode, Bytes args)
{
    Bytes b = {2, opcode, 0x11, 0x22, 0x33, 0x44};
    b.insert(b.end(), args.begin(), args.end());
    b.resize(24, 0);
    return b;
}

TEST(ProtocolClientInProcess, MarshallingWritesTheDocumentedBytes)
{
    // Numbers are big-endian. The instrument number keeps its low 24 bits, so 0xAB123456 is sent
    // as 12 34 56. Open sends the point plus one, so -1 for all points becomes 0 and 512 becomes
    // 513, or 02 01. A direction of 7 is sent as 0, the same as backward.
    const MarshalCase cases[] = {
        {"set directory", [](QuvoClient& c) { return c.SetDirectory("/q"); }, Args(16, {}), {0, '/', 0, 'q'}},
        {"instrument number", [](QuvoClient& c) { return c.SetInstrumentNumber(0xAB123456); },
         Args(18, {0x12, 0x34, 0x56}), {}},
        {"select series", [](QuvoClient& c) { return c.SelectSeries(153, 7); }, Args(21, {153, 7}), {}},
        {"open all points", [](QuvoClient& c) { return c.Open(3, false, -1, 0); }, Args(23, {3, 0, 0, 0, 0}), {}},
        {"open 512 suspended", [](QuvoClient& c) { return c.Open(3, true, 512, 1); },
         Args(23, {3, 1, 0x02, 0x01, 1}), {}},
        {"forward", [](QuvoClient& c) { return c.SetDirection(1); }, Args(25, {1}), {}},
        {"backward", [](QuvoClient& c) { return c.SetDirection(7); }, Args(25, {0}), {}},
        {"interval", [](QuvoClient& c) { return c.SetInterval(60000.0); }, Args(26, {0, 0, 0, 0, 0, 0xEA, 0x60}), {}},
        {"message mode", [](QuvoClient& c) { return c.SetMessageMode(1); }, Args(27, {0, 0, 0, 1}), {}},
        {"trace mode", [](QuvoClient& c) { return c.SetTraceMode(5); }, Args(28, {0, 0, 0, 5}), {}},
        {"message filter", [](QuvoClient& c) { return c.SetMessageFilter(0xDEADBEEF); },
         Args(48, {0xDE, 0xAD, 0xBE, 0xEF}), {}},
        {"set ptime",
         [](QuvoClient& c) {
             // A time is seven bytes: a signed 32-bit count of 2^24 units, then the 24-bit size of
             // the remainder. For -3.0 the count truncates to 0 and the remainder is 3, so the
             // bytes are the same as for 3.0.
             std::int32_t segments = 0;
             return c.SetPtime(-3.0, segments);
         },
         Args(35, {0, 0, 0, 0, 0, 0, 3}), {}},
        {"ptime from time",
         [](QuvoClient& c) {
             // -16777221 is -1 times 2^24 with a remainder of 5, so the second time is FF FF FF FF
             // followed by 00 00 05. That is not the two's complement of the whole number. The
             // last 1 is the flag.
             double p = 0;
             return c.PtimeFromTime(5.0, -16777221.0, true, p);
         },
         Args(59, {0, 0, 0, 0, 0, 0, 5, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 5, 1}), {}},
        {"point header", [](QuvoClient& c) {
             // 258 is 0x0102, which makes a swap of the two index bytes visible.
             PointHeaderReply p;
             c.PointHeader(258, p);
             return 0;
         },
         Args(42, {1, 2}), {}},
        {"set instrument", [](QuvoClient& c) { return c.SetInstrument({100, -1, 'A', 'B'}); },
         Args(57, {0, 0, 0, 100, 0xFF, 0xFF, 0xFF, 0xFF, 'A', 'B'}), {}},
        {"open for batches", [](QuvoClient& c) { return c.OpenForBatches(9); }, Args(52, {9}), {}},
        {"next message",
         [](QuvoClient& c) {
             MessageRecord m;
             c.NextMessage(1000.0, m);
             return 0;
         },
         Args(49, {0, 0, 0, 0, 0, 0x03, 0xE8}), {}},
        {"search text",
         [](QuvoClient& c) {
             // The three numbers are sent as 4, 2 and 2 bytes, and the text follows as payload in
             // 16-bit units, so the accented letter becomes 00 E9.
             std::int32_t total = 0;
             std::vector<SearchHit> hits;
             c.SearchText(2, u"a\u00E9", 3, 39, total, hits);
             return 0;
         },
         Args(63, {0, 0, 0, 2, 0, 3, 0, 39}), {0, 'a', 0, 0xE9}},
    };
    FakeServer fake;
    QuvoClientC client(fake.Entry());
    for (const MarshalCase& c : cases) {
        EXPECT_EQ(c.call(client), 0) << c.name;
        const Bytes sent = fake.last();
        // Stops before the slices below would reach past the end of a short request.
        ASSERT_GE(sent.size(), 32U) << c.name;
        EXPECT_EQ(Bytes(sent.begin() + 8, sent.begin() + 32), c.header) << c.name;
        EXPECT_EQ(Bytes(sent.begin() + 32, sent.end()), c.payload) << c.name;
        // The first three bytes carry the payload length in bytes, not in characters: "/q" counts
        // as 4.
        EXPECT_EQ(GetU24(sent.data()), c.payload.size()) << c.name;
        EXPECT_EQ(sent[3], kClientKindLibrary) << c.name;
    }
}

// Pins the limit from both sides: 257 characters are refused with kNoMemory and nothing is sent,
// while 256 go through.
TEST(ProtocolClientInProcess, OverlongTextsAreRefusedWithoutSending)
{
    FakeServer fake;
    QuvoClientC client(fake.Entry());
    const std::size_t before = fake.count();
    EXPECT_EQ(client.SetDirectory(std::string(257, 'd')), status::kNoMemory);
    std::int32_t total = 0;
    std::vector<SearchHit> hits;
    EXPECT_EQ(client.SearchText(0, std::u16string(257, u's'), 0, 1, total, hits), status::kNoMemory);
    EXPECT_EQ(fake.count(), before);
    EXPECT_EQ(client.SetDirectory(std::string(256, 'd')), 0);
}

TEST(ProtocolClientInProcess, OlderServersAreNotAskedWhatTheyCannotAnswer)
{
    FakeServer fake;
    // One below the client's own version. The handshake still succeeds, and each newer call is
    // turned down on the client's side.
    fake.version = 271;
    QuvoClientC client(fake.Entry());
    ASSERT_TRUE(client.alive());
    const std::size_t before = fake.count();
    double ptime = 7.0;
    // This call reports kBadRequest while the ones below report kNewerServerNeeded, so a caller
    // cannot test for a single code. Its output keeps the 7.0 it had before.
    EXPECT_EQ(client.PtimeFromTime(1.0, 0.0, false, ptime), status::kBadRequest);
    int count = 0;
    std::vector<double> ptimes;
    EXPECT_EQ(client.PtimesFromTime(1.0, count, ptimes), QuvoClient::kNewerServerNeeded);
    // The count is set to -1 even though nothing was asked, which tells a refusal from an empty
    // list.
    EXPECT_EQ(count, -1);
    std::u16string name;
    EXPECT_EQ(client.InstrumentName(1, name), QuvoClient::kNewerServerNeeded);
    std::vector<FileEntry> files;
    EXPECT_EQ(client.FileInfo(0, 1, files), QuvoClient::kNewerServerNeeded);
    std::int32_t total = 0;
    std::vector<SearchHit> hits;
    EXPECT_EQ(client.SearchText(0, u"x", 0, 1, total, hits), QuvoClient::kNewerServerNeeded);
    EXPECT_EQ(fake.count(), before);
    EXPECT_EQ(ptime, 7.0);
}

TEST(ProtocolClientInProcess, ListRepliesAreCountedThenFilledAndClamped)
{
    FakeServer fake;
    fake.context = [](const Bytes& req, ReplyWriter& out) {
        switch (req[9]) {
        case op::kGroupNumbers: {
            const std::uint8_t groups[] = {1, 2, 9};
            EncodeByteList(out, groups);
            break;
        }
        case op::kInstrumentNumbers:
            // Three bytes make one instrument number, so of the claimed 50 entries just one can be
            // read. The client goes by what the payload holds.
            out.SetResultU16(4, 50);  // claims more than it holds
            out.U24(0x000102);
            break;
        case op::kPtimesFromTime:
            out.SetResultU16(4, 3);  // claims more than it holds
            out.Time(1.0);
            out.Time(2.0);
            break;
        default:
            break;
        }
    };
    QuvoClientC client(fake.Entry());
    std::vector<std::uint8_t> groups;
    ASSERT_EQ(client.GroupNumbers(groups), 0);
    EXPECT_EQ(groups, (std::vector<std::uint8_t>{1, 2, 9}));
    std::vector<std::uint32_t> numbers;
    ASSERT_EQ(client.InstrumentNumbers(numbers), 0);
    EXPECT_EQ(numbers, (std::vector<std::uint32_t>{0x102}));
    int count = 0;
    std::vector<double> ptimes;
    ASSERT_EQ(client.PtimesFromTime(5.0, count, ptimes), 0);
    // The count handed back is the clamped one and agrees with the list, not the 3 the reply
    // claimed.
    EXPECT_EQ(count, 2);
    EXPECT_EQ(ptimes, (std::vector<double>{1.0, 2.0}));
}

TEST(ProtocolClientInProcess, ItemsAreDecodedAndNeverMoreThanAsked)
{
    FakeServer fake;
    fake.context = [](const Bytes& req, ReplyWriter& out) {
        // Built anew for each request, so the times do not carry over: the three items of every
        // kNextItems reply are at 2000, 3000 and 4000.
        Item item;
        item.ptime = 1000.0;
        item.ptimeEnd = 1000.0;
        item.samples = 1;
        item.points.resize(2);
        item.points[0].values = {{21.5, 0, 0}};
        item.points[1].values = {{22.5, 16, 0}};
        if (req[9] == op::kNextItem) {
            EncodeItem(out, item, -1);
        } else if (req[9] == op::kNextItems) {
            // The client has to take the smallest of three numbers: asked, claimed and present.
            // Asking for 5 gives the 3 present, and asking for 2 gives 2 although 9 are claimed.
            out.SetResultU16(4, 9);  // more than asked and more than present
            for (int i = 0; i < 3; ++i) {
                item.ptime += 1000.0;
                EncodeItem(out, item, -1);
            }
        } else if (req[9] == op::kGroupDefinition) {
            out.U16(1);  // truncated reply
        }
    };
    QuvoClientC client(fake.Entry());
    Item item;
    ASSERT_EQ(client.NextItem(item), 0);
    EXPECT_EQ(item.points[1].values[0].value, 22.5);
    EXPECT_EQ(item.points[1].values[0].status, 16);

    std::vector<Item> items;
    ASSERT_EQ(client.NextItems(5, items), 0);
    ASSERT_EQ(items.size(), 3U);
    EXPECT_EQ(items[2].ptime, 4000.0);
    ASSERT_EQ(client.NextItems(2, items), 0);
    EXPECT_EQ(items.size(), 2U);
    // The limit is also sent to the server, at bytes 14 and 15, and not just applied to the reply.
    EXPECT_EQ(GetU16(&fake.last()[14]), 2);

    GroupDefinitionReply definition;
    // The status in the reply is fine, but two bytes are too few for a definition, so the
    // decoder's failure becomes the result of the call.
    EXPECT_EQ(client.GroupDefinition(definition), status::kMalformed);
}

TEST(ProtocolClientInProcess, GroupDescriptionAsksEachPartInTurn)
{
    FakeServer fake;
    fake.context = [](const Bytes& req, ReplyWriter& out) {
        switch (req[9]) {
        case op::kHistoryHeader:
            EncodeHistoryHeader(out, {u"V", 1, {1, 2, 3, 4, 5, 6}, 0, 2024, 10});
            break;
        case op::kGroupDefinition:
            // The leading 2 is the number of points, which decides how many point headers are
            // asked for.
            EncodeGroupDefinition(out, {2, 1, 1000.0, 0.0, 1});
            break;
        case op::kSegmentHeader: {
            SegmentHeaderReply s;
            s.instrument = u"Furnace";
            EncodeSegmentHeader(out, s);
            break;
        }
        case op::kPointHeader: {
            PointHeaderReply p;
            // Requests count points from 0, while the point numbers given back here start at 1.
            p.ptno = static_cast<std::uint16_t>(GetU16(&req[14]) + 1);
            // Just point 0 announces a second part, so a request for the second part of point 1
            // would show up in the list below.
            p.part2Flag = GetU16(&req[14]) == 0 ? 1 : 0;
            EncodePointHeader(out, p);
            break;
        }
        case op::kPointHeaderPart2: {
            PointHeaderPart2Reply p;
            p.descriptor = u"TC1";
            EncodePointHeaderPart2(out, p);
            break;
        }
        default:
            break;
        }
    };
    QuvoClientC client(fake.Entry());
    const std::size_t before = fake.count();
    GroupDescription group;
    ASSERT_EQ(client.ReadGroupDescription(group), 0);
    EXPECT_EQ(group.history.baseYear, 2024);
    EXPECT_EQ(group.segment.instrument, u"Furnace");
    ASSERT_EQ(group.points.size(), 2U);
    EXPECT_EQ(group.points[0].header.ptno, 1);
    EXPECT_TRUE(group.points[0].hasPart2);
    EXPECT_EQ(group.points[0].part2.descriptor, u"TC1");
    EXPECT_EQ(group.points[1].header.ptno, 2);
    EXPECT_FALSE(group.points[1].hasPart2);

    const auto requests = fake.requests();
    std::vector<std::pair<int, int>> asked;
    for (std::size_t i = before; i < requests.size(); ++i) {
        // How many re-reads occur depends on the size of the buffer at each step, so they are left
        // out and the order of the real questions is compared.
        if (requests[i][9] != op::kReread) {  // re-reads come with every reply that grew the buffer
            asked.emplace_back(requests[i][9], GetU16(&requests[i][14]));
        }
    }
    // Opcode and the 16-bit value at byte 14, which is the point index for 42 and 43. The second
    // part of point 0 is fetched right after its header, before point 1 is asked for.
    const std::vector<std::pair<int, int>> expected = {{55, 0}, {40, 0}, {41, 0}, {42, 0}, {43, 0}, {42, 1}};
    EXPECT_EQ(asked, expected);
}

// ---- TCP ---------------------------------------------------------------------------------------

// A loopback server on an ephemeral port that serves one connection at a time with a FakeServer.
class LoopbackServer {
public:
    // The thread starts last because Run uses listen_. The socket is already listening by then, so
    // a client may connect as soon as the constructor returns, even before the first accept.
    explicit LoopbackServer(FakeServer& fake) : fake_(fake)
    {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system choose a free port, and getsockname below reads back which one it
        // was.
        addr.sin_port = 0;
        ::bind(listen_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
        ::listen(listen_, 4);
        socklen_t len = sizeof addr;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { Run(); });
    }
    // The order matters: the flag ends the loop, the shutdown wakes a waiting accept, and the
    // socket is closed after the join so the thread cannot use a closed descriptor. While a
    // connection is open the thread waits for its next request, so a client must be gone first:
    // declare it after the server.
    ~LoopbackServer()
    {
        stop_ = true;
        ::shutdown(listen_, SHUT_RDWR);
        thread_.join();
        ::close(listen_);
    }

    std::uint16_t port() const { return port_; }
    // The connection is dropped instead of answering the request after `n` answered ones.
    void DropAfter(std::size_t n) { dropAfter_ = n; }
    // After `n` answered requests the next reply stops halfway through its payload and the
    // connection ends.
    void CutReplyAfter(std::size_t n) { cutAfter_ = n; }
    std::size_t connectionsEnded() const { return ended_; }

private:
    // Serves connections one after the other, so a second client waits until the first has ended.
    // The count of answered requests starts again for each connection, and the drop and cut limits
    // with it.
    void Run()
    {
        while (!stop_) {
            const int fd = ::accept(listen_, nullptr, nullptr);
            // This is how the thread ends when the destructor shuts the listening socket down.
            if (fd < 0) {
                return;
            }
            Bytes request;
            // One megabyte of room, so the replies used here fit at once and the fake is not asked
            // for a re-read over TCP.
            Bytes reply(1 << 20);
            std::size_t answered = 0;
            // The request is read before the limit is checked. With a limit of 5 the sixth request
            // is taken off the socket and then dropped, so it does not reach the fake or its
            // count.
            while (ReadRequest(fd, request, kMaxRequestPayload) == IoResult::Ok && answered < dropAfter_) {
                fake_.Serve(request.data(), request.size(), reply.data(), reply.size());
                const std::size_t whole = 16 + GetU24(reply.data());
                if (answered == cutAfter_) {
                    // The header goes out whole and still announces the full length. With a
                    // payload of 100 bytes the client gets 16 + 50 bytes and then the end of the
                    // connection.
                    SendAll(fd, reply.data(), 16 + (whole - 16) / 2);
                    break;
                }
                if (SendAll(fd, reply.data(), whole) != IoResult::Ok) {
                    break;
                }
                ++answered;
            }
            ::close(fd);
            ++ended_;
        }
    }

    FakeServer& fake_;
    int listen_ = -1;
    std::uint16_t port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    // The largest value stands for no limit, as the answered count does not get there. Both limits
    // are atomic because a test sets them while the server thread is already running.
    std::atomic<std::size_t> dropAfter_{static_cast<std::size_t>(-1)};
    std::atomic<std::size_t> cutAfter_{static_cast<std::size_t>(-1)};
    std::atomic<std::size_t> ended_{0};
};

// Few attempts with short pauses, so the test without a listener fails quickly instead of waiting
// through longer retries.
ConnectPolicy Quick(std::uint16_t port)
{
    ConnectPolicy p;
    p.port = port;
    p.connectAttempts = 3;
    p.pause = std::chrono::milliseconds(10);
    return p;
}

TEST(ProtocolClientTcp, HandshakeAndRequestsTravelOverTheSocket)
{
    FakeServer fake;
    LoopbackServer server(fake);
    {
        // The inner scope destroys the client before the last check, which looks at what the
        // server saw after the connection closed.
        QuvoClientSoc client("127.0.0.1", Quick(server.port()));
        ASSERT_TRUE(client.alive());
        EXPECT_EQ(client.contextId(), kFirstId);
        EXPECT_EQ(client.SetDirectory("/x"), 0);
        const Bytes sent = fake.last();
        EXPECT_EQ(Bytes(sent.begin(), sent.begin() + 14),
                  (Bytes{0, 0, 4, 2, 0, 0, 0, 0, 2, 16, 0x11, 0x22, 0x33, 0x44}));
        EXPECT_EQ(Bytes(sent.begin() + 32, sent.end()), (Bytes{0, '/', 0, 'x'}));
    }
    // The socket closes first, so the context close never reaches the server.
    EXPECT_EQ(fake.last()[9], op::kSetDirectory);
}

TEST(ProtocolClientTcp, LargeReplyGrowsTheReplyBuffer)
{
    FakeServer fake;
    // Answers every context request alike. This leaves the handshake intact because the fake does
    // not pass the ping on.
    fake.context = [](const Bytes&, ReplyWriter& out) { out.Bytes(Bytes(40000, 'z')); };
    LoopbackServer server(fake);
    QuvoClientSoc client("127.0.0.1", Quick(server.port()));
    ASSERT_TRUE(client.alive());
    std::string summary;
    ASSERT_EQ(client.HistorySummary(summary), 0);
    EXPECT_EQ(summary, std::string(40000, 'z'));
    // The 16-byte header plus 40000 bytes of payload: the buffer grows to the size of the reply.
    EXPECT_EQ(client.reply().size(), 40016U);
}

TEST(ProtocolClientTcp, NewerServerIsNotAlive)
{
    DiagnosticCapture diag;
    FakeServer fake;
    fake.version = 273;
    LoopbackServer server(fake);
    QuvoClientSoc client("127.0.0.1", Quick(server.port()));
    EXPECT_FALSE(client.alive());
    EXPECT_EQ(diag.text(), "QUVO Target version too high: 273 vs 272\n");
    EXPECT_EQ(client.Close(), status::kConnectionLost);
}

TEST(ProtocolClientTcp, AfterThePeerClosesEveryCallAnswers5)
{
    DiagnosticCapture diag;
    FakeServer fake;
    LoopbackServer server(fake);
    // Set before the client connects, so the handshake's five requests are answered and the first
    // call after it meets the closed connection.
    server.DropAfter(5);  // the handshake, then nothing
    QuvoClientSoc client("127.0.0.1", Quick(server.port()));
    ASSERT_TRUE(client.alive());
    EXPECT_EQ(client.Close(), status::kConnectionLost);
    // Being alive is not fixed by the handshake: one failed read ends it for good, and the calls
    // below fail without reaching the server.
    EXPECT_FALSE(client.alive());
    EXPECT_EQ(diag.text(), "Read failure...\n");
    const std::size_t seen = fake.count();
    EXPECT_EQ(client.Suspend(), status::kConnectionLost);
    EXPECT_EQ(client.Resume(), status::kConnectionLost);
    EXPECT_EQ(fake.count(), seen);
}

TEST(ProtocolClientTcp, PayloadCutShortEndsTheConnectionWithoutTheReadFailureLine)
{
    DiagnosticCapture diag;
    FakeServer fake;
    fake.context = [](const Bytes&, ReplyWriter& out) { out.Bytes(Bytes(100, 'p')); };
    LoopbackServer server(fake);
    // The sixth reply, the one to HistorySummary, is the one cut in half.
    server.CutReplyAfter(5);  // the handshake, then half a reply
    QuvoClientSoc client("127.0.0.1", Quick(server.port()));
    ASSERT_TRUE(client.alive());
    std::string summary;
    EXPECT_EQ(client.HistorySummary(summary), status::kConnectionLost);
    EXPECT_FALSE(client.alive());
    // Only a reply header that never arrives is reported.
    EXPECT_EQ(diag.text(), "");
    EXPECT_EQ(client.Suspend(), status::kConnectionLost);
}

TEST(ProtocolClientTcp, NoListenerLeavesTheClientNotAlive)
{
    // A port that was just free: bind, read the port, close.
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    // The system picked the port, so it has to be read back before the socket is closed. With
    // nothing listening there, each connection attempt is refused.
    socklen_t len = sizeof addr;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(s);

    QuvoClientSoc client("127.0.0.1", Quick(ntohs(addr.sin_port)));
    EXPECT_FALSE(client.alive());
    EXPECT_EQ(client.Close(), status::kConnectionLost);

    // A text that is no address must also end in a client that is not alive, and the constructor
    // still returns normally.
    QuvoClientSoc bad("not an address", Quick(1));
    EXPECT_FALSE(bad.alive());
}

}  // namespace
