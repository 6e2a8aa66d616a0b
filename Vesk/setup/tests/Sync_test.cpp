// Profile exchange with another instance over loopback, the central-database page and the report upload dialog.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <list>
#include <mutex>
#include <sqlite3.h>
#include <thread>
#include <utility>

#include "CFListCtrl.h"
#include "CFilterListCtrl.h"
#include "CentralFixture.h"
#include "Localization/Localization.h"
#include "PcPortFixture.h"
#include "ShellFixture.h"
#include "VeskCore/UiText.h"
#include "VeskCore/CentralDbSettings.h"
#include "VeskCore/CommandServer.h"
#include "VeskCore/ConfigurationXml.h"
#include "VeskCore/GeneratedReports.h"
#include "VeskCore/SurveyData.h"
#include "VeskDb/VeskDb.h"
#include "SetupTestSupport.h"
#include "platform/test_time.h"
#include "VeskPrompt/ScriptedPrompt.h"
#include "VeskSetup/CentralDbPage.h"
#include "VeskSetup/ProfileEditor.h"
#include "VeskSetup/ProfilesTab.h"
#include "VeskSetup/NetworkBrowser.h"
#include "VeskSetup/ProfileSync.h"
#include "VeskShell/ShellText.h"
#include "Wirelet/Endpoint.h"
#include "Wirelet/Server.h"
#include "platform/scoped_env.h"

using namespace ShellTest;
using SetupTest::Script;
using SetupTest::Snapshot;

namespace {

bool WaitIdle(const CProfilesForSyncDialog& dialog, int ms = 60000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (dialog.Busy() && std::chrono::steady_clock::now() < end) {
        QApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    QApplication::processEvents();
    return !dialog.Busy();
}

std::vector<std::string> Rows(const QTreeWidget* tree, int column = 0)
{
    std::vector<std::string> out;
    for (int row = 0; row < tree->topLevelItemCount(); ++row) out.push_back(tree->topLevelItem(row)->text(column).toStdString());
    return out;
}

// The last top-level row whose first column reads `text`; -1 when none does.
int RowNamed(const QTreeWidget* tree, const std::string& text)
{
    const std::vector<std::string> rows = Rows(tree);
    const auto found = std::find(rows.rbegin(), rows.rend(), text);
    return found == rows.rend() ? -1 : static_cast<int>(rows.rend() - found) - 1;
}

std::vector<std::string> Rows(const CFListCtrl* grid)
{
    std::vector<std::string> out;
    for (FLHandle row = grid->GetChildRow(fl::kRoot, 0); row != fl::kNoRow; row = grid->GetNextRow(row, fl::kNextSibling))
        out.push_back(grid->GetItemText(row, 0));
    return out;
}

// The stored profiles of exactly that name: id and customer.
struct Stored {
    int PK_Id;
    std::string CustomerName;
};
std::vector<Stored> Named(const std::string& name)
{
    std::list<VeskDb::Profile> all;
    VeskDb::DbGetProfileList(&all);
    std::vector<Stored> out;
    for (const VeskDb::Profile& p : all)
        if (p.Name == name) out.push_back({p.PK_Id, p.CustomerName});
    return out;
}

int SaveProfile(const std::string& name, const std::string& customer)
{
    for (const Stored& p : Named(name)) VeskDb::DbDelProfile(p.PK_Id);
    VeskDb::Profile profile;
    profile.Name = name;
    profile.CustomerName = customer;
    EXPECT_EQ(VeskDb::DbSaveProfile(&profile), 0);
    return profile.PK_Id;
}

// A second instance of the program: this test binary started again in its own process on its own
// configuration database (the test OtherInstance.Serve), its command server on a free loopback
// port. It serves until the test closes the pipe.
class OtherInstance {
public:
    OtherInstance()
    {
        folder_ = std::filesystem::temp_directory_path() / ("vesk_other_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder_);
        std::filesystem::copy_file(std::string(VESK_BIN_DIR) + "/vesk.tmpl", folder_ / "vesk.data",
                                   std::filesystem::copy_options::overwrite_existing);
        int toChild[2], fromChild[2];
        if (pipe(toChild) != 0 || pipe(fromChild) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(toChild[1]);
            close(fromChild[0]);
            const std::string fds = std::to_string(toChild[0]) + "," + std::to_string(fromChild[1]);
            setenv("VESK_OTHER_INSTANCE", (folder_.string() + ";" + fds).c_str(), 1);
            execl("/proc/self/exe", "vesk_setup_tests", "--gtest_filter=OtherInstance.Serve", nullptr);
            _exit(127);
        }
        close(toChild[0]);
        close(fromChild[1]);
        control_ = toChild[1];
        std::uint16_t port = 0;
        if (read(fromChild[0], &port, sizeof port) == sizeof port) port_ = port;
        close(fromChild[0]);
    }
    ~OtherInstance()
    {
        if (control_ >= 0) close(control_);
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    int Port() const { return port_; }

private:
    std::filesystem::path folder_;
    pid_t pid_ = -1;
    int control_ = -1;
    int port_ = 0;
};

using VeskSyncTest::PortGuard;
using VeskSyncTest::RefusingPort;
using VeskSyncTest::ScriptedPort;
using VeskSyncTest::SilentPort;

// The threads of this process.
int Threads()
{
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
    return count;
}

// Another PC's command server in this process that lists the profile "Slow" at once but answers a
// fetch or a store only when the test releases it (or after 30 s): a transfer runs for as long as
// the test wants. Its threads all start with it.
class SlowPc {
public:
    SlowPc()
    {
        VeskDb::Profile profile;
        profile.Name = "Slow";
        profile.CustomerName = "From the slow PC";
        ProfileToXml(profile, state_.xml);
        Current() = &state_;
        server_.Init(Vemra::Wirelet::Endpoint("127.0.0.1:0", Vemra::Wirelet::TRANSPORT_TYPE_TCP));
        server_.RegisterCommandHandler(&handler_);
        if (server_.Start() == 0) port_ = server_.GetListeningPort();
    }
    ~SlowPc()
    {
        Release();
        server_.Stop();
        server_.Shut();
        Current() = nullptr;
    }
    int Port() const { return port_; }
    // True once a fetch or store has reached the handler (waits up to a minute: only a failing
    // test waits that long, however busy the machine).
    bool Entered()
    {
        std::unique_lock<std::mutex> hold(state_.lock);
        return state_.changed.wait_for(hold, std::chrono::seconds(60), [this] { return state_.entered; });
    }
    void Release()
    {
        std::lock_guard<std::mutex> hold(state_.lock);
        state_.released = true;
        state_.changed.notify_all();
    }
    // True once the handler has answered the held request (waits up to a minute).
    bool Answered()
    {
        std::unique_lock<std::mutex> hold(state_.lock);
        return state_.changed.wait_for(hold, std::chrono::seconds(60), [this] { return state_.answered; });
    }

private:
    struct State {
        std::mutex lock;  // guards every member below
        std::condition_variable changed;
        std::string xml;
        bool entered = false;
        bool released = false;
        bool answered = false;
    };
    static State*& Current()
    {
        static State* current = nullptr;
        return current;
    }
    struct Handler : Vemra::Farcall::SimpleSynchHandler<Vemra::Farcall::CmdGetListProfile,
                                                        Vemra::Farcall::ResultCmdGetListProfile> {
        int Execute(const Vemra::Farcall::CmdGetListProfile* command,
                    Vemra::Farcall::ResultCmdGetListProfile* result) override
        {
            State& state = *Current();
            if (command->GetOpType() == Vemra::Farcall::CmdGetListProfile::OP_GET_LIST_NAME) {
                result->SetListName({"Slow"});
                return 0;
            }
            std::unique_lock<std::mutex> hold(state.lock);
            state.entered = true;
            state.changed.notify_all();
            state.changed.wait_for(hold, std::chrono::seconds(30), [&state] { return state.released; });
            if (command->GetOpType() == Vemra::Farcall::CmdGetListProfile::OP_GET_LIST_PROFILE)
                result->SetListProfile({{"Slow", state.xml}});
            state.answered = true;
            state.changed.notify_all();
            return 0;
        }
    };
    State state_;
    Vemra::Farcall::HandlerHelper<Handler, Vemra::Farcall::CmdGetListProfile, Vemra::Farcall::ResultCmdGetListProfile>
        handler_;
    Vemra::Wirelet::Server server_;
    int port_ = 0;
};

// Another PC's command server in this process that lists and sends the profile texts the test
// gives it, whatever they hold (another program's, or an older one's).
class FixedPc {
public:
    explicit FixedPc(std::vector<Vemra::Vesk::Synch::VeskProfileInfo> profiles) : profiles_(std::move(profiles))
    {
        Current() = &profiles_;
        server_.Init(Vemra::Wirelet::Endpoint("127.0.0.1:0", Vemra::Wirelet::TRANSPORT_TYPE_TCP));
        server_.RegisterCommandHandler(&handler_);
        if (server_.Start() == 0) port_ = server_.GetListeningPort();
    }
    ~FixedPc()
    {
        server_.Stop();
        server_.Shut();
        Current() = nullptr;
    }
    int Port() const { return port_; }

private:
    using Profiles = std::vector<Vemra::Vesk::Synch::VeskProfileInfo>;
    static Profiles*& Current()
    {
        static Profiles* current = nullptr;
        return current;
    }
    struct Handler : Vemra::Farcall::SimpleSynchHandler<Vemra::Farcall::CmdGetListProfile,
                                                        Vemra::Farcall::ResultCmdGetListProfile> {
        int Execute(const Vemra::Farcall::CmdGetListProfile* command,
                    Vemra::Farcall::ResultCmdGetListProfile* result) override
        {
            const Profiles& profiles = *Current();
            if (command->GetOpType() == Vemra::Farcall::CmdGetListProfile::OP_GET_LIST_NAME) {
                std::vector<std::string> names;
                for (const auto& p : profiles) names.push_back(p.Name);
                result->SetListName(names);
            } else if (command->GetOpType() == Vemra::Farcall::CmdGetListProfile::OP_GET_LIST_PROFILE) {
                Profiles asked;
                for (const auto& p : profiles)
                    if (std::find(command->GetListName()->begin(), command->GetListName()->end(), p.Name) !=
                        command->GetListName()->end())
                        asked.push_back(p);
                result->SetListProfile(asked);
            }
            return 0;
        }
    };
    Profiles profiles_;
    Vemra::Farcall::HandlerHelper<Handler, Vemra::Farcall::CmdGetListProfile, Vemra::Farcall::ResultCmdGetListProfile>
        handler_;
    Vemra::Wirelet::Server server_;
    int port_ = 0;
};

}  // namespace

// The other instance's body; runs only when OtherInstance starts it.
TEST(OtherInstance, Serve)
{
    const char* setting = std::getenv("VESK_OTHER_INSTANCE");
    if (setting == nullptr) GTEST_SKIP() << "started only as the other instance";
    const std::string text = setting;
    const std::string folder = text.substr(0, text.find(';'));
    const std::string fds = text.substr(text.find(';') + 1);
    const int control = std::atoi(fds.substr(0, fds.find(',')).c_str());
    const int report = std::atoi(fds.substr(fds.find(',') + 1).c_str());
    std::uint16_t port = 0;
    Vemra::Wirelet::Server server;
    CommandHandlerSet handlers;
    if (VeskDb::DbInit(folder) == 0) {
        std::list<VeskDb::Profile> all;
        VeskDb::DbGetProfileList(&all);
        for (const VeskDb::Profile& p : all) VeskDb::DbDelProfile(p.PK_Id);
        VeskDb::Profile remote;
        remote.Name = "Shared";
        remote.CustomerName = "From the other PC";
        VeskDb::DbSaveProfile(&remote);
        // This PC's programs may store there: the test sends from the loop-back address.
        std::list<VeskDb::ConfigParam> params;
        VeskDb::DbGetConfigParamList(&params);
        for (VeskDb::ConfigParam& p : params)
            if (p.ModuleName == kCommandServerSection && p.ParamName == kProfileStorePeersParam) {
                p.ParamValue = "127.0.0.1";
                VeskDb::DbSetConfigParam(&p);
            }
        std::vector<Vemra::Farcall::Handler*> list;
        handlers.GetHandlers(list);
        server.Init(Vemra::Wirelet::Endpoint("127.0.0.1:0", Vemra::Wirelet::TRANSPORT_TYPE_TCP));
        for (Vemra::Farcall::Handler* h : list) server.RegisterCommandHandler(h);
        if (server.Start() == 0) port = server.GetListeningPort();
    }
    ASSERT_EQ(write(report, &port, sizeof port), static_cast<ssize_t>(sizeof port));
    close(report);
    char byte;
    while (read(control, &byte, 1) > 0) {
    }
    server.Stop();
    VeskDb::DbShutdown(true);
}

TEST(ProfileSync, TwoInstancesExchangeProfilesOverLoopback)
{
    App();
    CSurveyData* survey = CSurveyData::GetInstance();
    ASSERT_TRUE(survey->IsDbOpen());
    OtherInstance other;
    ASSERT_NE(other.Port(), 0);
    PortGuard guard(other.Port());
    Script script;

    // The local "Shared" is the profile being edited; a fetch replaces its stored copy, and the
    // case twin an older database may hold beside it.
    const int oldId = SaveProfile("Shared", "Local customer");
    SaveProfile("shared", "Other letter case");
    SaveProfile("Ghost", "Stays");
    SaveProfile("Outgoing", "Sent customer");
    survey->GetProfile().Name = "Shared";
    survey->GetProfile().PK_Id = oldId;

    {
        CProfilesForSyncDialog dialog(survey);
        dialog.SetMode(3);
        dialog.SetPcAddress("127.0.0.1");
        dialog.Start();
        ASSERT_TRUE(dialog.Busy());
        EXPECT_TRUE(dialog.Progress()->isVisible() || !dialog.isVisible());
        EXPECT_FALSE(dialog.OkButton()->isEnabled());
        ASSERT_TRUE(WaitIdle(dialog));
        EXPECT_TRUE(dialog.OkButton()->isEnabled());
        EXPECT_EQ(Rows(dialog.Grid()), std::vector<std::string>{"Shared"});

        dialog.OnOK();
        EXPECT_EQ(script.prompt->MessageKeys(), QStringList{"MSG_NO_PROFILES_FOR_SYNC"});
        EXPECT_FALSE(dialog.Busy());

        // A name the other PC does not have comes back empty: reported, not stored.
        const FLHandle ghost = dialog.Grid()->InsertRow(fl::kRoot, fl::kAppend, "Ghost");
        dialog.Grid()->SetItemControlProfile(ghost, 0, dialog.CheckProfile());
        ASSERT_TRUE(dialog.Tick("Ghost"));
        ASSERT_TRUE(dialog.Tick("Shared"));
        dialog.OnSynchronize();
        ASSERT_TRUE(WaitIdle(dialog));
        EXPECT_EQ(script.prompt->MessageKeys(),
                  (QStringList{"MSG_NO_PROFILES_FOR_SYNC", "MSG_OPERATION_COMPLETE_OK", "MSG_PROFILES_NOT_RECEIVED"}));
        EXPECT_EQ(dialog.Skipped(), std::vector<std::string>{"Ghost"});
    }
    const auto shared = Named("Shared");
    ASSERT_EQ(shared.size(), 1u);
    EXPECT_EQ(shared[0].CustomerName, "From the other PC");
    EXPECT_NE(shared[0].PK_Id, oldId);
    EXPECT_EQ(survey->GetProfileId(), shared[0].PK_Id);  // the edited survey follows the new id
    // The name differing only in case is the same name, as the program finds profiles: gone with
    // the profile the fetch replaced.
    EXPECT_TRUE(Named("shared").empty());
    ASSERT_EQ(Named("Ghost").size(), 1u);
    EXPECT_EQ(Named("Ghost")[0].CustomerName, "Stays");

    // Local to the other PC.
    {
        CProfilesForSyncDialog dialog(survey);
        dialog.SetMode(2);
        dialog.SetPcAddress("127.0.0.1");
        dialog.Start();
        ASSERT_TRUE(dialog.Tick("Outgoing"));
        dialog.OnSynchronize();
        ASSERT_TRUE(WaitIdle(dialog));
        EXPECT_EQ(script.prompt->MessageKeys().last(), "MSG_OPERATION_COMPLETE_OK");
    }
    std::list<std::string> names;
    ASSERT_EQ(VeskSync::GetPcProfileNames("127.0.0.1", names), 0);
    EXPECT_EQ(names, (std::list<std::string>{"Shared", "Outgoing"}));
    std::list<VeskSync::ProfileInfo> fetched{{"Outgoing", ""}, {"Missing", ""}};
    ASSERT_EQ(VeskSync::GetPcProfiles("127.0.0.1", fetched), 0);
    EXPECT_NE(fetched.front().Xml.find("Sent customer"), std::string::npos);
    EXPECT_TRUE(fetched.back().Xml.empty());
    EXPECT_EQ(VeskSync::TestPcConnection("127.0.0.1"), 0);
    for (const Stored& p : Named("Outgoing")) VeskDb::DbDelProfile(p.PK_Id);
    for (const Stored& p : Named("Ghost")) VeskDb::DbDelProfile(p.PK_Id);
    for (const Stored& p : Named("shared")) VeskDb::DbDelProfile(p.PK_Id);
}

// What another PC sends is stored only when it is kept whole, under the name the program finds,
// with the local description the profile text does not carry.
TEST(ProfileSync, ReceivedProfilesAreKeptWholeOrRefusedByName)
{
    App();
    CSurveyData* survey = CSurveyData::GetInstance();
    ASSERT_TRUE(survey->IsDbOpen());
    const auto xml = [](const std::function<void(CSurveyReportDef&)>& change) {
        CSurveyReportDef d;
        d.CustomerName = "From the other PC";
        change(d);
        std::string text;
        WriteConfigurationXml(d, true, text);
        return text;
    };
    std::string bare = xml([](CSurveyReportDef&) {});
    const std::string version = "<Version Number=\"1\" />";
    ASSERT_NE(bare.find(version), std::string::npos);
    bare.erase(bare.find(version), version.size());
    FixedPc pc({{"Overlong", xml([](CSurveyReportDef& d) { d.CustomerName = std::string(1029, 'c'); })},
                {"KILN", xml([](CSurveyReportDef& d) { d.CustomerName = "Kiln from the other PC"; })},
                {"Bare", bare}});
    ASSERT_NE(pc.Port(), 0);
    PortGuard guard(pc.Port());
    Script script;

    SaveProfile("Overlong", "Local overlong");
    VeskDb::Profile kiln;
    kiln.Name = "Kiln";
    kiln.Description = "Kiln by the east wall";
    kiln.CustomerName = "Local kiln";
    ASSERT_EQ(VeskDb::DbSaveProfile(&kiln), 0);
    {
        CProfilesForSyncDialog dialog(survey);
        dialog.SetMode(3);
        dialog.SetPcAddress("127.0.0.1");
        dialog.Start();
        ASSERT_TRUE(WaitIdle(dialog));
        for (const char* name : {"Overlong", "KILN", "Bare"}) ASSERT_TRUE(dialog.Tick(name)) << name;
        dialog.OnSynchronize();
        ASSERT_TRUE(WaitIdle(dialog));
    }
    ASSERT_EQ(script.prompt->MessageKeys(),
              (QStringList{"MSG_OPERATION_COMPLETE_OK", "MSG_RECEIVED_PROFILE_TEXT_TOO_LONG"}));
    // The refusal names the profile and its field, and the local profile stays as it was.
    const QString said = script.prompt->Asked().back().text;
    EXPECT_TRUE(said.contains("\"Overlong\": CustomerName")) << said.toStdString();
    EXPECT_FALSE(said.contains("KILN")) << said.toStdString();
    ASSERT_EQ(Named("Overlong").size(), 1u);
    EXPECT_EQ(Named("Overlong")[0].CustomerName, "Local overlong");
    // "KILN" replaces "Kiln" and keeps its description.
    EXPECT_TRUE(Named("Kiln").empty());
    ASSERT_EQ(Named("KILN").size(), 1u);
    EXPECT_EQ(Named("KILN")[0].CustomerName, "Kiln from the other PC");
    VeskDb::Profile stored;
    const std::string kilnName = "kiln";
    ASSERT_EQ(VeskDb::DbGetProfile(&stored, &kilnName), 0);
    EXPECT_EQ(stored.Description, "Kiln by the east wall");
    // A text without "Version" is a profile.
    ASSERT_EQ(Named("Bare").size(), 1u);
    EXPECT_EQ(Named("Bare")[0].CustomerName, "From the other PC");
    for (const char* name : {"Overlong", "KILN", "Bare"})
        for (const Stored& p : Named(name)) VeskDb::DbDelProfile(p.PK_Id);
}

// The profiles of a PC that cannot be reached: an empty grid, and a message that says why it is
// empty, rather than a grid that reads as a PC without profiles.
TEST(ProfileSync, AnUnreachablePcGivesAnEmptyGridAndSaysWhy)
{
    App();
    const RefusingPort refusing;  // nothing listens there while it lives
    const int port = refusing.port;
    ASSERT_NE(port, 0);
    PortGuard guard(port);
    Script script;
    CProfilesForSyncDialog dialog(CSurveyData::GetInstance());
    dialog.SetMode(3);
    dialog.SetPcAddress("127.0.0.1");
    dialog.Start();
    ASSERT_TRUE(WaitIdle(dialog));
    EXPECT_TRUE(Rows(dialog.Grid()).empty());
    ASSERT_EQ(script.prompt->MessageKeys(), QStringList{"MSG_OPERATION_COMPLETE_ERR"});
    EXPECT_TRUE(script.prompt->Asked().back().text.contains("127.0.0.1"));
    EXPECT_NE(VeskSync::TestPcConnection("127.0.0.1"), 0);
}

// The "..." beside the PC's address says what it opens.
TEST(ProfileSync, TheBrowseButtonTellsWhatItDoes)
{
    App();
    CSelectPCForSyncDialog select(CSurveyData::GetInstance());
    auto* browse = select.findChild<QPushButton*>("IDC_BTN_BROWSE");
    ASSERT_NE(browse, nullptr);
    EXPECT_EQ(browse->text(), "...");
    EXPECT_EQ(browse->toolTip(), "Choose the other PC from a list of PCs");
}

// Test connection against a PC that takes the connection and never answers waits up to the
// transport's two minutes. The window keeps answering meanwhile, and the progress dialog's Cancel
// ends the test at once, with no verdict about a PC that was not heard out. A dialog that tested
// on the GUI thread would only return once a guard closed the silent port, and then say the PC
// does not answer.
TEST(ProfileSync, TestingASilentPcCanBeCancelledFromTheProgressDialog)
{
    App();
    SilentPort silent;
    ASSERT_NE(silent.port, 0);
    PortGuard port(silent.port);
    Script script;
    CSelectPCForSyncDialog select(CSurveyData::GetInstance());
    select.Address()->setText("127.0.0.1");
    select.show();
    ShellTest::OutsideHold hold([&] { silent.Close(); }, std::chrono::seconds(30));
    bool cancelled = false;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* progress = qobject_cast<QProgressDialog*>(w);
            if (progress != nullptr && progress->isVisible() && !cancelled) {
                cancelled = true;
                progress->cancel();  // as the engineer's Cancel button does
            }
        }
    });
    look.start(20);
    select.OnTestConnection();
    const bool stillSilent = hold.Held();
    hold.Release();
    look.stop();
    EXPECT_TRUE(cancelled) << "no progress dialog came up while the test waited";
    EXPECT_TRUE(stillSilent) << "the test ended only when the other PC went away";
    EXPECT_TRUE(script.prompt->MessageKeys().isEmpty()) << script.prompt->MessageKeys().join(", ").toStdString();
}

