// Tests of the protocol's value encodings, request building and the reply writer and cursor.
#include "protocol/reply.h"
#include "protocol/request.h"
#include "protocol/wire.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace duskel::wire;
using Bytes = std::vector<std::uint8_t>;

// Checks the wire format byte by byte: values are encoded into plain buffers, compared with
// hand-written bytes and, where a reader exists, decoded again. Requests start from a handshaken
// buffer that is cleared and given an opcode and arguments before its bytes are compared. Replies
// go through a writer that fills the caller's buffer or, when that is too small, hands the whole
// reply back from Finish to be copied out later. Each test builds its own buffers, so no state
// passes from one to another.
constexpr double kTwo24 = 16777216.0;

// The decoded value stands apart from the input because the encoding loses information: fractions
// are cut off, small negatives lose their sign, and values out of range are clamped.
struct TimeCase {
    double in;
    Bytes bytes;
    double decoded;
};

TEST(ProtocolTimeField, EncodesAndDecodesTheListedCases)
{
    // The first four bytes hold the signed quotient by 2^24, cut towards zero, the last three the
    // size of the remainder. For -1.5 * 2^24 the quotient is -1 (FF FF FF FF) and the remainder
    // 0x800000, which decoding subtracts because the high part is negative.
    const TimeCase cases[] = {
        {0.0, {0, 0, 0, 0, 0, 0, 0}, 0.0},
        {1.5, {0, 0, 0, 0, 0, 0, 1}, 1.0},
        // The sign travels only in the high part: small negatives come back positive.
        {-3.0, {0, 0, 0, 0, 0, 0, 3}, 3.0},
        {-kTwo24 - 5, {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 5}, -kTwo24 - 5},
        {-kTwo24, {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0}, -kTwo24},
        {kTwo24 - 1, {0, 0, 0, 0, 0xFF, 0xFF, 0xFF}, kTwo24 - 1},
        {kTwo24, {0, 0, 0, 1, 0, 0, 0}, kTwo24},
        {-1.5 * kTwo24, {0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0, 0}, -1.5 * kTwo24},
        // A clock time of December 2025 (0x19B1A2B3C4D ms since 1970): positive fields read as 56 bits.
        {1765670599757.0, {0, 1, 0x9B, 0x1A, 0x2B, 0x3C, 0x4D}, 1765670599757.0},
        {-1765670599757.9, {0xFF, 0xFE, 0x64, 0xE6, 0x2B, 0x3C, 0x4D}, -1765670599757.0},
        // Out of the field's range: clamped instead of undefined.
        {1e30, {0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 2147483647.0 * kTwo24 + 16777215.0},
        {std::numeric_limits<double>::quiet_NaN(), {0, 0, 0, 0, 0, 0, 0}, 0.0},
    };
    for (const TimeCase& c : cases) {
        std::uint8_t buf[kTimeFieldSize] = {};
        PutTimeField(buf, c.in);
        EXPECT_EQ(Bytes(buf, buf + kTimeFieldSize), c.bytes) << "value " << c.in;
        // Exact comparison of doubles is right here: decoding yields whole numbers, and a NaN
        // input is stored as zeros, so NaN is never compared.
        EXPECT_EQ(GetTimeField(buf), c.decoded) << "value " << c.in;
    }
}

TEST(ProtocolTimeField, WholeMillisecondsRoundTripAcrossTheRange)
{
    // No value here lies strictly between -2^24 and 0, where the sign would be lost, and all stay
    // below 2^53 in size, so each whole millisecond is exact in a double.
    for (double ms : {-5e15, -123456789012.0, -kTwo24 - 1, -kTwo24 + 0.0, kTwo24 + 1, 9e15}) {
        std::uint8_t buf[kTimeFieldSize] = {};
        PutTimeField(buf, ms);
        EXPECT_EQ(GetTimeField(buf), ms);
    }
}

// The time-field encoding as first written, with the library's clamping functions.
Bytes ClampedByFunctions(double ms)
{
    // NaN has to be caught first: fmax and fmin return their other argument for a NaN, so the
    // clamp below would turn it into the lowest high part instead of 0.
    double high = std::isnan(ms) ? 0.0 : std::trunc(ms / kTwo24);
    // Clamping comes before the cast, since converting a double outside the int32 range is
    // undefined behaviour.
    high = std::fmin(std::fmax(high, double{std::numeric_limits<std::int32_t>::min()}),
                     double{std::numeric_limits<std::int32_t>::max()});
    const auto hi = static_cast<std::int32_t>(high);
    // The remainder is taken from the clamped high part, so it can be huge for inputs out of
    // range. For 1e30 the high part is 2147483647 and the next line cuts the rest to 0xFFFFFF.
    double low = std::isnan(ms) ? 0.0 : std::trunc(std::fabs(ms - high * kTwo24));
    low = std::fmin(low, double{0xFFFFFF});
    Bytes b(kTimeFieldSize);
    PutU32(b.data(), static_cast<std::uint32_t>(hi));
    PutU24(b.data() + 4, static_cast<std::uint32_t>(low));
    return b;
}

TEST(ProtocolTimeField, ClampingByComparisonsGivesTheBytesOfTheClampingFunctions)
{
    constexpr double kInf = std::numeric_limits<double>::infinity();
    // At this size, close to 2^55, neighbouring doubles lie 4 or 8 apart, so hiMin + 1.0 rounds
    // back to hiMin. The nextafter entries in the table supply the real neighbours.
    const double hiMax = 2147483647.0 * kTwo24;
    const double hiMin = -2147483648.0 * kTwo24;
    std::vector<double> table = {
        0.0, -0.0, 0.5, -0.5, 1.5, -3.0, 16777215.0, 16777215.999, 16777216.0, -16777216.0, -16777221.0,
        -16777215.5, 1.7e12, -1.7e12, 8.64e7 * 365 * 200,
        // The high part's limits, the values next to them and just past the step of its quotient.
        hiMax, hiMax + 16777215.0, hiMax + 16777216.0, hiMax + 16777217.0, hiMax + 5e7, 2147483648.0 * kTwo24,
        hiMin, hiMin + 1.0, hiMin - 1.0, hiMin - 16777215.0, hiMin - 16777216.0, hiMin - 16777217.0, hiMin - 5e7,
        -2147483649.0 * kTwo24, -2147483650.0 * kTwo24,
        std::nextafter(hiMin, 0.0), std::nextafter(hiMin, -kInf), std::nextafter(2147483648.0 * kTwo24, 0.0),
        std::nextafter(-2147483649.0 * kTwo24, 0.0), std::nextafter(-2147483649.0 * kTwo24, -kInf),
        // Huge, tiny and special values.
        1e300, -1e300, std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest(),
        std::numeric_limits<double>::min(), -std::numeric_limits<double>::min(),
        std::numeric_limits<double>::denorm_min(), -std::numeric_limits<double>::denorm_min(), kInf, -kInf,
        std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN(),
        std::numeric_limits<double>::signaling_NaN(),
    };
    // Every exponent, with a few mantissas and both signs.
    for (int e = 0; e < 2047; ++e) {
        // The mantissas are all bits clear, the lowest bit, the highest bit and all 52 bits set.
        // Exponent 0 gives zeros and subnormals; 2047, which means infinity or NaN, is left to the
        // table above.
        for (std::uint64_t m : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{0x8000000000000}, std::uint64_t{0xFFFFFFFFFFFFF}}) {
            for (std::uint64_t sign : {std::uint64_t{0}, std::uint64_t{1} << 63}) {
                table.push_back(std::bit_cast<double>(sign | (static_cast<std::uint64_t>(e) << 52) | m));
            }
        }
    }
    // Any bit pattern, and values scattered around the high part's limits.
    std::mt19937_64 rng(272);
    // The generator has a fixed seed and its sequence is set by the standard, so a failing value
    // comes up again on each run.
    for (int i = 0; i < 100000; ++i) {
        table.push_back(std::bit_cast<double>(rng()));
        // 2^34 ms are 1024 steps of the high part, so the offsets spread over many quotients. Even
        // rounds start from hiMax, odd ones from hiMin.
        const double near = static_cast<double>(static_cast<std::int64_t>(rng() % (std::uint64_t{1} << 34))) - 17179869184.0;
        table.push_back((i % 2 == 0 ? hiMax : hiMin) + near + 0.25 * static_cast<double>(i % 4));
    }
    for (const double ms : table) {
        Bytes got(kTimeFieldSize);
        PutTimeField(got.data(), ms);
        // Bytes are compared rather than decoded values, so NaN inputs need no special case.
        // ASSERT ends the test at the first difference instead of reporting thousands.
        ASSERT_EQ(got, ClampedByFunctions(ms)) << "value " << ms;
    }
}

