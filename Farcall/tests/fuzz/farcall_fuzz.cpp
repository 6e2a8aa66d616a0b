// libFuzzer entry for what a peer sends: one frame, decoded as a request (with the command it
// carries) and as a reply (with the result it carries); whatever decodes must encode back to
// the same stream bytes.
#include "Farcall/CmdGetListProfile.h"
#include "Farcall/Wire.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

using namespace Vemra::Farcall;

void CheckSame(const unsigned char* received, std::size_t size, const Wire::Bytes& encoded, std::size_t offset)
{
    if (encoded.size() < offset || encoded.size() - offset < size || std::memcmp(encoded.data() + offset, received, size) != 0)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < Wire::FRAME_PREFIX_SIZE) return 0;
    std::uint32_t announced = 0;
    if (Wire::ReadFrameLength(data, &announced) != Wire::RC_SUCCESS) return 0;
    const unsigned char* body = data + Wire::FRAME_PREFIX_SIZE;
    std::size_t length = size - Wire::FRAME_PREFIX_SIZE;
    if (announced < length) length = announced;

    Wire::Request request;
    if (Wire::DecodeRequest(body, length, &request) == Wire::RC_SUCCESS && request.type == Wire::REQUEST_EXECUTE) {
        CmdGetListProfile command;
        if (Wire::ReadCommand(request, command) == Wire::RC_SUCCESS) {
            Wire::Bytes again;
            if (Wire::EncodeExecuteRequest(command, &again) != Wire::RC_SUCCESS) std::abort();
            CheckSame(request.stream, static_cast<std::size_t>(request.streamSize), again, Wire::EXECUTE_HEADER_SIZE);
        }
    }

    ResultCmdGetListProfile result;
    if (Wire::DecodeReply(body, length, result) == Wire::RC_SUCCESS && result.Status == Wire::STATUS_DONE) {
        Wire::Bytes again;
        if (Wire::EncodeResultReply(result, &again) != Wire::RC_SUCCESS) std::abort();
        CheckSame(body + Wire::REPLY_HEADER_SIZE, length - Wire::REPLY_HEADER_SIZE - Wire::REPLY_TRAILER_SIZE, again,
                  Wire::REPLY_HEADER_SIZE);
    }
    return 0;
}
