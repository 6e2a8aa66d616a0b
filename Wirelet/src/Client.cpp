// The client: execute and poll requests through the TCP requester, replies read into the result.
#include "Wirelet/Client.h"

#include "Farcall/Wire.h"
#include "Wirelet/Requester.h"

#include "platform/guid.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <thread>

namespace Vemra::Wirelet {

using namespace Farcall::Wire;

namespace {

// What a reply's code says about the peer. A reply that does not read as one, or a peer that turns
// the request away as a request (another version, no such command), is no server for this
// command; the server's own troubles are other failures; any other code is the command's own.
Failure ReplyFailure(int code)
{
    switch (code) {
    case RC_PROTOCOL:
    case RC_NO_HANDLER:
    case RC_WRONG_VERSION:
        return Failure::NotProtocol;
    case RC_OUT_OF_MEMORY:
    case RC_SOCKET:
    case RC_WRONG_STATE:
        return Failure::Other;
    default:
        return Failure::None;
    }
}

// False when a reply's header cannot be an answer to the command of `id`: another identifier, or
// a status the protocol does not have. A peer that sends back what it got, or a frame of another
// protocol that happens to have a fitting length, reads so; its code would mean nothing. A body
// too short for a header is left to the decoding, which refuses it.
bool AnswersCommand(const Bytes& reply, const GUID& id)
{
    if (reply.size() < static_cast<std::size_t>(REPLY_HEADER_SIZE)) return true;
    std::uint8_t expected[16];
    platform::GuidToBytes(id, expected);
    if (!std::equal(expected, expected + 16, reply.begin())) return false;
    const std::uint32_t status = static_cast<std::uint32_t>(reply[16]) | static_cast<std::uint32_t>(reply[17]) << 8 |
                                 static_cast<std::uint32_t>(reply[18]) << 16 | static_cast<std::uint32_t>(reply[19]) << 24;
    return status == static_cast<std::uint32_t>(STATUS_DONE) || status == static_cast<std::uint32_t>(STATUS_PENDING);
}

}  // namespace

struct Client::Impl {
    Endpoint endpoint;
    const std::atomic<bool>* cancel = nullptr;
    std::chrono::milliseconds pollLimit{DEFAULT_POLL_LIMIT_MS};
    mutable Failure last = Failure::None;

    bool Cancelled() const { return cancel != nullptr && cancel->load(); }

    // One exchange for the command of `id` whose reply is read into `result`: the requester's
    // code, 5 for a reply that is no answer to that command, else the reply's code.
    int Exchange(const Bytes& request, const GUID& id, Farcall::Result* result) const
    {
        Bytes reply;
        const int rc = TcpRequester().RequestWithin(endpoint, request.data(), request.size(), &reply,
                                                    TcpRequester::REPLY_WAIT_MS, cancel, &last);
        if (rc != RC_SUCCESS) return rc;
        if (!AnswersCommand(reply, id)) {
            last = Failure::NotProtocol;
            return RC_PROTOCOL;
        }
        const int code = DecodeReply(reply.data(), reply.size(), *result);
        last = ReplyFailure(code);
        return code;
    }

    int Send(const Farcall::Cmd& command, Farcall::Result* result) const
    {
        last = Failure::Other;
        if (result == nullptr) return RC_PROTOCOL;
        try {
            Bytes request;
            const int rc = EncodeExecuteRequest(command, &request);
            return rc != RC_SUCCESS ? rc : Exchange(request, command.CommandUuid, result);
        } catch (const std::bad_alloc&) {
            return RC_OUT_OF_MEMORY;
        }
    }

    int Poll(const Farcall::Cmd& command, Farcall::Result* result) const
    {
        last = Failure::Other;
        if (result == nullptr) return RC_PROTOCOL;
        try {
            return Exchange(EncodePollRequest(command.CommandUuid), command.CommandUuid, result);
        } catch (const std::bad_alloc&) {
            return RC_OUT_OF_MEMORY;
        }
    }

    // Sleeps one poll pause in short steps; false when the flag was set meanwhile.
    bool Pause() const
    {
        for (int slept = 0; slept < POLL_PAUSE_MS; slept += 50) {
            if (Cancelled()) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return !Cancelled();
    }
};

Client::Client() : d_(std::make_unique<Impl>()) {}

Client::Client(const std::string& address) : d_(std::make_unique<Impl>())
{
    d_->endpoint = Endpoint(address, TRANSPORT_TYPE_TCP);
}

Client::~Client() = default;

int Client::SetEndpoint(const Endpoint& endpoint)
{
    d_->endpoint = endpoint;
    return RC_SUCCESS;
}

int Client::ExecuteCommand(const Farcall::Cmd* command, Farcall::Result* result)
{
    d_->last = Failure::Other;
    if (command == nullptr) return RC_PROTOCOL;
    int rc = d_->Send(*command, result);
    if (rc != RC_SUCCESS) return rc;
    const auto giveUp = std::chrono::steady_clock::now() + d_->pollLimit;
    while (result->Status != STATUS_DONE) {
        if (!d_->Pause()) {
            d_->last = Failure::Cancelled;
            return RC_SOCKET;
        }
        if (std::chrono::steady_clock::now() >= giveUp) {
            d_->last = Failure::NoAnswer;
            return RC_SOCKET;
        }
        rc = d_->Poll(*command, result);
        if (rc != RC_SUCCESS) return rc;
    }
    return RC_SUCCESS;
}

int Client::ExecuteCommandAsynch(const Farcall::Cmd& command, Farcall::Result* result) { return d_->Send(command, result); }

int Client::GetResult(const Farcall::Cmd& command, Farcall::Result* result) { return d_->Poll(command, result); }

int Client::CancelExecuteAsynch(const Farcall::Cmd& /*command*/) { return RC_SUCCESS; }

void Client::SetCancelFlag(const std::atomic<bool>* cancel) { d_->cancel = cancel; }

void Client::SetPollLimit(std::chrono::milliseconds limit) { d_->pollLimit = limit; }

Failure Client::LastFailure() const { return d_->last; }

}  // namespace Vemra::Wirelet
