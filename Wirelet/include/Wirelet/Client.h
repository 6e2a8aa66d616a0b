// The client of the remote-command transport: sends a command to the PC its endpoint names and
// fills the result, polling while the server runs the command later.
#pragma once

#include "Farcall/Cmd.h"
#include "Wirelet/Endpoint.h"
#include "Wirelet/Failure.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

namespace Vemra::Wirelet {

// Used by one thread at a time; different clients may run on different threads at once. The
// caller keeps the command and the result. Every operation returns a transport code: 0 means the
// result holds the server's answer for this command; otherwise the result's contents are not to
// be used (its identifier, status and code may already show the reply).
class Client {
public:
    static constexpr int POLL_PAUSE_MS = 500;
    static constexpr int DEFAULT_POLL_LIMIT_MS = 600000;

    Client();  // a default endpoint (type 0, address "")
    explicit Client(const std::string& address);
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;
    ~Client();

    int SetEndpoint(const Endpoint& endpoint);  // copies it; 0

    // Sends the command and waits for its final result, polling every 500 ms while the server
    // answers pending. Polling ends with 10 when the cancel flag is set or the poll limit has
    // passed since the first pending reply; a set flag also ends a wait for a reply.
    int ExecuteCommand(const Farcall::Cmd* command, Farcall::Result* result);
    // Sends the command once: the result shows status 210 when the server runs it later, or 200
    // with its contents when it ran at once.
    int ExecuteCommandAsynch(const Farcall::Cmd& command, Farcall::Result* result);
    // One poll for the command's identifier; the result shows 210 while it has not finished.
    int GetResult(const Farcall::Cmd& command, Farcall::Result* result);
    // The server offers no way to withdraw a command: 0, nothing happens.
    int CancelExecuteAsynch(const Farcall::Cmd& command);

    // A flag that another thread may set to end ExecuteCommand early (null: none). The flag
    // belongs to the caller, who clears it before the next use and keeps it alive meanwhile.
    void SetCancelFlag(const std::atomic<bool>* cancel);
    void SetPollLimit(std::chrono::milliseconds limit);

    // Why the last operation failed: None after one that returned 0 or the command's own code; a
    // peer whose reply is no reply of this protocol, or that turns the request away as one (no
    // such command, another version), NotProtocol; a command still pending at the poll limit
    // NoAnswer.
    Failure LastFailure() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

}  // namespace Vemra::Wirelet
