// Reading through contexts at the wire level: items forward and backward, intervals, minimum and
// maximum summaries, several items at once, positioning, headers and the reader parking rule.
#include "server_test_support.h"

#include "duskelcapi.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

using namespace duskel;
using namespace duskel::servertest;

namespace {

// Multiplying a tick count by this gives the milliseconds that times on the wire are in: tick 1000
// is 100000 ms, and the 10 ticks between two samples are 1000 ms.
constexpr double kTickMs = 100.0;  // ten ticks per second

// A folder with one group of `samples` one-second samples, opened forward at its start.
struct OpenGroup {
    // Members are destroyed in reverse order, so the client goes before the folder whose files its
    // context reads.
    ScratchFolder folder;
    GroupSpec spec;
    // The samples in writing order, file after file, which the tests compare with what they read.
    // The index counts from 0 but k from 1, so written[7] is sample k = 8.
    std::vector<WrittenSample> written;
    WireClient client;

    // The files must exist before SetFolder, and the instrument is chosen before its group is
    // opened. Open leaves the context without a position, so a test still has to send
    // kSetEarliest, kSetLatest or kSetPtime before it reads. The checks are EXPECT because ASSERT
    // returns from the function, which a constructor does not allow.
    explicit OpenGroup(int samples, int files = 1, const std::vector<std::uint8_t>& statuses = {})
    {
        spec.samplesPerFile = samples;
        spec.files = files;
        written = WriteGroup(folder.Path(), spec, statuses);
        EXPECT_EQ(client.SetFolder(folder.Path()), 0);
        EXPECT_EQ(client.SelectInstrument(spec.inst1), 0);
        EXPECT_EQ(client.Open(static_cast<int>(spec.group)), 0);
    }
    // The clock time of a ptime, through the context.
    double TimeOf(double ptime)
    {
        // EXPECT again, as ASSERT needs a function that returns void. This is a request of its own
        // and replaces the client's last reply, so take what you need from an earlier reply before
        // calling it.
        EXPECT_EQ(client.SetTime(wire::op::kTimeFromPtime, ptime), 0);
        return client.ResultTime();
    }
};

}  // namespace

// With interval 0 an item is one sample, so its start and end time are equal. The two files of 30
// samples must read as one run of 60 items, with nothing extra where the second file begins.
TEST(ContextRead, ForwardWithIntervalZeroGivesEverySampleAtItsOwnTime)
{
    OpenGroup g(30, 2);
    ASSERT_EQ(g.client.SetByte(wire::op::kDirection, 1), 0);
    ASSERT_EQ(g.client.SetTime(wire::op::kInterval, 0), 0);
    ASSERT_EQ(g.client.Call(wire::op::kSetEarliest), 0);

    wire::Item item;
    std::size_t n = 0;
    while (g.client.NextItem(item)) {
        // Stops the test before the index below runs past the list if the reader gives more items
        // than were written.
        ASSERT_LT(n, g.written.size());
        const WrittenSample& w = g.written[n];
        EXPECT_EQ(item.ptime, item.ptimeEnd) << n;
        EXPECT_EQ(item.samples, 1) << n;
        // The conversion request goes out between two reads on the same context. It must not move
        // the position, or the next item would no longer match written[n + 1].
        EXPECT_EQ(g.TimeOf(item.ptime), w.tick * kTickMs) << n;
        ASSERT_EQ(item.points.size(), 2U);
        for (int p = 0; p < 2; ++p) {
            ASSERT_EQ(item.points[static_cast<std::size_t>(p)].values.size(), 1U);
            EXPECT_EQ(item.points[static_cast<std::size_t>(p)].values[0].value, ValueAt(w.k, p)) << n;
            EXPECT_EQ(item.points[static_cast<std::size_t>(p)].values[0].status, 0) << n;
        }
        ++n;
    }
    // NextItem just returns false, so the status is what shows that the loop stopped at the end of
    // the data.
    EXPECT_EQ(g.client.Status(), wire::status::kEndForward);
    // Together with the bound inside the loop this proves that no sample was skipped: n must reach
    // 60.
    EXPECT_EQ(n, g.written.size());
}

// Reading backward, an item ends at the position and reaches one interval back; the position then
// moves to the item's start. Two reads from the latest time P therefore give the spans P - 60 s to
// P and P - 120 s to P - 60 s, which meet without overlapping.
TEST(ContextRead, BackwardIntervalCoversTheMinuteBeforeThePosition)
{
    OpenGroup g(200);
    ASSERT_EQ(g.client.Call(wire::op::kSetLatest), 0);
    // kSetLatest both sets the position and returns it, so no separate kGetPtime is needed here.
    const double latest = g.client.ResultTime();
    ASSERT_EQ(g.client.SetByte(wire::op::kDirection, 0), 0);
    ASSERT_EQ(g.client.SetTime(wire::op::kInterval, 60000), 0);

    wire::Item item;
    ASSERT_TRUE(g.client.NextItem(item));
    EXPECT_EQ(item.ptimeEnd, latest);
    EXPECT_EQ(item.ptime, latest - 60000);
    EXPECT_EQ(item.samples, 60);  // one-second samples in (P - 60 s, P]
    // The position after a backward read is the older edge of the item, not the time of a sample
    // met on the way.
    ASSERT_EQ(g.client.Call(wire::op::kGetPtime), 0);
    EXPECT_EQ(g.client.ResultTime(), latest - 60000);

    ASSERT_TRUE(g.client.NextItem(item));
    EXPECT_EQ(item.ptimeEnd, latest - 60000);
    EXPECT_EQ(item.ptime, latest - 120000);
}

