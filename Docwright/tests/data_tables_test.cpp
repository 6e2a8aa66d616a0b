// Data tables, BAC5621 tables, trend charts, the energy trend and the thermal image list over
// scripted recordings.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "test_clock.h"
#include "Docwright/Builders.h"
#include "Docwright/SurveyTime.h"
#include "Localization/Localization.h"
#include "Tessel/PageElements.h"
#include "Tessel/TableElements.h"
#include "previous_data_tables.h"
#include "report_fixture.h"
#include "tolerance.h"

namespace {

using docwright_test::At;
using docwright_test::CellAt;
using docwright_test::ColumnOf;
using docwright_test::FindCell;
using docwright_test::RowLabels;
using ReportTessel::VeskReportDef;
using Strings = std::vector<std::string>;

constexpr int kControl = VeskReportDef::Thermocouple::TYPE_CONTROL;
constexpr int kHiHi = 0x0000FF;
constexpr int kLoLo = 0xFF0000;
constexpr int kUnstableColour = 0x808080;  // the unstable style's own text colour
constexpr int kStableColour = 0x000000;

std::string TimeText(const SYSTEMTIME& t)
{
    std::string text;
    Localization::GetInst()->TimeToString(text, t);
    return text;
}

std::string Unit() { return Localization::GetInst()->GetTemperatureFormat(); }

using DataTablesTest = docwright_test::ReportTest;

TEST_F(DataTablesTest, SamplesFollowTheStableStartsGridUnderAFixedStart)
{
    def.SampleStep = 2;
    def.UseTcCorrection = 1;
    def.TcCorrectionList = {{0, 0, 1.0}, {0, 1, 5.0}};
    def.SetpointAV = {kHiHi, kLoLo, 0};
    AddSetpoint(0, 850.0, -5.0, 5.0, 0, At(10, 20));
    std::vector<double> survey(121, 850.0);
    survey[4] = 860.0;   // unstable sample, above the band
    survey[6] = 840.0;   // unstable sample, below it
    survey[20] = 840.0;  // stable samples
    survey[22] = 860.0;
    Series(AddTc(0), At(10, 0), 60, survey);
    Series(AddTc(1, kControl), At(10, 0), 60, std::vector<double>(121, 851.0));
    const std::string gappy = AddTc(2);
    for (int m = 0; m <= 120; ++m)
        if (m != 22 && m != 23) Sample(gappy, At(10 + m / 60, m % 60), 849.0);
    ASSERT_EQ(Prepare(), Docwright::CALC_OK);
    auto* result = Result(0);
    result->PeriodInfo.FirstCrossTime = docwright_test::Ms(At(10, 3, 10));
    result->StableStart = docwright_test::Ms(At(10, 20));
    result->StableEnd = docwright_test::Ms(At(11, 20));

    ASSERT_EQ(Docwright::CreateDataTableList(&document, &def), Docwright::CALC_OK);
    // The crossing moves onto the first sample time, for the tables and charts after this one.
    EXPECT_EQ(docwright_test::Text(result->PeriodInfo.FirstCrossTime), "2024-03-14 10:04:00.000");
    const auto* list = Stored<ReportTessel::DataTableList>();
    ASSERT_EQ(list->Tables.size(), 1u);
    const auto& table = list->Tables[0];
    EXPECT_EQ(table.Config.Titles.at(0).Text, "Data 850.0, " + Unit());
    EXPECT_EQ(RowLabels(table.Config.Block), (Strings{"", "TC1", "CTC2", "TC3"}));
    EXPECT_EQ(table.Config.Block.RowCount, 4);
    ASSERT_EQ(table.Data.Blocks.size(), 39u);  // 10:04, 10:06, ... 11:20
    EXPECT_EQ(CellAt(table.Data.Blocks.front(), 1, 0), TimeText(At(10, 4)));
    EXPECT_EQ(CellAt(table.Data.Blocks.back(), 1, 0), TimeText(At(11, 20)));
    EXPECT_EQ(FindCell(table.Data.Blocks.front(), 1, 0)->TextParam.lfWeight, 700);  // the time style's font

    // Survey readings corrected, the control one plain; the reading missing from 10:22 to
    // 10:23:59 leaves an empty, uncoloured cell.
    const auto& r9 = table.Data.Blocks[9];  // 10:22
    EXPECT_EQ(ColumnOf(r9, 1, 4), (Strings{TimeText(At(10, 22)), "861.0", "851.0", ""}));
    EXPECT_EQ(FindCell(r9, 1, 3)->TextParam.FgColor, kStableColour);
    EXPECT_EQ(ColumnOf(table.Data.Blocks[0], 1, 4), (Strings{TimeText(At(10, 4)), "861.0", "851.0", "849.0"}));

    struct Case {
        int sample;
        int rising;
        int colour;
    } const cases[] = {
        {0, 1, kHiHi},           {1, 1, kUnstableColour}, {8, 1, kLoLo}, {9, 1, kHiHi},
        {0, 0, kUnstableColour}, {1, 0, kLoLo},           {8, 0, kLoLo}, {9, 0, kHiHi},
    };
    for (const Case& c : cases) {
        result->SetRising(c.rising != 0);
        result->PeriodInfo.FirstCrossTime = docwright_test::Ms(At(10, 3, 10));
        ASSERT_EQ(Docwright::CreateDataTableList(&document, &def), Docwright::CALC_OK);
        const auto& blocks = Stored<ReportTessel::DataTableList>()->Tables.at(0).Data.Blocks;
        EXPECT_EQ(FindCell(blocks.at(static_cast<std::size_t>(c.sample)), 1, 1)->TextParam.FgColor, c.colour)
            << "sample " << c.sample << (c.rising ? " rising" : " falling");
    }
    // One colour for both sides when the definition says so.
    def.SetpointAV.UseSameHiHiValueColor = 1;
    result->PeriodInfo.FirstCrossTime = docwright_test::Ms(At(10, 3, 10));
    ASSERT_EQ(Docwright::CreateDataTableList(&document, &def), Docwright::CALC_OK);
    EXPECT_EQ(FindCell(Stored<ReportTessel::DataTableList>()->Tables[0].Data.Blocks.at(8), 1, 1)->TextParam.FgColor,
              kHiHi);
}

// A stable reading that its correction puts exactly on a limit prints as the limit: it keeps the
// stable colour, as the verdict takes it for inside.
TEST_F(DataTablesTest, AReadingCorrectedOntoALimitIsNotColouredOutside)
{
    def.UseTcCorrection = 1;
    def.TcCorrectionList = {{0, 0, 0.1}, {0, 1, -0.1}};
    def.SetpointAV = {kHiHi, kLoLo, 0};
    AddSetpoint(0, 100.0, -4.8, 0.3, 0, At(10, 20));
    std::vector<double> lower(61, 100.0);
    lower[30] = 95.1;  // 95.2, the lower limit
    lower[34] = 95.0;  // 95.1, below it
    std::vector<double> upper(61, 100.0);
    upper[32] = 100.4;  // 100.3, the upper limit
    upper[34] = 100.5;  // 100.4, above it
    Series(AddTc(0), At(10, 0), 60, lower);
    Series(AddTc(1), At(10, 0), 60, upper);
    ASSERT_EQ(Prepare(), Docwright::CALC_OK);
    auto* result = Result(0);
    result->PeriodInfo.FirstCrossTime = docwright_test::Ms(At(10, 0, 10));
    result->StableStart = docwright_test::Ms(At(10, 20));
    result->StableEnd = docwright_test::Ms(At(10, 59));
    ASSERT_EQ(Docwright::CreateDataTableList(&document, &def), Docwright::CALC_OK);
    const auto& blocks = Stored<ReportTessel::DataTableList>()->Tables.at(0).Data.Blocks;
    const auto sampleAt = [&](int minute) -> const ReportTessel::BlockData& {
        for (const auto& block : blocks)
            if (CellAt(block, 1, 0) == TimeText(At(10, minute))) return block;
        ADD_FAILURE() << "no sample at minute " << minute;
        return blocks.front();
    };
    struct Case {
        int minute;
        int row;
        const char* shown;
        int colour;
    } const cases[] = {{30, 1, "95.2", kStableColour},
                       {32, 2, "100.3", kStableColour},
                       {34, 1, "95.1", kLoLo},
                       {34, 2, "100.4", kHiHi}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "minute " << c.minute << ", TC" << c.row);
        EXPECT_EQ(CellAt(sampleAt(c.minute), 1, c.row), c.shown);
        EXPECT_EQ(FindCell(sampleAt(c.minute), 1, c.row)->TextParam.FgColor, c.colour);
    }
}

