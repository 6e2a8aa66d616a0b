// The lowest and highest corrected readings, found a block at a time, are those (value, first
// index, and the calculation's extremes over its tags) of the walk one reading at a time that
// found them before, kept here as the reference: readings not numbers or infinite, at the edges
// of what a double holds, zeros of either sign, many ties, lent or copied readings.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "Docwright/SurveyCalc.h"
#include "Docwright/SurveyTime.h"
#include "memory_calc.h"

namespace {

using docwright_test::MemoryCalc;
using Docwright::ReadingExtremes;
using ReportTessel::VeskReportDef;

// The walk as it stood: a reading replaces the lowest so far only when strictly lower.
ReadingExtremes PreviousExtremes(const double* values, std::size_t count, double correction)
{
    ReadingExtremes t;
    for (std::size_t i = 0; i < count; ++i) {
        const double x = values[i] + correction;
        if (x < t.Lowest) {
            t.Lowest = x;
            t.LowAt = i;
        }
        if (x > t.Highest) {
            t.Highest = x;
            t.HighAt = i;
        }
    }
    return t;
}

// Equal, zeros' signs and all.
void ExpectSame(double got, double expected)
{
    EXPECT_TRUE(got == expected && std::signbit(got) == std::signbit(expected)) << got << " for " << expected;
}

TEST(ReadingExtremesTest, AreThoseOfTheWalkOneReadingAtATime)
{
    std::mt19937 random(4711);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const double values[] = {nan, inf, -inf, DBL_MAX, -DBL_MAX, 0.0, -0.0, 100.0, 100.5, 99.5, 1e300, -1e300};
    const double corrections[] = {-0.0, 0.0, 0.5, -0.5, 1e300, -1e300, 0.1};
    int deep = 0;  // extremes found past the first block
    for (int round = 0; round < 4000; ++round) {
        SCOPED_TRACE(::testing::Message() << "round " << round);
        // Up to three blocks and a tail; few distinct values, so ties are common, or noise
        // around a falling level with the odd extreme.
        const std::size_t count = random() % 4 == 0 ? random() % 20 : random() % 1700;
        // Or zeros of both signs as the lowest, whose first one gives the sign.
        const unsigned kind = random() % 3;
        const unsigned spread = 1 + random() % 12;
        std::vector<double> readings(count);
        for (std::size_t i = 0; i < count; ++i) {
            double& v = readings[i];
            if (kind == 0 && random() % 50 != 0)
                v = 100.0 + 0.01 * static_cast<double>(random() % 21) - 0.0005 * static_cast<double>(i);
            else if (kind < 2) v = values[random() % spread];
            else v = random() % 4 == 0 ? 1.0 : values[5 + random() % 2];
        }
        // A start part way into the buffer, as lent readings start anywhere.
        const std::size_t skip = count == 0 ? 0 : random() % std::min<std::size_t>(count, 8);
        const double correction = kind == 2 ? -0.0 : corrections[random() % 7];
        const ReadingExtremes expected = PreviousExtremes(readings.data() + skip, count - skip, correction);
        const ReadingExtremes got = Docwright::FindReadingExtremes(readings.data() + skip, count - skip, correction);
        EXPECT_EQ(got.LowAt, expected.LowAt);
        EXPECT_EQ(got.HighAt, expected.HighAt);
        ExpectSame(got.Lowest, expected.Lowest);
        ExpectSame(got.Highest, expected.Highest);
        deep += expected.LowAt != SIZE_MAX && expected.LowAt >= 512 ? 1 : 0;
    }
    EXPECT_GT(deep, 100);  // the lowest is often in a later block
}

TEST(ReadingExtremesTest, CalculationExtremesAreThoseOfOneWalkOverEveryTag)
{
    // Four thermocouples, one a control one, read lent or copied, with corrections; the lowest
    // and highest over the survey ones with their tag and time, the first tag and time holding
    // each winning.
    std::mt19937 random(9311);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::int64_t base = docwright_test::Ms(SYSTEMTIME{2024, 3, 4, 14, 6, 0, 0, 0});
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(::testing::Message() << "round " << round);
        VeskReportDef def;
        def.DataSource1.InstrumentName = "Oven";
        def.DataSource1.GroupName = "Zone";
        def.ReportStart = docwright_test::Fields(base);
        def.ReportEnd = docwright_test::Fields(base + 3 * 3600000);
        def.SetpointList.push_back(VeskReportDef::Setpoint{0, "", 100.0, 5.0, -5.0});
        def.StabilityStartDefList.push_back(VeskReportDef::StabilityStartDef{0, 0, def.ReportStart});
        def.UseTcCorrection = 1;
        for (int n = 0; n < 4; ++n) {
            VeskReportDef::Thermocouple tc;
            tc.SequenceNumber = n;
            tc.Type = n < 3 ? VeskReportDef::Thermocouple::TYPE_NORMAL : VeskReportDef::Thermocouple::TYPE_CONTROL;
            tc.Channel = "T" + std::to_string(n + 1);
            def.TcList.push_back(tc);
            if (random() % 2 == 0) def.TcCorrectionList.push_back({0, n, 0.5 * static_cast<double>(random() % 5) - 1.0});
        }
        MemoryCalc calc;
        calc.Lend = random() % 2 == 0;
        calc.Begin(&def);
        const std::vector<std::string> tags = calc.AddTcTags(def);
        const auto interval = static_cast<std::int64_t>(1000 * (1 + random() % 10));
        for (const std::string& tag : tags) {
            std::int64_t t = base + static_cast<std::int64_t>(random() % 1000);
            while (t < base + 3 * 3600000) {
                const unsigned pick = random() % 100;
                const double v = pick == 0 ? nan : pick == 1 ? 90.0 : pick == 2 ? 110.0 : 100.0 + 0.5 * (random() % 5);
                calc.Add(tag, t, v);
                t += interval;
            }
        }
        const std::int64_t from = base + static_cast<std::int64_t>(random() % 3600000);
        const std::int64_t to = from + 3600000;

        Fetchwell::DeviationInfo expected[2];
        double lowest = DBL_MAX;
        double highest = -DBL_MAX;
        for (const std::string& tag : tags) {
            if (calc.IsControlTc(tag)) continue;
            const double correction = calc.GetCorrection(tag, 0);
            const auto [begin, end] = calc.Span(tag, from, to);
            const MemoryCalc::Recorded& r = calc.Data.at(tag);
            for (std::size_t i = begin; i < end; ++i) {
                const double x = r.Values[i] + correction;
                if (x < lowest) {
                    lowest = x;
                    expected[0].Tag = tag;
                    expected[0].MinTime = r.Times[i];
                }
                if (x > highest) {
                    highest = x;
                    expected[1].Tag = tag;
                    expected[1].MaxTime = r.Times[i];
                }
            }
        }
        Fetchwell::DeviationInfo got[2];
        ASSERT_EQ(calc.FindExtremes(got, tags, from, to, 100.0, 0), Docwright::CALC_OK);
        EXPECT_EQ(got[0].Tag, expected[0].Tag);
        EXPECT_EQ(got[0].MinValue, lowest);
        EXPECT_EQ(got[0].MinTime, expected[0].MinTime);
        EXPECT_EQ(got[1].Tag, expected[1].Tag);
        EXPECT_EQ(got[1].MaxValue, highest);
        EXPECT_EQ(got[1].MaxTime, expected[1].MaxTime);
    }
}

}  // namespace
