// The history-file SQL layer over writer-made folders: opening, tables, values beside the direct
// history plug-in, batches, availability, browsing, and folders that change or cannot be read.
#include "QuvoSqlInternal.h"
#include "program_folder.h"
#include "quvo_folder.h"
#include "quvosql/QuvoSql.h"

#include "brauvik/QuvoBrowser.h"
#include "platform/scoped_env.h"
#include "platform/systemtime.h"
#include "brauvik/QuvoProvider.h"
#include "ixorplugincreator/IxorPluginCreator.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <string>

using namespace quvotest;

namespace {

// Initialised before main runs, so the program folder is set up before a test creates a plug-in.
// The result is kept because a failure here can't be asserted; the fixture's SetUp and the tests
// that make their own folders check it first.
const bool gFolders = quvotest::UseProgramFolder(VESK_BIN_DIR);

// Seconds in an hour, which is also a sample count for the groups that record one sample a second:
// 4 * kHour + 1 samples run from 08:00:00 to 12:00:00 with both ends included.
constexpr int kHour = 3600;
// The library names are named arrays and not literals because they serve as template arguments
// below, and a string literal can't be one.
constexpr char kHistory[] = "ixorbrauvik_history.dll";
constexpr char kBrowser[] = "ixorbrauvik_browser.dll";
constexpr char kDirect[] = "ixor_quvo_direct_history.dll";

SYSTEMTIME Day(int hour, int minute = 0, int second = 0)
{
    return At(2024, 3, 5, hour, minute, second);
}

// Goes through a millisecond count so that the seconds carry into minutes and hours: 7203 gives
// 10:00:03. For a group with one sample a second, AfterEight(k) is the time of sample k, counted
// from 0.
SYSTEMTIME AfterEight(int seconds)
{
    return *platform::FromMillis1601(platform::ToMillis1601(Day(8)) + std::int64_t{seconds} * 1000);
}

GroupSpec Spec(std::uint32_t instrument, std::uint32_t group, std::u16string area, std::u16string name, int count)
{
    GroupSpec spec;
    spec.instrument = instrument;
    spec.group = group;
    spec.instrumentName = std::move(area);
    spec.groupName = std::move(name);
    // The start lies one interval before 08:00, because the first sample comes one interval after
    // it. Sample 0 therefore falls exactly on 08:00:00. A caller that changes the interval
    // afterwards must work out startTicks again.
    spec.startTicks = TicksAfterNewYear(spec, Day(8)) - spec.interval;
    spec.samplesPerFile = count;
    return spec;
}

// Hands the object back through the same library that created it. The file name is part of the
// type, so a plug-in from one library can't be moved into a pointer that would release it through
// another.
template <const char* File>
struct Deleter {
    void operator()(IxorPlugin* p) const { IxorPluginCreator::DestroyObject(File, p); }
};
template <const char* File>
using Plugin = std::unique_ptr<IxorPlugin, Deleter<File>>;

// A gtest ASSERT can't be used in a function that returns a value, so a failed creation is
// recorded and the object is returned as it is. A null then passes through the caller's
// dynamic_cast as null and stops the test at its ASSERT_NE.
template <const char* File>
Plugin<File> Create()
{
    IxorPlugin* object = nullptr;
    EXPECT_EQ(IxorPluginCreator::CreateObject(File, &object), 0);
    return Plugin<File>(object);
}

// Collects the first column of the result, whose index is 1, not 0. A database null becomes the
// text "NULL", so it shows up in a comparison and isn't mistaken for an empty string. An SqlError
// passes through to the caller.
std::vector<std::string> Column(brauvik::SqlConnection& db, const std::string& sql,
                                const std::vector<brauvik::QueryParam>& params = {})
{
    std::vector<std::string> out;
    auto rows = db.Query(sql, params);
    while (rows->Next()) out.push_back(rows->Text(1).value_or("NULL"));
    return out;
}

// The tests of this fixture share one folder, written once for the suite because the long groups
// hold thousands of samples. They must leave the files unchanged; a test that rewrites or damages
// a file makes its own ScratchFolder.
class QuvoSqlLayer : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder_ = new ScratchFolder();
        // "Plant 1" and "Plant": the area list holds both, and one is the start of the other.
        main_ = new GroupSpec(Spec(3, 1, u"Plant 1", u"Oven A", 4 * kHour + 1));
        // The middle point has no name on purpose: the layer lists it as "Point 5" and the direct
        // plug-in as "Point(5)". The first number is the point number, while the value and status
        // functions get the position in this list, so TC 4 is number 12 but position 2.
        main_->points = {{1, u"TC 1"}, {5, u""}, {12, u"TC 4"}};
        // Touches TC 4 alone. Samples whose number ends in 3 get status 16, which is read as good,
        // and those ending in 7 get status 1, which is left out, so one sample in ten is missing
        // from its readings.
        main_->status = [](int k, std::size_t p) -> std::uint8_t {
            if (p != 2) return 0;
            return k % 10 == 3 ? 16 : k % 10 == 7 ? 1 : 0;
        };
        // The first number is the sample at which the entry falls. The second tells its kind: 0
        // starts a batch, 1 ends it, 2 names a phase. Lot A has two ends, at 200 and 250, and Lot
        // B has none, so both special cases can be checked.
        main_->batches = {{100, 0, u"Lot A "}, {150, 2, u"Soak"}, {200, 1, u""}, {250, 1, u""}, {300, 0, u"Lot B"}};
        WriteGroup(folder_->Path(), *main_);

        // Kiln repeats the point name and number of Oven A's TC 4 but has values from 500 upwards,
        // so a read that mixes up the two groups gives wrong values. Its samples run from 08:00:00
        // to 10:00:00.
        GroupSpec kiln = Spec(4, 1, u"Plant", u"Kiln", 2 * kHour + 1);
        kiln.points = {{12, u"TC 4"}};
        kiln.value = [](int k, std::size_t) { return 500.0 + k; };
        WriteGroup(folder_->Path(), kiln);

