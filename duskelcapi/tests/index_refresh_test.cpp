// Tests of building and refreshing a folder's index with a scripted record source standing in
// for the history reader: mark and sweep, extraction, clock times and unreadable files.
#include "index/file_access_source.h"
#include "index/index_refresh.h"
#include "index_test_support.h"
#include "quvo_writer.h"

#include <platform/text.h>

#include <chrono>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <thread>

namespace duskel {
namespace {

using testing::Peek;
using testing::TempFolder;

// What the scripted reader serves for one file name.
struct ScriptedFile {
    int openResult = 0;
    ExtractedSlice slice;
    std::vector<ExtractedItem> items;
    int failure = 0;  // returned after the items, every time, instead of the end (18)
};

struct Script {
    std::map<std::string, ScriptedFile> files;
    std::map<std::string, int> opens;
    int steps = 0;
};

class ScriptedSource : public HistoryRecordSource {
public:
    explicit ScriptedSource(Script& script) : script_(script) {}

    int OpenFile(const quvo_FileAttributes&, QuvoIndex&, const std::string&,
                 const std::string& path, ExtractedSlice& slice) override
    {
        const std::string name = std::filesystem::path(path).filename().string();
        ++script_.opens[name];
        auto it = script_.files.find(name);
        if (it == script_.files.end()) {
            return 1;
        }
        if (it->second.openResult != 0) {
            return it->second.openResult;
        }
        file_ = &it->second;
        next_ = 0;
        slice = file_->slice;
        return 0;
    }
    int NextItem(ExtractedItem& item) override
    {
        if (++script_.steps > 10000) {
            ADD_FAILURE() << "the extraction does not stop";
            return 18;
        }
        if (file_ == nullptr) {
            return 17;
        }
        if (next_ < file_->items.size()) {
            item = file_->items[next_++];
            return 0;
        }
        return file_->failure != 0 ? file_->failure : 18;
    }
    void CloseFile() override { file_ = nullptr; }

private:
    Script& script_;
    const ScriptedFile* file_ = nullptr;
    std::size_t next_ = 0;
};

IndexBatch Batch(std::int32_t type, double ticks, std::u16string value = u"LOT")
{
    IndexBatch b;
    b.recordType = type;
    b.time = ticks;
    b.startFlag = type == 284 ? 1 : 0;
    b.fieldDescs = {u"Batch"};
    b.fieldValues = {std::move(value)};
    return b;
}

IndexMessage Message(std::int32_t category)
{
    IndexMessage m;
    m.category = category;
    m.raw = {0, 'h', 0, 'i', 0, 0};
    return m;
}

ScriptedFile FileWith(int batches, int messages, double start = 100, double end = 900)
{
    ScriptedFile f;
    f.slice.start = start;
    f.slice.end = end;
    f.slice.baseYear = 2012;
    f.slice.ticksPerSecond = 10;
    for (int i = 0; i < std::max(batches, messages); ++i) {
        ExtractedItem item;
        item.time = start + 10 * (i + 1);
        if (i < batches) {
            item.batches.push_back(Batch(282, item.time));
        }
        if (i < messages) {
            item.messages.push_back(Message(1));
        }
        f.items.push_back(item);
    }
    return f;
}

class IndexRefresh : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        holder_.makeFileAccess = [this] { return std::make_unique<ScriptedSource>(script_); };
    }

    // Writes the file and adds it to the scan (group = its position in the scan).
    void Add(const std::string& name, std::size_t size, std::int64_t mtime,
             const std::string& subfolder = "", ScriptedFile script = FileWith(2, 1))
    {
        dir_.WriteFile(subfolder.empty() ? name : subfolder + "/" + name, size, mtime);
        IndexScanEntry e;
        e.name = name;
        e.subfolder = subfolder;
        e.inst1 = 0x1234;
        e.groupno = 1;
        e.seqno = static_cast<std::int32_t>(scan_.size());
        scan_.push_back(e);
        script_.files[name] = std::move(script);
    }