namespace {

// This PC's own command server on a free loopback port, with the program's handlers: it answers
// every request as the other PC's Vesk would, and stores profiles only from the PCs its setting
// "ProfileStorePeers" names (none, as shipped).
class OwnServer {
public:
    OwnServer()
    {
        std::vector<Vemra::Farcall::Handler*> list;
        handlers_.GetHandlers(list);
        server_.Init(Vemra::Wirelet::Endpoint("127.0.0.1:0", Vemra::Wirelet::TRANSPORT_TYPE_TCP));
        for (Vemra::Farcall::Handler* h : list) server_.RegisterCommandHandler(h);
        if (server_.Start() == 0) port_ = server_.GetListeningPort();
    }
    ~OwnServer()
    {
        server_.Stop();
        server_.Shut();
    }
    int Port() const { return port_; }

private:
    CommandHandlerSet handlers_;
    Vemra::Wirelet::Server server_;
    int port_ = 0;
};

// The one message box shown since `from`: its key and text ("" when there is not exactly one).
std::pair<QString, QString> OnlyMessage(const VeskPrompt::CScriptedPrompt& prompt, std::size_t from = 0)
{
    if (prompt.Asked().size() != from + 1) return {};
    return {prompt.Asked().back().key, prompt.Asked().back().text};
}

}  // namespace

