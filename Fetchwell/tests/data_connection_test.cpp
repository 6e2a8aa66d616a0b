// Tests of the data engine against scripted history and browser plug-ins.
#include <dlfcn.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Fetchwell/Fetchwell.h"
#include "Fetchwell/SourceKinds.h"
#include "IxorPlugin.h"
#include "ixorplugincreator/IxorPluginCreator.h"
#include "plugins/scripted_plugins.h"

namespace {

using Fetchwell::CloseConnection;
using Fetchwell::DataConnectionIfc;
using Fetchwell::OpenConnection;

// The connect strings expected below spell the type as a number, T=0 for kOvlen and T=1 for kQuvo,
// so a changed constant shows up as a failing string comparison.
constexpr int kOvlen = SOURCE_TYPE_OVLEN;
constexpr int kQuvo = SOURCE_TYPE_QUVO;

// The script of a scripted library (loaded here if the engine has not loaded it yet; it stays).
template <typename Script>
Script* ScriptOf(const char* fileName, const char* exportName)
{
    // The path comes from PluginPath, which is why SetUpTestSuite names the plug-in folder before
    // any SetUp gets here.
    const std::string path = ixorplugincreator::PluginPath(fileName);
    // dlopen gives the same handle for a library already in the process, so test and engine work
    // on one script. There is no dlclose, which would drop the reference that keeps the returned
    // Script pointer valid. Both history libraries export ScriptedHistoryOf; RTLD_LOCAL keeps
    // those equal names out of the global scope, and dlsym asks one handle.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return nullptr;
    void* symbol = dlsym(library, exportName);
    if (symbol == nullptr) return nullptr;
    Script* (*fn)() = nullptr;
    // dlsym returns an object pointer, and casting that to a function pointer is only
    // conditionally supported in C++, so the bits are copied instead.
    __builtin_memcpy(&fn, &symbol, sizeof(fn));
    return fn();
}

// Times made here share one date, so two of them differ just by hour and minute, and a window such
// as 8:00 to 9:00 can be read off the arguments.
SYSTEMTIME At(int hour, int minute)
{
    SYSTEMTIME t;
    t.wYear = 2024;
    t.wMonth = 3;
    t.wDay = 14;
    t.wHour = static_cast<std::uint16_t>(hour);
    t.wMinute = static_cast<std::uint16_t>(minute);
    return t;
}

// Builds the plug-in side's sample type, HdaClient::DataValue. The tests read results back as
// Fetchwell::DataValue, so comparing the two also checks the engine's handover.
HdaClient::DataValue Sample(int hour, int minute, double value)
{
    HdaClient::DataValue v;
    v.Time = At(hour, minute);
    v.Value = value;
    return v;
}

// Each test scripts what the plug-ins answer, drives a connection through the public interface,
// then reads the counters and recorded arguments the plug-ins left in the same script objects. The
// scripts live inside the loaded libraries and outlast a test, while the fixture object is made
// anew for each one.
class DataConnectionTest : public ::testing::Test {
protected:
    // googletest runs this once, before the first SetUp, which already needs the folder to load
    // the libraries.
    static void SetUpTestSuite() { ixorplugincreator::SetPluginFolder(FETCHWELL_TEST_PLUGIN_DIR); }

    // Clears the three scripts so that counters and canned answers of the previous test don't leak
    // into the next. The browser of the folder kind is not loaded here:
    // BrowsingATypeOneSourceGives7 relies on that library being absent from the folder.
    void SetUp() override
    {
        ovlenHistory_ = ScriptOf<ScriptedHistory>("ixorbrauvik_history.dll", "ScriptedHistoryOf");
        quvoHistory_ = ScriptOf<ScriptedHistory>("ixor_quvo_direct_history.dll", "ScriptedHistoryOf");
        browser_ = ScriptOf<ScriptedBrowser>("ixorbrauvik_browser.dll", "ScriptedBrowserOf");
        // A fatal failure in SetUp makes googletest skip the test body, and it also returns before
        // the assignments below would write through a null script.
        ASSERT_NE(ovlenHistory_, nullptr);
        ASSERT_NE(quvoHistory_, nullptr);
        ASSERT_NE(browser_, nullptr);
        *ovlenHistory_ = ScriptedHistory{};
        *quvoHistory_ = ScriptedHistory{};
        *browser_ = ScriptedBrowser{};
    }

    // Closes what the test left open, also after a failed ASSERT. A test that checks the destroy
    // counters has to call Close itself, since this runs after its body.
    void TearDown() override
    {
        for (DataConnectionIfc* connection : open_) EXPECT_EQ(CloseConnection(connection), 0);
    }

    // Opens a connection without naming plug-ins, so the type alone decides which libraries are
    // used. The default path need not exist, because the scripted plug-ins just record it.
    DataConnectionIfc* Open(int type, const std::string& path = "/srv/archive/plant.olx")
    {
        Fetchwell::DataSourceConnectionParam param;
        param.Type = type;
        param.Path = path;
        DataConnectionIfc* connection = nullptr;
        // EXPECT rather than ASSERT, because the fatal form returns without a value and can't be
        // used in a function that returns one. Callers can therefore get null after a failure.
        EXPECT_EQ(OpenConnection(&param, &connection), 0);
        if (connection != nullptr) open_.push_back(connection);
        return connection;
    }

    // Closes a connection opened through Open before the fixture would.
    int Close(DataConnectionIfc* connection)
    {
        // Taken off the list first, or TearDown would close the same connection a second time.
        std::erase(open_, connection);
        return CloseConnection(connection);
    }

