// The TCP listener of the request server and the connection loop that feeds the request entry.
#pragma once

#include "server/request_server.h"

#include "platform/unique_fd.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace duskel::server {

// Something that runs in the calling thread until asked to stop.
class TarskRunnable {
public:
    virtual ~TarskRunnable() = default;
    virtual int run() = 0;
    virtual void stop() = 0;
};

// Serves one connection: reads requests, passes them to the request entry with the connection's
// number as their key, writes the replies; when the peer goes, destroys the contexts it made.
class QuvoStreamConn final : public TarskRunnable {
public:
    // `fd` is the connected socket (not owned); `wakeFd` ends a pending read or write when it
    // turns readable (not owned, may be -1).
    QuvoStreamConn(int fd, std::uint32_t connection, int wakeFd);
    // Serves until the peer goes or a stop; the contexts the peer made go with it in every case.
    int run() override;
    void stop() override { stop_ = true; }

private:
    int Serve();
    void RemoveContexts();
    // Reads exactly n bytes; false on end of stream, error or stop.
    bool ReadFull(std::uint8_t* p, std::size_t n);
    // Writes exactly n bytes; false on error or stop.
    bool WriteFull(const std::uint8_t* p, std::size_t n);
    bool Discard(std::size_t n);

    int fd_;
    int wakeFd_;
    std::uint32_t connection_;
    std::atomic<bool> stop_{false};
    std::vector<std::uint8_t> request_;
    std::vector<std::uint8_t> reply_;
};

// Listens on the configured endpoint and serves one connection at a time.
class QuvoSktServer final : public TarskRunnable {
public:
    explicit QuvoSktServer(ListenerEndpoint endpoint);
    ~QuvoSktServer() override;
    QuvoSktServer(const QuvoSktServer&) = delete;
    QuvoSktServer& operator=(const QuvoSktServer&) = delete;

    // 0 after a stop; an errno value when the socket cannot be set up.
    int run() override;
    void stop() override;
    std::optional<std::uint16_t> port() const;

private:
    int Listen();
    // Waits `pause` after a failed accept; false when a stop came meanwhile.
    bool PauseAfterFailedAccept(std::chrono::milliseconds pause);

    ListenerEndpoint endpoint_;
    std::atomic<bool> stop_{false};
    platform::UniqueFd listenFd_;
    platform::UniqueFd wakeFd_;
    std::atomic<int> boundPort_{-1};
};

}  // namespace duskel::server
