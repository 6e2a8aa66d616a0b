// Tests of the history-file folder browser over a scripted history-file provider.
#include "brauvik/QuvoBrowser.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using brauvik::QueryParam;

// Answers the browser's text queries from a table of (query start, parameters) -> rows.
class ScriptedProvider final : public brauvik::CQuvoDataProvider {
public:
    // Apart from RunTextQuery, the overrides return fixed answers and leave their outputs
    // untouched, so what a test browses comes from rows alone.
    int Attach(const std::string&) override { return 0; }
    bool CanOpen(const std::string&) override { return true; }
    int ReadValues(brauvik::TagReadRequest&) override { return 101; }
    int RunQuery(const std::string&, const std::vector<QueryParam>&, brauvik::TagReadRequest&) override { return 101; }
    int SplitAreaGroup(const std::string&, std::string&, std::string&) override { return 3; }
    int ListAreas(std::vector<std::string>*) override { return 101; }
    int GetBatches(const std::string&, const std::string&, std::vector<brauvik::QuvoBatchInfo>*) override { return 101; }
    int GetGroupAvailability(const std::string&, const std::string&, SYSTEMTIME*, SYSTEMTIME*, int*) override { return 101; }
    int GetGroupClock(const std::string&, const std::string&, std::int64_t, std::int64_t,
                      platform::RecordingClock*) override
    {
        return 101;
    }

    // Looks up the scripted answer under the query's kind followed by its parameters, as in
    // "points|Line1|Group A". A key that is not in rows fails with 101, whereas a key with an
    // empty list succeeds without results. Found rows are appended to what the caller's list
    // already holds.
    int RunTextQuery(const std::string& sql, const std::vector<QueryParam>& params, std::vector<std::string>* out) override
    {
        // Counted before the unavailable check, so failed queries count as well.
        ++queries;
        if (unavailable) return 2300;
        // Points is looked for first: a query text that names both Points and Groups counts as a
        // points query.
        std::string key = sql.find("Points") != std::string::npos   ? "points"
                          : sql.find("Groups") != std::string::npos ? "groups"
                                                                    : "areas";
        for (const QueryParam& p : params) key += "|" + std::get<std::string>(p);
        const auto it = rows.find(key);
        if (it == rows.end()) return 101;
        out->insert(out->end(), it->second.begin(), it->second.end());
        return 0;
    }

    std::map<std::string, std::vector<std::string>> rows;
    bool unavailable = false;
    int queries = 0;
};

// Marks items of Kind 1 with a trailing "/", so that one comparison checks paths, order and kind
// together.
std::vector<std::string> Paths(const std::vector<DataBrowserItem>& items)
{
    std::vector<std::string> out;
    for (const auto& i : items) out.push_back(i.Path + (i.Kind == 1 ? "/" : ""));
    return out;
}

TEST(QuvoBrowser, BrowsesAreasGroupsPointsAndBatchColumns)
{
    ScriptedProvider provider;
    // Area "L" is contained in "Line1" and "XL", which shows whether an area is matched whole.
    // "Line2" has no groups entry, so its query fails, while "points||" is scripted as empty, so a
    // name that is no area gives success without items.
    provider.rows = {{"areas", {"L", "Line1", "Line2"}},
                     {"groups|Line1", {"Group A", "G2"}},
                     {"points|Line1|Group A", {"TC1", "TC2"}},
                     {"points|XL|G", {"P"}},
                     {"points||", {}}};
    brauvik::CQUVOBrowser browser(provider);
    std::vector<DataBrowserItem> items;
    EXPECT_EQ(browser.Browse("", &items), 0);
    // "Batches" is no scripted area; the browser adds it after the areas.
    EXPECT_EQ(Paths(items), (std::vector<std::string>{"L/", "Line1/", "Line2/", "Batches/"}));
    items.clear();
    EXPECT_EQ(browser.Browse("Line1", &items), 0);
    EXPECT_EQ(Paths(items), (std::vector<std::string>{"Line1:Group A/", "Line1:G2/"}));
    items.clear();
    EXPECT_EQ(browser.Browse("Line1:Group A", &items), 0);
    EXPECT_EQ(Paths(items), (std::vector<std::string>{"Line1:Group A.TC1", "Line1:Group A.TC2"}));
    EXPECT_EQ(items[0].Name, "TC1");
    items.clear();
    EXPECT_EQ(browser.Browse("XL:G", &items), 0);  // area L inside XL: XL is taken as the area
    EXPECT_EQ(Paths(items), (std::vector<std::string>{"XL:G.P"}));
    items.clear();
    EXPECT_EQ(browser.Browse("line1", &items), 0);  // not an area: an empty area and group, no points
    EXPECT_TRUE(items.empty());
    EXPECT_EQ(browser.Browse("Batches", &items), 0);
    // The columns under "Batches" are a fixed set that needs no entry in rows.
    ASSERT_EQ(items.size(), 11u);
    // The path is compared exactly as spelled here, so a change of the name in the browser fails
    // this line.
    EXPECT_EQ(items[6].Path, "Batches.StoppeBy");
    EXPECT_EQ(items[6].Kind, 0);
    items.clear();
    EXPECT_EQ(browser.Browse("Line2", &items), 2);  // its groups query fails
    // The area list is read once.
    const int before = provider.queries;
    // Browsing has already fetched the areas, so this call is answered without another query.
    std::vector<std::string> areas;
    EXPECT_EQ(browser.GetAreas(&areas), 0);
    EXPECT_EQ(provider.queries, before);
}

TEST(QuvoBrowser, AFolderThatCannotBeOpenedAnswersTwo)
{
    ScriptedProvider provider;
    provider.unavailable = true;
    brauvik::CQUVOBrowser browser(provider);
    std::vector<DataBrowserItem> items;
    EXPECT_EQ(browser.Browse("", &items), 2);
    // With no area list to check against, the answer is the error 101, while Browse reports the
    // same condition as 2.
    EXPECT_EQ(browser.IsArea("Line1"), 101);
    EXPECT_EQ(browser.Browse("Line1:G", &items), 2);
    EXPECT_TRUE(items.empty());
    // Without the area list "Batches" is taken as an area too, and its groups query fails.
    EXPECT_EQ(browser.Browse("Batches", &items), 2);
}

}  // namespace
