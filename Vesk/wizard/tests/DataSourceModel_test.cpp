// The data source page's caches, period check and consistency log without widgets.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sqlite3.h>

#include "VeskWizard/DataSourceModel.h"
#include "WizardFixture.h"
#include "platform/scoped_env.h"
#include "platform/systemtime.h"
#include "platform/test_time.h"

using namespace VeskWizard;

using platform::TestTime;

TEST(SourceCacheTest, TheSameInstrumentAndGroupAskTheEngineOnce)
{
    SourceCache cache;
    int batchRequests = 0;
    int availabilityRequests = 0;
    const BatchRequest batches = [&](const std::string&, const std::string& group, std::vector<Fetchwell::BatchInfo>* out) {
        ++batchRequests;
        out->push_back({"B-" + group, TestTime(2024, 3, 5), TestTime(2024, 3, 6)});
        return 0;
    };
    const AvailabilityRequest availability = [&](const std::string&, const std::string&, Fetchwell::DataAvailabilityInfo* out) {
        ++availabilityRequests;
        out->First = TestTime(2024, 1, 1);
        out->Flags = 10;
        return 0;
    };
    std::vector<Fetchwell::BatchInfo> list;
    Fetchwell::DataAvailabilityInfo info;
    ASSERT_EQ(CachedBatches(cache, "Furnace", "Zone A", list, batches), 0);
    ASSERT_EQ(CachedAvailability(cache, "Furnace", "Zone A", info, availability), 0);
    ASSERT_EQ(CachedBatches(cache, "Furnace", "Zone B", list, batches), 0);
    // Back to Zone A: both answers come from the cache.
    ASSERT_EQ(CachedBatches(cache, "Furnace", "Zone A", list, batches), 0);
    ASSERT_EQ(CachedAvailability(cache, "Furnace", "Zone A", info, availability), 0);
    EXPECT_EQ(batchRequests, 2);
    EXPECT_EQ(availabilityRequests, 1);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].Name, "B-Zone A");
    EXPECT_EQ(info.Flags, 10);
    // Keys are case-sensitive: another spelling is another group.
    ASSERT_EQ(CachedBatches(cache, "Furnace", "zone a", list, batches), 0);
    EXPECT_EQ(batchRequests, 3);
}

TEST(SourceCacheTest, AFailedRequestIsNotCachedAndLeavesNoEarlierRecord)
{
    SourceCache cache;
    int requests = 0;
    const AvailabilityRequest failing = [&](const std::string&, const std::string&, Fetchwell::DataAvailabilityInfo*) {
        ++requests;
        return 7;
    };
    Fetchwell::DataAvailabilityInfo info;
    info.First = TestTime(2020, 1, 1);  // left over from another group
    info.Flags = 99;
    EXPECT_EQ(CachedAvailability(cache, "I", "G", info, failing), 7);
    EXPECT_EQ(info.Flags, 0);
    EXPECT_EQ(info.First.wYear, 0);
    EXPECT_EQ(CachedAvailability(cache, "I", "G", info, failing), 7);
    EXPECT_EQ(requests, 2);
    EXPECT_TRUE(cache.availability.empty());

    std::vector<Fetchwell::BatchInfo> list{{"old", {}, {}}};
    const BatchRequest failingBatches = [](const std::string&, const std::string&, std::vector<Fetchwell::BatchInfo>*) {
        return 7;
    };
    EXPECT_EQ(CachedBatches(cache, "I", "G", list, failingBatches), 7);
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(cache.batches.empty());
}

TEST(AnalysisPeriod, YearsUpTo1980AndEmptyPeriodsAreRefused)
{
    EXPECT_FALSE(IsAnalysisPeriodValid(nullptr, TestTime(1980, 12, 31), TestTime(1981, 1, 2)));
    EXPECT_FALSE(IsAnalysisPeriodValid(nullptr, TestTime(2024, 3, 5, 10), TestTime(2024, 3, 5, 10)));
    EXPECT_FALSE(IsAnalysisPeriodValid(nullptr, TestTime(2024, 3, 5, 10), TestTime(2024, 3, 5, 9)));
    EXPECT_FALSE(IsAnalysisPeriodValid(nullptr, TestTime(2024, 13, 5), TestTime(2024, 12, 6)));
    EXPECT_TRUE(IsAnalysisPeriodValid(nullptr, TestTime(1981, 1, 1), TestTime(1981, 1, 2)));
    EXPECT_TRUE(IsAnalysisPeriodValid(nullptr, TestTime(2024, 3, 5, 10, 0, 0), TestTime(2024, 3, 5, 10, 0, 1)));
}

