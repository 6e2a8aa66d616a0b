// libFuzzer entry for what a peer sends the server: one frame's body handed to the command
// dispatch; every answer must be a well-formed reply that decodes to the code it carries.
#include "fuzz_dispatch.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace Vemra::Farcall;
using wirelet_fuzz::Dispatcher;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The seeds are whole frames: the body follows the 4-byte length, cut to what it announces.
    if (size < Wire::FRAME_PREFIX_SIZE) return 0;
    std::uint32_t announced = 0;
    if (Wire::ReadFrameLength(data, &announced) != Wire::RC_SUCCESS) return 0;
    std::size_t length = size - Wire::FRAME_PREFIX_SIZE;
    if (announced < length) length = announced;

    Wire::Bytes reply;
    if (Dispatcher().HandleRequest(data + Wire::FRAME_PREFIX_SIZE, length, "192.0.2.1", &reply) != 0) std::abort();
    if (reply.size() < static_cast<std::size_t>(Wire::STATUS_REPLY_SIZE)) std::abort();
    ResultCmdGetListProfile result;
    const int code = Wire::DecodeReply(reply.data(), reply.size(), result);
    if (code != result.ResultCode) std::abort();
    if (result.Status != Wire::STATUS_DONE && result.Status != Wire::STATUS_PENDING) std::abort();
    return 0;
}
