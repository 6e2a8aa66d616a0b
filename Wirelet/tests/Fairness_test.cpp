// The order in which the server's workers take requests: peers in turn, the least served first,
// so a backlog from many loopback addresses does not hold up a request from another one.
#include "TestHandlers.h"
#include "TestPeer.h"
#include "Wirelet/Client.h"
#include "Wirelet/Server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace wirelet_test;
using namespace Vemra::Farcall;
using namespace Vemra::Wirelet;
using namespace std::chrono_literals;

// A synchronous handler that notes each request's peer as it starts and holds it until the test
// lets it go: requests go in the order they started, one per Release.
struct Turnstile : SimpleSynchHandler<CmdGetListProfile, ResultCmdGetListProfile> {
    int Execute(const CmdGetListProfile* command, ResultCmdGetListProfile* result) override
    {
        return ExecuteFromPeer(command, result, "");
    }
    int ExecuteFromPeer(const CmdGetListProfile* command, ResultCmdGetListProfile* result, const std::string& peer)
    {
        std::unique_lock<std::mutex> guard(lock);
        const std::size_t ticket = started.size();
        started.push_back(peer);
        changed.notify_all();
        changed.wait(guard, [&] { return released > ticket; });
        result->SetRc(command->GetOpType() + 1000);
        return 0;
    }
    bool WaitStarted(std::size_t count)
    {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, 30s, [&] { return started.size() >= count; });
    }
    void Release(std::size_t count)
    {
        std::lock_guard<std::mutex> guard(lock);
        released += count;
        changed.notify_all();
    }
    std::vector<std::string> Started()
    {
        std::lock_guard<std::mutex> guard(lock);
        return started;
    }
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> started;
    std::size_t released = 0;
};
using TurnstileHandler = HandlerHelper<Turnstile, CmdGetListProfile, ResultCmdGetListProfile>;

// Lets every request go when it goes out of scope, so a failing test leaves no worker waiting.
struct ReleaseAtEnd {
    TurnstileHandler& turnstile;
    ~ReleaseAtEnd() { turnstile.Implementation().Release(1000); }
};

// A further connection from `from`, which holds as many connections as one address may: before
// refusing it the server moves that address's connections on, reading the requests they have
// sent, so its refusal tells the test that those requests are in the workers' queues.
bool Refused(std::uint16_t port, const char* from)
{
    const int fd = ConnectFrom(port, from);
    if (fd < 0) return false;
    const bool closed = ClosedWithin(fd, 30000);
    ::close(fd);
    return closed;
}

// Starts `server` on a loopback port of its own with `handler`; the port, 0 when it did not start.
std::uint16_t StartOnLoopback(Server& server, Handler* handler)
{
    if (server.Init(Endpoint("127.0.0.1:0", TRANSPORT_TYPE_TCP)) != 0) return 0;
    server.RegisterCommandHandler(handler);
    return server.Start() == 0 ? server.GetListeningPort() : 0;
}

