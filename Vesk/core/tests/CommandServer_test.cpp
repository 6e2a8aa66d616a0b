// The program's command server: its port parameter, the profile-list operations over loopback,
// who may store profiles, and what a store that fails leaves behind.
#include "CoreFixture.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "Farcall/Wire.h"
#include "Localization/Localization.h"
#include "TestPeer.h"
#include "VeskCore/CommandServer.h"
#include "VeskCore/ConfigurationXml.h"
#include "VeskCore/ProfileConversion.h"
#include "Wirelet/Client.h"
#include "platform/diagnostics.h"

using namespace core_test;
using veskdb_test::HeldLock;
using Vemra::Farcall::CmdGetListProfile;
using Vemra::Farcall::ResultCmdGetListProfile;
using Vemra::Vesk::Synch::VeskProfileInfo;

namespace {

// Stores a profile of that name with one setpoint; returns its key.
int StoreProfile(const std::string& name, const std::string& customer, int precision = 1)
{
    VeskDb::Profile p;
    p.Name = name;
    p.CustomerName = customer;
    p.FloatPrecision = precision;
    VeskDb::SharedPtr<VeskDb::Setpoint> sp(new VeskDb::Setpoint());
    sp.Get()->Value = 800;
    p.SetpointArray.Add(sp);
    EXPECT_EQ(VeskDb::DbSaveProfile(&p), 0);
    return p.PK_Id;
}

std::list<VeskDb::Profile> Profiles()
{
    std::list<VeskDb::Profile> list;
    EXPECT_EQ(VeskDb::DbGetProfileList(&list), 0);
    return list;
}

// What the tests look at of a stored profile.
struct Stored {
    int PK_Id = 0;
    std::string CustomerName;
    int FloatPrecision = 0;
    std::vector<double> Setpoints;
};

// The stored profiles of that name.
std::vector<Stored> Named(const std::string& name)
{
    std::vector<Stored> out;
    for (VeskDb::Profile& p : Profiles())
        if (p.Name == name) {
            VeskDb::DbBindProfile(&p);
            Stored s{p.PK_Id, p.CustomerName, p.FloatPrecision, {}};
            for (unsigned int i = 0; i < p.SetpointArray.GetCount(); ++i)
                s.Setpoints.push_back(p.SetpointArray.GetAt(i).Get()->Value);
            out.push_back(s);
        }
    return out;
}

// Sets the parameter, adding its row when there is none.
void SetParam(const std::string& section, const std::string& name, const std::string& value)
{
    std::list<VeskDb::ConfigParam> params;
    ASSERT_EQ(VeskDb::DbGetConfigParamList(&params), 0);
    for (VeskDb::ConfigParam& p : params)
        if (p.ModuleName == section && p.ParamName == name) {
            p.ParamValue = value;
            ASSERT_EQ(VeskDb::DbSetConfigParam(&p), 0);
            return;
        }
    VeskDb::ConfigParam p;
    p.ModuleName = section;
    p.ParamName = name;
    p.ParamValue = value;
    ASSERT_EQ(VeskDb::DbAddConfigParam(&p), 0);
}

void DeleteParam(const std::string& name)
{
    std::list<VeskDb::ConfigParam> params;
    ASSERT_EQ(VeskDb::DbGetConfigParamList(&params), 0);
    for (const VeskDb::ConfigParam& p : params) {
        if (p.ParamName == name) {
            EXPECT_EQ(VeskDb::DbDelConfigParam(p.PK_Id), 0);
        }
    }
}

// Profile XML of a survey for customer `customer` with one setpoint of `setpoint` degrees.
std::string RemoteXml(const std::string& customer, double setpoint)
{
    CSurveyReportDef d;
    d.CustomerName = customer;
    d.FloatPrecision = 4;
    d.SetpointList = {{1, "", setpoint, 10, -10}};
    std::string xml;
    WriteConfigurationXml(d, true, xml);
    return xml;
}

CmdGetListProfile Command(int op, const std::vector<std::string>& names = {},
                          const std::vector<VeskProfileInfo>& profiles = {})
{
    CmdGetListProfile c;
    c.SetOpType(op);
    c.SetListName(names);
    c.SetListProfile(profiles);
    return c;
}

// Runs the handler directly, as a request from `peer`.
ResultCmdGetListProfile Ask(const CmdGetListProfile& command, const std::string& peer)
{
    HandlerCmdGetListProfile handler;
    ResultCmdGetListProfile result;
    EXPECT_EQ(handler.ExecuteFromPeer(&command, &result, peer), 0);
    return result;
}

// Starts `server` on a port of its own for the port parameter: "0" lets the system choose one
// while the server binds, so no other process can take it in between; the port it listens on.
// `requestTimeout`, when given, replaces the server's wait for a request's answer to be read.
std::uint16_t StartOnOwnPort(CommandServer& server, CommandHandlerSet& set,
                             std::optional<std::chrono::milliseconds> requestTimeout = std::nullopt)
{
    SetParam("Vesk", "PortCommandServer", "0");
    EXPECT_EQ(server.Init(), 0);
    if (requestTimeout) server.GetServer().SetRequestTimeout(*requestTimeout);
    std::vector<Vemra::Farcall::Handler*> handlers;
    set.GetHandlers(handlers);
    for (auto* h : handlers) server.RegisterCommandHandler(h);
    EXPECT_EQ(server.Start(), 0);
    return server.GetServer().GetListeningPort();
}

// Sets the busy time-out for the connections opened from here on, and back to the default at the end.
struct BusyTimeout {
    explicit BusyTimeout(int ms) { VeskDb::DbSetBusyTimeout(ms); }
    ~BusyTimeout() { VeskDb::DbSetBusyTimeout(-1); }
};

class CommandServerTest : public DataFolder {
protected:
    void SetUp() override
    {
        BuildCurrent();
        ASSERT_EQ(VeskDb::DbInit(Folder()), 0);
        for (const VeskDb::Profile& p : Profiles()) VeskDb::DbDelProfile(p.PK_Id);
        defaultId_ = StoreProfile("default", "Default customer");
        shopId_ = StoreProfile("Shop", "Shop customer", 2);
    }

    // Stores `count` profiles "<prefix> 0", "<prefix> 1" ... of `notes` setup notes of 250 bytes
    // each (about 275 bytes a note in a stored answer) and adds their names to `names`.
    static void StoreLargeProfiles(const std::string& prefix, int count, int notes, std::vector<std::string>* names = nullptr)
    {
        const std::string note(250, 'n');
        for (int i = 0; i < count; ++i) {
            VeskDb::Profile p;
            p.Name = prefix + " " + std::to_string(i);
            for (int n = 0; n < notes; ++n) {
                VeskDb::SharedPtr<VeskDb::SetupNote> sn(new VeskDb::SetupNote());
                sn.Get()->Value = note;
                p.SetupNoteArray.Add(sn);
            }
            ASSERT_EQ(VeskDb::DbSaveProfile(&p), 0);
            if (names != nullptr) names->push_back(p.Name);
        }
    }

    // "Shop" is still the one profile of its name that SetUp stored.
    void ExpectShopAsStored()
    {
        const auto shop = Named("Shop");
        ASSERT_EQ(shop.size(), 1u);
        EXPECT_EQ(shop[0].PK_Id, shopId_);
        EXPECT_EQ(shop[0].CustomerName, "Shop customer");
        EXPECT_EQ(shop[0].Setpoints, std::vector<double>{800});
    }