// A forward span leaves out its start and takes in its end. From the earliest time E with 10000 ms
// it covers E to E + 10 s and counts samples 1 to 10; the state at E itself is not counted,
// otherwise there would be 11.
TEST(ContextRead, ForwardIntervalSummarisesItsSpan)
{
    OpenGroup g(100);
    ASSERT_EQ(g.client.SetByte(wire::op::kDirection, 1), 0);
    ASSERT_EQ(g.client.Call(wire::op::kSetEarliest), 0);
    const double earliest = g.client.ResultTime();
    ASSERT_EQ(g.client.SetTime(wire::op::kInterval, 10000), 0);
    wire::Item item;
    ASSERT_TRUE(g.client.NextItem(item));
    EXPECT_EQ(item.ptime, earliest);
    EXPECT_EQ(item.ptimeEnd, earliest + 10000);
    EXPECT_EQ(item.samples, 10);
    // The values are the last sample's of the span.
    EXPECT_EQ(item.points[0].values[0].value, ValueAt(10, 0));
}

TEST(ContextRead, MinMaxKeepsAnOverRangeStatusWhateverFollows)
{
    // Samples k = 1.. carry status 2 at k = 3, good otherwise.
    OpenGroup g(40, 1, {0, 0, 0, 2, 0, 0, 0, 0, 0, 0});
    // Trace mode 5 gives each point two values in an item: the largest at index 0 and the smallest
    // at index 1. The ten statuses repeat, so samples 3, 13, 23 and 33 carry status 2.
    ASSERT_EQ(g.client.SetU32(wire::op::kTraceMode, 5), 0);
    ASSERT_EQ(g.client.SetByte(wire::op::kDirection, 1), 0);
    ASSERT_EQ(g.client.Call(wire::op::kSetEarliest), 0);
    ASSERT_EQ(g.client.SetTime(wire::op::kInterval, 10000), 0);

    wire::Item item;
    ASSERT_TRUE(g.client.NextItem(item));  // samples 1..10, status 2 at 3
    ASSERT_EQ(item.points[0].values.size(), 2U);
    // Sample 3 is followed by seven good ones, and none of them may replace its status in the
    // largest value. The smallest value is formed from good samples alone, so it keeps status 0.
    EXPECT_EQ(item.points[0].values[0].status, 2);
    EXPECT_EQ(item.points[0].values[1].status, 0);
    EXPECT_EQ(item.points[0].values[1].value, ValueAt(1, 0));  // smallest good value

    ASSERT_TRUE(g.client.NextItem(item));  // samples 11..20, status 2 at 13
    // The second item must start afresh: its status 2 comes from sample 13, and its smallest value
    // is that of sample 11, not one carried over from samples 1 to 10.
    EXPECT_EQ(item.points[1].values[0].status, 2);
    EXPECT_EQ(item.points[1].values[1].value, ValueAt(11, 1));
}

// The reader now meets the samples in falling order: 33 comes after the good samples 40 to 34 and
// before 32 and 31. The status has to survive on both sides, and the smallest good value is the
// last one met.
TEST(ContextRead, MinMaxKeepsAnOverRangeStatusReadingBackwardToo)
{
    OpenGroup g(40, 1, {0, 0, 0, 2, 0, 0, 0, 0, 0, 0});
    ASSERT_EQ(g.client.SetU32(wire::op::kTraceMode, 5), 0);
    ASSERT_EQ(g.client.Call(wire::op::kSetLatest), 0);
    ASSERT_EQ(g.client.SetByte(wire::op::kDirection, 0), 0);
    ASSERT_EQ(g.client.SetTime(wire::op::kInterval, 10000), 0);
    wire::Item item;
    ASSERT_TRUE(g.client.NextItem(item));  // samples 40 down to 31, status 2 at 33
    ASSERT_EQ(item.points[0].values.size(), 2U);
    EXPECT_EQ(item.points[0].values[0].status, 2);
    EXPECT_EQ(item.points[0].values[1].status, 0);
    EXPECT_EQ(item.points[0].values[1].value, ValueAt(31, 0));
    ASSERT_TRUE(g.client.NextItem(item));  // 30 down to 21, status 2 at 23 met after good ones
    EXPECT_EQ(item.points[1].values[0].status, 2);
    EXPECT_EQ(item.points[1].values[1].value, ValueAt(21, 1));
}

// The counterpart without bad statuses. Values grow with k, so of samples 31 to 40 the largest is
// that of 40, met first, and the smallest that of 31, met last. This also pins down which index
// holds which extreme.
TEST(ContextRead, MinMaxOfGoodSamplesIsTheirLargestAndSmallest)
{
    OpenGroup g(40);
    ASSERT_EQ(g.client.SetU32(wire::op::kTraceMode, 5), 0);
    ASSERT_EQ(g.client.Call(wire::op::kSetLatest), 0);
    ASSERT_EQ(g.client.SetByte(wire::op::kDirection, 0), 0);
    ASSERT_EQ(g.client.SetTime(wire::op::kInterval, 10000), 0);
    wire::Item item;
    ASSERT_TRUE(g.client.NextItem(item));  // samples 31..40
    EXPECT_EQ(item.points[0].values[0].value, ValueAt(40, 0));
    EXPECT_EQ(item.points[0].values[1].value, ValueAt(31, 0));
}

