// TCP listener and connection loop: every length read from the peer is checked before it sizes
// a buffer, and a peer reaches only the contexts it created.
#include "server/tcp_listener.h"

#include "protocol/diagnostics.h"
#include "protocol/wire.h"
#include "server/thread_guard.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace duskel::server {
namespace {

// Waits until `fd` is ready for `events` or `wakeFd` fires; false on the latter or an error.
bool WaitReady(int fd, short events, int wakeFd)
{
    for (;;) {
        std::array<pollfd, 2> fds{{{fd, events, 0}, {wakeFd, POLLIN, 0}}};
        const nfds_t count = wakeFd >= 0 ? 2 : 1;
        const int n = ::poll(fds.data(), count, -1);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (count == 2 && (fds[1].revents & POLLIN) != 0) {
            return false;
        }
        if (fds[0].revents != 0) {
            return true;
        }
    }
}

bool WaitReadable(int fd, int wakeFd)
{
    return WaitReady(fd, POLLIN, wakeFd);
}

// A peer that sends but never reads fills both socket buffers; waiting here rather than in
// send() lets a stop end the connection instead of leaving it blocked for as long as the peer
// keeps its socket open.
bool WaitWritable(int fd, int wakeFd)
{
    return WaitReady(fd, POLLOUT, wakeFd);
}

}  // namespace

QuvoStreamConn::QuvoStreamConn(int fd, std::uint32_t connection, int wakeFd)
    : fd_(fd), wakeFd_(wakeFd), connection_(connection), request_(wire::kRequestBufferSize),
      reply_(wire::kReplyHeaderSize)
{
}

bool QuvoStreamConn::ReadFull(std::uint8_t* p, std::size_t n)
{
    std::size_t got = 0;
    while (got < n) {
        if (stop_ || !WaitReadable(fd_, wakeFd_)) {
            return false;
        }
        const ssize_t r = ::recv(fd_, p + got, n - got, 0);
        if (r == 0) {
            return false;
        }
        if (r < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                continue;
            }
            return false;
        }
        got += static_cast<std::size_t>(r);
    }
    return true;
}

bool QuvoStreamConn::WriteFull(const std::uint8_t* p, std::size_t n)
{
    std::size_t sent = 0;
    while (sent < n) {
        if (stop_ || !WaitWritable(fd_, wakeFd_)) {
            return false;
        }
        // Only what fits now: a blocking send of the rest would wait past a stop.
        const ssize_t r = ::send(fd_, p + sent, n - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (r < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                continue;
            }
            return false;
        }
        sent += static_cast<std::size_t>(r);
    }
    return true;
}

bool QuvoStreamConn::Discard(std::size_t n)
{
    std::array<std::uint8_t, 1024> sink{};
    while (n > 0) {
        const std::size_t chunk = std::min(n, sink.size());
        if (!ReadFull(sink.data(), chunk)) {
            return false;
        }
        n -= chunk;
    }
    return true;
}

int QuvoStreamConn::run()
{
    const int rc = GuardThreadBody(
        "connection",
        [this] {
            ThrowIfFaultInjected(ThreadBody::Connection);
            return Serve();
        },
        1);
    RemoveContexts();
    return rc;
}

int QuvoStreamConn::Serve()
{
    const RequestOrigin origin{true, connection_};
    while (!stop_) {
        if (!ReadFull(request_.data(), wire::kRequestHeaderSize)) {
            break;
        }
        wire::PutU32(&request_[wire::kReqConnectionKey], connection_);
        const std::size_t length = wire::GetU24(&request_[wire::kReqPayloadLength]);
        if (length > wire::kMaxRequestPayload) {
            // No request of this protocol is longer; the payload is read and dropped so the
            // stream stays in step, and the peer learns the text was too long.
            if (!Discard(length)) {
                break;
            }
            std::array<std::uint8_t, wire::kReplyHeaderSize> refusal{};
            refusal[wire::kRepStatus] = wire::status::kNoMemory;
            if (!WriteFull(refusal.data(), refusal.size())) {
                break;
            }
            continue;
        }
        if (length > 0 && !ReadFull(&request_[wire::kRequestHeaderSize], length)) {
            break;
        }
        const std::size_t requestSize = wire::kRequestHeaderSize + length;
        HandleRequest(request_.data(), requestSize, reply_.data(), reply_.size(), origin);
        if (reply_[wire::kRepStatus] == wire::status::kReplyTooLarge) {
            const std::size_t needed = wire::GetU24(&reply_[wire::kRepKeptSize]);
            bool grown = needed >= wire::kReplyHeaderSize;
            if (grown && needed > reply_.size()) {
                try {
                    reply_.resize(needed);
                } catch (const std::bad_alloc&) {
                    grown = false;
                }
            }
            if (grown) {
                const std::uint8_t opcode = request_[wire::kReqOpcode];
                request_[wire::kReqOpcode] = wire::op::kReread;
                HandleRequest(request_.data(), requestSize, reply_.data(), reply_.size(), origin);
                request_[wire::kReqOpcode] = opcode;
            } else {
                std::fill_n(reply_.begin(), wire::kReplyHeaderSize, std::uint8_t{0});
                reply_[wire::kRepStatus] = wire::status::kReplyBuffer;
            }
        }
        const std::size_t replyLength =
            std::min(reply_.size(), wire::kReplyHeaderSize + wire::GetU24(&reply_[wire::kRepPayloadLength]));
        if (!WriteFull(reply_.data(), replyLength)) {
            break;
        }
    }
    return 0;
}

