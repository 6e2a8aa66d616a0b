// Request buffer of the clients and the server's view of a request header and payload.
#include "protocol/request.h"

#include <algorithm>

namespace duskel::wire {

// Client requests are composed in one fixed array and taken apart again on the server. The payload
// setters write 16-bit units behind the header and keep payloadLength_ equal to the header's
// 24-bit length, so data() and size() describe what to send. Clear() wipes arguments, so it has to
// run before the Put calls. ReadRequestHeader checks no values and needs 32 readable bytes at `p`.
RequestHeader ReadRequestHeader(const std::uint8_t* p)
{
    RequestHeader h;
    h.payloadLength = GetU24(p + kReqPayloadLength);
    h.clientKind = p[kReqClientKind];
    h.connectionKey = GetU32(p + kReqConnectionKey);
    h.level = p[kReqLevel];
    h.opcode = p[kReqOpcode];
    h.contextId = GetU32(p + kReqContextId);
    return h;
}

void RequestBuffer::Clear()
{
    // Zeroes the 24-bit length only; the opcode in byte 9 also stays until SetOpcode replaces it.
    std::fill_n(bytes_.begin(), 3, std::uint8_t{0});
    std::fill(bytes_.begin() + kReqArgs, bytes_.begin() + kRequestHeaderSize, std::uint8_t{0});
    payloadLength_ = 0;
}

void RequestBuffer::PutByte(std::size_t offset, std::uint8_t v)
{
    if (offset >= kReqArgs && offset < kRequestHeaderSize) {
        bytes_[offset] = v;
    }
}

void RequestBuffer::PutU16(std::size_t offset, std::uint16_t v)
{
    if (offset >= kReqArgs && offset + 2 <= kRequestHeaderSize) {
        wire::PutU16(&bytes_[offset], v);
    }
}

void RequestBuffer::PutU24(std::size_t offset, std::uint32_t v)
{
    if (offset >= kReqArgs && offset + 3 <= kRequestHeaderSize) {
        wire::PutU24(&bytes_[offset], v);
    }
}

void RequestBuffer::PutU32(std::size_t offset, std::uint32_t v)
{
    if (offset >= kReqArgs && offset + 4 <= kRequestHeaderSize) {
        wire::PutU32(&bytes_[offset], v);
    }
}

void RequestBuffer::PutTime(std::size_t offset, double ms)
{
    // Seven bytes must fit, so 25 is the last offset accepted; times at 14 and 21 fill bytes 14-27
    // without overlapping.
    if (offset >= kReqArgs && offset + kTimeFieldSize <= kRequestHeaderSize) {
        PutTimeField(&bytes_[offset], ms);
    }
}

bool RequestBuffer::SetPathPayload(std::string_view path)
{
    // Both lengths drop to zero before the check, so a rejected path leaves a bare header instead
    // of the previous payload.
    payloadLength_ = 0;
    wire::PutU24(&bytes_[kReqPayloadLength], 0);
    if (path.size() > kMaxRequestTextUnits) {
        return false;
    }
    std::uint8_t* out = &bytes_[kRequestHeaderSize];
    for (const char c : path) {
        // Going through signed char gives the same result whether plain char is signed or not:
        // byte 0xE9 becomes 0xFFE9, 'A' becomes 0x0041.
        const auto unit = static_cast<std::uint16_t>(static_cast<std::int16_t>(static_cast<signed char>(c)));
        wire::PutU16(out, unit);
        out += 2;
    }
    payloadLength_ = path.size() * 2;
    wire::PutU24(&bytes_[kReqPayloadLength], static_cast<std::uint32_t>(payloadLength_));
    return true;
}

bool RequestBuffer::SetTextPayload(std::u16string_view text)
{
    payloadLength_ = 0;
    wire::PutU24(&bytes_[kReqPayloadLength], 0);
    // This is the only bound on the loop below: 256 units take 512 of the 514 payload bytes.
    if (text.size() > kMaxRequestTextUnits) {
        return false;
    }
    std::uint8_t* out = &bytes_[kRequestHeaderSize];
    for (const char16_t unit : text) {
        wire::PutU16(out, static_cast<std::uint16_t>(unit));
        out += 2;
    }
    payloadLength_ = text.size() * 2;
    wire::PutU24(&bytes_[kReqPayloadLength], static_cast<std::uint32_t>(payloadLength_));
    return true;
}

std::string DecodePathPayload(std::span<const std::uint8_t> payload)
{
    std::string path;
    path.reserve(payload.size() / 2);
    // Comparing i + 1 avoids the wraparound that size() - 1 would have on an empty payload.
    for (std::size_t i = 0; i + 1 < payload.size(); i += 2) {
        // The high byte holds only the sign extension, so FF E9 gives back E9.
        path.push_back(static_cast<char>(payload[i + 1]));
    }
    return path;
}

std::u16string DecodeTextPayload(std::span<const std::uint8_t> payload)
{
    std::u16string text;
    text.reserve(payload.size() / 2);
    for (std::size_t i = 0; i + 1 < payload.size(); i += 2) {
        // Units are copied one by one, so surrogate pairs are neither combined nor checked.
        text.push_back(static_cast<char16_t>(GetU16(&payload[i])));
    }
    return text;
}

}  // namespace duskel::wire
