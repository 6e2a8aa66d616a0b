// Fuzz entry for the request entry: the input is a run of requests, each preceded by its 16-bit
// length and a reply capacity byte, sent one after the other to contexts of one scratch folder.
#include "protocol/wire.h"
#include "server/request_server.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace wire = duskel::wire;

std::uint32_t gContext = 0;

void Send(std::vector<std::uint8_t>& request, std::vector<std::uint8_t>& reply, std::size_t capacity)
{
    duskel::server::HandleRequest(request.data(), request.size(), reply.data(), capacity);
}

// One context whose folder is an empty scratch folder, so that nothing the fuzzer sends can make
// the server index or watch a folder of this machine.
void Setup()
{
    if (gContext != 0) {
        return;
    }
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "duskel-request-fuzz";
    std::filesystem::create_directories(dir);
    ::setenv("DUSKEL_INDEXER_LOCK", (dir / "indexer.lock").c_str(), 1);
    std::vector<std::uint8_t> request(wire::kRequestHeaderSize);
    std::vector<std::uint8_t> reply(64);
    request[wire::kReqOpcode] = wire::control::kCreateContextList;
    Send(request, reply, reply.size());
    request[wire::kReqClientKind] = wire::kClientKindLibrary;
    request[wire::kReqLevel] = 1;
    request[wire::kReqOpcode] = wire::server::kNewContext;
    Send(request, reply, reply.size());
    gContext = wire::GetU32(&reply[4]);
    const std::string path = dir.string();
    request.assign(wire::kRequestHeaderSize + 2 * path.size(), 0);
    wire::PutU24(request.data(), static_cast<std::uint32_t>(2 * path.size()));
    request[wire::kReqLevel] = 2;
    request[wire::kReqOpcode] = wire::op::kSetDirectory;
    wire::PutU32(&request[wire::kReqContextId], gContext);
    for (std::size_t i = 0; i < path.size(); ++i) {
        request[wire::kRequestHeaderSize + 2 * i + 1] = static_cast<std::uint8_t>(path[i]);
    }
    Send(request, reply, reply.size());
}

// Requests that would leave the sandbox: starting a listener blocks for good, and a new folder
// would be scanned and indexed wherever it points.
bool Allowed(const std::vector<std::uint8_t>& r)
{
    if (r.size() <= wire::kReqOpcode) {
        return true;
    }
    const std::uint8_t level = r[wire::kReqLevel];
    const std::uint8_t opcode = r[wire::kReqOpcode];
    if (level == 0 && opcode == wire::control::kStartListener) {
        return false;
    }
    if (level == 2 && opcode == wire::op::kSetDirectory) {
        return false;
    }
    // Closing every context would leave later inputs with nothing to reach, and contexts made
    // by inputs would pile up across them with their watch threads.
    if (level == 1 && (opcode == wire::server::kCloseContext || opcode == wire::server::kRemoveConnection ||
                       opcode == wire::server::kNewContext)) {
        return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Setup();
    std::vector<std::uint8_t> reply(1 << 16);
    std::size_t pos = 0;
    while (pos + 3 <= size) {
        const std::size_t length = (std::size_t{data[pos]} << 8) | data[pos + 1];
        const std::size_t capacity = data[pos + 2] == 0xFF ? reply.size() : data[pos + 2];
        pos += 3;
        const std::size_t n = std::min(length, size - pos);
        std::vector<std::uint8_t> request(data + pos, data + pos + n);
        pos += n;
        // A context id of all ones stands for the live context, so inputs can reach it.
        if (request.size() >= wire::kReqContextId + 4 && wire::GetU32(&request[wire::kReqContextId]) == 0xFFFFFFFF) {
            wire::PutU32(&request[wire::kReqContextId], gContext);
        }
        if (!Allowed(request)) {
            continue;
        }
        Send(request, reply, capacity);
        // A kept reply is fetched as the clients do, into a buffer grown to its size.
        if (capacity >= 16 && reply[wire::kRepStatus] == wire::status::kReplyTooLarge && request.size() >= 32) {
            std::vector<std::uint8_t> grown(wire::GetU24(&reply[wire::kRepKeptSize]));
            request[wire::kReqOpcode] = wire::op::kReread;
            duskel::server::HandleRequest(request.data(), request.size(), grown.data(), grown.size());
        }
    }
    // Every input ends with the read closed, so that no watch thread outlives the input that
    // started it.
    std::vector<std::uint8_t> close(wire::kRequestHeaderSize);
    close[wire::kReqLevel] = 2;
    close[wire::kReqOpcode] = wire::op::kClose;
    wire::PutU32(&close[wire::kReqContextId], gContext);
    Send(close, reply, reply.size());
    return 0;
}