        // An hour ahead of its history time, in two files.
        GroupSpec zoned = Spec(5, 2, u"Zoned", u"Line", kHour);
        zoned.files = 2;
        // One hour in milliseconds; the clock test expects this same number back as the group's
        // recording clock.
        zoned.zoneOffsetMs = 3600000;
        zoned.points = {{7, u"TC 7"}};
        WriteGroup(folder_->Path(), zoned);

        // Two seconds between the first two samples, one second after.
        GroupSpec spaced = Spec(6, 1, u"Spaced", u"Group", 20);
        // Ticks are tenths of a second, so 20 is two seconds. The gap belongs before sample 1:
        // sample 0 is at 08:00:00, sample 1 at 08:00:02, and the last of the 20 at 08:00:20.
        spaced.intervalBefore = [](int k) -> std::uint64_t { return k == 1 ? 20 : 10; };
        WriteGroup(folder_->Path(), spaced);

        // Half-second samples: times with milliseconds.
        GroupSpec halves = Spec(7, 1, u"Halves", u"Group", 10);
        halves.interval = 5;
        // Spec() took off the former, longer interval. With five ticks between samples the start
        // has to be worked out again, or sample 0 would not fall on 08:00:00.
        halves.startTicks = TicksAfterNewYear(halves, Day(8)) - halves.interval;
        WriteGroup(folder_->Path(), halves);
    }
    static void TearDownTestSuite()
    {
        delete main_;
        delete folder_;
    }

    // A fatal failure in SetUp makes gtest skip the test body, so no test of this fixture runs
    // without its program folder.
    void SetUp() override { ASSERT_TRUE(gFolders); }

    std::unique_ptr<brauvik::SqlConnection> OpenFolder(const std::string& folder)
    {
        auto result = quvosql::Open(quvosql::ConnectionText(folder));
        EXPECT_EQ(result.code, 0);
        return std::move(result.connection);
    }

    // The caller's variable owns the plug-in and the returned pointer merely borrows it, so the
    // variable must outlive the pointer. Null comes back if the object lacks the interface. A
    // failed Connect is recorded as a failure, but the pointer is still returned.
    HdaClient* Connected(Plugin<kHistory>& plugin)
    {
        plugin = Create<kHistory>();
        auto* hda = dynamic_cast<HdaClient*>(plugin.get());
        EXPECT_NE(hda, nullptr);
        if (hda != nullptr) {
            EXPECT_EQ(hda->Connect(("T=1;P=" + folder_->Path() + ";").c_str()), 0);
        }
        return hda;
    }

    static ScratchFolder* folder_;
    static GroupSpec* main_;
};

ScratchFolder* QuvoSqlLayer::folder_ = nullptr;
GroupSpec* QuvoSqlLayer::main_ = nullptr;

}  // namespace

TEST(QuvoSqlText, ConnectionTextsTopAndTimeTexts)
{
    // The folder sits between "Dbq=," and ",1,1;". The table below reads it back by that frame.
    EXPECT_EQ(quvosql::ConnectionText("C:\\Hist"), "Driver={Ferrotrace ODBC Driver};Dbq=,C:\\Hist,1,1;");
    struct Folder {
        const char* text;
        const char* folder;  // null: no folder
    };
    // The second row shows that the folder runs up to the closing ",1,1;" and does not stop at a
    // semicolon or comma of its own. An empty folder, a text without the frame and another
    // driver's text give no folder.
    const Folder folders[] = {
        {"Driver={Ferrotrace ODBC Driver};Dbq=,/srv/hist,1,1;", "/srv/hist"},
        {"Driver={Ferrotrace ODBC Driver};Dbq=,/srv/a;b,c,1,1;", "/srv/a;b,c"},
        {"Driver={Ferrotrace ODBC Driver};Dbq=,,1,1;", nullptr},
        {"Driver={Ferrotrace ODBC Driver};Dbq=/srv/hist;", nullptr},
        {"Driver=SQLite3;Database=/srv/hist;", nullptr},
    };
    for (const Folder& f : folders) {
        const auto folder = quvosql::FolderOfConnectionText(f.text);
        if (f.folder == nullptr) {
            EXPECT_FALSE(folder) << f.text;
        } else {
            // With value_or a missing folder shows up as a failed comparison against "none", where
            // reading an empty optional would be undefined.
            EXPECT_EQ(folder.value_or("none"), f.folder) << f.text;
        }
    }

    struct Rewrite {
        const char* in;
        const char* out;
    };
    // TOP and its number are cut out while the blanks on both sides stay, hence the two spaces
    // after SELECT. LIMIT goes before trailing blanks or a closing semicolon. The last four rows
    // must come back untouched: TOP inside quotes or brackets, TOP without a number, and a longer
    // word that starts with it.
    const Rewrite rewrites[] = {
        {"SELECT TOP 2 Time, Value FROM HistValuesData ORDER BY Time Asc ",
         "SELECT  Time, Value FROM HistValuesData ORDER BY Time Asc LIMIT 2 "},
        {"select distinct top 10 AreaName from Areas;", "select distinct  AreaName from Areas LIMIT 10;"},
        {"SELECT Time FROM HistValuesData WHERE Descriptor='TOP 2'", "SELECT Time FROM HistValuesData WHERE Descriptor='TOP 2'"},
        {"SELECT [TOP] FROM t", "SELECT [TOP] FROM t"},
        {"SELECT TOP x FROM t", "SELECT TOP x FROM t"},
        {"SELECT TOPS FROM t", "SELECT TOPS FROM t"},
    };
    for (const Rewrite& r : rewrites) EXPECT_EQ(quvosql::RewriteTop(r.in), r.out) << r.in;

    const std::int64_t t = platform::ToMillis1601(Day(10, 0, 5));
    EXPECT_EQ(quvosql::TimeText(t), "2024-03-05 10:00:05");
    // Milliseconds are written with three digits, and left out altogether on a full second, as in
    // the line above.
    EXPECT_EQ(quvosql::TimeText(t + 5), "2024-03-05 10:00:05.005");
    EXPECT_EQ(quvosql::ParseTimeText("2024-03-05 10:00:05.005"), t + 5);
    // The digits after the point are a decimal fraction, not a count of milliseconds: ".5" is 500
    // ms while ".005" is 5 ms.
    EXPECT_EQ(quvosql::ParseTimeText("2024-03-05 10:00:05.5"), t + 500);
    EXPECT_EQ(quvosql::ParseTimeText("2024-03-05 10:00:05"), t);
    // In turn: nothing, a date without a time, a thirteenth month, a point with no digits after
    // it, and a stray character at the end. The whole text has to fit the pattern.
    for (const char* bad : {"", "2024-03-05", "2024-13-05 10:00:05", "2024-03-05 10:00:05.", "2024-03-05 10:00:05x"})
        EXPECT_FALSE(quvosql::ParseTimeText(bad)) << bad;
    // The texts sort as the times do.
    EXPECT_LT(quvosql::TimeText(t), quvosql::TimeText(t + 1));
    // Here "10:00:05.999" is compared with "10:00:06", so the seconds decide before the missing
    // fraction matters. In the line above, the shorter text is the start of the longer one and
    // therefore sorts first.
    EXPECT_LT(quvosql::TimeText(t + 999), quvosql::TimeText(t + 1000));
}

