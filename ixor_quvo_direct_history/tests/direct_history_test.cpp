// The direct history plug-in over a writer-made folder: tag selection, values and their cache,
// batches, instrument information, availability and data analysis.
#include "IxorQuvoDirectHda.h"
#include "quvo_folder.h"

#include "platform/systemtime.h"

#include <gtest/gtest.h>

#include <memory>

using namespace QuvoDirect;
using namespace quvotest;

namespace {

const bool gFolders = [] {
    CDuskelcapiWrapper::SetLibraryFolder(VESK_BIN_DIR);
    return true;
}();

constexpr int kHour = 3600;

SYSTEMTIME Day(int hour, int minute = 0, int second = 0)
{
    return At(2024, 3, 5, hour, minute, second);
}

// Samples every second from `first` (history time of 5 March 2024) for `count` samples.
GroupSpec Spec(std::uint32_t instrument, std::uint32_t group, int firstHour, int count)
{
    GroupSpec spec;
    spec.instrument = instrument;
    spec.group = group;
    spec.startTicks = TicksAfterNewYear(spec, Day(firstHour)) - spec.interval;
    spec.samplesPerFile = count;
    return spec;
}

class DirectHistory : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder_ = new ScratchFolder();
        main_ = new GroupSpec(Spec(3, 1, 8, 4 * kHour + 1));
        main_->points = {{1, u"TC 1"}, {5, u""}, {12, u"TC 4"}};
        main_->status = [](int k, std::size_t p) -> std::uint8_t {
            if (p != 2) {
                return 0;
            }
            return k % 10 == 3 ? 16 : k % 10 == 7 ? 1 : 0;
        };
        main_->batches = {{100, 0, u"Lot A"}, {150, 2, u"Soak"}, {200, 1, u""}, {250, 1, u""}, {300, 0, u"Lot B"}};
        WriteGroup(folder_->Path(), *main_);

        GroupSpec kiln = Spec(3, 2, 8, 2 * kHour + 1);
        kiln.groupName = u"Kiln";
        kiln.points = {{12, u"TC 4"}};
        kiln.value = [](int k, std::size_t) { return 500.0 + k; };
        WriteGroup(folder_->Path(), kiln);

        GroupSpec other = Spec(4, 1, 9, 3 * kHour + 1);
        other.instrumentName = u"Furnace 3";
        other.points = {{12, u"TC 4"}};
        other.value = [](int k, std::size_t) { return 900.0 + k; };
        WriteGroup(folder_->Path(), other);

        // Half-second samples, to show that values are asked for in whole seconds.
        GroupSpec halves = Spec(8, 1, 10, 40);
        halves.instrumentName = u"Halves";
        halves.interval = 5;
        halves.startTicks = TicksAfterNewYear(halves, Day(10)) - halves.interval;
        halves.value = [](int k, std::size_t) { return 0.5 * k; };
        WriteGroup(folder_->Path(), halves);

        // Mean spacings of 1000, 1001 and 1002 ms: 100 gaps of one second, none, one or two of
        // them 100 ms longer.
        for (int i = 0; i < 3; ++i) {
            GroupSpec spaced = Spec(5 + static_cast<std::uint32_t>(i), 1, 8, 101);
            spaced.instrumentName = u"Spaced";
            spaced.intervalBefore = [i](int k) -> std::uint64_t { return k >= 1 && k <= i ? 11 : 10; };
            WriteGroup(folder_->Path(), spaced);
        }
    }
    static void TearDownTestSuite()
    {
        delete main_;
        delete folder_;
    }

    void SetUp() override
    {
        ASSERT_TRUE(gFolders);
        hda_ = std::make_unique<IxorQuvoDirectHda>();
        ASSERT_EQ(hda_->Connect(("T=1;P=" + folder_->Path() + ";").c_str()), 0);
    }

    std::vector<HdaClient::DataValue> Values(const std::string& tag, const SYSTEMTIME& from, const SYSTEMTIME& to)
    {
        std::vector<HdaClient::DataValue> values;
        EXPECT_EQ(hda_->GetTagValues(tag, &from, &to, &values), 0) << tag;
        return values;
    }

    static ScratchFolder* folder_;
    static GroupSpec* main_;
    std::unique_ptr<IxorQuvoDirectHda> hda_;
};

