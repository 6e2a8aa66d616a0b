// Resolution, connect and complete transfers on non-blocking sockets, bounded by poll waits.
#include "Socket.h"

#include "Farcall/Wire.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>

namespace Vemra::Wirelet::Net {
namespace {

using Farcall::Wire::RC_SOCKET;
using Farcall::Wire::RC_SUCCESS;

// Connects and moves bytes over non-blocking sockets by trying each call first and polling only
// when it would block. Every poll goes through Wait, which applies the time-out and looks at the
// cancel flag in slices of this length. Failures pass through Fail, which records the reason in
// the caller's Limits, so the functions themselves need only return a code.
constexpr int CANCEL_CHECK_MS = 100;

bool Cancelled(const Limits& limits) { return limits.cancel != nullptr && limits.cancel->load(); }

// Notes why the call fails and returns 10.
int Fail(const Limits& limits, Failure why)
{
    // Written only on failure, and an attempt that fails before a later one succeeds leaves its
    // reason here, so read it only after a non-zero return.
    if (limits.why != nullptr) *limits.why = why;
    return RC_SOCKET;
}

// What an errno of a connection attempt or a transfer means to the user.
Failure FromErrno(int error, bool connected)
{
    // The same errno can mean different things by stage: ETIMEDOUT is ConnectTimedOut during the
    // attempt but NoAnswer once connected.
    switch (error) {
    case ECONNREFUSED:
        return connected ? Failure::Closed : Failure::Refused;
    case ECONNRESET:
    case EPIPE:
        return Failure::Closed;
    case ENETUNREACH:
    case EHOSTUNREACH:
    case ENETDOWN:
    case EHOSTDOWN:
        return Failure::Unreachable;
    case ETIMEDOUT:
        return connected ? Failure::NoAnswer : Failure::ConnectTimedOut;
    default:
        return Failure::Other;
    }
}

// 0 once `events` are signalled on `fd` (an error or hang-up counts: the next call reports it).
int Wait(int fd, short events, const Limits& limits, Failure timedOut)
{
    // The deadline is fixed per call, so interrupted polls do not extend it. A transfer calls Wait
    // anew each time it blocks: with 120000 ms, a peer that takes some bytes every minute never
    // times out.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limits.waitMs);
    for (;;) {
        if (Cancelled(limits)) return Fail(limits, Failure::Cancelled);
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        // Less than a whole millisecond left rounds down to 0 and counts as expired; a waitMs of 0
        // therefore fails without polling.
        if (left <= 0) return Fail(limits, timedOut);
        pollfd p{fd, events, 0};
        // With a cancel flag, 250 ms left is polled as about 100, 100 and 50 ms, with the flag
        // read before each slice.
        const int slice = limits.cancel != nullptr ? std::min<int>(static_cast<int>(left), CANCEL_CHECK_MS)
                                                   : static_cast<int>(std::min<long long>(left, 2147483647LL));
        const int n = ::poll(&p, 1, slice);
        if (n < 0 && errno != EINTR) return Fail(limits, Failure::Other);
        if (n > 0) return RC_SUCCESS;
    }
}

struct AddrInfoFree {
    void operator()(addrinfo* list) const { ::freeaddrinfo(list); }
};

int ConnectOne(const addrinfo& a, const Limits& limits, UniqueFd* socket)
{
    // Owned locally until the connection stands, so each failing return closes it and leaves the
    // caller's socket untouched.
    UniqueFd fd(::socket(a.ai_family, a.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a.ai_protocol));
    if (!fd) return Fail(limits, Failure::Other);
    if (::connect(fd.get(), a.ai_addr, a.ai_addrlen) != 0) {
        // After EINTR the connection attempt goes on in the background, so it is awaited like
        // EINPROGRESS; calling connect again would not restart it.
        if (errno != EINPROGRESS && errno != EINTR) return Fail(limits, FromErrno(errno, false));
        if (Wait(fd.get(), POLLOUT, limits, Failure::ConnectTimedOut) != RC_SUCCESS) return RC_SOCKET;
        int error = 0;
        socklen_t length = sizeof error;
        // POLLOUT is signalled for a failed attempt too; only SO_ERROR tells which it was.
        if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0) return Fail(limits, Failure::Other);
        if (error != 0) return Fail(limits, FromErrno(error, false));
    }
    *socket = std::move(fd);
    return RC_SUCCESS;
}

}  // namespace

