// A request as the server sees it: the checked header, argument accessors and the payload.
#pragma once

#include "protocol/request.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace duskel::server {

// Built only from a request whose 32 header bytes and announced payload are all present.
struct Request {
    wire::RequestHeader header;
    const std::uint8_t* bytes = nullptr;  // the 32 header bytes
    std::span<const std::uint8_t> payload;

    std::uint8_t opcode() const { return header.opcode; }
    std::uint8_t Byte(std::size_t offset) const { return bytes[offset]; }
    std::uint16_t U16(std::size_t offset) const { return wire::GetU16(bytes + offset); }
    std::uint32_t U24(std::size_t offset) const { return wire::GetU24(bytes + offset); }
    std::uint32_t U32(std::size_t offset) const { return wire::GetU32(bytes + offset); }
    std::int32_t I32(std::size_t offset) const { return static_cast<std::int32_t>(U32(offset)); }
    double Time(std::size_t offset) const { return wire::GetTimeField(bytes + offset); }
};

}  // namespace duskel::server
