// The frame reading state machine: prefix, body grown as it arrives, done or failed.
#include "Wirelet/FrameReader.h"

#include <algorithm>
#include <new>
#include <utility>

namespace Vemra::Wirelet {

using namespace Farcall::Wire;

// Assembles one length-prefixed frame from pieces of any size, moving from Prefix through Body to
// Complete or Failed. Feed returns how many bytes it used and takes none once the frame is
// complete or failed, so the caller must compare that with size. TakeBody or Reset makes the
// reader ready for the next frame.
std::size_t FrameReader::Feed(const unsigned char* data, std::size_t size)
{
    std::size_t taken = 0;
    if (state_ == State::Prefix && size > 0) {
        const std::size_t n = std::min(size, sizeof prefix_ - prefixDone_);
        std::copy(data, data + n, prefix_ + prefixDone_);
        prefixDone_ += n;
        taken += n;
        if (prefixDone_ == sizeof prefix_) {
            std::uint32_t length = 0;
            if (ReadFrameLength(prefix_, &length) != RC_SUCCESS) {
                state_ = State::Failed;
                code_ = RC_PROTOCOL;
                return taken;
            }
            announced_ = length;
            // An empty frame completes here, since the body step below runs only when bytes are
            // left over.
            state_ = length == 0 ? State::Complete : State::Body;
        }
    }
    if (state_ == State::Body && taken < size) {
        const std::size_t n = std::min(size - taken, static_cast<std::size_t>(announced_) - body_.size());
        const std::size_t wanted = body_.size() + n;
        try {
            if (wanted > body_.capacity()) {
                // Doubling keeps the copies few; the cap keeps a short frame from reserving more.
                const std::size_t grown = std::max({wanted, 2 * body_.capacity(), GROWTH_STEP});
                // The cap never falls below wanted, because n is limited to what the announced
                // length still lacks.
                body_.reserve(std::min<std::size_t>(grown, announced_));
            }
            body_.insert(body_.end(), data + taken, data + taken + n);
        } catch (const std::bad_alloc&) {
            // Swapping with an empty vector frees the storage; clear() would keep its capacity.
            Farcall::Wire::Bytes().swap(body_);
            state_ = State::Failed;
            code_ = RC_OUT_OF_MEMORY;
            return taken;
        }
        taken += n;
        if (body_.size() == announced_) state_ = State::Complete;
    }
    return taken;
}

Farcall::Wire::Bytes FrameReader::TakeBody()
{
    Farcall::Wire::Bytes body = std::move(body_);
    // Must follow the move, as Reset discards body_.
    Reset();
    return body;
}

void FrameReader::Reset()
{
    state_ = State::Prefix;
    code_ = RC_SUCCESS;
    prefixDone_ = 0;
    announced_ = 0;
    Farcall::Wire::Bytes().swap(body_);
}

}  // namespace Vemra::Wirelet
