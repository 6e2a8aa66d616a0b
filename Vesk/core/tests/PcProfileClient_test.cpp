// The client half of profile exchange with another PC: its address and its cancel flag.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <list>
#include <string>

#include "PcPortFixture.h"
#include "VeskCore/PcProfileClient.h"

using VeskSyncTest::PortGuard;
using VeskSyncTest::SilentPort;

TEST(PcProfileClient, TheAddressIsThePcTextAndPort10800)
{
    EXPECT_EQ(VeskSync::MakePcAddress("alpha"), "alpha:10800");
    EXPECT_EQ(VeskSync::MakePcAddress("10.1.2.3"), "10.1.2.3:10800");
}

// Each call waits on a peer that never answers (the transport would wait 120 s) until another
// thread sets its flag; it then ends soon and fills nothing.
TEST(PcProfileClient, EveryCallEndsSoonAfterItsCancelFlagIsSet)
{
    SilentPort silent;
    ASSERT_NE(silent.port, 0);
    PortGuard guard(silent.port);
    struct Case {
        const char* call;
        std::function<int(const std::atomic<bool>*)> run;
    };
    std::list<std::string> names{"kept"};
    std::list<VeskSync::ProfileInfo> asked{{"Asked", "untouched"}};
    const Case cases[] = {
        {"names", [&](const std::atomic<bool>* c) { return VeskSync::GetPcProfileNames("127.0.0.1", names, c); }},
        {"fetch", [&](const std::atomic<bool>* c) { return VeskSync::GetPcProfiles("127.0.0.1", asked, c); }},
        {"send", [&](const std::atomic<bool>* c) { return VeskSync::SendPcProfiles("127.0.0.1", asked, c); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        std::atomic<bool> cancel{false};
        auto result = std::async(std::launch::async, [&] { return c.run(&cancel); });
        // Still waiting for the peer after a while: nothing but the flag ends it.
        ASSERT_EQ(result.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
        cancel = true;
        ASSERT_EQ(result.wait_for(std::chrono::seconds(5)), std::future_status::ready);
        EXPECT_NE(result.get(), 0);
    }
    EXPECT_TRUE(names.empty());  // emptied first, never filled
    EXPECT_EQ(asked.front().Xml, "untouched");
}
