// The data-source kinds and the data source page's rules, without a window.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "IxorPlugin.h"
#include "VeskWizard/DataSourceKinds.h"
#include "VeskWizard/DataSourceRules.h"
#include "WizardFixture.h"

using VeskWizard::DataSourceKind;
using VeskWizard::PeriodCoverage;
using VeskWizard::SourceFault;
using VeskWizard::SpanOutcome;

namespace {

DataSourceKind Archive() { return *VeskWizard::FindDataSourceKind(SOURCE_TYPE_OVLEN); }
DataSourceKind Folder() { return *VeskWizard::FindDataSourceKind(SOURCE_TYPE_QUVO); }

SYSTEMTIME At(int day, int hour, int minute = 0)
{
    SYSTEMTIME t{};
    t.wYear = 2024;
    t.wMonth = 5;
    t.wDay = static_cast<std::uint16_t>(day);
    t.wHour = static_cast<std::uint16_t>(hour);
    t.wMinute = static_cast<std::uint16_t>(minute);
    return t;
}

Fetchwell::DataAvailabilityInfo Span(const SYSTEMTIME& first, const SYSTEMTIME& last)
{
    Fetchwell::DataAvailabilityInfo span;
    span.First = first;
    span.Last = last;
    return span;
}

}  // namespace

// The two shipped kinds keep the stored ids and the plug-in pairs the engine has always loaded for
// them, and every stored type no kind has is read as a folder of history files, as before.
TEST(DataSourceKinds, TheShippedKindsKeepTheirStoredTypesAndPluginPairs)
{
    const std::vector<DataSourceKind> kinds = VeskWizard::DataSourceKinds();
    ASSERT_GE(kinds.size(), 2u);
    EXPECT_EQ(kinds[0].id, SOURCE_TYPE_OVLEN);
    EXPECT_EQ(kinds[1].id, SOURCE_TYPE_QUVO);
    for (const DataSourceKind& kind : {kinds[0], kinds[1]}) {
        SCOPED_TRACE(kind.id);
        EXPECT_EQ(kind.pluginType, kind.id);
        const bool archive = kind.id == SOURCE_TYPE_OVLEN;
        EXPECT_EQ(kind.historyPlugin, archive ? "ixorbrauvik_history.dll" : "ixor_quvo_direct_history.dll");
        EXPECT_EQ(kind.browserPlugin, archive ? "ixorbrauvik_browser.dll" : "ixor_quvo_direct_browser.dll");
        const Fetchwell::DataSourceConnectionParam param = VeskWizard::ConnectionParam(kind, "/p");
        EXPECT_EQ(param.Type, kind.id);
        EXPECT_EQ(param.Path, "/p");
    }
    EXPECT_EQ(kinds[0].shape, VeskWizard::SourceShape::File);
    EXPECT_TRUE(kinds[0].defaultPath && kinds[0].lockable);
    EXPECT_EQ(kinds[1].shape, VeskWizard::SourceShape::Folder);
    EXPECT_FALSE(kinds[1].defaultPath || kinds[1].lockable);

    for (const int stored : {1, 2, 5, -1}) EXPECT_EQ(VeskWizard::ShownDataSourceKind(stored).id, 1) << stored;
    EXPECT_EQ(VeskWizard::ShownDataSourceKind(0).id, 0);
    EXPECT_FALSE(VeskWizard::FindDataSourceKind(5).has_value());
}

TEST(DataSourceKinds, AKindIsAddedReplacedAndTakenOutByItsId)
{
    DataSourceKind csv = Folder();
    csv.id = 41;
    csv.caption = {"TEST_CSV", "Folder of CSV files"};
    VeskWizard::RegisterDataSourceKind(csv);
    const std::size_t count = VeskWizard::DataSourceKinds().size();
    EXPECT_EQ(VeskWizard::DataSourceKinds().back().id, 41);
    EXPECT_EQ(VeskWizard::ShownDataSourceKind(41).caption.english, "Folder of CSV files");

    csv.caption.english = "CSV files";
    VeskWizard::RegisterDataSourceKind(csv);
    EXPECT_EQ(VeskWizard::DataSourceKinds().size(), count);
    EXPECT_EQ(VeskWizard::FindDataSourceKind(41)->caption.english, "CSV files");
    // Its plug-in part is in the data engine's table, which report creation reads.
    ASSERT_TRUE(Fetchwell::FindSourceKind(41).has_value());
    EXPECT_EQ(Fetchwell::FindSourceKind(41)->historyPlugin, csv.historyPlugin);

    EXPECT_TRUE(VeskWizard::UnregisterDataSourceKind(41));
    EXPECT_FALSE(VeskWizard::UnregisterDataSourceKind(41));
    EXPECT_EQ(VeskWizard::ShownDataSourceKind(41).id, 1);
    EXPECT_FALSE(Fetchwell::FindSourceKind(41).has_value());
    ASSERT_TRUE(Fetchwell::FindSourceKind(1).has_value());
}

