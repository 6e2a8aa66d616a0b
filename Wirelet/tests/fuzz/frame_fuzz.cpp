// libFuzzer entry for the server's reading of a connection: the request frame read from bytes in
// the pieces a socket delivers (the listener's frame state machine), then handed to the command
// dispatch as the listener does; the reply must come back as a frame that reads whole.
#include "Wirelet/FrameReader.h"
#include "fuzz_chunks.h"
#include "fuzz_dispatch.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

using namespace Vemra::Farcall;
using Vemra::Wirelet::FrameReader;
using wirelet_fuzz::Dispatcher;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) return 0;
    const std::uint8_t* stream = data + 1;
    const std::size_t length = size - 1;

    FrameReader reader;
    const std::size_t taken = wirelet_fuzz::FeedInPieces(reader, stream, length, data[0]);

    // What the reader decided must follow from the prefix alone.
    if (length < Wire::FRAME_PREFIX_SIZE) {
        if (reader.GetState() != FrameReader::State::Prefix || taken != length) std::abort();
        return 0;
    }
    std::uint32_t announced = 0;
    const int prefixCode = Wire::ReadFrameLength(stream, &announced);
    if (prefixCode != Wire::RC_SUCCESS) {
        if (reader.GetState() != FrameReader::State::Failed || reader.Code() != Wire::RC_PROTOCOL ||
            taken != static_cast<std::size_t>(Wire::FRAME_PREFIX_SIZE))
            std::abort();
        return 0;
    }
    const std::size_t whole = Wire::FRAME_PREFIX_SIZE + static_cast<std::size_t>(announced);
    if (length < whole) {
        if (reader.GetState() != FrameReader::State::Body || taken != length) std::abort();
        return 0;
    }
    if (reader.GetState() != FrameReader::State::Complete || taken != whole || reader.Received() != announced ||
        (announced > 0 && std::memcmp(reader.Body().data(), stream + Wire::FRAME_PREFIX_SIZE, announced) != 0))
        std::abort();

    // The listener's next step: the dispatch answers every request with a reply frame.
    const Wire::Bytes request = reader.TakeBody();
    if (reader.GetState() != FrameReader::State::Prefix || reader.Received() != 0) std::abort();
    Wire::Bytes reply;
    if (Dispatcher().HandleRequest(request.data(), request.size(), "192.0.2.1", &reply) != 0) std::abort();
    if (reply.size() < static_cast<std::size_t>(Wire::STATUS_REPLY_SIZE)) std::abort();
    const Wire::Bytes frame = Wire::Frame(reply);
    FrameReader back;
    wirelet_fuzz::FeedInPieces(back, frame.data(), frame.size(), data[0]);
    if (back.GetState() != FrameReader::State::Complete || back.Body() != reply) std::abort();
    return 0;
}
