// A whole report document from a writer-made history folder, read through the data engine and
// the real direct history plug-in, checked against values worked out by hand.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "Docwright/Docwright.h"
#include "Localization/Localization.h"
#include "Tessel/PageElements.h"
#include "Tessel/TableElements.h"
#include "ixorplugincreator/IxorPluginCreator.h"
#include "child_checks.h"
#include "furnace_folder.h"
#include "layout_fixture.h"
#include "report_fixture.h"

namespace {

using docwright_test::CellAt;
using docwright_test::ColumnOf;
using docwright_test::On14th;
using docwright_test::RowLabels;
using ReportTessel::VeskReportDef;
using Strings = std::vector<std::string>;

// The recording: eight points (TC 1 to TC 6 survey, TC 7 and TC 8 control) every minute from
// 2024-03-14 10:00 to 13:00 (k = minutes after 10:00), in UTC:
//   k < 10         every point 700
//   10 <= k < 60   survey point p: 850 + (p - 2.5) * 0.8 + (k odd ? 0.5 : -0.5); TC 7 851, TC 8 849
//   60 <= k < 90   every point 880 (out of the first band, short of the second)
//   k >= 90        survey point p: 1000 + (p - 2.5) * 0.4 + (k odd ? 0.3 : -0.3); TC 7 1001, TC 8 999
double Recorded(int k, std::size_t p)
{
    const double position = static_cast<double>(p);
    if (k < 10) return 700.0;
    if (k < 60) return p < 6 ? 850.0 + (position - 2.5) * 0.8 + (k % 2 != 0 ? 0.5 : -0.5) : (p == 6 ? 851.0 : 849.0);
    if (k < 90) return 880.0;
    return p < 6 ? 1000.0 + (position - 2.5) * 0.4 + (k % 2 != 0 ? 0.3 : -0.3) : (p == 6 ? 1001.0 : 999.0);
}

// The furnace's group of Recorded readings, kept by the central European rules (UTC+1, summer
// time from the last Sunday of March to the last Sunday of October).
quvotest::GroupSpec CentralEuropeanGroup()
{
    quvotest::GroupSpec group = docwright_test::FurnaceGroup();
    group.value = Recorded;
    group.zoneOffsetMs = 3'600'000;
    group.dstStart = u"2,-1,1,7200000";
    group.dstEnd = u"9,-1,1,10800000";
    group.dst = true;
    return group;
}

std::string TimeText(const SYSTEMTIME& t)
{
    std::string text;
    Localization::GetInst()->TimeToString(text, t);
    return text;
}

class EndToEndTest : public docwright_test::LayoutTest {
protected:
    // Runs in the child process the death test starts, where no plug-in is loaded yet.
    void CreateAndCheck()
    {
        ixorplugincreator::SetPluginFolder(DOCWRIGHT_BIN_DIR);
        const platform::ScopedEnv zone("TZ", "UTC");
        quvotest::ScratchFolder folder;
        quvotest::GroupSpec group = docwright_test::FurnaceGroup();
        group.value = Recorded;
        quvotest::WriteGroup(folder.Path(), group);

        docwright_test::DescribeFurnaceSurvey(def, folder.Path(), 5.0);
        def.ProfileName = "Standard";
        def.PdfFilePath = folder.Path();
        def.ReportTargets = 1;
        def.ReportContent = 0x4 | 0x40 | 0x80 | 0x100 | 0x200;
        def.StablePeriod = 25.0;
        def.SampleStep = 5;
        def.StabilityStartDefList = {{0, 0, On14th(10, 30)}, {1, 0, On14th(12, 0)}};
        def.UseTcCorrection = 1;
        def.TcCorrectionList = {{0, 0, 1.0}};  // TC1 reads one degree low at 850
        def.BAC5621Analysis.CompareList = {{0, 6}, {5, 7}};

        ReportTessel::ReportDocument* out = nullptr;
        std::string error;
        ASSERT_EQ(Docwright::CreateReportDocument(&def, &out, &error), Docwright::CALC_OK) << error;
        std::unique_ptr<ReportTessel::ReportDocument, void (*)(ReportTessel::ReportDocument*)> created(
            out, Docwright::ReleaseReportDocument);
        // Every stable reading lies inside its band and the furnace never passes it: a pass.
        EXPECT_EQ(def.Result, VeskReportDef::RESULT_PASS);

        // Setpoint 850: crossing of 800 at k = 10 (10:10); fixed stable period 10:30 to 10:55
        // (k = 30 .. 55). Survey point p reads base(p) -/+ 0.5 there, base(p) = 850 + (p - 2.5) * 0.8,
        // TC1 corrected by +1:
        //   TC1 848 + 1 = 849  -> 848.5 .. 849.5     TC4 850.4 -> 849.9 .. 850.9
        //   TC2 848.8          -> 848.3 .. 849.3     TC5 851.2 -> 850.7 .. 851.7
        //   TC3 849.6          -> 849.1 .. 850.1     TC6 852.0 -> 851.5 .. 852.5
        // Setpoint 1000: crossing of 950 at k = 90 (11:30); stable 12:00 to 12:25; base(p) =
        // 1000 + (p - 2.5) * 0.4 -/+ 0.3, no correction:
        //   TC1 999.0 -> 998.7 .. 999.3   TC2 999.4 -> 999.1 .. 999.7   TC3 999.8 -> 999.5 .. 1000.1
        //   TC4 1000.2 -> 999.9 .. 1000.5 TC5 1000.6 -> 1000.3 .. 1000.9 TC6 1001.0 -> 1000.7 .. 1001.3
        const auto* temperatures = created->GetElementAs<ReportTessel::TcTemperature>();
        ASSERT_NE(temperatures, nullptr);
        EXPECT_EQ(RowLabels(temperatures->Config.Block), (Strings{"", "", "TC1", "TC2", "TC3", "TC4", "TC5", "TC6"}));
        ASSERT_EQ(temperatures->Data.Blocks.size(), 2u);
        EXPECT_EQ(ColumnOf(temperatures->Data.Blocks[0], 1, 8),
                  (Strings{"850.0", "<none>", "848.5", "848.3", "849.1", "849.9", "850.7", "851.5"}));
        EXPECT_EQ(ColumnOf(temperatures->Data.Blocks[0], 2, 8),
                  (Strings{"", "<none>", "849.5", "849.3", "850.1", "850.9", "851.7", "852.5"}));
        EXPECT_EQ(ColumnOf(temperatures->Data.Blocks[1], 1, 8),
                  (Strings{"1000.0", "<none>", "998.7", "999.1", "999.5", "999.9", "1000.3", "1000.7"}));
        EXPECT_EQ(ColumnOf(temperatures->Data.Blocks[1], 2, 8),
                  (Strings{"", "<none>", "999.3", "999.7", "1000.1", "1000.5", "1000.9", "1001.3"}));

        // Deviations: the same minus the setpoint.
        const auto* deviations = created->GetElementAs<ReportTessel::TcDeviation>();
        ASSERT_NE(deviations, nullptr);
        EXPECT_EQ(ColumnOf(deviations->Data.Blocks.at(0), 1, 8),
                  (Strings{"850.0", "<none>", "-1.5", "-1.7", "-0.9", "-0.1", "0.7", "1.5"}));
        EXPECT_EQ(ColumnOf(deviations->Data.Blocks.at(0), 2, 8),
                  (Strings{"", "<none>", "-0.5", "-0.7", "0.1", "0.9", "1.7", "2.5"}));
        EXPECT_EQ(ColumnOf(deviations->Data.Blocks.at(1), 1, 8),
                  (Strings{"1000.0", "<none>", "-1.3", "-0.9", "-0.5", "-0.1", "0.3", "0.7"}));

        // Control thermocouples, never corrected: 851 and 849, then 1001 and 999.
        const auto* control = created->GetElementAs<ReportTessel::CTcTemperature>();
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(RowLabels(control->Config.Block), (Strings{"", "", "CTC7", "CTC8"}));
        EXPECT_EQ(ColumnOf(control->Data.Blocks.at(0), 1, 4), (Strings{"850.0", "<none>", "851.0", "849.0"}));
        EXPECT_EQ(ColumnOf(control->Data.Blocks.at(1), 2, 4), (Strings{"", "<none>", "1001.0", "999.0"}));

        // Summary: lowest 848.3 on TC2 (-1.7), highest 852.5 on TC6 (+2.5); at 1000 lowest 998.7
        // on TC1 (-1.3), highest 1001.3 on TC6 (+1.3). Maximum difference 852.5 - 848.3 = 4.2
        // and 1001.3 - 998.7 = 2.6.
        const auto* summary = created->GetElementAs<ReportTessel::SummaryReading>();
        ASSERT_NE(summary, nullptr);
        EXPECT_EQ(ColumnOf(summary->Data.Blocks.at(0), 1, 5), (Strings{"850.0", "<none>", "848.3", "-1.7", "TC2"}));
        EXPECT_EQ(ColumnOf(summary->Data.Blocks.at(0), 2, 5), (Strings{"", "<none>", "852.5", "2.5", "TC6"}));
        EXPECT_EQ(ColumnOf(summary->Data.Blocks.at(1), 1, 5), (Strings{"1000.0", "<none>", "998.7", "-1.3", "TC1"}));
        const auto* maxDiff = created->GetElementAs<ReportTessel::TcMaxDiff>();
        ASSERT_NE(maxDiff, nullptr);
        EXPECT_EQ(ColumnOf(maxDiff->Data.Blocks.at(0), 0, 2), (Strings{"850.0", "4.2"}));
        EXPECT_EQ(ColumnOf(maxDiff->Data.Blocks.at(1), 0, 2), (Strings{"1000.0", "2.6"}));

        // Overshoot: TC1's recorded readings go from 847.5 at the crossing (k = 10, even) to 848.5
        // at the stable end (k = 55, odd), and from 998.7 (k = 90) to 999.3 (k = 145): both
        // setpoints are approached rising. Every thermocouple enters the band at the crossing and
        // peaks at base + 0.5 (+ 0.3) before the stable start: base + 0.5 - 850, base + 0.3 - 1000.
        const auto* overshoot = created->GetElementAs<ReportTessel::MaxOverShoot>();
        ASSERT_NE(overshoot, nullptr);
        EXPECT_EQ(ColumnOf(overshoot->Data.Blocks.at(0), 1, 7),
                  (Strings{"850.0", "-0.5", "-0.7", "0.1", "0.9", "1.7", "2.5"}));
        EXPECT_EQ(ColumnOf(overshoot->Data.Blocks.at(1), 1, 7),
                  (Strings{"1000.0", "-0.7", "-0.3", "0.1", "0.5", "0.9", "1.3"}));

        // Data tables, step 5 minutes on the grid of the fixed stable starts: 10:15 (first grid
        // time after the 10:10 crossing) to 10:55, nine samples; 11:35 to 12:25, eleven. The
        // sample at 10:20 (k = 20, even: base - 0.5): 848.5 848.3 849.1 849.9 850.7 851.5 851 849.
        const auto* data = created->GetElementAs<ReportTessel::DataTableList>();
        ASSERT_NE(data, nullptr);
        ASSERT_EQ(data->Tables.size(), 2u);
        EXPECT_EQ(RowLabels(data->Tables[0].Config.Block),
                  (Strings{"", "TC1", "TC2", "TC3", "TC4", "TC5", "TC6", "CTC7", "CTC8"}));
        ASSERT_EQ(data->Tables[0].Data.Blocks.size(), 9u);
        ASSERT_EQ(data->Tables[1].Data.Blocks.size(), 11u);
        EXPECT_EQ(ColumnOf(data->Tables[0].Data.Blocks[1], 1, 9),
                  (Strings{TimeText(On14th(10, 20)), "848.5", "848.3", "849.1", "849.9", "850.7", "851.5", "851.0",
                           "849.0"}));
        // 12:25 (k = 145, odd: base + 0.3).
        EXPECT_EQ(ColumnOf(data->Tables[1].Data.Blocks[10], 1, 9),
                  (Strings{TimeText(On14th(12, 25)), "999.3", "999.7", "1000.1", "1000.5", "1000.9", "1001.3",
                           "1001.0", "999.0"}));
        EXPECT_EQ(CellAt(data->Tables[1].Data.Blocks[0], 1, 0), TimeText(On14th(11, 35)));

        // BAC5621, control minus survey at the same times: CTC7 - TC1 = 851 - (849 -/+ 0.5) =
        // 2.5 at even k, 1.5 at odd k; CTC8 - TC6 = 849 - (852 -/+ 0.5) = -2.5 / -3.5. At 1000:
        // 1001 - (999 -/+ 0.3) = 2.3 / 1.7 and 999 - (1001 -/+ 0.3) = -1.7 / -2.3.
        const auto* bac = created->GetElementAs<ReportTessel::BAC5621TableList>();
        ASSERT_NE(bac, nullptr);
        ASSERT_EQ(bac->Tables.size(), 3u);
        EXPECT_EQ(ColumnOf(bac->Tables[0].Data.Blocks.at(0), 1, 4), (Strings{"CTC7 - TC1", "1.5", "2.5", "1.5"}));
        EXPECT_EQ(ColumnOf(bac->Tables[0].Data.Blocks.at(1), 1, 4), (Strings{"CTC8 - TC6", "-3.5", "-2.5", "-3.5"}));
        const auto& bacSummary = bac->Tables[2];
        EXPECT_EQ(ColumnOf(bacSummary.Data.Blocks.at(0), 1, 4), (Strings{"CTC7 - TC1", "MIN", "1.5", "1.7"}));
        EXPECT_EQ(ColumnOf(bacSummary.Data.Blocks.at(0), 2, 4), (Strings{"", "MAX", "2.5", "2.3"}));
        EXPECT_EQ(ColumnOf(bacSummary.Data.Blocks.at(1), 1, 4), (Strings{"CTC8 - TC6", "MIN", "-2.5", "-1.7"}));
        EXPECT_EQ(ColumnOf(bacSummary.Data.Blocks.at(1), 2, 4), (Strings{"", "MAX", "-3.5", "-2.3"}));

        // Ramp-up: 10:00 to the first sample 10:15 = 0:15:00; the readings leave the first band with
        // the 11:00 reading (880), so the next ramp runs from that reading to the second
        // setpoint's first sample at 11:35: 0:35:00. Fixed starts: no lag.
        const auto* ramp = created->GetElementAs<ReportTessel::RampUpTimeTable>();
        ASSERT_NE(ramp, nullptr);
        EXPECT_EQ(ColumnOf(ramp->Data.Blocks.at(0), 0, 2), (Strings{"850.0", "0:15:00"}));
        EXPECT_EQ(ColumnOf(ramp->Data.Blocks.at(1), 0, 2), (Strings{"1000.0", "0:35:00"}));
        const auto* lag = created->GetElementAs<ReportTessel::LagTimeTable>();
        ASSERT_NE(lag, nullptr);
        EXPECT_EQ(ColumnOf(lag->Data.Blocks.at(1), 0, 2), (Strings{"1000.0", "0:00:00"}));

        // Correction table: TC1 at 850 only.
        const auto* corrections = created->GetElementAs<ReportTessel::TcCorrection>();
        ASSERT_NE(corrections, nullptr);
        EXPECT_EQ(ColumnOf(corrections->Data.Blocks.at(0), 1, 7),
                  (Strings{"850.0", "1.0", "0.0", "0.0", "0.0", "0.0", "0.0"}));

        // Summary chart: 180 of the 181 readings, within 845 - 50 and 1005 + 50: 700 draws at 795.
        const auto* trends = created->GetElementAs<ReportTessel::TrendList>();
        ASSERT_NE(trends, nullptr);
        ASSERT_EQ(trends->Summary.Lines.size(), 6u);
        ASSERT_EQ(trends->Summary.Lines[0].Values.size(), 180u);
        EXPECT_EQ(trends->Summary.Lines[0].Values[0].Value, 795.0);
        EXPECT_EQ(trends->Summary.Lines[5].Values[179].Value, Recorded(179, 5));
        // Each summary line is its thermocouple's last read: it holds the engine's own readings,
        // not a copy of them; the setpoint charts, read earlier, hold copies.
        for (const ReportTessel::TrendLine& line : trends->Summary.Lines)
            EXPECT_TRUE(line.Values.HoldsAdoptedValues()) << line.Name;
        for (const ReportTessel::Trend& trend : trends->Trends)
            for (const ReportTessel::TrendLine& line : trend.Lines) EXPECT_FALSE(line.Values.HoldsAdoptedValues());
        ASSERT_EQ(trends->Summary.SetpointInfos.size(), 2u);
        EXPECT_EQ(docwright_test::Text(trends->Summary.SetpointInfos[1].StartTime), "2024-03-14 11:30:00.000");
    }
};

// A group kept by the central European rules, recorded through the spring night, read on a PC
// at UTC: the document carries the clock the figures were measured by, for its charts.
TEST_F(EndToEndTest, TheDocumentCarriesTheRecordingsClock)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            docwright_test::ExitWithChecks([&] {
                ixorplugincreator::SetPluginFolder(DOCWRIGHT_BIN_DIR);
                const platform::ScopedEnv zone("TZ", "UTC");
                quvotest::ScratchFolder folder;
                quvotest::GroupSpec group = CentralEuropeanGroup();
                // 00:00 to 03:00 UTC: 01:00 to 05:00 on the recorder's clock, which skips 02:00 to 03:00.
                group.startTicks = quvotest::TicksAfterNewYear(group, quvotest::At(2024, 3, 31, 0)) - group.interval;
                quvotest::WriteGroup(folder.Path(), group);

                docwright_test::DescribeFurnaceSurvey(def, folder.Path(), 5.0);
                def.ReportStart = quvotest::At(2024, 3, 31, 1, 5);
                def.ReportEnd = quvotest::At(2024, 3, 31, 5);
                def.ProfileName = "Standard";
                def.PdfFilePath = folder.Path();
                def.ReportTargets = 1;
                def.ReportContent = 0x40;
                def.StablePeriod = 25.0;
                def.SampleStep = 5;
                def.StabilityStartDefList = {{0, 0, quvotest::At(2024, 3, 31, 1, 30)}, {1, 0, quvotest::At(2024, 3, 31, 4)}};

                ReportTessel::ReportDocument* out = nullptr;
                std::string error;
                ASSERT_EQ(Docwright::CreateReportDocument(&def, &out, &error), Docwright::CALC_OK) << error;
                std::unique_ptr<ReportTessel::ReportDocument, void (*)(ReportTessel::ReportDocument*)> created(
                    out, Docwright::ReleaseReportDocument);
                ASSERT_NE(created->GetRecordingClock(), nullptr);
                const platform::RecordingClock berlin{{platform::ToMillis1601(quvotest::At(2024, 3, 31, 1))},
                                                      {3'600'000, 7'200'000}};
                EXPECT_EQ(created->GetRecordingClock()->Changes, berlin.Changes);
                EXPECT_EQ(created->GetRecordingClock()->Offsets, berlin.Offsets);
            });
        },
        ::testing::ExitedWithCode(0), "");
}