// Each kind explains a failed connect by what its path is: the folder kind by folders of history
// files, the archive kind by database files. A type no kind has is diagnosed as a folder.
TEST(DataSourceRules, AFailedConnectIsExplainedByTheKindsOwnDiagnosis)
{
    const std::filesystem::path root = std::filesystem::path(WizardTest::RootFolder()) / "rules_diagnosis";
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "empty");
    std::ofstream(root / "plain.txt") << "not a database";

    struct Case {
        int type;
        std::string path;
        bool locked;
        bool loadProblem;
        SourceFault fault;
        bool namesLoadProblem;
    };
    const Case cases[] = {
        {1, (root / "missing").string(), false, false, SourceFault::Missing, false},
        {1, (root / "plain.txt").string(), false, false, SourceFault::NotFolder, false},
        {1, (root / "empty").string(), false, true, SourceFault::NoHistoryFiles, false},
        {1, WizardTest::SampleHistoryFolder(), false, false, SourceFault::Unknown, false},
        {1, WizardTest::SampleHistoryFolder(), false, true, SourceFault::Unknown, true},
        {5, (root / "plain.txt").string(), false, false, SourceFault::NotFolder, false},
        {0, (root / "empty").string(), false, false, SourceFault::NotFile, false},
        {0, (root / "plain.txt").string(), false, true, SourceFault::NotDatabase, false},
        {0, (root / "plain.txt").string(), true, true, SourceFault::Locked, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + c.path);
        const DataSourceKind kind = VeskWizard::ShownDataSourceKind(c.type);
        const VeskWizard::ConnectFailure failure =
            VeskWizard::ExplainFailedConnect(kind, c.path, c.locked, c.loadProblem);
        EXPECT_EQ(failure.fault, c.fault);
        EXPECT_EQ(failure.namesLoadProblem, c.namesLoadProblem);
        if (!c.locked) {
            EXPECT_EQ(VeskWizard::DiagnoseSource(c.type, c.path), c.fault);
        }
    }
    std::filesystem::remove_all(root);
}

