// Reading one frame (a 4-byte length, then that many bytes) from bytes as they arrive, without I/O
// of its own: the server reads requests and the client replies through it.
#pragma once

#include "Farcall/Wire.h"

#include <cstddef>
#include <cstdint>

namespace Vemra::Wirelet {

// The body grows with the bytes received, never with the length announced: a peer that announces
// the largest frame and sends nothing costs nothing. Its capacity stays within the announced
// length and within twice what has arrived (at least GROWTH_STEP).
class FrameReader {
public:
    enum class State {
        Prefix,    // waiting for the rest of the 4-byte length
        Body,      // waiting for the rest of the body
        Complete,  // the frame is whole: Body() holds it
        Failed,    // Code() says why; nothing more is taken
    };
    static constexpr std::size_t GROWTH_STEP = 4096;

    // Takes bytes up to the end of the frame and returns how many it took: fewer than `size` only
    // once the frame is complete or has failed (what follows it is not this frame's).
    std::size_t Feed(const unsigned char* data, std::size_t size);

    State GetState() const { return state_; }
    bool Done() const { return state_ == State::Complete || state_ == State::Failed; }
    // 0 while reading and when complete; 5 for a length above the frame limit; 3 when the body
    // could not be grown.
    int Code() const { return code_; }
    std::uint32_t Announced() const { return announced_; }  // 0 until the prefix is whole
    std::size_t Received() const { return body_.size(); }     // body bytes so far
    std::size_t Reserved() const { return body_.capacity(); }
    const Farcall::Wire::Bytes& Body() const { return body_; }
    Farcall::Wire::Bytes TakeBody();  // the body; the reader starts over
    void Reset();

private:
    State state_ = State::Prefix;
    int code_ = Farcall::Wire::RC_SUCCESS;
    unsigned char prefix_[Farcall::Wire::FRAME_PREFIX_SIZE] = {};
    std::size_t prefixDone_ = 0;
    std::uint32_t announced_ = 0;
    Farcall::Wire::Bytes body_;
};

}  // namespace Vemra::Wirelet
