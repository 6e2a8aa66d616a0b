// The scans that walk a tag's readings once, their state in locals, give what their earlier
// forms gave (kept here as the reference) on random recordings: gaps, readings that are not
// numbers or infinite, two readings at one time (a clock set back), limits on a band's edge,
// and engines that compare a period's limits in whole seconds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "Docwright/SurveyCalc.h"
#include "Docwright/SurveyTime.h"
#include "memory_calc.h"

namespace {

using docwright_test::MemoryCalc;
using Docwright::Readings;
using ReportTessel::VeskReportDef;

// LongestGap as it stood with a list of every good reading's index.
Docwright::ReadingGap PreviousLongestGap(const Readings& readings, std::int64_t start, std::int64_t end)
{
    std::vector<std::size_t> good;
    for (std::size_t i = 0; i < readings.Count; ++i) {
        if (std::isnan(readings.Values[i])) continue;
        if (!good.empty() && readings.Times[good.back()] == readings.Times[i]) continue;
        good.push_back(i);
    }
    const auto at = [&](std::size_t g) { return readings.Times[good[g]]; };
    const auto step = [&](std::size_t g) -> std::int64_t { return g >= 1 && g < good.size() ? at(g) - at(g - 1) : 0; };
    Docwright::ReadingGap hole;
    for (std::size_t g = 0; g <= good.size(); ++g) {
        const bool fromReading = g > 0 && at(g - 1) >= start;
        const bool toReading = g < good.size() && at(g) <= end;
        const std::int64_t from = fromReading ? at(g - 1) : start;
        const std::int64_t to = toReading ? at(g) : end;
        if (from >= end || to <= start || to <= from) continue;
        const std::int64_t length = to - from;
        const std::int64_t before = g >= 1 ? Docwright::IntervalBeside(step(g - 1), g >= 2 ? step(g - 2) : 0) : 0;
        if (length <= hole.Length ||
            !Docwright::IsReadingGap(length, before, Docwright::IntervalBeside(step(g + 1), step(g + 2))))
            continue;
        hole = {length, fromReading ? good[g - 1] : SIZE_MAX, toReading ? good[g] : SIZE_MAX};
    }
    return hole;
}

TEST(OneWalkScansTest, LongestGapIsThatOfTheListOfGoodReadings)
{
    // Recorders at one interval, or changing to a slower or faster one part way, with lost
    // readings, stops of many intervals, readings that are not numbers, repeated times (the same
    // value or another), and now and then a time set back; periods from before the first reading
    // to after the last.
    std::mt19937 random(4242);
    const std::int64_t intervals[] = {1000, 10000, 60000, 300000};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    int gaps = 0;
    for (int round = 0; round < 3000; ++round) {
        SCOPED_TRACE(::testing::Message() << "round " << round);
        std::vector<std::int64_t> times;
        std::vector<double> values;
        std::int64_t interval = intervals[random() % 4];
        const std::size_t change = random() % 60;
        std::int64_t t = 1700000000000 + static_cast<std::int64_t>(random() % 1000);
        const std::size_t count = random() % 60;
        for (std::size_t i = 0; i < count; ++i) {
            if (i == change) interval = intervals[random() % 4];
            const unsigned kind = random() % 20;
            if (kind == 0 || kind == 4) t += interval + static_cast<std::int64_t>(random() % 900000);  // a stop
            else if (kind == 1) t += 2 * interval;                                          // one lost
            else if (kind == 2 && i > 0) t -= interval * static_cast<std::int64_t>(random() % 3);  // set back
            else if (kind != 3 || i == 0) t += interval;                                     // kind 3: repeated
            times.push_back(t);
            const unsigned v = random() % 12;
            values.push_back(v == 0 ? nan : v == 1 ? inf : v == 2 && !values.empty() ? values.back() : 100.0 + v);
        }
        const std::int64_t first = times.empty() ? 1700000000000 : times.front();
        const std::int64_t last = times.empty() ? first + 3600000 : times.back();
        const std::int64_t span = last - first + 1;
        const std::int64_t start = first - span / 4 + static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(span));
        const std::int64_t end = start + static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(span));
        const Readings readings{times.data(), values.data(), times.size(), nullptr};
        const Docwright::ReadingGap expected = PreviousLongestGap(readings, start, end);
        const Docwright::ReadingGap got = Docwright::LongestGap(readings, start, end);
        EXPECT_EQ(got.Length, expected.Length);
        EXPECT_EQ(got.Before, expected.Before);
        EXPECT_EQ(got.After, expected.After);
        gaps += expected.Length > 0 ? 1 : 0;
        // Split in two at a time inside the period, one walk gives each part's gap.
        const std::int64_t middle =
            start + static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(end - start + 1));
        Docwright::ReadingGap toMiddle;
        Docwright::ReadingGap fromMiddle;
        Docwright::LongestGaps(readings, start, middle, end, &toMiddle, &fromMiddle);
        for (const auto& [part, from, to] : {std::tuple{toMiddle, start, middle}, std::tuple{fromMiddle, middle, end}}) {
            const Docwright::ReadingGap alone = PreviousLongestGap(readings, from, to);
            EXPECT_EQ(part.Length, alone.Length);
            EXPECT_EQ(part.Before, alone.Before);
            EXPECT_EQ(part.After, alone.After);
        }
    }
    EXPECT_GT(gaps, 300);  // the recordings do hold gaps
}

