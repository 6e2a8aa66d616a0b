// Tests of the archive browser plug-in, loaded through the plug-in creator as the program loads it.
#include "ArchiveFixture.h"
#include "platform/test_time.h"

#include "Fetchwell/Fetchwell.h"
#include "ixorplugincreator/IxorPluginCreator.h"
#include "brauvik/ArchiveDatabase.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

namespace {

namespace fs = std::filesystem;
namespace fx = brauvik::fixture;

constexpr char kPlugin[] = "ixorbrauvik_browser.dll";

// Hands the object back to the creator under the name it was created with, rather than deleting it
// here. A unique_ptr skips its deleter when it holds null, so a failed creation needs no check.
struct PluginDeleter {
    void operator()(IxorPlugin* p) const { IxorPluginCreator::DestroyObject(kPlugin, p); }
};
using PluginPtr = std::unique_ptr<IxorPlugin, PluginDeleter>;

// The tests expect the areas in the order of the datasets, not of the areas list: A2 before A1,
// then Area_1 and AreaX1, which that list does not name. The number before the flag is the count
// of value columns, 2 for A2:D1. Lost has no area and must not show up in the tree.
fx::Archive TreeArchive()
{
    fx::Archive a;
    a.areas = {{"A1", 0.0, "", "", 0}, {"A2", 0.0, "", "", 0}};
    fx::Dataset d1{"A2", "D1", 2012, 1, 2, true, "DOUBLE", {}};
    // A sample holds its time, the values of both columns and their two statuses. The middle one
    // has status 16 in the first column and must still be read back as 21.5 by the last test.
    d1.samples = {{fx::UtcMs(2012, 1, 10, 8, 0, 0), {20.5, 1.0}, {0, 0}},
                  {fx::UtcMs(2012, 1, 10, 8, 0, 1), {21.5, 1.0}, {16, 0}},
                  {fx::UtcMs(2012, 1, 10, 8, 0, 2), {22.5, 1.0}, {0, 0}}};
    a.datasets = {d1, {"A1", "D1", 2012, 1, 1, true, "DOUBLE", {}}, {"A2", "D2", 2012, 1, 1, true, "DOUBLE", {}},
                  {"Area_1", "D", 2012, 1, 2, true, "DOUBLE", {}}, {"AreaX1", "D", 2012, 1, 1, true, "DOUBLE", {}},
                  {std::nullopt, "Lost", 2012, 1, 1, false, "DOUBLE", {}}};
    return a;
}

// Joins path, name and kind into one string, so that a single comparison checks all three and the
// order: {"A2:D1", "D1", 1} becomes "A2:D1|D1/", the slash marking an item that can be browsed
// further.
std::vector<std::string> Paths(const std::vector<DataBrowserItem>& items)
{
    std::vector<std::string> out;
    for (const auto& i : items) out.push_back(i.Path + "|" + i.Name + (i.Kind == 1 ? "/" : ""));
    return out;
}

class BrowserPluginTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ixorplugincreator::SetPluginFolder(VESK_PLUGIN_DIR); }

    // Writes new archives before each test, so the test that overwrites the start of its file
    // cannot spoil another.
    void SetUp() override
    {
        archive_ = (folder_ / "tree.olx").string();
        fx::Write(archive_, TreeArchive());
        fx::Write((folder_ / "empty.olx").string(), fx::Archive{});
    }

    // The returned pointer is borrowed and lives as long as plugin holds the object; passing the
    // same plugin again destroys the earlier one. Connect answers 0 even when the archive cannot
    // be opened, so the check here says nothing about the database; that shows in Browse or Open.
    IxorDataBrowser* Connected(PluginPtr& plugin, const std::string& connect)
    {
        IxorPlugin* object = nullptr;
        EXPECT_EQ(IxorPluginCreator::CreateObject(kPlugin, &object), 0);
        plugin.reset(object);
        auto* browser = dynamic_cast<IxorDataBrowser*>(object);
        EXPECT_NE(browser, nullptr);
        if (browser != nullptr) {
            EXPECT_EQ(browser->Connect(connect.c_str()), 0);
        }
        return browser;
    }

    // Must stay above folder_, which refers into it: members are initialised in the order of their
    // declaration.
    fx::ScratchHome home_{"browser_plugin"};
    const fs::path& folder_ = home_.Root();
    std::string archive_;
};