ScratchFolder* DirectHistory::folder_ = nullptr;
GroupSpec* DirectHistory::main_ = nullptr;

const std::string kTag = "Furnace 2(3):Group(1):TC 4(12)";

}  // namespace

TEST_F(DirectHistory, ATagSelectsInstrumentGroupAndPointByTheirNumbers)
{
    const SYSTEMTIME from = Day(10);
    const SYSTEMTIME to = Day(11);
    ASSERT_EQ(hda_->PrecacheTagValues(kTag, &from, &to), 0);
    // Asked for more than was pre-read: only what the pre-read period holds.
    const SYSTEMTIME wideFrom = Day(9);
    const SYSTEMTIME wideTo = Day(12);
    EXPECT_EQ(hda_->PrecacheTagValues(kTag, &wideFrom, &wideTo), 0);
    const auto values = Values(kTag, wideFrom, wideTo);

    std::vector<HdaClient::DataValue> expected;
    for (int k = 2 * kHour; k <= 3 * kHour; ++k) {
        if (k % 10 == 7) {
            continue;  // status 1 is dropped; status 16 (k % 10 == 3) is kept
        }
        expected.push_back({Day(8, 0, 0), main_->value(k, 2)});
        const auto t = platform::FromMillis1601(platform::ToMillis1601(Day(8)) + std::int64_t{k} * 1000);
        expected.back().Time = *t;
    }
    ASSERT_EQ(values.size(), expected.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        EXPECT_EQ(values[i].Time, expected[i].Time) << i;
        EXPECT_EQ(values[i].Value, expected[i].Value) << i;
    }
    EXPECT_EQ(values.front().Time, Day(10));
    EXPECT_EQ(values.back().Time, Day(11));
}

TEST_F(DirectHistory, OtherTagsOfTheGroupKeepTheirOwnPeriodsAndPoints)
{
    const SYSTEMTIME from = Day(10);
    const SYSTEMTIME to = Day(11);
    const SYSTEMTIME laterFrom = Day(10, 30, 0);
    const SYSTEMTIME laterTo = Day(12);
    ASSERT_EQ(hda_->PrecacheTagValues("Furnace 2(3):Group(1):TC 1(1)", &from, &to), 0);
    ASSERT_EQ(hda_->PrecacheTagValues("Furnace 2(3):Group(1):Point(5)", &from, &to), 0);
    ASSERT_EQ(hda_->PrecacheTagValues(kTag, &laterFrom, &laterTo), 0);
    ASSERT_EQ(hda_->PrecacheTagValues("Furnace 2(3):Kiln(2):TC 4(12)", &from, &to), 0);

    const auto tc1 = Values("Furnace 2(3):Group(1):TC 1(1)", Day(0), Day(23));
    const auto tc5 = Values("Furnace 2(3):Group(1):Point(5)", Day(0), Day(23));
    const auto tc12 = Values(kTag, Day(0), Day(23));
    const auto kiln = Values("Furnace 2(3):Kiln(2):TC 4(12)", Day(0), Day(23));
    ASSERT_EQ(tc1.size(), static_cast<std::size_t>(kHour + 1));
    ASSERT_EQ(tc5.size(), tc1.size());
    ASSERT_EQ(kiln.size(), 1U);  // the kiln's history ends at 10:00
    EXPECT_EQ(tc1.front().Value, main_->value(2 * kHour, 0));
    EXPECT_EQ(tc5.back().Value, main_->value(3 * kHour, 1));
    EXPECT_EQ(kiln.front().Value, 500.0 + 2 * kHour);
    EXPECT_EQ(kiln.front().Time, Day(10));
    EXPECT_EQ(tc12.front().Time, laterFrom);
    EXPECT_EQ(tc12.back().Time, laterTo);

    // Half-open edges: a period between two samples takes neither neighbour outside it.
    SYSTEMTIME between = Day(10, 0, 0);
    between.wMilliseconds = 500;
    SYSTEMTIME betweenEnd = Day(10, 0, 5);
    betweenEnd.wMilliseconds = 500;
    ASSERT_EQ(hda_->PrecacheTagValues("Furnace 3(4):Group(1):TC 4(12)", &between, &betweenEnd), 0);
    const auto edge = Values("Furnace 3(4):Group(1):TC 4(12)", Day(0), Day(23));
    ASSERT_EQ(edge.size(), 5U);
    EXPECT_EQ(edge.front().Time, Day(10, 0, 1));
    EXPECT_EQ(edge.back().Time, Day(10, 0, 5));
    EXPECT_EQ(edge.front().Value, 900.0 + kHour + 1);
}

