// Tests of archive database access: opening, catalogue reads, the browse tree and row reading.
#include "ArchiveFixture.h"
#include "brauvik/ArchiveCatalog.h"
#include "brauvik/ArchiveDatabase.h"
#include "brauvik/BrowseTree.h"
#include "brauvik/SqlConnection.h"
#include "brauvik/StoredTime.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>

namespace {

namespace fs = std::filesystem;
namespace fx = brauvik::fixture;

// Writes small archives into a scratch folder, opens them with COvlenDatabase and passes the
// connection handle to the functions that list tables and columns, read time data and rows, or
// fill the browse tree. The handle comes from the database object, so each test keeps that object
// alive while it reads. The tests at the end need no file: they check how names and statement
// texts are quoted, and how a fetch that breaks off is reported.
class ArchiveDatabaseTest : public ::testing::Test {
protected:

    // Returns the full path of the written file, ready for Open.
    std::string Make(const std::string& name, const fx::Archive& archive)
    {
        const std::string path = (folder_ / name).string();
        fx::Write(path, archive);
        return path;
    }

    // Must stay declared before folder_, which is bound to this object's root when the fixture is
    // built.
    fx::ScratchHome home_{"archive_db"};
    const fs::path& folder_ = home_.Root();
};

// Five dataset rows in all: three whose area has an AreaDetails row, one whose area has none and
// one with no area name. D1 occurs in both A1 and A2, so a lookup by dataset name alone would be
// ambiguous, and A2 comes first so that row order differs from alphabetical order.
fx::Archive ThreeDatasets()
{
    fx::Archive a;
    a.areas = {{"A1", 0.0, "", "", 0}, {"A2", 1.0 / 24.0, "2,-1,1,7200000", "9,-1,1,10800000", -1}};
    a.datasets = {{"A2", "D1", 2000, 1, 2, true, "DOUBLE", {}},
                  {"A1", "D1", 2010, 300, 1, true, "DOUBLE", {}},
                  {"A2", "D2", 2000, 10, 1, true, "DOUBLE", {}},
                  {"A3", "D9", 2000, 1, 1, false, "DOUBLE", {}},   // its area has no AreaDetails row
                  {std::nullopt, "DX", 2000, 1, 1, false, "DOUBLE", {}}};
    // Tables without a dataset row: they show up in the table list but add nothing to the time
    // base or the browse tree.
    a.extraTables = {"pvvalues:lower", "Notes"};
    return a;
}

TEST_F(ArchiveDatabaseTest, OpensExistingFilesOnlyAndKeepsTheFirst)
{
    const std::string first = Make("first.olx", ThreeDatasets());
    const std::string second = Make("second.olx", fx::Archive{});
    brauvik::COvlenDatabase missing;
    EXPECT_EQ(missing.Open((folder_ / "missing.olx").string()), nullptr);
    // SQLite by default creates a file that it is asked to open and does not find, so the null
    // handle alone would not prove that nothing was left on disk.
    EXPECT_FALSE(fs::exists(folder_ / "missing.olx"));
    EXPECT_EQ(missing.Open(""), nullptr);
    // A ";" separates the entries of an ODBC connect string, so this path, pasted in as it is,
    // would add a Database entry naming the second file. The open has to fail instead.
    EXPECT_EQ(missing.Open(first + ";Database=" + second), nullptr);

    brauvik::COvlenDatabase db;
    SQLHDBC handle = db.Open(first);
    ASSERT_NE(handle, nullptr);
    // An object that is already open ignores the new path and returns its present handle. The
    // table list below confirms it, since the second archive has no datasets.
    EXPECT_EQ(db.Open(second), handle);
    const auto tables = brauvik::ListTables(handle);
    ASSERT_TRUE(tables);
    EXPECT_NE(std::find(tables->begin(), tables->end(), "PVValues:A2:D1"), tables->end());
    EXPECT_NE(std::find(tables->begin(), tables->end(), "pvvalues:lower"), tables->end());
}

TEST_F(ArchiveDatabaseTest, TimeDataOfDatasetsAndAreas)
{
    brauvik::COvlenDatabase db;
    SQLHDBC handle = db.Open(Make("time.olx", ThreeDatasets()));
    ASSERT_NE(handle, nullptr);

    // Area and dataset name are matched together: D1 of A1 has 2010 and 300, D1 of A2 has 2000 and
    // 1.
    const auto d1 = brauvik::ReadTimeData(handle, "A1", "D1");
    ASSERT_TRUE(d1);
    EXPECT_EQ(d1->BaseYear, 2010);
    EXPECT_EQ(d1->TicksPerSecond, 300);  // not cut to its low 8 bits
    const auto a2 = brauvik::ReadTimeData(handle, "A2", "D1");
    ASSERT_TRUE(a2);
    // The SQLite3 driver passes doubles through 15 significant digits.
    EXPECT_NEAR(a2->TimezoneOffset, 1.0 / 24.0, 1e-15);
    EXPECT_EQ(a2->DSTStartRule, "2,-1,1,7200000");
    EXPECT_EQ(a2->UseDST, 1);  // a yes/no true of -1 observes daylight saving
    EXPECT_FALSE(brauvik::ReadTimeData(handle, "A3", "D9"));   // no AreaDetails row
    EXPECT_FALSE(brauvik::ReadTimeData(handle, "A1", "D2"));   // no such dataset
    // The quotes have to be compared as part of the name. Spliced into the statement text, the OR
    // would change the condition and could match a row.
    EXPECT_FALSE(brauvik::ReadTimeData(handle, "A1' OR '1'='1", "D1"));

    // Unlike ReadTimeData, the bulk load keeps datasets without an AreaDetails row, hence all
    // five. The row of A3 gets offset 0 and no daylight saving.
    const auto table = brauvik::LoadTimeBase(handle);
    ASSERT_TRUE(table);
    ASSERT_EQ(table->size(), 5u);
    const auto* orphan = brauvik::FindTimeBase(*table, "A3", "D9");
    ASSERT_NE(orphan, nullptr);
    EXPECT_EQ(orphan->time.TimezoneOffset, 0.0);
    EXPECT_EQ(orphan->time.UseDST, 0);
    EXPECT_EQ(brauvik::FindTimeBase(*table, "A2", "D2")->time.TicksPerSecond, 10);
    // Area names are compared with their case here.
    EXPECT_EQ(brauvik::FindTimeBase(*table, "a2", "D2"), nullptr);
}

TEST_F(ArchiveDatabaseTest, BrowseTree)
{
    brauvik::COvlenDatabase db;
    SQLHDBC handle = db.Open(Make("tree.olx", ThreeDatasets()));
    brauvik::OvlenBrowseGenerator tree;
    EXPECT_EQ(tree.Load(handle), 4);  // the row without an area is not entered
    std::vector<std::string> areas;
    // The result is one less than the number of areas: three areas give 2, the two areas further
    // down give 1, and an empty tree gives 0. Take the count from the list itself. The areas come
    // in the order of their first row, not sorted.
    EXPECT_EQ(tree.GetAreaList(areas), 2);
    EXPECT_EQ(areas, (std::vector<std::string>{"A2", "A1", "A3"}));
    std::vector<std::string> datasets;
    EXPECT_EQ(tree.GetDatasets("A2", &datasets), 2);
    EXPECT_EQ(datasets, (std::vector<std::string>{"D1", "D2"}));
    // HasArea ignores case but GetDatasets does not, so "a2" is reported as an area and still has
    // no datasets.
    EXPECT_TRUE(tree.HasArea("a2"));
    datasets.clear();
    EXPECT_EQ(tree.GetDatasets("a2", &datasets), 0);
    EXPECT_EQ(tree.GetAreaName("PVValues:A2:D2"), "A2");
    EXPECT_EQ(tree.GetDatasetName("PVValues:A1:D1"), "D1");
    // A table that matches no loaded row gives a fixed message as its name, so a caller has to
    // compare against that text to notice the failure.
    EXPECT_EQ(tree.GetAreaName("PVValues:X:Y"), "Failed to find area name");
    EXPECT_EQ(tree.GetDatasetName("PVValues:X:Y"), "Failed to find device name");
    EXPECT_EQ(tree.GetAreaName("PVValues:a2:D2"), "Failed to find area name");

    // Rows (A2, D1), (A1, D1), (A2, D2): the areas A2, A1, one appended after the first.
    EXPECT_EQ(tree.Fill({{"A2", "D1"}, {"A1", "D1"}, {"A2", "D2"}}), 3);
    areas.clear();
    EXPECT_EQ(tree.GetAreaList(areas), 1);
    EXPECT_EQ(areas, (std::vector<std::string>{"A2", "A1"}));

    // A reload replaces everything; an empty or unreadable tree answers without a crash.
    EXPECT_EQ(tree.Fill({{"A:B", "C:D"}}), 1);
    // The text alone could be split after "A", "A:B" or "A:B:C"; the loaded pair settles it as
    // area "A:B" with dataset "C:D".
    EXPECT_EQ(tree.GetAreaName("PVValues:A:B:C:D"), "A:B");
    EXPECT_EQ(tree.GetAreaName("PVValues:A2:D2"), "Failed to find area name");
    // Loading without a connection also drops what the tree held before, as the empty area list
    // shows.
    EXPECT_EQ(tree.Load(nullptr), 0);
    areas.clear();
    EXPECT_EQ(tree.GetAreaList(areas), 0);
    EXPECT_TRUE(areas.empty());
    brauvik::COvlenDatabase emptyDb;
    EXPECT_EQ(tree.Load(emptyDb.Open(Make("empty.olx", fx::Archive{}))), 0);
}

TEST_F(ArchiveDatabaseTest, RowReadingKeepsNullsTypesAndTimes)
{
    fx::Archive a;
    a.areas = {{"A", 0.0, "", "", 0}};
    fx::Dataset d{"A", "D", 2012, 100, 2, true, "REAL", {}};
    const std::int64_t t0 = fx::UtcMs(2012, 3, 5, 14, 7, 9);
    // The second sample has no first value, to show that a NULL does not repeat the 1.25 before
    // it. The times fit the dataset's 100 ticks per second: 2250 ms are exactly 225 ticks, so they
    // come back unrounded.
    d.samples = {{t0, {1.25, 7.0}, {0, 0}}, {t0 + 1000, {std::nullopt, 8.0}, {0, 0}}, {t0 + 2250, {0.1, 9.0}, {0, 0}}};
    a.datasets = {d};
    a.batches = {{"B", "A", "D", t0, t0 + 250, t0, "Ann"}};
    brauvik::COvlenDatabase db;
    SQLHDBC handle = db.Open(Make("rows.olx", a));
    ASSERT_NE(handle, nullptr);

    brauvik::TagReadRequest request;
    request.column = "V1";
    // Has to repeat the dataset's base year and ticks, because the stored times are converted back
    // with the values given in the request.
    request.time.BaseYear = 2012;
    request.time.TicksPerSecond = 100;
    EXPECT_EQ(brauvik::ExtractRecords(handle, "SELECT [T], [V1] FROM [PVValues:A:D] ORDER BY [T]", {}, request), 0);
    ASSERT_EQ(request.records.size(), 3u);
    EXPECT_FALSE(request.fetchFailed);  // the rows ran out: the whole answer
    EXPECT_EQ(request.records[0].timeMs, t0);
    EXPECT_EQ(std::get<double>(request.records[0].value), 1.25);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(request.records[1].value));  // NULL, not 1.25
    EXPECT_EQ(request.records[2].timeMs, t0 + 2250);
    EXPECT_NEAR(std::get<double>(request.records[2].value), 0.1, 1e-15);
    EXPECT_EQ(request.records[2].name, "V1");

