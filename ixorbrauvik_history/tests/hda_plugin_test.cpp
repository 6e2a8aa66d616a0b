// Tests of the archive history plug-in, loaded through the plug-in creator as the program loads it.
#include "ArchiveFixture.h"
#include "platform/scoped_env.h"
#include "platform/test_time.h"

#include "Fetchwell/Fetchwell.h"
#include "brauvik/ArchiveDatabase.h"
#include "ixorplugincreator/IxorPluginCreator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <cstdint>
#include <algorithm>
#include <iterator>
#include <limits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

namespace {

namespace fs = std::filesystem;
namespace fx = brauvik::fixture;

constexpr char kPlugin[] = "ixorbrauvik_history.dll";

SYSTEMTIME At(int h, int mi, int s = 0, int ms = 0, int day = 10)
{
    return platform::TestTime(2012, 1, day, h, mi, s, ms);
}

std::int64_t Ms(int h, int mi, int s = 0, int ms = 0, int day = 10)
{
    return fx::UtcMs(2012, 1, day, h, mi, s, ms);
}

// The survey archive of these tests. Times are UTC and the tests run with TZ=UTC.
fx::Archive SurveyArchive()
{
    fx::Archive a;
    a.areas = {{"Plant", 0.0, "", "", 0}, {"A", 0.0, "", "", 0}};
    fx::Dataset oven{"Plant", "Oven", 2012, 1000, 3, true, "DOUBLE", {}};
    // Point 3: statuses 0 and 16 are good, 1 and 17 are not; rows stored out of time order.
    oven.samples = {{Ms(8, 0, 3), {1.0, 2.0, 33.0}, {0, 0, 0}}, {Ms(8, 0, 0), {1.0, 2.0, 30.0}, {0, 0, 0}},
                    {Ms(8, 0, 1), {1.0, 2.0, 31.0}, {0, 0, 16}}, {Ms(8, 0, 2), {1.0, 2.0, 32.0}, {0, 0, 1}},
                    {Ms(8, 0, 4), {1.0, 2.0, 34.0}, {0, 0, 17}}, {Ms(8, 0, 5, 600), {1.0, 2.0, 35.6}, {0, 0, 0}},
                    {Ms(9, 0, 0), {1.0, 2.0, 90.0}, {0, 0, 0}}};
    fx::Dataset d1{"A", "D1", 2012, 1, 1, true, "DOUBLE", {}};
    d1.samples = {{Ms(8, 0, 0), {1.0}, {0}}, {Ms(8, 0, 2), {2.0}, {0}}, {Ms(17, 0, 0), {3.0}, {0}}};
    fx::Dataset d2{"A", "D2", 2012, 1, 1, true, "DOUBLE", {}};
    d2.samples = {{Ms(7, 30, 0), {1.0}, {0}}, {Ms(7, 30, 2), {2.0}, {0}}, {Ms(18, 0, 0), {3.0}, {0}}};
    fx::Dataset empty{"A", "Empty", 2012, 1, 1, true, "DOUBLE", {}};
    // Analysis: point 1 every 1000 ms, point 2 1000.8 ms on average, point 3 1001.5 ms, point 4
    // never a value.
    fx::Dataset an{"A", "An", 2012, 1000, 4, true, "DOUBLE", {}};
    const std::int64_t t0 = Ms(12, 0, 0);
    for (int i = 0; i < 6; ++i) an.samples.push_back({t0 + i * 1000, {1.0, std::nullopt, std::nullopt, std::nullopt}, {}});
    for (int t : {0, 1000, 2000, 3000, 4000, 5004}) an.samples.push_back({t0 + 100000 + t, {std::nullopt, 2.0}, {}});
    for (int t : {0, 1001, 2003}) an.samples.push_back({t0 + 200000 + t, {std::nullopt, std::nullopt, 3.0}, {}});
    a.datasets = {oven, d1, d2, empty, an};
    a.batches = {{"B1 ", "Plant", "Oven", Ms(8, 0, 0), Ms(8, 10, 0), Ms(8, 0, 0), "Ann"},
                 {"B1 ", "Plant", "Oven", Ms(7, 0, 0), Ms(8, 20, 0), Ms(7, 0, 0), "Ann"},
                 {"B1 ", "Plant", "Oven", Ms(7, 30, 0), Ms(9, 0, 0), Ms(7, 30, 0), "Bob"},
                 {std::nullopt, "Plant", "Oven", Ms(6, 0, 0), Ms(10, 0, 0), Ms(6, 0, 0), "Nobody"},
                 {"B2", "A", "D1", Ms(8, 0, 0), Ms(9, 0, 0), Ms(8, 0, 0), ""}};
    return a;
}

struct PluginDeleter {
    void operator()(IxorPlugin* p) const { IxorPluginCreator::DestroyObject(kPlugin, p); }
};
using PluginPtr = std::unique_ptr<IxorPlugin, PluginDeleter>;

class HdaPluginTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ixorplugincreator::SetPluginFolder(VESK_PLUGIN_DIR); }

    void SetUp() override
    {
        archive_ = (folder_ / "survey.olx").string();
        fx::Write(archive_, SurveyArchive());
    }

    PluginPtr Create()
    {
        IxorPlugin* object = nullptr;
        EXPECT_EQ(IxorPluginCreator::CreateObject(kPlugin, &object), 0);
        return PluginPtr(object);
    }

    // The survey archive with an area "A" on Berlin's clock (daylight saving from the last Sunday
    // of March, 02:00 standard time, to the last Sunday of October, 03:00 daylight time) holding a
    // dataset "Night" of `samples`, opened through the data engine.
    Fetchwell::UniqueConnection OpenBerlinNight(std::vector<fx::Sample> samples)
    {
        fx::Archive a = SurveyArchive();
        a.areas[1] = {"A", 1.0 / 24.0, "2,-1,1,7200000", "9,-1,1,10800000", 1};
        fx::Dataset night{"A", "Night", 2024, 1, 1, true, "DOUBLE", std::move(samples)};
        a.datasets.push_back(std::move(night));
        fx::Write(archive_, a);
        Fetchwell::DataSourceConnectionParam param;
        param.Type = 0;
        param.Path = archive_;
        Fetchwell::UniqueConnection connection;
        EXPECT_EQ(Fetchwell::OpenOwnedConnection(&param, &connection), 0);
        return connection;
    }

    HdaClient* Connected(PluginPtr& plugin)
    {
        plugin = Create();
        auto* hda = dynamic_cast<HdaClient*>(plugin.get());
        EXPECT_NE(hda, nullptr);
        if (hda != nullptr) {
            EXPECT_EQ(hda->Connect(("T=0;P=" + archive_ + ";").c_str()), 0);
        }
        return hda;
    }

    fx::ScratchHome home_{"hda_plugin"};
    const fs::path& folder_ = home_.Root();
    std::string archive_;
};

