// The server and client on loopback: states, round trips, the codes a peer receives, polling,
// what the client does with faulty peers, and how the server treats idle connections.
#include "TestHandlers.h"
#include "TestPeer.h"
#include "Wirelet/Client.h"
#include "Wirelet/Log.h"
#include "Wirelet/Requester.h"
#include "Wirelet/Server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

namespace {

using namespace wirelet_test;
using namespace Vemra::Farcall;
using namespace Vemra::Wirelet;
using namespace std::chrono_literals;

std::string LoopbackAddress(const Server& server) { return "127.0.0.1:" + std::to_string(server.GetListeningPort()); }

// A started server on 127.0.0.1 with a port the system picks.
void StartOnLoopback(Server& server, Handler* handler)
{
    ASSERT_EQ(server.Init(Endpoint("127.0.0.1:0", TRANSPORT_TYPE_TCP)), 0);
    if (handler != nullptr) server.RegisterCommandHandler(handler);
    ASSERT_EQ(server.Start(), 0);
    ASSERT_NE(server.GetListeningPort(), 0);
}

// One raw exchange through the requester.
int Raw(const std::string& address, const Bytes& request, Bytes* reply)
{
    return TcpRequester().Request(Endpoint(address, TRANSPORT_TYPE_TCP), request.data(), request.size(), reply);
}

TEST(Server, StatesAllowOnlyTheirOperations)
{
    EchoHandler echo;
    Server server;
    const Endpoint loopback("127.0.0.1:0", TRANSPORT_TYPE_TCP);
    EXPECT_EQ(server.Start(), Wire::RC_WRONG_STATE);
    EXPECT_EQ(server.Stop(), Wire::RC_WRONG_STATE);
    EXPECT_EQ(server.Shut(), Wire::RC_WRONG_STATE);
    EXPECT_EQ(server.Init(Endpoint("127.0.0.1:0", 1)), Wire::RC_SOCKET);  // no other transport
    EXPECT_EQ(server.GetState(), Server::STATE_SHUT);

    ASSERT_EQ(server.Init(loopback), 0);
    EXPECT_EQ(server.Init(loopback), Wire::RC_WRONG_STATE);
    EXPECT_EQ(server.Stop(), Wire::RC_WRONG_STATE);
    ASSERT_EQ(server.Start(), 0);
    EXPECT_EQ(server.GetState(), Server::STATE_STARTED);
    EXPECT_EQ(server.Shut(), Wire::RC_WRONG_STATE);
    EXPECT_EQ(server.Start(), Wire::RC_WRONG_STATE);
    EXPECT_EQ(server.Stop(), 0);
    EXPECT_EQ(server.GetListeningPort(), 0);
    EXPECT_EQ(server.Shut(), 0);

    // Again after Shut, and serving.
    EXPECT_EQ(server.RegisterCommandHandler(&echo), 0);
    StartOnLoopback(server, nullptr);
    CmdGetListProfile command;
    ResultCmdGetListProfile result;
    EXPECT_EQ(Client(LoopbackAddress(server)).ExecuteCommand(&command, &result), 0);
    EXPECT_EQ(result.GetRc(), 1000);
}

TEST(Server, StartThatCannotListenStillNeedsStopAndShut)
{
    Server holder;
    StartOnLoopback(holder, nullptr);
    for (const std::string& address : {LoopbackAddress(holder), std::string("127.0.0.1:70000"), std::string("nocolon")}) {
        Server server;
        ASSERT_EQ(server.Init(Endpoint(address, TRANSPORT_TYPE_TCP)), 0);
        EXPECT_EQ(server.Start(), Wire::RC_SOCKET) << address;
        EXPECT_EQ(server.GetState(), Server::STATE_STARTED);
        EXPECT_EQ(server.Stop(), 0);
        EXPECT_EQ(server.Shut(), 0);
    }
}

TEST(Server, SynchronousRoundTripOnLoopback)
{
    EchoHandler echo;
    Server server;
    StartOnLoopback(server, &echo);
    Client client(LoopbackAddress(server));

    CmdGetListProfile command;
    command.SetOpType(CmdGetListProfile::OP_GET_LIST_PROFILE);
    command.SetListName({"Ofen 1", "\xC3\x96" "fen 2"});
    ResultCmdGetListProfile result;
    result.Status = 0;
    ASSERT_EQ(client.ExecuteCommand(&command, &result), 0);
    EXPECT_EQ(result.Status, 200);
    EXPECT_EQ(result.ResultCode, 0);
    EXPECT_EQ(result.CommandUuid, command.CommandUuid);
    EXPECT_EQ(result.GetRc(), 1002);
    EXPECT_EQ(*result.GetListName(), (std::vector<std::string>{"\xC3\x96" "fen 2", "Ofen 1"}));
    {
        std::lock_guard<std::mutex> guard(echo.Implementation().lock);
        EXPECT_EQ(echo.Implementation().lastPeer, "127.0.0.1");  // the handler sees who asks
    }

    // The handler's own code reaches the caller; the lists stay empty.
    CmdGetListProfile failing;
    failing.SetOpType(8);
    failing.SetListName({"x"});
    ResultCmdGetListProfile failed;
    EXPECT_EQ(client.ExecuteCommand(&failing, &failed), 8);
    EXPECT_EQ(failed.ResultCode, 8);
    EXPECT_EQ(failed.Status, 200);
    EXPECT_TRUE(failed.GetListName()->empty());
}

TEST(Server, PeersGetTheCodeOfWhatTheySent)
{
    EchoHandler echo;
    Server server;
    StartOnLoopback(server, &echo);
    const std::string address = LoopbackAddress(server);
    for (const BadRequest& bad : BadRequests()) {
        Bytes reply;
        ASSERT_EQ(Raw(address, bad.request, &reply), 0) << bad.what;
        ExpectErrorReply(bad, reply);
    }

    // The client returns the code and leaves it in the result.
    struct Other : StreamCmd {
        using StreamCmd::FromStream;
        using StreamCmd::ToStream;
        Other() : StreamCmd(101) {}
        int GetStreamSize() const override { return 0; }
        bool ToStream(MemoryStream&) const override { return true; }
        bool FromStream(MemoryStream&) override { return true; }
    } other;
    ResultCmdGetListProfile result;
    EXPECT_EQ(Client(address).ExecuteCommand(&other, &result), 11);
    EXPECT_EQ(result.ResultCode, 11);
    EXPECT_TRUE(result.GetListName()->empty());
}

TEST(Server, AsynchronousCommandThroughTheClient)
{
    GatedHandler gated;
    Server server;
    StartOnLoopback(server, &gated);
    Client client(LoopbackAddress(server));

    CmdGetListProfile command;
    command.SetListName({"later"});
    ResultCmdGetListProfile result;
    ASSERT_EQ(client.ExecuteCommandAsynch(command, &result), 0);
    EXPECT_EQ(result.Status, Wire::STATUS_PENDING);
    ASSERT_EQ(client.GetResult(command, &result), 0);
    EXPECT_EQ(result.Status, Wire::STATUS_PENDING);

    // The result is there once the worker has run the command: polled for until then (a minute
    // only ends a hung server's wait).
    gated.Implementation().Open();
    const auto giveUp = std::chrono::steady_clock::now() + 60s;
    while (result.Status != Wire::STATUS_DONE && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(5ms);
        ASSERT_EQ(client.GetResult(command, &result), 0);
    }
    EXPECT_EQ(result.Status, Wire::STATUS_DONE);
    EXPECT_EQ(result.CommandUuid, command.CommandUuid);
    EXPECT_EQ(*result.GetListName(), std::vector<std::string>{"later"});
    ResultCmdGetListProfile again;
    ASSERT_EQ(client.GetResult(command, &again), 0);
    EXPECT_EQ(again.Status, Wire::STATUS_PENDING);

    // ExecuteCommand polls until the result is there.
    CmdGetListProfile polled;
    polled.SetOpType(3);
    ResultCmdGetListProfile final;
    ASSERT_EQ(client.ExecuteCommand(&polled, &final), 0);
    EXPECT_EQ(final.Status, Wire::STATUS_DONE);
    EXPECT_EQ(final.GetRc(), 3);
}

TEST(Server, PollingEndsOnTheCancelFlagAndTheLimit)
{
    GatedHandler gated;  // never opened until the end: the command stays pending
    Server server;
    StartOnLoopback(server, &gated);
    Client client(LoopbackAddress(server));

    CmdGetListProfile command;
    ResultCmdGetListProfile result;
    // The command never ends, so only the limit ends the polling: never before it, and long
    // before the hour of the next part even on a machine ten times slower.
    client.SetPollLimit(700ms);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(client.ExecuteCommand(&command, &result), Wire::RC_SOCKET);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, 700ms);
    EXPECT_LT(took, 60s);
    EXPECT_EQ(client.LastFailure(), Failure::NoAnswer);

