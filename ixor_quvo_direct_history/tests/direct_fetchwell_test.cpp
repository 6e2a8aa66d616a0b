// The two plug-ins as the data engine loads them from the program folder: a type-1 connection
// reads exactly what the writer put into a folder and browses its instruments, groups and points.
#include "DuskelcapiWrapper.h"
#include "fetchwell_connection.h"
#include "program_folder.h"
#include "quvo_folder.h"

#include "Fetchwell/Fetchwell.h"
#include "ixorplugincreator/IxorPluginCreator.h"
#include "platform/systemtime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

using namespace quvotest;

namespace {

const bool gFolders = quvotest::UseProgramFolder(VESK_BIN_DIR);

SYSTEMTIME FromMs(std::int64_t ms)
{
    return *platform::FromMillis1601(ms);
}

std::int64_t Ms(const SYSTEMTIME& t)
{
    return platform::ToMillis1601(t);
}

// What a value read must give for a written group: per point position, the good samples (status
// 0 or 16) at local times = history time + zone offset, plus an hour from `dstStartUtc` on.
std::vector<Fetchwell::DataValue> Expected(const GroupSpec& spec, const std::vector<Written>& written, std::size_t p,
                                           std::int64_t fromLocal, std::int64_t toLocal, std::int64_t dstStartUtc)
{
    std::vector<Fetchwell::DataValue> out;
    for (const Written& w : written) {
        const std::uint8_t status = spec.status(w.k, p);
        if (status != 0 && status != 16) {
            continue;
        }
        const std::int64_t utc = Ms(HistoryTime(spec, w.ticks));
        const std::int64_t local = utc + spec.zoneOffsetMs + (utc > dstStartUtc ? 3600000 : 0);
        if (local >= fromLocal && local <= toLocal) {
            out.push_back({spec.value(w.k, p), FromMs(local)});
        }
    }
    return out;
}

void ExpectSame(const std::vector<Fetchwell::DataValue>& got, const std::vector<Fetchwell::DataValue>& want,
                const std::string& what)
{
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].Time, want[i].Time) << what << " sample " << i;
        EXPECT_EQ(got[i].Value, want[i].Value) << what << " sample " << i;
    }
}

// Three points of "Furnace 2(3):Group(1)" from 00:30 UTC on 27 October 2024, one hour ahead of
// UTC: daylight saving ends at 01:00 UTC, so a local hour repeats. Values and statuses are the
// test's own.
GroupSpec AutumnThreePoints(int files, int samplesPerFile)
{
    GroupSpec spec;
    spec.points = {{1, u"TC 1"}, {12, u"TC 4"}, {5, u"TC 5"}};
    spec.files = files;
    spec.samplesPerFile = samplesPerFile;
    spec.zoneOffsetMs = 3600000;
    spec.dst = true;
    spec.dstStart = u"2,-1,1,7200000";
    spec.dstEnd = u"9,-1,1,10800000";
    spec.startTicks = TicksAfterNewYear(spec, At(2024, 10, 27, 0, 30));
    return spec;
}

const std::vector<std::string> kAutumnTags{"Furnace 2(3):Group(1):TC 1(1)", "Furnace 2(3):Group(1):TC 4(12)",
                                           "Furnace 2(3):Group(1):TC 5(5)"};

}  // namespace