    // These point into the loaded libraries and are not owned by the fixture.
    ScriptedHistory* ovlenHistory_ = nullptr;
    ScriptedHistory* quvoHistory_ = nullptr;
    ScriptedBrowser* browser_ = nullptr;
    std::vector<DataConnectionIfc*> open_;
    // The window used by the data requests, with both ends counted in: samples at 8:00 and 9:00
    // come back, those at 7:59 and 9:01 don't. They are members because the interface takes the
    // times by address.
    const SYSTEMTIME from_ = At(8, 0);
    const SYSTEMTIME to_ = At(9, 0);
};

// A null pointer gives 4 in either position of OpenConnection and in CloseConnection.
TEST_F(DataConnectionTest, OpenAndCloseCheckTheirPointers)
{
    Fetchwell::DataSourceConnectionParam param;
    EXPECT_EQ(OpenConnection(&param, nullptr), 4);
    // Starts as a non-null value, so that the check for null below proves OpenConnection wrote to
    // it even though it failed. The pointer is not followed.
    DataConnectionIfc* connection = reinterpret_cast<DataConnectionIfc*>(&param);
    EXPECT_EQ(OpenConnection(nullptr, &connection), 4);
    EXPECT_EQ(connection, nullptr);
    EXPECT_EQ(CloseConnection(nullptr), 4);
}

// Opening is lazy: a path that doesn't exist still opens with 0, and a problem with the source can
// show only at the first request.
TEST_F(DataConnectionTest, OpeningAndClosingWithoutRequestsTouchesNoPlugin)
{
    DataConnectionIfc* connection = Open(kOvlen, "/no/such/archive.olx");
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(Close(connection), 0);
    for (const ScriptedHistory* history : {ovlenHistory_, quvoHistory_}) {
        EXPECT_EQ(history->creates, 0);
        EXPECT_EQ(history->destroys, 0);
        EXPECT_EQ(history->connects, 0);
    }
    EXPECT_EQ(browser_->creates, 0);
    EXPECT_EQ(browser_->destroys, 0);
}

// Three requests share one history object. The counters would read 3 if the engine made or
// connected a plug-in per call.
TEST_F(DataConnectionTest, HistoryPluginIsMadeOnFirstRequestConnectedOnceAndDestroyedOnClose)
{
    // The semicolon in the path is deliberate: it also separates the fields of the connect string,
    // and the expected text shows that it is passed on without escaping.
    DataConnectionIfc* connection = Open(kOvlen, "/data/a;b.olx");
    const std::vector<std::string> tags{"Furnace 1:Zone A.V1"};
    EXPECT_EQ(connection->PrecacheTagValues(&tags, &from_, &to_), 0);
    EXPECT_EQ(connection->PrecacheTagValues(&tags, &from_, &to_), 0);
    std::string instrument = "Furnace 1";
    Fetchwell::InstrumentInfo info;
    // Instrument information is answered by the history plug-in, so the browser's create counter
    // stays at 0 below.
    EXPECT_EQ(connection->GetInstrumentInfo(&instrument, &info), 0);

    EXPECT_EQ(ovlenHistory_->creates, 1);
    EXPECT_EQ(ovlenHistory_->connects, 1);
    EXPECT_EQ(ovlenHistory_->connectString, "T=0;P=/data/a;b.olx;");
    EXPECT_EQ(browser_->creates, 0);
    EXPECT_EQ(quvoHistory_->creates, 0);

    EXPECT_EQ(Close(connection), 0);
    EXPECT_EQ(ovlenHistory_->destroys, 1);
    // Closing destroys the object without a disconnect call before it; a plug-in has to release
    // its connection when it is destroyed.
    EXPECT_EQ(ovlenHistory_->disconnects, 0);
}

// The type picks the library and also appears in the connect string, here T=1 for the folder kind.
TEST_F(DataConnectionTest, SourceTypeChoosesTheHistoryLibrary)
{
    DataConnectionIfc* connection = Open(kQuvo, "/recorders/line 3");
    const std::vector<std::string> tags{"R1:G1.T1"};
    EXPECT_EQ(connection->PrecacheTagValues(&tags, &from_, &to_), 0);
    EXPECT_EQ(quvoHistory_->creates, 1);
    EXPECT_EQ(quvoHistory_->connectString, "T=1;P=/recorders/line 3;");
    EXPECT_EQ(ovlenHistory_->creates, 0);

    // Type 5 is not in the table and names no plug-ins. Opening still works, and the missing pair
    // shows as 7 from both the history side and the browse side.
    DataConnectionIfc* other = Open(5);
    EXPECT_EQ(other->PrecacheTagValues(&tags, &from_, &to_), 7);
    std::vector<std::string> names;
    EXPECT_EQ(other->GetInstrumentList(&names), 7);
    EXPECT_EQ(Close(other), 0);
}

// A kind of source the built-in table does not know names its own plug-in pair: the type only
// goes into the connect string, and the pair named is made, asked and destroyed.
TEST_F(DataConnectionTest, ANamedPluginPairAnswersForATypeOfItsOwn)
{
    // Filled by hand because Open takes just a type and a path, while this test has to name the
    // plug-in pair.
    Fetchwell::DataSourceConnectionParam param;
    param.Type = 5;
    param.Path = "/recorders/csv";
    param.HistoryPlugin = "ixor_quvo_direct_history.dll";
    param.BrowserPlugin = "ixorbrauvik_browser.dll";
    DataConnectionIfc* connection = nullptr;
    ASSERT_EQ(OpenConnection(&param, &connection), 0);
    // Registered with the fixture so that TearDown closes it if an ASSERT ends the test early.
    open_.push_back(connection);
    const std::vector<std::string> tags{"R1:G1.T1"};
    EXPECT_EQ(connection->PrecacheTagValues(&tags, &from_, &to_), 0);
    EXPECT_EQ(quvoHistory_->creates, 1);
    EXPECT_EQ(quvoHistory_->connectString, "T=5;P=/recorders/csv;");
    EXPECT_EQ(ovlenHistory_->creates, 0);
    // The tree is keyed by the path being browsed, and the empty key is the top level, where the
    // instruments are.
    browser_->tree[""] = {{"R1", "R1", 1}};
    std::vector<std::string> names;
    EXPECT_EQ(connection->GetInstrumentList(&names), 0);
    EXPECT_EQ(browser_->creates, 1);
    EXPECT_EQ(browser_->connectString, "T=5;P=/recorders/csv;");
    EXPECT_EQ(Close(connection), 0);
    EXPECT_EQ(quvoHistory_->destroys, 1);
    EXPECT_EQ(browser_->destroys, 1);
}

// The table of kinds: the shipped two as the plug-ins name their libraries, and a kind registered
// beside them (here over the history-folder pair) read through its own pair with its plug-in type
// told, until it is taken out again; the shipped kinds stay whatever is registered.
TEST_F(DataConnectionTest, AKindRegisteredInTheTableIsReadThroughItsOwnPair)
{
    // One expected row of the table. The rows are written out in full rather than taken from the
    // table, so a changed library name or shape makes the comparison fail.
    struct Shipped {
        int id;
        int type;
        const char* history;
        const char* browser;
        Fetchwell::SourceShape shape;
    };
    for (const Shipped c :
         {Shipped{SOURCE_TYPE_OVLEN, SOURCE_TYPE_OVLEN, "ixorbrauvik_history.dll", "ixorbrauvik_browser.dll",
                  Fetchwell::SourceShape::File},
          Shipped{SOURCE_TYPE_QUVO, SOURCE_TYPE_QUVO, "ixor_quvo_direct_history.dll", "ixor_quvo_direct_browser.dll",
                  Fetchwell::SourceShape::Folder}}) {
        const std::optional<Fetchwell::SourceKind> kind = Fetchwell::FindSourceKind(c.id);
        ASSERT_TRUE(kind.has_value()) << c.id;
        EXPECT_EQ(kind->pluginType, c.type);
        EXPECT_EQ(kind->historyPlugin, c.history);
        EXPECT_EQ(kind->browserPlugin, c.browser);
        EXPECT_EQ(kind->shape, c.shape);
    }
    // Any other type names no plug-in, so nothing loads.
    for (const int other : {2, -1, 7}) EXPECT_FALSE(Fetchwell::FindSourceKind(other).has_value()) << other;

    // The id 7 and the plug-in type differ on purpose. The id finds the kind in the table, while
    // the plug-in is told the type, so the connect string below reads T=1 and not T=7.
    Fetchwell::RegisterSourceKind({7, SOURCE_TYPE_QUVO, "ixor_quvo_direct_history.dll", "ixorbrauvik_browser.dll",
                                   Fetchwell::SourceShape::Folder});
    const std::optional<Fetchwell::SourceKind> csv = Fetchwell::FindSourceKind(7);
    ASSERT_TRUE(csv.has_value());
    // Two shipped kinds and the new one. A second registration under id 7 would replace the entry
    // and leave the size at 3.
    EXPECT_EQ(Fetchwell::SourceKinds().size(), 3u);
    // ConnectionParam copies the pair's names and the plug-in type into the parameters, so the
    // connection carries what it needs and the id 7 is not passed on.
    const Fetchwell::DataSourceConnectionParam param = Fetchwell::ConnectionParam(*csv, "/recorders/csv");
    DataConnectionIfc* connection = nullptr;
    ASSERT_EQ(OpenConnection(&param, &connection), 0);
    open_.push_back(connection);
    const std::vector<std::string> tags{"R1:G1.T1"};
    EXPECT_EQ(connection->PrecacheTagValues(&tags, &from_, &to_), 0);
    EXPECT_EQ(quvoHistory_->connectString, "T=1;P=/recorders/csv;");
    EXPECT_EQ(ovlenHistory_->creates, 0);
    // The table is a static that outlives the test, so the kind has to be taken out again or later
    // tests would find it. The first call removes one entry and returns true; the second finds
    // nothing to remove and returns false.
    EXPECT_TRUE(Fetchwell::UnregisterSourceKind(7));
    EXPECT_FALSE(Fetchwell::UnregisterSourceKind(7));
    EXPECT_EQ(Fetchwell::SourceKinds().size(), 2u);
    EXPECT_EQ(Fetchwell::FindSourceKind(1)->historyPlugin, "ixor_quvo_direct_history.dll");
}

// Values are read in two steps: the tags are pre-read for a window, then fetched for it. The three
// tags cover samples around the start, no samples, and a sample exactly at the end.
TEST_F(DataConnectionTest, TagValuesComeBackValueFirstPerTagInOrder)
{
    // For 8:00 to 9:00 the samples at 7:59 and 9:01 fall out, so two of these four remain: 100.5
    // at 8:00 and 101.25 at 8:30.
    ovlenHistory_->source["A"] = {Sample(7, 59, 1.0), Sample(8, 0, 100.5), Sample(8, 30, 101.25), Sample(9, 1, 2.0)};
    ovlenHistory_->source["B"] = {};
    ovlenHistory_->source["C"] = {Sample(9, 0, -40.0)};
    DataConnectionIfc* connection = Open(kOvlen);
    const std::vector<std::string> tags{"A", "B", "C"};
    ASSERT_EQ(connection->PrecacheTagValues(&tags, &from_, &to_), 0);
    EXPECT_EQ(ovlenHistory_->precached, tags);

    // One entry is there beforehand to show that results are appended: 1 kept and 3 tags make the
    // 4 lists expected, with the tag at position i landing at i + 1.
    std::vector<Fetchwell::TagValueList> lists(1);
    lists[0].Name = "kept";
    ASSERT_EQ(connection->GetTagValues(&lists, &tags, &from_, &to_), 0);
    ASSERT_EQ(lists.size(), 4u);
    EXPECT_EQ(lists[0].Name, "kept");
    EXPECT_EQ(lists[1].Name, "A");
    ASSERT_EQ(lists[1].Values.size(), 2u);
    EXPECT_EQ(lists[1].Values[0].Value, 100.5);
    EXPECT_EQ(lists[1].Values[0].Time, At(8, 0));
    EXPECT_EQ(lists[1].Values[1].Value, 101.25);
    EXPECT_EQ(lists[1].Values[1].Time, At(8, 30));
    EXPECT_EQ(lists[2].Name, "B");
    // A tag without samples still gets a list of its own, which keeps the lists in step with the
    // tags asked for.
    EXPECT_TRUE(lists[2].Values.empty());
    EXPECT_EQ(lists[3].Name, "C");
    ASSERT_EQ(lists[3].Values.size(), 1u);
    EXPECT_EQ(lists[3].Values[0].Value, -40.0);

    // The single-tag call appends as well: one default value stays at index 0, the two samples
    // follow, and 101.25 ends up at index 2.
    std::vector<Fetchwell::DataValue> single(1);
    const std::string tag = "A";
    ASSERT_EQ(connection->GetSingleTagValues(&single, &tag, &from_, &to_), 0);
    ASSERT_EQ(single.size(), 3u);  // appended to what was there
    EXPECT_EQ(single[2].Value, 101.25);
}

// Taking values over by lease is an offer the plug-in may not support. The result is then 1 with
// an emptied lease, and the caller falls back on GetSingleTagValues.
TEST_F(DataConnectionTest, APluginThatKeepsItsValuesToItselfHandsNothingOverAndIsNotAsked)
{
    ovlenHistory_->source["A"] = {Sample(8, 0, 100.5), Sample(8, 30, 101.25)};
    DataConnectionIfc* connection = Open(kOvlen);
    const std::vector<std::string> tags{"A"};
    ASSERT_EQ(connection->PrecacheTagValues(&tags, &from_, &to_), 0);
    const std::string tag = "A";
    Fetchwell::TagSampleLease lease;
    // Set to a wrong count, so that the 0 below proves the lease is cleared even when nothing is
    // handed over.
    lease.Count = 9;
    EXPECT_EQ(connection->TakeSingleTagValues(&lease, &tag, &from_, &to_), 1);
    EXPECT_EQ(lease.Count, 0u);
    EXPECT_EQ(lease.Values, nullptr);
    EXPECT_EQ(lease.Keeper, nullptr);
    // The refusal is decided without asking the plug-in for values, so trying the lease first
    // costs no read.
    EXPECT_EQ(ovlenHistory_->tagValueCalls, 0);
    // Its values come as before.
    std::vector<Fetchwell::DataValue> values;
    ASSERT_EQ(connection->GetSingleTagValues(&values, &tag, &from_, &to_), 0);
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[1].Value, 101.25);
}

