// The direct history plug-in as it ships, over a recorder kept by the central European rules
// through the night its clock goes back (2024-10-27, 01:00 UTC: the local hour 02:00-03:00 comes
// twice). The cache holds the instants the readings were recorded at; the local views give the
// clock's times in recorded order; the data check measures on the instants.
#include "fetchwell_connection.h"
#include "program_folder.h"
#include "quvo_folder.h"

#include "Fetchwell/Fetchwell.h"
#include "Fetchwell/SourceKinds.h"
#include "IxorPlugin.h"
#include "ixorplugincreator/IxorPluginCreator.h"
#include "platform/scoped_env.h"
#include "platform/systemtime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using namespace quvotest;

namespace {

const bool gFolders = quvotest::UseProgramFolder(VESK_BIN_DIR);

constexpr const char* kPlugin = "ixor_quvo_direct_history.dll";
constexpr std::int64_t kMinute = 60000;
constexpr std::int64_t kHourMs = 3600000;

std::int64_t Ms(const SYSTEMTIME& t)
{
    return platform::ToMillis1601(t);
}

SYSTEMTIME FromMs(std::int64_t ms)
{
    return *platform::FromMillis1601(ms);
}

// The instant the clocks go back: still daylight time itself, standard time after it.
const std::int64_t kChange = Ms(At(2024, 10, 27, 1));

// The recorder's clock at an instant.
std::int64_t LocalOf(std::int64_t utc)
{
    return utc + (utc <= kChange ? 2 * kHourMs : kHourMs);
}

// One reading a minute from 23:26 UTC the day before to 02:57 UTC, in three files of 70 (the
// second's readings run from 00:37 to 01:46 UTC, over the change, the third's from 01:48 UTC). TC 1 and TC 4 are good throughout and share one
// time column; TC 5 has a bad reading every ninth minute and times of its own. `bad(k)`: minutes
// at which every point is bad.
GroupSpec Night(const std::function<bool(int)>& bad = nullptr)
{
    GroupSpec spec;
    spec.points = {{1, u"TC 1"}, {12, u"TC 4"}, {5, u"TC 5"}};
    spec.files = 3;
    spec.samplesPerFile = 70;
    spec.interval = 600;
    spec.zoneOffsetMs = 3600000;
    spec.dst = true;
    spec.dstStart = u"2,-1,1,7200000";
    spec.dstEnd = u"9,-1,1,10800000";
    spec.startTicks = TicksAfterNewYear(spec, At(2024, 10, 26, 23, 25));
    spec.value = [](int k, std::size_t p) { return 500.0 + k + 1000.0 * static_cast<double>(p); };
    spec.status = [bad](int k, std::size_t p) -> std::uint8_t {
        if (bad && bad(k)) return 2;
        return p == 2 && k % 9 == 4 ? 2 : 0;
    };
    return spec;
}

const std::vector<std::string> kTags{"Furnace 2(3):Group(1):TC 1(1)", "Furnace 2(3):Group(1):TC 4(12)",
                                     "Furnace 2(3):Group(1):TC 5(5)"};

struct Reading {
    std::int64_t instant = 0;
    double value = 0;
};

// The good readings of point position p written at instants first..last.
std::vector<Reading> GoodReadings(const GroupSpec& spec, const std::vector<quvotest::Written>& written, std::size_t p,
                             std::int64_t first, std::int64_t last)
{
    std::vector<Reading> out;
    for (const quvotest::Written& w : written) {
        const std::int64_t instant = Ms(HistoryTime(spec, w.ticks));
        if (spec.status(w.k, p) == 0 && instant >= first && instant <= last) {
            out.push_back({instant, spec.value(w.k, p)});
        }
    }
    return out;
}

// The shipped plug-in object over one folder, every tag of the night pre-read over two days.
class ShippedPlugin {
public:
    explicit ShippedPlugin(const std::string& folder, const std::vector<std::string>& tags = kTags)
    {
        EXPECT_EQ(IxorPluginCreator::CreateObject(kPlugin, &object_), 0);
        client = dynamic_cast<HdaClient*>(object_);
        samples = dynamic_cast<HdaSampleView*>(object_);
        instants = dynamic_cast<HdaInstantView*>(object_);
        handover = dynamic_cast<HdaSampleHandover*>(object_);
        if (client == nullptr || samples == nullptr || instants == nullptr || handover == nullptr) {
            ADD_FAILURE() << "the plug-in lacks an interface";
            return;
        }
        const std::string connect = IxorConnectString(SOURCE_TYPE_QUVO, folder);
        EXPECT_EQ(client->Connect(connect.c_str()), 0);
        for (const std::string& tag : tags) {
            EXPECT_EQ(client->PrecacheTagValues(tag, &kFrom, &kTo), 0) << tag;
        }
        ready = !::testing::Test::HasFailure();
    }
    ~ShippedPlugin() { IxorPluginCreator::DestroyObject(kPlugin, object_); }
    ShippedPlugin(const ShippedPlugin&) = delete;
    ShippedPlugin& operator=(const ShippedPlugin&) = delete;

