// The request entry: one process-wide lock, then control, server or context dispatch.
#include "server/request_server.h"

#include "protocol/wire.h"
#include "server/context.h"
#include "server/context_list.h"
#include "server/tcp_listener.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

namespace duskel::server {
namespace {

// The request lock is a plain object with static storage, so it exists from the moment the
// library is loaded; no first request has to create it (two first requests could race to).
std::mutex gRequestLock;

// Guarded by gRequestLock.
std::unique_ptr<ContextList> gContexts;

// The listener is reached without the request lock (it runs with the lock released, and
// StopListener comes from another thread), so it has its own.
std::mutex gListenerLock;
// Not owning: the object belongs to RunListener's local pointer. It is set from just before run()
// until run() has returned, and gListenerLock guards it together with the endpoint below.
QuvoSktServer* gListener = nullptr;
ListenerEndpoint gEndpoint;
// Tells an endpoint set by the program from the default one; only without a set endpoint does the
// environment variable count.
bool gEndpointSet = false;

// Does nothing when the reply is too short to hold the status byte.
void SetStatus(std::uint8_t* reply, std::size_t capacity, std::uint8_t status)
{
    if (capacity > wire::kRepStatus) {
        reply[wire::kRepStatus] = status;
    }
}

// Serves on the calling thread until the listener ends. `requestLock` must be held on entry and is
// held again on return. Where both locks are needed, the request lock is taken before
// gListenerLock.
std::uint8_t RunListener(std::unique_lock<std::mutex>& requestLock)
{
    std::unique_ptr<QuvoSktServer> listener;
    {
        std::lock_guard guard(gListenerLock);
        // A second start request finds the running listener and returns at once with kOk, without
        // serving.
        if (gListener != nullptr) {
            return wire::status::kOk;
        }
        try {
            listener = std::make_unique<QuvoSktServer>(CurrentListenerEndpoint());
        } catch (const std::bad_alloc&) {
            return wire::status::kNoMemory;
        }
        // Published under the same lock as the check above, so two start requests cannot both
        // create a listener.
        gListener = listener.get();
    }
    // run() lasts as long as the listener serves; keeping the lock would block every other
    // request, ContextCount and ProbeContext for that time.
    requestLock.unlock();
    const int rc = listener->run();
    requestLock.lock();
    {
        std::lock_guard guard(gListenerLock);
        // Cleared before `listener` is destroyed on return, so StopListener and ListenerPort
        // cannot reach a dead object.
        gListener = nullptr;
    }
    // A listener that could not even listen has not served anything: say so.
    return rc > 0 ? wire::status::kConnectionLost : wire::status::kOk;
}

// Answers the requests that need no context list. The lock is passed in because starting the
// listener has to release it.
std::uint8_t ControlDispatch(const Request& req, std::uint8_t* reply, std::size_t capacity,
                             const RequestOrigin& origin, std::unique_lock<std::mutex>& requestLock)
{
    // No control request takes a payload, so an announced one is refused before the opcode is
    // looked at.
    if (req.header.payloadLength != 0) {
        return wire::status::kBadRequest;
    }
    switch (req.opcode()) {
    case wire::control::kPing:
        return wire::status::kOk;
    case wire::control::kVersion:
        // 0x1001 little-endian, so that bytes 4-5 read 0x01 0x10.
        reply[4] = 0x01;
        reply[5] = 0x10;
        reply[6] = 0x00;
        reply[7] = 0x00;
        (void)capacity;
        return wire::status::kOk;
    case wire::control::kCreateContextList:
        // Repeating the request keeps the existing list and its contexts and still answers kOk.
        if (!gContexts) {
            try {
                gContexts = std::make_unique<ContextList>();
            } catch (const std::bad_alloc&) {
                return wire::status::kNoMemory;
            }
        }
        return wire::status::kOk;
    case wire::control::kStartListener:
        // A peer must not make this process serve further endpoints.
        if (origin.remote) {
            return wire::status::kBadRequest;
        }
        return RunListener(requestLock);
    default:
        return wire::status::kBadRequest;
    }
}

// A local caller reaches every context. A remote one reaches only library contexts carrying its
// connection number: connection 7 reaches key 7, but neither key 8 nor a context of another kind
// with key 7.
bool Reaches(const Context& context, const RequestOrigin& origin)
{
    return !origin.remote || (context.kind() == wire::kClientKindLibrary && context.key() == origin.connection);
}

std::uint8_t ServerDispatch(const Request& req, std::uint8_t* reply, const RequestOrigin& origin)
{
    // The caller must have checked that gContexts exists; HandleRequest answers kNotFound
    // otherwise.
    ContextList& list = *gContexts;
    switch (req.opcode()) {
    case wire::server::kPing:
        return wire::status::kOk;
    case wire::server::kNewContext: {
        // A connection's contexts carry its own number, whatever the peer wrote.
        const std::uint8_t kind = origin.remote ? wire::kClientKindLibrary : req.header.clientKind;
        const std::uint32_t key = origin.remote ? origin.connection : req.header.connectionKey;
        Context* context = list.Create(kind, key);
        if (context == nullptr) {
            return wire::status::kNoMemory;
        }
        // The id goes into reply bytes 4 to 7; later requests name the context by it.
        wire::PutU32(reply + 4, context->id());
        return wire::status::kOk;
    }
    case wire::server::kCloseContext: {
        Context* context = list.Find(req.U32(wire::kReqArgs));
        // A context of someone else gets the same answer as a missing one, so a peer cannot tell
        // which ids are in use.
        if (context == nullptr || !Reaches(*context, origin)) {
            return wire::status::kNotFound;
        }
        list.Destroy(context->id());
        return wire::status::kOk;
    }
    case wire::server::kRemoveKind1:
        list.DestroyIf([&](const Context& c) { return c.kind() == 1 && Reaches(c, origin); });
        return wire::status::kOk;
    case wire::server::kRemoveConnection: {
        // A remote peer can drop only its own connection's contexts, since its argument is
        // ignored; a local caller names the connection.
        const std::uint32_t key = origin.remote ? origin.connection : req.U32(wire::kReqArgs);
        list.DestroyIf([&](const Context& c) { return c.kind() == wire::kClientKindLibrary && c.key() == key; });
        return wire::status::kOk;
    }
    case wire::server::kRefreshSuspended:
        list.RefreshWhenAllSuspended();
        return wire::status::kOk;
    default:
        return wire::status::kBadRequest;
    }
}

}  // namespace

// Checks sizes from the outside in: first the reply buffer, then the request header, then the
// announced payload. Only after that does the level choose the handler, all under the request
// lock.
void HandleRequest(const std::uint8_t* request, std::size_t requestSize, std::uint8_t* reply, std::size_t capacity,
                   const RequestOrigin& origin)
{
    if (reply == nullptr) {
        return;
    }
    // Cleared first, so reply header bytes no handler writes read as zero; the minimum keeps this
    // inside a short buffer.
    std::memset(reply, 0, std::min(capacity, wire::kReplyHeaderSize));
    std::unique_lock requestLock(gRequestLock);

    // Below a reply header nothing can be answered; from 4 bytes on the status fits.
    if (capacity < wire::kReplyHeaderSize) {
        if (capacity >= 4) {
            SetStatus(reply, capacity, wire::status::kReplyBuffer);
        }
        return;
    }
    if (request == nullptr || requestSize < wire::kRequestHeaderSize) {
        SetStatus(reply, capacity, wire::status::kBadRequest);
        return;
    }
    Request req;
    req.header = wire::ReadRequestHeader(request);
    req.bytes = request;
    // The subtraction cannot wrap, because the size was checked against the header above. With a
    // 32-byte header and 40 bytes in all, a payload length of 8 passes and 9 is refused.
    if (req.header.payloadLength > requestSize - wire::kRequestHeaderSize) {
        SetStatus(reply, capacity, wire::status::kBadRequest);
        return;
    }
    // Covers just the announced length, so bytes after it are ignored. The span points into the
    // caller's buffer and is valid only during this call.
    req.payload = std::span<const std::uint8_t>(request + wire::kRequestHeaderSize, req.header.payloadLength);

    try {
        switch (static_cast<wire::Level>(req.header.level)) {
        case wire::Level::Control:
            // The handler runs before SetStatus is entered, so its status is written after
            // whatever it put into the reply.
            SetStatus(reply, capacity, ControlDispatch(req, reply, capacity, origin, requestLock));
            break;
        case wire::Level::Server:
            SetStatus(reply, capacity, gContexts ? ServerDispatch(req, reply, origin) : wire::status::kNotFound);
            break;
        case wire::Level::Context: {
            Context* context = gContexts ? gContexts->Find(req.header.contextId) : nullptr;
            if (context == nullptr || !Reaches(*context, origin)) {
                // An all-zero reply would read as success with empty results.
                SetStatus(reply, capacity, wire::status::kNotFound);
                break;
            }
            // Unlike the two levels above, Dispatch returns no status here; it gets the reply and
            // its capacity to fill itself.
            context->Dispatch(req, reply, capacity);
            break;
        }
        default:
            SetStatus(reply, capacity, wire::status::kBadRequest);
            break;
        }
    } catch (const std::bad_alloc&) {
        // Wipes header fields a handler may have filled before it threw, so that only the error
        // status remains.
        std::memset(reply, 0, wire::kReplyHeaderSize);
        SetStatus(reply, capacity, wire::status::kNoMemory);
    } catch (const std::exception&) {
        std::memset(reply, 0, wire::kReplyHeaderSize);
        SetStatus(reply, capacity, wire::status::kBadRequest);
    }
}

void SetListenerEndpoint(const ListenerEndpoint& endpoint)
{
    std::lock_guard guard(gListenerLock);
    gEndpoint = endpoint;
    gEndpointSet = true;
}

// Does not lock gListenerLock itself: RunListener calls it with that lock held, and locking a
// std::mutex twice on one thread is undefined. The environment variable replaces just the address,
// and an empty one is ignored.
ListenerEndpoint CurrentListenerEndpoint()
{
    // Callers hold gListenerLock or accept a value read while nobody sets it.
    ListenerEndpoint endpoint = gEndpoint;
    if (!gEndpointSet) {
        if (const char* env = std::getenv("DUSKEL_LISTEN_ADDRESS"); env != nullptr && *env != '\0') {
            endpoint.address = env;
        }
    }
    return endpoint;
}

// Leaves the request lock alone, so it need not wait for a request in progress. Holding
// gListenerLock across stop() keeps RunListener from destroying the listener meanwhile. False
// means none was running.
bool StopListener()
{
    std::lock_guard guard(gListenerLock);
    if (gListener == nullptr) {
        return false;
    }
    gListener->stop();
    return true;
}

std::optional<std::uint16_t> ListenerPort()
{
    std::lock_guard guard(gListenerLock);
    // Empty when no listener runs, or when the running one reports no port.
    return gListener != nullptr ? gListener->port() : std::nullopt;
}

std::size_t ContextCount()
{
    std::lock_guard guard(gRequestLock);
    return gContexts ? gContexts->size() : 0;
}

// Copies the values under the request lock, so no request can destroy the context while it is
// read. The result is a snapshot that may be outdated once the lock is released.
std::optional<ContextProbe> ProbeContext(std::uint32_t id)
{
    std::lock_guard guard(gRequestLock);
    Context* c = gContexts ? gContexts->Find(id) : nullptr;
    if (c == nullptr) {
        return std::nullopt;
    }
    ContextProbe probe;
    probe.state = c->state();
    probe.changes = c->ChangeCount();
    probe.refreshes = c->RefreshCount();
    probe.watching = c->WatchRunning();
    probe.watchEnded = c->WatchEndedUnasked();
    probe.hasIndex = c->HasIndex();
    return probe;
}

}  // namespace duskel::server