// The tables come out as the previous builder made them, cell for cell, and the crossing moves
// as it moved: random recordings (readings at uneven times with milliseconds, repeated times,
// gaps, readings of bad quality), sample steps, stable periods, report ends, stability criteria,
// corrections, colours and decimals.
TEST_F(DataTablesTest, TablesAreThoseOfThePreviousBuilder)
{
    std::mt19937 random(20261216);
    const auto uniform = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    const auto instant = [&](int fromMinute, int toMinute) {  // a time after 10:00 with milliseconds
        return docwright_test::Ms(At(10, 0)) + std::int64_t{uniform(fromMinute * 60, toMinute * 60)} * 1000 +
               uniform(0, 999);
    };
    const int precisionBefore = Localization::GetInst()->GetFloatPrecision();
    int compared = 0;
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        Docwright::ResetCalcContext();
        script_.clear();
        def.TcList.clear();
        def.SetpointList.clear();
        def.StabilityStartDefList.clear();
        def.TcCorrectionList.clear();
        def.InstrumentCorrectionList.clear();
        def.UseTcCorrection = uniform(0, 1);
        def.UseInstrumentCorrection = uniform(0, 1);
        def.SampleStep = uniform(-1, 4);
        def.SetpointAV = {kHiHi, kLoLo, uniform(0, 1)};
        def.ReportEnd = docwright_test::Fields(instant(50, 120));
        Localization::GetInst()->SetFloatPrecision(uniform(0, 3));
        const int setpoints = uniform(1, 2);
        for (int sp = 0; sp < setpoints; ++sp)
            AddSetpoint(sp, 850.0 + 10.0 * sp, -uniform(1, 6), uniform(1, 6), 0, At(10, 30 + 20 * sp));
        const int tcs = uniform(1, 5);
        for (int k = 0; k < tcs; ++k) {
            const std::string tag = AddTc(k, uniform(0, 3) == 0 ? kControl : VeskReportDef::Thermocouple::TYPE_NORMAL);
            for (int sp = 0; sp < setpoints; ++sp) {
                def.TcCorrectionList.push_back({sp, k, uniform(-20, 20) / 8.0});
                def.InstrumentCorrectionList.push_back({sp, k, uniform(-20, 20) / 10.0});
            }
            const std::int64_t last = docwright_test::Ms(At(12, 0));
            for (std::int64_t ms = docwright_test::Ms(At(9, 58)) + uniform(0, 999); ms < last;) {
                const double value = 855.0 + uniform(-12000, 12000) / 1000.0;
                Sample(tag, docwright_test::Fields(ms), value, uniform(0, 30) == 0 ? 2 : 0);
                const int pace = uniform(0, 40);
                ms += pace == 0 ? 0 : (pace == 1 ? uniform(60000, 900000) : uniform(200, 20000));
            }
        }
        Prepare();
        std::vector<std::int64_t> crossings;
        bool placed = true;
        for (int sp = 0; sp < setpoints; ++sp) {
            auto* result = Result(sp);
            if (result == nullptr) {
                placed = false;
                break;
            }
            def.StabilityStartDefList[static_cast<std::size_t>(sp)].CriteriaType = uniform(0, 2);
            const std::int64_t crossed = instant(-5, 60);
            const std::int64_t stableStart = crossed + std::int64_t{uniform(-5, 60)} * 60000 + uniform(0, 59999);
            result->PeriodInfo.FirstCrossTime = crossed;
            result->StableStart = stableStart;
            result->StableEnd = stableStart + std::int64_t{uniform(-5, 60)} * 60000;
            result->SetRising(uniform(0, 1) == 1);
            crossings.push_back(result->PeriodInfo.FirstCrossTime);
        }
        if (!placed) continue;

        ReportTessel::ReportDocument current;
        ASSERT_EQ(Docwright::CreateDataTableList(&current, &def), Docwright::CALC_OK);
        std::vector<std::int64_t> moved;
        for (int sp = 0; sp < setpoints; ++sp) {
            moved.push_back(Result(sp)->PeriodInfo.FirstCrossTime);
            Result(sp)->PeriodInfo.FirstCrossTime = crossings[static_cast<std::size_t>(sp)];
        }
        ReportTessel::ReportDocument previous;
        ASSERT_EQ(PreviousDataTables::CreateDataTableList(&previous, &def), Docwright::CALC_OK);
        for (int sp = 0; sp < setpoints; ++sp)
            EXPECT_EQ(docwright_test::Text(moved[static_cast<std::size_t>(sp)]),
                      docwright_test::Text(Result(sp)->PeriodInfo.FirstCrossTime));
        const auto& tables = current.GetElementAs<ReportTessel::DataTableList>()->Tables;
        const auto& expected = previous.GetElementAs<ReportTessel::DataTableList>()->Tables;
        ASSERT_EQ(tables.size(), expected.size());
        for (std::size_t i = 0; i < tables.size(); ++i) {
            EXPECT_EQ(tables[i].Config, expected[i].Config);
            ASSERT_EQ(tables[i].Data.Blocks.size(), expected[i].Data.Blocks.size()) << "table " << i;
            for (std::size_t b = 0; b < tables[i].Data.Blocks.size(); ++b)
                ASSERT_EQ(tables[i].Data.Blocks[b], expected[i].Data.Blocks[b])
                    << "table " << i << ", sample " << b << ": "
                    << testing::PrintToString(ColumnOf(tables[i].Data.Blocks[b], 1, tcs + 1)) << " against "
                    << testing::PrintToString(ColumnOf(expected[i].Data.Blocks[b], 1, tcs + 1));
        }
        ++compared;
    }
    Localization::GetInst()->SetFloatPrecision(precisionBefore);
    EXPECT_GE(compared, 20);
}

