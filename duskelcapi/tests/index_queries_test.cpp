// Tests of the index queries over rows written through the index's own operations: instruments,
// group numbers, names, the batch and message walks and the batch-text search with paging.
#include "index_test_support.h"

// Defined at global scope, next to the type's own name, so that GoogleTest and std::vector
// comparisons find it by argument-dependent lookup from inside their namespaces.
inline bool operator==(const duskel_instr& a, const duskel_instr& b)
{
    return a.inst1 == b.inst1 && a.inst2 == b.inst2 && a.procr == b.procr &&
           a.redundancy == b.redundancy;
}
inline std::ostream& operator<<(std::ostream& out, const duskel_instr& i)
{
    // The two letters are byte-sized, so without the casts they would be printed as characters;
    // 255 now prints as "255".
    return out << i.inst1 << "/" << i.inst2 << "/" << int(i.procr) << "/" << int(i.redundancy);
}

namespace duskel {
namespace {

using testing::MakeEmptyIndex;
using testing::Peek;
using testing::TempFolder;

// The tests fill this by position: {"b.quvo", 0x20, 0x21, 1, 2, 0, 1, 300} is instrument
// 0x20/0x21, procr 1, redundancy 2, quvosn 0, group 1, starttix 300. The tests use -1 for a part
// that is not set.
struct FileRow {
    const char* name;
    std::int32_t inst1, inst2, procr, redundancy, quvosn, groupno;
    std::int64_t starttix;
};

// Gives each test its own folder with an empty index. Rows go in through the index's own
// operations, except starttix, which AddFile sets by SQL.
class IndexQueries : public ::testing::Test {
protected:
    void SetUp() override { MakeEmptyIndex(index_); }

    // Adds a file row and returns its id. The check is EXPECT because GoogleTest's ASSERT macros
    // return without a value and so cannot stand in a function that returns one.
    std::int64_t AddFile(const FileRow& f, std::int32_t size = 100)
    {
        quvo_FileAttributes a;
        a.filesize = size;
        a.inst1 = f.inst1;
        a.inst2 = f.inst2;
        a.procr = f.procr;
        a.redundancy = f.redundancy;
        a.quvosn = f.quvosn;
        a.groupno = f.groupno;
        EXPECT_TRUE(index_.AddFile(nullptr, "", f.name, a));
        const std::int64_t id = index_.GetFileId(dir_ / f.name);
        // The start time decides which file counts as the newest. It is written over a second,
        // temporary connection that is gone at the end of the statement.
        Peek(dir_ / "quvoindex.dat")
            .Exec("UPDATE files SET starttix = " + std::to_string(f.starttix) +
                  " WHERE id = " + std::to_string(id));
        return id;
    }

    // Names reach the index through a segment header without points. A second call for the same
    // file replaces its names. A failed ASSERT here leaves only this helper, not the test that
    // called it.
    void Name(std::int64_t id, const std::u16string& instrument, const std::u16string& group)
    {
        IndexSegmentHeader g;
        g.instrument = instrument;
        g.groupname = group;
        ASSERT_TRUE(index_.StoreSegmentHeader(id, g));
    }

    // A batch whose ptime is `ms` (as the extraction stores it).
    static IndexBatch Batch(std::int32_t type, double ms,
                            std::vector<std::pair<std::u16string, std::u16string>> fields = {},
                            std::uint8_t start = 0)
    {
        IndexBatch b;
        b.recordType = type;
        b.time = ms;
        b.startFlag = start;
        // The name follows the last digit of the record type, so a test can tell which record it
        // got: 282 gives "by 2", 283 gives "by 3".
        b.actionedby = u"by " + std::u16string(1, static_cast<char16_t>(u'0' + type % 10));
        // Each pair is split over two parallel lists, so a description and its value share one
        // position.
        for (auto& [d, v] : fields) {
            b.fieldDescs.push_back(d);
            b.fieldValues.push_back(v);
        }
        return b;
    }

    // Builds the raw text as two bytes per character, high byte first, closed by a two-byte zero.
    // "one" becomes 8 bytes. With the high byte fixed at 0 this suits plain ASCII text only.
    static IndexMessage Message(std::int32_t category, const std::string& text)
    {
        IndexMessage m;
        m.category = category;
        for (const char c : text) {
            m.raw.push_back(0);
            m.raw.push_back(static_cast<std::uint8_t>(c));
        }
        m.raw.push_back(0);
        m.raw.push_back(0);
        return m;
    }