// A band search's walk over a piece of readings as it stood, one reading at a time.
std::size_t PreviousSeekBand(const Readings& readings, std::size_t first, double low, double high, double correction,
                             bool enter, Docwright::PassedReadings* passed)
{
    passed->Before = SIZE_MAX;
    std::size_t j = first;
    for (; j < readings.Count; ++j) {
        const double value = readings.Values[j] + correction;
        if (enter ? Docwright::InsideBand(value, low, high) : Docwright::OutsideBand(value, low, high)) break;
        if (std::isnan(readings.Values[j])) continue;
        const std::int64_t time = readings.Times[j];
        if (passed->Previous >= 0 && time > passed->Previous) {
            passed->Beyond = passed->Step;
            passed->Step = time - passed->Previous;
        }
        passed->Previous = std::max(passed->Previous, time);
        passed->Before = j;
    }
    return j;
}

TEST(OneWalkScansTest, BandSearchesPassWhatTheWalkOneReadingAtATimePasses)
{
    // Readings off the band for long stretches, with stops, readings not numbers or infinite,
    // repeated times and times set back, values on the limits and a rounding beside them, walked
    // into or out of the band in two pieces, the state carried from the first to the second.
    std::mt19937 random(6301);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const double low = 95.0;
    const double high = 105.0;
    const double corrections[] = {0.0, 0.1, -0.3};
    int stops = 0;
    for (int round = 0; round < 4000; ++round) {
        SCOPED_TRACE(::testing::Message() << "round " << round);
        const bool enter = random() % 2 == 0;
        const double correction = corrections[random() % 3];
        // Off the band the most often, so searches pass long stretches; inside it, or on either
        // side of a limit, now and then.
        const double off = enter ? 60.0 : 100.0;
        const double others[] = {100.0, 60.0, low, high, low - 1e-12, high + 1e-12, low - correction, nan, inf, -inf};
        std::vector<std::int64_t> times;
        std::vector<double> values;
        std::int64_t t = 1700000000000 + static_cast<std::int64_t>(random() % 1000);
        const std::int64_t interval = 1000 * (1 + static_cast<std::int64_t>(random() % 10));
        const unsigned rare = 20 + random() % 400;  // one reading in so many is another
        const std::size_t count = random() % 300;
        for (std::size_t i = 0; i < count; ++i) {
            const unsigned kind = random() % rare;
            if (kind == 0) t += interval * (2 + static_cast<std::int64_t>(random() % 300));  // a stop
            else if (kind == 1) t -= interval * static_cast<std::int64_t>(random() % 3);    // set back
            else if (kind != 2) t += interval;                                              // 2: repeated
            times.push_back(t);
            values.push_back(random() % rare < 3 ? others[random() % 10] : off + 0.01 * static_cast<double>(random() % 100));
        }
        const std::size_t split = count == 0 ? 0 : random() % (count + 1);
        const std::size_t first = split == 0 ? 0 : random() % split;
        Docwright::PassedReadings expected;
        Docwright::PassedReadings got;
        if (random() % 4 == 0) expected = got = {t - 3 * interval, interval, interval, 7};  // from an earlier piece
        const Readings head{times.data(), values.data(), split, nullptr};
        const Readings tail{times.data() + split, values.data() + split, count - split, nullptr};
        std::size_t at = PreviousSeekBand(head, first, low, high, correction, enter, &expected);
        ASSERT_EQ(Docwright::SeekBand(head, first, low, high, correction, enter, &got), at);
        bool stopped = at < head.Count;
        if (!stopped) {
            at = PreviousSeekBand(tail, 0, low, high, correction, enter, &expected);
            ASSERT_EQ(Docwright::SeekBand(tail, 0, low, high, correction, enter, &got), at);
            stopped = at < tail.Count;
        }
        EXPECT_EQ(got.Previous, expected.Previous);
        EXPECT_EQ(got.Step, expected.Step);
        EXPECT_EQ(got.Beyond, expected.Beyond);
        EXPECT_EQ(got.Before, expected.Before);
        stops += stopped ? 1 : 0;
    }
    EXPECT_GT(stops, 400);  // many searches do meet the band, or leave it
}

