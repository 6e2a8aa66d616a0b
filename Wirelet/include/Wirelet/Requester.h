// One request/reply exchange with a peer on a new connection.
#pragma once

#include "Farcall/Wire.h"
#include "Wirelet/Endpoint.h"
#include "Wirelet/Failure.h"

#include <atomic>
#include <cstddef>

namespace Vemra::Wirelet {

class IpcRequester {
public:
    virtual ~IpcRequester() = default;
    // Sends `request` (a request body) as one frame and receives the reply frame's body into
    // `reply`. 0; 10 for any socket failure, a time-out or the peer's close before the announced
    // bytes; 5 for a reply length above the frame limit; 3 when the reply cannot be allocated.
    virtual int Request(const Endpoint& endpoint, const unsigned char* request, std::size_t length,
                        Farcall::Wire::Bytes* reply) = 0;

protected:
    IpcRequester() = default;
    IpcRequester(const IpcRequester&) = default;
    IpcRequester& operator=(const IpcRequester&) = default;
};

// The TCP exchange; stateless, so one instance may serve every thread.
class TcpRequester : public IpcRequester {
public:
    static constexpr int REPLY_WAIT_MS = 120000;  // each wait for the peer

    int Request(const Endpoint& endpoint, const unsigned char* request, std::size_t length,
                Farcall::Wire::Bytes* reply) override;
    // The same with each wait bounded by `waitMs`; a set `cancel` (may be null) ends the exchange
    // with 10 within about 100 ms. A non-null `why` says why a failed exchange failed (None on 0).
    int RequestWithin(const Endpoint& endpoint, const unsigned char* request, std::size_t length,
                      Farcall::Wire::Bytes* reply, int waitMs, const std::atomic<bool>* cancel,
                      Failure* why = nullptr);
};

}  // namespace Vemra::Wirelet
