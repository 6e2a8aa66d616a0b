// Tests of the header cache: header images stored per file row and loaded back whole, and the
// lookup of a file's row by its path.
#include "index/index_header_cache.h"
#include "index_test_support.h"
#include "reader/quvo_file_identity.h"

#include <numeric>

namespace duskel {
namespace {

using testing::MakeEmptyIndex;
using testing::Peek;
using testing::TempFolder;

// The identity of the file as its end header was kept.
constexpr std::int64_t kAsKept = kFileIdentityFloor + 12345;

class HeaderCache : public ::testing::Test {
protected:
    void SetUp() override
    {
        MakeEmptyIndex(index_);
        quvo_FileAttributes a;
        a.filesize = 100;
        ASSERT_TRUE(index_.AddFile(nullptr, "", "00123400A000001F.quvo", a));
        ASSERT_TRUE(index_.AddFile(nullptr, "sub", "00123400A000001F.quvo", a));
        id_ = index_.GetFileId(dir_.Path() + "/00123400A000001F.quvo");
        subId_ = index_.GetFileId(dir_.Path() + "/sub/00123400A000001F.quvo");
        ASSERT_GT(id_, 0);
        ASSERT_GT(subId_, 0);
    }

    template <std::size_t N>
    static std::array<std::uint8_t, N> Pattern(std::uint8_t seed)
    {
        std::array<std::uint8_t, N> a{};
        for (std::size_t i = 0; i < N; ++i) {
            a[i] = static_cast<std::uint8_t>(seed + i * 7);
        }
        // Bytes that are special in the file format and in C strings survive as they are.
        a[0] = 0;
        a[N - 1] = 0xFE;
        return a;
    }

    static IndexSegmentHeader Segment(std::uint16_t points)
    {
        IndexSegmentHeader g;
        g.groupdef = Pattern<kGroupDefSize>(3);
        g.SetPointCount(points);
        g.other = Pattern<kSegOtherSize>(5);
        g.swversion = u"SW 4.1";
        g.instrument = u"Furnace \u00e9\u20ac";
        g.groupname = u"Zone A";
        g.batch = u"";
        g.language = u"en";
        g.country = u"GB";
        g.tzid = u"Europe/London";
        g.tzdststart = u"M3.5.0";
        g.tzdstend = u"M10.5.0";
        for (std::uint16_t i = 0; i < points; ++i) {
            IndexPointHeader p;
            p.entry = Pattern<kPointEntrySize>(static_cast<std::uint8_t>(i));
            p.definition = Pattern<kPointDefSize>(static_cast<std::uint8_t>(i + 1));
            p.descriptor = u"TC" + std::u16string(1, static_cast<char16_t>(u'0' + i));
            p.units = u"\u00b0C";
            p.active = u"on";
            p.inactive = u"off";
            if (i % 2 == 0) {
                p.alarmtypes = {0x21, static_cast<std::uint8_t>(i)};
            }
            p.ainfo = Pattern<kInfoBlockSize>(9);
            p.binfo = Pattern<kInfoBlockSize>(11);
            g.points.push_back(p);
        }
        return g;
    }