// A window's first reading is where walking every reading up to it would stop, whatever the guess
// the search starts from: on ascending times with repeats and readings that are not numbers.
TEST(SampleWindowTest, FirstNumberFromStopsWhereAWalkStops)
{
    std::mt19937_64 random(1216);
    const auto uniform = [&](std::int64_t low, std::int64_t high) {
        return std::uniform_int_distribution<std::int64_t>(low, high)(random);
    };
    for (int round = 0; round < 400; ++round) {
        const std::size_t n = static_cast<std::size_t>(uniform(0, 300));
        std::vector<std::int64_t> times(n);
        std::vector<double> values(n);
        std::int64_t t = uniform(0, 5000);
        for (std::size_t i = 0; i < n; ++i) {
            t += uniform(0, 9) == 0 ? 0 : uniform(1, round % 2 == 0 ? 1000 : 60000);
            times[i] = t;
            const bool number = uniform(0, 7) != 0;
            values[i] = number ? static_cast<double>(uniform(0, 99)) : std::numeric_limits<double>::quiet_NaN();
        }
        const Docwright::Readings readings{times.data(), values.data(), n, nullptr};
        for (int probe = 0; probe < 50; ++probe) {
            const std::size_t first = static_cast<std::size_t>(uniform(0, static_cast<std::int64_t>(n)));
            const std::int64_t from = uniform(-1000, t + 2000);
            std::size_t walked = first;
            while (walked < n && (times[walked] < from || std::isnan(values[walked]))) ++walked;
            const auto anywhere = static_cast<std::size_t>(uniform(0, static_cast<std::int64_t>(n) + 5));
            const std::size_t guesses[] = {first, walked, anywhere, walked + 1, walked > 0 ? walked - 1 : 0, SIZE_MAX};
            for (const std::size_t guess : guesses)
                ASSERT_EQ(Docwright::FirstNumberFrom(readings, first, from, guess), walked)
                    << "round " << round << ", from " << from << " after reading " << first << ", guess " << guess;
        }
    }
}