// A forward min/max interval over a segment change that adds a point: the new point's extremes
// are its own readings, not the zeros a point holds before it has one.
TEST(ContextRead, MinMaxOfAPointANewSegmentAddsIsItsOwnReadings)
{
    ScratchFolder folder;
    GroupSpec one;
    one.points = 1;
    GroupSpec two = one;
    two.points = 2;
    // Tick at which the next file starts; the first begins at tick 1000 and the loop moves it on.
    std::uint64_t start = 1000;
    int k = 0;
    // Starts above the readings, so the first sample of the second file replaces it.
    double lowestOfTheNewPoint = 1e300;
    for (int f = 0; f < 2; ++f) {
        const GroupSpec& spec = f == 0 ? one : two;
        qw::Writer w(GroupOptions(spec, start));
        // The state given to Begin takes a k of its own. The first file begins with k = 0 and
        // samples 1 to 5, the second begins with k = 6 and samples 7 to 11.
        w.Begin(GroupState(spec, k++));
        for (int i = 0; i < 5; ++i, ++k) {
            w.Sample(GroupState(spec, k));
            // The opening state k = 6 is left out on purpose of the comparison: its value is lower
            // than that of sample 7, so an item that counted the opening state as a reading would
            // not match.
            if (f == 1) lowestOfTheNewPoint = std::min(lowestOfTheNewPoint, ValueAt(k, 1));
        }
        w.Finish();
        // Series numbers 0 and 5: the gap makes the second file a segment of its own.
        ASSERT_TRUE(w.Save(folder.Path() + "/" + qw::FileName("T", one.inst1, 0, one.group, static_cast<std::uint32_t>(f * 5))));
        // The second file starts one sample interval after the last sample of the first, so there
        // is no pause in time between them; the jump in series numbers is what parts the segments.
        start = w.AbsTime() + one.interval;
    }
    WireClient client;
    ASSERT_EQ(client.SetFolder(folder.Path()), 0);
    ASSERT_EQ(client.SelectInstrument(one.inst1), 0);
    ASSERT_EQ(client.SetU32(wire::op::kTraceMode, 5), 0);
    ASSERT_EQ(client.Open(1), 0);
    ASSERT_EQ(client.SetByte(wire::op::kDirection, 1), 0);
    ASSERT_EQ(client.Call(wire::op::kSetEarliest), 0);
    // The span of 9.5 s runs past the five one-second samples of the first file into the second.
    // It need not reach sample 11, because values rise with k and the lowest reading is that of
    // sample 7.
    ASSERT_EQ(client.SetTime(wire::op::kInterval, 9500), 0);
    wire::Item item;
    ASSERT_TRUE(client.NextItem(item));
    // The item has the layout of the newer segment: two points, although it began in a segment
    // with one.
    ASSERT_EQ(item.points.size(), 2U);
    // Makes sure the item really crosses the boundary, without which the check of the new point
    // would prove nothing.
    ASSERT_GT(item.segmentChanges, 0);
    EXPECT_EQ(item.points[1].values[1].value, lowestOfTheNewPoint);
    EXPECT_EQ(item.points[1].values[1].status, 0);
}

// Asking for more items than are left is not an error. Seven of the ten samples are read singly,
// then five are requested; the answer has status 0 and a count of 3, and the end is reported by
// the read after it.
TEST(ContextRead, FiveItemsAskedWithThreeLeftGiveThreeAndStatusZero)
{
    OpenGroup g(10);
    ASSERT_EQ(g.client.SetByte(wire::op::kDirection, 1), 0);
    ASSERT_EQ(g.client.SetTime(wire::op::kInterval, 0), 0);
    ASSERT_EQ(g.client.Call(wire::op::kSetEarliest), 0);
    wire::Item item;
    for (int i = 0; i < 7; ++i) {
        ASSERT_TRUE(g.client.NextItem(item));
    }
    ASSERT_EQ(g.client.Call(wire::op::kNextItems, [](wire::RequestBuffer& r) { r.PutU16(wire::kReqArgs, 5); }), 0);
    // The number of items delivered stands in front of them in the reply, so it is read from the
    // reply itself and not from the payload.
    EXPECT_EQ(wire::GetU16(&g.client.reply()[4]), 3);
    wire::ReplyCursor in(g.client.Payload());
    double last = 0;
    for (int i = 0; i < 3; ++i) {
        // The items lie one behind the other. Each decode moves the cursor to the next, so they
        // have to be decoded in order.
        ASSERT_TRUE(wire::DecodeItem(in, wire::kServerVersion, item));
        last = item.ptime;
    }
    // No bytes may be left over: room for the two items that do not exist must not be sent.
    EXPECT_EQ(in.remaining(), 0U);
    // The position stands at the third item, and the next read finds the end.
    ASSERT_EQ(g.client.Call(wire::op::kGetPtime), 0);
    EXPECT_EQ(g.client.ResultTime(), last);
    EXPECT_FALSE(g.client.NextItem(item));
    EXPECT_EQ(g.client.Status(), wire::status::kEndForward);
}

// The group is open but no position has been set. Point index 0 and a count of 3 are valid
// arguments, so the status 16 comes from the position and not from the values sent.
TEST(ContextRead, RequestsBeforePositioningAnswer16)
{
    OpenGroup g(10);
    EXPECT_EQ(g.client.Call(wire::op::kNextItem), wire::status::kNotPositioned);
    EXPECT_EQ(g.client.Call(wire::op::kPointHeader, [](wire::RequestBuffer& r) { r.PutU16(wire::kReqArgs, 0); }),
              wire::status::kNotPositioned);
    EXPECT_EQ(g.client.Call(wire::op::kGroupDefinition), wire::status::kNotPositioned);
    EXPECT_EQ(g.client.Call(wire::op::kNextItems, [](wire::RequestBuffer& r) { r.PutU16(wire::kReqArgs, 3); }),
              wire::status::kNotPositioned);
}