    // Reads up to the first zero unit, so the buffer has to be terminated.
    static std::u16string Text(const std::array<char16_t, kIndexNameUnits>& buffer)
    {
        return std::u16string(buffer.data());
    }

    // Must stay declared before index_: the index is built from its path, and members are
    // destroyed in reverse order, so the index goes before the folder does.
    TempFolder dir_;
    QuvoSqliteIndex index_{dir_.Path()};
};

// 0x10 has two files (100 and 50) but is listed once, behind 0x20 with its 300. 0x30 would be
// first with 900, but its only file has size 0.
TEST_F(IndexQueries, InstrumentsAreDistinctNewestFirstAndSkipEmptyFiles)
{
    AddFile({"a.quvo", 0x10, -1, -1, -1, 0, 1, 100});
    AddFile({"b.quvo", 0x20, 0x21, 1, 2, 0, 1, 300});
    AddFile({"c.quvo", 0x10, -1, -1, -1, 0, 2, 50});
    AddFile({"d.quvo", 0x30, -1, -1, -1, 0, 1, 900}, 0);  // empty file
    const auto list = index_.GetInstruments();
    ASSERT_EQ(list.size(), 2U);
    EXPECT_EQ(list[0], (IndexInstrument{0x20, 0x21, 1, 2}));
    EXPECT_EQ(list[1], (IndexInstrument{0x10, -1, 255, 255}));  // -1 letters read back as bytes
}

TEST_F(IndexQueries, NoInstrumentsInAnEmptyIndex)
{
    EXPECT_TRUE(index_.GetInstruments().empty());
}

// The answer is the number of distinct groups followed by the groups in ascending order. Files a
// and e share group 3, which is counted once.
TEST_F(IndexQueries, GroupNumbersBySelection)
{
    AddFile({"a.quvo", 0x10, -1, 1, 1, 0, 3, 1});
    AddFile({"b.quvo", 0x10, -1, 1, 2, 0, 1, 1});
    AddFile({"c.quvo", 0x10, -1, 2, 1, 0, 7, 1});
    AddFile({"d.quvo", 0x11, -1, 1, 1, 0, 9, 1});
    AddFile({"e.quvo", 0x10, -1, 1, 1, 0, 3, 1});
    struct Case {
        IndexInstrument lower, upper;
        std::vector<std::int32_t> expected;
    };
    // The two ends form an inclusive range of inst1, and inst1 -1 selects every instrument.
    // Letters of 0 or 255 stand for any: procr 1 with redundancy 0 takes a, b and e, hence {2, 1,
    // 3}. Widening the range from 0x10 to 0x11 adds d with group 9.
    const Case cases[] = {
        {{0x10, -1, 0, 0}, {0x10, -1, 0, 0}, {3, 1, 3, 7}},
        {{0x10, -1, 1, 0}, {0x10, -1, 1, 0}, {2, 1, 3}},
        {{0x10, -1, 1, 1}, {0x10, -1, 1, 1}, {1, 3}},
        {{0x10, -1, 255, 255}, {0x10, -1, 255, 255}, {3, 1, 3, 7}},
        {{0x10, -1, 0, 0}, {0x11, -1, 0, 0}, {4, 1, 3, 7, 9}},
        {{-1, -1, 0, 0}, {-1, -1, 0, 0}, {4, 1, 3, 7, 9}},
        {{0x99, -1, 0, 0}, {0x99, -1, 0, 0}, {0}},  // no files: the count alone
    };
    for (const Case& c : cases) {
        const auto groups = index_.GetGroupNumbers(c.lower, c.upper);
        ASSERT_TRUE(groups.has_value());
        EXPECT_EQ(*groups, c.expected) << c.lower.inst1 << " " << int(c.lower.procr);
    }
}

// Newest goes by starttix within what was asked for: the instrument's name comes from c (300), the
// name of group 1 from b (200).
TEST_F(IndexQueries, NamesComeFromTheNewestFileAndAreCut)
{
    const auto older = AddFile({"a.quvo", 0x10, -1, -1, -1, 0, 1, 100});
    const auto newer = AddFile({"b.quvo", 0x10, -1, -1, -1, 0, 1, 200});
    const auto other = AddFile({"c.quvo", 0x10, -1, -1, -1, 0, 2, 300});
    Name(older, u"Old furnace", u"Old zone");
    Name(newer, u"Furnace 7", u"Zone A");
    Name(other, u"Furnace 7", u"Zone B");
    char16_t buffer[30];
    ASSERT_TRUE(index_.GetInstrumentName(0x10, buffer, 30));
    EXPECT_EQ(std::u16string(buffer), u"Furnace 7");
    ASSERT_TRUE(index_.GetGroupName(0x10, 1, buffer, 30));
    EXPECT_EQ(std::u16string(buffer), u"Zone A");
    // No file has group 5 and none has instrument 0x11: both lookups report false.
    EXPECT_FALSE(index_.GetGroupName(0x10, 5, buffer, 30));
    EXPECT_FALSE(index_.GetInstrumentName(0x11, buffer, 30));

    // A name longer than the buffer is cut, terminated, and never split inside a pair.
    Name(other, u"ABCD\U0001F525XYZ", u"Z");
    // Six units leave five for text. The fifth would be the first half of the surrogate pair, so
    // the cut falls back to the four letters.
    char16_t small[6];
    ASSERT_TRUE(index_.GetInstrumentName(0x10, small, 6));
    EXPECT_EQ(std::u16string(small), u"ABCD");
    // One unit more makes room for the pair: four letters, two halves and the terminator fill all
    // seven.
    char16_t seven[7];
    ASSERT_TRUE(index_.GetInstrumentName(0x10, seven, 7));
    EXPECT_EQ(std::u16string(seven), u"ABCD\U0001F525");
}

// Three files of one instrument and group that differ only in their letters. Their batches
// interleave in time: 1000, 2000 and 3000 in plain_, 1500 in redundant_, 2500 in secondary_, so a
// walk over all of them has to merge the files.
class BatchWalk : public IndexQueries {
protected:
    void SetUp() override
    {
        // The base set-up creates the empty index, so it has to run before the first AddFile.
        IndexQueries::SetUp();
        plain_ = AddFile({"p.quvo", 0x10, -1, -1, -1, 0, 1, 1});
        redundant_ = AddFile({"r.quvo", 0x10, -1, 1, 0, 0, 1, 1});
        secondary_ = AddFile({"s.quvo", 0x10, -1, 1, 2, 0, 1, 1});
        ASSERT_TRUE(index_.AddBatch(plain_, 0, Batch(282, 1000, {{u"Lot", u"1"}, {u"Part", u"P"}})));
        ASSERT_TRUE(index_.AddBatch(plain_, 0, Batch(286, 2000)));
        ASSERT_TRUE(index_.AddBatch(plain_, 0, Batch(283, 3000)));
        ASSERT_TRUE(index_.AddBatch(redundant_, 0, Batch(282, 1500)));
        ASSERT_TRUE(index_.AddBatch(secondary_, 0, Batch(282, 2500)));
    }