    bool Update()
    {
        return UpdateIndex(std::make_unique<QuvoSqliteIndex>(dir_.Path()), dir_.Path(), holder_,
                           scan_);
    }
    // The same update through a holder of its own, as another program would run it; the holder
    // stays with the caller so that it keeps its index open.
    bool UpdateWith(IndexHolder& holder)
    {
        holder.makeFileAccess = holder_.makeFileAccess;
        return UpdateIndex(std::make_unique<QuvoSqliteIndex>(dir_.Path()), dir_.Path(), holder, scan_);
    }
    bool Refresh() { return RefreshIndex(holder_, scan_); }

    std::int64_t Count(const std::string& sql)
    {
        Peek peek(dir_ / "quvoindex.dat");
        return peek.Int(sql);
    }
    std::int64_t FileRows(const std::string& name, const std::string& table)
    {
        return Count("SELECT count(*) FROM " + table + " AS t, files AS f WHERE t.fileid = f.id "
                     "AND f.filename = '" + name + "'");
    }

    TempFolder dir_;
    Script script_;
    IndexScan scan_;
    IndexHolder holder_;
};

TEST_F(IndexRefresh, EmptyFolderGivesNoIndex)
{
    EXPECT_FALSE(Update());
    EXPECT_EQ(holder_.errorText, std::optional<std::u16string>(u"No Quvo files found."));
    EXPECT_FALSE(dir_.Exists("quvoindex.dat"));

    const std::string missing = dir_ / "nowhere";
    EXPECT_FALSE(UpdateIndex(std::make_unique<QuvoSqliteIndex>(missing), missing, holder_, scan_));
    EXPECT_EQ(holder_.errorText, platform::Utf8ToUtf16("Directory does not exist: " + missing));
    EXPECT_FALSE(UpdateIndex(nullptr, dir_.Path(), holder_, scan_));
}

TEST_F(IndexRefresh, FirstUpdateBuildsAndExtractsEveryFile)
{
    Add("a.quvo", 100, 1000);
    Add("b.quvo", 200, 1000, "", FileWith(3, 2, 1000, 2000));
    Add("a.quvo", 300, 1000, "sub", FileWith(2, 1));  // same name in a subfolder
    ASSERT_TRUE(Update()) << platform::Utf16ToUtf8(holder_.errorText.value_or(u""));
    EXPECT_EQ(Count("SELECT count(*) FROM files"), 3);
    EXPECT_EQ(Count("SELECT count(*) FROM files WHERE isprocessed = 1 AND deleted IS NOT 1"), 3);
    EXPECT_EQ(Count("SELECT count(*) FROM files WHERE directory = 'sub'"), 1);
    EXPECT_EQ(FileRows("b.quvo", "batches"), 3);
    EXPECT_EQ(FileRows("b.quvo", "messages"), 2);
    EXPECT_EQ(Count("SELECT starttix FROM files WHERE filename = 'b.quvo'"), 1000);
    EXPECT_EQ(Count("SELECT endtix FROM files WHERE filename = 'b.quvo'"), 2000);
    EXPECT_EQ(Count("SELECT count(*) FROM batchfields"), 7);
    EXPECT_EQ(Count("SELECT filesize FROM files WHERE filename = 'b.quvo'"), 200);
    EXPECT_EQ(Count("SELECT lastmoddate FROM files WHERE filename = 'b.quvo'"), 1000);
    EXPECT_EQ(holder_.fileAccess, nullptr);  // dropped after the pass
}