    gated.Implementation().Open();

    // The flag is set once the command waits at the gate of a server of its own (whose one
    // worker is free), so the client has sent it and polls; with an hour's limit only the flag
    // can end that.
    GatedHandler held;
    Server other;
    StartOnLoopback(other, &held);
    Client polling(LoopbackAddress(other));
    std::atomic<bool> cancel{false};
    polling.SetPollLimit(std::chrono::hours(1));
    polling.SetCancelFlag(&cancel);
    auto setter = std::async(std::launch::async, [&cancel, &held] {
        const bool entered = held.Implementation().WaitEntered(1);
        cancel = true;
        return entered;
    });
    CmdGetListProfile second;
    EXPECT_EQ(polling.ExecuteCommand(&second, &result), Wire::RC_SOCKET);
    EXPECT_EQ(polling.LastFailure(), Failure::Cancelled);
    EXPECT_TRUE(setter.get()) << "the command never reached the handler";
    EXPECT_EQ(held.Implementation().runs, 0);
    held.Implementation().Open();
}

TEST(Client, FaultyOrMissingPeers)
{
    CmdGetListProfile command;
    Failure why = Failure::None;
    const auto execute = [&command, &why](const std::string& address, int type = TRANSPORT_TYPE_TCP) {
        Client client;
        client.SetEndpoint(Endpoint(address, type));
        client.SetPollLimit(3s);  // none of these peers should be polled at all
        ResultCmdGetListProfile result;
        const int rc = client.ExecuteCommand(&command, &result);
        EXPECT_TRUE(result.GetListName()->empty()) << address;
        why = client.LastFailure();
        return rc;
    };
    const RefusingPort refusing;
    ASSERT_NE(refusing.Port(), 0);
    EXPECT_EQ(execute("127.0.0.1:" + std::to_string(refusing.Port())), Wire::RC_SOCKET);  // nothing listening
    EXPECT_EQ(why, Failure::Refused);
    EXPECT_EQ(execute("nowhere.invalid:10800"), Wire::RC_SOCKET);
    EXPECT_EQ(why, Failure::NameNotResolved);
    EXPECT_EQ(execute("127.0.0.1:65536"), Wire::RC_SOCKET);  // refused, not wrapped to port 0
    EXPECT_EQ(why, Failure::Other);
    EXPECT_EQ(execute("127.0.0.1"), Wire::RC_SOCKET);
    EXPECT_EQ(execute(":10800"), Wire::RC_SOCKET);
    EXPECT_EQ(execute("127.0.0.1:1", 1), Wire::RC_SOCKET);  // no other transport
    EXPECT_EQ(why, Failure::Other);

    // Peers that read the request and then answer wrongly.
    const auto readRequest = [](int fd) {
        unsigned char prefix[4];
        if (!ReadExactly(fd, prefix, 4)) return false;
        Bytes body(static_cast<std::size_t>(ReadInt32(Bytes(prefix, prefix + 4), 0)));
        return ReadExactly(fd, body.data(), body.size());
    };
    const auto text = [](const char* t) { return Bytes(t, t + std::strlen(t)); };
    const struct {
        const char* what;
        Bytes answer;
        int code;
        Failure why;
    } peers[] = {
        {"closes without answering", Bytes(), Wire::RC_SOCKET, Failure::Closed},
        {"announces 3145729 bytes", Int32(3145729), Wire::RC_PROTOCOL, Failure::NotProtocol},
        {"announces a length with its top bit set", Int32(-2), Wire::RC_PROTOCOL, Failure::NotProtocol},
        {"closes before the announced bytes", Int32(40), Wire::RC_SOCKET, Failure::Closed},
        {"answers 23 bytes", [] {
             Bytes b = Int32(23);
             b.resize(27, 0);
             return b;
         }(), Wire::RC_PROTOCOL, Failure::NotProtocol},
        {"answers as a web server", text("HTTP/1.1 400 Bad Request\r\n\r\n"), Wire::RC_PROTOCOL, Failure::NotProtocol},
        {"answers a short line", [&text] {
             Bytes b = Int32(5);
             const Bytes line = text("ERROR");
             b.insert(b.end(), line.begin(), line.end());
             return b;
         }(), Wire::RC_PROTOCOL, Failure::NotProtocol},
    };
    for (const auto& p : peers) {
        TestPeer peer([&](int fd) {
            if (readRequest(fd)) WriteAll(fd, p.answer.data(), p.answer.size());
        });
        EXPECT_EQ(execute(peer.Address()), p.code) << p.what;
        EXPECT_EQ(why, p.why) << p.what;
    }

    // Frames of a fitting length that answer no command of ours: the peer's own code means nothing.
    const struct {
        const char* what;
        std::function<Bytes(const Bytes& request)> answer;
    } strangers[] = {
        {"sends back the request", [](const Bytes& request) { return request; }},
        {"answers with code 8 for another command", [](const Bytes&) {
             Bytes b = Int32(24);
             b.resize(4 + 16, 0x5A);
             for (const std::int32_t v : {200, 8}) {
                 const Bytes i = Int32(v);
                 b.insert(b.end(), i.begin(), i.end());
             }
             return b;
         }},
        {"answers with a status of its own", [](const Bytes& request) {
             Bytes b = Int32(28);
             b.insert(b.end(), request.begin() + 4 + 8, request.begin() + 4 + 24);  // the command's identifier
             for (const std::int32_t v : {300, 0, 0}) {
                 const Bytes i = Int32(v);
                 b.insert(b.end(), i.begin(), i.end());
             }
             return b;
         }},
    };
    for (const auto& p : strangers) {
        std::atomic<int> requests{0};
        TestPeer peer([&](int fd) {
            ++requests;
            unsigned char prefix[4];
            if (!ReadExactly(fd, prefix, 4)) return;
            Bytes request(prefix, prefix + 4);
            request.resize(4 + static_cast<std::size_t>(ReadInt32(request, 0)));
            if (!ReadExactly(fd, request.data() + 4, request.size() - 4)) return;
            const Bytes answer = p.answer(request);
            WriteAll(fd, answer.data(), answer.size());
        });
        EXPECT_EQ(execute(peer.Address()), Wire::RC_PROTOCOL) << p.what;
        EXPECT_EQ(why, Failure::NotProtocol) << p.what;
        EXPECT_EQ(requests, 1) << p.what << ": polled a stranger";
    }

    // A server of this protocol without the command, and one that runs it and fails: only the
    // first is no server for it.
    Server server;
    StartOnLoopback(server, nullptr);
    EXPECT_EQ(execute(LoopbackAddress(server)), Wire::RC_NO_HANDLER);
    EXPECT_EQ(why, Failure::NotProtocol);
}