TEST_F(QuvoSqlLayer, AWriterMadeFolderOpensWithItsAreasGroupsAndPoints)
{
    auto db = OpenFolder(folder_->Path());
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(Column(*db, "SELECT AreaName FROM Areas ORDER BY AreaName"),
              (std::vector<std::string>{"Halves", "Plant", "Plant 1", "Spaced", "Zoned"}));
    // Points hang on groups through GroupPoints, so two joins are needed. The order is by point
    // number (1, 5, 12), and the unnamed point gets the text "Point 5".
    EXPECT_EQ(Column(*db,
                     "SELECT Points.Descriptor FROM Groups JOIN GroupPoints ON Groups.GroupId = GroupPoints.GroupId "
                     "JOIN Points ON GroupPoints.PointId = Points.PointId WHERE Groups.GroupName=? ORDER BY PointNumber",
                     {std::string("Oven A")}),
              (std::vector<std::string>{"TC 1", "Point 5", "TC 4"}));
    // Values are bound: a quote in a name is just a character of it.
    EXPECT_TRUE(Column(*db, "SELECT AreaName FROM Areas WHERE AreaName=?", {std::string("x' OR '1'='1")}).empty());
    // One statement per query, and nothing changes the tables.
    EXPECT_THROW(db->Query("SELECT 1; DELETE FROM Areas"), brauvik::SqlError);
    // The statement is also stepped with Next(), so the check holds whether the refusal comes when
    // the query is made or when it runs.
    EXPECT_THROW(db->Query("DELETE FROM Areas")->Next(), brauvik::SqlError);
    EXPECT_EQ(Column(*db, "SELECT COUNT(*) FROM Areas"), std::vector<std::string>{"5"});

    auto provider = brauvik::MakeQuvoDataProvider();
    ASSERT_EQ(provider->Attach(folder_->Path()), 0);
    EXPECT_TRUE(provider->CanOpen(folder_->Path()));
    // Both texts start with a marker, so a call that returned 0 without filling them would fail
    // the comparisons below.
    std::string area = "unchanged", group = "unchanged";
    ASSERT_EQ(provider->SplitAreaGroup("Plant 1:Oven A", area, group), 0);
    EXPECT_EQ(area, "Plant 1");
    EXPECT_EQ(group, "Oven A");
    // Bounds of 0 ms (not set) build no query.
    brauvik::TagReadRequest request;
    request.table = "Plant 1:Oven A";
    request.column = "TC 4";
    EXPECT_EQ(provider->ReadValues(request), 3);
    // One bound is set now and the start is still 0, which must be refused with the same code as
    // two unset bounds.
    request.toMs = 1000;
    EXPECT_EQ(provider->ReadValues(request), 3);
    EXPECT_TRUE(request.records.empty());
}

