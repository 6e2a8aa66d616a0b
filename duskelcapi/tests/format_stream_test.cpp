// The stream's framing, escape removal and windows against a byte-at-a-time model of the format,
// on random and hostile byte streams, with both the vector and the word-at-a-time scanner.
#include "format/quvo_stream.h"
#include "format_model.h"
#include "quvo_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

using namespace duskel;
namespace qw = quvo_writer;

namespace {

using Bytes = std::vector<uint8_t>;

// ---- The model: one byte at a time, straight from the rules of the format ----

using duskel_test::Framed;
using duskel_test::ModelBackward;
using duskel_test::ModelForward;

// The data bytes of [from, payEnd) with the escapes undone, up to the first broken escape, and
// what reading past them answers.
struct PlainModel {
    Bytes bytes;
    int end = kQuvoOk;
};

PlainModel ModelPlain(const uint8_t* d, std::size_t from, std::size_t payEnd, bool live)
{
    PlainModel m;
    std::size_t q = from;
    while (q < payEnd) {
        if (d[q] < 254) {
            m.bytes.push_back(d[q++]);
            continue;
        }
        if (d[q] == 254 && q + 1 < payEnd && (d[q + 1] == 252 || d[q + 1] == 253)) {
            m.bytes.push_back(static_cast<uint8_t>(d[q + 1] + 2));
            q += 2;
            continue;
        }
        m.end = kQuvoMalformed;
        return m;
    }
    m.end = live ? kQuvoEndOfData : kQuvoMalformed;
    return m;
}

// ---- Byte streams ----

// Bytes that favour the framing bytes and their neighbours.
uint8_t HostileByte(std::mt19937& rng)
{
    static constexpr uint8_t kNear[] = {0, 1, 250, 251, 252, 253, 254, 255};
    const unsigned r = rng() % 8;
    if (r < 3) return kNear[rng() % 8];
    return static_cast<uint8_t>(rng());
}

// Records of random types around payloads rich in bytes that need escapes, as the writer escapes
// them, then damaged in a few places: a byte changed (bad checksums, stray markers), a bare 254
// followed by 254 or 255, a raw escape inserted.
Bytes RecordStream(std::mt19937& rng, std::size_t records, bool damage)
{
    Bytes out;
    for (std::size_t r = 0; r < records; ++r) {
        const int type = rng() % 3 == 0 ? 256 + static_cast<int>(rng() % 252) : 508;
        Bytes payload(rng() % 48);
        for (auto& b : payload) b = rng() % 4 == 0 ? HostileByte(rng) : static_cast<uint8_t>(rng() % 254);
        const Bytes rec = qw::Writer::Record(type, payload);
        out.insert(out.end(), rec.begin(), rec.end());
    }
    if (damage && !out.empty()) {
        for (int k = 0; k < 4; ++k) {
            const std::size_t at = rng() % out.size();
            switch (rng() % 3) {
            case 0: out[at] = HostileByte(rng); break;
            case 1: out.insert(out.begin() + static_cast<std::ptrdiff_t>(at), {254, static_cast<uint8_t>(254 + rng() % 2)}); break;
            default: out.insert(out.begin() + static_cast<std::ptrdiff_t>(at), {254, static_cast<uint8_t>(252 + rng() % 2)}); break;
            }
        }
    }
    return out;
}

// Records with one escaped byte at every payload position from 0 to 39, in payloads of 1 to 40
// bytes, so that escapes and checksums fall at every position modulo 16 of the record and of the
// buffer; the escaped checksum comes up too.
Bytes EscapeSweep()
{
    Bytes out;
    for (std::size_t len = 1; len <= 40; ++len) {
        for (std::size_t at = 0; at < len; ++at) {
            Bytes payload(len);
            for (std::size_t i = 0; i < len; ++i) payload[i] = static_cast<uint8_t>(17 * i + len);
            payload[at] = static_cast<uint8_t>(254 + (at & 1));
            const Bytes rec = qw::Writer::Record(at % 5 == 0 ? 274 : 508, payload);
            out.insert(out.end(), rec.begin(), rec.end());
        }
    }
    return out;
}

// ---- Comparing the stream with the model ----

class StreamScan : public ::testing::TestWithParam<QuvoStream::Scan> {
protected:
    // Loads [from, from + length) of `file` (kept in memory) as one window.
    void Load(const Bytes& file, int64_t from, int64_t length, bool sentinels)
    {
        s_.SetScan(GetParam());
        s_.SetMemory(file.data(), file.size());
        const auto size = static_cast<int64_t>(file.size());
        ASSERT_EQ(s_.Init(512, size, 0), kQuvoOk);
        ASSERT_EQ(s_.Reserve(length + 2), kQuvoOk);
        ASSERT_EQ(s_.LoadWindow(length, from, sentinels), kQuvoOk);
        ASSERT_EQ(s_.WindowOffset(), from);
        ASSERT_EQ(s_.DataEnd(), static_cast<std::size_t>(length));
        ASSERT_TRUE(std::equal(s_.Data(), s_.Data() + length, file.begin() + from));
        if (sentinels) {
            EXPECT_EQ(s_.Data()[length], 255);
            EXPECT_EQ(s_.Data()[length + 1], 255);
        }
        Touch(s_.Data() + length, QuvoStream::kReadPadding);
    }

