// The TCP listener: preparing the listening socket and the service thread's poll loop, which
// reads every connection's request as its bytes arrive and closes connections that fall idle.
#include "Wirelet/Server.h"

#include "BoundedThread.h"
#include "Socket.h"
#include "Wirelet/Log.h"

#include <algorithm>
#include <cstring>
#include <cerrno>
#include <limits>
#include <new>
#include <vector>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace Vemra::Wirelet {

using namespace Farcall::Wire;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int LOOP_WAIT_MS = 500;           // the longest poll without a deadline to watch
constexpr int ACCEPT_BACKOFF_MS = 100;      // after an accept that failed for want of resources

struct AddrInfoFree {
    void operator()(addrinfo* list) const { ::freeaddrinfo(list); }
};

// One accepted connection and where its exchange stands.
struct Connection {
    enum class Phase { Prefix, Body, Reply, Drain };

    Net::UniqueFd fd;
    std::string peer;
    Phase phase = Phase::Prefix;
    unsigned char prefix[FRAME_PREFIX_SIZE] = {};
    Bytes buffer;      // the request body, then the reply frame
    std::size_t done = 0;  // bytes of the current phase received or sent
    Clock::time_point deadline;
};

// The service thread's state, shared with it so that a thread outliving Stop's wait finds its
// sockets still owned.
struct Loop {
    Net::UniqueFd listener;
    Net::UniqueFd wake;  // an eventfd that Stop signals, so the loop ends at once
    RequestHandler* handler = nullptr;
    std::chrono::milliseconds idle{TcpMonitor::IDLE_TIMEOUT_MS};
    std::atomic<bool> stop{false};

    void Run();

private:
    std::vector<Connection> connections;

    void Accept(Clock::time_point now, Clock::time_point* acceptPause);
    // Moves the exchange on as far as the socket allows; false when the connection is done.
    bool Progress(Connection& c);
    bool Answer(Connection& c);
};

void Loop::Run()
{
    DebugLog("Monitor, SvcLoop started");
    Clock::time_point acceptPause{};
    std::vector<pollfd> fds;
    for (;;) {
        Clock::time_point now = Clock::now();
        const bool listening = connections.size() < TcpMonitor::MAX_CONNECTIONS && now >= acceptPause;
        fds.clear();
        fds.push_back({listening ? listener.get() : -1, POLLIN, 0});
        fds.push_back({wake.get(), POLLIN, 0});
        auto wait = std::chrono::milliseconds(LOOP_WAIT_MS);
        for (const Connection& c : connections) {
            fds.push_back({c.fd.get(), static_cast<short>(c.phase == Connection::Phase::Reply ? POLLOUT : POLLIN), 0});
            wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(c.deadline - now));
        }
        if (!listening && now < acceptPause)
            wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(acceptPause - now));
        const int n = ::poll(fds.data(), fds.size(), static_cast<int>(std::max<long long>(wait.count(), 0)));
        if (n < 0 && errno != EINTR) {
            DebugLog("Monitor, SvcLoop finished on select error, lasterr = %d", errno);
            break;
        }
        if (stop) {
            DebugLog("Monitor, SvcLoop finished on stop flag");
            break;
        }
        now = Clock::now();
        // Connections first: the poll results index the connections as they were.
        for (std::size_t i = 0; i < connections.size(); ++i) {
            Connection& c = connections[i];
            bool keep = true;
            if (n > 0 && fds[i + 2].revents != 0) {
                keep = Progress(c);
            } else if (now >= c.deadline) {
                DebugLog("Monitor, SvcLoop, connection from %s closed after %lld ms without progress", c.peer.c_str(),
                         static_cast<long long>(idle.count()));
                keep = false;
            }
            if (!keep) c.fd.reset();
        }
        std::erase_if(connections, [](const Connection& c) { return !c.fd; });
        if (n > 0 && listening && (fds[0].revents & POLLIN) != 0) Accept(Clock::now(), &acceptPause);
    }
    DebugLog("Monitor, SvcLoop finished");
    connections.clear();
}