    // Steps the query to its end and collects the batch times. The lower limit `after` is counted
    // in ticks of `tick` milliseconds, while the times returned are milliseconds.
    std::vector<double> Walk(IndexQueryHandle q, double after, std::int32_t tick = 100)
    {
        std::vector<double> times;
        while (auto b = index_.NextBatch(q, after, tick)) {
            times.push_back(b->time);
            // A walk that never ends stops here at 21 entries and fails its comparison instead of
            // hanging the test.
            if (times.size() > 20) {
                break;
            }
        }
        return times;
    }

    std::int64_t plain_ = 0, redundant_ = 0, secondary_ = 0;
};

TEST_F(BatchWalk, NewestFirstWithFieldsInOrder)
{
    IndexQueryHandle q = index_.OpenBatchQuery({0x10, -1, 0, 0}, 0, 255, 1);
    ASSERT_NE(q, nullptr);
    auto first = index_.NextBatch(q, 0, 100);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->time, 3000);
    EXPECT_EQ(first->recordType, 283);
    EXPECT_TRUE(first->fieldDescs.empty());
    // The walk goes on from where the first step left it, so 3000 does not come again.
    EXPECT_EQ(Walk(q, 0), (std::vector<double>{2500, 2000, 1500, 1000}));
    // The walk ended: the query is closed.
    EXPECT_FALSE(index_.NextBatch(q, 0, 100).has_value());
    EXPECT_EQ(index_.RestartQuery(q), nullptr);

