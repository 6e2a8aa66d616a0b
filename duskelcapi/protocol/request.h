// Building requests (client side) and reading their header and text payloads (server side).
#pragma once

#include "protocol/wire.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace duskel::wire {

// The fields of a request header as they arrived; nothing here is trusted yet.
struct RequestHeader {
    std::uint32_t payloadLength = 0;
    std::uint8_t clientKind = 0;
    std::uint32_t connectionKey = 0;
    std::uint8_t level = 0;
    std::uint8_t opcode = 0;
    std::uint32_t contextId = 0;
};

// Reads the 32-byte header at `p`.
RequestHeader ReadRequestHeader(const std::uint8_t* p);

// A client's request buffer: header and at most kMaxRequestPayload payload bytes. Bytes 3-8 and
// 10-13 (kind, key, level, context id) are set once by the handshake and survive Clear().
class RequestBuffer {
public:
    RequestBuffer() = default;

    std::uint8_t* data() { return bytes_.data(); }
    const std::uint8_t* data() const { return bytes_.data(); }
    // Bytes to send: the header and the payload.
    std::size_t size() const { return kRequestHeaderSize + payloadLength_; }
    std::size_t payloadLength() const { return payloadLength_; }

    // Clears the payload length, the arguments (bytes 14-31) and the payload.
    void Clear();
    void SetOpcode(std::uint8_t opcode) { bytes_[kReqOpcode] = opcode; }
    std::uint8_t opcode() const { return bytes_[kReqOpcode]; }
    void SetLevel(Level level) { bytes_[kReqLevel] = static_cast<std::uint8_t>(level); }
    void SetClientKind(std::uint8_t kind) { bytes_[kReqClientKind] = kind; }
    void SetConnectionKey(std::uint32_t key) { wire::PutU32(&bytes_[kReqConnectionKey], key); }
    void SetContextId(std::uint32_t id) { wire::PutU32(&bytes_[kReqContextId], id); }

    // Arguments at a header offset (14..31); writes that would leave the header are ignored.
    void PutByte(std::size_t offset, std::uint8_t v);
    void PutU16(std::size_t offset, std::uint16_t v);
    void PutU24(std::size_t offset, std::uint32_t v);
    void PutU32(std::size_t offset, std::uint32_t v);
    void PutTime(std::size_t offset, double ms);

    // Payloads; each replaces any previous payload and fails (leaving none) when it is too long.
    // A folder path: one 16-bit unit per byte, the byte sign-extended into the high half, at most
    // kMaxRequestTextUnits bytes.
    bool SetPathPayload(std::string_view path);
    // A UTF-16 text, big-endian units, at most kMaxRequestTextUnits units.
    bool SetTextPayload(std::u16string_view text);

private:
    std::array<std::uint8_t, kRequestBufferSize> bytes_{};
    std::size_t payloadLength_ = 0;
};

// Server side: the folder path of a set-directory payload (the low byte of every unit; an odd
// trailing byte is ignored).
std::string DecodePathPayload(std::span<const std::uint8_t> payload);
// Server side: a UTF-16 text payload (big-endian units; an odd trailing byte is ignored).
std::u16string DecodeTextPayload(std::span<const std::uint8_t> payload);

}  // namespace duskel::wire