TEST_F(DirectHistory, ValuesAreAskedForInWholeSeconds)
{
    const std::string tag = "Halves(8):Group(1):TC 1(1)";
    SYSTEMTIME to = Day(10, 0, 5);
    to.wMilliseconds = 500;
    const SYSTEMTIME from = Day(10);
    ASSERT_EQ(hda_->PrecacheTagValues(tag, &from, &to), 0);
    std::vector<HdaClient::DataValue> values;
    const SYSTEMTIME askFrom = Day(10, 0, 1);
    const SYSTEMTIME askTo = Day(10, 0, 5);  // 10:00:05.5 lies in the same second: returned
    ASSERT_EQ(hda_->GetTagValues(tag, &askFrom, &askTo, &values), 0);
    ASSERT_EQ(values.size(), 10U);  // 01.0, 01.5 ... 05.0, 05.5
    EXPECT_EQ(values.front().Time, Day(10, 0, 1));
    EXPECT_EQ(values.front().Value, 1.0);
    EXPECT_EQ(values.back().Time.wSecond, 5);
    EXPECT_EQ(values.back().Time.wMilliseconds, 500);
    EXPECT_EQ(values.back().Value, 5.5);
}

TEST_F(DirectHistory, TagPathsThatCannotBeReadGiveTheirCodes)
{
    struct Case {
        const char* tag;
        int code;
    };
    const Case cases[] = {
        {"Furnace 2(3)", 2},                      // the instrument alone
        {"Furnace 2(3):Group(1)", 2},             // no point
        {"Furnace 2:Group(1):TC 4(12)", 2},       // no number for the instrument
        {"Furnace 9(99):Group(1):TC 4(12)", 8},   // an instrument the folder does not hold: no group
        {"Furnace 2(3):Group(9):TC 4(12)", 8},    // a group that cannot be opened
        {"Furnace 2(3):Group(1):TC(12).PV", 3},   // four components
        {"Furnace 2(3):Group(1):TC 4", 3},        // no number for the point
        {"Furnace 2(3):Group(1):TC(77)", 3},      // a point the group does not have
    };
    const SYSTEMTIME from = Day(10);
    const SYSTEMTIME to = Day(11);
    for (const Case& c : cases) {
        EXPECT_EQ(hda_->PrecacheTagValues(c.tag, &from, &to), c.code) << c.tag;
        std::vector<HdaClient::DataValue> values;
        EXPECT_EQ(hda_->GetTagValues(c.tag, &from, &to, &values), HDA_TAG_NOT_PRECACHED) << c.tag;
    }
    // A period before the history begins reads fine but empty; one after it gives 2.
    const SYSTEMTIME early = Day(1);
    const SYSTEMTIME earlyEnd = Day(2);
    EXPECT_EQ(hda_->PrecacheTagValues("Furnace 3(4):Group(1):TC 4(12)", &early, &earlyEnd), 2);
}