TEST_F(BrowserPluginTest, BrowsesAreasDatasetsAndValueColumns)
{
    PluginPtr plugin;
    IxorDataBrowser* browser = Connected(plugin, "T=0;P=" + archive_ + ";");
    ASSERT_NE(browser, nullptr);
    std::vector<DataBrowserItem> items;
    EXPECT_EQ(browser->Browse("", &items), 0);
    EXPECT_EQ(Paths(items), (std::vector<std::string>{"A2|A2/", "A1|A1/", "Area_1|Area_1/", "AreaX1|AreaX1/",
                                                      "BatchDetails|BatchDetails/"}));
    items.clear();
    EXPECT_EQ(browser->Browse("A2", &items), 0);
    EXPECT_EQ(Paths(items), (std::vector<std::string>{"A2:D1|D1/", "A2:D2|D2/"}));
    items.clear();
    // Case counts in area names. "a2" is no area, so it is taken as a dataset path, and no columns
    // are found for the table PVValues:a2: success with an empty list.
    EXPECT_EQ(browser->Browse("a2", &items), 0);
    EXPECT_TRUE(items.empty());
    // Value columns without the status columns and the time column; the tag names the point.
    EXPECT_EQ(browser->Browse("A2:D1", &items), 0);
    EXPECT_EQ(Paths(items), (std::vector<std::string>{"A2:D1.1|1", "A2:D1.2|2"}));
    items.clear();
    // "_" in a table name is no wildcard.
    EXPECT_EQ(browser->Browse("AreaX1:D", &items), 0);
    EXPECT_EQ(items.size(), 1u);
    items.clear();
    EXPECT_EQ(browser->Browse("Area_1:D", &items), 0);
    EXPECT_EQ(items.size(), 2u);
    items.clear();
    // The batch table skips the filter on V and the cut of the first character, so its columns
    // keep their full names.
    EXPECT_EQ(browser->Browse("BatchDetails", &items), 0);
    ASSERT_EQ(items.size(), 7u);
    EXPECT_EQ(items[0].Path, "BatchDetails.BatchName");
    EXPECT_EQ(items[0].Kind, 0);
    items.clear();
    EXPECT_EQ(browser->Browse("A9:Nothing", &items), 0);
    // With the nine characters of "PVValues:" the table name has 309, over the limit of 255, and
    // Browse returns 0 before it asks the database.
    EXPECT_EQ(browser->Browse(std::string(300, 'x'), &items), 0);
    EXPECT_TRUE(items.empty());
    EXPECT_EQ(browser->Disconnect(), 0);
}

// A dataset whose columns the archive fails to list (damaged since it was opened, or locked past the
// driver's wait) browses to an error: an empty list would be a group without channels, and the
// data consistency check of it would find no problems.
TEST_F(BrowserPluginTest, ADatasetWhoseColumnsCannotBeListedBrowsesToAnError)
{
    PluginPtr plugin;
    IxorDataBrowser* browser = Connected(plugin, "T=0;P=" + archive_ + ";");
    ASSERT_NE(browser, nullptr);
    std::vector<DataBrowserItem> items;
    ASSERT_EQ(browser->Browse("A2:D1", &items), 0);
    ASSERT_EQ(items.size(), 2u);
    {
        // Opening with in and out together does not truncate: the write replaces the first 4096
        // bytes in place while the plug-in object is still connected. The end of the block closes
        // the stream, which flushes the bytes before the next browse.
        std::fstream file(archive_, std::ios::in | std::ios::out | std::ios::binary);
        const std::string garbage(4096, 'x');
        file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
    }
    items.clear();
    EXPECT_NE(browser->Browse("A2:D1", &items), 0);
    EXPECT_TRUE(items.empty());
}