TEST(ServerFairness, ARequestFromAnotherAddressRunsBeforeTheBacklogOfMany)
{
    TurnstileHandler turnstile;
    ReleaseAtEnd releaser{turnstile};
    Server server;
    const std::uint16_t port = StartOnLoopback(server, &turnstile);
    ASSERT_NE(port, 0);

    // Four addresses, each with as many connections as it may hold, each asking once: one request
    // of each keeps a worker busy, the other twelve are the backlog.
    const std::size_t perPeer = TcpMonitor::PEER_CONNECTIONS;
    const char* const flood[] = {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"};
    std::vector<int> floodFds;
    for (const char* from : flood) {
        for (std::size_t i = 0; i < perPeer; ++i) {
            const int fd = ConnectFrom(port, from);
            ASSERT_GE(fd, 0);
            floodFds.push_back(fd);
        }
    }
    for (const char* from : flood) ASSERT_TRUE(Refused(port, from));  // every flood connection is accepted
    CmdGetListProfile fetch;
    fetch.SetOpType(2);
    const Bytes frame = Wire::Frame(ExecuteRequest(fetch));
    const std::size_t workers = TcpMonitor::WORKER_THREADS;
    ASSERT_EQ(std::size(flood), workers);
    for (std::size_t p = 0; p < workers; ++p) {
        ASSERT_TRUE(WriteAll(floodFds[p * perPeer], frame.data(), frame.size()));
        ASSERT_TRUE(turnstile.Implementation().WaitStarted(p + 1));
    }
    for (std::size_t i = 0; i < floodFds.size(); ++i) {
        if (i % perPeer == 0) continue;  // asked already
        ASSERT_TRUE(WriteAll(floodFds[i], frame.data(), frame.size()));
    }
    for (const char* from : flood) ASSERT_TRUE(Refused(port, from));  // every flood request is read

    // A request from an address the server has not served yet, on one of the connections it may
    // hold (the others stay idle).
    const char* const newcomer = "127.0.0.9";
    std::vector<int> newFds;
    for (std::size_t i = 0; i < perPeer; ++i) {
        const int fd = ConnectFrom(port, newcomer);
        ASSERT_GE(fd, 0);
        newFds.push_back(fd);
    }
    ASSERT_TRUE(Refused(port, newcomer));  // the newcomer's connections are accepted
    const int fd = newFds[0];
    CmdGetListProfile list;
    list.SetOpType(1);
    const Bytes listFrame = Wire::Frame(ExecuteRequest(list));
    ASSERT_TRUE(WriteAll(fd, listFrame.data(), listFrame.size()));
    ASSERT_TRUE(Refused(port, newcomer));  // and its request is read

    // The first worker to come free takes the newcomer's request, not the backlog.
    turnstile.Implementation().Release(1);
    ASSERT_TRUE(turnstile.Implementation().WaitStarted(workers + 1));
    EXPECT_EQ(turnstile.Implementation().Started()[workers], newcomer)
        << testing::PrintToString(turnstile.Implementation().Started());

    // Everyone is answered in the end, the backlog beyond a peer's queue included.
    turnstile.Implementation().Release(1000);
    unsigned char prefix[4];
    EXPECT_TRUE(ReadExactly(fd, prefix, sizeof prefix));
    for (int f : newFds) ::close(f);
    for (int f : floodFds) {
        EXPECT_TRUE(ReadExactly(f, prefix, sizeof prefix));
        ::close(f);
    }
    const std::vector<std::string> started = turnstile.Implementation().Started();
    EXPECT_EQ(started.size(), floodFds.size() + 1);
    for (const char* from : flood) EXPECT_EQ(std::count(started.begin(), started.end(), from), perPeer) << from;
}

}  // namespace

namespace {

// A connection from `from` that has sent `frame`; -1 when it could not connect or send.
int SentFrom(std::uint16_t port, const char* from, const Bytes& frame)
{
    const int fd = ConnectFrom(port, from);
    if (fd >= 0 && !WriteAll(fd, frame.data(), frame.size())) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// True once the first bytes of each connection's reply have come: its exchange is in the reply
// phase, the rest untaken.
bool RepliesBegun(const std::vector<int>& fds)
{
    for (int fd : fds) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 60000) != 1) return false;
    }
    return true;
}

// The program's client asks for the names `names` with OpType 1 and gets `answer`; its code.
int AskSmall(std::uint16_t port, const std::vector<std::string>& names, ResultCmdGetListProfile* answer)
{
    Client client("127.0.0.1:" + std::to_string(port));
    CmdGetListProfile small;
    small.SetOpType(CmdGetListProfile::OP_GET_LIST_NAME);
    small.SetListName(names);
    return client.ExecuteCommand(&small, answer);
}

// The body of the reply the connection reads whole; empty when it cannot.
Bytes ReplyBody(int fd)
{
    unsigned char prefix[4];
    std::uint32_t length = 0;
    if (!ReadExactly(fd, prefix, sizeof prefix) || Wire::ReadFrameLength(prefix, &length) != 0) return {};
    Bytes body(length);
    if (!ReadExactly(fd, body.data(), body.size())) return {};
    return body;
}

// `count` names of about `bytes` bytes each, all different.
std::vector<std::string> LargeNames(int count, std::size_t bytes)
{
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) names.push_back(std::string(bytes, static_cast<char>('a' + i % 26)) + std::to_string(i));
    return names;
}

// The frame of a request for the names `names` (OpType 1), which the echo handler answers with them.
Bytes NamesFrame(const std::vector<std::string>& names)
{
    CmdGetListProfile large;
    large.SetOpType(CmdGetListProfile::OP_GET_LIST_NAME);
    large.SetListName(names);
    return Wire::Frame(ExecuteRequest(large));
}