TEST_F(DirectHistory, NumbersTheLibraryCannotTakeNameNothingTheFolderHolds)
{
    // The library takes an instrument in 24 bits, a group in one byte and a point as a 32-bit
    // number. Each tag below, cut down to those widths, is instrument 3, group 1, point 12 (all
    // held): it must read nothing, with the code of a number the folder does not hold.
    struct Case {
        const char* tag;
        int code;
    };
    const Case cases[] = {
        {"F(3):G(1):TC(4294967308)", 3},   // 2^32 + 12: a point the group does not have
        {"F(3):G(1):TC(-4294967284)", 3},
        {"F(3):G(257):TC(12)", 8},         // 256 + 1: a group that cannot be opened
        {"F(3):G(-255):TC(12)", 8},
        {"F(3):G(4294967297):TC(12)", 8},
        {"F(16777219):G(1):TC(12)", 8},    // 2^24 + 3: an instrument without that group
        {"F(4294967299):G(1):TC(12)", 8},
        {"F(-16777213):G(1):TC(12)", 8},
        {"F(16777219):Group:TC(12)", 3},   // nothing opened: no group information
        {"F(16777219):G(1)", 2},           // no point
        {"F(99):G(1):TC(12)", 8},          // the same codes for numbers the folder lacks
        {"F(3):G(9):TC(12)", 8},
        {"F(3):G(1):TC(77)", 3},
    };
    const SYSTEMTIME from = Day(10);
    const SYSTEMTIME to = Day(11);
    // The group read kept by this pre-read serves later tags of instrument 3, group 1.
    ASSERT_EQ(hda_->PrecacheTagValues("F(3):G(1):TC(1)", &from, &to), 0);
    for (const Case& c : cases) {
        EXPECT_EQ(hda_->PrecacheTagValues(c.tag, &from, &to), c.code) << c.tag;
        std::vector<HdaClient::DataValue> values;
        EXPECT_EQ(hda_->GetTagValues(c.tag, &from, &to, &values), HDA_TAG_NOT_PRECACHED) << c.tag;
        EXPECT_TRUE(values.empty()) << c.tag;
        EXPECT_FALSE(hda_->GetReadFault(c.tag, nullptr)) << c.tag;
        // The analysis reads each tag afresh: no data.
        const std::vector<std::string> tags{c.tag};
        std::vector<HdaClient::TagDataError> errors;
        ASSERT_EQ(hda_->DoDataAnalysis(&tags, &from, &to, &errors), 0);
        EXPECT_EQ(errors.size(), 1U) << c.tag;
        EXPECT_EQ(errors.empty() ? 0 : errors[0].Code, 2) << c.tag;
    }

    // Batches, instrument information and data ranges by instrument and group.
    struct Selection {
        const char* instrument;
        const char* group;
        int batches, availability;
    };
    const Selection selections[] = {
        {"F(3)", "G(257)", 8, 8},
        {"F(3)", "G(-255)", 8, 8},
        {"F(16777219)", "G(1)", 8, 8},
        {"F(4294967299)", "G(1)", 8, 8},
        {"F(16777219)", "Group", 0, 3},
        {"F(99)", "G(1)", 8, 8},
        {"F(99)", "Group", 0, 3},
    };
    for (const Selection& c : selections) {
        const std::string what = std::string(c.instrument) + ":" + c.group;
        std::vector<HdaClient::BatchData> batches;
        EXPECT_EQ(hda_->GetBatchList(c.instrument, c.group, &batches), c.batches) << what;
        EXPECT_TRUE(batches.empty()) << what;
        HdaClient::AvailabilityInfo info;
        info.Flags = 5;
        EXPECT_EQ(hda_->GetDataAvailabilityInfoByInstrumentGroup(c.instrument, c.group, &info), c.availability) << what;
        EXPECT_EQ(info.First, SYSTEMTIME{}) << what;
        EXPECT_EQ(info.Flags, 0) << what;
        // The availability of a tag list passes over what it cannot read.
        const std::vector<std::string> tags{what + ".TC(12)"};
        info = HdaClient::AvailabilityInfo{};
        EXPECT_EQ(hda_->GetDataAvailabilityInfo(&tags, &info), 0) << what;
        EXPECT_EQ(info.First, SYSTEMTIME{}) << what;
        EXPECT_EQ(info.Last, SYSTEMTIME{}) << what;
    }
    // An instrument without groups leaves the identifier as it was.
    for (const char* instrument : {"F(16777219)", "F(4294967299)", "F(-16777213)", "F(99)"}) {
        std::string identifier = "unchanged";
        EXPECT_EQ(hda_->GetInstrumentInfo(instrument, &identifier), 0) << instrument;
        EXPECT_EQ(identifier, "unchanged") << instrument;
    }
}