TEST_F(QuvoSqlLayer, ValuesEqualThoseOfTheDirectHistoryPlugin)
{
    // The layer finds a tag by names alone; the direct plug-in's tag also carries the instrument,
    // group and point numbers in brackets. The atLeast floor keeps two equally empty results from
    // passing as equal.
    struct Case {
        std::string layerTag, directTag;
        SYSTEMTIME from, to;
        std::size_t atLeast;
    };
    // The floors follow from the groups. TC 4 keeps nine in ten of about 3600 samples, some 3240,
    // which is above 2800. TC 1's period is wider than its data, so the whole recording comes
    // back. Kiln stops at 10:00:00, leaving 3601 samples from 09:00:00. Point 5 needs 6 readings,
    // so the sample at the end of the period counts.
    const Case cases[] = {
        {"Plant 1:Oven A.TC 4", "Plant 1(3):Oven A(1):TC 4(12)", Day(10), Day(11), 2800},  // statuses 0 and 16 kept
        {"Plant 1:Oven A.TC 1", "Plant 1(3):Oven A(1):TC 1(1)", Day(7), Day(13), 4 * kHour},
        {"Plant 1:Oven A.Point 5", "Plant 1(3):Oven A(1):Point(5)", Day(9, 59, 58), Day(10, 0, 3), 6},
        {"Plant:Kiln.TC 4", "Plant(4):Kiln(1):TC 4(12)", Day(9), Day(12), 3601},
        {"Zoned:Line.TC 7", "Zoned(5):Line(2):TC 7(7)", Day(9, 30), Day(10, 30), 1800},  // across its two files
    };
    // The layer's times are its groups' clock times as text; neither it nor the direct plug-in
    // lets the PC's zone move them. Both must come out the same in any zone.
    for (const char* zone : {"UTC", "Europe/Berlin", "America/New_York"}) {
        // Set before the plug-ins are created and declared first, so it is undone last: both
        // plug-ins live entirely within one zone.
        const platform::ScopedEnv tz("TZ", zone);
        Plugin<kHistory> plugin;
        HdaClient* hda = Connected(plugin);
        ASSERT_NE(hda, nullptr);
        Plugin<kDirect> directPlugin = Create<kDirect>();
        auto* direct = dynamic_cast<HdaClient*>(directPlugin.get());
        ASSERT_NE(direct, nullptr);
        ASSERT_EQ(direct->Connect(("T=1;P=" + folder_->Path() + ";").c_str()), 0);
        for (const Case& c : cases) {
            // A tag has to be pre-read over the period before GetTagValues can hand out its
            // values.
            ASSERT_EQ(hda->PrecacheTagValues(c.layerTag, &c.from, &c.to), 0) << c.layerTag;
            ASSERT_EQ(direct->PrecacheTagValues(c.directTag, &c.from, &c.to), 0) << c.directTag;
            std::vector<HdaClient::DataValue> layer, expected;
            ASSERT_EQ(hda->GetTagValues(c.layerTag, &c.from, &c.to, &layer), 0);
            ASSERT_EQ(direct->GetTagValues(c.directTag, &c.from, &c.to, &expected), 0);
            // Fatal, because the loop below indexes both lists by the same i.
            ASSERT_EQ(layer.size(), expected.size()) << c.layerTag << " " << zone;
            EXPECT_GE(layer.size(), c.atLeast) << c.layerTag;
            for (std::size_t i = 0; i < layer.size(); ++i) {
                EXPECT_EQ(layer[i].Time, expected[i].Time) << c.layerTag << " " << i << " " << zone;
                EXPECT_EQ(layer[i].Value, expected[i].Value) << c.layerTag << " " << i;
            }
        }
    }
    Plugin<kHistory> plugin;
    HdaClient* hda = Connected(plugin);
    ASSERT_NE(hda, nullptr);
    const SYSTEMTIME wide = Day(0), wideEnd = Day(23);
    ASSERT_EQ(hda->PrecacheTagValues("Plant 1:Oven A.TC 4", &wide, &wideEnd), 0);
    // A status 1 sample is no sample; 16 is a good one.
    std::vector<HdaClient::DataValue> two;
    // From 10:00:03 to 10:00:07, five samples with both ends counted. Sample 7203 has status 16
    // and stays, 7207 has status 1 and goes, so 7203 to 7206 remain.
    const SYSTEMTIME from = AfterEight(7203), to = AfterEight(7207);
    ASSERT_EQ(hda->GetTagValues("Plant 1:Oven A.TC 4", &from, &to, &two), 0);
    ASSERT_EQ(two.size(), 4U);
    // The second argument is the point's position in the group's list, 2 for TC 4, not its point
    // number 12.
    EXPECT_EQ(two[0].Value, main_->value(7203, 2));
    EXPECT_EQ(two[3].Value, main_->value(7206, 2));
    // The layer tells each sample's history time too: the plug-in lends the instants the direct
    // plug-in lends.
    auto* instants = dynamic_cast<HdaInstantView*>(plugin.get());
    // HdaInstantView is a second interface of the same object, reached by a cast from the owning
    // pointer.
    ASSERT_NE(instants, nullptr);
    Plugin<kDirect> directPlugin = Create<kDirect>();
    auto* direct = dynamic_cast<HdaClient*>(directPlugin.get());
    auto* directInstants = dynamic_cast<HdaInstantView*>(directPlugin.get());
    ASSERT_NE(direct, nullptr);
    ASSERT_NE(directInstants, nullptr);
    ASSERT_EQ(direct->Connect(("T=1;P=" + folder_->Path() + ";").c_str()), 0);
    ASSERT_EQ(direct->PrecacheTagValues("Plant 1(3):Oven A(1):TC 4(12)", &wide, &wideEnd), 0);
    // The spans are lent by the plug-ins, so both plug-ins must stay alive while the loop below
    // reads them.
    HdaSampleSpan span, expected;
    ASSERT_EQ(instants->ViewTagInstants("Plant 1:Oven A.TC 4", 0, std::numeric_limits<std::int64_t>::max(), &span), 0);
    ASSERT_EQ(directInstants->ViewTagInstants("Plant 1(3):Oven A(1):TC 4(12)", 0,
                                              std::numeric_limits<std::int64_t>::max(), &expected), 0);
    ASSERT_EQ(span.Count, expected.Count);
    EXPECT_GE(span.Count, 2800U);
    for (std::size_t i = 0; i < span.Count; ++i) {
        ASSERT_EQ(span.Times[i], expected.Times[i]) << i;
        ASSERT_EQ(span.Values[i], expected.Values[i]) << i;
    }
}

