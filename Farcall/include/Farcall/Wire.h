// The bytes of the remote-command wire protocol: frames, requests, replies, codes and limits.
#pragma once

#include "Farcall/Cmd.h"
#include "platform/guid.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace Vemra::Farcall::Wire {

// Every integer is a little-endian int32; identifiers are the 16 bytes of a GUID in memory order.
constexpr std::int32_t WIRE_PROTOCOL_VERSION = 450;  // first int32 of every request
constexpr std::int32_t REQUEST_EXECUTE = 500;
constexpr std::int32_t REQUEST_GET_RESULT = 510;
constexpr std::int32_t STATUS_DONE = 200;     // the reply is final: a result or an error code
constexpr std::int32_t STATUS_PENDING = 210;  // accepted or still running: poll again

// Result codes of the transport.
constexpr int RC_SUCCESS = 0;
constexpr int RC_OUT_OF_MEMORY = 3;
constexpr int RC_PROTOCOL = 5;
constexpr int RC_SOCKET = 10;
constexpr int RC_NO_HANDLER = 11;
constexpr int RC_WRONG_STATE = 16;
constexpr int RC_WRONG_VERSION = 21;

// A frame is a 4-byte length L (unsigned) and exactly L bytes of body.
constexpr std::uint32_t MAX_FRAME_LENGTH = 3145728;
constexpr int FRAME_PREFIX_SIZE = 4;
constexpr int EXECUTE_HEADER_SIZE = 28;   // version, type, identifier, command id
constexpr int EXECUTE_TRAILER_SIZE = 8;   // no content; receivers ignore it
constexpr int POLL_REQUEST_SIZE = 28;     // version, type, identifier, 4 bytes without content
constexpr int REPLY_HEADER_SIZE = 24;     // identifier, status, code
constexpr int REPLY_TRAILER_SIZE = 4;     // no content; receivers ignore it
constexpr int STATUS_REPLY_SIZE = 28;

using Bytes = std::vector<unsigned char>;

// A reply body as it is sent: its own bytes, then bytes shared unchanged with other replies (a
// result's stream written once, Result::SharedStream), then its own bytes again. A body written
// whole is all in `head`.
// A reply that answers with part of a shared stream sends only its spans, so it holds a few
// bytes of its own however large it is.
struct ReplyParts {
    Bytes head;
    std::shared_ptr<const Bytes> shared;  // may be null
    std::size_t sharedHeld = 0;  // the bytes `shared` keeps in memory (Result::SharedStreamHeld)
    // When not empty, only these (offset, length) spans of `shared` are sent, in order.
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    Bytes tail;

    std::size_t SharedSize() const;  // the bytes sent of `shared`
    std::size_t Size() const { return head.size() + SharedSize() + tail.size(); }
    // The bytes the reply holds itself, beside the shared stream.
    std::size_t OwnBytes() const
    {
        return head.capacity() + tail.capacity() + spans.capacity() * sizeof(spans.front());
    }
    Bytes Take();  // the body in one piece; the parts are left empty
};

// The body length announced by a frame prefix; 5 when it is above MAX_FRAME_LENGTH (a length
// with its top bit set counts as a very large unsigned value).
int ReadFrameLength(const unsigned char* prefix, std::uint32_t* length);
// The prefix and the body, ready to send.
Bytes Frame(const Bytes& body);
// The prefix alone, for a body sent after it from where it is.
std::array<unsigned char, FRAME_PREFIX_SIZE> FramePrefix(std::size_t bodySize);

// Request bodies. 5 when the body would exceed MAX_FRAME_LENGTH; 3 when it cannot be allocated.
int EncodeExecuteRequest(const Cmd& command, Bytes* body);
Bytes EncodePollRequest(const GUID& id);

// A received request. `stream` points into the body given to DecodeRequest.
struct Request {
    std::int32_t version = 0;
    std::int32_t type = 0;
    GUID id{};
    std::int32_t commandId = 0;  // execute requests only
    const unsigned char* stream = nullptr;
    int streamSize = 0;
};

// 0; 21 for a version other than 450 (the identifier is filled when the body holds it); 5 for
// a type other than 500 and 510, or a body shorter than its type needs (a poll request must be
// 28 bytes, an execute request at least 36).
int DecodeRequest(const unsigned char* body, std::size_t length, Request* request);
// Fills a command from an execute request: its identifier from the header, its contents from
// exactly the stream bytes. 5 when the command id differs or the stream is refused.
int ReadCommand(const Request& request, Cmd& command);

// Reply bodies: a result (its identifier, its Status, code 0, its stream) or a status reply
// (status 200 with an error code, or 210 with code 0).
int EncodeResultReply(const Result& result, Bytes* body);
// The same bytes, a shared stream of the result shared rather than copied.
int EncodeResultReply(const Result& result, ReplyParts* reply);
Bytes EncodeStatusReply(const GUID& id, std::int32_t status, std::int32_t code);

// Reads a reply into `result`: identifier, status and code always; the result's stream only when
// the code is 0 and the status 200. Returns the reply's code, or 5 for a body shorter than its
// header or a result stream that is refused (`result` then keeps its contents).
int DecodeReply(const unsigned char* body, std::size_t length, Result& result);

}  // namespace Vemra::Farcall::Wire