TEST(DataSourceRules, EachKindHasItsOwnMessagesBeforeAndAfterConnect)
{
    const DataSourceKind archive = Archive();
    const DataSourceKind folder = Folder();
    EXPECT_EQ(VeskWizard::CheckBeforeConnect(archive, "")->key, "MSG_NO_OVLEN_DATABASE");
    EXPECT_EQ(VeskWizard::CheckBeforeConnect(folder, "")->key, "MSG_NO_QUVO_FOLDER");
    EXPECT_FALSE(VeskWizard::CheckBeforeConnect(folder, "/data").has_value());
    EXPECT_EQ(archive.connected.key, "MSG_OVLEN_CONNECTED");
    EXPECT_EQ(folder.connected.key, "MSG_QUVO_CONNECTED");
    EXPECT_EQ(archive.connectFailed.key, "MSG_OVLEN_CONNECT_FAILED");
    EXPECT_EQ(folder.connectFailed.key, "MSG_QUVO_CONNECT_FAILED");
    // The archive's failure names the path after its text; the folder's goes on with the reason.
    EXPECT_EQ(VeskWizard::ConnectFailedDetail(archive, "/a.olx", "why"), "/a.olx\nwhy");
    EXPECT_EQ(VeskWizard::ConnectFailedDetail(folder, "/h", "why"), "\nwhy");

    const struct {
        SourceFault fault;
        const char* archiveKey;
        const char* folderKey;
    } messages[] = {
        {SourceFault::Missing, "MSG_SOURCE_MISSING", "MSG_SOURCE_MISSING"},
        {SourceFault::NotReadable, "MSG_SOURCE_NOT_READABLE", "MSG_SOURCE_NOT_READABLE"},
        {SourceFault::NotFolder, "MSG_QUVO_NOT_FOLDER", "MSG_QUVO_NOT_FOLDER"},
        {SourceFault::NoHistoryFiles, "MSG_QUVO_NO_HISTORY_FILES", "MSG_QUVO_NO_HISTORY_FILES"},
        {SourceFault::PathTooLong, "MSG_QUVO_PATH_TOO_LONG", "MSG_QUVO_PATH_TOO_LONG"},
        {SourceFault::NotFile, "MSG_OVLEN_NOT_FILE", "MSG_OVLEN_NOT_FILE"},
        {SourceFault::NotDatabase, "MSG_OVLEN_NOT_DATABASE", "MSG_OVLEN_NOT_DATABASE"},
        {SourceFault::Locked, "MSG_OVLEN_LOCKED", "MSG_OVLEN_LOCKED"},
        {SourceFault::Unknown, "MSG_OVLEN_NOT_ARCHIVE", "MSG_QUVO_FILES_NOT_READ"},
    };
    for (const auto& m : messages) {
        EXPECT_EQ(VeskWizard::SourceFaultMessage(m.fault, archive).key, m.archiveKey);
        EXPECT_EQ(VeskWizard::SourceFaultMessage(m.fault, folder).key, m.folderKey);
        EXPECT_NE(VeskWizard::SourceFaultMessage(m.fault, folder).english.find("%1"), std::string::npos);
        // The archive's default path, chosen and missing, is told apart: the ... button is shut.
        EXPECT_EQ(VeskWizard::SourceFaultMessage(m.fault, archive, false).key,
                  m.fault == SourceFault::Missing ? "MSG_DEFAULT_SOURCE_MISSING" : m.archiveKey);
        EXPECT_EQ(VeskWizard::SourceFaultMessage(m.fault, folder, false).key, m.folderKey);
    }
}

// The default archive's path is the program's: the path box opens for a path of the engineer's
// own, and the program's path goes when a kind without a default is chosen.
TEST(DataSourceRules, ThePathFollowsTheKindsDefault)
{
    const DataSourceKind archive = Archive();
    const DataSourceKind folder = Folder();
    EXPECT_TRUE(VeskWizard::ShowsDefaultPath(archive, 0));
    EXPECT_FALSE(VeskWizard::ShowsDefaultPath(archive, 1));
    EXPECT_FALSE(VeskWizard::ShowsDefaultPath(folder, 0));
    EXPECT_FALSE(VeskWizard::PathEditable(archive, false));
    EXPECT_TRUE(VeskWizard::PathEditable(archive, true));
    EXPECT_TRUE(VeskWizard::PathEditable(folder, false));

    const std::string programs = archive.defaultPath();
    EXPECT_TRUE(VeskWizard::ClearsPathOnKindChange(archive, true, programs, folder));
    EXPECT_FALSE(VeskWizard::ClearsPathOnKindChange(archive, true, programs, archive));
    EXPECT_FALSE(VeskWizard::ClearsPathOnKindChange(archive, false, programs, folder));
    EXPECT_FALSE(VeskWizard::ClearsPathOnKindChange(archive, true, "/typed/by/hand", folder));
    EXPECT_FALSE(VeskWizard::ClearsPathOnKindChange(folder, true, "", archive));
}