TEST(ProtocolRawNumbers, MostSignificantByteFirst)
{
    std::uint8_t d[8] = {};
    PutRawDouble(d, 1.0);
    EXPECT_EQ(Bytes(d, d + 8), (Bytes{0x3F, 0xF0, 0, 0, 0, 0, 0, 0}));
    PutRawDouble(d, -2.5);
    // -2.5 is -1.25 * 2^1: the sign bit and the biased exponent 1024 give C0 0, and the fraction
    // .25 gives the 4 that follows.
    EXPECT_EQ(Bytes(d, d + 8), (Bytes{0xC0, 0x04, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(GetRawDouble(d), -2.5);
    std::uint8_t f[4] = {};
    PutRawFloat(f, 100.0F);
    EXPECT_EQ(Bytes(f, f + 4), (Bytes{0x42, 0xC8, 0, 0}));
    EXPECT_EQ(GetRawFloat(f), 100.0F);
}

// A handshaken buffer as the client keeps it: kind 2, key 0, context level, context id.
RequestBuffer ContextRequest(std::uint32_t contextId)
{
    RequestBuffer r;
    r.SetClientKind(kClientKindLibrary);
    r.SetConnectionKey(0);
    r.SetLevel(Level::Context);
    r.SetContextId(contextId);
    return r;
}

TEST(ProtocolRequest, SetPtimeMatchesHandWrittenBytes)
{
    RequestBuffer r = ContextRequest(0x01020304);
    r.Clear();
    r.SetOpcode(op::kSetPtime);
    r.PutTime(kReqArgs, 1000.0);
    // Header layout: payload length in bytes 0-2, client kind in 3, connection key in 4-7, level
    // in 8, opcode in 9, context id in 10-13, arguments from 14. The time 1000 is 0x3E8 and ends
    // at byte 20.
    const Bytes expected = {0, 0, 0, 2, 0, 0, 0, 0, 2, 35, 1, 2, 3, 4, 0, 0, 0, 0, 0, 0x03, 0xE8,
                            0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(Bytes(r.data(), r.data() + r.size()), expected);
}

TEST(ProtocolRequest, OpenAndPtimeFromTimeArgumentsSitAtTheirOffsets)
{
    RequestBuffer r = ContextRequest(7);
    r.Clear();
    r.SetOpcode(op::kOpen);
    r.PutByte(14, 3);
    r.PutByte(15, 1);
    r.PutU16(16, 513);
    r.PutByte(18, 1);
    EXPECT_EQ(Bytes(r.data() + 8, r.data() + 20), (Bytes{2, 23, 0, 0, 0, 7, 3, 1, 0x02, 0x01, 1, 0}));

    r.Clear();
    r.SetOpcode(op::kPtimeFromTime);
    r.PutTime(kReqArgs, 5.0);
    // The second time follows the first directly, at byte 21, and the match flag sits at 28. A
    // value beyond -2^24 is used so that its sign shows in the high part.
    r.PutTime(kReqSecondTime, -kTwo24 - 5);
    r.PutByte(kReqMatchFlag, 1);
    EXPECT_EQ(Bytes(r.data() + 14, r.data() + 32), (Bytes{0, 0, 0, 0, 0, 0, 5, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 5, 1,
                                                          0, 0, 0}));
    // Clear keeps the handshake's bytes and drops the arguments.
    r.Clear();
    // The opcode 59 survives Clear as well, so a new request has to set its own or it goes out
    // with the previous one.
    EXPECT_EQ(Bytes(r.data(), r.data() + 32),
              (Bytes{0, 0, 0, 2, 0, 0, 0, 0, 2, 59, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(ProtocolRequest, ArgumentsNeverLeaveTheHeader)
{
    RequestBuffer r = ContextRequest(9);
    r.Clear();
    // A field that would cross byte 32 is dropped whole: bytes 30 and 31 must stay zero too. The
    // time at 26 would need bytes 26 to 32, just one too many.
    r.PutU32(30, 0xFFFFFFFF);
    r.PutTime(26, 1.0);
    // Offsets before the arguments are refused as well, which keeps the client kind from being
    // overwritten.
    r.PutByte(3, 0xEE);
    EXPECT_EQ(r.data()[3], kClientKindLibrary);
    EXPECT_EQ(r.size(), kRequestHeaderSize);
    for (std::size_t i = 14; i < 32; ++i) {
        EXPECT_EQ(r.data()[i], 0) << i;
    }
}

TEST(ProtocolRequest, FolderPathPayloadIsOneSignExtendedUnitPerByte)
{
    RequestBuffer r = ContextRequest(1);
    r.Clear();
    r.SetOpcode(op::kSetDirectory);
    // The last character is two bytes in UTF-8, C3 and A9. Each is widened as a signed char, so
    // both get a high byte of FF; decoding has to take the low byte alone.
    ASSERT_TRUE(r.SetPathPayload("/d\xC3\xA9"));
    EXPECT_EQ(r.payloadLength(), 8U);
    EXPECT_EQ(Bytes(r.data(), r.data() + 3), (Bytes{0, 0, 8}));
    EXPECT_EQ(Bytes(r.data() + 32, r.data() + r.size()), (Bytes{0, '/', 0, 'd', 0xFF, 0xC3, 0xFF, 0xA9}));
    EXPECT_EQ(DecodePathPayload({r.data() + 32, r.payloadLength()}), "/d\xC3\xA9");

    ASSERT_TRUE(r.SetPathPayload(std::string(256, 'a')));
    EXPECT_EQ(r.size(), kRequestHeaderSize + 512);
    // 256 bytes is the longest path accepted. A refused path also removes the payload set before
    // it and resets the length, so the old path cannot be sent by mistake.
    EXPECT_FALSE(r.SetPathPayload(std::string(257, 'a')));
    EXPECT_EQ(r.size(), kRequestHeaderSize);
    EXPECT_EQ(GetU24(r.data()), 0U);
}

TEST(ProtocolRequest, TextPayloadIsBigEndianUnits)
{
    RequestBuffer r = ContextRequest(1);
    r.Clear();
    ASSERT_TRUE(r.SetTextPayload(u"B\u00E9\u20AC"));
    EXPECT_EQ(Bytes(r.data() + 32, r.data() + r.size()), (Bytes{0, 'B', 0, 0xE9, 0x20, 0xAC}));
    EXPECT_EQ(DecodeTextPayload({r.data() + 32, r.payloadLength()}), u"B\u00E9\u20AC");
    EXPECT_FALSE(r.SetTextPayload(std::u16string(257, u'x')));
    // An odd byte at the end of a received payload is ignored, not read past.
    const Bytes odd = {0, 'a', 0};
    EXPECT_EQ(DecodeTextPayload(odd), u"a");
    EXPECT_EQ(DecodePathPayload(odd), "a");
}

TEST(ProtocolRequest, HeaderFieldsAreReadBack)
{
    const Bytes raw = {0, 1, 2, 2, 0, 0, 0, 9, 1, 17, 0xDE, 0xAD, 0xBE, 0xEF, 0, 0, 0, 0, 0, 0, 0, 0,
                       0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const RequestHeader h = ReadRequestHeader(raw.data());
    EXPECT_EQ(h.payloadLength, 258U);
    EXPECT_EQ(h.clientKind, 2);
    EXPECT_EQ(h.connectionKey, 9U);
    EXPECT_EQ(h.level, 1);
    EXPECT_EQ(h.opcode, 17);
    EXPECT_EQ(h.contextId, 0xDEADBEEFU);
}

TEST(ProtocolReplyWriter, SmallReplyStaysInTheCallersBuffer)
{
    // The 0xAA filling shows that the writer itself zeroes the header bytes that no result uses.
    Bytes buf(64, 0xAA);
    ReplyWriter w(buf.data(), buf.size());
    w.SetResultU16(4, 2);
    w.U24(0x010203);
    w.U24(0x000010);
    // An empty return means that nothing was kept: the reply, or its error status, is already in
    // the caller's buffer.
    EXPECT_TRUE(w.Finish().empty());
    EXPECT_EQ(Bytes(buf.begin(), buf.begin() + 22),
              (Bytes{0, 0, 6, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 0, 0, 0x10}));
}

TEST(ProtocolReplyWriter, ReplyOfExactlyTheBufferSizeIsReturnedWhole)
{
    Bytes buf(16 + 10, 0);
    ReplyWriter w(buf.data(), buf.size());
    for (int i = 0; i < 10; ++i) {
        w.Byte(static_cast<std::uint8_t>(i + 1));
    }
    EXPECT_TRUE(w.Finish().empty());
    EXPECT_EQ(buf[3], status::kOk);
    EXPECT_EQ(GetU24(buf.data()), 10U);
    EXPECT_EQ(buf[25], 10);
}

TEST(ProtocolReplyWriter, OneByteMoreIsKeptAndAnsweredWithStatus7AndItsSize)
{
    Bytes buf(16 + 10, 0);
    ReplyWriter w(buf.data(), buf.size());
    w.SetResultU16(4, 0x1234);
    for (int i = 0; i < 11; ++i) {
        w.Byte(static_cast<std::uint8_t>(i + 1));
    }
    const Bytes kept = w.Finish();
    EXPECT_EQ(w.status(), status::kReplyTooLarge);
    // The caller's header carries only status 7 and the full size, 16 + 11 = 27, in bytes 4-6. The
    // result 0x1234 would share those bytes, so it appears only in the kept reply, whose own
    // status is 0.
    EXPECT_EQ(Bytes(buf.begin(), buf.begin() + 16), (Bytes{0, 0, 0, 7, 0, 0, 27, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    ASSERT_EQ(kept.size(), 27U);
    EXPECT_EQ(Bytes(kept.begin(), kept.begin() + 6), (Bytes{0, 0, 11, 0, 0x12, 0x34}));
    EXPECT_EQ(kept.back(), 11);

    Bytes grown(27);
    // A buffer one byte short is refused; the copy needs room for the header and the payload
    // together.
    EXPECT_FALSE(CopyKeptReply(kept, grown.data(), 26));
    ASSERT_TRUE(CopyKeptReply(kept, grown.data(), grown.size()));
    EXPECT_EQ(grown, kept);
}

TEST(ProtocolReplyWriter, LargeReplyGrowsPastThe1000ByteSteps)
{
    Bytes buf(16, 0);
    ReplyWriter w(buf.data(), buf.size());
    // The byte string puts a four-byte length before its data, so 39996 bytes make a payload of
    // 40000 and a reply of 40016.
    const Bytes big(40000 - 4, 0x5A);
    w.ByteString(big);
    const Bytes kept = w.Finish();
    ASSERT_EQ(kept.size(), 40016U);
    EXPECT_EQ(GetU24(buf.data() + 4), 40016U);
    EXPECT_EQ(GetU24(kept.data()), 40000U);
    EXPECT_EQ(GetU32(kept.data() + 16), 39996U);
    EXPECT_EQ(kept[40015], 0x5A);
}

TEST(ProtocolReplyWriter, ErrorStatusClearsTheHeaderAndDropsThePayload)
{
    Bytes buf(16, 0);
    ReplyWriter w(buf.data(), buf.size());
    w.SetResultU32(4, 0xFFFFFFFF);
    w.Path("a long enough path to move the reply");
    // By now the path has outgrown the 16-byte buffer. The error must discard that moved reply and
    // the result set earlier, or Finish would hand back a reply to a failed request.
    w.SetStatus(status::kNotPositioned);
    EXPECT_TRUE(w.Finish().empty());
    EXPECT_EQ(buf, (Bytes{0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(ProtocolReplyWriter, ReplyBeyondTheSizeLimitFailsWithStatus6)
{
    Bytes buf(16, 0);
    ReplyWriter w(buf.data(), buf.size(), 100);
    // The limit includes the header: 16 + 84 reaches 100, and the next byte goes beyond it.
    w.Bytes(Bytes(84, 1));
    w.Byte(2);
    EXPECT_EQ(w.status(), status::kReplyBuffer);
    EXPECT_TRUE(w.Finish().empty());
    EXPECT_EQ(buf[3], status::kReplyBuffer);
    // No size is reported, unlike with status 7, because a larger buffer would not help.
    EXPECT_EQ(GetU24(buf.data() + 4), 0U);
}

TEST(ProtocolReplyWriter, BuffersTooSmallForTheHeaderNeverOverflow)
{
    // Capacity 3: not even the status fits; nothing is written.
    Bytes three = {9, 9, 9};
    {
        ReplyWriter w(three.data(), three.size());
        w.Byte(1);
        EXPECT_TRUE(w.Finish().empty());
    }
    // The caller's bytes are zeroed, but no status reaches them, as it belongs in byte 3.
    EXPECT_EQ(three, (Bytes{0, 0, 0}));
    // Capacity 5: the size of a kept reply cannot be reported, so the answer is 6.
    Bytes five(5, 9);
    {
        ReplyWriter w(five.data(), five.size());
        w.Byte(1);
        EXPECT_TRUE(w.Finish().empty());
    }
    // The size takes bytes 4-6, so at least 7 bytes are needed to report it.
    EXPECT_EQ(five, (Bytes{0, 0, 0, 6, 0}));
    // Capacity 8: status 7 with the size.
    Bytes eight(8, 9);
    ReplyWriter w(eight.data(), eight.size());
    w.Byte(1);
    EXPECT_EQ(w.Finish().size(), 17U);
    EXPECT_EQ(eight, (Bytes{0, 0, 0, 7, 0, 0, 17, 0}));
}

TEST(ProtocolReplyWriter, TextsAndPathsCarryTheirLengths)
{
    Bytes buf(64, 0);
    ReplyWriter w(buf.data(), buf.size());
    w.Text(u"A\u00B0");
    w.Path("x/y");
    w.ByteString(Bytes{7});
    w.Time(-3.0);
    ASSERT_TRUE(w.Finish().empty());
    // Text counts UTF-16 units in two bytes, a path counts bytes in two and keeps one byte per
    // character, unlike the request's path, and a byte string has a four-byte length. Together
    // with the time that makes 6 + 5 + 5 + 7 = 23 bytes.
    EXPECT_EQ(Bytes(buf.begin() + 16, buf.begin() + 16 + 23),
              (Bytes{0, 2, 0, 'A', 0, 0xB0, 0, 3, 'x', '/', 'y', 0, 0, 0, 1, 7, 0, 0, 0, 0, 0, 0, 3}));
}

TEST(ProtocolReplyCursor, ReadsPastTheEndFailAndStayFailed)
{
    const Bytes data = {0, 4, 0, 'a', 0, 'b', 1, 2};
    ReplyCursor in(data);
    EXPECT_EQ(in.Text(), u"");  // announces 4 units, only 3 follow
    EXPECT_FALSE(in.ok());
    // Unread bytes remain, yet a failed cursor answers 0, so a caller may read several fields and
    // check ok() once at the end. The position stays just after the length.
    EXPECT_EQ(in.Byte(), 0);
    EXPECT_EQ(in.position(), 2U);

    // The length claims 0xFFFFFFFF bytes while one follows. Adding it to the position 4 in 32 bits
    // would wrap to 3 and seem to fit.
    const Bytes lying = {0xFF, 0xFF, 0xFF, 0xFF, 1};
    ReplyCursor b(lying);
    EXPECT_TRUE(b.ByteString().empty());
    EXPECT_FALSE(b.ok());

    const Bytes counts(20, 0);
    ReplyCursor c(counts);
    EXPECT_TRUE(c.CountFits(2, 10));
    // 3 * 10 = 30 exceeds the 20 bytes there are, and the refusal fails the cursor too, so a false
    // count is caught before its items are read.
    EXPECT_FALSE(c.CountFits(3, 10));
    EXPECT_FALSE(c.ok());
}

}  // namespace
