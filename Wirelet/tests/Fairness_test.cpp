// The order in which the server's workers take requests: peers in turn, the least served first,
// so a backlog from many loopback addresses does not hold up a request from another one.
#include "TestHandlers.h"
#include "TestPeer.h"
#include "Wirelet/Server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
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

TEST(ServerFairness, ARequestFromAnotherAddressRunsBeforeTheBacklogOfMany)
{
    TurnstileHandler turnstile;
    ReleaseAtEnd releaser{turnstile};
    Server server;
    ASSERT_EQ(server.Init(Endpoint("127.0.0.1:0", TRANSPORT_TYPE_TCP)), 0);
    server.RegisterCommandHandler(&turnstile);
    ASSERT_EQ(server.Start(), 0);
    const std::uint16_t port = server.GetListeningPort();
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