    // Reads the bytes the padding promises (the address checker catches one too few).
    static void Touch(const uint8_t* p, std::size_t n)
    {
        volatile unsigned sink = 0;
        for (std::size_t i = 0; i < n; ++i) sink = sink + p[i];
    }

    // The framed record against the model: its bounds, its payload as a whole, byte by byte and
    // as big-endian fields from every position.
    void CheckFramed(const Framed& m, const char* how, std::size_t at)
    {
        SCOPED_TRACE(testing::Message() << how << " at " << at);
        ASSERT_EQ(s_.RecordType(), m.type);
        ASSERT_EQ(s_.RecordStart(), m.start);
        ASSERT_EQ(s_.RecordEnd(), m.end);
        ASSERT_EQ(s_.Cur(), m.payStart);
        ASSERT_EQ(s_.PayloadLeft(), m.payEnd - m.payStart);
        const PlainModel pm = ModelPlain(s_.Data(), m.payStart, m.payEnd, m.live);

        const QuvoStream::Plain plain = s_.PlainPayload();
        ASSERT_EQ(plain.end, pm.end);
        ASSERT_EQ(Bytes(plain.data, plain.data + plain.size), pm.bytes);
        if (plain.data != nullptr) Touch(plain.data + plain.size, QuvoStream::kReadPadding);
        s_.ConsumePlain(plain.size);
        if (pm.end != kQuvoMalformed) {
            EXPECT_EQ(s_.PayloadLeft(), 0u);
        }

        // From further on in the payload, then from its start again: the copy kept by the
        // framing must not be handed out for the one, nor be lost to it for the other.
        for (const std::size_t k : {pm.bytes.size() / 2, std::size_t{0}}) {
            s_.RewindPayload();
            ASSERT_EQ(s_.SkipBytes(k), kQuvoOk);
            const QuvoStream::Plain rest = s_.PlainPayload();
            ASSERT_EQ(rest.end, pm.end) << "from " << k;
            ASSERT_EQ(Bytes(rest.data, rest.data + rest.size), Bytes(pm.bytes.begin() + static_cast<std::ptrdiff_t>(k), pm.bytes.end()))
                << "from " << k;
        }

        s_.RewindPayload();
        Bytes one;
        uint8_t b = 0;
        int rc = kQuvoOk;
        while ((rc = s_.Byte(b)) == kQuvoOk) one.push_back(b);
        EXPECT_EQ(one, pm.bytes);
        EXPECT_EQ(rc, pm.end);

        for (int n = 1; n <= 8; ++n) {
            for (std::size_t k = 0; k <= pm.bytes.size(); ++k) {
                s_.RewindPayload();
                ASSERT_EQ(s_.SkipBytes(k), kQuvoOk);
                uint64_t v = 0;
                const int got = s_.BigEndian(n, v);
                if (k + static_cast<std::size_t>(n) <= pm.bytes.size()) {
                    uint64_t want = 0;
                    for (int i = 0; i < n; ++i) want = (want << 8) | pm.bytes[k + static_cast<std::size_t>(i)];
                    ASSERT_EQ(got, kQuvoOk) << n << " bytes from " << k;
                    ASSERT_EQ(v, want) << n << " bytes from " << k;
                } else {
                    ASSERT_EQ(got, pm.end) << n << " bytes from " << k;
                }
            }
        }
    }