TEST(DataSourceRules, TheSpanOfTheGroupAndTheReportPeriod)
{
    const Fetchwell::DataAvailabilityInfo data = Span(At(14, 6), At(14, 10, 59));
    EXPECT_EQ(VeskWizard::SpanOf(-1, true, data), SpanOutcome::NotRead);
    EXPECT_EQ(VeskWizard::SpanOf(0, false, data), SpanOutcome::NotRead);
    EXPECT_EQ(VeskWizard::SpanOf(3, true, data), SpanOutcome::Unreadable);
    EXPECT_EQ(VeskWizard::SpanOf(0, true, Fetchwell::DataAvailabilityInfo{}), SpanOutcome::Unreadable);
    EXPECT_EQ(VeskWizard::SpanOf(0, true, Span(At(14, 6), SYSTEMTIME{})), SpanOutcome::Read);
    EXPECT_EQ(VeskWizard::SpanOf(0, true, data), SpanOutcome::Read);

    struct Case {
        SYSTEMTIME start;
        SYSTEMTIME end;
        bool byTime;
        bool spanRead;
        bool keeps;
        bool sameSource = true;
    };
    const Case cases[] = {
        {SYSTEMTIME{}, At(14, 9), true, true, false},   // unset: becomes the data's
        {At(14, 7), At(14, 9), true, true, true},        // inside the data
        {At(14, 5), At(14, 12), true, true, true},       // reaching past both ends
        {At(15, 7), At(15, 9), true, true, false},       // wholly after the data
        {At(14, 9), At(14, 7), true, true, false},       // no proper period
        {At(15, 7), At(15, 9), true, false, true},       // the span not read: nothing said against it
        {At(15, 7), At(15, 9), false, true, true},       // by batch: the batch's or the engineer's
        // Another folder: a period of the data before it gives way, inside or reaching past.
        {At(14, 5), At(14, 12), true, true, false, false},
        {At(14, 7), At(14, 9), true, true, false, false},
        {At(14, 7), At(14, 9), true, false, true, false},  // its span not read: nothing to set
        {At(14, 7), At(14, 9), false, true, true, false},  // by batch
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VeskWizard::KeepsReportPeriod(c.start, c.end, c.byTime, c.spanRead ? &data : nullptr, c.sameSource),
                  c.keeps)
            << c.start.wDay << " " << c.start.wHour << " " << c.byTime << c.spanRead << c.sameSource;
    }
}

TEST(DataSourceRules, ConnectReplacesThePeriodOnlyWithTheSpanItJustRead)
{
    // The span Connect read lies in the source's cache: a period wholly after it gives way, as
    // does an unset one; a group whose span was not read (none cached) keeps the engineer's.
    VeskWizard::SourceCache cache;
    cache.availability["Furnace 3"]["Survey"] = Span(At(14, 6), At(14, 10, 59));
    const auto keeps = [&](const SYSTEMTIME& start, const SYSTEMTIME& end, bool byTime, const char* group,
                           VeskWizard::SourceCache* in) {
        return VeskWizard::KeepsReportPeriodAfterConnect(start, end, byTime, in, "Furnace 3", group, true);
    };
    EXPECT_FALSE(keeps(At(15, 7), At(15, 9), true, "Survey", &cache));
    EXPECT_FALSE(keeps(SYSTEMTIME{}, At(14, 9), true, "Survey", &cache));
    EXPECT_TRUE(keeps(At(14, 7), At(14, 9), true, "Survey", &cache));
    EXPECT_TRUE(keeps(At(15, 7), At(15, 9), true, "Other", &cache));
    EXPECT_TRUE(keeps(At(15, 7), At(15, 9), true, "Survey", nullptr));
    EXPECT_TRUE(keeps(At(15, 7), At(15, 9), false, "Survey", &cache));  // by batch
    // Looking asks the source nothing and caches nothing.
    EXPECT_EQ(cache.availability["Furnace 3"].count("Other"), 0u);
}

TEST(DataSourceRules, ConnectTakesTheOnlyInstrumentAndGroupOfASurveyThatNamesNone)
{
    struct Case {
        const char* named;
        std::vector<std::string> listed;
        const char* shown;
        bool picked;
    };
    const Case instruments[] = {
        {"", {"Furnace 3"}, "Furnace 3", true},              // the only one: chosen for the engineer
        {"", {"Furnace 3", "Furnace 4"}, "", false},         // several: the engineer chooses
        {"", {}, "", false},                                 // none to choose
        {"Furnace 4", {"Furnace 3"}, "Furnace 4", false},    // the survey's own stays, listed or not
        {"Furnace 3", {"Furnace 3"}, "Furnace 3", false},
    };
    for (const Case& c : instruments) {
        const VeskWizard::ConnectPick pick = VeskWizard::InstrumentAfterConnect(c.named, c.listed);
        EXPECT_EQ(pick.name, c.shown) << c.named << " of " << c.listed.size();
        EXPECT_EQ(pick.picked, c.picked) << c.named << " of " << c.listed.size();
    }

    // The group: only a survey that names none asks for the instrument's only group, and takes it.
    EXPECT_TRUE(VeskWizard::AsksOnlyGroup(""));
    EXPECT_FALSE(VeskWizard::AsksOnlyGroup("Survey"));
    const VeskWizard::ConnectPick only = VeskWizard::GroupAfterConnect("", "Survey");
    EXPECT_EQ(only.name, "Survey");
    EXPECT_TRUE(only.picked);
    const VeskWizard::ConnectPick none = VeskWizard::GroupAfterConnect("", "");
    EXPECT_EQ(none.name, "");
    EXPECT_FALSE(none.picked);
    const VeskWizard::ConnectPick own = VeskWizard::GroupAfterConnect("Zone B", "Survey");
    EXPECT_EQ(own.name, "Zone B");
    EXPECT_FALSE(own.picked);
}