    q = index_.OpenBatchQuery({0x10, -1, 0, 0}, 0, 255, 1);
    std::optional<IndexBatch> last;
    while (auto b = index_.NextBatch(q, 0, 100)) {
        // Keeps the batch of the last successful step, the oldest one at 1000, which is the one
        // stored with two fields.
        last = b;
    }
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->fieldDescs, (std::vector<std::u16string>{u"Lot", u"Part"}));
    EXPECT_EQ(last->fieldValues, (std::vector<std::u16string>{u"1", u"P"}));
    EXPECT_EQ(last->actionedby, u"by 2");
}

TEST_F(BatchWalk, SelectionWithLettersMatchesThemExactly)
{
    // procr 1 with redundancy 0 ("any" on its own) still selects on both letters.
    IndexQueryHandle q = index_.OpenBatchQuery({0x10, -1, 1, 0}, 0, 255, 1);
    // Only r.quvo has the letters 1 and 0. GetGroupNumbers treats the same selection more widely:
    // there redundancy 0 matches any.
    EXPECT_EQ(Walk(q, 0), (std::vector<double>{1500}));
    q = index_.OpenBatchQuery({0x10, -1, 1, 2}, 0, 255, 1);
    EXPECT_EQ(Walk(q, 0), (std::vector<double>{2500}));
    q = index_.OpenBatchQuery({0x10, -1, 0, 0}, 0, 255, 2);
    EXPECT_EQ(Walk(q, 0), (std::vector<double>{}));
    // The files here all have quvosn 0, so a range that begins at 1 leaves nothing.
    q = index_.OpenBatchQuery({0x10, -1, 0, 0}, 1, 255, 1);  // series range excludes 0
    EXPECT_EQ(Walk(q, 0), (std::vector<double>{}));
}

// Both limits are given in ticks and turned into milliseconds by the tick length passed to
// NextBatch. The upper limit is inclusive, the lower one exclusive.
TEST_F(BatchWalk, UpperAndLowerTimes)
{
    IndexQueryHandle q = index_.OpenBatchQuery({0x10, -1, 0, 0}, 0, 255, 1);
    // Upper time 25 ticks of 100 ms: the newest at or below 2500 ms first.
    EXPECT_EQ(index_.SetQueryUpperTime(25), q);
    // 25 ticks of 100 ms make 2500, so only the batch at 3000 is left out.
    EXPECT_EQ(Walk(q, 0), (std::vector<double>{2500, 2000, 1500, 1000}));
    // A restart lifts the upper time.
    q = index_.OpenBatchQuery({0x10, -1, 0, 0}, 0, 255, 1);
    index_.SetQueryUpperTime(25);
    EXPECT_EQ(index_.RestartQuery(q), q);
    // 3000 is back because the restart dropped the limit of 25. The lower limit is 15 * 100 =
    // 1500, and the batch at exactly 1500 is not returned.
    EXPECT_EQ(Walk(q, 15), (std::vector<double>{3000, 2500, 2000}));
    // After every batch: nothing, and the query is closed.
    q = index_.OpenBatchQuery({0x10, -1, 0, 0}, 0, 255, 1);
    // 31 ticks make 3100, later than the newest batch at 3000. The empty step closes the query, so
    // the next call finds nothing even with the limit back at 0.
    EXPECT_FALSE(index_.NextBatch(q, 31, 100).has_value());
    EXPECT_FALSE(index_.NextBatch(q, 0, 100).has_value());
}

// The index keeps one open query at a time: opening the message query ends the batch query, and a
// handle answers only to the kind of step it was opened for.
TEST_F(BatchWalk, AnotherHandleOrKindGivesNothing)
{
    IndexQueryHandle q = index_.OpenBatchQuery({0x10, -1, 0, 0}, 0, 255, 1);
    IndexQueryHandle m = index_.OpenMessageQuery({0x10, -1, 0, 0}, 0, 255, 1);
    EXPECT_NE(q, m);
    EXPECT_FALSE(index_.NextBatch(q, 0, 100).has_value());  // replaced by the message query
    EXPECT_FALSE(index_.NextBatch(m, 0, 100).has_value());  // not a batch query
}