    static inline const SYSTEMTIME kFrom = At(2024, 10, 26, 0);
    static inline const SYSTEMTIME kTo = At(2024, 10, 28, 0);

    bool ready = false;
    HdaClient* client = nullptr;
    HdaSampleView* samples = nullptr;
    HdaInstantView* instants = nullptr;
    HdaSampleHandover* handover = nullptr;

private:
    IxorPlugin* object_ = nullptr;
};

// The night's group, and beside it the same readings of a group kept at UTC ("Kiln"), every tag
// of both pre-read on the shipped plug-in.
class DirectInstants : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(gFolders);
        written = WriteGroup(folder_.Path(), spec);
        GroupSpec utc = Night();
        utc.group = 2;
        utc.groupName = u"Kiln";
        utc.zoneOffsetMs = 0;
        utc.dst = false;
        utc.dstStart.clear();
        utc.dstEnd.clear();
        WriteGroup(folder_.Path(), utc);
        std::vector<std::string> tags = kTags;
        tags.push_back(kKiln);
        plugin_ = std::make_unique<ShippedPlugin>(folder_.Path(), tags);
        ASSERT_TRUE(plugin_->ready);
    }

    static inline const std::string kKiln = "Furnace 2(3):Kiln(2):TC 1(1)";
    const GroupSpec spec = Night();
    std::vector<quvotest::Written> written;
    ShippedPlugin& Plugin() { return *plugin_; }

private:
    ScratchFolder folder_;
    std::unique_ptr<ShippedPlugin> plugin_;
};

}  // namespace

