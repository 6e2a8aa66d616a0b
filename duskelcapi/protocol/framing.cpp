// Complete socket sends and receives, and the framing of requests and replies on a stream.
#include "protocol/framing.h"

#include "protocol/wire.h"

#include <cerrno>
#include <new>
#include <sys/socket.h>
#include <sys/types.h>

namespace duskel::wire {

// Starts each further call where the last one stopped, so a partial send of 10 of 32 bytes is
// followed by one for the other 22. With n == 0 it makes no call and answers Ok. An Error does not
// tell how much was already sent.
IoResult SendAll(int fd, const std::uint8_t* data, std::size_t n)
{
    std::size_t sent = 0;
    while (sent < n) {
        const ssize_t r = ::send(fd, data + sent, n - sent, MSG_NOSIGNAL);
        if (r < 0) {
            if (errno == EINTR) {
                continue;
            }
            return IoResult::Error;
        }
        sent += static_cast<std::size_t>(r);
    }
    return IoResult::Ok;
}

IoResult RecvAll(int fd, std::uint8_t* data, std::size_t n)
{
    std::size_t got = 0;
    while (got < n) {
        const ssize_t r = ::recv(fd, data + got, n - got, 0);
        // For a stream, 0 from recv means the peer has shut down its side. It cannot mean an empty
        // read here, since the loop only asks for one byte or more.
        if (r == 0) {
            return IoResult::Closed;
        }
        if (r < 0) {
            if (errno == EINTR) {
                continue;
            }
            return IoResult::Error;
        }
        got += static_cast<std::size_t>(r);
    }
    return IoResult::Ok;
}

IoResult ReadRequest(int fd, std::vector<std::uint8_t>& request, std::size_t maxPayload)
{
    try {
        // Also cuts off the payload of a previous request in a reused vector, so that a request
        // without payload ends up as the bare header.
        request.resize(kRequestHeaderSize);
    } catch (const std::bad_alloc&) {
        return IoResult::NoMemory;
    }
    if (const IoResult r = RecvAll(fd, request.data(), kRequestHeaderSize); r != IoResult::Ok) {
        return r;
    }
    const std::size_t payload = GetU24(request.data() + kReqPayloadLength);
    if (payload > maxPayload) {
        // The payload stays unread in the stream, so the next bytes received would be payload and
        // not a header.
        return IoResult::TooLong;
    }
    if (payload == 0) {
        return IoResult::Ok;
    }
    try {
        request.resize(kRequestHeaderSize + payload);
    } catch (const std::bad_alloc&) {
        return IoResult::NoMemory;
    }
    return RecvAll(fd, request.data() + kRequestHeaderSize, payload);
}

IoResult ReadReply(int fd, std::vector<std::uint8_t>& reply, std::size_t& length, bool* headerArrived)
{
    length = 0;
    if (headerArrived != nullptr) {
        *headerArrived = false;
    }
    try {
        // A buffer grown by an earlier reply keeps its size, so reply.size() may exceed the
        // current reply; only `length` tells where it ends.
        if (reply.size() < kReplyHeaderSize) {
            reply.resize(kReplyHeaderSize);
        }
    } catch (const std::bad_alloc&) {
        return IoResult::NoMemory;
    }
    if (const IoResult r = RecvAll(fd, reply.data(), kReplyHeaderSize); r != IoResult::Ok) {
        return r;
    }
    if (headerArrived != nullptr) {
        *headerArrived = true;
    }
    const std::size_t payload = GetU24(reply.data() + kRepPayloadLength);
    if (kReplyHeaderSize + payload > reply.size()) {
        try {
            reply.resize(kReplyHeaderSize + payload);
        } catch (const std::bad_alloc&) {
            return IoResult::NoMemory;
        }
    }
    if (payload != 0) {
        if (const IoResult r = RecvAll(fd, reply.data() + kReplyHeaderSize, payload); r != IoResult::Ok) {
            return r;
        }
    }
    // Set only once the whole payload is in, so `length` is 0 after every failure.
    length = payload;
    return IoResult::Ok;
}

}  // namespace duskel::wire