TEST_F(DataTablesTest, DelayedStartSamplesFromTheCrossingAndAtLeastEveryMinute)
{
    def.SampleStep = 2;
    AddSetpoint(0, 850.0, -5.0, 5.0, 1, SYSTEMTIME{1971, 1, 0, 1, 0, 5, 0, 0});
    Series(AddTc(0), At(10, 0), 60, std::vector<double>(121, 850.0));
    ASSERT_EQ(Prepare(), Docwright::CALC_OK);
    auto* result = Result(0);
    const auto place = [&] {
        result->PeriodInfo.FirstCrossTime = docwright_test::Ms(At(10, 3, 10));
        result->StableStart = docwright_test::Ms(At(10, 20));
        result->StableEnd = docwright_test::Ms(At(11, 20));
    };
    place();
    def.ReportEnd = At(11, 19);  // samples after the report end are unstable again
    ASSERT_EQ(Docwright::CreateDataTableList(&document, &def), Docwright::CALC_OK);
    EXPECT_EQ(docwright_test::Text(result->PeriodInfo.FirstCrossTime), "2024-03-14 10:03:10.000");
    const auto& blocks = Stored<ReportTessel::DataTableList>()->Tables.at(0).Data.Blocks;
    ASSERT_EQ(blocks.size(), 40u);  // 10:03:10 ... 11:21:10, past the stable end
    EXPECT_EQ(CellAt(blocks.front(), 1, 0), TimeText(At(10, 3, 10)));
    EXPECT_EQ(CellAt(blocks.back(), 1, 0), TimeText(At(11, 21, 10)));
    EXPECT_EQ(FindCell(blocks[8], 1, 1)->TextParam.FgColor, kUnstableColour);  // 10:19:10
    EXPECT_EQ(FindCell(blocks[9], 1, 1)->TextParam.FgColor, kStableColour);    // 10:21:10
    EXPECT_EQ(FindCell(blocks[38], 1, 1)->TextParam.FgColor, kUnstableColour); // 11:19:10

    // A step below one minute is one minute: 10:03:10, 10:04:10, ... 11:20:10.
    for (const int step : {0, -5}) {
        def.SampleStep = step;
        place();
        ASSERT_EQ(Docwright::CreateDataTableList(&document, &def), Docwright::CALC_OK);
        const auto& minutes = Stored<ReportTessel::DataTableList>()->Tables.at(0).Data.Blocks;
        ASSERT_EQ(minutes.size(), 78u) << step;
        EXPECT_EQ(CellAt(minutes[1], 1, 0), TimeText(At(10, 4, 10)));
    }
}