    // Integer columns hold stored times and read as time texts; text columns as texts.
    brauvik::TagReadRequest batch;
    batch.time = request.time;
    // The first selected column supplies the record's time and the second its value, so the value
    // here is EndTime.
    EXPECT_EQ(brauvik::ExtractRecords(handle, "SELECT StartTime, EndTime FROM BatchDetails", {}, batch), 0);
    ASSERT_EQ(batch.records.size(), 1u);
    // The day comes before the month: t0 is 5 March 2012, 14:07:09, and the batch ends 250 ms
    // later.
    EXPECT_EQ(std::get<std::string>(batch.records[0].value), "05/03/2012 14:07:09.250");
    brauvik::TagReadRequest text;
    text.time = request.time;
    brauvik::ExtractRecords(handle, "SELECT StartTime, Operator FROM BatchDetails WHERE AreaName = ?", {std::string("A")}, text);
    ASSERT_EQ(text.records.size(), 1u);
    EXPECT_EQ(std::get<std::string>(text.records[0].value), "Ann");

    // A failed query (a missing column named with its table is an error, not a text literal) and
    // an empty result give no records and 0; no connection gives 101.
    brauvik::TagReadRequest failed;
    failed.time = request.time;
    EXPECT_EQ(brauvik::ExtractRecords(handle, "SELECT [T], [PVValues:A:D].[V9] FROM [PVValues:A:D]", {}, failed), 0);
    // The smallest 32-bit integer, below which no sample here lies, so the query succeeds without
    // rows. It is written as a subtraction because 2147483648 does not fit a 32-bit int.
    EXPECT_EQ(brauvik::ExtractRecords(handle, "SELECT [T], [V1] FROM [PVValues:A:D] WHERE [T] < ?", {std::int32_t{-2147483647 - 1}}, failed), 0);
    EXPECT_TRUE(failed.records.empty());
    EXPECT_EQ(brauvik::ExtractRecords(nullptr, "SELECT 1, 2", {}, failed), 101);
}