    // Frames forward from every byte of the window and backward to every byte.
    void CheckEveryAnchor(bool more)
    {
        const std::size_t end = s_.DataEnd();
        for (std::size_t a = 0; a < end; ++a) {
            const Framed m = ModelForward(s_.Data(), end, a, more);
            s_.SetAnchor(a);
            ASSERT_EQ(s_.FrameForward(more), m.code) << "forward from " << a;
            if (m.code == kQuvoOk) {
                ASSERT_NO_FATAL_FAILURE(CheckFramed(m, "forward", a));
            }
        }
        for (std::size_t e = 0; e <= end; ++e) {
            const Framed m = ModelBackward(s_.Data(), end, e);
            s_.SetAnchor(e);
            ASSERT_EQ(s_.FrameBackward(), m.code) << "backward to " << e;
            if (m.code == kQuvoOk) {
                ASSERT_NO_FATAL_FAILURE(CheckFramed(m, "backward", e));
            }
        }
    }

    QuvoStream s_;
};

TEST_P(StreamScan, FramesRandomAndDamagedStreamsAsTheModelFromEveryByte)
{
    std::mt19937 rng(20261213);
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        Bytes file;
        if (round % 4 == 3) {
            file.resize(64 + rng() % 600);  // no structure at all
            for (auto& b : file) b = HostileByte(rng);
        } else {
            file = RecordStream(rng, 4 + rng() % 30, round % 4 != 0);
        }
        if (file.empty()) continue;
        const auto size = static_cast<int64_t>(file.size());
        // The whole stream, then windows cut anywhere: inside escape pairs, after a lone marker,
        // across records. A record cut by the window is 18 without more data and 19 with it.
        ASSERT_NO_FATAL_FAILURE(Load(file, 0, size, true));
        ASSERT_NO_FATAL_FAILURE(CheckEveryAnchor(false));
        ASSERT_NO_FATAL_FAILURE(CheckEveryAnchor(true));
        for (int w = 0; w < 3; ++w) {
            const int64_t from = static_cast<int64_t>(rng() % file.size());
            const int64_t length = 1 + static_cast<int64_t>(rng() % static_cast<uint64_t>(size - from));
            ASSERT_NO_FATAL_FAILURE(Load(file, from, length, w != 2));
            ASSERT_NO_FATAL_FAILURE(CheckEveryAnchor(from + length < size));
        }
    }
}

