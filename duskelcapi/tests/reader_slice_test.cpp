// Slice reader: opening one history file, reading it by time, messages and batches.
#include "reader/quvo_reader.h"
#include "reader/quvo_file_identity.h"
#include "reader_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

using namespace duskel;
using namespace reader_test;

namespace {

struct Opened {
    QuvoSlice slice;
    QuvoReader reader;
    QuvoItem item;
    QuvoMessageRecord message;
    QuvoBatchItem batch;
};

int Open(Opened& o, const std::string& path, bool values = true, bool messages = false, bool batches = false)
{
    o.slice.path = path;
    int rc = o.reader.OpenAndScan(o.slice, false, nullptr);
    if (rc != kQuvoOk) return rc;
    o.slice.earliest = o.slice.start;
    rc = o.reader.Attach(o.slice);
    if (rc != kQuvoOk) return rc;
    return o.reader.Prepare(&o.item, values, &o.message, &o.batch, messages, batches);
}

// Bytes assembled by hand, without the test writer: a record is its marker, its payload (no
// byte here is 254 or 255) and the checksum 43 + every raw byte before it, escaped when needed.
void PutRecord(std::vector<uint8_t>& file, int tag, const std::vector<uint8_t>& payload)
{
    unsigned sum = 43;
    auto raw = [&](uint8_t b) {
        file.push_back(b);
        sum += b;
    };
    if (tag == 255) {
        raw(255);
    } else {
        raw(254);
        raw(static_cast<uint8_t>(tag));
    }
    for (uint8_t b : payload) {
        ASSERT_LT(b, 254);
        raw(b);
    }
    const uint8_t check = static_cast<uint8_t>(sum & 255);
    if (check >= 254) {
        file.push_back(254);
        file.push_back(static_cast<uint8_t>(check - 2));
    } else {
        file.push_back(check);
    }
}

void PutVar(std::vector<uint8_t>& p, uint32_t v)
{
    while (v >= 128) {
        p.push_back(static_cast<uint8_t>(128 | (v & 127)));
        v >>= 7;
    }
    p.push_back(static_cast<uint8_t>(v));
}

struct HandFile {
    std::vector<uint8_t> bytes;
    int64_t reading = 0;
    int64_t end = 0;
};

// Start 100, time segment 1, one full-float point, ten ticks per second, interval 10: a reading
// record with 1.0 (status bit 0 set), samples 1.5 and 1.0 (bit 0 cleared), and a three-field end
// header at 120 with the given trailing gap. The start header carries no checksum.
HandFile MakeHandFile(uint8_t version, uint32_t trailingGap)
{
    HandFile h;
    auto& f = h.bytes;
    f = {254, 0, 'Q', 'O', 'V', 0, version, 100, 0, 0, 0, 0, 1};
    PutRecord(f, 2, {0, 0, 0, 1, 2, 3, 4, 5, 6, 0, 7, 228, 10});  // history header, base year 2020
    // Segment header of a version 33 file: swversion "", a byte, instrument "A", groupname "",
    // batch "", one point of class 0, intervals 10 and 10, a byte, language, country and tzid "",
    // time zone value 0, the two rule texts "", the time zone flag.
    PutRecord(f, 3, {0, 0, 0, 0, 65, 0, 0, 0, 0, 0, 0, 0, 1, 0, 10, 10, 0,
                        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    std::vector<uint8_t> point = {0, 1, 0};
    point.insert(point.end(), 54, 0);  // two info blocks
    point.push_back(0x04);             // width 4, float, one value
    point.insert(point.end(), 8 + 2 + 8 + 1, 0);
    PutRecord(f, 4, point);
    h.reading = static_cast<int64_t>(f.size());
    std::vector<uint8_t> rd;
    PutVar(rd, static_cast<uint32_t>(h.reading));  // the first block points back to offset 0
    rd.insert(rd.end(), {0, 10, 0, 0x3F, 0x80, 0, 0, 0x01, 0});
    PutRecord(f, 18, rd);
    PutRecord(f, 255, {0x03, 0x40, 0, 0});        // 3F800000 ^ 00400000 = 1.5
    PutRecord(f, 255, {0x0B, 0x40, 0, 0, 0x01});  // back to 1.0, status bit 0 toggled
    h.end = static_cast<int64_t>(f.size());
    std::vector<uint8_t> eh;
    PutVar(eh, static_cast<uint32_t>(h.end - h.reading));
    PutVar(eh, 120);
    PutVar(eh, trailingGap);
    PutRecord(f, 1, eh);
    return h;
}

bool SaveBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

TEST(ReaderSlice, HandAssembledVersion33FileReads)
{
    TempFolder dir;
    const HandFile h = MakeHandFile(33, 5);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(SaveBytes(dir.File("hand33.quvo"), h.bytes));
    Opened o;
    ASSERT_EQ(Open(o, dir.File("hand33.quvo")), kQuvoOk);
    EXPECT_EQ(o.slice.startHeader.version, 33);
    EXPECT_EQ(o.slice.startHeader.timeSegment, 1u);
    EXPECT_EQ(o.slice.start, 100);
    EXPECT_TRUE(o.slice.endHeaderRead);
    EXPECT_EQ(o.slice.endPos, h.end);
    EXPECT_EQ(o.slice.lastReading, h.reading);
    EXPECT_EQ(o.slice.end, 120);
    EXPECT_EQ(o.slice.endHeader.trailingGap, 5);
    EXPECT_EQ(o.slice.lastMessage, 0);
    ASSERT_TRUE(o.reader.HistHeader());
    EXPECT_EQ(o.reader.HistHeader()->baseYear, 2020);
    EXPECT_EQ(o.reader.HistHeader()->identifier[5], 6);
    ASSERT_TRUE(o.reader.GroupDef());
    EXPECT_EQ(o.reader.GroupDef()->seg.instrument, u"A");
    EXPECT_EQ(o.reader.GroupDef()->interval1Ms, 1000);
    ASSERT_EQ(o.reader.GroupDef()->pointCount, 1);

    ASSERT_EQ(o.reader.Rewind(), kQuvoOk);
    EXPECT_EQ(o.item.time, 100);
    EXPECT_EQ(o.item.Value(0, 0).value, 1.0);
    EXPECT_EQ(o.item.points[0].statusBits[0], 1);
    struct Step {
        double time, value;
        int bit0;
    };
    int out = 0;
    for (const Step& st : {Step{110, 1.5, 1}, Step{120, 1.0, 0}}) {
        ASSERT_EQ(o.reader.StepForward(out, 0), kQuvoOk);
        EXPECT_EQ(o.item.time, st.time);
        EXPECT_EQ(o.item.Value(0, 0).value, st.value);
        EXPECT_EQ(o.item.points[0].statusBits[0], st.bit0);
    }
    EXPECT_EQ(o.reader.StepForward(out, 0), kQuvoEndOfData);
    // A backward step gives the time of the sample it undid with the state before that sample.
    ASSERT_EQ(o.reader.StepBackward(out, 0), kQuvoOk);
    EXPECT_EQ(o.item.time, 120);
    EXPECT_EQ(o.item.Value(0, 0).value, 1.5);
    EXPECT_EQ(o.reader.CurrentTime(), 110);
}

TEST(ReaderSlice, SameBytesUnderVersion34NeedAFourthEndHeaderField)
{
    // Under 34 the end header's checksum is read as the message back-offset; with a checksum of
    // 128 or more that varint runs off the end of the file, so the end header is unusable and
    // the end is found by reading.
    HandFile h;
    for (uint32_t gap = 1; gap < 200; ++gap) {
        h = MakeHandFile(34, gap);
        ASSERT_FALSE(HasFatalFailure());
        const uint8_t check = h.bytes.back();
        if (check >= 128 && h.bytes[h.bytes.size() - 2] != 254) break;
    }
    ASSERT_GE(h.bytes.back(), 128);
    TempFolder dir;
    ASSERT_TRUE(SaveBytes(dir.File("hand34.quvo"), h.bytes));
    Opened o;
    ASSERT_EQ(Open(o, dir.File("hand34.quvo")), kQuvoOk);
    EXPECT_FALSE(o.slice.endHeaderRead);
    EXPECT_EQ(o.slice.lastReading, h.reading);
    EXPECT_EQ(o.slice.end, 120);
    EXPECT_EQ(o.slice.endHeader.trailingGap, 10);  // one interval after the last sample
}

TEST(ReaderSlice, ClosedFileReadsForwardAndBackBlockByBlock)
{
    TempFolder dir;
    qw::Writer w = WriteFile(64, 1000, 35, true, 6);
    ASSERT_TRUE(w.Save(dir.File("a.quvo")));
    Opened o;
    ASSERT_EQ(Open(o, dir.File("a.quvo")), kQuvoOk);
    EXPECT_TRUE(o.slice.endHeaderRead);
    EXPECT_EQ(o.slice.start, 1000);
    EXPECT_EQ(o.slice.end, 1000 + 350);
    EXPECT_EQ(o.slice.endHeader.trailingGap, 6);
    EXPECT_EQ(o.reader.BlockCount(), 4u);  // 10 samples per block
    EXPECT_EQ(o.slice.lastReading, w.LastReadingOffset());

    ASSERT_EQ(o.reader.Rewind(), kQuvoOk);
    EXPECT_EQ(o.item.Value(0, 0).value, 0.0);
    std::vector<std::pair<double, double>> seen;
    int out = 0;
    int rc = kQuvoOk;
    while ((rc = o.reader.StepForward(out, 0)) == kQuvoOk) {
        ASSERT_EQ(out, 0);
        seen.push_back({o.item.time, o.item.Value(0, 0).value});
    }
    EXPECT_EQ(rc, kQuvoEndOfData);
    ASSERT_EQ(seen.size(), 35u);
    for (int k = 1; k <= 35; ++k) {
        EXPECT_EQ(seen[static_cast<std::size_t>(k - 1)].first, 1000 + 10.0 * k);
        EXPECT_EQ(seen[static_cast<std::size_t>(k - 1)].second, k);
    }
    EXPECT_EQ(o.item.Value(1, 0).value, 1000.0 + 35 * 0.5);

    // Backward from the end restores each earlier state.
    ASSERT_EQ(o.reader.SeekEnd(), kQuvoOk);
    for (int k = 35; k >= 1; --k) {
        ASSERT_EQ(o.reader.StepBackward(out, 0), kQuvoOk);
        EXPECT_EQ(o.item.time, 1000 + 10.0 * k);
        EXPECT_EQ(o.item.Value(0, 0).value, k - 1);
        EXPECT_EQ(o.item.points[0].statusBits[0], (k - 1) % 3 == 0 ? 1 : 0);
    }
    EXPECT_EQ(o.reader.StepBackward(out, 0), kQuvoAtStart);
}

TEST(ReaderSlice, HalfWrittenLastBlockCountsUpToItsStart)
{
    qw::Writer w = WriteFile(64, 1000, 25, false);
    const int64_t lastBlock = w.LastReadingOffset();
    // Cut inside the last reading record: before its fields decode, and after.
    for (std::size_t cut : {3u, 8u, 15u}) {
        SCOPED_TRACE(cut);
        std::vector<uint8_t> bytes = w.Bytes();
        bytes.resize(static_cast<std::size_t>(lastBlock) + cut);
        TempFolder dir;
        const std::string path = dir.File("truncated_last_block.quvo");
        ASSERT_TRUE(SaveBytes(path, bytes));
        Opened o;
        o.slice.path = path;
        ASSERT_EQ(o.reader.OpenAndScan(o.slice, false, nullptr), kQuvoOk);
        EXPECT_FALSE(o.slice.endHeaderRead);
        EXPECT_EQ(o.slice.fileSize, lastBlock);
        EXPECT_EQ(o.reader.BlockCount(), 2u);
        EXPECT_EQ(o.slice.end, 1000 + 200);            // the last sample of the second block
        EXPECT_EQ(o.slice.endHeader.trailingGap, 10);  // one interval
    }
}

TEST(ReaderSlice, LastReadingRecordCutWhereverItsBytesPassAsAChecksumIsHalfWrittenToo)
{
    // A live file cut inside its last reading record (blocks of ten samples, the
    // third opened after sample 20). Some cuts of these two intervals happen to pass as the
    // record's checksum: with 116 ticks while the leading fields (back-offset, block time,
    // interval, lag) are still incomplete, with 37 inside the state.
    int passedInFields = 0, passedInState = 0;
    for (const uint64_t interval : {10u, 116u, 37u}) {
        qw::Options opt = TwoPoints(64, 1000);
        opt.interval = interval;
        qw::Writer w(opt);
        w.Begin(ValueState(0));
        for (int k = 1; k <= 25; ++k) w.Sample(ValueState(k));
        const std::vector<uint8_t>& whole = w.Bytes();
        const std::vector<int64_t>& readings = w.ReadingOffsets();
        ASSERT_EQ(readings.size(), 3u);
        const auto reading = static_cast<std::size_t>(readings[2]);
        std::vector<uint8_t> fields;
        qw::PutVarint(fields, static_cast<uint64_t>(readings[2] - readings[1]));
        qw::PutVarint(fields, 20 * interval);
        qw::PutVarint(fields, interval);
        qw::PutVarint(fields, 0);
        for (uint8_t b : fields) ASSERT_LT(b, 254);  // written unescaped
        const std::size_t fieldsEnd = reading + 2 + fields.size();
        // The reading record ends where the first sample's marker begins.
        const auto recordEnd = static_cast<std::size_t>(std::find(whole.begin() + static_cast<std::ptrdiff_t>(reading) + 1, whole.end(), 255) - whole.begin());
        const double lastWhole = 1000 + 20.0 * static_cast<double>(interval);
        // From the marker and its tag on (a lone 254 at the end leaves the sample before it
        // unterminated).
        for (std::size_t cut = reading + 2; cut < recordEnd; ++cut) {
            SCOPED_TRACE(::testing::Message() << "interval " << interval << " cut " << cut - reading);
            const std::vector<uint8_t> bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
            if (CutPassesAsChecksum(bytes, reading, cut)) ++(cut - 1 < fieldsEnd ? passedInFields : passedInState);
            TempFolder dir;
            ASSERT_TRUE(SaveBytes(dir.File("live.quvo"), bytes));
            Opened o;
            o.slice.path = dir.File("live.quvo");
            ASSERT_EQ(o.reader.OpenAndScan(o.slice, false, nullptr), kQuvoOk);
            EXPECT_FALSE(o.slice.endHeaderRead);
            EXPECT_EQ(o.slice.fileSize, static_cast<int64_t>(reading));
            EXPECT_EQ(o.reader.BlockCount(), 2u);
            EXPECT_EQ(o.slice.start, 1000);
            EXPECT_EQ(o.slice.end, lastWhole);
            EXPECT_EQ(o.slice.endHeader.trailingGap, static_cast<double>(interval));
            // Read from its end back to its start.
            ASSERT_EQ(Open(o, o.slice.path), kQuvoOk);
            ASSERT_EQ(o.reader.SeekEnd(), kQuvoOk);
            EXPECT_EQ(o.reader.CurrentTime(), lastWhole);
            EXPECT_EQ(o.item.Value(0, 0).value, 20);
            int out = 0;
            int steps = 0;
            while (o.reader.StepBackward(out, 0) == kQuvoOk) ++steps;
            EXPECT_EQ(steps, 20);
            if (HasFailure()) return;
        }
    }
    EXPECT_GT(passedInFields, 0);
    EXPECT_GT(passedInState, 0);
}

TEST(ReaderSlice, LiveFileEndsAtItsLastSample)
{
    TempFolder dir;
    qw::Writer w = WriteFile(64, 500, 13, false);
    ASSERT_TRUE(w.Save(dir.File("live.quvo")));
    Opened o;
    ASSERT_EQ(Open(o, dir.File("live.quvo")), kQuvoOk);
    EXPECT_FALSE(o.slice.endHeaderRead);
    EXPECT_EQ(o.slice.end, 500 + 130);
}

TEST(ReaderSlice, APauseAtANewBlockReadsTheSameForwardBackwardAndBySeeking)
{
    // Blocks opened by hand, with a pause before their first sample and a lag; the writer's own
    // times of its samples are the one time line every way of reading must give.
    struct Case {
        uint64_t jump, lag;
    };
    for (const Case& c : {Case{100, 0}, Case{100, 7}, Case{0, 3}, Case{35, 40}}) {
        SCOPED_TRACE(::testing::Message() << "jump " << c.jump << " lag " << c.lag);
        qw::Writer w(TwoPoints(64, 1000));
        w.Begin(ValueState(0));
        std::vector<double> times;
        for (int k = 1; k <= 25; ++k) {
            if (k == 4 || k == 16) w.NewBlock(c.jump, c.lag);
            w.Sample(ValueState(k));
            times.push_back(static_cast<double>(w.AbsTime()));
        }
        EXPECT_EQ(times[3] - times[2], 10.0 + static_cast<double>(c.jump));
        w.Finish();
        TempFolder dir;
        ASSERT_TRUE(w.Save(dir.File("pause.quvo")));
        Opened o;
        ASSERT_EQ(Open(o, dir.File("pause.quvo")), kQuvoOk);
        EXPECT_EQ(o.slice.end, times.back());

        ASSERT_EQ(o.reader.Rewind(), kQuvoOk);
        std::vector<double> forward;
        int out = 0;
        while (o.reader.StepForward(out, 0) == kQuvoOk) forward.push_back(o.item.time);
        EXPECT_EQ(forward, times);

        ASSERT_EQ(o.reader.SeekEnd(), kQuvoOk);
        std::vector<double> backward;
        while (o.reader.StepBackward(out, 0) == kQuvoOk) backward.insert(backward.begin(), o.item.time);
        EXPECT_EQ(backward, times);

        // At a sample's time its state; just before it the state of the sample before.
        for (std::size_t k = 0; k < times.size(); ++k) {
            SCOPED_TRACE(k);
            ASSERT_EQ(o.reader.SeekTime(times[k]), kQuvoOk);
            EXPECT_EQ(o.item.Value(0, 0).value, static_cast<double>(k + 1));
            EXPECT_EQ(o.reader.CurrentTime(), times[k]);
            ASSERT_EQ(o.reader.SeekTime(times[k] - 1), kQuvoOk);
            EXPECT_EQ(o.item.Value(0, 0).value, static_cast<double>(k));
        }
        if (HasFailure()) return;
    }
}

TEST(ReaderSlice, EndTimeBeforeStartMeansNoEndHeader)
{
    TempFolder dir;
    qw::Writer w = WriteFile(64, 1000, 5, false);
    w.FinishAt(999, 0, 0);
    ASSERT_TRUE(w.Save(dir.File("b.quvo")));
    Opened o;
    ASSERT_EQ(Open(o, dir.File("b.quvo")), kQuvoOk);
    EXPECT_FALSE(o.slice.endHeaderRead);
    EXPECT_EQ(o.slice.end, 1050);  // found by reading
}

// A closed file whose last reading lies after its end header's time (a start time that moved, as
// no checksum covers it) cannot be trusted with any of its times: damaged. The recorder may close
// a file any time after its last reading (paused before the file's end, it closes it when it goes
// on or is stopped), never before it.
TEST(ReaderSlice, AnEndHeaderThatDisagreesWithTheLastReadingIsDamage)
{
    // Sample k is at 1000 + 10k, ten to a block; the last (k = 60) at 1600.
    struct Case {
        std::int64_t endFromLast;
        int rc;
    } const cases[] = {{0, kQuvoOk}, {9, kQuvoOk}, {10, kQuvoOk}, {600, kQuvoOk},
                       {-1, kQuvoMalformed}, {-600, kQuvoMalformed}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.endFromLast);
        TempFolder dir;
        qw::Writer w = WriteFile(64, 1000, 60, false);
        w.FinishAt(static_cast<uint64_t>(static_cast<std::int64_t>(w.AbsTime()) + c.endFromLast), 0, 0);
        ASSERT_TRUE(w.Save(dir.File("e.quvo")));
        Opened o;
        EXPECT_EQ(Open(o, dir.File("e.quvo")), c.rc);
    }
}

TEST(ReaderSlice, SeekTimeLandsInTheRightBlock)
{
    TempFolder dir;
    qw::Writer w = WriteFile(64, 0, 40, true);
    ASSERT_TRUE(w.Save(dir.File("c.quvo")));
    Opened o;
    ASSERT_EQ(Open(o, dir.File("c.quvo")), kQuvoOk);
    ASSERT_EQ(o.reader.BlockCount(), 4u);
    // Sample k is at 10k. 173 is in the second block, nearer to its later block start (200)? no:
    // blocks start at 0, 100, 200, 300.
    struct Case {
        double t;
        double value;
    };
    for (const Case& c : {Case{173, 17}, Case{199, 19}, Case{250, 25}, Case{251, 25}, Case{100, 10}, Case{395, 39},
             Case{5, 0}}) {
        SCOPED_TRACE(c.t);
        ASSERT_EQ(o.reader.SeekTime(c.t), kQuvoOk);
        EXPECT_EQ(o.item.Value(0, 0).value, c.value);
        EXPECT_LE(o.reader.CurrentTime(), c.t);
        EXPECT_GT(o.reader.CurrentTime() + 10, c.t);
    }
}

TEST(ReaderSlice, Version33HasNoMessages)
{
    TempFolder dir;
    qw::Writer w(TwoPoints(33, 0));
    w.Begin(ValueState(0));
    w.Message({1, 2, 3});
    w.Sample(ValueState(1));
    w.Finish();
    ASSERT_TRUE(w.Save(dir.File("v33.quvo")));
    Opened o;
    ASSERT_EQ(Open(o, dir.File("v33.quvo"), false, true), kQuvoOk);
    EXPECT_EQ(o.slice.lastMessage, 0);
    int out = 0;
    EXPECT_EQ(o.reader.NextMessageBackward(0, out), kQuvoAtStart);
}

TEST(ReaderSlice, MessagesNewestFirstWithCategoryFilter)
{
    TempFolder dir;
    qw::Writer w(TwoPoints(64, 0));
    w.Begin(ValueState(0));
    w.Message({1}, 1);
    w.Sample(ValueState(1));
    w.Message({2}, 2);
    w.Sample(ValueState(2));
    w.Message({3}, 1);
    w.MessagePointer();
    w.Sample(ValueState(3));
    ASSERT_TRUE(w.Save(dir.File("m.quvo")));  // live: found through the message pointer
    Opened o;
    ASSERT_EQ(Open(o, dir.File("m.quvo"), false, true), kQuvoOk);
    ASSERT_NE(o.slice.lastMessage, 0);
    o.reader.SetCategoryFilter(1);
    ASSERT_EQ(o.reader.Rewind(), kQuvoOk);
    o.reader.SeekTime(kTicksUnsetEnd);  // every message is at or before the target
    std::vector<uint8_t> got;
    int out = 0;
    int rc;
    while ((rc = o.reader.NextMessageBackward(0, out)) == kQuvoOk) {
        if (out == 3) got.push_back(o.message.raw.at(0));
    }
    EXPECT_EQ(rc, kQuvoAtStart);
    EXPECT_EQ(got, (std::vector<uint8_t>{3, 1}));  // 2 skipped by the filter
}

TEST(ReaderSlice, Version63FindsBatchesByScanning)
{
    TempFolder dir;
    for (int version : {63, 64}) {
        SCOPED_TRACE(version);
        qw::Writer w(TwoPoints(version, 0));
        w.BatchRecord(1, 0, 0, u"open", {});
        w.Begin(ValueState(0));
        w.Sample(ValueState(1));
        w.BatchStart(10, u"a", {{u"k", u"v"}});
        w.Sample(ValueState(2));
        w.BatchPhase(20, 1, u"p", u"b");
        w.Sample(ValueState(3));
        w.BatchEnd(30, u"c");
        for (int k = 4; k < 30; ++k) w.Sample(ValueState(k));  // several blocks
        w.Finish();
        const std::string path = dir.File("v" + std::to_string(version) + ".quvo");
        ASSERT_TRUE(w.Save(path));
        Opened o;
        ASSERT_EQ(Open(o, path, false, false, true), kQuvoOk);
        ASSERT_EQ(o.reader.SeekTime(kTicksUnsetEnd), kQuvoOk);
        std::vector<int> types;
        int out = 0;
        int rc;
        while ((rc = o.reader.NextBatchBackward(out, 0)) == kQuvoOk) types.push_back(o.batch.recordType);
        EXPECT_EQ(rc, kQuvoAtStart);
        // Every batch record of the file, the opening 284 in the head stretch included: the
        // chain of back-offsets where there is one, a scan back from a record without one.
        EXPECT_EQ(types, (std::vector<int>{283, 286, 282, 284}));
    }
}

TEST(ReaderSlice, ZeroBackOffsetIsMalformedNotALoop)
{
    TempFolder dir;
    qw::Writer w = WriteFile(64, 0, 5, false);
    // A reading record whose back-offset is 0, then the file ends.
    std::vector<uint8_t> p;
    qw::PutVarint(p, 0);
    qw::PutVarint(p, 60);
    qw::PutVarint(p, 10);
    qw::PutVarint(p, 0);
    for (int i = 0; i < 12; ++i) p.push_back(0);
    w.Raw(qw::Writer::Record(274, p));
    ASSERT_TRUE(w.Save(dir.File("z.quvo")));
    Opened o;
    o.slice.path = dir.File("z.quvo");
    EXPECT_EQ(o.reader.OpenAndScan(o.slice, false, nullptr), kQuvoMalformed);

    // An end header pointing at a message record instead of a reading record.
    qw::Writer v = WriteFile(64, 0, 5, false);
    v.Message({1});
    const int64_t msg = v.LastRecordOffset();
    std::vector<uint8_t> e;
    qw::PutVarint(e, static_cast<uint64_t>(static_cast<int64_t>(v.Bytes().size()) - msg));
    qw::PutVarint(e, 50);
    qw::PutVarint(e, 0);
    qw::PutVarint(e, 0);
    e.push_back(0);
    qw::PutVarint(e, 0);
    v.Raw(qw::Writer::Record(257, e));
    ASSERT_TRUE(v.Save(dir.File("y.quvo")));
    Opened o2;
    o2.slice.path = dir.File("y.quvo");
    EXPECT_EQ(o2.reader.OpenAndScan(o2.slice, false, nullptr), kQuvoMalformed);
}

TEST(ReaderSlice, MissingFileAndEmptyFile)
{
    TempFolder dir;
    Opened o;
    o.slice.path = dir.File("none.quvo");
    EXPECT_EQ(o.reader.OpenAndScan(o.slice, false, nullptr), kQuvoFileError);
    qw::Writer w(TwoPoints(64, 0));  // definitions, no reading record
    ASSERT_TRUE(w.Save(dir.File("e.quvo")));
    Opened e;
    e.slice.path = dir.File("e.quvo");
    EXPECT_EQ(e.reader.OpenAndScan(e.slice, false, nullptr), kQuvoEndOfData);
}

// An index that knows one file's headers: the slice is filled without opening the file.
class FakeCache : public QuvoHeaderCache {
public:
    QuvoStartHeader start;
    QuvoEndHeader end;
    QuvoHistHeader hist;
    QuvoGroupDef def;
    int stores = 0;
    int64_t identity = kFileIdentityFloor + 7;  // of the file as the known headers were kept
    int64_t GetFileId(const std::string& path) override { return path.find("known") != std::string::npos ? 7 : -1; }
    bool LoadFileHeaders(int64_t id, QuvoStartHeader& s, int64_t& endPos, int64_t& lastReading, QuvoEndHeader& e,
        int64_t asNow) override
    {
        if (id != 7 || asNow != identity) return false;
        s = start;
        e = end;
        endPos = 500;
        lastReading = 300;
        return true;
    }
    bool LoadHistoryHeader(int64_t, QuvoHistHeader& h) override
    {
        h = hist;
        return true;
    }
    bool LoadSegmentHeader(int64_t, QuvoGroupDef& d) override
    {
        d = def;
        return true;
    }
    bool StoreStartHeader(int64_t, const QuvoStartHeader&) override { return ++stores > 0; }
    bool StoreEndHeader(int64_t, int64_t, int64_t, const QuvoEndHeader&, int64_t) override { return ++stores > 0; }
    bool StoreHistoryHeader(int64_t, const QuvoHistHeader&) override { return ++stores > 0; }
    bool StoreSegmentHeader(int64_t, const QuvoGroupDef&) override { return ++stores > 0; }
};

TEST(ReaderSlice, HeadersFromTheIndexOpenNoFile)
{
    FakeCache cache;
    cache.start.version = 64;
    cache.start.startTix = 100;
    cache.end.endTime = 900;
    cache.end.messageBackOffset = 50;
    cache.hist.ticksPerSecond = 10;
    cache.def.pointCount = 0;
    QuvoSlice slice;
    slice.path = "/no/such/folder/known.quvo";
    slice.identity = cache.identity;
    QuvoReader reader;
    ASSERT_EQ(reader.OpenAndScan(slice, false, &cache), kQuvoOk);
    EXPECT_EQ(slice.start, 100);
    EXPECT_EQ(slice.end, 900);
    EXPECT_EQ(slice.lastMessage, 450);
    EXPECT_TRUE(slice.endHeaderRead);
    ASSERT_TRUE(reader.GroupDef());
    EXPECT_EQ(reader.HistHeader()->ticksPerSecond, 10);

    // A file the index does not know is parsed and its headers stored.
    TempFolder dir;
    qw::Writer w = WriteFile(64, 0, 3, true);
    ASSERT_TRUE(w.Save(dir.File("known2.quvo")));
    QuvoSlice s2;
    s2.path = dir.File("known2.quvo");
    cache.start.startTix = 5000;
    cache.end.endTime = 1;  // the index row is stale: start after end
    QuvoReader r2;
    ASSERT_EQ(r2.OpenAndScan(s2, false, &cache), kQuvoOk);
    EXPECT_EQ(s2.start, 0);
    EXPECT_EQ(cache.stores, 4);
}

// A worn bit anywhere in a closed file's end header leaves its checksum unfit and none of its
// fields to be trusted: an end time moved hours on reads as well as the true one, and would lay
// the next file over this one. The file is read as one its recorder did not close, to its last
// reading, and the index keeps no end header for it.
TEST(ReaderSlice, AnEndHeaderWhoseChecksumFailsIsReadAsNoEndHeader)
{
    qw::Writer w = WriteFile(64, 1000, 25, false);
    w.Finish(6, 3);
    const std::vector<uint8_t> intact = w.Bytes();
    const auto header = static_cast<std::size_t>(w.LastRecordOffset());
    ASSERT_EQ(intact[header], 254);
    ASSERT_EQ(intact[header + 1], 1);
    // Every byte after the marker, the checksum the last, with one bit flipped; the intact file
    // first. A byte that is, or would become, an escape or a marker is left alone.
    std::vector<std::size_t> flips{0};
    for (std::size_t i = header + 2; i < intact.size(); ++i)
        if (intact[i] < 252 && (intact[i] ^ 0x10) < 252) flips.push_back(i);
    ASSERT_GE(flips.size(), 8u);
    for (const std::size_t at : flips) {
        SCOPED_TRACE(at);
        std::vector<uint8_t> bytes = intact;
        if (at != 0) bytes[at] ^= 0x10;
        TempFolder dir;
        ASSERT_TRUE(SaveBytes(dir.File("known.quvo"), bytes));
        FakeCache cache;
        QuvoSlice slice;
        slice.path = dir.File("known.quvo");
        QuvoReader reader;
        ASSERT_EQ(reader.OpenAndScan(slice, false, &cache), kQuvoOk);
        EXPECT_EQ(slice.endHeaderRead, at == 0);
        EXPECT_EQ(slice.end, 1250);
        EXPECT_EQ(slice.lastReading, w.LastReadingOffset());
        // The start, history and segment headers, and the end header only when it is whole.
        EXPECT_EQ(cache.stores, at == 0 ? 4 : 3);
        // Its readings read through both ways, the worn header passed over as the data's end.
        Opened o;
        ASSERT_EQ(Open(o, dir.File("known.quvo")), kQuvoOk);
        ASSERT_EQ(o.reader.Rewind(), kQuvoOk);
        int out = 0;
        int forward = 0;
        while (o.reader.StepForward(out, 0) == kQuvoOk) ++forward;
        EXPECT_EQ(forward, 25);
        EXPECT_EQ(o.item.time, 1250);
        ASSERT_EQ(o.reader.SeekEnd(), kQuvoOk);
        ASSERT_EQ(o.reader.StepBackward(out, 0), kQuvoOk);
        EXPECT_EQ(o.item.time, 1250);
        EXPECT_EQ(o.item.Value(0, 0).value, 24);
    }
}

TEST(ReaderSlice, LimitStopsAStepWithoutConsumingIt)
{
    TempFolder dir;
    ASSERT_TRUE(WriteFile(64, 0, 5, true).Save(dir.File("l.quvo")));
    Opened o;
    ASSERT_EQ(Open(o, dir.File("l.quvo")), kQuvoOk);
    ASSERT_EQ(o.reader.Rewind(), kQuvoOk);
    int out = -1;
    ASSERT_EQ(o.reader.StepForward(out, 5), kQuvoOk);  // the next sample is at 10
    EXPECT_EQ(out, 1);
    ASSERT_EQ(o.reader.StepForward(out, 10), kQuvoOk);
    EXPECT_EQ(out, 0);
    EXPECT_EQ(o.item.time, 10);
    EXPECT_EQ(o.item.Value(0, 0).value, 1);
    ASSERT_EQ(o.reader.StepBackward(out, 10), kQuvoOk);  // at or below the limit: stop
    EXPECT_EQ(out, 1);
    ASSERT_EQ(o.reader.StepBackward(out, 0), kQuvoOk);
    EXPECT_EQ(out, 0);
    EXPECT_EQ(o.item.Value(0, 0).value, 0);
}

TEST(ReaderSlice, MessageIsAnItemOnlyWhenWanted)
{
    TempFolder dir;
    qw::Writer w(TwoPoints(64, 0));
    w.Begin(ValueState(0));
    w.Sample(ValueState(1));
    w.MessageAt(15, {5, 6}, 9);
    w.Sample(ValueState(2));
    w.Finish();
    ASSERT_TRUE(w.Save(dir.File("mi.quvo")));
    for (bool wanted : {true, false}) {
        SCOPED_TRACE(wanted);
        Opened o;
        ASSERT_EQ(Open(o, dir.File("mi.quvo"), true, wanted), kQuvoOk);
        ASSERT_EQ(o.reader.Rewind(), kQuvoOk);
        int out = 0;
        ASSERT_EQ(o.reader.StepForward(out, 0), kQuvoOk);
        EXPECT_EQ(o.item.time, 10);
        ASSERT_EQ(o.reader.StepForward(out, 0), kQuvoOk);
        if (wanted) {
            EXPECT_EQ(o.item.messageCount, 1);
            EXPECT_EQ(o.item.time, 15);
            EXPECT_EQ(o.item.messages.front().raw, (std::vector<uint8_t>{5, 6}));
            EXPECT_EQ(o.item.messages.front().category, 9);
            ASSERT_EQ(o.reader.StepForward(out, 0), kQuvoOk);
        }
        EXPECT_EQ(o.item.messageCount, 0);
        EXPECT_EQ(o.item.time, 20);
        EXPECT_EQ(o.item.Value(0, 0).value, 2);
        EXPECT_EQ(o.reader.StepForward(out, 0), kQuvoEndOfData);
    }
}

TEST(ReaderSlice, BreakAndIntervalChangesWhileReading)
{
    TempFolder dir;
    qw::Writer w(TwoPoints(64, 0));
    w.Begin(ValueState(0));
    w.Sample(ValueState(1));
    w.SetInterval(30);
    w.Break();
    w.Sample(ValueState(2));
    w.SetInterval(5);
    w.Sample(ValueState(3));
    w.Finish();
    ASSERT_TRUE(w.Save(dir.File("i.quvo")));
    Opened o;
    ASSERT_EQ(Open(o, dir.File("i.quvo")), kQuvoOk);
    ASSERT_EQ(o.reader.Rewind(), kQuvoOk);
    int out = 0;
    std::vector<double> times;
    std::vector<int> breaks;
    while (o.reader.StepForward(out, 0) == kQuvoOk) {
        times.push_back(o.item.time);
        breaks.push_back(o.item.breakFlag);
        o.item.breakFlag = 0;
    }
    EXPECT_EQ(times, (std::vector<double>{10, 40, 45}));
    EXPECT_EQ(breaks, (std::vector<int>{0, 1, 0}));
    times.clear();
    while (o.reader.StepBackward(out, 0) == kQuvoOk) times.push_back(o.reader.CurrentTime());
    EXPECT_EQ(times, (std::vector<double>{40, 10, 0}));
}

TEST(ReaderSlice, ScanningForBatchesStartsAfterTheLastWholeRecord)
{
    // A version 63 file still being written, ending inside a sample.
    qw::Writer w(TwoPoints(63, 0));
    w.Begin(ValueState(0));
    w.Sample(ValueState(1));
    w.BatchStart(10, u"a", {});
    w.Sample(ValueState(2));
    w.BatchEnd(20, u"b");
    w.Sample(ValueState(3));
    std::vector<uint8_t> bytes = w.Bytes();
    bytes.pop_back();  // the last sample's checksum
    TempFolder dir;
    const std::string path = dir.File("live_cut_sample.quvo");
    ASSERT_TRUE(SaveBytes(path, bytes));
    Opened o;
    o.slice.path = path;
    ASSERT_EQ(o.reader.OpenAndScan(o.slice, false, nullptr), kQuvoOk);
    EXPECT_EQ(o.slice.end, 20);
    o.slice.earliest = o.slice.start;
    ASSERT_EQ(o.reader.Attach(o.slice), kQuvoOk);
    ASSERT_EQ(o.reader.Prepare(&o.item, false, &o.message, &o.batch, false, true), kQuvoOk);
    ASSERT_EQ(o.reader.SeekTime(kTicksUnsetEnd), kQuvoOk);
    std::vector<int> types;
    int out = 0;
    int rc;
    while ((rc = o.reader.NextBatchBackward(out, 0)) == kQuvoOk) types.push_back(o.batch.recordType);
    EXPECT_EQ(rc, kQuvoAtStart);
    EXPECT_EQ(types, (std::vector<int>{283, 282}));
}

}  // namespace

namespace {

TEST(ReaderSlice, BackOffsetsThatDoNotMoveBackAreMalformed)
{
    TempFolder dir;
    // A message pointer holding 0 would point at itself.
    qw::Writer w = WriteFile(64, 0, 3, false);
    std::vector<uint8_t> p;
    qw::PutVarint(p, 0);
    w.Raw(qw::Writer::Record(285, p));
    w.Sample(ValueState(4));
    ASSERT_TRUE(w.Save(dir.File("ptr0.quvo")));
    Opened o;
    o.slice.path = dir.File("ptr0.quvo");
    EXPECT_EQ(o.reader.OpenAndScan(o.slice, false, nullptr), kQuvoMalformed);

    // A message whose back-offset equals its own offset lands on the start header.
    qw::Writer v = WriteFile(64, 0, 3, false);
    const auto here = static_cast<uint64_t>(v.Bytes().size());
    std::vector<uint8_t> m;
    qw::PutVarint(m, 30);
    qw::PutVarint(m, 1);
    m.push_back(42);
    qw::PutVarint(m, here);
    qw::PutVarint(m, 1);
    v.Raw(qw::Writer::Record(280, m));
    v.Sample(ValueState(4));
    ASSERT_TRUE(v.Save(dir.File("self.quvo")));
    Opened q;
    ASSERT_EQ(Open(q, dir.File("self.quvo"), false, true), kQuvoOk);
    ASSERT_EQ(q.slice.lastMessage, static_cast<int64_t>(here));
    ASSERT_EQ(q.reader.SeekTime(kTicksUnsetEnd), kQuvoOk);
    int out = 0;
    EXPECT_EQ(q.reader.NextMessageBackward(0, out), kQuvoMalformed);
}

TEST(ReaderSlice, BatchReadWithoutABatchItemIsNotRead)
{
    TempFolder dir;
    qw::Writer w(TwoPoints(64, 0));
    w.Begin(ValueState(0));
    w.BatchStart(0, u"a", {});
    w.Sample(ValueState(1));
    w.Finish();
    ASSERT_TRUE(w.Save(dir.File("nb.quvo")));
    Opened o;
    o.slice.path = dir.File("nb.quvo");
    ASSERT_EQ(o.reader.OpenAndScan(o.slice, false, nullptr), kQuvoOk);
    o.slice.earliest = o.slice.start;
    ASSERT_EQ(o.reader.Attach(o.slice), kQuvoOk);
    ASSERT_EQ(o.reader.Prepare(nullptr, false, nullptr, nullptr, false, true), kQuvoOk);
    ASSERT_EQ(o.reader.SeekTime(kTicksUnsetEnd), kQuvoOk);
    int out = 0;
    EXPECT_EQ(o.reader.NextBatchBackward(out, 0), kQuvoNoRead);
}

TEST(ReaderSlice, BatchRecordTimesCountFromTheSliceNotTheGapTimes)
{
    TempFolder dir;
    qw::Writer w(TwoPoints(64, 1000));
    w.Begin(ValueState(0));
    w.Sample(ValueState(1));
    w.BatchStart(10, u"a", {});
    w.BatchRecord(0, 20, 3, u"b", {});
    w.BatchEnd(30, u"c");
    w.Sample(ValueState(2));
    w.Finish();
    ASSERT_TRUE(w.Save(dir.File("gap.quvo")));
    QuvoSlice slice;
    slice.path = dir.File("gap.quvo");
    QuvoReader reader(true);  // times with the real gaps put back
    ASSERT_EQ(reader.OpenAndScan(slice, false, nullptr), kQuvoOk);
    slice.earliest = slice.start;
    slice.gapTotal = 100;
    QuvoBatchItem batch;
    ASSERT_EQ(reader.Attach(slice), kQuvoOk);
    ASSERT_EQ(reader.Prepare(nullptr, false, nullptr, &batch, false, true), kQuvoOk);
    ASSERT_EQ(reader.SeekTime(kTicksUnsetEnd), kQuvoOk);
    std::vector<std::pair<int, double>> got;
    int out = 0;
    int rc;
    while ((rc = reader.NextBatchBackward(out, 0)) == kQuvoOk) got.push_back({batch.recordType, batch.time});
    EXPECT_EQ(rc, kQuvoAtStart);
    // 283 from the reported start (1000 + 100); 284 with the start flag clear from the slice's
    // own start, which puts it before the 282 it follows in the file: the records come newest
    // first by time, as the index gives them.
    EXPECT_EQ(got, (std::vector<std::pair<int, double>>{{283, 1130}, {282, 1110}, {284, 1020}}));
}

TEST(ReaderSlice, LiveEndTrailingGapKeepsTheEndWithGapOneIntervalAfterTheLastSample)
{
    // The last record read sets the end; the gap is interval - (end - last sample), raised by
    // whole intervals only when negative.
    struct Case {
        int messageAfter;  // ticks after the last sample; 0 none
        double end, gap;
    };
    for (const Case& c : {Case{0, 50, 10}, Case{25, 75, 5}, Case{10, 60, 0}, Case{-5, 45, 15}, Case{40, 90, 10}}) {
        SCOPED_TRACE(c.messageAfter);
        qw::Writer w = WriteFile(64, 0, 5, false);
        if (c.messageAfter != 0) w.MessageAt(static_cast<uint64_t>(50 + c.messageAfter), {1});
        TempFolder dir;
        ASSERT_TRUE(w.Save(dir.File("live.quvo")));
        Opened o;
        o.slice.path = dir.File("live.quvo");
        ASSERT_EQ(o.reader.OpenAndScan(o.slice, false, nullptr), kQuvoOk);
        EXPECT_FALSE(o.slice.endHeaderRead);
        EXPECT_EQ(o.slice.end, c.end);
        EXPECT_EQ(o.slice.endHeader.trailingGap, c.gap);
    }
}

}  // namespace