int Connect(const std::string& host, std::uint16_t port, const Limits& limits, UniqueFd* socket)
{
    if (host.empty() || socket == nullptr) return Fail(limits, Failure::Other);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (const int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found); rc != 0 || found == nullptr)
        return Fail(limits, rc == EAI_NONAME || rc == EAI_AGAIN || rc == EAI_FAIL || rc == EAI_NODATA
                                ? Failure::NameNotResolved
                                : Failure::Other);
    // From here on the address list is freed on every way out.
    const std::unique_ptr<addrinfo, AddrInfoFree> list(found);
    // The last address tried says why, unless a cancel ended the attempts.
    for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
        if (Cancelled(limits)) return Fail(limits, Failure::Cancelled);
        // Each address gets the full waitMs, so three silent ones at 120000 ms can take six
        // minutes.
        if (ConnectOne(*a, limits, socket) == RC_SUCCESS) return RC_SUCCESS;
    }
    // The reason was already noted by the last ConnectOne.
    return RC_SOCKET;
}

int SendAll(int fd, const unsigned char* data, std::size_t size, const Limits& limits)
{
    std::size_t sent = 0;
    while (sent < size) {
        // MSG_NOSIGNAL turns a write to a closed connection into EPIPE, reported as Closed,
        // instead of a SIGPIPE that would end the process by default.
        const ssize_t n = ::send(fd, data + sent, size - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (Wait(fd, POLLOUT, limits, Failure::NoAnswer) != RC_SUCCESS) return RC_SOCKET;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            // errno is meaningful only after a negative return, so a 0 is not looked up.
            return Fail(limits, n < 0 ? FromErrno(errno, true) : Failure::Other);
        }
    }
    return RC_SUCCESS;
}

// Succeeds only with all size bytes read. On failure the start of data may already be overwritten,
// and how much is not reported.
int RecvAll(int fd, unsigned char* data, std::size_t size, const Limits& limits)
{
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::recv(fd, data + got, size - got, 0);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (Wait(fd, POLLIN, limits, Failure::NoAnswer) != RC_SUCCESS) return RC_SOCKET;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            // the peer closed before the announced bytes, or an error
            return Fail(limits, n == 0 ? Failure::Closed : FromErrno(errno, true));
        }
    }
    return RC_SUCCESS;
}

// Returns after the first successful read instead of filling the buffer. The size must be at least
// 1: recv returns 0 for an empty buffer, which would be taken for the peer's close.
int RecvSome(int fd, unsigned char* data, std::size_t size, const Limits& limits, std::size_t* got)
{
    *got = 0;
    for (;;) {
        const ssize_t n = ::recv(fd, data, size, 0);
        if (n > 0) {
            *got = static_cast<std::size_t>(n);
            return RC_SUCCESS;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (Wait(fd, POLLIN, limits, Failure::NoAnswer) != RC_SUCCESS) return RC_SOCKET;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            // the peer closed before the announced bytes, or an error
            return Fail(limits, n == 0 ? Failure::Closed : FromErrno(errno, true));
        }
    }
}

void CloseAbortively(UniqueFd& socket)
{
    if (!socket) return;
    // Must be set before the descriptor is closed: close then resets the connection and discards
    // bytes not yet sent.
    const linger abortive{1, 0};
    (void)::setsockopt(socket.get(), SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    socket.reset();
}

std::string NumericHost(const sockaddr* address, socklen_t length)
{
    char host[NI_MAXHOST];
    // NI_NUMERICHOST formats the address without a name lookup, so this does not wait for a name
    // server.
    if (address == nullptr || ::getnameinfo(address, length, host, sizeof host, nullptr, 0, NI_NUMERICHOST) != 0)
        return std::string();
    return host;
}

}  // namespace Vemra::Wirelet::Net
