// libFuzzer entry for the client's reading of a reply: the frame read from bytes in the pieces a
// socket delivers, as the requester does, then decoded into a result as the client does.
#include "Farcall/CmdGetListProfile.h"
#include "Farcall/Wire.h"
#include "Wirelet/FrameReader.h"
#include "fuzz_chunks.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace Vemra::Farcall;
using Vemra::Wirelet::FrameReader;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) return 0;
    FrameReader reader;
    wirelet_fuzz::FeedInPieces(reader, data + 1, size - 1, data[0]);
    if (reader.GetState() != FrameReader::State::Complete) {
        // An unfinished reply is the requester's 10 (it waits for more); a refused length its 5.
        if (reader.GetState() == FrameReader::State::Failed && reader.Code() != Wire::RC_PROTOCOL) std::abort();
        return 0;
    }
    const Wire::Bytes body = reader.TakeBody();
    ResultCmdGetListProfile result;
    const int code = Wire::DecodeReply(body.data(), body.size(), result);
    if (body.size() < static_cast<std::size_t>(Wire::REPLY_HEADER_SIZE)) {
        if (code != Wire::RC_PROTOCOL) std::abort();
        return 0;
    }
    // The code the client returns is the reply's, unless its stream was refused (5).
    if (code != result.ResultCode && code != Wire::RC_PROTOCOL) std::abort();
    // The lists read must travel again as they were read.
    if (code == Wire::RC_SUCCESS && result.Status == Wire::STATUS_DONE) {
        Wire::Bytes again;
        if (Wire::EncodeResultReply(result, &again) == Wire::RC_SUCCESS) {
            ResultCmdGetListProfile reread;
            if (Wire::DecodeReply(again.data(), again.size(), reread) != Wire::RC_SUCCESS) std::abort();
            if (*reread.GetListName() != *result.GetListName() || reread.GetRc() != result.GetRc()) std::abort();
        }
    }
    return 0;
}