TEST_F(BrowserPluginTest, ValueColumnsWithABlankKeepTheirForm)
{
    const std::string path = (folder_ / "blank.olx").string();
    fx::Archive a;
    a.areas = {{"A", 0.0, "", "", 0}};
    // Asks the fixture for no value columns, because the test creates the table itself below with
    // the column name it needs.
    a.datasets = {{"A", "D", 2012, 1, 0, false, "DOUBLE", {}}};
    fx::Write(path, a);
    {
        // The Ovlen product may name a value column with its description.
        brauvik::COvlenDatabase db;
        SQLHDBC handle = db.Open(path);
        ASSERT_NE(handle, nullptr);
        platform::odbc::Statement(handle).ExecDirect(
            "CREATE TABLE [PVValues:A:D] (T INTEGER, [V1 Temperature] DOUBLE, S1 INTEGER)");
    }
    PluginPtr plugin;
    IxorDataBrowser* browser = Connected(plugin, "T=0;P=" + path + ";");
    std::vector<DataBrowserItem> items;
    // Only the first character is cut from a column that starts with V, so "V1 Temperature" gives
    // "1 Temperature" and a V put in front restores the column name. T and S1 are dropped.
    EXPECT_EQ(browser->Browse("A:D", &items), 0);
    EXPECT_EQ(Paths(items), (std::vector<std::string>{"A:D.1 Temperature|1 Temperature"}));
}

TEST_F(BrowserPluginTest, EmptyAndMissingArchives)
{
    PluginPtr plugin;
    IxorDataBrowser* browser = Connected(plugin, "T=0;P=" + (folder_ / "empty.olx").string() + ";");
    std::vector<DataBrowserItem> items;
    // Without areas Browse answers 8 and does not list BatchDetails either, which is added only
    // after the areas.
    EXPECT_EQ(browser->Browse("", &items), 8);
    EXPECT_EQ(browser->Browse("A2", &items), 0);
    EXPECT_TRUE(items.empty());

    // A missing file: Connect still 0, Open 3, an empty tree; a reload drops what the tree held.
    browser = Connected(plugin, "T=0;P=" + archive_ + ";");
    EXPECT_EQ(browser->Browse("", &items), 0);
    items.clear();
    EXPECT_EQ(browser->Open(("T=0;P=" + (folder_ / "missing.olx").string() + ";").c_str(), 0), 0);  // still the first database
    // Needs a new object, because the first one keeps the database path it connected with. Connect
    // still answers 0 for the missing file; only Open tells of it with 3.
    browser = Connected(plugin, "T=0;P=" + (folder_ / "missing.olx").string() + ";");
    EXPECT_EQ(browser->Open(("T=0;P=" + (folder_ / "missing.olx").string() + ";").c_str(), 0), 3);
    EXPECT_EQ(browser->Browse("", &items), 8);
    EXPECT_EQ(browser->Browse("A2:D1", &items), 0);
    EXPECT_TRUE(items.empty());
    EXPECT_FALSE(fs::exists(folder_ / "missing.olx"));
}

TEST_F(BrowserPluginTest, TheSamePathRuleAsTheHistoryPlugin)
{
    // The stream is a temporary that closes at the end of this statement, so the setting is on
    // disk before the first plug-in connects.
    std::ofstream(folder_ / "config/Brauvik/registry.ini")
        << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\BrauVik\\Ovlen\\ODBC]\nDBQ=" << archive_ << "\n";
    for (const char* connect : {"T=0;P=;", "null", ""}) {
        // One object per string: an object that had already connected would keep its path, and the
        // later strings would prove nothing.
        PluginPtr plugin;
        IxorDataBrowser* browser = Connected(plugin, connect);
        std::vector<DataBrowserItem> items;
        EXPECT_EQ(browser->Browse("", &items), 0) << connect;
        EXPECT_EQ(items.size(), 5u) << connect;
    }
}

TEST_F(BrowserPluginTest, NameAndFixedSlots)
{
    PluginPtr plugin;
    IxorDataBrowser* browser = Connected(plugin, "T=0;P=" + archive_ + ";");
    // Ten bytes hold nine characters and the terminator, so the name is cut to "Brauvik B".
    char name[10];
    EXPECT_EQ(browser->GetName(name, sizeof name), 0);
    EXPECT_STREQ(name, "Brauvik B");
    char whole[32];
    EXPECT_EQ(browser->GetName(whole, sizeof whole), 0);
    EXPECT_STREQ(whole, "Brauvik Browser");
    EXPECT_EQ(browser->GetName(whole, 0), 0);
    EXPECT_TRUE(browser->IsAvailable());
    EXPECT_EQ(browser->Reserved4("x", 1), 0);
    EXPECT_EQ(browser->Extension(nullptr), 0);
}