// Every reading once, ascending, at the instant it was recorded: one a minute, steps of exactly
// 60 s straight over the change (two minutes only from one file to the next), lent from the
// cache itself (a window of it points into the whole, and again to the same place), with the
// recording interval from the first reading on.
TEST_F(DirectInstants, TheInstantViewLendsEveryReadingOnceAtItsRecordedInstant)
{
    ShippedPlugin& plugin = Plugin();
    const std::int64_t from = Ms(ShippedPlugin::kFrom) - 2 * kHourMs;
    const std::int64_t to = Ms(ShippedPlugin::kTo);
    for (std::size_t p = 0; p < kTags.size(); ++p) {
        SCOPED_TRACE(kTags[p]);
        const std::vector<Reading> want = GoodReadings(spec, written, p, from, to);
        HdaSampleSpan all;
        ASSERT_EQ(plugin.instants->ViewTagInstants(kTags[p], from, to, &all), 0);
        ASSERT_EQ(all.Count, want.size());
        for (std::size_t i = 0; i < want.size(); ++i) {
            ASSERT_EQ(all.Times[i], want[i].instant) << "reading " << i;
            ASSERT_EQ(all.Values[i], want[i].value) << "reading " << i;
        }
        if (p < 2) {
            ASSERT_EQ(all.Count, written.size());
            for (std::size_t i = 1; i < all.Count; ++i) {
                const bool nextFile = i % static_cast<std::size_t>(spec.samplesPerFile) == 0;
                ASSERT_EQ(all.Times[i] - all.Times[i - 1], nextFile ? 2 * kMinute : kMinute) << "reading " << i;
            }
        }
        ASSERT_GE(all.IntervalCount, 1U);
        EXPECT_EQ(all.Intervals[0].From, all.Times[0]);
        EXPECT_EQ(all.Intervals[0].IntervalMs, kMinute);

        // The half hour around the change, both ends included.
        const std::int64_t a = kChange - 15 * kMinute;
        const std::int64_t b = kChange + 15 * kMinute;
        const auto first = static_cast<std::size_t>(
            std::find_if(want.begin(), want.end(), [&](const Reading& r) { return r.instant >= a; }) - want.begin());
        const std::vector<Reading> inside = GoodReadings(spec, written, p, a, b);
        for (int again = 0; again < 2; ++again) {
            HdaSampleSpan window;
            ASSERT_EQ(plugin.instants->ViewTagInstants(kTags[p], a, b, &window), 0);
            EXPECT_EQ(window.Times, all.Times + first);
            EXPECT_EQ(window.Values, all.Values + first);
            EXPECT_EQ(window.Count, inside.size());
            EXPECT_EQ(window.Intervals, all.Intervals);
        }
        HdaSampleSpan none{nullptr, nullptr, 5};
        EXPECT_EQ(plugin.instants->ViewTagInstants(kTags[p], kChange + 1, kChange + kMinute - 1, &none), 0);
        EXPECT_EQ(none.Count, 0U);
    }
}

// The local views on the recorder's clock: each reading at its instant's local time, in recorded
// order, so the repeated hour's local times come twice and step back once; their times made once
// for the group's shared column (the two points that share it lend one), kept for every view.
// A group kept at UTC lends its instants as its local times, the same memory.
TEST_F(DirectInstants, LocalViewsGiveTheReadingsInRecordedOrderOnTheRecordersClock)
{
    ShippedPlugin& plugin = Plugin();
    const std::string& kiln = kKiln;
    const SYSTEMTIME& from = ShippedPlugin::kFrom;
    const SYSTEMTIME& to = ShippedPlugin::kTo;

    std::vector<const std::int64_t*> localTimes;
    for (std::size_t p = 0; p < kTags.size(); ++p) {
        SCOPED_TRACE(kTags[p]);
        const std::vector<Reading> want = GoodReadings(spec, written, p, 0, Ms(to));
        std::vector<HdaClient::DataValue> values;
        ASSERT_EQ(plugin.client->GetTagValues(kTags[p], &from, &to, &values), 0);
        ASSERT_EQ(values.size(), want.size());
        std::size_t backSteps = 0;
        for (std::size_t i = 0; i < want.size(); ++i) {
            ASSERT_EQ(Ms(values[i].Time), LocalOf(want[i].instant)) << "reading " << i;
            ASSERT_EQ(values[i].Value, want[i].value) << "reading " << i;
            backSteps += i > 0 && Ms(values[i].Time) < Ms(values[i - 1].Time) ? 1 : 0;
        }
        EXPECT_EQ(backSteps, 1U);
        HdaSampleSpan lent;
        HdaSampleSpan again;
        HdaSampleSpan instants;
        ASSERT_EQ(plugin.samples->ViewTagSamples(kTags[p], &from, &to, &lent), 0);
        ASSERT_EQ(plugin.samples->ViewTagSamples(kTags[p], &from, &to, &again), 0);
        ASSERT_EQ(plugin.instants->ViewTagInstants(kTags[p], 0, Ms(to), &instants), 0);
        ASSERT_EQ(lent.Count, want.size());
        EXPECT_EQ(again.Times, lent.Times);
        EXPECT_NE(lent.Times, instants.Times);
        EXPECT_EQ(lent.Values, instants.Values);
        for (std::size_t i = 0; i < lent.Count; ++i) {
            ASSERT_EQ(lent.Times[i], Ms(values[i].Time)) << "reading " << i;
        }
        ASSERT_EQ(lent.IntervalCount, instants.IntervalCount);
        EXPECT_EQ(lent.Intervals[0].From, LocalOf(instants.Intervals[0].From));
        localTimes.push_back(lent.Times);
    }
    EXPECT_EQ(localTimes[0], localTimes[1]);
    EXPECT_NE(localTimes[0], localTimes[2]);

    HdaSampleSpan local;
    HdaSampleSpan instants;
    ASSERT_EQ(plugin.samples->ViewTagSamples(kiln, &from, &to, &local), 0);
    ASSERT_EQ(plugin.instants->ViewTagInstants(kiln, 0, Ms(to), &instants), 0);
    EXPECT_EQ(local.Count, written.size());
    EXPECT_EQ(local.Times, instants.Times);
    EXPECT_EQ(local.Intervals, instants.Intervals);
}

