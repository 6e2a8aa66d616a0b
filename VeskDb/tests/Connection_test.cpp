// Opening, counting and closing the shared connection, the key read-back and the template file.
#include "Fixture.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <list>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace veskdb_test;

namespace {

// True while the connection opened by DbInit is still open. The test removes the file first: an
// open connection keeps reading it, a closed one cannot reconnect because nothing is created.
bool StillOpen()
{
    int id = -1;
    return VeskDb::DbGetIdentity(&id) == 0;
}

}  // namespace

TEST(Connection, UsersAreCountedAndForceClosesAtAnyCount)
{
    TempDir dir;
    BuildDatabase(dir.File("vesk.data"));
    ASSERT_EQ(VeskDb::DbInit(dir.Path()), 0);
    ASSERT_EQ(VeskDb::DbInit(dir.Path()), 0);
    std::filesystem::remove(dir.File("vesk.data"));

    EXPECT_EQ(VeskDb::DbShutdown(false), 0);
    EXPECT_TRUE(StillOpen());
    EXPECT_EQ(VeskDb::DbShutdown(false), 0);
    EXPECT_FALSE(StillOpen());
    EXPECT_FALSE(FileExists(dir.File("vesk.data")));
    EXPECT_EQ(VeskDb::DbShutdown(false), 0);  // at count 0 nothing happens

    BuildDatabase(dir.File("vesk.data"));
    for (int i = 0; i < 3; ++i) ASSERT_EQ(VeskDb::DbInit(dir.Path()), 0);
    std::filesystem::remove(dir.File("vesk.data"));
    EXPECT_EQ(VeskDb::DbShutdown(true), 0);
    EXPECT_FALSE(StillOpen());
    VeskDb::DbShutdown(true);
}

TEST(Connection, AnOpenConnectionKeepsItsFileUntilItIsClosed)
{
    // Two database files told apart by their schema version row.
    TempDir first;
    TempDir second;
    BuildDatabase(first.File("vesk.data"));
    BuildDatabase(second.File("vesk.data"));
    ExecSql(second.File("vesk.data"), "update DbInfo set Version = 999");
    auto version = [] {
        std::list<VeskDb::DbInfo> rows;
        return VeskDb::DbGetDbInfoList(&rows) == 0 && rows.size() == 1 ? rows.front().Version : -1;
    };

    ASSERT_EQ(VeskDb::DbInit(first.Path()), 0);
    ASSERT_EQ(VeskDb::DbInit(second.Path()), 0);  // counted, but the open connection stays
    EXPECT_EQ(version(), 200);
    EXPECT_EQ(VeskDb::DbShutdown(false), 0);
    EXPECT_EQ(version(), 200);
    EXPECT_EQ(VeskDb::DbShutdown(false), 0);  // closed; the last folder given is kept
    EXPECT_EQ(version(), 999);

    // Opened by a table function the count is 0: a shutdown without force leaves it open.
    std::filesystem::remove(second.File("vesk.data"));
    EXPECT_EQ(VeskDb::DbShutdown(false), 0);
    EXPECT_EQ(version(), 999);
    EXPECT_EQ(VeskDb::DbShutdown(true), 0);
    EXPECT_EQ(version(), -1);
    VeskDb::DbShutdown(true);
}

TEST(Connection, StatementsKeptPreparedReadTheFileOfTheConnectionNow)
{
    // Two files with the same keys and other values; the reads by key and by owner are the ones
    // whose statements stay prepared on the connection.
    TempDir first;
    TempDir second;
    const std::pair<const TempDir*, const char*> files[] = {{&first, "first"}, {&second, "second"}};
    for (const auto& [dir, name] : files) {
        BuildDatabase(dir->File("vesk.data"));
        ExecSql(dir->File("vesk.data"), std::string("insert into Font (PK_Id, FaceName) values (900, '") + name +
                                            "'); insert into Setpoint (FK_ProfileId, SequenceNumber) values (3, " +
                                            (dir == &first ? "1" : "2") + ")");
    }
    auto face = [] {
        VeskDb::Font font;
        return VeskDb::DbGetFont(&font, 900) == 0 ? font.FaceName : std::string("failed");
    };
    auto sequence = [] {
        std::list<VeskDb::Setpoint> rows;
        return VeskDb::DbGetSetpointList(&rows, 3) == 0 && rows.size() == 1 ? rows.front().SequenceNumber : -1;
    };

    ASSERT_EQ(VeskDb::DbInit(first.Path()), 0);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(face(), "first");
        EXPECT_EQ(sequence(), 1);
    }
    EXPECT_EQ(VeskDb::DbShutdown(true), 0);
    ASSERT_EQ(VeskDb::DbInit(second.Path()), 0);
    EXPECT_EQ(face(), "second");
    EXPECT_EQ(sequence(), 2);
    // Another program's change shows on the next read through the kept statement.
    ExecSql(second.File("vesk.data"), "update Font set FaceName = 'changed' where PK_Id = 900");
    EXPECT_EQ(face(), "changed");
    // A busy time-out set while idle reconnects; the kept statements go with the old connection.
    VeskDb::DbSetBusyTimeout(1000);
    EXPECT_EQ(face(), "changed");
    EXPECT_EQ(sequence(), 2);
    VeskDb::DbSetBusyTimeout(-1);
    VeskDb::DbShutdown(true);
}

