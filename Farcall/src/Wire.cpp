// Encoding and checked decoding of the remote-command frames, requests and replies.
#include "Farcall/Wire.h"

#include <algorithm>
#include <new>

namespace Vemra::Farcall::Wire {
namespace {

void PutInt32(unsigned char* p, std::int32_t value)
{
    const auto u = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(u >> (8 * i));
}

std::uint32_t GetUint32(const unsigned char* p)
{
    // Each byte is widened to unsigned before the shift, since shifting a promoted int by 24 could
    // reach its sign bit.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::int32_t GetInt32(const unsigned char* p) { return static_cast<std::int32_t>(GetUint32(p)); }

void PutGuid(unsigned char* p, const GUID& id)
{
    std::uint8_t bytes[16];
    platform::GuidToBytes(id, bytes);
    std::copy(bytes, bytes + 16, p);
}

GUID GetGuid(const unsigned char* p)
{
    std::uint8_t bytes[16];
    std::copy(p, p + 16, bytes);
    return platform::GuidFromBytes(bytes);
}

// Whether a body of `header + streamSize + trailer` bytes stays within the frame limit.
bool Fits(int header, int streamSize, int trailer)
{
    if (streamSize < 0) return false;
    // The sum is taken in long long, so a stream size near INT_MAX is refused as too large instead
    // of wrapping to a small one.
    return static_cast<long long>(header) + streamSize + trailer <= static_cast<long long>(MAX_FRAME_LENGTH);
}

// A zeroed body of `header + streamSize + trailer` bytes; 5 above the frame limit, 3 when it
// cannot be allocated.
int MakeBody(int header, int streamSize, int trailer, Bytes* body)
{
    if (body == nullptr || !Fits(header, streamSize, trailer)) return RC_PROTOCOL;
    try {
        // The zero fill also supplies the trailer: neither encoder that uses this function writes
        // those bytes itself.
        body->assign(static_cast<std::size_t>(header) + static_cast<std::size_t>(streamSize) + static_cast<std::size_t>(trailer), 0);
    } catch (const std::bad_alloc&) {
        return RC_OUT_OF_MEMORY;
    }
    return RC_SUCCESS;
}

}  // namespace

int ReadFrameLength(const unsigned char* prefix, std::uint32_t* length)
{
    if (prefix == nullptr || length == nullptr) return RC_PROTOCOL;
    // Read as unsigned, a prefix of FF FF FF FF is a huge length and fails the limit test, where a
    // signed value of -1 would pass it. On refusal the caller's length is left alone.
    const std::uint32_t value = GetUint32(prefix);
    if (value > MAX_FRAME_LENGTH) return RC_PROTOCOL;
    *length = value;
    return RC_SUCCESS;
}

Bytes Frame(const Bytes& body)
{
    Bytes frame(FRAME_PREFIX_SIZE + body.size());
    const auto prefix = FramePrefix(body.size());
    std::copy(prefix.begin(), prefix.end(), frame.begin());
    std::copy(body.begin(), body.end(), frame.begin() + FRAME_PREFIX_SIZE);
    return frame;
}

std::array<unsigned char, FRAME_PREFIX_SIZE> FramePrefix(std::size_t bodySize)
{
    std::array<unsigned char, FRAME_PREFIX_SIZE> prefix{};
    // The prefix counts the body only, not its own bytes, and the size must fit 32 bits. A body of
    // 300 bytes gives 2C 01 00 00.
    PutInt32(prefix.data(), static_cast<std::int32_t>(bodySize));
    return prefix;
}

int EncodeExecuteRequest(const Cmd& command, Bytes* body)
{
    // This size is the only room ToStream gets below. That call is passed no length, so a command
    // must write no more than it announces here.
    const int streamSize = command.GetStreamSize();
    const int rc = MakeBody(EXECUTE_HEADER_SIZE, streamSize, EXECUTE_TRAILER_SIZE, body);
    if (rc != RC_SUCCESS) return rc;
    unsigned char* p = body->data();
    PutInt32(p, WIRE_PROTOCOL_VERSION);
    PutInt32(p + 4, REQUEST_EXECUTE);
    // The version, type and identifier fill bytes 0 to 23 in the same places as in a poll request,
    // which lets DecodeRequest read them before it tells the two apart.
    PutGuid(p + 8, command.CommandUuid);
    PutInt32(p + 24, command.CommandId);
    command.ToStream(p + EXECUTE_HEADER_SIZE);
    return RC_SUCCESS;
}

Bytes EncodePollRequest(const GUID& id)
{
    Bytes body(POLL_REQUEST_SIZE, 0);
    PutInt32(body.data(), WIRE_PROTOCOL_VERSION);
    PutInt32(body.data() + 4, REQUEST_GET_RESULT);
    PutGuid(body.data() + 8, id);
    return body;
}

int DecodeRequest(const unsigned char* body, std::size_t length, Request* request)
{
    if (body == nullptr || request == nullptr || length < 8) return RC_PROTOCOL;
    Request r;
    r.version = GetInt32(body);
    r.type = GetInt32(body + 4);
    // The identifier is filled in before the version and type are judged, so a caller can still
    // name the request it refuses. With fewer than 24 bytes the id keeps its initial value.
    if (length >= 24) r.id = GetGuid(body + 8);
    *request = r;
    // The version is tested before the type and length, so a request from another version is
    // reported as such even if its layout would fail the later tests.
    if (r.version != WIRE_PROTOCOL_VERSION) return RC_WRONG_VERSION;
    if (r.type == REQUEST_GET_RESULT) return length == POLL_REQUEST_SIZE ? RC_SUCCESS : RC_PROTOCOL;
    if (r.type != REQUEST_EXECUTE) return RC_PROTOCOL;
    // The lower bound keeps streamSize from going negative; a request of exactly this length
    // carries an empty stream.
    if (length < static_cast<std::size_t>(EXECUTE_HEADER_SIZE + EXECUTE_TRAILER_SIZE) || length > MAX_FRAME_LENGTH)
        return RC_PROTOCOL;
    r.commandId = GetInt32(body + 24);
    // The stream points into the caller's body and is not copied, so the body must outlive every
    // use of the Request.
    r.stream = body + EXECUTE_HEADER_SIZE;
    r.streamSize = static_cast<int>(length) - EXECUTE_HEADER_SIZE - EXECUTE_TRAILER_SIZE;
    *request = r;
    return RC_SUCCESS;
}

int ReadCommand(const Request& request, Cmd& command)
{
    // The caller picks the command object first, and its CommandId must match the one in the
    // request, or the stream would be parsed with the wrong layout.
    if (request.type != REQUEST_EXECUTE || request.stream == nullptr || request.commandId != command.CommandId)
        return RC_PROTOCOL;
    if (command.FromStream(request.stream, request.streamSize) != STREAM_OK) return RC_PROTOCOL;
    // The identifier is taken over only after the stream was accepted, so a refused one leaves the
    // command's own identifier in place.
    command.CommandUuid = request.id;
    return RC_SUCCESS;
}

std::size_t ReplyParts::SharedSize() const
{
    if (!shared) return 0;
    // No spans means the whole shared buffer, not an empty part. Spans of 10 and 5 bytes give 15,
    // however large the buffer is.
    if (spans.empty()) return shared->size();
    std::size_t size = 0;
    for (const auto& [offset, length] : spans) size += length;
    return size;
}

Bytes ReplyParts::Take()
{
    if (!shared && tail.empty()) return std::move(head);  // written whole: nothing to copy
    // The parts are reset only once the joined copy is complete, so a failed allocation leaves
    // them usable.
    Bytes body;
    body.reserve(Size());
    body.insert(body.end(), head.begin(), head.end());
    if (shared && spans.empty()) body.insert(body.end(), shared->begin(), shared->end());
    if (shared)
        for (const auto& [offset, length] : spans)
            body.insert(body.end(), shared->begin() + static_cast<std::ptrdiff_t>(offset),
                        shared->begin() + static_cast<std::ptrdiff_t>(offset + length));
    body.insert(body.end(), tail.begin(), tail.end());
    *this = ReplyParts{};
    return body;
}

int EncodeResultReply(const Result& result, ReplyParts* reply)
{
    if (reply == nullptr) return RC_PROTOCOL;
    std::shared_ptr<const Bytes> shared = result.SharedStream();
    ReplyParts made;
    if (shared) {
        // The header and trailer only, around the stream as it is, or around the result's lead
        // and the spans of the stream it is made of.
        try {
            StreamSpans parts = result.SharedStreamSpans();
            // The length is compared with what is left behind the offset, because offset + length
            // could wrap. In a buffer of 100 bytes, offset 90 with length 20 fails, as 20 > 10.
            for (const auto& [offset, length] : parts.spans)
                if (offset > shared->size() || length > shared->size() - offset) return RC_PROTOCOL;
            // SharedSize() below works on made.shared and made.spans, so both are set before the
            // size is taken.
            made.shared = shared;
            made.spans = std::move(parts.spans);
            // The size is clamped to one above the frame limit before the narrowing cast, so an
            // oversized reply stays oversized and Fits refuses it.
            const auto size = static_cast<int>(
                std::min<std::size_t>(parts.lead.size() + made.SharedSize(), MAX_FRAME_LENGTH + 1ULL));
            if (!Fits(REPLY_HEADER_SIZE, size, REPLY_TRAILER_SIZE)) return RC_PROTOCOL;
            // Space for header and lead is reserved together, so appending the lead does not
            // reallocate the head.
            made.head.reserve(REPLY_HEADER_SIZE + parts.lead.size());
            made.head.assign(REPLY_HEADER_SIZE, 0);
            made.head.insert(made.head.end(), parts.lead.begin(), parts.lead.end());
            made.tail.assign(REPLY_TRAILER_SIZE, 0);
        } catch (const std::bad_alloc&) {
            return RC_OUT_OF_MEMORY;
        }
        // This must come before the move on the next line, which empties the local pointer that
        // capacity() is read through.
        made.sharedHeld = std::max(result.SharedStreamHeld(), shared->capacity());
        made.shared = std::move(shared);
    } else {
        // Without a shared stream the whole body, trailer included, goes into head. The shared
        // part and the tail stay empty, which is the case Take() hands over without copying.
        const int rc = MakeBody(REPLY_HEADER_SIZE, result.GetStreamSize(), REPLY_TRAILER_SIZE, &made.head);
        if (rc != RC_SUCCESS) return rc;
        result.ToStream(made.head.data() + REPLY_HEADER_SIZE);
    }
    // In both branches head starts with the reply header, so it is filled in once here. The
    // caller's reply is replaced only after every step that can fail.
    unsigned char* p = made.head.data();
    PutGuid(p, result.CommandUuid);
    PutInt32(p + 16, result.Status);
    PutInt32(p + 20, RC_SUCCESS);
    *reply = std::move(made);
    return RC_SUCCESS;
}

int EncodeResultReply(const Result& result, Bytes* body)
{
    if (body == nullptr) return RC_PROTOCOL;
    ReplyParts reply;
    const int rc = EncodeResultReply(result, &reply);
    if (rc != RC_SUCCESS) return rc;
    // Joining the parts may allocate a second buffer, so running out of memory is still possible
    // after the encoding itself succeeded.
    try {
        *body = reply.Take();
    } catch (const std::bad_alloc&) {
        return RC_OUT_OF_MEMORY;
    }
    return RC_SUCCESS;
}

Bytes EncodeStatusReply(const GUID& id, std::int32_t status, std::int32_t code)
{
    // The identifier, status and code sit at the same offsets as in a result reply, so DecodeReply
    // reads both kinds with one header layout.
    Bytes body(STATUS_REPLY_SIZE, 0);
    PutGuid(body.data(), id);
    PutInt32(body.data() + 16, status);
    PutInt32(body.data() + 20, code);
    return body;
}

int DecodeReply(const unsigned char* body, std::size_t length, Result& result)
{
    if (body == nullptr || length < static_cast<std::size_t>(REPLY_HEADER_SIZE) || length > MAX_FRAME_LENGTH)
        return RC_PROTOCOL;
    const std::int32_t status = GetInt32(body + 16);
    const std::int32_t code = GetInt32(body + 20);
    // A result stream is expected only when the code is success and the status is done. For other
    // replies the header alone is used, and bytes behind it are ignored.
    if (code == RC_SUCCESS && status == STATUS_DONE) {
        if (length < static_cast<std::size_t>(REPLY_HEADER_SIZE + REPLY_TRAILER_SIZE)) return RC_PROTOCOL;
        const int streamSize = static_cast<int>(length) - REPLY_HEADER_SIZE - REPLY_TRAILER_SIZE;
        // The stream is parsed before the header fields are stored, so a refused stream returns
        // with identifier, status and code not yet assigned.
        if (result.FromStream(body + REPLY_HEADER_SIZE, streamSize) != STREAM_OK) return RC_PROTOCOL;
    }
    result.CommandUuid = GetGuid(body);
    result.Status = status;
    result.ResultCode = code;
    // The peer's own code is returned. Success therefore also covers a reply whose status is not
    // done and whose stream was not read, so callers must look at Status too.
    return code;
}

}  // namespace Vemra::Farcall::Wire