// Three files whose sequence numbers wrap from FFFFFE over FFFFFF to 0, one hour ahead of UTC with
// daylight saving from the last Sunday of March, 02:00 standard time (31 March 2024, 01:00 UTC).
TEST(DirectThroughFetchwell, ATypeOneConnectionReadsExactlyTheWrittenSamples)
{
    ASSERT_TRUE(gFolders);
    ScratchFolder folder;
    GroupSpec spec;
    spec.points = {{1, u"TC 1"}, {12, u"TC 4"}};
    spec.files = 3;
    spec.samplesPerFile = 1200;
    spec.firstSeqno = 0xFFFFFE;
    spec.zoneOffsetMs = 3600000;
    spec.dst = true;
    spec.dstStart = u"2,-1,1,7200000";
    spec.dstEnd = u"9,-1,1,10800000";
    spec.startTicks = TicksAfterNewYear(spec, At(2024, 3, 31, 0, 30));
    spec.value = [](int k, std::size_t p) { return 850.0 + 0.25 * k - 3.0 * static_cast<double>(p); };
    spec.status = [](int k, std::size_t p) -> std::uint8_t {
        if (k % 7 == 2) {
            return p == 0 ? 16 : 1;
        }
        return k % 11 == 5 ? 2 : 0;
    };
    const std::vector<Written> written = WriteGroup(folder.Path(), spec);
    const std::int64_t dstStartUtc = Ms(At(2024, 3, 31, 1));

    const SYSTEMTIME from = At(2024, 3, 31, 1, 40);  // local standard time, before the change
    const SYSTEMTIME to = At(2024, 3, 31, 3, 20);    // local daylight time, after it
    const std::vector<std::string> tags{"Furnace 2(3):Group(1):TC 1(1)", "Furnace 2(3):Group(1).TC 4(12)"};
    QuvoConnection connection(folder.Path());
    ASSERT_EQ(connection->PrecacheTagValues(&tags, &from, &to), 0);
    for (std::size_t p = 0; p < tags.size(); ++p) {
        std::vector<Fetchwell::DataValue> values;
        ASSERT_EQ(connection->GetSingleTagValues(&values, &tags[p], &from, &to), 0);
        const auto want = Expected(spec, written, p, Ms(from), Ms(to), dstStartUtc);
        ASSERT_GT(want.size(), 1500U);
        ExpectSame(values, want, tags[p]);
    }
    // The whole history of the second point: every file, both sides of the change.
    const SYSTEMTIME all = At(2024, 3, 30, 0);
    const SYSTEMTIME allEnd = At(2024, 4, 1, 0);
    const std::vector<std::string> whole{"Furnace 2(3):Group(1):TC 4(12)"};
    ASSERT_EQ(connection->PrecacheTagValues(&whole, &all, &allEnd), 0);
    std::vector<Fetchwell::DataValue> values;
    ASSERT_EQ(connection->GetSingleTagValues(&values, &whole[0], &all, &allEnd), 0);
    ExpectSame(values, Expected(spec, written, 1, Ms(all), Ms(allEnd), dstStartUtc), whole[0]);
    // The clock the readings were kept by, handed over whole for the year: the group's offset, an
    // hour more from the change on, the change on its whole second, and the autumn change too.
    platform::RecordingClock clock;
    ASSERT_EQ(connection->GetRecordingClock(&whole[0], Ms(At(2024, 1, 1, 0)), Ms(At(2025, 1, 1, 0)), &clock), 0);
    const std::int64_t dstEndUtc = Ms(At(2024, 10, 27, 1));
    EXPECT_EQ(clock, (platform::RecordingClock{{dstStartUtc, dstEndUtc}, {3600000, 7200000, 3600000}}));
    for (const auto& [instant, offset] : std::vector<std::pair<std::int64_t, std::int64_t>>{
             {Ms(At(2024, 3, 31, 0, 59, 59)), 3600000}, {dstStartUtc + 1000, 7200000},
             {Ms(At(2024, 7, 1, 0)), 7200000}, {dstEndUtc - 1000, 7200000}, {Ms(At(2024, 12, 1, 0)), 3600000}}) {
        EXPECT_EQ(clock.OffsetAt(instant), offset) << instant;
    }
    // Over the pre-read's period alone: the spring change only.
    ASSERT_EQ(connection->GetRecordingClock(&whole[0], Ms(all), Ms(allEnd), &clock), 0);
    EXPECT_EQ(clock, (platform::RecordingClock{{dstStartUtc}, {3600000, 7200000}}));
    const std::string unread = "Furnace 2(3):Group(1):TC 9(9)";
    platform::RecordingClock none{{1}, {5, 6}};
    EXPECT_EQ(connection->GetRecordingClock(&unread, Ms(all), Ms(allEnd), &none), Fetchwell::FETCHWELL_REQUEST_FAILED);
    EXPECT_EQ(none, (platform::RecordingClock{{1}, {5, 6}}));
}