// The clock a group's history files tell is handed over as the direct plug-in hands it over: of a
// pre-read tag, and of the group whose data span or batches were read last.
TEST_F(QuvoSqlLayer, HandsOverTheClockOfTheGroupAsTheDirectPluginDoes)
{
    Plugin<kHistory> plugin;
    HdaClient* hda = Connected(plugin);
    ASSERT_NE(hda, nullptr);
    auto* clocks = dynamic_cast<HdaRecordingClock*>(plugin.get());
    ASSERT_NE(clocks, nullptr);
    Plugin<kDirect> directPlugin = Create<kDirect>();
    auto* direct = dynamic_cast<HdaClient*>(directPlugin.get());
    auto* directClocks = dynamic_cast<HdaRecordingClock*>(directPlugin.get());
    ASSERT_NE(directClocks, nullptr);
    ASSERT_EQ(direct->Connect(("T=1;P=" + folder_->Path() + ";").c_str()), 0);
    const std::int64_t from = platform::ToMillis1601(Day(0)), to = platform::ToMillis1601(Day(23));
    platform::RecordingClock clock, expected;
    // An empty tag asks for the clock of the group read last, and at this point there is no such
    // group.
    EXPECT_FALSE(clocks->GetRecordingClock("", from, to, &clock)) << "nothing read yet";
    // The two clocks to be expected: a single offset of 0 ms, and a single offset of one hour.
    const platform::RecordingClock utc{{}, {0}}, ahead{{}, {3600000}};

    HdaClient::AvailabilityInfo info;
    ASSERT_EQ(hda->GetDataAvailabilityInfoByInstrumentGroup("Zoned", "Line", &info), 0);
    ASSERT_TRUE(clocks->GetRecordingClock("", from, to, &clock));
    EXPECT_EQ(clock, ahead);
    std::vector<HdaClient::BatchData> batches;
    // The call is made for its effect on the clock: reading the batches of Plant 1 makes it the
    // last group read, in place of Zoned.
    hda->GetBatchList("Plant 1", "Oven A", &batches);
    ASSERT_TRUE(clocks->GetRecordingClock("", from, to, &clock));
    EXPECT_EQ(clock, utc);

    const SYSTEMTIME first = Day(9, 30), last = Day(10, 30);
    ASSERT_EQ(hda->PrecacheTagValues("Zoned:Line.TC 7", &first, &last), 0);
    ASSERT_EQ(direct->PrecacheTagValues("Zoned(5):Line(2):TC 7(7)", &first, &last), 0);
    ASSERT_TRUE(clocks->GetRecordingClock("Zoned:Line.TC 7", from, to, &clock));
    ASSERT_TRUE(directClocks->GetRecordingClock("Zoned(5):Line(2):TC 7(7)", from, to, &expected));
    EXPECT_EQ(clock, expected);
    // Checked against the known hour as well, since two plug-ins that are wrong in the same way
    // would still agree with each other.
    EXPECT_EQ(clock, ahead);
    EXPECT_FALSE(clocks->GetRecordingClock("Zoned:Line.TC 1", from, to, &clock)) << "a tag not pre-read";
}

TEST_F(QuvoSqlLayer, QueriesReadOnlyWhatTheyNeedAndRunSideBySide)
{
    auto db = OpenFolder(folder_->Path());
    ASSERT_NE(db, nullptr);
    const std::vector<brauvik::QueryParam> tc4{std::string("Plant 1"), std::string("Oven A"), std::string("TC 4")};
    // The three placeholders take the values of tc4 in this order. Status=0 is stricter than the
    // plug-in's own reading, which also keeps status 16.
    const std::string where = " FROM HistValuesData WHERE AreaName=? AND GroupName=? AND Descriptor=? AND Status=0";
    EXPECT_EQ(Column(*db, "SELECT TOP 2 Time" + where + " ORDER BY Time Asc ", tc4),
              (std::vector<std::string>{"2024-03-05 08:00:00", "2024-03-05 08:00:01"}));
    // The last sample has number 14400, which ends in neither 3 nor 7. It has status 0 and is
    // found at 12:00:00.
    EXPECT_EQ(Column(*db, "select max(Time), Value" + where, tc4), std::vector<std::string>{"2024-03-05 12:00:00"});
    EXPECT_EQ(Column(*db, "SELECT Time" + where + " ORDER BY Time DESC LIMIT 1", tc4),
              std::vector<std::string>{"2024-03-05 12:00:00"});
    // Halves has a sample every half second. The one at 08:00:01.500 equals the bound and must
    // stay out, although the bound writes its fraction with one digit where the layer writes
    // three.
    EXPECT_EQ(Column(*db, "SELECT Time FROM HistValuesData WHERE AreaName='Halves' AND Descriptor='TC 1' AND "
                          "Time < '2024-03-05 08:00:01.5' ORDER BY Time"),
              (std::vector<std::string>{"2024-03-05 08:00:00", "2024-03-05 08:00:00.500", "2024-03-05 08:00:01"}));
    // Two readers of the same folder at once, each at its own position.
    EXPECT_EQ(Column(*db,
                     "SELECT COUNT(*) FROM HistValuesData a JOIN HistValuesData b ON a.Time = b.Time WHERE "
                     "a.AreaName='Plant 1' AND a.GroupName='Oven A' AND a.Descriptor='TC 1' AND b.AreaName='Plant' AND "
                     "b.GroupName='Kiln' AND a.Time >= '2024-03-05 09:00:00' AND a.Time < '2024-03-05 09:01:00'"),
              std::vector<std::string>{"60"});
    // Without names the whole folder is one time-ordered table.
    EXPECT_EQ(Column(*db, "SELECT DISTINCT AreaName FROM HistValuesData WHERE Time = '2024-03-05 09:00:00' ORDER BY 1"),
              (std::vector<std::string>{"Plant", "Plant 1", "Zoned"}));
}

