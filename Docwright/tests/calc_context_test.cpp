// The creator's context over the data engine: connections, pre-reads, corrected reads and the
// per-thermocouple statistics, on data served by the scripted history plug-in.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Docwright/SurveyCalc.h"
#include "survey_fixture.h"
#include "tolerance.h"

namespace {

using docwright_test::At;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using Fetchwell::DataValue;
using Fetchwell::TagValueList;
using VeskReportDef = ReportTessel::VeskReportDef;

using CalcContextTest = docwright_test::SurveyTest;

// Strips times and statuses so that a list can be compared with == for both count and order; exact
// equality suits the callers because their readings are whole numbers that no correction touches.
std::vector<double> Values(const std::vector<DataValue>& readings)
{
    std::vector<double> values;
    for (const DataValue& reading : readings) values.push_back(reading.Value);
    return values;
}

// DataSourceType picks the prefix and the definition's source: 0 gives DS1, 1 gives DS2, followed
// by instrument, colon, group, dot and channel. A type outside these two yields a fixed text in
// place of a tag, not an error code, so callers have to recognise it themselves.
TEST_F(CalcContextTest, TagNamesAndReadNames)
{
    def.DataSource2.InstrumentName = "Line 2";
    def.DataSource2.GroupName = "G";
    VeskReportDef::Thermocouple tc;
    tc.Channel = "CH7";
    EXPECT_EQ(Docwright::TcTagName(def, tc), "DS1.Oven:Zone A.CH7");
    tc.DataSourceType = 1;
    EXPECT_EQ(Docwright::TcTagName(def, tc), "DS2.Line 2:G.CH7");
    tc.DataSourceType = 2;
    EXPECT_EQ(Docwright::TcTagName(def, tc), "Invalid Data Source");

    // Only a leading data source prefix is removed. A bare "DS1" has nothing after it and comes
    // back whole, and so does a name whose first dot follows something other than a prefix, so
    // cutting at the first dot would be wrong.
    EXPECT_EQ(Docwright::ReadName("DS1.Oven:Zone A.CH7"), "Oven:Zone A.CH7");
    EXPECT_EQ(Docwright::ReadName("DS1"), "DS1");
    EXPECT_EQ(Docwright::ReadName("Oven:Zone A.CH7"), "Oven:Zone A.CH7");
}

TEST_F(CalcContextTest, OnlyTheDataSourcesInUseAreOpenedAndEachTagIsPreReadOnce)
{
    // The second source is set up completely although no thermocouple refers to it, so a missing
    // DS2 connection below can only come from its not being in use.
    def.DataSource2.SourceType = SOURCE_TYPE_QUVO;
    def.DataSource2.CustomArchive = scriptPath_;
    const std::string t1 = AddTc(0);
    AddTc(1, VeskReportDef::Thermocouple::TYPE_CONTROL);
    def.TcList.push_back(def.TcList.front());  // a second entry on the first tag
    // Marks the copy, which otherwise equals the first entry, so that the lookup below can tell
    // which of the two was kept.
    def.TcList.back().SequenceNumber = 7;
    Series(t1, At(10, 0), 60, {1.0});
    // AddTc numbers channels one above its argument, so AddTc(1) made the control thermocouple T2.
    Series("DS1.Oven:Zone A.T2", At(10, 0), 60, {2.0});
    ASSERT_EQ(Prepare(), Docwright::CALC_OK);

    EXPECT_NE(context.FindConnection(t1), nullptr);
    EXPECT_EQ(context.FindConnection("DS2.Oven:Zone A.T1"), nullptr);
    // The prefix has to be complete: one without a digit and one with the wrong letters both find
    // nothing, even though the rest of the name is valid.
    EXPECT_EQ(context.FindConnection("DS.Oven:Zone A.T1"), nullptr);
    EXPECT_EQ(context.FindConnection("XS1.Oven:Zone A.T1"), nullptr);
    // Three entries in TcList share two tag names, so two tags are held.
    EXPECT_EQ(context.TcTags().size(), 2u);
    ASSERT_NE(context.FindTcTag(t1), nullptr);
    EXPECT_EQ(context.FindTcTag(t1)->Thermocouple->SequenceNumber, 0);  // the first entry stays
    EXPECT_TRUE(context.IsControlTc("DS1.Oven:Zone A.T2"));
    EXPECT_FALSE(context.IsControlTc(t1));
}

TEST_F(CalcContextTest, ThermocoupleWithoutDataSourceEndsPrepareWithOne)
{
    const std::string t1 = AddTc(0);
    // Type 2 is neither of the two sources, so this thermocouple has no tag to read, and one such
    // entry fails the whole Prepare even though T1 is readable.
    AddTc(1, VeskReportDef::Thermocouple::TYPE_NORMAL, 2);
    Series(t1, At(10, 0), 60, {1.0});
    // A marker text: Prepare fails here without writing an error text of its own, so a caller may
    // still see the one left from earlier.
    context.SetErrorText("before");
    EXPECT_EQ(Prepare(), Docwright::CALC_FAILED);
    EXPECT_EQ(context.ErrorText(), "before");
    EXPECT_EQ(context.Prepare(nullptr), Docwright::CALC_BAD_ARGUMENT);
}

TEST_F(CalcContextTest, RefusedPreReadNamesTheTagAndPassesTheEnginesCode)
{
    const std::string t1 = AddTc(0);
    Refuse(t1);
    EXPECT_EQ(Prepare(), Docwright::CALC_FAILED);
    // The pre-read message carries the name as the engine reads it, without "DS1.", whereas the
    // crossing and value-change messages in the tests below name the tag in full.
    EXPECT_THAT(context.ErrorText(), StartsWith("Cannot get values for tag \"Oven:Zone A.T1\" on the time interval from "));
}

// A share that does not answer, at Connect or only once the readings are read after it: the folder
// and the cause are named, not "Cannot get values for tag ...".
TEST_F(CalcContextTest, AHistoryFolderThatDidNotAnswerIsNamedWithTheCause)
{
    const std::string t1 = AddTc(0);
    Series(t1, At(10, 0), 60, {1.0});
    // Each pass starts again from this script, so the second holds only its own failing line and
    // not the connect failure of the first as well.
    const std::string before = script_;
    for (const char* when : {"connect", "read"}) {
        SCOPED_TRACE(when);
        script_ = before + when + " " + std::to_string(HDA_FOLDER_NO_ANSWER) + "\n";
        EXPECT_NE(Prepare(), Docwright::CALC_OK);
        const Docwright::CalcFailure failure = context.Failure();
        EXPECT_EQ(failure.What, Docwright::CalcFailure::FOLDER_NO_ANSWER);
        EXPECT_EQ(failure.Folder, def.DataSource1.CustomArchive);
        // The text is the lexicon's (here without one: its key), naming the folder and the cause.
        EXPECT_EQ(context.ErrorText(), "$Error.HistoryFolderNoAnswer");
    }
}

// Three energy tags cover the outcomes: E1 can be read, E2 is refused and E3 lies on a source
// without a connection. Unlike a thermocouple's, their failures leave Prepare at CALC_OK, and a
// caller has to ask IsEnergyTagCached which of them can be used.
TEST_F(CalcContextTest, EnergyTagsArePreReadOnlyForTheEnergyTrendAndNeverStopPrepare)
{
    const std::string t1 = AddTc(0);
    Series(t1, At(10, 0), 60, {1.0});
    Series("DS1.Meter:Power.E1", At(10, 0), 60, {5.0});
    Refuse("DS1.Meter:Power.E2");
    def.EnergyTrendList = {"DS1.Meter:Power.E1", "DS1.Meter:Power.E2", "DS2.Meter:Power.E3"};
    ASSERT_EQ(Prepare(), Docwright::CALC_OK);
    EXPECT_FALSE(context.IsEnergyTagCached("DS1.Meter:Power.E1"));

    // Bit 0x10 of the content asks for the energy trend; the same list was ignored on the first
    // Prepare because the bit was clear.
    def.ReportContent = 0x10;
    ASSERT_EQ(Prepare(), Docwright::CALC_OK);
    EXPECT_TRUE(context.IsEnergyTagCached("DS1.Meter:Power.E1"));
    EXPECT_FALSE(context.IsEnergyTagCached("DS1.Meter:Power.E2"));
    EXPECT_FALSE(context.IsEnergyTagCached("DS2.Meter:Power.E3"));
    std::vector<TagValueList> lists;
    const std::vector<std::string> energy{"DS1.Meter:Power.E1"};
    const std::int64_t from = docwright_test::Ms(At(10, 0));
    const std::int64_t to = docwright_test::Ms(At(11, 0));
    ASSERT_EQ(context.ReadTagValues(&lists, &energy, from, to, -1), Docwright::CALC_OK);
    EXPECT_EQ(Values(lists[0].Values), std::vector<double>{5.0});
}

TEST_F(CalcContextTest, ArchiveDatabaseSourcePassesItsPathOnlyWhenToldTo)
{
    def.DataSource1.SourceType = SOURCE_TYPE_OVLEN;
    const std::string t1 = AddTc(0);
    AddSetpoint(0, 100.0, -5.0, 5.0, 1);
    // One reading a minute from 10:00 to 11:59, all exactly on the setpoint, so whenever the data
    // is read at all a crossing is found.
    Series(t1, At(10, 0), 60, std::vector<double>(120, 100.0));
    // Without the path the plug-in reads nothing, so no thermocouple ever crosses.
    EXPECT_EQ(Prepare(), Docwright::CALC_FAILED);
    // The failure comes from the search for the crossing and not from the read: an empty read is
    // no error in itself, so a missing path shows up only at this later step.
    EXPECT_EQ(context.ErrorText(), "Cannot get cross time for tag " + t1);
    def.DataSource1.UseCustomArchive = 1;
    EXPECT_EQ(Prepare(), Docwright::CALC_OK);
}

// The two corrections add up: 0.5 for the thermocouple and -0.2 for the instrument turn 100.0 into
// 100.3. They need a survey thermocouple and the setpoint of the entry; a control thermocouple,
// another setpoint or setpoint -1 gives the reading as recorded.
TEST_F(CalcContextTest, CorrectionsApplyToSurveyThermocouplesAtTheirSetpointOnly)
{
    def.UseTcCorrection = 1;
    def.UseInstrumentCorrection = 1;
    const std::string survey = AddTc(3);
    const std::string control = AddTc(4, VeskReportDef::Thermocouple::TYPE_CONTROL);
    // The control thermocouple gets the same entries as the survey one, so its unchanged readings
    // are due to its type and not to a missing entry.
    for (int tc : {3, 4}) {
        def.TcCorrectionList.push_back({1, tc, 0.5});
        def.InstrumentCorrectionList.push_back({1, tc, -0.2});
    }
    // Were entries summed, the first reading would be 109.3; were the last one to win, 108.8.
    def.TcCorrectionList.push_back({1, 3, 9.0});  // only the first matching entry counts
    Series(survey, At(10, 0), 60, {100.0, 101.0});
    Series(control, At(10, 0), 60, {200.0, 201.0});
    ASSERT_EQ(Prepare(), Docwright::CALC_OK);

    const std::int64_t from = docwright_test::Ms(At(10, 0));
    const std::int64_t to = docwright_test::Ms(At(11, 0));
    struct Case {
        std::string tag;
        int setpoint;
        double first;
    } const cases[] = {
        {survey, 1, 100.3}, {survey, 2, 100.0}, {survey, -1, 100.0}, {control, 1, 200.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag + " at setpoint " + std::to_string(c.setpoint));
        std::vector<TagValueList> lists;
        const std::vector<std::string> tags{c.tag};
        ASSERT_EQ(context.ReadTagValues(&lists, &tags, from, to, c.setpoint), Docwright::CALC_OK);
        ASSERT_EQ(lists.size(), 1u);
        EXPECT_EQ(lists[0].Name, c.tag);
        ASSERT_EQ(lists[0].Values.size(), 2u);
        EXPECT_CLOSE(lists[0].Values[0].Value, c.first);
        // The second reading is shifted by the same amount as the first, so the correction is a
        // constant offset for the whole list.
        EXPECT_CLOSE(lists[0].Values[1].Value, c.first + 1.0);
    }

    // With flags: a clear flag reads the survey thermocouple as recorded.
    std::vector<TagValueList> lists;
    // Flags match tags by position, and a tag may be listed twice: each occurrence gets its own
    // list, here one corrected and one not. A set flag does not make a control thermocouple
    // correctable.
    const std::vector<std::string> tags{survey, survey, control};
    const std::vector<bool> flags{true, false, true};
    ASSERT_EQ(context.ReadTagValuesWithFlags(&lists, &tags, &flags, from, to, 1), Docwright::CALC_OK);
    ASSERT_EQ(lists.size(), 3u);
    EXPECT_CLOSE(lists[0].Values[0].Value, 100.3);
    EXPECT_CLOSE(lists[1].Values[0].Value, 100.0);
    EXPECT_CLOSE(lists[2].Values[0].Value, 200.0);

    // No Prepare follows this change, yet the answer drops from 0.3 to 0.5's single part: the
    // switches are taken from the live definition at each call, so changing it after Prepare
    // changes later results.
    def.UseInstrumentCorrection = 0;
    EXPECT_CLOSE(context.GetCorrection(survey, 1), 0.5);
}

TEST_F(CalcContextTest, ReadFailingOnTheThirdOfFourTagsLeavesTwoListsAndTheEnginesCode)
{
    // The braces evaluate from left to right, so the thermocouples are added in the order of their
    // tags.
    std::vector<std::string> tags{AddTc(0), AddTc(1), "DS1.Oven:Zone A.T9", AddTc(3)};
    for (const std::string& tag : tags) Series(tag, At(10, 0), 60, {50.0});
    ASSERT_EQ(Prepare(), Docwright::CALC_OK);  // T9 belongs to no thermocouple, so it was never pre-read

    std::vector<TagValueList> lists;
    const std::int64_t from = docwright_test::Ms(At(10, 0));
    const std::int64_t to = docwright_test::Ms(At(11, 0));
    // A read stops at the first tag that fails, and the lists already filled stay with the caller,
    // so their count tells which tag it was. The engine's own code is returned here, while a tag
    // without a connection, below, gives CALC_FAILED.
    EXPECT_EQ(context.ReadTagValues(&lists, &tags, from, to, 0), Fetchwell::FETCHWELL_REQUEST_FAILED);
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(lists[0].Name, tags[0]);
    EXPECT_EQ(lists[1].Name, tags[1]);

    tags[2] = "DS2.Oven:Zone A.T1";  // no connection for DS2
    lists.clear();
    EXPECT_EQ(context.ReadTagValues(&lists, &tags, from, to, 0), Docwright::CALC_FAILED);
    EXPECT_EQ(lists.size(), 2u);
}

// Statuses 0 and 16 are kept, 4 and 128 dropped. Both ends of a window count by whole seconds: a
// start of 10:00:01.900 still takes in the reading at 10:00:01.700, an end of 12:00:00.000 the one
// at 12:00:00.900, and the reading at 10:00:00 falls before the start. That leaves 2.0, 5.0 and
// 6.0.
TEST_F(CalcContextTest, PluginKeepsGoodStatusesAndComparesWholeSeconds)
{
    const std::string tag = AddTc(0);
    Sample(tag, At(10, 0, 0), 1.0, 0);
    Sample(tag, At(10, 0, 1, 700), 2.0, 16);
    Sample(tag, At(10, 0, 2), 3.0, 4);    // a bad status: dropped when pre-reading
    Sample(tag, At(10, 0, 3), 4.0, 128);  // likewise
    Sample(tag, At(10, 0, 4), 5.0, 0);
    Sample(tag, At(12, 0, 0, 900), 6.0, 0);  // within the report end's second
    ASSERT_EQ(Prepare(), Docwright::CALC_OK);

    std::vector<TagValueList> lists;
    const std::vector<std::string> tags{tag};
    const std::int64_t from = docwright_test::Ms(At(10, 0, 1, 900));  // the same second as 10:00:01.700
    const std::int64_t to = docwright_test::Ms(At(12, 0, 0));
    ASSERT_EQ(context.ReadTagValues(&lists, &tags, from, to, -1), Docwright::CALC_OK);
    EXPECT_EQ(Values(lists[0].Values), (std::vector<double>{2.0, 5.0, 6.0}));
}

// Survey thermocouples T1 .. T3 and control C4 with the readings of the statistics cases.
class StatisticsTest : public docwright_test::SurveyTest {
protected:
    // Prepare comes last because it pre-reads the series, so the thermocouples and their readings
    // have to be in place by then. Only T1 has a correction, and only at setpoint 1, which lets
    // the tests tell corrected results from recorded ones.
    void SetUp() override
    {
        SurveyTest::SetUp();
        def.UseTcCorrection = 1;
        def.TcCorrectionList.push_back({1, 0, 0.5});
        tags = {AddTc(0), AddTc(1), AddTc(2), AddTc(3, VeskReportDef::Thermocouple::TYPE_CONTROL)};
        Series(tags[0], At(10, 0), 60, {20.0, 19.5, 19.5, 21.0});
        Series(tags[1], At(10, 0), 60, {90.0, 95.0, 100.0, 105.0, 105.01});
        Series(tags[2], At(10, 0), 60, {80.0, 95.0, 99.0});
        Series(tags[3], At(10, 0), 60, {1.0});
        ASSERT_EQ(Prepare(), Docwright::CALC_OK);
    }