TEST(ContextRead, GroupDescriptionAndCheckedPointIndex)
{
    OpenGroup g(10);
    // Header and definition requests need a position too, even though they return no samples.
    ASSERT_EQ(g.client.Call(wire::op::kSetEarliest), 0);
    ASSERT_EQ(g.client.Call(wire::op::kHistoryHeader), 0);
    wire::HistoryHeaderReply hist;
    wire::ReplyCursor h(g.client.Payload());
    ASSERT_TRUE(wire::DecodeHistoryHeader(h, hist));
    EXPECT_EQ(hist.baseYear, 2024);
    EXPECT_EQ(hist.ticksPerSecond, 10);

    ASSERT_EQ(g.client.Call(wire::op::kGroupDefinition), 0);
    wire::GroupDefinitionReply def;
    wire::ReplyCursor d(g.client.Payload());
    ASSERT_TRUE(wire::DecodeGroupDefinition(d, def));
    EXPECT_EQ(def.pointCount, 2);
    // The interval is in milliseconds: 10 ticks at 10 ticks per second are 1000 ms.
    EXPECT_EQ(def.interval1, 1000.0);

    struct Case {
        std::uint16_t index;
        std::uint8_t status;
    };
    // With two points, 0 and 1 are the valid indexes and 2 is the first beyond them. 0xFFFF is the
    // largest index the 16-bit field can hold; read as a signed number it would be -1 and pass a
    // check made against the upper bound alone.
    for (const Case c : {Case{0, 0}, Case{1, 0}, Case{2, wire::status::kBadRequest}, Case{0xFFFF, wire::status::kBadRequest}}) {
        for (const std::uint8_t opcode : {wire::op::kPointHeader, wire::op::kPointHeaderPart2}) {
            EXPECT_EQ(g.client.Call(opcode, [&](wire::RequestBuffer& r) { r.PutU16(wire::kReqArgs, c.index); }), c.status)
                << "point " << c.index << " opcode " << int{opcode};
        }
    }
    // Asked again because the loop ended with a refused index, and decoding needs the reply of a
    // request that succeeded. Index 1 is the second point, hence the name ending in 2.
    ASSERT_EQ(g.client.Call(wire::op::kPointHeaderPart2, [](wire::RequestBuffer& r) { r.PutU16(wire::kReqArgs, 1); }), 0);
    wire::PointHeaderPart2Reply part2;
    wire::ReplyCursor p(g.client.Payload());
    ASSERT_TRUE(wire::DecodePointHeaderPart2(p, wire::kServerVersion, part2));
    EXPECT_EQ(part2.descriptor, u"TC2");
}

// The second argument of Open is the point limit. The context already has the group open without a
// limit, so this also shows that opening it again puts the new limit in force, for items and for
// the point count in the definition alike.
TEST(ContextRead, PointLimitCutsTheItemAndTheDefinition)
{
    OpenGroup g(5);
    ASSERT_EQ(g.client.Open(static_cast<int>(g.spec.group), 1), 0);
    ASSERT_EQ(g.client.SetByte(wire::op::kDirection, 1), 0);
    ASSERT_EQ(g.client.SetTime(wire::op::kInterval, 0), 0);
    ASSERT_EQ(g.client.Call(wire::op::kSetEarliest), 0);
    wire::Item item;
    ASSERT_TRUE(g.client.NextItem(item));
    EXPECT_EQ(item.points.size(), 1U);
    ASSERT_EQ(g.client.Call(wire::op::kGroupDefinition), 0);
    wire::GroupDefinitionReply def;
    wire::ReplyCursor d(g.client.Payload());
    ASSERT_TRUE(wire::DecodeGroupDefinition(d, def));
    EXPECT_EQ(def.pointCount, 1);
}

// Converts a clock time to a ptime and back and expects exactly the same number, with no rounding.
// The ptime is then used as a position to show that it stands on the sample it was made from.
TEST(ContextRead, TimeConversionsRoundTrip)
{
    OpenGroup g(20);
    const WrittenSample& w = g.written[7];
    ASSERT_EQ(g.client.Call(wire::op::kPtimeFromTime, [&](wire::RequestBuffer& r) {
        r.PutTime(wire::kReqArgs, w.tick * kTickMs);
        r.PutTime(wire::kReqSecondTime, 0);
        r.PutByte(wire::kReqMatchFlag, 1);
    }), 0);
    const double ptime = g.client.ResultTime();
    EXPECT_EQ(g.TimeOf(ptime), w.tick * kTickMs);
    ASSERT_EQ(g.client.SetTime(wire::op::kSetPtime, ptime), 0);
    wire::Item item;
    ASSERT_EQ(g.client.SetByte(wire::op::kDirection, 1), 0);
    ASSERT_EQ(g.client.SetTime(wire::op::kInterval, 0), 0);
    ASSERT_TRUE(g.client.NextItem(item));
    // A forward read leaves out the sample at the position itself: standing on written[7], the
    // first item is written[8].
    EXPECT_EQ(item.points[0].values[0].value, ValueAt(g.written[8].k, 0));
}

TEST(ContextRead, FileInformationListsTheFilesOfTheSpan)
{
    OpenGroup g(10, 3);
    ASSERT_EQ(g.client.Call(wire::op::kSetEarliest), 0);
    // The request takes a span as two times, its start at kReqArgs and its end at kReqSecondTime.
    // From 0 to 1e12 is wide enough to take in the three files.
    ASSERT_EQ(g.client.Call(wire::op::kFileInfo, [](wire::RequestBuffer& r) {
        r.PutTime(wire::kReqArgs, 0);
        r.PutTime(wire::kReqSecondTime, 1e12);
    }), 0);
    std::vector<wire::FileEntry> files;
    // The list decoders take the whole reply, unlike the item and header decoders, which read from
    // a cursor over the payload.
    ASSERT_TRUE(wire::DecodeFileList(g.client.reply(), files));
    ASSERT_EQ(files.size(), 3U);
    EXPECT_LT(files[0].end, files[1].end);
    EXPECT_NE(files[2].path.find(g.folder.Path()), std::string::npos);
}

// Cuts a history file of the folder at the byte offset `where` gives for its bytes.
template <typename Where>
void CutFile(const std::string& path, Where where)
{
    // Holds the file's bytes, read in binary so that offsets match those on disk. The inner scope
    // closes the input before the same path is opened for writing.
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const std::size_t at = where(bytes);
    // An offset at or past the end fails here, before the file is opened for truncation, so a cut
    // that would remove nothing does not go unnoticed.
    ASSERT_LT(at, bytes.size()) << path;
    // Keeps the bytes before `at`. The stream is a temporary and closes at the end of the
    // statement, so the shortened file is on disk when the function returns.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes.substr(0, at);
}

