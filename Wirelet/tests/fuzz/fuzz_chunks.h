// Splitting a fuzz input into the pieces a socket might deliver: the first byte picks the sizes,
// the rest is the byte stream.
#pragma once

#include "Wirelet/FrameReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace wirelet_fuzz {

// Feeds `stream` to `reader` in pieces whose sizes follow `pattern` (0: all at once), as the
// server and the client do with what each receive gives them, checking what the reader promises
// after every piece. Returns the bytes the reader took.
inline std::size_t FeedInPieces(Vemra::Wirelet::FrameReader& reader, const std::uint8_t* stream, std::size_t size,
                                std::uint8_t pattern)
{
    using Vemra::Wirelet::FrameReader;
    std::uint32_t state = pattern;
    std::size_t at = 0;
    std::size_t taken = 0;
    while (at < size) {
        std::size_t piece = size - at;
        if (pattern != 0) {
            state = state * 1103515245u + 12345u;
            piece = std::min<std::size_t>(piece, 1 + (state >> 16) % (pattern < 128 ? 7u : 600u));
        }
        const bool wasDone = reader.Done();
        const std::size_t n = reader.Feed(stream + at, piece);
        if (n > piece || (wasDone && n != 0)) std::abort();
        if (n < piece && !reader.Done()) std::abort();  // only a finished frame leaves bytes behind
        if (reader.GetState() == FrameReader::State::Body &&
            (reader.Reserved() > reader.Announced() ||
             reader.Reserved() > std::max<std::size_t>(2 * reader.Received(), FrameReader::GROWTH_STEP)))
            std::abort();
        taken += n;
        at += piece;
    }
    return taken;
}

}  // namespace wirelet_fuzz
