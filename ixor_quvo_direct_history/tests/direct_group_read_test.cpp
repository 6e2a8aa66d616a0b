// The plug-in's group read, which takes items in bulk requests, against the same read one item a
// request (each item's time asked of the library): the same samples for every period, and the
// same answer where the data ends or is damaged at or near the edge of a bulk request.
#include "DirectSamples.h"
#include "DuskelcapiManager.h"
#include "DuskelcapiWrapper.h"
#include "GroupZone.h"
#include "IxorPlugin.h"
#include "quvo_folder.h"

#include "platform/systemtime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace quvotest;

namespace {

namespace fs = std::filesystem;
using QuvoDirect::CDuskelcapiManager;
using QuvoDirect::CDuskelcapiWrapper;

const bool gFolder = [] {
    CDuskelcapiWrapper::SetLibraryFolder(VESK_BIN_DIR);
    return true;
}();

using Samples = std::vector<std::pair<std::int64_t, double>>;

// One point's samples of a read, or the read's code.
struct Outcome {
    int code = 0;
    std::vector<Samples> points;
};

// An open group of a folder through the library the plug-in loads.
class OpenGroup {
public:
    OpenGroup(const std::string& folder, const GroupSpec& spec) : manager_(CDuskelcapiManager::GetInstance())
    {
        if (manager_.Init(folder.c_str(), &handle_) != 0 || handle_ == nullptr) {
            handle_ = nullptr;
            return;
        }
        const CDuskelcapiWrapper& a = Api();
        if (a.duskel_set_instrument_number(handle_, spec.instrument) != 0 ||
            a.duskel_open(handle_, static_cast<int>(spec.group), 0, 512, 0) != 0) {
            return;
        }
        a.duskel_set_ptime_earliest(handle_, nullptr);
        duskel_group_info info{};
        if (a.duskel_get_group_info(handle_, &info) != 0) {
            return;
        }
        zone_.Load(info.tz_value, info.tzdststart != nullptr ? std::u16string_view(info.tzdststart) : std::u16string_view(),
                   info.tzdstend != nullptr ? std::u16string_view(info.tzdstend) : std::u16string_view(), info.tz_flag != 0);
        points_ = static_cast<std::size_t>(info.num_points);
        interval_ = info.interval1;
        baseYear_ = info.base_year;
        a.duskel_free_group_info(handle_, &info);
        open_ = true;
    }
    ~OpenGroup()
    {
        if (handle_ != nullptr) {
            Api().duskel_close(handle_);
            manager_.Shut(handle_);
        }
    }
    OpenGroup(const OpenGroup&) = delete;
    OpenGroup& operator=(const OpenGroup&) = delete;

    bool open() const { return open_; }
    const QuvoDirect::GroupZone& Zone() const { return zone_; }

    // The plug-in's read of every point.
    Outcome Bulk(const SYSTEMTIME& from, const SYSTEMTIME& to)
    {
        std::vector<QuvoDirect::PointSamples> arrays;
        Outcome o;
        o.code = QuvoDirect::ReadGroupSamples(Api(), handle_, zone_, points_, QuvoDirect::kAllPoints, interval_,
                                              baseYear_, from, to, arrays);
        if (o.code == 0) {
            for (const QuvoDirect::PointSamples& p : arrays) {
                Samples s;
                for (std::size_t i = 0; i < p.size(); ++i) {
                    s.emplace_back(p.Time(i), p.values[i]);
                }
                o.points.push_back(std::move(s));
            }
        }
        return o;
    }

