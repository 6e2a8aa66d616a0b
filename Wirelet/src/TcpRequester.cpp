// The TCP exchange: resolve, connect, send one frame, read one frame, close.
#include "Wirelet/Requester.h"

#include "Socket.h"
#include "Wirelet/FrameReader.h"

#include <new>

namespace Vemra::Wirelet {

using namespace Farcall::Wire;

namespace {

constexpr std::size_t READ_CHUNK = 64 * 1024;

// The exchange; `why` (never null) says why it failed.
int Exchange(const Endpoint& endpoint, const unsigned char* request, std::size_t length, Bytes* reply, int waitMs,
             const std::atomic<bool>* cancel, Failure* why)
{
    if ((request == nullptr && length > 0) || reply == nullptr || length > MAX_FRAME_LENGTH) return RC_PROTOCOL;
    if (endpoint.GetTransportType() != TRANSPORT_TYPE_TCP) return RC_SOCKET;
    std::string host;
    std::uint16_t port = 0;
    if (SplitAddress(endpoint.GetAddress(), &host, &port) != RC_SUCCESS) return RC_SOCKET;

    const Net::Limits limits{waitMs, cancel, why};
    Net::UniqueFd socket;
    if (Net::Connect(host, port, limits, &socket) != RC_SUCCESS) return RC_SOCKET;
    *why = Failure::Other;  // an address tried before the one that took the connection says nothing now
    int rc = RC_SUCCESS;
    try {
        // Prefix and body leave in one send, so the peer never waits for a delayed second segment.
        const Bytes frame = Frame(Bytes(request, request + length));
        rc = Net::SendAll(socket.get(), frame.data(), frame.size(), limits);
        // The reply grows as its bytes arrive: a peer that announces the largest frame and sends
        // nothing costs nothing.
        FrameReader reader;
        Bytes chunk(READ_CHUNK);
        while (rc == RC_SUCCESS && !reader.Done()) {
            std::size_t got = 0;
            rc = Net::RecvSome(socket.get(), chunk.data(), chunk.size(), limits, &got);
            if (rc == RC_SUCCESS) reader.Feed(chunk.data(), got);
        }
        if (rc == RC_SUCCESS) rc = reader.Code();
        // A length no reply can have: whatever answered is not a peer of this protocol.
        if (rc == RC_PROTOCOL) *why = Failure::NotProtocol;
        if (rc == RC_SUCCESS) *reply = reader.TakeBody();
    } catch (const std::bad_alloc&) {
        rc = RC_OUT_OF_MEMORY;
    }
    // A reply read whole is closed in order, as a server takes a peer that reads its replies to
    // close (one that leaves bytes unread resets); anything else is reset, so no wait stays behind.
    if (rc == RC_SUCCESS)
        socket.reset();
    else
        Net::CloseAbortively(socket);
    return rc;
}

}  // namespace

int TcpRequester::Request(const Endpoint& endpoint, const unsigned char* request, std::size_t length, Bytes* reply)
{
    return RequestWithin(endpoint, request, length, reply, REPLY_WAIT_MS, nullptr);
}

int TcpRequester::RequestWithin(const Endpoint& endpoint, const unsigned char* request, std::size_t length,
                                Bytes* reply, int waitMs, const std::atomic<bool>* cancel, Failure* why)
{
    Failure failure = Failure::Other;
    const int rc = Exchange(endpoint, request, length, reply, waitMs, cancel, &failure);
    if (why != nullptr) *why = rc == RC_SUCCESS ? Failure::None : failure;
    return rc;
}

}  // namespace Vemra::Wirelet