    int defaultId_ = 0;
    int shopId_ = 0;
};

TEST_F(CommandServerTest, ThePortComesFromTheParameterOfSectionVeskWithCase)
{
    EXPECT_EQ(CommandServerAddress(), ":10800");  // the shipped row
    DeleteParam("PortCommandServer");
    EXPECT_EQ(GetConfigParamValue("Vesk", "PortCommandServer"), "");
    EXPECT_EQ(CommandServerAddress(), ":10800");
    SetParam("Vesk", "PortCommandServer", "10900");
    EXPECT_EQ(CommandServerAddress(), ":10900");
    DeleteParam("PortCommandServer");
    SetParam("VESK", "PortCommandServer", "10900");
    SetParam("vesk", "PortCommandServer", "10901");
    SetParam("Vesk", "portcommandserver", "10902");
    EXPECT_EQ(CommandServerAddress(), ":10800");
    EXPECT_EQ(GetConfigParamValue("VESK", "PortCommandServer"), "10900");
}

TEST_F(CommandServerTest, TheServerListensOnItsPortOnEveryInterfaceAndAnswersLoopback)
{
    CommandHandlerSet set;
    std::vector<Vemra::Farcall::Handler*> handlers;
    set.GetHandlers(handlers);
    ASSERT_EQ(handlers.size(), 1u);
    EXPECT_EQ(handlers[0]->GetCmdId(), CmdGetListProfile::COMMAND_ID);
    EXPECT_FALSE(handlers[0]->IsAsynch());
    {
        CommandServer idle;
        EXPECT_EQ(idle.Start(), 16);  // not initialised
    }

    // The port the parameter names. A port seen free can be taken by a test of another process
    // before the server binds it; the start then fails at once, and another free port is tried.
    std::unique_ptr<CommandServer> started;
    std::uint16_t port = 0;
    for (int attempt = 0; attempt < 50 && !started; ++attempt) {
        Vemra::Wirelet::Server probe;
        probe.Init(Vemra::Wirelet::Endpoint("127.0.0.1:0", Vemra::Wirelet::TRANSPORT_TYPE_TCP));
        ASSERT_EQ(probe.Start(), 0);
        port = probe.GetListeningPort();
        ASSERT_NE(port, 0);
        probe.Stop();
        probe.Shut();
        SetParam("Vesk", "PortCommandServer", std::to_string(port));
        auto server = std::make_unique<CommandServer>();
        ASSERT_EQ(server->Init(), 0);
        for (auto* h : handlers) server->RegisterCommandHandler(h);
        if (server->Start() == 0) started = std::move(server);
    }
    ASSERT_TRUE(started) << "no free port could be bound";
    CommandServer& server = *started;
    EXPECT_EQ(server.GetServer().GetListeningPort(), port);

    Vemra::Wirelet::Client client("127.0.0.1:" + std::to_string(port));
    const CmdGetListProfile list = Command(CmdGetListProfile::OP_GET_LIST_NAME);
    ResultCmdGetListProfile names;
    ASSERT_EQ(client.ExecuteCommand(&list, &names), 0);
    EXPECT_EQ(names.GetRc(), 0);
    EXPECT_EQ(*names.GetListName(), (std::vector<std::string>{"default", "Shop"}));
    EXPECT_TRUE(names.GetListProfile()->empty());

    // Operations the handler does not know: Rc 8, empty lists, and still a transport success.
    for (const int op : {0, 7}) {
        const CmdGetListProfile unknown = Command(op, {"Shop"}, {{"Shop", RemoteXml("x", 1)}});
        ResultCmdGetListProfile result;
        ASSERT_EQ(client.ExecuteCommand(&unknown, &result), 0) << op;
        EXPECT_EQ(result.ResultCode, 0) << op;
        EXPECT_EQ(result.GetRc(), 8) << op;
        EXPECT_TRUE(result.GetListName()->empty()) << op;
        EXPECT_TRUE(result.GetListProfile()->empty()) << op;
    }

    // A store from this PC, once the parameter names it: the received profile replaces "Shop"
    // under a new key.
    SetParam("Vesk", "ProfileStorePeers", "127.0.0.1");
    const CmdGetListProfile store =
        Command(CmdGetListProfile::OP_SET_LIST_PROFILE, {}, {{"Shop", RemoteXml("Remote customer", 950)}});
    ResultCmdGetListProfile stored;
    ASSERT_EQ(client.ExecuteCommand(&store, &stored), 0);
    EXPECT_EQ(stored.GetRc(), 0);
    const auto shop = Named("Shop");
    ASSERT_EQ(shop.size(), 1u);
    EXPECT_NE(shop[0].PK_Id, shopId_);
    EXPECT_EQ(shop[0].CustomerName, "Remote customer");
    EXPECT_EQ(shop[0].Setpoints, std::vector<double>{950});

    // Once only listed PCs may store, this one is refused and nothing changes.
    SetParam("Vesk", "ProfileStorePeers", "192.0.2.10, 192.0.2.11");
    const CmdGetListProfile refused =
        Command(CmdGetListProfile::OP_SET_LIST_PROFILE, {}, {{"Shop", RemoteXml("Refused", 1)}, {"New", RemoteXml("N", 1)}});
    ResultCmdGetListProfile answer;
    ASSERT_EQ(client.ExecuteCommand(&refused, &answer), 0);
    EXPECT_EQ(answer.GetRc(), 8);
    EXPECT_EQ(Named("Shop").at(0).CustomerName, "Remote customer");
    EXPECT_TRUE(Named("New").empty());

    EXPECT_EQ(server.Stop(), 0);
    EXPECT_EQ(server.Shut(), 0);
}

TEST_F(CommandServerTest, NamesAndProfilesAreOpenToEveryPeer)
{
    const ResultCmdGetListProfile names = Ask(Command(CmdGetListProfile::OP_GET_LIST_NAME), "198.51.100.7");
    EXPECT_EQ(names.GetRc(), 0);
    EXPECT_EQ(*names.GetListName(), (std::vector<std::string>{"default", "Shop"}));

    // No name asked for (as older PCs ask): every profile sent, each with its XML; the
    // process-wide precision stays.
    Localization::GetInst()->SetFloatPrecision(3);
    const ResultCmdGetListProfile profiles = Ask(Command(CmdGetListProfile::OP_GET_LIST_PROFILE), "198.51.100.7");
    EXPECT_EQ(Localization::GetInst()->GetFloatPrecision(), 3);
    EXPECT_EQ(profiles.GetRc(), 0);
    EXPECT_TRUE(profiles.GetListName()->empty());
    const auto& list = *profiles.GetListProfile();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].Name, "default");
    EXPECT_EQ(list[1].Name, "Shop");
    // Names asked for: those only, exactly as named; a name not stored is left out.
    const ResultCmdGetListProfile asked =
        Ask(Command(CmdGetListProfile::OP_GET_LIST_PROFILE, {"Shop", "shop", "Gone"}), "198.51.100.7");
    EXPECT_EQ(asked.GetRc(), 0);
    ASSERT_EQ(asked.GetListProfile()->size(), 1u);
    EXPECT_EQ(asked.GetListProfile()->at(0).Name, "Shop");
    EXPECT_EQ(asked.GetListProfile()->at(0).Xml, list[1].Xml);
    VeskDb::Profile back;
    ASSERT_TRUE(ProfileFromXml(back, list[1].Xml));
    EXPECT_EQ(back.CustomerName, "Shop customer");
    EXPECT_EQ(back.FloatPrecision, 2);
    ASSERT_EQ(back.SetpointArray.GetCount(), 1u);
    EXPECT_EQ(back.SetpointArray.GetAt(0).Get()->Value, 800);
    std::string expected;
    VeskDb::Profile stored;
    const std::string name = "Shop";
    ASSERT_EQ(VeskDb::DbGetProfile(&stored, &name), 0);
    ASSERT_EQ(VeskDb::DbBindProfile(&stored), 0);
    ProfileToXml(stored, expected);
    EXPECT_EQ(list[1].Xml, expected);
    Localization::GetInst()->SetFloatPrecision(1);
}

TEST_F(CommandServerTest, StoringReplacesByNameAndAddsNewNames)
{
    SetParam("Vesk", "ProfileStorePeers", "localhost 127.0.0.1 ::1");
    const ResultCmdGetListProfile result = Ask(
        Command(CmdGetListProfile::OP_SET_LIST_PROFILE, {},
                {{"default", RemoteXml("Remote default", 600)}, {"Oven 7", RemoteXml("Oven customer", 700)}}),
        "127.0.0.1");
    EXPECT_EQ(result.GetRc(), 0);
    EXPECT_EQ(Profiles().size(), 3u);
    const auto def = Named("default");
    ASSERT_EQ(def.size(), 1u);
    EXPECT_NE(def[0].PK_Id, defaultId_);
    EXPECT_EQ(def[0].CustomerName, "Remote default");
    EXPECT_EQ(def[0].FloatPrecision, 4);
    ASSERT_EQ(Named("Oven 7").size(), 1u);
    EXPECT_EQ(Named("Oven 7")[0].CustomerName, "Oven customer");
    EXPECT_EQ(Named("Shop").at(0).PK_Id, shopId_);
    EXPECT_EQ(OrphanRows(File("vesk.data")), 0);

    // Two entries of one name leave one profile: the later one.
    EXPECT_EQ(Ask(Command(CmdGetListProfile::OP_SET_LIST_PROFILE, {},
                          {{"Twice", RemoteXml("first", 1)}, {"Twice", RemoteXml("second", 2)}}),
                  "::1")
                  .GetRc(),
              0);
    ASSERT_EQ(Named("Twice").size(), 1u);
    EXPECT_EQ(Named("Twice")[0].CustomerName, "second");
}