TEST(AnalysisPeriod, TheOrderIsThatOfTheRecordingsClockNotOfThePCs)
{
    // A Berlin recording of 2026 read on a PC in New York: the recorder's changes decide.
    platform::ScopedEnv zone("TZ", "America/New_York");
    const platform::RecordingClock berlin{{platform::ToMillis1601(TestTime(2026, 3, 29, 1)),
                                           platform::ToMillis1601(TestTime(2026, 10, 25, 1))},
                                          {3'600'000, 7'200'000, 3'600'000}};
    // 02:30 on the day summer time begins is no moment of the recording; 02:30 on the day it ends
    // is two.
    EXPECT_FALSE(IsAnalysisPeriodValid(&berlin, TestTime(2026, 3, 29, 2, 30), TestTime(2026, 3, 29, 3, 30)));
    EXPECT_FALSE(IsAnalysisPeriodValid(&berlin, TestTime(2026, 10, 25, 2, 30), TestTime(2026, 10, 25, 4)));
    // 01:59:59 to 03:00 is one second of the recording; 03:00 to 02:00 is none (New York's own
    // change, on 8 March, is nothing to it).
    EXPECT_TRUE(IsAnalysisPeriodValid(&berlin, TestTime(2026, 3, 29, 1, 59, 59), TestTime(2026, 3, 29, 3, 0)));
    EXPECT_FALSE(IsAnalysisPeriodValid(&berlin, TestTime(2026, 3, 29, 3, 0), TestTime(2026, 3, 29, 2, 0)));
    EXPECT_TRUE(IsAnalysisPeriodValid(&berlin, TestTime(2026, 3, 8, 2, 30), TestTime(2026, 3, 8, 2, 31)));
}

TEST(AnalysisPeriod, TheSpanOfTheDataCoversAllPartOrNoneOfIt)
{
    platform::ScopedEnv zone("TZ", "UTC");
    Fetchwell::DataAvailabilityInfo span;
    span.First = TestTime(2024, 3, 5, 10, 0, 0);
    span.First.wMilliseconds = 400;  // the pickers hold whole seconds
    span.Last = TestTime(2024, 3, 5, 12, 0, 0);
    const struct {
        SYSTEMTIME start, end;
        PeriodCoverage coverage;
    } cases[] = {
        {TestTime(2024, 3, 5, 10), TestTime(2024, 3, 5, 12), PeriodCoverage::Full},
        {TestTime(2024, 3, 5, 11), TestTime(2024, 3, 5, 11, 30), PeriodCoverage::Full},
        {TestTime(2024, 3, 5, 9, 59, 59), TestTime(2024, 3, 5, 11), PeriodCoverage::Part},
        {TestTime(2024, 3, 5, 11), TestTime(2024, 3, 5, 12, 0, 1), PeriodCoverage::Part},
        {TestTime(2024, 3, 5, 9), TestTime(2024, 3, 5, 13), PeriodCoverage::Part},
        {TestTime(2024, 3, 5, 8), TestTime(2024, 3, 5, 10), PeriodCoverage::Part},  // the first reading only
        {TestTime(2024, 3, 5, 8), TestTime(2024, 3, 5, 9, 59, 59), PeriodCoverage::None},
        {TestTime(2024, 3, 5, 12, 0, 1), TestTime(2024, 3, 6), PeriodCoverage::None},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CoverageOf(nullptr, c.start, c.end, span), c.coverage)
            << c.start.wHour << ":" << c.start.wMinute << " - " << c.end.wHour << ":" << c.end.wMinute;
    }
    span.Last = SYSTEMTIME{};  // not known
    EXPECT_EQ(CoverageOf(nullptr, TestTime(2024, 3, 5, 11), TestTime(2024, 3, 5, 11, 30), span), PeriodCoverage::Unknown);
}