// The files are damaged before the client sees the folder. The first stays whole, the second loses
// its end header but no samples, and the third loses its second block; the answers must tell these
// three apart.
TEST(ContextRead, FileEndsNameTheFilesThatEndWithoutAnEndHeader)
{
    ScratchFolder folder;
    GroupSpec spec;
    spec.files = 3;
    spec.samplesPerFile = 60;  // two blocks a file: the second opens before sample 50
    const std::vector<WrittenSample> written = WriteGroup(folder.Path(), spec);
    const auto path = [&](std::uint32_t f) { return folder.Path() + "/" + qw::FileName("T", spec.inst1, 0, spec.group, f); };
    // A tag record starts with 254 and its type - 256 (a data byte 254 is always escaped).
    const std::string endHeader{static_cast<char>(254), static_cast<char>(257 - 256)};
    // Type 274 gives 274 - 256 = 18, so the bytes searched for are 254 and 18; for the end header
    // they are 254 and 1.
    const std::string reading{static_cast<char>(254), static_cast<char>(274 - 256)};
    // The middle file loses its end header; the newest one is cut inside the record that opens
    // its second block, which the reader leaves out with the samples behind it.
    CutFile(path(1), [&](const std::string& b) { return b.rfind(endHeader); });
    // The last such tag opens the second block. Adding 3 keeps the two tag bytes and one byte
    // more, so the record has begun but is not complete.
    CutFile(path(2), [&](const std::string& b) { return b.rfind(reading) + 3; });

    WireClient client;
    ASSERT_EQ(client.SetFolder(folder.Path()), 0);
    ASSERT_EQ(client.SelectInstrument(spec.inst1), 0);
    ASSERT_EQ(client.Open(static_cast<int>(spec.group)), 0);
    const auto span = [](double from, double to) {
        // The times are captured by value because they are parameters of the outer lambda and are
        // gone by the time the request is filled in.
        return [=](wire::RequestBuffer& r) {
            r.PutTime(wire::kReqArgs, from);
            r.PutTime(wire::kReqSecondTime, to);
        };
    };
    // The file list over the same span supplies the start and end times that the entries are
    // compared with below.
    ASSERT_EQ(client.Call(wire::op::kFileInfo, span(0, 1e12)), 0);
    std::vector<wire::FileEntry> files;
    ASSERT_TRUE(wire::DecodeFileList(client.reply(), files));
    ASSERT_EQ(files.size(), 3U);
    ASSERT_EQ(client.Call(wire::op::kFileEnds, span(0, 1e12)), 0);
    std::vector<wire::FileEndEntry> ends;
    ASSERT_TRUE(wire::DecodeFileEnds(client.reply(), ends));
    ASSERT_EQ(ends.size(), 2U);
    // The closed file is not listed; the cut one is, with where the next file takes over.
    EXPECT_EQ(ends[0].path, path(1));
    EXPECT_EQ(ends[0].start, files[1].start);
    EXPECT_EQ(ends[0].end, files[1].end);
    EXPECT_EQ(ends[0].nextStart, files[2].start);
    EXPECT_EQ(ends[0].newest, 0);
    // Losing the end header costs no samples, so nothing is counted as dropped, while the file cut
    // inside a block has a count above 0.
    EXPECT_EQ(ends[0].dropped, 0);
    EXPECT_EQ(ends[1].path, path(2));
    EXPECT_EQ(ends[1].end, files[2].end);
    // No file follows the newest one, which is told by a next start of 0 along with the newest
    // flag.
    EXPECT_EQ(ends[1].nextStart, 0.0);
    EXPECT_EQ(ends[1].newest, 1);
    EXPECT_GT(ends[1].dropped, 0);
    const auto timeOf = [&](double ptime) {
        EXPECT_EQ(client.SetTime(wire::op::kTimeFromPtime, ptime), 0);
        return client.ResultTime();
    };
    // With 60 samples a file, the middle file holds written[60] to written[119]. The third starts
    // at written[120], so 169 is its fiftieth sample, and the ten after it went with the cut
    // block.
    EXPECT_EQ(timeOf(ends[0].end), written[119].tick * kTickMs);  // the middle file's last sample
    EXPECT_EQ(timeOf(ends[1].end), written[169].tick * kTickMs);  // the last before the cut block
    // Only files whose last reading lies in the span asked about.
    ASSERT_EQ(client.Call(wire::op::kFileEnds, span(0, ends[0].end - 1)), 0);
    ASSERT_TRUE(wire::DecodeFileEnds(client.reply(), ends));
    EXPECT_TRUE(ends.empty());
    // The other side of the rule: the middle file ended before this span starts, so the newest is
    // the one entry left.
    ASSERT_EQ(client.Call(wire::op::kFileEnds, span(files[2].start, 1e12)), 0);
    ASSERT_TRUE(wire::DecodeFileEnds(client.reply(), ends));
    ASSERT_EQ(ends.size(), 1U);
    EXPECT_EQ(ends[0].path, path(2));
}