// Large replies that their peers do not read yet stay in the reply phase; a small request
// meanwhile is answered, and each large reply, sent a share a turn from the worker's buffer,
// arrives whole and byte for byte once it is read.
TEST(ServerFairness, SmallRepliesPassLargeOnesThatWaitToBeTakenAndTheseArriveWhole)
{
    EchoHandler echo;
    Server server;
    const std::uint16_t port = StartOnLoopback(server, &echo);
    ASSERT_NE(port, 0);

    // Three requests from three addresses, each echoed as about 2.4 MB: together more than a
    // turn sends, each more than a connection's share.
    const std::vector<std::string> names = LargeNames(40, 60000);
    const Bytes frame = NamesFrame(names);
    std::vector<int> fds;
    for (const char* from : {"127.0.0.2", "127.0.0.3", "127.0.0.4"}) {
        fds.push_back(SentFrom(port, from, frame));
        ASSERT_GE(fds.back(), 0);
    }
    ASSERT_TRUE(RepliesBegun(fds));

    ResultCmdGetListProfile answer;
    ASSERT_EQ(AskSmall(port, {"x", "y"}, &answer), 0);
    EXPECT_EQ(*answer.GetListName(), (std::vector<std::string>{"y", "x"}));

    std::vector<std::string> reversed(names.rbegin(), names.rend());
    for (int fd : fds) {
        const Bytes body = ReplyBody(fd);
        ASSERT_FALSE(body.empty());
        ResultCmdGetListProfile result;
        EXPECT_EQ(Wire::DecodeReply(body.data(), body.size(), result), 0);
        EXPECT_EQ(result.GetRc(), 1001);
        EXPECT_TRUE(*result.GetListName() == reversed);
        ::close(fd);
    }
    EXPECT_EQ(server.Stop(), 0);
    EXPECT_EQ(server.Shut(), 0);
}

// Large replies that their peers never read are held to one bound, 64 MiB for all connections
// together: past it, a further large request is answered "out of memory" (code 3) rather than
// held too, while a small request is still answered. Once the unread ones have gone, large
// replies are made again. A crowd that asked for large answers and read none took the server
// to 1.7-2.8 GB.
TEST(ServerFairness, LargeRepliesNobodyReadsAreBoundedAllTogetherAndSmallOnesStillPass)
{
    // The log says whose reply was refused and which limit it met.
    std::mutex logLock;
    std::vector<std::string> lines;
    SetDebugSink([&](const std::string& line) {
        std::lock_guard<std::mutex> guard(logLock);
        lines.push_back(line);
    });
    struct Restore {
        ~Restore() { SetDebugSink(nullptr); }
    } restore;
    EchoHandler echo;
    Server server;
    // The unread replies stay however long the test takes to make them.
    server.SetRequestTimeout(std::chrono::milliseconds(600000));
    const std::uint16_t port = StartOnLoopback(server, &echo);
    ASSERT_NE(port, 0);
    const Bytes frame = NamesFrame(LargeNames(14, 200000));
    // A peer that takes little at a time: most of its reply stays with the server.
    const auto send = [&](int peer) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int small = 16 * 1024;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(0x7F000000u + 2 + static_cast<unsigned>(peer) / 4);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
            ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 || !WriteAll(fd, frame.data(), frame.size())) {
            ::close(fd);
            return -1;
        }
        return fd;
    };
    // The length of the reply that came on `fd`; a status reply is read whole into `code`.
    const auto replyLength = [](int fd, int* code) {
        unsigned char prefix[4];
        std::uint32_t length = 0;
        if (!ReadExactly(fd, prefix, sizeof prefix) || Wire::ReadFrameLength(prefix, &length) != 0) return 0u;
        if (length == static_cast<std::uint32_t>(Wire::STATUS_REPLY_SIZE)) {
            Bytes body(length);
            ResultCmdGetListProfile result;
            *code = ReadExactly(fd, body.data(), body.size()) ? Wire::DecodeReply(body.data(), body.size(), result) : -1;
        }
        return length;
    };
    std::vector<int> held;
    std::size_t heldBytes = 0;
    int code = 0;
    for (int peer = 0; peer < 100 && code == 0; ++peer) {
        const int fd = send(peer);
        ASSERT_GE(fd, 0);
        const std::uint32_t length = replyLength(fd, &code);
        ASSERT_GT(length, 0u);
        if (code != 0) {
            ::close(fd);
            break;
        }
        held.push_back(fd);
        heldBytes += length;
    }
    EXPECT_EQ(code, Wire::RC_OUT_OF_MEMORY);
    EXPECT_LE(heldBytes, 64u * 1024 * 1024);
    EXPECT_GE(held.size(), 10u) << "the bound refused before the replies held were large";
    {
        const std::string refusedPeer = "to 127.0.0." + std::to_string(2 + held.size() / 4) + " answered out of memory";
        std::lock_guard<std::mutex> guard(logLock);
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.find(refusedPeer) != std::string::npos && line.find("its limit is") != std::string::npos;
        })) << refusedPeer;
    }

    ResultCmdGetListProfile answer;
    ASSERT_EQ(AskSmall(port, {"x", "y"}, &answer), 0);
    EXPECT_EQ(*answer.GetListName(), (std::vector<std::string>{"y", "x"}));

    // Closed, the unread replies give their memory back: once the server has seen them go, a
    // large reply is made whole again.
    for (int fd : held) ::close(fd);
    bool whole = false;
    for (int tries = 0; tries < 600 && !whole; ++tries) {
        const int fd = send(99);
        ASSERT_GE(fd, 0);
        int refused = 0;
        whole = replyLength(fd, &refused) > static_cast<std::uint32_t>(Wire::STATUS_REPLY_SIZE);
        ::close(fd);
        if (!whole) std::this_thread::sleep_for(50ms);
    }
    EXPECT_TRUE(whole);
    EXPECT_EQ(server.Stop(), 0);
    EXPECT_EQ(server.Shut(), 0);
}