TEST_F(HdaPluginTest, LoadsAndNamesItself)
{
    PluginPtr plugin = Create();
    ASSERT_NE(plugin, nullptr);
    char name[32];
    std::memset(name, 'x', sizeof name);
    EXPECT_EQ(plugin->GetName(name, sizeof name), 0);
    EXPECT_STREQ(name, "BrauvikHda");
    std::memset(name, 'x', sizeof name);
    EXPECT_EQ(plugin->GetName(name, 5), 0);
    EXPECT_STREQ(name, "Brau");  // cut, but always terminated
    std::memset(name, 'x', sizeof name);
    EXPECT_EQ(plugin->GetName(name, 0), 0);
    EXPECT_EQ(plugin->GetName(name, -3), 0);
    EXPECT_EQ(plugin->GetName(nullptr, 10), 0);
    EXPECT_EQ(name[0], 'x');  // nothing copied
}

TEST_F(HdaPluginTest, ConnectResults)
{
    struct Case {
        std::string text;
        int result;
    };
    const Case cases[] = {
        {"T=0;P=" + archive_ + ";", 0},
        {"T=2;P=" + archive_ + ";", 3},
        {"T=0;P=" + (folder_ / "missing.olx").string() + ";", 101},
        {"T=1;P=/no/such/folder;", 0},  // history-file mode opens nothing now
        {"T=0;P=", 101},                // no path: the built-in path, which holds no archive here
    };
    for (const Case& c : cases) {
        PluginPtr plugin = Create();
        auto* hda = dynamic_cast<HdaClient*>(plugin.get());
        ASSERT_NE(hda, nullptr);
        EXPECT_EQ(hda->Connect(c.text.c_str()), c.result) << c.text;
    }
    EXPECT_FALSE(fs::exists(folder_ / "missing.olx"));
}

TEST_F(HdaPluginTest, AnEmptyPathFollowsThePathRule)
{
    // The built-in path holds the archive; a registry value names a missing file and wins.
    fs::copy_file(archive_, folder_ / "data/Brauvik/Ovlen/ovlen.olx");
    for (const char* text : {"T=0;P=;", "null", static_cast<const char*>(nullptr)}) {
        PluginPtr plugin = Create();
        auto* hda = dynamic_cast<HdaClient*>(plugin.get());
        EXPECT_EQ(hda->Connect(text), 0);
        const SYSTEMTIME from = At(7, 0), to = At(10, 0);
        EXPECT_EQ(hda->PrecacheTagValues("Plant:Oven.1", &from, &to), 0);
    }
    std::ofstream(folder_ / "config/Brauvik/registry.ini")
        << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\BrauVik\\Ovlen\\ODBC]\nDBQ=" << (folder_ / "gone.olx").string() << "\n";
    PluginPtr plugin = Create();
    EXPECT_EQ(dynamic_cast<HdaClient*>(plugin.get())->Connect(nullptr), 101);
    // The settings file comes before the registry value.
    std::ofstream(folder_ / "data/Brauvik/Ovlen/OvlenCommonSettings.xml")
        << "<Ovlen><ODBC><DBQ>" << archive_ << "</DBQ></ODBC></Ovlen>";
    plugin = Create();
    EXPECT_EQ(dynamic_cast<HdaClient*>(plugin.get())->Connect("T=0;P=;"), 0);
}

TEST_F(HdaPluginTest, PreReadsAndReadsTagValues)
{
    PluginPtr plugin;
    HdaClient* hda = Connected(plugin);
    ASSERT_NE(hda, nullptr);
    const SYSTEMTIME from = At(8, 0), to = At(8, 30);
    std::vector<HdaClient::DataValue> values;
    EXPECT_EQ(hda->GetTagValues("Plant:Oven.3", &from, &to, &values), HDA_TAG_NOT_PRECACHED);
    EXPECT_EQ(hda->PrecacheTagValues("Plant:Oven.3", &from, &to), 0);
    EXPECT_EQ(hda->GetTagValues("Plant:Oven.3", &from, &to, &values), 0);
    // Statuses 0 and 16 only, sorted by time; the sample at 09:00 lies outside the pre-read.
    ASSERT_EQ(values.size(), 4u);
    EXPECT_EQ(values[0].Value, 30.0);
    EXPECT_EQ(values[1].Value, 31.0);
    EXPECT_EQ(values[2].Value, 33.0);
    EXPECT_EQ(values[3].Value, 35.6);
    EXPECT_EQ(values[3].Time, (SYSTEMTIME{2012, 1, 2, 10, 8, 0, 5, 600}));

    // A second pre-read with another interval keeps the first one's values.
    const SYSTEMTIME later = At(8, 0), end = At(10, 0);
    EXPECT_EQ(hda->PrecacheTagValues("Plant:Oven.3", &later, &end), 0);
    values.clear();
    EXPECT_EQ(hda->GetTagValues("Plant:Oven.3", &later, &end, &values), 0);
    EXPECT_EQ(values.size(), 4u);

    // Whole seconds: a value at 08:00:05.600 lies inside an interval ending at 08:00:05.000, and
    // the list is appended to.
    const SYSTEMTIME a = At(8, 0, 3), b = At(8, 0, 5);
    EXPECT_EQ(hda->GetTagValues("Plant:Oven.3", &a, &b, &values), 0);
    ASSERT_EQ(values.size(), 6u);
    EXPECT_EQ(values[4].Value, 33.0);
    EXPECT_EQ(values[5].Value, 35.6);
    // A sample exactly at the end of a pre-read interval is part of it.
    const SYSTEMTIME start = At(8, 0, 0), stop = At(8, 0, 3);
    EXPECT_EQ(hda->PrecacheTagValues("Plant:Oven.2", &start, &stop), 0);
    std::vector<HdaClient::DataValue> edge;
    EXPECT_EQ(hda->GetTagValues("Plant:Oven.2", &start, &stop, &edge), 0);
    ASSERT_EQ(edge.size(), 4u);
    EXPECT_EQ(edge.back().Time, At(8, 0, 3));
    // An interval before the values appends nothing.
    const SYSTEMTIME early = At(1, 0), earlyEnd = At(2, 0);
    EXPECT_EQ(hda->GetTagValues("Plant:Oven.3", &early, &earlyEnd, &values), 0);
    EXPECT_EQ(values.size(), 6u);
}