// A recording that begins in the second pass of the hour a Berlin clock shows twice: its first
// reading's clock time alone reads as the first pass, and a period from that pass's 02:30 would
// count as covered. The instant the plug-in hands over beside it puts the reading in its pass.
TEST(AnalysisPeriod, TheSpanOfARecordingInTheRepeatedHourIsPlacedByItsInstants)
{
    const platform::RecordingClock berlin{{platform::ToMillis1601(TestTime(2024, 3, 31, 1)),
                                           platform::ToMillis1601(TestTime(2024, 10, 27, 1))},
                                          {3'600'000, 7'200'000, 3'600'000}};
    Fetchwell::DataAvailabilityInfo span;
    span.First = TestTime(2024, 10, 27, 2, 26);
    span.Last = TestTime(2024, 10, 27, 4, 0);
    const SYSTEMTIME start = TestTime(2024, 10, 27, 2, 30);
    const SYSTEMTIME end = TestTime(2024, 10, 27, 3, 30);
    // Without instants the first reading counts as the first pass (01:26 UTC is not known).
    EXPECT_EQ(CoverageOf(&berlin, start, end, span), PeriodCoverage::Full);
    span.FirstInstant = platform::ToMillis1601(TestTime(2024, 10, 27, 1, 26));  // 02:26 +01:00
    span.LastInstant = platform::ToMillis1601(TestTime(2024, 10, 27, 3, 0));
    // 02:30 stands for its first moment, 00:30 UTC: before the data begins.
    EXPECT_EQ(CoverageOf(&berlin, start, end, span), PeriodCoverage::Part);
    span.FirstInstant = platform::ToMillis1601(TestTime(2024, 10, 27, 0, 26));  // 02:26 +02:00
    EXPECT_EQ(CoverageOf(&berlin, start, end, span), PeriodCoverage::Full);
}