TEST(DataSourceRules, ConnectSaysWhichListIsLeftToChooseFrom)
{
    // Several instruments and none shown: the instruments, counted and named in the lists' order.
    const std::optional<VeskWizard::Phrase> instruments =
        VeskWizard::ChooseFromListsSentence("", {"furnace B", "Furnace a", "Furnace C"}, "", {});
    ASSERT_TRUE(instruments.has_value());
    EXPECT_EQ(instruments->key, "IDS_CONNECT_CHOOSE_INSTRUMENT");
    ASSERT_EQ(instruments->args.size(), 2u);
    EXPECT_EQ(instruments->args[0].text, "3");
    EXPECT_EQ(instruments->args[1].text, "Furnace a, furnace B, Furnace C");

    // An instrument shown, several groups and none shown: its groups.
    const std::optional<VeskWizard::Phrase> groups =
        VeskWizard::ChooseFromListsSentence("Furnace 3", {"Furnace 3", "Furnace 4"}, "", {"Zone B", "Survey"});
    ASSERT_TRUE(groups.has_value());
    EXPECT_EQ(groups->key, "IDS_CONNECT_CHOOSE_GROUP");
    ASSERT_EQ(groups->args.size(), 3u);
    EXPECT_EQ(groups->args[0].text, "Furnace 3");
    EXPECT_EQ(groups->args[1].text, "2");
    EXPECT_EQ(groups->args[2].text, "Survey, Zone B");

    // Nothing is left to choose: a group shown, or at most one to choose from.
    EXPECT_FALSE(VeskWizard::ChooseFromListsSentence("Furnace 3", {"Furnace 3"}, "Zone B", {"Zone B", "Survey"}));
    EXPECT_FALSE(VeskWizard::ChooseFromListsSentence("Furnace 3", {"Furnace 3"}, "", {"Survey"}));
    EXPECT_FALSE(VeskWizard::ChooseFromListsSentence("", {"Furnace 3"}, "", {}));
    EXPECT_FALSE(VeskWizard::ChooseFromListsSentence("", {}, "", {"Zone B", "Survey"}));
}

TEST(DataSourceRules, WhatTheDataAvailableBoxesShowAfterConnect)
{
    using VeskWizard::ConnectSpan;
    const std::vector<std::string> groups{"Survey", "Zone B"};
    EXPECT_EQ(VeskWizard::SpanAfterConnect(true, false, groups, "Survey"), ConnectSpan::Shown);
    EXPECT_EQ(VeskWizard::SpanAfterConnect(false, false, groups, "Survey"), ConnectSpan::Cleared);  // stopped
    EXPECT_EQ(VeskWizard::SpanAfterConnect(true, true, groups, "Survey"), ConnectSpan::Cleared);    // locked
    EXPECT_EQ(VeskWizard::SpanAfterConnect(true, false, groups, "Zone C"), ConnectSpan::GroupMissing);
    EXPECT_EQ(VeskWizard::SpanAfterConnect(true, false, groups, ""), ConnectSpan::GroupMissing);
    EXPECT_EQ(VeskWizard::SpanAfterConnect(true, false, {}, "Survey"), ConnectSpan::GroupMissing);
}