// Each way another PC can fail a test, a listing of its profiles or a send ends in a message that
// names the PC and says what went wrong and what to do, in the shipped texts: a PC where nothing
// listens, a name nobody knows, a program that answers garbage, one that closes at once, one that
// sends back what it got (a frame whose header reads as some code), and a Vesk that will not
// store what this PC sends. A plain "failed" leaves the engineer guessing which
// of these to mend, and an empty list without a word reads as a PC without profiles.
TEST(ProfileSync, AFailingPcIsNamedWithWhatWentWrongAndWhatToDo)
{
    App();
    ASSERT_TRUE(CSurveyData::GetInstance()->IsDbOpen());
    SaveProfile("Outgoing", "Sent customer");
    const RefusingPort refusing;  // nothing listens there while it lives
    const int closedPort = refusing.port;
    ASSERT_NE(closedPort, 0);
    ScriptedPort garbage([](int fd) {
        char request[256];
        (void)recv(fd, request, sizeof request, 0);
        const char answer[] = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n";
        (void)send(fd, answer, sizeof answer - 1, MSG_NOSIGNAL);
    });
    ScriptedPort hangUp([](int) {});  // closed as soon as it is taken
    ScriptedPort echo([](int fd) {  // sends back what it received, a frame of the right length
        std::string received;
        char chunk[4096];
        pollfd p{fd, POLLIN, 0};
        while (poll(&p, 1, 200) > 0) {
            const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) break;
            received.append(chunk, static_cast<std::size_t>(n));
        }
        (void)send(fd, received.data(), received.size(), MSG_NOSIGNAL);
    });
    OwnServer own;
    ASSERT_NE(garbage.port, 0);
    ASSERT_NE(hangUp.port, 0);
    ASSERT_NE(echo.port, 0);
    ASSERT_NE(own.Port(), 0);
    struct Case {
        const char* what;
        const char* pc;
        int port;
        const char* cause;
        bool sendOnly;  // the other PC answers a test: only the send fails
    } cases[] = {
        {"nothing listens", "127.0.0.1", closedPort, "MSG_PC_REFUSED", false},
        {"an unknown name", "nowhere.invalid", closedPort, "MSG_PC_NAME_UNKNOWN", false},
        {"garbage answered", "127.0.0.1", garbage.port, "MSG_PC_NOT_VESK", false},
        {"closed at once", "127.0.0.1", hangUp.port, "MSG_PC_CLOSED", false},
        {"an echo", "127.0.0.1", echo.port, "MSG_PC_NOT_VESK", false},
        {"the store refused", "127.0.0.1", own.Port(), "MSG_PC_PROFILES_NOT_STORED", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PortGuard guard(c.port);
        const QString cause = VeskShell::UiText(c.cause, c.cause);
        ASSERT_NE(cause, c.cause) << "not in the shipped lexicon";
        QString detail = cause;
        detail.replace("%2", QString::number(c.port)).replace("%1", c.pc);
        EXPECT_TRUE(detail.contains(c.pc));
        Script script;

        if (!c.sendOnly) {
            CSelectPCForSyncDialog select(CSurveyData::GetInstance());
            select.Address()->setText(c.pc);
            select.OnTestConnection();
            const auto [key, text] = OnlyMessage(*script.prompt);
            EXPECT_EQ(key, "MSG_CONNECTION_PC_FAILED");
            EXPECT_EQ(text, VeskShell::UiText("MSG_CONNECTION_PC_FAILED", "") + "\n" + detail);
        }

        if (!c.sendOnly) {
            // The list of the other PC's profiles, the first thing fetching from it asks.
            const std::size_t before = script.prompt->Asked().size();
            CProfilesForSyncDialog dialog(CSurveyData::GetInstance());
            dialog.SetMode(3);
            dialog.SetPcAddress(c.pc);
            dialog.Start();
            ASSERT_TRUE(WaitIdle(dialog));
            EXPECT_TRUE(Rows(dialog.Grid()).empty());
            const auto [key, text] = OnlyMessage(*script.prompt, before);
            EXPECT_EQ(key, "MSG_OPERATION_COMPLETE_ERR");
            EXPECT_EQ(text, VeskShell::UiText("MSG_OPERATION_COMPLETE_ERR", "") + "\n" + detail);
        }

        const std::size_t before = script.prompt->Asked().size();
        CProfilesForSyncDialog dialog(CSurveyData::GetInstance());
        dialog.SetMode(2);
        dialog.SetPcAddress(c.pc);
        dialog.Start();
        ASSERT_TRUE(dialog.Tick("Outgoing"));
        dialog.OnSynchronize();
        ASSERT_TRUE(WaitIdle(dialog));
        const auto [key, text] = OnlyMessage(*script.prompt, before);
        EXPECT_EQ(key, "MSG_OPERATION_COMPLETE_ERR");
        EXPECT_EQ(text, VeskShell::UiText("MSG_OPERATION_COMPLETE_ERR", "") + "\n" + detail);
    }
    for (const Stored& p : Named("Outgoing")) VeskDb::DbDelProfile(p.PK_Id);
}

// A PC name pasted with blanks around it, as copying from a list or a mail often gives: the name
// itself is asked, so the PC answers; blanks alone are no name.
TEST(ProfileSync, BlanksAroundATypedPcAreNotPartOfItsName)
{
    App();
    ASSERT_TRUE(CSurveyData::GetInstance()->IsDbOpen());
    OwnServer own;
    ASSERT_NE(own.Port(), 0);
    PortGuard guard(own.Port());
    Script script;
    CSelectPCForSyncDialog select(CSurveyData::GetInstance());
    select.Address()->setText("   ");
    EXPECT_FALSE(select.TestButton()->isEnabled());
    EXPECT_FALSE(select.SyncButton()->isEnabled());
    select.Address()->setText(" localhost\t");
    EXPECT_TRUE(select.TestButton()->isEnabled());
    select.OnTestConnection();
    EXPECT_EQ(script.prompt->MessageKeys(), QStringList{"MSG_CONNECTION_PC_OK"});

    // The synchronisation goes to the same name.
    auto* previous = CProfilesForSyncDialog::RunDialog;
    static std::string asked;
    CProfilesForSyncDialog::RunDialog = [](QDialog& dialog) {
        if (auto* direction = qobject_cast<CProfilesSynchronizationDialog*>(&dialog)) {
            direction->accept();
            return static_cast<int>(QDialog::Accepted);
        }
        auto* sync = qobject_cast<CProfilesForSyncDialog*>(&dialog);
        if (sync == nullptr) return static_cast<int>(QDialog::Rejected);
        sync->Start();
        WaitIdle(*sync);
        asked = Rows(sync->Grid()).empty() ? "" : "listed";
        return static_cast<int>(QDialog::Rejected);
    };
    select.OnSynchronize();
    CProfilesForSyncDialog::RunDialog = previous;
    EXPECT_EQ(asked, "listed") << script.prompt->MessageKeys().join(", ").toStdString();
    EXPECT_EQ(script.prompt->MessageKeys(), QStringList{"MSG_CONNECTION_PC_OK"});
}

