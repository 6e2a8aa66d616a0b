// The creator's computations over samples lent by the direct history plug-in's cache give what
// they give over the data engine's records of the same samples, on random recordings; so do
// trend lines that take the cache's samples over.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "Docwright/CalcContext.h"
#include "ixorplugincreator/IxorPluginCreator.h"
#include "platform/scoped_env.h"
#include "platform/systemtime.h"
#include "furnace_folder.h"

namespace {

using Docwright::CalcContext;
using Docwright::Readings;
using docwright_test::On14th;
using ReportTessel::VeskReportDef;

// Reads every tag through the engine's records (GetSingleTagValues), as callers that are not
// lent a cache do.
class RecordsContext : public CalcContext {
protected:
    int ViewRecorded(const std::string& tag, std::int64_t from, std::int64_t to,
                     Fetchwell::SampleBuffer* buffer, Readings* out) override
    {
        return SurveyCalc::ViewRecorded(tag, from, to, buffer, out);
    }
};

void ExpectSameDeviation(const Fetchwell::DeviationInfo& a, const Fetchwell::DeviationInfo& b, const std::string& what)
{
    EXPECT_EQ(a.Tag, b.Tag) << what;
    EXPECT_EQ(a.TcNumber, b.TcNumber) << what;
    EXPECT_EQ(a.MinValue, b.MinValue) << what;
    EXPECT_EQ(a.MinTime, b.MinTime) << what;
    EXPECT_EQ(a.MinDeviation, b.MinDeviation) << what;
    EXPECT_EQ(a.MaxValue, b.MaxValue) << what;
    EXPECT_EQ(a.MaxTime, b.MaxTime) << what;
    EXPECT_EQ(a.MaxDeviation, b.MaxDeviation) << what;
}

// One random recording of 8 points a minute for 3 hours: two plateaus with noise, some readings
// of bad quality; the same definition computed over lent samples and over records. `automatic`:
// both setpoints' stable windows are searched for, on plateaus that stay inside their band.
void CompareOnRandomRecording(std::uint32_t seed, bool automatic)
{
    ixorplugincreator::SetPluginFolder(DOCWRIGHT_BIN_DIR);
    const platform::ScopedEnv zone("TZ", "UTC");
    quvotest::ScratchFolder folder;
    quvotest::GroupSpec group = docwright_test::FurnaceGroup();
    const auto noise = [seed](int k, std::size_t p) {
        std::uint32_t x = seed * 2654435761u ^ static_cast<std::uint32_t>(k * 40503 + static_cast<int>(p) * 977);
        x ^= x >> 13;
        x *= 0x5bd1e995u;
        x ^= x >> 15;
        return static_cast<double>(x % 2001) / 1000.0 - 1.0;  // -1 .. 1 in thousandths
    };
    const double amplitude = automatic ? 0.5 : 3.0;
    group.value = [noise, amplitude](int k, std::size_t p) {
        const double level = k < 10 ? 700.0 : (k < 90 ? 850.0 : 1000.0);
        return level + amplitude * noise(k, p);
    };
    // None in the minutes a crossing or a leave is decided in (the level changes at 10 and 90): a
    // reading of bad quality there leaves when the furnace got there, or left, unknown, and the
    // setpoint is refused rather than computed.
    group.status = [noise](int k, std::size_t p) -> std::uint8_t {
        const bool deciding = (k >= 8 && k <= 10) || (k >= 88 && k <= 90);
        return !deciding && noise(k + 1000, p) > 0.9 ? 2 : 0;
    };
    quvotest::WriteGroup(folder.Path(), group);

    VeskReportDef def;
    docwright_test::DescribeFurnaceSurvey(def, folder.Path(), 2.0);
    def.StablePeriod = 20.0;
    // Setpoint 850 from a fixed start, 1000 from its tolerance entry plus five minutes.
    def.StabilityStartDefList = {{0, 0, On14th(10, 40)}, {1, 1, SYSTEMTIME{1970, 1, 0, 1, 0, 5, 0, 0}}};
    if (automatic) def.StabilityStartDefList = {{0, 2, platform::kTimeNotSet}, {1, 2, platform::kTimeNotSet}};
    def.UseTcCorrection = 1;
    def.TcCorrectionList = {{0, 0, 0.75}, {3, 1, -0.5}};

    CalcContext lent;
    RecordsContext records;
    ASSERT_EQ(lent.Prepare(&def), Docwright::CALC_OK);
    ASSERT_EQ(records.Prepare(&def), Docwright::CALC_OK);
    ASSERT_EQ(lent.Setpoints().size(), records.Setpoints().size());
    EXPECT_EQ(lent.CheckData(), records.CheckData());
    EXPECT_EQ(lent.EvaluateResult(), records.EvaluateResult());
    std::vector<std::string> tags;
    for (const VeskReportDef::Thermocouple& tc : def.TcList) tags.push_back(Docwright::TcTagName(def, tc));
    for (const auto& [number, a] : lent.Setpoints()) {
        const auto& b = records.Setpoints().at(number);
        const std::string what = "setpoint " + std::to_string(number);
        EXPECT_EQ(a->PeriodInfo.FirstCrossTag, b->PeriodInfo.FirstCrossTag) << what;
        EXPECT_EQ(a->PeriodInfo.FirstCrossTime, b->PeriodInfo.FirstCrossTime) << what;
        // Which thermocouple's window starts first and last: the lent readings' searches run
        // side by side, the records' one after the other.
        EXPECT_EQ(a->PeriodInfo.FirstStableTag, b->PeriodInfo.FirstStableTag) << what;
        EXPECT_EQ(a->PeriodInfo.FirstStableTime, b->PeriodInfo.FirstStableTime) << what;
        EXPECT_EQ(a->PeriodInfo.LastStableTag, b->PeriodInfo.LastStableTag) << what;
        EXPECT_EQ(a->PeriodInfo.LastStableTime, b->PeriodInfo.LastStableTime) << what;
        EXPECT_EQ(a->StableStart, b->StableStart) << what;
        EXPECT_EQ(a->StableEnd, b->StableEnd) << what;
        ExpectSameDeviation(a->Extremes[0], b->Extremes[0], what + " lowest");
        ExpectSameDeviation(a->Extremes[1], b->Extremes[1], what + " highest");
        std::vector<Fetchwell::DeviationInfo> da;
        std::vector<Fetchwell::DeviationInfo> db;
        EXPECT_EQ(lent.ComputeDeviations(&da, tags, a->StableStart, a->StableEnd, a->Setpoint->Value, number, true),
                  records.ComputeDeviations(&db, tags, b->StableStart, b->StableEnd, b->Setpoint->Value, number, true));
        ASSERT_EQ(da.size(), db.size());
        for (std::size_t i = 0; i < da.size(); ++i) ExpectSameDeviation(da[i], db[i], what + " " + da[i].Tag);
        std::int64_t leaveA = 0;
        std::int64_t leaveB = 0;
        EXPECT_EQ(lent.FindLeaveReading(number, lent.ReportEndMs(), &leaveA),
                  records.FindLeaveReading(number, records.ReportEndMs(), &leaveB));
        EXPECT_EQ(leaveA, leaveB) << what;
        for (const std::string& tag : tags) {
            Fetchwell::DataValue lowA;
            Fetchwell::DataValue lowB;
            EXPECT_EQ(lent.FindMinimum(&lowA, tag, number, lent.ReportStartMs(), lent.ReportEndMs()),
                      records.FindMinimum(&lowB, tag, number, records.ReportStartMs(), records.ReportEndMs()));
            EXPECT_EQ(lowA.Value, lowB.Value) << tag;
            EXPECT_EQ(lowA.Time, lowB.Time) << tag;
            double changeA = 0.0;
            double changeB = 0.0;
            EXPECT_EQ(lent.GetValueChange(&changeA, tag, a->PeriodInfo.FirstCrossTime, a->StableEnd),
                      records.GetValueChange(&changeB, tag, b->PeriodInfo.FirstCrossTime, b->StableEnd));
            EXPECT_EQ(changeA, changeB) << tag;
            // Trend values against the corrected lists of the same period.
            ReportTessel::TrendValues trend;
            ASSERT_EQ(lent.ReadTrendValues(&trend, tag, a->PeriodInfo.FirstCrossTime, a->StableEnd, number), Docwright::CALC_OK);
            const std::vector<std::string> one{tag};
            std::vector<Fetchwell::TagValueList> lists;
            ASSERT_EQ(records.ReadTagValues(&lists, &one, b->PeriodInfo.FirstCrossTime, b->StableEnd, number), Docwright::CALC_OK);
            ASSERT_EQ(lists.size(), 1u);
            ASSERT_EQ(trend.size(), lists[0].Values.size()) << tag;
            for (std::size_t i = 0; i < trend.size(); ++i) {
                EXPECT_EQ(trend[i].Value, lists[0].Values[i].Value) << tag << " reading " << i;
                EXPECT_EQ(trend.TimeMs(i), records.InstantMs(lists[0].Values[i].Time)) << tag << " reading " << i;
            }
        }
    }

    // Each tag's readings handed over (a summary line's read): the line read before, and the
    // tag's later reads, from the folder again, as they were; a second handover after that too.
    for (const std::string& tag : tags) {
        for (const int number : {-1, 0, 1}) {
            const std::string what = tag + " at setpoint " + std::to_string(number);
            ReportTessel::TrendValues taken;
            ASSERT_EQ(lent.TakeTrendValues(&taken, tag, lent.ReportStartMs(), lent.ReportEndMs(), number), Docwright::CALC_OK);
            EXPECT_TRUE(taken.HoldsAdoptedValues()) << what;
            ReportTessel::TrendValues read;
            ASSERT_EQ(records.ReadTrendValues(&read, tag, records.ReportStartMs(), records.ReportEndMs(), number), Docwright::CALC_OK);
            EXPECT_EQ(taken, read) << what;
            // Held within a band as they come in, handed over or read: the values the line's
            // values clamped afterwards gave, limits included.
            const Docwright::TrendBand band{849.5, 850.25};
            ReportTessel::TrendValues clamped = read;
            for (double& value : clamped.Values())
                value = value < band.Low ? band.Low : (value > band.High ? band.High : value);
            ReportTessel::TrendValues held;
            ASSERT_EQ(lent.TakeTrendValues(&held, tag, lent.ReportStartMs(), lent.ReportEndMs(), number, &band), Docwright::CALC_OK);
            EXPECT_TRUE(held.HoldsAdoptedValues()) << what;
            EXPECT_EQ(held, clamped) << what;
            for (CalcContext* calc : {static_cast<CalcContext*>(&lent), static_cast<CalcContext*>(&records)}) {
                ReportTessel::TrendValues heldRead;
                ASSERT_EQ(calc->ReadTrendValues(&heldRead, tag, calc->ReportStartMs(), calc->ReportEndMs(), number, &band),
                          Docwright::CALC_OK);
                EXPECT_EQ(heldRead, clamped) << what;
            }
            Fetchwell::DataValue highA;
            Fetchwell::DataValue highB;
            EXPECT_EQ(lent.FindMaximum(&highA, tag, number, lent.ReportStartMs(), lent.ReportEndMs()),
                      records.FindMaximum(&highB, tag, number, records.ReportStartMs(), records.ReportEndMs()));
            EXPECT_EQ(highA.Value, highB.Value) << what;
            EXPECT_EQ(highA.Time, highB.Time) << what;
        }
    }
}

TEST(LentReadingsTest, ComputationsOverLentSamplesEqualThoseOverRecords)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // In a child process, where no scripted plug-in of another test is loaded.
    EXPECT_EXIT(
        {
            ::testing::TestPartResultArray results;
            {
                const ::testing::ScopedFakeTestPartResultReporter reporter(
                    ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &results);
                for (std::uint32_t seed = 1; seed <= 6; ++seed) CompareOnRandomRecording(seed, false);
                for (std::uint32_t seed = 1; seed <= 4; ++seed) CompareOnRandomRecording(seed, true);
            }
            int failed = 0;
            for (int i = 0; i < results.size(); ++i) {
                const ::testing::TestPartResult& result = results.GetTestPartResult(i);
                if (!result.failed()) continue;
                if (++failed <= 20)
                    std::fprintf(stderr, "%s:%d: %s\n", result.file_name() != nullptr ? result.file_name() : "?",
                                 result.line_number(), result.message());
            }
            std::exit(failed != 0 ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