TEST_F(IndexRefresh, UnchangedGrownVanishedAndEmptyFiles)
{
    Add("same.quvo", 100, 1000);
    Add("grows.quvo", 100, 1000);
    Add("goes.quvo", 100, 1000);
    Add("empty.quvo", 0, 1000);
    ASSERT_TRUE(Update());
    EXPECT_EQ(script_.opens["same.quvo"], 1);
    EXPECT_EQ(script_.opens.count("empty.quvo"), 0U);  // nothing to read in it
    EXPECT_EQ(Count("SELECT isprocessed FROM files WHERE filename = 'empty.quvo'"), 1);

    // Nothing changed: nothing is read again.
    ASSERT_TRUE(Refresh());
    EXPECT_EQ(script_.opens["same.quvo"], 1);
    EXPECT_EQ(script_.opens["grows.quvo"], 1);

    // One file grew, one vanished.
    dir_.WriteFile("grows.quvo", 250, 2000);
    script_.files["grows.quvo"] = FileWith(4, 3);
    std::filesystem::remove(dir_ / "goes.quvo");
    std::erase_if(scan_, [](const IndexScanEntry& e) { return e.name == "goes.quvo"; });
    ASSERT_TRUE(Refresh());
    EXPECT_EQ(script_.opens["same.quvo"], 1);
    EXPECT_EQ(script_.opens["grows.quvo"], 2);
    EXPECT_EQ(Count("SELECT filesize FROM files WHERE filename = 'grows.quvo'"), 250);
    EXPECT_EQ(Count("SELECT lastmoddate FROM files WHERE filename = 'grows.quvo'"), 2000);
    EXPECT_EQ(FileRows("grows.quvo", "batches"), 4);  // replaced, not added to
    EXPECT_EQ(FileRows("grows.quvo", "messages"), 3);
    EXPECT_EQ(FileRows("same.quvo", "batches"), 2);
    EXPECT_EQ(Count("SELECT count(*) FROM files WHERE filename = 'goes.quvo'"), 0);
    // Every record of the vanished file went with it.
    EXPECT_EQ(Count("SELECT count(*) FROM batches WHERE fileid NOT IN (SELECT id FROM files)"), 0);
    EXPECT_EQ(Count("SELECT count(*) FROM messages WHERE fileid NOT IN (SELECT id FROM files)"), 0);
    EXPECT_EQ(Count("SELECT count(*) FROM batchfields WHERE batchid NOT IN (SELECT id FROM batches)"), 0);
    EXPECT_EQ(Count("SELECT count(*) FROM batchfields"), 6);

    // The empty file is kept, processed, and no query returns it.
    EXPECT_EQ(Count("SELECT isprocessed FROM files WHERE filename = 'empty.quvo'"), 1);
    QuvoIndex& index = *holder_.index;
    bool found = true;
    quvo_FileAttributes a;
    ASSERT_TRUE(index.GetFileInfo("", "empty.quvo", found, a));
    EXPECT_FALSE(found);
    EXPECT_EQ(index.GetInstruments().size(), 1U);
}

// A file still named by the scan but gone from the folder is swept: from a scan made without
// statuses, and from the listing the holder kept from its last refresh when the refresh gets no
// new one (the folder could not be listed); that listing's statuses are from before the file went.
TEST_F(IndexRefresh, FileSeenInScanButGoneIsSwept)
{
    const auto name = [](std::uint32_t seq) { return quvo_writer::FileName("T", 0x1234, 0, 1, seq); };
    Add(name(0), 100, 1000);
    Add(name(1), 100, 1000);
    Add(name(2), 100, 1000);
    ASSERT_TRUE(Update());
    std::filesystem::remove(dir_ / name(2));  // still in the scan
    ASSERT_TRUE(Refresh());
    EXPECT_EQ(Count("SELECT count(*) FROM files"), 2);
    EXPECT_EQ(Count("SELECT count(*) FROM batches"), 4);

    ASSERT_TRUE(RefreshIndex(holder_, ScanForIndex(dir_.Path())));
    ASSERT_TRUE(holder_.scan && holder_.scan->size() == 2);
    ASSERT_EQ(holder_.scan->back().status, IndexScanEntry::Status::Regular);
    std::filesystem::remove(dir_ / name(1));
    ASSERT_TRUE(RefreshIndex(holder_, std::nullopt));
    EXPECT_EQ(Count("SELECT count(*) FROM files"), 1);
    EXPECT_EQ(Count("SELECT count(*) FROM files WHERE filename = '" + name(1) + "'"), 0);
    EXPECT_EQ(Count("SELECT count(*) FROM batches"), 2);
    EXPECT_EQ(Count("SELECT count(*) FROM messages WHERE fileid NOT IN (SELECT id FROM files)"), 0);
}