class BrowseThroughFetchwell : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder_ = new ScratchFolder();
        GroupSpec group;
        group.points = {{1, u"TC 1"}, {12, u"TC 4"}, {20, u""}};
        group.samplesPerFile = 30;
        group.startTicks = TicksAfterNewYear(group, At(2024, 1, 1, 6));
        written_ = new std::vector<Written>(WriteGroup(folder_->Path(), group));
        spec_ = new GroupSpec(group);
        GroupSpec kiln = group;
        kiln.group = 2;
        kiln.groupName = u"Kiln";
        kiln.points = {{3, u"Door"}};
        WriteGroup(folder_->Path(), kiln);
        GroupSpec other = group;
        other.instrument = 4;
        other.instrumentName = u"Furnace 3";
        other.points = {{7, u"Roof"}};
        WriteGroup(folder_->Path(), other);
    }
    static void TearDownTestSuite()
    {
        delete written_;
        delete spec_;
        delete folder_;
    }
    static ScratchFolder* folder_;
    static GroupSpec* spec_;
    static std::vector<Written>* written_;
};

ScratchFolder* BrowseThroughFetchwell::folder_ = nullptr;
GroupSpec* BrowseThroughFetchwell::spec_ = nullptr;
std::vector<Written>* BrowseThroughFetchwell::written_ = nullptr;

TEST_F(BrowseThroughFetchwell, InstrumentsGroupsAndPointsCarryTheirNumbers)
{
    ASSERT_TRUE(gFolders);
    QuvoConnection connection(folder_->Path());
    using Names = std::vector<std::string>;
    Names instruments;
    ASSERT_EQ(connection->GetInstrumentList(&instruments), 0);
    EXPECT_EQ(instruments, (Names{"Furnace 2(3)", "Furnace 3(4)"}));
    Names groups;
    ASSERT_EQ(connection->GetGroupListByInstrument(&instruments[0], &groups), 0);
    EXPECT_EQ(groups, (Names{"Group(1)", "Kiln(2)"}));
    Names points;
    ASSERT_EQ(connection->GetTagList(&instruments[0], &groups[0], &points), 0);
    EXPECT_EQ(points, (Names{"TC 1(1)", "TC 4(12)", "Point(20)"}));
    Names roof;
    const std::string otherGroup = "Group(1)";
    ASSERT_EQ(connection->GetTagList(&instruments[1], &otherGroup, &roof), 0);
    EXPECT_EQ(roof, Names{"Roof(7)"});

    // Unknown or malformed paths browse to an error (7 from the engine), never to a crash.
    const std::string unknownInstrument = "Furnace 9(99)";
    const std::string unknownGroup = "Group(9)";
    const std::string noNumber = "Furnace 2";
    Names none;
    EXPECT_EQ(connection->GetGroupListByInstrument(&unknownInstrument, &none), 7);
    EXPECT_EQ(connection->GetGroupListByInstrument(&noNumber, &none), 7);
    EXPECT_EQ(connection->GetTagList(&instruments[0], &unknownGroup, &none), 7);
    EXPECT_EQ(connection->GetTagList(&unknownInstrument, &groups[0], &none), 7);
    // Numbers beyond what the library takes (24 bits for an instrument, a byte for a group) that
    // cut down to fit would be instrument 3 and group 1.
    for (const std::string instrument : {"Furnace 2(4294967299)", "Furnace 2(16777219)", "Furnace 2(-16777213)"}) {
        EXPECT_EQ(connection->GetGroupListByInstrument(&instrument, &none), 7) << instrument;
        EXPECT_EQ(connection->GetTagList(&instrument, &groups[0], &none), 7) << instrument;
    }
    for (const std::string group : {"Group(257)", "Group(-255)", "Group(4294967297)"}) {
        EXPECT_EQ(connection->GetTagList(&instruments[0], &group, &none), 7) << group;
    }
    EXPECT_TRUE(none.empty());
}