// Answers a fetch of everything (OpType 2) with one answer kept for all, its stream written once
// and shared; anything else with Rc 1001 alone.
struct KeptAnswer : SimpleSynchHandler<CmdGetListProfile, ResultCmdGetListProfile> {
    int Execute(const CmdGetListProfile* command, ResultCmdGetListProfile* result) override
    {
        if (command->GetOpType() == CmdGetListProfile::OP_GET_LIST_PROFILE)
            result->ShareContents(all);
        else
            result->SetRc(1001);
        return 0;
    }
    ResultCmdGetListProfile all;
};
using KeptAnswerHandler = HandlerHelper<KeptAnswer, CmdGetListProfile, ResultCmdGetListProfile>;

// Many fetches of everything whose replies share one written stream and wait, untaken, in their
// connections do not hold up a small request; then each arrives whole, the same bytes as the
// answer written for that request alone.
TEST(ServerFairness, ASmallRequestPassesManyRepliesSharingOneStreamAndTheseArriveAsIfWrittenAlone)
{
    KeptAnswerHandler handler;
    ResultCmdGetListProfile& all = handler.Implementation().all;
    all.SetRc(0);
    std::vector<Vemra::Vesk::Synch::VeskProfileInfo> profiles;
    for (int i = 0; i < 40; ++i)
        profiles.push_back({"Oven " + std::to_string(i), std::string(60000, static_cast<char>('a' + i % 26))});
    all.SetListProfile(profiles);
    ASSERT_TRUE(all.Keep());
    Server server;
    // The replies are taken one after another; on a loaded machine the last ones wait longer than
    // the default exchange time, which would close them and test the time-out instead.
    server.SetRequestTimeout(std::chrono::milliseconds(600000));
    const std::uint16_t port = StartOnLoopback(server, &handler);
    ASSERT_NE(port, 0);

    // Sixteen fetches from eight addresses, each answered with about 2.4 MB.
    std::vector<CmdGetListProfile> fetches(16);
    std::vector<int> fds;
    for (std::size_t i = 0; i < fetches.size(); ++i) {
        fetches[i].SetOpType(CmdGetListProfile::OP_GET_LIST_PROFILE);
        const std::string from = "127.0.0." + std::to_string(2 + i / 2);
        fds.push_back(SentFrom(port, from.c_str(), Wire::Frame(ExecuteRequest(fetches[i]))));
        ASSERT_GE(fds.back(), 0);
    }
    ASSERT_TRUE(RepliesBegun(fds));  // every one is being sent, none is taken

    ResultCmdGetListProfile answer;
    ASSERT_EQ(AskSmall(port, {}, &answer), 0);
    EXPECT_EQ(answer.GetRc(), 1001);

    for (std::size_t i = 0; i < fds.size(); ++i) {
        ResultCmdGetListProfile alone;
        alone.CommandUuid = fetches[i].CommandUuid;
        alone.SetRc(0);
        alone.SetListProfile(profiles);
        Bytes expected;
        ASSERT_EQ(Wire::EncodeResultReply(alone, &expected), 0);
        EXPECT_TRUE(ReplyBody(fds[i]) == expected) << "reply " << i;
        ::close(fds[i]);
    }
    EXPECT_EQ(server.Stop(), 0);
    EXPECT_EQ(server.Shut(), 0);
}

}  // namespace