// The caller lists the folder before the refresh gets the index; while another process holds the
// index that listing ages. A file that grows during the wait is read again, with its new size,
// time and records, and a file that goes during it is swept.
TEST_F(IndexRefresh, FileChangedWhileTheIndexWasHeldIsReadAgain)
{
    const auto name = [](std::uint32_t seq) { return quvo_writer::FileName("T", 0x1234, 0, 1, seq); };
    Add(name(0), 100, 1000);
    Add(name(1), 100, 1000);
    Add(name(2), 100, 1000);
    ASSERT_TRUE(Update());
    std::optional<IndexScan> listing = ScanForIndex(dir_.Path());
    ASSERT_TRUE(listing && listing->size() == 3);

    // Stands in for SQLite's busy wait on the refresh's connection, so that the file changes and
    // the other holder lets go while the refresh is waiting, whatever the machine's timing.
    struct Wait {
        std::function<void()> during;
        int calls = 0;
    } wait;
    Peek other(dir_ / "quvoindex.dat");
    ASSERT_TRUE(other.Exec("BEGIN EXCLUSIVE TRANSACTION"));
    wait.during = [&] {
        dir_.WriteFile(name(1), 250, 2000);
        script_.files[name(1)] = FileWith(4, 3, 100, 2000);
        std::filesystem::remove(dir_ / name(2));
        other.Exec("COMMIT");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    };
    sqlite3* db = static_cast<QuvoSqliteIndex&>(*holder_.index).MainConnection()->Db();
    sqlite3_busy_handler(
        db,
        [](void* user, int) {
            auto* w = static_cast<Wait*>(user);
            if (w->calls++ == 0) {
                w->during();
            }
            return 1;
        },
        &wait);
    const bool refreshed = RefreshIndex(holder_, std::move(listing));
    sqlite3_busy_timeout(db, 1000);
    ASSERT_TRUE(refreshed);
    ASSERT_GT(wait.calls, 0) << "the refresh did not wait for the index";

    EXPECT_EQ(Count("SELECT filesize FROM files WHERE filename = '" + name(1) + "'"), 250);
    EXPECT_EQ(Count("SELECT lastmoddate FROM files WHERE filename = '" + name(1) + "'"), 2000);
    EXPECT_EQ(Count("SELECT endtix FROM files WHERE filename = '" + name(1) + "'"), 2000);
    EXPECT_EQ(FileRows(name(1), "batches"), 4);
    EXPECT_EQ(FileRows(name(1), "messages"), 3);
    EXPECT_EQ(Count("SELECT count(*) FROM files WHERE filename = '" + name(2) + "'"), 0);
    EXPECT_EQ(Count("SELECT count(*) FROM batches WHERE fileid NOT IN (SELECT id FROM files)"), 0);
    EXPECT_EQ(script_.opens[name(0)], 1);  // unchanged: not read again
}