// Takes what the client sends and answers nothing, until the client goes (or a minute has passed,
// so a client that never goes cannot hang the test).
void HoldSilently(int fd)
{
    unsigned char sink[256];
    for (int waited = 0; waited < 60000; waited += 50) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) > 0 && ::recv(fd, sink, sizeof sink, MSG_DONTWAIT) == 0) return;
    }
}

// A peer that takes the connection and never answers: no answer, once the wait is over.
TEST(Client, ASilentPeerIsNoAnswer)
{
    TestPeer silent(HoldSilently);
    Bytes reply;
    Failure why = Failure::None;
    const Bytes request = Int32(1);
    EXPECT_EQ(TcpRequester().RequestWithin(Endpoint(silent.Address(), TRANSPORT_TYPE_TCP), request.data(),
                                           request.size(), &reply, 300, nullptr, &why),
              Wire::RC_SOCKET);
    EXPECT_EQ(why, Failure::NoAnswer);
}

// The flag is set once the peer has the request, so the client waits for the reply then: the
// wait (two minutes) ends on the flag, well before its own end.
TEST(Client, CancelEndsAWaitForAReply)
{
    std::promise<void> arrived;
    std::once_flag told;
    TestPeer silent([&](int fd) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 60000) > 0) std::call_once(told, [&] { arrived.set_value(); });
        HoldSilently(fd);
    });
    Client client(silent.Address());
    std::atomic<bool> cancel{false};
    client.SetCancelFlag(&cancel);
    auto setter = std::async(std::launch::async, [&cancel, received = arrived.get_future()] {
        const bool had = received.wait_for(std::chrono::minutes(1)) == std::future_status::ready;
        cancel = true;
        return had;
    });
    CmdGetListProfile command;
    ResultCmdGetListProfile result;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(client.ExecuteCommand(&command, &result), Wire::RC_SOCKET);
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              std::chrono::milliseconds(TcpRequester::REPLY_WAIT_MS) / 2);
    EXPECT_EQ(client.LastFailure(), Failure::Cancelled);
    EXPECT_TRUE(setter.get()) << "the request never reached the peer";
}