    TempFolder dir_;
    QuvoSqliteIndex index_{dir_.Path()};
    std::int64_t id_ = 0;
    std::int64_t subId_ = 0;
};

TEST_F(HeaderCache, NewRowHasNoHeaders)
{
    StartHeaderImage start{};
    EndHeaderImage end{};
    std::int32_t pos = 0;
    std::int32_t rdr = 0;
    IndexHistoryHeader hist;
    IndexSegmentHeader seg;
    EXPECT_FALSE(index_.LoadFileHeaders(id_, start, pos, rdr, end, kAsKept));
    EXPECT_FALSE(index_.LoadStartHeader(id_, start));
    EXPECT_FALSE(index_.LoadEndHeader(id_, pos, rdr, end, kAsKept));
    EXPECT_FALSE(index_.LoadHistoryHeader(id_, hist));
    EXPECT_FALSE(index_.LoadSegmentHeader(id_, seg));
}

TEST_F(HeaderCache, StartAndEndHeadersRoundTrip)
{
    const auto start = Pattern<kStartHeaderSize>(1);
    const auto end = Pattern<kEndHeaderSize>(2);
    ASSERT_TRUE(index_.StoreStartHeader(id_, start));
    StartHeaderImage loadedStart{};
    EndHeaderImage loadedEnd{};
    std::int32_t pos = 0;
    std::int32_t rdr = 0;
    ASSERT_TRUE(index_.LoadStartHeader(id_, loadedStart));
    EXPECT_EQ(loadedStart, start);
    // Start header alone is not enough to open the file from the cache.
    EXPECT_FALSE(index_.LoadFileHeaders(id_, loadedStart, pos, rdr, loadedEnd, kAsKept));

    ASSERT_TRUE(index_.StoreEndHeader(id_, 123456, 120000, end, kAsKept));
    ASSERT_TRUE(index_.LoadFileHeaders(id_, loadedStart, pos, rdr, loadedEnd, kAsKept));
    EXPECT_EQ(loadedStart, start);
    EXPECT_EQ(loadedEnd, end);
    EXPECT_EQ(pos, 123456);
    EXPECT_EQ(rdr, 120000);
    pos = rdr = 0;
    loadedEnd = {};
    ASSERT_TRUE(index_.LoadEndHeader(id_, pos, rdr, loadedEnd, kAsKept));
    EXPECT_EQ(loadedEnd, end);
    EXPECT_EQ(pos, 123456);
    // Kept for the file as it was then: the file as it is now with another status, or an entry
    // of an earlier build (1, or none at all), is not answered.
    for (const std::int64_t other : {kAsKept + 1, std::int64_t{1}, std::int64_t{0}}) {
        EXPECT_FALSE(index_.LoadFileHeaders(id_, loadedStart, pos, rdr, loadedEnd, other)) << other;
        EXPECT_FALSE(index_.LoadEndHeader(id_, pos, rdr, loadedEnd, other)) << other;
    }
    Peek peek(dir_ / "quvoindex.dat");
    for (const char* earlier : {"UPDATE files SET hasrdr = 1", "UPDATE files SET hasrdr = NULL"}) {
        ASSERT_TRUE(peek.Exec(earlier));
        EXPECT_FALSE(index_.LoadFileHeaders(id_, loadedStart, pos, rdr, loadedEnd, kAsKept)) << earlier;
    }

    // The other row of the same name (in the subfolder) is untouched.
    EXPECT_FALSE(index_.LoadStartHeader(subId_, loadedStart));
}

TEST_F(HeaderCache, WrongStoredLengthsFailTheLoad)
{
    ASSERT_TRUE(index_.StoreStartHeader(id_, Pattern<kStartHeaderSize>(1)));
    ASSERT_TRUE(index_.StoreEndHeader(id_, 1, 2, Pattern<kEndHeaderSize>(2), kAsKept));
    Peek peek(dir_ / "quvoindex.dat");
    StartHeaderImage start{};
    EndHeaderImage end{};
    std::int32_t pos = 0;
    std::int32_t rdr = 0;
    struct Case {
        const char* damage;
        const char* repair;
    };
    const Case cases[] = {
        {"UPDATE files SET startheaderlen = 31", "UPDATE files SET startheaderlen = 32"},
        {"UPDATE files SET endheaderlen = 41", "UPDATE files SET endheaderlen = 40"},
        // A length that agrees but a blob that does not is as bad.
        {"UPDATE files SET startheader = x'0102'", nullptr},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(peek.Exec(c.damage));
        EXPECT_FALSE(index_.LoadFileHeaders(id_, start, pos, rdr, end, kAsKept)) << c.damage;
        if (c.repair != nullptr) {
            ASSERT_TRUE(peek.Exec(c.repair));
            EXPECT_TRUE(index_.LoadFileHeaders(id_, start, pos, rdr, end, kAsKept)) << c.repair;
        }
    }
}

TEST_F(HeaderCache, EmptyFileRowsAreNeverLoaded)
{
    ASSERT_TRUE(index_.StoreStartHeader(id_, Pattern<kStartHeaderSize>(1)));
    Peek peek(dir_ / "quvoindex.dat");
    ASSERT_TRUE(peek.Exec("UPDATE files SET filesize = 0"));
    StartHeaderImage start{};
    EXPECT_FALSE(index_.LoadStartHeader(id_, start));
}

TEST_F(HeaderCache, HistoryHeaderRoundTripWithAndWithoutText)
{
    IndexHistoryHeader h;
    h.version = u"QUVO 7.2";
    h.image = Pattern<kHistHeaderSize>(4);
    ASSERT_TRUE(index_.StoreHistoryHeader(id_, h));
    IndexHistoryHeader loaded;
    ASSERT_TRUE(index_.LoadHistoryHeader(id_, loaded));
    EXPECT_EQ(loaded.version, h.version);
    EXPECT_EQ(loaded.image, h.image);

    h.version.reset();
    ASSERT_TRUE(index_.StoreHistoryHeader(id_, h));
    ASSERT_TRUE(index_.LoadHistoryHeader(id_, loaded));
    EXPECT_FALSE(loaded.version.has_value());
}

TEST_F(HeaderCache, SegmentHeadersRoundTrip)
{
    for (const std::uint16_t points : {0, 1, 5}) {
        const IndexSegmentHeader g = Segment(points);
        ASSERT_TRUE(index_.StoreSegmentHeader(id_, g)) << points;
        IndexSegmentHeader loaded = Segment(2);  // something to be cleared
        ASSERT_TRUE(index_.LoadSegmentHeader(id_, loaded)) << points;
        EXPECT_EQ(loaded, g) << points;
        EXPECT_EQ(loaded.points.size(), points);
    }
    Peek peek(dir_ / "quvoindex.dat");
    // Restoring a segment replaces the point rows instead of adding to them.
    EXPECT_EQ(peek.Int("SELECT count(*) FROM pointheaders"), 5);
    EXPECT_EQ(peek.Int("SELECT alarmtypeslen FROM pointheaders WHERE ptno = 1"), 0);
}

TEST_F(HeaderCache, PointWithoutInfoBlocksKeepsThoseOfItsDefinition)
{
    IndexSegmentHeader g = Segment(1);
    g.points[0].hasInfo = false;
    g.points[0].ainfo = {};
    g.points[0].binfo = {};
    ASSERT_TRUE(index_.StoreSegmentHeader(id_, g));
    IndexSegmentHeader loaded;
    ASSERT_TRUE(index_.LoadSegmentHeader(id_, loaded));
    EXPECT_FALSE(loaded.points[0].hasInfo);
    EXPECT_EQ(loaded.points[0].definition, g.points[0].definition);
}

TEST_F(HeaderCache, BrokenPointRowsFailAndClearTheSegment)
{
    ASSERT_TRUE(index_.StoreSegmentHeader(id_, Segment(3)));
    Peek peek(dir_ / "quvoindex.dat");
    struct Case {
        const char* damage;
        const char* repair;
    };
    const Case cases[] = {
        {"DELETE FROM pointheaders WHERE ptno = 2", nullptr},  // fewer rows than points
        {"UPDATE pointheaders SET ptno = 5 WHERE ptno = 1", "UPDATE pointheaders SET ptno = 1 WHERE ptno = 5"},
        {"UPDATE pointheaders SET ptheaderlen = 23", "UPDATE pointheaders SET ptheaderlen = 24"},
        {"UPDATE pointheaders SET ptotherlen = 0", "UPDATE pointheaders SET ptotherlen = 88"},
        {"UPDATE pointheaders SET abinfolen = 16", "UPDATE pointheaders SET abinfolen = 32"},
        {"UPDATE pointheaders SET alarmtypeslen = 9 WHERE ptno = 0", "UPDATE pointheaders SET alarmtypeslen = 2 WHERE ptno = 0"},
        {"UPDATE files SET segotherheaderlen = 100", "UPDATE files SET segotherheaderlen = 104"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(peek.Exec(c.damage)) << c.damage;
        IndexSegmentHeader loaded = Segment(2);
        EXPECT_FALSE(index_.LoadSegmentHeader(id_, loaded)) << c.damage;
        EXPECT_EQ(loaded, IndexSegmentHeader{}) << c.damage;
        if (c.repair != nullptr) {
            ASSERT_TRUE(peek.Exec(c.repair));
        }
    }
}

TEST_F(HeaderCache, SegmentStoreNeedsEveryCountedPoint)
{
    IndexSegmentHeader g = Segment(2);
    g.SetPointCount(3);
    EXPECT_FALSE(index_.StoreSegmentHeader(id_, g));
}

// The lookups of one file set share one read of the index: while it lasts, another connection
// cannot take the index for writing; once it ends, the lock is gone and a header stored inside it
// is in the file for every connection. A read never begins inside an open transaction.
TEST_F(HeaderCache, OneReadBracketsTheLookupsAndKeepsWhatWasStored)
{
    Peek other(dir_ / "quvoindex.dat");
    sqlite3_busy_timeout(other.Db(), 0);
    const auto start = Pattern<kStartHeaderSize>(4);
    ASSERT_TRUE(index_.BeginRead());
    EXPECT_FALSE(index_.BeginRead()) << "one read at a time";
    EXPECT_EQ(index_.GetFileId(dir_.Path() + "/00123400A000001F.quvo"), id_);
    ASSERT_TRUE(index_.StoreStartHeader(id_, start));
    EXPECT_FALSE(other.Exec("BEGIN EXCLUSIVE TRANSACTION")) << "the read holds the index";
    EXPECT_EQ(other.Int("SELECT startheaderlen FROM files WHERE id = " + std::to_string(id_), -1), 0)
        << "not committed yet";
    index_.EndRead();
    EXPECT_EQ(other.Int("SELECT startheaderlen FROM files WHERE id = " + std::to_string(id_)),
              static_cast<std::int64_t>(kStartHeaderSize));
    ASSERT_TRUE(other.Exec("BEGIN EXCLUSIVE TRANSACTION"));
    EXPECT_TRUE(other.Exec("COMMIT"));
    index_.EndRead();  // a second end changes nothing

    ASSERT_TRUE(index_.BeginTransaction(nullptr));
    EXPECT_FALSE(index_.BeginRead()) << "no read inside an update";
    EXPECT_TRUE(index_.CommitTransaction(nullptr));
}

// As the reader's header cache, the index answers a file set's lookups in one read until a header
// is stored: the store ends the read, goes in at once as it would without one, and leaves the
// index free for other writers; the lookups after it run singly.
TEST_F(HeaderCache, AStoreEndsTheReadOfTheLookups)
{
    Peek other(dir_ / "quvoindex.dat");
    sqlite3_busy_timeout(other.Db(), 0);
    const std::string path = dir_.Path() + "/00123400A000001F.quvo";
    IndexHeaderCache cache(index_);
    ASSERT_TRUE(cache.BeginLookups());
    EXPECT_FALSE(cache.BeginLookups()) << "one read at a time";
    EXPECT_EQ(cache.GetFileId(path), id_);
    EXPECT_FALSE(other.Exec("BEGIN EXCLUSIVE TRANSACTION")) << "the read holds the index";
    QuvoStartHeader start;
    start.version = 64;
    ASSERT_TRUE(cache.StoreStartHeader(id_, start));
    EXPECT_EQ(other.Int("SELECT startheaderlen FROM files WHERE id = " + std::to_string(id_)),
              static_cast<std::int64_t>(kStartHeaderSize));
    ASSERT_TRUE(other.Exec("BEGIN EXCLUSIVE TRANSACTION"));
    EXPECT_TRUE(other.Exec("COMMIT"));
    EXPECT_EQ(cache.GetFileId(path), id_);
    cache.EndLookups();
    EXPECT_TRUE(index_.BeginRead()) << "nothing was left open";
    index_.EndRead();
}

TEST_F(HeaderCache, FileIdByFolderAndName)
{
    const std::string root = dir_.Path();
    // A backslash belongs to the name: this file lies in the folder itself, not in "a".
    quvo_FileAttributes a;
    a.filesize = 100;
    ASSERT_TRUE(index_.AddFile(nullptr, "", "a\\00123400A000001F.quvo", a));
    const std::int64_t backslashId = index_.GetFileId(root + "/a\\00123400A000001F.quvo");
    ASSERT_GT(backslashId, subId_);
    struct Case {
        std::string path;
        std::int64_t expected;
    };
    const Case cases[] = {
        {root + "/00123400A000001F.quvo", id_},
        {root + "/00123400a000001f.QUVO", id_},        // names compare without case
        {root + "/00123400A000001F.tmp", id_},         // any extension stands for ".quvo"
        {root + "//00123400A000001F.quvo", id_},       // doubled separator
        {root + "\\00123400A000001F.quvo", -1},        // a name in the parent folder
        {root + "/a/00123400A000001F.quvo", -1},
        {root + "/A\\00123400a000001f.QUVO", backslashId},
        {root + "/sub/00123400A000001F.quvo", subId_}, // same name, other folder
        {root + "/other/00123400A000001F.quvo", -1},
        {root + "/sub/deeper/00123400A000001F.quvo", -1},
        {"/elsewhere/00123400A000001F.quvo", -1},
        {root + "/00123400A0000020.quvo", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(index_.GetFileId(c.path), c.expected) << c.path;
    }
}

}  // namespace
}  // namespace duskel