// A batch at tick 36000 with 10 ticks per second and base year 2012 is one hour into 2012; the
// same batch on a slice shifted by 600 ticks keeps its ptime and is 60 seconds earlier.
TEST_F(IndexRefresh, BatchTimesOnTheClock)
{
    for (const double shift : {0.0, 600.0}) {
        ScriptedFile f = FileWith(0, 0);
        f.slice.shift = shift;
        ExtractedItem item;
        item.time = 36000;
        item.batches.push_back(Batch(282, 36000));
        f.items.push_back(item);
        f.slice.openingBatch = Batch(284, 30000, u"OPENING");
        const std::string name = shift == 0 ? "plain.quvo" : "shifted.quvo";
        Add(name, 100, 1000, "", f);
    }
    ASSERT_TRUE(Update());
    constexpr std::int64_t kJan2012 = 1325376000000;  // 2012-01-01 00:00 UTC in ms
    EXPECT_EQ(YearStartMillis(2012), kJan2012);
    EXPECT_EQ(YearStartMillis(1970), 0);
    const std::string batch = "SELECT %s FROM batches AS b, files AS f WHERE b.fileid = f.id AND "
                              "f.filename = '%s' AND b.type = %d";
    auto value = [&](const char* column, const char* file, int type) {
        char sql[300];
        std::snprintf(sql, sizeof sql, batch.c_str(), column, file, type);
        return Count(sql);
    };
    EXPECT_EQ(value("ptime", "plain.quvo", 282), 3600000);
    EXPECT_EQ(value("clock_time", "plain.quvo", 282), kJan2012 + 3600000);
    EXPECT_EQ(value("ptime", "shifted.quvo", 282), 3600000);
    EXPECT_EQ(value("clock_time", "shifted.quvo", 282), kJan2012 + 3600000 - 60000);
    // The opening batch of the file is extracted too.
    EXPECT_EQ(value("ptime", "plain.quvo", 284), 3000000);
    EXPECT_EQ(value("clock_time", "plain.quvo", 284), kJan2012 + 3000000);
}

TEST_F(IndexRefresh, MessagesKeepTheirItemTimeAndText)
{
    Add("a.quvo", 100, 1000, "", FileWith(0, 2, 500));
    ASSERT_TRUE(Update());
    EXPECT_EQ(Count("SELECT max(ptime) FROM messages"), 520);
    EXPECT_EQ(Count("SELECT count(*) FROM messages WHERE msg = 'HI' AND rawmsglen = 6"), 2);
}

// A file that cannot be read (just started, or damaged) is marked processed without records; the
// files after it are still extracted, and it is read again once it changes.
TEST_F(IndexRefresh, UnreadableFileDoesNotStopTheFolder)
{
    Add("a.quvo", 100, 1000);
    ScriptedFile unreadable;
    unreadable.openResult = 18;
    Add("b.quvo", 100, 1000, "", unreadable);
    Add("c.quvo", 100, 1000);
    ASSERT_TRUE(Update());
    EXPECT_EQ(Count("SELECT count(*) FROM files WHERE isprocessed = 1"), 3);
    EXPECT_EQ(FileRows("a.quvo", "batches"), 2);
    EXPECT_EQ(FileRows("b.quvo", "batches"), 0);
    EXPECT_EQ(FileRows("c.quvo", "batches"), 2);

    ASSERT_TRUE(Refresh());
    EXPECT_EQ(script_.opens["b.quvo"], 1);  // unchanged: not tried again

    dir_.WriteFile("b.quvo", 400, 3000);
    script_.files["b.quvo"] = FileWith(1, 0);
    ASSERT_TRUE(Refresh());
    EXPECT_EQ(script_.opens["b.quvo"], 2);
    EXPECT_EQ(FileRows("b.quvo", "batches"), 1);
}

// A reader error that repeats at the same place ends the walk over that file with what was read.
TEST_F(IndexRefresh, PersistentReadErrorEndsTheExtractionOfThatFile)
{
    ScriptedFile damaged = FileWith(2, 0);
    damaged.failure = 19;
    Add("a.quvo", 100, 1000, "", damaged);
    Add("b.quvo", 100, 1000);
    ASSERT_TRUE(Update());
    EXPECT_LT(script_.steps, 20);
    EXPECT_EQ(FileRows("a.quvo", "batches"), 2);
    EXPECT_EQ(FileRows("b.quvo", "batches"), 2);
}