// Values handed over keep the local times they were lent with after the cache lets them go; the
// tag is then read again for the instant view as for the local one (its instants and values as
// before, in memory of its own), and a tag that was never pre-read is refused alike.
TEST_F(DirectInstants, AHandedOverTagIsReadAgainForTheInstantView)
{
    ShippedPlugin& plugin = Plugin();
    const SYSTEMTIME& from = ShippedPlugin::kFrom;
    const SYSTEMTIME& to = ShippedPlugin::kTo;
    const std::int64_t all = Ms(to);
    for (const std::string& tag : {kTags[2], kTags[0], kKiln}) {
        SCOPED_TRACE(tag);
        HdaSampleSpan before;
        ASSERT_EQ(plugin.instants->ViewTagInstants(tag, 0, all, &before), 0);
        const std::vector<std::int64_t> instants(before.Times, before.Times + before.Count);
        const std::vector<double> values(before.Values, before.Values + before.Count);
        HdaSampleLease lease;
        ASSERT_EQ(plugin.handover->TakeTagSamples(tag, &from, &to, &lease), 0);
        ASSERT_EQ(lease.Count, instants.size());
        HdaSampleSpan after;
        ASSERT_EQ(plugin.instants->ViewTagInstants(tag, 0, all, &after), 0);
        ASSERT_EQ(std::vector<std::int64_t>(after.Times, after.Times + after.Count), instants);
        ASSERT_EQ(std::vector<double>(after.Values, after.Values + after.Count), values);
        EXPECT_NE(after.Values, lease.Values);
        const bool utc = tag == kKiln;
        for (std::size_t i = 0; i < lease.Count; ++i) {
            ASSERT_EQ(lease.Times[i], utc ? instants[i] : LocalOf(instants[i])) << "reading " << i;
            ASSERT_EQ(lease.Values[i], values[i]) << "reading " << i;
        }
        lease.Release(lease.Keeper);
    }
    HdaSampleSpan none{nullptr, nullptr, 5};
    EXPECT_EQ(plugin.instants->ViewTagInstants("Furnace 2(3):Group(1):TC 9(9)", 0, all, &none), HDA_TAG_NOT_PRECACHED);
    EXPECT_EQ(none.Count, 0U);
    EXPECT_EQ(none.Times, nullptr);
}