TEST(Server, OversizedOrUnfinishedRequestsGetNoReply)
{
    EchoHandler echo;
    Server server;
    server.SetRequestTimeout(300ms);
    StartOnLoopback(server, &echo);

    const int tooLong = ConnectLoopback(server.GetListeningPort());
    ASSERT_GE(tooLong, 0);
    const Bytes prefix = Int32(3145729);
    ASSERT_TRUE(WriteAll(tooLong, prefix.data(), prefix.size()));
    EXPECT_TRUE(ClosedWithin(tooLong, 60000));
    ::close(tooLong);

    // Half a request, then silence: closed after the request time-out, without a reply.
    const int stalled = ConnectLoopback(server.GetListeningPort());
    ASSERT_GE(stalled, 0);
    const Bytes half = Int32(48);
    ASSERT_TRUE(WriteAll(stalled, half.data(), half.size()));
    EXPECT_TRUE(ClosedWithin(stalled, 60000));
    ::close(stalled);
}

TEST(Server, IdlePeersHoldNobodyBackAndAreClosed)
{
    EchoHandler echo;
    Server server;
    server.SetRequestTimeout(3000ms);
    StartOnLoopback(server, &echo);

    // Peers that connect and send nothing do not delay another client: it has its reply while
    // they are all still connected (a server that waited for them would have dropped them
    // first). Three seconds leave the reply, a few milliseconds, room on any machine.
    int idle[3];
    for (int& fd : idle) {
        fd = ConnectLoopback(server.GetListeningPort());
        ASSERT_GE(fd, 0);
    }
    CmdGetListProfile command;
    ResultCmdGetListProfile result;
    ASSERT_EQ(Client(LoopbackAddress(server)).ExecuteCommand(&command, &result), 0);
    for (int fd : idle) EXPECT_FALSE(ClosedWithin(fd, 0)) << "an idle peer was dropped before the client had its reply";

    // A peer that keeps its connection open after the reply.
    const int halfOpen = ConnectLoopback(server.GetListeningPort());
    ASSERT_GE(halfOpen, 0);
    const Bytes frame = Wire::Frame(ExecuteRequest(command));
    ASSERT_TRUE(WriteAll(halfOpen, frame.data(), frame.size()));
    unsigned char replyPrefix[4];
    ASSERT_TRUE(ReadExactly(halfOpen, replyPrefix, 4));
    Bytes reply(static_cast<std::size_t>(ReadInt32(Bytes(replyPrefix, replyPrefix + 4), 0)));
    ASSERT_TRUE(ReadExactly(halfOpen, reply.data(), reply.size()));

    for (int fd : idle) {
        EXPECT_TRUE(ClosedWithin(fd, 60000));
        ::close(fd);
    }
    EXPECT_TRUE(ClosedWithin(halfOpen, 60000));
    ::close(halfOpen);
}