TEST(ConsistencyLog, TextNameAndFile)
{
    EXPECT_EQ(AnalysisTagPaths("Furnace 2", "Zone A", {"TC 1", "Roof"}),
              (std::vector<std::string>{"Furnace 2:Zone A.TC 1", "Furnace 2:Zone A.Roof"}));
    // The log says what was checked and what was found, also when nothing was.
    ConsistencyTexts texts{"Check", "Source:", "Period:", "Channels:", "No channels.", "Not analysed.", "Found:",
                           "Nothing found.", "interval", "quality", "damaged %1 after %2", "unreadable %1 after %2",
                           "stops at %2 in %1", "stops at %2 in %1, next at %3", "empty %1 after %2",
                           "out of memory in %1 after %2"};
    texts.missing = "none from %2 to %3: %4 ends, %1 begins";
    texts.late = "begins at %3 in %1, needed from %2";
    texts.lateEarlierMissing = "begins at %3 in %1 after files not there, needed from %2";
    texts.endsEarly = "ends at %2 in %1, needed until %3";
    texts.passedDamaged = "damaged %1 from %2 to %3";
    texts.passedUnreadable = "unreadable %1 from %2 to %3";
    texts.noAnswer = "no answer from %1 after %2";
    texts.passedNoAnswer = "no answer from %1 for %2 to %3";
    texts.passedEmpty = "empty %1 from %2 to %3";
    texts.hits = "hit %1.";
    texts.hitsAll = "hit all %1.";
    ConsistencyCheck check{"Furnace 2", "Zone A", "2024-03-05 10:00:00", "2024-03-05 11:00:00", 3, {}};
    const std::string head = "Check\r\nSource: Furnace 2 : Zone A\r\nPeriod: 2024-03-05 10:00:00 - 2024-03-05 11:00:00\r\n";
    EXPECT_EQ(ConsistencyText(check, texts), head + "Channels: 3\r\nNothing found.\r\n");
    check.errors = {{"TC 1", 1, {}}, {"TC 4", 2, {}}, {"Roof", 5, {}}};
    EXPECT_EQ(ConsistencyText(check, texts),
              head + "Channels: 3\r\nFound: 3\r\nTC 1 - interval\r\nTC 4 - quality\r\nRoof\r\n");

    // Data that does not span the period is a finding before the errors: never "nothing found".
    check.coverage = "Part of the period.";
    EXPECT_EQ(ConsistencyText(check, texts),
              head + "Channels: 3\r\nPart of the period.\r\nFound: 3\r\nTC 1 - interval\r\nTC 4 - quality\r\nRoof\r\n");
    check.errors.clear();
    EXPECT_EQ(ConsistencyText(check, texts), head + "Channels: 3\r\nPart of the period.\r\n");
    check.coverage.clear();
    // Where the readings break, the line names the file or files and the times (the last reading
    // before the break, else the period's start, and the first after it, else the period's end),
    // then the channels it hits.
    // The findings' times are instants, told by the recording's clock: here one kept at UTC.
    check.clock = Docwright::SurveyClock::Of(platform::RecordingClock{});
    const auto at = [](int hour, int minute) {
        return platform::ToMillis1601(
            SYSTEMTIME{2024, 3, 0, 5, static_cast<std::uint16_t>(hour), static_cast<std::uint16_t>(minute), 0, 0});
    };
    const std::int64_t none = 0;
    const struct {
        HdaReadFault fault;
        std::string said;
    } breaks[] = {
        {{"/d/a.quvo", at(10, 25), HdaFaultKind::Damaged, none}, "damaged /d/a.quvo after 2024-03-05 10:25:00"},
        {{"/d/a.quvo", at(10, 25), HdaFaultKind::Unreadable, none}, "unreadable /d/a.quvo after 2024-03-05 10:25:00"},
        {{"/d/a.quvo", at(10, 25), HdaFaultKind::Empty, none}, "empty /d/a.quvo after 2024-03-05 10:25:00"},
        // Memory that ran out is not told as a file to make readable.
        {{"/d/a.quvo", at(10, 25), HdaFaultKind::NoMemory, none}, "out of memory in /d/a.quvo after 2024-03-05 10:25:00"},
        {{"/d/b.quvo", at(10, 40), HdaFaultKind::Interrupted, none}, "stops at 2024-03-05 10:40:00 in /d/b.quvo"},
        {{"/d/b.quvo", at(10, 40), HdaFaultKind::Interrupted, at(10, 52)},
         "stops at 2024-03-05 10:40:00 in /d/b.quvo, next at 2024-03-05 10:52:00"},
        // Files passed over: from the reading before (or the period's start) to the next file's first.
        {{"/d/c.quvo", at(10, 20), HdaFaultKind::Damaged, at(10, 40)},
         "damaged /d/c.quvo from 2024-03-05 10:20:00 to 2024-03-05 10:40:00"},
        {{"/d/c.quvo", none, HdaFaultKind::Unreadable, at(10, 40)},
         "unreadable /d/c.quvo from 2024-03-05 10:00:00 to 2024-03-05 10:40:00"},
        {{"/d/c.quvo", at(10, 20), HdaFaultKind::Empty, at(10, 40)},
         "empty /d/c.quvo from 2024-03-05 10:20:00 to 2024-03-05 10:40:00"},
        // Stretches no file holds: between two files, before the first, after the last. The
        // readings go on with the next file's first reading, not its opening state a minute before.
        {{"/d/e.quvo", at(10, 20), HdaFaultKind::Missing, at(10, 39), "/d/d.quvo", at(10, 40)},
         "none from 2024-03-05 10:20:00 to 2024-03-05 10:40:00: /d/d.quvo ends, /d/e.quvo begins"},
        {{"/d/e.quvo", none, HdaFaultKind::Missing, at(10, 39), "", at(10, 40)},
         "begins at 2024-03-05 10:40:00 in /d/e.quvo, needed from 2024-03-05 10:00:00"},
        {{"/d/e.quvo", at(10, 20), HdaFaultKind::Interrupted, at(10, 39), "", at(10, 40)},
         "stops at 2024-03-05 10:20:00 in /d/e.quvo, next at 2024-03-05 10:40:00"},
        {{"/d/d.quvo", at(10, 20), HdaFaultKind::Missing, none, "/d/d.quvo"},
         "ends at 2024-03-05 10:20:00 in /d/d.quvo, needed until 2024-03-05 11:00:00"},
        // A "%" in a file name is the name's own.
        {{"/d/%2%3%1.quvo", at(10, 20), HdaFaultKind::Damaged, at(10, 40)},
         "damaged /d/%2%3%1.quvo from 2024-03-05 10:20:00 to 2024-03-05 10:40:00"},
        // A share that did not answer is not told as a file to make readable.
        {{"/d/a.quvo", at(10, 25), HdaFaultKind::Unreadable, none, "", none, true},
         "no answer from /d/a.quvo after 2024-03-05 10:25:00"},
        {{"/d/c.quvo", at(10, 20), HdaFaultKind::Unreadable, at(10, 40), "", none, true},
         "no answer from /d/c.quvo for 2024-03-05 10:20:00 to 2024-03-05 10:40:00"},
        // The recorder's numbering shows files before it that are not there: it did not begin later.
        {{"/d/e.quvo", none, HdaFaultKind::Missing, at(10, 39), "", at(10, 40), false, true},
         "begins at 2024-03-05 10:40:00 in /d/e.quvo after files not there, needed from 2024-03-05 10:00:00"},
    };
    for (const auto& b : breaks) {
        check.errors = {{"Furnace 2:Zone A.TC 2", 2, b.fault}};
        EXPECT_EQ(ConsistencyText(check, texts), head + "Channels: 3\r\nFound: 1\r\n" + b.said + " hit TC 2.\r\n");
    }
    // One break is told once, however many channels it hits: a file missing from the folder
    // repeated the same sentence for each of the channels. Each break keeps its place in the order
    // found, a channel's own finding its line, and a break that hits all channels says how many.
    // A channel of the group the head names is named without it, on its own line as in a break's.
    check.errors = {{"Furnace 2:Zone A.TC 1", 2, breaks[9].fault}, {"Furnace 2:Zone A.TC 1", 1, {}},
                    {"Furnace 2:Zone A.TC 2", 2, breaks[9].fault}, {"Furnace 2:Zone A.TC 3", 2, breaks[12].fault},
                    {"Furnace 2:Zone A.TC 3", 2, breaks[9].fault}, {"Other:Zone A.TC 9", 2, breaks[12].fault}};
    EXPECT_EQ(ConsistencyText(check, texts), head + "Channels: 3\r\nFound: 3\r\n" + breaks[9].said +
                                                 " hit all 3.\r\nTC 1 - interval\r\n" +
                                                 breaks[12].said + " hit TC 3, Other:Zone A.TC 9.\r\n");
    // A stretch inside the recording: the recorder paused (every channel), or a channel without good
    // readings while others were recorded, in one file or running over from one into the next;
    // what such a stretch means for the report follows the findings once.
    texts.paused = "paused %2 to %3 in %1";
    texts.silent = "silent %2 to %3 in %1";
    texts.pauseMeans = "Costs no figure before a crossing.";
    const HdaReadFault paused{"/d/b.quvo", at(10, 20), HdaFaultKind::Paused, at(10, 26), "", at(10, 26)};
    const HdaReadFault silent{"/d/c.quvo", at(10, 30), HdaFaultKind::Silent, at(10, 41), "/d/b.quvo", at(10, 41)};
    check.errors = {{"Furnace 2:Zone A.TC 1", 2, paused}, {"Furnace 2:Zone A.TC 2", 2, paused},
                    {"Furnace 2:Zone A.TC 2", 2, silent}, {"Furnace 2:Zone A.TC 3", 2, paused}};
    EXPECT_EQ(ConsistencyText(check, texts),
              head + "Channels: 3\r\nFound: 2\r\npaused 2024-03-05 10:20:00 to 2024-03-05 10:26:00 in /d/b.quvo hit all 3.\r\n"
                     "silent 2024-03-05 10:30:00 to 2024-03-05 10:41:00 in /d/b.quvo, /d/c.quvo hit TC 2.\r\n"
                     "Costs no figure before a crossing.\r\n");
    // From an archive database the same stretches are told with the archive, not a history file.
    texts.pausedArchive = "collector paused %2 to %3 in archive %1";
    texts.silentArchive = "collector silent %2 to %3 in archive %1";
    check.archive = true;
    const HdaReadFault archivePaused{"/d/survey.olx", at(10, 20), HdaFaultKind::Paused, at(10, 26), "", at(10, 26)};
    const HdaReadFault archiveSilent{"/d/survey.olx", at(10, 30), HdaFaultKind::Silent, at(10, 41), "", at(10, 41)};
    check.errors = {{"Furnace 2:Zone A.TC 1", 2, archivePaused}, {"Furnace 2:Zone A.TC 2", 2, archiveSilent}};
    EXPECT_EQ(ConsistencyText(check, texts),
              head + "Channels: 3\r\nFound: 2\r\n"
                     "collector paused 2024-03-05 10:20:00 to 2024-03-05 10:26:00 in archive /d/survey.olx hit TC 1.\r\n"
                     "collector silent 2024-03-05 10:30:00 to 2024-03-05 10:41:00 in archive /d/survey.olx hit TC 2.\r\n"
                     "Costs no figure before a crossing.\r\n");
    check.archive = false;
    // Without such a stretch among the findings, nothing is said of it.
    check.errors = {{"Furnace 2:Zone A.TC 2", 2, breaks[9].fault}};
    EXPECT_EQ(ConsistencyText(check, texts), head + "Channels: 3\r\nFound: 1\r\n" + breaks[9].said + " hit TC 2.\r\n");
    // The period's ends, where given as clock fields, are written as the errors' times are,
    // whatever form the page shows the period in.
    ConsistencyCheck shown = check;
    shown.start = "05/03/2024 10:00";
    shown.end = "05/03/2024 11:00";
    shown.from = *platform::FromMillis1601(at(10, 0));
    shown.to = *platform::FromMillis1601(at(11, 0));
    shown.errors = {{"TC 2", 2, breaks[10].fault}, {"TC 3", 2, breaks[12].fault}};
    EXPECT_EQ(ConsistencyText(shown, texts),
              "Check\r\nSource: Furnace 2 : Zone A\r\nPeriod: 05/03/2024 10:00 - 05/03/2024 11:00\r\nChannels: 3\r\n"
              "Found: 2\r\n" + breaks[10].said + " hit TC 2.\r\n" + breaks[12].said + " hit TC 3.\r\n");
    // A file out of the recorder's order is listed damaged from the last usable reading, at or past
    // the period's end, with no next start: it is told as out of order, as Print tells it, not as
    // damage "after" the period. Damage inside the period stays damage.
    texts.unplaced = "out of order %1";
    shown.errors = {{"TC 2", 2, {"/d/f.quvo", at(11, 0), HdaFaultKind::Damaged, none}},
                    {"TC 3", 2, {"/d/g.quvo", at(10, 59), HdaFaultKind::Damaged, none}}};
    EXPECT_EQ(ConsistencyText(shown, texts),
              "Check\r\nSource: Furnace 2 : Zone A\r\nPeriod: 05/03/2024 10:00 - 05/03/2024 11:00\r\nChannels: 3\r\n"
              "Found: 2\r\nout of order /d/f.quvo hit TC 2.\r\ndamaged /d/g.quvo after 2024-03-05 10:59:00 hit TC 3.\r\n");
    // What Print would refuse a setpoint for is a problem counted with the channels' findings and
    // listed first under the count; the coverage stays before it. A refusal above "Found: 1", or
    // without any count, read as fewer problems than the log listed.
    const std::vector<std::string> refusals = {"Setpoint 400 passed.", "Setpoint 600 passed."};
    const struct {
        std::vector<std::string> advice;
        std::string coverage;
        std::vector<Fetchwell::TagDataError> errors;
        std::string said;
    } setpoints[] = {
        {refusals, "", {}, "Found: 2\r\nSetpoint 400 passed.\r\nSetpoint 600 passed.\r\n"},
        {{refusals[0]}, "", {{"TC 1", 1, {}}}, "Found: 2\r\nSetpoint 400 passed.\r\nTC 1 - interval\r\n"},
        {{refusals[1]}, "Part of the period.", {},
         "Part of the period.\r\nFound: 1\r\nSetpoint 600 passed.\r\n"},
        {refusals, "Part of the period.", {{"Furnace 2:Zone A.TC 2", 2, breaks[9].fault}, {"TC 4", 2, {}}},
         "Part of the period.\r\nFound: 4\r\nSetpoint 400 passed.\r\nSetpoint 600 passed.\r\n" + breaks[9].said +
             " hit TC 2.\r\nTC 4 - quality\r\n"},
    };
    for (const auto& s : setpoints) {
        check.advice = s.advice;
        check.coverage = s.coverage;
        check.errors = s.errors;
        EXPECT_EQ(ConsistencyText(check, texts), head + "Channels: 3\r\n" + s.said);
    }
    check.advice.clear();
    check.coverage.clear();
    check.errors.clear();
    // An analysis that failed neither counts its channels as checked nor reads as clean, and keeps
    // what it had found, after the reason.
    check.analysisFailed = true;
    check.failure = "history.so is missing.";
    check.errors = {{"TC 1", 1, {}}};
    EXPECT_EQ(ConsistencyText(check, texts), head + "Not analysed.\r\nhistory.so is missing.\r\nFound: 1\r\nTC 1 - interval\r\n");
    check.errors.clear();
    EXPECT_EQ(ConsistencyText(check, texts), head + "Not analysed.\r\nhistory.so is missing.\r\n");
    check.channels = -1;
    EXPECT_EQ(ConsistencyText(check, texts), head + "No channels.\r\nhistory.so is missing.\r\n");
    check.failure.clear();
    EXPECT_EQ(ConsistencyText(check, texts), head + "No channels.\r\n");

    setenv("TZ", "UTC", 1);
    tzset();
    std::tm when{};
    when.tm_year = 124;
    when.tm_mon = 2;
    when.tm_mday = 5;
    when.tm_hour = 10;
    const std::time_t t = timegm(&when);
    EXPECT_EQ(ConsistencyLogName("R1", t), "Calvane R1 data consistency analysis 05_Mar_2024 10_00_00.log");
    EXPECT_EQ(ConsistencyLogName("", t), "Calvane data consistency analysis 05_Mar_2024 10_00_00.log");
    // A report number cannot lead the log out of the chosen folder or break the name.
    EXPECT_EQ(ConsistencyLogName("../a\\b\x01" "c", t),
              "Calvane .._a_b_c data consistency analysis 05_Mar_2024 10_00_00.log");

    const std::string folder = WizardTest::RootFolder() + "/logs";
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/" + ConsistencyLogName("R1", t);
    ASSERT_TRUE(WriteConsistencyLog(path, "TC 1 - ERROR_INTERVAL\r\n"));
    ASSERT_TRUE(WriteConsistencyLog(path, "Roof\r\n"));  // the same second: the second replaces the first
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    EXPECT_EQ(content.str(), "Roof\r\n");
    EXPECT_FALSE(WriteConsistencyLog(folder + "/missing/x.log", "x"));
    // A log that cannot take its place leaves nothing half written beside it.
    const std::string taken = folder + "/taken.log";
    std::filesystem::create_directories(taken + "/inside");
    EXPECT_FALSE(WriteConsistencyLog(taken, "x"));
    EXPECT_FALSE(std::filesystem::exists(taken + ".part"));
}