// The index refusing a write (here a trigger; in life a full disk) ends the extraction at once:
// the pass fails, the file stays unprocessed, and the next pass tries it again.
TEST_F(IndexRefresh, IndexWriteFailureEndsTheExtraction)
{
    Add("a.quvo", 100, 1000);
    ASSERT_TRUE(Update());
    {
        Peek peek(dir_ / "quvoindex.dat");
        ASSERT_TRUE(peek.Exec("CREATE TRIGGER refuse BEFORE INSERT ON batches BEGIN "
                              "SELECT RAISE(ABORT, 'refused'); END"));
    }
    Add("b.quvo", 100, 1000, "", FileWith(100, 0));
    const int before = script_.steps;
    EXPECT_FALSE(Refresh());
    EXPECT_LE(script_.steps - before, 1);
    EXPECT_EQ(Count("SELECT isprocessed FROM files WHERE filename = 'b.quvo'"), 0);
    {
        Peek peek(dir_ / "quvoindex.dat");
        ASSERT_TRUE(peek.Exec("DROP TRIGGER refuse"));
    }
    ASSERT_TRUE(Refresh());
    EXPECT_EQ(FileRows("b.quvo", "batches"), 100);
}

TEST_F(IndexRefresh, OutdatedIndexIsRebuiltAndFilled)
{
    Add("a.quvo", 100, 1000);
    ASSERT_TRUE(Update());
    {
        Peek peek(dir_ / "quvoindex.dat");
        ASSERT_TRUE(peek.Exec("UPDATE version SET version = 20"));
        ASSERT_TRUE(peek.Exec("DELETE FROM batches"));
    }
    IndexHolder again;
    ASSERT_TRUE(UpdateWith(again));
    EXPECT_EQ(Count("SELECT version FROM version"), 21);
    EXPECT_EQ(FileRows("a.quvo", "batches"), 2);
}

TEST_F(IndexRefresh, IndexWithBrokenStatementsIsRebuilt)
{
    Add("a.quvo", 100, 1000);
    ASSERT_TRUE(Update());
    {
        Peek peek(dir_ / "quvoindex.dat");
        ASSERT_TRUE(peek.Exec("DROP TABLE batchfields"));
    }
    IndexHolder again;
    ASSERT_TRUE(UpdateWith(again));
    EXPECT_EQ(Count("SELECT count(*) FROM batchfields"), 2);
}

TEST_F(IndexRefresh, StaleRebuildMarkerFailsOnceThenClears)
{
    Add("a.quvo", 100, 1000);
    std::filesystem::create_directory(dir_ / "rebuilding");
    EXPECT_FALSE(Update());
    EXPECT_FALSE(dir_.Exists("rebuilding"));
    IndexHolder again;
    ASSERT_TRUE(UpdateWith(again));
    EXPECT_EQ(FileRows("a.quvo", "batches"), 2);
}

// A machine stopped during the first build of a folder's index leaves the marker and the side
// file with its schema but without the files, whose transaction never committed. The next update
// takes that side file over as the index: it must still hold every file of the folder.
TEST_F(IndexRefresh, SideFileOfACrashedBuildIsFilledBeforeUse)
{
    Add("a.quvo", 100, 1000);
    Add("b.quvo", 200, 1000, "", FileWith(3, 2, 1000, 2000));
    {
        QuvoSqliteIndex crashed(dir_.Path());
        ASSERT_NE(crashed.BeginRebuild(), nullptr);
        std::filesystem::copy_file(dir_ / "quvorebuild.dat", dir_ / "keep.dat");
    }
    std::filesystem::create_directory(dir_ / "rebuilding");
    std::filesystem::rename(dir_ / "keep.dat", dir_ / "quvorebuild.dat");

    ASSERT_TRUE(Update()) << platform::Utf16ToUtf8(holder_.errorText.value_or(u""));
    EXPECT_EQ(Count("SELECT count(*) FROM files WHERE isprocessed = 1"), 2);
    EXPECT_EQ(FileRows("b.quvo", "batches"), 3);
    EXPECT_FALSE(dir_.Exists("rebuilding"));
}