TEST_F(DirectHistory, ATagPreReadAfterAConnectToAnotherFolderComesFromThatFolder)
{
    // The same recorder and group in another folder, with other values: a tag of the group pre-read
    // after the connect must not come from the group read kept from the first folder.
    ScratchFolder other;
    GroupSpec moved = *main_;
    moved.batches.clear();
    moved.value = [](int k, std::size_t) { return 5000.0 + k; };
    WriteGroup(other.Path(), moved);
    const SYSTEMTIME from = Day(9);
    const SYSTEMTIME to = Day(9, 1);
    ASSERT_EQ(hda_->PrecacheTagValues("Furnace 2(3):Group(1):TC 1(1)", &from, &to), 0);
    ASSERT_EQ(hda_->Connect(("T=1;P=" + other.Path() + ";").c_str()), 0);
    ASSERT_EQ(hda_->PrecacheTagValues(kTag, &from, &to), 0);
    const std::vector<HdaClient::DataValue> values = Values(kTag, from, to);
    ASSERT_FALSE(values.empty());
    EXPECT_GE(values.front().Value, 5000.0);
    EXPECT_LT(Values("Furnace 2(3):Group(1):TC 1(1)", from, to).front().Value, 5000.0);  // pre-read before
}

TEST_F(DirectHistory, AnInstrumentThatCannotBeSelectedNeverReadsAnotherRecordersData)
{
    // A handle the library no longer knows refuses every request, the instrument selection first.
    CDuskelcapiManager manager;
    IxorQuvoDirectHda lost(manager);
    ASSERT_EQ(lost.Connect(("T=1;P=" + folder_->Path() + ";").c_str()), 0);
    const SYSTEMTIME from = Day(10);
    const SYSTEMTIME to = Day(11);
    ASSERT_EQ(lost.PrecacheTagValues(kTag, &from, &to), 0);
    ASSERT_EQ(manager.GetDuskelcapiWrapper().duskel_free_duskel(lost.Handle()), 0);
    EXPECT_EQ(lost.PrecacheTagValues("Furnace 3(4):Group(1):TC 4(12)", &from, &to), 2);
    std::vector<HdaClient::TagDataError> errors;
    const std::vector<std::string> tags{"Furnace 3(4):Group(1):TC 4(12)"};
    ASSERT_EQ(lost.DoDataAnalysis(&tags, &from, &to, &errors), 0);
    ASSERT_EQ(errors.size(), 1U);
    EXPECT_EQ(errors[0].Code, 2);
    std::vector<HdaClient::BatchData> batches;
    EXPECT_EQ(lost.GetBatchList("Furnace 2(3)", "Group(1)", &batches), 2);
    std::string info;
    EXPECT_EQ(lost.GetInstrumentInfo("Furnace 2(3)", &info), 2);
}

TEST_F(DirectHistory, BatchesComeNewestFirstAndARunningBatchEndsAtTheDefaultTime)
{
    std::vector<HdaClient::BatchData> batches;
    ASSERT_EQ(hda_->GetBatchList("Furnace 2(3)", "Group(1)", &batches), 0);
    ASSERT_EQ(batches.size(), 2U);
    auto at = [](int k) { return *platform::FromMillis1601(platform::ToMillis1601(Day(8)) + std::int64_t{k} * 1000); };
    EXPECT_EQ(batches[0].Name, "Lot B");
    EXPECT_EQ(batches[0].Start, at(300));
    EXPECT_EQ(batches[0].End, kDefaultTime);
    EXPECT_EQ(batches[1].Name, "Lot A");
    EXPECT_EQ(batches[1].Start, at(100));
    EXPECT_EQ(batches[1].End, at(250));  // two ends in a row: the newer one
    EXPECT_EQ(hda_->GetBatchList("Furnace 9(99)", "Group(1)", &batches), 8);
    EXPECT_EQ(hda_->GetBatchList("Furnace 2(3)", "Group(9)", &batches), 8);
    EXPECT_EQ(batches.size(), 2U);
}

TEST_F(DirectHistory, InstrumentInformationIsTheGroupIdentifier)
{
    std::string info = "unchanged";
    EXPECT_EQ(hda_->GetInstrumentInfo("Furnace 2(3)", &info), 0);
    EXPECT_EQ(info, "01-02-03-04-05-06");
    info = "unchanged";
    EXPECT_EQ(hda_->GetInstrumentInfo("Furnace 9(99)", &info), 0);  // an instrument without groups
    EXPECT_EQ(info, "unchanged");
    EXPECT_EQ(hda_->GetInstrumentInfo("Furnace", &info), 0);
    EXPECT_EQ(info, "unchanged");
}