// A group kept by the central European rules, recorded through the autumn night, read on a PC at
// UTC: the energy chart places every reading on its instant, the hour the clock repeats twice
// over, one minute after another, as the temperature charts do.
TEST_F(EndToEndTest, TheEnergyChartRunsOnThroughTheHourTheClockRepeats)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            docwright_test::ExitWithChecks([&] {
                ixorplugincreator::SetPluginFolder(DOCWRIGHT_BIN_DIR);
                const platform::ScopedEnv zone("TZ", "UTC");
                quvotest::ScratchFolder folder;
                quvotest::GroupSpec group = CentralEuropeanGroup();
                // 23:00 to 02:00 UTC: 01:00 summer time to 03:00 winter time on the recorder's
                // clock, which shows 02:00 to 03:00 twice (00:00 to 01:00 UTC and an hour later).
                const std::int64_t firstMs = platform::ToMillis1601(quvotest::At(2024, 10, 26, 23));
                group.startTicks = quvotest::TicksAfterNewYear(group, quvotest::At(2024, 10, 26, 23)) - group.interval;
                quvotest::WriteGroup(folder.Path(), group);

                docwright_test::DescribeFurnaceSurvey(def, folder.Path(), 5.0);
                def.ReportStart = quvotest::At(2024, 10, 27, 1, 5);
                def.ReportEnd = quvotest::At(2024, 10, 27, 3, 0);
                def.ProfileName = "Standard";
                def.PdfFilePath = folder.Path();
                def.ReportTargets = 1;
                def.ReportContent = ReportTessel::content::kEnergyTrend;
                def.StablePeriod = 25.0;
                def.SampleStep = 5;
                // The second hold lies in the repeated hour: timed from its tolerance entry.
                def.StabilityStartDefList = {{0, 0, quvotest::At(2024, 10, 27, 1, 30)},
                                             {1, 1, SYSTEMTIME{1970, 1, 0, 1, 0, 5, 0, 0}}};
                const std::string prefix = "DS1." + def.DataSource1.InstrumentName + ":" + def.DataSource1.GroupName + ".";
                def.EnergyTrendList = {prefix + "TC 6(6)", prefix + "TC 7(7)", prefix + "TC 8(8)"};
                def.Voltage = 1.0;

                ReportTessel::ReportDocument* out = nullptr;
                std::string error;
                ASSERT_EQ(Docwright::CreateReportDocument(&def, &out, &error), Docwright::CALC_OK) << error;
                std::unique_ptr<ReportTessel::ReportDocument, void (*)(ReportTessel::ReportDocument*)> created(
                    out, Docwright::ReleaseReportDocument);
                const auto* energy = created->GetElementAs<ReportTessel::EnergyTrend>();
                ASSERT_NE(energy, nullptr);
                ASSERT_EQ(energy->Lines.size(), 4u);  // three phases and the power line
                // 01:05 summer time (23:05 UTC) to 03:00 winter time (02:00 UTC): 176 readings.
                for (const ReportTessel::TrendLine& line : energy->Lines) {
                    SCOPED_TRACE(line.Name);
                    ASSERT_EQ(line.Values.size(), 176u);
                    for (std::size_t i = 0; i < line.Values.size(); ++i)
                        ASSERT_EQ(line.Values.TimeMs(i), firstMs + static_cast<std::int64_t>(i + 5) * 60'000) << i;
                }
                // The power line adds up the phases' readings of one moment (the voltage is 1): the
                // first pass at 02:30 summer time, then the second an hour later.
                EXPECT_EQ(energy->Lines[3].Values[85].Value, Recorded(90, 5) + Recorded(90, 6) + Recorded(90, 7));
                EXPECT_EQ(energy->Lines[3].Values[145].Value, Recorded(150, 5) + Recorded(150, 6) + Recorded(150, 7));
            });
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(EndToEndTest, HistoryFolderBecomesAReportOfHandCalculatedValues)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            docwright_test::ExitWithChecks([&] { CreateAndCheck(); });
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