// A file the reader passes over is named with the last reading before it and the file that takes
// over after it: emptied inside the set, and garbage as the newest (where the recording would
// otherwise just seem to stop).
TEST(ContextRead, BadFilesNameTheFilesTheReaderPassesOver)
{
    ScratchFolder folder;
    GroupSpec spec;
    spec.files = 4;
    spec.samplesPerFile = 30;
    WriteGroup(folder.Path(), spec);
    const auto path = [&](std::uint32_t f) { return folder.Path() + "/" + qw::FileName("T", spec.inst1, 0, spec.group, f); };
    // Both files are spoiled before SetFolder, so the folder is first read with them already
    // unusable.
    std::filesystem::resize_file(path(1), 0);
    std::ofstream(path(3), std::ios::binary | std::ios::trunc) << std::string(4096, 'Z');

    WireClient client;
    ASSERT_EQ(client.SetFolder(folder.Path()), 0);
    ASSERT_EQ(client.SelectInstrument(spec.inst1), 0);
    ASSERT_EQ(client.Open(static_cast<int>(spec.group)), 0);
    ASSERT_EQ(client.Call(wire::op::kFileInfo, [](wire::RequestBuffer& r) {
        r.PutTime(wire::kReqArgs, 0);
        r.PutTime(wire::kReqSecondTime, 1e12);
    }), 0);
    std::vector<wire::FileEntry> files;
    ASSERT_TRUE(wire::DecodeFileList(client.reply(), files));
    // The two bad files are absent from this list, which shifts its indexes: files[0] is file 0
    // and files[1] is file 2. The neighbours compared below depend on that.
    ASSERT_EQ(files.size(), 2U);
    ASSERT_EQ(client.Call(wire::op::kBadFiles), 0);
    std::vector<wire::BadFileEntry> bad;
    ASSERT_TRUE(wire::DecodeBadFiles(client.reply(), bad));
    ASSERT_EQ(bad.size(), 2U);
    EXPECT_EQ(bad[0].path, path(1));
    EXPECT_EQ(bad[0].fault, DUSKEL_FILE_EMPTY);
    // File 1 has no readable times of its own, so its place is given by its neighbours: the end of
    // file 0 and the start of file 2.
    EXPECT_EQ(bad[0].after, files[0].end);
    EXPECT_EQ(bad[0].nextStart, files[1].start);
    EXPECT_EQ(bad[1].path, path(3));
    EXPECT_EQ(bad[1].fault, DUSKEL_FILE_MALFORMED);
    EXPECT_EQ(bad[1].after, files[1].end);
    EXPECT_EQ(bad[1].nextStart, 0.0);
}

// Ten contexts can hold a reader at once. Clients 0 to 10 take theirs in that order, so the
// eleventh pushes out client 0. State 4 is a context with a reader, state 3 one whose reader is
// parked.
TEST(ContextRead, TheEleventhReaderParksTheOldest)
{
    ScratchFolder folder;
    GroupSpec spec;
    spec.samplesPerFile = 30;
    WriteGroup(folder.Path(), spec);
    std::vector<std::unique_ptr<WireClient>> clients;
    wire::Item item;
    // All open first: opening a group re-reads the shared file set and parks its readers.
    for (int i = 0; i < 11; ++i) {
        auto c = std::make_unique<WireClient>();
        ASSERT_EQ(c->SetFolder(folder.Path()), 0);
        ASSERT_EQ(c->SelectInstrument(spec.inst1), 0);
        ASSERT_EQ(c->Open(1), 0);
        ASSERT_EQ(c->SetByte(wire::op::kDirection, 1), 0);
        ASSERT_EQ(c->SetTime(wire::op::kInterval, 0), 0);
        clients.push_back(std::move(c));
    }
    for (auto& c : clients) {
        ASSERT_EQ(c->Call(wire::op::kSetEarliest), 0);
        ASSERT_TRUE(c->NextItem(item));
    }
    // Looks at the context inside the server without sending a request, since a read would rebuild
    // a parked reader and change the state being checked.
    auto state = [&](std::size_t i) { return server::ProbeContext(clients[i]->context())->state; };
    EXPECT_EQ(state(0), 3) << "the oldest reader is parked";
    for (std::size_t i = 1; i < clients.size(); ++i) {
        EXPECT_EQ(state(i), 4) << i;
    }
    // The parked context rebuilds its reader and carries on where it stood.
    ASSERT_TRUE(clients[0]->NextItem(item));
    // The first read gave sample 1. A reader rebuilt at the start would give it again; getting
    // sample 2 shows that the position outlived the reader.
    EXPECT_EQ(item.points[0].values[0].value, ValueAt(2, 0));
    EXPECT_EQ(state(0), 4);
    EXPECT_EQ(state(1), 3) << "now the next oldest gave way";
}

TEST(ContextRead, SuspendedOpenReadsAfterResume)
{
    OpenGroup g(10);
    // The third argument opens the group suspended; -1 sets no point limit. Positioning answers 16
    // until kResume, just as if no group were open.
    ASSERT_EQ(g.client.Open(static_cast<int>(g.spec.group), -1, true), 0);
    EXPECT_EQ(g.client.Call(wire::op::kSetEarliest), wire::status::kNotPositioned);
    ASSERT_EQ(g.client.Call(wire::op::kResume), 0);
    ASSERT_EQ(g.client.Call(wire::op::kSetEarliest), 0);
    ASSERT_EQ(g.client.SetByte(wire::op::kDirection, 1), 0);
    ASSERT_EQ(g.client.SetTime(wire::op::kInterval, 0), 0);
    wire::Item item;
    ASSERT_TRUE(g.client.NextItem(item));
    ASSERT_EQ(g.client.Call(wire::op::kSuspend), 0);
    // Suspending also stops a context that was already positioned and reading.
    EXPECT_EQ(g.client.Call(wire::op::kNextItem), wire::status::kNotPositioned);
}

// A backward read includes the sample at the position, so the first item after kSetLatest is the
// newest sample itself. The 24 samples of two files must come in reverse order across the file
// change.
TEST(ContextRead, BackwardWithIntervalZeroGivesEverySampleNewestFirst)
{
    OpenGroup g(12, 2);
    ASSERT_EQ(g.client.Call(wire::op::kSetLatest), 0);
    ASSERT_EQ(g.client.SetByte(wire::op::kDirection, 0), 0);
    ASSERT_EQ(g.client.SetTime(wire::op::kInterval, 0), 0);
    wire::Item item;
    std::size_t n = g.written.size();
    while (g.client.NextItem(item)) {
        ASSERT_GT(n, 0U);
        // Counts down before indexing: n starts at 24, so the first item is compared with
        // written[23]. The check above keeps n from wrapping below 0.
        const WrittenSample& w = g.written[--n];
        EXPECT_EQ(g.TimeOf(item.ptime), w.tick * kTickMs) << n;
        EXPECT_EQ(item.points[1].values[0].value, ValueAt(w.k, 1)) << n;
    }
    EXPECT_EQ(g.client.Status(), wire::status::kEndBackward);
    EXPECT_EQ(n, 0U);
}