TEST_F(BrowseThroughFetchwell, ATagBuiltFromBrowsedNamesReadsBackTheWrittenSamples)
{
    QuvoConnection connection(folder_->Path());
    std::vector<std::string> instruments, groups, points;
    ASSERT_EQ(connection->GetInstrumentList(&instruments), 0);
    ASSERT_EQ(connection->GetGroupListByInstrument(&instruments.at(0), &groups), 0);
    ASSERT_EQ(connection->GetTagList(&instruments.at(0), &groups.at(0), &points), 0);
    const std::vector<std::string> tags{instruments[0] + ":" + groups[0] + ":" + points.at(1)};
    const SYSTEMTIME from = At(2024, 1, 1, 0);
    const SYSTEMTIME to = At(2024, 1, 2, 0);
    ASSERT_EQ(connection->PrecacheTagValues(&tags, &from, &to), 0);
    std::vector<Fetchwell::DataValue> values;
    ASSERT_EQ(connection->GetSingleTagValues(&values, &tags[0], &from, &to), 0);
    ExpectSame(values, Expected(*spec_, *written_, 1, Ms(from), Ms(to), Ms(At(2100, 1, 1, 0))), tags[0]);
    EXPECT_EQ(values.size(), 30U);
}

TEST(DirectBrowser, AFolderThatDoesNotExistOpensTo3AndBrowsesToAnError)
{
    ASSERT_TRUE(gFolders);
    IxorPlugin* object = nullptr;
    ASSERT_EQ(IxorPluginCreator::CreateObject("ixor_quvo_direct_browser.dll", &object), 0);
    auto* browser = dynamic_cast<IxorDataBrowser*>(object);
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->Connect("T=1;P=/nonexistent/quvo-direct-folder;"), 0);
    EXPECT_EQ(browser->Open("T=1;P=/nonexistent/quvo-direct-folder;", 2), 3);
    std::vector<DataBrowserItem> items;
    EXPECT_NE(browser->Browse("", &items), 0);
    EXPECT_NE(browser->Browse("Furnace 2(3)", &items), 0);
    EXPECT_TRUE(items.empty());
    EXPECT_EQ(browser->Disconnect(), 0);
    EXPECT_EQ(IxorPluginCreator::DestroyObject("ixor_quvo_direct_browser.dll", object), 0);

    // Through the engine the same folder is a browser that cannot browse: 7.
    QuvoConnection connection("/nonexistent/quvo-direct-folder");
    std::vector<std::string> names;
    EXPECT_EQ(connection->GetInstrumentList(&names), 7);
}

// The connect string ends a folder at its first ";": a survey naming "<folder>;B" would read
// <folder>'s files as its own, values and all. Both plug-ins refuse such a folder instead.
TEST(DirectThroughFetchwell, AFolderWhoseNameHoldsASemicolonIsNotTakenForAnother)
{
    ASSERT_TRUE(gFolders);
    ScratchFolder folder;
    WriteGroup(folder.Path(), GroupSpec{});
    const std::string connect = IxorConnectString(SOURCE_TYPE_QUVO, folder.Path() + ";B");
    IxorPlugin* object = nullptr;
    ASSERT_EQ(IxorPluginCreator::CreateObject("ixor_quvo_direct_history.dll", &object), 0);
    auto* history = dynamic_cast<HdaClient*>(object);
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(history->Connect(connect.c_str()), 2);
    EXPECT_EQ(IxorPluginCreator::DestroyObject("ixor_quvo_direct_history.dll", object), 0);
    ASSERT_EQ(IxorPluginCreator::CreateObject("ixor_quvo_direct_browser.dll", &object), 0);
    auto* browser = dynamic_cast<IxorDataBrowser*>(object);
    ASSERT_NE(browser, nullptr);
    EXPECT_NE(browser->Open(connect.c_str(), 2), 0);
    std::vector<DataBrowserItem> items;
    EXPECT_NE(browser->Browse("", &items), 0);
    EXPECT_TRUE(items.empty());
    EXPECT_EQ(IxorPluginCreator::DestroyObject("ixor_quvo_direct_browser.dll", object), 0);
}