TEST_F(DataTablesTest, Bac5621PairsAtTheDataTablesSampleTimes)
{
    def.SampleStep = 2;
    AddSetpoint(0, 850.0, -5.0, 5.0, 0, At(10, 20));
    AddSetpoint(1, 850.0, -5.0, 5.0, 0, At(10, 40));  // the same value twice
    Series(AddTc(0), At(10, 0), 60, std::vector<double>(121, 850.0));
    const std::string control = AddTc(1, kControl);
    Sample(control, At(10, 20), 851.0);
    Sample(control, At(10, 22), 852.5);
    Sample(control, At(10, 24), 850.2);
    Sample(control, At(10, 40), 847.0);
    Sample(control, At(10, 42), 852.0);  // nothing from 10:44 on
    def.BAC5621Analysis.CompareList = {{0, 1}, {9, 1}};  // the second names a missing thermocouple
    ASSERT_EQ(Prepare(), Docwright::CALC_OK);
    Result(0)->PeriodInfo.FirstCrossTime = docwright_test::Ms(At(10, 20));
    Result(0)->StableEnd = docwright_test::Ms(At(10, 24));
    Result(1)->PeriodInfo.FirstCrossTime = docwright_test::Ms(At(10, 40));
    Result(1)->StableEnd = docwright_test::Ms(At(10, 44));

    ASSERT_EQ(Docwright::CreateBAC5621TableList(&document, &def), Docwright::CALC_OK);
    const auto& tables = Stored<ReportTessel::BAC5621TableList>()->Tables;
    ASSERT_EQ(tables.size(), 3u);
    const auto& first = tables[0];
    EXPECT_EQ(first.Config.Titles.at(0).Text, "BAC5621 850.0, " + Unit());
    EXPECT_EQ(RowLabels(first.Config.Block),
              (Strings{"Time", TimeText(At(10, 20)), TimeText(At(10, 22)), TimeText(At(10, 24))}));
    EXPECT_EQ(first.Config.Block.RowCount, 4);
    ASSERT_EQ(first.Data.Blocks.size(), 1u);
    EXPECT_EQ(ColumnOf(first.Data.Blocks[0], 1, 4), (Strings{"CTC2 - TC1", "1.0", "2.5", "0.2"}));
    EXPECT_EQ(FindCell(first.Data.Blocks[0], 1, 0)->TextParam.FgColor, 0x000040);  // pair style
    EXPECT_EQ(FindCell(first.Data.Blocks[0], 1, 1)->TextParam.FgColor, 0x004000);  // cell style
    // No control reading in the last window: an empty cell that counts for nothing.
    EXPECT_EQ(ColumnOf(tables[1].Data.Blocks.at(0), 1, 4), (Strings{"CTC2 - TC1", "-3.0", "2.0", ""}));

    const auto& summary = tables[2];
    EXPECT_EQ(summary.Config.Titles.at(0).Text, "Summary");
    EXPECT_EQ(summary.Config.Block.ColumnCount, 3);
    EXPECT_EQ(summary.Config.Block.RowCount, 4);
    EXPECT_EQ(summary.Config.Block.HeaderColumnCount, 1);
    EXPECT_EQ(summary.Config.Block.HeaderRowCount, 2);
    EXPECT_EQ(summary.Config.Block.CellUnions,
              std::vector<ReportTessel::BlockHeaderCellUnion>{ReportTessel::BlockHeaderCellUnion(1, 0, 2, 0)});
    EXPECT_EQ(RowLabels(summary.Config.Block), (Strings{"Setpoint", "", "850.0 " + Unit(), "850.0 " + Unit()}));
    ASSERT_EQ(summary.Data.Blocks.size(), 1u);
    // Each setpoint's row holds its own extremes although both setpoints read 850; the largest
    // keeps its sign and is chosen by magnitude.
    EXPECT_EQ(ColumnOf(summary.Data.Blocks[0], 1, 4), (Strings{"CTC2 - TC1", "MIN", "0.2", "2.0"}));
    EXPECT_EQ(ColumnOf(summary.Data.Blocks[0], 2, 4), (Strings{"", "MAX", "2.5", "-3.0"}));
}

