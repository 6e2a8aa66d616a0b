// Tests of the index over real history files made by the test writer: extraction of batches and
// messages through the reader, the header cache, refresh of changed files and unreadable files.
#include "index/file_access_source.h"
#include "index/index_header_cache.h"
#include "index/index_refresh.h"
#include "index_test_support.h"

#include "quvo_writer.h"
#include "reader/quvo_reader.h"
#include "reader/quvo_file_identity.h"

#include <sys/stat.h>

namespace duskel {
namespace {

namespace qw = quvo_writer;
using testing::Peek;
using testing::TempFolder;

// Ten ticks a second and an interval of 1000 ticks put the samples 100 seconds apart. The version,
// base year, instrument name and points set here are read back by the tests below, so a change
// here must be made there too.
qw::Options Options(std::uint64_t startTix)
{
    qw::Options o;
    o.version = 64;
    o.startTix = startTix;
    o.hist.baseYear = 2012;
    o.hist.ticksPerSecond = 10;
    o.seg.instrument = u"Furnace 9";
    o.seg.groupname = u"Load";
    o.interval = 1000;
    o.samplesPerBlock = 10;
    for (std::uint16_t p = 1; p <= 2; ++p) {
        qw::Point point;
        point.number = p;
        // The digit is made by adding to '0', which holds only up to point 9; the two points
        // become TC1 and TC2.
        point.descriptor = u"TC" + std::u16string(1, static_cast<char16_t>(u'0' + p));
        o.points.push_back(point);
    }
    return o;
}

// Gives one value for each of the two points in Options. State(40) is 140 and 160: the last sample
// of the first file and the opening state of the second, so the values run on across the two
// files.
qw::State State(int k)
{
    qw::State s;
    s.values = {100.0 + k, 200.0 - k};
    return s;
}

class IndexExtract : public ::testing::Test {
protected:
    // The expected clock times are counted from the start of 2012 in UTC, so the time zone is
    // fixed to make them independent of the machine. tzset makes the C library take up the changed
    // variable.
    void SetUp() override
    {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }

    // Only the sequence number varies, so the files form one series of the same instrument; the
    // queries tell them apart by seqno, and 0xABCD is the number the instrument name is asked for.
    std::string Name(std::uint32_t seq) const { return qw::FileName("T", 0x00ABCD, 0, 3, seq); }

    // First file: samples every 1000 ticks from tick 0 to 40000, a message at 20000 and a batch
    // start at 36000 (offset ticks = ticks, the file starts at 0).
    void WriteFirst()
    {
        qw::Writer w(Options(0));
        w.Begin(State(0));
        for (int k = 1; k <= 40; ++k) {
            if (k == 20) {
                // The text is "Hot" as two bytes a character, high byte first, closed by a zero
                // pair; 5 comes back as the category.
                w.Message({0, 'H', 0, 'o', 0, 't', 0, 0}, 5);
            }
            // At this point 36 samples are written, so tick 36000 is the time of the latest one.
            if (k == 37) {
                w.BatchStart(36000, u"Ann", {{u"Load", u"L-42"}, {u"Part", u"Gear"}});
            }
            w.Sample(State(k));
        }
        w.Finish();
        ASSERT_TRUE(w.Save(dir_ / Name(0)));
        // A fixed modification time lets a later refresh find the file unchanged.
        dir_.SetTime(Name(0), 1000);
    }

    // Second file, contiguous with the first: a batch end at tick 45000; `extra` more samples
    // and a phase record make it the grown version.
    void WriteSecond(int extra = 0, std::int64_t mtime = 1000)
    {
        qw::Writer w(Options(40000));
        w.Begin(State(40));
        for (int k = 1; k <= 10 + extra; ++k) {
            if (k == 6) {
                // The time is an offset from the start of this file: 40000 + 5000 gives tick
                // 45000.
                w.BatchEnd(5000, u"Bob");
            }
            // The loop ends at 10 + extra, so the phase is written only when extra is 2 or more.
            if (extra > 0 && k == 12) {
                w.BatchPhase(w.Time(), 2, u"Soak", u"Cy");
            }
            w.Sample(State(40 + k));
        }
        w.Finish();
        ASSERT_TRUE(w.Save(dir_ / Name(1)));
        dir_.SetTime(Name(1), mtime);
    }

    // A failed scan becomes an empty one, so it shows up in a test as missing rows.
    IndexScan Scan() const { return ScanForIndex(dir_.Path()).value_or(IndexScan{}); }

    // Hands a new index object over to UpdateIndex; afterwards the tests reach the index through
    // holder_, which RefreshIndex also works on.
    bool Update()
    {
        return UpdateIndex(std::make_unique<QuvoSqliteIndex>(dir_.Path()), dir_.Path(), holder_,
                           Scan());
    }

    // Reads through a connection of its own, opened for this one call, so it sees what was
    // committed to the file and not the pending state of the index object.
    std::int64_t Count(const std::string& sql) const { return Peek(dir_ / "quvoindex.dat").Int(sql); }