// The lent samples and the engine's list are the plug-in's own list, item by item: a point that
// is good at every sample (sharing the group's times), one with gaps and a second value, across
// the autumn change whose repeated local hour comes twice in recorded order, over random periods.
TEST(DirectThroughFetchwell, LentSamplesEqualThePluginListItemByItem)
{
    ASSERT_TRUE(gFolders);
    ScratchFolder folder;
    // UTC history times from 00:30 to 02:30.
    GroupSpec spec = AutumnThreePoints(3, 2400);
    spec.value = [](int k, std::size_t p) { return 700.0 + 0.125 * k + static_cast<double>(p); };
    spec.status = [](int k, std::size_t p) -> std::uint8_t {
        if (p == 1 && k % 5 == 1) return 2;
        if (p == 2 && k % 9 == 4) return 16;
        return 0;
    };
    const std::vector<Written> written = WriteGroup(folder.Path(), spec);
    const SYSTEMTIME from = At(2024, 10, 26, 0);
    const SYSTEMTIME to = At(2024, 10, 28, 0);
    const std::vector<std::string>& tags = kAutumnTags;

    // The plug-in object alone, through its contract, for the reference lists.
    IxorPlugin* object = nullptr;
    ASSERT_EQ(IxorPluginCreator::CreateObject("ixor_quvo_direct_history.dll", &object), 0);
    auto* plugin = dynamic_cast<HdaClient*>(object);
    auto* view = dynamic_cast<HdaSampleView*>(object);
    ASSERT_NE(plugin, nullptr);
    ASSERT_NE(view, nullptr);
    const std::string connect = IxorConnectString(SOURCE_TYPE_QUVO, folder.Path());
    ASSERT_EQ(plugin->Connect(connect.c_str()), 0);
    QuvoConnection connection(folder.Path());
    for (const std::string& tag : tags) {
        ASSERT_EQ(plugin->PrecacheTagValues(tag, &from, &to), 0);
    }
    ASSERT_EQ(connection->PrecacheTagValues(&tags, &from, &to), 0);

    std::uint32_t seed = 58;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    const std::int64_t start = Ms(from);
    const std::int64_t span = Ms(to) - start;
    std::size_t compared = 0;
    Fetchwell::SampleBuffer buffer;
    for (int round = 0; round < 60; ++round) {
        const std::int64_t a = start + static_cast<std::int64_t>(next() % static_cast<std::uint32_t>(span / 1000)) * 1000 +
                               (round % 3 == 0 ? 500 : 0);
        const std::int64_t b = round == 0 ? Ms(to) : a + static_cast<std::int64_t>(next() % 7200000u);
        const SYSTEMTIME f = round == 0 ? from : FromMs(a);
        const SYSTEMTIME t = FromMs(b);
        for (const std::string& tag : tags) {
            std::vector<HdaClient::DataValue> reference;
            ASSERT_EQ(plugin->GetTagValues(tag, &f, &t, &reference), 0);
            HdaSampleSpan lent;
            ASSERT_EQ(view->ViewTagSamples(tag, &f, &t, &lent), 0);
            std::vector<Fetchwell::DataValue> engine;
            ASSERT_EQ(connection->GetSingleTagValues(&engine, &tag, &f, &t), 0);
            Fetchwell::TagSamples samples;
            ASSERT_EQ(connection->ViewSingleTagValues(&samples, &tag, &f, &t, &buffer), 0);
            ASSERT_EQ(lent.Count, reference.size()) << tag;
            ASSERT_EQ(engine.size(), reference.size()) << tag;
            ASSERT_EQ(samples.Count, reference.size()) << tag;
            EXPECT_EQ(samples.Records, nullptr);
            for (std::size_t i = 0; i < reference.size(); ++i) {
                ASSERT_EQ(lent.Times[i], Ms(reference[i].Time)) << tag << " sample " << i;
                ASSERT_EQ(lent.Values[i], reference[i].Value) << tag << " sample " << i;
                ASSERT_EQ(engine[i].Time, reference[i].Time) << tag << " sample " << i;
                ASSERT_EQ(engine[i].Value, reference[i].Value) << tag << " sample " << i;
                ASSERT_EQ(samples.Times[i], lent.Times[i]);
                ASSERT_EQ(samples.Values[i], lent.Values[i]);
            }
            compared += reference.size();
        }
    }
    // The whole period holds both passes of the repeated hour, in recorded order: each reading at
    // its instant's local time, daylight time up to the change (01:00 UTC) and standard time after
    // it, so the local times step back an hour once.
    std::vector<HdaClient::DataValue> whole;
    ASSERT_EQ(plugin->GetTagValues(tags[0], &from, &to, &whole), 0);
    ASSERT_EQ(whole.size(), written.size());
    const std::int64_t change = Ms(At(2024, 10, 27, 1));
    std::size_t backSteps = 0;
    for (std::size_t i = 0; i < whole.size(); ++i) {
        const std::int64_t utc = Ms(HistoryTime(spec, written[i].ticks));
        ASSERT_EQ(Ms(whole[i].Time), utc + (utc <= change ? 7200000 : 3600000)) << "sample " << i;
        backSteps += i > 0 && Ms(whole[i].Time) < Ms(whole[i - 1].Time) ? 1 : 0;
    }
    EXPECT_EQ(backSteps, 1U);
    const auto repeated = std::adjacent_find(written.begin(), written.end(), [&](const Written& x, const Written& y) {
        return Ms(HistoryTime(spec, y.ticks)) <= Ms(HistoryTime(spec, x.ticks));
    });
    EXPECT_EQ(repeated, written.end());  // the history runs forward; only local times repeat
    EXPECT_GT(compared, 20000U);
    // A tag that was never pre-read lends nothing.
    HdaSampleSpan none{nullptr, nullptr, 5};
    EXPECT_EQ(view->ViewTagSamples("Furnace 2(3):Group(1):TC 9(9)", &from, &to, &none), HDA_TAG_NOT_PRECACHED);
    EXPECT_EQ(none.Count, 0U);
    EXPECT_EQ(IxorPluginCreator::DestroyObject("ixor_quvo_direct_history.dll", object), 0);
}