TEST(ContextRead, AParkedReaderResumesWithoutRepeatingOrSkippingInBothDirections)
{
    for (const std::uint8_t direction : {std::uint8_t{0}, std::uint8_t{1}}) {
        OpenGroup g(12, 2);
        ASSERT_EQ(g.client.SetByte(wire::op::kDirection, direction), 0);
        ASSERT_EQ(g.client.SetTime(wire::op::kInterval, 0), 0);
        ASSERT_EQ(g.client.Call(direction == 1 ? wire::op::kSetEarliest : wire::op::kSetLatest), 0);
        std::vector<double> values;
        wire::Item item;
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(g.client.NextItem(item));
            values.push_back(item.points[0].values[0].value);
        }
        // Another context opening the same group rebuilds the shared file set and parks this
        // context's reader.
        WireClient other;
        ASSERT_EQ(other.SetFolder(g.folder.Path()), 0);
        ASSERT_EQ(other.SelectInstrument(g.spec.inst1), 0);
        ASSERT_EQ(other.Open(1), 0);
        // Checked before reading on, as the next read rebuilds the reader and the state would be 4
        // again.
        EXPECT_EQ(server::ProbeContext(g.client.context())->state, 3);
        while (g.client.NextItem(item)) {
            values.push_back(item.points[0].values[0].value);
        }
        // Three items from before the parking and 21 from after it must make 24; a repeated or
        // skipped sample changes the count or shifts the comparison below.
        ASSERT_EQ(values.size(), g.written.size()) << int{direction};
        for (std::size_t i = 0; i < values.size(); ++i) {
            // Backward, the expected order is reversed: item 0 is written[23] and item 23 is
            // written[0].
            const WrittenSample& w = direction == 1 ? g.written[i] : g.written[g.written.size() - 1 - i];
            EXPECT_EQ(values[i], ValueAt(w.k, 0)) << "direction " << int{direction} << " item " << i;
        }
    }
}

// Positioning answers: 16 without an opened group, 17 before the first slice, 18 after the last;
// a failed positioning leaves the position unset, a good one sets it to the requested time.
TEST(ContextRead, PositioningAnswers16Or17Or18)
{
    {
        WireClient unopened;
        EXPECT_EQ(unopened.SetTime(wire::op::kSetPtime, 5000), wire::status::kNotPositioned);
        EXPECT_EQ(unopened.Call(wire::op::kSetEarliest), wire::status::kNotPositioned);
    }
    OpenGroup g(10);
    // The limits are queried with the kGet requests, so that the cases below start from a context
    // that has not been positioned.
    ASSERT_EQ(g.client.Call(wire::op::kGetEarliest), 0);
    const double earliest = g.client.ResultTime();
    ASSERT_EQ(g.client.Call(wire::op::kGetLatest), 0);
    const double latest = g.client.ResultTime();
    ASSERT_LT(earliest, latest);

    struct Case {
        double ptime;
        std::uint8_t status;
    };
    // The first two lie 1 s outside either end. The third is 2.5 s after the start, between two
    // samples, and must be accepted as it is, not moved to the nearest sample.
    const Case cases[] = {
        {earliest - 10 * kTickMs, wire::status::kEndBackward},
        {latest + 10 * kTickMs, wire::status::kEndForward},
        {earliest + 25 * kTickMs, wire::status::kOk},
    };
    for (const Case& c : cases) {
        // The value compared is the answer to the positioning request itself; the read that
        // follows shows whether a position was left behind.
        ASSERT_EQ(g.client.SetTime(wire::op::kSetPtime, c.ptime), c.status) << c.ptime;
        if (c.status != wire::status::kOk) {
            EXPECT_EQ(g.client.Call(wire::op::kNextItem), wire::status::kNotPositioned) << c.ptime;
            continue;
        }
        EXPECT_EQ(wire::GetU32(&g.client.reply()[4]), 0U);  // no segment boundary crossed
        ASSERT_EQ(g.client.Call(wire::op::kGetPtime), 0);
        EXPECT_EQ(g.client.ResultTime(), c.ptime);
    }
}

