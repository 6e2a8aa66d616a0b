// Reading a frame from bytes as they arrive: what each split gives, the lengths refused, and a
// body that grows with what arrived rather than with what was announced.
#include "TestHandlers.h"
#include "Wirelet/FrameReader.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace wirelet_test;
using Vemra::Wirelet::FrameReader;
namespace Wire = Vemra::Farcall::Wire;

Bytes Concat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// One input and what the reader must report once it has been fed. `taken` counts the four prefix
// bytes and `body` does not, so a frame cut one byte short gives `frame.size() - 1` and
// `body.size() - 1`.
struct FeedCase {
    const char* what;
    Bytes input;
    std::size_t chunk;  // bytes fed at a time
    FrameReader::State state;
    int code;
    std::size_t taken;  // of the whole input
    std::size_t body;
};

TEST(FrameReader, EachSplitGivesTheSameFrame)
{
    const Bytes body = ExecuteRequest(CmdGetListProfile());
    const Bytes frame = Wire::Frame(body);
    // The refused lengths sit just past the edge: 3145728 is accepted and waits for its body,
    // 3145729 fails. Int32(-2) fails as well, since its bits read as unsigned are 4294967294. Both
    // failures still count the four prefix bytes as taken.
    const FeedCase cases[] = {
        {"whole", frame, frame.size(), FrameReader::State::Complete, 0, frame.size(), body.size()},
        {"a byte at a time", frame, 1, FrameReader::State::Complete, 0, frame.size(), body.size()},
        {"three at a time", frame, 3, FrameReader::State::Complete, 0, frame.size(), body.size()},
        {"bytes after the frame are not taken", Concat(frame, Bytes(7, 1)), 1000, FrameReader::State::Complete, 0,
         frame.size(), body.size()},
        {"half the prefix", Bytes(frame.begin(), frame.begin() + 2), 1, FrameReader::State::Prefix, 0, 2, 0},
        {"the prefix only", Bytes(frame.begin(), frame.begin() + 4), 4, FrameReader::State::Body, 0, 4, 0},
        {"a body cut short", Bytes(frame.begin(), frame.end() - 1), 5, FrameReader::State::Body, 0, frame.size() - 1,
         body.size() - 1},
        {"length 0", Concat(Int32(0), Bytes(3, 9)), 2, FrameReader::State::Complete, 0, 4, 0},
        {"the largest length", Int32(3145728), 4, FrameReader::State::Body, 0, 4, 0},
        {"one above the largest", Concat(Int32(3145729), Bytes(10, 0)), 6, FrameReader::State::Failed, 5, 4, 0},
        {"top bit set", Concat(Int32(-2), Bytes(10, 0)), 100, FrameReader::State::Failed, 5, 4, 0},
    };
    for (const FeedCase& c : cases) {
        FrameReader reader;
        std::size_t taken = 0;
        // Feeding goes on after the reader is complete or has failed, and those calls must take
        // nothing. With length 0, seven bytes in twos give 2, 2, 0 and 0, so `taken` stays 4.
        for (std::size_t at = 0; at < c.input.size(); at += c.chunk)
            taken += reader.Feed(c.input.data() + at, std::min(c.chunk, c.input.size() - at));
        EXPECT_EQ(reader.GetState(), c.state) << c.what;
        EXPECT_EQ(reader.Code(), c.code) << c.what;
        EXPECT_EQ(taken, c.taken) << c.what;
        EXPECT_EQ(reader.Received(), c.body) << c.what;
        // Unfinished bodies and the empty one have nothing to match against `body`; their sizes
        // were checked above.
        if (c.state == FrameReader::State::Complete && c.body == body.size()) {
            EXPECT_EQ(reader.Body(), body) << c.what;
        }
    }
}

TEST(FrameReader, TheBodyGrowsWithWhatArrived)
{
    const std::uint32_t announced = Wire::MAX_FRAME_LENGTH;
    FrameReader reader;
    const Bytes prefix = Int32(static_cast<std::int32_t>(announced));
    ASSERT_EQ(reader.Feed(prefix.data(), prefix.size()), 4U);
    EXPECT_EQ(reader.Announced(), announced);
    EXPECT_EQ(reader.Reserved(), 0U) << "reserved before any body byte arrived";

    // Sizes that cross every doubling, fed in pieces of growing size, up to the whole frame.
    Bytes piece;
    std::size_t fed = 0;
    // Piece sizes run 1, 4, 13, 40, 121 and so on until the cap of 200000 holds.
    for (std::size_t size = 1; fed < announced; size = std::min<std::size_t>(size * 3 + 1, 200000)) {
        // The last piece is trimmed to what the frame still lacks; a longer one would not be taken
        // whole and the next assertion would fail.
        piece.assign(std::min<std::size_t>(size, announced - fed), static_cast<unsigned char>(fed));
        ASSERT_EQ(reader.Feed(piece.data(), piece.size()), piece.size());
        fed += piece.size();
        ASSERT_EQ(reader.Received(), fed);
        // While twice `fed` is below GROWTH_STEP, the step is the bound. Past half the announced
        // length, doubling would overshoot the frame, and the next check is the tighter one.
        ASSERT_LE(reader.Reserved(), std::max<std::size_t>(2 * fed, FrameReader::GROWTH_STEP)) << "at " << fed;
        ASSERT_LE(reader.Reserved(), announced);
    }
    EXPECT_EQ(reader.GetState(), FrameReader::State::Complete);

    // Taking the body starts the reader over.
    const Bytes body = reader.TakeBody();
    EXPECT_EQ(body.size(), announced);
    EXPECT_EQ(reader.GetState(), FrameReader::State::Prefix);
    EXPECT_EQ(reader.Received(), 0U);
    // Seven bytes, four of prefix and three of body, which are read correctly only if no length or
    // body is left over from the large frame.
    const Bytes small = Wire::Frame(Bytes{1, 2, 3});
    EXPECT_EQ(reader.Feed(small.data(), small.size()), small.size());
    EXPECT_EQ(reader.Body(), (Bytes{1, 2, 3}));
}

}  // namespace