TEST_F(BrowserPluginTest, AMissingHistoryFolderBrowsesToAnError)
{
    PluginPtr plugin;
    // T=1 sends Browse to the browser of history folders. Connect is still expected to answer 0,
    // and the error comes from Browse. The test relies on the machine having no such folder.
    IxorDataBrowser* browser = Connected(plugin, "T=1;P=/srv/history;");
    std::vector<DataBrowserItem> items;
    EXPECT_EQ(browser->Browse("", &items), 2);
    EXPECT_TRUE(items.empty());
}

// Names holding ";", "?", "'" or "{" browse like any other, down to their value columns.
TEST_F(BrowserPluginTest, NamesHoldingSqlMarksBrowse)
{
    const std::string path = (folder_ / "marks.olx").string();
    fx::Archive a;
    a.areas = {{"X;Y", 0.0, "", "", 0}, {"O'B", 0.0, "", "", 0}};
    a.datasets = {{"X;Y", "D;1", 2012, 1, 2, true, "DOUBLE", {}}, {"O'B", "D?{", 2012, 1, 1, true, "DOUBLE", {}}};
    fx::Write(path, a);
    PluginPtr plugin;
    IxorDataBrowser* browser = Connected(plugin, "T=0;P=" + path + ";");
    ASSERT_NE(browser, nullptr);
    std::vector<DataBrowserItem> items;
    EXPECT_EQ(browser->Browse("", &items), 0);
    EXPECT_EQ(Paths(items), (std::vector<std::string>{"X;Y|X;Y/", "O'B|O'B/", "BatchDetails|BatchDetails/"}));
    items.clear();
    EXPECT_EQ(browser->Browse("X;Y", &items), 0);
    EXPECT_EQ(Paths(items), (std::vector<std::string>{"X;Y:D;1|D;1/"}));
    items.clear();
    EXPECT_EQ(browser->Browse("X;Y:D;1", &items), 0);
    EXPECT_EQ(Paths(items), (std::vector<std::string>{"X;Y:D;1.1|1", "X;Y:D;1.2|2"}));
    items.clear();
    // In SQL an apostrophe ends a string, and to ODBC "?" can mark a parameter and "{" an escape
    // sequence, so this name finds its column only if it is never taken as statement text.
    EXPECT_EQ(browser->Browse("O'B:D?{", &items), 0);
    EXPECT_EQ(Paths(items), (std::vector<std::string>{"O'B:D?{.1|1"}));
}

TEST_F(BrowserPluginTest, FetchwellReadsBackABrowsedTag)
{
    Fetchwell::DataSourceConnectionParam param;
    param.Type = 0;
    param.Path = archive_;
    Fetchwell::DataConnectionIfc* connection = nullptr;
    ASSERT_EQ(Fetchwell::OpenConnection(&param, &connection), 0);
    std::vector<std::string> instruments;
    EXPECT_EQ(connection->GetInstrumentList(&instruments), 0);
    ASSERT_FALSE(instruments.empty());
    EXPECT_EQ(instruments[0], "A2");
    std::vector<std::string> groups;
    EXPECT_EQ(connection->GetGroupListByInstrument(&instruments[0], &groups), 0);
    ASSERT_FALSE(groups.empty());
    std::vector<std::string> tags;
    EXPECT_EQ(connection->GetTagList(&instruments[0], &groups[0], &tags), 0);
    ASSERT_EQ(tags.size(), 2u);

    // Gives "A2:D1.1", the same path the browser reports for that column. The tag lacks the V of
    // the column name, which the history plug-in adds when it reads.
    const std::string tag = instruments[0] + ":" + groups[0] + "." + tags[0];
    const std::vector<std::string> list{tag};
    const SYSTEMTIME from = platform::TestTime(2012, 1, 10, 7, 0), to = platform::TestTime(2012, 1, 10, 9, 0);
    EXPECT_EQ(connection->PrecacheTagValues(&list, &from, &to), 0);
    std::vector<Fetchwell::DataValue> values;
    EXPECT_EQ(connection->GetSingleTagValues(&values, &tag, &from, &to), 0);
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0].Value, 20.5);
    EXPECT_EQ(values[1].Value, 21.5);
    EXPECT_EQ(values[2].Value, 22.5);
    EXPECT_EQ(values[2].Time.wSecond, 2);
    EXPECT_EQ(Fetchwell::CloseConnection(connection), 0);
}

}  // namespace