TEST_F(DataTablesTest, TrendChartsAndTheClampedSummary)
{
    def.MonitoringThreshold = 5.0;
    AddSetpoint(0, 900.0, -10.0, 10.0, 0, At(10, 20));
    std::vector<double> hot(121, 900.0);
    hot[0] = 850.0;
    hot[90] = 1200.0;  // 11:30
    Series(AddTc(0), At(10, 0), 60, hot);
    Series(AddTc(1, kControl), At(10, 0), 60, std::vector<double>(121, 899.0));
    std::vector<double> late(121, 901.0);
    late[0] = late[1] = 880.0;  // crosses after TC1
    Series(AddTc(2), At(10, 0), 60, late);
    def.TrendLineList = {{1, 0, 0, 0}, {0, 0, 2, 0}, {1, 0, 1, 1}, {1, 0, 2, 1}};  // TC1, CTC2 on the chart
    ASSERT_EQ(Prepare(), Docwright::CALC_OK);
    EXPECT_EQ(docwright_test::Text(Result(0)->PeriodInfo.FirstCrossTime), "2024-03-14 10:01:00.000");
    Result(0)->PeriodInfo.FirstCrossTime = docwright_test::Ms(At(10, 2));  // as the data tables leave a fixed start

    ASSERT_EQ(Docwright::CreateTrendList(&document, &def), Docwright::CALC_OK);
    const auto* trends = Stored<ReportTessel::TrendList>();
    EXPECT_EQ(trends->Title, "Temperatures, " + Unit());
    EXPECT_EQ(trends->TextParam.FgColor, 0x800000);
    ASSERT_EQ(trends->Trends.size(), 1u);
    const auto& chart = trends->Trends[0];
    EXPECT_EQ(chart.Name, "Setpoint 900.0, " + Unit());
    EXPECT_EQ(chart.SetpointValue, 900.0);
    EXPECT_EQ(chart.ToleranceLow, -10.0);
    EXPECT_EQ(docwright_test::Text(chart.StartTime), "2024-03-14 10:02:00.000");  // crossing = chart start
    EXPECT_EQ(docwright_test::Text(chart.MiddleTime), "2024-03-14 10:20:00.000");
    EXPECT_EQ(docwright_test::Text(chart.EndTime), "2024-03-14 10:30:00.000");
    EXPECT_EQ(chart.MarkTime1, chart.StartTime);
    EXPECT_EQ(chart.MarkTime2, chart.EndTime);
    ASSERT_EQ(chart.Lines.size(), 2u);
    // Named as the tables name them, not by their channels.
    EXPECT_EQ(chart.Lines[0].Name, "TC1");
    EXPECT_EQ(chart.Lines[1].Name, "CTC2");
    ASSERT_EQ(chart.Lines[0].Values.size(), 29u);  // 10:02 to 10:30, true readings
    EXPECT_EQ(chart.Lines[1].Values.front().Value, 899.0);

    // Summary: every survey thermocouple over the report period but its last reading, held
    // within the lowest and highest band plus the monitoring threshold (885 to 915).
    const auto& summary = trends->Summary;
    EXPECT_EQ(summary.StartTime, docwright_test::Ms(def.ReportStart));
    EXPECT_EQ(summary.EndTime, docwright_test::Ms(def.ReportEnd));
    ASSERT_EQ(summary.Lines.size(), 2u);
    EXPECT_EQ(summary.Lines[1].Name, "TC3");
    // The approach at 09:59 first.
    ASSERT_EQ(summary.Lines[0].Values.size(), 121u);
    EXPECT_EQ(summary.Lines[0].Values[0].Value, 885.0);
    EXPECT_EQ(summary.Lines[0].Values[91].Value, 915.0);
    EXPECT_EQ(summary.Lines[0].Values[92].Value, 900.0);
    ASSERT_EQ(summary.SetpointInfos.size(), 1u);
    EXPECT_EQ(summary.SetpointInfos[0].SetpointValue, 900.0);
    EXPECT_EQ(docwright_test::Text(summary.SetpointInfos[0].StartTime), "2024-03-14 10:01:00.000");
    EXPECT_EQ(docwright_test::Text(summary.SetpointInfos[0].MiddleTime), "2024-03-14 10:20:00.000");

    // Control thermocouples alone on a chart take the setpoint's own times.
    def.TrendLineList = {{1, 0, 1, 1}};
    ASSERT_EQ(Docwright::CreateTrendList(&document, &def), Docwright::CALC_OK);
    const auto& controlChart = Stored<ReportTessel::TrendList>()->Trends.at(0);
    EXPECT_EQ(docwright_test::Text(controlChart.StartTime), "2024-03-14 10:02:00.000");
    EXPECT_EQ(docwright_test::Text(controlChart.EndTime), "2024-03-14 10:30:00.000");
    ASSERT_EQ(controlChart.Lines.size(), 1u);
    EXPECT_EQ(controlChart.Lines[0].Values.size(), 29u);

    // No enabled line: no chart, the summary all the same.
    def.TrendLineList = {{0, 0, 0, 0}};
    ASSERT_EQ(Docwright::CreateTrendList(&document, &def), Docwright::CALC_OK);
    EXPECT_TRUE(Stored<ReportTessel::TrendList>()->Trends.empty());
    EXPECT_EQ(Stored<ReportTessel::TrendList>()->Summary.Lines.size(), 2u);
}

