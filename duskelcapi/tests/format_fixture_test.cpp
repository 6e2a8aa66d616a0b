// Hand-assembled bytes from the format's own examples: framing, checksums, varints, texts, samples.
#include "format/quvo_records.h"
#include "format/quvo_sample.h"
#include "format/quvo_stream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

using namespace duskel;

namespace {

// Loads `bytes` as one window with sentinels and the anchor at `anchor`.
void Load(QuvoStream& s, const std::vector<uint8_t>& bytes, std::size_t anchor = 0)
{
    s.SetMemory(bytes.data(), bytes.size());
    ASSERT_EQ(s.Init(static_cast<int64_t>(bytes.size()), static_cast<int64_t>(bytes.size()), 0), kQuvoOk);
    ASSERT_EQ(s.Reserve(static_cast<int64_t>(bytes.size()) + 2), kQuvoOk);
    ASSERT_EQ(s.LoadWindow(static_cast<int64_t>(bytes.size()), 0, true), kQuvoOk);
    s.SetAnchor(anchor);
}

// Break record (tag 25): 43 + 254 + 25 + 188 = 510 = 254 (mod 256), so its checksum is 254.
const std::vector<uint8_t> kChecksum254 = {254, 25, 188, 254, 252, 255, 0, 42};
// The same with the checksum as a bare 254 followed by the next marker: a bad escape.
const std::vector<uint8_t> kBare254 = {254, 25, 188, 254, 255, 0, 42};
// 43 + 254 + 25 + 189 = 511 = 255: checksum 255, written 254 253.
const std::vector<uint8_t> kChecksum255 = {254, 25, 189, 254, 253};
// Interval increase (tag 16) holding a five-byte varint32 whose last byte is 7:
// 43 + 254 + 16 + 4 * 128 + 7 = 832 = 64 (mod 256).
const std::vector<uint8_t> kVarintLast7 = {254, 16, 128, 128, 128, 128, 7, 64};
// The same with a last byte of 8 (checksum 65): frames, but the varint is malformed.
const std::vector<uint8_t> kVarintLast8 = {254, 16, 128, 128, 128, 128, 8, 65};

TEST(FormatFixture, EscapedChecksum254FramesAndBare254DoesNot)
{
    QuvoStream s;
    Load(s, kChecksum254);
    ASSERT_EQ(s.FrameForward(false), kQuvoOk);
    EXPECT_EQ(s.RecordType(), kRecBreak);
    EXPECT_EQ(s.RecordEnd(), 5u);  // the next marker
    uint8_t b = 0;
    ASSERT_EQ(s.Byte(b), kQuvoOk);
    EXPECT_EQ(b, 188);
    EXPECT_EQ(s.PayloadLeft(), 0u);  // only the checksum is left
    EXPECT_EQ(s.Byte(b), kQuvoMalformed);

    QuvoStream bare;
    Load(bare, kBare254);
    EXPECT_EQ(bare.FrameForward(false), kQuvoMalformed);
    EXPECT_EQ(bare.FrameForward(true), kQuvoMalformed);
}

TEST(FormatFixture, Checksum255FramesBackward)
{
    QuvoStream s;
    Load(s, kChecksum255, kChecksum255.size());
    ASSERT_EQ(s.FrameBackward(), kQuvoOk);
    EXPECT_EQ(s.RecordType(), kRecBreak);
    EXPECT_EQ(s.RecordStart(), 0u);
    uint8_t b = 0;
    ASSERT_EQ(s.Byte(b), kQuvoOk);
    EXPECT_EQ(b, 189);

    // Forward too, ending at the end of the data.
    s.SetAnchor(0);
    EXPECT_EQ(s.FrameForward(false), kQuvoOk);

    // One bit off in the payload breaks the checksum both ways.
    std::vector<uint8_t> broken = kChecksum255;
    broken[2] = 190;
    QuvoStream t;
    Load(t, broken, broken.size());
    EXPECT_EQ(t.FrameBackward(), kQuvoMalformed);
    t.SetAnchor(0);
    EXPECT_EQ(t.FrameForward(true), kQuvoMalformed);
    EXPECT_EQ(t.FrameForward(false), kQuvoEndOfData);  // ran into the live end
}

TEST(FormatFixture, FiveByteVarint32)
{
    QuvoStream s;
    Load(s, kVarintLast7);
    ASSERT_EQ(s.FrameForward(false), kQuvoOk);
    int32_t v = 0;
    ASSERT_EQ(s.Varint32(v), kQuvoOk);
    EXPECT_EQ(v, 1879048192);

    QuvoStream t;
    Load(t, kVarintLast8);
    ASSERT_EQ(t.FrameForward(false), kQuvoOk);
    EXPECT_EQ(t.Varint32(v), kQuvoMalformed);

    // Token level (end header fields) applies the same limit.
    const std::vector<uint8_t> raw7 = {128, 128, 128, 128, 7};
    const std::vector<uint8_t> raw8 = {128, 128, 128, 128, 8};
    QuvoStream u;
    Load(u, raw7);
    u.SetCur(0);
    ASSERT_EQ(u.ReadVarint32(v), kQuvoOk);
    EXPECT_EQ(v, 1879048192);
    Load(u, raw8);
    u.SetCur(0);
    EXPECT_EQ(u.ReadVarint32(v), kQuvoMalformed);
}

TEST(FormatFixture, Varint56NinthByteIsMalformed)
{
    // Eight bytes: groups 1..8 of 7 bits; value = low 28 bits + high * 2^28.
    // Record tag 16: payload 129 128 128 128 129 128 128 0 -> 1 + 2^28.
    std::vector<uint8_t> rec = {254, 16, 129, 128, 128, 128, 129, 128, 128, 0};
    unsigned sum = 43;
    for (uint8_t b : rec) sum += b;
    rec.push_back(static_cast<uint8_t>(sum & 255));  // 43+254+16+129+128*3+129+128*2 = 1211 -> 187
    ASSERT_EQ(rec.back(), 187);
    QuvoStream s;
    Load(s, rec);
    ASSERT_EQ(s.FrameForward(false), kQuvoOk);
    double d = 0;
    ASSERT_EQ(s.Varint56(d), kQuvoOk);
    EXPECT_EQ(d, 1.0 + 268435456.0);

    // Nine bytes: the eighth still has its continuation bit.
    std::vector<uint8_t> nine = {254, 16, 128, 128, 128, 128, 128, 128, 128, 128, 1};
    sum = 43;
    for (uint8_t b : nine) sum += b;
    nine.push_back(static_cast<uint8_t>(sum & 255));
    QuvoStream t;
    Load(t, nine);
    ASSERT_EQ(t.FrameForward(false), kQuvoOk);
    EXPECT_EQ(t.Varint56(d), kQuvoMalformed);
}

TEST(FormatFixture, TextWithEscapedUnitsDecodesExactly)
{
    // Units 0xFEFF, 0x00FE, 'A', terminator; every 254/255 data byte escaped.
    // Raw payload: 254 252 254 253 | 0 254 252 | 0 65 | 0 0  (9 data bytes in 12 raw bytes).
    std::vector<uint8_t> rec = {254, 25, 254, 252, 254, 253, 0, 254, 252, 0, 65, 0, 0};
    unsigned sum = 43;
    for (uint8_t b : rec) sum += b;
    rec.push_back(static_cast<uint8_t>(sum & 255));
    ASSERT_LT(rec.back(), 254);
    QuvoStream s;
    Load(s, rec);
    ASSERT_EQ(s.FrameForward(false), kQuvoOk);
    std::u16string t;
    ASSERT_EQ(s.Text(t), kQuvoOk);
    EXPECT_EQ(t, std::u16string({char16_t(0xFEFF), char16_t(0x00FE), u'A'}));
    EXPECT_EQ(s.PayloadLeft(), 0u);

    // A one-character text is two units on the wire: the character and the terminator.
    std::vector<uint8_t> one = {254, 25, 0, 66, 0, 0};
    sum = 43;
    for (uint8_t b : one) sum += b;
    one.push_back(static_cast<uint8_t>(sum & 255));
    Load(s, one);
    ASSERT_EQ(s.FrameForward(false), kQuvoOk);
    ASSERT_EQ(s.Text(t), kQuvoOk);
    EXPECT_EQ(t, u"B");

    // A text without its terminator runs out of payload.
    std::vector<uint8_t> open = {254, 25, 0, 66, 0};
    sum = 43;
    for (uint8_t b : open) sum += b;
    open.push_back(static_cast<uint8_t>(sum & 255));
    open.push_back(255);
    Load(s, open);
    ASSERT_EQ(s.FrameForward(true), kQuvoOk);
    EXPECT_EQ(s.Text(t), kQuvoMalformed);
}

TEST(FormatFixture, TokensAndStartHeader)
{
    // Start header of a version 33 file: 256 'Q' 'O' 'V' 0, version, start 300 (varint 172 2),
    // lead gap 0, time segment 7.
    const std::vector<uint8_t> head = {254, 0, 'Q', 'O', 'V', 0, 33, 172, 2, 0, 0, 0, 0, 7};
    QuvoStream s;
    s.SetMemory(head.data(), head.size());
    ASSERT_EQ(s.Init(512, static_cast<int64_t>(head.size()), 480), kQuvoOk);
    EXPECT_EQ(s.WindowSize(), static_cast<int64_t>(head.size()));  // shorter than 512
    ASSERT_EQ(s.LoadWindow(s.WindowSize(), 0, false), kQuvoOk);
    QuvoStartHeader h;
    ASSERT_EQ(ReadStartHeader(s, h), kQuvoOk);
    EXPECT_EQ(h.version, 33);
    EXPECT_EQ(h.startTix, 300.0);
    EXPECT_EQ(h.leadGap, 0.0);
    EXPECT_EQ(h.timeSegment, 7u);

    std::vector<uint8_t> wrong = head;
    wrong[3] = 'U';
    s.SetMemory(wrong.data(), wrong.size());
    ASSERT_EQ(s.Init(512, static_cast<int64_t>(wrong.size()), 480), kQuvoOk);
    ASSERT_EQ(s.LoadWindow(s.WindowSize(), 0, false), kQuvoOk);
    EXPECT_EQ(ReadStartHeader(s, h), kQuvoMalformed);

    // Tokens: data, escaped data, tags, 508, malformed escape, end.
    const std::vector<uint8_t> toks = {7, 254, 252, 254, 253, 254, 0, 254, 251, 255, 254, 254};
    s.SetMemory(toks.data(), toks.size());
    ASSERT_EQ(s.Init(4, static_cast<int64_t>(toks.size()), 0), kQuvoOk);  // forces refills
    ASSERT_EQ(s.LoadWindow(4, 0, false), kQuvoOk);
    const int expected[] = {7, 254, 255, 256, 507, 508};
    for (int e : expected) {
        int t = 0;
        ASSERT_EQ(s.ReadToken(t), kQuvoOk);
        EXPECT_EQ(t, e);
    }
    int t = 0;
    EXPECT_EQ(s.ReadToken(t), kQuvoMalformed);
    EXPECT_EQ(s.ReadToken(t), kQuvoEndOfData);
}

TEST(FormatFixture, FindBackwardCrossesWindowsAndStopsAtZero)
{
    // A reading-record marker (254 18) near the start, found from the end through small windows.
    std::vector<uint8_t> bytes(100, 1);
    bytes[10] = 254;
    bytes[11] = 18;
    bytes[60] = 254;
    bytes[61] = 24;  // a message marker, not in the set
    QuvoStream s;
    s.SetMemory(bytes.data(), bytes.size());
    ASSERT_EQ(s.Init(16, 100, 8), kQuvoOk);
    ASSERT_EQ(s.LoadWindow(16, 99, false), kQuvoOk);
    s.SetCur(s.Cur() + 1);  // at the end of the file
    EXPECT_EQ(s.FindBackward(kMaskEndOrReading), 10);
    EXPECT_EQ(s.FindBackward(kMaskEndOrReading), -1);

    ASSERT_EQ(s.LoadWindow(16, 0, false), kQuvoOk);
    EXPECT_EQ(s.FindBackward(kMaskMessages), -1);  // from offset 0: nothing to read
}

TEST(FormatFixture, ThreePointSampleXorsForwardAndBack)
{
    QuvoGroupDef def;
    def.pointCount = 3;
    def.points.resize(3);
    for (auto& p : def.points) p.valueFormat = 4;  // full floats, one value
    QuvoPointStates st;
    ASSERT_EQ(st.Setup(def), kQuvoOk);
    QuvoItem item;
    ASSERT_EQ(st.SizeItem(item), kQuvoOk);

    // Codes: value 0 c=1 with bit 3, value 1 c=0, value 2 c=4 -> bytes 0x09, 0x04 (high nibble
    // empty). Change bytes 0x3F; 40 49 0F DB (float pi). Status nibbles start afresh: 0x0B
    // (toggle bits 0 and 1, status byte follows). Status byte 0x05.
    // Checksum: 43 + 255 + 9 + 4 + 63 + 64 + 73 + 15 + 219 + 11 + 5 = 761 = 249 (mod 256).
    const std::vector<uint8_t> rec = {255, 0x09, 0x04, 0x3F, 0x40, 0x49, 0x0F, 0xDB, 0x0B, 0x05, 249};
    QuvoStream s;
    Load(s, rec);
    ASSERT_EQ(s.FrameForward(false), kQuvoOk);
    ASSERT_EQ(s.RecordType(), kRecSample);
    ASSERT_EQ(st.DecodeSample(s, item, true), kQuvoOk);
    EXPECT_EQ(s.PayloadLeft(), 0u);
    EXPECT_EQ(st.Bits(0), 0x3Fu);
    EXPECT_EQ(st.Bits(1), 0u);
    EXPECT_EQ(st.Bits(2), 0x40490FDBu);
    EXPECT_FLOAT_EQ(static_cast<float>(item.Value(2, 0).value), 3.14159265f);
    EXPECT_EQ(st.PointStatus(0), 3);
    EXPECT_EQ(item.points[0].statusBits[0], 1);
    EXPECT_EQ(item.points[0].statusBits[1], 1);
    EXPECT_EQ(item.points[0].statusBits[2], 0);
    EXPECT_EQ(item.points[0].toggles[0], 1);
    EXPECT_EQ(item.points[0].toggles[1], 1);
    EXPECT_EQ(item.Value(0, 0).status, 5);
    EXPECT_EQ(item.Value(0, 0).statusChanges, 1);
    EXPECT_EQ(item.samples, 1);

    // Applying the record again restores the state before it.
    s.SetAnchor(rec.size());
    ASSERT_EQ(s.FrameBackward(), kQuvoOk);
    ASSERT_EQ(st.DecodeSample(s, item, false), kQuvoOk);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(st.Bits(i), 0u);
    EXPECT_EQ(st.PointStatus(0), 0);
    EXPECT_EQ(st.Status(0), 0);
}

TEST(FormatFixture, ChangeCountsByWidth)
{
    // An 8-byte value with code 1 changes its two lowest bytes; a 4-byte value one byte.
    QuvoGroupDef def;
    def.pointCount = 2;
    def.points.resize(2);
    def.points[0].valueFormat = 0x10 | 8;  // double, width 8
    def.points[1].valueFormat = 4;         // float, width 4
    QuvoPointStates st;
    ASSERT_EQ(st.Setup(def), kQuvoOk);
    QuvoItem item;
    ASSERT_EQ(st.SizeItem(item), kQuvoOk);
    // Codes 0x11; bytes 0x12 0x34 (double), 0x56 (float). 43+255+17+18+52+86 = 471 = 215.
    const std::vector<uint8_t> rec = {255, 0x11, 0x12, 0x34, 0x56, 215};
    QuvoStream s;
    Load(s, rec);
    ASSERT_EQ(s.FrameForward(false), kQuvoOk);
    ASSERT_EQ(st.DecodeSample(s, item, false), kQuvoOk);
    EXPECT_EQ(st.Bits(0), 0x1234u);
    EXPECT_EQ(st.Bits(1), 0x56u);

    // Width 2 of a float keeps the two high bytes: code 3 asks for more than the width.
    def.points.resize(1);
    def.pointCount = 1;
    def.points[0].valueFormat = 2;
    ASSERT_EQ(st.Setup(def), kQuvoOk);
    ASSERT_EQ(st.SizeItem(item), kQuvoOk);
    // 43 + 255 + 3 + 1 + 2 + 3 = 307 = 51.
    const std::vector<uint8_t> wide = {255, 0x03, 1, 2, 3, 51};
    Load(s, wide);
    ASSERT_EQ(s.FrameForward(false), kQuvoOk);
    EXPECT_EQ(st.DecodeSample(s, item, false), kQuvoMalformed);
}

}  // namespace