TEST(Connection, MissingFileGives8AndCreatesNothing)
{
    TempDir dir;
    EXPECT_EQ(VeskDb::DbInit(dir.Path()), 8);
    EXPECT_FALSE(FileExists(dir.File("vesk.data")));
    // A later table function retries with the same folder and fails the same way.
    std::list<VeskDb::DbInfo> rows;
    EXPECT_EQ(VeskDb::DbGetDbInfoList(&rows), 8);
    EXPECT_FALSE(FileExists(dir.File("vesk.data")));
    EXPECT_TRUE(rows.empty());
    VeskDb::DbShutdown(true);
}

TEST(Connection, NullIdentityPointerGives4WithoutConnecting)
{
    VeskDb::DbShutdown(true);
    EXPECT_EQ(VeskDb::DbGetIdentity(nullptr), 4);
}

TEST(Connection, PasswordIsASettingWithTheShippedDefault)
{
    EXPECT_EQ(VeskDb::DbGetPassword(), "kol.mirn");
    TempDir dir;
    BuildDatabase(dir.File("vesk.data"));
    VeskDb::DbSetPassword("other");
    EXPECT_EQ(VeskDb::DbGetPassword(), "other");
    EXPECT_EQ(VeskDb::DbInit(dir.Path()), 0);  // SQLite files carry no password
    VeskDb::DbShutdown(true);
    // A value that would add settings to the connection text is refused.
    VeskDb::DbSetPassword("x;Database=/tmp/elsewhere");
    EXPECT_EQ(VeskDb::DbInit(dir.Path()), 8);
    VeskDb::DbSetPassword("kol.mirn");
    VeskDb::DbShutdown(true);
}

TEST(Connection, TableFunctionReopensWithTheLastFolder)
{
    TempDir dir;
    BuildDatabase(dir.File("vesk.data"));
    ASSERT_EQ(VeskDb::DbInit(dir.Path()), 0);
    VeskDb::DbShutdown(true);
    std::list<VeskDb::DbInfo> rows;
    EXPECT_EQ(VeskDb::DbGetDbInfoList(&rows), 0);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.front().Version, 200);
    VeskDb::DbShutdown(true);
}

TEST(Template, BuiltTemplateOpensWithItsShippedRows)
{
    const std::string tmpl = TemplateFile();
    ASSERT_TRUE(FileExists(tmpl)) << tmpl;
    TempDir dir;
    std::filesystem::copy_file(tmpl, dir.File("vesk.data"));
    ASSERT_EQ(VeskDb::DbInit(dir.Path()), 0);

    std::list<VeskDb::DbInfo> info;
    ASSERT_EQ(VeskDb::DbGetDbInfoList(&info), 0);
    ASSERT_EQ(info.size(), 1u);
    EXPECT_EQ(info.front().Version, 200);

    VeskDb::LastStartData last;
    last.PK_Id = -1;
    ASSERT_EQ(VeskDb::DbGetLastStartData(&last, 1), 0);
    EXPECT_EQ(last.PK_Id, 1);

    VeskDb::PageParam page;
    ASSERT_EQ(VeskDb::DbGetPageParam(&page, 1), 0);
    EXPECT_EQ(page.Width, 210);
    EXPECT_EQ(page.Height, 297);
    EXPECT_EQ(page.MarginLeft, 10);
    EXPECT_EQ(page.MarginRight, 20);
    EXPECT_EQ(page.MarginTop, 5);
    EXPECT_EQ(page.MarginBottom, 5);
    EXPECT_EQ(page.HeaderHeight, 35);
    EXPECT_EQ(page.HeaderBottomMargin, 5);
    EXPECT_EQ(page.FooterHeight, 20);
    EXPECT_EQ(page.ObjSpacing, 5);
    ASSERT_EQ(VeskDb::DbBindPageParam(&page), 0);
    ASSERT_NE(page.PageFormatPtr.Get(), nullptr);
    EXPECT_EQ(page.PageFormatPtr.Get()->Name, "A4");
    EXPECT_EQ(page.PageFormatPtr.Get()->Orientation, 1);

    // One page geometry per page format, upright for portrait (1) and on its side for landscape (2).
    std::list<VeskDb::PageFormat> formats;
    std::list<VeskDb::PageParam> pages;
    ASSERT_EQ(VeskDb::DbGetPageFormatList(&formats), 0);
    ASSERT_EQ(VeskDb::DbGetPageParamList(&pages), 0);
    EXPECT_FALSE(formats.empty());
    for (const auto& format : formats) {
        int geometries = 0;
        for (const auto& p : pages) {
            if (p.REF_PageFormatId != format.PK_Id) continue;
            ++geometries;
            EXPECT_EQ(p.Width < p.Height, format.Orientation == 1) << format.Name << " " << format.Orientation;
        }
        EXPECT_EQ(geometries, 1) << format.Name << " " << format.Orientation;
    }
    EXPECT_EQ(pages.size(), formats.size());

    std::list<VeskDb::ConfigParam> params;
    ASSERT_EQ(VeskDb::DbGetConfigParamList(&params), 0);
    std::set<std::string> vesk;
    for (const auto& p : params)
        if (p.ModuleName == "Vesk") vesk.insert(p.ParamName + "=" + p.ParamValue);
    EXPECT_EQ(vesk, (std::set<std::string>{"MaxPrintEvery=60", "MaxSurveyDuration=3", "PortCommandServer=10800",
                                             "ProfileStorePeers="}));

    // One settings row, so that storing the settings (an update of every row) finds it.
    std::list<VeskDb::CentralDbInfo> central;
    ASSERT_EQ(VeskDb::DbGetCentralDbInfoList(&central), 0);
    EXPECT_EQ(central.size(), 1u);
    VeskDb::CentralDbInfo settings;
    settings.HostAddress = "server";
    EXPECT_EQ(VeskDb::DbSetCentralDbInfo(&settings), 0);

    std::list<VeskDb::TemperatureUnit> units;
    ASSERT_EQ(VeskDb::DbGetTemperatureUnitList(&units), 0);
    std::vector<std::string> unitTexts;
    for (const auto& u : units) unitTexts.push_back(u.Value);
    EXPECT_EQ(unitTexts, (std::vector<std::string>{"\xC2\xB0" "C", "\xC2\xB0" "F"}));

    std::list<VeskDb::DateFormat> dates;
    std::list<VeskDb::TimeFormat> times;
    std::list<VeskDb::InstrumentType> types;
    std::list<VeskDb::Font> fonts;
    EXPECT_EQ(VeskDb::DbGetDateFormatList(&dates), 0);
    EXPECT_EQ(VeskDb::DbGetTimeFormatList(&times), 0);
    EXPECT_EQ(VeskDb::DbGetInstrumentTypeList(&types), 0);
    EXPECT_EQ(VeskDb::DbGetFontList(&fonts), 0);
    EXPECT_FALSE(dates.empty());
    EXPECT_FALSE(times.empty());
    EXPECT_FALSE(types.empty());
    EXPECT_FALSE(fonts.empty());
    VeskDb::DbShutdown(true);
}