// FindRiseStart as it stood, one reading at a time over the whole period, its state in the
// variables of the walk over the tags.
int PreviousRiseStart(const MemoryCalc& calc, const VeskReportDef& def, std::size_t self,
                      const std::vector<std::string>& tags, std::int64_t from, std::int64_t* riseStart)
{
    *riseStart = docwright_test::Ms(def.ReportEnd);
    if (self + 1 >= def.SetpointList.size()) return Docwright::CALC_OK;
    const VeskReportDef::Setpoint& setpoint = def.SetpointList[self];
    const VeskReportDef::Setpoint& next = def.SetpointList[self + 1];
    const double low = setpoint.Value + setpoint.ToleranceLow;
    const double high = setpoint.Value + setpoint.ToleranceHigh;
    const double nextLow = next.Value + next.ToleranceLow;
    const double nextHigh = next.Value + next.ToleranceHigh;
    if (Docwright::InsideBand(next.Value, low, high) || Docwright::InsideBand(setpoint.Value, nextLow, nextHigh))
        return Docwright::CALC_OK;
    const auto stayMs = static_cast<std::int64_t>(def.StablePeriod * 60.0 * 1000.0);
    std::int64_t until = 0;
    bool anyArrived = false;
    for (const std::string& tag : tags) {
        if (calc.IsControlTc(tag) || calc.Data.count(tag) == 0) continue;
        if (const auto refused = calc.Refused.find(tag); refused != calc.Refused.end()) return refused->second;
        const double correction = calc.GetCorrection(tag, setpoint.SequenceNumber);
        const double nextCorrection = calc.GetCorrection(tag, next.SequenceNumber);
        const auto [begin, end] = calc.Span(tag, from, docwright_test::Ms(def.ReportEnd));
        const MemoryCalc::Recorded& r = calc.Data.at(tag);
        bool staying = false;
        std::int64_t stayFrom = 0;
        std::int64_t at = 0;
        bool arrived = false;
        for (std::size_t i = begin; i < end && !arrived; ++i) {
            const double x = r.Values[i] + correction;
            const double y = r.Values[i] + nextCorrection;
            if (Docwright::InsideBand(x, low, high) || !Docwright::InsideBand(y, nextLow, nextHigh)) {
                staying = false;
                continue;
            }
            if (!staying) {
                staying = true;
                stayFrom = r.Times[i];
                at = r.Times[i];
            }
            arrived = r.Times[i] - stayFrom >= stayMs;
        }
        if (!arrived) {
            anyArrived = false;
            break;
        }
        if (!anyArrived || at > until) until = at;
        anyArrived = true;
    }
    if (anyArrived) *riseStart = until;
    return Docwright::CALC_OK;
}

// How the readings of RiseStartsAgree wander.
enum class Wandering {
    // Between this band, the next, both limits' edges and nowhere, in stretches of any length
    // up to twice the stable period.
    Anywhere,
    // Nearly always between this band and the next, in stretches of whole blocks of eight
    // readings up to the stable period: a stay cut short by this band is taken up again.
    InBlocks,
};