void QuvoStreamConn::RemoveContexts()
{
    // The peer is gone: every context it made goes with it.
    std::array<std::uint8_t, wire::kRequestHeaderSize> cleanup{};
    cleanup[wire::kReqLevel] = static_cast<std::uint8_t>(wire::Level::Server);
    cleanup[wire::kReqOpcode] = wire::server::kRemoveConnection;
    wire::PutU32(&cleanup[wire::kReqArgs], connection_);
    std::array<std::uint8_t, wire::kReplyHeaderSize> ignored{};
    HandleRequest(cleanup.data(), cleanup.size(), ignored.data(), ignored.size());
}

QuvoSktServer::QuvoSktServer(ListenerEndpoint endpoint)
    : endpoint_(std::move(endpoint)), wakeFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

QuvoSktServer::~QuvoSktServer() = default;

std::optional<std::uint16_t> QuvoSktServer::port() const
{
    const int p = boundPort_.load();
    if (p < 0) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(p);
}

void QuvoSktServer::stop()
{
    stop_ = true;
    if (wakeFd_) {
        const std::uint64_t one = 1;
        (void)!::write(wakeFd_.get(), &one, sizeof one);
    }
}

int QuvoSktServer::run()
{
    return GuardThreadBody(
        "listener",
        [this] {
            ThrowIfFaultInjected(ThreadBody::Listener);
            return Listen();
        },
        EIO);
}

bool QuvoSktServer::PauseAfterFailedAccept(std::chrono::milliseconds pause)
{
    // The pending connection keeps the socket readable, so waiting on it would not wait at all;
    // only a stop ends the pause early.
    pollfd wake{wakeFd_.get(), POLLIN, 0};
    const int n = ::poll(&wake, 1, static_cast<int>(pause.count()));
    return !(n > 0 && (wake.revents & POLLIN) != 0) && !stop_;
}

int QuvoSktServer::Listen()
{
    if (!wakeFd_) {
        return ENOMEM;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(endpoint_.port);
    if (::inet_pton(AF_INET, endpoint_.address.c_str(), &addr.sin_addr) != 1) {
        Diagnostic("QUVO Bad listener address: " + endpoint_.address + "\n");
        return EINVAL;
    }
    listenFd_.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!listenFd_) {
        return errno;
    }
    const int on = 1;
    (void)::setsockopt(listenFd_.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(listenFd_.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listenFd_.get(), 10) != 0) {
        const int err = errno;
        Diagnostic("QUVO Cannot listen on " + endpoint_.address + ":" + std::to_string(endpoint_.port) + ": " +
                   std::strerror(err) + "\n");
        listenFd_.reset();
        return err;
    }
    sockaddr_in bound{};
    socklen_t boundLength = sizeof bound;
    if (::getsockname(listenFd_.get(), reinterpret_cast<sockaddr*>(&bound), &boundLength) == 0) {
        boundPort_ = ntohs(bound.sin_port);
    }

    // Connection numbers are the keys of the contexts a connection makes; they never repeat
    // within the process and are never 0, the key of in-process contexts.
    static std::atomic<std::uint32_t> nextConnection{1};
    // Out of descriptors (or memory), accept fails at once for as long as the shortage lasts:
    // the listener then waits, longer each time up to a second, and says so once.
    constexpr std::chrono::milliseconds kFirstPause{10};
    constexpr std::chrono::milliseconds kLongestPause{1000};
    std::chrono::milliseconds pause{0};
    while (!stop_) {
        if (pause.count() == 0) {
            Diagnostic("QUVO Waiting for socket connection ...\n");
        }
        if (!WaitReadable(listenFd_.get(), wakeFd_.get())) {
            break;
        }
        platform::UniqueFd conn(::accept4(listenFd_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!conn) {
            const int err = errno;
            if (err == EINTR || err == ECONNABORTED || err == EAGAIN || err == EPROTO) {
                continue;  // this connection went away; the next one may come at once
            }
            if (pause.count() == 0) {
                Diagnostic(std::string("QUVO Cannot accept a connection: ") + std::strerror(err) + "\n");
                pause = kFirstPause;
            } else {
                pause = std::min(pause * 2, kLongestPause);
            }
            if (!PauseAfterFailedAccept(pause)) {
                break;
            }
            continue;
        }
        pause = std::chrono::milliseconds{0};
        Diagnostic(FormatDiagnostic("... QUVO connected  (FD=%d)\n", conn.get()));
        (void)::setsockopt(conn.get(), SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
        std::uint32_t connection = nextConnection.fetch_add(1);
        if (connection == 0) {
            connection = nextConnection.fetch_add(1);
        }
        QuvoStreamConn stream(conn.get(), connection, wakeFd_.get());
        stream.run();
    }
    boundPort_ = -1;
    const int rc = ::close(listenFd_.release());
    return rc;
}

}  // namespace duskel::server