    // Members are destroyed in reverse order, so the holder lets go of the index before the folder
    // object goes.
    TempFolder dir_;
    IndexHolder holder_;
};

TEST_F(IndexExtract, BatchesAndMessagesOfWriterFiles)
{
    WriteFirst();
    WriteSecond();
    ASSERT_TRUE(Update());
    EXPECT_EQ(Count("SELECT count(*) FROM files WHERE isprocessed = 1"), 2);
    EXPECT_EQ(Count("SELECT count(*) FROM batches"), 2);
    EXPECT_EQ(Count("SELECT count(*) FROM messages"), 1);

    // 36000 ticks of 100 ms into 2012: one hour.
    constexpr std::int64_t kJan2012 = 1325376000000;
    EXPECT_EQ(Count("SELECT ptime FROM batches WHERE type = 282"), 3600000);
    EXPECT_EQ(Count("SELECT clock_time FROM batches WHERE type = 282"), kJan2012 + 3600000);
    // Tick 45000 at 100 ms each is 4500000 ms, counted from the base year and not from the start
    // of the second file.
    EXPECT_EQ(Count("SELECT ptime FROM batches WHERE type = 283"), 4500000);
    EXPECT_EQ(Count("SELECT clock_time FROM batches WHERE type = 283"), kJan2012 + 4500000);
    EXPECT_EQ(Count("SELECT count(*) FROM batchfields WHERE fielddata = 'L-42' AND fieldnumber = 0"), 1);
    EXPECT_EQ(Count("SELECT category FROM messages"), 5);
    // The message was written as "Hot", but the index must answer to the lower-case text.
    EXPECT_EQ(Count("SELECT count(*) FROM messages WHERE msg = 'hot'"), 1);
    EXPECT_EQ(Count("SELECT starttix FROM files WHERE seqno = 0"), 0);
    EXPECT_EQ(Count("SELECT endtix FROM files WHERE seqno = 0"), 40000);

    // The headers the reader parsed are kept in the rows.
    EXPECT_EQ(Count("SELECT count(*) FROM files WHERE startheaderlen = 32 AND endheaderlen = 40"), 2);
    EXPECT_GE(Count("SELECT count(*) FROM files WHERE histheaderlen = 20 AND segheaderlen = 32"), 1);

    // The queries see them.
    QuvoIndex& index = *holder_.index;
    char16_t name[30];
    ASSERT_TRUE(index.GetInstrumentName(0xABCD, name, 30));
    EXPECT_EQ(std::u16string(name), u"Furnace 9");
    std::vector<BatchTextHit> hits;
    // The search text is in lower case while the field holds "L-42". The start is in the first
    // file and the end in the second, so the one hit must join records across files.
    ASSERT_EQ(index.SearchBatchText(2, u"l-42", 0, 10, hits), 1);
    EXPECT_EQ(hits[0].endptime, 4500000);
    EXPECT_EQ(hits[0].endactionedby, std::optional<std::u16string>(u"Bob"));
}

TEST_F(IndexExtract, FilesInASubfolderAreIndexedUnderIt)
{
    WriteFirst();
    WriteSecond();
    std::filesystem::create_directory(dir_ / "2012");
    // Moved before the update, so the scan meets the file only in the subfolder.
    std::filesystem::rename(dir_ / Name(1), dir_ / ("2012/" + Name(1)));
    ASSERT_TRUE(Update());
    EXPECT_EQ(Count("SELECT count(*) FROM files WHERE directory = '2012' AND isprocessed = 1"), 1);
    EXPECT_EQ(Count("SELECT count(*) FROM batches AS b, files AS f WHERE b.fileid = f.id AND "
                    "f.directory = '2012' AND b.type = 283"),
              1);
    const std::int64_t id = holder_.index->GetFileId(dir_ / ("2012/" + Name(1)));
    EXPECT_EQ(Count("SELECT id FROM files WHERE directory = '2012'"), id);
    EXPECT_EQ(Count("SELECT startheaderlen FROM files WHERE directory = '2012'"), 32);
    // The same file name directly under the root is unknown: the lookup goes by folder and name
    // together.
    EXPECT_EQ(holder_.index->GetFileId(dir_ / Name(1)), -1);
}

TEST_F(IndexExtract, ReaderOpensAFileFromTheCachedHeaders)
{
    WriteFirst();
    ASSERT_TRUE(Update());
    IndexHeaderCache cache(*holder_.index);
    const std::int64_t id = cache.GetFileId(dir_ / Name(0));
    ASSERT_GT(id, 0);
    QuvoStartHeader start;
    QuvoEndHeader end;
    std::int64_t endPos = 0;
    std::int64_t lastReading = 0;
    struct stat st {};
    ASSERT_EQ(::stat((dir_ / Name(0)).c_str(), &st), 0);
    ASSERT_TRUE(cache.LoadFileHeaders(id, start, endPos, lastReading, end, FileIdentity(st)));
    EXPECT_EQ(start.version, 64);
    EXPECT_EQ(start.startTix, 0);
    EXPECT_EQ(end.endTime, 40000);
    EXPECT_GT(endPos, lastReading);

    QuvoSlice slice;
    slice.path = dir_ / Name(0);
    // The slice gets only a path and the identity from the same stat result; its start and end are
    // filled in by LoadFromIndex.
    slice.identity = FileIdentity(st);
    QuvoReader reader;
    ASSERT_EQ(reader.LoadFromIndex(slice, cache), 0);
    EXPECT_EQ(slice.start, 0);
    EXPECT_EQ(slice.end, 40000);
    ASSERT_TRUE(reader.HistHeader());
    EXPECT_EQ(reader.HistHeader()->baseYear, 2012);
    ASSERT_TRUE(reader.GroupDef());
    EXPECT_EQ(reader.GroupDef()->pointCount, 2);
    EXPECT_EQ(reader.GroupDef()->points[1].other.descriptor, u"TC2");
}

TEST_F(IndexExtract, RefreshReadsOnlyWhatChanged)
{
    WriteFirst();
    WriteSecond();
    ASSERT_TRUE(Update());
    // Marks on the stored rows show whether a file was extracted again (which rewrites them).
    auto mark = [this] {
        // The temporary connection closes at the end of the statement, so it holds no lock when
        // the refresh starts.
        Peek(dir_ / "quvoindex.dat").Exec("UPDATE batches SET actionedby = 'marked'");
    };
    // The type stands for the file here: the only 282 record is in the first file and the only 283
    // record in the second.
    auto marked = [this](int type) {
        return Count("SELECT count(*) FROM batches WHERE actionedby = 'marked' AND type = " +
                     std::to_string(type));
    };
    mark();
    ASSERT_TRUE(RefreshIndex(holder_, Scan()));
    EXPECT_EQ(marked(282), 1);
    EXPECT_EQ(marked(283), 1);

    // Same name, but five more samples, a phase record and a newer modification time.
    WriteSecond(5, 2000);  // grown
    ASSERT_TRUE(RefreshIndex(holder_, Scan()));
    EXPECT_EQ(marked(282), 1);  // the first file was left alone
    EXPECT_EQ(marked(283), 0);  // the grown one was read again
    // Still one batch end: extracting again replaces the old rows of the file instead of adding to
    // them.
    EXPECT_EQ(Count("SELECT count(*) FROM batches WHERE type = 283"), 1);
    EXPECT_EQ(Count("SELECT count(*) FROM batches WHERE type = 286"), 1);
    // 15 samples of 1000 ticks after the start at 40000.
    EXPECT_EQ(Count("SELECT endtix FROM files WHERE seqno = 1"), 55000);

    std::filesystem::remove(dir_ / Name(1));
    ASSERT_TRUE(RefreshIndex(holder_, Scan()));
    EXPECT_EQ(Count("SELECT count(*) FROM files"), 1);
    // The batch start of the first file is left; the rows of the removed file went with it.
    EXPECT_EQ(Count("SELECT count(*) FROM batches"), 1);
}

TEST_F(IndexExtract, FileStillBeingWrittenIsRead)
{
    WriteFirst();
    qw::Writer w(Options(40000));
    w.Begin(State(40));
    for (int k = 1; k <= 8; ++k) {
        if (k == 3) {
            w.BatchEnd(2000, u"Live");
        }
        w.Sample(State(40 + k));
    }
    ASSERT_TRUE(w.Save(dir_ / Name(1)));  // no end header
    ASSERT_TRUE(Update());
    EXPECT_EQ(Count("SELECT count(*) FROM batches WHERE type = 283"), 1);
    // Without an end header the end comes from the readings: 40000 + 8 x 1000.
    EXPECT_EQ(Count("SELECT endtix FROM files WHERE seqno = 1"), 48000);
}

// Files that cannot be read (only a head, or not a history file at all) are marked processed
// without records, and the other files of the folder are still indexed.
TEST_F(IndexExtract, UnreadableFilesDoNotStopTheFolder)
{
    WriteFirst();
    {
        qw::Writer head(Options(40000));  // definitions, no reading record yet
        ASSERT_TRUE(head.Save(dir_ / Name(1)));
    }
    {
        // The junk and the empty file carry regular history names, so the scan lists them and the
        // failure comes only when they are read.
        std::ofstream junk(dir_ / Name(2), std::ios::binary);
        junk << std::string(300, '\xFE');
    }
    {
        std::ofstream empty(dir_ / Name(3), std::ios::binary);
    }
    ASSERT_TRUE(Update());
    EXPECT_EQ(Count("SELECT count(*) FROM files"), 4);
    EXPECT_EQ(Count("SELECT count(*) FROM files WHERE isprocessed = 1"), 4);
    // The one batch start and the one message both come from the first file.
    EXPECT_EQ(Count("SELECT count(*) FROM batches"), 1);
    EXPECT_EQ(Count("SELECT count(*) FROM messages"), 1);
}

}  // namespace
}  // namespace duskel