TEST_F(ArchiveDatabaseTest, ColumnListsNameOneTableExactly)
{
    fx::Archive a;
    // ODBC catalogue calls can take a table name as a search pattern, where "_" stands for one
    // character and "%" for any run of them. Unescaped, "Area_1" would also match "AreaX1" and
    // return the columns of both tables. The backslash name covers the usual escape character
    // itself.
    a.datasets = {{"Area_1", "D", 2000, 1, 2, true, "DOUBLE", {}}, {"AreaX1", "D", 2000, 1, 1, true, "DOUBLE", {}},
                  {"Area%", "D", 2000, 1, 1, true, "DOUBLE", {}}, {"Back\\slash", "D", 2000, 1, 1, true, "DOUBLE", {}}};
    brauvik::COvlenDatabase db;
    SQLHDBC handle = db.Open(Make("columns.olx", a));
    struct Case {
        const char* table;
        std::vector<std::string> columns;
    };
    // A table has T and then a V and S pair for each channel: two channels make 1 + 2 * 2 = 5
    // columns, one channel makes 3. A table that does not exist gives 0.
    const Case cases[] = {
        {"PVValues:Area_1:D", {"T", "V1", "S1", "V2", "S2"}},
        {"PVValues:AreaX1:D", {"T", "V1", "S1"}},
        {"PVValues:Area%:D", {"T", "V1", "S1"}},
        {"PVValues:Back\\slash:D", {"T", "V1", "S1"}},
        {"PVValues:AreaY1:D", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> columns;
        EXPECT_EQ(brauvik::ListColumns(handle, c.table, &columns), static_cast<int>(c.columns.size())) << c.table;
        EXPECT_EQ(columns, c.columns) << c.table;
    }
    std::vector<std::string> none;
    // No connection counts as no columns, not as the failure -1 that a driver error gives.
    EXPECT_EQ(brauvik::ListColumns(nullptr, "PVValues:AreaX1:D", &none), 0);
}

// A listing the driver fails is told apart from a table without columns: read as an empty list it
// showed a group of no channels, and a consistency check of it found no problems.
TEST_F(ArchiveDatabaseTest, AFailedColumnListingIsNoEmptyOne)
{
    fx::Archive a;
    a.datasets = {{"Area", "D", 2000, 1, 2, true, "DOUBLE", {}}};
    const std::string path = Make("columns_fail.olx", a);
    brauvik::COvlenDatabase db;
    SQLHDBC handle = db.Open(path);
    ASSERT_NE(handle, nullptr);
    std::vector<std::string> columns;
    // Shows that the listing works on this handle first, so the later -1 can only come from the
    // overwritten file.
    ASSERT_EQ(brauvik::ListColumns(handle, "PVValues:Area:D", &columns), 5);
    // The open archive's file is overwritten by something that is no database (a copy gone wrong).
    {
        // Opening for both reading and writing does not truncate, so the first 4096 bytes are
        // replaced in place, in the very file the connection has open. The end of the block closes
        // the stream and so flushes the bytes before the next listing.
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        const std::string garbage(4096, 'x');
        file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
    }
    columns.clear();
    EXPECT_EQ(brauvik::ListColumns(handle, "PVValues:Area:D", &columns), -1);
    EXPECT_TRUE(columns.empty());
}

TEST(ArchiveSql, IdentifiersAreCheckedAndBracketed)
{
    EXPECT_EQ(brauvik::QuotedIdentifier("PVValues:A 1:D"), "[PVValues:A 1:D]");
    // The view with the zero byte needs its length of 3 spelled out; built from the literal alone
    // it would end after "a" and be a valid name.
    for (std::string_view bad : {std::string_view("a[b"), std::string_view("a]"), std::string_view("a\"b"),
                                 std::string_view("a\0b", 3), std::string_view("")})
        EXPECT_FALSE(brauvik::QuotedIdentifier(bad)) << bad;
    EXPECT_EQ(brauvik::QuotedColumn("PVValues:A;1:D", "V1"), "[PVValues:A;1:D].[V1]");
    // One bad part, table or column, makes the whole name fail.
    EXPECT_FALSE(brauvik::QuotedColumn("PVValues:A]:D", "V1"));
    EXPECT_FALSE(brauvik::QuotedColumn("PVValues:A:D", "V\"1"));
}

TEST(ArchiveSql, PreparedTextQuotesNamesTheDriverReads)
{
    // Bracketed names become double-quoted ones, while the "?" markers and plain names stay as
    // they are. A call in ODBC braces passes unchanged, its brackets included.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"SELECT [T] FROM [PVValues:X;Y:D] WHERE [T] BETWEEN ? AND ?",
         "SELECT \"T\" FROM \"PVValues:X;Y:D\" WHERE \"T\" BETWEEN ? AND ?"},
        {"SELECT AreaName FROM DatasetDetails", "SELECT AreaName FROM DatasetDetails"},
        {"{call x([a])}", "{call x([a])}"},
        {"", ""},
    };
    for (const auto& [text, prepared] : cases) EXPECT_EQ(brauvik::PrepareSqlText(text), prepared) << text;
}

