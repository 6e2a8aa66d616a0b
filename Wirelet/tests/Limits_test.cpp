// The server against peers that hold it up: lengths announced and never sent, requests that
// trickle in, many connections from one address, clients that give up, no descriptor left, and
// handlers that take long.
#include "TestHandlers.h"
#include "TestPeer.h"
#include "Wirelet/Client.h"
#include "Wirelet/Log.h"
#include "Wirelet/Server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>

namespace {

using namespace wirelet_test;
using namespace Vemra::Farcall;
using namespace Vemra::Wirelet;
using namespace std::chrono_literals;

void StartOnLoopback(Server& server, Handler* handler)
{
    ASSERT_EQ(server.Init(Endpoint("127.0.0.1:0", TRANSPORT_TYPE_TCP)), 0);
    if (handler != nullptr) server.RegisterCommandHandler(handler);
    ASSERT_EQ(server.Start(), 0);
    ASSERT_NE(server.GetListeningPort(), 0);
}

std::string LoopbackAddress(const Server& server) { return "127.0.0.1:" + std::to_string(server.GetListeningPort()); }

// One command with op type `op` through a client; its code, and the reply's Rc in `rc`.
int Ask(const std::string& address, int op, int* rc = nullptr)
{
    CmdGetListProfile command;
    command.SetOpType(op);
    ResultCmdGetListProfile result;
    const int code = Client(address).ExecuteCommand(&command, &result);
    if (rc != nullptr) *rc = result.GetRc();
    return code;
}

// A synchronous handler that holds op type 1 until the gate opens and counts the runs by op type.
struct Gate : SimpleSynchHandler<CmdGetListProfile, ResultCmdGetListProfile> {
    int Execute(const CmdGetListProfile* command, ResultCmdGetListProfile* result) override
    {
        std::unique_lock<std::mutex> guard(lock);
        if (command->GetOpType() == 1) {
            ++entered;
            changed.notify_all();
            changed.wait(guard, [this] { return open; });
        }
        ++runs[command->GetOpType()];
        result->SetRc(command->GetOpType() + 1000);
        return 0;
    }
    bool WaitEntered(int count, std::chrono::milliseconds limit)
    {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, limit, [&] { return entered >= count; });
    }
    void Open()
    {
        std::lock_guard<std::mutex> guard(lock);
        open = true;
        changed.notify_all();
    }
    int Runs(int op)
    {
        std::lock_guard<std::mutex> guard(lock);
        return runs[op];
    }
    std::mutex lock;
    std::condition_variable changed;
    bool open = false;
    int entered = 0;
    std::map<int, int> runs;
};
using GateHandler = HandlerHelper<Gate, CmdGetListProfile, ResultCmdGetListProfile>;

// Opens the gate when it goes out of scope, so a failing test never leaves a handler waiting.
struct OpenAtEnd {
    GateHandler& gate;
    ~OpenAtEnd() { gate.Implementation().Open(); }
};

long long ResidentBytes()
{
    long long pages = 0;
    long long resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%lld %lld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * ::sysconf(_SC_PAGESIZE);
}

std::string LoopbackPeer(int n) { return "127.0.0." + std::to_string(2 + n); }

// Returns once the server's service thread has dealt with every byte and close that reached it
// before this call: it takes connections in the order they come and, on its turn, closes one
// that announces a frame longer than allowed at once, so that close comes after the rest.
void ServiceThreadCaughtUp(std::uint16_t port)
{
    const int marker = ConnectLoopback(port);
    ASSERT_GE(marker, 0);
    const Bytes tooLong = Int32(static_cast<std::int32_t>(Wire::MAX_FRAME_LENGTH) + 1);
    ASSERT_TRUE(WriteAll(marker, tooLong.data(), tooLong.size()));
    EXPECT_TRUE(ClosedWithin(marker, 60000)) << "the service thread did not come round";
    ::close(marker);
}

