// Tests of the index database file: opening and the version check, the rebuild through the side
// file and its marker, transactions and the statement routines.
#include "index_test_support.h"

#include <chrono>
#include <thread>

namespace duskel {
namespace {

using testing::MakeEmptyIndex;
using testing::Peek;
using testing::TempFolder;

TEST(IndexDatabase, FolderPathsGetExactlyOneSeparator)
{
    struct Case {
        const char* folder;
        const char* expected;
    };
    const Case cases[] = {
        {"/data/h", "/data/h/quvoindex.dat"},
        {"/data/h/", "/data/h/quvoindex.dat"},
        {"C:\\hist\\", "C:\\hist\\quvoindex.dat"},
        {"", "quvoindex.dat"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IndexFolderPath(c.folder, kIndexFileName), c.expected) << c.folder;
    }
    TempFolder dir;
    QuvoSqliteIndex slashed(dir.Path() + "/");
    MakeEmptyIndex(slashed);
    EXPECT_EQ(slashed.MainConnection()->Path(), dir.Path() + "/quvoindex.dat");
}

TEST(IndexDatabase, FolderWithoutIndexNeedsRebuild)
{
    TempFolder dir;
    QuvoSqliteIndex index(dir.Path());
    EXPECT_EQ(index.State(), kIndexNeedsRebuild);
    EXPECT_FALSE(index.Open());
    EXPECT_EQ(index.State(), kIndexNeedsRebuild);
    EXPECT_EQ(index.MainConnection(), nullptr);
    // Opening created an empty database file; it holds no schema.
    EXPECT_TRUE(dir.Exists("quvoindex.dat"));
}

TEST(IndexDatabase, RebuildCreatesCurrentSchemaAndRemovesSideFiles)
{
    TempFolder dir;
    QuvoSqliteIndex index(dir.Path());
    EXPECT_FALSE(index.Open());
    IndexConnection* rebuild = index.BeginRebuild();
    ASSERT_NE(rebuild, nullptr);
    EXPECT_EQ(index.State(), kIndexRebuilding);
    EXPECT_TRUE(dir.Exists("rebuilding"));
    EXPECT_TRUE(dir.Exists("quvorebuild.dat"));
    EXPECT_TRUE(rebuild->Ready());
    ASSERT_TRUE(index.FinishRebuild());
    EXPECT_EQ(index.State(), kIndexCurrent);
    EXPECT_FALSE(dir.Exists("rebuilding"));
    EXPECT_FALSE(dir.Exists("quvorebuild.dat"));

    Peek peek(dir / "quvoindex.dat");
    EXPECT_EQ(peek.Int("SELECT version FROM version"), 21);
    EXPECT_EQ(peek.Int("SELECT count(*) FROM sqlite_master WHERE type = 'index'"), 7);
    EXPECT_EQ(peek.Int("PRAGMA page_size"), 4096);
}

// An index the library made, then spoiled on disk, does not open and must be rebuilt; the
// rebuild makes it current at version 21 again.
TEST(IndexDatabase, SpoiledIndexNeedsRebuildAndRebuildsCurrent)
{
    const struct {
        const char* name;
        const char* spoil;  // SQL run on the index file
        const char* check;  // what the file then says, to show the spoiling took
        std::int64_t checked;
    } cases[] = {
        {"version twenty", "UPDATE version SET version = 20", "SELECT version FROM version", 20},
        {"missing version row", "DELETE FROM version", "SELECT count(*) FROM version", 0},
        // The version row still says 21, but the statements cannot be prepared: such an index
        // must not be left failing with state "current".
        {"current version with a table missing", "DROP TABLE messages", "SELECT version FROM version", 21},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        {
            QuvoSqliteIndex index(dir.Path());
            MakeEmptyIndex(index);
        }
        {
            Peek peek(dir / "quvoindex.dat");
            ASSERT_TRUE(peek.Exec(c.spoil));
            ASSERT_EQ(peek.Int(c.check), c.checked);
        }
        QuvoSqliteIndex index(dir.Path());
        EXPECT_FALSE(index.Open());
        EXPECT_EQ(index.State(), kIndexNeedsRebuild);
        ASSERT_NE(index.BeginRebuild(), nullptr);
        ASSERT_TRUE(index.FinishRebuild());
        EXPECT_EQ(index.State(), kIndexCurrent);
        Peek peek(dir / "quvoindex.dat");
        EXPECT_EQ(peek.Int("SELECT version FROM version"), 21);
    }
}

TEST(IndexDatabase, ForeignFileNeedsRebuild)
{
    TempFolder dir;
    {
        std::ofstream out(dir / "quvoindex.dat", std::ios::binary);
        out << "this is not a database, only some bytes that are long enough to look like one";
    }
    QuvoSqliteIndex foreign(dir.Path());
    EXPECT_FALSE(foreign.Open());
    EXPECT_EQ(foreign.State(), kIndexNeedsRebuild);
}

TEST(IndexDatabase, StaleMarkerBlocksRebuildThenFinishSwapsLeftover)
{
    TempFolder dir;
    // A crash during a rebuild left the marker and a complete side file.
    {
        QuvoSqliteIndex crashed(dir.Path());
        ASSERT_NE(crashed.BeginRebuild(), nullptr);
        ASSERT_TRUE(crashed.BeginTransaction(crashed.RebuildConnection()));
        ASSERT_TRUE(crashed.AddFile(crashed.RebuildConnection(), "", "leftover.quvo",
                                    quvo_FileAttributes{}));
        ASSERT_TRUE(crashed.CommitTransaction(crashed.RebuildConnection()));
        // Simulate the crash: keep the files the destructor would remove.
        std::filesystem::copy_file(dir / "quvorebuild.dat", dir / "keep.dat");
    }
    std::filesystem::create_directory(dir / "rebuilding");
    std::filesystem::rename(dir / "keep.dat", dir / "quvorebuild.dat");

    QuvoSqliteIndex index(dir.Path());
    EXPECT_FALSE(index.Open());
    EXPECT_EQ(index.BeginRebuild(), nullptr);
    EXPECT_EQ(index.State(), kIndexRebuilding);
    EXPECT_TRUE(dir.Exists("quvorebuild.dat"));  // untouched

    EXPECT_TRUE(index.FinishRebuild());
    EXPECT_EQ(index.State(), kIndexCurrent);
    EXPECT_FALSE(dir.Exists("rebuilding"));
    EXPECT_FALSE(dir.Exists("quvorebuild.dat"));
    Peek peek(dir / "quvoindex.dat");
    EXPECT_EQ(peek.Int("SELECT count(*) FROM files WHERE filename = 'leftover.quvo'"), 1);
}

// A crash in the middle of writing the side file leaves it with a hot journal beside it. The
// journal is found by the file's name, so the side file is rolled back before it moves into
// place; moved as it is, the index would hold half of an unfinished transaction.
TEST(IndexDatabase, LeftoverSideFileIsRolledBackBeforeTheSwap)
{
    TempFolder crashed;
    TempFolder dir;
    {
        QuvoSqliteIndex index(crashed.Path());
        IndexConnection* c = index.BeginRebuild();
        ASSERT_NE(c, nullptr);
        ASSERT_TRUE(index.AddFile(c, "", "committed.quvo", quvo_FileAttributes{}));
        // A transaction that spills pages into the file before it commits, caught mid-way.
        ASSERT_EQ(c->RunSql("PRAGMA cache_size = 1"), 0);
        ASSERT_EQ(c->RunSql("BEGIN"), 0);
        for (int i = 0; i < 300; ++i) {
            ASSERT_TRUE(index.AddFile(c, std::string(200, 'd'), "pending" + std::to_string(i),
                                      quvo_FileAttributes{}));
        }
        ASSERT_TRUE(crashed.Exists("quvorebuild.dat-journal"));
        std::filesystem::copy_file(crashed / "quvorebuild.dat", dir / "quvorebuild.dat");
        std::filesystem::copy_file(crashed / "quvorebuild.dat-journal",
                                   dir / "quvorebuild.dat-journal");
        c->RunSql("ROLLBACK");
    }
    std::filesystem::create_directory(dir / "rebuilding");

    QuvoSqliteIndex index(dir.Path());
    EXPECT_EQ(index.BeginRebuild(), nullptr);
    ASSERT_TRUE(index.FinishRebuild());
    Peek peek(dir / "quvoindex.dat");
    EXPECT_EQ(peek.Int("SELECT count(*) FROM files"), 1);
    EXPECT_EQ(peek.Int("SELECT count(*) FROM files WHERE filename = 'committed.quvo'"), 1);
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(peek.Db(), "PRAGMA integrity_check", -1, &s, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), "ok");
    sqlite3_finalize(s);
    EXPECT_FALSE(dir.Exists("quvorebuild.dat-journal"));
}

// A stale marker without a side file: the finish fails, removes the marker, and the index that
// was there stays in place (it is replaced only by a finished rebuild).
TEST(IndexDatabase, StaleMarkerWithoutSideFileKeepsExistingIndex)
{
    TempFolder dir;
    {
        QuvoSqliteIndex index(dir.Path());
        MakeEmptyIndex(index);
        ASSERT_TRUE(index.AddFile(nullptr, "", "kept.quvo", quvo_FileAttributes{}));
    }
    std::filesystem::create_directory(dir / "rebuilding");
    QuvoSqliteIndex index(dir.Path());
    EXPECT_EQ(index.BeginRebuild(), nullptr);
    EXPECT_FALSE(index.FinishRebuild());
    EXPECT_FALSE(dir.Exists("rebuilding"));
    ASSERT_TRUE(dir.Exists("quvoindex.dat"));
    Peek peek(dir / "quvoindex.dat");
    EXPECT_EQ(peek.Int("SELECT count(*) FROM files WHERE filename = 'kept.quvo'"), 1);
    // With the marker gone the next rebuild runs.
    EXPECT_NE(index.BeginRebuild(), nullptr);
}

TEST(IndexDatabase, DestroyingDuringRebuildDiscardsSideFileAndMarker)
{
    TempFolder dir;
    {
        QuvoSqliteIndex index(dir.Path());
        ASSERT_NE(index.BeginRebuild(), nullptr);
        ASSERT_TRUE(dir.Exists("quvorebuild.dat"));
    }
    EXPECT_FALSE(dir.Exists("quvorebuild.dat"));
    EXPECT_FALSE(dir.Exists("rebuilding"));
}

// An open query dies with the connection that an outdated index loses; the handle the caller
// still holds must then answer nothing rather than reach the finalized statement.
TEST(IndexDatabase, QueryHandleOutlivesAFailedReopen)
{
    TempFolder dir;
    QuvoSqliteIndex index(dir.Path());
    MakeEmptyIndex(index);
    IndexQueryHandle batches = index.OpenBatchQuery({-1, -1, 0, 0}, 0, 255, 1);
    ASSERT_NE(batches, nullptr);
    {
        Peek peek(dir / "quvoindex.dat");
        ASSERT_TRUE(peek.Exec("UPDATE version SET version = 20"));
    }
    EXPECT_FALSE(index.Open());
    EXPECT_EQ(index.RestartQuery(batches), nullptr);
    EXPECT_FALSE(index.NextBatch(batches, 0, 100).has_value());
    EXPECT_FALSE(index.NextMessage(batches, 0).has_value());
    EXPECT_EQ(index.SetQueryUpperTime(5), nullptr);
}

TEST(IndexDatabase, RunPreparedReturnsRowIds)
{
    TempFolder dir;
    QuvoSqliteIndex index(dir.Path());
    MakeEmptyIndex(index);
    IndexConnection& c = *index.MainConnection();
    const std::int64_t first =
        c.RunPrepared(kStmtAddFile, {SqlText(""), SqlText("a.quvo"), SqlInt(1), SqlInt(10),
                                     SqlInt(1), SqlInt(-1), SqlInt(-1), SqlInt(-1), SqlInt(0),
                                     SqlInt(0), SqlInt(0)});
    const std::int64_t second =
        c.RunPrepared(kStmtAddFile, {SqlText(""), SqlText("b.quvo"), SqlInt(1), SqlInt(10),
                                     SqlInt(1), SqlInt(-1), SqlInt(-1), SqlInt(-1), SqlInt(0),
                                     SqlInt(0), SqlInt(0)});
    EXPECT_GT(first, 0);
    EXPECT_EQ(second, first + 1);
    // An update reports the connection's last inserted row, not a failure.
    EXPECT_EQ(c.RunPrepared(kStmtMarkAllFilesDeleted, {}), second);
    // A statement that fails reports -1 (a NULL bound where a blob is read is fine; a missing
    // table is not).
    EXPECT_EQ(c.RunText("UPDATE nosuchtable SET x = 1", {}), -1);
    EXPECT_EQ(c.RunSql("SELECT 1"), 0);
    EXPECT_EQ(c.RunSql("SELEKT"), -1);
}

TEST(IndexDatabase, TimesAreTruncatedAndClamped)
{
    EXPECT_EQ(TruncateTime(3599.9), 3599);
    EXPECT_EQ(TruncateTime(-2.5), -2);
    EXPECT_EQ(TruncateTime(std::numeric_limits<double>::max()),
              std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(TruncateTime(std::numeric_limits<double>::quiet_NaN()), 0);
}

TEST(IndexDatabase, TransactionWaitsForAnotherHolderOfTheLock)
{
    TempFolder dir;
    QuvoSqliteIndex index(dir.Path());
    MakeEmptyIndex(index);
    // A minute of tries: the holder lets go after 300 ms, or whenever a busy machine wakes it.
    index.SetTransactionRetry(3000, std::chrono::milliseconds(20));

    auto other = std::make_unique<Peek>(dir / "quvoindex.dat");
    ASSERT_TRUE(other->Exec("BEGIN EXCLUSIVE TRANSACTION"));
    std::thread release([&other] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        other->Exec("COMMIT");
    });
    EXPECT_TRUE(index.BeginTransaction(nullptr));
    release.join();
    EXPECT_TRUE(index.CommitTransaction(nullptr));
}

TEST(IndexDatabase, TransactionGivesUpWhenTheLockStaysTaken)
{
    TempFolder dir;
    QuvoSqliteIndex index(dir.Path());
    MakeEmptyIndex(index);
    index.SetTransactionRetry(1, std::chrono::milliseconds(10));
    index.MainConnection()->SetBusyTimeout(10);

    Peek other(dir / "quvoindex.dat");
    ASSERT_TRUE(other.Exec("BEGIN EXCLUSIVE TRANSACTION"));
    EXPECT_FALSE(index.BeginTransaction(nullptr));
    other.Exec("COMMIT");
    EXPECT_TRUE(index.BeginTransaction(nullptr));
    EXPECT_TRUE(index.CommitTransaction(nullptr));
}

// Every try to begin also waits for the connection's busy timeout (1000 ms on the main one);
// the retry rule still bounds the whole wait, here to 9 x 20 ms, not to ten waits of a second.
// A transaction that never began leaves writing synchronised.
TEST(IndexDatabase, TransactionRetriesBoundTheWholeWait)
{
    TempFolder dir;
    QuvoSqliteIndex index(dir.Path());
    MakeEmptyIndex(index);
    index.SetTransactionRetry(9, std::chrono::milliseconds(20));

    Peek other(dir / "quvoindex.dat");
    ASSERT_TRUE(other.Exec("BEGIN EXCLUSIVE TRANSACTION"));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(index.BeginTransaction(nullptr));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    other.Exec("COMMIT");

    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(index.MainConnection()->Db(), "PRAGMA synchronous", -1, &s,
                                 nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_NE(sqlite3_column_int(s, 0), 0);  // not OFF
    sqlite3_finalize(s);
}

TEST(IndexDatabase, NoTransactionWithoutConnection)
{
    TempFolder dir;
    QuvoSqliteIndex index(dir.Path());
    EXPECT_FALSE(index.BeginTransaction(nullptr));
    EXPECT_FALSE(index.CommitTransaction(nullptr));
    EXPECT_FALSE(index.GetLastErrorText().has_value());
}

TEST(IndexDatabase, LastErrorTextCarriesSqliteMessage)
{
    TempFolder dir;
    QuvoSqliteIndex index(dir.Path());
    MakeEmptyIndex(index);
    index.MainConnection()->RunSql("SELECT * FROM nosuchtable");
    const auto text = index.GetLastErrorText();
    ASSERT_TRUE(text.has_value());
    EXPECT_NE(text->find(u"nosuchtable"), std::u16string::npos);
}

}  // namespace
}  // namespace duskel