TEST_F(QuvoSqlLayer, BatchesAndTheSampleIntervalComeOutAsTheCallersReadThem)
{
    Plugin<kHistory> plugin;
    HdaClient* hda = Connected(plugin);
    ASSERT_NE(hda, nullptr);
    // The list already holds an entry because GetBatchList adds to what is there. The size of 3
    // below is this entry plus two batches, and the results start at index 1.
    std::vector<HdaClient::BatchData> batches{{"earlier", {}, {}}};
    ASSERT_EQ(hda->GetBatchList("Plant 1", "Oven A", &batches), 0);
    ASSERT_EQ(batches.size(), 3U);
    // Batch times are the timestamps' calendar fields (no day of week).
    const auto fields = [](SYSTEMTIME t) {
        t.wDayOfWeek = 0;
        return t;
    };
    EXPECT_EQ(batches[1].Name, "Lot A");  // trailing blanks go when area and group are given
    EXPECT_EQ(batches[1].Start, fields(AfterEight(100)));
    // The ends are at samples 200 and 250, so the batch closes at 08:04:10 and not at 08:03:20.
    EXPECT_EQ(batches[1].End, fields(AfterEight(250)));  // the later of two ends
    EXPECT_EQ(batches[2].Name, "Lot B");
    EXPECT_EQ(batches[2].End, SYSTEMTIME{});  // still running: no end
    batches.clear();
    // Without area and group the batches of the whole folder are listed. Their names then carry
    // "area->group->" in front and keep the trailing blank that is cut off above. The list was
    // cleared first because the call appends.
    ASSERT_EQ(hda->GetBatchList("", "", &batches), 0);
    ASSERT_EQ(batches.size(), 2U);
    EXPECT_EQ(batches[0].Name, "Plant 1->Oven A->Lot A ");

    auto db = OpenFolder(folder_->Path());
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(Column(*db, "SELECT PhaseName FROM Batches ORDER BY BatchId"), (std::vector<std::string>{"Soak", "NULL"}));

    HdaClient::AvailabilityInfo info;
    ASSERT_EQ(hda->GetDataAvailabilityInfoByInstrumentGroup("Spaced", "Group", &info), 0);
    EXPECT_EQ(info.Flags, 1000);  // between the second and the third sample, not the first two
    EXPECT_EQ(info.First, AfterEight(0));
    // Twenty samples end at 20 seconds, not 19, because the first gap is two seconds long: 2 + 18
    // = 20.
    EXPECT_EQ(info.Last, AfterEight(20));
    ASSERT_EQ(hda->GetDataAvailabilityInfoByInstrumentGroup("Plant", "Kiln", &info), 0);
    EXPECT_EQ(info.Last, Day(10));
    // An unknown group is reported as 101, though its area exists.
    EXPECT_EQ(hda->GetDataAvailabilityInfoByInstrumentGroup("Plant", "No group", &info), 101);

    const std::vector<std::string> tags{"Plant:Kiln.TC 4", "Plant 1:Oven A.TC 4"};
    ASSERT_EQ(hda->GetDataAvailabilityInfo(&tags, &info), 0);
    // For several tags the period reaches to the latest sample among them: Kiln ends at 10:00 and
    // Oven A at 12:00.
    EXPECT_EQ(info.Last, Day(12));
    EXPECT_EQ(info.Flags, 1000);

    // The data check reads every tag afresh through the layer: one-second tags pass, a tag the
    // group does not have gets both codes, and the two-second start of Spaced shows in its mean.
    const SYSTEMTIME from = Day(8), to = Day(8, 0, 20);
    // Over these 20 seconds Spaced has 19 gaps with a mean of about 1053 ms, against 1000 ms for
    // the one-second tags. Kiln has one point, TC 4, so TC 9 stands for a tag that isn't there.
    const std::vector<std::string> checked{"Plant 1:Oven A.TC 1", "Plant:Kiln.TC 4", "Plant:Kiln.TC 9",
                                           "Spaced:Group.TC 1"};
    std::vector<HdaClient::TagDataError> errors;
    ASSERT_EQ(hda->DoDataAnalysis(&checked, &from, &to, &errors), 0);
    ASSERT_EQ(errors.size(), 4U);
    EXPECT_EQ(errors[0].Tag, "Plant 1:Oven A.TC 1");  // 20 gaps of 1000 ms against Spaced's 19 (one of 2000)
    EXPECT_EQ(errors[0].Code, 1);
    EXPECT_EQ(errors[1].Tag, "Plant:Kiln.TC 9");
    EXPECT_EQ(errors[1].Code, 2);
    EXPECT_EQ(errors[2].Code, 1);
    EXPECT_EQ(errors[3].Tag, "Spaced:Group.TC 1");
    EXPECT_EQ(errors[3].Code, 1);
}

TEST_F(QuvoSqlLayer, TheBrowserListsAreasGroupsPointsAndTheBatchColumns)
{
    Plugin<kBrowser> plugin = Create<kBrowser>();
    auto* browser = dynamic_cast<IxorDataBrowser*>(plugin.get());
    ASSERT_NE(browser, nullptr);
    ASSERT_EQ(browser->Connect(("T=1;P=" + folder_->Path() + ";").c_str()), 0);
    // Returns the paths as texts, with a slash added to items of kind 1, so one comparison covers
    // both the names and which items can be opened further. The expected return code is 0 unless
    // the caller gives another.
    const auto paths = [&](const std::string& path, int code = 0) {
        std::vector<DataBrowserItem> items;
        EXPECT_EQ(browser->Browse(path, &items), code) << path;
        std::vector<std::string> out;
        for (const auto& i : items) out.push_back(i.Path + (i.Kind == 1 ? "/" : ""));
        return out;
    };
    // The areas come first in name order, followed by the Batches entry, which is no area. The
    // paths grow from "area" to "area:group" to "area:group.point".
    EXPECT_EQ(paths(""), (std::vector<std::string>{"Halves/", "Plant/", "Plant 1/", "Spaced/", "Zoned/", "Batches/"}));
    EXPECT_EQ(paths("Plant 1"), std::vector<std::string>{"Plant 1:Oven A/"});
    EXPECT_EQ(paths("Plant 1:Oven A"),
              (std::vector<std::string>{"Plant 1:Oven A.TC 1", "Plant 1:Oven A.Point 5", "Plant 1:Oven A.TC 4"}));
    const auto columns = paths("Batches");
    ASSERT_EQ(columns.size(), 11U);
    EXPECT_EQ(columns.front(), "Batches.BatchId");
    EXPECT_EQ(columns.back(), "Batches.FieldData2");
    EXPECT_TRUE(paths("Plant 1:O'ven").empty());  // a quote is part of the name, not of the query
    // Every batch column named by the browser can be read as a point.
    auto db = OpenFolder(folder_->Path());
    ASSERT_NE(db, nullptr);
    // A path such as "Batches.BatchId" is also a column name qualified by its table, so it can go
    // into the statement as it is.
    for (const std::string& c : columns) EXPECT_NO_THROW(db->Query("SELECT " + c + " FROM Batches")) << c;
}