TEST_F(HdaPluginTest, AReadThatFindsNothingIsRefused)
{
    PluginPtr plugin;
    HdaClient* hda = Connected(plugin);
    const SYSTEMTIME from = At(8, 0), to = At(8, 30);
    // A column the table lacks is no column of text rows named after it.
    for (const char* tag : {"Plant:Oven.9", "Plant:Nothing.1", "A:Empty.1", "NoDot", "Plant:Oven.1]; DROP TABLE x",
                            "Plant:Ov\"en.1", "BatchDetails.NoSuchColumn"}) {
        EXPECT_EQ(hda->PrecacheTagValues(tag, &from, &to), 101) << tag;
        std::vector<HdaClient::DataValue> values;
        EXPECT_EQ(hda->GetTagValues(tag, &from, &to, &values), HDA_TAG_NOT_PRECACHED) << tag;
    }
    const SYSTEMTIME day2 = At(8, 0, 0, 0, 11), day2End = At(9, 0, 0, 0, 11);
    EXPECT_EQ(hda->PrecacheTagValues("Plant:Oven.1", &day2, &day2End), 101);
}

// A damaged page in the middle of a value table: nothing of the rows before it is kept as the
// period's data (the SQLite driver runs the whole query before the first row, so the read fails
// outright; an engine that fetches as it goes fails part-way and the fault says where).
TEST_F(HdaPluginTest, AValueTableDamagedPartWayGivesNoValues)
{
    fx::Archive a = SurveyArchive();
    fx::Dataset big{"A", "Big", 2012, 1000, 1, true, "DOUBLE", {}};
    const std::int64_t t0 = Ms(12, 0, 0);
    for (int i = 0; i < 4000; ++i) big.samples.push_back({t0 + i * 1000, {i + 0.5}, {0}});
    a.datasets.push_back(big);
    fx::Write(archive_, a);
    // Zero the page that holds the reading 2000.5 (an 8-byte big-endian double in its row).
    std::string bytes;
    {
        std::ifstream in(archive_, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const double marker = 2000.5;
    std::uint64_t raw = 0;
    std::memcpy(&raw, &marker, sizeof raw);
    std::string pattern;
    for (int shift = 56; shift >= 0; shift -= 8) pattern += static_cast<char>((raw >> shift) & 0xFF);
    const std::size_t at = bytes.find(pattern);
    ASSERT_NE(at, std::string::npos);
    const std::size_t pageSize = (static_cast<unsigned char>(bytes[16]) << 8) | static_cast<unsigned char>(bytes[17]);
    ASSERT_GT(at / pageSize, 1u);  // past the first page, which holds the schema
    std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(at / pageSize * pageSize), pageSize, '\0');
    std::ofstream(archive_, std::ios::binary | std::ios::trunc) << bytes;

    PluginPtr plugin;
    HdaClient* hda = Connected(plugin);
    ASSERT_NE(hda, nullptr);
    const SYSTEMTIME from = At(12, 0), to = At(14, 0);
    EXPECT_NE(hda->PrecacheTagValues("A:Big.1", &from, &to), 0);
    std::vector<HdaClient::DataValue> values;
    EXPECT_EQ(hda->GetTagValues("A:Big.1", &from, &to, &values), HDA_TAG_NOT_PRECACHED);
    EXPECT_TRUE(values.empty());
    // Other tables read as before.
    const SYSTEMTIME ovenFrom = At(8, 0), ovenTo = At(8, 30);
    EXPECT_EQ(hda->PrecacheTagValues("Plant:Oven.3", &ovenFrom, &ovenTo), 0);
}

// Infinity and not-a-number stored with a good status in an archive are no temperatures: they
// give no sample, and the readings around them stay.
TEST_F(HdaPluginTest, AValueThatIsNoNumberIsNoReading)
{
    fx::Archive a = SurveyArchive();
    fx::Dataset odd{"A", "Odd", 2012, 1000, 1, true, "DOUBLE", {}};
    const double inf = std::numeric_limits<double>::infinity();
    const std::int64_t t0 = Ms(12, 0, 0);
    const std::pair<double, int> rows[] = {{1.0, 0}, {inf, 0}, {3.0, 16}, {-inf, 16}, {std::nan(""), 0}, {6.0, 0}};
    for (std::size_t i = 0; i < std::size(rows); ++i)
        odd.samples.push_back({t0 + static_cast<std::int64_t>(i) * 1000, {rows[i].first}, {rows[i].second}});
    a.datasets.push_back(odd);
    fx::Write(archive_, a);
    PluginPtr plugin;
    HdaClient* hda = Connected(plugin);
    ASSERT_NE(hda, nullptr);
    const SYSTEMTIME from = At(11, 0), to = At(13, 0);
    ASSERT_EQ(hda->PrecacheTagValues("A:Odd.1", &from, &to), 0);
    std::vector<HdaClient::DataValue> values;
    ASSERT_EQ(hda->GetTagValues("A:Odd.1", &from, &to, &values), 0);
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0].Value, 1.0);
    EXPECT_EQ(values[1].Value, 3.0);
    EXPECT_EQ(values[1].Time, At(12, 0, 2));
    EXPECT_EQ(values[2].Value, 6.0);
}