// A step that keeps failing (here: every step is interrupted) ends the walk. Stepping on would
// make SQLite start the query again and fail again, and the call would never return.
TEST_F(BatchWalk, FailedStepEndsTheWalk)
{
    // A progress handler belongs to one connection, so it has to be set on the connection the
    // index itself uses.
    sqlite3* db = index_.MainConnection()->Db();
    // The walk reads its rows on its first step, so that is where a step can fail.
    IndexQueryHandle q = index_.OpenBatchQuery({0x10, -1, 0, 0}, 0, 255, 1);
    // Called after every virtual machine instruction; a result other than 0 makes SQLite interrupt
    // the running statement.
    sqlite3_progress_handler(db, 1, [](void*) { return 1; }, nullptr);
    EXPECT_FALSE(index_.NextBatch(q, 0, 100).has_value());
    // Removing the handler first matters: the empty step below then shows that the walk is over,
    // not that it was interrupted again.
    sqlite3_progress_handler(db, 0, nullptr, nullptr);
    EXPECT_FALSE(index_.NextBatch(q, 0, 100).has_value());
    EXPECT_EQ(index_.RestartQuery(q), nullptr);
    // A new query works again.
    q = index_.OpenBatchQuery({0x10, -1, 0, 0}, 0, 255, 1);
    EXPECT_EQ(Walk(q, 0).size(), 5U);
}

// Each field gets a value of its own where it can, so two columns swapped between store and load
// would show.
TEST_F(IndexQueries, AReaderBatchRecordComesBackFromTheIndexWhole)
{
    // The reader's record is the index's: what the extraction stores, the walk gives back.
    const auto id = AddFile({"b.quvo", 0x10, -1, -1, -1, 0, 1, 1});
    QuvoBatchItem item;
    item.tixhead = 5;
    item.recoffset = 4321;
    item.recordType = 284;
    item.time = 36000;
    item.actionedby = u"op";
    item.fieldDescs = {u"Lot", u"Part"};
    item.fieldValues = {u"7", u"Gear"};
    item.startFlag = 1;
    item.timeseg = 3;
    item.phaseno = 2;
    item.phasename = u"soak";
    item.phaseptime = 12;
    item.phaseactionedby = u"op2";
    ASSERT_TRUE(index_.AddBatch(id, 0, item));
    IndexQueryHandle q = index_.OpenBatchQuery({0x10, -1, 0, 0}, 0, 255, 1);
    const std::optional<QuvoBatchItem> back = index_.NextBatch(q, 0, 100);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->tixhead, 5);
    EXPECT_EQ(back->recoffset, 4321);
    EXPECT_EQ(back->recordType, 284);
    EXPECT_EQ(back->time, 36000);
    EXPECT_EQ(back->actionedby, u"op");
    EXPECT_EQ(back->fieldDescs, item.fieldDescs);
    EXPECT_EQ(back->fieldValues, item.fieldValues);
    EXPECT_EQ(back->startFlag, 1);
    EXPECT_EQ(back->timeseg, 3U);
    EXPECT_EQ(back->phaseno, 2);
    EXPECT_EQ(back->phasename, u"soak");
    EXPECT_EQ(back->phaseptime, 12);
    EXPECT_EQ(back->phaseactionedby, u"op2");
    // The id is given by the database on insert and is not part of what was stored, so only its
    // being set is checked.
    EXPECT_GT(back->id, 0);
}

TEST_F(BatchWalk, NoStatementStaysActiveBetweenSteps)
{
    // An active statement holds a read lock on the index file; another process's update would
    // wait for it while holding the indexer lock.
    sqlite3* db = index_.MainConnection()->Db();
    // Goes through all prepared statements of the connection. SQLite reports one as busy when it
    // has been stepped but has neither run to its end nor been reset.
    auto anyActive = [db] {
        for (sqlite3_stmt* s = sqlite3_next_stmt(db, nullptr); s != nullptr; s = sqlite3_next_stmt(db, s)) {
            if (sqlite3_stmt_busy(s) != 0) {
                return true;
            }
        }
        return false;
    };
    IndexQueryHandle q = index_.OpenBatchQuery({0x10, -1, 0, 0}, 0, 255, 1);
    ASSERT_TRUE(index_.NextBatch(q, 0, 100).has_value());
    // A batch has been returned and older ones remain, yet no statement may be left half-way
    // through its rows.
    EXPECT_FALSE(anyActive()) << "after the first step of a walk";
    ASSERT_TRUE(index_.NextBatch(q, 0, 100).has_value());
    EXPECT_FALSE(anyActive()) << "after the second step";
    IndexQueryHandle m = index_.OpenMessageQuery({0x10, -1, 0, 0}, 0, 255, 1);
    (void)index_.NextMessage(m, 0);
    // This index holds no messages, so the step covers a walk that ends at once.
    EXPECT_FALSE(anyActive()) << "after a message step";
}

