// Fuzz entry for the request entry: the input is a run of requests, each preceded by its 16-bit
// length and a reply capacity byte, sent one after the other to contexts of one scratch folder.
#include "protocol/wire.h"
#include "quvo_writer.h"
#include "server/request_server.h"

#include "platform/fuzz_scratch.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace wire = duskel::wire;

std::uint32_t gContext = 0;

void Send(std::vector<std::uint8_t>& request, std::vector<std::uint8_t>& reply, std::size_t capacity)
{
    duskel::server::HandleRequest(request.data(), request.size(), reply.data(), capacity);
}

// Two files of instrument 0x1234, group 1, with samples, messages and a batch, so that inputs
// that select and open the group reach the reading code.
void WriteHistory(const std::filesystem::path& dir)
{
    namespace qw = quvo_writer;
    std::uint64_t start = 1000;
    for (std::uint32_t f = 0; f < 2; ++f) {
        qw::Options o;
        o.startTix = start;
        o.samplesPerBlock = 7;
        qw::Point a;
        a.number = 1;
        qw::Point b;
        b.number = 2;
        b.doubles = true;
        b.width = 8;
        b.twoValues = true;
        o.points = {a, b};
        qw::Writer w(o);
        qw::State s;
        s.values = {1, 2, 3};
        w.Begin(s);
        for (int k = 1; k <= 20; ++k) {
            s.values = {1.0 + k, 2.0 * k, -1.0 * k};
            s.valueStatus = {static_cast<std::uint8_t>(k % 4 == 0 ? 2 : 0), 0, static_cast<std::uint8_t>(k % 5 == 0 ? 3 : 0)};
            if (k == 4) {
                w.Message({0, 4, 0, 'a', 0, 0}, 1);
            }
            if (k == 8) {
                w.BatchStart(w.Time(), u"op", {{u"Lot", u"7"}});
            }
            if (k == 15) {
                w.BatchEnd(w.Time(), u"op");
            }
            w.Sample(s);
        }
        if (f == 0) {
            w.Finish();
        }
        w.Save((dir / qw::FileName("F", 0x1234, 0, 1, f)).string());
        start = w.AbsTime() + 50;
    }
}

// One context whose folder is a scratch folder of this fuzzer, so that nothing the fuzzer sends
// can make the server index or watch another folder of this machine.
void Setup()
{
    if (gContext != 0) {
        return;
    }
    static const platform::FuzzScratch scratch("duskel-request-fuzz");
    const std::filesystem::path& dir = scratch.Path();
    if (!scratch.Fresh()) {
        std::abort();  // nothing to fuzz against: say so at once rather than run blind
    }
    WriteHistory(dir);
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
