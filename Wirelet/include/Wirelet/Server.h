// The remote-command server: a TCP listener that reads one request per connection, hands it to
// the command dispatch and sends the reply.
#pragma once

#include "Farcall/Handler.h"
#include "Wirelet/CommandHandler.h"
#include "Wirelet/Endpoint.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace Vemra::Wirelet {

class IpcMonitor {
public:
    virtual ~IpcMonitor() = default;
    virtual int Init(const Endpoint& endpoint) = 0;
    virtual int Shut() = 0;
    virtual int Start() = 0;
    virtual int Stop() = 0;
    // The request handler to call; not owned, alive while the monitor is started.
    virtual void SetHandler(RequestHandler* handler) = 0;

protected:
    IpcMonitor() = default;
    IpcMonitor(const IpcMonitor&) = default;
    IpcMonitor& operator=(const IpcMonitor&) = default;
};

// Listens on the endpoint's address: its host, or every interface when the host is empty, and
// its port (0: one the system picks). One service thread waits with poll on the listening socket
// and every connection, reads each connection's request frame as its bytes arrive and sends the
// reply; the request handler runs on a small pool of worker threads (so it is called from
// several threads at once), and a slow handler never stops the reading of other connections.
// Limits against peers that hold connections open:
// - a whole request must arrive within the request time-out of the accept, and the reply must be
//   sent and the connection closed by the peer within the same time after it is ready;
// - one peer address holds at most the peer limit of connections (more are closed at once);
// - at most MAX_CONNECTIONS are open at once; with all taken, a new peer takes the place of the
//   connection whose request has been arriving longest, or, when every request is whole, waits
//   in the listen queue;
// - a request's buffer grows with the bytes that arrive; past 4 KiB a request is read on only
//   while the requests held in memory stay under 16 MiB, and each turn of the loop reads a
//   connection once, large requests only up to a share of the turn; replies go from the
//   worker's buffer and the bytes they share with replies alike (a result's stream written
//   once, or spans of it), small ones whole, of large ones a share per connection and per turn,
//   the next turn beginning with the first the share did not reach;
// - a request whose peer has closed or reset its connection before a worker takes it is not run;
// - each peer address has a queue of its own, of at most 2 whole requests (further ones wait in
//   their connections, their time-out running); workers take the peers in turn, the one with
//   the least work first (the handler time its requests have had, and that its waiting ones will
//   need at what its last one took), a peer back from idle level with the least served, so
//   neither one address nor many can hold up another's request behind their backlog.
// When no descriptor is left for an accept, waiting peers are closed at once rather than left in
// the queue, and the failure is logged once per episode.
class TcpMonitor : public IpcMonitor {
public:
    static constexpr int REQUEST_TIMEOUT_MS = 10000;
    static constexpr int STOP_WAIT_MS = 20000;
    static constexpr std::size_t MAX_CONNECTIONS = 1024;
    static constexpr std::size_t PEER_CONNECTIONS = 4;  // default limit per peer address
    static constexpr std::size_t WORKER_THREADS = 4;

    TcpMonitor();
    TcpMonitor(const TcpMonitor&) = delete;
    TcpMonitor& operator=(const TcpMonitor&) = delete;
    ~TcpMonitor() override;

    int Init(const Endpoint& endpoint) override;  // copies the endpoint; 0
    int Shut() override;                          // 0
    // Socket, bind, listen, the service thread and the workers; 0, or 10 with a log line.
    int Start() override;
    // Ends the service thread and the workers (waiting at most 20000 ms in all; a handler still
    // running then is left to end on its own) and closes the listening socket and every
    // connection; requests not yet taken by a worker are not run. 0.
    int Stop() override;
    void SetHandler(RequestHandler* handler) override;

    // Each takes effect at the next Start.
    void SetRequestTimeout(std::chrono::milliseconds timeout);
    void SetPeerConnectionLimit(std::size_t limit);  // at least 1
    // The port being listened on; 0 when not listening.
    std::uint16_t GetListeningPort() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

// States: 0 shut, 1 initialised, 2 started. Every operation returns a transport code; one called
// in a state that does not allow it returns 16 and changes nothing. The caller owns the registered
// handlers and keeps them alive until the server is shut.
class Server {
public:
    static constexpr int STATE_SHUT = 0;
    static constexpr int STATE_INITIALISED = 1;
    static constexpr int STATE_STARTED = 2;

    Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;
    ~Server();  // Stop, then Shut

    // State 0: starts the dispatch's worker thread and makes the listener for the endpoint; 10
    // (state unchanged) for a transport type other than TCP or a worker that cannot start.
    int Init(const Endpoint& endpoint);
    // State 1: the listener's code; the state becomes 2 whatever it is, so Stop and Shut follow.
    int Start();
    int Stop();  // state 2 -> 1
    int Shut();  // state 1 -> 0: drops the listener, stops the worker thread
    int RegisterCommandHandler(Farcall::Handler* handler);  // any state

    int GetState() const;
    // The listener's limits (TcpMonitor), each taking effect at the next Start: the time within
    // which a whole request must arrive (10000 ms by default) and the connections one peer
    // address may hold at once (4 by default).
    void SetRequestTimeout(std::chrono::milliseconds timeout);
    void SetPeerConnectionLimit(std::size_t limit);
    std::uint16_t GetListeningPort() const;  // 0 when not listening

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

}  // namespace Vemra::Wirelet