// A rebuild whose rows cannot all reach the disk (full: no file may grow past the empty index's
// size) fails, and no index that lacks files of the folder is put in place for the readers: once
// there is room, the next update gives every file.
TEST_F(IndexRefresh, RebuildOnAFullDiskFailsAndLeavesNoIndexWithoutFiles)
{
    for (int i = 0; i < 400; ++i) {
        Add("file" + std::to_string(i) + std::string(150, 'x') + ".quvo", 100, 1000);
    }
    off_t emptyIndex = 0;
    {
        TempFolder other;
        QuvoSqliteIndex index(other.Path());
        ASSERT_NE(index.BeginRebuild(), nullptr);
        struct stat st {};
        ASSERT_EQ(::stat((other / "quvorebuild.dat").c_str(), &st), 0);
        emptyIndex = st.st_size;
    }
    rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit full = before;
    full.rlim_cur = static_cast<rlim_t>(emptyIndex);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &full), 0);
    const bool updated = Update();
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(updated);
    EXPECT_FALSE(dir_.Exists("rebuilding"));

    IndexHolder again;
    ASSERT_TRUE(UpdateWith(again));
    EXPECT_EQ(Count("SELECT count(*) FROM files WHERE isprocessed = 1"), 400);
}

// An index damaged on the disk (the machine stopped during an update, which writes unsynced; a
// bad sector) whose damage the update meets is built again from the folder, instead of every
// update of the folder failing on it for good.
TEST_F(IndexRefresh, DamagedIndexIsRebuiltFromTheFolder)
{
    for (const char* table : {"files", "batches"}) {
        SCOPED_TRACE(table);
        TempFolder folder;
        const auto rows = [&folder](const std::string& sql) { return Peek(folder / "quvoindex.dat").Int(sql); };
        IndexScan scan;
        for (int i = 0; i < 3; ++i) {
            const std::string name = "f" + std::to_string(i) + ".quvo";
            folder.WriteFile(name, 100, 1000);
            IndexScanEntry e;
            e.name = name;
            e.inst1 = 0x1234;
            e.groupno = 1;
            e.seqno = i;
            scan.push_back(e);
            script_.files[name] = FileWith(2, 1);
        }
        const auto update = [&] {
            IndexHolder holder;
            holder.makeFileAccess = holder_.makeFileAccess;
            return UpdateIndex(std::make_unique<QuvoSqliteIndex>(folder.Path()), folder.Path(), holder, scan);
        };
        ASSERT_TRUE(update());
        const std::int64_t page = rows(std::string("SELECT rootpage FROM sqlite_master WHERE name = '") + table + "'");
        ASSERT_GT(page, 1);
        {
            // The table's first page overwritten, the file's header and schema left whole.
            std::fstream file(folder / "quvoindex.dat", std::ios::in | std::ios::out | std::ios::binary);
            file.seekp((page - 1) * 4096);
            const std::string garbage(4096, '\xA5');
            file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
        }
        // A file changed since: the update has to touch the table.
        folder.WriteFile("f1.quvo", 200, 2000);
        if (!update()) {
            ADD_FAILURE() << "the update failed on the damaged index";
            continue;
        }
        EXPECT_EQ(rows("SELECT count(*) FROM files WHERE isprocessed = 1"), 3);
        EXPECT_EQ(rows("SELECT filesize FROM files WHERE filename = 'f1.quvo'"), 200);
        EXPECT_EQ(rows("SELECT count(*) FROM batches"), 6);
        sqlite3_stmt* s = nullptr;
        Peek peek(folder / "quvoindex.dat");
        ASSERT_EQ(sqlite3_prepare_v2(peek.Db(), "PRAGMA quick_check", -1, &s, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
        EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), "ok");
        sqlite3_finalize(s);
    }
}

// The file change counter of the index database (bytes 24 to 27 of its header): it moves with
// every transaction that writes to the file.
std::uint32_t ChangeCounter(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    unsigned char header[28] = {};
    in.read(reinterpret_cast<char*>(header), sizeof header);
    return (std::uint32_t{header[24]} << 24) | (std::uint32_t{header[25]} << 16) | (std::uint32_t{header[26]} << 8) |
           header[27];
}

