// The TCP listener: loopback by default, checked lengths, contexts tied to their connection,
// large replies that the connection re-reads itself, and a stop that ends a connection whether it
// waits to read or to write.
#include "server_test_support.h"

#include "platform/unique_fd.h"
#include "protocol/diagnostics.h"
#include "server/thread_guard.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fstream>
#include <optional>
#include <thread>

using namespace duskel;
using namespace duskel::servertest;

namespace {

// A raw TCP peer speaking the request format.
class Peer {
public:
    // A `receiveBuffer` above 0 fixes the size of the peer's receive buffer.
    explicit Peer(std::uint16_t port, int receiveBuffer = 0)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        if (receiveBuffer > 0) {
            (void)::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        }
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    ~Peer() { Close(); }
    void Close()
    {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    bool connected() const { return connected_; }
    int fd() const { return fd_; }

    // Sends header and payload; returns the reply (header and payload), empty when the
    // connection ended.
    std::vector<std::uint8_t> Exchange(const std::vector<std::uint8_t>& request)
    {
        if (::send(fd_, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
            return {};
        }
        std::vector<std::uint8_t> reply(16);
        if (!Receive(reply.data(), 16)) {
            return {};
        }
        const std::size_t length = wire::GetU24(reply.data());
        reply.resize(16 + length);
        if (length > 0 && !Receive(reply.data() + 16, length)) {
            return {};
        }
        return reply;
    }

private:
    bool Receive(std::uint8_t* p, std::size_t n)
    {
        std::size_t got = 0;
        while (got < n) {
            const ssize_t r = ::recv(fd_, p + got, n - got, 0);
            if (r <= 0) {
                return false;
            }
            got += static_cast<std::size_t>(r);
        }
        return true;
    }
    int fd_ = -1;
    bool connected_ = false;
};

std::vector<std::uint8_t> Request(wire::Level level, std::uint8_t opcode, std::uint32_t context = 0,
                                  std::size_t payload = 0)
{
    std::vector<std::uint8_t> r(wire::kRequestHeaderSize + payload, 0);
    wire::PutU24(r.data(), static_cast<std::uint32_t>(payload));
    r[wire::kReqClientKind] = wire::kClientKindLibrary;
    r[wire::kReqLevel] = static_cast<std::uint8_t>(level);
    r[wire::kReqOpcode] = opcode;
    wire::PutU32(&r[wire::kReqContextId], context);
    return r;
}

std::uint32_t NewContext(Peer& peer)
{
    EXPECT_EQ(peer.Exchange(Request(wire::Level::Control, wire::control::kCreateContextList))[3], 0);
    const auto reply = peer.Exchange(Request(wire::Level::Server, wire::server::kNewContext));
    EXPECT_EQ(reply.size(), 16U);
    return reply.size() >= 8 ? wire::GetU32(&reply[4]) : 0;
}

// Waits for `done`, a minute at most (only a server that never gets there takes that long).
template <typename Done>
bool WaitFor(Done done)
{
    for (int i = 0; i < 6000; ++i) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

}  // namespace

TEST(ServerTcp, ListensOnLoopbackUnlessToldOtherwise)
{
    ::unsetenv("DUSKEL_LISTEN_ADDRESS");
    server::SetListenerEndpoint({});
    // Only an endpoint set explicitly counts as set; the default is loopback on 50010.
    const server::ListenerEndpoint endpoint = server::CurrentListenerEndpoint();
    EXPECT_EQ(endpoint.address, "127.0.0.1");
    EXPECT_EQ(endpoint.port, 50010);
}

TEST(ServerTcp, AConnectionsContextsGoWithItAndInProcessOnesStay)
{
    RunningListener listener;
    ASSERT_NE(listener.port(), 0);
    WireClient local;
    const std::size_t before = server::ContextCount();
    {
        Peer peer(listener.port());
        ASSERT_TRUE(peer.connected());
        const auto version = peer.Exchange(Request(wire::Level::Control, wire::control::kVersion));
        ASSERT_EQ(version.size(), 16U);
        EXPECT_EQ(wire::GetU16(&version[4]), 272);
        const std::uint32_t a = NewContext(peer);
        const std::uint32_t b = NewContext(peer);
        EXPECT_NE(a, b);
        EXPECT_EQ(server::ContextCount(), before + 2);

        // The peer reaches its own contexts, not this process's.
        EXPECT_EQ(peer.Exchange(Request(wire::Level::Context, wire::op::kPing, a))[3], 0);
        EXPECT_EQ(peer.Exchange(Request(wire::Level::Context, wire::op::kPing, local.context()))[3],
                  wire::status::kNotFound);
        auto close = Request(wire::Level::Server, wire::server::kCloseContext);
        wire::PutU32(&close[wire::kReqArgs], local.context());
        EXPECT_EQ(peer.Exchange(close)[3], wire::status::kNotFound);
        // Nor can it start further listeners.
        EXPECT_EQ(peer.Exchange(Request(wire::Level::Control, wire::control::kStartListener))[3],
                  wire::status::kBadRequest);
    }
    ASSERT_TRUE(WaitFor([&] { return server::ContextCount() == before; }));
    EXPECT_TRUE(server::ProbeContext(local.context()).has_value());
}

TEST(ServerTcp, ALengthOverTheLimitIsRefusedAndTheStreamStaysInStep)
{
    RunningListener listener;
    Peer peer(listener.port());
    ASSERT_TRUE(peer.connected());
    const std::uint32_t context = NewContext(peer);
    // A folder path of 300 characters: 600 payload bytes, over the 514 a request may carry.
    auto tooLong = Request(wire::Level::Context, wire::op::kSetDirectory, context, 600);
    std::fill(tooLong.begin() + 32, tooLong.end(), 'a');
    const auto refused = peer.Exchange(tooLong);
    ASSERT_EQ(refused.size(), 16U);
    EXPECT_EQ(refused[3], wire::status::kNoMemory);
    // 257 characters fit the buffer but not the format's limit for a path.
    auto justOver = Request(wire::Level::Context, wire::op::kSetDirectory, context, 514);
    EXPECT_EQ(peer.Exchange(justOver)[3], wire::status::kNoMemory);
    EXPECT_EQ(peer.Exchange(Request(wire::Level::Context, wire::op::kPing, context))[3], 0);
}

TEST(ServerTcp, AReplyLargerThanTheConnectionsBufferArrivesWhole)
{
    ScratchFolder folder;
    // 4000 instruments (empty files: only their names count here): the instrument list is
    // 40,000 bytes.
    for (std::uint32_t i = 1; i <= 4000; ++i) {
        std::ofstream(folder / qw::FileName("T", i, 0, 1, 0)).flush();
    }
    // No index (its file name is taken by a folder): the list comes from the names alone.
    std::filesystem::create_directory(folder / "quvoindex.dat");
    RunningListener listener;
    Peer peer(listener.port());
    const std::uint32_t context = NewContext(peer);
    auto setFolder = Request(wire::Level::Context, wire::op::kSetDirectory, context, 2 * folder.Path().size());
    for (std::size_t i = 0; i < folder.Path().size(); ++i) {
        setFolder[32 + 2 * i + 1] = static_cast<std::uint8_t>(folder.Path()[i]);
    }
    EXPECT_EQ(peer.Exchange(setFolder)[3], wire::status::kNotFound);
    const auto reply = peer.Exchange(Request(wire::Level::Context, wire::op::kInstruments, context));
    ASSERT_EQ(reply.size(), 16U + 40000U);
    EXPECT_EQ(reply[3], 0);
    EXPECT_EQ(wire::DecodeInstruments(reply).size(), 4000U);
}

TEST(ServerTcp, AStopEndsAConnectionBlockedWritingToAPeerThatDoesNotRead)
{
    RunningListener listener;
    ASSERT_NE(listener.port(), 0);
    const std::size_t before = server::ContextCount();
    Peer peer(listener.port(), 4096);
    ASSERT_TRUE(peer.connected());
    NewContext(peer);
    ASSERT_EQ(server::ContextCount(), before + 1);

    // Pings whose replies are never read: the replies fill both buffers, the connection stops
    // reading, and then the requests back up until this side cannot send either.
    ASSERT_EQ(::fcntl(peer.fd(), F_SETFL, ::fcntl(peer.fd(), F_GETFL) | O_NONBLOCK), 0);
    const auto ping = Request(wire::Level::Control, wire::control::kPing);
    std::size_t offset = 0;  // into the ping, where a partial send left off
    bool backedUp = false;
    for (int round = 0; round < 200 && !backedUp; ++round) {
        for (;;) {
            const ssize_t n = ::send(peer.fd(), ping.data() + offset, ping.size() - offset, MSG_NOSIGNAL);
            if (n <= 0) {
                ASSERT_EQ(errno, EAGAIN) << std::strerror(errno);
                break;
            }
            offset = (offset + static_cast<std::size_t>(n)) % ping.size();
        }
        // Backed up once the connection has taken nothing for a while.
        pollfd writable{peer.fd(), POLLOUT, 0};
        backedUp = ::poll(&writable, 1, 500) == 0;
    }
    ASSERT_TRUE(backedUp) << "the connection kept reading the requests";

    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        listener.Stop();
        stopped = true;
    });
    const bool stoppedWhilePeerOpen = WaitFor([&] { return stopped.load(); });
    peer.Close();  // a connection still blocked in its write fails now, so the test ends
    stopper.join();
    EXPECT_TRUE(stoppedWhilePeerOpen) << "the stop waited for the peer to read or go";
    EXPECT_EQ(server::ContextCount(), before);
}

TEST(ServerTcp, ASecondStartWhileOneRunsReturnsAtOnce)
{
    RunningListener listener;
    ASSERT_NE(listener.port(), 0);
    std::vector<std::uint8_t> request(wire::kRequestHeaderSize);
    request[wire::kReqOpcode] = wire::control::kStartListener;
    std::array<std::uint8_t, 16> reply{};
    reply[3] = 0xEE;
    server::HandleRequest(request.data(), request.size(), reply.data(), reply.size());
    EXPECT_EQ(reply[3], 0);
}

TEST(ServerTcp, AListenerThatCannotListenSaysSo)
{
    server::SetListenerEndpoint({"203.0.113.7", 0});  // not an address of this machine
    std::vector<std::uint8_t> request(wire::kRequestHeaderSize);
    request[wire::kReqOpcode] = wire::control::kStartListener;
    std::array<std::uint8_t, 16> reply{};
    server::HandleRequest(request.data(), request.size(), reply.data(), reply.size());
    EXPECT_EQ(reply[3], wire::status::kConnectionLost);
    server::SetListenerEndpoint({});
}

namespace {

// Diagnostic lines of this process, counted by kind.
std::atomic<int> gAcceptFailures{0};
std::atomic<int> gDiagnostics{0};
std::atomic<int> gThreadFailures{0};

void CountDiagnostic(std::string_view line)
{
    ++gDiagnostics;
    if (line.find("Cannot accept") != std::string_view::npos) {
        ++gAcceptFailures;
    }
    if (line.find("ended by an exception") != std::string_view::npos) {
        ++gThreadFailures;
    }
}

double ProcessCpuSeconds()
{
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// What the child found, for the parent's messages.
struct DescriptorShortage {
    int stage = 0;  // 0 done; else where it stopped
    double cpuSeconds = -1;
    int acceptFailures = -1;
    int diagnostics = -1;
};

DescriptorShortage ServeThroughADescriptorShortage()
{
    DescriptorShortage r;
    SetDiagnosticSink(&CountDiagnostic);
    RunningListener listener;
    r.stage = 1;
    if (listener.port() == 0) return r;
    platform::UniqueFd peer(::socket(AF_INET, SOCK_STREAM, 0));
    r.stage = 2;
    if (!peer) return r;
    timeval wait{5, 0};
    (void)::setsockopt(peer.get(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    // The lowest free descriptor becomes the limit: no descriptor can be made from now on.
    rlimit before{};
    ::getrlimit(RLIMIT_NOFILE, &before);
    const int lowestFree = ::dup(0);
    ::close(lowestFree);
    rlimit shortage = before;
    shortage.rlim_cur = static_cast<rlim_t>(lowestFree);
    r.stage = 3;
    if (::setrlimit(RLIMIT_NOFILE, &shortage) != 0) return r;

    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(listener.port());
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    r.stage = 4;
    if (::connect(peer.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return r;
    // The connection waits in the backlog: the listener's socket stays readable while every
    // accept fails. Measured from the first failure on: a second in which a listener that
    // retried at once would burn the CPU, and one that backs off hardly uses it, however busy
    // the machine.
    r.stage = 9;
    if (!WaitFor([] { return gAcceptFailures.load() > 0; })) return r;
    const int diagnosticsBefore = gDiagnostics.load();
    const double cpuBefore = ProcessCpuSeconds();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    r.cpuSeconds = ProcessCpuSeconds() - cpuBefore;
    r.diagnostics = gDiagnostics.load() - diagnosticsBefore;
    r.acceptFailures = gAcceptFailures.load();

    r.stage = 5;
    if (::setrlimit(RLIMIT_NOFILE, &before) != 0) return r;
    // Served again once descriptors are free: a ping on the waiting connection is answered.
    const std::vector<std::uint8_t> ping = Request(wire::Level::Control, wire::control::kPing);
    r.stage = 6;
    if (::send(peer.get(), ping.data(), ping.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(ping.size())) return r;
    std::array<std::uint8_t, 16> reply{};
    std::size_t got = 0;
    while (got < reply.size()) {
        const ssize_t n = ::recv(peer.get(), reply.data() + got, reply.size() - got, 0);
        r.stage = 7;
        if (n <= 0) return r;
        got += static_cast<std::size_t>(n);
    }
    r.stage = reply[3] == 0 ? 0 : 8;
    return r;
}

}  // namespace

TEST(ServerTcp, AcceptWithoutDescriptorsBacksOffQuietlyAndServesAgainWhenTheyAreFree)
{
    // The descriptor limit is lowered in a child process, so this one keeps its own.
    int channel[2];
    ASSERT_EQ(::pipe(channel), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(channel[0]);
        const DescriptorShortage r = ServeThroughADescriptorShortage();
        const bool written = ::write(channel[1], &r, sizeof r) == static_cast<ssize_t>(sizeof r);
        ::_exit(written ? 0 : 1);
    }
    ::close(channel[1]);
    DescriptorShortage r;
    r.stage = -1;
    pollfd p{channel[0], POLLIN, 0};
    if (::poll(&p, 1, 120000) == 1) {
        ASSERT_EQ(::read(channel[0], &r, sizeof r), static_cast<ssize_t>(sizeof r));
    }
    ::close(channel[0]);
    if (r.stage == -1) {
        ::kill(child, SIGKILL);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(r.stage, 0) << "the child stopped at stage " << r.stage;
    // Spinning on the readable socket would burn the whole second.
    EXPECT_GE(r.cpuSeconds, 0.0);
    EXPECT_LT(r.cpuSeconds, 0.2);
    EXPECT_EQ(r.acceptFailures, 1) << "said once, not per attempt";
    EXPECT_EQ(r.diagnostics, 0) << "nothing printed while waiting";
}

TEST(ServerTcp, AListenerOrConnectionBodyThatThrowsLeavesTheProcessServing)
{
    const DiagnosticSink previous = SetDiagnosticSink(&CountDiagnostic);
    const int failuresBefore = gThreadFailures.load();
    // The listener's body throws: the start is answered as a listener that could not listen.
    server::SetListenerEndpoint({"127.0.0.1", 0});
    server::InjectThreadFault(server::ThreadBody::Listener);
    std::vector<std::uint8_t> start(wire::kRequestHeaderSize);
    start[wire::kReqOpcode] = wire::control::kStartListener;
    std::array<std::uint8_t, 16> reply{};
    server::HandleRequest(start.data(), start.size(), reply.data(), reply.size());
    EXPECT_EQ(reply[3], wire::status::kConnectionLost);
    EXPECT_EQ(gThreadFailures.load(), failuresBefore + 1);
    EXPECT_FALSE(server::ListenerPort().has_value());

    // Started again it serves; a connection whose loop throws ends alone, with its contexts, and
    // the next connection is served.
    RunningListener listener;
    ASSERT_NE(listener.port(), 0);
    const std::size_t contextsBefore = server::ContextCount();
    server::InjectThreadFault(server::ThreadBody::Connection);
    {
        Peer failing(listener.port());
        ASSERT_TRUE(failing.connected());
        EXPECT_TRUE(failing.Exchange(Request(wire::Level::Control, wire::control::kPing)).empty());
    }
    EXPECT_EQ(gThreadFailures.load(), failuresBefore + 2);
    Peer next(listener.port());
    ASSERT_TRUE(next.connected());
    EXPECT_NE(NewContext(next), 0U);
    next.Close();
    EXPECT_TRUE(WaitFor([&] { return server::ContextCount() == contextsBefore; }));
    SetDiagnosticSink(previous);
}