TEST_F(DirectHistory, AvailabilityWidensOverTheTagsGroups)
{
    const std::vector<std::string> tags{"Furnace 2(3):Kiln(2).TC 4(12)", "Furnace 3(4):Group(1).TC 4(12)"};
    HdaClient::AvailabilityInfo info;
    info.Flags = 77;
    ASSERT_EQ(hda_->GetDataAvailabilityInfo(&tags, &info), 0);
    // The data begins with the first sample, not with the file's opening state one interval
    // before it, where the history itself begins.
    EXPECT_EQ(info.First, Day(8));
    EXPECT_EQ(info.Last, Day(12));
    EXPECT_EQ(info.Flags, 1000);  // the record interval in milliseconds
    const std::vector<std::string> none;
    EXPECT_EQ(hda_->GetDataAvailabilityInfo(&none, &info), 13);

    HdaClient::AvailabilityInfo byGroup;
    byGroup.First = Day(1);
    ASSERT_EQ(hda_->GetDataAvailabilityInfoByInstrumentGroup("Furnace 2(3)", "Kiln(2)", &byGroup), 0);
    EXPECT_EQ(byGroup.First, Day(8));
    EXPECT_EQ(byGroup.Last, Day(10));
    // A failing request leaves nothing of an earlier answer behind.
    byGroup.Flags = 5;
    EXPECT_EQ(hda_->GetDataAvailabilityInfoByInstrumentGroup("Furnace 2(3)", "Group(9)", &byGroup), 8);
    EXPECT_EQ(byGroup.First, SYSTEMTIME{});
    EXPECT_EQ(byGroup.Flags, 0);
}

TEST_F(DirectHistory, AnalysisComparesTheMeanSpacingOfTheTags)
{
    // The period the spaced tags' readings span (08:00:00 to 08:01:40.2): a recording that begins
    // after the period's start or ends before its end is a break the analysis lists of its own.
    const SYSTEMTIME from = Day(8);
    const SYSTEMTIME to = Day(8, 1, 41);
    auto analyse = [&](std::vector<std::string> tags) {
        std::vector<HdaClient::TagDataError> errors;
        EXPECT_EQ(hda_->DoDataAnalysis(&tags, &from, &to, &errors), 0);
        std::vector<std::pair<std::string, int>> out;
        for (const auto& e : errors) {
            out.emplace_back(e.Tag, e.Code);
        }
        return out;
    };
    using Errors = std::vector<std::pair<std::string, int>>;
    const std::string ms1000 = "Spaced(5):Group(1):TC 1(1)";
    const std::string ms1001 = "Spaced(6):Group(1):TC 1(1)";
    const std::string ms1002 = "Spaced(7):Group(1):TC 1(1)";
    EXPECT_EQ(analyse({ms1000, ms1001}), Errors{});
    EXPECT_EQ(analyse({ms1000, ms1002}), (Errors{{ms1000, 1}, {ms1002, 1}}));
    const std::string empty = "Furnace 3(4):Group(1):TC 4(12)";  // its history begins at 09:00
    EXPECT_EQ(analyse({empty, ms1000, ms1001}), (Errors{{empty, 2}, {empty, 1}}));
}