TEST(DataSourceRules, WhichMessageFollowsWhatTheSourceAnswered)
{
    EXPECT_EQ(VeskWizard::GroupUnreadableMessage(true).key, "MSG_SOURCE_CHANGED");
    EXPECT_EQ(VeskWizard::GroupUnreadableMessage(false).key, "MSG_GROUP_DATA_NOT_READ");
    EXPECT_EQ(VeskWizard::GroupNotInSourceMessage().key, "MSG_SURVEY_GROUP_NOT_IN_SOURCE");
    EXPECT_TRUE(VeskWizard::SaysGroupNotInSource({"Zone A", "Zone B"}, "Survey"));
    EXPECT_FALSE(VeskWizard::SaysGroupNotInSource({"Zone A", "Survey"}, "Survey"));
    EXPECT_FALSE(VeskWizard::SaysGroupNotInSource({"Zone A"}, ""));

    EXPECT_EQ(VeskWizard::CoverageMessage(PeriodCoverage::None)->key, "IDS_CONSISTENCY_NO_DATA_IN_PERIOD");
    EXPECT_EQ(VeskWizard::CoverageMessage(PeriodCoverage::Part)->key, "IDS_CONSISTENCY_PERIOD_PART");
    EXPECT_FALSE(VeskWizard::CoverageMessage(PeriodCoverage::Full).has_value());
    EXPECT_FALSE(VeskWizard::CoverageMessage(PeriodCoverage::Unknown).has_value());

    // A check that met the lock keeps nothing it found, and reads as not analysed once it had the
    // channels; without them it stays a list that could not be read.
    VeskWizard::ConsistencyCheck check;
    check.channels = 8;
    check.errors.push_back(Fetchwell::TagDataError{});
    VeskWizard::SettleLockedCheck(check, "locked");
    EXPECT_TRUE(check.errors.empty());
    EXPECT_TRUE(check.analysisFailed);
    EXPECT_EQ(check.failure, "locked");
    VeskWizard::ConsistencyCheck unlisted;
    VeskWizard::SettleLockedCheck(unlisted, "locked");
    EXPECT_FALSE(unlisted.analysisFailed);
}

// What the page stores: another group empties the thermocouples read from the old one, a new
// start moves the fixed stable starts, and the batch is kept only for data by batch.
TEST(DataSourceRules, TheStoreOfTheChosenSource)
{
    using Def = ReportTessel::VeskReportDef;
    CSurveyReportDef survey;
    survey.DataSource2.SmoothSampleCount = 7;
    survey.DataSource2.InstrumentName = "Furnace 1(1)";
    survey.DataSource2.GroupName = "Survey(1)";
    survey.TcList.resize(3);
    survey.ReportStart = At(14, 6);
    survey.StabilityStartDefList = {{1, 0, At(14, 6)}, {2, 2, At(14, 7)}};
    survey.BatchID = "B1";

    VeskWizard::DataSourceChoice choice;
    choice.slot = Def::DataSource::TYPE_DS2;
    choice.entry.SourceType = 7;
    choice.entry.UseCustomArchive = 1;
    choice.entry.CustomArchive = "/data/csv";
    choice.entry.InstrumentName = "Furnace 1(1)";
    choice.entry.GroupName = "Survey(1)";
    choice.start = At(14, 6);
    choice.end = At(14, 10);
    choice.byBatch = true;
    choice.batch = "B2";
    VeskWizard::StoreDataSourceChoice(survey, choice);
    EXPECT_EQ(survey.DataSource2.SourceType, 7);
    EXPECT_EQ(survey.DataSource2.CustomArchive, "/data/csv");
    EXPECT_EQ(survey.DataSource2.SmoothSampleCount, 7);  // what the page does not show stays
    EXPECT_EQ(survey.DataSource2.Type, Def::DataSource::TYPE_DS2);
    EXPECT_EQ(survey.DataSourceType, 1);
    EXPECT_EQ(survey.TcList.size(), 3u);
    EXPECT_EQ(survey.BatchID, "B2");
    EXPECT_EQ(survey.IsDataByBatch, 1);
    EXPECT_EQ(survey.StabilityStartDefList[0].Start.wHour, 6);

    choice.entry.GroupName = "Zone A(1)";
    choice.start = At(14, 8);
    choice.byBatch = false;
    VeskWizard::StoreDataSourceChoice(survey, choice);
    EXPECT_TRUE(survey.TcList.empty());
    EXPECT_EQ(survey.StabilityStartDefList[0].Start.wHour, 8);  // fixed: moves with the start
    EXPECT_EQ(survey.StabilityStartDefList[1].Start.wHour, 7);  // automatic: stays
    EXPECT_EQ(survey.IsDataByBatch, 0);
    EXPECT_EQ(survey.BatchID, "");
}