void CloseAbortively(int fd)
{
    const linger abortive{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    ::close(fd);
}

TEST(ServerLimits, AnAnnouncedLengthCostsNothingUntilItsBytesArrive)
{
    EchoHandler echo;
    Server server;
    StartOnLoopback(server, &echo);
    const long long before = ResidentBytes();

    // 64 peers announce the largest frame and send nothing more: 192 MiB if it were reserved.
    const Bytes prefix = Int32(static_cast<std::int32_t>(Wire::MAX_FRAME_LENGTH));
    std::vector<int> peers;
    for (int i = 0; i < 64; ++i) {
        const int fd = ConnectFrom(server.GetListeningPort(), LoopbackPeer(i / 4).c_str());
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(WriteAll(fd, prefix.data(), prefix.size()));
        peers.push_back(fd);
    }
    ServiceThreadCaughtUp(server.GetListeningPort());  // every announced length has been read
    int rc = 0;
    EXPECT_EQ(Ask(LoopbackAddress(server), 5, &rc), 0);
    EXPECT_EQ(rc, 1005);
    const long long grown = ResidentBytes() - before;
    EXPECT_LT(grown, 32LL << 20) << "the server grew by " << (grown >> 20) << " MiB";
    for (int fd : peers) ::close(fd);
}

TEST(ServerLimits, AWholeRequestMustArriveWithinTheTimeout)
{
    EchoHandler echo;
    Server server;
    server.SetRequestTimeout(1000ms);
    StartOnLoopback(server, &echo);

    // A request that trickles in, a byte every 500 ms, each byte well within the time-out of the
    // one before, is closed before its last byte: the time-out holds for the whole request (it
    // would take the frame's length times 500 ms, twenty times the time-out and more).
    const int slow = ConnectLoopback(server.GetListeningPort());
    ASSERT_GE(slow, 0);
    const Bytes frame = Wire::Frame(ExecuteRequest(CmdGetListProfile()));
    ASSERT_GE(frame.size(), 40u);
    bool closed = false;
    std::size_t sent = 0;
    for (; sent < frame.size() && !closed; ++sent) {
        if (::send(slow, &frame[sent], 1, MSG_NOSIGNAL) != 1) break;
        closed = ClosedWithin(slow, 500);
    }
    EXPECT_TRUE(closed) << "still open after the whole request trickled in";
    EXPECT_LT(sent, frame.size()) << "closed only once the whole request had come";
    ::close(slow);

    // A peer that keeps sending after its reply is closed within the same time.
    const int chatty = ConnectLoopback(server.GetListeningPort());
    ASSERT_GE(chatty, 0);
    ASSERT_TRUE(WriteAll(chatty, frame.data(), frame.size()));
    unsigned char replyPrefix[4];
    ASSERT_TRUE(ReadExactly(chatty, replyPrefix, 4));
    Bytes reply(static_cast<std::size_t>(ReadInt32(Bytes(replyPrefix, replyPrefix + 4), 0)));
    ASSERT_TRUE(ReadExactly(chatty, reply.data(), reply.size()));
    closed = false;
    for (int i = 0; i < 60 && !closed; ++i) {
        const unsigned char b = 0;
        if (::send(chatty, &b, 1, MSG_NOSIGNAL) != 1) break;
        closed = ClosedWithin(chatty, 500);
    }
    EXPECT_TRUE(closed || ClosedWithin(chatty, 0)) << "still open 30 s after the reply";
    ::close(chatty);
}

TEST(ServerLimits, OnePeerAddressHoldsAFewConnections)
{
    EchoHandler echo;
    Server server;
    StartOnLoopback(server, &echo);
    const std::size_t limit = TcpMonitor::PEER_CONNECTIONS;

    std::vector<int> held;
    for (std::size_t i = 0; i < limit + 2; ++i) {
        const int fd = ConnectFrom(server.GetListeningPort(), "127.0.0.2");
        ASSERT_GE(fd, 0);
        held.push_back(fd);
    }
    for (std::size_t i = 0; i < held.size(); ++i) {
        if (i < limit)
            EXPECT_FALSE(ClosedWithin(held[i], 100)) << "connection " << i;
        else
            EXPECT_TRUE(ClosedWithin(held[i], 60000)) << "connection " << i << " of one address";
    }

    // Another address is served meanwhile, and so is 127.0.0.2 once it has closed one.
    const int other = ConnectFrom(server.GetListeningPort(), "127.0.0.3");
    ASSERT_GE(other, 0);
    const Bytes frame = Wire::Frame(ExecuteRequest(CmdGetListProfile()));
    ASSERT_TRUE(WriteAll(other, frame.data(), frame.size()));
    unsigned char replyPrefix[4];
    EXPECT_TRUE(ReadExactly(other, replyPrefix, 4));
    ::close(other);
    // The server looks at that address's connections before it refuses one more, so the close
    // that came first frees the place.
    ::close(held[0]);
    const int again = ConnectFrom(server.GetListeningPort(), "127.0.0.2");
    ASSERT_GE(again, 0);
    ASSERT_TRUE(WriteAll(again, frame.data(), frame.size()));
    EXPECT_TRUE(ReadExactly(again, replyPrefix, 4));
    ::close(again);
    for (std::size_t i = 1; i < held.size(); ++i) ::close(held[i]);

    // The limit is the server's setting.
    Server wide;
    wide.SetPeerConnectionLimit(limit + 2);
    StartOnLoopback(wide, &echo);
    std::vector<int> many;
    for (std::size_t i = 0; i < limit + 2; ++i) many.push_back(ConnectFrom(wide.GetListeningPort(), "127.0.0.2"));
    for (int fd : many) {
        EXPECT_FALSE(ClosedWithin(fd, 100));
        ::close(fd);
    }
}

TEST(ServerLimits, ARequestWhoseClientHasGoneIsNotRun)
{
    GateHandler gate;
    OpenAtEnd opener{gate};
    Server server;
    server.SetPeerConnectionLimit(16);
    StartOnLoopback(server, &gate);
    const std::string address = LoopbackAddress(server);

    // Every worker busy with a request that waits for the gate.
    const int busy = static_cast<int>(TcpMonitor::WORKER_THREADS);
    std::vector<std::future<int>> waiting;
    for (int i = 0; i < busy; ++i) waiting.push_back(std::async(std::launch::async, [&address] { return Ask(address, 1); }));
    ASSERT_TRUE(gate.Implementation().WaitEntered(busy, 60s));

    // A store whose client sends it and gives up before it can run.
    CmdGetListProfile store;
    store.SetOpType(3);
    const Bytes frame = Wire::Frame(ExecuteRequest(store));
    // The close comes once the server holds the whole request for a worker, and the gate opens
    // once it has seen the close and let the request go.
    DebugLines capture;
    const int fd = ConnectLoopback(server.GetListeningPort());
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(WriteAll(fd, frame.data(), frame.size()));
    ServiceThreadCaughtUp(server.GetListeningPort());
    CloseAbortively(fd);
    EXPECT_TRUE(capture.WaitFor("closed before its reply")) << "the store was not held when its client went";
    ServiceThreadCaughtUp(server.GetListeningPort());
    capture.Stop();

    gate.Implementation().Open();
    for (auto& w : waiting) EXPECT_EQ(w.get(), 0);
    // A store asked afterwards runs: the handler is free again.
    int rc = 0;
    EXPECT_EQ(Ask(address, 4, &rc), 0);
    EXPECT_EQ(rc, 1004);
    EXPECT_EQ(gate.Implementation().Runs(1), busy);
    EXPECT_EQ(gate.Implementation().Runs(3), 0) << "the store of a client that had gone was run";
}

TEST(ServerLimits, WithoutDescriptorsWaitingPeersAreTurnedAwayAndLoggedOnce)
{
    DebugLines capture;
    EchoHandler echo;
    Server server;
    StartOnLoopback(server, &echo);
    ServiceThreadCaughtUp(server.GetListeningPort());  // the service thread has made what it needs

    // The peers' sockets exist before the limit drops to the descriptors in use: every accept fails.
    int peers[5];
    for (int& p : peers) p = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int probe = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(probe, 0);
    ::close(probe);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit tight = saved;
    tight.rlim_cur = static_cast<rlim_t>(probe);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(server.GetListeningPort());
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int connected = 0;
    for (int p : peers)
        if (::connect(p, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) ++connected;
    int turnedAway = 0;
    for (int p : peers)
        if (ClosedWithin(p, 60000)) ++turnedAway;
    ::setrlimit(RLIMIT_NOFILE, &saved);
    for (int p : peers) ::close(p);

    EXPECT_EQ(connected, 5);
    EXPECT_EQ(turnedAway, 5) << "peers left waiting for a server that cannot take them";
    EXPECT_EQ(Ask(LoopbackAddress(server), 6), 0);  // served again once descriptors are back
    const std::vector<std::string>& lines = capture.Stop();
    int acceptErrors = 0;
    for (const std::string& line : lines)
        if (line.find("accept error") != std::string::npos) ++acceptErrors;
    EXPECT_GE(acceptErrors, 1);
    EXPECT_LE(acceptErrors, 2) << "one line per episode, not one per retry";
}

TEST(ServerLimits, ASlowHandlerHoldsUpNoOtherConnection)
{
    GateHandler gate;
    OpenAtEnd opener{gate};
    Server server;
    StartOnLoopback(server, &gate);
    const std::string address = LoopbackAddress(server);
    auto slow = std::async(std::launch::async, [&address] { return Ask(address, 1); });
    ASSERT_TRUE(gate.Implementation().WaitEntered(1, 60s));
    // Opens the gate once the other request is answered, or after a minute whatever happens, so
    // a stalled server still ends the test.
    std::promise<void> answered;
    auto later = std::async(std::launch::async, [&gate, done = answered.get_future()] {
        done.wait_for(60s);
        gate.Implementation().Open();
    });

    int rc = 0;
    EXPECT_EQ(Ask(address, 2, &rc), 0);
    EXPECT_EQ(rc, 1002);
    // Answered while the slow handler still held its request, however long either took.
    EXPECT_EQ(slow.wait_for(0s), std::future_status::timeout) << "answered only after the slow handler ended";
    answered.set_value();
    EXPECT_EQ(slow.get(), 0);
    later.get();
}

}  // namespace
