// Socket operations of the transport: name resolution, connect, complete sends and receives, each
// wait bounded by a time-out and an optional cancel flag.
#pragma once

#include "Wirelet/Failure.h"
#include "platform/unique_fd.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include <sys/socket.h>

namespace Vemra::Wirelet::Net {

using platform::UniqueFd;

// Each wait for the peer lasts at most `waitMs`; `cancel` (may be null) is looked at every
// 100 ms. All return 0 or 10 (a socket error, the peer's close, the time-out or the cancel); on
// 10 a non-null `why` says which.
struct Limits {
    int waitMs = 120000;
    const std::atomic<bool>* cancel = nullptr;
    Failure* why = nullptr;
};

// A non-blocking TCP connection to `host` at `port`, trying each address the name resolves to.
int Connect(const std::string& host, std::uint16_t port, const Limits& limits, UniqueFd* socket);
int SendAll(int fd, const unsigned char* data, std::size_t size, const Limits& limits);
int RecvAll(int fd, unsigned char* data, std::size_t size, const Limits& limits);
// Receives what has arrived, at least one byte and at most `size`, into `data`; `got` is how many.
int RecvSome(int fd, unsigned char* data, std::size_t size, const Limits& limits, std::size_t* got);

// Closes with linger on and a linger time of 0, so no time-wait state stays behind.
void CloseAbortively(UniqueFd& socket);

// The numeric host of a peer address ("" when it has none).
std::string NumericHost(const sockaddr* address, socklen_t length);

}  // namespace Vemra::Wirelet::Net