// The check's requests over a real connection to the writer-made history folder: the channels, the
// analysis and the span; a cancel before the analysis checks nothing, and an empty channel list
// from a source held locked is a list that was not read.
TEST(DataSourceRules, TheConsistencyCheckAsksChannelsAnalysisAndSpanInTurn)
{
    const Fetchwell::DataSourceConnectionParam param =
        VeskWizard::ConnectionParam(Folder(), WizardTest::SampleHistoryFolder());
    Fetchwell::UniqueConnection connection;
    ASSERT_EQ(Fetchwell::OpenOwnedConnection(&param, &connection), 0);
    std::vector<std::string> instruments;
    ASSERT_EQ(connection->GetInstrumentList(&instruments), 0);
    ASSERT_EQ(instruments.size(), 1u);
    std::vector<std::string> groups;
    ASSERT_EQ(connection->GetGroupListByInstrument(&instruments[0], &groups), 0);
    ASSERT_FALSE(groups.empty());
    Fetchwell::DataAvailabilityInfo data;
    ASSERT_EQ(connection->GetDataAvailabilityInfoByInstrumentGroup(instruments[0], groups[0], &data), 0);

    std::vector<VeskWizard::CheckStep> steps;
    bool cancelAfterChannels = false;
    VeskWizard::CheckHooks hooks;
    hooks.run = [&](VeskWizard::CheckStep step, std::size_t, const std::function<int()>& ask, bool*) {
        steps.push_back(step);
        return ask();
    };
    hooks.cancelled = [&] { return cancelAfterChannels; };

    VeskWizard::SourceCache cache;
    VeskWizard::ConsistencyCheck check;
    VeskWizard::CheckOutcome outcome = VeskWizard::RunConsistencyCheck(*connection, cache, instruments[0], groups[0],
                                                                       data.First, data.Last, check, hooks);
    using Step = VeskWizard::CheckStep;
    EXPECT_EQ(steps, (std::vector<Step>{Step::Channels, Step::Analysis, Step::Span}));
    EXPECT_FALSE(outcome.cancelled || outcome.locked);
    EXPECT_GT(check.channels, 0);
    EXPECT_FALSE(check.analysisFailed);
    EXPECT_EQ(outcome.spanResult, 0);
    EXPECT_EQ(VeskWizard::CoverageOf(nullptr, data.First, data.Last, outcome.span), PeriodCoverage::Full);
    EXPECT_EQ(cache.availability.count(instruments[0]), 1u);

    steps.clear();
    cancelAfterChannels = true;
    VeskWizard::ConsistencyCheck stopped;
    outcome = VeskWizard::RunConsistencyCheck(*connection, cache, instruments[0], groups[0], data.First, data.Last,
                                              stopped, hooks);
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_EQ(steps, std::vector<Step>{Step::Channels});

    // The driver answered no channels while the source stayed locked.
    steps.clear();
    cancelAfterChannels = false;
    hooks.run = [&](VeskWizard::CheckStep step, std::size_t, const std::function<int()>& ask, bool*) {
        steps.push_back(step);
        return step == Step::Channels ? 0 : ask();
    };
    hooks.locked = [] { return true; };
    VeskWizard::ConsistencyCheck none;
    outcome = VeskWizard::RunConsistencyCheck(*connection, cache, instruments[0], groups[0], data.First, data.Last,
                                              none, hooks);
    EXPECT_TRUE(outcome.locked);
    EXPECT_EQ(none.channels, -1);
    EXPECT_EQ(steps, std::vector<Step>{Step::Channels});
}

// The plug-ins report the record interval in milliseconds: the page showed "60000" with no unit.
TEST(DataSourceRules, TheRecordIntervalIsShownWithItsUnit)
{
    const std::pair<int, const char*> cases[] = {
        {60000, "1 min"}, {600000, "10 min"}, {1000, "1 s"}, {90000, "90 s"}, {250, "250 ms"}, {0, ""}, {-5, ""},
    };
    for (const auto& [milliseconds, shown] : cases)
        EXPECT_EQ(VeskWizard::RecordIntervalText(milliseconds), shown) << milliseconds;
}