// Opened with the alternative times, the items of a file after a pause carry that file's own
// clock; a position asked in those times, and a move to the next or previous segment, must stand
// on the same line, not on the joined one.
TEST(ContextRead, AlternativeTimesPlaceOnTheTimesTheItemsCarry)
{
    ScratchFolder folder;
    GroupSpec spec;
    // Three segments (sequence numbers 0, 2, 4), ten minutes apart in one time segment.
    const std::uint64_t starts[] = {1000, 7050, 13100};
    for (std::uint32_t f = 0; f < 3; ++f) {
        qw::Writer w(GroupOptions(spec, starts[f]));
        w.Begin(GroupState(spec, 0));
        for (int k = 1; k <= 5; ++k) {
            w.Sample(GroupState(spec, k));
        }
        w.Finish();
        ASSERT_TRUE(w.Save(folder.Path() + "/" + qw::FileName("T", spec.inst1, 0, spec.group, 2 * f)));
    }
    WireClient client;
    ASSERT_EQ(client.SetFolder(folder.Path()), 0);
    ASSERT_EQ(client.SelectInstrument(spec.inst1), 0);
    // Fills in the open request field by field, with the byte at kReqArgs + 4 set to 1 for the
    // alternative times.
    ASSERT_EQ(client.Call(wire::op::kOpen, [&](wire::RequestBuffer& r) {
        r.PutByte(wire::kReqArgs, static_cast<std::uint8_t>(spec.group));
        r.PutU16(wire::kReqArgs + 2, 0);
        r.PutByte(wire::kReqArgs + 4, 1);
    }), 0);
    ASSERT_EQ(client.SetTime(wire::op::kInterval, 0), 0);
    auto ptime = [&] {
        EXPECT_EQ(client.Call(wire::op::kGetPtime), 0);
        return client.ResultTime();
    };
    wire::Item item;

    ASSERT_EQ(client.SetByte(wire::op::kDirection, 1), 0);
    // Tick 7080 is 30 ticks into the second file, on its third sample. The forward read goes on to
    // the fourth, at 7090; on a joined time line without the pauses the position would fall
    // elsewhere.
    ASSERT_EQ(client.SetTime(wire::op::kSetPtime, 7080 * kTickMs), 0);
    EXPECT_EQ(ptime(), 7080 * kTickMs);
    ASSERT_TRUE(client.NextItem(item));
    EXPECT_EQ(item.ptime, 7090 * kTickMs);
    EXPECT_EQ(item.points[0].values[0].value, ValueAt(4, 0));

    ASSERT_EQ(client.SetTime(wire::op::kSetPtime, 1030 * kTickMs), 0);
    // kNextSegment follows the direction set before. Forward from the first file it goes to the
    // start of the second, 7050, and the first item is its sample 1 at 7060.
    ASSERT_EQ(client.Call(wire::op::kNextSegment), 0);
    EXPECT_EQ(ptime(), 7050 * kTickMs);
    ASSERT_TRUE(client.NextItem(item));
    EXPECT_EQ(item.ptime, 7060 * kTickMs);
    EXPECT_EQ(item.points[0].values[0].value, ValueAt(1, 0));

    ASSERT_EQ(client.SetByte(wire::op::kDirection, 0), 0);
    ASSERT_EQ(client.SetTime(wire::op::kSetPtime, 13130 * kTickMs), 0);
    // Backward, the same request goes to the end of the segment before: from 13130 in the third
    // file to 7100, where the second file ends. That sample is included in a backward read, so the
    // item carries time 7100 and sample 5.
    ASSERT_EQ(client.Call(wire::op::kNextSegment), 0);
    EXPECT_EQ(ptime(), 7100 * kTickMs);
    ASSERT_TRUE(client.NextItem(item));
    EXPECT_EQ(item.ptime, 7100 * kTickMs);
    EXPECT_EQ(item.points[0].values[0].value, ValueAt(5, 0));
}

TEST(ContextRead, PointInformationBeforeVersion36HasByte26SetAsThePointWasCreated)
{
    // Version 36 files store the byte (the writer stores 0); older files leave it as created.
    for (const auto& [version, expected] : {std::pair{35, 1}, std::pair{36, 0}}) {
        ScratchFolder folder;
        GroupSpec spec;
        spec.version = version;
        spec.samplesPerFile = 5;
        WriteGroup(folder.Path(), spec);
        // Twice: the first open builds the index, the second reads through its header cache.
        for (int pass = 0; pass < 2; ++pass) {
            // A new client in each pass, so nothing kept in the client or its context can answer
            // for the second open.
            WireClient client;
            ASSERT_EQ(client.SetFolder(folder.Path()), 0);
            ASSERT_EQ(client.SelectInstrument(spec.inst1), 0);
            ASSERT_EQ(client.Open(static_cast<int>(spec.group)), 0);
            // A position is needed before the point header is asked for; without one, header
            // requests answer 16.
            ASSERT_EQ(client.Call(wire::op::kSetEarliest), 0);
            for (std::uint16_t point = 0; point < 2; ++point) {
                ASSERT_EQ(client.Call(wire::op::kPointHeaderPart2, [&](wire::RequestBuffer& r) { r.PutU16(wire::kReqArgs, point); }), 0);
                wire::PointHeaderPart2Reply part2;
                wire::ReplyCursor p(client.Payload());
                ASSERT_TRUE(wire::DecodePointHeaderPart2(p, wire::kServerVersion, part2));
                // Both passes must give the same bytes, so a header taken from the cache has to
                // keep the value that files before version 36 get by default.
                EXPECT_EQ(part2.ainfo.bytes[2], expected) << "version " << version << " point " << point;
                EXPECT_EQ(part2.binfo.bytes[2], expected) << "version " << version << " point " << point;
            }
        }
    }
}

// The index may serve an open from stored headers as long as the files are unchanged. Here they
// grow from 10 to 15 samples between SetFolder and Open, so stale headers would describe files
// that no longer exist.
TEST(ContextRead, AnOpenReadsAFileThatChangedSinceTheIndexSawIt)
{
    ScratchFolder folder;
    GroupSpec spec;
    spec.files = 2;
    spec.samplesPerFile = 10;
    WriteGroup(folder.Path(), spec);
    WireClient client;
    ASSERT_EQ(client.SetFolder(folder.Path()), 0);  // the index holds both files' headers
    // The files are written again, longer, after the index saw them: their stored headers no
    // longer hold, so the open reads the files themselves.
    spec.samplesPerFile = 15;
    const std::vector<WrittenSample> written = WriteGroup(folder.Path(), spec);
    ASSERT_EQ(client.SelectInstrument(spec.inst1), 0);
    ASSERT_EQ(client.Open(static_cast<int>(spec.group)), 0);
    ASSERT_EQ(client.SetByte(wire::op::kDirection, 1), 0);
    ASSERT_EQ(client.SetTime(wire::op::kInterval, 0), 0);
    ASSERT_EQ(client.Call(wire::op::kSetEarliest), 0);
    std::vector<double> values;
    std::vector<double> ptimes;
    wire::Item item;
    while (client.NextItem(item)) {
        // The checked at() throws if a point or value is absent, which ends the test as a failure
        // instead of reading out of bounds.
        values.push_back(item.points.at(0).values.at(0).value);
        ptimes.push_back(item.ptime);
    }
    // Two files of 15 samples give 30; with the lengths the index first saw there would be 20.
    ASSERT_EQ(values.size(), written.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        EXPECT_EQ(values[i], ValueAt(written[i].k, 0)) << i;
    }
    // The values alone would not show wrong times, so the last item's time is converted back and
    // compared with the tick it was written at.
    ASSERT_EQ(client.SetTime(wire::op::kTimeFromPtime, ptimes.back()), 0);
    EXPECT_EQ(client.ResultTime(), written.back().tick * kTickMs);
}