// Area and dataset names may hold characters that mean something to the driver outside a quoted
// name (";" a second statement, "?" a parameter, "'" a text, "{" an escape): their tables are read
// like any other.
TEST_F(HdaPluginTest, NamesHoldingSqlMarksAreRead)
{
    struct Case {
        const char* area;
        const char* dataset;
    };
    const Case cases[] = {{"X;Y", "D1"}, {"A", "D;1"}, {"Q?", "D?"}, {"O'B", "D'1"}, {"B{fn x}", "D{"}};
    fx::Archive a;
    for (const Case& c : cases) {
        a.areas.push_back({c.area, 0.0, "", "", 0});
        fx::Dataset d{c.area, c.dataset, 2012, 1, 1, true, "DOUBLE", {}};
        d.samples = {{Ms(8, 0, 0), {1.0}, {0}}, {Ms(8, 0, 2), {2.0}, {0}}};
        a.datasets.push_back(d);
    }
    fx::Write(archive_, a);
    PluginPtr plugin;
    HdaClient* hda = Connected(plugin);
    ASSERT_NE(hda, nullptr);
    const SYSTEMTIME from = At(7, 0), to = At(9, 0);
    for (const Case& c : cases) {
        const std::string tag = std::string(c.area) + ":" + c.dataset + ".1";
        EXPECT_EQ(hda->PrecacheTagValues(tag.c_str(), &from, &to), 0) << tag;
        std::vector<HdaClient::DataValue> values;
        EXPECT_EQ(hda->GetTagValues(tag.c_str(), &from, &to, &values), 0) << tag;
        ASSERT_EQ(values.size(), 2u) << tag;
        EXPECT_EQ(values[1].Value, 2.0) << tag;

        HdaClient::AvailabilityInfo info;
        EXPECT_EQ(hda->GetDataAvailabilityInfoByInstrumentGroup(c.area, c.dataset, &info), 0) << tag;
        EXPECT_EQ(info.First, At(8, 0)) << tag;
        EXPECT_EQ(info.Last, At(8, 0, 2)) << tag;
        EXPECT_EQ(info.Flags, 2000) << tag;

        const std::vector<std::string> tags{tag};
        info = HdaClient::AvailabilityInfo{};
        EXPECT_EQ(hda->GetDataAvailabilityInfo(&tags, &info), 0) << tag;
        EXPECT_EQ(info.First, At(8, 0)) << tag;
        EXPECT_EQ(info.Last, At(8, 0, 2)) << tag;
        EXPECT_EQ(info.Flags, 2000) << tag;

        std::vector<HdaClient::TagDataError> errors;
        EXPECT_EQ(hda->DoDataAnalysis(&tags, &from, &to, &errors), 0) << tag;
        EXPECT_TRUE(errors.empty()) << tag;
    }
}

TEST_F(HdaPluginTest, BatchTableColumnsReadAsTags)
{
    PluginPtr plugin;
    HdaClient* hda = Connected(plugin);
    const SYSTEMTIME from = At(0, 0), to = At(23, 0);
    // Batch rows of the archive's first dataset; a text column is no number.
    EXPECT_EQ(hda->PrecacheTagValues("BatchDetails.Operator", &from, &to), 0);
    std::vector<HdaClient::DataValue> values;
    EXPECT_EQ(hda->GetTagValues("BatchDetails.Operator", &from, &to, &values), 0);
    ASSERT_EQ(values.size(), 4u);
    EXPECT_EQ(values[0].Time.wHour, 6);
    EXPECT_EQ(values[0].Value, 0.0);
}

TEST_F(HdaPluginTest, Batches)
{
    PluginPtr plugin;
    HdaClient* hda = Connected(plugin);
    std::vector<HdaClient::BatchData> batches;
    EXPECT_EQ(hda->GetBatchList("Plant", "Oven", &batches), 0);
    // Three rows, one batch, from the earliest start to the latest end; the row without a name
    // is no batch.
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].Name, "B1");
    EXPECT_EQ(batches[0].Start, At(7, 0));
    EXPECT_EQ(batches[0].End.wHour, 9);

    batches.clear();
    EXPECT_EQ(hda->GetBatchList("", "", &batches), 0);
    ASSERT_EQ(batches.size(), 2u);
    std::vector<std::string> names{batches[0].Name, batches[1].Name};
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"A->D1->B2", "Plant->Oven->B1 "}));

    batches.clear();
    EXPECT_EQ(hda->GetBatchList("A", "D2", &batches), 3);
    EXPECT_EQ(hda->GetBatchList("Plant' OR '1'='1", "Oven", &batches), 3);
    EXPECT_TRUE(batches.empty());
}

// A batch table that lacks a column the batch list reads lists no batch: the column's name is no
// value.
TEST_F(HdaPluginTest, ABatchTableWithoutAColumnListsNoBatch)
{
    {
        brauvik::COvlenDatabase db;
        SQLHDBC handle = db.Open(archive_);
        ASSERT_NE(handle, nullptr);
        platform::odbc::Statement(handle).ExecDirect("ALTER TABLE BatchDetails DROP COLUMN EndTime");
    }
    PluginPtr plugin;
    HdaClient* hda = Connected(plugin);
    std::vector<HdaClient::BatchData> batches;
    EXPECT_EQ(hda->GetBatchList("Plant", "Oven", &batches), 3);
    EXPECT_EQ(hda->GetBatchList("", "", &batches), 3);
    EXPECT_TRUE(batches.empty());
}

// A batch-table tag adds nothing to the availability, also where the archive's first dataset has
// no area row (so no time data to give it): the tags after it are still read.
TEST_F(HdaPluginTest, ABatchTagLeavesTheAvailabilityToTheOtherTags)
{
    fx::Archive a;
    a.areas = {{"A", 0.0, "", "", 0}};
    fx::Dataset orphan{"NoArea", "X", 2012, 1, 1, true, "DOUBLE", {}};
    fx::Dataset d1{"A", "D1", 2012, 1, 1, true, "DOUBLE", {}};
    d1.samples = {{fx::UtcMs(2012, 1, 10, 8), {1.0}, {0}}, {fx::UtcMs(2012, 1, 10, 8, 0, 2), {2.0}, {0}}};
    a.datasets = {orphan, d1};
    fx::Write(archive_, a);
    PluginPtr plugin;
    HdaClient* hda = Connected(plugin);
    HdaClient::AvailabilityInfo info;
    const std::vector<std::string> tags{"BatchDetails.Operator", "A:D1.1"};
    EXPECT_EQ(hda->GetDataAvailabilityInfo(&tags, &info), 0);
    EXPECT_EQ(info.Flags, 2000);
    EXPECT_EQ(info.First, At(8, 0));
}