TEST_F(DirectHistory, RecorderModeAndNetworkFoldersConnectWithoutAFolder)
{
    IxorQuvoDirectHda recorder;
    EXPECT_EQ(recorder.Connect("T=1;P=RECORDER;"), 0);
    EXPECT_EQ(recorder.Handle(), nullptr);
    const SYSTEMTIME from = Day(10);
    const SYSTEMTIME to = Day(11);
    EXPECT_EQ(recorder.PrecacheTagValues(kTag, &from, &to), 8);
    std::vector<HdaClient::DataValue> values;
    EXPECT_EQ(recorder.GetTagValues(kTag, &from, &to, &values), 101);
    std::vector<HdaClient::BatchData> batches;
    EXPECT_EQ(recorder.GetBatchList("Furnace 2(3)", "Group(1)", &batches), 8);
    std::string info;
    EXPECT_EQ(recorder.GetInstrumentInfo("Furnace 2(3)", &info), 8);
    HdaClient::AvailabilityInfo availability;
    EXPECT_EQ(recorder.GetDataAvailabilityInfoByInstrumentGroup("Furnace 2(3)", "Group(1)", &availability), 8);
    const std::vector<std::string> tags{kTag, kTag};
    availability.Flags = 3;
    EXPECT_EQ(recorder.GetDataAvailabilityInfo(&tags, &availability), 0);
    EXPECT_EQ(availability.Flags, 0);
    std::vector<HdaClient::TagDataError> errors;
    EXPECT_EQ(recorder.DoDataAnalysis(&tags, &from, &to, &errors), 0);
    ASSERT_EQ(errors.size(), 3U);  // both with 2, the first also with 1
    EXPECT_EQ(errors[0].Code, 2);
    EXPECT_EQ(errors[1].Code, 1);
    EXPECT_EQ(errors[2].Code, 2);

    IxorQuvoDirectHda network;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(network.Connect("T=1;P=\\\\srv\\share;USR=ann;PWD=s3cret;"), 8);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("not supported"), std::string::npos);
    EXPECT_EQ(log.find("s3cret"), std::string::npos);
    EXPECT_EQ(log.find("ann"), std::string::npos);
    EXPECT_EQ(network.Handle(), nullptr);

    char name[16];
    EXPECT_EQ(recorder.GetName(name, sizeof name), 0);
    EXPECT_STREQ(name, "BrauvikHda");
    EXPECT_EQ(recorder.Connect(nullptr), 0);
}

TEST_F(DirectHistory, SamplesAreHandedOverOnlyByTheirOneHolder)
{
    const SYSTEMTIME from = Day(10);
    const SYSTEMTIME to = Day(11);
    // The same point under a second name: both names hold the samples of one group read.
    const std::string alias = "Furnace 2(3):Group(1):Thermocouple 4(12)";
    const std::string tc1 = "Furnace 2(3):Group(1):TC 1(1)";
    for (const std::string& tag : {kTag, alias, tc1}) {
        ASSERT_EQ(hda_->PrecacheTagValues(tag, &from, &to), 0) << tag;
    }
    HdaSampleSpan before;
    ASSERT_EQ(hda_->ViewTagSamples(kTag, &from, &to, &before), 0);
    ASSERT_GT(before.Count, 0U);

    struct Refusal {
        const char* name;
        std::string tag;
        bool withPeriod;
        int code;  // 0: any non-zero code
    };
    const Refusal refusals[] = {
        {"a name shared with another", kTag, true, 0},
        {"the other name", alias, true, 0},
        {"a tag never pre-read", "Furnace 2(3):Kiln(2):TC 4(12)", true, HDA_TAG_NOT_PRECACHED},
        {"no period", tc1, false, 0},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        HdaSampleLease lease{nullptr, nullptr, 7, this, nullptr};
        const int rc = hda_->TakeTagSamples(r.tag, r.withPeriod ? &from : nullptr, r.withPeriod ? &to : nullptr, &lease);
        EXPECT_NE(rc, 0);
        if (r.code != 0) {
            EXPECT_EQ(rc, r.code);
        }
        EXPECT_EQ(lease.Count, 0U);
        EXPECT_EQ(lease.Keeper, nullptr);
        EXPECT_EQ(lease.Release, nullptr);
    }
    // Refused, the cache stays as it was: the same memory is lent.
    HdaSampleSpan after;
    ASSERT_EQ(hda_->ViewTagSamples(kTag, &from, &to, &after), 0);
    EXPECT_EQ(after.Values, before.Values);
    EXPECT_EQ(after.Count, before.Count);

    // The one holder hands over; the values come back through its Release.
    HdaSampleSpan lent;
    ASSERT_EQ(hda_->ViewTagSamples(tc1, &from, &to, &lent), 0);
    HdaSampleLease lease;
    ASSERT_EQ(hda_->TakeTagSamples(tc1, &from, &to, &lease), 0);
    EXPECT_EQ(lease.Values, lent.Values);
    EXPECT_EQ(lease.Count, lent.Count);
    ASSERT_NE(lease.Release, nullptr);
    lease.Release(lease.Keeper);
}
