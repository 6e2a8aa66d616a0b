// The request entry: header checks, control and server requests, context ids, kept replies.
#include "server_test_support.h"

#include <algorithm>
#include <array>
#include <set>
#include <thread>

using namespace duskel;
using namespace duskel::servertest;

namespace {

// The vector starts zeroed, so the announced payload length and the context id stay 0 until a test
// sets them. Tests that need a payload append it behind the header.
std::vector<std::uint8_t> Header(wire::Level level, std::uint8_t opcode)
{
    std::vector<std::uint8_t> r(wire::kRequestHeaderSize);
    r[wire::kReqLevel] = static_cast<std::uint8_t>(level);
    r[wire::kReqOpcode] = opcode;
    return r;
}

}  // namespace

TEST(ServerRequest, ControlRequestsByCapacityAndPayload)
{
    struct Case {
        const char* name;
        std::uint8_t opcode;
        std::size_t payload;
        std::size_t capacity;
        int status;  // -1: the status byte is not written
    };
    // Capacity decides how much of an answer is possible: 3 bytes end just before the status at
    // byte 3, while 8 bytes hold the status but not the 16-byte reply header, so a ping that
    // otherwise succeeds gets 6.
    const Case cases[] = {
        {"ping", wire::control::kPing, 0, 16, 0},
        {"unknown opcode", 99, 0, 16, 3},
        {"payload on a control request", wire::control::kPing, 2, 16, 3},
        {"capacity 3 leaves the status alone", wire::control::kPing, 0, 3, -1},
        {"capacity 8 cannot hold a reply header", wire::control::kPing, 0, 8, 6},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> request = Header(wire::Level::Control, c.opcode);
        wire::PutU24(request.data(), static_cast<std::uint32_t>(c.payload));
        // The announced bytes are really appended, so the case with 2 payload bytes is refused for
        // having a payload at all and not for being cut short.
        request.resize(request.size() + c.payload, 0);
        // The fill differs from 0 and from every status expected here, so a zero found below was
        // written by the server.
        std::vector<std::uint8_t> reply(32, 0xEE);
        server::HandleRequest(request.data(), request.size(), reply.data(), c.capacity);
        // Bytes within the capacity must be cleared even on a refusal: for capacity 8, bytes 0 to
        // 7 are 0 except for the 6 at byte 3.
        for (std::size_t i = 0; i < std::min<std::size_t>(c.capacity, 16); ++i) {
            if (static_cast<int>(i) == wire::kRepStatus && c.status >= 0) {
                EXPECT_EQ(reply[i], c.status) << c.name;
            } else {
                EXPECT_EQ(reply[i], 0) << c.name << " byte " << i;
            }
        }
        EXPECT_EQ(reply[std::max<std::size_t>(c.capacity, 16)], 0xEE) << c.name << ": wrote past the capacity";
    }
}

TEST(ServerRequest, VersionReadsAs272)
{
    std::vector<std::uint8_t> request = Header(wire::Level::Control, wire::control::kVersion);
    std::array<std::uint8_t, 16> reply{};
    server::HandleRequest(request.data(), request.size(), reply.data(), reply.size());
    EXPECT_EQ(reply[3], 0);
    // The number starts at byte 4, directly after the status.
    EXPECT_EQ(wire::GetU16(&reply[4]), 272);
}

TEST(ServerRequest, RequestShorterThanItsAnnouncedPayloadIsRefused)
{
    WireClient client;  // makes sure the context list exists
    std::vector<std::uint8_t> request = Header(wire::Level::Context, wire::op::kSetDirectory);
    // With a live context id, the length is what gets the request refused; an unknown id would
    // give kNotFound instead.
    wire::PutU32(&request[wire::kReqContextId], client.context());
    wire::PutU24(request.data(), 400);  // announces 400 bytes, carries 10
    request.resize(request.size() + 10, 'a');
    std::array<std::uint8_t, 16> reply{};
    server::HandleRequest(request.data(), request.size(), reply.data(), reply.size());
    EXPECT_EQ(reply[3], wire::status::kBadRequest);
    server::HandleRequest(request.data(), 20, reply.data(), reply.size());
    EXPECT_EQ(reply[3], wire::status::kBadRequest);
}

TEST(ServerRequest, TwoContextsGetDistinctIdsAndKeepTheirOwnSettings)
{
    // Both clients live to the end of the test, so the ids are compared while both contexts exist.
    WireClient a;
    WireClient b;
    EXPECT_NE(a.context(), 0U);
    EXPECT_NE(b.context(), 0U);
    EXPECT_NE(a.context(), b.context());
    ASSERT_EQ(a.SetTime(wire::op::kInterval, 0), 0);
    // Each context answers for itself: the position (0 at creation) and folder of one are not
    // the other's.
    ScratchFolder folder;
    EXPECT_EQ(a.SetFolder(folder.Path()), wire::status::kNotFound);  // empty folder: no index
    // b is asked only after a has changed its interval and tried a folder, so state shared between
    // contexts could show up here.
    EXPECT_EQ(b.Call(wire::op::kGetPtime), 0);
    EXPECT_EQ(b.ResultTime(), 0.0);
}