TEST_F(HdaPluginTest, DataAvailability)
{
    PluginPtr plugin;
    HdaClient* hda = Connected(plugin);
    HdaClient::AvailabilityInfo info;
    const std::vector<std::string> tags{"A:D1.1", "A:D2.1"};
    EXPECT_EQ(hda->GetDataAvailabilityInfo(&tags, &info), 0);
    EXPECT_EQ(info.First, At(7, 30));
    EXPECT_EQ(info.Last, At(18, 0));
    EXPECT_EQ(info.Flags, 2000);

    const std::vector<std::string> none;
    info.Flags = 77;
    EXPECT_EQ(hda->GetDataAvailabilityInfo(&none, &info), 13);
    EXPECT_EQ(info.Flags, 77);
    const std::vector<std::string> unknown{"A:D1.1", "Nowhere:X.1"};
    EXPECT_EQ(hda->GetDataAvailabilityInfo(&unknown, &info), 3201);
    EXPECT_EQ(info.First, At(8, 0));  // what the tag before gave

    EXPECT_EQ(hda->GetDataAvailabilityInfoByInstrumentGroup("A", "D2", &info), 0);
    EXPECT_EQ(info.First, At(7, 30));
    EXPECT_EQ(info.Last, At(18, 0));
    EXPECT_EQ(info.Flags, 2000);
    EXPECT_EQ(hda->GetDataAvailabilityInfoByInstrumentGroup("A", "Empty", &info), 3);
    EXPECT_EQ(hda->GetDataAvailabilityInfoByInstrumentGroup("A", "", &info), 13);
    EXPECT_EQ(hda->GetDataAvailabilityInfoByInstrumentGroup("A]", "x", &info), 3);

    std::string text = "old";
    EXPECT_EQ(hda->GetInstrumentInfo("A", &text), 0);
    EXPECT_EQ(text, "");
}

