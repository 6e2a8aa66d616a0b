// Server-side dispatch: the request handler that decodes a request, runs the command handler
// registered for its command id (at once or on a worker thread) and builds the reply.
#pragma once

#include "Farcall/Handler.h"
#include "Farcall/Wire.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

namespace Vemra::Wirelet {

// When the request a handler runs for on this thread had arrived whole at the server; the
// handler's own start when it runs outside the server's workers. A handler whose waits are
// bounded counts them from here: time spent waiting for a worker is the peer's time too.
std::chrono::steady_clock::time_point RequestArrived();

class RequestHandler {
public:
    virtual ~RequestHandler() = default;
    virtual int Start() = 0;
    virtual int Stop() = 0;
    // Builds the reply body for one request body from `peerAddress`; 0, or 3 when no reply at
    // all could be allocated (`reply` is then empty). A result's shared stream stays shared.
    virtual int HandleRequest(const unsigned char* request, std::size_t length, const std::string& peerAddress,
                              Farcall::Wire::ReplyParts* reply) = 0;
    // The same, the body in one piece.
    int HandleRequest(const unsigned char* request, std::size_t length, const std::string& peerAddress,
                      Farcall::Wire::Bytes* reply);
    virtual int RegisterHandler(Farcall::Handler* handler) = 0;

protected:
    RequestHandler() = default;
    RequestHandler(const RequestHandler&) = default;
    RequestHandler& operator=(const RequestHandler&) = default;
};

// Handlers are looked up by command id (a later registration for an id replaces the earlier
// one) and stay owned by whoever registered them. Synchronous handlers run on the thread that
// calls HandleRequest; asynchronous ones on the worker thread, one command at a time in arrival
// order, their results kept until a poll collects them. Map, queue and result list each have
// their own lock; none is held while a handler runs.
class CommandHandler : public RequestHandler {
public:
    static constexpr int STOP_WAIT_MS = 20000;

    CommandHandler();
    CommandHandler(const CommandHandler&) = delete;
    CommandHandler& operator=(const CommandHandler&) = delete;
    ~CommandHandler() override;

    // Starts the worker thread; 0, or 10 when it cannot be started.
    int Start() override;
    // Stops the worker, waiting at most 20000 ms for it (a worker still in a handler then is left
    // to end on its own); the commands still queued and the results nobody collected are given
    // back to their handlers. 0.
    int Stop() override;
    int HandleRequest(const unsigned char* request, std::size_t length, const std::string& peerAddress,
                      Farcall::Wire::ReplyParts* reply) override;
    using RequestHandler::HandleRequest;
    int RegisterHandler(Farcall::Handler* handler) override;

private:
    struct Impl;
    std::shared_ptr<Impl> d_;  // shared with the worker thread
};

}  // namespace Vemra::Wirelet