// Three setpoints (100, then 150, 110 or 103, then 200) and four thermocouples, one a control
// one and one at times without a source or refused, read for six hours (so in pieces) at a few
// seconds' interval with a part of a second, wandering as told, with stays around the stable
// period's length, stops, readings not numbers or infinite, and repeated times: FindRiseStart
// answers as PreviousRiseStart does.
void RiseStartsAgree(std::uint32_t seed, Wandering wandering)
{
    std::mt19937 random(seed);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::int64_t base = docwright_test::Ms(SYSTEMTIME{2024, 3, 4, 14, 6, 0, 0, 0});
    int arrivals = 0;
    constexpr int kRounds = 240;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(::testing::Message() << "round " << round);
        VeskReportDef def;
        def.DataSource1.InstrumentName = "Oven";
        def.DataSource1.GroupName = "Zone";
        def.StablePeriod = static_cast<double>(1 + random() % 12);
        def.ReportStart = docwright_test::Fields(base);
        def.ReportEnd = docwright_test::Fields(base + 6 * 3600000 + static_cast<std::int64_t>(random() % 1000));
        // The next band apart from this one, sharing its upper limit, or holding this level.
        const unsigned nextPick = random() % 6;
        const double nextLevel = nextPick == 0 ? 103.0 : nextPick == 1 ? 110.0 : 150.0;
        for (int s = 0; s < 3; ++s) {
            const double value = s == 0 ? 100.0 : s == 1 ? nextLevel : 200.0;
            def.SetpointList.push_back(VeskReportDef::Setpoint{s, "", value, 5.0, -5.0});
            def.StabilityStartDefList.push_back(VeskReportDef::StabilityStartDef{s, 0, def.ReportStart});
        }
        def.UseTcCorrection = 1;
        def.UseInstrumentCorrection = static_cast<int>(random() % 2);
        for (int n = 0; n < 4; ++n) {
            VeskReportDef::Thermocouple tc;
            tc.SequenceNumber = n;
            tc.Type = n < 3 ? VeskReportDef::Thermocouple::TYPE_NORMAL : VeskReportDef::Thermocouple::TYPE_CONTROL;
            tc.Channel = "T" + std::to_string(n + 1);
            def.TcList.push_back(tc);
            for (int s = 0; s < 3; ++s) {
                // Whole tenths, and now and then a sum that lands a rounding off a band's edge.
                if (random() % 3 == 0) def.TcCorrectionList.push_back({s, n, 0.1 * static_cast<double>(random() % 21) - 1.0});
                if (random() % 3 == 0) def.InstrumentCorrectionList.push_back({s, n, random() % 2 == 0 ? 0.1 : 0.2});
            }
        }
        MemoryCalc calc;
        calc.Lend = random() % 2 == 0;
        calc.WholeSeconds = random() % 2 == 0;
        calc.Begin(&def);
        const std::vector<std::string> tags = calc.AddTcTags(def);
        const unsigned missing = random() % 8;  // below 3: that tag has no source; 3: it is refused
        // Levels: this band, the next band, a limit of either, beside a limit by a rounding,
        // between the bands, far off, not a number, infinite.
        const double levels[] = {100.0, nextLevel, 95.0, 105.0, nextLevel - 5.0, nextLevel + 5.0, 105.0 + 1e-12,
                                 nextLevel - 5.0 - 1e-12, 125.0, 20.0, nan, inf, -inf};
        const auto interval = static_cast<std::int64_t>(1000 * (1 + random() % 30));
        const std::int64_t stayReadings = static_cast<std::int64_t>(def.StablePeriod) * 60000 / interval;
        for (std::size_t n = 0; n < tags.size(); ++n) {
            if (n == missing) continue;
            std::int64_t t = base + static_cast<std::int64_t>(random() % 1000);
            const std::int64_t end = docwright_test::Ms(def.ReportEnd) + 5000;
            while (t < end) {
                // A stretch at one level (a hold of this setpoint the most often, the next one's
                // for up to twice the stable period), noise of a hundredth inside the bands.
                const unsigned pick = random() % 20;
                const bool inBlocks = wandering == Wandering::InBlocks;
                const std::size_t level = inBlocks ? (pick < 10 ? 0 : pick < 19 ? 1 : 2 + random() % 11)
                                                   : (pick < 8 ? 0 : pick < 12 ? 1 : 2 + random() % 11);
                const std::int64_t length =
                    inBlocks ? 8 * (1 + static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(stayReadings / 8 + 1)))
                             : 1 + static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(2 * stayReadings + 2));
                for (std::int64_t k = 0; k < length && t < end; ++k) {
                    double v = levels[level];
                    if (level < 2) v += 0.01 * static_cast<double>(static_cast<int>(random() % 201) - 100);
                    calc.Add(tags[n], t, v);
                    const unsigned step = random() % 40;
                    if (step == 0) t += interval * (2 + static_cast<std::int64_t>(random() % 50));  // a stop
                    else if (step != 1) t += interval;  // step 1: the next reading at the same time
                }
            }
        }
        if (missing == 3) calc.Refused[tags[0]] = 101;
        // Each setpoint's result, which the search starts from; what the crossings found does
        // not matter here.
        for (const VeskReportDef::Setpoint& setpoint : def.SetpointList) (void)calc.ComputeSetpoint(&setpoint, 0);
        for (std::size_t self = 0; self < 3; ++self) {
            const std::int64_t from = base + static_cast<std::int64_t>(random() % (3 * 3600000));
            std::int64_t expected = 0;
            std::int64_t got = 0;
            const int code = PreviousRiseStart(calc, def, self, tags, from, &expected);
            EXPECT_EQ(calc.FindRiseStart(static_cast<int>(self), tags, from, &got), code) << "setpoint " << self;
            if (code == Docwright::CALC_OK) {
                EXPECT_EQ(got, expected) << "setpoint " << self;
            }
            arrivals += code == Docwright::CALC_OK && expected != docwright_test::Ms(def.ReportEnd) ? 1 : 0;
        }
    }
    EXPECT_GT(arrivals, kRounds / 4);  // many searches do end before the report end
}

TEST(OneWalkScansTest, RiseStartIsThatOfTheWalkOneReadingAtATime)
{
    const struct {
        std::uint32_t Seed;
        Wandering How;
    } cases[] = {{9113, Wandering::Anywhere}, {5407, Wandering::InBlocks}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "seed " << c.Seed);
        RiseStartsAgree(c.Seed, c.How);
    }
}

}  // namespace