TEST_F(CommandServerTest, OnlyListedPeersMayStore)
{
    const CmdGetListProfile store =
        Command(CmdGetListProfile::OP_SET_LIST_PROFILE, {}, {{"Shop", RemoteXml("From afar", 1)}});
    // The shipped empty list: nobody, not even another program on this PC.
    for (const char* peer : {"192.0.2.10", "", "not an address", "127.0.0.1", "::1"})
        EXPECT_EQ(Ask(store, peer).GetRc(), 8) << peer;
    HandlerCmdGetListProfile handler;
    ResultCmdGetListProfile unknownOrigin;
    EXPECT_EQ(handler.Execute(&store, &unknownOrigin), 0);
    EXPECT_EQ(unknownOrigin.GetRc(), 8);
    ExpectShopAsStored();

    SetParam("Vesk", "ProfileStorePeers", "192.0.2.10");
    EXPECT_EQ(Ask(store, "192.0.2.11").GetRc(), 8);
    EXPECT_EQ(Ask(store, "127.0.0.1").GetRc(), 8);  // the list replaces the loop-back default
    ExpectShopAsStored();
    EXPECT_EQ(Ask(store, "192.0.2.10").GetRc(), 0);
    EXPECT_EQ(Named("Shop").at(0).CustomerName, "From afar");
}

