// Helpers of the client tests: the handshake of an in-process stand-in server, and message texts
// that are never found.
#pragma once

#include "protocol/message_text.h"
#include "protocol/wire.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace duskel::clienttest {

// Clears the reply header and answers the handshake a client opens with: the server version
// (control level) and a new context, id 1. False for any other request, which the stand-in then
// answers itself.
inline bool AnswerHandshake(const std::uint8_t* request, std::uint8_t* reply, std::size_t capacity)
{
    std::memset(reply, 0, std::min(capacity, wire::kReplyHeaderSize));
    const std::uint8_t level = request[wire::kReqLevel];
    const std::uint8_t opcode = request[wire::kReqOpcode];
    if (level == 0 && opcode == wire::control::kVersion) {
        wire::PutU16(reply + wire::kRepResults, wire::kServerVersion);
        return true;
    }
    if (level == 1 && opcode == wire::server::kNewContext) {
        wire::PutU32(reply + wire::kRepResults, 1);
        return true;
    }
    return false;
}

// A properties file that does not exist: every message text is looked up in vain.
inline const texts::PropertiesFile& NoTexts()
{
    static const texts::PropertiesFile file{"/nonexistent/ProgramResource.properties"};
    return file;
}

}  // namespace duskel::clienttest