void Loop::Accept(Clock::time_point now, Clock::time_point* acceptPause)
{
    while (connections.size() < TcpMonitor::MAX_CONNECTIONS) {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        Net::UniqueFd fd(
            ::accept4(listener.get(), reinterpret_cast<sockaddr*>(&address), &length, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!fd) {
            const int error = errno;
            if (error == EAGAIN || error == EWOULDBLOCK) return;
            if (error == EINTR || error == ECONNABORTED) continue;
            DebugLog("Monitor, SvcLoop accept error, lasterr = %d", error);
            // Out of descriptors or memory: the listener stays readable, so wait before trying again.
            *acceptPause = now + std::chrono::milliseconds(ACCEPT_BACKOFF_MS);
            return;
        }
        try {
            Connection c;
            c.fd = std::move(fd);
            c.peer = Net::NumericHost(reinterpret_cast<const sockaddr*>(&address), length);
            c.deadline = now + idle;
            connections.push_back(std::move(c));
        } catch (const std::bad_alloc&) {
            return;
        }
        if (connections.size() == TcpMonitor::MAX_CONNECTIONS)
            DebugLog("Monitor, SvcLoop, Max number of clients, further clients wait until one is closed");
    }
}

bool Loop::Progress(Connection& c)
{
    for (;;) {
        ssize_t n = 0;
        switch (c.phase) {
        case Connection::Phase::Prefix:
            n = ::recv(c.fd.get(), c.prefix + c.done, sizeof c.prefix - c.done, 0);
            break;
        case Connection::Phase::Body:
            n = ::recv(c.fd.get(), c.buffer.data() + c.done, c.buffer.size() - c.done, 0);
            break;
        case Connection::Phase::Reply:
            n = ::send(c.fd.get(), c.buffer.data() + c.done, c.buffer.size() - c.done, MSG_NOSIGNAL);
            break;
        case Connection::Phase::Drain: {
            unsigned char sink[512];
            n = ::recv(c.fd.get(), sink, sizeof sink, 0);
            break;
        }
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;  // closed or failed: a request cut short gets no reply
        c.deadline = Clock::now() + idle;
        if (c.phase == Connection::Phase::Drain) continue;  // whatever else arrives is dropped
        c.done += static_cast<std::size_t>(n);

        if (c.phase == Connection::Phase::Prefix && c.done == sizeof c.prefix) {
            std::uint32_t length = 0;
            if (ReadFrameLength(c.prefix, &length) != RC_SUCCESS) return false;
            try {
                c.buffer.assign(length, 0);
            } catch (const std::bad_alloc&) {
                return false;
            }
            c.phase = Connection::Phase::Body;
            c.done = 0;
        }
        if (c.phase == Connection::Phase::Body && c.done == c.buffer.size() && !Answer(c)) return false;
        if (c.phase == Connection::Phase::Reply && c.done == c.buffer.size()) {
            Bytes().swap(c.buffer);
            c.phase = Connection::Phase::Drain;
        }
    }
}

bool Loop::Answer(Connection& c)
{
    if (handler == nullptr) return false;
    try {
        Bytes reply;
        if (handler->HandleRequest(c.buffer.data(), c.buffer.size(), c.peer, &reply) != RC_SUCCESS || reply.empty())
            return false;
        c.buffer = Frame(reply);
    } catch (const std::bad_alloc&) {
        return false;
    }
    c.phase = Connection::Phase::Reply;
    c.done = 0;
    return true;
}

}  // namespace

struct TcpMonitor::Impl {
    Endpoint endpoint;
    std::string host;
    std::uint16_t port = 0;
    RequestHandler* handler = nullptr;
    std::chrono::milliseconds idle{IDLE_TIMEOUT_MS};
    std::atomic<std::uint16_t> listeningPort{0};
    std::shared_ptr<Loop> loop;
    BoundedThread thread;

    int Prepare(Net::UniqueFd* socket);
};

int TcpMonitor::Impl::Prepare(Net::UniqueFd* socket)
{
    if (SplitAddress(endpoint.GetAddress(), &host, &port) != RC_SUCCESS) {
        DebugLog("Monitor, Prepare, address \"%s\" has no valid port", endpoint.GetAddress().c_str());
        return RC_SOCKET;
    }
    // An empty host listens on every interface; anything else is resolved and bound as given.
    sockaddr_storage bindAddress{};
    socklen_t bindLength = 0;
    if (host.empty()) {
        sockaddr_in any{};
        any.sin_family = AF_INET;
        any.sin_addr.s_addr = htonl(INADDR_ANY);
        any.sin_port = htons(port);
        std::memcpy(&bindAddress, &any, sizeof any);
        bindLength = sizeof any;
    } else {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
        addrinfo* found = nullptr;
        const int rc = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
        const std::unique_ptr<addrinfo, AddrInfoFree> list(found);
        if (rc != 0 || found == nullptr || found->ai_addrlen > sizeof bindAddress) {
            DebugLog("Monitor, Prepare, resolve \"%s\" failed, rc = %d", host.c_str(), rc);
            return RC_SOCKET;
        }
        std::memcpy(&bindAddress, found->ai_addr, found->ai_addrlen);
        bindLength = found->ai_addrlen;
    }

    Net::UniqueFd fd(::socket(bindAddress.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd) {
        DebugLog("Monitor, Prepare, create socket failed, rc = %d", errno);
        return RC_SOCKET;
    }
    const int on = 1;
    if (::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) {
        DebugLog("Monitor, Prepare, set sock opt failed, rc = %d", errno);
        return RC_SOCKET;
    }
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&bindAddress), bindLength) != 0) {
        DebugLog("Monitor, Prepare, bind socket failed, rc = %d", errno);
        return RC_SOCKET;
    }
    if (::listen(fd.get(), SOMAXCONN) != 0) {
        DebugLog("Monitor, Prepare, listen failed, rc = %d", errno);
        return RC_SOCKET;
    }
    sockaddr_storage bound{};
    socklen_t boundLength = sizeof bound;
    if (::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&bound), &boundLength) == 0) {
        const std::uint16_t p = bound.ss_family == AF_INET6 ? reinterpret_cast<const sockaddr_in6*>(&bound)->sin6_port
                                                            : reinterpret_cast<const sockaddr_in*>(&bound)->sin_port;
        listeningPort = ntohs(p);
    }
    *socket = std::move(fd);
    return RC_SUCCESS;
}