// Values handed over instead of lent are the lent ones, item by item, over random periods; the tag
// is then read from the folder again on the next request, whatever the holder wrote into them,
// and the values outlive the connection. Points whose sample times differ (gaps, the autumn's
// repeated hour) each have their own.
TEST(DirectThroughFetchwell, HandedOverSamplesAreTheLentOnesAndTheTagIsReadAgainAfterwards)
{
    ASSERT_TRUE(gFolders);
    ScratchFolder folder;
    GroupSpec spec = AutumnThreePoints(2, 3600);
    spec.value = [](int k, std::size_t p) { return 650.0 + 0.25 * k - static_cast<double>(p); };
    spec.status = [](int k, std::size_t p) -> std::uint8_t { return p == 1 && k % 7 == 2 ? 2 : 0; };
    WriteGroup(folder.Path(), spec);
    const SYSTEMTIME from = At(2024, 10, 26, 0);
    const SYSTEMTIME to = At(2024, 10, 28, 0);
    const std::vector<std::string>& tags = kAutumnTags;
    using Samples = std::vector<std::pair<std::int64_t, double>>;
    const auto copyOf = [](const std::int64_t* times, const double* values, std::size_t count) {
        Samples out;
        for (std::size_t i = 0; i < count; ++i) out.emplace_back(times[i], values[i]);
        return out;
    };

    std::vector<Fetchwell::TagSampleLease> kept;
    {
        QuvoConnection connection(folder.Path());
        ASSERT_EQ(connection->PrecacheTagValues(&tags, &from, &to), 0);
        Fetchwell::SampleBuffer buffer;
        std::map<std::string, Samples> whole;
        for (const std::string& tag : tags) {
            Fetchwell::TagSamples view;
            ASSERT_EQ(connection->ViewSingleTagValues(&view, &tag, &from, &to, &buffer), 0);
            whole[tag] = copyOf(view.Times, view.Values, view.Count);
            ASSERT_GT(view.Count, 3000U) << tag;
        }
        ASSERT_NE(whole[tags[0]].size(), whole[tags[1]].size());

        std::uint32_t seed = 58;
        const auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return seed >> 8;
        };
        const std::int64_t start = Ms(At(2024, 10, 27, 0, 30));
        for (int round = 0; round < 12; ++round) {
            const std::string& tag = tags[static_cast<std::size_t>(round) % tags.size()];
            const std::int64_t a = start + static_cast<std::int64_t>(next() % 7200u) * 1000;
            const SYSTEMTIME f = round < 3 ? from : FromMs(a);
            const SYSTEMTIME t = round < 3 ? to : FromMs(a + static_cast<std::int64_t>(next() % 3600000u));
            Fetchwell::TagSamples view;
            ASSERT_EQ(connection->ViewSingleTagValues(&view, &tag, &f, &t, &buffer), 0);
            const Samples lent = copyOf(view.Times, view.Values, view.Count);

            Fetchwell::TagSampleLease lease;
            ASSERT_EQ(connection->TakeSingleTagValues(&lease, &tag, &f, &t), 0) << tag;
            ASSERT_NE(lease.Keeper, nullptr);
            EXPECT_EQ(copyOf(lease.Times, lease.Values, lease.Count), lent) << tag << " round " << round;
            std::fill(lease.Values, lease.Values + lease.Count, -1.0);  // the holder's to write

            // Read again: the folder's values, not the holder's.
            std::vector<Fetchwell::DataValue> records;
            ASSERT_EQ(connection->GetSingleTagValues(&records, &tag, &from, &to), 0);
            ASSERT_EQ(records.size(), whole[tag].size()) << tag;
            for (std::size_t i = 0; i < records.size(); ++i) {
                ASSERT_EQ(Ms(records[i].Time), whole[tag][i].first) << tag << " sample " << i;
                ASSERT_EQ(records[i].Value, whole[tag][i].second) << tag << " sample " << i;
            }
            ASSERT_EQ(connection->ViewSingleTagValues(&view, &tag, &from, &to, &buffer), 0);
            EXPECT_EQ(copyOf(view.Times, view.Values, view.Count), whole[tag]) << tag;
            if (round < 3) {
                std::fill(lease.Values, lease.Values + lease.Count, 0.5 * round);
                kept.push_back(std::move(lease));
            }
        }
        // Other tags' views were never disturbed by a handover.
        for (const std::string& tag : tags) {
            Fetchwell::TagSamples view;
            ASSERT_EQ(connection->ViewSingleTagValues(&view, &tag, &from, &to, &buffer), 0);
            EXPECT_EQ(copyOf(view.Times, view.Values, view.Count), whole[tag]) << tag;
        }
        for (std::size_t k = 0; k < kept.size(); ++k) {
            std::vector<std::int64_t> times;
            for (const auto& [time, value] : whole[tags[k]]) times.push_back(time);
            EXPECT_TRUE(std::equal(times.begin(), times.end(), kept[k].Times, kept[k].Times + kept[k].Count)) << k;
        }
    }
    // The connection is gone; what was handed over is still there, as its holder left it.
    ASSERT_EQ(kept.size(), 3U);
    for (std::size_t k = 0; k < kept.size(); ++k) {
        EXPECT_TRUE(std::all_of(kept[k].Values, kept[k].Values + kept[k].Count,
                                [&](double v) { return v == 0.5 * static_cast<double>(k); }))
            << k;
    }
}