// The message counterpart of the batch test. Two messages are waiting, so an empty step cannot be
// put down to a lack of rows.
TEST_F(IndexQueries, FailedStepEndsTheMessageWalk)
{
    const auto id = AddFile({"p.quvo", 0x10, -1, -1, -1, 0, 1, 1});
    ASSERT_TRUE(index_.AddMessage(id, 10, Message(1, "one")));
    ASSERT_TRUE(index_.AddMessage(id, 20, Message(1, "two")));
    sqlite3* db = index_.MainConnection()->Db();
    IndexQueryHandle q = index_.OpenMessageQuery({0x10, -1, 0, 0}, 0, 255, 1);
    sqlite3_progress_handler(db, 1, [](void*) { return 1; }, nullptr);
    EXPECT_FALSE(index_.NextMessage(q, 0).has_value());
    sqlite3_progress_handler(db, 0, nullptr, nullptr);
    EXPECT_FALSE(index_.NextMessage(q, 0).has_value());
}

// Category and time rise together, category n at time 10 * n, so the returned times show which
// categories passed the mask.
TEST_F(IndexQueries, MessageWalkWithMaskAndTimes)
{
    const auto id = AddFile({"p.quvo", 0x10, -1, -1, -1, 0, 1, 1});
    ASSERT_TRUE(index_.AddMessage(id, 10, Message(1, "one")));
    ASSERT_TRUE(index_.AddMessage(id, 20, Message(2, "two")));
    ASSERT_TRUE(index_.AddMessage(id, 30, Message(3, "three")));
    ASSERT_TRUE(index_.AddMessage(id, 40, Message(4, "four")));
    {
        Peek peek(dir_ / "quvoindex.dat");
        // "three" is five characters and the closing zero, two bytes each: (5 + 1) * 2 = 12. The
        // decoded text in msg, checked next, has length 5 without the terminator.
        EXPECT_EQ(peek.Int("SELECT rawmsglen FROM messages WHERE ptime = 30"), 12);
        EXPECT_EQ(peek.Int("SELECT length(msg) FROM messages WHERE ptime = 30"), 5);
        EXPECT_EQ(peek.Int("SELECT count(*) FROM messages WHERE msg = 'THREE'"), 1);  // nocase
    }
    // Runs one message walk with a given mask and limits; an upper time of 0 stands for no limit.
    // Message times are compared as they are stored, without a tick length.
    auto walk = [&](std::int32_t mask, double upper, double after) {
        index_.SetMessageCategoryMask(mask);
        IndexQueryHandle q = index_.OpenMessageQuery({0x10, -1, 0, 0}, 0, 255, 1);
        // The upper time belongs to the index, not to one query: lift or set it each time.
        if (upper > 0) {
            index_.SetQueryUpperTime(upper);
        } else {
            index_.RestartQuery(q);
        }
        std::vector<double> times;
        while (auto m = index_.NextMessage(q, after)) {
            times.push_back(m->ptime);
        }
        return times;
    };
    EXPECT_EQ(walk(-1, 0, 0), (std::vector<double>{40, 30, 20, 10}));
    // The mask is tested bit by bit against the category: bit 1 is set in 1 and 3, which lie at 10
    // and 30. A mask of -1 has all bits set and lets these four through.
    EXPECT_EQ(walk(1, 0, 0), (std::vector<double>{30, 10}));
    EXPECT_EQ(walk(-1, 30, 0), (std::vector<double>{30, 20, 10}));
    // The lower time is exclusive, so the message at 20 is missing, while the upper time of 30 in
    // the case before includes its own message.
    EXPECT_EQ(walk(-1, 0, 20), (std::vector<double>{40, 30}));
    // Mask 4 passes only category 4, whose message lies at 40 and so above the upper time of 35.
    EXPECT_EQ(walk(4, 35, 0), (std::vector<double>{}));

    // The last walk left mask 4 and upper time 35 behind in the index. Both have to be lifted, or
    // the newest message would not be found.
    index_.SetMessageCategoryMask(-1);
    IndexQueryHandle q = index_.OpenMessageQuery({0x10, -1, 0, 0}, 0, 255, 1);
    index_.RestartQuery(q);
    auto m = index_.NextMessage(q, 0);
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->category, 4);
    EXPECT_EQ(m->raw, Message(4, "four").raw);
}

