// Many clients at once on loopback: every answer right, within a bound, and no descriptor left.
#include "TestHandlers.h"
#include "Wirelet/Client.h"
#include "Wirelet/Server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace {

using namespace wirelet_test;
using namespace Vemra::Wirelet;
using namespace std::chrono_literals;

std::size_t OpenDescriptors()
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

TEST(Load, FiftyClientsTwoHundredRequestsEach)
{
    constexpr int CLIENTS = 50;
    constexpr int REQUESTS = 200;
    EchoHandler echo;
    Server server;
    server.SetPeerConnectionLimit(CLIENTS);  // every client asks from 127.0.0.1
    ASSERT_EQ(server.Init(Endpoint("127.0.0.1:0", TRANSPORT_TYPE_TCP)), 0);
    server.RegisterCommandHandler(&echo);
    ASSERT_EQ(server.Start(), 0);
    const std::string address = "127.0.0.1:" + std::to_string(server.GetListeningPort());
    const std::size_t before = OpenDescriptors();

    std::atomic<int> right{0};
    std::atomic<int> wrong{0};
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> clients;
    for (int c = 0; c < CLIENTS; ++c) {
        clients.emplace_back([&, c] {
            Client client(address);
            for (int r = 0; r < REQUESTS; ++r) {
                CmdGetListProfile command;
                command.SetOpType(r + 100);  // never 8, which the echo refuses
                command.SetListName({std::to_string(c), std::to_string(r)});
                ResultCmdGetListProfile result;
                const bool ok = client.ExecuteCommand(&command, &result) == 0 &&
                                result.CommandUuid == command.CommandUuid && result.GetRc() == r + 1100 &&
                                *result.GetListName() == std::vector<std::string>{std::to_string(r), std::to_string(c)};
                ++(ok ? right : wrong);
            }
        });
    }
    for (std::thread& t : clients) t.join();
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(right, CLIENTS * REQUESTS);
    EXPECT_EQ(wrong, 0);
    EXPECT_LT(took, 120s);

    // The server closes each connection once its client has gone (looked for until it has; a
    // minute only ends the wait of a server that never does).
    const auto giveUp = std::chrono::steady_clock::now() + 60s;
    while (OpenDescriptors() != before && std::chrono::steady_clock::now() < giveUp) std::this_thread::sleep_for(20ms);
    EXPECT_EQ(OpenDescriptors(), before);
    EXPECT_EQ(server.Stop(), 0);
    EXPECT_EQ(server.Shut(), 0);
}

}  // namespace