TEST(QuvoSqlFolders, AFolderThatGrowsIsSeenAtTheNextOpenAndABadOneGivesItsCode)
{
    ASSERT_TRUE(gFolders);
    ScratchFolder folder;
    GroupSpec spec = Spec(9, 1, u"Grows", u"Group", 60);
    WriteGroup(folder.Path(), spec);
    auto provider = brauvik::MakeQuvoDataProvider();
    provider->Attach(folder.Path());
    SYSTEMTIME first{}, last{};
    int interval = 0;
    ASSERT_EQ(provider->GetGroupAvailability("Grows", "Group", &first, &last, &interval), 0);
    EXPECT_EQ(last, AfterEight(59));
    // The provider stays attached across the rewrite, so the second call has to look at the file
    // again; a remembered result would still end at 08:00:59 and not at 08:01:59.
    spec.samplesPerFile = 120;  // the same file, written longer
    WriteGroup(folder.Path(), spec);
    ASSERT_EQ(provider->GetGroupAvailability("Grows", "Group", &first, &last, &interval), 0);
    EXPECT_EQ(last, AfterEight(119));

    // No such folder, a folder without history files, and one whose only file is damaged.
    ScratchFolder empty;
    ScratchFolder damaged;
    {
        // The block closes the file before a provider looks at the folder, so the text is on disk
        // by then.
        std::FILE* f = std::fopen((damaged / "T_damaged.quvo").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("not a history file", f);
        std::fclose(f);
    }
    for (const std::string& path : {std::string("/no/such/folder"), empty.Path(), damaged.Path()}) {
        auto bad = brauvik::MakeQuvoDataProvider();
        bad->Attach(path);
        brauvik::TagReadRequest request;
        request.table = "Grows:Group";
        request.column = "TC 1";
        // Both bounds are set, one hour apart, so an unset bound can't be what makes the read
        // fail.
        request.fromMs = 1709625600000;
        request.toMs = 1709629200000;
        const int read = bad->ReadValues(request);
        // Either code will do for these three folders; what has to hold for each of them is that
        // no records come back.
        EXPECT_TRUE(read == 3 || read == 101) << path << " " << read;
        EXPECT_TRUE(request.records.empty());
        std::vector<std::string> out;
        const int listed = bad->ListAreas(&out);
        EXPECT_TRUE(listed == 0 || listed == 101) << path;
        std::vector<brauvik::QuvoBatchInfo> batches;
        const int batched = bad->GetBatches("Grows", "Group", &batches);
        EXPECT_TRUE(batched == 0 || batched == 101) << path;
        EXPECT_TRUE(batches.empty());
        // Unlike the lists, where an empty result with 0 is accepted, availability has no empty
        // answer to give and must report 101 for all three folders.
        EXPECT_EQ(bad->GetGroupAvailability("Grows", "Group", &first, &last, &interval), 101) << path;
        // The browser is built on the provider of this round, which is declared earlier and so
        // outlives it.
        brauvik::CQUVOBrowser browser(*bad);
        std::vector<DataBrowserItem> items;
        const int browsed = browser.Browse("Grows", &items);
        EXPECT_TRUE(browsed == 0 || browsed == 2) << path;
        EXPECT_TRUE(items.empty());
    }
    auto missing = brauvik::MakeQuvoDataProvider();
    missing->Attach("/no/such/folder");
    std::vector<std::string> out;
    // The same missing folder gives two codes: a raw text query hands back 2300, while listing the
    // areas reports 101.
    EXPECT_EQ(missing->RunTextQuery("SELECT AreaName FROM Areas", {}, &out), 2300);
    EXPECT_EQ(missing->ListAreas(&out), 101);
    // A text that names no folder is told apart from a folder that can't be opened: 2300 for the
    // first, 101 for the second.
    EXPECT_EQ(quvosql::Open("Driver={Ferrotrace ODBC Driver};Dbq=,,1,1;").code, 2300);
    EXPECT_EQ(quvosql::Open(quvosql::ConnectionText("/no/such/folder")).code, 101);
}

// A history file damaged part-way through the period: the archive plug-in in history-file mode
// fails the read and tells where, rather than keeping the rows before the damage as the whole
// period; a period that ends before the damage reads as before.
TEST(QuvoSqlDamage, AReadStoppedByDamagedDataKeepsNothingAndTellsWhere)
{
    ASSERT_TRUE(gFolders);
    const platform::ScopedEnv tz("TZ", "UTC");
    ScratchFolder folder;
    GroupSpec spec = Spec(3, 1, u"Plant 1", u"Oven A", 600);  // one sample a second from 08:00
    spec.points = {{1, u"TC 1"}};
    WriteGroup(folder.Path(), spec);
    std::string file;
    // WriteGroup picks the file name, so the history file is found by its extension. The group is
    // written as a single file.
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
        if (entry.path().extension() == ".quvo") file = entry.path().string();
    }
    ASSERT_FALSE(file.empty());
    std::string bytes;
    {
        // Stream buffer iterators copy the bytes as they are, blanks included. The block closes
        // the file before the same path is written again.
        std::ifstream in(file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // One bit of the 301st sample record (about 08:05:00; the byte 255 only ever starts one).
    int samples = 0;
    // The file size stands for "not found" and also ends the search loop once the place is set.
    std::size_t at = bytes.size();
    // The counter moves on bytes of 255 alone and is compared before it rises, so 300 is reached
    // at the 301st record. The place taken is two bytes after that record's first byte.
    for (std::size_t i = 0; i < bytes.size() && at == bytes.size(); ++i) {
        if (static_cast<unsigned char>(bytes[i]) == 255 && samples++ == 300) at = i + 2;
    }
    // Stops the test if there were too few records or if the place lies past the end, before the
    // byte is changed.
    ASSERT_LT(at, bytes.size());
    bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
    // The temporary stream closes at the end of this statement, so the plug-in created next finds
    // the whole file. Its length is unchanged; just one bit differs.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;

    Plugin<kHistory> plugin = Create<kHistory>();
    auto* hda = dynamic_cast<HdaClient*>(plugin.get());
    auto* faults = dynamic_cast<HdaReadFaults*>(plugin.get());
    ASSERT_NE(hda, nullptr);
    ASSERT_NE(faults, nullptr);
    ASSERT_EQ(hda->Connect(("T=1;P=" + folder.Path() + ";").c_str()), 0);
    const std::string tag = "Plant 1:Oven A.TC 1";
    const SYSTEMTIME from = Day(7), to = Day(9);
    EXPECT_EQ(hda->PrecacheTagValues(tag, &from, &to), HDA_DATA_UNREADABLE);
    std::vector<HdaClient::DataValue> values;
    // The failed pre-read must leave nothing behind, not even the five minutes of samples before
    // the damage, so the tag counts as not pre-read.
    EXPECT_EQ(hda->GetTagValues(tag, &from, &to, &values), HDA_TAG_NOT_PRECACHED);
    EXPECT_TRUE(values.empty());
    HdaReadFault fault;
    ASSERT_TRUE(faults->GetReadFault(tag, &fault));
    EXPECT_EQ(fault.Kind, HdaFaultKind::Unreadable);
    EXPECT_NE(fault.File.find(folder.Path()), std::string::npos) << fault.File;
    // The damaged record belongs to 08:05:00, that is AfterEight(300). The reported time may lie
    // up to ten seconds before it or one second after.
    EXPECT_GE(fault.Time, platform::ToMillis1601(AfterEight(290)));
    EXPECT_LE(fault.Time, platform::ToMillis1601(AfterEight(301)));

    // Ends at 08:03:20, well before the damage in the same file. This read succeeds, and it also
    // clears the fault kept for the tag.
    const SYSTEMTIME before = AfterEight(200);
    EXPECT_EQ(hda->PrecacheTagValues(tag, &from, &before), 0);
    EXPECT_FALSE(faults->GetReadFault(tag, &fault));
}

// Infinity and not-a-number recorded with a good status (an open input, an overflowing
// conversion) are no temperatures: the archive plug-in in history-file mode leaves them out as
// the direct plug-in does, a period that holds only such values has no readings, and the data
// check says so.
TEST(QuvoSqlValues, AValueThatIsNoNumberIsNoReading)
{
    ASSERT_TRUE(gFolders);
    const platform::ScopedEnv tz("TZ", "UTC");
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        int first;  // samples first..first+2 of TC 1 hold the value
        double value;
        std::uint8_t status;  // of the middle one
    };
    const Case cases[] = {
        {"infinity", 10, inf, 0},
        {"minus infinity with status 16", 20, -inf, 16},
        {"not a number", 30, std::numeric_limits<double>::quiet_NaN(), 0},
    };
    ScratchFolder folder;
    GroupSpec spec = Spec(3, 1, u"Plant 1", u"Oven A", 60);  // one sample a second from 08:00
    spec.points = {{1, u"TC 1"}};
    // Holds the cases by reference, so they must outlive the writing of the group. The three
    // ranges, 10 to 12, 20 to 22 and 30 to 32, don't overlap; other samples get 100 + k.
    spec.value = [&cases](int k, std::size_t) {
        for (const Case& c : cases)
            if (k >= c.first && k < c.first + 3) return c.value;
        return 100.0 + k;
    };
    // Changes the middle sample of a range and leaves its neighbours at 0. With status 16, sample
    // 21 would count as good, so its infinite value must be the reason it is left out.
    spec.status = [&cases](int k, std::size_t) {
        for (const Case& c : cases)
            if (k == c.first + 1) return c.status;
        // Typed to match c.status: a lambda with a deduced return type needs the same type from
        // each return, and a plain 0 would be an int.
        return std::uint8_t{0};
    };
    WriteGroup(folder.Path(), spec);

    Plugin<kHistory> plugin = Create<kHistory>();
    auto* hda = dynamic_cast<HdaClient*>(plugin.get());
    ASSERT_NE(hda, nullptr);
    ASSERT_EQ(hda->Connect(("T=1;P=" + folder.Path() + ";").c_str()), 0);
    Plugin<kDirect> directPlugin = Create<kDirect>();
    auto* direct = dynamic_cast<HdaClient*>(directPlugin.get());
    ASSERT_NE(direct, nullptr);
    ASSERT_EQ(direct->Connect(("T=1;P=" + folder.Path() + ";").c_str()), 0);

    const std::string tag = "Plant 1:Oven A.TC 1";
    const SYSTEMTIME from = Day(7), to = Day(9);
    ASSERT_EQ(hda->PrecacheTagValues(tag, &from, &to), 0);
    ASSERT_EQ(direct->PrecacheTagValues("Plant 1(3):Oven A(1):TC 1(1)", &from, &to), 0);
    std::vector<HdaClient::DataValue> values, expected;
    ASSERT_EQ(hda->GetTagValues(tag, &from, &to, &values), 0);
    ASSERT_EQ(direct->GetTagValues("Plant 1(3):Oven A(1):TC 1(1)", &from, &to, &expected), 0);
    // Three cases of three samples go missing, so 60 - 9 = 51 readings remain.
    ASSERT_EQ(values.size(), 60U - 3 * std::size(cases));
    ASSERT_EQ(values.size(), expected.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        EXPECT_EQ(values[i].Time, expected[i].Time) << i;
        // Not-a-number never equals itself, so such a value would fail here even if both plug-ins
        // had kept it.
        EXPECT_EQ(values[i].Value, expected[i].Value) << i;
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new plug-in for each case, since the one above has already pre-read this tag over the
        // whole period.
        Plugin<kHistory> fresh = Create<kHistory>();
        auto* alone = dynamic_cast<HdaClient*>(fresh.get());
        ASSERT_NE(alone, nullptr);
        ASSERT_EQ(alone->Connect(("T=1;P=" + folder.Path() + ";").c_str()), 0);
        // Covers just the three samples of the case, for example 08:00:10 to 08:00:12, so nothing
        // readable is left in the period.
        const SYSTEMTIME start = AfterEight(c.first), end = AfterEight(c.first + 2);
        EXPECT_EQ(alone->PrecacheTagValues(tag, &start, &end), 101);
        const std::vector<std::string> tags{tag};
        std::vector<HdaClient::TagDataError> errors;
        // The check itself succeeds with 0 and reports the trouble in its list. Code 2 is also
        // what a tag unknown to its group gets.
        EXPECT_EQ(alone->DoDataAnalysis(&tags, &start, &end, &errors), 0);
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(errors.front().Tag, tag);
        EXPECT_EQ(errors.front().Code, 2);
    }
}