// Rows whose fetch fails after `good` rows, as a damaged database fails part-way through a query
// on an engine that fetches as it goes.
class FailingRows final : public brauvik::SqlRows {
public:
    explicit FailingRows(int good) : good_(good) {}
    bool Next() override
    {
        // Checked before counting, so with good_ = 3 three calls succeed and the fourth throws.
        // Next never returns false: these rows have no regular end.
        if (row_ == good_) throw std::runtime_error("database disk image is malformed");
        ++row_;
        return true;
    }
    brauvik::SqlKind Kind(int) override { return brauvik::SqlKind::Number; }
    std::optional<std::string> Text(int) override { return std::nullopt; }
    std::optional<std::int64_t> Integer(int) override { return row_; }
    std::optional<double> Number(int) override { return row_ + 0.5; }

private:
    int good_;
    int row_ = 0;
};

TEST(ArchiveValueRows, AFetchThatFailsPartWayIsToldApartFromTheEnd)
{
    const brauvik::ValueRowReader reader{[](brauvik::SqlRows& rows) { return rows.Integer(1); },
                                         [](std::int64_t, std::int64_t) { return std::optional<std::string>(); }};
    // 0 fails before the first record, 3 after some were read. The returned count equals that of a
    // complete answer of the same length, so only fetchFailed tells a caller that rows are
    // missing.
    for (const int good : {0, 3}) {
        brauvik::TagReadRequest request;
        FailingRows rows(good);
        EXPECT_EQ(brauvik::ReadValueRecords(rows, reader, request), good);
        EXPECT_EQ(request.records.size(), static_cast<std::size_t>(good));
        EXPECT_TRUE(request.fetchFailed) << good;
    }
}

}  // namespace
