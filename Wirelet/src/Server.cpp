// The server's states and their transitions over the listener and the command dispatch.
#include "Wirelet/Server.h"

#include "Farcall/Wire.h"

namespace Vemra::Wirelet {

using namespace Farcall::Wire;

// Drives a listener and a command dispatcher through three states: Init goes from shut to
// initialised, Start to started, and Stop and Shut lead back. A call made in another state returns
// RC_WRONG_STATE and changes nothing. The dispatcher lives as long as the server, so registered
// handlers outlast a Shut.
struct Server::Impl {
    std::unique_ptr<TcpMonitor> monitor;
    CommandHandler dispatcher;
    int state = STATE_SHUT;
    std::chrono::milliseconds requestTimeout{TcpMonitor::REQUEST_TIMEOUT_MS};
    std::size_t peerLimit = TcpMonitor::PEER_CONNECTIONS;
};

Server::Server() : d_(std::make_unique<Impl>()) {}

Server::~Server()
{
    // Each call is refused harmlessly when its state does not apply; Stop comes first because Shut
    // needs the initialised state.
    Stop();
    Shut();
}

int Server::Init(const Endpoint& endpoint)
{
    if (d_->state != STATE_SHUT) return RC_WRONG_STATE;
    // Only TCP has a listener.
    if (endpoint.GetTransportType() != TRANSPORT_TYPE_TCP) return RC_SOCKET;
    auto monitor = std::make_unique<TcpMonitor>();
    // A failure here leaves the state shut and drops the new monitor, so Init can be tried again.
    if (d_->dispatcher.Start() != RC_SUCCESS) return RC_SOCKET;
    monitor->Init(endpoint);
    monitor->SetHandler(&d_->dispatcher);
    d_->monitor = std::move(monitor);
    d_->state = STATE_INITIALISED;
    return RC_SUCCESS;
}

int Server::Start()
{
    if (d_->state != STATE_INITIALISED) return RC_WRONG_STATE;
    // The limits are handed over only here, so a setter called while started counts from the next
    // Start.
    d_->monitor->SetRequestTimeout(d_->requestTimeout);
    d_->monitor->SetPeerConnectionLimit(d_->peerLimit);
    d_->state = STATE_STARTED;
    return d_->monitor->Start();
}

int Server::Stop()
{
    if (d_->state != STATE_STARTED) return RC_WRONG_STATE;
    d_->monitor->Stop();
    d_->state = STATE_INITIALISED;
    return RC_SUCCESS;
}

int Server::Shut()
{
    if (d_->state != STATE_INITIALISED) return RC_WRONG_STATE;
    d_->monitor->Shut();
    // The monitor holds a pointer to the dispatcher, so it goes first.
    d_->monitor.reset();
    d_->dispatcher.Stop();
    d_->state = STATE_SHUT;
    return RC_SUCCESS;
}

int Server::RegisterCommandHandler(Farcall::Handler* handler) { return d_->dispatcher.RegisterHandler(handler); }

int Server::GetState() const { return d_->state; }

void Server::SetRequestTimeout(std::chrono::milliseconds timeout) { d_->requestTimeout = timeout; }

void Server::SetPeerConnectionLimit(std::size_t limit) { d_->peerLimit = limit; }

std::uint16_t Server::GetListeningPort() const { return d_->monitor ? d_->monitor->GetListeningPort() : 0; }

}  // namespace Vemra::Wirelet