TEST(ProfileStorePeers, AddressesNamesAndLoopback)
{
    struct Case {
        const char* peer;
        const char* allowed;
        bool expected;
    };
    const Case cases[] = {
        {"127.0.0.1", "", false},
        {"127.8.9.1", " ", false},
        {"::1", "", false},
        {"::ffff:127.0.0.1", "", false},
        {"127.0.0.1", "127.0.0.1", true},
        {"::ffff:127.0.0.1", "127.0.0.1", true},
        {"::1", "::1", true},
        {"10.0.0.5", "", false},
        {"", "", false},
        {"localhost", "", false},  // the transport reports addresses, never names
        {"10.0.0.5", "10.0.0.5", true},
        {"10.0.0.5", "10.0.0.6;10.0.0.5", true},
        {"10.0.0.5", "10.0.0.6, 10.0.0.7", false},
        {"::ffff:10.0.0.5", "10.0.0.5", true},
        {"fe80::1%eth0", "fe80::1", true},
        {"127.0.0.1", "10.0.0.5", false},
        {"127.0.0.1", "localhost", true},
        {"10.0.0.5", "no-such-host.invalid", false},
        {"10.0.0.5", "10.0.0.50", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsPeerAllowedToStore(c.peer, c.allowed), c.expected) << c.peer << " / " << c.allowed;
}

TEST_F(CommandServerTest, AProfileThatDoesNotParseStoresNothing)
{
    SetParam("Vesk", "ProfileStorePeers", "127.0.0.1");
    const ResultCmdGetListProfile result =
        Ask(Command(CmdGetListProfile::OP_SET_LIST_PROFILE, {},
                    {{"Oven 7", RemoteXml("Oven customer", 700)}, {"Shop", "<Profile><Unclosed>"}}),
            "127.0.0.1");
    EXPECT_EQ(result.GetRc(), 8);
    EXPECT_EQ(Profiles().size(), 2u);
    ExpectShopAsStored();
}

TEST_F(CommandServerTest, AFailedSaveAnswers8AndKeepsTheLocalProfile)
{
    VeskDb::DbShutdown(true);
    ExecSql(File("vesk.data"), "CREATE TRIGGER refuse BEFORE INSERT ON Profile WHEN NEW.Name = 'Shop' "
                               "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    ASSERT_EQ(VeskDb::DbInit(Folder()), 0);
    SetParam("Vesk", "ProfileStorePeers", "127.0.0.1");
    const ResultCmdGetListProfile result =
        Ask(Command(CmdGetListProfile::OP_SET_LIST_PROFILE, {},
                    {{"Shop", RemoteXml("Lost?", 1)}, {"Oven 7", RemoteXml("Oven customer", 700)}}),
            "127.0.0.1");
    EXPECT_EQ(result.GetRc(), 8);
    ExpectShopAsStored();
    EXPECT_EQ(Named("Oven 7").size(), 1u);  // the others are still stored
}

TEST_F(CommandServerTest, ReadsThatMeetAnotherProgramsLockAnswerFailureNotEmptyLists)
{
    VeskDb::DbShutdown(true);
    const BusyTimeout shortWait(300);
    ASSERT_EQ(VeskDb::DbInit(Folder()), 0);
    HeldLock lock(File("vesk.data"));
    for (const int op : {CmdGetListProfile::OP_GET_LIST_NAME, CmdGetListProfile::OP_GET_LIST_PROFILE}) {
        const ResultCmdGetListProfile result = Ask(Command(op), "198.51.100.7");
        EXPECT_EQ(result.GetRc(), kProfileRcFailed) << op;
        EXPECT_TRUE(result.GetListName()->empty()) << op;
        EXPECT_TRUE(result.GetListProfile()->empty()) << op;
    }
    lock.Release();
    EXPECT_EQ(Ask(Command(CmdGetListProfile::OP_GET_LIST_PROFILE), "198.51.100.7").GetListProfile()->size(), 2u);
}

TEST_F(CommandServerTest, AProfileWhoseRowsCannotBeReadIsNotSentAsASkeleton)
{
    // The profile rows read, one kind of its child rows not: the fetch fails as a whole instead of
    // sending profiles without their setpoints.
    VeskDb::DbShutdown(true);
    ExecSql(File("vesk.data"), "ALTER TABLE Setpoint RENAME TO SetpointGone");
    ASSERT_EQ(VeskDb::DbInit(Folder()), 0);
    const ResultCmdGetListProfile result = Ask(Command(CmdGetListProfile::OP_GET_LIST_PROFILE), "198.51.100.7");
    EXPECT_EQ(result.GetRc(), kProfileRcFailed);
    EXPECT_TRUE(result.GetListProfile()->empty());
}

TEST_F(CommandServerTest, OnlyProfileTextsAreStored)
{
    SetParam("Vesk", "ProfileStorePeers", "127.0.0.1");
    const std::string profile = RemoteXml("Remote customer", 950);
    const struct {
        const char* what;
        std::string xml;
    } notProfiles[] = {
        {"another root", "<foo/>"},
        {"an empty configuration", "<Configuration/>"},
        {"a configuration without its lists", "<Configuration><Version Number=\"1\"/><CustomerName Value=\"x\"/></Configuration>"},
        {"a profile under another root", "<Other" + profile.substr(profile.find("<Configuration") + 14)},
    };
    for (const auto& c : notProfiles) {
        const ResultCmdGetListProfile result = Ask(
            Command(CmdGetListProfile::OP_SET_LIST_PROFILE, {}, {{"Oven 7", RemoteXml("Oven", 700)}, {"Shop", c.xml}}),
            "127.0.0.1");
        EXPECT_EQ(result.GetRc(), kProfileRcFailed) << c.what;
        ExpectShopAsStored();
        EXPECT_TRUE(Named("Oven 7").empty()) << c.what;
    }
    EXPECT_TRUE(IsProfileXml(profile));
    EXPECT_EQ(Ask(Command(CmdGetListProfile::OP_SET_LIST_PROFILE, {}, {{"Shop", profile}}), "127.0.0.1").GetRc(), 0);
}

TEST_F(CommandServerTest, NamesTheDatabaseWouldCutAreRefusedBeforeAnythingIsWritten)
{
    SetParam("Vesk", "ProfileStorePeers", "127.0.0.1");
    const std::string longName = std::string(kProfileTextBytes, 'n') + "-first";
    const std::string otherLong = std::string(kProfileTextBytes, 'n') + "-second";
    const std::string atLimit(kProfileTextBytes, 'm');
    for (int round = 0; round < 2; ++round) {
        // A NUL ends the stored text: "a\0b" would be kept as "a" and never found again.
        for (const std::string& name : {longName, otherLong, std::string(), std::string("a\0b", 3)}) {
            const ResultCmdGetListProfile result =
                Ask(Command(CmdGetListProfile::OP_SET_LIST_PROFILE, {},
                            {{"Oven 7", RemoteXml("Oven", 700)}, {name, RemoteXml("Long", 1)}}),
                    "127.0.0.1");
            EXPECT_EQ(result.GetRc(), kProfileRcFailed) << name.size();
        }
    }
    EXPECT_EQ(Profiles().size(), 2u);
    EXPECT_TRUE(Named("Oven 7").empty());
    // A name of exactly the stored length is kept whole and found again: a second store replaces.
    for (const char* customer : {"first", "second"})
        EXPECT_EQ(Ask(Command(CmdGetListProfile::OP_SET_LIST_PROFILE, {}, {{atLimit, RemoteXml(customer, 1)}}),
                      "127.0.0.1")
                      .GetRc(),
                  0);
    ASSERT_EQ(Named(atLimit).size(), 1u);
    EXPECT_EQ(Named(atLimit)[0].CustomerName, "second");
}

TEST_F(CommandServerTest, AStoreThatMeetsAnotherProgramsLockReplacesOrFailsButNeverAdds)
{
    SetParam("Vesk", "ProfileStorePeers", "127.0.0.1");
    VeskDb::DbShutdown(true);
    const BusyTimeout shortWait(400);
    ASSERT_EQ(VeskDb::DbInit(Folder()), 0);
    // The other program lets go at several moments around the end of one wait for it: a store
    // whose name lookup gave up while its save still got in would add a second "Shop".
    int round = 0;
    for (const int releaseMs : {300, 600, 800, 950, 1100, 1300, 1600}) {
        const std::string customer = "Remote " + std::to_string(++round);
        auto lock = std::make_unique<HeldLock>(File("vesk.data"));
        std::thread release([&lock, releaseMs] {
            std::this_thread::sleep_for(std::chrono::milliseconds(releaseMs));
            lock->Release();
        });
        const ResultCmdGetListProfile result = Ask(
            Command(CmdGetListProfile::OP_SET_LIST_PROFILE, {}, {{"Shop", RemoteXml(customer, 950)}}), "127.0.0.1");
        release.join();
        const auto shop = Named("Shop");
        ASSERT_EQ(shop.size(), 1u) << "released after " << releaseMs << " ms, Rc " << result.GetRc();
        if (result.GetRc() == 0) EXPECT_EQ(shop[0].CustomerName, customer) << releaseMs;
        else EXPECT_NE(shop[0].CustomerName, customer) << releaseMs;
    }
    // Held past the whole wait: the store fails and "Shop" stays as it is.
    ASSERT_EQ(Ask(Command(CmdGetListProfile::OP_SET_LIST_PROFILE, {}, {{"Shop", RemoteXml("Second", 1)}}), "127.0.0.1")
                  .GetRc(),
              0);
    HeldLock held(File("vesk.data"));
    EXPECT_EQ(Ask(Command(CmdGetListProfile::OP_SET_LIST_PROFILE, {}, {{"Shop", RemoteXml("Third", 1)}}), "127.0.0.1")
                  .GetRc(),
              kProfileRcFailed);
    held.Release();
    ASSERT_EQ(Named("Shop").size(), 1u);
    EXPECT_EQ(Named("Shop")[0].CustomerName, "Second");
}

TEST_F(CommandServerTest, AReplyPastTheFrameLimitIsAClearErrorAndNamedProfilesStillCome)
{
    // Four profiles of about 1 MiB each (setup notes of 250 bytes): all of them pass the 3 MiB a
    // reply frame may carry, one of them does not.
    StoreLargeProfiles("Big", 4, 3600);
    if (HasFatalFailure()) return;
    const ResultCmdGetListProfile all = Ask(Command(CmdGetListProfile::OP_GET_LIST_PROFILE), "198.51.100.7");
    EXPECT_EQ(all.GetRc(), kProfileRcTooLarge);
    EXPECT_TRUE(all.GetListProfile()->empty());
    const ResultCmdGetListProfile one = Ask(Command(CmdGetListProfile::OP_GET_LIST_PROFILE, {"Big 2"}), "198.51.100.7");
    EXPECT_EQ(one.GetRc(), 0);
    ASSERT_EQ(one.GetListProfile()->size(), 1u);
    EXPECT_GT(one.GetListProfile()->at(0).Xml.size(), 900000u);
    EXPECT_LE(ProfileReplySize(*one.GetListProfile()), Vemra::Farcall::Wire::MAX_FRAME_LENGTH);

    // Through the transport, the error arrives as the result's Rc, not as a broken reply.
    CommandServer server;
    CommandHandlerSet set;
    const std::uint16_t port = StartOnOwnPort(server, set);
    ASSERT_NE(port, 0);
    Vemra::Wirelet::Client client("127.0.0.1:" + std::to_string(port));
    const CmdGetListProfile fetchAll = Command(CmdGetListProfile::OP_GET_LIST_PROFILE);
    ResultCmdGetListProfile remote;
    ASSERT_EQ(client.ExecuteCommand(&fetchAll, &remote), 0);
    EXPECT_EQ(remote.GetRc(), kProfileRcTooLarge);
    const CmdGetListProfile fetchTwo = Command(CmdGetListProfile::OP_GET_LIST_PROFILE, {"Big 0", "Shop"});
    ResultCmdGetListProfile two;
    ASSERT_EQ(client.ExecuteCommand(&fetchTwo, &two), 0);
    EXPECT_EQ(two.GetRc(), 0);
    EXPECT_EQ(two.GetListProfile()->size(), 2u);
    EXPECT_EQ(server.Stop(), 0);
    EXPECT_EQ(server.Shut(), 0);
}

// One read of the database answers fetch after fetch, the names asked for too, until something
// is written to it: by this program, through the handler, or by another program.
TEST_F(CommandServerTest, FetchesAnswerFromOneReadUntilTheDatabaseChanges)
{
    HandlerCmdGetListProfile handler;
    const auto fetch = [&handler](const std::vector<std::string>& names) {
        const CmdGetListProfile command = Command(CmdGetListProfile::OP_GET_LIST_PROFILE, names);
        ResultCmdGetListProfile result;
        EXPECT_EQ(handler.ExecuteFromPeer(&command, &result, "198.51.100.7"), 0);
        EXPECT_EQ(result.GetRc(), 0);
        return *result.GetListProfile();
    };
    // The customer each fetched profile's text names, by profile name.
    const auto customers = [](const std::vector<VeskProfileInfo>& list) {
        std::vector<std::pair<std::string, std::string>> out;
        for (const VeskProfileInfo& p : list) {
            VeskDb::Profile back;
            EXPECT_TRUE(ProfileFromXml(back, p.Xml)) << p.Name;
            out.emplace_back(p.Name, back.CustomerName);
        }
        return out;
    };
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    const auto all = fetch({});
    EXPECT_EQ(customers(all), (Pairs{{"default", "Default customer"}, {"Shop", "Shop customer"}}));
    EXPECT_EQ(fetch({}), all);
    const auto shop = fetch({"SHOP", "Gone"});
    ASSERT_EQ(shop.size(), 1u);
    EXPECT_EQ(shop[0], all[1]);
    EXPECT_EQ(handler.ProfileReads(), 1u);

    SetParam("Vesk", "ProfileStorePeers", "127.0.0.1");
    struct Change {
        const char* what;
        std::function<void()> write;
        Pairs expected;
    };
    const Change changes[] = {
        {"a save of this program", [] { StoreProfile("Oven 9", "Oven customer"); },
         {{"default", "Default customer"}, {"Shop", "Shop customer"}, {"Oven 9", "Oven customer"}}},
        {"a store received", [&handler] {
             const CmdGetListProfile store =
                 Command(CmdGetListProfile::OP_SET_LIST_PROFILE, {}, {{"Oven 9", RemoteXml("Received", 900)}});
             ResultCmdGetListProfile stored;
             EXPECT_EQ(handler.ExecuteFromPeer(&store, &stored, "127.0.0.1"), 0);
             EXPECT_EQ(stored.GetRc(), 0);
         }, {{"default", "Default customer"}, {"Shop", "Shop customer"}, {"Oven 9", "Received"}}},
        {"a write of another program", [this] {
             ExecSql(File("vesk.data"), "update Profile set CustomerName='Elsewhere' where Name='Shop'");
         }, {{"default", "Default customer"}, {"Shop", "Elsewhere"}, {"Oven 9", "Received"}}},
    };
    unsigned long long reads = handler.ProfileReads();
    for (const Change& c : changes) {
        c.write();
        EXPECT_EQ(customers(fetch({})), c.expected) << c.what;
        EXPECT_EQ(handler.ProfileReads(), ++reads) << c.what;
        EXPECT_EQ(customers(fetch({"shop"})), Pairs{c.expected[1]}) << c.what;  // from that same read
        EXPECT_EQ(handler.ProfileReads(), reads) << c.what;
    }
}

// Every fetch of all profiles is answered with bytes written once for all of them until the
// database changes, and they are the bytes of the answer written for that fetch alone, on the
// wire as well.
TEST_F(CommandServerTest, FetchesOfEverythingShareOneAnswerWrittenOnceUntilTheDatabaseChanges)
{
    using Vemra::Farcall::Wire::Bytes;
    // The reply to request `id` written for it alone, from the database as it is now.
    const auto alone = [](const GUID& id) {
        std::list<VeskDb::Profile> stored;
        EXPECT_EQ(VeskDb::DbGetWholeProfiles(&stored, nullptr), 0);
        std::vector<VeskProfileInfo> list;
        for (const VeskDb::Profile& p : stored) {
            VeskProfileInfo info;
            info.Name = p.Name;
            ProfileToXml(p, info.Xml);
            list.push_back(info);
        }
        ResultCmdGetListProfile result;
        result.CommandUuid = id;
        result.SetRc(0);
        result.SetListProfile(list);
        Bytes body;
        EXPECT_EQ(Vemra::Farcall::Wire::EncodeResultReply(result, &body), 0);
        return body;
    };
    const auto reply = [](const ResultCmdGetListProfile& result) {
        Bytes body;
        EXPECT_EQ(Vemra::Farcall::Wire::EncodeResultReply(result, &body), 0);
        return body;
    };
    HandlerCmdGetListProfile handler;
    const auto fetchAll = [&handler](const std::vector<std::string>& names = {}) {
        const CmdGetListProfile command = Command(CmdGetListProfile::OP_GET_LIST_PROFILE, names);
        auto result = std::make_unique<ResultCmdGetListProfile>();
        result->CommandUuid = command.CommandUuid;
        EXPECT_EQ(handler.ExecuteFromPeer(&command, result.get(), "198.51.100.7"), 0);
        EXPECT_EQ(result->GetRc(), 0);
        return result;
    };

    const auto first = fetchAll();
    const auto second = fetchAll();
    ASSERT_NE(first->SharedStream(), nullptr);
    EXPECT_EQ(second->SharedStream(), first->SharedStream());
    const Bytes before = reply(*first);
    EXPECT_EQ(before, alone(first->CommandUuid));
    EXPECT_EQ(reply(*second), alone(second->CommandUuid));
    // Names that pick every profile get that same answer; names that pick fewer, the spans of
    // that same stream that hold their profiles: the bytes of those profiles written alone.
    const auto everyName = fetchAll({"SHOP", "Default", "Gone"});
    EXPECT_EQ(everyName->SharedStream(), first->SharedStream());
    EXPECT_EQ(reply(*everyName), alone(everyName->CommandUuid));
    for (const std::size_t picked : {0u, 1u}) {
        const auto one = fetchAll({picked == 1 ? "shop" : "DEFAULT"});
        EXPECT_EQ(one->SharedStream(), first->SharedStream()) << picked;
        ASSERT_EQ(one->GetListProfile()->size(), 1u);
        EXPECT_EQ(one->GetListProfile()->at(0), first->GetListProfile()->at(picked));
        ResultCmdGetListProfile oneAlone;
        oneAlone.CommandUuid = one->CommandUuid;
        oneAlone.SetListProfile({first->GetListProfile()->at(picked)});
        EXPECT_EQ(reply(*one), reply(oneAlone)) << picked;
        Vemra::Farcall::Wire::ReplyParts parts;
        ASSERT_EQ(Vemra::Farcall::Wire::EncodeResultReply(*one, &parts), 0);
        EXPECT_LT(parts.OwnBytes(), 200u) << "a copy of the profile, not spans of the stream";
    }
    const auto one = fetchAll({"shop"});

    StoreProfile("Oven 9", "Oven customer");
    const auto third = fetchAll();
    ASSERT_NE(third->SharedStream(), nullptr);
    EXPECT_NE(third->SharedStream(), first->SharedStream());
    EXPECT_EQ(third->GetListProfile()->size(), 3u);
    EXPECT_EQ(reply(*third), alone(third->CommandUuid));
    EXPECT_EQ(reply(*first), before);  // an answer on its way keeps what it was written with
    const auto oneAfter = fetchAll({"shop"});
    EXPECT_NE(oneAfter->SharedStream(), one->SharedStream());
    EXPECT_EQ(oneAfter->GetListProfile()->size(), 1u);

    // The running server sends those bytes.
    CommandHandlerSet set;
    CommandServer server;
    const std::uint16_t port = StartOnOwnPort(server, set);
    ASSERT_NE(port, 0);
    for (int i = 0; i < 2; ++i) {
        const CmdGetListProfile fetch = Command(CmdGetListProfile::OP_GET_LIST_PROFILE);
        Bytes body;
        ASSERT_EQ(Vemra::Farcall::Wire::EncodeExecuteRequest(fetch, &body), 0);
        const Bytes frame = Vemra::Farcall::Wire::Frame(body);
        const int fd = wirelet_test::ConnectFrom(port, "127.0.0.2");
        ASSERT_GE(fd, 0);
        unsigned char prefix[4] = {};
        ASSERT_TRUE(wirelet_test::WriteAll(fd, frame.data(), frame.size()));
        ASSERT_TRUE(wirelet_test::ReadExactly(fd, prefix, sizeof prefix));
        std::uint32_t length = 0;
        ASSERT_EQ(Vemra::Farcall::Wire::ReadFrameLength(prefix, &length), 0);
        Bytes received(length);
        ASSERT_TRUE(wirelet_test::ReadExactly(fd, received.data(), received.size()));
        ::close(fd);
        EXPECT_EQ(received, alone(fetch.CommandUuid)) << i;
    }
    EXPECT_EQ(set.ProfileHandler().ProfileReads(), 1u);
    EXPECT_EQ(server.Stop(), 0);
    EXPECT_EQ(server.Shut(), 0);
}

// A crowd of addresses asking for every profile again as soon as answered does not keep a list
// request out, and the whole crowd is answered from one read of the database.
TEST_F(CommandServerTest, AListIsAnsweredWhileAFloodFetchesEverythingAgainAndAgain)
{
    CommandHandlerSet set;
    CommandServer server;
    const std::uint16_t port = StartOnOwnPort(server, set);
    ASSERT_NE(port, 0);
    const Vemra::Farcall::Wire::Bytes fetchFrame = [] {
        const CmdGetListProfile fetch = Command(CmdGetListProfile::OP_GET_LIST_PROFILE);
        Vemra::Farcall::Wire::Bytes body;
        EXPECT_EQ(Vemra::Farcall::Wire::EncodeExecuteRequest(fetch, &body), 0);
        return Vemra::Farcall::Wire::Frame(body);
    }();

    std::mutex lock;
    std::condition_variable answered;
    long answers = 0;
    bool stop = false;
    const auto waitForAnswers = [&](long count) {
        std::unique_lock<std::mutex> guard(lock);
        return answered.wait_for(guard, std::chrono::seconds(60), [&] { return answers >= count; });
    };
    // Eight addresses, two connections each (within the four an address may hold).
    std::vector<std::thread> flood;
    for (int i = 0; i < 16; ++i) {
        const std::string from = "127.0.0." + std::to_string(2 + i / 2);
        flood.emplace_back([&, from] {
            for (;;) {
                {
                    std::lock_guard<std::mutex> guard(lock);
                    if (stop) return;
                }
                const int fd = wirelet_test::ConnectFrom(port, from.c_str());
                unsigned char prefix[4] = {};
                bool whole = fd >= 0 && wirelet_test::WriteAll(fd, fetchFrame.data(), fetchFrame.size()) &&
                             wirelet_test::ReadExactly(fd, prefix, sizeof prefix);
                if (whole) {
                    std::vector<unsigned char> body(prefix[0] | prefix[1] << 8 | prefix[2] << 16 |
                                                    static_cast<std::size_t>(prefix[3]) << 24);
                    whole = wirelet_test::ReadExactly(fd, body.data(), body.size());
                }
                if (fd >= 0) ::close(fd);
                std::lock_guard<std::mutex> guard(lock);
                if (whole) ++answers;
                answered.notify_all();
            }
        });
    }
    const auto stopFlood = [&] {
        {
            std::lock_guard<std::mutex> guard(lock);
            stop = true;
        }
        for (std::thread& t : flood) t.join();
        flood.clear();
    };

    // The flood is under way: every connection has had answers.
    const bool flooding = waitForAnswers(32);
    long before = 0;
    {
        std::lock_guard<std::mutex> guard(lock);
        before = answers;
    }
    Vemra::Wirelet::Client client("127.0.0.1:" + std::to_string(port));
    const CmdGetListProfile list = Command(CmdGetListProfile::OP_GET_LIST_NAME);
    ResultCmdGetListProfile names;
    const int rc = client.ExecuteCommand(&list, &names);
    // The flood goes on being answered after the list was.
    const bool goesOn = waitForAnswers(before + 32);
    stopFlood();
    ASSERT_TRUE(flooding);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(names.GetRc(), 0);
    EXPECT_EQ(*names.GetListName(), (std::vector<std::string>{"default", "Shop"}));
    EXPECT_TRUE(goesOn);
    EXPECT_EQ(set.ProfileHandler().ProfileReads(), 1u);
    EXPECT_EQ(server.Stop(), 0);
    EXPECT_EQ(server.Shut(), 0);
}

// Peers that each name most profiles, every one a list of its own, and never read the answers:
// every answer is spans of the one stream of all profiles, so sixty such lists, more than the
// server's bound for unsent replies (64 MiB) were each held alone, are all answered, and the program's
// own client still lists the names and, having listed them, fetches every profile. Such a crowd
// was held without bound once (5.4 GB for 1,000 connections), and then, each answer held whole
// and counted, took the bound so that the client's fetch was answered "out of memory" (code 3).
TEST_F(CommandServerTest, PeersNamingListsOfTheirOwnAndNeverReadingShareOneStreamAndAClientIsServed)
{
    // Ten profiles of about 220 KB each (setup notes of 250 bytes): an answer naming all but two
    // is some 1.8 MB, 40 of them pass the bound more than once.
    std::vector<std::string> names = {"default", "Shop"};
    StoreLargeProfiles("Large", 8, 800, &names);
    if (HasFatalFailure()) return;
    std::sort(names.begin(), names.end());
    CommandHandlerSet set;
    CommandServer server;
    // The unread answers stay however long the test takes to make them.
    const std::uint16_t port = StartOnOwnPort(server, set, std::chrono::minutes(10));
    ASSERT_NE(port, 0);

    // Every name but the a-th and the b-th.
    const auto allBut = [&names](std::size_t a, std::size_t b) {
        std::vector<std::string> list;
        for (std::size_t i = 0; i < names.size(); ++i)
            if (i != a && i != b) list.push_back(names[i]);
        Vemra::Farcall::Wire::Bytes body;
        EXPECT_EQ(Vemra::Farcall::Wire::EncodeExecuteRequest(Command(CmdGetListProfile::OP_GET_LIST_PROFILE, list), &body), 0);
        return Vemra::Farcall::Wire::Frame(body);
    };
    // A peer from 127.0.0.<2 + peer / 4> that sends its request and takes only the answer's
    // length: most of the answer stays with the server. The length, 0 when none came; a status
    // reply is read whole into `code`.
    std::vector<int> held;
    const auto ask = [&](int peer, const Vemra::Farcall::Wire::Bytes& frame, int* code) -> std::uint32_t {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int small = 16 * 1024;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(0x7F000000u + 2 + static_cast<unsigned>(peer) / 4);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        held.push_back(fd);
        unsigned char prefix[4] = {};
        std::uint32_t length = 0;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
            ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 ||
            !wirelet_test::WriteAll(fd, frame.data(), frame.size()) ||
            !wirelet_test::ReadExactly(fd, prefix, sizeof prefix) ||
            Vemra::Farcall::Wire::ReadFrameLength(prefix, &length) != 0)
            return 0;
        *code = 0;
        if (length == static_cast<std::uint32_t>(Vemra::Farcall::Wire::STATUS_REPLY_SIZE)) {
            Vemra::Farcall::Wire::Bytes body(length);
            ResultCmdGetListProfile result;
            *code = wirelet_test::ReadExactly(fd, body.data(), body.size())
                        ? Vemra::Farcall::Wire::DecodeReply(body.data(), body.size(), result)
                        : -1;
        }
        return length;
    };

    // Twenty peers naming the same list share one answer: all of it counts once.
    const Vemra::Farcall::Wire::Bytes same = allBut(0, 1);
    std::size_t sharedLength = 0;
    for (int peer = 0; peer < 20; ++peer) {
        int code = -1;
        const std::uint32_t length = ask(peer, same, &code);
        ASSERT_EQ(code, 0) << "peer " << peer;
        ASSERT_GT(length, 1000000u);
        sharedLength = length;
    }
    // Each of the others names a list of its own: all answered, though written alone they would
    // pass the bound.
    std::size_t asWrittenAlone = sharedLength;
    for (int peer = 20; peer < 80; ++peer) {
        const std::size_t a = static_cast<std::size_t>(peer) % names.size();
        const std::size_t b = (a + 1 + static_cast<std::size_t>(peer) / names.size()) % names.size();
        int code = -1;
        const std::uint32_t length = ask(peer, allBut(a, b), &code);
        ASSERT_EQ(code, 0) << "peer " << peer;
        ASSERT_GT(length, 1000000u) << "peer " << peer;
        asWrittenAlone += length;
    }
    EXPECT_GT(asWrittenAlone, 64u * 1024 * 1024);

    // The program's client lists the names, and then has every profile by name.
    Vemra::Wirelet::Client client("127.0.0.1:" + std::to_string(port));
    ResultCmdGetListProfile listed;
    const CmdGetListProfile list = Command(CmdGetListProfile::OP_GET_LIST_NAME);
    ASSERT_EQ(client.ExecuteCommand(&list, &listed), 0);
    EXPECT_EQ(listed.GetRc(), 0);
    std::vector<std::string> got = *listed.GetListName();
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, names);
    ResultCmdGetListProfile fetched;
    const CmdGetListProfile fetch = Command(CmdGetListProfile::OP_GET_LIST_PROFILE, got);
    ASSERT_EQ(client.ExecuteCommand(&fetch, &fetched), 0);
    EXPECT_EQ(fetched.GetRc(), 0);
    EXPECT_EQ(fetched.GetListProfile()->size(), names.size());

    // Once the server has seen the unread ones go, a list of its own is answered whole again.
    for (int fd : held) ::close(fd);
    held.clear();
    bool whole = false;
    // Polled for the outcome; the bound (two minutes) only ends a failing test on a busy machine.
    for (int tries = 0; tries < 2400 && !whole; ++tries) {
        int again = -1;
        whole = ask(200, allBut(2, 3), &again) > 1000000u && again == 0;
        for (int fd : held) ::close(fd);
        held.clear();
        if (!whole) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(whole);
    EXPECT_EQ(server.Stop(), 0);
    EXPECT_EQ(server.Shut(), 0);
}

// Forty-eight peers on twelve addresses, each naming a list of its own, are in the middle of
// reading their answers (more than the 64 MiB bound of unsent replies, were each held whole)
// when the program's client lists the names and fetches every profile by name: the client has
// its profiles whole, and then every peer reads its answer to the end.
TEST_F(CommandServerTest, AClientFetchesEverythingWhileManyPeersReadListsOfTheirOwn)
{
    // Ten profiles of about 220 KB each: an answer naming all but two is some 1.4 MB.
    std::vector<std::string> names = {"default", "Shop"};
    StoreLargeProfiles("Large", 8, 800, &names);
    if (HasFatalFailure()) return;
    CommandHandlerSet set;
    CommandServer server;
    // The answers wait for the client however long the test takes to get there.
    const std::uint16_t port = StartOnOwnPort(server, set, std::chrono::minutes(10));
    ASSERT_NE(port, 0);

    constexpr int kPeers = 48;
    std::mutex lock;
    std::condition_variable changed;
    int begun = 0;          // peers that have the start of their answer
    bool clientDone = false;
    std::vector<int> codes(kPeers, -1);  // 0: the whole answer, its profiles as named
    std::vector<std::thread> peers;
    for (int peer = 0; peer < kPeers; ++peer) {
        peers.emplace_back([&, peer] {
            const std::size_t a = static_cast<std::size_t>(peer) % names.size();
            const std::size_t b = (a + 1 + static_cast<std::size_t>(peer) / names.size()) % names.size();
            std::vector<std::string> list;
            for (std::size_t i = 0; i < names.size(); ++i)
                if (i != a && i != b) list.push_back(names[i]);
            const CmdGetListProfile command = Command(CmdGetListProfile::OP_GET_LIST_PROFILE, list);
            Vemra::Farcall::Wire::Bytes body;
            const bool encoded = Vemra::Farcall::Wire::EncodeExecuteRequest(command, &body) == 0;
            const Vemra::Farcall::Wire::Bytes frame = Vemra::Farcall::Wire::Frame(body);
            const std::string from = "127.0.0." + std::to_string(2 + peer / 4);
            const int fd = wirelet_test::ConnectFrom(port, from.c_str());
            unsigned char prefix[4] = {};
            std::uint32_t length = 0;
            bool begins = encoded && fd >= 0 && wirelet_test::WriteAll(fd, frame.data(), frame.size()) &&
                          wirelet_test::ReadExactly(fd, prefix, sizeof prefix) &&
                          Vemra::Farcall::Wire::ReadFrameLength(prefix, &length) == 0;
            {
                std::unique_lock<std::mutex> guard(lock);
                ++begun;
                changed.notify_all();
                changed.wait(guard, [&] { return clientDone; });
            }
            int code = 1;
            if (begins) {
                Vemra::Farcall::Wire::Bytes reply(length);
                ResultCmdGetListProfile result;
                if (wirelet_test::ReadExactly(fd, reply.data(), reply.size()) &&
                    Vemra::Farcall::Wire::DecodeReply(reply.data(), reply.size(), result) == 0 && result.GetRc() == 0) {
                    std::vector<std::string> got;
                    for (const VeskProfileInfo& p : *result.GetListProfile()) got.push_back(p.Name);
                    code = got == list ? 0 : 2;
                } else {
                    code = 3;
                }
            }
            if (fd >= 0) ::close(fd);
            std::lock_guard<std::mutex> guard(lock);
            codes[static_cast<std::size_t>(peer)] = code;
        });
    }
    const auto release = [&] {
        {
            std::lock_guard<std::mutex> guard(lock);
            clientDone = true;
        }
        changed.notify_all();
        for (std::thread& t : peers) t.join();
    };
    {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait(guard, [&] { return begun == kPeers; });
    }

    Vemra::Wirelet::Client client("127.0.0.1:" + std::to_string(port));
    ResultCmdGetListProfile listed;
    const CmdGetListProfile list = Command(CmdGetListProfile::OP_GET_LIST_NAME);
    const int listRc = client.ExecuteCommand(&list, &listed);
    ResultCmdGetListProfile fetched;
    const CmdGetListProfile fetch = Command(CmdGetListProfile::OP_GET_LIST_PROFILE, *listed.GetListName());
    const int fetchRc = client.ExecuteCommand(&fetch, &fetched);
    release();
    ASSERT_EQ(listRc, 0);
    ASSERT_EQ(fetchRc, 0) << "the client's fetch was refused";
    EXPECT_EQ(fetched.GetRc(), 0);
    std::vector<std::string> got;
    for (const VeskProfileInfo& p : *fetched.GetListProfile()) got.push_back(p.Name);
    std::vector<std::string> expected = names;
    std::sort(got.begin(), got.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected);
    EXPECT_EQ(codes, std::vector<int>(kPeers, 0));
    EXPECT_EQ(set.ProfileHandler().ProfileReads(), 1u);
    EXPECT_EQ(server.Stop(), 0);
    EXPECT_EQ(server.Shut(), 0);
}

// Another program holds "vesk.data" until it is told (or, after ten times the busy wait, by
// itself) while eight fetches from four peers are in flight and another peer asks for the names.
// Each request answers failure within its own wait, all three of a fetch's reads together, and no
// fetch that waits holds the other peer's list past the list's own wait: every answer comes while
// the lock is still held. A fetch used to wait three times (9.1 s for 3 s) and each read held
// the other requests' reads for its whole wait, so a list waited out the lock (20.1 s).
TEST_F(CommandServerTest, RequestsMeetingAnotherProgramsLockAnswerWithinTheirWaitAndHoldNoOtherPeer)
{
    constexpr int kWaitMs = 300;
    VeskDb::DbShutdown(true);
    const BusyTimeout shortWait(kWaitMs);
    ASSERT_EQ(VeskDb::DbInit(Folder()), 0);
    CommandHandlerSet set;
    CommandServer server;
    const std::uint16_t port = StartOnOwnPort(server, set);
    ASSERT_NE(port, 0);

    HeldLock lock(File("vesk.data"));
    std::mutex guard;
    std::condition_variable told;
    bool done = false;
    bool letGo = false;
    std::thread holder([&] {
        std::unique_lock<std::mutex> g(guard);
        if (!told.wait_for(g, std::chrono::milliseconds(10 * kWaitMs), [&] { return done; })) {
            lock.Release();
            letGo = true;
        }
    });
    // The Rc of the answer to `command` sent from `from`, and whether it came while the lock was held.
    struct Answer {
        int rc = -1;
        bool whileHeld = false;
    };
    const auto ask = [&](const CmdGetListProfile& command, const std::string& from) {
        Vemra::Farcall::Wire::Bytes body;
        EXPECT_EQ(Vemra::Farcall::Wire::EncodeExecuteRequest(command, &body), 0);
        const Vemra::Farcall::Wire::Bytes frame = Vemra::Farcall::Wire::Frame(body);
        Answer a;
        const int fd = wirelet_test::ConnectFrom(port, from.c_str());
        unsigned char prefix[4] = {};
        if (fd >= 0 && wirelet_test::WriteAll(fd, frame.data(), frame.size()) &&
            wirelet_test::ReadExactly(fd, prefix, sizeof prefix)) {
            std::vector<unsigned char> reply(prefix[0] | prefix[1] << 8 | prefix[2] << 16 |
                                             static_cast<std::size_t>(prefix[3]) << 24);
            if (wirelet_test::ReadExactly(fd, reply.data(), reply.size())) {
                {
                    std::lock_guard<std::mutex> g(guard);
                    a.whileHeld = !letGo;
                }
                ResultCmdGetListProfile result;
                if (Vemra::Farcall::Wire::DecodeReply(reply.data(), reply.size(), result) == 0) a.rc = result.GetRc();
            }
        }
        if (fd >= 0) ::close(fd);
        return a;
    };
    std::vector<Answer> fetches(8);
    std::vector<std::thread> fetching;
    for (int i = 0; i < 8; ++i)
        fetching.emplace_back([&, i] {
            fetches[i] = ask(Command(CmdGetListProfile::OP_GET_LIST_PROFILE), "127.0.0." + std::to_string(2 + i / 2));
        });
    const Answer list = ask(Command(CmdGetListProfile::OP_GET_LIST_NAME), "127.0.0.9");
    for (std::thread& t : fetching) t.join();
    {
        std::lock_guard<std::mutex> g(guard);
        done = true;
    }
    told.notify_all();
    holder.join();
    lock.Release();

    EXPECT_EQ(list.rc, kProfileRcFailed);
    EXPECT_TRUE(list.whileHeld) << "the list waited for the fetches' waits";
    for (const Answer& a : fetches) {
        EXPECT_EQ(a.rc, kProfileRcFailed);
        EXPECT_TRUE(a.whileHeld) << "a fetch waited past its own wait";
    }
    // Let go, the file answers at once.
    EXPECT_EQ(ask(Command(CmdGetListProfile::OP_GET_LIST_NAME), "127.0.0.9").rc, 0);
    EXPECT_EQ(server.Stop(), 0);
    EXPECT_EQ(server.Shut(), 0);
}

// The program's command server on a free loopback port, and a client of it: what another PC sends
// arrives through the transport and the program's own handlers.
class RunningServer {
public:
    RunningServer()
    {
        const std::uint16_t port = StartOnOwnPort(server_, set_);
        EXPECT_NE(port, 0);
        client_ = std::make_unique<Vemra::Wirelet::Client>("127.0.0.1:" + std::to_string(port));
    }
    ~RunningServer()
    {
        client_.reset();
        server_.Stop();
        server_.Shut();
    }
    ResultCmdGetListProfile Send(const CmdGetListProfile& command)
    {
        ResultCmdGetListProfile result;
        EXPECT_EQ(client_->ExecuteCommand(&command, &result), 0);
        return result;
    }
    // The Rc of a store of these profiles.
    int Store(const std::vector<VeskProfileInfo>& profiles)
    {
        return Send(Command(CmdGetListProfile::OP_SET_LIST_PROFILE, {}, profiles)).GetRc();
    }

private:
    CommandHandlerSet set_;
    CommandServer server_;
    std::unique_ptr<Vemra::Wirelet::Client> client_;
};

// Profile XML of RemoteXml's survey changed by `change`.
std::string RemoteXmlWith(const std::function<void(CSurveyReportDef&)>& change)
{
    CSurveyReportDef d;
    d.CustomerName = "Remote customer";
    d.FloatPrecision = 4;
    d.SetpointList = {{1, "", 900, 10, -10}};
    change(d);
    std::string xml;
    WriteConfigurationXml(d, true, xml);
    return xml;
}

// The stored profile of exactly that name, with its rows; a default one when there is none.
VeskDb::Profile Whole(const std::string& name)
{
    for (VeskDb::Profile& p : Profiles())
        if (p.Name == name) {
            VeskDb::DbBindProfile(&p);
            return p;
        }
    return {};
}

TEST_F(CommandServerTest, AReceivedTextTheDatabaseWouldCutIsRefusedAndNothingIsStored)
{
    SetParam("Vesk", "ProfileStorePeers", "127.0.0.1");
    RunningServer server;
    const std::string tooLong(kProfileTextBytes + 1, 'x');
    const struct {
        const char* field;
        std::function<void(CSurveyReportDef&)> change;
    } cases[] = {
        {"CustomerName", [](CSurveyReportDef& d) { d.CustomerName = std::string(1029, 'c'); }},
        {"ThermalImage.Path",
         [&](CSurveyReportDef& d) { d.ThermalImageList = {{1, 1, "front", "/srv/" + tooLong + ".png"}}; }},
        {"Engineer.Name", [&](CSurveyReportDef& d) { d.EngineerList = {"Ann", tooLong}; }},
        {"SetupNote.Text", [&](CSurveyReportDef& d) { d.SetupNoteList = {tooLong}; }},
        {"TemperatureRange.Class",
         [&](CSurveyReportDef& d) { d.TemperatureRangeList = {{0, 1000, tooLong, 5, -5}}; }},
        // 128 two-byte letters: 128 characters, 256 bytes.
        {"CompanyName", [](CSurveyReportDef& d) {
             for (int i = 0; i < 128; ++i) d.CompanyName += "\xc3\xa9";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        const std::string xml = RemoteXmlWith(c.change);
        // The one check a local save makes finds the text, and names its field.
        VeskDb::Profile parsed;
        ASSERT_TRUE(ProfileFromXml(parsed, xml));
        std::string field;
        EXPECT_NE(ProfileTextNotKept(parsed, &field), nullptr);
        EXPECT_EQ(field, c.field);
        EXPECT_EQ(server.Store({{"Oven 7", RemoteXml("Oven", 700)}, {"Shop", xml}}), kProfileRcFailed);
        ExpectShopAsStored();
        EXPECT_TRUE(Named("Oven 7").empty());
    }
    EXPECT_EQ(Profiles().size(), 2u);

    // A text of exactly what the column holds is stored whole.
    const std::string fits(kProfileTextBytes, 'f');
    ASSERT_EQ(server.Store({{"Shop", RemoteXmlWith([&](CSurveyReportDef& d) {
                                 d.CustomerName = fits;
                                 d.ThermalImageList = {{1, 1, "front", fits}};
                             })}}),
              kProfileRcDone);
    const VeskDb::Profile shop = Whole("Shop");
    EXPECT_EQ(shop.CustomerName, fits);
    ASSERT_EQ(shop.ThermalImageArray.GetCount(), 1u);
    EXPECT_EQ(shop.ThermalImageArray.GetAt(0).Get()->Path, fits);
}

TEST_F(CommandServerTest, AReceivedProfileKeepsTheDescriptionOfTheOneItReplaces)
{
    SetParam("Vesk", "ProfileStorePeers", "127.0.0.1");
    VeskDb::Profile kiln;
    kiln.Name = "Kiln";
    kiln.Description = "Kiln by the east wall";
    kiln.CustomerName = "Local customer";
    ASSERT_EQ(VeskDb::DbSaveProfile(&kiln), 0);
    RunningServer server;
    ASSERT_EQ(server.Store({{"Kiln", RemoteXml("Remote customer", 950)}, {"Oven 7", RemoteXml("Oven", 700)}}),
              kProfileRcDone);
    const VeskDb::Profile stored = Whole("Kiln");
    EXPECT_NE(stored.PK_Id, kiln.PK_Id);
    EXPECT_EQ(stored.CustomerName, "Remote customer");
    EXPECT_EQ(stored.Description, "Kiln by the east wall");
    EXPECT_EQ(Whole("Oven 7").Description, "");
    // The profile text's own "Description" is the survey's, not the profile's: it does not
    // replace the local one either.
    ASSERT_EQ(server.Store({{"Kiln", RemoteXmlWith([](CSurveyReportDef& d) { d.Description = "Survey text"; })}}),
              kProfileRcDone);
    EXPECT_EQ(Whole("Kiln").Description, "Kiln by the east wall");
}

TEST_F(CommandServerTest, ANameDifferingOnlyInCaseReplacesTheLocalProfile)
{
    SetParam("Vesk", "ProfileStorePeers", "127.0.0.1");
    // An older database may hold case twins already: the store leaves one profile of the name.
    StoreProfile("shop", "Twin customer");
    // Letters beyond ASCII keep their case, as the program finds names: these two are two.
    StoreProfile("\xc3\x84pfel", "Upper umlaut");
    RunningServer server;
    ASSERT_EQ(server.Store({{"SHOP", RemoteXml("Remote customer", 950)},
                            {"\xc3\xa4pfel", RemoteXml("Lower umlaut", 1)}}),
              kProfileRcDone);
    std::vector<std::string> shops;
    for (const VeskDb::Profile& p : Profiles())
        if (VeskDb::ProfileNamesMatch(p.Name, "Shop")) shops.push_back(p.Name);
    EXPECT_EQ(shops, std::vector<std::string>{"SHOP"});
    ASSERT_EQ(Named("SHOP").size(), 1u);
    EXPECT_EQ(Named("SHOP")[0].CustomerName, "Remote customer");
    EXPECT_EQ(Named("SHOP")[0].Setpoints, std::vector<double>{950});
    ASSERT_EQ(Named("\xc3\x84pfel").size(), 1u);
    ASSERT_EQ(Named("\xc3\xa4pfel").size(), 1u);

    // A fetch finds the profile by any case of its name, as a load does.
    const ResultCmdGetListProfile fetched = server.Send(Command(CmdGetListProfile::OP_GET_LIST_PROFILE, {"shop"}));
    EXPECT_EQ(fetched.GetRc(), kProfileRcDone);
    ASSERT_EQ(fetched.GetListProfile()->size(), 1u);
    EXPECT_EQ(fetched.GetListProfile()->at(0).Name, "SHOP");
}

TEST_F(CommandServerTest, AProfileWithoutVersionIsStored)
{
    SetParam("Vesk", "ProfileStorePeers", "127.0.0.1");
    std::string xml = RemoteXml("Unversioned customer", 650);
    const std::string version = "<Version Number=\"1\" />";
    const std::size_t at = xml.find(version);
    ASSERT_NE(at, std::string::npos);
    xml.erase(at, version.size());
    EXPECT_TRUE(IsProfileXml(xml));
    RunningServer server;
    ASSERT_EQ(server.Store({{"Shop", xml}}), kProfileRcDone);
    ASSERT_EQ(Named("Shop").size(), 1u);
    EXPECT_EQ(Named("Shop")[0].CustomerName, "Unversioned customer");
    EXPECT_EQ(Named("Shop")[0].Setpoints, std::vector<double>{650});
    EXPECT_EQ(Named("Shop")[0].FloatPrecision, 4);
}

// A store from an allowed PC while another program holds "vesk.data": the list of PCs that may
// store cannot be read, and the log says so, naming the file, rather than that the PC is not in
// that list. A PC that is not in the list is still told as such.
TEST_F(CommandServerTest, AStoreRefusedForALockedFileIsLoggedAsSuchNotAsAPeerNotListed)
{
    SetParam("Vesk", "ProfileStorePeers", "127.0.0.1");
    VeskDb::DbShutdown(true);
    const BusyTimeout shortWait(300);
    ASSERT_EQ(VeskDb::DbInit(Folder()), 0);
    std::mutex mutex;
    std::vector<std::string> lines;
    const auto previous = platform::SetDiagnosticSink([&](std::string_view line) {
        const std::lock_guard<std::mutex> guard(mutex);
        lines.emplace_back(line);
    });
    const CmdGetListProfile store =
        Command(CmdGetListProfile::OP_SET_LIST_PROFILE, {}, {{"Shop", RemoteXml("From afar", 1)}});
    {
        HeldLock lock(File("vesk.data"));
        EXPECT_EQ(Ask(store, "127.0.0.1").GetRc(), kProfileRcFailed);
    }
    EXPECT_EQ(Ask(store, "192.0.2.11").GetRc(), kProfileRcFailed);
    platform::SetDiagnosticSink(previous);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Vesk: profiles sent by \"127.0.0.1\" were refused: the list of PCs that may store "
                        "(ProfileStorePeers) could not be read, as another program holds \"" +
                            File("vesk.data") + "\" locked\n");
    EXPECT_EQ(lines[1], "Vesk: profiles sent by \"192.0.2.11\" were refused (not in ProfileStorePeers)\n");
    ExpectShopAsStored();
}

}  // namespace