// A local period is read from the first pass of its start to the last pass of its end, in whole
// seconds: one over the repeated hour holds both of its passes, in recorded order; one of the
// hours around it, the readings of that hour alone. GetTagValues and the lent view agree.
TEST_F(DirectInstants, ALocalPeriodRunsFromTheFirstPassOfItsStartToTheLastPassOfItsEnd)
{
    ShippedPlugin& plugin = Plugin();
    const auto local = [](int hour, int minute, int second = 0, int ms = 0) {
        SYSTEMTIME t = At(2024, 10, 27, hour, minute, second);
        t.wMilliseconds = static_cast<std::uint16_t>(ms);
        return t;
    };
    const auto utc = [](int day, int hour, int minute, int second = 0) { return Ms(At(2024, 10, day, hour, minute, second)); };
    struct Case {
        const char* name;
        SYSTEMTIME from, to;       // on the recorder's clock
        std::int64_t first, last;  // the instants they stand for
    };
    const Case cases[] = {
        {"inside the repeated hour", local(2, 10), local(2, 20), utc(27, 0, 10), utc(27, 1, 20)},
        {"the whole repeated hour", local(2, 0), local(2, 59, 59), utc(27, 0, 0), utc(27, 1, 59, 59)},
        {"into the repeated hour", local(1, 50), local(2, 5), utc(26, 23, 50), utc(27, 1, 5)},
        {"out of the repeated hour", local(2, 30), local(3, 10), utc(27, 0, 30), utc(27, 2, 10)},
        {"the daylight hour before", local(1, 0), local(1, 30), utc(26, 23, 0), utc(26, 23, 30)},
        {"the standard hour after", local(3, 1), local(3, 30), utc(27, 2, 1), utc(27, 2, 30)},
        // The change itself is the daylight clock's 03:00:00; the standard clock's comes an hour on.
        {"the clock's 03:00:00", local(3, 0), local(3, 0), utc(27, 1, 0), utc(27, 2, 0)},
        {"whole seconds", local(2, 10, 0, 500), local(2, 20, 0, 1), utc(27, 0, 10), utc(27, 1, 20, 0) + 999},
        {"one clock time of the repeated hour", local(2, 40), local(2, 40), utc(27, 0, 40), utc(27, 1, 40)},
    };
    for (const Case& c : cases) {
        for (std::size_t p = 0; p < kTags.size(); ++p) {
            SCOPED_TRACE(std::string(c.name) + " " + kTags[p]);
            const std::vector<Reading> want = GoodReadings(spec, written, p, c.first, c.last);
            ASSERT_FALSE(want.empty());
            std::vector<HdaClient::DataValue> values;
            ASSERT_EQ(plugin.client->GetTagValues(kTags[p], &c.from, &c.to, &values), 0);
            HdaSampleSpan lent;
            ASSERT_EQ(plugin.samples->ViewTagSamples(kTags[p], &c.from, &c.to, &lent), 0);
            ASSERT_EQ(values.size(), want.size());
            ASSERT_EQ(lent.Count, want.size());
            for (std::size_t i = 0; i < want.size(); ++i) {
                ASSERT_EQ(Ms(values[i].Time), LocalOf(want[i].instant)) << "reading " << i;
                ASSERT_EQ(values[i].Value, want[i].value) << "reading " << i;
                ASSERT_EQ(lent.Times[i], LocalOf(want[i].instant)) << "reading " << i;
                ASSERT_EQ(lent.Values[i], want[i].value) << "reading " << i;
            }
        }
    }
}