// Refreshes from the folder's own scan, as the request server makes them: a file changed, one
// added, one deleted and the deleted one put back again each reach the index, and a refresh
// with nothing changed writes nothing to it.
TEST_F(IndexRefresh, ScannedChangesReachTheIndexAndNothingElseIsWritten)
{
    const auto name = [](std::uint32_t seq) { return quvo_writer::FileName("T", 0x1234, 0, 1, seq); };
    const auto put = [&](std::uint32_t seq, std::size_t size, std::int64_t mtime, ScriptedFile file) {
        dir_.WriteFile(name(seq), size, mtime);
        script_.files[name(seq)] = std::move(file);
    };
    const auto refresh = [&] { return RefreshIndex(holder_, ScanForIndex(dir_.Path())); };
    for (std::uint32_t seq = 0; seq < 4; ++seq) put(seq, 100, 1000, FileWith(2, 1));
    ASSERT_TRUE(UpdateIndex(std::make_unique<QuvoSqliteIndex>(dir_.Path()), dir_.Path(), holder_,
                            ScanForIndex(dir_.Path())));
    ASSERT_EQ(Count("SELECT count(*) FROM files WHERE isprocessed = 1"), 4);

    const std::uint32_t before = ChangeCounter(dir_ / "quvoindex.dat");
    ASSERT_TRUE(refresh());
    ASSERT_TRUE(refresh());
    EXPECT_EQ(ChangeCounter(dir_ / "quvoindex.dat"), before);

    put(1, 250, 2000, FileWith(4, 3));  // changed
    std::filesystem::remove(dir_ / name(2));
    put(4, 100, 1000, FileWith(3, 1));  // added
    ASSERT_TRUE(refresh());
    EXPECT_EQ(Count("SELECT count(*) FROM files"), 4);
    EXPECT_EQ(Count("SELECT filesize FROM files WHERE filename = '" + name(1) + "'"), 250);
    EXPECT_EQ(Count("SELECT lastmoddate FROM files WHERE filename = '" + name(1) + "'"), 2000);
    EXPECT_EQ(FileRows(name(1), "batches"), 4);
    EXPECT_EQ(Count("SELECT count(*) FROM files WHERE filename = '" + name(2) + "'"), 0);
    EXPECT_EQ(Count("SELECT count(*) FROM batches WHERE fileid NOT IN (SELECT id FROM files)"), 0);
    EXPECT_EQ(FileRows(name(4), "batches"), 3);
    EXPECT_EQ(script_.opens[name(0)], 1);  // unchanged: not read again
    EXPECT_EQ(script_.opens[name(1)], 2);

    put(2, 100, 1000, FileWith(2, 1));  // back again
    ASSERT_TRUE(refresh());
    EXPECT_EQ(Count("SELECT count(*) FROM files WHERE isprocessed = 1 AND deleted IS NOT 1"), 5);
    EXPECT_EQ(FileRows(name(2), "batches"), 2);

    // Rows left marked by a pass that never swept them: their files are still there, unchanged,
    // so they stay, unmarked and not read again.
    ASSERT_TRUE(holder_.index->MarkAllFilesDeleted());
    ASSERT_TRUE(refresh());
    EXPECT_EQ(Count("SELECT count(*) FROM files WHERE deleted IS NOT 1"), 5);
    EXPECT_EQ(FileRows(name(0), "batches"), 2);
    EXPECT_EQ(script_.opens[name(0)], 1);
}

TEST_F(IndexRefresh, FilesAddedLaterAreIndexedByTheRefresh)
{
    Add("a.quvo", 100, 1000);
    ASSERT_TRUE(Update());
    Add("b.quvo", 100, 1000, "sub");
    ASSERT_TRUE(Refresh());
    EXPECT_EQ(Count("SELECT count(*) FROM files WHERE filename = 'b.quvo' AND directory = 'sub' "
                    "AND isprocessed = 1"),
              1);
    EXPECT_EQ(FileRows("b.quvo", "batches"), 2);
}

}  // namespace
}  // namespace duskel