TEST_F(HdaPluginTest, DataAnalysis)
{
    PluginPtr plugin;
    HdaClient* hda = Connected(plugin);
    const SYSTEMTIME from = At(11, 0), to = At(13, 0);
    struct Case {
        std::vector<std::string> tags;
        std::vector<std::pair<std::string, int>> errors;
    };
    const Case cases[] = {
        {{"A:An.1", "A:An.2"}, {}},
        // Each is also without readings for longer than a reading or two lost while the other was
        // recorded: An.1 after 12:00:05, An.3 before 12:03:20.
        {{"A:An.1", "A:An.3"}, {{"A:An.1", 2}, {"A:An.1", 1}, {"A:An.3", 2}, {"A:An.3", 1}}},
        {{"A:An.1", "A:An.4"}, {{"A:An.4", 2}, {"A:An.4", 1}}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        std::vector<HdaClient::TagDataError> errors{{"earlier", 9}};
        EXPECT_EQ(hda->DoDataAnalysis(&c.tags, &from, &to, &errors), 0);
        ASSERT_EQ(errors.size(), c.errors.size() + 1);
        EXPECT_EQ(errors[0].Tag, "earlier");
        for (std::size_t i = 0; i < c.errors.size(); ++i) {
            EXPECT_EQ(errors[i + 1].Tag, c.errors[i].first);
            EXPECT_EQ(errors[i + 1].Code, c.errors[i].second);
        }
    }
}

// A stretch inside the recording without a tag's good readings, longer than a reading or two lost,
// is listed as Print tells it, with the archive and the times around it: Paused where the
// collector recorded none of the group's tags, Silent where it recorded the others. The stretch is
// measured on elapsed time: the night the clocks go on is no pause.
TEST_F(HdaPluginTest, DataAnalysisListsTheStretchesWithoutReadings)
{
    struct Stretch {
        std::string tag;
        HdaFaultKind kind;
        SYSTEMTIME from;  // the last good reading before it (else the recording's first)
        SYSTEMTIME to;    // the first after it
    };
    struct Case {
        const char* name;
        const char* zone;
        std::int64_t start;  // the first of 181 rows, one a minute
        SYSTEMTIME from, to;
        std::function<bool(int)> lost;        // rows the collector did not write
        std::function<int(int, int)> status;  // of row k's point p (0-based)
        std::vector<Stretch> told;
    };
    const auto local = [](int month, int day, int h, int mi) { return platform::TestTime(2012, month, day, h, mi, 0, 0); };
    const Case cases[] = {
        {"intact", "UTC", Ms(10, 0), At(10, 0), At(13, 0), {}, {}, {}},
        {"every_tag_paused", "UTC", Ms(10, 0), At(10, 0), At(13, 0), [](int k) { return k >= 20 && k < 30; }, {},
         {{"A:Run.1", HdaFaultKind::Paused, At(10, 19), At(10, 30)},
          {"A:Run.2", HdaFaultKind::Paused, At(10, 19), At(10, 30)},
          {"A:Run.3", HdaFaultKind::Paused, At(10, 19), At(10, 30)}}},
        {"one_tag_silent", "UTC", Ms(10, 0), At(10, 0), At(13, 0), {},
         [](int k, int p) { return p == 1 && k >= 20 && k < 30 ? 1 : 0; },
         {{"A:Run.2", HdaFaultKind::Silent, At(10, 19), At(10, 30)}}},
        {"one_tag_silent_as_the_recording_begins", "UTC", Ms(10, 0), At(9, 0), At(13, 0), {},
         [](int k, int p) { return p == 2 && k < 10 ? 17 : 0; },
         {{"A:Run.3", HdaFaultKind::Silent, At(10, 0), At(10, 10)}}},
        // Recorded from 23:30 to 02:30 UTC in Berlin, by an archive keeping Berlin's time, over the
        // hour the clocks skip at 01:00 UTC, and over the hour they repeat.
        {"clocks_go_on", "Europe/Berlin", fx::UtcMs(2012, 3, 24, 23, 30, 0, 0), local(3, 25, 0, 0), local(3, 25, 5, 0),
         {}, {}, {}},
        {"clocks_go_back", "Europe/Berlin", fx::UtcMs(2012, 10, 27, 23, 30, 0, 0), local(10, 28, 1, 0),
         local(10, 28, 4, 0), {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const platform::ScopedEnv zone("TZ", c.zone);
        fx::Archive a = SurveyArchive();
        if (std::string(c.zone) != "UTC") a.areas[1] = {"A", 1.0 / 24.0, "2,-1,1,7200000", "9,-1,1,10800000", 1};
        fx::Dataset run{"A", "Run", 2012, 1, 3, true, "DOUBLE", {}};
        for (int k = 0; k <= 180; ++k) {
            if (c.lost && c.lost(k)) continue;
            std::vector<int> status(3, 0);
            for (int p = 0; c.status && p < 3; ++p) status[static_cast<std::size_t>(p)] = c.status(k, p);
            run.samples.push_back({c.start + k * 60000, {20.0 + k, 21.0 + k, 22.0 + k}, status});
        }
        a.datasets.push_back(run);
        fx::Write(archive_, a);
        Fetchwell::DataSourceConnectionParam param;
        param.Type = 0;
        param.Path = archive_;
        Fetchwell::DataConnectionIfc* connection = nullptr;
        ASSERT_EQ(Fetchwell::OpenConnection(&param, &connection), 0);
        const std::vector<std::string> tags{"A:Run.1", "A:Run.2", "A:Run.3"};
        std::vector<Fetchwell::TagDataError> errors;
        EXPECT_EQ(connection->DoDataAnalysis(&tags, &c.from, &c.to, &errors), 0);
        Fetchwell::CloseConnection(connection);
        // The stretches told are recorded at UTC: their instants are their times' milliseconds.
        const auto said = [](const std::string& tag, int code, HdaFaultKind kind, const std::string& file,
                             std::int64_t from, std::int64_t to) {
            return tag + " " + std::to_string(code) + " " + std::to_string(static_cast<int>(kind)) + " " + file + " " +
                   std::to_string(from) + " " + std::to_string(to);
        };
        std::vector<std::string> found;
        for (const Fetchwell::TagDataError& e : errors)
            found.push_back(said(e.Tag, e.Code, e.Fault.Kind, e.Fault.File, e.Fault.Time, e.Fault.ResumesAt()));
        std::vector<std::string> expected;
        for (const Stretch& s : c.told)
            expected.push_back(said(s.tag, 2, s.kind, archive_, platform::ToMillis1601(s.from), platform::ToMillis1601(s.to)));
        EXPECT_EQ(found, expected);
    }
}

// An archive area kept by the central European rules, one reading a minute from 90 minutes before
// its clocks change (2024-03-31 and 2024-10-27, 01:00 UTC) to 90 minutes after. The instants are
// lent as the readings were recorded, whatever the PC's zone; the local times stay as the archive's
// clock shows them, the two passes of the hour the clocks go back interleaved.
TEST_F(HdaPluginTest, LendsItsReadingsOnTheirRecordedInstants)
{
    constexpr int kReadings = 181;
    struct Case {
        const char* name;
        const char* pc;       // the PC's zone (TZ)
        std::int64_t change;  // ms since 1970 UTC
        int month, day;       // the local day of the change
        bool shuffled;        // the rows stored out of time order
    };
    const std::int64_t autumn = fx::UtcMs(2024, 10, 27, 1, 0), spring = fx::UtcMs(2024, 3, 31, 1, 0);
    const Case cases[] = {
        {"autumn_on_a_utc_pc", "UTC", autumn, 10, 27, false},
        {"autumn_on_a_berlin_pc", "Europe/Berlin", autumn, 10, 27, false},
        {"spring_on_a_utc_pc", "UTC", spring, 3, 31, false},
        {"spring_on_a_berlin_pc", "Europe/Berlin", spring, 3, 31, false},
        {"autumn_stored_out_of_order", "Europe/Berlin", autumn, 10, 27, true},
    };
    const std::int64_t epoch1601 = platform::ToMillis1601(platform::TestTime(1970, 1, 1));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Half a minute off the change: a reading at its very instant has the time before it.
        const std::int64_t first = c.change - 90 * 60000 + 30000;
        // Reading k: its instant (ms since 1601 UTC), value, and the area's clock time of it.
        struct Reading {
            std::int64_t instant;
            double value;
            SYSTEMTIME local;
        };
        std::vector<Reading> recorded;
        {
            const platform::ScopedEnv berlin("TZ", "Europe/Berlin");
            for (int k = 0; k < kReadings; ++k) {
                const std::int64_t instant = epoch1601 + first + std::int64_t{k} * 60000;
                recorded.push_back({instant, 20.0 + k, *platform::UtcToLocal(*platform::FromMillis1601(instant))});
            }
        }
        const platform::ScopedEnv zone("TZ", c.pc);
        std::vector<fx::Sample> samples;
        for (int k = 0; k < kReadings; ++k) {
            // Out of order: every seventh reading from the start, then from the second, and so on.
            const int at = c.shuffled ? (k % 26) * 7 + k / 26 : k;
            samples.push_back({first + std::int64_t{at} * 60000, {20.0 + at}, {0}});
        }
        const Fetchwell::UniqueConnection connection = OpenBerlinNight(std::move(samples));
        ASSERT_NE(connection, nullptr);
        const std::string tag = "A:Night.1";
        const std::vector<std::string> tags{tag};
        const SYSTEMTIME from = platform::TestTime(2024, c.month, c.day, 0, 0), to = platform::TestTime(2024, c.month, c.day, 6, 0);
        ASSERT_EQ(connection->PrecacheTagValues(&tags, &from, &to), 0);

        // Every reading once, ascending, a minute apart; the span's ends are included.
        const auto view = [&](std::int64_t fromMs, std::int64_t toMs) {
            Fetchwell::TagSamples out;
            EXPECT_EQ(connection->ViewSingleTagInstants(&out, &tag, fromMs, toMs), 0);
            EXPECT_EQ(out.Records, nullptr);
            EXPECT_EQ(out.Intervals, nullptr);
            EXPECT_EQ(out.IntervalCount, 0u);
            std::vector<std::pair<std::int64_t, double>> lent;
            for (std::size_t i = 0; i < out.Count; ++i) lent.emplace_back(out.Times[i], out.Values[i]);
            return lent;
        };
        const auto expected = [&](int low, int high) {
            std::vector<std::pair<std::int64_t, double>> readings;
            for (int k = low; k <= high; ++k) {
                const Reading& r = recorded[static_cast<std::size_t>(k)];
                readings.emplace_back(r.instant, r.value);
            }
            return readings;
        };
        Fetchwell::TagSamples whole;
        ASSERT_EQ(connection->ViewSingleTagInstants(&whole, &tag, recorded.front().instant - 3600000,
                                                    recorded.back().instant + 3600000), 0);
        EXPECT_EQ(view(recorded.front().instant - 3600000, recorded.back().instant + 3600000), expected(0, kReadings - 1));
        // The hour before the change (the first pass of the hour repeated in autumn), to the
        // millisecond; between two readings, and before them all, nothing.
        EXPECT_EQ(view(recorded[30].instant, recorded[89].instant), expected(30, 89));
        EXPECT_EQ(view(recorded[30].instant + 1, recorded[89].instant - 1), expected(31, 88));
        EXPECT_EQ(view(recorded[30].instant + 1, recorded[31].instant - 1), expected(1, 0));
        EXPECT_EQ(view(recorded[0].instant - 60000, recorded[0].instant - 1), expected(1, 0));

        // The clock times as before: in the order of the archive's clock, equal ones as recorded.
        std::vector<Reading> byClock = recorded;
        std::stable_sort(byClock.begin(), byClock.end(), [](const Reading& x, const Reading& y) {
            return platform::ToMillis1601(x.local) < platform::ToMillis1601(y.local);
        });
        std::vector<std::pair<std::int64_t, double>> expectedLocal, local;
        for (const Reading& r : byClock) expectedLocal.emplace_back(platform::ToMillis1601(r.local), r.value);
        std::vector<Fetchwell::DataValue> values;
        ASSERT_EQ(connection->GetSingleTagValues(&values, &tag, &from, &to), 0);
        for (const Fetchwell::DataValue& v : values) local.emplace_back(platform::ToMillis1601(v.Time), v.Value);
        EXPECT_EQ(local, expectedLocal);

        // The lent memory stays as it was while other tags are read.
        const std::vector<std::string> more{"A:D1.1", "A:D2.1"};
        const SYSTEMTIME day = platform::TestTime(2012, 1, 10), dayEnd = platform::TestTime(2012, 1, 11);
        EXPECT_EQ(connection->PrecacheTagValues(&more, &day, &dayEnd), 0);
        ASSERT_EQ(whole.Count, static_cast<std::size_t>(kReadings));
        for (std::size_t i = 0; i < whole.Count; ++i) {
            EXPECT_EQ(whole.Times[i], recorded[i].instant) << i;
            EXPECT_EQ(whole.Values[i], recorded[i].value) << i;
        }
    }
}

// The recording's span over the hour a Berlin area's clocks repeat (2024-10-27, 02:00 to 03:00
// shown twice): the first reading at 02:30:30 of the first pass, the last at 02:29:30 of the
// second. Its clock fields alone read as a span ending before it begins; the instants the span is
// handed on with tell each end's pass, whatever the PC's zone, for a group and for its tags.
TEST_F(HdaPluginTest, TellsTheInstantsOfASpanInTheHourTheClocksRepeat)
{
    const std::int64_t epoch1601 = platform::ToMillis1601(platform::TestTime(1970, 1, 1));
    const std::int64_t first = fx::UtcMs(2024, 10, 27, 0, 30, 30), last = fx::UtcMs(2024, 10, 27, 1, 29, 30);
    for (const char* pc : {"UTC", "Europe/Berlin"}) {
        SCOPED_TRACE(pc);
        const platform::ScopedEnv zone("TZ", pc);
        std::vector<fx::Sample> samples;
        for (std::int64_t t = first; t <= last; t += 60000) samples.push_back({t, {20.0}, {0}});
        const Fetchwell::UniqueConnection connection = OpenBerlinNight(std::move(samples));
        ASSERT_NE(connection, nullptr);
        const std::vector<std::string> tags{"A:Night.1"};
        Fetchwell::DataAvailabilityInfo byGroup, byTags;
        ASSERT_EQ(connection->GetDataAvailabilityInfoByInstrumentGroup("A", "Night", &byGroup), 0);
        ASSERT_EQ(connection->GetDataAvailabilityInfo(&tags, &byTags), 0);
        for (const Fetchwell::DataAvailabilityInfo& info : {byGroup, byTags}) {
            const auto shown = [](const SYSTEMTIME& t) { return platform::ToMillis1601(t); };
            EXPECT_EQ(shown(info.First), shown(platform::TestTime(2024, 10, 27, 2, 30, 30)));
            EXPECT_EQ(shown(info.Last), shown(platform::TestTime(2024, 10, 27, 2, 29, 30)));
            EXPECT_EQ(info.FirstInstant, epoch1601 + first);
            EXPECT_EQ(info.LastInstant, epoch1601 + last);
        }
    }
}

// An area kept on local mean time, 53 minutes 28 seconds ahead of UTC, with daylight saving: its
// clock is handed over to the second whichever of the area's spans was read last (a tag, the data
// span, the batch list of one of its datasets), and the clock times the plug-in gives are that
// clock's readings of the instants it lends.
TEST_F(HdaPluginTest, HandsOverTheClockOfTheAreaWhoseSpanOrBatchesWereReadLast)
{
    const platform::ScopedEnv zone("TZ", "UTC");
    constexpr std::int64_t kMeanTimeMs = (53 * 60 + 28) * 1000;
    constexpr std::int64_t kHourMs = 3600000;
    fx::Archive a = SurveyArchive();
    a.areas[0] = {"Plant", static_cast<double>(kMeanTimeMs) / 86400000.0, "2,-1,1,7200000", "9,-1,1,10800000", 1};
    // A reading a minute from half a minute past midnight UTC on the night its clock goes on:
    // 02:00 of its standard time, 01:06:32 UTC.
    fx::Dataset night{"Plant", "Night", 2024, 1, 1, true, "DOUBLE", {}};
    const std::int64_t first = fx::UtcMs(2024, 3, 31, 0, 0, 30);
    for (int k = 0; k < 180; ++k) night.samples.push_back({first + k * 60000LL, {20.0 + k}, {0}});
    a.datasets.push_back(night);
    a.batches.push_back({"Night shift", "Plant", "Night", first, first + 179 * 60000LL, first, "Ann"});
    fx::Write(archive_, a);

    PluginPtr plugin;
    HdaClient* hda = Connected(plugin);
    ASSERT_NE(hda, nullptr);
    auto* clocks = dynamic_cast<HdaRecordingClock*>(plugin.get());
    auto* instants = dynamic_cast<HdaInstantView*>(plugin.get());
    ASSERT_NE(clocks, nullptr);
    ASSERT_NE(instants, nullptr);
    const std::int64_t epoch1601 = platform::ToMillis1601(platform::TestTime(1970, 1, 1));
    const std::int64_t from = epoch1601 + fx::UtcMs(2024, 3, 30, 0, 0), to = epoch1601 + fx::UtcMs(2024, 4, 2, 0, 0);
    const std::int64_t change = epoch1601 + fx::UtcMs(2024, 3, 31, 1, 6, 32);
    const platform::RecordingClock meanTime{{change}, {kMeanTimeMs, kMeanTimeMs + kHourMs}};
    const platform::RecordingClock utc{{}, {0}};
    platform::RecordingClock clock;
    EXPECT_FALSE(clocks->GetRecordingClock("", from, to, &clock)) << "nothing read yet";

    std::vector<HdaClient::BatchData> batches;
    ASSERT_EQ(hda->GetBatchList("Plant", "Night", &batches), 0);
    ASSERT_EQ(batches.size(), 1u);
    ASSERT_TRUE(clocks->GetRecordingClock("", from, to, &clock));
    EXPECT_EQ(clock, meanTime);
    // The batch's times are that clock's readings: 00:53:58 and 03:52:58 (daylight time).
    EXPECT_EQ(platform::ToMillis1601(batches[0].Start), meanTime.LocalMs(epoch1601 + first));
    EXPECT_EQ(platform::ToMillis1601(batches[0].End), meanTime.LocalMs(epoch1601 + first + 179 * 60000LL));

    HdaClient::AvailabilityInfo info;
    ASSERT_EQ(hda->GetDataAvailabilityInfoByInstrumentGroup("A", "D1", &info), 0);
    ASSERT_TRUE(clocks->GetRecordingClock("", from, to, &clock));
    EXPECT_EQ(clock, utc);
    batches.clear();
    ASSERT_EQ(hda->GetBatchList("Plant", "Night", &batches), 0);
    ASSERT_TRUE(clocks->GetRecordingClock("", from, to, &clock));
    EXPECT_EQ(clock, meanTime);

    const std::string tag = "Plant:Night.1";
    const SYSTEMTIME localFrom = platform::TestTime(2024, 3, 30), localTo = platform::TestTime(2024, 4, 1);
    ASSERT_EQ(hda->PrecacheTagValues(tag, &localFrom, &localTo), 0);
    ASSERT_TRUE(clocks->GetRecordingClock(tag, from, to, &clock));
    EXPECT_EQ(clock, meanTime);
    HdaSampleSpan span;
    ASSERT_EQ(instants->ViewTagInstants(tag, from, to, &span), 0);
    std::vector<HdaClient::DataValue> values;
    ASSERT_EQ(hda->GetTagValues(tag, &localFrom, &localTo, &values), 0);
    ASSERT_EQ(span.Count, 180u);
    ASSERT_EQ(values.size(), 180u);
    for (std::size_t k = 0; k < span.Count; ++k) {
        EXPECT_EQ(span.Times[k], epoch1601 + first + static_cast<std::int64_t>(k) * 60000) << k;
        EXPECT_EQ(platform::ToMillis1601(values[k].Time), meanTime.LocalMs(span.Times[k])) << k;
        EXPECT_EQ(values[k].Value, span.Values[k]) << k;
    }
}

// Instants are lent of a tag pre-read on this object only.
TEST_F(HdaPluginTest, LendsInstantsOfPreReadTagsOnly)
{
    PluginPtr plugin;
    HdaClient* hda = Connected(plugin);
    ASSERT_NE(hda, nullptr);
    auto* instants = dynamic_cast<HdaInstantView*>(plugin.get());
    ASSERT_NE(instants, nullptr);
    const std::int64_t from = platform::ToMillis1601(At(8, 0)), to = platform::ToMillis1601(At(9, 0));
    int dummy = 0;
    const HdaSampleSpan stale{reinterpret_cast<const std::int64_t*>(&dummy), nullptr, 3, nullptr, 2};
    HdaSampleSpan span = stale;
    EXPECT_EQ(instants->ViewTagInstants("Plant:Oven.3", from, to, &span), HDA_TAG_NOT_PRECACHED);
    EXPECT_EQ(span.Times, nullptr);
    EXPECT_EQ(span.Count, 0u);
    EXPECT_EQ(span.IntervalCount, 0u);
    EXPECT_EQ(instants->ViewTagInstants("Plant:Oven.3", from, to, nullptr), HDA_TAG_NOT_PRECACHED);
    const SYSTEMTIME localFrom = At(8, 0), localTo = At(9, 0);
    ASSERT_EQ(hda->PrecacheTagValues("Plant:Oven.3", &localFrom, &localTo), 0);
    span = stale;
    EXPECT_EQ(instants->ViewTagInstants("Plant:Oven.3", from, to, &span), 0);
    EXPECT_EQ(span.Count, 5u);  // statuses 0 and 16 only, the one at 09:00 included
    EXPECT_EQ(span.Intervals, nullptr);
    EXPECT_EQ(span.IntervalCount, 0u);
}

TEST_F(HdaPluginTest, HistoryFileModeOnAMissingFolderReadsNothing)
{
    PluginPtr plugin = Create();
    auto* hda = dynamic_cast<HdaClient*>(plugin.get());
    ASSERT_EQ(hda->Connect("T=1;P=/srv/history;"), 0);
    const SYSTEMTIME from = At(8, 0), to = At(9, 0);
    EXPECT_EQ(hda->PrecacheTagValues("Plant:Oven.1", &from, &to), 101);
    std::vector<HdaClient::BatchData> batches;
    EXPECT_EQ(hda->GetBatchList("Plant", "Oven", &batches), 101);
    HdaClient::AvailabilityInfo info;
    EXPECT_EQ(hda->GetDataAvailabilityInfoByInstrumentGroup("Plant", "Oven", &info), 101);
    const std::vector<std::string> tags{"Plant:Oven.1"};
    std::vector<HdaClient::TagDataError> errors;
    EXPECT_EQ(hda->DoDataAnalysis(&tags, &from, &to, &errors), 0);
    EXPECT_EQ(errors.size(), 2u);
}

TEST_F(HdaPluginTest, FetchwellReadsThermocoupleValuesFromAnArchive)
{
    Fetchwell::DataSourceConnectionParam param;
    param.Type = 0;
    param.Path = archive_;
    Fetchwell::DataConnectionIfc* connection = nullptr;
    ASSERT_EQ(Fetchwell::OpenConnection(&param, &connection), 0);
    const std::vector<std::string> tags{"Plant:Oven.3", "Plant:Oven.1"};
    const SYSTEMTIME from = At(8, 0), to = At(8, 30);
    EXPECT_EQ(connection->PrecacheTagValues(&tags, &from, &to), 0);
    std::vector<Fetchwell::DataValue> values;
    const std::string tag = "Plant:Oven.3";
    EXPECT_EQ(connection->GetSingleTagValues(&values, &tag, &from, &to), 0);
    ASSERT_EQ(values.size(), 4u);
    EXPECT_EQ(values[0].Value, 30.0);
    EXPECT_EQ(values[0].Time, (SYSTEMTIME{2012, 1, 2, 10, 8, 0, 0, 0}));
    const std::string missing = "Plant:Oven.2";
    EXPECT_EQ(connection->GetSingleTagValues(&values, &missing, &from, &to), 1);
    EXPECT_EQ(Fetchwell::CloseConnection(connection), 0);
}

}  // namespace