// A failure in the middle keeps what was already fetched: the caller gets code 1 together with the
// lists of the tags before the failing one.
TEST_F(DataConnectionTest, GetTagValuesStopsAtTheFirstFailingTag)
{
    ovlenHistory_->source["T1"] = {Sample(8, 10, 500.0)};
    ovlenHistory_->source["T3"] = {Sample(8, 20, 510.0)};
    DataConnectionIfc* connection = Open(kOvlen);
    // T3 is pre-read and would succeed, so its absence from the result can come only from stopping
    // at T2.
    const std::vector<std::string> precache{"T1", "T3"};
    ASSERT_EQ(connection->PrecacheTagValues(&precache, &from_, &to_), 0);

    const std::vector<std::string> tags{"T1", "T2", "T3"};  // T2 was never pre-read
    std::vector<Fetchwell::TagValueList> lists;
    EXPECT_EQ(connection->GetTagValues(&lists, &tags, &from_, &to_), 1);
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0].Name, "T1");
    ASSERT_EQ(lists[0].Values.size(), 1u);
    EXPECT_EQ(lists[0].Values[0].Value, 500.0);
    // One call for T1 and one for T2, the tag that failed.
    EXPECT_EQ(ovlenHistory_->tagValueCalls, 2);  // T3 not asked

    std::vector<Fetchwell::DataValue> values;
    const std::string missing = "T2";
    EXPECT_EQ(connection->GetSingleTagValues(&values, &missing, &from_, &to_), 1);
    EXPECT_TRUE(values.empty());
}