// The library writes an empty text as NULL, and a look-up by an empty text binds NULL, which
// never finds ''. The configuration rows the template ships keep to the same rule.
TEST(Template, ConfigurationRowsShipEmptyTextsAsNull)
{
    const std::string tmpl = TemplateFile();
    ASSERT_TRUE(FileExists(tmpl)) << tmpl;
    for (const char* table : {"CentralDbInfo", "ConfigParam", "DateFormat", "DbInfo", "Font", "InstrumentType",
                              "LastStartData", "PageFormat", "PageParam", "TemperatureUnit", "TimeFormat"}) {
        const std::string columns = QueryText(
            tmpl, std::string("select group_concat(name) from pragma_table_info('") + table + "') where type = 'TEXT'");
        std::size_t from = 0;
        while (from < columns.size()) {
            const std::size_t comma = std::min(columns.find(',', from), columns.size());
            const std::string column = columns.substr(from, comma - from);
            from = comma + 1;
            EXPECT_EQ(QueryInt(tmpl, std::string("select count(*) from ") + table + " where \"" + column + "\" = ''"), 0)
                << table << "." << column;
        }
    }
    EXPECT_EQ(QueryInt(tmpl, "select count(*) from ConfigParam where ParamName = 'ProfileStorePeers' and "
                             "ParamValue is null"),
              1);
}

TEST_F(DbTest, TwoThreadsInsertingAtOnceEachGetTheirOwnKey)
{
    constexpr int kThreads = 4;
    constexpr int kRows = 50;
    // On a loaded machine an insert can wait past the default bound; that answer is another test's.
    const BusyTimeout takingTurns(kTakingTurnsMs);
    std::vector<std::vector<std::pair<int, std::string>>> got(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &got] {
            for (int i = 0; i < kRows; ++i) {
                VeskDb::Engineer e;
                e.FK_ProfileId = t;
                e.Name = "thread " + std::to_string(t) + " row " + std::to_string(i);
                if (VeskDb::DbAddEngineer(&e) == 0) got[t].emplace_back(e.PK_Id, e.Name);
            }
        });
    }
    for (auto& th : threads) th.join();
    std::set<int> keys;
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(got[t].size(), static_cast<std::size_t>(kRows));
        for (const auto& [key, name] : got[t]) {
            keys.insert(key);
            VeskDb::Engineer back;
            ASSERT_EQ(VeskDb::DbGetEngineer(&back, key), 0);
            EXPECT_EQ(back.Name, name) << "key " << key;
        }
    }
    EXPECT_EQ(keys.size(), static_cast<std::size_t>(kThreads * kRows));
}
