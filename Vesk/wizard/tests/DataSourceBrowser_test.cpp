// The data-source driver over the real browser plug-ins and a writer-made history folder.
#include <gtest/gtest.h>

#include <algorithm>

#include "Tessel/VeskReportDef.h"
#include "VeskWizard/DataSourceBrowser.h"
#include "WizardFixture.h"

using VeskWizard::DataSourceBrowser;
using VeskWizard::DriverItem;

namespace {

// Drives DataSourceBrowser through Open, Browse and Close and checks the codes and items it
// returns. The survey built here has two folder sources of type 1: the first names a folder meant
// not to exist, the second the sample history. Each level's item path is the argument for browsing
// the next level, starting from an empty path. The driver holds a pointer to the survey, so the
// survey must outlive it. Browse answers 7 when no source is open.
ReportTessel::VeskReportDef HistorySurvey()
{
    ReportTessel::VeskReportDef def;
    def.DataSource1.SourceType = 1;
    def.DataSource1.CustomArchive = WizardTest::RootFolder() + "/no-such-folder";
    def.DataSource2.SourceType = 1;
    def.DataSource2.CustomArchive = WizardTest::SampleHistoryFolder();
    return def;
}

// Sorted, so that a check by position does not depend on the order in which the driver lists the
// items.
std::vector<std::string> Names(const std::vector<DriverItem>& items)
{
    std::vector<std::string> names;
    for (const DriverItem& item : items) names.push_back(item.name);
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(DataSourceBrowserTest, PluginFileAndConnectString)
{
    EXPECT_EQ(VeskWizard::BrowserPluginFile(0), "ixorbrauvik_browser.dll");
    EXPECT_EQ(VeskWizard::BrowserPluginFile(1), "ixor_quvo_direct_browser.dll");
    EXPECT_EQ(VeskWizard::BrowserPluginFile(2), "");
    EXPECT_EQ(VeskWizard::BrowserConnectString(1, "/data/h"), "T=1;P=/data/h;");
}

TEST(DataSourceBrowserTest, AHistoryFolderBrowsesToInstrumentsGroupsAndPoints)
{
    WizardTest::App();
    const ReportTessel::VeskReportDef def = HistorySurvey();
    DataSourceBrowser driver(&def);
    ASSERT_EQ(driver.Open("ds2"), 0);  // the name's case does not matter
    std::vector<DriverItem> instruments;
    ASSERT_EQ(driver.Browse("", &instruments), 0);
    ASSERT_EQ(instruments.size(), 1u);
    // A kind other than 0 marks an item with a level below it; the points at the bottom have kind
    // 0.
    EXPECT_NE(instruments[0].kind, 0);
    EXPECT_NE(instruments[0].name.find("Furnace 2"), std::string::npos);
    std::vector<DriverItem> groups;
    ASSERT_EQ(driver.Browse(instruments[0].path, &groups), 0);
    ASSERT_EQ(groups.size(), 2u);
    // Found by name, since the order of the two groups is not part of the check.
    const auto zoneA = std::find_if(groups.begin(), groups.end(),
                                    [](const DriverItem& g) { return g.name.find("Zone A") != std::string::npos; });
    ASSERT_NE(zoneA, groups.end());
    std::vector<DriverItem> points;
    ASSERT_EQ(driver.Browse(zoneA->path, &points), 0);
    ASSERT_EQ(points.size(), 3u);
    for (const DriverItem& point : points) EXPECT_EQ(point.kind, 0);
    const std::vector<std::string> names = Names(points);
    EXPECT_NE(names[0].find("Roof"), std::string::npos);
    EXPECT_EQ(driver.Close(), 0);
    std::vector<DriverItem> none;
    EXPECT_EQ(driver.Browse("", &none), 7);
}

TEST(DataSourceBrowserTest, OtherNamesOpenNothingAndFailuresLeaveTheSlotEmpty)
{
    WizardTest::App();
    ReportTessel::VeskReportDef def = HistorySurvey();
    DataSourceBrowser driver(&def);
    // A name that matches no source still returns 0, so only the 7 from Browse shows that nothing
    // was opened.
    EXPECT_EQ(driver.Open("DS3"), 0);
    std::vector<DriverItem> items;
    EXPECT_EQ(driver.Browse("", &items), 7);
    EXPECT_TRUE(items.empty());

    // Changed after the driver was built: Open reads the survey as it is at the time of the call.
    def.DataSource1.SourceType = 5;  // no plug-in for this type
    EXPECT_EQ(driver.Open("DS1"), 6);
    EXPECT_EQ(driver.Browse("", &items), 7);
    // Closing with nothing open also succeeds.
    EXPECT_EQ(driver.Close(), 0);
}

TEST(DataSourceBrowserTest, WithBothSourcesOpenTheFirstIsBrowsed)
{
    WizardTest::App();
    ReportTessel::VeskReportDef def = HistorySurvey();
    def.DataSource1.CustomArchive = WizardTest::SampleHistoryFolder();
    def.DataSource2.CustomArchive = WizardTest::RootFolder();  // a folder without history files
    DataSourceBrowser driver(&def);
    // The second source is opened first, so the order of opening cannot be what makes the first
    // one win. Its result is kept but not checked, as a folder without history files may or may
    // not open.
    const int second = driver.Open("DS2");
    ASSERT_EQ(driver.Open("DS1"), 0);
    std::vector<DriverItem> items;
    ASSERT_EQ(driver.Browse("", &items), 0);
    // One instrument is what the sample folder holds, so the answer came from the first source.
    EXPECT_EQ(items.size(), 1u);
    static_cast<void>(second);
}