TEST(ServerRequest, UnknownContextGetsAnErrorStatusNotAnEmptySuccess)
{
    WireClient client;
    wire::RequestBuffer request;
    request.SetLevel(wire::Level::Context);
    // The id lies 1000 above a live one. It is tried both ways a request can name a context: here
    // in the header, and below as the argument of a server request.
    request.SetContextId(client.context() + 1000);
    request.SetOpcode(wire::op::kInstrumentNumbers);
    std::array<std::uint8_t, 16> reply{};
    server::HandleRequest(request.data(), request.size(), reply.data(), reply.size());
    EXPECT_EQ(reply[3], wire::status::kNotFound);

    request.SetLevel(wire::Level::Server);
    request.SetOpcode(wire::server::kCloseContext);
    request.PutU32(wire::kReqArgs, client.context() + 1000);
    server::HandleRequest(request.data(), request.size(), reply.data(), reply.size());
    EXPECT_EQ(reply[3], wire::status::kNotFound);
}

TEST(ServerRequest, ReplyTooLargeForTheBufferIsKeptAndFetchedWithOpcode2)
{
    ScratchFolder folder;
    GroupSpec spec;
    WriteGroup(folder.Path(), spec);
    // The second group differs only in its instrument number, which makes the list two entries
    // long.
    spec.inst1 = 0x2222;
    WriteGroup(folder.Path(), spec);
    WireClient client;
    ASSERT_EQ(client.SetFolder(folder.Path()), 0);

    wire::RequestBuffer& request = client.request();
    request.Clear();
    request.SetOpcode(wire::op::kInstruments);
    // 16 bytes hold the reply header and nothing more, so the status and the needed size arrive
    // but no instrument does.
    std::vector<std::uint8_t> reply(16);
    server::HandleRequest(request.data(), request.size(), reply.data(), reply.size());
    ASSERT_EQ(reply[3], wire::status::kReplyTooLarge);
    const std::size_t needed = wire::GetU24(&reply[4]);
    EXPECT_EQ(needed, 16U + 2 * 10);  // two instruments of 10 bytes

    // One byte short: still too small, and told so again.
    reply.assign(needed - 1, 0);
    // Only the opcode changes, so the fetch goes to the context that keeps the reply. The failed
    // try with 35 bytes must not use it up, since the next call fetches it with 36.
    request.SetOpcode(wire::op::kReread);
    server::HandleRequest(request.data(), request.size(), reply.data(), reply.size());
    EXPECT_EQ(reply[3], wire::status::kReplyTooLarge);

    reply.assign(needed, 0);
    server::HandleRequest(request.data(), request.size(), reply.data(), reply.size());
    ASSERT_EQ(reply[3], 0);
    const auto instruments = wire::DecodeInstruments(reply);
    ASSERT_EQ(instruments.size(), 2U);
    // A set is compared because the order of the instruments in the reply is not part of what is
    // tested.
    std::set<std::int32_t> numbers{instruments[0].inst1, instruments[1].inst1};
    EXPECT_EQ(numbers, (std::set<std::int32_t>{0x1234, 0x2222}));

    // Fetched once only.
    server::HandleRequest(request.data(), request.size(), reply.data(), reply.size());
    EXPECT_EQ(reply[3], wire::status::kBadRequest);
}

TEST(ServerRequest, ExactFitReplyIsReturnedWhole)
{
    ScratchFolder folder;
    GroupSpec spec;
    WriteGroup(folder.Path(), spec);
    WireClient client;
    ASSERT_EQ(client.SetFolder(folder.Path()), 0);
    wire::RequestBuffer& request = client.request();
    request.Clear();
    request.SetOpcode(wire::op::kInstruments);
    // One instrument needs exactly 26 bytes, the smallest capacity that must not lead to a kept
    // reply. The length at the start of the reply counts the 10 payload bytes alone, while the
    // size told for a kept reply includes the header.
    std::vector<std::uint8_t> reply(16 + 10);
    server::HandleRequest(request.data(), request.size(), reply.data(), reply.size());
    EXPECT_EQ(reply[3], 0);
    EXPECT_EQ(wire::GetU24(reply.data()), 10U);
}

TEST(ServerRequest, ContextsMadeFromManyThreadsAtOnceGetUniqueIds)
{
    constexpr int kThreads = 8;
    constexpr int kEach = 40;  // ids stay unique also while others close theirs
    // The outer vector has its full size before the threads start, and each thread appends only to
    // its own inner vector, so no lock is needed.
    std::vector<std::vector<std::uint32_t>> ids(kThreads);
    const std::size_t before = server::ContextCount();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by copy because the loop goes on changing it while the threads run.
        threads.emplace_back([&ids, t] {
            for (int i = 0; i < kEach; ++i) {
                // The client is destroyed at the end of each round, so ids are handed out while
                // other contexts are being closed, and an id used again after a close would show
                // as a duplicate.
                WireClient client;
                ids[static_cast<std::size_t>(t)].push_back(client.context());
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    std::set<std::uint32_t> all;
    for (const auto& v : ids) {
        all.insert(v.begin(), v.end());
    }
    // A repeated id would collapse in the set and leave fewer than 8 * 40 = 320 entries.
    EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads * kEach));
    EXPECT_EQ(all.count(0), 0U);
    // The count returns to its earlier value only if every one of these clients closed its
    // context.
    EXPECT_EQ(server::ContextCount(), before);
}