// The five batches of `a` get the ids 1 to 5 in the order they are added, and the tests rely on
// those numbers. Only 1 (type 282) and 3 (type 284 with start flag 1) can be hits: 4 has start
// flag 0 and 5 is of type 286, though both contain "lot".
class BatchSearch : public IndexQueries {
protected:
    void SetUp() override
    {
        IndexQueries::SetUp();
        const auto a = AddFile({"a.quvo", 0x10, -1, -1, -1, 0, 1, 5});
        const auto other = AddFile({"o.quvo", 0x20, -1, -1, -1, 0, 1, 1});
        Name(a, u"Furnace 7", u"Zone A");
        ASSERT_TRUE(index_.AddBatch(a, 11000, Batch(282, 1000, {{u"Batch", u"LOT-7"}, {u"Part", u"Gear"}})));
        ASSERT_TRUE(index_.AddBatch(a, 12000, Batch(283, 2000)));
        ASSERT_TRUE(index_.AddBatch(a, 13000, Batch(284, 3000, {{u"Batch", u"lot-8"}, {u"Operator", u"LOT watcher"}}, 1)));
        ASSERT_TRUE(index_.AddBatch(a, 14000, Batch(284, 4000, {{u"Batch", u"LOT-9"}}, 0)));
        ASSERT_TRUE(index_.AddBatch(a, 15000, Batch(286, 5000, {{u"Phase", u"lot phase"}})));
        // A boundary of another instrument never ends a batch of this one.
        ASSERT_TRUE(index_.AddBatch(other, 0, Batch(283, 3500)));
    }

    std::vector<std::int64_t> Ids(const std::vector<BatchTextHit>& hits)
    {
        std::vector<std::int64_t> ids;
        for (const auto& h : hits) {
            ids.push_back(h.batchid);
        }
        return ids;
    }
};