TEST_P(StreamScan, FramesEscapesAtEveryPositionAndWindowEnd)
{
    const Bytes file = EscapeSweep();
    const auto size = static_cast<int64_t>(file.size());
    // Walks the records forward and back through the whole stream and then windows that start
    // at every alignment and end inside, just after or two bytes after every escape.
    ASSERT_NO_FATAL_FAILURE(Load(file, 0, size, true));
    std::size_t a = 0;
    std::vector<std::size_t> ends;
    while (a < s_.DataEnd()) {
        const Framed m = ModelForward(s_.Data(), s_.DataEnd(), a, false);
        s_.SetAnchor(a);
        ASSERT_EQ(m.code, kQuvoOk) << a;
        ASSERT_EQ(s_.FrameForward(false), kQuvoOk) << a;
        ASSERT_NO_FATAL_FAILURE(CheckFramed(m, "forward", a));
        a = m.end;
        ends.push_back(a);
    }
    EXPECT_EQ(ends.size(), 40u * 41u / 2u);
    for (auto e = ends.rbegin(); e != ends.rend(); ++e) {
        const Framed m = ModelBackward(s_.Data(), s_.DataEnd(), *e);
        s_.SetAnchor(*e);
        ASSERT_EQ(m.code, kQuvoOk) << *e;
        ASSERT_EQ(s_.FrameBackward(), kQuvoOk) << *e;
        ASSERT_NO_FATAL_FAILURE(CheckFramed(m, "backward", *e));
    }
    // Short windows that end on an escape's first byte, on its second or just after it, each
    // starting at another distance before it, so the cut meets every alignment.
    int64_t shift = 0;
    for (int64_t e = 0; e < size; ++e) {
        if (file[static_cast<std::size_t>(e)] != 254) continue;
        shift = (shift + 1) % 16;
        const int64_t from = std::max<int64_t>(0, e - 40 - shift);
        for (int64_t past = 0; past <= 2 && e + past <= size; ++past) {
            if (e + past <= from) continue;
            ASSERT_NO_FATAL_FAILURE(Load(file, from, e + past - from, past != 1));
            ASSERT_NO_FATAL_FAILURE(CheckEveryAnchor(e + past < size));
        }
    }
}

TEST_P(StreamScan, LongEscapedRecordsGiveTheirWholePayload)
{
    // Payloads from a few hundred bytes to several kB with an escape near their start and many
    // after it, longer each time, so the plain copy has to grow while a record is framed.
    std::mt19937 rng(5);
    Bytes file;
    int written = 0;
    for (std::size_t len = 300; len < 20000; len = len * 2 + rng() % 7, ++written) {
        Bytes payload(len);
        for (auto& b : payload) b = rng() % 24 == 0 ? static_cast<uint8_t>(254 + rng() % 2) : static_cast<uint8_t>(rng() % 254);
        payload[rng() % 8] = 255;
        const Bytes rec = qw::Writer::Record(508, payload);
        file.insert(file.end(), rec.begin(), rec.end());
    }
    const auto size = static_cast<int64_t>(file.size());
    ASSERT_NO_FATAL_FAILURE(Load(file, 0, size, true));
    std::size_t a = 0;
    int records = 0;
    while (a < s_.DataEnd()) {
        const Framed m = ModelForward(s_.Data(), s_.DataEnd(), a, false);
        ASSERT_EQ(m.code, kQuvoOk) << a;
        s_.SetAnchor(a);
        ASSERT_EQ(s_.FrameForward(false), kQuvoOk) << a;
        ASSERT_EQ(s_.RecordEnd(), m.end);
        const PlainModel pm = ModelPlain(s_.Data(), m.payStart, m.payEnd, m.live);
        const QuvoStream::Plain plain = s_.PlainPayload();
        ASSERT_EQ(plain.end, pm.end);
        ASSERT_EQ(Bytes(plain.data, plain.data + plain.size), pm.bytes) << a;
        Touch(plain.data + plain.size, QuvoStream::kReadPadding);
        a = m.end;
        ++records;
    }
    EXPECT_EQ(records, written);
}

