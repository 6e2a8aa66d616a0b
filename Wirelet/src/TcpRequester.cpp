// The TCP exchange: resolve, connect, send one frame, read one frame, close abortively.
#include "Wirelet/Requester.h"

#include "Socket.h"

#include <new>

namespace Vemra::Wirelet {

using namespace Farcall::Wire;

int TcpRequester::Request(const Endpoint& endpoint, const unsigned char* request, std::size_t length, Bytes* reply)
{
    return RequestWithin(endpoint, request, length, reply, REPLY_WAIT_MS, nullptr);
}

int TcpRequester::RequestWithin(const Endpoint& endpoint, const unsigned char* request, std::size_t length,
                                Bytes* reply, int waitMs, const std::atomic<bool>* cancel)
{
    if ((request == nullptr && length > 0) || reply == nullptr || length > MAX_FRAME_LENGTH) return RC_PROTOCOL;
    if (endpoint.GetTransportType() != TRANSPORT_TYPE_TCP) return RC_SOCKET;
    std::string host;
    std::uint16_t port = 0;
    if (SplitAddress(endpoint.GetAddress(), &host, &port) != RC_SUCCESS) return RC_SOCKET;

    const Net::Limits limits{waitMs, cancel};
    Net::UniqueFd socket;
    if (Net::Connect(host, port, limits, &socket) != RC_SUCCESS) return RC_SOCKET;
    int rc = RC_SUCCESS;
    try {
        // Prefix and body leave in one send, so the peer never waits for a delayed second segment.
        const Bytes frame = Frame(Bytes(request, request + length));
        rc = Net::SendAll(socket.get(), frame.data(), frame.size(), limits);
        unsigned char prefix[FRAME_PREFIX_SIZE];
        std::uint32_t announced = 0;
        if (rc == RC_SUCCESS) rc = Net::RecvAll(socket.get(), prefix, sizeof prefix, limits);
        if (rc == RC_SUCCESS) rc = ReadFrameLength(prefix, &announced);
        if (rc == RC_SUCCESS) {
            Bytes body(announced);
            rc = Net::RecvAll(socket.get(), body.data(), body.size(), limits);
            if (rc == RC_SUCCESS) *reply = std::move(body);
        }
    } catch (const std::bad_alloc&) {
        rc = RC_OUT_OF_MEMORY;
    }
    Net::CloseAbortively(socket);
    return rc;
}

}  // namespace Vemra::Wirelet