// The refused tag is recorded too, since the plug-in was asked for it; \"later\" is missing
// because the engine stops there.
TEST_F(DataConnectionTest, PrecacheStopsAtTheFirstRefusedTag)
{
    ovlenHistory_->unreadableTags = {"bad"};
    DataConnectionIfc* connection = Open(kOvlen);
    const std::vector<std::string> tags{"ok", "bad", "later"};
    EXPECT_EQ(connection->PrecacheTagValues(&tags, &from_, &to_), 1);
    EXPECT_EQ(ovlenHistory_->precached, (std::vector<std::string>{"ok", "bad"}));
}

// A failed connect is remembered for the life of the connection. The plug-in's own code 3 is not
// passed on; callers see 7 from each later request, without another attempt.
TEST_F(DataConnectionTest, FailedConnectGives7WithoutASecondCreateOrConnect)
{
    ovlenHistory_->connectResult = 3;
    ovlenHistory_->source["A"] = {Sample(8, 5, 1.0)};
    DataConnectionIfc* connection = Open(kOvlen);
    const std::vector<std::string> tags{"A"};
    EXPECT_EQ(connection->PrecacheTagValues(&tags, &from_, &to_), 7);
    EXPECT_EQ(connection->PrecacheTagValues(&tags, &from_, &to_), 7);

    std::vector<Fetchwell::DataValue> values;
    const std::string tag = "A";
    EXPECT_EQ(connection->GetSingleTagValues(&values, &tag, &from_, &to_), 7);
    std::vector<Fetchwell::BatchInfo> batches;
    const std::string instrument = "I";
    const std::string group = "G";
    EXPECT_EQ(connection->GetBatchList(&instrument, &group, &batches), 7);
    // 7 comes before anything else: the caller's record is not even cleared.
    Fetchwell::DataAvailabilityInfo availability;
    // A marker value: it has to survive the call, which shows that the plug-in check comes before
    // the record is cleared.
    availability.Flags = 42;
    EXPECT_EQ(connection->GetDataAvailabilityInfo(&tags, &availability), 7);
    EXPECT_EQ(availability.Flags, 42);

    EXPECT_EQ(ovlenHistory_->creates, 1);
    EXPECT_EQ(ovlenHistory_->connects, 1);
    // The unconnected object is never asked anything.
    EXPECT_TRUE(ovlenHistory_->precached.empty());
    // Sample data was scripted for tag A, so a request that slipped through to the unconnected
    // object would be counted here.
    EXPECT_EQ(ovlenHistory_->tagValueCalls, 0);
    EXPECT_EQ(ovlenHistory_->otherCalls, 0);

    EXPECT_EQ(Close(connection), 0);
    // The object was created even though it couldn't connect, so closing still has to destroy it.
    EXPECT_EQ(ovlenHistory_->destroys, 1);
}

