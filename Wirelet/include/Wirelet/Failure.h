// Why an exchange with a peer failed, so that a message can tell the user what to do. The
// transport's code stays what it is; this only says more about a failure.
#pragma once

namespace Vemra::Wirelet {

enum class Failure {
    None,             // no failure, or none seen yet
    Cancelled,        // the caller's cancel flag ended it
    NameNotResolved,  // the host name is not known to the name service
    Refused,          // the host is there, but nothing listens on the port
    Unreachable,      // no route to the host or its network
    ConnectTimedOut,  // the connection did not open within the wait
    NoAnswer,         // connected, but no complete reply came within the wait
    Closed,           // the peer closed or reset the connection before a complete reply
    NotProtocol,      // the peer answered with bytes that are no reply of this protocol
    Other,            // anything else: a bad address, no memory, a local socket error
};

}  // namespace Vemra::Wirelet
