// Tests of the header images: the reader's header records survive a trip through the index.
#include "index/header_images.h"
#include "index_test_support.h"

#include <cstring>

namespace duskel {
namespace {

using testing::MakeEmptyIndex;
using testing::TempFolder;

QuvoInfoBlock Info(double seed)
{
    QuvoInfoBlock b;
    b.low = -seed;
    b.high = seed * 1000.5;
    b.scaleLow = 0.25f;
    b.scaleHigh = static_cast<float>(seed);
    b.byte24 = 3;
    // 0xFE and 0xFF have the top bit set, so a conversion that goes wrong on high bytes shows up
    // here.
    b.byte25 = 0xFE;
    b.byte26 = 0xFF;
    b.byte27 = 7;
    b.rest[3] = 9;
    return b;
}

// A definition with two points that differ in type, number, class, format, offset and alarm types.
// pointCount has to agree with the number of points pushed below, since GroupDefFromIndex refuses
// a mismatch.
QuvoGroupDef Group()
{
    QuvoGroupDef def;
    def.pointCount = 2;
    def.interval1Ms = 1000;
    def.interval2Ms = 60000;
    def.hasSegHeader = true;
    def.seg.swversion = u"4.11";
    def.seg.byte2 = 2;
    def.seg.instrument = u"Furnace 3";
    def.seg.groupname = u"Load thermocouples";
    def.seg.batch = u"B-17";
    def.seg.byte10 = 10;
    def.seg.language = u"de";
    def.seg.country = u"DE";
    def.seg.tzid = u"W. Europe";
    // The top bit is set: read as a signed 32-bit number this would be -60, and the round trip has
    // to give back the same value.
    def.seg.tzValue = 0xFFFFFFC4;
    def.seg.tzdststart = u"3/5/0";
    def.seg.tzdstend = u"10/5/0";
    def.seg.tzFlag = 1;
    def.seg.ext = {4, 3, 2, 1};
    def.seg.range1Low = -50;
    def.seg.range1High = 1300;
    def.seg.scale1Low = 1.5f;
    def.seg.scale1High = 99.5f;
    def.seg.range2Low = 2;
    def.seg.range2High = 3;
    def.seg.scale2Low = 4;
    def.seg.scale2High = 5;
    for (std::uint16_t i = 0; i < 2; ++i) {
        QuvoPointHeader p;
        p.recordType = 260 + i;
        p.number = static_cast<std::uint16_t>(i + 1);
        p.pointClass = static_cast<std::uint8_t>(i + 1);
        p.pointByte = 0x80;
        p.ainfo = Info(1 + i);
        p.binfo = Info(10 + i);
        // The two points get different formats, so the ValueCount() comparison after the round
        // trip covers more than one of them.
        p.valueFormat = i == 0 ? 0x04 : 0x58;
        p.valueOffset = i * 273.15;
        p.other.other1 = 5;
        p.other.other2 = 6;
        p.other.descriptor = u"TC " + std::u16string(1, static_cast<char16_t>(u'1' + i));
        p.other.units = u"\u00b0C";
        p.other.active = u"Open";
        p.other.inactive = u"Closed";
        // Only the second point has alarm types, so one definition covers both the empty and the
        // filled list.
        if (i == 1) {
            p.other.alarmTypes = {1, 2, 15};
        }
        def.points.push_back(p);
    }
    return def;
}

// Compares raw bytes, so doubles must match bit for bit (0.0 and -0.0 would differ) and any field
// added to the block is covered without a change here.
void ExpectSameInfo(const QuvoInfoBlock& a, const QuvoInfoBlock& b)
{
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
}

// Converts to an image and straight back with no database involved, so a failure here lies in the
// conversion alone.
TEST(IndexImages, StartAndEndHeadersRoundTrip)
{
    QuvoStartHeader s;
    s.version = 64;
    s.startTix = 123456789012.0;
    s.leadGap = 7;
    s.timeSegment = 0xFFFFFFFE;
    // 0x1FF needs more than eight bits; cut to one byte it would come back as 0xFF.
    s.historyByte = 0x1FF;
    const QuvoStartHeader s2 = StartHeaderFromImage(StartHeaderToImage(s));
    EXPECT_EQ(s2.version, 64);
    EXPECT_EQ(s2.startTix, s.startTix);
    EXPECT_EQ(s2.leadGap, 7);
    EXPECT_EQ(s2.timeSegment, s.timeSegment);
    EXPECT_EQ(s2.historyByte, s.historyByte);

    QuvoEndHeader e;
    e.backOffset = 4096;
    e.endTime = 98765.0;
    e.trailingGap = 3;
    e.messageBackOffset = 77;
    e.endByte = 0xAB;
    e.batchBackOffset = 1234;
    const QuvoEndHeader e2 = EndHeaderFromImage(EndHeaderToImage(e));
    EXPECT_EQ(e2.backOffset, e.backOffset);
    EXPECT_EQ(e2.endTime, e.endTime);
    EXPECT_EQ(e2.trailingGap, e.trailingGap);
    EXPECT_EQ(e2.messageBackOffset, e.messageBackOffset);
    EXPECT_EQ(e2.endByte, e.endByte);
    EXPECT_EQ(e2.batchBackOffset, e.batchBackOffset);
}

// The same kind of trip, but with a store and a load in between: record to index form, into the
// file's row, out again and back to a record.
TEST(IndexImages, HeadersRoundTripThroughTheIndex)
{
    TempFolder dir;
    QuvoSqliteIndex index(dir.Path());
    MakeEmptyIndex(index);
    quvo_FileAttributes a;
    a.filesize = 10;
    ASSERT_TRUE(index.AddFile(nullptr, "", "f.quvo", a));
    // Headers are stored per file row, so a row has to exist and its id be known before anything
    // can be stored.
    const std::int64_t id = index.GetFileId(dir / "f.quvo");

    QuvoHistHeader h;
    h.versionText = u"HIST 2";
    h.headerValue = -5;
    // High bytes and a closing zero, so an identifier handled as a C string would not come back
    // whole.
    h.identifier = {1, 2, 3, 0xFE, 0xFF, 0};
    h.headerFlag = 1;
    h.baseYear = 2012;
    h.ticksPerSecond = 10;
    ASSERT_TRUE(index.StoreHistoryHeader(id, HistHeaderToIndex(h)));
    IndexHistoryHeader loadedHist;
    ASSERT_TRUE(index.LoadHistoryHeader(id, loadedHist));
    const QuvoHistHeader h2 = HistHeaderFromIndex(loadedHist);
    EXPECT_EQ(h2.versionText, h.versionText);
    EXPECT_EQ(h2.headerValue, -5);
    EXPECT_EQ(h2.identifier, h.identifier);
    EXPECT_EQ(h2.headerFlag, 1);
    EXPECT_EQ(h2.baseYear, 2012);
    EXPECT_EQ(h2.ticksPerSecond, 10);

    const QuvoGroupDef def = Group();
    ASSERT_TRUE(index.StoreSegmentHeader(id, GroupDefToIndex(def)));
    IndexSegmentHeader loaded;
    ASSERT_TRUE(index.LoadSegmentHeader(id, loaded));
    QuvoGroupDef back;
    ASSERT_TRUE(GroupDefFromIndex(loaded, back));
    EXPECT_EQ(back.pointCount, 2);
    EXPECT_EQ(back.interval1Ms, 1000);
    EXPECT_EQ(back.interval2Ms, 60000);
    EXPECT_TRUE(back.hasSegHeader);
    EXPECT_EQ(back.seg.instrument, def.seg.instrument);
    EXPECT_EQ(back.seg.groupname, def.seg.groupname);
    EXPECT_EQ(back.seg.tzdstend, def.seg.tzdstend);
    EXPECT_EQ(back.seg.tzValue, def.seg.tzValue);
    EXPECT_EQ(back.seg.ext, def.seg.ext);
    EXPECT_EQ(back.seg.range1High, 1300);
    EXPECT_EQ(back.seg.scale2High, 5);
    // Must be an assertion that stops the test: the loop below indexes both points.
    ASSERT_EQ(back.points.size(), 2U);
    for (std::size_t i = 0; i < 2; ++i) {
        const QuvoPointHeader& p = back.points[i];
        const QuvoPointHeader& q = def.points[i];
        EXPECT_EQ(p.recordType, q.recordType);
        EXPECT_EQ(p.number, q.number);
        EXPECT_EQ(p.pointClass, q.pointClass);
        EXPECT_EQ(p.pointByte, q.pointByte);
        EXPECT_EQ(p.valueFormat, q.valueFormat);
        EXPECT_EQ(p.valueOffset, q.valueOffset);
        EXPECT_EQ(p.other.descriptor, q.other.descriptor);
        EXPECT_EQ(p.other.units, q.other.units);
        EXPECT_EQ(p.other.alarmTypes, q.other.alarmTypes);
        EXPECT_EQ(p.other.other2, q.other.other2);
        ExpectSameInfo(p.ainfo, q.ainfo);
        ExpectSameInfo(p.binfo, q.binfo);
        EXPECT_EQ(p.ValueCount(), q.ValueCount());
    }
    EXPECT_TRUE(back.SameLayout(def));
}

TEST(IndexImages, GroupWithoutPointsAndMismatchedCount)
{
    QuvoGroupDef empty;
    // Starts out filled with two points, so the checks below prove that the conversion clears what
    // was there before.
    QuvoGroupDef back = Group();
    ASSERT_TRUE(GroupDefFromIndex(GroupDefToIndex(empty), back));
    EXPECT_EQ(back.pointCount, 0);
    EXPECT_TRUE(back.points.empty());

    // The group image still counts 2 points while only one is left in the list, and the conversion
    // must refuse that.
    IndexSegmentHeader wrong = GroupDefToIndex(Group());
    wrong.points.pop_back();
    EXPECT_FALSE(GroupDefFromIndex(wrong, back));
    // back was already empty from the first half, so this checks that the refused conversion
    // leaves no count of 2 behind.
    EXPECT_EQ(back.pointCount, 0);
}

}  // namespace
}  // namespace duskel
