// The two transports of the client: the in-process call of the request entry and TCP.
#include "client/quvo_client.h"

#include "protocol/diagnostics.h"
#include "protocol/framing.h"

#include <algorithm>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <new>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace duskel {

using namespace wire;

// ---- In process ------------------------------------------------------------------------------

namespace {

RequestEntry InstalledEntry()
{
    const RequestEntryFn fn = InProcessRequestEntry();
    return fn != nullptr ? RequestEntry(fn) : RequestEntry();
}

}  // namespace

QuvoClientC::QuvoClientC() : QuvoClientC(InstalledEntry()) {}

QuvoClientC::QuvoClientC(RequestEntry entry) : entry_(std::move(entry))
{
    Handshake();
}

QuvoClientC::~QuvoClientC()
{
    CloseContext();
}

int QuvoClientC::Transact()
{
    if (!alive() || !entry_) {
        return status::kConnectionLost;
    }
    std::vector<std::uint8_t>& reply = replyBuffer();
    wire::RequestBuffer& req = request();
    SetReplyLength(0);
    {
        // The server runs the request on this thread, so the sink reaches it and nothing else.
        const wire::ScopedItemSink sink(itemSink());
        entry_(req.data(), req.size(), reply.data(), reply.size());
    }
    std::uint8_t st = reply[kRepStatus];
    if (st == status::kReplyTooLarge) {
        const std::size_t needed = GetU24(&reply[kRepKeptSize]);
        if (needed < kReplyHeaderSize) {
            return status::kReplyBuffer;
        }
        try {
            if (needed > reply.size()) {
                reply.resize(needed);
            }
        } catch (const std::bad_alloc&) {
            return status::kReplyBuffer;
        }
        const std::uint8_t opcode = req.opcode();
        req.SetOpcode(op::kReread);
        entry_(req.data(), req.size(), reply.data(), reply.size());
        req.SetOpcode(opcode);
        st = reply[kRepStatus];
        if (st == status::kReplyTooLarge) {
            // The entry broke its promise; callers never see 7.
            return status::kReplyBuffer;
        }
    }
    SetReplyLength(std::min<std::size_t>(GetU24(&reply[kRepPayloadLength]), reply.size() - kReplyHeaderSize));
    return st;
}

// ---- TCP -------------------------------------------------------------------------------------

QuvoClientSoc::QuvoClientSoc(std::string_view address, const ConnectPolicy& policy)
{
    SetAlive(false);
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    std::string text(address);
    std::uint16_t port = policy.port;
    // "a.b.c.d:port" reaches a listener on another port (a second server on one machine, a test's).
    if (const auto colon = text.find(':'); colon != std::string::npos) {
        const std::string digits = text.substr(colon + 1);
        if (digits.empty() || digits.size() > 5 ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            return;
        }
        const unsigned long value = std::stoul(digits);
        if (value == 0 || value > 65535) {
            return;
        }
        port = static_cast<std::uint16_t>(value);
        text.erase(colon);
    }
    peer.sin_port = htons(port);
    if (::inet_pton(AF_INET, text.c_str(), &peer.sin_addr) != 1) {
        return;
    }
    for (int attempt = 0; attempt < std::max(policy.connectAttempts, 1); ++attempt) {
        if (attempt != 0) {
            std::this_thread::sleep_for(policy.pause);
        }
        for (int s = 0; s < std::max(policy.socketAttempts, 1) && !socket_; ++s) {
            socket_.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
            if (!socket_) {
                std::this_thread::sleep_for(policy.pause);
            }
        }
        if (!socket_) {
            return;
        }
        if (::connect(socket_.get(), reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0) {
            SetAlive(true);
            Handshake();
            return;
        }
        // A socket whose connect failed is not reused.
        CloseSocket();
    }
}

QuvoClientSoc::~QuvoClientSoc()
{
    // The server removes this connection's contexts when it sees the connection end, so the
    // close request below goes nowhere.
    CloseSocket();
    SetAlive(false);
    CloseContext();
}

void QuvoClientSoc::CloseSocket()
{
    socket_.reset();
}

int QuvoClientSoc::Transact()
{
    if (!alive() || !socket_) {
        return status::kConnectionLost;
    }
    SetReplyLength(0);
    const wire::RequestBuffer& req = request();
    if (SendAll(socket_.get(), req.data(), req.size()) != IoResult::Ok) {
        // This call reports the failed send; the connection is gone for every later one.
        CloseSocket();
        SetAlive(false);
        return status::kUnknownHandle;
    }
    std::size_t length = 0;
    bool headerArrived = false;
    const IoResult r = ReadReply(socket_.get(), replyBuffer(), length, &headerArrived);
    if (r != IoResult::Ok) {
        // Only a reply header that does not arrive is reported; a payload cut short just ends
        // the connection.
        if (!headerArrived && r != IoResult::NoMemory) {
            Diagnostic("Read failure...\n");
        }
        CloseSocket();
        SetAlive(false);
        return r == IoResult::NoMemory ? status::kReplyBuffer : status::kConnectionLost;
    }
    SetReplyLength(length);
    return replyBuffer()[kRepStatus];
}

std::unique_ptr<QuvoClient> MakeClient(const char* address)
{
    try {
        if (address == nullptr) {
            return std::make_unique<QuvoClientC>();
        }
        return std::make_unique<QuvoClientSoc>(address);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace duskel
