// Tests only: the other PC's port as the profile client sees it, pointed at a loopback port.
#pragma once

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <thread>

#include "VeskCore/PcProfileClient.h"

namespace VeskSyncTest {

// A loopback port that accepts connections and never answers; `port` is 0 when none could be had.
struct SilentPort {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    int port = 0;
    SilentPort()
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 4) != 0) return;
        socklen_t size = sizeof address;
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
        port = ntohs(address.sin_port);
    }
    ~SilentPort() { Close(); }
    // Ends the port at once: a client waiting on it fails, and a later connection is refused.
    void Close()
    {
        if (fd < 0) return;
        shutdown(fd, SHUT_RDWR);
        close(fd);
        fd = -1;
    }
    SilentPort(const SilentPort&) = delete;
    SilentPort& operator=(const SilentPort&) = delete;
};

// A loopback port that refuses every connection for as long as it lives: bound, never
// listening, so no other process can take the port and answer there meanwhile.
struct RefusingPort {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int port = 0;
    RefusingPort()
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return;
        port = ntohs(address.sin_port);
    }
    ~RefusingPort()
    {
        if (fd >= 0) close(fd);
    }
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
};

// A loopback port that hands each connection it accepts to `serve` on a thread of its own and
// closes it after; `port` is 0 when none could be had. For peers that are not a command server:
// one that answers garbage, one that closes at once.
class ScriptedPort {
public:
    explicit ScriptedPort(std::function<void(int fd)> serve) : serve_(std::move(serve))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd_, 8) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return;
        port = ntohs(address.sin_port);
        thread_ = std::thread([this] {
            while (!stop_) {
                pollfd p{fd_, POLLIN, 0};
                if (poll(&p, 1, 50) <= 0) continue;
                const int connection = accept(fd_, nullptr, nullptr);
                if (connection < 0) continue;
                serve_(connection);
                close(connection);
            }
        });
    }
    ~ScriptedPort()
    {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) close(fd_);
    }
    ScriptedPort(const ScriptedPort&) = delete;
    ScriptedPort& operator=(const ScriptedPort&) = delete;
    int port = 0;

private:
    std::function<void(int)> serve_;
    int fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The client dials `port` instead of 10800 for as long as the guard lives.
struct PortGuard {
    explicit PortGuard(int port) { VeskSync::SetPcPortForTests(port); }
    ~PortGuard() { VeskSync::SetPcPortForTests(0); }
    PortGuard(const PortGuard&) = delete;
    PortGuard& operator=(const PortGuard&) = delete;
};

}  // namespace VeskSyncTest
