// A line's values with integer times read back exactly what was stored, shared times stay unwritten.
#include "Tessel/TrendValues.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/test_time.h"

namespace ReportTessel {
namespace {

SYSTEMTIME WithDayOfWeek(SYSTEMTIME t, int day)
{
    t.wDayOfWeek = static_cast<std::uint16_t>(day);
    return t;
}

struct StoredTime {
    std::string name;
    SYSTEMTIME time;
    bool asMillis;  // kept as milliseconds rather than whole
};

const std::vector<StoredTime> kStoredTimes = {
    {"a reading", platform::TestTime(2024, 3, 31, 2, 30, 15, 250), true},
    {"first of the calendar", platform::TestTime(1601, 1, 1, 0, 0, 0, 0), true},
    {"last of the calendar", platform::TestTime(30827, 12, 31, 23, 59, 59, 999), true},
    {"leap day", platform::TestTime(2024, 2, 29, 12, 0, 0, 0), true},
    {"not set, day of week 0", platform::kTimeNotSet, false},
    {"not set's fields with their true day of week", platform::TestTime(1971, 1, 1, 0, 0, 0, 0), true},
    {"zero fields", SYSTEMTIME{}, false},
    {"wrong day of week", WithDayOfWeek(platform::TestTime(2024, 5, 1, 8, 0, 0, 0), 0), false},
    {"day past the month", SYSTEMTIME{2023, 2, 3, 29, 0, 0, 0, 0}, false},
    {"hour 24", SYSTEMTIME{2024, 1, 1, 1, 24, 0, 0, 0}, false},
    {"before the calendar", SYSTEMTIME{1600, 12, 0, 31, 0, 0, 0, 0}, false},
};

TEST(TrendValues, EveryTimeReadsBackAsStoredInItsOneForm)
{
    TrendValues values;
    for (std::size_t i = 0; i < kStoredTimes.size(); ++i) values.push_back({static_cast<double>(i) - 0.5, kStoredTimes[i].time});
    ASSERT_EQ(values.size(), kStoredTimes.size());
    std::size_t i = 0;
    for (const TrendValue v : values) {
        SCOPED_TRACE(kStoredTimes[i].name);
        EXPECT_EQ(v.Value, static_cast<double>(i) - 0.5);
        EXPECT_EQ(v.Time, kStoredTimes[i].time);
        EXPECT_EQ(values.TimeMs(i) != TrendValues::kWholeTime, kStoredTimes[i].asMillis);
        if (kStoredTimes[i].asMillis) {
            EXPECT_EQ(values.TimeMs(i), platform::ToMillis1601(kStoredTimes[i].time));
        }
        ++i;
    }
    EXPECT_EQ(i, kStoredTimes.size());
}

TEST(TrendValues, MillisOutsideTheCalendarDoNotFit)
{
    EXPECT_TRUE(TrendValues::MillisFit(0));
    const std::int64_t last = platform::ToMillis1601(platform::TestTime(30827, 12, 31, 23, 59, 59, 999));
    EXPECT_TRUE(TrendValues::MillisFit(last));
    EXPECT_FALSE(TrendValues::MillisFit(-1));
    EXPECT_FALSE(TrendValues::MillisFit(last + 1));
}

// Two lines holding the same values and times, one over a shared array, one built by appending.
struct SharedPair {
    std::shared_ptr<TrendValues::Times> times;
    TrendValues shared;
    TrendValues appended;
};

SharedPair MakePair()
{
    SharedPair pair;
    const std::int64_t start = platform::ToMillis1601(platform::TestTime(2024, 10, 27, 1, 59, 58, 0));
    pair.times = std::make_shared<TrendValues::Times>();
    TrendValues::ValueArray values;
    for (int k = 0; k < 5; ++k) {
        pair.times->push_back(start + 1000 * k);
        values.push_back(700.0 + k);
        pair.appended.PushBack(700.0 + k, start + 1000 * k);
    }
    pair.shared.Assign(pair.times, values);
    return pair;
}

TEST(TrendValues, EqualityComparesValueAndTimeWhateverTheStorage)
{
    SharedPair pair = MakePair();
    EXPECT_EQ(pair.shared, pair.appended);
    TrendValues other;
    other.Assign(pair.times, {700.0, 701.0, 702.0, 703.0, 704.0});
    EXPECT_TRUE(other.SharesTimesWith(pair.shared));
    EXPECT_EQ(other, pair.shared);

    struct Change {
        std::string name;
        void (*apply)(TrendValues&);
    };
    const std::vector<Change> changes = {
        {"a value", [](TrendValues& v) { v.Values()[2] = 702.5; }},
        {"one value fewer", [](TrendValues& v) { v.pop_back(); }},
        {"one value more", [](TrendValues& v) { v.push_back({705.0, platform::TestTime(2024, 10, 27, 2, 0, 3, 0)}); }},
        {"a time's day of week", [](TrendValues& v) {
             const TrendValue last = v.back();
             v.pop_back();
             v.push_back({last.Value, WithDayOfWeek(last.Time, (last.Time.wDayOfWeek + 1) % 7)});
         }},
        {"a millisecond", [](TrendValues& v) {
             const TrendValue last = v.back();
             v.pop_back();
             v.PushBack(last.Value, platform::ToMillis1601(last.Time) + 1);
         }},
        {"a NaN value", [](TrendValues& v) { v.Values()[0] = std::nan(""); }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        TrendValues changed = pair.shared;
        change.apply(changed);
        EXPECT_NE(changed, pair.appended);
        EXPECT_NE(pair.appended, changed);
    }
}

TEST(TrendValues, WritesNeverReachTimesSharedWithOtherLines)
{
    SharedPair pair = MakePair();
    const TrendValues::Times before = *pair.times;
    TrendValues line = pair.shared;
    line.pop_back();
    line.push_back({1.0, platform::kTimeNotSet});
    line.PushBack(2.0, 0);
    line.Values()[0] = -1.0;
    EXPECT_EQ(*pair.times, before);
    EXPECT_EQ(pair.shared, pair.appended);
    ASSERT_EQ(line.size(), 6u);
    EXPECT_EQ(line[3], pair.appended[3]);
    EXPECT_EQ(line[4], (TrendValue{1.0, platform::kTimeNotSet}));
    EXPECT_EQ(line[5].Time, platform::TestTime(1601, 1, 1, 0, 0, 0, 0));

    // A whole time dropped with its value is not read for a later one at its place.
    TrendValues whole{{1.0, SYSTEMTIME{}}, {2.0, platform::kTimeNotSet}};
    whole.pop_back();
    whole.push_back({3.0, platform::TestTime(2024, 1, 1, 0, 0, 0, 0)});
    EXPECT_EQ(whole, (TrendValues{{1.0, SYSTEMTIME{}}, {3.0, platform::TestTime(2024, 1, 1, 0, 0, 0, 0)}}));
}

// Values another library made, counting how often they were given back.
struct Handed {
    std::vector<double> values;
    int released = 0;

    std::shared_ptr<void> Keeper()
    {
        return std::shared_ptr<void>(values.data(), [this](void*) { ++released; });
    }
};

// Same values (a NaN matching a NaN) at the same times.
bool SameContents(const TrendValues& a, const TrendValues& b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const TrendValue x = a[i];
        const TrendValue y = b[i];
        if (x.Time != y.Time || !(x.Value == y.Value || (std::isnan(x.Value) && std::isnan(y.Value)))) return false;
    }
    return true;
}

// A line holding values handed over reads and changes as one holding its own; it writes them in
// place while it alone holds them, copies them before a change of their number or a write
// another holder would see, and gives them back once, with its last holder.
TEST(TrendValues, AdoptedValuesActAsTheLinesOwnAndGoBackOnce)
{
    struct Change {
        std::string name;
        void (*apply)(TrendValues&);
        bool staysAdopted;  // the line still holds the handed values afterwards
        bool inPlace;       // and has written them themselves
    };
    const std::vector<Change> changes = {
        {"nothing", [](TrendValues&) {}, true, false},
        {"a value", [](TrendValues& v) { v.Values()[2] = 702.5; }, true, true},
        {"every value clamped", [](TrendValues& v) { for (double& x : v.Values()) x = std::min(x, 702.0); }, true, true},
        {"a NaN value", [](TrendValues& v) { v.Values()[0] = std::nan(""); }, true, true},
        {"one value fewer", [](TrendValues& v) { v.pop_back(); }, true, false},
        {"one fewer, then a value", [](TrendValues& v) { v.pop_back(); v.Values()[3] = -3.0; }, true, true},
        {"one value more",
         [](TrendValues& v) { v.push_back({705.0, platform::TestTime(2024, 10, 27, 2, 0, 3, 0)}); }, false, false},
        {"one more in milliseconds", [](TrendValues& v) { v.PushBack(705.0, 0); }, false, false},
        {"a whole time", [](TrendValues& v) { v.push_back({1.0, platform::kTimeNotSet}); }, false, false},
        {"room reserved", [](TrendValues& v) { v.reserve(40); }, false, false},
        {"cleared and refilled", [](TrendValues& v) {
             v.clear();
             v.PushBack(1.0, 1000);
         }, false, false},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        SharedPair pair = MakePair();
        const TrendValues::Times timesBefore = *pair.times;
        Handed handed{{700.0, 701.0, 702.0, 703.0, 704.0}};
        {
            TrendValues adopted;
            adopted.Adopt(pair.times, handed.values.data(), handed.values.size(), handed.Keeper());
            EXPECT_TRUE(adopted.HoldsAdoptedValues());
            EXPECT_EQ(adopted, pair.appended);
            EXPECT_TRUE(adopted.SharesTimesWith(pair.shared));

            // A copy shares them; writing it leaves the first line and the handed values alone.
            {
                TrendValues copy = adopted;
                change.apply(copy);
                TrendValues own = pair.appended;
                change.apply(own);
                EXPECT_TRUE(SameContents(copy, own));
                EXPECT_EQ(adopted, pair.appended);
                EXPECT_EQ(handed.values, (std::vector<double>{700.0, 701.0, 702.0, 703.0, 704.0}));
            }
            EXPECT_EQ(handed.released, 0);

            change.apply(adopted);
            TrendValues own = pair.appended;
            change.apply(own);
            EXPECT_TRUE(SameContents(adopted, own));
            EXPECT_EQ(*pair.times, timesBefore);
            EXPECT_EQ(adopted.HoldsAdoptedValues(), change.staysAdopted);
            if (change.inPlace) {
                EXPECT_EQ(adopted.Values().data(), handed.values.data());
            }
        }
        EXPECT_EQ(handed.released, 1);
    }
}

// Three days of one-second readings: arrays in mappings of their own, copied on write as the
// small ones are.
TEST(TrendValues, LongLinesShareAndCopyAsShortOnes)
{
    constexpr std::size_t kCount = 259199;
    const std::int64_t start = platform::ToMillis1601(platform::TestTime(2024, 2, 28, 0, 0, 0, 0));
    auto times = std::make_shared<TrendValues::Times>();
    TrendValues::ValueArray values;
    TrendValues appended;
    for (std::size_t k = 0; k < kCount; ++k) {
        times->push_back(start + 1000 * static_cast<std::int64_t>(k));
        values.push_back(static_cast<double>(k % 1000) / 10.0);
        appended.PushBack(values.back(), times->back());
    }
    TrendValues first;
    first.Assign(times, values);
    TrendValues second;
    second.Assign(times, std::move(values));
    EXPECT_EQ(first, appended);
    EXPECT_TRUE(first.SharesTimesWith(second));
    second.pop_back();
    second.PushBack(-1.0, start);
    EXPECT_FALSE(first.SharesTimesWith(second));
    EXPECT_EQ(first, appended);
    ASSERT_EQ(second.size(), kCount);
    EXPECT_EQ(second[kCount - 2], appended[kCount - 2]);
    EXPECT_EQ(second.back(), (TrendValue{-1.0, platform::TestTime(2024, 2, 28, 0, 0, 0, 0)}));
    EXPECT_EQ(first[kCount - 1].Time, platform::TestTime(2024, 3, 1, 23, 59, 58, 0));  // past the leap day
}

// A report's lines are given back with it; the next report's lines of about their length are
// written into the same memory instead of fresh pages.
TEST(TrendValues, ReleasedLinesServeTheNextLinesOfTheirLength)
{
    // 12 MB arrays: no other line here is of their length.
    constexpr std::size_t kCount = 1572869;
    const std::int64_t start = platform::ToMillis1601(platform::TestTime(2024, 2, 28, 0, 0, 0, 0));
    const auto makeLine = [&](std::size_t count, double value) {
        auto times = std::make_shared<TrendValues::Times>();
        times->reserve(count);
        for (std::size_t k = 0; k < count; ++k) times->push_back(start + 1000 * static_cast<std::int64_t>(k));
        TrendValues line;
        line.Assign(times, TrendValues::ValueArray(count, value));
        return line;
    };
    platform::LargeArrayMappings& mappings = TrendArrays::Mappings();
    const std::size_t keptBefore = mappings.KeptBytes();
    { const TrendValues line = makeLine(kCount, 1.0); }
    // Its values and its times.
    EXPECT_EQ(mappings.KeptBytes() - keptBefore, 2 * mappings.Length(kCount * sizeof(double)));
    const TrendValues next = makeLine(kCount - 100000, 2.0);
    EXPECT_EQ(mappings.KeptBytes(), keptBefore);
    EXPECT_EQ(next.size(), kCount - 100000);
    EXPECT_EQ(next.front(), (TrendValue{2.0, platform::TestTime(2024, 2, 28, 0, 0, 0, 0)}));
    EXPECT_EQ(next.back(), (TrendValue{2.0, platform::TestTime(2024, 3, 16, 1, 7, 48, 0)}));
    // Lines of a few hundred values stay in the heap.
    { const TrendValues small = makeLine(500, 3.0); }
    EXPECT_EQ(mappings.KeptBytes(), keptBefore);
}

}  // namespace
}  // namespace ReportTessel