// The data check over the night finds nothing, whatever the PC's zone: no step back, no hour
// lost or gained. A stretch of bad readings is found, measured on the instants, and told at the
// recorder's clock times around it, also where it spans the change (02:58 daylight time to 02:05
// standard time is seven minutes). The two points checked are good wherever the recorder is.
TEST(DirectInstantsCheck, TheDataCheckMeasuresTheNightOnTheInstants)
{
    ASSERT_TRUE(gFolders);
    struct Case {
        const char* name;
        int badFrom, badTo;  // readings k with every point bad; none when badFrom < 0
        bool acrossTheChange;
    };
    const Case cases[] = {
        {"clean", -1, -1, false},
        {"bad in the second pass", 110, 115, false},  // 01:17 to 01:22 UTC
        {"bad across the change", 92, 97, true},      // 00:59 to 01:04 UTC
    };
    for (const char* pc : {"UTC", "Europe/Berlin"}) {
        const platform::ScopedEnv zone("TZ", pc);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " on a PC at " + pc);
            ScratchFolder folder;
            const GroupSpec spec = Night([&](int k) { return c.badFrom >= 0 && k >= c.badFrom && k <= c.badTo; });
            const std::vector<quvotest::Written> written = WriteGroup(folder.Path(), spec);
            // The period the data source page proposes: the first to the last reading, local.
            const SYSTEMTIME from = FromMs(LocalOf(Ms(HistoryTime(spec, written.front().ticks))));
            const SYSTEMTIME to = FromMs(LocalOf(Ms(HistoryTime(spec, written.back().ticks))));
            QuvoConnection connection(folder.Path());
            std::vector<Fetchwell::TagDataError> errors;
            const std::vector<std::string> tags{kTags[0], kTags[1]};
            ASSERT_EQ(connection->DoDataAnalysis(&tags, &from, &to, &errors), 0);
            if (c.badFrom < 0) {
                EXPECT_TRUE(errors.empty()) << errors.front().Tag << " " << errors.front().Code;
                continue;
            }
            const std::int64_t before = Ms(HistoryTime(spec, written[static_cast<std::size_t>(c.badFrom - 1)].ticks));
            const std::int64_t after = Ms(HistoryTime(spec, written[static_cast<std::size_t>(c.badTo + 1)].ticks));
            ASSERT_EQ(before < kChange && kChange < after, c.acrossTheChange);
            ASSERT_EQ(after - before, 7 * kMinute);
            ASSERT_EQ(errors.size(), tags.size());
            for (std::size_t p = 0; p < tags.size(); ++p) {
                EXPECT_EQ(errors[p].Tag, tags[p]);
                EXPECT_EQ(errors[p].Code, 2);
                const HdaReadFault& fault = errors[p].Fault;
                EXPECT_EQ(fault.Kind, HdaFaultKind::Paused) << tags[p];
                EXPECT_EQ(fault.Time, before) << tags[p];
                EXPECT_EQ(fault.NextStart, after) << tags[p];
            }
        }
    }
}

// A recording that begins inside the hour the clock shows twice, in either pass: the span the
// data source page shows reads the same clock time both ways, and only the instants its ends were
// recorded at, handed over beside it, tell the passes apart.
TEST(DirectInstantsSpan, TheSpanOfARecordingInTheRepeatedHourCarriesItsInstants)
{
    ASSERT_TRUE(gFolders);
    for (const int startHourUtc : {0, 1}) {  // 02:26 daylight time, then 02:26 standard time
        SCOPED_TRACE(startHourUtc == 0 ? "first pass" : "second pass");
        ScratchFolder folder;
        GroupSpec spec = Night();
        spec.files = 1;
        spec.samplesPerFile = 10;
        spec.startTicks = TicksAfterNewYear(spec, At(2024, 10, 27, startHourUtc, 25));
        const std::vector<quvotest::Written> written = WriteGroup(folder.Path(), spec);
        const std::int64_t first = Ms(HistoryTime(spec, written.front().ticks));
        const std::int64_t last = Ms(HistoryTime(spec, written.back().ticks));
        QuvoConnection connection(folder.Path());
        Fetchwell::DataAvailabilityInfo span;
        ASSERT_EQ(connection->GetDataAvailabilityInfoByInstrumentGroup("Furnace 2(3)", "Group(1)", &span), 0);
        EXPECT_EQ(span.FirstInstant, first);
        EXPECT_EQ(span.LastInstant, last);
        EXPECT_EQ(Ms(span.First), LocalOf(first));
        EXPECT_EQ(Ms(span.Last), LocalOf(last));
        EXPECT_EQ(span.First.wHour, 2);
        EXPECT_EQ(span.First.wMinute, 26);
    }
}