// Unlike a failed connect, a failed creation leaves no object behind, so the next request tries
// again and can succeed on the same connection.
TEST_F(DataConnectionTest, FailedCreationGives7AndIsTriedAgainNextTime)
{
    ovlenHistory_->createResult = IXOR_CREATE_FAILED;
    DataConnectionIfc* connection = Open(kOvlen);
    const std::vector<std::string> tags{"A"};
    EXPECT_EQ(connection->PrecacheTagValues(&tags, &from_, &to_), 7);
    EXPECT_EQ(ovlenHistory_->connects, 0);

    ovlenHistory_->createResult = 0;
    EXPECT_EQ(connection->PrecacheTagValues(&tags, &from_, &to_), 0);
    // The counter takes in the failed attempt: one refused and one successful creation make 2,
    // while the connect happens once.
    EXPECT_EQ(ovlenHistory_->creates, 2);
    EXPECT_EQ(ovlenHistory_->connects, 1);
}

// The history library of this kind is present but its browser is not, so the three browse calls
// give 7 and leave the caller's list as it was.
TEST_F(DataConnectionTest, BrowsingATypeOneSourceGives7)
{
    DataConnectionIfc* connection = Open(kQuvo, "/recorders");
    std::vector<std::string> names{"kept"};
    const std::string instrument = "R1";
    const std::string group = "G1";
    EXPECT_EQ(connection->GetInstrumentList(&names), 7);
    EXPECT_EQ(connection->GetGroupListByInstrument(&instrument, &names), 7);
    EXPECT_EQ(connection->GetTagList(&instrument, &group, &names), 7);
    EXPECT_EQ(names, std::vector<std::string>{"kept"});
    EXPECT_EQ(browser_->creates, 0);
    // Its browser is not in the plug-in folder: the connection names it and where it was looked for.
    const ixorplugincreator::LoadProblem problem = connection->GetLoadProblem();
    EXPECT_EQ(problem.kind, ixorplugincreator::LoadProblem::MISSING);
    // The kind names a .dll, but the problem reports the .so file that was looked for on this
    // platform.
    EXPECT_EQ(problem.file, "ixor_quvo_direct_browser.so");
    EXPECT_EQ(problem.folder, FETCHWELL_TEST_PLUGIN_DIR);
    EXPECT_EQ(Close(connection), 0);
}

// The result 7 stands both for a plug-in that couldn't be loaded and for a browse that failed.
// GetLoadProblem is what tells them apart, so it has to stay NONE after the second call.
TEST_F(DataConnectionTest, APluginThatLoadsLeavesNoLoadProblem)
{
    DataConnectionIfc* connection = Open(kOvlen);
    std::vector<std::string> names;
    browser_->tree[""] = {{"Furnace 1", "Furnace 1", 1}};
    const std::string missing = "no such instrument";
    EXPECT_EQ(connection->GetInstrumentList(&names), 0);
    EXPECT_EQ(connection->GetGroupListByInstrument(&missing, &names), 7);  // a failure of the browse's own
    EXPECT_EQ(connection->GetLoadProblem().kind, ixorplugincreator::LoadProblem::NONE);
}