    std::vector<std::string> tags;
    const std::int64_t from = docwright_test::Ms(At(10, 0));
    const std::int64_t to = docwright_test::Ms(At(11, 0));
};

// T1's readings 20.0, 19.5, 19.5, 21.0 become 20.5, 20.0, 20.0, 21.5 with the 0.5 correction.
// Against the setpoint of 20.0 the lowest deviates by 0.0 and the highest by 1.5.
TEST_F(StatisticsTest, DeviationsOfCorrectedReadings)
{
    std::vector<Fetchwell::DeviationInfo> records;
    const std::vector<std::string> one{tags[0]};
    ASSERT_EQ(context.ComputeDeviations(&records, one, from, to, 20.0, 1, false), Docwright::CALC_OK);
    ASSERT_EQ(records.size(), 1u);
    const Fetchwell::DeviationInfo& r = records[0];
    EXPECT_EQ(r.Tag, tags[0]);
    EXPECT_EQ(r.TcNumber, 0);
    EXPECT_CLOSE(r.MinValue, 20.0);
    EXPECT_EQ(r.MinTime, docwright_test::Ms(At(10, 1)));  // the first of the two equal lowest readings
    EXPECT_CLOSE(r.MinDeviation, 0.0);
    EXPECT_CLOSE(r.MaxValue, 21.5);
    EXPECT_EQ(r.MaxTime, docwright_test::Ms(At(10, 3)));
    EXPECT_CLOSE(r.MaxDeviation, 1.5);

    records.clear();
    ASSERT_EQ(context.ComputeDeviations(&records, tags, from, to, 20.0, 1, false), Docwright::CALC_OK);
    // The last argument decides whether control thermocouples get a record: without it C4 is
    // skipped, so records cannot be matched to the tags by position in general.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[2].Tag, tags[2]);
    records.clear();
    ASSERT_EQ(context.ComputeDeviations(&records, tags, from, to, 20.0, 1, true), Docwright::CALC_OK);
    EXPECT_EQ(records.size(), 4u);

    // A window without readings gives a record of zeros.
    records.clear();
    const std::int64_t late = docwright_test::Ms(At(11, 30));
    const std::int64_t later = docwright_test::Ms(At(11, 40));
    ASSERT_EQ(context.ComputeDeviations(&records, one, late, later, 20.0, 1, false), Docwright::CALC_OK);
    // Callers cannot tell an empty window by the return code, which is still CALC_OK; the zero
    // times are what marks such a record.
    EXPECT_EQ(records[0].MinValue, 0.0);
    EXPECT_EQ(records[0].MaxTime, 0);
}

// With true the search finds the first reading inside the band, with false the first outside it.
// Both limits belong to the band: 95.0 at 10:01 already enters, and from 10:02 on 105.0 is still
// inside, so 105.01 at 10:04 is the first to leave.
TEST_F(StatisticsTest, BandEntryAndLeave)
{
    std::int64_t time = 0;
    ASSERT_EQ(context.FindBandEntry(&time, tags[1], 0, true, from, to, 95.0, 105.0), Docwright::CALC_OK);
    EXPECT_EQ(time, docwright_test::Ms(At(10, 1)));
    const std::int64_t fromHundred = docwright_test::Ms(At(10, 2));
    ASSERT_EQ(context.FindBandEntry(&time, tags[1], 0, false, fromHundred, to, 95.0, 105.0), Docwright::CALC_OK);
    EXPECT_EQ(time, docwright_test::Ms(At(10, 4)));
    // A marker time: when no reading qualifies the output keeps its old value, so the return code
    // has to be checked before the time is used.
    time = docwright_test::Ms(At(9, 9));
    EXPECT_EQ(context.FindBandEntry(&time, tags[1], 0, true, from, to, 200.0, 300.0), Docwright::CALC_NO_DATA);
    EXPECT_EQ(time, docwright_test::Ms(At(9, 9)));
    EXPECT_EQ(context.FindBandEntry(&time, "DS2.X:Y.Z", 0, true, from, to, 95.0, 105.0), Docwright::CALC_NO_DATA);
}

TEST_F(StatisticsTest, ValueChangeOverTheWindow)
{
    double change = -1.0;
    ASSERT_EQ(context.GetValueChange(&change, tags[2], from, to), Docwright::CALC_OK);
    EXPECT_CLOSE(change, 19.0);
    // A window of a single second holds one reading, which is both first and last, so the change
    // is 0.0.
    const std::int64_t second = docwright_test::Ms(At(10, 1));
    ASSERT_EQ(context.GetValueChange(&change, tags[2], second, second), Docwright::CALC_OK);
    EXPECT_CLOSE(change, 0.0);
    // Preset to something other than 0.0 to show that an empty window writes a zero and counts as
    // success, unlike a tag that cannot be read, which leaves the output alone.
    change = 5.0;
    const std::int64_t late = docwright_test::Ms(At(11, 30));
    ASSERT_EQ(context.GetValueChange(&change, tags[2], late, late), Docwright::CALC_OK);
    EXPECT_CLOSE(change, 0.0);

    // Uncorrected: T1 changes by 1.0 whatever its correction.
    ASSERT_EQ(context.GetValueChange(&change, tags[0], from, to), Docwright::CALC_OK);
    // The change is the last reading minus the first, 21.0 - 20.0; highest minus lowest would give
    // 1.5. A constant correction cancels out in the difference.
    EXPECT_CLOSE(change, 1.0);

    change = 7.0;
    EXPECT_EQ(context.GetValueChange(&change, "DS2.X:Y.Z", from, to), Docwright::CALC_NO_DATA);
    EXPECT_EQ(change, 7.0);
    EXPECT_EQ(context.GetValueChange(&change, "DS1.Oven:Zone A.T9", from, to), Docwright::CALC_NO_DATA);
    EXPECT_EQ(context.ErrorText(), "Cannot get tag values for tag \"DS1.Oven:Zone A.T9\", rc = 1");
}

// The setpoint argument selects the correction: T1's lowest reading 19.5 becomes 20.0 at setpoint
// 1, and of the equal readings at 10:01 and 10:02 the earlier one is reported.
TEST_F(StatisticsTest, MinimumAndMaximumKeepTheEarliestOfEqualReadings)
{
    DataValue value;
    ASSERT_EQ(context.FindMinimum(&value, tags[0], 1, from, to), Docwright::CALC_OK);
    EXPECT_CLOSE(value.Value, 20.0);
    EXPECT_EQ(value.Time, At(10, 1));
    ASSERT_EQ(context.FindMaximum(&value, tags[1], 0, from, to), Docwright::CALC_OK);
    EXPECT_CLOSE(value.Value, 105.01);
    EXPECT_EQ(value.Time, At(10, 4));
    // A tag without a connection and one that was never pre-read both end in CALC_NO_DATA, so the
    // code alone does not tell them apart.
    EXPECT_EQ(context.FindMaximum(&value, "DS2.X:Y.Z", 0, from, to), Docwright::CALC_NO_DATA);
    EXPECT_EQ(context.FindMinimum(&value, "DS1.Oven:Zone A.T9", 0, from, to), Docwright::CALC_NO_DATA);
}

TEST(CalcHelpers, ChooseAsTheBuildersExpect)
{
    const int one = 1;
    const int two = 2;
    EXPECT_EQ(Docwright::MaxInt(&one, &two), 2);
    const std::int64_t big = 1LL << 40;
    const std::int64_t small = -3;
    EXPECT_EQ(Docwright::MinInt64(&big, &small), -3);
    const unsigned a = 7;
    const unsigned b = 4;
    const unsigned c = 5;
    EXPECT_EQ(Docwright::MinUnsigned(&a, &b), 4u);
    EXPECT_EQ(Docwright::MinOf3(&a, &b, &c), 4u);
    const double low = 0.0;
    const double high = 5.0;
    // One value above the range, one below and one inside, which has to come back unchanged.
    struct {
        double value;
        double clamped;
    } const clamps[] = {{7.0, 5.0}, {-1.0, 0.0}, {3.0, 3.0}};
    for (const auto& clamp : clamps) EXPECT_EQ(Docwright::ClampDouble(&clamp.value, &low, &high), clamp.clamped);
    // On equal arguments the second is the answer: -0.0 and 0.0 tell which.
    const double zero = 0.0;
    const double negativeZero = -0.0;
    // The two zeros compare equal, so a plain equality check would pass whichever argument came
    // back; only the sign bit shows it.
    EXPECT_TRUE(std::signbit(Docwright::MinDouble(&zero, &negativeZero)));
    EXPECT_FALSE(std::signbit(Docwright::MaxDouble(&negativeZero, &zero)));
}

}  // namespace
