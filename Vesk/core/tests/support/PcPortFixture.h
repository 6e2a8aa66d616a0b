// Tests only: the other PC's port as the profile client sees it, pointed at a loopback port.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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

// The client dials `port` instead of 10800 for as long as the guard lives.
struct PortGuard {
    explicit PortGuard(int port) { VeskSync::SetPcPortForTests(port); }
    ~PortGuard() { VeskSync::SetPcPortForTests(0); }
    PortGuard(const PortGuard&) = delete;
    PortGuard& operator=(const PortGuard&) = delete;
};

}  // namespace VeskSyncTest