TEST_F(DataTablesTest, SummaryWithoutSetpointsIsNotClampedAndNeedsTwoReadings)
{
    def.ReportStart = At(10, 0);  // no setpoint to approach: the readings as written
    const std::string tc = AddTc(0);
    Series(tc, At(10, 0), 60, {850.0, 1200.0, -40.0, 900.0});
    ASSERT_EQ(Prepare(), Docwright::CALC_OK);
    ASSERT_EQ(Docwright::CreateTrendList(&document, &def), Docwright::CALC_OK);
    const auto& line = Stored<ReportTessel::TrendList>()->Summary.Lines.at(0);
    ASSERT_EQ(line.Values.size(), 3u);
    EXPECT_EQ(line.Values[1].Value, 1200.0);
    EXPECT_EQ(line.Values[2].Value, -40.0);

    script_.clear();
    Sample(tc, At(10, 0), 850.0);
    WriteScript();
    ASSERT_EQ(Prepare(), Docwright::CALC_OK);
    ReportTessel::ReportDocument other;
    EXPECT_EQ(Docwright::CreateTrendList(&other, &def), Docwright::CALC_FAILED);
    EXPECT_EQ(other.GetElementCount(), 0u);
}

// The summary's setpoint entries are worked out before its lines, but a line that cannot be drawn
// still answers first, with the error text as it was: as when the lines came first.
TEST_F(DataTablesTest, AFailingSummaryLineAnswersBeforeTheSummarysSetpointEntries)
{
    const std::string tc = AddTc(0);
    const SYSTEMTIME start = def.ReportStart;
    def.ReportStart = At(10, 0);  // the one reading alone, without the approach before it
    Sample(tc, At(10, 0), 850.0);
    // A fixed stable period running past the report end: the setpoint's entry fails too.
    AddSetpoint(0, 850.0, -10.0, 10.0, 0, At(11, 55));
    ASSERT_NE(Prepare(), Docwright::CALC_OK);
    ASSERT_NE(Result(0), nullptr);
    ReportTessel::ReportDocument other;
    Docwright::GetCalcContext()->SetErrorText("before the trends");
    EXPECT_EQ(Docwright::CreateTrendList(&other, &def), Docwright::CALC_FAILED);
    EXPECT_EQ(Docwright::GetCalcContext()->ErrorText(), "before the trends");
    EXPECT_EQ(other.GetElementCount(), 0u);

    // With two readings the line is drawn, and the entry's failure and text come out.
    def.ReportStart = start;
    Sample(tc, At(10, 1), 851.0);
    ASSERT_NE(Prepare(), Docwright::CALC_OK);
    Docwright::GetCalcContext()->SetErrorText("before the trends");
    EXPECT_EQ(Docwright::CreateTrendList(&other, &def), Docwright::CALC_BAD_ARGUMENT);
    EXPECT_NE(Docwright::GetCalcContext()->ErrorText(), "before the trends");
    EXPECT_EQ(other.GetElementCount(), 0u);
}