// Items carry a full path and a short name. The engine browses by the full path and returns the
// short name, so \"Furnace 1:Zone A.V1\" comes back as \"V1\".
TEST_F(DataConnectionTest, BrowsingKeepsTheItemNamesOfEachLevel)
{
    browser_->connectResult = 3;  // ignored: browsing tells whether the source is usable
    // BatchDetails is listed like any other top-level item; the engine doesn't filter it out.
    browser_->tree[""] = {{"Furnace 1", "Furnace 1", 1}, {"BatchDetails", "BatchDetails", 1}};
    browser_->tree["Furnace 1"] = {{"Furnace 1:Zone A", "Zone A", 1}};
    browser_->tree["Furnace 1:Zone A"] = {{"Furnace 1:Zone A.V1", "V1", 0}, {"Furnace 1:Zone A.V2", "V2", 0}};
    DataConnectionIfc* connection = Open(kOvlen, "C:/Archive/ovlen.olx");

    std::vector<std::string> instruments;
    ASSERT_EQ(connection->GetInstrumentList(&instruments), 0);
    EXPECT_EQ(instruments, (std::vector<std::string>{"Furnace 1", "BatchDetails"}));
    std::vector<std::string> groups;
    const std::string instrument = "Furnace 1";
    ASSERT_EQ(connection->GetGroupListByInstrument(&instrument, &groups), 0);
    EXPECT_EQ(groups, std::vector<std::string>{"Zone A"});
    std::vector<std::string> tags{"kept"};
    const std::string group = "Zone A";
    // Instrument and group are joined with a colon to form the path browsed, \"Furnace 1:Zone A\",
    // as the recorded paths below confirm.
    ASSERT_EQ(connection->GetTagList(&instrument, &group, &tags), 0);
    EXPECT_EQ(tags, (std::vector<std::string>{"kept", "V1", "V2"}));

    std::vector<std::string> none;
    const std::string unknown = "Furnace 9";
    EXPECT_EQ(connection->GetGroupListByInstrument(&unknown, &none), 7);
    EXPECT_TRUE(none.empty());

    // One browse per request, in the order made. The unknown instrument is recorded as well, so
    // its 7 comes from the browse and not from a check beforehand.
    EXPECT_EQ(browser_->browsedPaths,
              (std::vector<std::string>{"", "Furnace 1", "Furnace 1:Zone A", "Furnace 9"}));
    EXPECT_EQ(browser_->creates, 1);
    EXPECT_EQ(browser_->connects, 1);
    EXPECT_EQ(browser_->connectString, "T=0;P=C:/Archive/ovlen.olx;");
    EXPECT_EQ(ovlenHistory_->creates, 0);

    EXPECT_EQ(Close(connection), 0);
    EXPECT_EQ(browser_->destroys, 1);
    EXPECT_EQ(browser_->disconnects, 0);
}

// The browser follows the same rule as the history plug-in: a refused creation is not remembered,
// and the second request makes it on the same connection.
TEST_F(DataConnectionTest, BrowserThatCannotBeMadeIsTriedAgain)
{
    browser_->createResult = IXOR_CREATE_FAILED;
    browser_->tree[""] = {{"I", "I", 1}};
    DataConnectionIfc* connection = Open(kOvlen);
    std::vector<std::string> names;
    EXPECT_EQ(connection->GetInstrumentList(&names), 7);
    browser_->createResult = 0;
    EXPECT_EQ(connection->GetInstrumentList(&names), 0);
    EXPECT_EQ(names, std::vector<std::string>{"I"});
    EXPECT_EQ(browser_->creates, 2);
}

// Batches differ from availability records and analysis errors: the plug-in's code 12 is returned,
// yet the batch it delivered is still appended. A caller must not take a non-zero code to mean an
// empty list.
TEST_F(DataConnectionTest, BatchesAreAppendedWhateverTheCode)
{
    HdaClient::BatchData batch;
    batch.Name = "Charge 17";
    batch.Start = At(8, 0);
    batch.End = At(8, 45);
    ovlenHistory_->batches = {batch};
    ovlenHistory_->batchResult = 12;
    DataConnectionIfc* connection = Open(kOvlen);
    const std::string instrument = "Furnace 1";
    const std::string group = "Zone A";
    std::vector<Fetchwell::BatchInfo> batches;
    EXPECT_EQ(connection->GetBatchList(&instrument, &group, &batches), 12);
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].Name, "Charge 17");
    EXPECT_EQ(batches[0].Start, At(8, 0));
    EXPECT_EQ(batches[0].End, At(8, 45));
    EXPECT_EQ(ovlenHistory_->instrument, instrument);
    EXPECT_EQ(ovlenHistory_->group, group);
}

// The caller's record is cleared once the plug-in exists and filled only when the plug-in returns
// 0, so a failure can't leave the values of an earlier call in it.
TEST_F(DataConnectionTest, AvailabilityIsCopiedOnlyOnSuccess)
{
    ovlenHistory_->availability.First = At(6, 0);
    ovlenHistory_->availability.Last = At(18, 0);
    ovlenHistory_->availability.Flags = 10;
    DataConnectionIfc* connection = Open(kOvlen);
    const std::vector<std::string> tags{"A", "B"};

    Fetchwell::DataAvailabilityInfo info;
    ASSERT_EQ(connection->GetDataAvailabilityInfo(&tags, &info), 0);
    EXPECT_EQ(info.First, At(6, 0));
    EXPECT_EQ(info.Last, At(18, 0));
    EXPECT_EQ(info.Flags, 10);
    EXPECT_EQ(ovlenHistory_->tags, tags);

    // The plug-in fills its record and then fails: the caller's record stays cleared.
    ovlenHistory_->availabilityResult = 3201;
    // The record still holds 6:00 and flags 10 from the successful call, so finding it empty
    // afterwards shows that it was cleared and that the failing plug-in's values were dropped.
    EXPECT_EQ(connection->GetDataAvailabilityInfo(&tags, &info), 3201);
    EXPECT_EQ(info.First, SYSTEMTIME{});
    EXPECT_EQ(info.Flags, 0);

    Fetchwell::DataAvailabilityInfo byGroup;
    // The variant by instrument and group keeps the same rule: the 7 set here is gone after the
    // failing call.
    byGroup.Flags = 7;
    EXPECT_EQ(connection->GetDataAvailabilityInfoByInstrumentGroup("Furnace 1", "Zone A", &byGroup), 3201);
    EXPECT_EQ(byGroup.Flags, 0);
    ovlenHistory_->availabilityResult = 0;
    ASSERT_EQ(connection->GetDataAvailabilityInfoByInstrumentGroup("Furnace 1", "Zone A", &byGroup), 0);
    EXPECT_EQ(byGroup.Last, At(18, 0));
    EXPECT_EQ(ovlenHistory_->instrument, "Furnace 1");
    EXPECT_EQ(ovlenHistory_->group, "Zone A");

    // Every record handed to the plug-in came cleared, not left over from an earlier call.
    EXPECT_TRUE(ovlenHistory_->recordHandedClear);
}

