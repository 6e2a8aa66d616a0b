// The request entry of the library: every request of the process, in process or from a TCP
// connection, goes through it one at a time under the request lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace duskel::server {

// Where a request comes from. A TCP connection may address only the contexts it created (their
// key is its connection number); requests from this process may address every context.
struct RequestOrigin {
    bool remote = false;
    std::uint32_t connection = 0;
};

// Handles one request: `request` holds `requestSize` bytes (the 32-byte header and the payload
// its length announces); the reply goes to `reply`, which holds `capacity` bytes. A request
// whose announced payload is not all there is refused with status 3.
void HandleRequest(const std::uint8_t* request, std::size_t requestSize, std::uint8_t* reply, std::size_t capacity,
                   const RequestOrigin& origin = {});

// Where the TCP listener (control opcode 18) listens. Loopback unless told otherwise, here or by
// $DUSKEL_LISTEN_ADDRESS (an IPv4 address; "0.0.0.0" for every interface).
struct ListenerEndpoint {
    std::string address = "127.0.0.1";
    std::uint16_t port = 50010;
};
void SetListenerEndpoint(const ListenerEndpoint& endpoint);
ListenerEndpoint CurrentListenerEndpoint();

// Asks a running listener to end (its pending accept or connection returns); false when none
// runs. The thread that sent control opcode 18 then gets its reply.
bool StopListener();
// The port the running listener is bound to, once it listens.
std::optional<std::uint16_t> ListenerPort();

// Number of live contexts (for diagnostics and tests).
std::size_t ContextCount();

// What a context is doing, for diagnostics and tests; none for an unknown id.
struct ContextProbe {
    std::int32_t state = 0;
    std::int32_t changes = 0;    // changes the directory watch counted since the open
    std::int32_t refreshes = 0;  // refreshes of file set and index that ran
    bool watching = false;
    bool watchEnded = false;  // the watch thread ended by itself (a stop file, a folder gone)
    bool hasIndex = false;
};
std::optional<ContextProbe> ProbeContext(std::uint32_t id);

}  // namespace duskel::server