TEST_F(DataTablesTest, EnergyTrendPairsCurrentsByPosition)
{
    Series(AddTc(0), At(10, 0), 60, std::vector<double>(121, 850.0));
    def.ReportContent = 0x10;
    def.Voltage = 230.0;
    def.EnergyTrendList = {"DS1.Oven:Zone A.I1", "DS1.Oven:Zone A.I2", "DS1.Oven:Zone A.I3"};
    Series(def.EnergyTrendList[0], At(10, 0), 60, std::vector<double>(100, 10.0));
    Series(def.EnergyTrendList[1], At(10, 0, 30), 60, std::vector<double>(98, 11.0));
    Series(def.EnergyTrendList[2], At(10, 0), 60, std::vector<double>(99, 12.0));
    ASSERT_EQ(Prepare(), Docwright::CALC_OK);
    ASSERT_EQ(Docwright::CreateEnergyTrend(&document, &def), Docwright::CALC_OK);
    const auto* energy = Stored<ReportTessel::EnergyTrend>();
    EXPECT_EQ(energy->Title, "Energy");
    EXPECT_EQ(energy->StartTime, docwright_test::Ms(def.ReportStart));
    ASSERT_EQ(energy->Lines.size(), 4u);
    EXPECT_EQ(energy->Lines[0].Name, "DS1.Oven:Zone A.I1");
    EXPECT_EQ(energy->Lines[1].Values.size(), 98u);
    const auto& power = energy->Lines[3];
    EXPECT_EQ(power.Name, "W");
    ASSERT_EQ(power.Values.size(), 98u);
    EXPECT_CLOSE(power.Values[0].Value, 7590.0);
    EXPECT_EQ(docwright_test::Text(power.Values.TimeMs(0)), "2024-03-14 10:00:00.000");  // the first series' time

    // Two data points, or one that was never pre-read: no element, and the reason in the context.
    ReportTessel::ReportDocument other;
    def.EnergyTrendList.pop_back();
    EXPECT_EQ(Docwright::CreateEnergyTrend(&other, &def), Docwright::CALC_FAILED);
    EXPECT_FALSE(Docwright::GetCalcContext()->ErrorText().empty());
    def.EnergyTrendList.push_back("DS1.Oven:Zone A.I9");
    Docwright::GetCalcContext()->SetErrorText("");
    EXPECT_EQ(Docwright::CreateEnergyTrend(&other, &def), Docwright::CALC_FAILED);
    EXPECT_NE(Docwright::GetCalcContext()->ErrorText().find("I9"), std::string::npos);
    // Named for the message that tells which phase to choose again.
    EXPECT_EQ(Docwright::GetCalcContext()->Failure().What, Docwright::CalcFailure::ENERGY_ITEM_UNREAD);
    EXPECT_EQ(Docwright::GetCalcContext()->Failure().Tag, "DS1.Oven:Zone A.I9");
    EXPECT_EQ(other.GetElementCount(), 0u);
}

// A phase with no reading in the report period gives no power line: the chart was drawn without
// it and said nothing. No element is made, and the failure names the phase's data item, so the
// printing page can say which phase to choose again.
TEST_F(DataTablesTest, AnEnergyPhaseWithoutReadingsInThePeriodIsNamed)
{
    Series(AddTc(0), At(10, 0), 60, std::vector<double>(121, 850.0));
    def.ReportContent = 0x10;
    def.Voltage = 230.0;
    def.EnergyTrendList = {"DS1.Oven:Zone A.I1", "DS1.Oven:Zone A.I2", "DS1.Oven:Zone A.I3"};
    Series(def.EnergyTrendList[0], At(10, 0), 60, std::vector<double>(100, 10.0));
    Series(def.EnergyTrendList[1], At(10, 0), 60, std::vector<double>(100, 11.0));
    Series(def.EnergyTrendList[2], At(12, 30), 60, std::vector<double>(10, 12.0));  // after the report end
    ASSERT_EQ(Prepare(), Docwright::CALC_OK);
    EXPECT_EQ(Docwright::CreateEnergyTrend(&document, &def), Docwright::CALC_FAILED);
    EXPECT_EQ(document.GetElementCount(), 0u);
    EXPECT_EQ(Docwright::GetCalcContext()->Failure().What, Docwright::CalcFailure::ENERGY_ITEM_UNREAD);
    EXPECT_EQ(Docwright::GetCalcContext()->Failure().Tag, "DS1.Oven:Zone A.I3");
    EXPECT_NE(Docwright::GetCalcContext()->ErrorText().find("Oven:Zone A.I3"), std::string::npos);
}

TEST_F(DataTablesTest, ThermalImagesEnabledOnesWithTheLargestDescriptionHeight)
{
    ASSERT_EQ(Docwright::CreateThermalImageList(&document, &def), Docwright::CALC_OK);
    const auto* none = Stored<ReportTessel::ThermalImageList>();
    ASSERT_NE(none, nullptr);  // stored without images too
    EXPECT_TRUE(none->Images.empty());
    EXPECT_EQ(none->BoxHeight, 95.0);
    EXPECT_EQ(none->DescHeight, 0.0);

    def.ThermalImageList = {{1, 1, "door", "/img/1.png"}, {2, 0, "roof", "/img/2.png"}, {3, 1, "floor", "/img/3.png"}};
    ASSERT_EQ(Docwright::CreateThermalImageList(&document, &def), Docwright::CALC_OK);
    const auto* images = Stored<ReportTessel::ThermalImageList>();
    ASSERT_EQ(images->Images.size(), 2u);
    EXPECT_EQ(images->Images[0].SequenceNumber, 1);
    EXPECT_EQ(images->Images[0].Description, "door");
    EXPECT_EQ(images->Images[0].Path, "/img/1.png");
    EXPECT_EQ(images->Images[1].SequenceNumber, 3);  // without a layout row: an unstyled description
    EXPECT_EQ(images->Images[1].DescTextParam, ReportTessel::TextParamDef());
    EXPECT_EQ(images->DescHeight, 12.0);  // image 2's 18 mm does not count: it is not shown
}

}  // namespace