// The history-file plug-in answers 13 for an empty tag list; the engine passes the code on and
// leaves the caller's record cleared.
TEST_F(DataConnectionTest, AvailabilityCodesOfTheHistoryFilePluginPassThrough)
{
    quvoHistory_->availability.First = At(6, 0);
    quvoHistory_->availability.Flags = 10;
    DataConnectionIfc* connection = Open(kQuvo, "/recorders");
    const std::vector<std::string> none;
    Fetchwell::DataAvailabilityInfo info;
    // Overwritten with 0 by the failing call, although the script holds flags 10 that must not
    // reach the caller.
    info.Flags = 99;
    // The empty list is passed to the plug-in rather than refused by the engine, which gives 4
    // only for a null pointer.
    EXPECT_EQ(connection->GetDataAvailabilityInfo(&none, &info), 13);
    EXPECT_EQ(info.Flags, 0);
    EXPECT_EQ(info.First, SYSTEMTIME{});
    const std::vector<std::string> tags{"R1:G1.T1"};
    ASSERT_EQ(connection->GetDataAvailabilityInfo(&tags, &info), 0);
    EXPECT_EQ(info.Flags, 10);
    EXPECT_EQ(ovlenHistory_->creates, 0);
}

// The script keeps its one error for both calls. Appending after the failure would make the list 2
// long, so the size of 1 shows that the second delivery was dropped.
TEST_F(DataConnectionTest, AnalysisErrorsAreAppendedOnlyOnSuccess)
{
    HdaClient::TagDataError error;
    error.Tag = "B";
    error.Code = 2;
    ovlenHistory_->analysisErrors = {error};
    DataConnectionIfc* connection = Open(kOvlen);
    const std::vector<std::string> tags{"A", "B"};
    std::vector<Fetchwell::TagDataError> errors;
    ASSERT_EQ(connection->DoDataAnalysis(&tags, &from_, &to_, &errors), 0);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].Tag, "B");
    EXPECT_EQ(errors[0].Code, 2);

    ovlenHistory_->analysisResult = 8;
    EXPECT_EQ(connection->DoDataAnalysis(&tags, &from_, &to_, &errors), 8);
    EXPECT_EQ(errors.size(), 1u);
}

// In contrast to the availability record, the caller's text is not cleared on failure: the value
// from the earlier success stays.
TEST_F(DataConnectionTest, InstrumentTextIsStoredOnlyOnSuccess)
{
    // The history-file plug-in names an instrument by its six identifier bytes.
    quvoHistory_->instrumentText = "00-1A-2B-3C-4D-5E";
    DataConnectionIfc* connection = Open(kQuvo, "/recorders");
    const std::string instrument = "R1";
    Fetchwell::InstrumentInfo info;
    ASSERT_EQ(connection->GetInstrumentInfo(&instrument, &info), 0);
    EXPECT_EQ(info.Text, "00-1A-2B-3C-4D-5E");

    // The text is changed along with the result, so a copy made in spite of the failure would be
    // visible.
    quvoHistory_->instrumentResult = 8;
    quvoHistory_->instrumentText = "changed";
    EXPECT_EQ(connection->GetInstrumentInfo(&instrument, &info), 8);
    EXPECT_EQ(info.Text, "00-1A-2B-3C-4D-5E");
    EXPECT_TRUE(quvoHistory_->recordHandedClear);
}