TEST_P(StreamScan, WriterFileFramesEndToEndInBlocks)
{
    // A writer-made file with two-value points of every width and values that need escapes,
    // framed record after record in blocks loaded as the reader loads them.
    qw::Options o;
    for (uint16_t i = 0; i < 6; ++i) {
        qw::Point p;
        p.number = static_cast<uint16_t>(i + 1);
        p.width = static_cast<uint8_t>(i < 3 ? 4 : 8);
        p.doubles = i >= 3;
        p.twoValues = i % 2 == 1;
        o.points.push_back(p);
    }
    o.samplesPerBlock = 37;
    qw::Writer w(o);
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> value(-1e6, 1e6);
    for (int i = 0; i < 400; ++i) {
        qw::State st;
        for (std::size_t v = 0; v < w.ValueCount(); ++v) st.values.push_back(i % 3 == 0 ? value(rng) : -1.0 / 3.0);
        w.Sample(st);
    }
    w.Finish();
    const Bytes& file = w.Bytes();
    const auto size = static_cast<int64_t>(file.size());
    std::vector<int64_t> cuts = w.ReadingOffsets();
    cuts.insert(cuts.begin(), 0);
    cuts.push_back(size);
    std::size_t records = 0;
    for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
        ASSERT_NO_FATAL_FAILURE(Load(file, cuts[i], cuts[i + 1] - cuts[i], true));
        const bool more = i + 2 < cuts.size();
        std::size_t a = 0;
        while (a < s_.DataEnd()) {
            const Framed m = ModelForward(s_.Data(), s_.DataEnd(), a, more);
            s_.SetAnchor(a);
            ASSERT_EQ(m.code, kQuvoOk) << cuts[i] + static_cast<int64_t>(a);
            ASSERT_EQ(s_.FrameForward(more), kQuvoOk);
            ASSERT_EQ(s_.RecordType(), m.type);
            ASSERT_EQ(s_.RecordEnd(), m.end);
            const PlainModel pm = ModelPlain(s_.Data(), m.payStart, m.payEnd, m.live);
            const QuvoStream::Plain plain = s_.PlainPayload();
            ASSERT_EQ(Bytes(plain.data, plain.data + plain.size), pm.bytes);
            ASSERT_EQ(plain.end, pm.end);
            a = m.end;
            ++records;
        }
    }
    EXPECT_GT(records, 400u);
}

TEST_P(StreamScan, WindowsFromAFileMatchItsBytesInAnyOrder)
{
    // Windows forward, backward and jumping over a file larger than the read-ahead, then over a
    // second, shorter file through the same stream: every window holds the file's bytes, whatever
    // the read-ahead kept from before. The first file is taken whole, the third is too large for
    // that and is read in pieces.
    std::mt19937 rng(99);
    for (const std::size_t fileSize : {700u * 1024u, 3000u, 1300u * 1024u}) {
        Bytes bytes(fileSize);
        for (auto& b : bytes) b = static_cast<uint8_t>(rng());
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::tmpfile(), &std::fclose);
        ASSERT_TRUE(f);
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f.get()), bytes.size());
        ASSERT_EQ(std::fflush(f.get()), 0);
        s_.SetScan(GetParam());
        s_.SetFile(f.get());
        const auto size = static_cast<int64_t>(fileSize);
        ASSERT_EQ(s_.Init(512, size, 480), kQuvoOk);
        std::vector<std::pair<int64_t, int64_t>> loads;  // (position, length)
        for (int64_t p = 0; p < size; p += size / 7) loads.emplace_back(p, 40000);
        for (int64_t p = size; p > 0; p -= size / 5) loads.emplace_back(p - 1, 512);
        for (int k = 0; k < 40; ++k)
            loads.emplace_back(static_cast<int64_t>(rng() % fileSize), 1 + static_cast<int64_t>(rng() % 200000));
        for (const auto& [pos, len] : loads) {
            SCOPED_TRACE(testing::Message() << fileSize << ": " << len << " at " << pos);
            const bool sentinels = (pos & 1) != 0;
            ASSERT_EQ(s_.Reserve(len + 2), kQuvoOk);
            ASSERT_EQ(s_.LoadWindow(len, pos, sentinels), kQuvoOk);
            const int64_t off = s_.WindowOffset();
            const auto n = static_cast<int64_t>(s_.DataEnd());
            ASSERT_LE(off, pos);
            ASSERT_LE(off + n, size);
            ASSERT_EQ(s_.CurOffset(), pos);
            ASSERT_TRUE(std::equal(s_.Data(), s_.Data() + n, bytes.begin() + off));
            if (sentinels) {
                EXPECT_EQ(s_.Data()[n], 255);
                EXPECT_EQ(s_.Data()[n + 1], 255);
            }
            Touch(s_.Data() + n, QuvoStream::kReadPadding);
        }
        s_.Clear();
    }
}