TEST(ProfileSync, ClosingDuringATransferDropsTheResult)
{
    App();
    SilentPort silent;
    PortGuard guard(silent.port);
    Script script;
    auto* dialog = new CProfilesForSyncDialog(CSurveyData::GetInstance());
    dialog->SetMode(3);
    dialog->SetPcAddress("127.0.0.1");
    dialog->Start();
    ASSERT_TRUE(dialog->Busy());
    dialog->reject();
    EXPECT_FALSE(dialog->Busy());
    delete dialog;
    // The transfer was cancelled and its thread joined; ending the peer now changes nothing.
    silent.Close();
    for (int i = 0; i < 100; ++i) {
        QApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(script.prompt->MessageKeys().isEmpty());
}

// Each way the engineer can close the dialog while a fetch from the other PC is running: the
// transfer ends at once, its thread is gone, and what the other PC sends afterwards is neither
// stored nor reported.
TEST(ProfileSync, ClosingDuringAFetchCancelsItAndLeavesNoThread)
{
    App();
    ASSERT_TRUE(CSurveyData::GetInstance()->IsDbOpen());
    struct Case {
        const char* how;
        std::function<void(CProfilesForSyncDialog*&)> close;
    };
    const Case cases[] = {
        {"Cancel", [](CProfilesForSyncDialog*& d) { d->reject(); }},
        {"window close", [](CProfilesForSyncDialog*& d) { d->close(); }},
        {"destruction", [](CProfilesForSyncDialog*& d) { delete d; d = nullptr; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        for (const Stored& p : Named("Slow")) VeskDb::DbDelProfile(p.PK_Id);
        SlowPc slow;
        ASSERT_NE(slow.Port(), 0);
        PortGuard guard(slow.Port());
        Script script;
        auto* dialog = new CProfilesForSyncDialog(CSurveyData::GetInstance());
        dialog->SetMode(3);
        dialog->SetPcAddress("127.0.0.1");
        dialog->Start();
        ASSERT_TRUE(WaitIdle(*dialog));
        ASSERT_EQ(Rows(dialog->Grid()), std::vector<std::string>{"Slow"});
        const int idle = Threads();
        ASSERT_TRUE(dialog->Tick("Slow"));
        dialog->OnSynchronize();
        ASSERT_TRUE(dialog->Busy());
        ASSERT_TRUE(slow.Entered());
        EXPECT_EQ(Threads(), idle + 1);

        const auto before = std::chrono::steady_clock::now();
        c.close(dialog);
        const auto took = std::chrono::steady_clock::now() - before;
        // The client looks at its cancel flag every 100 ms; the peer holds until released below
        // (or 30 s): half of that is a bound no load reaches and a wait for the peer passes.
        EXPECT_LT(took, std::chrono::seconds(15));
        EXPECT_EQ(Threads(), idle);
        if (dialog != nullptr) {
            EXPECT_FALSE(dialog->Busy());
        }

        // The other PC answers after all: nobody is there to take it.
        slow.Release();
        ASSERT_TRUE(slow.Answered());
        for (int i = 0; i < 20; ++i) {
            QApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(Named("Slow").empty());
        EXPECT_TRUE(script.prompt->MessageKeys().isEmpty()) << script.prompt->MessageKeys().join(", ").toStdString();
        delete dialog;
    }
}

// A send that the engineer closes before the other PC has answered: the dialog closes at once
// and reports nothing, whatever the other PC then does with what it had already received.
TEST(ProfileSync, ClosingDuringASendEndsItAtOnce)
{
    App();
    ASSERT_TRUE(CSurveyData::GetInstance()->IsDbOpen());
    SaveProfile("Outgoing slowly", "Sent customer");
    SlowPc slow;
    ASSERT_NE(slow.Port(), 0);
    PortGuard guard(slow.Port());
    Script script;
    {
        CProfilesForSyncDialog dialog(CSurveyData::GetInstance());
        dialog.SetMode(2);
        dialog.SetPcAddress("127.0.0.1");
        dialog.Start();
        ASSERT_TRUE(dialog.Tick("Outgoing slowly"));
        const int idle = Threads();
        dialog.OnSynchronize();
        ASSERT_TRUE(slow.Entered());
        const auto before = std::chrono::steady_clock::now();
        dialog.reject();
        EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(15));
        EXPECT_EQ(Threads(), idle);
    }
    slow.Release();
    ASSERT_TRUE(slow.Answered());
    QApplication::processEvents();
    EXPECT_TRUE(script.prompt->MessageKeys().isEmpty());
    for (const Stored& p : Named("Outgoing slowly")) VeskDb::DbDelProfile(p.PK_Id);
}

TEST(ProfileSync, DialogsShowTheirDirectionsAndPcButtons)
{
    App();
    ASSERT_TRUE(CSurveyData::GetInstance()->IsDbOpen());
    SaveProfile("Listed", "Listed customer");
    CProfilesSynchronizationDialog direction;
    direction.SetKind(1);
    direction.show();
    EXPECT_FALSE(direction.Radio(0)->isVisible());
    EXPECT_TRUE(direction.Radio(3)->isVisible());
    EXPECT_TRUE(direction.Radio(3)->isChecked());
    Snapshot(direction, "sync_direction");
    direction.accept();
    EXPECT_EQ(direction.GetDirection(), 3);
    CProfilesSynchronizationDialog central;
    central.Radio(0)->setChecked(true);
    central.accept();
    EXPECT_EQ(central.GetDirection(), 0);

    CSelectPCForSyncDialog select(CSurveyData::GetInstance());
    EXPECT_FALSE(select.TestButton()->isEnabled());
    EXPECT_FALSE(select.SyncButton()->isEnabled());
    select.Address()->setText("a");
    EXPECT_TRUE(select.TestButton()->isEnabled());
    EXPECT_TRUE(select.SyncButton()->isEnabled());
    Snapshot(select, "sync_select_pc");

    CProfilesForSyncDialog sync(CSurveyData::GetInstance());
    sync.SetMode(0);
    sync.Start();
    const auto rows = Rows(sync.Grid());
    EXPECT_NE(std::find(rows.begin(), rows.end(), "Listed"), rows.end());
    Snapshot(sync, "sync_profiles");
    for (const Stored& p : Named("Listed")) VeskDb::DbDelProfile(p.PK_Id);

    // The profiles tab offers both synchronisations.
    CISProfile tab;
    for (const char* key : {"IDC_SYNC_WITH_CENTRAL_DB_BUTTON", "IDC_SYNC_WITH_PC_BUTTON"}) {
        auto* button = tab.findChild<QPushButton*>(key);
        ASSERT_NE(button, nullptr) << key;
        EXPECT_TRUE(button->isEnabled()) << key;
    }
}

namespace {

// The note under a group of probed hosts (a row that cannot be chosen); null when there is none.
QTreeWidgetItem* SearchNote(QTreeWidgetItem* group)
{
    for (int i = 0; i < group->childCount(); ++i)
        if (!(group->child(i)->flags() & Qt::ItemIsSelectable)) return group->child(i);
    return nullptr;
}

// True once the group's search has ended within `ms` (its note gone or saying none answered); the
// minute is only how long a failing test waits.
bool SearchEnds(QTreeWidgetItem* group, int ms = 60000)
{
    // The browser's own fallback: without a lexicon an empty one would match every note at once.
    const QString none = VeskShell::UiText("IDS_NO_PC_ANSWERED", "IDS_NO_PC_ANSWERED");
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        QApplication::processEvents();
        const QTreeWidgetItem* note = SearchNote(group);
        if (group->childCount() > 0 && (note == nullptr || note->text(0).startsWith(none.left(20)))) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// A host of its own loopback address that takes no connection on `port`: its queue of waiting
// connections is full, so a connection attempt waits for as long as the one asking lets it.
class BusyHost {
public:
    BusyHost(const char* address, int port)
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        inet_pton(AF_INET, address, &a.sin_addr);
        if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd_, 0) != 0) return;
        for (int& queued : queued_) {
            queued = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            (void)connect(queued, reinterpret_cast<sockaddr*>(&a), sizeof a);
        }
        // The queue is full once the first connection is made (the others wait behind it).
        pollfd made{queued_[0], POLLOUT, 0};
        ok_ = poll(&made, 1, 60000) == 1;
    }
    ~BusyHost()
    {
        for (int queued : queued_)
            if (queued >= 0) close(queued);
        close(fd_);
    }
    BusyHost(const BusyHost&) = delete;
    BusyHost& operator=(const BusyHost&) = delete;
    bool Ok() const { return ok_; }

private:
    int fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int queued_[3] = {-1, -1, -1};
    bool ok_ = false;
};

}  // namespace

// The hosts of the name service are probed on the profile port, which takes up to 0.7 s for each
// that does not answer. A PC that answers shows at once, while the others are still being
// probed, with a note that the search goes on; the note goes when the search is over. When no
// PC answered, the note says so and what to do, and cannot be chosen. The dialog closes at any
// time, the search still running.
TEST(NetworkBrowser, EachPcShowsAsItAnswersAndTheEndOfTheSearchIsSaid)
{
    App();
    ASSERT_TRUE(CSurveyData::GetInstance()->IsDbOpen());
    SilentPort answering;  // takes connections on 127.0.0.1
    ASSERT_NE(answering.port, 0);
    PortGuard guard(answering.port);
    BusyHost busy("127.0.0.2", answering.port);
    ASSERT_TRUE(busy.Ok());
    static std::vector<std::string> candidates;
    struct Names {
        std::vector<std::string> (*saved)() = CBrowseNetworkServers::NameServiceHosts;
        Names() { CBrowseNetworkServers::NameServiceHosts = [] { return candidates; }; }
        ~Names() { CBrowseNetworkServers::NameServiceHosts = saved; }
    } names;
    const QString searching = VeskShell::UiText("IDS_SEARCHING_PCS", "").arg(answering.port);
    const QString none = VeskShell::UiText("IDS_NO_PC_ANSWERED", "").arg(answering.port);
    EXPECT_FALSE(searching.isEmpty()) << "not in the shipped lexicon";
    EXPECT_FALSE(none.isEmpty()) << "not in the shipped lexicon";

    // The one that answers, and more hosts that keep their probe waiting than probes run at once:
    // five rounds of 0.7 s, in which the answer of the first is listed, however busy the machine.
    candidates.assign(36, "127.0.0.2");
    candidates.insert(candidates.begin(), "127.0.0.1");
    {
        CBrowseNetworkServers browser;
        QTreeWidgetItem* local = browser.Tree()->topLevelItem(0)->child(1);
        local->setExpanded(true);
        browser.show();
        const QTreeWidgetItem* note = SearchNote(local);
        EXPECT_TRUE(note != nullptr && note->text(0) == searching) << "no word that a search is on";
        // Until it is listed or the search has ended without it (the minute only ends a failing
        // test).
        bool listed = false;
        for (int i = 0; i < 6000 && !listed && SearchNote(local) != nullptr; ++i) {
            QApplication::processEvents();
            listed = local->childCount() > 0 && local->child(0)->text(0) == "127.0.0.1";
            if (!listed) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(listed) << "the PC that answered was not listed";
        ASSERT_NE(SearchNote(local), nullptr) << "listed only once every host had been probed";
        EXPECT_EQ(SearchNote(local)->text(0), searching);
        Snapshot(browser, "network_browser_searching");
        browser.Tree()->setCurrentItem(local->child(0));
        EXPECT_TRUE(browser.OkButton()->isEnabled());
        ASSERT_TRUE(SearchEnds(local));
        EXPECT_EQ(SearchNote(local), nullptr);
        EXPECT_EQ(local->childCount(), 1);
        const auto* advice = browser.findChild<QLabel*>("IDC_SEARCH_ADVICE");
        EXPECT_TRUE(advice == nullptr || !advice->isVisible());
    }

    // Nobody answers.
    candidates.assign(3, "127.0.0.2");
    {
        CBrowseNetworkServers browser;
        QTreeWidgetItem* local = browser.Tree()->topLevelItem(0)->child(1);
        local->setExpanded(true);
        browser.show();
        ASSERT_TRUE(SearchEnds(local));
        ASSERT_EQ(local->childCount(), 1);
        EXPECT_EQ(local->child(0)->text(0), none);
        browser.Tree()->setCurrentItem(local->child(0));
        EXPECT_FALSE(browser.OkButton()->isEnabled());
        const auto* advice = browser.findChild<QLabel*>("IDC_SEARCH_ADVICE");
        ASSERT_NE(advice, nullptr);
        EXPECT_TRUE(advice->isVisible());
        EXPECT_EQ(advice->text(), VeskShell::UiText("IDS_NO_PC_ANSWERED_ADVICE", "").arg(answering.port));
        Snapshot(browser, "network_browser_none_answered");
    }

    // Closed during a long search (ten rounds of 0.7 s): at once, long before the search could
    // have ended even on a slow machine, and nothing lands afterwards.
    candidates.assign(80, "127.0.0.2");
    {
        CBrowseNetworkServers browser;
        browser.Tree()->topLevelItem(0)->child(1)->setExpanded(true);
        browser.show();
        const auto before = std::chrono::steady_clock::now();
        browser.reject();
        EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(3));
    }
    for (int i = 0; i < 150; ++i) {
        QApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

TEST(NetworkBrowser, GroupsThenHostsAndOnlyAHostCanBeChosen)
{
    App();
    platform::ScopedEnv none("VESK_DATA_DIR_UNUSED", nullptr);
    auto* savedConfigured = CBrowseNetworkServers::ConfiguredHosts;
    auto* savedNames = CBrowseNetworkServers::NameServiceHosts;
    CBrowseNetworkServers::ConfiguredHosts = [] { return std::vector<std::string>{"ALPHA", "beta"}; };
    CBrowseNetworkServers::NameServiceHosts = [] { return std::vector<std::string>{"127.0.0.1", "nowhere.invalid"}; };
    OtherInstance other;  // answers on the profile port of the test
    PortGuard guard(other.Port());
    {
        CBrowseNetworkServers browser;
        QTreeWidgetItem* root = browser.Tree()->topLevelItem(0);
        ASSERT_EQ(root->text(0), "Network Neighborhood");
        ASSERT_EQ(root->childCount(), 2);
        EXPECT_FALSE(browser.OkButton()->isEnabled());
        QTreeWidgetItem* configured = root->child(0);
        browser.Tree()->setCurrentItem(configured);
        EXPECT_FALSE(browser.OkButton()->isEnabled());
        configured->setExpanded(true);
        ASSERT_EQ(configured->childCount(), 2);
        EXPECT_EQ(configured->child(0)->text(0), "Alpha");
        EXPECT_EQ(configured->child(1)->text(0), "beta");
        configured->setExpanded(false);
        configured->setExpanded(true);
        EXPECT_EQ(configured->childCount(), 2);  // enumerated once

        QTreeWidgetItem* local = root->child(1);
        local->setExpanded(true);
        ASSERT_TRUE(SearchEnds(local));
        ASSERT_EQ(local->childCount(), 1);
        EXPECT_EQ(local->child(0)->text(0), "127.0.0.1");
        Snapshot(browser, "network_browser");

        browser.Tree()->setCurrentItem(configured->child(0));
        EXPECT_TRUE(browser.OkButton()->isEnabled());
        browser.accept();
        EXPECT_EQ(browser.GetSelection(), "\\\\ALPHA");
    }
    {
        // Closed while the probe runs: its answer finds nobody.
        CBrowseNetworkServers browser;
        browser.Tree()->topLevelItem(0)->child(1)->setExpanded(true);
    }
    for (int i = 0; i < 100; ++i) {
        QApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    CBrowseNetworkServers::ConfiguredHosts = savedConfigured;
    CBrowseNetworkServers::NameServiceHosts = savedNames;
}

namespace {

// The configured PCs ("Vesk"/"SyncPeers") hold `value` while it lives; the name service offers no
// host, so nothing is probed.
class ConfiguredPeers {
public:
    explicit ConfiguredPeers(const std::string& value) : savedNames_(CBrowseNetworkServers::NameServiceHosts)
    {
        CBrowseNetworkServers::NameServiceHosts = [] { return std::vector<std::string>{}; };
        VeskDb::ConfigParam param;
        param.ModuleName = "Vesk";
        param.ParamName = "SyncPeers";
        param.ParamValue = value;
        EXPECT_EQ(VeskDb::DbAddConfigParam(&param), 0);
        id_ = param.PK_Id;
    }
    ~ConfiguredPeers()
    {
        VeskDb::DbDelConfigParam(id_);
        CBrowseNetworkServers::NameServiceHosts = savedNames_;
    }
    ConfiguredPeers(const ConfiguredPeers&) = delete;
    ConfiguredPeers& operator=(const ConfiguredPeers&) = delete;

private:
    std::vector<std::string> (*savedNames_)();
    int id_ = 0;
};

// Lets a probe worker's answer land before the browser goes.
void SettleProbes()
{
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace

// PCs entered in UNC form: the tree shows the name without the leading backslashes, and the
// choice comes back as one "\\" and the name.
TEST(NetworkBrowser, ConfiguredPcsInUncFormComeBackAsOneName)
{
    App();
    ASSERT_TRUE(CSurveyData::GetInstance()->IsDbOpen());
    const ConfiguredPeers peers("\\\\ALPHA, \\\\beta; \\\\\\GAMMA \\\\");
    struct Case {
        const char* shown;
        const char* selection;
    } cases[] = {
        {"Alpha", "\\\\ALPHA"},
        {"beta", "\\\\beta"},
        {"\\gamma", "\\\\GAMMA"},  // only two backslashes come off the shown name
        {"", ""},                  // nothing left of the name: no computer
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        CBrowseNetworkServers browser;
        QTreeWidgetItem* configured = browser.Tree()->topLevelItem(0)->child(0);
        configured->setExpanded(true);
        ASSERT_EQ(configured->childCount(), static_cast<int>(std::size(cases)));
        QTreeWidgetItem* host = configured->child(static_cast<int>(i));
        EXPECT_EQ(host->text(0).toStdString(), cases[i].shown) << i;
        browser.Tree()->setCurrentItem(host);
        if (i == 0) Snapshot(browser, "network_browser_unc_names");
        EXPECT_TRUE(browser.OkButton()->isEnabled()) << i;
        browser.accept();
        EXPECT_EQ(browser.GetSelection().toStdString(), cases[i].selection) << i;
    }

    // The PC selection dialog's browse button takes the first PC as its address.
    auto* previous = CProfilesForSyncDialog::RunDialog;
    CProfilesForSyncDialog::RunDialog = [](QDialog& dialog) {
        auto* browser = qobject_cast<CBrowseNetworkServers*>(&dialog);
        if (browser == nullptr) return static_cast<int>(QDialog::Rejected);
        QTreeWidgetItem* configured = browser->Tree()->topLevelItem(0)->child(0);
        configured->setExpanded(true);
        browser->Tree()->setCurrentItem(configured->child(0));
        browser->accept();
        return browser->result();
    };
    CSelectPCForSyncDialog select(CSurveyData::GetInstance());
    select.OnBrowse();
    CProfilesForSyncDialog::RunDialog = previous;
    EXPECT_EQ(select.Address()->text().toStdString(), "ALPHA");
}

// Without configured PCs the group says so and where they would come from, in a row that cannot
// be chosen, rather than opening onto nothing.
TEST(NetworkBrowser, NoConfiguredPcsIsSaid)
{
    App();
    ASSERT_TRUE(CSurveyData::GetInstance()->IsDbOpen());
    const ConfiguredPeers peers(" ,; ");
    CBrowseNetworkServers browser;
    browser.show();
    QTreeWidgetItem* configured = browser.Tree()->topLevelItem(0)->child(0);
    configured->setExpanded(true);
    ASSERT_EQ(configured->childCount(), 1);
    const QString note = VeskShell::UiText("IDS_NO_CONFIGURED_PCS", "");
    EXPECT_FALSE(note.isEmpty()) << "not in the shipped lexicon";
    EXPECT_EQ(configured->child(0)->text(0), note);
    EXPECT_FALSE(configured->child(0)->flags() & Qt::ItemIsSelectable);
    browser.Tree()->setCurrentItem(configured->child(0));
    EXPECT_FALSE(browser.OkButton()->isEnabled());
    Snapshot(browser, "network_browser_no_configured_pcs");
    browser.accept();
    EXPECT_TRUE(browser.GetSelection().isEmpty());
}

// The first expansion of a node moves the selection onto it, so OK follows the node; a node that
// already has its children leaves the selection where it was.
TEST(NetworkBrowser, ExpandingANewNodeSelectsIt)
{
    App();
    ASSERT_TRUE(CSurveyData::GetInstance()->IsDbOpen());
    const ConfiguredPeers peers("ALPHA");
    CBrowseNetworkServers browser;
    QTreeWidgetItem* root = browser.Tree()->topLevelItem(0);
    QTreeWidgetItem* configured = root->child(0);
    QTreeWidgetItem* local = root->child(1);
    configured->setExpanded(true);
    ASSERT_EQ(configured->childCount(), 1);
    browser.Tree()->setCurrentItem(configured->child(0));
    ASSERT_TRUE(browser.OkButton()->isEnabled());

    local->setExpanded(true);
    EXPECT_EQ(browser.Tree()->currentItem(), local);
    EXPECT_FALSE(browser.OkButton()->isEnabled());
    Snapshot(browser, "network_browser_expanded_group");

    browser.Tree()->setCurrentItem(configured->child(0));
    configured->setExpanded(false);
    configured->setExpanded(true);
    EXPECT_EQ(browser.Tree()->currentItem(), configured->child(0));
    EXPECT_TRUE(browser.OkButton()->isEnabled());
    SettleProbes();
}

// ---- central database -------------------------------------------------------------------------------

namespace {

class CentralPage : public vaultry_test::CentralTest {
protected:
    void SetUp() override
    {
        App();
        ASSERT_TRUE(CSurveyData::GetInstance()->IsDbOpen());  // opens the configuration database
        CentralTest::SetUp();
        if (HasFatalFailure()) return;
        driver_.emplace("VESK_CENTRAL_DRIVER", Param().Driver.c_str());
        SeedLists();
        SaveCentralDbTexts({Param().Server, Param().User, "", Param().Database});
        std::list<VeskDb::GeneratedReport> old;
        VeskDb::DbGetGeneratedReportList(&old);
        for (const auto& r : old) VeskDb::DbDelGeneratedReport(r.PK_Id);
    }
    void TearDown() override
    {
        SaveCentralDbTexts({"", "", "", ""});
        driver_.reset();
        CentralTest::TearDown();
    }
    // The page shown and active with its lists fetched, as after the engineer pressed Fetch data
    // with the backend's password (SQLite takes any; the test server wants its own).
    void ShowFetched(CConnCentralDbDialog& page)
    {
        ASSERT_TRUE(page.OnInitDialog());
        page.resize(900, 620);
        page.show();
        page.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
        page.PasswordBox()->setText(QString::fromStdString(Param().Password.empty() ? "s3cret-Pw" : Param().Password));
        page.OnFetchData();
        // A fetch slower than the progress dialog's delay (a loaded machine) shows the dialog, and
        // closing it leaves no window active here: offscreen there is no window manager to hand
        // the activation back to the page, as a desktop does. Checks of the focus need it back.
        page.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    }
    // Everything the central database holds of the reports but the files, for comparing before and after.
    std::vector<std::optional<std::string>> CentralReport()
    {
        std::vector<std::optional<std::string>> all;
        for (const char* query : {"SELECT VeskNumber FROM tabVeskData", "SELECT PdfFileName FROM tabVeskData",
                                  "SELECT PdfTimestamp FROM tabVeskData", "SELECT Phase1Tag FROM tabVeskEnergyData",
                                  "SELECT COUNT(*) FROM tabVeskQuvoData"})
            for (const auto& value : Column(query)) all.push_back(value);
        return all;
    }
    std::optional<platform::ScopedEnv> driver_;
};

// The survey's central-database fields pointed at a backend's server and user, with the database
// `database`, while it lives; emptied again however the test ends.
class CentralFields {
public:
    CentralFields(CSurveyData* survey, const VeskRdbm::ConnectionParam& param, const std::string& database)
        : survey_(survey)
    {
        survey_->HostAddress = param.Server;
        survey_->User = param.User;
        survey_->Pwd = param.Password;
        survey_->DbName = database;
    }
    ~CentralFields() { survey_->HostAddress = survey_->User = survey_->Pwd = survey_->DbName = ""; }
    CentralFields(const CentralFields&) = delete;
    CentralFields& operator=(const CentralFields&) = delete;

private:
    CSurveyData* survey_;
};

// Runs `sql` on the configuration database from a connection of its own, as another program would.
void ExecOnConfiguration(const char* sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((DataFolder() + "/vesk.data").c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

// 09:00 on a day of June 2024.
SYSTEMTIME At(int day)
{
    return platform::TestTime(2024, 6, day, 9);
}

}  // namespace

TEST_P(CentralPage, ChoosingACustomerCascadesToTheReportNumberAndThePasswordIsStoredEncrypted)
{
    CSurveyData* survey = CSurveyData::GetInstance();
    survey->ClearSelections();
    Script script;
    CConnCentralDbDialog page;
    ASSERT_TRUE(page.OnInitDialog());
    page.resize(900, 620);
    // SQLite takes any password; the test server wants its own.
    const std::string password = Param().Password.empty() ? "s3cret-Pw" : Param().Password;
    ASSERT_GE(password.size(), 6u);
    page.PasswordBox()->setText(QString::fromStdString(password));
    page.OnTestConnection();
    EXPECT_EQ(page.ResultBox()->toPlainText(), "Connection succeeded");

    page.OnFetchData();
    CFilterListCtrl* customers = page.List(0);
    ASSERT_GE(customers->topLevelItemCount(), 2);
    EXPECT_EQ(customers->currentItem(), nullptr);
    EXPECT_EQ(page.List(1)->topLevelItemCount(), 0);
    const int acme = RowNamed(customers, "Acme Heat");
    ASSERT_GE(acme, 0);
    EXPECT_EQ(customers->topLevelItem(acme)->text(1), "South : ");

    page.ChooseCustomer(acme);
    SelectedCustomer customer;
    ASSERT_TRUE(survey->GetSelectedCustomer(customer));
    EXPECT_EQ(customer.Name, "Acme Heat");
    ASSERT_EQ(page.List(1)->topLevelItemCount(), 2);
    ASSERT_NE(page.List(1)->currentItem(), nullptr);
    SelectedAppliance appliance;
    ASSERT_TRUE(survey->GetSelectedAppliance(appliance));
    EXPECT_EQ(appliance.Id, page.List(1)->currentItem()->text(0).toStdString());
    // A furnace's open survey is chosen, and with it the report number.
    const int ovenA = RowNamed(page.List(1), "Oven A");
    ASSERT_GE(ovenA, 0);
    page.ChooseFurnace(ovenA);
    const std::vector<std::string> numbers = Rows(page.List(2));
    ASSERT_FALSE(numbers.empty());
    std::string number, engineer;
    ASSERT_TRUE(survey->GetSelectedSatNumber(number));
    EXPECT_EQ(number, numbers.front());  // the cascade chose the first survey
    EXPECT_EQ(survey->ReportNumber, numbers.front());
    const int v100 = RowNamed(page.List(2), "V-100");
    ASSERT_GE(v100, 0);
    page.ChooseSatNumber(v100);
    EXPECT_EQ(page.List(2)->topLevelItem(v100)->text(2), "01 Mar 2024 10:20:30");
    ASSERT_TRUE(survey->GetSelectedSatNumber(number));
    EXPECT_EQ(number, "V-100");
    EXPECT_EQ(survey->ReportNumber, "V-100");
    ASSERT_TRUE(survey->GetSelectedSatDate(engineer));
    EXPECT_EQ(engineer, "Hall");
    Snapshot(page, "central_page");

    // Stored encrypted; plain only in memory.
    std::list<VeskDb::CentralDbInfo> rows;
    VeskDb::DbGetCentralDbInfoList(&rows);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.front().Pwd.find(password), std::string::npos);
    EXPECT_FALSE(rows.front().Pwd.empty());
    EXPECT_EQ(LoadCentralDbTexts().Pwd, password);
    EXPECT_EQ(survey->Pwd, password);
    survey->ClearSelections();
}

// The date of a survey number names its month in the report language, from the lexicon, as every
// other date the program shows does; it took the desktop locale's name before.
TEST_P(CentralPage, ASurveyNumbersDateNamesItsMonthInTheReportLanguage)
{
    const ShellTest::ReportLanguageTexts german("Deutsch", {{"MonthShort.March", "M\u00E4rz"}});
    ASSERT_TRUE(german.Ok());
    Localization::GetInst()->SetLanguage("Deutsch");

    CSurveyData* survey = CSurveyData::GetInstance();
    survey->ClearSelections();
    Script script;
    CConnCentralDbDialog page;
    ShowFetched(page);
    if (HasFatalFailure()) return;
    const int acme = RowNamed(page.List(0), "Acme Heat");
    ASSERT_GE(acme, 0);
    page.ChooseCustomer(acme);
    const int ovenA = RowNamed(page.List(1), "Oven A");
    ASSERT_GE(ovenA, 0);
    page.ChooseFurnace(ovenA);
    const int v100 = RowNamed(page.List(2), "V-100");
    ASSERT_GE(v100, 0);
    EXPECT_EQ(page.List(2)->topLevelItem(v100)->text(2).toStdString(), "01 M\u00E4rz 2024 10:20:30");
    if (auto* tabs = page.findChild<QTabWidget*>()) tabs->setCurrentIndex(2);
    Snapshot(page, "central_page_report_language_dates");
    survey->ClearSelections();
}

// A row counts as chosen when it becomes selected: the focus entering the list chooses nothing, a
// customer row deselected with Ctrl and clicked again reloads its furnaces, and a click on the row
// already selected reloads nothing.
TEST_P(CentralPage, ReselectingACustomerRowReloadsItsFurnaces)
{
    CSurveyData* survey = CSurveyData::GetInstance();
    survey->ClearSelections();
    Script script;
    CConnCentralDbDialog page;
    ShowFetched(page);
    if (HasFatalFailure()) return;
    CFilterListCtrl* customers = page.List(0);
    CFilterListCtrl* furnaces = page.List(1);
    SelectedCustomer customer;
    customers->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    ASSERT_TRUE(customers->hasFocus());
    EXPECT_FALSE(survey->GetSelectedCustomer(customer)) << customer.Name;
    EXPECT_EQ(furnaces->topLevelItemCount(), 0);
    const int acme = RowNamed(customers, "Acme Heat");
    ASSERT_GE(acme, 0);
    const QPoint at = customers->visualItemRect(customers->topLevelItem(acme)).center();
    QTest::mouseClick(customers->viewport(), Qt::LeftButton, {}, at);
    ASSERT_EQ(furnaces->topLevelItemCount(), 2);
    const std::string firstFurnace = furnaces->topLevelItem(0)->text(0).toStdString();
    const std::string secondFurnace = furnaces->topLevelItem(1)->text(0).toStdString();
    SelectedAppliance appliance;

    // Clicking the selected row again changes nothing.
    page.ChooseFurnace(1);
    QTest::mouseClick(customers->viewport(), Qt::LeftButton, {}, at);
    ASSERT_TRUE(survey->GetSelectedAppliance(appliance));
    EXPECT_EQ(appliance.Id, secondFurnace);
    EXPECT_TRUE(furnaces->topLevelItem(1)->isSelected());

    // Deselected, then selected again: the furnaces load anew and the first one is chosen.
    QTest::mouseClick(customers->viewport(), Qt::LeftButton, Qt::ControlModifier, at);
    ASSERT_FALSE(customers->topLevelItem(acme)->isSelected());
    ASSERT_TRUE(survey->GetSelectedAppliance(appliance));
    EXPECT_EQ(appliance.Id, secondFurnace);  // deselecting chooses nothing
    QTest::mouseClick(customers->viewport(), Qt::LeftButton, {}, at);
    ASSERT_TRUE(customers->topLevelItem(acme)->isSelected());
    ASSERT_TRUE(survey->GetSelectedAppliance(appliance));
    EXPECT_EQ(appliance.Id, firstFurnace);
    EXPECT_TRUE(furnaces->topLevelItem(0)->isSelected());
    survey->ClearSelections();
}

// The visible filter boxes under a list's headings, left to right.
std::vector<QLineEdit*> FilterBoxes(const CFilterListCtrl* list)
{
    std::vector<QLineEdit*> boxes;
    for (QLineEdit* box : list->header()->findChildren<QLineEdit*>())
        if (box->isVisibleTo(list)) boxes.push_back(box);
    std::sort(boxes.begin(), boxes.end(), [](QLineEdit* a, QLineEdit* b) { return a->x() < b->x(); });
    return boxes;
}

TEST_P(CentralPage, TypingUnderAHeadingNarrowsTheListAndTheStripNeverSorts)
{
    CSurveyData* survey = CSurveyData::GetInstance();
    survey->ClearSelections();
    Script script;
    CConnCentralDbDialog page;
    ShowFetched(page);
    if (HasFatalFailure()) return;
    CFilterListCtrl* customers = page.List(0);
    const std::vector<std::string> all = Rows(customers);
    ASSERT_GE(all.size(), 3u);
    // Every list of the page has one box per column.
    EXPECT_EQ(FilterBoxes(page.List(1)).size(), 2u);
    EXPECT_EQ(FilterBoxes(page.List(2)).size(), 3u);
    const std::vector<QLineEdit*> boxes = FilterBoxes(customers);
    ASSERT_EQ(boxes.size(), 2u);

    // A click in the strip under the captions is not a click on a caption.
    QHeaderView* header = customers->header();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(1), header->height() - 3));
    EXPECT_EQ(Rows(customers), all);

    QTest::mouseClick(boxes[0], Qt::LeftButton);
    QTest::keyClicks(boxes[0], "*heat*");
    QTest::keyClick(boxes[0], Qt::Key_Return);
    EXPECT_EQ(Rows(customers), std::vector<std::string>{"Acme Heat"});
    // The page took the one row left as the customer, and its furnaces came.
    SelectedCustomer customer;
    ASSERT_TRUE(survey->GetSelectedCustomer(customer));
    EXPECT_EQ(customer.Name, "Acme Heat");
    EXPECT_EQ(page.List(1)->topLevelItemCount(), 2);
    Snapshot(page, "central_page_filtered");

    // The second column filters on the region.
    boxes[0]->selectAll();
    QTest::keyClick(boxes[0], Qt::Key_Delete);
    QTest::keyClicks(boxes[1], "north");
    QTest::keyClick(boxes[1], Qt::Key_Return);
    const std::vector<std::string> north = Rows(customers);
    EXPECT_EQ(std::count(north.begin(), north.end(), "Zeta Forge"), 1);
    EXPECT_EQ(std::count(north.begin(), north.end(), "Acme Heat"), 0);
    boxes[1]->selectAll();
    QTest::keyClick(boxes[1], Qt::Key_Delete);
    QTest::keyClick(boxes[1], Qt::Key_Return);
    EXPECT_EQ(Rows(customers), all);
    survey->ClearSelections();
}

TEST_P(CentralPage, UploadKeepsOnlyTheReportThatFailed)
{
    Script script;
    const GeneratedReportEnergy energy;
    int ids[5] = {};
    ASSERT_EQ(StoreGeneratedReport("V-100", At(1), "Acme Heat", WriteFile("a.pdf", "%PDF-a"), "", "", energy, &ids[0]), 0);
    ASSERT_EQ(StoreGeneratedReport("R-NONE", At(2), "Acme Heat", WriteFile("b.pdf", "%PDF-b"), "", "", energy, &ids[1]), 0);
    ASSERT_EQ(StoreGeneratedReport("V-102", At(3), "Zeta Forge", WriteFile("c.pdf", "%PDF-c"), "", "", energy, &ids[2]), 0);
    ASSERT_EQ(StoreGeneratedReport("", At(4), "No number", "", "", "", energy, &ids[3]), 0);
    // Already uploaded at the same second: not listed.
    ASSERT_EQ(StoreGeneratedReport("V-O'B", At(5), "O'Brien", WriteFile("d.pdf", "%PDF-d"), "", "", energy, &ids[4]), 0);
    Exec("INSERT INTO tabVeskData (VeskId, VeskNumber, PdfTimestamp, PdfFileName) VALUES (15, 'V-O''B', '2024-06-05 09:00:00', 'd.pdf');");

    CDlgSelectReportsToUpd dialog;
    dialog.SetConnectionParam(Param());
    dialog.show();  // opening fills the list
    QApplication::processEvents();
    EXPECT_EQ(Rows(dialog.List(), 1), (std::vector<std::string>{"V-102", "R-NONE", "V-100"}));
    EXPECT_EQ(Rows(dialog.List(), 0).front(), "2024-06-03 09:00:00");
    EXPECT_EQ(dialog.windowTitle(), "Reports to update");
    for (int row = 0; row < 3; ++row) dialog.List()->topLevelItem(row)->setCheckState(0, Qt::Checked);
    Snapshot(dialog, "reports_to_update");
    dialog.OnUpdate();
    // The one that failed says so, and why, between the two that went up.
    EXPECT_EQ(script.prompt->MessageKeys(),
              (QStringList{"REPORT_NNN_UPDATED", "MSG_REPORT_NNN_NOT_UPDATED", "REPORT_NNN_UPDATED"}));
    EXPECT_EQ(script.prompt->Asked()[0].text, "Report V-102 has been updated");
    std::string reason;
    GetUiText(reason, "UPLOAD_WHY_SURVEY_UNKNOWN");
    EXPECT_EQ(script.prompt->Asked()[1].text.toStdString(),
              "Report R-NONE has not been updated; it stays in the list.\n\n" + reason + "\nR-NONE");
    // The two sent leave the list at once, without the dialog opened again; the one that failed
    // stays ticked, and a second press tries it alone, under its own number.
    EXPECT_EQ(Rows(dialog.List(), 1), std::vector<std::string>{"R-NONE"});
    EXPECT_EQ(dialog.List()->topLevelItem(0)->checkState(0), Qt::Checked);
    dialog.OnUpdate();
    ASSERT_EQ(script.prompt->MessageKeys().size(), 4);
    EXPECT_EQ(script.prompt->Asked()[3].text, script.prompt->Asked()[1].text);
    EXPECT_EQ(Rows(dialog.List(), 1), std::vector<std::string>{"R-NONE"});
    std::list<VeskDb::GeneratedReport> left;
    VeskDb::DbGetGeneratedReportList(&left);
    std::vector<std::string> kept;
    for (const auto& r : left) kept.push_back(r.ReportNumber);
    EXPECT_EQ(kept, (std::vector<std::string>{"R-NONE", "", "V-O'B"}));
    EXPECT_EQ(Count("tabVeskData"), 3);
    for (int id : ids) VeskDb::DbDelGeneratedReport(id);
}

// A central database that takes no changes (a read-only file) uploads nothing: each ticked report
// says so and why, and stays in the local list; the central database is as it was.
TEST_P(CentralPage, AReadOnlyCentralDatabaseKeepsEveryReportAndSaysWhy)
{
    Script script;
    const GeneratedReportEnergy energy;
    int ids[2] = {};
    ASSERT_EQ(StoreGeneratedReport("V-100", At(1), "Acme Heat", WriteFile("a.pdf", "%PDF-a"), "", "", energy, &ids[0]), 0);
    ASSERT_EQ(StoreGeneratedReport("V-102", At(3), "Zeta Forge", WriteFile("c.pdf", "%PDF-c"), "", "", energy, &ids[1]), 0);
    SetReadOnly(true);
    {
        CDlgSelectReportsToUpd dialog;
        dialog.SetConnectionParam(Param());
        dialog.show();
        QApplication::processEvents();
        ASSERT_EQ(Rows(dialog.List(), 1), (std::vector<std::string>{"V-102", "V-100"}));
        for (int row = 0; row < 2; ++row) dialog.List()->topLevelItem(row)->setCheckState(0, Qt::Checked);
        dialog.OnUpdate();
    }
    SetReadOnly(false);
    EXPECT_EQ(script.prompt->MessageKeys(), (QStringList{"MSG_REPORT_NNN_NOT_UPDATED", "MSG_REPORT_NNN_NOT_UPDATED"}));
    std::string reason;
    GetUiText(reason, "UPLOAD_WHY_READ_ONLY");
    for (const auto& asked : script.prompt->Asked()) {
        EXPECT_TRUE(asked.text.contains(QString::fromStdString(reason)));
        // A site may keep more than one central file: the one that took no changes is named.
        if (GetParam() == vaultry_test::Backend::Sqlite) {
            EXPECT_TRUE(asked.text.contains(QString::fromStdString(Param().Database + ": "))) << asked.text.toStdString();
        }
    }
    std::list<VeskDb::GeneratedReport> left;
    VeskDb::DbGetGeneratedReportList(&left);
    EXPECT_EQ(left.size(), 2u);
    EXPECT_EQ(Count("tabVeskData"), 0);
    for (int id : ids) VeskDb::DbDelGeneratedReport(id);
}

// An emptied user and password ask for the server's own sign-in: they stay empty the next time
// the page is made, as after a restart.
TEST_P(CentralPage, AnEmptiedUserAndPasswordStayEmpty)
{
    Script script;
    {
        CConnCentralDbDialog page;
        ASSERT_TRUE(page.OnInitDialog());
        page.UserBox()->setText("");
        page.PasswordBox()->setText("");
        page.StorePage();
    }
    CConnCentralDbDialog again;
    ASSERT_TRUE(again.OnInitDialog());
    EXPECT_EQ(again.ServerBox()->text().toStdString(), Param().Server);
    EXPECT_EQ(again.UserBox()->text().toStdString(), "");
    EXPECT_EQ(again.PasswordBox()->text().toStdString(), "");
    EXPECT_EQ(LoadCentralDbTexts().DbName, Param().Database);
}

// Connection settings the configuration database refuses to store (a read-only data folder, a
// full disk) are said when the page is left, and hold for this run; settings left as they were
// stored say nothing, however often the page is left.
TEST_P(CentralPage, ConnectionSettingsThatCannotBeStoredSaySo)
{
    Script script;
    CConnCentralDbDialog page;
    ASSERT_TRUE(page.OnInitDialog());
    ExecOnConfiguration("CREATE TRIGGER keep_settings BEFORE UPDATE ON CentralDbInfo BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    page.StorePage();
    EXPECT_TRUE(script.prompt->MessageKeys().isEmpty());
    page.UserBox()->setText("site-engineer");
    page.StorePage();
    ExecOnConfiguration("DROP TRIGGER keep_settings");
    ASSERT_EQ(script.prompt->MessageKeys(), QStringList{"MSG_CENTRAL_SETTINGS_NOT_SAVED"});
    const VeskPrompt::AskedQuestion& said = script.prompt->Asked().back();
    EXPECT_FALSE(LooksLikeKey(said.text)) << said.text.toStdString();
    EXPECT_TRUE(said.text.contains("data folder")) << said.text.toStdString();
    EXPECT_EQ(LoadCentralDbTexts().User, Param().User);
    EXPECT_EQ(CSurveyData::GetInstance()->User, "site-engineer") << "the typed settings hold for this run";
    // Writable again: stored, nothing said.
    page.StorePage();
    EXPECT_EQ(LoadCentralDbTexts().User, "site-engineer");
    EXPECT_EQ(script.prompt->MessageKeys().size(), 1);
}

// A report recorded on this PC whose file the central database cannot take (its PDF moved away
// since it was printed, a history archive larger than the database holds) is refused by name, and
// the report the central database holds for the survey stays as it was: it used to go up with
// NULL in place of the file, destroying the PDF stored before. The report stays listed; the
// engineer takes it out of the list, asked first, and it is gone from the local records too.
TEST_P(CentralPage, AReportWhoseFileTheCentralDatabaseCannotTakeIsRefusedAndCanBeTakenOut)
{
    const GeneratedReportEnergy energy;
    const std::string storedPdf(210145, 'p');
    const std::string number = "V-100", pdf = WriteFile("stored.pdf", "%PDF" + storedPdf), none;
    const SYSTEMTIME earlier = At(1);
    VeskRdbm::EnergyData centralEnergy;
    centralEnergy.Phase1Tag = "L1";
    ASSERT_EQ(Client().UpdateVeskReportData(&number, &pdf, &earlier, &none, &none, &centralEnergy), 0);
    const auto centralBefore = CentralReport();
    const auto pdfBefore = Bytes("SELECT Pdf FROM tabVeskData");
    ASSERT_EQ(pdfBefore->size(), storedPdf.size() + 4);

    // Sparse: nothing of its size is written, and the refusal reads none of it.
    // The engine's limit holds the whole row: a file may take all of it but the room the row's
    // other values need.
    const std::uint64_t engine = GetParam() == vaultry_test::Backend::Sqlite ? 1'000'000'000 : std::uint64_t{1} << 30;
    const std::uint64_t limit = engine - 64 * 1024;
    const std::string huge = WriteFile("huge_D.zip", "");
    std::filesystem::resize_file(huge, limit + 1);
    const std::string moved = folder_ + "/moved away.pdf";
    const struct {
        const char* what;
        std::string pdf, history;
        const char* key;
        std::string named;
    } cases[] = {
        {"the PDF moved out of the PDF folder", moved, "", "UPLOAD_WHY_REPORT_FILE_MISSING", moved},
        {"a history archive over the database's limit", WriteFile("later.pdf", "%PDF-later"), huge,
         "UPLOAD_WHY_OVER_DATABASE_LIMIT", huge},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Script script;
        int id = 0;
        ASSERT_EQ(StoreGeneratedReport("V-100", At(2), "Acme Heat", c.pdf, c.history, "", energy, &id), 0);
        CDlgSelectReportsToUpd dialog;
        dialog.SetConnectionParam(Param());
        dialog.show();
        QApplication::processEvents();
        ASSERT_EQ(Rows(dialog.List(), 1), std::vector<std::string>{"V-100"});
        EXPECT_FALSE(dialog.RemoveButton()->isEnabled()) << "nothing ticked or selected";
        dialog.List()->topLevelItem(0)->setCheckState(0, Qt::Checked);
        EXPECT_TRUE(dialog.RemoveButton()->isEnabled());
        dialog.OnUpdate();
        ASSERT_EQ(script.prompt->MessageKeys(), QStringList{"MSG_REPORT_NNN_NOT_UPDATED"});
        const QString said = script.prompt->Asked().back().text;
        std::string reason;
        GetUiText(reason, c.key);
        ASSERT_NE(reason, c.key);
        EXPECT_TRUE(said.startsWith("Report V-100 has not been updated; it stays in the list.\n\n")) << said.toStdString();
        EXPECT_TRUE(said.endsWith(QString::fromStdString("\n" + c.named))) << said.toStdString();
        if (c.named == huge) {
            EXPECT_TRUE(said.contains(QString::number(limit + 1) + " bytes")) << said.toStdString();
            EXPECT_TRUE(said.contains("(" + QString::number(limit) + " bytes)")) << said.toStdString();
        } else {
            EXPECT_TRUE(said.contains(QString::fromStdString(reason))) << said.toStdString();
        }
        EXPECT_EQ(CentralReport(), centralBefore);
        EXPECT_EQ(Bytes("SELECT Pdf FROM tabVeskData"), pdfBefore);
        EXPECT_EQ(Rows(dialog.List(), 1), std::vector<std::string>{"V-100"});
        if (std::getenv("VESK_SETUP_SNAPSHOT_DIR") != nullptr) {
            Snapshot(dialog, "reports_to_update_refused");
            QMessageBox box(QMessageBox::Warning, VeskShell::ProgramName(), said, QMessageBox::Ok, &dialog);
            Snapshot(box, c.named == huge ? "report_refused_over_limit" : "report_refused_file_missing");
        }

        // Taken out of the list: asked first, naming the report; No keeps it, Yes takes it out.
        script.prompt->AnswerMessage(QMessageBox::No);
        dialog.OnRemove();
        EXPECT_EQ(script.prompt->MessageKeys().last(), "MSG_REMOVE_REPORTS_FROM_LIST");
        EXPECT_EQ(script.prompt->Asked().back().buttons, QMessageBox::Yes | QMessageBox::No);
        EXPECT_TRUE(script.prompt->Asked().back().text.startsWith("Take report V-100 out of the list?"))
            << script.prompt->Asked().back().text.toStdString();
        EXPECT_EQ(Rows(dialog.List(), 1), std::vector<std::string>{"V-100"});
        script.prompt->AnswerMessage(QMessageBox::Yes);
        dialog.OnRemove();
        EXPECT_EQ(dialog.List()->topLevelItemCount(), 0);
        EXPECT_FALSE(dialog.RemoveButton()->isEnabled());
        std::list<VeskDb::GeneratedReport> left;
        ASSERT_EQ(VeskDb::DbGetGeneratedReportList(&left), 0);
        EXPECT_TRUE(left.empty());
        EXPECT_EQ(CentralReport(), centralBefore);
        dialog.Fill();
        EXPECT_EQ(dialog.List()->topLevelItemCount(), 0);
    }
}

// The selected report is what Remove takes when none is ticked. A local record the configuration
// database will not give up (another program writing to it) is said, after a removal and after a
// send, and not taken for removed: the row of one that was not sent stays.
TEST_P(CentralPage, TakingAReportOutOfTheListChecksThatItsRecordWent)
{
    Script script;
    const GeneratedReportEnergy energy;
    int ids[2] = {};
    ASSERT_EQ(StoreGeneratedReport("V-100", At(1), "Acme Heat", WriteFile("a.pdf", "%PDF-a"), "", "", energy, &ids[0]), 0);
    ASSERT_EQ(StoreGeneratedReport("V-102", At(3), "Zeta Forge", WriteFile("c.pdf", "%PDF-c"), "", "", energy, &ids[1]), 0);
    CDlgSelectReportsToUpd dialog;
    dialog.SetConnectionParam(Param());
    dialog.show();
    QApplication::processEvents();
    ASSERT_EQ(Rows(dialog.List(), 1), (std::vector<std::string>{"V-102", "V-100"}));
    ExecOnConfiguration("CREATE TRIGGER keep_reports BEFORE DELETE ON GeneratedReport BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    dialog.List()->setCurrentItem(dialog.List()->topLevelItem(1));
    script.prompt->AnswerMessage(QMessageBox::Yes);
    dialog.OnRemove();
    EXPECT_EQ(script.prompt->MessageKeys(), (QStringList{"MSG_REMOVE_REPORTS_FROM_LIST", "MSG_REPORT_NOT_REMOVED"}));
    EXPECT_TRUE(script.prompt->Asked()[0].text.startsWith("Take report V-100 out")) << script.prompt->Asked()[0].text.toStdString();
    EXPECT_TRUE(script.prompt->Asked()[1].text.startsWith("Report V-100 could not be taken out of the list"));
    EXPECT_EQ(Rows(dialog.List(), 1), (std::vector<std::string>{"V-102", "V-100"}));

    // Sent, the report leaves the list; the record that stayed is said.
    dialog.List()->topLevelItem(0)->setCheckState(0, Qt::Checked);
    dialog.OnUpdate();
    ExecOnConfiguration("DROP TRIGGER keep_reports");
    ASSERT_EQ(script.prompt->MessageKeys().last(), "REPORT_NNN_UPDATED");
    std::string kept;
    GetUiText(kept, "MSG_SENT_REPORT_RECORD_KEPT");
    EXPECT_NE(kept, "MSG_SENT_REPORT_RECORD_KEPT");
    EXPECT_EQ(script.prompt->Asked().back().text.toStdString(), "Report V-102 has been updated\n\n" + kept);
    EXPECT_EQ(Rows(dialog.List(), 1), std::vector<std::string>{"V-100"});
    EXPECT_EQ(Count("tabVeskData"), 1);
    // Opened again, the record left behind is not offered: the central database holds its report.
    dialog.Fill();
    EXPECT_EQ(Rows(dialog.List(), 1), std::vector<std::string>{"V-100"});
    for (int id : ids) VeskDb::DbDelGeneratedReport(id);
}

TEST_P(CentralPage, ProfilesTravelToTheCentralDatabaseAndBack)
{
    Script script;
    CSurveyData* survey = CSurveyData::GetInstance();
    const CentralFields central(survey, Param(), Param().Database);
    SaveProfile("Central", "Sent to the centre");
    {
        CProfilesForSyncDialog dialog(survey);
        dialog.SetMode(0);
        dialog.Start();
        ASSERT_TRUE(dialog.Tick("Central"));
        dialog.OnSynchronize();
        ASSERT_TRUE(WaitIdle(dialog));
        EXPECT_EQ(script.prompt->MessageKeys(), QStringList{"MSG_OPERATION_COMPLETE_OK"});
    }
    const int changedId = SaveProfile("Central", "Changed here");
    {
        CProfilesForSyncDialog dialog(survey);
        dialog.SetMode(1);
        dialog.Start();
        ASSERT_TRUE(WaitIdle(dialog));
        EXPECT_EQ(Rows(dialog.Grid()), std::vector<std::string>{"Central"});
        ASSERT_TRUE(dialog.Tick("Central"));
        dialog.OnSynchronize();
        ASSERT_TRUE(WaitIdle(dialog));
        EXPECT_EQ(script.prompt->MessageKeys().last(), "MSG_OPERATION_COMPLETE_OK");
    }
    const auto stored = Named("Central");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].CustomerName, "Sent to the centre");
    EXPECT_NE(stored[0].PK_Id, changedId);
    for (const Stored& p : stored) VeskDb::DbDelProfile(p.PK_Id);

    // A central database that cannot be opened: the error with the client's text, an empty grid.
    survey->DbName = folder_ + "/missing/none.db";
    CProfilesForSyncDialog dialog(survey);
    dialog.SetMode(1);
    dialog.Start();
    ASSERT_TRUE(WaitIdle(dialog));
    EXPECT_TRUE(Rows(dialog.Grid()).empty());
    EXPECT_EQ(script.prompt->MessageKeys().last(), "MSG_OPERATION_COMPLETE_ERR");
    EXPECT_TRUE(script.prompt->Asked().back().text.startsWith("The operation failed."));
}

// The dialog's transfers use settings of their own: the central-database client's process-wide
// settings, which the program's other pages use, stay where they were.
TEST_P(CentralPage, ATransferLeavesTheClientsProcessWideSettingsAlone)
{
    Script script;
    CSurveyData* survey = CSurveyData::GetInstance();
    const CentralFields central(survey, Param(),
                                GetParam() == vaultry_test::Backend::Sqlite ? folder_ + "/missing/none.db" : "no_such_database");
    {
        CProfilesForSyncDialog dialog(survey);
        dialog.SetMode(1);
        dialog.Start();
        ASSERT_TRUE(WaitIdle(dialog));
        EXPECT_EQ(script.prompt->MessageKeys(), QStringList{"MSG_OPERATION_COMPLETE_ERR"});
    }
    std::list<std::string> names;
    std::string error;
    EXPECT_EQ(Client().GetVeskProfileNameList(&names, &error, nullptr), 0) << error;
    std::list<VeskRdbm::CustomerInfo> customers;
    EXPECT_EQ(Client().GetCustomerList(&customers), 0);
    EXPECT_FALSE(customers.empty());
}

// A server that takes the connection and never answers holds each call for its login timeout.
// Meanwhile the window must keep answering: a timer of the window fires while the page still waits
// (it then lets the call fail at once). A page that waited on the GUI thread would let the timer
// run only after the call, which a guard ends after a few seconds.
TEST_P(CentralPage, TheWindowKeepsAnsweringWhileTheServerDoesNotAnswer)
{
    if (GetParam() != vaultry_test::Backend::PostgreSql) GTEST_SKIP() << "a file needs no network wait";
    const std::vector<std::pair<const char*, std::function<void(CConnCentralDbDialog&)>>> actions = {
        {"Test connection", [](CConnCentralDbDialog& page) { page.OnTestConnection(); }},
        {"Fetch data", [](CConnCentralDbDialog& page) { page.OnFetchData(); }},
        {"reports to upload", [](CConnCentralDbDialog& page) {
             auto* previous = CConnCentralDbDialog::RunDialog;
             CConnCentralDbDialog::RunDialog = [](QDialog& dialog) {
                 dialog.show();  // reads what the central database has
                 dialog.hide();
                 return 0;
             };
             page.OnSynchronizeData();
             CConnCentralDbDialog::RunDialog = previous;
         }},
    };
    for (const auto& named : actions) {
        SCOPED_TRACE(named.first);
        const auto& action = named.second;  // a plain name: the lambda below uses it
        Script script;
        SilentPort silent;
        ASSERT_NE(silent.port, 0);
        CConnCentralDbDialog page;
        ASSERT_TRUE(page.OnInitDialog());
        page.ServerBox()->setText(QString("127.0.0.1:%1").arg(silent.port));
        page.PasswordBox()->setText(QString::fromStdString(Param().Password));
        page.show();
        EXPECT_TRUE(ShellTest::KeepsAnsweringWhileWaiting(&page, [&] { silent.Close(); }, [&] { action(page); }))
            << "the window froze while the page waited for the server";
        EXPECT_EQ(page.List(0)->topLevelItemCount(), 0);
        EXPECT_EQ(page.UploadDialog().List()->topLevelItemCount(), 0);
    }
}

// A central database that cannot be opened is said, with the driver's reason and what to check:
// an empty customer list, or every local report offered as not yet uploaded, would look like a
// database with nothing in it.
TEST_P(CentralPage, ADatabaseThatCannotBeOpenedIsSaidWithTheReasonAndWhatToCheck)
{
    const GeneratedReportEnergy energy;
    int id = 0;
    ASSERT_EQ(StoreGeneratedReport("V-100", At(1), "Acme Heat", WriteFile("a.pdf", "%PDF-a"), "", "", energy, &id), 0);
    const RefusingPort refusing;  // nothing listens there while it lives
    const int closed = refusing.port;
    ASSERT_NE(closed, 0);
    VeskRdbm::ConnectionParam nowhere = Param();
    const bool server = GetParam() == vaultry_test::Backend::PostgreSql;
    if (server)
        nowhere.Server = "127.0.0.1:" + std::to_string(closed);
    else
        nowhere.Database = folder_ + "/missing/none.db";
    const auto said = [](const Script& script) {
        if (script.prompt->MessageKeys() != QStringList{"MSG_CENTRAL_DB_NOT_OPENED"}) return false;
        const QString text = script.prompt->Asked().back().text;
        const QStringList paragraphs = text.split("\n\n");
        return text.startsWith("The central database could not be opened. Check the server") && paragraphs.size() == 2 &&
               !paragraphs[1].trimmed().isEmpty();
    };
    {
        SCOPED_TRACE("reports to upload");
        Script script;
        CDlgSelectReportsToUpd dialog;
        dialog.SetConnectionParam(nowhere);
        dialog.show();
        QApplication::processEvents();
        EXPECT_TRUE(said(script)) << script.prompt->MessageKeys().join(", ").toStdString();
        if (server) {
            EXPECT_TRUE(script.prompt->Asked().back().text.contains("Connection refused"));
        }
        EXPECT_EQ(dialog.List()->topLevelItemCount(), 0);
    }
    if (!server) return;  // the page names a server; the file of an SQLite database is the settings'
    const std::vector<std::pair<const char*, std::function<void(CConnCentralDbDialog&)>>> actions = {
        {"Test connection", [](CConnCentralDbDialog& page) { page.OnTestConnection(); }},
        {"Fetch data", [](CConnCentralDbDialog& page) { page.OnFetchData(); }},
    };
    for (const auto& [name, action] : actions) {
        SCOPED_TRACE(name);
        Script script;
        CConnCentralDbDialog page;
        ASSERT_TRUE(page.OnInitDialog());
        page.ServerBox()->setText(QString::fromStdString(nowhere.Server));
        page.PasswordBox()->setText(QString::fromStdString(Param().Password));
        action(page);
        EXPECT_TRUE(said(script)) << script.prompt->MessageKeys().join(", ").toStdString();
        EXPECT_EQ(page.List(0)->topLevelItemCount(), 0);
    }
}

// A list the central database cannot give (here a table it lacks) is said, with what failed, why in
// the engineer's words, the database's own words and what to do; the list is left empty rather
// than read as a database with nothing in it. The reports to upload are not listed without the
// central database's own list: each would look not yet uploaded.
TEST_P(CentralPage, AListTheCentralDatabaseCannotGiveIsSaidWithWhy)
{
    // The page does the same on either backend (the client's own tests cover both); the server's
    // driver keeps the result of a failed statement, which this binary's leak checker would report.
    if (GetParam() != vaultry_test::Backend::Sqlite) GTEST_SKIP() << "the same page over the file";
    CSurveyData* survey = CSurveyData::GetInstance();
    const auto drop = [&](const char* table) { Exec(std::string("DROP TABLE ") + table + ";"); };
    std::string refused;
    GetUiText(refused, "LIST_WHY_REFUSED");
    ASSERT_NE(refused, "LIST_WHY_REFUSED");
    // The message asked: what failed, then why and the database's words naming the table.
    const auto said = [&](const Script& script, const char* key, const QString& first, const char* table) {
        if (script.prompt->MessageKeys() != QStringList{key}) return false;
        const VeskPrompt::AskedQuestion& asked = script.prompt->Asked().back();
        const QStringList paragraphs = asked.text.split("\n\n");
        return asked.icon == QMessageBox::Warning && paragraphs.size() == 2 && paragraphs[0] == first &&
               paragraphs[1].startsWith(QString::fromStdString(refused) + "\n") &&
               paragraphs[1].toLower().contains(table);
    };
    const auto picture = [](QWidget& parent, const Script& script, const char* name) {
        if (std::getenv("VESK_SETUP_SNAPSHOT_DIR") == nullptr || script.prompt->Asked().empty()) return;
        const VeskPrompt::AskedQuestion& asked = script.prompt->Asked().back();
        QMessageBox box(asked.icon, VeskShell::ProgramName(), asked.text, asked.buttons, &parent);
        Snapshot(box, name);
    };
    const struct {
        const char* what;
        const char* table;
        int failing;  // the tab whose list fails
    } cases[] = {
        {"customers", "tabRegion", 0},
        {"furnaces", "tabVESKSATFrequency", 1},
        {"survey numbers", "tabVESK", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        survey->ClearSelections();
        drop(c.table);
        Script script;
        CConnCentralDbDialog page;
        ShowFetched(page);
        if (c.failing > 0) {
            ASSERT_TRUE(script.prompt->MessageKeys().isEmpty()) << script.prompt->MessageKeys().join(", ").toStdString();
            const int acme = RowNamed(page.List(0), "Acme Heat");
            ASSERT_GE(acme, 0);
            page.ChooseCustomer(acme);  // chooses its first furnace too
        }
        const QString tab = c.failing == 0 ? "Customer" : c.failing == 1 ? "Furnace" : "SAT Number";
        EXPECT_TRUE(said(script, "MSG_CENTRAL_LIST_NOT_READ",
                         "The " + tab + " list could not be read from the central database; it is left empty.",
                         QString(c.table).toLower().toUtf8().constData()))
            << script.prompt->MessageKeys().join(", ").toStdString() << "\n"
            << (script.prompt->Asked().empty() ? "" : script.prompt->Asked().back().text.toStdString());
        EXPECT_EQ(page.List(c.failing)->topLevelItemCount(), 0);
        for (int before = 0; before < c.failing; ++before) EXPECT_GT(page.List(before)->topLevelItemCount(), 0) << before;
        picture(page, script, (std::string("central_list_not_read_") + std::to_string(c.failing)).c_str());
        survey->ClearSelections();
    }

    TearDown();
    SetUp();
    const GeneratedReportEnergy energy;
    int id = 0;
    ASSERT_EQ(StoreGeneratedReport("V-100", At(1), "Acme Heat", WriteFile("a.pdf", "%PDF-a"), "", "", energy, &id), 0);
    drop("tabVeskData");
    {
        Script script;
        CDlgSelectReportsToUpd dialog;
        dialog.SetConnectionParam(Param());
        dialog.show();
        QApplication::processEvents();
        EXPECT_TRUE(said(script, "MSG_CENTRAL_REPORTS_NOT_READ",
                         "The central database could not say which reports it holds already, so the reports still "
                         "to be uploaded are not listed.",
                         "tabveskdata"))
            << script.prompt->MessageKeys().join(", ").toStdString();
        EXPECT_EQ(dialog.List()->topLevelItemCount(), 0);
        picture(dialog, script, "central_reports_not_read");
    }
    VeskDb::DbDelGeneratedReport(id);
}

// Another program writing to the configuration database while the reports to upload are listed or
// sent: the list says it could not be read instead of showing nothing left to upload, and a ticked
// report whose record cannot be read says so instead of being skipped without a word.
TEST_P(CentralPage, LocalReportsThatCannotBeReadAreSaid)
{
    const GeneratedReportEnergy energy;
    int id = 0;
    ASSERT_EQ(StoreGeneratedReport("V-100", At(1), "Acme Heat", WriteFile("a.pdf", "%PDF-a"), "", "", energy, &id), 0);
    struct Writer {  // holds the configuration database as a program writing to it does
        sqlite3* db = nullptr;
        Writer()
        {
            VeskDb::DbSetBusyTimeout(200);
            EXPECT_EQ(sqlite3_open((DataFolder() + "/vesk.data").c_str(), &db), SQLITE_OK);
            EXPECT_EQ(sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        }
        ~Writer()
        {
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close(db);
            VeskDb::DbSetBusyTimeout(-1);
        }
        Writer(const Writer&) = delete;
        Writer& operator=(const Writer&) = delete;
    };
    CDlgSelectReportsToUpd dialog;
    dialog.SetConnectionParam(Param());
    {
        Script script;
        const Writer writer;
        dialog.show();  // opening fills the list
        QApplication::processEvents();
        EXPECT_EQ(script.prompt->MessageKeys(), QStringList{"MSG_GENERATED_REPORTS_NOT_READ"});
        if (!script.prompt->Asked().empty()) {
            EXPECT_TRUE(script.prompt->Asked().back().text.startsWith("The reports made on this PC could not be read"));
        }
        EXPECT_EQ(dialog.List()->topLevelItemCount(), 0);
        if (std::getenv("VESK_SETUP_SNAPSHOT_DIR") != nullptr && !script.prompt->Asked().empty()) {
            QMessageBox box(QMessageBox::Warning, VeskShell::ProgramName(), script.prompt->Asked().back().text,
                            QMessageBox::Ok, &dialog);
            Snapshot(box, "generated_reports_not_read");
        }
    }
    {
        Script script;
        dialog.Fill();
        ASSERT_EQ(Rows(dialog.List(), 1), std::vector<std::string>{"V-100"});
        dialog.List()->topLevelItem(0)->setCheckState(0, Qt::Checked);
        const Writer writer;
        dialog.OnUpdate();
        std::string reason;
        GetUiText(reason, "GENERATED_REPORT_NOT_READ");
        EXPECT_NE(reason, "GENERATED_REPORT_NOT_READ");
        EXPECT_EQ(script.prompt->MessageKeys(), QStringList{"MSG_REPORT_NNN_NOT_UPDATED"});
        if (!script.prompt->Asked().empty()) {
            EXPECT_EQ(script.prompt->Asked().back().text.toStdString(),
                      "Report V-100 has not been updated; it stays in the list.\n\n" + reason);
            if (std::getenv("VESK_SETUP_SNAPSHOT_DIR") != nullptr) {
                QMessageBox box(QMessageBox::Warning, VeskShell::ProgramName(), script.prompt->Asked().back().text,
                                QMessageBox::Ok, &dialog);
                Snapshot(box, "generated_report_not_read");
            }
        }
    }
    EXPECT_EQ(Count("tabVeskData"), 0);
    EXPECT_EQ(Rows(dialog.List(), 1), std::vector<std::string>{"V-100"});
    VeskDb::DbDelGeneratedReport(id);
}

// Closing the profile dialog while its transfer sits in a connection attempt to a central server
// that never answers: the attempt cannot be broken off, and the window must not wait out its login
// timeout. A dialog that joined the transfer's thread would return only once a guard closed the
// silent port.
TEST_P(CentralPage, ClosingTheDialogDoesNotWaitForASilentCentralServer)
{
    if (GetParam() != vaultry_test::Backend::PostgreSql) GTEST_SKIP() << "a file needs no network wait";
    Script script;
    SilentPort silent;
    ASSERT_NE(silent.port, 0);
    VeskRdbm::ConnectionParam nowhere = Param();
    nowhere.Server = "127.0.0.1:" + std::to_string(silent.port);
    CSurveyData* survey = CSurveyData::GetInstance();
    const CentralFields central(survey, nowhere, Param().Database);
    auto* dialog = new CProfilesForSyncDialog(survey);
    dialog->SetMode(1);
    dialog->Start();
    ASSERT_TRUE(dialog->Busy());
    // The transfer has reached the server when its connection waits in the accept queue.
    pollfd pending{silent.fd, POLLIN, 0};
    ASSERT_EQ(poll(&pending, 1, 60000), 1);
    ShellTest::OutsideHold hold([&] { silent.Close(); }, std::chrono::seconds(30));
    dialog->reject();
    const bool stillSilent = hold.Held();
    EXPECT_FALSE(dialog->Busy());
    delete dialog;
    hold.Release();  // the abandoned attempt now fails at once
    EXPECT_TRUE(stillSilent) << "closing waited for the connection attempt";
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(script.prompt->MessageKeys().isEmpty()) << script.prompt->MessageKeys().join(", ").toStdString();
}

// The database is typed on the page, beside the server (an SQLite central file by its path): the
// stored settings win over VESK_CENTRAL_DATABASE, and Test connection and the next visit use what
// was typed.
TEST_P(CentralPage, TheDatabaseIsTypedBesideTheServer)
{
    const std::string elsewhere = GetParam() == vaultry_test::Backend::Sqlite
                                      ? folder_ + "/no such folder/central.db"
                                      : std::string("Tavo_DB_elsewhere");
    const platform::ScopedEnv database("VESK_CENTRAL_DATABASE", Param().Database.c_str());
    Script script;
    {
        CConnCentralDbDialog page;
        ASSERT_TRUE(page.OnInitDialog());
        EXPECT_EQ(page.DatabaseBox()->text().toStdString(), Param().Database);
        page.PasswordBox()->setText(QString::fromStdString(Param().Password));
        page.DatabaseBox()->setText(QString::fromStdString(elsewhere));
        page.OnTestConnection();
        EXPECT_EQ(page.ResultBox()->toPlainText(), "Connection failed") << "the environment's database was used";
        EXPECT_EQ(LoadCentralDbTexts().DbName, elsewhere);
        page.DatabaseBox()->setText(QString::fromStdString(Param().Database));
        page.OnTestConnection();
        EXPECT_EQ(page.ResultBox()->toPlainText(), "Connection succeeded");
    }
    EXPECT_EQ(LoadCentralDbTexts().DbName, Param().Database);
    CConnCentralDbDialog again;
    ASSERT_TRUE(again.OnInitDialog());
    EXPECT_EQ(again.DatabaseBox()->text().toStdString(), Param().Database);
}

INSTANTIATE_TEST_SUITE_P(Backends, CentralPage, testing::Values(vaultry_test::Backend::Sqlite, vaultry_test::Backend::PostgreSql),
                         vaultry_test::BackendName);

// A fresh installation: the settings row as the shipped template holds it, which the page shows,
// and the test server's server, user and password typed over it.
class FreshCentralPage : public CentralPage {
protected:
    void SetUp() override
    {
        CentralPage::SetUp();
        if (HasFatalFailure()) return;
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((DataFolder() + "/vesk.data").c_str(), &db), SQLITE_OK);
        const std::string copy = "ATTACH DATABASE '" + std::string(VESK_BIN_DIR) + "/vesk.tmpl' AS shipped;"
                                 "DELETE FROM main.CentralDbInfo;"
                                 "INSERT INTO main.CentralDbInfo SELECT * FROM shipped.CentralDbInfo;"
                                 "DETACH DATABASE shipped;";
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(db, copy.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
        sqlite3_free(error);
        sqlite3_close(db);
    }
};

TEST_P(FreshCentralPage, ShowsTheShippedDefaultsAndConnectsWithTheirDatabase)
{
    const platform::ScopedEnv key("VESK_PASSWORD_KEY", nullptr);
    const platform::ScopedEnv server("VESK_CENTRAL_SERVER", nullptr);
    const platform::ScopedEnv user("VESK_CENTRAL_USER", nullptr);
    const platform::ScopedEnv password("VESK_CENTRAL_PASSWORD", nullptr);
    const platform::ScopedEnv database("VESK_CENTRAL_DATABASE", nullptr);
    const CentralDbTexts defaults = DefaultCentralDbTexts();
    Script script;
    CConnCentralDbDialog page;
    ASSERT_TRUE(page.OnInitDialog());
    EXPECT_EQ(page.ServerBox()->text().toStdString(), defaults.HostAddress);
    EXPECT_EQ(page.UserBox()->text().toStdString(), defaults.User);
    EXPECT_EQ(page.PasswordBox()->text().toStdString(), defaults.Pwd);
    page.ServerBox()->setText(QString::fromStdString(Param().Server));
    page.UserBox()->setText(QString::fromStdString(Param().User));
    page.PasswordBox()->setText(QString::fromStdString(Param().Password));
    page.OnTestConnection();
    EXPECT_EQ(page.ResultBox()->toPlainText(), "Connection succeeded");
    EXPECT_TRUE(script.prompt->MessageKeys().isEmpty()) << script.prompt->MessageKeys().join(", ").toStdString();
    page.OnFetchData();
    EXPECT_GE(page.List(0)->topLevelItemCount(), 2);
    // What was typed is kept, and the database the shipped row gave with it.
    const CentralDbTexts stored = LoadCentralDbTexts();
    EXPECT_EQ(stored.HostAddress, Param().Server);
    EXPECT_EQ(stored.DbName, defaults.DbName);
    EXPECT_EQ(stored.DbName, "Tavo_DB");
}

INSTANTIATE_TEST_SUITE_P(Server, FreshCentralPage, testing::Values(vaultry_test::Backend::PostgreSql),
                         vaultry_test::BackendName);