TEST(Server, ListensOnlyOnTheAddressItIsGiven)
{
    EchoHandler echo;
    Server server;
    StartOnLoopback(server, &echo);
    const int other = ConnectLoopback(server.GetListeningPort(), "127.0.0.2");
    EXPECT_LT(other, 0);
    if (other >= 0) ::close(other);
    const int own = ConnectLoopback(server.GetListeningPort(), "127.0.0.1");
    EXPECT_GE(own, 0);
    if (own >= 0) ::close(own);
}

TEST(Server, DebugLinesNameWhatHappened)
{
    DebugLines capture;
    {
        EchoHandler echo;
        Server server;
        StartOnLoopback(server, &echo);
        CmdGetListProfile command;
        Bytes request = ExecuteRequest(command);
        request[0] = 0xC3;
        Bytes reply;
        EXPECT_EQ(Raw(LoopbackAddress(server), request, &reply), 0);
    }
    const std::vector<std::string>& lines = capture.Stop();
    const auto has = [&](const std::string& text) {
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.find("WIRELET| " + text + "\n") != std::string::npos;
        });
    };
    for (const char* text : {"Monitor, Init", "Monitor, SvcLoop started",
                             "CommandHandler, Request with wrong protocol version will not be handled",
                             "Monitor, Stop started", "Monitor, SvcLoop finished on stop flag", "Monitor, Stop finished"})
        EXPECT_TRUE(has(text)) << text;
    ASSERT_FALSE(lines.empty());
    // "2026-12-13 19:23:06.703  (20000:20000)  WIRELET| ..."
    const std::string& first = lines.front();
    ASSERT_GT(first.size(), 24U);
    EXPECT_EQ(first[4], '-');
    EXPECT_EQ(first[10], ' ');
    EXPECT_EQ(first[19], '.');
    EXPECT_EQ(first.substr(23, 3), "  (");
}

}  // namespace