TcpMonitor::TcpMonitor() : d_(std::make_unique<Impl>()) {}

TcpMonitor::~TcpMonitor()
{
    if (d_->loop) Stop();
}

int TcpMonitor::Init(const Endpoint& endpoint)
{
    DebugLog("Monitor, Init");
    d_->endpoint = endpoint;
    return RC_SUCCESS;
}

int TcpMonitor::Shut() { return RC_SUCCESS; }

int TcpMonitor::Start()
{
    if (d_->loop) return RC_SUCCESS;
    Net::UniqueFd socket;
    if (d_->Prepare(&socket) != RC_SUCCESS) return RC_SOCKET;
    try {
        auto loop = std::make_shared<Loop>();
        loop->wake.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
        if (!loop->wake) {
            DebugLog("Monitor, Start, wake-up event could not be made, rc = %d", errno);
            d_->listeningPort = 0;
            return RC_SOCKET;
        }
        loop->listener = std::move(socket);
        loop->handler = d_->handler;
        loop->idle = d_->idle;
        if (!d_->thread.Start([loop] { loop->Run(); })) {
            DebugLog("Monitor, Start, service thread could not be started");
            d_->listeningPort = 0;
            return RC_SOCKET;
        }
        d_->loop = std::move(loop);
    } catch (const std::bad_alloc&) {
        d_->listeningPort = 0;
        return RC_SOCKET;
    }
    return RC_SUCCESS;
}

int TcpMonitor::Stop()
{
    DebugLog("Monitor, Stop started");
    if (d_->loop) {
        d_->loop->stop = true;
        const std::uint64_t one = 1;
        (void)!::write(d_->loop->wake.get(), &one, sizeof one);
    }
    switch (d_->thread.Join(std::chrono::milliseconds(STOP_WAIT_MS))) {
    case BoundedThread::Joined::Ended:
        break;
    case BoundedThread::Joined::NotRunning:
        DebugLog("Monitor, Stop, wait for thread timeout");
        break;
    case BoundedThread::Joined::TimedOut:
        // The thread keeps its sockets until it ends; they close with it.
        DebugLog("Monitor, Stop, thread did not end within %d ms and is left to end on its own", STOP_WAIT_MS);
        break;
    }
    if (d_->loop) {
        // A joined loop no longer touches its listener; one left running keeps its own.
        d_->loop.reset();
    }
    d_->listeningPort = 0;
    DebugLog("Monitor, Stop finished");
    return RC_SUCCESS;
}

void TcpMonitor::SetHandler(RequestHandler* handler) { d_->handler = handler; }

void TcpMonitor::SetIdleTimeout(std::chrono::milliseconds timeout) { d_->idle = timeout; }

std::uint16_t TcpMonitor::GetListeningPort() const { return d_->listeningPort; }

}  // namespace Vemra::Wirelet