TEST_P(StreamScan, AWalkBackFromTheEndReadsEveryWindowAsTheFileHoldsIt)
{
    // The reading-record chain is walked back from near the end in small windows after the stream
    // was told so: the first read-ahead then takes what lies before the first window (a file up
    // to 1 MiB whole) instead of what follows it. Every window of the walk, and windows forward
    // afterwards, must hold the file's bytes, for files below, at and above the whole-file size;
    // a file cut short after its size was taken fails to load instead of giving other bytes.
    struct Case {
        std::size_t size;
        std::size_t cutTo;  // the file's size when it is read (size: not cut)
    };
    const Case cases[] = {{3000, 3000},
                          {300 * 1024, 300 * 1024},
                          {700 * 1024, 700 * 1024},
                          {1024 * 1024, 1024 * 1024},
                          {1024 * 1024 + 1, 1024 * 1024 + 1},
                          {1300 * 1024, 1300 * 1024},
                          {700 * 1024, 500 * 1024},
                          {1300 * 1024, 1300 * 1024 - 10}};
    std::mt19937 rng(58);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " bytes, read as " << c.cutTo);
        Bytes bytes(c.size);
        for (auto& b : bytes) b = static_cast<uint8_t>(rng());
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::tmpfile(), &std::fclose);
        ASSERT_TRUE(f);
        ASSERT_EQ(std::fwrite(bytes.data(), 1, c.cutTo, f.get()), c.cutTo);
        ASSERT_EQ(std::fflush(f.get()), 0);
        s_.SetScan(GetParam());
        s_.SetFile(f.get());
        const auto size = static_cast<int64_t>(c.size);
        ASSERT_EQ(s_.Init(16, size, 0), kQuvoOk);
        s_.ExpectBackward();
        std::vector<int64_t> walk;  // window positions: back from the end, then forward
        for (int64_t p = size - 16; p > 0; p -= 1 + static_cast<int64_t>(rng() % 9000)) walk.push_back(p);
        walk.push_back(0);
        for (int64_t p = 0; p + 16 <= size; p += 1 + static_cast<int64_t>(rng() % 60000)) walk.push_back(p);
        bool failed = false;
        for (const int64_t pos : walk) {
            SCOPED_TRACE(testing::Message() << "window at " << pos);
            const int rc = s_.LoadWindow(16, pos, false);
            if (c.cutTo < c.size) {
                // Cut short: the read of the bytes around the first window fails.
                EXPECT_EQ(rc, kQuvoFileError);
                failed = true;
                break;
            }
            ASSERT_EQ(rc, kQuvoOk);
            const int64_t off = s_.WindowOffset();
            const auto n = static_cast<int64_t>(s_.DataEnd());
            ASSERT_EQ(s_.CurOffset(), pos);
            ASSERT_LE(off + n, size);
            ASSERT_TRUE(std::equal(s_.Data(), s_.Data() + n, bytes.begin() + off));
        }
        EXPECT_EQ(failed, c.cutTo < c.size);
        s_.Clear();
    }
}

INSTANTIATE_TEST_SUITE_P(Scanners, StreamScan, ::testing::Values(QuvoStream::Scan::kVector, QuvoStream::Scan::kWord),
    [](const testing::TestParamInfo<QuvoStream::Scan>& i) {
        return std::string(i.param == QuvoStream::Scan::kVector ? "Vector" : "Word");
    });

}  // namespace