    // The same read one item a request, each item's time converted by the library.
    Outcome OneByOne(const SYSTEMTIME& from, const SYSTEMTIME& to)
    {
        const CDuskelcapiWrapper& a = Api();
        Outcome o;
        a.duskel_set_direction(handle_, DUSKEL_FORWARD);
        a.duskel_set_interval(handle_, 0.0);
        a.duskel_set_message_mode(handle_, DUSKEL_MESSAGES_NEWEST_100);
        double e = 0.0;
        a.duskel_set_ptime_earliest(handle_, &e);
        const SYSTEMTIME historyFrom = zone_.FirstHistoryTime(from);
        const SYSTEMTIME historyTo = zone_.LastHistoryTime(to);
        const double tf = a.duskel_systemtime_to_time(handle_, &historyFrom, 1970);
        const double tt = a.duskel_systemtime_to_time(handle_, &historyTo, 1970);
        const double f = a.duskel_time_from_ptime(handle_, e);
        if (f > tt) {
            o.code = 2;
            return o;
        }
        if (f < tf) {
            double found = 0.0;
            if (a.duskel_ptime_from_time(handle_, tf > 0 ? tf - 1 : tf, e, DUSKEL_TIME_SEARCH_FIRST, &e, &found) == 0) {
                int segments = 0;
                a.duskel_set_ptime(handle_, e, &segments);
            }
        }
        o.points.assign(points_, {});
        QuvoDirect::HistoryCalendar calendar(baseYear_);
        for (;;) {
            duskel_data_item item{};
            if (const int rc = a.duskel_get_next_item(handle_, &item); rc != 0) {
                if (rc == QUVO_ERR_MALFORMED) {
                    o.code = HDA_DATA_DAMAGED;
                    o.points.clear();
                    return o;
                }
                break;
            }
            const double u = a.duskel_time_from_ptime(handle_, item.ptime);
            if (tf <= u && u <= tt) {
                const std::int64_t instant = calendar.HistoryMillis(a, handle_, u);
                for (std::size_t p = 0; p < points_ && p < item.num_points; ++p) {
                    for (int k = 0; k < item.points[p].num_values; ++k) {
                        const duskel_item_value& v = item.points[p].values[k];
                        if (v.status == 0 || v.status == 16) {
                            o.points[p].emplace_back(instant, v.value);
                        }
                    }
                }
            }
            a.duskel_free_item(handle_, &item);
            if (u >= tt) {
                break;
            }
        }
        for (Samples& s : o.points) {
            std::stable_sort(s.begin(), s.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
        }
        return o;
    }

private:
    const CDuskelcapiWrapper& Api() const { return manager_.GetDuskelcapiWrapper(); }

    CDuskelcapiManager& manager_;
    void* handle_ = nullptr;
    QuvoDirect::GroupZone zone_;
    std::size_t points_ = 0;
    double interval_ = 0;
    int baseYear_ = 0;
    bool open_ = false;
};

SYSTEMTIME FromMs(std::int64_t ms)
{
    return *platform::FromMillis1601(ms);
}

std::int64_t Ms(const SYSTEMTIME& t)
{
    return platform::ToMillis1601(t);
}

void ExpectSameOutcome(const Outcome& bulk, const Outcome& single, const std::string& what)
{
    ASSERT_EQ(bulk.code, single.code) << what;
    ASSERT_EQ(bulk.points.size(), single.points.size()) << what;
    for (std::size_t p = 0; p < bulk.points.size(); ++p) {
        ASSERT_EQ(bulk.points[p].size(), single.points[p].size()) << what << " point " << p;
        for (std::size_t i = 0; i < bulk.points[p].size(); ++i) {
            ASSERT_EQ(bulk.points[p][i], single.points[p][i]) << what << " point " << p << " sample " << i;
        }
    }
}

// Flips one bit inside the `record`th record that starts with the byte 255 of `file`.
void DamageRecord(const std::string& file, int record)
{
    std::string bytes;
    {
        std::ifstream in(file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    int seen = 0;
    for (std::size_t i = 0; i + 2 < bytes.size(); ++i) {
        if (static_cast<unsigned char>(bytes[i]) == 255 && seen++ == record) {
            bytes[i + 2] = static_cast<char>(bytes[i + 2] ^ 0x01);
            break;
        }
    }
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// A group of three points over several files, one hour ahead of UTC with daylight saving from
// 31 March 2024, bad readings here and there.
GroupSpec ThreeFiles()
{
    GroupSpec spec;
    spec.points = {{1, u"TC 1"}, {12, u"TC 4"}, {20, u"TC 9"}};
    spec.files = 3;
    spec.samplesPerFile = 1500;
    spec.zoneOffsetMs = 3600000;
    spec.dst = true;
    spec.dstStart = u"2,-1,1,7200000";
    spec.dstEnd = u"9,-1,1,10800000";
    spec.startTicks = TicksAfterNewYear(spec, At(2024, 3, 31, 0, 10));
    spec.value = [](int k, std::size_t p) { return 700.0 + 0.125 * k - 2.0 * static_cast<double>(p); };
    spec.status = [](int k, std::size_t p) -> std::uint8_t {
        return k % 13 == static_cast<int>(p) ? 1 : (k % 17 == 3 ? 16 : 0);
    };
    return spec;
}

}  // namespace

// Random periods over regular samples and over samples with gaps and interval changes: the bulk
// read takes the library's time for the first and last item of each request and a shift for
// those between, which must give every item the library's own time. The autumn samples run
// through the local hour that daylight saving's end repeats: the read keeps their instants, which
// run forward, while their local times step back.
TEST(DirectGroupRead, BulkReadEqualsTheReadOneItemARequest)
{
    ASSERT_TRUE(gFolder);
    struct Case {
        const char* name;
        std::function<std::uint64_t(int)> intervalBefore;
        SYSTEMTIME start;  // history time of the first sample
        bool repeatsHour;  // local times of the samples repeat an hour
    };
    const SYSTEMTIME spring = At(2024, 3, 31, 0, 10);
    const Case cases[] = {
        {"regular", nullptr, spring, false},
        {"gaps", [](int k) -> std::uint64_t { return k % 400 == 0 ? 10 * 37 : (k / 700) % 2 == 0 ? 10 : 20; }, spring,
         false},
        {"autumn", nullptr, At(2024, 10, 27, 0, 30), true},
    };
    std::mt19937 random(58);
    for (const Case& c : cases) {
        ScratchFolder folder;
        GroupSpec spec = ThreeFiles();
        spec.intervalBefore = c.intervalBefore;
        spec.startTicks = TicksAfterNewYear(spec, c.start);
        const std::vector<Written> written = WriteGroup(folder.Path(), spec);
        ASSERT_FALSE(written.empty());
        OpenGroup group(folder.Path(), spec);
        ASSERT_TRUE(group.open()) << c.name;
        // Local times from an hour before the first sample to an hour after the last.
        const std::int64_t first = Ms(HistoryTime(spec, written.front().ticks)) + spec.zoneOffsetMs - 3600000;
        const std::int64_t span = Ms(HistoryTime(spec, written.back().ticks)) + 2 * 3600000 + 3600000 - first;
        std::uniform_int_distribution<std::int64_t> at(0, span);
        for (int i = 0; i < 40; ++i) {
            std::int64_t a = first + at(random);
            std::int64_t b = first + at(random);
            if (i % 5 == 0) {
                b = a + (b - first) % 5000;  // a few samples only
            }
            if (a > b) {
                std::swap(a, b);
            }
            const SYSTEMTIME from = FromMs(a);
            const SYSTEMTIME to = FromMs(b);
            const std::string what = std::string(c.name) + " period " + std::to_string(i);
            const Outcome bulk = group.Bulk(from, to);
            ExpectSameOutcome(bulk, group.OneByOne(from, to), what);
        }
        // The whole history once, in requests of the largest size.
        const Outcome all = group.Bulk(FromMs(first), FromMs(first + span));
        ExpectSameOutcome(all, group.OneByOne(FromMs(first), FromMs(first + span)), std::string(c.name) + " whole");
        ASSERT_EQ(all.code, 0);
        EXPECT_GT(all.points[0].size(), 4000U) << c.name;
        const Samples& s = all.points[1];
        EXPECT_EQ(std::adjacent_find(s.begin(), s.end(), [](const auto& x, const auto& y) { return x.first >= y.first; }),
                  s.end())
            << c.name;
        const bool stepsBack = std::adjacent_find(s.begin(), s.end(), [&](const auto& x, const auto& y) {
                                   return group.Zone().ToLocalMillis(y.first) < group.Zone().ToLocalMillis(x.first);
                               }) != s.end();
        EXPECT_EQ(stepsBack, c.repeatsHour) << c.name;
    }
}

// Data that ends, or turns bad, exactly where a bulk request begins or a little before or after
// it: the bulk read must end as the read one item a request does, with the samples read or with
// the damage reported.
TEST(DirectGroupRead, AnEndOrDamageAtTheEdgeOfABulkRequestIsReportedAsOneByOne)
{
    ASSERT_TRUE(gFolder);
    int damaged = 0;
    // Samples of the folder, and the record that is damaged (-1: none). A request asks for at most
    // 256 items, so 256 and 512 samples end exactly at the edge of one; the damaged records lie
    // around the first items of the second and third request.
    const struct {
        int samples;
        int record;
    } cases[] = {{256, -1}, {512, -1}, {257, -1}, {255, -1}, {600, 252}, {600, 256}, {600, 259}, {600, 262},
                 {600, 265}, {600, 512}, {600, 515}, {600, 5}, {600, 8}};
    for (const auto& c : cases) {
        ScratchFolder folder;
        GroupSpec spec = ThreeFiles();
        spec.files = 1;
        spec.samplesPerFile = c.samples;
        spec.zoneOffsetMs = 0;
        spec.dst = false;
        spec.dstStart.clear();
        spec.dstEnd.clear();
        spec.startTicks = TicksAfterNewYear(spec, At(2024, 6, 1, 8));
        WriteGroup(folder.Path(), spec);
        if (c.record >= 0) {
            for (const auto& e : fs::directory_iterator(folder.Path())) {
                DamageRecord(e.path().string(), c.record);
            }
        }
        const std::string what = std::to_string(c.samples) + " samples, record " + std::to_string(c.record);
        OpenGroup group(folder.Path(), spec);
        ASSERT_TRUE(group.open()) << what;
        const SYSTEMTIME from = At(2024, 6, 1, 7);
        const SYSTEMTIME to = At(2024, 6, 2, 0);
        const Outcome bulk = group.Bulk(from, to);
        ExpectSameOutcome(bulk, group.OneByOne(from, to), what);
        if (c.record < 0) {
            ASSERT_EQ(bulk.code, 0) << what;
            EXPECT_GE(bulk.points[1].size(), static_cast<std::size_t>(c.samples) * 9 / 10) << what;
        }
        damaged += bulk.code == HDA_DATA_DAMAGED ? 1 : 0;
    }
    // Most flipped bits make a record unreadable; the comparison above is only worth as much as
    // the damaged cases it met.
    EXPECT_GE(damaged, 4);
}

// The cache's large arrays: a released one stays mapped for the next array of its size (the
// pre-read of the next report then writes to pages it has, not fresh ones), never for an array
// that would need more room; one more than twice shorter takes its last pages, and once that is
// released it is whole again and handed over whole.
TEST(DirectGroupRead, ReleasedCacheArraysAreKeptForTheNextOfTheirSize)
{
    using QuvoDirect::KeptLargeBytes;
    using QuvoDirect::ValueArray;
    constexpr std::size_t kCount = 333'331;  // 2.5 MB: a size no other test's arrays have
    const auto page = [](const void* p) { return reinterpret_cast<std::uintptr_t>(p) & ~std::uintptr_t{4095}; };
    const std::size_t before = KeptLargeBytes();
    std::uintptr_t first = 0;
    {
        ValueArray a(kCount, 1.5);
        first = page(a.data());
    }
    const std::size_t kept = KeptLargeBytes() - before;
    EXPECT_GE(kept, kCount * sizeof(double));
    {
        // Larger: a fresh mapping. More than twice smaller: the last pages of a kept mapping,
        // whose start stays kept.
        ValueArray small(kCount / 2 - 1000, 2.0);
        ValueArray large(kCount + 1024, 3.0);
        EXPECT_NE(page(small.data()), first);
        EXPECT_NE(page(large.data()), first);
        EXPECT_EQ(KeptLargeBytes(), before + kept - QuvoDirect::CacheArrays::Mappings().Length(small.size() * sizeof(double)));
    }
    const std::size_t afterOthers = KeptLargeBytes();
    {
        ValueArray b(kCount - 100);
        EXPECT_EQ(page(b.data()), first);
        EXPECT_EQ(KeptLargeBytes(), afterOthers - kept);
        // The whole array is there to write and read back.
        for (std::size_t i = 0; i < b.size(); ++i) {
            b[i] = static_cast<double>(i);
        }
        double sum = 0;
        for (const double v : b) {
            sum += v;
        }
        const auto n = static_cast<double>(b.size());
        EXPECT_EQ(sum, n * (n - 1) / 2);
    }
    // Released again, the mapping is kept at its own length, not at the smaller array's.
    EXPECT_EQ(KeptLargeBytes(), afterOthers);
}

// Arrays from 64 kB (the look before a report start reads stretches of a few hours) live in the
// cache's mappings and are kept for the next of their size; shorter ones come from the heap.
TEST(DirectGroupRead, CacheArraysFrom64kBAreKeptForTheNextOfTheirSize)
{
    using QuvoDirect::KeptLargeBytes;
    using QuvoDirect::ValueArray;
    struct Case {
        std::size_t count;  // doubles
        bool kept;
    };
    const std::vector<Case> cases = {{8192, false}, {8193, true}, {100'003, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        std::size_t living = 0;
        {
            ValueArray a(c.count, 1.5);
            living = KeptLargeBytes();
        }
        const std::size_t released = KeptLargeBytes();
        {
            ValueArray b(c.count, 2.5);
            EXPECT_EQ(b.back(), 2.5);
            if (c.kept) {
                // Kept at least at its own length (a kept mapping it took may be longer), and
                // taken from the kept ones again.
                EXPECT_GE(released - living, QuvoDirect::CacheArrays::Mappings().Length(c.count * sizeof(double)));
                EXPECT_LT(KeptLargeBytes(), released);
            } else {
                EXPECT_EQ(released, living);
                EXPECT_EQ(KeptLargeBytes(), released);
            }
        }
        EXPECT_EQ(KeptLargeBytes(), released);
    }
}

namespace {

// Items made in memory, as the library hands them over, with what a take keeps of each point.
struct MadeItems {
    std::vector<duskel_data_item> items;
    std::vector<std::vector<duskel_item_point>> points;
    std::vector<std::vector<duskel_item_value>> values;
    std::vector<std::int64_t> times;
};

// The good samples of each point one value at a time, sorted by time (equal times in the order
// they came), and whether the point had exactly one good value at every item.
struct PlainTake {
    std::vector<Samples> points;
    std::vector<bool> single;
};

PlainTake TakeOneValueAtATime(const MadeItems& made, std::size_t pointCount)
{
    PlainTake t;
    t.points.assign(pointCount, {});
    t.single.assign(pointCount, true);
    for (std::size_t i = 0; i < made.items.size(); ++i) {
        const duskel_data_item& item = made.items[i];
        for (std::size_t p = 0; p < pointCount; ++p) {
            const int count = p < item.num_points ? item.points[p].num_values : 0;
            int good = 0;
            for (int k = 0; k < count; ++k) {
                const duskel_item_value& v = item.points[p].values[k];
                if ((v.status == 0 || v.status == 16) && std::isfinite(v.value)) {
                    t.points[p].emplace_back(made.times[i], v.value);
                    ++good;
                }
            }
            if (count != 1 || good != 1) {
                t.single[p] = false;
            }
        }
    }
    for (Samples& s : t.points) {
        std::stable_sort(s.begin(), s.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    }
    return t;
}

}  // namespace

// The take of a request's items, point by point a piece of items at a time, against the take of
// one value at a time: random items with gaps (missing points, no value), extra values, bad
// statuses, infinity and not-a-number with a good status, times that step back (the repeated
// autumn hour) or repeat, handed over in requests of random sizes that cut the pieces anywhere. The points with one good value at every item share
// one time column.
TEST(DirectGroupRead, TakingPointByPointEqualsTakingItemByItem)
{
    struct Case {
        const char* name;
        double oddPoint;   // chance that a point of an item is not one good value
        double stepBack;   // chance that an item's time steps back an hour
        int maxRequest;    // items handed over at most at once
        // What is odd: anything (a point missing from the item, no value, more than one, a bad
        // status), only the status, only the item's last point, missing, or only the number (one
        // value with a good status that is infinite or not a number).
        enum { kAny, kStatus, kLastPoint, kNumber } odd;
    };
    const Case cases[] = {
        {"clean", 0.0, 0.0, 300, Case::kAny},
        {"rare faults", 0.0005, 0.0, 300, Case::kAny},
        {"bad statuses", 0.0005, 0.0, 300, Case::kStatus},
        {"short items", 0.0005, 0.0, 300, Case::kLastPoint},
        {"frequent faults", 0.05, 0.0, 70, Case::kAny},
        {"autumn hour", 0.001, 0.002, 300, Case::kAny},
        {"single items", 0.01, 0.001, 1, Case::kAny},
        {"rare non-numbers", 0.0005, 0.0, 300, Case::kNumber},
        {"frequent non-numbers", 0.02, 0.001, 90, Case::kNumber},
    };
    std::mt19937 random(58);
    for (const Case& c : cases) {
        for (int trial = 0; trial < 16; ++trial) {
            const std::size_t pointCount = 1 + random() % 45;
            const std::size_t itemCount = random() % 1200;
            MadeItems made;
            made.points.resize(itemCount);
            made.values.resize(itemCount);
            std::bernoulli_distribution odd(c.oddPoint);
            std::bernoulli_distribution back(c.stepBack);
            std::int64_t time = 13'000'000'000'000;
            for (std::size_t i = 0; i < itemCount; ++i) {
                time += back(random) ? -3'600'000 : static_cast<std::int64_t>(1000 * (random() % 3));
                made.times.push_back(time);
                // Missing points at the end of an item now and then.
                std::size_t points = pointCount;
                if (c.odd == Case::kAny && odd(random)) {
                    points = random() % (pointCount + 2);
                } else if (c.odd == Case::kLastPoint && odd(random)) {
                    points = pointCount - 1;
                }
                std::vector<duskel_item_value>& values = made.values[i];
                values.reserve(points * 3);
                for (std::size_t p = 0; p < points; ++p) {
                    duskel_item_point point{};
                    int count = 1;
                    std::uint8_t status = random() % 4 == 0 ? 16 : 0;
                    double notANumber = 0.0;  // 0 while the point's first value is a number
                    if (c.odd == Case::kNumber && odd(random)) {
                        const double specials[] = {std::numeric_limits<double>::quiet_NaN(),
                                                   std::numeric_limits<double>::infinity(),
                                                   -std::numeric_limits<double>::infinity()};
                        notANumber = specials[random() % std::size(specials)];
                    } else if (c.odd != Case::kLastPoint && c.odd != Case::kNumber && odd(random)) {
                        const std::uint8_t statuses[] = {0, 16, 1, 17, 32, 255};
                        count = c.odd == Case::kAny ? static_cast<int>(random() % 4) : 1;
                        status = statuses[random() % std::size(statuses)];
                    }
                    point.num_values = static_cast<std::uint8_t>(count);
                    point.values = values.data() + values.size();
                    for (int k = 0; k < count; ++k) {
                        duskel_item_value v{};
                        v.value = k == 0 && notANumber != 0.0 ? notANumber
                                                              : static_cast<double>(random() % 100000) / 8.0;
                        v.status = k == 0 ? status : static_cast<std::uint8_t>(random() % 2 == 0 ? 0 : 2);
                        values.push_back(v);
                    }
                    made.points[i].push_back(point);
                }
                duskel_data_item item{};
                item.num_points = static_cast<std::uint16_t>(points);
                item.points = made.points[i].data();
                made.items.push_back(item);
            }
            const std::size_t only = trial % 5 == 4 ? random() % pointCount : QuvoDirect::kAllPoints;
            const std::size_t first = only == QuvoDirect::kAllPoints ? 0 : only;
            const std::size_t last = only == QuvoDirect::kAllPoints ? pointCount : only + 1;
            QuvoDirect::GroupSampleTake take(pointCount, first, last, trial % 2 == 0 ? itemCount : 0);
            std::vector<const duskel_data_item*> pointers;
            for (const duskel_data_item& item : made.items) {
                pointers.push_back(&item);
            }
            for (std::size_t at = 0; at < itemCount;) {
                const std::size_t n = std::min(itemCount - at, 1 + random() % static_cast<std::size_t>(c.maxRequest));
                take.Append(pointers.data() + at, made.times.data() + at, n);
                at += n;
            }
            std::vector<QuvoDirect::PointSamples> out;
            take.Finish(out);

            const std::string what = std::string(c.name) + " trial " + std::to_string(trial);
            const PlainTake expected = TakeOneValueAtATime(made, pointCount);
            const bool sorted = std::is_sorted(made.times.begin(), made.times.end());
            ASSERT_EQ(out.size(), pointCount) << what;
            const QuvoDirect::TimeArray* common = nullptr;
            for (std::size_t p = 0; p < pointCount; ++p) {
                const QuvoDirect::PointSamples& got = out[p];
                ASSERT_EQ(got.values.size(), got.times->size()) << what << " point " << p;
                if (p < first || p >= last) {
                    EXPECT_TRUE(got.empty()) << what << " point " << p;
                    continue;
                }
                Samples s;
                for (std::size_t i = 0; i < got.size(); ++i) {
                    s.emplace_back(got.Time(i), got.values[i]);
                }
                ASSERT_EQ(s, expected.points[p]) << what << " point " << p;
                if (expected.single[p] && sorted) {
                    // Every such point holds the one column of all the items' times.
                    EXPECT_EQ(got.times->size(), itemCount) << what << " point " << p;
                    if (common == nullptr) {
                        common = got.times.get();
                    }
                    EXPECT_EQ(got.times.get(), common) << what << " point " << p;
                } else {
                    EXPECT_NE(got.times.get(), common) << what << " point " << p;
                }
            }
        }
    }
}