// Bit 1 of the mode searches all fields, bit 2 the first field only; with neither bit (0 and 4)
// the search gives -1. A maximum of 0 only counts. Matching ignores case.
TEST_F(BatchSearch, ModesAndCounts)
{
    std::vector<BatchTextHit> hits;
    struct Case {
        int mode;
        std::uint16_t maximum;
        int expected;
        std::vector<std::int64_t> ids;
    };
    // In mode 1 the matching field rows are LOT-7 in batch 1, and lot-8 and LOT watcher in batch
    // 3. The count is therefore 3, but the hits are two batches.
    const Case cases[] = {
        {2, 10, 2, {1, 3}},     // first field only
        {3, 10, 2, {1, 3}},     // the first-field bit wins
        {1, 10, 2, {1, 3}},     // all fields: batch 3 matches twice, reported once
        {1, 0, 3, {}},          // counting: matching field rows, not batches
        {2, 0, 2, {}},
        {0, 10, -1, {}},
        {4, 10, -1, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(index_.SearchBatchText(c.mode, u"lot", 0, c.maximum, hits), c.expected)
            << c.mode << "/" << c.maximum;
        // The same list is passed to each search, so the counting and refused cases also prove
        // that earlier hits are cleared.
        EXPECT_EQ(Ids(hits), c.ids) << c.mode << "/" << c.maximum;
    }
    // The text may stand anywhere in the field: "watch" is found inside "LOT watcher". The hit
    // carries the field that matched, here the batch's second one.
    EXPECT_EQ(index_.SearchBatchText(1, u"watch", 0, 10, hits), 1);
    ASSERT_EQ(hits.size(), 1U);
    EXPECT_EQ(hits[0].fielddesc, u"Operator");
    EXPECT_EQ(index_.SearchBatchText(1, u"nothing", 0, 10, hits), 0);
    EXPECT_TRUE(hits.empty());
}

// Offset and maximum count matching field rows, not batches, so with pages of one row batch 3
// appears on two pages, once for each of its matching fields.
TEST_F(BatchSearch, PagingCountsFieldRows)
{
    std::vector<BatchTextHit> hits;
    const int total = index_.SearchBatchText(1, u"lot", 0, 0, hits);
    ASSERT_EQ(total, 3);
    std::vector<std::pair<std::int64_t, std::u16string>> pages;
    for (std::uint16_t offset = 0; offset < total; ++offset) {
        ASSERT_EQ(index_.SearchBatchText(1, u"lot", offset, 1, hits), 1);
        pages.emplace_back(hits[0].batchid, hits[0].fielddata);
    }
    EXPECT_EQ(pages, (std::vector<std::pair<std::int64_t, std::u16string>>{
                         {1, u"LOT-7"}, {3, u"lot-8"}, {3, u"LOT watcher"}}));
    // An offset equal to the total lies just past the last row and gives 0, not an error.
    EXPECT_EQ(index_.SearchBatchText(1, u"lot", 3, 1, hits), 0);
    EXPECT_EQ(index_.SearchBatchText(1, u"lot", 1, 5, hits), 1);  // rows 2 and 3: one batch
}

// The end of a hit is the next boundary record of the same instrument and group. For the batch at
// 1000 that is the type 283 record at 2000, with clock time 12000 and "by 3".
TEST_F(BatchSearch, HitsCarryTheirBatchEndAndNames)
{
    std::vector<BatchTextHit> hits;
    ASSERT_EQ(index_.SearchBatchText(2, u"LOT", 0, 10, hits), 2);
    const BatchTextHit& first = hits[0];
    EXPECT_EQ(first.inst1, 0x10);
    EXPECT_EQ(first.inst2, -1);
    EXPECT_EQ(first.groupno, 1);
    EXPECT_EQ(first.ptime, 1000);
    EXPECT_EQ(first.clock_time, 11000);
    EXPECT_EQ(first.fielddesc, u"Batch");
    EXPECT_EQ(first.fielddata, u"LOT-7");
    EXPECT_EQ(first.actionedby, u"by 2");
    EXPECT_EQ(first.endptime, 2000);
    EXPECT_EQ(first.endclock_time, 12000);
    EXPECT_EQ(first.endactionedby, std::optional<std::u16string>(u"by 3"));
    EXPECT_EQ(Text(first.instrumentname), u"Furnace 7");
    EXPECT_EQ(Text(first.groupname), u"Zone A");

    // The last batch of its group (the start-flag-0 record is no boundary): no end.
    const BatchTextHit& last = hits[1];
    // After 3000 come 3500 of another instrument, 4000 with start flag 0 and 5000 of type 286.
    // None of them ends this batch, so the end times stay 0 and the name is absent rather than
    // empty.
    EXPECT_EQ(last.ptime, 3000);
    EXPECT_EQ(last.endptime, 0);
    EXPECT_EQ(last.endclock_time, 0);
    EXPECT_FALSE(last.endactionedby.has_value());
}

// The end of a hit is part of the answer: when its lookup cannot be prepared (here a second
// clock_time column makes the lookup's unqualified name ambiguous) the search fails as a whole
// instead of reporting batches without their ends.
TEST_F(BatchSearch, BoundaryLookupThatCannotRunFailsTheSearch)
{
    {
        // The inner block closes this connection before the search runs, so only the changed table
        // can affect the result.
        Peek peek(dir_ / "quvoindex.dat");
        ASSERT_TRUE(peek.Exec("ALTER TABLE files ADD COLUMN clock_time INTEGER"));
    }
    std::vector<BatchTextHit> hits;
    EXPECT_EQ(index_.SearchBatchText(1, u"lot", 0, 10, hits), -1);
    EXPECT_TRUE(hits.empty());
    EXPECT_EQ(index_.SearchBatchText(1, u"lot", 0, 0, hits), 3);  // counting needs no lookup
    // Without a hit there is no end to look up, so the search gives 0 rather than -1 in spite of
    // the broken lookup.
    EXPECT_EQ(index_.SearchBatchText(1, u"nothing", 0, 10, hits), 0);
}

}  // namespace
}  // namespace duskel