// Every member first makes its plug-in exist, then looks at its arguments: null (or an empty
// instrument) gives 4 once the plug-in is there, and 7 from a source whose plug-ins cannot load.
TEST_F(DataConnectionTest, NullArgumentsGive4OnceThePluginExistsAnd7WithoutIt)
{
    // Valid arguments shared by the calls below. Each call replaces a single one with null or an
    // empty instrument, so a 4 can be traced to that argument.
    const std::vector<std::string> tags{"A"};
    std::vector<std::string> names;
    const std::string text = "x";
    std::vector<Fetchwell::TagValueList> lists;
    std::vector<Fetchwell::DataValue> values;
    std::vector<Fetchwell::BatchInfo> batches;
    std::vector<Fetchwell::TagDataError> errors;
    Fetchwell::DataAvailabilityInfo availability;
    Fetchwell::InstrumentInfo info;
    Fetchwell::TagSampleLease lease;
    const SYSTEMTIME* from = &from_;
    const SYSTEMTIME* to = &to_;

    using Call = std::function<int(DataConnectionIfc*)>;
    // Kept apart from the data calls because these need the browser plug-in and the others the
    // history plug-in; each group's first call is the one that makes its plug-in.
    const Call browseCalls[] = {
        [&](DataConnectionIfc* c) { return c->GetInstrumentList(nullptr); },
        [&](DataConnectionIfc* c) { return c->GetGroupListByInstrument(nullptr, &names); },
        [&](DataConnectionIfc* c) { return c->GetGroupListByInstrument(&text, nullptr); },
        [&](DataConnectionIfc* c) { return c->GetTagList(nullptr, &text, &names); },
        [&](DataConnectionIfc* c) { return c->GetTagList(&text, nullptr, &names); },
        [&](DataConnectionIfc* c) { return c->GetTagList(&text, &text, nullptr); },
    };
    // The by-group availability call takes its names as text and not by pointer, so an empty
    // instrument stands for the missing one. A new data member with pointer arguments needs a row
    // here for each of them.
    const Call dataCalls[] = {
        [&](DataConnectionIfc* c) { return c->GetBatchList(nullptr, &text, &batches); },
        [&](DataConnectionIfc* c) { return c->GetBatchList(&text, nullptr, &batches); },
        [&](DataConnectionIfc* c) { return c->GetBatchList(&text, &text, nullptr); },
        [&](DataConnectionIfc* c) { return c->GetDataAvailabilityInfo(nullptr, &availability); },
        [&](DataConnectionIfc* c) { return c->GetDataAvailabilityInfo(&tags, nullptr); },
        [&](DataConnectionIfc* c) { return c->GetDataAvailabilityInfoByInstrumentGroup("", "G", &availability); },
        [&](DataConnectionIfc* c) { return c->GetDataAvailabilityInfoByInstrumentGroup("I", "G", nullptr); },
        [&](DataConnectionIfc* c) { return c->DoDataAnalysis(nullptr, from, to, &errors); },
        [&](DataConnectionIfc* c) { return c->DoDataAnalysis(&tags, nullptr, to, &errors); },
        [&](DataConnectionIfc* c) { return c->DoDataAnalysis(&tags, from, nullptr, &errors); },
        [&](DataConnectionIfc* c) { return c->DoDataAnalysis(&tags, from, to, nullptr); },
        [&](DataConnectionIfc* c) { return c->GetTagValues(nullptr, &tags, from, to); },
        [&](DataConnectionIfc* c) { return c->GetTagValues(&lists, nullptr, from, to); },
        [&](DataConnectionIfc* c) { return c->GetTagValues(&lists, &tags, nullptr, to); },
        [&](DataConnectionIfc* c) { return c->GetTagValues(&lists, &tags, from, nullptr); },
        [&](DataConnectionIfc* c) { return c->GetSingleTagValues(nullptr, &text, from, to); },
        [&](DataConnectionIfc* c) { return c->GetSingleTagValues(&values, nullptr, from, to); },
        [&](DataConnectionIfc* c) { return c->GetSingleTagValues(&values, &text, nullptr, to); },
        [&](DataConnectionIfc* c) { return c->GetSingleTagValues(&values, &text, from, nullptr); },
        [&](DataConnectionIfc* c) { return c->TakeSingleTagValues(nullptr, &text, from, to); },
        [&](DataConnectionIfc* c) { return c->TakeSingleTagValues(&lease, nullptr, from, to); },
        [&](DataConnectionIfc* c) { return c->TakeSingleTagValues(&lease, &text, nullptr, to); },
        [&](DataConnectionIfc* c) { return c->TakeSingleTagValues(&lease, &text, from, nullptr); },
        [&](DataConnectionIfc* c) { return c->PrecacheTagValues(nullptr, from, to); },
        [&](DataConnectionIfc* c) { return c->PrecacheTagValues(&tags, nullptr, to); },
        [&](DataConnectionIfc* c) { return c->PrecacheTagValues(&tags, from, nullptr); },
        [&](DataConnectionIfc* c) { return c->GetInstrumentInfo(nullptr, &info); },
        [&](DataConnectionIfc* c) { return c->GetInstrumentInfo(&text, nullptr); },
    };

    // The same calls run against both connections. Getting 7 and not 4 from the second proves the
    // order of the checks, since the argument is wrong in both cases.
    DataConnectionIfc* available = Open(kOvlen);
    DataConnectionIfc* unavailable = Open(5);
    for (std::size_t i = 0; i < std::size(browseCalls); ++i) {
        // The index in the message is the position in the array, counted from 0, as the lambdas
        // have no names of their own.
        EXPECT_EQ(browseCalls[i](available), 4) << "browse case " << i;
        EXPECT_EQ(browseCalls[i](unavailable), 7) << "browse case " << i;
    }
    for (std::size_t i = 0; i < std::size(dataCalls); ++i) {
        EXPECT_EQ(dataCalls[i](available), 4) << "data case " << i;
        EXPECT_EQ(dataCalls[i](unavailable), 7) << "data case " << i;
    }
    // Made and connected once each; never asked with a missing argument.
    EXPECT_EQ(browser_->creates, 1);
    // Six browse calls went through this connection, so a count of 1 shows that a refused argument
    // neither drops the plug-in nor connects it again.
    EXPECT_EQ(browser_->connects, 1);
    EXPECT_TRUE(browser_->browsedPaths.empty());
    EXPECT_EQ(ovlenHistory_->creates, 1);
    EXPECT_EQ(ovlenHistory_->connects, 1);
    // These zeros show that the engine turns a missing argument away itself, so a plug-in need not
    // expect null from these calls.
    EXPECT_EQ(ovlenHistory_->otherCalls, 0);
    EXPECT_EQ(ovlenHistory_->tagValueCalls, 0);
    EXPECT_TRUE(ovlenHistory_->precached.empty());
}

}  // namespace
