// Moving whole requests and replies over a stream socket: complete sends and receives, and the
// framing of one request (server side) and one reply (client side) with their length checks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace duskel::wire {

enum class IoResult {
    Ok,
    Closed,  // the peer ended the stream before all bytes arrived
    Error,
    TooLong,  // an announced payload beyond the limit; nothing of it was read
    NoMemory,
};

// Sends all n bytes, continuing after partial sends and interrupted calls; never raises SIGPIPE.
IoResult SendAll(int fd, const std::uint8_t* data, std::size_t n);
// Receives exactly n bytes, continuing after partial receives and interrupted calls.
IoResult RecvAll(int fd, std::uint8_t* data, std::size_t n);

// Reads one request: the 32-byte header, then the payload it announces, into `request` (resized
// to header + payload). A payload above `maxPayload` is refused before it is read, so a peer
// cannot make the server allocate what the 24-bit length allows.
IoResult ReadRequest(int fd, std::vector<std::uint8_t>& request, std::size_t maxPayload);

// Reads one reply: the 16-byte header, then the payload it announces. `reply` grows to hold it
// and never shrinks (it is the client's reply buffer); `length` receives the payload length.
// `headerArrived` (when given) tells a failure of the header from one of the payload.
IoResult ReadReply(int fd, std::vector<std::uint8_t>& reply, std::size_t& length, bool* headerArrived = nullptr);

}  // namespace duskel::wire
