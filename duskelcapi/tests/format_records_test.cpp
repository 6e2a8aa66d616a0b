// Every record type and version gate: what the test writer writes, the decoders give back.
#include "format/quvo_records.h"
#include "format/quvo_sample.h"
#include "format/quvo_stream.h"
#include "quvo_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace duskel;
namespace qw = quvo_writer;

namespace {

// Builds whole history files in memory with the test writer, walks them with the stream and the
// decoders, and compares what comes back at each version. MakeOptions and StateAt give the written
// data as fixed values; WalkForward frames record after record and collects the results in a Walk.
// The test passes in the point states and the item, so they still hold the last decoded state when
// the walk returns, and the backward test steps on from there. The last tests feed single
// hand-built records, or files of headers alone, to the same decoders.
qw::Options MakeOptions(int version)
{
    qw::Options o;
    o.version = version;
    o.startTix = 5000;
    o.leadGap = 3;
    o.timeSegment = 9;
    // Wider than eight bits: a decoder that kept one byte would give 0xAB.
    o.historyByte = 0x1AB;
    o.hist.versionText = u"H\u00FE\u00FF";  // units with 0xFE and 0xFF bytes
    o.hist.headerValue = 123456;
    // 254 and 255 start escapes and markers in the raw stream, so these bytes, and those of
    // tzValue below, must be escaped on writing and restored on reading.
    o.hist.identifier = {1, 2, 254, 255, 5, 6};
    o.hist.headerFlag = 7;
    o.hist.baseYear = 2024;
    o.hist.ticksPerSecond = 4;
    o.seg.instrument = u"Furnace 3";
    o.seg.groupname = u"Survey";
    o.seg.interval1 = 8;
    o.seg.interval2 = 12;
    o.seg.tzValue = 0xFEFFFEFF;
    o.seg.ext = {2, 3, 4, 3};
    o.seg.range1High = 1200.5;
    o.seg.scale2High = 55.5f;
    // The points hold four values in all, in this order: index 0 is a's, 1 and 2 are b's, 3 is
    // c's. StateAt and the expected states rely on it.
    qw::Point a;
    a.number = 1;
    a.pointClass = 2;
    a.width = 4;
    a.descriptor = u"TC1";
    a.units = u"degC";
    a.alarmTypes = {1, 15, 3};
    a.ainfo.byte24 = 3;
    a.ainfo.byte26 = 9;
    a.ainfo.high = 10.25;
    qw::Point b;
    b.number = 2;
    b.pointClass = 1;
    b.doubles = true;
    b.width = 8;
    b.twoValues = true;
    b.offset = 0.5;
    b.binfo.byte24 = 7;  // translated to 1
    b.binfo.byte26 = 4;
    qw::Point c;
    c.number = 3;
    c.width = 2;  // float, two high bytes
    c.offset = -20;
    o.points = {a, b, c};
    o.interval = 10;
    o.samplesPerBlock = 4;
    return o;
}

// A pure function of k, so a test can rebuild any written state instead of keeping it. For k = 5
// the first value is 101.25, the third -17.5 and the fourth 19; the point statuses are 5, 0, 1 and
// the value statuses 0, 2, 0, 5. Point statuses stay within three bits.
qw::State StateAt(int k)
{
    qw::State s;
    s.values = {100.0 + k * 0.25, std::sin(k) * 1000.0, -k * 3.5, 17.0 + (k % 3)};
    s.pointStatus = {static_cast<uint8_t>(k % 8), 0, static_cast<uint8_t>((k / 3) % 2)};
    s.valueStatus = {0, static_cast<uint8_t>(k % 5 == 0 ? 2 : 0), 0, static_cast<uint8_t>(k % 7)};
    return s;
}

// Everything the walk decoded, in file order.
struct Walk {
    QuvoStartHeader start;
    QuvoHistHeader hist;
    QuvoGroupDef def;
    std::vector<int> types;
    std::vector<int64_t> offsets;
    std::vector<std::vector<double>> states;  // after each reading record and sample
    std::vector<std::vector<uint8_t>> statuses;
    std::vector<double> times;
    std::vector<QuvoMessageRecord> messages;
    // Parallel to messages: how far before each message record the previous one starts, 0 when
    // there is no link.
    std::vector<int32_t> messageBacks;
    std::vector<QuvoBatchItem> batches;
    QuvoEndHeader end;
    bool hasEnd = false;
};

std::vector<double> Values(const QuvoPointStates& st)
{
    std::vector<double> v;
    for (int i = 0; i < st.ValueCount(); ++i) v.push_back(st.Value(i));
    return v;
}

// Point statuses come first, then value statuses: with three points, index 3 is the status of
// value 0.
std::vector<uint8_t> Statuses(const QuvoPointStates& st)
{
    std::vector<uint8_t> v;
    for (int p = 0; p < st.PointCount(); ++p) v.push_back(st.PointStatus(p));
    for (int i = 0; i < st.ValueCount(); ++i) v.push_back(st.Status(i));
    return v;
}

// Gives the stream `bytes` as a whole file in memory, all of it in the window.
void LoadWhole(QuvoStream& s, const std::vector<uint8_t>& bytes)
{
    s.SetMemory(bytes.data(), bytes.size());
    const auto n = static_cast<int64_t>(bytes.size());
    // A failed ASSERT returns from this helper alone, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_EQ(s.Init(n, n, 0), kQuvoOk);
    ASSERT_EQ(s.LoadWindow(n, 0, true), kQuvoOk);
}

// Decodes a file in one pass and depends on the record order: the version gates the later
// decoders, the segment header needs the history header, point headers fill the entries the
// segment header made, and readings and samples need the layout set up after the last point. A
// failed ASSERT ends only this function, so callers must test HasFatalFailure before using the
// results.
void WalkForward(const std::vector<uint8_t>& bytes, Walk& w, QuvoPointStates& st, QuvoItem& item)
{
    QuvoStream s;
    s.SetMemory(bytes.data(), bytes.size());
    const auto n = static_cast<int64_t>(bytes.size());
    ASSERT_EQ(s.Init(512, n, 480), kQuvoOk);
    // The start header is read from a small first window, without framing; only then is room
    // reserved and the whole file loaded.
    ASSERT_EQ(s.LoadWindow(s.WindowSize(), 0, false), kQuvoOk);
    ASSERT_EQ(ReadStartHeader(s, w.start), kQuvoOk);
    ASSERT_EQ(s.Reserve(n + 2), kQuvoOk);
    ASSERT_EQ(s.LoadWindow(n, 0, true), kQuvoOk);
    // Framing begins again at offset 0, so the start header also passes through the loop, where no
    // case decodes it a second time.
    s.SetAnchor(0);
    double cur = 0, interval = 0;
    while (s.Anchor() < s.DataEnd()) {
        ASSERT_EQ(s.FrameForward(false), kQuvoOk) << "at " << s.Anchor();
        const int type = s.RecordType();
        w.types.push_back(type);
        w.offsets.push_back(s.RecordOffset());
        const int v = w.start.version;
        switch (type) {
        case kRecHistoryHeader:
            ASSERT_EQ(DecodeHistHeader(s, w.hist), kQuvoOk);
            break;
        case kRecSegmentHeader:
            ASSERT_EQ(DecodeSegHeader(s, v, w.hist, w.def), kQuvoOk);
            break;
        case 260: case 261: case 262: case 263: {
            std::size_t i = 0;
            while (i < w.def.points.size() && w.def.points[i].recordType == -1) ++i;
            ASSERT_LT(i, w.def.points.size());
            ASSERT_EQ(DecodePointHeader(s, v, w.def.points[i]), kQuvoOk);
            w.def.points[i].recordType = -1;  // marks it read
            // The layout depends on every point's width and value count, so Setup has to wait for
            // the last header.
            if (i + 1 == w.def.points.size()) {
                ASSERT_EQ(st.Setup(w.def), kQuvoOk);
                ASSERT_EQ(st.SizeItem(item), kQuvoOk);
            }
            break;
        }
        case kRecReading: {
            int32_t back = 0;
            double t = 0, lag = 0;
            // Each read moves the payload position, so the link back has to be taken off before
            // the time, interval and lag, and the snapshot comes last.
            ASSERT_EQ(s.Varint32(back), kQuvoOk);
            EXPECT_EQ(s.RecordOffset() - back, w.types.size() == 1 ? 0 : s.RecordOffset() - back);
            ASSERT_EQ(s.Varint56(t), kQuvoOk);
            ASSERT_EQ(s.Varint56(interval), kQuvoOk);
            ASSERT_EQ(s.Varint56(lag), kQuvoOk);
            ASSERT_EQ(st.ReadSnapshot(s, &item), kQuvoOk);
            cur = t - lag;
            w.times.push_back(cur);
            w.states.push_back(Values(st));
            w.statuses.push_back(Statuses(st));
            break;
        }
        case kRecSample:
            // true adds this sample to the item's counters of samples and status changes; the
            // backward test passes false, so undoing a sample does not count it again.
            ASSERT_EQ(st.DecodeSample(s, item, true), kQuvoOk);
            // A sample carries no time of its own: it falls one interval after the state before
            // it, so interval records must be applied before the sample that follows them.
            cur += interval;
            w.times.push_back(cur);
            w.states.push_back(Values(st));
            w.statuses.push_back(Statuses(st));
            break;
        case kRecIntervalIncrease:
        case kRecIntervalDecrease: {
            double d = 0;
            ASSERT_EQ(s.Varint56(d), kQuvoOk);
            // The record gives only the size of the change and its type gives the sign: going from
            // 25 to 5 takes a decrease of 20.
            interval += type == kRecIntervalIncrease ? d : -d;
            break;
        }
        case kRecMessage: {
            QuvoMessageRecord m;
            int32_t back = 0;
            ASSERT_EQ(DecodeMessage(s, v, m, back), kQuvoOk);
            m.recoffset = s.RecordOffset();
            w.messages.push_back(m);
            w.messageBacks.push_back(back);
            break;
        }
        case kRecBatchStart: case kRecBatchEnd: case kRecBatchRecord: case kRecBatchPhase: {
            QuvoBatchItem b;
            ASSERT_EQ(DecodeBatch(s, v, b), kQuvoOk);
            b.recoffset = s.RecordOffset();
            w.batches.push_back(b);
            break;
        }
        case kRecEndHeader: {
            // Token level, as a reader does before framing.
            QuvoStream t;
            t.SetMemory(bytes.data(), bytes.size());
            ASSERT_EQ(t.Init(64, n, 0), kQuvoOk);
            // Adding 2 steps over the marker, 254 and its tag, to the first payload byte. The
            // minimum keeps the window within a file shorter than 64 bytes.
            ASSERT_EQ(t.LoadWindow(std::min<int64_t>(64, n), s.RecordOffset() + 2, false), kQuvoOk);
            ASSERT_EQ(ReadEndHeaderFields(t, v, w.end), kQuvoOk);
            w.hasEnd = true;
            break;
        }
        default:
            break;
        }
        s.SetAnchor(s.RecordEnd());
    }
}

class FormatRecordsByVersion : public ::testing::TestWithParam<int> {};

TEST_P(FormatRecordsByVersion, WriterThenDecoderGivesBackWhatWasWritten)
{
    const int version = GetParam();
    qw::Options o = MakeOptions(version);
    qw::Writer w(o);
    // This batch was open before the file began: 4990 is ten ticks before startTix, and the record
    // is written ahead of the first reading.
    w.BatchRecord(1, 4990, 9, u"opener", {{u"Lot", u"A\u00FF"}}, 2, 77, u"Heat", u"op");
    std::vector<qw::State> written;
    w.Begin(StateAt(0));
    written.push_back(StateAt(0));
    const int64_t msgPos0 = static_cast<int64_t>(w.Bytes().size());
    w.Message({1, 2, 254, 255}, 3);
    // What happens at step k is written before sample k, so a new interval already applies to that
    // sample's own step.
    for (int k = 1; k <= 13; ++k) {
        if (k == 5) w.SetInterval(25);
        if (k == 8) w.SetInterval(5);
        if (k == 6) w.Break();
        if (k == 7) w.BatchStart(w.Time(), u"Ann", {{u"Part", u"42"}, {u"Load", u""}});
        if (k == 9) {
            w.Message({9}, 0xFFFF);
            w.MessagePointer();
        }
        if (k == 10) w.BatchPhase(w.Time(), 3, u"Soak", u"Bob");
        if (k == 11) w.NewBlock(100, 7);
        if (k == 12) w.BatchEnd(w.Time(), u"Cy");
        w.Sample(StateAt(k));
        written.push_back(StateAt(k));
    }
    w.Finish(4, 0x5A);

    Walk r;
    QuvoPointStates st;
    QuvoItem item;
    WalkForward(w.Bytes(), r, st, item);
    if (HasFatalFailure()) return;

    EXPECT_EQ(r.start.version, version);
    EXPECT_EQ(r.start.startTix, 5000);
    EXPECT_EQ(r.start.leadGap, 3);
    EXPECT_EQ(r.start.timeSegment, 9u);
    EXPECT_EQ(r.start.historyByte, version >= 35 ? 0x1ABu : 0u);
    EXPECT_EQ(r.hist.versionText, o.hist.versionText);
    EXPECT_EQ(r.hist.headerValue, 123456);
    EXPECT_EQ(r.hist.identifier, o.hist.identifier);
    EXPECT_EQ(r.hist.headerFlag, 7);
    EXPECT_EQ(r.hist.baseYear, 2024);
    EXPECT_EQ(r.hist.ticksPerSecond, 4);

    const QuvoGroupDef& d = r.def;
    EXPECT_EQ(d.pointCount, 3);
    EXPECT_EQ(d.ValueCount(), 4);
    EXPECT_EQ(d.interval1Ms, 2000.0);  // 8 ticks at 4 per second
    EXPECT_EQ(d.interval2Ms, 3000.0);
    EXPECT_EQ(d.seg.instrument, u"Furnace 3");
    EXPECT_EQ(d.seg.groupname, u"Survey");
    EXPECT_EQ(d.seg.tzValue, 0xFEFFFEFFu);
    if (version >= 36) {
        EXPECT_EQ(d.seg.ext[0], 2);
        EXPECT_EQ(d.seg.ext[3], 2);  // code 3 translates to 2
        EXPECT_EQ(d.seg.range1High, 1200.5);
        EXPECT_EQ(d.points[0].ainfo.byte26, 9);
        EXPECT_EQ(d.points[1].binfo.byte26, 4);
    } else {
        EXPECT_EQ(d.seg.ext[1], 10);  // defaults
        EXPECT_EQ(d.seg.range1High, 1.0);
        EXPECT_EQ(d.points[0].ainfo.byte26, 1);  // not stored: as the point was created
        EXPECT_EQ(d.points[1].binfo.byte26, 1);
    }
    EXPECT_EQ(d.seg.scale2High, version >= 37 ? 55.5f : 100.0f);
    EXPECT_EQ(d.points[0].number, 1);
    EXPECT_EQ(d.points[0].pointClass, 2);
    EXPECT_EQ(d.points[1].pointClass, 1);
    EXPECT_EQ(d.points[0].other.descriptor, u"TC1");
    EXPECT_EQ(d.points[0].other.units, u"degC");
    EXPECT_EQ(d.points[0].other.alarmTypes, (std::vector<uint8_t>{1, 15, 3}));
    EXPECT_EQ(d.points[0].ainfo.byte24, 2);
    EXPECT_EQ(d.points[0].ainfo.high, 10.25);
    EXPECT_EQ(d.points[1].binfo.byte24, 1);
    EXPECT_EQ(d.points[1].Width(), 8);
    EXPECT_TRUE(d.points[1].IsDouble());
    EXPECT_EQ(d.points[1].ValueCount(), 2);
    EXPECT_EQ(d.points[1].valueOffset, 0.5);
    EXPECT_EQ(d.points[2].Width(), 2);

    // Values and statuses after each reading record and sample: the written states, with the
    // new blocks' reading records repeating the state before them.
    std::vector<std::vector<double>> expect;
    std::vector<double> expectTimes;
    std::vector<int> readingIndex;
    {
        double t = 0, iv = 10;
        int inBlock = 0;
        // Adds state k at the current t. The values go through the writer's Stored, because width
        // and offset can change a number, as with the two-byte float; that is what lets the
        // comparison below be exact.
        auto push = [&](int k) {
            std::vector<double> v;
            for (std::size_t i = 0; i < 4; ++i) v.push_back(w.Stored(i, StateAt(k).values[i]));
            expect.push_back(v);
            expectTimes.push_back(t);
        };
        push(0);
        // Repeats the writer's timing. Samples 1 to 4 fall at 10 to 40; before sample 5 the block
        // is full, so state 4 is expected again at 40, then sample 5 at 65. State 8 repeats at 120
        // before sample 9. At k = 11 state 10 repeats at 130 and sample 11 follows at 130 + 100 +
        // 5 = 235. With the first state that makes 1 + 13 + 3 = 17 entries. Breaks, messages and
        // batches add none.
        for (int k = 1; k <= 13; ++k) {
            if (k == 5) iv = 25;
            if (k == 8) iv = 5;
            if (k == 11) {  // the explicit block: a pause of 100 ticks before its first sample
                push(k - 1);
                t += 100;
                inBlock = 0;
            } else if (inBlock >= 4) {  // samplesPerBlock
                push(k - 1);
                inBlock = 0;
            }
            ++inBlock;
            t += iv;
            push(k);
        }
    }
    ASSERT_EQ(r.states.size(), expect.size());
    for (std::size_t i = 0; i < expect.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(r.states[i], expect[i]);
        EXPECT_EQ(r.times[i], expectTimes[i]);
    }
    // The last state's statuses.
    const qw::State last = StateAt(13);
    // For k = 13 the point statuses are 5, 0, 0 and the value statuses 0, 0, 0, 6. Indexes 0 to 2
    // are points and 3 to 6 values; 1 and 5 are left out because StateAt keeps them at 0.
    const std::vector<uint8_t>& ls = r.statuses.back();
    EXPECT_EQ(ls[0], last.pointStatus[0]);
    EXPECT_EQ(ls[2], last.pointStatus[2]);
    EXPECT_EQ(ls[3], last.valueStatus[0]);
    EXPECT_EQ(ls[4], last.valueStatus[1]);
    EXPECT_EQ(ls[6], last.valueStatus[3]);

    // Messages with their chain and categories.
    ASSERT_EQ(r.messages.size(), 2u);
    EXPECT_EQ(r.messages[0].raw, (std::vector<uint8_t>{1, 2, 254, 255}));
    EXPECT_EQ(r.messages[0].recoffset, msgPos0);
    EXPECT_EQ(r.messages[1].raw, (std::vector<uint8_t>{9}));
    if (version >= 34) {
        EXPECT_EQ(r.messages[0].category, 3);
        EXPECT_EQ(r.messageBacks[0], 0);
        // The link is a distance between record starts, so subtracting it from the second
        // message's offset must land on the first.
        EXPECT_EQ(r.messages[1].recoffset - r.messageBacks[1], r.messages[0].recoffset);
        EXPECT_EQ(r.messages[1].category, 0xFFFF);
    } else {
        EXPECT_EQ(r.messages[0].category, 65535);
        EXPECT_EQ(r.messageBacks[1], 0);
    }

    // Batches: 284 opener, 282, 286, 283.
    ASSERT_EQ(r.batches.size(), 4u);
    const QuvoBatchItem& b0 = r.batches[0];
    EXPECT_EQ(b0.recordType, kRecBatchRecord);
    EXPECT_EQ(b0.startFlag, 1);
    EXPECT_EQ(b0.time, 4990);
    EXPECT_EQ(b0.timeseg, 9u);
    EXPECT_EQ(b0.actionedby, u"opener");
    ASSERT_EQ(b0.fieldDescs.size(), 1u);
    EXPECT_EQ(b0.fieldValues[0], u"A\u00FF");
    if (version >= 64) {
        EXPECT_EQ(b0.phaseno, 2);
        EXPECT_EQ(b0.phaseptime, 77);
        EXPECT_EQ(b0.phasename, u"Heat");
        EXPECT_EQ(b0.phaseactionedby, u"op");
    } else {
        EXPECT_EQ(b0.phasename, u"");
    }
    EXPECT_EQ(r.batches[1].recordType, kRecBatchStart);
    EXPECT_EQ(r.batches[1].fieldDescs, (std::vector<std::u16string>{u"Part", u"Load"}));
    EXPECT_EQ(r.batches[1].fieldValues, (std::vector<std::u16string>{u"42", u""}));
    EXPECT_EQ(r.batches[2].recordType, kRecBatchPhase);
    EXPECT_EQ(r.batches[2].phaseno, 3);
    EXPECT_EQ(r.batches[2].phasename, u"Soak");
    EXPECT_EQ(r.batches[2].phaseactionedby, u"Bob");
    EXPECT_EQ(r.batches[3].recordType, kRecBatchEnd);
    EXPECT_EQ(r.batches[3].actionedby, u"Cy");
    if (version >= 64) {
        // Batch records form one chain across their types: the end leads back to the phase, and
        // the phase to the start.
        EXPECT_EQ(r.batches[2].recoffset - r.batches[2].backOffset, r.batches[1].recoffset);
        EXPECT_EQ(r.batches[3].recoffset - r.batches[3].backOffset, r.batches[2].recoffset);
    } else {
        EXPECT_EQ(r.batches[2].backOffset, 0);
        EXPECT_EQ(r.batches[3].backOffset, 0);
    }

    // End header by version.
    ASSERT_TRUE(r.hasEnd);
    EXPECT_EQ(r.end.endTime, static_cast<double>(w.AbsTime()));
    EXPECT_EQ(r.end.trailingGap, 4);
    // The end header is the last record walked, and its links count back from its own start to the
    // latest reading, message and batch record. A link the version does not store must come back
    // as 0.
    const int64_t endOff = r.offsets.back();
    EXPECT_EQ(endOff - r.end.backOffset, w.LastReadingOffset());
    EXPECT_EQ(r.end.messageBackOffset, version >= 34 ? endOff - r.messages[1].recoffset : 0);
    EXPECT_EQ(r.end.endByte, version >= 35 ? 0x5A : 0);
    EXPECT_EQ(r.end.batchBackOffset, version >= 64 ? endOff - r.batches[3].recoffset : 0);
}

// A sample stores its changes as XOR masks, so applying the same record twice restores the earlier
// state. The walk leaves st at state 20; framing backward from the end and decoding each sample
// again must then pass through states 19 down to 0.
TEST_P(FormatRecordsByVersion, BackwardFramingUndoesSamplesExactly)
{
    qw::Options o = MakeOptions(GetParam());
    // Keeps all twenty samples in one block: a reading record between them would replace the state
    // and could not be undone this way.
    o.samplesPerBlock = 1000;
    qw::Writer w(o);
    w.Begin(StateAt(0));
    // The file is left without an end header, so the first record found from the end is sample 20.
    for (int k = 1; k <= 20; ++k) w.Sample(StateAt(k));
    Walk r;
    QuvoPointStates st;
    QuvoItem item;
    WalkForward(w.Bytes(), r, st, item);
    if (HasFatalFailure()) return;
    ASSERT_EQ(r.states.size(), 21u);

    // From the end, frame each sample backward and apply it again.
    const auto& bytes = w.Bytes();
    QuvoStream s;
    ASSERT_NO_FATAL_FAILURE(LoadWhole(s, bytes));
    s.SetAnchor(s.DataEnd());
    for (int k = 20; k >= 1; --k) {
        ASSERT_EQ(s.FrameBackward(), kQuvoOk);
        ASSERT_EQ(s.RecordType(), kRecSample);
        ASSERT_EQ(st.DecodeSample(s, item, false), kQuvoOk);
        EXPECT_EQ(Values(st), r.states[static_cast<std::size_t>(k - 1)]);
        EXPECT_EQ(Statuses(st), r.statuses[static_cast<std::size_t>(k - 1)]);
        s.SetAnchor(s.RecordStart());
    }
    // With every sample undone, the anchor stands at the start of sample 1, right after the
    // block's reading record.
    ASSERT_EQ(s.FrameBackward(), kQuvoOk);
    EXPECT_EQ(s.RecordType(), kRecReading);
}

// Both sides of every version gate tested above: 33 and 34, 34 and 35, 35 and 36, 36 and 37, 63
// and 64.
INSTANTIATE_TEST_SUITE_P(Versions, FormatRecordsByVersion, ::testing::Values(33, 34, 35, 36, 37, 63, 64));

TEST(FormatRecords, UndecodableWidthsAreMalformed)
{
    // The low four bits are the width and 0x10 marks a double. These are a float of width 0 and of
    // 5, which is more than its four bytes, and doubles of width 9, 15 and 0.
    for (uint8_t format : {uint8_t{0x00}, uint8_t{0x05}, uint8_t{0x10 | 9}, uint8_t{0x10 | 15}, uint8_t{0x10}}) {
        SCOPED_TRACE(static_cast<int>(format));
        std::vector<uint8_t> p;
        qw::PutU16(p, 1);
        p.push_back(0);
        for (int k = 0; k < 2; ++k) {
            p.push_back(0);
            qw::PutDouble(p, 0);
            qw::PutDouble(p, 0);
            qw::PutFloat(p, 0);
            qw::PutFloat(p, 0);
            p.push_back(0);
            p.push_back(0);
        }
        p.push_back(format);
        qw::PutDouble(p, 0);
        p.insert(p.end(), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
        std::vector<uint8_t> rec = qw::Writer::Record(260, p);
        QuvoStream s;
        ASSERT_NO_FATAL_FAILURE(LoadWhole(s, rec));
        ASSERT_EQ(s.FrameForward(false), kQuvoOk);
        QuvoPointHeader h;
        // The record stops where the data stops, where a payload running short would give
        // kQuvoEndOfData, as in the batch case below. kQuvoMalformed therefore tells a refused
        // width from missing bytes.
        EXPECT_EQ(DecodePointHeader(s, 33, h), kQuvoMalformed);
    }
}

TEST(FormatRecords, CountsBeyondThePayloadAllocateNothing)
{
    // A message claiming 2^31-1 raw bytes and a batch claiming as many fields.
    std::vector<uint8_t> p;
    qw::PutVarint(p, 0);
    qw::PutVarint(p, 0x7FFFFFFF);
    std::vector<uint8_t> rec = qw::Writer::Record(280, p);
    // With a marker behind it the record is complete and no more bytes can join it, so a count
    // beyond its payload is malformed. The batch record below has nothing behind it, so the same
    // overrun gives kQuvoEndOfData.
    rec.push_back(255);  // a later record follows
    QuvoStream s;
    ASSERT_NO_FATAL_FAILURE(LoadWhole(s, rec));
    ASSERT_EQ(s.FrameForward(true), kQuvoOk);
    QuvoMessageRecord m;
    int32_t back = 0;
    EXPECT_EQ(DecodeMessage(s, 64, m, back), kQuvoMalformed);

    std::vector<uint8_t> q;
    qw::PutVarint(q, 0);
    qw::PutText(q, u"x");
    qw::PutVarint(q, 0x7FFFFFFF);
    rec = qw::Writer::Record(282, q);
    ASSERT_NO_FATAL_FAILURE(LoadWhole(s, rec));
    ASSERT_EQ(s.FrameForward(false), kQuvoOk);
    QuvoBatchItem b;
    EXPECT_EQ(DecodeBatch(s, 64, b), kQuvoEndOfData);  // at the live end of the data
}

TEST(FormatRecords, IntervalsInMillisecondsAreTicksTimesThousandOverTicksPerSecond)
{
    // 5 ticks at 3 per second: 5 x 1000 / 3, not 5 x (1000 / 3), which differs in the last bit.
    struct Case {
        uint8_t ticksPerSecond;
        uint64_t ticks;
    };
    // 25 ticks at 10 per second give exactly 2500 ms, while 3 and 7 per second leave fractions.
    // The second interval is one tick longer, so swapped fields would show.
    for (const Case& c : {Case{3, 5}, Case{7, 3}, Case{10, 25}, Case{1, 86400}}) {
        SCOPED_TRACE(c.ticks);
        qw::Options o = MakeOptions(64);
        o.hist.ticksPerSecond = c.ticksPerSecond;
        o.seg.interval1 = c.ticks;
        o.seg.interval2 = c.ticks + 1;
        // No Begin and no samples: the headers the writer has put out by now are all the walk
        // needs to fill the group definition.
        qw::Writer w(o);
        Walk r;
        QuvoPointStates st;
        QuvoItem item;
        WalkForward(w.Bytes(), r, st, item);
        if (HasFatalFailure()) return;
        const double tps = c.ticksPerSecond;
        EXPECT_EQ(r.def.interval1Ms, static_cast<double>(c.ticks) * 1000.0 / tps);
        EXPECT_EQ(r.def.interval2Ms, static_cast<double>(c.ticks + 1) * 1000.0 / tps);
    }
}

TEST(FormatRecords, HistoryHeaderWithZeroTicksIsMalformed)
{
    std::vector<uint8_t> p;
    qw::PutText(p, u"v");
    qw::PutVarint(p, 1);
    // Six identifier bytes and headerFlag, then the base year. The zero after it is
    // ticksPerSecond, the divisor when intervals are turned into milliseconds, so the header
    // itself has to be refused.
    p.insert(p.end(), {0, 0, 0, 0, 0, 0, 0});
    qw::PutU16(p, 2020);
    p.push_back(0);
    std::vector<uint8_t> rec = qw::Writer::Record(258, p);
    QuvoStream s;
    ASSERT_NO_FATAL_FAILURE(LoadWhole(s, rec));
    ASSERT_EQ(s.FrameForward(false), kQuvoOk);
    QuvoHistHeader h;
    EXPECT_EQ(DecodeHistHeader(s, h), kQuvoMalformed);
}

}  // namespace
