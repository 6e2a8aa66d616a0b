// Connecting: failures go to the error callback once per driver, never with the password, and
// calls from two threads at once are safe.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CentralFixture.h"

namespace vaultry_test {
namespace {

using VeskRdbm::ConnectionFailure;
using VeskRdbm::ConnectionParam;

class ConnectionTest : public CentralTest {
protected:
    // Collects what the callback receives.
    void Listen()
    {
        Client().SetErrorCallback([this](const ConnectionFailure& f) {
            std::lock_guard<std::mutex> lock(mutex_);
            failures_.push_back(f);
        });
    }
    std::vector<ConnectionFailure> Failures()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return failures_;
    }
    void ClearFailures()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        failures_.clear();
    }

private:
    std::mutex mutex_;
    std::vector<ConnectionFailure> failures_;
};

TEST_P(ConnectionTest, TheCurrentParametersConnect)
{
    Listen();
    EXPECT_EQ(Client().TestConnection(), 0);
    EXPECT_TRUE(Failures().empty());
}

TEST_P(ConnectionTest, AFailedConnectionIsReportedOncePerDriverWithoutThePassword)
{
    ConnectionParam p = Param();
    const std::string secret = "Sekret-9f3e;x";
    p.Password = secret;
    if (GetParam() == Backend::Sqlite) p.Database = folder_ + "/absent.db";
    Listen();
    // Setting the parameters connects to nothing.
    ASSERT_EQ(Client().SetConnectionParam(&p), 0);
    EXPECT_TRUE(Failures().empty());

    EXPECT_EQ(Client().TestConnection(), 8);
    std::list<std::string> engineers;
    EXPECT_EQ(Client().GetEngineerList(&engineers), 8);
    const auto failures = Failures();
    ASSERT_EQ(failures.size(), 4u);
    for (const ConnectionFailure& f : failures) {
        EXPECT_FALSE(f.Text.empty());
        EXPECT_EQ(f.Text.find("Sekret"), std::string::npos) << f.Text;
    }
    if (GetParam() == Backend::Sqlite) {
        EXPECT_FALSE(std::filesystem::exists(folder_ + "/absent.db"));
    }
}

TEST_P(ConnectionTest, AnUnreachableServerOrAnUnusablePathGivesEight)
{
    ConnectionParam p = Param();
    if (GetParam() == Backend::PostgreSql)
        p.Server = "127.0.0.1:1";
    else
        p.Database = folder_ + "/a;b.db";  // that driver cannot take it whole
    ASSERT_EQ(Client().SetConnectionParam(&p), 0);
    Listen();
    EXPECT_EQ(Client().TestConnection(), 8);
    const auto failures = Failures();
    ASSERT_EQ(failures.size(), 2u);
    if (GetParam() == Backend::Sqlite) {
        EXPECT_EQ(failures[0].LexiconGroup, "VAULTRY");
        EXPECT_EQ(failures[0].LexiconKey, "CONNECTION_FAILED");
    }
    // A callback that throws does not break the call.
    Client().SetErrorCallback([](const ConnectionFailure&) { throw std::runtime_error("program fault"); });
    EXPECT_EQ(Client().TestConnection(), 8);
}

// A host that takes the connection and never says a word: the kernel completes every handshake
// on the backlog, nothing is ever read or answered. Closing it resets the waiting connections.
class SilentHost {
public:
    SilentHost()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(fd_, 16) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            Close();
        else
            port_ = ntohs(address.sin_port);
    }
    ~SilentHost() { Close(); }
    SilentHost(const SilentHost&) = delete;
    SilentHost& operator=(const SilentHost&) = delete;
    int Port() const { return port_; }
    void Close()
    {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

// Every way in ends with the server's silence within one login time-out: the one attempt that
// waited it whole is the only one, the fallback attempt (the same driver again) no longer waits
// it a second time.
TEST_P(ConnectionTest, AServerThatNeverAnswersFailsWithinTheLoginTimeout)
{
    if (GetParam() != Backend::PostgreSql) GTEST_SKIP() << "a file needs no network wait";
    const std::string pdf = WriteFile("r.pdf", "%PDF"), none, number = "V-100";
    const SYSTEMTIME printed{2024, 3, 0, 1, 10, 20, 30, 250};
    const VeskRdbm::EnergyData energy;
    VeskRdbm::UploadFailure why;
    const struct {
        const char* what;
        std::function<int()> call;
        bool upload;
    } cases[] = {
        {"the connection test", [this] { return Client().TestConnection(); }, false},
        {"a list", [this] {
             std::list<std::string> engineers;
             return Client().GetEngineerList(&engineers);
         }, false},
        {"a report upload", [&] {
             return Client().UpdateVeskReportData(&number, &pdf, &printed, &none, &none, &energy, &why);
         }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SilentHost host;
        ASSERT_NE(host.Port(), 0);
        ConnectionParam p = Param();
        p.Server = "127.0.0.1:" + std::to_string(host.Port());
        p.LoginTimeoutSeconds = 3;
        ASSERT_EQ(Client().SetConnectionParam(&p), 0);
        Listen();
        auto call = std::async(std::launch::async, c.call);
        // Far beyond any attempt's limit; a call still waiting then would wait for good, so the
        // host is closed to let it return before the test fails.
        const bool ended = call.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
        host.Close();
        EXPECT_TRUE(ended) << "the connection still waited for the silent server";
        EXPECT_EQ(call.get(), 8);
        const auto failures = Failures();
        ASSERT_EQ(failures.size(), 1u) << "a second attempt waited for the silent server past the bound";
        EXPECT_NE(failures[0].Text.find("timeout"), std::string::npos) << failures[0].Text;
        if (c.upload) {
            EXPECT_EQ(why.Code, VeskRdbm::UploadFailureCode::NotConnected) << why.Text;
            EXPECT_EQ(why.Text, failures[0].Text);
        }
        ClearFailures();
    }
}

TEST_P(ConnectionTest, CallsFromTwoThreadsAtOnce)
{
    SeedLists();
    std::atomic<int> failures{0};
    auto lists = [&] {
        for (int i = 0; i < 15; ++i) {
            const ConnectionParam p = Param();
            std::list<VeskRdbm::CustomerInfo> customers;
            if (Client().SetConnectionParam(&p) != 0 || Client().GetCustomerList(&customers) != 0 ||
                customers.size() != 3)
                ++failures;
        }
    };
    auto profiles = [&] {
        for (int i = 0; i < 15; ++i) {
            const std::string name = "p" + std::to_string(i);
            const std::string xml = "<Profile n=\"" + name + "\"/>";
            std::string error;
            std::list<std::string> names;
            if (Client().SetVeskProfile(&name, &xml, &error) != 0 ||
                Client().GetVeskProfileNameList(&names, &error, nullptr) != 0)
                ++failures;
        }
    };
    std::thread a(lists);
    std::thread b(profiles);
    a.join();
    b.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(Count("tabVESKProfile"), 15);
}

INSTANTIATE_TEST_SUITE_P(Backends, ConnectionTest, testing::Values(Backend::Sqlite, Backend::PostgreSql), BackendName);

}  // namespace
}  // namespace vaultry_test