TEST(DefaultArchive, TheSettingsFileNamesTheDatabase)
{
    WizardTest::App();  // sets the common application-data folder of the tests
    const std::string common = std::getenv("XDG_DATA_HOME");
    const std::string ovlen = common + "/Brauvik/Ovlen";
    std::filesystem::create_directories(ovlen);
    const std::string settings = ovlen + "/OvlenCommonSettings.xml";
    {
        std::ofstream out(settings);
        out << "<Settings><ODBC><DBQ>/srv/archives/plant.olx</DBQ></ODBC></Settings>";
    }
    EXPECT_EQ(FindDefaultArchivePath(), "/srv/archives/plant.olx");
    std::filesystem::remove(settings);
    // Without the settings file (and no registry value) the built-in place.
    EXPECT_EQ(FindDefaultArchivePath(), ovlen + "/ovlen.olx");
}

// An archive another program holds locked is told apart from one that is no archive: the driver
// waits minutes on it, and the engineer is to wait or close that program, not to choose another
// file. Looking does not take the lock from its holder, even one in this process.
TEST(ArchiveLock, ALockedArchiveIsToldApartAndLookingLeavesTheLockAlone)
{
    const std::string path = WizardTest::RootFolder() + "/lock_probe.olx";
    std::filesystem::remove(path);
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "CREATE TABLE Areas(Name TEXT)", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_FALSE(IsArchiveLocked(path));
    EXPECT_EQ(DiagnoseSource(0, path), SourceFault::Unknown);

    // A writer that has not begun to write yet keeps readers going: nothing waits.
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_FALSE(IsArchiveLocked(path));
    ASSERT_EQ(sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);

    ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_TRUE(IsArchiveLocked(path));
    EXPECT_EQ(DiagnoseSource(0, path), SourceFault::Locked);
    // Still held after those looks: a reader of its own sees the lock too.
    sqlite3* reader = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &reader), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(reader, "SELECT count(*) FROM Areas", nullptr, nullptr, nullptr), SQLITE_BUSY);
    sqlite3_close(reader);
    ASSERT_EQ(sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_FALSE(IsArchiveLocked(path));
    EXPECT_EQ(DiagnoseSource(0, path), SourceFault::Unknown);
    sqlite3_close(holder);

    // No database, or none there: nothing is locked.
    EXPECT_FALSE(IsArchiveLocked(WizardTest::RootFolder() + "/no_such.olx"));
    std::filesystem::remove(path);
}
